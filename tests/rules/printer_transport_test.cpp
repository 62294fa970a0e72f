// Delivering documents: raw TCP to loopback printers with their time-outs, the cash drawer, and
// RAW jobs through a stand-in spooler library.

#include "fake_printer.h"
#include "printers.h"
#include "rules/print_fixtures.h"
#include "test_support.h"

#include "kitchen_stations.h"
#include "printer.h"
#include "printer_settings.h"
#include "windows_printer.h"

#include <QElapsedTimer>
#include <QLibrary>

#include <gtest/gtest.h>

#include <pthread.h>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

// One plain, one bold and one QR line, so that a delivery carries more than bare text. It is built
// before main runs, so the two helpers it calls must not depend on globals of other source files.
const QStringList Document{QStringLiteral("Чек"),
                           ReceiptPrinter::boldLine(QStringLiteral("Итого")),
                           ReceiptPrinter::qrLine(QStringLiteral("https://x/r/1"))};

// Settings for a printer on the network; whatever is not set here keeps its default. The port is
// 16 bits wide, so a test that needs a number out of range has to set the field itself.
PrinterSettings network(quint16 port, const QString &host = QStringLiteral("127.0.0.1"))
{
    PrinterSettings s;
    s.host = host;
    s.port = port;
    return s;
}

// The message of the PrinterException the task fails with; fails the test when it succeeds or
// fails otherwise.
QString printFailure(QCoro::Task<> task)
{
    // The task is awaited inside the try, so its exception surfaces here. The special handler must
    // come before the general one, or the message of a print failure could not be returned.
    try {
        test::await(std::move(task));
    } catch (const PrinterException &e) {
        return e.message;
    } catch (const std::exception &e) {
        // This marks the test as failed but does not stop it, and unlike a fatal assertion it may
        // stand in a function that returns a value. The caller gets an empty text.
        ADD_FAILURE() << "not a print failure: " << e.what();
        return {};
    }
    // Reached only when nothing was thrown.
    ADD_FAILURE() << "the print succeeded";
    return {};
}

// The time-outs belong to the whole program and not to one connection, so what a test sets would
// carry over to the next. Restoring them in the tear-down also covers a test that an assertion
// ended early.
class PrinterTransport : public ::testing::Test
{
protected:
    void TearDown() override { ReceiptPrinter::setTimeouts(PrinterTimeouts{}); }
};

} // namespace

TEST_F(PrinterTransport, PrinterReceivesExactlyTheEncodedDocument)
{
    test::FakeTcpPrinter printer;
    const quint16 port = printer.listen();
    // Blanks around the host are trimmed
    test::await(
        ReceiptPrinter::printLines(network(port, QStringLiteral("  127.0.0.1 ")), Document));
    // The fake printer's end is not part of the awaited task, so the test polls until the document
    // is there. The assertion is fatal because first() on an empty list would be invalid.
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }));
    EXPECT_EQ(printer.documents().first(), ReceiptPrinter::encode(Document));
    EXPECT_EQ(printer.connections(), 1);

    // Every document is a connection of its own; a large one arrives whole
    QStringList big;
    // 5000 numbered rows: a lost, repeated or swapped piece would show in the comparison below.
    for (int i = 0; i < 5000; ++i)
        big.push_back(QStringLiteral("Строка номер %1 of a long report").arg(i));
    test::await(ReceiptPrinter::printLines(network(port), big));
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 2; }));
    EXPECT_EQ(printer.documents().last(), ReceiptPrinter::encode(big));
    EXPECT_EQ(printer.connections(), 2);
}

// The drawer command must come without anything a document would add: the five bytes are compared
// as the whole of what arrived.
TEST_F(PrinterTransport, DrawerGetsThePulseAlone)
{
    test::FakeTcpPrinter printer;
    const quint16 port = printer.listen();
    test::await(ReceiptPrinter::openDrawer(network(port)));
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }));
    EXPECT_EQ(test::hex(printer.documents().first()), QStringLiteral("1B 70 00 19 FA"));
}

