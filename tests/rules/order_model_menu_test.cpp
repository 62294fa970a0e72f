// The order model's reads of the menu the offline store holds: list prices of new lines and the
// rounded-totals switch.

#include "offline/offline_fixture.h"
#include "order_model.h"
#include "till/till_fixture.h"

using namespace tovu;
using namespace tovu::test;

namespace {

class HeldMenu : public OfflineFixture
{
protected:
    void hold(std::string_view feed)
    {
        prefs().setString(key(QStringLiteral("loc-1"), QStringLiteral("menu")),
                          QString::fromUtf8(feed));
        test::await(store().start(QStringLiteral("loc-1")));
        ASSERT_NE(heldMenu(), nullptr);
    }
};

} // namespace

TEST_F(HeldMenu, NewLineTakesTheOpenRulesPriceAndKeepsIt)
{
    EXPECT_EQ(heldMenu(), nullptr);
    const MenuProduct p = product("p", 1000);
    EXPECT_EQ(OrderLine(p).listPrice, 1000); // no menu: the base price
    EXPECT_FALSE(OrderLine(p).priceRule.has_value());

    hold(R"({"currency":"UZS","categories":[],"products":[],"priceRules":[
        {"id":"r-low","name":"Low","priority":1,"prices":{"p":900}},
        {"id":"r-happy","name":"Happy hour","priority":5,"prices":{"p":700}},
        {"id":"r-other","name":"Other","priority":9,"prices":{"q":1}}]})");
    OrderLine made(p);
    EXPECT_EQ(made.listPrice, 700);
    ASSERT_TRUE(made.priceRule.has_value());
    EXPECT_EQ(made.priceRule->name, QStringLiteral("Happy hour"));
    EXPECT_EQ(made.unitPrice(), 700);

    // A later feed does not reprice a line already made.
    test::await(store().clear());
    EXPECT_EQ(made.listPrice, 700);
    EXPECT_EQ(OrderLine(product("q", 50)).listPrice, 50);
}

TEST_F(HeldMenu, RoundTotalsFollowsTheHeldMenu)
{
    EXPECT_FALSE(roundTotalsOn());
    hold(R"({"currency":"UZS","categories":[],"products":[],"capabilities":{"roundTotals":true}})");
    EXPECT_TRUE(roundTotalsOn());
}
