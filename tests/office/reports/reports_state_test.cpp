// The reports screen's state without widgets, against the in-process stand-in: the permission
// test, failed loads over a held report, the range picker, the race of two periods, bad answers,
// and the export's failures.

#include "api/api_test_fixture.h"
#include "api/office_api_test_support.h"

#include "api_transport.h"
#include "day_keys.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "reports_screen.h"
#include "tovu_toast.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace tovu::test {
namespace {

using namespace std::chrono_literals;
using standin::Fault;

// The location in both paths has to match the one given to TovuApi. Faults and request counts are
// keyed by these exact paths, so a fault on one leaves the other answering normally.
const QString ReportsPath = QStringLiteral("/api/pos/loc-1/reports");
const QString ExportPath = QStringLiteral("/api/pos/loc-1/reports/export");

// Holds the single key that reports need. The role carries no weight here, as the test with an
// owner who lacks the key shows.
RosterUser manager()
{
    RosterUser u;
    u.id = QStringLiteral("u-manager");
    u.role = QStringLiteral("manager");
    u.permissions = {QStringLiteral("reports.view")};
    return u;
}

// Gives each test a state in English that has loaded nothing and has no dialogs set, so a test
// controls its own first request and can place a fault before it.
class ReportsStateTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        state = std::make_unique<ReportsState>(TovuApi(QStringLiteral("loc-1")), manager());
        state->setLanguage(QStringLiteral("en"));
        QObject::connect(state.get(), &ReportsState::toast, [this](const QString &text, ToastKind) {
            toasts << text;
        });
    }
    void TearDown() override
    {
        // Destroying the state first ends its toast connection while the list that the lambda
        // appends to still exists. Left to member destruction, toasts, declared later, would go
        // before state.
        state.reset();
        // The scale is set through a free function and not on the fixture, so a test that shortens
        // it must not pass it on to the next one.
        setApiTimeoutScale(1);
        ApiFixture::TearDown();
    }

    // Returns -1 when no report is held, which keeps "no report" apart from a real revenue of 0. A
    // report without sales.revenue makes at() throw and fails the test.
    double revenue() const
    {
        const auto &report = state->report();
        if (!report)
            return -1;
        return report->at("sales").as_object().at("revenue").to_number<double>();
    }

    const ReportsL &t() const { return reportsL(QStringLiteral("en")); }

    std::unique_ptr<ReportsState> state;
    QStringList toasts;
};

TEST_F(ReportsStateTest, WithoutThePermissionNothingIsSentEvenForTheOwner)
{
    RosterUser owner;
    owner.id = QStringLiteral("u-owner");
    owner.role = QStringLiteral("owner");
    owner.permissions = {QStringLiteral("staff.manage")};
    // A separate state, since the fixture's own user does hold the key. Both ways of asking,
    // load() and choose(), must stop before a request goes out.
    ReportsState s(TovuApi(QStringLiteral("loc-1")), owner);
    s.setLanguage(QStringLiteral("en"));
    test::await(s.load());
    test::await(s.choose(ReportPeriod::week));
    EXPECT_EQ(s.error(), t().noReportsAccess);
    EXPECT_TRUE(s.noAccess());
    EXPECT_FALSE(s.canExport()); // no Print or Excel
    EXPECT_EQ(server.http().countRequests(QStringLiteral("GET"), ReportsPath), 0);
}

TEST_F(ReportsStateTest, AFailedReloadShowsTheErrorOverTheHeldReportAndRetryRestoresIt)
{
    test::await(state->load());
    ASSERT_TRUE(state->canExport());
    const double held = revenue();
    // The fault is spent by one request, so the load after it reaches the normal answer and acts
    // as the retry.
    server.http().setFault(QStringLiteral("GET"), ReportsPath, Fault{.status = 500, .times = 1});
    test::await(state->load());
    EXPECT_EQ(state->error(), t().noConnectionReportsOnline);
    EXPECT_FALSE(state->canExport());
    EXPECT_EQ(revenue(), held);      // kept, not shown
    EXPECT_FALSE(state->noAccess()); // the error view offers a retry
    test::await(state->load());
    EXPECT_FALSE(state->error());
    EXPECT_TRUE(state->canExport());
    EXPECT_FALSE(state->tab(reportTab::sales).items.isEmpty());
}

