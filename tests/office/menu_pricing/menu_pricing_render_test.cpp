// The pricing screens rendered in Russian and in Arabic against the in-process stand-in to PNG
// files under the test artifacts and checked for what a person must see: the discount presets
// list (a switched-off preset grey) and an amount preset's form, the price lists and an editor
// with its window and price rows, the promotions and the editor of each kind; and a language
// switch on the built screens.

#include "api/api_test_fixture.h"

#include "i18n/discounts_l10n.h"
#include "i18n/price_lists_l10n.h"
#include "i18n/promotions_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_discounts_screen.h"
#include "menu_price_lists_screen.h"
#include "menu_pricing_products.h"
#include "menu_promotions_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_render.h"
#include "offline_store.h"
#include "screen_host.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

// Decodes as UTF-8 because the literals below hold Cyrillic and an en dash, which must match the
// widgets' texts character for character.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Holds both permissions, so one user can open the three screens: the discounts and the promotions
// ask for promotions.manage, the price lists for pricing.manage. Without the right one a list ends
// in NoAccess and the wait in openList times out.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("promotions.manage") << qs("pricing.manage");
    return u;
}

class MenuPricingRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // Seeds the presets before a screen is built, since openList loads them as soon as it pushes
    // the page. The tests address the rows by index, so the order matters: 0 is an active percent,
    // 1 an amount without isActive, 2 the switched-off one.
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
        server.state().at("office").as_object()["discount-presets"] = json::parse(R"([
            {"id":"d-1","name":"Сотрудникам","kind":"percent","value":20,"isActive":true},
            {"id":"d-2","name":"Постоянным гостям","kind":"amount","value":1500000},
            {"id":"d-3","name":"Летняя акция","kind":"percent","value":12.6,"isActive":false}])");
    }

    // Grabs the whole window, saves it and returns the image for pixel counts. The file name
    // carries the language code, so the two runs do not overwrite each other, but a name used
    // twice within one language would. A failed save is reported and the image is still returned.
    QImage shot(ScreenHost &host, const char *name)
    {
        // The condition cannot hold, so this lasts the full 80 ms and its result is ignored; it
        // gives the window time to finish painting before the grab.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/menu_pricing_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Works for a screen that is built from the api, the user and a title and offers list() and
    // page(). The wait is an EXPECT, so after a timeout the screen is still returned and the
    // caller's row count check fails next.
    template<typename Screen = MenuDiscountsScreen>
    Screen *openList(ScreenHost &host, const char *title = "Скидки")
    {
        auto *screen = new Screen(TovuApi(server.locationId()), manager(), qs(title));
        host.navigator()->pushPage(screen);
        // Loaded rows are not enough for tests that count painted pixels, so the view has to be on
        // screen too.
        EXPECT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && screen->page()->listView()->isVisible();
        }));
        settle();
        return screen;
    }
};

} // namespace

