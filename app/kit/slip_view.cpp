/*
 * Lays out a printed document as a column of widgets: text blocks, barcodes and the logo. The
 * constructor of SlipView walks the lines once, collecting text in a batch and flushing it before
 * each picture so that the order of the paper is kept. Widths derive from one measure, the given
 * number of digits in the style's font. The logo's raster becomes a BMP in memory, kept in a small
 * cache that all views share, and is then scaled to the slip.
 */
#include "slip_view.h"

#include "api_menu.h"
#include "barcode.h"
#include "ean13_barcode.h"
#include "printer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovu {
namespace {

// Lines painted one below the other at the style's line height.
class SlipTextBlock final : public QWidget
{
public:
    SlipTextBlock(QStringList lines,
                  int charsPerLine,
                  const SlipStyle &style,
                  bool softWrap,
                  int contentWidth,
                  QWidget *parent)
        : QWidget(parent)
        , m_style(style)
    {
        // With 48 characters per line, a soft-wrapped row of 100 becomes rows of 48, 48 and 4. A
        // width of zero turns wrapping off, which also keeps the step of the loop above zero.
        for (const QString &line : lines) {
            // Soft wrap breaks a row that runs past the paper into rows of the paper's width.
            if (softWrap && charsPerLine > 0 && line.size() > charsPerLine) {
                for (qsizetype i = 0; i < line.size(); i += charsPerLine)
                    m_rows.push_back(line.mid(i, charsPerLine));
            } else {
                m_rows.push_back(line);
            }
        }
        const QFontMetricsF metrics(style.font);
        m_rowHeight = metrics.height() * style.lineHeight;
        double widest = contentWidth;
        // Without soft wrap a long row widens the block past the content width instead of being
        // cut off.
        if (!softWrap)
            for (const QString &row : std::as_const(m_rows))
                widest = std::max(widest, metrics.horizontalAdvance(row));
        setFixedSize(int(std::ceil(widest)), int(std::ceil(m_rowHeight * m_rows.size())));
        setObjectName(QStringLiteral("slipText"));
        setAccessibleName(m_rows.join(QLatin1Char('\n')));
    }

    QStringList rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_style.font);
        p.setPen(m_style.color);
        const QFontMetricsF metrics(m_style.font);
        // drawText takes the baseline, so the ascent is added, and the extra line height is split
        // above and below the text. With a font height of 20, an ascent of 16 and a factor of 1.3,
        // rows are 26 high and the baselines fall at 19, 45 and so on.
        const double lead = (m_rowHeight - metrics.height()) / 2 + metrics.ascent();
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            p.drawText(QPointF(0, i * m_rowHeight + lead), m_rows.at(i));
    }

private:
    SlipStyle m_style;
    QStringList m_rows;
    double m_rowHeight = 0;
};

struct BmpCacheEntry
{
    QByteArray raster;
    qint64 width = 0;
    qint64 height = 0;
    QByteArray bmp;
};

// The last few rasters seen: the receipt settings preview rebuilds with every keystroke.
QList<BmpCacheEntry> &bmpCache()
{
    static QList<BmpCacheEntry> cache;
    return cache;
}

// Writes the lowest byte first, so 62 in four bytes becomes 3E 00 00 00. It writes in place: the
// array must already reach at + bytes.
void putLe(QByteArray &out, qsizetype at, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
}

// The marker character comes first, then the tag. With `whole` nothing may follow the tag;
// otherwise the rest of the line is its data.
bool isMarkup(const QString &line, QLatin1String tag, bool whole)
{
    if (line.isEmpty() || line[0] != QChar(ReceiptPrinter::Markup))
        return false;
    const QStringView rest = QStringView(line).sliced(1);
    return whole ? rest == tag : rest.startsWith(tag);
}

} // namespace

SlipStyle SlipStyle::monospace(int pointSize, double lineHeight)
{
    SlipStyle style;
    style.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    style.font.setStyleHint(QFont::Monospace);
    style.font.setPointSize(pointSize);
    style.lineHeight = lineHeight;
    return style;
}

SlipStyle SlipStyle::fittedTo(int width, double pixels) const
{
    SlipStyle out = *this;
    const auto fits = [&](const QFont &f) {
        return QFontMetricsF(f).horizontalAdvance(QString(qMax(0, width), QLatin1Char('0')))
               <= pixels;
    };
    // Starts from the pixel size the font really resolves to, since the style may be set in
    // points.
    double px = QFontInfo(font).pixelSize();
    // Sizes are floored to whole pixels: from 16 the first step gives 15, and 14 follows two steps
    // later. The loop stops at 6 pixels even if the row is still too wide, and a font that fits at
    // once is left untouched.
    while (px > 6 && !fits(out.font)) {
        px -= 0.5;
        out.font.setPixelSize(int(std::floor(px)));
    }
    return out;
}

