/*
 * Runs a till screen state against scripted and recording hooks in place of dialogs, display,
 * kitchen, receipts and personal shift. A test fills the store with holdMenu(), builds the state
 * with makeState(), then acts through tap(), scan() or state() itself. The hook objects are shared
 * between the fixture and the state's hooks, so a test queues answers before an action and reads
 * the records after it. Coroutines are run to their end with test::await(), and key timing comes
 * from a clock that the test moves by hand.
 */
#pragma once

// The till state on a fresh offline store holding a small menu, with scripted dialogs and
// recording neighbours (customer display, kitchen, receipts, personal shift). Texts in English.

#include "format.h"
#include "offline_fixture.h"
#include "tap_sound.h"
#include "till_fixture.h"
#include "till_state.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <qcorotimer.h>

#include <deque>

namespace tovu::test {

// The next scripted answer; an empty script dismisses the dialog.
template<typename T>
std::optional<T> next(std::deque<std::optional<T>> &answers)
{
    // A queued nullopt is used up and dismisses one dialog, while an empty queue dismisses every
    // call until something is added. With {nullopt, 5} the first call returns nothing, the second
    // 5 and the third nothing again.
    if (answers.empty() || !answers.front()) {
        if (!answers.empty())
            answers.pop_front();
        return std::nullopt;
    }
    // Copied out first, because pop_front() destroys the element.
    T a = *answers.front();
    answers.pop_front();
    return a;
}

// Answers every dialog from its queue (an empty queue dismisses it) and records what was asked.
class ScriptedDialogs final : public TillDialogs
{
public:
    QStringList asked; // "kind: title"
    // Plain bools, so this queue does not go through next(); when it is empty, confirm() answers
    // false.
    std::deque<bool> confirms;
    std::deque<std::optional<ProductChoice>> choices;
    std::deque<std::optional<double>> weights;
    std::deque<std::optional<QString>> options;
    QList<QList<TillOption>> offered; // the options of every option picker, in order
    std::deque<std::optional<qint64>> numbers;
    // One entry per number() call, in call order; the text in asked holds just the title.
    QList<std::array<qint64, 3>> numberRanges; // initial, min, max
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<DiscountChoice>> discounts;
    // Holds the setup of the latest discount() call; an earlier one is overwritten.
    std::optional<DiscountPickerSetup> discountSetup;
    std::deque<std::optional<qint64>> bonuses;
    QList<qint64> bonusCaps;
    std::deque<std::optional<PaymentResult>> payments;
    QList<qint64> paymentDues;
    // When set, each payment() call passes this to its progress callback before it waits or
    // answers.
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

