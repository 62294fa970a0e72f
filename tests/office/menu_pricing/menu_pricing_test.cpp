// The pricing screens' rules without their widgets. Discount presets: the value label of a row,
// the form's opening values, what it accepts and sends, a kind switch, stored values kept when
// untouched, malformed rows. Price lists: the row's second line, the editor's opening values and
// fields, the window's ends, the priority, complete rows and the guard. Promotions: kind labels,
// what each kind needs and sends across switches, amounts, ordered id sets, the product chips.
// And what each list sends for a result, and its permission.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/discounts_l10n.h"
#include "i18n/price_lists_l10n.h"
#include "i18n/promotions_l10n.h"
#include "menu_discounts_screen.h"
#include "menu_price_lists_screen.h"
#include "menu_pricing_products.h"
#include "menu_promotions_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "offline_store.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Comparing as text makes the order of the members count, which == on boost objects ignores. The
// expected strings must therefore list the members in the order they are sent, without spaces.
QString show(const boost::json::value &v)
{
    return QString::fromStdString(json::serialize(v));
}

// Null opens a new preset, other text a stored row, which has to be a JSON object.
std::unique_ptr<DiscountFormState> form(const char *row)
{
    std::optional<object> r;
    if (row)
        r = json::parse(row).as_object();
    return std::make_unique<DiscountFormState>(std::move(r));
}

} // namespace

