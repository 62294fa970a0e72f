#pragma once

// What the menu-structure flows share: Aziz (2222, with the menu permission) on the office home,
// a tile opened by its label, and the toast shown now.

#include "startup/startup_fixture.h"

#include "cabinet_screen.h"
#include "tovu_toast.h"

namespace tovu::test {

class MenuStructureFlow : public StartupFlow
{
protected:
    void signInAsManager()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(QStringLiteral("2222"));
        ASSERT_TRUE(waitUntil([this] { return landedAs(QStringLiteral("Aziz")); },
                              std::chrono::seconds(20)))
            << pinStatus().toStdString();
    }

    void openTile(const QString &label)
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == label)
                    tile = &t;
        ASSERT_NE(tile, nullptr) << label.toStdString();
        tile->onTap();
    }

    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }
};

} // namespace tovu::test
