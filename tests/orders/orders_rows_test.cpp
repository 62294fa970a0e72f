// What a row of the active orders, a pill and a delivery card show, from the server's rows: where
// an order is served and through which channel, its item summary, its timing against the cook
// times, its status, its due, and the delivery card per status and payment. English texts.

#include "orders_rows.h"

#include "api_json.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/orders_l10n.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tovu;
using boost::json::object;

namespace {

// The literals below hold UTF-8 text such as "№", "½" and Cyrillic. Converting them here lets the
// checks compare whole QStrings and not bytes.
QString q(const char *s)
{
    return QString::fromUtf8(s);
}

// Turns a JSON literal into the object the row functions take. The text must hold an object at its
// top level, so an array is wrapped in one first, as the items test does.
object row(std::string_view text)
{
    return json::asObject(json::parse(text), "row");
}

// The feed that context() uses unless a test passes another. Its label for "wolt" is "Wolt
// Market", which differs from the fixed name "Wolt", so a check can tell which of the two was
// shown.
const Menu &feed()
{
    // Static because context() stores the address of the returned menu: the object has to outlive
    // the rows built from it. It is parsed on the first call and shared afterwards.
    static const Menu menu = Menu::fromJson(row(R"({"currency":"UZS","categories":[],
        "products":[],"aggregators":[{"key":"wolt","label":"Wolt Market"}],
        "tables":[{"id":"t-1","name":"1"}]})"));
    return menu;
}

// Noon in the system's own zone. The row functions show local time, so an order created 30 minutes
// earlier reads 11:30 whatever zone the machine is set to.
const QDateTime Now(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::systemTimeZone());

// Builds the context afresh for each call. It holds pointers to the texts and the menu, not
// copies, so a menu passed in must live as long as the context is in use. A null menu stands for a
// till that has no feed yet.
OrdersRowContext context(const QString &language = QStringLiteral("en"), const Menu *menu = &feed())
{
    OrdersRowContext c;
    c.language = language;
    c.t = &ordersL(language);
    c.l = &generalL(language);
    c.menu = menu;
    c.now = Now;
    return c;
}

// The order created `minutes` before Now, with the cook times of its items.
object timed(double minutes, std::string_view items, std::string_view extra = "")
{
    // Minutes may be fractional: 7.5 gives 450000 ms, so the order dates from 11:52:30 local time.
    // The moment is written in UTC with milliseconds, so the text carries its own zone and the
    // code under test has to convert it back.
    const QString created
        = Now.addMSecs(-qint64(minutes * 60000)).toUTC().toString(Qt::ISODateWithMs);
    // `items` is a whole JSON array, while `extra` is pasted in after it as it is. A non-empty
    // `extra` must therefore start with a comma, or the text won't parse.
    std::string text = "{\"createdAt\":\"" + created.toStdString()
                       + "\",\"items\":" + std::string(items) + std::string(extra) + "}";
    return row(text);
}

} // namespace

// The place is the table name, then delivery, then takeaway, then the source, and at last "No
// table". The channel looks at the source alone: the first case has a table, a delivery and the
// takeaway mark, so its place is "5", yet its channel is still "Wolt Market".
TEST(OrdersRows, WhereAndChannelTakeTheFirstThatApplies)
{
    struct Case
    {
        const char *order;
        const char *where;
        // No value means that the order has no channel at all, which is not the same as a channel
        // with an empty label.
        std::optional<const char *> channel;
    };
    // Keys missing from the feed, such as "express24", get a fixed name, and an unknown key
    // becomes "Online". "pos" and "own_delivery" are not channels, so they give neither a place
    // nor a label. A null table name and a false takeaway count as absent.
    const Case cases[] = {
        {R"({"tableName":"5","delivery":{},"takeaway":true,"source":"wolt"})", "5", "Wolt Market"},
        {R"({"delivery":{"address":"x"},"takeaway":true})", "Delivery", std::nullopt},
        {R"({"takeaway":true,"source":"pos"})", "Takeaway", std::nullopt},
        {R"({"source":"wolt"})", "Wolt Market", "Wolt Market"}, // the feed's label wins
        {R"({"source":"express24"})", "Express24", "Express24"},
        {R"({"source":"yandex_eats"})", "Yandex Eats", "Yandex Eats"},
        {R"({"source":"somewhere"})", "Online", "Online"},
        {R"({"source":"pos"})", "No table", std::nullopt},
        {R"({"source":"own_delivery"})", "No table", std::nullopt},
        {R"({"takeaway":false,"tableName":null})", "No table", std::nullopt},
        {R"({"tableName":7})", "7", std::nullopt}, // a wrong kind still shows
    };
    for (const Case &c : cases) {
        // All cases fail on the same source lines, so the trace adds the order's JSON to the
        // message.
        SCOPED_TRACE(c.order);
        const object order = row(c.order);
        EXPECT_EQ(orderWhere(order, context()), q(c.where));
        const auto channel = orderChannel(order, context());
        EXPECT_EQ(channel.has_value(), c.channel.has_value());
        // The line above has already reported a mismatch without ending the test. This guard keeps
        // the loop from reading an optional that is empty.
        if (channel && c.channel) {
            EXPECT_EQ(*channel, q(*c.channel));
        }
    }
    // Without a feed a known key keeps its fixed name.
    EXPECT_EQ(orderWhere(row(R"({"source":"wolt"})"), context(QStringLiteral("en"), nullptr)),
              q("Wolt"));
}

