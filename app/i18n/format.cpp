/*
 * Turns money, quantities and times into display text and reads typed amounts back. Two globals,
 * the group separator and the language source, steer the formatters, and nothing here locks them.
 * A number becomes plain digits first, by integer division or decimal rounding, then groupDigits
 * splits them, and for "ar" the result is wrapped in direction characters. Both globals are read
 * at each call, so a change affects only text made afterwards.
 */
#include "format.h"
#include "text_isolation.h"

#include "test_seams.h"

#include "platform_plugins.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace tovu {
namespace {

// May be empty, which switches grouping off.
QString g_groupSeparator = QStringLiteral(" ");
LanguageSource g_languageSource;

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept digits of other scripts, and the subtraction of '0' in
    // parseMoneyInput would then give wrong values.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The language's texts are not known here; a source that gives nothing counts as the fallback.
QString fallbackLanguage()
{
    return QStringLiteral("ru");
}

// An optional sign, digits with an optional point (at least one digit on either side), an optional
// exponent with at least one digit. ASCII only.
bool isPlainDecimal(const QString &s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < n && isAsciiDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isAsciiDigit(s[i]))
            ++i, ++digits;
    }
    // "5." and ".5" pass, while "" and "." stop here.
    if (digits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isAsciiDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

} // namespace

QString groupSeparator()
{
    return g_groupSeparator;
}

void setGroupSeparator(const QString &separator)
{
    g_groupSeparator = separator;
}

void setFormattingLanguageSource(LanguageSource source)
{
    g_languageSource = std::move(source);
}

namespace {
// The values set here must stay equal to the initial values of the two globals.
const TestSeam formattingSeam("formatting language and group separator", [] {
    setFormattingLanguageSource({});
    setGroupSeparator(QStringLiteral(" "));
});
} // namespace

QString formattingLanguage()
{
    if (!g_languageSource)
        return fallbackLanguage();
    const QString code = g_languageSource();
    return code.isEmpty() ? fallbackLanguage() : code;
}

bool ltrMarkPrefix()
{
    return formattingLanguage() == QLatin1String("ar");
}

std::optional<QString> moneySeparatorText(QStringView memberName)
{
    if (memberName == u"space")
        return QStringLiteral(" ");
    if (memberName == u"comma")
        return QStringLiteral(",");
    if (memberName == u"dot")
        return QStringLiteral(".");
    if (memberName == u"apostrophe")
        return QStringLiteral("'");
    // An empty text is a valid answer here, meaning no grouping; nullopt is kept for unknown
    // names.
    if (memberName == u"none")
        return QString();
    return std::nullopt;
}

void loadGroupSeparatorFromPreferences()
{
    const PlatformPlugins *plugins = PlatformPlugins::current();
    PreferenceStore *store = plugins ? plugins->preferences() : nullptr;
    // No store, no stored value or an unknown name each leave the current separator as it is.
    if (!store)
        return;
    const auto stored = store->getString(QStringLiteral("tovu.moneySeparator"));
    if (!stored)
        return;
    if (const auto text = moneySeparatorText(*stored))
        setGroupSeparator(*text);
}

QString groupDigits(QStringView digits, QStringView separator)
{
    const qsizetype n = digits.size();
    if (n <= 3 || separator.isEmpty())
        return digits.toString();
    QString out;
    out.reserve(n + (n / 3) * separator.size());
    // The first group takes what is left over so that the rest divides by three: 7 digits give a
    // head of 1, as in 1 234 567. An exact multiple takes 3, since a head of 0 would put a
    // separator in front.
    const qsizetype head = n % 3 == 0 ? 3 : n % 3;
    out += digits.first(head);
    for (qsizetype i = head; i < n; i += 3) {
        out += separator;
        out += digits.sliced(i, 3);
    }
    return out;
}

