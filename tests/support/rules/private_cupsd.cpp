/*
 * Runs a real cupsd as a child process under the test root and, separately, relays TCP traffic to
 * it so that an answer can be lost on purpose. Starting writes the configuration, launches the
 * server, polls its port and only then points CUPS_SERVER at it; the queue methods run the CUPS
 * command line tools against the same address. The port and the directories outlive a stop, so a
 * later start finds the same queues and jobs. The relay joins each accepted client to an upstream
 * socket and scans the client's bytes for a trigger; the fired flag is shared by all its
 * connections, so one arming causes one loss.
 */
#include "rules/private_cupsd.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovu::test {
namespace {

constexpr char Cupsd[] = "/usr/sbin/cupsd";

// Binding to port 0 lets the kernel choose a free port. The probe closes on return, which leaves
// the number for cupsd to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// The server's helpers run as an unprivileged user: they must be able to walk to the spool.
void openForTraversal(const QString &dir)
{
    // This replaces the whole mode with 0755, whatever the umask was: without the execute bit on
    // every directory along the path the helpers could not reach their files.
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ExeGroup | QFileDevice::ExeOther
                              | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

PrivateCupsd::PrivateCupsd()
    : m_root(testRoot() + QStringLiteral("/cupsd"))
{
    openForTraversal(testRoot());
    for (const char *sub : {"etc", "spool", "spool/tmp", "cache", "state", "log"}) {
        QDir(m_root).mkpath(QString::fromLatin1(sub));
        openForTraversal(m_root + QLatin1Char('/') + QString::fromLatin1(sub));
    }
    openForTraversal(m_root);
    // Kept apart from the value because qgetenv gives an empty array both for an unset variable
    // and for one set to nothing; the destructor must restore the right one of the two.
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_previousServer = qgetenv("CUPS_SERVER");
}

PrivateCupsd::~PrivateCupsd()
{
    stop();
    if (m_hadServer)
        qputenv("CUPS_SERVER", m_previousServer);
    else
        qunsetenv("CUPS_SERVER");
}

QString PrivateCupsd::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// Both files are rewritten on each start with the same port and paths. MaxLogSize 0 turns log
// rotation off, so log() finds everything in the one error_log.
void PrivateCupsd::writeConfiguration()
{
    // Only loopback, no sharing or browsing, everything allowed to the local test user.
    writeFile(m_root + QStringLiteral("/etc/cupsd.conf"),
              QStringLiteral("Listen 127.0.0.1:%1\n"
                             "Browsing No\n"
                             "BrowseLocalProtocols none\n"
                             "DefaultAuthType None\n"
                             "WebInterface No\n"
                             "LogLevel debug\n"
                             "MaxLogSize 0\n"
                             "<Location />\n  Order allow,deny\n  Allow from 127.0.0.0/8\n"
                             "</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                             "    Allow from 127.0.0.0/8\n  </Limit>\n</Policy>\n")
                  .arg(m_port));
    const QString r = m_root;
    // These paths keep the server inside the test root: its configuration and queues under etc,
    // its jobs under spool. Nothing here empties them, which is why a restart finds them again.
    writeFile(m_root + QStringLiteral("/etc/cups-files.conf"),
              QStringLiteral("ServerRoot ") + r + QStringLiteral("/etc\nRequestRoot ") + r
                  + QStringLiteral("/spool\nTempDir ") + r + QStringLiteral("/spool/tmp\nCacheDir ")
                  + r + QStringLiteral("/cache\nStateDir ") + r
                  + QStringLiteral("/state\nAccessLog ") + r
                  + QStringLiteral("/log/access_log\nErrorLog ") + r
                  + QStringLiteral("/log/error_log\nPageLog ") + r
                  + QStringLiteral("/log/page_log\nPrintcap ") + r
                  + QStringLiteral("/state/printcap\nFileDevice No\n"));
}

bool PrivateCupsd::start()
{
    // The pointer doubles as the running flag: stop and a failed start both reset it, so a new
    // attempt begins from a clean process object.
    if (m_process)
        return true;
    if (!QFile::exists(QString::fromLatin1(Cupsd))) {
        m_error = QStringLiteral("no print server installed (the cups package)");
        return false;
    }
    // Chosen once and then kept, so a relay or client that was given this port still reaches the
    // server after a restart.
    if (m_port == 0)
        m_port = freePort();
    writeConfiguration();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CUPS_SERVER"));
    env.insert(QStringLiteral("HOME"), m_root);
    m_process->setProcessEnvironment(env);
    // The server never outlives the test process.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // With -f cupsd stays in the foreground, so the process id held here is the server's own. The
    // signals sent by stop, freeze and thaw depend on that.
    m_process->start(QString::fromLatin1(Cupsd),
                     {QStringLiteral("-f"),
                      QStringLiteral("-c"),
                      m_root + QStringLiteral("/etc/cupsd.conf"),
                      QStringLiteral("-s"),
                      m_root + QStringLiteral("/etc/cups-files.conf")});
    // The wait also ends when the process has exited, so a rejected configuration does not cost
    // the full 15 seconds. The check below then tells an exit from an accepted connection.
    const bool up = waitUntil(
        [this] {
            if (m_process->state() == QProcess::NotRunning)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200);
        },
        std::chrono::seconds(15));
    if (!up || m_process->state() == QProcess::NotRunning) {
        // The output must be read before the reset, which destroys the process object and kills a
        // server that is still running but never accepted a connection.
        m_error = QStringLiteral("the print server did not start: ")
                  + QString::fromLocal8Bit(m_process->readAll()) + log();
        m_process.reset();
        return false;
    }
    qputenv("CUPS_SERVER", server().toUtf8());
    return true;
}

void PrivateCupsd::stop()
{
    if (!m_process)
        return;
    // A stopped process does not act on SIGTERM until it is continued. Without the thaw a frozen
    // server would sit out the 10 seconds below and then be killed.
    thaw();
    m_process->terminate();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

// Only the cupsd process is signalled, not the helpers it has spawned. The kernel still completes
// connections on the listening port, so a client connects and then waits for an answer.
void PrivateCupsd::freeze()
{
    if (m_process)
        ::kill(pid_t(m_process->processId()), SIGSTOP);
}

void PrivateCupsd::thaw()
{
    if (m_process)
        ::kill(pid_t(m_process->processId()), SIGCONT);
}

bool PrivateCupsd::client(const QString &program, const QStringList &args, QString *out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_root);
    env.insert(QStringLiteral("CUPS_SERVER"), server());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, QStringList{QStringLiteral("-h"), server()} + args);
    // All three must hold: finished within 20 seconds, no crash, exit code 0. A tool still waiting
    // at the limit, on a frozen server for instance, is killed when p goes out of scope.
    const bool ok
        = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString text = QString::fromLocal8Bit(p.readAll());
    // Filled on failure too, and with standard error mixed in, because the channels are merged.
    if (out)
        *out = text;
    if (!ok)
        m_error = program + QStringLiteral(": ") + text;
    return ok;
}

// The place of -E matters: after -p it enables the queue and lets it accept jobs, while before -p
// lpadmin reads it as a request for encryption.
bool PrivateCupsd::addQueue(const QString &name, quint16 sinkPort)
{
    return client(QStringLiteral("lpadmin"),
                  {QStringLiteral("-p"),
                   name,
                   QStringLiteral("-v"),
                   QStringLiteral("socket://127.0.0.1:%1").arg(sinkPort),
                   QStringLiteral("-m"),
                   QStringLiteral("raw"),
                   QStringLiteral("-E")});
}

bool PrivateCupsd::pauseQueue(const QString &name)
{
    return client(QStringLiteral("cupsdisable"), {name});
}

bool PrivateCupsd::resumeQueue(const QString &name)
{
    return client(QStringLiteral("cupsenable"), {name});
}

bool PrivateCupsd::removeQueue(const QString &name)
{
    return client(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

QStringList PrivateCupsd::openJobs(const QString &name)
{
    QString out;
    client(QStringLiteral("lpstat"), {QStringLiteral("-o"), name}, &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString PrivateCupsd::log() const
{
    QFile f(m_root + QStringLiteral("/log/error_log"));
    // At most the last 4000 bytes, so the text can begin in the middle of a line. A log that
    // cannot be opened gives an empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(4000)) : QString();
}

// ---- the relay

struct LossyRelay::Pair
{
    // The client socket belongs to the listening server and the upstream one to the relay. Neither
    // is deleted earlier, so both pointers hold for the relay's lifetime.
    QTcpSocket *client = nullptr;
    QTcpSocket *upstream = nullptr;
    QByteArray seen; // the end of what the client sent, while the loss waits for its trigger
    bool watching = false;
    // While set, closes and errors are not passed on between the two sides either.
    bool swallow = false; // the server's answers are kept back
};

LossyRelay::LossyRelay(quint16 serverPort, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_serverPort(serverPort)
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &LossyRelay::accept);
}

LossyRelay::~LossyRelay()
{
    // The sockets are aborted while m_pairs still holds the pairs their handlers point into. The
    // base class deletes the sockets only after the members are gone.
    for (const auto &p : m_pairs) {
        p->client->abort();
        p->upstream->abort();
    }
}

quint16 LossyRelay::port() const
{
    return m_server->serverPort();
}

QString LossyRelay::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

// Clearing the fired flag allows a second loss on the same relay. A connection is watched only if
// it was accepted while a loss was armed and unfired, so arm before the client connects.
void LossyRelay::arm(Loss loss, const QByteArray &trigger)
{
    m_loss = loss;
    m_trigger = trigger;
    m_fired = false;
}

void LossyRelay::accept()
{
    // One newConnection signal can stand for several waiting clients, hence the loop.
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        auto pair = std::make_shared<Pair>();
        pair->client = client;
        pair->upstream = new QTcpSocket(this);
        pair->watching = m_loss != Loss::None && !m_fired;
        m_pairs.push_back(pair);
        // The handlers capture a plain pointer; it stays valid because pairs are only ever added
        // to m_pairs.
        Pair *p = pair.get();
        pair->upstream->connectToHost(QHostAddress::LocalHost, m_serverPort);
        connect(client, &QTcpSocket::readyRead, this, [this, p] {
            QByteArray bytes = p->client->readAll();
            if (p->upstream->state() == QAbstractSocket::UnconnectedState)
                return; // the server is gone: what follows is lost with it
            // The shared flag is checked as well, since another connection may have fired after
            // this one began watching.
            if (!p->watching || m_fired) {
                p->upstream->write(bytes);
                return;
            }
            // Only the tail that could begin a trigger is kept from earlier reads.
            const QByteArray window = p->seen + bytes;
            const qsizetype at = window.indexOf(m_trigger);
            if (at < 0) {
                p->upstream->write(bytes);
                // One byte less than the trigger is enough to catch a trigger split between reads,
                // and too short to hold a whole one that was already passed on.
                p->seen = window.right(m_trigger.size() - 1);
                return;
            }
            // Set before the callback, so fired() is already true inside it and reads arriving
            // meanwhile pass straight through.
            m_fired = true;
            p->watching = false;
            // Nothing lost: the callback runs before the trigger reaches the server.
            if (m_loss == Loss::Nothing) {
                if (m_onFired)
                    m_onFired();
                p->upstream->write(bytes);
                return;
            }
            // A cut passes everything up to the end of the trigger and loses what follows; a
            // silent server gets the whole request.
            const bool cut = m_loss == Loss::Reset || m_loss == Loss::CutAt;
            // Turns a position in the window into a length within this read. For the trigger
            // "%%EOF", an earlier read "x%%E" and now "OF\n": the match is at 1, so end is 1 + 5 -
            // 4 = 2, and a cut passes "OF" and drops the newline.
            const qsizetype end = at + m_trigger.size() - p->seen.size();
            p->upstream->write(cut ? bytes.first(std::max<qsizetype>(0, end)) : bytes);
            if (m_onFired)
                m_onFired();
            switch (m_loss) {
            case Loss::Reset: {
                // Must come before the abort, which emits disconnected at once: that handler would
                // otherwise close the upstream side too, and the server is meant to keep the
                // request it received.
                p->swallow = true;
                // A reset rather than an orderly close, as a crashed peer's kernel sends.
                struct linger l
                {
                    // Linger on with a zero timeout makes the close send a reset. It has to be set
                    // before the abort, which gives up the descriptor.
                    1, 0
                };
                ::setsockopt(
                    int(p->client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
                p->client->abort();
                break;
            }
            case Loss::Silent:
                p->swallow = true;
                break;
            case Loss::CutAt:
                p->client->abort();
                // The bytes up to the trigger's end may still sit in the socket's buffer; they are
                // pushed out so the server receives them before the orderly close.
                p->upstream->flush();
                p->upstream->disconnectFromHost();
                break;
            case Loss::None:
            case Loss::Nothing:
                break;
            }
        });
        connect(pair->upstream, &QTcpSocket::readyRead, this, [p] {
            // Read even when kept back, so the answer does not pile up in the socket and stall the
            // server.
            const QByteArray bytes = p->upstream->readAll();
            if (!p->swallow && p->client->state() == QAbstractSocket::ConnectedState)
                p->client->write(bytes);
        });
        connect(pair->upstream, &QTcpSocket::disconnected, this, [p] {
            if (!p->swallow)
                p->client->disconnectFromHost();
        });
        // A server that is down: the client sees its connection close, as without the relay
        connect(pair->upstream, &QTcpSocket::errorOccurred, this, [p] {
            // An error raised while still connected is left to the disconnected handler, which
            // closes the client in the orderly way.
            if (!p->swallow && p->upstream->state() != QAbstractSocket::ConnectedState)
                p->client->abort();
        });
        connect(client, &QTcpSocket::disconnected, this, [p] {
            // After a loss the client may give up, but the server's side stays open so that its
            // work is not cut short from here.
            if (!p->swallow)
                p->upstream->disconnectFromHost();
        });
    }
}

} // namespace tovu::test
