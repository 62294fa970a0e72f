// The ESC/POS encoding of documents: prologue, markup commands, PC866 text and the cut.

#include "printers.h"
#include "rules/print_fixtures.h"

#include "api_records.h"
#include "printer.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::hex;
using tovu::test::hexBytes;

namespace {

const QString M = QString(QChar(ReceiptPrinter::Markup));

const char Prologue[] = "1B 40 1C 2E 1B 74 11";
const char Epilogue[] = "0A 0A 0A 1D 56 42 00";

// The bytes of one line: the document of that line alone, without prologue and epilogue.
QByteArray lineBytes(const QString &line)
{
    const QByteArray all = ReceiptPrinter::encode({line});
    return all.mid(7, all.size() - 14);
}

ReceiptLayout logoLayout(qint64 width, qint64 height, qsizetype bytes)
{
    ReceiptLayout layout;
    layout.logoWidth = width;
    layout.logoHeight = height;
    layout.logoBytes = QByteArray(bytes, char(0xAA));
    return layout;
}

} // namespace

TEST(PrinterEncode, EmptyDocumentIsPrologueAndCut)
{
    EXPECT_EQ(hex(ReceiptPrinter::encode({})),
              QStringLiteral("1B 40 1C 2E 1B 74 11 0A 0A 0A 1D 56 42 00"));
}

TEST(PrinterEncode, DocumentIsPrologueLinesInOrderAndEpilogue)
{
    const QByteArray bytes = ReceiptPrinter::encode(
        {QStringLiteral("A"), QString(), ReceiptPrinter::boldLine(QStringLiteral("B"))});
    EXPECT_EQ(bytes,
              hexBytes(Prologue) + hexBytes("41 0A 0A 1B 45 01 42 0A 1B 45 00")
                  + hexBytes(Epilogue));
}

