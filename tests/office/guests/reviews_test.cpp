// The reviews report: the first request, a custom range and a cancelled picker, no request without
// the reports right, only the latest answer shown, the summary and the capped line, and the table
// that becomes cards below 600 px without a reload.

#include "office/bookings_fixture.h"

#include "api_json.h"
#include "kit_widgets.h"
#include "office_report_kit.h"
#include "reviews_screen.h"

#include "i18n/reviews_l10n.h"

#include <QScrollArea>

using namespace tovu;
using namespace tovu::test;

namespace {

// What the state asked for, field by field. An absent value is kept apart from an empty string,
// because a named period is sent without dates and a custom range without a period.
struct Request
{
    std::optional<QString> period, from, to;
};

// The fixture plays the server and the date picker. A test fills answers, gates and picks
// beforehand, then reads requests and pickedFrom to see what the state did.
class ReviewsTest : public BookingsFixture
{
protected:
    RosterUser user(QStringList permissions = {QStringLiteral("reports.view")},
                    const char *role = "manager")
    {
        RosterUser u;
        u.id = QStringLiteral("u-1");
        u.role = QString::fromUtf8(role);
        u.permissions = permissions;
        return u;
    }
    // Call it before the first load. The callbacks keep a pointer to the fixture, so the state
    // must not call them after the fixture is gone.
    void script(ReviewsState *s)
    {
        s->setTexts(&reviewsL(QStringLiteral("en")));
        s->setReport([this](std::optional<QString> period,
                            std::optional<QString> from,
                            std::optional<QString> to) {
            // The request is recorded first and its index taken at once. Request n therefore keeps
            // answers[n] and gates[n] even when later requests arrive while it waits.
            requests.push_back({period, from, to});
            return answerOf(requests.size() - 1);
        });
        s->setPick([this](std::optional<DateRange> initial) { return pickAnswer(initial); });
    }
    QCoro::Task<boost::json::object> answerOf(size_t index)
    {
        // Each request waits for its own gate, so that answers may come in any order.
        while (index < gates.size() && !gates[index])
            co_await QCoro::sleepFor(5ms);
        // A missing entry and an empty one both stand for a lost connection, so a test that sends
        // more requests than it has answers gets this error and not a crash.
        if (index >= answers.size() || !answers[index])
            throw ApiConnectionError(QStringLiteral("no answer"));
        // The word "refused" is a marker, not JSON: it plays a server that answers and says no,
        // with a text of its own.
        if (*answers[index] == "refused")
            throw ApiRejected(403, QStringLiteral("Refused here"));
        co_return json::parse(*answers[index]).as_object();
    }
    QCoro::Task<std::optional<DateRange>> pickAnswer(std::optional<DateRange> initial)
    {
        // Noted before the answer, so a cancelled picker counts as opened too.
        pickedFrom.push_back(initial);
        // An empty list means the person cancelled. The first range is not removed, so each later
        // opening picks it again.
        co_return picks.empty() ? std::nullopt : picks.front();
    }

    std::vector<Request> requests;
    // Matched to the requests by position; nullopt makes that request fail as unconnected.
    std::vector<std::optional<std::string>> answers;
    // False holds the answer with the same index back until the test sets it to true. A request
    // with no gate is answered without waiting.
    std::deque<bool> gates;
    std::vector<std::optional<DateRange>> picks;
    std::vector<std::optional<DateRange>> pickedFrom;
};

TEST_F(ReviewsTest, TheFirstRequestIsTheMonthAndACustomRangeSendsItsDays)
{
    ReviewsState s(TovuApi(Loc), user());
    script(&s);
    // Enough for the month, the custom range and the week. A request after those finds no answer
    // and fails as unconnected, which this test does not look at.
    answers = {R"({"reviews":[]})", R"({"reviews":[]})", R"({"reviews":[]})"};
    await(s.load());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].period, QStringLiteral("month"));
    EXPECT_EQ(requests[0].from, std::nullopt);
    EXPECT_EQ(requests[0].to, std::nullopt);

    // No range has been scripted yet, so the picker answers as cancelled.
    await(s.select(QStringLiteral("custom")));
    EXPECT_EQ(requests.size(), 1u) << "a cancelled picker sends nothing";
    EXPECT_EQ(s.period(), QStringLiteral("month")) << "and keeps the chip";

    const DateRange march{QDate(2025, 3, 1), QDate(2025, 3, 15)};
    picks = {march};
    await(s.select(QStringLiteral("custom")));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].period, std::nullopt);
    EXPECT_EQ(requests[1].from, QStringLiteral("2025-03-01"));
    EXPECT_EQ(requests[1].to, QStringLiteral("2025-03-15"));
    // The same range has two forms: the request carries 2025-03-01, while the chip's label reads
    // 01.03.2025.
    const auto options = guests::reviewPeriods(reviewsL(QStringLiteral("en")), s.customRange());
    EXPECT_EQ(options.last().label, QStringLiteral("01.03.2025 – 15.03.2025"));
    EXPECT_EQ(options.last().value, QStringLiteral("custom"));

    await(s.select(QStringLiteral("week")));
    await(s.select(QStringLiteral("custom")));
    // The openings are the cancelled one, the one that picked March, and the one after the week.
    // Only the last can prove that choosing another period does not lose the range.
    ASSERT_EQ(pickedFrom.size(), 3u);
    EXPECT_EQ(pickedFrom.back(), march) << "the picker starts at the kept range";
}

