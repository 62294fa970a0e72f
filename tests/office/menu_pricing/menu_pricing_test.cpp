// The discount presets' rules without their widgets: the value label of a row, the form's
// opening values, what it accepts and sends, a kind switch, stored values kept when untouched,
// malformed rows, and what the list sends for each result.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/discounts_l10n.h"
#include "menu_discounts_screen.h"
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

QString show(const boost::json::value &v)
{
    return QString::fromStdString(json::serialize(v));
}

std::unique_ptr<DiscountFormState> form(const char *row)
{
    std::optional<object> r;
    if (row)
        r = json::parse(row).as_object();
    return std::make_unique<DiscountFormState>(std::move(r));
}

} // namespace

TEST(DiscountPresets, TheValueLabelRoundsToWholeUnitsOrPercent)
{
    setGroupSeparator(qs(" "));
    struct Case
    {
        const char *row;
        const char *label;
    };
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
    EXPECT_EQ(fraction->valueText(), qs("123"));
    EXPECT_EQ(show(fraction->fields()),
              qs(R"({"name":"Копейки","kind":"amount","value":12345,"isActive":true})"));
    auto percent = form(R"({"id":"d-3","name":"Почти","kind":"percent","value":12.6})");
    EXPECT_EQ(percent->valueText(), qs("13"));
    EXPECT_EQ(show(percent->parsed()), qs("12.6"));
    EXPECT_TRUE(percent->valid());
    // Typed again, the typed value counts.
    percent->setValueText(qs("1"));
    percent->setValueText(qs("13"));
    EXPECT_EQ(show(percent->parsed()), qs("13"));

    // Switching the kind empties the value, so Save waits for a new one.
    auto switched = form(R"({"id":"d-4","name":"Десять","kind":"percent","value":10})");
    EXPECT_TRUE(switched->valid());
    int changes = 0;
    QObject::connect(switched.get(), &DiscountFormState::changed, [&] { ++changes; });
    switched->setKind(qs("amount"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(switched->valueText().isEmpty());
    EXPECT_FALSE(switched->valid());
    EXPECT_EQ(show(switched->parsed()), qs("0"));

    // Malformed rows open with what can be read.
    auto odd = form(R"({"id":"d-5","name":5,"kind":"percent","value":"десять","isActive":"да"})");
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

TEST_F(DiscountPresetsList, ResultsAreSentWithTheIdFirstAndRefusalsThrown)
{
    MenuDiscountsState s(TovuApi(server.locationId()), user(true), qs("Discounts"));
    const MenuEditorResult created = MenuEditorResult::save(
        object{{"name", "Новая"}, {"kind", "percent"}, {"value", 5}, {"isActive", true}});
    await(s.apply(std::nullopt, created));
    EXPECT_EQ(
        show(lastBody()),
        qs(R"({"userId":"u-manager","name":"Новая","kind":"percent","value":5,"isActive":true})"));
    const std::optional<object> row = object{{"id", "d-7"}, {"name", "Старая"}};
    server.state().at("office").as_object()["discount-presets"].as_array().push_back(*row);
    await(s.apply(row, created));
    EXPECT_TRUE(show(lastBody()).startsWith(qs(R"({"userId":"u-manager","id":"d-7","name")")));
    await(s.apply(row, MenuEditorResult::removal()));
    EXPECT_EQ(lastRequest().method, qs("DELETE"));
    server.http().setFault(
        qs("POST"),
        qs("/api/pos/:locationId/discount-presets"),
        standin::Fault{.status = 400, .body = QByteArray(R"({"error":"Нельзя"})"), .times = 1});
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
    EXPECT_EQ(s.declaration().noAccessText, discountsL(qs("ru")).noDiscountsAccess);
}
