/*
 * Gives tests a TillScreenState whose neighbours are in-memory doubles, so a scenario runs without
 * real dialogs, displays or printers. A test queues answers in the dialog double, puts a menu in
 * the store with holdMenu, builds the state with makeState and then acts through tap, scan or the
 * state itself. What the state asked of its neighbours is read back from the lists in the doubles.
 * The fixture shares ownership of the doubles, so they can still be inspected after endState has
 * destroyed the state.
 */
#pragma once

// The till state on a fresh offline store holding a small menu, with scripted dialogs and
// recording neighbours (customer display, kitchen, receipts, personal shift). Texts in English.
// The bodies (and their coroutines) are compiled once, in till_state_fixture.cpp.

#include "format.h"
#include "offline/offline_fixture.h"
#include "tap_sound.h"
#include "till/till_fixture.h"
#include "till_state.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <deque>

namespace tovu::test {

// Answers every dialog from its queue (an empty queue dismisses it) and records what was asked.
class ScriptedDialogs final : public TillDialogs
{
public:
    // One list serves every kind of dialog, so it also shows the order between kinds. Text prompts
    // append the initial text and the hint after " | ", so a prompt with no initial text has two
    // bars with nothing between them.
    QStringList asked; // "kind: title"
    std::deque<bool> confirms;
    // The two layers mean different things: an empty queue dismisses the dialog, while a queued
    // nullopt dismisses just that one and leaves later answers for the next dialog of the same
    // kind. The queue of confirmations holds plain bools and has no such entry.
    std::deque<std::optional<ProductChoice>> choices;
    std::deque<std::optional<double>> weights;
    std::deque<std::optional<QString>> options;
    QList<QList<TillOption>> offered; // the options of every option picker, in order
    // Each kind of dialog has its own queue, so answers need the right order only within a kind. A
    // test may queue a number and a text in either order even when the number is asked first.
    std::deque<std::optional<qint64>> numbers;
    // The initial value is optional in number(), and -1 takes the place of nullopt because the
    // array holds plain integers. A pad that opens empty and accepts 1 or more is recorded as {-1,
    // 1, max}.
    QList<std::array<qint64, 3>> numberRanges; // initial (-1 for an empty pad), min, max
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<DiscountChoice>> discounts;
    // A single slot, unlike the lists around it, so it can describe no more than one discount
    // picker at a time; read it before the test opens another.
    std::optional<DiscountPickerSetup> discountSetup;
    std::deque<std::optional<qint64>> bonuses;
    QList<qint64> bonusCaps;
    std::deque<std::optional<PaymentResult>> payments;
    QList<qint64> paymentDues;
    std::optional<PaymentProgress> progressToReport;
    bool holdPayment = false; // the payment dialog stays open while set
    std::deque<std::optional<boost::json::array>> prepayments;
    std::deque<std::optional<BanquetForm>> banquets;
    std::deque<std::optional<DeliveryInfo>> deliveries;
    std::deque<std::optional<LoyaltyCustomer>> customers;
    std::deque<std::optional<TablePick>> tables;
    std::deque<std::optional<RosterUser>> users;
    QList<QStringList> previews;
    bool pressPrintInPreview = false;
    QList<std::optional<QString>> previewPrintResults;

    // Parameters of these coroutines are taken by value on purpose: the coroutine frame then owns
    // them. A reference could dangle once the task suspends and the caller's temporaries are gone.
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel) override;
    QCoro::Task<std::optional<ProductChoice>> productOptions(MenuProduct product,
                                                             std::optional<ProductVariant> v,
                                                             QList<ModifierOption> m) override;
    QCoro::Task<std::optional<double>> weight(QString title,
                                              QString unit,
                                              qint64 unitPrice,
                                              std::optional<double> initial) override;
    QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> list) override;
    QCoro::Task<std::optional<qint64>> number(QString title,
                                              std::optional<qint64> initial,
                                              qint64 min,
                                              qint64 max) override;
    QCoro::Task<std::optional<QString>> text(QString title, QString initial, QString hint) override;
    QCoro::Task<std::optional<DiscountChoice>> discount(DiscountPickerSetup setup) override;
    QCoro::Task<std::optional<qint64>> bonus(QString, qint64 cap) override;
    QCoro::Task<std::optional<PaymentResult>> payment(
        QString,
        qint64 due,
        std::optional<SalesAggregator> aggregator,
        std::function<void(const PaymentProgress &)> onProgress) override;
    QCoro::Task<std::optional<boost::json::array>> prepayment(QString, qint64 total) override;
    QCoro::Task<std::optional<BanquetForm>> banquet(QString,
                                                    int guests,
                                                    QList<MenuTable> tables,
                                                    qint64 total) override;
    QCoro::Task<std::optional<DeliveryInfo>> delivery(std::optional<DeliveryInfo> current) override;
    QCoro::Task<std::optional<LoyaltyCustomer>> customer(TovuApi, QString organizationId) override;
    QCoro::Task<std::optional<TablePick>> table(QString cashierId,
                                                std::optional<MenuTable>) override;
    QCoro::Task<std::optional<RosterUser>> relock(QString locationId) override;
    // The print callback is itself asynchronous and is held by value in the frame of this
    // coroutine, so its captures stay alive while a print started from the preview is still
    // running.
    QCoro::Task<> receiptPreview(
        QString title,
        QStringList lines,
        ReceiptPrinterInfo,
        std::function<QCoro::Task<std::optional<QString>>()> print) override;
};

