// The expenses list and its dialog against the in-process stand-in: the gate, search and total,
// narrow rows, the field map the dialog answers (amounts, dates, scopes), the server's writes and
// failures, and the delete question.

#include "api/api_test_fixture.h"
#include "finance_test_support.h"

#include "expense_form.h"
#include "expenses_screen.h"
#include "format.h"
#include "i18n/expenses_l10n.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "screen_host.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace tovu::test::finance;
using boost::json::object;
using namespace std::chrono_literals;

namespace {

const QString Route = QStringLiteral("/api/pos/:locationId/expenses");

// Boost.JSON keeps members in the order they were inserted, so comparing this text checks the
// order of the fields as well as their values.
std::string text(const object &o)
{
    return boost::json::serialize(o);
}

class Expenses : public ApiFixture
{
protected:
    TovuApi api() const { return TovuApi(server.locationId()); }
    RosterUser manager() const { return userWith({"expenses.manage"}); }

    // Pushes the screen and waits up to ten seconds for the first load to end. Any phase other
    // than Loading ends the wait, an error included, so a test for a failed load can use it too.
    // The result of the wait is not checked here; callers check the phase themselves.
    ExpensesScreen *open(ScreenHost &host, RosterUser user)
    {
        host.show(new QWidget);
        auto *screen = new ExpensesScreen(api(), std::move(user), qs("Expenses"));
        host.navigator()->pushPage(screen);
        waitUntil(
            [&] {
                return !screen->list()->working()
                       && screen->list()->phase() != OfficeListState::Phase::Loading;
            },
            10s);
        settleWidgets();
        return screen;
    }

    // Taps the middle of the row and waits for the dialog. It returns null when no dialog appears
    // in time, so callers assert on the result before using it.
    ExpenseForm *openRow(ScreenHost &host, ExpensesScreen *screen, int row)
    {
        OfficeListView *view = screen->page()->listView();
        tapWidget(view, view->rowRect(row).center());
        ExpenseForm *form = nullptr;
        waitUntil([&] { return (form = host.inModal<ExpenseForm>()) != nullptr; });
        return form;
    }

    // The body of the last request of `method` to the expenses.
    object lastBodyOf(const char *method)
    {
        // Walks a copy of the request log from its end, so the newest match wins. Without a match
        // the object is empty, and at() on it throws.
        const QList<standin::HttpRequest> all = server.http().requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->method == qs(method) && it->route == Route)
                return boost::json::parse(std::string_view(it->body.constData(), it->body.size()))
                    .as_object();
        return {};
    }
};

} // namespace

TEST_F(Expenses, ExpensesFilterByCategoryOrNoteInAnyCaseAndTheTotalFollows)
{
    ExpensesState state(api(), manager(), qs("Expenses"));
    OfficeListState list(expensesDeclaration(&state, std::make_shared<bool>(false)));
    test::await(list.reload());
    ASSERT_EQ(list.phase(), OfficeListState::Phase::Loaded);
    ASSERT_EQ(list.rows().size(), 2);
    // The two stored expenses are 800000000 and 120000000, which gives 920000000 with no filter.
    // The query is trimmed and compared without regard to case, Cyrillic included, against the
    // category and the note. The total counts just the rows still shown.
    struct Case
    {
        const char *query;
        int shown;
        qint64 total;
    } cases[] = {
        {"", 2, 920000000},
        {"АРЕНДА", 1, 800000000},        // the category, in capitals
        {"электричество", 1, 120000000}, // the note, in lower case
        {"  КоммУн ", 1, 120000000},
        {"nothing like it", 0, 0},
    };
    for (const Case &c : cases) {
        list.setFilter(qs(c.query));
        EXPECT_EQ(list.visibleRows().size(), c.shown) << c.query;
        EXPECT_EQ(expensesShownTotal(list), c.total) << c.query;
        // The "no matches" state belongs to a filter that hides every row, so it must be off as
        // soon as one row is left.
        EXPECT_EQ(list.noMatches(), c.shown == 0) << c.query;
    }
}

