#pragma once

// How money and quantities become text on every screen, and how typed whole amounts and decimals
// are read back. Money is qint64 minor units (hundredths); it is turned into text only here.

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace tovu {

// U+200E LEFT-TO-RIGHT MARK: keeps a number's digit order and minus sign in a field of its own
// (text_isolation.h sets a figure apart inside a line).
inline constexpr char16_t LeftToRightMark = u'\u200E';

// ---- process-wide settings read on every call (UI thread only)

// What goes between groups of three digits: the workplace's money separator. A single space until
// the workplace preferences set it.
QString groupSeparator();
void setGroupSeparator(const QString &separator);

// The interface language as a code ("ru", "ar", ...). The locale controller is connected here by
// the root view; until then, and after setFormattingLanguageSource({}), the language is "ru".
using LanguageSource = std::function<QString()>;
void setFormattingLanguageSource(LanguageSource source);
QString formattingLanguage();
// True while the language is Arabic: formatMoney and formatQty then stand between U+2066 and
// U+2069, and a money field's text begins with U+200E (see text_isolation.h).
bool ltrMarkPrefix();

// The separator text of a workplace money-separator name (space, comma, dot, apostrophe, none);
// nullopt for any other text.
std::optional<QString> moneySeparatorText(QStringView memberName);
// Stand-in for the workplace preferences' load: reads `tovu.moneySeparator` from the preference
// store of the current platform plug-ins and sets groupSeparator when it names a separator;
// otherwise the separator stays as it is.
void loadGroupSeparatorFromPreferences();

// ---- building blocks

// Cuts a string of digits into groups of three from its right end, joined by `separator`.
QString groupDigits(QStringView digits, QStringView separator);

// `value` rounded half away from zero to `decimals` places, read from its shortest decimal form (so
// 12.345 rounds to 12.35 although the double lies just below it), written with exactly `decimals`
// decimals and "." as the point, "-" only when the rounded value is not zero. Non-finite values
// give "nan", "inf" or "-inf".
QString roundedDecimalText(double value, int decimals);

// At most three decimals (rounded as above), trailing zeros and a bare point dropped, the integer
// part grouped with `separator`; "." as the point, no mark.
QString formatGroupedDecimal(double value, QStringView separator);

// ---- display

// Whole currency units, rounded half away from zero (150 → 2, -49 → 0), grouped with
// groupSeparator. No currency is added.
QString formatMoney(qint64 minorUnits);
// At most three decimals, trailing zeros dropped, "." as the point; the integer part is grouped
// with groupSeparator, or with a space while that is ".".
QString formatQty(double quantity);
// formatQty of the amount in currency units: 12345 → 123.45.
QString formatMoneyExact(double minorUnits);

// ---- whole-unit money fields (MoneyInputFormatter)

// The largest whole amount a field may hold: its minor units still fit a qint64.
inline constexpr qint64 MaxWholeMoneyUnits = 92'233'720'368'547'758LL;

// The empty text for 0, otherwise formatMoneyField (text_isolation.h).
QString formatMoneyInput(qint64 minorUnits);
// The ASCII digits of the text as whole units, times 100; 0 without digits. Every other character
// is dropped. Digits that would pass MaxWholeMoneyUnits are cut off.
qint64 parseMoneyInput(QStringView text);

// ---- decimal fields (GroupedDecimalInputFormatter)

// White space is removed anywhere and "," reads as "."; then an optional sign, digits with an
// optional point, and an optional exponent. nullopt for anything else, for the empty text and for
// numbers out of the double range.
std::optional<double> parseQtyInput(QStringView text);

// "dd.MM.yyyy HH:mm" from the date-time's own calendar fields (no conversion), as the whole
// program writes moments.
QString fmtDateTime(const QDateTime &at);

} // namespace tovu
