// A day's attendance without the screen: the day's key and label in any zone, the zoneless times
// sent and read, the rows' time line; then the state against the in-process stand-in: the four
// corrections with what they send, the roster's two failures, two quick day steps and failures.

#include "api/api_test_fixture.h"
#include "json_rows.h"

#include "attendance_screen.h"
#include "day_keys.h"
#include "i18n/attendance_l10n.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimeZone>

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::attendance;
using namespace tovu::test;
using boost::json::object;

namespace {

const AttendanceL &en()
{
    return attendanceL(QStringLiteral("en"));
}

// A fixed offset from UTC with no daylight rules, so the expected times hold on any machine. A
// negative number lies behind UTC: ahead(-10) is ten hours west.
QTimeZone ahead(int hours)
{
    return QTimeZone(hours * 3600);
}

} // namespace

TEST(AttendanceDay, KeyLabelAndTimesAsTheDeviceShowsThem)
{
    EXPECT_EQ(dayKey(QDate(2025, 1, 6)), qs("2025-01-06"));
    EXPECT_EQ(dayLabel(QDate(2025, 1, 6)), qs("06.01.2025"));
    EXPECT_EQ(localText(wallClock(QDate(2025, 1, 6), QTime(9, 0))), qs("2025-01-06T09:00:00.000"));
    EXPECT_EQ(localText(wallClock(QDate(2025, 1, 6), QTime(18, 4, 7, 250))),
              qs("2025-01-06T18:04:07.250"));

    // Text without an offset is already wall time and keeps its digits in any zone, while text
    // with Z or an offset moves to the device's zone. 22:30Z at +3 becomes 01:30 on the next day;
    // 06:00+05:00 is 01:00 in UTC, so zone 0 shows 01:00.
    const struct
    {
        const char *text;
        int zone;
        const char *wall; // none: not a time
    } reads[] = {
        {"2025-01-06T09:00:00.000", 3, "2025-01-06T09:00:00.000"},
        {"2025-01-06T09:00:00.000", -10, "2025-01-06T09:00:00.000"},
        {"2025-01-06T22:30:00.000Z", 3, "2025-01-07T01:30:00.000"},
        {"2025-01-06T06:00:00+05:00", 0, "2025-01-06T01:00:00.000"},
        {"yesterday", 3, nullptr},
        {"", 3, nullptr},
    };
    for (const auto &c : reads) {
        const std::optional<QDateTime> got = readTime(qs(c.text), ahead(c.zone));
        // A null wall marks text that must be refused. The case ends here, as there is no time to
        // compare.
        if (!c.wall) {
            EXPECT_FALSE(got) << c.text;
            continue;
        }
        // An assertion that stops the test, because the next line dereferences the optional.
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(localText(*got), qs(c.wall)) << c.text << " at " << c.zone;
    }
}

TEST(AttendanceRows, TimesOfDayOnlyAndOpenEntries)
{
    // The first entry runs over midnight, yet its line shows the two times of day and no date. The
    // third has a clock-in that is no time and is dropped, so a-4 moves up to index 2. The second
    // writes its open end as null, the fourth by leaving the key out.
    const QList<Entry> entries = readEntries(boost::json::parse(R"([
            {"id": "a-1", "userName": "Aziz", "positionName": "Manager",
             "clockedInAt": "2025-01-06T22:00:00.000", "clockedOutAt": "2025-01-07T06:00:00.000"},
            {"id": "a-2", "userName": "Madina", "clockedInAt": "2025-01-06T09:00:00.000",
             "clockedOutAt": null},
            {"id": "a-3", "userName": "Nobody", "clockedInAt": "soon"},
            {"id": "a-4", "userName": "Bekzod", "clockedInAt": "2025-01-06T10:00:00.000"}
        ])")
                                                 .as_array(),
                                             ahead(5));
    ASSERT_EQ(entries.size(), 3) << "an entry without a clock-in time is left out";
    EXPECT_EQ(timeLine(en(), entries.at(0)), qs("22:00 \u2013 06:00"));
    EXPECT_EQ(entries.at(0).positionName, qs("Manager"));
    EXPECT_EQ(timeLine(en(), entries.at(1)), qs("09:00 \u2013 Not closed yet"));
    EXPECT_FALSE(entries.at(1).positionName);
    EXPECT_FALSE(entries.at(2).out) << "an absent clock-out is open";
    // An element that is not an object fails the whole list, unlike an object with a bad time,
    // which is only skipped.
    EXPECT_ANY_THROW(readEntries(boost::json::parse("[1, 2]").as_array(), ahead(5)));
}

