/*
 * Fetches a small JSON manifest from the server and keeps the version it names, beside the
 * installed version, the time of the last success and a failure flag. start() and its repeating
 * timer go through checkQuietly() to check(), which does the work. changed() is emitted when a
 * check begins and again when it ends, and listeners then read the getters.
 */
#include "app_update.h"

#include "test_seams.h"

#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "platform_plugins.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcUpdate, "tovu.update")

namespace tovu {
namespace {

AppUpdateChecker *s_checker = nullptr;

constexpr std::chrono::milliseconds CheckTimeout{6000};

// The manifest's `version`; `url` must be there too, though this build does not use it.
QString manifestVersion(const QByteArray &body)
{
    const boost::json::value v = json::parse(body);
    const boost::json::object &o = json::asObject(v, "latest.json");
    const std::optional<QString> version = json::optionalString(o, "version");
    const std::optional<QString> url = json::optionalString(o, "url");
    // A manifest lacking either key fails as a whole, so no version is taken from it.
    if (!version || !url)
        throw JsonFormatError("latest.json");
    return *version;
}

} // namespace

AppUpdateChecker &AppUpdateChecker::instance()
{
    if (!s_checker)
        s_checker = new AppUpdateChecker;
    return *s_checker;
}

void AppUpdateChecker::resetInstanceForTests()
{
    delete s_checker;
    s_checker = nullptr;
}

namespace {
const TestSeam updateCheckerSeam("update checker",
                                 [] { AppUpdateChecker::resetInstanceForTests(); });
} // namespace

void AppUpdateChecker::start()
{
    // The task is not awaited: a QCoro task starts at once and goes on by itself.
    checkQuietly();
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, [this] { checkQuietly(); });
    }
    // A repeated start() checks again but leaves a running timer's rhythm alone.
    if (!m_timer->isActive())
        m_timer->start(m_interval);
}

QCoro::Task<> AppUpdateChecker::checkQuietly()
{
    try {
        co_await check();
    } catch (...) {
    }
}

QCoro::Task<> AppUpdateChecker::check()
{
    if (m_checking)
        co_return;
    m_checking = true;
    m_failed = false;
    emit changed();
    if (!m_installed) {
        PlatformPlugins *plugins = PlatformPlugins::current();
        if (PackageInfo *info = plugins ? plugins->packageInfo() : nullptr)
            m_installed = info->version();
    }
    // The event loop runs during the await, so the checker may be deleted meanwhile; no member is
    // touched afterwards until this is tested.
    QPointer<AppUpdateChecker> self(this);
    bool ok = false;
    QString version;
    try {
        // A plain request: no version header, no token, and its status never raises the
        // update-required strip.
        HttpCall call(QByteArrayLiteral("GET"), QUrl(apiBase() + QLatin1String(ManifestPath)));
        const HttpAnswer answer = co_await sendOneShot(std::move(call), CheckTimeout);
        if (answer.status == 200) {
            version = manifestVersion(answer.body);
            ok = true;
        } else {
            qCInfo(lcUpdate) << "update check answered" << answer.status;
        }
    } catch (const std::exception &e) {
        qCInfo(lcUpdate) << "update check failed:" << e.what();
    }
    if (!self)
        co_return;
    // A failure leaves the last known version and its time in place.
    if (ok) {
        m_latest = version;
        m_succeededAt = QDateTime::currentDateTime();
    } else {
        m_failed = true;
    }
    // Cleared before the signal, so listeners read the finished state.
    m_checking = false;
    emit changed();
}

} // namespace tovu
