/*
 * Turns a document's lines into ESC/POS bytes for the printer and into plain text for the screen.
 * The line builders put U+0001 and a tag in front of a text; encode wraps the document in a
 * prologue and a closing cut and passes each line to appendLineBytes, which acts on the tag.
 * displayLines reads the same tags for the screen, so a new tag needs a branch in both. The menu
 * source and the clock are shared by the whole process and consulted afresh at each call, so a
 * change takes effect with the next one.
 */
#include "printer.h"

#include "test_seams.h"

#include "api_menu.h"
#include "barcode.h"
#include "order_model.h"

#include <QLocale>

#include <cmath>

namespace tovu {
namespace {

// Built on first use, so a call made during static initialisation already finds a constructed
// object. An empty function stands for "no override".
PrintMenuSource &menuSource()
{
    static PrintMenuSource source;
    return source;
}

PrintClock &clockSource()
{
    static PrintClock clock;
    return clock;
}

// ESC @ resets the printer, FS . leaves the double-byte character mode, and ESC t 17 selects
// PC866. Without the last two, bytes from 0x80 up could print as something other than Cyrillic.
constexpr char Prologue[] = "\x1b\x40\x1c\x2e\x1b\x74\x11";
// Three line feeds, then GS V 66 with a feed of 0. The last \x00 belongs to the command; the
// literal's own terminator comes after it.
constexpr char Cut[] = "\x0a\x0a\x0a\x1d\x56\x42\x00";
constexpr char Centre[] = "\x1b\x61\x01";
constexpr char Left[] = "\x1b\x61\x00";

// The length comes from the array type, not from a search for a zero, because commands contain
// zero bytes. Left has N = 4 and appends 3 bytes, the last of them 0.
template<qsizetype N>
void appendRaw(QByteArray &out, const char (&bytes)[N])
{
    out.append(bytes, N - 1); // without the terminating zero of the literal
}

void appendByte(QByteArray &out, unsigned value)
{
    out.append(char(value & 0xFF));
}

// PC866 splits the small Russian letters: а to п follow the capitals, р to я start at 0xE0. So п
// (0x43F) gives 0x2F + 0x80 = 0xAF, while р (0x440) gives 0xE0. A character without a match
// becomes one '?', which keeps the columns after it in place.
char cp866Byte(char32_t c)
{
    if (c <= 0x7F)
        return char(c);
    if (c >= 0x410 && c <= 0x43F)
        return char(c - 0x410 + 0x80);
    if (c >= 0x440 && c <= 0x44F)
        return char(c - 0x440 + 0xE0);
    switch (c) {
    case 0x401:
        return char(0xF0); // Ё
    case 0x451:
        return char(0xF1); // ё
    case 0x40E:
        return char(0xF6); // Ў
    case 0x45E:
        return char(0xF7); // ў
    // Uzbek Cyrillic letters the code page lacks print as their nearest Russian letter.
    case 0x492:
        return char(0x83); // Ғ → Г
    case 0x493:
        return char(0xA3); // ғ → г
    case 0x49A:
        return char(0x8A); // Қ → К
    case 0x49B:
        return char(0xAA); // қ → к
    case 0x4B2:
        return char(0x95); // Ҳ → Х
    case 0x4B3:
        return char(0xE5); // ҳ → х
    // Uzbek Latin writes o' and g' with these; the printer gets an apostrophe.
    case 0x2BB:
    case 0x2BC:
    case 0x2018:
    case 0x2019:
        return '\'';
    case 0x2116:
        return char(0xFC); // №
    // The code page has no guillemets or curly double quotes; a straight one keeps the quote.
    case 0xAB:
    case 0xBB:
    case 0x201C:
    case 0x201D:
    case 0x201E:
        return '"';
    default:
        return '?';
    }
}

// One byte per code point; a surrogate pair is one code point, a lone surrogate its own.
void appendCp866(QByteArray &out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            out.append('?');
            continue;
        }
        out.append(cp866Byte(u));
    }
}

