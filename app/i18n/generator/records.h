#pragma once

// The text record generator's model: one record data file, read and checked, ready to be written
// out as C++. Plain C++ and Boost.JSON only: the generator runs on the build machine before App.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovu::l10ngen {

// The ten interface languages in their fixed order; every record holds all of them.
inline constexpr std::array<std::string_view, 10> Languages{
    "ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr"};
inline constexpr std::size_t LanguageCount = Languages.size();

enum class Kind { Text, List, Map };

struct Field
{
    std::string name;
    Kind kind = Kind::Text;
    bool mayBeEmpty = false;
    // Per language: the text (one entry), the list's items, or the map's texts beside `keys`.
    std::array<std::vector<std::string>, LanguageCount> texts;
    std::array<std::vector<std::string>, LanguageCount> keys;
};

struct Record
{
    std::string fileName; // keyboard_l10n.json
    std::string stem;     // keyboard_l10n
    std::string name;     // KeyboardL
    std::string lookup;   // keyboardL
    std::vector<Field> fields;
};

// Reads and checks one record data file. Every problem found is appended to `errors` as one line
// naming the file, the field and the language; the record is returned only when there was none.
std::optional<Record> readRecord(const std::filesystem::path &path,
                                 std::vector<std::string> &errors);

// The data file a record belongs in: KeyboardL -> keyboard_l10n.json, L -> general_l10n.json.
std::string fileNameFor(std::string_view recordName);
// The lookup routine's name: KeyboardL -> keyboardL, L -> generalL.
std::string lookupNameFor(std::string_view recordName);

// Writes the header and source of every record and the registry of all of them under
// `outDir`/i18n. A file whose content is unchanged is left alone, so its readers are not rebuilt.
// `registry` is the qualified name of the function that lists the records.
void writeRecords(const std::vector<Record> &records,
                  const std::filesystem::path &outDir,
                  const std::string &registry);

} // namespace tovu::l10ngen
