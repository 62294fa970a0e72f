// The staff and positions rules without their pages: a member's second line, the search, the
// form's validity and the body it sends (new and existing members, the stored PIN), a position's
// second line, its Save rules and the fields it hands back.

#include "format.h"
#include "i18n/positions_l10n.h"
#include "i18n/staff_l10n.h"
#include "kit_chrome.h"
#include "office_form.h"
#include "positions_screen.h"
#include "staff_form.h"
#include "staff_screen.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace tovu;
using boost::json::array;
using boost::json::object;

namespace {

// The literals below hold Cyrillic and the middle dot, so the bytes are read as UTF-8 in this one
// place and not by a conversion at each call.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Returned by value, so the object owns its members after the parsed temporary is gone. The text
// must have an object at its top level.
object obj(const char *text)
{
    return json::parse(text).as_object();
}

array arr(const char *text)
{
    return json::parse(text).as_array();
}

// Bodies are compared as serialized text, so the order of the keys counts as well as their values,
// and a failed check prints both sides in readable form. An expected body is either parsed and
// serialized the same way or written out in exactly that compact form.
QString show(const boost::json::value &v)
{
    return QString::fromStdString(json::serialize(v));
}

const StaffL &en()
{
    return staffL(qs("en"));
}

// The roster shared by the staff rules, with one position for each of three base roles. The id
// "pos-gone" used further down is not in it, which is how a test gets a member whose position the
// roster does not list.
const array Positions = arr(R"([{"id":"pos-admin","name":"Управляющий","baseRole":"admin"},
                                {"id":"pos-cashier","name":"Кассир","baseRole":"cashier"},
                                {"id":"pos-owner","name":"Владелец","baseRole":"owner"}])");

// The group separator is set by a free function, so it outlives a test. It is a space before each
// test because the expected texts are grouped that way ("25 000/hr"), and it is put back
// afterwards so that a test which changed it would leave nothing behind for the next.
class StaffRules : public ::testing::Test
{
protected:
    void SetUp() override { setGroupSeparator(qs(" ")); }
    void TearDown() override { setGroupSeparator(qs(" ")); }
};

} // namespace

