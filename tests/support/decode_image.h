#pragma once

// Reads a QR code or an EAN-13 barcode back from a picture, as a scanner would.

#include <QImage>
#include <QString>

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8 // results as UTF-8 text
#endif
#include <ZXing/ReadBarcode.h>

#include <cstring>
#include <optional>

namespace tovu::test {

inline std::optional<QString> decodeImage(const QImage &picture, ZXing::BarcodeFormat format)
{
    // A quiet zone around the symbol, as on paper.
    QImage framed(picture.width() + 80, picture.height() + 80, QImage::Format_Grayscale8);
    framed.fill(Qt::white);
    {
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            std::memcpy(framed.scanLine(y + 40) + 40, grey.constScanLine(y), size_t(grey.width()));
    }
    const ZXing::ImageView view(framed.constBits(),
                                framed.width(),
                                framed.height(),
                                ZXing::ImageFormat::Lum,
                                int(framed.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdString(result.text());
}

} // namespace tovu::test
