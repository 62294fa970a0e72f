#pragma once

// The list page of the back office (staff, suppliers, payment types, ...): a screen declares its
// columns, search key and server calls; the page loads the rows, filters them by the search text,
// opens the editors and asks before a delete. The state is kept apart from the widget.

#include "kit_chrome.h"
#include "office_resource.h"
#include "offline_store.h"
#include "status_tag.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tovu {

class OfficeAppBar;
class OfficeFilterChip;
class OfficeFormPage;

// The trailing value's slot at a row's end (before the delete button's), kept whenever the rows
// declare one; a declaration may widen it.
constexpr int OfficeListTrailingSlot = 120;
class OfficeListFilter;
class OfficeListModel;
class OfficeListView;

struct OfficeListColumn
{
    QString label;
    int flex = 1;
    Qt::Alignment alignment = Qt::AlignLeading;
    std::function<QString(const boost::json::object &row)> value;
    // Per row, both optional: the colour of the cell's text (the list's text colour without
    // one), and a grey line under it.
    std::function<std::optional<QColor>(const boost::json::object &row)> ink;
    std::function<QString(const boost::json::object &row)> note;
    // The grey line's colour for a row that needs another one (red for a warning); grey without.
    std::function<std::optional<QColor>(const boost::json::object &row)> noteInk;
    // Per row, optional: the cell's text struck through (a cancelled document's amount).
    std::function<bool(const boost::json::object &row)> struck;
};

// A mark drawn like the kit's StatusTag.
struct OfficeListMark
{
    QString text;
    QColor tint;
};

struct OfficeListRowView
{
    std::optional<QColor> tint;
    std::optional<OfficeListMark> mark;
    // A 4 px bar in this colour along the row's leading edge (a row that waits for the user).
    std::optional<QColor> bar;
};

// An icon at a row's start, in its tint (a message's kind, say).
struct OfficeListIcon
{
    KitIcon icon;
    QColor tint;
};

// A chip of a card row: a short text, with an optional icon before it, on a pill in its tint
// (grey without one), under the title.
struct OfficeListChip
{
    QString text;
    std::optional<QColor> tint;
    KitIcon icon;
};

// A count or a short text, with an optional icon, in a pill at the row's end (accent blue without
// a tint).
struct OfficeListBadge
{
    QString text;
    std::optional<QColor> tint;
    KitIcon icon;
    // Soft: the text in the tint on a faint fill of it (a status).
    StatusTagLook look = StatusTagLook::Filled;
};

// An on/off switch at the row's end. A tap on it, or Space on the focused row, asks onToggle for
// the other state: the switch shows it at once, takes no taps while the call runs, and goes back
// with the page's error toast when the call fails. The tap does not open the row's editor.
struct OfficeListSwitch
{
    // The row's state; none: this row has no switch.
    std::function<std::optional<bool>(const boost::json::object &row)> isOn;
    std::function<QCoro::Task<void>(const boost::json::object &row, bool on)> onToggle;
    std::optional<QColor> onTint; // the track while on; green without one
    // What the switch stands for, read with the row by assistive technology (read again on a
    // language change); none: the state alone.
    std::function<QString()> label;
};

class OfficeListState;

// A list's search values folded once (officeSearchFoldValues) into one text, so that a query is
// looked for in one pass over every row instead of row by row; the last query's answer is kept.
class OfficeSearchIndex final
{
public:
    using Key = std::function<QVariantList(const boost::json::object &row)>;

    // The rows changed: their values are read again, ahead (readSome) or on the next query.
    void clear();
    // Reads the values of the rows not read yet until `budget` has passed (a list may read them
    // between events, before anyone searches); true once every row is read.
    bool readSome(const QList<boost::json::object> &rows,
                  const Key &key,
                  std::chrono::nanoseconds budget);
    // Whether rows[row] has a value holding `foldedQuery` (see officeSearchFold; empty matches).
    bool matches(const QList<boost::json::object> &rows,
                 const Key &key,
                 int row,
                 const QString &foldedQuery);

private:
    void find(const QString &foldedQuery);

    bool m_read = false;
    int m_next = 0; // the first row not read
    // The values one after another; each value's end in it, and its row.
    QString m_text;
    std::vector<qsizetype> m_valueEnds;
    std::vector<int> m_valueRows;
    int m_rows = 0;
    bool m_found = false;
    QString m_query;
    std::vector<bool> m_hits;
};

