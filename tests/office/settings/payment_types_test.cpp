// The payment types: the rules without widgets (the moved order, the answer's type, the cash
// row), the state against the in-process stand-in, and leaving the built screen with open edits.

#include "setup_fixture.h"
#include "widget_taps.h"

#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_report_kit.h"
#include "payment_methods_screen.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QLineEdit>
#include <QSignalSpy>

using namespace tovu;
using namespace tovu::payment_methods;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;
using tovu::standin::Fault;

namespace {

// The pattern with its parameter left unfilled: recorded requests are compared with it through
// their route, and setFault and countRequests get the same text, so one constant serves the log
// and the faults alike.
const QString MethodsRoute = QStringLiteral("/api/pos/:locationId/payment-methods");

} // namespace

// movedOrder takes an index and a step and answers the ids of the whole list in their new order;
// an absent value means there is no move to make.
TEST(PaymentTypesRules, TheMovedOrderSwapsNeighboursAndStopsAtTheEnds)
{
    // Index 1 with step -1 swaps b and a and gives b, a, c. Index 0 with -1 and index 2 with +1
    // aim outside the three entries; index 5 starts outside, so both ends of the swap need their
    // range checked.
    const QList<object> three = records(R"([{"id":"a"},{"id":"b"},{"id":"c"}])");
    const struct
    {
        int index;
        int by;
        std::optional<QStringList> order;
    } cases[] = {
        {1, -1, QStringList{qs("b"), qs("a"), qs("c")}},
        {1, 1, QStringList{qs("a"), qs("c"), qs("b")}},
        {0, -1, std::nullopt},
        {2, 1, std::nullopt},
        {5, -1, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(movedOrder(three, c.index, c.by), c.order) << c.index << " " << c.by;
    // With a single entry both targets, -1 and 1, lie outside the list.
    const QList<object> one = records(R"([{"id":"a"}])");
    EXPECT_EQ(movedOrder(one, 0, -1), std::nullopt);
    EXPECT_EQ(movedOrder(one, 0, 1), std::nullopt);
}

// answeredMethod unwraps the "method" member and throws when it isn't a complete type. The state
// relies on that: a successful answer such as {"ok":true} has to end as a failure, not as an empty
// row in the list.
TEST(PaymentTypesRules, AnAnswerCountsOnlyWithAWholeType)
{
    EXPECT_TRUE(isCash(record(R"({"key":"cash"})")));
    EXPECT_FALSE(isCash(record(R"({"key":"card"})")));
    EXPECT_FALSE(isCash(record(R"({"id":"cash"})"))) << "the key decides, not the id";
    const object whole = answeredMethod(
        record(R"({"method":{"id":"p","label":"Card","active":true,"isBuiltIn":false}})"));
    EXPECT_EQ(whole.at("label"), "Card");
    // Each body breaks one thing: no method at all, a null one, isBuiltIn missing, a number as the
    // label, a text as active. A body that got through would show which single check was lost.
    for (const char *bad :
         {R"({"ok":true})",
          R"({"method":null})",
          R"({"method":{"id":"p","label":"Card","active":true}})",
          R"({"method":{"id":"p","label":3,"active":true,"isBuiltIn":false}})",
          R"({"method":{"id":"p","label":"x","active":"yes","isBuiltIn":false}})"})
        EXPECT_ANY_THROW(answeredMethod(record(bad))) << bad;
}

namespace {

// The role is a separate argument so that a test can pair "owner" with no permissions and show
// that the role alone opens nothing.
RosterUser manager(QStringList permissions = {qs("settings.manage")}, const char *role = "manager")
{
    return headManager(std::move(permissions), role);
}

class PaymentTypesState : public HostedScreenTest
{
protected:
    // The list is dereferenced unchecked, so a load must have succeeded before this is called; the
    // same holds for ids.
    QStringList labels(const PaymentMethodsState &s) const
    {
        QStringList out;
        for (const object &m : *s.list())
            out << json::qstr(m.at("label").as_string());
        return out;
    }
    QStringList ids(const PaymentMethodsState &s) const
    {
        QStringList out;
        for (const object &m : *s.list())
            out << json::qstr(m.at("id").as_string());
        return out;
    }
    // The bodies of the writes sent, in order.
    QList<object> writes()
    {
        // Nothing in these tests clears the request log, so the list grows through a test. Callers
        // take its size first and compare afterwards, or look at the last entry.
        QList<object> out;
        for (const auto &r : server.http().requests())
            if (r.method == qs("POST") && r.route == MethodsRoute)
                out << boost::json::parse(r.body.toStdString()).as_object();
        return out;
    }
    QList<object> stored()
    {
        QList<object> out;
        for (const auto &v : server.state().at("office").at("payment-methods").as_array())
            out << v.as_object();
        return out;
    }
};

} // namespace

TEST_F(PaymentTypesState, LoadMoveAndAFailedReorderThatReloads)
{
    PaymentMethodsState state(TovuApi(server.locationId()), manager());
    await(state.load());
    ASSERT_TRUE(state.list());
    // An assertion that stops the test, since the indexes used below mean these three types in
    // this order.
    ASSERT_EQ(ids(state), (QStringList{qs("cash"), qs("card_terminal"), qs("transfer")}));
    // The fallback is false, so a row without the member fails the check just as a false one does.
    EXPECT_TRUE(json::boolOr(state.list()->at(0), "isBuiltIn", false));

    // The second moved up: its order is sent with it first, the rest unchanged.
    await(state.move(1, -1));
    EXPECT_EQ(ids(state), (QStringList{qs("card_terminal"), qs("cash"), qs("transfer")}));
    // Copied on purpose: writes() returns a temporary, and a reference into it would dangle after
    // this line.
    const boost::json::array sent = writes().last().at("order").as_array();
    EXPECT_EQ(json::toText(sent), qs(R"(["card_terminal","cash","transfer"])"));
    EXPECT_EQ(json::qstr(stored().at(0).at("id").as_string()), qs("card_terminal"));

    // Past the end: nothing is sent.
    const qsizetype before = writes().size();
    // Index 2 is the last of three, and one step down would be index 3. The state has to stop by
    // itself here, before any request.
    await(state.move(2, 1));
    EXPECT_EQ(writes().size(), before);

    // A refused reorder shows the server's order again.
    QSignalSpy failed(&state, &PaymentMethodsState::failed);
    server.http().setFault(qs("POST"), MethodsRoute, Fault{.status = 500, .times = 1});
    // Had the move stayed on the screen, the order would be card_terminal, transfer, cash. The
    // check below expects cash back in the middle.
    await(state.move(2, -1));
    // Both conditions are needed: the signal alone doesn't tell that the state has come to rest,
    // and the order is read right after.
    ASSERT_TRUE(waitUntil([&] { return !state.busy() && failed.size() == 1; }));
    EXPECT_EQ(ids(state), (QStringList{qs("card_terminal"), qs("cash"), qs("transfer")}));
    EXPECT_EQ(failed.first().first().toString(), qs("No connection to the server"));
}

// One type goes through its whole life here, and the built-in ones around it are edited in
// between, so the indexes below depend on the order of the steps.
TEST_F(PaymentTypesState, AddRenameHideAndDelete)
{
    PaymentMethodsState state(TovuApi(server.locationId()), manager());
    await(state.load());
    state.openAdd();
    // The spaces around the name are cut before it is sent: the row comes back as "Click".
    state.setNewName(qs("  Click  "));
    await(state.add());
    EXPECT_FALSE(state.adding());
    EXPECT_EQ(state.newName(), QString());
    EXPECT_EQ(labels(state).last(), qs("Click"));
    // The new type stands last in the list; its id isn't known beforehand and is taken from there
    // for the removal at the end.
    const QString added = ids(state).last();
    // The fallback is true here, so an added row that lacks the member fails instead of passing by
    // default.
    EXPECT_FALSE(json::boolOr(state.list()->last(), "isBuiltIn", true));

    state.openRename(qs("transfer"));
    // Opening a rename fills the field with the present label; the user edits that text and
    // doesn't start from an empty field.
    EXPECT_EQ(state.renameText(), qs("Перевод"));
    state.setRenameText(qs(" Bank "));
    await(state.saveLabel());
    EXPECT_FALSE(state.renameTarget());
    // The added type went to the end, so transfer is still at index 2.
    EXPECT_EQ(labels(state).at(2), qs("Bank"));

    await(state.toggleActive(qs("cash")));
    EXPECT_FALSE(json::boolOr(state.list()->at(0), "active", true));
    // A toggle sends active without a label. A label in this body would write the name again along
    // with the switch.
    EXPECT_EQ(writes().last().at("active"), false);
    EXPECT_FALSE(writes().last().contains("label"));

    await(state.remove(added));
    EXPECT_FALSE(ids(state).contains(added));
    // Three types at the start, four after the add, three again after the removal.
    EXPECT_EQ(stored().size(), 3);
}

// Three kinds of failure, each met by a rename and by an add. What was typed has to survive all of
// them, or the user would have to type it again.
TEST_F(PaymentTypesState, RefusalsAndAnswersWithoutATypeKeepTheFieldsOpen)
{
    PaymentMethodsState state(TovuApi(server.locationId()), manager());
    await(state.load());
    QSignalSpy failed(&state, &PaymentMethodsState::failed);
    // Only the refusal that brings an error text shows that text. A success without a type and a
    // plain 500 both end in the general message.
    const struct
    {
        Fault fault;
        const char *toast;
    } cases[] = {
        {Fault{.status = 409, .body = QByteArray(R"({"error":"Name taken"})"), .times = 1},
         "Name taken"},
        {Fault{.body = QByteArray(R"({"ok":true})"), .times = 1}, "No connection to the server"},
        {Fault{.status = 500, .times = 1}, "No connection to the server"},
    };
    for (const auto &c : cases) {
        // Cleared before each call, so the count of one belongs to that call and not to the round
        // before.
        failed.clear();
        server.http().setFault(qs("POST"), MethodsRoute, c.fault);
        state.openRename(qs("card_terminal"));
        state.setRenameText(qs("Visa"));
        await(state.saveLabel());
        ASSERT_EQ(failed.size(), 1) << c.toast;
        EXPECT_EQ(failed.first().first().toString(), qs(c.toast));
        EXPECT_EQ(state.renameTarget(), qs("card_terminal")) << "the field stays open";
        EXPECT_EQ(state.renameText(), qs("Visa"));
        EXPECT_FALSE(state.busy());

        failed.clear();
        // Set a second time because the fault lasts for one request and the rename has used it up.
        server.http().setFault(qs("POST"), MethodsRoute, c.fault);
        state.openAdd();
        state.setNewName(qs("Click"));
        await(state.add());
        ASSERT_EQ(failed.size(), 1) << c.toast;
        // The add row is still open and still holds its name; after a successful add it would be
        // closed and empty.
        EXPECT_TRUE(state.adding());
        EXPECT_EQ(state.newName(), qs("Click"));
    }
    // Six writes have failed by now and none of them may have changed a label in the shown list.
    EXPECT_EQ(labels(state), (QStringList{qs("Наличные"), qs("Карта"), qs("Перевод")}));
}

// An owner without the settings permission is turned away as well: the permission decides, not the
// role. The check comes before the request, so the server isn't asked at all.
TEST_F(PaymentTypesState, WithoutTheKeyNothingIsAsked)
{
    PaymentMethodsState state(TovuApi(server.locationId()), manager({}, "owner"));
    // Compared as a difference, so requests made before the load don't matter.
    const int before = server.http().countRequests(qs("GET"), MethodsRoute);
    await(state.load());
    EXPECT_EQ(server.http().countRequests(qs("GET"), MethodsRoute), before);
    EXPECT_TRUE(state.noAccess());
    EXPECT_EQ(state.error(), qs("Your role doesn't have settings access"));
}

// The snapshot is what the leaving question compares with its base. It must differ when typed work
// would be lost and stay equal when a row is merely open.
TEST_F(PaymentTypesState, TheSnapshotHoldsOnlyWhatLeavingWouldLose)
{
    PaymentMethodsState state(TovuApi(server.locationId()), manager());
    await(state.load());
    const QVariant base = state.snapshot();
    const struct
    {
        const char *label;
        // The steps are kept as functions and run inside the loop, after the rows of the previous
        // case have been closed.
        std::function<void()> setUp;
        bool changed;
    } cases[] = {
        {"nothing open", [] {}, false},
        {"an empty add row", [&] { state.openAdd(); }, false},
        {"a blank add row",
         [&] {
             state.openAdd();
             state.setNewName(qs("   "));
         },
         false},
        {"a named add row",
         [&] {
             state.openAdd();
             state.setNewName(qs("Click"));
         },
         true},
        {"an unchanged rename",
         [&] {
             state.openRename(qs("cash"));
             // Compared after trimming: " Наличные " is the stored name with spaces around it, so
             // nothing would be lost.
             state.setRenameText(qs(" Наличные "));
         },
         false},
        {"a changed rename",
         [&] {
             state.openRename(qs("cash"));
             state.setRenameText(qs("Cash"));
         },
         true},
        {"an emptied rename",
         [&] {
             state.openRename(qs("cash"));
             // An emptied name differs from the stored one and counts as a change, although it
             // can't be saved. That is why leaving still asks about it.
             state.setRenameText(QString());
         },
         true},
    };
    for (const auto &c : cases) {
        // Both rows are closed first, otherwise the name typed in one case would still count as a
        // change in the next.
        state.closeAdd();
        state.closeRename();
        c.setUp();
        EXPECT_EQ(!sameValueTree(state.snapshot(), base), c.changed) << c.label;
    }
}

// The add row and a rename may be open together, and one call saves both, one after the other. A
// rename left blank is neither sent nor closed.
TEST_F(PaymentTypesState, SavingOnLeavingAddsFirstThenRenamesAndSendsNothingForAnEmptiedRename)
{
    PaymentMethodsState state(TovuApi(server.locationId()), manager());
    await(state.load());
    state.openAdd();
    state.setNewName(qs("Click"));
    state.openRename(qs("transfer"));
    state.setRenameText(qs("Bank"));
    const qsizetype before = writes().size();
    await(state.saveOpenRows());
    // Only the bodies that came after the count was taken, which are the two this call sent.
    const QList<object> sent = writes().mid(before);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).at("label"), "Click");
    // An add has no id in its body, while a rename names the type it changes.
    EXPECT_FALSE(sent.at(0).contains("id"));
    EXPECT_EQ(sent.at(1).at("id"), "transfer");
    EXPECT_EQ(sent.at(1).at("label"), "Bank");

    state.openRename(qs("cash"));
    state.setRenameText(qs("  "));
    await(state.saveOpenRows());
    // Still the two writes from before: the blank rename sent nothing.
    EXPECT_EQ(writes().size(), before + 2);
    // The open field is the sign that the row was not saved, and it keeps the screen from closing
    // when Save is chosen on leaving.
    EXPECT_EQ(state.renameTarget(), qs("cash"));
}

