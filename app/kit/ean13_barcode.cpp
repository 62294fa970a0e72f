/*
 * Encodes a thirteen-digit code as 95 modules, true meaning a dark one, and draws them with the
 * digits beneath. The view encodes once, in its constructor, and each paint reads the stored list.
 * A code that isValidEan13 rejects gives an empty list, which leaves the view hidden at zero size.
 * The constructor and paintEvent share digitsFont and the two-pixel gap, so the reserved height
 * matches what is drawn.
 */
#include "ean13_barcode.h"

#include "barcode.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

namespace tovu {
namespace {

// The seven-module patterns of the symbology's three sets, most significant bit drawn first.
constexpr unsigned char SetL[10] = {0b0001101,
                                    0b0011001,
                                    0b0010011,
                                    0b0111101,
                                    0b0100011,
                                    0b0110001,
                                    0b0101111,
                                    0b0111011,
                                    0b0110111,
                                    0b0001011};
constexpr unsigned char SetG[10] = {0b0100111,
                                    0b0110011,
                                    0b0011011,
                                    0b0100001,
                                    0b0011101,
                                    0b0111001,
                                    0b0000101,
                                    0b0010001,
                                    0b0001001,
                                    0b0010111};
// Each entry is the seven-bit complement of the same entry in SetL, and SetG holds it reversed; a
// change to one set must keep this relation.
constexpr unsigned char SetR[10] = {0b1110010,
                                    0b1100110,
                                    0b1101100,
                                    0b1000010,
                                    0b1011100,
                                    0b1001110,
                                    0b1010000,
                                    0b1000100,
                                    0b1001000,
                                    0b1110100};
// Which of the left six digits use set G, by the first digit (bit 5 = second digit).
constexpr unsigned char Parity[10] = {0b000000,
                                      0b001011,
                                      0b001101,
                                      0b001110,
                                      0b010011,
                                      0b011001,
                                      0b011100,
                                      0b010101,
                                      0b010110,
                                      0b011010};

// Runs from bit count - 1 down to bit 0, so leading zeros are kept as light modules.
void appendBits(QList<bool> &out, unsigned bits, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out.push_back(((bits >> i) & 1) != 0);
}

} // namespace

QList<bool> ean13Modules(const QString &code)
{
    // Must come first: the code below indexes characters 0 to 12 and uses them as table indexes
    // without further checks.
    if (!isValidEan13(code))
        return {};
    auto digit = [&code](int i) {
        return code.at(i).unicode() - '0';
    };
    // The first digit gets no modules of its own; it shows only in the choice of sets for the next
    // six.
    const unsigned parity = Parity[digit(0)];
    QList<bool> modules;
    // 3 + 6 * 7 + 5 + 6 * 7 + 3 = 95, the same figure paintEvent divides by.
    modules.reserve(95);
    appendBits(modules, 0b101, 3);
    for (int i = 1; i <= 6; ++i) {
        // Position 1 reads bit 5 and position 6 reads bit 0. A first digit of 4 has 010011, so
        // positions 2, 5 and 6 use set G.
        const bool g = ((parity >> (6 - i)) & 1) != 0;
        appendBits(modules, g ? SetG[digit(i)] : SetL[digit(i)], 7);
    }
    appendBits(modules, 0b01010, 5);
    for (int i = 7; i <= 12; ++i)
        appendBits(modules, SetR[digit(i)], 7);
    appendBits(modules, 0b101, 3);
    return modules;
}

QFont Ean13BarcodeView::digitsFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(13);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

Ean13BarcodeView::Ean13BarcodeView(const QString &code, int width, int height, QWidget *parent)
    : QWidget(parent)
    , m_code(code)
    , m_modules(ean13Modules(code))
    , m_barsWidth(qMax(0, width))
    , m_barsHeight(qMax(0, height))
{
    if (m_modules.isEmpty()) {
        setFixedSize(0, 0);
        // An explicit hide also keeps the widget hidden when its parent is shown later.
        hide();
        return;
    }
    const QFontMetrics metrics(digitsFont());
    setFixedSize(m_barsWidth, m_barsHeight + 2 + metrics.height());
}

void Ean13BarcodeView::paintEvent(QPaintEvent *)
{
    if (m_modules.isEmpty())
        return;
    QPainter p(this);
    // Without a pen no outline widens the bars, so their widths stay true to the modules.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // May be fractional: 200 pixels give about 2.105 per module. Multiplying by the index places
    // each bar without adding up rounding errors.
    const double module = double(m_barsWidth) / 95.0;
    for (qsizetype i = 0; i < m_modules.size(); ++i)
        if (m_modules.at(i))
            p.drawRect(QRectF(i * module, 0, module, m_barsHeight));
    p.setPen(Qt::black);
    p.setFont(digitsFont());
    p.drawText(QRect(0, m_barsHeight + 2, width(), height() - m_barsHeight - 2),
               Qt::AlignHCenter | Qt::AlignTop,
               m_code);
}

} // namespace tovu
