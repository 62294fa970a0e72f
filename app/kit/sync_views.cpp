/*
 * Draws the offline store's state as app bar widgets and starts its refresh. The badge and the
 * chip copy what they need from the OfflineStore singleton into members in rebuild(), and their
 * size hints and painting work from those copies; rebuild() runs again on a store change, on a
 * language change and when the widget is shown. The refresh button holds only a busy flag around
 * two tasks that run together. The icons are painted by callbacks, and one free function ties a
 * toast to the store's saved state.
 */
#include "sync_views.h"

#include "i18n/attendance_l10n.h"
#include "i18n/general_l10n.h"
#include "kit_widgets.h"
#include "offline_store.h"
#include "text_direction.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace tovu {

namespace {
constexpr double BadgeIcon = 14;
constexpr double CountIcon = 13;
constexpr double PillPadH = 8;
constexpr double PillHeight = 24;
constexpr double IconGap = 4;
constexpr double Dot = 7;
constexpr int WideWindow = 420;

QFont semiBold(const QWidget *w, double points)
{
    QFont f = w->font();
    f.setPointSizeF(points);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Starts the action and absorbs every failure; a named function, not a lambda temporary, so
// that nothing is destroyed twice inside a co_await.
QCoro::Task<> absorbed(std::function<QCoro::Task<>()> action)
{
    try {
        // The callable is a by-value parameter, so it lives in this coroutine's frame until the
        // awaited task ends. A lambda coroutine needs that, because its captures stay in the
        // callable.
        co_await action();
    } catch (...) {
    }
}

QCoro::Task<> storeRefreshAll()
{
    co_await OfflineStore::instance().refreshAll();
}

QPen iconPen(const QColor &c)
{
    QPen pen(c, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Draws two strokes of length 4 from the tip, each 30 degrees off the backward direction. Angles
// run counter-clockwise from the right, so with 90 the strokes end 2 to either side of the tip and
// about 3.5 below it, and the head points up.
void arrowHead(QPainter &p, QPointF tip, double angleDeg)
{
    QPainterPath head;
    head.moveTo(tip);
    QLineF a = QLineF::fromPolar(4, angleDeg + 150).translated(tip);
    QLineF b = QLineF::fromPolar(4, angleDeg - 150).translated(tip);
    head.moveTo(a.p2());
    head.lineTo(tip);
    head.lineTo(b.p2());
    p.drawPath(head);
}
} // namespace

namespace icons {
KitIcon refresh()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(iconPen(c));
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. This arc
        // runs from 60 to 360 degrees and leaves the upper right open; the arrow's tip sits at its
        // 60 degree start, 7 from the centre (12, 12).
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        arrowHead(p, QPointF(15.5, 5.9), 20);
    });
}

KitIcon sync()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(iconPen(c));
        p.setBrush(Qt::NoBrush);
        // Two arcs, 30 to 180 and 210 to 360 degrees, with a gap of 30 degrees after each. The
        // heads sit at the ends, (5, 12) and (19, 12), and point along the counter-clockwise run:
        // down on the left, up on the right.
        p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
        p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
        arrowHead(p, QPointF(5, 12), -90);
        arrowHead(p, QPointF(19, 12), 90);
    });
}

KitIcon hourglass()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(iconPen(c));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(6, 3), QPointF(18, 3));
        p.drawLine(QPointF(6, 21), QPointF(18, 21));
        QPainterPath glass;
        glass.moveTo(7, 3);
        glass.cubicTo(7, 9, 12, 10, 12, 12);
        glass.cubicTo(12, 14, 7, 15, 7, 21);
        glass.moveTo(17, 3);
        glass.cubicTo(17, 9, 12, 10, 12, 12);
        glass.cubicTo(12, 14, 17, 15, 17, 21);
        p.drawPath(glass);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF{QPointF(8.5, 20), QPointF(15.5, 20), QPointF(12, 16)});
    });
}

KitIcon warning()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        QPen pen = iconPen(c);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF{QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)});
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // The dot is filled without a pen, since a stroke 2 wide would grow its radius from 1.3 to
        // 2.3.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 17.3), 1.3, 1.3);
    });
}

KitIcon cloudOff()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(iconPen(c));
        p.setBrush(Qt::NoBrush);
        QPainterPath cloud;
        cloud.moveTo(7, 18);
        // Negative sweeps run clockwise: up the left side, over the top, down the right side.
        // arcTo joins each arc to the last with a straight line, and closing the path draws the
        // flat base at y 18.
        cloud.arcTo(QRectF(3, 11, 7, 7), 270, -180);
        cloud.arcTo(QRectF(7, 6, 10, 10), 160, -160);
        cloud.arcTo(QRectF(14, 11, 7, 7), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
    });
}
} // namespace icons

