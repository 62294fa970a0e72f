#pragma once

// The office page of the lock-screen cover: it previews the cover, uploads a new one and resets
// the location to the server's default.

#include "api.h"
#include "api_records.h"
#include "cover_image.h"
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
