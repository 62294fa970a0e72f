// The work schedule without widgets: the business week from any device zone, the range text and
// the request range, the writes of the shift dialog, the grid's measures and the reading of the
// answer; then the state against the in-process stand-in: access, the first and later failures,
// a week change overtaking a load, and the writes.

#include "api/api_test_fixture.h"
#include "json_rows.h"

#include "day_keys.h"
#include "i18n/schedule_l10n.h"
#include "schedule_screen.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QUrlQuery>

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::schedule;
using namespace tovu::test;
using boost::json::object;

namespace {

// Going through UTC first lets the tests compare instants as text: 21:00 at UTC+3 and 23:00 at
// UTC+5 both give 18:00 with a Z, and three millisecond digits are always printed, as in the
// literals below.
QString iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// The inputs end in Z, so they are read as UTC instants whatever zone the test machine is in.
QDateTime at(const char *text)
{
    return QDateTime::fromString(qs(text), Qt::ISODateWithMs);
}

} // namespace

// The keys are calendar days at UTC+5, so todayKey has to shift the instant before it takes the
// date, and mondayOfKey then works on the key alone. 21:59 on Sunday at UTC+3 is 23:59 at UTC+5
// and stays Sunday; noon on Monday at UTC-8 is 01:00 on Tuesday there, so the day moves on but the
// week does not.
TEST(ScheduleWeek, TodayTheMondayAndTheRangeFromAnyZone)
{
    const struct
    {
        const char *label;
        // Carries its own offset; the same wall clock under another offset can fall on another day
        // key.
        QDateTime now;
        const char *today;
        const char *monday;
    } cases[] = {
        // 23:00 on Sunday at UTC+3 is 01:00 on Monday at UTC+5.
        {"UTC+3 Sunday night",
         QDateTime(QDate(2025, 1, 12), QTime(23, 0), QTimeZone(3 * 3600)),
         "2025-01-13",
         "2025-01-13"},
        {"UTC+3 Sunday evening",
         QDateTime(QDate(2025, 1, 12), QTime(21, 59), QTimeZone(3 * 3600)),
         "2025-01-12",
         "2025-01-06"},
        {"UTC-8 Monday noon",
         QDateTime(QDate(2025, 1, 6), QTime(12, 0), QTimeZone(-8 * 3600)),
         "2025-01-07",
         "2025-01-06"},
        {"UTC Wednesday",
         QDateTime(QDate(2025, 1, 8), QTime(3, 0), Qt::UTC),
         "2025-01-08",
         "2025-01-06"},
    };
    // The Monday is computed from the key just checked, as a chain, so an error in the day also
    // shows in the week.
    for (const auto &c : cases) {
        EXPECT_EQ(todayKey(c.now), qs(c.today)) << c.label;
        EXPECT_EQ(mondayOfKey(todayKey(c.now)), qs(c.monday)) << c.label;
    }
    EXPECT_EQ(mondayOfKey(qs("2025-01-06")), qs("2025-01-06")) << "a Monday stays";
    EXPECT_EQ(mondayOfKey(qs("2025-01-12")), qs("2025-01-06")) << "a Sunday goes back six days";

    // The year is written once and comes from the last day: the week starting 2024-12-30 shows
    // 2025.
    const struct
    {
        const char *weekStart;
        const char *range;
    } ranges[]
        = {{"2025-01-06", "06.01 \u2013 12.01.2025"}, {"2024-12-30", "30.12 \u2013 05.01.2025"}};
    for (const auto &c : ranges)
        EXPECT_EQ(rangeText(qs(c.weekStart)), qs(c.range)) << c.weekStart;
    // Seven days are added to the Monday, not to the day itself: Sunday the 12th goes back to the
    // 6th and then on to the 13th.
    EXPECT_EQ(addDayKeys(mondayOfKey(qs("2025-01-12")), 7), qs("2025-01-13")) << "Next week";

    // Both bounds are midnights at UTC+5, which is 19:00 UTC on the day before. The end is the
    // midnight after Sunday, so the range spans seven full days.
    const Range r = weekRange(qs("2025-01-06"));
    EXPECT_EQ(iso(r.from), qs("2025-01-05T19:00:00.000Z"));
    EXPECT_EQ(iso(r.to), qs("2025-01-12T19:00:00.000Z"));
    // The day keys have to carry over the month and the year: six days after 2024-12-30 is
    // 2025-01-05.
    EXPECT_EQ(weekDays(qs("2024-12-30")).last(), qs("2025-01-05"));
}