// A load's answer with side data beside the rows (totals, say).
struct OfficeListLoaded
{
    boost::json::array rows;
    boost::json::object side;
    // False: the answer held no list at all; the page keeps its spinner (and no Add) until a
    // load brings one.
    bool listed = true;
};

// A button of the footer beside Add.
struct OfficeListFooterAction
{
    KitIcon icon;
    std::function<QString()> label; // read again on a language change
    std::function<void(QWidget *context)> onPressed;
};

// A list the device keeps under a name in the offline store: its rows show at once, then those
// the refresh through `fetch` brings. A failed refresh while kept rows show says nothing; without
// any it shows the error view.
struct OfficeKeptList
{
    QString name;
    OfflineStore::ListCall fetch;
};

struct OfficeListDeclaration
{
    QString title;
    QList<OfficeListColumn> columns;
    // The values the search text is looked for in; none: the page has no search field.
    std::function<QVariantList(const boost::json::object &row)> searchKey;
    QString searchHint; // empty: "Поиск" / "Search"
    // Per row, all optional: a grey line under the first column, a value at the row's end, and
    // whether the row reads as set aside (painted at reduced contrast).
    std::function<QString(const boost::json::object &row)> subline;
    // Optional beside subline: whether a row has that line, told without making it (it must agree
    // with subline). The page then makes the lines of the rows it shows only, when it first
    // shows them, instead of every row's at each load.
    std::function<bool(const boost::json::object &row)> hasSubline;
    std::function<QString(const boost::json::object &row)> trailing;
    std::function<bool(const boost::json::object &row)> dimmed;
    // Per row: a tint over the whole row and a short mark (a status tag) on the line under the
    // title; either may be left out.
    std::function<OfficeListRowView(const boost::json::object &row)> rowView;
    // Card rows: chips under the title, wrapping within the first column.
    std::function<QList<OfficeListChip>(const boost::json::object &row)> chips;
    // The slot at the row's end holds, per row, the first of: the switch, the badge, the
    // trailing value.
    std::optional<OfficeListSwitch> rowSwitch;
    std::function<std::optional<OfficeListBadge>(const boost::json::object &row)> badge;
    // The end slot's width, for badges longer than a count or a short status.
    int trailingSlot = OfficeListTrailingSlot;
    // A tap on a row's badge (revealing what it hides, say): it opens no editor, and the badge is
    // read again after it.
    std::function<void(const boost::json::object &row)> onBadgeTap;
    // A filter beside the search: its options' labels (read again on a language change) and
    // whether a row is shown under an option; the first option is chosen at the start.
    std::function<QStringList()> filterOptions;
    std::function<bool(const boost::json::object &row, int option)> filterAccepts;
    // Instead of the chips: a field of the screen's own beside the search (a drop-down, say),
    // made for each body that shows rows; it sets the option through the state.
    std::function<QWidget *(OfficeListState *state)> filterField;
    // Widgets above and below the rows' panel, made for each body that shows rows or the empty
    // text; they may read the state (its side data, say) and follow its changed().
    std::function<QWidget *(OfficeListState *state)> above;
    std::function<QWidget *(OfficeListState *state)> below;
    QList<OfficeListFooterAction> footerActions;
    std::function<QCoro::Task<boost::json::array>()> load;
    // Instead of load: the rows and side data (OfficeListState::side) in one answer.
    std::function<QCoro::Task<OfficeListLoaded>()> loadWithSide;
    // Instead of load: the device's kept list and its refresh.
    std::optional<OfficeKeptList> kept;
    // Editors: open a form (see openOfficeForm) and give true when something was saved.
    std::function<QCoro::Task<bool>(QWidget *context)> create;
    std::function<QCoro::Task<bool>(QWidget *context, const boost::json::object &row)> edit;
    QString createLabel; // empty: "Добавить" / "Add"
    // Deletes one row on the server; asked first with removeQuestion (and removeMessage).
    std::function<QCoro::Task<void>(const boost::json::object &row)> remove;
    std::function<QString(const boost::json::object &row)> removeQuestion;
    QString removeMessage;
    QString removeLabel; // empty: "Удалить" / "Delete"
    // Optional, per row: an icon in a slot at the row's start (every row keeps the slot).
    std::function<std::optional<OfficeListIcon>(const boost::json::object &row)> leadingIcon;
    // The tooltip of an app-bar button that loads the rows again; none: no such button.
    std::function<QString()> refreshLabel;
    // Runs after the reload that follows a saved or deleted record (a sync, say).
    std::function<void()> afterChange;
    QString emptyText;
    // Optional, both read at each redraw: the empty text for the side data of the last answer
    // (instead of emptyText), and whether Add stands over it (always without).
    std::function<QString(const boost::json::object &side)> emptyTextFor;
    std::function<bool(const boost::json::object &side)> createShownFor;
    // Shown for every failure that is not the server's refusal.
    QString noConnectionText;
    bool wide = false;
    // Asked before each load; false: only noAccessText is shown (no request, no retry, no Add).
    std::function<bool()> allowed;
    QString noAccessText;
    // A failed reload while rows are shown replaces them with the error view instead of a toast.
    bool errorViewOnFailedReload = false;
    // Rows take no taps while a load, an editor or a delete runs (they may show what is about to
    // change).
    bool rowsInertWhileWorking = false;
    // Sets the declared texts (empty, no-connection, no-access...) for the language of `context`:
    // at the first show and on every language change. None: the texts stay as declared.
    std::function<void(OfficeListDeclaration &declaration, const QObject *context)> retext;
};

