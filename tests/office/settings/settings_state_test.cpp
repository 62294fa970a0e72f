// The organisation and location settings page's state against the in-process stand-in: what it
// loads and in which order, the defaults, the bodies Save sends, the location switch and its
// question, the saved flag, and what each failing call leaves behind.

#include "api/api_test_fixture.h"

#include "i18n/settings_l10n.h"
#include "settings_screen.h"
#include "unsaved_guard.h"

#include <QSignalSpy>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;
using Field = SettingsState::Field;
using Choice = SettingsState::Choice;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QString SettingsRoute = QStringLiteral("/api/pos/:locationId/settings");
// The list and the single location are read on this same route and differ only by an id in the
// query. A fault on it therefore meets whichever of the two reads comes first.
const QString LocationsRoute = QStringLiteral("/api/pos/:locationId/locations");

class OrgSettingsTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        user.id = str("u-owner");
        user.name = str("Dilnoza Karimova");
        user.role = str("owner");
        user.permissions = {str("settings.manage")};
    }

    // Gives a state that hasn't loaded yet, for tests that set up faults or rights first or that
    // examine the load itself.
    std::unique_ptr<SettingsState> makeState()
    {
        auto state = std::make_unique<SettingsState>(TovuApi(server.locationId()), user);
        // The sync is replaced by a counter, so a test sees that a save asked for one without
        // running it. The counter belongs to the fixture and can be read after the state is gone.
        state->setSync([this]() -> QCoro::Task<> {
            ++syncs;
            co_return;
        });
        return state;
    }

    // A failed load is reported with its text, yet the state is still returned, so a test may go
    // on after the failure.
    std::unique_ptr<SettingsState> loaded()
    {
        auto state = makeState();
        await(state->load());
        EXPECT_FALSE(state->error().has_value())
            << state->error().value_or(QString()).toStdString();
        return state;
    }

    // The bodies of the writes sent since the last clear, without the actor.
    QList<std::pair<QString, std::string>> writes()
    {
        QList<std::pair<QString, std::string>> out;
        for (const standin::HttpRequest &r : server.http().requests()) {
            // Reads are skipped, so a test may look at the server through the client without
            // changing this list.
            if (r.method == u"GET")
                continue;
            // A copy without the actor, in the order sent (erase would move the last member).
            const boost::json::value sentBody = json::parse(r.body);
            boost::json::object body;
            for (const auto &kv : sentBody.as_object())
                if (kv.key() != "userId")
                    body[kv.key()] = kv.value();
            // The fourth section of the path is what follows the location:
            // "/api/pos/loc-1/settings" gives "settings", and with the method the entry becomes
            // "POST settings".
            out.append({r.method + u' ' + r.path.section(u'/', 4), json::serialize(body)});
        }
        return out;
    }

    // Takes the first request with that method, so the log has to be cleared before the save.
    // Without a match the object is empty, and reading a member of it with at() throws. The actor
    // is still in the body here.
    boost::json::object sent(const char *method)
    {
        for (const standin::HttpRequest &r : server.http().requests())
            if (r.method == QLatin1String(method))
                return json::parse(r.body).as_object();
        return {};
    }

    // Asks the server anew each time, so it shows what is stored and not what a state holds.
    boost::json::object serverLocation(const char *id)
    {
        TovuApi api(server.locationId());
        return await(api.locationCapabilities(str(id), user.id));
    }

    // Handed to the state when it is made; a test that changes the rights has to do so before
    // makeState.
    RosterUser user;
    int syncs = 0;
};

