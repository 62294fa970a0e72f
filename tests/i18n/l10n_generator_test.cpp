// The text record generator, run as the build runs it: a bad record stops it with a message that
// names the file, the field and the language, and nothing is generated.

#include "api_json.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using namespace tovu;
namespace bj = boost::json;

namespace {

// Each record a test builds carries one text per entry here; leaving one out produces the "the
// language is missing" error. The expected messages compare the other languages with "ru", so its
// value sets the placeholders, list length and map keys.
const char *const Codes[] = {"ru", "uz", "en", "es", "pt", "tr", "ar", "id", "vi", "fr"};

// A record that passes every check: a text with a placeholder, a list and a map.
bj::object validRecord()
{
    // The order of these three fields matters: the tests reach them as field(r, 0) to field(r, 2),
    // and the messages number them 1 to 3.
    bj::object title{{"name", "title"}};
    bj::object days{{"name", "days"}, {"type", "list"}};
    bj::object roles{{"name", "roles"}, {"type", "map"}};
    for (const char *code : Codes) {
        // The code at the end makes the text differ per language, such as "Title {n} uz", while
        // {n} stays the same everywhere so that the placeholder comparison passes.
        title[code] = std::string("Title {n} ") + code;
        days[code] = bj::array{std::string("Mon ") + code, std::string("Tue ") + code};
        // Both keys come in the same order for each language, because the generator compares key
        // order as well as the keys.
        roles[code] = bj::object{{"owner", std::string("Owner ") + code},
                                 {"cashier", std::string("Cashier ") + code}};
    }
    // The name SampleL goes with the file name sample_l10n.json; writing this record under another
    // name adds an error of its own.
    return bj::object{{"record", "SampleL"}, {"fields", bj::array{title, days, roles}}};
}

// Returns a reference into the record, so an assignment through it edits the record in place. The
// index counts from 0 and must exist, while the generator's messages count from 1: field(r, 2) is
// "field 3".
bj::object &field(bj::object &record, std::size_t i)
{
    return record["fields"].as_array()[i].as_object();
}

struct GeneratorRun
{
    // Stays -1 unless the process exits normally, so a crash matches neither the 0 of a good run
    // nor the 1 of a rejected record.
    int exitCode = -1;
    QString errors;
    QString outDir;
};

// Starts the built generator as a separate process and gathers its exit code and error output. The
// output directory is derived from the test root alone, so repeated runs under one root write to
// the same place; the rewrite test depends on that.
GeneratorRun runGenerator(const QStringList &files)
{
    GeneratorRun run;
    run.outDir = test::testRoot() + QStringLiteral("/generated");
    QProcess p;
    // The data files follow the --out option as plain arguments, and this list is all the
    // generator is told about which records exist.
    p.start(test::buildPath(QStringLiteral("app/i18n/generator/tovu_l10n_gen")),
            QStringList{QStringLiteral("--out"), run.outDir} + files);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
    EXPECT_TRUE(p.waitForFinished(30000));
    // QProcess::exitCode() means nothing after a crash, so the exit status is looked at first.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Writes the bytes unchanged under records/ and returns the path, which serves both as generator
// argument and as text to look for in the errors. A second call with the same name replaces the
// earlier content.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = test::testRoot() + QStringLiteral("/records/") + name;
    // QFile does not create missing parent directories, so opening would fail without this.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is flushed and closed when f goes out of scope, which is before the caller can hand
    // the path to the generator.
    f.write(bytes);
    return path;
}

// Serializes whatever the record holds without checking it, so broken records reach the generator
// as they are. The caller picks a file name that fits the record name, or one that clashes on
// purpose.
QString writeRecord(const QString &name, const bj::object &record)
{
    return writeFile(name, json::toBytes(record));
}

// One way to spoil a record: change edits a fresh copy of validRecord(), and expected lists
// fragments of the message rather than the whole error output.
struct BadCase
{
    const char *what;
    std::function<void(bj::object &)> change;
    QStringList expected; // every fragment appears in the error output
};

} // namespace