// Checks the widgets' state and the pixels side by side, since a text can be set and still not be
// painted. The ink bounds are low limits that show something was drawn there; they do not compare
// pictures.
TEST_P(MenuPricingRender, TheDiscountListAndFormShowWhatTheySay)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    MenuDiscountsScreen *screen = openList(host);
    OfficeListView *view = screen->page()->listView();
    ASSERT_EQ(view->rowCount(), 3);
    // Confirms that the rows keep the stored order, which the checks by index below rely on.
    EXPECT_EQ(view->cellText(1, 0), qs("Постоянным гостям"));
    const QImage list = shot(host, "discounts");
    EXPECT_GT(view->paintedRows(), 0);
    EXPECT_GT(ink(list, view, host.window()), 600);
    // The switched-off preset is painted at reduced contrast: less bright ink in its row.
    const QRect on = view->rowRect(0).translated(view->mapTo(host.window(), QPoint()));
    // rowRect is in the view's coordinates while the image covers the window, so both rectangles
    // are moved by the view's place in it. Reading pixels at these positions takes one image pixel
    // per widget pixel.
    const QRect off = view->rowRect(2).translated(view->mapTo(host.window(), QPoint()));
    // Counts the pixels whose qGray is above 200, so exactly 200 does not count. The bounds are
    // inclusive because QRect's right() and bottom() are the last column and row inside the
    // rectangle.
    auto bright = [&](const QRect &r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(list.pixel(x, y)) > 200;
        return n;
    };
    // Makes the ratio on the next line mean something: with a near-empty first row there would be
    // nothing to compare. With 90 bright pixels in the active row, the switched-off row must have
    // fewer than 30.
    EXPECT_GT(bright(on), 50);
    EXPECT_LT(bright(off), bright(on) / 3);

    // The amount preset's form: whole units grouped, the amount label, Delete.
    const object row = screen->list()->rows().at(1);
    // The strings are looked up by the window's language, so the expected texts follow the test
    // parameter.
    const DiscountsL &t = discountsL(host.window());
    OfficeFormPage *form = makeDiscountForm(row, t.discount);
    host.navigator()->pushPage(form);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settle();
    auto *value = form->findChild<QLineEdit *>(qs("discountValue"));
    // The field is found by its object name; a renamed field gives null here and stops the test
    // before the pointer is used.
    ASSERT_NE(value, nullptr);
    // Amounts are stored in hundredths: 1500000 / 100 = 15000, shown with a space between the
    // groups.
    EXPECT_EQ(value->text(), qs("15 000"));
    EXPECT_NE(form->deleteButton(), nullptr);
    // Hidden texts are skipped, so a label that exists in the form but is not on view cannot
    // satisfy the check.
    QStringList labels;
    for (const KitText *k : form->findChildren<KitText *>())
        if (k->isVisible())
            labels << k->text();
    EXPECT_TRUE(labels.contains(t.discountAmount)) << labels.join(u'|').toStdString();
    const QImage formShot = shot(host, "discount_form");
    EXPECT_GT(ink(formShot, value, host.window()), 20);
    EXPECT_GT(ink(formShot, form->findChild<QLineEdit *>(qs("discountName")), host.window()), 30);
    EXPECT_GT(
        ink(formShot, form->findChild<OfficeSwitchRow *>(qs("discountActive")), host.window()), 20);
}

// Builds the list and a new preset's form over it, then switches the language while both exist.
// The form is checked first, on top, and the list after the pop uncovers it.
TEST_P(MenuPricingRender, ALanguageSwitchReachesTheBuiltListAndForm)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    MenuDiscountsScreen *screen = openList(host);
    OfficeFormPage *form = makeDiscountForm(std::nullopt, discountsL(host.window()).newDiscount);
    host.navigator()->pushPage(form);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settle();
    // A reference, so it has to go on naming the old language's strings after the switch. If both
    // names led to the same strings, the ASSERT_NE below would fail and the test could not pass
    // without having shown a change.
    const DiscountsL &before = discountsL(host.window());
    host.setLanguage(qs("en"));
    const DiscountsL &after = discountsL(host.window());
    ASSERT_NE(before.percentField, after.percentField);
    // A new preset opens as a percent, so percentField is the label on view. Waiting for the new
    // text and for the old ones to go catches a form that is only partly retranslated.
    ASSERT_TRUE(waitUntil([&] {
        QStringList texts;
        for (const KitText *k : form->findChildren<KitText *>())
            if (k->isVisible())
                texts << k->text();
        return texts.contains(after.percentField) && !texts.contains(before.percentField)
               && !texts.contains(before.name);
    }));
    EXPECT_EQ(form->saveButton()->label(), after.save);
    host.navigator()->pop();
    // The list's empty and error texts follow the language too.
    EXPECT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    // The list is loaded and shows neither of these texts, so the declaration is read instead of
    // the screen.
    EXPECT_EQ(screen->page()->state()->declaration().noConnectionText, after.noConnection);
}

