/*
 * Gives a location's data a listener that triggers refreshes. A maker registered by the network
 * module supplies it; without one a timer polls at the fallback period. The store's variant wraps
 * either kind and turns each plain callback into a coroutine that runs unattended.
 */
#include "live_listener.h"

#include "network_module.h"

#include <QLoggingCategory>
#include <QTimer>

namespace tovu {
namespace {

Q_LOGGING_CATEGORY(lcLiveListener, "tovu.live")

// Without the network module: the callback at the start and on every tick, as while a stream is
// down.
class PollingListener final : public LiveListener
{
public:
    PollingListener(std::function<void()> onChange, std::chrono::milliseconds period)
        : m_onChange(std::move(onChange))
    {
        m_timer.setInterval(period);
        // The timer is also the connection's context, so the captured `this` is not used after the
        // member timer is gone.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { run(); });
    }

    void start() override
    {
        // Stopping is final: a later start does nothing.
        if (m_stopped)
            return;
        run();
        // The callback just run may have called stop(); starting the timer regardless would leave
        // it ticking.
        if (!m_stopped)
            m_timer.start();
    }
    void stop() override
    {
        m_stopped = true;
        m_timer.stop();
    }

private:
    void run()
    {
        if (!m_stopped && m_onChange)
            m_onChange();
    }

    std::function<void()> m_onChange;
    QTimer m_timer;
    bool m_stopped = false;
};

class StoreLiveRefresh final : public StoreLiveListener
{
public:
    StoreLiveRefresh(const QString &locationId,
                     std::chrono::milliseconds fallback,
                     std::function<QCoro::Task<>()> onChange)
        : m_listener(makeLiveListener(
            locationId,
            [onChange = std::move(onChange)] {
                // The callback is a parameter, not a capture: the coroutine frame keeps its own
                // copy, while the lambda object is gone once the call returns.
                [](std::function<QCoro::Task<>()> callback) -> QCoro::Task<> {
                    try {
                        co_await callback();
                    } catch (const std::exception &e) {
                        // Nobody awaits the refresh, so its errors end here and the listener
                        // carries on with the next change or tick.
                        qCInfo(lcLiveListener) << "refresh failed:" << e.what();
                    } catch (...) {
                    }
                }(onChange);
            },
            fallback))
    {
        m_listener->start();
    }
    void stop() override { m_listener->stop(); }

private:
    std::unique_ptr<LiveListener> m_listener;
};

} // namespace

NetworkHook<LiveListenerMaker> &liveListenerHook()
{
    static NetworkHook<LiveListenerMaker> hook;
    return hook;
}

std::unique_ptr<LiveListener> makeLiveListener(QString locationId,
                                               std::function<void()> onChange,
                                               std::chrono::milliseconds fallback)
{
    if (LiveListenerMaker *maker = liveListenerHook().get())
        return maker->make(std::move(locationId), std::move(onChange), fallback);
    return std::make_unique<PollingListener>(std::move(onChange), fallback);
}

StoreLiveListenerFactory liveRefreshListenerFactory()
{
    return [](const QString &locationId,
              std::chrono::milliseconds fallback,
              std::function<QCoro::Task<>()> onChange) -> std::unique_ptr<StoreLiveListener> {
        return std::make_unique<StoreLiveRefresh>(locationId, fallback, std::move(onChange));
    };
}

} // namespace tovu
