#pragma once

// The office editor of the menu's category tree: groups (top-level categories) in the till's
// order, each with its subgroups. Groups are reordered by dragging, subgroups by arrows; a tap
// opens the category editor. Every change is one request whose answer is the whole tree again,
// after which the store's sync carries it to the tills. Nothing is queued: the tree is edited
// online only.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

struct CategoryEditResult;
class CategoryTreeView;
class KitText;
class OfficeFooterBar;
class OfficeSearchField;
class BarButton;
class KitButton;

// The word form of a count, one rule for every language: 0 for n mod 10 = 1 except n mod 100 =
// 11; 1 for n mod 10 in 2..4 except n mod 100 in 12..14; 2 otherwise.
int categoryCountForm(qint64 n);
// "{n} {form}" with the form chosen by categoryCountForm among the three given.
QString categoryCountText(qint64 n, const QString &one, const QString &few, const QString &many);

// A colour text "#RRGGBB" (either case) as an opaque colour; anything else (none, another kind,
// not hexadecimal) is the neutral grey #3A3A3C.
QColor categoryStripeColor(const boost::json::value *color);
QColor categoryStripeColor(const std::optional<QString> &color);

// "not at this location": the menu is scoped, the category has products and none of them is
// assigned here (an absent or null location count shows nothing).
bool categoryAbsentHere(const boost::json::object &row, bool menuScoped);

// The rows a cached feed gives before the server answers: Russian names, product and subgroup
// counts, no cooking time and no location count.
QList<boost::json::object> categoryRowsFromMenu(const Menu &menu);

// A row's members read leniently: an absent or mistyped member is empty, none or 0.
QString categoryRowId(const boost::json::object &row);
QString categoryRowName(const boost::json::object &row);
qint64 categoryRowCount(const boost::json::object &row, std::string_view key);
// A group has no parent (absent or null); a subgroup names its group by text. A parent of
// another kind names no group, so the row is shown nowhere.
bool categoryIsTop(const boost::json::object &row);
std::optional<QString> categoryParentText(const boost::json::object &row);

// One group as the tree shows it: its row and its subgroups' rows, in list order.
struct CategoryBlock
{
    boost::json::object row;
    QList<boost::json::object> children;
};

class MenuCategoriesState final : public QObject
{
    Q_OBJECT
public:
    // Seeds the rows from the store's cached feed when there is one.
    MenuCategoriesState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }

    const std::optional<QList<boost::json::object>> &rows() const { return m_rows; }
    bool menuScoped() const { return m_menuScoped; }
    const std::optional<QString> &error() const { return m_error; }
    bool noAccess() const { return m_noAccess; }
    bool busy() const { return m_busy; }
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    bool searching() const { return !m_query.trimmed().isEmpty(); }

    // The tree: groups in list order, and the rows that name a group, in list order.
    QList<boost::json::object> topRows() const;
    QList<boost::json::object> childrenOf(const QString &id) const;
    // The groups shown now: all of them, or while searching those whose name or a subgroup's name
    // matches.
    QList<boost::json::object> shownTopRows() const;
    // The shown groups with their subgroups, in one pass over the rows.
    QList<CategoryBlock> shownBlocks() const;

    // The rows with those that satisfy `replaces` taken, in turn, from `order`; the others keep
    // their places.
    QList<boost::json::object> splice(
        const std::function<bool(const boost::json::object &)> &replaces,
        const QList<boost::json::object> &order) const;

    // A group dropped at another place (positions among the groups); nothing while searching,
    // busy, or when it lands where it started. The new order shows at once.
    void reorderTop(int from, int to);
    // A subgroup moved up (-1) or down (+1) among its group's subgroups.
    void moveSub(const QString &groupId, int index, int delta);

    // The first load (no sync after it); no request without the menu permission.
    QCoro::Task<> load();
    // The error view's retry.
    QCoro::Task<> retry();

    // Every request of the screen: busy at once, the answer replaces the rows, then (with `sync`)
    // the store's sync starts. A failure is the error view while no rows are shown, else a toast.
    using Request = std::function<QCoro::Task<CategoriesResult>()>;
    QCoro::Task<> run(Request request, bool sync = true);

    // Opens the editor on a row (none: a new category under `initialParentId`) and sends what it
    // hands back.
    QCoro::Task<> edit(QWidget *context,
                       std::optional<boost::json::object> row,
                       std::optional<QString> initialParentId);
    // What the tree does with an editor's outcome: none and no photo change sends nothing.
    QCoro::Task<> apply(std::optional<boost::json::object> row,
                        std::optional<CategoryEditResult> result,
                        bool photoChanged);

    // The editor's page title for a row or a new category under a parent.
    QString editorTitle(const std::optional<boost::json::object> &row,
                        const std::optional<QString> &initialParentId) const;
    // The groups a category may be put under: every group but itself, as (id, name).
    QList<std::pair<QString, QString>> parentOptions(
        const std::optional<boost::json::object> &row) const;

    // What the editor is opened with; tests may answer in its place. The callback marks a photo
    // change.
    using OpenEditor = std::function<QCoro::Task<std::optional<CategoryEditResult>>(
        QWidget *context,
        std::optional<boost::json::object> row,
        std::optional<QString> initialParentId,
        std::function<void()> photoChanged)>;
    void setOpenEditor(OpenEditor open) { m_openEditor = std::move(open); }
    // How the store's sync is started (tests count the starts).
    void setStartSync(std::function<void()> start) { m_startSync = std::move(start); }

    // Replaces the rows with an answer's (also what the view is rebuilt from).
    void take(const CategoriesResult &result);

signals:
    void changed();
    // A failed change while rows are shown.
    void toast(const QString &message);

private:
    QCoro::Task<std::optional<CategoryEditResult>> openEditor(
        QWidget *context,
        std::optional<boost::json::object> row,
        std::optional<QString> initialParent,
        std::function<void()> photoChanged);
    void setBusy(bool busy);
    void launch(Request request, bool sync);

    TovuApi m_api;
    RosterUser m_user;
    std::optional<QList<boost::json::object>> m_rows;
    bool m_menuScoped = false;
    std::optional<QString> m_error;
    bool m_noAccess = false;
    bool m_busy = false;
    QString m_query;
    OpenEditor m_openEditor;
    std::function<void()> m_startSync;
};

class MenuCategoriesScreen final : public QWidget
{
    Q_OBJECT
public:
    // Starts loading when first shown.
    MenuCategoriesScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    MenuCategoriesState *state() const { return m_state; }
    CategoryTreeView *tree() const { return m_tree; }
    OfficeSearchField *searchField() const { return m_search; }
    BarButton *addButton() const { return m_add; }
    QWidget *body() const { return m_body; }
    // The help dialog's text for the current scope.
    QString helpText() const;
    QCoro::Task<> showHelp();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();
    void relabel();
    void runAction(std::function<QCoro::Task<>()> action);

    MenuCategoriesState *m_state;
    KitText *m_title = nullptr;
    QWidget *m_helpButton = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_content = nullptr;
    CategoryTreeView *m_tree = nullptr;
    OfficeSearchField *m_search = nullptr;
    BarButton *m_add = nullptr;
    KitButton *m_assortment = nullptr;
    KitText *m_nothing = nullptr;
    // What the body was built for: a change of rows or query alone only refills the tree.
    int m_shownKind = -1;
    // The language the texts were read in (a hidden screen reads them again when shown).
    QString m_language;
    bool m_started = false;
    bool m_pending = false;
};

} // namespace tovu
