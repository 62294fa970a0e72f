/*
 * Turns a set of order numbers into a two-column board and keeps it as pictures, so that a small
 * change costs little painting. Data enters through `setBoard`, `relayout` turns it into
 * rectangles in canvas units, and `paintBoard` reads those rectangles when the widget paints. The
 * painting has three layers: `m_base` with the fixed parts, `m_still` with the numbers over them,
 * and the call-out drawn straight on the target. `m_baseValid` links the steps: `relayout` and
 * `readClock` clear it when something in the base differs, and the next paint then rebuilds both
 * pictures. Timers drive only the clock text and the call-out's frames.
 */
#include "pickup_board.h"

#include "image_bands.h"
#include "remote_images.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <QCache>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace tovu {
namespace {

constexpr double BarHeight = 128;
constexpr double Radius = 36;

// The pixel size is rounded to a whole number and kept at 1 or more, because Qt takes only
// positive integer pixel sizes.
QFont boardFont(double px, int weight)
{
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// The capsule look of a column's numbers.
struct CapsuleLook
{
    double figures;
    double marginH;
    double marginV;
    double gap;
};

// Both layout and painting take their sizes from here, so a capsule's box and its figures agree.
// The row height follows as figures * 1.05 + 2 * marginV: 104 * 1.05 + 28 = 137.2 units when
// emphasised, 72 * 1.05 + 16 = 91.6 otherwise.
CapsuleLook capsuleLook(bool emphasised)
{
    return emphasised ? CapsuleLook{104, 44, 14, 26} : CapsuleLook{72, 32, 8, 20};
}

// The title in at most two lines broken at blanks; a longer one ends with an ellipsis.
QStringList titleLines(const QString &title, const QFontMetricsF &fm, double width)
{
    QStringList lines;
    for (const QString &word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = lines.isEmpty() ? word : lines.last() + QLatin1Char(' ') + word;
        // The first word opens a line even if it is wider than `width`; the final loop shortens
        // it. Runs of blanks were dropped by the split, and an empty title gives no lines at all.
        if (!lines.isEmpty() && fm.horizontalAdvance(joined) <= width)
            lines.last() = joined;
        else
            lines.append(word);
    }
    const QChar ellipsis(0x2026);
    if (lines.size() > 2) {
        // Everything after the first line is joined again before it is cut, so the second line
        // holds as much of the remaining text as fits, not just the words it got when wrapping.
        const QString rest = lines.mid(1).join(QLatin1Char(' '));
        QString second = fm.elidedText(rest, Qt::ElideRight, width);
        // `elidedText` returns text that fits unchanged. The ellipsis is then added by hand, so
        // that a title of more than two lines still shows that it was cut.
        if (!second.endsWith(ellipsis))
            second = fm.elidedText(second + QLatin1Char(' ') + ellipsis, Qt::ElideRight, width);
        lines = QStringList{lines.first(), second};
    }
    for (QString &line : lines)
        line = fm.elidedText(line, Qt::ElideRight, width);
    return lines;
}

// The width of a number's figures in a column's look, measured once per text: the same numbers
// stay on the board from one change to the next.
double figuresWidth(const QString &text, bool emphasised)
{
    static QHash<QString, double> widths[2];
    // Each look has its own table, since the same text is wider at 104 pixels than at 72.
    QHash<QString, double> &cache = widths[emphasised ? 1 : 0];
    if (const auto it = cache.constFind(text); it != cache.constEnd())
        return *it;
    // The table is emptied as a whole once it has grown past 4096 texts. This only costs measuring
    // the texts again.
    if (cache.size() > 4096)
        cache.clear();
    const double w = QFontMetricsF(boardFont(capsuleLook(emphasised).figures, QFont::Black))
                         .horizontalAdvance(text);
    cache.insert(text, w);
    return w;
}

// A capsule with its number, painted once per text, look, colour and device scale and copied
// from then on. Painting an antialiased capsule costs far more than copying its picture.
constexpr int CapsuleCacheKiB = 24 * 1024;

// One cache serves every board in the process, so the key must hold everything that affects the
// pixels. Costs are counted in KiB, which makes the limit 24 MiB.
QCache<QByteArray, QImage> &capsuleCache()
{
    static QCache<QByteArray, QImage> cache(CapsuleCacheKiB);
    return cache;
}

} // namespace

namespace {

// Paints in canvas units from here on: the canvas scaled as a unit into `size`, centred, clipped.
void onCanvas(QPainter &p, const QSizeF &size)
{
    // The smaller ratio makes the whole canvas fit, and the rest is split evenly on both sides. In
    // 1600 × 1200 the scale is min(0.833, 1.111) = 0.833, so the canvas is 900 high and starts 150
    // from the top. The painter's state is left changed, so a caller that goes on using it must
    // save and restore it.
    const double scale = std::min(size.width() / PickupBoardView::CanvasWidth,
                                  size.height() / PickupBoardView::CanvasHeight);
    p.translate((size.width() - PickupBoardView::CanvasWidth * scale) / 2,
                (size.height() - PickupBoardView::CanvasHeight * scale) / 2);
    p.scale(scale, scale);
    p.setClipRect(QRectF(0, 0, PickupBoardView::CanvasWidth, PickupBoardView::CanvasHeight));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

} // namespace

int BoardLayout::Column::wholeShown() const
{
    int n = 0;
    // The 36 is the box's lower margin, the same foot at which `numbersClip` cuts. The half unit
    // keeps rounding from dropping a capsule that ends right on it.
    for (const QRectF &c : capsules)
        if (c.bottom() <= box.bottom() - 36 + 0.5)
            ++n;
    return n;
}

PickupBoardView::PickupBoardView(QWidget *parent)
    : QWidget(parent)
    , m_clockTimer(new QTimer(this))
    , m_animation(new QTimer(this))
{
    setObjectName(QStringLiteral("pickupBoard"));
    // Qt does not clear the widget before painting, so every paint has to cover its whole area,
    // including the margins beside the canvas.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_clockTimer->setInterval(ClockSeconds * 1000);
    connect(m_clockTimer, &QTimer::timeout, this, [this] {
        readClock();
        update();
    });
    m_animation->setInterval(16);
    connect(m_animation, &QTimer::timeout, this, [this] {
        // Both tests are needed: the OutBack curve first passes 1 after about 37 % of the time,
        // near 167 ms, and then swings back. The elapsed time alone tells that it has settled. The
        // update after the stop paints the settled frame.
        if (callOutProgress() >= 1 && m_msClock() - m_flashStart >= CallOutMs)
            m_animation->stop();
        update();
    });
    // The default clock counts milliseconds from its first use and is shared by all boards. Only
    // differences between two readings matter. It must be set before anything asks for the
    // call-out's progress.
    m_msClock = [] {
        static QElapsedTimer since;
        if (!since.isValid())
            since.start();
        return since.elapsed();
    };
    readClock();
    connect(&RemoteImages::instance(), &RemoteImages::finished, this, [this](const QString &url) {
        // The logo's width is known only once its image is there, and the brand text starts after
        // it, so a new layout is needed and not just a repaint.
        if (m_logoUrl && boardAbsUrl(*m_logoUrl) == url) {
            relayout();
            update();
        }
    });
    relayout();
}

PickupBoardView::~PickupBoardView() = default;

void PickupBoardView::setBoard(const BoardSettings &settings,
                               std::optional<QString> logoUrl,
                               QString brand,
                               QList<BoardNumber> entries,
                               std::optional<QString> flashNumber)
{
    // The settings and entries must be stored before `relayout` below, which reads the members and
    // not the arguments.
    m_settings = settings;
    m_logoUrl = std::move(logoUrl);
    m_brand = std::move(brand);
    m_entries = std::move(entries);
    // The same number again keeps its call-out running; another one starts it anew.
    if (flashNumber != m_flash) {
        m_flash = std::move(flashNumber);
        if (m_flash) {
            m_flashStart = m_msClock();
            m_animation->start();
        } else {
            m_animation->stop();
        }
    }
    relayout();
    update();
}

void PickupBoardView::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    // Reading at once makes the new clock show without waiting for the next tick. An empty
    // function brings back the system time.
    readClock();
    update();
}

void PickupBoardView::setAnimationClock(std::function<qint64()> msClock)
{
    m_msClock = std::move(msClock);
    // Readings of two different clocks cannot be compared, so the start is taken again from the
    // new one. A call-out on show begins again from 0.
    m_flashStart = m_msClock();
}

double PickupBoardView::callOutProgress() const
{
    if (!m_flash)
        return 0;
    // Clamping the linear time, not the eased value, keeps the overshoot: the result rises to
    // about 1.1 before it ends at 1.
    const double linear = std::clamp(double(m_msClock() - m_flashStart) / CallOutMs, 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutBack).valueForProgress(linear);
}

void PickupBoardView::readClock()
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString text = now.toString(QStringLiteral("HH:mm"));
    // The clock text is part of the base picture, so a new minute has to rebuild it. The other
    // ticks within the same minute leave the picture alone.
    if (text != m_clockText)
        m_baseValid = false;
    m_clockText = text;
}

void PickupBoardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer rests while the board is hidden, so the text may be old by now; it is read before
    // the first tick.
    readClock();
    m_clockTimer->start();
}

void PickupBoardView::hideEvent(QHideEvent *event)
{
    m_clockTimer->stop();
    QWidget::hideEvent(event);
}

QRectF PickupBoardView::canvasRect() const
{
    // The same fit as in `onCanvas`. The two must stay alike, or this rectangle no longer matches
    // what is painted.
    const double scale = std::min(width() / CanvasWidth, height() / CanvasHeight);
    const double w = CanvasWidth * scale, h = CanvasHeight * scale;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

BoardLayout::Column PickupBoardView::layOutColumn(const QRectF &box,
                                                  const QString &title,
                                                  const QStringList &texts,
                                                  bool emphasised) const
{
    BoardLayout::Column c;
    c.box = box;
    c.texts = texts;
    const QRectF inner = box.adjusted(40, 36, -40, -36);
    const QFont titleFont = boardFont(52, QFont::ExtraBold);
    // The 28 and 18 are the dot before the title and the gap after it; `paintColumnFrame` starts
    // the text at their sum, 46.
    c.titleLines = titleLines(title, QFontMetricsF(titleFont), inner.width() - 28 - 18);
    // An empty title still takes the height of one line, so the numbers of both columns don't jump
    // up beside a missing title.
    const double titleHeight = std::max<qsizetype>(1, c.titleLines.size()) * 52 * 1.1;
    c.numbersTop = inner.top() + titleHeight + 32;
    const CapsuleLook look = capsuleLook(emphasised);
    const double height = look.figures * 1.05 + 2 * look.marginV;
    double x = inner.left(), y = c.numbersTop;
    for (const QString &text : texts) {
        // A number wider than the column gets a capsule of the full inner width, so no capsule
        // reaches past the right margin.
        const double w = std::min(inner.width(), figuresWidth(text, emphasised) + 2 * look.marginH);
        // The first capsule of a row never wraps, which would only leave an empty row. The 0.01
        // absorbs rounding when a row fits exactly. In the ready column with a one-line title,
        // rows start at 181.2 and follow every 163.2 units: four stand above the foot at 884, and
        // the fifth, from 834 to 971.2, is cut.
        if (x > inner.left() && x + w > inner.right() + 0.01) {
            x = inner.left();
            y += height + look.gap;
        }
        c.capsules.append(QRectF(x, y, w, height));
        x += w + look.gap;
    }
    return c;
}

void PickupBoardView::relayout()
{
    BoardLayout l;
    const QRectF area(64, 56, CanvasWidth - 128, CanvasHeight - BarHeight - 56 - 32);
    QStringList cooking, ready;
    for (const BoardNumber &e : m_entries)
        (e.ready ? ready : cooking).append(m_settings.number(e.number));
    if (m_settings.showCooking) {
        // The widths are shared 100 to 125 after the gap of 40. Of the area's 1792 units, 1752
        // remain, so one part is about 7.79: about 779 for preparing and 973 for ready.
        const double unit = (area.width() - 40) / 225;
        l.cooking = layOutColumn(QRectF(area.left(), area.top(), unit * 100, area.height()),
                                 m_settings.cookingTitle,
                                 cooking,
                                 false);
        l.ready = layOutColumn(
            QRectF(area.left() + unit * 100 + 40, area.top(), unit * 125, area.height()),
            m_settings.readyTitle,
            ready,
            true);
    } else {
        l.ready = layOutColumn(area, m_settings.readyTitle, ready, true);
    }
    l.bar = QRectF(0, CanvasHeight - BarHeight, CanvasWidth, BarHeight);
    double x = 64;
    if (m_settings.showLogo && m_logoUrl && !m_logoUrl->isEmpty()) {
        // A logo that has not loaded (or cannot) takes no room; the gap after it stays.
        if (const std::optional<QString> url = boardAbsUrl(*m_logoUrl)) {
            if (const std::optional<QImage> image = RemoteImages::instance().image(*url);
                image && !image->isNull()) {
                // The logo keeps its proportions within 360 × 84. An image of 400 × 100 becomes
                // 336 × 84; one of 1000 × 100 meets the width limit and becomes 360 × 36. The max
                // with 1 avoids dividing by zero.
                const double w
                    = std::min(360.0, 84.0 * image->width() / std::max(1, image->height()));
                const double h = std::min(84.0, w * image->height() / std::max(1, image->width()));
                l.logo = QRectF(x, l.bar.center().y() - h / 2, w, h);
                x += w;
            }
        }
        x += 28;
    }
    l.brandLeft = x;
    const QFontMetricsF clockFm(boardFont(56, QFont::Bold));
    // The width is that of a fixed sample and not of the current time, so the clock's box, and
    // with it the room for the brand, stays put from minute to minute.
    const double clockWidth = clockFm.horizontalAdvance(QStringLiteral("00:00")) + 4;
    l.clock = QRectF(CanvasWidth - 64 - clockWidth, l.bar.top(), clockWidth, BarHeight);
    // The fixed parts are painted again only when they change.
    QStringList frame{m_brand,
                      m_logoUrl.value_or(QString()),
                      m_settings.background,
                      m_settings.cookingColor,
                      m_settings.readyColor,
                      m_settings.brandColor};
    auto rect = [](const QRectF &r) {
        return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // A missing preparing column adds an empty entry, so the list keeps its length and switching
    // the column on or off shows as a difference. The separator tells one line "A B" from the two
    // lines "A" and "B". Capsules are left out on purpose: new numbers must not invalidate the
    // base.
    for (const BoardLayout::Column *c : {l.cooking ? &*l.cooking : nullptr, &l.ready})
        frame << (c ? rect(c->box) + c->titleLines.join(QChar(0x1F)) : QString());
    frame << rect(l.logo) << QString::number(l.brandLeft) << rect(l.clock);
    m_layout = std::move(l);
    // Whatever `paintBase` draws must be in this list, or clear `m_baseValid` itself as the clock
    // does. Otherwise a change of it would stay unseen until something else rebuilds the base.
    if (frame != m_frame) {
        m_frame = std::move(frame);
        m_baseValid = false;
    }
}

namespace {

// One number's capsule in a box at the origin, in canvas units.
void paintCapsule(
    QPainter &p, const QRectF &r, const QString &text, const QColor &color, bool emphasised)
{
    const double radius = r.height() / 2;
    if (emphasised) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    } else {
        p.setPen(QPen(color, 5));
        p.setBrush(Qt::white);
    }
    // The outline's pen is 5 wide and centred on its path, so the path is moved in by 2.5 to keep
    // the stroke inside `r`.
    p.drawRoundedRect(emphasised ? r : r.adjusted(2.5, 2.5, -2.5, -2.5), radius, radius);
    p.setFont(boardFont(capsuleLook(emphasised).figures, QFont::Black));
    p.setPen(emphasised ? QColor(Qt::white) : color);
    p.drawText(r, Qt::AlignCenter, text);
}

// The capsule's picture at `scale` device pixels per canvas unit, with one clear pixel around it;
// none when it is too large to keep.
const QImage *capsulePicture(
    const QString &text, const QSizeF &size, double scale, const QColor &color, bool emphasised)
{
    const int w = int(std::ceil(size.width() * scale)) + 2;
    const int h = int(std::ceil(size.height() * scale)) + 2;
    // Written as a negation so that a scale that is not a number is refused too.
    if (!(scale > 0) || w <= 2 || h <= 2 || w > 4096 || h > 4096)
        return nullptr;
    QByteArray key;
    key.reserve(40 + int(text.size()) * 2);
    // The values go into the key as raw bytes of fixed length with the text last, so two different
    // sets of inputs cannot run together into the same key.
    auto put = [&key](const auto &value) {
        key.append(reinterpret_cast<const char *>(&value), sizeof value);
    };
    put(size.width());
    put(size.height());
    put(scale);
    put(color.rgba());
    put(emphasised);
    key.append(reinterpret_cast<const char *>(text.constData()), text.size() * 2);
    QCache<QByteArray, QImage> &cache = capsuleCache();
    if (const QImage *kept = cache.object(key))
        return kept;
    auto picture = std::make_unique<QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
    picture->fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is handed to the cache.
        QPainter q(picture.get());
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        // The shift comes before the scaling, so the margin is one device pixel at any scale. It
        // leaves room for the soft edge of the capsule.
        q.translate(1, 1);
        q.scale(scale, scale);
        paintCapsule(q, QRectF(QPointF(0, 0), size), text, color, emphasised);
    }
    const QImage *made = picture.get();
    // The cache takes ownership, and deletes the image at once and returns false if its cost is
    // above the whole limit. The caller then paints the capsule directly. The cost is at least 1,
    // so that tiny pictures count as well.
    if (!cache.insert(key, picture.release(), std::max(1, w * h * 4 / 1024)))
        return nullptr;
    return made;
}

QRectF numbersClip(const BoardLayout::Column &c)
{
    const double foot = c.box.bottom() - 36;
    // The height stops at 0 when the title leaves no room above the foot.
    return QRectF(c.box.left(), c.numbersTop, c.box.width(), std::max(0.0, foot - c.numbersTop));
}

} // namespace

