// Goods returns without a receipt: typing quantities and prices, the submit rules, the body and
// its id across retries, the slip, and the shift and server failures.

#include "office/receipts_fixture.h"

#include "escpos_text.h"
#include "format.h"
#include "i18n.h"
#include "money_rules.h"

#include "i18n/returns_l10n.h"
#include "i18n/tools_l10n.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

using Returns = ReturnsFixture;

// These conversions are static, so they are tested without a server, a shift or a form.
TEST(ReturnsRules, QuantitiesAndPricesAsTyped)
{
    struct Qty
    {
        const char *typed;
        std::optional<double> qty;
    };
    // Comma and dot both work as the decimal sign. Zero, an empty field and a lone comma give no
    // value instead of 0, which lets `typeQty` tell an unfinished entry from a quantity.
    for (const Qty &c : {Qty{"1,5", 1.5},
                         Qty{"1.25", 1.25},
                         Qty{"0", std::nullopt},
                         Qty{"", std::nullopt},
                         Qty{",", std::nullopt},
                         Qty{"2", 2.0}})
        EXPECT_EQ(ReturnsState::typedQty(QString::fromUtf8(c.typed)), c.qty) << c.typed;
    // The text has at most three decimals, rounded, and no trailing zeros: 0.3337 becomes 0.334
    // and 3.0 becomes 3. It is written with a dot, even if the person typed a comma.
    for (const auto &[qty, text] : {std::pair{2.25, "2.25"},
                                    std::pair{3.0, "3"},
                                    std::pair{0.3337, "0.334"},
                                    std::pair{1.5, "1.5"}})
        EXPECT_EQ(ReturnsState::qtyText(qty), QString::fromLatin1(text)) << qty;
    // A price is typed in whole units and kept in minor ones: 12 500 becomes 1250000, with the
    // space ignored. Unlike a quantity, an empty price is a value, 0.
    for (const auto &[typed, minor] : {std::pair{"12 500", qint64(1250000)},
                                       std::pair{"", qint64(0)},
                                       std::pair{"7", qint64(700)}})
        EXPECT_EQ(ReturnsState::typedPrice(QString::fromUtf8(typed)), minor) << typed;
    // However many digits are pasted, the price stays within the plausible range.
    EXPECT_LE(ReturnsState::typedPrice(QString(40, QLatin1Char('9'))), MaxPlausibleMoney);
}

TEST_F(Returns, LinesGrowShrinkAndRewriteTheirFieldsOnlyThroughTheButtons)
{
    ReturnsState &f = form();
    // Adding the same product again raises the quantity of its line and makes no second one.
    for (int i = 0; i < 3; ++i)
        f.add(product("p-tea"));
    ASSERT_EQ(f.lines().size(), 1u);
    EXPECT_EQ(f.lines()[0].qty, 3);
    EXPECT_EQ(f.lines()[0].qtyField, QStringLiteral("3"));

    // One tea costs 1000000 in minor units, so 1.5 of it makes the total of 1500000.
    f.typeQty(0, QStringLiteral("1,5"));
    EXPECT_EQ(f.lines()[0].qty, 1.5);
    EXPECT_EQ(f.lines()[0].total(), 1500000);
    EXPECT_EQ(f.lines()[0].qtyField, QStringLiteral("1,5")); // typing is not rewritten
    // Neither zero nor an empty field replaces the last good quantity, so a person can clear the
    // field and type anew while the line stays at 1.5.
    f.typeQty(0, QStringLiteral("0"));
    f.typeQty(0, QString());
    EXPECT_EQ(f.lines()[0].qty, 1.5);

    // Minus works only above 1: it is off at 0.5 and at exactly 1, and on at 1.25.
    f.typeQty(0, QStringLiteral("0.5"));
    EXPECT_FALSE(f.minusEnabled(0));
    f.typeQty(0, QStringLiteral("1"));
    EXPECT_FALSE(f.minusEnabled(0));
    f.typeQty(0, QStringLiteral("1.25"));
    EXPECT_TRUE(f.minusEnabled(0));
    // Plus adds a whole one and keeps the fraction, 1.25 to 2.25. Here the field is rewritten to
    // match, as the change did not come from typing.
    f.plus(0);
    EXPECT_EQ(f.lines()[0].qty, 2.25);
    EXPECT_EQ(f.lines()[0].qtyField, QStringLiteral("2.25"));

    // An emptied price does become 0, unlike an emptied quantity, and a line priced at 0 blocks
    // the whole return.
    f.typePrice(0, QString());
    EXPECT_EQ(f.lines()[0].price, 0);
    EXPECT_FALSE(f.canSubmit());
    // Called past the disabled state on purpose: `submit` must check the rule itself and stop
    // before it asks or sends anything.
    test::await(f.submit());
    EXPECT_TRUE(prompts->questions.isEmpty());
    EXPECT_TRUE(serverReturns().empty());
}

TEST_F(Returns, GiftCertificatesAreNeverOffered)
{
    const QList<MenuProduct> all = form().products(QString());
    // An empty list would let the loop below pass without checking a single product.
    EXPECT_FALSE(all.isEmpty());
    for (const MenuProduct &p : all)
        EXPECT_FALSE(p.isGiftCertificate) << p.id.toStdString();
    // The search ignores letter case.
    const QList<MenuProduct> tea = state->products(QStringLiteral("black TEA"));
    ASSERT_EQ(tea.size(), 1);
    EXPECT_EQ(tea[0].id, QStringLiteral("p-tea"));
}

