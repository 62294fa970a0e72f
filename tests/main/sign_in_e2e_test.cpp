// Who a sign-in lets in, through the real root view against the in-process stand-in: another
// person's PIN on a locked till starts a fresh stack on their own landing (nothing of the
// previous person's stays reachable by Back), the server's lock-out keeps counting down whoever
// types, and the administrator's sign-in opens the office in the language shown.

#include "i18n/device_l10n.h"
#include "i18n/general_l10n.h"
#include "kitchen_display_view.h"
#include "login_screen.h"
#include "office_routes.h"
#include "startup/startup_fixture.h"

#include <QApplication>

using namespace tovu;
using namespace tovu::test;

namespace {

class SignIn : public StartupFlow
{
protected:
    void pairAndSignIn(const char *pin, const char *name)
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        QApplication::setActiveWindow(root.get());
        typePin(str(pin));
        ASSERT_TRUE(test::waitUntil([&] { return landedAs(str(name)); }, 20s))
            << pinStatus().toStdString();
    }

    // Opens an office-home tile's screen over the home.
    void openTile(OfficeTile which)
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        const OfficeRoute *route = officeRoute(which);
        ASSERT_NE(route, nullptr);
        const QString label = route->label(OfficeTileLabelInputs{.context = home});
        for (const TileGroup &group : home->shownGroups())
            for (const GroupTile &tile : group.tiles)
                if (tile.label == label) {
                    tile.onTap();
                    ASSERT_TRUE(test::waitUntil([&] { return top() != home; }, 20s));
                    return;
                }
        FAIL() << "no tile " << label.toStdString();
    }

    // The lock action of the page on top: the PIN screen as the re-lock dialog over it.
    void lockFromTop()
    {
        QWidget *lock = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                lock = top() ? top()->findChild<QWidget *>(str("tovuLockAction")) : nullptr;
                return lock && lock->isVisible();
            },
            20s));
        QTest::mouseClick(lock, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                auto *screen = qobject_cast<LoginScreen *>(top());
                return screen && screen->state()->lockMode();
            },
            20s));
    }

    LoginScreen *lockScreen() const { return qobject_cast<LoginScreen *>(top()); }

    // Every page on the stack shows `userId`'s screens: a home or kitchen display of theirs.
    void expectOnlyTheirScreens(const QString &userId)
    {
        Navigator *navigator = root->navigator();
        EXPECT_EQ(navigator->sessionUserId(), userId);
        for (QWidget *page : navigator->pages()) {
            ASSERT_NE(page, nullptr);
            if (auto *home = qobject_cast<CabinetScreen *>(page)) {
                EXPECT_EQ(home->user().id, userId);
            } else {
                EXPECT_NE(qobject_cast<KdsScreen *>(page), nullptr)
                    << page->metaObject()->className();
            }
        }
    }
};

struct NextPerson
{
    const char *pin;
    const char *userId;
    bool kitchenOnly;
};

class AnotherPerson : public SignIn, public ::testing::WithParamInterface<NextPerson>
{
};

