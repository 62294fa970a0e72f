// The kitchen stations editor: the rows' moves, badges and printer texts, the form's fields and
// what Save sends, the right it needs, and saves that are refused or get no answer, after which
// the form opens again with what was typed.

#include "kitchen_office_fixture.h"

#include "api_transport.h"
#include "i18n/kitchen_stations_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "kitchen_station_form.h"
#include "kitchen_stations_screen.h"
#include "office_form.h"
#include "office_report_kit.h"

#include <QLineEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using standin::Fault;

namespace {

KitchenStationConfig station(const char *id, const char *name)
{
    KitchenStationConfig s;
    s.id = qs(id);
    s.name = qs(name);
    return s;
}

// Makes the ids s1 to sn, all with the name "S", as the order checks go by id. The temporary byte
// array lives to the end of the full expression, long enough for station() to copy from its
// pointer.
QList<KitchenStationConfig> stations(int n)
{
    QList<KitchenStationConfig> out;
    for (int i = 0; i < n; ++i)
        out << station(QByteArray("s" + QByteArray::number(i + 1)).constData(), "S");
    return out;
}

const KitchenStationsL &en()
{
    return kitchenStationsL(qs("en"));
}

} // namespace

TEST(KitchenStationsTest, MoveButtonsShowFromTwoStationsWithTheEndsOff)
{
    struct Case
    {
        int count;
        int index;
        bool busy;
        StationMoveButtons buttons;
    };
    // The three flags are whether the buttons show, whether up works and whether down works. The
    // first of two rows gives true, false, true: shown, no way up, a way down. A lone station
    // shows none, and a busy list keeps the buttons in place with both off, so the row doesn't
    // change its shape during a save.
    const Case cases[] = {
        {1, 0, false, {false, false, false}},
        {2, 0, false, {true, false, true}},
        {2, 1, false, {true, true, false}},
        {3, 1, false, {true, true, true}},
        {3, 2, false, {true, true, false}},
        {3, 1, true, {true, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " stations, row " << c.index);
        EXPECT_EQ(stationMoveButtons(c.count, c.index, c.busy), c.buttons);
    }
    // Takes the row's index and the step, and gives the whole new order of ids: row 1 by -1
    // changes places with row 0, so s1, s2, s3 becomes s2, s1, s3.
    EXPECT_EQ(stationMoveOrder(stations(3), 1, -1), (QStringList{qs("s2"), qs("s1"), qs("s3")}));
    EXPECT_EQ(stationMoveOrder(stations(3), 1, 1), (QStringList{qs("s1"), qs("s3"), qs("s2")}));
}

TEST(KitchenStationsTest, RowsTellThePrinterAndTheBadges)
{
    KitchenStationConfig all = station("bar", "Bar");
    all.printerIp = qs("127.0.0.7");
    all.printerPort = 9101;
    all.duplicatePrinterIp = qs("127.0.1.51");
    all.backupPrinterIp = qs("127.0.1.52");
    all.combinedTicket = true;
    EXPECT_EQ(stationBadges(en(), all),
              qs("Duplicate: 127.0.1.51  ·  Backup: 127.0.1.52  ·  Combined ticket"));
    EXPECT_EQ(stationPrinterText(en(), all), qs("127.0.0.7:9101"));

    // The network address is still set in this copy, so the check shows that a system printer's
    // name wins over it.
    KitchenStationConfig usb = all;
    usb.windowsPrinter = qs("Kitchen USB");
    EXPECT_EQ(stationPrinterText(en(), usb), qs("Kitchen USB"));

    // An address of blanks counts as no address, so the row names the till's printer and not an
    // empty host with a port.
    KitchenStationConfig bare = station("grill", "Grill");
    bare.printerIp = qs("   ");
    EXPECT_EQ(stationPrinterText(en(), bare), qs("Till printer"));
    EXPECT_EQ(stationBadges(en(), bare), QString());
}

TEST(KitchenStationsTest, PortsAndAddressesAreReadAsTheFormSendsThem)
{
    struct Case
    {
        const char *typed;
        qint64 port;
    };
    // Blanks around the number are dropped and 1 to 65535 is taken as typed. Whatever is left, be
    // it 0, 65536, an empty field or "12a", becomes 9100, so a bad port doesn't block the save.
    const Case cases[] = {
        {"9101", 9101},
        {" 9200 ", 9200},
        {"0", 9100},
        {"70000", 9100},
        {"65535", 65535},
        {"65536", 9100},
        {"", 9100},
        {"12a", 9100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stationPortOf(qs(c.typed)), c.port) << c.typed;
    // A blank address reads as no value, which is different from an empty string: it lets the
    // duplicate and backup printers be sent as null.
    EXPECT_EQ(stationHostOf(qs("  ")), std::nullopt);
    EXPECT_EQ(stationHostOf(qs(" 127.0.0.5 ")), qs("127.0.0.5"));
    EXPECT_EQ(stationAddressFilter(qs("127.0.0.5:9100 x")), qs("127.0.0.59100x"));
    EXPECT_EQ(stationAddressFilter(qs("printer-1.local")), qs("printer-1.local"));
}

TEST(KitchenStationsTest, TheFormBuildsTheStationFromWhatIsTyped)
{
    // No station is passed in, so this is the form for a new one, and it can't be saved until it
    // has a name.
    StationFormState form(std::nullopt);
    EXPECT_FALSE(form.canSave());
    form.setName(qs("   "));
    EXPECT_FALSE(form.canSave()) << "a name of blanks";
    // 45 characters go in and 40 are kept: the limit is applied as the name is set, not at the
    // save. Blanks at the ends are different, as they are trimmed when the configuration is built.
    form.setName(QString(45, u'x'));
    EXPECT_EQ(form.values().name.size(), 40);
    form.setName(qs(" Grill "));
    ASSERT_TRUE(form.canSave());

    // Only a name: the till's printer, no duplicate or backup.
    KitchenStationConfig c = form.config();
    EXPECT_EQ(c.name, qs("Grill"));
    EXPECT_EQ(c.printerIp, QString());
    EXPECT_EQ(c.printerPort, 9100);
    EXPECT_EQ(c.windowsPrinter, std::nullopt);
    EXPECT_EQ(c.duplicatePrinterIp, std::nullopt);
    EXPECT_EQ(c.duplicatePrinterPort, std::nullopt);
    EXPECT_FALSE(c.combinedTicket);

    // Ports out of range go back to 9100; a duplicate port without its address is not sent.
    for (const char *port : {"0", "70000", ""}) {
        form.setPort(qs(port));
        EXPECT_EQ(form.config().printerPort, 9100) << port;
    }
    form.setDupPort(qs("9300"));
    EXPECT_EQ(form.config().duplicatePrinterPort, std::nullopt);
    // The form had kept the typed port and just left it out of the configuration; once there is an
    // address, 9300 comes out again.
    form.setDupIp(qs("127.0.1.51"));
    EXPECT_EQ(form.config().duplicatePrinterPort, 9300);
    // No backup port was typed, so the address alone brings the default 9100 with it.
    form.setBackupIp(qs("127.0.1.52"));
    EXPECT_EQ(form.config().backupPrinterPort, 9100);
    form.setIp(qs("127.0.0.5:9100"));
    EXPECT_EQ(form.config().printerIp, qs("127.0.0.59100")) << "no colon gets into the address";
}

TEST(KitchenStationsTest, AStationOfTheSystemsPrinterOpensInThatModeAndSwitchesToTheNetwork)
{
    // The station has both a network address and a system printer. The form holds on to both while
    // the mode decides which one goes into the configuration, so changing the mode doesn't lose
    // what the other had.
    KitchenStationConfig usb = station("cold", "Cold");
    usb.printerIp = qs("127.0.0.9");
    usb.windowsPrinter = qs("Kitchen USB");
    StationFormState form(usb);
    EXPECT_TRUE(form.values().usb);
    EXPECT_EQ(form.printerChoices(), QStringList{qs("Kitchen USB")})
        << "this build lists no installed printers: the station's own stays a choice";
    EXPECT_EQ(form.config().windowsPrinter, qs("Kitchen USB"));
    EXPECT_EQ(form.config().printerIp, QString());
    // The empty printer blocks the save in this mode alone: after the switch to the network below,
    // the same form can be saved with its printer still empty.
    form.setWindowsPrinter(QString());
    EXPECT_FALSE(form.canSave()) << "the system printer mode needs a printer";

    form.setUsb(false);
    EXPECT_TRUE(form.canSave());
    EXPECT_EQ(form.config().windowsPrinter, std::nullopt);
    EXPECT_EQ(form.config().printerIp, qs("127.0.0.9"));
    EXPECT_EQ(form.snapshot().toList().size(), 10);
}

// Drives the stations screen as a person would, by clicks on widgets found by object name, and
// checks the outcome in the requests sent, the screen's state and the rows shown.
class KitchenStationsScreenTest : public KitchenOfficeTest
{
protected:
    KitchenStationsScreen *open(RosterUser user = kitchenUser({qs("settings.manage")}))
    {
        openHost();
        return push(new KitchenStationsScreen(api(), std::move(user)));
    }

    // Null whenever another page is on top, so the tests can wait on it both for the form to open
    // and to open again after a save.
    OfficeFormPage *form() const
    {
        auto *page = qobject_cast<OfficeFormPage *>(host->navigator()->topPage());
        return page && page->objectName() == qs("stationForm") ? page : nullptr;
    }

    // GoogleTest's ASSERT macros can't be used in a function that returns a value, so a missing
    // button is reported by EXPECT and the null return lets the caller stop.
    OfficeFormPage *openAdd(KitchenStationsScreen *screen)
    {
        EXPECT_NE(screen->addButton(), nullptr);
        if (!screen->addButton())
            return nullptr;
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return form() != nullptr; }, 5s));
        settleEvents();
        return form();
    }

    // Goes from the newest request back, so earlier saves don't matter. The path must end in
    // /kitchen-stations, which leaves out requests to longer paths below it. An empty string means
    // that no such request was sent.
    QString lastBody(const char *method)
    {
        const QList<standin::HttpRequest> requests = server.http().requests();
        for (qsizetype i = requests.size() - 1; i >= 0; --i)
            if (requests.at(i).method == QLatin1String(method)
                && requests.at(i).path.endsWith(qs("/kitchen-stations")))
                return QString::fromUtf8(requests.at(i).body);
        return QString();
    }

    QStringList names(KitchenStationsScreen *screen) const
    {
        QStringList out;
        for (const KitchenStationConfig &s : screen->state()->stations())
            out << s.name;
        return out;
    }
};

