#include "login_screen.h"

#include "test_seams.h"

#include "api_base.h"
#include "auth_dialog.h"
#include "cover_image.h"
#include "customer_display.h"
#include "device_pairing.h"
#include "device_settings.h"
#include "i18n.h"
#include "i18n/device_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/tools_l10n.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_routes.h"
#include "offline_store.h"
#include "platform_plugins.h"
#include "remote_images.h"
#include "support.h"
#include "welcome_screen.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcLock, "tovu.lock")

namespace tovu {
namespace {

QString str(const char *latin1)
{
    return QString::fromUtf8(latin1);
}

PreferenceStore *preferences()
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    return plugins ? plugins->preferences() : nullptr;
}

LandingFactory &landingSlot()
{
    static LandingFactory factory;
    return factory;
}

// The route table's screens; a small page naming the user where the table has none (tests that
// run the lock screen alone).
QWidget *landingPlaceholder(const TovuApi &api, const RosterUser &user, LoginLanding landing)
{
    if (landing == LoginLanding::cabinet && officeRoutes().officeHome)
        return officeRoutes().officeHome(api, user);
    if (landing == LoginLanding::kds && officeRoutes().kitchenDisplay)
        return officeRoutes().kitchenDisplay(api);
    auto *page = new QWidget;
    page->setObjectName(landing == LoginLanding::kds ? str("kdsLanding") : str("cabinetLanding"));
    page->setProperty("userId", user.id);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(user.name + str(" — ")
                             + (landing == LoginLanding::kds ? str("KDS") : str("Cabinet")));
    label->setObjectName(str("landingUser"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

// The status line stands on whatever cover the location chose, red ones included: an error sits
// on a dark plate of its own. While it is empty it has the screen's plain font and no sheet (its
// white text is its palette's), so that the first frame neither loads a font face nor polishes a
// sheet for a line that shows nothing.
constexpr auto EmptyStatusLook = "";
constexpr auto StatusLook = "color:white;font-weight:600;background:transparent;";
constexpr auto ErrorLook = "color:#FF8A80;font-weight:600;background:rgba(0,0,0,190);"
                           "border-radius:10px;padding:6px 10px;";

// A key of the PIN pad: round, of one size, never taking the focus; a translucent face in a thin
// ring with its digit or icon. Painted here: twelve faces drawn by a style sheet were a good part
// of the lock screen's first frame.
class PadKey final : public QPushButton
{
public:
    PadKey(const QString &label, QWidget *parent)
        : QPushButton(label, parent)
    {
        init();
    }
    PadKey(KitIcon icon, double iconSize, QWidget *parent)
        : QPushButton(parent)
        , m_icon(std::move(icon))
        , m_iconSize(iconSize)
    {
        init();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(0, 0, face(isDown(), devicePixelRatioF()));
        if (m_icon) {
            m_icon->paint(p, rect(), m_iconSize, Qt::white, isRightToLeft());
            return;
        }
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static constexpr int Size = 84;

    // The round face, the same for every key: drawn once per state and pixel ratio, and copied
    // onto each key, instead of twelve antialiased rings filled in the first frame.
    static const QImage &face(bool down, qreal dpr)
    {
        static std::map<std::pair<bool, qreal>, QImage> faces;
        QImage &face = faces[{down, dpr}];
        if (face.isNull()) {
            face = QImage(QSize(Size, Size) * dpr, QImage::Format_ARGB32_Premultiplied);
            face.setDevicePixelRatio(dpr);
            face.fill(Qt::transparent);
            QPainter p(&face);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 60), 1));
            p.setBrush(QColor(255, 255, 255, down ? 90 : 46));
            p.drawEllipse(QRectF(0, 0, Size, Size).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        return face;
    }

    void init()
    {
        setFixedSize(Size, Size);
        setFocusPolicy(Qt::NoFocus);
        QFont digits = font();
        digits.setPointSize(26);
        setFont(digits);
    }

    std::optional<KitIcon> m_icon;
    double m_iconSize = 0;
};

// A plain shape of the lock screen: `colour` without an outline, its corners rounded by `radius`.
void paintPlate(QWidget *widget, const QColor &colour, qreal radius)
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

// A round button whose face is a drawn icon instead of a symbol of a font: it looks the same on
// every platform, and no fallback font has to be found for it before the first frame. Its light
// disc is painted here too, not by a style sheet.
class IconButton final : public QPushButton
{
public:
    IconButton(KitIcon icon, double iconSize, QWidget *parent)
        : QPushButton(parent)
        , m_icon(std::move(icon))
        , m_iconSize(iconSize)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        paintPlate(this, QColor(255, 255, 255, 40), width() / 2.0);
        QPainter p(this);
        m_icon.paint(p, rect(), m_iconSize, Qt::white, isRightToLeft());
    }

private:
    KitIcon m_icon;
    double m_iconSize;
};

// The shift notice's dark rounded plate, painted: its texts are white on it.
class NoticePlate final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { paintPlate(this, QColor(0, 0, 0, 90), 12); }
};

// Text of `colour` on a label: its palette's, so that no style sheet is polished for it.
void setTextColour(QWidget *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QPushButton *filledButton(const QString &label, QWidget *parent, bool danger = false)
{
    auto *b = new QPushButton(label, parent);
    b->setMinimumHeight(44);
    b->setStyleSheet(str("QPushButton{border-radius:10px;color:white;font-weight:600;padding:8px;"
                         "background:%1;}")
                         .arg(danger ? str("#FF453A") : str("#0A84FF")));
    return b;
}

} // namespace

// The PIN panel's four dots: one filled for each digit typed, rings for the rest; the first dot
// is on the reading side's start.
class LoginPinDots final : public QWidget
{
public:
    explicit LoginPinDots(QWidget *parent)
        : QWidget(parent)
    {
        setMinimumHeight(Height);
    }

    int filled() const { return m_filled; }
    void setFilled(int count)
    {
        if (count == m_filled)
            return;
        m_filled = count;
        update();
    }
    QSize sizeHint() const override { return {Count * Pitch, Height}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double left = (width() - Count * Pitch) / 2.0;
        const double y = height() / 2.0;
        for (int i = 0; i < Count; ++i) {
            const int slot = isRightToLeft() ? Count - 1 - i : i;
            const QPointF centre(left + (slot + 0.5) * Pitch, y);
            if (i < m_filled) {
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawEllipse(centre, Diameter / 2.0, Diameter / 2.0);
            } else {
                p.setPen(QPen(Qt::white, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(centre, Diameter / 2.0 - 0.75, Diameter / 2.0 - 0.75);
            }
        }
    }

private:
    static constexpr int Count = 4;
    static constexpr int Pitch = 33;
    static constexpr int Diameter = 22;
    static constexpr int Height = 40;
    int m_filled = 0;
};

LoginLanding landingFor(const QStringList &accessTypes)
{
    for (const char *type : {"office", "till", "waiter"})
        if (accessTypes.contains(str(type)))
            return LoginLanding::cabinet;
    if (accessTypes.contains(str("kds")))
        return LoginLanding::kds;
    return LoginLanding::cabinet;
}

void setLandingFactory(LandingFactory factory)
{
    landingSlot() = std::move(factory);
}

namespace {
const TestSeam landingSeam("landing factory", [] { setLandingFactory({}); });
} // namespace

QWidget *makeLandingScreen(const TovuApi &api, const RosterUser &user, LoginLanding landing)
{
    if (landingSlot())
        return landingSlot()(api, user, landing);
    return landingPlaceholder(api, user, landing);
}

// ---- the offline throttle

qint64 OfflinePinThrottle::secondsLeft(const QDateTime &now)
{
    PreferenceStore *store = preferences();
    if (!store)
        return 0;
    const auto until = store->getInt(str(WaitUntilKey));
    if (!until)
        return 0;
    const qint64 leftMs = *until - now.toMSecsSinceEpoch();
    // A wait far beyond its length means the clock was set back or the value was tampered with.
    if (leftMs <= 0 || leftMs > WaitSeconds * 1000)
        return leftMs <= 0 ? 0 : WaitSeconds;
    return (leftMs + 999) / 1000;
}

void OfflinePinThrottle::recordMiss(const QDateTime &now)
{
    PreferenceStore *store = preferences();
    if (!store)
        return;
    const qint64 misses = store->getInt(str(MissesKey)).value_or(0) + 1;
    if (misses >= Limit) {
        store->setInt(str(WaitUntilKey), now.toMSecsSinceEpoch() + WaitSeconds * 1000);
        store->setInt(str(MissesKey), 0);
    } else {
        store->setInt(str(MissesKey), misses);
    }
    store->flush();
}

void OfflinePinThrottle::reset()
{
    if (PreferenceStore *store = preferences()) {
        store->remove(str(MissesKey));
        store->remove(str(WaitUntilKey));
        store->flush();
    }
}

// ---- the server's lock-out

std::optional<QDateTime> ServerPinLockout::until(const QDateTime &now)
{
    PreferenceStore *store = preferences();
    if (!store)
        return std::nullopt;
    const auto stored = store->getInt(str(UntilKey));
    if (!stored)
        return std::nullopt;
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(*stored);
    if (end <= now)
        return std::nullopt;
    // An end far beyond the wait means the clock was set back or the value was tampered with.
    return std::min(end, now.addSecs(WaitSeconds));
}

QDateTime ServerPinLockout::start(const QDateTime &now)
{
    if (const std::optional<QDateTime> running = until(now))
        return *running;
    const QDateTime end = now.addSecs(WaitSeconds);
    if (PreferenceStore *store = preferences()) {
        store->setInt(str(UntilKey), end.toMSecsSinceEpoch());
        store->flush();
    }
    return end;
}

void ServerPinLockout::clear()
{
    if (PreferenceStore *store = preferences()) {
        store->remove(str(UntilKey));
        store->flush();
    }
}

// ---- state

LoginState::LoginState(QString locationId, bool lockMode, QObject *parent)
    : QObject(parent)
    , m_api(std::move(locationId))
    , m_lockMode(lockMode)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setClock(m_clock);
}

void LoginState::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // A lock-out told to an earlier lock screen still holds here.
    if (const std::optional<QDateTime> until = ServerPinLockout::until(now())) {
        m_serverWaitUntil = until;
        m_errorCode = str("too-many-attempts");
    }
}

qint64 LoginState::serverWaitSecondsLeft() const
{
    if (!m_serverWaitUntil)
        return 0;
    const qint64 leftMs = now().msecsTo(*m_serverWaitUntil);
    return leftMs <= 0 ? 0 : (leftMs + 999) / 1000;
}

QString LoginState::errorText() const
{
    if (!m_errorCode)
        return QString();
    const DeviceL &t = deviceL(this);
    const QString &code = *m_errorCode;
    if (code == u"wait")
        return fmt(
            t.waitBeforeNextTry,
            {{str("seconds"),
              QString::number(std::max<qint64>(1, OfflinePinThrottle::secondsLeft(now())))}});
    if (code == u"no-access")
        return t.noTillAccess;
    if (code == u"org-deleted")
        return t.accountDeleted;
    if (code == u"too-many-attempts") {
        const qint64 left = waitSecondsLeft();
        if (left <= 0)
            return t.tooManyWrongPins;
        const QString time
            = QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10, QChar(u'0'));
        return t.tooManyWrongPins + u'\n' + fmt(t.tryAgainIn, {{str("time"), time}});
    }
    if (code == u"offline-unknown")
        return t.noConnectionPinUnknown;
    return t.wrongPin;
}

qint64 LoginState::waitSecondsLeft() const
{
    if (!m_errorCode)
        return 0;
    if (*m_errorCode == u"wait")
        return OfflinePinThrottle::secondsLeft(now());
    if (*m_errorCode == u"too-many-attempts")
        return serverWaitSecondsLeft();
    return 0;
}

void LoginState::tick()
{
    if (!m_errorCode || (*m_errorCode != u"wait" && *m_errorCode != u"too-many-attempts"))
        return;
    // A wait that is over takes its notice with it.
    if (waitSecondsLeft() <= 0)
        m_errorCode.reset();
    emit changed();
}

void LoginState::tap(int digit)
{
    if (m_busy || m_pin.size() >= 4 || digit < 0 || digit > 9)
        return;
    // During the server's lock-out no PIN is taken (the cache would let a known one in): the
    // countdown goes on.
    if (serverWaitSecondsLeft() > 0) {
        m_errorCode = str("too-many-attempts");
        emit changed();
        return;
    }
    if (OfflinePinThrottle::secondsLeft(now()) > 0) {
        m_errorCode = str("wait");
        emit changed();
        return;
    }
    m_pin += QChar(u'0' + digit);
    m_errorCode.reset();
    emit changed();
    if (m_pin.size() == 4)
        submit();
}

void LoginState::backspace()
{
    if (m_busy || m_pin.isEmpty())
        return;
    m_pin.chop(1);
    emit changed();
}

QCoro::Task<> LoginState::submit()
{
    QPointer<LoginState> self(this);
    const QString pin = m_pin;
    m_busy = true;
    emit changed();
    VerifyPinResult result;
    try {
        result = co_await verify(pin);
    } catch (...) {
        result = VerifyPinResult{.ok = false, .error = str("offline-unknown")};
    }
    if (!self)
        co_return;
    if (!result.ok) {
        const QString code = result.error.value_or(str("wrong-pin"));
        m_busy = false;
        m_pin.clear();
        if (code == u"offline-unknown")
            OfflinePinThrottle::recordMiss(now());
        if (code == u"location-not-found" || code == u"device-unlinked") {
            m_errorCode.reset();
            emit changed();
            emit reconnectRequested(code);
            co_return;
        }
        // Further refusals during the lock-out do not move its end.
        if (code == u"too-many-attempts" && serverWaitSecondsLeft() <= 0)
            m_serverWaitUntil = ServerPinLockout::start(now());
        m_errorCode = code;
        emit changed();
        co_return;
    }
    OfflinePinThrottle::reset();
    m_serverWaitUntil.reset();
    RosterUser user;
    try {
        user = RosterUser::fromJson(result.user.value_or(boost::json::object()));
    } catch (const std::exception &) {
        m_busy = false;
        m_pin.clear();
        m_errorCode = str("wrong-pin");
        emit changed();
        co_return;
    }
    // Busy stays set until the screen goes.
    emit accepted(user);
}

namespace {

// The two halves of one PIN check, run side by side: the cache's lookup (which stretches the PIN,
// the slow part) and the server's answer. Whichever settles the check first decides it.
class PinCheckRace final : public QObject
{
    Q_OBJECT
public:
    bool cacheDone = false;
    std::optional<RosterUser> cached;
    bool serverDone = false;
    std::optional<VerifyPinResult> answer; // none: no usable answer
    QString failure;

signals:
    void moved();
};

using Race = std::shared_ptr<PinCheckRace>;

// How long a PIN typed right after the start waits for the store to read its cached state.
constexpr std::chrono::seconds StoreLoadWait{5};

QCoro::Task<> lookUpCache(QPointer<DeviceStore> store, QString pin, Race race)
{
    try {
        // The store reads its cached state after the lock screen's first frame.
        QElapsedTimer waited;
        waited.start();
        while (store && !store->loaded()
               && waited.elapsed() < std::chrono::milliseconds(StoreLoadWait).count())
            co_await qCoro(store.data(), &DeviceStore::changed, std::chrono::milliseconds(100));
        if (store)
            race->cached = co_await store->verifyPinOffline(pin);
    } catch (const std::exception &e) {
        qCWarning(lcLock) << "PIN cache not read:" << e.what();
    }
    race->cacheDone = true;
    emit race->moved();
}

QCoro::Task<> askServer(TovuApi api, QString pin, Race race)
{
    try {
        race->answer = co_await api.verifyPinOnly(pin);
    } catch (const std::exception &e) {
        race->failure = QString::fromUtf8(e.what());
        qCInfo(lcLock) << "PIN check without a usable answer:" << e.what();
    }
    race->serverDone = true;
    emit race->moved();
}

// The server's answer once it is in; fails when there is no usable one.
QCoro::Task<VerifyPinResult> serverAnswer(Race race)
{
    while (!race->serverDone)
        co_await qCoro(race.get(), &PinCheckRace::moved);
    if (!race->answer)
        throw std::runtime_error(race->failure.toStdString());
    co_return *race->answer;
}

// The accepted user goes into the cache before the landing, so that a restart right after still
// knows the PIN; the key stretching it needs is the one the lookup has under way.
QCoro::Task<> rememberAccepted(QString pin, boost::json::object user)
{
    try {
        QPointer<DeviceStore> store = DeviceStore::current();
        if (!store)
            co_return;
        co_await store->rememberPin(pin, RosterUser::fromJson(user));
        if (store)
            store->startSync();
    } catch (const std::exception &e) {
        qCWarning(lcLock) << "accepted user not cached:" << e.what();
    }
}

} // namespace

QCoro::Task<VerifyPinResult> LoginState::verify(QString pin)
{
    const TovuApi api = m_api;
    QPointer<DeviceStore> store = DeviceStore::current();
    // One request to the server either way: for a PIN the cache knows it is the re-check.
    auto race = std::make_shared<PinCheckRace>();
    lookUpCache(store, pin, race);
    askServer(api, pin, race);
    while (true) {
        if (race->cacheDone && race->cached) {
            recheckPinWith(api, pin, serverAnswer(race));
            co_return VerifyPinResult{.ok = true, .user = race->cached->toJson()};
        }
        if (race->serverDone && race->answer) {
            const VerifyPinResult answer = *race->answer;
            if (answer.ok) {
                // The server took a PIN: it holds no lock-out of this till.
                ServerPinLockout::clear();
                // An answer without a readable user is refused by the caller; nothing is cached.
                if (answer.user) {
                    const boost::json::object user = *answer.user;
                    co_await rememberAccepted(pin, user);
                }
                co_return answer;
            }
            // A lock-out judged no PIN: the cache keeps what it knows.
            if (answer.error != u"too-many-attempts") {
                store = DeviceStore::current();
                if (store)
                    co_await store->forgetPin(pin);
            }
            co_return answer;
        }
        if (race->serverDone && race->cacheDone)
            co_return VerifyPinResult{.ok = false, .error = str("offline-unknown")};
        co_await qCoro(race.get(), &PinCheckRace::moved);
    }
}

QCoro::Task<> recheckPin(TovuApi api, QString pin)
{
    return recheckPinWith(api, pin, api.verifyPinOnly(pin));
}

QCoro::Task<> recheckPinWith(TovuApi api, QString pin, QCoro::Task<VerifyPinResult> answer)
{
    try {
        const VerifyPinResult r = co_await std::move(answer);
        QPointer<DeviceStore> store = DeviceStore::current();
        if (r.ok) {
            if (store) {
                co_await store->rememberPin(
                    pin, RosterUser::fromJson(r.user.value_or(boost::json::object())));
                if (store)
                    store->startSync();
            }
            co_return;
        }
        // A lock-out judged no PIN: the cache keeps it, and the wait goes on on the lock screen.
        if (r.error == u"too-many-attempts")
            ServerPinLockout::start(QDateTime::currentDateTime());
        else if (store)
            co_await store->forgetPin(pin);
        store = DeviceStore::current();
        if (r.error == u"device-unlinked") {
            if (store)
                store->markDeviceUnlinked();
            co_return;
        }
        if (Navigator *navigator = rootNavigator())
            navigator->setRoot(new LoginScreen(api.locationId(), false));
    } catch (const std::exception &e) {
        // No usable answer: the cached acceptance stands.
        qCInfo(lcLock) << "PIN re-check without a usable answer:" << e.what();
    } catch (...) {
    }
}

// ---- view

LoginScreen::LoginScreen(QString locationId, bool lockMode, QWidget *parent)
    : QWidget(parent)
    , m_state(new LoginState(std::move(locationId), lockMode, this))
    , m_clockTimer(new QTimer(this))
{
    setObjectName(str("loginScreen"));
    setAttribute(Qt::WA_StyledBackground, false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    auto *top = new QHBoxLayout;
    top->addStretch();
    auto *gear = new IconButton(icons::settings(), 26, this);
    gear->setObjectName(str("deviceMenuButton"));
    gear->setFixedSize(44, 44);
    gear->setFocusPolicy(Qt::NoFocus);
    connect(gear, &QPushButton::clicked, this, [this] { openDeviceMenu(); });
    m_gear = gear;
    top->addWidget(gear);
    outer->addLayout(top);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    m_notice = new NoticePlate(this);
    m_notice->setObjectName(str("shiftNotice"));
    m_notice->setFixedWidth(360);
    setTextColour(m_notice, Qt::white);
    auto *noticeLayout = new QVBoxLayout(m_notice);
    m_noticeTitle = new QLabel(m_notice);
    m_noticeTitle->setAlignment(Qt::AlignCenter);
    QFont bold;
    bold.setBold(true);
    m_noticeTitle->setFont(bold);
    m_noticeText = new QLabel(m_notice);
    m_noticeText->setAlignment(Qt::AlignCenter);
    m_noticeText->setWordWrap(true);
    noticeLayout->addWidget(m_noticeTitle);
    noticeLayout->addWidget(m_noticeText);
    middle->addWidget(m_notice, 0, Qt::AlignHCenter);

    m_row = new QBoxLayout(QBoxLayout::LeftToRight);
    m_row->setSpacing(72);
    auto *clockBox = new QVBoxLayout;
    m_clock = new QLabel(this);
    m_clock->setObjectName(str("clock"));
    QFont clockFont = font();
    clockFont.setPointSize(104);
    clockFont.setWeight(QFont::Light);
    m_clock->setFont(clockFont);
    setTextColour(m_clock, Qt::white);
    m_clock->setAlignment(Qt::AlignCenter);
    m_date = new QLabel(this);
    m_date->setObjectName(str("dateLine"));
    QFont dateFont;
    dateFont.setPointSize(18);
    m_date->setFont(dateFont);
    setTextColour(m_date, Qt::white);
    m_date->setAlignment(Qt::AlignCenter);
    clockBox->addWidget(m_clock);
    clockBox->addWidget(m_date);
    m_row->addLayout(clockBox);

    auto *panel = new QWidget(this);
    panel->setObjectName(str("pinPanel"));
    panel->setFixedWidth(320);
    auto *panelLayout = new QVBoxLayout(panel);
    m_dots = new LoginPinDots(panel);
    m_dots->setObjectName(str("pinDots"));
    m_status = new QLabel(panel);
    m_status->setObjectName(str("pinStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setMinimumHeight(20);
    setTextColour(m_status, Qt::white);
    auto *grid = new QGridLayout;
    grid->setSpacing(14);
    for (int d = 1; d <= 9; ++d) {
        auto *key = new PadKey(QString::number(d), panel);
        key->setObjectName(str("key%1").arg(d));
        connect(key, &QPushButton::clicked, this, [this, d] { m_state->tap(d); });
        grid->addWidget(key, (d - 1) / 3, (d - 1) % 3);
    }
    auto *zero = new PadKey(str("0"), panel);
    zero->setObjectName(str("key0"));
    connect(zero, &QPushButton::clicked, this, [this] { m_state->tap(0); });
    grid->addWidget(zero, 3, 1);
    auto *back = new PadKey(icons::backspaceOutlined(), 22, panel);
    back->setObjectName(str("keyBackspace"));
    connect(back, &QPushButton::clicked, this, [this] { m_state->backspace(); });
    grid->addWidget(back, 3, 2);
    panelLayout->addWidget(m_dots);
    panelLayout->addWidget(m_status);
    panelLayout->addLayout(grid);
    m_row->addWidget(panel, 0, Qt::AlignCenter);

    auto *rowHolder = new QHBoxLayout;
    rowHolder->addStretch();
    rowHolder->addLayout(m_row);
    rowHolder->addStretch();
    middle->addLayout(rowHolder);
    middle->addStretch();
    outer->addLayout(middle, 1);

    auto *powered = new QLabel(str("Powered by Tovu"), this);
    setTextColour(powered, QColor(255, 255, 255, 200));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(powered);
    bottom->addStretch();
    outer->addLayout(bottom);

    connect(m_state, &LoginState::changed, this, &LoginScreen::rebuild);
    connect(m_state, &LoginState::accepted, this, &LoginScreen::onAccepted);
    connect(m_state, &LoginState::reconnectRequested, this, [this](const QString &code) {
        reconnect(code);
    });
    if (DeviceStore *store = DeviceStore::current())
        connect(store, &DeviceStore::changed, this, &LoginScreen::rebuild);
    connect(m_clockTimer, &QTimer::timeout, this, [this] {
        tickClock();
        m_state->tick(); // a countdown moves on, a finished wait's notice goes
    });
    connect(&RemoteImages::instance(), &RemoteImages::finished, this, [this](const QString &url) {
        if (url == m_coverUrl)
            update();
    });
    m_clockTimer->start(1000);
    tickClock();
    rebuild();
    // The customer window shows its idle picture while any lock screen is up.
    CustomerDisplay::instance().lockScreenShown();
}

LoginScreen::~LoginScreen()
{
    CustomerDisplay::instance().lockScreenHidden();
}

bool LoginScreen::coverLoaded() const
{
    return RemoteImages::instance().cached(m_coverUrl).has_value();
}

QString LoginScreen::clockText(const QDateTime &time)
{
    return time.toString(str("HH:mm"));
}

QString LoginScreen::dateLine(const QObject *context, const QDateTime &time)
{
    const DeviceL &t = deviceL(context);
    const QStringList weekdays = t.weekdayNames.split(u',');
    const QStringList months = t.monthNames.split(u',');
    const QDate d = time.date();
    QString line = weekdays.value(d.dayOfWeek() - 1) + str(", ") + QString::number(d.day()) + u' '
                   + months.value(d.month() - 1);
    if (!line.isEmpty())
        line[0] = line.at(0).toUpper();
    return line;
}

void LoginScreen::tickClock()
{
    const QDateTime now = m_state->now();
    m_clock->setText(clockText(now));
    m_date->setText(dateLine(this, now));
}

void LoginScreen::rebuild()
{
    m_dots->setFilled(int(m_state->pin().size()));
    const bool error = m_state->errorCode().has_value();
    if (error)
        m_status->setText(m_state->errorText());
    else
        m_status->setText(m_state->busy() ? QString(QChar(0x2026)) : QString());
    const QString look = str(error                        ? ErrorLook
                             : m_status->text().isEmpty() ? EmptyStatusLook
                                                          : StatusLook);
    if (m_status->styleSheet() != look) // a new sheet polishes the label again
        m_status->setStyleSheet(look);
    const ToolsL &tools = toolsL(this);
    m_noticeTitle->setText(tools.shiftNotOpen);
    m_noticeText->setText(tools.signInAndOpenShift);
    DeviceStore *store = DeviceStore::current();
    // Whether a shift is open is known once the store has read its cached state.
    m_notice->setVisible(!store || (store->loaded() && !store->shiftId()));
    m_gear->setToolTip(deviceL(this).menu);
    const QString cover = currentCoverUrl();
    if (cover != m_coverUrl) {
        m_coverUrl = cover;
        update();
    }
    if (m_shown)
        RemoteImages::instance().image(cover); // starts the download unless held or just failed
    tickClock();
}

void LoginScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    const bool wide = width() >= 940;
    m_row->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_row->setSpacing(wide ? 72 : 28);
    QWidget::resizeEvent(event);
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    if (!m_shown) {
        m_shown = true;
        QTimer::singleShot(0, this, [this] { RemoteImages::instance().image(m_coverUrl); });
    }
    // The cover scaled to fill the screen; while it loads, and when it cannot be loaded, a dark
    // diagonal gradient. A black veil at 28 % lies over either.
    QPainter p(this);
    const int veil = int(0.28 * 255);
    if (const std::optional<QImage> cover = RemoteImages::instance().cached(m_coverUrl)) {
        paintCoverImage(p, rect(), *cover);
        p.fillRect(rect(), QColor(0, 0, 0, veil));
        return;
    }
    // The gradient is opaque: its colours are darkened by the veil beforehand, one fill instead
    // of a second pass over the whole screen.
    const auto veiled = [veil](int r, int g, int b) {
        const double keep = 1.0 - veil / 255.0;
        return QColor(qRound(r * keep), qRound(g * keep), qRound(b * keep));
    };
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, veiled(0x2C, 0x3E, 0x50));
    g.setColorAt(1, veiled(0x0B, 0x0F, 0x14));
    p.fillRect(rect(), g);
}

void LoginScreen::onAccepted(const RosterUser &user)
{
    admit(user, landingFor(user.accessTypes));
}

void LoginScreen::admit(const RosterUser &user, LoginLanding landing)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // The screens under a re-lock are the signed-in person's: only they get them back. Anyone
    // else must not reach them by Back, so they start afresh on the landing of their access.
    if (m_state->lockMode() && !navigator->sessionUserId().isEmpty()
        && navigator->sessionUserId() == user.id) {
        navigator->closeRoute(this, std::any(user));
        return;
    }
    QWidget *next = makeLandingScreen(m_state->api(), user, landing);
    // The till locked for the next cashier: one who may use the till takes it over, with
    // their own office home below it instead of the previous person's screens.
    const QList<QWidget *> pages = navigator->pages();
    const qsizetype at = pages.indexOf(this);
    QWidget *below = at > 0 ? pages.at(at - 1) : nullptr;
    if (m_state->lockMode() && Navigator::takenOverOnSignIn(below)
        && landing == LoginLanding::cabinet && officeOpens(user, u"till")) {
        navigator->startSessionUnder(next, below, user.id);
        navigator->closeRoute(this, std::any(user));
        return;
    }
    navigator->startSession(next, user.id);
}

QCoro::Task<> LoginScreen::reconnect(QString code)
{
    QPointer<LoginScreen> self(this);
    try {
        const L &t = generalL(this);
        const bool unlinked = code == u"device-unlinked";
        const QString title = unlinked ? t.deviceUnlinked : t.locationNotConnected;
        const QString message = unlinked ? t.deviceUnlinkedMessage : t.unknownLocationMessage;
        const QString button = unlinked ? t.reconnectDeviceButton : t.connectDeviceButton;
        // Named, not temporaries: g++ 12 destroys temporaries inside co_await twice.
        ModalBuilder builder = [message, button](QWidget *dialog) {
            auto *body = new QWidget;
            auto *layout = new QVBoxLayout(body);
            auto *text = new QLabel(message);
            text->setWordWrap(true);
            layout->addWidget(text);
            auto *b = filledButton(button, body);
            QObject::connect(b, &QPushButton::clicked, dialog, [b] { closeModalWith(b, true); });
            layout->addWidget(b);
            return body;
        };
        ModalOptions options;
        options.title = title;
        const auto answer
            = co_await showCenteredModal<bool>(this, std::move(builder), 360, std::move(options));
        if (!self || answer != true)
            co_return;
        co_await resetDevice();
        if (Navigator *navigator = rootNavigator())
            navigator->setRoot(new WelcomeScreen);
    } catch (...) {
    }
}

QCoro::Task<> LoginScreen::openDeviceMenu()
{
    QPointer<LoginScreen> self(this);
    try {
        ModalBuilder builder = [](QWidget *dialog) {
            // In the dialog from the start, so that the first texts are read in its language.
            auto *body = new QWidget(dialog);
            auto *layout = new QVBoxLayout(body);
            QList<QPushButton *> buttons;
            for (int i = 0; i < 5; ++i) {
                auto *b = new QPushButton;
                b->setObjectName(QStringLiteral("deviceMenuRow%1").arg(i));
                b->setMinimumHeight(44);
                QObject::connect(
                    b, &QPushButton::clicked, dialog, [b, i] { closeModalWith(b, i); });
                layout->addWidget(b);
                buttons << b;
            }
            applySheetLook(body);
            const auto retranslate = [body, buttons] {
                const DeviceL &t = deviceL(body);
                const QStringList rows{
                    t.signInAsAdministrator, t.deviceSettings, t.unlinkDevice, t.support, t.about};
                for (int i = 0; i < buttons.size(); ++i)
                    buttons.at(i)->setText(rows.at(i));
            };
            retranslate();
            kit_texts::onLocaleChange(body, retranslate);
            return body;
        };
        ModalOptions options;
        options.titleFor = [](const QWidget *context) {
            return deviceL(context).deviceMenu;
        };
        const auto choice
            = co_await showCenteredModal<int>(this, std::move(builder), 360, std::move(options));
        if (!self || !choice)
            co_return;
        switch (*choice) {
        case 0:
            co_await openAdminSignIn(this, m_state->api(), m_state->lockMode(), false);
            break;
        case 1:
            co_await showDeviceSettings(this, m_state->api().locationId());
            break;
        case 2:
            co_await unlinkFlow();
            break;
        case 3:
            co_await showSupportModal(this);
            break;
        case 4: {
            PlatformPlugins *plugins = PlatformPlugins::current();
            PackageInfo *info = plugins ? plugins->packageInfo() : nullptr;
            const QString version = info ? info->version() : QString();
            const QString build = info ? info->buildNumber() : QString();
            ModalBuilder about = [version, build](QWidget *dialog) {
                auto *body = new QWidget(dialog);
                auto *layout = new QVBoxLayout(body);
                auto *label = new QLabel;
                label->setObjectName(QStringLiteral("aboutText"));
                label->setWordWrap(true);
                layout->addWidget(label);
                applySheetLook(body);
                const auto retranslate = [label, version, build] {
                    label->setText(fmt(deviceL(label).versionBuild,
                                       {{str("version"), version}, {str("build"), build}}));
                };
                retranslate();
                kit_texts::onLocaleChange(label, retranslate);
                return body;
            };
            ModalOptions aboutOptions;
            aboutOptions.title = str("TOVU POS");
            co_await showCenteredModal<bool>(this, std::move(about), 320, std::move(aboutOptions));
            break;
        }
        default:
            break;
        }
    } catch (...) {
    }
}

QCoro::Task<> LoginScreen::unlinkFlow()
{
    QPointer<LoginScreen> self(this);
    const std::optional<RosterUser> admin
        = co_await openAdminSignIn(this, m_state->api(), true, true);
    if (!self || !admin)
        co_return;
    const DeviceL &t = deviceL(this);
    if (!admin->has(u"device.exit")) {
        const QString text = t.roleCannotUnlink;
        ModalBuilder builder = [text](QWidget *) {
            auto *body = new QWidget;
            auto *layout = new QVBoxLayout(body);
            auto *label = new QLabel(text);
            label->setWordWrap(true);
            layout->addWidget(label);
            applySheetLook(body);
            return body;
        };
        ModalOptions options;
        options.title = t.notAllowed;
        co_await showCenteredModal<bool>(this, std::move(builder), 320, std::move(options));
        co_return;
    }
    ConfirmOptions confirm;
    confirm.cancelLabel = t.keep;
    confirm.danger = true;
    const bool yes = co_await confirmAction(
        this, t.unlinkDevice, t.unlinkWarning, t.unlinkThisDevice, std::move(confirm));
    if (!self || !yes)
        co_return;
    co_await resetDevice();
    if (Navigator *navigator = rootNavigator())
        navigator->setRoot(new WelcomeScreen);
}

} // namespace tovu

#include "login_screen.moc"
