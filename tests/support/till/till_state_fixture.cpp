#include "till/till_state_fixture.h"

#include <qcorotimer.h>

namespace tovu::test {

namespace {

// The next scripted answer; an empty script dismisses the dialog.
template<typename T>
std::optional<T> next(std::deque<std::optional<T>> &answers)
{
    // An empty queue and a queued empty answer both dismiss the dialog, but the queued one is also
    // used up. A queue of 5, empty, 7 gives 5, a dismissal, 7, and dismissals from then on.
    if (answers.empty() || !answers.front()) {
        if (!answers.empty())
            answers.pop_front();
        return std::nullopt;
    }
    // Copied out before the pop, which destroys the element.
    T a = *answers.front();
    answers.pop_front();
    return a;
}

} // namespace

// ---- ScriptedDialogs

QCoro::Task<bool> ScriptedDialogs::confirm(QString title, QString message, QString confirmLabel)
{
    asked << QStringLiteral("confirm: ") + title + QStringLiteral(" | ") + message
                 + QStringLiteral(" | ") + confirmLabel;
    // The answers here are plain booleans, so an exhausted script means no rather than a
    // dismissal.
    if (confirms.empty())
        co_return false;
    const bool a = confirms.front();
    confirms.pop_front();
    co_return a;
}

QCoro::Task<std::optional<ProductChoice>> ScriptedDialogs::productOptions(
    MenuProduct product, std::optional<ProductVariant> v, QList<ModifierOption> m)
{
    // Logs the preselection the dialog was given, for example "options: tea variant big modifiers
    // 2", so a test can tell a fresh choice from an edit.
    asked << QStringLiteral("options: ") + product.id
                 + (v ? QStringLiteral(" variant ") + v->id : QString())
                 + QStringLiteral(" modifiers ") + QString::number(m.size());
    co_return next(choices);
}

QCoro::Task<std::optional<double>> ScriptedDialogs::weight(QString title,
                                                           QString unit,
                                                           qint64 unitPrice,
                                                           std::optional<double> initial)
{
    // The starting weight is logged as "none" when absent, which keeps it apart from a weight of
    // 0.
    asked << QStringLiteral("weight: ") + title + QStringLiteral(" | ") + unit
                 + QStringLiteral(" | ") + QString::number(unitPrice) + QStringLiteral(" | ")
                 + (initial ? QString::number(*initial) : QStringLiteral("none"));
    co_return next(weights);
}

QCoro::Task<std::optional<QString>> ScriptedDialogs::option(QString title, QList<TillOption> list)
{
    asked << QStringLiteral("option: ") + title;
    // The whole list is kept, since the log line holds just the title.
    offered.append(list);
    co_return next(options);
}

QCoro::Task<std::optional<qint64>> ScriptedDialogs::number(QString title,
                                                           std::optional<qint64> initial,
                                                           qint64 min,
                                                           qint64 max)
{
    asked << QStringLiteral("number: ") + title;
    // An absent starting value is recorded as -1, so a real -1 would look the same in the record.
    numberRanges.append({initial.value_or(-1), min, max});
    co_return next(numbers);
}

QCoro::Task<std::optional<QString>> ScriptedDialogs::text(QString title,
                                                          QString initial,
                                                          QString hint)
{
    asked << QStringLiteral("text: ") + title + QStringLiteral(" | ") + initial
                 + QStringLiteral(" | ") + hint;
    co_return next(texts);
}

QCoro::Task<std::optional<DiscountChoice>> ScriptedDialogs::discount(DiscountPickerSetup setup)
{
    asked << QStringLiteral("discount: ") + setup.title;
    // Holds the setup of the latest discount dialog; an earlier one is overwritten.
    discountSetup = setup;
    co_return next(discounts);
}

QCoro::Task<std::optional<qint64>> ScriptedDialogs::bonus(QString, qint64 cap)
{
    asked << QStringLiteral("bonus");
    // The cap is recorded but not applied: the scripted answer is returned even when it is larger.
    bonusCaps.append(cap);
    co_return next(bonuses);
}

QCoro::Task<std::optional<PaymentResult>> ScriptedDialogs::payment(
    QString,
    qint64 due,
    std::optional<SalesAggregator> aggregator,
    std::function<void(const PaymentProgress &)> onProgress)
{
    asked << QStringLiteral("payment")
                 + (aggregator ? QStringLiteral(" via ") + aggregator->key : QString());
    paymentDues.append(due);
    // Progress is reported before the hold below, so a test can look at a partly paid order while
    // the dialog is still open.
    if (progressToReport && onProgress)
        onProgress(*progressToReport);
    // Keeps the dialog open while the event loop runs, checking the flag every 5 ms. The answer is
    // taken after the hold ends, so it may be queued while the payment is pending. A test that
    // never clears the flag leaves this coroutine waiting.
    while (holdPayment)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return next(payments);
}

QCoro::Task<std::optional<boost::json::array>> ScriptedDialogs::prepayment(QString, qint64 total)
{
    asked << QStringLiteral("prepayment: ") + QString::number(total);
    co_return next(prepayments);
}

QCoro::Task<std::optional<BanquetForm>> ScriptedDialogs::banquet(QString,
                                                                 int guests,
                                                                 QList<MenuTable> tables,
                                                                 qint64 total)
{
    // For example, 20 guests, 2 tables and a total of 150000 give "banquet: 20 guests, 2 tables,
    // 150000".
    asked << QStringLiteral("banquet: %1 guests, %2 tables, %3")
                 .arg(guests)
                 .arg(tables.size())
                 .arg(total);
    co_return next(banquets);
}

QCoro::Task<std::optional<DeliveryInfo>> ScriptedDialogs::delivery(
    std::optional<DeliveryInfo> current)
{
    // The address is added when the dialog opens with existing details, which tells an edit from a
    // new delivery.
    asked << QStringLiteral("delivery")
                 + (current ? QStringLiteral(": ") + current->address : QString());
    co_return next(deliveries);
}

QCoro::Task<std::optional<LoyaltyCustomer>> ScriptedDialogs::customer(TovuApi,
                                                                      QString organizationId)
{
    asked << QStringLiteral("customer: ") + organizationId;
    co_return next(customers);
}

QCoro::Task<std::optional<TablePick>> ScriptedDialogs::table(QString cashierId,
                                                             std::optional<MenuTable>)
{
    asked << QStringLiteral("table: ") + cashierId;
    co_return next(tables);
}

QCoro::Task<std::optional<RosterUser>> ScriptedDialogs::relock(QString locationId)
{
    asked << QStringLiteral("relock: ") + locationId;
    co_return next(users);
}

QCoro::Task<> ScriptedDialogs::receiptPreview(
    QString title,
    QStringList lines,
    ReceiptPrinterInfo,
    std::function<QCoro::Task<std::optional<QString>>()> print)
{
    asked << QStringLiteral("preview: ") + title;
    previews.append(lines);
    // Printing is awaited inside the preview, so the dialog finishes after the print callback has
    // returned its result.
    if (pressPrintInPreview)
        previewPrintResults.append(co_await print());
}

// ---- the recording neighbours

void RecordingDisplay::showOrder(const TillOrder &order,
                                 const QString &currency,
                                 const std::optional<PaymentProgress> &progress,
                                 const QString &)
{
    // Keeps the total and line count as they are now, so later changes to the order do not alter
    // the record.
    orders.append({order.total(), int(order.lines.size()), currency, progress});
}

void RecordingDisplay::showThanks(qint64 change, const QString &, const QString &)
{
    thanks.append(change);
}

void RecordingDisplay::showIdle()
{
    ++idle;
}

QCoro::Task<QList<KitchenTicketFailure>> RecordingKitchen::fire(
    TillOrder order,
    QList<OrderLine> lines,
    QList<KitchenStationConfig> stations,
    QString cashierName,
    int)
{
    // The product list starts empty and is filled from the lines passed in, which may be fewer
    // than those of the order.
    Fired f{order.clientUuid, {}, int(stations.size()), cashierName};
    for (const OrderLine &l : lines)
        f.products.append(l.product.id);
    fired.append(f);
    // The same failures are returned on each call until the test changes them.
    co_return failures;
}

QCoro::Task<ReceiptPrinterInfo> RecordingReceipts::loadPrinter()
{
    co_return printer;
}

QStringList RecordingReceipts::buildCheck(const QString &cashier,
                                          const TillOrder &order,
                                          bool preCheck,
                                          int width,
                                          const ReceiptAmounts &amounts)
{
    // Both lists grow together, so one index finds the amounts and the pre-check flag of the same
    // check.
    built.append(amounts);
    preChecks.append(preCheck);
    return {cashier, order.name(), QString::number(order.total()), QString::number(width)};
}

QCoro::Task<std::optional<QString>> RecordingReceipts::print(QStringList lines)
{
    // Recorded before the result is returned, so an attempt that reports a failure is listed too.
    printed.append(lines);
    co_return failure;
}

QCoro::Task<std::optional<QDateTime>> FakePersonalShift::openSince(TovuApi, RosterUser)
{
    // Counted before the possible throw, so failed reads are included.
    ++reads;
    // Thrown inside a coroutine, the failure reaches the caller when it awaits the result.
    if (failRead)
        throw ApiFailure(QStringLiteral("staff/summary 503"));
    co_return since;
}

QCoro::Task<> FakePersonalShift::clockAction(TovuApi, RosterUser)
{
    ++actions;
    // With the flag set, the next openSince reports a shift that began now; otherwise the earlier
    // value stays.
    if (actionOpens)
        since = QDateTime::currentDateTime();
    co_return;
}

// ---- records

RosterUser cashier(QStringList permissions, QString id)
{
    RosterUser u;
    u.id = id;
    u.name = QStringLiteral("Madina");
    u.role = QStringLiteral("staff");
    u.permissions = permissions;
    u.accessTypes = {QStringLiteral("till")};
    return u;
}

QKeyEvent keyPress(const QString &text, Qt::Key key, bool autoRepeat)
{
    return QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
}

// ---- TillFixture

void TillFixture::SetUp()
{
    OfflineFixture::SetUp();
    TapSound::resetInstance();
    // Pins formatted texts to English, so expected strings do not depend on a language set
    // elsewhere; TearDown removes the source again.
    setFormattingLanguageSource([] { return QStringLiteral("en"); });
}

void TillFixture::TearDown()
{
    // The state is destroyed first, while the store set up by the base class still exists.
    m_state.reset();
    setFormattingLanguageSource({});
    TapSound::resetInstance();
    OfflineFixture::TearDown();
}

void TillFixture::holdMenu(std::string_view feed, bool shiftOpen)
{
    // The menu and shift records must be in the preferences before start, which loads them for
    // this location.
    prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromUtf8(feed));
    if (shiftOpen)
        prefs().setString(
            key(Loc, QStringLiteral("shift")),
            QStringLiteral(R"({"id":"shift-1","openedAt":"2025-03-05T04:00:00.000Z"})"));
    test::await(store().start(Loc));
    ASSERT_NE(heldMenu(), nullptr);
}