TEST_F(Returns, AReturnIsSentOnceWithItsSlipAndAFailedOneKeepsItsIdUntilEdited)
{
    printer.listen();
    usePrinter(printer.port());
    ReturnsState &f = form();
    f.add(product("p-tea"));
    f.add(product("p-espresso"));
    // Index 1 is the espresso, as lines keep the order in which they were added. The return is
    // then 1000000 for the tea and 1.5 × 1500000 = 2250000 for the espresso, together 3250000,
    // shown as 32 500 in the toast and on the slip.
    f.typeQty(1, QStringLiteral("1,5"));
    f.setRestock(true);
    f.setReason(QStringLiteral("  брак "));

    // A 503: nothing stands on the server, the form stays for another try.
    server.http().setFault(QStringLiteral("POST"),
                           QStringLiteral("/api/pos/:locationId/returns"),
                           {.status = 503, .times = 1});
    prompts->confirms.push_back(true);
    test::await(f.submit());
    ASSERT_EQ(prompts->questions.size(), 1);
    EXPECT_TRUE(
        prompts->questions[0].message.endsWith(returnsL(formattingLanguage()).itemsBackToStock));
    EXPECT_EQ(prompts->toasts.last(),
              QStringLiteral("error: ") + returnsL(formattingLanguage()).noConnectionReturnsOnline);
    // A copy, since the form drops its id once the return succeeds and the stored one is compared
    // with it after that.
    const std::optional<QString> first = f.clientUuid();
    ASSERT_TRUE(first);
    EXPECT_FALSE(f.busy());

    // Sent again unchanged: the same id, stored once.
    prompts->confirms.push_back(true);
    // The second try asks for confirmation again, so it needs an answer of its own in the queue.
    test::await(f.submit());
    const boost::json::array returns = serverReturns();
    ASSERT_EQ(returns.size(), 1u) << json::serialize(returns);
    const auto &kept = returns[0].as_object();
    EXPECT_EQ(json::optionalString(kept, "clientUuid"), first);
    EXPECT_EQ(json::optionalString(kept, "reason"), QStringLiteral("брак"));
    EXPECT_TRUE(json::boolOr(kept, "restock", false));
    EXPECT_EQ(json::optionalString(kept, "shiftId"), store().shiftId());
    const auto &items = kept.at("items").as_array();
    ASSERT_EQ(items.size(), 2u);
    // The price sent is that of one piece, 1500000, not the line's 2250000; the quantity goes
    // beside it.
    EXPECT_EQ(json::serialize(items[1]),
              R"({"productId":"p-espresso","name":"Эспрессо","qty":1.5,"price":1500000})");
    // One close for two tries: the failed one left the form open.
    EXPECT_EQ(prompts->closed, 1);
    EXPECT_EQ(prompts->toasts.last(),
              fmt(returnsL(formattingLanguage()).returnMade,
                  {{QStringLiteral("amount"), QStringLiteral("32 500")},
                   {QStringLiteral("currency"), QStringLiteral("UZS")}}))
        << prompts->toasts.last().toStdString();
    // The slip may reach the printer after `submit` has returned, so it is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 5s));
    const QString slip = standin::escposToText(printer.documents()[0]).join(QLatin1Char('\n'));
    EXPECT_TRUE(slip.contains(QStringLiteral("ВОЗВРАТ"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("32 500"))) << slip.toStdString();
    // With the id cleared, the next return cannot be taken for a repeat of this one.
    EXPECT_FALSE(f.clientUuid());
}

TEST_F(Returns, AnEditedRetryIsANewReturn)
{
    ReturnsState &f = form();
    f.add(product("p-tea"));
    server.http().setFault(QStringLiteral("POST"),
                           QStringLiteral("/api/pos/:locationId/returns"),
                           {.status = 503, .times = 1});
    prompts->confirms.push_back(true);
    test::await(f.submit());
    const std::optional<QString> first = f.clientUuid();
    ASSERT_TRUE(first);
    // Changing a quantity after the failure makes it a different return, so the id of the failed
    // try must not be used again.
    f.plus(0);
    prompts->confirms.push_back(true);
    test::await(f.submit());
    const boost::json::array returns = serverReturns();
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_NE(json::optionalString(returns[0].as_object(), "clientUuid"), first);
    // No printer set up: nothing printed, the form still closes.
    EXPECT_EQ(prompts->closed, 1);
}

TEST_F(Returns, WithoutAnOpenShiftNothingIsSent)
{
    ReturnsState &f = form();
    f.add(product("p-tea"));
    // The shift closes after the line was added, so the form is otherwise ready and only the
    // missing shift can stop it.
    test::await(store().markShiftClosed());
    test::await(f.submit());
    EXPECT_EQ(prompts->toasts,
              QStringList{QStringLiteral("error: ") + toolsL(formattingLanguage()).shiftIsNotOpen});
    // The shift is checked before the confirmation, so nobody is asked about a return that cannot
    // be sent.
    EXPECT_TRUE(prompts->questions.isEmpty());
}

TEST_F(Returns, TheMethodStartsAtCashAndThePickerMarksTheCurrentOne)
{
    ReturnsState &f = form();
    EXPECT_EQ(f.method(), QStringLiteral("cash"));
    prompts->options.push_back(QStringLiteral("card_terminal"));
    test::await(f.pickMethod());
    EXPECT_EQ(f.method(), QStringLiteral("card_terminal"));
    ASSERT_EQ(prompts->offered.size(), 1);
    // The options were recorded when the picker opened, so the mark is still on cash although the
    // method has changed since. Each option is checked, so a second marked one would fail as well.
    for (const TillOption &o : prompts->offered[0])
        EXPECT_EQ(o.selected, o.key == QLatin1String("cash")) << o.key.toStdString();
}

} // namespace
