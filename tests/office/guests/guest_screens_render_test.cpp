// The guest screens drawn in Russian and Arabic: the guests' list and its form, the aggregators
// with their presets and hidden row, the reviews as a table and as cards; each saved to look at and
// checked for the texts a person must read; and a built screen switching its language.

#include "office/bookings_fixture.h"

#include "aggregators_screen.h"
#include "api_json.h"
#include "customers_screen.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_report_kit.h"
#include "pixels.h"
#include "reviews_screen.h"
#include "theme.h"

#include "i18n/customers_l10n.h"
#include "i18n/reviews_l10n.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using namespace tovu;
using namespace tovu::test;

namespace {

// The second guest carries only a phone and zero orders: no name, bonus or last order. That makes
// row 1 the one that shows the translated "no orders yet" phrase, and leaves the first guest as
// the only one with a bonus to paint.
constexpr const char *Guests = R"({"currency":"UZS","rows":[
  {"phone":"+998 90 123 45 67","name":"Азиза Каримова","lastOrderAt":"2026-03-01T10:00:00Z",
   "totalOrders":12,"totalSpent":125000000,"bonusBalance":2500000},
  {"phone":"+998 93 777 00 11","totalOrders":0}]})";
// The second aggregator is inactive yet still counts as a row, since the test waits for two. The
// single preset is what puts the preset button on the screen.
constexpr const char *Aggregators = R"({"aggregators":[
  {"id":"a-1","label":"Wolt","commissionPercent":22,"active":true},
  {"id":"a-2","label":"Яндекс Еда","commissionPercent":12.5,"active":false}],
  "presets":[{"key":"uzum","label":"Uzum Tezkor","commissionPercent":20}]})";
// The capped number is its own field and not the length of the list: with two reviews here the
// line under the report still has to say 200.
constexpr const char *Reviews = R"({"average":4,"periodLabel":"Последние 30 дней","capped":200,
  "reviews":[
  {"createdAt":"2026-03-06T19:40:00Z","rating":3,"comment":"Долго ждали заказ",
   "locationName":"Чиланзар","orderNumber":1042},
  {"createdAt":"2026-03-05T14:00:00Z","rating":5,"comment":"Очень вкусный плов!",
   "locationName":"Чиланзар","orderNumber":7}]})";

// Each call parses the text afresh, so a screen that loads twice gets an object of its own each
// time. Pass string constants: the coroutine keeps the pointer, not a copy of the text.
QCoro::Task<boost::json::object> answerWith(const char *text)
{
    co_return json::parse(text).as_object();
}

// The role alone does not open the reviews: a manager without reports.view is refused there, so
// the rights have to be listed.
RosterUser manager()
{
    RosterUser u;
    u.id = QStringLiteral("u-1");
    u.role = QStringLiteral("manager");
    u.permissions = {QStringLiteral("settings.manage"), QStringLiteral("reports.view")};
    return u;
}

// The parameter is the language code. It opens the host, ends up in the picture's file name and
// picks the expected texts.
class GuestScreensRender : public BookingsFixture,
                           public ::testing::WithParamInterface<const char *>
{
protected:
    // The language is part of the name, so the runs do not overwrite each other's pictures: "list"
    // in Russian gives guests_list_ru.png.
    QImage shot(const char *name)
    {
        return savedShot(host->window(),
                         QStringLiteral("guests_") + QString::fromUtf8(name) + u'_'
                             + QString::fromUtf8(GetParam()) + QStringLiteral(".png"));
    }
    // The painted rows whole in the picture, each with its texts.
    void expectRows(const QImage &image, OfficeListView *view, int rows)
    {
        // A failed ASSERT leaves only this helper. The calling test goes on with its own checks.
        ASSERT_NE(view, nullptr);
        const QRect area = areaOf(view, host->window());
        ASSERT_TRUE(image.rect().contains(area)) << "the rows not clipped";
        // The bound grows with the rows: two rows need more than 300 text-coloured pixels, one row
        // more than 150.
        EXPECT_GT(pixelsNear(image, palette::OfficeText, 60, area), 150 * rows) << "their texts";
    }
};

} // namespace

TEST_P(GuestScreensRender, TheGuestsAndTheirForm)
{
    openHost(GetParam(), QSize(1000, 700));
    auto *screen = new CustomersScreen(TovuApi(Loc), manager());
    // The canned answer is set before the page is pushed, so that it is in place by the time the
    // screen first loads.
    screen->setFetch([](TovuApi) { return answerWith(Guests); });
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rows().size() == 2; }, 5s));
    const QImage list = shot("list");
    expectRows(list, screen->page()->listView(), 2);
    const QRect rows = areaOf(screen->page()->listView(), host->window());
    // Counted inside the rows only. The Add button is painted in the same blue and would satisfy
    // this check by itself, so it gets its own area below.
    EXPECT_GT(pixelsNear(list, palette::AccentBlue, 40, rows), 30) << "the bonus in blue";
    EXPECT_GT(
        pixelsNear(
            list, palette::AccentBlue, 40, areaOf(screen->page()->createButton(), host->window())),
        30)
        << "Add";

    // The task is held and not awaited: it is still pending while the form is open, and the test
    // has to type into that form.
    QCoro::Task<std::optional<CustomerFields>> pending
        = openCustomerForm(screen, CustomerFields{}, std::nullopt);
    // The condition also stores what it finds, so the form is looked up once and kept when the
    // wait ends.
    CustomerForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host->inModal<CustomerForm>()) != nullptr; }, 5s));
    // The phone is what enables Save; the blue check below relies on it being filled in before the
    // picture is taken.
    form->phoneField()->setText(QStringLiteral("+998 90 000 00 00"));
    form->nameField()->setText(QStringLiteral("Лола"));
    const QImage dialog = shot("form");
    EXPECT_TRUE(dialog.rect().contains(areaOf(form, host->window()))) << "the form not clipped";
    EXPECT_GT(ink(dialog, form->nameField(), host->window()), 30) << "the typed name";
    EXPECT_GT(
        pixelsNear(dialog, palette::AccentBlue, 40, areaOf(form->saveButton(), host->window())), 30)
        << "Save, enabled with a phone";
    // The form is closed and the events are run, so the pending task is not left waiting on an
    // open dialog when the test ends.
    closeModal(form);
    settle();
}