// A missing quantity counts as 1, and a whole number loses its fraction, so 2.0 prints as 2. A
// weight in kg has three decimals and a comma, and it takes no "×". A name without the shown
// language falls back to Russian, then to English ahead of Turkish.
TEST(OrdersRows, ItemsLineShowsQuantitiesWeightsHalvesAndNamesInTheLanguage)
{
    struct Case
    {
        const char *language;
        const char *items;
        const char *line;
    };
    // In the last case the quantity "two" counts as 1 and the null name is empty, which leaves "1×
    // ". The bare 7 is not an item and is skipped without leaving a separator, and "Soup" follows
    // after the comma. A portion of 0.5 puts "½" before the name, while a portion of 1 adds
    // nothing.
    const Case cases[] = {
        {"en", R"([])", ""},
        {"en", R"([{"quantity":2,"name":"Tea"},{"name":"Bread"}])", "2× Tea, 1× Bread"},
        {"en",
         R"([{"quantity":2.0,"name":"Tea"},{"quantity":1.5,"name":"Juice"}])",
         "2× Tea, 1.5× Juice"},
        {"en", R"([{"quantity":0.35,"weightUnit":"kg","name":"Cheese"}])", "0,350 kg Cheese"},
        {"en", R"([{"quantity":250,"weightUnit":"g","name":"Honey"}])", "250 g Honey"},
        {"en",
         R"([{"quantity":1,"portion":0.5,"name":"Plov"},{"portion":1,"name":"Soup"}])",
         "1× ½ Plov, 1× Soup"},
        {"en", R"([{"name":{"ru":"Чай","en":"Tea"}}])", "1× Tea"},
        {"uz", R"([{"name":{"ru":"Чай","en":"Tea"}}])", "1× Чай"},
        {"uz", R"([{"name":{"en":"Tea","tr":"Çay"}}])", "1× Tea"},
        {"en", R"([{"quantity":"two","name":null},7,{"name":"Soup"}])", "1× , 1× Soup"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items);
        const object order = row(std::string(R"({"items":)") + c.items + "}");
        EXPECT_EQ(orderItemsLine(order, context(q(c.language))), q(c.line));
    }
    // Items that are not an array give an empty line, the same result as an empty array.
    EXPECT_EQ(orderItemsLine(row(R"({"items":"none"})"), context()), QString());
}

