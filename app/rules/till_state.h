#pragma once

// The till screen's state: the order being rung up, the orders held on this screen, every
// selection of the product board and the order panel, and the flows that add, edit, hold, send and
// pay orders. It holds no widget: the till's views read it, call one method per control and
// rebuild on `changed`; its dialogs and neighbours (kitchen tickets, customer display, receipts,
// personal shift) are reached through the small interfaces below, which their screens fill.
//
// Every change of the state goes through one change method, which re-applies the automatic
// promotions and then publishes the order to the customer display.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "offline_store.h"
#include "order_model.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;

namespace tovu {

struct L;

// ---- What the till's dialogs give back. The dialogs themselves are views of their own.

struct ProductChoice
{
    std::optional<ProductVariant> variant;
    QList<ModifierOption> modifiers;
};

// One choice of the option picker; `key` comes back when it is chosen.
struct TillOption
{
    QString key;
    QString label;
    bool selected = false;
    std::optional<QString> group; // heading the option is shown under
};

// The order discount picker's result: presets, else one percent code (0 none, 5..30 that percent,
// -1 a percent to ask next, -2 an exact amount to ask next).
struct DiscountChoice
{
    QList<DiscountPreset> presets;
    int percent = 0;
    bool isPresets() const { return !presets.isEmpty(); }
};

struct DiscountPickerSetup
{
    QString title;
    QString confirmLabel;
    QStringList chosenPresetIds;
    QList<DiscountPreset> presets;
    std::function<QString(int code)> codeLabel;
    std::function<bool(int code)> isCurrent;
    std::function<QString(const DiscountPreset &)> presetLabel;
};

// The payment panel's progress, mirrored on the customer display.
struct PaymentProgress
{
    qint64 charge = 0;
    qint64 entered = 0;
    QString method;
    qint64 paid = 0;
    qint64 remaining = 0;
};

struct PaymentResult
{
    qint64 change = 0;
    boost::json::array payments; // {method, amount} entries
    qint64 rounding = 0;
    qint64 serviceCharge = 0;
    qint64 tip = 0;
};

// What a payment of nothing gives without asking: one payment of 0 in the default method.
PaymentResult nothingDuePayment();

struct BanquetForm
{
    int guests = 1;
    QString name;
    QString note;
    QString phone;
    qint64 prepaid = 0;
    QString prepaidMethod;
    QDateTime startsAt; // local
    std::optional<MenuTable> table;
};

struct TablePick
{
    std::optional<MenuTable> table; // none clears the table
};

struct ReceiptPrinterInfo
{
    bool configured = false;
    int width = 48; // characters
};

// The dialogs and pages the till's flows wait for. Each gives nothing when it is closed without a
// choice. The flows check after every wait that the screen is still shown.
class TillDialogs
{
public:
    virtual ~TillDialogs() = default;
    virtual QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel) = 0;
    virtual QCoro::Task<std::optional<ProductChoice>> productOptions(
        MenuProduct product,
        std::optional<ProductVariant> initialVariant,
        QList<ModifierOption> initialModifiers)
        = 0;
    virtual QCoro::Task<std::optional<double>> weight(QString title,
                                                      QString unit,
                                                      qint64 unitPrice,
                                                      std::optional<double> initial)
        = 0;
    // The chosen option's key.
    virtual QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> options)
        = 0;
    // The pad starts at `initial`, or empty when there is none.
    virtual QCoro::Task<std::optional<qint64>> number(QString title,
                                                      std::optional<qint64> initial,
                                                      qint64 min,
                                                      qint64 max)
        = 0;
    // The text trimmed.
    virtual QCoro::Task<std::optional<QString>> text(QString title, QString initial, QString hint)
        = 0;
    virtual QCoro::Task<std::optional<DiscountChoice>> discount(DiscountPickerSetup setup) = 0;
    // 0 or the whole cap.
    virtual QCoro::Task<std::optional<qint64>> bonus(QString currency, qint64 cap) = 0;
    virtual QCoro::Task<std::optional<PaymentResult>> payment(
        QString currency,
        qint64 due,
        std::optional<SalesAggregator> aggregator,
        std::function<void(const PaymentProgress &)> onProgress)
        = 0;
    // The deposit's payment entries.
    virtual QCoro::Task<std::optional<boost::json::array>> prepayment(QString currency,
                                                                      qint64 total)
        = 0;
    virtual QCoro::Task<std::optional<BanquetForm>> banquet(QString currency,
                                                            int guests,
                                                            QList<MenuTable> tables,
                                                            qint64 total)
        = 0;
    virtual QCoro::Task<std::optional<DeliveryInfo>> delivery(std::optional<DeliveryInfo> current)
        = 0;
    virtual QCoro::Task<std::optional<LoyaltyCustomer>> customer(TovuApi api,
                                                                 QString organizationId)
        = 0;
    // The full-page table picker.
    virtual QCoro::Task<std::optional<TablePick>> table(QString cashierId,
                                                        std::optional<MenuTable> current)
        = 0;
    // The PIN lock screen as the re-lock dialog.
    virtual QCoro::Task<std::optional<RosterUser>> relock(QString locationId) = 0;
    // The slip preview with its print button; `print` gives the printer's failure message, or
    // none once printed (the preview then closes).
    virtual QCoro::Task<> receiptPreview(QString title,
                                         QStringList lines,
                                         ReceiptPrinterInfo printer,
                                         std::function<QCoro::Task<std::optional<QString>>()> print)
        = 0;
};

