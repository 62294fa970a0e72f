// The till side of the outbox crash test: a process that runs the offline store against a server
// and queues a seeded stream of sales and cash operations, reporting each one once its enqueue
// has completed. The test kills it at random moments and starts it again.
//
//   outbox_crash_child --base <url> --location <id> --shift <id> --user <id> --seed <n>
//                      --from <first op> --count <ops> [--drain]
//
// Prints "ENQ <index> <clientUuid>" per completed enqueue. With --drain it queues nothing new,
// replays until the outbox is empty and exits 0 (1 when entries were rejected).
// TOVU_CRASH_PAUSE_AT_RENAME=<n>: the n-th whole journal write of this run stops between writing
// the temporary file and the rename, prints "AT_RENAME" and waits to be killed.
// TOVU_CRASH_PAUSE_IN_APPEND=<n>: the n-th line appended to the journal in this run stops with
// half of it written, prints "IN_APPEND" and waits to be killed.
// The journal is written whole once its changes pass 8 KiB, however long its head, so that whole
// writes (and kills before their renames) come often.
// TOVU_CRASH_PAUSE_IN_PREFS=<n>: the n-th grouped preference write of this run stops inside its
// transaction, before the commit, prints "IN_PREFS" and waits to be killed.
//
// The preferences are the shell's own store, in the configuration folder of the test.

#include "preference_store.h"

#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "platform_plugins.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <qcorotimer.h>

#include <cstdio>
#include <functional>
#include <random>

using namespace tovu;

namespace {

struct Options
{
    QString base, location, shift, user;
    quint32 seed = 1;
    int from = 0;
    int count = 0;
    bool drain = false;
};

// Deterministic per (seed, index): a restarted child queues an unreported operation again under
// the same client UUID, which the server takes once.
QString opUuid(quint32 seed, int index)
{
    const QByteArray name = QByteArray::number(seed) + ':' + QByteArray::number(index);
    QByteArray bytes = QCryptographicHash::hash(name, QCryptographicHash::Sha256).left(16);
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4)
           + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

bool isCash(quint32 seed, int index)
{
    return (qHash(opUuid(seed, index)) % 4) == 0;
}

void report(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A hook that on its n-th call prints `mark` and waits to be killed.
std::function<void()> pauseOnCall(int n, const char *mark)
{
    return [calls = 0, n, mark]() mutable {
        if (++calls == n) {
            report(mark);
            while (true)
                QThread::sleep(1);
        }
    };
}

QCoro::Task<> enqueueOne(const Options &o, int index)
{
    OfflineStore &store = OfflineStore::instance();
    const QString uuid = opUuid(o.seed, index);
    if (isCash(o.seed, index)) {
        boost::json::object op{{"clientUuid", json::jstr(uuid)},
                               {"type", index % 2 ? "deposit" : "withdrawal"},
                               {"amount", 100 * (index % 7 + 1)},
                               {"note", nullptr},
                               {"userId", json::jstr(o.user)}};
        co_await store.enqueueCashOp(o.shift, std::move(op));
    } else {
        const qint64 price = 1000 * (index % 5 + 1);
        boost::json::array lines{
            boost::json::object{{"productId", "p1"}, {"qty", 1}, {"price", price}}};
        boost::json::array payments{boost::json::object{{"method", "cash"}, {"amount", price}}};
        boost::json::object order{{"clientUuid", json::jstr(uuid)},
                                  {"locationId", json::jstr(o.location)},
                                  {"shiftId", json::jstr(o.shift)},
                                  {"cashierId", json::jstr(o.user)},
                                  {"lines", std::move(lines)},
                                  {"subtotal", price},
                                  {"discount", 0},
                                  {"total", price},
                                  {"payments", std::move(payments)},
                                  {"source", "pos"},
                                  {"createdAt", "2025-03-05T09:00:00.000Z"}};
        co_await store.enqueueOrder(std::move(order));
    }
    report(QStringLiteral("ENQ %1 %2").arg(index).arg(uuid).toUtf8().constData());
}

QCoro::Task<int> run(Options o)
{
    OfflineStore &store = OfflineStore::instance();
    co_await store.start(o.location);
    const size_t queuedAtStart = store.outbox().size();
    QElapsedTimer clock;
    clock.start();
    std::mt19937 rng(o.seed * 7919u + quint32(o.from));
    if (!o.drain) {
        for (int i = o.from; i < o.count; ++i) {
            co_await enqueueOne(o, i);
            co_await QCoro::sleepFor(std::chrono::milliseconds(rng() % 15));
        }
        report("QUEUED");
    }
    // Replay until everything is delivered (drain), or forever until killed.
    int rounds = 0;
    while (true) {
        ++rounds;
        co_await store.flush();
        if (o.drain && store.outbox().empty())
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    report(QStringLiteral("DRAINED rejected=%1 queued=%2 rounds=%3 ms=%4")
               .arg(store.rejected().size())
               .arg(queuedAtStart)
               .arg(rounds)
               .arg(clock.elapsed())
               .toUtf8()
               .constData());
    co_return store.rejected().empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-crash-child"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tovu"));

    QCommandLineParser parser;
    const QCommandLineOption base(QStringLiteral("base"), QString(), QStringLiteral("url"));
    const QCommandLineOption location(QStringLiteral("location"), QString(), QStringLiteral("id"));
    const QCommandLineOption shift(QStringLiteral("shift"), QString(), QStringLiteral("id"));
    const QCommandLineOption user(QStringLiteral("user"), QString(), QStringLiteral("id"));
    const QCommandLineOption seed(QStringLiteral("seed"), QString(), QStringLiteral("n"));
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("n"));
    const QCommandLineOption count(QStringLiteral("count"), QString(), QStringLiteral("n"));
    const QCommandLineOption drain(QStringLiteral("drain"));
    parser.addOptions({base, location, shift, user, seed, from, count, drain});
    parser.process(app);
    Options o{parser.value(base),
              parser.value(location),
              parser.value(shift),
              parser.value(user),
              parser.value(seed).toUInt(),
              parser.value(from).toInt(),
              parser.value(count).toInt(),
              parser.isSet(drain)};

