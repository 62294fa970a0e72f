#pragma once

// The real program's root view against the in-process stand-in: a fresh device paired with the
// sample venue's code, PINs typed on the lock screen's keypad, and what the screens show.

#include "api.h"
#include "api_base.h"
#include "app_update.h"
#include "cabinet_screen.h"
#include "customer_display.h"
#include "device_pairing.h"
#include "device_store.h"
#include "login_cover_screen.h"
#include "lan_hub.h"
#include "device_services.h"
#include "main.h"
#include "navigator.h"
#include "offline_store.h"
#include "standin_server.h"
#include "startup_hub.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace tovu::test {

using namespace std::chrono_literals;


inline const QString Post = QStringLiteral("POST");
inline const QString Get = QStringLiteral("GET");
inline const QString PairPath = QStringLiteral("/api/pos/pair");

inline QString str(const char *s)
{
    return QString::fromUtf8(s);
}

inline LanHub *storeHub()
{
    return OfflineStore::instance().findChild<LanHub *>(QString(), Qt::FindDirectChildrenOnly);
}

// The fixture over any GoogleTest base (a plain test, or one with a parameter).
template<typename Base>
class StartupFlowOn : public Base
{
protected:
    void SetUp() override
    {
        OfflineStore::resetInstanceForTests();
        DeviceStore::setCurrent(nullptr);
        UpdateRequired::resetForTesting();
        // Process-wide services a program start sets going: each test starts them afresh.
        AppUpdateChecker::resetInstanceForTests();
        CustomerDisplay::resetInstance();
        RemoteImages::resetInstanceForTests();
        ASSERT_NE(server.listen(), 0);
        overrideRegionBases(std::pair{server.baseUrl(), str("http://127.0.0.2:9")});
        // A device in the home region: a fresh start talks to the first base.
        overrideDeviceRegionCode(std::optional<QString>(str("UZ")));
        setApiBase(server.baseUrl());
        setCurrentDeviceId(std::nullopt);
        setCurrentDeviceToken(std::nullopt);
        setLanHubSource(test::loopbackHub);
    }

    void TearDown() override
    {
        root.reset();
        setLanHubSource({});
        OfflineStore::resetInstanceForTests();
        DeviceStore::setCurrent(nullptr);
        overrideRegionBases(std::nullopt);
        overrideDeviceRegionCode(std::nullopt);
        setCurrentDeviceId(std::nullopt);
        setCurrentDeviceToken(std::nullopt);
        UpdateRequired::resetForTesting();
        test::waitUntil([] { return false; }, 20ms);
    }

    // A program start: a fresh store over the same preferences and application-data dir.
    void startProgram(const char *language = "en")
    {
        root.reset();
        OfflineStore::resetInstanceForTests();
        auto *view = qobject_cast<TovuNativeApp *>(appMain({}, plugins.registry));
        ASSERT_NE(view, nullptr);
        root.reset(view);
        root->resize(1024, 720);
        root->show();
        test::await(root->localeController()->setLocale(str(language)));
    }

    QWidget *top() const { return root->navigator()->topPage(); }

    bool topIs(const char *name) const
    {
        QWidget *page = top();
        return page && page->objectName() == QLatin1String(name);
    }

    template<typename W>
    W *find(const char *name) const
    {
        return root->findChild<W *>(str(name));
    }

    void click(const char *name)
    {
        auto *button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(test::waitUntil([button] { return button->isVisible(); }, 20s)) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void typePin(const QString &pin)
    {
        for (QChar digit : pin)
            click(qPrintable(QStringLiteral("key") + digit));
    }

    void pairWithVenueCode()
    {
        ASSERT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 20s));
        click("welcomeOption1");
        ASSERT_TRUE(test::waitUntil([this] { return topIs("pairingScreen"); }, 20s));
        auto *code = find<QLineEdit>("pairingCode");
        ASSERT_NE(code, nullptr);
        QTest::keyClicks(code, server.pairingCode().toLower());
        click("pairingConnect");
        ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 20s));
    }

    QString pinStatus() const
    {
        auto *status = find<QLabel>("pinStatus");
        return status ? status->text() : QString();
    }

    // Office users land on the office home, which holds the accepted user.
    bool landedAs(const QString &name) const
    {
        const auto *home = qobject_cast<const CabinetScreen *>(top());
        return home && home->user().name.contains(name);
    }

    test::FakePlugins plugins;
    standin::StandinServer server;
    std::unique_ptr<TovuNativeApp> root;
};

using StartupFlow = StartupFlowOn<::testing::Test>;

} // namespace tovu::test