TEST_P(AnotherPerson, SignsInOnAFreshStackThatBackNeverLeaves)
{
    const NextPerson next = GetParam();
    // The waiter deep in the office: the home and a screen over it.
    ASSERT_NO_FATAL_FAILURE(pairAndSignIn("4444", "Bekzod"));
    EXPECT_EQ(root->navigator()->sessionUserId(), str("u-waiter"));
    ASSERT_NO_FATAL_FAILURE(openTile(OfficeTile::appUpdate));
    ASSERT_EQ(root->navigator()->pageCount(), 2);
    ASSERT_NO_FATAL_FAILURE(lockFromTop());

    typePin(str(next.pin));
    Navigator *navigator = root->navigator();
    ASSERT_TRUE(test::waitUntil(
        [&] { return navigator->sessionUserId() == str(next.userId) && !lockScreen(); }, 20s))
        << pinStatus().toStdString();
    ASSERT_EQ(navigator->pageCount(), 1);
    if (next.kitchenOnly) {
        EXPECT_NE(qobject_cast<KdsScreen *>(top()), nullptr) << top()->metaObject()->className();
    } else {
        EXPECT_TRUE(landedAs(str("Madina")));
    }
    ASSERT_NO_FATAL_FAILURE(expectOnlyTheirScreens(str(next.userId)));

    // Back and Escape, as often as anyone presses them, reach nothing of the waiter's.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(top(), Qt::Key_Escape);
        QApplication::processEvents();
        if (lockScreen())
            break; // the kitchen display's Back signs out to the PIN screen
        ASSERT_NO_FATAL_FAILURE(expectOnlyTheirScreens(str(next.userId)));
    }
    for (QWidget *page : navigator->pages()) {
        if (auto *home = qobject_cast<CabinetScreen *>(page)) {
            EXPECT_NE(home->user().id, str("u-waiter"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KitchenOnlyAndCashier,
                         AnotherPerson,
                         ::testing::Values(NextPerson{"5555", "u-cook", true},
                                           NextPerson{"3333", "u-cashier", false}));

TEST_F(SignIn, TheSamePersonGetsTheirScreensBack)
{
    ASSERT_NO_FATAL_FAILURE(pairAndSignIn("4444", "Bekzod"));
    ASSERT_NO_FATAL_FAILURE(openTile(OfficeTile::appUpdate));
    QWidget *page = top();
    ASSERT_NO_FATAL_FAILURE(lockFromTop());
    typePin(str("4444"));
    ASSERT_TRUE(test::waitUntil([&] { return top() == page; }, 20s)) << pinStatus().toStdString();
    EXPECT_EQ(root->navigator()->pageCount(), 2);
    EXPECT_EQ(root->navigator()->sessionUserId(), str("u-waiter"));
}

TEST_F(SignIn, TheLockOutCountsDownWhoeverTypesAndAcrossANewLockScreen)
{
    // The cashier's PIN is known on this device, so the cache alone would let it in.
    ASSERT_NO_FATAL_FAILURE(pairAndSignIn("3333", "Madina"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([this] { return lockScreen() != nullptr; }, 20s));
    const QDateTime start = QDateTime::currentDateTime();
    QDateTime clock = start;
    lockScreen()->state()->setClock([&clock] { return clock; });
    for (int attempt = 0; attempt < 5; ++attempt) {
        typePin(str("9999"));
        ASSERT_TRUE(test::waitUntil([this] { return !lockScreen()->state()->busy(); }, 20s));
    }
    const DeviceL &t = deviceL(str("en"));
    const auto countdown = [&t](const char *time) -> QString {
        return t.tooManyWrongPins + str("\nTry again in ") + str(time);
    };
    ASSERT_EQ(pinStatus(), countdown("10:00"));

    clock = start.addSecs(60);
    lockScreen()->state()->tick();
    EXPECT_EQ(pinStatus(), countdown("9:00"));

    // Another person's right PIN during the wait: not taken, and the wait keeps its end.
    const QString verifyPin = QStringLiteral("/api/pos/%1/verify-pin").arg(server.locationId());
    const int asked = server.http().countRequests(Post, verifyPin);
    typePin(str("3333"));
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_NE(lockScreen(), nullptr);
    EXPECT_FALSE(landedAs(str("Madina")));
    EXPECT_EQ(pinStatus(), countdown("9:00"));
    EXPECT_EQ(server.http().countRequests(Post, verifyPin), asked);

    // A new lock screen (here a restart) goes on counting down from the same end.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([this] { return lockScreen() != nullptr; }, 20s));
    clock = start.addSecs(120);
    lockScreen()->state()->setClock([&clock] { return clock; });
    lockScreen()->state()->tick();
    EXPECT_EQ(pinStatus(), countdown("8:00"));
    typePin(str("3333"));
    test::waitUntil([] { return false; }, 200ms);
    EXPECT_NE(lockScreen(), nullptr);
    EXPECT_EQ(pinStatus(), countdown("8:00"));

    // Once the wait is over its notice goes and the keypad takes PINs again.
    clock = start.addSecs(600);
    lockScreen()->state()->tick();
    EXPECT_EQ(pinStatus(), QString());
}

TEST_F(SignIn, TheAdministratorSignsInAndTheFormFollowsTheLanguage)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    QApplication::setActiveWindow(root.get());
    click("deviceMenuButton");
    QPushButton *row = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (row = inModal<QPushButton>(str("deviceMenuRow0"))) != nullptr; }, 20s));
    press(row);
    ASSERT_TRUE(test::waitUntil([this] { return topIs("authFormPage"); }, 20s));

    const auto texts = [this] {
        const auto *title = top()->findChild<QLabel *>(str("authFormTitle"));
        const auto *main = top()->findChild<QPushButton *>(str("authMain"));
        const auto *identifier = top()->findChild<QLineEdit *>(str("identifier"));
        return QStringList{title ? title->text() : QString(),
                           main ? main->text() : QString(),
                           identifier ? identifier->placeholderText() : QString()};
    };
    const auto expected = [](const char *code) {
        const QString language = str(code);
        return QStringList{deviceL(language).signIn,
                           generalL(language).logInButton,
                           generalL(language).emailOrPhone + str(" *")};
    };
    EXPECT_EQ(texts(), expected("en"));
    test::await(root->localeController()->setLocale(str("fr")));
    ASSERT_TRUE(test::waitUntil([&] { return texts() == expected("fr"); }, 20s))
        << texts().join(u" | ").toStdString();
    test::await(root->localeController()->setLocale(str("en")));
    ASSERT_TRUE(test::waitUntil([&] { return texts() == expected("en"); }, 20s))
        << texts().join(u" | ").toStdString();

    // A wrong password is refused and the form stays.
    auto *identifier = top()->findChild<QLineEdit *>(str("identifier"));
    auto *password = top()->findChild<QLineEdit *>(str("password"));
    ASSERT_NE(identifier, nullptr);
    ASSERT_NE(password, nullptr);
    QTest::keyClicks(identifier, str("owner@example.com"));
    QTest::keyClicks(password, str("not-the-password"));
    press(top()->findChild<QPushButton *>(str("authMain")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto *main = top()->findChild<QPushButton *>(str("authMain"));
            return main && main->text() == generalL(str("en")).logInButton;
        },
        20s));
    EXPECT_TRUE(topIs("authFormPage"));

    password->clear();
    QTest::keyClicks(password, str("standin-owner"));
    press(top()->findChild<QPushButton *>(str("authMain")));
    ASSERT_TRUE(test::waitUntil([this] { return landedAs(str("Dilnoza")); }, 20s))
        << texts().join(u" | ").toStdString();
    EXPECT_EQ(root->navigator()->pageCount(), 1);
    EXPECT_EQ(root->navigator()->sessionUserId(), str("u-owner"));
}

} // namespace
