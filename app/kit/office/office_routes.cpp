#include "office_routes.h"

namespace tovu {

namespace {

OfficeRouteTable &tableSlot()
{
    static OfficeRouteTable table;
    return table;
}

} // namespace

bool officeOpens(const RosterUser &user, QStringView accessType)
{
    if (user.role == u"owner")
        return true;
    if (user.accessTypes.isEmpty())
        return accessType == u"till";
    return user.accessTypes.contains(accessType.toString());
}

const OfficeRouteTable &officeRoutes()
{
    return tableSlot();
}

void setOfficeRoutes(OfficeRouteTable table)
{
    tableSlot() = std::move(table);
}

const OfficeRoute *officeRoute(OfficeTile tile)
{
    for (const OfficeRoute &route : tableSlot().tiles)
        if (route.tile == tile)
            return &route;
    return nullptr;
}

} // namespace tovu