// ---- SyncRefreshButton ----

SyncRefreshButton::SyncRefreshButton(QString tooltip, Refresh onRefresh, QWidget *parent)
    : QAbstractButton(parent)
    , m_onRefresh(std::move(onRefresh))
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    m_spinner = new KitSpinner(20, 2, color(), this);
    m_spinner->hide();
    // A click during a refresh is dropped, so two refreshes of one button never overlap.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            refresh();
    });
}

QSize SyncRefreshButton::sizeHint() const
{
    return {40, 40};
}

void SyncRefreshButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // Placed anew at each change, as the button may have been resized since. At 40 by 40 the
    // integer centre is (19, 19), so the spinner starts at (10, 10) with 10 pixels free on each
    // side.
    m_spinner->setGeometry(
        QRect(QPoint(0, 0), QSize(20, 20)).translated(rect().center() - QPoint(9, 9)));
    m_spinner->setVisible(busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
    // Sent last, so listeners find the flag, spinner and cursor already switched.
    emit busyChanged(busy);
}

void SyncRefreshButton::refresh()
{
    setBusy(true);
    // The lambda captures nothing: its temporary is gone once this statement ends, while
    // parameters are copied into the coroutine's frame. The QPointer turns null if the button is
    // deleted during the refresh, and the copied callback stays usable.
    [](QPointer<SyncRefreshButton> self, Refresh onRefresh) -> QCoro::Task<> {
        try {
            // A QCoro task starts running when it is created, so both are under way before either
            // is awaited. Since absorbed() swallows failures, a failed own reload does not cut
            // short the wait for the store.
            QCoro::Task<> store = absorbed(storeRefreshAll);
            if (onRefresh) {
                QCoro::Task<> own = absorbed(onRefresh);
                co_await own;
            }
            co_await store;
        } catch (...) {
        }
        if (self)
            self->setBusy(false);
    }(QPointer<SyncRefreshButton>(this), m_onRefresh);
}

void SyncRefreshButton::paintEvent(QPaintEvent *)
{
    if (m_busy)
        return; // the spinner stands in for the icon
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    icons::refresh().paint(p, rect(), 22, color(), layoutDirection() == Qt::RightToLeft);
}

// ---- OfflineBadge ----

OfflineBadge::OfflineBadge(bool light, QWidget *parent)
    : QWidget(parent)
    , m_light(light)
{
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &OfflineBadge::rebuild);
    rebuild();
}

QColor OfflineBadge::fill() const
{
    // The first byte is the alpha: 0x26 is about 15 percent for the light look, 0x33 is 20 percent
    // for the dark one.
    if (m_notSaved)
        return QColor::fromRgba(m_light ? 0x26D70015 : 0x33FF453A);
    return QColor::fromRgba(m_light ? 0x269A6700 : 0x33FFD60A);
}

QColor OfflineBadge::ink() const
{
    return m_notSaved ? red() : amber();
}

QFont OfflineBadge::textFont() const
{
    return semiBold(this, 12);
}

void OfflineBadge::rebuild()
{
    const OfflineStore &store = OfflineStore::instance();
    const bool online = store.online();
    m_pending = store.pendingCount();
    m_rejected = int(store.rejected().size());
    m_notSaved = !store.savedOnDevice();
    // Not being saved outranks being offline, and the word is empty when neither holds. The cloud
    // icon still follows the connection alone, even under the not-saved word.
    m_word = m_notSaved ? generalL(this).notSavedHere : online ? QString() : generalL(this).offline;
    QStringList parts;
    if (!m_word.isEmpty())
        parts << m_word;
    if (m_pending > 0)
        parts << QStringLiteral("⏳") + QString::number(m_pending);
    if (m_rejected > 0)
        parts << QStringLiteral("⚠") + QString::number(m_rejected);
    // Serves as the tooltip and as the test for having anything to show. Painting uses m_word and
    // the counts instead, so a new part must also be added to pieces().
    m_text = parts.join(QLatin1Char(' '));
    m_cloudOff = !online;
    setToolTip(m_notSaved ? generalL(this).notSavedHereToast : m_text);
    updateGeometry();
    update();
}