// A plain kind's list: the page loads the kind and deletes a row by its `id` through its office
// resource, as the acting user.
void loadAndRemoveThrough(OfficeListDeclaration &declaration,
                          const OfficeResource &resource,
                          const QString &userId);

// The server's text of a refused request; for an answer over its cap that the list is too large
// (in the language of `context`); else `noConnection`.
QString officeErrorText(std::exception_ptr error,
                        const QString &noConnection,
                        const QObject *context = nullptr);

// Pushes an editor page; true when it was closed with true (editors pop with popWith(true) after
// a save).
QCoro::Task<bool> openOfficeForm(QWidget *context, OfficeFormPage *page);

class OfficeListState final : public QObject
{
    Q_OBJECT
public:
    enum class Phase { Loading, Loaded, Empty, Error, NoAccess };
    // Asked before a delete; true goes ahead.
    using Confirm = std::function<QCoro::Task<bool>(const boost::json::object &row)>;

    explicit OfficeListState(OfficeListDeclaration declaration, QObject *parent = nullptr);

    const OfficeListDeclaration &declaration() const { return m_declaration; }
    Phase phase() const { return m_phase; }
    // The load error shown while there is no data.
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    // A load, or an editor or delete, is running.
    bool working() const { return m_busy || m_changes > 0; }
    const QList<boost::json::object> &rows() const { return m_rows; }
    // The side data of the last answer of loadWithSide; kept with the rows by a failed reload.
    const boost::json::object &side() const { return m_side; }
    // Grows each time the rows are replaced by a load.
    quint64 rowsRevision() const { return m_rowsRevision; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &text);
    // The chosen option of the declared filter.
    int filterOption() const { return m_filterOption; }
    void setFilterOption(int option);
    // Whether a row matches the search text and the chosen filter option.
    bool shows(const boost::json::object &row) const;
    // The same for rows()[index], with its search values read once per load.
    bool showsAt(int index) const;
    // The rows matching the search text and filter, in the server's order.
    QList<boost::json::object> visibleRows() const;
    // Rows are loaded but the search text and filter match none of them.
    bool noMatches() const;

    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    // Other columns for the same rows (fewer of them in a narrow window, say).
    void setColumns(QList<OfficeListColumn> columns);
    // The declared texts for the language of `context` (see OfficeListDeclaration::retext).
    void retext(const QObject *context);

    // Loads the rows. While rows are shown a failure keeps them and is reported by failed();
    // otherwise it becomes the Error phase. A reload that started later wins.
    QCoro::Task<void> reload();
    // Run the declared editors and reload when they report a change.
    QCoro::Task<void> create(QWidget *context);
    QCoro::Task<void> edit(QWidget *context, boost::json::object row);
    // Asks, deletes and reloads; a failed delete keeps the rows and reports the error.
    QCoro::Task<void> remove(boost::json::object row);
    // A record the server took (a sent message) put first, and one it deleted dropped by its
    // `id`, without a load.
    void putFirst(boost::json::object row);
    void dropRow(const QString &id);

