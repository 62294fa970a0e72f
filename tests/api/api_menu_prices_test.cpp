/*
 * Checks how time-dependent prices are read, chosen and bounded. Rules are written as JSON text
 * and parsed, then asked whether they are open at a given time, ranked against each other for one
 * product, and finally consulted through a Menu that falls back to the base price. The last test
 * reads whole feeds with amounts at and beyond the accepted limit and checks which member the
 * error names. The tests share no state: small helpers build fresh values, and times are passed in
 * explicitly except where a product without a rule is priced for the present moment.
 */
#include "api_menu.h"

#include "printers.h"

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// The text must hold a JSON object. A JsonTypeError from the parsing passes straight through to
// the caller, which the EXPECT_THROW checks rely on.
MenuPriceRule rule(const char *text)
{
    return MenuPriceRule::fromJson(json::parse(text).as_object());
}

// 2024-05-06 is a Monday, so day d of that week is 2024-05-(5 + d).
QDateTime weekday(int day, int hour, int minute, int second = 0)
{
    // Day 7 gives 2024-05-12, a Sunday, so the argument matches Qt's numbering of weekdays from 1
    // for Monday to 7.
    return QDateTime(QDate(2024, 5, 5 + day), QTime(hour, minute, second));
}

// The category id only fills its field; no expected price depends on it.
MenuProduct product(const char *id, qint64 basePrice)
{
    MenuProduct p;
    p.id = QString::fromLatin1(id);
    p.categoryId = QStringLiteral("c");
    p.basePrice = basePrice;
    return p;
}

} // namespace

TEST(MenuPriceRule, ReadsItsMembers)
{
    const MenuPriceRule r = rule(R"({"id":"r","daysOfWeek":[1,5],"startMinute":600,"endMinute":720,
                                     "priority":3,"prices":{"a":1000,"b":2500.9}})");
    // A rule may come without a name. Qt compares a null and an empty QString as equal, so this
    // accepts either.
    EXPECT_EQ(r.name, QString());
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r.daysOfWeek, (QList<qint64>{1, 5}));
    EXPECT_EQ(r.startMinute, 600);
    EXPECT_EQ(r.endMinute, 720);
    EXPECT_EQ(r.priority, 3);
    EXPECT_EQ(r.prices,
              (QHash<QString, qint64>{{QStringLiteral("a"), 1000}, {QStringLiteral("b"), 2500}}));

    // A null price map reads as an empty one, but a null price inside the map is an error, as is a
    // rule without an id.
    const MenuPriceRule bare = rule(R"({"id":"r","prices":null})");
    EXPECT_TRUE(bare.daysOfWeek.isEmpty());
    EXPECT_FALSE(bare.startMinute.has_value());
    EXPECT_FALSE(bare.endMinute.has_value());
    EXPECT_EQ(bare.priority, 0);
    EXPECT_TRUE(bare.prices.isEmpty());
    EXPECT_THROW(rule(R"({"id":"r","prices":{"a":null}})"), JsonTypeError);
    EXPECT_THROW(rule(R"({"prices":{}})"), JsonTypeError);
}

