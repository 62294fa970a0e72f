#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace tovu {

// Pictures by address (the lock-screen cover, the till's product and group pictures), downloaded
// without the shared client's headers.
class RemoteImages final : public QObject
{
    Q_OBJECT
public:
    static RemoteImages &instance();
    static void resetInstanceForTests();

    // The picture when it has loaded. Otherwise starts loading it (one load per address at a
    // time; an address that failed is tried again after the retry interval) and answers none.
    std::optional<QImage> image(const QString &url);
    // The picture when it has loaded, without starting anything (for painting).
    std::optional<QImage> cached(const QString &url) const;
    bool loading(const QString &url) const { return m_loading.contains(url); }
    bool failed(const QString &url) const { return m_failedAt.contains(url); }

    void setRetryInterval(std::chrono::milliseconds interval) { m_retry = interval; }

signals:
    // A load of `url` ended, with a picture or without.
    void finished(const QString &url);

private:
    RemoteImages() = default;
    QCoro::Task<> load(QString url);

    QHash<QString, QImage> m_images;
    QSet<QString> m_loading;
    QHash<QString, QDateTime> m_failedAt;
    std::chrono::milliseconds m_retry{30000};
};

} // namespace tovu
