// The accountant's file: the business day fixed at opening, the month presets and custom ranges,
// the location sent, the payroll sheets, the file requests and names, and failed or cancelled
// saves, with one download at a time.

#include "api/api_test_fixture.h"
#include "finance_test_support.h"

#include "accountant_export_screen.h"
#include "day_keys.h"
#include "i18n/accountant_export_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "screen_host.h"
#include "widget_taps.h"

using namespace tovu;
using namespace tovu::test;
using namespace tovu::test::finance;
using boost::json::object;
using namespace std::chrono_literals;

namespace {

const QString Route = QStringLiteral("/api/pos/:locationId/accountant-export");

// Holds the two keys that the gate asks for together. The gate test below shows that either one
// alone is refused.
RosterUser accountant()
{
    return userWith({"reports.view", "expenses.manage"});
}

struct Saved
{
    QByteArray bytes;
    QString name;
    QString mime;
};

class AccountantExport : public ApiFixture
{
protected:
    // The instant source is set outside the fixture, so a day pinned by openAt would carry over
    // into later tests. It is cleared before the base fixture is taken down.
    void TearDown() override
    {
        setCurrentInstantSource({});
        ApiFixture::TearDown();
    }
    TovuApi api() const { return TovuApi(server.locationId()); }
    // Pins the clock to one instant. The trailing Z makes Qt read the text as UTC, so the business
    // day may differ from the date written here. The lambda copies the instant because the source
    // is called long after this method has returned.
    void openAt(const char *utc)
    {
        const QDateTime at = QDateTime::fromString(qs(utc), Qt::ISODate);
        setCurrentInstantSource([at] { return at; });
    }
    // Compares the route pattern but returns the raw path with its query, oldest first. The meta
    // request and the downloads share this route, so both are counted here.
    QStringList sentPaths()
    {
        QStringList out;
        for (const standin::HttpRequest &r : server.http().requests())
            if (r.route == Route)
                out << QString::fromUtf8(r.rawPath);
        return out;
    }
};

} // namespace

