// The staff and positions screens on their pages against the in-process stand-in: the permission
// gate, bad and refused answers, the PIN badges, the staff member form's fields and a refused
// save, and the position form's results as the screen sends them.

#include "api/api_test_fixture.h"
#include "screen_checks.h"

#include "i18n/positions_l10n.h"
#include "i18n/staff_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "positions_screen.h"
#include "screen_host.h"
#include "staff_form.h"
#include "staff_screen.h"
#include "tovu_toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;
using standin::Fault;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The signed-in user the screens are opened for. With staffManage false the permission list stays
// empty whatever the role is, which lets a test tell the permission from the role. The id is the
// one the screens send as userId.
RosterUser manager(bool staffManage = true, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs(role);
    if (staffManage)
        u.permissions << qs("staff.manage");
    return u;
}

// Puts a window with a navigator and toasts on top of the in-process server of ApiFixture. A test
// pushes a screen, waits for its list to settle, and then reads both the widgets and the requests
// that the server recorded.
class StaffScreens : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        host = std::make_unique<ScreenHost>(ScreenHost::Options{.language = qs("en")});
        // An empty page lies at the bottom of the stack, so the screens a test pushes can be
        // popped again.
        host->show(new QWidget);
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the host goes first, so its screens are not left alive while
        // the base fixture takes down what they talk to.
        host.reset();
        ApiFixture::TearDown();
    }

    // Counts requests of any method whose path ends with the given text, so a save and a load of
    // the same path both count.
    int requestsTo(const char *path)
    {
        int n = 0;
        for (const auto &r : server.http().requests())
            n += r.path.endsWith(qs(path));
        return n;
    }

    // Returns right after the push, without waiting for the first load, so callers wait for the
    // phase they need before they read the list.
    StaffScreen *openStaff(RosterUser user = manager())
    {
        auto *screen = new StaffScreen(TovuApi(server.locationId()), user, qs("Staff"));
        host->navigator()->pushPage(screen);
        return screen;
    }

    // Asks for the phase and for an idle list together, so that a test does not click or reload in
    // the middle of a request.
    static bool settled(OfficeListState *list, OfficeListState::Phase phase)
    {
        return list->phase() == phase && !list->busy();
    }

    // Gives an empty text when no toast is on show, which makes it usable inside a wait.
    QString toast() const
    {
        ToastWidget *t = host->toasts()->current();
        return t ? t->message() : QString();
    }

    // Finds a row by the text of its first column and gives -1 when there is none, so check the
    // result before using it as an index. The number holds for the rows as they are now; ask again
    // after a reload.
    int rowOf(OfficeListPage *page, const char *name) const
    {
        OfficeListView *view = page->listView();
        for (int r = 0; r < view->rowCount(); ++r)
            if (view->cellText(r, 0) == qs(name))
                return r;
        return -1;
    }

    std::unique_ptr<ScreenHost> host;
};

} // namespace

TEST_F(StaffScreens, WithoutTheStaffPermissionNothingIsAskedEvenOfAnOwner)
{
    for (const char *role : {"owner", "manager"}) {
        // Cleared in each round, so the count below covers the two screens opened for this role
        // and nothing earlier.
        server.http().clearRequests();
        auto *staff = openStaff(manager(false, role));
        ASSERT_TRUE(
            waitUntil([&] { return staff->list()->phase() == OfficeListState::Phase::NoAccess; }));
        auto *positions
            = new PositionsScreen(TovuApi(server.locationId()), manager(false, role), qs("P"));
        host->navigator()->pushPage(positions);
        ASSERT_TRUE(waitUntil(
            [&] { return positions->list()->phase() == OfficeListState::Phase::NoAccess; }));
        // Gives a request that should not have been made the time to reach the server; without
        // this pause a count of zero would prove little.
        settle();
        EXPECT_EQ(requestsTo("/staff") + requestsTo("/positions"), 0) << role;
        EXPECT_FALSE(staff->page()->createButton()->isVisible());
        // isVisibleTo() asks whether the button would show if its screen did, so the answer
        // depends on the button and not on the state of the window.
        EXPECT_FALSE(positions->page()->createButton()->isVisibleTo(positions));
        EXPECT_NE(positions->page()->body()->findChild<KitText *>(), nullptr);
        bool saysNoAccess = false;
        for (KitText *t : positions->page()->body()->findChildren<KitText *>())
            saysNoAccess |= t->text() == positionsL(host->window()).noStaffAccess;
        EXPECT_TRUE(saysNoAccess) << role;
        EXPECT_TRUE(positions->page()->body()->findChildren<QPushButton *>().isEmpty())
            << "no retry";
        // Two pages were pushed in this round, the positions on top of the staff. Both go, so the
        // next role starts from the empty page again.
        host->navigator()->pop();
        host->navigator()->pop();
    }
}