    // QCoro tasks start running when called, so the question is in asked before the caller awaits
    // the answer. The same goes for the other dialogs here.
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel) override
    {
        // All three texts are joined, so a test can compare the whole question, as in "confirm:
        // Close | Sure? | Yes".
        asked << QStringLiteral("confirm: ") + title + QStringLiteral(" | ") + message
                     + QStringLiteral(" | ") + confirmLabel;
        if (confirms.empty())
            co_return false;
        const bool a = confirms.front();
        confirms.pop_front();
        co_return a;
    }
    QCoro::Task<std::optional<ProductChoice>> productOptions(MenuProduct product,
                                                             std::optional<ProductVariant> v,
                                                             QList<ModifierOption> m) override
    {
        // For the variant v-l and one modifier in the list this gives "options: latte variant v-l
        // modifiers 1"; without a variant that part is left out.
        asked << QStringLiteral("options: ") + product.id
                     + (v ? QStringLiteral(" variant ") + v->id : QString())
                     + QStringLiteral(" modifiers ") + QString::number(m.size());
        co_return next(choices);
    }
    QCoro::Task<std::optional<double>> weight(QString title,
                                              QString unit,
                                              qint64 unitPrice,
                                              std::optional<double> initial) override
    {
        // A call without an initial weight ends in "none", as in "weight: Cheese | kg | 8000000 |
        // none". QString::number() keeps six significant digits of a given weight, so 1234.567 is
        // recorded as 1234.57.
        asked << QStringLiteral("weight: ") + title + QStringLiteral(" | ") + unit
                     + QStringLiteral(" | ") + QString::number(unitPrice) + QStringLiteral(" | ")
                     + (initial ? QString::number(*initial) : QStringLiteral("none"));
        co_return next(weights);
    }
    QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> list) override
    {
        asked << QStringLiteral("option: ") + title;
        offered.append(list);
        co_return next(options);
    }
    QCoro::Task<std::optional<qint64>> number(QString title,
                                              qint64 initial,
                                              qint64 min,
                                              qint64 max) override
    {
        asked << QStringLiteral("number: ") + title;
        numberRanges.append({initial, min, max});
        co_return next(numbers);
    }
    QCoro::Task<std::optional<QString>> text(QString title, QString initial, QString hint) override
    {
        asked << QStringLiteral("text: ") + title + QStringLiteral(" | ") + initial
                     + QStringLiteral(" | ") + hint;
        co_return next(texts);
    }
    QCoro::Task<std::optional<DiscountChoice>> discount(DiscountPickerSetup setup) override
    {
        asked << QStringLiteral("discount: ") + setup.title;
        discountSetup = setup;
        co_return next(discounts);
    }
    QCoro::Task<std::optional<qint64>> bonus(QString, qint64 cap) override
    {
        asked << QStringLiteral("bonus");
        bonusCaps.append(cap);
        co_return next(bonuses);
    }
    QCoro::Task<std::optional<PaymentResult>> payment(
        QString,
        qint64 due,
        std::optional<SalesAggregator> aggregator,
        std::function<void(const PaymentProgress &)> onProgress) override
    {
        // Reads "payment" alone, or "payment via uzum" when the aggregator with that key is
        // passed. The amount due goes to paymentDues instead.
        asked << QStringLiteral("payment")
                     + (aggregator ? QStringLiteral(" via ") + aggregator->key : QString());
        paymentDues.append(due);
        // Reported before the hold below, so a test can look at the effect of the progress while
        // the dialog is still open.
        if (progressToReport && onProgress)
            onProgress(*progressToReport);
        // Checks the flag every 5 ms and gives the event loop back in between, so the test can go
        // on while the payment is pending. The answer is taken after the loop, so it may be queued
        // during the hold; the test has to clear the flag for the task to finish.
        while (holdPayment)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return next(payments);
    }
    QCoro::Task<std::optional<boost::json::array>> prepayment(QString, qint64 total) override
    {
        asked << QStringLiteral("prepayment: ") + QString::number(total);
        co_return next(prepayments);
    }
    QCoro::Task<std::optional<BanquetForm>> banquet(QString,
                                                    int guests,
                                                    QList<MenuTable> tables,
                                                    qint64 total) override
    {
        // Records how many tables were offered, not which: ten guests, two tables and a total of
        // 500000 give "banquet: 10 guests, 2 tables, 500000".
        asked << QStringLiteral("banquet: %1 guests, %2 tables, %3")
                     .arg(guests)
                     .arg(tables.size())
                     .arg(total);
        co_return next(banquets);
    }
    QCoro::Task<std::optional<DeliveryInfo>> delivery(std::optional<DeliveryInfo> current) override
    {
        // The address is added when the dialog is opened with existing delivery details, which
        // tells an edit from a first entry.
        asked << QStringLiteral("delivery")
                     + (current ? QStringLiteral(": ") + current->address : QString());
        co_return next(deliveries);
    }
    QCoro::Task<std::optional<LoyaltyCustomer>> customer(TovuApi, QString organizationId) override
    {
        asked << QStringLiteral("customer: ") + organizationId;
        co_return next(customers);
    }
    QCoro::Task<std::optional<TablePick>> table(QString cashierId,
                                                std::optional<MenuTable>) override
    {
        // The table passed in is not recorded, just the cashier's id.
        asked << QStringLiteral("table: ") + cashierId;
        co_return next(tables);
    }
    QCoro::Task<std::optional<RosterUser>> relock(QString locationId) override
    {
        asked << QStringLiteral("relock: ") + locationId;
        co_return next(users);
    }
    QCoro::Task<> receiptPreview(
        QString title,
        QStringList lines,
        ReceiptPrinterInfo,
        std::function<QCoro::Task<std::optional<QString>>()> print) override
    {
        asked << QStringLiteral("preview: ") + title;
        previews.append(lines);
        // The print callback is awaited inside the preview, so the preview task ends after the
        // printing does. Its result is kept as returned, and with the flag off nothing is
        // appended.
        if (pressPrintInPreview)
            previewPrintResults.append(co_await print());
    }
};

