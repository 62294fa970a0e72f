// The discount presets list (a switched-off preset grey) and the form of an amount preset,
// rendered in Russian and in Arabic against the in-process stand-in to PNG files under the test
// artifacts and checked for what a person must see; and a language switch on the built screens.

#include "api/api_test_fixture.h"

#include "i18n/discounts_l10n.h"
#include "kit_widgets.h"
#include "menu_discounts_screen.h"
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

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("promotions.manage");
    return u;
}

class MenuPricingRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
        server.state().at("office").as_object()["discount-presets"] = json::parse(R"([
            {"id":"d-1","name":"Сотрудникам","kind":"percent","value":20,"isActive":true},
            {"id":"d-2","name":"Постоянным гостям","kind":"amount","value":1500000},
            {"id":"d-3","name":"Летняя акция","kind":"percent","value":12.6,"isActive":false}])");
    }

    QImage shot(ScreenHost &host, const char *name)
    {
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/menu_pricing_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    MenuDiscountsScreen *openList(ScreenHost &host)
    {
        auto *screen
            = new MenuDiscountsScreen(TovuApi(server.locationId()), manager(), qs("Скидки"));
        host.navigator()->pushPage(screen);
        EXPECT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && screen->page()->listView()->isVisible();
        }));
        settle();
        return screen;
    }
};

} // namespace

TEST_P(MenuPricingRender, TheDiscountListAndFormShowWhatTheySay)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    MenuDiscountsScreen *screen = openList(host);
    OfficeListView *view = screen->page()->listView();
    ASSERT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->cellText(1, 0), qs("Постоянным гостям"));
    const QImage list = shot(host, "discounts");
    EXPECT_GT(view->paintedRows(), 0);
    EXPECT_GT(ink(list, view, host.window()), 600);
    // The switched-off preset is painted at reduced contrast: less bright ink in its row.
    const QRect on = view->rowRect(0).translated(view->mapTo(host.window(), QPoint()));
    const QRect off = view->rowRect(2).translated(view->mapTo(host.window(), QPoint()));
    auto bright = [&](const QRect &r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(list.pixel(x, y)) > 200;
        return n;
    };
    EXPECT_GT(bright(on), 50);
    EXPECT_LT(bright(off), bright(on) / 3);

    // The amount preset's form: whole units grouped, the amount label, Delete.
    const object row = screen->list()->rows().at(1);
    const DiscountsL &t = discountsL(host.window());
    OfficeFormPage *form = makeDiscountForm(row, t.discount);
    host.navigator()->pushPage(form);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settle();
    auto *value = form->findChild<QLineEdit *>(qs("discountValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), qs("15 000"));
    EXPECT_NE(form->deleteButton(), nullptr);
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
    const DiscountsL &before = discountsL(host.window());
    host.setLanguage(qs("en"));
    const DiscountsL &after = discountsL(host.window());
    ASSERT_NE(before.percentField, after.percentField);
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
    EXPECT_EQ(screen->page()->state()->declaration().noConnectionText, after.noConnection);
}

TEST_F(MenuPricingRender, DeleteAsksWithTheTypedNameAndClosesWithADeleteRequest)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    const object row
        = json::parse(R"({"id":"d-1","name":"Staff","kind":"percent","value":20})").as_object();
    OfficeFormPage *form = makeDiscountForm(row, qs("Discount"));
    std::optional<MenuEditorResult> result;
    bool closed = false;
    [](Navigator *nav,
       OfficeFormPage *page,
       std::optional<MenuEditorResult> &result,
       bool &closed) -> QCoro::Task<> {
        result = co_await nav->push<MenuEditorResult>(page);
        closed = true;
    }(host.navigator(), form, result, closed);
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settle();
    auto *name = form->findChild<QLineEdit *>(qs("discountName"));
    name->clear();
    name->insert(qs("Team"));
    ASSERT_NE(form->deleteButton(), nullptr);
    form->deleteButton()->click();
    const DiscountsL &t = discountsL(host.window());
    const QString title = QString(t.deleteDiscountConfirm).replace(qs("{name}"), qs("Team"));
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
    EXPECT_TRUE(result->record.empty());
}

INSTANTIATE_TEST_SUITE_P(Languages,
                         MenuPricingRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
