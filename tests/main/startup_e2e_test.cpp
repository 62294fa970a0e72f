// The start-up flow through the real root view against the in-process stand-in: pairing with the
// venue's code, the PIN lock, a restart, the offline PIN cache, an unlinked device, the
// update-required strip and the pairing screen's regional retry.

#include "api.h"
#include "api_base.h"
#include "app_update.h"
#include "cabinet_screen.h"
#include "customer_display.h"
#include "device_pairing.h"
#include "i18n.h"
#include "i18n/device_l10n.h"
#include "i18n/general_l10n.h"
#include "lan_hub.h"
#include "main.h"
#include "navigator.h"
#include "offline_store.h"
#include "pixels.h"
#include "printers.h"
#include "standin_server.h"
#include "startup/startup_fixture.h"
#include "startup/startup_hub.h"
#include "test_support.h"
#include "theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tovu;
using namespace std::chrono_literals;
using tovu::standin::Fault;

using namespace tovu::test;

namespace {

TEST_F(StartupFlow, PairUnlockRestartAndWorkOfflineFromThePinCache)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    EXPECT_EQ(DevicePairing::readLocationId(), server.locationId());
    EXPECT_TRUE(DevicePairing::readDeviceId().has_value());
    EXPECT_EQ(server.http().countRequests(Post, PairPath), 1);

    typePin(str("3333"));
    ASSERT_TRUE(test::waitUntil([this] { return landedAs(str("Madina")); }, 20s))
        << pinStatus().toStdString();
    const QString verifyPin = QStringLiteral("/api/pos/%1/verify-pin").arg(server.locationId());
    EXPECT_EQ(server.http().countRequests(Post, verifyPin), 1);

    // A restart of a paired device opens the lock screen.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 20s));

    // Without the server: the cashier who signed in here gets in, a PIN never seen does not.
    server.http().stop();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 20s));
    typePin(str("1111"));
    const QString unknown = deviceL(str("en")).noConnectionPinUnknown;
    ASSERT_TRUE(test::waitUntil([&] { return pinStatus() == unknown; }, 20s))
        << pinStatus().toStdString();
    EXPECT_EQ(unknown,
              str("No connection to the server. This PIN hasn’t signed in on this "
                  "device yet"));
    EXPECT_TRUE(topIs("loginScreen"));
    typePin(str("3333"));
    ASSERT_TRUE(test::waitUntil([this] { return landedAs(str("Madina")); }, 20s))
        << pinStatus().toStdString();
}

// What each painted frame of the lock screen showed, and whether the store had read its state.
class LockScreenFrames final : public QObject
{
public:
    LockScreenFrames() { qApp->installEventFilter(this); }
    ~LockScreenFrames() override { qApp->removeEventFilter(this); }

    struct Frame
    {
        bool storeStarted;
        bool noticeShown;
    };
    QList<Frame> frames;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == u"loginScreen") {
            const auto *notice = watched->findChild<QWidget *>(QStringLiteral("shiftNotice"));
            frames.append({OfflineStore::instance().started(), notice && notice->isVisible()});
        }
        return false;
    }
};