TEST_F(ReportsStateTest, ACancelledRangePickerChangesAndSendsNothing)
{
    test::await(state->choose(ReportPeriod::week));
    // Starts the count from zero: the cancelled picker must leave it at 0, and the picked range
    // must then bring it to exactly 1.
    server.http().clearRequests();
    ReportsDialogs dialogs;
    dialogs.pickRange = [](std::optional<DateRange>) -> QCoro::Task<std::optional<DateRange>> {
        co_return std::nullopt;
    };
    state->setDialogs(dialogs);
    test::await(state->choose(ReportPeriod::custom));
    EXPECT_EQ(state->period(), ReportPeriod::week);
    EXPECT_FALSE(state->customRange());
    EXPECT_TRUE(state->report());
    EXPECT_EQ(server.http().requests().size(), 0);

    // A picked range is the period's, and its days are asked for.
    dialogs.pickRange = [](std::optional<DateRange>) -> QCoro::Task<std::optional<DateRange>> {
        // Both ends are the same day, the shortest range, which shows how the last day is turned
        // into an end instant.
        co_return DateRange{QDate(2025, 3, 1), QDate(2025, 3, 1)};
    };
    state->setDialogs(dialogs);
    test::await(state->choose(ReportPeriod::custom));
    EXPECT_EQ(state->period(), ReportPeriod::custom);
    ASSERT_EQ(server.http().requests().size(), 1);
    const QUrlQuery query = server.http().requests().first().query;
    const QDateTime from = QDateTime::fromString(
        query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded), Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(
        query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded), Qt::ISODateWithMs);
    // The range sent runs from local midnight of the first day to local midnight after the last
    // one. Picking 1 March alone therefore asks for 1 March 00:00 to 2 March 00:00, not for an
    // empty span.
    EXPECT_EQ(from.toLocalTime(), QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
    EXPECT_EQ(to.toLocalTime(), QDateTime(QDate(2025, 3, 2), QTime(0, 0)));
}

TEST_F(ReportsStateTest, ALateAnswerOfAnEarlierPeriodIsDropped)
{
    // The week's answer comes after today's was asked for and received.
    server.http().setFault(QStringLiteral("GET"),
                           ReportsPath,
                           Fault{.status = 200,
                                 .delayMs = 300,
                                 .body = QByteArray(R"({"sales":{"revenue":1}})"),
                                 .times = 1});
    bool weekDone = false;
    // The lambda needs a name that outlives the coroutine: its captures live in the lambda object,
    // not in the coroutine's frame, and weekDone is written after the suspension.
    auto week = [&]() -> QCoro::Task<void> {
        co_await state->choose(ReportPeriod::week);
        weekDone = true;
    };
    // A QCoro task starts running when called, so the week's request goes out first and takes the
    // single delayed fault. Today's request then gets the ordinary answer.
    QCoro::Task<void> running = week();
    test::await(state->choose(ReportPeriod::today));
    // Waits for the late answer to have been handled. Checked earlier, the revenue would be right
    // even if the stale body, with its revenue of 1, were about to overwrite it.
    ASSERT_TRUE(waitUntil([&] { return weekDone; }, 5s));
    EXPECT_EQ(state->period(), ReportPeriod::today);
    EXPECT_EQ(revenue(), 0); // today's, with no sale yet; the sample's sales are of earlier days
    EXPECT_FALSE(state->loading());
}

// Only the refusal shows the server's own message. A failing status, broken JSON, JSON that is not
// an object, a time-out and a dropped connection all give the same offline text.
TEST_F(ReportsStateTest, BadAnswersShowAnErrorAndKeepWorking)
{
    setApiTimeoutScale(0.02); // 6 s become 120 ms
    struct Case
    {
        const char *name;
        Fault fault;
        QString shown;
    };
    const QString offline = t().noConnectionReportsOnline;
    const Case cases[] = {
        {"refused",
         Fault{.status = 403, .body = QByteArray(R"({"message":"Нет доступа"})")},
         QStringLiteral("Нет доступа")},
        {"server error", Fault{.status = 500}, offline},
        {"malformed", Fault{.status = 200, .body = QByteArray("{\"sales\":")}, offline},
        {"a list", Fault{.status = 200, .body = QByteArray("[1,2]")}, offline},
        {"time-out", Fault{.delayMs = 400}, offline},
        // The client tries a dropped GET again once.
        {"dropped", Fault{.drop = true, .times = 2}, offline},
    };
    for (const Case &c : cases) {
        Fault fault = c.fault;
        // Cases that name no count get one use, while "dropped" keeps its 2 so that the client's
        // repeat fails as well.
        if (fault.times < 0)
            fault.times = 1;
        server.http().setFault(QStringLiteral("GET"), ReportsPath, fault);
        test::await(state->load());
        EXPECT_EQ(state->error(), c.shown) << c.name;
        EXPECT_FALSE(state->loading()) << c.name;
        // Even the 403 must not count as missing access, which is decided from the user's
        // permissions and not from an answer.
        EXPECT_FALSE(state->noAccess()) << c.name;
        server.http().clearFaults();
        // The condition is never true, so this always waits the full 450 ms, longer than the 400
        // ms delay.
        if (fault.delayMs > 0)
            waitUntil([] { return false; }, 450ms); // the slow answer goes by
    }
    test::await(state->load());
    EXPECT_FALSE(state->error());
}

