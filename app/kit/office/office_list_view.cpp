/*
 * Shows a list of JSON records as one hand-painted widget: a table model derives each row's texts,
 * a proxy filters by query and option, and accessibility objects stand for single rows. Records
 * enter through setRows(); the view counts in shown rows, and modelRow() turns such a number into
 * a model row before the model or a callback is asked. Layout is lazy: rows start with an
 * estimated height, those in or near sight are then broken into lines, and the tops are laid out
 * again where a height differs. Painting, hit testing and scrolling share the same rectangles,
 * which rest on measure(). The caches hang on the rows, the font or the width, and must be dropped
 * when that basis changes.
 */
#include "office_list_view.h"

#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "status_tag.h"
#include "text_direction.h"
#include "theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovu {

namespace {

// Free space at both sides of a row and above and below its content; cellsFor(), rowHeight() and
// paintEvent() must all count it the same way.
constexpr int Padding = 16;
constexpr double TextPx = 13;
// A set-aside row keeps this share of its contrast.
constexpr double DimmedOpacity = 0.45;
// Lies between the last column and the slot at the row's end, and also between a subline and the
// mark after it.
constexpr int TrailingGap = 8;
// Chips: below the title, between chips on a line, and between their lines.
constexpr int ChipTop = 6;
constexpr int ChipSpacing = 6;
constexpr int ChipRunGap = 4;
// A switch whose call runs keeps this share of its contrast.
constexpr double BusyOpacity = 0.4;
// Taps this far around a switch's track or a badge still reach it.
constexpr int TapMargin = 10;
// The search values are read ahead in slices this long, from this long after the rows are set.
constexpr std::chrono::milliseconds SearchSlice(2);
constexpr std::chrono::milliseconds SearchAheadDelay(20);

} // namespace

// ---- model --------------------------------------------------------------------------------------

OfficeListModel::OfficeListModel(QList<OfficeListColumn> columns,
                                 std::function<QVariantList(const boost::json::object &)> searchKey,
                                 QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
    , m_searchKey(std::move(searchKey))
    , m_searchAhead(new QTimer(this))
{
    // The timer does not repeat: its handler starts it again as long as readSome() answers false,
    // so reading ahead ends by itself once that answers true.
    m_searchAhead->setSingleShot(true);
    connect(m_searchAhead, &QTimer::timeout, this, [this] {
        // Short slices, so that input and frames wait for none of them.
        if (!m_search.readSome(m_rows, m_searchKey, SearchSlice))
            m_searchAhead->start(0);
    });
}

// Replaces the records and drops what was derived from the old ones. The caches are keyed by row
// number, so a value left behind would show up on another record. The work stays between
// beginResetModel() and endResetModel(), so listeners to the reset meet the new rows with fresh
// caches.
void OfficeListModel::setRows(const QList<boost::json::object> &rows)
{
    beginResetModel();
    // The filter compares this number with the one its list of shown rows was built for, and so
    // notices new rows without waiting for a signal.
    ++m_revision;
    m_rows = rows;
    m_search.clear();
    m_made.clear();
    // One empty slot per row, which made() fills when the row is first read. The length must equal
    // the number of rows, since made() indexes by row number.
    m_made.resize(size_t(rows.size()));
    m_toldSublines.clear();
    m_sublines.clear();
    m_hasSubline.clear();
    m_notes.clear();
    m_hasNote.clear();
    m_views.clear();
    m_badges.clear();
    // After the rows' first frame.
    if (m_searchKey && !rows.isEmpty())
        m_searchAhead->start(SearchAheadDelay);
    else
        m_searchAhead->stop();
    // These flags are settled once per reset. Where one is false the matching lists stay empty, so
    // the getters test the flag before they index by column.
    m_inked = std::any_of(
        m_columns.begin(), m_columns.end(), [](const auto &c) { return bool(c.ink); });
    m_noted = std::any_of(
        m_columns.begin(), m_columns.end(), [](const auto &c) { return bool(c.note); });
    m_noteInked = std::any_of(
        m_columns.begin(), m_columns.end(), [](const auto &c) { return bool(c.noteInk); });
    // A badge has no say in the row's height: each is read when first asked for, and kept for
    // the rows asked about only.
    // What decides a row's height without its texts is read here: whether it has a grey line
    // (told ahead, or the line itself), the lines under its cells and its view's mark. Read through
    // a const view: the rows stay shared with the state's list, never copied.
    const QList<boost::json::object> &shared = m_rows;
    // Two ways to learn whether a row has a grey line. With hasSubline declared only the yes or no
    // is read here, and subline() fetches the text on demand. Without it the text itself must be
    // read now, since its being empty or not decides the height.
    if (m_lines.subline) {
        m_hasSubline.reserve(size_t(rows.size()));
        if (!m_lines.hasSubline)
            m_sublines.reserve(rows.size());
        for (const boost::json::object &row : shared) {
            if (m_lines.hasSubline) {
                m_hasSubline.push_back(m_lines.hasSubline(row));
            } else {
                m_sublines << m_lines.subline(row);
                m_hasSubline.push_back(!m_sublines.constLast().isEmpty());
            }
        }
    }
    // A row's notes hold one entry per column, empty where the column declares none, so that
    // note() can index by column number. Whether a row has one that is not empty is kept beside
    // them for estimatedHeight().
    if (m_noted) {
        m_notes.reserve(rows.size());
        m_hasNote.reserve(size_t(rows.size()));
        for (const boost::json::object &row : shared) {
            QStringList notes;
            notes.reserve(m_columns.size());
            bool any = false;
            for (const OfficeListColumn &c : m_columns) {
                notes << (c.note ? c.note(row) : QString());
                any = any || !notes.constLast().isEmpty();
            }
            m_notes << notes;
            m_hasNote.push_back(any);
        }
    }
    if (m_lines.rowView) {
        m_views.reserve(rows.size());
        for (const boost::json::object &row : shared)
            m_views << m_lines.rowView(row);
    }
    endResetModel();
}

// Reads a row's texts, inks, trailing value, icon and chips through the declared callbacks on
// first use and keeps them until the rows are set again. Each record stands in its own allocation,
// so a reference handed out stays good while other rows are read. The row must exist: at() throws
// for a number past the end.
const OfficeListModel::Made &OfficeListModel::made(int row) const
{
    std::unique_ptr<Made> &slot = m_made.at(size_t(row));
    if (slot)
        return *slot;
    const boost::json::object &record = m_rows.at(row);
    // Built aside and put into its slot last, so a callback that throws leaves the row unread
    // instead of half read, and the next call tries again.
    auto out = std::make_unique<Made>();
    out->texts.reserve(m_columns.size());
    for (const OfficeListColumn &c : m_columns)
        out->texts << (c.value ? c.value(record) : QString());
    // Only lists whose columns declare inks or notes keep them, a list per row.
    if (m_inked)
        for (const OfficeListColumn &c : m_columns)
            out->inks << (c.ink ? c.ink(record) : std::nullopt);
    if (m_noteInked)
        for (const OfficeListColumn &c : m_columns)
            out->noteInks << (c.noteInk ? c.noteInk(record) : std::nullopt);
    if (m_lines.trailing)
        out->trailing = m_lines.trailing(record);
    out->dimmed = m_lines.dimmed && m_lines.dimmed(record);
    if (m_lines.leadingIcon)
        out->icon = m_lines.leadingIcon(record);
    if (m_lines.chips)
        out->chips = m_lines.chips(record);
    slot = std::move(out);
    return *slot;
}

// Answers from one of three places: an empty string when the list declares no subline, the texts
// read in setRows(), or the texts fetched one by one when only their presence was told ahead.
const QString &OfficeListModel::subline(int row) const
{
    static const QString none;
    if (!m_lines.subline)
        return none;
    if (!m_lines.hasSubline)
        return m_sublines.at(row);
    auto it = m_toldSublines.constFind(row);
    if (it == m_toldSublines.constEnd())
        it = m_toldSublines.insert(row, m_lines.subline(m_rows.at(row)));
    return it.value();
}

// The list of views is empty when no rowView callback is declared, and then every row shares one
// plain default.
const OfficeListRowView &OfficeListModel::rowView(int row) const
{
    static const OfficeListRowView plain;
    return m_views.isEmpty() ? plain : m_views.at(row);
}

// Asks the callback once per row and keeps the answer, also when it is that the row has no badge.
// A badge that changes later is therefore seen only after rereadBadge() or new rows.
const std::optional<OfficeListBadge> &OfficeListModel::badge(int row) const
{
    static const std::optional<OfficeListBadge> none;
    if (!m_lines.badge)
        return none;
    auto it = m_badges.find(row);
    if (it == m_badges.end())
        it = m_badges.emplace(row, m_lines.badge(m_rows.at(row))).first;
    return it->second;
}

// The flag tested here is the one under which made() fills the inks; without it the row's list is
// empty and indexing it would fail.
const std::optional<QColor> &OfficeListModel::ink(int row, int column) const
{
    static const std::optional<QColor> none;
    return m_inked ? made(row).inks.at(column) : none;
}

const QString &OfficeListModel::note(int row, int column) const
{
    static const QString none;
    return m_noted ? m_notes.at(row).at(column) : none;
}

const std::optional<QColor> &OfficeListModel::noteInk(int row, int column) const
{
    static const std::optional<QColor> none;
    return m_noteInked ? made(row).noteInks.at(column) : none;
}

// Asked from the callback each time and not cached, so the current state is painted without new
// rows being set. The callback gets the model row number, not the record. A row out of range
// counts as one without a switch.
std::optional<OfficeListSwitchState> OfficeListModel::switchState(int row) const
{
    if (!m_lines.switchState || row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_lines.switchState(row);
}

QColor OfficeListModel::switchTint() const
{
    return m_lines.switchTint.value_or(rgba(palette::Green));
}

QString OfficeListModel::switchLabel() const
{
    return m_lines.switchLabel ? m_lines.switchLabel() : QString();
}

// A row shows one thing at its end, and the first that exists wins: a row with both a switch and a
// badge shows the switch, and its trailing text is left out too.
OfficeListEnd OfficeListModel::end(int row) const
{
    if (switchState(row))
        return OfficeListEnd::Switch;
    if (badge(row))
        return OfficeListEnd::Badge;
    if (!trailing(row).isEmpty())
        return OfficeListEnd::Value;
    return OfficeListEnd::None;
}

// Replaces the kept badge and tells the views. The signal names the accessible text role alone,
// which OfficeListView takes as a repaint without a new layout.
void OfficeListModel::rereadBadge(int row)
{
    if (row < 0 || row >= m_rows.size() || !m_lines.badge)
        return;
    m_badges.insert_or_assign(row, m_lines.badge(m_rows.at(row)));
    // Its place is on the row's first line: the row keeps its height.
    if (!m_columns.isEmpty())
        emit dataChanged(
            index(row, 0), index(row, int(m_columns.size()) - 1), {Qt::AccessibleTextRole});
}

// Stores nothing, as the state is read from the callback when needed; it only tells that the
// answer has changed. With the two roles named here the view repaints the row and keeps its
// height. A role outside these two would make it lay out the list again.
void OfficeListModel::switchChanged(int row)
{
    if (row < 0 || row >= m_rows.size() || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0),
                     index(row, int(m_columns.size()) - 1),
                     {Qt::CheckStateRole, Qt::AccessibleTextRole});
}

// The query must come already folded by officeSearchFold(), as OfficeListFilter passes it; no
// folding is done here.
bool OfficeListModel::matches(int row, const QString &foldedQuery) const
{
    // A list is shown unfiltered first: its search values wait for the first search.
    return m_search.matches(m_rows, m_searchKey, row, foldedQuery);
}

// Joins what a row shows into one phrase: the cells in column order, the chips, the subline, the
// mark, then whatever stands at the row's end. Empty parts are skipped, so no doubled commas
// appear.
QString OfficeListModel::accessibleText(int row, const QString &on, const QString &off) const
{
    QStringList parts;
    for (const QString &t : made(row).texts)
        if (!t.isEmpty())
            parts << t;
    for (const OfficeListChip &chip : chips(row))
        if (!chip.text.isEmpty())
            parts << chip.text;
    const std::optional<OfficeListMark> &mark = rowView(row).mark;
    QString end;
    // The local string above hides the method of the same name, so the call needs this->.
    switch (this->end(row)) {
    case OfficeListEnd::Switch: {
        end = switchState(row)->on ? on : off;
        // With the label "Active" and the state word "On" this gives "Active: On". If the state
        // word is empty, the label is left out as well.
        if (const QString label = switchLabel(); !label.isEmpty() && !end.isEmpty())
            end = label + QStringLiteral(": ") + end;
        break;
    }
    case OfficeListEnd::Badge:
        end = badge(row)->text;
        break;
    case OfficeListEnd::Value:
        end = trailing(row);
        break;
    case OfficeListEnd::None:
        break;
    }
    for (const QString &t : {subline(row), mark ? mark->text : QString(), end})
        if (!t.isEmpty())
            parts << t;
    return parts.join(QStringLiteral(", "));
}

// The table is flat, so a valid parent, which would be a cell, has no rows below it.
int OfficeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int OfficeListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// The accessible text describes the whole row, whichever column is asked. The check state belongs
// to column 0 only, so that a row's single switch is not reported once per column.
QVariant OfficeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size()
        || index.column() >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(m_columns.at(index.column()).alignment | Qt::AlignTop);
    case Qt::AccessibleTextRole:
        return accessibleText(index.row());
    case Qt::CheckStateRole:
        if (const std::optional<OfficeListSwitchState> state = switchState(index.row());
            state && index.column() == 0)
            return state->on ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

QVariant OfficeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_columns.size())
        return {};
    return m_columns.at(section).label;
}

