// The audit log without widgets: the period bounds, the detail line, the rows and the page as
// read; then the state against the in-process stand-in (the requests it sends, the key, a
// superseded answer, malformed pages) and the built screen's pager.

#include "setup_fixture.h"
#include "widget_taps.h"

#include "audit_log_screen.h"
#include "format.h"
#include "i18n/audit_l10n.h"
#include "kit_widgets.h"
#include "office_report_kit.h"

#include <QListView>

using namespace tovu;
using namespace tovu::audit;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;
using tovu::standin::Fault;

namespace {

const QString AuditRoute = QStringLiteral("/api/pos/:locationId/audit-log");

// 14:30 local time on a plain day.
QDateTime afternoon()
{
    // Used as the clock wherever bounds are checked, so the expected days do not depend on when
    // the tests run. Local time matters because the periods are cut at local midnights.
    return QDateTime(QDate(2026, 3, 18), QTime(14, 30), Qt::LocalTime);
}

QDateTime localMidnight(QDate day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

std::optional<QString> detailOf(const char *json)
{
    // detailLine() takes a pointer, so the value needs a name and must live through the call. The
    // result owns its text and can outlast it.
    const boost::json::value v = boost::json::parse(json);
    return detailLine(&v);
}

} // namespace

TEST(AuditLogRules, EachPeriodRunsFromALocalMidnightToTomorrows)
{
    const QDate today = afternoon().date();
    // Today counts as one of the days: going back 6 gives seven days for the week, and going back
    // 29 gives thirty for the month. For 18 March the week runs from 12 March 00:00 to 19 March
    // 00:00.
    const struct
    {
        Period period;
        int daysBack;
    } cases[] = {{Period::today, 0}, {Period::week, 6}, {Period::month, 29}};
    for (const auto &c : cases) {
        const Range r = rangeOf(c.period, afternoon());
        // Both bounds are optional, and this check has to stop the test before they are
        // dereferenced below.
        ASSERT_TRUE(r.from && r.to) << c.daysBack;
        EXPECT_EQ(*r.from, localMidnight(today).addSecs(-qint64(c.daysBack) * 86400)) << c.daysBack;
        EXPECT_EQ(*r.to, localMidnight(today).addSecs(86400)) << c.daysBack;
    }
    // All time has no bounds, rather than very wide ones. The request test further down relies on
    // this, as it expects both parameters to be absent.
    const Range all = rangeOf(Period::all, afternoon());
    EXPECT_FALSE(all.from);
    EXPECT_FALSE(all.to);
    // Just after midnight the day is still the new one.
    const Range early = rangeOf(Period::today, localMidnight(today).addSecs(1));
    EXPECT_EQ(*early.from, localMidnight(today));
}

// The line opens with a figure, followed by percent, number and reason. The sign of an amount is
// dropped, so −150000 reads as 150000, and 149999.6 rounds to the same text.
TEST(AuditLogRules, TheDetailLineTakesItsPartsInOrder)
{
    const QString money = formatMoney(150000);
    const struct
    {
        const char *detail;
        std::optional<QString> line;
    } cases[] = {
        {R"({"amount":-150000})", money},
        {R"({"amount":null,"discount":5000})", formatMoney(5000)},
        {R"({"discount":5000})", formatMoney(5000)},
        {R"({"amount":"12","quantity":2.5})", formatQty(2.5)},
        {R"({"amount":149999.6})", money},
        {R"({"amount":150000,"percent":10,"number":1042,"reason":"Guest left"})",
         money + qs(" · 10% · №1042 · Guest left")},
        {R"({"percent":12.5,"number":"A-7"})", qs("12.5% · №A-7")},
        {R"({"reason":""})", std::nullopt},
        {R"({"reason":"","number":null,"quantity":"2"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"("text")", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detailOf(c.detail), c.line) << c.detail;
    // A null pointer stands for a row without a detail member and gives no line.
    EXPECT_EQ(detailLine(nullptr), std::nullopt);
}

TEST(AuditLogRules, RowsReadWhoWhenAndWhetherAlarming)
{
    // Built in UTC and sent with its zone, while the row shows local time. The expected text goes
    // through the same conversion and format, so the test holds in whatever zone it runs.
    const QDateTime at(QDate(2026, 3, 7), QTime(8, 10), Qt::UTC);
    const QString when = fmtDateTime(at.toLocalTime());
    const std::string atText = at.toString(Qt::ISODateWithMs).toStdString();
    const struct
    {
        std::string row;
        const char *title;
        QString subtitle;
        bool alarming;
    } cases[] = {
        {R"({"actionLabel":"Refund","by":"Madina","at":")" + atText
             + R"(","alarming":true,"detail":{"amount":-150000}})",
         "Refund",
         qs("Madina · ") + when + qs(" · ") + formatMoney(150000),
         true},
        {R"({"actionLabel":"Shift","by":"Aziz","at":")" + atText + R"(","detail":{}})",
         "Shift",
         qs("Aziz · ") + when,
         false},
        {R"({"actionLabel":"Shift","by":"Aziz","at":"yesterday","alarming":"true"})",
         "Shift",
         qs("Aziz"),
         false},
        {R"({"actionLabel":7,"by":null,"at":5,"alarming":1})", "7", QString(), false},
    };
    // The titles and subtitles come from readRow() alone, without a page or a server.
    for (const auto &c : cases) {
        const Row row = readRow(record(c.row.c_str()));
        EXPECT_EQ(row.title, qs(c.title)) << c.row;
        EXPECT_EQ(row.subtitle, c.subtitle) << c.row;
        EXPECT_EQ(row.alarming, c.alarming) << c.row;
    }
}

