#include "floor_shapes.h"

#include "api_json.h"
#include "api_menu.h"
#include "format.h"
#include "i18n.h"
#include "image_bands.h"
#include "kit_icons.h"
#include "remote_images.h"

#include "i18n/floor_l10n.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <QVarLengthArray>
#include <QWaitCondition>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace tovu {

namespace {

constexpr double Pi = std::numbers::pi;

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QColor lerp(const QColor &a, const QColor &b, double t)
{
    auto mix = [t](float x, float y) {
        return x + (y - x) * float(t);
    };
    return QColor::fromRgbF(mix(a.redF(), b.redF()),
                            mix(a.greenF(), b.greenF()),
                            mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// FF1C1C1E on light colours, white on dark ones.
QColor inkOn(const QColor &c)
{
    auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double luminance
        = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    return luminance > 0.5 ? argb(0xFF1C1C1E) : QColor(Qt::white);
}

QPen strokePen(const QColor &c, double width)
{
    QPen pen(c, width);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// ---- Text measuring: every line is measured at one reference size and drawn scaled, so a zoomed
// or shrunken plan never lays its texts out again.

constexpr int ReferencePx = 64;

QFont referenceFont(int weight, double letterSpacingPx, double px)
{
    QFont f;
    f.setPixelSize(ReferencePx);
    f.setWeight(QFont::Weight(weight));
    if (letterSpacingPx != 0 && px > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacingPx * ReferencePx / px);
    return f;
}

// A line shaped once at the reference size: its glyphs, where they stand and its measures. It is
// drawn at any size by scaling the positions and taking the glyphs from the font at the size the
// line lands at on the device, so no line is shaped twice.
struct ShapedLine
{
    struct Run
    {
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions; // at the reference size, from the line's top left
    };
    QList<Run> runs;
    double width = 0;  // at the reference size
    double ascent = 0; // at the reference size
    double height = 0; // ascent + descent at the reference size
};

// Bumped by dropShapeCaches: every thread's own caches are forgotten at their next use.
std::atomic<quint64> shapeCacheGeneration{0};

// A line's glyphs belong to fonts of the thread that shaped it (a font engine serves one thread),
// so each painting thread keeps its own lines.
using ShapedLines = QHash<QString, ShapedLine>;
ShapedLines &shapedLines()
{
    thread_local ShapedLines cache;
    thread_local quint64 generation = 0;
    const quint64 now = shapeCacheGeneration.load(std::memory_order_acquire);
    if (generation != now) {
        cache.clear();
        generation = now;
    }
    return cache;
}

// Whether a text is all Latin or Cyrillic letters, digits, blanks and common signs: it needs no
// joining, reordering or marks, and its glyphs and advances can come from the font directly.
bool plainText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0x24F && u != 0xAD)
                           || (u >= 0x400 && u <= 0x4FF);
        if (!plain)
            return false;
    }
    return !text.isEmpty();
}

// The reference font of a weight as a raw font, once per thread and application font.
QRawFont plainFont(int weight)
{
    thread_local QHash<QString, QRawFont> fonts;
    const QFont font = referenceFont(weight, 0, 0);
    const QString key = font.key();
    if (const auto it = fonts.constFind(key); it != fonts.constEnd())
        return *it;
    if (fonts.size() > 64)
        fonts.clear();
    return *fonts.insert(key, QRawFont::fromFont(font));
}

// A plain text shaped straight from the font: its glyphs at their kerned advances on one
// baseline. False when the font lacks one of its glyphs (a fallback font would draw it).
bool shapePlain(const ShapeTextLine &line, ShapedLine &out)
{
    const QRawFont font = plainFont(line.weight);
    if (!font.isValid())
        return false;
    QList<quint32> glyphs = font.glyphIndexesForString(line.text);
    if (glyphs.size() != line.text.size() || glyphs.contains(0u))
        return false;
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double x = 0;
    for (const QPointF &advance : advances) {
        positions.append(QPointF(x, font.ascent()));
        x += advance.x();
    }
    out.width = x;
    out.ascent = font.ascent();
    out.height = font.ascent() + font.descent();
    out.runs.append({font, std::move(glyphs), std::move(positions)});
    return true;
}

const ShapedLine &shaped(const ShapeTextLine &line)
{
    ShapedLines &cache = shapedLines();
    const QString key
        = line.text + QChar(0x1F) + QString::number(line.weight) + QChar(0x1F)
          + QString::number(line.letterSpacing == 0 ? 0 : line.letterSpacing / line.px);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() > 8192)
        cache.clear();
    // Most lines of a plan (numbers, amounts, Latin and Cyrillic names) take the short way.
    if (ShapedLine plainLine;
        line.letterSpacing == 0 && plainText(line.text) && shapePlain(line, plainLine))
        return *cache.insert(key, std::move(plainLine));
    QTextLayout layout(line.text, referenceFont(line.weight, line.letterSpacing, line.px));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    ShapedLine shapedLine;
    if (l.isValid()) {
        shapedLine.width = l.naturalTextWidth();
        shapedLine.ascent = l.ascent();
        shapedLine.height = l.ascent() + l.descent();
        // A right-to-left line stands at the right end of its (unbounded) width: the positions
        // are taken from the text's own left edge.
        const QPointF from(l.naturalTextRect().left(), l.y());
        for (const QGlyphRun &run : layout.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            for (QPointF &at : positions)
                at -= from;
            shapedLine.runs.append({run.rawFont(), run.glyphIndexes(), std::move(positions)});
        }
    }
    if (shapedLine.height <= 0) {
        const QFontMetricsF fm(referenceFont(line.weight, line.letterSpacing, line.px));
        shapedLine.ascent = fm.ascent();
        shapedLine.height = fm.ascent() + fm.descent();
    }
    return *cache.insert(key, std::move(shapedLine));
}

double lineWidth(const ShapeTextLine &line)
{
    return shaped(line).width * line.px / ReferencePx;
}

// A font at a whole pixel size, made once per thread: it keeps the font engine, and with it the
// glyphs it has drawn.
const QRawFont &fontAtSize(const QRawFont &font, int pixels)
{
    thread_local QHash<QString, QRawFont> fonts;
    const QString key = font.familyName() + QChar(0x1F) + font.styleName() + QChar(0x1F)
                        + QString::number(font.weight()) + QChar(0x1F)
                        + QString::number(int(font.style())) + QChar(0x1F)
                        + QString::number(pixels);
    if (const auto it = fonts.constFind(key); it != fonts.constEnd())
        return *it;
    if (fonts.size() > 512)
        fonts.clear();
    QRawFont sized = font;
    sized.setPixelSize(pixels);
    return *fonts.insert(key, sized);
}

// Draws the column centred at `centre`, shrunk by `fit`. Each line is drawn with the font at the
// whole pixel size it lands at on the device (a zoomed plan included), so glyphs come from the
// font engine's cache instead of being scaled shapes.
void drawColumn(QPainter &p,
                const QList<ShapeTextLine> &lines,
                const QPointF &centre,
                double fit,
                const QColor &color)
{
    if (lines.isEmpty() || fit <= 0)
        return;
    const QTransform world = p.worldTransform();
    const double deviceScale = std::hypot(world.m11(), world.m12());
    if (!(deviceScale > 0) || !std::isfinite(deviceScale))
        return;
    // The world's turn without its scale: text is laid out in device pixels along it.
    const QTransform turn(world.m11() / deviceScale,
                          world.m12() / deviceScale,
                          world.m21() / deviceScale,
                          world.m22() / deviceScale,
                          0,
                          0);
    const QSizeF natural = textColumnSize(lines);
    double y = -natural.height() / 2;
    p.save();
    QGlyphRun glyphs;
    for (const ShapeTextLine &line : lines) {
        const double box = line.px * line.lineHeight;
        const double devicePx = line.px * fit * deviceScale;
        if (!line.text.isEmpty() && line.px > 0 && devicePx >= 1 && devicePx < 4096) {
            const int pixels = int(std::lround(devicePx));
            const ShapedLine &shape = shaped(line);
            const double k = double(pixels) / ReferencePx;
            const double lineTop = (y + box / 2) * fit; // the line's middle, before the turn
            const QPointF origin = world.map(centre + QPointF(0, lineTop));
            p.setWorldTransform(turn * QTransform::fromTranslate(origin.x(), origin.y()));
            p.setPen(withOpacity(color, color.alphaF() * line.opacity));
            const QPointF topLeft(-shape.width * k / 2, -shape.height * k / 2);
            for (const ShapedLine::Run &run : shape.runs) {
                QList<QPointF> positions = run.positions;
                for (QPointF &at : positions)
                    at *= k;
                glyphs.setRawFont(fontAtSize(run.font, pixels));
                glyphs.setGlyphIndexes(run.glyphs);
                glyphs.setPositions(positions);
                p.drawGlyphRun(topLeft, glyphs);
            }
        }
        y += box;
    }
    p.restore();
}