bool isAscii(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// (w − length) ÷ 2 blanks in front when the text is shorter than w.
QString centred(const QString &text, int width)
{
    // With width 42 and a text of 11 this gives 31 / 2 = 15 blanks; the odd column stays on the
    // right. A text that is too long is returned whole, not cut.
    if (text.size() >= width)
        return text;
    return QString((width - text.size()) / 2, QLatin1Char(' ')) + text;
}

} // namespace

// what() carries the text as UTF-8 for generic handlers, while message keeps the QString shown to
// the user.
PrinterException::PrinterException(const QString &text)
    : std::runtime_error(text.toStdString())
    , message(text)
{}

void setPrintMenuSource(PrintMenuSource source)
{
    menuSource() = std::move(source);
}

namespace {
// Empties both overrides, which brings back the held menu and the real clock.
const TestSeam printSourcesSeam("print menu source and clock", [] {
    setPrintMenuSource({});
    setPrintClock({});
});
} // namespace

// A source that is set has the last word: when it returns nullptr there is no menu, and the held
// one is not tried instead.
const Menu *printMenu()
{
    const PrintMenuSource &source = menuSource();
    return source ? source() : heldMenu();
}

// The result may refer into the menu feed, so use it within the call and do not keep it across a
// change of the feed.
const ReceiptLayout &printLayout()
{
    if (const Menu *menu = printMenu())
        return menu->receiptSettings;
    return ReceiptLayout::defaultLayout();
}

void setPrintClock(PrintClock clock)
{
    clockSource() = std::move(clock);
}

QDateTime printNow()
{
    const PrintClock &clock = clockSource();
    return clock ? clock() : QDateTime::currentDateTime();
}

bool printableLogo(const ReceiptLayout &layout)
{
    if (!layout.hasLogo())
        return false;
    // The raster packs 8 dots into a byte: 384 dots wide gives x = 48, and at a height of 100 the
    // picture must be exactly 4800 bytes. The 64-bit type keeps x * y from overflowing.
    const qint64 x = layout.logoWidth / 8;
    const qint64 y = layout.logoHeight;
    // A raster of another length would shift every following byte of the document into the
    // picture, or the picture into the text.
    return x >= 1 && x <= 0xFFFF && y <= 0xFFFF && qint64(layout.logoBytes.size()) == x * y;
}

// ---- format and encoding ------------------------------------------------------------------------

QString ReceiptPrinter::boldLine(const QString &text)
{
    return QChar(Markup) + QStringLiteral("B:") + text;
}

QString ReceiptPrinter::bigLine(const QString &text)
{
    return QChar(Markup) + QStringLiteral("BIG:") + text;
}

QString ReceiptPrinter::cutLine()
{
    return QChar(Markup) + QStringLiteral("CUT");
}

QString ReceiptPrinter::barcodeLine(const QString &code)
{
    return QChar(Markup) + QStringLiteral("BC:") + code;
}

QString ReceiptPrinter::qrLine(const QString &data)
{
    return QChar(Markup) + QStringLiteral("QR:") + data;
}

// ESC p on output 0, with 25 × 2 = 50 ms on and 250 × 2 = 500 ms off. The length is passed
// explicitly because the third byte is zero and would end a C string.
QByteArray ReceiptPrinter::drawerPulse()
{
    return QByteArray("\x1b\x70\x00\x19\xfa", 5);
}

// The closing cut is added here, so callers put cutLine only between two documents of one print,
// not after the last.
QByteArray ReceiptPrinter::encode(const QStringList &lines)
{
    QByteArray out;
    // The prologue and the cut take 7 bytes each; 8 more per line allow for the line feed and
    // style commands. This only sizes the buffer, which still grows for a logo or a QR code.
    qsizetype guess = 14;
    for (const QString &line : lines)
        guess += line.size() + 8;
    out.reserve(guess);
    appendRaw(out, Prologue);
    for (const QString &line : lines)
        appendLineBytes(out, line);
    appendRaw(out, Cut);
    return out;
}

