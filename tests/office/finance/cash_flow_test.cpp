// The cash-flow report: its query per period, the custom range and its chip, superseded answers,
// the gate, the tables laid out from an answer (phone and wide), and failed or malformed answers.

#include "api/api_test_fixture.h"
#include "finance_test_support.h"

#include "cash_flow_screen.h"
#include "day_keys.h"
#include "i18n/cash_flow_l10n.h"
#include "office_list_view.h"
#include "office_periods.h"
#include "screen_host.h"
#include "theme.h"
#include "widget_taps.h"

#include <QPushButton>

using namespace tovu;
using namespace tovu::test;
using namespace tovu::test::finance;
using boost::json::object;
using namespace std::chrono_literals;

namespace {

const QString Route = QStringLiteral("/api/pos/:locationId/cash-flow");

// Expected texts come from the same table that the code under test is given, so rewording a
// translation does not break these tests.
const CashFlowL &en()
{
    return cashFlowL(qs("en"));
}

// Formats expected amounts with the shared money helper. The checks are therefore about which
// amount lands in a cell and with which sign, not about separators.
QString m(qint64 amount)
{
    return officeMoney(amount, qs("UZS"));
}

// Two methods over two days, the second with a refund, an expense and a negative net.
const char *TwoDays = R"({
  "periodLabel": "1–2 Mar",
  "methods": [{"key": "cash", "label": "Cash"}, {"key": "card", "label": "Card"}],
  "days": [
    {"day": "2025-03-03", "byMethod": {"cash": 10000}, "income": 10000, "net": 10000,
     "cashIn": 10000, "drawerMovement": 10000, "drawerRunning": 10000},
    {"day": "2025-03-04", "byMethod": {"cash": 2000, "card": 3000}, "income": 5000,
     "refunds": 5000, "expenses": 7000, "net": -7000, "cashIn": 2000, "cashRefunds": 5000,
     "deposits": 1000, "withdrawals": 4000, "drawerMovement": -6000, "drawerRunning": 4000}
  ],
  "totals": {"income": 15000, "refunds": 5000, "expenses": 7000, "net": 3000,
             "byMethod": {"cash": 12000, "card": 3000}, "cashIn": 12000, "cashRefunds": 5000,
             "deposits": 1000, "withdrawals": 4000, "drawerMovement": 4000},
  "anyCash": true
})";

class CashFlow : public ApiFixture
{
protected:
    TovuApi api() const { return TovuApi(server.locationId()); }

    // Returns raw paths with their queries, oldest first, so last() is the newest cash-flow
    // request and the size shows whether one was sent at all.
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

TEST_F(CashFlow, CashFlowFirstAsksForTheWeekInTheScreensLanguage)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    auto *screen = new CashFlowScreen(api(), userWith({"reports.view"}));
    host.navigator()->pushPage(screen);
    // Data alone is not enough to wait for: the state must also have stopped being busy, so that
    // no request is still running when the paths are compared.
    ASSERT_TRUE(waitUntil([&] { return screen->state()->data() && !screen->state()->busy(); }));
    EXPECT_EQ(screen->state()->period(), qs("week"));
    // Comparing the whole list also proves that opening the screen sends one request and not two.
    // The locale is the host's language.
    EXPECT_EQ(sentPaths(),
              QStringList{qs("/api/pos/loc-1/cash-flow?userId=u-head&locale=en&period=week")});
    ASSERT_NE(screen->chips(), nullptr);
    EXPECT_TRUE(screen->chips()->isChipSelected(2));
    EXPECT_EQ(screen->chips()->periodLabel(), qs("01.03.2026 – 07.03.2026"));
}

