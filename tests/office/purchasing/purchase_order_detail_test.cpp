// The purchase order detail without widgets: the document's columns, amounts and total, the
// actions per status, the invoice and receiving values and the receipt's save step; then the
// state against the in-process stand-in: each action's request, a refused and a failed call, a
// reload failing after a success, and answers that cannot be shown.

#include "api/api_test_fixture.h"

#include "expiry_date_field.h"
#include "format.h"
#include "i18n/purchase_orders_l10n.h"
#include "purchase_order_detail_screen.h"
#include "purchase_orders_screen.h"

#include <QSignalSpy>

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::purchasing;
using namespace tovu::test;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Malformed JSON makes parse() throw and a value that is not an object makes as_object() throw, so
// a broken test record fails its test instead of passing as an empty order.
object record(const char *json)
{
    return boost::json::parse(json).as_object();
}

// For functions that take their texts as an argument, so that exact English words can be expected.
// Functions called with nullptr are compared with purchaseOrdersL(nullptr) instead.
const PurchaseOrdersL &en()
{
    return purchaseOrdersL(QStringLiteral("en"));
}

QStringList labels(const QList<OfficeListColumn> &columns)
{
    QStringList out;
    for (const OfficeListColumn &c : columns)
        out << c.label;
    return out;
}

// The table's cells of every line, column after column.
QList<QStringList> cells(const QList<OfficeListColumn> &columns, const object &order)
{
    QList<QStringList> out;
    for (const object &line : orderLines(order)) {
        QStringList row;
        // Each column carries its own callable that turns a line into text, so the cells follow
        // the order of the columns and a column that was left out leaves no gap.
        for (const OfficeListColumn &c : columns)
            row << c.value(line);
        out << row;
    }
    return out;
}