QByteArray ReceiptPrinter::barcodeBytes(const QString &code)
{
    // A barcode that cannot be written as the printer expects is left out rather than failing
    // the whole document (a label without its barcode beats no label at all).
    if (!isAscii(code))
        return {};
    // EAN-13 digits go out bare, whereas CODE128 data must open by choosing its code set, here
    // "{B". The prefix counts towards the 255-byte limit, which leaves 253 characters for the
    // code.
    const bool ean = isValidEan13(code);
    QByteArray data;
    if (!ean)
        data = QByteArrayLiteral("{B");
    data += code.toLatin1();
    if (data.size() > 255)
        return {};
    QByteArray out;
    // The 20 bytes are the commands around the data: 3 + 3 + 3 + 3 + 4, the line feed, and 3 for
    // Left.
    out.reserve(data.size() + 20);
    appendRaw(out, Centre);
    appendRaw(out, "\x1d\x48\x02"); // digits below the bars
    appendRaw(out, "\x1d\x68\x50"); // 80 dots high
    appendRaw(out, "\x1d\x77");
    appendByte(out, ean ? 3 : 2);
    appendRaw(out, "\x1d\x6b");
    // These two type numbers select the form of GS k in which a length byte precedes the data, so
    // the size must follow at once.
    appendByte(out, ean ? 0x43 : 0x49);
    appendByte(out, unsigned(data.size()));
    out += data;
    out.append('\n');
    appendRaw(out, Left);
    return out;
}

// Each styled branch undoes its style and alignment after the text, so the next line starts plain.
// LOGO and CUT must match whole; the other tags end in a colon, so "B:" cannot catch a "BIG:" or
// "BC:" line.
void ReceiptPrinter::appendLineBytes(QByteArray &out, QStringView line)
{
    if (line.isEmpty() || line[0] != QChar(Markup)) {
        appendCp866(out, line);
        out.append('\n');
        return;
    }
    const QStringView tag = line.sliced(1);
    auto text = [&out](QStringView payload) {
        appendCp866(out, payload);
        out.append('\n');
    };
    if (tag == QLatin1String("LOGO")) {
        // The line carries no picture: the raster comes from the layout in force at encoding time.
        // An unusable one prints nothing, not even a blank line.
        const ReceiptLayout &layout = printLayout();
        if (!printableLogo(layout))
            return;
        const unsigned x = unsigned(layout.logoWidth / 8);
        const unsigned y = unsigned(layout.logoHeight);
        appendRaw(out, Centre);
        appendRaw(out, "\x1d\x76\x30\x00");
        // Sizes go low byte first: a height of 300 (0x12C) is sent as 0x2C, 0x01.
        appendByte(out, x);
        appendByte(out, x >> 8);
        appendByte(out, y);
        appendByte(out, y >> 8);
        out += layout.logoBytes;
        out.append('\n');
        appendRaw(out, Left);
    } else if (tag.startsWith(QLatin1String("BIG:"))) {
        appendRaw(out, Centre);
        // Bold with double width and height, so each character fills two columns and a 42-column
        // paper holds 21 of them.
        appendRaw(out, "\x1b\x45\x01\x1d\x21\x11");
        text(tag.sliced(4));
        appendRaw(out, "\x1d\x21\x00\x1b\x45\x00");
        appendRaw(out, Left);
    } else if (tag.startsWith(QLatin1String("B:"))) {
        appendRaw(out, "\x1b\x45\x01");
        text(tag.sliced(2));
        appendRaw(out, "\x1b\x45\x00");
    } else if (tag.startsWith(QLatin1String("T:"))) {
        // 0x18 combines bold with double height; the width stays normal, so text fitted to the
        // paper still fits.
        appendRaw(out, "\x1b\x21\x18");
        text(tag.sliced(2));
        appendRaw(out, "\x1b\x21\x00");
    } else if (tag == QLatin1String("CUT")) {
        appendRaw(out, Cut);
    } else if (tag.startsWith(QLatin1String("BC:"))) {
        out += barcodeBytes(tag.sliced(3).toString());
    } else if (tag.startsWith(QLatin1String("QR:"))) {
        // QR data is sent as UTF-8 and bypasses the PC866 table, so no character turns into '?'.
        const QByteArray data = tag.sliced(3).toUtf8();
        // The length covers the three bytes 31 50 30 in front of the data: 300 bytes give k = 303,
        // sent as 0x2F, 0x01. The settings and the store command must precede the print command,
        // which prints the stored symbol.
        const qsizetype k = data.size() + 3;
        if (k > 0xFFFF) // the store command's length has two bytes
            return;
        appendRaw(out, Centre);
        appendRaw(out, "\x1d\x28\x6b\x04\x00\x31\x41\x32\x00"); // model 2
        appendRaw(out, "\x1d\x28\x6b\x03\x00\x31\x43\x06");     // module of 6 dots
        appendRaw(out, "\x1d\x28\x6b\x03\x00\x31\x45\x31");     // error correction M
        appendRaw(out, "\x1d\x28\x6b");
        appendByte(out, unsigned(k));
        appendByte(out, unsigned(k) >> 8);
        appendRaw(out, "\x31\x50\x30");
        out += data;
        appendRaw(out, "\x1d\x28\x6b\x03\x00\x31\x51\x30"); // print it
        out.append('\n');
        appendRaw(out, Left);
    }
    // Any other tag prints nothing, not even a line feed.
}