// Three ways to be unconfigured share one message: a host of blanks, no host at all, and the
// spooler without a printer name. In the last case the host is filled in but must not be used
// instead.
TEST_F(PrinterTransport, UnconfiguredPrinterSendsNothing)
{
    test::FakeTcpPrinter printer;
    const quint16 port = printer.listen();
    const QString expected = QStringLiteral(
        "Принтер не настроен: Кабинет → Сервисы → Принтер чеков (на кассе: Инструменты)");
    EXPECT_EQ(
        printFailure(ReceiptPrinter::printLines(network(port, QStringLiteral("   ")), Document)),
        expected);
    EXPECT_EQ(printFailure(ReceiptPrinter::openDrawer(network(port, QString()))), expected);
    PrinterSettings spooler;
    spooler.useWindows = true; // without a printer name
    spooler.host = QStringLiteral("127.0.0.1");
    EXPECT_EQ(printFailure(ReceiptPrinter::printLines(spooler, Document)), expected);
    // The condition is never true, so this waits the full 50 ms. A connection made by mistake gets
    // time to arrive before the count is read.
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(printer.connections(), 0);
}

TEST_F(PrinterTransport, RefusedConnectionIsAPrintFailureAtOnce)
{
    test::FakeTcpPrinter printer;
    const quint16 port = printer.listen();
    // The port was just in use and now has no listener, so the system refuses the connection at
    // once instead of leaving it open.
    printer.close();
    QElapsedTimer clock;
    clock.start();
    // The host is given with a blank in front but appears without it in the message.
    EXPECT_EQ(printFailure(ReceiptPrinter::printLines(network(port, QStringLiteral(" 127.0.0.1")),
                                                      Document)),
              QStringLiteral("Принтер 127.0.0.1:%1 не отвечает (Connection refused)").arg(port));
    EXPECT_LT(clock.elapsed(), 3000); // well before the connect time-out
}

