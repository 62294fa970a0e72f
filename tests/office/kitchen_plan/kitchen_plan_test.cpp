// The kitchen plan without widgets: the quantities, the expected portions and the planned ones,
// the day chips and dates, the reading of a loose answer, the table lines by width and the printed
// plan; then the state against the in-process stand-in: access, the first load and the days
// chosen after it, saving and resetting portions, printing and the answers that are not a plan.

#include "kitchen_plan_fixture.h"

#include "day_keys.h"
#include "fake_printer.h"
#include "i18n/kitchen_plan_l10n.h"
#include "kitchen_plan_screen.h"
#include "kitchen_plan_state.h"
#include "printer.h"

#include <QSignalSpy>
#include <QUrlQuery>

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::kitchen_plan;
using namespace tovu::test;
using boost::json::object;

namespace {

const KitchenPlanL &en()
{
    return kitchenPlanL(qs("en"));
}

object record(const char *text)
{
    return boost::json::parse(text).as_object();
}

// Two stations, one without rows and one without a label, and two preparations.
const char *const SamplePlan = R"({
    "date": "2025-01-09", "today": "2025-01-08", "weeks": 4,
    "basis": ["2024-12-19", "2024-12-26", "2025-01-02"], "firstSaleDay": "2024-11-01",
    "byStation": true,
    "groups": [
        {"label": "Hot", "rows": [
            {"productId": "p-plov", "name": "Plov", "category": "Mains", "expected": 7.46,
             "auto": 7.9, "override": null},
            {"productId": "p-soup", "name": "Soup", "category": null, "expected": 12.0,
             "auto": 12, "override": 20.7}]},
        {"label": "Cold", "rows": []},
        {"label": null, "rows": [{"productId": "p-tea", "name": "Tea", "auto": 3}]}
    ],
    "preps": [
        {"name": "Dough", "unit": "kg", "need": 0.3333, "stock": 1, "toMake": 3.456},
        {"name": "Buns", "unit": "pcs", "need": 3.01, "stock": 5, "toMake": 0}
    ]})";

} // namespace

