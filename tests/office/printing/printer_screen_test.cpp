// The device's receipt printer screen: the form read from and written to the device's settings,
// the test page, the network search with injected interfaces and connectors (the private
// addresses are only data), the unsaved-changes guard and the language switch.

#include "fake_printer.h"
#include "rules/print_fixtures.h"
#include "screen_host.h"
#include "test_support.h"

#include "printer.h"
#include "printer_settings.h"
#include "printer_settings_screen.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

QString str(const char *s)
{
    // The literals in these tests hold Cyrillic, so the bytes are decoded as UTF-8; a Latin-1
    // conversion would garble the expected texts.
    return QString::fromUtf8(s);
}

InterfaceAddress ip(const char *address)
{
    return InterfaceAddress{.address = str(address), .loopback = false, .netmask = {}};
}

// Answers at once: true for the listed hosts.
PrinterDiscovery::Sources answering(QStringList open, bool brokenListing = false)
{
    PrinterDiscovery::Sources s;
    // Both closures capture by value because they are called long after this function has
    // returned.
    s.interfaces = [brokenListing]() -> NetworkInterfaceList {
        // Throws from inside the listing call, as a failing system query would; the scan is
        // expected to turn this into an empty result rather than pass the exception on.
        if (brokenListing)
            throw std::runtime_error("interfaces not listed");
        return {{ip("192.168.1.100")}};
    };
    // The host is taken by value so that it lives in the coroutine's own frame. The body never
    // suspends, so the captured list is read while the closure is still there.
    s.connect = [open](QString host, quint16, std::chrono::milliseconds) -> QCoro::Task<bool> {
        co_return open.contains(host);
    };
    return s;
}

class PrinterScreenTest : public ::testing::Test
{
protected:
    // The timeouts are static and outlive a test; putting the defaults back keeps a changed value
    // from reaching the next test.
    void TearDown() override { ReceiptPrinter::setTimeouts(PrinterTimeouts{}); }

    // Reads the settings back through their own load, so a check sees what was really stored and
    // not what a form still holds in memory.
    PrinterSettings stored() { return test::await(PrinterSettings::load()); }

    PrinterSettingsScreen *open(ScreenHost &host)
    {
        // Loading is asynchronous, so the screen is handed out only once its state says loaded;
        // fields read earlier might not show the stored values yet. The check is an EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        auto *screen = new PrinterSettingsScreen;
        host.show(screen);
        EXPECT_TRUE(test::waitUntil([&] { return screen->state()->loaded(); }));
        return screen;
    }

    FakePlugins plugins;
    PrintScope print;
};

} // namespace

TEST_F(PrinterScreenTest, TheFormReadsTheStoredSettingsAndWritesThemAsTyped)
{
    // Address, port and width are all set to recognisable values, so the checks after each load
    // show that every one of them came from storage.
    PrinterSettings before;
    before.host = str("127.0.0.50");
    before.port = 9101;
    before.width = 32;
    test::await(before.save());

    const struct
    {
        const char *name;
        const char *address;
        const char *port;
        qint64 width;
        // What reaches storage, as opposed to the snapshot below, which holds the trimmed text as
        // typed. For the port " abc " the two differ: 9100 is stored while the snapshot says
        // "abc".
        PrinterSettings want;
        QVariantList snapshot;
    } cases[] = {
        {"as loaded",
         "127.0.0.50",
         "9101",
         32,
         before,
         {false, QString(), str("127.0.0.50"), str("9101"), 32}},
        {"a port of letters saves 9100; the snapshot keeps the letters",
         " 127.0.0.7 ",
         " abc ",
         48,
         PrinterSettings{false, {}, str("127.0.0.7"), 9100, 48},
         {false, QString(), str("127.0.0.7"), str("abc"), 48}},
        {"blanks around a port are ignored; any size is kept",
         "p",
         " 70000 ",
         32,
         PrinterSettings{false, {}, str("p"), 70000, 32},
         {false, QString(), str("p"), str("70000"), 32}},
        {"an empty address is saved empty",
         "",
         "9100",
         48,
         PrinterSettings{false, {}, QString(), 9100, 48},
         {false, QString(), QString(), str("9100"), 48}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new state, so nothing typed in the row before can leak in through
        // memory.
        PrinterSettingsState state;
        test::await(state.load());
        EXPECT_EQ(state.address(), str("127.0.0.50"));
        EXPECT_EQ(state.portText(), str("9101"));
        EXPECT_EQ(state.width(), 32);
        state.setAddress(str(c.address));
        state.setPortText(str(c.port));
        state.setWidth(c.width);
        // Taken before the save, so it shows the form's own view: the text is already trimmed but
        // the port is not yet turned into a number.
        EXPECT_EQ(state.snapshot().toList(), c.snapshot);
        test::await(state.save());
        EXPECT_EQ(stored(), c.want);
        test::await(before.save());
    }
}

TEST_F(PrinterScreenTest, TheTestPageSavesFirstAndPrintsNineLinesAtTheChosenWidth)
{
    test::FakeTcpPrinter printer;
    // The listener reports the port it got, and the form is given that number, so no fixed port
    // has to be free on the machine.
    const quint16 port = printer.listen();
    for (const qint64 width :
         {PrinterSettingsState::NarrowWidth, PrinterSettingsState::WideWidth}) {
        SCOPED_TRACE(width);
        // Drops the page of the previous width, so that the wait for exactly one document below
        // counts this round only.
        printer.clear();
        PrinterSettingsState state;
        test::await(state.load());
        state.setAddress(str("127.0.0.1"));
        state.setPortText(QString::number(port));
        state.setWidth(width);
        int sent = 0;
        QObject::connect(&state, &PrinterSettingsState::sent, [&sent] { ++sent; });
        // No save is called here: the stored width checked next can only come from the test print
        // itself.
        test::await(state.testPrint());
        EXPECT_EQ(stored().width, width);
        // The bytes travel over a real socket, so the page may arrive after the task has finished;
        // hence a wait and not a plain check.
        ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }));
        // The expected page is built with the same fixed time that the print clock gives,
        // otherwise the date line could differ from the printed one.
        const QStringList lines = PrinterSettingsState::testLines(width, PrintScope::fixedNow());
        // An ASSERT, because the indexes up to 8 below would run past the end of a shorter list.
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines.at(0), QChar(ReceiptPrinter::Markup) + str("BIG:Tovu POS"));
        // The rules fill the paper exactly: at width 32 this is a line of 32 dashes.
        EXPECT_EQ(lines.at(2), QString(width, u'-'));
        EXPECT_EQ(lines.at(8), QString(width, u'-'));
        EXPECT_EQ(lines.at(7), str("05.03.2025 09:07"));
        EXPECT_EQ(printer.documents().first(), ReceiptPrinter::encode(lines));
        EXPECT_EQ(sent, 1);
        EXPECT_FALSE(state.busy());
    }
}