// The plan is the longest cook time and not the sum: 10.9 and 3 minutes give 10 whole minutes, so
// at minute 5 the text is "5:00". Without thresholds in the row, 7.5 of 10 minutes is already
// yellow and 10 of 10 is red. Thresholds of 50 and 150 on a 20 minute plan move these points to
// minutes 10 and 30, and the countdown runs to the later one: at minute 9 it shows 21:00.
TEST(OrdersRows, TimingCountsDownToTheOverdueMomentAndFallsBackToTheClock)
{
    const QRgb grey = orders_color::Grey, green = orders_color::Green,
               yellow = orders_color::Yellow, red = orders_color::Red;
    struct Case
    {
        const char *what;
        // The order's age at Now. The value 24 * 60 + 90 puts its creation at 10:30 on the day
        // before, so the clock text gains a date: "04.03 10:30".
        double minutes;
        const char *items;
        const char *extra;
        QRgb color;
        // Tells whether the text is a countdown or a clock time. Fifteen minutes into a plan of 10
        // it still counts, as "-5:00". At 109 minutes it has gone back to the creation time,
        // 10:11, while the order stays red and overdue.
        bool countdown;
        bool overdue;
        const char *text;
    };
    const Case cases[] = {
        {"no cook times", 30, R"([{"name":"Tea"}])", "", grey, false, false, "11:30"},
        {"planned 10 at 5",
         5,
         R"([{"cookTimeMinutes":10.9},{"cookTimeMinutes":3}])",
         "",
         green,
         true,
         false,
         "5:00"},
        {"planned 10 at 7.5", 7.5, R"([{"cookTimeMinutes":10}])", "", yellow, true, false, "2:30"},
        {"planned 10 at 10", 10, R"([{"cookTimeMinutes":10}])", "", red, true, true, "0:00"},
        {"planned 10 at 15", 15, R"([{"cookTimeMinutes":10}])", "", red, true, true, "-5:00"},
        {"planned 10 at 109", 109, R"([{"cookTimeMinutes":10}])", "", red, false, true, "10:11"},
        {"thresholds 50/150 at 9",
         9,
         R"([{"cookTimeMinutes":20}])",
         R"(,"warningThresholdPercent":50,"overdueThresholdPercent":150)",
         green,
         true,
         false,
         "21:00"},
        {"thresholds 50/150 at 10",
         10,
         R"([{"cookTimeMinutes":20}])",
         R"(,"warningThresholdPercent":50,"overdueThresholdPercent":150)",
         yellow,
         true,
         false,
         "20:00"},
        {"thresholds 50/150 at 30",
         30,
         R"([{"cookTimeMinutes":20}])",
         R"(,"warningThresholdPercent":50,"overdueThresholdPercent":150)",
         red,
         true,
         true,
         "0:00"},
        {"yesterday, no cook times", 24 * 60 + 90, R"([])", "", grey, false, false, "04.03 10:30"},
        {"absurd cook time", 5, R"([{"cookTimeMinutes":1e300}])", "", green, true, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The current moment is passed in, so the result does not depend on when the test runs.
        const OrderTiming t = orderTiming(timed(c.minutes, c.items, c.extra), Now);
        EXPECT_EQ(t.color.rgba(), c.color);
        EXPECT_EQ(t.countdown, c.countdown);
        EXPECT_EQ(t.overdue, c.overdue);
        // An empty text means "not checked". The cook time of 1e300 uses this: its colour and
        // flags must hold, but no wording is fixed for such a countdown.
        if (*c.text) {
            EXPECT_EQ(t.text, q(c.text));
        }
    }
    // No creation time: no clock, no countdown start; with a plan the countdown runs from 0.
    EXPECT_EQ(orderTiming(row(R"({"items":[]})"), Now).text, QString());
    // "soon" can't be read as a time, so no minutes count as passed and the whole plan of 10
    // minutes is left.
    EXPECT_EQ(
        orderTiming(row(R"({"createdAt":"soon","items":[{"cookTimeMinutes":10}]})"), Now).text,
        q("10:00"));
}

// Rounding is to the nearest second: 125.01 minutes are 7500.6 seconds and show as 125:01, while
// 0.0083 minutes are just under half a second and show as 0:00. Minutes are not folded into hours.
// The sign has to be written apart from the minutes, because -0.25 has zero whole minutes and must
// still read -0:15.
TEST(OrdersRows, FmtRemainSignsMinutesAndSeconds)
{
    const std::pair<double, const char *> cases[] = {{12.5, "12:30"},
                                                     {-0.25, "-0:15"},
                                                     {0, "0:00"},
                                                     {-5, "-5:00"},
                                                     {0.0083, "0:00"},
                                                     {125.01, "125:01"}};
    for (const auto &[minutes, text] : cases)
        EXPECT_EQ(fmtRemain(minutes), q(text)) << minutes;
}

// An unknown status keeps its raw text as the label, with the question icon and grey, so a state
// added on the server stays readable on the till. A row without a status gets the same pill with
// an empty label.
TEST(OrdersRows, StatusPillsKnowThreeStatesAndShowAnyOtherAsItComes)
{
    const OrdersL &t = ordersL(QStringLiteral("en"));
    struct Case
    {
        const char *order;
        OrdersIcon icon;
        const char *label;
        QRgb color;
    };
    const Case cases[] = {
        {R"({"status":"new"})", OrdersIcon::receipt, "New", orders_color::Blue},
        {R"({"status":"in_progress"})", OrdersIcon::fire, "Cooking", orders_color::Yellow},
        {R"({"status":"ready"})", OrdersIcon::checkCircle, "Ready", orders_color::Green},
        {R"({"status":"served_late"})", OrdersIcon::question, "served_late", orders_color::Grey},
        {R"({})", OrdersIcon::question, "", orders_color::Grey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        const OrdersTag tag = orderStatusTag(row(c.order), t);
        EXPECT_EQ(tag.icon, c.icon);
        EXPECT_EQ(tag.label, q(c.label));
        EXPECT_EQ(tag.color.rgba(), c.color);
    }
}

// Amounts come in hundredths of the currency unit: 1250000 shows as 12 500. The due is the total
// less the prepayment, here 1000000, or 10 000. It has U+00A0 between its digit groups, so a line
// break can't cut the number in two.
TEST(OrdersRows, RowShowsItsDueWithUnbreakableGroupsAndItsAccent)
{
    const OrderRow unpaid = orderRow(row(R"({"id":"o-1","number":12,"total":1250000,
        "prepaid":250000,"priority":true})"),
                                     context());
    EXPECT_EQ(unpaid.number, q("№ 12"));
    EXPECT_EQ(unpaid.total, q("12 500 UZS"));
    EXPECT_EQ(unpaid.dueOrPaid, q("due 10\u00A0000"));
    EXPECT_EQ(unpaid.dueOrPaidColor.rgba(), orders_color::Yellow);
    // This order has no cook times, so the yellow bar comes from its priority.
    EXPECT_EQ(unpaid.accent.rgba(), orders_color::Yellow);

    // A paid order that is overdue gets the red bar; a priority one that is overdue stays yellow.
    const object late = timed(20, R"([{"cookTimeMinutes":10}])", R"(,"paidAt":"x","total":100)");
    const OrderRow paid = orderRow(late, context());
    EXPECT_EQ(paid.dueOrPaid, q("Paid"));
    EXPECT_EQ(paid.dueOrPaidColor.rgba(), orders_color::Green);
    EXPECT_EQ(paid.accent.rgba(), orders_color::Red);
    // Both reasons for a bar meet here: twenty minutes on a plan of ten is overdue, and the order
    // has priority. The bar takes the priority colour, and the lateness still shows through the
    // red timing.
    const object urgent = timed(20, R"([{"cookTimeMinutes":10}])", R"(,"priority":true)");
    EXPECT_EQ(orderRow(urgent, context()).accent.rgba(), orders_color::Yellow);
    EXPECT_EQ(orderRow(urgent, context()).timing.color.rgba(), orders_color::Red);
    // With neither reason the accent is fully transparent, so a caller can tell "no bar" by its
    // alpha.
    EXPECT_EQ(orderRow(row(R"({"number":1})"), context()).accent.alpha(), 0);

    // Without a feed the amounts go without a currency.
    EXPECT_EQ(orderRow(row(R"({"total":500000})"), context(QStringLiteral("en"), nullptr)).total,
              q("5 000"));
}

// The due is the total less the prepayment, held within the range of qint64. Signed overflow is
// undefined in C++, so both the conversion from a double and the subtraction have to stop at the
// limits.
TEST(OrdersRows, MoneyOfRowsClampsInsteadOfOverflowing)
{
    struct Case
    {
        const char *order;
        qint64 due;
    };
    // Halves round away from zero: 1000.5 gives 1001 and -1000.5 gives -1001. Text is not read as
    // a number and counts as 0. The value 18446744073709551615 fits only an unsigned 64-bit
    // integer, so it stops at the maximum. The last two cases go past the range in the subtraction
    // itself, one at each end.
    const Case cases[] = {
        {R"({"total":1000,"prepaid":250})", 750},
        {R"({"total":1000.5})", 1001},
        {R"({"total":-1000.5})", -1001},
        {R"({"total":"1000"})", 0},
        {R"({"total":1e300})", std::numeric_limits<qint64>::max()},
        {R"({"total":18446744073709551615})", std::numeric_limits<qint64>::max()},
        {R"({"total":-1e300,"prepaid":1e300})", std::numeric_limits<qint64>::min()},
        {R"({"total":9223372036854775807,"prepaid":-10})", std::numeric_limits<qint64>::max()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(orderDue(row(c.order)), c.due) << c.order;
}

// The status picks the accent and the first pill, and the payment picks the second. An unknown
// status such as "lost" looks like a new delivery, but its card offers payment alone and no
// handing over to a courier.
TEST(OrdersRows, DeliveryCardFollowsItsStatusAndPayment)
{
    struct Case
    {
        const char *delivery;
        QRgb accent;
        const char *title;
        const char *statusPill;
        const char *paymentPill;
        // The parts that exist, one on each line. Name and phone share a line, and an empty phone
        // adds nothing. A customer name that is a number is still shown, as "5".
        const char *detail;
        // The prepayment matters while money is owed. The first two cases have the same 100000
        // prepaid, and the paid one shows no line for it.
        const char *sideLine; // "" for none
        // The order of the keys counts too. An unpaid delivery keeps "pay" after it has been
        // delivered, and a paid and delivered one has no actions left.
        const char *actions;  // keys joined by ","
    };
    const Case cases[] = {
        {R"({"id":"d","number":7,"deliveryStatus":"new","total":5000000,"prepaid":100000,
            "address":"Navoi 12","customerName":"Bekzod","phone":"+998 90",
            "items":[{"name":"Plov"},{"quantity":2.0,"name":{"en":"Tea"}},{"quantity":1.5,"name":"Juice"}]})",
         orders_color::Yellow,
         "№ 7",
         "Waiting for courier",
         "Unpaid",
         "Navoi 12\nBekzod, +998 90\n1× Plov, 2× Tea, 1.5× Juice",
         "prepaid 1\u00A0000",
         "courier,pay"},
        {R"({"id":"d","number":8,"deliveryStatus":"on_the_way","paidAt":"x","prepaid":100000,
            "courierName":"Madina","phone":""})",
         orders_color::Blue,
         "№ 8",
         "On the way",
         "Paid",
         "Courier: Madina",
         "",
         "delivered"},
        {R"({"id":"d","number":9,"deliveryStatus":"delivered","paidAt":"x","at":"soon"})",
         orders_color::Neutral,
         "№ 9",
         "Delivered",
         "Paid",
         "",
         "",
         ""},
        {R"({"id":"d","number":10,"deliveryStatus":"delivered"})",
         orders_color::Neutral,
         "№ 10",
         "Delivered",
         "Unpaid",
         "",
         "",
         "pay"},
        {R"({"id":"d","number":"A-1","deliveryStatus":"lost","items":"none","customerName":5})",
         orders_color::Yellow,
         "№ A-1",
         "Waiting for courier",
         "Unpaid",
         "5",
         "",
         "pay"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delivery);
        const OrdersCard card = deliveryCard(row(c.delivery), context());
        EXPECT_EQ(card.accent.rgba(), c.accent);
        EXPECT_EQ(card.title, q(c.title));
        // Fatal, because the next lines index both tags. The status pill comes first and the
        // payment pill second.
        ASSERT_EQ(card.tags.size(), 2);
        EXPECT_EQ(card.tags[0].label, q(c.statusPill));
        EXPECT_EQ(card.tags[1].label, q(c.paymentPill));
        EXPECT_EQ(card.detail, q(c.detail));
        EXPECT_EQ(card.sideLines.join(QLatin1Char('|')), q(c.sideLine));
        // Joining the keys compares their number, their order and their names in one check, and a
        // failure prints both lists.
        QStringList keys;
        for (const OrdersAction &a : card.actions)
            keys.append(a.key);
        EXPECT_EQ(keys.join(QLatin1Char(',')), q(c.actions));
    }
    const OrdersCard timed
        = deliveryCard(row(R"({"number":3,"at":"2025-03-05T09:30:00Z","total":0})"), context());
    // The row gives the time in UTC and the title shows it in local time. The expected text goes
    // through the same conversion, so the check holds in other zones too.
    const QString local = QDateTime(QDate(2025, 3, 5), QTime(9, 30), Qt::UTC)
                              .toLocalTime()
                              .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(timed.title, q("№ 3 · by ") + local);
    // A total of 0 is still written out and not left empty.
    EXPECT_EQ(timed.amount, q("0 UZS"));
    // last() needs a list that is not empty. This card is unpaid, so it has at least its payment
    // action.
    EXPECT_TRUE(timed.actions.last().primary);
    // Counts the deliveries that are not marked delivered. The row without a status counts as
    // open, so the result is 2 of 3.
    EXPECT_EQ(openDeliveries({row(R"({"deliveryStatus":"delivered"})"),
                              row(R"({"deliveryStatus":"new"})"),
                              row(R"({})")}),
              2);
}