TEST(MenuPriceRule, IsOpenByDayAndMinute)
{
    // Minutes count from midnight, so 1320 is 22:00 and 120 is 02:00; a start above the end wraps
    // round midnight. Friday 01:00 is minute 60, below 120, and Friday is listed, so the rule is
    // open. Saturday 01:00 has the same minute but fails on the day. In the day window 17:59:59 is
    // minute 1079, still below the end of 1080.
    const struct
    {
        const char *rule;
        QDateTime when;
        bool open;
    } cases[] = {
        // A Friday night window across midnight: the weekday is that of the time itself.
        {R"({"id":"n","daysOfWeek":[5],"startMinute":1320,"endMinute":120})",
         weekday(5, 23, 30),
         true},
        {R"({"id":"n","daysOfWeek":[5],"startMinute":1320,"endMinute":120})",
         weekday(5, 1, 0),
         true},
        {R"({"id":"n","daysOfWeek":[5],"startMinute":1320,"endMinute":120})",
         weekday(6, 1, 0),
         false},
        {R"({"id":"n","daysOfWeek":[5],"startMinute":1320,"endMinute":120})",
         weekday(5, 22, 0),
         true},
        {R"({"id":"n","daysOfWeek":[5],"startMinute":1320,"endMinute":120})",
         weekday(5, 21, 59),
         false},
        {R"({"id":"n","daysOfWeek":[5],"startMinute":1320,"endMinute":120})",
         weekday(5, 2, 0),
         false},
        {R"({"id":"n","daysOfWeek":[5],"startMinute":1320,"endMinute":120})",
         weekday(5, 12, 0),
         false},
        // A day window: start included, end not; seconds do not count.
        {R"({"id":"h","startMinute":960,"endMinute":1080})", weekday(3, 16, 0), true},
        {R"({"id":"h","startMinute":960,"endMinute":1080})", weekday(3, 17, 59, 59), true},
        {R"({"id":"h","startMinute":960,"endMinute":1080})", weekday(3, 18, 0), false},
        {R"({"id":"h","startMinute":960,"endMinute":1080})", weekday(3, 15, 59, 59), false},
        {R"({"id":"h","startMinute":960,"endMinute":1080})",
         weekday(7, 16, 30),
         true}, // no days: every day
        // Start equal to end is never open.
        {R"({"id":"z","startMinute":600,"endMinute":600})", weekday(1, 10, 0), false},
        {R"({"id":"z","startMinute":600,"endMinute":600})", weekday(1, 9, 59), false},
        {R"({"id":"z","startMinute":0,"endMinute":0})", weekday(1, 0, 0), false},
        // A missing minute means all day on its days.
        {R"({"id":"d","daysOfWeek":[6,7],"startMinute":600})", weekday(7, 3, 0), true},
        {R"({"id":"d","daysOfWeek":[6,7],"endMinute":600})", weekday(6, 23, 59), true},
        {R"({"id":"d","daysOfWeek":[6,7]})", weekday(1, 12, 0), false},
        {R"({"id":"d","daysOfWeek":[6,7]})", weekday(7, 0, 0), true},
        {R"({"id":"a","daysOfWeek":[]})", weekday(2, 12, 0), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rule(c.rule).isOpen(c.when), c.open)
            << c.rule << " at " << c.when.toString().toStdString();
}

TEST(MenuPriceRule, ActiveRuleByPriorityThenId)
{
    // Keeps the rules in the order given, since several rows differ only in that order.
    const auto ruleSet = [](std::initializer_list<const char *> texts) {
        QList<MenuPriceRule> rules;
        for (const char *t : texts)
            rules.push_back(rule(t));
        return rules;
    };
    const QString a = QStringLiteral("a");
    // Wednesday, minute 720: outside the 0 to 60 window of the rule called "closed", and within
    // the rules that set no window.
    const QDateTime noon = weekday(3, 12, 0);
    const struct
    {
        QList<MenuPriceRule> rules;
        const char *winner; // nullptr: none
    } cases[] = {
        {ruleSet({R"({"id":"low","priority":1,"prices":{"a":1}})",
                  R"({"id":"high","priority":2,"prices":{"a":2}})"}),
         "high"},
        {ruleSet({R"({"id":"high","priority":2,"prices":{"a":2}})",
                  R"({"id":"low","priority":1,"prices":{"a":1}})"}),
         "high"},
        // Equal priority: the id that sorts first, whatever the order in the feed.
        {ruleSet({R"({"id":"r2","prices":{"a":2}})", R"({"id":"r1","prices":{"a":1}})"}), "r1"},
        {ruleSet({R"({"id":"r1","prices":{"a":1}})", R"({"id":"r2","prices":{"a":2}})"}), "r1"},
        // Ids compare by code unit: capitals sort before small letters.
        {ruleSet({R"({"id":"apple","prices":{"a":1}})", R"({"id":"Zebra","prices":{"a":2}})"}),
         "Zebra"},
        // A rule without the product's price, or closed now, is skipped.
        {ruleSet({R"({"id":"other","priority":9,"prices":{"b":1}})",
                  R"({"id":"mine","prices":{"a":3}})"}),
         "mine"},
        {ruleSet({R"({"id":"closed","priority":9,"startMinute":0,"endMinute":60,"prices":{"a":1}})",
                  R"({"id":"open","prices":{"a":3}})"}),
         "open"},
        {ruleSet({R"({"id":"other","prices":{"b":1}})"}), nullptr},
        {{}, nullptr},
    };
    for (const auto &c : cases) {
        const MenuPriceRule *active = activePriceRule(a, c.rules, noon);
        if (!c.winner) {
            EXPECT_EQ(active, nullptr);
        } else {
            // An assertion, because the next check dereferences the pointer. A missing winner ends
            // the test here, and later rows do not run.
            ASSERT_NE(active, nullptr) << c.winner;
            EXPECT_EQ(active->id, QString::fromLatin1(c.winner));
        }
    }
}

TEST(MenuPriceRule, PriceOfFollowsTheActiveRule)
{
    Menu menu;
    menu.priceRules
        = {rule(R"({"id":"lunch","startMinute":720,"endMinute":900,"priority":1,
                                "prices":{"plov":4000000}})"),
           rule(R"({"id":"weekend","daysOfWeek":[6,7],"priority":2,"prices":{"plov":5000000}})"),
           rule(R"({"id":"tea-all-day","prices":{"tea":0}})")};
    const MenuProduct plov = product("plov", 4500000);
    // On Monday at 10:00 (minute 600) no plov rule is open and the base price stands. At 13:00
    // (minute 780) lunch, 720 to 900, applies. On Saturday at 13:00 lunch and weekend are both
    // open, and weekend wins with priority 2 over 1.
    EXPECT_EQ(menu.priceOf(plov, weekday(1, 10, 0)), 4500000);
    EXPECT_EQ(menu.priceOf(plov, weekday(1, 13, 0)), 4000000);
    EXPECT_EQ(menu.priceOf(plov, weekday(6, 13, 0)), 5000000);
    // A rule price of 0 is a price, not a missing one.
    EXPECT_EQ(menu.priceOf(product("tea", 1000000), weekday(2, 8, 0)), 0);
    // Without a rule the product costs its base price at any time, now included.
    EXPECT_EQ(menu.priceOf(product("water", 500000)), 500000);
}

