// The sample receipt of the office's receipt form, line by line, in the three paper languages,
// and the venue block it takes from the layout and the feed.

#include "rules/print_fixtures.h"

#include "api_json.h"
#include "printer.h"

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;

namespace {

// Lays out the sample for one set of settings. A missing locationName means that no menu is set at
// all, which is a different case from a menu whose name is empty; both are tested below.
QStringList sample(const char *settings, std::optional<const char *> locationName)
{
    // The preview is given only the layout, so the venue's name reaches it through the state this
    // scope sets up. The scope has to live until previewLines has returned.
    PrintScope scope;
    if (locationName)
        scope.setMenu().locationName = QString::fromUtf8(*locationName);
    return ReceiptPrinter::previewLines(ReceiptLayout::fromJson(json::parse(settings).as_object()));
}

// Compares complete slips, so any change to a label, a column or the order of blocks shows up
// here. The paper is 42 characters wide, and the expected lines are padded to that.
TEST(ReceiptPreviewTest, TheSampleIsLaidOutInEachPaperLanguage)
{
    struct Case
    {
        const char *what;
        const char *settings;
        // Without a value the sample is printed as if no menu had arrived, and the heading falls
        // back to Tovu.
        std::optional<const char *> locationName;
        QStringList lines;
    };
    // The tax is part of the price: 73 000 × 12 / 112 = 7 821,43. The three item rows, 7 821,43 +
    // 5 357,14 + 642,86, add up to the 13 821,43 under the total. With phrases given, the random
    // footer prints a phrase and not footerText; with an empty list it goes back to footerText,
    // where each line is centred by itself. The Uzbek case sets no footer and gets the default
    // one, which stays Russian, as does the cashier's name.
    const Case cases[] = {
        {"Russian with VAT 12 and the codes, rotating phrases",
         R"({"vatPercent":12,"legalName":"OOO Tovu","inn":"305123456",
             "headerText":"ул. Навои, 5","footerMode":"random",
             "footerPhrases":["Хорошего дня!","Ждём"],"footerText":"Спасибо!"})",
         "Cafe Tovu",
         expected({"^BIG:Cafe Tovu",
                   "                 OOO Tovu",
                   "              ИНН 305123456",
                   "               ул. Навои, 5",
                   "",
                   "^B:               ЧЕК ПРОДАЖИ",
                   "^BIG:№ 57",
                   "Время: 05.03.2025 09:07",
                   "Кассир: Демо",
                   "------------------------------------------",
                   "Наименование             Кол-во      Сумма",
                   "------------------------------------------",
                   "ПИЦЦА МАРГАРИТА               1     73 000",
                   "  в т.ч. НДС 12%                  7 821,43",
                   "  Код упаковки                     1372873",
                   "  ИКПУ                   10202001002000000",
                   "КАПУЧИНО                      2     50 000",
                   "  в т.ч. НДС 12%                  5 357,14",
                   "  Код упаковки                     1372873",
                   "  ИКПУ                   10202001002000000",
                   "ЧАЙ ЧЁРНЫЙ                    1      6 000",
                   "  в т.ч. НДС 12%                    642,86",
                   "  Код упаковки                     1372873",
                   "  ИКПУ                   10202001002000000",
                   "------------------------------------------",
                   "^B:ИТОГО К ОПЛАТЕ:                    129 000",
                   "в т.ч. НДС 12%:                  13 821,43",
                   "------------------------------------------",
                   "Оплата:",
                   "  Наличные                         129 000",
                   "",
                   "              Хорошего дня!"})},
        {"Uzbek without the big number and without a feed",
         R"({"language":"uz","showOrderNumber":false,"vatPercent":12,"showItemCodes":false})",
         std::nullopt,
         expected({"^BIG:Tovu",
                   "",
                   "^B:               SOTUV CHEKI",
                   "Vaqt: 05.03.2025 09:07       Buyurtma № 57",
                   "Kassir: Демо",
                   "------------------------------------------",
                   "Nomi                    Miqdori    Summasi",
                   "------------------------------------------",
                   "MARGARITA PITSA               1     73 000",
                   "  sh.j., QQS 12%                  7 821,43",
                   "KAPUCHINO                     2     50 000",
                   "  sh.j., QQS 12%                  5 357,14",
                   "QORA CHOY                     1      6 000",
                   "  sh.j., QQS 12%                    642,86",
                   "------------------------------------------",
                   "^B:JAMI TO'LOV:                       129 000",
                   "Jami QQS 12%:                    13 821,43",
                   "------------------------------------------",
                   "To'lov:",
                   "  Naqd                             129 000",
                   "",
                   "                 Спасибо!"})},
        {"English without VAT, cashier or codes; rotating without phrases prints the text",
         R"({"language":"en","vatPercent":0,"showItemCodes":false,"showCashier":false,
             "footerMode":"random","footerPhrases":[],"footerText":"Thank you!\nSee you"})",
         "Cafe Tovu",
         expected({"^BIG:Cafe Tovu",
                   "",
                   "^B:              SALES RECEIPT",
                   "^BIG:№ 57",
                   "Time: 05.03.2025 09:07",
                   "------------------------------------------",
                   "Item                        Qty     Amount",
                   "------------------------------------------",
                   "MARGHERITA PIZZA              1     73 000",
                   "CAPPUCCINO                    2     50 000",
                   "BLACK TEA                     1      6 000",
                   "------------------------------------------",
                   "^B:TOTAL DUE:                         129 000",
                   "------------------------------------------",
                   "Payment:",
                   "  Cash                             129 000",
                   "",
                   "                Thank you!",
                   "                 See you"})},
    };
    // The second call to sample() only builds the failure message; it is not run when the lines
    // match.
    for (const Case &c : cases)
        EXPECT_EQ(sample(c.settings, c.locationName), c.lines)
            << c.what << "\n"
            << sample(c.settings, c.locationName).join(u'\n').toStdString();
}

