// The finance screens rendered in Russian and in Arabic against the in-process stand-in, saved as
// PNG files under the test artifacts and checked for what a person must see; and a language
// switch on each built screen that leaves no text of the language before.

#include "api/api_test_fixture.h"

#include "accountant_export_screen.h"
#include "cash_flow_screen.h"
#include "expense_form.h"
#include "expenses_screen.h"
#include "i18n/accountant_export_l10n.h"
#include "i18n/cash_flow_l10n.h"
#include "i18n/expenses_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_periods.h"
#include "office_render.h"
#include "offline_store.h"
#include "pixels.h"
#include "screen_host.h"
#include "theme.h"
#include "widget_taps.h"

#include <QDir>
#include <QImage>
#include <QPushButton>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Builds each finance screen on a ScreenHost with a client for the in-process server, waits until
// its data has arrived, then grabs the window and checks the picture and the widget texts. The
// first three tests start in the language under test and look at layout, ink and colours; the last
// starts in English and switches while the screens are already built. A grab shows only what is
// painted at that moment, so waiting and settling must come before it, and a view fetched before a
// resize is fetched again after it.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The three permissions cover what the screens here are opened for; the name stays empty, as no
// check reads it.
RosterUser headManager()
{
    RosterUser u;
    u.id = qs("u-head");
    u.role = qs("manager");
    u.permissions << qs("expenses.manage") << qs("reports.view") << qs("payroll.manage");
    return u;
}

// Every text a person sees in the widget: labels, buttons, chips, painted rows.
QStringList shownTexts(QWidget *root)
{
    // Visibility is judged relative to root, so hidden children are left out, yet a page covered
    // by another page can still be read. The same text may be listed twice, which does no harm
    // because callers only ask whether it is contained.
    QStringList out;
    for (KitText *t : root->findChildren<KitText *>())
        if (t->isVisibleTo(root))
            out << t->text();
    for (KitButton *b : root->findChildren<KitButton *>())
        if (b->isVisibleTo(root))
            out << b->label();
    for (BarButton *b : root->findChildren<BarButton *>())
        if (b->isVisibleTo(root))
            out << b->label();
    for (OfficeFilterChip *c : root->findChildren<OfficeFilterChip *>())
        if (c->isVisibleTo(root))
            out << c->label();
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->isVisibleTo(root))
            out << b->text();
    return out;
}

// Each test runs once per RenderLanguage; its code picks the texts and ends up in the picture's
// file name, so the two runs do not overwrite each other.
class FinanceRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The store is a shared instance that would outlive a single test, so it is reset before
        // each one.
        OfflineStore::resetInstanceForTests();
    }

    TovuApi api() const { return TovuApi(server.locationId()); }

    // Settles first, then returns the same image it saves, so the pixel checks and the PNG always
    // agree. The name "expenses_wide" in Russian gives finance_expenses_wide_ru.png. A failed save
    // is reported without stopping the checks that follow.
    QImage shot(ScreenHost &host, const char *name)
    {
        settle();
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(
            image.save(artifactsDir()
                       + QStringLiteral("/finance_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Inside the window on both sides: nothing cut off at its edges.
    static void expectWithin(const QWidget *w, const QWidget *window, const char *what)
    {
        // The widget's area in window coordinates, so that it can be compared with the window's
        // width. Only the horizontal edges are checked.
        const QRect at = areaOf(w, window);
        EXPECT_GE(at.left(), 0) << what;
        EXPECT_LE(at.right(), window->width()) << what;
    }
};

} // namespace

// One screen goes from wide to narrow and back to wide, and then its first row is opened as a
// dialog, so the later parts also show that the layout survives resizing.
TEST_P(FinanceRender, ExpensesWideNarrowAndTheDialog)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    // A blank page lies at the bottom, and the screen under test is pushed above it through the
    // navigator, as a page.
    host.show(new QWidget);
    auto *screen = new ExpensesScreen(api(), headManager(), qs("Expenses"));
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded
               && screen->page()->listView() && screen->page()->listView()->isVisible()
               && !screen->list()->working();
    }));
    const ExpensesL &t = expensesL(qs(lang.code));
    const QImage wide = shot(host, "expenses_wide");
    OfficeListView *view = screen->page()->listView();
    EXPECT_EQ(view->rowCount(), 2);
    // The row count comes from the model and would hold for a blank view too; the ink count shows
    // that the rows were painted.
    EXPECT_GT(ink(wide, view, host.window()), 600);
    // The expected text is the same in both languages: day, month, year, with Western digits in
    // Arabic as well.
    EXPECT_EQ(view->cellText(0, 0), qs("01.03.2026"));
    // Compares only the wording before the placeholder's brace, as the amount is filled in later.
    // For a text without a brace indexOf gives -1, and left(-1) returns the whole string.
    EXPECT_TRUE(screen->totalLine().startsWith(t.totalAmount.left(t.totalAmount.indexOf(u'{'))))
        << screen->totalLine().toStdString();
    auto *total = screen->findChild<KitText *>(qs("expensesTotalLine"));
    ASSERT_NE(total, nullptr);
    EXPECT_GT(ink(wide, total, host.window()), 60);
    expectWithin(total, host.window(), "the total");

    host.window()->resize(599, 800);
    // 599 pixels must count as narrow and 1280 must not. The switch is waited for, since it need
    // not be complete when resize() returns.
    ASSERT_TRUE(waitUntil([&] { return screen->isNarrow(); }));
    settle();
    ASSERT_TRUE(waitUntil([&] { return screen->page()->listView()->isVisible(); }));
    // Asked for again, because the pointer from the wide layout may no longer be the view on
    // screen.
    view = screen->page()->listView();
    const QImage narrow = shot(host, "expenses_narrow");
    // The narrow layout declares two columns.
    EXPECT_EQ(screen->list()->declaration().columns.size(), 2);
    EXPECT_GT(ink(narrow, view, host.window()), 400);
    expectWithin(view, host.window(), "the narrow rows");
    host.window()->resize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return !screen->isNarrow(); }));
    settle();

    // Tapping an existing row opens the form for editing, which is why the title expected below is
    // t.expense and why Delete is there to be checked.
    tapWidget(screen->page()->listView(), screen->page()->listView()->rowRect(0).center());
    ExpenseForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<ExpenseForm>()) != nullptr; }));
    const QImage dialog = shot(host, "expense_dialog");
    // Read from the modal alone, so a word on the page behind cannot satisfy the check.
    const QStringList texts = shownTexts(host.navigator()->topModal());
    for (const QString &want :
         {t.expenseCategory, t.amount, t.date, t.appliesTo, t.note, t.rent, t.save, t.expense})
        EXPECT_TRUE(texts.contains(want)) << want.toStdString();
    // The casts give the braced list a single element type, which the range-based loop needs to
    // deduce it.
    for (QWidget *w : {static_cast<QWidget *>(form->categoryField()),
                       form->saveButton(),
                       static_cast<QWidget *>(form->dateField())}) {
        EXPECT_GT(ink(dialog, w, host.window()), 30) << w->objectName().toStdString();
        expectWithin(w, host.window(), "a dialog control");
    }
    // The red Delete.
    EXPECT_GT(pixelsNear(dialog, palette::Red, 60, areaOf(form->deleteButton(), host.window())),
              30);
    expectWithin(form->deleteButton(), host.window(), "Delete");
}

