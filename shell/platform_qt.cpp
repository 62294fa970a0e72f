/*
 * Carries out the platform plug-ins with Qt, and registerPlatformPlugins hands one of each to the
 * registry. Sound and printing forward to objects created by the media module, which is asked for
 * at first use. Second windows are child processes: createWindow gives each a server name and a
 * secret through its environment, the child sends them back as its opening message, and admit()
 * checks that message before a connection reaches the channels. The channels share one connection,
 * the latest admitted. File dialogs are coroutines that suspend until the dialog finishes, so the
 * objects behind them must live until then.
 */
#include "platform_qt.h"

#include "api_json.h"
#include "build_config.h"
#include "local_pipe.h"
#include "media_module.h"
#include "method_channel.h"
#include "network_module.h"
#include "theme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QtEndian>

#include <qcorosignal.h>

Q_LOGGING_CATEGORY(lcShell, "tovu.shell")

namespace tovu {

// ---------------------------------------------------------------- audio

AudioPlayer *QtAudioPlayer::player()
{
    // Only the first call tries to load the module; after a failure the player stays null and
    // sounds are skipped.
    if (!m_player && !m_tried) {
        m_tried = true;
        if (const MediaModule *module = mediaModule())
            m_player.reset(module->createAudioPlayer());
    }
    return m_player.get();
}

void QtAudioPlayer::play(const QString &source, double volume)
{
    if (AudioPlayer *p = player())
        p->play(source, volume);
}

void QtAudioPlayer::playUrl(const QString &url, double volume)
{
    if (AudioPlayer *p = player())
        p->playUrl(url, volume);
}

void QtAudioPlayer::stop()
{
    // Uses m_player directly, so that a stop before the first sound does not load the module.
    if (m_player)
        m_player->stop();
}

// ---------------------------------------------------------------- multi-window

QtMultiWindow::QtMultiWindow(QString executable)
    : QtMultiWindow(false, std::move(executable))
{}

// Starts the server if needed and tells whether it accepts connections. Without the network module
// nothing is kept, so the next call asks for it again; a server that failed to listen is kept, and
// later calls return false.
bool QtMultiWindow::listening()
{
    // The channel server starts with the first second window, not with the program: most runs
    // open none before their first screen is up.
    if (m_secondWindow)
        return false;
    if (!m_server) {
        LocalSockets *sockets = localSocketsHook().get();
        if (!sockets) {
            qCWarning(lcShell)
                << "window channel server did not start: the network module could not be loaded";
            return false;
        }
        // The process id and 12 hex digits of a random UUID keep the names of programs running at
        // the same time apart.
        const QString name = QStringLiteral("tovu-window-%1-%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        // Only this user's programs may connect.
        m_server = sockets->listen(name, this);
        if (!m_server->isListening())
            qCWarning(lcShell) << "window channel server did not start:" << m_server->errorString();
        connect(m_server, &LocalPipeServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (LocalPipe *pipe = m_server->nextPendingConnection())
                admit(pipe);
        });
    }
    return m_server->isListening();
}

QtMultiWindow::QtMultiWindow(bool secondWindow, QString executable)
    : m_secondWindow(secondWindow)
    , m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable)
{}

namespace {
// The opening message is small; anything larger is not a window of ours.
constexpr quint32 MaxHelloBytes = 4096;
// Time allowed from admit() until the complete opening message has arrived.
constexpr int HelloTimeoutMs = 5000;

// Empty texts never match. This matters because looking up an unknown window id gives an empty
// secret, which an empty secret in the message would otherwise equal.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Compares in time independent of where the texts differ.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    // Collects the differing bits of all bytes without leaving the loop early; it stays 0 only if
    // each pair of bytes is equal.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Gives 64 hex characters for 32 random bytes, plain ASCII that passes unchanged through the
// environment and the JSON message.
QByteArray newSecret()
{
    QByteArray raw(32, Qt::Uninitialized);
    // The generator fills whole 32-bit words, 8 of them here, so the buffer size must stay a
    // multiple of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
                                         reinterpret_cast<quint32 *>(raw.data() + raw.size()));
    return raw.toHex();
}
} // namespace

