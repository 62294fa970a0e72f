// Documents on screen: the screen text of markup, the logo picture, and the preview view.

#include "decode_image.h"
#include "printers.h"
#include "rules/print_fixtures.h"
#include "rules/receipt_fixture.h"
#include "test_support.h"

#include "ean13_barcode.h"
#include "printer.h"
#include "slip_view.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// The marker that turns a line into a command. As a string it can be joined to tags such as CUT or
// LOGO.
const QString M = QString(QChar(ReceiptPrinter::Markup));

// A raster the way the server prepares it: rows of width ÷ 8 bytes, the leftmost dot in the
// high bit, a set bit black.
QByteArray rasterOf(const QImage &picture)
{
    const QImage mono = picture.convertToFormat(QImage::Format_Grayscale8);
    // Columns that do not fill a whole byte are dropped: a width of 12 would give 1 byte and the
    // inner loop would stop at x = 8. The logos drawn here are 576, 384 or 288 dots wide, all
    // multiples of eight.
    const int rowBytes = mono.width() / 8;
    // Starts all white, so the loop only has to set bits for dark pixels. The pixel at x = 10 goes
    // to byte 1 of its row with mask 0x80 >> 2 = 0x20.
    QByteArray raster(rowBytes * mono.height(), '\0');
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < rowBytes * 8; ++x)
            if (qGray(mono.pixel(x, y)) < 128)
                raster[y * rowBytes + x / 8]
                    = char(uchar(raster[y * rowBytes + x / 8]) | (0x80 >> (x % 8)));
    return raster;
}

// Builds a layout whose byte count agrees with its stated size, which the view requires before it
// shows a logo. The circle takes a square of side height on the left and the word gets the rest,
// so width has to exceed height.
ReceiptLayout logoLayout(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, which would end up as random dots in the raster.
    picture.fill(Qt::white);
    {
        // The inner scope ends the painter before the picture is read.
        QPainter p(&picture);
        p.setPen(QPen(Qt::black, 6));
        p.drawEllipse(QRect(8, 8, height - 16, height - 16));
        QFont font = p.font();
        font.setPixelSize(height / 2);
        font.setBold(true);
        p.setFont(font);
        p.drawText(
            QRect(height, 0, width - height, height), Qt::AlignCenter, QStringLiteral("NAVRUZ"));
    }
    ReceiptLayout layout;
    layout.logoWidth = width;
    layout.logoHeight = height;
    layout.logoBytes = rasterOf(picture);
    return layout;
}

// Lists the top-level widgets of the view from top to bottom. Layout items that hold no widget,
// such as spacers, are skipped, so indexes count visible blocks only.
QList<QWidget *> parts(const SlipView &view)
{
    QList<QWidget *> out;
    QLayout *column = view.layout();
    for (int i = 0; i < column->count(); ++i)
        if (QWidget *w = column->itemAt(i)->widget())
            out.push_back(w);
    return out;
}

} // namespace

