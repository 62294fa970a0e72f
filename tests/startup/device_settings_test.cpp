// The device settings sheet: the local-network status line and the unsaved address as tables, then
// the sheet itself over a LAN hub on loopback: language and separator chips, the main-till switch,
// Find with a typed address and by the loopback broadcast, the unsaved-address question, a port
// that cannot open, the sheet without a hub, and renders in Russian and Arabic with the main till
// on and off.

#include "offline/offline_fixture.h"

#include "device_services.h"
#include "device_settings.h"
#include "i18n/device_l10n.h"
#include "kit_modal.h"
#include "lan_hub.h"
#include "locale_scope.h"
#include "office_render.h"
#include "screen_host.h"
#include "unsaved_guard.h"
#include "workplace_prefs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Reads the literals as UTF-8, so a table row can stay a plain char pointer and become a QString
// only where it is compared.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const DeviceL &english()
{
    return deviceL(str("en"));
}

TEST(LanStatusLine, TellsWhatTheHubIsDoing)
{
    struct Case
    {
        const char *name;
        bool mainTill;
        // Empty means the hub reports nothing of the kind: no failed server, no main till that
        // answered, no address typed in by hand.
        std::optional<QString> error, found, fixed;
        int connected;
        const char *text;
        bool red;
    };
    // The role decides first. A main till shows its error, or else the count: "serving two" has a
    // fixed address and still reads "Tills connected: 2". Off main till the found address comes
    // before the fixed one, and with neither the line says that none was found. Only the main
    // till's error turns the line red.
    const Case cases[] = {
        {"serving", true, {}, {}, {}, 0, "Tills connected: 0", false},
        {"serving two", true, {}, {}, str("127.0.0.5"), 2, "Tills connected: 2", false},
        {"port taken",
         true,
         str("Address in use"),
         {},
         {},
         0,
         "Couldn't open the port: Address in use",
         true},
        {"found", false, {}, str("127.0.0.1:8506"), {}, 0, "Main till: 127.0.0.1:8506", false},
        {"found wins",
         false,
         {},
         str("127.0.0.2:8506"),
         str("127.0.0.9"),
         0,
         "Main till: 127.0.0.2:8506",
         false},
        {"fixed as typed", false, {}, {}, str("127.0.0.20"), 0, "Main till: 127.0.0.20", false},
        {"neither", false, {}, {}, {}, 0, "No main till found", false},
        // A failure of the servers tells nothing once the device no longer serves.
        {"error not serving", false, str("Address in use"), {}, {}, 0, "No main till found", false},
    };
    for (const Case &c : cases) {
        // The count stands before the two addresses here, unlike in Case, where it follows them.
        const LanStatusLine line
            = lanStatusLine(english(), c.mainTill, c.error, c.connected, c.found, c.fixed);
        EXPECT_EQ(line.text, str(c.text)) << c.name;
        EXPECT_EQ(line.error, c.red) << c.name;
    }
}