// The parts are joined with a middle dot, the position or role first and the commission before the
// hourly rate. A part with nothing to show drops out together with its separator, so a phone alone
// gives "+998 90 1" with no leading dot.
TEST_F(StaffRules, TheSecondLineShowsThePositionOrRoleAndTheFiguresAboveZero)
{
    // The position's name wins over the role. A null id or one missing from the roster falls back
    // to the role's label, and a role without a label shows its own key. A figure has to be a
    // number above zero: "5" as text, null, 0 and -5 give nothing. The rate is money in whole
    // units, so 18000.5 becomes "18 001/hr", while a commission of 12.5 keeps its fraction.
    const struct
    {
        const char *label;
        const char *member;
        const char *line;
    } cases[] = {
        {"listed position",
         R"({"positionId":"pos-cashier","role":"cashier","phone":"+998 90 1"})",
         "Кассир · +998 90 1"},
        {"no position: the role's label", R"({"positionId":null,"role":"admin"})", "Administrator"},
        {"a position not in the roster", R"({"positionId":"pos-gone","role":"cook"})", "Cook"},
        {"the manager's role by name", R"({"role":"manager"})", "Manager"},
        {"an unknown role shows itself", R"({"role":"sommelier"})", "sommelier"},
        {"zero figures left out",
         R"({"role":"waiter","phone":"","salesPercent":0,"hourlyRate":0})",
         "Waiter"},
        {"figures with the separator",
         R"({"role":"waiter","salesPercent":12.5,"hourlyRate":25000})",
         "Waiter · 12.5% of sales · 25 000/hr"},
        {"figures of another kind are left out",
         R"({"role":"waiter","salesPercent":"5","hourlyRate":null})",
         "Waiter"},
        {"nothing to show", R"({"role":"","phone":"","salesPercent":0,"hourlyRate":0})", ""},
        {"a role of another kind", R"({"role":3,"hourlyRate":-5})", ""},
        {"the phone alone", R"({"phone":"+998 90 1"})", "+998 90 1"},
        {"the rate alone, as money", R"({"hourlyRate":18000.5})", "18 001/hr"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(staffSubline(en(), obj(c.member), Positions), qs(c.line)) << c.label;
        // The list measures its rows by this before it makes their lines.
        EXPECT_EQ(staffHasSubline(obj(c.member), Positions), !qs(c.line).isEmpty()) << c.label;
    }
}

TEST_F(StaffRules, SearchLooksInNamePhoneAndPosition)
{
    const object member
        = obj(R"({"name":"Madina","phone":"+998 90 333","positionId":"pos-cashier"})");
    // The query is trimmed and matched without regard to case, in Cyrillic too: "касс" finds
    // "Кассир". A blank query matches. "Управ" is part of a position in the roster, but not of
    // this member's position, so it must not match.
    const struct
    {
        const char *query;
        bool matches;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"madi", true},
        {"333", true},
        {"касс", true},
        {"  MADINA ", true},
        {"Aziz", false},
        {"Управ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(officeSearchMatch(qs(c.query), staffSearchValues(member, Positions)), c.matches)
            << c.query;
}

// Each case gets a fresh state without a stored member, so the typed PIN alone is judged. Spaces
// around it are forgiven, while a name or phone made of spaces counts as missing.
TEST_F(StaffRules, SaveNeedsANameAPhoneAndAFourDigitPin)
{
    const struct
    {
        const char *name;
        const char *phone;
        const char *pin;
        bool valid;
    } cases[] = {
        {"Nodira", "+998", "1234", true},
        {"Nodira", "+998", " 1234 ", true},
        {"Nodira", "+998", "123", false},
        {"Nodira", "+998", "12345", false},
        {"Nodira", "+998", "12a4", false},
        {"Nodira", "+998", "١٢٣٤", false}, // four digits, but not ASCII ones
        {"Nodira", "  ", "1234", false},
        {"  ", "+998", "1234", false},
    };
    for (const auto &c : cases) {
        StaffFormState s(StaffFormArgs{TovuApi(qs("loc-1")), qs("u-manager")});
        s.setText("name", qs(c.name));
        s.setText("phone", qs(c.phone));
        s.setText("pin", qs(c.pin));
        // The row with Arabic-Indic digits guards the digit check itself: QChar::isDigit() accepts
        // those characters, so a check built on it would let that PIN through.
        EXPECT_EQ(s.valid(), c.valid) << c.name << "|" << c.phone << "|" << c.pin;
    }
}

// The cases share a name, phone and PIN typed with stray spaces, which the body has to lose. The
// position is null until one is chosen and locationIds is present even when empty, but the
// password key appears in the one case where a password was typed.
TEST_F(StaffRules, TheBodyOfANewMember)
{
    const struct
    {
        const char *label;
        const char *locations;
        std::function<void(StaffFormState &)> fill;
        const char *body;
    } cases[] = {
        {"empty commission and rate are null; one location sends none",
         R"([{"id":"loc-1","name":"Cafe"}])",
         [](StaffFormState &) {},
         R"({"name":"Nodira","phone":"+998 90","pinCode":"1234","positionId":null,)"
         R"("salesPercent":null,"hourlyRate":null,"locationIds":[]})"},
        {"a commission of 0 is sent; the rate is read grouped",
         R"([])",
         [](StaffFormState &s) {
             s.setText("salesPercent", qs(" 0 "));
             // The space is taken as grouping and the point as the decimal mark, so the body
             // carries the number 12500.5. A comma is not a decimal mark here: "2,5" in the next
             // case is sent as null.
             s.setText("hourlyRate", qs("12 500.5"));
         },
         R"({"name":"Nodira","phone":"+998 90","pinCode":"1234","positionId":null,)"
         R"("salesPercent":0,"hourlyRate":12500.5,"locationIds":[]})"},
        {"an unreadable commission is null",
         R"([])",
         [](StaffFormState &s) { s.setText("salesPercent", qs("2,5")); },
         R"({"name":"Nodira","phone":"+998 90","pinCode":"1234","positionId":null,)"
         R"("salesPercent":null,"hourlyRate":null,"locationIds":[]})"},
        {"a password typed before switching to a cashier position is still sent",
         R"([{"id":"loc-1","name":"A"},{"id":"loc-2","name":"B"}])",
         [](StaffFormState &s) {
             // The order of these steps is the point of the case. The password is typed while an
             // administrator position is chosen, and the position changes afterwards. The body
             // goes by the text that was typed and not by whether the final position asks for one.
             // The leading space of " secret1" stays, unlike those of the name and PIN.
             s.setPositionId(qs("pos-admin"));
             s.setText("password", qs(" secret1"));
             s.setPositionId(qs("pos-cashier"));
             // The body follows the order of ticking and not that of the offered list: loc-2 is
             // ticked first and comes first.
             s.setLocation(qs("loc-2"), true);
             s.setLocation(qs("loc-1"), true);
         },
         R"({"name":"Nodira","phone":"+998 90","pinCode":"1234","positionId":"pos-cashier",)"
         R"("salesPercent":null,"hourlyRate":null,"password":" secret1",)"
         R"("locationIds":["loc-2","loc-1"]})"},
    };
    for (const auto &c : cases) {
        StaffFormArgs args{TovuApi(qs("loc-1")), qs("u-manager")};
        args.locations = arr(c.locations);
        args.positions = Positions;
        StaffFormState s(args);
        s.setText("name", qs(" Nodira "));
        s.setText("phone", qs("+998 90 "));
        s.setText("pin", qs(" 1234"));
        c.fill(s);
        EXPECT_EQ(show(s.buildFields()), show(json::parse(c.body))) << c.label;
    }
}

// One state is edited step by step, so the checks depend on the edits above them. The same args
// are used again at the end with another stored member.
TEST_F(StaffRules, AnExistingMemberKeepsWhatIsNotTouched)
{
    const object stored
        = obj(R"({"id":"u-cashier","name":"Madina","phone":"+998 90 333","pinCode":"3333",)"
              R"("positionId":"pos-gone","role":"cashier","salesPercent":2.5,"hourlyRate":15000,)"
              R"("locationIds":["loc-1"]})");
    StaffFormArgs args{TovuApi(qs("loc-1")), qs("u-manager")};
    args.member = stored;
    args.positions = Positions;

    // Untouched: the stored PIN, the unlisted position, the rate and commission as stored, no
    // password.
    StaffFormState s(args);
    EXPECT_EQ(s.text("pin"), QString()) << "a stored PIN is not shown";
    EXPECT_EQ(s.text("hourlyRate"), qs("15 000"));
    EXPECT_EQ(s.text("salesPercent"), qs("2.5"));
    // The roster does not list the stored position, yet the body below still carries "pos-gone",
    // so saving the form unchanged does not take the position away.
    EXPECT_FALSE(s.positionListed());
    EXPECT_FALSE(s.needsPassword());
    // The PIN field is empty and the form is still valid, because with nothing typed the stored
    // 3333 is the PIN that is checked and sent.
    EXPECT_TRUE(s.valid());
    // The texts "15 000" and "2.5" turn back into the numbers 15000 and 2.5. The stored id and
    // role are not part of the body.
    EXPECT_EQ(show(s.buildFields()),
              qs(R"({"name":"Madina","phone":"+998 90 333","pinCode":"3333",)"
                 R"("positionId":"pos-gone","salesPercent":2.5,"hourlyRate":15000,)"
                 R"("locationIds":["loc-1"]})"));

    // A typed PIN replaces it, and is the one checked.
    s.setText("pin", qs("77"));
    EXPECT_FALSE(s.valid());
    s.setText("pin", qs("7777"));
    EXPECT_EQ(json::requiredString(s.buildFields(), "pinCode"), qs("7777"));
    // Clearing the field means going back to the stored PIN, not sending an empty one.
    s.setText("pin", QString());
    EXPECT_EQ(json::requiredString(s.buildFields(), "pinCode"), qs("3333"));

    // A stored PIN that is not four digits has to be typed again.
    object broken = stored;
    broken["pinCode"] = "12";
    args.member = broken;
    StaffFormState b(args);
    EXPECT_FALSE(b.valid());
}

// This text differs from the money format of the list, which shows 18000.5 as "18 001". A field
// opened with the rounded text would change the stored rate on a save that did not touch it, so
// the fraction is kept: "18 000.5".
TEST_F(StaffRules, TheRateFieldOpensWithATextThatReadsBackExactly)
{
    const struct
    {
        const char *stored;
        const char *text;
    } cases[] = {
        {"null", ""},
        {"0", ""},
        {"15000", "15 000"},
        {"18000.5", "18 000.5"},
        {"1234567.125", "1 234 567.125"},
        {"0.25", "0.25"},
        {"\"15000\"", ""},
    };
    for (const auto &c : cases) {
        const boost::json::value v = json::parse(c.stored);
        const QString text = staffRateText(&v);
        EXPECT_EQ(text, qs(c.text)) << c.stored;
        // Null, zero and a rate stored as text open an empty field, which holds no number to read
        // back.
        if (!text.isEmpty()) {
            EXPECT_EQ(parseQtyInput(text), v.to_number<double>()) << c.stored;
        }
    }
}

// No position and an id missing from the roster ask for no password. One state goes through all
// the rows, so each choice also has to replace the answer of the choice before it.
TEST_F(StaffRules, APasswordIsAskedForOwnerAndAdministratorPositionsOnly)
{
    StaffFormArgs args{TovuApi(qs("loc-1")), qs("u-manager")};
    args.positions = Positions;
    StaffFormState s(args);
    const struct
    {
        std::optional<const char *> position;
        bool needs;
    } cases[] = {{std::nullopt, false},
                 {"pos-admin", true},
                 {"pos-owner", true},
                 {"pos-cashier", false},
                 {"pos-gone", false}};
    for (const auto &c : cases) {
        s.setPositionId(c.position ? std::optional<QString>(qs(*c.position)) : std::nullopt);
        EXPECT_EQ(s.needsPassword(), c.needs) << c.position.value_or("none");
    }
    // An empty password is not sent.
    s.setText("password", QString());
    EXPECT_FALSE(s.buildFields().contains("password"));
}

// An access type without a label shows its key, as "pos" does next to "Waiter". A position with
// neither list keeps an empty first part and a count of 0, so its separator stays, unlike in a
// member's second line.
TEST(PositionRules, TheSecondLineNamesTheAccessTypesAndCountsThePermissions)
{
    const PositionsL &t = positionsL(qs("en"));
    const struct
    {
        const char *position;
        const char *line;
    } cases[] = {
        {R"({"accessTypes":["office","kds"],"permissions":["a","b","c","d","e"]})",
         "Office, KDS · 5 permissions"},
        {R"({"accessTypes":["waiter","pos"]})", "Waiter, pos · 0 permissions"},
        {R"({})", " · 0 permissions"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(positionSubline(t, obj(c.position)), qs(c.line)) << c.position;
    EXPECT_EQ(accessLabel(positionsL(qs("ru")), qs("kds")), qs("KDS"));
    EXPECT_EQ(permissionLabel(t, qs("order.pay_to_waiter")),
              qs("Cash to waiter (no printer, settles at the till)"));
    // A permission without a text of its own shows its key, so it can still be told apart in the
    // form.
    EXPECT_EQ(permissionLabel(t, qs("messages.send")), qs("messages.send"));
}

// The note appears when the name is there and the access type is what is missing. A blank name
// also turns Save off, but brings no note, with or without an access type.
TEST(PositionRules, SaveNeedsANameAndAnAccessTypeAndTheNoteSaysSo)
{
    PositionFormState s(std::nullopt, {qs("menu.manage")});
    const struct
    {
        const char *name;
        bool office;
        bool canSave;
        bool note;
    } cases[] = {
        {"", false, false, false},
        {"   ", false, false, false},
        {"Бариста", false, false, true},
        {"Бариста", true, true, false},
        {"  ", true, false, false},
    };
    for (const auto &c : cases) {
        s.setName(qs(c.name));
        s.setAccess(qs("office"), c.office);
        EXPECT_EQ(s.canSave(), c.canSave) << c.name << c.office;
        EXPECT_EQ(s.showsAccessNote(), c.note) << c.name << c.office;
    }
}

TEST(PositionRules, TheFieldsKeepTheOrderKeysWereHeldOrAddedAndKeysTheServerDropped)
{
    const object held = obj(R"({"id":"pos-1","name":"Кассир","accessTypes":["till"],)"
                            R"("permissions":["legacy.key","order.pay"],"baseRole":"cashier"})");
    // "legacy.key" is held by the position but is not among the offered keys. It has to come back
    // in the fields, or saving another change would quietly take it away.
    PositionFormState s(held, {qs("order.pay"), qs("messages.send"), qs("cash.manage")});
    s.setName(qs("  Старший кассир "));
    // The access types start as till. Adding office gives till, office; switching till off leaves
    // office; switching it on again appends it, so the result is office, till.
    s.setAccess(qs("office"), true);
    s.setAccess(qs("till"), false);
    s.setAccess(qs("till"), true);
    // The permissions start as legacy.key, order.pay. The two added keys go to the end in the
    // order they were set, which is not the order they were offered in, and removing order.pay
    // leaves legacy.key, cash.manage, messages.send.
    s.setPermission(qs("cash.manage"), true);
    s.setPermission(qs("messages.send"), true);
    s.setPermission(qs("order.pay"), false);
    // The name comes back trimmed. The position's id and base role are not among the fields handed
    // back.
    EXPECT_EQ(show(s.fields()),
              qs(R"({"name":"Старший кассир","accessTypes":["office","till"],)"
                 R"("permissions":["legacy.key","cash.manage","messages.send"]})"));

    // No permission list from the server: a position can still be saved.
    PositionFormState bare(std::nullopt, {});
    bare.setName(qs("Повар"));
    bare.setAccess(qs("kds"), true);
    EXPECT_TRUE(bare.canSave());
    EXPECT_EQ(show(bare.fields()),
              qs(R"({"name":"Повар","accessTypes":["kds"],"permissions":[]})"));
}