// Centred text gets half the free width, rounded down, as spaces in front: [QR] at 48 gives (48 −
// 4) / 2 = 22, the 11 characters around 123 at 20 give 4, and text as wide as the paper gets none.
// A cut line repeats its two characters width / 2 times, so 33 gives 16 pairs.
TEST(SlipScreenText, MarkupBecomesText)
{
    struct Case
    {
        QString line;
        int width;
        // An empty list means the line puts nothing on screen, as LOGO does. Tags must match
        // exactly: LOGO with a trailing space, or an unknown tag, stays as it was, marker
        // included.
        QStringList text;
    } cases[] = {
        {M + QStringLiteral("CUT"), 48, {QStringLiteral("- ").repeated(24)}},
        {M + QStringLiteral("CUT"), 33, {QStringLiteral("- ").repeated(16)}},
        {ReceiptPrinter::qrLine(QStringLiteral("x")),
         48,
         {QString(22, QLatin1Char(' ')) + QStringLiteral("[QR]")}},
        {ReceiptPrinter::qrLine(QStringLiteral("x")), 4, {QStringLiteral("[QR]")}},
        {ReceiptPrinter::bigLine(QStringLiteral("Чай")), 9, {QStringLiteral("   Чай")}},
        {ReceiptPrinter::bigLine(QString(48, QLatin1Char('x'))),
         48,
         {QString(48, QLatin1Char('x'))}},
        {ReceiptPrinter::boldLine(QStringLiteral("Итого")), 48, {QStringLiteral("Итого")}},
        {M + QStringLiteral("T:2 x Плов"), 48, {QStringLiteral("2 x Плов")}},
        {M + QStringLiteral("BC:123"), 20, {QStringLiteral("    ||| 123 |||")}},
        {M + QStringLiteral("LOGO"), 48, {}},
        {M + QStringLiteral("LOGO "), 48, {M + QStringLiteral("LOGO ")}},
        {M + QStringLiteral("X:y"), 48, {M + QStringLiteral("X:y")}},
        {QStringLiteral("plain"), 48, {QStringLiteral("plain")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReceiptPrinter::displayLines({c.line}, c.width), c.text) << c.line.toStdString();
}

TEST(SlipLogo, BmpOfTheRaster)
{
    ReceiptLayout layout;
    // Twelve dots fill just one whole raster byte, so each row has one byte here and dots 8 to 11
    // stay white. In the BMP such a row is padded to 4 bytes.
    layout.logoWidth = 12;
    layout.logoHeight = 2;
    layout.logoBytes = QByteArray::fromHex("F0 0F");
    const QByteArray bmp = receiptLogoBmp(layout);
    // Rows of 4 bytes; the second raster row stored first
    EXPECT_EQ(test::hex(bmp),
              QStringLiteral("42 4D 46 00 00 00 00 00 00 00 3E 00 00 00 28 00 00 00 0C 00 00 00 "
                             "02 00 00 00 01 00 01 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 "
                             "00 00 02 00 00 00 00 00 00 00 FF FF FF 00 00 00 00 00 "
                             "0F 00 00 00 F0 00 00 00"));
    // The BMP headers take 14 + 40 bytes and the two palette entries 8, so the pixels start at 62.
    // Two rows of 4 bytes bring the total to 70.
    EXPECT_EQ(bmp.size(), 70);
    const QImage image = QImage::fromData(bmp, "BMP");
    ASSERT_EQ(image.size(), QSize(12, 2));
    EXPECT_EQ(qGray(image.pixel(0, 0)), 0); // F0: the first four dots of the top row black
    EXPECT_EQ(qGray(image.pixel(4, 0)), 255);
    EXPECT_EQ(qGray(image.pixel(0, 1)), 255); // 0F: the last four dots of the first byte
    EXPECT_EQ(qGray(image.pixel(4, 1)), 0);

    // The same layout again gives the same bytes, not a copy
    EXPECT_EQ(receiptLogoBmp(layout).constData(), bmp.constData());
    // The check compares addresses, not contents. Since bmp still holds the first buffer, a newly
    // built picture could not land at the same address by chance.
    ReceiptLayout copy = layout;
    EXPECT_EQ(receiptLogoBmp(copy).constData(), bmp.constData());
    // A short raster leaves rows white rather than reading past it
    layout.logoBytes = QByteArray::fromHex("F0");
    // Changed bytes must give a new picture even though the size stayed the same. The last 8 bytes
    // are its two rows, bottom row first, so the missing row comes out as zeros ahead of F0.
    const QByteArray shortBmp = receiptLogoBmp(layout);
    EXPECT_EQ(test::hex(shortBmp.last(8)), QStringLiteral("00 00 00 00 F0 00 00 00"));
}

TEST(SlipPreview, TextBlocksBarcodesAndLogo)
{
    test::PrintScope scope;
    const QStringList lines{QStringLiteral("Над"),
                            M + QStringLiteral("LOGO"),
                            QStringLiteral("Под"),
                            M + QStringLiteral("BC:4006381333931"),
                            M + QStringLiteral("BC:ABC-1"),
                            QStringLiteral("Конец")};
    ReceiptLayout off = logoLayout(576, 96);
    off.showLogo = false;
    SlipView view(lines, 32, SlipStyle::monospace(12), false, off);
    const QList<QWidget *> p = parts(view);
    // A logo that is off adds nothing, yet still splits the text; a valid EAN-13 is drawn, any
    // other code stays text
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p[0]->accessibleName(), QStringLiteral("Над"));
    EXPECT_EQ(p[1]->accessibleName(), QStringLiteral("Под"));
    // The barcode sits inside a part that spans the row, so it is looked up among that part's
    // children.
    const auto bars = p[2]->findChildren<Ean13BarcodeView *>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->code(), QStringLiteral("4006381333931"));
    EXPECT_EQ(bars.first()->width(), view.contentWidth());
    // The rejected code is 13 characters with its bars, so it gets (32 − 13) / 2 = 9 spaces. It
    // joins the following line in one text block instead of forming its own.
    EXPECT_EQ(p[3]->accessibleName(), QStringLiteral("         ||| ABC-1 |||\nКонец"));
}

