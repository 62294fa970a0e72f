// One order's total and paid state alike in the shift's orders, the queued card, the receipt
// journal and the refund's cap, for sales with and without a service charge, a discount and a
// tip, sent at once or queued offline; the full refund of a receipt with its service charge; the
// refund's paper record; and an offline refund queued even when the journal closed meanwhile,
// delivered once.

#include "office/receipts_fixture.h"

#include "escpos_text.h"
#include "format.h"
#include "i18n.h"
#include "order_total.h"
#include "orders_rows.h"
#include "receipt_rows_view.h"

#include "i18n/general_l10n.h"
#include "i18n/orders_l10n.h"
#include "i18n/tools_l10n.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

using RefundTotals = ReceiptsFixture;

// Amounts as people read them: no-break spaces made plain.
QString plain(QString text)
{
    return text.replace(QChar(0x00A0), QLatin1Char(' '));
}

struct Sale
{
    const char *name;
    qint64 lines;    // the lines at their prices
    qint64 discount; // taken off the lines
    qint64 service;  // added at the payment
    qint64 tip;
    bool queued; // taken offline and replayed
    const char *shown;
};

// The till's record of a sale paid in cash in full.
boost::json::object saleBody(const Sale &s,
                             const QString &uuid,
                             const QString &locationId,
                             const QString &shiftId)
{
    const qint64 total = s.lines - s.discount;
    boost::json::object body{
        {"clientUuid", json::jstr(uuid)},
        {"locationId", json::jstr(locationId)},
        {"shiftId", json::jstr(shiftId)},
        {"lines",
         boost::json::array{boost::json::object{
             {"productId", "p-espresso"}, {"quantity", 1}, {"unitPrice", s.lines}}}},
        {"subtotal", s.lines},
        {"discount", s.discount},
        {"total", total},
        {"payments",
         boost::json::array{
             boost::json::object{{"method", "cash"}, {"amount", total + s.service + s.tip}}}}};
    if (s.service > 0)
        body["serviceCharge"] = s.service;
    if (s.tip > 0)
        body["tip"] = s.tip;
    return body;
}

OrdersRowContext rowContext(const QString &language)
{
    OrdersRowContext c;
    c.language = language;
    c.t = &ordersL(language);
    c.l = &generalL(language);
    c.menu = OfflineStore::instance().menu() ? &*OfflineStore::instance().menu() : nullptr;
    c.now = QDateTime::currentDateTime();
    return c;
}

TEST_F(RefundTotals, EveryListAndTheRefundCapShowTheTotalWithItsServiceChargeAndThePaidState)
{
    const Sale sales[] = {
        {"plain", 2000000, 0, 0, 0, false, "20 000"},
        {"service charge", 3900000, 0, 390000, 0, false, "42 900"},
        {"service charge and discount", 2500000, 500000, 200000, 0, false, "22 000"},
        {"service charge and tip", 3000000, 0, 300000, 150000, false, "34 500"},
        {"queued with service charge", 4500000, 0, 450000, 0, true, "49 500"},
    };
    const QString language = formattingLanguage();
    const QString currency = OfflineStore::instance().menu()->currency;
    const OrdersRowContext c = rowContext(language);
    std::map<QString, const Sale *> byUuid;
    int n = 0;
    for (const Sale &s : sales) {
        SCOPED_TRACE(s.name);
        const QString uuid = QStringLiteral("sale-%1").arg(++n);
        byUuid[uuid] = &s;
        const boost::json::object body = saleBody(s, uuid, server.locationId(), *store().shiftId());
        if (!s.queued) {
            test::await(TovuApi::postOrder(body));
            continue;
        }
        // Offline the sale waits in the outbox, and its card shows what the guest paid.
        setApiBase(closedLoopbackBase());
        test::await(store().enqueueOrder(body));
        const OrdersCard card = pendingCard(store().outbox().back(), c);
        EXPECT_EQ(plain(card.amount), QString::fromLatin1(s.shown) + QLatin1Char(' ') + currency);
        setApiBase(server.baseUrl());
        // The replay started while the server was away may still be finishing: try again.
        for (int i = 0; i < 100 && !store().outbox().empty(); ++i) {
            test::await(store().flush());
            test::waitUntil([&] { return store().outbox().empty(); }, 100ms);
        }
        ASSERT_TRUE(store().outbox().empty());
    }

    // The shift's orders: the total with its service charge, and paid.
    test::await(store().refreshOrders());
    int listed = 0;
    for (const boost::json::object &order : store().activeOrders()) {
        const auto uuid = json::optionalString(order, "clientUuid");
        if (!uuid || !byUuid.count(*uuid))
            continue;
        ++listed;
        const Sale &s = *byUuid[*uuid];
        SCOPED_TRACE(s.name);
        const OrderRow row = orderRow(order, c);
        EXPECT_EQ(plain(row.total), QString::fromLatin1(s.shown) + QLatin1Char(' ') + currency);
        EXPECT_EQ(row.dueOrPaid, ordersL(language).paid);
        EXPECT_EQ(orderDue(order), 0);
    }
    EXPECT_EQ(listed, int(std::size(sales)));

    // The receipt journal: the same amounts, and the refund offers all of each.
    test::await(journal().load());
    ASSERT_TRUE(state->rows());
    ASSERT_EQ(state->rows()->size(), std::size(sales));
    ReceiptRowsView view(language, currency);
    view.setRows(*state->rows());
    const QString shown = plain(view.texts().join(QLatin1Char('|')));
    for (const Sale &s : sales)
        EXPECT_TRUE(shown.contains(QString::fromLatin1(s.shown) + QLatin1Char(' ') + currency))
            << s.name << ": " << shown.toStdString();
    const JsonList rows = *state->rows(); // a copy: opening a receipt may reload them
    for (const boost::json::object &row : rows) {
        prompts->pads.clear();
        prompts->titles.clear();
        prompts->copies.push_back(CopyChoice::Refund);
        prompts->numbers.push_back(std::nullopt);
        test::await(state->open(row));
        ASSERT_EQ(prompts->pads.size(), 1);
        const QString title = plain(prompts->titles.last());
        bool matched = false;
        for (const Sale &s : sales)
            if (title.contains(QString::fromLatin1(s.shown))) {
                matched = true;
                EXPECT_EQ(prompts->pads[0][2], (s.lines - s.discount + s.service + s.tip) / 100)
                    << s.name;
            }
        EXPECT_TRUE(matched) << title.toStdString();
    }
}