TEST_F(OrgSettingsTest, LoadsTheOrganisationThenTheListThenThePairedLocation)
{
    // The fixture's earlier requests are dropped, so the list below holds those of the load alone.
    server.http().clearRequests();
    auto state = loaded();
    QStringList asked;
    // The suffix " id" is what tells the read of one location from the read of the list, as both
    // have the same path.
    for (const standin::HttpRequest &r : server.http().requests())
        asked << r.method + u' ' + r.path.section(u'/', 4)
                     + (r.query.hasQueryItem(str("id")) ? str(" id") : QString());
    EXPECT_EQ(asked,
              (QStringList{str("GET settings"), str("GET locations"), str("GET locations id")}));
    EXPECT_EQ(state->selectedId(), server.locationId());
    EXPECT_EQ(state->locations().size(), 2);
    EXPECT_TRUE(state->locationLoaded());
    EXPECT_FALSE(state->busy());
    // The sample: the service charge of the venue, tips on, its own assortment off.
    EXPECT_EQ(state->field(Field::ServiceCharge), str("10"));
    EXPECT_TRUE(state->switchOn(str("tipsEnabled")));
    EXPECT_FALSE(state->switchOn(str("menuScoped")));
    // A location without a cook time shows an empty field, not a zero.
    EXPECT_EQ(state->field(Field::CookTime), QString());
}

// The right is checked before the first request. There is no retry, because a second attempt would
// meet the same missing right.
TEST_F(OrgSettingsTest, WithoutTheSettingsRightNothingIsAskedAndThereIsNoRetry)
{
    user.permissions = {str("menu.manage")};
    user.role = str("owner"); // owners get no exception
    server.http().clearRequests();
    auto state = makeState();
    await(state->load());
    EXPECT_TRUE(server.http().requests().isEmpty());
    EXPECT_EQ(state->error(), settingsL(state.get()).noSettingsAccess);
    EXPECT_FALSE(state->mayRetry());
    EXPECT_FALSE(state->canSave());
}

// Each case stores location settings, fakes the organisation's answer, loads and saves without any
// edit. What is sent then shows how missing and unknown values pass through the page.
TEST_F(OrgSettingsTest, MissingValuesTakeTheirDefaultsAndUnknownChoicesGoBackUnchanged)
{
    struct Case
    {
        const char *what;
        const char *org;      // the organisation object the server answers
        const char *location; // the settings stored on the paired location first
        // On unless the stored value is exactly false: both a missing member and the text "no"
        // count as on.
        bool alerts;
        const char *sentOrg;      // members of the organisation body that must be sent
        const char *sentLocation; // members of the location body
    };
    const Case cases[] = {
        {"nothing stored",
         "{}",
         "{}",
         true,
         R"({"orgName":"","orgLogo":"","currency":"UZS","serviceChargePercent":0,"bonusPercent":0,"bonusMaxPayment":0,"alertsEnabled":true,"telegramChatId":"","alertDiscountAbove":0})",
         R"({"venueType":null,"defaultCookTimeMinutes":null,"displayLocale":null,"yandexCommissionPercent":0,"ownDeliveryCommissionPercent":0,"ofdProvider":null,"fiscalModuleId":""})"},
        {"alerts off only when false",
         R"({"alertsEnabled":false})",
         "{}",
         false,
         R"({"alertsEnabled":false})",
         "{}"},
        {"alerts as a text count as on",
         R"({"alertsEnabled":"no"})",
         "{}",
         true,
         R"({"alertsEnabled":true})",
         "{}"},
        {"choices the page does not know",
         R"({"currency":"GBP"})",
         R"({"venueType":"food_truck","displayLocale":"kk","ofdProvider":"other"})",
         true,
         R"({"currency":"GBP"})",
         R"({"venueType":"food_truck","displayLocale":"kk","ofdProvider":"other"})"},
        {"known choices",
         R"({"currency":"EUR","serviceChargePercent":12.5})",
         R"({"venueType":"bar","displayLocale":"uz","ofdProvider":"epos","defaultCookTimeMinutes":20})",
         true,
         R"({"currency":"EUR","serviceChargePercent":12.5})",
         R"({"venueType":"bar","displayLocale":"uz","ofdProvider":"epos","defaultCookTimeMinutes":20})"},
    };
    for (const Case &c : cases) {
        TovuApi api(server.locationId());
        // A fresh location settings object: the switches of the sample, nothing else.
        boost::json::object reset{{"venueType", nullptr},
                                  {"displayLocale", nullptr},
                                  {"ofdProvider", nullptr},
                                  {"defaultCookTimeMinutes", nullptr}};
        // Kept in a named variable because the loop goes over a reference into it; a temporary in
        // the loop header could be destroyed before the first step.
        const boost::json::value stored = json::parse(c.location);
        for (const auto &kv : stored.as_object())
            reset[kv.key()] = kv.value();
        await(api.saveLocationCapabilities(server.locationId(), reset, user.id));
        // Only the next read of the organisation is replaced, so this has to stand directly before
        // the load.
        answerOnce(str("GET"), SettingsRoute, 200, QByteArray(c.org));
        auto state = loaded();
        EXPECT_EQ(state->alertsEnabled(), c.alerts) << c.what;
        // Dropped after the load, so that sent() finds the requests of this save.
        server.http().clearRequests();
        await(state->save());
        const boost::json::object org = sent("POST");
        const boost::json::value wantOrg = json::parse(c.sentOrg);
        // Only the members a case names are compared; "{}" checks nothing. An unknown currency
        // such as "GBP" has to come back as it was, while a missing one becomes "UZS".
        for (const auto &kv : wantOrg.as_object())
            EXPECT_EQ(json::serialize(org.at(kv.key())), json::serialize(kv.value()))
                << c.what << ": " << std::string(kv.key());
        // The location's settings are nested in the body, beside the id of the location they
        // belong to.
        const boost::json::object location
            = json::asObject(sent("PATCH").at("capabilities"), "capabilities");
        const boost::json::value wantLocation = json::parse(c.sentLocation);
        for (const auto &kv : wantLocation.as_object())
            EXPECT_EQ(json::serialize(location.at(kv.key())), json::serialize(kv.value()))
                << c.what << ": " << std::string(kv.key());
    }
}