// Follows a removal from the button through the question to the result handed to whoever opened
// the form. No request to the server is checked here; sending the result is the list state's work.
TEST_F(MenuPricingRender, DeleteAsksWithTheTypedNameAndClosesWithADeleteRequest)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    const object row
        = json::parse(R"({"id":"d-1","name":"Staff","kind":"percent","value":20})").as_object();
    OfficeFormPage *form = makeDiscountForm(row, qs("Discount"));
    // The flag is separate from the result because an empty result could mean either that the form
    // is still open or that it closed without one.
    std::optional<MenuEditorResult> result;
    bool closed = false;
    // The coroutine outlives the temporary lambda, so it takes what it needs as parameters, which
    // are kept in its frame; captures would be gone once this statement ends. The two references
    // must stay valid until it resumes, which the wait for closed ensures.
    [](Navigator *nav,
       OfficeFormPage *page,
       std::optional<MenuEditorResult> &result,
       bool &closed) -> QCoro::Task<> {
        // A QCoro task starts at once, so the page is pushed before the waits below begin; the
        // lines after co_await run when the form closes.
        result = co_await nav->push<MenuEditorResult>(page);
        closed = true;
    }(host.navigator(), form, result, closed);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settle();
    auto *name = form->findChild<QLineEdit *>(qs("discountName"));
    // The row says Staff and the field now says Team, so the question below shows whether it takes
    // the name from the field or from the row.
    name->clear();
    name->insert(qs("Team"));
    ASSERT_NE(form->deleteButton(), nullptr);
    form->deleteButton()->click();
    const DiscountsL &t = discountsL(host.window());
    // Copies the template first, because QString::replace changes the string it is called on and
    // the table is const.
    const QString title = QString(t.deleteDiscountConfirm).replace(qs("{name}"), qs("Team"));
    // There may be no modal yet right after the click, so null means keep waiting. The title has
    // to match in full, with the typed name already put in.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *modal = host.navigator()->topModal();
        if (!modal)
            return false;
        for (const KitText *k : modal->findChildren<KitText *>())
            if (k->text() == title)
                return true;
        return false;
    }));
    EXPECT_EQ(host.inModal<KitText>(qs("tovuConfirmMessage"))->text(), t.deleteDiscountWarning);
    host.inModal<KitButton>(qs("tovuConfirmOk"))->click();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->remove);
    // A removal carries no field values; the list state takes the id from the row it is given
    // beside the result.
    EXPECT_TRUE(result->record.empty());
}

// ---- price lists and promotions
// ------------------------------------------------------------------

namespace {

// Pairs of id and name, shared as const so that an editor can hold them without copying. The
// product ids in the rows below that are looked up by name have to be in here, since an unknown id
// has no name to show.
std::shared_ptr<const PricingProducts> sampleProducts()
{
    return std::make_shared<const PricingProducts>(
        QList<std::pair<QString, QString>>{{qs("p-plov"), qs("Плов")},
                                           {qs("p-lagman"), qs("Лагман")},
                                           {qs("p-tea"), qs("Чай чёрный")},
                                           {qs("p-samsa"), qs("Самса")},
                                           {qs("p-water"), qs("Вода 0,5")},
                                           {qs("p-croissant"), qs("Круассан")},
                                           {qs("p-achichuk"), qs("Ачичук")},
                                           {qs("p-lemonade"), qs("Лимонад")}});
}

// isVisible is false for a child of a hidden page too, so a covered editor yields no texts, not
// its old ones.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const KitText *k : root->findChildren<KitText *>())
        if (k->isVisible())
            texts << k->text();
    return texts;
}

} // namespace