TEST_F(Expenses, ExpensesRowsShowDateNoteAndScopeWideAndNarrow)
{
    ExpensesState state(api(), manager(), qs("Expenses"));
    // Three rows for the cell checks. The first has a note and a null location, which stands for
    // the whole organisation. The second has a location and no note, and the third has neither an
    // amount nor a readable date.
    const object whole
        = obj(R"({"id":"e","category":"Rent","amount":150000,"note":"March","locationId":null,)"
              R"("incurredAt":"2025-03-05T10:00:00.000"})");
    const object here = obj(R"({"id":"f","category":"Water","amount":5000,"locationId":"loc-1",)"
                            R"("incurredAt":"2025-03-06T00:00:00.000"})");
    const object broken = obj(R"({"id":"g","category":"X","incurredAt":"yesterday"})");

    const QList<OfficeListColumn> wide = expensesColumns(&state, false, qs("UZS"));
    ASSERT_EQ(wide.size(), 4);
    EXPECT_EQ(wide.at(0).value(whole), qs("05.03.2025"));
    EXPECT_EQ(wide.at(0).value(broken), QString()) << "an unreadable date shows none";
    EXPECT_EQ(wide.at(1).value(whole), qs("Rent"));
    EXPECT_EQ(wide.at(2).value(whole), qs("March"));
    EXPECT_EQ(wide.at(3).value(whole), formatMoney(150000) + qs(" UZS"));
    EXPECT_EQ(wide.at(3).value(broken), qs("0 UZS")) << "no amount is 0";

    // The currency is empty this time, so the amounts are expected without a suffix. The wide
    // columns above were given UZS and append it.
    const QList<OfficeListColumn> narrow = expensesColumns(&state, true, QString());
    ASSERT_EQ(narrow.size(), 2) << "category and amount only";
    // The note is a callable that a column may lack, and calling an empty one would throw, so it
    // is asserted first.
    ASSERT_TRUE(narrow.at(0).note);
    EXPECT_EQ(narrow.at(0).note(whole), qs("05.03.2025 · March"));
    EXPECT_EQ(narrow.at(0).note(here), qs("06.03.2025")) << "no note: the date alone";
    EXPECT_EQ(narrow.at(1).value(here), formatMoney(5000));

    const OfficeListDeclaration d = expensesDeclaration(&state, std::make_shared<bool>(true));
    // Only an expense of the whole organisation gets a subline. One tied to a location leaves it
    // empty.
    EXPECT_EQ(d.subline(whole), expensesL(nullptr).wholeOrganization);
    EXPECT_EQ(d.subline(here), QString());
}

TEST_F(Expenses, WithoutTheKeyNobodyLoadsTheOwnerIncluded)
{
    // Unlike the two report gates, the owner role does not help here: without expenses.manage the
    // list ends in NoAccess. The reload still completes, and no GET is sent.
    for (const RosterUser &user : {userWith({}, "owner"), userWith({"reports.view"})}) {
        server.http().clearRequests();
        ExpensesState state(api(), user, qs("Expenses"));
        OfficeListState list(expensesDeclaration(&state, std::make_shared<bool>(false)));
        test::await(list.reload());
        EXPECT_EQ(list.phase(), OfficeListState::Phase::NoAccess);
        EXPECT_EQ(list.declaration().noAccessText, expensesL(nullptr).noExpensesAccess);
        EXPECT_EQ(server.http().countRequests(qs("GET"), Route), 0);
    }
}

TEST_F(Expenses, ARefusedListReadsAsNoConnection)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    // The refusal must be in place before the screen opens, because opening it is what sends the
    // list request.
    answerOnce(qs("GET"), Route, 403, R"({"error":"forbidden"})");
    auto *screen = open(host, manager());
    EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Error);
    // The server's "forbidden" is not passed on for a failed load. The list shows the general
    // connection text instead, in the screen's language.
    EXPECT_EQ(screen->list()->error(), expensesL(qs("en")).noConnection);
    EXPECT_TRUE(!screen->page()->createButton()
                || !screen->page()->createButton()->isVisibleTo(screen))
        << "no Add over the error";
}