// Every text is tried in two fields of the organisation and one of the location, so both bodies
// are covered.
TEST_F(OrgSettingsTest, NumbersAreReadWithAPointOrACommaAndAnUnreadableOneBlocksSave)
{
    struct Case
    {
        const char *typed;
        const char *sent; // none: the field's message, nothing sent
    };
    // A comma serves as the decimal point, spaces are cut, and an empty field means 0. "1,2,3" has
    // one separator too many, and 1e999 is beyond the range of a double, so it is refused like a
    // word.
    for (const Case &c : {Case{"12,5", "12.5"},
                          Case{" 7 ", "7"},
                          Case{"", "0"},
                          Case{"0.25", "0.25"},
                          Case{"abc", nullptr},
                          Case{"1,2,3", nullptr},
                          Case{"1e999", nullptr}}) {
        for (const Field f : {Field::ServiceCharge, Field::BonusPercent, Field::YandexCommission}) {
            // A new page for each pair, so a field error from one round can't block the save of
            // the next.
            auto state = loaded();
            state->setField(f, str(c.typed));
            server.http().clearRequests();
            await(state->save());
            const std::string label = std::string(c.typed) + " in field " + std::to_string(int(f));
            // The save is called although canSave is false: it has to refuse by itself, and
            // neither of the two bodies may go out, not even the one without the bad number.
            if (!c.sent) {
                EXPECT_EQ(state->fieldError(f), settingsL(state.get()).enterNumber) << label;
                EXPECT_FALSE(state->canSave()) << label;
                EXPECT_TRUE(writes().isEmpty()) << label;
                EXPECT_FALSE(state->saved()) << label;
                continue;
            }
            EXPECT_EQ(state->fieldError(f), QString()) << label;
            const boost::json::value want = json::parse(c.sent);
            // The commission travels with the location, in the PATCH; the other two belong to the
            // organisation, in the POST.
            const boost::json::value got
                = f == Field::YandexCommission
                      ? json::asObject(sent("PATCH").at("capabilities"), "c")
                            .at("yandexCommissionPercent")
                      : sent("POST").at(f == Field::ServiceCharge ? "serviceChargePercent"
                                                                  : "bonusPercent");
            // Compared as doubles, so 7 is equal whether it was sent as an integer or as a
            // floating value.
            EXPECT_EQ(got.to_number<double>(), want.to_number<double>()) << label;
        }
    }
}

