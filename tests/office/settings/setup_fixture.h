#pragma once

// What the setup screens' suites share: the head manager as the acting user with the keys a case
// gives, and a window in English over the in-process stand-in for the built screens.

#include "../staff/json_rows.h"
#include "api/api_test_fixture.h"
#include "screen_host.h"

#include "api_records.h"

#include <QStringList>

#include <memory>

namespace tovu::test {

inline RosterUser headManager(QStringList permissions, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs(role);
    u.permissions = std::move(permissions);
    return u;
}

class HostedScreenTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        host = std::make_unique<ScreenHost>(ScreenHost::Options{.language = qs("en")});
        host->show(new QWidget);
    }
    void TearDown() override
    {
        host.reset();
        ApiFixture::TearDown();
    }

    std::unique_ptr<ScreenHost> host;
};

} // namespace tovu::test
