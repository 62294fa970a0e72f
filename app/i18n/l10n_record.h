#pragma once

// What every generated text record shares: the ten languages in their fixed order, the type of
// a field that maps keys to texts, and the description through which code can walk the texts of
// every record (the generator writes one per record, and the registry `l10n::records()`).

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace tovu {

// A field that maps keys to texts, in the record's key order.
using TextMap = QList<std::pair<QString, QString>>;

namespace l10n {

inline constexpr int LanguageCount = 10;
// The order of every record's instances and of the language switcher.
inline constexpr std::array<std::string_view, LanguageCount> LanguageCodes{
    "ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr"};

// The position of a supported code in LanguageCodes, -1 for any other text. Allocates nothing.
inline int languageIndex(QStringView code) noexcept
{
    // Every code is two ASCII letters: compare the two characters directly.
    if (code.size() != 2)
        return -1;
    const char16_t first = code[0].unicode(), second = code[1].unicode();
    for (int i = 0; i < LanguageCount; ++i) {
        const auto c = LanguageCodes[std::size_t(i)];
        if (first == char16_t(c[0]) && second == char16_t(c[1]))
            return i;
    }
    return -1;
}

enum class FieldKind { Text, List, Map };

struct FieldInfo
{
    const char *name;
    FieldKind kind;
    bool mayBeEmpty;
};

// One field's texts in one language: a text is one entry of `texts`, a list its items, a map its
// texts with the keys beside them.
struct FieldValue
{
    QStringList keys;
    QStringList texts;
};

inline FieldValue mapValue(const TextMap &map)
{
    FieldValue v;
    for (const auto &[key, text] : map) {
        v.keys.append(key);
        v.texts.append(text);
    }
    return v;
}

struct RecordInfo
{
    const char *name; // KeyboardL
    const char *file; // keyboard_l10n.json
    const FieldInfo *fields;
    int fieldCount;
    // The instance of the language at this position of LanguageCodes (Russian when out of range).
    const void *(*instance)(int language);
    // What the record's lookup by code gives.
    const void *(*lookup)(const QString &code);
    FieldValue (*value)(int language, int field);
};

// Every record of app/i18n, in file-name order.
std::span<const RecordInfo *const> records();

// What the generated sources build their instances with: texts that point into the program's
// constant data instead of copying it, and one slot per field saying where its texts stand.
namespace detail {

// A text's place and length (UTF-16 code units) in its record's array of texts.
struct TextAt
{
    std::uint32_t at;
    std::uint32_t size;
};

inline QString text(const char16_t *blob, TextAt t)
{
    return QString::fromRawData(reinterpret_cast<const QChar *>(blob + t.at), qsizetype(t.size));
}

template<typename Record>
struct Slot
{
    FieldKind kind;
    QString Record::*text;
    QStringList Record::*list;
    TextMap Record::*map;
    int unit;  // the field's first text in its language's row
    int key;   // a map's first key
    int count; // 1 for a text, the items of a list or a map
};

template<typename Record, std::size_t N>
void fill(Record &r,
          const Slot<Record> (&layout)[N],
          const char16_t *blob,
          const TextAt *texts,
          const TextAt *keys)
{
    for (const Slot<Record> &s : layout) {
        switch (s.kind) {
        case FieldKind::Text:
            r.*s.text = text(blob, texts[s.unit]);
            break;
        case FieldKind::List:
            for (int i = 0; i < s.count; ++i)
                (r.*s.list).append(text(blob, texts[s.unit + i]));
            break;
        case FieldKind::Map:
            for (int i = 0; i < s.count; ++i)
                (r.*s.map).append({text(blob, keys[s.key + i]), text(blob, texts[s.unit + i])});
            break;
        }
    }
}

template<typename Record>
FieldValue value(const Record &r, const Slot<Record> &s)
{
    switch (s.kind) {
    case FieldKind::Text:
        return FieldValue{{}, {r.*s.text}};
    case FieldKind::List:
        return FieldValue{{}, r.*s.list};
    case FieldKind::Map:
        return mapValue(r.*s.map);
    }
    return {};
}

} // namespace detail

} // namespace l10n
} // namespace tovu
