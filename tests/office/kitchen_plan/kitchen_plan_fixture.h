#pragma once

// What the kitchen plan suites share: the plan's route on the stand-in, a signed-in user with or
// without the reports right, and the in-process stand-in with the clock at Wednesday 2025-01-08,
// 12:00 at the business offset.

#include "api/api_test_fixture.h"

#include "api_records.h"
#include "day_keys.h"

namespace tovu::test {

inline QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

inline const QString PlanRoute = QStringLiteral("/api/pos/:locationId/kitchen-plan");

inline RosterUser planUser(const char *role, QStringList permissions)
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs(role);
    u.permissions = std::move(permissions);
    return u;
}

inline RosterUser chef(QStringList permissions = {qs("reports.view")})
{
    return planUser("manager", std::move(permissions));
}

class KitchenPlanFixture : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        setCurrentInstantSource([] { return QDateTime(QDate(2025, 1, 8), QTime(7, 0), Qt::UTC); });
    }
    void TearDown() override
    {
        setCurrentInstantSource({});
        ApiFixture::TearDown();
    }
};

} // namespace tovu::test