TEST_F(PrinterScreenTest, AFailedTestPrintKeepsTheSavedSettingsAndTellsThePrintersText)
{
    test::FakeTcpPrinter gone;
    // Listening and then closing yields a port number that nobody answers on, so the connection is
    // refused at once instead of running into a timeout.
    const quint16 closed = gone.listen();
    gone.close();
    const struct
    {
        const char *name;
        const char *address;
        quint16 port;
        bool notConfigured;
    } cases[] = {
        {"an empty address", "", 9100, true},
        {"a printer that refuses", "127.0.0.1", closed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrinterSettingsState state;
        test::await(state.load());
        state.setAddress(str(c.address));
        state.setPortText(QString::number(c.port));
        // Collects every message, so the test sees both the text and that a failure is told once,
        // not twice.
        QStringList failures;
        QObject::connect(
            &state, &PrinterSettingsState::printFailed, [&](const QString &m) { failures << m; });
        test::await(state.testPrint());
        // The save comes before the printing, so even the empty address is stored although nothing
        // could be printed.
        EXPECT_EQ(stored().host, str(c.address));
        ASSERT_EQ(failures.size(), 1);
        // With no address the message is the fixed "not configured" one; a refused connection must
        // name the port that was tried.
        if (c.notConfigured)
            EXPECT_EQ(failures.first(), ReceiptPrinter::notConfiguredMessage());
        else
            EXPECT_TRUE(failures.first().contains(QString::number(c.port)))
                << failures.first().toStdString();
        EXPECT_FALSE(state.busy());
    }
}

TEST_F(PrinterScreenTest, AScanFillsTheAddressOnlyWhenItFindsOnePrinter)
{
    const struct
    {
        const char *name;
        QStringList open;
        bool brokenListing;
        // The expected order is that of the candidates, not of the answers: .40 is listed first as
        // open, yet .7 comes first in the results.
        QStringList results;
        const char *address;
    } cases[] = {
        {"one", {str("192.168.1.23")}, false, {str("192.168.1.23")}, "192.168.1.23"},
        {"two, in candidate order",
         {str("192.168.1.40"), str("192.168.1.7")},
         false,
         {str("192.168.1.7"), str("192.168.1.40")},
         "typed"},
        {"none", {}, false, {}, "typed"},
        {"the interfaces not listed: as none", {str("192.168.1.23")}, true, {}, "typed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrinterSettingsState state;
        state.setScanSources(answering(c.open, c.brokenListing));
        // A marker that shows whether the scan touched the field: only the single hit replaces it;
        // two hits or none leave it as it was.
        state.setAddress(str("typed"));
        // No value means "not searched yet", which differs from the empty list left by a search
        // that found nothing.
        EXPECT_FALSE(state.results().has_value());
        test::await(state.scan());
        ASSERT_TRUE(state.results().has_value());
        EXPECT_EQ(*state.results(), c.results);
        EXPECT_EQ(state.address(), str(c.address));
        EXPECT_FALSE(state.scanning());
    }
}

// ---- the screen

TEST_F(PrinterScreenTest, RowsAndTextsFollowTheScanAndATappedRowFillsTheAddress)
{
    ScreenHost host;
    PrinterSettingsScreen *screen = open(host);
    // The sources are swapped before the button is pressed, so the search never looks at the
    // machine's real network.
    screen->state()->setScanSources(answering({str("192.168.1.40"), str("192.168.1.7")}));
    EXPECT_FALSE(screen->guard()->isDirty()); // the loaded values are the baseline
    QTest::mouseClick(screen->findButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return screen->resultRows().size() == 2; }));
    EXPECT_TRUE(screen->shownTexts().contains(str("Найдены принтеры, выберите свой:")));
    EXPECT_EQ(screen->resultRows().at(0)->text(), str("192.168.1.7"));
    // Two printers answered, so the choice is left to the user and the field stays empty until a
    // row is tapped.
    EXPECT_TRUE(screen->addressField()->text().isEmpty());
    QTest::mouseClick(screen->resultRows().at(1), Qt::LeftButton);
    EXPECT_EQ(screen->addressField()->text(), str("192.168.1.40"));
    EXPECT_TRUE(screen->resultRows().at(1)->property("chosen").toBool());
    EXPECT_TRUE(screen->guard()->isDirty());

    // A second search with no open host must remove the old rows, not add to them.
    screen->state()->setScanSources(answering({}));
    QTest::mouseClick(screen->findButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return screen->resultRows().isEmpty(); }));
    // Rows that are gone do not yet prove that the search has ended, so its closing message is
    // awaited separately.
    ASSERT_TRUE(test::waitUntil([&] {
        return screen->shownTexts().contains(
            str("Принтеры не найдены. Убедитесь, что принтер включён и подключён к той же сети "
                "Wi-Fi, что и это устройство."));
    })) << screen->shownTexts().join(u'|').toStdString();
}