// Covers the top of the slip, where the name, the legal name and the logo depend on each other.
// Hiding the name works only while a logo is printed in its place: with the logo switched off as
// well, the name comes back in large print, so the slip still says whose it is.
TEST(ReceiptPreviewTest, TheVenueBlockFollowsTheLogoAndTheFeedsName)
{
    // A 16 × 2 raster: two bytes a row.
    const char *logo = R"("logoRaster":{"width":16,"height":2,"data":"/wD/AA=="})";
    struct Case
    {
        const char *what;
        // A std::string and not a plain pointer, because several cases are joined together from
        // pieces around the shared logo text.
        std::string settings;
        std::optional<const char *> locationName;
        // The first lines of the slip, up to and including the blank line that closes the venue
        // block. That blank line matters: without it an extra line at the end of the block would
        // go unnoticed.
        QStringList head;
    };
    // Beside a logo the name is printed bold and centred instead of in large print. A legal name
    // equal to the venue's name is not treated as a repeat, so both lines appear.
    const Case cases[] = {
        {"the legal name shows even when it is the venue's name",
         R"({"legalName":"Cafe Tovu"})",
         "Cafe Tovu",
         expected({"^BIG:Cafe Tovu", "                Cafe Tovu", ""})},
        {"an empty feed name gives Tovu", R"({})", "", expected({"^BIG:Tovu", ""})},
        {"a logo with the name",
         std::string("{") + logo + "}",
         "Cafe Tovu",
         expected({"^LOGO", "^B:                Cafe Tovu", ""})},
        {"the logo in place of the name",
         std::string(R"({"showName":false,)") + logo + "}",
         "Cafe Tovu",
         expected({"^LOGO", ""})},
        {"the logo switched off",
         std::string(R"({"showLogo":false,"showName":false,)") + logo + "}",
         "Cafe Tovu",
         expected({"^BIG:Cafe Tovu", ""})},
    };
    for (const Case &c : cases) {
        const QStringList lines = sample(c.settings.c_str(), c.locationName);
        // Only as many lines as the case lists are compared, so changes further down the slip do
        // not affect this test. The message shows the first four lines, enough for the longest
        // block here.
        EXPECT_EQ(lines.mid(0, c.head.size()), c.head) << c.what << "\n"
                                                       << lines.mid(0, 4).join(u'\n').toStdString();
    }
}

} // namespace
