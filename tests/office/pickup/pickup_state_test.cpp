// The pickup screen's state over a store whose active orders the test sets: which orders show
// where, when a chime sounds and a number is called out, the board's auto-hide, and the
// hand-out with its Undo through the outbox.

#include "offline/offline_fixture.h"

#include "pickup_screen.h"

#include "format.h"
#include "i18n.h"
#include "i18n/floor_l10n.h"

#include <QApplication>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Tests the pickup state without a screen. Orders go in as JSON, through saved preferences for
// what is held at opening and through applyLanState() for later fetches; results are read from the
// state's lists, the fake audio player, the outbox and the recorded toasts. hold() has to run
// before open(), because orders already ready at opening count as seen and are not announced. Time
// stands still at the fixture's `now` until a test moves it, and Undo is run by calling the
// callback kept from the latest toast.
class RecordingPrompts final : public PickupPrompts
{
public:
    void toast(const QString &text, bool error, std::function<void()> undo) override
    {
        toasts.append((error ? QStringLiteral("error: ") : QString()) + text);
        lastUndo = std::move(undo);
    }
    QStringList toasts;
    std::function<void()> lastUndo;
};

class Pickup : public OfflineFixture
{
protected:
    static inline const QString Loc = QStringLiteral("loc-1");

    // Starts the store on `orders` and a feed whose board has `board` as its settings.
    void hold(std::string_view orders, std::string_view board = "{}")
    {
        // The text opens the feed up to the board's settings and the two closing braces end the
        // board and the feed, so `board` must be a complete JSON object.
        const std::string feed = std::string(R"({"currency":"UZS","categories":[],"products":[],
            "capabilities":{"kdsEnabled":true},"board":{"settings":)")
                                 + std::string(board) + "}}";
        prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromStdString(feed));
        prefs().setString(key(Loc, QStringLiteral("activeOrders")), QString::fromUtf8(orders));
        test::await(store().start(Loc));
    }
    // What the next fetch brings.
    void fetched(std::string_view orders)
    {
        store().applyLanState(boost::json::object{{"orders", json::parse(orders)}});
        // Lets the store's queued change reach the state before the test reads it.
        QApplication::processEvents();
    }
    PickupState &open()
    {
        // The clock is set before start(), which already stamps the orders that are ready. A
        // second call drops the old state with its ready times, while the store and `now` stay.
        state = std::make_unique<PickupState>(TovuApi(Loc), cashier(), prompts);
        state->setClock([this] { return now; });
        state->setLiveListener(false);
        state->start();
        return *state;
    }
    static RosterUser cashier()
    {
        RosterUser u;
        u.id = QStringLiteral("u-cashier");
        u.name = QStringLiteral("Madina");
        return u;
    }
    QStringList played() const { return plugins.audio->played; }
    QStringList numbers(const JsonList &orders) const
    {
        QStringList out;
        // Written as guests see it: 5 becomes "005". An order without a number passes null on.
        for (const auto &o : orders)
            out.append(PickupState::board().settings.number(o.if_contains("number")));
        return out;
    }
    QStringList boardNumbers() const
    {
        QStringList out;
        // R marks a ready number and P one in preparation, so ready order 1 reads "R001".
        for (const BoardNumber &b : state->boardEntries())
            out.append((b.ready ? QStringLiteral("R") : QStringLiteral("P"))
                       + PickupState::board().settings.number(b.number));
        return out;
    }

    QDateTime now{QDate(2025, 3, 5), QTime(12, 0)};
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::unique_ptr<PickupState> state;
};

// o1 and o6 are in preparation, o2 and o7 ready. o3 is left out for its table, o4 and o5 for their
// status; o6 shows that a null table name counts as none.
constexpr std::string_view Mixed = R"([
    {"id":"o1","number":5,"status":"new"},
    {"id":"o2","number":35,"status":"ready","paidAt":"2025-03-05T06:00:00Z"},
    {"id":"o3","number":36,"status":"ready","tableName":"Стол 4"},
    {"id":"o4","number":37,"status":"completed"},
    {"id":"o5","number":38,"status":"cancelled"},
    {"id":"o6","number":39,"status":"in_progress","tableName":null},
    {"id":"o7","number":40,"status":"ready"}])";

