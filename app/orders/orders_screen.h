#pragma once

// The shift orders screen: the active orders of the location with the order dialog and its
// actions, and the deliveries, in three tabs (Orders, Deliveries, Banquets). Its state reads the
// orders and the named lists from the offline store at every build and keeps only the unpaid
// checks, the flags of the last load and the hand-outs running; the screen rebuilds on every store
// change, every load and every 30 s. Dialogs are awaited through interfaces, so the flows run in
// tests with scripted answers.

#include "api.h"
#include "api_records.h"
#include "offline_store.h"
#include "orders_rows.h"
#include "till_state.h"
#include "tovu_toast.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tovu {

class KitText;
class OfficeAppBar;
class OfficeFooterBar;
class SyncRefreshButton;

// What the screen's flows wait for besides the till's payment panels and pickers.
class OrdersPrompts
{
public:
    virtual ~OrdersPrompts() = default;
    // The order dialog: the word of the button pressed ("add", "course", "prepay", "pay",
    // "complete", "close"), none when dismissed.
    virtual QCoro::Task<std::optional<QString>> orderDialog(boost::json::object order) = 0;
    // Opens the till for the table's order and completes when it has closed.
    virtual QCoro::Task<> openTill(std::optional<MenuTable> table) = 0;
    // A yes/no question; true only when confirmed.
    virtual QCoro::Task<bool> confirm(
        QString title, QString message, QString confirmLabel, QString cancelLabel, bool danger)
        = 0;
    virtual void toast(const QString &text, ToastKind kind) = 0;
    // The unpaid check's dialog: "pay", "cancel" or "close", none when dismissed.
    virtual QCoro::Task<std::optional<QString>> checkDialog(boost::json::object check) = 0;
    // Closes the screen with the banquet as its result (the till then opens it).
    virtual void closeWithBanquet(boost::json::object banquet) = 0;
};

class OrdersScreenState final : public QObject
{
    Q_OBJECT
public:
    enum Tab { ordersTab = 0, deliveriesTab = 1, banquetsTab = 2 };

    // `context` is the screen the busy overlay covers (none in tests). The parent gives the
    // language.
    OrdersScreenState(TovuApi api,
                      RosterUser user,
                      std::shared_ptr<OrdersPrompts> prompts,
                      std::shared_ptr<TillDialogs> dialogs,
                      QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    void setBusyContext(QWidget *context) { m_busyContext = context; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock(); }

    // ---- What the views read (from the store at every call)
    // The active orders with the queued operations applied; none while not known yet.
    std::optional<JsonList> orders() const;
    std::optional<JsonList> deliveries() const;
    std::optional<JsonList> banquets() const;
    const JsonList &unpaidChecks() const { return m_unpaidChecks; }
    bool lastLoadFailed() const { return m_lastLoadFailed; }
    bool loading() const { return m_loading; }
    bool handingOut(const QString &orderId) const { return m_handingOut.contains(orderId); }
    // The tab's label with its count when its list is known.
    QString tabLabel(Tab tab) const;
    QString ordersTabLabel(const std::optional<JsonList> &orders) const;
    OrdersRowContext rowContext() const;
    QString language() const;
    const OrdersL &texts() const;

    // ---- Operations
    QCoro::Task<> load();
    // Runs a server action under the busy overlay: an error toast on failure (nothing reloaded),
    // else the success sound for money, the success toast and a reload. True when it succeeded.
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> action,
                          QString successText,
                          bool money = false);

    QCoro::Task<> openOrder(boost::json::object order);
    QCoro::Task<> complete(boost::json::object order);
    QCoro::Task<> settle(boost::json::object order);
    QCoro::Task<> prepay(boost::json::object order);
    QCoro::Task<> fireCourse(boost::json::object order, qint64 course);

    QCoro::Task<> sendOut(boost::json::object delivery);
    QCoro::Task<> markDelivered(boost::json::object delivery);
    QCoro::Task<> payDelivery(boost::json::object delivery);
    // The card of a delivery with its buttons wired to the actions above.
    OrdersCard deliveryCardFor(const boost::json::object &delivery);

    // The outbox's refused operations: Retry puts one back in the queue, Hide drops it. The index
    // is the card's place in the store's list as the card was built.
    OrdersCard rejectedCardFor(int index, const boost::json::object &entry);
    void retryRejected(int index);
    void dismissRejected(int index);
    OrdersCard pendingCardFor(const boost::json::object &entry) const;

    // Banquets. "Open on the till" is offered only when the till opened the screen.
    void setOpenedFromTill(bool fromTill) { m_fromTill = fromTill; }
    bool openedFromTill() const { return m_fromTill; }
    OrdersCard banquetCardFor(const boost::json::object &banquet);
    void openBanquet(const boost::json::object &banquet);
    QCoro::Task<> cancelBanquet(boost::json::object banquet);

    // Unpaid checks.
    QCoro::Task<> openUnpaidCheck(boost::json::object check);
    QCoro::Task<> payUnpaidCheck(boost::json::object check);
    QCoro::Task<> cancelUnpaidCheck(boost::json::object check);