// Covers rounding and rows with a missing or mistyped member, which must still get a label.
TEST(DiscountPresets, TheValueLabelRoundsToWholeUnitsOrPercent)
{
    // The separator is a setting outside the test, so a test that compares grouped numbers sets it
    // itself and does not depend on which ran before.
    setGroupSeparator(qs(" "));
    struct Case
    {
        const char *row;
        const char *label;
    };
    // Amounts are in hundredths, so 12345 is 123.45 and shows as 123, while 12.6 percent rounds up
    // to 13%. A missing kind, or one that is not a string, reads as a percent. A value that is
    // missing or held as text reads as 0.
    const Case cases[] = {
        {R"({"kind":"amount","value":12345})", "123"},
        {R"({"kind":"amount","value":150000000})", "1 500 000"},
        {R"({"kind":"percent","value":12.6})", "13%"},
        {R"({"kind":"percent","value":10})", "10%"},
        {R"({"value":5})", "5%"},
        {R"({"kind":"percent"})", "0%"},
        {R"({"kind":"percent","value":"10"})", "0%"},
        {R"({"kind":7,"value":3})", "3%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(discountValueLabel(json::parse(c.row).as_object()), qs(c.label)) << c.row;
}

// Checks valid() and parsed() apart, because parsed() gives a number for refused input too: 101
// percent is not accepted but still reads as 101.
TEST(DiscountPresets, TheFormAcceptsOneToOneHundredPercentOrAnyPositiveAmount)
{
    struct Case
    {
        const char *kind;
        const char *name;
        const char *typed;
        bool valid;
        const char *sent;
    };
    // A typed amount loses its spaces and is multiplied by 100: "5 000" becomes 500000. The
    // largest case gives 99999999900, which does not fit in 32 bits. An empty field reads as 0,
    // and a name of spaces alone is refused although its value is fine.
    const Case cases[] = {
        {"percent", "Скидка", "0", false, "0"},
        {"percent", "Скидка", "1", true, "1"},
        {"percent", "Скидка", "100", true, "100"},
        {"percent", "Скидка", "101", false, "101"},
        {"percent", "Скидка", "", false, "0"},
        {"amount", "Скидка", "5 000", true, "500000"},
        {"amount", "Скидка", "1", true, "100"},
        {"amount", "Скидка", "0", false, "0"},
        {"amount", "Скидка", "999 999 999", true, "99999999900"},
        {"percent", "   ", "10", false, "10"},
        {"amount", "", "5", false, "500"},
    };
    for (const Case &c : cases) {
        auto s = form(nullptr);
        // The kind goes first, since switching it empties the value and would wipe a text set
        // before.
        s->setKind(qs(c.kind));
        s->name = qs(c.name);
        s->setValueText(qs(c.typed));
        EXPECT_EQ(s->valid(), c.valid) << c.kind << " " << c.typed;
        EXPECT_EQ(show(s->parsed()), qs(c.sent)) << c.kind << " " << c.typed;
    }
}

TEST(DiscountPresets, TheFormOpensOnTheRowAndKeepsAnUntouchedStoredValue)
{
    setGroupSeparator(qs(" "));
    // A new preset: percent, empty, active.
    auto fresh = form(nullptr);
    EXPECT_TRUE(fresh->isNew());
    EXPECT_EQ(fresh->kind(), qs("percent"));
    EXPECT_TRUE(fresh->valueText().isEmpty());
    EXPECT_TRUE(fresh->active);

    // An amount opens in whole units; a missing isActive is on, false is off.
    auto amount = form(R"({"id":"d-1","name":"Сотрудникам","kind":"amount","value":500000})");
    EXPECT_EQ(amount->valueText(), qs("5 000"));
    EXPECT_TRUE(amount->active);
    EXPECT_FALSE(
        form(R"({"id":"d-1","name":"A","kind":"percent","value":5,"isActive":false})")->active);

    // Fractions the whole-unit field cannot show are sent as stored while untouched, and the
    // guard's snapshot does not count them as a change.
    auto fraction = form(R"({"id":"d-2","name":"Копейки","kind":"amount","value":12345})");
    // Read back from the field, 123 would be sent as 12300 and lose the 45 hundredths; the form
    // sends the stored 12345 for as long as the field is untouched.
    EXPECT_EQ(fraction->valueText(), qs("123"));
    EXPECT_EQ(show(fraction->fields()),
              qs(R"({"name":"Копейки","kind":"amount","value":12345,"isActive":true})"));
    auto percent = form(R"({"id":"d-3","name":"Почти","kind":"percent","value":12.6})");
    EXPECT_EQ(percent->valueText(), qs("13"));
    EXPECT_EQ(show(percent->parsed()), qs("12.6"));
    EXPECT_TRUE(percent->valid());
    // Typed again, the typed value counts.
    percent->setValueText(qs("1"));
    // The text ends up the same as when the form opened, yet 13 is sent and not the stored 12.6.
    // What counts is that the value was edited, not whether the text differs.
    percent->setValueText(qs("13"));
    EXPECT_EQ(show(percent->parsed()), qs("13"));

    // Switching the kind empties the value, so Save waits for a new one.
    auto switched = form(R"({"id":"d-4","name":"Десять","kind":"percent","value":10})");
    EXPECT_TRUE(switched->valid());
    // The switch changes both the kind and the value but must be announced once.
    int changes = 0;
    QObject::connect(switched.get(), &DiscountFormState::changed, [&] { ++changes; });
    switched->setKind(qs("amount"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(switched->valueText().isEmpty());
    EXPECT_FALSE(switched->valid());
    EXPECT_EQ(show(switched->parsed()), qs("0"));

    // Malformed rows open with what can be read.
    auto odd = form(R"({"id":"d-5","name":5,"kind":"percent","value":"десять","isActive":"да"})");
    // A name that is a number and a value that is a word both open empty, so the form is not
    // valid. An isActive that is not a boolean counts as on, as a missing one does.
    EXPECT_TRUE(odd->name.isEmpty());
    EXPECT_TRUE(odd->valueText().isEmpty());
    EXPECT_TRUE(odd->active);
    EXPECT_FALSE(odd->valid());
}

class DiscountPresetsList : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
    }

    // The role is owner with or without the permission, so a refusal shows that the role by itself
    // opens nothing.
    static RosterUser user(bool may)
    {
        RosterUser u;
        u.id = qs("u-manager");
        u.role = qs("owner");
        if (may)
            u.permissions << qs("promotions.manage");
        return u;
    }
};

// Sends one result as a new record, as a change and then a removal. The state puts the userId in
// front, then the row's id if there is a row, then the record's fields.
TEST_F(DiscountPresetsList, ResultsAreSentWithTheIdFirstAndRefusalsThrown)
{
    MenuDiscountsState s(TovuApi(server.locationId()), user(true), qs("Discounts"));
    const MenuEditorResult created = MenuEditorResult::save(
        object{{"name", "Новая"}, {"kind", "percent"}, {"value", 5}, {"isActive", true}});
    await(s.apply(std::nullopt, created));
    // Without a row there is no id in the body at all, not even a null one.
    EXPECT_EQ(
        show(lastBody()),
        qs(R"({"userId":"u-manager","name":"Новая","kind":"percent","value":5,"isActive":true})"));
    const std::optional<object> row = object{{"id", "d-7"}, {"name", "Старая"}};
    server.state().at("office").as_object()["discount-presets"].as_array().push_back(*row);
    await(s.apply(row, created));
    // Compares just the beginning, which is enough to show that the id stands between the userId
    // and the record's own members.
    EXPECT_TRUE(show(lastBody()).startsWith(qs(R"({"userId":"u-manager","id":"d-7","name")")));
    await(s.apply(row, MenuEditorResult::removal()));
    EXPECT_EQ(lastRequest().method, qs("DELETE"));
    // Set for one POST alone, after the earlier saves have gone through.
    server.http().setFault(
        qs("POST"),
        qs("/api/pos/:locationId/discount-presets"),
        standin::Fault{.status = 400, .body = QByteArray(R"({"error":"Нельзя"})"), .times = 1});
    // The refusal has to leave apply as an exception, so that its caller learns the save did not
    // happen.
    EXPECT_THROW(await(s.apply(std::nullopt, created)), ApiRejected);
}

TEST_F(DiscountPresetsList, WithoutThePermissionNothingIsLoaded)
{
    // The owner's role alone does not pass.
    MenuDiscountsState s(TovuApi(server.locationId()), user(false), qs("Discounts"));
    auto *list = new OfficeListState(s.declaration(), &s);
    await(list->reload());
    EXPECT_EQ(list->phase(), OfficeListState::Phase::NoAccess);
    EXPECT_EQ(server.http().countRequests(qs("GET"), qs("/api/pos/:locationId/discount-presets")),
              0);
    // No language is set in this test, and the declaration then gives its texts in Russian.
    EXPECT_EQ(s.declaration().noAccessText, discountsL(qs("ru")).noDiscountsAccess);
}

// ---- price lists
// ---------------------------------------------------------------------------------

namespace {

// The present location is fixed as loc-1, so a row with that locationId opens as limited to one
// place. Null opens a new list.
std::unique_ptr<PriceListEditorState> priceList(const char *row)
{
    std::optional<object> r;
    if (row)
        r = json::parse(row).as_object();
    return std::make_unique<PriceListEditorState>(std::move(r), qs("loc-1"));
}

} // namespace

// Checks the row's second line and its product count together, for complete rows and for rows with
// missing or mistyped members.
TEST(PriceLists, TheRowSaysItsDaysWindowAndPlace)
{
    const PriceListsL &t = priceListsL(qs("en"));
    struct Case
    {
        const char *row;
        const char *subline;
        qsizetype products;
    };
    // Days are named in the stored order, 1 being Monday, so [5,1,3] reads Fri, Mon, Wed. Of
    // ["1",2,9,2.5] just 2 names a day. The window needs both ends as numbers: 570 is 09:30, but
    // "09:00" as text leaves the list open all day. The product count includes incomplete items,
    // hence 2 in the first case, and is 0 when items is not an array.
    const Case cases[] = {
        {R"({"daysOfWeek":[5,1,3],"startMinute":570,"endMinute":1080,"locationId":"loc-1",
             "items":[{"productId":"p-1","price":100},{"productId":"","price":0}]})",
         "Fri, Mon, Wed · 09:30–18:00 · This location only",
         2},
        {R"({"daysOfWeek":[],"startMinute":1320,"endMinute":120,"locationId":null})",
         "every day · 22:00–02:00 · Every location",
         0},
        // One end only reads as all day.
        {R"({"startMinute":600})", "every day · all day · Every location", 0},
        {R"({"endMinute":600,"items":{}})", "every day · all day · Every location", 0},
        // Days the list cannot name are left out.
        {R"({"daysOfWeek":["1",2,9,2.5]})", "Tue · all day · Every location", 0},
        {R"({"daysOfWeek":"Mon","startMinute":"09:00","endMinute":600})",
         "every day · all day · Every location",
         0},
    };
    for (const Case &c : cases) {
        const object row = json::parse(c.row).as_object();
        EXPECT_EQ(priceListSubline(row, t), qs(c.subline)) << c.row;
        EXPECT_EQ(priceListProductCount(row), c.products) << c.row;
    }
    // Minutes past the end of the day wrap round: 1500 − 1440 = 60, which is 01:00.
    const std::pair<qint64, const char *> minutes[]
        = {{570, "09:30"}, {0, "00:00"}, {1439, "23:59"}, {1500, "01:00"}};
    for (const auto &[m, text] : minutes)
        EXPECT_EQ(fmtMinutes(m), qs(text)) << m;
}