    PlatformPlugins plugins;
    plugins.registerPlugin(
        std::make_unique<QtPreferenceStore>(QtPreferenceStore::defaultFilePath()));
    PlatformPlugins::setCurrent(&plugins);
    setApiBase(o.base);
    // Short deadlines: the server's slow answers become time-outs within the test's time.
    setApiTimeoutScale(0.2);

    OutboxJournal::setLogLimitForTests(8 * 1024);
    if (const int n = qEnvironmentVariableIntValue("TOVU_CRASH_PAUSE_AT_RENAME"); n > 0)
        OutboxJournal::setBeforeRenameHook(pauseOnCall(n, "AT_RENAME"));
    if (const int n = qEnvironmentVariableIntValue("TOVU_CRASH_PAUSE_IN_APPEND"); n > 0)
        OutboxJournal::setMidAppendHook(pauseOnCall(n, "IN_APPEND"));
    if (const int n = qEnvironmentVariableIntValue("TOVU_CRASH_PAUSE_IN_PREFS"); n > 0)
        QtPreferenceStore::setBeforeCommitHook(pauseOnCall(n, "IN_PREFS"));

    OfflineStore::instance().setSyncInterval(std::chrono::seconds(5));
    int exitCode = 2;
    QTimer::singleShot(0, &app, [&] {
        [](Options o, int &code) -> QCoro::Task<> {
            try {
                code = co_await run(std::move(o));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "crash child failed: %s\n", e.what());
                code = 3;
            }
            QCoreApplication::quit();
        }(o, exitCode);
    });
    QCoreApplication::exec();
    return exitCode;
}