TEST_F(RefundTotals, TheWholeReceiptIsRefundedWithItsServiceChargeAndItsRecordIsPrinted)
{
    printer.listen();
    usePrinter(printer.port());
    const Sale sale{"service charge", 2000000, 0, 200000, 0, false, "22 000"};
    const boost::json::object body
        = saleBody(sale, QStringLiteral("sale-full"), server.locationId(), *store().shiftId());
    const QString id = json::requiredString(test::await(TovuApi::postOrder(body)), "id");
    test::await(journal().load());
    answerRefund(22000, "cash", "guest left");
    prompts->copies.push_back(CopyChoice::Refund);
    test::await(state->open(state->rows()->front()));
    ASSERT_EQ(prompts->pads.size(), 1);
    EXPECT_EQ(prompts->pads[0], (std::array<qint64, 3>{22000, 1, 22000}));
    const boost::json::object refunds = serverRefunds();
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(json::optionalInt(refunds.begin()->value().as_object(), "amount"), 2200000);

    // One paper record: the title, the receipt, the amount given back, the method, the reason.
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 5s));
    const QString slip
        = plain(standin::escposToText(printer.documents()[0]).join(QLatin1Char('\n')));
    EXPECT_TRUE(slip.contains(QStringLiteral("ВОЗВРАТ"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("22 000"))) << slip.toStdString();
    EXPECT_TRUE(
        slip.contains(QStringLiteral("№ ")
                      + QString::number(*json::optionalInt(state->rows()->front(), "number"))))
        << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("guest left"))) << slip.toStdString();

    // Nothing is left on it.
    prompts->toasts.clear();
    prompts->copies.push_back(CopyChoice::Refund);
    test::await(state->open(state->rows()->front()));
    EXPECT_EQ(prompts->toasts, QStringList{toolsL(formattingLanguage()).alreadyFullyRefunded});
    EXPECT_EQ(prompts->pads.size(), 1);
    EXPECT_EQ(printer.documents().size(), 1);
}

TEST_F(RefundTotals, OfflineTheRefundIsQueuedAndPrintedEvenWhenTheJournalClosedMeanwhile)
{
    printer.listen();
    usePrinter(printer.port());
    const Sale sale{"service charge", 2000000, 0, 200000, 0, false, "22 000"};
    test::await(TovuApi::postOrder(
        saleBody(sale, QStringLiteral("sale-off"), server.locationId(), *store().shiftId())));
    test::await(journal().load());
    const boost::json::object row = state->rows()->front();

    // The server answers late and with a failure; the cashier leaves the journal meanwhile.
    server.http().setFault(QStringLiteral("POST"),
                           QStringLiteral("/api/orders/:orderId/refund"),
                           {.status = 503, .delayMs = 300});
    answerRefund(22000);
    bool finished = false;
    auto flow = [](ReceiptsState *journal, boost::json::object r, bool &done) -> QCoro::Task<> {
        const qint64 left = orderTotal(r);
        co_await journal->refund(std::move(r), left);
        done = true;
    };
    QCoro::Task<> running = flow(state.get(), row, finished);
    ASSERT_TRUE(test::waitUntil([&] { return !prompts->questions.isEmpty(); }, 5s));
    screenShown = false;
    test::await(std::move(running));
    ASSERT_TRUE(finished);
    ASSERT_EQ(outboxRefunds(), 1);
    const std::optional<QString> queued
        = json::optionalString(store().outbox().back(), "clientUuid");
    EXPECT_TRUE(prompts->toasts.isEmpty()) << prompts->toasts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 5s));
    EXPECT_TRUE(plain(standin::escposToText(printer.documents()[0]).join(QLatin1Char('\n')))
                    .contains(QStringLiteral("22 000")));

    // Back: it reaches the server once, and the receipt is fully refunded.
    server.http().clearFaults();
    // A replay that started while the server failed may still be finishing: try again.
    for (int i = 0; i < 100 && outboxRefunds() > 0; ++i) {
        test::await(store().flush());
        test::waitUntil([&] { return outboxRefunds() == 0; }, 100ms);
    }
    ASSERT_EQ(outboxRefunds(), 0);
    test::await(store().flush());
    const boost::json::object refunds = serverRefunds();
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(QString::fromStdString(std::string(refunds.begin()->key())), queued);
    screenShown = true;
    test::await(journal().load());
    EXPECT_EQ(orderTotal(state->rows()->front()), 0);
}

} // namespace