TEST_F(Expenses, TheDialogSavesOnlyAValidExpenseAndMapsItsFields)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    const QString here = server.locationId();
    // Amounts are typed in whole units and sent in hundredths: "1500" becomes 150000 and "7"
    // becomes 700. A stored 150050 goes back unchanged while the field is untouched, but typing
    // 1502 replaces it with 150200. The @ marks where the current location's id belongs; a stored
    // location "x" is sent as that id too.
    struct Case
    {
        const char *label;
        const char *stored; // none: a new expense
        const char *category;
        const char *amount; // none: left as it opened
        bool thisLocation;
        bool canSave;
        const char *fields; // with incurredAt left out
    } cases[] = {
        {"blank category", nullptr, "   ", "1 500", false, false, nullptr},
        {"empty amount", nullptr, "Rent", "", false, false, nullptr},
        {"zero", nullptr, "Rent", "0", false, false, nullptr},
        {"whole units",
         nullptr,
         " Rent ",
         "1500",
         false,
         true,
         R"({"category":"Rent","amount":150000,"note":"","locationId":null})"},
        {"this location",
         nullptr,
         "Rent",
         "7",
         true,
         true,
         R"({"category":"Rent","amount":700,"note":"","locationId":"@"})"},
        {"untouched",
         R"({"id":"e","category":"Rent","amount":150000,"note":"n","locationId":null})",
         nullptr,
         nullptr,
         false,
         true,
         R"({"category":"Rent","amount":150000,"note":"n","locationId":null})"},
        {"hundredths untouched",
         R"({"id":"e","category":"Rent","amount":150050,"locationId":"x"})",
         nullptr,
         nullptr,
         false,
         true,
         R"({"category":"Rent","amount":150050,"note":"","locationId":"@"})"},
        {"hundredths edited",
         R"({"id":"e","category":"Rent","amount":150050,"locationId":"x"})",
         nullptr,
         "1502",
         false,
         true,
         R"({"category":"Rent","amount":150200,"note":"","locationId":"@"})"},
    };
    for (const Case &c : cases) {
        std::optional<object> stored;
        if (c.stored)
            stored = obj(c.stored);
        ExpenseForm form(stored, here);
        if (c.category)
            form.categoryField()->setText(qs(c.category));
        // An amount of null leaves the field as the dialog filled it, while an empty string clears
        // it; the untouched cases rely on the difference. The digits are typed as keys because
        // setText would not emit textEdited, and the spaces in the table are only there for
        // reading.
        if (c.amount) {
            form.amountField()->clear();
            QTest::keyClicks(form.amountField(), QString::fromLatin1(c.amount).remove(u' '));
        }
        if (c.thisLocation)
            form.setAllLocations(false);
        EXPECT_EQ(form.canSave(), c.canSave) << c.label;
        auto *save = qobject_cast<KitButton *>(form.saveButton());
        ASSERT_NE(save, nullptr);
        // The button has to agree with canSave. Otherwise an invalid expense could be sent, or a
        // valid one could not.
        EXPECT_EQ(save->isActionEnabled(), c.canSave) << c.label;
        if (!c.fields)
            continue;
        object fields = form.fields();
        // A new expense's date is not fixed by the table, so only its presence is checked here and
        // the member is then left out. Erasing moves the last member of a Boost.JSON object into
        // the gap, which changes no order as long as incurredAt is itself the last one.
        ASSERT_TRUE(fields.contains("incurredAt")) << c.label;
        fields.erase("incurredAt");
        std::string want = c.fields;
        if (const auto at = want.find('@'); at != std::string::npos)
            want.replace(at, 1, here.toStdString());
        EXPECT_EQ(text(fields), want) << c.label;
    }
}

