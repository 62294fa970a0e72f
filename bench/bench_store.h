#pragma once

// A device's offline store for a benchmark: preferences in memory, files in a folder of its own,
// a server that is not there (its calls fail at once, on loopback), and the lists it starts with
// as the store keeps them ("menu", "activeOrders", ...). Made inside the application's lifetime.

#include "api_base.h"
#include "api_records.h"
#include "frame_clock.h"
#include "loopback.h"
#include "memory_preferences.h"
#include "offline_store.h"
#include "outbox_journal.h"
#include "platform_plugins.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

namespace tovu::bench {

// Runs the task to its end on this thread's event loop (for at most `ms`).
template<typename T>
void runTask(QCoro::Task<T> task, int ms = 5000)
{
    bool finished = false;
    [](QCoro::Task<T> t, bool &f) -> QCoro::Task<> {
        co_await std::move(t);
        f = true;
    }(std::move(task), finished);
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct BenchStore
{
    BenchStore(const QString &location, const QList<std::pair<QString, QString>> &lists)
    {
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        OutboxJournal::resetDirectoryForTests();
        plugins.registerPlugin(std::make_unique<test::MemoryPreferenceStore>());
        PlatformPlugins::setCurrent(&plugins);
        setApiBase(test::closedLoopbackBase());
        for (const auto &[name, text] : lists)
            plugins.preferences()->setString(
                QStringLiteral("tovu.offline.") + location + u'.' + name, text);
        OfflineStore::resetInstanceForTests();
        OfflineStore::instance().setAutomaticSync(false);
        runTask(OfflineStore::instance().start(location));
    }
    ~BenchStore()
    {
        OfflineStore::resetInstanceForTests();
        PlatformPlugins::setCurrent(nullptr);
    }

    QTemporaryDir dir;
    PlatformPlugins plugins;
};

// The cashier of the till benchmarks: she may take payments.
inline RosterUser benchCashier()
{
    RosterUser user;
    user.id = QStringLiteral("u-1");
    user.name = QStringLiteral("Madina");
    user.permissions = {QStringLiteral("order.pay")};
    return user;
}

// Runs the benchmarks offscreen (unless told otherwise) with one `Fixture` made inside the
// application's lifetime, reached through `current` while they run.
template<typename Fixture>
int runBenchmarks(int argc, char **argv, Fixture *&current)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameClockApp app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    {
        Fixture fixture;
        current = &fixture;
        benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace tovu::bench