// The role is "owner" but the settings right is missing from the list: the listed permissions
// decide, and the role's name opens nothing.
TEST_F(KitchenStationsScreenTest, WithoutTheSettingsRightEvenAnOwnerSeesNoStations)
{
    startStore();
    KitchenStationsScreen *screen = open(kitchenUser({qs("menu.manage")}, "owner"));
    auto *none = screen->findChild<OfficeEmpty *>(qs("stationsNoAccess"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisibleTo(screen));
    EXPECT_EQ(screen->addButton(), nullptr);
    EXPECT_EQ(screen->findChildren<QWidget *>(qs("stationRow-hot")).size(), 0);
}

// The store isn't started here, so the screen has no station data at all. That must read as an
// empty list to which a station can be added, not as an error.
TEST_F(KitchenStationsScreenTest, WithoutAFeedThereAreNoStationsYetAndAddIsOffered)
{
    KitchenStationsScreen *screen = open();
    EXPECT_TRUE(screen->state()->stations().isEmpty());
    auto *empty = screen->findChild<KitText *>(qs("stationsEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(screen));
    EXPECT_EQ(empty->text(),
              qs("No stations yet. No kitchen ticket prints; orders show on the kitchen screen."));
    EXPECT_TRUE(screen->findChild<KitText *>(qs("stationsHint"))->isVisibleTo(screen));
    ASSERT_NE(screen->addButton(), nullptr);
    EXPECT_TRUE(screen->addButton()->isButtonEnabled());
}

TEST_F(KitchenStationsScreenTest, ANewStationWithOnlyANameSendsItsExactBodyAndIsListed)
{
    startStore();
    KitchenStationsScreen *screen = open();
    OfficeFormPage *page = openAdd(screen);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->saveButton()->isButtonEnabled());
    page->findChild<QLineEdit *>(qs("stationName"))->insert(qs("Гриль"));
    ASSERT_TRUE(page->saveButton()->isButtonEnabled());
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return names(screen).contains(qs("Гриль")); }, 10s));
    // The whole body is compared as text, so the order of the keys counts too. The unset system
    // printer goes out as an empty string, while the unset duplicate and backup fields go out as
    // null.
    EXPECT_EQ(lastBody("POST"),
              qs(R"({"userId":"u-manager","name":"Гриль","printerIp":"","printerPort":9100,)"
                 R"("windowsPrinter":"","duplicatePrinterIp":null,"duplicatePrinterPort":null,)"
                 R"("backupPrinterIp":null,"backupPrinterPort":null,"combinedTicket":false})"));
    // The new station's id isn't known beforehand, so it is read from the state, where the station
    // stands last, and used to find its row.
    const KitchenStationConfig added = screen->state()->stations().last();
    QWidget *row = nullptr;
    // The state can have the station before its row is built, so the search is repeated until the
    // row is there. The lambda sets the outer pointer, which the checks below go on using.
    ASSERT_TRUE(waitUntil([&] {
        row = screen->findChild<QWidget *>(qs("stationRow-") + added.id);
        return row && row->isVisibleTo(screen);
    }));
    EXPECT_EQ(row->findChild<KitText *>(qs("stationPrinter"))->text(), qs("Till printer"));
    EXPECT_EQ(row->findChild<KitText *>(qs("stationBadges")), nullptr);
}

