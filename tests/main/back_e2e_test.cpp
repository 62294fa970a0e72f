// Back and Escape on every screen of the route table, through the real root view against the
// in-process stand-in: each office-home tile and each tile of the till's tools opens its screen
// (or the page standing in for it), and Back, or Escape, shows the home again; so does the till
// that the landing's Orders button opens.

#include "hub_screen.h"
#include "i18n/tools_l10n.h"
#include "office_routes.h"
#include "startup/startup_fixture.h"
#include "till_dialogs.h"
#include "till_product_board.h"
#include "till_screen.h"

#include <QApplication>
#include <QSet>

using namespace tovu;
using namespace tovu::test;

namespace {

class BackEverywhere : public StartupFlow
{
protected:
    // The head manager holds every permission key: the home shows every tile.
    void signInAsHeadManager()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        QApplication::setActiveWindow(root.get());
        typePin(str("6666"));
        ASSERT_TRUE(test::waitUntil([this] { return landedAs(str("Sevara")); }, 20s))
            << pinStatus().toStdString();
    }

    // The page's own Back: the shown back control of the page on top.
    QWidget *backControl() const
    {
        QWidget *page = top();
        if (!page)
            return nullptr;
        for (QWidget *w : page->findChildren<QWidget *>())
            if ((w->objectName() == u"tovuFooterBack" || w->objectName() == u"kdsBack"
                 || w->objectName() == u"back")
                && w->isVisible())
                return w;
        return nullptr;
    }

    enum class Way { backButton, escape };

    // Opens a tile from `home` and leaves its screen the given way; the home shows again.
    void openAndLeave(QWidget *home, const GroupTile &tile, Way way)
    {
        const QString what = tile.label + (way == Way::escape ? str(" (Escape)") : str(" (Back)"));
        Navigator *navigator = root->navigator();
        const int below = navigator->pageCount();
        tile.onTap();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return top() != home && navigator->pageCount() == below + 1
                       && !navigator->topModal();
            },
            20s))
            << what.toStdString();
        opened << (top()->objectName().isEmpty() ? str(top()->metaObject()->className())
                                                 : top()->objectName());
        QWidget *page = top();
        // Once the screen shows its Back, as a person would see it.
        QWidget *back = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (back = backControl()) != nullptr; }, 20s))
            << "no Back on " << what.toStdString();
        if (way == Way::backButton)
            QTest::mouseClick(back, Qt::LeftButton);
        else
            QTest::keyClick(page, Qt::Key_Escape);
        ASSERT_TRUE(
            test::waitUntil([&] { return top() == home && navigator->pageCount() == below; }, 20s))
            << what.toStdString() << " left " << top()->metaObject()->className() << " focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
        EXPECT_TRUE(home->isVisible()) << what.toStdString();
    }

    QStringList opened;
};

// The tiles that run a cash-register or personal action over the home rather than open a screen.
bool isAction(const OfficeRoute &route)
{
    return route.screen.contains(u"Action");
}

TEST_F(BackEverywhere, EveryOfficeHomeTileLeavesWithBackAndWithEscape)
{
    ASSERT_NO_FATAL_FAILURE(signInAsHeadManager());
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);

    QSet<QString> shownLabels;
    for (const TileGroup &group : home->shownGroups())
        for (const GroupTile &tile : group.tiles)
            shownLabels << tile.label;
    QStringList visited;
    for (const OfficeRoute &route : officeRoutes().tiles) {
        if (isAction(route))
            continue;
        const QString label = route.label(OfficeTileLabelInputs{.context = home});
        if (!shownLabels.contains(label))
            continue; // gated off by the venue's capabilities
        for (Way way : {Way::backButton, Way::escape}) {
            // The home may have been rebuilt meanwhile: its tile is looked up afresh.
            const GroupTile *tile = nullptr;
            for (const TileGroup &group : home->shownGroups())
                for (const GroupTile &t : group.tiles)
                    if (t.label == label && !tile)
                        tile = &t;
            ASSERT_NE(tile, nullptr) << label.toStdString();
            const GroupTile copy = *tile;
            ASSERT_NO_FATAL_FAILURE(openAndLeave(home, copy, way));
        }
        visited << label;
    }
    // The list screens that had no way out.
    for (const char *label :
         {"Dishes", "Price lists", "Staff", "Stock", "Purchase orders", "Reports"})
        EXPECT_TRUE(visited.contains(str(label)))
            << label << " " << visited.join(u", ").toStdString();
    // Every tile opens its own screen: none stands in with a page naming it.
    EXPECT_FALSE(opened.contains(str("pendingScreenPage"))) << opened.join(u", ").toStdString();
}

