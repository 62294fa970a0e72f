/*
 * Takes a test from program start to an open floor editor, and reads the toast that editor is
 * showing. openEditor waits for each screen before acting on it and returns null if the home, the
 * tile or the editor is not found, so callers assert on the pointer before passing it to toast,
 * which does not check it.
 */
#pragma once

// The floor editor's flows start alike: the owner's PIN, the office home's Floor plan tile, and
// the editor on top; its toasts are read the same way.

#include "startup/startup_fixture.h"
#include "widget_taps.h"

#include "cabinet_screen.h"
#include "floor_editor_screen.h"
#include "tovu_toast.h"

namespace tovu::test {

class FloorEditorFlowBase : public StartupFlow
{
protected:
    FloorEditorScreen *openEditor()
    {
        startProgram();
        pairWithVenueCode();
        typePin(str("1111"));
        // EXPECT and not ASSERT: gtest's ASSERT macros need a function returning void. A failed
        // login is therefore only recorded, with the PIN status, and the null returns below end
        // the attempt.
        EXPECT_TRUE(test::waitUntil([&] { return landedAs(str("Dilnoza Karimova")); },
                                    std::chrono::seconds(20)))
            << pinStatus().toStdString();
        auto *home = find<CabinetScreen>("cabinetScreen");
        if (!home)
            return nullptr;
        const GroupTile *tile = nullptr;
        test::waitUntil(
            [&] {
                tile = nullptr;
                for (const TileGroup &g : home->shownGroups())
                    for (const GroupTile &t : g.tiles)
                        if (t.label == str("Floor plan"))
                            tile = &t;
                return tile != nullptr;
            },
            std::chrono::seconds(20));
        if (!tile)
            return nullptr;
        tile->onTap();
        if (!test::waitUntil([&] { return topIs("FloorEditorScreen"); }, std::chrono::seconds(10)))
            return nullptr;
        test::settleWidgets();
        return qobject_cast<FloorEditorScreen *>(top());
    }
    QString toast(FloorEditorScreen *screen)
    {
        ToastWidget *t = screen->toastHost()->current();
        // A dismissed toast can still be the current one, so it reads as an empty string.
        return t && !t->isDismissed() ? t->message() : QString();
    }
};

} // namespace tovu::test