// ---- filter -------------------------------------------------------------------------------------

OfficeListFilter::OfficeListFilter(OfficeListModel *model, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_model(model)
{
    setSourceModel(model);
}

// The query as typed and its folded form are compared separately: two queries that fold to the
// same text leave the shown rows as they are and cost no new pass.
void OfficeListFilter::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    const QString folded = officeSearchFold(query);
    if (folded == m_folded)
        return;
    m_folded = folded;
    // Filtered again in one pass with one layout change: an incremental refilter tells the views
    // of every run of removed or inserted rows apart, and scattered matches in a long list make
    // thousands of them, each a view update and a shift of the proxy's row map.
    m_shownValid = false;
    // This comes after the cached rows are marked stale, because the proxy announces a layout
    // change from here and the view answers it by counting shownRows().
    invalidate();
}

// Functions cannot be compared, so a change is told by the option number, or by the function being
// set or taken away. A new function under the same number is stored without filtering again, so
// one that judges differently needs another number.
void OfficeListFilter::setOption(
    std::function<bool(const boost::json::object &row, int option)> accepts, int option)
{
    const bool had = bool(m_accepts);
    m_accepts = std::move(accepts);
    if (had == bool(m_accepts) && option == m_option)
        return;
    m_option = option;
    m_shownValid = false;
    invalidate(); // as for the query
}

// The single rule behind both filterAcceptsRow() and shownRows(). The view walks the cached list
// while the proxy's signals use proxy rows, so the two must give the same answer.
bool OfficeListFilter::accepts(int sourceRow) const
{
    return m_model->matches(sourceRow, m_folded)
           && (!m_accepts || m_accepts(m_model->record(sourceRow), m_option));
}

bool OfficeListFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return !sourceParent.isValid() && accepts(sourceRow);
}

// Returns the accepted model rows in ascending order: if rows 1 and 3 of five pass, the list is
// {1, 3} and the view's row 1 is model row 3. This matches the proxy's numbering as long as the
// proxy is not sorted. The flag covers a new query or option, the revision covers new rows.
const std::vector<int> &OfficeListFilter::shownRows() const
{
    // The same rule as the proxy's rows, in one pass: a view walks its rows by this instead of
    // mapping each through the proxy.
    if (!m_shownValid || m_shownRevision != m_model->revision()) {
        m_shownValid = true;
        m_shownRevision = m_model->revision();
        m_shown.clear();
        const int rows = m_model->rowCount();
        for (int r = 0; r < rows; ++r)
            if (accepts(r))
                m_shown.push_back(r);
    }
    return m_shown;
}

// ---- accessibility ------------------------------------------------------------------------------

namespace {

// One row as assistive technology sees it: its texts read as one, whether it is the current row,
// its switch, and the actions a tap would take.
class OfficeListRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // The number is a shown row, a place in the list and not a record. After a change of the
    // filter the same place may hold another record, which is why the view drops these objects in
    // modelChanged().
    OfficeListRowAccessible(OfficeListView *view, int row)
        : m_view(view)
        , m_row(row)
    {}

