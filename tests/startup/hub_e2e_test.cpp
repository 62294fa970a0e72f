// The till's tools and the device settings end to end, offscreen, against the in-process
// stand-in: the cashier's PIN, the office home's Orders button to the till, Tools with the open
// shift's header, Switch user and another staff member's PIN back on the same till; and on the
// lock screen the device menu's Device settings switching every screen to English.

#include "startup/startup_fixture.h"

#include "hub_screen.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "login_screen.h"
#include "till_bottom_bar.h"
#include "till_dialogs.h"
#include "till_product_board.h"
#include "till_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QRegularExpression>

using namespace tovu;
using namespace tovu::test;

namespace {

class HubFlow : public StartupFlow
{
protected:
    // Cyrillic left on the window's visible texts.
    QStringList russianLeft() const
    {
        static const QRegularExpression cyrillic(str("[\\x{0400}-\\x{04FF}]"));
        QStringList out;
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (!w->isVisible() || w->objectName().startsWith(u"languageChip_"))
                continue;
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *bar = qobject_cast<BarButton *>(w))
                text = bar->label();
            else if (auto *button = qobject_cast<QPushButton *>(w))
                text = button->text();
            else if (auto *kit = qobject_cast<KitText *>(w))
                text = kit->text();
            if (cyrillic.match(text).hasMatch())
                out << text + u" ⟵ " + w->objectName();
        }
        return out;
    }
};

TEST_F(HubFlow, ToolsShowTheOpenShiftAndSwitchUserHandsTheTillToAnotherCashier)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("3333"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Madina")); }, 20s));
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return home->ordersButton() != nullptr; }, 20s));
    press(home->ordersButton());
    // The shift's opening cash, then the clock-in question, then the till.
    ASSERT_TRUE(waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 20s));
    press(inModal<NumberPad>()->doneButton());
    ASSERT_TRUE(waitUntil([] { return OfflineStore::instance().shiftId().has_value(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")) != nullptr; }, 20s));
    press(inModal<QWidget>(str("tovuConfirmOk")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
    QPointer<TillScreen> till = qobject_cast<TillScreen *>(top());

    auto *bar = qobject_cast<TillBottomBarView *>(till->bottomBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bar->rowButton(str("tools")) != nullptr; }, 20s))
        << bar->shownIds().join(u' ').toStdString();
    press(bar->rowButton(str("tools")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HubScreen *>(top()) != nullptr; }, 20s));
    auto *hub = qobject_cast<HubScreen *>(top());
    const auto groupNamed = [hub](const char *id) -> const TileGroup * {
        for (const TileGroup &g : hub->shownGroups())
            if (g.id == QLatin1String(id))
                return &g;
        return nullptr;
    };
    // The open shift's header, and the cashier clocked in on the way.
    ASSERT_NE(groupNamed("cashRegister"), nullptr);
    EXPECT_TRUE(groupNamed("cashRegister")->subtitle->startsWith(str("Shift open since ")))
        << groupNamed("cashRegister")->subtitle->toStdString();
    EXPECT_TRUE(groupNamed("cashRegister")->subtitle->contains(str("Cashier: Madina")));
    ASSERT_TRUE(waitUntil(
        [&] { return groupNamed("personal")->subtitle->startsWith(str("On shift since")); }, 20s))
        << groupNamed("personal")->subtitle->toStdString();

    const GroupTile *switchUser = nullptr;
    for (const GroupTile &t : groupNamed("cashRegister")->tiles)
        if (t.label == u"Switch user")
            switchUser = &t;
    ASSERT_NE(switchUser, nullptr);
    switchUser->onTap();
    // The till locks: the PIN screen over it, and the next staff member's PIN lands on it.
    ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s));
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([&] { return till && top() == till; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return till->state().user().id == u"u-manager"; }, 20s));
    EXPECT_EQ(till->state().user().name, str("Aziz Rakhimov"));
    // Below the till now stands the new cashier's own home: nothing of the previous one's.
    {
        Navigator *navigator = root->navigator();
        EXPECT_EQ(navigator->sessionUserId(), str("u-manager"));
        ASSERT_EQ(navigator->pageCount(), 2);
        auto *below = qobject_cast<CabinetScreen *>(navigator->pages().first());
        ASSERT_NE(below, nullptr);
        EXPECT_EQ(below->user().id, str("u-manager"));
    }

    // Back from the tools leaves the till as it was: no lock.
    press(bar->rowButton(str("tools")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HubScreen *>(top()) != nullptr; }, 20s));
    hub = qobject_cast<HubScreen *>(top());
    press(hub->findChild<OfficeFooterBar *>()->backButton());
    ASSERT_TRUE(waitUntil([&] { return top() == till; }, 20s));
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(top(), till.data());
    EXPECT_EQ(till->state().user().id, str("u-manager"));
}

TEST_F(HubFlow, DeviceSettingsEnglishTurnsEveryScreenEnglish)
{
    ASSERT_NO_FATAL_FAILURE(startProgram("ru"));
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    click("deviceMenuButton");
    ASSERT_TRUE(waitUntil([this] { return topModal() != nullptr; }, 5s));
    press(inModal<QPushButton>(str("deviceMenuRow1")));
    ASSERT_TRUE(waitUntil([this] { return inModal<QPushButton>(str("languageChip_en")); }, 5s));
    EXPECT_EQ(inModal<QLabel>(str("deviceLanguageCaption"))->text(), str("Язык интерфейса"));
    press(inModal<QPushButton>(str("languageChip_en")));
    ASSERT_TRUE(waitUntil([this] { return root->localeController()->code() == u"en"; }, 5s));
    waitUntil([] { return false; }, 100ms);
    // The sheet and the lock screen under it, at once.
    EXPECT_EQ(inModal<QLabel>(str("deviceLanguageCaption"))->text(), str("Interface language"));
    EXPECT_EQ(russianLeft(), QStringList());
    requestModalBack(inModal<QLabel>(str("deviceLanguageCaption")));
    ASSERT_TRUE(waitUntil([this] { return topModal() == nullptr; }, 5s));
    EXPECT_EQ(russianLeft(), QStringList());

    // The choice is stored: the office home after the PIN, and a program start, read English.
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s));
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(russianLeft(), QStringList());
    ASSERT_NO_FATAL_FAILURE(startProgram(nullptr));
    ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s));
    EXPECT_EQ(root->localeController()->code(), str("en"));
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(russianLeft(), QStringList());
}

} // namespace
