/*
 * Pins how JSON text becomes roster, receipt, floor, customer and catalogue records, and which
 * input is refused. Nearly every case takes the same path: a literal goes through obj, the
 * resulting object goes to a record's fromJson, and the fields are compared, or an exception of a
 * given type is expected. Optional members have their fallback fixed here, required ones the
 * exception. The cases share no state, so their order does not matter.
 */
#include "api_menu.h"
#include "api_records.h"

#include "printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// The object is returned by value because the parsed value is a temporary that ends with the
// return statement; a reference into it would dangle. The text must have an object at its top
// level.
boost::json::object obj(const char *text)
{
    return json::parse(text).as_object();
}

} // namespace

TEST(RosterUser, WritesWhatItReadsForThePinCache)
{
    // Only the three required members are given. The lists then come out empty and positionName
    // stays unset rather than becoming an empty string.
    const RosterUser bare
        = RosterUser::fromJson(obj(R"({"id":"u-1","name":"Madina","role":"staff"})"));
    EXPECT_TRUE(bare.permissions.isEmpty());
    EXPECT_TRUE(bare.accessTypes.isEmpty());
    EXPECT_FALSE(bare.positionName.has_value());
    // Comparing text fixes the order of the members as well as their values. Members that were
    // absent are still written, the position as null and the lists as [].
    EXPECT_EQ(
        json::serialize(bare.toJson()),
        R"({"id":"u-1","name":"Madina","role":"staff","positionName":null,"permissions":[],"accessTypes":[]})");
    // Closes the round trip: the null and the empty lists written above have to read back as the
    // same record.
    EXPECT_EQ(RosterUser::fromJson(bare.toJson()), bare);

    // The pin comes first in the input and must not reach the output, which starts at id again.
    // The null accessTypes reads as an empty list, so it is written back as [] and not as null.
    const RosterUser full = RosterUser::fromJson(obj(R"({"pin":"3333","id":"u-2","name":"Aziz",
        "role":"manager","positionName":"Управляющий","permissions":["order.pay","shift.open"],
        "accessTypes":null})"));
    EXPECT_EQ(full.positionName, QStringLiteral("Управляющий"));
    EXPECT_EQ(json::serialize(full.toJson()),
              R"({"id":"u-2","name":"Aziz","role":"manager","positionName":"Управляющий",)"
              R"("permissions":["order.pay","shift.open"],"accessTypes":[]})");
    EXPECT_EQ(RosterUser::fromJson(full.toJson()), full);

    // The first three literals each lack one required member; the others carry a member of the
    // wrong type. A null list is accepted above, but a string in its place or a number inside it
    // is not. Each literal is parsed inside the macro, so it must be valid JSON for the type check
    // to be what throws.
    for (const char *bad : {R"({"name":"A","role":"staff"})",
                            R"({"id":"u","role":"staff"})",
                            R"({"id":"u","name":"A"})",
                            R"({"id":"u","name":"A","role":"staff","permissions":[1]})",
                            R"({"id":"u","name":"A","role":"staff","accessTypes":"till"})",
                            R"({"id":"u","name":"A","role":"staff","positionName":5})"})
        EXPECT_THROW(RosterUser::fromJson(obj(bad)), JsonTypeError) << bad;
}

TEST(RosterUser, HasLooksAtPermissionsOnly)
{
    // The role is owner on purpose: it grants nothing by itself, so order.pay is refused while the
    // listed order.refund is granted.
    const RosterUser owner = RosterUser::fromJson(
        obj(R"({"id":"u","name":"Dilnoza","role":"owner","permissions":["order.refund"]})"));
    EXPECT_FALSE(owner.has(u"order.pay"));
    EXPECT_TRUE(owner.has(u"order.refund"));
    // A permission matches as a whole string and by case, so neither the prefix "order" nor the
    // upper-case spelling counts.
    EXPECT_FALSE(owner.has(u"order"));
    EXPECT_FALSE(owner.has(u"ORDER.REFUND"));
}

