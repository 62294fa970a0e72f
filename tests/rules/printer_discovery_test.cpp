// Finding network printers: which addresses count as private, which candidates each own address
// gives, the batches and the order of the results, with injected interfaces and connectors (the
// private addresses are only data); the module's own connector is tried on loopback alone.

#include "fake_printer.h"
#include "network_module.h"
#include "test_support.h"

#include "printer_discovery.h"

#include <QHash>
#include <QTimer>

#include <qcorosignal.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

// Never flags the address as loopback, so a test built on this helper is decided by the address
// text alone.
InterfaceAddress ip(const char *address, const char *netmask = "255.255.255.0")
{
    return InterfaceAddress{.address = QString::fromLatin1(address),
                            .loopback = false,
                            .netmask = QString::fromLatin1(netmask)};
}

// The list is captured by value, so the source stays usable after the caller's temporary list is
// gone.
PrinterDiscovery::InterfaceSource interfaces(NetworkInterfaceList list)
{
    return [list] {
        return list;
    };
}

// Counts the attempts and the most open at once; answers after one turn of the event loop, true
// for the hosts listed (in the order their answers are listed, later ones answering later).
struct CountingConnector
{
    // The position in this list sets the delay of the answer, so its order matters as well as its
    // contents.
    QStringList open;
    QStringList attempted;
    QList<quint16> ports;
    // Raised before the probe first suspends and lowered after its last turn, so it is back at 0
    // only once each started probe has run to its end.
    int inFlight = 0;
    int mostInFlight = 0;

    // The returned callable holds a bare pointer to this struct, so the struct must outlive each
    // probe started through it.
    PrinterDiscovery::Connector connector()
    {
        return [this](QString host, quint16 port, std::chrono::milliseconds) -> QCoro::Task<bool> {
            attempted.append(host);
            ports.append(port);
            ++inFlight;
            mostInFlight = std::max(mostInFlight, inFlight);
            // A later listed printer answers later: its probe finishes after the others'.
            const int turns = 1 + int(open.indexOf(host)) + 1;
            // An unlisted host has index -1 and waits one turn; the first listed waits two, the
            // third four. Every probe thus suspends at least once, which lets others open beside
            // it.
            for (int i = 0; i < turns; ++i) {
                QTimer tick;
                tick.setSingleShot(true);
                tick.start(0);
                // The timer can fire only once control is back in the event loop, so starting it
                // before this wait loses no signal. It lives in the coroutine's frame across the
                // suspension.
                co_await qCoro(&tick, &QTimer::timeout);
            }
            --inFlight;
            co_return open.contains(host);
        };
    }
};

// The port is a qint64 so that values no quint16 can hold reach the scan as they are: 70000 would
// otherwise arrive as 4464.
QStringList scan(const NetworkInterfaceList &list, CountingConnector &c, qint64 port = 9100)
{
    return test::await(PrinterDiscovery::scan(port, {interfaces(list), c.connector()}));
}

} // namespace

