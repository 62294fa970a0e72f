/*
 * Shows short messages at the bottom of an area and blocks a view while work runs. showTovuToast
 * finds the nearest ToastHost above a widget, showTovuToastOn builds the ToastWidget, and the host
 * dismisses its previous toast, takes over the new one and places it again when the area is
 * resized. Two timers can close a toast: its own, and a process-wide one set 250 ms later that
 * only the latest toast has. BusyLayer works apart from this: while it lives, a BusyVeil over the
 * overlay root swallows pointer input and turns dark after a delay.
 */
#include "tovu_toast.h"

#include "test_seams.h"

#include "kit_icons.h"
#include "kit_widgets.h"
#include "theme.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace tovu {

namespace {

double &timeScale()
{
    static double scale = 1.0;
    return scale;
}

std::chrono::milliseconds &veilDelay()
{
    static std::chrono::milliseconds delay{400};
    return delay;
}

// Applies the time scale to a toast time, rounded and at least 1 ms: 5000 ms at 0.01 gives 50, and
// a tiny scale cannot bring a timer down to 0.
int scaled(std::chrono::milliseconds ms)
{
    return std::max(1, int(std::lround(double(ms.count()) * timeScale())));
}

struct KindLook
{
    QRgb accent;
    KitIcon (*icon)();
    std::chrono::milliseconds time;
};

KindLook lookOf(ToastKind kind)
{
    using namespace std::chrono_literals;
    switch (kind) {
    case ToastKind::success:
        return {palette::Green, &icons::checkCircleOutlined, 5000ms};
    case ToastKind::info:
        return {palette::AccentBlue, &icons::infoOutlined, 5000ms};
    case ToastKind::warning:
        return {palette::Yellow, &icons::warningRounded, 6000ms};
    case ToastKind::error:
        return {palette::Red, &icons::errorOutlined, 7000ms};
    }
    return {palette::Green, &icons::checkCircleOutlined, 5000ms};
}

class ToastIcon final : public QWidget
{
public:
    ToastIcon(KitIcon icon, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
        , m_color(std::move(color))
    {
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_icon.paint(p, QRectF(rect()), 24, m_color, isRightToLeft());
    }

private:
    KitIcon m_icon;
    QColor m_color;
};

// The one process-wide close timer: only the latest toast has one.
QPointer<QTimer> &latestCloseTimer()
{
    // A QPointer turns null by itself once a fired timer has been deleted, so the next toast does
    // not touch a dead one.
    static QPointer<QTimer> timer;
    return timer;
}

} // namespace

void setToastTimeScale(double scale)
{
    // Zero, negative and NaN scales fall back to 1, since the comparison fails for all of them.
    timeScale() = scale > 0 ? scale : 1.0;
}

namespace {
const TestSeam toastTimesSeam("toast time scale and busy veil delay", [] {
    setToastTimeScale(1.0);
    setBusyVeilDelay(std::chrono::milliseconds(400));
});
} // namespace

void setBusyVeilDelay(std::chrono::milliseconds delay)
{
    veilDelay() = delay;
}

std::chrono::milliseconds busyVeilDelay()
{
    return veilDelay();
}

// --- ToastHandle --------------------------------------------------------------------------------

ToastHandle::ToastHandle(ToastWidget *toast)
    : m_toast(toast)
{}

void ToastHandle::close() const
{
    if (m_toast)
        m_toast->dismiss();
}

bool ToastHandle::isShown() const
{
    // A dismissed toast still exists until the event loop deletes it, so testing the pointer alone
    // would not do.
    return m_toast && !m_toast->isDismissed();
}

// --- ToastWidget --------------------------------------------------------------------------------

ToastWidget::ToastWidget(const QString &message, ToastOptions options, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("tovuToast"));
    setAttribute(Qt::WA_NoSystemBackground);
    const KindLook look = lookOf(m_options.kind);
    auto *row = new QHBoxLayout(this);
    // With an action the end margin drops to 8, because the button brings 8 of its own padding: 16
    // again up to its label.
    setLogicalMargins(this, 16, 14, m_options.onAction ? 8 : 16, 14);
    row->setSpacing(12);
    row->addWidget(new ToastIcon(look.icon(), rgba(look.accent), this), 0, Qt::AlignVCenter);
    auto *text = new KitText(message, 16, rgba(palette::White), this);
    text->setWrap(true);
    text->setLineHeight(1.25);
    text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(text, 1);
    if (m_options.onAction) {
        KitButton::Look action;
        action.text = rgba(palette::LightBlue);
        action.minHeight = 36;
        action.fontPx = 14;
        action.radius = 18;
        action.paddingH = 8;
        auto *button = new KitButton(
            m_options.actionLabel,
            action,
            [this] {
                // The action may destroy the toast, so self is checked before dismiss(), and
                // copying the callback keeps it alive while it runs. If the action shows another
                // toast on the same host, this one is already dismissed and the second dismiss()
                // returns at once.
                QPointer<ToastWidget> self(this);
                if (auto onAction = m_options.onAction)
                    onAction();
                if (self)
                    dismiss();
            },
            this);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_action = button;
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    setAccessibleName(message);
    m_displayTimer = new QTimer(this);
    m_displayTimer->setSingleShot(true);
    connect(m_displayTimer, &QTimer::timeout, this, &ToastWidget::dismiss);
}

std::chrono::milliseconds ToastWidget::displayTime() const
{
    using namespace std::chrono_literals;
    // Unscaled; callers pass it through scaled(). With an action the kind no longer matters.
    return m_options.onAction ? 8000ms : lookOf(m_options.kind).time;
}

std::optional<int> ToastWidget::fixedWidthFor(int windowWidth) const
{
    if (m_options.margin)
        return std::nullopt;
    if (windowWidth >= 720)
        return 560;
    return std::nullopt;
}

QColor ToastWidget::accentColor() const
{
    return rgba(lookOf(m_options.kind).accent);
}

QColor ToastWidget::backgroundColor() const
{
    return m_options.kind == ToastKind::error ? rgba(0xFF4A1F1D) : rgba(palette::OfficeBorder);
}

void ToastWidget::startDisplayTimer()
{
    m_displayTimer->start(scaled(displayTime()));
}

void ToastWidget::placeIn(const QSize &area)
{
    // Without margins of its own, a toast in an area 1000 wide gets width 560 and left 220; in one
    // 400 wide it gets left 12 and width 376.
    int left, width, bottom;
    if (m_options.margin) {
        const QMargins m = *m_options.margin;
        left = m.left();
        width = area.width() - m.left() - m.right();
        bottom = m.bottom();
    } else if (auto fixed = fixedWidthFor(area.width())) {
        width = *fixed;
        left = (area.width() - width) / 2;
        bottom = 10;
    } else {
        left = 12;
        width = area.width() - 24;
        bottom = 12;
    }
    // Large margins or a narrow area could make the width tiny or negative. The floor comes before
    // the height, which depends on the final width when the text wraps.
    width = std::max(width, 80);
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width)
                                                     : layout()->sizeHint().height();
    setGeometry(left, area.height() - bottom - height, width, height);
}