// Built with the same framing as channel messages. admit() relies on its layout: a 4-byte
// big-endian length, then that many bytes of JSON.
QByteArray QtMultiWindow::helloFrame(const QString &windowId, const QByteArray &secret)
{
    return ChannelConnection::frame(
        boost::json::object{{"type", "hello"},
                            {"windowId", json::jstr(windowId)},
                            {"secret", json::jstr(QString::fromLatin1(secret))}});
}

// True only for a hello message that names a window whose process is running and carries the
// secret stored for that id. Missing fields count as empty and fail the comparison.
bool QtMultiWindow::acceptsHello(const QByteArray &body) const
{
    // Text that is not JSON, or not of the expected shape, throws; that is a refusal like the
    // others and must not escape into the event loop.
    try {
        const auto v = json::parse(body);
        const auto &o = json::asObject(v, "hello");
        if (json::optionalString(o, "type") != QStringLiteral("hello"))
            return false;
        const QString id = json::optionalString(o, "windowId").value_or(QString());
        const QByteArray secret = json::optionalString(o, "secret").value_or(QString()).toLatin1();
        return isWindowOpen(id) && sameSecret(m_secrets.value(id), secret);
    } catch (const std::exception &) {
        return false;
    }
}

// A connection serves no call until its first message names a window this facility started,
// with that window's secret. Other local programs of the same user are refused.
void QtMultiWindow::admit(LocalPipe *pipe)
{
    // Until the check succeeds the pipe belongs to this object, and its timer belongs to the pipe,
    // so both go if the facility is destroyed first.
    pipe->setParent(this);
    QIODevice *socket = pipe->device();
    auto *deadline = new QTimer(pipe);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, pipe, [pipe] {
        qCWarning(lcShell) << "window connection refused: no opening message";
        pipe->abort();
        pipe->deleteLater();
    });
    deadline->start(HelloTimeoutMs);
    // A peer that leaves before it is admitted takes its pipe with it; this link is cut again on
    // success.
    connect(pipe, &LocalPipe::disconnected, pipe, &QObject::deleteLater);
    // Runs whenever data arrives and returns without consuming anything until the whole message is
    // there.
    auto check = [this, pipe, socket, deadline] {
        // The running timer marks a connection still undecided; once it has stopped or expired,
        // data that arrives late is ignored.
        if (!deadline->isActive())
            return;
        if (socket->bytesAvailable() < 4)
            return;
        // Peeked rather than read, so the length is still in place when the body is incomplete and
        // the check runs again.
        QByteArray head = socket->peek(4);
        // The bytes 00 00 00 5A give a length of 90, so the body is read once 94 bytes are
        // available.
        const quint32 len = qFromBigEndian<quint32>(head.constData());
        if (len > MaxHelloBytes) {
            qCWarning(lcShell) << "window connection refused: oversized opening message";
            deadline->stop();
            pipe->abort();
            pipe->deleteLater();
            return;
        }
        if (socket->bytesAvailable() < qint64(4 + len))
            return;
        socket->read(4);
        const QByteArray body = socket->read(len); // only the opening message; calls stay queued
        deadline->stop();
        if (!acceptsHello(body)) {
            qCWarning(lcShell) << "window connection refused: unknown window or wrong secret";
            pipe->abort();
            pipe->deleteLater();
            return;
        }
        // From here the channel connection reads the socket. With the old handler still in place,
        // the next message would run this check again, with the timer already deleted.
        disconnect(socket, nullptr, this, nullptr);
        // The pipe now passes to the channel connection, so its deletion at disconnect is no
        // longer arranged here.
        disconnect(pipe, &LocalPipe::disconnected, pipe, &QObject::deleteLater);
        delete deadline;
        attachConnection(new ChannelConnection(pipe, this));
    };
    connect(socket, &QIODevice::readyRead, this, check);
    // The message may have arrived before readyRead was connected, and no further signal would
    // come for it.
    check();
}