TEST(PrinterEncode, PlainTextInPc866)
{
    struct Case
    {
        QString line;
        const char *bytes;
    } cases[] = {
        {QString(), "0A"},
        {QStringLiteral("Итого"), "88 E2 AE A3 AE 0A"},
        {QStringLiteral("№ 5"), "FC 20 35 0A"},
        {QStringLiteral("Ғалла"), "83 A0 AB AB A0 0A"},
        {QStringLiteral("Ёё Ўў ғ Ққ Ҳҳ"), "F0 F1 20 F6 F7 20 A3 20 8A AA 20 95 E5 0A"},
        {QStringLiteral("АЯая рп"), "80 9F A0 EF 20 E0 AF 0A"},
        {QStringLiteral("To\u02BBlov o\u02BC ‘x’"), "54 6F 27 6C 6F 76 20 6F 27 20 27 78 27 0A"},
        // The code page has no guillemets or curly double quotes: the printer gets '"'
        {QStringLiteral("«Плов» “x” „y“"), "22 8F AB AE A2 22 20 22 78 22 20 22 79 22 0A"},
        // An em dash, the euro sign, an accented letter, a non-breaking space: "?"
        {QStringLiteral("a—€é\u00A0b"), "61 3F 3F 3F 3F 62 0A"},
        // One emoji is one surrogate pair and one "?"; a lone surrogate is its own "?"
        {QStringLiteral("x🍕y"), "78 3F 79 0A"},
        {QString(QChar(0xD800)) + QStringLiteral("z"), "3F 7A 0A"},
        // ASCII control characters pass unchanged
        {QStringLiteral("a\tb\x1b"), "61 09 62 1B 0A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(lineBytes(c.line)), hex(hexBytes(c.bytes))) << c.line.toStdString();
}

TEST(PrinterEncode, TextMarkup)
{
    struct Case
    {
        QString line;
        const char *bytes;
    } cases[] = {
        {ReceiptPrinter::bigLine(QString()),
         "1B 61 01 1B 45 01 1D 21 11 0A 1D 21 00 1B 45 00 1B 61 00"},
        {ReceiptPrinter::bigLine(QStringLiteral("Чай")),
         "1B 61 01 1B 45 01 1D 21 11 97 A0 A9 0A 1D 21 00 1B 45 00 1B 61 00"},
        {ReceiptPrinter::boldLine(QStringLiteral("ab")), "1B 45 01 61 62 0A 1B 45 00"},
        {M + QStringLiteral("T:2 x Плов"), "1B 21 18 32 20 78 20 8F AB AE A2 0A 1B 21 00"},
        // BIG: is tested before B:, so a big line is never bold text beginning with "IG:"
        {M + QStringLiteral("BIG:B:"),
         "1B 61 01 1B 45 01 1D 21 11 42 3A 0A 1D 21 00 1B 45 00 1B 61 00"},
        {M + QStringLiteral("CUT"), "0A 0A 0A 1D 56 42 00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(lineBytes(c.line)), hex(hexBytes(c.bytes))) << c.line.toStdString();
}

TEST(PrinterEncode, UnknownOrMalformedMarkupPrintsNothingAtAll)
{
    for (const QString &line : QStringList{M + QStringLiteral("LOGOS"),
                                           M + QStringLiteral("CUT "),
                                           M + QStringLiteral("X:abc"),
                                           M,
                                           M + QStringLiteral("b:x")})
        EXPECT_TRUE(lineBytes(line).isEmpty()) << line.toStdString();
}

TEST(PrinterEncode, DocumentEndingWithCutHasTwoCuts)
{
    const QByteArray bytes
        = ReceiptPrinter::encode({QStringLiteral("x"), M + QStringLiteral("CUT")});
    EXPECT_EQ(bytes,
              hexBytes(Prologue) + hexBytes("78 0A") + hexBytes(Epilogue) + hexBytes(Epilogue));
}

TEST(PrinterEncode, Barcodes)
{
    struct Case
    {
        QString code;
        const char *bytes;
    } cases[] = {
        // A valid EAN-13: system 67, module 3, the 13 digits
        {QStringLiteral("4006381333931"),
         "1B 61 01 1D 48 02 1D 68 50 1D 77 03 1D 6B 43 0D 34 30 30 36 33 38 31 33 33 33 39 33 31 "
         "0A 1B 61 00"},
        // Wrong check digit: CODE128 set B, module 2, n = 13 + 2
        {QStringLiteral("4006381333932"),
         "1B 61 01 1D 48 02 1D 68 50 1D 77 02 1D 6B 49 0F 7B 42 34 30 30 36 33 38 31 33 33 33 39 "
         "33 32 0A 1B 61 00"},
        {QStringLiteral("400638133393"),
         "1B 61 01 1D 48 02 1D 68 50 1D 77 02 1D 6B 49 0E 7B 42 34 30 30 36 33 38 31 33 33 33 39 "
         "33 0A 1B 61 00"},
        {QStringLiteral("ABC-1"),
         "1B 61 01 1D 48 02 1D 68 50 1D 77 02 1D 6B 49 07 7B 42 41 42 43 2D 31 0A 1B 61 00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hex(ReceiptPrinter::barcodeBytes(c.code)), hex(hexBytes(c.bytes)))
            << c.code.toStdString();
        EXPECT_EQ(lineBytes(M + QStringLiteral("BC:") + c.code),
                  ReceiptPrinter::barcodeBytes(c.code));
    }
}

TEST(PrinterEncode, BarcodeThatCannotBeWrittenIsLeftOutNotFailingTheDocument)
{
    // A character outside ASCII, and data longer than the one-byte length allows.
    const QString cyrillic = QStringLiteral("АБВ123");
    const QString longest = QString(253, QLatin1Char('7')); // 253 + "{B" = 255
    const QString tooLong = QString(254, QLatin1Char('7'));
    EXPECT_TRUE(ReceiptPrinter::barcodeBytes(cyrillic).isEmpty());
    EXPECT_TRUE(ReceiptPrinter::barcodeBytes(tooLong).isEmpty());
    EXPECT_EQ(ReceiptPrinter::barcodeBytes(longest).size(), 16 + 255 + 4);
    EXPECT_EQ(uchar(ReceiptPrinter::barcodeBytes(longest).at(15)), 255);

    const QByteArray bytes = ReceiptPrinter::encode(
        {QStringLiteral("before"), M + QStringLiteral("BC:") + cyrillic, QStringLiteral("after")});
    EXPECT_EQ(bytes, hexBytes(Prologue) + QByteArray("before\nafter\n") + hexBytes(Epilogue));
}

TEST(PrinterEncode, QrCode)
{
    const QString data = QStringLiteral("https://x.example/r/1");
    const QByteArray d = data.toUtf8();
    const QByteArray expected
        = hexBytes("1B 61 01 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 06 "
                   "1D 28 6B 03 00 31 45 31 1D 28 6B")
          + QByteArray(1, char(d.size() + 3)) + QByteArray(1, '\0') + hexBytes("31 50 30") + d
          + hexBytes("1D 28 6B 03 00 31 51 30 0A 1B 61 00");
    EXPECT_EQ(hex(lineBytes(ReceiptPrinter::qrLine(data))), hex(expected));

    // 100 bytes of data: kL kH = 67 00; Cyrillic goes as UTF-8, two bytes a letter
    const QByteArray hundred = lineBytes(ReceiptPrinter::qrLine(QString(100, QLatin1Char('a'))));
    EXPECT_EQ(hex(hundred.mid(31, 2)), QStringLiteral("67 00"));
    const QByteArray cyr = lineBytes(ReceiptPrinter::qrLine(QStringLiteral("Жж")));
    EXPECT_EQ(hex(cyr.mid(31, 9)), QStringLiteral("07 00 31 50 30 D0 96 D0 B6"));
    // 300 bytes: the length takes both bytes
    const QByteArray big = lineBytes(ReceiptPrinter::qrLine(QString(300, QLatin1Char('a'))));
    EXPECT_EQ(hex(big.mid(31, 2)), QStringLiteral("2F 01"));
}

TEST(PrinterEncode, LogoFromTheCachedReceiptLayout)
{
    const QString logo = M + QStringLiteral("LOGO");
    test::PrintScope scope;
    // No menu: nothing
    EXPECT_TRUE(lineBytes(logo).isEmpty());

    Menu &menu = scope.setMenu();
    menu.receiptSettings = logoLayout(384, 100, 48 * 100);
    const QByteArray bytes = lineBytes(logo);
    ASSERT_EQ(bytes.size(), 3 + 8 + 4800 + 1 + 3);
    EXPECT_EQ(hex(bytes.first(11)), QStringLiteral("1B 61 01 1D 76 30 00 30 00 64 00"));
    EXPECT_EQ(bytes.mid(11, 4800), menu.receiptSettings.logoBytes);
    EXPECT_EQ(hex(bytes.last(4)), QStringLiteral("0A 1B 61 00"));

    // A width that is not a multiple of 8 uses whole bytes (truncating)
    menu.receiptSettings = logoLayout(390, 2, 48 * 2);
    EXPECT_EQ(hex(lineBytes(logo).first(11)), QStringLiteral("1B 61 01 1D 76 30 00 30 00 02 00"));
    // Wide and tall: both size bytes in use
    menu.receiptSettings = logoLayout(8 * 300, 260, 300 * 260);
    EXPECT_EQ(hex(lineBytes(logo).first(11)), QStringLiteral("1B 61 01 1D 76 30 00 2C 01 04 01"));
}

TEST(PrinterEncode, LogoThatCannotPrintIsLeftOut)
{
    const QString logo = M + QStringLiteral("LOGO");
    test::PrintScope scope;
    Menu &menu = scope.setMenu();
    struct Case
    {
        const char *what;
        ReceiptLayout layout;
    } cases[] = {
        {"switched off",
         [] {
             auto l = logoLayout(384, 100, 4800);
             l.showLogo = false;
             return l;
         }()},
        {"no width", logoLayout(0, 100, 4800)},
        {"narrower than a byte", logoLayout(7, 100, 0)},
        {"no height", logoLayout(384, 0, 4800)},
        {"no bytes", logoLayout(384, 100, 0)},
        // The raster's length must be (width ÷ 8) × height, or the printer reads the following
        // text as picture data.
        {"one byte short", logoLayout(384, 100, 4799)},
        {"one byte long", logoLayout(384, 100, 4801)},
    };
    for (const Case &c : cases) {
        menu.receiptSettings = c.layout;
        EXPECT_TRUE(lineBytes(logo).isEmpty()) << c.what;
        EXPECT_FALSE(printableLogo(c.layout)) << c.what;
    }
}

TEST(PrinterEncode, DrawerPulseIsFiveBytesAlone)
{
    EXPECT_EQ(hex(ReceiptPrinter::drawerPulse()), QStringLiteral("1B 70 00 19 FA"));
}
