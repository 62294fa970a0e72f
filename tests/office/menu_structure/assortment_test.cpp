// The assortment's rules without its widgets: the ticks and their count against the baseline, the
// category box's three states and what it ticks under a search, a card's row model, the save and
// its button's word, the leave rules and the closing guard, and malformed answers.

#include "api/api_test_fixture.h"

#include "assortment_screen.h"
#include "i18n/assortment_l10n.h"
#include "offline_store.h"

#include <QAbstractItemModelTester>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

RosterUser manager(bool mayManage = true)
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs(mayManage ? "manager" : "owner");
    if (mayManage)
        u.permissions << qs("menu.manage");
    return u;
}

// Two categories of three products and one, an inactive product, and an assigned id that no
// product carries (sold here under an older menu).
const char *Categories = R"([{"id":"c-drinks","name":"Напитки"},{"id":"c-food","name":"Еда"},
                            {"id":"c-empty","name":"Пусто"}])";
const char *Products = R"([
    {"id":"p-tea","name":"Чай","categoryId":"c-drinks"},
    {"id":"p-latte","name":"Латте","categoryId":"c-drinks"},
    {"id":"p-kvass","name":"Квас","categoryId":"c-drinks","isActive":false},
    {"id":"p-plov","name":"Плов","categoryId":"c-food"}])";

class MenuAssortmentFixture : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
        object &office = server.state().at("office").as_object();
        office["categories"] = json::parse(Categories);
        office["products"] = json::parse(Products);
        server.state().at("officeState").as_object()["assortment"]
            = json::parse(R"(["p-tea","p-old","p-plov"])");
        state.setStartSync([this] { ++syncs; });
        QObject::connect(
            &state, &AssortmentState::toast, [this](const QString &m) { toasts << m; });
    }

    void loadSet()
    {
        await(state.load());
        ASSERT_TRUE(state.result().has_value());
    }

    // A save the stand-in refuses after a while; `done` turns true at its end.
    void startSlowFailingSave(bool &done)
    {
        server.http().setFault(
            qs("PUT"),
            qs("/api/pos/:locationId/assortment"),
            standin::Fault{.status = 503, .delayMs = 200, .body = QByteArray("{}")});
        [](AssortmentState *s, bool &done) -> QCoro::Task<> {
            co_await s->save();
            done = true;
        }(&state, done);
    }

    QString bodyIds()
    {
        return QString::fromStdString(json::serialize(lastBody().at("productIds")));
    }

    AssortmentState state{TovuApi(server.locationId()), manager()};
    int syncs = 0;
    QStringList toasts;
};

} // namespace

TEST_F(MenuAssortmentFixture, TicksCountAgainstTheBaselineAndUnknownIdsAreKept)
{
    ASSERT_NO_FATAL_FAILURE(loadSet());
    EXPECT_EQ(state.selection(), (QStringList{qs("p-tea"), qs("p-old"), qs("p-plov")}));
    EXPECT_EQ(state.changes(), 0);
    EXPECT_FALSE(state.canSave());

    // A tick and its untick leave nothing to save.
    state.toggle(qs("p-latte"));
    EXPECT_EQ(state.changes(), 1);
    state.toggle(qs("p-latte"));
    EXPECT_EQ(state.changes(), 0);
    EXPECT_FALSE(state.canSave());

    // Both directions count; the order is the order of the ticks.
    state.toggle(qs("p-tea"));
    state.toggle(qs("p-kvass"));
    state.toggle(qs("p-tea"));
    EXPECT_EQ(state.changes(), 1);
    EXPECT_EQ(state.selection(),
              (QStringList{qs("p-old"), qs("p-plov"), qs("p-kvass"), qs("p-tea")}));
    state.toggle(qs("p-plov"));
    EXPECT_EQ(state.changes(), 2);

    // The whole set goes, the id no product carries included, then the server's set is the base.
    await(state.save());
    EXPECT_EQ(bodyIds(), qs(R"(["p-old","p-kvass","p-tea"])"));
    EXPECT_TRUE(state.saved());
    EXPECT_EQ(syncs, 1);
    // The stand-in keeps the products it knows.
    EXPECT_EQ(state.selection(), (QStringList{qs("p-kvass"), qs("p-tea")}));
    EXPECT_EQ(state.changes(), 0);
    EXPECT_FALSE(state.canSave());
}

