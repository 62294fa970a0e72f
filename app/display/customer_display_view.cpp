/*
 * Paints the guest-facing window and serves the channel over which the till drives it. The till
 * sends a look (branding and promo images), a snapshot (what to show now) and a placement as
 * messages; CustomerDisplayApp decodes them and hands the first two to the view. The view keeps
 * the latest of each and paints by the snapshot's phase, with sizes scaled from a 1920 by 1080
 * layout. Three animations carry only a progress from 0 to 1; image fade, scroll and highlight
 * positions are worked out from it at paint time. At start the app registers its handler, asks the
 * till for the current state, and then shows the window.
 */
#include "customer_display_view.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"
#include "i18n/customer_display_l10n.h"
#include "method_channel.h"
#include "platform_plugins.h"
#include "text_direction.h"

#include <QDir>
#include <QEasingCurve>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <qcorosignal.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcDisplayWindow, "tovu.customer_display.window")

namespace tovu {
namespace {

const QColor Background(0x16, 0x16, 0x18);
const QColor PanelColour(0x23, 0x23, 0x26);
const QColor White(Qt::white);
const QColor Yellow(0xFF, 0xD6, 0x0A);
const QColor Green(0x30, 0xD1, 0x58);
const QColor Blue(0x0A, 0x84, 0xFF);
// The alpha comes to 160 of 255, so this colour lets the background, panel or highlight beneath it
// show through.
const QColor Grey(0xEB, 0xEB, 0xF5, int(0.63 * 255));

// Set in tests: a folder where the window writes a picture of itself on the "grab" call.
constexpr auto GrabDirEnv = "TOVU_CUSTOMER_DISPLAY_GRAB_DIR";

QFont displayFont(double size, int weight = QFont::Normal)
{
    QFont f;
    // Qt takes no pixel size below 1, so a very small scale must not round down to 0.
    f.setPixelSize(std::max(1, int(size)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Leaves its font and pen set on the painter, so code that draws text directly afterwards sets its
// own. No wrap flag is passed, so a long text is not broken to fit the box.
void text(QPainter &p,
          QRect r,
          const QString &t,
          double size,
          QColor colour,
          int weight = QFont::Normal,
          int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(displayFont(size, weight));
    p.setPen(colour);
    p.drawText(r, flags, t);
}

QImage rasterImage(const LogoRaster &r)
{
    QImage img(r.width, r.height, QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    // Source rows are packed eight pixels to the byte and padded to whole bytes: a width of 100
    // needs 13. QImage aligns its rows to four bytes, here 16, which is why the rows are copied
    // one by one. The data must hold height times stride bytes.
    const int stride = (r.width + 7) / 8;
    for (int y = 0; y < r.height; ++y)
        memcpy(img.scanLine(y), r.data.constData() + qsizetype(y) * stride, size_t(stride));
    return img;
}

} // namespace

// The smaller ratio decides, so the layout fits both ways. 1280 by 720 gives 0.67 and 3840 by 2160
// gives 2.0. 800 by 480 would give 0.42 and is lifted to 0.45, which keeps text legible on small
// panels.
double customerDisplayScale(QSize size)
{
    const double s = std::min(size.width() / 1920.0, size.height() / 1080.0);
    return std::clamp(s, 0.45, 2.0);
}

// The margin of a tenth keeps nearly square windows in the side-by-side layout: 1000 by 1050 is
// still landscape, 1080 by 1920 is portrait.
bool customerDisplayPortrait(QSize size)
{
    return size.height() > 1.1 * size.width();
}

QRect customerDisplayFrame(QRect area, bool fullScreen)
{
    if (fullScreen)
        return area;
    // A windowed display takes 80% of the area up to 1280 by 720. An area of 1920 by 1080 would
    // give 1536 by 864 and is capped, while 1366 by 768 gives 1092 by 614. Centring on the area
    // also carries over the monitor's offset on the desktop.
    const int w = std::min(int(area.width() * 0.8), 1280);
    const int h = std::min(int(area.height() * 0.8), 720);
    QRect frame(0, 0, w, h);
    frame.moveCenter(area.center());
    return frame;
}

// ---------------------------------------------------------------- view

CustomerDisplayView::CustomerDisplayView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("customerDisplayView"));
    setCursor(Qt::BlankCursor); // display only: no pointer over the guest's screen
    // Tells Qt not to clear the widget before painting, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_rotation.setInterval(std::chrono::seconds(8));
    connect(&m_rotation, &QTimer::timeout, this, [this] {
        // The timer also ticks with no image or a single one, and then nothing changes.
        if (m_look.promoPaths.size() >= 2) {
            // The stop comes first because the stateChanged handler below resets m_fadeFrom to -1.
            // Set before it, the outgoing index would be lost when a fade is still running. With
            // three images, index 2 is followed by 0.
            m_fade.stop();
            m_fadeFrom = m_promoIndex;
            m_promoIndex = (m_promoIndex + 1) % int(m_look.promoPaths.size());
            m_fade.start();
            update();
        }
    });
    // The animated value is a bare progress; the start and end points live in the m_...From fields
    // and the snapshot. Each step only asks for a repaint.
    for (QVariantAnimation *a : {&m_fade, &m_scrollAnim, &m_highlightAnim}) {
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        connect(a, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    m_fade.setDuration(int(FadeTime.count()));
    m_scrollAnim.setDuration(int(ScrollTime.count()));
    m_scrollAnim.setEasingCurve(QEasingCurve::OutCubic);
    m_highlightAnim.setDuration(int(HighlightTime.count()));
    // Stopped is reached both at the natural end of a fade and by stop(), so either way no
    // outgoing image is left behind; -1 stands for none.
    connect(
        &m_fade, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
            if (state == QAbstractAnimation::Stopped) {
                m_fadeFrom = -1;
                update();
            }
        });
    // Once an animation has ended, the position functions answer with the target itself, and one
    // more repaint brings that on screen.
    for (QVariantAnimation *a : {&m_scrollAnim, &m_highlightAnim})
        connect(a, &QAbstractAnimation::finished, this, qOverload<>(&QWidget::update));
}

namespace {

// The order list is on screen: a check without a payment QR code.
bool showsList(const CustomerDisplaySnapshot &s)
{
    const bool check
        = s.phase == CustomerDisplayPhase::building || s.phase == CustomerDisplayPhase::payment;
    return check && !(s.payment && s.payment->qrPath);
}

} // namespace

double CustomerDisplayView::eased(const QVariantAnimation &animation) const
{
    // A stopped animation counts as complete, including one that has not run yet. A paused one
    // still gives its current value, on which stepAnimations() relies.
    if (animation.state() == QAbstractAnimation::Stopped)
        return 1.0;
    return std::clamp(animation.currentValue().toDouble(), 0.0, 1.0);
}

double CustomerDisplayView::fadeProgress() const
{
    return m_fadeFrom < 0 ? 1.0 : eased(m_fade);
}

// Repeats the split of paintCheck(): 520 scaled pixels for the panel below, or 11/19 of the width
// for the list beside it. The two must be changed together. At 1920 by 1080 the rows start at 48 +
// 80 = 128, have 951 pixels of height and follow each other every 104.
CustomerDisplayView::ListGeometry CustomerDisplayView::listGeometry() const
{
    const double s = customerDisplayScale(size());
    QRect listArea;
    if (customerDisplayPortrait(size()))
        listArea = QRect(0, 0, width(), height() - int(520 * s));
    else
        listArea = QRect(0, 0, width() * 11 / 19, height());
    const int pad = int(48 * s);
    const int top = pad + int(80 * s);
    ListGeometry g;
    g.area = QRect(listArea.left(), top, listArea.width(), std::max(1, listArea.bottom() - top));
    g.rowHeight = std::max(1, int(100 * s));
    g.stride = g.rowHeight + int(4 * s);
    return g;
}

// Measured in rows, not pixels. The integer division counts the rows that fit whole: 951 / 104 =
// 9, so 12 lines end at 3 and the first three are scrolled away. Five lines give 0, a list that
// does not scroll.
double CustomerDisplayView::scrollEnd() const
{
    const ListGeometry g = listGeometry();
    return std::max(0.0, double(m_snapshot.lines.size()) - g.area.height() / g.stride);
}

double CustomerDisplayView::scrollPosition() const
{
    const double end = scrollEnd();
    if (m_scrollAnim.state() == QAbstractAnimation::Stopped)
        return end;
    // The end is taken from the current snapshot and window size, so a resize during the movement
    // still ends at the right row. Going from 3 to 4 at half progress gives 3.5.
    return m_scrollFrom + (end - m_scrollFrom) * eased(m_scrollAnim);
}

double CustomerDisplayView::highlightPosition() const
{
    // The index of the last line, held at 0 for an empty list, for which paintCheck() draws no
    // highlight.
    const double newest = std::max(0.0, double(m_snapshot.lines.size()) - 1);
    if (m_highlightAnim.state() == QAbstractAnimation::Stopped)
        return newest;
    return m_highlightFrom + (newest - m_highlightFrom) * eased(m_highlightAnim);
}

// Puts running animations at a fixed moment after their start instead of leaving them to the
// clock. Stopped ones are not started. After the pause the clock no longer moves them, so they
// wait for the next call; a time at or past an animation's duration ends it.
void CustomerDisplayView::stepAnimations(std::chrono::milliseconds at)
{
    for (QVariantAnimation *a : {&m_fade, &m_scrollAnim, &m_highlightAnim}) {
        if (a->state() == QAbstractAnimation::Stopped)
            continue;
        a->pause();
        a->setCurrentTime(int(std::min<qint64>(at.count(), a->duration())));
        if (at.count() >= a->duration())
            a->stop();
    }
    update();
}

void CustomerDisplayView::setRotationInterval(std::chrono::milliseconds interval)
{
    m_rotation.setInterval(interval);
}

void CustomerDisplayView::setSnapshot(CustomerDisplaySnapshot snapshot)
{
    const bool wasIdle = m_snapshot.phase == CustomerDisplayPhase::idle;
    const bool listWasShown = showsList(m_snapshot);
    // These are computed from the old snapshot and must be read before it is replaced, since the
    // end of the list depends on its number of lines.
    const double scrollBefore = scrollPosition();
    const double highlightBefore = highlightPosition();
    const qsizetype linesBefore = m_snapshot.lines.size();
    const qint64 totalBefore = m_snapshot.total;
    m_snapshot = std::move(snapshot);
    if (!wasIdle && m_snapshot.phase == CustomerDisplayPhase::idle) {
        m_promoIndex = 0; // each return to idle starts at the first image
        m_fade.stop();
    }
    if (showsList(m_snapshot)) {
        if (!listWasShown) {
            // A list that comes into view stands at its end at once.
            m_scrollAnim.stop();
            m_highlightAnim.stop();
        } else {
            // The scroll starts from where the list stood at this moment, even in the middle of a
            // movement, so items added in quick succession do not make it jump. A new total with
            // the same number of lines restarts it too; from the resting position that moves
            // nothing.
            if (m_snapshot.lines.size() != linesBefore || m_snapshot.total != totalBefore) {
                m_scrollFrom = scrollBefore;
                // start() does nothing on a running animation, so it is stopped first to begin
                // again from zero.
                m_scrollAnim.stop();
                m_scrollAnim.start();
            }
            // The highlight moves only when the number of lines changes, not when just an amount
            // does.
            if (m_snapshot.lines.size() != linesBefore) {
                m_highlightFrom = highlightBefore;
                m_highlightAnim.stop();
                m_highlightAnim.start();
            }
        }
    }
    updateRotation();
    update();
}

// Fills the cache from a const method because painting asks for the images. An unreadable file is
// cached as a null image as well, so it is not tried again on each frame; setLook() empties the
// cache.
QImage CustomerDisplayView::promoImage(const QString &path) const
{
    // Read once per look: a cross-fade paints both images on every frame.
    auto it = m_images.constFind(path);
    if (it == m_images.constEnd())
        it = m_images.insert(path, QImage(path));
    return *it;
}

void CustomerDisplayView::setLook(CustomerDisplayLook look)
{
    m_look = std::move(look);
    m_images.clear();
    // Ends a running fade, because its outgoing index belongs to the old list of images. The shown
    // index is kept if it still exists in the new one: index 3 with only two images left goes back
    // to 0.
    m_fade.stop();
    if (m_promoIndex >= m_look.promoPaths.size())
        m_promoIndex = 0;
    updateRotation();
    update();
}

void CustomerDisplayView::updateRotation()
{
    const bool idle = m_snapshot.phase == CustomerDisplayPhase::idle;
    // Started only when it is not running, since start() on an active timer begins the wait anew
    // and repeated idle snapshots would hold the images in place.
    if (idle && !m_rotation.isActive())
        m_rotation.start();
    else if (!idle)
        m_rotation.stop();
}

void CustomerDisplayView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Covers the whole widget, as the opaque paint attribute requires; the painters below may then
    // leave gaps.
    p.fillRect(rect(), Background);
    const double s = customerDisplayScale(size());
    switch (m_snapshot.phase) {
    case CustomerDisplayPhase::idle:
        paintIdle(p, s);
        break;
    case CustomerDisplayPhase::thanks:
        paintThanks(p, s);
        break;
    case CustomerDisplayPhase::building:
    case CustomerDisplayPhase::payment:
        paintCheck(p, s);
        break;
    }
}

// Draws the logo and the venue name side by side, centred vertically in the area. A set logo path
// takes precedence over the raster logo. Without a readable logo the name starts at the area's
// edge.
void CustomerDisplayView::paintBrand(QPainter &p, QRect area, double b, Qt::Alignment align)
{
    if (!m_look.hasBranding())
        return;
    int x = area.left();
    QImage logo;
    if (m_look.logoPath)
        logo.load(*m_look.logoPath);
    else if (m_look.logoImage)
        logo = rasterImage(*m_look.logoImage);
    const QFont nameFont = displayFont(34 * b, QFont::Bold);
    const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(m_look.venueName);
    QSize logoSize;
    // The logo is fitted into a box of 220 by 64 at scale 1 without distortion: 400 by 100 becomes
    // 220 by 55.
    if (!logo.isNull())
        logoSize = logo.size().scaled(QSize(int(220 * b), int(64 * b)), Qt::KeepAspectRatio);
    const int total = logoSize.width() + (logo.isNull() ? 0 : int(20 * b)) + nameWidth;
    // Logo, gap and full name are centred as one block: 100 + 20 + 300 = 420 starts 210 left of
    // the middle. The name is measured before it is shortened, so an overlong one can move the
    // start beyond the area.
    if (align & Qt::AlignHCenter)
        x = area.center().x() - total / 2;
    if (!logo.isNull()) {
        p.drawImage(QRect(QPoint(x, area.center().y() - logoSize.height() / 2), logoSize), logo);
        x += logoSize.width() + int(20 * b);
    }
    if (!m_look.venueName.isEmpty()) {
        p.setFont(nameFont);
        p.setPen(White);
        // The name gets the room left after the logo and is shortened to it.
        const QString elided = elideText(
            QFontMetricsF(nameFont), m_look.venueName, area.right() - x, layoutDirection());
        p.drawText(QRect(x, area.top(), area.right() - x, area.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   elided);
    }
}

// With promo images the screen is the slideshow plus a branding strip. Without them it is the
// venue name over a welcome line in the snapshot's language.
void CustomerDisplayView::paintIdle(QPainter &p, double s)
{
    const auto &t = customerDisplayStringsFor(m_snapshot.locale);
    if (!m_look.promoPaths.isEmpty()) {
        const int count = int(m_look.promoPaths.size());
        auto cover = [&](int index, double opacity) {
            const QImage img = promoImage(m_look.promoPaths.at(index % count));
            if (img.isNull() || opacity <= 0)
                return;
            // Fills the window and lets the surplus fall outside it. A 1000 by 1000 image on 1920
            // by 1080 becomes 1920 by 1920, of which 420 pixels are cut off at the top and at the
            // bottom.
            const QSize scaled = img.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            QRect target(QPoint(0, 0), scaled);
            target.moveCenter(rect().center());
            p.setOpacity(opacity);
            p.drawImage(target, img);
            // Set back to full, or the branding panel painted next would be faded too.
            p.setOpacity(1.0);
        };
        // The cross-fade: the outgoing image stays whole while the next one comes in over it.
        if (m_fadeFrom >= 0)
            cover(m_fadeFrom, 1.0);
        cover(m_promoIndex, fadeProgress());
        if (m_look.hasBranding()) {
            const int m = int(40 * s);
            const QRect panel(m, height() - m - int(100 * s), width() - 2 * m, int(100 * s));
            // A see-through strip of the background colour keeps the name readable on bright
            // images.
            QColor bg = Background;
            bg.setAlphaF(0.82);
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(panel, 20 * s, 20 * s);
            paintBrand(p, panel.adjusted(int(24 * s), 0, -int(24 * s), 0), s, Qt::AlignLeft);
        }
        return;
    }
    // At 1080 high this is 420. The venue name is drawn around it and moves the welcome line down
    // to 510; with no name the welcome line stays at 420.
    int y = height() / 2 - int(120 * s);
    if (!m_look.venueName.isEmpty()) {
        text(p,
             QRect(0, y - int(60 * s), width(), int(110 * s)),
             m_look.venueName,
             84 * s,
             White,
             QFont::Bold,
             Qt::AlignCenter);
        y += int(90 * s);
    }
    text(p,
         QRect(0, y, width(), int(80 * s)),
         t.welcome,
         44 * s,
         Grey,
         QFont::Normal,
         Qt::AlignCenter);
}

// Draws two panes: the QR code or the order lines in one, the amounts over the panel colour in the
// other. Which content each gets depends on the snapshot's payment alone, so one function serves
// both the building and the payment phase.
void CustomerDisplayView::paintCheck(QPainter &p, double s)
{
    const auto &t = customerDisplayStringsFor(m_snapshot.locale);
    const bool portrait = customerDisplayPortrait(size());
    QRect listArea, panel;
    if (portrait) {
        // The same measures as in listGeometry(), which places the rows drawn below.
        panel = QRect(0, height() - int(520 * s), width(), int(520 * s));
        listArea = QRect(0, 0, width(), panel.top());
    } else {
        const int split = width() * 11 / 19;
        listArea = QRect(0, 0, split, height());
        panel = QRect(split, 0, width() - split, height());
    }
    const int pad = int(48 * s);

    // Left or top: the QR pane or the order lines.
    if (m_snapshot.payment && m_snapshot.payment->qrPath) {
        text(p,
             QRect(listArea.left(), pad, listArea.width(), int(70 * s)),
             t.scanQrToPay,
             44 * s,
             White,
             QFont::Bold,
             Qt::AlignCenter);
        // The largest square that leaves the padding at the sides and 200 scaled pixels for the
        // heading. At 1920 by 1080 that is the smaller of 1015 and 880. Moving the card 40 below
        // the middle keeps it clear of the heading.
        const int side = std::min(listArea.width() - 2 * pad, listArea.height() - int(200 * s));
        QRect card(0, 0, side, side);
        card.moveCenter(QPoint(listArea.center().x(), listArea.center().y() + int(40 * s)));
        p.setPen(Qt::NoPen);
        p.setBrush(White);
        p.drawRoundedRect(card, 28, 28);
        const QImage qr(*m_snapshot.payment->qrPath);
        if (!qr.isNull()) {
            // Smoothing is off so that the code's modules keep hard edges when enlarged. The white
            // margin of 24 pixels around the image helps a phone find the code. If the file cannot
            // be read the card stays white.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(card.adjusted(24, 24, -24, -24), qr);
        }
    } else {
        text(p,
             QRect(listArea.left() + pad, pad, listArea.width() - 2 * pad, int(60 * s)),
             t.yourOrder,
             46 * s,
             White,
             QFont::Bold);
        // The rows scroll under the title; the newest one carries the highlight.
        const ListGeometry g = listGeometry();
        const int rowH = g.rowHeight;
        const double scroll = scrollPosition();
        // Turns a row position, which may be fractional, into pixels. With the list scrolled to 3,
        // row 5 at scale 1 lies at 128 + 2 * 104 = 336.
        auto rowTop = [&](double index) {
            return g.area.top() + int(std::lround((index - scroll) * g.stride));
        };
        // The clip keeps half-scrolled rows from running into the title. It must be undone before
        // the panel is painted, which lies outside it.
        p.save();
        p.setClipRect(g.area);
        if (!m_snapshot.lines.isEmpty()) {
            QColor hl = Blue;
            hl.setAlphaF(0.14);
            p.setPen(Qt::NoPen);
            p.setBrush(hl);
            // Drawn before the rows, so that it lies beneath their text, and at its own position,
            // so that it can glide between two rows.
            p.drawRoundedRect(QRect(listArea.left() + pad / 2,
                                    rowTop(highlightPosition()),
                                    listArea.width() - pad,
                                    rowH),
                              16 * s,
                              16 * s);
        }
        for (int i = 0; i < m_snapshot.lines.size(); ++i) {
            // Rows wholly above or below the visible area are skipped; those cut by its edge are
            // drawn and clipped.
            const int y = rowTop(i);
            if (y + rowH < g.area.top() || y > g.area.bottom())
                continue;
            const auto &l = m_snapshot.lines.at(i);
            const QRect row(listArea.left() + pad / 2, y, listArea.width() - pad, rowH);
            const QRect inner = row.adjusted(pad / 2, 0, -pad / 2, 0);
            // A line without a quantity counts as one; a weighed line shows a scale sign instead
            // of a number.
            text(p,
                 QRect(inner.left(), inner.top(), int(76 * s), rowH),
                 l.weighed ? QStringLiteral("⚖") : QString::number(l.qty.value_or(1)),
                 36 * s,
                 l.weighed ? Grey : White,
                 QFont::Bold);
            // The width leaves out 86 for the quantity column, 290 for the amount and a small gap,
            // 380 in total, so a title does not reach the price.
            const QRect mid(inner.left() + int(86 * s),
                            inner.top() + int(10 * s),
                            inner.width() - int(380 * s),
                            rowH);
            text(p,
                 QRect(mid.left(), mid.top(), mid.width(), int(44 * s)),
                 l.title,
                 36 * s,
                 White,
                 QFont::Medium);
            // Moves down past the detail only when there is one, so a badge alone takes the place
            // directly under the title.
            int dy = int(44 * s);
            if (l.detail) {
                text(p,
                     QRect(mid.left(), mid.top() + dy, mid.width(), int(30 * s)),
                     *l.detail,
                     26 * s,
                     Grey);
                dy += int(28 * s);
            }
            if (l.badge)
                text(p,
                     QRect(mid.left(), mid.top() + dy, mid.width(), int(28 * s)),
                     *l.badge,
                     24 * s,
                     Yellow,
                     QFont::DemiBold);
            const QRect right(inner.right() - int(290 * s), inner.top(), int(290 * s), rowH);
            // The struck-out full amount sits in the top of the row, above the amount to pay,
            // which is centred in the row's height.
            if (l.fullAmount) {
                QFont f = displayFont(24 * s);
                f.setStrikeOut(true);
                p.setFont(f);
                p.setPen(Grey);
                p.drawText(
                    QRect(right.left(), right.top() + int(8 * s), right.width(), int(30 * s)),
                    Qt::AlignRight | Qt::AlignVCenter,
                    formatMoney(*l.fullAmount));
            }
            text(p,
                 right,
                 formatMoney(l.amount),
                 36 * s,
                 White,
                 QFont::DemiBold,
                 Qt::AlignRight | Qt::AlignVCenter);
        }
        p.restore();
    }

    // Right or bottom: the payment panel or the totals.
    p.fillRect(panel, PanelColour);
    paintBrand(p,
               QRect(panel.left() + pad, pad / 2, panel.width() - 2 * pad, int(80 * s)),
               s,
               Qt::AlignLeft);
    const int inner = panel.width() - 2 * pad;
    // The panel is filled from the bottom up: y is the top edge of what has been drawn so far, and
    // each step lowers it by its height before drawing. What is called later therefore stands
    // higher, so a caption comes after its amount.
    int y = panel.bottom() - pad;
    auto bigAmount = [&](qint64 amount, QColor colour, double size) {
        const QString money = formatMoney(amount);
        QFont f = displayFont(size * s, QFont::ExtraBold);
        const int h = int(size * s * 1.1);
        y -= h;
        p.setFont(f);
        p.setPen(colour);
        // The money is measured so that the currency can follow it directly. It is drawn at 0.38
        // of the size, 41 pixels beside an amount of 110, and aligned to the bottom.
        const int w = QFontMetrics(f).horizontalAdvance(money);
        p.drawText(QRect(panel.left() + pad, y, inner, h), Qt::AlignLeft | Qt::AlignVCenter, money);
        text(p,
             QRect(panel.left() + pad + w + int(16 * s), y, inner - w, h),
             m_snapshot.currency,
             size * 0.38 * s,
             Grey,
             QFont::DemiBold,
             Qt::AlignLeft | Qt::AlignBottom);
    };
    auto caption = [&](const QString &c, double size) {
        y -= int(size * s * 1.4);
        text(p,
             QRect(panel.left() + pad, y, inner, int(size * s * 1.4)),
             c,
             size * s,
             Grey,
             QFont::DemiBold);
    };
    QList<std::tuple<QString, QString, QColor>> rows; // drawn top-down above `y`
    const QString minus = QStringLiteral("\u2212");
    if (const auto &pay = m_snapshot.payment) {
        // Change goes in first and so stands lowest, under the remaining amount.
        if (pay->change > 0) {
            bigAmount(pay->change, Green, 96);
            caption(t.change, 40);
        }
        bigAmount(pay->remaining, Blue, 110);
        caption(pay->paid > 0 ? t.remaining : t.toPay, 40);
        // Each row is put in front of the earlier ones, so they read from the top: to pay, paid,
        // received. With nothing paid yet, the first two are left out and the large amount carries
        // the "to pay" caption instead.
        if (pay->change > 0)
            rows.prepend({t.received, formatMoney(pay->received), White});
        if (pay->paid > 0) {
            rows.prepend({t.paid, formatMoney(pay->paid), Green});
            rows.prepend({t.toPay, formatMoney(pay->toPay), White});
        }
    } else {
        bigAmount(m_snapshot.total, White, 110);
        caption(t.total, 40);
        const auto &sn = m_snapshot;
        // The breakdown appears only when something was taken off the subtotal; otherwise the
        // total stands alone. Within it, parts that are zero get no row.
        if (sn.promoSavings > 0 || sn.discount > 0 || sn.prepaid > 0 || sn.rounding > 0) {
            rows.append({t.subtotal, formatMoney(sn.subtotal), White});
            if (sn.promoSavings > 0)
                rows.append({t.promotions, minus + formatMoney(sn.promoSavings), Yellow});
            if (sn.discount > 0)
                rows.append({t.discount, minus + formatMoney(sn.discount), Yellow});
            if (sn.prepaid > 0)
                rows.append({t.prepaid, minus + formatMoney(sn.prepaid), Green});
            if (sn.rounding > 0)
                rows.append({t.rounding, minus + formatMoneyExact(double(sn.rounding)), Green});
        }
    }
    const int rowH = int(52 * s);
    if (!rows.isEmpty()) {
        y -= int(16 * s);
        // The rule between rows and amount is at least one pixel thick: at the smallest scale,
        // 0.45, 2 * s would round down to 0.
        p.fillRect(QRect(panel.left() + pad, y, inner, std::max(1, int(2 * s))), Grey);
        // Reserves the height of all rows at once, 156 for three at scale 1, and then draws them
        // downwards with ry, while y stays at the top for the method label above.
        y -= int(rows.size()) * rowH;
        int ry = y;
        for (const auto &[c, v, colour] : rows) {
            text(p, QRect(panel.left() + pad, ry, inner, rowH), c, 32 * s, Grey);
            text(p,
                 QRect(panel.left() + pad, ry, inner, rowH),
                 v,
                 34 * s,
                 colour,
                 QFont::DemiBold,
                 Qt::AlignRight | Qt::AlignVCenter);
            ry += rowH;
        }
    }
    if (const auto &pay = m_snapshot.payment) {
        y -= int(70 * s);
        text(p,
             QRect(panel.left() + pad, y, inner, int(60 * s)),
             pay->methodLabel,
             44 * s,
             White,
             QFont::Bold);
        y -= int(44 * s);
        text(p, QRect(panel.left() + pad, y, inner, int(40 * s)), t.paymentMethod, 28 * s, Grey);
    }
}

// Unlike the check's panel this is laid out from the top down, with y moving past each element. At
// 1080 high the circle begins at 210, the thanks at 410 and the change at 640.
void CustomerDisplayView::paintThanks(QPainter &p, double s)
{
    const auto &t = customerDisplayStringsFor(m_snapshot.locale);
    const int cx = width() / 2;
    int y = height() / 2 - int(330 * s);
    const int r = int(90 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x7B, 0x34));
    p.drawEllipse(QPoint(cx, y + r), r, r);
    QPen tick(White, 16 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    QPainterPath check;
    // The tick is given relative to the circle's centre at (cx, y + r) and scales with it.
    check.moveTo(cx - 40 * s, y + r);
    check.lineTo(cx - 10 * s, y + r + 30 * s);
    check.lineTo(cx + 45 * s, y + r - 30 * s);
    p.drawPath(check);
    y += 2 * r + int(20 * s);
    text(p,
         QRect(0, y, width(), int(150 * s)),
         t.thankYou,
         120 * s,
         White,
         QFont::ExtraBold,
         Qt::AlignCenter);
    y += int(150 * s);
    text(p,
         QRect(0, y, width(), int(60 * s)),
         t.seeYouSoon,
         44 * s,
         Grey,
         QFont::Normal,
         Qt::AlignCenter);
    y += int(80 * s);
    // Without change to give back the space under the greeting stays empty and nothing moves up.
    if (m_snapshot.change > 0) {
        text(p,
             QRect(0, y, width(), int(56 * s)),
             t.yourChange,
             40 * s,
             Grey,
             QFont::Normal,
             Qt::AlignCenter);
        y += int(60 * s);
        text(p,
             QRect(0, y, width(), int(120 * s)),
             formatMoney(m_snapshot.change) + QLatin1Char(' ') + m_snapshot.currency,
             96 * s,
             Green,
             QFont::ExtraBold,
             Qt::AlignCenter);
    }
    paintBrand(p,
               QRect(40, height() - int(40 * s) - int(70 * s), width() - 80, int(70 * s)),
               0.8 * s,
               Qt::AlignHCenter);
}

// ---------------------------------------------------------------- window side of the channels

CustomerDisplayApp::CustomerDisplayApp(PlatformPlugins &plugins, CustomerDisplayView *view)
    : QObject(view)
    , m_plugins(plugins)
    , m_view(view)
{}

// Either text may be absent, and that part of the view then stays as it is. With both given, the
// look is set before the snapshot.
void CustomerDisplayApp::apply(const std::optional<QString> &look,
                               const std::optional<QString> &snapshot)
{
    // Decode both first: an unreadable text fails the call and changes nothing.
    std::optional<CustomerDisplayLook> newLook;
    std::optional<CustomerDisplaySnapshot> newSnapshot;
    if (look)
        newLook = CustomerDisplayLook::fromText(*look);
    if (snapshot)
        newSnapshot = CustomerDisplaySnapshot::fromText(*snapshot);
    if (newLook)
        m_view->setLook(std::move(*newLook));
    if (newSnapshot)
        m_view->setSnapshot(std::move(*newSnapshot));
}

// Something other than an object is ignored, and a missing number counts as 0. The title takes its
// language from the view's snapshot, so a new snapshot has to be applied before the placement that
// comes with it.
void CustomerDisplayApp::place(const boost::json::value &placement)
{
    if (!placement.is_object())
        return;
    const auto &o = placement.get_object();
    const auto num = [&](std::string_view k) {
        return int(json::optionalDouble(o, k).value_or(0));
    };
    const QRect area(num("x"), num("y"), num("width"), num("height"));
    const bool fullScreen = json::boolOr(o, "fullScreen", false);
    auto *wc = m_plugins.windowControl();
    if (!wc)
        return;
    wc->setTitle(customerDisplayStringsFor(m_view->snapshot().locale).windowTitle);
    wc->setTitleBarHidden(fullScreen);
    wc->setBounds(customerDisplayFrame(area, fullScreen));
}

// Answers the calls of the till. A null argument stands for no text and changes nothing, any other
// non-text throws to the caller, and an unknown method is answered with null like a plain success.
boost::json::value CustomerDisplayApp::onCall(const QString &method, const boost::json::value &args)
{
    const auto textArg = [&]() -> std::optional<QString> {
        if (args.is_string())
            return json::qstr(args.get_string());
        if (args.is_null())
            return std::nullopt;
        throw JsonTypeError("expected a text");
    };
    if (method == QLatin1String("look")) {
        apply(textArg(), std::nullopt);
    } else if (method == QLatin1String("snapshot")) {
        apply(std::nullopt, textArg());
    } else if (method == QLatin1String("place")) {
        place(args);
    } else if (method == QLatin1String("close")) {
        // Closing waits for the next turn of the event loop, so that this call can return its
        // answer before the window goes away.
        if (auto *wc = m_plugins.windowControl())
            QTimer::singleShot(0, this, [wc] { wc->close(); });
    } else if (method == QLatin1String("grab")) {
        // Without the variable the call writes nothing and answers null, so it has no effect
        // outside tests.
        const QString dir = qEnvironmentVariable(GrabDirEnv);
        if (dir.isEmpty())
            return nullptr;
        QDir().mkpath(dir);
        const QString path
            = dir
              + QStringLiteral("/customer_display_%1.png").arg(phaseName(m_view->snapshot().phase));
        m_view->grab().save(path);
        return json::jstr(path);
    }
    return nullptr;
}

QCoro::Task<> CustomerDisplayApp::connectToTill()
{
    QPointer<CustomerDisplayApp> self = this;
    auto *mw = m_plugins.multiWindow();
    if (!mw)
        co_return;
    // Registered before the greeting below, so that the till can call this window as soon as it
    // knows about it.
    mw->channel(QString::fromLatin1("tovu.customer_display.screen"))
        ->setHandler(
            [this](const QString &m, const boost::json::value &a) { return onCall(m, a); });
    QPointer<MethodChannel> till = mw->channel(QStringLiteral("tovu.customer_display.till"));
    std::optional<boost::json::object> answer;
    // The till may not listen yet when this window starts, so the greeting is repeated. Twenty
    // tries with pauses of 250 ms give it about five seconds. An answer that is not an object
    // counts as none and is tried again.
    for (int attempt = 0; attempt < 20 && !answer; ++attempt) {
        try {
            auto v = co_await till->invoke(QStringLiteral("hello"));
            if (v.is_object())
                answer = v.get_object();
        } catch (const std::exception &) {
        }
        // The app is a child of the view and can be destroyed during an await, as can the channel.
        // Both are checked after each wait, before a member or the channel is used.
        if (!self || !till)
            co_return;
        if (!answer) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(250);
            // Waits without blocking the event loop, so painting and incoming calls go on between
            // the tries. The timer lives in the coroutine's frame until the wait is over.
            co_await qCoro(&pause, &QTimer::timeout);
            if (!self || !till)
                co_return;
        }
    }
    if (answer) {
        try {
            const auto look = json::optionalString(*answer, "look");
            const auto snapshot = json::optionalString(*answer, "snapshot");
            apply(look, snapshot);
            // Placed after apply(), because the window title is chosen by the snapshot's language.
            const auto it = answer->find("placement");
            if (it != answer->end())
                place(it->value());
        } catch (const std::exception &e) {
            // an unreadable answer leaves the starting screen
            qCWarning(lcDisplayWindow) << "customer display: hello answer unreadable:" << e.what();
        }
    }
    // Runs even when no answer came or it could not be read: the window then opens with its
    // starting screen, and the handler registered above still takes later calls.
    if (auto *wc = m_plugins.windowControl())
        wc->show();
    // Only a notice to the till; if it fails, the window stays up and works on.
    try {
        co_await till->invoke(QStringLiteral("shown"));
    } catch (...) {
    }
}

// Returns the view without a parent, so the caller takes it over; the app is the view's child and
// is deleted with it.
QWidget *runCustomerDisplayWindow(const QStringList &, PlatformPlugins &plugins)
{
    auto *view = new CustomerDisplayView;
    auto *app = new CustomerDisplayApp(plugins, view);
    // The coroutine starts at once and runs on after this function has returned. The app is passed
    // as a parameter, which is kept in the coroutine's frame; a capture would be gone with the
    // temporary lambda at the first wait.
    [](QPointer<CustomerDisplayApp> a) -> QCoro::Task<> {
        try {
            if (a)
                co_await a->connectToTill();
        } catch (const std::exception &e) {
            qCWarning(lcDisplayWindow) << "customer display:" << e.what();
        }
    }(app);
    return view;
}

} // namespace tovu