// ---- Shadows: a blurred picture per size and shape, made once and kept.

// An alpha plane of `w` × `h` bytes, row by row.
struct AlphaPlane
{
    int w = 0;
    int h = 0;
    std::vector<uchar> a;
    uchar *row(int y) { return a.data() + size_t(y) * size_t(w); }
    const uchar *row(int y) const { return a.data() + size_t(y) * size_t(w); }
};

// Three box blurs of the alpha channel approximate a Gaussian of `sigma`. Each box is 2r + 1 wide,
// with nothing beyond the edges; both directions walk the rows in memory order.
void blurAlpha(AlphaPlane &img, double sigma)
{
    const int r = std::max(1, int(std::lround(sigma * 0.9)));
    const int w = img.w;
    const int h = img.h;
    const int span = 2 * r + 1;
    std::vector<int> line(static_cast<size_t>(w));
    auto horizontal = [&] {
        for (int y = 0; y < h; ++y) {
            uchar *row = img.row(y);
            std::copy(row, row + w, line.begin());
            int sum = 0;
            for (int i = 0; i <= r && i < w; ++i)
                sum += line[size_t(i)];
            for (int i = 0; i < w; ++i) {
                row[i] = uchar(sum / span);
                const int out = i - r;
                const int in = i + r + 1;
                sum += (in < w ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
            }
        }
    };
    std::vector<uchar> source(img.a.size());
    std::vector<int> sums(static_cast<size_t>(w));
    auto vertical = [&] {
        source = img.a;
        auto src = [&](int y) {
            return source.data() + size_t(y) * size_t(w);
        };
        std::fill(sums.begin(), sums.end(), 0);
        for (int i = 0; i <= r && i < h; ++i)
            for (int x = 0; x < w; ++x)
                sums[size_t(x)] += src(i)[x];
        for (int y = 0; y < h; ++y) {
            uchar *row = img.row(y);
            const uchar *in = y + r + 1 < h ? src(y + r + 1) : nullptr;
            const uchar *out = y - r >= 0 ? src(y - r) : nullptr;
            for (int x = 0; x < w; ++x) {
                int &sum = sums[size_t(x)];
                row[x] = uchar(sum / span);
                sum += (in ? in[x] : 0) - (out ? out[x] : 0);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        horizontal();
        vertical();
    }
}

// `small` stretched to `w` × `h` with linear filtering (pixel centres aligned).
AlphaPlane stretched(const AlphaPlane &small, int w, int h)
{
    const double fx = double(small.w) / w;
    const double fy = double(small.h) / h;
    struct Tap
    {
        int i0, i1;
        int t; // weight of i1 in 1/256
    };
    auto taps = [](int n, int from, double f) {
        std::vector<Tap> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double u = std::clamp((i + 0.5) * f - 0.5, 0.0, double(from - 1));
            const int i0 = int(u);
            out[size_t(i)] = {i0, std::min(i0 + 1, from - 1), int(std::lround((u - i0) * 256))};
        }
        return out;
    };
    const std::vector<Tap> xs = taps(w, small.w, fx);
    const std::vector<Tap> ys = taps(h, small.h, fy);
    std::vector<int> wide(size_t(small.h) * size_t(w));
    for (int y = 0; y < small.h; ++y) {
        const uchar *row = small.row(y);
        int *to = wide.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const Tap &t = xs[size_t(x)];
            to[x] = row[t.i0] * (256 - t.t) + row[t.i1] * t.t;
        }
    }
    AlphaPlane out{w, h, std::vector<uchar>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y) {
        const Tap &t = ys[size_t(y)];
        const int *a = wide.data() + size_t(t.i0) * size_t(w);
        const int *b = wide.data() + size_t(t.i1) * size_t(w);
        uchar *row = out.row(y);
        for (int x = 0; x < w; ++x)
            row[x] = uchar((a[x] * (256 - t.t) + b[x] * t.t + (1 << 15)) >> 16);
    }
    return out;
}

constexpr int MaxShadowSide = 2048;
constexpr int ShadowCacheKiB = 16 * 1024;

// The shadows and the pieces below are shared by the threads that paint bands of one plan: they
// are looked up and kept under this lock, and handed out as copies (the pixels stay shared).
QMutex &keptPicturesLock()
{
    static QMutex lock;
    return lock;
}

// Kept pictures, and the ones some thread is making now: a thread that needs one of those waits
// for it rather than making it a second time.
template<typename Key>
struct PictureShelf
{
    explicit PictureShelf(int maxKiB)
        : cache(maxKiB)
    {}
    QCache<Key, QImage> cache;
    QSet<Key> making;
    QWaitCondition made;
};

// The kept picture of `key`, or the one `make` makes (a null one when there is none to make);
// kept when it is not too large for the shelf.
template<typename Key, typename Make>
QImage shelved(PictureShelf<Key> &shelf, const Key &key, Make &&make)
{
    {
        QMutexLocker lock(&keptPicturesLock());
        for (;;) {
            if (const QImage *kept = shelf.cache.object(key))
                return *kept;
            if (!shelf.making.contains(key))
                break;
            shelf.made.wait(&keptPicturesLock());
        }
        shelf.making.insert(key);
    }
    struct Done
    {
        PictureShelf<Key> &shelf;
        const Key &key;
        QImage picture;
        ~Done()
        {
            const QMutexLocker lock(&keptPicturesLock());
            shelf.making.remove(key);
            const qint64 kiB = std::max<qint64>(1, picture.sizeInBytes() / 1024);
            if (!picture.isNull() && kiB <= shelf.cache.maxCost())
                shelf.cache.insert(key, new QImage(picture), qsizetype(kiB));
            shelf.made.wakeAll();
        }
    } done{shelf, key, {}};
    done.picture = make();
    return done.picture;
}

PictureShelf<QString> &shadowShelf()
{
    static PictureShelf<QString> shelf(ShadowCacheKiB);
    return shelf;
}

// Draws the picture that shadowImage keeps: `w` × `h` is the turned box, `pad` the margin.
QImage makeShadow(const QSizeF &size,
                  double radius,
                  bool circle,
                  double blur,
                  double opacity,
                  const QTransform &turn,
                  int w,
                  int h,
                  int pad)
{
    const int fullW = w + 2 * pad;
    const int fullH = h + 2 * pad;
    // The blur's sigma stays at 1.5 pixels or more of the fraction: enough for a soft shadow.
    const int shrink = std::clamp(int(blur / 2 / 1.5), 1, std::min(fullW, fullH));
    const int maskW = (fullW + shrink - 1) / shrink;
    const int maskH = (fullH + shrink - 1) / shrink;
    QImage mask(maskW, maskH, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.setPen(Qt::NoPen);
        mp.setBrush(Qt::black);
        if (shrink > 1)
            mp.scale(1.0 / shrink, 1.0 / shrink);
        mp.translate(fullW / 2.0, fullH / 2.0);
        mp.setWorldTransform(turn, true);
        const QRectF r(QPointF(-size.width() / 2, -size.height() / 2), size);
        if (circle) {
            const double d = std::min(r.width(), r.height());
            mp.drawEllipse(QRectF(-d / 2, -d / 2, d, d));
        } else {
            mp.drawRoundedRect(r, radius, radius);
        }
    }
    AlphaPlane plane{maskW, maskH, std::vector<uchar>(size_t(maskW) * size_t(maskH))};
    for (int y = 0; y < maskH; ++y)
        std::copy_n(mask.constScanLine(y), maskW, plane.row(y));
    blurAlpha(plane, blur / 2 / shrink);
    if (shrink > 1)
        plane = stretched(plane, fullW, fullH);
    // Black with the blurred alpha at the shadow's opacity, premultiplied: it is then copied
    // without an opacity of the painter's, which Qt blends far more slowly.
    QImage shadow(fullW, fullH, QImage::Format_ARGB32_Premultiplied);
    const int scale = std::clamp(qRound(opacity * 256), 0, 256);
    for (int y = 0; y < fullH; ++y) {
        auto *to = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        const uchar *from = plane.row(y);
        for (int x = 0; x < fullW; ++x)
            to[x] = QRgb((from[x] * scale) >> 8) << 24;
    }
    // A shadow too large to keep is not drawn either.
    if (shadow.sizeInBytes() / 1024 > ShadowCacheKiB)
        return QImage();
    return shadow;
}

// The shadow of a box of `size` pixels (rounded corners of `radius`, or a circle) turned by
// `turn` about its centre, blurred by `blur`, at `opacity`, as a black picture with `pad` pixels
// around the turned box. None (a null picture) for sizes no screen shows. A wide blur (a zoomed
// plan) is worked out at a fraction of the size and stretched: it holds no detail that the
// fraction loses.
QImage shadowImage(const QSizeF &size,
                   double radius,
                   bool circle,
                   double blur,
                   double opacity,
                   const QTransform &turn,
                   int &pad)
{
    const QSizeF turned = turn.mapRect(QRectF(QPointF(0, 0), size)).size();
    const int w = int(std::ceil(turned.width()));
    const int h = int(std::ceil(turned.height()));
    const int b = std::max(1, int(std::ceil(blur)));
    pad = (b * 3 + 1) / 2; // the blur's sigma is half of it: three sigmas hold all that shows
    if (!(size.width() > 0) || !(size.height() > 0) || w <= 0 || h <= 0 || w > MaxShadowSide
        || h > MaxShadowSide || b > MaxShadowSide)
        return QImage();
    const QString key = QStringLiteral("%1x%2r%3b%4%5")
                            .arg(size.width(), 0, 'g', 6)
                            .arg(size.height(), 0, 'g', 6)
                            .arg(qRound(radius * 4))
                            .arg(b)
                            .arg(circle ? QLatin1Char('c') : QLatin1Char('r'))
                        + QString::number(qRound(opacity * 255)) + QLatin1Char('t')
                        + QString::number(qRound(turn.m11() * 10000)) + QLatin1Char(',')
                        + QString::number(qRound(turn.m12() * 10000));
    return shelved(shadowShelf(), key, [&] {
        return makeShadow(size, radius, circle, blur, opacity, turn, w, h, pad);
    });
}

// The scale from the painter's coordinates to device pixels (1 when it is not a plain one).
double deviceScaleOf(const QPainter &p)
{
    const QTransform &m = p.deviceTransform();
    const double s = std::hypot(m.m11(), m.m12());
    return std::isfinite(s) && s > 0 ? s : 1;
}

void paintShadow(QPainter &p,
                 const QRectF &box,
                 double radius,
                 bool circle,
                 double opacity,
                 double offsetY,
                 double blur)
{
    // Made at the device's resolution and turn, so that a zoomed plan shows a smooth shadow and
    // a turned one is copied straight, without a transformed blend.
    const QTransform &device = p.deviceTransform();
    if (device.type() > QTransform::TxShear)
        return;
    const double s = deviceScaleOf(p);
    const QTransform turn(
        device.m11() / s, device.m12() / s, device.m21() / s, device.m22() / s, 0, 0);
    int pad = 0;
    const QImage shadow
        = shadowImage(box.size() * s, radius * s, circle, blur * s, opacity, turn, pad);
    if (shadow.isNull())
        return;
    // Copied onto whole device pixels, wherever the plan is panned to.
    const QPointF centre = device.map(box.center() + QPointF(0, offsetY));
    const QTransform world = p.worldTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    drawImageInBands(p,
                     QPoint(int(std::floor(centre.x() - shadow.width() / 2.0 + 0.5)),
                            int(std::floor(centre.y() - shadow.height() / 2.0 + 0.5))),
                     shadow);
    p.setWorldTransform(world);
}

// ---- Pieces: what repeats from item to item (a chair, a table's box with its shadow, a state
// icon, a decor object without its label) is painted once per look, size and turn on the device
// into a picture of its own, and copied from then on. A copy lands on whole device pixels; by the
// rules of painting one picture over another it shows the same as painting the piece in place.

constexpr int MaxPieceSide = 1024;
constexpr int PieceCacheKiB = 48 * 1024;

// The look of a piece as raw bytes: equal keys paint alike.
class PieceKey
{
public:
    explicit PieceKey(char kind)
    {
        m_bytes.reserve(96);
        m_bytes.append(kind);
    }
    PieceKey &operator<<(double v) { return raw(&v, sizeof v); }
    PieceKey &operator<<(qint64 v) { return raw(&v, sizeof v); }
    PieceKey &operator<<(const QColor &c)
    {
        const quint64 v = c.rgba64();
        return raw(&v, sizeof v);
    }
    PieceKey &operator<<(const QSizeF &size) { return *this << size.width() << size.height(); }
    PieceKey &operator<<(const QString &s)
    {
        *this << qint64(s.size());
        return raw(s.constData(), s.size() * qsizetype(sizeof(QChar)));
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    PieceKey &raw(const void *data, qsizetype n)
    {
        m_bytes.append(static_cast<const char *>(data), n);
        return *this;
    }
    QByteArray m_bytes;
};

PictureShelf<QByteArray> &pieceShelf()
{
    static PictureShelf<QByteArray> shelf(PieceCacheKiB);
    return shelf;
}

// The pieces this thread has copied lately, so that the painting threads of one plan do not
// queue at the shared cache's lock for every chair. They are forgotten with the shared ones.
struct ThreadPieces
{
    quint64 generation = 0;
    qint64 bytes = 0;
    QHash<QByteArray, QImage> pictures;
};

ThreadPieces &threadPieces()
{
    thread_local ThreadPieces kept;
    const quint64 now = shapeCacheGeneration.load(std::memory_order_acquire);
    if (kept.generation != now) {
        kept.pictures.clear();
        kept.bytes = 0;
        kept.generation = now;
    }
    return kept;
}

QImage threadPiece(const QByteArray &key)
{
    return threadPieces().pictures.value(key);
}

void keepThreadPiece(const QByteArray &key, const QImage &picture)
{
    constexpr qint64 MaxThreadPieceBytes = 16 << 20;
    ThreadPieces &kept = threadPieces();
    if (kept.pictures.contains(key))
        return;
    if (kept.bytes + picture.sizeInBytes() > MaxThreadPieceBytes) {
        kept.pictures.clear();
        kept.bytes = 0;
    }
    kept.pictures.insert(key, picture);
    kept.bytes += picture.sizeInBytes();
}

// A square piece's picture turned clockwise by `turns` quarter turns about its centre, kept by
// this thread.
QImage turnedPiece(const QImage &picture, int turns)
{
    struct Turned
    {
        quint64 generation = 0;
        QHash<QPair<qint64, int>, QImage> pictures;
    };
    thread_local Turned kept;
    const quint64 now = shapeCacheGeneration.load(std::memory_order_acquire);
    if (kept.generation != now || kept.pictures.size() > 512) {
        kept.pictures.clear();
        kept.generation = now;
    }
    const QPair<qint64, int> key(picture.cacheKey(), turns);
    if (const auto it = kept.pictures.constFind(key); it != kept.pictures.constEnd())
        return *it;
    return *kept.pictures.insert(key, picture.transformed(QTransform().rotate(90.0 * turns)));
}

// Above 0 while this thread paints a piece's picture: what it holds is painted straight into it.
thread_local int makingPiece = 0;

// A piece's picture and where its top left lands on the device, in device pixels.
struct PlacedPiece
{
    QImage picture;
    QPoint at;
};

// The picture of a piece that `paint` paints (in the painter's coordinates, all of it inside
// `bounds`), made when no thread has made it yet, and where it lands. None when the painter's
// device transform is not a plain scale, turn and move, or the piece is too large to keep: the
// caller then paints it straight onto the painter.
template<typename Paint>
std::optional<PlacedPiece> placePiece(QPainter &p,
                                      PieceKey key,
                                      const QRectF &bounds,
                                      Paint &&paint)
{
    const QTransform &device = p.deviceTransform();
    const double s = std::hypot(device.m11(), device.m12());
    const double eps = 1e-9 * std::max(1.0, s);
    const bool similar = device.type() <= QTransform::TxRotate
                         && std::abs(device.m11() - device.m22()) <= eps
                         && std::abs(device.m12() + device.m21()) <= eps;
    if (makingPiece > 0 || !similar || !(s > 0) || !std::isfinite(s) || !bounds.isValid()
        || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform linear(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0);
    const QPointF anchor = bounds.center();
    const QRectF reach = linear.mapRect(bounds.translated(-anchor));
    if (!(reach.width() < MaxPieceSide - 4) || !(reach.height() < MaxPieceSide - 4))
        return std::nullopt;
    // The anchor sits on a pixel corner of the picture, one pixel in from what the piece reaches.
    const int left = int(std::floor(reach.left())) - 1;
    const int top = int(std::floor(reach.top())) - 1;
    const int w = int(std::ceil(reach.right())) + 1 - left;
    const int h = int(std::ceil(reach.bottom())) + 1 - top;
    if (qint64(w) * h * 4 / 1024 > PieceCacheKiB)
        return std::nullopt;
    key << device.m11() << device.m12() << p.opacity() << qint64(p.renderHints());
    QImage picture = threadPiece(key.bytes());
    if (picture.isNull()) {
        picture = shelved(pieceShelf(), key.bytes(), [&] {
            QImage made(w, h, QImage::Format_ARGB32_Premultiplied);
            made.fill(Qt::transparent);
            QPainter q(&made);
            q.setRenderHints(p.renderHints());
            q.setOpacity(p.opacity());
            q.setWorldTransform(QTransform::fromTranslate(-anchor.x(), -anchor.y()) * linear
                                * QTransform::fromTranslate(-left, -top));
            ++makingPiece;
            paint(q);
            --makingPiece;
            return made;
        });
        keepThreadPiece(key.bytes(), picture);
    }
    const QPointF at = device.map(anchor);
    return PlacedPiece{
        picture, QPoint(int(std::floor(at.x() + 0.5)) + left, int(std::floor(at.y() + 0.5)) + top)};
}

// The painter's device when it is a picture whose pixels can be written directly: premultiplied,
// its own, painted without a clip and by laying colours over.
QImage *plainImageOf(QPainter &p)
{
    QPaintDevice *device = p.device();
    if (!device || device->devType() != QInternal::Image || p.hasClipping()
        || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied && image->isDetached() ? image
                                                                                         : nullptr;
}

// Each channel of `pixel` times `alpha` / 255, rounded as Qt rounds.
inline QRgb byteMul(QRgb pixel, uint alpha)
{
    quint64 t = ((quint64(pixel) | (quint64(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * alpha;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint(t) | uint(t >> 24);
}

// One row of `source` laid over `target` (source over, premultiplied): the same arithmetic as the
// painter's own, four pixels at a time.
void blendRow(QRgb *target, const QRgb *source, int n)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(-1);
    const __m128i alphaMask = _mm_set1_epi32(int(0xff000000));
    const __m128i colorMask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
        const __m128i alpha = _mm_and_si128(s, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff)
            continue; // all clear
        auto *to = reinterpret_cast<__m128i *>(target + x);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xffff) {
            _mm_storeu_si128(to, s); // all opaque
            continue;
        }
        // 255 - alpha in both 16-bit halves of each pixel.
        __m128i inverse = _mm_srli_epi32(_mm_xor_si128(s, full), 24);
        inverse = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
        const __m128i d = _mm_loadu_si128(to);
        __m128i ag = _mm_srli_epi16(d, 8);
        __m128i rb = _mm_and_si128(d, colorMask);
        ag = _mm_mullo_epi16(ag, inverse);
        rb = _mm_mullo_epi16(rb, inverse);
        rb = _mm_add_epi16(rb, _mm_srli_epi16(rb, 8));
        ag = _mm_add_epi16(ag, _mm_srli_epi16(ag, 8));
        rb = _mm_add_epi16(rb, half);
        ag = _mm_add_epi16(ag, half);
        rb = _mm_srli_epi16(rb, 8);
        ag = _mm_andnot_si128(colorMask, ag);
        _mm_storeu_si128(to, _mm_add_epi32(s, _mm_or_si128(ag, rb)));
    }
#endif
    for (; x < n; ++x) {
        const QRgb c = source[x];
        const uint alpha = qAlpha(c);
        if (alpha == 255)
            target[x] = c;
        else if (alpha != 0)
            target[x] = c + byteMul(target[x], 255 - alpha);
    }
}

// `source` laid over `target` at `at`, cut at the target's edges.
void blendOnto(QImage &target, const QPoint &at, const QImage &source)
{
    const QRect into = QRect(at, source.size()).intersected(target.rect());
    if (into.isEmpty())
        return;
    const int fromX = into.left() - at.x();
    const int fromY = into.top() - at.y();
    for (int y = 0; y < into.height(); ++y)
        blendRow(reinterpret_cast<QRgb *>(target.scanLine(into.top() + y)) + into.left(),
                 reinterpret_cast<const QRgb *>(source.constScanLine(fromY + y)) + fromX,
                 into.width());
}

// Copies placed pieces in their order onto the painter, under one change of its transform. A copy
// lands on whole device pixels; by the rules of painting one picture over another it shows the
// same as painting the piece in place.
void drawPlaced(QPainter &p, const PlacedPiece *pieces, qsizetype count)
{
    if (count <= 0)
        return;
    // Onto a picture of our own the pieces are laid on its pixels directly.
    if (QImage *image = plainImageOf(p)) {
        bool plain = true;
        for (qsizetype i = 0; i < count && plain; ++i)
            plain = pieces[i].picture.format() == QImage::Format_ARGB32_Premultiplied;
        if (plain) {
            for (qsizetype i = 0; i < count; ++i)
                blendOnto(*image, pieces[i].at, pieces[i].picture);
            return;
        }
    }
    const QTransform world = p.worldTransform();
    const double opacity = p.opacity();
    // Device pixels: the world undoes the device's pixel ratio.
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    p.setOpacity(1);
    for (qsizetype i = 0; i < count; ++i)
        drawImageInBands(p, pieces[i].at, pieces[i].picture);
    p.setOpacity(opacity);
    p.setWorldTransform(world);
}

// Paints `paint` through the piece's picture when it can, else straight onto the painter.
template<typename Paint>
void paintPiece(QPainter &p, PieceKey key, const QRectF &bounds, Paint &&paint)
{
    if (const std::optional<PlacedPiece> placed = placePiece(p, std::move(key), bounds, paint))
        drawPlaced(p, &*placed, 1);
    else
        paint(p);
}

QRectF circleIn(const QRectF &box)
{
    const double d = std::min(box.width(), box.height());
    return QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
}

// ---- Chairs

void paintChair(
    QPainter &p, const ChairSpot &chair, double depth, const QColor &fill, const QColor &edge)
{
    const double w = chair.width;
    const double d = depth;
    const double outer = std::min(0.55 * d, w / 2);
    const double inner = std::min(0.2 * d, w / 2);
    QPainterPath path;
    const double l = -w / 2, r = w / 2, t = -d / 2, b = d / 2;
    path.moveTo(l, t + outer);
    path.arcTo(QRectF(l, t, 2 * outer, 2 * outer), 180, -90);
    path.lineTo(r - outer, t);
    path.arcTo(QRectF(r - 2 * outer, t, 2 * outer, 2 * outer), 90, -90);
    path.lineTo(r, b - inner);
    path.arcTo(QRectF(r - 2 * inner, b - 2 * inner, 2 * inner, 2 * inner), 0, -90);
    path.lineTo(l + inner, b);
    path.arcTo(QRectF(l, b - 2 * inner, 2 * inner, 2 * inner), 270, -90);
    path.closeSubpath();
    p.save();
    p.translate(chair.point);
    p.rotate(chair.angle * 180 / Pi);
    p.setPen(strokePen(edge, 1));
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

// ---- Icons drawn on tables

KitIcon lateIcon(const QColor &cutOut)
{
    return KitIcon([cutOut](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setBrush(cutOut);
        p.drawRoundedRect(QRectF(10.8, 6, 2.4, 8), 1.2, 1.2);
        p.drawEllipse(QPointF(12, 17), 1.4, 1.4);
    });
}

KitIcon readyIcon(const QColor &cutOut)
{
    return KitIcon([cutOut](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        QPen pen(cutOut, 2.4);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{7.5, 12.3}, {10.7, 15.4}, {16.6, 9.2}}));
    });
}

// ---- Decor painters

void paintHalf(
    QPainter &p, const QRectF &box, const QColor &fill, const QColor &stroke, double width)
{
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    path.arcTo(QRectF(box.left(), box.top(), box.width(), 2 * box.height()), 180, -180);
    path.closeSubpath();
    p.setPen(strokePen(stroke, width));
    p.setBrush(fill);
    p.drawPath(path);
}

void paintWindow(QPainter &p, const QRectF &box, double s)
{
    const double w = box.width();
    const double h = box.height();
    p.fillRect(box, argb(0xFF1B2A33));
    QPen line(argb(0xFF7DD3FC), std::max(1.0, 1.6 * s));
    p.setPen(line);
    if (w >= h) {
        p.drawLine(QPointF(box.left(), box.top() + 0.3 * h),
                   QPointF(box.right(), box.top() + 0.3 * h));
        p.drawLine(QPointF(box.left(), box.top() + 0.7 * h),
                   QPointF(box.right(), box.top() + 0.7 * h));
    } else {
        p.drawLine(QPointF(box.left() + 0.3 * w, box.top()),
                   QPointF(box.left() + 0.3 * w, box.bottom()));
        p.drawLine(QPointF(box.left() + 0.7 * w, box.top()),
                   QPointF(box.left() + 0.7 * w, box.bottom()));
    }
    const double post = windowPostLength(box.size(), s);
    const QColor postColor = argb(0xFF8A8A94);
    if (w >= h) {
        p.fillRect(QRectF(box.left(), box.top(), post, h), postColor);
        p.fillRect(QRectF(box.right() - post, box.top(), post, h), postColor);
    } else {
        p.fillRect(QRectF(box.left(), box.top(), w, post), postColor);
        p.fillRect(QRectF(box.left(), box.bottom() - post, w, post), postColor);
    }
}

void paintDoor(QPainter &p, const QRectF &box, double s)
{
    const double w = box.width();
    const double h = box.height();
    p.fillRect(box, argb(0xFF212126));
    const double b = std::min(4 * s, w / 6);
    p.fillRect(QRectF(box.left(), box.top(), b, h), argb(0xFF6A6A74));
    p.fillRect(QRectF(box.right() - b, box.top(), b, h), argb(0xFF6A6A74));
    const double r = std::max(0.0, w - 2 * b);
    const QPointF hinge(box.left() + b, box.top() + h);
    QPen leaf(argb(0xFFC9A27A), std::max(1.2, 2.2 * s));
    leaf.setCapStyle(Qt::RoundCap);
    p.setPen(leaf);
    p.drawLine(hinge, hinge + QPointF(0, r));
    QPainterPath swing;
    swing.moveTo(hinge + QPointF(r, 0));
    swing.arcTo(QRectF(hinge.x() - r, hinge.y() - r, 2 * r, 2 * r), 0, -90);
    p.setPen(QPen(argb(0x99C9A27A), std::max(1.0, 1.2 * s)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(swing);
}

void paintPlant(QPainter &p, const QRectF &box, double s)
{
    const double r = std::min(box.width(), box.height()) / 2;
    const QPointF c = box.center();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
    p.drawEllipse(c + QPointF(0, 2 * s), 0.92 * r, 0.92 * r);
    const QColor leaves[] = {argb(0xFF2F855A), argb(0xFF38A169), argb(0xFF48BB78)};
    const int counts[] = {7, 5};
    const double lengths[] = {0.95 * r, 0.6 * r};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < counts[i]; ++j) {
            const double len = lengths[i];
            p.save();
            p.translate(c);
            p.rotate((2 * Pi * j / counts[i] + 0.4 * i) * 180 / Pi);
            p.setBrush(leaves[(i + j) % 3]);
            p.drawEllipse(QRectF(0, -0.2 * len, len, 0.4 * len));
            p.restore();
        }
    }
    p.setBrush(argb(0xFF8B5E3C));
    p.drawEllipse(c, 0.18 * r, 0.18 * r);
}

const QColor SelectionBlue = QColor::fromRgba(0xFF0A84FF);

} // namespace

QColor pressedOver(const QColor &fill)
{
    // White at alpha 0x26 painted over the colour (source over).
    const double a = 0x26 / 255.0;
    const double under = fill.alphaF() * (1 - a);
    const double alpha = a + under;
    auto channel = [&](double c) {
        return (1.0 * a + c * under) / alpha;
    };
    return QColor::fromRgbF(float(channel(fill.redF())),
                            float(channel(fill.greenF())),
                            float(channel(fill.blueF())),
                            float(alpha));
}

// ---- Chairs

double shapeOverhang(double scale)
{
    // Chairs reach 14 s beyond the box; a shadow 1.5 × 8 s of blur and 3 s of offset.
    return 15 * scale + 3;
}

QList<ChairSpot> chairSpots(qint64 seats, bool round, const QSizeF &box, double scale)
{
    QList<ChairSpot> out;
    const int n = int(std::clamp<qint64>(seats, 0, MaxChairs));
    if (n == 0)
        return out;
    const double depth = 11 * scale;
    const double gap = 3 * scale;
    const double widest = 26 * scale;
    const double bw = box.width();
    const double bh = box.height();
    const QPointF centre(bw / 2, bh / 2);
    if (round) {
        const double radius = std::min(bw, bh) / 2 + gap + depth / 2;
        const double width = std::min(widest, 0.7 * 2 * Pi * radius / n);
        for (int i = 0; i < n; ++i) {
            const double theta = 2 * Pi * i / n - Pi / 2;
            out.append({centre + QPointF(radius * std::cos(theta), radius * std::sin(theta)),
                        theta + Pi / 2,
                        width});
        }
        return out;
    }
    const bool horizontal = bw >= bh;
    const double longSide = horizontal ? bw : bh;
    const double shortSide = horizontal ? bh : bw;
    int ends = 0;
    if (n == 1) {
        ends = 0;
    } else if (shortSide > 0 && longSide / shortSide < 1.3 && n == 4) {
        ends = 2;
    } else {
        const double unit = 30 * scale;
        const int k = unit > 0 ? int(std::floor(longSide / unit)) : 0;
        const int rest = n - 2 * std::max(k, 1);
        if (rest > 0)
            ends = std::min(rest, 2);
        else
            ends = (n % 2 == 1 && n >= 5) ? 1 : 0;
    }
    const int first = (n - ends + 1) / 2;
    const int second = n - ends - first;
    const double sideOffset = shortSide / 2 + gap + depth / 2;
    auto side = [&](int m, bool firstSide) {
        if (m <= 0)
            return;
        const double width = std::min(widest, 0.7 * longSide / m);
        for (int j = 0; j < m; ++j) {
            const double along = (j + 0.5) * longSide / m;
            if (horizontal) {
                const double y = firstSide ? centre.y() - sideOffset : centre.y() + sideOffset;
                out.append({QPointF(along, y), firstSide ? 0.0 : Pi, width});
            } else {
                const double x = firstSide ? centre.x() + sideOffset : centre.x() - sideOffset;
                out.append({QPointF(x, along), firstSide ? Pi / 2 : -Pi / 2, width});
            }
        }
    };
    side(first, true);
    side(second, false);
    const double endWidth = std::min(widest, 0.7 * shortSide);
    const double endOffset = longSide / 2 + gap + depth / 2;
    if (ends >= 1) {
        if (horizontal)
            out.append({centre + QPointF(endOffset, 0), Pi / 2, endWidth});
        else
            out.append({centre + QPointF(0, endOffset), Pi, endWidth});
    }
    if (ends >= 2) {
        if (horizontal)
            out.append({centre - QPointF(endOffset, 0), -Pi / 2, endWidth});
        else
            out.append({centre - QPointF(0, endOffset), 0.0, endWidth});
    }
    return out;
}

// ---- Texts

double fitDown(const QSizeF &natural, const QSizeF &room)
{
    if (room.width() <= 0 || room.height() <= 0)
        return 0;
    double k = 1;
    if (natural.width() > 0)
        k = std::min(k, room.width() / natural.width());
    if (natural.height() > 0)
        k = std::min(k, room.height() / natural.height());
    return k;
}

QSizeF textColumnSize(const QList<ShapeTextLine> &lines)
{
    double w = 0;
    double h = 0;
    for (const ShapeTextLine &line : lines) {
        if (line.px <= 0)
            continue;
        w = std::max(w, lineWidth(line));
        h += line.px * line.lineHeight;
    }
    return QSizeF(w, h);
}

// ---- Tables

namespace {
// Font sizes beyond any screen: a bad feed's font size must not reach the font engine.
constexpr double MaxFontPx = 2000;
} // namespace

double FloorTableShape::fontSize() const
{
    const double base = double(std::clamp<qint64>(table.fontSize.value_or(22), 0, 1000));
    return std::min(base * scale, MaxFontPx);
}

double FloorTableShape::stateIconSize() const
{
    return std::max(12.0, 0.7 * fontSize());
}

std::optional<qint64> FloorTableShape::minutesOpen() const
{
    return tableMinutesOpen(row, now);
}

std::optional<QDateTime> FloorTableShape::nextChangeAt() const
{
    if (!now.isValid())
        return std::nullopt;
    if (const std::optional<QDateTime> at = tableOpenedAt(row)) {
        // When the whole minutes as counted (toward zero) step to the next number.
        const qint64 secs = at->secsTo(now);
        const qint64 minutes = secs / 60;
        return at->addSecs(secs >= 0 || minutes == 0 ? (minutes + 1) * 60 : minutes * 60 + 1);
    }
    if (reservation && reservation->startsAt.isValid() && !(now > reservation->startsAt))
        return reservation->startsAt.addMSecs(1);
    return std::nullopt;
}

QList<ShapeTextLine> FloorTableShape::textLines() const
{
    const FloorL &t = floorL(language);
    const double f = fontSize();
    QList<ShapeTextLine> lines;
    lines.append({table.name, f, 800, 1.1, 1.0});
    if (!row) {
        lines.append({fmt(t.seatsCount, {{QStringLiteral("n"), QString::number(table.seats)}}),
                      0.6 * f,
                      400,
                      1.15,
                      0.7});
        return lines;
    }
    // A total that is not a number leaves the amount line empty rather than the plan unpainted.
    lines.append({tableAmountText(row, currency), 0.72 * f, 700, 1.15, 1.0});
    lines.append({tableBusyDetail(t, row, now), 0.6 * f, 400, 1.15, 0.85});
    if (const auto *waiter = row->if_contains("waiterName"); waiter && waiter->is_string())
        lines.append({json::qstr(waiter->get_string()), 0.6 * f, 400, 1.15, 0.85});
    return lines;
}

QColor FloorTableShape::fillColor() const
{
    const QColor fill = tableColors(state).fill;
    return pressed ? pressedOver(fill) : fill;
}

QColor FloorTableShape::chairColor() const
{
    const QColor base = argb(0xFF4A4A53);
    return state == TableState::free ? base : lerp(base, fillColor(), 0.55);
}

QColor FloorTableShape::chairEdgeColor() const
{
    return state == TableState::free ? argb(0xFF6B6B75) : tableColors(state).border;
}

double FloorTableShape::borderWidth() const
{
    if (selected)
        return 3;
    return row ? 2.5 : 1.5;
}

QColor FloorTableShape::borderColor() const
{
    return selected ? SelectionBlue : tableColors(state).border;
}

double FloorTableShape::innerMargin() const
{
    return (table.isRound ? 10 : 5) * scale;
}

QString FloorTableShape::lookKey() const
{
    return lookKey(textLines());
}

QString FloorTableShape::lookKey(const QList<ShapeTextLine> &lines) const
{
    QString key
        = QStringLiteral("t|%1|%2|%3|%4|%5|%6|%7|%8|%9")
              .arg(int(state))
              .arg(int(pressed) | int(selected) << 1 | int(dimmed) << 2 | int(table.isRound) << 3)
              .arg(table.seats)
              .arg(table.fontSize.value_or(-1))
              .arg(scale, 0, 'g', 10)
              .arg(table.width)
              .arg(table.height)
              .arg(reservation ? reservationBadgeText(*reservation) : QString())
              .arg(reservation ? reservationBadgeColor(*reservation, now).rgba() : 0);
    for (const ShapeTextLine &line : lines)
        key += QChar(0x1F) + line.text;
    return key;
}

void FloorTableShape::paint(QPainter &p, const QRectF &box) const
{
    paint(p, box, textLines());
}

void FloorTableShape::paint(QPainter &p, const QRectF &box, const QList<ShapeTextLine> &lines) const
{
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    const double s = scale;
    const TableColors colors = tableColors(state);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (dimmed)
        p.setOpacity(p.opacity() * 0.4);

    // Chairs behind the box; tables of one size share their chairs' pictures. The chairs and
    // the box are copied together, in their order, once their pictures are at hand.
    QVarLengthArray<PlacedPiece, MaxChairs + 1> placed;
    auto flushPlaced = [&] {
        drawPlaced(p, placed.constData(), placed.size());
        placed.clear();
    };
    const double depth = 11 * s;
    const QColor chairFill = chairColor();
    const QColor chairEdge = chairEdgeColor();
    for (const ChairSpot &chair : chairSpots(table.seats, table.isRound, box.size(), s)) {
        const ChairSpot spot{chair.point + box.topLeft(), chair.angle, chair.width};
        const double reach = std::hypot(spot.width, depth) / 2 + 1;
        // A chair turned by whole quarter turns is its upright picture turned: the picture is a
        // square centred on the chair, so the turn moves whole pixels.
        const double quarters = spot.angle / (Pi / 2);
        const bool square = std::abs(quarters - std::round(quarters)) < 1e-9;
        const int turns = square ? int(((std::lround(quarters) % 4) + 4) % 4) : 0;
        const ChairSpot upright{spot.point, square ? 0.0 : spot.angle, spot.width};
        PieceKey key('c');
        key << upright.angle << upright.width << depth << chairFill << chairEdge;
        if (std::optional<PlacedPiece> piece = placePiece(
                p,
                std::move(key),
                QRectF(spot.point - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)),
                [&](QPainter &q) { paintChair(q, upright, depth, chairFill, chairEdge); })) {
            if (turns != 0)
                piece->picture = turnedPiece(piece->picture, turns);
            placed.append(std::move(*piece));
        } else {
            flushPlaced();
            paintChair(p, spot, depth, chairFill, chairEdge);
        }
    }

    // Shadow and box.
    const double radius = 8 * s;
    const QRectF shape = table.isRound ? circleIn(box) : box;
    const bool gradient = state == TableState::free && !pressed;
    const QColor fill = fillColor();
    const double bw = borderWidth();
    const QColor border = borderColor();
    const double shadowBlur = 8 * s;
    const double shadowOffset = 3 * s;
    const double shadowReach = 1.5 * shadowBlur + 4;
    PieceKey bodyKey('b');
    bodyKey << shape.size() << qint64(table.isRound) << qint64(gradient) << fill << border << bw
            << radius << shadowBlur << shadowOffset;
    auto paintBody = [&](QPainter &q) {
        paintShadow(
            q, shape, table.isRound ? 0 : radius, table.isRound, 0.45, shadowOffset, shadowBlur);
        if (gradient) {
            QLinearGradient g(shape.topLeft(), shape.bottomLeft());
            g.setColorAt(0, argb(0xFFFAFAFB));
            g.setColorAt(1, argb(0xFFE6E6EA));
            q.setBrush(g);
        } else {
            q.setBrush(fill);
        }
        q.setPen(strokePen(border, bw));
        const QRectF stroked = shape.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        if (table.isRound)
            q.drawEllipse(stroked);
        else
            q.drawRoundedRect(
                stroked, std::max(0.0, radius - bw / 2), std::max(0.0, radius - bw / 2));
    };
    if (std::optional<PlacedPiece> piece = placePiece(
            p,
            std::move(bodyKey),
            shape.adjusted(
                -shadowReach, -shadowReach, shadowReach, shadowReach + std::max(0.0, shadowOffset)),
            paintBody)) {
        placed.append(std::move(*piece));
        flushPlaced();
    } else {
        flushPlaced();
        paintBody(p);
    }

    // Texts, icon and badge inside the inner margin.
    const double m = innerMargin();
    const QRectF content = box.adjusted(m, m, -m, -m);
    drawColumn(
        p, lines, content.center(), fitDown(textColumnSize(lines), content.size()), colors.ink);

    const double icon = stateIconSize();
    const QRectF iconBox(content.right() - icon, content.top(), icon, icon);
    auto paintIcon = [&](const KitIcon &kitIcon, const QColor &color) {
        PieceKey key('i');
        key << qint64(state) << icon << color << fill;
        paintPiece(p, std::move(key), iconBox.adjusted(-1, -1, 1, 1), [&](QPainter &q) {
            kitIcon.paint(q, iconBox, icon, color);
        });
    };
    switch (state) {
    case TableState::precheck:
        paintIcon(icons::receipt(), colors.ink);
        break;
    case TableState::late:
        paintIcon(lateIcon(fill), argb(0xFFFFD60A));
        break;
    case TableState::ready:
        paintIcon(readyIcon(fill), colors.ink);
        break;
    case TableState::free:
    case TableState::mine:
    case TableState::others:
        break;
    }
    if (reservation)
        paintReservationBadge(p, content.topLeft(), *reservation, s, now);
    p.restore();
}

// ---- Booking badge

namespace {
ShapeTextLine badgeLine(const TableReservation &reservation, double scale)
{
    return {reservationBadgeText(reservation),
            std::min(std::max(11.0, 13.2 * scale), MaxFontPx),
            800,
            1.0,
            1.0};
}
double badgeInset(double scale)
{
    return std::clamp(scale, 0.6, 1.4);
}
} // namespace

QString reservationBadgeText(const TableReservation &reservation)
{
    const QString mark
        = reservation.kind == QLatin1String("banquet") ? QStringLiteral("B") : QStringLiteral("R");
    return mark + QLatin1Char(' ')
           + reservation.startsAt.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QSizeF reservationBadgeSize(const TableReservation &reservation, double scale)
{
    const ShapeTextLine line = badgeLine(reservation, scale);
    const double c = badgeInset(scale);
    return QSizeF(lineWidth(line) + 8 * c, line.px * line.lineHeight + 2 * c);
}

QColor reservationBadgeColor(const TableReservation &reservation, const QDateTime &now)
{
    return now.isValid() && now > reservation.startsAt ? argb(0xFFFF453A) : argb(0xFFFFD60A);
}

void paintReservationBadge(QPainter &p,
                           const QPointF &topLeft,
                           const TableReservation &reservation,
                           double scale,
                           const QDateTime &now)
{
    const QSizeF size = reservationBadgeSize(reservation, scale);
    const QRectF box(topLeft, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(reservationBadgeColor(reservation, now));
    p.drawRoundedRect(box, 4, 4);
    drawColumn(p, {badgeLine(reservation, scale)}, box.center(), 1, argb(0xFF1C1C1E));
    p.restore();
}

// ---- Decor

int FloorObjectShape::labelQuarterTurns() const
{
    const qint64 t = object.textRotation.value_or(object.height > object.width ? 270 : 0);
    const int e = t == 90 ? 1 : t == 270 ? 3 : 0;
    const qint64 g = (((object.rotation + 90 * e) % 360) + 360) % 360;
    return (g <= 90 || g >= 270) ? e : (e + 2) % 4;
}

bool FloorObjectShape::showsLabel() const
{
    if (!object.label || object.label->isEmpty())
        return false;
    switch (style()) {
    case DecorStyle::plant:
    case DecorStyle::door:
    case DecorStyle::window:
    case DecorStyle::column:
    case DecorStyle::image:
        return false;
    case DecorStyle::wall: {
        const QString word = object.label->trimmed().toCaseFolded();
        return word != QStringLiteral("стена") && word != QLatin1String("devor")
               && word != QLatin1String("wall");
    }
    case DecorStyle::label:
    case DecorStyle::zone:
    case DecorStyle::solid:
    case DecorStyle::bar:
        break;
    }
    return true;
}

namespace {
// A zone needs a colour; one whose text does not parse is drawn in the neutral grey.
QColor zoneColor(const std::optional<QColor> &c)
{
    return c.value_or(QColor::fromRgba(0xFF55555C));
}
} // namespace

QColor FloorObjectShape::labelColor() const
{
    const std::optional<QColor> c = parseHex(object.color);
    switch (style()) {
    case DecorStyle::label:
        return c.value_or(argb(0xA6EBEBF5));
    case DecorStyle::zone:
        return lerp(zoneColor(c), QColor(Qt::white), 0.55);
    case DecorStyle::bar:
        return argb(0xFFFFF4E6);
    default:
        break;
    }
    return inkOn(c.value_or(argb(0xFF3A3A40)));
}

ShapeTextLine FloorObjectShape::labelLine() const
{
    const double base = double(std::clamp<qint64>(object.fontSize.value_or(22), 0, 1000));
    const double f = std::min(base * scale, MaxFontPx);
    const bool zone = style() == DecorStyle::zone;
    return {object.label.value_or(QString()), f, zone ? 700 : 600, 1.0, 1.0, zone ? 0.5 : 0.0};
}

double FloorTableShape::overhang(const QSizeF &) const
{
    return shapeOverhang(scale);
}

double FloorObjectShape::overhang(const QSizeF &box) const
{
    // A door's leaf and swing stand open below its box, as far as the door is wide.
    if (style() == DecorStyle::door)
        return std::max(shapeOverhang(scale), box.width() + 2);
    return shapeOverhang(scale);
}

QString FloorObjectShape::lookKey() const
{
    return QStringList{QStringLiteral("o"),
                       object.kind,
                       object.color.value_or(QStringLiteral("\u0001")),
                       object.label.value_or(QStringLiteral("\u0001")),
                       QString::number(object.width),
                       QString::number(object.height),
                       QString::number(object.fontSize.value_or(-1)),
                       QString::number(labelQuarterTurns()),
                       object.image.value_or(QString()),
                       QString::number(scale, 'g', 10),
                       QString::number(int(selected))}
        .join(QChar(0x1F));
}

double windowPostLength(const QSizeF &box, double scale)
{
    const double w = box.width();
    const double h = box.height();
    return w >= h ? std::min(4 * scale, w / 6) : std::min(4 * scale, h / 6);
}

namespace {

// A decor object without its label.
void paintDecorBody(QPainter &p, const FloorObjectShape &shape, const QRectF &box)
{
    const FloorObject &object = shape.object;
    const bool selected = shape.selected;
    const double s = shape.scale;
    const DecorStyle st = shape.style();
    const std::optional<QColor> c = parseHex(object.color);
    const bool circle = object.kind == QLatin1String("circle");
    const bool half = object.kind == QLatin1String("half");
    const QPen selection = strokePen(SelectionBlue, 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    auto border = [&](const QPen &pen) {
        return selected ? selection : pen;
    };
    auto strokeInside = [](const QRectF &r, const QPen &pen) {
        const double w = pen.style() == Qt::NoPen ? 0 : pen.widthF();
        return r.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    };
    switch (st) {
    case DecorStyle::image: {
        if (const std::optional<QString> url = imageAddress(object.image)) {
            if (const std::optional<QImage> image = RemoteImages::instance().image(*url)) {
                const double old = p.opacity();
                p.setOpacity(old * 0.45);
                p.drawImage(box, *image);
                p.setOpacity(old);
            }
        }
        const QPen pen = border(strokePen(argb(0x5555555C), 1));
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(strokeInside(box, pen));
        break;
    }
    case DecorStyle::label:
        if (selected) {
            p.setPen(selection);
            p.setBrush(Qt::NoBrush);
            p.drawRect(strokeInside(box, selection));
        }
        break;
    case DecorStyle::wall: {
        paintShadow(p, box, 1.5 * s, false, 0.45, 2 * s, 6 * s);
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, argb(0xFF8A8A94));
        g.setColorAt(1, argb(0xFF6A6A74));
        p.setBrush(g);
        const QPen pen = selected ? selection : QPen(Qt::NoPen);
        p.setPen(pen);
        p.drawRoundedRect(strokeInside(box, pen), 1.5 * s, 1.5 * s);
        break;
    }
    case DecorStyle::window:
    case DecorStyle::door:
    case DecorStyle::plant:
        if (st == DecorStyle::window)
            paintWindow(p, box, s);
        else if (st == DecorStyle::door)
            paintDoor(p, box, s);
        else
            paintPlant(p, box, s);
        if (selected) {
            p.setPen(selection);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(-2, -2, 2, 2));
        }
        break;
    case DecorStyle::bar: {
        paintShadow(p, box, 6 * s, false, 0.5, 3 * s, 8 * s);
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, argb(0xFF9C6B45));
        g.setColorAt(1, argb(0xFF6E4527));
        p.setBrush(g);
        const QPen pen = border(strokePen(argb(0xFFB98557), 1.2));
        p.setPen(pen);
        p.drawRoundedRect(strokeInside(box, pen), 6 * s, 6 * s);
        break;
    }
    case DecorStyle::column: {
        const QRectF round = circleIn(box);
        paintShadow(p, round, 0, true, 0.5, 2 * s, 6 * s);
        const QPointF focus(box.center().x() - 0.35 * box.width() / 2,
                            box.center().y() - 0.35 * box.height() / 2);
        QRadialGradient g(focus, std::min(box.width(), box.height()) / 2);
        g.setColorAt(0, argb(0xFF9A9AA4));
        g.setColorAt(1, argb(0xFF6A6A74));
        p.setBrush(g);
        const QPen pen = selected ? selection : QPen(Qt::NoPen);
        p.setPen(pen);
        p.drawEllipse(strokeInside(round, pen));
        break;
    }
    case DecorStyle::solid:
        if (half) {
            paintHalf(p,
                      box,
                      c.value_or(argb(0xFF3A3A40)),
                      selected ? SelectionBlue : argb(0xFF55555C),
                      selected ? 2 : 1);
        } else {
            const QPen pen = border(strokePen(argb(0xFF55555C), 1));
            p.setPen(pen);
            p.setBrush(c.value_or(argb(0xFF3A3A40)));
            if (circle)
                p.drawEllipse(strokeInside(circleIn(box), pen));
            else
                p.drawRoundedRect(strokeInside(box, pen), 4 * s, 4 * s);
        }
        break;
    case DecorStyle::zone: {
        const QColor zc = zoneColor(c);
        if (half) {
            paintHalf(p,
                      box,
                      withOpacity(zc, 0.22),
                      selected ? SelectionBlue : withOpacity(zc, 0.75),
                      selected ? 2 : 1.5);
        } else {
            const QPen pen = border(strokePen(withOpacity(zc, 0.7), 1.5));
            p.setPen(pen);
            p.setBrush(withOpacity(zc, 0.18));
            if (circle)
                p.drawEllipse(strokeInside(circleIn(box), pen));
            else
                p.drawRoundedRect(strokeInside(box, pen), 10 * s, 10 * s);
        }
        break;
    }
    }

    p.restore();
}

} // namespace

void FloorObjectShape::paint(QPainter &p, const QRectF &box) const
{
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    const double s = scale;
    const DecorStyle st = style();
    const bool half = object.kind == QLatin1String("half");
    const double labelAlignY = half && (st == DecorStyle::solid || st == DecorStyle::zone)
                                   ? 0.35
                                   : 0; // -1 top .. 1 bottom
    if (st == DecorStyle::image) {
        paintDecorBody(p, *this, box); // its picture may arrive later
    } else {
        // Everything it paints apart from its label, shadows and a door's swing included.
        const double reach = overhang(box.size()) + 2;
        PieceKey key('o');
        key << qint64(st) << object.kind << object.color.value_or(QString()) << box.size() << s
            << qint64(selected);
        paintPiece(p, std::move(key), box.adjusted(-reach, -reach, reach, reach), [&](QPainter &q) {
            paintDecorBody(q, *this, box);
        });
    }

    if (showsLabel()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const ShapeTextLine line = labelLine();
        const int q = labelQuarterTurns();
        const QRectF room = box.adjusted(2 * s, 2 * s, -2 * s, -2 * s);
        const QSizeF turnedRoom = q % 2 ? room.size().transposed() : room.size();
        const QSizeF natural = textColumnSize({line});
        const double fit = fitDown(natural, turnedRoom);
        const QSizeF shown = (q % 2 ? natural.transposed() : natural) * fit;
        const QPointF centre(room.center().x(),
                             room.top() + (room.height() - shown.height()) * (1 + labelAlignY) / 2
                                 + shown.height() / 2);
        p.save();
        p.translate(centre);
        p.rotate(90.0 * q);
        drawColumn(p, {line}, QPointF(0, 0), fit, labelColor());
        p.restore();
        p.restore();
    }
}

// ---- Kept pictures and texts

void dropShapeCaches()
{
    {
        const QMutexLocker lock(&keptPicturesLock());
        pieceShelf().cache.clear();
        shadowShelf().cache.clear();
    }
    shapeCacheGeneration.fetch_add(1, std::memory_order_release);
}

// ---- Plan background

namespace {
// Fills `rect` as the whole device pixels it covers: an opaque fill of whole pixels is a plain
// copy of the colour, where a fractional one goes through the blending of spans.
void fillOnPixels(QPainter &p, const QList<QRectF> &rects, const QColor &color)
{
    const QTransform &device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || color.alpha() != 255) {
        for (const QRectF &rect : rects)
            p.fillRect(rect, color);
        return;
    }
    // A copy: the painter's own changes with its world below.
    auto onPixels = [map = device](const QRectF &rect) {
        const QRectF d = map.mapRect(rect);
        return QRect(QPoint(qRound(d.left()), qRound(d.top())),
                     QPoint(qRound(d.right()) - 1, qRound(d.bottom()) - 1));
    };
    // Onto a picture of our own the colour is written into its pixels.
    if (QImage *image = p.opacity() == 1 ? plainImageOf(p) : nullptr) {
        const QRgb value = color.rgba(); // opaque: premultiplied alike
        for (const QRectF &rect : rects) {
            const QRect pixels = onPixels(rect).intersected(image->rect());
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                auto *row = reinterpret_cast<QRgb *>(image->scanLine(y));
                std::fill(row + pixels.left(), row + pixels.right() + 1, value);
            }
        }
        return;
    }
    const QTransform world = p.worldTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    for (const QRectF &rect : rects) {
        const QRect pixels = onPixels(rect);
        if (!pixels.isEmpty())
            p.fillRect(pixels, color);
    }
    p.setWorldTransform(world);
}