TEST(AuditLogRules, APageWithoutCountsIsTheOnlyOneAndAMalformedOneRaises)
{
    const struct
    {
        const char *answer;
        qsizetype rows;
        qint64 page;
        qint64 pages;
    } cases[] = {
        {R"({"rows":[{"actionLabel":"a"},{"actionLabel":"b"}]})", 2, 1, 1},
        {R"({})", 0, 1, 1},
        {R"({"rows":[{"actionLabel":"a"},5,null],"page":2.4,"pages":3})", 1, 2, 3},
        {R"({"rows":[],"page":"2","pages":-4})", 0, 1, 1},
        {R"({"rows":null,"page":1e300,"pages":0})", 0, 2147483647, 1},
    };
    for (const auto &c : cases) {
        const Page page = readPage(record(c.answer));
        EXPECT_EQ(page.rows.size(), c.rows) << c.answer;
        EXPECT_EQ(page.page, c.page) << c.answer;
        EXPECT_EQ(page.pages, c.pages) << c.answer;
    }
    // Null rows mean an empty page, but rows of another kind raise. The state turns that into an
    // error instead of showing an empty log.
    for (const char *bad : {R"({"rows":{}})", R"({"rows":"none"})"})
        EXPECT_ANY_THROW(readPage(record(bad))) << bad;
}

// ---- the state and the screen against the stand-in ----------------------------------------------

namespace {

// A user who may read the log by default. Passing an empty permission list takes the key away
// while the role stays free to choose.
RosterUser viewer(QStringList permissions = {qs("reports.view")}, const char *role = "manager")
{
    return headManager(std::move(permissions), role);
}

// Adds to the hosted server helpers that look only at requests for the audit log, so other traffic
// of the same test does not disturb the counts.
class AuditLogStateTest : public HostedScreenTest
{
protected:
    // The count runs from the start of the test. Compare it with a value taken before the step
    // under test.
    int auditRequests() { return server.http().countRequests(qs("GET"), AuditRoute); }

    standin::HttpRequest lastAudit()
    {
        // Searches from the newest request back. If the log was never asked for, the result is an
        // empty request, so the checks on its parameters fail instead of crashing.
        const QList<standin::HttpRequest> log = server.http().requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->route == AuditRoute)
                return *it;
        return {};
    }

    // The next answer of the log, as given.
    void answerWith(const char *body) { answerOnce(qs("GET"), AuditRoute, 200, bytes(body)); }