std::string TillFixture::menuWith(std::string_view patch)
{
    boost::json::object feed = obj(TestMenu);
    // Top-level members are replaced whole and not merged: a patch of {"products":[]} empties the
    // product list and leaves the other members of the test menu alone.
    for (const auto &kv : obj(patch))
        feed[kv.key()] = kv.value();
    return json::serialize(feed);
}

TillScreenState &TillFixture::makeState(RosterUser user, TillScreenArgs args)
{
    TillHooks hooks;
    hooks.dialogs = dialogs;
    hooks.display = display;
    // A hook set by the test takes precedence over the recording object, and it must be set before
    // this call to have any effect.
    hooks.kitchen = kitchenHook ? kitchenHook : std::shared_ptr<TillKitchen>(kitchen);
    hooks.receipts = receiptsHook ? receiptsHook : std::shared_ptr<TillReceipts>(receipts);
    hooks.personalShift = personalShift;
    m_state.reset(); // the screen before closes first, as it does in the program
    m_state
        = std::make_unique<TillScreenState>(TovuApi(Loc), std::move(user), std::move(args), hooks);
    // Key times come from the fixture's counter instead of the real clock, so the gaps between
    // scanned keys are exact however slowly the test runs.
    m_state->setKeyClock([this] { return keyClock; });
    QObject::connect(m_state.get(), &TillScreenState::toastRequested, [this](const TillToast &t) {
        // The list belongs to the fixture, so toasts from an earlier state remain after a new one
        // is made.
        toasts.append(t);
    });
    return *m_state;
}