void PickupBoardView::paintColumnFrame(QPainter &p,
                                       const BoardLayout::Column &c,
                                       const QColor &color,
                                       bool emphasised) const
{
    QPainterPath box;
    // The frame's pen is 4 wide, so moving the path in by 2 keeps the stroke within the box.
    box.addRoundedRect(c.box.adjusted(2, 2, -2, -2), Radius, Radius);
    if (emphasised)
        p.fillPath(box, withAlpha(color, 20));
    p.setPen(QPen(withAlpha(color, emphasised ? 85 : 51), 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);

    const QRectF inner = c.box.adjusted(40, 36, -40, -36);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Centres the dot on the first title line: (57.2 - 28) / 2 = 14.6 units below its top.
    p.drawEllipse(QRectF(inner.left(), inner.top() + (52 * 1.1 - 28) / 2, 28, 28));
    p.setFont(boardFont(52, QFont::ExtraBold));
    p.setPen(color);
    for (int i = 0; i < c.titleLines.size(); ++i)
        p.drawText(
            QRectF(inner.left() + 46, inner.top() + i * 52 * 1.1, inner.width() - 46, 52 * 1.1),
            Qt::AlignLeft | Qt::AlignVCenter,
            c.titleLines[i]);
}

void PickupBoardView::paintNumbers(QPainter &p,
                                   const BoardLayout::Column &c,
                                   const QColor &color,
                                   bool emphasised,
                                   PaintedNumbers &painted) const
{
    // `p` paints on the board's picture in canvas units. Numbers below the box's foot are cut
    // there, never shrunk or scrolled.
    const QRectF clip = numbersClip(c);
    const QTransform canvas = p.worldTransform();
    // The length of a canvas unit in device pixels.
    const double scale = std::hypot(canvas.m11(), canvas.m12());
    const QRect area
        = canvas.mapRect(clip).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(m_still.rect());
    // If the area or the colour differs, no earlier pixel can be kept and the whole column is
    // painted anew.
    const bool sameColumn = painted.valid && painted.area == area && painted.color == color;

    // Where each number lands, in whole pixels of the picture, and its picture.
    struct Capsule
    {
        QRect at;
        const QImage *picture = nullptr;
    };
    QList<Capsule> capsules;
    for (int i = 0; i < c.capsules.size(); ++i) {
        const QRectF &r = c.capsules[i];
        // Capsules are laid out row by row, so once one starts below the foot, all later ones do
        // too.
        if (r.top() > clip.bottom())
            break;
        Capsule capsule;
        // A cached picture can be copied as it is only while the transform just moves and scales;
        // otherwise the capsule is painted in place.
        capsule.picture = canvas.type() <= QTransform::TxScale
                              ? capsulePicture(c.texts[i], r.size(), scale, color, emphasised)
                              : nullptr;
        const QPointF at = canvas.map(r.topLeft());
        // Places are rounded to the nearest whole pixel, which lets an unchanged number be
        // recognised by comparing rectangles. The further -1 makes up for the picture's clear
        // margin.
        capsule.at = capsule.picture ? QRect(QPoint(int(std::floor(at.x() + 0.5)) - 1,
                                                    int(std::floor(at.y() + 0.5)) - 1),
                                             capsule.picture->size())
                                     : canvas.mapRect(r).toAlignedRect().adjusted(-2, -2, 2, 2);
        capsules.append(capsule);
    }

    // A number painted before at the same place keeps its pixels; the places of the others come
    // back from the base picture before the new ones are painted.
    QHash<QRect, QString> before;
    if (sameColumn)
        for (int i = 0; i < painted.rects.size(); ++i)
            before.insert(painted.rects[i], painted.texts[i]);
    QList<bool> paint(capsules.size(), true);
    QRegion dirty;
    if (!sameColumn && painted.valid)
        dirty += painted.area;
    for (int i = 0; i < capsules.size(); ++i) {
        const auto kept = before.constFind(capsules[i].at);
        // Both place and text must match. When 12 leaves the row 12, 15, 18, the numbers 15 and 18
        // move left, so their new places are painted. A number added at the end leaves the ones
        // before it untouched.
        if (kept != before.constEnd() && *kept == c.texts[i]) {
            paint[i] = false;
            before.erase(kept);
        } else {
            dirty += capsules[i].at;
        }
    }
    // Kept numbers were taken out above, so what remains are places that are now empty or hold
    // another text.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        dirty += it.key();
    dirty &= QRegion(m_still.rect());

    p.save();
    // From here on the units are whole device pixels, so each piece of the base goes back to
    // exactly where it came from. Source mode replaces the old pixels where blending would mix
    // with them.
    p.setWorldTransform(QTransform());
    p.setClipping(false);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : dirty)
        p.drawImage(r.topLeft(), m_base, r);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Set after the restoring, which may reach beyond the area. It cuts the numbers at the foot.
    p.setClipRect(area);
    for (int i = 0; i < capsules.size(); ++i) {
        if (!paint[i])
            continue;
        if (capsules[i].picture) {
            drawImageInBands(p, capsules[i].at.topLeft(), *capsules[i].picture);
        } else {
            p.save();
            p.setWorldTransform(canvas);
            p.setClipRect(clip, Qt::IntersectClip);
            p.translate(c.capsules[i].topLeft());
            paintCapsule(
                p, QRectF(QPointF(0, 0), c.capsules[i].size()), c.texts[i], color, emphasised);
            p.restore();
        }
    }
    p.restore();

    painted.rects.clear();
    for (const Capsule &capsule : capsules)
        painted.rects.append(capsule.at);
    // Cut to the capsules handled here, because the next call reads `rects` and `texts` by the
    // same index.
    painted.texts = c.texts.mid(0, capsules.size());
    painted.area = area;
    painted.color = color;
    painted.valid = true;
}