TEST_F(KitchenStationsScreenTest, MovingTheSecondOfThreeUpSendsEveryIdInTheNewOrder)
{
    startStore();
    KitchenStationsScreen *screen = open();
    ASSERT_EQ(names(screen).size(), 3);
    QWidget *second = screen->findChild<QWidget *>(qs("stationRow-cold"));
    ASSERT_NE(second, nullptr);
    auto *up = second->findChild<KitIconButton *>(qs("stationUp"));
    ASSERT_NE(up, nullptr);
    QTest::mouseClick(up, Qt::LeftButton);
    // Waits for the work to begin before waiting for it to end; otherwise the second wait could
    // pass at once, before the click had led to a request.
    ASSERT_TRUE(waitUntil([&] { return screen->state()->busy(); }, 2s));
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(); }, 10s));
    // The body holds the full order and not just the move: hot, cold, bar with row 1 moved up
    // gives cold, hot, bar.
    EXPECT_EQ(lastBody("POST"), qs(R"({"userId":"u-manager","order":["cold","hot","bar"]})"));
    EXPECT_EQ(screen->state()->stations().first().id, qs("cold"));
    // The ends' outward buttons are off.
    settleEvents();
    // The row is looked up again, since the pointer from before the move may belong to a row that
    // has been replaced.
    auto *firstRow = screen->findChild<QWidget *>(qs("stationRow-cold"));
    ASSERT_NE(firstRow, nullptr);
    EXPECT_FALSE(firstRow->findChild<KitIconButton *>(qs("stationUp"))->hasOnTap());
    EXPECT_TRUE(firstRow->findChild<KitIconButton *>(qs("stationDown"))->hasOnTap());
}