// The columns follow from the lines: one line with a cost brings in Price and Amount for the whole
// table, one with a receivedQuantity brings in Received, and lines lacking the value show an empty
// cell there.
TEST(PurchaseOrderDocument, ColumnsAmountsAndTheTotal)
{
    QObject english;
    english.setProperty("tovuLanguage", qs("en"));
    const struct
    {
        const char *name;
        const char *json;
        QStringList columns;
        // Money is given to formatMoney() in hundredths: 5 kg at 280000 is 1400000, written
        // 140000000. Milk is 1234.5 × 1.255 = 1549.2975, written 154929; the rest is lost in the
        // rounding to whole units, and the texts are what is compared.
        QList<QStringList> cells;
        // No value means that no line has a cost, which differs from a total of 0. In the received
        // case Beans give 4 × 100, Milk 0 × 50 and Salt, never counted, its ordered 3 × 10, so 430
        // in all or 43000 here; Bags have no cost and add nothing.
        std::optional<QString> total;
    } cases[] = {
        {"a draft without costs: no price, amount or total",
         R"({"lines":[{"name":"Beans","unit":"kg","quantity":3.0}]})",
         {qs("Ingredient"), qs("Quantity")},
         {{qs("Beans"), qs("3 kg")}},
         std::nullopt},
        {"ordered with costs: amounts from the ordered quantities",
         R"({"lines":[{"name":"Beans","unit":"kg","quantity":5,"unitCost":280000},
                      {"name":"Milk","unit":"l","quantity":1234.5,"unitCost":1.255}]})",
         {qs("Ingredient"), qs("Quantity"), qs("Price"), qs("Amount")},
         {{qs("Beans"), qs("5 kg"), qs("280 000"), formatMoney(140000000)},
          {qs("Milk"), qs("1 234.5 l"), qs("1.26"), formatMoney(154929)}},
         formatMoney(140154929)},
        {"received: amounts from the received quantities, 0 counts 0, none the ordered one",
         R"({"lines":[{"name":"Beans","unit":"kg","quantity":5,"receivedQuantity":4,"unitCost":100},
                      {"name":"Milk","unit":"l","quantity":2,"receivedQuantity":0,"unitCost":50},
                      {"name":"Salt","unit":"kg","quantity":3,"unitCost":10},
                      {"name":"Bags","unit":"pcs","quantity":7}]})",
         {qs("Ingredient"), qs("Quantity"), qs("Received"), qs("Price"), qs("Amount")},
         {{qs("Beans"), qs("5 kg"), qs("4"), qs("100"), formatMoney(40000)},
          {qs("Milk"), qs("2 l"), qs("0"), qs("50"), formatMoney(0)},
          {qs("Salt"), qs("3 kg"), QString(), qs("10"), formatMoney(3000)},
          {qs("Bags"), qs("7 pcs"), QString(), QString(), QString()}},
         formatMoney(43000)},
        {"the total is taken over the unrounded amounts and rounded once",
         R"({"lines":[{"name":"A","unit":"kg","quantity":1,"unitCost":0.5},
                      {"name":"B","unit":"kg","quantity":1,"unitCost":0.5},
                      {"name":"C","unit":"kg","quantity":1,"unitCost":0.5}]})",
         {qs("Ingredient"), qs("Quantity"), qs("Price"), qs("Amount")},
         {{qs("A"), qs("1 kg"), qs("0.5"), formatMoney(50)},
          {qs("B"), qs("1 kg"), qs("0.5"), formatMoney(50)},
          {qs("C"), qs("1 kg"), qs("0.5"), formatMoney(50)}},
         formatMoney(150)},
    };
    for (const auto &c : cases) {
        const object order = record(c.json);
        const QList<OfficeListColumn> columns = documentTableColumns(nullptr, orderLines(order));
        // Labels in the fallback language: compare by the English record's positions.
        QStringList expected;
        // The words in the table serve as keys and are swapped for the texts
        // documentTableColumns(nullptr, ...) uses. Any word not named here counts as the amount
        // column, so a further column needs its own branch.
        for (const QString &label : c.columns) {
            if (label == qs("Ingredient"))
                expected << purchaseOrdersL(nullptr).ingredient;
            else if (label == qs("Quantity"))
                expected << purchaseOrdersL(nullptr).quantity;
            else if (label == qs("Received"))
                expected << purchaseOrdersL(nullptr).receivedColumn;
            else if (label == qs("Price"))
                expected << purchaseOrdersL(nullptr).price;
            else
                expected << purchaseOrdersL(nullptr).amount;
        }
        EXPECT_EQ(labels(columns), expected) << c.name;
        EXPECT_EQ(cells(columns, order), c.cells) << c.name;
        // Both sides are optionals, so a missing total matches only a missing one and not a
        // formatted zero.
        EXPECT_EQ(documentTotal(orderLines(order)), c.total) << c.name;
    }
    // Three amounts of half a unit each show 1 apiece, their total 2 (1.5 rounded once).
    EXPECT_EQ(formatMoney(50), qs("1"));
    EXPECT_EQ(formatMoney(150), qs("2"));
}