TEST_F(StaffScreens, BadAnswersShowTheErrorViewOrKeepTheSpinnerAndNeverCrash)
{
    const StaffL &t = staffL(qs("en"));
    // An object without a staff list leaves the phase at Loading with an empty error text. A 403
    // shows the server's own message, but the "boom" of a 500 gives way to the connection text, as
    // does JSON that breaks off. A whole JSON value of the wrong kind is reported with its status,
    // hence "(200)".
    const struct
    {
        const char *label;
        int status;
        const char *body;
        OfficeListState::Phase phase;
        QString error;
    } cases[] = {
        {"a roster without staff", 200, R"({"positions":[]})", OfficeListState::Phase::Loading, {}},
        {"staff not a list", 200, R"({"staff":{}})", OfficeListState::Phase::Loading, {}},
        {"refused",
         403,
         R"({"message":"Нет доступа к персоналу"})",
         OfficeListState::Phase::Error,
         qs("Нет доступа к персоналу")},
        {"server failure",
         500,
         R"({"error":"boom"})",
         OfficeListState::Phase::Error,
         t.noConnection},
        {"malformed", 200, R"({"staff":[)", OfficeListState::Phase::Error, t.noConnection},
        {"not an object",
         200,
         R"([1,2])",
         OfficeListState::Phase::Error,
         qs("Ошибка сервера (200)")},
    };
    for (const auto &c : cases) {
        // A first good load, then the bad answer on a reload: the rows are not kept on show.
        auto *screen = openStaff();
        ASSERT_TRUE(
            waitUntil([&] { return settled(screen->list(), OfficeListState::Phase::Loaded); }));
        // The fault lasts for one request: the reload below runs into it, and the reload after
        // that gets the server's usual answer.
        server.http().setFault(qs("GET"),
                               qs("/api/pos/:locationId/staff"),
                               Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        // await() returns when the reload has ended, and that includes the cases whose phase stays
        // at Loading: there the request is over and the spinner is simply left on show.
        await(screen->list()->reload());
        settle();
        EXPECT_EQ(screen->list()->phase(), c.phase) << c.label;
        EXPECT_EQ(screen->list()->error(), c.error) << c.label;
        EXPECT_FALSE(screen->page()->createButton()->isVisible()) << c.label;
        EXPECT_FALSE(screen->page()->listView()->isVisible()) << c.label;
        // And the next good answer brings the list back.
        await(screen->list()->reload());
        EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Loaded) << c.label;
        // The page is dropped, so the next case starts with a new screen and a good first load.
        host->navigator()->pop();
        settle();
    }
}

// What is revealed is remembered by the member's id ("u-cashier") and not by row number. That is
// why the PIN can stay open when a reload brings the rows in anew.
TEST_F(StaffScreens, OneRevealedPinDoesNotRevealAnotherAndSurvivesAReload)
{
    auto *screen = openStaff();
    ASSERT_TRUE(waitUntil([&] { return settled(screen->list(), OfficeListState::Phase::Loaded); }));
    settle();
    OfficeListPage *page = screen->page();
    const int madina = rowOf(page, "Madina Yusupova");
    const int bekzod = rowOf(page, "Bekzod Aliev");
    ASSERT_GE(madina, 0);
    ASSERT_GE(bekzod, 0);
    for (int r = 0; r < page->model()->rowCount(); ++r)
        EXPECT_EQ(page->model()->badge(r)->text, qs("••••"));

    // A tap on the badge reveals that PIN alone and opens no form.
    OfficeListView *view = page->listView();
    // The centre of the area that answers for the badge, in the coordinates of the view, which is
    // what mouseClick() expects. The next test taps the same row elsewhere to open the form.
    const QPoint at = view->badgeTapRect(madina).center();
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(qobject_cast<StaffScreen *>(host->navigator()->topPage()), screen);
    EXPECT_EQ(page->model()->badge(madina)->text, qs("3333"));
    EXPECT_EQ(page->model()->badge(bekzod)->text, qs("••••"));
    EXPECT_TRUE(screen->pinRevealed(qs("u-cashier")));

    await(screen->list()->reload());
    settle();
    // The rows are looked up by name again, because the numbers taken before the reload belong to
    // the earlier rows.
    EXPECT_EQ(page->model()->badge(rowOf(page, "Madina Yusupova"))->text, qs("3333"));
    EXPECT_EQ(page->model()->badge(rowOf(page, "Bekzod Aliev"))->text, qs("••••"));
    // A second toggle hides the PIN, and the badge changes at once without another load.
    screen->togglePin(qs("u-cashier"));
    EXPECT_EQ(page->model()->badge(rowOf(page, "Madina Yusupova"))->text, qs("••••"));
}