    // Parses a bound back into a moment in time. QDateTime compares moments, so a bound sent as
    // UTC equals the matching local midnight. The value is fully decoded first, since a query may
    // carry the colons of a time in encoded form.
    static QDateTime sent(const standin::HttpRequest &r, const char *key)
    {
        return QDateTime::fromString(r.query.queryItemValue(qs(key), QUrl::FullyDecoded),
                                     Qt::ISODateWithMs);
    }
};

} // namespace

// Follows one state through its requests: the first load, two pages forward, then a change of
// period that has to forget the page.
TEST_F(AuditLogStateTest, TheFirstLoadAsksForTheWeekAndAPeriodChangeStartsAtPageOne)
{
    AuditLogState state(TovuApi(server.locationId()), viewer());
    // The clock is set before the first load, because the bounds are worked out from it when a
    // request is made.
    state.setNow([] { return afternoon(); });
    EXPECT_EQ(state.period(), Period::week);
    EXPECT_EQ(state.page(), 1);
    await(state.load());
    standin::HttpRequest r = lastAudit();
    EXPECT_EQ(r.query.queryItemValue(qs("page")), qs("1"));
    // The user's id travels with the request as well.
    EXPECT_EQ(r.query.queryItemValue(qs("userId")), qs("u-head"));
    EXPECT_EQ(sent(r, "from"), localMidnight(afternoon().date()).addDays(-6));
    EXPECT_EQ(sent(r, "to"), localMidnight(afternoon().date()).addDays(1));
    EXPECT_TRUE(r.query.queryItemValue(qs("from"), QUrl::FullyDecoded).endsWith(u'Z'))
        << "bounds go as UTC";

    // On page 3 another period asks for its first page.
    answerWith(R"({"rows":[],"page":2,"pages":3})");
    // next() goes on from the page in the last answer. This one says 2, so the following call asks
    // for page 3.
    await(state.next());
    answerWith(R"({"rows":[],"page":3,"pages":3})");
    await(state.next());
    EXPECT_EQ(lastAudit().query.queryItemValue(qs("page")), qs("3"));
    EXPECT_EQ(state.data()->page, 3);
    // setPeriod() loads by itself, so no further load is needed. Keeping page 3 could ask for a
    // page the new period does not have.
    await(state.setPeriod(Period::all));
    r = lastAudit();
    EXPECT_EQ(r.query.queryItemValue(qs("page")), qs("1"));
    EXPECT_FALSE(r.query.hasQueryItem(qs("from")));
    EXPECT_FALSE(r.query.hasQueryItem(qs("to")));
}

TEST_F(AuditLogStateTest, PagingGoesFromTheShownPageAndStopsAtEitherEnd)
{
    AuditLogState state(TovuApi(server.locationId()), viewer());
    // Whether the pager may move depends only on the last answer's page and pages. An answer
    // without counts is page 1 of 1 and closes both directions.
    const struct
    {
        const char *answer;
        bool back;
        bool next;
    } cases[] = {
        {R"({"rows":[],"page":1,"pages":3})", false, true},
        {R"({"rows":[],"page":2,"pages":3})", true, true},
        {R"({"rows":[],"page":3,"pages":3})", true, false},
        {R"({"rows":[]})", false, false},
    };
    // One state serves all the cases, so each answer also has to replace the limits left by the
    // one before.
    for (const auto &c : cases) {
        answerWith(c.answer);
        await(state.load());
        EXPECT_EQ(state.canGoBack(), c.back) << c.answer;
        EXPECT_EQ(state.canGoNext(), c.next) << c.answer;
    }
    // Asked for page 7, the server shows page 2: Next asks for 3.
    answerWith(R"({"rows":[],"page":2,"pages":3})");
    await(state.load());
    answerWith(R"({"rows":[],"page":3,"pages":3})");
    await(state.next());
    EXPECT_EQ(lastAudit().query.queryItemValue(qs("page")), qs("3"));
    answerWith(R"({"rows":[],"page":2,"pages":3})");
    // The shown page is 3 by now, so Back asks for 2.
    await(state.back());
    EXPECT_EQ(lastAudit().query.queryItemValue(qs("page")), qs("2"));
}