QByteArray receiptLogoBmp(const ReceiptLayout &layout)
{
    QList<BmpCacheEntry> &cache = bmpCache();
    for (const BmpCacheEntry &e : std::as_const(cache))
        if (e.width == layout.logoWidth && e.height == layout.logoHeight
            && (e.raster.constData() == layout.logoBytes.constData()
                || e.raster == layout.logoBytes))
            return e.bmp;

    const qint64 w = std::clamp<qint64>(layout.logoWidth, 0, 0xFFFF);
    const qint64 h = std::clamp<qint64>(layout.logoHeight, 0, 0xFFFF);
    // BMP rows are padded to four bytes: a logo 200 dots wide has 25 bytes of raster per row but
    // takes 28 here.
    const qint64 rowSize = ((w + 31) / 32) * 4;
    const qint64 pixels = rowSize * h;
    // 62 bytes come before the pixels: a file header of 14, an info header of 40 and two palette
    // entries of 4. Starting from zeros leaves the unset fields at 0, palette entry 1 black, and
    // padding and missing rows white.
    QByteArray bmp(62 + pixels, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLe(bmp, 2, quint32(62 + pixels), 4);
    putLe(bmp, 10, 62, 4);
    putLe(bmp, 14, 40, 4);
    putLe(bmp, 18, quint32(w), 4);
    // A positive height means the rows are stored bottom-up, which the copy below relies on.
    putLe(bmp, 22, quint32(h), 4);
    putLe(bmp, 26, 1, 2);
    putLe(bmp, 28, 1, 2);
    putLe(bmp, 34, quint32(pixels), 4);
    putLe(bmp, 46, 2, 4);
    putLe(bmp, 54, 0x00FFFFFF, 4); // entry 0 white, entry 1 black
    const qint64 rasterRow = w / 8;
    const QByteArray &raster = layout.logoBytes;
    for (qint64 r = 0; r < h; ++r) {
        const qint64 from = r * rasterRow;
        // A short raster leaves its missing rows white.
        const qint64 n = std::clamp<qint64>(qint64(raster.size()) - from, 0, rasterRow);
        // The first raster row goes to the end of the file: at 200 by 100 dots, row 0 lands at 62
        // + 99 * 28 = 2834.
        if (n > 0)
            std::memcpy(
                bmp.data() + 62 + (h - 1 - r) * rowSize, raster.constData() + from, size_t(n));
    }
    // Stores the width and height as given, not the clamped ones, because the lookup compares with
    // the layout's own values. The newest entry goes in front and the oldest beyond four drop out.
    cache.push_front({layout.logoBytes, layout.logoWidth, layout.logoHeight, bmp});
    while (cache.size() > 4)
        cache.pop_back();
    return bmp;
}

SlipView::SlipView(const QStringList &lines,
                   int width,
                   const SlipStyle &style,
                   bool softWrap,
                   const std::optional<ReceiptLayout> &layout,
                   QWidget *parent)
    : QWidget(parent)
{
    const QFontMetricsF metrics(style.font);
    m_contentWidth
        = int(std::ceil(metrics.horizontalAdvance(QString(qMax(0, width), QLatin1Char('0')))));
    // Points into the argument or the print menu and is used only within this constructor. With
    // neither, logo lines draw nothing.
    const ReceiptLayout *logoLayout = layout ? &*layout : nullptr;
    if (!layout)
        if (const Menu *menu = printMenu())
            logoLayout = &menu->receiptSettings;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    QStringList batch;
    auto flush = [&] {
        if (batch.isEmpty())
            return;
        column->addWidget(new SlipTextBlock(ReceiptPrinter::displayLines(batch, width),
                                            width,
                                            style,
                                            softWrap,
                                            m_contentWidth,
                                            this));
        batch.clear();
    };
    for (const QString &line : lines) {
        if (isMarkup(line, QLatin1String("BC:"), false)) {
            // Skips the marker and the three characters of the tag. A code that fails the check
            // falls through to the batch and is shown as text.
            const QString code = line.mid(4);
            if (isValidEan13(code)) {
                flush();
                auto *box = new QWidget(this);
                auto *row = new QHBoxLayout(box);
                row->setContentsMargins(0, 4, 0, 4);
                row->addStretch();
                row->addWidget(new Ean13BarcodeView(code, m_contentWidth, 50, box));
                row->addStretch();
                box->setFixedWidth(m_contentWidth);
                column->addWidget(box);
                continue;
            }
        } else if (isMarkup(line, QLatin1String("LOGO"), true)) {
            // Flushed even when no logo can be drawn, so a logo line splits the text into two
            // blocks and its markup is not shown.
            flush();
            if (logoLayout && printableLogo(*logoLayout)) {
                const QImage image = QImage::fromData(receiptLogoBmp(*logoLayout), "BMP");
                // A logo 576 wide fills the content and one of 288 takes half of it, 200 of 400
                // pixels. The product comes before the division so that whole numbers do not round
                // the ratio to zero, and a wider logo is held to the content width.
                const int logoWidth = int(std::clamp<qint64>(
                    logoLayout->logoWidth * m_contentWidth / 576, 0, m_contentWidth));
                auto *logo = new QLabel(this);
                logo->setObjectName(QStringLiteral("slipLogo"));
                if (!image.isNull() && logoWidth > 0) {
                    // Every dot stays a sharp square.
                    logo->setPixmap(
                        QPixmap::fromImage(image.scaledToWidth(logoWidth, Qt::FastTransformation)));
                }
                logo->setAlignment(Qt::AlignCenter);
                logo->setFixedWidth(m_contentWidth);
                column->addWidget(logo);
            }
            continue;
        }
        batch.push_back(line);
    }
    // Adds the text that follows the last picture, or the whole slip when it has none.
    flush();
}

} // namespace tovu