TEST(KitchenPlanTest, QuantitiesExpectedAndPlannedPortions)
{
    const struct
    {
        double value;
        const char *unit;
        double shown;
    } quantities[] = {
        {3.0000000005, "pcs", 3}, // a billionth over a whole piece is noise
        {3.01, "pcs", 4},
        {3.01, "шт", 4},
        {0.3333, "kg", 0.33},
        {9.996, "kg", 10},
        {11.6, "l", 12},
        {0, "pcs", 0},
    };
    for (const auto &c : quantities)
        EXPECT_DOUBLE_EQ(qtyValue(c.value, qs(c.unit)), c.shown) << c.value << " " << c.unit;
    EXPECT_EQ(qtyText(0.3333, qs("kg")), qs("0.33 kg"));
    EXPECT_EQ(qtyText(2, qs("pcs")), qs("2 pcs"));

    const struct
    {
        std::optional<double> value;
        const char *text;
    } expected[] = {{12.0, "12"}, {3.46, "3.5"}, {std::nullopt, "0"}, {0.04, "0"}, {7.95, "8"}};
    for (const auto &c : expected)
        EXPECT_EQ(expectedText(c.value), qs(c.text)) << c.text;

    const struct
    {
        const char *label;
        std::optional<double> autoPortions;
        std::optional<std::optional<qint64>> override; // absent: no entry at all
        qint64 planned;
    } planned[] = {
        {"auto truncated", 7.9, std::nullopt, 7},
        {"an override", 7.9, std::optional<qint64>(12), 12},
        {"an override of none", 7.9, std::optional<qint64>(), 7},
        {"no auto", std::nullopt, std::nullopt, 0},
        {"an auto too large to count", 1e300, std::nullopt, 0},
    };
    for (const auto &c : planned) {
        DishRow row;
        row.productId = qs("p");
        row.autoPortions = c.autoPortions;
        Overrides overrides;
        if (c.override)
            overrides.insert(qs("p"), *c.override);
        EXPECT_EQ(portionsOf(row, overrides), c.planned) << c.label;
    }
    EXPECT_EQ(wholeOf(-2.7), -2);
    EXPECT_EQ(wholeOf(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(KitchenPlanTest, ChipLabelsAndDates)
{
    const QString today = qs("2025-01-08"); // a Wednesday
    const struct
    {
        const char *day;
        const char *label;
    } cases[] = {{"2025-01-08", "Today"},
                 {"2025-01-09", "Tomorrow"},
                 {"2025-01-10", "Fri 10.01"},
                 {"2025-01-13", "Mon 13.01"},
                 {"2025-01-14", "Tue 14.01"}};
    for (const auto &c : cases)
        EXPECT_EQ(chipLabel(qs(c.day), today, en()), qs(c.label)) << c.day;
    EXPECT_EQ(fullDate(qs("2025-01-18"), en()), qs("Sat 18.01.2025"));
    EXPECT_EQ(fullDate(qs("2025-01-19"), kitchenPlanL(qs("ru"))).section(u' ', 1),
              qs("19.01.2025"));
}

TEST(KitchenPlanTest, TheAnswerIsReadLoosely)
{
    const Plan plan = readPlan(record(SamplePlan));
    EXPECT_EQ(plan.date, qs("2025-01-09"));
    EXPECT_EQ(plan.weeks, 4);
    EXPECT_EQ(plan.basis.size(), 3);
    EXPECT_TRUE(plan.hasSales);
    EXPECT_TRUE(plan.byStation);
    ASSERT_EQ(plan.groups.size(), 3);
    EXPECT_EQ(plan.dishCount(), 3);
    EXPECT_EQ(plan.groups.at(2).label, std::nullopt);
    EXPECT_EQ(plan.groups.at(0).rows.at(1).override, 20.7);
    EXPECT_FALSE(plan.nothingToPlan());
    EXPECT_EQ(basisNote(plan, en()),
              qs("Average of the last 4 same weekdays (paid, non-cancelled orders). Portions are "
                 "rounded up. Ready-made goods are not part of the plan. Based on: 19.12, 26.12, "
                 "02.01."));

    const struct
    {
        const char *label;
        const char *answer;
        bool nothingToPlan;
        int weeks;
        int dishes;
    } loose[] = {
        {"empty", "{}", true, 4, 0},
        {"no sales yet", R"({"firstSaleDay": null, "basis": ["2025-01-01"]})", true, 4, 0},
        {"no basis", R"({"firstSaleDay": "2024-01-01", "basis": []})", true, 4, 0},
        {"wrong kinds",
         R"({"date": 5, "today": "tomorrow", "weeks": "four", "basis": "2025-01-01",
             "groups": {"a": 1}, "preps": [1, "x"], "byStation": "yes"})",
         true,
         4,
         0},
        {"rows of the wrong kind",
         R"({"firstSaleDay": "x", "basis": ["2025-01-01", "01.01.2025"], "weeks": 2,
             "groups": [{"rows": [1, {"productId": 7, "auto": "5"}]}, 3]})",
         false,
         2,
         1},
    };
    for (const auto &c : loose) {
        const Plan p = readPlan(record(c.answer));
        EXPECT_EQ(p.nothingToPlan(), c.nothingToPlan) << c.label;
        EXPECT_EQ(p.weeks, c.weeks) << c.label;
        EXPECT_EQ(p.dishCount(), c.dishes) << c.label;
        EXPECT_EQ(p.date, std::nullopt) << c.label;
        EXPECT_EQ(p.today, std::nullopt) << c.label;
        EXPECT_FALSE(p.byStation) << c.label;
        EXPECT_LE(p.basis.size(), 1) << c.label << ": a day that is not a date is left out";
    }
    const Plan odd = readPlan(record(loose[4].answer));
    EXPECT_EQ(odd.groups.at(0).rows.at(0).productId, QString());
    EXPECT_EQ(odd.groups.at(0).rows.at(0).autoPortions, std::nullopt);
}

TEST(KitchenPlanTest, TheTablesByWidth)
{
    const Plan plan = readPlan(record(SamplePlan));
    auto labels = [](const QList<TableColumn> &columns) {
        QStringList out;
        for (const TableColumn &c : columns)
            out << c.label;
        return out.join(u'|');
    };
    EXPECT_EQ(labels(dishColumns(plan, OfficeSize::Desktop, en())),
              qs("Dish|Category|Expected|Cook, portions"));
    EXPECT_EQ(labels(dishColumns(plan, OfficeSize::Phone, en())), qs("Dish|Make"));
    Plan byCategory = plan;
    byCategory.byStation = false;
    EXPECT_EQ(labels(dishColumns(byCategory, OfficeSize::Tablet, en())),
              qs("Dish|Expected|Cook, portions"));
    EXPECT_EQ(labels(prepColumns(OfficeSize::Desktop, en())),
              qs("Semi-finished item|Needed|In stock now|Make"));
    EXPECT_EQ(labels(prepColumns(OfficeSize::Phone, en())), qs("Semi-finished item|Needed|Make"));
}