// Follows a list from the stored row through edits to what is sent, then a window with a single
// end and a row with unreadable members.
TEST(PriceLists, TheEditorOpensOnTheListAndSendsItsFields)
{
    setGroupSeparator(qs(" "));
    auto fresh = priceList(nullptr);
    EXPECT_TRUE(fresh->isNew());
    EXPECT_TRUE(fresh->allLocations);
    EXPECT_TRUE(fresh->active);
    EXPECT_EQ(fresh->priority, qs("0"));
    // Priority and location have usable opening values, but the name is empty and there is no
    // complete price row.
    EXPECT_FALSE(fresh->valid());

    auto here = priceList(R"({"id":"pl-1","name":"Вечер","locationId":"loc-1","isActive":false,
        "daysOfWeek":[6,7],"startMinute":1320,"endMinute":120,"priority":3,
        "items":[{"productId":"p-tea","price":1234567}]})");
    EXPECT_FALSE(here->allLocations);
    EXPECT_FALSE(here->active);
    EXPECT_EQ(here->start(), 1320);
    EXPECT_EQ(here->end(), 120);
    // 1234567 hundredths are 12345.67, shown rounded as 12 346. The price is not edited here, so
    // the stored 1234567 is what goes out below.
    EXPECT_EQ(here->rows().at(0).priceText, qs("12 346"));
    // 22:00–02:00 is sent as entered; days tapped in any order go ascending.
    here->setDay(7, false);
    here->setDay(2, true);
    // Day 6 is already set, and setting it again must not send it twice: 6 and 7, less 7, plus 2
    // gives [2,6].
    here->setDay(6, true);
    EXPECT_EQ(show(here->fields()),
              qs(R"({"name":"Вечер","locationId":"loc-1","isActive":false,"daysOfWeek":[2,6],)"
                 R"("startMinute":1320,"endMinute":120,"priority":3,)"
                 R"("items":[{"productId":"p-tea","price":1234567}]})"));

    // One end alone is sent with the other null; clearing empties both.
    auto oneEnd = priceList(R"({"name":"Утро","items":[{"productId":"p-1","price":100}]})");
    // The row has no window, so this sets one end by itself. fields() must still name the other
    // end and send null for it.
    oneEnd->setEnd(600);
    EXPECT_EQ(show(oneEnd->fields().at("startMinute")), qs("null"));
    EXPECT_EQ(show(oneEnd->fields().at("endMinute")), qs("600"));
    oneEnd->clearWindow();
    EXPECT_EQ(show(oneEnd->fields().at("endMinute")), qs("null"));
    EXPECT_EQ(show(oneEnd->fields().at("daysOfWeek")), qs("[]"));

    // Malformed members open as what can be read.
    auto odd = priceList(R"({"name":5,"daysOfWeek":["1",3],"priority":"x","items":"p-1",
        "startMinute":"09:00"})");
    EXPECT_TRUE(odd->name.isEmpty());
    // The text "1" is dropped and the number 3 kept: one unreadable day does not cost the others.
    EXPECT_EQ(odd->days(), (std::set<int>{3}));
    EXPECT_EQ(odd->priority, qs("0"));
    EXPECT_TRUE(odd->rows().isEmpty());
    // A start held as text is not parsed but left unset.
    EXPECT_FALSE(odd->start().has_value());
}