TEST_F(StartupFlow, TheLockScreenIsPaintedBeforeTheStoreAndTheServicesStart)
{
    const QString menu = QStringLiteral("/api/pos/%1/menu");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    // A shift opened on the server reaches the store with its sync.
    test::await(TovuApi(server.locationId()).openShift(500000, str("u-manager")));
    // The first joins a sync the pairing may have started before the opening; the second reads it.
    test::await(OfflineStore::instance().sync());
    test::await(OfflineStore::instance().sync());
    ASSERT_TRUE(OfflineStore::instance().shiftId().has_value());

    // The restart paints the lock screen first; the store, its sync and the hub come after, and
    // the shift notice, which waits for the store, never shows for the open shift.
    const int menuCalls = server.http().countRequests(Get, menu.arg(server.locationId()));
    {
        LockScreenFrames watch;
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return !watch.frames.isEmpty(); }, 20s));
        EXPECT_FALSE(watch.frames.first().storeStarted);
        ASSERT_TRUE(test::waitUntil([] { return OfflineStore::instance().started(); }, 20s));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return server.http().countRequests(Get, menu.arg(server.locationId())) > menuCalls;
            },
            20s));
        ASSERT_TRUE(test::waitUntil(
            [&] { return storeHub() && storeHub()->locationId().has_value(); }, 20s));
        root->repaint();
        for (const LockScreenFrames::Frame &frame : std::as_const(watch.frames))
            EXPECT_FALSE(frame.noticeShown);
        EXPECT_TRUE(watch.frames.last().storeStarted);
    }

    // Without a shift the notice shows once the store has read that there is none.
    test::await(TovuApi(server.locationId())
                    .closeShift(*OfflineStore::instance().shiftId(), 500000, str("u-manager")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([] { return OfflineStore::instance().started(); }, 20s));
    test::await(OfflineStore::instance().sync());
    test::await(OfflineStore::instance().sync());
    auto *notice = find<QWidget>("shiftNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return notice->isVisible(); }, 20s));
}

TEST_F(StartupFlow, StartUpRunsTheUpdateCheckTheCustomerDisplayAndThePairedDevicesHub)
{
    const QString manifest = QStringLiteral("/downloads/windows/latest.json");
    // Unpaired: no store and no hub, but the update check and the customer display start (after
    // the first frame).
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(topIs("welcomeScreen"));
    EXPECT_TRUE(test::waitUntil([] { return CustomerDisplay::instance().isStarted(); }, 20s));
    ASSERT_TRUE(test::waitUntil(
        [&] { return AppUpdateChecker::instance().latestVersion().has_value(); }, 20s));
    EXPECT_EQ(server.http().countRequests(Get, manifest), 1);
    EXPECT_TRUE(AppUpdateChecker::instance().timerRunning());
    EXPECT_EQ(storeHub(), nullptr);

    // Pairing ends in the device services, the hub among them.
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    ASSERT_TRUE(
        test::waitUntil([&] { return storeHub() && storeHub()->locationId().has_value(); }, 20s));
    EXPECT_EQ(storeHub()->locationId(), server.locationId());
    EXPECT_FALSE(storeHub()->mainTill());

    // A restart of the paired device starts its hub again, and keeps the one update timer.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(
        test::waitUntil([&] { return storeHub() && storeHub()->locationId().has_value(); }, 20s));
    EXPECT_EQ(storeHub()->locationId(), server.locationId());
    EXPECT_TRUE(
        test::waitUntil([&] { return server.http().countRequests(Get, manifest) == 2; }, 20s));
}

TEST_F(StartupFlow, AnUnlinkedMenuFeedShowsTheNoticeAndReturnsToWelcome)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("3333"));
    ASSERT_TRUE(test::waitUntil([this] { return landedAs(str("Madina")); }, 20s))
        << pinStatus().toStdString();
    ASSERT_TRUE(test::await(OfflineStore::instance().verifyPinOffline(str("3333"))).has_value());

    server.http().setFault(Get,
                           QStringLiteral("/api/pos/:locationId/menu"),
                           Fault{.status = 410, .body = R"({"error":"device-unlinked"})"});
    // The sync that the sign-in started may still be running on the menu it fetched before the
    // fault: a fresh one follows it and meets the refusal.
    [](OfflineStore *store) -> QCoro::Task<> {
        try {
            co_await store->syncNow();
        } catch (const std::exception &) {
        }
    }(&OfflineStore::instance());
    ASSERT_TRUE(
        test::waitUntil([this] { return find<QLabel>("unlinkedMessage") != nullptr; }, 20s));
    EXPECT_EQ(find<QLabel>("unlinkedMessage")->text(), generalL(str("en")).deviceUnlinkedMessage);
    click("connectDeviceButton");
    ASSERT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 20s));
    EXPECT_EQ(root->navigator()->pageCount(), 1);
    EXPECT_EQ(DevicePairing::readLocationId(), std::nullopt);
    EXPECT_EQ(DevicePairing::readDeviceId(), std::nullopt);
    EXPECT_EQ(DevicePairing::readToken(), std::nullopt);
    EXPECT_FALSE(OfflineStore::instance().deviceUnlinked());
    EXPECT_FALSE(OfflineStore::instance().locationId().has_value());

    // The next start of the program is a fresh device again.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 20s));
}

