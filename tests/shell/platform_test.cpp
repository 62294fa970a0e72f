#include "platform_qt.h"
#include "printers.h"
#include "test_support.h"

#include <QFile>

#include <QWidget>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tovu;

namespace {
QString prefsPath()
{
    return test::testRoot() + QStringLiteral("/config/prefs.ini");
}
} // namespace

TEST(PreferenceStore, RoundTripsEveryKindAcrossARestart)
{
    const QStringList texts{QStringLiteral("plain"),
                            QStringLiteral("a, b"),
                            QStringLiteral("\"quoted\""),
                            QStringLiteral("@at"),
                            QStringLiteral(" leading"),
                            QStringLiteral("true"),
                            QStringLiteral("Касса №1"),
                            QString()};
    {
        QtPreferenceStore store(prefsPath());
        for (int i = 0; i < texts.size(); ++i)
            store.setString(QStringLiteral("tovu.text.%1").arg(i), texts.at(i));
        store.setInt(QStringLiteral("tovu.int"), 9007199254740993LL);
        store.setInt(QStringLiteral("tovu.negative"), -42);
        store.setBool(QStringLiteral("tovu.yes"), true);
        store.setBool(QStringLiteral("tovu.no"), false);
        store.setDouble(QStringLiteral("tovu.scale"), 1.25);
        store.setStringList(QStringLiteral("tovu.list"),
                            {QStringLiteral("a"), QStringLiteral("b,c")});
        store.setStringList(QStringLiteral("tovu.one"), {QStringLiteral("only")});
        store.setStringList(QStringLiteral("tovu.none"), {});
        store.setString(QStringLiteral("tovu.offline.loc-1.outbox"), QStringLiteral("[{\"a\":1}]"));
    }
    QtPreferenceStore store(prefsPath());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(store.getString(QStringLiteral("tovu.text.%1").arg(i))
                      .value_or(QStringLiteral("<absent>")),
                  texts.at(i));
    EXPECT_EQ(store.getInt(QStringLiteral("tovu.int")), 9007199254740993LL);
    EXPECT_EQ(store.getInt(QStringLiteral("tovu.negative")), -42);
    EXPECT_EQ(store.getBool(QStringLiteral("tovu.yes")), true);
    EXPECT_EQ(store.getBool(QStringLiteral("tovu.no")), false);
    EXPECT_EQ(store.getDouble(QStringLiteral("tovu.scale")), 1.25);
    EXPECT_EQ(store.getStringList(QStringLiteral("tovu.list")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b,c")}));
    EXPECT_EQ(store.getStringList(QStringLiteral("tovu.one")), QStringList{QStringLiteral("only")});
    EXPECT_EQ(
        store.getStringList(QStringLiteral("tovu.none")).value_or(QStringList{QStringLiteral("x")}),
        QStringList{});
    EXPECT_EQ(store.getString(QStringLiteral("tovu.offline.loc-1.outbox")),
              QStringLiteral("[{\"a\":1}]"));
    EXPECT_FALSE(store.getString(QStringLiteral("tovu.absent")).has_value());
    EXPECT_FALSE(store.getBool(QStringLiteral("tovu.text.0")).has_value());
    EXPECT_FALSE(store.getInt(QStringLiteral("tovu.text.0")).has_value());

    store.remove(QStringLiteral("tovu.int"));
    QtPreferenceStore again(prefsPath());
    EXPECT_FALSE(again.contains(QStringLiteral("tovu.int")));
}

TEST(PreferenceStore, FileIsReadableByTheOwnerOnly)
{
    const auto mode = [] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(prefsPath()).constData(), &st) == 0 ? int(st.st_mode & 0777)
                                                                            : -1;
    };
    QtPreferenceStore store(prefsPath());
    EXPECT_EQ(mode(), 0600); // before anything is written
    store.setString(QStringLiteral("tovu.device.token"), QStringLiteral("secret"));
    EXPECT_EQ(mode(), 0600);
    for (int i = 0; i < 3; ++i) // and after the file was rewritten
        store.setInt(QStringLiteral("tovu.n"), i);
    EXPECT_EQ(mode(), 0600);
}

TEST(PreferenceStore, AnEmptyLockLeftByAKilledWriterIsCleared)
{
    // A writer killed before it wrote its process id into the lock leaves the file empty.
    QFile lock(prefsPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    QtPreferenceStore store(prefsPath());
    EXPECT_FALSE(QFile::exists(prefsPath() + QStringLiteral(".lock")));
    store.setString(QStringLiteral("tovu.after.crash"), QStringLiteral("written"));
    EXPECT_EQ(QtPreferenceStore(prefsPath()).getString(QStringLiteral("tovu.after.crash")),
              QStringLiteral("written"));
}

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
