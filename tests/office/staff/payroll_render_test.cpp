// The payroll table (wide and narrow), an employee's detail, the entry form, the staff messages
// and the compose page, built against the in-process stand-in in Russian and in Arabic, saved as
// PNG files under the test artifacts and checked for what a person must see; then a language
// switch on the built screens and the ways out of the detail.

#include "api/api_test_fixture.h"
#include "screen_checks.h"

#include "i18n/general_l10n.h"
#include "i18n/payroll_l10n.h"
#include "i18n/staff_messages_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "message_compose_page.h"
#include "office_form.h"
#include "office_list_view.h"
#include "payroll_detail_screen.h"
#include "payroll_screen.h"
#include "screen_host.h"
#include "staff_messages_screen.h"
#include "staff_records.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

RosterUser head()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("payroll.manage") << qs("messages.send");
    return u;
}

// One run of the suite: the code picks the texts and ends the names of the pictures and tests, the
// direction sets the layout.
struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

class PayrollRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // A month with an entry and a till shift open for payouts.
        server.state()["office"].as_object()["payroll"].as_array().push_back(
            object{{"id", "pay-now"},
                   {"employeeId", "u-cashier"},
                   {"kind", "fine"},
                   {"amount", 500000},
                   {"note", "Опоздание"},
                   {"periodMonth", json::jstr(payroll::currentPayrollMonth())}});
    }

    // The host in the test's language at `size`, showing the payroll table once it is painted.
    std::unique_ptr<ScreenHost> hostWithTable(QSize size, PayrollScreen *&screen)
    {
        // Callers keep the returned host for as long as they use the screen pointer.
        auto host
            = std::make_unique<ScreenHost>(ScreenHost::Options{.size = size,
                                                               .language = qs(GetParam().code),
                                                               .direction = GetParam().direction,
                                                               .formatsInItsLanguage = true});
        // A bare widget lies underneath, so the payroll table is pushed over a page as it would be
        // in use.
        host->show(new QWidget);
        auto *table = new PayrollScreen(TovuApi(server.locationId()), head());
        host->navigator()->pushPage(table);
        // Set before the wait, so the caller has the pointer even if the table is late. A function
        // that returns a value cannot use ASSERT, which is why callers check tableView() once
        // more.
        screen = table;
        EXPECT_TRUE(waitUntil([&] { return table->tableView() && table->totalView(); }));
        settle();
        return host;
    }

    QImage shot(ScreenHost &host, const char *name)
    {
        // The condition never comes true, so this is a plain pause of 80 ms before the picture is
        // taken.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        // The name joins the view and the language, as in payroll_wide_ru.png, so one language
        // does not overwrite another.
        EXPECT_TRUE(
            image.save(artifactsDir()
                       + QStringLiteral("/payroll_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }
};

} // namespace

TEST_P(PayrollRender, TablesDetailAndEntryFormReadInTheirLanguage)
{
    const RenderLanguage lang = GetParam();
    const PayrollL &t = payrollL(qs(lang.code));
    for (const QSize size : {QSize(1280, 800), QSize(700, 800)}) {
        // The two widths stand on either side of 760: 1280 expects the wide columns, 700 the
        // narrow ones.
        const bool wide = size.width() >= 760;
        PayrollScreen *screen = nullptr;
        const auto hosted = hostWithTable(size, screen);
        ASSERT_TRUE(screen->tableView());
        ScreenHost &host = *hosted;
        const QImage table = shot(host, wide ? "wide" : "narrow");
        const QStringList texts = shownTexts(screen);
        EXPECT_EQ(screen->totalView()->cellText(0, 0), t.total);
        EXPECT_TRUE(texts.contains(t.toPay));
        // Compared with wide and not just expected, so the column must be there in the wide layout
        // and gone in the narrow one.
        EXPECT_EQ(texts.contains(t.bonuses), wide);
        EXPECT_TRUE(texts.contains(payroll::monthLabel(t, payroll::currentPayrollMonth())));
        // The table opens on the current month, and there is no going past it.
        EXPECT_FALSE(screen->nextMonthButton()->isEnabled());
        // The checks above ask the widgets; these two look at the picture, where a view that
        // exists but paints nothing would show.
        EXPECT_GT(ink(table, screen->totalView(), host.window()), 100);
        EXPECT_GT(ink(table, screen->tableView(), host.window()), 100);
        EXPECT_EQ(screen->tableView()->rowCount(), int(screen->state()->payroll()->rows.size()));
        expectInside(screen, host.window());
        // The narrow pass ends here; the detail and the form are gone through once per language.
        if (!wide)
            continue;

        // The cashier's detail: the fine in red with the minus sign.
        const QList<object> rows = screen->state()->payroll()->rows;
        object row;
        for (const object &r : rows)
            if (r.at("userId") == "u-cashier")
                row = r;
        screen->openRow(row);
        PayrollDetailScreen *detail = nullptr;
        // The page can be on top before its entries are in, so the wait asks for a line too; at(0)
        // below needs one.
        ASSERT_TRUE(waitUntil([&] {
            detail = qobject_cast<PayrollDetailScreen *>(host.navigator()->topPage());
            return detail && !detail->entryLines().isEmpty();
        }));
        settle();
        const QImage detailShot = shot(host, "detail");
        EXPECT_TRUE(shownTexts(detail).contains(t.entriesThisMonth));
        EXPECT_TRUE(shownTexts(detail).contains(t.byTimesheet));
        // Sign and colour must sit on the same text. U+2212 is the true minus, so a plain hyphen
        // would not pass.
        bool minus = false;
        for (const KitText *k : detail->entryLines().at(0)->findChildren<KitText *>())
            minus |= k->text().startsWith(QChar(0x2212)) && k->color() == QColor(0xFF453A);
        EXPECT_TRUE(minus) << "a fine shows in red with U+2212";
        EXPECT_GT(ink(detailShot, detail->entryLines().at(0), host.window()), 60);
        expectInside(detail, host.window());

        // The entry form: the till switch only for payouts and advances, kept across kinds.
        auto values = std::make_shared<payroll::EntryValues>();
        std::optional<payroll::EntryResult> saved;
        OfficeFormPage *form = makePayrollEntryForm(
            t, qs("Dilnoza"), [&](payroll::EntryResult r) { saved = r; }, values);
        host.navigator()->pushPage(form);
        settle();
        auto *amount = form->findChild<QLineEdit *>(qs("entryAmount"));
        auto *till = form->findChild<OfficeSwitchRow *>(qs("payFromTill"));
        ASSERT_TRUE(amount && till);
        // Save opens only for an amount above zero: nothing typed and 0 keep it shut, 1500 opens
        // it.
        EXPECT_FALSE(form->saveButton()->isButtonEnabled()) << "no amount yet";
        amount->setText(qs("0"));
        EXPECT_FALSE(form->saveButton()->isButtonEnabled()) << "zero";
        amount->setText(qs("1500"));
        EXPECT_TRUE(form->saveButton()->isButtonEnabled());
        till->click();
        EXPECT_TRUE(values->fromTill);
        // A bonus cannot be paid from the till, so the switch is hidden, but its setting is kept
        // and comes back with the payout.
        form->findChild<OfficeFilterChip *>(qs("kind-bonus"))->click();
        EXPECT_FALSE(till->isVisible());
        form->findChild<OfficeFilterChip *>(qs("kind-payout"))->click();
        EXPECT_TRUE(till->isVisible());
        EXPECT_TRUE(till->isOn()) << "kept across kinds";
        settle();
        const QImage formShot = shot(host, "entry_form");
        // Either way counts: the title found among the shown texts or held by the switch itself.
        EXPECT_TRUE(shownTexts(form).contains(t.payFromTill) || till->title() == t.payFromTill);
        EXPECT_GT(ink(formShot, amount, host.window()), 10);
        // 1500 as typed becomes 150000 in hundredths. fromCash holds because the kind is a payout
        // again and the switch stayed on.
        const auto result = payroll::entryResult(*values);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->amount, 150000);
        EXPECT_TRUE(result->fromCash);

        // A language switch on the built form: its texts follow, what was typed stays.
        const QString typed = amount->text();
        host.setLanguage(qs("en"));
        settle();
        const PayrollL &en = payrollL(qs("en"));
        const QStringList english = shownTexts(form);
        // A label may stand alone or after the employee's name, so both forms are accepted.
        for (const QString &label : {en.type, en.amount, en.comment, en.newEntry})
            EXPECT_TRUE(english.contains(label) || english.contains(qs("Dilnoza: ") + label))
                << label.toStdString();
        EXPECT_EQ(till->title(), en.payFromTill);
        EXPECT_EQ(form->saveButton()->label(), en.save);
        EXPECT_EQ(form->findChild<OfficeFilterChip *>(qs("kind-bonus"))->text(), en.bonus);
        EXPECT_EQ(amount->text(), typed);
        EXPECT_TRUE(till->isOn());
        // Back to the test's language, which also checks the switch in the other direction.
        host.setLanguage(qs(lang.code));
        settle();
        EXPECT_EQ(form->saveButton()->label(), t.save);
        // Removes the form without saving, so the detail on top has no change to report.
        host.navigator()->pop();
        settle();
        // The system back answers as Back: unchanged, so the table asks nothing again.
        const QString route = qs("/api/pos/:locationId/payroll");
        // Counted just before leaving, and it must be equal afterwards: a detail without changes
        // gives the table no reason to load again.
        const int gets = server.http().countRequests(qs("GET"), route);
        host.navigator()->maybePop();
        ASSERT_TRUE(waitUntil([&] { return host.navigator()->topPage() == screen; }));
        settle();
        EXPECT_EQ(server.http().countRequests(qs("GET"), route), gets);

        // A language switch on the built screen re-reads its texts.
        host.setLanguage(qs("en"));
        settle();
        // Compared with the literal word and not with the text table, so a switch that changed
        // nothing cannot pass.
        EXPECT_EQ(screen->totalView()->cellText(0, 0), qs("Total"));
        EXPECT_TRUE(shownTexts(screen).contains(qs("To pay")));
    }
}

TEST_P(PayrollRender, ThePaintedTableFiltersSumsTheShownLinesAndOpensATappedOne)
{
    const PayrollL &t = payrollL(qs(GetParam().code));
    PayrollScreen *screen = nullptr;
    const auto hosted = hostWithTable({1280, 800}, screen);
    ASSERT_TRUE(screen->tableView());
    ScreenHost &host = *hosted;
    const QList<object> rows = screen->state()->payroll()->rows;
    // Two rows at least, because the tap at the end goes to the second line.
    ASSERT_GE(rows.size(), 2);
    const QString currency = payroll::feedCurrency();
    // To pay is the last wide column, so its index is the number of labels less one.
    auto toPayColumn = [&] {
        return int(payroll::columnLabels(t, payroll::Layout::Wide).size()) - 1;
    };

    // Red only where the balance is below zero; the cashier's fine puts it there.
    bool sawRed = false;
    // Row i of the model is taken to be row i of the payroll, which holds while no search is set.
    for (int i = 0; i < rows.size(); ++i) {
        const bool red = payroll::negative(payroll::figuresOf(rows.at(i)));
        sawRed |= red;
        EXPECT_EQ(screen->tableModel()->ink(i, toPayColumn()).has_value(), red) << i;
    }
    // Without one red line the loop would pass on a table that never turns red.
    EXPECT_TRUE(sawRed);

    // The search keeps the table standing; the Total follows the lines shown.
    auto *field = screen->body()->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    // An empty search keeps all the rows, the first employee's name keeps at least that one, and
    // the last matches nobody.
    const struct
    {
        QString search;
    } searches[] = {{QString()}, {staff_records::text(rows.at(0), "name")}, {qs("zzz-nobody")}};
    for (const auto &c : searches) {
        field->setText(c.search);
        settle();
        // The expected rows come from the same function for every search; what is tested is that
        // the table and the Total follow it.
        const QList<object> matching = payroll::matchingRows(rows, c.search);
        if (matching.isEmpty()) {
            // With no match the table view is gone, not just empty, so the case ends before the
            // row and total checks.
            EXPECT_EQ(screen->tableView(), nullptr) << c.search.toStdString();
            EXPECT_TRUE(shownTexts(screen).contains(generalL(qs(GetParam().code)).nothingFound));
            continue;
        }
        ASSERT_TRUE(screen->tableView()) << c.search.toStdString();
        EXPECT_EQ(screen->tableView()->rowCount(), matching.size());
        const QStringList total
            = payroll::amountCells(payroll::totalOf(matching), payroll::Layout::Wide, currency);
        // Column 0 of the total line holds its label, so the first amount is in column 1 and the
        // last under To pay.
        EXPECT_EQ(screen->totalView()->cellText(0, toPayColumn()), total.last());
        EXPECT_EQ(screen->totalView()->cellText(0, 1), total.first());
    }
    field->setText(QString());
    settle();
    ASSERT_TRUE(screen->tableView());
    ASSERT_EQ(screen->tableView()->rowCount(), rows.size());

    // A tap on a painted line opens that employee's detail.
    OfficeListView *lines = screen->tableView();
    // Aims at the middle of the second line, so the detail must carry the user of rows.at(1).
    QTest::mouseClick(lines, Qt::LeftButton, {}, lines->rowRect(1).center());
    PayrollDetailScreen *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = qobject_cast<PayrollDetailScreen *>(host.navigator()->topPage());
        return detail != nullptr;
    }));
    EXPECT_EQ(detail->state()->row().at("userId"), rows.at(1).at("userId"));
}

