// Routing kitchen tickets to station printers on loopback: backups, duplicates, the till's own
// printer and the spooler.

#include "fake_printer.h"
#include "printers.h"
#include "rules/print_fixtures.h"
#include "test_support.h"

#include "kitchen_stations.h"
#include "printer.h"
#include "windows_printer.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

// Fires kitchen lines at fake printers on loopback and compares the bytes that arrive, and the
// failures that come back, with what the routing should give. The expected bytes come from
// buildKitchenTicket and ReceiptPrinter::encode, so these tests pin down who gets which lines
// under which title, not the ticket layout. The fixture stores the till printer's address in the
// preferences, where printing looks it up, so that has to happen before a fire. Since a finished
// fire does not mean the fake printer has counted its document yet, the tests wait for the counts
// before comparing.
KitchenLine dish(const char *name, std::optional<QString> station, bool cooked = true)
{
    // No fire key is set, so the print-once ledger does not hold a line back and a test may fire
    // the same dish twice.
    return KitchenLine{
        QString::fromUtf8(name), QStringLiteral("1"), {}, std::nullopt, std::move(station), cooked};
}

// Takes the station's own lines first, while buildKitchenTicket wants the others first. The header
// and the width of 32 must stay the same as in fire below, or no comparison of bytes can match.
QByteArray ticketBytes(const QList<KitchenLine> &own,
                       const QString &title,
                       const QList<KitchenLine> &others = {})
{
    return ReceiptPrinter::encode(
        buildKitchenTicket(test::kitchenHeader(), others, own, title, 32));
}

// A port on 127.0.0.1 that refuses connections, and its refusal as the print engine words it.
quint16 deadPort()
{
    test::FakeTcpPrinter p;
    // The number has to be kept before the close; afterwards nothing listens on it, so a connect
    // is refused at once instead of running into the time-out.
    const quint16 port = p.listen();
    p.close();
    return port;
}
QString refused(const QString &host, qint64 port)
{
    return QStringLiteral("Принтер %1:%2 не отвечает (Connection refused)").arg(host).arg(port);
}

// Blocks until the stations are done and returns their failures; an empty list means that every
// ticket was delivered, be it to a backup.
QList<KitchenPrintFailure> fire(const QList<KitchenLine> &lines,
                                const QList<KitchenStationConfig> &stations)
{
    return test::await(KitchenTickets::fire(test::kitchenHeader(), lines, stations, 32));
}

class KitchenRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Listening comes first because the port stored below is known only afterwards.
        m_till.listen();
        m_plugins.preferences->setString(QStringLiteral("tovu.printer.host"),
                                         QStringLiteral("127.0.0.1"));
        m_plugins.preferences->setInt(QStringLiteral("tovu.printer.port"), m_till.port());
    }
    // Every connection has closed and been counted.
    static void settle(std::initializer_list<const test::FakeTcpPrinter *> printers)
    {
        // A printer with more connections than documents still has a ticket under way. Waiting for
        // the two to match lets a surplus ticket show up in the counts instead of arriving after
        // the check.
        test::waitUntil([&] {
            for (const auto *p : printers)
                if (p->documents().size() != p->connections())
                    return false;
            return true;
        });
    }

    test::FakePlugins m_plugins;
    test::FakeTcpPrinter m_till; // the device's own receipt printer
};

} // namespace

// Grouping alone, without any printing, so the ports 1 to 3 are never dialled. Station names match
// with outer spaces and case ignored, in Cyrillic too: "  bAR " finds "Bar" and "горячий цех"
// finds "Горячий цех".
TEST(KitchenGrouping, LinesByStationName)
{
    const QList<KitchenStationConfig> stations{test::loopbackStation("hot", "Горячий цех", 1),
                                               test::loopbackStation("bar", "Bar", 2),
                                               test::loopbackStation("cold", "Холодный цех", 3)};
    const QList<KitchenLine> lines{dish("Мохито", QStringLiteral("  bAR ")),
                                   dish("Плов", QStringLiteral("Горячий цех")),
                                   dish("Хлеб", std::nullopt),
                                   dish("Лепёшка", QStringLiteral("Тандыр")),
                                   dish("Сок", std::nullopt, false),
                                   dish("Вода", QStringLiteral("Склад"), false),
                                   dish("Лагман", QStringLiteral("горячий цех"))};
    const QList<StationBucket> buckets = groupLinesByStation(lines, stations);
    // Stations in list order, the cold one without lines left out, then the lines of no station;
    // products that are not dishes without a station go nowhere
    ASSERT_EQ(buckets.size(), 3);
    EXPECT_EQ(buckets[0].station->id, QStringLiteral("hot"));
    // Lines of one station keep their order from the ticket, even with other stations' lines
    // between them.
    EXPECT_EQ(buckets[0].lines, (QList<KitchenLine>{lines[1], lines[6]}));
    EXPECT_EQ(buckets[1].station->id, QStringLiteral("bar"));
    EXPECT_EQ(buckets[1].lines, QList<KitchenLine>{lines[0]});
    EXPECT_FALSE(buckets[2].station);
    EXPECT_EQ(buckets[2].lines, (QList<KitchenLine>{lines[2], lines[3]}));

    // A later station of the same name takes the name over
    const QList<StationBucket> twice = groupLinesByStation(
        {dish("Мохито", QStringLiteral("bar"))},
        {test::loopbackStation("b1", "Bar", 1), test::loopbackStation("b2", " BAR", 2)});
    // "Bar" and " BAR" come down to the same name, so there is one bucket and the drink is not
    // printed twice.
    ASSERT_EQ(twice.size(), 1);
    EXPECT_EQ(twice[0].station->id, QStringLiteral("b2"));
}