// Keeps what the display was told as plain values, in call order. The total and line count are
// read at the moment of the call, so later changes to the order leave earlier entries as they
// were.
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
    // Counts the showIdle() calls; it is not a flag for the current screen.
    int idle = 0;

    void showOrder(const TillOrder &order,
                   const QString &currency,
                   const std::optional<PaymentProgress> &progress,
                   const QString &) override
    {
        orders.append({order.total(), int(order.lines.size()), currency, progress});
    }
    void showThanks(qint64 change, const QString &, const QString &) override
    {
        thanks.append(change);
    }
    void showIdle() override { ++idle; }
};

// Takes each firing without a printer and notes which products went out, to how many stations and
// under whose name.
class RecordingKitchen final : public TillKitchen
{
public:
    struct Fired
    {
        QString orderUuid;
        QStringList products;
        int stations = 0;
        QString cashier;
    };
    QList<Fired> fired;
    // Returned by every fire() call until the test changes it. The firing is recorded either way,
    // so a reported failure still shows up in fired.
    QList<KitchenTicketFailure> failures;

    QCoro::Task<QList<KitchenTicketFailure>> fire(TillOrder order,
                                                  QList<OrderLine> lines,
                                                  QList<KitchenStationConfig> stations,
                                                  QString cashierName,
                                                  int) override
    {
        Fired f{order.clientUuid, {}, int(stations.size()), cashierName};
        // Lists the lines passed in for this firing, not those of the whole order. A line gives
        // one id whatever its quantity, and two lines of the same product give that id twice.
        for (const OrderLine &l : lines)
            f.products.append(l.product.id);
        fired.append(f);
        co_return failures;
    }
};

// Builds a short check that is easy to compare and records what would be printed.
class RecordingReceipts final : public TillReceipts
{
public:
    // The answer to every loadPrinter() call; a test may replace it before the state asks.
    ReceiptPrinterInfo printer{true, 42};
    QList<ReceiptAmounts> built;
    QList<bool> preChecks;
    QList<QStringList> printed;
    // What print() returns. The lines are recorded first, so an attempt that reports a failure is
    // still in printed.
    std::optional<QString> failure;

    QCoro::Task<ReceiptPrinterInfo> loadPrinter() override { co_return printer; }
    QStringList buildCheck(const QString &cashier,
                           const TillOrder &order,
                           bool preCheck,
                           int width,
                           const ReceiptAmounts &amounts) override
    {
        built.append(amounts);
        preChecks.append(preCheck);
        // Four lines: cashier, order name, order total and width. The total is the order's own;
        // the amounts passed in do not reach the text and are checked through built, where the
        // entry at an index belongs to the same check as that index in preChecks.
        return {cashier, order.name(), QString::number(order.total()), QString::number(width)};
    }
    QCoro::Task<std::optional<QString>> print(QStringList lines) override
    {
        printed.append(lines);
        co_return failure;
    }
};