TEST_F(Pickup, OnlyCounterOrdersInTheirColumnsAndNothingAnnouncedAtOpening)
{
    hold(Mixed);
    open();
    EXPECT_EQ(numbers(state->preparing()),
              QStringList({QStringLiteral("005"), QStringLiteral("039")}));
    EXPECT_EQ(numbers(state->ready()), QStringList({QStringLiteral("035"), QStringLiteral("040")}));
    EXPECT_TRUE(played().isEmpty());
    EXPECT_FALSE(state->flashNumber());
}

TEST_F(Pickup, AFirstFetchIntoAnEmptyStoreChimesOnceWithoutACallOut)
{
    hold("[]");
    open();
    // The state opened on nothing, so o2 and o7 are both news here; one pass gives one chime.
    fetched(Mixed);
    EXPECT_EQ(played(), QStringList{QStringLiteral(":/tovu/sounds/board-chime.wav")});
    EXPECT_FALSE(state->flashNumber()); // the staff view
}

TEST_F(Pickup, SeveralReadyInOnePassChimeOnceAndTheBoardCallsOutTheLast)
{
    hold(R"([{"id":"a","number":1,"status":"new"},{"id":"b","number":2,"status":"new"}])");
    open();
    state->setBoardMode(true);
    fetched(R"([{"id":"a","number":1,"status":"ready"},{"id":"b","number":2,"status":"ready"}])");
    EXPECT_EQ(played().size(), 1);
    // Both orders turn ready in the same pass; the later in the list, number 2, is the one called
    // out.
    EXPECT_EQ(state->flashNumber(), QStringLiteral("002"));
    // Switching the mode drops the call-out.
    state->setBoardMode(false);
    EXPECT_FALSE(state->flashNumber());
}

TEST_F(Pickup, ReadinessSeenInTheStaffViewIsNeverCalledOutLater)
{
    hold(R"([{"id":"a","number":1,"status":"new"}])");
    open();
    fetched(R"([{"id":"a","number":1,"status":"ready"}])");
    EXPECT_EQ(played().size(), 1);
    state->setBoardMode(true);
    // Order x makes this a real change, yet `a` was already ready before the board opened and
    // stays quiet.
    fetched(R"([{"id":"a","number":1,"status":"ready"},{"id":"x","number":9,"status":"new"}])");
    EXPECT_FALSE(state->flashNumber());
    EXPECT_EQ(played().size(), 1);
}

TEST_F(Pickup, ReadyNumbersLeaveTheBoardAfterTheAutoHideAndZeroKeepsThem)
{
    hold(R"([{"id":"a","number":1,"status":"new"}])");
    open();
    fetched(R"([{"id":"a","number":1,"status":"ready"}])");
    struct Case
    {
        int minutesLater;
        bool shown;
    };
    for (const Case c : {Case{0, true}, Case{9, true}, Case{10, true}, Case{11, false}}) {
        // Counted from noon each time, not added up. No limit is set in the feed, so the default
        // applies: still shown at exactly 10 minutes, gone at 11.
        now = QDateTime(QDate(2025, 3, 5), QTime(12, 0)).addSecs(c.minutesLater * 60);
        EXPECT_EQ(boardNumbers().contains(QStringLiteral("R001")), c.shown) << c.minutesLater;
    }
    // The staff view keeps it until it is handed out.
    EXPECT_EQ(numbers(state->ready()), QStringList{QStringLiteral("001")});
}

TEST_F(Pickup, AnAutoHideOfZeroKeepsReadyNumbersOnTheBoard)
{
    hold(R"([{"id":"a","number":1,"status":"ready"}])", R"({"autoHideMinutes":0})");
    open();
    now = now.addSecs(24 * 3600);
    EXPECT_EQ(boardNumbers(), QStringList{QStringLiteral("R001")});
}

