#include "api_menu.h"

#include "api_base.h"
#include "printers.h"
#include "standin_server.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Has no slash at the end: the expected addresses are made by appending paths that begin with one.
const QString Base = QStringLiteral("https://api.tovu.test");

// Tests that parse images need a known base, and the base outlives a single test, so it is saved
// and restored around each one.
class MenuFeed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before the next line overwrites it.
        m_saved = apiBase();
        setApiBase(Base);
    }
    // Runs after a failed check too, so a base changed in the middle of a test does not reach the
    // next one.
    void TearDown() override { setApiBase(m_saved); }

private:
    // The base that was in force before the test.
    QString m_saved;
};

// Returns the object by value, so the result does not depend on the parsed value, which is gone
// when the function returns.
boost::json::object obj(const char *text)
{
    return json::parse(text).as_object();
}

// The smallest feed the server may send, with `extra` members (a JSON object text) added.
boost::json::object feedWith(const char *extra = "{}")
{
    // Currency, categories and products are the required members; leaving out one of them makes
    // the feed fail.
    boost::json::object o = obj(R"({"currency":"UZS","categories":[],"products":[]})");
    // The temporary object lives until the loop ends because obj returns by value. Assigning by
    // key also replaces a member already there, so a test can pass {"currency":null} to spoil a
    // required one.
    for (const auto &kv : obj(extra))
        o[kv.key()] = kv.value();
    return o;
}

// One product with `extra` members over the required ones.
MenuProduct productWith(const char *extra)
{
    // Holds just the three members a product cannot do without. The loop below may overwrite them,
    // which is how the null base price is tested.
    boost::json::object o = obj(R"({"id":"p","categoryId":"c","basePrice":100})");
    for (const auto &kv : obj(extra))
        o[kv.key()] = kv.value();
    return MenuProduct::fromJson(o);
}

// The time has no explicit zone, so it is local time and the clock fields read back as they were
// given.
QDateTime at(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The result refers into the menu's own list, so the menu must outlive it and its products must
// not be changed meanwhile. Callers keep the menu in a local variable for that reason.
const MenuProduct &product(const Menu &menu, const QString &id)
{
    for (const MenuProduct &p : menu.products) {
        if (p.id == id)
            return p;
    }
    // An unknown id ends the test with a message that names it, as there is no product to refer
    // to.
    throw std::runtime_error("no product " + id.toStdString());
}

} // namespace