// Unlike the other numbers, a blank cook time is sent as null and not as 0, so "no value" stays
// distinct from zero minutes.
TEST_F(OrgSettingsTest, TheCookTimeIsAWholeNumberOrNull)
{
    struct Case
    {
        const char *typed;
        const char *sent;
    };
    for (const Case &c :
         {Case{"", "null"}, Case{"  ", "null"}, Case{"15", "15"}, Case{" 15 ", "15"}}) {
        auto state = loaded();
        state->setField(Field::CookTime, str(c.typed));
        server.http().clearRequests();
        await(state->save());
        EXPECT_EQ(
            json::serialize(
                json::asObject(sent("PATCH").at("capabilities"), "c").at("defaultCookTimeMinutes")),
            c.sent)
            << c.typed;
        // Read back from the server, to show that it took over the null as well and didn't skip
        // it.
        EXPECT_EQ(json::serialize(serverLocation("loc-1").at("defaultCookTimeMinutes")), c.sent)
            << c.typed;
    }
}

TEST_F(OrgSettingsTest, SaveSendsBothObjectsInTheirOrderThenSyncs)
{
    auto state = loaded();
    // Texts are trimmed on the way out, here and in the fiscal module's id below.
    state->setField(Field::OrgName, str("  Tovu Group  "));
    state->setField(Field::ServiceCharge, str("12,5"));
    state->setField(Field::CookTime, str("15"));
    state->setField(Field::FiscalModuleId, str(" VR-1 "));
    state->setChoice(Choice::VenueType, boost::json::value("cafe"));
    state->setSwitch(str("tipsEnabled"), false);
    state->setSwitch(str("dirtyTableStatus"), true);
    // The setters come before this and the save after it, so the log holds nothing but the save.
    server.http().clearRequests();
    await(state->save());
    // The bodies are compared as text, so the order of their members counts too. Switches that
    // weren't touched are sent as well: the location's settings go out whole, not as a list of
    // changes.
    const QList<std::pair<QString, std::string>> want{
        {str("POST settings"),
         R"({"orgName":"Tovu Group","orgLogo":"","currency":"UZS","serviceChargePercent":12.5,"bonusPercent":3,"bonusMaxPayment":50,"alertsEnabled":true,"telegramChatId":"","alertDiscountAbove":20})"},
        {str("PATCH locations"),
         R"({"id":"loc-1","capabilities":{"venueType":"cafe","defaultCookTimeMinutes":15,"displayLocale":null,"yandexCommissionPercent":0,"ownDeliveryCommissionPercent":0,"ofdProvider":null,"fiscalModuleId":"VR-1","tableService":true,"waiterMode":true,"kdsEnabled":true,"reservationsEnabled":true,"dirtyTableStatus":true,"tipsEnabled":false,"requireTable":false,"payBeforePreparation":false,"menuScoped":false,"ownDeliveryEnabled":true,"waiterCashEnabled":true,"roundTotals":false}})"}};
    EXPECT_EQ(writes(), want);
    // One sync for the whole save, not one for each of the two writes.
    EXPECT_EQ(syncs, 1);
    // The stand-in keeps what was sent.
    const boost::json::object location = serverLocation("loc-1");
    EXPECT_FALSE(location.at("tipsEnabled").as_bool());
    EXPECT_EQ(json::qstr(location.at("venueType").as_string()), str("cafe"));
    TovuApi api(server.locationId());
    const boost::json::object org = await(api.orgSettings(user.id));
    EXPECT_EQ(org.at("serviceChargePercent").to_number<double>(), 12.5);
    EXPECT_EQ(json::qstr(org.at("orgName").as_string()), str("Tovu Group"));
}