TEST(DeviceAddressSnapshot, OnlyATypedAddressThatIsNotStoredCounts)
{
    struct Case
    {
        bool mainTill;
        const char *typed;
        std::optional<QString> fixed;
        const char *snapshot;
    };
    const Case cases[] = {
        {false, " 127.0.0.20 ", {}, "127.0.0.20"},
        {false, "127.0.0.20", str("127.0.0.20"), ""},
        {false, "127.0.0.21", str("127.0.0.20"), "127.0.0.21"},
        {false, "", {}, ""},
        {true, "127.0.0.20", {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deviceAddressSnapshot(c.mainTill, str(c.typed), c.fixed), str(c.snapshot))
            << c.typed << (c.mainTill ? " as main till" : "");
}

// Two hubs of one location on loopback: this device's and, when asked, a main till that answers
// its searches. Neither belongs to the store, so nothing but the sheet calls them.
class DeviceSettingsTest : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        // The preferences are one shared instance, so a separator chosen in one test would
        // otherwise show up in the next.
        WorkplacePrefs::resetInstanceForTests();
        // A port picked for each test and given to both hubs, so a search reaches this test's main
        // till and not some other listener.
        discovery = freeUdpPort();
    }
    void TearDown() override
    {
        // The order matters. The window goes first, because its sheet works with the hub; then the
        // source, whose function reads the hub from this fixture; only then the hubs themselves.
        host.reset();
        setLanHubSource({});
        hub.reset();
        other.reset();
        WorkplacePrefs::resetInstanceForTests();
        OfflineFixture::TearDown();
    }

    LanHubConfig loopback(quint16 httpPort = 0) const
    {
        const QHostAddress local(QStringLiteral("127.0.0.1"));
        const QHostAddress broadcast(QStringLiteral("127.255.255.255"));
        LanHubConfig config;
        config.httpPort = httpPort;
        config.httpBind = local;
        config.discoveryPort = discovery;
        config.discoveryBind = broadcast;
        config.searchPort = discovery;
        config.searchBind = local;
        config.searchTarget = broadcast;
        // A search that nobody answers lasts about this long, well inside the 5 s the tests wait
        // for it to end.
        config.searchWait = 400ms;
        config.stepTimeout = 1000ms;
        return config;
    }

    // The hub is started before the source names it, so a sheet opened afterwards meets a running
    // hub. The source reads the pointer at each call instead of keeping a copy.
    void makeHub(quint16 httpPort = 0)
    {
        hub = std::make_unique<LanHub>(&store(), &hubPrefs, loopback(httpPort));
        test::await(hub->start(Loc));
        setLanHubSource([this] { return hub.get(); });
    }

    // The role is written to the preferences before start(), so the hub comes up already serving.
    // The assertion only leaves this function, so a caller has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void makeMainTill()
    {
        otherPrefs.setBool(QStringLiteral("tovu.lan.mainTill"), true);
        other = std::make_unique<LanHub>(&store(), &otherPrefs, loopback());
        test::await(other->start(Loc));
        // Port 0 would mean that the hub isn't serving, and a search could then find nothing.
        ASSERT_NE(other->httpPort(), 0);
    }

    // Builds a new window in the given language and waits until the sheet stands in it. A test may
    // call it again after the sheet has closed. The wait is an EXPECT, since ASSERT can't be used
    // in a function that returns a value, so the result may be null after a failure.
    DeviceSettingsSheet *open(const char *language = "en")
    {
        host = std::make_unique<ScreenHost>(ScreenHost::Options{
            .size = {1024, 720},
            .language = str(language),
            .direction = str(language) == u"ar" ? Qt::RightToLeft : Qt::LeftToRight});
        page = new QWidget;
        host->show(page);
        // Cleared before the sheet is shown, or a second open() in one test would still see the
        // true left by the first closing.
        closed = false;
        // The task runs until the sheet first waits and is kept in a member, because the sheet
        // stays open long after this function returns.
        sheetShown.emplace(showSheet(page));
        EXPECT_TRUE(waitUntil([&] { return sheet() != nullptr; }, 5s));
        settle();
        return sheet();
    }

    // Sets closed only once showDeviceSettings has finished, which is how the tests tell a closed
    // sheet from one that is still asking. The QPointer is taken by value, so the coroutine keeps
    // its own copy and sees null if the page is destroyed.
    QCoro::Task<> showSheet(QPointer<QWidget> over)
    {
        co_await showDeviceSettings(over, Loc);
        closed = true;
    }

    // Looked up in the window on each call, not remembered, so it gives null once the sheet has
    // gone and the new sheet after another open().
    DeviceSettingsSheet *sheet() const { return host->inModal<DeviceSettingsSheet>(); }
    UnsavedGuard *guard() const { return host->inModal<UnsavedGuard>(); }
    // Finds a child of the sheet by class and object name. It gives null without a sheet and also
    // when the name belongs to a widget of another class, so W must be the widget's class or a
    // base of it.
    template<typename W = QWidget>
    W *part(const char *name) const
    {
        DeviceSettingsSheet *s = sheet();
        return s ? s->findChild<W *>(str(name)) : nullptr;
    }
    // Empty when the label is missing, so a comparison fails with a readable message instead of a
    // crash.
    QString status() const
    {
        auto *line = part<QLabel>("deviceLanStatus");
        return line ? line->text() : QString();
    }
    // Sends a real mouse click, which a disabled button ignores, unlike a direct call of its slot.
    void click(const char *name)
    {
        auto *w = part<QWidget>(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton);
    }

    static inline const QString Loc = QStringLiteral("loc-1");
    // Declared before the hubs, which are given pointers to them, so the stores are destroyed
    // after the hubs.
    MemoryPreferenceStore hubPrefs, otherPrefs;
    std::unique_ptr<LanHub> hub, other;
    quint16 discovery = 0;
    std::unique_ptr<ScreenHost> host;
    QWidget *page = nullptr;
    bool closed = false;
    // Holds the running showSheet() and is empty until the first open().
    std::optional<QCoro::Task<>> sheetShown;
};