void PickupBoardView::paintCallOut(QPainter &p) const
{
    const double t = callOutProgress();
    p.save();
    // Needs a call-out number, which `paintBoard` checks first. Opacity is clamped because the
    // progress overshoots 1, while the scale further down uses the raw value: it grows from 0.4 to
    // about 1.06 and settles at 1.
    p.setOpacity(std::clamp(t, 0.0, 1.0));
    p.fillRect(QRectF(0, 0, CanvasWidth, CanvasHeight), QColor(0, 0, 0, 115));
    const QColor ready = boardColor(m_settings.readyColor);
    const QFont titleFont = boardFont(64, QFont::Bold);
    const QFont figures = boardFont(300, QFont::Black);
    const QFontMetricsF fm(figures);
    const double w = fm.horizontalAdvance(*m_flash) + 240;
    const double h = 300 + 80;
    const double total = 64 * 1.2 + 24 + h;
    // The title, the gap and the capsule are centred as one block: 76.8 + 24 + 380 = 480.8 units,
    // so it starts at 299.6.
    const double top = (CanvasHeight - total) / 2;
    p.setFont(titleFont);
    p.setPen(QColor(0, 0, 0, 90));
    const QRectF titleBox(0, top, CanvasWidth, 64 * 1.2);
    p.drawText(titleBox.translated(0, 3), Qt::AlignCenter, m_settings.readyTitle);
    p.setPen(Qt::white);
    p.drawText(titleBox, Qt::AlignCenter, m_settings.readyTitle);
    const QRectF capsule((CanvasWidth - w) / 2, top + 64 * 1.2 + 24, w, h);
    // Scaling about the capsule's centre lets it grow in place. The title is already drawn and
    // keeps its size.
    p.translate(capsule.center());
    const double scale = 0.4 + 0.6 * t;
    p.scale(scale, scale);
    p.translate(-capsule.center());
    p.setPen(Qt::NoPen);
    // Three faint layers, the largest first, add up to a soft shadow that is darkest next to the
    // capsule. The outermost is moved down by 24 and reaches 12 further on each side.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(capsule.translated(0, 8.0 * i).adjusted(-4.0 * i, 0, 4.0 * i, 4.0 * i),
                          h / 2 + 4 * i,
                          h / 2 + 4 * i);
    }
    p.setBrush(ready);
    p.drawRoundedRect(capsule, h / 2, h / 2);
    p.setFont(figures);
    p.setPen(Qt::white);
    p.drawText(capsule, Qt::AlignCenter, *m_flash);
    p.restore();
}

