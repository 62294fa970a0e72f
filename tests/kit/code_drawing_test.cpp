// QR codes and EAN-13 barcodes drawn by the system, read back by a decoder.

#include "decode_image.h"
#include "printers.h"
#include "test_support.h"

#include "barcode.h"
#include "ean13_barcode.h"
#include "qr_view.h"

#include <QBuffer>
#include <QFile>
#include <QPdfDocument>

#include <gtest/gtest.h>

using namespace tovu;

TEST(QrDrawing, MatrixIsLevelMSmallestVersion)
{
    // 14 bytes fit version 1 at level M (21 modules); 15 need version 2 (25)
    EXPECT_EQ(qrMatrix(QString(14, QLatin1Char('a'))).size, 21);
    // A QR version v has 17 + 4v modules a side, which gives 21 for version 1 and 25 for version
    // 2.
    EXPECT_EQ(qrMatrix(QString(15, QLatin1Char('a'))).size, 25);
    // Empty data and data that does not fit both give an empty matrix rather than an error.
    // Version 40 at level M holds 2331 bytes, so the 3000 below cannot fit.
    EXPECT_TRUE(qrMatrix(QString()).isEmpty());
    // More than the largest version holds
    EXPECT_TRUE(qrMatrix(QString(3000, QLatin1Char('a'))).isEmpty());
}

TEST(QrDrawing, PictureDecodesToItsData)
{
    // The Cyrillic part checks that text outside ASCII survives the trip through the code and
    // back.
    const QString data = QStringLiteral("http://127.0.0.1:8780/pos/loc-1?code=Чайхана");
    const QByteArray png = test::await(qrPng(data, std::nullopt, std::nullopt));
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1200, 1219));
    EXPECT_EQ(test::decodeImage(image, ZXing::BarcodeFormat::QRCode), data);

    // A blank title is no title; a title and a subtitle make the picture taller
    EXPECT_EQ(
        QImage::fromData(test::await(qrPng(data, QStringLiteral("   "), QString())), "PNG").size(),
        QSize(1200, 1219));
    const QImage titled = QImage::fromData(
        test::await(qrPng(data, QStringLiteral("Касса 1"), QStringLiteral("Чайхана Навруз"))),
        "PNG");
    EXPECT_EQ(titled.width(), 1200);
    // The title and subtitle together must add more than 66 + 42 = 108 pixels of height, while the
    // width stays at 1200.
    EXPECT_GT(titled.height(), 1219 + 66 + 42);
    // Decoded once more because text drawn too close to the code could make it unreadable.
    EXPECT_EQ(test::decodeImage(titled, ZXing::BarcodeFormat::QRCode), data);
    titled.save(test::artifactsDir() + QStringLiteral("/qr_picture.png"));
}

TEST(QrDrawing, ViewDecodesToItsData)
{
    const QString data = QStringLiteral("http://127.0.0.1:8780/board/abc123");
    QrView view(data, 160);
    EXPECT_EQ(view.size(), QSize(160, 160));
    EXPECT_EQ(test::decodeImage(view.grab().toImage(), ZXing::BarcodeFormat::QRCode), data);
}

TEST(QrDrawing, PrintedOnAnA4Page)
{
    test::FakePlugins plugins;
    const QByteArray png
        = test::await(qrPng(QStringLiteral("x"), QStringLiteral("T"), std::nullopt));
    EXPECT_TRUE(test::await(printQrPng(png, QStringLiteral("QR"))));
    ASSERT_EQ(plugins.printing->documents.size(), 1);
    EXPECT_EQ(plugins.printing->jobNames, QStringList{QStringLiteral("QR")});
    QPdfDocument pdf;
    // A named copy is needed because QBuffer works on the byte array it is given; the array has to
    // live as long as the buffer is read.
    QByteArray bytes = plugins.printing->documents.first();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    pdf.load(&buffer);
    ASSERT_EQ(pdf.pageCount(), 1);
    // A4 is 210 by 297 mm. At 72 points to the inch, 210 / 25.4 * 72 = 595.28 and 297 / 25.4 * 72
    // = 841.89.
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 595.28, 0.5);
    EXPECT_NEAR(pdf.pagePointSize(0).height(), 841.89, 0.5);
}

