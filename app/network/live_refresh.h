#pragma once

// Listens to the server's change events for one location and runs a refresh callback when a
// change is announced, and, as a fallback, on a polling timer: every tick while the stream is
// down, at most every 30 s while it is up. It reconnects by itself after 2, 5, 10 and then every
// 30 s. Everything runs on the UI thread; a generation number makes callbacks of replaced or
// dropped connection attempts harmless. App makes these through `makeLiveListener`.

#include "live_listener.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace tovu {

class LiveRefresh final : public QObject, public LiveListener
{
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    // The periods the object waits for. Tests shorten them; the defaults are the system's.
    struct Timing
    {
        std::chrono::milliseconds fallback{5000};
        std::chrono::milliseconds liveLimit{30000};
        std::chrono::milliseconds margin{250};
        std::array<std::chrono::milliseconds, 4> reconnectDelays{std::chrono::milliseconds(2000),
                                                                 std::chrono::milliseconds(5000),
                                                                 std::chrono::milliseconds(10000),
                                                                 std::chrono::milliseconds(30000)};
    };

    // Creating the object starts nothing.
    LiveRefresh(QString locationId,
                std::function<void()> onChange,
                std::chrono::milliseconds fallback = std::chrono::milliseconds(5000),
                QObject *parent = nullptr);
    ~LiveRefresh() override;

    // Runs the callback at once, starts polling and connects.
    void start() override;
    // For good: cancels both timers and closes the connection; no callback runs afterwards.
    void stop() override;

    bool live() const { return m_live; }
    bool stopped() const { return m_stopped; }
    int failures() const { return m_failures; }
    const QString &locationId() const { return m_locationId; }

    // Tests: every period (the fallback too) and the clock behind the polling decision. The
    // clock gives a monotonic time; by default the time since the object was made.
    void setTiming(Timing timing);
    void setClock(Clock clock);
    // One polling tick, as the poll timer makes it.
    void pollTick();

signals:
    // A reconnect was scheduled after `delay` (the period of the timing in use).
    void reconnectScheduled(std::chrono::milliseconds delay);
    // The stream became live (a `ready` event) or was lost.
    void liveChanged(bool live);

private:
    void run();
    void connectStream();
    void onHead(quint64 generation);
    void onData(quint64 generation);
    void onLine(quint64 generation, const QByteArray &line);
    void drop(quint64 generation);
    void close();
    std::chrono::milliseconds now() const;

    QString m_locationId;
    std::function<void()> m_onChange;
    Timing m_timing;
    Clock m_clock;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QNetworkAccessManager *m_client = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_buffer;
    bool m_pendingCr = false;
    std::optional<QString> m_event;
    bool m_live = false;
    bool m_stopped = false;
    bool m_headSeen = false;
    int m_failures = 0;
    quint64 m_generation = 0;
    std::optional<std::chrono::milliseconds> m_lastRun; // none: the first poll always runs
};

} // namespace tovu