// The record mixes good and unusable values: a creation time that cannot be parsed, a blank
// invoice number, an empty note and a name that is a number. A line without usable content is left
// out of the block rather than shown half empty.
TEST(PurchaseOrderDocument, TheOrderBlockAndTheBestBeforeNote)
{
    const object order = record(R"({"status":"received","number":17,"createdByName":"Aziz",
        "createdAt":"not a time","receivedAt":"2026-03-05T04:07:00Z",
        "invoiceNumber":"  ","invoiceDate":"2026-03-05","note":"",
        "lines":[{"name":"Beans","quantity":1,"expiresAt":"2027-01-31"},{"name":7,"quantity":1}]})");
    const QStringList block = orderBlockLines(order, en());
    // Stops the test on a wrong count, as the at() calls below would index past the end; the
    // joined block shows which line is extra or absent.
    ASSERT_EQ(block.size(), 4) << block.join(u'|').toStdString();
    EXPECT_EQ(block.at(0), qs("Order No. 17"));
    EXPECT_EQ(block.at(1), qs("Created by Aziz"));
    // The check ends with the blank after the date, which leaves the clock text that follows open.
    EXPECT_TRUE(block.at(2).startsWith(qs("Received: 05.03.2026 "))) << "no Draft line: unparsable";
    // The invoice number holds only blanks, so it counts as absent and the line is built from the
    // date alone.
    EXPECT_EQ(block.at(3), qs("Supplier invoice: Invoice of 05.03.2026"));
    const QList<OfficeListColumn> columns = documentTableColumns(nullptr, orderLines(order));
    const QList<object> lines = orderLines(order);
    // Only the end is compared, because the words before the date come from the fallback language.
    EXPECT_TRUE(columns.first().note(lines.at(0)).endsWith(qs(" 31.01.2027")));
    EXPECT_EQ(columns.first().note(lines.at(1)), QString());
    EXPECT_EQ(columns.first().value(lines.at(1)), qs("7")) << "a name in its text form";
    // An order without any fields still gives the creator line, with nothing after its label; the
    // number, date and invoice lines drop out.
    EXPECT_EQ(orderBlockLines(record(R"({})"), en()), QStringList{qs("Created by ")});
}