TEST(KitchenPlanTest, ThePrintedPlan)
{
    Plan plan = readPlan(record(SamplePlan));
    Overrides overrides;
    overrides.insert(qs("p-soup"), 20);
    const auto bold = [](const char *s) {
        return ReceiptPrinter::boldLine(qs(s));
    };
    const QStringList expected{
        bold("          Kitchen plan"),
        qs("         Thu 09.01.2025"),
        QString(32, u'-'),
        bold("Hot"),
        qs("Plov                           7"),
        qs("Soup                          20"),
        QString(),
        bold("Cold"), // a station without rows still prints its heading
        QString(),
        bold("No station"),
        qs("Tea                            3"),
        QString(),
        QString(32, u'-'),
        bold("Prep (semi-finished)"),
        qs("Dough                    3.46 kg"),
        qs("Buns                           -"),
    };
    EXPECT_EQ(printLines(plan, overrides, 32, en()), expected);
    plan.preps.clear();
    plan.byStation = false;
    const QStringList withoutPreps = printLines(plan, overrides, 32, en());
    EXPECT_EQ(withoutPreps.last(), QString());
    EXPECT_TRUE(withoutPreps.contains(bold("No category")));
    EXPECT_FALSE(withoutPreps.contains(bold("Prep (semi-finished)")));
}

// ---- the state against the stand-in ------------------------------------------------------------

namespace {

class KitchenPlanStateTest : public KitchenPlanFixture
{
protected:
    void run(QCoro::Task<void> task) { test::await(std::move(task)); }

    int gets() { return server.http().countRequests(qs("GET"), PlanRoute); }

    QUrlQuery lastQuery(const char *method)
    {
        const QList<standin::HttpRequest> log = server.http().requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->method == qs(method) && it->route == PlanRoute)
                return QUrlQuery(it->query);
        return {};
    }

    // The sample plan for another day.
    void answerPlanOn(const char *date)
    {
        QByteArray plan(SamplePlan);
        const QByteArray day = QByteArray("\"date\": \"") + date + QByteArray("\"");
        plan.replace(QByteArray("\"date\": \"2025-01-09\""), day);
        answerOnce(qs("GET"), PlanRoute, 200, plan);
    }

    static QString selectedChip(const KitchenPlanState &state)
    {
        for (const DayChip &c : state.chips())
            if (c.selected)
                return c.label;
        return {};
    }

    const object &held(const char *date)
    {
        static const object none;
        const object &portions = server.state().at("officeState").at("portions").as_object();
        const auto it = portions.find(date);
        return it == portions.end() ? none : it->value().as_object();
    }
};

} // namespace

