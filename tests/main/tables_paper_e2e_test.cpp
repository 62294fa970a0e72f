// The tables screen's paper against the in-process stand-in: the pre-check of a busy table printed
// on the loopback receipt printer and, once its record is replayed, the table reading "Bill
// requested"; the next course fired once with its tickets on the station printers; the same with
// the server out of reach (queued, tickets at once, delivered once); a 500 answer to a fire taken
// as a refusal.

#include "floor/floor_fixture.h"

#include "fake_printer.h"
#include "floor_tables_screen.h"
#include "i18n.h"
#include "standin_server.h"

#include <QTest>

#include "i18n/floor_l10n.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using standin::Fault;

namespace {

class TablesPaper : public FloorServerFixture
{
protected:
    void SetUp() override
    {
        FloorServerFixture::SetUp();
        hot.listen();
        cold.listen();
        bar.listen();
        startFloor({QStringLiteral("order.pay")},
                   [this] { stationsPrintTo(server.menu(), hot, cold, bar); });
    }

    // An order on the table with plov now and samsa held for the second course.
    QString order(const char *tableId)
    {
        const boost::json::object body = orderWithASecondCourse(Loc, tableId);
        const QString uuid = json::qstr(body.at("clientUuid").as_string());
        await(store().enqueueOrder(body));
        await(store().flush());
        EXPECT_TRUE(waitUntil([&] { return store().outbox().empty(); }, 10s));
        await(store().refreshTables());
        return uuid;
    }
    MenuTable table(const char *id) const { return *state->tableById(QString::fromUtf8(id)); }
    int fires()
    {
        return server.http().countRequests(Post,
                                           QStringLiteral("/api/orders/:orderId/fire-course"));
    }
    static QString printed(const FakeTcpPrinter &printer) { return printedText(printer); }

    const QString Post = QStringLiteral("POST");
    FakeTcpPrinter hot, cold, bar;
};

} // namespace

TEST_F(TablesPaper, APreCheckPrintsAndTheTableReadsBillRequested)
{
    order("t-main-1");
    const boost::json::object *row = state->row(QStringLiteral("t-main-1"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(tileStateOf(row, true), TileState::cooking);
    script->printPresses = {1};
    await(state->preCheck(table("t-main-1")));
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 1; }, 10s));
    const QString bill = printed(receipt);
    EXPECT_TRUE(bill.contains(QStringLiteral("ГОСТЕВОЙ СЧЁТ"))) << bill.toStdString();
    EXPECT_TRUE(bill.contains(QStringLiteral("63 000"))) << bill.toStdString();
    EXPECT_TRUE(bill.contains(QStringLiteral("Bekzod Aliev"))) << "the tab's waiter";

    await(store().flush());
    ASSERT_TRUE(waitUntil([&] { return store().outbox().empty(); }, 10s));
    await(store().refreshTables());
    row = state->row(QStringLiteral("t-main-1"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(tileStateOf(row, true), TileState::billRequested);
    EXPECT_EQ(tileStateText(nullptr, TileState::billRequested),
              floorL(QStringLiteral("ru")).billRequested);
}

TEST_F(TablesPaper, TheNextCourseIsFiredOnceOnlineAndDeliveredOnceFromTheOutbox)
{
    order("t-main-1");
    await(state->fireNextCourse(table("t-main-1")));
    EXPECT_EQ(fires(), 1);
    ASSERT_TRUE(waitUntil([&] { return !hot.documents().isEmpty(); }, 10s));
    EXPECT_TRUE(printed(hot).contains(QStringLiteral("Самса"))) << printed(hot).toStdString();
    EXPECT_FALSE(printed(hot).contains(QStringLiteral("Плов"))) << "the first course went before";
    EXPECT_TRUE(store().outbox().empty());
    // Fired: nothing is held any more.
    script->toasts.clear();
    await(state->fireNextCourse(table("t-main-1")));
    EXPECT_EQ(fires(), 1);
    ASSERT_FALSE(script->toasts.isEmpty());
    EXPECT_EQ(script->toasts.last().first, floorL(state.get()).allCoursesSent);

    // The server out of reach: queued, the tickets printed at once, delivered once when back.
    order("t-main-2");
    const std::optional<boost::json::object> kept = await(state->tab(table("t-main-2"), false));
    ASSERT_TRUE(kept.has_value()) << "a copy of the tab for the offline fall-back";
    hot.clear();
    setApiBase(closedLoopbackBase());
    await(state->fireNextCourse(table("t-main-2")));
    ASSERT_EQ(store().outbox().size(), 1);
    EXPECT_EQ(store().outbox().front().at("_kind"), "fire_course");
    ASSERT_TRUE(waitUntil([&] { return !hot.documents().isEmpty(); }, 10s));
    EXPECT_TRUE(printed(hot).contains(QStringLiteral("Самса")));
    ASSERT_TRUE(waitUntil([&] { return !store().replaying(); }, 10s));
    setApiBase(server.baseUrl());
    await(store().flush());
    ASSERT_TRUE(waitUntil([&] { return store().outbox().empty(); }, 10s));
    await(store().flush());
    EXPECT_EQ(fires(), 2);
}

TEST_F(TablesPaper, AServerErrorToAFireIsARefusal)
{
    // Whatever the 500 answer holds, even nothing readable: a refusal, nothing queued or printed.
    struct Case
    {
        const char *name;
        QByteArray body;
        QString toast;
    };
    const QString serverError = QStringLiteral("Ошибка сервера (500)");
    const Case cases[] = {
        {"with a message",
         QByteArray(R"({"message":"Кухня недоступна"})"),
         QStringLiteral("Кухня недоступна")},
        {"empty", QByteArray(), serverError},
        {"an HTML page", QByteArray("<html>Internal Server Error</html>"), serverError},
        {"cut short", QByteArray(R"({"message":"Кух)"), serverError},
    };
    const char *tables[] = {"t-main-1", "t-main-2", "t-main-3", "t-main-4"};
    int at = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *tableId = tables[at++];
        order(tableId);
        script->toasts.clear();
        hot.clear();
        const int before = fires();
        server.http().setFault(Post,
                               QStringLiteral("/api/orders/:orderId/fire-course"),
                               Fault{.status = 500, .body = c.body, .times = 1});
        await(state->fireNextCourse(table(tableId)));
        EXPECT_EQ(fires(), before + 1) << "asked once";
        ASSERT_FALSE(script->toasts.isEmpty());
        EXPECT_TRUE(script->toasts.last().second) << "an error";
        EXPECT_EQ(script->toasts.last().first, c.toast);
        EXPECT_TRUE(store().outbox().empty()) << "nothing queued";
        QTest::qWait(100);
        EXPECT_TRUE(hot.documents().isEmpty()) << "nothing fired, nothing printed";
    }
}