TEST_F(BackEverywhere, EveryScreenOfTheTillToolsLeavesWithBackAndWithEscape)
{
    ASSERT_NO_FATAL_FAILURE(signInAsHeadManager());
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);
    // The tools as the till opens them (its Tools button), over the screen below.
    QCoro::Task<std::optional<QString>> tools
        = officeRoutes().tillTools(home, TovuApi(server.locationId()), home->user());
    ASSERT_TRUE(test::waitUntil([this] { return qobject_cast<HubScreen *>(top()); }, 20s));
    auto *hub = qobject_cast<HubScreen *>(top());

    const HubInputs in = hub->inputs();
    // The switch of user closes the tools rather than opening a screen.
    QSet<QString> actions{toolsL(hub).switchUser};
    for (OfficeTile tile : {OfficeTile::personalShift,
                            OfficeTile::cashIn,
                            OfficeTile::cashOut,
                            OfficeTile::xReport,
                            OfficeTile::shiftToggle,
                            OfficeTile::openDrawer})
        actions << hubTileLabel(hub, tile, in);
    QStringList labels;
    for (const TileGroup &group : hub->shownGroups())
        for (const GroupTile &tile : group.tiles)
            if (!actions.contains(tile.label) && tile.onTap)
                labels << tile.label;
    ASSERT_FALSE(labels.isEmpty());
    for (const QString &label : std::as_const(labels))
        for (Way way : {Way::backButton, Way::escape}) {
            std::optional<GroupTile> tile;
            for (const TileGroup &group : hub->shownGroups())
                for (const GroupTile &t : group.tiles)
                    if (t.label == label && !tile)
                        tile = t;
            ASSERT_TRUE(tile.has_value()) << label.toStdString();
            ASSERT_NO_FATAL_FAILURE(openAndLeave(hub, *tile, way));
        }
    for (const char *label : {"My page", "Receipts & refunds", "Stop list"})
        EXPECT_TRUE(labels.contains(str(label)))
            << label << " " << labels.join(u", ").toStdString();

    // The hub itself goes back to where the till opened it, and Escape on the home keeps it.
    QTest::keyClick(hub, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return top() == home; }, 20s));
    EXPECT_EQ(root->navigator()->pageCount(), 1);
    QTest::keyClick(home, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(top(), home);
}

TEST_F(BackEverywhere, TheTillOfTheOrdersButtonLeavesWithBackAndWithEscape)
{
    ASSERT_NO_FATAL_FAILURE(signInAsHeadManager());
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);
    Navigator *navigator = root->navigator();
    for (Way way : {Way::backButton, Way::escape}) {
        ASSERT_TRUE(test::waitUntil([&] { return home->ordersButton() != nullptr; }, 20s));
        press(home->ordersButton());
        // The first time through, the shift's opening cash and the clock-in question.
        ASSERT_TRUE(test::waitUntil(
            [&] { return qobject_cast<TillScreen *>(top()) || navigator->topModal(); }, 20s));
        if (auto *pad = inModal<NumberPad>())
            press(pad->doneButton());
        ASSERT_TRUE(test::waitUntil(
            [&] {
                if (QWidget *ok = inModal<QWidget>(str("tovuConfirmOk")); ok && ok->isVisible())
                    QTest::mouseClick(ok, Qt::LeftButton);
                return qobject_cast<TillScreen *>(top()) && !navigator->topModal();
            },
            20s));
        QWidget *till = top();
        QWidget *back = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (back = backControl()) != nullptr; }, 20s));
        if (way == Way::backButton)
            QTest::mouseClick(back, Qt::LeftButton);
        else
            QTest::keyClick(till, Qt::Key_Escape);
        ASSERT_TRUE(
            test::waitUntil([&] { return top() == home && navigator->pageCount() == 1; }, 20s))
            << (way == Way::escape ? "Escape" : "Back");
    }
}

} // namespace
