// RAW jobs through a real print server of the test's own (a private cupsd on loopback): what
// arrives at the device, the texts of each failure, a server that hangs, loses its answer or
// refuses a document at its end, and jobs that must not stay behind in the queue.

#include "fake_printer.h"
#include "printers.h"
#include "rules/print_fixtures.h"
#include "rules/private_cupsd.h"
#include "test_support.h"

#include "kitchen_stations.h"
#include "printer.h"
#include "printer_settings.h"
#include "windows_printer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

const QString Queue = QStringLiteral("Kitchen");

const QList<KitchenLine> HotLines{KitchenLine{QStringLiteral("Борщ"),
                                              QStringLiteral("2"),
                                              {},
                                              std::nullopt,
                                              QStringLiteral("Горячий цех"),
                                              true}};

QByteArray ticketBytes()
{
    return ReceiptPrinter::encode(
        buildKitchenTicket(test::kitchenHeader(), {}, HotLines, QStringLiteral("Горячий цех"), 48));
}

// The hot station prints on the spooler queue, with a network backup.
KitchenStationConfig hotStation(quint16 backupPort)
{
    KitchenStationConfig s;
    s.id = QStringLiteral("hot");
    s.name = QStringLiteral("Горячий цех");
    s.windowsPrinter = Queue;
    s.backupPrinterIp = QStringLiteral("127.0.0.1");
    s.backupPrinterPort = backupPort;
    return s;
}

QList<KitchenPrintFailure> fire(const KitchenStationConfig &station)
{
    return test::await(KitchenTickets::fire(test::kitchenHeader(), HotLines, {station}, 48), 60s);
}

std::optional<QString> write(const QString &name, const QByteArray &bytes)
{
    return test::await(WindowsPrinter::write(name, bytes), 60s);
}

class CupsSpooler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cupsd.start()) << m_cupsd.error().toStdString();
        m_device.listen();
        m_backup.listen();
        ASSERT_TRUE(m_cupsd.addQueue(Queue, m_device.port())) << m_cupsd.error().toStdString();
    }
    void TearDown() override
    {
        ReceiptPrinter::setTimeouts(PrinterTimeouts{});
        m_cupsd.stop();
    }
    // The device gets each job as a connection of its own.
    bool printed(int documents)
    {
        return test::waitUntil([&] { return m_device.documents().size() >= documents; }, 30s)
               && m_device.documents().size() == documents;
    }
    // Nothing more reaches the device within a moment.
    bool quiet(int documents)
    {
        return !test::waitUntil([&] { return m_device.documents().size() > documents; }, 1500ms);
    }

    test::PrivateCupsd m_cupsd;
    test::FakeTcpPrinter m_device;
    test::FakeTcpPrinter m_backup;
};

} // namespace

TEST_F(CupsSpooler, DocumentsArriveUnchanged)
{
    const QStringList receipt{QStringLiteral("Чек №12"),
                              ReceiptPrinter::boldLine(QStringLiteral("Итого 1 250,50")),
                              ReceiptPrinter::qrLine(QStringLiteral("https://x/r/12"))};
    test::await(ReceiptPrinter::printLines(test::spoolerSettings(Queue), receipt));
    ASSERT_TRUE(printed(1)) << m_cupsd.log().toStdString();
    EXPECT_EQ(m_device.documents().at(0), ReceiptPrinter::encode(receipt));

    test::await(ReceiptPrinter::openDrawer(test::spoolerSettings(Queue)));
    ASSERT_TRUE(printed(2));
    EXPECT_EQ(test::hex(m_device.documents().at(1)), QStringLiteral("1B 70 00 19 FA"));

    EXPECT_TRUE(fire(hotStation(m_backup.port())).isEmpty());
    ASSERT_TRUE(printed(3));
    EXPECT_EQ(m_device.documents().at(2), ticketBytes());
    EXPECT_EQ(m_backup.connections(), 0);

    // Every byte value, in a job larger than any buffer on the way
    QByteArray large(1024 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 256);
    EXPECT_EQ(write(Queue, large), std::nullopt);
    ASSERT_TRUE(printed(4));
    EXPECT_EQ(m_device.documents().at(3), large);
}