    int row() const { return m_row; }

    bool isValid() const override { return m_view && m_row < m_view->rowCount(); }
    // A row has no QObject of its own. Qt therefore cannot find this interface through an object,
    // and the view registers it and later deletes it by its id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_view->rowAccessibleName(m_row);
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Assistive technology expects screen coordinates, while rowRect() answers in those of the
    // view.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_view->rowRect(m_row);
        return QRect(m_view->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.selected = m_view->currentRow() == m_row;
        s.focused = s.selected && m_view->hasFocus();
        // The range is half open: past is the first row below the ones in sight, so a row equal to
        // it is off screen.
        const auto [first, past] = m_view->rowsInSight();
        s.offscreen = m_row < first || m_row >= past;
        if (const auto sw = switchState()) {
            s.checkable = true;
            s.checked = sw->on;
            s.busy = sw->busy;
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast moves the pointer to the second base class. Returning plain this through void *
        // would hand out the wrong address, and without this answer the row's actions would not be
        // found.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Focus is offered for every valid row, the toggle only where there is a switch whose call is
    // not running.
    QStringList actionNames() const override
    {
        QStringList names;
        if (!isValid())
            return names;
        names << setFocusAction();
        if (const auto sw = switchState(); sw && !sw->busy)
            names << toggleAction();
        return names;
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        if (name == setFocusAction()) {
            // Focus is taken before the row is chosen, because announce() says nothing while the
            // view has none.
            m_view->setFocus();
            m_view->setCurrentRow(m_row);
        } else if (name == toggleAction()) {
            m_view->toggleSwitch(m_row);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Uses the view without testing the pointer, so callers check isValid() first, as state() and
    // actionNames() do.
    std::optional<OfficeListSwitchState> switchState() const
    {
        return m_view->rowSwitchState(m_row);
    }

    // Becomes null by itself when the view is destroyed, while assistive technology may still hold
    // this interface.
    QPointer<OfficeListView> m_view;
    int m_row;
};

// The list: its rows in sight are its children.
class OfficeListAccessible final : public QAccessibleWidget
{
public:
    explicit OfficeListAccessible(OfficeListView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {}

    OfficeListView *view() const { return static_cast<OfficeListView *>(widget()); }

    // Children are counted from the first row in sight. With first 40 and past 52 there are 12
    // children, and child 3 is row 43. Scrolling changes which row an index means, so child(),
    // indexOfChild() and the events sent by the view must use the same base.
    int childCount() const override
    {
        const auto [first, past] = view()->rowsInSight();
        return past - first;
    }
    QAccessibleInterface *child(int index) const override
    {
        const auto [first, past] = view()->rowsInSight();
        if (index < 0 || first + index >= past)
            return nullptr;
        return view()->rowAccessible(first + index);
    }
    // The parent test turns away rows of another list. A row of this list that is scrolled out of
    // sight gives -1 too, since it is no child at that moment.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *row = dynamic_cast<const OfficeListRowAccessible *>(child);
        if (!row || row->parent() != this)
            return -1;
        const auto [first, past] = view()->rowsInSight();
        return row->row() >= first && row->row() < past ? row->row() - first : -1;
    }
    // A row spans the view's width, so only the vertical place decides. rowAt() gives -1 outside
    // the rows, which the range test also rejects.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int row = view()->rowAt(view()->mapFromGlobal(QPoint(x, y)).y());
        const auto [first, past] = view()->rowsInSight();
        return row >= first && row < past ? view()->rowAccessible(row) : nullptr;
    }
    // The current row is given even when it is out of sight, where indexOfChild() would answer -1
    // for it.
    QAccessibleInterface *focusChild() const override
    {
        const int current = view()->currentRow();
        return view()->hasFocus() && current >= 0 ? view()->rowAccessible(current) : nullptr;
    }
};

// Null for other objects lets Qt go on to the next factory.
QAccessibleInterface *officeListAccessibleFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<OfficeListView *>(object))
        return new OfficeListAccessible(view);
    return nullptr;
}

} // namespace

// ---- view ---------------------------------------------------------------------------------------

OfficeListView::OfficeListView(OfficeListModel *model,
                               OfficeListFilter *filter,
                               Options options,
                               QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_filter(filter)
    , m_options(std::move(options))
    , m_measurer(new KitText(QString(), TextPx, rgba(palette::OfficeText), this))
{
    // A static local runs its initialiser once per process, so the factory is installed with the
    // first view and not again with later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(officeListAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible)
    setObjectName(QStringLiteral("officeListView"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The measurer is a child widget kept hidden: it supplies the font that metrics() uses and the
    // line breaks that linesOf() returns.
    m_measurer->setWrap(true);
    m_measurer->setMaxLines(0);
    m_measurer->hide();
    // The view follows the filter and not the model, because its row numbers are places in the
    // filtered list. Each of these signals can change which rows are shown or their order, so all
    // lead to a new layout.
    connect(m_filter, &QAbstractItemModel::modelReset, this, &OfficeListView::modelChanged);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &OfficeListView::modelChanged);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &OfficeListView::modelChanged);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &OfficeListView::modelChanged);
    connect(m_filter,
            &QAbstractItemModel::dataChanged,
            this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                // A switch flipped or a badge read again: the rows keep their heights.
                const bool switchOnly
                    = !roles.isEmpty() && std::all_of(roles.begin(), roles.end(), [](int role) {
                          return role == Qt::CheckStateRole || role == Qt::AccessibleTextRole;
                      });
                if (!switchOnly) {
                    modelChanged();
                    return;
                }
                for (int row = from.row(); row <= to.row(); ++row) {
                    update(rowRect(row));
                    const auto [first, past] = rowsInSight();
                    // Only rows in sight are children of the accessible list, so an event for
                    // another row would have no valid child number.
                    if (QAccessible::isActive() && row >= first && row < past) {
                        QAccessible::State changed;
                        // In this event the flags name the states that may have changed, not their
                        // new values; the listener reads those from the row's state().
                        changed.checked = true;
                        changed.busy = true;
                        QAccessibleStateChangeEvent event(this, changed);
                        event.setChild(row - first);
                        QAccessible::updateAccessibility(&event);
                    }
                }
            });
    // These widths and heights are kept by model row, so they survive filtering and go only with
    // new rows. The filter was connected to the model earlier and hears the reset first, so
    // modelChanged() runs before this and must not measure anything itself.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_oneLine.clear();
        m_chipsOneLine.clear();
        m_heightsWidth = -1;
        m_estimated = -1;
    });
    // The text scale and language decide the font the rows are measured in.
    watchKitScope(this, [this] {
        // What was measured stays when the measurer still has the font it was measured in.
        if (m_metrics && m_measurer->textFont() == m_font)
            return;
        invalidateFont();
    });
}

OfficeListView::~OfficeListView()
{
    // The row interfaces live in Qt's accessibility registry and are not children of the widget,
    // so they must be deleted by hand.
    dropRowAccessibles();
}

// By the filter's own list of shown rows: the proxy's row map (made again after every change of
// the rows or the query, a pass over all of them) is left to those who ask the proxy.
int OfficeListView::rowCount() const
{
    return int(m_filter->shownRows().size());
}

// Turns a place in the shown list into the model's row number, or -1 when there is no such place.
int OfficeListView::modelRow(int row) const
{
    const std::vector<int> &rows = m_filter->shownRows();
    if (row < 0 || row >= int(rows.size()))
        return -1;
    return rows[size_t(row)];
}

QString OfficeListView::cellText(int row, int column) const
{
    return m_model->text(modelRow(row), column);
}

QString OfficeListView::rowAccessibleName(int row) const
{
    // The switch's states in the view's language, read each time.
    const L &texts = generalL(this);
    return m_model->accessibleText(modelRow(row), texts.switchOn, texts.switchOff);
}

std::optional<OfficeListSwitchState> OfficeListView::rowSwitchState(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return m_model->switchState(modelRow(row));
}