// The times are wall-clock times at UTC+5 on the cell's day, and an end that is not later than the
// start belongs to the next day. So 22:00 to 06:00 becomes 17:00 UTC to 01:00 UTC a day later, and
// 09:00 to 09:00 is 24 hours, not an empty shift.
TEST(ScheduleWrites, TheCellsDayPlusTheChosenTimes)
{
    const struct
    {
        const char *label;
        QTime start;
        QTime end;
        const char *note;
        const char *startAt;
        const char *endAt;
        // The note expected in the write: trimmed, and no value at all when only blanks are left.
        std::optional<const char *> sentNote;
        // Judged by the chosen times, not by the UTC dates: a shift from 00:00 to 08:00 starts on
        // the 5th and ends on the 6th in UTC, yet does not end on the next day.
        bool nextDay;
    } cases[] = {
        {"night shift",
         QTime(22, 0),
         QTime(6, 0),
         "",
         "2025-01-06T17:00:00.000Z",
         "2025-01-07T01:00:00.000Z",
         std::nullopt,
         true},
        {"a whole day",
         QTime(9, 0),
         QTime(9, 0),
         "  ",
         "2025-01-06T04:00:00.000Z",
         "2025-01-07T04:00:00.000Z",
         std::nullopt,
         true},
        {"day shift",
         QTime(9, 0),
         QTime(18, 0),
         " covering ",
         "2025-01-06T04:00:00.000Z",
         "2025-01-06T13:00:00.000Z",
         "covering",
         false},
        {"midnight start",
         QTime(0, 0),
         QTime(8, 0),
         "",
         "2025-01-05T19:00:00.000Z",
         "2025-01-06T03:00:00.000Z",
         std::nullopt,
         false},
    };
    for (const auto &c : cases) {
        const ShiftWrite w = shiftWrite(qs("2025-01-06"), ShiftResult{c.start, c.end, qs(c.note)});
        EXPECT_EQ(iso(w.startAt), qs(c.startAt)) << c.label;
        EXPECT_EQ(iso(w.endAt), qs(c.endAt)) << c.label;
        // Comparing optionals keeps "no note" apart from an empty string, which would fail here.
        EXPECT_EQ(w.note, c.sentNote ? std::optional<QString>(qs(*c.sentNote)) : std::nullopt)
            << c.label;
        EXPECT_EQ(endsNextDay(c.start, c.end), c.nextDay) << c.label;
        // Read back, the shift stands under the tapped day with the chosen times, whatever zone
        // the device is in: the instants are read at UTC+5.
        Shift shift;
        // The user is half of the cell key; without it the lookups below would find nothing.
        shift.userId = qs("u-1");
        // The instants stay the same and only their zone changes. The night shift's end, 01:00 UTC
        // on the 7th, reads 20:00 on the 6th at UTC-5, so a chip that used the value's own clock
        // would not show 06:00.
        shift.startAt = w.startAt.toTimeZone(QTimeZone(3 * 3600));
        shift.endAt = w.endAt.toTimeZone(QTimeZone(-5 * 3600));
        shift.dayKey = tashkentDayKey(shift.startAt);
        EXPECT_EQ(shift.dayKey, qs("2025-01-06")) << c.label;
        EXPECT_EQ(chipText(shift), schedule::hhmm(c.start) + QChar(0x2013) + schedule::hhmm(c.end))
            << c.label;
        // A shift is filed under the day it starts on and nowhere else, so even the night shift
        // leaves the 7th without an entry.
        const ShiftsByCell cells = byUserDay({shift});
        EXPECT_EQ(cells.value(cellKey(qs("u-1"), qs("2025-01-06"))).size(), 1) << c.label;
        EXPECT_FALSE(cells.contains(cellKey(qs("u-1"), qs("2025-01-07")))) << c.label;
    }
    // The dialog opens on the shift's own wall-clock times, else 09:00 and 18:00.
    EXPECT_EQ(timeOfDay(at("2025-01-06T17:00:00.000Z"), QTime(9, 0)), QTime(22, 0));
    // With no instant to read, the second argument is returned as it is.
    EXPECT_EQ(timeOfDay(std::nullopt, QTime(18, 0)), QTime(18, 0));
}