QString roundedDecimalText(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    const size_t places = size_t(std::max(decimals, 0));

    // The shortest fixed form that reads back as the same double: what the user typed or saw.
    char buffer[512];
    const auto written
        = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    const std::string shortest(buffer, written.ptr);
    const size_t point = shortest.find('.');
    const std::string whole = point == std::string::npos ? shortest : shortest.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : shortest.substr(point + 1);

    // Looking at one digit of the shortest text rounds halves away from zero as a reader expects:
    // 1.005 at two places gives 1.01, although the stored double lies slightly below 1.005.
    const bool up = fraction.size() > places && fraction[places] >= '5';
    fraction.resize(places, '0');
    std::string digits = whole + fraction;
    if (up) {
        // The carry runs over whole and fraction as one digit string: 9.996 at two places is cut
        // to 999, turns to 000 and gains a leading 1, giving 10.00.
        qsizetype i = qsizetype(digits.size()) - 1;
        while (i >= 0 && digits[size_t(i)] == '9')
            digits[size_t(i--)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[size_t(i)];
    }
    // A negative value that rounds to zero loses its sign, so -0.001 at two places is 0.00.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += digits.substr(0, digits.size() - places);
    if (places > 0)
        out += '.' + digits.substr(digits.size() - places);
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

namespace {

QString groupedMoney(qint64 minorUnits)
{
    // Integer arithmetic: exact for every qint64, where a double would lose the last digits.
    const bool negative = minorUnits < 0;
    // Negating as unsigned also works for the lowest qint64, which has no positive counterpart in
    // the signed type.
    const quint64 magnitude = negative ? quint64(0) - quint64(minorUnits) : quint64(minorUnits);
    // Rounds to whole units, halves away from zero: 149 gives 1, 150 gives 2 and -150 gives -2.
    // -49 gives 0, which the check below leaves unsigned.
    const quint64 units = (magnitude + 50) / 100;
    QString out;
    if (negative && units > 0)
        out += QLatin1Char('-');
    out += groupDigits(QString::number(units), g_groupSeparator);
    return out;
}

QString between(char16_t open, const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(open);
    out += text;
    out += QChar(PopDirectionalIsolate);
    return out;
}

} // namespace

QString ltrIsolated(const QString &text)
{
    // Empty text stays empty instead of becoming two invisible characters.
    return ltrMarkPrefix() && !text.isEmpty() ? between(LeftToRightIsolate, text) : text;
}

QString isolated(const QString &text)
{
    return ltrMarkPrefix() && !text.isEmpty() ? between(FirstStrongIsolate, text) : text;
}

QString signedMoney(QChar sign, const QString &money)
{
    // The sign goes behind the leading direction character, so that it is laid out together with
    // the digits.
    if (money.startsWith(QChar(LeftToRightIsolate)) || money.startsWith(QChar(LeftToRightMark)))
        return money.front() + sign + QStringView(money).mid(1);
    return sign + money;
}

QString formatMoney(qint64 minorUnits)
{
    return ltrIsolated(groupedMoney(minorUnits));
}

QString formatMoneyField(qint64 minorUnits)
{
    const QString text = groupedMoney(minorUnits);
    // A single leading mark, with no closing character after the last digit; parseMoneyInput skips
    // it as a non-digit.
    return ltrMarkPrefix() ? QChar(LeftToRightMark) + text : text;
}

QString formatGroupedDecimal(double value, QStringView separator)
{
    // Whole numbers (most rates, counts and prices) need no rounding: their digits are grouped
    // as they are.
    if (std::isfinite(value) && std::fabs(value) < 1e18 && value == std::trunc(value)) {
        char digits[24];
        const auto written
            = std::to_chars(digits, digits + sizeof digits, qint64(std::fabs(value)));
        const QString whole = QString::fromLatin1(digits, qsizetype(written.ptr - digits));
        return value < 0 ? QLatin1Char('-') + groupDigits(whole, separator)
                         : groupDigits(whole, separator);
    }
    QString rounded = roundedDecimalText(value, 3);
    if (!std::isfinite(value))
        return rounded;
    const bool negative = rounded.startsWith(QLatin1Char('-'));
    // The sign must go before grouping, where it would count as a digit and turn -123 into "-
    // 123".
    if (negative)
        rounded.remove(0, 1);
    const qsizetype point = rounded.indexOf(QLatin1Char('.'));
    const QString whole = rounded.left(point);
    QString fraction = rounded.mid(point + 1);
    // 1234.500 becomes 1234.5, and a fraction of only zeros disappears together with its point.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString out;
    if (negative)
        out += QLatin1Char('-');
    out += groupDigits(whole, separator);
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    return out;
}

QString formatQty(double quantity)
{
    // A dot between groups would read as the decimal point.
    const QString separator
        = g_groupSeparator == QLatin1String(".") ? QStringLiteral(" ") : g_groupSeparator;
    return ltrIsolated(formatGroupedDecimal(quantity, separator));
}

QString formatMoneyExact(double minorUnits)
{
    return formatQty(minorUnits / 100.0);
}

QString formatMoneyInput(qint64 minorUnits)
{
    // Zero shows as an empty field, which parseMoneyInput reads back as 0.
    return minorUnits == 0 ? QString() : formatMoneyField(minorUnits);
}

qint64 parseMoneyInput(QStringView text)
{
    qint64 units = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            continue;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, so units never passes the limit. Stopping, rather than
        // skipping the digit, keeps the leading digits as typed.
        if (units > (MaxWholeMoneyUnits - digit) / 10)
            break; // the rest would not fit
        units = units * 10 + digit;
    }
    // Back to minor units: "1 250" gives 125000, and text without digits gives 0.
    return units * 100;
}

std::optional<double> parseQtyInput(QStringView text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text.trimmed()) {
        if (c.isSpace())
            continue;
        s += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    }
    // Needed because from_chars also accepts "inf" and "nan". It ensures ASCII too, so toLatin1
    // loses nothing.
    if (!isPlainDecimal(s))
        return std::nullopt;
    // from_chars rejects a leading plus.
    if (s.startsWith(QLatin1Char('+')))
        s.remove(0, 1);
    const QByteArray latin = s.toLatin1();
    double value = 0;
    const auto parsed = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // A number outside the range of double ends here as nullopt.
    if (parsed.ec != std::errc() || parsed.ptr != latin.constData() + latin.size())
        return std::nullopt;
    return value;
}

QString fmtDateTime(const QDateTime &at)
{
    const auto two = [](int n) {
        return QString::number(n).rightJustified(2, QLatin1Char('0'));
    };
    // Date and time are taken in the time zone that the value itself carries, without conversion.
    const QDate d = at.date();
    const QTime t = at.time();
    return two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.')
           + QString::number(d.year()) + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':')
           + two(t.minute());
}

} // namespace tovu