TEST_F(CupsSpooler, FailuresNameTheirCause)
{
    // A name that would reach another resource if it were not escaped
    EXPECT_EQ(write(QStringLiteral("Bar"), "abc"),
              QStringLiteral("Принтер «Bar» не найден в Windows"));
    EXPECT_EQ(write(QStringLiteral("../jobs/Kitchen"), "abc"),
              QStringLiteral("Принтер «../jobs/Kitchen» не найден в Windows"));
    ASSERT_TRUE(quiet(0));

    m_cupsd.stop();
    const QString down = QStringLiteral("Служба печати не отвечает (принтер «Kitchen»)");
    EXPECT_EQ(write(Queue, "abc"), down);
    // ... and a station moves on to its backup
    EXPECT_TRUE(fire(hotStation(m_backup.port())).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return m_backup.documents().size() == 1; }));
    EXPECT_EQ(m_backup.documents().first(), ticketBytes());
    KitchenStationConfig alone = hotStation(m_backup.port());
    alone.backupPrinterIp.reset();
    const QList<KitchenPrintFailure> failures = fire(alone);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].error, down);
}

TEST_F(CupsSpooler, HungServerFailsWithinTheStallAndTheBackupPrints)
{
    ReceiptPrinter::setTimeouts({.connect = 4s, .stall = 1s});
    m_cupsd.freeze();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(write(Queue, "abc"), QStringLiteral("Служба печати не отвечает (принтер «Kitchen»)"));
    EXPECT_LT(clock.elapsed(), 8000);

    clock.restart();
    EXPECT_TRUE(fire(hotStation(m_backup.port())).isEmpty());
    EXPECT_LT(clock.elapsed(), 8000);
    ASSERT_TRUE(test::waitUntil([&] { return m_backup.documents().size() == 1; }));
    EXPECT_EQ(m_backup.documents().first(), ticketBytes());

    // Once it runs again nothing of the abandoned jobs prints
    m_cupsd.thaw();
    EXPECT_TRUE(quiet(0));
    EXPECT_EQ(m_cupsd.openJobs(Queue), QStringList());
}

TEST_F(CupsSpooler, PausedQueuePrintsOnceEnabled)
{
    ASSERT_TRUE(m_cupsd.pauseQueue(Queue)) << m_cupsd.error().toStdString();
    EXPECT_TRUE(fire(hotStation(m_backup.port())).isEmpty());
    EXPECT_TRUE(quiet(0));
    EXPECT_EQ(m_cupsd.openJobs(Queue).size(), 1);
    ASSERT_TRUE(m_cupsd.resumeQueue(Queue)) << m_cupsd.error().toStdString();
    ASSERT_TRUE(printed(1));
    EXPECT_EQ(m_device.documents().first(), ticketBytes());
    EXPECT_TRUE(quiet(1));
    EXPECT_EQ(m_backup.connections(), 0);
}

TEST_F(CupsSpooler, LostAnswerAfterACompleteWriteCountsOnce)
{
    ReceiptPrinter::setTimeouts({.connect = 4s, .stall = 1s});
    struct Case
    {
        const char *what;
        test::LossyRelay::Loss loss;
    } cases[] = {
        {"connection reset", test::LossyRelay::Loss::Reset},
        {"server silent", test::LossyRelay::Loss::Silent},
    };
    int documents = 0;
    for (const Case &c : cases) {
        test::LossyRelay relay(m_cupsd.port());
        qputenv("CUPS_SERVER", relay.server().toUtf8());
        // The end of the document's data: the answer to it is lost
        relay.arm(c.loss, QByteArray("\r\n0\r\n\r\n"));
        EXPECT_TRUE(fire(hotStation(m_backup.port())).isEmpty()) << c.what;
        EXPECT_TRUE(relay.fired()) << c.what;
        ++documents;
        ASSERT_TRUE(printed(documents)) << c.what << m_cupsd.log().toStdString();
        EXPECT_EQ(m_device.documents().last(), ticketBytes()) << c.what;
        EXPECT_TRUE(quiet(documents)) << c.what;
        EXPECT_EQ(m_backup.connections(), 0) << c.what;
        qputenv("CUPS_SERVER", m_cupsd.server().toUtf8());
    }
}

