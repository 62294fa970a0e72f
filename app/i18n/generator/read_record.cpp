/*
 * Turns one JSON data file into a Record and checks it on the way. readRecord makes a Reader,
 * whose read method parses the text, settles the record's name and passes the entries of "fields"
 * one by one to readField. That fills a Field language by language and then holds the translations
 * against the Russian texts. Problems go into the caller's error list, and checking goes on where
 * the rest can still be judged, so one run can report several. A record comes back only if the
 * list did not grow meanwhile.
 */
#include "records.h"

#include <boost/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace tovu::l10ngen {
namespace {

namespace bj = boost::json;

// Words that cannot name a member of the generated struct: C++ keywords and alternative tokens,
// contextual keywords, and the words Qt defines as macros.
const std::set<std::string_view> &reservedWords()
{
    // Built on the first call and kept; the views point at string literals, so they stay valid for
    // the whole run.
    static const std::set<std::string_view> words{
        "alignas",       "alignof",     "and",
        "and_eq",        "asm",         "auto",
        "bitand",        "bitor",       "bool",
        "break",         "case",        "catch",
        "char",          "char8_t",     "char16_t",
        "char32_t",      "class",       "compl",
        "concept",       "const",       "consteval",
        "constexpr",     "constinit",   "const_cast",
        "continue",      "co_await",    "co_return",
        "co_yield",      "decltype",    "default",
        "delete",        "do",          "double",
        "dynamic_cast",  "else",        "enum",
        "explicit",      "export",      "extern",
        "false",         "float",       "for",
        "friend",        "goto",        "if",
        "inline",        "int",         "long",
        "mutable",       "namespace",   "new",
        "noexcept",      "not",         "not_eq",
        "nullptr",       "operator",    "or",
        "or_eq",         "private",     "protected",
        "public",        "register",    "reinterpret_cast",
        "requires",      "return",      "short",
        "signed",        "sizeof",      "static",
        "static_assert", "static_cast", "struct",
        "switch",        "template",    "this",
        "thread_local",  "throw",       "true",
        "try",           "typedef",     "typeid",
        "typename",      "union",       "unsigned",
        "using",         "virtual",     "void",
        "volatile",      "wchar_t",     "while",
        "xor",           "xor_eq",      "final",
        "override",      "import",      "module",
        "signals",       "slots",       "emit",
        "foreach",       "forever"};
    return words;
}

// Plain range tests do not depend on the C locale and accept negative char values, which
// std::islower does not. The bytes of a non-ASCII UTF-8 letter fail all of these tests, so such
// letters never pass as part of an identifier.
bool isAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool isAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAsciiAlnum(char c)
{
    return isAsciiLower(c) || isAsciiUpper(c) || isAsciiDigit(c);
}

// The emptiness test comes first because front() needs at least one character.
bool isLowerCamel(std::string_view s)
{
    return !s.empty() && isAsciiLower(s.front()) && std::all_of(s.begin(), s.end(), isAsciiAlnum);
}

bool isRecordName(std::string_view s)
{
    // "L" alone passes, since its one character is both the first and the last. The size test must
    // stay in front: front() and back() are undefined on an empty view.
    return s.size() >= 1 && isAsciiUpper(s.front()) && s.back() == 'L'
           && std::all_of(s.begin(), s.end(), isAsciiAlnum);
}

bool isPlaceholderChar(char c)
{
    return isAsciiAlnum(c) || c == '_';
}

// The placeholders of a text, "{name}" with letters, digits and underscores, sorted, each as
// many times as it occurs.
std::vector<std::string> placeholders(std::string_view text)
{
    std::vector<std::string> found;
    // The search resumes one character after the last brace, not after the last match, so in
    // "{a{b}" the first brace gives nothing and the second still yields "{b}".
    for (std::size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        std::size_t end = open + 1;
        while (end < text.size() && isPlaceholderChar(text[end]))
            ++end;
        // "{}", "{first name}" and a brace that is never closed count as ordinary text. A match is
        // kept with its braces, the way the messages show it.
        if (end > open + 1 && end < text.size() && text[end] == '}')
            found.emplace_back(text.substr(open, end - open + 1));
    }
    // Word order differs between languages, so sorting makes "{n} of {total}" and "{total}: {n}"
    // compare equal. Repeats are kept, so a text that uses "{n}" twice does not match one that
    // uses it once.
    std::sort(found.begin(), found.end());
    return found;
}

// Used for lists inside messages, where an empty list has to show as a word rather than as nothing
// between the brackets.
std::string joined(const std::vector<std::string> &items, std::string_view empty = "none")
{
    if (items.empty())
        return std::string(empty);
    std::string out;
    for (const auto &item : items) {
        if (!out.empty())
            out += ", ";
        out += item;
    }
    return out;
}

std::string inQuotes(std::string_view s)
{
    return '"' + std::string(s) + '"';
}

std::string kindName(const bj::value &v)
{
    // Boost.JSON stores numbers in three kinds, a difference that means nothing to someone editing
    // the file, so they share one name.
    switch (v.kind()) {
    case bj::kind::null:
        return "null";
    case bj::kind::bool_:
        return "a boolean";
    case bj::kind::int64:
    case bj::kind::uint64:
    case bj::kind::double_:
        return "a number";
    case bj::kind::string:
        return "a text";
    case bj::kind::array:
        return "a list";
    case bj::kind::object:
        return "a map";
    }
    return "something else";
}

// Line and column (both from 1) of a byte offset, for messages a text editor can jump to.
std::string position(std::string_view text, std::size_t offset)
{
    // An offset equal to the size is valid and means the end of the text, where a cut-off file
    // fails; larger ones are pulled back to it.
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // UTF-8 continuation bytes (binary 10xxxxxx) do not advance the column, so it counts
            // code points: after "é", two bytes long, the offset is 2 but the position is 1:2.
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// Serves one file. The error list is held by reference and must outlive the reader. The fail
// methods nest, each putting its part of the place in front of the message and leaving the rest to
// fail.
class Reader
{
public:
    Reader(const std::filesystem::path &path, std::vector<std::string> &errors)
        : m_path(path.string())
        , m_errors(errors)
    {}

    std::optional<Record> read(const std::filesystem::path &path);

private:
    void fail(const std::string &message) { m_errors.push_back(m_path + ": " + message); }
    // `where` is the line:column text from position, which makes the line start with
    // path:line:column.
    void failAt(const std::string &where, const std::string &message)
    {
        m_errors.push_back(m_path + ":" + where + ": " + message);
    }
    void failField(const std::string &field, const std::string &message)
    {
        fail(m_recordLabel + field + ": " + message);
    }
    // With the label of a third field named title, a message begins: path: KeyboardL field 3
    // "title", language "uz": and then the problem.
    void failLanguage(const std::string &field,
                      std::string_view language,
                      const std::string &message)
    {
        fail(m_recordLabel + field + ", language " + inQuotes(language) + ": " + message);
    }

    std::optional<bj::value> parse(const std::filesystem::path &path);
    void readField(const bj::value &entry,
                   std::size_t number,
                   Record &record,
                   std::map<std::string, std::size_t> &names);
    bool readLanguage(const bj::value &v,
                      Field &field,
                      std::size_t language,
                      const std::string &label);
    void compareLanguages(const Field &field,
                          const std::string &label,
                          const std::array<bool, LanguageCount> &present);

    std::string m_path;
    // Shared with the files read before and after this one, so its being non-empty says nothing
    // about this file.
    std::vector<std::string> &m_errors;
    // The record name and a trailing space, put before field labels. Empty until read has accepted
    // the name.
    std::string m_recordLabel;
    // Size of the error list when read began; any growth since then means this file has a problem.
    std::size_t m_errorsAtStart = 0;
};

// Gives the whole file as one JSON value. On nullopt the reason is already in the error list, so
// the caller adds none.
std::optional<bj::value> Reader::parse(const std::filesystem::path &path)
{
    // Binary mode keeps line ends untranslated, so the parser's offsets are those of the file's
    // bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot be read");
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A blank file gets a message of its own; the parser would only report incomplete input at its
    // end.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        fail("malformed JSON: the file is empty");
        return std::nullopt;
    }
    bj::stream_parser parser;
    boost::system::error_code ec;
    std::size_t used = 0;
    // write_some stops once the value is complete and returns how many bytes it took, so `used`
    // ends where any further text begins.
    while (!ec && used < text.size() && !parser.done())
        used += parser.write_some(text.data() + used, text.size() - used, ec);
    // finish tells the parser that no more input follows. It turns a cut-off object into an error
    // and completes a top-level number, which could otherwise still gain digits.
    if (!ec && !parser.done())
        parser.finish(ec);
    // White space after the value is allowed; anything else would be dropped unnoticed without
    // this test.
    if (!ec && text.find_first_not_of(" \t\r\n", used) != std::string::npos) {
        failAt(position(text, used), "malformed JSON: more text after the record's object");
        return std::nullopt;
    }
    if (ec) {
        failAt(position(text, used), "malformed JSON: " + ec.message());
        return std::nullopt;
    }
    // release needs a complete value. The exits above leave only that case: the parser was done,
    // or finish succeeded.
    return parser.release();
}

// Problems that leave nothing to go on with return at once: no object, no usable name, no list of
// fields. The others are recorded and the reading continues, so the count at the end decides the
// result.
std::optional<Record> Reader::read(const std::filesystem::path &path)
{
    m_errorsAtStart = m_errors.size();
    const auto parsed = parse(path);
    if (!parsed)
        return std::nullopt;
    if (!parsed->is_object()) {
        fail("must hold one JSON object with \"record\" and \"fields\", not " + kindName(*parsed));
        return std::nullopt;
    }
    const bj::object &root = parsed->as_object();
    // Catches misspelt members such as "feilds", which if_contains would merely report as absent.
    for (const auto &member : root) {
        const std::string_view key = member.key();
        if (key != "record" && key != "fields" && key != "note")
            fail("unknown member " + inQuotes(key)
                 + " (a record holds \"record\", \"fields\" and "
                   "an optional \"note\")");
    }

    Record record;
    record.fileName = path.filename().string();
    record.stem = path.stem().string();
    const bj::value *name = root.if_contains("record");
    if (!name || !name->is_string()) {
        fail("\"record\" must name the record, e.g. \"KeyboardL\"");
        return std::nullopt;
    }
    record.name = std::string(name->as_string());
    // Must pass before the name is used below: the file name, the lookup name and the label of
    // later messages are all derived from it.
    if (!isRecordName(record.name)) {
        fail("record name " + inQuotes(record.name)
             + " is not an UpperCamelCase identifier ending in \"L\"");
        return std::nullopt;
    }
    record.lookup = lookupNameFor(record.name);
    m_recordLabel = record.name + " ";
    // Only recorded, since the fields can be checked under a wrong file name too. KeyboardL in
    // keys_l10n.json is reported with keyboard_l10n.json as the right place.
    if (fileNameFor(record.name) != record.fileName)
        fail("record " + inQuotes(record.name) + " belongs in the file "
             + inQuotes(fileNameFor(record.name)));

    const bj::value *fields = root.if_contains("fields");
    if (!fields || !fields->is_array()) {
        fail("\"fields\" must be a list of the record's fields");
        return std::nullopt;
    }
    if (fields->as_array().empty())
        fail("\"fields\" is empty: a record holds at least one field");
    // Maps each accepted field name to the number of the field that first used it, for the message
    // about duplicates.
    std::map<std::string, std::size_t> names;
    std::size_t number = 0;
    for (const bj::value &entry : fields->as_array())
        readField(entry, ++number, record, names);

    // The record may be half filled at this point, so a single new problem is enough to withhold
    // it.
    if (m_errors.size() != m_errorsAtStart)
        return std::nullopt;
    return record;
}

// Checks one entry of "fields". `number` counts from 1 and identifies the field in messages until
// its name is known. Apart from an entry that is no object, a problem does not end the method, so
// a bad name does not hide a missing language.
void Reader::readField(const bj::value &entry,
                       std::size_t number,
                       Record &record,
                       std::map<std::string, std::size_t> &names)
{
    std::string label = "field " + std::to_string(number);
    if (!entry.is_object()) {
        failField(label, "must be an object, not " + kindName(entry));
        return;
    }
    const bj::object &o = entry.as_object();
    Field field;

    const bj::value *name = o.if_contains("name");
    if (!name || !name->is_string()) {
        failField(label, "\"name\" is missing or not a text");
    } else {
        field.name = std::string(name->as_string());
        // Added before the name is checked, so that messages about a bad name, and all later ones,
        // show it next to the number.
        label += " " + inQuotes(field.name);
        // The tests form a chain, so a name gets at most one complaint, and only a name that
        // passes them all is entered in `names`.
        if (!isLowerCamel(field.name)) {
            failField(label,
                      "name " + inQuotes(field.name)
                          + " is not a lowerCamelCase identifier (letters and digits, "
                            "first a lower-case letter)");
        } else if (reservedWords().count(field.name)) {
            failField(label, "name " + inQuotes(field.name) + " is a C++ keyword or reserved word");
        } else if (const auto seen = names.find(field.name); seen != names.end()) {
            // A second "title" in field 5 is reported as already used by field 3; the entry for
            // field 3 stays, so a third one names field 3 as well.
            failField(label,
                      "name " + inQuotes(field.name) + " is already used by field "
                          + std::to_string(seen->second));
        } else {
            names.emplace(field.name, number);
        }
    }

    // The type has to be settled before the languages are read, because readLanguage picks the
    // expected shape by field.kind. After a wrong type the kind stays Text, and lists or maps in
    // the languages are then reported too.
    if (const bj::value *type = o.if_contains("type")) {
        if (type->is_string() && type->as_string() == "list")
            field.kind = Kind::List;
        else if (type->is_string() && type->as_string() == "map")
            field.kind = Kind::Map;
        else
            failField(label, "\"type\" must be \"list\" or \"map\" (or absent for a text)");
    }
    // Also needed before the languages, as the check for empty texts reads it.
    if (const bj::value *mayBeEmpty = o.if_contains("mayBeEmpty")) {
        if (mayBeEmpty->is_bool())
            field.mayBeEmpty = mayBeEmpty->as_bool();
        else
            failField(label, "\"mayBeEmpty\" must be true or false");
    }
    for (const auto &member : o) {
        const std::string_view key = member.key();
        const bool known = key == "name" || key == "type" || key == "mayBeEmpty" || key == "note"
                           || std::find(Languages.begin(), Languages.end(), key) != Languages.end();
        if (!known)
            failField(label,
                      "unknown member " + inQuotes(key)
                          + " (languages are ru, uz, en, es, "
                            "pt, tr, ar, id, vi, fr)");
    }

    // Marks the languages whose value had the right shape; the others may be missing or half read
    // and cannot be compared.
    std::array<bool, LanguageCount> present{};
    for (std::size_t i = 0; i < LanguageCount; ++i) {
        const bj::value *v = o.if_contains(Languages[i]);
        if (!v)
            failLanguage(label, Languages[i], "the language is missing");
        else
            present[i] = readLanguage(*v, field, i, label);
    }
    // Index 0 is "ru", the yardstick for the others. Without a readable Russian value there is
    // nothing to compare with.
    if (present[0])
        compareLanguages(field, label, present);
    // A faulty field is added as well; the error it left makes read drop the whole record.
    record.fields.push_back(std::move(field));
}

// Appends the value of one language to field.texts, and for a map its keys to field.keys. The
// result tells whether the shape was right: false can leave entries behind that were read before
// the bad one, while an empty text is reported but still gives true, so its placeholders are
// compared too.
bool Reader::readLanguage(const bj::value &v,
                          Field &field,
                          std::size_t language,
                          const std::string &label)
{
    const std::string_view code = Languages[language];
    const auto emptyCheck = [&](const std::string &text, const std::string &what) {
        // Only a text of length zero counts as empty; a single space passes.
        if (text.empty() && !field.mayBeEmpty)
            failLanguage(label,
                         code,
                         what
                             + " is empty (mark the field \"mayBeEmpty\": true "
                               "if it is meant to be)");
    };
    switch (field.kind) {
    case Kind::Text:
        if (!v.is_string()) {
            failLanguage(label, code, "must be a text, not " + kindName(v));
            return false;
        }
        field.texts[language].emplace_back(v.as_string());
        emptyCheck(field.texts[language].back(), "the text");
        return true;
    case Kind::List: {
        if (!v.is_array()) {
            failLanguage(label, code, "must be a list of texts, not " + kindName(v));
            return false;
        }
        std::size_t item = 0;
        for (const bj::value &entry : v.as_array()) {
            // Raised before use, so messages count items from 1.
            ++item;
            if (!entry.is_string()) {
                failLanguage(label,
                             code,
                             "item " + std::to_string(item) + " must be a text, not "
                                 + kindName(entry));
                return false;
            }
            field.texts[language].emplace_back(entry.as_string());
            emptyCheck(field.texts[language].back(), "item " + std::to_string(item));
        }
        return true;
    }
    case Kind::Map:
        if (!v.is_object()) {
            failLanguage(label, code, "must be a map from keys to texts, not " + kindName(v));
            return false;
        }
        for (const auto &entry : v.as_object()) {
            const std::string key(entry.key());
            if (!entry.value().is_string()) {
                failLanguage(label,
                             code,
                             "the entry " + inQuotes(key) + " must be a text, not "
                                 + kindName(entry.value()));
                return false;
            }
            // Key and text are appended together, which keeps keys[i] and texts[i] a pair.
            // Boost.JSON walks an object in the order of the file, so the key order survives for
            // the comparison with Russian.
            field.keys[language].push_back(key);
            field.texts[language].emplace_back(entry.value().as_string());
            emptyCheck(field.texts[language].back(), "the text of " + inQuotes(key));
        }
        return true;
    }
    return false;
}

// Every language against Russian: the same shape and the same placeholders in every text.
void Reader::compareLanguages(const Field &field,
                              const std::string &label,
                              const std::array<bool, LanguageCount> &present)
{
    // For a text this holds one entry, so the loop over units below serves all three kinds.
    const auto &refTexts = field.texts[0];
    const auto &refKeys = field.keys[0];
    for (std::size_t i = 1; i < LanguageCount; ++i) {
        if (!present[i])
            continue; // reported already
        const std::string_view code = Languages[i];
        // Equal sizes are also what makes the indexing by `unit` below valid, hence the skip after
        // the message.
        if (field.kind == Kind::List && field.texts[i].size() != refTexts.size()) {
            failLanguage(label,
                         code,
                         "the list has " + std::to_string(field.texts[i].size())
                             + " items, \"ru\" has " + std::to_string(refTexts.size()));
            continue;
        }
        // Vectors compare element by element, so the same keys in another order count as
        // different. Equal keys imply equally many texts.
        if (field.kind == Kind::Map && field.keys[i] != refKeys) {
            failLanguage(label,
                         code,
                         "the keys (" + joined(field.keys[i]) + ") differ from those of \"ru\" ("
                             + joined(refKeys)
                             + "); every language has the same keys in the same order");
            continue;
        }
        for (std::size_t unit = 0; unit < refTexts.size(); ++unit) {
            const auto mine = placeholders(field.texts[i][unit]);
            const auto theirs = placeholders(refTexts[unit]);
            // Russian "{n} / {total}" accepts "{total}: {n}", but "{count} / {total}" is reported
            // with both lists.
            if (mine == theirs)
                continue;
            std::string where = "the placeholders";
            if (field.kind == Kind::List)
                where += " of item " + std::to_string(unit + 1);
            else if (field.kind == Kind::Map)
                where += " of " + inQuotes(refKeys[unit]);
            failLanguage(label,
                         code,
                         where + " (" + joined(mine) + ") differ from those of \"ru\" ("
                             + joined(theirs) + ")");
        }
    }
}

} // namespace

