// The till's own order numbers: one counter per cash shift that survives a restart and starts
// again only after the shift ended, and the number the server answers a delivered order with.

#include "offline/offline_fixture.h"

#include "standin_server.h"

using namespace tovu;
using namespace tovu::test;

namespace {

const QString Loc = QStringLiteral("loc-1");

std::optional<QString> shiftOf(const char *id)
{
    return id ? std::optional<QString>(QString::fromLatin1(id)) : std::nullopt;
}

struct Step
{
    const char *shift; // nullptr: no shift open
    int expected;      // the number taken; a negative one is given back instead
};

struct CounterCase
{
    const char *name;
    std::vector<Step> steps;
};

TEST(OrderCounter, NumbersRunOnWithinAShiftAndStartAgainAfterIt)
{
    const std::vector<CounterCase> cases = {
        {"one shift counts up", {{"s1", 1}, {"s1", 2}, {"s1", 3}}},
        {"a new shift starts at 1", {{"s1", 1}, {"s1", 2}, {"s2", 1}, {"s2", 2}}},
        // The order that opens the shift was numbered before it: the shift goes on from there.
        {"numbers before the shift carry on", {{nullptr, 1}, {"s1", 2}, {"s1", 3}}},
        {"after the shift closed", {{"s1", 1}, {"s1", 2}, {nullptr, 1}, {"s2", 2}}},
        {"the last number comes back", {{"s1", 1}, {"s1", 2}, {"s1", -2}, {"s1", 2}}},
        {"an older one does not", {{"s1", 1}, {"s1", 2}, {"s1", -1}, {"s1", 3}}},
        {"nor one of an ended shift", {{"s1", 1}, {"s2", -1}, {"s2", 1}, {"s2", 2}}},
    };
    for (const CounterCase &c : cases) {
        SCOPED_TRACE(c.name);
        OrderCounter counter;
        for (const Step &s : c.steps) {
            if (s.expected < 0) {
                counter.giveBack(-s.expected, shiftOf(s.shift));
                continue;
            }
            EXPECT_EQ(counter.peek(shiftOf(s.shift)), s.expected);
            EXPECT_EQ(counter.take(shiftOf(s.shift)), s.expected);
        }
        // What was stored reads back as the same counter.
        EXPECT_EQ(OrderCounter::fromJson(counter.toJson()), counter);
    }
}

TEST(OrderCounter, AStoredValueItCannotReadStartsAtOne)
{
    for (const char *stored : {R"(null)",
                               R"([])",
                               R"({"shiftId":"s1","next":0})",
                               R"({"shiftId":"s1","next":2.5})",
                               R"({"shiftId":"s1","next":"7"})",
                               R"({"shiftId":"s1","next":1e12})"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(OrderCounter::fromJson(json::parse(stored)).peek(QStringLiteral("s1")), 1);
    }
    EXPECT_EQ(OrderCounter::fromJson(json::parse(R"({"shiftId":"s1","next":7})"))
                  .peek(QStringLiteral("s1")),
              7);
}

class OrderNumbers : public OfflineFixture
{
protected:
    void startStore(bool shiftOpen = true)
    {
        if (shiftOpen)
            prefs().setString(key(Loc, QStringLiteral("shift")),
                              QStringLiteral(R"({"id":"shift-1"})"));
        test::await(store().start(Loc));
    }
    // A new program on the same device: a fresh store on the same preferences.
    void restart()
    {
        OfflineStore::resetInstanceForTests();
        store().setClock([this] { return clock; });
        store().setAutomaticSync(false);
        test::await(store().start(Loc));
    }
};

} // namespace

TEST_F(OrderNumbers, TheCounterSurvivesARestartAndClearingTheLocation)
{
    startStore();
    EXPECT_EQ(store().takeOrderNumber(), 1);
    EXPECT_EQ(store().takeOrderNumber(), 2);
    restart();
    EXPECT_EQ(store().takeOrderNumber(), 3);
    // Unpairing and pairing again on the same shift does not give 1 once more.
    test::await(store().clear());
    prefs().setString(key(Loc, QStringLiteral("shift")), QStringLiteral(R"({"id":"shift-1"})"));
    test::await(store().start(Loc));
    EXPECT_EQ(store().nextOrderNumber(), 4);
}

TEST_F(OrderNumbers, ADeliveredOrderKeepsTheNumberTheServerGaveIt)
{
    standin::StandinServer server;
    ASSERT_NE(server.listen(), 0);
    setApiBase(server.baseUrl());
    startStore(false);
    // No shift on the order: the server numbers it itself, whatever the till's number was.
    auto entry
        = obj(R"({"clientUuid":"c-1","number":1,"locationId":"loc-1","lines":[],"subtotal":0,)"
              R"("discount":0,"total":0,"payments":[],"source":"pos"})");
    test::await(store().enqueueOrder(entry));
    ASSERT_TRUE(test::waitUntil([&] { return store().outbox().empty(); }));
    const auto &held = server.state().at("orders").as_object().at("c-1").as_object();
    ASSERT_TRUE(held.at("number").is_int64());
    EXPECT_EQ(store().serverOrderNumber(QStringLiteral("c-1")), held.at("number").as_int64());
    EXPECT_EQ(store().serverOrderNumber(QStringLiteral("c-unknown")), std::nullopt);
}

TEST(OrderNumbersOffline, AQueuedTableOrderNumbersTheTablesBill)
{
    const auto entry = [](const char *uuid, int number) {
        return boost::json::object{{"clientUuid", uuid},
                                   {"number", number},
                                   {"tableId", "t-1"},
                                   {"lines", boost::json::array()},
                                   {"total", 1000},
                                   {"payments", boost::json::array()}};
    };
    // A free table: the bill takes the number of its first order, queued on this till.
    const auto fresh
        = overlayTab(QStringLiteral("t-1"), std::nullopt, {entry("c-1", 7), entry("c-2", 8)}, {});
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->at("visitNumber"), boost::json::value(7));
    EXPECT_EQ(fresh->at("orders").as_array().at(1).as_object().at("number"), boost::json::value(8));
    // A table the server already numbered keeps the server's number.
    const boost::json::object served{
        {"visitNumber", 3},
        {"orders", boost::json::array{boost::json::object{{"id", "o-1"}, {"number", 3}}}}};
    const auto more = overlayTab(QStringLiteral("t-1"), served, {entry("c-3", 9)}, {});
    ASSERT_TRUE(more.has_value());
    EXPECT_EQ(more->at("visitNumber"), boost::json::value(3));
}
