// The compiled text records: every record of every language holds what the record data files
// promise (walked through the generated descriptions, so a record added later is covered without
// touching this file), and a sample record shows that every kind of text arrives exactly.

#include "i18n.h"
#include "i18n/sample_l10n.h"
#include "printers.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tovu;

namespace tovu::test {
// The sample record is reached through its own span, which lets checkRecord() be applied to it as
// to the entries of l10n::records().
std::span<const l10n::RecordInfo *const> sampleRecords();
}

namespace {

// Returns the placeholders sorted, with repeats kept. Sorting lets a translation change the word
// order: "{date} … {number}" and "{number} … {date}" give the same list, while "{n} {n}" still
// differs from "{n}".
QStringList placeholdersOf(const QString &text)
{
    // Matches braces around one or more ASCII letters, digits or underscores, so "{}" and "{a b}"
    // count as ordinary text. Static, so the pattern is built once.
    static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z0-9_]+\\}"));
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

QString codeAt(int language)
{
    const auto c = l10n::LanguageCodes[std::size_t(language)];
    // The length is passed explicitly, so the code needs no terminating zero.
    return QString::fromLatin1(c.data(), qsizetype(c.size()));
}

// Checks one record against the rules every record data file follows.
void checkRecord(const l10n::RecordInfo &record)
{
    SCOPED_TRACE(record.name);
    // Without fields the loops below would check nothing and the record would pass; the ASSERT
    // ends the check of this record only.
    ASSERT_GT(record.fieldCount, 0);
    for (int lang = 0; lang < l10n::LanguageCount; ++lang) {
        // Looking up by code and by index must lead to the same instance, which ties the order of
        // LanguageCodes to the order of the instances.
        EXPECT_EQ(record.lookup(codeAt(lang)), record.instance(lang)) << codeAt(lang).toStdString();
        // Index 0 is the fallback, so another language sharing its instance would show Russian
        // texts unnoticed.
        if (lang > 0) {
            EXPECT_NE(record.instance(lang), record.instance(0));
        }
    }
    // Codes are matched exactly: an unknown language, wrong case, an empty string and a code with
    // a region all fall back to index 0. "en_US" does not lead to English.
    for (const QString &foreign :
         {QStringLiteral("de"), QStringLiteral("RU"), QString(), QStringLiteral("en_US")})
        EXPECT_EQ(record.lookup(foreign), record.instance(0)) << foreign.toStdString();

    QSet<QString> names;
    for (int f = 0; f < record.fieldCount; ++f) {
        const l10n::FieldInfo &field = record.fields[f];
        SCOPED_TRACE(field.name);
        EXPECT_FALSE(names.contains(QString::fromLatin1(field.name)));
        names.insert(QString::fromLatin1(field.name));
        // Index 0 is Russian, the measure for the other languages; the loop below also compares it
        // with itself, where only the checks for count and empty texts can fail.
        const l10n::FieldValue russian = record.value(0, f);
        for (int lang = 0; lang < l10n::LanguageCount; ++lang) {
            SCOPED_TRACE(codeAt(lang).toStdString());
            const l10n::FieldValue v = record.value(lang, f);
            switch (field.kind) {
            case l10n::FieldKind::Text:
                EXPECT_EQ(v.texts.size(), 1);
                break;
            case l10n::FieldKind::List:
                // Only the length is compared here; the items are compared one by one further
                // down.
                EXPECT_EQ(v.texts.size(), russian.texts.size());
                break;
            case l10n::FieldKind::Map:
                EXPECT_EQ(v.keys, russian.keys);
                break;
            }
            if (field.kind != l10n::FieldKind::Map) {
                EXPECT_TRUE(v.keys.isEmpty());
            }
            // The texts are paired by index, so a longer list would read past the end of the
            // Russian one. Going on with the next language still lets its errors show.
            if (v.texts.size() != russian.texts.size())
                continue;
            for (qsizetype i = 0; i < v.texts.size(); ++i) {
                EXPECT_EQ(placeholdersOf(v.texts.at(i)), placeholdersOf(russian.texts.at(i)))
                    << "text " << i + 1 << ": " << v.texts.at(i).toStdString();
                // Fields marked mayBeEmpty are exempt in all languages, such as a suffix that
                // Russian does not need.
                if (!field.mayBeEmpty) {
                    EXPECT_FALSE(v.texts.at(i).isEmpty()) << "text " << i + 1;
                }
            }
        }
    }
}

} // namespace

