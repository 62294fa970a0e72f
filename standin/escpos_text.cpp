/*
 * Turns a stream of ESC/POS printer bytes into lines of readable text. One pass reads the bytes:
 * printable ones gather in a pending line, a line feed ends it, and the ESC and GS commands change
 * the style, are skipped, or become bracketed markers on lines of their own. The style flags, the
 * pending text and the read position are shared by all the handlers, so each must consume exactly
 * its command's parameters, or the rest would be read as text.
 */
#include "escpos_text.h"

namespace tovu::standin {
namespace {

QChar fromCp866(unsigned char b)
{
    if (b < 0x80)
        return QLatin1Char(char(b));
    // The Cyrillic letters lie in two runs: 0xAF gives U+043F, and 0xE0 carries on with U+0440.
    // The codes between them fall through to '?'.
    if (b <= 0xAF)
        return QChar(char16_t(0x410 + (b - 0x80)));
    if (b >= 0xE0 && b <= 0xEF)
        return QChar(char16_t(0x440 + (b - 0xE0)));
    switch (b) {
    case 0xF0:
        return QChar(char16_t(0x401));
    case 0xF1:
        return QChar(char16_t(0x451));
    case 0xF6:
        return QChar(char16_t(0x40E));
    case 0xF7:
        return QChar(char16_t(0x45E));
    case 0xFC:
        return QChar(char16_t(0x2116));
    default:
        return QLatin1Char('?');
    }
}

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes)
    {}

    QStringList run()
    {
        while (m_at < m_bytes.size()) {
            const unsigned char b = next();
            if (b == 0x0A) {
                // The feed that ends a picture, barcode or QR code is part of that marker.
                if (m_swallowFeed && m_text.isEmpty())
                    m_swallowFeed = false;
                else
                    endLine();
            } else if (b == 0x1B)
                esc();
            else if (b == 0x1D)
                gs();
            else if (b == 0x1C)
                skip(1); // FS .
            else if (b >= 0x20 || b == 0x09) {
                m_text += fromCp866(b);
                m_swallowFeed = false;
            }
        }
        // Text that no feed ended still becomes a line.
        if (!m_text.isEmpty())
            endLine();
        return m_lines;
    }

private:
    // Past the end this gives 0 and stays put, so a command cut short reads zeros as its
    // parameters.
    unsigned char next() { return m_at < m_bytes.size() ? uchar(m_bytes.at(m_at++)) : 0; }
    void skip(qsizetype n) { m_at = qMin(m_bytes.size(), m_at + n); }

    // A line gets one prefix at most, big before ticket before bold, from the flags as they stand
    // when it ends, not when its text came in.
    void endLine()
    {
        QString prefix;
        if (m_big)
            prefix = QStringLiteral("[BIG] ");
        else if (m_ticket)
            prefix = QStringLiteral("[T] ");
        else if (m_bold)
            prefix = QStringLiteral("[B] ");
        m_lines.push_back(prefix + m_text);
        m_text.clear();
    }

    void marker(const QString &text)
    {
        // Pending text came before the marker, so it goes out first as its own line.
        if (!m_text.isEmpty())
            endLine();
        m_lines.push_back(text);
        m_swallowFeed = true;
    }

    void esc()
    {
        const unsigned char c = next();
        switch (c) {
        case '@':
            m_bold = m_big = m_ticket = false;
            break;
        case 't':
        case 'a':
            skip(1);
            break;
        case 'E':
            m_bold = next() != 0;
            break;
        case '!':
            // Both bits of 0x18 must be set: 0x38 turns the flag on, 0x08 alone turns it off.
            m_ticket = (next() & 0x18) == 0x18;
            break;
        case 'p':
            skip(3);
            marker(QStringLiteral("[DRAWER]"));
            // No feed belongs to this marker, so one that follows counts as an empty line.
            m_swallowFeed = false;
            break;
        default:
            break;
        }
    }

    void gs()
    {
        const unsigned char c = next();
        switch (c) {
        case '!':
            m_big = next() != 0;
            break;
        case 'H':
        case 'h':
        case 'w':
            skip(1);
            break;
        case 'V':
            skip(2);
            marker(QStringLiteral("[CUT]"));
            m_swallowFeed = false;
            break;
        case 'v': {
            skip(2); // '0' and the mode
            const unsigned x = next() | (next() << 8);
            const unsigned y = next() | (next() << 8);
            skip(qsizetype(x) * y);
            // x counts bytes per row with eight dots each, so x = 48 reads as 384 dots wide.
            marker(QStringLiteral("[LOGO %1x%2]").arg(x * 8).arg(y));
            break;
        }
        case 'k': {
            const unsigned char system = next();
            const unsigned n = next();
            QByteArray data = m_bytes.mid(m_at, n);
            skip(n);
            if (system == 0x43) {
                marker(QStringLiteral("[EAN13 ") + QString::fromLatin1(data) + QLatin1Char(']'));
            } else {
                // "{B" selects a code set and is not part of the encoded text.
                if (data.startsWith("{B"))
                    data.remove(0, 2);
                marker(QStringLiteral("[CODE128 ") + QString::fromLatin1(data) + QLatin1Char(']'));
            }
            break;
        }
        case '(': {
            if (next() != 'k')
                break;
            const unsigned length = next() | (next() << 8);
            const QByteArray body = m_bytes.mid(m_at, length);
            skip(length);
            // Function 0x50 stores the symbol's data after three leading bytes, and 0x51 prints
            // what is stored. The data stays afterwards, so a second print repeats it; other
            // functions are passed over by their length.
            if (body.size() >= 2 && body.at(1) == 0x50)
                m_qr = body.mid(3);
            else if (body.size() >= 2 && body.at(1) == 0x51)
                marker(QStringLiteral("[QR ") + QString::fromUtf8(m_qr) + QLatin1Char(']'));
            break;
        }
        default:
            break;
        }
    }

    const QByteArray &m_bytes;
    qsizetype m_at = 0;
    QStringList m_lines;
    QString m_text;
    QByteArray m_qr;
    bool m_bold = false;
    bool m_big = false;
    bool m_ticket = false;
    // Set by a marker; cleared by the one feed it swallows or by the next printable byte.
    bool m_swallowFeed = false;
};

} // namespace

QStringList escposToText(const QByteArray &bytes)
{
    return Reader(bytes).run();
}

} // namespace tovu::standin