// ---- the state against the stand-in ------------------------------------------------------------

namespace {

const QString AttendancePath = QStringLiteral("/api/staff/attendance");
const QString StaffRoute = QStringLiteral("/api/pos/:locationId/staff");

// The id set here is what the tests expect back as actorUserId in the requests.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions = {qs("staff.manage")};
    return u;
}

class AttendanceStateTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // 07:04:07.250 UTC is 12:04:07.250 for the +5 states used below. The odd seconds and
        // fraction show whether a time was cut short on its way.
        setNow(QDateTime(QDate(2025, 1, 6), QTime(7, 4, 7, 250), Qt::UTC));
    }
    void TearDown() override
    {
        // The fixed moment is taken away again, so it does not outlast the test that set it.
        setCurrentInstantSource({});
        ApiFixture::TearDown();
    }
    void setNow(QDateTime now)
    {
        // The moment is captured by value, so time stands still until the next setNow.
        setCurrentInstantSource([now] { return now; });
    }
    void run(QCoro::Task<void> task) { test::await(std::move(task)); }

    // The last request to the attendance path of a method.
    standin::HttpRequest last(const char *method)
    {
        // Reads the log from its newest end. With no match an empty request comes back: its query
        // holds no values, and its empty body makes lastBody throw in the parse.
        const QList<standin::HttpRequest> log = server.http().requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->method == qs(method) && it->path == AttendancePath)
                return *it;
        return {};
    }
    object lastBody(const char *method)
    {
        return boost::json::parse(last(method).body.toStdString()).as_object();
    }
    QStringList keys(const object &o)
    {
        QStringList out;
        for (const auto &kv : o)
            out << json::qstr(std::string_view(kv.key()));
        // A JSON object keeps its keys in the order they were added; sorting makes the comparison
        // depend on the set of keys alone.
        out.sort();
        return out;
    }
    std::unique_ptr<AttendanceState> loaded()
    {
        // The state is built at +5 under the moment from SetUp, so its day is 6 January. Both
        // loads are awaited, as the tests go on to dereference the entries and the staff.
        auto state
            = std::make_unique<AttendanceState>(TovuApi(server.locationId()), manager(), ahead(5));
        run(state->load());
        run(state->loadStaff());
        return state;
    }
};

} // namespace

TEST_F(AttendanceStateTest, TheDayIsTheDevicesDateInAnyZone)
{
    // Every moment falls on 6 January in its own zone. Midnight at +14 is still 10:00 on 5 January
    // in UTC, so a day taken from UTC would fail there.
    const struct
    {
        int zone;
        QDateTime now;
    } cases[] = {
        {-10, QDateTime(QDate(2025, 1, 6), QTime(0, 30), ahead(-10))},
        {0, QDateTime(QDate(2025, 1, 6), QTime(23, 59), Qt::UTC)},
        {14, QDateTime(QDate(2025, 1, 6), QTime(0, 0), ahead(14))},
        {5, QDateTime(QDate(2025, 1, 6), QTime(23, 0), ahead(5))},
    };
    for (const auto &c : cases) {
        // The clock is set before the state is built, because the label is read before any load.
        setNow(c.now);
        AttendanceState state(TovuApi(server.locationId()), manager(), ahead(c.zone));
        EXPECT_EQ(state.dayLabel(), qs("06.01.2025")) << c.zone;
        run(state.load());
        EXPECT_EQ(last("GET").query.queryItemValue(qs("day")), qs("2025-01-06")) << c.zone;
        EXPECT_EQ(last("GET").query.queryItemValue(qs("actorUserId")), qs("u-head"));
        ASSERT_TRUE(state.entries()) << c.zone;
    }
}