TEST_F(KitchenStationsScreenTest, AFailedSaveTellsWhyAndOpensTheFormAgainWithWhatWasTyped)
{
    struct Case
    {
        const char *label;
        Fault fault;
        double timeoutScale;
        const char *toast;
    };
    // Only the refusal brings its own text, taken from the answer's "error" field; the other four
    // read as no connection, the 500 and the cut-off JSON among them. In the time-out case the
    // scale of 0.05 cuts the client's wait to a twentieth, so that the answer held back for 1500
    // ms comes too late.
    const Case cases[] = {
        {"refused",
         Fault{.status = 403, .body = QByteArray(R"({"error":"Нет прав"})")},
         1,
         "Нет прав"},
        {"no answer within the time-out",
         Fault{.delayMs = 1500},
         0.05,
         "No connection to the server"},
        {"no connection", Fault{.drop = true}, 1, "No connection to the server"},
        {"server error", Fault{.status = 500}, 1, "No connection to the server"},
        {"malformed answer",
         Fault{.body = QByteArray("{\"ok\":")},
         1,
         "No connection to the server"},
    };
    startStore();
    KitchenStationsScreen *screen = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The fault is tied to POST on this one path, so other requests are still answered
        // normally while the save fails.
        server.http().setFault(
            qs("POST"), qs("/api/pos/") + server.locationId() + qs("/kitchen-stations"), c.fault);
        setApiTimeoutScale(c.timeoutScale);
        OfficeFormPage *page = openAdd(screen);
        ASSERT_NE(page, nullptr);
        // A QPointer turns null when its object is destroyed, which tells the closed form from the
        // one opened again even if both had the same address.
        const QPointer<OfficeFormPage> closed(page);
        // QTest::keyClicks handles Latin-1 characters alone, so the Cyrillic name is inserted
        // whole, while the address below can be typed key by key.
        page->findChild<QLineEdit *>(qs("stationName"))->insert(qs("Салаты"));
        QTest::keyClicks(page->findChild<QLineEdit *>(qs("stationDupIp")), qs("127.0.1.51"));
        page->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return toast() == qs(c.toast); }, 10s))
            << toast().toStdString();
        // The first form is gone (its address may come back for the new one).
        ASSERT_TRUE(waitUntil([&] { return !closed && form() != nullptr; }, 5s));
        settleEvents();
        // The old state went with the first form, so what was typed must have been carried over
        // into a new one. Both the state and the visible field are checked, as either could be
        // left empty alone.
        StationFormState *again = stationFormState(form());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->values().name, qs("Салаты"));
        EXPECT_EQ(again->values().dupIp, qs("127.0.1.51"));
        EXPECT_EQ(form()->findChild<QLineEdit *>(qs("stationName"))->text(), qs("Салаты"));
        EXPECT_TRUE(form()->guard()->isDirty()) << "still unsaved";
        EXPECT_EQ(names(screen).size(), 3) << "the store's list is kept";
        // The screen is shared by all the cases, so the time-out, the faults and the open form
        // have to be put back before the next one starts.
        setApiTimeoutScale(1);
        server.http().clearFaults();
        // Leaving the form again discards it.
        host->navigator()->pop();
        settleEvents();
        ASSERT_EQ(host->navigator()->topPage(), screen);
    }
}

