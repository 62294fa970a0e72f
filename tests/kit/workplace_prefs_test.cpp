// Workplace preferences: what a stored value does at load, per-user text sizes, and that every
// setter notifies first and stores what a restart reads back.

#include "format.h"
#include "test_support.h"
#include "workplace_prefs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Puts raw values into a fake preference store, lets the shared instance read them, and checks the
// getters, the changed signal and the money formatting that follows them. Device-wide values come
// in through load(), while text sizes come in through setActiveUser(), which reads the key of that
// user. The fake store outlives resetInstanceForTests(), so a reset followed by load() plays a
// restart. A spy or listener belongs to one instance and has to be attached after the last reset.
class WorkplacePrefsTest : public ::testing::Test
{
protected:
    // The test main made the preferences fresh (every test seam is reset before each test).
    void TearDown() override { WorkplacePrefs::resetInstanceForTests(); }

    // Asked for anew on each call: several tests reset the instance midway, and a kept reference
    // would not follow that.
    WorkplacePrefs &prefs() { return *WorkplacePrefs::instance(); }
    test::FakePlugins plugins;
};

TEST_F(WorkplacePrefsTest, StartsWithTheInitialValues)
{
    EXPECT_FALSE(prefs().activeUserId());
    EXPECT_EQ(prefs().textScale(), 1.0);
    EXPECT_EQ(prefs().tileSize(), TileSize::medium);
    EXPECT_TRUE(prefs().showPrices());
    EXPECT_EQ(prefs().moneySeparator(), MoneySeparator::space);
}

TEST_F(WorkplacePrefsTest, LoadTakesOnlyValidTileSizes)
{
    struct Case
    {
        qint64 stored;
        TileSize expected;
    };
    // 0 and 2 are taken; 3 and -1 lie just outside the range and leave the initial medium.
    for (const Case c : {Case{0, TileSize::small},
                         Case{2, TileSize::large},
                         Case{3, TileSize::medium},
                         Case{-1, TileSize::medium}}) {
        // Without a fresh instance, the large from the row before could stay in place when 3 is
        // ignored, and the fallback would not be tested.
        WorkplacePrefs::resetInstanceForTests();
        plugins.preferences->setInt(QStringLiteral("tovu.tileSize"), c.stored);
        prefs().load();
        EXPECT_EQ(prefs().tileSize(), c.expected) << c.stored;
    }
}

TEST_F(WorkplacePrefsTest, LoadTakesSeparatorNamesExactlyAndHandsThemToFormatting)
{
    struct Case
    {
        const char *stored;
        MoneySeparator expected;
        const char *groupSeparator;
    };
    // The match is case-sensitive: "Comma" is no known name, so the initial space stays, as it
    // does for a tab character.
    for (const Case c : {Case{"comma", MoneySeparator::comma, ","},
                         Case{"none", MoneySeparator::none, ""},
                         Case{"apostrophe", MoneySeparator::apostrophe, "'"},
                         Case{"Comma", MoneySeparator::space, " "},
                         Case{"\t", MoneySeparator::space, " "}}) {
        WorkplacePrefs::resetInstanceForTests();
        plugins.preferences->setString(QStringLiteral("tovu.moneySeparator"),
                                       QString::fromLatin1(c.stored));
        prefs().load();
        EXPECT_EQ(prefs().moneySeparator(), c.expected) << c.stored;
        EXPECT_EQ(groupSeparator(), QString::fromLatin1(c.groupSeparator)) << c.stored;
    }
}

TEST_F(WorkplacePrefsTest, FullLoadNotifiesOncePerTakenValue)
{
    plugins.preferences->setInt(QStringLiteral("tovu.tileSize"), 0);
    plugins.preferences->setString(QStringLiteral("tovu.moneySeparator"), QStringLiteral("dot"));
    plugins.preferences->setBool(QStringLiteral("tovu.showPrices"), false);
    // Attached after the values are stored and before load(), so it counts what load() emits. The
    // three values all differ from the initial ones.
    QSignalSpy spy(&prefs(), &WorkplacePrefs::changed);
    prefs().load();
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(prefs().showPrices());
    // The amount is in hundredths: 6500000 is 65000 whole units, grouped here with the loaded dot.
    EXPECT_EQ(formatMoney(6500000), QStringLiteral("65.000"));
}