TEST_F(MenuAssortmentFixture, TheCategoryBoxHasThreeStatesAndTicksWhatTheSearchShows)
{
    ASSERT_NO_FATAL_FAILURE(loadSet());
    struct Step
    {
        const char *query;
        Qt::CheckState before;
        Qt::CheckState after;
        qsizetype ticked;
        qsizetype total;
    };
    // Some ticked → all; all → none; a search narrows what the box counts and touches.
    const Step steps[] = {
        {"", Qt::PartiallyChecked, Qt::Checked, 3, 3},
        {"", Qt::Checked, Qt::Unchecked, 0, 3},
        {"  ЛАТ ", Qt::Unchecked, Qt::Checked, 1, 1},
        {"  ЛАТ ", Qt::Checked, Qt::Unchecked, 0, 1},
    };
    for (const Step &s : steps) {
        state.setQuery(qs(s.query));
        EXPECT_EQ(state.tick(qs("c-drinks")), s.before) << s.query;
        state.tapCategory(qs("c-drinks"));
        EXPECT_EQ(state.tick(qs("c-drinks")), s.after) << s.query;
        EXPECT_EQ(state.tickedOf(qs("c-drinks")), std::pair(s.ticked, s.total)) << s.query;
    }
    // The search's box left the others alone: tea went with the second step only.
    state.setQuery(QString());
    EXPECT_FALSE(state.isSelected(qs("p-tea")));
    EXPECT_FALSE(state.isSelected(qs("p-latte")));

    // A search unfolds every card and a header tap does not fold it; without one the taps do.
    state.setQuery(qs("плов"));
    EXPECT_TRUE(state.isUnfolded(qs("c-drinks")));
    state.toggleExpanded(qs("c-drinks"));
    EXPECT_TRUE(state.isUnfolded(qs("c-drinks")));
    EXPECT_TRUE(state.visibleIn(qs("c-drinks")).isEmpty());
    EXPECT_TRUE(state.anyVisible());
    state.setQuery(qs("нет такого"));
    EXPECT_FALSE(state.anyVisible());
    state.setQuery(QString());
    EXPECT_FALSE(state.isUnfolded(qs("c-drinks")));
    state.toggleExpanded(qs("c-drinks"));
    EXPECT_TRUE(state.isUnfolded(qs("c-drinks")));
    // A category without products has none to show.
    EXPECT_TRUE(state.visibleIn(qs("c-empty")).isEmpty());
    EXPECT_EQ(state.tick(qs("c-empty")), Qt::Unchecked);
}

TEST_F(MenuAssortmentFixture, SavingLocksTheTicksAndAFailureKeepsTheCount)
{
    ASSERT_NO_FATAL_FAILURE(loadSet());
    state.toggle(qs("p-latte"));
    bool done = false;
    startSlowFailingSave(done);
    EXPECT_TRUE(state.saving());
    EXPECT_FALSE(state.canSave());
    EXPECT_FALSE(state.mayClose());
    // Ticks, a second save and leaving do nothing meanwhile.
    state.toggle(qs("p-plov"));
    state.setCategory({qs("p-tea")}, false);
    await(state.save());
    await(state.back(nullptr));
    EXPECT_FALSE(state.leaving());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(server.http().countRequests(qs("PUT"), qs("/api/pos/:locationId/assortment")), 1);
    EXPECT_EQ(toasts, QStringList{assortmentL(qs("ru")).noConnection});
    EXPECT_EQ(state.changes(), 1);
    EXPECT_TRUE(state.canSave());
    EXPECT_FALSE(state.saved());
    EXPECT_EQ(syncs, 0);

    // A refusal shows the server's text.
    server.http().clearFaults();
    server.http().setFault(
        qs("PUT"),
        qs("/api/pos/:locationId/assortment"),
        standin::Fault{.status = 400, .body = QByteArray(R"({"error":"Нельзя"})")});
    await(state.save());
    EXPECT_EQ(toasts.last(), qs("Нельзя"));
    server.http().clearFaults();

    // Saved until the next tick.
    await(state.save());
    EXPECT_TRUE(state.saved());
    state.toggle(qs("p-tea"));
    EXPECT_FALSE(state.saved());
}