TEST_F(ReportsStateTest, AReportOverItsCapSaysTheListIsTooLargeNotThatTheServerIsAway)
{
    server.http().setFault(
        QStringLiteral("GET"), ReportsPath, Fault{.times = 1, .flood = standin::Flood::Endless});
    // The answer is cut off only once it passes the size cap, so this wait is given far more time
    // than the others.
    test::await(state->load(), 60s);
    EXPECT_EQ(state->error(), generalL(QStringLiteral("ru")).listTooLarge);
    test::await(state->load());
    EXPECT_FALSE(state->error());
}

TEST_F(ReportsStateTest, TheExportSavesTheServersBytesOrSaysWhyNot)
{
    // Exporting needs a report on show. The period is still the initial one, today, which the
    // expected workbook name below relies on.
    test::await(state->load());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));

    // Cancelled: nothing said.
    plugins.filePicker->answers.push_back(std::nullopt);
    test::await(state->exportWorkbook());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(state->busy());

    plugins.filePicker->answers.push_back(path);
    test::await(state->exportWorkbook());
    EXPECT_EQ(toasts, QStringList{t().fileSaved});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // An xlsx workbook is a zip archive, and those begin with the letters PK.
    EXPECT_TRUE(saved.readAll().startsWith("PK"));
    EXPECT_EQ(plugins.filePicker->titles.last(),
              reportWorkbookName(reportRange(ReportPeriod::today, {}, currentInstant())));

    toasts.clear();
    server.http().setFault(QStringLiteral("GET"),
                           ExportPath,
                           Fault{.status = 403,
                                 .body = QByteArray(R"({"message":"Выгрузка недоступна"})"),
                                 .times = 1});
    // No picker answer is queued for this call, yet the server's message is toasted: a refusal is
    // reported without a path having been chosen.
    test::await(state->exportWorkbook());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Выгрузка недоступна")});

    toasts.clear();
    // The download succeeds here, as the 403 was used up; it is the write that fails, because the
    // folder does not exist.
    plugins.filePicker->answers.push_back(dir.filePath(QStringLiteral("missing/folder/out.xlsx")));
    test::await(state->exportWorkbook());
    EXPECT_EQ(toasts, QStringList{t().couldNotExport});

    toasts.clear();
    server.http().setFault(QStringLiteral("GET"), ExportPath, Fault{.status = 502, .times = 1});
    test::await(state->exportWorkbook());
    EXPECT_EQ(toasts, QStringList{t().couldNotExport});
    EXPECT_FALSE(state->busy());
    EXPECT_TRUE(state->canExport()); // the report stays
}

TEST_F(ReportsStateTest, ALanguageChangeRebuildsTheTabsAndOurErrorTexts)
{
    test::await(state->choose(ReportPeriod::week)); // the sample's sales of the last days
    EXPECT_EQ(state->tab(reportTab::sales).items.at(2).label, t().byPaymentMethod);
    // Nothing is loaded between the two checks, so the new label has to come from rebuilding the
    // tabs out of the held report.
    state->setLanguage(QStringLiteral("ru"));
    EXPECT_EQ(state->tab(reportTab::sales).items.at(2).label,
              reportsL(QStringLiteral("ru")).byPaymentMethod);

    server.http().setFault(QStringLiteral("GET"), ReportsPath, Fault{.status = 500, .times = 1});
    test::await(state->load());
    // The error arose while the language was Russian. Reading it in English afterwards shows that
    // its text follows the language without another request.
    state->setLanguage(QStringLiteral("en"));
    EXPECT_EQ(state->error(), t().noConnectionReportsOnline);
}

} // namespace
} // namespace tovu::test