void ToastWidget::dismiss()
{
    // Timers, the action button, the host and handles can all end up here, so only the first call
    // acts. Deletion is deferred because the call may come from inside a slot of the toast's own
    // timer or button.
    if (m_dismissed)
        return;
    m_dismissed = true;
    hide();
    deleteLater();
}

void ToastWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(accentColor(), 0.55), 1));
    p.setBrush(backgroundColor());
    // The 1 px pen is centred on the path; moving the path in by half a pixel keeps the border
    // inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// --- ToastHost ----------------------------------------------------------------------------------

namespace {

// Host by area, so that a lookup costs one hash probe per ancestor.
QHash<const QObject *, ToastHost *> &hostsByArea()
{
    static QHash<const QObject *, ToastHost *> hosts;
    return hosts;
}

} // namespace

ToastHost::ToastHost(QWidget *area)
    : QObject(area)
    , m_area(area)
    , m_key(area)
{
    hostsByArea().insert(area, this);
    area->installEventFilter(this);
}

ToastHost::~ToastHost()
{
    auto &hosts = hostsByArea();
    // The key serves just as an address here, since the area that owns the host may already be
    // partly destroyed. The entry goes only if it still belongs to this host.
    const auto it = hosts.find(m_key);
    if (it != hosts.end() && it.value() == this)
        hosts.erase(it);
}

ToastHost *ToastHost::install(QWidget *area)
{
    if (auto *existing = hostsByArea().value(area))
        return existing;
    return new ToastHost(area);
}

ToastHost *ToastHost::of(const QWidget *widget)
{
    const auto &hosts = hostsByArea();
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const auto it = hosts.constFind(w);
        if (it != hosts.constEnd())
            return it.value();
    }
    return nullptr;
}