// Spaces round the number are ignored and negatives are allowed, but "2.5" gives 0; it is neither
// rounded nor cut to 2. as_int64 also requires an integer value in the sent member.
TEST(PriceLists, PriorityIsAWholeNumberOrZero)
{
    const std::pair<const char *, qint64> cases[]
        = {{"", 0}, {"x", 0}, {"-2", -2}, {" 7 ", 7}, {"2.5", 0}, {"-", 0}};
    for (const auto &[typed, sent] : cases) {
        auto s = priceList(nullptr);
        s->priority = qs(typed);
        EXPECT_EQ(s->fields().at("priority").as_int64(), sent) << typed;
    }
}

// Works on one list throughout, so the row indexes used below shift with the rows added and
// removed on the way.
TEST(PriceLists, OnlyCompleteRowsAreSentAndStoredPricesStayUntilTyped)
{
    setGroupSeparator(qs(" "));
    // A fraction of a currency unit, a product the cached menu may not hold, and rows that
    // are not complete.
    auto s = priceList(R"({"id":"pl-2","name":"Обед","items":[
        {"productId":"p-gone","price":1250.5},
        {"productId":"","price":500},
        {"productId":"p-tea"},
        {"productId":"p-tea","price":0},
        "p-kompot"]})");
    // Unfinished items keep a row in the editor, even the one that is a bare string, so that they
    // can be completed; they are left out when the fields are sent.
    ASSERT_EQ(s->rows().size(), 5);
    // 1250.5 hundredths are 12.505, shown as 13, while the untouched row still sends 1250.5. A
    // stored price of 0 opens as an empty field.
    EXPECT_EQ(s->rows().at(0).priceText, qs("13"));
    EXPECT_TRUE(s->rows().at(3).priceText.isEmpty());
    // One complete row and a name are enough; the four unfinished rows do not block saving.
    EXPECT_TRUE(s->valid());
    EXPECT_EQ(show(s->fields().at("items")), qs(R"([{"productId":"p-gone","price":1250.5}])"));

    // A row added, and nothing else, is no change for the guard.
    const QVariant opened = officeSnapshotOf(s->fields());
    s->addRow();
    EXPECT_TRUE(sameValueTree(officeSnapshotOf(s->fields()), opened));
    s->setProduct(5, qs("p-plov"));
    EXPECT_TRUE(sameValueTree(officeSnapshotOf(s->fields()), opened));
    s->setPriceText(5, qs("25 000"));
    EXPECT_FALSE(sameValueTree(officeSnapshotOf(s->fields()), opened));

    // Typed, the price is whole units; cleared, the row drops out again.
    s->setPriceText(0, qs("12"));
    // Row 0 now sends 12 × 100 = 1200, and the new row is left with a product but no price, so it
    // is not sent.
    s->clearPrice(5);
    EXPECT_EQ(show(s->fields().at("items")), qs(R"([{"productId":"p-gone","price":1200}])"));
    // Empties the last complete row. The name is still there, so the refusal comes from having no
    // price to send.
    s->setPriceText(0, QString());
    EXPECT_FALSE(s->valid());
    EXPECT_EQ(show(s->fields().at("items")), qs("[]"));
    s->removeRow(0);
    EXPECT_EQ(s->rows().size(), 5);
    s->name = qs("   ");
    // After the removal index 2 is the former row 3, p-tea with a stored price of 0. Typing 100
    // completes it, so the name made of spaces is the one reason left for the refusal.
    s->setPriceText(2, qs("100"));
    EXPECT_FALSE(s->valid());
}

