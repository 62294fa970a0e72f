// What a new user meets in the first hour, through the real root view against the in-process
// stand-in: the office home's Close with the server stopped mid-shift.

#include "cabinet_screen.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/general_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "startup/startup_fixture.h"
#include "test_support.h"
#include "tovu_toast.h"
#include "virtual_keyboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// The tests that use this fixture run in one order: sign in while the server answers, lose it,
// then try to leave the program and read the close question. The finders below look widgets up by
// object name at each call, so a null confirmOk() is how a test sees that no question is open.
class OfflineClose : public StartupFlow
{
protected:
    // Signs in online, then the server stops and a sync finds it gone.
    void signInThenLoseTheServer(const char *pin, const char *name)
    {
        // An ASSERT inside a helper returns only from that helper, so each nested call is wrapped
        // to stop this one too, and callers wrap this method for the same reason.
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str(pin));
        ASSERT_TRUE(test::waitUntil([&] { return landedAs(str(name)); }, 20s))
            << pinStatus().toStdString();
        // Pairing and the PIN sign-in go first because they run against the live server; stopping
        // it sooner would leave no signed-in person.
        server.http().stop();
        // After the sync that the sign-in started, which may still be on its way.
        test::await(OfflineStore::instance().syncNow());
        ASSERT_FALSE(OfflineStore::instance().online());
    }

    BarButton *closeButton() const { return find<BarButton>("cabinetClose"); }
    QWidget *confirmOk() const { return find<QWidget>("tovuConfirmOk"); }
    // Gives an empty string when no question is open. A check that some text is absent would then
    // pass for nothing, so pair it with one that expects text.
    QString confirmMessage() const
    {
        const auto *text = find<KitText>("tovuConfirmMessage");
        return text ? text->text() : QString();
    }
};

TEST_F(OfflineClose, TheManagersCloseAsksWithTheUnsentCountAndEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(signInThenLoseTheServer("2222", "Aziz"));
    // With the server stopped this change cannot be delivered, so it stays in the outbox and gives
    // the question something to count.
    test::await(
        OfflineStore::instance().enqueueItemsStatus(str("ord-1"), {str("i-1")}, str("ready")));
    // The expected number is read from the store instead of being fixed at 1, so the message is
    // compared with what the outbox really holds.
    const int unsent = int(OfflineStore::instance().outbox().size());
    ASSERT_GE(unsent, 1);

    BarButton *close = closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isButtonEnabled());
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return confirmOk() && confirmOk()->isVisible(); }, 5s));
    const CabinetL &t = cabinetL(str("en"));
    EXPECT_TRUE(confirmMessage().startsWith(t.closeProgramWarning))
        << confirmMessage().toStdString();
    EXPECT_TRUE(
        confirmMessage().contains(str("Operations not yet sent to the server: %1.").arg(unsent)))
        << confirmMessage().toStdString();

    QTest::mouseClick(confirmOk(), Qt::LeftButton);
    // The window control plugin records the calls made to it; the test looks for "close" in that
    // record, so the test process itself goes on running.
    EXPECT_TRUE(test::waitUntil(
        [this] { return plugins.windowControl->calls.contains(str("close")); }, 5s));
}

TEST_F(OfflineClose, WhileTheQueuesCannotBeWrittenAToastAndTheCloseQuestionSaySo)
{
    ASSERT_NO_FATAL_FAILURE(signInThenLoseTheServer("2222", "Aziz"));
    OfflineStore &store = OfflineStore::instance();
    ASSERT_TRUE(store.locationId());
    // Neither copy takes a write: the preferences refuse it, the journal every write.
    plugins.preferences->failGroups = true;
    OutboxJournal::setBeforeWriteHook([] { throw std::runtime_error("no space left"); });
    test::await(store.enqueueItemsStatus(str("ord-1"), {str("i-1")}, str("ready")));
    ASSERT_FALSE(store.savedOnDevice());

    const QString toast = generalL(str("en")).notSavedHereToast;
    // Other toasts may be present, so every one under the root is compared by text, and a hidden
    // match does not count.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const ToastWidget *t : root->findChildren<ToastWidget *>())
                if (t->message() == toast && t->isVisible())
                    return true;
            return false;
        },
        5s));

    QTest::mouseClick(closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return confirmOk() && confirmOk()->isVisible(); }, 5s));
    const CabinetL &t = cabinetL(str("en"));
    EXPECT_TRUE(confirmMessage().contains(t.closeProgramNotSaved))
        << confirmMessage().toStdString();
    // Means something only together with the check above, which proves that the question is open
    // and has text.
    EXPECT_FALSE(confirmMessage().contains(str("They are kept"))) << confirmMessage().toStdString();
    QTest::mouseClick(find<QWidget>("tovuConfirmCancel"), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([this] { return !confirmOk(); }, 5s));

    plugins.preferences->failGroups = false;
    // An empty function removes the throwing hook. With both failures lifted, the store has to get
    // its queue written without another enqueue, which the wait below checks.
    OutboxJournal::setBeforeWriteHook({});
    EXPECT_TRUE(test::waitUntil([&] { return store.savedOnDevice(); }, 10s));
}