// Returns an object even when the main window cannot be reached; its channels then stay
// unattached, and parentGone is not emitted.
std::unique_ptr<QtMultiWindow> QtMultiWindow::forSecondWindow(const QString &serverName,
                                                              const QString &windowId,
                                                              const QByteArray &secret)
{
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<QtMultiWindow> mw(new QtMultiWindow(true, QString()));
    LocalSockets *sockets = localSocketsHook().get();
    QString error = QStringLiteral("the network module could not be loaded");
    std::unique_ptr<LocalPipe> pipe
        = sockets ? sockets->connectTo(serverName, 3000, &error) : nullptr;
    if (!pipe) {
        qCWarning(lcShell) << "second window could not reach the main window:" << error;
        return mw;
    }
    // This must be the first thing written: the main window reads the first message as the hello
    // and refuses the connection if it is anything else.
    pipe->device()->write(helloFrame(windowId, secret));
    pipe->flush();
    auto *connection = new ChannelConnection(pipe.release(), mw.get());
    QtMultiWindow *raw = mw.get();
    // Connected before the channels are attached, so that a close from then on is reported.
    connect(connection, &ChannelConnection::closed, raw, &QtMultiWindow::parentGone);
    raw->attachConnection(connection);
    return mw;
}

QtMultiWindow::~QtMultiWindow()
{
    // Second windows end when their socket closes; make sure none outlives the main window.
    for (QProcess *p : std::as_const(m_windows)) {
        // Keeps the finished handler from running during the waits below, where it would remove
        // entries from the map this loop is walking.
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning) {
            // Asks first, then kills: a window that ignores the request holds up the exit for
            // about 2 seconds, and the wait after the kill adds at most 1 more.
            p->terminate();
            if (!p->waitForFinished(2000))
                p->kill();
            p->waitForFinished(1000);
        }
        delete p;
    }
}

// Starts the server if it is not running yet; empty in a second window or when the server cannot
// listen.
QString QtMultiWindow::serverName()
{
    return listening() ? m_server->fullServerName() : QString();
}

// The newest connection replaces the one before it for the existing channels; channel() attaches
// those created later.
void QtMultiWindow::attachConnection(ChannelConnection *connection)
{
    m_connection = connection;
    for (MethodChannel *ch : std::as_const(m_channels))
        ch->attach(connection);
}

bool QtMultiWindow::createWindow(const QString &windowId, const QStringList &extraArgs)
{
    if (!listening())
        return false;
    // An open window counts as success and keeps running with its first arguments; the new
    // extraArgs are not used.
    if (isWindowOpen(windowId))
        return true;
    auto *process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ServerEnv), m_server->fullServerName());
    // Each start gets a fresh secret, so one from an earlier run of the same window id no longer
    // opens a connection.
    const QByteArray secret = newSecret();
    env.insert(QString::fromLatin1(SecretEnv), QString::fromLatin1(secret));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(m_executable);
    process->setArguments(QStringList{QStringLiteral("multi_window"), windowId} + extraArgs);
    // Clears what is kept under the id when the process ends, whether it was asked to close or
    // ended by itself.
    connect(process, &QProcess::finished, this, [this, windowId, process] {
        // The id may have been given to a newer process in the meantime; the end of the old one
        // must not remove the new entries.
        if (m_windows.value(windowId) == process) {
            m_windows.remove(windowId);
            m_secrets.remove(windowId);
            m_order.removeAll(windowId);
            m_arguments.remove(windowId);
            process->deleteLater();
            emit windowClosed(windowId);
            notifyWindowsChanged();
        }
    });
    // An entry can remain here for a process that has ended but whose finished signal has not been
    // handled; it is deleted before its place is taken.
    delete m_windows.take(windowId);
    // Process and secret are entered before the start, because acceptsHello looks up both when the
    // new window connects.
    m_windows.insert(windowId, process);
    m_secrets.insert(windowId, secret);
    process->start();
    // Blocks the caller for up to 5 seconds. On failure the entries made above are taken back, so
    // the id counts as not open.
    if (!process->waitForStarted(5000)) {
        qCWarning(lcShell) << "second window did not start:" << process->errorString();
        m_windows.remove(windowId);
        m_secrets.remove(windowId);
        delete process;
        return false;
    }
    // Removing the id first keeps it in the list once; a window that is opened again moves to the
    // end as the newest.
    m_order.removeAll(windowId);
    m_order.append(windowId);
    m_arguments.insert(windowId, extraArgs);
    notifyWindowsChanged();
    return true;
}

