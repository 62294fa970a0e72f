/*
 * Loads pictures over the network and keeps them in memory by address, so a widget can ask for one
 * without waiting. A request for an unknown address starts a coroutine and answers none at once.
 * When the load ends, it records either the picture or the time of the failure and emits finished,
 * after which asking again gives the result.
 */
#include "remote_images.h"

#include "test_seams.h"

#include "api_transport.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <stdexcept>
#include <string>

Q_LOGGING_CATEGORY(lcRemoteImages, "tovu.images")

namespace tovu {

namespace {

RemoteImages *s_images = nullptr;

constexpr std::chrono::milliseconds LoadTimeout{15000};

} // namespace

RemoteImages &RemoteImages::instance()
{
    if (!s_images)
        s_images = new RemoteImages;
    return *s_images;
}

void RemoteImages::resetInstanceForTests()
{
    delete s_images;
    s_images = nullptr;
}

namespace {
const TestSeam remoteImagesSeam("remote images", [] { RemoteImages::resetInstanceForTests(); });
} // namespace

std::optional<QImage> RemoteImages::cached(const QString &url) const
{
    if (const auto it = m_images.constFind(url); it != m_images.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<QImage> RemoteImages::image(const QString &url)
{
    if (const auto it = m_images.constFind(url); it != m_images.constEnd())
        return *it;
    if (url.isEmpty() || m_loading.contains(url))
        return std::nullopt;
    // With the default interval of 30000 ms, an address that failed 12 s ago is left alone; from
    // 30 s on it is loaded again.
    if (const auto it = m_failedAt.constFind(url);
        it != m_failedAt.constEnd()
        && it->msecsTo(QDateTime::currentDateTimeUtc()) < m_retry.count())
        return std::nullopt;
    load(url);
    return std::nullopt;
}

QCoro::Task<> RemoteImages::load(QString url)
{
    // The object may be deleted while the request is awaited, so members are touched afterwards
    // only once this pointer has been checked.
    QPointer<RemoteImages> self(this);
    m_loading.insert(url);
    std::optional<QImage> image;
    try {
        const QUrl address(url);
        // The prefix test lets both http and https through.
        if (!address.isValid() || !address.scheme().startsWith(u"http"))
            throw std::runtime_error("not a web address");
        HttpCall call(QByteArrayLiteral("GET"), address);
        call.family = AnswerFamily::Picture;
        call.owner = this;
        const HttpAnswer answer = co_await sendOneShot(std::move(call), LoadTimeout);
        if (answer.status != 200)
            throw std::runtime_error("status " + std::to_string(answer.status));
        QImage decoded = QImage::fromData(answer.body);
        if (decoded.isNull())
            throw std::runtime_error("not a picture");
        image = std::move(decoded);
    } catch (const std::exception &e) {
        qCInfo(lcRemoteImages) << "picture not loaded:" << e.what();
    } catch (...) {
    }
    if (!self)
        co_return;
    m_loading.remove(url);
    if (image) {
        m_failedAt.remove(url);
        m_images.insert(url, *image);
    } else {
        m_failedAt.insert(url, QDateTime::currentDateTimeUtc());
    }
    // Emitted last, so a slot that asks for the picture finds the final state.
    emit finished(url);
}

} // namespace tovu
