#pragma once

// The rows of an office list page: a table model over the loaded records, a filter by the
// search text, and a view that paints only the rows in sight (a list of thousands of records
// costs what a screenful costs).

#include "office_list_page.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovu {

class KitText;

// The delete button's slot at the end of a row; the header keeps the same space.
constexpr int OfficeListRemoveSlot = 44;
// The trailing value's slot before it, kept whenever the rows declare one.
constexpr int OfficeListTrailingSlot = 120;

// What a row shows beside its columns (see OfficeListDeclaration).
struct OfficeListRowLines
{
    std::function<QString(const boost::json::object &row)> subline;
    std::function<QString(const boost::json::object &row)> trailing;
    std::function<bool(const boost::json::object &row)> dimmed;
    std::function<OfficeListRowView(const boost::json::object &row)> rowView;
};

class OfficeListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    OfficeListModel(QList<OfficeListColumn> columns,
                    std::function<QVariantList(const boost::json::object &row)> searchKey,
                    QObject *parent = nullptr);

    // Read by the next setRows.
    void setRowLines(OfficeListRowLines lines) { m_lines = std::move(lines); }
    bool hasTrailing() const { return bool(m_lines.trailing); }
    // Reads the cells' texts and search values once, here.
    void setRows(const QList<boost::json::object> &rows);
    const QString &subline(int row) const { return m_sublines.at(row); }
    const QString &trailing(int row) const { return m_trailings.at(row); }
    bool dimmed(int row) const { return m_dimmed.at(size_t(row)); }
    const OfficeListRowView &rowView(int row) const { return m_views.at(row); }
    const boost::json::object &record(int row) const { return m_rows.at(row); }
    const QString &text(int row, int column) const { return m_texts.at(row).at(column); }
    const OfficeListColumn &column(int column) const { return m_columns.at(column); }
    bool matches(int row, const QString &query) const;
    // The cells' texts read as one, for assistive technology.
    QString accessibleText(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section,
                        Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<OfficeListColumn> m_columns;
    std::function<QVariantList(const boost::json::object &row)> m_searchKey;
    OfficeListRowLines m_lines;
    QList<boost::json::object> m_rows;
    QList<QStringList> m_texts;
    QStringList m_sublines;
    QStringList m_trailings;
    std::vector<bool> m_dimmed;
    QList<OfficeListRowView> m_views;
    QList<QVariantList> m_keys;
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

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    OfficeListModel *m_model;
    QString m_query;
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
    };

    OfficeListView(OfficeListModel *model,
                   OfficeListFilter *filter,
                   Options options,
                   QWidget *parent = nullptr);

    void setRemoveLabel(const QString &label) { m_options.removeLabel = label; }

    // Rows as shown (after the filter).
    int rowCount() const;
    int modelRow(int row) const;
    QString cellText(int row, int column) const;
    QString rowAccessibleName(int row) const;
    QRect rowRect(int row) const;
    QRect removeRect(int row) const; // empty without a delete button
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    // Rows drawn by the last paint.
    int paintedRows() const { return m_painted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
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
    int rowHeight(int modelRow, const QList<Cell> &cells, bool exact) const;
    int secondLine(int modelRow) const;
    QSize markSize(const OfficeListMark &mark) const;
    double lineBox() const;
    const QFontMetricsF &metrics() const;
    void invalidateFont();
    void modelChanged();
    void measure() const;
    int rowAt(int y) const;
    void announce();

    OfficeListModel *m_model;
    OfficeListFilter *m_filter;
    Options m_options;
    KitText *m_measurer;
    // The cells' font, read once per change of scale, language or direction.
    mutable std::optional<QFontMetricsF> m_metrics;
    mutable QFont m_font;
    mutable std::optional<QFont> m_tagFont;
    mutable QHash<char16_t, double> m_advances;
    mutable std::vector<float> m_oneLine; // per cell, row by row; -1 until estimated
    // Per model row at m_heightsWidth; -1 until measured.
    mutable std::vector<int> m_heights;
    mutable int m_heightsWidth = -1;
    // Tops of the shown rows at width(), and the total height below them.
    mutable std::vector<int> m_tops;
    mutable int m_total = 0;
    mutable bool m_dirty = true;
    // Heights the layout asked for at other widths, estimated.
    mutable QHash<int, int> m_hints;
    int m_current = -1;
    int m_pressed = -1;
    bool m_pressedRemove = false;
    int m_painted = 0;
};

} // namespace tovu
