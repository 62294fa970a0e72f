// The suppliers list and dialog, the purchase orders list and the new order wide and at 599 px,
// rendered in Russian and in Arabic against the in-process stand-in to PNG files under the test
// artifacts and checked for what a person must see.

#include "api/api_test_fixture.h"

#include "i18n/general_l10n.h"
#include "i18n/purchase_orders_l10n.h"
#include "i18n/suppliers_l10n.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "pixels.h"
#include "purchase_order_form.h"
#include "purchase_orders_screen.h"
#include "screen_host.h"
#include "suppliers_screen.h"
#include "theme.h"
#include "widget_taps.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Every literal goes through UTF-8, because names, titles and notes in these tests are partly
// Cyrillic.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The permission opens the two lists, not the role: without suppliers.manage they end in the
// no-access phase, and the wait in openList would run out.
RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("suppliers.manage");
    return u;
}

// The code picks the texts and also ends up in the PNG names and the test names, so it must be
// unique among the instances.
struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

class PurchasingRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // The predicate never holds, so the wait runs its full 80 ms before the window is grabbed. The
    // language code in the file name keeps the two runs from overwriting each other's pictures.
    // The saved image is also the one returned, so a failed pixel check can be looked up in the
    // PNG.
    QImage shot(ScreenHost &host, const char *name)
    {
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(image.save(
            artifactsDir()
            + QStringLiteral("/purchasing_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Pixels that differ clearly from the area's most common colour (text, lines, marks).
    static int ink(const QImage &image, const QWidget *w, const QWidget *window)
    {
        // The widget's rectangle is clipped to the image, so the loops below read no pixel outside
        // it, even for a widget that hangs over the edge.
        const QRect area = QRect(w->mapTo(window, QPoint()), w->size()).intersected(image.rect());
        QHash<QRgb, int> counts;
        // Only the commonest colour is wanted here, so every second row and column is enough,
        // about a quarter of the pixels.
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                ++counts[image.pixel(x, y)];
        QRgb background = 0;
        // Starting at -1 lets the first colour win at once. An empty area leaves the background at
        // 0, and the count below is then 0 too.
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most)
                most = it.value(), background = it.key();
        int n = 0;
        // This pass reads every pixel and compares grey values only. On white (255) a pixel counts
        // from grey 194 down, since 255 - 194 = 61; a different hue of nearly the same grey does
        // not count.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60;
        return n;
    }

    // The widget lies inside the window: nothing of it is cut off at the right or bottom.
    static bool inside(const QWidget *w, const QWidget *window)
    {
        // All four edges are compared, so a widget that starts at x = -1 fails just like one that
        // runs past the right edge. This matters for the mirrored Arabic layout.
        const QRect r(w->mapTo(window, QPoint()), w->size());
        return window->rect().contains(r);
    }

    // Visibility is judged relative to the root, so texts hidden inside the form are left out
    // whatever the state of the windows around it.
    static QStringList shownTexts(const QWidget *root)
    {
        QStringList out;
        for (const KitText *t : root->findChildren<KitText *>())
            if (t->isVisibleTo(root) && !t->text().isEmpty())
                out << t->text();
        return out;
    }

    // Pushes the screen over an empty base page and waits for the list. The checks are EXPECT
    // because a fatal ASSERT cannot be used in a function that returns a value.
    template<typename Screen>
    Screen *openList(ScreenHost &host, Screen *screen)
    {
        host.show(new QWidget);
        host.navigator()->pushPage(screen);
        // The Loaded phase alone is not enough: the callers take row rectangles from the view, so
        // it must exist and be visible, and no reload may still be running.
        EXPECT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && screen->page()->listView() && screen->page()->listView()->isVisible()
                   && !screen->list()->working();
        }));
        settleWidgets();
        return screen;
    }
};

} // namespace

TEST_P(PurchasingRender, TheSuppliersListAndDialog)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    // The title is handed in as plain text, so it stays Russian in the Arabic run as well. The
    // language checks below therefore look at other texts.
    auto *screen = openList(
        host, new SuppliersScreen(TovuApi(server.locationId()), manager(), qs("Поставщики")));
    OfficeListView *view = screen->page()->listView();
    const QImage list = shot(host, "suppliers");
    EXPECT_EQ(view->paintedRows(), 2);
    // The limit is a low floor, far from an exact count: it catches a blank list without tying the
    // test to fonts.
    EXPECT_GT(ink(list, view, host.window()), 1500) << "names, notes and phones are painted";
    EXPECT_EQ(view->cellText(1, 0), qs("Coffee Roasters UZ"));
    EXPECT_EQ(screen->page()->createButton()->label(), generalL(screen).add)
        << "Add in the screen's language";

    // Row 1 is the second row, whose name was checked above; the dialog must open with that same
    // supplier.
    tapWidget(view, view->rowRect(1).center());
    SupplierForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<SupplierForm>()) != nullptr; }));
    settleWidgets();
    const QImage dialog = shot(host, "supplier_dialog");
    // The expected texts are looked up through the form itself, so the same checks serve both
    // languages.
    const SuppliersL &t = suppliersL(form);
    const QStringList texts = shownTexts(form);
    for (const QString &label : {t.name, t.phone, t.note})
        EXPECT_TRUE(texts.contains(label)) << label.toStdString();
    EXPECT_EQ(form->nameField()->text(), qs("Coffee Roasters UZ"));
    // The Delete button is null in the dialog of a new supplier, so it is checked before the loop
    // and the colour check use it.
    ASSERT_NE(form->deleteButton(), nullptr);
    for (QWidget *button : {form->saveButton(), form->cancelButton(), form->deleteButton()}) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(inside(button, host.window()));
    }
    EXPECT_GT(ink(dialog, form, host.window()), 1500);
    // The search is limited to the button's own rectangle, so red elsewhere in the dialog cannot
    // satisfy it.
    EXPECT_GT(pixelsNear(dialog,
                         palette::Red,
                         60,
                         QRect(form->deleteButton()->mapTo(host.window(), QPoint()),
                               form->deleteButton()->size())),
              20)
        << "the red Delete";
}

