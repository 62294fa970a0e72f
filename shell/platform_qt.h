#pragma once

// Qt implementations of the platform plug-ins, registered for every window of the program.

#include "platform_plugins.h"
#include "preference_store.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QProcess;
class QWidget;

namespace tovu {

class ChannelConnection;
class LocalPipe;
class LocalPipeServer;

// Sounds through the media module, loaded at the first sound (media_module.h); silent when the
// module cannot be loaded.
class QtAudioPlayer final : public AudioPlayer
{
public:
    void play(const QString &source, double volume) override;
    void playUrl(const QString &url, double volume) override;
    void stop() override;

private:
    AudioPlayer *player();

    std::unique_ptr<AudioPlayer> m_player;
    bool m_tried = false;
};

// The multi-window facility. In the main window it starts second windows as child processes of
// the same executable and serves their channels on a local socket; in a second window it connects
// to that socket, and the window ends when the socket closes. The sockets come from the network
// module (local_pipe.h); without it no second window opens.
class QtMultiWindow final : public QObject, public MultiWindow
{
    Q_OBJECT
public:
    // Name of the environment variable through which a second window learns the socket name.
    static constexpr auto ServerEnv = "TOVU_WINDOW_SERVER";
    // The per-window secret with which a second window proves that this main window started it.
    static constexpr auto SecretEnv = "TOVU_WINDOW_SECRET";
    // The shell's own channel between windows (ping, close, plug-in probe).
    static constexpr auto ControlChannel = "tovu.window";

    // Main-window side. `executable` defaults to this program.
    explicit QtMultiWindow(QString executable = QString());
    // Second-window side: connects to `serverName` and opens with `windowId` and `secret`; the
    // main window drops a connection that does not.
    static std::unique_ptr<QtMultiWindow> forSecondWindow(const QString &serverName,
                                                          const QString &windowId = QString(),
                                                          const QByteArray &secret = QByteArray());
    // The first message of a second window's connection.
    static QByteArray helloFrame(const QString &windowId, const QByteArray &secret);
    ~QtMultiWindow() override;

    bool createWindow(const QString &windowId, const QStringList &extraArgs) override;
    bool isWindowOpen(const QString &windowId) const override;
    void closeWindow(const QString &windowId) override;
    MethodChannel *channel(const QString &name) override;
    QList<WindowEntry> windows() const override;
    void onWindowsChanged(std::function<void()> handler) override;

    bool isSecondWindow() const { return m_secondWindow; }
    // The main window's channel server, started on first use.
    QString serverName();

signals:
    void windowClosed(const QString &windowId);
    // Second-window side: the main window went away.
    void parentGone();

private:
    QtMultiWindow(bool secondWindow, QString executable);
    bool listening();
    void attachConnection(ChannelConnection *connection);
    void admit(LocalPipe *pipe);
    bool acceptsHello(const QByteArray &body) const;

    bool m_secondWindow = false;
    QString m_executable;
    LocalPipeServer *m_server = nullptr;
    QPointer<ChannelConnection> m_connection;
    void notifyWindowsChanged();

    QHash<QString, QProcess *> m_windows;
    QStringList m_order;                     // window ids, oldest first
    QHash<QString, QStringList> m_arguments; // per window id, after the id
    std::function<void()> m_windowsChanged;
    QHash<QString, QByteArray> m_secrets; // per window id, while its process runs
    QHash<QString, MethodChannel *> m_channels;
};

class QtFilePicker final : public FilePicker
{
public:
    explicit QtFilePicker(QWidget *window)
        : m_window(window)
    {}
    QCoro::Task<std::optional<QString>> openFile(QString title, QList<FileFilter> filters) override;
    QCoro::Task<QStringList> openFiles(QString title, QList<FileFilter> filters) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title,
                                                 QString suggestedName,
                                                 QList<FileFilter> filters) override;
    // Where the next dialog opens: the folder of the last file chosen in this run, else the
    // user's documents folder, else the home folder.
    QString startFolder() const;

private:
    QPointer<QWidget> m_window;
    QString m_lastFolder;
};

class QtPackageInfo final : public PackageInfo
{
public:
    QString version() const override;
    QString buildNumber() const override;
};

class QtPrinting final : public Printing
{
public:
    explicit QtPrinting(QWidget *window)
        : m_window(window)
    {}
    // Through the media module, loaded at the first print; false when it cannot be loaded.
    QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) override;
    // Through the same module; none when it cannot be loaded.
    QCoro::Task<std::optional<QByteArray>> pdfPageAsPng(QByteArray pdf, int page, int dpi) override;

private:
    // The module's printing, loaded at the first use; none when it cannot be loaded.
    Printing *loaded();

    QPointer<QWidget> m_window;
    std::unique_ptr<Printing> m_printing;
};

class QtDisplayInfo final : public DisplayInfo
{
public:
    QList<DisplayBounds> displays() const override;
};

class QtUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};

class QtWindowControl final : public WindowControl
{
public:
    explicit QtWindowControl(QWidget *window)
        : m_window(window)
    {}
    void show() override;
    void focus() override;
    void close() override;
    void setTitle(const QString &title) override;
    void setTitleBarHidden(bool hidden) override;
    void setBounds(const QRect &bounds) override;
    QRect bounds() const override;

private:
    QPointer<QWidget> m_window;
};

// Registers all nine plug-ins for `window`, in their fixed order. `multiWindow` is the window's
// multi-window facility (the main window's, or a second window's connection).
void registerPlatformPlugins(PlatformPlugins &registry,
                             QWidget *window,
                             std::unique_ptr<QtMultiWindow> multiWindow,
                             const QString &preferencesPath = QString());
// The same with the preference store already opened.
void registerPlatformPlugins(PlatformPlugins &registry,
                             QWidget *window,
                             std::unique_ptr<QtMultiWindow> multiWindow,
                             std::unique_ptr<QtPreferenceStore> preferences);

} // namespace tovu
