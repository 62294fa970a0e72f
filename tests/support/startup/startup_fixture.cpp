/*
 * Drives the program's root view from a test against the in-process server. SetUp points the
 * process-wide settings at that server, startProgram builds the view, and the click, press and
 * typePin helpers wait for widgets to show before clicking them. `root` is the state they share:
 * top, find and the modal lookups dereference it, so startProgram has to run before them. TearDown
 * drops the view and then puts the settings back.
 */
#include "startup/startup_fixture.h"

#include <QApplication>

namespace tovu::test {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

LanHub *storeHub()
{
    // Gives null when the store has no hub among its direct children; unlike loopbackHub it does
    // not create one.
    return OfflineStore::instance().findChild<LanHub *>(QString(), Qt::FindDirectChildrenOnly);
}

// The store, the device store, the update flag and checker, the customer display and the remote
// images (process-wide services a program start sets going) are fresh: the test main reset every
// test seam.
template<typename Base>
void StartupFlowOn<Base>::SetUp()
{
    ASSERT_NE(server.listen(), 0);
    overrideRegionBases(std::pair{server.baseUrl(), str("http://127.0.0.2:9")});
    // A device in the home region: a fresh start talks to the first base.
    overrideDeviceRegionCode(std::optional<QString>(str("UZ")));
    setApiBase(server.baseUrl());
    setCurrentDeviceId(std::nullopt);
    setCurrentDeviceToken(std::nullopt);
    // Handed over as a function: loopbackHub looks up the store when it is called, so it follows
    // the store replacement in startProgram.
    setLanHubSource(test::loopbackHub);
}

template<typename Base>
void StartupFlowOn<Base>::TearDown()
{
    // The view goes first, while the store and device store its widgets may use are still in
    // place.
    root.reset();
    setLanHubSource({});
    OfflineStore::resetInstanceForTests();
    DeviceStore::setCurrent(nullptr);
    overrideRegionBases(std::nullopt);
    overrideDeviceRegionCode(std::nullopt);
    setCurrentDeviceId(std::nullopt);
    setCurrentDeviceToken(std::nullopt);
    UpdateRequired::resetForTesting();
    // The condition never holds, so this runs the event loop for the full 20 ms and clears events
    // and deferred deletions left by the steps above.
    test::waitUntil([] { return false; }, 20ms);
}

template<typename Base>
void StartupFlowOn<Base>::startProgram(const char *language)
{
    // A second call in one test acts as a restart: the old view is gone before the store is
    // replaced, while `plugins` and its preferences stay.
    root.reset();
    OfflineStore::resetInstanceForTests();
    auto *view = qobject_cast<TovuNativeApp *>(appMain({}, plugins.registry));
    ASSERT_NE(view, nullptr);
    root.reset(view);
    root->resize(1024, 720);
    root->show();
    if (language) {
        test::await(root->localeController()->setLocale(str(language)));
        // The screens hear of the change from a queued call: let it arrive before anything looks.
        QCoreApplication::sendPostedEvents();
    }
}

template<typename Base>
QWidget *StartupFlowOn<Base>::top() const
{
    return root->navigator()->topPage();
}

template<typename Base>
bool StartupFlowOn<Base>::topIs(const char *name) const
{
    QWidget *page = top();
    return page && page->objectName() == QLatin1String(name);
}

template<typename Base>
void StartupFlowOn<Base>::click(const char *name)
{
    // Looked up once, so the button must already exist; only its visibility is waited for.
    auto *button = find<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(test::waitUntil([button] { return button->isVisible(); }, 20s)) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

template<typename Base>
void StartupFlowOn<Base>::press(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(test::waitUntil([widget] { return widget->isVisible(); }, 20s));
    QTest::mouseClick(widget, Qt::LeftButton);
    QApplication::processEvents();
}

template<typename Base>
void StartupFlowOn<Base>::typePin(const QString &pin)
{
    // "4444" clicks the button named key4 four times; a character without such a button fails in
    // click.
    for (QChar digit : pin)
        click(qPrintable(QStringLiteral("key") + digit));
}

template<typename Base>
void StartupFlowOn<Base>::pairWithVenueCode()
{
    // find searches the whole view, not just the page on top, so each step first waits for its own
    // page.
    ASSERT_TRUE(test::waitUntil([this] { return topIs("welcomeScreen"); }, 20s));
    click("welcomeOption1");
    ASSERT_TRUE(test::waitUntil([this] { return topIs("pairingScreen"); }, 20s));
    auto *code = find<QLineEdit>("pairingCode");
    ASSERT_NE(code, nullptr);
    QTest::keyClicks(code, server.pairingCode().toLower());
    click("pairingConnect");
    ASSERT_TRUE(test::waitUntil([this] { return topIs("loginScreen"); }, 20s));
}

template<typename Base>
QString StartupFlowOn<Base>::pinStatus() const
{
    // Empty both when the label is missing and when it shows nothing.
    auto *status = find<QLabel>("pinStatus");
    return status ? status->text() : QString();
}

template<typename Base>
bool StartupFlowOn<Base>::landedAs(const QString &name) const
{
    const auto *home = qobject_cast<const CabinetScreen *>(top());
    // Part of the name is enough: "Bekzod" matches a longer full name too.
    return home && home->user().name.contains(name);
}

// Another base needs its line here and an extern declaration in the header, or its tests will not
// link.
template class StartupFlowOn<::testing::Test>;
template class StartupFlowOn<::testing::TestWithParam<const char *>>;

} // namespace tovu::test