TEST_F(Pickup, ReopeningStartsTheReadyTimesAfresh)
{
    hold(R"([{"id":"a","number":1,"status":"ready"}])");
    open();
    // Copied, because open() below replaces the state it comes from.
    const QDateTime first = *state->readySince(QStringLiteral("a"));
    now = now.addSecs(3600);
    EXPECT_TRUE(boardNumbers().isEmpty());
    open();
    // The order was ready all along, but the new state counts from its own opening, an hour later.
    EXPECT_EQ(state->readySince(QStringLiteral("a")), first.addSecs(3600));
    EXPECT_EQ(boardNumbers(), QStringList{QStringLiteral("R001")});
}

TEST_F(Pickup, AnUnpaidOrderIsRefusedAndAPaidOneHandedOutWithUndo)
{
    hold(R"([{"id":"u","number":35,"status":"ready"},
             {"id":"p","number":36,"status":"ready","paidAt":"2025-03-05T06:00:00Z"}])");
    open();
    const FloorL &t = floorL(formattingLanguage());
    test::await(state->handOut(state->ready()[0]));
    EXPECT_EQ(prompts->toasts,
              QStringList{QStringLiteral("error: ")
                          + fmt(t.orderNotPaid, {{QStringLiteral("n"), QStringLiteral("035")}})});
    EXPECT_TRUE(store().outbox().empty());

    // The refusal left both orders in the column, so index 1 is still `p`.
    test::await(state->handOut(state->ready()[1]));
    EXPECT_EQ(prompts->toasts.last(),
              fmt(t.orderHandedOut, {{QStringLiteral("n"), QStringLiteral("036")}}));
    ASSERT_EQ(store().outbox().size(), 1u);
    EXPECT_EQ(json::optionalString(store().outbox()[0], "status"), QStringLiteral("completed"));
    QApplication::processEvents();
    EXPECT_EQ(numbers(state->ready()), QStringList{QStringLiteral("035")});

    // Undo: queued "ready", back in its column, chimed again with a fresh ready time.
    const int chimes = int(played().size());
    // Ten minutes on, so a fresh ready time can be told from the first one.
    now = now.addSecs(600);
    ASSERT_TRUE(prompts->lastUndo);
    prompts->lastUndo();
    ASSERT_TRUE(test::waitUntil([&] { return store().outbox().size() == 2; }, 5s));
    // Undo adds a second entry after "completed" instead of taking the first back, so the outbox
    // holds both in order.
    EXPECT_EQ(json::optionalString(store().outbox()[1], "status"), QStringLiteral("ready"));
    ASSERT_TRUE(test::waitUntil([&] { return state->ready().size() == 2; }, 5s));
    EXPECT_EQ(played().size(), chimes + 1);
    EXPECT_EQ(state->readySince(QStringLiteral("p")), now);
}

TEST_F(Pickup, SoundNoneIsSilentAndFlashOffCallsNothingOut)
{
    hold(R"([{"id":"a","number":1,"status":"new"}])", R"({"sound":"none","flash":false})");
    open();
    state->setBoardMode(true);
    fetched(R"([{"id":"a","number":1,"status":"ready"}])");
    EXPECT_TRUE(played().isEmpty());
    EXPECT_FALSE(state->flashNumber());
    // Both settings silence the announcement alone; the number still goes on the board.
    EXPECT_EQ(boardNumbers(), QStringList{QStringLiteral("R001")});
}

TEST_F(Pickup, OrdersOfWrongKindsAreSkippedQuietly)
{
    hold(R"([{"id":"a","number":{"x":1},"status":"ready"},{"id":7,"status":5},
             {"id":"b","number":"A1","status":"new","tableName":null}])");
    open();
    // "A1" is padded to three characters, an object in place of a number falls back to "000", and
    // the order whose id and status are not text is dropped.
    EXPECT_EQ(numbers(state->preparing()), QStringList{QStringLiteral("0A1")});
    EXPECT_EQ(state->ready().size(), 1u);
    EXPECT_EQ(numbers(state->ready()), QStringList{QStringLiteral("000")});
}

} // namespace