TEST_F(DeviceSettingsTest, ALanguageChosenElsewhereSelectsNoChipAndEnglishSwitchesEverything)
{
    makeHub();
    // Spanish has its own texts but no chip, so none of the three may look chosen while the
    // caption still reads in Spanish.
    open("es");
    for (const char *code : {"ru", "uz", "en"})
        EXPECT_FALSE(part<QPushButton>(qPrintable(str("languageChip_") + str(code)))->isChecked())
            << code;
    EXPECT_EQ(part<QLabel>("deviceLanguageCaption")->text(), deviceL(str("es")).interfaceLanguage);
    click("languageChip_en");
    // The switch isn't finished when the click returns, so the test waits for the window's code
    // and then lets the sheet redraw its texts.
    ASSERT_TRUE(waitUntil([&] { return host->locale()->code() == u"en"; }, 5s));
    settle();
    EXPECT_TRUE(part<QPushButton>("languageChip_en")->isChecked());
    EXPECT_FALSE(part<QPushButton>("languageChip_ru")->isChecked());
    EXPECT_EQ(part<QLabel>("deviceLanguageCaption")->text(), str("Interface language"));
    EXPECT_EQ(part<QLabel>("deviceNetworkCaption")->text(), str("Local network"));
    EXPECT_EQ(part<QPushButton>("deviceFindHub")->text(), str("Find"));
    // The language is the device's: the whole window follows it.
    EXPECT_EQ(LocaleScope::codeOf(page), str("en"));
}

TEST_F(DeviceSettingsTest, SeparatorChipsSetTheWorkplacesSeparatorLeftToRight)
{
    makeHub();
    // Arabic turns ordinary rows around, which makes it the language where a mirrored chip row
    // would show.
    open("ar");
    // In the order expected from the left; the indexes below rely on it: 0 is space, 1 comma, 2
    // dot, 4 none.
    const QStringList names{str("space"), str("comma"), str("dot"), str("apostrophe"), str("none")};
    QList<QPushButton *> chips;
    for (const QString &n : names)
        chips << part<QPushButton>(qPrintable(str("separatorChip_") + n));
    ASSERT_EQ(chips.size(), 5);
    // Each chip shows a sample amount written with its own separator, so the last one has no gap
    // at all.
    EXPECT_EQ(chips.at(0)->text(), str("65 000"));
    EXPECT_EQ(chips.at(4)->text(), str("65000"));
    // Left to right also in Arabic: the samples in their order from the left.
    for (int i = 1; i < chips.size(); ++i)
        EXPECT_LT(chips.at(i - 1)->x(), chips.at(i)->x()) << i;
    EXPECT_TRUE(chips.at(0)->isChecked());

    // The selected one changes nothing; another one changes the workplace at once.
    QTest::mouseClick(chips.at(0), Qt::LeftButton);
    // A checkable button could switch itself off on a second click; the chosen chip has to stay
    // on.
    EXPECT_TRUE(chips.at(0)->isChecked());
    EXPECT_EQ(WorkplacePrefs::instance()->moneySeparator(), MoneySeparator::space);
    QTest::mouseClick(chips.at(1), Qt::LeftButton);
    EXPECT_EQ(WorkplacePrefs::instance()->moneySeparator(), MoneySeparator::comma);
    for (int i = 0; i < chips.size(); ++i)
        EXPECT_EQ(chips.at(i)->isChecked(), i == 1) << i;
    // A change made elsewhere shows too.
    WorkplacePrefs::instance()->setMoneySeparator(MoneySeparator::dot);
    // Read without a wait: the chips follow the preference within the setter's own call.
    EXPECT_TRUE(chips.at(2)->isChecked());
    EXPECT_FALSE(chips.at(1)->isChecked());
}

