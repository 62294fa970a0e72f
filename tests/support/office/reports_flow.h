#pragma once

// The reports screen reached through the real root view: the manager's PIN, the office home's
// Reports tile, and what the screen and its toasts show.

#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "reports_screen.h"
#include "tovu_toast.h"

namespace tovu::test {

class ReportsFlowBase : public StartupFlow
{
protected:
    ReportsScreen *screen() const { return qobject_cast<ReportsScreen *>(top()); }

    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }

    // A report is shown and nothing runs.
    bool settled() const
    {
        return screen() && screen()->state()->report() && !screen()->state()->loading()
               && !screen()->state()->busy();
    }

    // Aziz (2222), whose position has reports.view and shift.accept, opens Reports.
    void openReports()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str("2222"));
        ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, std::chrono::seconds(20)))
            << pinStatus().toStdString();
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *reports = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == cabinetL(home).tileReports)
                    reports = &t;
        ASSERT_NE(reports, nullptr);
        reports->onTap();
        ASSERT_TRUE(waitUntil([this] { return settled(); }, std::chrono::seconds(20)));
    }
};

} // namespace tovu::test