// The stand-in's feed is what the till works from in ./run and in end-to-end tests: it must parse,
// hold together, and show every kind of member the server sends.
TEST_F(MenuFeed, StandinFeedParsesAndHoldsTogether)
{
    const Menu menu = Menu::fromJson(standin::StandinServer::loadData(QStringLiteral("menu.json")));

    EXPECT_EQ(menu.currency, QStringLiteral("UZS"));
    EXPECT_TRUE(menu.capabilities.tableService);
    EXPECT_TRUE(menu.capabilities.ownDeliveryEnabled);
    EXPECT_FALSE(menu.capabilities.roundTotals);
    EXPECT_EQ(menu.loginCoverImage, Base + QStringLiteral("/media/loc-1/cover.jpg"));
    EXPECT_EQ(menu.organizationId, QStringLiteral("org-1"));
    EXPECT_EQ(menu.locationName, QStringLiteral("Cafe Tovu, Chilanzar"));
    EXPECT_EQ(menu.serviceChargePercent, 10);
    EXPECT_EQ(menu.loyalty, (LoyaltySettings{5, 50}));

    // Every reference inside the feed points at something the feed holds.
    QSet<QString> productIds, categoryIds, stationNames;
    // The category and station sets are filled completely before anything is looked up in them, so
    // the order of records in the feed does not matter: a category may come before its parent.
    for (const MenuCategory &c : menu.categories)
        categoryIds.insert(c.id);
    for (const KitchenStationConfig &k : menu.kitchenStations)
        stationNames.insert(k.name);
    // The set of product ids grows in this loop, and the duplicate check must come before the
    // insert. References to products can be checked only after the loop, when the set is complete.
    for (const MenuProduct &p : menu.products) {
        EXPECT_FALSE(productIds.contains(p.id)) << "duplicate " << p.id.toStdString();
        productIds.insert(p.id);
        EXPECT_TRUE(categoryIds.contains(p.categoryId)) << p.id.toStdString();
        if (p.station) {
            // A product names its station by the station's name.
            EXPECT_TRUE(stationNames.contains(*p.station)) << p.id.toStdString();
        }
        // The label falls back to another language when "ru" is missing, so this asks for some
        // text to show, not for a Russian one.
        EXPECT_FALSE(p.label(u"ru").isEmpty()) << p.id.toStdString();
    }
    for (const MenuCategory &c : menu.categories) {
        if (c.parentId) {
            EXPECT_TRUE(categoryIds.contains(*c.parentId)) << c.id.toStdString();
        }
    }
    // Product ids from every list that names products are gathered into one and checked together
    // at the end. An id may occur several times; that only repeats a lookup.
    QStringList referenced = menu.popularProductIds + menu.stopListProductIds;
    for (const MenuQuickMenu &q : menu.quickMenus)
        referenced += q.productIds;
    for (const MenuPromotion &p : menu.promotions) {
        referenced += p.triggerProductIds + p.comboProductIds;
        // The reward product is optional and is dereferenced only when present.
        if (p.rewardProductId)
            referenced += *p.rewardProductId;
    }
    // The keys of a rule's price map are product ids, so a misspelt key would be a price that
    // applies to nothing.
    for (const MenuPriceRule &r : menu.priceRules)
        referenced += r.prices.keys();
    for (const QString &id : referenced)
        EXPECT_TRUE(productIds.contains(id)) << id.toStdString();

    // The ids other parts of the system and their tests rely on.
    for (const char *id : {"p-espresso",
                           "p-cappuccino",
                           "p-latte",
                           "p-tea",
                           "p-lemonade",
                           "p-water",
                           "p-plov",
                           "p-lagman",
                           "p-caesar",
                           "p-achichuk",
                           "p-croissant",
                           "p-samsa",
                           "p-cert",
                           "p-coffee-beans",
                           "p-raisins",
                           "p-honey"})
        EXPECT_TRUE(productIds.contains(QString::fromLatin1(id))) << id;
    // Later checks take tables by index, up to 9, and QList::at requires a valid index. The
    // assertion stops the test before that when the count differs.
    ASSERT_EQ(menu.tables.size(), 13);
    EXPECT_EQ(menu.tables.first().id, QStringLiteral("t-main-1"));

    // Names: a full map, a plain text, and the fallback to "ru" for a language it lacks.
    const MenuProduct &cappuccino = product(menu, QStringLiteral("p-cappuccino"));
    EXPECT_EQ(cappuccino.label(u"en"), QStringLiteral("Cappuccino"));
    EXPECT_EQ(cappuccino.label(u"uz"), QStringLiteral("Kapuchino"));
    // There is no French entry, so the label answers with the Russian text.
    EXPECT_EQ(cappuccino.label(u"fr"), QStringLiteral("Капучино"));
    EXPECT_EQ(cappuccino.image, Base + QStringLiteral("/media/products/cappuccino.jpg"));
    EXPECT_TRUE(cappuccino.needsChoice());
    EXPECT_EQ(cappuccino.variants.at(2).label(u"en"), QStringLiteral("Large"));
    EXPECT_EQ(cappuccino.modifierGroups.at(1).maxSelect, 2);
    const MenuProduct &kompot = product(menu, QStringLiteral("p-kompot"));
    // A name sent as plain text is kept as a single "ru" entry, which is why the English label
    // below gives the same text.
    EXPECT_EQ(kompot.name.entries,
              (QList<LanguageMap::Entry>{{QStringLiteral("ru"), QStringLiteral("Компот")}}));
    EXPECT_EQ(kompot.label(u"en"), QStringLiteral("Компот"));
    EXPECT_FALSE(kompot.needsChoice());
    EXPECT_EQ(kompot.unit, QStringLiteral("pcs"));
    const MenuProduct &manti = product(menu, QStringLiteral("p-manti"));
    EXPECT_EQ(manti.missingComponents,
              (QList<MissingComponent>{{QStringLiteral("ing-dill"), QStringLiteral("Укроп")}}));
    EXPECT_EQ(manti.modifierGroups.at(0).minSelect, 1);
    // Asked for in Uzbek, this modifier answers with its Russian text.
    EXPECT_EQ(manti.modifierGroups.at(0).modifiers.at(1).label(u"uz"),
              QStringLiteral("Острый соус"));
    EXPECT_EQ(manti.type, QStringLiteral("dish"));
    const MenuProduct &beans = product(menu, QStringLiteral("p-coffee-beans"));
    EXPECT_TRUE(beans.soldByWeight);
    EXPECT_EQ(beans.unit, QStringLiteral("kg"));
    // An image that was not sent stays absent; it does not become the bare server base.
    EXPECT_FALSE(beans.image.has_value());
    EXPECT_TRUE(product(menu, QStringLiteral("p-cert")).isGiftCertificate);
    EXPECT_EQ(product(menu, QStringLiteral("p-espresso")).packageCode, QStringLiteral("1372873"));

    // Unlike the product and cover images, a category image keeps the path as sent, without the
    // base in front.
    EXPECT_EQ(menu.categories.at(4).image, QStringLiteral("/media/categories/bakery.png"));
    EXPECT_EQ(menu.categories.at(3).parentId, QStringLiteral("cat-food"));
    EXPECT_EQ(menu.categories.at(0).label(u"uz"), QStringLiteral("Issiq ichimliklar"));

    EXPECT_TRUE(menu.tables.at(2).isRound);
    EXPECT_FALSE(menu.tables.at(0).isRound);
    EXPECT_EQ(menu.tables.at(9).rotation, 90);
    EXPECT_EQ(menu.floorObjects.at(0).textRotation, 90);
    EXPECT_EQ(menu.floorObjects.at(2).kind, QStringLiteral("rect"));

    // Guards the index access to the stations that follows.
    ASSERT_EQ(menu.kitchenStations.size(), 3);
    EXPECT_EQ(menu.kitchenStations.at(0).backupPrinterPort, 9102);
    EXPECT_FALSE(menu.kitchenStations.at(1).windowsPrinter.has_value()); // sent blank
    EXPECT_TRUE(menu.kitchenStations.at(2).combinedTicket);

    EXPECT_EQ(menu.receiptSettings.vatPercent, 12);
    EXPECT_EQ(menu.receiptSettings.footerMode, QStringLiteral("random"));
    // The header is stored as one text and split into printable lines on demand, so the check
    // compares the lines.
    EXPECT_EQ(
        ReceiptLayout::textLines(menu.receiptSettings.headerText),
        (QStringList{QStringLiteral("ул. Бунёдкор, 12"), QStringLiteral("+998 71 200 00 00")}));
    EXPECT_EQ(menu.board.brand, QStringLiteral("Café Tovu"));
    // The board logo also keeps its path as sent.
    EXPECT_EQ(menu.board.logo, QStringLiteral("/media/loc-1/board-logo.png"));
    EXPECT_EQ(menu.board.settings.sound, QStringLiteral("bell"));
    EXPECT_EQ(menu.board.settings.autoHideMinutes, 15);

    EXPECT_EQ(menu.promotions.at(1).minSubtotal, 50000000);
    EXPECT_EQ(menu.discountPresets.at(1).kind, QStringLiteral("amount"));
    EXPECT_EQ(menu.paymentMethods.at(0).key, QStringLiteral("cash"));
    EXPECT_EQ(menu.aggregators.size(), 2);
}