TEST_F(DeviceSettingsTest, MainTillOnServesAndHidesTheAddress)
{
    makeHub();
    open();
    // No preference is stored yet, so the device starts off main till, with neither a found nor a
    // fixed address.
    EXPECT_EQ(status(), str("No main till found"));
    EXPECT_TRUE(part("deviceHubAddress")->isVisible());
    click("deviceMainTill");
    // Taking the role runs on after the click; the status, the address row and the port are read
    // only once the hub has it.
    ASSERT_TRUE(waitUntil([&] { return hub->mainTill(); }, 5s));
    EXPECT_TRUE(part<QAbstractButton>("deviceMainTill")->isChecked());
    EXPECT_EQ(status(), str("Tills connected: 0"));
    EXPECT_FALSE(part("deviceHubAddress")->isVisible());
    // A port other than 0 shows that the server really listens, not just that the switch moved.
    EXPECT_NE(hub->httpPort(), 0);
    EXPECT_EQ(hubPrefs.getBool(QStringLiteral("tovu.lan.mainTill")), true);
    // As main till nothing is unsaved: the sheet closes at once, also with a typed address.
    part<QLineEdit>("deviceHubAddress")->setText(str("127.0.0.20"));
    // The field is hidden but holds an address that isn't stored; off main till this would raise
    // the unsaved question.
    requestModalBack(sheet());
    ASSERT_TRUE(waitUntil([&] { return closed; }, 5s));
}

TEST_F(DeviceSettingsTest, FindStoresTheTypedAddressOrSearchesTheLoopbackNetwork)
{
    makeHub();
    ASSERT_NO_FATAL_FAILURE(makeMainTill());
    open();
    auto *field = part<QLineEdit>("deviceHubAddress");
    // A typed address is taken without a search (and nothing is sent to it).
    QTest::keyClicks(field, str("127.0.0.20"));
    click("deviceFindHub");
    ASSERT_TRUE(waitUntil([&] { return !sheet()->searching(); }, 5s));
    EXPECT_EQ(hub->fixedAddress(), str("127.0.0.20"));
    EXPECT_EQ(hubPrefs.getString(QStringLiteral("tovu.lan.hubAddress")), str("127.0.0.20"));
    EXPECT_EQ(status(), str("Main till: 127.0.0.20"));
    // The typed text now equals the stored address, so nothing counts as unsaved.
    EXPECT_EQ(sheet()->snapshot(), QString());

    // Emptied, Find forgets it and asks by broadcast: the main till on loopback answers.
    field->clear();
    click("deviceFindHub");
    // True as soon as the click returns. The disabled button keeps a second search from starting
    // over the first.
    EXPECT_TRUE(sheet()->searching());
    EXPECT_FALSE(part<QPushButton>("deviceFindHub")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !sheet()->searching(); }, 5s));
    EXPECT_FALSE(hub->fixedAddress().has_value());
    // The key itself is removed; an empty string is not stored in its place.
    EXPECT_FALSE(hubPrefs.contains(QStringLiteral("tovu.lan.hubAddress")));
    // The system chose the other hub's port, so the expected text is built from the port it really
    // got.
    EXPECT_EQ(status(), str("Main till: 127.0.0.1:%1").arg(other->httpPort()));
    EXPECT_TRUE(part<QPushButton>("deviceFindHub")->isEnabled());
}

TEST_F(DeviceSettingsTest, AnEmptyFindWithNobodyAnsweringFindsNoMainTill)
{
    // Only this device's hub runs here, so the search ends by its 400 ms wait and not by an
    // answer.
    makeHub();
    open();
    click("deviceFindHub");
    ASSERT_TRUE(waitUntil([&] { return !sheet()->searching(); }, 5s));
    EXPECT_EQ(status(), str("No main till found"));
    EXPECT_FALSE(hub->foundAddress().has_value());
}