TEST_F(AccountantExport, AccountantExportPreviousMonthOfADay)
{
    // January has to step back a year, and February has to end on 29 in 2024 but on 28 in 2023. 31
    // March checks a day number that the previous month does not have.
    const struct
    {
        const char *day, *from, *to;
    } cases[] = {
        {"2025-01-15", "2024-12-01", "2024-12-31"},
        {"2024-03-10", "2024-02-01", "2024-02-29"},
        {"2023-03-31", "2023-02-01", "2023-02-28"},
        {"2025-12-01", "2025-11-01", "2025-11-30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(previousMonthDays(qs(c.day)), std::pair(qs(c.from), qs(c.to))) << c.day;
}

TEST_F(AccountantExport, AccountantExportOpensOnTheBusinessDaysPreviousMonth)
{
    openAt("2025-01-15T08:00:00Z");
    // The clock must be pinned before the state is built, because the state takes its business day
    // at opening.
    AccountantExportState january(api(), accountant());
    EXPECT_EQ(january.preset(), qs("prev"));
    EXPECT_EQ(january.periodLabel(), qs("01.12.2024 – 31.12.2024"));

    // 21:00 UTC on 31 March is already 1 April at the business clock.
    openAt("2025-03-31T21:00:00Z");
    AccountantExportState april(api(), accountant());
    EXPECT_EQ(april.today(), qs("2025-04-01"));
    EXPECT_EQ(std::pair(april.from(), april.to()), std::pair(qs("2025-03-01"), qs("2025-03-31")));
    // "this" runs from the first of the month to the business day. On 1 April both ends are the
    // same day, so the label shrinks from a range to one date.
    test::await(april.selectPreset(qs("this")));
    EXPECT_EQ(april.preset(), qs("this"));
    EXPECT_EQ(april.periodLabel(), qs("01.04.2025")) << "a single day";
    // The day stays as it was at opening.
    openAt("2025-04-03T10:00:00Z");
    // The clock now says 3 April, yet choosing the preset again still ends on 1 April. The range
    // is worked out from the stored day, not from a new reading of the clock.
    test::await(april.selectPreset(qs("this")));
    EXPECT_EQ(april.to(), qs("2025-04-01"));
}

TEST_F(AccountantExport, AccountantExportCustomRangesSelectTheMatchingPreset)
{
    openAt("2025-03-10T08:00:00Z");
    AccountantExportState state(api(), accountant());
    std::optional<DateRange> next;
    std::optional<DateRange> offered;
    // Replaces the picker dialog. It records the range it was opened with and answers whatever
    // `next` holds at that moment, so each step below only has to set `next`. An empty answer
    // means the picker was cancelled.
    state.setPickRange(
        [&](std::optional<DateRange> initial) -> QCoro::Task<std::optional<DateRange>> {
            offered = initial;
            co_return next;
        });
    // With the day at 10 March, the previous month is 1 to 28 February and this month is 1 to 10
    // March. A picked range equal to either one selects that preset, although "custom" was asked
    // for. Other ranges stay custom, even when they cover whole months, as December to January
    // does.
    const struct
    {
        QDate start, end;
        const char *preset, *label;
    } cases[] = {
        {QDate(2025, 2, 1), QDate(2025, 2, 28), "prev", "01.02.2025 – 28.02.2025"},
        {QDate(2025, 3, 1), QDate(2025, 3, 10), "this", "01.03.2025 – 10.03.2025"},
        {QDate(2025, 1, 5), QDate(2025, 1, 5), "custom", "05.01.2025"},
        {QDate(2024, 12, 1), QDate(2025, 1, 31), "custom", "01.12.2024 – 31.01.2025"},
    };
    // The cases share one state on purpose: the range left by the last one is what the cancelled
    // picker below must be offered.
    for (const auto &c : cases) {
        next = DateRange{c.start, c.end};
        test::await(state.selectPreset(qs("custom")));
        EXPECT_EQ(state.preset(), qs(c.preset)) << c.label;
        EXPECT_EQ(state.periodLabel(), qs(c.label));
    }
    next.reset();
    test::await(state.selectPreset(qs("custom")));
    EXPECT_EQ(offered, (DateRange{QDate(2024, 12, 1), QDate(2025, 1, 31)}))
        << "the picker starts on the current period";
    EXPECT_EQ(state.periodLabel(), qs("01.12.2024 – 31.01.2025")) << "cancelled: nothing changes";
}

TEST_F(AccountantExport, AccountantExportPayrollSheetsFollowTheMetaOverTheKey)
{
    const AccountantExportL &t = accountantExportL(nullptr);
    // A boolean includePayroll in the meta wins in both directions, over a present key and over a
    // missing one. Without it the payroll.manage key decides. A string such as "yes" does not show
    // the sheets to a user who lacks the key.
    const struct
    {
        const char *meta;
        bool key;
        bool shown;
    } cases[] = {
        {"{}", true, true},
        {"{}", false, false},
        {R"({"includePayroll":true})", false, true},
        {R"({"includePayroll":false})", true, false},
        {R"({"includePayroll":"yes"})", false, false},
    };
    for (const auto &c : cases) {
        RosterUser user = accountant();
        if (c.key)
            user.permissions << qs("payroll.manage");
        AccountantExportState state(api(), user);
        state.applyMeta(obj(c.meta));
        EXPECT_EQ(state.payrollShown(), c.shown) << c.meta << c.key;
        QStringList keys;
        for (const AccountantSheet &s : state.sheets(t))
            keys << s.key;
        EXPECT_EQ(keys.contains(qs("payroll")), c.shown);
        EXPECT_EQ(keys.contains(qs("payrollMonths")), c.shown);
        // The payroll key brings two sheets, payroll and payrollMonths, so the list has 7 or 9
        // entries. They go in between the others: summary stays first and cogs stays last.
        EXPECT_EQ(keys.size(), c.shown ? 9 : 7);
        EXPECT_EQ(keys.first(), qs("summary"));
        EXPECT_EQ(keys.last(), qs("cogs"));
    }
}

TEST_F(AccountantExport, AccountantExportSendsAllForSeveralLocationsUntilOneIsChosen)
{
    // With no locations in the meta, or just one, the API's own location is sent. From two on, the
    // default becomes "all".
    const struct
    {
        const char *meta;
        const char *sent;
    } cases[] = {
        {"{}", "loc-1"},
        {R"({"locations":[{"id":"loc-1","name":"Chilanzar"}]})", "loc-1"},
        {R"({"locations":[{"id":"loc-1","name":"Chilanzar"},{"id":"loc-2","name":"Yunusabad"}]})",
         "all"},
    };
    for (const auto &c : cases) {
        AccountantExportState state(api(), accountant());
        state.applyMeta(obj(c.meta));
        EXPECT_EQ(state.effectiveLocation(), qs(c.sent)) << c.meta;
    }
    AccountantExportState state(api(), accountant());
    state.applyMeta(obj(cases[2].meta));
    // An explicit choice replaces the "all" default that two locations would give.
    state.chooseLocation(qs("loc-2"));
    EXPECT_EQ(state.effectiveLocation(), qs("loc-2"));
}

TEST_F(AccountantExport, AccountantExportGateLetsTheOwnerThroughAndNoOneElseWithoutBoth)
{
    // The owner role passes with no keys at all. Other roles need both reports.view and
    // expenses.manage.
    const struct
    {
        RosterUser user;
        bool allowed;
    } cases[] = {
        {userWith({}, "owner"), true},
        {accountant(), true},
        {userWith({"reports.view"}), false},
        {userWith({"expenses.manage"}), false},
    };
    for (const auto &c : cases) {
        server.http().clearRequests();
        AccountantExportState state(api(), c.user);
        EXPECT_EQ(state.allowed(), c.allowed);
        // For a refused user loadMeta still completes, but it sends nothing. The request log is
        // cleared at the start of each case, so the count belongs to this user alone.
        test::await(state.loadMeta());
        EXPECT_EQ(sentPaths().size(), c.allowed ? 1 : 0);
    }
}

TEST_F(AccountantExport, AccountantExportRequestsNamesAndSavesTheFiles)
{
    openAt("2024-03-10T08:00:00Z");
    AccountantExportState state(api(), accountant());
    QList<Saved> saved;
    // Steers the save callback in three ways: true means saved, false means the user cancelled,
    // and empty makes the callback throw like a failed write.
    std::optional<bool> answer = true;
    state.setSave([&](QByteArray bytes, QString name, QString mime, QRect) -> QCoro::Task<bool> {
        saved << Saved{bytes, name, mime};
        if (!answer)
            throw std::runtime_error("disk full");
        co_return *answer;
    });
    QList<std::pair<QString, bool>> notices;
    QObject::connect(
        &state, &AccountantExportState::notice, [&](const QString &text, bool failure) {
            notices << std::pair(text, failure);
        });
    const AccountantExportL &t = accountantExportL(nullptr);

    // No sheet key asks for the whole workbook. The query then has no format or sheet, and the
    // file is an xlsx.
    test::await(state.download(std::nullopt, {}));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().name, qs("tovu-buhgalter-2024-02-01_2024-02-29.xlsx"));
    EXPECT_EQ(saved.last().mime,
              qs("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    EXPECT_TRUE(saved.last().bytes.startsWith("PK")) << "a zip container";
    EXPECT_EQ(sentPaths().last(),
              qs("/api/pos/loc-1/accountant-export?userId=u-head&from=2024-02-01&to=2024-02-29"
                 "&location=loc-1"));
    EXPECT_EQ(notices.last(), std::pair(t.fileSaved, false));

    // A sheet key switches to CSV. The key goes into the file name as well as the query, where
    // format and sheet follow the common part.
    test::await(state.download(qs("sales"), {}));
    EXPECT_EQ(saved.last().name, qs("tovu-buhgalter-sales-2024-02-01_2024-02-29.csv"));
    EXPECT_EQ(saved.last().mime, qs("text/csv"));
    EXPECT_EQ(sentPaths().last(),
              qs("/api/pos/loc-1/accountant-export?userId=u-head&from=2024-02-01&to=2024-02-29"
                 "&location=loc-1&format=csv&sheet=sales"));

    // Cancelled: no toast. A failed write and a refusal: their texts.
    notices.clear();
    answer = false;
    test::await(state.download(qs("cash"), {}));
    EXPECT_TRUE(notices.isEmpty());
    answer.reset();
    test::await(state.download(qs("cash"), {}));
    EXPECT_EQ(notices.last(), std::pair(t.couldNotExport, true));
    answer = true;
    // A refusal with an error text shows that text as it came. The 502 below has an empty object
    // for a body, so the general export text is used instead.
    answerOnce(qs("GET"), Route, 403, R"({"error":"Нет доступа к выгрузке"})");
    test::await(state.download(std::nullopt, {}));
    EXPECT_EQ(notices.last(), std::pair(qs("Нет доступа к выгрузке"), true));
    answerOnce(qs("GET"), Route, 502, "{}");
    test::await(state.download(std::nullopt, {}));
    EXPECT_EQ(notices.last(), std::pair(t.couldNotExport, true));
    // Both flags must be cleared after failures too. A busy state starts no download, so a flag
    // left set would block the export for good.
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(state.sheetInProgress());
}

TEST_F(AccountantExport, AccountantExportRunsOneDownloadAtATimeWithThePressedSheetsSpinner)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    auto *screen = new AccountantExportScreen(api(), accountant());
    int saves = 0;
    screen->state()->setSave([&](QByteArray, QString, QString, QRect) -> QCoro::Task<bool> {
        ++saves;
        co_return true;
    });
    host.navigator()->pushPage(screen);
    // The meta request has to be over before the fault is set. It uses the same route, and a fault
    // with one use would be spent on it instead of on the download.
    ASSERT_TRUE(waitUntil([&] { return sentPaths().size() == 1; })) << "the meta, once";
    settleWidgets();
    // The delay holds the sales download open long enough to look at the buttons and spinners
    // while it runs. With no body given, the normal answer still arrives and is saved.
    server.http().setFault(qs("GET"), Route, standin::Fault{.delayMs = 300, .times = 1});
    KitButton *sales = screen->sheetButton(qs("sales"));
    ASSERT_NE(sales, nullptr);
    tapWidget(sales);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->busy(); }));
    settleWidgets();
    EXPECT_NE(screen->content()->findChild<KitSpinner *>(qs("sheetSpinner-sales")), nullptr);
    EXPECT_EQ(screen->content()->findChild<KitSpinner *>(qs("sheetSpinner-cash")), nullptr);
    EXPECT_FALSE(screen->sheetButton(qs("cash"))->isActionEnabled());
    EXPECT_FALSE(screen->downloadButton()->isButtonEnabled());
    // This call returns without sending anything. The two paths are the meta request and the sales
    // download, and the single save counted below confirms it.
    test::await(screen->state()->download(std::nullopt, {}));
    EXPECT_EQ(sentPaths().size(), 2) << "nothing starts while a download runs";
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(); }));
    EXPECT_EQ(saves, 1);
    settleWidgets();
    EXPECT_TRUE(screen->downloadButton()->isButtonEnabled());
}
