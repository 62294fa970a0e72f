#include "media_module.h"
#include "platform_qt.h"
#include "printers.h"
#include "test_support.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace tovu;

namespace {
QString prefsPath()
{
    return test::testRoot() + QStringLiteral("/config/preferences.db");
}
} // namespace

TEST(PackageInfo, GivesVersionPlusBuild)
{
    test::FakePackageInfo fake;
    EXPECT_EQ(fake.versionHeader(), QStringLiteral("1.2.3+45"));
    QtPackageInfo real;
    EXPECT_EQ(real.versionHeader(), real.version() + QStringLiteral("+") + real.buildNumber());
    EXPECT_FALSE(real.version().isEmpty());
    EXPECT_FALSE(real.buildNumber().isEmpty());
}

TEST(PlatformPlugins, EveryWindowGetsAllNinePluginsInOrder)
{
    QWidget window;
    PlatformPlugins registry;
    registerPlatformPlugins(registry, &window, std::make_unique<QtMultiWindow>(), prefsPath());
    EXPECT_EQ(registry.keys(),
              (QStringList{QStringLiteral("tovu.audio_player"),
                           QStringLiteral("tovu.multi_window"),
                           QStringLiteral("tovu.file_picker"),
                           QStringLiteral("tovu.package_info"),
                           QStringLiteral("tovu.printing"),
                           QStringLiteral("tovu.display_info"),
                           QStringLiteral("tovu.preference_store"),
                           QStringLiteral("tovu.url_opener"),
                           QStringLiteral("tovu.window_control")}));
    EXPECT_NE(registry.audio(), nullptr);
    EXPECT_NE(registry.multiWindow(), nullptr);
    EXPECT_NE(registry.filePicker(), nullptr);
    EXPECT_NE(registry.packageInfo(), nullptr);
    EXPECT_NE(registry.printing(), nullptr);
    EXPECT_NE(registry.displayInfo(), nullptr);
    EXPECT_NE(registry.preferences(), nullptr);
    EXPECT_NE(registry.urlOpener(), nullptr);
    EXPECT_NE(registry.windowControl(), nullptr);
    EXPECT_TRUE(registry.displayInfo()->primaryDisplay().has_value());

    registry.windowControl()->setTitle(QStringLiteral("Касса"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Касса"));
    registry.windowControl()->setBounds(QRect(10, 20, 300, 200));
    EXPECT_EQ(registry.windowControl()->bounds().size(), QSize(300, 200));
}

TEST(MediaModule, SoundAndPdfPrintingLoadOnFirstUse)
{
    // The module is not loaded by the start; the first sound or print loads it.
    ASSERT_NE(mediaModule(), nullptr);
    EXPECT_NE(mediaModule()->createAudioPlayer, nullptr);
    EXPECT_NE(mediaModule()->createPrinting, nullptr);

    // Without an audio device a sound stays silent; a document that is not a PDF is not printed.
    QtAudioPlayer player;
    player.play(QStringLiteral(":/sounds/click.wav"), 0.5);
    player.stop();
    QWidget window;
    QtPrinting printing(&window);
    EXPECT_FALSE(test::await(printing.printPdf(QByteArray("not a document"), QStringLiteral("x"))));
}