// These calls are synchronous, so references to the order and its progress are enough here.
// Whatever a test needs later has to be copied into Shown, because the order may change or
// disappear after the call.
class RecordingDisplay final : public TillDisplay
{
public:
    struct Shown
    {
        qint64 total = 0;
        int lines = 0;
        QString currency;
        std::optional<PaymentProgress> progress;
    };
    QList<Shown> orders;
    QList<qint64> thanks;
    int idle = 0;

    void showOrder(const TillOrder &order,
                   const QString &currency,
                   const std::optional<PaymentProgress> &progress,
                   const QString &) override;
    void showThanks(qint64 change, const QString &, const QString &) override;
    void showIdle() override;
};

class RecordingKitchen final : public TillKitchen
{
public:
    // Holds a summary of a kitchen call instead of the order itself: the products as strings and
    // the stations as a count. Expectations can therefore be written as plain lists and numbers.
    struct Fired
    {
        QString orderUuid;
        QStringList products;
        int stations = 0;
        QString cashier;
    };
    QList<Fired> fired;
    QList<KitchenTicketFailure> failures;

    QCoro::Task<QList<KitchenTicketFailure>> fire(TillOrder order,
                                                  QList<OrderLine> lines,
                                                  QList<KitchenStationConfig> stations,
                                                  QString cashierName,
                                                  int) override;
};

// Loading the printer and printing are coroutines that may suspend, while building the check is a
// plain call that returns its lines at once and so can take references.
class RecordingReceipts final : public TillReceipts
{
public:
    ReceiptPrinterInfo printer{true, 42};
    QList<ReceiptAmounts> built;
    QList<bool> preChecks;
    QList<QStringList> printed;
    std::optional<QString> failure;

    QCoro::Task<ReceiptPrinterInfo> loadPrinter() override;
    QStringList buildCheck(const QString &cashier,
                           const TillOrder &order,
                           bool preCheck,
                           int width,
                           const ReceiptAmounts &amounts) override;
    QCoro::Task<std::optional<QString>> print(QStringList lines) override;
};

class FakePersonalShift final : public TillPersonalShift
{
public:
    // Tests set this to a time to start from a personal shift that is already open; left alone,
    // the fixture begins with none.
    std::optional<QDateTime> since; // none: not open
    bool failRead = false;
    bool actionOpens = true;
    int reads = 0;
    int actions = 0;

    QCoro::Task<std::optional<QDateTime>> openSince(TovuApi, RosterUser) override;
    QCoro::Task<> clockAction(TovuApi, RosterUser) override;
};