// A row's height depends on the shifts of the given days only: 130 for the user whose fullest day
// holds three, and 52 for a user with none in that week.
TEST(ScheduleGridMeasures, RowHeightsAndColumnWidths)
{
    const QStringList days = weekDays(qs("2025-01-06"));
    QList<Shift> shifts;
    // These shifts do not come through readWeek, so the day key is filled in here. No end is set,
    // as the measures are expected without one.
    const auto add = [&](const char *user, const char *startAt) {
        Shift s;
        s.userId = qs(user);
        s.startAt = at(startAt);
        s.dayKey = tashkentDayKey(s.startAt);
        shifts << s;
    };
    for (int i = 0; i < 3; ++i)
        add("u-busy", "2025-01-07T04:00:00.000Z"); // Tuesday
    add("u-busy", "2025-01-10T04:00:00.000Z");     // Friday
    add("u-other", "2025-01-14T04:00:00.000Z");    // the next week
    const ShiftsByCell cells = byUserDay(shifts);
    EXPECT_EQ(rowHeight(cells, qs("u-busy"), days), 130);
    EXPECT_EQ(rowHeight(cells, qs("u-free"), days), 52);
    EXPECT_EQ(rowHeight(cells, qs("u-other"), days), 52) << "shifts of another week";

    // The widths switch between 599 and 600. The day column does not shrink to fit: at 600 the
    // grid needs 168 + 7 * 104 = 896, more than the width given. At 1280 it takes 168 + 7 * 154 =
    // 1246 and fits, and at 2400 it is 220.
    const struct
    {
        int width;
        int name;
        int day;
    } widths[]
        = {{390, 112, 92}, {599, 112, 92}, {600, 168, 104}, {1280, 168, 154}, {2400, 168, 220}};
    for (const auto &c : widths) {
        const Columns got = columnWidths(c.width);
        EXPECT_EQ(got.name, c.name) << c.width;
        EXPECT_EQ(got.day, c.day) << c.width;
    }
}

// A single bad start drops that shift and the rest are still read, while a wrong JSON type fails
// the whole answer. Here s-2 has a start that cannot be parsed and s-3 has none, so s-1 and s-4
// remain, in the order sent.
TEST(ScheduleAnswer, ShiftsWithoutAStartAreLeftOutAndWrongShapesRaise)
{
    const Week week = readWeek(record(R"({
        "staff": [{"id": "u-1", "name": "Aziz"}, {"id": "u-2"}],
        "shifts": [
            {"id": "s-1", "userId": "u-1", "startAt": "2025-01-06T04:00:00.000Z",
             "endAt": "2025-01-06T13:00:00.000Z", "note": null},
            {"id": "s-2", "userId": "u-1", "startAt": "tomorrow", "endAt": "2025-01-06T13:00:00.000Z"},
            {"id": "s-3", "userId": "u-1", "endAt": "2025-01-06T13:00:00.000Z"},
            {"id": "s-4", "userId": "u-2", "startAt": "2025-01-06T04:00:00.000Z", "note": "cover"}
        ]})"));
    // The sizes are asserted, not just expected, because at() with an index past the end would
    // stop the whole test program.
    ASSERT_EQ(week.staff.size(), 2);
    EXPECT_EQ(week.staff.at(1).name, QString()) << "a member without a name shows none";
    ASSERT_EQ(week.shifts.size(), 2);
    EXPECT_EQ(week.shifts.at(0).id, qs("s-1"));
    // A JSON null reads as no note, not as an empty one.
    EXPECT_EQ(week.shifts.at(0).note, std::nullopt);
    EXPECT_EQ(week.shifts.at(1).note, qs("cover"));
    EXPECT_EQ(chipText(week.shifts.at(1)), qs("09:00\u2013--:--")) << "no end instant";
    // Missing lists count as empty, so an empty object is a valid answer.
    EXPECT_TRUE(readWeek(record("{}")).staff.isEmpty());
    // The first is an object where a list belongs, the second a number where a shift belongs.
    for (const char *bad : {R"({"staff": {"id": "u-1"}})", R"({"shifts": [1]})"})
        EXPECT_ANY_THROW(readWeek(record(bad))) << bad;
}