TEST(SlipPreview, LogoKeepsItsShareOfTheReceiptPaper)
{
    test::PrintScope scope;
    // The share is the logo's width against 576 dots, so 288 dots take half of the content width.
    for (const auto &[dots, share] : {std::pair{576, 1.0}, std::pair{288, 0.5}}) {
        SlipView view({M + QStringLiteral("LOGO")},
                      42,
                      SlipStyle::monospace(12),
                      false,
                      logoLayout(dots, 64));
        const auto logos = view.findChildren<QLabel *>(QStringLiteral("slipLogo"));
        ASSERT_EQ(logos.size(), 1);
        EXPECT_EQ(logos.first()->pixmap().width(), int(view.contentWidth() * share)) << dots;
        // The label spans the full width even when the picture inside it is narrower.
        EXPECT_EQ(logos.first()->width(), view.contentWidth());
    }
    // A raster whose length does not match its size shows no logo
    ReceiptLayout broken = logoLayout(576, 64);
    // The size calls for 576 / 8 × 64 = 4608 bytes, and one fewer is enough to reject the raster.
    broken.logoBytes.chop(1);
    SlipView view({M + QStringLiteral("LOGO")}, 42, SlipStyle::monospace(12), false, broken);
    EXPECT_TRUE(view.findChildren<QLabel *>(QStringLiteral("slipLogo")).isEmpty());

    // Without a layout the cached menu's is used; without a menu there is none
    SlipView noMenu({M + QStringLiteral("LOGO")}, 42, SlipStyle::monospace(12), false);
    EXPECT_TRUE(noMenu.findChildren<QLabel *>(QStringLiteral("slipLogo")).isEmpty());
    // From here on a menu is cached, so the next view finds a logo although it is given no layout.
    scope.setMenu().receiptSettings = logoLayout(576, 64);
    SlipView fromMenu({M + QStringLiteral("LOGO")}, 42, SlipStyle::monospace(12), false);
    EXPECT_EQ(fromMenu.findChildren<QLabel *>(QStringLiteral("slipLogo")).size(), 1);
}

TEST(SlipPreview, SoftWrapBreaksOverlongRows)
{
    const QStringList lines{QString(10, QLatin1Char('a'))};
    // Ten characters at 4 columns break into 4 + 4 + 2. Passing an empty layout keeps the cached
    // menu out of this test.
    SlipView wrapped(lines, 4, SlipStyle::monospace(12), true, ReceiptLayout{});
    EXPECT_EQ(parts(wrapped).first()->accessibleName(), QStringLiteral("aaaa\naaaa\naa"));
    // With wrapping off the row stays whole, although it is longer than the 4 columns.
    SlipView kept(lines, 4, SlipStyle::monospace(12), false, ReceiptLayout{});
    EXPECT_EQ(parts(kept).first()->accessibleName(), QString(10, QLatin1Char('a')));
}

TEST(SlipPreview, PictureOfARealisticReceipt)
{
    test::PrintScope scope;
    Menu &menu = scope.setMenu(test::cafeMenu("ru"));
    const ReceiptLayout logo = logoLayout(384, 96);
    // Copies just the logo fields, so the other receipt settings of the café menu stay in force.
    menu.receiptSettings.logoWidth = logo.logoWidth;
    menu.receiptSettings.logoHeight = logo.logoHeight;
    menu.receiptSettings.logoBytes = logo.logoBytes;
    ReceiptPrinter::CheckExtras extras;
    extras.payments = {{QStringLiteral("cash"), 11000000}};
    extras.serviceCharge = 924500;
    // The amount paid less the amount due: 730500.
    extras.change = 11000000 - 10269500;
    QStringList lines = ReceiptPrinter::buildCheck(
        QStringLiteral("Алишер"), test::cafeOrder(), false, 42, extras);
    lines += {M + QStringLiteral("BC:4006381333931"), QStringLiteral("Конец чека")};

    QWidget page;
    page.setStyleSheet(QStringLiteral("background: white;"));
    auto *box = new QVBoxLayout(&page);
    box->setContentsMargins(16, 16, 16, 16);
    auto *view = new SlipView(lines, 42, SlipStyle::monospace(11, 1.3), false);
    box->addWidget(view);
    // The page is never shown, so it has to be given its size before it is grabbed.
    page.adjustSize();
    const QImage picture = page.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(test::artifactsDir() + QStringLiteral("/slip_preview_receipt.png")));
    // The preview's barcode scans as the code it shows
    const auto bars = view->findChildren<Ean13BarcodeView *>();
    ASSERT_EQ(bars.size(), 1);
    // Decodes the drawn pixels instead of asking the widget for its code, so wrong bars would be
    // noticed.
    EXPECT_EQ(test::decodeImage(bars.first()->grab().toImage(), ZXing::BarcodeFormat::EAN13),
              QStringLiteral("4006381333931"));
}