const MenuProduct &TillFixture::product(const char *id) const
{
    // Needs a held menu. An unknown id throws below with the id in the message, so a mistyped id
    // is easy to spot.
    for (const MenuProduct &p : heldMenu()->products) {
        if (p.id == QLatin1String(id))
            return p;
    }
    throw std::runtime_error(std::string("no product ") + id);
}

void TillFixture::tap(const char *id, std::optional<double> weight)
{
    // Waits for the whole tap, including the dialogs it opens, so their answers must be queued
    // beforehand.
    test::await(state().tapProduct(product(id), weight));
}

QStringList TillFixture::lineIds() const
{
    QStringList ids;
    for (const OrderLine &l : m_state->active().lines)
        ids.append(l.product.id + QLatin1Char('x') + QString::number(l.qty));
    return ids;
}

QStringList TillFixture::toastTexts() const
{
    QStringList out;
    for (const TillToast &t : toasts)
        out.append((t.error ? QStringLiteral("error: ") : QString()) + t.text);
    return out;
}

bool TillFixture::scan(const QString &code, qint64 gapMs)
{
    for (QChar c : code) {
        // The gap is converted from milliseconds to microseconds and added before each key, Return
        // included. With a gap of 10, a three-character code moves the clock by 40000 in total.
        keyClock += gapMs * 1000;
        state().onHardwareKey(keyPress(QString(c)), true, false);
    }
    keyClock += gapMs * 1000;
    // Return ends the code, and its result is the one reported; the results for the characters are
    // ignored.
    return state().onHardwareKey(keyPress(QStringLiteral("\r"), Qt::Key_Return), true, false);
}

} // namespace tovu::test