// ---- the state against the stand-in ------------------------------------------------------------

namespace {

// The route pattern with its placeholder, not a real path; faults, counts and the request log are
// all matched against it.
const QString ScheduleRoute = QStringLiteral("/api/pos/:locationId/schedule");

// Passing an empty list takes the permission away but leaves the role as it is, so the access test
// turns on the permission alone.
RosterUser manager(QStringList permissions = {qs("staff.manage")})
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions = permissions;
    return u;
}

class ScheduleStateTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // Wednesday 2025-01-08 at the business offset.
        setCurrentInstantSource([] { return QDateTime(QDate(2025, 1, 8), QTime(7, 0), Qt::UTC); });
    }
    // The pinned clock is taken off again, or later tests in the same process would still run in
    // January 2025.
    void TearDown() override
    {
        setCurrentInstantSource({});
        ApiFixture::TearDown();
    }
    // A QCoro task starts running when it is called, so the work is already under way when it gets
    // here; this waits for its end.
    void run(QCoro::Task<void> task) { test::await(std::move(task)); }

    // The shifts the stand-in holds for January 2025 (its samples lie elsewhere).
    QList<object> stored()
    {
        QList<object> out;
        for (const auto &v : server.state().at("office").at("schedule").as_array())
            if (json::optionalString(v.as_object(), "startAt")
                    .value_or(QString())
                    .startsWith(qs("2025-01")))
                out << v.as_object();
        return out;
    }

    // Finds the newest request of that method on the schedule route, or null. The pointer leads
    // into m_log, which the next call replaces, so use it before calling again.
    const standin::HttpRequest *last(const char *method)
    {
        const QList<standin::HttpRequest> &log = m_log = server.http().requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->method == qs(method) && it->route == ScheduleRoute)
                return &*it;
        return nullptr;
    }

    static Member cook() { return Member{qs("u-cook"), qs("Rustam")}; }

private:
    // Holds the log copy that the pointer returned by last() points into.
    QList<standin::HttpRequest> m_log;
};

} // namespace

