#pragma once

// The PIN lock screen of a paired device: a four-digit PIN on an on-screen keypad, checked against
// the device's PIN cache first and the server otherwise. As a destination it lands the user; as
// the re-lock dialog it hands the accepted user back to the screen that locked.

#include "api.h"
#include "api_records.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QBoxLayout;
class QTimer;

namespace tovu {

enum class LoginLanding { cabinet, kds };

// The kitchen display only for users with "kds" and none of "office", "till", "waiter".
LoginLanding landingFor(const QStringList &accessTypes);

// The screen an accepted user lands on: the route table's office home or kitchen display; without
// a route table, a small page that names the user.
using LandingFactory = std::function<QWidget *(TovuApi api, RosterUser user, LoginLanding landing)>;
void setLandingFactory(LandingFactory factory);
QWidget *makeLandingScreen(const TovuApi &api, const RosterUser &user, LoginLanding landing);

// Wrong PINs while the server cannot be reached are the device's own to limit: after five in a
// row the keypad waits 30 s. The count and the end of the wait are stored, so a restart does not
// lift the wait; an accepted PIN ends both.
class OfflinePinThrottle final
{
public:
    static constexpr int Limit = 5;
    static constexpr qint64 WaitSeconds = 30;
    static constexpr auto MissesKey = "tovu.lock.offlineMisses";
    static constexpr auto WaitUntilKey = "tovu.lock.offlineWaitUntil";

    // Seconds left to wait at `now`; 0 when the keypad is open.
    static qint64 secondsLeft(const QDateTime &now);
    static void recordMiss(const QDateTime &now);
    static void reset();
};

// The server's lock-out of this till after too many wrong PINs. Its end is stored, so that a new
// lock screen (a sign-out, a restart) goes on counting down instead of taking PINs again; while
// it lasts no PIN is taken, not even one this device knows.
class ServerPinLockout final
{
public:
    static constexpr qint64 WaitSeconds = 10 * 60;
    static constexpr auto UntilKey = "tovu.lock.serverWaitUntil";

    // When the lock-out ends, as far as this device knows; none when there is none at `now`.
    static std::optional<QDateTime> until(const QDateTime &now);
    // A refusal for too many wrong PINs: the wait starts unless one is already running.
    static QDateTime start(const QDateTime &now);
    static void clear();
};

class LoginState final : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // The server's lock-out after too many wrong PINs, as its refusal tells the user.
    static constexpr qint64 ServerWaitSeconds = ServerPinLockout::WaitSeconds;

    LoginState(QString locationId, bool lockMode, QObject *parent = nullptr);

    void setClock(Clock clock);
    QDateTime now() const { return m_clock(); }

    const TovuApi &api() const { return m_api; }
    bool lockMode() const { return m_lockMode; }
    const QString &pin() const { return m_pin; }
    bool busy() const { return m_busy; }
    // An error code of the server, "offline-unknown", or "wait" while the throttle holds.
    const std::optional<QString> &errorCode() const { return m_errorCode; }
    // The error line in the language of this state's scope.
    QString errorText() const;

    // Seconds until the wait behind the present error ends (the server's lock-out or the offline
    // throttle); 0 when there is none.
    qint64 waitSecondsLeft() const;
    // Once a second: the countdown moves on, and the wait's error goes when the wait is over.
    void tick();

    void tap(int digit);
    void backspace();
    // Completes when the check has ended (accepted, refused or a reconnect notice asked for).
    QCoro::Task<> submit();
    QCoro::Task<VerifyPinResult> verify(QString pin);

signals:
    void changed();
    void accepted(tovu::RosterUser user);
    // "device-unlinked" or "location-not-found": the screen offers to reconnect the device.
    void reconnectRequested(QString code);

private:
    qint64 serverWaitSecondsLeft() const;

    TovuApi m_api;
    bool m_lockMode;
    QString m_pin;
    bool m_busy = false;
    std::optional<QString> m_errorCode;
    Clock m_clock;
    // When the server's lock-out of this till ends, as far as this screen can tell.
    std::optional<QDateTime> m_serverWaitUntil;
};

// Re-checks a PIN that the cache let in. A refusal forgets it and signs the user out (a fresh
// lock screen as the only route) or marks the device unlinked; no usable answer changes nothing.
QCoro::Task<> recheckPin(TovuApi api, QString pin);
// The same with the server's answer already asked for.
QCoro::Task<> recheckPinWith(TovuApi api, QString pin, QCoro::Task<VerifyPinResult> answer);

class LoginPinDots;

class LoginScreen final : public QWidget
{
    Q_OBJECT
public:
    LoginScreen(QString locationId, bool lockMode, QWidget *parent = nullptr);
    ~LoginScreen() override;

    LoginState *state() const { return m_state; }
    // The cover's address and whether its picture has loaded (else the gradient shows).
    const QString &coverUrl() const { return m_coverUrl; }
    bool coverLoaded() const;
    // The clock and date line as shown (for the given time).
    static QString clockText(const QDateTime &time);
    static QString dateLine(const QObject *context, const QDateTime &time);

    // Lets an accepted user in. The re-lock dialog hands the screens back only to the person
    // they belong to; anyone else starts a fresh stack on their own landing.
    void admit(const RosterUser &user, LoginLanding landing);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void tickClock();
    void onAccepted(const RosterUser &user);
    QCoro::Task<> reconnect(QString code);
    QCoro::Task<> openDeviceMenu();
    QCoro::Task<> unlinkFlow();

    LoginState *m_state;
    QTimer *m_clockTimer;
    QLabel *m_clock = nullptr;
    QLabel *m_date = nullptr;
    LoginPinDots *m_dots = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeTitle = nullptr;
    QLabel *m_noticeText = nullptr;
    QBoxLayout *m_row = nullptr;
    QWidget *m_gear = nullptr;
    QString m_coverUrl;
    // The cover is asked for once the screen has shown its first frame (the gradient stands in
    // until it has loaded, and the first frame comes sooner without a download being set up).
    bool m_shown = false;
};

} // namespace tovu
