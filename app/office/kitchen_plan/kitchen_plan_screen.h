#pragma once

// The office screen "Kitchen plan": the day chips, the plan's header and the dishes and
// preparations tables, side by side on desktop. The tables are painted rows over a list model, so
// a plan of hundreds of dishes costs one widget per table.

#include "kit_chrome.h"
#include "kitchen_plan_state.h"
#include "office_report_kit.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace tovu {

class OfficeFilterChip;
class BarButton;
class KitText;

namespace kitchen_plan {

// One painted line of a table: a group's heading, a dish or a preparation.
struct TableLine
{
    enum class Kind { Heading, Dish, Prep };
    Kind kind = Kind::Dish;
    QList<TableCell> cells; // the dish's last cell is its planned portions
    QList<bool> greyCells;  // per cell
    QString sub;            // a grey second line under the first cell (phone)
    QString productId;
    bool overridden = false; // portions in blue, the reset button (and "Manual" beside it)
    bool manualMark = false; // "Manual" is shown
    bool saving = false;     // half opacity, takes no taps
};

class TableModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setLines(QList<TableLine> lines);
    const TableLine &line(int row) const { return m_lines.at(row); }
    const QList<TableLine> &lines() const { return m_lines; }
    int rowCount(const QModelIndex &parent = {}) const override;
    // The line's texts joined by " | ".
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<TableLine> m_lines;
};

// Paints the lines in sight only; its height is the sum of the lines' heights.
class TableView final : public QWidget
{
    Q_OBJECT
public:
    explicit TableView(TableModel *model, QWidget *parent = nullptr);
    TableModel *model() const { return m_model; }
    // In this widget's coordinates.
    QRect lineRect(int row) const;
    // The reset button of an overridden dish; empty without one.
    QRect resetRect(int row) const;
    int lineAt(QPoint point) const;
    static int lineHeight(const TableLine &line);

    std::function<void(const QString &productId)> onTap;
    std::function<void(const QString &productId)> onReset;
    QString resetTooltip;
    QString manualText;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    QRect placed(QRect r) const;
    TableModel *m_model;
    QList<int> m_tops; // each line's top, then the end
};

// The lines of the two tables for a size class.
QList<TableColumn> dishColumns(const Plan &plan, OfficeSize size, const KitchenPlanL &t);
QList<TableLine> dishLines(const Plan &plan,
                           const KitchenPlanState &state,
                           OfficeSize size,
                           const KitchenPlanL &t);
QList<TableColumn> prepColumns(OfficeSize size, const KitchenPlanL &t);
QList<TableLine> prepLines(const Plan &plan, OfficeSize size, const KitchenPlanL &t);

} // namespace kitchen_plan

class KitchenPlanScreen final : public QWidget
{
    Q_OBJECT
public:
    KitchenPlanScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    kitchen_plan::KitchenPlanState *state() const { return m_state; }
    OfficeReportScaffold *scaffold() const { return m_scaffold; }
    const QList<OfficeFilterChip *> &chips() const { return m_chips; }
    // The parts of the plan body shown now (null when not).
    kitchen_plan::TableView *dishesView() const { return m_dishes; }
    kitchen_plan::TableView *prepsView() const { return m_preps; }
    QWidget *historyNote() const { return m_historyNote; }
    QWidget *nothingCard() const { return m_nothingCard; }
    QWidget *planBody() const { return m_planBody; }
    BarButton *printButton() const { return m_print; }
    OfficeSize sizeClass() const { return m_size; }

    // The other-date chip: the date picker, then the day it gave.
    void pickOtherDate();
    // The number pad for the dish's portions, then the save.
    void editPortions(const QString &productId);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What decides which widgets the body holds; while it stays, a change only refills them.
    struct Shape
    {
        int kind = 0; // 0 error, 1 waiting, 2 plan
        OfficeSize size = OfficeSize::Desktop;
        bool nothing = false;
        bool note = false;
        bool dishes = false;
        bool preps = false;
        QString dishColumns;
        QString prepColumns;
        bool operator==(const Shape &) const = default;
    };
    Shape shapeNow() const;
    void rebuild();
    void refill();
    void rebuildScaffold();
    QWidget *makeBody();
    QWidget *makePlan(const kitchen_plan::Plan &plan);

    kitchen_plan::KitchenPlanState *m_state;
    OfficeReportScaffold *m_scaffold = nullptr;
    BarButton *m_print = nullptr;
    bool m_printShown = false;
    QList<OfficeFilterChip *> m_chips;
    kitchen_plan::TableView *m_dishes = nullptr;
    kitchen_plan::TableView *m_preps = nullptr;
    QWidget *m_historyNote = nullptr;
    QWidget *m_nothingCard = nullptr;
    QWidget *m_planBody = nullptr;
    KitText *m_header = nullptr;
    KitText *m_basis = nullptr;
    KitText *m_historyText = nullptr;
    kitchen_plan::TableModel *m_dishModel = nullptr;
    kitchen_plan::TableModel *m_prepModel = nullptr;
    std::optional<Shape> m_shape;
    OfficeSize m_size = OfficeSize::Desktop;
    bool m_started = false;
};

} // namespace tovu