// Lemonade has three overlapping rules in the stand-in feed: weekday happy hour, a Friday and
// Saturday night price across midnight, and an all-day weekend price.
TEST_F(MenuFeed, StandinFeedPricesLemonadeByTheClock)
{
    const Menu menu = Menu::fromJson(standin::StandinServer::loadData(QStringLiteral("menu.json")));
    const MenuProduct &lemonade = product(menu, QStringLiteral("p-lemonade"));
    // Rows stand on both edges of the happy hour: 16:00 is already cheaper and 18:00 is not. Where
    // two rules are open at once, as at 01:00 on Saturday, the expected price shows which of them
    // ranks higher.
    const struct
    {
        QDateTime when;
        qint64 price;
    } cases[] = {
        {at(2024, 5, 6, 12, 0), 1800000},   // Monday noon: base price
        {at(2024, 5, 8, 16, 0), 1400000},   // Wednesday, happy hour begins
        {at(2024, 5, 8, 18, 0), 1800000},   // and is over at 18:00
        {at(2024, 5, 10, 23, 30), 1300000}, // Friday night
        {at(2024, 5, 11, 1, 0),
         1300000}, // Saturday 01:00: Saturday is a night day too, beats weekend
        {at(2024, 5, 11, 12, 0), 1600000}, // Saturday noon: weekend
        {at(2024, 5, 12, 1, 0), 1600000},  // Sunday 01:00: not a night day, weekend all day
    };
    for (const auto &c : cases)
        EXPECT_EQ(menu.priceOf(lemonade, c.when), c.price) << c.when.toString().toStdString();
    // Without a time the price is that of the present moment. The check is still stable because no
    // rule names this product, so its base price holds whenever the test runs.
    EXPECT_EQ(menu.priceOf(product(menu, QStringLiteral("p-espresso"))), 1500000); // no rule for it
}

TEST_F(MenuFeed, FeedWithOnlyTheRequiredMembersTakesEveryDefault)
{
    const Menu menu = Menu::fromJson(feedWith());
    EXPECT_EQ(menu.currency, QStringLiteral("UZS"));
    EXPECT_EQ(menu.capabilities, Capabilities{});
    EXPECT_FALSE(menu.capabilities.tableService);
    // Stated outright besides the comparison with a default Capabilities: that comparison would
    // still hold if the defaults themselves changed. Own delivery is the switch that starts on,
    // while table service starts off.
    EXPECT_TRUE(menu.capabilities.ownDeliveryEnabled);
    EXPECT_FALSE(menu.loginCoverImage.has_value());
    EXPECT_TRUE(menu.categories.isEmpty());
    EXPECT_TRUE(menu.products.isEmpty());
    EXPECT_TRUE(menu.tables.isEmpty());
    EXPECT_TRUE(menu.floorObjects.isEmpty());
    EXPECT_TRUE(menu.popularProductIds.isEmpty());
    EXPECT_TRUE(menu.quickMenus.isEmpty());
    EXPECT_TRUE(menu.stopListProductIds.isEmpty());
    EXPECT_EQ(menu.organizationId, QString());
    EXPECT_EQ(menu.loyalty, (LoyaltySettings{0, 0}));
    EXPECT_TRUE(menu.paymentMethods.isEmpty());
    EXPECT_TRUE(menu.aggregators.isEmpty());
    // Without receipt settings the feed gets the default layout, not an empty one.
    EXPECT_EQ(menu.receiptSettings, ReceiptLayout::defaultLayout());
    EXPECT_EQ(menu.receiptSettings.vatPercent, 0);
    EXPECT_FALSE(menu.locationName.has_value());
    EXPECT_EQ(menu.board, BoardInfo{});
    // Fixes the actual default, which comparing two default-made BoardInfo values cannot do.
    EXPECT_EQ(menu.board.settings.numberDigits, 3);
    EXPECT_TRUE(menu.promotions.isEmpty());
    EXPECT_TRUE(menu.discountPresets.isEmpty());
    EXPECT_TRUE(menu.priceRules.isEmpty());
    EXPECT_EQ(menu.serviceChargePercent, 0);
    EXPECT_TRUE(menu.kitchenStations.isEmpty());
}