// Follows one edit through from the tapped row to the form, a refused save, a second save that
// works, and back to the list.
TEST_F(StaffScreens, TheFormOfAnExistingMemberShowsNoPinAndARefusedSaveKeepsTheInput)
{
    auto *screen = openStaff();
    ASSERT_TRUE(waitUntil([&] { return settled(screen->list(), OfficeListState::Phase::Loaded); }));
    settle();
    const int madina = rowOf(screen->page(), "Madina Yusupova");
    ASSERT_GE(madina, 0);
    // A point near the left end of the row, away from the badge, so the tap opens the form and
    // does not reveal the PIN.
    QTest::mouseClick(screen->page()->listView(),
                      Qt::LeftButton,
                      {},
                      screen->page()->listView()->rowRect(madina).topLeft() + QPoint(40, 20));
    OfficeFormPage *form = nullptr;
    // The form does not have to be on top as soon as the click returns. While the staff screen is
    // still the top page the cast gives null and the wait goes on.
    ASSERT_TRUE(waitUntil([&] {
        form = qobject_cast<OfficeFormPage *>(host->navigator()->topPage());
        return form != nullptr;
    }));
    settle();
    const StaffL &t = staffL(form);
    auto *pin = form->findChild<QLineEdit *>(qs("staffPin"));
    ASSERT_NE(pin, nullptr);
    // The stored PIN is not put in the field; the placeholder says that a blank field keeps it.
    // The form of a new member has another placeholder, since there is nothing to keep.
    EXPECT_TRUE(pin->text().isEmpty());
    EXPECT_EQ(pin->placeholderText(), t.leaveBlankToKeep);
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("staffName"))->text(), qs("Madina Yusupova"));
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("staffRate"))->text(), qs("15 000"));
    EXPECT_EQ(form->findChild<QComboBox *>(qs("staffPosition"))->currentText(), qs("Кассир"));
    // A cashier position asks for no password, so the field is missing altogether and not merely
    // hidden.
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("staffPassword")), nullptr);
    // This roster has two locations, so there is a chip for each. With a single location the form
    // shows no chips, as the next test checks.
    EXPECT_EQ(form->findChildren<OfficeFilterChip *>(qs("staffLocation")).size(), 2);
    EXPECT_TRUE(form->saveButton()->isButtonEnabled()) << "the stored PIN is valid";

    // A typed three-digit PIN is the one checked.
    QTest::keyClicks(pin, qs("123"));
    EXPECT_FALSE(form->saveButton()->isButtonEnabled());
    QTest::keyClicks(pin, qs("4"));
    EXPECT_TRUE(form->saveButton()->isButtonEnabled());
    // Typed, the PIN is not shown.
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    // displayText() is what the field paints, masked in this mode, while text() below still gives
    // the digits.
    EXPECT_NE(pin->displayText(), qs("1234"));

    // Refuses one PATCH, so the second click on Save further down reaches the server's normal
    // handling. The form shows the text that comes under "error".
    server.http().setFault(
        qs("PATCH"),
        qs("/api/pos/:locationId/staff"),
        Fault{.status = 409, .body = QByteArray(R"({"error":"PIN занят"})"), .times = 1});
    form->saveButton()->click();
    // The error text is looked up before the answer is in. It belongs to the form already and is
    // hidden until there is something to say, so the wait is for it to become visible.
    auto *error = form->findChild<KitText *>(qs("staffFormError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), qs("PIN занят"));
    // After a refusal the form is still the top page and the typed PIN is still in its field, so
    // the user can correct it or try again.
    EXPECT_EQ(host->navigator()->topPage(), form);
    EXPECT_EQ(pin->text(), qs("1234"));
    EXPECT_TRUE(form->saveButton()->isButtonEnabled()) << "Save is offered again";
    // The body that was sent holds the typed PIN and not the stored 3333.
    EXPECT_EQ(json::optionalString(lastBody(), "pinCode"), qs("1234"));

    // Saved now: the page closes with true and the list loads again.
    const int loadsBefore = requestsTo("/staff");
    form->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return host->navigator()->topPage() == screen; }));
    // The save and the reload use the same path, so one more request is just the PATCH and it
    // takes a second one to show that the list was loaded again. With 3 requests before, the save
    // makes 4 and the reload 5, and 5 is the first number above 3 + 1.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/staff") > loadsBefore + 1; }));
}