    // "Paid", or "Paid. Change {amount} {currency}".
    QString paidToast(qint64 change) const;

signals:
    // Something the views show changed (the store, a load, a hand-out).
    void changed();

private:
    bool canPay();
    void toast(const QString &text, ToastKind kind);
    void failureToast(const std::exception_ptr &failure);
    QCoro::Task<std::optional<PaymentResult>> askPayment(qint64 due);

    TovuApi m_api;
    RosterUser m_user;
    std::shared_ptr<OrdersPrompts> m_prompts;
    std::shared_ptr<TillDialogs> m_dialogs;
    QPointer<QWidget> m_busyContext;
    std::function<QDateTime()> m_clock;
    JsonList m_unpaidChecks;
    bool m_lastLoadFailed = false;
    bool m_loading = false;
    QSet<QString> m_handingOut;
    bool m_fromTill = false;
};

// The painted table of active orders: wide (header and columns) from 720 of width, else three
// lines a row. A tap on a row reports its index.
class OrdersTableView final : public QWidget
{
    Q_OBJECT
public:
    explicit OrdersTableView(QWidget *parent = nullptr);
    void setRows(QList<OrderRow> rows, QStringList headers);
    const QList<OrderRow> &rows() const { return m_rows; }
    bool wide() const { return width() >= 720; }
    int rowHeight() const;
    QRect rowRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void rowTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int headerHeight(int width) const;
    QList<OrderRow> m_rows;
    QStringList m_headers;
};

// One card of a tab: title, pills, detail, money column and buttons.
class OrdersCardView final : public QWidget
{
    Q_OBJECT
public:
    explicit OrdersCardView(OrdersCard card, bool wideWindow, QWidget *parent = nullptr);
    const OrdersCard &card() const { return m_card; }
    QList<QAbstractButton *> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OrdersCard m_card;
    QList<QAbstractButton *> m_buttons;
};

// A pill: icon and label in the tag's colour on a faint background of it.
QWidget *ordersTagPill(const OrdersTag &tag, QWidget *parent = nullptr);
// Paints one of the screen's icons.
void paintOrdersIcon(QPainter &p, OrdersIcon icon, const QRectF &rect, const QColor &color);

// The order dialog's content; its buttons close the dialog with their word.
QWidget *orderDialogContent(const boost::json::object &order, const OrdersRowContext &context);
// The unpaid check's dialog content; its buttons close it with "pay", "cancel" or "close".
QWidget *checkDialogContent(const boost::json::object &check, const OrdersRowContext &context);
// The table of unpaid checks; a tap on a row hands its check to `open`.
QWidget *unpaidTable(const std::vector<boost::json::object> &checks,
                     const OrdersRowContext &context,
                     std::function<void(const boost::json::object &)> open);

class OrdersScreen final : public QWidget
{
    Q_OBJECT
public:
    // `initialTab` 0 Orders, 1 Deliveries, 2 Banquets. Prompts and dialogs default to the
    // program's widgets.
    OrdersScreen(TovuApi api,
                 RosterUser user,
                 int initialTab = 0,
                 std::shared_ptr<OrdersPrompts> prompts = nullptr,
                 std::shared_ptr<TillDialogs> dialogs = nullptr,
                 QWidget *parent = nullptr);
    ~OrdersScreen() override;

    OrdersScreenState &state() { return *m_state; }
    // Tests: the repaint period (30 s) and the clock; set before the screen is shown.
    void setRepaintInterval(std::chrono::milliseconds interval);

    int currentTab() const;
    void setCurrentTab(int tab);
    QStringList tabLabels() const;
    // The content of a tab as built at its last rebuild (the tab in view is always current).
    QWidget *tabContent(int tab) const;
    OrdersTableView *ordersTable() const;
    QList<OrdersCardView *> cards(int tab) const;
    int rebuilds() const { return m_rebuilds; }
    // Rebuilds the tabs now (the store listener, the timer and the state all call it).
    void rebuild();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildChrome();
    void refreshTexts();
    QWidget *buildOrdersTab(std::optional<JsonList> orders);
    QWidget *buildDeliveriesTab();
    QWidget *buildBanquetsTab();
    // A tab of one card per row of `list` (none while it is unknown), then its status tail.
    QWidget *buildCardsTab(const std::optional<JsonList> &list,
                           OrdersCard (OrdersScreenState::*cardFor)(const boost::json::object &),
                           const QString &emptyText);
    // The common tail: spinner, no-connection notice, empty notice.
    void addStatusTail(QVBoxLayout *column, bool known, bool empty, const QString &emptyText);
    void startTask(QCoro::Task<> task);

    OrdersScreenState *m_state = nullptr;
    int m_tab = 0;
    OfficeAppBar *m_appBar = nullptr;
    QWidget *m_tabBar = nullptr;
    QList<QAbstractButton *> m_tabButtons;
    QStackedWidget *m_pages = nullptr;
    QList<QScrollArea *> m_scrolls;
    SyncRefreshButton *m_refresh = nullptr;
    OfficeFooterBar *m_footer = nullptr;
    QTimer *m_repaint = nullptr;
    int m_rebuilds = 0;
    bool m_wideWindow = true;
    bool m_shown = false;
};

} // namespace tovu
