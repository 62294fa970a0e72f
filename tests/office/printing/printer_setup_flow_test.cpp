// Printer setup and labels end to end: the real root view against the in-process stand-in, the
// manager's PIN, the office home's Receipt printer with a network search over injected
// interfaces (its addresses are only data), a test page to a printer on loopback, the till's
// tools opening the same screen, and labels with a code generated on the server.

#include "fake_printer.h"
#include "startup/startup_fixture.h"

#include "hub_screen.h"
#include "labels_screen.h"
#include "office_list_view.h"
#include "office_routes.h"
#include "printer.h"
#include "printer_discovery.h"
#include "printer_settings_screen.h"

#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

QDateTime fixedNow()
{
    // Serves both as the program's print clock and in the expected page, so the date printed and
    // the date compared are the same.
    return QDateTime(QDate(2026, 4, 2), QTime(14, 30));
}

class PrinterSetupFlow : public StartupFlow
{
protected:
    void SetUp() override
    {
        // The base sets up first; the clock and the default sources are then replaced before the
        // test starts the program, so every screen it opens finds them in place.
        StartupFlow::SetUp();
        setPrintClock(fixedNow);
        PrinterDiscovery::Sources sources;
        sources.interfaces = [] {
            return NetworkInterfaceList{
                {InterfaceAddress{str("192.168.77.10"), false, str("255.255.255.0")}}};
        };
        // The closure holds this fixture's pointer while the default sources are global, so
        // TearDown has to replace them before the fixture is destroyed.
        sources.connect = [this](QString host, quint16, std::chrono::milliseconds) {
            return probe(std::move(host));
        };
        PrinterDiscovery::setDefaultSources(std::move(sources));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: first the sources that point into this object,
        // then the clock, and the base last.
        PrinterDiscovery::setDefaultSources({});
        setPrintClock({});
        StartupFlow::TearDown();
    }

    QCoro::Task<bool> probe(QString host)
    {
        // Counts every attempt, answered or not, so the test can tell that the whole subnet was
        // tried once.
        ++probes;
        co_return host == str("192.168.77.21") || host == str("192.168.77.4");
    }

    const GroupTile *homeTile(CabinetScreen *home, const char *label)
    {
        // Looks through the groups as they are shown, by the visible label; null means that no
        // such tile is shown, and callers assert on it before the tap.
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == str(label))
                    return &t;
        return nullptr;
    }

    // Reads the barcode from the server's own menu, so a generated code is seen where it is stored
    // and not just on the screen. No value comes back both for a product without a code and for an
    // unknown id.
    std::optional<QString> serverCode(const char *id)
    {
        for (const auto &v : server.menu().at("products").as_array())
            if (v.as_object().at("id") == id)
                return json::optionalString(v.as_object(), "barcode");
        return std::nullopt;
    }

    int probes = 0;
};