TEST_F(KitchenPlanStateTest, AccessTheFirstLoadAndTheDaysChosenAfter)
{
    const int before = gets();
    KitchenPlanState denied(TovuApi(server.locationId()), chef({qs("menu.manage")}));
    run(denied.load());
    EXPECT_TRUE(denied.noAccess());
    EXPECT_EQ(denied.error(), qs("Your role doesn't have reports access"));
    EXPECT_EQ(gets(), before) << "nothing is asked without the right";

    KitchenPlanState owner(TovuApi(server.locationId()), planUser("owner", {}));
    run(owner.load());
    EXPECT_FALSE(owner.error());
    ASSERT_TRUE(owner.plan()) << "the owner needs no permission";

    KitchenPlanState state(TovuApi(server.locationId()), chef());
    state.setLanguage(qs("en"));
    EXPECT_EQ(selectedChip(state), qs("Tomorrow")) << "before any answer";
    EXPECT_EQ(state.chips().last().label, qs("Other date\u2026"));
    answerOnce(qs("GET"), PlanRoute, 200, QByteArray(SamplePlan));
    run(state.load());
    const QUrlQuery first = lastQuery("GET");
    EXPECT_FALSE(first.hasQueryItem(qs("date"))) << "the first load names no day";
    EXPECT_EQ(first.queryItemValue(qs("locale")), qs("en"));
    EXPECT_EQ(first.queryItemValue(qs("userId")), qs("u-head"));
    EXPECT_EQ(state.chosenDay(), qs("2025-01-09"));
    EXPECT_EQ(selectedChip(state), qs("Tomorrow"));
    EXPECT_EQ(state.overrides().value(qs("p-soup")), 20) << "an override truncated";
    EXPECT_EQ(state.overrides().value(qs("p-plov")), std::nullopt);
    EXPECT_FALSE(state.loading());

    // The same day again loads nothing; another one asks for it by its key.
    const int loaded = gets();
    run(state.selectDate(qs("2025-01-09")));
    EXPECT_EQ(gets(), loaded);
    answerPlanOn("2025-01-11");
    run(state.selectDate(qs("2025-01-11")));
    EXPECT_EQ(lastQuery("GET").queryItemValue(qs("date")), qs("2025-01-11"));
    EXPECT_EQ(selectedChip(state), qs("Sat 11.01"));
    EXPECT_EQ(state.chips().last().label, qs("Other date\u2026"));
    EXPECT_FALSE(state.chips().last().selected);

    // Ten days ahead lies beyond the seven chips: the eighth shows it, selected.
    answerPlanOn("2025-01-18");
    run(state.selectDate(addDayKeys(state.today(), 10)));
    EXPECT_EQ(state.chosenDay(), qs("2025-01-18"));
    ASSERT_EQ(state.chips().size(), 8);
    EXPECT_EQ(state.chips().last().label, qs("Sat 18.01.2025"));
    EXPECT_TRUE(state.chips().last().selected);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(state.chips().at(i).selected) << i;

    const auto [from, to] = KitchenPlanState::pickerRange();
    EXPECT_EQ(from, QDate(2024, 1, 1));
    EXPECT_EQ(to, QDate(2026, 12, 31));
}

TEST_F(KitchenPlanStateTest, ALateAnswerForAnEarlierDayIsDropped)
{
    KitchenPlanState state(TovuApi(server.locationId()), chef());
    run(state.load());
    // Friday's answer is slow; Saturday, chosen after it, answers first.
    server.http().setFault(qs("GET"), PlanRoute, standin::Fault{.delayMs = 400, .times = 1});
    auto friday = state.selectDate(qs("2025-01-10"));
    run(state.selectDate(qs("2025-01-11")));
    run(std::move(friday));
    ASSERT_TRUE(state.plan());
    EXPECT_EQ(state.plan()->date, qs("2025-01-11"));
    EXPECT_EQ(state.chosenDay(), qs("2025-01-11"));
    EXPECT_FALSE(state.loading());
}