TEST(ReceiptLayout, EmptySettingsAndTheDefaultLayout)
{
    // An empty object is valid settings: every show flag falls back to on and the texts to Russian
    // defaults.
    const ReceiptLayout empty = ReceiptLayout::fromJson(obj("{}"));
    EXPECT_TRUE(empty.showLogo);
    EXPECT_TRUE(empty.showName);
    EXPECT_TRUE(empty.showOrderNumber);
    EXPECT_TRUE(empty.showCashier);
    EXPECT_TRUE(empty.showItemCodes);
    EXPECT_TRUE(empty.showReviewQr);
    EXPECT_EQ(empty.footerText, QStringLiteral("Спасибо!"));
    EXPECT_EQ(empty.footerMode, QStringLiteral("single"));
    EXPECT_EQ(empty.language, QStringLiteral("ru"));
    // Missing VAT means 12 here, while the default layout has 0, so the two ways of getting a
    // layout without settings are not interchangeable.
    EXPECT_EQ(empty.vatPercent, 12);
    EXPECT_EQ(empty.logoWidth, 0);
    EXPECT_TRUE(empty.logoBytes.isEmpty());
    EXPECT_TRUE(empty.headerText.isEmpty());
    EXPECT_TRUE(empty.footerPhrases.isEmpty());

    // The default layout differs from empty settings in the VAT only.
    ReceiptLayout withoutVat = empty;
    // Changing one member of a copy and comparing whole records catches any other default that
    // drifts apart between fromJson and defaultLayout, provided that the comparison covers it.
    withoutVat.vatPercent = 0;
    EXPECT_EQ(ReceiptLayout::defaultLayout(), withoutVat);

    const ReceiptLayout full = ReceiptLayout::fromJson(obj(R"({"showLogo":false,"showCashier":false,
        "headerText":"Кафе","legalName":"OOO Tovu","inn":"305123456","promoQrUrl":"https://tovu.test/p",
        "promoQrText":"Скидка","footerText":"Ждём вас","footerMode":"random",
        "footerPhrases":["Спасибо!","Хорошего дня"],"vatPercent":7.5,"showItemCodes":false})"));
    EXPECT_FALSE(full.showLogo);
    EXPECT_FALSE(full.showCashier);
    EXPECT_EQ(full.inn, QStringLiteral("305123456"));
    EXPECT_EQ(full.footerMode, QStringLiteral("random"));
    EXPECT_EQ(full.footerPhrases.size(), 2);
    // 7.5 shows that the percentage keeps its fraction; an integer field would lose the half.
    EXPECT_EQ(full.vatPercent, 7.5);
    EXPECT_FALSE(full.showItemCodes);

    // A member that is present with the wrong type throws instead of taking the default. The same
    // goes for logoRaster when it is not an object and for a width sent as text.
    for (const char *bad : {R"({"showName":1})",
                            R"({"footerText":5})",
                            R"({"footerPhrases":[1]})",
                            R"({"vatPercent":"12"})",
                            R"({"logoRaster":"AAAA"})",
                            R"({"logoRaster":{"width":"384"}})"})
        EXPECT_THROW(ReceiptLayout::fromJson(obj(bad)), JsonTypeError) << bad;
}