TEST_F(PrinterTransport, PrinterThatNeverAnswersTimesOut)
{
    // The shipped connect time-out is checked before it is replaced. This relies on the tear-down
    // of the tests that ran before.
    EXPECT_EQ(ReceiptPrinter::timeouts().connect, 4000ms);
    // The stall limit is far above the connect limit, so that only the latter can end this attempt
    // within the bounds checked below.
    ReceiptPrinter::setTimeouts({.connect = 300ms, .stall = 10s});
    test::SilentPrinter printer;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(printFailure(ReceiptPrinter::sendBytes(
                  QStringLiteral("127.0.0.1 "), printer.port(), ReceiptPrinter::encode(Document))),
              QStringLiteral("Принтер 127.0.0.1:%1 не отвечает (Socket operation timed out)")
                  .arg(printer.port()));
    // The lower bound shows that the attempt really waited; it is a little under 300 ms to allow
    // for coarse timers. The upper bound lies well under the 10 s stall limit.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(PrinterTransport, PrinterThatStopsReadingMidJobTimesOut)
{
    // The reverse of the test before: connecting succeeds, and the short stall limit has to end
    // the job.
    ReceiptPrinter::setTimeouts({.connect = 4s, .stall = 300ms});
    test::FakeTcpPrinter printer;
    printer.setStopReadingAfter(1000);
    const quint16 port = printer.listen();
    // More than the operating system's buffers can hold for a reader that stopped.
    const QByteArray bytes(16 * 1024 * 1024, 'x');
    // A stall in the middle of a job gives the same text as a connection that never came about.
    EXPECT_EQ(
        printFailure(ReceiptPrinter::sendBytes(QStringLiteral("127.0.0.1"), port, bytes)),
        QStringLiteral("Принтер 127.0.0.1:%1 не отвечает (Socket operation timed out)").arg(port));
    // The job had started: the fake printer holds exactly the 1000 bytes it was told to read, and
    // no more.
    EXPECT_EQ(printer.received(), bytes.first(1000));
}

TEST_F(PrinterTransport, PortOutsideTheRangeIsRefused)
{
    test::FakeTcpPrinter printer;
    printer.listen();
    // Cut to 16 bits, 9100 + 65536 = 74636 would become 9100 again and the job would go to a port
    // nobody chose. The check must therefore come before the number is narrowed.
    for (const qint64 port : {qint64(0), qint64(-1), qint64(65536), qint64(9100) + 65536}) {
        PrinterSettings s = network(0);
        s.port = port;
        // The message names the port as it was entered, not a shortened value.
        EXPECT_EQ(printFailure(ReceiptPrinter::printLines(s, Document)),
                  QStringLiteral("Принтер 127.0.0.1:%1 не отвечает (недопустимый порт)").arg(port));
    }
    EXPECT_EQ(printer.connections(), 0);
}

// ---- printer settings --------------------------------------------------------------------------

TEST(PrinterSettingsStore, FreshDeviceLoadsDefaults)
{
    test::FakePlugins plugins;
    const PrinterSettings s = test::await(PrinterSettings::load());
    // The values in order: spooler switch, spooler printer name, host, port and paper width. The
    // tests below use the same order.
    EXPECT_EQ(s, (PrinterSettings{false, QString(), QString(), 9100, 48}));
    EXPECT_FALSE(s.configured());
}

// The host is trimmed on saving, so the store already holds the clean value. The switch is written
// as true but comes back as false, while the printer name beside it survives.
TEST(PrinterSettingsStore, SaveTrimsTheHostAndTheSpoolerSwitchIsNotReadBack)
{
    test::FakePlugins plugins;
    const PrinterSettings typed{
        true, QStringLiteral("Kitchen"), QStringLiteral(" 127.0.0.7 "), 9100, 32};
    test::await(typed.save());
    EXPECT_EQ(plugins.preferences->getString(QStringLiteral("tovu.printer.host")),
              QStringLiteral("127.0.0.7"));
    EXPECT_EQ(plugins.preferences->getBool(QStringLiteral("tovu.printer.useWindows")), true);
    EXPECT_EQ(plugins.preferences->getInt(QStringLiteral("tovu.printer.width")), 32);
    const PrinterSettings loaded = test::await(PrinterSettings::load());
    EXPECT_EQ(
        loaded,
        (PrinterSettings{false, QStringLiteral("Kitchen"), QStringLiteral("127.0.0.7"), 9100, 32}));
    EXPECT_EQ(loaded.label(), QStringLiteral("127.0.0.7:9100"));
    // With the switch off, the host alone decides, so the settings still count as configured after
    // loading.
    EXPECT_TRUE(loaded.configured());
}

TEST(PrinterSettingsStore, ConfiguredAndLabel)
{
    // The two modes treat blanks differently. A spooler name is taken as it is, so a single blank
    // counts as a name, while a host is trimmed first. Each mode ignores the other's field: a host
    // does not help a spooler without a name. The network label adds the port even when no host is
    // left, giving ":9100".
    struct Case
    {
        PrinterSettings s;
        bool configured;
        const char *label;
    } cases[] = {
        {{true, QStringLiteral(" "), QString(), 9100, 48}, true, " "},
        {{true, QString(), QStringLiteral("127.0.0.7"), 9100, 48}, false, ""},
        {{false, QStringLiteral("Kitchen"), QStringLiteral("   "), 9100, 48}, false, ":9100"},
        {{false, QString(), QStringLiteral(" 127.0.0.7 "), 9101, 48}, true, "127.0.0.7:9101"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.s.configured(), c.configured) << c.label;
        EXPECT_EQ(c.s.label(), QString::fromLatin1(c.label));
    }
}

// ---- the spooler
// ---------------------------------------------------------------------------------

namespace {

class Spooler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_library.setFileName(path());
        ASSERT_TRUE(m_library.load()) << m_library.errorString().toStdString();
        m_reset = reinterpret_cast<void (*)(const char *, int, int)>(
            m_library.resolve("fakeSpoolerReset"));
        m_calls = reinterpret_cast<const char *(*)()>(m_library.resolve("fakeSpoolerCalls"));
        m_data = reinterpret_cast<const char *(*)(size_t *)>(m_library.resolve("fakeSpoolerData"));
        m_thread
            = reinterpret_cast<unsigned long long (*)()>(m_library.resolve("fakeSpoolerThread"));
        m_loseCreate = reinterpret_cast<void (*)(int)>(m_library.resolve("fakeSpoolerLoseCreate"));
        m_end = reinterpret_cast<void (*)(int, int)>(m_library.resolve("fakeSpoolerEnd"));
        m_hold = reinterpret_cast<void (*)(const char *, const char *, const char *)>(
            m_library.resolve("fakeSpoolerHold"));
        m_held = reinterpret_cast<const char *(*)()>(m_library.resolve("fakeSpoolerHeld"));
        // A missing function would be called through a null pointer. A fatal failure here keeps
        // the test body from running.
        ASSERT_TRUE(m_reset && m_calls && m_data && m_thread && m_loseCreate && m_end && m_hold
                    && m_held);
        // A server that knows one printer, "Kitchen", with short writes and refused starts both
        // switched off. Tests that need another state reset it again themselves.
        m_reset("Kitchen", 0, 0);
        WindowsPrinter::setSpoolerLibrary(path(), -1);
    }
    // The chosen library is a setting of the whole program, so it must not outlive the test.
    void TearDown() override { WindowsPrinter::resetSpoolerLibrary(); }

    static QString path()
    {
        return test::buildPath(QStringLiteral("tests/libtovu_fake_spooler.so"));
    }
    QString calls() const { return QString::fromUtf8(m_calls()); }
    QString held() const { return QString::fromUtf8(m_held()); }
    // The length is passed separately because print data may contain zero bytes, at which a plain
    // C string would end. The result is a copy and stays valid after a reset of the library.
    QByteArray data() const
    {
        size_t n = 0;
        const char *d = m_data(&n);
        return QByteArray(d, qsizetype(n));
    }

    QLibrary m_library;
    // Null until the set-up has resolved them.
    void (*m_reset)(const char *, int, int) = nullptr;
    const char *(*m_calls)() = nullptr;
    const char *(*m_data)(size_t *) = nullptr;
    unsigned long long (*m_thread)() = nullptr;
    void (*m_loseCreate)(int) = nullptr;
    void (*m_end)(int, int) = nullptr;
    void (*m_hold)(const char *, const char *, const char *) = nullptr;
    const char *(*m_held)() = nullptr;
};

} // namespace