TEST_F(CupsSpooler, JobCutOffMidDataIsWithdrawnOnceTheServerIsBack)
{
    test::LossyRelay relay(m_cupsd.port());
    qputenv("CUPS_SERVER", relay.server().toUtf8());
    // After the cut, far more than the buffers of a loopback connection hold
    QByteArray document(1024 * 1024, 'a');
    document.append("CUT-HERE");
    document.append(QByteArray(48 * 1024 * 1024, 'b'));
    // The server goes down with the connection, in the middle of the data
    relay.arm(test::LossyRelay::Loss::CutAt, QByteArray("CUT-HERE"));
    relay.setOnFired([this] { m_cupsd.stop(); });
    EXPECT_EQ(write(Queue, document), QStringLiteral("Ошибка записи на принтер «Kitchen»"));
    EXPECT_TRUE(relay.fired());

    ASSERT_TRUE(m_cupsd.start()) << m_cupsd.error().toStdString();
    qputenv("CUPS_SERVER", relay.server().toUtf8());
    EXPECT_TRUE(test::waitUntil([&] { return m_cupsd.openJobs(Queue).isEmpty(); }, 30s))
        << m_cupsd.openJobs(Queue).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(quiet(0));
}

// The queue goes away between the job's creation and the end of its document: the server refuses
// the document at its end (the job does not exist), and the station's backup prints the ticket.
TEST_F(CupsSpooler, ADocumentRefusedAtItsEndGoesToTheBackup)
{
    test::LossyRelay relay(m_cupsd.port());
    qputenv("CUPS_SERVER", relay.server().toUtf8());
    // Before the end of the document's data
    relay.arm(test::LossyRelay::Loss::Nothing, QByteArray("\r\n0\r\n\r\n"));
    bool removed = false;
    relay.setOnFired([&] { removed = m_cupsd.removeQueue(Queue); });
    EXPECT_TRUE(fire(hotStation(m_backup.port())).isEmpty());
    EXPECT_TRUE(relay.fired() && removed) << m_cupsd.error().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return m_backup.documents().size() == 1; }))
        << m_cupsd.log().toStdString();
    EXPECT_EQ(m_backup.documents().first(), ticketBytes());

    // The queue, back, holds nothing and prints nothing of it
    qputenv("CUPS_SERVER", m_cupsd.server().toUtf8());
    ASSERT_TRUE(m_cupsd.addQueue(Queue, m_device.port())) << m_cupsd.error().toStdString();
    EXPECT_EQ(m_cupsd.openJobs(Queue), QStringList());
    EXPECT_TRUE(quiet(0));
}

// The answer to Create-Job is lost: the server holds the empty job it made. The ticket goes to
// the backup, and the spooler finds the held job by its name and user and cancels it; the queue
// prints the next job as before.
TEST_F(CupsSpooler, ALostCreateJobAnswerLeavesNoHeldJob)
{
    ReceiptPrinter::setTimeouts({.connect = 4s, .stall = 1s});
    test::LossyRelay relay(m_cupsd.port());
    qputenv("CUPS_SERVER", relay.server().toUtf8());
    // Only the creation names its job
    relay.arm(test::LossyRelay::Loss::Silent, QByteArray("job-name"));
    EXPECT_TRUE(fire(hotStation(m_backup.port())).isEmpty());
    EXPECT_TRUE(relay.fired());
    ASSERT_TRUE(test::waitUntil([&] { return m_backup.documents().size() == 1; }));
    EXPECT_EQ(m_backup.documents().first(), ticketBytes());
    EXPECT_TRUE(test::waitUntil([&] { return m_cupsd.openJobs(Queue).isEmpty(); }, 30s))
        << m_cupsd.openJobs(Queue).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(quiet(0));

    EXPECT_EQ(write(Queue, "abc"), std::nullopt);
    ASSERT_TRUE(printed(1));
    EXPECT_EQ(m_device.documents().first(), "abc");
    EXPECT_EQ(m_backup.documents().size(), 1);
}
