#pragma once

// The update check: which version of the program the server calls the latest, asked at start
// and every three hours. Nothing is downloaded here; the answer is only kept for the office.

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace tovu {

class AppUpdateChecker final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds Interval{3 * 60 * 60};
    static constexpr auto ManifestPath = "/downloads/windows/latest.json";

    static AppUpdateChecker &instance();
    // Tests: a fresh checker in place of the one in use.
    static void resetInstanceForTests();

    // Checks now without waiting and, the first time, starts the periodic check.
    void start();
    // One check; a call while one runs returns at once.
    QCoro::Task<> check();

    const std::optional<QString> &installedVersion() const { return m_installed; }
    const std::optional<QString> &latestVersion() const { return m_latest; }
    const std::optional<QDateTime> &succeededAt() const { return m_succeededAt; }
    bool checking() const { return m_checking; }
    bool failed() const { return m_failed; }
    bool timerRunning() const { return m_timer && m_timer->isActive(); }

    // Tests shorten the period.
    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }

signals:
    void changed();

private:
    AppUpdateChecker() = default;
    QCoro::Task<> checkQuietly();

    std::optional<QString> m_installed;
    std::optional<QString> m_latest;
    std::optional<QDateTime> m_succeededAt;
    bool m_checking = false;
    bool m_failed = false;
    QTimer *m_timer = nullptr;
    std::chrono::milliseconds m_interval = Interval;
};

} // namespace tovu