// Shares the width left after the slots and padding among the columns by their flex, where a flex
// below 1 counts as 1. With width 400, no slots and flexes 2 and 1, 368 is shared: the ends fall
// at 245 and 368, so the cells are 245 wide at 16 and 123 wide at 261. The places are logical,
// left to right; callers mirror them for right-to-left layouts.
QList<OfficeListView::Cell> OfficeListView::cellsFor(int width) const
{
    const int columns = m_model->columnCount();
    const int removeSlot = m_options.onRemove ? OfficeListRemoveSlot : 0;
    const int trailingSlot = m_model->hasTrailing() ? m_model->trailingSlot() : 0;
    const int leadingSlot = m_model->hasLeading() ? OfficeListLeadingSlot : 0;
    const int inner = std::max(0, width - removeSlot - trailingSlot - leadingSlot - 2 * Padding);
    int flexSum = 0;
    for (int c = 0; c < columns; ++c)
        flexSum += std::max(1, m_model->column(c).flex);
    QList<Cell> cells;
    int start = Padding + leadingSlot;
    int used = 0;
    int flexSoFar = 0;
    for (int c = 0; c < columns; ++c) {
        flexSoFar += std::max(1, m_model->column(c).flex);
        // Shares by running sum, so that rounding never leaves a gap at the end.
        const int end = flexSum ? inner * flexSoFar / flexSum : 0;
        cells << Cell{start + used, end - used};
        used = end;
    }
    return cells;
}

// The font, its metrics and the line height are taken together on first use. The empty optional is
// the sign that they are out of date, so invalidateFont() needs to reset only that.
const QFontMetricsF &OfficeListView::metrics() const
{
    if (!m_metrics) {
        m_font = m_measurer->textFont();
        m_metrics.emplace(m_font);
        // Read once: every row's height asks for it.
        m_lineBox = m_metrics->height();
    }
    return *m_metrics;
}

double OfficeListView::lineBox() const
{
    // Called for what it does on the way: after a change of font it fills m_lineBox, which is
    // returned next.
    metrics();
    return m_lineBox;
}

// The line under the first column holding the subline and the mark; 0 without either.
int OfficeListView::secondLine(int modelRow) const
{
    const std::optional<OfficeListMark> &mark = m_model->rowView(modelRow).mark;
    if (!m_model->hasSubline(modelRow) && !mark)
        return 0;
    // Rounded up so that a line of fractional height is not cut: 15.6 becomes 16. With a mark of
    // 20 beside the subline the whole line is 20 tall.
    const int text = int(std::ceil(lineBox()));
    // A mark is as tall as a chip, whatever its text.
    return mark ? std::max(text, chipBase(false).height()) : text;
}

const QFont &OfficeListView::tagFont() const
{
    if (!m_tagFont)
        m_tagFont = statusTagFont(this);
    return *m_tagFont;
}

QSize OfficeListView::markSize(const OfficeListMark &mark) const
{
    return statusTagSize(tagFont(), mark.text);
}

// As oneLineWidth, for a chip: its padding (and icon) plus the advances of its characters with
// the margin.
double OfficeListView::chipUpperWidth(const OfficeListChip &chip) const
{
    const QString &text = chip.text;
    const QFont &font = tagFont();
    double sum = 0;
    std::optional<QFontMetricsF> fm;
    for (const QChar ch : text) {
        auto it = m_tagAdvances.constFind(ch.unicode());
        if (it == m_tagAdvances.constEnd()) {
            // Made only when a character is met that has no kept advance yet; a chip of known
            // characters needs no metrics at all.
            if (!fm)
                fm.emplace(font);
            it = m_tagAdvances.insert(ch.unicode(), fm->horizontalAdvance(ch));
        }
        sum += it.value();
    }
    // With a base of 16 and advances that add up to 40, the estimate is 16 + 46 + 1 = 63.
    return chipBase(!chip.icon.isNull()).width() + sum * 1.15 + 1;
}

// A chip without text: its padding (and icon), and the height of every chip, with an icon or
// without.
QSize OfficeListView::chipBase(bool withIcon) const
{
    // Both sizes are made together, index 0 without an icon and 1 with one, so testing the first
    // is enough. They share the taller height, so chips with and without icons line up.
    if (!m_chipBase[0]) {
        const QSize plain = statusTagSize(tagFont(), QString(), false);
        const QSize iconed = statusTagSize(tagFont(), QString(), true);
        const int height = std::max(plain.height(), iconed.height());
        m_chipBase = {QSize(plain.width(), height), QSize(iconed.width(), height)};
    }
    return *m_chipBase[withIcon ? 1 : 0];
}

// Places chips from left to right and starts a new line when the next one does not fit. At width
// 100, chips of 40, 50 and 30 go to x 0 and 46, and the third, which would end at 132, starts the
// second line. The rectangles begin at 0, 0; chipRects() moves them into the row. With exact the
// real widths are used, otherwise the upper estimates.
QList<QRect> OfficeListView::chipFlow(int modelRow, int width, bool exact) const
{
    const QList<OfficeListChip> &chips = m_model->chips(modelRow);
    QList<QRect> out;
    if (chips.isEmpty())
        return out;
    const QFont &font = tagFont();
    const int height = chipBase(false).height();
    width = std::max(1, width);
    int x = 0;
    int y = 0;
    out.reserve(chips.size());
    for (const OfficeListChip &chip : chips) {
        // A chip longer than the line is cut to it.
        const int w = std::min(width,
                               exact ? statusTagSize(font, chip.text, !chip.icon.isNull()).width()
                                     : int(std::ceil(chipUpperWidth(chip))));
        // The first chip of a line stays where it is. Its width is already cut to the line, so
        // moving it would only leave an empty line.
        if (x > 0 && x + w > width) {
            x = 0;
            y += height + ChipRunGap;
        }
        out << QRect(x, y, w, height);
        x += w + ChipSpacing;
    }
    return out;
}

// The height the chips add to a row, with the gap above them, or 0 for a row without chips.
int OfficeListView::chipsHeight(int modelRow, int width, bool exact) const
{
    const QList<OfficeListChip> &chips = m_model->chips(modelRow);
    if (chips.isEmpty())
        return 0;
    // The chips on one line by their upper estimates, kept per row: these are never narrower
    // than the painted chips, so when they fit, so do the chips, without shaping their texts.
    if (m_chipsOneLine.size() != size_t(m_model->rowCount()))
        m_chipsOneLine.assign(size_t(m_model->rowCount()), -1);
    float &oneLine = m_chipsOneLine[size_t(modelRow)];
    if (oneLine < 0) {
        // The gaps lie between the chips, one fewer than there are chips: 40, 50 and 30 need 120 +
        // 12 = 132. A negative stored value means not summed yet.
        double sum = ChipSpacing * double(chips.size() - 1);
        for (const OfficeListChip &chip : chips)
            sum += std::ceil(chipUpperWidth(chip));
        oneLine = float(sum);
    }
    if (oneLine <= width)
        return ChipTop + chipBase(false).height();
    // bottom() of a QRect is its last pixel row, so 1 is added to get a height.
    return ChipTop + chipFlow(modelRow, width, exact).last().bottom() + 1;
}

// Counted from the row's top and placed under the first cell's lines, however tall the other cells
// are. paintEvent() does the same sum for rows without chips, so the two must stay alike.
int OfficeListView::chipsTop(int modelRow, const QList<Cell> &cells) const
{
    const int lines = cells.isEmpty() ? 1 : int(linesOf(modelRow, 0, cells.first().width).size());
    return Padding + int(std::ceil(lines * lineBox())) + ChipTop;
}

// Drops everything measured in the old font, estimates and heights included, and asks for a new
// layout and paint. A new cache that depends on the font has to be cleared here as well.
void OfficeListView::invalidateFont()
{
    m_metrics.reset();
    m_tagFont.reset();
    m_chipBase = {};
    m_oneLineHeights = {};
    m_advances.clear();
    // -1 marks an advance not read yet. Zero could not, since some characters really have no
    // width.
    m_commonAdvances.fill(-1);
    m_tagAdvances.clear();
    m_oneLine.clear();
    m_chipsOneLine.clear();
    m_heightsWidth = -1;
    m_estimated = -1;
    m_dirty = true;
    updateGeometry();
    update();
}