TEST(L10nGenerator, RejectsEveryKindOfBadRecordWithFileFieldAndLanguage)
{
    // These prefixes hold only while the field keeps its name. Cases that rename a field spell the
    // prefix out, because the message quotes the new name, as in "SampleL field 1 \"default\"".
    const QString title = QStringLiteral("SampleL field 1 \"title\"");
    const QString days = QStringLiteral("SampleL field 2 \"days\"");
    const QString roles = QStringLiteral("SampleL field 3 \"roles\"");
    // The language named is the one that differs from Russian, even when Russian was edited: with
    // {n} removed from "ru", the message names "uz" with ({n}) against (none). Repeats count too,
    // so "{n} de {n}" gives ({n}, {n}) and does not match a single {n}.
    const QList<BadCase> cases{
        {"a language is missing",
         [](bj::object &r) { field(r, 0).erase("uz"); },
         {title + QStringLiteral(", language \"uz\": the language is missing")}},
        {"an empty text",
         [](bj::object &r) { field(r, 0)["fr"] = ""; },
         {title + QStringLiteral(", language \"fr\": the text is empty")}},
        {"a renamed placeholder",
         [](bj::object &r) { field(r, 0)["tr"] = "Başlık {count}"; },
         {title
          + QStringLiteral(", language \"tr\": the placeholders ({count}) differ from those "
                           "of \"ru\" ({n})")}},
        {"a placeholder twice where Russian has it once",
         [](bj::object &r) { field(r, 0)["es"] = "Título {n} de {n}"; },
         {title + QStringLiteral(", language \"es\": the placeholders ({n}, {n}) differ")}},
        {"a dropped placeholder",
         [](bj::object &r) { field(r, 0)["ar"] = "عنوان"; },
         {title + QStringLiteral(", language \"ar\": the placeholders (none) differ")}},
        {"a placeholder missing from Russian",
         [](bj::object &r) { field(r, 0)["ru"] = "Заголовок"; },
         {title
          + QStringLiteral(", language \"uz\": the placeholders ({n}) differ from those of "
                           "\"ru\" (none)")}},
        {"a list shorter than in Russian",
         [](bj::object &r) { field(r, 1)["id"].as_array().pop_back(); },
         {days + QStringLiteral(", language \"id\": the list has 1 items, \"ru\" has 2")}},
        {"an empty list item",
         [](bj::object &r) { field(r, 1)["vi"].as_array()[1] = ""; },
         {days + QStringLiteral(", language \"vi\": item 2 is empty")}},
        {"a placeholder in one list item only",
         [](bj::object &r) { field(r, 1)["en"].as_array()[0] = "Mon {d}"; },
         {days + QStringLiteral(", language \"en\": the placeholders of item 1 ({d})")}},
        {"a map with a different key",
         [](bj::object &r) {
             // The number of keys stays at two and only the second differs, so comparing sizes
             // alone would miss it.
             field(r, 2)["pt"] = bj::object{{"owner", "Dono"}, {"boss", "Caixa"}};
         },
         {roles
          + QStringLiteral(", language \"pt\": the keys (owner, boss) differ from those of "
                           "\"ru\" (owner, cashier)")}},
        {"a map with its keys in another order",
         [](bj::object &r) {
             // The same two keys, swapped. This must fail as well, because the order of a map's
             // entries is part of what has to agree with Russian.
             field(r, 2)["uz"] = bj::object{{"cashier", "Kassir"}, {"owner", "Egasi"}};
         },
         {roles + QStringLiteral(", language \"uz\": the keys (cashier, owner) differ")}},
        {"an empty map text",
         [](bj::object &r) { field(r, 2)["en"].as_object()["owner"] = ""; },
         {roles + QStringLiteral(", language \"en\": the text of \"owner\" is empty")}},
        {"a list where a text belongs",
         [](bj::object &r) { field(r, 0)["en"] = bj::array{"Title {n}"}; },
         {title + QStringLiteral(", language \"en\": must be a text, not a list")}},
        {"a text where a list belongs",
         [](bj::object &r) { field(r, 1)["ru"] = "Пн"; },
         {days + QStringLiteral(", language \"ru\": must be a list of texts, not a text")}},
        {"an unknown type",
         [](bj::object &r) { field(r, 2)["type"] = "dict"; },
         {roles + QStringLiteral(": \"type\" must be \"list\" or \"map\"")}},
        {"a name that is no identifier",
         [](bj::object &r) { field(r, 0)["name"] = "hide-keyboard"; },
         {QStringLiteral("SampleL field 1 \"hide-keyboard\": name \"hide-keyboard\" is not a "
                         "lowerCamelCase identifier")}},
        {"a name in UpperCamelCase",
         [](bj::object &r) { field(r, 0)["name"] = "Title"; },
         {QStringLiteral("name \"Title\" is not a lowerCamelCase identifier")}},
        {"a name that starts with a digit",
         [](bj::object &r) { field(r, 0)["name"] = "2fa"; },
         {QStringLiteral("name \"2fa\" is not a lowerCamelCase identifier")}},
        {"a C++ keyword",
         [](bj::object &r) { field(r, 0)["name"] = "default"; },
         {QStringLiteral("SampleL field 1 \"default\": name \"default\" is a C++ keyword")}},
        {"a word Qt defines as a macro",
         [](bj::object &r) { field(r, 0)["name"] = "signals"; },
         {QStringLiteral("name \"signals\" is a C++ keyword or reserved word")}},
        {"a name used twice",
         [](bj::object &r) { field(r, 2)["name"] = "title"; },
         {QStringLiteral("SampleL field 3 \"title\": name \"title\" is already used by field 1")}},
        {"a field without a name",
         [](bj::object &r) { field(r, 1).erase("name"); },
         {QStringLiteral("SampleL field 2: \"name\" is missing or not a text")}},
        {"a language outside the ten",
         [](bj::object &r) { field(r, 0)["de"] = "Titel {n}"; },
         {title + QStringLiteral(": unknown member \"de\"")}},
        {"a misspelt member",
         [](bj::object &r) { field(r, 0)["mayBeEmtpy"] = true; },
         {title + QStringLiteral(": unknown member \"mayBeEmtpy\"")}},
        {"a record in another record's file",
         [](bj::object &r) { r["record"] = "OtherL"; },
         {QStringLiteral("sample_l10n.json: record \"OtherL\" belongs in the file "
                         "\"other_l10n.json\"")}},
        {"a record name without the ending L",
         [](bj::object &r) { r["record"] = "Sample"; },
         {QStringLiteral("record name \"Sample\" is not an UpperCamelCase identifier ending in "
                         "\"L\"")}},
        {"no fields",
         [](bj::object &r) { r.erase("fields"); },
         {QStringLiteral("sample_l10n.json: \"fields\" must be a list")}},
        {"an empty field list",
         [](bj::object &r) { r["fields"] = bj::array{}; },
         {QStringLiteral("sample_l10n.json: \"fields\" is empty")}},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new record each round keeps the changes apart; otherwise the errors of earlier cases
        // would still be there and could satisfy a later check.
        bj::object record = validRecord();
        c.change(record);
        // The file name is fixed, so the case that renames the record to OtherL becomes a mismatch
        // between record and file.
        const QString path = writeRecord(QStringLiteral("sample_l10n.json"), record);
        const GeneratorRun run = runGenerator({path});
        // Exactly 1, not merely non-zero: a crash is reported as -1 and must not pass for a proper
        // rejection.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(path)) << run.errors.toStdString();
        for (const QString &fragment : c.expected)
            EXPECT_TRUE(run.errors.contains(fragment)) << run.errors.toStdString();
        // A good record puts its header at this path. The cases share the output directory, so a
        // header written by one of them would also fail those after it.
        EXPECT_FALSE(QFileInfo::exists(run.outDir + QStringLiteral("/i18n/sample_l10n.h")));
    }
}