// The limit is 1000000000000000 on either side of zero, itself included; one more is refused.
// Price deltas, rule prices, promotion amounts and the value of an "amount" preset are held to a
// limit in the same way as base prices.
TEST(MenuFeedMoney, EveryAmountIsWithinThePlausibleRange)
{
    // `products` is the products list; `extra` more members of the feed.
    const struct
    {
        const char *products;
        const char *extra;
        const char *refused; // the member the type error names; nullptr when the feed reads
    } cases[] = {
        {R"([{"id":"p","categoryId":"c","basePrice":1000000000000000}])", "{}", nullptr},
        {R"([{"id":"p","categoryId":"c","basePrice":-1000000000000000}])", "{}", nullptr},
        {R"([{"id":"p","categoryId":"c","basePrice":1000000000000001}])",
         "{}",
         "products[0].basePrice"},
        {R"([{"id":"p","categoryId":"c","basePrice":1e16}])", "{}", "products[0].basePrice"},
        {R"([{"id":"p","categoryId":"c","basePrice":-9223372036854775808}])",
         "{}",
         "products[0].basePrice"},
        {R"([{"id":"p","categoryId":"c","basePrice":1,
              "variants":[{"id":"v","priceDelta":-1000000000000000}]}])",
         "{}",
         nullptr},
        {R"([{"id":"p","categoryId":"c","basePrice":1,
              "variants":[{"id":"v","priceDelta":4611686018427387904}]}])",
         "{}",
         "products[0].variants[0].priceDelta"},
        {"[]",
         R"({"priceRules":[{"id":"r","prices":{"p":100,"q":9223372036854775807}}]})",
         "priceRules[0].prices.q"},
        {"[]",
         R"({"promotions":[{"id":"x","name":"x","kind":"gift","rewardPrice":5e18}]})",
         "promotions[0].rewardPrice"},
        {"[]",
         R"({"promotions":[{"id":"x","name":"x","kind":"gift","minSubtotal":-5e18}]})",
         "promotions[0].minSubtotal"},
        {"[]",
         R"({"discountPresets":[{"id":"d","kind":"amount","value":1000000000000001}]})",
         "discountPresets[0].value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.products);
        SCOPED_TRACE(c.extra);
        boost::json::object feed = json::parse(R"({"currency":"UZS","categories":[]})").as_object();
        feed["products"] = json::parse(c.products);
        // Held in a variable because as_object refers into the value, which has to live as long as
        // the loop.
        const boost::json::value extra = json::parse(c.extra);
        for (const auto &kv : extra.as_object())
            feed[kv.key()] = kv.value();
        // Stays empty when the feed reads. An exception of another type is not caught here and
        // fails the test.
        std::string refusal;
        try {
            Menu::fromJson(feed);
        } catch (const JsonTypeError &e) {
            refusal = e.what();
        }
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test; whatever follows "amount out of range" is left open.
        if (c.refused)
            EXPECT_EQ(refusal.rfind(std::string(c.refused) + ": amount out of range", 0), 0u)
                << refusal;
        else
            EXPECT_EQ(refusal, "");
    }
}