// The 172 cases stand on both sides of each edge: the second number is private from 16 to 31, so
// 15 and 32 fall out. The malformed ones have too few numbers, too many, an empty one or a letter.
TEST(PrinterDiscoveryTest, PrivateAddressesAreTheThreeRangesOfFourNumbers)
{
    const struct
    {
        const char *address;
        bool isPrivate;
    } cases[] = {
        {"10.1.2.30", true},
        {"10.0.0.0", true},
        {"192.168.1.5", true},
        {"192.169.1.5", false},
        {"172.15.0.4", false},
        {"172.16.0.4", true},
        {"172.31.9.9", true},
        {"172.32.0.4", false},
        {"11.0.0.1", false},
        {"10.1.x.3", false},
        {"10.1.2", false},
        {"10.1.2.3.4", false},
        {"", false},
        {"fe80::1", false},
        {"2001:db8::5", false},
        {"printer.local", false},
        {"10.1.2.", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrinterDiscovery::isPrivate(QString::fromLatin1(c.address)), c.isPrivate)
            << c.address;
}

TEST(PrinterDiscoveryTest, AnOwnAddressGivesTheOtherHostsOfItsTwentyFourBitPrefix)
{
    CountingConnector c;
    scan({{ip("10.1.2.30")}}, c);
    // Hosts .1 to .254 make 254, less the own address: 253. Stops the test on a mismatch, as
    // first() and last() below need a list that is not empty.
    ASSERT_EQ(c.attempted.size(), 253);
    EXPECT_EQ(c.attempted.first(), QStringLiteral("10.1.2.1"));
    EXPECT_EQ(c.attempted.last(), QStringLiteral("10.1.2.254"));
    EXPECT_FALSE(c.attempted.contains(QStringLiteral("10.1.2.30")));
    EXPECT_FALSE(c.attempted.contains(QStringLiteral("10.1.2.0")));
    EXPECT_FALSE(c.attempted.contains(QStringLiteral("10.1.2.255")));
    for (const QString &a : c.attempted)
        EXPECT_TRUE(a.startsWith(QStringLiteral("10.1.2."))) << a.toStdString();
    EXPECT_EQ(c.ports, QList<quint16>(253, 9100));
}

// Works on the candidate list directly, with no connector. Two own addresses on one prefix leave
// 254 - 2 = 252 hosts, each listed once; two separate prefixes give 2 × 253 = 506.
TEST(PrinterDiscoveryTest, CandidatesFollowThePrefixesAsMetWhateverTheNetmask)
{
    const struct
    {
        const char *name;
        NetworkInterfaceList interfaces;
        int probes;
        QStringList skipped;
        QStringList firstOfEachPrefix;
    } cases[] = {
        {"two own addresses on one prefix, on two interfaces",
         {{ip("192.168.1.5")}, {ip("192.168.1.9")}},
         252,
         {QStringLiteral("192.168.1.5"), QStringLiteral("192.168.1.9")},
         {QStringLiteral("192.168.1.1")}},
        {"a /16 netmask is still scanned as a /24",
         {{ip("172.20.7.40", "255.255.0.0")}},
         253,
         {QStringLiteral("172.20.7.40")},
         {QStringLiteral("172.20.7.1")}},
        {"two prefixes in the order met; loopback, IPv6 and public addresses skipped",
         {{InterfaceAddress{QStringLiteral("127.0.0.1"), true, {}}, ip("2001:db8::5")},
          {ip("192.168.5.2"), ip("8.8.4.1"), ip("10.0.0.9")}},
         506,
         {QStringLiteral("192.168.5.2"), QStringLiteral("10.0.0.9")},
         {QStringLiteral("192.168.5.1"), QStringLiteral("10.0.0.1")}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        const QStringList all = PrinterDiscovery::candidates(tc.interfaces);
        EXPECT_EQ(all.size(), tc.probes);
        for (const QString &own : tc.skipped)
            EXPECT_FALSE(all.contains(own)) << own.toStdString();
        // Each prefix's hosts stand together, the prefixes in the order met.
        qsizetype previous = -1;
        for (const QString &first : tc.firstOfEachPrefix) {
            const qsizetype at = all.indexOf(first);
            // A host that is missing has index -1, which is not above the starting -1 or any later
            // position, so absence fails here as well as wrong order.
            EXPECT_GT(at, previous) << first.toStdString();
            previous = at;
        }
        EXPECT_EQ(all.value(0), tc.firstOfEachPrefix.value(0));
    }
}

TEST(PrinterDiscoveryTest, ResultsComeInCandidateOrderWhicheverAnswersFirst)
{
    CountingConnector c;
    // .20 answers before .7 does, and .3 of the second prefix before both
    c.open = {QStringLiteral("192.168.8.3"),
              QStringLiteral("192.168.1.20"),
              QStringLiteral("192.168.1.7")};
    // Hosts .7 and .20 of the first prefix both stand among the first 64 candidates; .7 takes four
    // turns and .20 three, so .20 finishes first yet must come second in the result.
    const QStringList found = scan({{ip("192.168.1.100")}, {ip("192.168.8.100")}}, c);
    EXPECT_EQ(found,
              QStringList({QStringLiteral("192.168.1.7"),
                           QStringLiteral("192.168.1.20"),
                           QStringLiteral("192.168.8.3")}));
}

TEST(PrinterDiscoveryTest, AtMostOneBatchOfSixtyFourIsOpenAtOnce)
{
    CountingConnector c;
    scan({{ip("10.9.9.1")}, {ip("10.9.8.1")}}, c);
    EXPECT_EQ(c.attempted.size(), 2 * 253);
    // Equality checks both sides: the limit is not exceeded, and it is reached, so probes do run
    // side by side instead of one after another.
    EXPECT_EQ(c.mostInFlight, PrinterDiscovery::BatchSize);
    // Zero here means the scan did not return while a probe was still open.
    EXPECT_EQ(c.inFlight, 0);
}

TEST(PrinterDiscoveryTest, NothingIsProbedWithoutAPrivateAddressOrAUsablePort)
{
    const struct
    {
        const char *name;
        NetworkInterfaceList interfaces;
        qint64 port;
    } cases[] = {
        {"172.15 and 172.32 only", {{ip("172.15.0.4")}, {ip("172.32.0.4")}}, 9100},
        {"no interfaces", {}, 9100},
        {"loopback and IPv6 only",
         {{InterfaceAddress{QStringLiteral("127.0.0.1"), true, {}}, ip("fd00::7")}},
         9100},
        {"port 0", {{ip("10.1.2.30")}}, 0},
        {"port above 65535", {{ip("10.1.2.30")}}, 70000},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        CountingConnector c;
        EXPECT_TRUE(scan(tc.interfaces, c, tc.port).isEmpty());
        // No host is listed as open, so the result would be empty even after a full scan; only
        // this check shows that nothing was probed.
        EXPECT_TRUE(c.attempted.isEmpty());
    }
}

TEST(PrinterDiscoveryTest, AFailedInterfaceListingFailsTheScan)
{
    CountingConnector c;
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    const PrinterDiscovery::InterfaceSource broken = []() -> NetworkInterfaceList {
        throw std::runtime_error("no interface list");
    };
    EXPECT_THROW(test::await(PrinterDiscovery::scan(9100, {broken, c.connector()})),
                 std::runtime_error);
    EXPECT_TRUE(c.attempted.isEmpty());
}

TEST(PrinterDiscoveryTest, AFailedProbeCountsAsNotFound)
{
    int calls = 0;
    // The co_return makes this a coroutine, so the exception is kept in its task and surfaces
    // where the task is awaited, not at the call.
    const PrinterDiscovery::Connector throwing
        = [&calls](QString host, quint16, std::chrono::milliseconds) -> QCoro::Task<bool> {
        ++calls;
        if (host == QStringLiteral("10.4.4.2"))
            throw std::runtime_error("unreachable");
        co_return host == QStringLiteral("10.4.4.3");
    };
    const QStringList found
        = test::await(PrinterDiscovery::scan(9100, {interfaces({{ip("10.4.4.1")}}), throwing}));
    EXPECT_EQ(found, QStringList{QStringLiteral("10.4.4.3")});
    // The own address is .1, so the throwing .2 is the very first candidate; the full 253 calls
    // show that its failure stops none of the rest.
    EXPECT_EQ(calls, 253);
}

// The module's connector, on loopback: an accepting printer is found, one that does not accept
// within the limit (its listen queue full) and a closed port are not. The candidates stand for
// loopback ports.
TEST(PrinterDiscoveryTest, TheModulesConnectorFindsOnlyWhatAcceptsWithinTheLimit)
{
    test::FakeTcpPrinter printer;
    const quint16 open = printer.listen();
    test::SilentPrinter silent;
    // Listening and then closing yields a port number that was valid a moment ago and now has no
    // listener behind it.
    test::FakeTcpPrinter gone;
    const quint16 closed = gone.listen();
    gone.close();

    // The module is opened before the hook is read, and the probe pointer is checked because the
    // connector below dereferences it.
    ASSERT_TRUE(openNetworkModule());
    PrinterProbe *probe = printerProbeHook().get();
    ASSERT_NE(probe, nullptr);
    const QHash<QString, quint16> ports{{QStringLiteral("10.6.6.7"), open},
                                        {QStringLiteral("10.6.6.8"), silent.port()},
                                        {QStringLiteral("10.6.6.9"), closed}};
    int onLoopback = 0;
    const PrinterDiscovery::Connector toLoopback
        = [&](QString host, quint16, std::chrono::milliseconds limit) -> QCoro::Task<bool> {
        // The other 250 candidates are answered at once, without touching a socket.
        if (!ports.contains(host))
            co_return false;
        ++onLoopback;
        // Passes on the limit the scan itself gives, so the silent printer is held to the same
        // wait as a real candidate.
        co_return co_await probe->isOpen(QStringLiteral("127.0.0.1"), ports.value(host), limit);
    };
    const QStringList found
        = test::await(PrinterDiscovery::scan(9100, {interfaces({{ip("10.6.6.1")}}), toLoopback}));
    EXPECT_EQ(found, QStringList{QStringLiteral("10.6.6.7")});
    // Shows that the silent and the closed port were really tried, not just missing from the
    // result.
    EXPECT_EQ(onLoopback, 3);
    // The printer's side may register the connection only after the scan has returned, hence a
    // wait instead of a direct check.
    EXPECT_TRUE(test::waitUntil([&] { return printer.connections() == 1; }));
}
