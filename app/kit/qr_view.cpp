/*
 * Turns a string into a grid of modules and draws that grid in a widget or into a PNG, which can
 * then be printed or saved. qrMatrix is the one place that encodes, through a library loaded at
 * run time; if that fails, the grid is empty and painting it draws nothing. The widget and the
 * picture share paintQrModules. Printing and saving take finished PNG bytes and reach the system
 * through PlatformPlugins, giving false when the service they need is absent.
 */
#include "qr_view.h"

#include "build_config.h"
#include "platform_plugins.h"
#include "system_library.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

#include <qrencode.h>

#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcQr, "tovu.qr")

namespace tovu {
namespace {

// The encoder's library, opened at the first code drawn.
struct QrEncoder
{
    QrEncoder()
        : encode(library.function<decltype(QRcode_encodeData)>("QRcode_encodeData"))
        , free(library.function<decltype(QRcode_free)>("QRcode_free"))
    {
        if (!encode || !free)
            qCWarning(lcQr) << "QR codes cannot be drawn:" << library.error();
    }
    static const QrEncoder &instance()
    {
        // Built once, at the first call. A failed load is kept as well, so the warning is logged
        // once and later codes come out empty.
        static const QrEncoder encoder;
        return encoder;
    }

    // Members are initialised in the order they are declared, so the library has to stand before
    // the two pointers looked up in it.
    SystemLibrary library{build::QrencodeLibrary};
    decltype(QRcode_encodeData) *encode;
    decltype(QRcode_free) *free;
};

struct QrCodeFree
{
    // Runs only for a non-null code, and qrMatrix makes one only after checking that this function
    // was found.
    void operator()(QRcode *code) const { QrEncoder::instance().free(code); }
};

QFont systemFont(double pixelSize, int weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

struct TextBlock
{
    QString text;
    QFont font;
    QRectF box; // laid out at the origin, at most the text width wide
};

std::optional<TextBlock> layoutText(const std::optional<QString> &text,
                                    const QFont &font,
                                    double maxWidth)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QFontMetricsF metrics(font);
    // The huge height leaves the width as the only limit for wrapping. Centred text gets a box
    // that starts away from x = 0, so only its size is kept.
    const QRectF box = metrics.boundingRect(
        QRectF(0, 0, maxWidth, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, *text);
    return TextBlock{*text, font, QRectF(0, 0, box.width(), box.height())};
}

QList<FileFilter> pngFilters()
{
    return {FileFilter{QStringLiteral("PNG"), {QStringLiteral("*.png")}}};
}

} // namespace

QrMatrix qrMatrix(const QString &data)
{
    const QByteArray bytes = data.toUtf8();
    if (bytes.isEmpty())
        return {};
    const QrEncoder &encoder = QrEncoder::instance();
    if (!encoder.encode || !encoder.free)
        return {};
    // The length counts UTF-8 bytes, not characters: "é" counts as two. Version 0 lets the encoder
    // choose the version.
    const std::unique_ptr<QRcode, QrCodeFree> code(
        encoder.encode(int(bytes.size()),
                       reinterpret_cast<const unsigned char *>(bytes.constData()),
                       0,
                       QR_ECLEVEL_M));
    if (!code || code->width <= 0)
        return {};
    QrMatrix m;
    m.size = code->width;
    m.dark.resize(size_t(m.size) * size_t(m.size));
    // The encoder gives one byte per module, row by row; the lowest bit says dark, the other bits
    // tell what the module is for and are dropped.
    for (size_t i = 0; i < m.dark.size(); ++i)
        m.dark[i] = (code->data[i] & 1) != 0;
    return m;
}

void paintQrModules(QPainter &painter, const QrMatrix &matrix, QPointF origin, double side)
{
    if (matrix.isEmpty())
        return;
    painter.save();
    // QrView hands over a painter with antialiasing on, which would blur the module edges; save
    // and restore give the caller its settings back.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // 21 modules on a side of 1008 pixels make cells of 48. The cell may be a fraction, so
    // positions are multiplied out instead of summed, and rounding does not build up.
    const double cell = side / matrix.size;
    for (int r = 0; r < matrix.size; ++r)
        for (int c = 0; c < matrix.size; ++c)
            if (matrix.at(r, c))
                painter.drawRect(
                    QRectF(origin.x() + c * cell, origin.y() + r * cell, cell + 0.5, cell + 0.5));
    painter.restore();
}

// The code is encoded once here; each repaint only draws the stored grid.
QrView::QrView(const QString &data, int size, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
    , m_matrix(qrMatrix(data))
{
    setFixedSize(size, size);
}

void QrView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(box, Qt::white);
    // A widget of 200 pixels keeps 8 free on each side, leaving 184 for the code.
    const double margin = 0.04 * width();
    const QRectF inner = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    paintQrModules(p, m_matrix, inner.topLeft(), std::min(inner.width(), inner.height()));
}

QCoro::Task<QByteArray> qrPng(QString data,
                              std::optional<QString> title,
                              std::optional<QString> subtitle)
{
    constexpr double S = 1200;
    // In pixels: a margin of 96, a code of 1008 and a gap of 57.6 below it.
    constexpr double m = 0.08 * S;
    constexpr double qrSide = S - 2 * m;
    constexpr double g = 0.6 * m;
    const auto titleBlock = layoutText(title, systemFont(0.055 * S, 700), qrSide);
    const auto subtitleBlock = layoutText(subtitle, systemFont(0.035 * S, 500), qrSide);

    // Text starts at 96 + 1008 + 57.6 = 1161.6. A title 80 high moves the subtitle to 1161.6 + 80
    // + 18 = 1259.6; a subtitle 50 high then brings h to 1321.6, and the closing gap makes the
    // image 1379 high. Without a title the subtitle takes its place.
    const double titleY = m + qrSide + g;
    double h = titleY;
    double subtitleY = titleY;
    if (titleBlock) {
        h += titleBlock->box.height() + 0.015 * S;
        subtitleY = titleY + titleBlock->box.height() + 0.015 * S;
    }
    if (subtitleBlock)
        h += subtitleBlock->box.height() + 0.01 * S;

    QImage image(int(S), int(std::lround(h + g)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter p(&image);
        paintQrModules(p, qrMatrix(data), QPointF(m, m), qrSide);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setPen(Qt::black);
        auto draw = [&p](const TextBlock &block, double y) {
            p.setFont(block.font);
            const double x = (S - block.box.width()) / 2;
            p.drawText(QRectF(x, y, block.box.width(), block.box.height()),
                       Qt::AlignHCenter | Qt::TextWordWrap,
                       block.text);
        };
        if (titleBlock)
            draw(*titleBlock, titleY);
        if (subtitleBlock)
            draw(*subtitleBlock, subtitleY);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return png;
}

QCoro::Task<bool> printQrPng(QByteArray png, QString jobName)
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    Printing *printing = plugins ? plugins->printing() : nullptr;
    if (!printing)
        co_return false;
    QByteArray pdf;
    {
        // Leaving this block ends the painter, then the writer, then the buffer, so the PDF is
        // complete before it is printed.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(jobName);
        writer.setResolution(72); // one unit per point
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20),
                                         QPageLayout::Millimeter));
        QPainter p(&writer);
        const QImage image = QImage::fromData(png, "PNG");
        if (!image.isNull()) {
            // The painter's origin is the corner inside the margins, so only the size of this
            // rectangle counts: about 482 by 729 points. The box is about 283 wide, which puts a
            // picture of that width some 99 points from the left margin.
            const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
            const double boxWidth = 100.0 / 25.4 * 72.0; // 100 mm in points
            // The page height is a limit too, so a picture with very long text ends up narrower
            // than 100 mm.
            QSizeF size
                = QSizeF(image.size()).scaled(QSizeF(boxWidth, page.height()), Qt::KeepAspectRatio);
            const QRectF target(
                QPointF((page.width() - size.width()) / 2, (page.height() - size.height()) / 2),
                size);
            p.drawImage(target, image);
        }
    }
    co_return co_await printing->printPdf(pdf, jobName);
}

QCoro::Task<bool> saveQrPng(QByteArray png, QString suggestedName)
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    FilePicker *picker = plugins ? plugins->filePicker() : nullptr;
    if (!picker)
        co_return false;
    const std::optional<QString> path
        = co_await picker->saveFile(suggestedName, suggestedName, pngFilters());
    if (!path)
        co_return false;
    QSaveFile file(*path);
    // The bytes go to a temporary file that replaces the target only on commit, so a failure
    // before that leaves an existing file as it was. The caller gets false for a failure and for a
    // cancelled dialog alike.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        qCWarning(lcQr) << "saving the QR picture failed:" << file.errorString();
        co_return false;
    }
    co_return true;
}

} // namespace tovu