// The hourglass and the warning sign are painted: not every platform font has their glyphs.
// The badge asks for the room of its whole text; only where a narrow window cannot give it does
// the word give way. Counts are never cut.
QList<OfflineBadge::Piece> OfflineBadge::pieces(double textRoom) const
{
    const QFontMetricsF fm(textFont());
    const double space = fm.horizontalAdvance(QLatin1Char(' '));
    QList<Piece> counts;
    double countsWidth = 0;
    // The counts are measured first because they keep their full width. The pairs hold pointers to
    // the icon functions, so an icon is built only for a count above zero.
    for (const auto &[count, icon] :
         {std::pair{m_pending, &icons::hourglass}, std::pair{m_rejected, &icons::warning}}) {
        if (count <= 0)
            continue;
        Piece piece{QString::number(count), (*icon)(), 0};
        piece.width = CountIcon + fm.horizontalAdvance(piece.text);
        countsWidth += piece.width + (counts.isEmpty() ? 0 : space);
        counts << piece;
    }
    QList<Piece> out;
    if (!m_word.isEmpty()) {
        const double gap = counts.isEmpty() ? 0 : space;
        // With 100 of room, counts 40 wide and a space of 3, the word gets 57. Where the counts
        // alone fill the room this is 0 rather than negative, and a word elided to nothing is left
        // out.
        const double wordRoom = std::max(0.0, textRoom - countsWidth - gap);
        const QString word
            = fm.horizontalAdvance(m_word) <= wordRoom
                  ? m_word
                  : elideText(QFontMetricsF(fm), m_word, wordRoom, layoutDirection());
        if (!word.isEmpty())
            out << Piece{word, {}, fm.horizontalAdvance(word)};
    }
    out += counts;
    return out;
}

// Adds a space before each piece but the first, as paintEvent() does when it steps from one to the
// next.
double OfflineBadge::piecesWidth(const QList<Piece> &list) const
{
    const double space = QFontMetricsF(textFont()).horizontalAdvance(QLatin1Char(' '));
    double w = 0;
    for (int i = 0; i < list.size(); ++i)
        w += list.at(i).width + (i ? space : 0);
    return w;
}

QStringList OfflineBadge::shownTexts() const
{
    QStringList out;
    // The same room as in paintEvent(); if the two differ, this reports other texts than those
    // painted.
    const double room = std::max(0.0, width() - PillPadH * 2 - BadgeIcon - IconGap);
    for (const Piece &piece : pieces(room))
        out << piece.text;
    return out;
}

QSize OfflineBadge::sizeHint() const
{
    if (m_text.isEmpty())
        return {0, 0};
    // Unlimited room, so the word is measured uncut.
    const double textWidth = piecesWidth(pieces(std::numeric_limits<double>::max()));
    // Rounded up before toSize(), which rounds to the nearest: a width of 84.2 would become 84 and
    // the word would no longer fit.
    return QSizeF(std::ceil(PillPadH * 2 + BadgeIcon + IconGap + textWidth), PillHeight).toSize();
}

void OfflineBadge::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pill keeps its height in a taller bar.
    const double pillHeight = std::min<double>(height(), PillHeight);
    const QRectF pill = QRectF(0, (height() - pillHeight) / 2, width(), pillHeight)
                            .adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double iconX = rtl ? width() - PillPadH - BadgeIcon : PillPadH;
    const QRectF iconRect(iconX, (height() - BadgeIcon) / 2, BadgeIcon, BadgeIcon);
    (m_cloudOff ? icons::cloudOff() : icons::sync()).paint(p, iconRect, BadgeIcon, ink(), rtl);
    p.setFont(textFont());
    p.setPen(ink());
    const double room = std::max(0.0, width() - PillPadH * 2 - BadgeIcon - IconGap);
    const double space = QFontMetricsF(textFont()).horizontalAdvance(QLatin1Char(' '));
    // Pieces run from the icon towards the far edge, in the reading direction.
    double x = rtl ? iconX - IconGap : PillPadH + BadgeIcon + IconGap;
    for (const Piece &piece : pieces(room)) {
        const double left = rtl ? x - piece.width : x;
        double textLeft = left;
        if (!piece.icon.isNull()) {
            const double iconLeft = rtl ? left + piece.width - CountIcon : left;
            piece.icon.paint(p,
                             QRectF(iconLeft, (height() - CountIcon) / 2, CountIcon, CountIcon),
                             CountIcon,
                             ink());
            textLeft = rtl ? left : left + CountIcon;
        }
        // The box is exactly as wide as the text was measured, so centring does not shift it.
        p.drawText(
            QRectF(textLeft, 0, piece.width - (piece.icon.isNull() ? 0 : CountIcon), height()),
            Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine,
            piece.text);
        x = rtl ? left - space : left + piece.width + space;
    }
}