void fillOnPixels(QPainter &p, const QRectF &rect, const QColor &color)
{
    fillOnPixels(p, QList<QRectF>{rect}, color);
}
} // namespace

std::optional<double> planGridStep(double scale)
{
    const double step = 40 * scale;
    if (!(step >= 6))
        return std::nullopt;
    return step;
}

void paintPlanFloor(QPainter &p, const QRectF &box, double scale)
{
    const double radius = 10 * std::clamp(scale, 0.5, 2.0);
    p.save();
    // Two plain rectangles and four corner discs: the same rounded box, much cheaper to fill
    // than the antialiased path over a zoomed plan.
    const QColor floor = argb(0xFF212126);
    const double r = std::min({radius, box.width() / 2, box.height() / 2});
    // The rectangles reach a little under the discs so that no seam shows between them.
    const double under = std::min(1.0, r / 2);
    fillOnPixels(p, box.adjusted(r - under, 0, -r + under, 0), floor);
    fillOnPixels(
        p, QRectF(box.left(), box.top() + r - under, r, box.height() - 2 * (r - under)), floor);
    fillOnPixels(p,
                 QRectF(box.right() - r, box.top() + r - under, r, box.height() - 2 * (r - under)),
                 floor);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(floor);
    for (const QPointF &c : {QPointF(box.left() + r, box.top() + r),
                             QPointF(box.right() - r, box.top() + r),
                             QPointF(box.left() + r, box.bottom() - r),
                             QPointF(box.right() - r, box.bottom() - r)})
        p.drawEllipse(c, r, r);
    if (const std::optional<double> step = planGridStep(scale)) {
        // The lines start a step in from the left and top, past the corners' arcs; a last line
        // close to the right or bottom edge is cut short where the rounded corners begin. (A
        // rounded clip would make every line of the grid go through a path's spans.)
        p.setRenderHint(QPainter::Antialiasing, false);
        // Only the lines inside the painter's clip and its device are worth drawing.
        QRectF visible = box;
        if (p.hasClipping())
            visible = visible.intersected(p.clipBoundingRect());
        if (const QPaintDevice *device = p.device(); device && p.deviceTransform().isInvertible())
            visible = visible.intersected(p.deviceTransform().inverted().mapRect(
                QRectF(0, 0, device->width(), device->height()).adjusted(-1, -1, 1, 1)));
        // How far a line at `along` from the box's near edge stays off the far corners.
        auto cornerInset = [&](double along, double length) {
            const double into = along - (length - r);
            if (into <= 0 || r <= 0)
                return 0.0;
            const double x = std::min(into, r);
            return r - std::sqrt(std::max(0.0, r * r - x * x));
        };
        QList<QLineF> lines;
        const double firstX
            = box.left() + *step * std::max(1.0, std::ceil((visible.left() - box.left()) / *step));
        for (double x = firstX; x - box.left() < box.width() && x <= visible.right(); x += *step) {
            const double inset = cornerInset(x - box.left(), box.width());
            lines.append(QLineF(x, box.top() + inset, x, box.bottom() - inset));
        }
        const double firstY
            = box.top() + *step * std::max(1.0, std::ceil((visible.top() - box.top()) / *step));
        for (double y = firstY; y - box.top() < box.height() && y <= visible.bottom(); y += *step) {
            const double inset = cornerInset(y - box.top(), box.height());
            lines.append(QLineF(box.left() + inset, y, box.right() - inset, y));
        }
        // One unit wide, each filled on whole pixels: a long thin line as spans would be blended
        // row by row.
        const QColor gridColor = argb(0xFF29292F);
        QList<QRectF> bars;
        bars.reserve(lines.size());
        for (const QLineF &line : std::as_const(lines))
            bars.append(line.dx() == 0 ? QRectF(line.x1() - 0.5, line.y1(), 1, line.dy())
                                       : QRectF(line.x1(), line.y1() - 0.5, line.dx(), 1));
        fillOnPixels(p, bars, gridColor);
    }
    p.restore();
}