TEST_F(AuditLogStateTest, WithoutTheKeyNothingIsAskedAndThereIsNoTryAgain)
{
    // The role alone opens nothing: an owner without the key is refused just like a manager.
    for (const char *role : {"owner", "manager"}) {
        AuditLogState state(TovuApi(server.locationId()), viewer({}, role));
        // Taken anew for each role, since both use the same server and its count runs on.
        const int before = auditRequests();
        await(state.load());
        await(state.load()); // Refresh
        EXPECT_EQ(auditRequests(), before) << role;
        // The message comes from the state itself; no request was made that could have brought it.
        // Trying again could not help, so it is not offered.
        EXPECT_EQ(state.error(), qs("Your role doesn't have access to the audit log")) << role;
        EXPECT_FALSE(state.mayRetry()) << role;
    }
}

TEST_F(AuditLogStateTest, RefusalsFailuresAndMalformedPagesShowTheErrorAndKeepTheLastPage)
{
    AuditLogState state(TovuApi(server.locationId()), viewer());
    await(state.load());
    ASSERT_TRUE(state.data());
    const qsizetype shown = state.data()->rows.size();
    EXPECT_GT(shown, 0);
    // A 403 shows the server's own words. A 500, a body that does not parse and rows of the wrong
    // kind all end in the same general message.
    const struct
    {
        int status;
        const char *body;
        const char *error;
    } cases[] = {
        {403, R"({"error":"Access denied"})", "Access denied"},
        {500, R"({"error":"boom"})", "No connection to the server"},
        {200, R"({"rows":{"a":1}})", "No connection to the server"},
        // Not an object: the client reports it as a refusal of its own words.
        {200, R"([1,2,3])", "Ошибка сервера (200)"},
        {200, R"(not json)", "No connection to the server"},
    };
    for (const auto &c : cases) {
        // With times = 1 the fault is used up by one request, so the load after the loop gets a
        // regular answer.
        server.http().setFault(qs("GET"),
                               AuditRoute,
                               Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        await(state.load());
        EXPECT_EQ(state.error(), qs(c.error)) << c.body;
        EXPECT_FALSE(state.loading());
        ASSERT_TRUE(state.data());
        EXPECT_EQ(state.data()->rows.size(), shown) << "the last page stays: " << c.body;
    }
    // A successful load also has to clear the error that the last case left.
    await(state.load());
    EXPECT_FALSE(state.error());
}

TEST_F(AuditLogStateTest, AnAnswerOvertakenByALaterLoadIsDropped)
{
    // Both requests are under way at once and the older answer arrives last. The state has to go
    // by which load is the latest, not by which answer came in last.
    AuditLogState state(TovuApi(server.locationId()), viewer());
    // The first (week) answer is slow and empty; the later one (all time) is the real log.
    server.http().setFault(
        qs("GET"),
        AuditRoute,
        Fault{.delayMs = 700, .body = QByteArray(R"({"rows":[],"page":1,"pages":1})"), .times = 1});
    // A QCoro task starts running when it is created, so this request goes out first and takes the
    // delayed answer. Awaiting it here would let it finish and leave nothing to overtake.
    QCoro::Task<void> slow = state.load();
    QCoro::Task<void> later = state.setPeriod(Period::all);
    // Tasks can be moved but not copied, hence the std::move.
    await(std::move(later));
    ASSERT_TRUE(state.data());
    const qsizetype rows = state.data()->rows.size();
    // The late answer is empty, so only a log with rows can show whether it was wrongly taken
    // over.
    EXPECT_GT(rows, 0);
    // Waits for the overtaken answer to arrive as well; checking sooner would pass without testing
    // anything.
    await(std::move(slow));
    EXPECT_EQ(state.data()->rows.size(), rows);
    EXPECT_EQ(state.period(), Period::all);
    EXPECT_FALSE(state.loading());
}

namespace {

class AuditLogScreenTest : public AuditLogStateTest
{
protected:
    AuditLogScreen *open(RosterUser user = viewer())
    {
        // The screen loads on its own once opened, so an answer or fault meant for its first
        // request must be set before open().
        auto *screen = new AuditLogScreen(TovuApi(server.locationId()), user);
        host->navigator()->pushPage(screen);
        return screen;
    }

    // Both halves are needed: the last page stays in place during a reload, so having data does
    // not mean that the load is over.
    static bool settled(AuditLogScreen *s) { return s->state()->data() && !s->state()->loading(); }
};

} // namespace

TEST_F(AuditLogScreenTest, ThePagerFollowsTheShownPageAndLeavesWithoutSeveralPages)
{
    answerWith(R"({"rows":[{"actionLabel":"Refund","by":"Madina","alarming":true},
                           {"actionLabel":"Shift opened","by":"Aziz"}],"page":1,"pages":3})");
    AuditLogScreen *screen = open();
    // The state can be ready before the widgets are built from it, so the wait includes the pager
    // button.
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && screen->backButton(); }));
    settleWidgets();
    EXPECT_FALSE(screen->backButton()->isActionEnabled());
    EXPECT_TRUE(screen->nextButton()->isActionEnabled());
    EXPECT_EQ(screen->pagerText()->text(), qs("Page 1 of 3"));
    ASSERT_NE(screen->rowsView(), nullptr);
    EXPECT_EQ(screen->rows()->rowCount(), 2);
    EXPECT_TRUE(screen->rows()->rows().at(0).alarming);

    answerWith(R"({"rows":[],"page":3,"pages":3})");
    screen->state()->next();
    // Nothing awaits the task of next(); the wait lets it finish. Asking for page 3 keeps the wait
    // from ending on the page shown before.
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && screen->state()->data()->page == 3; }));
    settleWidgets();
    EXPECT_TRUE(screen->backButton()->isActionEnabled());
    EXPECT_FALSE(screen->nextButton()->isActionEnabled());
    EXPECT_EQ(screen->pagerText()->text(), qs("Page 3 of 3"));
    EXPECT_EQ(screen->rowsView(), nullptr) << "no rows: the empty text over the pager";

    answerWith(R"({"rows":[{"actionLabel":"Refund"}]})");
    screen->state()->load();
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && screen->state()->data()->pages == 1; }));
    settleWidgets();
    // With a single page the pager is removed, not disabled, so the buttons are null.
    EXPECT_EQ(screen->backButton(), nullptr);
    EXPECT_EQ(screen->nextButton(), nullptr);
}