// The receipt printer: settings, layout and printing.
struct ReceiptAmounts
{
    qint64 bonusUsed = 0;
    qint64 change = 0;
    boost::json::array payments;
    qint64 rounding = 0;
    qint64 serviceCharge = 0;
    qint64 tip = 0;
};

class TillReceipts
{
public:
    virtual ~TillReceipts() = default;
    virtual QCoro::Task<ReceiptPrinterInfo> loadPrinter() = 0;
    // The guest bill (`preCheck`) or the paid receipt as slip lines.
    virtual QStringList buildCheck(const QString &cashierName,
                                   const TillOrder &order,
                                   bool preCheck,
                                   int width,
                                   const ReceiptAmounts &amounts)
        = 0;
    // The printer's failure message, or none when printed. Other failures are thrown.
    virtual QCoro::Task<std::optional<QString>> print(QStringList lines) = 0;
};

struct KitchenTicketFailure
{
    QString station;
    bool duplicate = false;
    QString error;
};

// Kitchen tickets to the station printers: one ticket per station that has lines.
class TillKitchen
{
public:
    virtual ~TillKitchen() = default;
    virtual QCoro::Task<QList<KitchenTicketFailure>> fire(TillOrder order,
                                                          QList<OrderLine> lines,
                                                          QList<KitchenStationConfig> stations,
                                                          QString cashierName,
                                                          int paperWidth)
        = 0;
};

// The customer display's till-side controller.
class TillDisplay
{
public:
    virtual ~TillDisplay() = default;
    virtual void showOrder(const TillOrder &order,
                           const QString &currency,
                           const std::optional<PaymentProgress> &progress,
                           const QString &language)
        = 0;
    virtual void showThanks(qint64 change, const QString &currency, const QString &language) = 0;
    virtual void showIdle() = 0;
};

// The cashier's personal (clock-in) shift.
class TillPersonalShift
{
public:
    virtual ~TillPersonalShift() = default;
    // When the open personal shift began, or none; throws when it cannot be read.
    virtual QCoro::Task<std::optional<QDateTime>> openSince(TovuApi api, RosterUser user) = 0;
    // The clock-in or clock-out action with its confirmation.
    virtual QCoro::Task<> clockAction(TovuApi api, RosterUser user) = 0;
};

// Kept alive by the state while a flow of it waits on them; any may be absent.
struct TillHooks
{
    std::shared_ptr<TillDialogs> dialogs;
    std::shared_ptr<TillReceipts> receipts;
    std::shared_ptr<TillKitchen> kitchen;
    std::shared_ptr<TillDisplay> display;
    std::shared_ptr<TillPersonalShift> personalShift;
};

// The screen's arguments besides the API client and the cashier.
struct TillScreenArgs
{
    std::optional<MenuTable> table;
    std::optional<int> guests;
    std::optional<QString> banquetId; // the booking being seated
    std::optional<QString> guestName;
    qint64 prepaid = 0;
};

struct TillToast
{
    QString text;
    bool error = false;
    QString actionLabel; // only together with an action
    std::function<void()> onAction;
};

struct ScanResult
{
    MenuProduct product;
    std::optional<double> weight;
};

// What leaving the till would lose; none when nothing.
struct LeaveQuestion
{
    bool activeHasLines = false;
    int heldOnThisTillOnly = 0; // held orders without a server hold
};

// What the bottom bar shows and which of its actions are given.
struct TillBottomBar
{
    qint64 amountDue = 0;
    QString currency;
    bool exitGoesBackOne = false; // opened for a table
    bool check = false;           // the narrow layout's check button
    qint64 itemCount = 0;
    bool tables = false;
    int newOrders = 0;
    int heldCount = 0;
    bool priority = false;
    bool sendToKitchen = false;
    bool prepayment = false;
    bool hasDelivery = false;
    bool delivery = false;
    bool preCheck = false;
    bool pay = false;
    bool mayPay = false;
};

using TillOrderPtr = std::shared_ptr<TillOrder>;

