// The stored device identity: what saving and clearing keep.

#include "device_pairing.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

TEST(DevicePairingTest, ClearForgetsThePairingButKeepsTheRegionBase)
{
    // The calls are static and the token is kept in these fake preferences, so the fakes must
    // exist before the first save.
    test::FakePlugins plugins;
    DevicePairing::saveRegionBase(QStringLiteral("http://127.0.0.1:1"));
    DevicePairing::saveLocationId(QStringLiteral("loc-1"), QStringLiteral("dev-1"));
    DevicePairing::saveToken(QStringLiteral("tok"));
    DevicePairing::clear();
    // The region base is saved before the clear and must outlive it, while the location, the
    // device id and the token go.
    EXPECT_EQ(DevicePairing::readRegionBase(), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_FALSE(DevicePairing::readLocationId());
    EXPECT_FALSE(DevicePairing::readDeviceId());
    EXPECT_FALSE(DevicePairing::readToken());
}

TEST(DevicePairingTest, SavingALocationWithoutADeviceIdKeepsTheOldOne)
{
    test::FakePlugins plugins;
    DevicePairing::saveLocationId(QStringLiteral("loc-1"), QStringLiteral("dev-1"));
    // Leaving out the device id means "unchanged", not "none": the location moves to loc-2 while
    // dev-1 stays.
    DevicePairing::saveLocationId(QStringLiteral("loc-2"));
    EXPECT_EQ(DevicePairing::readLocationId(), QStringLiteral("loc-2"));
    EXPECT_EQ(DevicePairing::readDeviceId(), QStringLiteral("dev-1"));
    DevicePairing::saveLocationId(QStringLiteral("loc-3"), QStringLiteral("dev-3"));
    EXPECT_EQ(DevicePairing::readDeviceId(), QStringLiteral("dev-3"));
}

TEST(DevicePairingTest, SavingNoTokenRemovesTheStoredOne)
{
    test::FakePlugins plugins;
    DevicePairing::saveToken(QStringLiteral("tok"));
    DevicePairing::saveToken(std::nullopt);
    EXPECT_FALSE(DevicePairing::readToken());
    // Looks in the preferences themselves: the key has to be gone, not merely stored with an empty
    // text.
    EXPECT_FALSE(plugins.preferences->contains(QStringLiteral("tovu.device.token")));
}

} // namespace