// Both widths are tried on the same screen, so the narrow pass also covers the change from an
// already built wide layout.
TEST_P(FinanceRender, CashFlowWideAndNarrow)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 900}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    auto *screen = new CashFlowScreen(api(), headManager());
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state()->data() && !screen->state()->busy(); }));
    const CashFlowL &t = cashFlowL(qs(lang.code));
    for (const auto &[width, name] :
         {std::pair{1280, "cash_flow_wide"}, std::pair{420, "cash_flow_narrow"}}) {
        host.window()->resize(width, 900);
        settle();
        // The body and its table are waited for after each resize, and the table is fetched anew
        // below, so no pointer is carried from one width to the next.
        ASSERT_TRUE(waitUntil([&] { return screen->body() && screen->body()->byDay(); }));
        settle();
        const QImage image = shot(host, name);
        OfficeListView *byDay = screen->body()->byDay();
        // The last of the four rows, index 3, is the total; the language switch test reads its
        // label there.
        EXPECT_EQ(byDay->rowCount(), 4) << name;
        EXPECT_GT(ink(image, byDay, host.window()), 400) << name;
        expectWithin(byDay, host.window(), name);
        const QStringList texts = shownTexts(screen);
        for (const QString &want : {t.cashFlow, t.sevenDays, t.byDay, t.cashInDrawer, t.moneyIn})
            EXPECT_TRUE(texts.contains(want)) << name << " " << want.toStdString();
        // The limit equals twenty full rows of pixels. At 1280 by 900 that is 25,600 of 1,152,000,
        // about 2%: room for light text, but not for a light background.
        EXPECT_LT(pixelsNear(image, qRgb(0xF0, 0xF0, 0xF0), 6), image.width() * 20)
            << name << ": no light ground";
        // The red of the negative net is painted.
        EXPECT_GT(pixelsNear(image, palette::Red, 40, areaOf(byDay, host.window())), 20) << name;
    }
}