// ---- promotions
// ---------------------------------------------------------------------------------

namespace {

// Null opens a new promotion, other text a stored row, as in the helpers above.
std::unique_ptr<PromotionEditorState> promotion(const char *row)
{
    std::optional<object> r;
    if (row)
        r = json::parse(row).as_object();
    return std::make_unique<PromotionEditorState>(std::move(r));
}

} // namespace

// A kind the app does not know, or an empty one, is labelled as a suggestion. The editor differs:
// a row without a kind opens there as a gift.
TEST(Promotions, KindsAreLabelledAndOtherKindsReadAsSuggestions)
{
    const PromotionsL &t = promotionsL(qs("en"));
    const std::pair<const char *, const char *> cases[] = {{"gift", "Gift"},
                                                           {"combo", "Combo"},
                                                           {"suggest", "Suggestion"},
                                                           {"bogo", "Suggestion"},
                                                           {"", "Suggestion"}};
    for (const auto &[kind, label] : cases)
        EXPECT_EQ(promotionKindLabel(qs(kind), t), qs(label)) << kind;
    EXPECT_EQ(promotionKindHint(qs("bogo"), t), t.suggestionHint);
}

// Walks one new promotion through the three kinds, adding what is needed for each and checking
// valid() before and after.
TEST(Promotions, ANewGiftNeedsANameAndAProduct)
{
    auto s = promotion(nullptr);
    EXPECT_EQ(s->kind(), qs("gift"));
    EXPECT_TRUE(s->active);
    EXPECT_FALSE(s->valid());
    s->name = qs("Подарок");
    EXPECT_FALSE(s->valid());
    s->rewardProductId = qs("p-croissant");
    EXPECT_TRUE(s->valid());
    // A combo needs a product in it, a suggestion its product; triggers may stay empty.
    s->setKind(qs("combo"));
    // The reward picked for the gift does not count for a combo, which looks at its own product
    // set.
    EXPECT_FALSE(s->valid());
    s->comboIds.set(qs("p-tea"), true);
    EXPECT_TRUE(s->valid());
    s->setKind(qs("suggest"));
    // Valid at once, because the suggestion uses the reward chosen earlier as a gift; the switches
    // in between did not clear it.
    EXPECT_TRUE(s->valid());
    // The combo set still holds p-tea, but a suggestion sends it as an empty array. Members of
    // other kinds are sent as null or [] and are not left out.
    EXPECT_EQ(show(s->fields()),
              qs(R"({"name":"Подарок","kind":"suggest","isActive":true,"minSubtotal":null,)"
                 R"("triggerProductIds":[],"rewardProductId":"p-croissant","rewardPrice":null,)"
                 R"("comboProductIds":[]})"));
}

