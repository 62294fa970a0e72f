// Pictures of the order panel and the bottom bar with a realistic table order, in Russian and in
// Arabic (right to left), left in the test artifacts for a reviewer.

#include "till/till_panel_fixture.h"

#include "theme.h"
#include "till_paint_cache.h"

#include <QDir>

using namespace tovu;
using namespace tovu::test;

namespace {

// A small café menu for the pictures, with the product names in both rendered languages. Tea is
// the trigger of the one promotion and its reward, the cake, is not ordered, so the panel has a
// suggestion to show. The prices are in hundredths: 800000 is 8 000.
constexpr std::string_view CafeMenu = R"({
  "currency": "UZS",
  "capabilities": {"tableService": true, "kdsEnabled": true, "ownDeliveryEnabled": true},
  "categories": [{"id": "c-hot", "name": {"ru": "Горячее", "ar": "أطباق ساخنة"}}],
  "products": [
    {"id": "plov", "categoryId": "c-hot", "basePrice": 4500000,
     "name": {"ru": "Плов ташкентский", "ar": "بلوف طشقندي", "en": "Tashkent plov"},
     "modifierGroups": [{"id": "g", "name": {"ru": "Добавки"}, "maxSelect": 3,
       "modifiers": [{"id": "m-egg", "name": {"ru": "Перепелиное яйцо", "ar": "بيض السمان"}, "priceDelta": 500000},
                     {"id": "m-kazy", "name": {"ru": "Казы", "ar": "قازي"}, "priceDelta": 1500000}]}]},
    {"id": "tea", "categoryId": "c-hot", "basePrice": 800000,
     "name": {"ru": "Чай зелёный, чайник", "ar": "شاي أخضر، إبريق"}},
    {"id": "bread", "categoryId": "c-hot", "basePrice": 600000,
     "name": {"ru": "Лепёшка тандырная", "ar": "خبز التنور"}},
    {"id": "cheese", "categoryId": "c-hot", "basePrice": 18000000, "soldByWeight": true, "unit": "kg",
     "name": {"ru": "Сыр сулугуни", "ar": "جبن سولوغوني"}},
    {"id": "samsa", "categoryId": "c-hot", "basePrice": 1200000,
     "name": {"ru": "Самса с говядиной", "ar": "سمبوسة باللحم"}},
    {"id": "cake", "categoryId": "c-hot", "basePrice": 2500000,
     "name": {"ru": "Медовик", "ar": "كعكة العسل"}}
  ],
  "tables": [{"id": "t-5", "name": "5"}],
  "organizationId": "org-1",
  "loyalty": {"bonusPercent": 5},
  "aggregators": [{"key": "uzum", "label": "Uzum Tezkor"}, {"key": "yandex", "label": "Yandex Eda"}],
  "promotions": [{"id": "p-cake", "name": "Медовик к чаю", "kind": "suggest",
                  "triggerProductIds": ["tea"], "rewardProductId": "cake", "rewardPrice": 1500000}]
})";

// Paints the panel and the bar with one full order, once for each language given as the parameter.
// buildOrder() holds the menu, makes the state and fills it, so it has to run before show(); the
// tests then set the direction and take their pictures.
class PanelRender : public TillPanelFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        TillPanelFixture::SetUp();
        applyTheme(*qApp, tovuTheme());
    }
    void TearDown() override
    {
        // The style sheet belongs to the application and not to the fixture, so it is cleared once
        // the fixture has been taken down; otherwise later tests would run with this theme.
        TillPanelFixture::TearDown();
        qApp->setStyleSheet(QString());
    }
    void buildOrder()
    {
        MenuTable table;
        table.id = QStringLiteral("t-5");
        table.name = QStringLiteral("5");
        TillScreenArgs args;
        args.table = table;
        args.guests = 3;
        holdMenu(CafeMenu);
        makeState(cashier(), args);
        personalShift->since = QDateTime::currentDateTime();
        const MenuProduct &plov = product("plov");
        OrderLineOptions withMods;
        withMods.modifiers = plov.modifierGroups[0].modifiers;
        withMods.note
            = QString::fromUtf8(GetParam() == std::string("ar") ? "بدون بصل" : "без лука");
        withMods.qty = 2;
        state().add(OrderLine(plov, withMods));
        OrderLineOptions discounted;
        discounted.discountPercent = 10;
        state().add(OrderLine(product("tea"), discounted));
        // The plov and the tea are added before there is a second guest. The later lines name
        // guest 2 in their options, so the split between the guests does not depend on who is
        // active.
        state().addGuest();
        OrderLineOptions weighed;
        weighed.weight = 0.35;
        weighed.guest = 2;
        state().add(OrderLine(product("cheese"), weighed));
        OrderLineOptions later;
        later.course = 2;
        later.guest = 2;
        later.qty = 3;
        state().add(OrderLine(product("samsa"), later));
        state().add(OrderLine(product("bread"), OrderLineOptions{.guest = 2}));
        state().setChannel(QStringLiteral("uzum"));
        // Index 1 is the discounted tea. Without this the selection would be on the bread, the
        // line added last.
        state().selectLine(state().active().lines[1].id);
        state().togglePriority();
    }
    // Events are processed twice, so that what the first round posts, such as a repaint after a
    // layout, is handled before the picture is taken. The language in the name keeps the two runs
    // from overwriting each other. A failed assertion here ends just this helper, and the test
    // goes on.
    void save(QWidget *w, const QString &scene)
    {
        QApplication::processEvents();
        QApplication::processEvents();
        const QImage image = w->grab().toImage();
        const QString path = artifactsDir() + QStringLiteral("/till_panel_") + scene
                             + QLatin1Char('_') + QString::fromLatin1(GetParam())
                             + QStringLiteral(".png");
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }
};

} // namespace