TEST(ReceiptLayout, LanguageIsOneOfThree)
{
    // The language is more lenient than the other settings: an unknown code, a number or null ends
    // as "ru" and does not throw. The match is by case, so "EN" also falls back.
    const struct
    {
        const char *settings;
        const char *language;
    } cases[] = {
        {R"({"language":"uz"})", "uz"},
        {R"({"language":"en"})", "en"},
        {R"({"language":"ru"})", "ru"},
        {R"({"language":"kk"})", "ru"},
        {R"({"language":"EN"})", "ru"},
        {R"({"language":5})", "ru"},
        {R"({"language":null})", "ru"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReceiptLayout::fromJson(obj(c.settings)).language,
                  QString::fromLatin1(c.language))
            << c.settings;
}

TEST(ReceiptLayout, LogoRaster)
{
    const struct
    {
        const char *settings;
        qint64 width;
        qint64 height;
        // The rows give the length 4 explicitly because the data holds zero bytes. A length taken
        // from the terminator would stop after the first \xff and leave one byte.
        QByteArray bytes;
        // True only in the first row. Data without a size (sixth row), a size without data (rows
        // two to five) or showLogo off (last row) each leave it false.
        bool hasLogo;
    } cases[] = {
        {R"({"logoRaster":{"data":"/wD/AA==","width":16,"height":2}})",
         16,
         2,
         QByteArray("\xff\x00\xff\x00", 4),
         true},
        {R"({"logoRaster":{"data":"not base64!","width":384,"height":120}})", 384, 120, {}, false},
        {R"({"logoRaster":{"data":7,"width":384,"height":120}})", 384, 120, {}, false},
        {R"({"logoRaster":{"data":null,"width":384,"height":120}})", 384, 120, {}, false},
        {R"({"logoRaster":{"width":384,"height":120}})", 384, 120, {}, false},
        {R"({"logoRaster":{"data":"/wD/AA=="}})", 0, 0, QByteArray("\xff\x00\xff\x00", 4), false},
        {R"({"logoRaster":null})", 0, 0, {}, false},
        {R"({"showLogo":false,"logoRaster":{"data":"/wD/AA==","width":16,"height":2}})",
         16,
         2,
         QByteArray("\xff\x00\xff\x00", 4),
         false},
    };
    // Undecodable, non-string or missing data does not throw; it leaves the bytes empty while
    // width and height are still read. In the last row the raster is kept in full although the
    // logo is switched off.
    for (const auto &c : cases) {
        const ReceiptLayout r = ReceiptLayout::fromJson(obj(c.settings));
        EXPECT_EQ(r.logoWidth, c.width) << c.settings;
        EXPECT_EQ(r.logoHeight, c.height) << c.settings;
        EXPECT_EQ(r.logoBytes, c.bytes) << c.settings;
        EXPECT_EQ(r.hasLogo(), c.hasLogo) << c.settings;
    }
}

TEST(ReceiptLayout, HeaderNameAndTextLines)
{
    const std::optional<QString> name = QStringLiteral("Café Tovu");
    const char *logo = R"("logoRaster":{"data":"/wD/AA==","width":16,"height":2})";
    // Wraps a bare member list in braces, so an empty string gives {} and thus the defaults. The
    // joined string lives until the whole return expression is done, long enough for obj to parse
    // it.
    const auto layout = [](const std::string &members) {
        return ReceiptLayout::fromJson(obj(("{" + members + "}").c_str()));
    };
    EXPECT_EQ(layout(R"("showName":false)").headerName(name), name); // no logo to stand for it
    // The name is hidden only when showName is off and a usable logo is there to replace it. With
    // the logo and showName on, the name stays.
    EXPECT_EQ(layout(std::string(R"("showName":false,)") + logo).headerName(name), std::nullopt);
    EXPECT_EQ(layout(std::string(R"("showName":true,)") + logo).headerName(name), name);
    // showName defaults to on, but there is no name to show, so the result is unset rather than an
    // empty string.
    EXPECT_EQ(layout("").headerName(std::nullopt), std::nullopt);

    // Four pieces go in and two come out: each is trimmed, and the empty one and the one of blanks
    // are dropped.
    EXPECT_EQ(ReceiptLayout::textLines(QStringLiteral("Кафе Tovu\n\n   \nул. Навои, 5 ")),
              (QStringList{QStringLiteral("Кафе Tovu"), QStringLiteral("ул. Навои, 5")}));
    // The \r of a Windows line ending must go with the trimming, or it would end up in the printed
    // line.
    EXPECT_EQ(ReceiptLayout::textLines(QStringLiteral("  Спасибо!\r\nЖдём вас\n")),
              (QStringList{QStringLiteral("Спасибо!"), QStringLiteral("Ждём вас")}));
    EXPECT_TRUE(ReceiptLayout::textLines(QString()).isEmpty());
}

TEST(TableFloorSummary, TablesAsSentAndReservations)
{
    const TableFloorSummary s = TableFloorSummary::fromJson(obj(R"({
        "tables":[{"id":"t-main-1","status":"busy","total":4500000},{"id":"t-main-2"}],
        "reservations":[{"id":"r1","tableId":"t-main-1","startsAt":"2024-05-10T14:30:00Z"},
                        {"id":"r2","tableId":"t-main-2","kind":"banquet","startsAt":"2024-05-10T19:00:00.000+05:00",
                         "guests":12,"guestName":"Алишер","prepaid":100000000,"prepaidMethod":"card"}]})"));
    ASSERT_EQ(s.tables.size(), 2);
    // Tables are kept as the raw objects that were sent. The second one has neither status nor
    // total and is still accepted.
    EXPECT_EQ(s.tables.at(0), obj(R"({"id":"t-main-1","status":"busy","total":4500000})"));
    ASSERT_EQ(s.reservations.size(), 2);

    const TableReservation &r1 = s.reservations.at(0);
    // The first reservation leaves out everything optional: the kind becomes "table", the guests
    // 2, the name empty and the prepayment 0.
    EXPECT_EQ(r1.kind, QStringLiteral("table"));
    EXPECT_EQ(r1.guests, 2);
    EXPECT_EQ(r1.guestName, QString());
    EXPECT_EQ(r1.prepaid, 0);
    // The time arrives in UTC and is stored as local time. The next comparison is between
    // instants, so it holds in whatever zone the test runs.
    EXPECT_EQ(r1.startsAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(r1.startsAt, QDateTime(QDate(2024, 5, 10), QTime(14, 30), QTimeZone::utc()));

    const TableReservation &r2 = s.reservations.at(1);
    EXPECT_EQ(r2.kind, QStringLiteral("banquet"));
    EXPECT_EQ(r2.guests, 12);
    EXPECT_EQ(r2.prepaid, 100000000);
    // The offset is applied: 19:00 at +05:00 is 14:00 UTC.
    EXPECT_EQ(r2.startsAt, QDateTime(QDate(2024, 5, 10), QTime(14, 0), QTimeZone::utc()));

    // Null tables and missing reservations both read as empty lists, but a list element that is
    // not an object throws.
    const TableFloorSummary empty = TableFloorSummary::fromJson(obj(R"({"tables":null})"));
    EXPECT_TRUE(empty.tables.isEmpty());
    EXPECT_TRUE(empty.reservations.isEmpty());
    EXPECT_THROW(TableFloorSummary::fromJson(obj(R"({"tables":["t-1"]})")), JsonTypeError);
}

TEST(TableFloorSummary, MalformedReservations)
{
    // Supplies a valid id and tableId, so only the members passed in can cause a failure.
    const auto read = [](const char *members) {
        const std::string text = std::string(R"({"id":"r","tableId":"t",)") + members + "}";
        return TableReservation::fromJson(obj(text.c_str()));
    };
    // Text that is no date, or has month 13, day 40 and hour 25, is a format error. A number in
    // place of the text is a type error, so callers can tell the two apart.
    EXPECT_THROW(read(R"("startsAt":"tomorrow evening")"), JsonFormatError);
    EXPECT_THROW(read(R"("startsAt":"2024-13-40T25:00:00Z")"), JsonFormatError);
    EXPECT_THROW(read(R"("startsAt":1715351400)"), JsonTypeError);
    EXPECT_THROW(read(R"("startsAt":"2024-05-10T14:30:00Z","prepaidMethod":1)"), JsonTypeError);
    EXPECT_THROW(read(R"("startsAt":"2024-05-10T14:30:00Z","guests":"4")"), JsonTypeError);
    EXPECT_NO_THROW(read(R"("startsAt":"2024-05-10T14:30:00Z","prepaidMethod":null)"));
    // A missing tableId is reported with the same exception type as a member of the wrong type.
    EXPECT_THROW(TableReservation::fromJson(obj(R"({"id":"r","startsAt":"2024-05-10T14:30:00Z"})")),
                 JsonTypeError);
}

TEST(LoyaltyCustomer, BonusBalanceRoundsHalfAwayFromZero)
{
    const struct
    {
        // Kept as text so that it lands in the JSON exactly as written, which covers both whole
        // numbers such as 42 and fractions.
        const char *balance;
        qint64 expected;
    } cases[] = {{"1500.5", 1501}, {"1500.4", 1500}, {"-2.5", -3}, {"42", 42}, {"0.49", 0}};
    // The negative case decides the rule: -2.5 must give -3, while adding a half and rounding down
    // would give -2.
    for (const auto &c : cases) {
        const std::string text
            = std::string(R"({"id":"c","phone":"+998901234567","bonusBalance":)") + c.balance + "}";
        EXPECT_EQ(LoyaltyCustomer::fromJson(obj(text.c_str())).bonusBalance, c.expected)
            << c.balance;
    }
    const LoyaltyCustomer c = LoyaltyCustomer::fromJson(obj(
        R"({"id":"c","phone":"+998901234567","name":"Алишер","bonusBalance":10,"totalOrders":7.9})"));
    EXPECT_EQ(c.name, QStringLiteral("Алишер"));
    // Order counts are cut, not rounded like the balance: 7.9 gives 7. Without the member the
    // count is 0.
    EXPECT_EQ(c.totalOrders, 7);
    EXPECT_EQ(
        LoyaltyCustomer::fromJson(obj(R"({"id":"c","phone":"1","bonusBalance":0})")).totalOrders,
        0);
    // The balance is required, and null does not stand for zero. The last literal lacks the phone,
    // which is required too.
    for (const char *bad : {R"({"id":"c","phone":"1"})",
                            R"({"id":"c","phone":"1","bonusBalance":"10"})",
                            R"({"id":"c","phone":"1","bonusBalance":null})",
                            R"({"id":"c","bonusBalance":1})"})
        EXPECT_THROW(LoyaltyCustomer::fromJson(obj(bad)), JsonTypeError) << bad;
}

TEST(CatalogueResults, CategoriesAndAssortment)
{
    EXPECT_TRUE(
        CategoriesResult::fromJson(obj(R"({"menuScoped":true,"categories":[]})")).menuScoped);
    // Only a real boolean switches the flag on; the text "true" reads as false without an error.
    EXPECT_FALSE(
        CategoriesResult::fromJson(obj(R"({"menuScoped":"true","categories":[]})")).menuScoped);
    EXPECT_FALSE(CategoriesResult::fromJson(obj(R"({"categories":[]})")).menuScoped);
    const CategoriesResult c
        = CategoriesResult::fromJson(obj(R"({"categories":[{"id":"cat-hot","sort":1}]})"));
    ASSERT_EQ(c.categories.size(), 1);
    EXPECT_EQ(c.categories.at(0), obj(R"({"id":"cat-hot","sort":1})"));
    // The categories are required even when the flag is present, and each must be an object.
    EXPECT_THROW(CategoriesResult::fromJson(obj(R"({"menuScoped":true})")), JsonTypeError);
    EXPECT_THROW(CategoriesResult::fromJson(obj(R"({"categories":["cat-hot"]})")), JsonTypeError);

    const AssortmentResult a = AssortmentResult::fromJson(obj(
        R"({"categories":[{"id":"c"}],"products":[{"id":"p"},{"id":"q"}],"assignedIds":["p"]})"));
    EXPECT_EQ(a.products.size(), 2);
    EXPECT_EQ(a.assignedIds, QStringList{QStringLiteral("p")});
    // All three lists are required. Null is refused here, unlike the tables of a floor summary,
    // where it means an empty list.
    for (const char *bad : {R"({"products":[],"assignedIds":[]})",
                            R"({"categories":[],"assignedIds":[]})",
                            R"({"categories":[],"products":[]})",
                            R"({"categories":[],"products":[],"assignedIds":[1]})",
                            R"({"categories":[],"products":null,"assignedIds":[]})"})
        EXPECT_THROW(AssortmentResult::fromJson(obj(bad)), JsonTypeError) << bad;
}