TEST_F(Expenses, TheDialogShowsTheStoredAmountRoundedAndDatesAtLocalMidnight)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    // 150050 is 1500.50 in whole units. It is shown as 1501, the same text as for 150100. A zero
    // amount opens as an empty field, not as "0".
    const std::pair<qint64, QString> shown[] = {
        {150000, formatMoneyInput(150000)},
        {150050, formatMoneyInput(150100)}, // half away from zero
        {0, QString()},
    };
    for (const auto &[amount, want] : shown) {
        object stored{{"id", "e"}, {"category", "Rent"}, {"amount", amount}};
        ExpenseForm form(stored, qs("loc"));
        EXPECT_EQ(form.amountField()->text(), want) << amount;
    }
    // The expected texts above come from the same formatter as the field. This line ties them to
    // real digits by removing every separator: 150000 must read 1500.
    EXPECT_EQ(formatMoneyInput(150000).remove(QRegularExpression(qs("[^0-9]"))), qs("1500"));

    ExpenseForm fresh(std::nullopt, qs("loc"));
    EXPECT_TRUE(fresh.allLocations()) << "a new expense starts on the whole organisation";
    EXPECT_EQ(fresh.deleteButton(), nullptr);
    // A picked day is sent as midnight of that day with milliseconds and no zone suffix. With a
    // conversion to UTC the date could move to a neighbouring day.
    fresh.setDate(QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
    EXPECT_EQ(json::qstr(fresh.fields().at("incurredAt").as_string()),
              qs("2025-03-05T00:00:00.000"));
    EXPECT_EQ(fresh.dateField()->value(), qs("05.03.2025"));

    ExpenseForm dated(obj(R"({"id":"e","incurredAt":"2025-03-05T10:15:00.000","locationId":"a"})"),
                      qs("loc"));
    // Any stored location, even one other than the current "loc", switches the whole-organisation
    // choice off.
    EXPECT_FALSE(dated.allLocations());
    EXPECT_EQ(json::qstr(dated.fields().at("incurredAt").as_string()),
              qs("2025-03-05T10:15:00.000"))
        << "an untouched date is sent as stored, without a zone";
}