// ---- the built screen
// ----------------------------------------------------------------------------

namespace {

class PaymentTypesScreen : public PaymentTypesState
{
protected:
    // Returns once the list is there and the state is idle, so callers find the rows built. It
    // uses EXPECT since the fatal ASSERT works only in functions that return void; after a failure
    // the test goes on.
    PaymentMethodsScreen *open()
    {
        auto *screen = new PaymentMethodsScreen(TovuApi(server.locationId()), manager());
        host->navigator()->pushPage(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->state()->list() && !screen->state()->busy(); }));
        settleWidgets();
        return screen;
    }

    // Goes through the footer's back button, as a user does. Afterwards the screen is either gone
    // or covered by the question, so the caller has to check which.
    void leave(PaymentMethodsScreen *screen)
    {
        screen->findChild<OfficeFooterBar *>()->backButton()->click();
        settleWidgets();
    }

    // Compares the pointer without following it, so it may be called after the screen has been
    // closed and deleted.
    bool left(PaymentMethodsScreen *screen) const { return host->navigator()->topPage() != screen; }
};

// Rows are found by their methodId property and not by position; the answer is null when no row
// has that id.
QWidget *rowOf(PaymentMethodsScreen *screen, const char *id)
{
    for (QWidget *row : screen->rowWidgets())
        if (row->property("methodId").toString() == qs(id))
            return row;
    return nullptr;
}

} // namespace