TEST_F(CashFlow, CashFlowCustomRangeSendsItsDaysAndKeepsItsChip)
{
    CashFlowState state(api(), userWith({"reports.view"}));
    // The state has no screen here, so the language for the locale parameter is supplied by hand.
    state.setLanguageSource([] { return qs("en"); });
    std::optional<DateRange> next = DateRange{QDate(2025, 3, 1), QDate(2025, 3, 15)};
    std::optional<DateRange> offered;
    state.setPickRange(
        [&](std::optional<DateRange> initial) -> QCoro::Task<std::optional<DateRange>> {
            offered = initial;
            co_return next;
        });
    test::await(state.select(qs("custom")));
    // A custom range fills from and to and leaves the period empty. A named period does the
    // opposite, so a request carries one or the other.
    EXPECT_EQ(state.query(),
              (CashFlowQuery{qs("en"), std::nullopt, qs("2025-03-01"), qs("2025-03-15")}));
    EXPECT_EQ(sentPaths().last(),
              qs("/api/pos/loc-1/cash-flow?userId=u-head&locale=en&from=2025-03-01&to=2025-03-15"));
    EXPECT_EQ(state.customLabel(en()), qs("01.03.2025 – 15.03.2025"));

    test::await(state.select(qs("today")));
    EXPECT_EQ(state.period(), qs("today"));
    EXPECT_EQ(state.customLabel(en()), qs("01.03.2025 – 15.03.2025")) << "the range stays";
    EXPECT_EQ(sentPaths().last(),
              qs("/api/pos/loc-1/cash-flow?userId=u-head&locale=en&period=today"));

    // A cancelled picker changes and sends nothing; it was offered the stored range.
    const qsizetype sent = sentPaths().size();
    next.reset();
    test::await(state.select(qs("custom")));
    EXPECT_EQ(offered, (DateRange{QDate(2025, 3, 1), QDate(2025, 3, 15)}));
    EXPECT_EQ(state.period(), qs("today"));
    EXPECT_EQ(sentPaths().size(), sent);
    // A state with no stored range falls back to the plain chip text. The user has no keys here,
    // so the label does not depend on the gate.
    EXPECT_EQ(CashFlowState(api(), userWith({})).customLabel(en()), en().customPeriod);
}

TEST_F(CashFlow, CashFlowShowsTheLatestRequestsAnswer)
{
    CashFlowState state(api(), userWith({"reports.view"}));
    // The fault is good for one use, so only the first request is slow and gets the "slow" label.
    // The second is answered normally and overtakes it.
    server.http().setFault(qs("GET"),
                           Route,
                           standin::Fault{.delayMs = 400,
                                          .body = QByteArray(R"({"periodLabel":"slow"})"),
                                          .times = 1});
    // Started but not awaited. A QCoro task runs at once up to its first suspension, so this
    // request goes out before the one made by select and takes the fault.
    auto first = state.load();
    test::await(state.select(qs("month")));
    ASSERT_TRUE(state.data());
    EXPECT_EQ(state.data()->at("periodLabel"), "01.03.2026 – 07.03.2026");
    // Waiting for the first task makes sure its late answer has arrived before the label is
    // checked again. Without this the test could pass simply because the slow answer was still on
    // its way. The task is moved because it cannot be copied.
    test::await(std::move(first));
    EXPECT_EQ(state.data()->at("periodLabel"), "01.03.2026 – 07.03.2026")
        << "the earlier answer came last and was dropped";
    EXPECT_FALSE(state.busy());
}

TEST_F(CashFlow, CashFlowGateLetsTheOwnerThrough)
{
    // Here reports.view is enough by itself, and the owner role needs no key. A refused load sends
    // no request but does set an error, so the screen has a text to show.
    const struct
    {
        RosterUser user;
        bool allowed;
    } cases[] = {
        {userWith({}, "owner"), true},
        {userWith({"reports.view"}), true},
        {userWith({"expenses.manage"}), false},
    };
    for (const auto &c : cases) {
        server.http().clearRequests();
        CashFlowState state(api(), c.user);
        test::await(state.load());
        EXPECT_EQ(state.allowed(), c.allowed) << c.user.role.toStdString();
        EXPECT_EQ(sentPaths().size(), c.allowed ? 1 : 0);
        EXPECT_EQ(state.error().has_value(), !c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(*state.error(), cashFlowL(nullptr).noReportsAccess);
        }
    }
}