// The state's test menu: drinks with a variant product, weighed goods, a dish short of an
// ingredient, a stop-listed dish, a gift certificate, one table and one kitchen station.
inline constexpr std::string_view TestMenu = R"({
  "currency": "UZS",
  "capabilities": {"tableService": true, "kdsEnabled": true},
  "categories": [{"id": "c-food", "name": {"ru": "Еда", "en": "Food"}},
                 {"id": "c-drinks", "name": {"ru": "Напитки", "en": "Drinks"}}],
  "products": [
    {"id": "tea", "categoryId": "c-drinks", "name": {"ru": "Чай", "en": "Tea"}, "basePrice": 100000,
     "barcode": "4780000000017"},
    {"id": "juice", "categoryId": "c-drinks", "name": {"ru": "Сок", "en": "Juice"}, "basePrice": 150000},
    {"id": "latte", "categoryId": "c-drinks", "name": {"ru": "Латте", "en": "Latte"}, "basePrice": 200000,
     "variants": [{"id": "v-s", "name": {"en": "Small"}, "priceDelta": 0},
                  {"id": "v-l", "name": {"en": "Large"}, "priceDelta": 50000}],
     "modifierGroups": [{"id": "g-milk", "name": {"en": "Milk"}, "maxSelect": 1,
                         "modifiers": [{"id": "m-oat", "name": {"en": "Oat"}, "priceDelta": 30000}]}]},
    {"id": "cheese", "categoryId": "c-food", "name": {"en": "Cheese"}, "basePrice": 8000000,
     "soldByWeight": true, "unit": "kg", "barcode": "00042"},
    {"id": "honey", "categoryId": "c-food", "name": {"en": "Honey"}, "basePrice": 5000,
     "soldByWeight": true, "unit": "g", "barcode": "2200043"},
    {"id": "nuts", "categoryId": "c-food", "name": {"en": "Nuts"}, "basePrice": 12000,
     "soldByWeight": true, "unit": "pcs", "barcode": "44"},
    {"id": "plov", "categoryId": "c-food", "name": {"en": "Plov"}, "basePrice": 450000,
     "missingComponents": [{"id": "ing-carrot", "name": "carrot"}, {"id": "ing-onion", "name": "onion"}]},
    {"id": "soup", "categoryId": "c-food", "name": {"en": "Soup"}, "basePrice": 300000},
    {"id": "samsa", "categoryId": "c-food", "name": {"en": "Samsa"}, "basePrice": 450100},
    {"id": "bread", "categoryId": "c-food", "name": {"en": "Bread"}, "basePrice": 50000},
    {"id": "cert", "categoryId": "c-food", "name": {"en": "Certificate"}, "basePrice": 1000000,
     "isGiftCertificate": true}
  ],
  "stopListProductIds": ["soup"],
  "tables": [{"id": "t-1", "name": "1"}, {"id": "t-2", "name": "2", "zone": "Terrace"}],
  "discountPresets": [{"id": "d-staff", "name": "Staff", "kind": "percent", "value": 20}],
  "kitchenStations": [{"id": "hot", "name": "Hot", "printerIp": "127.0.0.1", "printerPort": 9100}],
  "organizationId": "org-1",
  "loyalty": {"bonusPercent": 5, "bonusMaxPayment": 50},
  "aggregators": [{"key": "uzum", "label": "Uzum Tezkor"}]
})";

// The default user may take payments and has no other permission. A test of a guarded action must
// pass its own list, which replaces order.pay instead of adding to it.
RosterUser cashier(QStringList permissions = {QStringLiteral("order.pay")},
                   QString id = QStringLiteral("u-cashier"));

// The key code defaults to Qt::Key_unknown, so a character can be given by its text alone. Keys
// recognised by code, such as Enter, need the second argument.
QKeyEvent keyPress(const QString &text, Qt::Key key = Qt::Key_unknown, bool autoRepeat = false);

// GoogleTest builds a new fixture object for each test, so queued answers, recorded calls and
// toasts never leak from one test to the next. Within a test they accumulate until the test clears
// them.
class TillFixture : public OfflineFixture
{
protected:
    static inline const QString Loc = QStringLiteral("loc-1");

    void SetUp() override;
    void TearDown() override;

    // Puts the feed (and an open cash shift) in the store the way a sync would have left them.
    void holdMenu(std::string_view feed = TestMenu, bool shiftOpen = true);
    // The menu feed with `patch` (a JSON object text) merged over its top-level members.
    static std::string menuWith(std::string_view patch);

    // The state belongs to the fixture, and the returned reference is valid only until endState or
    // until another state takes its place. Put the menu in the store and set any hook before
    // calling this.
    TillScreenState &makeState(RosterUser user = cashier(), TillScreenArgs args = {});
    // Closes the till screen's state (as leaving the screen or quitting the program does).
    void endState() { m_state.reset(); }
    // Dereferences without a check, so it may be called only between makeState and endState.
    TillScreenState &state() { return *m_state; }

    const MenuProduct &product(const char *id) const;
    void tap(const char *id, std::optional<double> weight = std::nullopt);
    QStringList lineIds() const;
    QStringList toastTexts() const;
    // Types the text as a scanner would: `gapMs` apart, then Enter.
    bool scan(const QString &code, qint64 gapMs = 20);

    // Created together with the fixture, not in makeState, so answers can be queued before the
    // state exists.
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingDisplay> display = std::make_shared<RecordingDisplay>();
    std::shared_ptr<RecordingKitchen> kitchen = std::make_shared<RecordingKitchen>();
    std::shared_ptr<TillKitchen> kitchenHook; // in place of the recording one when set
    std::shared_ptr<RecordingReceipts> receipts = std::make_shared<RecordingReceipts>();
    std::shared_ptr<TillReceipts> receiptsHook; // in place of the recording one when set
    std::shared_ptr<FakePersonalShift> personalShift = std::make_shared<FakePersonalShift>();
    QList<TillToast> toasts;
    // A member, so the value carries over between calls within one test and starts again from the
    // same number in the next, independent of the wall clock.
    qint64 keyClock = 1'000'000'000;

private:
    // Declared last in the class and therefore destroyed first: the doubles and the toast list
    // above are still alive while the state shuts down. Keep new members that the state may use
    // above it.
    std::unique_ptr<TillScreenState> m_state;
};

} // namespace tovu::test