// The border is 1 for the neutral accent and 2 for the other colours tried, which sets apart the
// cards that need attention. The split keeps the given order inside each group: a, x, b, y becomes
// a, b and x, y.
TEST(OrdersRows, CardBorderAndButtonSplit)
{
    EXPECT_EQ(ordersCardBorder(QColor::fromRgba(orders_color::Neutral)), 1);
    EXPECT_EQ(ordersCardBorder(QColor::fromRgba(orders_color::Grey)), 2);
    EXPECT_EQ(ordersCardBorder(QColor::fromRgba(0xFF35353B)), 2);

    // The fourth value marks a dangerous action. Plain and dangerous ones alternate here, so a
    // split that merely cut the list in two would fail.
    const QList<OrdersAction> actions{{q("a"), q("A"), true},
                                      {q("x"), q("X"), false, true},
                                      {q("b"), q("B")},
                                      {q("y"), q("Y"), false, true}};
    const OrdersActionSplit split = splitOrdersActions(actions);
    ASSERT_EQ(split.plain.size(), 2);
    EXPECT_EQ(split.plain[0].key, q("a"));
    EXPECT_EQ(split.plain[1].key, q("b"));
    ASSERT_EQ(split.danger.size(), 2);
    EXPECT_EQ(split.danger[0].key, q("x"));
    EXPECT_EQ(split.danger[1].key, q("y"));
    const OrdersActionSplit onlyDanger = splitOrdersActions({actions[1]});
    EXPECT_TRUE(onlyDanger.plain.isEmpty());
    EXPECT_EQ(onlyDanger.danger.size(), 1);
}