std::string fileNameFor(std::string_view recordName)
{
    // Cutting the last letter off this name would leave nothing in front of "_l10n.json".
    if (recordName == "L")
        return "general_l10n.json";
    std::string snake;
    // Drops the last character without looking at it, relying on the caller to pass a name that
    // ends in "L", as read does.
    const std::string_view base = recordName.substr(0, recordName.size() - 1);
    for (std::size_t i = 0; i < base.size(); ++i) {
        const char c = base[i];
        // Every capital after the first character starts a new word: OfflineOpsL becomes
        // offline_ops_l10n.json, while HTTPCodeL would become h_t_t_p_code_l10n.json.
        if (isAsciiUpper(c)) {
            if (i > 0)
                snake += '_';
            snake += char(c - 'A' + 'a');
        } else {
            snake += c;
        }
    }
    return snake + "_l10n.json";
}

std::string lookupNameFor(std::string_view recordName)
{
    // Lowering the first letter would give just "l", so this name has a fixed answer.
    if (recordName == "L")
        return "generalL";
    std::string name(recordName);
    // Only the first letter changes, so OfflineOpsL becomes offlineOpsL.
    if (!name.empty() && isAsciiUpper(name.front()))
        name.front() = char(name.front() - 'A' + 'a');
    return name;
}

std::optional<Record> readRecord(const std::filesystem::path &path,
                                 std::vector<std::string> &errors)
{
    // A fresh Reader per file keeps the label and the error count of one file out of the next.
    return Reader(path, errors).read(path);
}

} // namespace tovu::l10ngen
