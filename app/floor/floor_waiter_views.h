#pragma once

// The tables screen's two views of the open tables by waiter: every waiter with a compact cell per
// open table (12 a line, always one empty cell at least), and one waiter's open orders as cards
// with their lines beside the list of waiters. Both are painted widgets that draw only what is in
// view; the grouping by waiter and the busy colours are plain routines.

#include "api_menu.h"
#include "api_records.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json.hpp>

#include <functional>
#include <optional>

namespace tovu {

// One waiter of the summary: the rows of the tables they serve, oldest first, and their total.
struct TablesWaiter
{
    QString id;
    QString name;
    QList<boost::json::object> rows;
    qint64 total = 0;
};

// The signed-in user first (also without tables, under their own name), then every other waiter
// in the order their first table comes in `order`; rows without a waiter id under one entry named
// by the first such row's `waiterName` (else "-"). Each waiter's rows sorted by the text of
// `openedAt`, a row without one compared as "null".
QList<TablesWaiter> tablesWaiters(const RosterUser &user,
                                  const QStringList &order,
                                  const QHash<QString, boost::json::object> &rows);

// The colour of a busy table in the waiter views: a requested bill red, a late kitchen dark red,
// almost due yellow, all ready green, else blue.
QColor busyColor(const boost::json::object &row);
// Black on yellow, white on every other colour.
QColor onBusyColor(const QColor &fill);

inline constexpr int WaiterCellsPerLine = 12;
inline constexpr int WaiterCellGap = 6;
inline constexpr int WaiterCellHeight = 64;
// A waiter with `rows` open tables gets rows / 12 + 1 lines of 12 cells.
int waiterCellLines(qsizetype rows);
// 230 px wide when the view is at least 700 px wide, else 150.
int waiterPanelWidth(int viewWidth);

// What both views show, made by the screen at each build.
struct WaiterViewsInput
{
    QList<TablesWaiter> waiters;
    QString userId;
    QString selectedId; // the by-waiter view's waiter (already fallen back)
    QString currency;
    QHash<QString, MenuTable> tables; // the menu feed's tables by id (the first of an id)
};

// Hit areas of the views, in the widget's coordinates.
struct WaiterHit
{
    enum Kind { none, panel, cell, emptyCell, card };
    Kind kind = none;
    int waiter = -1;
    int index = -1; // the row of the waiter, for a cell or a card
};

// The all-tables view: one block per waiter, the waiter's panel and then the cells.
class WaiterTablesView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BlockGap = 12;
    static constexpr int Margin = 12;

    explicit WaiterTablesView(QWidget *parent = nullptr);
    void setInput(const WaiterViewsInput &input);
    const WaiterViewsInput &input() const { return m_input; }

    // Taps: a waiter's panel, a table (only one the menu feed knows), the user's own empty cell.
    std::function<void(const QString &waiterId)> onWaiter;
    std::function<void(const MenuTable &table)> onTable;
    std::function<void()> onNewOrder;

    // The layout at the widget's width.
    QRectF panelRect(int waiter) const;
    QRectF cellRect(int waiter, int cell) const;
    int cellCount(int waiter) const;
    WaiterHit hitAt(const QPointF &point) const;
    // The label of a row's cell or card: its table's name, or "?" when the feed has no such table.
    QString labelOf(const boost::json::object &row) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int blockTop(int waiter) const;
    int blockHeight(int waiter) const;
    void tap(const WaiterHit &hit);

    WaiterViewsInput m_input;
    QList<int> m_tops; // each block's top, computed with the input
    std::optional<WaiterHit> m_pressed;
};

// The by-waiter view: the waiters' list on the left, the selected waiter's order cards (or the
// empty text) on the right.
class WaiterOrdersView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 72;
    static constexpr int RowGap = 8;
    static constexpr int CardGap = 10;
    static constexpr int Margin = 12;
    static constexpr double CardMaxWidth = 260;
    static constexpr double CardHeight = 200;

    explicit WaiterOrdersView(QWidget *parent = nullptr);
    void setInput(const WaiterViewsInput &input);
    const WaiterViewsInput &input() const { return m_input; }

    std::function<void(const QString &waiterId)> onWaiter;
    std::function<void(const MenuTable &table)> onTable;

    int selectedIndex() const;
    QRectF waiterRect(int waiter) const;
    QRectF cardRect(int index) const;
    int cardColumns() const;
    WaiterHit hitAt(const QPointF &point) const;
    // The empty text shows when the selected waiter has no rows.
    bool showsEmptyText() const;
    // The lines a card shows: each item's name and quantity text.
    static QList<std::pair<QString, QString>> cardLines(const boost::json::object &row);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double scale() const;
    double cardHeight() const;
    void tap(const WaiterHit &hit);

    WaiterViewsInput m_input;
    std::optional<WaiterHit> m_pressed;
};

// The waiter panel's painting, shared by both views.
void paintWaiterPanel(QPainter &p,
                      const QRectF &rect,
                      const TablesWaiter &waiter,
                      const QString &currency,
                      bool highlighted);

} // namespace tovu