// A successful save has three effects: the saved flag rises for a moment, rebased is sent once,
// and the snapshot has no changed location part any more.
TEST_F(OrgSettingsTest, SavedShowsForALittleWhileAndTheGuardTakesThePageAsSaved)
{
    auto state = loaded();
    QSignalSpy rebased(state.get(), &SettingsState::rebased);
    state->setSwitch(str("tipsEnabled"), false);
    const QVariant edited = state->snapshot();
    // The second entry of the snapshot is the location's part, and it is valid only while it
    // differs from the values that were loaded or saved last.
    EXPECT_TRUE(edited.toList().at(1).isValid());
    await(state->save());
    EXPECT_TRUE(state->saved());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(rebased.count(), 1);
    // The location part now equals its baseline: nothing of it counts as a change.
    EXPECT_FALSE(state->snapshot().toList().at(1).isValid());
    // Nothing else happens in between, so the flag has to fall by itself.
    EXPECT_TRUE(waitUntil([&] { return !state->saved(); }, 3s));
}

// Staying keeps both the location and the edit; discarding drops the edit and shows the values of
// the other location. Without an edit the question must not come up.
TEST_F(OrgSettingsTest, ChoosingAnotherLocationAsksOnlyOverUnsavedEdits)
{
    struct Case
    {
        const char *what;
        bool toggle;  // Tips toggled before the switch
        bool discard; // the answer to the question
        bool asked;
        const char *selected;
        bool tipsOn;
    };
    for (const Case &c : {Case{"edited, stay", true, false, true, "loc-1", false},
                          Case{"edited, discard", true, true, true, "loc-2", true},
                          Case{"no edits", false, false, false, "loc-2", true}}) {
        auto state = loaded();
        int asks = 0;
        // Stands in for the dialog: it counts the questions and gives the case's answer at once.
        state->setAskDiscard([&asks, discard = c.discard]() -> QCoro::Task<bool> {
            ++asks;
            co_return discard;
        });
        if (c.toggle)
            state->setSwitch(str("tipsEnabled"), false);
        const int revision = state->revision();
        // Taken after the toggle, so it is the snapshot of an untouched page only in the case
        // without an edit.
        const QVariant before = state->snapshot();
        await(state->chooseLocation(str("loc-2")));
        EXPECT_TRUE(waitUntil([&] { return state->locationLoaded(); }, 5s)) << c.what;
        EXPECT_EQ(asks, c.asked ? 1 : 0) << c.what;
        EXPECT_EQ(state->selectedId(), str(c.selected)) << c.what;
        // Tips are on again after a discard because loc-2 brings its own value; after staying they
        // are still off, as the user left them.
        EXPECT_EQ(state->switchOn(str("tipsEnabled")), c.tipsOn) << c.what;
        // When the user stays, the revision has to rise by one although the location doesn't
        // change. In the other two cases it must not rise.
        EXPECT_EQ(state->revision(), revision + (c.asked && !c.discard ? 1 : 0)) << c.what;
        if (!c.toggle) {
            // A location that was only chosen isn't an edit: the snapshot has to be equal before
            // and after.
            EXPECT_TRUE(sameValueTree(state->snapshot(), before)) << c.what;
        }
        EXPECT_EQ(state->selectedName(),
                  c.selected == std::string("loc-2") ? std::optional(str("Cafe Tovu, Yunusabad"))
                                                     : state->selectedName())
            << c.what;
    }
}