TEST_P(MenuPricingRender, ThePriceListsAndTheirEditorShowWhatTheySay)
{
    const RenderLanguage lang = GetParam();
    server.state().at("office").as_object()["price-lists"] = json::parse(R"([
        {"id":"pl-1","name":"Счастливые часы","locationId":null,"isActive":true,
         "daysOfWeek":[1,2,3,4,5],"startMinute":960,"endMinute":1080,"priority":1,
         "items":[{"productId":"p-lemonade","price":1400000},{"productId":"p-tea","price":800000}]},
        {"id":"pl-2","name":"Ночь","locationId":"loc-1","isActive":false,
         "daysOfWeek":[5,6],"startMinute":1320,"endMinute":120,"priority":2,"items":[]}])");
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    auto *screen = openList<MenuPriceListsScreen>(host, "Прайс-листы");
    OfficeListView *view = screen->page()->listView();
    ASSERT_EQ(view->rowCount(), 2);
    const PriceListsL &t = priceListsL(host.window());
    const QImage list = shot(host, "price_lists");
    EXPECT_GT(view->paintedRows(), 0);
    EXPECT_GT(ink(list, view, host.window()), 600);
    // Start 1320 is 22 × 60 and end 120 is 2 × 60, and the window keeps its start first although
    // the end is the smaller number. A locationId that is not null adds the words for one
    // location.
    const QString second = priceListSubline(screen->list()->rows().at(1), t);
    EXPECT_TRUE(second.contains(qs("22:00–02:00"))) << second.toStdString();
    EXPECT_TRUE(second.contains(t.thisLocationOnly));

    // The editor of the first list: its window, its weekdays and its two price rows.
    OfficeFormPage *editor = makePriceListEditor(
        screen->list()->rows().at(0), t.priceList, server.locationId(), sampleProducts());
    host.navigator()->pushPage(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    settle();
    auto *rows = editor->findChild<PriceRowsView *>();
    ASSERT_NE(rows, nullptr);
    // The row stores just p-lemonade; the name comes from the products given to the editor.
    EXPECT_EQ(rows->productText(0), qs("Лимонад"));
    const QStringList texts = shownTexts(editor);
    for (const QString &label : {t.timeWindow, t.daysOfWeek, t.priority, t.prices, t.priorityHint})
        EXPECT_TRUE(texts.contains(label)) << label.toStdString();
    auto *from = editor->findChild<OfficePickerField *>(qs("priceListFrom"));
    ASSERT_NE(from, nullptr);
    // 960 minutes after midnight are 16 hours.
    EXPECT_EQ(from->value(), qs("16:00"));
    EXPECT_NE(editor->findChild<QWidget *>(qs("priceListClearWindow")), nullptr);
    const QImage shotEditor = shot(host, "price_list_editor");
    // More than one, because both of the list's price rows must be painted.
    EXPECT_GT(rows->paintedRows(), 1);
    EXPECT_GT(ink(shotEditor, rows, host.window()), 200);
    EXPECT_GT(ink(shotEditor, from, host.window()), 20);
    EXPECT_GT(ink(shotEditor, editor->findChild<QWidget *>(qs("priceListDays")), host.window()),
              40);
    // The rows stay within the page: not clipped by the window.
    EXPECT_TRUE(host.window()->rect().contains(areaOf(rows, host.window())));
}

// Uses one editor for the three kinds and switches its state between them, so it also covers the
// rebuilding of the fields on a kind change.
TEST_P(MenuPricingRender, ThePromotionEditorShowsEachKindsFields)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    auto *screen = openList<MenuPromotionsScreen>(host, "Акции");
    const PromotionsL &t = promotionsL(host.window());
    OfficeListView *view = screen->page()->listView();
    ASSERT_GE(view->rowCount(), 3);
    const QImage list = shot(host, "promotions");
    EXPECT_GT(ink(list, view, host.window()), 600);

    // Carries values for the three kinds at once, so after a switch the fields have something to
    // show: a reward and a minimum for the gift, two products for the combo, a trigger for the
    // suggestion.
    const object row = json::parse(R"({"id":"promo-x","name":"Обед с подарком","kind":"gift",
        "minSubtotal":50000000,"rewardProductId":"p-croissant","rewardPrice":1500000,
        "comboProductIds":["p-tea","p-samsa"],"triggerProductIds":["p-plov"]})")
                           .as_object();
    OfficeFormPage *editor = makePromotionEditor(row, t.promotion, sampleProducts());
    host.navigator()->pushPage(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    settle();
    PromotionEditorState *state = promotionEditorState(editor);
    struct Kind
    {
        const char *kind;
        QString field; // a label only this kind shows
        const char *shotName;
    };
    // The order counts. The row opens as a gift, so the first setKind keeps the kind, and the loop
    // has to end on suggest for the check after it.
    const Kind kinds[] = {{"gift", t.orderTotalOver, "promotion_gift"},
                          {"combo", t.comboContents, "promotion_combo"},
                          {"suggest", t.triggerProducts, "promotion_suggest"}};
    for (const Kind &k : kinds) {
        state->setKind(qs(k.kind));
        settle();
        // Adds the kind to the failure messages, which would otherwise look the same for the three
        // passes.
        SCOPED_TRACE(k.kind);
        const QStringList texts = shownTexts(editor);
        EXPECT_TRUE(texts.contains(k.field)) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(promotionKindHint(qs(k.kind), t)));
        const QImage image = shot(host, k.shotName);
        EXPECT_GT(ink(image, editor->findChild<QLineEdit *>(qs("promotionName")), host.window()),
                  30);
        // findChild also finds hidden widgets, so the branch turns on whether the chips exist at
        // all. A kind without them has to show the reward picker.
        if (auto *chips = editor->findChild<ProductChipsView *>()) {
            // Every chip in sight: the wrap is as tall as its lines.
            EXPECT_EQ(chips->paintedChips(), chips->shown().size());
            EXPECT_EQ(chips->viewport()->height(), chips->contentHeight());
            EXPECT_GT(ink(image, chips, host.window()), 300);
        } else {
            auto *reward = editor->findChild<OfficeSearchPicker *>(qs("promotionReward"));
            ASSERT_NE(reward, nullptr);
            EXPECT_EQ(reward->shownText(), qs("Круассан"));
            EXPECT_GT(ink(image, reward, host.window()), 30);
        }
    }
    // The loop left the editor on suggest, while the reward price goes with a combo. Null means
    // the field is gone and not merely hidden, since findChild would return a hidden one.
    auto *price = editor->findChild<QLineEdit *>(qs("promotionRewardPrice"));
    EXPECT_EQ(price, nullptr);
}

