#pragma once

// The real program's root view against the in-process stand-in: a fresh device paired with the
// sample venue's code, PINs typed on the lock screen's keypad, and what the screens show.

#include "api.h"
#include "api_base.h"
#include "app_update.h"
#include "cabinet_screen.h"
#include "customer_display.h"
#include "device_pairing.h"
#include "device_services.h"
#include "device_store.h"
#include "lan_hub.h"
#include "login_cover_screen.h"
#include "main.h"
#include "navigator.h"
#include "offline_store.h"
#include "standin_server.h"
#include "startup/startup_hub.h"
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

QString str(const char *s);

LanHub *storeHub();

// The fixture over a GoogleTest base: a plain test, or one with a language as its parameter (the
// two are compiled once, in startup_fixture.cpp).
template<typename Base>
class StartupFlowOn : public Base
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A program start: a fresh store over the same preferences and application-data dir; the
    // language is set when given (null: the stored one stands).
    void startProgram(const char *language = "en");

    QWidget *top() const;
    bool topIs(const char *name) const;

    template<typename W>
    W *find(const char *name) const
    {
        return root->findChild<W *>(str(name));
    }

    void click(const char *name);
    // Waits until the widget shows, then clicks it.
    void press(QWidget *widget);
    QWidget *topModal() const { return root->navigator()->topModal(); }
    template<typename W>
    W *inModal(const QString &name = {}) const
    {
        QWidget *modal = topModal();
        return modal ? modal->findChild<W *>(name) : nullptr;
    }
    void typePin(const QString &pin);
    void pairWithVenueCode();
    QString pinStatus() const;

    // Office users land on the office home, which holds the accepted user.
    bool landedAs(const QString &name) const;

    test::FakePlugins plugins;
    standin::StandinServer server;
    std::unique_ptr<TovuNativeApp> root;
};

extern template class StartupFlowOn<::testing::Test>;
extern template class StartupFlowOn<::testing::TestWithParam<const char *>>;

using StartupFlow = StartupFlowOn<::testing::Test>;

} // namespace tovu::test
