// Runs without the test support library, which links the network module: this program starts
// as the till does, with App alone.

#include "network_module.h"
#include "printer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace tovu;

namespace {

bool loaded(const char *soname)
{
    void *handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

// A start loads neither the network module nor Qt Network; the first user of the network opens
// the module from beside App, and its hooks are set from then on.
TEST(NetworkModule, OpensOnFirstUseOnly)
{
    EXPECT_FALSE(loaded("libQt6Network.so.6"));
    EXPECT_FALSE(loaded("libtovu_network.so"));

    EXPECT_NE(printerSocketHook().get(), nullptr);
    EXPECT_TRUE(loaded("libtovu_network.so"));
    EXPECT_TRUE(loaded("libQt6Network.so.6"));
    EXPECT_TRUE(openNetworkModule());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
