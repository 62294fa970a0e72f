#pragma once

// The lock-screen cover: the picture behind every till's PIN screen at a location. The
// location's own cover comes with the menu feed; without one the server's shared default shows.
// Pictures are fetched once per address and kept for the life of the process; the office page
// previews the cover, uploads a new one and resets the location to the default.

#include "api.h"
#include "api_records.h"
#include "remote_images.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QPushButton;

namespace tovu {

// The location's own cover from the menu feed held by the store, if any.
std::optional<QString> customCoverUrl();
// The cover shown: the location's own, else the shared default on the server base.
QString currentCoverUrl();

// Fills `target` with `image` scaled to cover it, centred and cropped.
void paintCoverImage(QPainter &painter, const QRect &target, const QImage &image);

// The office page's logic: permission, upload and reset, each followed by a sync of the store.
class LoginCoverState final : public QObject
{
    Q_OBJECT
public:
    using Sync = std::function<QCoro::Task<>()>;

    LoginCoverState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    // Tests: what "a sync of the store" runs; the offline store's sync by default.
    void setSync(Sync sync) { m_sync = std::move(sync); }

    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    bool mayManage() const { return m_user.has(u"settings.manage"); }

    // Picks one image file and uploads it; a cancelled picker changes nothing.
    QCoro::Task<> upload();
    QCoro::Task<> reset();

signals:
    void changed();

private:
    bool refuseWithoutPermission();
    QCoro::Task<> runSync();

    TovuApi m_api;
    RosterUser m_user;
    bool m_busy = false;
    std::optional<QString> m_error;
    Sync m_sync;
};

class LoginCoverScreen final : public QWidget
{
    Q_OBJECT
public:
    LoginCoverScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    LoginCoverState *state() const { return m_state; }
    // The address the preview shows and whether its picture has loaded.
    QString shownUrl() const { return m_url; }
    bool previewLoaded() const;

    void rebuild();

private:
    LoginCoverState *m_state;
    QString m_url;
    QWidget *m_preview = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_reset = nullptr;
    QWidget *m_veil = nullptr;
};

} // namespace tovu
