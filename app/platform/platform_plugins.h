#pragma once

// The nine platform plug-ins through which App code reaches the desktop. The shell registers Qt
// implementations for every window; tests hand in fakes. App code never talks to the platform
// directly.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovu {

class MethodChannel;

class PlatformPlugin
{
public:
    virtual ~PlatformPlugin() = default;
    // The key under which the plug-in registers itself.
    virtual QString key() const = 0;
};

class AudioPlayer : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.audio_player";
    QString key() const override { return QString::fromLatin1(Key); }
    // Plays a short sound (a resource path or a file). Silent where no audio device exists.
    virtual void play(const QString &source, double volume = 1.0) = 0;
    // Streams a sound from a server URL (mp3, ogg, m4a, wav) once; a failure stays silent.
    virtual void playUrl(const QString &url, double volume = 1.0) = 0;
    // Stops whatever this player plays.
    virtual void stop() = 0;
};

// A window that the multi-window facility started: its id and the launch arguments after it.
struct WindowEntry
{
    QString id;
    QStringList arguments;
    bool operator==(const WindowEntry &) const = default;
};

class MultiWindow : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.multi_window";
    QString key() const override { return QString::fromLatin1(Key); }

    // The open windows this window started, oldest first.
    virtual QList<WindowEntry> windows() const = 0;
    // Runs `handler` after every change of the set of windows; a later handler replaces it.
    virtual void onWindowsChanged(std::function<void()> handler) = 0;

    // Opens a further window that runs the program's entry with the launch arguments
    // "multi_window", windowId, then extraArgs. Returns false when it cannot be started.
    virtual bool createWindow(const QString &windowId, const QStringList &extraArgs) = 0;
    virtual bool isWindowOpen(const QString &windowId) const = 0;
    virtual void closeWindow(const QString &windowId) = 0;
    // The named method channel between this window and the others. Owned by the plug-in.
    virtual MethodChannel *channel(const QString &name) = 0;
};

struct FileFilter
{
    QString label;
    QStringList patterns; // "*.png"
};

class FilePicker : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.file_picker";
    QString key() const override { return QString::fromLatin1(Key); }
    virtual QCoro::Task<std::optional<QString>> openFile(QString title, QList<FileFilter> filters)
        = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title,
                                                         QString suggestedName,
                                                         QList<FileFilter> filters)
        = 0;
    // Several files at once, in the order picked; empty when cancelled. Pickers that cannot offer
    // more than one give the one file picked.
    virtual QCoro::Task<QStringList> openFiles(QString title, QList<FileFilter> filters)
    {
        const std::optional<QString> one = co_await openFile(std::move(title), std::move(filters));
        co_return one && !one->isEmpty() ? QStringList{*one} : QStringList();
    }
};

class PackageInfo : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.package_info";
    QString key() const override { return QString::fromLatin1(Key); }
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
    // "version+build", as the version header sends it.
    QString versionHeader() const { return version() + QLatin1Char('+') + buildNumber(); }
};

class Printing : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.printing";
    QString key() const override { return QString::fromLatin1(Key); }
    // Hands a PDF document to the system print dialog. True when it was printed, false when the
    // user cancelled.
    virtual QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) = 0;
    // One page of a PDF document at `dpi` dots per inch, encoded as PNG; none when the document
    // cannot be read or has no such page (and where nothing renders PDFs).
    virtual QCoro::Task<std::optional<QByteArray>> pdfPageAsPng(QByteArray pdf, int page, int dpi)
    {
        Q_UNUSED(pdf);
        Q_UNUSED(page);
        Q_UNUSED(dpi);
        co_return std::nullopt;
    }
};

struct DisplayBounds
{
    QString id;
    QRect bounds;
    bool primary = false;
};

class DisplayInfo : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.display_info";
    QString key() const override { return QString::fromLatin1(Key); }
    virtual QList<DisplayBounds> displays() const = 0;
    std::optional<DisplayBounds> primaryDisplay() const
    {
        const auto all = displays();
        for (const auto &d : all)
            if (d.primary)
                return d;
        if (!all.isEmpty())
            return all.first();
        return std::nullopt;
    }
};

// Key-value preferences of texts, integers, booleans and text lists.
class PreferenceStore : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.preference_store";
    QString key() const override { return QString::fromLatin1(Key); }

    virtual bool contains(const QString &key) const = 0;
    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual std::optional<double> getDouble(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void setDouble(const QString &key, double value) = 0;
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setStringList(const QString &key, const QStringList &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual QStringList keys() const = 0;
    // Writes pending changes to disk now.
    virtual void flush() = 0;
    // After a run of many writes: gives back the disk space their old versions took; may do
    // nothing.
    virtual void compact() {}
    // Runs `sets` (calls of the setters and of `remove`) as one write: a store on disk keeps
    // either all of them or none, and syncs once. Groups may nest; the outermost one writes. An
    // exception from `sets` discards the group's changes and passes on. The outermost group tells
    // whether its changes are on the device. False: the write failed and none of them was kept,
    // or the store holds them in memory until it can write them (its file locked or not open); a
    // nested one always tells true, its outermost group decides.
    virtual bool group(const std::function<void()> &sets)
    {
        sets();
        return true;
    }
};

class UrlOpener : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.url_opener";
    QString key() const override { return QString::fromLatin1(Key); }
    virtual bool openUrl(const QUrl &url) = 0;
};

class WindowControl : public PlatformPlugin
{
public:
    static constexpr auto Key = "tovu.window_control";
    QString key() const override { return QString::fromLatin1(Key); }
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void close() = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void setBounds(const QRect &bounds) = 0;
    virtual QRect bounds() const = 0;
};

// The registry of one window: every plug-in registered under its own key, in registration order.
class PlatformPlugins final
{
public:
    PlatformPlugins() = default;
    PlatformPlugins(const PlatformPlugins &) = delete;
    PlatformPlugins &operator=(const PlatformPlugins &) = delete;

    void registerPlugin(std::unique_ptr<PlatformPlugin> plugin);
    PlatformPlugin *byKey(const QString &key) const;
    QStringList keys() const;

    template<typename T>
    T *get() const
    {
        return dynamic_cast<T *>(byKey(QString::fromLatin1(T::Key)));
    }

    AudioPlayer *audio() const { return get<AudioPlayer>(); }
    MultiWindow *multiWindow() const { return get<MultiWindow>(); }
    FilePicker *filePicker() const { return get<FilePicker>(); }
    PackageInfo *packageInfo() const { return get<PackageInfo>(); }
    Printing *printing() const { return get<Printing>(); }
    DisplayInfo *displayInfo() const { return get<DisplayInfo>(); }
    PreferenceStore *preferences() const { return get<PreferenceStore>(); }
    UrlOpener *urlOpener() const { return get<UrlOpener>(); }
    WindowControl *windowControl() const { return get<WindowControl>(); }

    // The registry of this instance's window. Set by the App entry (and by tests).
    static PlatformPlugins *current();
    static void setCurrent(PlatformPlugins *plugins);

private:
    std::vector<std::unique_ptr<PlatformPlugin>> m_plugins;
};

} // namespace tovu