// An empty target stands for the till's own printer, and an operating-system printer's name is
// shown in place of the address when both are set.
TEST(KitchenTargets, TextForms)
{
    EXPECT_EQ(KitchenPrintTarget{}.text(), QStringLiteral("принтер кассы"));
    EXPECT_EQ((KitchenPrintTarget{QStringLiteral("127.0.0.5"), 9101, std::nullopt}.text()),
              QStringLiteral("127.0.0.5:9101"));
    EXPECT_EQ(
        (KitchenPrintTarget{QStringLiteral("127.0.0.5"), 9101, QStringLiteral("Kitchen")}.text()),
        QStringLiteral("Kitchen"));
}

TEST_F(KitchenRouting, NothingWithoutStationsOrLines)
{
    // With no stations set up nothing is printed, not even a cooked dish that would otherwise go
    // to the till's printer.
    EXPECT_TRUE(fire({dish("Плов", std::nullopt)}, {}).isEmpty());
    EXPECT_TRUE(fire({}, {test::loopbackStation("hot", "Горячий цех", m_till.port())}).isEmpty());
    // The condition never holds, so this simply runs for 50 ms and gives a wrongly opened
    // connection time to arrive before the count is checked.
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(m_till.connections(), 0);
}

TEST_F(KitchenRouting, EachStationGetsOnlyItsLines)
{
    test::FakeTcpPrinter hot, bar, cold;
    hot.listen();
    bar.listen();
    cold.listen();
    KitchenStationConfig coldStation = test::loopbackStation("cold", "Холодный цех", cold.port());
    coldStation.duplicatePrinterIp = QStringLiteral("127.0.0.1");
    // The duplicate shares the primary's port, so the single connection count at the end covers
    // both.
    coldStation.duplicatePrinterPort = cold.port();
    const QList<KitchenLine> lines{dish("Плов", QStringLiteral("Горячий цех")),
                                   dish("Мохито", QStringLiteral("Бар")),
                                   dish("Хлеб", QString()),
                                   dish("Сок", std::nullopt, false)};
    EXPECT_TRUE(fire(lines,
                     {test::loopbackStation("hot", "Горячий цех", hot.port()),
                      test::loopbackStation("bar", "Бар", bar.port()),
                      coldStation})
                    .isEmpty());
    ASSERT_TRUE(test::waitUntil([&] {
        return hot.documents().size() == 1 && bar.documents().size() == 1
               && m_till.documents().size() == 1;
    }));
    // The wait above ends at the first document of each printer; settling catches a second one
    // before whole lists are compared.
    settle({&hot, &bar, &cold, &m_till});
    EXPECT_EQ(hot.documents(),
              QList<QByteArray>{ticketBytes({lines[0]}, QStringLiteral("Горячий цех"))});
    EXPECT_EQ(bar.documents(), QList<QByteArray>{ticketBytes({lines[1]}, QStringLiteral("Бар"))});
    // Cooked lines of no station on the till's printer, titled as the kitchen
    EXPECT_EQ(m_till.documents(),
              QList<QByteArray>{ticketBytes({lines[2]}, QStringLiteral("Кухня"))});
    // A station without lines gets nothing, not even its duplicate
    EXPECT_EQ(cold.connections(), 0);
}

TEST_F(KitchenRouting, CombinedTicketCarriesTheRestOfTheOrder)
{
    test::FakeTcpPrinter hot, bar;
    hot.listen();
    bar.listen();
    KitchenStationConfig barStation = test::loopbackStation("bar", "Бар", bar.port());
    barStation.combinedTicket = true;
    const QList<KitchenLine> lines{dish("Плов", QStringLiteral("Горячий цех")),
                                   dish("Мохито", QStringLiteral("Бар")),
                                   dish("Хлеб", std::nullopt)};
    EXPECT_TRUE(fire(lines, {test::loopbackStation("hot", "Горячий цех", hot.port()), barStation})
                    .isEmpty());
    ASSERT_TRUE(test::waitUntil(
        [&] { return hot.documents().size() == 1 && bar.documents().size() == 1; }));
    // The others are every line that is not the bar's own, in ticket order, including the bread
    // that has no station. The hot station lacks the flag and gets its own line alone.
    EXPECT_EQ(bar.documents().first(),
              ticketBytes({lines[1]}, QStringLiteral("Бар"), {lines[0], lines[2]}));
    EXPECT_EQ(hot.documents().first(), ticketBytes({lines[0]}, QStringLiteral("Горячий цех")));
}