// ---- Icons

namespace floor_icons {

namespace {
// The line icons' pen: round ends and joins on the 24-unit grid.
} // namespace

KitIcon cloudOff()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(3.5, 18.5, 2.5, 14, 5.5, 12.6);
        cloud.cubicTo(5.5, 8.5, 9.5, 6, 13, 7.4);
        cloud.moveTo(16.6, 9.2);
        cloud.cubicTo(20.5, 10, 22, 14, 20.4, 16.6);
        cloud.moveTo(11, 18.5);
        cloud.lineTo(17.5, 18.5);
        p.drawPath(cloud);
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    });
}

KitIcon noFood()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        // A plate between a fork and a knife, crossed out.
        p.drawEllipse(QPointF(12, 12.5), 5.2, 5.2);
        p.drawLine(QPointF(3.5, 4), QPointF(3.5, 20));
        p.drawLine(QPointF(2.2, 4), QPointF(2.2, 8.5));
        p.drawLine(QPointF(4.8, 4), QPointF(4.8, 8.5));
        p.drawLine(QPointF(20.5, 4), QPointF(20.5, 20));
        p.drawArc(QRectF(18.5, 4, 4, 9), 90 * 16, 180 * 16);
        p.drawLine(QPointF(4, 3), QPointF(20, 21));
    });
}

} // namespace floor_icons

} // namespace tovu