TEST_F(KitchenStationsScreenTest, AStationIsDeletedAfterTheQuestion)
{
    startStore();
    KitchenStationsScreen *screen = open();
    QWidget *row = screen->findChild<QWidget *>(qs("stationRow-bar"));
    ASSERT_NE(row, nullptr);
    // A click in the middle of the row opens the station's form, which has a delete button because
    // the station already exists.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return form() != nullptr; }, 5s));
    settleEvents();
    ASSERT_NE(form()->deleteButton(), nullptr);
    form()->deleteButton()->click();
    // Delete sends nothing by itself: it opens a question in a modal, and the request follows when
    // that is confirmed. The count of one below shows that it goes out once.
    ASSERT_TRUE(
        waitUntil([&] { return host->inModal<QWidget>(qs("tovuConfirmOk")) != nullptr; }, 5s));
    QTest::mouseClick(host->inModal<QWidget>(qs("tovuConfirmOk")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !names(screen).contains(qs("Бар")); }, 10s));
    EXPECT_EQ(requestsTo("DELETE", "/kitchen-stations"), 1);
}

// The screen isn't opened again: the same object must take the new language. The texts are looked
// up after the switch, so it doesn't matter whether the widgets were changed in place or built
// anew.
TEST_F(KitchenStationsScreenTest, ALanguageSwitchRereadsTheTexts)
{
    startStore();
    KitchenStationsScreen *screen = open();
    host->setLanguage(qs("ru"));
    settleEvents();
    EXPECT_EQ(screen->findChild<OfficeAppBar *>()->title()->text(), qs("Станции"));
    EXPECT_EQ(screen->addButton()->label(), kitchenStationsL(qs("ru")).add);
    EXPECT_EQ(screen->findChild<KitText *>(qs("stationsHint"))->text(),
              kitchenStationsL(qs("ru")).stationsHelp);
}