TEST_P(GuestScreensRender, TheAggregatorsWithTheirPresets)
{
    openHost(GetParam(), QSize(1000, 700));
    auto *screen = new AggregatorsScreen(TovuApi(Loc), manager());
    screen->setLoad([] { return answerWith(Aggregators); });
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rows().size() == 2; }, 5s));
    const QImage list = shot("aggregators");
    // The list holds two rows but only one row's worth of text is demanded, 150 pixels, because
    // the second aggregator is inactive.
    expectRows(list, screen->page()->listView(), 1);
    // Found by object name at any depth. A renamed or retyped widget comes back as null, hence the
    // ASSERT before its area is used.
    auto *help = screen->findChild<KitText *>(QStringLiteral("aggregatorsHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(list.rect().contains(areaOf(help, host->window())));
    EXPECT_GT(contrastInk(list, help, host->window()), 300) << "the introduction";
    auto *preset = screen->findChild<KitButton *>(QStringLiteral("aggregatorPreset"));
    ASSERT_NE(preset, nullptr);
    EXPECT_GT(pixelsNear(list, palette::AccentBlue, 40, areaOf(preset, host->window())), 30)
        << "the preset's label";
}

TEST_P(GuestScreensRender, TheReviewsAsATableAndAsCards)
{
    openHost(GetParam(), QSize(1000, 700));
    auto *screen = new ReviewsScreen(TovuApi(Loc), manager());
    // The period and dates are ignored, so whatever the screen asks for gets the same two reviews.
    screen->state()->setReport([](std::optional<QString>,
                                  std::optional<QString>,
                                  std::optional<QString>) { return answerWith(Reviews); });
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->panel() != nullptr; }, 5s));
    // One screen is resized rather than built twice, so the second turn also covers the change
    // from table to cards.
    for (const auto &[width, name, table] :
         {std::tuple{1000, "reviews_table", true}, std::tuple{480, "reviews_cards", false}}) {
        host->window()->resize(width, 700);
        settle();
        const QImage image = shot(name);
        // Asked for again after each resize, so the checks do not depend on a pointer taken before
        // the layout changed.
        ReviewsPanel *panel = screen->panel();
        EXPECT_EQ(panel->showsTable(), table);
        const QRect area = areaOf(panel, host->window());
        ASSERT_TRUE(image.rect().contains(area)) << name << ": the panel not clipped";
        EXPECT_GT(pixelsNear(image, palette::OfficeText, 60, area), 600) << name << ": its texts";
        EXPECT_GT(pixelsNear(image, palette::Yellow, 40, area), 100) << name << ": the stars";
        EXPECT_GT(contrastInk(image, screen->cappedLine(), host->window()), 100)
            << name << ": the capped line";
    }
}

TEST_P(GuestScreensRender, ABuiltScreenSwitchesItsLanguage)
{
    openHost(GetParam(), QSize(1000, 700));
    auto *reviews = new ReviewsScreen(TovuApi(Loc), manager());
    reviews->state()->setReport([](std::optional<QString>,
                                   std::optional<QString>,
                                   std::optional<QString>) { return answerWith(Reviews); });
    host->navigator()->pushPage(reviews);
    ASSERT_TRUE(waitUntil([&] { return reviews->panel() != nullptr; }, 5s));
    // Picks a language that differs from the starting one: "ru" goes to "en" and "ar" goes to
    // "ru". The std::string makes this a comparison of characters, not of pointers.
    const char *other = GetParam() == std::string("ru") ? "en" : "ru";
    host->locale()->setLocale(QString::fromUtf8(other));
    settle();
    ASSERT_NE(reviews->chips(), nullptr);
    EXPECT_EQ(reviews->chips()->chip(0)->text(), reviewsL(QString::fromUtf8(other)).today);
    // The expected line is put together from the new language's template with n replaced by 200,
    // the answer's capped value.
    EXPECT_EQ(reviews->cappedLine()->text(),
              fmt(reviewsL(QString::fromUtf8(other)).showingLatestRows,
                  {{QStringLiteral("n"), QStringLiteral("200")}}));

    auto *guests = new CustomersScreen(TovuApi(Loc), manager());
    guests->setFetch([](TovuApi) { return answerWith(Guests); });
    host->navigator()->pushPage(guests);
    ASSERT_TRUE(waitUntil([&] { return guests->list()->rows().size() == 2; }, 5s));
    // This screen was built in the other language and now returns to the parameter's, so between
    // them the two screens cover a switch in both directions.
    host->locale()->setLocale(QString::fromUtf8(GetParam()));
    settle();
    const CustomersL &t = customersL(QString::fromUtf8(GetParam()));
    EXPECT_EQ(guests->page()->listView() ? guests->page()->searchField() != nullptr : false, true);
    // Row 1 is the guest with zero orders. Its cell holds a translated phrase and not data from
    // the answer, so it goes stale if the model misses the switch.
    EXPECT_EQ(guests->page()->model()->text(1, 1), t.noOrdersYet) << "the rows in the new language";
}

// Every TEST_P above runs once per language; Arabic adds the right-to-left layout.
INSTANTIATE_TEST_SUITE_P(Languages, GuestScreensRender, ::testing::Values("ru", "ar"));
