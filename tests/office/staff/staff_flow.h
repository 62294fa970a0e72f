#pragma once

// The staff flows through the real root view: the top page as a screen, and an office tile
// tapped by its label.

#include "startup/startup_fixture.h"

namespace tovu::test {

class StaffFlow : public StartupFlow
{
protected:
    template<typename S>
    S *topAs() const
    {
        return qobject_cast<S *>(top());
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
};

} // namespace tovu::test