TEST_F(PrinterSetupFlow, FindATestPageTheTillsToolsAndLabelsWithAGeneratedCode)
{
    test::FakeTcpPrinter printer;
    const quint16 port = printer.listen();
    // An ASSERT inside a helper only leaves that helper; this wrapper also stops the test, which
    // could not go on without a running program.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(test::waitUntil([&] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    auto *home = find<CabinetScreen>("cabinetScreen");
    ASSERT_NE(home, nullptr);

    // ---- Receipt printer: find, pick, test page
    const GroupTile *printerTile = homeTile(home, "Receipt printer");
    ASSERT_NE(printerTile, nullptr);
    printerTile->onTap();
    // The cast gives null while another screen is on top, so this waits for the right type of
    // screen and not merely for a change.
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<PrinterSettingsScreen *>(top()); }));
    auto *screen = qobject_cast<PrinterSettingsScreen *>(top());
    ASSERT_TRUE(test::waitUntil([&] { return screen->state()->loaded(); }));
    press(screen->findButton());
    ASSERT_TRUE(test::waitUntil([&] { return screen->resultRows().size() == 2; }, 10s));
    // 254 hosts in the subnet less the device's own address: each candidate is probed exactly
    // once.
    EXPECT_EQ(probes, 253);
    // The order is numeric: .4 comes before .21, while sorted as text it would come after.
    EXPECT_EQ(screen->resultRows().at(0)->text(), str("192.168.77.4"));
    EXPECT_EQ(screen->resultRows().at(1)->text(), str("192.168.77.21"));
    press(screen->resultRows().at(1));
    EXPECT_EQ(screen->addressField()->text(), str("192.168.77.21"));
    // The printer this test reaches stands on loopback: its address is typed over the pick.
    screen->addressField()->setText(str("127.0.0.1"));
    screen->portField()->setText(QString::number(port));
    press(screen->narrowChip());
    // Save is never pressed. The test print stores the form first, which the settings loaded below
    // confirm.
    press(screen->testButton());
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 10s));
    EXPECT_EQ(printer.documents().first(),
              ReceiptPrinter::encode(PrinterSettingsState::testLines(32, fixedNow())));
    const PrinterSettings saved = test::await(PrinterSettings::load());
    EXPECT_EQ(saved.host, str("127.0.0.1"));
    EXPECT_EQ(saved.port, port);
    EXPECT_EQ(saved.width, 32);
    // The page can reach the printer while the screen is still finishing its work, so the way back
    // is taken only when the button is enabled again.
    ASSERT_TRUE(test::waitUntil([&] { return screen->testButton()->isEnabled(); }));
    press(screen->findChild<OfficeFooterBar *>()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return top() == home; }, 10s));

    // ---- the till's tools open the same screen
    QCoro::Task<std::optional<QString>> tools
        = officeRoutes().tillTools(home, TovuApi(server.locationId()), home->user());
    // The task is kept in a local and not awaited, since the test has to go on pressing inside the
    // tools while they are open.
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<HubScreen *>(top()); }, 20s));
    auto *hub = qobject_cast<HubScreen *>(top());
    const GroupTile *hubTile = nullptr;
    for (const TileGroup &g : hub->shownGroups())
        for (const GroupTile &t : g.tiles)
            if (t.label == str("Receipt printer"))
                hubTile = &t;
    ASSERT_NE(hubTile, nullptr);
    hubTile->onTap();
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<PrinterSettingsScreen *>(top()); }));
    // A new visit to the screen reads from storage: the loopback address and the narrow width show
    // that the first visit's values were kept.
    auto *again = qobject_cast<PrinterSettingsScreen *>(top());
    ASSERT_TRUE(test::waitUntil([&] { return again->state()->loaded(); }));
    EXPECT_EQ(again->addressField()->text(), str("127.0.0.1"));
    EXPECT_TRUE(again->narrowChip()->isChecked());
    // Back is pressed once for each level: from the printer screen to the tools, then from the
    // tools to the office home.
    press(again->findChild<OfficeFooterBar *>()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return top() == hub; }, 10s));
    press(hub->findChild<OfficeFooterBar *>()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return top() == home; }, 20s));

    // ---- Print labels: a product without a code, Generate, three labels
    const GroupTile *labelsTile = homeTile(home, "Print labels");
    ASSERT_NE(labelsTile, nullptr);
    labelsTile->onTap();
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<LabelsScreen *>(top()); }));
    auto *labels = qobject_cast<LabelsScreen *>(top());
    // The width comes from the saved printer settings and arrives later than the screen; the
    // preview and the labels are laid out with it, so the test waits for 32.
    ASSERT_TRUE(test::waitUntil([&] { return labels->state()->lineWidth() == 32; }));
    QTest::keyClicks(labels->searchField(), str("Cappuccino"));
    ASSERT_TRUE(test::waitUntil([&] { return labels->list()->rowCount() == 1; }));
    // The list is clicked at a point inside itself: the rows are addressed by their rectangle, not
    // as separate button widgets.
    QTest::mouseClick(labels->list(), Qt::LeftButton, {}, labels->list()->rowRect(0).center());
    ASSERT_TRUE(test::waitUntil([&] { return labels->generateButton()->isVisible(); }));
    press(labels->generateButton());
    // Waits first for the server to hold the code and then for the screen to offer its
    // replacement, as the answer reaches the screen after the server has stored it.
    ASSERT_TRUE(test::waitUntil([&] { return serverCode("p-cappuccino").has_value(); }, 10s));
    const QString code = *serverCode("p-cappuccino");
    ASSERT_TRUE(test::waitUntil([&] { return labels->replaceButton()->isVisible(); }, 10s));
    EXPECT_TRUE(labels->previewLines().contains(QChar(ReceiptPrinter::Markup) + str("BC:") + code));
    labels->copiesField()->setText(str("3"));
    // The test page printed earlier is still in the list; without clearing it the wait for one
    // document would pass before any label was printed.
    printer.clear();
    press(labels->printButton());
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 10s));
    const QStringList lines = labels->state()->lines(*labels->state()->chosen());
    // Cuts stand between labels and not after the last one: three copies give three barcode lines
    // but two cuts.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ReceiptPrinter::cutLine()), 2);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), QChar(ReceiptPrinter::Markup) + str("BC:") + code),
        3);
    EXPECT_EQ(printer.documents().first(), ReceiptPrinter::encode(lines));
    press(labels->footer()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return top() == home; }, 10s));
}

} // namespace