TEST_F(WorkplacePrefsTest, TextSizeIsPerUserAndOnlyOneOfTheFourSizes)
{
    plugins.preferences->setDouble(QStringLiteral("tovu.textScale.u-1"), 1.3);
    plugins.preferences->setDouble(QStringLiteral("tovu.textScale.u-2"), 1.2);

    QSignalSpy spy(&prefs(), &WorkplacePrefs::changed);
    // The switch alone reads the stored size; load() is not needed for it.
    prefs().setActiveUser(QStringLiteral("u-1"));
    EXPECT_EQ(prefs().textScale(), 1.3);
    prefs().setActiveUser(QStringLiteral("u-1")); // same user: nothing read, nothing notified
    EXPECT_EQ(spy.count(), 1);

    prefs().setActiveUser(QStringLiteral("u-2")); // a stored 1.2 is no size
    EXPECT_EQ(prefs().textScale(), 1.0);
    prefs().setTextScale(1.2);
    EXPECT_EQ(prefs().textScale(), 1.0);
    // One signal per switch of user so far; the refused 1.2 added none.
    EXPECT_EQ(spy.count(), 2);

    prefs().setTextScale(0.85);
    EXPECT_EQ(plugins.preferences->getDouble(QStringLiteral("tovu.textScale.u-2")), 0.85);
    // The 0.85 went under the key of u-2, so u-1 still gets 1.3 back.
    prefs().setActiveUser(QStringLiteral("u-1"));
    EXPECT_EQ(prefs().textScale(), 1.3);
}

TEST_F(WorkplacePrefsTest, TextSizeBeforeAnyUserIsKeptInMemoryOnly)
{
    prefs().setTextScale(1.15);
    EXPECT_EQ(prefs().textScale(), 1.15);
    for (const QString &key : plugins.preferences->keys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("tovu.textScale"))) << key.toStdString();
    // The switch drops the 1.15 held in memory; nothing is stored for u-9, so the size returns to
    // 1.0.
    prefs().setActiveUser(QStringLiteral("u-9"));
    EXPECT_EQ(prefs().textScale(), 1.0);
}

TEST_F(WorkplacePrefsTest, DeviceSettersNotifyBeforeWritingAndSurviveARestart)
{
    int notified = 0;
    QObject::connect(&prefs(), &WorkplacePrefs::changed, [&] {
        ++notified;
        // The stored value is still the old one while listeners run.
        EXPECT_FALSE(plugins.preferences->contains(QStringLiteral("tovu.moneySeparator")));
    });
    prefs().setMoneySeparator(MoneySeparator::none);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(formatMoney(6500000), QStringLiteral("65000"));
    // Setting the value already held is silent, so the count stays at 1.
    prefs().setMoneySeparator(MoneySeparator::none);
    EXPECT_EQ(notified, 1);
    // The listener expects no stored separator, which is no longer true; left connected, it would
    // fail on the setters below.
    QObject::disconnect(&prefs(), nullptr, nullptr, nullptr);
    prefs().setTileSize(TileSize::large);
    prefs().setShowPrices(false);

    WorkplacePrefs::resetInstanceForTests();
    prefs().load();
    EXPECT_EQ(prefs().moneySeparator(), MoneySeparator::none);
    EXPECT_EQ(prefs().tileSize(), TileSize::large);
    EXPECT_FALSE(prefs().showPrices());
    // No grouping is an empty string, and in Qt a null QString compares equal to an empty one.
    EXPECT_EQ(groupSeparator(), QString());
}

// The separator is an argument here, so the samples do not depend on the current preference and
// need no fixture.
TEST(MoneySeparatorTest, SamplesAreSixtyFiveThousand)
{
    EXPECT_EQ(moneySeparatorSample(MoneySeparator::space), QStringLiteral("65 000"));
    EXPECT_EQ(moneySeparatorSample(MoneySeparator::comma), QStringLiteral("65,000"));
    EXPECT_EQ(moneySeparatorSample(MoneySeparator::dot), QStringLiteral("65.000"));
    EXPECT_EQ(moneySeparatorSample(MoneySeparator::apostrophe), QStringLiteral("65'000"));
    EXPECT_EQ(moneySeparatorSample(MoneySeparator::none), QStringLiteral("65000"));
}

} // namespace
