// The loopback printer sink's reading of ESC/POS streams back into text.

#include "printers.h"

#include "escpos_text.h"
#include "printer.h"

#include <gtest/gtest.h>

using namespace tovu;

// Runs lines through ReceiptPrinter::encode and turns the bytes back into text with
// standin::escposToText, so the writer and the loopback reader are checked against each other in
// one round trip. Bold, big and barcode lines come back as bracketed tags, and the Cyrillic text
// must survive the printer's encoding.
TEST(EscposText, EncodedDocumentReadsBackAsItsLines)
{
    const QString m = QString(QChar(ReceiptPrinter::Markup));
    const QStringList lines{ReceiptPrinter::bigLine(QStringLiteral("Чайхана")),
                            QStringLiteral("Плов                1     45 000"),
                            ReceiptPrinter::boldLine(QStringLiteral("ИТОГО: 45 000")),
                            m + QStringLiteral("T:2 x Лагман"),
                            QStringLiteral("Ёлка № 5"),
                            ReceiptPrinter::qrLine(QStringLiteral("http://127.0.0.1/r/ж")),
                            m + QStringLiteral("BC:4006381333931"),
                            m + QStringLiteral("BC:ABC-1"),
                            QString(),
                            m + QStringLiteral("CUT"),
                            QStringLiteral("после")};
    // The BC payload picks the symbology: the 13 digits come back as EAN13, ABC-1 as CODE128. Four
    // blank lines stand before the first cut, one from the empty input line and three fed by the
    // cut; the final cut, which encode adds itself, has just its three.
    EXPECT_EQ(standin::escposToText(ReceiptPrinter::encode(lines)),
              (QStringList{QStringLiteral("[BIG] Чайхана"),
                           QStringLiteral("Плов                1     45 000"),
                           QStringLiteral("[B] ИТОГО: 45 000"),
                           QStringLiteral("[T] 2 x Лагман"),
                           QStringLiteral("Ёлка № 5"),
                           QStringLiteral("[QR http://127.0.0.1/r/ж]"),
                           QStringLiteral("[EAN13 4006381333931]"),
                           QStringLiteral("[CODE128 ABC-1]"),
                           QString(),
                           QString(),
                           QString(),
                           QString(),
                           QStringLiteral("[CUT]"),
                           QStringLiteral("после"),
                           QString(),
                           QString(),
                           QString(),
                           QStringLiteral("[CUT]")}));
    // A drawer pulse carries no text, so no blank line may follow its tag.
    EXPECT_EQ(standin::escposToText(ReceiptPrinter::drawerPulse()),
              QStringList{QStringLiteral("[DRAWER]")});
    // A stream cut off in the middle of a command reads as far as it goes
    const QByteArray cut = ReceiptPrinter::encode(
        {QStringLiteral("ab"), ReceiptPrinter::qrLine(QStringLiteral("x"))});
    // Twenty bytes reach past the text but end inside the QR line, so neither a partial QR tag nor
    // the closing cut may appear.
    EXPECT_EQ(standin::escposToText(cut.first(20)), QStringList{QStringLiteral("ab")});
}