// An upper estimate of a cell's width on one line, from the advances of its characters one by one
// (shaping, kerning and joining seldom widen a text by more than the margin); kept per cell.
double OfficeListView::oneLineWidth(int modelRow, int column) const
{
    // The widths stand in one flat array, row after row: with 3 columns, row 4 and column 2 are at
    // 4 * 3 + 2 = 14. The array is started anew when its size no longer fits the model.
    const int columns = m_model->columnCount();
    const size_t at = size_t(modelRow) * size_t(columns) + size_t(column);
    if (m_oneLine.size() != size_t(m_model->rowCount()) * size_t(columns))
        m_oneLine.assign(size_t(m_model->rowCount()) * size_t(columns), -1);
    float &cached = m_oneLine[at];
    if (cached < 0) {
        const QFontMetricsF &fm = metrics();
        double sum = 0;
        for (const QChar ch : m_model->text(modelRow, column)) {
            // Latin and Cyrillic letters, digits and signs by their code, the rest by a lookup.
            if (ch.unicode() < m_commonAdvances.size()) {
                double &known = m_commonAdvances[ch.unicode()];
                if (known < 0)
                    known = fm.horizontalAdvance(ch);
                sum += known;
                continue;
            }
            auto it = m_advances.constFind(ch.unicode());
            if (it == m_advances.constEnd())
                it = m_advances.insert(ch.unicode(), fm.horizontalAdvance(ch));
            sum += it.value();
        }
        // A sum of 100 is kept as 116, so a cell at least that wide is taken to hold the text
        // without shaping it.
        cached = float(sum * 1.15 + 1);
    }
    return cached;
}

QStringList OfficeListView::linesOf(int modelRow, int column, int width) const
{
    // The checks go from cheap to costly: the kept estimate, then the real width of the text, and
    // last the line breaking. A line break in the text skips the first two, as such a text cannot
    // be one line.
    const QString &text = m_model->text(modelRow, column);
    // Most cells fit on one line; only the others are broken into lines.
    if (!text.contains(QLatin1Char('\n'))
        && (oneLineWidth(modelRow, column) <= width
            || metrics().horizontalAdvance(text) <= width + 0.01))
        return {text};
    // One measurer serves all cells, so its text is set right before each question and nothing may
    // rely on what it held earlier.
    m_measurer->setText(text);
    return m_measurer->linesFor(std::max(1, width));
}

// The tallest cell decides: one with two lines and one with a line and a note both count 2. With a
// line box of 15.6 that gives 32 of padding plus 31.2 rounded up to 32, so 64, before the chips
// and the second line are added.
int OfficeListView::rowHeight(int modelRow, const QList<Cell> &cells) const
{
    int lines = 1;
    for (int c = 0; c < cells.size(); ++c) {
        const int width = std::max(1, cells.at(c).width);
        // A cell's grey line is one more line, cut to the cell's width.
        const int note = m_model->note(modelRow, c).isEmpty() ? 0 : 1;
        if (oneLineWidth(modelRow, c) <= width)
            lines = std::max(lines, 1 + note);
        else
            lines = std::max(lines, int(linesOf(modelRow, c, width).size()) + note);
    }
    const int chips = cells.isEmpty() ? 0 : chipsHeight(modelRow, cells.first().width, true);
    return 2 * Padding + int(std::ceil(lines * lineBox())) + chips + secondLine(modelRow);
}

// A row's height with every cell on one line, told without reading its texts: a row not read yet
// shows no chips.
int OfficeListView::estimatedHeight(int modelRow) const
{
    // Index 0 is a row with one line, index 1 a row with a note under it; both are filled
    // together, so the first tells for both. A line box of 15.6 gives 48 and 64.
    if (!m_oneLineHeights[0]) {
        const double box = lineBox();
        m_oneLineHeights
            = {2 * Padding + int(std::ceil(box)), 2 * Padding + int(std::ceil(2 * box))};
    }
    // Whether the row was read is asked first, so that estimating thousands of rows does not run
    // their callbacks.
    const int chips = m_model->isMade(modelRow) && !m_model->chips(modelRow).isEmpty()
                          ? ChipTop + chipBase(false).height()
                          : 0;
    return *m_oneLineHeights[m_model->hasNote(modelRow) ? 1 : 0] + chips + secondLine(modelRow);
}

// Runs after a change of the shown rows or their content. Measured heights are kept by model row,
// so typing a query lays out the tops again without breaking known rows into lines anew.
void OfficeListView::modelChanged()
{
    m_dirty = true;
    m_estimated = -1;
    // The pressed number may mean another record now, so a release after this must not act on it.
    m_pressed = -1;
    dropRowAccessibles();
    const int rows = rowCount();
    // Keeps the current row within the list; with no rows left it becomes -1, which means none.
    if (m_current >= rows)
        m_current = rows - 1;
    updateGeometry();
    update();
}

// Tops of the shown rows at `width`, with a one-pixel divider between neighbours: the rows
// measured at this width by their lines, the others by their estimate (a list of thousands
// breaks into lines only what comes in sight).
void OfficeListView::measure() const
{
    const int w = width();
    const int modelRows = m_model->rowCount();
    // Texts break differently at another width, so each measured height is dropped. -1 stands for
    // a height not measured yet.
    if (m_heightsWidth != w || int(m_heights.size()) != modelRows) {
        m_heights.assign(size_t(modelRows), -1);
        m_heightsWidth = w;
        m_dirty = true;
    }
    // Two flags, two kinds of work: m_dirty means that the tops are out of date, m_sightSettled
    // that the rows around the visible part have been measured. New tops bring other rows into
    // sight, so the first clears the second.
    if (m_dirty) {
        m_dirty = false;
        m_sightSettled = false;
        layOut();
    }
    if (!m_sightSettled) {
        m_sightSettled = true;
        // The rows in sight, and a screenful either side, so that scrolling meets measured rows.
        const QRect seen = visibleRegion().boundingRect();
        // A visible part from 100 to 699 is widened to -500 to 1299; settle() cuts what lies above
        // 0. If rows moved, what is on screen is stale, hence the update.
        if (!seen.isEmpty() && settle(seen.adjusted(0, -seen.height(), 0, seen.height())))
            const_cast<OfficeListView *>(this)->update();
    }
}

// Calls visit with the shown row and its model row, in order, and returns how many there were.
// When nothing is filtered out the two numbers are equal, because the shown rows keep the model's
// order, and the lookup is skipped.
template<typename Visit>
int OfficeListView::forShownRows(Visit visit) const
{
    const int rows = rowCount();
    const bool all = rows == m_model->rowCount();
    const std::vector<int> *shown = all ? nullptr : &m_filter->shownRows();
    const bool mapped = shown && int(shown->size()) == rows;
    for (int i = 0; i < rows; ++i)
        visit(i, all ? i : mapped ? (*shown)[size_t(i)] : modelRow(i));
    return rows;
}

void OfficeListView::layOut() const
{
    m_tops.resize(size_t(rowCount()));
    int top = 0;
    // Heights of 48, 64 and 48 give the tops 0, 49 and 114. The running sum ends at 163, and
    // without the divider after the last row the total is 162.
    const int rows = forShownRows([&](int i, int r) {
        const int h = m_heights[size_t(r)];
        m_tops[size_t(i)] = top;
        top += (h >= 0 ? h : estimatedHeight(r)) + 1;
    });
    const int before = m_total;
    m_total = rows ? top - 1 : 0;
    // The layout sized the view by an estimate; the rows as broken here may need another height.
    if (m_total != height() && m_total != before)
        const_cast<OfficeListView *>(this)->updateGeometry();
}

// Measures the rows within the area that still have an estimate and lays out again if one differs.
// Returns true when tops have moved, so that the caller knows to repaint.
bool OfficeListView::settle(const QRect &area) const
{
    if (m_tops.empty() || area.isEmpty())
        return false;
    const QList<Cell> cells = cellsFor(width());
    bool changed = false;
    // A row measured taller pushes others out of the area, a shorter one pulls more in: again
    // until the rows there stand measured (each pass measures some, or none and stops).
    for (int pass = 0; pass < 8; ++pass) {
        bool moved = false;
        const int rows = int(m_tops.size());
        // Finds the first top beyond the area's start; the row before it is the one that covers
        // the start. With tops 0, 49 and 114 and an area from 60 this finds 114, so the loop
        // begins at row 1.
        const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), std::max(0, area.top()));
        for (int i = std::max(0, int(first - m_tops.begin()) - 1);
             i < rows && m_tops[size_t(i)] <= area.bottom();
             ++i) {
            const int r = modelRow(i);
            int &h = m_heights[size_t(r)];
            if (h >= 0)
                continue;
            // As laid out (its estimate then: reading the row may change the estimate too).
            const int laidOut
                = (i + 1 < rows ? m_tops[size_t(i) + 1] - 1 : m_total) - m_tops[size_t(i)];
            h = rowHeight(r, cells);
            // A row that measures just as tall as it was laid out moves nothing and asks for no
            // new layout.
            moved = moved || h != laidOut;
        }
        if (!moved)
            break;
        changed = true;
        layOut();
    }
    return changed;
}

