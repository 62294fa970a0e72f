#pragma once

// Shared test helpers: waiting with a deadline, per-test directories, fake plug-ins.

#include "i18n.h"
#include "locale_scope.h"
#include "memory_preferences.h"
#include "platform_plugins.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace tovu::test {

// Runs the event loop until `condition` holds or the deadline passes. Returns the condition.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Runs a task to its end in the test body and returns its result, rethrowing its exception.
// (QCoro::waitFor never returns when the task throws.) Fails with std::runtime_error when the
// task has not finished by the deadline.
template<typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner =
        [](QCoro::Task<T> t, auto &out, std::exception_ptr &err, bool &finished) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out = true;
            } else {
                out = co_await std::move(t);
            }
        } catch (...) {
            err = std::current_exception();
        }
        finished = true;
    };
    auto running = runner(std::move(task), result, error, done);
    if (!waitUntil([&] { return done; }, deadline))
        throw std::runtime_error("task did not finish before the deadline");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs a task in the background (a dialog waiting for its answer, say) and keeps its outcome for
// the test to look at while the test drives the widgets. The outcome lives apart from the holder,
// so a task that completes after the test has dropped the holder (a dialog closed by the teardown)
// writes nowhere it should not.
template<typename T>
struct Pending
{
    struct Outcome
    {
        std::optional<T> value;
        bool done = false;
    };
    explicit Pending(QCoro::Task<T> task)
        : m_outcome(std::make_shared<Outcome>())
        , value(m_outcome->value)
        , done(m_outcome->done)
    {
        run(std::move(task), m_outcome);
    }
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<Outcome> outcome)
    {
        outcome->value = co_await std::move(task);
        outcome->done = true;
    }
    bool wait()
    {
        return waitUntil([this] { return done; });
    }

private:
    std::shared_ptr<Outcome> m_outcome;

public:
    std::optional<T> &value;
    bool &done;
};

// The per-test directory under which application data, configuration and cache live
// (XDG_* point inside it for the running test).
QString testRoot();

// A path inside the build folder, e.g. buildPath("shell/TOVU_POS").
QString buildPath(const QString &relative);
// build/test-artifacts: pictures and files a reviewer can look at.
QString artifactsDir();

// A language scope for widgets a test builds: every widget under `host` reads this controller's
// language, and `set` switches it and waits until the widgets have been told.
class TestLanguageScope final
{
public:
    explicit TestLanguageScope(QObject *host, const QString &code = QStringLiteral("ru"));
    ~TestLanguageScope();
    void set(const QString &code);
    LocaleController *controller() const { return m_controller.get(); }

private:
    QObject *m_host;
    std::unique_ptr<LocaleController> m_controller;
    LocaleScope *m_scope;
};

class RecordingUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// Answers file dialogs from a script: each call takes the next answer (nullopt = cancelled).
class ScriptedFilePicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> openFile(QString title, QList<FileFilter>) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title,
                                                 QString suggestedName,
                                                 QList<FileFilter>) override;
    QCoro::Task<QStringList> openFiles(QString title, QList<FileFilter>) override;
    std::deque<std::optional<QString>> answers;
    // The answers of the several-files dialog, in turn (none left: cancelled).
    std::deque<QStringList> manyAnswers;
    QStringList titles;
    QList<QList<FileFilter>> filters; // each dialog's list of file types

private:
    std::optional<QString> next(const QString &title);
};

class FakePackageInfo final : public PackageInfo
{
public:
    QString version() const override { return m_version; }
    QString buildNumber() const override { return m_build; }
    QString m_version = QStringLiteral("1.2.3");
    QString m_build = QStringLiteral("45");
};

class RecordingAudioPlayer final : public AudioPlayer
{
public:
    void play(const QString &source, double) override { played.append(source); }
    void playUrl(const QString &url, double) override { played.append(url); }
    void stop() override { ++stops; }
    QStringList played; // resource paths and URLs, in order
    int stops = 0;
};

class RecordingPrinting final : public Printing
{
public:
    QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) override
    {
        documents.append(pdf);
        jobNames.append(jobName);
        co_return accept;
    }
    QList<QByteArray> documents;
    QStringList jobNames;
    bool accept = true;
};

class FakeDisplayInfo final : public DisplayInfo
{
public:
    QList<DisplayBounds> displays() const override { return list; }
    QList<DisplayBounds> list{{QStringLiteral("main"), QRect(0, 0, 1920, 1080), true}};
};

class RecordingWindowControl final : public WindowControl
{
public:
    void show() override { calls << QStringLiteral("show"); }
    void focus() override { calls << QStringLiteral("focus"); }
    void close() override { calls << QStringLiteral("close"); }
    void setTitle(const QString &t) override { title = t; }
    void setTitleBarHidden(bool h) override { titleBarHidden = h; }
    void setBounds(const QRect &b) override { rect = b; }
    QRect bounds() const override { return rect; }
    QStringList calls;
    QString title;
    bool titleBarHidden = false;
    QRect rect;
};

// A registry of fakes for one test, made current while it lives. The multi-window facility is
// absent unless a test registers one.
class FakePlugins final
{
public:
    FakePlugins();
    ~FakePlugins();
    PlatformPlugins registry;
    MemoryPreferenceStore *preferences;
    RecordingUrlOpener *urlOpener;
    ScriptedFilePicker *filePicker;
    FakePackageInfo *packageInfo;
    RecordingAudioPlayer *audio;
    RecordingPrinting *printing;
    FakeDisplayInfo *displayInfo;
    RecordingWindowControl *windowControl;
};

} // namespace tovu::test
