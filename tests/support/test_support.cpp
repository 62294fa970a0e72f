/*
 * Runs the event loop for tests and supplies fakes for the platform plug-ins. waitUntil is the
 * base: await, Pending and TestLanguageScope::set wait through it. ScriptedFilePicker answers from
 * queues the test fills and logs what was asked. FakePlugins registers it with the other fakes and
 * makes that registry current.
 */
#include "test_support.h"

#include <QDir>
#include <QEventLoop>
#include <QThread>

namespace tovu::test {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Past the deadline the condition is asked once more, so a late success still counts.
        if (timer.elapsed() > deadline.count())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not carry out deleteLater by itself; without this line, waiting for
        // an object to go away could run into the deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Keeps the loop from taking a whole core while it waits.
        QThread::msleep(1);
    }
    return true;
}

QString testRoot()
{
    return qEnvironmentVariable("TOVU_TEST_ROOT");
}

QString buildPath(const QString &relative)
{
    // Test programs live in <build>/tests.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
        .absoluteFilePath(relative);
}

QString artifactsDir()
{
    const QString dir = buildPath(QStringLiteral("test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

TestLanguageScope::TestLanguageScope(QObject *host, const QString &code)
    : m_host(host)
    , m_controller(std::make_unique<LocaleController>([] { return QStringLiteral("ru"); }))
    , m_scope(new LocaleScope(m_controller.get(), host))
{
    // The controller already starts in "ru", so only another language needs the switch and its
    // wait.
    if (code != QLatin1String("ru"))
        set(code);
}

TestLanguageScope::~TestLanguageScope()
{
    // Members are destroyed after this body, so the scope goes before the controller it was given.
    delete m_scope;
}

void TestLanguageScope::set(const QString &code)
{
    await(m_controller->setLocale(code));
    // The scope tells its widgets in the next pass of the event loop.
    waitUntil([&] { return LocaleScope::codeOf(m_host) == code; });
    // Extra passes for work the widgets queue in answer to the change.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

std::optional<QString> ScriptedFilePicker::next(const QString &title)
{
    // openFile and saveFile share this queue: with one answer left, the first call of either takes
    // it and the next gets nullopt. The title is logged in both cases.
    titles << title;
    std::optional<QString> answer;
    if (!answers.empty()) {
        answer.swap(answers.front());
        answers.pop_front();
    }
    return answer;
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::openFile(QString title,
                                                                 QList<FileFilter> types)
{
    filters.append(types);
    co_return next(title);
}

QCoro::Task<QStringList> ScriptedFilePicker::openFiles(QString title, QList<FileFilter> types)
{
    // Draws on manyAnswers, so it uses up none of the single-file answers, but logs to the same
    // titles and filters.
    filters.append(types);
    titles << title;
    QStringList answer;
    if (!manyAnswers.empty()) {
        answer.swap(manyAnswers.front());
        manyAnswers.pop_front();
    }
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::saveFile(QString title,
                                                                 QString,
                                                                 QList<FileFilter> types)
{
    filters.append(types);
    co_return next(title);
}

FakePlugins::FakePlugins()
{
    auto audioP = std::make_unique<RecordingAudioPlayer>();
    // The plain pointer is taken before the move empties audioP. The registry owns the fake from
    // then on, so the pointer is good only as long as the registry; the fakes below follow the
    // same pattern.
    audio = audioP.get();
    registry.registerPlugin(std::move(audioP));
    auto fp = std::make_unique<ScriptedFilePicker>();
    filePicker = fp.get();
    registry.registerPlugin(std::move(fp));
    auto pi = std::make_unique<FakePackageInfo>();
    packageInfo = pi.get();
    registry.registerPlugin(std::move(pi));
    auto pr = std::make_unique<RecordingPrinting>();
    printing = pr.get();
    registry.registerPlugin(std::move(pr));
    auto di = std::make_unique<FakeDisplayInfo>();
    displayInfo = di.get();
    registry.registerPlugin(std::move(di));
    auto ps = std::make_unique<MemoryPreferenceStore>();
    preferences = ps.get();
    registry.registerPlugin(std::move(ps));
    auto uo = std::make_unique<RecordingUrlOpener>();
    urlOpener = uo.get();
    registry.registerPlugin(std::move(uo));
    auto wc = std::make_unique<RecordingWindowControl>();
    windowControl = wc.get();
    registry.registerPlugin(std::move(wc));
    // Made current last, once every fake is registered.
    PlatformPlugins::setCurrent(&registry);
}

FakePlugins::~FakePlugins()
{
    // Cleared only if this registry is still the current one, so another set in the meantime
    // stays.
    if (PlatformPlugins::current() == &registry)
        PlatformPlugins::setCurrent(nullptr);
}

} // namespace tovu::test
