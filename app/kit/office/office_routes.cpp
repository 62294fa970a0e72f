#include "office_routes.h"

namespace tovu {

namespace {

// The route table is the program's wiring, installed once at start (and once by the test main): it
// is no test seam and registers no reset (see test_seams.h).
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