// The state keeps the values of the three kinds together, and fields() picks by kind what to send,
// so a wrong tap on the kind costs the user nothing.
TEST(Promotions, EveryKindKeepsItsFieldsAcrossSwitchesAndSendsOnlyItsOwn)
{
    setGroupSeparator(qs(" "));
    auto s = promotion(R"({"id":"promo-1","name":"От 500 000","kind":"gift",
        "minSubtotal":50000000,"rewardProductId":"p-croissant","rewardPrice":0,
        "comboProductIds":["p-tea"],"triggerProductIds":["p-plov"]})");
    EXPECT_EQ(s->minSubtotal.text(), qs("500 000"));
    // Kept as an object to compare after the return to gift; the comparison covers the members and
    // their values.
    const object gift = s->fields();
    s->setKind(qs("combo"));
    // The same row as a combo: the minimum and the reward product go out as null although the
    // state still holds them. A stored reward price of 0 stays 0 and does not turn into null.
    EXPECT_EQ(show(s->fields()),
              qs(R"({"name":"От 500 000","kind":"combo","isActive":true,"minSubtotal":null,)"
                 R"("triggerProductIds":[],"rewardProductId":null,"rewardPrice":0,)"
                 R"("comboProductIds":["p-tea"]})"));
    s->setKind(qs("gift"));
    EXPECT_EQ(s->fields(), gift);
    EXPECT_EQ(s->minSubtotal.text(), qs("500 000"));
    s->setKind(qs("suggest"));
    // The trigger was not sent while the kind was gift or combo, yet it is still there two
    // switches later.
    EXPECT_EQ(show(s->fields().at("triggerProductIds")), qs(R"(["p-plov"])"));
}