// Goes by the state of the processes, so a window that has just ended is left out even before its
// finished signal has cleared the lists.
QList<WindowEntry> QtMultiWindow::windows() const
{
    QList<WindowEntry> out;
    for (const QString &id : m_order)
        if (isWindowOpen(id))
            out.append(WindowEntry{id, m_arguments.value(id)});
    return out;
}

// Holds one handler: a new one replaces the last, and an empty one turns the notice off.
void QtMultiWindow::onWindowsChanged(std::function<void()> handler)
{
    m_windowsChanged = std::move(handler);
}

void QtMultiWindow::notifyWindowsChanged()
{
    if (m_windowsChanged)
        m_windowsChanged();
}

bool QtMultiWindow::isWindowOpen(const QString &windowId) const
{
    // An unknown id gives a null pointer and counts as closed; a process still starting counts as
    // open.
    const QProcess *p = m_windows.value(windowId);
    return p && p->state() != QProcess::NotRunning;
}

// Returns without waiting for the window to end. The entries stay until the process finishes, when
// the handler set in createWindow removes them.
void QtMultiWindow::closeWindow(const QString &windowId)
{
    QProcess *p = m_windows.value(windowId);
    if (!p)
        return;
    // Ask the window to close itself; it ends by its own last-window rule. The channels serve
    // the window that connected last, so with several windows open the one to close is ended
    // directly, lest the question reach another.
    MethodChannel *control = channel(QString::fromLatin1(ControlChannel));
    if (control->isConnected() && windows().size() == 1) {
        // The channel is a parameter, not a capture: parameters are copied into the coroutine and
        // survive its suspension, while captures would go with the temporary lambda.
        [](MethodChannel *ch) -> QCoro::Task<> {
            try {
                co_await ch->invoke(QStringLiteral("close"));
            } catch (const std::exception &) {
                // the window is already gone or closing
            }
        }(control);
    } else {
        // Also the way out when the window has not connected its control channel yet.
        p->terminate();
    }
}

// Gives the same object for the same name, created at the first request and owned by this
// facility. It may be asked for before a connection exists; attachConnection attaches it later.
MethodChannel *QtMultiWindow::channel(const QString &name)
{
    MethodChannel *ch = m_channels.value(name);
    if (!ch) {
        ch = new MethodChannel(name, this);
        m_channels.insert(name, ch);
        if (m_connection)
            ch->attach(m_connection);
    }
    return ch;
}

// ---------------------------------------------------------------- file picker

namespace {
// Puts the filters in Qt's form: the label "Images" with the patterns *.png and *.jpg becomes
// "Images (*.png *.jpg)".
QStringList nameFilters(const QList<FileFilter> &filters)
{
    QStringList out;
    for (const auto &f : filters)
        out << f.label + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' '))
                   + QLatin1Char(')');
    return out;
}

// The files chosen, in order; empty when cancelled.
QCoro::Task<QStringList> runFileDialog(QWidget *window,
                                       QFileDialog::AcceptMode mode,
                                       QFileDialog::FileMode fileMode,
                                       QString title,
                                       QString folder,
                                       QString suggested,
                                       QList<FileFilter> filters)
{
    // The dialog can be destroyed with its parent window during the wait, hence the QPointer. The
    // arguments are held by value, so they too outlast the suspension.
    QPointer<QFileDialog> dialog = new QFileDialog(window, title);
    applyDialogLook(dialog);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(fileMode);
    if (!filters.isEmpty())
        dialog->setNameFilters(nameFilters(filters));
    // A bare name would be placed in the program's working folder.
    dialog->setDirectory(folder);
    // With the folder /data/docs, "order.pdf" is preselected as /data/docs/order.pdf; an absolute
    // path is taken as it is.
    if (!suggested.isEmpty())
        dialog->selectFile(QFileInfo(suggested).isAbsolute() ? suggested
                                                             : QDir(folder).filePath(suggested));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // If the window took the dialog with it, there is nothing left to ask for files, and this
    // counts as cancelled.
    if (!dialog)
        co_return QStringList();
    QStringList chosen;
    if (result == QDialog::Accepted)
        chosen = dialog->selectedFiles();
    // Deleted later, not now: the coroutine may have been resumed from within the dialog's own
    // finished signal.
    dialog->deleteLater();
    co_return chosen;
}