// An empty result leaves the wording to the caller. The refused and queued cards tested below need
// this for "cash", as one says "Cash operation not accepted" and the other "Cash operation".
TEST(OrdersRows, OfflineOperationTitlesByKind)
{
    struct Case
    {
        const char *entry;
        std::optional<const char *> title;
    };
    // A move without its item keeps the title with an empty name. An entry whose kind is missing
    // or is not text is a case without a title, and not an error.
    const Case cases[] = {
        {R"({"_kind":"move_item","item":{"name":{"ru":"Плов","en":"Plov"}}})", "Move: Plov"},
        {R"({"_kind":"move_item"})", "Move: "},
        {R"({"_kind":"merge"})", "Tables merged"},
        {R"({"_kind":"pay_guest","guest":2})", "Guest 2 payment"},
        {R"({"_kind":"cancel_order"})", "Order cancelled"},
        {R"({"_kind":"refund","number":57})", "Refund on check #57"},
        {R"({"_kind":"open_shift"})", "Shift opened"},
        {R"({"_kind":"close_shift"})", "Shift closed"},
        {R"({"_kind":"cash"})", std::nullopt},
        {R"({"_kind":"fire_course"})", std::nullopt},
        {R"({"lines":[]})", std::nullopt},
        {R"({"_kind":5})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const auto title = offlineOpTitle(q("en"), row(c.entry));
        ASSERT_EQ(title.has_value(), c.title.has_value());
        if (title && c.title) {
            EXPECT_EQ(*title, q(*c.title));
        }
    }
}

// A kind that has no title of its own is called a sale, so an unknown operation still gets a card.
// An error that is not text is shown as its JSON, so the reason the server gave is not lost.
TEST(OrdersRows, RejectedCardsTellWhatWasRefusedAndItsMoney)
{
    struct Case
    {
        const char *entry;
        const char *title;
        const char *detail;
        const char *amount;
    };
    // A cash operation takes its money from "amount" and ignores "total": the first case shows 5
    // 000 and not the 9. A total that is missing or is text leaves the amount empty here, where a
    // queued sale shows 0 UZS.
    const Case cases[] = {
        {R"({"_kind":"cash","amount":500000,"total":9,"_error":"Смена закрыта"})",
         "Cash operation not accepted",
         "Смена закрыта",
         "5 000 UZS"},
        {R"({"lines":[],"total":1250000,"_error":"Нет товара"})",
         "Sale not accepted",
         "Нет товара",
         "12 500 UZS"},
        {R"({"_kind":"close_tab","total":300000})", "Bill close not accepted", "", "3 000 UZS"},
        {R"({"_kind":"fire_course","course":2})", "Sale not accepted", "", ""},
        {R"({"_kind":"refund","number":57,"total":"lots"})", "Refund on check #57", "", ""},
        {R"({"_kind":"something_new","_error":{"code":7}})",
         "Sale not accepted",
         R"({"code":7})",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const OrdersCard card = rejectedCard(row(c.entry), context());
        EXPECT_EQ(card.accent.rgba(), orders_color::Red);
        ASSERT_EQ(card.tags.size(), 1);
        EXPECT_EQ(card.tags[0].label, q("Rejected by the server"));
        EXPECT_EQ(card.title, q(c.title));
        EXPECT_EQ(card.detail, q(c.detail));
        EXPECT_EQ(card.amount, q(c.amount));
        // Both actions are there for the unknown kinds as well, so a refused entry can always be
        // retried or hidden.
        ASSERT_EQ(card.actions.size(), 2);
        EXPECT_EQ(card.actions[0].label, q("Retry"));
        EXPECT_TRUE(card.actions[0].primary);
        EXPECT_EQ(card.actions[1].label, q("Hide"));
    }
}

// A queued card is for reading alone: it has no buttons and no side lines. Its lines hold product
// ids, so names and units come from the menu.
TEST(OrdersRows, QueuedCardsNameTheirTableLinesAndMoney)
{
    // Has the products that feed() lacks. The nuts are sold by weight but their unit is "pcs",
    // which is no weight, so their line falls back to kg: 0.5 shows as "0,500 kg".
    static const Menu menu = Menu::fromJson(row(R"({"currency":"UZS","categories":[],
        "products":[{"id":"tea","categoryId":"c","name":{"ru":"Чай","en":"Tea"},"basePrice":100},
                    {"id":"honey","categoryId":"c","name":{"en":"Honey"},"basePrice":5,
                     "soldByWeight":true,"unit":"g"},
                    {"id":"nuts","categoryId":"c","name":{"en":"Nuts"},"basePrice":5,
                     "soldByWeight":true,"unit":"pcs"}],
        "tables":[{"id":"t-1","name":"1"}]})"));
    struct Case
    {
        const char *entry;
        const char *title;
        const char *detail;
        const char *amount;
    };
    // An unknown table leaves the title of a bill close with an empty name, while a sale says "No
    // table" for an unknown id and for none. A product missing from the menu shows as "?". A line
    // that is not an object is skipped, as the "x" after the nuts shows.
    const Case cases[] = {
        {R"({"_kind":"close_tab","tableId":"t-1","total":300000})",
         "Bill close · 1",
         "",
         "3 000 UZS"},
        {R"({"_kind":"close_tab","tableId":"t-9"})", "Bill close · ", "", "0 UZS"},
        {R"({"_kind":"cash","amount":200000})", "Cash operation", "", "2 000 UZS"},
        {R"({"tableId":"t-1","total":100000,"lines":[{"productId":"tea","quantity":2}]})",
         "Sale · 1",
         "2× Tea",
         "1 000 UZS"},
        {R"({"total":100000,"lines":[{"productId":"gone","quantity":1}]})",
         "Sale · No table",
         "1× ?",
         "1 000 UZS"},
        {R"({"tableId":"t-9","lines":[{"productId":"honey","quantity":250},
            {"productId":"nuts","quantity":0.5},"x"]})",
         "Sale · No table",
         "250 g Honey, 0,500 kg Nuts",
         "0 UZS"},
        {R"({"_kind":"refund","number":3,"total":50000})", "Refund on check #3", "", "500 UZS"},
        {R"({"_kind":"pay_guest","guest":1})", "Guest 1 payment", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const OrdersCard card = pendingCard(row(c.entry), context(q("en"), &menu));
        EXPECT_EQ(card.accent.rgba(), orders_color::Grey);
        EXPECT_EQ(ordersCardBorder(card.accent), 2);
        ASSERT_EQ(card.tags.size(), 1);
        EXPECT_EQ(card.tags[0].label, q("Queued"));
        EXPECT_EQ(card.title, q(c.title));
        EXPECT_EQ(card.detail, q(c.detail));
        EXPECT_EQ(card.amount, q(c.amount));
        EXPECT_TRUE(card.actions.isEmpty());
        EXPECT_TRUE(card.sideLines.isEmpty());
    }
}