// Null means no amount and 0 is an amount of its own, so the two must not be mixed up on the way
// from the field to the request.
TEST(Promotions, AnEmptyAmountIsNullATypedZeroIsZeroAndAStoredFractionStays)
{
    setGroupSeparator(qs(" "));
    struct Case
    {
        const char *stored; // the row's amount member
        std::optional<const char *> typed;
        const char *sent;
    };
    // No typed text means the field is left alone. 12345.5 then goes out as stored, while a typed
    // 124 replaces it with 12400. A stored word counts as no amount. Spaces typed over 300 clear
    // it to null, not to 0.
    const Case cases[] = {
        {"null", std::nullopt, "null"},
        {"null", "", "null"},
        {"null", "0", "0"},
        {"null", "25 000", "2500000"},
        {"12345.5", std::nullopt, "12345.5"},
        {"12345.5", "124", "12400"},
        {"\"много\"", std::nullopt, "null"},
        {"300", "  ", "null"},
    };
    for (const Case &c : cases) {
        // The same case is run through the gift's minimum and the combo's reward price, which must
        // follow one rule. The kinds are chosen so that the amount under test is among the members
        // that kind sends.
        const std::string gift = std::string(R"({"name":"П","kind":"gift","rewardProductId":"p",)")
                                 + R"("minSubtotal":)" + c.stored + "}";
        auto g = promotion(gift.c_str());
        const std::string combo
            = std::string(R"({"name":"К","kind":"combo","comboProductIds":["p"],)")
              + R"("rewardPrice":)" + c.stored + "}";
        auto k = promotion(combo.c_str());
        if (c.typed) {
            g->minSubtotal.setText(qs(*c.typed));
            k->rewardPrice.setText(qs(*c.typed));
        }
        EXPECT_EQ(show(g->fields().at("minSubtotal")), qs(c.sent)) << gift;
        EXPECT_EQ(show(k->fields().at("rewardPrice")), qs(c.sent)) << combo;
    }
}

TEST(Promotions, IdSetsKeepTheOrderOfSelectionAndMalformedRowsOpen)
{
    auto s
        = promotion(R"({"name":"Набор","kind":"combo","comboProductIds":["p-b","p-a",7,"p-b"]})");
    // The number 7 is dropped and the repeated p-b keeps its first place.
    EXPECT_EQ(s->comboIds.ids(), (QStringList{qs("p-b"), qs("p-a")}));
    s->comboIds.set(qs("p-c"), true);
    s->comboIds.set(qs("p-b"), false);
    s->comboIds.set(qs("p-b"), true);
    s->comboIds.set(qs("p-a"), true);
    // From p-b, p-a: adding p-c puts it last, and taking p-b out and back in moves it to the end,
    // giving p-a, p-c, p-b. Setting p-a, which is already in, does not move it.
    EXPECT_EQ(show(s->fields().at("comboProductIds")), qs(R"(["p-a","p-c","p-b"])"));

    // No kind opens as a gift; members of another kind read as unset.
    auto odd = promotion(R"({"name":"Без вида","rewardProductId":5,"minSubtotal":"100",
        "triggerProductIds":"p-1","isActive":"нет"})");
    EXPECT_EQ(odd->kind(), qs("gift"));
    EXPECT_FALSE(odd->rewardProductId.has_value());
    // An amount held as the text "100" is not converted; the field opens empty.
    EXPECT_TRUE(odd->minSubtotal.text().isEmpty());
    EXPECT_TRUE(odd->triggerIds.ids().isEmpty());
    EXPECT_TRUE(odd->active);
    // The name is readable, but the gift has no reward product, because 5 is not a text id.
    EXPECT_FALSE(odd->valid());
}

