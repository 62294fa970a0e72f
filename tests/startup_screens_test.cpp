// Pictures of the welcome, pairing and lock screens in three languages (one right to left), for
// looking at; the checks are the direction and that every text fits its label.

#include "api.h"
#include "api_base.h"
#include "device_pairing.h"
#include "i18n.h"
#include "main.h"
#include "navigator.h"
#include "offline_store.h"
#include "printers.h"
#include "standin_server.h"
#include "startup_hub.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// Labels and buttons whose text is wider than the widget shows them clipped.
QStringList clippedTexts(QWidget *page)
{
    QStringList out;
    for (QLabel *label : page->findChildren<QLabel *>()) {
        // Hidden labels are not on the picture, and rich text holds markup that would be measured
        // as if it were shown. Wrapped labels are judged by height in the next loop.
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()
            || label->textFormat() == Qt::RichText)
            continue;
        // The width is taken one line at a time, so a label with a short and a too long line
        // reports just the long one.
        const QStringList lines = label->text().split(u'\n');
        for (const QString &line : lines)
            if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                out << line;
    }
    // A wrapped label shorter than its wrapped text is cut at the bottom.
    for (QLabel *label : page->findChildren<QLabel *>()) {
        // heightForWidth gives the height the wrapped text needs at the present width. One pixel
        // is allowed for: a 40 pixel label passes when it needs 41 and is reported when it needs
        // 42.
        if (label->isVisible() && label->wordWrap() && !label->text().isEmpty()
            && label->heightForWidth(label->width()) > label->height() + 1)
            out << label->text();
    }
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        const QStringList lines = button->text().split(u'\n');
        for (const QString &line : lines)
            if (button->fontMetrics().horizontalAdvance(line) > button->width())
                out << line;
    }
    return out;
}

// The parameter is the language code: it sets the locale, names the pictures and decides the
// expected direction. The store and the overrides are process-wide, so SetUp and TearDown reset
// them around each language.
class StartupScreens : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        OfflineStore::resetInstanceForTests();
        DeviceStore::setCurrent(nullptr);
        ASSERT_NE(server.listen(), 0);
        overrideRegionBases(std::pair{server.baseUrl(), str("http://127.0.0.2:9")});
        overrideDeviceRegionCode(std::optional<QString>(str("UZ")));
        QDir().mkpath(test::artifactsDir());
        // The function is handed over, not a hub: startProgram replaces the store later, and
        // loopbackHub looks up the store in use when it is called.
        setLanHubSource(test::loopbackHub);
    }

    void TearDown() override
    {
        // The program goes first, while the store and settings it ran with are still in place.
        root.reset();
        setLanHubSource({});
        OfflineStore::resetInstanceForTests();
        DeviceStore::setCurrent(nullptr);
        overrideRegionBases(std::nullopt);
        overrideDeviceRegionCode(std::nullopt);
        setCurrentDeviceId(std::nullopt);
        setCurrentDeviceToken(std::nullopt);
    }

    // Also serves as a restart: the old program and then its store go before appMain builds a new
    // one. A failed assertion leaves just this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void startProgram()
    {
        root.reset();
        OfflineStore::resetInstanceForTests();
        root.reset(qobject_cast<TovuNativeApp *>(appMain({}, plugins.registry)));
        ASSERT_NE(root, nullptr);
        root->resize(1024, 720);
        root->show();
        test::await(root->localeController()->setLocale(str(GetParam())));
    }

    bool topIs(const char *name) const
    {
        QWidget *page = root->navigator()->topPage();
        return page && page->objectName() == QLatin1String(name);
    }

    void shoot(const char *screen)
    {
        ASSERT_TRUE(test::waitUntil([this, screen] { return topIs(screen); }, 5s)) << screen;
        // Let pending layouts and the language change settle before the picture.
        test::waitUntil([] { return false; }, 50ms);
        // For instance startup_welcomeScreen_ru.png; the language in the name keeps the three runs
        // from overwriting each other.
        const QString file = test::artifactsDir() + QStringLiteral("/startup_%1_%2.png")
                                                        .arg(str(screen), str(GetParam()));
        EXPECT_TRUE(root->grab().save(file)) << file.toStdString();
        EXPECT_EQ(clippedTexts(root->navigator()->topPage()), QStringList()) << screen;
        const bool rtl = QLatin1String(GetParam()) == QLatin1String("ar");
        EXPECT_EQ(root->navigator()->topPage()->layoutDirection(),
                  rtl ? Qt::RightToLeft : Qt::LeftToRight)
            << screen;
    }

    test::FakePlugins plugins;
    standin::StandinServer server;
    std::unique_ptr<TovuNativeApp> root;
};

// With no location saved the program must open on the welcome screen; once one is saved, the
// second start must lead to the login screen instead.
TEST_P(StartupScreens, WelcomePairingAndLock)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(shoot("welcomeScreen"));
    QPushButton *pairing = root->findChild<QPushButton *>(str("welcomeOption1"));
    ASSERT_NE(pairing, nullptr);
    pairing->click();
    ASSERT_NO_FATAL_FAILURE(shoot("pairingScreen"));

    DevicePairing::saveLocationId(server.locationId(), str("dev-shot"));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(shoot("loginScreen"));
}

INSTANTIATE_TEST_SUITE_P(Languages, StartupScreens, ::testing::Values("ru", "en", "ar"));

} // namespace