// Stacks the two editors over the list, so the language changes while the promotion editor and the
// list are covered. The pops then uncover them one by one, to show that pages out of sight were
// reached as well.
TEST_P(MenuPricingRender, ALanguageSwitchReachesThePriceListAndPromotionEditors)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    auto *screen = openList<MenuPromotionsScreen>(host, "Акции");
    const PromotionsL &promotionsBefore = promotionsL(host.window());
    const PriceListsL &listsBefore = priceListsL(host.window());
    // A copy, taken while the old language is on, to compare with the row's line after the switch.
    const QString subline = screen->page()->model()->subline(0);
    OfficeFormPage *promotion
        = makePromotionEditor(std::nullopt, promotionsBefore.newPromotion, sampleProducts());
    host.navigator()->pushPage(promotion);
    ASSERT_TRUE(waitUntil([&] { return promotion->isVisible(); }));
    OfficeFormPage *priceList = makePriceListEditor(
        std::nullopt, listsBefore.newPriceList, server.locationId(), sampleProducts());
    host.navigator()->pushPage(priceList);
    ASSERT_TRUE(waitUntil([&] { return priceList->isVisible(); }));
    settle();
    host.setLanguage(qs("en"));
    const PriceListsL &lists = priceListsL(host.window());
    ASSERT_NE(listsBefore.timeWindow, lists.timeWindow);
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = shownTexts(priceList);
        return texts.contains(lists.timeWindow) && !texts.contains(listsBefore.timeWindow)
               && !texts.contains(listsBefore.priorityHint);
    }));
    // A new list has no window, so the picker shows the word for its empty start, and that word
    // has to change too.
    EXPECT_EQ(priceList->findChild<OfficePickerField *>(qs("priceListFrom"))->value(), lists.from);
    EXPECT_EQ(priceList->saveButton()->label(), lists.save);
    host.navigator()->pop();
    const PromotionsL &promotions = promotionsL(host.window());
    // The editor was built without a row and so opens as a gift, which is why giftHint is the text
    // to look for.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = shownTexts(promotion);
        return promotion->isVisible() && texts.contains(promotions.giftHint)
               && !texts.contains(promotionsBefore.giftHint);
    }));
    host.navigator()->pop();
    EXPECT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    EXPECT_EQ(screen->page()->state()->declaration().noAccessText, promotions.noPromotionsAccess);
    // The model's second line must differ from the old one and equal the label of the row's kind
    // in the new language; the first condition alone would accept any other text. A row without a
    // readable kind gives an empty string here, which is labelled as a suggestion.
    EXPECT_TRUE(waitUntil([&] {
        const QString now = screen->page()->model()->subline(0);
        return now != subline
               && now
                      == promotionKindLabel(
                          menuText(screen->list()->rows().at(0), "kind").value_or(QString()),
                          promotions);
    })) << screen->page()->model()->subline(0).toStdString();
}

// The switch tests go to English and require the texts to differ, so adding "en" here would make
// them fail. The code also ends the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Languages,
                         MenuPricingRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