TEST_F(PrinterScreenTest, TheGuardComparesTheTypedPortAndSaveTakesANewBaseline)
{
    ScreenHost host;
    PrinterSettingsScreen *screen = open(host);
    screen->portField()->setText(str(" 9100 "));
    EXPECT_FALSE(screen->guard()->isDirty()); // trimmed, the same text
    screen->portField()->setText(str("abc"));
    EXPECT_TRUE(screen->guard()->isDirty()); // saved as 9100, yet typed otherwise
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // The guard turns clean although 9100 was stored and not "abc": it compares typed texts, and
    // the save makes the present text the new baseline.
    ASSERT_TRUE(test::waitUntil([&] { return !screen->guard()->isDirty(); }));
    EXPECT_EQ(stored().port, 9100);
    // The toast may come after the guard has settled; the ASSERT also keeps the next line from
    // reading through a null pointer.
    ASSERT_TRUE(test::waitUntil([&] { return host.toasts()->current() != nullptr; }));
    EXPECT_EQ(host.toasts()->current()->message(), str("Сохранено"));
    // The two chips exclude each other: checking the narrow one unchecks the wide one, and the
    // changed width alone makes the form dirty again.
    QTest::mouseClick(screen->narrowChip(), Qt::LeftButton);
    EXPECT_TRUE(screen->narrowChip()->isChecked());
    EXPECT_FALSE(screen->wideChip()->isChecked());
    EXPECT_TRUE(screen->guard()->isDirty());
}

TEST_F(PrinterScreenTest, AnEmptyAddressShowsTheNotConfiguredToast)
{
    ScreenHost host;
    PrinterSettingsScreen *screen = open(host);
    // Nothing was stored in this test, so the address is empty and the test print ends before any
    // connection.
    QTest::mouseClick(screen->testButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] {
        // There may be no toast at first, so the pointer is tested before its message is read.
        return host.toasts()->current()
               && host.toasts()->current()->message() == ReceiptPrinter::notConfiguredMessage();
    }));
    EXPECT_EQ(host.toasts()->current()->kind(), ToastKind::error);
    // The button comes back after a failure too, so the user can correct the address and try
    // again.
    EXPECT_TRUE(test::waitUntil([&] { return screen->testButton()->isEnabled(); }));
}

TEST_F(PrinterScreenTest, ALanguageSwitchRereadsEveryText)
{
    ScreenHost host;
    PrinterSettingsScreen *screen = open(host);
    const QStringList russian = screen->shownTexts();
    EXPECT_TRUE(russian.contains(str("Принтер чеков")));
    host.setLanguage(str("en"));
    // Read from the same screen object: the texts must change in place, without the screen being
    // opened anew.
    const QStringList english = screen->shownTexts();
    for (const char *text : {"Receipt printer",
                             "Find printer on network",
                             "Printer IP address",
                             "Port",
                             "Paper width",
                             "58 mm",
                             "80 mm",
                             "Save",
                             "Test print"})
        EXPECT_TRUE(english.contains(str(text))) << text;
    host.setLanguage(str("ar"));
    // For Arabic the lists are only compared as wholes, so this holds as soon as one text differs
    // from the earlier languages.
    EXPECT_NE(screen->shownTexts(), english);
    EXPECT_NE(screen->shownTexts(), russian);
}
