#pragma once

// The rows of an office list page: a table model over the loaded records, a filter by the
// search text, and a view that paints only the rows in sight (a list of thousands of records
// costs what a screenful costs).

#include "office_list_page.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tovu {

class KitText;

// The delete button's slot at the end of a row; the header keeps the same space.
constexpr int OfficeListRemoveSlot = 44;

// A row's switch as shown.
struct OfficeListSwitchState
{
    bool on = false;
    bool busy = false; // its call runs: it takes no taps
};

// What a row shows beside its columns (see OfficeListDeclaration).
struct OfficeListRowLines
{
    std::function<QString(const boost::json::object &row)> subline;
    std::function<QString(const boost::json::object &row)> trailing;
    std::function<bool(const boost::json::object &row)> dimmed;
    std::function<OfficeListRowView(const boost::json::object &row)> rowView;
    std::function<QList<OfficeListChip>(const boost::json::object &row)> chips;
    std::function<std::optional<OfficeListBadge>(const boost::json::object &row)> badge;
    // Asked each time it is shown (it changes without a new load), given the model's row; none
    // at all: the rows have no switch.
    std::function<std::optional<OfficeListSwitchState>(int row)> switchState;
    std::optional<QColor> switchTint;
    std::function<QString()> switchLabel;
    // See OfficeListDeclaration::hasSubline.
    std::function<bool(const boost::json::object &row)> hasSubline;
    // The width of the end slot (see OfficeListDeclaration::trailingSlot).
    int trailingSlot = OfficeListTrailingSlot;
    std::function<std::optional<OfficeListIcon>(const boost::json::object &row)> leadingIcon;
};

// The slot of a row's leading icon, from the row's start edge.
constexpr int OfficeListLeadingSlot = 40;

// What stands in a row's end slot: the first the row has of these.
enum class OfficeListEnd { None, Switch, Badge, Value };

class OfficeListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    OfficeListModel(QList<OfficeListColumn> columns,
                    std::function<QVariantList(const boost::json::object &row)> searchKey,
                    QObject *parent = nullptr);

    // Read by the next setRows.
    void setRowLines(OfficeListRowLines lines) { m_lines = std::move(lines); }
    void setColumns(QList<OfficeListColumn> columns) { m_columns = std::move(columns); }
    // The rows keep a slot at their end (for a value, a badge or a switch).
    bool hasTrailing() const { return m_lines.trailing || m_lines.badge || m_lines.switchState; }
    int trailingSlot() const { return m_lines.trailingSlot; }
    // The rows keep a slot at their start for an icon.
    bool hasLeading() const { return bool(m_lines.leadingIcon); }
    const std::optional<OfficeListIcon> &leadingIcon(int row) const { return made(row).icon; }
    // Reads the rows' cells, lines and chips when a row is first asked for (a list of thousands
    // reads what it shows); the search values between events or on the first search; what
    // decides a row's height without its cells here: a tint or mark, the grey lines under the
    // cells, and the one under the row unless the rows tell ahead whether they have one.
    void setRows(const QList<boost::json::object> &rows);
    // Grows with each setRows.
    quint64 revision() const { return m_revision; }
    // Whether the row's texts are read yet (see setRows).
    bool isMade(int row) const { return m_made.at(size_t(row)) != nullptr; }
    const QString &subline(int row) const;
    bool hasSubline(int row) const { return !m_hasSubline.empty() && m_hasSubline.at(size_t(row)); }
    const QString &trailing(int row) const { return made(row).trailing; }
    bool dimmed(int row) const { return made(row).dimmed; }
    const OfficeListRowView &rowView(int row) const;
    const QList<OfficeListChip> &chips(int row) const { return made(row).chips; }
    // Whether the row has a grey line under one of its cells.
    bool hasNote(int row) const { return !m_hasNote.empty() && m_hasNote.at(size_t(row)); }
    const std::optional<OfficeListBadge> &badge(int row) const;
    std::optional<OfficeListSwitchState> switchState(int row) const;
    QColor switchTint() const;
    QString switchLabel() const;
    OfficeListEnd end(int row) const;
    // Tells the views that the row's switch changed.
    void switchChanged(int row);
    // Reads the row's badge again (it may show something else after a tap on it).
    void rereadBadge(int row);
    const boost::json::object &record(int row) const { return m_rows.at(row); }
    const QString &text(int row, int column) const { return made(row).texts.at(column); }
    // The cell's own text colour, if it has one, and its grey line (empty without one).
    const std::optional<QColor> &ink(int row, int column) const;
    const QString &note(int row, int column) const;
    const std::optional<QColor> &noteInk(int row, int column) const;
    const OfficeListColumn &column(int column) const { return m_columns.at(column); }
    // Whether the row matches a query folded by officeSearchFold.
    bool matches(int row, const QString &foldedQuery) const;
    // The row's texts read as one, for assistive technology; `on` and `off` name the states of
    // its switch in the reader's language (without them the switch is left out).
    QString accessibleText(int row, const QString &on = {}, const QString &off = {}) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section,
                        Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // What a row shows, read from its record when first asked for.
    struct Made
    {
        QStringList texts;
        // Kept only where the columns declare them, a value per column.
        QList<std::optional<QColor>> inks;
        QList<std::optional<QColor>> noteInks;
        QString trailing;
        bool dimmed = false;
        std::optional<OfficeListIcon> icon;
        QList<OfficeListChip> chips;
    };
    const Made &made(int row) const;

    QList<OfficeListColumn> m_columns;
    std::function<QVariantList(const boost::json::object &row)> m_searchKey;
    OfficeListRowLines m_lines;
    QList<boost::json::object> m_rows;
    quint64 m_revision = 0;
    bool m_inked = false;
    bool m_noted = false;
    bool m_noteInked = false;
    mutable std::vector<std::unique_ptr<Made>> m_made;
    // Lines the rows tell ahead, made when first asked for (apart from the rest of the row: a
    // row is read to be measured, its line is only painted).
    mutable QHash<int, QString> m_toldSublines;
    // Grey lines made here (the rows do not tell ahead which have one), and which rows have one;
    // the same for the lines under the cells.
    QStringList m_sublines;
    std::vector<bool> m_hasSubline;
    QList<QStringList> m_notes;
    std::vector<bool> m_hasNote;
    QList<OfficeListRowView> m_views; // empty without declared views
    // By row, once read; a node map, so that a badge handed out stays where it is.
    mutable std::unordered_map<int, std::optional<OfficeListBadge>> m_badges;
    mutable OfficeSearchIndex m_search;
    // Reads the search values between events once the rows are shown, so that the first
    // keystroke finds them read.
    QTimer *m_searchAhead;
};