TEST_F(OrgSettingsTest, OneLocationSavesThatLocation)
{
    // The list is the first read on this route, so the one replaced answer goes to it, and the
    // location itself is then read as usual.
    answerOnce(
        str("GET"), LocationsRoute, 200, R"({"locations":[{"id":"loc-1","name":"Cafe Tovu"}]})");
    auto state = loaded();
    EXPECT_EQ(state->locations().size(), 1);
    EXPECT_EQ(state->selectedName(), str("Cafe Tovu"));
    state->setSwitch(str("requireTable"), true);
    server.http().clearRequests();
    await(state->save());
    // The location is written even when there is no other to choose: one write for the
    // organisation and one for loc-1.
    ASSERT_EQ(writes().size(), 2);
    EXPECT_TRUE(serverLocation("loc-1").at("requireTable").as_bool());
}

TEST_F(OrgSettingsTest, ALocationNotLoadedSendsTheOrganisationOnly)
{
    auto state = loaded();
    // The other location's read fails: the card keeps the paired one's values, unsent.
    answerOnce(str("GET"), LocationsRoute, 500, "{}");
    QSignalSpy failed(state.get(), &SettingsState::failed);
    // There are no edits, so no question is asked and the failing read is reached directly.
    await(state->chooseLocation(str("loc-2")));
    EXPECT_EQ(failed.count(), 1);
    // The choice has moved to loc-2 while the values shown are still those of loc-1. A PATCH now
    // would write the settings of one location into the other, which is what the unset loaded flag
    // prevents.
    EXPECT_EQ(state->selectedId(), str("loc-2"));
    EXPECT_FALSE(state->locationLoaded());
    server.http().clearRequests();
    await(state->save());
    // The organisation doesn't depend on the location, so its part can still be saved.
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().first().first, str("POST settings"));
}

// Refused, failing and malformed answers of each call: the error view or a toast, with the
// server's text of a refusal, and what was typed kept.
TEST_F(OrgSettingsTest, EveryFailingCallShowsItsErrorAndKeepsWhatWasTyped)
{
    struct Answer
    {
        const char *what;
        int status;
        const char *body;
        bool refusal;    // the server's text is shown
        bool writesFail; // a write's answer is not read, so only its status counts
    };
    // Only the first answer carries a text meant for the user. The others end in the general
    // message, even though two of them come with status 200.
    const Answer answers[] = {{"refused", 403, R"({"error":"Нет доступа к точке"})", true, true},
                              {"server error", 500, "{}", false, true},
                              {"malformed", 200, "{not json", false, true},
                              {"wrong shape", 200, "[1,2]", false, false}};
    struct Call
    {
        const char *what;
        const char *method;
        // The location is read second on its route, so the list has to be let through before the
        // fault can meet it.
        int skip;     // requests of that route answered by the stand-in first
        bool load;    // a failure of the load: the error view
        bool refuses; // a refusal comes with the server's text (a list read fails plainly)
    };
    // A failure of the first two reads leaves no page to show and goes to the error view. From the
    // third on the organisation is there, so the page stays and a toast is enough.
    const Call calls[] = {{"organisation", "GET settings", 0, true, true},
                          {"list", "GET locations", 0, true, false},
                          {"location", "GET locations", 1, false, true},
                          {"save organisation", "POST settings", 0, false, true},
                          {"save location", "PATCH locations", 0, false, true}};
    for (const Call &call : calls)
        for (const Answer &a : answers) {
            const std::string label = std::string(call.what) + ", " + a.what;
            const QString method = str(call.method).section(u' ', 0, 0);
            const QString route
                = str(call.method).endsWith(u"settings") ? SettingsRoute : LocationsRoute;
            const bool writesCall = method != u"GET";
            // Five calls with four answers make twenty pairs; the two that would give a write an
            // answer of the wrong shape are left out, which leaves eighteen.
            if (writesCall && !a.writesFail)
                continue;
            auto state = makeState();
            QSignalSpy failed(state.get(), &SettingsState::failed);
            // A write needs a loaded page. For the reads the load itself is what is tested, so it
            // must not run before the fault is set.
            if (writesCall)
                await(state->load());
            // The list goes first: answered plainly, the fault then meets the location's read.
            if (call.skip)
                answerOnce(str("GET"),
                           LocationsRoute,
                           200,
                           R"({"locations":[{"id":"loc-1","name":"Cafe Tovu"}]})");
            // Set after the list's plain answer, so it is used after it, and good for a single
            // request.
            server.http().setFault(method,
                                   route,
                                   Fault{.status = a.status == 200 ? 0 : a.status,
                                         .body = QByteArray(a.body),
                                         .times = 1});
            if (!writesCall) {
                await(state->load());
            } else {
                state->setField(Field::OrgName, str("Typed name"));
                state->setSwitch(str("tipsEnabled"), false);
                await(state->save());
            }
            // A fault that wasn't used would otherwise meet the first request of the next pair.
            server.http().clearFaults();
            // The server's text needs both a refusal and a call that passes it on. A refused list
            // therefore shows the general message, although its body has a text.
            const QString shown = a.refusal && call.refuses ? str("Нет доступа к точке")
                                                            : settingsL(state.get()).noConnection;
            EXPECT_FALSE(state->busy()) << label;
            if (call.load) {
                EXPECT_EQ(state->error(), shown) << label;
                EXPECT_TRUE(state->mayRetry()) << label;
                // This holds for the list as well: the organisation was read by then, but a load
                // that broke off must not leave half a page behind.
                EXPECT_FALSE(state->org().has_value()) << label;
                continue;
            }
            // The page stays usable: a toast, the typed values kept and still unsaved.
            ASSERT_EQ(failed.count(), 1) << label;
            EXPECT_EQ(failed.first().first().toString(), shown) << label;
            EXPECT_FALSE(state->error().has_value()) << label;
            EXPECT_TRUE(state->org().has_value()) << label;
            if (writesCall) {
                EXPECT_EQ(state->field(Field::OrgName), str("Typed name")) << label;
                EXPECT_FALSE(state->switchOn(str("tipsEnabled"))) << label;
                EXPECT_FALSE(state->saved()) << label;
                // The location still counts as changed, whichever of the two writes failed, so
                // leaving the page would ask.
                EXPECT_TRUE(state->snapshot().toList().at(1).isValid()) << label;
            }
        }
}

