// EAN-13 checks and in-store weight labels.

#include "printers.h"

#include "barcode.h"

#include <gtest/gtest.h>

using namespace tovu;

// Digits weigh 1 and 3 in turn from the left. For 400638133393 the sums are 20 and 23, so 20 + 3 *
// 23 = 89 and 1 is missing to the next ten. For 220012301234 the total is 40, which gives 0 and
// not 10.
TEST(Barcode, CheckDigit)
{
    const std::pair<const char *, int> cases[] = {
        {"400638133393", 1},
        {"590123412345", 7},
        {"000000000000", 0},
        {"220012301234", 0},
        {"200012301234", 6},
    };
    for (const auto &[digits, check] : cases)
        EXPECT_EQ(ean13CheckDigit(QString::fromLatin1(digits)), check) << digits;
}

TEST(Barcode, ValidEan13)
{
    for (const char *valid : {"4006381333931", "5901234123457", "2200123012340", "0000000000000"})
        EXPECT_TRUE(isValidEan13(QString::fromLatin1(valid))) << valid;
    // In order: a wrong check digit, 12 digits, 14 digits, a space on either side (nothing is
    // trimmed), a letter, a sign and an empty text.
    for (const char *invalid : {"4006381333932",
                                "400638133393",
                                "40063813339310",
                                " 4006381333931",
                                "4006381333931 ",
                                "400638133393a",
                                "+006381333931",
                                ""})
        EXPECT_FALSE(isValidEan13(QString::fromLatin1(invalid))) << invalid;
    // Digits of other scripts are not ASCII digits
    EXPECT_FALSE(isValidEan13(QStringLiteral("٤٠٠٦٣٨١٣٣٣٩٣١")));
}

TEST(Barcode, WeightLabels)
{
    const auto label = parseWeightLabel(u"2200123012340");
    ASSERT_TRUE(label);
    // The code splits as 22, 00123, 01234 and 0: prefix, PLU with its leading zeros kept, grams
    // and check digit.
    EXPECT_EQ(*label, (WeightLabel{1234, QStringLiteral("00123"), QStringLiteral("22")}));

    // Prefixes 22 to 29 are weight labels; 20, 21 and others are not
    for (int prefix = 20; prefix <= 30; ++prefix) {
        QString code = QString::number(prefix) + QStringLiteral("0012301234");
        // The check digit is computed for each prefix, so a refusal can come only from the prefix.
        code += QString::number(ean13CheckDigit(code));
        EXPECT_EQ(parseWeightLabel(code).has_value(), prefix >= 22 && prefix <= 29) << prefix;
    }
    // No weight, and an invalid check digit
    QString zero = QStringLiteral("220012300000");
    // A correct check digit leaves the zero weight as the only reason to refuse.
    zero += QString::number(ean13CheckDigit(zero));
    EXPECT_FALSE(parseWeightLabel(zero));
    EXPECT_FALSE(parseWeightLabel(u"2200123012341"));
}

TEST(Barcode, WeightFromGrams)
{
    // Kilogram and litre units, in either case and with spaces around, divide the grams by 1000;
    // the units in the next list keep the number as it is.
    for (const QStringView unit : {u" KG ", u"kg", u"кг", u"КГ", u"л", u"l", u"L"})
        EXPECT_DOUBLE_EQ(weightFromGrams(1234, unit), 1.234) << unit.toString().toStdString();
    for (const QStringView unit : {u"g", u"pcs", u"", u"ml", u"шт"})
        EXPECT_DOUBLE_EQ(weightFromGrams(1234, unit), 1234) << unit.toString().toStdString();
}

TEST(Barcode, ProductBarcodeNamesThePlu)
{
    const QStringView plu = u"00123";
    const QStringView prefix = u"22";
    // The PLU matches with its leading zeros, without some or all of them, or in full after the
    // prefix. Hence 22123 fails below: after the prefix the zeros must be there.
    for (const char *match : {"00123", "2200123", "123", "0123", " 123 "})
        EXPECT_TRUE(barcodeMatchesPlu(QString::fromLatin1(match), plu, prefix)) << match;
    for (const char *other : {"000123", "22123", "2200124", "", "  ", "12a", "124", "2300123"})
        EXPECT_FALSE(barcodeMatchesPlu(QString::fromLatin1(other), plu, prefix)) << other;
    EXPECT_FALSE(barcodeMatchesPlu(std::nullopt, plu, prefix));
}