TEST_F(MenuFeed, NullMembersReadAsAbsent)
{
    // Each optional top-level member is sent as null, and the result must match a feed that leaves
    // it out.
    const Menu menu = Menu::fromJson(feedWith(R"({
        "capabilities": null, "loginCoverImage": null, "tables": null, "floorObjects": null,
        "popularProductIds": null, "quickMenus": null, "stopListProductIds": null,
        "organizationId": null, "loyalty": null, "paymentMethods": null, "aggregators": null,
        "receiptSettings": null, "locationName": null, "board": null, "promotions": null,
        "discountPresets": null, "priceRules": null, "serviceChargePercent": null,
        "kitchenStations": null})"));
    // A null capabilities object means the defaults, so own delivery is on. A null for that one
    // switch inside an object turns it off instead, as the capabilities test shows.
    EXPECT_TRUE(menu.capabilities.ownDeliveryEnabled);
    EXPECT_FALSE(menu.loginCoverImage.has_value());
    EXPECT_TRUE(menu.tables.isEmpty());
    EXPECT_EQ(menu.organizationId, QString());
    EXPECT_EQ(menu.receiptSettings, ReceiptLayout::defaultLayout());
    EXPECT_EQ(menu.board, BoardInfo{});
    EXPECT_EQ(menu.serviceChargePercent, 0);

    // Inside records too: defaults for null, and null where a required member is needed fails.
    const MenuProduct p = productWith(R"({"name":null,"image":null,"variants":null,"unit":null,
        "soldByWeight":null,"barcode":null})");
    // A null name still gives a product whose label is empty; the name is not a required member.
    EXPECT_EQ(p.label(u"ru"), QString());
    EXPECT_EQ(p.unit, QStringLiteral("pcs"));
    EXPECT_FALSE(p.soldByWeight);
    EXPECT_FALSE(p.barcode.has_value());
    // The null replaces the valid 100 that productWith starts from. For a required member, null
    // counts as missing and is refused.
    EXPECT_THROW(productWith(R"({"basePrice":null})"), JsonTypeError);
    EXPECT_THROW(Menu::fromJson(feedWith(R"({"currency":null})")), JsonTypeError);
}

TEST_F(MenuFeed, MissingOrWrongMembersFailTheWholeFeed)
{
    // Each row is a whole feed, spoiled in one place. Some hold a value of the wrong type, others
    // lack a member: a quick menu without productIds, a station without printerIp, a promotion
    // without kind. One bad element, such as the 7 in ["p",7], is enough to refuse everything; bad
    // records are not skipped. Numbers sent as text are not converted. A category name must be an
    // object, while a promotion name must be plain text.
    const char *cases[] = {
        R"({"currency":"UZS","categories":[]})",
        R"({"currency":"UZS","products":[]})",
        R"({"categories":[],"products":[]})",
        R"({"currency":12,"categories":[],"products":[]})",
        R"({"currency":"UZS","categories":{},"products":[]})",
        R"({"currency":"UZS","categories":[],"products":null})",
        R"({"currency":"UZS","categories":[5],"products":[]})",
        R"({"currency":"UZS","categories":[{"id":"c","name":"Напитки"}],"products":[]})",
        R"({"currency":"UZS","categories":[{"id":"c"}],"products":[]})",
        R"({"currency":"UZS","categories":[{"name":{}}],"products":[]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","categoryId":"c","basePrice":"12000"}]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","categoryId":"c"}]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","basePrice":1}]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","categoryId":"c","basePrice":1,"image":5}]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","categoryId":"c","basePrice":1,"soldByWeight":"yes"}]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","categoryId":"c","basePrice":1,"variants":[{"id":"v","name":"S"}]}]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","categoryId":"c","basePrice":1,"modifierGroups":[{"id":"g","modifiers":[3]}]}]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","categoryId":"c","basePrice":1,"modifierGroups":[{"id":"g","maxSelect":"2"}]}]})",
        R"({"currency":"UZS","categories":[],"products":[{"id":"p","categoryId":"c","basePrice":1,"missingComponents":[{"id":"i"}]}]})",
        R"({"currency":"UZS","categories":[],"products":[],"capabilities":"all"})",
        R"({"currency":"UZS","categories":[],"products":[],"loyalty":[]})",
        R"({"currency":"UZS","categories":[],"products":[],"loyalty":{"bonusPercent":"5"}})",
        R"({"currency":"UZS","categories":[],"products":[],"popularProductIds":["p",7]})",
        R"({"currency":"UZS","categories":[],"products":[],"stopListProductIds":[null]})",
        R"({"currency":"UZS","categories":[],"products":[],"organizationId":1})",
        R"({"currency":"UZS","categories":[],"products":[],"quickMenus":[{"id":"q","name":{}}]})",
        R"({"currency":"UZS","categories":[],"products":[],"quickMenus":[{"id":"q","name":"Q","productIds":[]}]})",
        R"({"currency":"UZS","categories":[],"products":[],"paymentMethods":[{"key":"cash"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"aggregators":[{"label":"X"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"receiptSettings":"default"})",
        R"({"currency":"UZS","categories":[],"products":[],"receiptSettings":{"showLogo":"no"}})",
        R"({"currency":"UZS","categories":[],"products":[],"board":[]})",
        R"({"currency":"UZS","categories":[],"products":[],"board":{"settings":"dark"}})",
        R"({"currency":"UZS","categories":[],"products":[],"board":{"brand":5}})",
        R"({"currency":"UZS","categories":[],"products":[],"promotions":[{"id":"x","name":{"ru":"A"},"kind":"gift"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"promotions":[{"id":"x","name":"A"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"discountPresets":[{"name":"A"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"priceRules":[{"id":"r","prices":{"p":"1000"}}]})",
        R"({"currency":"UZS","categories":[],"products":[],"priceRules":[{"id":"r","prices":[]}]})",
        R"({"currency":"UZS","categories":[],"products":[],"priceRules":[{"id":"r","daysOfWeek":["mon"]}]})",
        R"({"currency":"UZS","categories":[],"products":[],"priceRules":[{"id":"r","startMinute":"10:00"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"serviceChargePercent":"10"})",
        R"({"currency":"UZS","categories":[],"products":[],"kitchenStations":[{"id":"k","name":"K"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"kitchenStations":[{"id":"k","name":"K","printerIp":"127.0.0.1","printerPort":"9100"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"tables":[{"id":"t","name":1}]})",
        R"({"currency":"UZS","categories":[],"products":[],"tables":[{"id":"t","name":"1","seats":"4"}]})",
        R"({"currency":"UZS","categories":[],"products":[],"floorObjects":[{"kind":7}]})",
        R"({"currency":"UZS","categories":[],"products":[],"floorObjects":[{"x":"left"}]})",
    };
    // The check also fails when another type of exception is thrown, so the parser must report
    // these faults as JsonTypeError itself.
    for (const char *c : cases)
        EXPECT_THROW(Menu::fromJson(obj(c)), JsonTypeError) << c;
}