// Turns an empty list, which stands for a cancelled dialog, into no value.
std::optional<QString> firstOf(const QStringList &files)
{
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}
} // namespace

QString QtFilePicker::startFolder() const
{
    // The remembered folder may have been removed or unmounted since, so it is checked at each
    // use.
    if (!m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir())
        return m_lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QCoro::Task<std::optional<QString>> QtFilePicker::openFile(QString title, QList<FileFilter> filters)
{
    std::optional<QString> chosen = firstOf(co_await runFileDialog(m_window,
                                                                   QFileDialog::AcceptOpen,
                                                                   QFileDialog::ExistingFile,
                                                                   title,
                                                                   startFolder(),
                                                                   QString(),
                                                                   filters));
    // Runs after the dialog has closed and writes to this object, which must therefore live that
    // long. A cancelled dialog leaves the remembered folder as it was.
    if (chosen && !chosen->isEmpty())
        m_lastFolder = QFileInfo(*chosen).absolutePath();
    co_return chosen;
}

QCoro::Task<QStringList> QtFilePicker::openFiles(QString title, QList<FileFilter> filters)
{
    const QStringList chosen = co_await runFileDialog(m_window,
                                                      QFileDialog::AcceptOpen,
                                                      QFileDialog::ExistingFiles,
                                                      title,
                                                      startFolder(),
                                                      QString(),
                                                      filters);
    // The first file stands for the whole selection when the folder is remembered.
    if (!chosen.isEmpty())
        m_lastFolder = QFileInfo(chosen.first()).absolutePath();
    co_return chosen;
}

QCoro::Task<std::optional<QString>> QtFilePicker::saveFile(QString title,
                                                           QString suggestedName,
                                                           QList<FileFilter> filters)
{
    // AnyFile lets the user enter a name that does not exist yet; the result is only a path, and
    // nothing is written here.
    std::optional<QString> chosen = firstOf(co_await runFileDialog(m_window,
                                                                   QFileDialog::AcceptSave,
                                                                   QFileDialog::AnyFile,
                                                                   title,
                                                                   startFolder(),
                                                                   suggestedName,
                                                                   filters));
    if (chosen && !chosen->isEmpty())
        m_lastFolder = QFileInfo(*chosen).absolutePath();
    co_return chosen;
}

// ---------------------------------------------------------------- package info

QString QtPackageInfo::version() const
{
    return QString::fromLatin1(build::Version);
}

QString QtPackageInfo::buildNumber() const
{
    return QString::fromLatin1(build::BuildNumber);
}

// ---------------------------------------------------------------- printing

Printing *QtPrinting::loaded()
{
    // A failed load is not remembered here; asking again is cheap, since mediaModule() keeps its
    // own result.
    if (!m_printing) {
        const MediaModule *module = mediaModule();
        if (!module)
            return nullptr;
        m_printing.reset(module->createPrinting(m_window));
    }
    return m_printing.get();
}

QCoro::Task<bool> QtPrinting::printPdf(QByteArray pdf, QString jobName)
{
    Printing *printing = loaded();
    if (!printing)
        co_return false;
    // The task runs on the object held in m_printing, so this plug-in must not be destroyed before
    // the print has finished.
    QCoro::Task<bool> printed = printing->printPdf(std::move(pdf), std::move(jobName));
    co_return co_await std::move(printed);
}

QCoro::Task<std::optional<QByteArray>> QtPrinting::pdfPageAsPng(QByteArray pdf, int page, int dpi)
{
    // The same object serves printing and page images, whichever is asked for first creates it.
    Printing *printing = loaded();
    if (!printing)
        co_return std::nullopt;
    QCoro::Task<std::optional<QByteArray>> png = printing->pdfPageAsPng(std::move(pdf), page, dpi);
    co_return co_await std::move(png);
}

// ---------------------------------------------------------------- displays

QList<DisplayBounds> QtDisplayInfo::displays() const
{
    QList<DisplayBounds> out;
    const QScreen *primary = QGuiApplication::primaryScreen();
    // The primary screen is recognised by its pointer, so at most one entry is marked, and none
    // when there are no screens.
    for (const QScreen *s : QGuiApplication::screens())
        out.append({s->name(), s->geometry(), s == primary});
    return out;
}

// ---------------------------------------------------------------- URL opener

bool QtUrlOpener::openUrl(const QUrl &url)
{
    // The result tells whether the system accepted the request, not whether the page was shown.
    return QDesktopServices::openUrl(url);
}

// ---------------------------------------------------------------- window control

void QtWindowControl::show()
{
    // The window is not owned here and may be gone before this object; the check makes a late call
    // do nothing, as in the methods below.
    if (m_window)
        m_window->show();
}

void QtWindowControl::focus()
{
    if (m_window) {
        // raise() only changes the stacking order; activateWindow() asks for the keyboard focus,
        // which the window system may refuse.
        m_window->raise();
        m_window->activateWindow();
    }
}

void QtWindowControl::close()
{
    // Sends a close event, which the window may decline, so it can still be open afterwards.
    if (m_window)
        m_window->close();
}

void QtWindowControl::setTitle(const QString &title)
{
    if (m_window)
        m_window->setWindowTitle(title);
}

void QtWindowControl::setTitleBarHidden(bool hidden)
{
    if (!m_window)
        return;
    // Read before the flag changes, since the change itself hides the window; one that was hidden
    // before must not appear because of it.
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (visible)
        m_window->show(); // changing window flags hides the window
}

void QtWindowControl::setBounds(const QRect &bounds)
{
    // Sets the area without the window frame, the same rectangle that bounds() reports, so a saved
    // value can be put back unchanged.
    if (m_window)
        m_window->setGeometry(bounds);
}

QRect QtWindowControl::bounds() const
{
    // An empty rectangle means that the window no longer exists.
    return m_window ? m_window->geometry() : QRect();
}

// ---------------------------------------------------------------- registration

void registerPlatformPlugins(PlatformPlugins &registry,
                             QWidget *window,
                             std::unique_ptr<QtMultiWindow> multiWindow,
                             const QString &preferencesPath)
{
    // Opens the store at the given path, or at the default one when the path is empty, and leaves
    // the registration to the overload below.
    registerPlatformPlugins(
        registry,
        window,
        std::move(multiWindow),
        std::make_unique<QtPreferenceStore>(
            preferencesPath.isEmpty() ? QtPreferenceStore::defaultFilePath() : preferencesPath));
}

void registerPlatformPlugins(PlatformPlugins &registry,
                             QWidget *window,
                             std::unique_ptr<QtMultiWindow> multiWindow,
                             std::unique_ptr<QtPreferenceStore> preferences)
{
    // The facility and the store are moved into the registry, so the caller's pointers are null
    // afterwards; the window is passed as a plain pointer and keeps its owner.
    registry.registerPlugin(std::make_unique<QtAudioPlayer>());
    registry.registerPlugin(std::move(multiWindow));
    registry.registerPlugin(std::make_unique<QtFilePicker>(window));
    registry.registerPlugin(std::make_unique<QtPackageInfo>());
    registry.registerPlugin(std::make_unique<QtPrinting>(window));
    registry.registerPlugin(std::make_unique<QtDisplayInfo>());
    registry.registerPlugin(std::move(preferences));
    registry.registerPlugin(std::make_unique<QtUrlOpener>());
    registry.registerPlugin(std::make_unique<QtWindowControl>(window));
}

} // namespace tovu
