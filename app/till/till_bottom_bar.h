#pragma once

// The till's command strip: the back button, the order commands (behind "More" when a narrow
// screen cannot hold them all), and the pay button with the amount due; the sheet of this till's
// held orders; and the grid of hidden commands that "More" opens. Views of TillScreenState: the
// bar reads the state's bottom-bar description, calls one state method per command and rebuilds
// on `changed`. Navigation to other screens is the till screen's: the bar asks for it by signal.

#include "kit_bar_button.h"
#include "kit_icons.h"
#include "till_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tovu {

class KitText;

// One command of the bar, and the tile it becomes in the More grid.
struct BarCommand
{
    QString id; // "check", "orders", "tables", "held", "priority", "kitchen", "prepayment",
                // "delivery", "banquet", "preCheck", "print", "tools"
    KitIcon icon;
    QString caption;
    std::function<void()> action; // none: disabled
    std::optional<int> badge;
    bool active = false;
};

// How the middle row is fitted to the screen.
struct BarFit
{
    bool narrow = false;
    double slot = 0;     // fixed slot width of a narrow bar (text scale applied)
    double padding = 0;  // per-button padding of a narrow bar
    double payWidth = 0; // width reserved for the pay button and its gap
    int shown = 0;       // leading buttons shown in the row
    bool more = false;   // a "More" button follows them and holds the rest
};
// `screenWidth` is the screen's logical width, `innerWidth` the bar's width inside its padding,
// `amountWidth` the width of the due amount's text at the pay button's amount font.
BarFit fitBottomBar(double screenWidth,
                    double innerWidth,
                    double textScale,
                    bool mayPay,
                    double amountWidth,
                    int buttons);

// A tile of the More grid: the command's icon, caption, badge and active look.
class MoreTile final : public PressInk
{
    Q_OBJECT
public:
    MoreTile(BarCommand command, std::function<void()> tap, QWidget *parent = nullptr);
    const BarCommand &command() const { return m_command; }
    bool enabledTile() const { return hasOnTap(); }
    // The caption as laid out for the tile's width: two lines at most when it has a blank,
    // else one line at the returned font size.
    QStringList captionLines() const;
    double captionPx() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BarCommand m_command;
};

// The hidden commands in equal columns, 8 px apart both ways.
class MoreGrid final : public QWidget
{
    Q_OBJECT
public:
    MoreGrid(int columns,
             QList<BarCommand> commands,
             std::function<void(const BarCommand &)> pick,
             QWidget *parent = nullptr);
    QList<MoreTile *> tiles() const { return m_tiles; }
    double tileWidth() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    int m_columns;
    QList<MoreTile *> m_tiles;
};

// The held orders of this till; a tap on one hands it to `open`.
class ParkedSheet final : public QWidget
{
    Q_OBJECT
public:
    ParkedSheet(QList<TillOrderPtr> orders,
                QString currency,
                QString language,
                std::function<void(const TillOrderPtr &)> open,
                QWidget *parent = nullptr);
    // "name | items | amount" per row, in list order; empty when it shows the empty text.
    QStringList rowTexts() const;
    bool showsEmptyText() const { return m_empty != nullptr; }
    // Taps the row (tests and keyboard users).
    void openRow(int index);

private:
    QList<TillOrderPtr> m_orders;
    std::function<void(const TillOrderPtr &)> m_open;
    QStringList m_rows;
    KitText *m_empty = nullptr;
};

// The pay button: "PAY" above the amount due, scaled down together to fit.
class PayButton final : public PressInk
{
    Q_OBJECT
public:
    PayButton(QString caption, QString amount, double padding, QWidget *parent = nullptr);
    QString amount() const { return m_amount; }
    void setAmount(const QString &amount);
    double naturalWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QString m_amount;
    double m_padding;
};

class TillBottomBarView final : public QWidget
{
    Q_OBJECT
public:
    explicit TillBottomBarView(TillScreenState &state, QWidget *parent = nullptr);

    void rebuild();

    // The commands of the row in bar order (shown, then hidden), and how they were fitted.
    const QList<BarCommand> &commands() const { return m_commands; }
    QStringList shownIds() const;  // the row as shown, "more" for the More button
    QStringList hiddenIds() const; // the commands behind More
    const BarFit &fit() const { return m_fit; }
    BarButton *rowButton(const QString &id) const;
    BarButton *backButton() const { return m_back; }
    PayButton *payButton() const { return m_pay; }

    // What More and Held open (the buttons call these).
    QCoro::Task<> openMore();
    QCoro::Task<> openHeld();

    QSize sizeHint() const override;

signals:
    void backRequested();
    void checkRequested();
    void ordersRequested();
    void tablesRequested();
    void toolsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<BarCommand> buildCommands(const TillBottomBar &bar);
    void scheduleRebuild();

    QPointer<TillScreenState> m_state;
    QHBoxLayout *m_layout = nullptr;
    BarButton *m_back = nullptr;
    QWidget *m_row = nullptr;
    PayButton *m_pay = nullptr;
    QList<BarCommand> m_commands;
    QList<BarCommand> m_hidden;
    QList<QPair<QString, BarButton *>> m_rowButtons;
    BarFit m_fit;
    QStringList m_key;
    bool m_rebuildPending = false;
};

// The till's bottom bar; connect its request signals (back, check, orders, tables, tools) to the
// screen's navigation.
QWidget *makeTillBottomBar(TillScreenState &state, QWidget *parent);

} // namespace tovu