TEST_F(ScheduleStateTest, AccessTheWeeksRangeAndFailures)
{
    ScheduleState denied(TovuApi(server.locationId()), manager({}));
    // Counted before the load, so that the same number afterwards shows that a user without access
    // sends no request.
    const int before = server.http().countRequests(qs("GET"), ScheduleRoute);
    run(denied.load());
    EXPECT_TRUE(denied.noAccess());
    EXPECT_EQ(denied.error(), qs("Your role doesn't have staff access"));
    EXPECT_EQ(server.http().countRequests(qs("GET"), ScheduleRoute), before);

    ScheduleState state(TovuApi(server.locationId()), manager());
    // The week is already set before any load, from the pinned clock.
    EXPECT_EQ(state.weekStart(), qs("2025-01-06"));
    QSignalSpy toasts(&state, &ScheduleState::failed);
    // The first failure is the error view, with the server's text when it refused.
    answerOnce(qs("GET"), ScheduleRoute, 403, QByteArray(R"({"message":"Нет доступа"})"));
    run(state.load());
    EXPECT_EQ(state.error(), qs("Нет доступа"));
    // Staff without a value means that nothing has loaded yet, which is different from an empty
    // list.
    EXPECT_FALSE(state.staff());
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(toasts.count(), 0);

    run(state.load());
    ASSERT_TRUE(state.staff());
    EXPECT_FALSE(state.error());
    EXPECT_FALSE(state.staff()->isEmpty());
    for (const Member &m : *state.staff())
        EXPECT_FALSE(m.id.isEmpty());
    const standin::HttpRequest *get = last("GET");
    ASSERT_NE(get, nullptr);
    const QUrlQuery query(get->query);
    // Decoded in full, as the colons of the time may travel percent-encoded.
    EXPECT_EQ(query.queryItemValue(qs("from"), QUrl::FullyDecoded), qs("2025-01-05T19:00:00.000Z"));
    EXPECT_EQ(query.queryItemValue(qs("to"), QUrl::FullyDecoded), qs("2025-01-12T19:00:00.000Z"));
    // The user sent is the signed-in manager, not a member whose shifts are wanted.
    EXPECT_EQ(query.queryItemValue(qs("userId")), qs("u-head"));

    // Later failures are toasts; the grid keeps its data.
    const qsizetype staff = state.staff()->size();
    // Only a refusal that carries a message shows the server's own text. An error without one, a
    // body that is not JSON and a body of the wrong shape share the general message, even when the
    // status is 200.
    const struct
    {
        int status;
        const char *body;
        const char *message;
    } bad[] = {
        {500, R"({})", "No connection to the server"},
        {200, R"(not json)", "No connection to the server"},
        {200, R"({"shifts": {"a": 1}})", "No connection to the server"},
        {409, R"({"message":"Занято"})", "Занято"},
    };
    for (const auto &c : bad) {
        answerOnce(qs("GET"), ScheduleRoute, c.status, QByteArray(c.body));
        run(state.load());
        EXPECT_FALSE(state.error()) << c.body;
        ASSERT_TRUE(state.staff()) << c.body;
        EXPECT_EQ(state.staff()->size(), staff) << c.body;
        ASSERT_GT(toasts.count(), 0) << c.body;
        // Taking the toast out empties the spy, so the next round's count check cannot pass on an
        // old one.
        EXPECT_EQ(toasts.takeLast().at(0).toString(), qs(c.message)) << c.body;
        EXPECT_FALSE(state.loading()) << c.body;
    }
    // A connection that closes without an answer, every try.
    server.http().setFault(qs("GET"), ScheduleRoute, standin::Fault{.drop = true});
    run(state.load());
    // This fault has no limit on its uses, so it stays until it is cleared.
    server.http().clearFaults();
    ASSERT_GT(toasts.count(), 0);
    EXPECT_EQ(toasts.takeLast().at(0).toString(), qs("No connection to the server"));
    EXPECT_EQ(state.staff()->size(), staff);
    EXPECT_FALSE(state.loading());
}

TEST_F(ScheduleStateTest, AWeekChangeDropsTheLateAnswer)
{
    ScheduleState state(TovuApi(server.locationId()), manager());
    run(state.load());
    run(state.apply(
        cook(), qs("2025-01-07"), std::nullopt, ShiftResult{QTime(9, 0), QTime(18, 0), {}}));
    ASSERT_EQ(state.shifts().size(), 1);
    // The reload of this week is overtaken by the next week, which answers first.
    server.http().setFault(qs("GET"), ScheduleRoute, standin::Fault{.delayMs = 300, .times = 1});
    // The load sends its request for the current week before it first waits, so it is in flight,
    // and the one delayed, when the week changes below.
    auto first = state.load();
    run(state.nextWeek());
    // The old week's answer arrives here and holds one shift; if it were taken, the empty grid
    // expected below would show that shift.
    run(std::move(first));
    EXPECT_EQ(state.weekStart(), qs("2025-01-13"));
    EXPECT_TRUE(state.shifts().isEmpty()) << "the new week's own answer";
    EXPECT_FALSE(state.loading());
    // Goes back by the pinned clock and loads again, which shows that the shift was only out of
    // view.
    run(state.thisWeek());
    EXPECT_EQ(state.weekStart(), qs("2025-01-06"));
    EXPECT_EQ(state.shifts().size(), 1);
}