TEST_F(Spooler, RawJobOnAWorkerThread)
{
    test::await(
        ReceiptPrinter::printLines(test::spoolerSettings(QStringLiteral("Kitchen")), Document));
    const QByteArray bytes = ReceiptPrinter::encode(Document);
    EXPECT_EQ(data(), bytes);
    // The log fixes the whole sequence: look up the printer, create the job, start its document,
    // write, finish. The encoded bytes go out in a single write of their full length.
    EXPECT_EQ(calls(),
              QStringLiteral("lookup Kitchen;create Kitchen Tovu;start Kitchen 1 Tovu "
                             "application/vnd.cups-raw 1;write %1;finish Kitchen;")
                  .arg(bytes.size()));
    // Spooler calls can block, so they must not run on the thread of the caller, which is the
    // test's own here.
    EXPECT_NE(m_thread(), static_cast<unsigned long long>(pthread_self()));
    // The list of printers stays empty even though the library knows "Kitchen".
    EXPECT_TRUE(WindowsPrinter::list().isEmpty());
}

// Each case runs twice: through the spooler's own write, which returns the text of the failure,
// and through the normal print path, which throws it. What was created before the failure has to
// be cancelled; an unknown printer never gets that far.
TEST_F(Spooler, FailuresGiveTheirTexts)
{
    struct Case
    {
        const char *what;
        const char *printer;
        int shortWrite;
        int refuseStart;
        QString message;
        QString calls;
    } cases[] = {
        {"unknown printer",
         "Bar",
         0,
         0,
         QStringLiteral("Принтер «Bar» не найден в Windows"),
         QStringLiteral("lookup Bar;")},
        {"job refused",
         "Kitchen",
         0,
         1,
         QStringLiteral("Принтер «Kitchen» не принял задание"),
         QStringLiteral("lookup Kitchen;create Kitchen Tovu;start Kitchen 1 Tovu "
                        "application/vnd.cups-raw 1;cancel Kitchen 1;")},
        // Data lost on the way: the part that arrived is never ended as a document, the job is
        // withdrawn
        {"short write",
         "Kitchen",
         1,
         0,
         QStringLiteral("Ошибка записи на принтер «Kitchen»"),
         QStringLiteral("lookup Kitchen;create Kitchen Tovu;start Kitchen 1 Tovu "
                        "application/vnd.cups-raw 1;write 3;cancel Kitchen 1;")},
    };
    for (const Case &c : cases) {
        // Also empties the call log, so that the comparison below sees only this case.
        m_reset("Kitchen", c.shortWrite, c.refuseStart);
        const QString name = QString::fromLatin1(c.printer);
        EXPECT_EQ(test::await(WindowsPrinter::write(name, QByteArray("abc"))), c.message) << c.what;
        // The withdrawal follows the answer
        EXPECT_TRUE(test::waitUntil([&] { return calls() == c.calls; }, 5s))
            << c.what << calls().toStdString();
        m_reset("Kitchen", c.shortWrite, c.refuseStart);
        EXPECT_EQ(printFailure(ReceiptPrinter::printLines(test::spoolerSettings(name), Document)),
                  c.message)
            << c.what;
        // Its last call too, before the next case resets the library
        const QString last = c.calls.section(QLatin1Char(';'), -2);
        EXPECT_TRUE(test::waitUntil([&] { return calls().endsWith(last); }, 5s)) << c.what;
    }
}