// The permission decides, not the role: the manager with suppliers.manage gets the actions, while
// the owner without it gets none for the same draft and ordered records.
TEST(PurchaseOrderDocument, ActionsPerStatus)
{
    using A = OrderAction;
    RosterUser buyer;
    buyer.role = qs("manager");
    buyer.permissions << qs("suppliers.manage");
    // Reports alone reach an order from the stock movements: the order is then only read.
    RosterUser reader;
    reader.role = qs("owner");
    reader.permissions << qs("reports.view") << qs("stock.manage");
    const struct
    {
        // No value stands for an order that has not been loaded: it offers no actions even to a
        // user who may manage orders.
        std::optional<object> order;
        RosterUser user;
        QList<OrderAction> actions;
        // An unknown status such as "returned" falls back to the Draft badge but offers no
        // actions. Deriving the actions from the same fallback would offer Send and Receive on an
        // order whose status is not understood.
        const char *badge;
    } cases[] = {
        {record(R"({"status":"draft"})"), buyer, {A::Send, A::Receive, A::Cancel}, "Draft"},
        {record(R"({"status":"ordered"})"), buyer, {A::Receive, A::Cancel}, "Ordered"},
        {record(R"({"status":"received"})"), buyer, {A::EditInvoice}, "Received"},
        {record(R"({"status":"cancelled"})"), buyer, {}, "Cancelled"},
        {record(R"({"status":"returned"})"), buyer, {}, "Draft"},
        {std::nullopt, buyer, {}, "Draft"},
        {record(R"({"status":"draft"})"), reader, {}, "Draft"},
        {record(R"({"status":"ordered"})"), reader, {}, "Ordered"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(actionsFor(c.order, c.user), c.actions)
            << (c.order ? json::toText(*c.order).toStdString() : "none") << " as "
            << c.user.permissions.join(u',').toStdString();
        // orderStatus() needs an order, unlike actionsFor(), so the case without one picks Draft
        // here.
        const PurchaseOrderStatus status
            = c.order ? orderStatus(*c.order) : PurchaseOrderStatus::Draft;
        EXPECT_EQ(statusLabel(status, en()), qs(c.badge));
    }
}

// Follows a receipt from the order to the request: receiveValuesFor() turns the lines into
// editable texts, receiptLines() turns the texts back into JSON or gives nothing if one is
// unusable, and receiveSnapshot() tells whether the user changed anything.
TEST(PurchaseOrderReceipt, WorkingValuesAndTheSaveStep)
{
    const QDate today(2026, 3, 9);
    // The invoice date lacks its leading zeros on purpose: "2026-3-5" is not accepted as a day,
    // while "2026-03-05" further down is.
    const object order = record(R"({"status":"ordered","invoiceDate":"2026-3-5",
        "lines":[{"productId":"p-1","name":"Beans","unit":"kg","quantity":3.0,"unitCost":12.34567},
                 {"productId":"p-2","name":"Milk","unit":"l","quantity":1234.5}]})");
    const ReceiveValues start = receiveValuesFor(order, today);
    ASSERT_EQ(start.lines.size(), 2);
    EXPECT_EQ(start.lines.at(0).quantity, qs("3"));
    // The cost is cut to four decimals when it becomes text, and the receipt is built from that
    // text, so 12.34567 is sent as 12.3457 even if the user touches nothing.
    EXPECT_EQ(start.lines.at(0).cost, qs("12.3457"));
    EXPECT_EQ(start.lines.at(1).quantity, qs("1 234.5"));
    // A line without a cost starts with an empty field and not with 0, because an entered 0 is
    // sent as a real unitCost of 0.
    EXPECT_EQ(start.lines.at(1).cost, QString());
    EXPECT_FALSE(start.lines.at(0).bestBefore);
    EXPECT_EQ(start.invoice.number, QString());
    EXPECT_EQ(start.invoice.date, today) << "an unreadable invoice date: today";
    EXPECT_EQ(
        invoiceValuesFor(record(R"({"invoiceDate":"2026-03-05","invoiceNumber":"A-1"})"), today)
            .date,
        QDate(2026, 3, 5));

    // Confirming at once sends the ordered quantities; a line without a price has no unitCost.
    EXPECT_EQ(json::toText(*receiptLines(start)),
              qs(R"([{"productId":"p-1","receivedQuantity":3,"unitCost":12.3457},)"
                 R"({"productId":"p-2","receivedQuantity":1234.5}])"));

    const struct
    {
        // An empty, blank or negative quantity or a lone point fails the step, but 0 is valid and
        // is sent, as an item may not have arrived at all.
        const char *quantity;
        // Blank means no price and leaves unitCost out. A comma works as the decimal sign and
        // blanks may group digits, so "1250,5" and "1 250.5" both send 1250.5; a negative number
        // or letters fail the step.
        const char *cost;
        std::optional<QDate> bestBefore;
        const char *sent; // the first line as sent; nullptr: the step fails
    } cases[] = {
        {"", "", std::nullopt, nullptr},
        {"  ", "", std::nullopt, nullptr},
        {".", "", std::nullopt, nullptr},
        {"-1", "", std::nullopt, nullptr},
        {"0", "", std::nullopt, R"({"productId":"p-1","receivedQuantity":0})"},
        {"5", "-5", std::nullopt, nullptr},
        {"5", "abc", std::nullopt, nullptr},
        {"5",
         "1250,5",
         std::nullopt,
         R"({"productId":"p-1","receivedQuantity":5,"unitCost":1250.5})"},
        {"5",
         "1 250.5",
         std::nullopt,
         R"({"productId":"p-1","receivedQuantity":5,"unitCost":1250.5})"},
        {"5", "0", std::nullopt, R"({"productId":"p-1","receivedQuantity":5,"unitCost":0})"},
        // Above the ordered 3: accepted.
        {"10 000",
         " ",
         QDate(2027, 1, 31),
         R"({"productId":"p-1","receivedQuantity":10000,"expiresAt":"2027-01-31"})"},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh copy and changes the first line only. The second line
        // stays valid, so a failure can come only from the texts under test.
        ReceiveValues v = start;
        v.lines[0].quantity = qs(c.quantity);
        v.lines[0].cost = qs(c.cost);
        v.lines[0].bestBefore = c.bestBefore;
        const std::optional<boost::json::array> lines = receiptLines(v);
        if (!c.sent) {
            EXPECT_FALSE(lines) << c.quantity << " / " << c.cost;
            continue;
        }
        // Stops here when there is no result, since the next check reads the first line out of it.
        ASSERT_TRUE(lines) << c.quantity << " / " << c.cost;
        EXPECT_EQ(json::toText(lines->at(0)), qs(c.sent)) << c.quantity << " / " << c.cost;
    }
    // A failing second line fails the whole step.
    ReceiveValues v = start;
    // The first line is still valid here, so this shows that no partial receipt is built from the
    // good lines.
    v.lines[1].quantity = QString();
    EXPECT_FALSE(receiptLines(v));

    // The guard compares trimmed texts: blanks around a value are no change.
    ReceiveValues padded = start;
    padded.lines[0].quantity = qs(" 3 ");
    padded.invoice.number = qs("  ");
    EXPECT_EQ(receiveSnapshot(padded), receiveSnapshot(start));
    // The best before day is part of the snapshot, so setting one counts as a change even with all
    // texts as they were.
    padded.lines[1].bestBefore = QDate(2027, 1, 1);
    EXPECT_NE(receiveSnapshot(padded), receiveSnapshot(start));
}