TEST_F(AttendanceStateTest, TheFourCorrectionsSendWhatTheFormsHold)
{
    const auto state = loaded();
    // Each toast is recorded with two arguments: the text at 0 and the failure flag at 1.
    QSignalSpy toasts(state.get(), &AttendanceState::toast);
    ASSERT_TRUE(state->staff());
    ASSERT_FALSE(state->staff()->isEmpty());
    EXPECT_TRUE(state->canAdd());

    // A new entry saved untouched: 09:00 on the day, no clock-out.
    AttendanceFormView fresh(*state->staff(), state->day());
    run(state->add(fresh.result()));
    const object added = lastBody("POST");
    EXPECT_EQ(added.at("clockedInAt"), "2025-01-06T09:00:00.000");
    // Adding an open entry leaves the key out altogether; the edit further down has to send it as
    // null, since it clears a time that was set.
    EXPECT_FALSE(added.contains("clockedOutAt"));
    EXPECT_EQ(added.at("userId"), boost::json::value(json::jstr(state->staff()->first().id)));
    EXPECT_EQ(added.at("actorUserId"), "u-head");
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), qs("Entry added"));
    EXPECT_FALSE(toasts.at(0).at(1).toBool());
    ASSERT_TRUE(state->entries());
    ASSERT_EQ(state->entries()->size(), 1) << "reloaded after the add";
    // A copy, because each correction below loads the list again and the old value is still passed
    // on.
    Entry entry = state->entries()->first();
    EXPECT_FALSE(entry.out);
    EXPECT_FALSE(entry.userName.isEmpty()) << "the stand-in names the member";

    // Close: the present moment with its seconds and fraction, and nothing else.
    run(state->close(entry));
    const object closed = lastBody("PATCH");
    // The exact set of keys proves that closing leaves the clock-in out of the request.
    EXPECT_EQ(keys(closed), (QStringList{qs("actorUserId"), qs("clockedOutAt"), qs("id")}));
    EXPECT_EQ(closed.at("clockedOutAt"), "2025-01-06T12:04:07.250");
    // Read again from the reloaded list. The entry needs a clock-out now, or clearing it in the
    // next step would prove nothing.
    entry = state->entries()->first();
    ASSERT_TRUE(entry.out);

    // The edit form with the clock-out cleared sends null beside the clock-in.
    AttendanceFormView form(entry);
    form.setOut(std::nullopt);
    form.setIn(wallClock(QDate(2025, 1, 6), QTime(8, 30)));
    run(state->edit(entry, form.result()));
    const object edited = lastBody("PATCH");
    EXPECT_EQ(edited.at("clockedInAt"), "2025-01-06T08:30:00.000");
    // Presence is asserted first, as at() throws on a missing key; absent and null are different
    // answers here.
    ASSERT_TRUE(edited.contains("clockedOutAt"));
    EXPECT_TRUE(edited.at("clockedOutAt").is_null());
    EXPECT_FALSE(state->entries()->first().out);

    // Delete asks first; a refusal sends nothing.
    bool answer = false;
    // The handler holds answer by reference, so changing the variable changes the reply without
    // setting a new handler.
    state->setConfirm([&answer]() -> QCoro::Task<bool> { co_return answer; });
    // Counted beforehand, so the refusal is judged by the difference and not by a total.
    const int deletes = server.http().countRequests(qs("DELETE"), AttendancePath);
    run(state->remove(state->entries()->first()));
    EXPECT_EQ(server.http().countRequests(qs("DELETE"), AttendancePath), deletes);
    answer = true;
    run(state->remove(state->entries()->first()));
    EXPECT_TRUE(state->entries()->isEmpty());
    EXPECT_EQ(toasts.last().at(0).toString(), qs("Entry deleted"));
    EXPECT_FALSE(state->busy());
}