void ToastHost::hideCurrent()
{
    if (m_current)
        m_current->dismiss();
    m_current = nullptr;
}

void ToastHost::show(ToastWidget *toast)
{
    hideCurrent();
    m_current = toast;
    // setParent() hides the widget, hence the explicit show() below, and the area owns the toast
    // from here on. It is placed before show() so that it does not first appear in the wrong spot.
    toast->setParent(m_area);
    toast->setLayoutDirection(m_area->layoutDirection());
    place();
    toast->show();
    toast->raise();
    toast->startDisplayTimer();
    QAccessibleEvent announce(toast, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

void ToastHost::place()
{
    if (m_current && m_area)
        m_current->placeIn(m_area->size());
}

bool ToastHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        place();
    return false;
}

// --- showing ------------------------------------------------------------------------------------

std::optional<ToastHandle> showTovuToast(const QWidget *context,
                                         const QString &message,
                                         ToastOptions options)
{
    ToastHost *host = ToastHost::of(context);
    if (!host)
        return std::nullopt;
    return showTovuToastOn(host, message, std::move(options));
}

ToastHandle showTovuToastOn(ToastHost *host, const QString &message, ToastOptions options)
{
    // The kind has to be read before the options are moved into the toast below.
    if (options.kind == ToastKind::error && kitHooks().errorSound)
        kitHooks().errorSound();
    auto *toast = new ToastWidget(message, std::move(options));
    const ToastHandle handle(toast);
    host->show(toast);
    if (QTimer *previous = latestCloseTimer()) {
        previous->stop();
        previous->deleteLater();
    } // stops it: only the latest toast keeps a close timer
    // Owned by the application, so it does not depend on the toast or its host staying alive. A
    // 5000 ms toast gets 5250 ms here at scale 1; its own timer has normally dismissed it by then.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [handle, timer] {
        handle.close();
        timer->deleteLater();
    });
    timer->start(scaled(toast->displayTime() + std::chrono::milliseconds(250)));
    latestCloseTimer() = timer;
    return handle;
}

// --- busy overlay -------------------------------------------------------------------------------

namespace {

// Covers the whole root and takes pointer input from the moment it is built, but stays invisible
// until its timer sets "veiled". That property is the state paintEvent() reads, so work that ends
// within the delay blocks input without darkening the view.
class BusyVeil final : public QWidget
{
public:
    explicit BusyVeil(QWidget *root)
        : QWidget(root)
    {
        setObjectName(QStringLiteral("tovuBusyLayer"));
        setProperty("veiled", false);
        setAttribute(Qt::WA_AcceptTouchEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        m_spinner = new KitSpinner(44, 4, rgba(palette::AccentBlue), this);
        m_spinner->hide();
        root->installEventFilter(this);
        setGeometry(root->rect());
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { setVeiled(true); });
        // The delay is used as it is, without the toast time scale, and read once: a later
        // setBusyVeilDelay() does not change a veil that is already waiting.
        m_timer.start(int(veilDelay().count()));
        show();
        raise();
    }

    void setVeiled(bool veiled)
    {
        setProperty("veiled", veiled);
        m_spinner->setVisible(veiled);
        place();
        update();
    }

protected:
    bool event(QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            // Accepting keeps the event from travelling on to the root, and an accepted TouchBegin
            // brings the rest of that touch here too.
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == parentWidget() && e->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        if (property("veiled").toBool())
            QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.35 * 255))));
    }

private:
    void place() { m_spinner->setGeometry((width() - 44) / 2, (height() - 44) / 2, 44, 44); }

    KitSpinner *m_spinner;
    QTimer m_timer;
};

QWidget *overlayRootOf(const QWidget *context)
{
    QWidget *found = nullptr;
    // The loop does not stop at the first match, so the outermost marked ancestor wins, and a veil
    // there covers nested roots as well.
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (w->property("tovuOverlayRoot").toBool())
            found = const_cast<QWidget *>(w);
    return found;
}

} // namespace

BusyLayer::BusyLayer(const QWidget *context)
{
    // Without an overlay root no veil is made and nothing is blocked.
    if (QWidget *root = overlayRootOf(context))
        m_layer = new BusyVeil(root);
}

BusyLayer::~BusyLayer()
{
    if (m_layer) {
        // Hiding lets input through at once, before the deferred deletion runs.
        m_layer->hide();
        m_layer->deleteLater();
    }
}

} // namespace tovu