QSize OfficeListView::sizeHint() const
{
    constexpr int HintWidth = 400;
    return {HintWidth, heightForWidth(HintWidth)};
}

QSize OfficeListView::minimumSizeHint() const
{
    return {0, 0};
}

int OfficeListView::heightForWidth(int width) const
{
    // Broken into lines only at the width the view has on screen; a hidden view still has the
    // width it was made with.
    if (width == this->width() && isVisible()) {
        measure();
        return m_total;
    }
    // Another width (the layout trying one out): the rows' estimates, which hold at any width.
    if (m_estimated < 0) {
        // The same sum as in layOut(): each row with its divider, less the last divider. It is
        // kept until the rows, the filter or the font change.
        int total = 0;
        const int rows = forShownRows([&](int, int r) { total += estimatedHeight(r) + 1; });
        m_estimated = rows ? total - 1 : 0;
    }
    return m_estimated;
}

// Ends where the next row's divider begins: with tops 49 and 114, row 1 goes from 49 and is 64
// tall. The coordinates are those of the whole list, not of its visible part. It is empty for a
// row that is not shown.
QRect OfficeListView::rowRect(int row) const
{
    measure();
    if (row < 0 || row >= int(m_tops.size()))
        return {};
    const int top = m_tops[size_t(row)];
    const int bottom = row + 1 < int(m_tops.size()) ? m_tops[size_t(row) + 1] - 1 : m_total;
    return QRect(0, top, width(), bottom - top);
}