class TillScreenState final : public QObject
{
    Q_OBJECT
public:
    TillScreenState(TovuApi api,
                    RosterUser user,
                    TillScreenArgs args = {},
                    TillHooks hooks = {},
                    QObject *parent = nullptr);
    ~TillScreenState() override;

    // The start of the screen: listens to the store, loads holds, earlier rounds of the table,
    // the personal shift, and starts a sync (none waited for).
    void start();
    // Once the screen has been drawn: the customer display gets the order.
    void firstShown();
    // A change of the store or of the workplace preferences: re-runs the promotions and
    // republishes the display while shown. The state listens to the store itself.
    void refresh();
    // Whether the screen is shown; flows stop silently after a wait when it is not.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    // ---- Read by the views
    const TillOrder &active() const { return *m_active; }
    TillOrderPtr activeOrder() const { return m_active; }
    const QList<TillOrderPtr> &parked() const { return m_parked; }
    const RosterUser &user() const { return m_user; }
    const TovuApi &api() const { return m_api; }
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    const OrderLine *selected() const;
    int guest() const { return m_guest; }
    std::optional<int> course() const { return m_course; }
    const std::optional<QString> &categoryId() const { return m_categoryId; }
    const std::optional<QString> &subcategoryId() const { return m_subcategoryId; }
    const std::optional<QString> &tab() const { return m_tab; }
    const QString &query() const { return m_query; }
    const std::optional<QStringList> &lastReceipt() const { return m_lastReceipt; }
    int revision() const { return m_revision; }
    const std::optional<PaymentProgress> &paymentProgress() const { return m_paymentProgress; }
    bool busy() const { return m_busy; }
    std::optional<bool> personalShiftOpen() const { return m_personalShiftOpen; }
    // The number the next order made here gets (the till's counter of the shift).
    int nextNumber() const;
    QString language() const;

    // ---- Layout rules
    static bool wideTill(double width) { return width >= 900; }
    static double orderPanelWidth(double width);
    // `bottomBar` is the height of the bar along the screen's bottom: the toast floats above it,
    // so it never lies over the Pay button while it shows.
    static QMarginsF toastMargins(double screenWidth, double bottomBar = 0);
    static QColor colorFromHex(const QString &text);
    // None without a menu.
    std::optional<TillBottomBar> bottomBar(bool wide) const;
    qint64 amountDue() const;
    std::optional<LeaveQuestion> leaveQuestion() const;

    // ---- Product board
    qint64 productCount(const QString &productId) const;
    void chooseCategory(const std::optional<QString> &id);
    void chooseSubcategory(const std::optional<QString> &id);
    void chooseTab(const std::optional<QString> &id);

    // ---- Adding products and scanning
    QCoro::Task<> tapProduct(MenuProduct product, std::optional<double> weight = std::nullopt);
    // Merges into the first equal line, else appends; the line is selected.
    void add(OrderLine line);
    QCoro::Task<> reweigh(QString lineId);
    void onQuery(const QString &text);
    // A key seen by the till's keyboard handler; true when the scanner used it.
    bool onHardwareKey(const QKeyEvent &event, bool screenIsCurrentRoute, bool focusInTextField);
    void scanned(const QString &code);
    std::optional<ScanResult> resolveScan(const QString &code) const;
    // Microseconds of a monotonic clock; tests move it.
    void setKeyClock(std::function<qint64()> microseconds);

    // ---- Order panel
    void selectLine(const QString &lineId);
    void chooseGuest(int guest);
    void togglePriority();
    QCoro::Task<> lineMenu();
    QCoro::Task<> lineDiscount(QString lineId);
    QCoro::Task<> pickCourse();
    void split();
    QCoro::Task<> setQty();
    QCoro::Task<> inc();
    QCoro::Task<> dec();
    void deleteLine();
    void clearProduct(const QString &productId);
    void clearOrder();
    QCoro::Task<> mix();
    void addGuest();
    void removeGuest(int guest);
    QCoro::Task<> setGuestCount();
    QCoro::Task<> orderDiscount();
    void applyPromotion(const MenuPromotion &promotion);

    // ---- Cashier
    QCoro::Task<bool> ensurePersonalShift();
    QCoro::Task<> lock();
    // The user the lock screen handed back.
    void unlocked(const RosterUser &user);

    // ---- Holds, banquets, deliveries and extras
    void park();
    QCoro::Task<> loadHolds();
    // Orders made from hold entries (already on the held list).
    QList<TillOrderPtr> applyHolds(const std::vector<boost::json::object> &entries);
    static std::pair<QList<OrderLine>, int> linesFromPreorder(const boost::json::value *lines,
                                                              const Menu &menu);
    void openParked(const QString &clientUuid);
    QCoro::Task<> banquet();
    void openBanquet(const boost::json::object &row);
    QCoro::Task<> delivery();
    QCoro::Task<> loyalty();
    QCoro::Task<> pickTable();
    void setChannel(const std::optional<QString> &key);