TEST_F(MenuFeed, TypeErrorNamesThePlaceOfTheFault)
{
    // The return type is spelled out so that the message is copied into a string while the
    // exception still exists. When nothing is thrown, "no error" turns up in the failed comparison
    // instead of an empty text.
    const auto message = [](const char *text) -> std::string {
        try {
            Menu::fromJson(obj(text));
        } catch (const JsonTypeError &e) {
            return e.what();
        }
        return "no error";
    };
    // Indexes in the path count from zero: the fault is in the second product and its first
    // variant, hence products[1].variants[0].
    EXPECT_EQ(message(R"({"currency":"UZS","categories":[],"products":[
                {"id":"a","categoryId":"c","basePrice":1},
                {"id":"b","categoryId":"c","basePrice":1,"variants":[{"id":"v","name":"S","priceDelta":[]}]}]})"),
              "products[1].variants[0].priceDelta: expected a number");
    // An element of a plain list gets its index as well: the text "2" is the second day, so [1].
    EXPECT_EQ(
        message(
            R"({"currency":"UZS","categories":[],"products":[],"priceRules":[{"id":"r","daysOfWeek":[1,"2"]}]})"),
        "priceRules[0].daysOfWeek[1]: expected a number");
}

TEST_F(MenuFeed, IntegersDropTheirFraction)
{
    // The fractions are mostly large, so rounding would show: 12000.6 would give 12001 and 2.99
    // would give 3, where 12000 and 2 are expected.
    const Menu menu = Menu::fromJson(feedWith(R"({
        "products":[{"id":"p","categoryId":"c","basePrice":12000.6,
                     "variants":[{"id":"v","priceDelta":-150.9}],
                     "modifierGroups":[{"id":"g","minSelect":1.7,"maxSelect":2.99,
                                        "modifiers":[{"id":"m","priceDelta":0.5}]}]}],
        "tables":[{"id":"t","name":"1","seats":3.9,"x":-10.5,"width":89.99}],
        "priceRules":[{"id":"r","daysOfWeek":[5.7],"startMinute":600.9,"prices":{"p":999.99}}],
        "discountPresets":[{"id":"d","value":20.5}],
        "serviceChargePercent":12.5})"));
    const MenuProduct &p = menu.products.at(0);
    EXPECT_EQ(p.basePrice, 12000);
    // The cut is towards zero, not downwards: -150.9 gives -150, where rounding down would give
    // -151. The table's x of -10.5 likewise gives -10.
    EXPECT_EQ(p.variants.at(0).priceDelta, -150);
    EXPECT_EQ(p.modifierGroups.at(0).minSelect, 1);
    EXPECT_EQ(p.modifierGroups.at(0).maxSelect, 2);
    // A delta below one whole unit vanishes altogether.
    EXPECT_EQ(p.modifierGroups.at(0).modifiers.at(0).priceDelta, 0);
    EXPECT_EQ(menu.tables.at(0).seats, 3);
    EXPECT_EQ(menu.tables.at(0).x, -10);
    EXPECT_EQ(menu.tables.at(0).width, 89);
    // List elements and map values are cut in the same way as plain members.
    EXPECT_EQ(menu.priceRules.at(0).daysOfWeek, (QList<qint64>{5}));
    EXPECT_EQ(menu.priceRules.at(0).startMinute, 600);
    EXPECT_EQ(menu.priceRules.at(0).prices.value(QStringLiteral("p")), 999);
    EXPECT_EQ(menu.discountPresets.at(0).value, 20);
    EXPECT_EQ(menu.serviceChargePercent, 12.5); // a number, held unchanged
}