TEST_F(DeviceSettingsTest, LeavingWithATypedAddressAsks)
{
    makeHub();
    open();
    // Enter keeps the address without a search: nothing is left unsaved.
    auto *field = part<QLineEdit>("deviceHubAddress");
    QTest::keyClicks(field, str("127.0.0.30"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return hub->fixedAddress() == str("127.0.0.30"); }, 5s));
    EXPECT_EQ(sheet()->snapshot(), QString());

    field->setText(str("127.0.0.31"));
    requestModalBack(sheet());
    ASSERT_TRUE(waitUntil([&] { return host->inModal(str("unsaved-stay")) != nullptr; }, 5s));
    ASSERT_NE(host->inModal(str("unsaved-save")), nullptr);
    QTest::mouseClick(host->inModal(str("unsaved-stay")), Qt::LeftButton);
    // Both halves count: the question must be gone and the sheet still there. Looking for the
    // sheet first also keeps guard() from being used after everything has closed.
    ASSERT_TRUE(waitUntil([&] { return sheet() && !guard()->isAsking(); }, 5s));
    EXPECT_FALSE(closed);

    // Discarding closes the sheet and keeps the stored address.
    requestModalBack(sheet());
    ASSERT_TRUE(waitUntil([&] { return host->inModal(str("unsaved-discard")) != nullptr; }, 5s));
    QTest::mouseClick(host->inModal(str("unsaved-discard")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed; }, 5s));
    EXPECT_EQ(hub->fixedAddress(), str("127.0.0.30"));

    // Saving runs Find and closes the sheet.
    open();
    // setText only fills the field; nothing is stored until the question's Save does it.
    part<QLineEdit>("deviceHubAddress")->setText(str("127.0.0.32"));
    requestModalBack(sheet());
    ASSERT_TRUE(waitUntil([&] { return host->inModal(str("unsaved-save")) != nullptr; }, 5s));
    QTest::mouseClick(host->inModal(str("unsaved-save")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed; }, 5s));
    EXPECT_EQ(hub->fixedAddress(), str("127.0.0.32"));
}

TEST_F(DeviceSettingsTest, APortThatCannotOpenShowsInRedAndTheSwitchStaysOn)
{
    // Holds a port that the system chose, so the hub's attempt to open the same one fails. It must
    // live until the end of the test, since its destructor would free the port.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    makeHub(taken.serverPort());
    open();
    click("deviceMainTill");
    // The role is taken although the port didn't open: the failure is reported beside it and
    // doesn't turn the switch back.
    ASSERT_TRUE(waitUntil([&] { return hub->mainTill(); }, 5s));
    // An assertion, because the next line reads the value.
    ASSERT_TRUE(hub->error().has_value());
    EXPECT_EQ(status(), str("Couldn't open the port: ") + *hub->error());
    EXPECT_TRUE(part<QLabel>("deviceLanStatus")->styleSheet().contains(str("#FF453A")));
    EXPECT_TRUE(part<QAbstractButton>("deviceMainTill")->isChecked());
}

// No hub (the network module could not be opened): the section offers nothing to switch or find,
// and leaving asks nothing.
TEST_F(DeviceSettingsTest, WithoutAHubTheNetworkSectionOffersNothing)
{
    // The return type is written out, because a lambda that returns only nullptr would otherwise
    // have the type std::nullptr_t.
    setLanHubSource([]() -> LanHubControl * { return nullptr; });
    open();
    EXPECT_EQ(status(), str("No main till found"));
    EXPECT_FALSE(part<QAbstractButton>("deviceMainTill")->isEnabled());
    EXPECT_FALSE(part<QAbstractButton>("deviceMainTill")->isChecked());
    EXPECT_FALSE(part<QPushButton>("deviceFindHub")->isEnabled());
    auto *field = part<QLineEdit>("deviceHubAddress");
    ASSERT_TRUE(field->isVisible());
    EXPECT_TRUE(field->text().isEmpty());
    // The field still accepts text without a hub, so Enter and a direct findHub(), which passes by
    // the disabled button, must both end quietly.
    QTest::keyClicks(field, str("127.0.0.20"));
    QTest::keyClick(field, Qt::Key_Return);
    test::await(sheet()->findHub());
    EXPECT_FALSE(sheet()->searching());
    EXPECT_EQ(status(), str("No main till found"));
    // Text stands in the field, yet it doesn't count as unsaved when there is no hub to store it;
    // that is why the sheet closes below without a question.
    EXPECT_EQ(sheet()->snapshot(), QString());
    requestModalBack(sheet());
    ASSERT_TRUE(waitUntil([&] { return closed; }, 5s));
}