// The form is built directly, without the staff screen, so the test decides which positions and
// locations it offers.
TEST_F(StaffScreens, ANewAdministratorSeesTheSignInCaptionAndACashierNoPasswordField)
{
    StaffFormArgs args{TovuApi(server.locationId()), qs("u-manager")};
    args.title = qs("New staff member");
    args.positions = json::parse(R"([{"id":"pos-manager","name":"Управляющий","baseRole":"admin"},
                                     {"id":"pos-cashier","name":"Кассир","baseRole":"cashier"}])")
                         .as_array();
    args.locations = json::parse(R"([{"id":"loc-1","name":"Cafe"}])").as_array();
    OfficeFormPage *form = makeStaffForm(args);
    host->navigator()->pushPage(form);
    settle();
    EXPECT_TRUE(form->findChildren<OfficeFilterChip *>().isEmpty()) << "one location: no chips";
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("staffPin"))->placeholderText(),
              staffL(form).fourDigits);
    auto *position = form->findChild<QComboBox *>(qs("staffPosition"));
    // Index 0 comes before the roster's positions, so the administrator is at 1 and the cashier at
    // 2.
    position->setCurrentIndex(1);
    // Qt sends activated() for a user's choice and not for setCurrentIndex(), so the signal is
    // emitted by hand to let the form react.
    emit position->activated(1);
    settle();
    auto *caption = form->findChild<KitText *>(qs("staffPasswordCaption"));
    ASSERT_NE(caption, nullptr);
    // The host of the server's address takes the place of the {domain} marker. The next check
    // makes sure that the marker itself is gone.
    EXPECT_TRUE(caption->text().contains(QUrl(server.baseUrl()).host()))
        << caption->text().toStdString();
    EXPECT_FALSE(caption->text().contains(qs("{domain}")));
    auto *password = form->findChild<QLineEdit *>(qs("staffPassword"));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, qs("secret1"));

    // Looked up again because the choice of a position changes which fields the form has, and the
    // pointer from before need not still be good.
    position = form->findChild<QComboBox *>(qs("staffPosition"));
    position->setCurrentIndex(2);
    emit position->activated(2);
    settle();
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("staffPassword")), nullptr);
    // The field is gone, but the form's state kept its text, so the body still carries the
    // password.
    EXPECT_EQ(json::optionalString(staffFormState(form)->buildFields(), "password"), qs("secret1"));
}

TEST_F(StaffScreens, ThePositionsScreenSendsWhatItsFormHandsBackAndToastsARefusal)
{
    auto *screen = new PositionsScreen(TovuApi(server.locationId()), manager(), qs("Positions"));
    std::optional<PositionResult> answer;
    QStringList offered;
    // Stands in for the real form: it notes the keys the screen offers and returns what answer
    // holds at that moment. Both are captured by reference, so the test sets answer before each
    // create() or edit().
    screen->setOpenForm([&](QWidget *, QString, std::optional<object>, QStringList keys)
                            -> QCoro::Task<std::optional<PositionResult>> {
        offered = keys;
        co_return answer;
    });
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return settled(screen->list(), OfficeListState::Phase::Loaded); }));
    settle();
    EXPECT_EQ(screen->permissionKeys().size(), 28);
    EXPECT_TRUE(screen->permissionKeys().contains(qs("messages.send")));
    const qsizetype before = screen->list()->rows().size();

    // Left without saving: nothing is sent, nothing loads.
    server.http().clearRequests();
    // answer is still empty here, which is what a form closed without saving gives, so create()
    // has to end without a single request.
    await(screen->list()->create(screen->page()));
    EXPECT_EQ(server.http().requests().size(), 0);
    EXPECT_EQ(offered, screen->permissionKeys());

    // A new position is sent and listed.
    answer = PositionResult::save(
        json::parse(R"({"name":"Бариста","accessTypes":["till"],"permissions":["order.pay"]})")
            .as_object());
    // By the time create() ends, the position has been sent and the list loaded again, so the new
    // row is already counted.
    await(screen->list()->create(screen->page()));
    EXPECT_EQ(screen->list()->rows().size(), before + 1);
    QByteArray posted;
    // The loads of the list are recorded too, so the body is picked out by its method.
    for (const auto &r : server.http().requests())
        if (r.method == qs("POST"))
            posted = r.body;
    // The screen puts the user's id in front and passes the form's fields on as they are. The text
    // is compared as it was sent, so the order of the keys counts.
    EXPECT_EQ(posted.toStdString(),
              R"({"userId":"u-manager","name":"Бариста","accessTypes":["till"],)"
              R"("permissions":["order.pay"]})");

    // The cashier position is held by a member: the server's refusal is toasted, the list stays.
    object cashier;
    // Takes the row as the list holds it, because edit() wants the whole object. The copy serves
    // both edits below.
    for (const object &row : screen->list()->rows())
        if (json::optionalString(row, "id") == qs("pos-cashier"))
            cashier = row;
    answer = PositionResult::removal();
    await(screen->list()->edit(screen->page(), cashier));
    EXPECT_EQ(toast(), qs("Должность назначена сотрудникам"));
    // The count still includes the position created above, so neither that row nor the cashier's
    // was lost.
    EXPECT_EQ(screen->list()->rows().size(), before + 1);

    // A failing server: the screen's own text.
    server.http().setFault(
        qs("PATCH"), qs("/api/pos/:locationId/positions"), Fault{.status = 500, .times = 1});
    answer = PositionResult::save(
        json::parse(R"({"name":"Кассир","accessTypes":["till"],"permissions":[]})").as_object());
    await(screen->list()->edit(screen->page(), cashier));
    // The toast of the refusal may still be on show, so this waits for the text to change and does
    // not read it once.
    EXPECT_TRUE(waitUntil([&] { return toast() == positionsL(host->window()).noConnection; }, 10s))
        << toast().toStdString();
}