TEST_F(AttendanceStateTest, FailuresTheRosterAndQuickDaySteps)
{
    const auto state = loaded();
    QSignalSpy toasts(state.get(), &AttendanceState::toast);
    AttendanceFormView fresh(*state->staff(), state->day());

    // A refused correction toasts the server's text; a lost connection its own.
    const struct
    {
        // The first body carries a message, which is shown word for word. The second has none, so
        // the state falls back to its own text.
        int status;
        const char *body;
        const char *message;
    } refusals[]
        = {{400, R"({"message":"Уже закрыта"})", "Уже закрыта"},
           {502, R"({})", "No connection to the server, the personal shift is online only"}};
    for (const auto &c : refusals) {
        server.http().setFault(
            qs("POST"),
            AttendancePath,
            standin::Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        run(state->add(fresh.result()));
        ASSERT_GT(toasts.count(), 0) << c.body;
        // The spy gathers toasts over both cases, so only the last one belongs to this case.
        EXPECT_EQ(toasts.last().at(0).toString(), qs(c.message)) << c.body;
        EXPECT_TRUE(toasts.last().at(1).toBool()) << c.body;
        EXPECT_FALSE(state->busy()) << c.body;
        EXPECT_TRUE(state->entries()->isEmpty()) << c.body;
    }

    // A failed load is the error view; a bad answer too.
    for (const char *body : {R"({"not": "a list"})", R"([1])", "oops"}) {
        server.http().setFault(qs("GET"),
                               AttendancePath,
                               standin::Fault{.status = 200, .body = QByteArray(body), .times = 1});
        run(state->load());
        EXPECT_TRUE(state->error()) << body;
    }
    // Each fault was good for one request, so this load gets the ordinary answer and must clear
    // the error.
    run(state->load());
    EXPECT_FALSE(state->error());

    // Two quick Next taps move two days; the first day's late answer is dropped.
    server.http().setFault(qs("GET"), AttendancePath, standin::Fault{.delayMs = 300, .times = 1});
    // A QCoro task starts running when it is called, so the first step is under way before the
    // second begins.
    auto first = state->changeDay(1);
    EXPECT_FALSE(state->entries()) << "the progress view until an answer";
    auto second = state->changeDay(1);
    run(std::move(second));
    EXPECT_EQ(state->dayKey(), qs("2025-01-08"));
    // Now the late answer has come in too; the day must stay at 6 + 1 + 1 = 8 January.
    run(std::move(first));
    EXPECT_EQ(state->dayKey(), qs("2025-01-08"));
    EXPECT_EQ(last("GET").query.queryItemValue(qs("day")), qs("2025-01-08"));
    ASSERT_TRUE(state->entries());

    // The roster: an empty one leaves Add on (with nobody to add), a failed one leaves it off.
    server.http().setFault(
        qs("GET"),
        StaffRoute,
        standin::Fault{.status = 200, .body = QByteArray(R"({"staff":[]})"), .times = 1});
    AttendanceState empty(TovuApi(server.locationId()), manager(), ahead(5));
    run(empty.loadStaff());
    ASSERT_TRUE(empty.staff());
    EXPECT_TRUE(empty.staff()->isEmpty());
    EXPECT_TRUE(empty.canAdd());
    // An answer without the staff key counts as a failure, unlike the empty list above. The
    // dropped case has no count and stands last, so no other case follows it.
    const struct
    {
        const char *label;
        standin::Fault fault;
    } rosterFaults[] = {
        {"500", standin::Fault{.status = 500, .times = 1}},
        {"no staff key", standin::Fault{.status = 200, .body = QByteArray("{}"), .times = 1}},
        // The client asks a dropped read again: every try is dropped.
        {"dropped", standin::Fault{.drop = true}},
    };
    for (const auto &c : rosterFaults) {
        server.http().setFault(qs("GET"), StaffRoute, c.fault);
        AttendanceState failed(TovuApi(server.locationId()), manager(), ahead(5));
        run(failed.loadStaff());
        EXPECT_FALSE(failed.staff()) << c.label;
        EXPECT_FALSE(failed.canAdd()) << c.label;
    }
}
