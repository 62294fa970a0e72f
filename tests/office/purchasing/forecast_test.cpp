// The restocking forecast: a row's detail line and its colour, the total over what is bought,
// the span's defaults; and the screen against the in-process stand-in with scripted answers (the
// explanation, a search without a match, an empty forecast, a refused and a failed load, a user
// without the stock right).

#include "api/api_test_fixture.h"

#include "forecast_screen.h"
#include "format.h"
#include "i18n/forecast_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_render.h"
#include "office_report_kit.h"
#include "screen_host.h"
#include "theme.h"

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::test;
using boost::json::object;

namespace {

// Decodes the literal as UTF-8, which the Cyrillic names and the middle dots in the expected texts
// depend on.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Malformed JSON makes the parser throw, so a typing mistake in a case fails the test instead of
// passing as an empty row.
object row(const char *json)
{
    return boost::json::parse(json).as_object();
}

const ForecastL &en()
{
    return forecastL(QStringLiteral("en"));
}

// Text and colour are checked together because they may disagree on purpose. 2.96 days and 3 days
// both read "3d left", yet only the first is red: the colour limit is compared with the value
// before rounding, and 3 itself is already outside it.
TEST(ForecastRows, TheDetailLineAndItsColour)
{
    // The cases also fix how loosely typed input is read. A number sent as the string "2" counts
    // as no number and gives "no usage yet", and "semiFinished":"yes" is not taken for true. A
    // daysLeft of 0 is a real value and is red, unlike a null or absent one. 4.25 shows a half
    // rounding up to 4.3.
    const struct
    {
        const char *json;
        const char *detail;
        bool red;
    } cases[] = {
        // Shown rounded to one decimal; coloured by the unrounded value.
        {R"({"daysLeft":2.96,"dailyUse":1.5,"unit":"kg"})", "3d left · 1.5 kg/day", true},
        {R"({"daysLeft":3,"dailyUse":2,"unit":"l"})", "3d left · 2 l/day", false},
        {R"({"daysLeft":0.04,"dailyUse":10,"unit":"pcs"})", "0d left · 10 pcs/day", true},
        {R"({"daysLeft":4.25,"dailyUse":0.125,"unit":"kg"})", "4.3d left · 0.125 kg/day", false},
        {R"({"daysLeft":0,"unit":"kg"})", "0d left", true},
        // No use: no days, and no daily-use part for 0 or none.
        {R"({"dailyUse":0,"unit":"kg"})", "no usage yet", false},
        {R"({"daysLeft":null,"unit":"kg"})", "no usage yet", false},
        {R"({"daysLeft":"2","unit":"kg"})", "no usage yet", false},
        {R"({"daysLeft":1,"dailyUse":3,"unit":"l","semiFinished":true})",
         "1d left · 3 l/day · semi-finished: make it, don't buy it",
         true},
        {R"({"semiFinished":"yes"})", "no usage yet", false},
    };
    for (const auto &c : cases) {
        const object r = row(c.json);
        EXPECT_EQ(forecastDetail(en(), r), qs(c.detail)) << c.json;
        EXPECT_EQ(forecastUrgent(r), c.red) << c.json;
    }
}

// The optional result keeps "no total line" apart from a total of zero. The number of shown rows
// decides which it is, semi-finished ones included: two semi-finished rows give 0, while a single
// bought row gives no value at all.
TEST(ForecastRows, TheTotalCountsWhatIsBought)
{
    // Traced for the first case: 123456.9 + 1000 = 124456.9, which becomes 124456, and the syrup's
    // 5000 never enters the sum. A row without a cost, like `none`, adds 0 but still counts as a
    // row.
    const object beans = row(R"({"estimatedCost":123456.9})");
    const object water = row(R"({"estimatedCost":1000})");
    const object syrup = row(R"({"estimatedCost":5000,"semiFinished":true})");
    const object dough = row(R"({"estimatedCost":7000,"semiFinished":true})");
    const object none = row(R"({})");
    const struct
    {
        QList<object> shown;
        std::optional<qint64> total;
    } cases[] = {
        {{beans, water, syrup}, 124456}, // the fraction dropped, the semi-finished left out
        {{beans}, std::nullopt},         // one row: no total line
        {{}, std::nullopt},
        {{syrup, dough}, 0},
        {{water, none}, 1000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(forecastTotal(c.shown), c.total) << c.shown.size();
    // A negative cost is cut towards zero, giving -12; rounding down would give -13.
    EXPECT_EQ(forecastCost(row(R"({"estimatedCost":-12.7})")), -12);
    EXPECT_DOUBLE_EQ(forecastDaysShown(4.25), 4.3);
    EXPECT_DOUBLE_EQ(forecastDaysShown(2.96), 3);
}

// Each of the two numbers falls back on its own default when it is absent, null or not a number,
// so "60" in quotes yields 30. Fractions are cut, not rounded: 45.9 days become 45.
TEST(ForecastRows, TheSpanAndItsDefaults)
{
    const struct
    {
        const char *json;
        int observed;
        int cover;
    } cases[] = {
        {R"({})", 30, 14},
        {R"({"observedDays":60,"coverDays":7})", 60, 7},
        {R"({"observedDays":45.9,"coverDays":10.2})", 45, 10},
        {R"({"observedDays":"60","coverDays":null})", 30, 14},
    };
    for (const auto &c : cases) {
        const ForecastSpan span = forecastSpan(row(c.json));
        EXPECT_EQ(span.observedDays, c.observed) << c.json;
        EXPECT_EQ(span.coverDays, c.cover) << c.json;
    }
    // A default-constructed span must carry the same 30 and 14 as an empty answer. Only the start
    // of the sentence is compared, so the text after it may change without breaking this test.
    EXPECT_TRUE(forecastExplanation(en(), ForecastSpan{})
                    .startsWith(qs("Usage over the last 30 days (sales and semi-finished "
                                   "production), 14 days of cover ahead")));
}

// The role stays "owner" in both variants and only the permission differs, so the no-access test
// proves that the role alone does not open the screen.
RosterUser manager(bool stock = true)
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("owner");
    if (stock)
        u.permissions << qs("stock.manage");
    return u;
}

// The route pattern, not a real path. Both the scripted answers and the request counts look it up
// by this text, so the two must use the same constant.
const QString ForecastRoute = QStringLiteral("/api/pos/:locationId/forecast");

class ForecastScreenTest : public ApiFixture
{
protected:
    // Call this before open(), which returns only after the first load has ended. The tests that
    // script several answers call clearFaults() between them.
    void answerWith(const char *body, int status = 200)
    {
        server.http().setFault(
            qs("GET"), ForecastRoute, standin::Fault{.status = status, .body = QByteArray(body)});
    }

    // Puts a plain page underneath, pushes the forecast over it and waits until the load has
    // finished one way or another, errors and refused access included. The wait uses EXPECT
    // because ASSERT cannot be used in a function that returns a value; after a timeout the screen
    // is still returned and the caller's phase check fails too.
    ForecastScreen *open(ScreenHost &host, RosterUser user = manager())
    {
        host.show(new QWidget);
        auto *screen
            = new ForecastScreen(TovuApi(server.locationId()), user, qs("What to restock"));
        host.navigator()->pushPage(screen);
        EXPECT_TRUE(waitUntil([&] {
            const auto phase = screen->list()->phase();
            return phase != OfficeListState::Phase::Loading && !screen->list()->working();
        }));
        settle();
        return screen;
    }

    // Finding the widget is not enough, since a hidden error block would be found as well.
    // Visibility is asked relative to `w`, so the block and its button must both be shown within
    // the screen.
    static bool hasRetry(QWidget *w)
    {
        const auto *error = w->findChild<OfficeLoadError *>();
        return error && error->isVisibleTo(w) && error->retryButton()
               && error->retryButton()->isVisibleTo(w);
    }

    static QStringList shownTexts(QWidget *w)
    {
        QStringList texts;
        for (const KitText *k : w->findChildren<KitText *>())
            if (k->isVisibleTo(w))
                texts << k->text();
        return texts;
    }
};

TEST_F(ForecastScreenTest, TheRowsTheExplanationWithItsDefaultsAndASearch)
{
    // The answer leaves out observedDays and coverDays, so the explanation has to fall back on its
    // defaults. The total expected below is 112000000 + 6000000 = 118000000; the syrup's 600000 is
    // left out as semi-finished.
    answerWith(R"({"forecast":[
        {"name":"Кофе","unit":"kg","daysLeft":2.96,"dailyUse":0.5,"suggestedPurchase":4,"estimatedCost":112000000},
        {"name":"Сироп","unit":"l","daysLeft":10,"dailyUse":0.2,"suggestedPurchase":1.5,"estimatedCost":600000,"semiFinished":true},
        {"name":"Вода","unit":"pcs","suggestedPurchase":24,"estimatedCost":6000000}]})");
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    ForecastScreen *screen = open(host);
    ASSERT_EQ(screen->list()->phase(), OfficeListState::Phase::Loaded);
    EXPECT_TRUE(screen->explanation().contains(qs("the last 30 days"))) << "absent: 30";
    EXPECT_TRUE(screen->explanation().contains(qs("14 days of cover"))) << "absent: 14";
    OfficeListView *view = screen->page()->listView();
    ASSERT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->cellText(0, 1), qs("4 kg"));
    EXPECT_EQ(view->cellText(0, 2), formatMoney(112000000));
    EXPECT_EQ(screen->page()->model()->note(0, 0), qs("3d left · 0.5 kg/day"));
    EXPECT_EQ(screen->page()->model()->noteInk(0, 0), rgba(palette::Red));
    // Ten days left is not urgent, so the model returns no ink of its own for this note.
    EXPECT_EQ(screen->page()->model()->noteInk(1, 0), std::nullopt);
    EXPECT_EQ(screen->totalLine(), qs("Total ") + formatMoney(118000000));
    ASSERT_NE(screen->page()->searchField(), nullptr);

    // One shown row: no total; none: "Nothing found" in place of the explanation and table.
    screen->page()->searchField()->setText(qs("вод"));
    settle();
    // The lower-case "вод" has to find "Вода", so the search ignores case in Cyrillic too.
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(screen->totalLine(), QString());
    screen->page()->searchField()->setText(qs("чай"));
    settle();
    EXPECT_EQ(screen->explanation(), QString());
    EXPECT_TRUE(shownTexts(screen).contains(qs("Nothing found")));
    screen->page()->searchField()->setText(QString());
    settle();
    EXPECT_FALSE(screen->explanation().isEmpty());
    // Clearing the field must undo all that the failed search replaced: the explanation, the three
    // rows and the total.
    EXPECT_EQ(screen->page()->listView()->rowCount(), 3);
    EXPECT_FALSE(screen->totalLine().isEmpty());
}

