#include "build_config.h"
#include "system_library.h"

#include <nettle/sha2.h>

#include <gtest/gtest.h>

#include <array>

using namespace tovu;

// The libraries opened on first use are found under the names the build wrote down, and a library
// or a function that is not there says so instead of handing out a null function to call.
TEST(SystemLibrary, OpensTheConfiguredLibrariesAndNamesWhatIsMissing)
{
    const SystemLibrary nettle(build::NettleLibrary);
    auto *init = nettle.function<decltype(nettle_sha256_init)>("nettle_sha256_init");
    auto *update = nettle.function<decltype(nettle_sha256_update)>("nettle_sha256_update");
    auto *digest = nettle.function<decltype(nettle_sha256_digest)>("nettle_sha256_digest");
    ASSERT_TRUE(init && update && digest) << nettle.error().toStdString();
    sha256_ctx ctx;
    init(&ctx);
    update(&ctx, 3, reinterpret_cast<const uint8_t *>("abc"));
    std::array<uint8_t, SHA256_DIGEST_SIZE> out{};
    digest(&ctx, out.size(), out.data());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size())).toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    const SystemLibrary qrencode(build::QrencodeLibrary);
    EXPECT_NE(qrencode.function<void()>("QRcode_free"), nullptr) << qrencode.error().toStdString();

    EXPECT_EQ(nettle.function<void()>("no_such_function"), nullptr);
    EXPECT_TRUE(nettle.error().contains(QStringLiteral("no_such_function")));

    const SystemLibrary missing("libtovu-no-such-library.so.1");
    EXPECT_EQ(missing.function<void()>("anything"), nullptr);
    EXPECT_TRUE(missing.error().contains(QStringLiteral("libtovu-no-such-library.so.1")));
}