TEST(L10nRecords, EveryRecordOfEveryLanguageIsCompleteAndConsistent)
{
    const auto records = l10n::records();
    // Names and files are tracked separately, so two records sharing either one are reported.
    QSet<QString> names, files;
    for (const l10n::RecordInfo *record : records) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(record->name))) << record->name;
        EXPECT_FALSE(files.contains(QString::fromLatin1(record->file))) << record->file;
        names.insert(QString::fromLatin1(record->name));
        files.insert(QString::fromLatin1(record->file));
        checkRecord(*record);
    }
    // the machinery itself reads these two
    EXPECT_TRUE(names.contains(QStringLiteral("L")));
    EXPECT_TRUE(names.contains(QStringLiteral("CustomerDisplayL")));
    // Compares the file names as string_view, by content; comparing the char pointers would order
    // them by address.
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), [](auto *a, auto *b) {
        return std::string_view(a->file) < std::string_view(b->file);
    }));

    // Fatal, because the next line takes element 0 without a check of its own.
    ASSERT_EQ(test::sampleRecords().size(), 1u);
    checkRecord(*test::sampleRecords()[0]);
}

TEST(L10nRecords, EveryKindOfTextArrivesExactlyInEveryLanguage)
{
    const SampleL &ru = sampleL(QStringLiteral("ru"));
    const SampleL &en = sampleL(QStringLiteral("en"));
    const SampleL &ar = sampleL(QStringLiteral("ar"));
    const SampleL &fr = sampleL(QStringLiteral("fr"));
    const SampleL &id = sampleL(QStringLiteral("id"));
    const SampleL &tr = sampleL(QStringLiteral("tr"));

    EXPECT_EQ(ru.guestN, QStringLiteral("Гость {n}"));
    EXPECT_EQ(en.guestN, QStringLiteral("Guest {n}"));
    EXPECT_EQ(ar.guestN, QStringLiteral("ضيف {n}"));
    // fmt() puts the value in place of the named placeholder: "Convive {n}" with n = 4 becomes
    // "Convive 4".
    EXPECT_EQ(fmt(fr.guestN, {{QStringLiteral("n"), QStringLiteral("4")}}),
              QStringLiteral("Convive 4"));

    EXPECT_EQ(en.quoted, QStringLiteral("Say \"{q}\" \\ then\nnext line\ttab"));
    EXPECT_EQ(ru.quoted, QStringLiteral("Скажите «{q}» \\ затем\nследующая строка\tтаб"));
    EXPECT_EQ(id.quoted,
              QString(QStringLiteral("Say \"{q}\" \\ then\nnext line\ttab") + QChar(0x01)
                      + QStringLiteral("7?\?=")));

    EXPECT_EQ(ru.andMore, QStringLiteral(" ещё")); // a leading blank is kept
    EXPECT_EQ(fr.andMore, QStringLiteral(" de plus"));

    EXPECT_EQ(ru.weekdays,
              (QStringList{QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср")}));
    EXPECT_EQ(fr.weekdays,
              (QStringList{QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mer")}));

    const TextMap arRoles{{QStringLiteral("owner"), QStringLiteral("المالك")},
                          {QStringLiteral("cashier"), QStringLiteral("أمين الصندوق")}};
    EXPECT_EQ(ar.roleNames, arRoles);
    // Entries are reached by position, so cashier must come second, as it does in arRoles.
    EXPECT_EQ(en.roleNames.at(1), std::pair(QStringLiteral("cashier"), QStringLiteral("Cashier")));

    // An empty text must arrive as empty and not be replaced by another language's; QString()
    // compares equal to any empty string.
    EXPECT_EQ(ru.unitSuffix, QString());
    EXPECT_EQ(en.unitSuffix, QStringLiteral(" pcs"));

    // Turkish puts {date} before {number} and English the reverse, which the sorted comparison in
    // placeholdersOf() allows.
    EXPECT_EQ(tr.invoiceTitle, QStringLiteral("{date} tarihli {number} no. fatura"));
    EXPECT_EQ(en.invoiceTitle, QStringLiteral("Invoice No. {number} of {date}"));

    // a lookup shares one instance with every caller
    EXPECT_EQ(&sampleL(QStringLiteral("en")), &en);
    // Compares addresses, so an unknown code must return the Russian instance itself and not a
    // copy with equal texts.
    EXPECT_EQ(&sampleL(QStringLiteral("de")), &ru);
}