// ---- texts of slips -----------------------------------------------------------------------------

QString ReceiptPrinter::receiptMoney(qint64 minorUnits)
{
    // Negating the lowest qint64 would overflow, so the magnitude is taken in unsigned arithmetic.
    // For −1234567, m / 100 gives "12345" and the result is "-12 345,67".
    const quint64 m = minorUnits < 0 ? 0 - quint64(minorUnits) : quint64(minorUnits);
    const QString digits = QString::number(m / 100);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 4);
    if (minorUnits < 0)
        out += QLatin1Char('-');
    // The first group has 1 to 3 digits and is never empty, so no blank precedes the number.
    const qsizetype head = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out += QStringView(digits).first(head);
    for (qsizetype i = head; i < digits.size(); i += 3) {
        out += QLatin1Char(' ');
        out += QStringView(digits).sliced(i, 3);
    }
    const quint64 cents = m % 100;
    if (cents != 0)
        out += QLatin1Char(',') + QString::number(cents).rightJustified(2, QLatin1Char('0'));
    return out;
}

QString ReceiptPrinter::dateTime(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    auto two = [](int n) {
        return QString::number(n).rightJustified(2, QLatin1Char('0'));
    };
    return two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.')
           + QString::number(d.year()) + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':')
           + two(t.minute());
}

QString ReceiptPrinter::qty(double value)
{
    // Negative zero compares equal to 0 as well and so prints without a sign.
    if (value == 0)
        return QStringLiteral("0");
    if (std::isfinite(value) && value == std::round(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', QLocale::FloatingPointShortest)
        .replace(QLatin1Char('.'), QLatin1Char(','));
}

// ---- screen text --------------------------------------------------------------------------------

QStringList ReceiptPrinter::displayLines(const QStringList &lines, int width)
{
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        if (line.isEmpty() || line[0] != QChar(Markup)) {
            out.push_back(line);
            continue;
        }
        const QStringView tag = QStringView(line).sliced(1);
        if (tag == QLatin1String("LOGO"))
            continue;
        // Styles are dropped and only their text is kept. At width 42 a QR code becomes "[QR]"
        // after 19 blanks and a cut becomes 21 times "- ". An unknown tag is shown as it stands,
        // although the printer prints nothing for it.
        if (tag.startsWith(QLatin1String("BIG:")))
            out.push_back(centred(tag.sliced(4).toString(), width));
        else if (tag.startsWith(QLatin1String("B:")) || tag.startsWith(QLatin1String("T:")))
            out.push_back(tag.sliced(2).toString());
        else if (tag.startsWith(QLatin1String("QR:")))
            out.push_back(width > 4
                              ? QString((width - 4) / 2, QLatin1Char(' ')) + QStringLiteral("[QR]")
                              : QStringLiteral("[QR]"));
        else if (tag.startsWith(QLatin1String("BC:")))
            out.push_back(
                centred(QStringLiteral("||| ") + tag.sliced(3) + QStringLiteral(" |||"), width));
        else if (tag == QLatin1String("CUT"))
            out.push_back(QStringLiteral("- ").repeated(qMax(0, width / 2)));
        else
            out.push_back(line);
    }
    return out;
}

} // namespace tovu