TEST_F(ReviewsTest, WithoutTheReportsRightNothingIsAskedAndTryAgainIsNotOffered)
{
    struct Case
    {
        QStringList permissions;
        const char *role;
        bool asks;
    };
    // Neither user has a permission listed. The owner may ask by role alone; the manager may not.
    const Case cases[] = {{{}, "manager", false}, {{}, "owner", true}};
    for (const Case &c : cases) {
        // The fixture lives through both turns. Without this the second turn's request would get
        // index 1 and miss the only answer.
        requests.clear();
        answers = {R"({})"};
        ReviewsState s(TovuApi(Loc), user(c.permissions, c.role));
        script(&s);
        await(s.load());
        EXPECT_EQ(requests.size(), c.asks ? 1u : 0u) << c.role;
        EXPECT_EQ(s.mayRetry(), c.asks);
        EXPECT_EQ(s.error().has_value(), !c.asks);
        if (!c.asks) {
            EXPECT_EQ(*s.error(), QStringLiteral("Your role doesn't have reports access"));
        }
    }
}

TEST_F(ReviewsTest, ALateAnswerForAnOldChipIsDropped)
{
    ReviewsState s(TovuApi(Loc), user());
    script(&s);
    answers = {R"({"periodLabel":"March"})", R"({"periodLabel":"This week"})"};
    // Both answers are held back, so the second request is sent while the first is still open.
    gates = {false, false};
    // Neither task is awaited: with both gates shut, awaiting the first would never end.
    s.load();
    s.select(QStringLiteral("week"));
    ASSERT_EQ(requests.size(), 2u);
    // The newer request is answered first. Loading has to end here although the older one is still
    // waiting.
    gates[1] = true;
    ASSERT_TRUE(waitUntil([&] { return !s.loading(); }, 3s));
    EXPECT_EQ(json::optionalString(*s.report(), "periodLabel"), QStringLiteral("This week"));
    gates[0] = true;
    // The condition is never true, so this is a plain pause of 60 ms. It covers several of the
    // gate's 5 ms polls and gives the old answer time to arrive and do harm.
    waitUntil([] { return false; }, 60ms);
    EXPECT_EQ(json::optionalString(*s.report(), "periodLabel"), QStringLiteral("This week"))
        << "the earlier chip's answer came last and is dropped";
    EXPECT_FALSE(s.loading());
}

TEST_F(ReviewsTest, FailuresShowTheirTextAndTheSummaryNeedsTwoReviews)
{
    ReviewsState s(TovuApi(Loc), user());
    script(&s);
    // One per load, in order: no connection, a refusal, then a good report. The first shows the
    // screen's own text, the second the server's.
    answers = {std::nullopt, "refused", R"({"reviews":[{"rating":5}]})"};
    await(s.load());
    EXPECT_EQ(s.error(), QStringLiteral("No connection to the server: the report is built online"));
    EXPECT_TRUE(s.mayRetry());
    await(s.load());
    EXPECT_EQ(s.error(), QStringLiteral("Refused here"));
    await(s.load());
    EXPECT_EQ(s.error(), std::nullopt) << "the next load clears the error";
    EXPECT_TRUE(s.report().has_value());

    // Rows that are not objects, or a list that is not one, show as no rows.
    ReviewsPanel panel;
    // In the mixed list the number and the string are skipped, while the empty object still counts
    // as a row, which gives 1.
    const std::pair<const char *, int> bad[]
        = {{R"({"reviews":"none"})", 0}, {R"({"reviews":[1,"x",{}]})", 1}, {R"({})", 0}};
    for (const auto &[report, rows] : bad) {
        panel.setReport(json::parse(report).as_object());
        EXPECT_EQ(panel.rowCount(), rows) << report;
    }

    const ReviewsL &t = reviewsL(QStringLiteral("en"));
    // One review gives no summary even with an average. The total is the length of the list, so
    // three empty objects count as 3, and the average is shown to one decimal: 4 as 4.0, 4.56 as
    // 4.6.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"reviews":[{"rating":4}],"average":4})", ""},
        {R"({"reviews":[{"rating":4},{"rating":4}],"average":4})",
         "Average rating: 4.0 · Total: 2"},
        {R"({"reviews":[{},{},{}],"average":4.56})", "Average rating: 4.6 · Total: 3"},
        {R"({"reviews":"none"})", ""},
        {R"({})", ""},
    };
    for (const auto &[report, summary] : cases)
        EXPECT_EQ(guests::reviewsSummary(t, json::parse(report).as_object()),
                  QString::fromUtf8(summary))
            << report;
}

TEST_F(ReviewsTest, TheScreenShowsTheCappedLineAndTurnsTableToCardsWithoutAReload)
{
    openHost("en", QSize(1000, 700));
    auto *screen = new ReviewsScreen(TovuApi(Loc), user());
    script(screen->state());
    answers = {R"({"capped":200,"average":4.5,"reviews":[
        {"createdAt":"2025-03-07T09:05:00Z","rating":5,"comment":"Lovely","locationName":"Centre",
         "orderNumber":7},
        {"createdAt":"2025-03-06T09:05:00Z","rating":4,"orderNumber":1234}]})"};
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->panel() != nullptr; }, 3s));
    settle();
    // Visibility is asked relative to the screen, so the check does not depend on whether the
    // window itself is shown.
    ASSERT_TRUE(screen->cappedLine()->isVisibleTo(screen));
    EXPECT_EQ(screen->cappedLine()->text(), QStringLiteral("Showing the latest 200 rows"));
    EXPECT_EQ(screen->panel()->rowCount(), 2);
    EXPECT_TRUE(screen->panel()->showsTable());
    // 500 is under the 600 px limit and 1000 above it, so the two resizes cross it once each way.
    host->window()->resize(500, 700);
    settle();
    EXPECT_FALSE(screen->panel()->showsTable()) << "cards in a narrow window";
    host->window()->resize(1000, 700);
    settle();
    EXPECT_TRUE(screen->panel()->showsTable());
    EXPECT_EQ(requests.size(), 1u) << "no reload for a width change";
}

} // namespace