// The records matching the search text (officeSearchMatch), in the model's order.
class OfficeListFilter final : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit OfficeListFilter(OfficeListModel *model, QObject *parent = nullptr);
    void setQuery(const QString &query);
    QString query() const { return m_query; }
    // Rows must also be accepted under the option; none: the search alone decides.
    void setOption(std::function<bool(const boost::json::object &row, int option)> accepts,
                   int option);
    // The model's rows it shows, in their order: shown row i is model row shownRows()[i].
    const std::vector<int> &shownRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool accepts(int sourceRow) const;

    OfficeListModel *m_model;
    // Made when first asked for after the rows, the query or the option changed.
    mutable std::vector<int> m_shown;
    mutable bool m_shownValid = false;
    mutable quint64 m_shownRevision = 0;
    QString m_query;
    QString m_folded;
    std::function<bool(const boost::json::object &row, int option)> m_accepts;
    int m_option = 0;
};

class OfficeListView final : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Given the model's row.
        std::function<void(int row)> onTap;
        std::function<void(int row)> onRemove; // none: no delete button
        QString removeLabel;
        // A tap on a row's switch, or Space on it, with the state asked for.
        std::function<void(int row, bool on)> onToggle;
        // A tap on a row's badge; none: the badge is part of the row.
        std::function<void(int row)> onBadgeTap;
    };

    OfficeListView(OfficeListModel *model,
                   OfficeListFilter *filter,
                   Options options,
                   QWidget *parent = nullptr);
    ~OfficeListView() override;

    void setRemoveLabel(const QString &label) { m_options.removeLabel = label; }

    // Rows as shown (after the filter).
    int rowCount() const;
    int modelRow(int row) const;
    QString cellText(int row, int column) const;
    QString rowAccessibleName(int row) const;
    QRect rowRect(int row) const;
    QRect removeRect(int row) const; // empty without a delete button
    // A shown row's cell of `column` as painted (mirrored right to left); empty outside.
    QRect cellRect(int row, int column) const;
    // The end slot before the delete button (value, badge or switch); empty without one.
    QRect endRect(int row) const;
    // The painted badge, and the area that takes its taps (empty unless they are declared).
    QRect badgeRect(int row) const;
    QRect badgeTapRect(int row) const;
    // The painted switch's track and the area that takes its taps; empty without a switch.
    QRect switchRect(int row) const;
    QRect switchTapRect(int row) const;
    // The chips as painted, in their order.
    QList<QRect> chipRects(int row) const;
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    // Rows drawn by the last paint.
    int paintedRows() const { return m_painted; }
    // The shown row at `y`, or -1.
    int rowAt(int y) const;
    // The shown rows at least partly in sight (within the scroll area), first and past-the-last.
    std::pair<int, int> rowsInSight() const;
    // Lays the rows out at the view's width and measures those in sight now rather than at the
    // first paint, which would then ask for another frame at their measured heights.
    void settleNow() const { measure(); }
    // The shown row's switch; none when it has none.
    std::optional<OfficeListSwitchState> rowSwitchState(int row) const;
    // Asks for the other state of the row's switch, unless its call runs.
    void toggleSwitch(int row);
    // The accessible item of the shown row, made once and kept until the rows change.
    QAccessibleInterface *rowAccessible(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Cell
    {
        int start = 0; // from the row's start edge, before the padding
        int width = 0;
    };
    QList<Cell> cellsFor(int width) const;
    double oneLineWidth(int modelRow, int column) const;
    QStringList linesOf(int modelRow, int column, int width) const;
    int rowHeight(int modelRow, const QList<Cell> &cells) const;
    int estimatedHeight(int modelRow) const;
    int secondLine(int modelRow) const;
    // The chips' places from the start of their block, wrapped to `width`; their block's height
    // is the bottom of the last.
    QList<QRect> chipFlow(int modelRow, int width, bool exact) const;
    int chipsHeight(int modelRow, int width, bool exact) const;
    double chipUpperWidth(const OfficeListChip &chip) const;
    QSize chipBase(bool withIcon) const;
    const QFont &tagFont() const;
    // The top of the chips' block (the line under the title), from the row's top.
    int chipsTop(int modelRow, const QList<Cell> &cells) const;
    QSize markSize(const OfficeListMark &mark) const;
    double lineBox() const;
    const QFontMetricsF &metrics() const;
    void invalidateFont();
    static std::array<double, 0x500> filledAdvances()
    {
        std::array<double, 0x500> out;
        out.fill(-1);
        return out;
    }
    void modelChanged();
    void measure() const;
    void layOut() const;
    // Calls visit(shown row, model row) for every shown row, in order; gives their count.
    template<typename Visit>
    int forShownRows(Visit visit) const;
    // Measures the shown rows in `area` by their lines; true when a row's height changed.
    bool settle(const QRect &area) const;
    int pageStep(int from, int direction) const;
    QRect tapArea(const QRect &painted, int row) const;
    void announce();
    void dropRowAccessibles();

    OfficeListModel *m_model;
    OfficeListFilter *m_filter;
    Options m_options;
    KitText *m_measurer;
    // The cells' font, read once per change of scale, language or direction.
    mutable std::optional<QFontMetricsF> m_metrics;
    mutable double m_lineBox = 0; // the metrics' height
    mutable QFont m_font;
    mutable std::optional<QFont> m_tagFont;
    mutable std::array<std::optional<QSize>, 2> m_chipBase; // without and with an icon
    mutable QHash<char16_t, double> m_advances;
    // The same for the codes below U+0500; -1 until measured.
    mutable std::array<double, 0x500> m_commonAdvances = filledAdvances();
    mutable QHash<char16_t, double> m_tagAdvances;
    mutable std::vector<float> m_oneLine;      // per cell, row by row; -1 until estimated
    mutable std::vector<float> m_chipsOneLine; // per row, the same for its chips
    // Per model row at m_heightsWidth, by its lines; -1 until measured (it stands at its
    // estimate meanwhile).
    mutable std::vector<int> m_heights;
    mutable int m_heightsWidth = -1;
    // Tops of the shown rows at width(), and the total height below them.
    mutable std::vector<int> m_tops;
    mutable int m_total = 0;
    mutable bool m_dirty = true;
    // The rows in sight measured since the last layout, move or show.
    mutable bool m_sightSettled = false;
    // The height the layout is told at other widths: the shown rows' estimates; -1 until summed.
    mutable int m_estimated = -1;
    // A row's height on one line and on two, without chips or a second line; none until read.
    mutable std::array<std::optional<int>, 2> m_oneLineHeights;
    int m_current = -1;
    enum class Part { Row, Remove, Switch, Badge };
    int m_pressed = -1;
    Part m_pressedPart = Part::Row;
    int m_painted = 0;
    mutable QHash<int, QAccessible::Id> m_rowAccessibles;
};

} // namespace tovu
