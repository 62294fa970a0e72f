#pragma once

// The rows of a long read-only table (top products, sales by employee) painted by one widget: a
// dashboard of hundreds of rows costs what the rows in sight cost, not a widget per cell.

#include "kit_chrome.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>

namespace tovu {

class DashboardTableRows final : public QWidget
{
    Q_OBJECT
public:
    // Each row holds one text per column; `colors` by column (the office text elsewhere); the
    // first column in semibold when `strongFirst`.
    DashboardTableRows(QList<TableColumn> columns,
                       QList<QStringList> rows,
                       QMap<int, QColor> colors = {},
                       bool strongFirst = false,
                       QWidget *parent = nullptr);

    static constexpr int RowHeight = 48;
    int rowCount() const { return int(m_rows.size()); }
    const QList<QStringList> &rows() const { return m_rows; }
    // Column `column`'s place in a row, in this widget's coordinates (mirrored right to left).
    QRect cellRect(int row, int column) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TableColumn> m_columns;
    QList<QStringList> m_rows;
    QMap<int, QColor> m_colors;
    bool m_strongFirst = false;
};

// The lines of the stock running low, painted by one widget: a red dot, the name, the quantity
// left in red and the minimum.
class DashboardStockLines final : public QWidget
{
    Q_OBJECT
public:
    struct Line
    {
        QString name;
        QString left;    // "3 kg"
        QString minimum; // "min 20"
    };
    explicit DashboardStockLines(QList<Line> lines, QWidget *parent = nullptr);

    static constexpr int Spacing = 6;
    const QList<Line> &lines() const { return m_lines; }
    // Line `index`'s place in this widget's coordinates.
    QRect lineRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int lineHeight() const;
    QList<Line> m_lines;
};

} // namespace tovu