TEST_F(KitchenRouting, DeadPrimaryFallsBackToTheBackup)
{
    test::FakeTcpPrinter backup;
    backup.listen();
    KitchenStationConfig hot = test::loopbackStation("hot", "Горячий цех", deadPort());
    hot.printerIp = QStringLiteral(" 127.0.0.1 ");
    hot.backupPrinterIp = QStringLiteral("127.0.0.1");
    hot.backupPrinterPort = backup.port();
    const QList<KitchenLine> lines{dish("Плов", QStringLiteral("Горячий цех"))};
    // A ticket that reaches the backup counts as delivered, so the primary's refusal is not
    // reported.
    EXPECT_TRUE(fire(lines, {hot}).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return backup.documents().size() == 1; }));
    EXPECT_EQ(backup.documents().first(), ticketBytes(lines, QStringLiteral("Горячий цех")));
}

TEST_F(KitchenRouting, BothDeadIsOneFailureWithBothErrors)
{
    // Kept in a variable because the expected error text names this port.
    const quint16 primary = deadPort();
    KitchenStationConfig hot = test::loopbackStation("hot", "Горячий цех", primary);
    // No backup port: the printer port 9100 (on an address where nothing listens)
    hot.backupPrinterIp = QStringLiteral("127.0.0.77");
    // Primary and backup are two attempts at one ticket, hence one failure, with the primary's
    // error first and "; " between them.
    EXPECT_EQ(fire({dish("Плов", QStringLiteral("Горячий цех"))}, {hot}),
              (QList<KitchenPrintFailure>{{QStringLiteral("Горячий цех"),
                                           false,
                                           refused(QStringLiteral("127.0.0.1"), primary)
                                               + QStringLiteral("; ")
                                               + refused(QStringLiteral("127.0.0.77"), 9100)}}));
    // Without a backup the primary's error alone
    hot.backupPrinterIp = QStringLiteral("  ");
    // A backup address of nothing but spaces counts as no backup, so no second attempt adds its
    // error.
    EXPECT_EQ(fire({dish("Плов", QStringLiteral("Горячий цех"))}, {hot}),
              (QList<KitchenPrintFailure>{{QStringLiteral("Горячий цех"),
                                           false,
                                           refused(QStringLiteral("127.0.0.1"), primary)}}));
}

TEST_F(KitchenRouting, DuplicateGetsACopyWhateverThePrimaryDoes)
{
    test::FakeTcpPrinter primary, copy;
    primary.listen();
    copy.listen();
    KitchenStationConfig hot = test::loopbackStation("hot", "Горячий цех", primary.port());
    hot.duplicatePrinterIp = QStringLiteral("127.0.0.1");
    hot.duplicatePrinterPort = copy.port();
    const QList<KitchenLine> lines{dish("Плов", QStringLiteral("Горячий цех"))};
    EXPECT_TRUE(fire(lines, {hot}).isEmpty());
    ASSERT_TRUE(test::waitUntil(
        [&] { return primary.documents().size() == 1 && copy.documents().size() == 1; }));
    EXPECT_EQ(copy.documents().first(), primary.documents().first());

    // A dead primary without a backup, and a dead duplicate on port 9100: two failures
    hot.printerPort = deadPort();
    hot.duplicatePrinterIp = QStringLiteral("127.0.0.78");
    hot.duplicatePrinterPort.reset();
    QList<KitchenPrintFailure> failures = fire(lines, {hot});
    // Puts the primary's failure before the duplicate's, false sorting before true, so the
    // comparison does not depend on the order in which they are reported.
    std::sort(failures.begin(), failures.end(), [](const auto &a, const auto &b) {
        return a.duplicate < b.duplicate;
    });
    // Unlike a backup, a duplicate is a ticket of its own: its error is a separate entry, marked
    // by the flag, and is not joined to the primary's.
    EXPECT_EQ(
        failures,
        (QList<KitchenPrintFailure>{
            {QStringLiteral("Горячий цех"),
             false,
             refused(QStringLiteral("127.0.0.1"), hot.printerPort)},
            {QStringLiteral("Горячий цех"), true, refused(QStringLiteral("127.0.0.78"), 9100)}}));
}