TEST_F(OfflineClose, CtrlQAsksTheSameQuestionAndStayKeepsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(signInThenLoseTheServer("2222", "Aziz"));
    QWidget *home = top();
    ASSERT_NE(home, nullptr);
    // Qt matches shortcuts against the active window, so the root is activated before Ctrl+Q. The
    // wait's result is not asserted; if activation fails, it shows as the question not opening.
    QApplication::setActiveWindow(root.get());
    test::waitUntil([this] { return QApplication::activeWindow() == root.get(); }, 1s);
    QTest::keyClick(home, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([this] { return confirmOk() && confirmOk()->isVisible(); }, 5s));
    // Nothing queued: the question is the plain warning.
    EXPECT_EQ(confirmMessage(), cabinetL(str("en")).closeProgramWarning);
    QWidget *stay = find<QWidget>("tovuConfirmCancel");
    ASSERT_NE(stay, nullptr);
    QTest::mouseClick(stay, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([this] { return !confirmOk(); }, 5s));
    // Checked after the question has gone, when the answer has already been handled.
    EXPECT_FALSE(plugins.windowControl->calls.contains(str("close")));
}

TEST_F(OfflineClose, ACashierWithoutTheExitPermissionCannotCloseByButtonOrKeys)
{
    ASSERT_NO_FATAL_FAILURE(signInThenLoseTheServer("3333", "Madina"));
    BarButton *close = closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isButtonEnabled());
    // The click is sent although the button reports itself disabled, so its behaviour is tested as
    // well as its state.
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::setActiveWindow(root.get());
    test::waitUntil([this] { return QApplication::activeWindow() == root.get(); }, 1s);
    QTest::keyClick(top(), Qt::Key_Q, Qt::ControlModifier);
    // The condition never holds, so this simply lets 100 ms pass, giving a wrongly opened question
    // time to appear before its absence is checked.
    test::waitUntil([] { return false; }, 100ms);
    // One check covers both attempts, the click and the keys.
    EXPECT_EQ(confirmOk(), nullptr);
}

// The pairing code mixes Latin letters and digits: in Russian the keyboard still offers both.
TEST_F(StartupFlow, ThePairingCodeGetsLatinLettersAndDigitsOnTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(startProgram("ru"));
    ASSERT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 20s));
    click("welcomeOption1");
    ASSERT_TRUE(test::waitUntil([this] { return topIs("pairingScreen"); }, 20s));
    auto *code = find<QLineEdit>("pairingCode");
    ASSERT_NE(code, nullptr);
    QApplication::setActiveWindow(root.get());
    // The field takes focus before the keyboard is shown, with the reason a tap would give.
    code->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    VirtualKeyboard::instance()->show();
    auto *panel = root->findChild<KeyboardPanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(test::waitUntil([panel] { return panel->isVisible(); }, 5s));
    // The rows may arrive after the panel becomes visible. Waiting for all four also keeps the
    // at(0) and at(1) reads below within range.
    ASSERT_TRUE(test::waitUntil([panel] { return panel->letterRows().size() == 4; }, 5s))
        << panel->letterRows().size();
    const QList<QStringList> rows = panel->letterRows();
    // Each row is a list of key texts; joined without a separator, "1", "2" and so on to "0"
    // become "1234567890".
    EXPECT_EQ(rows.at(0).join(QString()), str("1234567890"));
    EXPECT_EQ(rows.at(1).join(QString()), str("qwertyuiop"));
    EXPECT_EQ(panel->key(str("lang"))->accessibleName(), str("EN"));
}

} // namespace