// The answer to a document's end, as the library gives it: only a refusal is a failure. A lost
// answer still prints on the server, so it counts as sent (a backup would print it twice).
TEST_F(Spooler, OnlyARefusedEndIsAFailureAndGoesToTheBackup)
{
    // Stands for the kitchen station's backup printer and counts what reaches it over all cases,
    // while the spooler is reset for each.
    test::FakeTcpPrinter backup;
    backup.listen();
    KitchenStationConfig station;
    station.id = QStringLiteral("hot");
    station.name = QStringLiteral("Горячий цех");
    station.windowsPrinter = QStringLiteral("Kitchen");
    station.backupPrinterIp = QStringLiteral("127.0.0.1");
    station.backupPrinterPort = backup.port();
    const QList<KitchenLine> lines{KitchenLine{QStringLiteral("Борщ"),
                                               QStringLiteral("1"),
                                               {},
                                               std::nullopt,
                                               QStringLiteral("Горячий цех"),
                                               true}};
    const QString sent = QStringLiteral("finish Kitchen;");
    // The first two numbers are the library's answer to the end of the document, the flag is what
    // the program has to make of it. A remark such as 0x0001 passes, and so does a missing answer,
    // -1 with status 0; the statuses from 0x0400 up are refusals.
    struct Case
    {
        const char *what;
        int http;
        int status;
        bool refused;
    } cases[] = {
        {"printed", 200, 0x0000, false},
        {"printed, with a remark", 200, 0x0001, false},
        {"no answer", -1, 0x0000, false},
        {"the job went away", 200, 0x0406, true},
        {"the queue went away", 400, 0x0400, true},
        {"server error", 200, 0x0500, true},
    };
    int backupDocuments = 0;
    for (const Case &c : cases) {
        m_reset("Kitchen", 0, 0);
        m_end(c.http, c.status);
        // Success is an empty optional. The text is wrapped explicitly because both branches of
        // the conditional need a common type.
        EXPECT_EQ(test::await(WindowsPrinter::write(QStringLiteral("Kitchen"), "abc")),
                  c.refused ? std::optional(QStringLiteral("Принтер «Kitchen» не принял задание"))
                            : std::nullopt)
            << c.what;
        // A refused job is withdrawn, so that the server keeps nothing of it
        const QString expected
            = sent + (c.refused ? QStringLiteral("cancel Kitchen 1;") : QString());
        // For an accepted job the log has to end with the finish, so a cancel noted by then would
        // fail the check.
        EXPECT_TRUE(test::waitUntil([&] { return calls().endsWith(expected); }, 5s))
            << c.what << calls().toStdString();
        EXPECT_EQ(held(), QString()) << c.what;

        // The same answer again, now through a kitchen ticket. The result is empty in every case:
        // either the spooler took the ticket or the backup did, so there is no failure to report.
        m_reset("Kitchen", 0, 0);
        m_end(c.http, c.status);
        EXPECT_TRUE(
            test::await(KitchenTickets::fire(test::kitchenHeader(), lines, {station}, 48), 30s)
                .isEmpty())
            << c.what;
        backupDocuments += c.refused ? 1 : 0;
        // The count is compared for equality, so an accepted job that also went to the backup
        // fails here just like a refused one that did not.
        EXPECT_TRUE(test::waitUntil([&] { return backup.documents().size() == backupDocuments; }))
            << c.what;
        // A cancel may still be under way after the ticket is done. Resetting the library before
        // it arrives would disturb the next case.
        EXPECT_TRUE(test::waitUntil([&] { return held().isEmpty(); }, 5s)) << c.what;
    }
    EXPECT_EQ(backup.documents().size(), 3);
}

