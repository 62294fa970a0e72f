// The update page through the real root view against the in-process stand-in: the manager's PIN,
// the office home's App update tile, and the stand-in's manifest on the page.

#include "startup/startup_fixture.h"

#include "app_update_screen.h"
#include "i18n/app_update_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "kit_widgets.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

TEST_F(StartupFlow, TheOfficeTileOpensTheUpdatePageWithTheServersManifest)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);
    home->rebuild();
    const GroupTile *tile = nullptr;
    for (const TileGroup &g : home->shownGroups())
        for (const GroupTile &t : g.tiles)
            if (t.label == cabinetL(home).tileAppUpdate)
                tile = &t;
    ASSERT_NE(tile, nullptr);
    tile->onTap();
    AppUpdateScreen *page = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            page = qobject_cast<AppUpdateScreen *>(top());
            return page && !AppUpdateChecker::instance().checking()
                   && AppUpdateChecker::instance().latestVersion();
        },
        20s));
    EXPECT_EQ(page->values().at(1), str("1.0.23"));
    EXPECT_FALSE(page->statusLine()->text().isEmpty());
    EXPECT_TRUE(page->isVisible());
}
