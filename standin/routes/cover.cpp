// Stand-in routes of the pictures and files outside the API: the shared default lock-screen
// cover, the uploaded media of a location (answered with a picture drawn for its name, since the
// stand-in keeps no files) and the update manifest.
// State: `appUpdate` (optional object with `version` and `url`) replaces the manifest's answer.

#include "routes_support.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace tovu::standin {
namespace {

using namespace support;
using boost::json::object;

QByteArray drawnJpeg(const QColor &from, const QColor &to)
{
    QImage image(320, 200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, image.width(), image.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

HttpResponse picture(const QByteArray &jpeg)
{
    return {200, {{"Content-Type", "image/jpeg"}}, jpeg};
}

// The default cover is blue; a location's own pictures are warm, so tests tell them apart.
const QColor DefaultCoverTopLeft(0x1E, 0x5A, 0x8C);
const QColor DefaultCoverBottomRight(0x10, 0x30, 0x4A);

} // namespace

void registerCoverRoutes(StandinServer &server)
{
    StandinServer *s = &server;
    server.http().route(
        QStringLiteral("GET"), QStringLiteral("/login-cover-default.jpg"), [](const HttpRequest &) {
            static const QByteArray jpeg = drawnJpeg(DefaultCoverTopLeft, DefaultCoverBottomRight);
            return picture(jpeg);
        });
    // Any image of a location: a warm picture whose shade follows the file's name.
    server.http().route(
        QStringLiteral("GET"), QStringLiteral("/media/:location/:file"), [](const HttpRequest &r) {
            const QString file = r.param(QStringLiteral("file")).toLower();
            const bool image
                = file.endsWith(u".jpg") || file.endsWith(u".jpeg") || file.endsWith(u".png");
            if (!image)
                return HttpResponse::empty(404);
            const QByteArray hash
                = QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha1);
            const int hue = int(quint8(hash.at(0))) * 60 / 255; // reds to yellows
            return picture(
                drawnJpeg(QColor::fromHsv(hue, 200, 230), QColor::fromHsv(hue, 220, 120)));
        });
    server.http().route(QStringLiteral("GET"),
                        QStringLiteral("/downloads/windows/latest.json"),
                        [s](const HttpRequest &) {
                            const auto it = s->state().find("appUpdate");
                            if (it != s->state().end())
                                return answer(it->value());
                            const QString url
                                = s->baseUrl() + QStringLiteral("/downloads/windows/setup.exe");
                            return answer(object{{"version", "1.0.23"}, {"url", json::jstr(url)}});
                        });
}

} // namespace tovu::standin