TEST_F(MenuAssortmentFixture, ACardsRowModelReadsTheTicksAndTicksThroughTheState)
{
    ASSERT_NO_FATAL_FAILURE(loadSet());
    QStringList toggled;
    AssortmentProductModel model(&state, [&](const QString &id) {
        toggled << id;
        state.toggle(id);
    });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setProducts(state.visibleIn(qs("c-drinks")));
    struct Row
    {
        const char *id;
        const char *name;
        Qt::CheckState tick;
        bool inactive;
    };
    const Row rows[] = {
        {"p-tea", "Чай", Qt::Checked, false},
        {"p-latte", "Латте", Qt::Unchecked, false},
        {"p-kvass", "Квас", Qt::Unchecked, true},
    };
    ASSERT_EQ(model.rowCount(), int(std::size(rows)));
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex i = model.index(r);
        EXPECT_EQ(i.data().toString(), qs(rows[r].name)) << r;
        EXPECT_EQ(i.data(Qt::AccessibleTextRole).toString(), qs(rows[r].name)) << r;
        EXPECT_EQ(i.data(Qt::CheckStateRole).value<Qt::CheckState>(), rows[r].tick) << r;
        EXPECT_EQ(i.data(AssortmentProductModel::InactiveRole).toBool(), rows[r].inactive) << r;
        EXPECT_EQ(i.data(AssortmentProductModel::IdRole).toString(), qs(rows[r].id)) << r;
        EXPECT_TRUE(i.flags().testFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable)) << r;
        EXPECT_EQ(model.rowOf(qs(rows[r].id)), r);
    }

    // The tick a row has already asks nothing; the other one goes through the state.
    EXPECT_TRUE(model.setData(model.index(0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(toggled.isEmpty());
    EXPECT_TRUE(model.setData(model.index(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(toggled, QStringList{qs("p-latte")});
    EXPECT_TRUE(state.isSelected(qs("p-latte")));
    EXPECT_EQ(model.index(1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_FALSE(model.setData(model.index(1), qs("Кофе"), Qt::EditRole));
    EXPECT_EQ(model.index(1).data().toString(), qs("Латте"));

    // A search leaves the matching rows only.
    state.setQuery(qs("лат"));
    model.setProducts(state.visibleIn(qs("c-drinks")));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.rowOf(qs("p-latte")), 0);
    EXPECT_EQ(model.rowOf(qs("p-tea")), -1);

    // While a save runs the rows take no tick.
    bool done = false;
    startSlowFailingSave(done);
    ASSERT_TRUE(state.saving());
    EXPECT_FALSE(model.index(0).flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_FALSE(model.setData(model.index(0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(toggled.size(), 1);
    EXPECT_TRUE(state.isSelected(qs("p-latte")));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(model.index(0).flags().testFlag(Qt::ItemIsEnabled));
}

TEST_F(MenuAssortmentFixture, LeavingAsksOnlyWithChangesAndKeepEditingStays)
{
    ASSERT_NO_FATAL_FAILURE(loadSet());
    int asked = 0;
    bool answer = false;
    state.setConfirmLeave([&](QWidget *) -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    });
    int closes = 0;
    QObject::connect(&state, &AssortmentState::closeRequested, [&] { ++closes; });

    struct Case
    {
        const char *label;
        bool change;
        bool leave;
        int asks;
        bool closes;
    };
    const Case cases[] = {
        {"changed, keep editing", true, false, 1, false},
        {"changed, leave", true, true, 1, true},
    };
    for (const Case &c : cases) {
        AssortmentState s(TovuApi(server.locationId()), manager());
        s.setConfirmLeave([&](QWidget *) -> QCoro::Task<bool> {
            ++asked;
            co_return answer;
        });
        int closed = 0;
        QObject::connect(&s, &AssortmentState::closeRequested, [&] { ++closed; });
        await(s.load());
        if (c.change)
            s.toggle(qs("p-latte"));
        asked = 0;
        answer = c.leave;
        EXPECT_EQ(s.mayClose(), !c.change) << c.label;
        await(s.back(nullptr));
        EXPECT_EQ(asked, c.asks) << c.label;
        EXPECT_EQ(s.leaving(), c.closes) << c.label;
        EXPECT_EQ(waitUntil([&] { return closed > 0; }, c.closes ? 5000ms : 100ms), c.closes)
            << c.label;
        // Kept: the ticks stay.
        EXPECT_EQ(s.changes(), c.change ? 1 : 0) << c.label;
        EXPECT_EQ(s.mayClose(), c.closes) << c.label;
    }

    // Without changes nothing is asked and the screen closes.
    asked = 0;
    await(state.back(nullptr));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(waitUntil([&] { return closes == 1; }));
}

TEST_F(MenuAssortmentFixture, BadAnswersAndNoPermissionShowTheErrorView)
{
    struct Case
    {
        const char *label;
        int status;
        const char *body;
    };
    const Case cases[] = {
        {"no assigned ids", 200, R"({"categories":[],"products":[]})"},
        {"assigned ids not texts", 200, R"({"categories":[],"products":[],"assignedIds":[1]})"},
        {"products not a list", 200, R"({"categories":[],"products":{},"assignedIds":[]})"},
        {"refused", 403, R"({"error":"Нет прав"})"},
        {"server error", 500, "{}"},
    };
    const QString noConnection = assortmentL(qs("ru")).noConnectionEditOnline;
    for (const Case &c : cases) {
        AssortmentState s(TovuApi(server.locationId()), manager());
        server.http().setFault(
            qs("GET"),
            qs("/api/pos/:locationId/assortment"),
            standin::Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        await(s.load());
        EXPECT_EQ(s.error(), std::optional(noConnection)) << c.label;
        EXPECT_FALSE(s.result().has_value()) << c.label;
        await(s.retry());
        EXPECT_FALSE(s.error().has_value()) << c.label;
        EXPECT_TRUE(s.result().has_value()) << c.label;
    }

    const int gets = server.http().countRequests(qs("GET"), qs("/api/pos/:locationId/assortment"));
    AssortmentState owner(TovuApi(server.locationId()), manager(false));
    await(owner.load());
    EXPECT_TRUE(owner.noAccess());
    EXPECT_EQ(server.http().countRequests(qs("GET"), qs("/api/pos/:locationId/assortment")), gets);
}