// ---- the state against the stand-in ------------------------------------------------------------

RosterUser manager()
{
    RosterUser u;
    // Comes back as userId in the PATCH bodies the tests compare.
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    // Without this permission the state would offer no actions, and the checks on actions() would
    // fail.
    u.permissions << qs("suppliers.manage");
    return u;
}

// The pattern with its placeholder, not a real path: requests are logged, counted and given faults
// under it. Reading and changing orders share it, so a check or a fault has to name the method as
// well.
const QString OrdersRoute = QStringLiteral("/api/pos/:locationId/purchase-orders");

// States made in one test share the fixture's server, so a later one loads what an earlier one
// stored. The invoice test relies on this: its second state finds po-1 already ordered.
class DetailState : public ApiFixture
{
protected:
    // Gives back a state that has not loaded anything; the caller runs load() itself and can set a
    // fault first.
    std::unique_ptr<PurchaseOrderDetailState> make(const char *id = "po-1")
    {
        auto state = std::make_unique<PurchaseOrderDetailState>(
            TovuApi(server.locationId()), manager(), qs(id));
        // A fixed day makes the default invoice date predictable: the expected bodies contain
        // "2026-03-09".
        state->setToday([] { return QDate(2026, 3, 9); });
        return state;
    }

    // Waits until the task has finished, so the checks after it see the result of the action and
    // of the reload that follows it.
    void run(QCoro::Task<void> task) { test::await(std::move(task)); }

    // The body of the last PATCH of the orders.
    QString lastPatch()
    {
        const QList<standin::HttpRequest> log = server.http().requests();
        // Searched from the newest request back, because the reload after an action puts a GET
        // behind the PATCH. The body is compared as text, so the order of its keys counts too; an
        // empty string means no PATCH was sent.
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->method == qs("PATCH") && it->route == OrdersRoute)
                return QString::fromUtf8(it->body);
        return QString();
    }

    QString statusOf(const char *id)
    {
        for (const auto &v : server.state().at("office").at("purchase-orders").as_array())
            if (json::optionalString(v.as_object(), "id") == qs(id))
                return json::optionalString(v.as_object(), "status").value_or(QString());
        return QString();
    }
};