TEST_F(AuditLogScreenTest, WithoutTheKeyTheErrorViewHasNoTryAgainAndRefreshAsksNothing)
{
    // Taken before the screen opens, so the final comparison covers both the opening and the tap
    // on Refresh.
    const int before = auditRequests();
    AuditLogScreen *screen = open(viewer({}, "owner"));
    // Without the key there will never be data, so settled() would not become true; the error is
    // what to wait for.
    ASSERT_TRUE(waitUntil([&] { return screen->state()->error().has_value(); }));
    settleWidgets();
    auto *error = screen->findChild<OfficeLoadError *>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->retryButton(), nullptr);
    tapWidget(screen->scaffold()->refreshButton());
    settleWidgets();
    EXPECT_EQ(auditRequests(), before);
    // Looked up again rather than reusing `error`, since Refresh may have rebuilt the view and
    // left the old pointer dangling.
    ASSERT_NE(screen->findChild<OfficeLoadError *>(), nullptr);
    // The chips stay over the error view.
    EXPECT_NE(screen->chips(), nullptr);
}

TEST_F(AuditLogScreenTest, AFailedLoadOffersTryAgainWhichLoadsAgain)
{
    server.http().setFault(qs("GET"), AuditRoute, Fault{.status = 500, .times = 1});
    AuditLogScreen *screen = open();
    // A failed first load leaves no data, so the error view marks its end.
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<OfficeLoadError *>() != nullptr; }));
    settleWidgets();
    auto *error = screen->findChild<OfficeLoadError *>();
    ASSERT_NE(error->retryButton(), nullptr);
    // Taken after the failed request, so the count below is for the tap alone: one tap, one
    // request.
    const int before = auditRequests();
    tapWidget(error->retryButton());
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && !screen->state()->error(); }));
    EXPECT_EQ(auditRequests(), before + 1);
}