TEST_F(PaymentTypesScreen, CashHasNoBinAndTheEndArrowsAreOff)
{
    PaymentMethodsScreen *screen = open();
    ASSERT_EQ(screen->rowWidgets().size(), 3);
    QWidget *cash = rowOf(screen, "cash");
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->findChild<QWidget *>(qs("paymentTypeRemove")), nullptr);
    // The row has a widget of its own where the bin is left out.
    EXPECT_NE(cash->findChild<QWidget *>(qs("paymentTypeNoBin")), nullptr);
    EXPECT_NE(cash->findChild<QWidget *>(qs("paymentTypeToggle")), nullptr);
    EXPECT_NE(cash->findChild<QWidget *>(qs("paymentTypeRenameOpen")), nullptr);
    // The same name is found on another row, so the missing bin above is due to cash and not to a
    // misspelt object name.
    EXPECT_NE(rowOf(screen, "transfer")->findChild<QWidget *>(qs("paymentTypeRemove")), nullptr);
    // The end arrows exist and are disabled, not left out: the first row can't go up and the last
    // can't go down, just as movedOrder answers for the ends.
    EXPECT_FALSE(cash->findChild<QWidget *>(qs("paymentTypeUp"))->isEnabled());
    EXPECT_TRUE(cash->findChild<QWidget *>(qs("paymentTypeDown"))->isEnabled());
    QWidget *last = rowOf(screen, "transfer");
    EXPECT_TRUE(last->findChild<QWidget *>(qs("paymentTypeUp"))->isEnabled());
    EXPECT_FALSE(last->findChild<QWidget *>(qs("paymentTypeDown"))->isEnabled());
}