// The two writes are not one transaction: the first stays stored when the second is refused. The
// page then has to go on treating its edits as unsaved, so that a second save can send them again.
TEST_F(OrgSettingsTest, AnOrganisationStoredAndALocationRefusedLeavesTheLocationUnsaved)
{
    auto state = loaded();
    QSignalSpy rebased(state.get(), &SettingsState::rebased);
    QSignalSpy failed(state.get(), &SettingsState::failed);
    state->setField(Field::ServiceCharge, str("15"));
    state->setSwitch(str("tipsEnabled"), false);
    // Only the PATCH is refused; the POST before it goes through.
    server.http().setFault(
        str("PATCH"),
        LocationsRoute,
        Fault{.status = 400, .body = QByteArray(R"({"error":"Точка закрыта"})"), .times = 1});
    await(state->save());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), str("Точка закрыта"));
    // No rebase, no saved flag and no sync after half a save. A rebase here would make the guard
    // forget the refused edit.
    EXPECT_EQ(rebased.count(), 0);
    EXPECT_FALSE(state->saved());
    EXPECT_EQ(syncs, 0);
    TovuApi api(server.locationId());
    // The organisation's new value is not taken back after the refusal.
    EXPECT_EQ(await(api.orgSettings(user.id)).at("serviceChargePercent").to_number<double>(), 15);
    EXPECT_TRUE(serverLocation("loc-1").at("tipsEnabled").as_bool());
    EXPECT_TRUE(state->snapshot().toList().at(1).isValid());
}

} // namespace