// The answer to a job's creation is lost: the server holds an empty job that nobody would
// complete. It is found by its own name and user and cancelled; other jobs are left alone, the
// one of another user and another job of this program alike.
TEST_F(Spooler, AJobWhoseCreationWasNotConfirmedIsFoundAndCancelled)
{
    // Both jobs look much like one of this program: the first shares its user, the second has the
    // same title under another user. They take the numbers 1 and 2, so the job created below
    // becomes 3.
    m_hold("Kitchen", "Tovu 1f2e3d", "tovu");
    m_hold("Kitchen", "Tovu 1f2e3d", "anna");
    const QString others = held();
    m_loseCreate(1);
    EXPECT_EQ(test::await(WindowsPrinter::write(QStringLiteral("Kitchen"), "abc")),
              QStringLiteral("Служба печати не отвечает (принтер «Kitchen»)"));
    // The list has to return to what it was before: the stray job is gone and neither of the other
    // two was touched.
    EXPECT_TRUE(test::waitUntil([&] { return held() == others; }, 5s)) << held().toStdString();
    EXPECT_TRUE(calls().startsWith(QStringLiteral("lookup Kitchen;create Kitchen Tovu;")))
        << calls().toStdString();
    // The number was never received, so it has to be read from the list of jobs before the cancel.
    EXPECT_TRUE(calls().endsWith(QStringLiteral("jobs Kitchen;cancel Kitchen 3;")))
        << calls().toStdString();

    // Settled: the next job asks for no list
    m_loseCreate(0);
    EXPECT_EQ(test::await(WindowsPrinter::write(QStringLiteral("Kitchen"), "abc")), std::nullopt);
    // The new job follows directly on the cancel, with no "jobs" call between, and gets number 4.
    EXPECT_TRUE(calls().endsWith(QStringLiteral("cancel Kitchen 3;lookup Kitchen;create Kitchen "
                                                "Tovu;start Kitchen 4 Tovu "
                                                "application/vnd.cups-raw 1;write 3;finish "
                                                "Kitchen;")))
        << calls().toStdString();
    EXPECT_EQ(held(), others);
}

TEST(SpoolerLibrary, MissingLibraryIsAPrintFailure)
{
    WindowsPrinter::setSpoolerLibrary(QStringLiteral("tovu-no-such-spooler"), 7);
    // The helper catches the exception, so the reset below is reached whatever the print did.
    const QString message = printFailure(
        ReceiptPrinter::printLines(test::spoolerSettings(QStringLiteral("Kitchen")), Document));
    // This test has no fixture to restore the library, so it does so itself, before any check.
    WindowsPrinter::resetSpoolerLibrary();
    EXPECT_TRUE(message.contains(QStringLiteral("tovu-no-such-spooler"))) << message.toStdString();
    // A library without the spooler's calls is no spooler either
    WindowsPrinter::setSpoolerLibrary(test::buildPath(QStringLiteral("app/libApp.so")), -1);
    // The file exists and is a library, so this covers the step after loading. The wording is left
    // open; the helper already fails the test if the error is not a print failure.
    EXPECT_FALSE(printFailure(ReceiptPrinter::printLines(
                                  test::spoolerSettings(QStringLiteral("Kitchen")), Document))
                     .isEmpty());
    WindowsPrinter::resetSpoolerLibrary();
}