// Holds the personal shift in memory. A clock action that opens it sets since, and the next
// openSince() call returns that time.
class FakePersonalShift final : public TillPersonalShift
{
public:
    std::optional<QDateTime> since; // none: not open
    bool failRead = false;
    // When false, clockAction() is counted but leaves since alone, as if the action had not opened
    // the shift.
    bool actionOpens = true;
    int reads = 0;
    int actions = 0;

    QCoro::Task<std::optional<QDateTime>> openSince(TovuApi, RosterUser) override
    {
        // Counted before the failure is thrown, so failed reads are included.
        ++reads;
        // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller
        // when it awaits the result.
        if (failRead)
            throw ApiFailure(QStringLiteral("staff/summary 503"));
        co_return since;
    }
    QCoro::Task<> clockAction(TovuApi, RosterUser) override
    {
        ++actions;
        // An action can open the shift but does not close it; a test that needs it closed resets
        // since itself.
        if (actionOpens)
            since = QDateTime::currentDateTime();
        co_return;
    }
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

// Staff user with till access whose default permissions hold just order.pay. A test of another
// right passes its own list, which replaces the default instead of adding to it, and a second
// person needs another id.
inline RosterUser cashier(QStringList permissions = {QStringLiteral("order.pay")},
                          QString id = QStringLiteral("u-cashier"))
{
    RosterUser u;
    u.id = id;
    u.name = QStringLiteral("Madina");
    u.role = QStringLiteral("staff");
    u.permissions = permissions;
    u.accessTypes = {QStringLiteral("till")};
    return u;
}

// With the default key the character travels in the text alone, which is how scan() sends each
// one. The event is returned as a temporary built in place, so it needs no copy.
inline QKeyEvent keyPress(const QString &text,
                          Qt::Key key = Qt::Key_unknown,
                          bool autoRepeat = false)
{
    return QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
}

// Base for tests of the state. GoogleTest creates a new fixture object for each test, so queues,
// records, toasts and the key clock start afresh every time.
class TillFixture : public OfflineFixture
{
protected:
    // The store keys, the store's start and the state's TovuApi all use this id, so the state
    // works on the location whose menu was held.
    static inline const QString Loc = QStringLiteral("loc-1");

    void SetUp() override
    {
        OfflineFixture::SetUp();
        TapSound::resetInstance();
        // Fixed before any state is built, so formatted texts do not depend on the language of the
        // machine; TearDown() takes the source out again.
        setFormattingLanguageSource([] { return QStringLiteral("en"); });
    }
    void TearDown() override
    {
        // The state goes first, while the store and the other things it was built on are still
        // there. Its toast and clock callbacks also capture this fixture, so it must not outlive
        // it.
        m_state.reset();
        setFormattingLanguageSource({});
        TapSound::resetInstance();
        OfflineFixture::TearDown();
    }

    // Puts the feed (and an open cash shift) in the store the way a sync would have left them.
    void holdMenu(std::string_view feed = TestMenu, bool shiftOpen = true)
    {
        // The preferences are written before start(), which loads the location from them. With
        // shiftOpen false the shift key is not written, but one left by an earlier call in the
        // same test is not removed.
        prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromUtf8(feed));
        if (shiftOpen)
            prefs().setString(
                key(Loc, QStringLiteral("shift")),
                QStringLiteral(R"({"id":"shift-1","openedAt":"2025-03-05T04:00:00.000Z"})"));
        test::await(store().start(Loc));
        // A fatal assertion leaves just this function; the calling test carries on unless it
        // checks for the failure.
        ASSERT_NE(heldMenu(), nullptr);
    }
    // The menu feed with `patch` (a JSON object text) merged over its top-level members.
    static std::string menuWith(std::string_view patch)
    {
        // The merge is shallow: a member in the patch replaces the whole old one.
        // {"stopListProductIds": []} takes soup off the stop list and leaves the products alone,
        // while a patch with "products" must list every product the test needs.
        boost::json::object feed = obj(TestMenu);
        for (const auto &kv : obj(patch))
            feed[kv.key()] = kv.value();
        return json::serialize(feed);
    }