// One shift goes through its whole life: created when no existing shift is passed, changed when
// one is, and deleted when the result's last field is true. After each write that succeeds the
// grid shows the new state.
TEST_F(ScheduleStateTest, CreateChangeRefuseAndDelete)
{
    ScheduleState state(TovuApi(server.locationId()), manager());
    QSignalSpy toasts(&state, &ScheduleState::failed);
    run(state.load());
    run(state.apply(
        cook(), qs("2025-01-06"), std::nullopt, ShiftResult{QTime(22, 0), QTime(6, 0), qs("   ")}));
    ASSERT_EQ(stored().size(), 1);
    const object held = stored().at(0);
    EXPECT_EQ(held.at("userId"), "u-cook");
    EXPECT_EQ(held.at("startAt"), "2025-01-06T17:00:00.000Z");
    EXPECT_EQ(held.at("endAt"), "2025-01-07T01:00:00.000Z");
    // The request names the member staffId while the stored record says userId, so both spellings
    // are checked.
    const object sent = boost::json::parse(last("POST")->body.toStdString()).as_object();
    EXPECT_TRUE(sent.at("note").is_null()) << "a blank note is sent as null";
    EXPECT_EQ(sent.at("staffId"), "u-cook");
    ASSERT_EQ(state.shifts().size(), 1);
    // A copy, used as the existing shift in both changes below.
    const Shift shift = state.shifts().at(0);
    EXPECT_EQ(chipText(shift), qs("22:00\u201306:00"));
    EXPECT_EQ(state.cells().value(cellKey(qs("u-cook"), qs("2025-01-06"))).size(), 1);
    EXPECT_FALSE(state.cells().contains(cellKey(qs("u-cook"), qs("2025-01-07"))));

    // A refused save toasts the server's text and leaves the grid as it was.
    const int gets = server.http().countRequests(qs("GET"), ScheduleRoute);
    answerOnce(qs("PATCH"), ScheduleRoute, 400, QByteArray(R"({"message":"Смена пересекается"})"));
    run(state.apply(cook(), qs("2025-01-06"), shift, ShiftResult{QTime(9, 0), QTime(18, 0), {}}));
    // Exactly one also shows that the load and the create raised no toast.
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), qs("Смена пересекается"));
    EXPECT_EQ(server.http().countRequests(qs("GET"), ScheduleRoute), gets) << "not reloaded";
    EXPECT_EQ(chipText(state.shifts().at(0)), qs("22:00\u201306:00"));
    EXPECT_FALSE(state.loading());

    run(state.apply(
        cook(), qs("2025-01-06"), shift, ShiftResult{QTime(9, 0), QTime(18, 0), qs("cover")}));
    EXPECT_EQ(stored().at(0).at("startAt"), "2025-01-06T04:00:00.000Z");
    EXPECT_EQ(stored().at(0).at("note"), "cover");
    EXPECT_EQ(state.shifts().at(0).note, qs("cover"));

    // The times are filled in but do not matter here; the true at the end asks for the delete.
    run(state.apply(cook(),
                    qs("2025-01-06"),
                    state.shifts().at(0),
                    ShiftResult{QTime(9, 0), QTime(18, 0), {}, true}));
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(state.shifts().isEmpty());
    // Still the one toast of the refused save: the change and the delete were silent.
    EXPECT_EQ(toasts.count(), 1);
}
