#pragma once

// Texts set apart inside a line of another direction, while the language is Arabic (elsewhere
// they are left as they are). A left-to-right mark alone only turns the digits right after it
// left to right: the text around still reorders the rest (a money text in an Arabic sub line
// showed its digit groups back to front), and a name of another script at a line's start turned
// the whole line left to right. An isolate keeps its content in its own order and stands as one
// neutral character to the text around it.
//
// formatMoney and formatQty set their figures apart this way (U+2066 … U+2069); an editable money
// field keeps the single U+200E in front (formatMoneyField), being a line of its own.

#include <QChar>
#include <QString>

namespace tovu {

// U+2066 LEFT-TO-RIGHT ISOLATE, U+2068 FIRST STRONG ISOLATE, U+2069 POP DIRECTIONAL ISOLATE.
inline constexpr char16_t LeftToRightIsolate = u'\u2066';
inline constexpr char16_t FirstStrongIsolate = u'\u2068';
inline constexpr char16_t PopDirectionalIsolate = u'\u2069';

// A number, phone or code: left to right, set apart from the text around it.
QString ltrIsolated(const QString &text);
// A name or label of any script: in the direction of its first letter, set apart.
QString isolated(const QString &text);
// A sign (+, −) in front of a money or quantity text: inside its isolation (or after its mark),
// so that it stays on the left of the digits.
QString signedMoney(QChar sign, const QString &money);

// The text of an editable money field: the grouped whole units, with U+200E in front while the
// language is Arabic (the field is a line of its own, and its caret moves over the digits).
// formatMoneyInput gives it for every amount but 0.
QString formatMoneyField(qint64 minorUnits);

} // namespace tovu