    // Hooks are read here, so kitchenHook and receiptsHook must be set before the call. A second
    // call replaces the state but keeps the same recorders and the toasts gathered so far.
    TillScreenState &makeState(RosterUser user = cashier(), TillScreenArgs args = {})
    {
        TillHooks hooks;
        hooks.dialogs = dialogs;
        hooks.display = display;
        hooks.kitchen = kitchenHook ? kitchenHook : std::shared_ptr<TillKitchen>(kitchen);
        hooks.receipts = receiptsHook ? receiptsHook : std::shared_ptr<TillReceipts>(receipts);
        hooks.personalShift = personalShift;
        m_state = std::make_unique<TillScreenState>(
            TovuApi(Loc), std::move(user), std::move(args), hooks);
        // The state reads time from the fixture's counter, so the gaps between keys are exact
        // however slowly the test runs.
        m_state->setKeyClock([this] { return keyClock; });
        // Connected after construction, so a toast raised inside the constructor would not be
        // collected.
        QObject::connect(m_state.get(),
                         &TillScreenState::toastRequested,
                         [this](const TillToast &t) { toasts.append(t); });
        return *m_state;
    }
    TillScreenState &state() { return *m_state; }

    const MenuProduct &product(const char *id) const
    {
        for (const MenuProduct &p : heldMenu()->products) {
            if (p.id == QLatin1String(id))
                return p;
        }
        // An unknown id throws, so a mistyped one ends the test here instead of yielding a bad
        // reference.
        throw std::runtime_error(std::string("no product ") + id);
    }
    void tap(const char *id, std::optional<double> weight = std::nullopt)
    {
        // Waits until the tap is fully handled, dialogs included, so their answers have to be
        // queued before the call.
        test::await(state().tapProduct(product(id), weight));
    }
    QStringList lineIds() const
    {
        QStringList ids;
        // Two teas on one line read "teax2"; the order of the lines is kept.
        for (const OrderLine &l : m_state->active().lines)
            ids.append(l.product.id + QLatin1Char('x') + QString::number(l.qty));
        return ids;
    }
    QStringList toastTexts() const
    {
        QStringList out;
        // The prefix lets one comparison check both the kind of toast and its text.
        for (const TillToast &t : toasts)
            out.append((t.error ? QStringLiteral("error: ") : QString()) + t.text);
        return out;
    }
    // Types the text as a scanner would: `gapMs` apart, then Enter.
    bool scan(const QString &code, qint64 gapMs = 20)
    {
        // The clock is moved before each key. At the default gap a 13-character barcode and its
        // Enter make 14 steps of 20000, 280000 in all. A larger gap imitates typing by hand.
        for (QChar c : code) {
            keyClock += gapMs * 1000;
            state().onHardwareKey(keyPress(QString(c)), true, false);
        }
        keyClock += gapMs * 1000;
        // The result is that of the Enter key; what the state returned for the characters is
        // dropped.
        return state().onHardwareKey(keyPress(QStringLiteral("\r"), Qt::Key_Return), true, false);
    }

    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingDisplay> display = std::make_shared<RecordingDisplay>();
    std::shared_ptr<RecordingKitchen> kitchen = std::make_shared<RecordingKitchen>();
    std::shared_ptr<TillKitchen> kitchenHook; // in place of the recording one when set
    std::shared_ptr<RecordingReceipts> receipts = std::make_shared<RecordingReceipts>();
    std::shared_ptr<TillReceipts> receiptsHook; // in place of the recording one when set
    std::shared_ptr<FakePersonalShift> personalShift = std::make_shared<FakePersonalShift>();
    QList<TillToast> toasts;
    // In microseconds, as scan() adds its milliseconds times 1000. It moves when a test or scan()
    // changes it.
    qint64 keyClock = 1'000'000'000;

private:
    // Null until makeState(), so state(), tap(), lineIds() and scan() need that call first.
    std::unique_ptr<TillScreenState> m_state;
};

} // namespace tovu::test
