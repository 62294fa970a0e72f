// Crash test of the outbox: a till process queues a seeded stream of sales and cash operations
// against a stand-in server in another process that fails now and then; the test kills the till
// with SIGKILL at random moments (some of them between the journal's temporary-file write and
// its rename, some with a line appended to the journal half written, some inside the transaction
// of the preference copy) and starts it again, over and
// over. At the end every operation the till reported as queued must be on the server exactly
// once, and nothing else, and the till's configuration folder must hold nothing but its
// preference database.
//
// The last line of the output gives the counts: kills, operations, duplicates, losses.

#include "api_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>

#include <signal.h>

using namespace tovu;

namespace {

constexpr int MinKills = 200;
constexpr int PrefsKills = 50; // of them inside the preference transaction
constexpr int Operations = 1500;
// The kill loop's share of the ctest time-out, and each drain run's: with the whole suite
// running beside it on eight cores the test takes about twice as long as alone on fifteen.
constexpr qint64 TimeBudgetMs = 300000;
constexpr int DrainBudgetMs = 150000;

QString buildPath(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

// Runs the event loop until `done` or the deadline.
template<typename F>
bool waitFor(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

struct Answer
{
    int status = 0;
    QByteArray body;
};

Answer request(const QByteArray &method, const QString &url, const QByteArray &body = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest r{QUrl(url)};
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = nam.sendCustomRequest(r, method, body);
    waitFor([&] { return reply->isFinished(); }, 10000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return a;
}

// The stand-in server's process: a failing test ends it rather than leave it running.
QProcess *g_server = nullptr;

[[noreturn]] void fail(const QString &why)
{
    if (g_server) {
        g_server->kill();
        g_server->waitForFinished(5000);
    }
    std::fprintf(stderr, "outbox crash test: %s\n", qPrintable(why));
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint32 seed = qEnvironmentVariableIsSet("TOVU_CRASH_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TOVU_CRASH_SEED"))
                             : 20250305u;
    std::mt19937 rng(seed);
    std::printf("seed %u\n", seed);

    QTemporaryDir root;
    if (!root.isValid())
        fail(QStringLiteral("no temporary directory"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"data", "config", "cache", "runtime"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // The server, out of process.
    QProcess server;
    server.setProcessEnvironment(env);
    server.start(buildPath(QStringLiteral("outbox_crash_server")),
                 {QStringLiteral("--seed"), QString::number(seed)});
    g_server = &server;
    QByteArray serverOut;
    if (!waitFor(
            [&] {
                serverOut += server.readAllStandardOutput();
                return serverOut.contains('\n');
            },
            10000))
        fail(QStringLiteral("the server did not start"));
    const QString base = QStringLiteral("http://127.0.0.1:")
                         + QString::fromLatin1(serverOut.split(' ').value(1).trimmed());

    // The venue's location and a manager to open the shift with.
    const Answer menuless = request("GET", base + QStringLiteral("/health"));
    if (menuless.status != 200)
        fail(QStringLiteral("the server does not answer"));
    const QString location = QStringLiteral("loc-1");
    const QString user = QStringLiteral("u-owner");
    const Answer opened
        = request("POST",
                  base + QStringLiteral("/api/shifts"),
                  json::toBytes(boost::json::object{{"locationId", json::jstr(location)},
                                                    {"openedById", json::jstr(user)},
                                                    {"openingCash", 0}}));
    if (opened.status / 100 != 2)
        fail(QStringLiteral("cannot open a shift: ") + QString::fromUtf8(opened.body));
    const QString shift
        = json::requiredString(json::asObject(json::parse(opened.body), "shift"), "id");

    QMap<int, QString> reported; // index -> client UUID
    int kills = 0, renameKills = 0, appendKills = 0, prefsKills = 0, runs = 0;
    // A killed till never closes its database: its log must stay small all the same.
    constexpr qint64 MaxLogBytes = 1024 * 1024;
    const QString logPath
        = root.path() + QStringLiteral("/config/Tovu/TovuPOS-crash-child/preferences.db-wal");
    qint64 largestLog = 0;
    QElapsedTimer clock;
    clock.start();
    auto childArgs = [&](int from, bool drain) {
        QStringList args{QStringLiteral("--base"),
                         base,
                         QStringLiteral("--location"),
                         location,
                         QStringLiteral("--shift"),
                         shift,
                         QStringLiteral("--user"),
                         user,
                         QStringLiteral("--seed"),
                         QString::number(seed),
                         QStringLiteral("--from"),
                         QString::number(from),
                         QStringLiteral("--count"),
                         QString::number(Operations)};
        if (drain)
            args << QStringLiteral("--drain");
        return args;
    };
    auto readReports = [&](const QByteArray &out) {
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "ENQ")
                reported.insert(parts[1].toInt(), QString::fromLatin1(parts[2]));
        }
    };
    auto nextFrom = [&] {
        int i = 0;
        while (reported.contains(i))
            ++i;
        return i;
    };

    while (kills < MinKills || prefsKills < PrefsKills) {
        if (clock.elapsed() > TimeBudgetMs)
            fail(QStringLiteral("out of time after %1 kills (%2 inside the preference transaction)")
                     .arg(kills)
                     .arg(prefsKills));
        ++runs;
        QProcess child;
        QProcessEnvironment childEnv = env;
        const bool atRename = runs % 8 == 0;
        const bool inAppend = runs % 8 == 4;
        const bool inPrefs = runs % 4 == 2 && prefsKills < PrefsKills;
        if (atRename)
            childEnv.insert(QStringLiteral("TOVU_CRASH_PAUSE_AT_RENAME"),
                            QString::number(1 + rng() % 3));
        if (inAppend)
            childEnv.insert(QStringLiteral("TOVU_CRASH_PAUSE_IN_APPEND"),
                            QString::number(1 + rng() % 20));
        if (inPrefs)
            childEnv.insert(QStringLiteral("TOVU_CRASH_PAUSE_IN_PREFS"),
                            QString::number(1 + rng() % 3));
        child.setProcessEnvironment(childEnv);
        // What the till writes to its error output (a sanitizer's report) goes to this test's.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(buildPath(QStringLiteral("outbox_crash_child")), childArgs(nextFrom(), false));
        if (!child.waitForStarted(5000))
            fail(QStringLiteral("the till did not start"));
        QByteArray out;
        if (atRename || inAppend || inPrefs) {
            const QByteArray mark = atRename ? "AT_RENAME" : inAppend ? "IN_APPEND" : "IN_PREFS";
            waitFor(
                [&] {
                    out += child.readAllStandardOutput();
                    return out.contains(mark) || child.state() != QProcess::Running;
                },
                // A start under the sanitizers takes most of a second before the first write.
                5000);
            if (out.contains(mark))
                ++(atRename ? renameKills : inAppend ? appendKills : prefsKills);
        } else {
            const int lifeMs = 20 + int(rng() % 220);
            waitFor(
                [&] {
                    out += child.readAllStandardOutput();
                    return child.state() != QProcess::Running;
                },
                lifeMs);
        }
        // A till that queues never ends by itself: one that did crashed or stopped on a finding.
        if (child.state() != QProcess::Running)
            fail(QStringLiteral("the till ended by itself in run %1 (%2, exit code %3)")
                     .arg(runs)
                     .arg(child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                    : QStringLiteral("exited"))
                     .arg(child.exitCode()));
        ::kill(pid_t(child.processId()), SIGKILL);
        ++kills;
        child.waitForFinished(5000);
        out += child.readAllStandardOutput();
        readReports(out);
        largestLog = std::max(largestLog, QFileInfo(logPath).size());
    }

    // Calm: no more faults; a last run replays whatever is left and must leave nothing behind.
    request("POST", base + QStringLiteral("/test/calm"));
    bool drained = false;
    for (int attempt = 0; attempt < 3 && !(drained && reported.size() == Operations); ++attempt) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(buildPath(QStringLiteral("outbox_crash_child")), childArgs(nextFrom(), false));
        if (!child.waitForStarted(5000))
            fail(QStringLiteral("the till did not start"));
        QByteArray out;
        waitFor(
            [&] {
                out += child.readAllStandardOutput();
                return out.contains("QUEUED") || child.state() != QProcess::Running;
            },
            DrainBudgetMs);
        child.kill();
        child.waitForFinished(5000);
        out += child.readAllStandardOutput();
        readReports(out);

        QProcess last;
        last.setProcessEnvironment(env);
        QElapsedTimer drainClock;
        drainClock.start();
        last.start(buildPath(QStringLiteral("outbox_crash_child")), childArgs(Operations, true));
        const bool finished = last.waitForFinished(DrainBudgetMs);
        drained = finished && last.exitStatus() == QProcess::NormalExit && last.exitCode() == 0;
        const QByteArray drainOut = last.readAllStandardOutput();
        if (const qsizetype at = drainOut.indexOf("DRAINED"); at >= 0)
            std::printf("%s\n", drainOut.mid(at).trimmed().constData());
        if (!drained)
            std::fprintf(stderr,
                         "drain run %s after %lld ms, exit code %d: %s\n",
                         finished ? "ended" : "still running",
                         static_cast<long long>(drainClock.elapsed()),
                         last.exitCode(),
                         last.readAllStandardError().constData());
        if (last.state() != QProcess::NotRunning) {
            last.kill();
            last.waitForFinished(5000);
        }
    }
    if (!drained)
        fail(QStringLiteral("the outbox did not drain"));

    const Answer received = request("GET", base + QStringLiteral("/test/received"));
    const boost::json::object stored = json::asObject(json::parse(received.body), "received");
    QMap<QString, int> onServer;
    for (const char *area : {"orders", "cashOps"})
        for (const auto &id : json::asArray(stored.at(area), area))
            onServer[json::qstr(id.as_string())] += 1;

    int losses = 0, duplicates = 0, extras = 0;
    QSet<QString> reportedIds;
    for (const QString &uuid : std::as_const(reported)) {
        reportedIds.insert(uuid);
        const int n = onServer.value(uuid);
        if (n == 0)
            ++losses;
        else if (n > 1)
            duplicates += n - 1;
    }
    for (auto it = onServer.cbegin(); it != onServer.cend(); ++it)
        if (!reportedIds.contains(it.key()))
            ++extras;

    // Nothing a kill interrupted is left beside the till's preferences once it closed them.
    const QStringList litter
        = QDir(root.path() + QStringLiteral("/config/Tovu/TovuPOS-crash-child"))
              .entryList(QDir::Files | QDir::Hidden, QDir::Name)
              .filter(QRegularExpression(QStringLiteral("^(?!preferences\\.db$)")));

    server.kill();
    server.waitForFinished(5000);
    std::printf("runs %d, kills between temporary file and rename %d, inside an appended line %d, "
                "inside the preference transaction %d, operations on the server not reported %d, "
                "files left beside the preferences %d%s\n",
                runs,
                renameKills,
                appendKills,
                prefsKills,
                extras,
                int(litter.size()),
                qPrintable(litter.isEmpty()
                               ? QString()
                               : QStringLiteral(": ") + litter.join(QStringLiteral(", "))));
    std::printf("largest preference log after a kill %lld bytes (at most %lld)\n",
                static_cast<long long>(largestLog),
                static_cast<long long>(MaxLogBytes));
    std::printf("kills=%d operations=%d duplicates=%d losses=%d\n",
                kills,
                int(reported.size()),
                duplicates,
                losses);
    std::fflush(stdout);
    const bool ok = kills >= MinKills && reported.size() == Operations && losses == 0
                    && duplicates == 0 && extras == 0 && renameKills > 0 && appendKills > 0
                    && prefsKills == PrefsKills && litter.isEmpty() && largestLog <= MaxLogBytes;
    return ok ? 0 : 1;
}