TEST_F(Expenses, AddEditAndDeleteGoToTheServerAndReload)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    auto *screen = open(host, manager());
    ASSERT_EQ(screen->list()->phase(), OfficeListState::Phase::Loaded);

    // Add: 1 500 sends 150000.
    screen->page()->createButton()->click();
    ExpenseForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<ExpenseForm>()) != nullptr; }));
    // The first preset chip fills in the category in the screen's language, so nothing is typed
    // into that field.
    form->presetChips().first()->click();
    EXPECT_EQ(form->categoryField()->text(), expensesL(qs("en")).rent);
    QTest::keyClicks(form->amountField(), qs("1500"));
    tapWidget(form->saveButton());
    // The third row can only come from the reload after the POST. Waiting for the list to stop
    // working as well keeps the next tap from meeting a list that is being replaced.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->list()->rows().size() == 3 && !screen->list()->working(); }));
    const object created = lastBodyOf("POST");
    EXPECT_EQ(created.at("amount"), 150000);
    EXPECT_EQ(created.at("locationId"), nullptr);
    EXPECT_EQ(created.at("category"), "Rent");
    // The total covers the new expense: 800000000 + 120000000 + 150000 = 920150000.
    EXPECT_TRUE(screen->totalLine().contains(formatMoney(920'150'000)))
        << screen->totalLine().toStdString();

    // Edit the note only: the stored fields go back with the id first.
    settleWidgets();
    // Row 0 is still exp-1 after the reload, as the id in the PATCH body below confirms.
    form = openRow(host, screen, 0);
    ASSERT_NE(form, nullptr);
    form->noteField()->setText(qs("April"));
    tapWidget(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return server.http().countRequests(qs("PATCH"), Route) == 1; }));
    // The whole body is compared as text, so each stored field must return unchanged and in this
    // order, with only the note replaced. The date keeps its stored form without a zone.
    const object edited = lastBodyOf("PATCH");
    EXPECT_EQ(text(edited),
              R"({"userId":"u-head","id":"exp-1","category":"Аренда","amount":800000000,)"
              R"("note":"April","locationId":null,"incurredAt":"2026-03-01T10:00:00.000"})");
    // The edit reloads the list as well. The next row is opened only when that is over, so the tap
    // lands on a settled row.
    ASSERT_TRUE(waitUntil([&] { return !screen->list()->working(); }));

    // A declined delete keeps the dialog; a confirmed one deletes and reloads.
    settleWidgets();
    form = openRow(host, screen, 1);
    ASSERT_NE(form, nullptr);
    tapWidget(form->deleteButton());
    ASSERT_TRUE(
        waitUntil([&] { return host.inModal<QWidget>(qs("tovuConfirmCancel")) != nullptr; }));
    tapWidget(host.inModal<QWidget>(qs("tovuConfirmCancel")));
    ASSERT_TRUE(waitUntil([&] { return host.inModal<ExpenseForm>() != nullptr; }));
    EXPECT_EQ(server.http().countRequests(qs("DELETE"), Route), 0);
    // The dialog is looked up again instead of using the earlier pointer, which may no longer be
    // the dialog on screen after the question was declined.
    form = host.inModal<ExpenseForm>();
    tapWidget(form->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return host.inModal<QWidget>(qs("tovuConfirmOk")) != nullptr; }));
    tapWidget(host.inModal<QWidget>(qs("tovuConfirmOk")));
    // Three things together show that the delete is finished: the request was sent, the reload has
    // ended, and the list is back from three rows to two.
    ASSERT_TRUE(waitUntil([&] {
        return server.http().countRequests(qs("DELETE"), Route) == 1 && !screen->list()->working()
               && screen->list()->rows().size() == 2;
    }));
    const QList<standin::HttpRequest> all = server.http().requests();
    EXPECT_TRUE(all.last().method == qs("GET")) << "the delete reloads the list";
}

TEST_F(Expenses, AFailedSaveToastsAndKeepsTheRows)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    auto *screen = open(host, manager());
    // A server error without a message toasts the connection text, and a refusal with an error
    // text toasts that text. This differs from loading the list, where the server's text is not
    // shown.
    const struct
    {
        int status;
        const char *body;
        QString toast;
    } cases[] = {
        {500, "{}", expensesL(qs("en")).noConnection},
        {400, R"({"error":"Сумма слишком велика"})", qs("Сумма слишком велика")},
    };
    for (const auto &c : cases) {
        // No use count is given, so the fault stays until clearFaults at the end of the case. Only
        // POST is affected, which leaves loading the list as it was.
        server.http().setFault(
            qs("POST"), Route, standin::Fault{.status = c.status, .body = QByteArray(c.body)});
        screen->page()->createButton()->click();
        ExpenseForm *form = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<ExpenseForm>()) != nullptr; }));
        form->categoryField()->setText(qs("Rent"));
        QTest::keyClicks(form->amountField(), qs("5"));
        tapWidget(form->saveButton());
        // The toast may not be up yet, so a missing one counts as "keep waiting". Comparing the
        // message keeps a toast left from the first case from passing for the second.
        EXPECT_TRUE(waitUntil([&] {
            ToastHost *toasts = host.toasts();
            return toasts->current() && toasts->current()->message() == c.toast;
        })) << c.status;
        EXPECT_EQ(screen->list()->rows().size(), 2);
        // The next case clicks Add at once, so this one must first wait until the page has
        // finished working and the button is enabled again.
        EXPECT_TRUE(waitUntil([&] {
            return !screen->list()->working() && screen->page()->createButton()->isEnabled();
        }));
        server.http().clearFaults();
    }
}