namespace {

// The stand-in keeps a location's whole settings object, and a body it refuses changes nothing.
TEST_F(OrgSettingsTest, TheStandInTakesPlainSettingsValuesAndRefusesNestedOnesWhole)
{
    TovuApi api(server.locationId());
    struct Case
    {
        const char *what;
        const char *body;
        bool stored;
    };
    // The order matters: the first body is stored, and the two refused ones must leave its values
    // untouched, so the same three checks hold after each of them.
    for (
        const Case &c :
        {Case{
             "plain values",
             R"({"tipsEnabled":false,"venueType":"bar","defaultCookTimeMinutes":null,"yandexCommissionPercent":7.5})",
             true},
         Case{"a nested value", R"({"tipsEnabled":true,"venueType":{"kind":"bar"}})", false},
         Case{"a list", R"({"tipsEnabled":true,"displayLocale":["ru"]})", false}}) {
        // The outcome is taken as a value, so a refusal is a result to compare and not an
        // exception that would end the test.
        const Outcome got = outcomeOf(
            api.saveLocationCapabilities(str("loc-2"), json::parse(c.body).as_object(), user.id));
        EXPECT_EQ(got.kind, c.stored ? Kind::Ok : Kind::Rejected) << c.what;
        const boost::json::object location = serverLocation("loc-2");
        // The refused bodies would have switched Tips back on.
        EXPECT_FALSE(location.at("tipsEnabled").as_bool()) << c.what;
        EXPECT_EQ(json::qstr(location.at("venueType").as_string()), str("bar")) << c.what;
        EXPECT_TRUE(location.at("defaultCookTimeMinutes").is_null()) << c.what;
    }
}

} // namespace

namespace {

// Once started, a save has to run to its end without its state: the organisation, the location and
// the sync. It must not reach back into the deleted object for the second write.
TEST_F(OrgSettingsTest, APageClosedDuringTheSaveStillStoresBothParts)
{
    auto state = loaded();
    state->setField(Field::ChatId, str("-100200"));
    state->setSwitch(str("tipsEnabled"), false);
    // The delay keeps the first write open, so the state is deleted before the location's turn has
    // come.
    server.http().setFault(str("POST"), SettingsRoute, Fault{.delayMs = 200, .times = 1});
    QCoro::Task<> saving = state->save();
    // The task is held outside the state, so deleting the state doesn't end it.
    state.reset();
    await(std::move(saving));
    EXPECT_FALSE(serverLocation("loc-1").at("tipsEnabled").as_bool());
    TovuApi api(server.locationId());
    EXPECT_EQ(json::qstr(await(api.orgSettings(user.id)).at("telegramChatId").as_string()),
              str("-100200"));
    // The sync is still asked for, although the page that began the save is gone.
    EXPECT_EQ(syncs, 1);
}

} // namespace

namespace {

// The opposite of the save: a load serves only its page, so it stops after the request that was
// already on its way.
TEST_F(OrgSettingsTest, APageClosedDuringTheLoadAsksNothingMore)
{
    server.http().clearRequests();
    server.http().setFault(str("GET"), SettingsRoute, Fault{.delayMs = 100, .times = 1});
    bool answered = false;
    // Connected before the load begins, so the handled request can't be missed.
    QObject::connect(&server.http(),
                     &standin::HttpServer::requestHandled,
                     &server.http(),
                     [&](const QString &, const QString &path, int) {
                         answered = answered || path.endsWith(u"/settings");
                     });
    auto state = makeState();
    QCoro::Task<> loading = state->load();
    state.reset();
    await(std::move(loading));
    // The load may end before the server has answered, so the answer is awaited separately;
    // counting earlier would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return answered; }, 5s));
    // The answer arrives for a page that is gone: nothing else is read.
    waitUntil([] { return false; }, 100ms);
    // The condition in the wait above never comes true; it only lets events run for 100 ms, in
    // which a further read would show up. A complete load makes three requests, this one must stop
    // at the first.
    EXPECT_EQ(server.http().requests().size(), 1);
}

} // namespace