TEST_F(PaymentTypesScreen, LeavingAsksOnlyWhenSomethingWouldBeLost)
{
    const struct
    {
        const char *label;
        // The state is an argument here, because every case opens a screen of its own with a new
        // state.
        std::function<void(PaymentMethodsState &)> setUp;
        bool asks;
    } cases[] = {
        {"an empty add row", [](PaymentMethodsState &s) { s.openAdd(); }, false},
        {"a blank add row",
         [](PaymentMethodsState &s) {
             s.openAdd();
             s.setNewName(qs("  "));
         },
         false},
        {"an unchanged rename", [](PaymentMethodsState &s) { s.openRename(qs("cash")); }, false},
        {"a named add row",
         [](PaymentMethodsState &s) {
             // The only case that writes stands last, so the cases before it see the sample's
             // types alone.
             s.openAdd();
             s.setNewName(qs("Click"));
         },
         true},
    };
    for (const auto &c : cases) {
        PaymentMethodsScreen *screen = open();
        c.setUp(*screen->state());
        leave(screen);
        if (!c.asks) {
            EXPECT_TRUE(waitUntil([&] { return left(screen); })) << c.label;
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return host->inModal(qs("unsaved-save")) != nullptr; }))
            << c.label;
        tapWidget(host->inModal(qs("unsaved-save")));
        ASSERT_TRUE(waitUntil([&] { return left(screen); })) << c.label;
        // Choosing Save has to store the type before the screen closes; otherwise the screen would
        // be gone and the name with it.
        EXPECT_EQ(json::qstr(stored().last().at("label").as_string()), qs("Click"));
    }
}