TEST_F(StartupFlow, AnUpgradeRequiredAnswerShowsTheStripAboveEveryScreen)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 20s));
    EXPECT_FALSE(root->updateStrip()->isVisible());
    server.http().setFault(Post, PairPath, Fault{.status = 426, .body = "{}", .times = 1});
    click("welcomeOption1");
    // The pairing screen's picture is drawn, not a character the fonts may lack.
    ASSERT_TRUE(test::waitUntil([this] { return topIs("pairingScreen"); }, 20s));
    const QImage picture = find<QLabel>("pairingIcon")->pixmap().toImage();
    EXPECT_GT(test::pixelsNear(picture, palette::AccentBlue, 40), 100);
    QTest::keyClicks(find<QLineEdit>("pairingCode"), server.pairingCode());
    click("pairingConnect");
    ASSERT_TRUE(test::waitUntil([this] { return root->updateStrip()->isVisible(); }, 20s));
    EXPECT_TRUE(root->updateStrip()->text().endsWith(generalL(str("en")).appOutOfDate));
    EXPECT_TRUE(topIs("pairingScreen"));
    EXPECT_EQ(DevicePairing::readLocationId(), std::nullopt);

    // The strip stays while the screens change: the next try pairs and the strip is still up.
    // The strip is raised while the failed call is still finishing: wait until the button is back.
    auto *connect = find<QPushButton>("pairingConnect");
    ASSERT_TRUE(test::waitUntil([connect] { return connect->text() != QStringLiteral("…"); }, 20s));
    click("pairingConnect");
    ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 20s));
    EXPECT_TRUE(root->updateStrip()->isVisible());
}

// Two stand-ins as the two regions: 127.0.0.1 the home base, 127.0.0.2 the international one.
class RegionalPairing : public StartupFlow
{
protected:
    void SetUp() override
    {
        StartupFlow::SetUp();
        ASSERT_NE(intl.listen(0, QHostAddress(str("127.0.0.2"))), 0);
        overrideRegionBases(std::pair{server.baseUrl(), intl.baseUrl()});
    }

    standin::StandinServer intl;
};

TEST_F(RegionalPairing, ACodeKnownOnlyAtTheOtherRegionPairsThereAndStaysThere)
{
    server.http().setFault(
        Post, PairPath, Fault{.status = 404, .body = R"({"ok":false,"error":"not found"})"});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    EXPECT_EQ(server.http().countRequests(Post, PairPath), 1);
    EXPECT_EQ(intl.http().countRequests(Post, PairPath), 1);
    EXPECT_EQ(apiBase(), intl.baseUrl());
    EXPECT_EQ(DevicePairing::readRegionBase(), intl.baseUrl());

    // PINs and the restart go to the region that paired.
    typePin(str("3333"));
    ASSERT_TRUE(test::waitUntil([this] { return landedAs(str("Madina")); }, 20s))
        << pinStatus().toStdString();
    setApiBase(server.baseUrl());
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(apiBase(), intl.baseUrl());
    ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 20s));
}

TEST_F(RegionalPairing, ACodeRefusedAtBothRegionsShowsTheFirstRefusal)
{
    server.http().setFault(
        Post, PairPath, Fault{.status = 404, .body = R"({"ok":false,"error":"home says no"})"});
    intl.http().setFault(
        Post, PairPath, Fault{.status = 404, .body = R"({"ok":false,"error":"intl says no"})"});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 20s));
    click("welcomeOption1");
    QTest::keyClicks(find<QLineEdit>("pairingCode"), str("ZZZZZZ"));
    click("pairingConnect");
    auto *error = find<QLabel>("pairingError");
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(test::waitUntil([error] { return error->isVisible(); }, 20s));
    EXPECT_EQ(error->text(), str("home says no"));
    EXPECT_EQ(apiBase(), server.baseUrl());
    EXPECT_EQ(DevicePairing::readLocationId(), std::nullopt);
    EXPECT_TRUE(topIs("pairingScreen"));
}

} // namespace