TEST_F(CashFlow, CashFlowFailuresAndOddAnswers)
{
    // An empty error means the answer is accepted as data. The server's message is shown when
    // there is one; a 500 without a message and a body that does not parse both give the
    // connection text. A list is valid JSON, so it is no failure.
    const struct
    {
        const char *label;
        int status;
        const char *body;
        std::optional<QString> error;
    } cases[] = {
        {"refused", 403, R"({"message":"Нет доступа к отчётам"})", qs("Нет доступа к отчётам")},
        {"server error", 500, "{}", cashFlowL(nullptr).noConnectionReportOnline},
        {"not JSON", 200, "<html>", cashFlowL(nullptr).noConnectionReportOnline},
        {"a list", 200, "[1,2]", std::nullopt},
    };
    for (const auto &c : cases) {
        CashFlowState state(api(), userWith({"reports.view"}));
        server.http().setFault(
            qs("GET"),
            Route,
            standin::Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        test::await(state.load());
        EXPECT_EQ(state.error(), c.error) << c.label;
        EXPECT_FALSE(state.busy()) << c.label;
        if (!c.error) {
            ASSERT_TRUE(state.data()) << c.label;
            const CashFlowTable table = cashFlowByDay(*state.data(), false, qs("UZS"), en());
            EXPECT_TRUE(table.rows.isEmpty()) << "an answer that is no object has no days";
            // The tiles are still built from such an answer, with zero amounts.
            EXPECT_EQ(cashFlowTiles(*state.data(), qs("UZS"), en()).first().valueText, m(0));
        }
    }
}

TEST_F(CashFlow, CashFlowTablesFromAnAnswer)
{
    const object data = obj(TwoDays);
    const QList<KpiTileData> tiles = cashFlowTiles(data, qs("UZS"), en());
    ASSERT_EQ(tiles.size(), 4);
    // Tiles 1, 2 and 3 are refunds, expenses and net. The answer gives refunds and expenses as
    // positive numbers and the tiles turn the sign, while net already has its own.
    EXPECT_EQ(tiles.at(1).valueText, m(-5000)) << "refunds negated";
    EXPECT_EQ(tiles.at(2).valueText, m(-7000));
    EXPECT_FALSE(tiles.at(3).danger) << "a positive net";

    const CashFlowTable wide = cashFlowByDay(data, false, qs("UZS"), en());
    // One day column, one for each of the two methods, then income, refunds, expenses and net: 1 +
    // 2 + 4 = 7. The column numbers below shift when the number of methods changes.
    ASSERT_EQ(wide.columns.size(), 7);
    EXPECT_EQ(wide.columns.at(1).label, qs("Cash"));
    ASSERT_EQ(wide.rows.size(), 3) << "two days and the totals";
    // The first day has no card amount, no refunds and no expenses. Each of them shows as a dash
    // instead of a zero amount.
    EXPECT_EQ(
        cashFlowCells(wide, 0),
        (QStringList{qs("Mon, 03.03"), m(10000), qs("-"), m(10000), qs("-"), qs("-"), m(10000)}));
    EXPECT_EQ(
        cashFlowCells(wide, 1),
        (QStringList{qs("Tue, 04.03"), m(2000), m(3000), m(5000), m(-5000), m(-7000), m(-7000)}));
    // The ink is worked out per row. A negative net is red, a positive one has no colour of its
    // own, and the dash for missing refunds is drawn in the secondary colour.
    EXPECT_EQ(wide.columns.at(6).ink(wide.rows.at(1)), rgba(palette::Red)) << "a negative net";
    EXPECT_EQ(wide.columns.at(6).ink(wide.rows.at(0)), std::nullopt);
    EXPECT_EQ(wide.columns.at(4).ink(wide.rows.at(0)), rgba(palette::OfficeSecondary));
    // The last row takes the period totals: cash 10000 + 2000 = 12000, and net 10000 - 7000 =
    // 3000.
    EXPECT_EQ(cashFlowCells(wide, 2),
              (QStringList{qs("Total"), m(12000), m(3000), m(15000), m(-5000), m(-7000), m(3000)}));

    const CashFlowTable phone = cashFlowByDay(data, true, qs("UZS"), en());
    // A phone keeps day, income and net. What the wide table spreads over the other columns moves
    // into the note under the day, with refunds and expenses negated there too.
    ASSERT_EQ(phone.columns.size(), 3);
    EXPECT_EQ(cashFlowCells(phone, 1), (QStringList{qs("Tue, 04.03"), m(5000), m(-7000)}));
    EXPECT_EQ(phone.columns.at(0).note(phone.rows.at(1)),
              qs("Cash ") + m(2000) + qs(" · Card ") + m(3000) + qs(" · Refunds ") + m(-5000)
                  + qs(" · Expenses ") + m(-7000));
    EXPECT_EQ(phone.columns.at(2).ink(phone.rows.at(1)), rgba(palette::Red));

    const std::optional<CashFlowTable> drawer = cashFlowDrawer(data, false, qs("UZS"), en());
    ASSERT_TRUE(drawer);
    // The second day's movement is 2000 - 5000 + 1000 - 4000 = -6000, which takes the running
    // drawer from 10000 down to 4000. Refunds and withdrawals are stored positive and shown
    // negative.
    EXPECT_EQ(
        cashFlowCells(*drawer, 1),
        (QStringList{qs("Tue, 04.03"), m(2000), m(-5000), m(1000), m(-4000), m(-6000), m(4000)}));
    EXPECT_EQ(drawer->columns.at(5).ink(drawer->rows.at(1)), rgba(palette::Red));
    EXPECT_EQ(cashFlowCells(*drawer, 0).at(2), qs("-"));
    EXPECT_EQ(cashFlowCells(*drawer, 2).last(), QString()) << "no running total for the period";
    const std::optional<CashFlowTable> phoneDrawer = cashFlowDrawer(data, true, qs("UZS"), en());
    ASSERT_TRUE(phoneDrawer);
    EXPECT_EQ(phoneDrawer->columns.size(), 3);
    EXPECT_EQ(phoneDrawer->columns.at(1).ink(phoneDrawer->rows.at(1)), rgba(palette::Red));

    // One day: no totals rows; a negative period net turns the tile and the totals red.
    object one = data;
    // Removing the first day leaves only 4 March. The totals row appears from two days on, so both
    // tables shrink to a single row, while the tile still reads the net from totals.
    one["days"].as_array().erase(one["days"].as_array().begin());
    one["totals"].as_object()["net"] = -1;
    EXPECT_EQ(cashFlowByDay(one, false, qs("UZS"), en()).rows.size(), 1);
    EXPECT_EQ(cashFlowDrawer(one, false, qs("UZS"), en())->rows.size(), 1);
    EXPECT_TRUE(cashFlowTiles(one, qs("UZS"), en()).at(3).danger);
    object negative = data;
    negative["totals"].as_object()["net"] = -1;
    const CashFlowTable redTotals = cashFlowByDay(negative, false, qs("UZS"), en());
    EXPECT_EQ(redTotals.columns.at(6).ink(redTotals.rows.last()), rgba(palette::Red));

    // The drawer table exists only when anyCash is the boolean true. The string "true" and the
    // number 1 do not count, and a missing member below gives no table either.
    for (const char *anyCash : {R"(false)", R"("true")", R"(1)"}) {
        object o = data;
        o["anyCash"] = boost::json::parse(anyCash);
        EXPECT_FALSE(cashFlowDrawer(o, false, QString(), en())) << anyCash;
    }
    object none = data;
    none.erase("anyCash");
    EXPECT_FALSE(cashFlowDrawer(none, false, QString(), en()));
    // Members of the wrong shape read as absent: no days, no methods, zeros.
    const object odd = obj(R"({"days":"x","methods":[1,{"key":5}],"totals":[],"anyCash":true,)"
                           R"("periodLabel":7})");
    EXPECT_TRUE(cashFlowByDay(odd, false, QString(), en()).rows.isEmpty());
    // Here anyCash is a real true, so there is a drawer table, but "days" is a string and gives it
    // no rows.
    EXPECT_TRUE(cashFlowDrawer(odd, true, QString(), en())->rows.isEmpty());
    EXPECT_EQ(cashFlowTiles(odd, QString(), en()).at(3).valueText, officeMoney(0));
    const object oddDay = obj(R"({"methods":[{"key":"cash"}],"days":[{"day":"bad","byMethod":[],)"
                              R"("net":"-5"},{"income":1e300}]})");
    const CashFlowTable oddTable = cashFlowByDay(oddDay, false, QString(), en());
    // Both odd days keep their rows, and the totals row is added although the answer has no totals
    // member.
    ASSERT_EQ(oddTable.rows.size(), 3);
    // A day that cannot be read as a date is shown as it came, so the row can still be recognised.
    EXPECT_EQ(cashFlowCells(oddTable, 0).first(), qs("bad"));
    // With one method the columns are day, cash, income, so column 2 is the income. 1e300 does not
    // fit a 64-bit amount and is read as 0.
    EXPECT_EQ(cashFlowCells(oddTable, 1).at(2), officeMoney(0)) << "an amount past any money";
}

TEST_F(CashFlow, CashFlowPhoneLayoutBelow600)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    auto *screen = new CashFlowScreen(api(), userWith({"reports.view"}));
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->data() && !screen->state()->busy(); }));
    // 599 and 600 are the two sides of the breakpoint: 600 itself is already wide. The same loaded
    // screen is resized, so the layout has to change without a new page being opened.
    for (const auto &[width, phone] : {std::pair{599, true}, std::pair{600, false}}) {
        host.window()->resize(width, 800);
        settleWidgets();
        // The resize takes effect through events, so the width and the body are awaited before the
        // list is taken. The list is fetched from the body again at each width.
        ASSERT_TRUE(waitUntil([&] { return screen->width() == width && screen->body(); }));
        EXPECT_EQ(screen->isPhone(), phone) << width;
        OfficeListView *byDay = screen->body()->byDay();
        ASSERT_NE(byDay, nullptr);
        EXPECT_EQ(byDay->rowCount(), 4) << "three days and the totals";
        EXPECT_EQ(byDay->cellText(0, 0), qs("Thu, 05.03"));
        // The same sum is read from column 1 on a phone and from column 4 when wide, where the
        // method columns stand between the day and the income.
        const QString money = byDay->cellText(0, phone ? 1 : 4);
        EXPECT_EQ(money, officeMoney(100000000)) << width;
    }
}