    // The switch of rows()[row] as shown: the state asked for last, else the declared one; none
    // when the row has no switch.
    std::optional<bool> switchOn(int row) const;
    // The row's switch call is running.
    bool switchBusy(int row) const { return m_switchBusy.contains(row); }
    // Sets the row's switch to `on` at once and sends it; a failure puts it back and is reported
    // by failed(). Nothing happens while the row's call runs. Rows loaded again meanwhile show
    // what the load brought.
    QCoro::Task<void> toggle(int row, bool on);

signals:
    void changed();
    // A failure while data is shown (for a toast).
    void failed(const QString &message);
    // The shown state of rows()[row]'s switch, or whether its call runs, changed.
    void switchChanged(int row);

private:
    void rowsChangedInPlace();
    QString errorText(std::exception_ptr error) const;
    void report(std::exception_ptr error);
    QCoro::Task<void> reloadAfterChange();
    QCoro::Task<void> reloadKept(quint64 generation);
    // The loaded rows replace the shown ones (kept when they are the same).
    void take(QList<boost::json::object> rows, boost::json::object side, bool listed);
    // The device's kept list, when it has one, becomes the rows.
    bool takeKept();
    bool hasData() const { return m_phase == Phase::Loaded || m_phase == Phase::Empty; }

    OfficeListDeclaration m_declaration;
    Confirm m_confirm;
    Phase m_phase = Phase::Loading;
    QString m_error;
    QString m_filter;
    int m_filterOption = 0;
    QList<boost::json::object> m_rows;
    // The rows' search values, read on the first search of the state's own (the page searches
    // through its model).
    mutable OfficeSearchIndex m_search;
    QString m_query; // the search text folded by officeSearchFold
    boost::json::object m_side;
    bool m_busy = false;
    quint64 m_generation = 0;
    quint64 m_rowsRevision = 0;
    int m_changes = 0;
    // By row, until the rows are replaced.
    QHash<int, bool> m_switched;
    QSet<int> m_switchBusy;
};

// A part above or below a list's rows (a total, an explanation) that shows what it reads of the
// list: `refresh` runs at once, whenever the list changes, when the language changes and when the
// part is shown.
class OfficeListFollower final : public QWidget
{
    Q_OBJECT
public:
    OfficeListFollower(OfficeListState *list,
                       QWidget *content,
                       std::function<void()> refresh,
                       QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_refresh;
};

class OfficeListPage final : public QWidget
{
    Q_OBJECT
public:
    // Starts loading when first shown.
    explicit OfficeListPage(OfficeListDeclaration declaration, QWidget *parent = nullptr);

    OfficeListState *state() const { return m_state; }
    QWidget *body() const { return m_body; }
    OfficeListBody *listBody() const;
    OfficeSearchField *searchField() const;
    // The rows: all loaded records, those matching the search text, and their painted view.
    OfficeListModel *model() const { return m_model; }
    OfficeListFilter *filterModel() const { return m_filter; }
    OfficeListView *listView() const { return m_view; }
    BarButton *createButton() const { return m_create; }
    // The app bar's refresh (see OfficeListDeclaration::refreshLabel); none without it.
    QWidget *refreshButton() const { return m_refresh.data(); }
    // The declared footer actions' buttons, in their order.
    const QList<BarButton *> &footerButtons() const { return m_footerButtons; }
    // The declared filter's chips in the shown body; empty without a filter or rows.
    QList<OfficeFilterChip *> filterChips() const;
    // Shows the rows in other columns (the header follows).
    void setColumns(QList<OfficeListColumn> columns);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void relabel();
    void scheduleRebuild();
    QWidget *makeHeader();
    QWidget *makeFilter();
    QWidget *makeRefresh();
    QList<QWidget *> framed(QWidget *middle);
    void run(std::function<QCoro::Task<void>(OfficeListState *)> action);

    OfficeListState *m_state;
    QWidget *m_body = nullptr;
    OfficeListModel *m_model;
    OfficeListFilter *m_filter;
    OfficeListView *m_view = nullptr;
    BarButton *m_create = nullptr;
    QPointer<QWidget> m_refresh;
    QPointer<OfficeAppBar> m_appBar;
    QList<BarButton *> m_footerButtons;
    QList<QPointer<OfficeFilterChip>> m_chips;
    bool m_started = false;
    bool m_rebuildPending = false;
    // What the body was built for; a change of the search text alone only filters the rows.
    bool m_bodyBuilt = false;
    bool m_rereadPending = false;
    OfficeListState::Phase m_shownPhase = OfficeListState::Phase::Loading;
    bool m_shownNoMatches = false;
    quint64 m_shownRevision = 0;
};

} // namespace tovu
