// The screen settings panel: each chip goes straight to the setting's owner, the marks follow the
// owners whoever changes them, and closing keeps every choice.

#include "till_screen_settings.h"

#include "i18n/general_l10n.h"
#include "tap_sound.h"
#include "virtual_keyboard.h"
#include "workplace_prefs.h"

#include "printers.h"
#include "till/till_dialogs_fixture.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;
using namespace Qt::StringLiterals;

namespace {

// Each test gets the panel opened through showScreenSettings() over fresh WorkplacePrefs and
// TapSound singletons, taps chips by row and index, then checks the owner's value, the stored
// preference or the mark. The call stays pending while the panel is up, so a test that closes the
// panel waits on pending.
class ScreenSettings : public test::TillDialogTest
{
protected:
    void SetUp() override
    {
        test::TillDialogTest::SetUp();
        WorkplacePrefs::resetInstanceForTests();
        TapSound::resetInstance();
        WorkplacePrefs::instance()->load();
        // Set before the panel opens: the text scale is kept per user, and the tests look for it
        // under a key ending in u7.
        WorkplacePrefs::instance()->setActiveUser(QStringLiteral("u7"));
        pending = std::make_unique<Pending<bool>>(opened());
        panel = inModal<ScreenSettingsPanel>();
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        pending.reset();
        WorkplacePrefs::resetInstanceForTests();
        TapSound::resetInstance();
        test::TillDialogTest::TearDown();
    }
    QCoro::Task<bool> opened()
    {
        co_await showScreenSettings(root);
        co_return true;
    }
    // The index of the marked chip of a row; -1 when none, -2 when more than one.
    int marked(int row) const
    {
        int found = -1;
        const QList<Chip *> chips = panel->rowChips(row);
        // With chips 0 and 2 marked, found goes from -1 to 0 and then to -2. It never returns to
        // -1, so further marked chips leave it at -2.
        for (int i = 0; i < chips.size(); ++i)
            if (chips.at(i)->isSelected())
                found = found == -1 ? i : -2;
        return found;
    }
    void tap(int row, int index)
    {
        QList<Chip *> chips = panel->rowChips(row);
        // A failed ASSERT leaves only this helper; the calling test goes on after it.
        ASSERT_LT(index, chips.size());
        QTest::mouseClick(chips.at(index), Qt::LeftButton);
        QApplication::processEvents();
    }

    std::unique_ptr<Pending<bool>> pending;
    ScreenSettingsPanel *panel = nullptr;
};

TEST_F(ScreenSettings, ChipsShowAndStoreEverySetting)
{
    EXPECT_EQ(textScaleLabel(0.85), u"85 %");
    EXPECT_EQ(textScaleLabel(1.15), u"115 %");
    const QStringList scaleLabels{u"85 %"_s, u"100 %"_s, u"115 %"_s, u"130 %"_s};
    QStringList shown;
    for (Chip *c : panel->rowChips(0))
        shown << c->label();
    EXPECT_EQ(shown, scaleLabels);
    // The marks before any tap: 100 % text, the middle tile size, and the first chip for tap
    // sound, prices and keyboard.
    EXPECT_EQ(marked(0), 1);
    EXPECT_EQ(marked(1), 1);
    EXPECT_EQ(marked(2), 0);
    EXPECT_EQ(marked(3), 0);
    EXPECT_EQ(marked(4), 0);

    tap(0, 3);
    EXPECT_DOUBLE_EQ(WorkplacePrefs::instance()->textScale(), 1.3);
    EXPECT_EQ(plugins.preferences->getDouble(u"tovu.textScale.u7"_s), std::optional<double>(1.3));
    tap(1, 2);
    EXPECT_EQ(WorkplacePrefs::instance()->tileSize(), TileSize::large);
    // Tile size and prices are stored under keys without a user id, unlike the text scale.
    EXPECT_EQ(plugins.preferences->getInt(u"tovu.tileSize"_s), std::optional<qint64>(2));
    tap(3, 1);
    EXPECT_FALSE(WorkplacePrefs::instance()->showPrices());
    EXPECT_EQ(plugins.preferences->getBool(u"tovu.showPrices"_s), std::optional<bool>(false));
    tap(4, 1);
    ASSERT_TRUE(test::waitUntil(
        [] { return VirtualKeyboard::instance()->mode() == KeyboardMode::Always; }));
    EXPECT_EQ(marked(0), 3);
    EXPECT_EQ(marked(1), 2);
    EXPECT_EQ(marked(3), 1);
    EXPECT_EQ(marked(4), 1);

    // Done closes; the choices stay.
    QTest::mouseClick(panel->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(pending->wait());
    EXPECT_DOUBLE_EQ(WorkplacePrefs::instance()->textScale(), 1.3);
}

TEST_F(ScreenSettings, TapSoundClicksOnlyWhenSwitchedOnAndTheMarkedChipIsANoOp)
{
    // Forgets whatever was played so far, so the counts below come from these taps alone.
    plugins.audio->played.clear();
    tap(2, 0); // already on
    EXPECT_TRUE(plugins.audio->played.isEmpty());
    tap(2, 1);
    EXPECT_FALSE(TapSound::instance()->enabled());
    EXPECT_TRUE(plugins.audio->played.isEmpty());
    EXPECT_EQ(marked(2), 1);
    tap(2, 0);
    EXPECT_TRUE(TapSound::instance()->enabled());
    // Switching off was silent and switching on clicks once, so both taps together give 1.
    EXPECT_EQ(plugins.audio->played.size(), 1);

    // Only the keys are compared, so a needless write shows up only while the tile size is not
    // stored yet; no earlier step here sets it.
    const QStringList before = plugins.preferences->keys();
    tap(1, 1); // the marked tile size
    EXPECT_EQ(plugins.preferences->keys(), before);
}

TEST_F(ScreenSettings, MarksFollowChangesMadeElsewhere)
{
    WorkplacePrefs::instance()->setTileSize(TileSize::small);
    TapSound::instance()->setEnabled(false);
    QApplication::processEvents();
    EXPECT_EQ(marked(1), 0);
    EXPECT_EQ(marked(2), 1);
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(pending->wait());
    EXPECT_EQ(WorkplacePrefs::instance()->tileSize(), TileSize::small);
}

} // namespace