void PickupBoardView::paintBoard(QPainter &p, const QSizeF &size) const
{
    // The board is kept as a picture: its fixed parts (background, column frames and titles, the
    // bar) are painted once per change of the settings, the brand, the clock or the size, and a
    // change of the numbers paints again only the numbers of the columns whose numbers changed,
    // over the fixed parts copied back. Each frame (the call-out's animation among them) draws
    // the picture.
    const QSize pixels = size.toSize();
    if (pixels.isEmpty())
        return;
    if (!m_baseValid || m_base.size() != pixels) {
        if (m_base.size() != pixels)
            m_base = QImage(pixels, QImage::Format_RGB32);
        QPainter base(&m_base);
        paintBase(base, size);
        m_baseValid = true;
        // The copy below wipes the numbers from `m_still`, so the record of what it shows must be
        // forgotten too, or unchanged numbers would be skipped and stay missing.
        for (PaintedNumbers &painted : m_painted)
            painted = {};
        if (m_still.size() != pixels)
            m_still = QImage(pixels, QImage::Format_RGB32);
        // Both pictures have the same size and format, so the byte counts match. It is a real
        // copy: numbers painted on `m_still` never reach `m_base`, from which their places are
        // restored.
        std::memcpy(m_still.bits(), m_base.constBits(), size_t(m_base.sizeInBytes()));
    }
    const std::pair<const BoardLayout::Column *, QColor> columns[] = {
        {m_layout.cooking ? &*m_layout.cooking : nullptr, boardColor(m_settings.cookingColor)},
        {&m_layout.ready, boardColor(m_settings.readyColor)},
    };
    QPainter still;
    for (int i = 0; i < 2; ++i)
        if (const BoardLayout::Column *column = columns[i].first) {
            if (!still.isActive()) {
                still.begin(&m_still);
                onCanvas(still, size);
            }
            // The index picks the column's own record and the emphasised look of the ready column.
            // A preparing column switched off leaves its record as it is, but the changed frame
            // has already made the base, and with it both records, start afresh.
            paintNumbers(still, *column, columns[i].second, i == 1, m_painted[i]);
        }
    if (still.isActive())
        still.end();
    p.drawImage(QPointF(0, 0), m_still);
    if (!m_flash)
        return;
    // The call-out goes on the target and not into `m_still`, so its frames need no number painted
    // again and nothing has to be undone when it ends.
    p.save();
    onCanvas(p, size);
    paintCallOut(p);
    p.restore();
}