TEST_F(KitchenRouting, StationWithoutAPrinterUsesTheTillsPrinter)
{
    KitchenStationConfig hot = test::loopbackStation("hot", "Горячий цех", 9100);
    // A blank address means the station has no printer, and its port 9100 then plays no part.
    hot.printerIp = QStringLiteral("   ");
    const QList<KitchenLine> lines{dish("Плов", QStringLiteral("Горячий цех"))};
    EXPECT_TRUE(fire(lines, {hot}).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return m_till.documents().size() == 1; }));
    // The ticket moves to the till's printer but keeps the station's title; "Кухня" is for lines
    // of no station.
    EXPECT_EQ(m_till.documents().first(), ticketBytes(lines, QStringLiteral("Горячий цех")));

    // The till's printer not set up: its message is the failure, for a station and for the
    // lines of no station alike
    m_plugins.preferences->remove(QStringLiteral("tovu.printer.host"));
    const QString notSet = ReceiptPrinter::notConfiguredMessage();
    // Removing the host is enough to make the till's printer count as not set up, although its
    // port is still stored.
    EXPECT_EQ(fire(lines, {hot}),
              (QList<KitchenPrintFailure>{{QStringLiteral("Горячий цех"), false, notSet}}));
    EXPECT_EQ(fire({dish("Хлеб", std::nullopt)}, {hot}),
              (QList<KitchenPrintFailure>{{QStringLiteral("Кухня"), false, notSet}}));
}

TEST_F(KitchenRouting, OperatingSystemPrinterWithoutASpoolerFallsBackToTheBackup)
{
    // A library name that cannot be loaded makes printing through the spooler fail the same way on
    // any machine.
    WindowsPrinter::setSpoolerLibrary(QStringLiteral("tovu-no-such-spooler"), 9);
    test::FakeTcpPrinter backup, primary;
    backup.listen();
    primary.listen();
    KitchenStationConfig cold = test::loopbackStation("cold", "Холодный цех", primary.port());
    cold.windowsPrinter = QStringLiteral("Kitchen Epson");
    const QList<KitchenLine> lines{dish("Салат", QStringLiteral("Холодный цех"))};

    // The station's network printer is listening, yet the ticket still fails: an operating-system
    // printer falls back to the configured backup, not to the station's own address.
    const QList<KitchenPrintFailure> failures = fire(lines, {cold});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].station, QStringLiteral("Холодный цех"));
    EXPECT_FALSE(failures[0].duplicate);
    // Checks for the library's name only, leaving the rest of the message free to differ.
    EXPECT_TRUE(failures[0].error.contains(QStringLiteral("tovu-no-such-spooler")))
        << failures[0].error.toStdString();

    cold.backupPrinterIp = QStringLiteral("127.0.0.1");
    cold.backupPrinterPort = backup.port();
    EXPECT_TRUE(fire(lines, {cold}).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return backup.documents().size() == 1; }));
    EXPECT_EQ(backup.documents().first(), ticketBytes(lines, QStringLiteral("Холодный цех")));
    // The operating-system printer wins over the station's network address
    EXPECT_EQ(primary.connections(), 0);
    // The library setting is static and would carry over into the tests that run after this one.
    WindowsPrinter::resetSpoolerLibrary();
}

TEST_F(KitchenRouting, StationsPrintAtTheSameTime)
{
    // A silent primary holds its station until the connect time-out; the others print meanwhile
    // (well before it, even in the sanitizer build on a busy machine).
    ReceiptPrinter::setTimeouts({.connect = 2s, .stall = 10s});
    test::SilentPrinter silent;
    test::FakeTcpPrinter bar;
    bar.listen();
    const QList<KitchenLine> lines{dish("Плов", QStringLiteral("Горячий цех")),
                                   dish("Мохито", QStringLiteral("Бар"))};
    // Called directly, because the helper above would block until the silent station had timed out
    // and leave nothing to observe in between.
    auto task = KitchenTickets::fire(test::kitchenHeader(),
                                     lines,
                                     {test::loopbackStation("hot", "Горячий цех", silent.port()),
                                      test::loopbackStation("bar", "Бар", bar.port())},
                                     32);
    // The 1.5 s limit must stay below the 2 s connect time-out. Were the stations served in turn,
    // the bar would start only after those 2 s and this wait would fail.
    EXPECT_TRUE(test::waitUntil([&] { return bar.documents().size() == 1; }, 1500ms));
    const QList<KitchenPrintFailure> failures = test::await(std::move(task));
    // The time-outs are shared by all printing, so they return to their defaults, but only once
    // the task that relies on them has finished.
    ReceiptPrinter::setTimeouts({});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].station, QStringLiteral("Горячий цех"));
    // The failure must come from the time-out, not from a refusal, which would have freed the
    // station at once and proved nothing about printing in parallel.
    EXPECT_TRUE(failures[0].error.endsWith(QStringLiteral("(Socket operation timed out)")));
}
