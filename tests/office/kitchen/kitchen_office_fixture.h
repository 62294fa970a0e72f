/*
 * Runs the kitchen office screens against an in-process server, an offline store and a window, and
 * reads back what came of it. SetUp() gets the server listening before the API base is taken from
 * it and turns automatic sync off, so a test decides when data arrives. A test that needs synced
 * data calls startStore(), then openHost(), which has to come before push(). What the user and the
 * server saw is then read through toast() and requestsTo().
 */
#pragma once

// The kitchen's office screens in a window of their own over a fresh store synced from the
// in-process stand-in: who is signed in, the requests the server got, the toast on show.

#include "offline/offline_fixture.h"

#include "screen_host.h"
#include "standin_server.h"
#include "tovu_toast.h"

#include <QCoreApplication>

#include <memory>

namespace tovu::test {

inline QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

inline RosterUser kitchenUser(QStringList permissions, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs(role);
    u.permissions = std::move(permissions);
    return u;
}

// The condition is never true, so each wait runs its full 20 ms. Qt holds deleteLater() back until
// control returns to an outer event loop, so those events are sent by hand, three times over in
// case one round posts more.
inline void settleEvents()
{
    for (int i = 0; i < 3; ++i) {
        waitUntil([] { return false; }, std::chrono::milliseconds(20));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class KitchenOfficeTest : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        store().setAutomaticSync(false);
    }
    // The window goes first, while the server and the store are still up; left to the member's
    // destructor it would outlive the base's TearDown().
    void TearDown() override
    {
        host.reset();
        OfflineFixture::TearDown();
    }

    void startStore()
    {
        test::await(store().start(server.locationId()));
        test::await(store().sync());
    }

    void openHost(const char *language = "en")
    {
        const bool rtl = qstrcmp(language, "ar") == 0;
        host = std::make_unique<ScreenHost>(ScreenHost::Options{
            .language = qs(language), .direction = rtl ? Qt::RightToLeft : Qt::LeftToRight});
        host->show(new QWidget);
    }

    template<typename S>
    S *push(S *screen)
    {
        host->navigator()->pushPage(screen);
        settleEvents();
        return screen;
    }

    TovuApi api() const { return TovuApi(server.locationId()); }

    QString toast() const
    {
        ToastWidget *t = host ? host->toasts()->current() : nullptr;
        return t ? t->message() : QString();
    }

    int requestsTo(const char *method, const char *path)
    {
        int n = 0;
        for (const auto &r : server.http().requests())
            n += r.method == QLatin1String(method) && r.path.contains(QLatin1String(path));
        return n;
    }

    standin::StandinServer server;
    std::unique_ptr<ScreenHost> host;
};

} // namespace tovu::test