// Covers input that fails before any field can be checked. Where the parser stops at a known
// place, the message carries line and column, both counted from 1.
TEST(L10nGenerator, RejectsFilesThatAreNotJsonWithThePlace)
{
    const struct
    {
        const char *what;
        // Raw bytes go through writeFile, because writeRecord would serialize a JSON value and
        // could not produce broken syntax or a cut-off file.
        QByteArray bytes;
        // Columns can be counted from the bytes. In the third line of the syntax error, two
        // blanks, "fields" in quotes, a colon, a blank, "[" and a blank take 14 columns, so "}" is
        // at 3:15. The cut-off file has 33 characters, and 1:34 is the place just after them. The
        // byte \xff follows 18 others, giving 1:19.
        QString expected;
    } cases[] = {
        {"a syntax error",
         "{\n  \"record\": \"SampleL\",\n  \"fields\": [ }\n",
         QStringLiteral("sample_l10n.json:3:15: malformed JSON: syntax error")},
        {"a cut-off file",
         "{\"record\": \"SampleL\", \"fields\": [",
         QStringLiteral("sample_l10n.json:1:34: malformed JSON: incomplete JSON")},
        {"text after the object",
         "{\"record\": \"SampleL\", \"fields\": []} []",
         QStringLiteral("malformed JSON: more text after the record's object")},
        {"bytes that are not UTF-8",
         "{\"record\": \"Sample\xff\"}",
         QStringLiteral("sample_l10n.json:1:19: malformed JSON")},
        {"an empty file",
         "",
         QStringLiteral("sample_l10n.json: malformed JSON: the file is empty")},
        {"a list instead of an object",
         "[]",
         QStringLiteral("must hold one JSON object with \"record\" and \"fields\", not a list")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const GeneratorRun run
            = runGenerator({writeFile(QStringLiteral("sample_l10n.json"), c.bytes)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(c.expected)) << run.errors.toStdString();
    }
}

// Checks that the generator does not stop at the first error, neither within a file nor between
// files.
TEST(L10nGenerator, ReportsEveryProblemOfEveryFileInOneRun)
{
    bj::object first = validRecord();
    field(first, 0).erase("vi");
    // Only item 1 is emptied, so the list keeps its length and this adds one problem, not two.
    field(first, 1)["tr"].as_array()[0] = "";
    bj::object second = validRecord();
    // The new name goes with other_l10n.json below; left as SampleL, the record would add a file
    // name error and spoil the count.
    second["record"] = "OtherL";
    field(second, 2)["name"] = "delete";
    const GeneratorRun run = runGenerator({writeRecord(QStringLiteral("sample_l10n.json"), first),
                                           writeRecord(QStringLiteral("other_l10n.json"), second)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("\"title\", language \"vi\"")));
    EXPECT_TRUE(run.errors.contains(QStringLiteral("\"days\", language \"tr\"")));
    EXPECT_TRUE(run.errors.contains(QStringLiteral("OtherL field 3 \"delete\"")));
    // Two problems from the first file, the missing "vi" and the empty "tr" item, plus the keyword
    // "delete" from the second make 3.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("3 problems in the text records")))
        << run.errors.toStdString();
    // Stricter than looking for one header: after a failed run not even the i18n directory may
    // have been created.
    EXPECT_FALSE(QDir(run.outDir + QStringLiteral("/i18n")).exists());
}

TEST(L10nGenerator, WritesTheStructAndLookupsOfAGoodRecord)
{
    bj::object record = validRecord();
    // A fourth field with the optional members: mayBeEmpty permits the empty Russian text set
    // below, and note has to be accepted as a known member.
    bj::object suffix{{"name", "suffix"}, {"mayBeEmpty", true}, {"note", "appended to a number"}};
    // Russian gets "" and the others " x". The comparison goes through string_view because == on
    // two char pointers would compare addresses, not letters.
    for (const char *code : Codes)
        suffix[code] = std::string_view(code) == "ru" ? "" : " x";
    record["fields"].as_array().push_back(suffix);
    const GeneratorRun run
        = runGenerator({writeRecord(QStringLiteral("sample_l10n.json"), record)});
    // Fatal, since the rest reads files that exist only after a successful run; the generator's
    // own errors are printed to show the cause.
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    QFile header(run.outDir + QStringLiteral("/i18n/sample_l10n.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    // The struct must list its members in the order of the record's fields, with a plain text as
    // QString, a list as QStringList and a map as TextMap. The two lookups differ only in their
    // argument, a language code or a context object.
    for (const char *expected :
         {"struct SampleL\n{\n    QString title;\n    QStringList days;\n    TextMap roles;\n"
          "    QString suffix;\n};",
          "const SampleL &sampleL(const QString &languageCode);",
          "const SampleL &sampleL(const QObject *context);"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(run.outDir + QStringLiteral("/i18n/sample_l10n.cpp")));
    // Unlike the header and source above, this file is not named after the record.
    EXPECT_TRUE(QFileInfo::exists(run.outDir + QStringLiteral("/i18n/l10n_records.cpp")));
}

// The steps build on each other: each run works on the output the previous one left in the same
// directory, so their order cannot be changed freely.
TEST(L10nGenerator, RewritesOnlyWhatChangedAndDropsTheOutputOfAGoneFile)
{
    const QString path = writeRecord(QStringLiteral("sample_l10n.json"), validRecord());
    ASSERT_EQ(runGenerator({path}).exitCode, 0);
    const QString dir = test::testRoot() + QStringLiteral("/generated/i18n/");
    const QString header = dir + QStringLiteral("sample_l10n.h");
    const QString source = dir + QStringLiteral("sample_l10n.cpp");
    // A fixed time far in the past, in whole seconds so that file systems with coarse timestamps
    // keep it exactly. A rewritten file gets the current time and no longer matches.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    // Sets both files back to the old time. The ASSERTs inside return only from the lambda, so a
    // failure here is recorded but the test carries on.
    const auto age = [&] {
        for (const QString &f : {header, source}) {
            QFile file(f);
            // ReadWrite keeps the content; WriteOnly alone would truncate the file, and the
            // generator would then find it changed.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    };
    // Builds a new QFileInfo each time, so the time comes from the disk and not from a cached
    // value.
    const auto untouched = [&](const QString &f) {
        return QFileInfo(f).lastModified() == old;
    };

    age();
    // The same input again: both files must keep the old time, which shows that identical output
    // is not written.
    ASSERT_EQ(runGenerator({path}).exitCode, 0);
    EXPECT_TRUE(untouched(header));
    EXPECT_TRUE(untouched(source));

    bj::object changed = validRecord();
    field(changed, 0)["en"] = "Heading {n}";
    // Overwrites the same file, so path stays valid and the returned value is not needed.
    writeRecord(QStringLiteral("sample_l10n.json"), changed);
    ASSERT_EQ(runGenerator({path}).exitCode, 0);
    EXPECT_TRUE(untouched(header)); // a changed text does not change the struct
    EXPECT_FALSE(untouched(source));

    // The header still has its old time from the step before, so it needs no new ageing. The field
    // name becomes a struct member, which is why this change has to reach the header.
    field(changed, 0)["name"] = "heading";
    writeRecord(QStringLiteral("sample_l10n.json"), changed);
    ASSERT_EQ(runGenerator({path}).exitCode, 0);
    EXPECT_FALSE(untouched(header));

    // a data file that is gone takes its output with it
    bj::object other = validRecord();
    other["record"] = "OtherL";
    const QString otherPath = writeRecord(QStringLiteral("other_l10n.json"), other);
    // Both records are passed, so that output for OtherL exists before the next run is expected to
    // remove it.
    ASSERT_EQ(runGenerator({path, otherPath}).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("other_l10n.h")));
    // other_l10n.json is still on disk here. Leaving it off the argument list is what makes it
    // count as gone.
    ASSERT_EQ(runGenerator({path}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("other_l10n.h")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("other_l10n.cpp")));
    // Cleaning up must spare the output of a record that is still passed.
    EXPECT_TRUE(QFileInfo::exists(header));
}
