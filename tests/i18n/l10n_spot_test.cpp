// A few fields of the generated records read back in several languages, with placeholders filled
// the way screens fill them.

#include "i18n.h"
#include "i18n/customer_display_l10n.h"
#include "i18n/floor_l10n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/orders_l10n.h"
#include "i18n/payroll_l10n.h"
#include "i18n/positions_l10n.h"
#include "i18n/products_l10n.h"
#include "i18n/schedule_l10n.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace tovu;

TEST(TextRecordsSpotCheck, FieldsReadInEachLanguage)
{
    // The texts are read while the table is built, so the language field is just the label that
    // SCOPED_TRACE prints on a failure. A row whose expected text is nullptr is checked for being
    // non-empty and nothing more.
    const struct
    {
        const char *language;
        QString text;
        const char *expected;
    } cases[] = {
        {"en", ordersL(QStringLiteral("en")).paidWithChange, "Paid. Change {amount} {currency}"},
        {"tr",
         ordersL(QStringLiteral("tr")).paidWithChange,
         "Ödendi. Para üstü {amount} {currency}"},
        {"ar", kitchenStationsL(QStringLiteral("ar")).duplicateIp, "النسخة الإضافية: {ip}"},
        {"fr", productsL(QStringLiteral("fr")).pricePerUnitHint, nullptr},
        {"vi", customerDisplayL(QStringLiteral("vi")).monitorNumberSize, nullptr},
        {"de", ordersL(QStringLiteral("de")).paidWithChange, nullptr}, // unknown language: Russian
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_FALSE(c.text.isEmpty());
        if (c.expected) {
            // The expected text is held as UTF-8 bytes and decoded here, so the Turkish and Arabic
            // rows compare character by character.
            EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
        }
    }
    // The non-empty check alone would accept any language for the unknown code "de"; comparing
    // with the "ru" record pins down which one it gets.
    EXPECT_EQ(ordersL(QStringLiteral("de")).paidWithChange,
              ordersL(QStringLiteral("ru")).paidWithChange);
    // An English text left untranslated in the French record would also be non-empty, so this row
    // needs the inequality as well.
    EXPECT_NE(productsL(QStringLiteral("fr")).pricePerUnitHint,
              productsL(QStringLiteral("en")).pricePerUnitHint);
}

TEST(TextRecordsSpotCheck, PlaceholdersFillInEachLanguagesWordOrder)
{
    // One map serves the three languages because fmt fills placeholders by name, not by position.
    // Filled by position, the Turkish text would come out as "3 masadan 12 dolu", which swaps the
    // taken tables with the total.
    const TextMap tables{{QStringLiteral("busy"), QStringLiteral("3")},
                         {QStringLiteral("total"), QStringLiteral("12")}};
    EXPECT_EQ(fmt(floorL(QStringLiteral("en")).busyOfTotal, tables),
              QStringLiteral("3 of 12 taken"));
    // Turkish names the whole first: "12 masadan 3 dolu".
    EXPECT_EQ(fmt(floorL(QStringLiteral("tr")).busyOfTotal, tables),
              QStringLiteral("12 masadan 3 dolu"));
    EXPECT_EQ(fmt(floorL(QStringLiteral("ar")).busyOfTotal, tables),
              QString::fromUtf8("3 من 12 مشغولة"));

    // The amount is passed as finished text, so its grouping space must come through unchanged in
    // both languages. The Arabic string is compared in the order its characters are stored, not
    // the order they are shown in.
    const TextMap change{{QStringLiteral("amount"), QStringLiteral("5 000")},
                         {QStringLiteral("currency"), QStringLiteral("UZS")}};
    EXPECT_EQ(fmt(ordersL(QStringLiteral("ar")).paidWithChange, change),
              QString::fromUtf8("تم الدفع. الباقي 5 000 UZS"));
    EXPECT_EQ(fmt(ordersL(QStringLiteral("tr")).paidWithChange, change),
              QStringLiteral("Ödendi. Para üstü 5 000 UZS"));
}

TEST(TextRecordsSpotCheck, OfficeRecordsListsMapsAndWordOrder)
{
    // Hours and minutes go in as plain numbers; the unit words, and the Arabic joining letter
    // before 15, come from each language's template.
    const TextMap hm{{QStringLiteral("h"), QStringLiteral("2")},
                     {QStringLiteral("m"), QStringLiteral("15")}};
    EXPECT_EQ(fmt(payrollL(QStringLiteral("en")).hoursMinutes, hm), QStringLiteral("2 h 15 min"));
    EXPECT_EQ(fmt(payrollL(QStringLiteral("tr")).hoursMinutes, hm), QStringLiteral("2 sa 15 dk"));
    EXPECT_EQ(fmt(payrollL(QStringLiteral("ar")).hoursMinutes, hm),
              QString::fromUtf8("2 ساعة و15 دقيقة"));
    // Turkish puts the name first: "“Kasiyer” silinsin mi?"
    const TextMap name{{QStringLiteral("name"), QStringLiteral("Kasiyer")}};
    EXPECT_EQ(fmt(positionsL(QStringLiteral("tr")).deleteQuestion, name),
              QString::fromUtf8("“Kasiyer” silinsin mi?"));

    // List lengths are checked for each language separately, since one record could lack an entry
    // while the others are complete. The trace names the code at fault.
    for (const QString &code : {QStringLiteral("ru"),
                                QStringLiteral("uz"),
                                QStringLiteral("en"),
                                QStringLiteral("es"),
                                QStringLiteral("pt"),
                                QStringLiteral("tr"),
                                QStringLiteral("ar"),
                                QStringLiteral("id"),
                                QStringLiteral("vi"),
                                QStringLiteral("fr")}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(payrollL(code).monthNames.size(), 12);
        EXPECT_EQ(scheduleL(code).weekdays.size(), 7);
        // The count is written out, so adding or removing a permission means changing this number
        // along with the ten records. Below, just the first half of each pair is compared with
        // Russian, because the label itself differs by language.
        EXPECT_EQ(positionsL(code).permissionLabels.size(), 26);
        // Every language labels the same permissions, in the same order.
        for (qsizetype i = 0; i < positionsL(code).permissionLabels.size(); ++i)
            EXPECT_EQ(positionsL(code).permissionLabels.at(i).first,
                      positionsL(QStringLiteral("ru")).permissionLabels.at(i).first);
    }
}
