// A few fields of the generated records read back in several languages, with placeholders filled the way
// screens fill them.

#include "i18n.h"
#include "i18n/customer_display_l10n.h"
#include "i18n/floor_l10n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/orders_l10n.h"
#include "i18n/products_l10n.h"
#include "printers.h"

#include <gtest/gtest.h>

using namespace tovu;

// Reads single fields from the per-language text records and compares them with literal texts or
// with the same field in another language. The first test checks plain lookup and the fallback for
// an unknown language; the second passes templates through fmt() with named values.
TEST(TextRecordsSpotCheck, FieldsReadInEachLanguage)
{
    const struct
    {
        const char *language;
        QString text;
        // Null where no exact text is pinned; such a row only has to be non-empty.
        const char *expected;
    } cases[] = {
        {"en", ordersL(QStringLiteral("en")).paidWithChange, "Paid. Change {amount} {currency}"},
        {"tr", ordersL(QStringLiteral("tr")).paidWithChange, "Ödendi. Para üstü {amount} {currency}"},
        {"ar", kitchenStationsL(QStringLiteral("ar")).duplicateIp, "النسخة الإضافية: {ip}"},
        {"fr", productsL(QStringLiteral("fr")).pricePerUnitHint, nullptr},
        {"vi", customerDisplayL(QStringLiteral("vi")).monitorNumberSize, nullptr},
        {"de", ordersL(QStringLiteral("de")).paidWithChange, nullptr}, // unknown language: Russian
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_FALSE(c.text.isEmpty());
        if (c.expected) {
            EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
        }
    }
    EXPECT_EQ(ordersL(QStringLiteral("de")).paidWithChange, ordersL(QStringLiteral("ru")).paidWithChange);
    // Two equal texts here would mean French is showing the English wording.
    EXPECT_NE(productsL(QStringLiteral("fr")).pricePerUnitHint, productsL(QStringLiteral("en")).pricePerUnitHint);
}

TEST(TextRecordsSpotCheck, PlaceholdersFillInEachLanguagesWordOrder)
{
    // Values are found by placeholder name, not by position, so one map serves templates that put
    // the total before or after the busy count.
    const TextMap tables{{QStringLiteral("busy"), QStringLiteral("3")}, {QStringLiteral("total"), QStringLiteral("12")}};
    EXPECT_EQ(fmt(floorL(QStringLiteral("en")).busyOfTotal, tables), QStringLiteral("3 of 12 taken"));
    // Turkish names the whole first: "12 masadan 3 dolu".
    EXPECT_EQ(fmt(floorL(QStringLiteral("tr")).busyOfTotal, tables), QStringLiteral("12 masadan 3 dolu"));
    EXPECT_EQ(fmt(floorL(QStringLiteral("ar")).busyOfTotal, tables), QString::fromUtf8("3 من 12 مشغولة"));

    // The amount arrives already grouped as "5 000" and must come out unchanged.
    const TextMap change{{QStringLiteral("amount"), QStringLiteral("5 000")}, {QStringLiteral("currency"), QStringLiteral("UZS")}};
    EXPECT_EQ(fmt(ordersL(QStringLiteral("ar")).paidWithChange, change),
              QString::fromUtf8("تم الدفع. الباقي 5 000 UZS"));
    EXPECT_EQ(fmt(ordersL(QStringLiteral("tr")).paidWithChange, change),
              QStringLiteral("Ödendi. Para üstü 5 000 UZS"));
}