void OfflineBadge::showEvent(QShowEvent *event)
{
    // Built before it stood in a screen, it could not know that screen's language yet.
    rebuild();
    QWidget::showEvent(event);
}

void OfflineBadge::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// ---- ShiftStatusChip ----

ShiftStatusChip::ShiftStatusChip(bool light, QWidget *parent)
    : QWidget(parent)
    , m_light(light)
{
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &ShiftStatusChip::rebuild);
    rebuild();
}

QColor ShiftStatusChip::dotColor() const
{
    if (m_open)
        return QColor::fromRgba(0xFF30D158);
    return QColor::fromRgba(m_light ? 0xFFAEAEB2 : 0x61EBEBF5);
}

QColor ShiftStatusChip::labelColor() const
{
    return QColor::fromRgba(m_light ? 0xFFAEAEB2 : 0xA6EBEBF5);
}

QColor ShiftStatusChip::fill() const
{
    return m_light ? QColor::fromRgba(0x0F000000) : QColor::fromRgba(0x1AFFFFFF);
}

QFont ShiftStatusChip::labelFont() const
{
    return semiBold(this, 12);
}

// Depends on the window's width, not the chip's own, which is why the chip has to watch its window
// for resizes.
bool ShiftStatusChip::labelShown() const
{
    const QWidget *w = window();
    return w && w->width() >= WideWindow;
}

void ShiftStatusChip::rebuild()
{
    m_open = OfflineStore::instance().shiftId().has_value();
    const AttendanceL &t = attendanceL(this);
    m_label = m_open ? t.shiftOpenChip : t.shiftNotOpenChip;
    updateGeometry();
    update();
}

QSize ShiftStatusChip::sizeHint() const
{
    // 23 wide with the dot alone; a label 60 wide brings it to 89. paintEvent() uses the same gap
    // of 6, so change them together.
    double w = PillPadH * 2 + Dot;
    if (labelShown())
        w += 6 + QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    return QSizeF(w, PillHeight).toSize();
}

void ShiftStatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double dotX = rtl ? width() - PillPadH - Dot : PillPadH;
    p.setBrush(dotColor());
    p.drawEllipse(QRectF(dotX, (height() - Dot) / 2, Dot, Dot));
    if (!labelShown())
        return;
    p.setFont(labelFont());
    p.setPen(labelColor());
    // In a chip 89 wide both directions leave the label 60: from 21 to 81, or from 8 to 68 with
    // the dot on the right.
    const QRectF textRect
        = rtl ? QRectF(PillPadH, 0, dotX - 6 - PillPadH, height())
              : QRectF(dotX + Dot + 6, 0, width() - dotX - Dot - 6 - PillPadH, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, m_label);
}

void ShiftStatusChip::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    // Only the reparented widget itself gets this event. When an ancestor moves to another window,
    // showEvent() picks up the new one.
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    QWidget::changeEvent(event);
}

void ShiftStatusChip::showEvent(QShowEvent *event)
{
    watchWindow();
    // Built before it stood in a screen, it could not know that screen's language yet.
    rebuild();
    QWidget::showEvent(event);
}

// Moves the event filter to the window the chip now stands in. A chip without a parent is its own
// window and is not watched. m_window is a QPointer, so a destroyed window reads as null and is
// skipped when the old filter is removed.
void ShiftStatusChip::watchWindow()
{
    QWidget *w = window();
    if (w == m_window || w == this)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = w;
    w->installEventFilter(this);
    // The new window may lie on the other side of the width limit, which changes the size hint.
    updateGeometry();
}

bool ShiftStatusChip::eventFilter(QObject *watched, QEvent *event)
{
    // Crossing the limit shows or hides the label, so both the size and the picture may change.
    // The event is only observed: the base class returns false and the window still handles its
    // resize.
    if (watched == m_window && event->type() == QEvent::Resize) {
        updateGeometry();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The not-saved toast ----

void watchUnsavedQueues(QWidget *area)
{
    // area is also the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards. Each call adds another connection, so a second call for the
    // same area would show the toast twice. Only a change is reported, not a state that already
    // holds at the time of the call.
    QObject::connect(
        &OfflineStore::instance(), &OfflineStore::savedOnDeviceChanged, area, [area](bool saved) {
            if (!saved)
                showTovuToast(
                    area, generalL(area).notSavedHereToast, ToastOptions{.kind = ToastKind::error});
        });
}

} // namespace tovu