TEST_F(DetailState, SendCancelAndTheInvoiceEachSendTheirRequest)
{
    auto state = make();
    run(state->load());
    ASSERT_TRUE(state->record());
    EXPECT_EQ(state->actions(),
              (QList<OrderAction>{OrderAction::Send, OrderAction::Receive, OrderAction::Cancel}));
    EXPECT_FALSE(state->hasChanged());

    run(state->markOrdered());
    EXPECT_EQ(lastPatch(), qs(R"({"userId":"u-head","id":"po-1","action":"order"})"));
    EXPECT_TRUE(state->hasChanged());
    EXPECT_FALSE(state->busy());
    // The new status arrives by the reload after the PATCH, not by a change made locally to the
    // record.
    EXPECT_EQ(json::optionalString(*state->record(), "status"), qs("ordered")) << "reloaded";

    // Cancel asks first; a "no" sends nothing.
    int asked = 0;
    bool answer = false;
    // The callback holds asked and answer by reference, so both have to outlive the last cancel()
    // that may call it.
    state->setConfirmCancel([&]() -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    });
    // Counted instead of looking at lastPatch(), which would still return the earlier "order"
    // request if nothing new was sent.
    const int patches = server.http().countRequests(qs("PATCH"), OrdersRoute);
    run(state->cancel());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server.http().countRequests(qs("PATCH"), OrdersRoute), patches);

    // The received order's invoice: a typed number and today's day, as the order had no date.
    auto received = make();
    run(received->load());
    // Confirms the receipt with the values offered, which is enough to bring the order to the
    // status that allows an invoice edit.
    received->setAskReceipt(
        [](ReceiveValues v) -> QCoro::Task<std::optional<ReceiveValues>> { co_return v; });
    run(received->receive());
    ASSERT_EQ(statusOf("po-1"), qs("received"));
    std::optional<InvoiceValues> offered;
    // Keeps the values as offered before changing them, so the proposed day can be checked apart
    // from the request. The blanks around B-7 must be gone in the body.
    received->setAskInvoice([&](InvoiceValues v) -> QCoro::Task<std::optional<InvoiceValues>> {
        offered = v;
        v.number = qs("  B-7 ");
        co_return v;
    });
    // The receipt stored today's invoice date; an order without one gets today's key too.
    server.state()
        .at("office")
        .at("purchase-orders")
        .as_array()
        .at(0)
        .as_object()
        .erase("invoiceDate");
    // The state still holds the record with its date; loading again makes it see the order without
    // one.
    run(received->load());
    run(received->editInvoice());
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->date, QDate(2026, 3, 9));
    EXPECT_EQ(lastPatch(),
              qs(R"({"userId":"u-head","id":"po-1","action":"invoice","invoiceNumber":"B-7",)"
                 R"("invoiceDate":"2026-03-09"})"));

    // A dismissed dialog sends nothing.
    received->setAskInvoice(
        [](InvoiceValues) -> QCoro::Task<std::optional<InvoiceValues>> { co_return std::nullopt; });
    const int before = server.http().countRequests(qs("PATCH"), OrdersRoute);
    run(received->editInvoice());
    EXPECT_EQ(server.http().countRequests(qs("PATCH"), OrdersRoute), before);
}

TEST_F(DetailState, TheReceiptBodyAndARefusedOne)
{
    auto state = make();
    run(state->load());
    state->setAskReceipt([](ReceiveValues v) -> QCoro::Task<std::optional<ReceiveValues>> {
        v.invoice.number = qs(" A-15 ");
        v.lines[0].bestBefore = QDate(2027, 1, 31);
        co_return v;
    });
    // Connected before the action, as a spy records only the signals emitted after it was made.
    QSignalSpy failed(state.get(), &PurchaseOrderDetailState::failed);
    server.http().setFault(
        qs("PATCH"),
        OrdersRoute,
        standin::Fault{.status = 409,
                       .body = QByteArray(R"({"message":"Поставка уже принята"})"),
                       .times = 1});
    run(state->receive());
    ASSERT_EQ(failed.size(), 1);
    // The server's own message reaches the user unchanged, unlike the 503 case below, which shows
    // the no-connection text.
    EXPECT_EQ(failed.at(0).at(0).toString(), qs("Поставка уже принята"));
    EXPECT_FALSE(state->hasChanged());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(statusOf("po-1"), qs("draft"));
    EXPECT_EQ(json::optionalString(*state->record(), "status"), qs("draft"));

    // The same dialog answer is sent again. The order goes from draft to received without being
    // marked as ordered first; quantity 5 and cost 280000 are the offered values, and the number
    // is sent trimmed.
    run(state->receive());
    EXPECT_EQ(
        lastPatch(),
        qs(R"({"userId":"u-head","id":"po-1","action":"receive","lines":[)"
           R"({"productId":"p-coffee-beans","receivedQuantity":5,"unitCost":280000,)"
           R"("expiresAt":"2027-01-31"}],"invoiceNumber":"A-15","invoiceDate":"2026-03-09"})"));
    EXPECT_TRUE(state->hasChanged());
    EXPECT_EQ(state->actions(), QList<OrderAction>{OrderAction::EditInvoice});
}