TEST_F(StaffScreens, ThePositionFormAsksBeforeADeleteAndDismissingKeepsIt)
{
    // The name ends with a space, which has to show up both in the question before the delete and
    // in the name field after it.
    const object held = json::parse(R"({"id":"pos-9","name":"Бариста ","accessTypes":["till"],
                                        "permissions":["order.pay"]})")
                            .as_object();
    OfficeFormPage *form
        = makePositionForm(qs("Position"), held, {qs("order.pay"), qs("messages.send")});
    // Two optionals in one: the outer is empty while the form is open, and the inner is empty when
    // the form closes without a result. It is shared, so the coroutine holds its own reference.
    auto result = std::make_shared<std::optional<std::optional<PositionResult>>>();
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine keeps
    // its parameters but not its captures. Captures would live in this temporary lambda, which is
    // gone at the end of the statement while push() is still waiting for the form.
    [](Navigator *nav, OfficeFormPage *form, auto result) -> QCoro::Task<void> {
        *result = co_await nav->push<PositionResult>(form);
    }(host->navigator(), form, result);
    settle();
    EXPECT_EQ(form->findChild<QCheckBox *>(qs("permission-messages.send"))->text(),
              qs("messages.send"));
    EXPECT_TRUE(form->findChild<QCheckBox *>(qs("permission-order.pay"))->isChecked());
    auto *note = form->findChild<KitText *>(qs("positionAccessNote"));
    EXPECT_FALSE(note->isVisible());
    // Till is the only access type held, so this click leaves none: the note appears and Save goes
    // off. The second click below switches it on again.
    form->findChild<OfficeFilterChip *>(qs("positionAccess-till"))->click();
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(form->saveButton()->isButtonEnabled());
    form->findChild<OfficeFilterChip *>(qs("positionAccess-till"))->click();

    form->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return host->navigator()->topModal() != nullptr; }));
    settle();
    bool titled = false;
    for (KitText *t : host->navigator()->topModal()->findChildren<KitText *>())
        titled |= t->text() == qs("Delete \"Бариста \"?");
    EXPECT_TRUE(titled) << "the untrimmed name in the title";
    host->navigator()->topModal()->findChild<QAbstractButton *>(qs("tovuConfirmCancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return host->navigator()->topModal() == nullptr; }));
    EXPECT_EQ(host->navigator()->topPage(), form);
    // Cancel closed the question and not the form: the outer optional is still empty, so push()
    // has not returned.
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("positionName"))->text(), qs("Бариста "));

    form->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return host->navigator()->topModal() != nullptr; }));
    settle();
    auto *confirm
        = host->navigator()->topModal()->findChild<QAbstractButton *>(qs("tovuConfirmOk"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    ASSERT_TRUE(result->value().has_value());
    // The form hands back a removal without fields and leaves the request to the screen that
    // opened it.
    EXPECT_TRUE(result->value()->remove);
    EXPECT_TRUE(result->value()->fields.empty());
}