void PickupBoardView::paintBase(QPainter &p, const QSizeF &size) const
{
    const QColor background = boardColor(m_settings.background);
    // Fills the whole size before the canvas clip is set, so the margins beside the canvas get the
    // background too.
    p.fillRect(QRectF(QPointF(0, 0), size), background);
    p.save();
    onCanvas(p, size);

    if (m_layout.cooking)
        paintColumnFrame(p, *m_layout.cooking, boardColor(m_settings.cookingColor), false);
    paintColumnFrame(p, m_layout.ready, boardColor(m_settings.readyColor), true);

    p.fillRect(m_layout.bar, boardColor(m_settings.brandColor));
    if (!m_layout.logo.isEmpty() && m_logoUrl)
        if (const std::optional<QString> url = boardAbsUrl(*m_logoUrl))
            if (const std::optional<QImage> image = RemoteImages::instance().cached(*url))
                p.drawImage(m_layout.logo, *image);
    // The brand ends 24 units before the clock and is cut there by the clip, without an ellipsis.
    // The width stops at 0 if the logo leaves no room.
    const QRectF brand(m_layout.brandLeft,
                       m_layout.bar.top(),
                       std::max(0.0, m_layout.clock.left() - 24 - m_layout.brandLeft),
                       m_layout.bar.height());
    p.save();
    p.setClipRect(brand);
    p.setFont(boardFont(56, QFont::ExtraBold));
    p.setPen(Qt::white);
    p.drawText(brand, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_brand);
    p.restore();
    p.setFont(boardFont(56, QFont::Bold));
    p.setPen(withAlpha(Qt::white, 217));
    p.drawText(m_layout.clock, Qt::AlignRight | Qt::AlignVCenter, m_clockText);
    p.restore();
}

void PickupBoardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBoard(p, size());
}

} // namespace tovu