TEST_P(PayrollRender, MessagesAndTheComposePageReadInTheirLanguage)
{
    const RenderLanguage lang = GetParam();
    const StaffMessagesL &t = staffMessagesL(qs(lang.code));
    ScreenHost host({.size = {1280, 800},
                     .language = qs(lang.code),
                     .direction = lang.direction,
                     .formatsInItsLanguage = true});
    host.show(new QWidget);
    auto *screen = new StaffMessagesScreen(TovuApi(server.locationId()), head());
    host.navigator()->pushPage(screen);
    // The view must exist, be visible and hold a row, as the checks below read row 0.
    ASSERT_TRUE(waitUntil([&] {
        return screen->page()->listView() && screen->page()->listView()->isVisible()
               && screen->page()->listView()->rowCount() > 0;
    }));
    settle();
    const QImage list = shot(host, "messages");
    OfficeListView *rows = screen->page()->listView();
    EXPECT_TRUE(shownTexts(screen).contains(t.messagesHelp));
    EXPECT_TRUE(shownTexts(screen).contains(t.messages)) << "the title, made before its scope";
    // Nobody has read the first message yet, so the count filled into the text is 0.
    EXPECT_EQ(screen->page()->model()->trailing(0), fmt(t.readBy, {{qs("n"), qs("0")}}));
    EXPECT_EQ(screen->writeButton()->label(), t.write);
    EXPECT_EQ(screen->page()->refreshButton()->toolTip(), t.refresh);
    // rowRect is in the list's own coordinates and the picture in the window's; mapTo gives the
    // list's corner in the window, and the row is moved by that much.
    EXPECT_GT(inkIn(list, rows->rowRect(0).translated(rows->mapTo(host.window(), QPoint()))), 60);
    expectInside(screen, host.window());

    auto *page = new MessageComposePage(TovuApi(server.locationId()), head(), std::nullopt);
    host.navigator()->pushPage(page);
    ASSERT_TRUE(waitUntil([&] { return page->toField()->isVisible(); }))
        << "the locations were fetched: several, so To shows";
    settle();
    EXPECT_EQ(page->toField()->itemText(0), t.allLocations);
    EXPECT_FALSE(page->form()->saveButton()->isButtonEnabled());
    // Longer than the cap on purpose: of 250 letters in the title, and of 4100 in the text, only
    // the allowed length may remain.
    page->titleField()->setText(QString(250, QLatin1Char('a')));
    EXPECT_EQ(page->titleField()->text().size(), staff_messages::TitleCap);
    page->textField()->setPlainText(QString(4100, QLatin1Char('b')));
    EXPECT_EQ(page->textField()->toPlainText().size(), staff_messages::TextCap);
    EXPECT_TRUE(page->form()->saveButton()->isButtonEnabled());
    // The text is still filled in, so it is the title of nothing but spaces that shuts Save.
    page->titleField()->setText(qs("   "));
    EXPECT_FALSE(page->form()->saveButton()->isButtonEnabled());
    page->titleField()->setText(qs("Санитарный день"));
    page->textField()->setPlainText(qs("Кухня с 12:00"));
    settle();
    const QImage compose = shot(host, "compose");
    EXPECT_GT(ink(compose, page->titleField(), host.window()), 10);
    EXPECT_TRUE(shownTexts(page).contains(t.messagesHelp));
    EXPECT_TRUE(shownTexts(page).contains(t.newMessage)) << "made before its scope, read in it";
    EXPECT_TRUE(shownTexts(page).contains(t.title));

    // Switched while the compose page covers the list. The page's own choice must change at once,
    // and the list must read in English when it comes back.
    host.setLanguage(qs("en"));
    settle();
    EXPECT_EQ(page->toField()->itemText(0), qs("All locations"));
    host.navigator()->pop();
    settle();
    EXPECT_TRUE(shownTexts(screen).contains(qs("A message appears in the envelope on the chosen "
                                               "location’s tills")));
    EXPECT_EQ(screen->writeButton()->label(), qs("Write"));
}

// One left-to-right and one right-to-left language, so each layout is also checked mirrored. The
// code serves as the test's suffix, for which GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Languages,
                         PayrollRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