// Two situations in which Save can't do its work: a rename with no name to send, and a write that
// is still running.
TEST_F(PaymentTypesScreen, AnEmptiedRenameStaysAndABusyScreenOffersNoSave)
{
    PaymentMethodsScreen *screen = open();
    screen->state()->openRename(qs("cash"));
    screen->state()->setRenameText(QString());
    leave(screen);
    ASSERT_TRUE(waitUntil([&] { return host->inModal(qs("unsaved-save")) != nullptr; }));
    const qsizetype before = writes().size();
    tapWidget(host->inModal(qs("unsaved-save")));
    settleWidgets();
    // The question closes even though nothing was saved, so the user gets back to the open field.
    EXPECT_TRUE(waitUntil([&] { return host->navigator()->topModal() == nullptr; }));
    EXPECT_FALSE(left(screen)) << "nothing to save: the screen stays";
    EXPECT_EQ(writes().size(), before);
    // Closes the emptied rename, so the second part starts without an edit left over from the
    // first.
    screen->state()->closeRename();

    // While an add runs the question offers only discard and stay.
    server.http().setFault(qs("POST"), MethodsRoute, Fault{.delayMs = 1500, .times = 1});
    screen->state()->openAdd();
    screen->state()->setNewName(qs("Click"));
    // The task is kept instead of awaited: the add has begun and waits for its delayed answer
    // while the steps below run.
    QCoro::Task<void> adding = screen->state()->add();
    ASSERT_TRUE(screen->state()->busy());
    // The rename gives the screen an unsaved edit of its own during the add.
    screen->state()->openRename(qs("cash"));
    screen->state()->setRenameText(qs("Cash"));
    leave(screen);
    ASSERT_TRUE(waitUntil([&] { return host->inModal(qs("unsaved-stay")) != nullptr; }));
    EXPECT_EQ(host->inModal(qs("unsaved-save")), nullptr);
    tapWidget(host->inModal(qs("unsaved-stay")));
    // The add is finished before the test ends, so its answer doesn't arrive when the state and
    // the server are being taken down.
    await(std::move(adding));
    EXPECT_FALSE(left(screen));
}