// Checks that the period choices, the sheet buttons and the download button are labelled in the
// language and painted in the accent colour.
TEST_P(FinanceRender, AccountantExport)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    auto *screen = new AccountantExportScreen(api(), headManager());
    host.navigator()->pushPage(screen);
    // Opening the screen sends exactly one request; once it has been logged the screen is settled
    // and grabbed.
    ASSERT_TRUE(waitUntil([&] { return server.http().requests().size() == 1; }));
    settle();
    const QImage image = shot(host, "accountant_export");
    const AccountantExportL &t = accountantExportL(qs(lang.code));
    const QStringList texts = shownTexts(screen);
    for (const QString &want : {t.accountantExport,
                                t.lastMonth,
                                t.thisMonth,
                                t.customPeriod,
                                t.csvBySheet,
                                t.summarySheet,
                                t.payrollSheet,
                                t.download,
                                screen->state()->periodLabel()})
        EXPECT_TRUE(texts.contains(want)) << want.toStdString();
    // Two of the sheet buttons are sampled by key. A missing one stops the test before its pointer
    // is used.
    for (const char *key : {"summary", "cogs"}) {
        KitButton *b = screen->sheetButton(qs(key));
        ASSERT_NE(b, nullptr);
        EXPECT_GT(pixelsNear(image, palette::AccentBlue, 60, areaOf(b, host.window())), 20) << key;
        expectWithin(b, host.window(), key);
    }
    EXPECT_GT(
        pixelsNear(image, palette::AccentBlue, 60, areaOf(screen->downloadButton(), host.window())),
        20);
    // The section titles stand out from the ground they are drawn on.
    EXPECT_LT(pixelsNear(image, qRgb(0xF0, 0xF0, 0xF0), 6), image.width() * 20)
        << "no light ground";
}

// The widgets exist before the language changes, so they must replace their own texts; a screen
// that reads its texts only while being built would fail here.
TEST_P(FinanceRender, ALanguageSwitchReachesEachBuiltScreen)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    auto *expenses = new ExpensesScreen(api(), headManager(), qs("Expenses"));
    host.navigator()->pushPage(expenses);
    ASSERT_TRUE(waitUntil([&] {
        return expenses->list()->phase() == OfficeListState::Phase::Loaded
               && !expenses->list()->working();
    }));
    settle();
    ASSERT_TRUE(waitUntil([&] { return expenses->page()->createButton()->isVisible(); }));
    tapWidget(expenses->page()->createButton());
    ASSERT_TRUE(waitUntil([&] { return host.inModal<ExpenseForm>() != nullptr; }));
    host.setLanguage(qs(lang.code));
    settle();
    const ExpensesL &enE = expensesL(qs("en"));
    const ExpensesL &toE = expensesL(qs(lang.code));
    const QStringList dialogTexts = shownTexts(host.navigator()->topModal());
    // Absence alone would also hold for an empty dialog, so the second loop asks for the
    // translated texts to be present.
    for (const QString &english :
         {enE.expenseCategory, enE.amount, enE.rent, enE.save, enE.newExpense})
        EXPECT_FALSE(dialogTexts.contains(english)) << english.toStdString();
    for (const QString &shown : {toE.expenseCategory, toE.rent, toE.save, toE.newExpense})
        EXPECT_TRUE(dialogTexts.contains(shown)) << shown.toStdString();
    host.navigator()->pop();
    // The dialog has to be gone before the page below it is examined; that page was built in
    // English and covered during the switch.
    ASSERT_TRUE(waitUntil([&] { return host.navigator()->modalCount() == 0; }));
    settle();
    EXPECT_EQ(expenses->list()->declaration().columns.first().label, toE.date);
    EXPECT_NE(expenses->page()->createButton()->label(), enE.add);

    // Back to English first, so that the next two screens are built with English texts and have
    // something to lose.
    host.setLanguage(qs("en"));
    auto *flow = new CashFlowScreen(api(), headManager());
    host.navigator()->pushPage(flow);
    ASSERT_TRUE(waitUntil([&] { return flow->state()->data() && !flow->state()->busy(); }));
    auto *accountant = new AccountantExportScreen(api(), headManager());
    // This page goes on top of the cash flow, so the switch below has to reach a covered page as
    // well as the one in front.
    host.navigator()->pushPage(accountant);
    settle();
    host.setLanguage(qs(lang.code));
    settle();
    const CashFlowL &enC = cashFlowL(qs("en"));
    const CashFlowL &toC = cashFlowL(qs(lang.code));
    // The flow page is covered now, but its texts are still found because visibility is taken
    // relative to the page itself.
    const QStringList flowTexts = shownTexts(flow);
    for (const QString &english : {enC.cashFlow, enC.byDay, enC.sevenDays, enC.moneyIn})
        EXPECT_FALSE(flowTexts.contains(english)) << english.toStdString();
    EXPECT_TRUE(flowTexts.contains(toC.byDay));
    // Table cells are read through the view; row 3 is the total, and its label must have changed
    // too.
    EXPECT_EQ(flow->body()->byDay()->cellText(3, 0), toC.total);
    const AccountantExportL &enA = accountantExportL(qs("en"));
    const AccountantExportL &toA = accountantExportL(qs(lang.code));
    const QStringList accountantTexts = shownTexts(accountant);
    for (const QString &english : {enA.lastMonth, enA.csvBySheet, enA.download, enA.summarySheet})
        EXPECT_FALSE(accountantTexts.contains(english)) << english.toStdString();
    for (const QString &shown : {toA.lastMonth, toA.csvBySheet, toA.download, toA.summarySheet})
        EXPECT_TRUE(accountantTexts.contains(shown)) << shown.toStdString();
}

// The last argument names the runs by language code, as in
// Languages/FinanceRender.AccountantExport/ar. Such names must be unique and hold only letters,
// digits and underscores. Arabic also brings the right-to-left direction.
INSTANTIATE_TEST_SUITE_P(Languages,
                         FinanceRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