TEST_F(ForecastScreenTest, AnEmptyForecastARefusalAFailureAndNoAccess)
{
    {
        // The span comes beside an empty list here, and the explanation must still use it: 60 and
        // 7 in place of the defaults.
        answerWith(R"({"forecast":[],"observedDays":60,"coverDays":7})");
        ScreenHost host({.size = {1280, 800}, .language = qs("en")});
        ForecastScreen *screen = open(host);
        EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Empty);
        EXPECT_TRUE(screen->explanation().contains(qs("the last 60 days")));
        EXPECT_TRUE(screen->explanation().contains(qs("7 days of cover")));
        EXPECT_TRUE(shownTexts(screen).contains(en().nothingToRestock));
        EXPECT_EQ(screen->page()->searchField(), nullptr);
        server.http().clearFaults();
    }
    // The server's own message is shown when the answer has one. A failure without a message, and
    // a 200 whose JSON breaks off, both end in the general connection text.
    const struct
    {
        int status;
        const char *body;
        const char *text;
    } failures[] = {
        {403, R"({"message":"Нет доступа к складу"})", "Нет доступа к складу"},
        {503, "{}", "No connection to the server"},
        {200, "[1,2", "No connection to the server"},
    };
    for (const auto &f : failures) {
        answerWith(f.body, f.status);
        ScreenHost host({.size = {1280, 800}, .language = qs("en")});
        ForecastScreen *screen = open(host);
        EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Error) << f.status;
        EXPECT_EQ(screen->list()->error(), qs(f.text)) << f.status;
        EXPECT_TRUE(hasRetry(screen)) << f.status;
        server.http().clearFaults();
    }
    // Counted after the failed loads above, so the comparison at the end covers only the screen
    // opened without the right.
    const int before = server.http().countRequests(qs("GET"), ForecastRoute);
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    ForecastScreen *screen = open(host, manager(false));
    EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::NoAccess);
    EXPECT_TRUE(shownTexts(screen).contains(en().noStockAccess));
    // Loading again could not grant the right, so no retry is offered, unlike after the 403 answer
    // above.
    EXPECT_FALSE(hasRetry(screen));
    EXPECT_EQ(server.http().countRequests(qs("GET"), ForecastRoute), before) << "nothing sent";
}

} // namespace