TEST_P(PanelRender, WideTillAndNarrowBar)
{
    const QString lang = QString::fromLatin1(GetParam());
    setFormattingLanguageSource([lang] { return lang; });
    const bool rtl = lang == QLatin1String("ar");
    buildOrder();
    show(1280, 960);
    // The direction is set on the navigator and passes down to the widgets in it; the bar is
    // rebuilt so that its arrangement follows.
    navigator()->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    barWidget->rebuild();
    EXPECT_EQ(panelWidget->linesView()->items().size(), 7); // two guest headers, five lines
    // The tea in the order triggers the cake suggestion.
    EXPECT_EQ(panelWidget->promoChips().size(), 1);
    save(window(), QStringLiteral("wide"));

    navigator()->resize(420, 200);
    QApplication::processEvents();
    // The bar chooses what fits from its width, so it is rebuilt after the navigator has become
    // narrow and the layout has run.
    barWidget->rebuild();
    EXPECT_TRUE(barWidget->fit().more);
    save(barWidget, QStringLiteral("narrow_bar"));
}

// The panel copies the pictures it keeps of its rows, chips and buttons, and the bar its icons:
// after each change a frame made of them shows what the same till painted afresh shows, in either
// direction, and a tap paints afresh only the rows it changed.
TEST_P(PanelRender, KeptPicturesShowWhatAFreshPaintShows)
{
    const QString lang = QString::fromLatin1(GetParam());
    setFormattingLanguageSource([lang] { return lang; });
    buildOrder();
    show(1280, 960);
    navigator()->setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft
                                                                : Qt::LeftToRight);
    OrderLinesView *lines = panelWidget->linesView();
    // Takes one picture with the kept parts and one with keeping turned off, then compares them.
    // Keeping is turned on again before the first assertion, because a failure returns from the
    // lambda and would otherwise leave it off. The extra grab fills the store again, so the next
    // step starts from kept pictures.
    const auto compare = [&](const char *step) {
        QApplication::processEvents();
        const QImage kept = window()->grab().toImage();
        TillPaintCache::setKeeping(false);
        const QImage fresh = window()->grab().toImage();
        TillPaintCache::setKeeping(true);
        window()->grab(); // the pictures painted again, as the till shows them
        ASSERT_EQ(kept.size(), fresh.size()) << step;
        // Text drawn on a kept picture may round its edge pixels by a step or two.
        int off = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QRgb a = kept.pixel(x, y), b = fresh.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)),
                                        std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                // The largest difference among the three colour channels decides: 24 still passes
                // as rounding and 25 counts. Not one such pixel is allowed.
                off += d > 24 ? 1 : 0;
            }
        }
        EXPECT_EQ(off, 0) << step;
    };
    compare("shown");
    // A reference, so the indexes below read the order as it stands after each step. Index 4 is
    // the bread, added last.
    const QList<OrderLine> &order = state().active().lines;

    state().selectLine(order[4].id);
    QApplication::processEvents();
    // Read before compare(), whose own grabs paint the rows again and would change this number.
    EXPECT_EQ(lines->lastPainted(), 2); // the row that lost the selection and the one that took it
    compare("another line selected");

    // Product, guest and options match the bread that is there, so its quantity grows and no row
    // is added. With another guest this would be a new line, and more than one row would change.
    state().add(OrderLine(order[4].product, {.guest = order[4].guest})); // the same bread again
    QApplication::processEvents();
    EXPECT_EQ(lines->lastPainted(), 1);
    compare("its quantity grown");

    state().addGuest();
    compare("a guest added");

    TextScale::install(window(), 1.2);
    // The panel is told of the new text size by hand. Pictures kept at the old size must not be
    // reused, which the comparison after it checks.
    QEvent fonts(QEvent::FontChange);
    QApplication::sendEvent(panelWidget, &fonts);
    compare("larger text");
    TextScale::install(window(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Languages, PanelRender, ::testing::Values("ru", "ar"));