    // ---- Leaving the till: kitchen, deposit, payment, slips (single-flight for the first three)
    QCoro::Task<> sendToKitchen();
    QCoro::Task<> prepay();
    QCoro::Task<> pay();
    QCoro::Task<> preCheck();
    QCoro::Task<> reprint();

signals:
    void changed();
    void toastRequested(const TillToast &toast);
    // The signed-in cashier changed (at start and after a lock): the workplace preferences and
    // the staff messages follow this user.
    void activeUserChanged(const QString &userId);

private:
    bool alive() const { return m_shown; }
    TillOrderPtr newOrder();
    void change(const std::function<void()> &mutation = {});
    void publishDisplay();
    void resetAfterSend();
    void toast(const QString &text,
               bool error = false,
               QString actionLabel = {},
               std::function<void()> onAction = {});
    // Runs a task started without being awaited; failures are logged, never thrown.
    static void spawn(QCoro::Task<> task);
    QCoro::Task<> once(std::function<QCoro::Task<>()> action);

    QList<OrderLine *> group(const QString &lineId);
    QList<OrderLine> groupLines(const QString &lineId); // copies, for the undo offer
    QCoro::Task<> stepSelected(int delta);
    QCoro::Task<std::optional<double>> readWeight(MenuProduct product,
                                                  qint64 unitPrice,
                                                  std::optional<double> initial);
    QCoro::Task<std::optional<int>> chooseCourse(std::optional<int> current);
    void removeWithUndo(const QList<OrderLine> &lines);
    const MenuProduct *byBarcode(const QString &code) const;

    QCoro::Task<> loadPriorRounds(MenuTable table);
    QCoro::Task<> loadPersonalShift();

    boost::json::object holdRecord(const TillOrder &order) const;
    boost::json::object preorderOf(const TillOrder &order) const;
    QCoro::Task<> persistHold(TillOrderPtr order);
    QCoro::Task<detail::Done> fetchHolds();
    QCoro::Task<> releaseHold(QString holdId);
    void applyPreorderDiscounts(TillOrder &order, const boost::json::object &preorder) const;

    bool canSend(const Menu &menu);
    QCoro::Task<bool> ensureCustomerForCertificates();
    QCoro::Task<std::optional<QString>> ensureShift();
    QCoro::Task<std::optional<QString>> passPaymentGates();
    boost::json::object body(const std::optional<QString> &shiftId,
                             boost::json::array payments,
                             qint64 bonusUsed = 0,
                             boost::json::array prepayments = {},
                             qint64 rounding = 0,
                             qint64 serviceCharge = 0,
                             qint64 tip = 0) const;
    QCoro::Task<> sendToKitchenRun();
    QCoro::Task<> prepayRun();
    QCoro::Task<> payRun();
    // Prepares the kitchen tickets of the order's lines without a course; calling the result
    // fires them without waiting.
    std::function<void()> kitchenTickets(TillOrderPtr order) const;
    static QCoro::Task<> fireTickets(QPointer<TillScreenState> self,
                                     TillOrderPtr order,
                                     QList<OrderLine> lines,
                                     QList<KitchenStationConfig> stations,
                                     QString cashierName,
                                     std::shared_ptr<TillKitchen> kitchen,
                                     std::shared_ptr<TillReceipts> receipts);
    QCoro::Task<> showReceipt(QString title, QStringList lines, ReceiptPrinterInfo printer);
    static QCoro::Task<std::optional<QString>> printFromPreview(
        QPointer<TillScreenState> self, std::shared_ptr<TillReceipts> receipts, QStringList lines);

    TovuApi m_api;
    RosterUser m_user;
    TillScreenArgs m_args;
    TillHooks m_hooks;

    TillOrderPtr m_active;
    QList<TillOrderPtr> m_parked;
    std::optional<QString> m_selectedId;
    int m_guest = 1;
    std::optional<int> m_course;
    std::optional<QString> m_categoryId;
    std::optional<QString> m_subcategoryId;
    std::optional<QString> m_tab = QStringLiteral("__popular__");
    QString m_query;
    std::optional<QStringList> m_lastReceipt;
    int m_revision = 0;
    std::optional<PaymentProgress> m_paymentProgress;
    bool m_busy = false;
    QString m_scanBuffer;
    std::optional<qint64> m_lastKeyAt;
    std::function<qint64()> m_keyClock;
    std::optional<detail::SharedRun<detail::Done>> m_holdsLoad; // shared by its callers
    QList<std::weak_ptr<TillOrder>> m_cachedHoldOrders;
    // Holds this till released when it opened their orders: those orders are this till's now.
    QSet<QString> m_releasedHolds;
    std::optional<bool> m_personalShiftOpen;
    bool m_shown = true;
    bool m_started = false;
};

} // namespace tovu