TEST_F(KitchenPlanStateTest, PortionsSavedAndResetAndAFailedSave)
{
    KitchenPlanState state(TovuApi(server.locationId()), chef());
    state.setLanguage(qs("en"));
    QSignalSpy toasts(&state, &KitchenPlanState::toast);
    answerOnce(qs("GET"), PlanRoute, 200, QByteArray(SamplePlan));
    run(state.load());
    const DishRow plov = state.plan()->groups.at(0).rows.at(0);
    auto plovLine = [&](OfficeSize size) {
        for (const TableLine &l : dishLines(*state.plan(), state, size, en()))
            if (l.productId == qs("p-plov"))
                return l;
        return TableLine();
    };
    EXPECT_EQ(state.portionsOf(plov), 7);
    EXPECT_EQ(plovLine(OfficeSize::Desktop).cells.last().text, qs("7"));
    EXPECT_FALSE(plovLine(OfficeSize::Desktop).overridden);

    run(state.setPortions(qs("p-plov"), 12));
    EXPECT_EQ(held("2025-01-09").at("p-plov"), 12);
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), qs("Portions saved"));
    EXPECT_FALSE(toasts.at(0).at(1).toBool());
    EXPECT_EQ(state.portionsOf(plov), 12);
    EXPECT_EQ(plovLine(OfficeSize::Desktop).cells.last().text, qs("12"));
    EXPECT_TRUE(plovLine(OfficeSize::Desktop).overridden);
    EXPECT_TRUE(plovLine(OfficeSize::Desktop).manualMark);
    EXPECT_FALSE(plovLine(OfficeSize::Phone).manualMark) << "no Manual on phone";
    EXPECT_EQ(state.savingProduct(), std::nullopt);

    // A refused save: the server's text, the row as it was.
    answerOnce(qs("POST"), PlanRoute, 400, QByteArray(R"({"message":"План закрыт"})"));
    run(state.setPortions(qs("p-plov"), 30));
    ASSERT_EQ(toasts.count(), 2);
    EXPECT_EQ(toasts.at(1).at(0).toString(), qs("План закрыт"));
    EXPECT_TRUE(toasts.at(1).at(1).toBool());
    EXPECT_EQ(state.portionsOf(plov), 12);
    server.http().setFault(qs("POST"), PlanRoute, standin::Fault{.status = 500, .times = 1});
    run(state.setPortions(qs("p-plov"), 30));
    EXPECT_EQ(toasts.last().at(0).toString(),
              qs("No connection to the server: the plan is built online"));
    EXPECT_EQ(state.portionsOf(plov), 12);

    run(state.resetPortions(qs("p-plov")));
    EXPECT_FALSE(held("2025-01-09").contains("p-plov"));
    EXPECT_EQ(state.portionsOf(plov), 7);
    EXPECT_FALSE(plovLine(OfficeSize::Desktop).overridden);
    EXPECT_EQ(toasts.count(), 3) << "a reset shows no toast";
    EXPECT_EQ(lastQuery("DELETE").queryItemValue(qs("date")), qs("2025-01-09"));
}

TEST_F(KitchenPlanStateTest, PrintingWithAndWithoutAPrinter)
{
    KitchenPlanState state(TovuApi(server.locationId()), chef());
    state.setLanguage(qs("en"));
    QSignalSpy toasts(&state, &KitchenPlanState::toast);
    answerOnce(qs("GET"), PlanRoute, 200, QByteArray(SamplePlan));
    run(state.load());
    run(state.print());
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), ReceiptPrinter::notConfiguredMessage());
    EXPECT_TRUE(toasts.at(0).at(1).toBool());

    test::FakeTcpPrinter printer;
    plugins.preferences->setString(qs("tovu.printer.host"), qs("127.0.0.1"));
    plugins.preferences->setInt(qs("tovu.printer.port"), printer.listen());
    plugins.preferences->setInt(qs("tovu.printer.width"), 32);
    run(state.print());
    ASSERT_TRUE(waitUntil([&] { return printer.documents().size() == 1; }));
    EXPECT_EQ(printer.documents().at(0),
              ReceiptPrinter::encode(printLines(*state.plan(), state.overrides(), 32, en())));
    EXPECT_EQ(toasts.last().at(0).toString(), qs("Plan sent to the printer"));
}

TEST_F(KitchenPlanStateTest, AnswersThatAreNotAPlan)
{
    KitchenPlanState state(TovuApi(server.locationId()), chef());
    state.setLanguage(qs("en"));
    answerOnce(qs("GET"), PlanRoute, 200, QByteArray("[1, 2]"));
    run(state.load());
    ASSERT_TRUE(state.plan()) << "an answer that is not an object is an empty plan";
    EXPECT_EQ(state.plan()->dishCount(), 0);
    EXPECT_TRUE(state.plan()->nothingToPlan());
    EXPECT_FALSE(state.error());

    const struct
    {
        int status;
        const char *body;
        const char *message;
    } failures[] = {
        {403, R"({"message":"Нет доступа к отчётам"})", "Нет доступа к отчётам"},
        {400, R"({"error":"Bad date"})", "Bad date"},
        {500, R"({"message":"boom"})", "No connection to the server: the plan is built online"},
        {502, "", "No connection to the server: the plan is built online"},
    };
    for (const auto &c : failures) {
        answerOnce(qs("GET"), PlanRoute, c.status, QByteArray(c.body));
        run(state.load());
        EXPECT_EQ(state.error(), qs(c.message)) << c.status;
        EXPECT_FALSE(state.noAccess()) << c.status << ": the error view offers a retry";
        EXPECT_FALSE(state.loading()) << c.status;
    }
    run(state.load());
    EXPECT_FALSE(state.error()) << "a new load clears the error";
}