QRect OfficeListView::cellRect(int row, int column) const
{
    const QRect r = rowRect(row);
    const QList<Cell> cells = cellsFor(width());
    if (r.isEmpty() || column < 0 || column >= cells.size())
        return {};
    const Cell &cell = cells.at(column);
    const QRect logical(cell.start, r.top(), cell.width, r.height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

// Empty when no onRemove is set. The mouse handlers rely on this: a hit here proves that the
// callback exists.
QRect OfficeListView::removeRect(int row) const
{
    if (!m_options.onRemove)
        return {};
    const QRect r = rowRect(row);
    if (r.isEmpty())
        return {};
    const QRect logical(width() - OfficeListRemoveSlot, r.top(), OfficeListRemoveSlot, r.height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

// The room between the last column and the remove slot. With width 400, no remove slot and a
// trailing slot of 60 the cells end at 324, so this goes from 332 to 384. That is 60 less the gap,
// the width paintEvent() gives a trailing value.
QRect OfficeListView::endRect(int row) const
{
    const QRect r = rowRect(row);
    if (r.isEmpty() || !m_model->hasTrailing())
        return {};
    const QList<Cell> cells = cellsFor(width());
    const int start
        = cells.isEmpty() ? Padding : cells.last().start + cells.last().width + TrailingGap;
    const int end = width() - (m_options.onRemove ? OfficeListRemoveSlot : 0) - Padding;
    const QRect logical(start, r.top(), std::max(0, end - start), r.height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

QRect OfficeListView::badgeRect(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const int r = modelRow(row);
    if (m_model->end(r) != OfficeListEnd::Badge)
        return {};
    // Can be read without a test, since end() has just answered that the row shows a badge.
    const OfficeListBadge &badge = *m_model->badge(r);
    const QRect slot = endRect(row);
    const QSize size = statusTagSize(tagFont(), badge.text, !badge.icon.isNull());
    const int w = std::min(size.width(), slot.width());
    // At the slot's end, on the first line.
    const int x = isRightToLeft() ? slot.left() : slot.right() + 1 - w;
    // Centred on the first line's box. The offset can be negative: a badge of 20 on a line of 16
    // starts 2 above the line.
    const int y = slot.top() + Padding + int(std::round((lineBox() - size.height()) / 2));
    return QRect(x, y, w, size.height());
}

// Taps a little around a small painted control still reach it, within its row.
QRect OfficeListView::tapArea(const QRect &painted, int row) const
{
    if (painted.isEmpty())
        return {};
    // Cut to the row, so that a tap near its edge cannot reach the control of a neighbour.
    return painted.adjusted(-TapMargin, -TapMargin, TapMargin, TapMargin).intersected(rowRect(row));
}

QRect OfficeListView::badgeTapRect(int row) const
{
    return m_options.onBadgeTap ? tapArea(badgeRect(row), row) : QRect();
}

// Empty for a row without a switch, and switchTapRect() then is empty too. Code that found a hit
// there can read the row's state without a test.
QRect OfficeListView::switchRect(int row) const
{
    if (!rowSwitchState(row))
        return {};
    const QRect slot = endRect(row);
    const QSize size = officeSwitchSize();
    // At the slot's end, in the middle of the row.
    const int x = isRightToLeft() ? slot.left() : slot.right() + 1 - size.width();
    return QRect(QPoint(x, slot.center().y() - size.height() / 2), size);
}

QRect OfficeListView::switchTapRect(int row) const
{
    return tapArea(switchRect(row), row);
}

// Gives one place per chip in the model's order, and paintEvent() pairs places and chips by index.
// The flow starts at 0, 0, so it is moved to the first cell and below its lines, then mirrored if
// needed.
QList<QRect> OfficeListView::chipRects(int row) const
{
    const QRect r = rowRect(row);
    if (r.isEmpty())
        return {};
    const QList<Cell> cells = cellsFor(width());
    if (cells.isEmpty())
        return {};
    const int m = modelRow(row);
    const int top = r.top() + chipsTop(m, cells);
    QList<QRect> out;
    for (const QRect &place : chipFlow(m, cells.first().width, true))
        out << QStyle::visualRect(
            layoutDirection(), rect(), place.translated(cells.first().start, top));
    return out;
}

// The divider under a row counts as part of that row: with tops 0 and 49, y 48 gives row 0. Above
// the first row and below the last it gives -1.
int OfficeListView::rowAt(int y) const
{
    measure();
    if (m_tops.empty() || y < 0 || y >= m_total)
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return int(it - m_tops.begin()) - 1;
}

// Returns the first row in sight and the one after the last, or 0, 0 when nothing is seen. If the
// visible part reaches below the last row, rowAt() gives -1 there and the range runs to the end.
std::pair<int, int> OfficeListView::rowsInSight() const
{
    const QRect seen = visibleRegion().boundingRect();
    const int rows = rowCount();
    if (seen.isEmpty() || rows == 0)
        return {0, 0};
    const int first = rowAt(seen.top());
    if (first < 0)
        return {0, 0};
    const int last = rowAt(seen.bottom());
    return {first, last < 0 ? rows : last + 1};
}

void OfficeListView::paintEvent(QPaintEvent *event)
{
    // Layout comes before the painter is opened, and the rectangles used below are those after it.
    // If rows move, this paint already uses the new tops, and the update asks for one more
    // covering the whole widget.
    measure();
    // Rows painted here are measured first (an area scrolled into sight past the measured ones).
    if (settle(event->rect()))
        update();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // metrics() must be called before m_font is used, because it renews that font after a change.
    const QFontMetricsF &fm = metrics();
    p.setFont(m_font);
    const double box = lineBox();
    const QList<Cell> cells = cellsFor(width());
    const QRect area = event->rect();
    const Qt::LayoutDirection direction = layoutDirection();
    const bool rtl = isRightToLeft();
    // Every text in its own direction, whatever the painter's (the application's, not the
    // row's): an Arabic name reads from the right, a phone number in its row as dialled.
    const auto drawRun = [&](const QPointF &at, const QString &text, Qt::LayoutDirection own) {
        p.setLayoutDirection(own);
        p.drawText(at, text);
    };
    // drawText() at a point takes the baseline and not the top, so the top of a line box is turned
    // into one here.
    const auto baselineFrom = [&](double top) {
        return top + (box - (fm.ascent() + fm.descent())) / 2.0 + fm.ascent();
    };
    // One line in a logical box, elided to its width.
    const auto drawOneLine = [&](const QRect &logical, const QString &text, Qt::Alignment a) {
        const QRect place = QStyle::visualRect(direction, rect(), logical);
        const QString line = elideText(QFontMetricsF(fm), text, place.width(), layoutDirection());
        double x = place.left();
        // Measured only where it moves the start.
        if (QStyle::visualAlignment(direction, a) & Qt::AlignRight)
            x += place.width() - fm.horizontalAdvance(line);
        drawRun(QPointF(x, baselineFrom(place.top())), line, ownTextDirection(text));
    };
    m_painted = 0;
    for (int i = std::max(0, rowAt(area.top())); i < rowCount(); ++i) {
        const QRect row = rowRect(i);
        if (row.top() > area.bottom())
            break;
        ++m_painted;
        // Painted into the pixel that layOut() leaves free above each row but the first.
        if (i > 0)
            p.fillRect(QRect(0, row.top() - 1, width(), 1), rgba(palette::OfficeBorder));
        const int r = modelRow(i);
        const OfficeListRowView &look = m_model->rowView(r);
        // The backgrounds are filled before the opacity is lowered, so a dimmed row keeps its
        // tint, its bar and its press colour at full strength.
        if (look.tint)
            p.fillRect(row, *look.tint);
        if (look.bar)
            p.fillRect(QStyle::visualRect(direction, rect(), QRect(0, row.top(), 4, row.height())),
                       *look.bar);
        if (i == m_pressed) {
            QRect pressed = row;
            if (m_pressedPart == Part::Remove)
                pressed = removeRect(i);
            else if (m_pressedPart == Part::Switch)
                pressed = switchTapRect(i);
            else if (m_pressedPart == Part::Badge)
                pressed = badgeRect(i);
            p.fillRect(pressed, rgba(palette::PressTint));
        }
        p.save();
        if (m_model->dimmed(r))
            p.setOpacity(DimmedOpacity);
        if (const std::optional<OfficeListIcon> &icon = m_model->leadingIcon(r)) {
            // Beside the first line, in the slot before the columns.
            const QRect slot(Padding, row.top() + Padding, OfficeListLeadingSlot - 12, int(box));
            icon->icon.paint(p, QStyle::visualRect(direction, rect(), slot), 22, icon->tint, rtl);
        }
        p.setPen(rgba(palette::OfficeText));
        int firstLines = 1;
        for (int c = 0; c < cells.size(); ++c) {
            const Cell &cell = cells.at(c);
            const QRect logical(
                cell.start, row.top() + Padding, cell.width, row.height() - Padding);
            const QRect cellRect = QStyle::visualRect(direction, rect(), logical);
            const Qt::Alignment h = QStyle::visualAlignment(
                direction, m_model->column(c).alignment & Qt::AlignHorizontal_Mask);
            double y = cellRect.top();
            const QStringList lines = linesOf(r, c, cell.width);
            // Taken from the whole text and not line by line, so the lines of one wrapped text
            // share a direction.
            const Qt::LayoutDirection own = ownTextDirection(m_model->text(r, c));
            if (c == 0)
                firstLines = int(lines.size());
            const std::optional<QColor> &ink = m_model->ink(r, c);
            p.setPen(ink ? *ink : rgba(palette::OfficeText));
            const auto &struck = m_model->column(c).struck;
            const bool strike = struck && struck(m_model->record(r));
            for (const QString &line : lines) {
                double x = cellRect.left();
                const double advance = fm.horizontalAdvance(line);
                if (h & Qt::AlignHCenter)
                    x += (cellRect.width() - advance) / 2.0;
                else if (h & Qt::AlignRight)
                    x += cellRect.width() - advance;
                drawRun(QPointF(x, baselineFrom(y)), line, own);
                if (strike) {
                    // strikeOutPos() is a distance above the baseline, hence the subtraction. The
                    // line is drawn by hand with the pen of the text and is as long as the text,
                    // not the cell.
                    const double at = baselineFrom(y) - fm.strikeOutPos();
                    p.drawLine(QPointF(x, at), QPointF(x + advance, at));
                }
                y += box;
            }
            // After the loop y stands just under the cell's last line, which is the place
            // rowHeight() has counted for the note.
            if (const QString &note = m_model->note(r, c); !note.isEmpty()) {
                p.setPen(m_model->noteInk(r, c).value_or(rgba(palette::OfficeSecondary)));
                const QRect noteBox(cell.start, int(y), cell.width, int(std::ceil(box)));
                drawOneLine(noteBox, note, m_model->column(c).alignment & Qt::AlignHorizontal_Mask);
            }
            p.setPen(rgba(palette::OfficeText));
        }
        // Under the title: the chips, then the subline and the mark.
        int below = row.top() + Padding + int(std::ceil(firstLines * box));
        if (const QList<QRect> places = chipRects(i); !places.isEmpty()) {
            const QList<OfficeListChip> &chips = m_model->chips(r);
            for (int k = 0; k < chips.size(); ++k)
                paintStatusTag(p,
                               places.at(k),
                               chips.at(k).text,
                               chips.at(k).tint.value_or(rgba(palette::OfficeSecondary)),
                               tagFont(),
                               chips.at(k).icon,
                               rtl,
                               StatusTagLook::Soft);
            below = places.last().bottom() + 1;
        }
        if (const int second = secondLine(r); second > 0 && !cells.isEmpty()) {
            const Cell &first = cells.first();
            const int top = below;
            int markStart = first.start;
            if (const QString &sub = m_model->subline(r); !sub.isEmpty()) {
                p.setPen(rgba(palette::OfficeSecondary));
                const int textTop = top + (second - int(std::ceil(box))) / 2;
                const QRect logical(first.start, textTop, first.width, int(std::ceil(box)));
                drawOneLine(logical, sub, Qt::AlignLeading);
                // The mark follows the full width of the subline, even where that is cut when
                // painted.
                if (look.mark)
                    markStart += int(std::ceil(fm.horizontalAdvance(sub))) + TrailingGap;
            }
            if (look.mark) {
                const QSize size = markSize(*look.mark);
                // What the subline leaves of the first cell. For a cell from 16, 200 wide, and a
                // subline of 150 the mark starts at 174 and has 42 left, so a mark of 60 is cut to
                // 42. If nothing is left, no mark is painted.
                const int room = first.start + first.width - markStart;
                const QRect logical(markStart,
                                    top + (second - size.height()) / 2,
                                    std::min(size.width(), room),
                                    size.height());
                if (logical.width() > 0)
                    paintStatusTag(p,
                                   QStyle::visualRect(direction, rect(), logical),
                                   look.mark->text,
                                   look.mark->tint,
                                   tagFont(),
                                   {},
                                   rtl);
            }
        }
        const OfficeListEnd end = m_model->end(r);
        if (end == OfficeListEnd::Value && !cells.isEmpty()) {
            p.setPen(rgba(palette::OfficeText));
            const Cell &last = cells.last();
            const int start = last.start + last.width + TrailingGap;
            drawOneLine(QRect(start,
                              row.top() + Padding,
                              m_model->trailingSlot() - TrailingGap,
                              int(std::ceil(box))),
                        m_model->trailing(r),
                        Qt::AlignTrailing);
        } else if (end == OfficeListEnd::Badge) {
            const OfficeListBadge &badge = *m_model->badge(r);
            paintStatusTag(p,
                           badgeRect(i),
                           badge.text,
                           badge.tint.value_or(rgba(palette::AccentBlue)),
                           tagFont(),
                           badge.icon,
                           rtl,
                           badge.look);
        }
        // The dimming ends here, so the switch, the remove icon and the focus frame of a set-aside
        // row are painted at their own strength.
        p.restore();
        if (end == OfficeListEnd::Switch) {
            const OfficeListSwitchState state = *m_model->switchState(r);
            p.save();
            if (state.busy)
                p.setOpacity(BusyOpacity);
            paintOfficeSwitch(p, switchRect(i), state.on, m_model->switchTint(), rtl);
            p.restore();
        }
        if (m_options.onRemove) {
            const QRect slot = removeRect(i);
            const QRectF icon(slot.center().x() - 10 + 0.5, slot.center().y() - 10 + 0.5, 20, 20);
            officeIcons::deleteOutline().paint(p, icon, 20, rgba(palette::Red), rtl);
        }
        if (hasFocus() && i == m_current) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(rgba(palette::AccentBlue), 2));
            p.setBrush(Qt::NoBrush);
            // The pen is 2 wide and covers 1 on either side of its path, so the path is moved in
            // by 1 to keep the frame inside the row.
            p.drawRect(QRectF(row).adjusted(1, 1, -1, -1));
            p.restore();
        }
    }
}

void OfficeListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Asks for new tops and a new look at the rows in sight. Whether the measured heights must go
    // as well is decided in measure(), which compares the widths.
    m_dirty = true;
}

void OfficeListView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Scrolled: other rows come in sight.
    m_sightSettled = false;
}

void OfficeListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A hidden view has no visible part, so nothing could be measured for it then; the rows in
    // sight are looked at again.
    m_sightSettled = false;
}

void OfficeListView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
        invalidateFont();
        break;
    default:
        break;
    }
}

void OfficeListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Other buttons count as no row, and the ignored event goes on to the parent widget.
    const int row = event->button() == Qt::LeftButton ? rowAt(pos.y()) : -1;
    if (row < 0) {
        event->ignore();
        return;
    }
    m_pressed = row;
    // The parts are tested in this order and the first hit wins, so a tap margin that reaches into
    // the remove slot gives way to it. mouseReleaseEvent() must test in the same order, or a tap
    // in the shared place would not match its press.
    if (removeRect(row).contains(pos)) {
        m_pressedPart = Part::Remove;
    } else if (switchTapRect(row).contains(pos)) {
        m_pressedPart = Part::Switch;
        // Inert while its call runs; the tap opens nothing else either.
        if (rowSwitchState(row)->busy || !m_options.onToggle)
            m_pressed = -1;
    } else if (badgeTapRect(row).contains(pos)) {
        m_pressedPart = Part::Badge;
    } else {
        // A press with nothing to do clears the pressed row but leaves the event accepted: no
        // press tint is shown, and the release that follows does nothing.
        m_pressedPart = Part::Row;
        if (!m_options.onTap)
            m_pressed = -1;
    }
    update();
}

// A tap counts when press and release fall on the same row and the same part; dragging off cancels
// it. A change of the rows in between has set the pressed row to -1, so it cancels the tap as
// well.
void OfficeListView::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    const Part part = m_pressedPart;
    m_pressed = -1;
    update();
    const QPoint pos = event->position().toPoint();
    if (pressed < 0 || rowAt(pos.y()) != pressed)
        return;
    Part released = Part::Row;
    if (removeRect(pressed).contains(pos))
        released = Part::Remove;
    else if (switchTapRect(pressed).contains(pos))
        released = Part::Switch;
    else if (badgeTapRect(pressed).contains(pos))
        released = Part::Badge;
    if (released != part)
        return;
    // The row becomes current before the callback runs, because the callback may change the rows
    // and this number would then mean another one.
    setCurrentRow(pressed);
    switch (part) {
    case Part::Remove:
        // Callbacks get the model row, not the place in the filtered list. No test is needed here
        // or for the badge, since the rectangles for both parts are empty without their callback.
        m_options.onRemove(modelRow(pressed));
        break;
    case Part::Switch:
        toggleSwitch(pressed);
        break;
    case Part::Badge:
        m_options.onBadgeTap(modelRow(pressed));
        break;
    case Part::Row:
        if (m_options.onTap)
            m_options.onTap(modelRow(pressed));
        break;
    }
}

// Passes on the wanted state, the opposite of the one read now, and changes nothing itself: the
// picture follows once the model's callback answers differently. The tests are made again because
// the keyboard and assistive technology come here without the mouse's checks.
void OfficeListView::toggleSwitch(int row)
{
    const std::optional<OfficeListSwitchState> state = rowSwitchState(row);
    if (!state || state->busy || !m_options.onToggle)
        return;
    m_options.onToggle(modelRow(row), !state->on);
}

// Takes a shown row, or -1 for none, and clamps other numbers, so in an empty list the result is
// -1. Choosing the row that is already current neither scrolls nor announces.
void OfficeListView::setCurrentRow(int row)
{
    row = std::clamp(row, -1, rowCount() - 1);
    if (row == m_current)
        return;
    m_current = row;
    update();
    if (row >= 0) {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget()) {
                const QRect r = rowRect(row);
                const QPoint centre = mapTo(area->widget(), r.center());
                // The margin of half the height and 1 around the row's centre brings the whole row
                // into view: 25 either way for a row of 48. The nearest scroll area above the view
                // is used and the search stops there.
                area->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 1);
                break;
            }
        }
    }
    // Comes after the scrolling, since announce() names the row by its place among those in sight.
    announce();
}

// The focused row told to assistive technology, as the list's child in sight.
void OfficeListView::announce()
{
    if (!hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    const auto [first, past] = rowsInSight();
    // Without a child number the event stands for the list itself, which is what is told while the
    // current row is out of sight.
    if (m_current >= first && m_current < past)
        focus.setChild(m_current - first);
    QAccessible::updateAccessibility(&focus);
}

// Returns the same object for a row as long as it lives. The map holds ids and not pointers, since
// Qt owns a registered interface; an id that no longer leads to one is replaced by a new object.
QAccessibleInterface *OfficeListView::rowAccessible(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (const auto it = m_rowAccessibles.constFind(row); it != m_rowAccessibles.constEnd())
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(it.value()))
            return known;
    auto *made = new OfficeListRowAccessible(const_cast<OfficeListView *>(this), row);
    m_rowAccessibles.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

// The rows they stand for changed.
void OfficeListView::dropRowAccessibles()
{
    // The map is emptied first, so it does not hold ids whose objects are already deleted.
    const QHash<int, QAccessible::Id> known = std::exchange(m_rowAccessibles, {});
    for (const QAccessible::Id id : known)
        QAccessible::deleteAccessibleInterface(id);
}

// The row a page away: the one a visible height further on, at least the next.
int OfficeListView::pageStep(int from, int direction) const
{
    const int rows = rowCount();
    if (rows == 0)
        return -1;
    from = std::clamp(from, 0, rows - 1);
    // The step is the height in sight. A view that shows nothing uses its parent's height instead,
    // or its own if it has no parent.
    int seen = visibleRegion().boundingRect().height();
    if (seen <= 0)
        seen = parentWidget() ? parentWidget()->height() : height();
    const QRect r = rowRect(from);
    int target = direction > 0 ? rowAt(r.top() + seen) : rowAt(std::max(0, r.top() - seen));
    // A page past either end gives no row, so the step ends at the last or the first row.
    if (target < 0)
        target = direction > 0 ? rows - 1 : 0;
    // A row taller than the page would lead back to itself; going on by one keeps the key from
    // getting stuck.
    if (direction > 0 ? target <= from : target >= from)
        target = from + direction;
    return std::clamp(target, 0, rows - 1);
}

// Moving keys go through setCurrentRow(), which clamps, scrolls and announces. With no current
// row, Up and Down both choose the first. Keys that find nothing to do here are ignored, so the
// parent can use them.
void OfficeListView::keyPressEvent(QKeyEvent *event)
{
    const int rows = rowCount();
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(std::min(rows - 1, m_current + 1));
        return;
    case Qt::Key_Up:
        setCurrentRow(std::max(0, m_current - 1));
        return;
    case Qt::Key_PageDown:
        setCurrentRow(m_current < 0 ? 0 : pageStep(m_current, 1));
        return;
    case Qt::Key_PageUp:
        setCurrentRow(m_current < 0 ? 0 : pageStep(m_current, -1));
        return;
    case Qt::Key_Home:
        setCurrentRow(rows ? 0 : -1);
        return;
    case Qt::Key_End:
        setCurrentRow(rows - 1);
        return;
    case Qt::Key_Space:
        // Space flips the row's switch; on a row without one it opens the row, as Enter does.
        if (m_current >= 0 && rowSwitchState(m_current)) {
            toggleSwitch(m_current);
            return;
        }
        [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current >= 0 && m_options.onTap) {
            m_options.onTap(modelRow(m_current));
            return;
        }
        break;
    case Qt::Key_Delete:
        if (m_current >= 0 && m_options.onRemove) {
            m_options.onRemove(modelRow(m_current));
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

void OfficeListView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The first time the list gets focus its first row becomes current, and setCurrentRow()
    // announces it. Otherwise the current row does not change, so it must be announced here.
    if (m_current < 0 && rowCount() > 0)
        setCurrentRow(0);
    else
        announce();
    update();
}

void OfficeListView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool OfficeListView::event(QEvent *event)
{
    // The text is set just before the base class handles the event, which shows the widget's tool
    // tip as it is then. It is cleared away from the remove slot, so the label does not appear
    // over the rest of the row.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos().y());
        if (row >= 0 && removeRect(row).contains(help->pos())) {
            setToolTip(m_options.removeLabel);
        } else {
            setToolTip(QString());
        }
    }
    return QWidget::event(event);
}

} // namespace tovu