TEST_P(PurchasingRender, TheOrdersListAndTheNewOrderWideAndNarrow)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    auto *screen = openList(
        host, new PurchaseOrdersScreen(TovuApi(server.locationId()), manager(), qs("Закупки")));
    OfficeListView *view = screen->page()->listView();
    const QImage list = shot(host, "orders");
    EXPECT_EQ(view->paintedRows(), 1);
    EXPECT_GT(ink(list, view, host.window()), 800);
    EXPECT_GT(
        pixelsNear(
            list, palette::Yellow, 50, QRect(view->mapTo(host.window(), QPoint()), view->size())),
        20)
        << "the amber Draft badge";

    QList<boost::json::object> suppliers;
    for (const auto &s : server.state().at("office").at("suppliers").as_array())
        suppliers << s.as_object();
    OfficeFormPage *page
        = makePurchaseOrderPage(TovuApi(server.locationId()), manager(), suppliers);
    host.navigator()->pushPage(page);
    PurchaseOrderFormBody *form = purchaseOrderBody(page);
    ASSERT_TRUE(waitUntil([&] { return form->state()->items().has_value(); }));
    // With more than one supplier none is chosen in advance, so the test sets one itself.
    form->state()->setSupplierId(qs("sup-coffee"));
    form->state()->addItem(form->state()->items()->at(0));
    form->state()->addItem(form->state()->items()->at(2));
    settleWidgets();
    // The fields take text as a person writes it: the space in "1 500" is a group separator and
    // the value is 1500.
    form->quantityField(0)->setText(qs("3"));
    form->quantityField(1)->setText(qs("1 500"));
    settleWidgets();
    const PurchaseOrdersL &t = purchaseOrdersL(form);
    const QImage wide = shot(host, "new_order_wide");
    QStringList texts = shownTexts(page);
    for (const QString &label : {t.newPurchaseOrder, t.ingredient, t.amount, t.total, t.supplier})
        EXPECT_TRUE(texts.contains(label)) << label.toStdString();
    EXPECT_FALSE(form->isNarrow());
    // The shown total is compared with the state's own sum; the next check keeps two empty texts
    // from passing as equal.
    EXPECT_EQ(form->totalShown(), purchasing::amountText(form->state()->total()));
    EXPECT_FALSE(form->totalShown().isEmpty());
    auto *panel = form->findChild<QWidget *>(qs("purchaseOrderLines"));
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(ink(wide, panel, host.window()), 1500);
    EXPECT_TRUE(inside(panel, host.window()));

    // A refused save: the problem in red in the footer, the quantity's red border.
    form->quantityField(1)->setText(qs("0"));
    // A quantity must be above 0, so this click is refused by the form's own check and only makes
    // the problem visible.
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form->problemLabel()->isVisibleTo(page); }));
    settleWidgets();
    const QImage problem = shot(host, "new_order_problem");
    EXPECT_EQ(form->problemLabel()->text(), t.enterQuantityEveryLine);
    EXPECT_TRUE(inside(form->problemLabel(), host.window()));
    EXPECT_GT(pixelsNear(problem,
                         palette::Red,
                         60,
                         QRect(form->problemLabel()->mapTo(host.window(), QPoint()),
                               form->problemLabel()->size())),
              40)
        << "the problem text in red";
    // Once a save was tried, the check follows the typing: the label goes as soon as the text is
    // valid, with no second click and no wait.
    form->quantityField(1)->setText(qs("1 500"));
    EXPECT_FALSE(form->problemLabel()->isVisibleTo(page));

    host.window()->resize(599, 800);
    ASSERT_TRUE(waitUntil([&] { return form->isNarrow(); }));
    settleWidgets();
    const QImage narrow = shot(host, "new_order_narrow");
    // The texts are collected again, and the panel below is looked up again, because what was
    // taken from the wide layout says nothing about the narrow one.
    texts = shownTexts(page);
    EXPECT_FALSE(texts.contains(t.ingredient)) << "no table header when narrow";
    EXPECT_TRUE(texts.contains(t.price));
    EXPECT_EQ(form->searchField()->placeholderText(), t.findIngredient);
    panel = form->findChild<QWidget *>(qs("purchaseOrderLines"));
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(ink(narrow, panel, host.window()), 1500);
    for (int i = 0; i < 2; ++i) {
        // The point at the field's width lies one past its last column, so 599 still fits a window
        // 599 px wide. The left edge of the quantity is checked for the opposite overflow.
        EXPECT_LE(
            form->priceField(i)->mapTo(host.window(), QPoint(form->priceField(i)->width(), 0)).x(),
            599)
            << "the price field is not cut off";
        EXPECT_GE(form->quantityField(i)->mapTo(host.window(), QPoint()).x(), 0);
    }
}

// The last argument names each instance by its code, so a run reads for example
// Languages/PurchasingRender.TheSuppliersListAndDialog/ar. Arabic is there for the right-to-left
// layout.
INSTANTIATE_TEST_SUITE_P(Languages,
                         PurchasingRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