TEST_F(DeviceSettingsTest, AboutRowsNameTheDevice)
{
    // Set before the sheet opens, since the third row is read from it.
    setApiBase(str("http://127.0.0.1:9"));
    makeHub();
    open();
    EXPECT_EQ(part<QLabel>("deviceFact0")->text(), str("-")); // no menu feed
    EXPECT_EQ(part<QLabel>("deviceFact1")->text(), Loc);
    EXPECT_EQ(part<QLabel>("deviceFact2")->text(), str("http://127.0.0.1:9"));
    // The version with the build number in brackets, both taken from the fake package info.
    EXPECT_EQ(part<QLabel>("deviceFact3")->text(),
              plugins.packageInfo->version() + str(" (") + plugins.packageInfo->buildNumber()
                  + u')');
}

// Adds the language and the main-till role as parameters to the same fixture, so the renders use
// its hubs and its open().
class DeviceSettingsRender : public DeviceSettingsTest,
                             public ::testing::WithParamInterface<std::tuple<RenderLanguage, bool>>
{
};

TEST_P(DeviceSettingsRender, ShowsEverySectionOnTheDarkSheet)
{
    const auto [language, mainTill] = GetParam();
    // The role is set before the sheet opens, so the picture shows a sheet built in that role and
    // not one switched afterwards.
    makeHub();
    if (mainTill)
        test::await(hub->setMainTill(true));
    open(language.code);
    // Taller than the 720 that open() gives, so more of the scrolling sheet gets into the picture.
    host->window()->resize(1024, 900);
    settle();
    const QImage image = host->window()->grab().toImage();
    // Language and role are both in the name, so the four runs don't overwrite each other:
    // device_settings_ru_main.png, device_settings_ar_other.png and so on.
    const QString path
        = artifactsDir()
          + str("/device_settings_%1_%2.png")
                .arg(QLatin1String(language.code), mainTill ? str("main") : str("other"));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    // Every caption, row and chip carries light text, and the address row only off main till.
    for (const char *name : {"deviceLanguageCaption",
                             "deviceSeparatorCaption",
                             "deviceScreenRow",
                             "devicePrinterRow",
                             "deviceNetworkCaption",
                             "deviceMainTillTitle",
                             "deviceLanStatus",
                             "deviceAboutCaption",
                             "languageChip_en",
                             "separatorChip_comma",
                             "deviceFact1"}) {
        QWidget *w = part(name);
        ASSERT_NE(w, nullptr) << name;
        if (!w->isVisible())
            continue; // below the fold: the sheet scrolls
        EXPECT_GT(ink(image, w, host->window()), 20) << name;
    }
    // isVisibleTo asks whether the row or a parent below the sheet was hidden, whatever the state
    // of the window around it.
    EXPECT_EQ(part("deviceHubAddress")->isVisibleTo(sheet()), !mainTill);
    EXPECT_EQ(
        status(),
        mainTill ? QString(deviceL(str(language.code)).tillsConnected).replace(str("{n}"), str("0"))
                 : deviceL(str(language.code)).noMainTillFound);
}

// Two languages by two roles give four runs.
INSTANTIATE_TEST_SUITE_P(LanguagesAndRoles,
                         DeviceSettingsRender,
                         ::testing::Combine(::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                                              RenderLanguage{"ar",
                                                                             Qt::RightToLeft}),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             // Names such as ru_main and ar_other: test names have to be unique
                             // and may hold only letters, digits and underscores.
                             return std::string(std::get<0>(info.param).code)
                                    + (std::get<1>(info.param) ? "_main" : "_other");
                         });

} // namespace
