#pragma once

// The stop list's lines (the state's model) painted in one widget: headings and product rows of
// fixed heights, only those in sight drawn, so a menu of thousands costs what a screenful costs. A
// tap on a product's row turns its switch, unless its change runs; from the keyboard, Up and Down
// go from product to product and Space or Enter turns the one chosen.

#include <QRect>
#include <QWidget>

#include <utility>

namespace tovu {

class StopListModel;
class StopListState;

class StopListView final : public QWidget
{
    Q_OBJECT
public:
    explicit StopListView(StopListState *state, QWidget *parent = nullptr);

    int rowCount() const;
    QRect rowRect(int row) const;
    // The painted switch of a product's row; empty for a heading.
    QRect switchRect(int row) const;
    // The first and past-the-last rows at least partly in sight.
    std::pair<int, int> rowsInSight() const;
    int paintedRows() const { return m_painted; }
    // Asks for the other state of the row's switch (what a tap does); nothing for a heading or a
    // product whose change runs.
    void turn(int row);
    // The row at `y`, or -1.
    int rowAt(int y) const;
    // The product row chosen from the keyboard, or -1; a heading is never chosen.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void linesChanged();
    int top(int row) const { return m_tops.at(row); }
    int heightOf(int row) const;

    StopListState *m_state;
    StopListModel *m_model;
    QList<int> m_tops;
    int m_total = 0;
    int m_painted = 0;
    int m_current = -1;
};

} // namespace tovu
