#pragma once

// A printed document on screen: its lines as monospaced text the width of the paper, the venue
// logo as a pixel-exact picture, valid EAN-13 barcodes as bars with digits, every other markup as
// plain text. Consecutive text lines form one block.

#include "api_records.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tovu {

struct SlipStyle
{
    QFont font;              // a monospaced face
    double lineHeight = 1.3; // times the font's height
    QColor color = Qt::black;

    // A monospaced face of `pointSize` points.
    static SlipStyle monospace(int pointSize = 12, double lineHeight = 1.3);
    // This style scaled down (never up) so that `width` characters fit `pixels`, as the paper
    // holds its full width of characters.
    SlipStyle fittedTo(int width, double pixels) const;
};

class SlipView final : public QWidget
{
    Q_OBJECT
public:
    // `layout` gives the logo; none means the receipt layout of the print menu (printer.h).
    SlipView(const QStringList &lines,
             int width,
             const SlipStyle &style,
             bool softWrap,
             const std::optional<ReceiptLayout> &layout = std::nullopt,
             QWidget *parent = nullptr);

    // The content width in pixels: `width` digits of the style's face.
    int contentWidth() const { return m_contentWidth; }

private:
    int m_contentWidth = 0;
};

// A 1-bit BMP of the layout's logo raster (rows bottom-up, bit set = black). Made once per
// raster: previewing the same layout again returns the same bytes.
QByteArray receiptLogoBmp(const ReceiptLayout &layout);

} // namespace tovu
