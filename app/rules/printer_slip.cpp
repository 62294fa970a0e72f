/*
 * Builds the rows of a printed document by appending to one list, so the order of calls is the
 * order on paper. Free text goes through wrap, is centred if asked, and gets its bold markup last;
 * pairs and item rows fill their columns with blanks. The larger blocks, such as the venue head
 * and the guest-bill footer, are put together from these smaller calls. Widths are counted in
 * UTF-16 units of the plain text, before markup is added.
 */
#include "printer_slip.h"

#include "printer.h"
#include "printer_words.h"

#include <algorithm>

namespace tovu {
namespace {

// The white space that wrapping trims around a break.
bool isWhite(char16_t c)
{
    // No-break blanks (0xA0, 0x202F, 0xFEFF) count here too: they are trimmed beside a break,
    // although wrap looks for its break at 0x20 alone.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
           || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

QStringView trimEnd(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && isWhite(s[n - 1].unicode()))
        --n;
    return s.first(n);
}

QStringView trimStart(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && isWhite(s[i].unicode()))
        ++i;
    return s.sliced(i);
}

QString blanks(qsizetype n)
{
    return QString(qMax<qsizetype>(0, n), QLatin1Char(' '));
}

} // namespace

Slip::Slip(int width, QString language)
    : width(width)
    , language(std::move(language))
{}

QStringList Slip::wrap(const QString &text, int width)
{
    const qsizetype w = qMax(1, width); // a narrower column would never end
    QStringList rows;
    QStringView rest = trimEnd(text);
    while (rest.size() > w) {
        // The search starts at index w, one past the last column, so a word that ends exactly at
        // the edge stays whole: "hello world" at width 5 cuts at 5 into "hello" and "world".
        qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), w);
        // Covers both no blank (-1) and a blank at the very start (0), which would give an empty
        // row.
        if (cut <= 0)
            cut = w;
        rows.push_back(trimEnd(rest.first(cut)).toString());
        rest = trimStart(rest.sliced(cut));
    }
    // Blank text ends here as one empty row, which lets pair and item take last() and first()
    // unchecked.
    rows.push_back(rest.toString());
    return rows;
}

void Slip::gap()
{
    lines.push_back(QString());
}

void Slip::rule()
{
    lines.push_back(QString(qMax(0, width), QLatin1Char('-')));
}

void Slip::text(const QString &text, bool bold, bool center)
{
    for (QString row : wrap(text, width)) {
        // Centring comes before the bold markup so that the markup does not count as width. An odd
        // remainder goes to the right: 11 characters on 48 get 18 blanks in front.
        if (center && row.size() < width)
            row = blanks((width - row.size()) / 2) + row;
        lines.push_back(bold ? ReceiptPrinter::boldLine(row) : row);
    }
}

void Slip::title(const QString &t)
{
    text(t, true, true);
}

void Slip::big(const QString &t)
{
    lines.push_back(ReceiptPrinter::bigLine(t));
}

void Slip::qr(const QString &data)
{
    lines.push_back(ReceiptPrinter::qrLine(data));
}

void Slip::pair(const QString &left, const QString &right, bool bold)
{
    const qsizetype w = width;
    QStringList rows;
    if (right.isEmpty()) {
        rows = wrap(left, width);
    } else if (const qsizetype gap = w - left.size() - right.size(); gap >= 1) {
        // Both fit on one row: a label of 10 and a value of 6 on width 32 leave 16 blanks between
        // them.
        rows.push_back(left + blanks(gap) + right);
    } else {
        // An upper bound of at least 1 keeps both clamps below valid for a zero or negative width.
        const qsizetype hi = qMax<qsizetype>(1, w);
        // Wraps the label in what the value leaves free, less one blank: at width 32 a value of 10
        // leaves 21 columns, and the value then ends at column 32 of the last row.
        rows = wrap(left, int(std::clamp<qsizetype>(w - right.size() - 1, 1, hi)));
        QString &last = rows.last();
        // At least one blank between label and value, even when the row then runs past the width.
        last = last + blanks(std::clamp<qsizetype>(w - last.size() - right.size(), 1, hi)) + right;
    }
    for (const QString &row : std::as_const(rows))
        lines.push_back(bold ? ReceiptPrinter::boldLine(row) : row);
}

void Slip::detail(const QString &t, const QString &value)
{
    pair(QStringLiteral("  ") + t, value);
}

void Slip::item(const QString &name, const QString &qty, const QString &amount)
{
    // 18 is the quantity column of 7 plus the amount column of 11; a width of 48 leaves 30 for the
    // name.
    const int nameWidth = width - 18;
    const QStringList rows = wrap(name, nameWidth);
    // The figures stand beside the first row of the name; its further rows follow below without
    // them.
    lines.push_back(rows.first().leftJustified(qMax(0, nameWidth)) + qty.rightJustified(7)
                    + amount.rightJustified(11));
    for (qsizetype i = 1; i < rows.size(); ++i)
        lines.push_back(rows.at(i));
}

void Slip::itemsHead(const QString &name, const QString &qty, const QString &amount)
{
    rule();
    item(name, qty, amount);
    rule();
}

void Slip::centredRows(const QString &t)
{
    text(t, false, true);
}

void Slip::venue(bool showLogo,
                 const std::optional<QString> &name,
                 const QStringList &headerLines,
                 const QStringList &promoLines,
                 const std::optional<QString> &promoQr)
{
    const QString venueName = name.value_or(QString()).trimmed();
    if (showLogo)
        lines.push_back(QChar(ReceiptPrinter::Markup) + QStringLiteral("LOGO"));
    if (!venueName.isEmpty()) {
        if (showLogo) {
            text(venueName, true, true);
        } else {
            // Without a logo the name prints double size in its place.
            for (const QString &row : wrap(venueName, width / 2))
                big(row);
        }
    }
    for (const QString &line : headerLines)
        centredRows(line);
    // The promo lines belong to the code and print only together with it.
    if (promoQr) {
        qr(*promoQr);
        for (const QString &line : promoLines)
            centredRows(line);
    }
    // No blank row when nothing was printed above it.
    if (showLogo || !venueName.isEmpty() || !headerLines.isEmpty() || promoQr)
        gap();
}

void Slip::guestBillFooter(const QString &total, const QList<std::pair<QString, QString>> &after)
{
    const PaperWords &words = paperLabels(language);
    pair(words.toPay + QLatin1Char(':'), total, true);
    for (const auto &[label, value] : after)
        pair(label, value);
    gap();
    text(words.printed + QStringLiteral(": ") + ReceiptPrinter::dateTime(printNow()), false, true);
    text(words.notFiscal, false, true);
    gap();
    // The closing line is Russian on every paper.
    text(QStringLiteral("СПАСИБО! ЖДЁМ ВАС СНОВА!"), false, true);
}

} // namespace tovu