// The cases are window widths. At 520 the rows are still broken although that is above 480, so the
// width that decides is that of a narrower area inside the window.
TEST_F(PaymentTypesScreen, RowsStandOnOneLineFrom480Pixels)
{
    PaymentMethodsScreen *screen = open();
    const struct
    {
        int width;
        bool oneLine;
    } cases[] = {{1280, true}, {560, true}, {520, false}, {360, false}};
    for (const auto &c : cases) {
        host->window()->resize(c.width, 800);
        settleWidgets();
        EXPECT_EQ(screen->oneLineRows(), c.oneLine) << c.width;
        // Changing the layout must neither lose nor double a row.
        ASSERT_EQ(screen->rowWidgets().size(), 3) << c.width;
    }
}

TEST_F(PaymentTypesScreen, ARefusedListShowsTheNoConnectionTextWithTryAgain)
{
    // A 403 on the list is shown as a failed connection that may be tried again, unlike the
    // missing permission, which the state finds without asking.
    server.http().setFault(qs("GET"), MethodsRoute, Fault{.status = 403, .times = 1});
    // open() isn't used here, since it waits for a loaded list and this load fails.
    auto *screen = new PaymentMethodsScreen(TovuApi(server.locationId()), manager());
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<OfficeLoadError *>() != nullptr; }));
    auto *error = screen->findChild<OfficeLoadError *>();
    EXPECT_EQ(screen->state()->error(), qs("No connection to the server"));
    ASSERT_NE(error->retryButton(), nullptr);
    // The fault was good for one request, so the second try gets the real list.
    tapWidget(error->retryButton());
    EXPECT_TRUE(waitUntil([&] { return screen->rowWidgets().size() == 3; }));
}