TEST(PricingChips, SelectedChipsStayWhateverTheSearchAndUnknownIdsHaveNone)
{
    auto products = std::make_shared<const PricingProducts>(QList<std::pair<QString, QString>>{
        {qs("p-1"), qs("Плов")}, {qs("p-2"), qs("Лагман")}, {qs("p-3"), qs("Плов с бараниной")}});
    // One selected id is among the products and one is not, so the view has no name for the
    // second.
    OrderedIds ids(QStringList{qs("p-2"), qs("p-gone")});
    // The view asks for the selection through the first callback and reports a toggle through the
    // second, so ids is the one place it is kept. Both callbacks refer to ids, which is declared
    // first and so outlives the view.
    ProductChipsView chips(
        products,
        [&](const QString &id) { return ids.contains(id); },
        [&](const QString &id, bool on) { ids.set(id, on); });
    chips.resize(400, 200);
    EXPECT_EQ(chips.shownLabels(), (QStringList{qs("Плов"), qs("Лагман"), qs("Плов с бараниной")}));
    chips.setQuery(qs("  ПЛОВ "));
    // The search ignores case and the spaces round the text, so it finds both names with "Плов".
    // "Лагман" does not match and stays because it is selected.
    EXPECT_EQ(chips.shownLabels(), (QStringList{qs("Плов"), qs("Лагман"), qs("Плов с бараниной")}));
    chips.setQuery(qs("баран"));
    EXPECT_EQ(chips.shownLabels(), (QStringList{qs("Лагман"), qs("Плов с бараниной")}));
    // Unselected, a chip that does not match leaves; the unknown id stays in the set.
    chips.toggle(qs("p-2"));
    EXPECT_EQ(chips.shownLabels(), (QStringList{qs("Плов с бараниной")}));
    chips.toggle(qs("p-3"));
    chips.toggle(qs("p-gone"));
    // p-2 was switched off and p-3 added at the end. The toggle of p-gone changed nothing, as no
    // chip stands for it.
    EXPECT_EQ(ids.ids(), (QStringList{qs("p-gone"), qs("p-3")}));
}

// ---- the lists
// ----------------------------------------------------------------------------------

TEST_F(DiscountPresetsList, PriceListsAndPromotionsSendTheirResultsAndNeedTheirPermission)
{
    // Has pricing.manage but not promotions.manage, so it can open the price lists and serves
    // below as the user the promotions must refuse.
    RosterUser pricing = user(false);
    pricing.permissions << qs("pricing.manage");
    MenuPriceListsState lists(TovuApi(server.locationId()), pricing, qs("Price lists"));
    const std::optional<object> list = object{{"id", "pr-happy"}};
    await(lists.apply(list, MenuEditorResult::save(object{{"name", "Happy"}, {"priority", 1}})));
    EXPECT_EQ(show(lastBody()),
              qs(R"({"userId":"u-manager","id":"pr-happy","name":"Happy","priority":1})"));
    await(lists.apply(list, MenuEditorResult::removal()));
    EXPECT_EQ(lastRequest().method, qs("DELETE"));
    // A removal names its record in the query string, unlike a save, which carries the id in the
    // body.
    EXPECT_EQ(lastRequest().query.queryItemValue(qs("id")), qs("pr-happy"));

    MenuPromotionsState promotions(TovuApi(server.locationId()), user(true), qs("Promotions"));
    await(promotions.apply(std::nullopt,
                           MenuEditorResult::save(object{{"name", "Набор"}, {"kind", "combo"}})));
    // A new promotion is sent without an id, in the same order as a new preset: the userId, then
    // the record.
    EXPECT_EQ(show(lastBody()), qs(R"({"userId":"u-manager","name":"Набор","kind":"combo"})"));

    // Each screen its own permission: the owner's role alone passes neither.
    struct Case
    {
        OfficeListDeclaration declaration;
        const char *path;
    };
    // The permissions are crossed: this user may manage promotions and the next one pricing. A
    // screen that accepted the other's permission would load here and fail the test.
    MenuPriceListsState noPricing(TovuApi(server.locationId()), user(true), qs("Price lists"));
    MenuPromotionsState noPromotions(TovuApi(server.locationId()), pricing, qs("Promotions"));
    Case cases[] = {{noPricing.declaration(), "/api/pos/:locationId/price-lists"},
                    {noPromotions.declaration(), "/api/pos/:locationId/promotions"}};
    for (Case &c : cases) {
        auto *list = new OfficeListState(c.declaration, &lists);
        await(list->reload());
        EXPECT_EQ(list->phase(), OfficeListState::Phase::NoAccess) << c.path;
        // Counts GETs alone, so the saves and the removal sent earlier in this test do not disturb
        // the zero.
        EXPECT_EQ(server.http().countRequests(qs("GET"), qs(c.path)), 0) << c.path;
    }
    EXPECT_EQ(cases[0].declaration.noAccessText, priceListsL(qs("ru")).noPricingAccess);
    EXPECT_EQ(cases[1].declaration.noAccessText, promotionsL(qs("ru")).noPromotionsAccess);
}