// A banquet that starts on the day of Now is blue and tagged "Today". One that has an order id was
// already opened, so it gets a tag for that and loses its actions.
TEST(OrdersRows, BanquetCardsMarkTodayTheirPreorderAndPrepayment)
{
    // Takes a day and a time as a person at the till reads them and writes them in UTC, as the
    // server does. The day must be compared after the way back to local time, or a late banquet
    // could land on another date.
    const auto at = [](int daysFromNow, QTime time) {
        return QDateTime(Now.date().addDays(daysFromNow), time, QTimeZone::systemTimeZone())
            .toUTC()
            .toString(Qt::ISODateWithMs)
            .toStdString();
    };
    struct Case
    {
        std::string banquet;
        QRgb accent;
        const char *tags;
        const char *detail;
        const char *amount;
        const char *side;
        const char *actions;
    };
    // The prepayment of 1 is a hundredth of a unit: it rounds to 0 in the text, but the line is
    // there because something was paid. The two empty objects still count as 2 pre-ordered items.
    // A pre-order without lines, or of the wrong kind, adds neither a line nor an amount, and
    // guests given as text are shown as they come.
    const Case cases[] = {
        {R"({"id":"b","startsAt":")" + at(0, QTime(19, 0))
             + R"(","guestName":"Aziza","tableName":"5","guests":12,"guestPhone":"+998",
            "note":"Birthday","prepaid":1,"preorder":{"lines":[{},{}],"total":5000000}})",
         orders_color::Blue,
         "Guests: 12|Today",
         "+998\n«Birthday»\nPre-order: 2 items",
         "50 000 UZS",
         "prepaid 0",
         "open,cancel"},
        {R"({"id":"b","startsAt":")" + at(-1, QTime(20, 0))
             + R"(","guests":"4","note":"","preorder":{"lines":[]},"orderId":"o-1"})",
         orders_color::Neutral,
         "Guests: 4|Opened on the till",
         "",
         "",
         "",
         ""},
        {R"({"id":"b","startsAt":"later","preorder":"none"})",
         orders_color::Neutral,
         "Guests: ",
         "",
         "",
         "",
         "open,cancel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.banquet);
        const OrdersCard card = banquetCard(row(c.banquet), context());
        EXPECT_EQ(card.accent.rgba(), c.accent);
        QStringList tags;
        for (const OrdersTag &t : card.tags)
            tags.append(t.label);
        EXPECT_EQ(tags.join(QLatin1Char('|')), q(c.tags));
        EXPECT_EQ(card.detail, q(c.detail));
        EXPECT_EQ(card.amount, q(c.amount));
        EXPECT_EQ(card.sideLines.join(QLatin1Char('|')), q(c.side));
        QStringList keys;
        for (const OrdersAction &a : card.actions)
            keys.append(a.key);
        EXPECT_EQ(keys.join(QLatin1Char(',')), q(c.actions));
    }
    // The title: start, guest and table, each only when there is one.
    const QString start = QDateTime(Now.date(), QTime(19, 0)).toString(q("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(banquetCard(row(cases[0].banquet), context()).title, start + q(" · Aziza · 5"));
    // The title takes the guest's name as it stands, so a name of two spaces still brings its
    // separator. The cancel question further down trims the name first.
    const std::string bare = R"({"startsAt":")" + at(0, QTime(19, 0)) + R"(","guestName":"  "})";
    EXPECT_EQ(banquetCard(row(bare), context()).title, start + q(" ·   "));
    const std::string alone = R"({"startsAt":")" + at(0, QTime(19, 0)) + R"("})";
    EXPECT_EQ(banquetCard(row(alone), context()).title, start);
    // Cancelling is the second action and carries the danger mark, which splitOrdersActions() uses
    // to set it apart.
    EXPECT_TRUE(banquetCard(row(alone), context()).actions[1].danger);

    struct Question
    {
        const char *banquet;
        const char *title;
        const char *message;
    };
    // A blank name gives the question without a name. The message depends on the raw prepayment
    // and not on its text: 1 shows as 0 UZS and still asks for the refund to be made.
    const Question questions[] = {
        {R"({"guestName":"  Aziza "})",
         "Cancel the “Aziza” banquet?",
         "The booking and pre-order will be cancelled."},
        {R"({"guestName":"   ","prepaid":1})",
         "Cancel the banquet?",
         "A 0 UZS prepayment was taken for this banquet. Refund it to the guest separately (cash "
         "out)."},
        {R"({"prepaid":250000})",
         "Cancel the banquet?",
         "A 2 500 UZS prepayment was taken for this banquet. Refund it to the guest separately "
         "(cash out)."},
    };
    for (const Question &c : questions) {
        const BanquetCancelQuestion question = banquetCancelQuestion(row(c.banquet), context());
        EXPECT_EQ(question.title, q(c.title)) << c.banquet;
        EXPECT_EQ(question.message, q(c.message)) << c.banquet;
    }
}

// An unpaid check writes its items by the same rules as an order row: half a kilogram is "0,500
// kg" and a missing quantity is 1. Items of the wrong kind give an empty line.
TEST(OrdersRows, UnpaidChecksShowTheirItemsAndTable)
{
    const object check = row(R"({"number":4,"items":[{"quantity":2,"name":{"en":"Tea"}},
        {"quantity":0.5,"weightUnit":"kg","name":"Cheese"},{"name":"Bread"}]})");
    EXPECT_EQ(checkItemsLine(check, context()), q("2× Tea, 0,500 kg Cheese, 1× Bread"));
    EXPECT_EQ(checkTable(check, context()), q("No table"));
    EXPECT_EQ(checkTable(row(R"({"tableName":"Terrace 2"})"), context()), q("Terrace 2"));
    EXPECT_EQ(checkItemsLine(row(R"({"items":"x"})"), context()), QString());
}
