// The family behind the desktop's UI font: found through the font configuration, kept for the
// next start, and used by a start of the program.

#include "memory_preferences.h"
#include "preference_store.h"
#include "test_support.h"
#include "ui_font.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

const QString Generic = QStringLiteral("Sans Serif");

} // namespace

TEST(UiFont, AGenericNameResolvesToAnInstalledFamilyAndAFamilyToItself)
{
    const QStringList installed = QFontDatabase::families(); // reads the configuration
    const QString family = resolveUiFamily(Generic);
    ASSERT_FALSE(family.isEmpty());
    EXPECT_NE(family, Generic);
    EXPECT_TRUE(installed.contains(family)) << family.toStdString();
    EXPECT_EQ(resolveUiFamily(family), QString()) << "an installed family is its own";
    EXPECT_EQ(resolveUiFamily(QString()), QString());
}

TEST(UiFont, TheFamilyFoundIsRememberedForTheSameGenericNameOnly)
{
    test::MemoryPreferenceStore store;
    EXPECT_EQ(rememberedUiFamily(store, Generic), std::nullopt);
    rememberUiFamily(store, Generic, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(rememberedUiFamily(store, Generic), QStringLiteral("DejaVu Sans"));
    // The desktop now names another font: what was found for the old name is not used.
    EXPECT_EQ(rememberedUiFamily(store, QStringLiteral("Cantarell")), std::nullopt);
    // The name has become a family of its own.
    rememberUiFamily(store, Generic, QString());
    EXPECT_EQ(rememberedUiFamily(store, Generic), std::nullopt);
}

// A start of the program keeps what the desktop's font stands for, and the next start, which
// puts that family on its widgets from the beginning, still shows its first screen.
TEST(UiFont, AStartOfTheProgramKeepsTheFamilyForTheNext)
{
    const QString root = test::testRoot() + QStringLiteral("/program");
    QDir().mkpath(root + QStringLiteral("/config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("TOVU_FIRST_PAINT_PROBE"), QStringLiteral("1"));
    const auto start = [&] {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(test::buildPath(QStringLiteral("shell/TOVU_POS")), {});
        EXPECT_TRUE(program.waitForFinished(30000));
        return QString::fromUtf8(program.readAllStandardOutput());
    };
    EXPECT_TRUE(start().contains(QStringLiteral("first paint: welcomeScreen")));

    const QString generic = QApplication::font().family();
    const QString expected = (QFontDatabase::families(), resolveUiFamily(generic));
    {
        QtPreferenceStore store(root + QStringLiteral("/config/Tovu/TovuPOS/preferences.db"));
        EXPECT_EQ(store.getStringList(QStringLiteral("tovu.shell.uiFontFamily")),
                  QStringList({generic, expected}));
    }
    EXPECT_TRUE(start().contains(QStringLiteral("first paint: welcomeScreen")));
}