TEST_F(DetailState, FailuresKeepWhatIsShown)
{
    // An answer without the order, or an order that cannot be shown: the error view's text.
    const struct
    {
        int status;
        const char *body;
        // The English no-connection text is only a key, swapped below for the fallback record's
        // text; any other text is the server's message and is expected word for word.
        const char *error;
    } loads[] = {
        {200, R"({"ok":true})", "No connection to the server"},
        {200, R"({"purchaseOrder":{"status":"draft","lines":[]}})", "No connection to the server"},
        {200,
         R"({"purchaseOrder":{"status":"draft","supplier":{},"lines":{}}})",
         "No connection to the server"},
        {404, R"({"message":"Заказ не найден"})", "Заказ не найден"},
        {503, R"({})", "No connection to the server"},
    };
    for (const auto &c : loads) {
        // Set before load() and used up by it, so the retry at the end of the same round gets the
        // real order. A 200 is no success by itself: an answer with no order, no supplier or lines
        // that are not an array ends in the error view.
        server.http().setFault(
            qs("GET"),
            OrdersRoute,
            standin::Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        auto state = make();
        QObject parent;
        run(state->load());
        EXPECT_FALSE(state->record()) << c.body;
        ASSERT_TRUE(state->error()) << c.body;
        // The state has no scope: its texts are the fallback record's.
        const QString expected = qs(c.error) == qs("No connection to the server")
                                     ? purchaseOrdersL(nullptr).noConnection
                                     : qs(c.error);
        EXPECT_EQ(*state->error(), expected) << c.body;
        run(state->retry());
        EXPECT_FALSE(state->error()) << "the retry clears it and loads";
        EXPECT_TRUE(state->record());
    }

    // 503 on an action: the no-connection toast, the record kept, nothing changed.
    auto state = make();
    run(state->load());
    QSignalSpy failed(state.get(), &PurchaseOrderDetailState::failed);
    server.http().setFault(qs("PATCH"),
                           OrdersRoute,
                           standin::Fault{.status = 503, .body = QByteArray("{}"), .times = 1});
    run(state->markOrdered());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), purchaseOrdersL(nullptr).noConnection);
    // A failed action is reported by the signal alone. The error view is kept for failed loads, so
    // the order stays on screen.
    EXPECT_TRUE(state->record());
    EXPECT_FALSE(state->error());
    EXPECT_FALSE(state->hasChanged());

    // A reload failing after a success: the error view, the last record (and its actions) kept,
    // and the visit still counts as a change.
    server.http().setFault(qs("GET"),
                           OrdersRoute,
                           standin::Fault{.status = 503, .body = QByteArray("{}"), .times = 1});
    // The PATCH succeeds this time and the fault hits the GET that follows. The server then holds
    // the order as ordered, while the state still shows the draft it loaded before.
    run(state->markOrdered());
    EXPECT_TRUE(state->hasChanged());
    ASSERT_TRUE(state->error());
    EXPECT_EQ(json::optionalString(*state->record(), "status"), qs("draft"));
    // The three actions of a draft, since they follow the kept record and not the status on the
    // server.
    EXPECT_EQ(state->actions().size(), 3);
    EXPECT_FALSE(state->busy());
}

} // namespace
