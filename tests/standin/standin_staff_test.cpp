// The stand-in's staff records through the real client: the owner holds every permission key, and
// the PIN check reads the office's staff list, so a member added or changed in the office signs in
// at once with the access of the position.

#include "api/office_api_test_support.h"

#include "api_records.h"

namespace tovu::test {

using boost::json::array;
using boost::json::object;

namespace {

class StandinStaff : public ApiFixture
{
protected:
    TovuApi api{QStringLiteral("loc-1")};

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return test::await(std::move(task));
    }

    // A change of the member `id`: the fields of `fields` with the id.
    object change(const QString &id, const char *fields)
    {
        object o = obj(fields);
        o["id"] = json::jstr(id);
        return o;
    }

    VerifyPinResult pin(const char *digits) { return run(api.verifyPinOnly(qs(digits))); }

    QString created(const char *body)
    {
        return json::requiredString(run(api.createStaff(obj(body), U)), "id");
    }
};

TEST_F(StandinStaff, TheOwnerAndTheHeadManagerHoldEveryKeyTheServerOffers)
{
    const QStringList every = json::stringsOrEmpty(run(api.positionsData(U)), "allPermissions");
    // The keys the client checks beyond the positions editor's labels are offered too.
    for (const char *key : {"refund.unlinked", "messages.send", "shift.manage", "order.pay"})
        EXPECT_TRUE(every.contains(qs(key))) << key;

    for (const char *digits : {"1111", "6666"}) {
        const VerifyPinResult r = pin(digits);
        ASSERT_TRUE(r.ok && r.user) << digits;
        // Every key offered, and the sample's own that no position is offered (undoing a count).
        const QStringList held = RosterUser::fromJson(*r.user).permissions;
        for (const QString &key : every)
            EXPECT_TRUE(held.contains(key)) << digits << " " << key.toStdString();
    }
    const RosterUser owner = RosterUser::fromJson(*pin("1111").user);
    for (const char *key : {"shift.manage", "order.pay", "menu.manage"})
        EXPECT_TRUE(owner.has(qs(key))) << key;
}

TEST_F(StandinStaff, AMemberAddedInTheOfficeSignsInWithThePositionsAccess)
{
    EXPECT_EQ(pin("7777").error, qs("wrong-pin"));
    const QString id = created(
        R"({"name":"Nodira Azimova","phone":"+998 90 777","pinCode":"7777","positionId":"pos-cashier"})");

    const VerifyPinResult r = pin("7777");
    ASSERT_TRUE(r.ok && r.user) << r.error.value_or(QString()).toStdString();
    const RosterUser nodira = RosterUser::fromJson(*r.user);
    EXPECT_EQ(nodira.id, id);
    EXPECT_EQ(nodira.name, qs("Nodira Azimova"));
    EXPECT_EQ(nodira.positionName, qs("Кассир"));
    EXPECT_EQ(nodira.accessTypes, QStringList{qs("till")});
    EXPECT_TRUE(nodira.has(qs("order.pay")));
    EXPECT_FALSE(nodira.has(qs("staff.manage")));
    EXPECT_FALSE(r.user->contains("pinCode"));
    bool listed = false;
    for (const auto &u : run(api.fetchRoster()))
        listed |= json::optionalString(u.as_object(), "id") == id;
    EXPECT_TRUE(listed);

    // A new PIN replaces the old one at once; a member taken off the staff no longer signs in.
    run(api.updateStaff(change(id, R"({"pinCode":"7878"})"), U));
    EXPECT_EQ(pin("7777").error, qs("wrong-pin"));
    EXPECT_TRUE(pin("7878").ok);
    run(api.updateStaff(change(id, R"({"active":false})"), U));
    EXPECT_EQ(pin("7878").error, qs("wrong-pin"));
}

TEST_F(StandinStaff, APinNamesOnePersonAndAMemberWithoutAPositionHasNoAccess)
{
    const struct
    {
        const char *label;
        const char *body;
        int status;
    } refused[] = {
        {"a PIN another member holds",
         R"({"name":"Twin","phone":"1","pinCode":"3333","positionId":"pos-waiter"})",
         409},
        {"an unknown position",
         R"({"name":"Ghost","phone":"1","pinCode":"8181","positionId":"pos-none"})",
         404},
        {"three digits", R"({"name":"Short","phone":"1","pinCode":"818"})", 400},
    };
    for (const auto &c : refused) {
        const Outcome o = outcomeOf(api.createStaff(obj(c.body), U));
        EXPECT_EQ(o.kind, Kind::Rejected) << c.label << ": " << o.describe();
        EXPECT_EQ(o.status, c.status) << c.label;
    }
    EXPECT_EQ(pin("3333").user->at("id"), boost::json::value("u-cashier"));
    EXPECT_EQ(pin("8181").error, qs("wrong-pin"));

    created(R"({"name":"Trainee","phone":"1","pinCode":"8282","positionId":null})");
    EXPECT_EQ(pin("8282").error, qs("no-access"));
}

TEST_F(StandinStaff, AMembersAccessFollowsTheirPositionWhenTheOfficeChangesIt)
{
    const QString id
        = created(R"({"name":"Nodira","phone":"1","pinCode":"7777","positionId":"pos-waiter"})");
    EXPECT_FALSE(RosterUser::fromJson(*pin("7777").user).has(qs("cash.manage")));
    run(api.updateStaff(change(id, R"({"positionId":"pos-cashier"})"), U));
    EXPECT_TRUE(RosterUser::fromJson(*pin("7777").user).has(qs("cash.manage")));

    // The position itself changed: its members follow.
    const Outcome saved = outcomeOf(api.updatePosition(
        obj(R"({"id":"pos-cashier","name":"Кассир","baseRole":"cashier","accessTypes":["till"],"permissions":["order.pay"]})"),
        U));
    ASSERT_EQ(saved.kind, Kind::Ok) << saved.describe();
    EXPECT_FALSE(RosterUser::fromJson(*pin("7777").user).has(qs("cash.manage")));
}

} // namespace

} // namespace tovu::test