TEST_F(MenuFeed, NameRuleAndNameAsObject)
{
    const struct
    {
        const char *product;
        // Compared as a list, so the order in which the server sent the languages has to survive.
        // Numbers and booleans become text. A name that is null or missing gives one "ru" entry
        // with an empty text, whereas a null inside the object keeps its language with no value at
        // all.
        QList<LanguageMap::Entry> entries;
    } cases[] = {
        {R"({"name":{"uz":"Choy","ru":"Чай"}})",
         {{QStringLiteral("uz"), QStringLiteral("Choy")},
          {QStringLiteral("ru"), QStringLiteral("Чай")}}},
        {R"({"name":"Чай"})", {{QStringLiteral("ru"), QStringLiteral("Чай")}}},
        {R"({"name":42})", {{QStringLiteral("ru"), QStringLiteral("42")}}},
        {R"({"name":true})", {{QStringLiteral("ru"), QStringLiteral("true")}}},
        {R"({"name":null})", {{QStringLiteral("ru"), QString()}}},
        {R"({})", {{QStringLiteral("ru"), QString()}}},
        {R"({"name":{"ru":null,"en":5}})",
         {{QStringLiteral("ru"), std::nullopt}, {QStringLiteral("en"), QStringLiteral("5")}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(productWith(c.product).name.entries, c.entries) << c.product;
    // The single "ru" entry made from a plain text serves the other languages through the
    // fallback.
    EXPECT_EQ(productWith(R"({"name":"Чай"})").label(u"uz"), QStringLiteral("Чай"));

    // Variants and modifiers follow the name rule; categories and quick menus need an object.
    const ModifierGroup g = ModifierGroup::fromJson(
        obj(R"({"id":"g","name":"Соус","modifiers":[{"id":"m","name":"Кетчуп","priceDelta":0}]})"));
    EXPECT_EQ(g.label(u"en"), QStringLiteral("Соус"));
    EXPECT_EQ(g.modifiers.at(0).label(u"en"), QStringLiteral("Кетчуп"));
    EXPECT_EQ(ProductVariant::fromJson(obj(R"({"id":"v","name":"L","priceDelta":1})")).label(u"ru"),
              QStringLiteral("L"));
    // The same text that is a valid name for a product is refused here.
    EXPECT_THROW(MenuCategory::fromJson(obj(R"({"id":"c","name":"Напитки"})")), JsonTypeError);
    EXPECT_THROW(MenuQuickMenu::fromJson(obj(R"({"id":"q","name":null,"productIds":[]})")),
                 JsonTypeError);
    // An object without languages satisfies the required member; it simply has no text to show.
    EXPECT_EQ(MenuCategory::fromJson(obj(R"({"id":"c","name":{}})")).label(u"ru"), QString());
    EXPECT_EQ(MenuQuickMenu::fromJson(obj(R"({"id":"q","name":{},"productIds":[]})")).label(u"uz"),
              QString());
}

TEST_F(MenuFeed, LabelFallsBackToRussianThenTheFirstName)
{
    // The order of search is the language asked for, then "ru", then the first entry that has a
    // text. For {"ru":null,"uz":"Choy"} asked in "en", the first two steps find nothing and the
    // third gives "Choy".
    const struct
    {
        const char *name;
        const char16_t *language;
        const char *label;
    } cases[] = {
        {R"({"ru":"Чай","uz":"Choy","en":"Tea"})", u"uz", "Choy"},
        {R"({"ru":"Чай","uz":"Choy","en":"Tea"})", u"fr", "Чай"},
        {R"({"uz":"Choy","en":"Tea"})", u"fr", "Choy"}, // no "ru": the first in the server's order
        {R"({"en":"Tea"})", u"ru", "Tea"},
        {R"({"en":"Tea"})", u"uz", "Tea"},
        {R"({})", u"ru", ""},
        {R"({"uz":null,"ru":"Чай"})", u"uz", "Чай"}, // a null entry counts as missing
        {R"({"ru":null,"uz":"Choy"})", u"en", "Choy"},
        {R"({"ru":null})", u"ru", ""},
        {R"({"ru":"","en":"Tea"})", u"uz", ""}, // an empty text is still a name
        {R"({"ru":1500})", u"ru", "1500"},
    };
    for (const auto &c : cases) {
        const LanguageMap m = LanguageMap::fromObject(obj(c.name));
        // The expected label is a plain char literal with Cyrillic text in it, so it must be
        // decoded as UTF-8; fromLatin1 would garble it.
        EXPECT_EQ(m.label(QStringView(c.language)), QString::fromUtf8(c.label)) << c.name;
    }
}

TEST_F(MenuFeed, ImagePathsBecomeAddressesOnTheServerBase)
{
    // Three cases are told apart: a missing, null or empty image is absent, a path gets the base
    // in front, and a full http or https address is left alone.
    const struct
    {
        const char *product;
        std::optional<QString> image;
    } cases[] = {
        {R"({})", std::nullopt},
        {R"({"image":null})", std::nullopt},
        {R"({"image":""})", std::nullopt},
        {R"({"image":"/media/p/1.jpg"})", Base + QStringLiteral("/media/p/1.jpg")},
        {R"({"image":"https://cdn.tovu.test/p/1.jpg"})",
         QStringLiteral("https://cdn.tovu.test/p/1.jpg")},
        {R"({"image":"http://cdn.tovu.test/p/1.jpg"})",
         QStringLiteral("http://cdn.tovu.test/p/1.jpg")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(productWith(c.product).image, c.image) << c.product;

    // The base in force when the feed is parsed is the one used.
    setApiBase(QStringLiteral("https://intl.tovu.test"));
    // The address is completed while parsing and stored, so a product parsed earlier keeps the old
    // base; only a new parse picks up the change.
    EXPECT_EQ(productWith(R"({"image":"/a.png"})").image,
              QStringLiteral("https://intl.tovu.test/a.png"));
    // Returns to the fixture's base for the checks below. TearDown later restores the one from
    // before the test.
    setApiBase(Base);

    // Category and floor-object images are used as sent.
    EXPECT_EQ(MenuCategory::fromJson(obj(R"({"id":"c","name":{},"image":"/c.png"})")).image,
              QStringLiteral("/c.png"));
    EXPECT_EQ(FloorObject::fromJson(obj(R"({"image":"/plant.png"})")).image,
              QStringLiteral("/plant.png"));
}

TEST_F(MenuFeed, CoverImageGetsTheBaseUnlessItIsAFullAddress)
{
    // The cover follows the same rule as product images, except that it is read from the top level
    // of the feed.
    const struct
    {
        const char *feed;
        std::optional<QString> cover;
    } cases[] = {
        {R"({"loginCoverImage":"/media/cover.jpg"})", Base + QStringLiteral("/media/cover.jpg")},
        {R"({"loginCoverImage":"https://cdn.tovu.test/cover.jpg"})",
         QStringLiteral("https://cdn.tovu.test/cover.jpg")},
        {R"({"loginCoverImage":""})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Menu::fromJson(feedWith(c.feed)).loginCoverImage, c.cover) << c.feed;
}

TEST_F(MenuFeed, CapabilitiesAreOnOnlyForTrue)
{
    // A null pointer stands for a feed without a capabilities object and gives the defaults.
    EXPECT_EQ(Capabilities::fromJson(nullptr), Capabilities{});
    // The two switches have opposite defaults, which separates a missing key from a wrong value.
    // Missing leaves tips off and own delivery on; anything present other than the boolean true,
    // such as null, 1 or "true", turns either of them off. No row throws, unlike a wrong type in
    // most other members.
    const struct
    {
        const char *object;
        bool tips;
        bool ownDelivery;
    } cases[] = {
        {R"({})", false, true},
        {R"({"ownDeliveryEnabled":null})", false, false},
        {R"({"ownDeliveryEnabled":false})", false, false},
        {R"({"ownDeliveryEnabled":"true"})", false, false},
        {R"({"ownDeliveryEnabled":true,"tipsEnabled":true})", true, true},
        {R"({"tipsEnabled":"true"})", false, true},
        {R"({"tipsEnabled":1})", false, true},
        {R"({"tipsEnabled":null})", false, true},
    };
    for (const auto &c : cases) {
        // Kept in a variable because fromJson takes its address.
        const boost::json::object o = obj(c.object);
        const Capabilities caps = Capabilities::fromJson(&o);
        EXPECT_EQ(caps.tipsEnabled, c.tips) << c.object;
        EXPECT_EQ(caps.ownDeliveryEnabled, c.ownDelivery) << c.object;
    }

    // Each switch reads its own key.
    const boost::json::object all = obj(R"({"tableService":true,"waiterMode":true,"kdsEnabled":true,
        "menuScoped":true,"reservationsEnabled":true,"waiterCashEnabled":true,"offlineCloseTab":true,
        "offlineOps":true,"tipsEnabled":true,"requireTable":true,"payBeforePreparation":true,
        "ownDeliveryEnabled":true,"roundTotals":true})");
    const Capabilities on = Capabilities::fromJson(&all);
    // Own delivery would be on without its key as well; for the other flags, true can come only
    // from the JSON.
    for (const bool flag : {on.tableService,
                            on.waiterMode,
                            on.kdsEnabled,
                            on.menuScoped,
                            on.reservationsEnabled,
                            on.waiterCashEnabled,
                            on.offlineCloseTab,
                            on.offlineOps,
                            on.tipsEnabled,
                            on.requireTable,
                            on.payBeforePreparation,
                            on.ownDeliveryEnabled,
                            on.roundTotals})
        EXPECT_TRUE(flag);
    // One key set alone, compared with the whole struct, shows that offlineOps switches on nothing
    // besides its own flag. Own delivery is on in both through its default.
    const boost::json::object one = obj(R"({"offlineOps":true})");
    Capabilities expected;
    expected.offlineOps = true;
    EXPECT_EQ(Capabilities::fromJson(&one), expected);

    // The function accepts a null pointer, so a caller that has no menu yet gets false and need
    // not check first.
    EXPECT_FALSE(roundTotalsOn(nullptr));
    Menu menu = Menu::fromJson(feedWith());
    EXPECT_FALSE(roundTotalsOn(&menu));
    // Replaces the switches on the parsed menu directly, which shows that the function looks at
    // the menu's present state.
    menu.capabilities = on;
    EXPECT_TRUE(roundTotalsOn(&menu));
}

TEST_F(MenuFeed, KitchenStationsTablesAndFloorObjects)
{
    // A printer name of nothing but blanks counts as not set. A name with any other character is
    // kept exactly as sent, including the spaces around it, so trimming serves the test for
    // blankness and not the stored value.
    const struct
    {
        const char *printer;
        std::optional<QString> windowsPrinter;
    } printers[] = {
        {R"({})", std::nullopt},
        {R"({"windowsPrinter":null})", std::nullopt},
        {R"({"windowsPrinter":""})", std::nullopt},
        {R"({"windowsPrinter":"  \t "})", std::nullopt},
        {R"({"windowsPrinter":" Kitchen TM-T20 "})", QStringLiteral(" Kitchen TM-T20 ")},
    };
    for (const auto &c : printers) {
        // The id, name and printer address are what a station needs; the row adds its
        // windowsPrinter member to them.
        boost::json::object o = obj(R"({"id":"hot","name":"Горячий цех","printerIp":"127.0.0.1"})");
        for (const auto &kv : obj(c.printer))
            o[kv.key()] = kv.value();
        EXPECT_EQ(KitchenStationConfig::fromJson(o).windowsPrinter, c.windowsPrinter) << c.printer;
    }
    const KitchenStationConfig k = KitchenStationConfig::fromJson(
        obj(R"({"id":"bar","name":"Бар","printerIp":"127.0.0.1","duplicatePrinterIp":"127.0.0.2",
               "duplicatePrinterPort":9105})"));
    // The main printer's port has a default when the feed gives none.
    EXPECT_EQ(k.printerPort, 9100);
    EXPECT_EQ(k.duplicatePrinterIp, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(k.duplicatePrinterPort, 9105);
    EXPECT_FALSE(k.backupPrinterIp.has_value());
    // The backup port gets no such default: without a backup printer it stays absent.
    EXPECT_FALSE(k.backupPrinterPort.has_value());
    EXPECT_FALSE(k.combinedTicket);

    // A table needs just an id and a name; size, seats and rotation have defaults.
    const MenuTable t = MenuTable::fromJson(obj(R"({"id":"t","name":"1"})"));
    EXPECT_EQ(t.seats, 2);
    EXPECT_EQ(t.width, 90);
    EXPECT_EQ(t.height, 90);
    EXPECT_EQ(t.rotation, 0);
    // A table without a position has no x at all, which differs from standing at 0. A floor object
    // without one is placed at 0 instead.
    EXPECT_FALSE(t.x.has_value());
    EXPECT_FALSE(t.fontSize.has_value());
    EXPECT_FALSE(t.zone.has_value());
    // The rows are raw JSON values, which is why the texts carry their own quotes. Only the exact
    // lower-case "circle" makes a table round. A number or null for the shape reads as not round
    // and does not throw, unlike a wrong type for the seats or the name.
    for (const char *shape : {R"("rect")", R"("CIRCLE")", R"(5)", R"(null)"}) {
        const std::string text = std::string(R"({"id":"t","name":"1","shape":)") + shape + "}";
        EXPECT_FALSE(MenuTable::fromJson(obj(text.c_str())).isRound) << shape;
    }
    EXPECT_TRUE(MenuTable::fromJson(obj(R"({"id":"t","name":"1","shape":"circle"})")).isRound);

    // A floor object has no required members, so even an empty object reads.
    const FloorObject f = FloorObject::fromJson(obj(R"({})"));
    EXPECT_EQ(f.kind, QStringLiteral("rect"));
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.width, 100);
    EXPECT_EQ(f.height, 100);
    EXPECT_EQ(f.rotation, 0);
    EXPECT_FALSE(f.textRotation.has_value());
    EXPECT_FALSE(f.label.has_value());
}

TEST_F(MenuFeed, PromotionsAndDiscountPresets)
{
    const MenuPromotion p = MenuPromotion::fromJson(obj(R"({"id":"x","name":"Комбо","kind":"combo",
        "comboProductIds":["a","a","b"]})"));
    // The repeated "a" and the order are both kept: the list is not reduced to a set, so a combo
    // can name the same product twice.
    EXPECT_EQ(p.comboProductIds,
              (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));
    // The optional amounts and the reward stay absent rather than becoming 0, so a limit that was
    // not set can be told from one of zero.
    EXPECT_FALSE(p.minSubtotal.has_value());
    EXPECT_FALSE(p.rewardProductId.has_value());
    EXPECT_FALSE(p.rewardPrice.has_value());
    EXPECT_TRUE(p.triggerProductIds.isEmpty());
    EXPECT_EQ(p.sortOrder, 0);

    // Only the id is needed; a bare preset is a percentage of 0.
    EXPECT_EQ(DiscountPreset::fromJson(obj(R"({"id":"d"})")),
              (DiscountPreset{QStringLiteral("d"), QString(), QStringLiteral("percent"), 0}));

    // The stored list form of held orders and banquets.
    EXPECT_TRUE(discountPresetsFromJson(json::parse(R"("d-staff")")).isEmpty());
    // Anything other than an array gives an empty list here and no error.
    EXPECT_TRUE(discountPresetsFromJson(json::parse(R"({"id":"d"})")).isEmpty());
    EXPECT_TRUE(discountPresetsFromJson(boost::json::value(nullptr)).isEmpty());
    // Entries that are not objects are dropped and the good ones kept, so one preset remains of
    // three entries. The feed is stricter and fails as a whole on a bad element.
    const QList<DiscountPreset> read = discountPresetsFromJson(json::parse(
        R"([{"id":"d-staff","name":"Сотрудник","kind":"percent","value":20}, 5, "x"])"));
    // The next check takes the first element, so the size is asserted before it.
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.at(0).name, QStringLiteral("Сотрудник"));

    // The values follow the order of the struct's fields: id, name, kind, value.
    const QList<DiscountPreset> presets{
        {QStringLiteral("a"), QStringLiteral("Скидка"), QStringLiteral("amount"), 500000},
        {QStringLiteral("b"), QString(), QStringLiteral("percent"), 10}};
    const boost::json::array written = discountPresetsToJson(presets);
    // Comparing the serialized text fixes the order of the keys as well as the values. The two raw
    // literals join into one text, with the comma between the records at the end of the first. A
    // null name is written as an empty text, not as null.
    EXPECT_EQ(json::serialize(written),
              R"([{"id":"a","name":"Скидка","kind":"amount","value":500000},)"
              R"({"id":"b","name":"","kind":"percent","value":10}])");
    // Reading back what was written must give the same presets. The second one was made with a
    // null name and returns with an empty one, which Qt treats as equal.
    EXPECT_EQ(discountPresetsFromJson(written), presets);
}