TEST(QrDrawing, SavedWhereTheUserChooses)
{
    test::FakePlugins plugins;
    const QString path = test::testRoot() + QStringLiteral("/code.png");
    // The answers are used in order: the first call meets a cancelled dialog and must return false
    // without creating a file, and the second gets the path and writes the bytes unchanged.
    plugins.filePicker->answers = {std::nullopt, path};
    EXPECT_FALSE(test::await(saveQrPng(QByteArray("png"), QStringLiteral("code.png"))));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(test::await(saveQrPng(QByteArray("png"), QStringLiteral("code.png"))));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("png"));
}

TEST(Ean13Drawing, Modules)
{
    // For 400638133393 the weighted sum is 20 + 3 * 23 = 89, so the check digit is 1 and an ending
    // of 2 is refused. The twelve-digit code on the next line is refused too, not completed.
    EXPECT_TRUE(ean13Modules(QStringLiteral("4006381333932")).isEmpty());
    EXPECT_TRUE(ean13Modules(QStringLiteral("400638133393")).isEmpty());
    const QList<bool> m = ean13Modules(QStringLiteral("4006381333931"));
    // 95 modules are 3 for the left guard, 6 * 7 = 42 for the left digits, 5 for the centre, 42
    // for the right digits and 3 for the right guard. The centre therefore starts at 45 and the
    // right digits at 50.
    ASSERT_EQ(m.size(), 95);
    EXPECT_EQ(m.first(3), (QList<bool>{true, false, true}));
    EXPECT_EQ(m.last(3), (QList<bool>{true, false, true}));
    EXPECT_EQ(m.mid(45, 5), (QList<bool>{false, true, false, true, false}));

    // A first digit 0 puts all six left digits in set L: 0001101 for the digit 0
    const QList<bool> zero = ean13Modules(QStringLiteral("0000000000000"));
    const QList<bool> l0{false, false, false, true, true, false, true};
    for (int digit = 0; digit < 6; ++digit)
        EXPECT_EQ(zero.mid(3 + 7 * digit, 7), l0) << digit;
    // Right digits use set C: 1110010 for 0
    EXPECT_EQ(zero.mid(50, 7), (QList<bool>{true, true, true, false, false, true, false}));
}

TEST(Ean13Drawing, ViewDecodesForEveryParityPattern)
{
    // One code per first digit, which picks the parity pattern of the left half
    for (int first = 0; first <= 9; ++first) {
        QString c = QString::number(first) + QStringLiteral("40063813339");
        // The first digit enters the check sum, so the last one is worked out anew each time. A
        // first digit of 0 gives the sum 80 and the check digit 0, a first digit of 1 gives 81 and
        // 9.
        c += QString::number(ean13CheckDigit(c));
        ASSERT_TRUE(isValidEan13(c));
        QWidget parent;
        Ean13BarcodeView view(c, 285, 50, &parent);
        // The parent is not shown here, so isVisible() would be false in any case. isVisibleTo()
        // asks whether the view would appear once its parent does.
        ASSERT_TRUE(view.isVisibleTo(&parent)) << c.toStdString();
        EXPECT_EQ(view.width(), 285);
        EXPECT_GT(view.height(), 52);
        EXPECT_EQ(test::decodeImage(view.grab().toImage(), ZXing::BarcodeFormat::EAN13), c)
            << c.toStdString();
    }
}

TEST(Ean13Drawing, InvalidCodeTakesNoSpace)
{
    QWidget parent;
    Ean13BarcodeView view(QStringLiteral("4006381333932"), 285, 50, &parent);
    EXPECT_FALSE(view.isVisibleTo(&parent));
    EXPECT_EQ(view.size(), QSize(0, 0));
}
