// The stock list's rules: the marks of a row, values and the total over the shown rows, the
// search, the narrow columns, what each form lets through and the request it makes, and the tiles
// an item offers; and the list against the in-process stand-in (a row without an id, failures).

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/stock_levels_l10n.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "offline_store.h"
#include "screen_host.h"
#include "stock_item_actions.h"
#include "stock_levels_screen.h"
#include "stock_tiles.h"
#include "stock_value.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"
#include "widget_taps.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using boost::json::object;
using namespace std::chrono_literals;

namespace {

// The stock rules are first checked as plain functions over JSON rows and form inputs, mostly
// through tables of cases that name the failing one. Then StockLevelsState and OfficeListState are
// loaded together from the in-process server, without a window, to check search, failures and
// missing rights. The last tests put the whole StockLevelsScreen into a host window and work it by
// taps, comparing toasts, reloads and sync starts with the server's state. Faults set on the
// server apply to a route and method, so tests clear them before they go on.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Malformed text or a value that is not an object throws, so a mistyped literal fails the test
// instead of passing as an empty row.
object item(const char *json)
{
    return boost::json::parse(json).as_object();
}

// The user holds exactly the listed permissions. The role is passed apart from them, so a test can
// give the owner's role with no rights at all.
RosterUser userWith(std::initializer_list<const char *> permissions, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs(role);
    for (const char *p : permissions)
        u.permissions << qs(p);
    return u;
}

} // namespace

// A row is low when its balance is at or below its minimum, with a missing number read as 0. Being
// negative is judged separately: -2 against a minimum of -5 is negative yet not low.
TEST(StockRows, MarksFollowTheBalanceAndMinimum)
{
    struct Case
    {
        const char *label;
        const char *item;
        bool low;
        bool negative;
        // Empty means the row gets no colour of its own. Red wins over yellow when a row is both
        // negative and low.
        std::optional<QRgb> ink;
    };
    const Case cases[] = {
        {"0 without a minimum is low", R"({"balance":0})", true, false, palette::Yellow},
        {"nothing at all is low", R"({})", true, false, palette::Yellow},
        {"positive without a minimum", R"({"balance":3})", false, false, std::nullopt},
        {"at the minimum is low", R"({"balance":5,"minQuantity":5})", true, false, palette::Yellow},
        {"above the minimum", R"({"balance":5.5,"minQuantity":5})", false, false, std::nullopt},
        {"-2 with minimum 5: red and low",
         R"({"balance":-2,"minQuantity":5})",
         true,
         true,
         palette::Red},
        {"negative below a lower minimum: red, no triangle",
         R"({"balance":-2,"minQuantity":-5})",
         false,
         true,
         palette::Red},
        {"a balance that is no number counts as 0",
         R"({"balance":"x","minQuantity":1})",
         true,
         false,
         palette::Yellow},
    };
    for (const Case &c : cases) {
        const object row = item(c.item);
        EXPECT_EQ(stockIsLow(row), c.low) << c.label;
        EXPECT_EQ(stockIsNegative(row), c.negative) << c.label;
        const std::optional<QColor> ink = stockBalanceInk(row);
        EXPECT_EQ(ink.has_value(), c.ink.has_value()) << c.label;
        // The comparison above does not stop the test on a mismatch, so both values are checked
        // before they are read.
        if (ink && c.ink) {
            EXPECT_EQ(ink->rgba(), *c.ink) << c.label;
        }
    }
}

TEST(StockRows, ValuesAreRoundedOnceOverTheUnroundedProducts)
{
    // 2.5 × 12345 gives 30862.5 minor units. The half goes up to 30863, and formatMoney then shows
    // 308.63 as 309.
    const object quarter = item(R"({"balance":2.5,"costPerUnit":12345})");
    EXPECT_DOUBLE_EQ(stockItemValue(quarter), 30862.5);
    EXPECT_EQ(roundMinorUnits(stockItemValue(quarter)), 30863);
    EXPECT_EQ(formatMoney(roundMinorUnits(stockItemValue(quarter))), qs("309"));

    // Two rows of 150 minor units show 2 each; their total of 300 shows 3.
    const QList<object> rows{item(R"({"balance":1,"costPerUnit":150})"),
                             item(R"({"balance":3,"costPerUnit":50})")};
    // The wide layout is asked for, so the cost has its own column at index 2 and the value stands
    // last.
    const QList<OfficeListColumn> columns = stockLevelsColumns(nullptr, false);
    for (const object &row : rows)
        EXPECT_EQ(columns.last().value(row), qs("2"));
    EXPECT_EQ(formatMoney(stockTotalValue(rows)), qs("3"));

    // No cost: 0 per unit, 0 in value, nothing added to the total.
    const object free = item(R"({"balance":4,"unit":"kg"})");
    EXPECT_EQ(columns.at(2).value(free), qs("0/kg"));
    EXPECT_EQ(columns.last().value(free), qs("0"));
    // The row without a cost adds 0, leaving the 150 of the first row.
    EXPECT_EQ(stockTotalValue({rows.first(), free}), 150);
    // Halves away from zero, either way; what is no number counts as nothing.
    EXPECT_EQ(roundMinorUnits(-0.5), -1);
    EXPECT_EQ(roundMinorUnits(std::nan("")), 0);
    // A value beyond the 64-bit range stops at the largest number instead of overflowing in the
    // conversion.
    EXPECT_EQ(roundMinorUnits(1e300), std::numeric_limits<qint64>::max());
}

// The border lies at 600: a width of 599 still counts as narrow and drops the cost column, while
// 600 has all four.
TEST(StockRows, NarrowWindowsPutTheCostUnderTheBalance)
{
    // The cost of 1250 is in minor units and is shown as 12.5 per piece.
    const object water = item(R"({"name":"Вода","unit":"pcs","balance":48,"costPerUnit":1250})");
    struct Case
    {
        int width;
        int columns;
    };
    for (const Case c : {Case{599, 3}, Case{600, 4}, Case{1280, 4}}) {
        const QList<OfficeListColumn> columns = stockLevelsColumns(nullptr, stockNarrow(c.width));
        ASSERT_EQ(columns.size(), c.columns) << c.width;
        const OfficeListColumn &balance = columns.at(1);
        EXPECT_EQ(balance.value(water), qs("48 pcs")) << c.width;
        // In the narrow layout the balance cell carries the cost as its note. In the wide one the
        // note function is left unset, because the cost would otherwise appear twice.
        if (c.columns == 3)
            EXPECT_EQ(balance.note(water), qs("12.5/pcs"));
        else
            EXPECT_FALSE(balance.note) << c.width;
    }
}

// A quantity must be a number above zero. The one exception is an inventory adjustment made as a
// single movement, where 0 is a valid count; the same type as a document line refuses 0. A blank
// text is refused even for the adjustment, so an untouched field is not taken for a count of
// nothing.
TEST(StockForms, SaveFollowsTheQuantityPerAction)
{
    using K = StockFormKind;
    struct Case
    {
        K kind;
        const char *type;
        const char *quantity;
        bool saves;
    };
    // The accepted texts also cover the ways of typing a number: a decimal comma in "2,5", a
    // grouping space in "1 000" and a fraction as small as 0.001.
    const Case cases[] = {
        {K::Movement, "supply", "12", true},
        {K::Movement, "supply", "0", false},
        {K::Movement, "writeoff", "0", false},
        {K::Movement, "inventory_adjust", "0", true},
        {K::Movement, "inventory_adjust", "", false},
        {K::Movement, "writeoff", "-1", false},
        {K::Movement, "writeoff", "0.001", true},
        {K::Production, "", "0", false},
        {K::Production, "", "2,5", true},
        {K::DocumentLine, "inventory_adjust", "0", false},
        {K::DocumentLine, "writeoff", "1 000", true},
        {K::Movement, "supply", "abc", false},
    };
    for (const Case &c : cases) {
        StockFormSetup setup{c.kind, qs(c.type), qs("kg")};
        StockFormInput in;
        in.quantity = qs(c.quantity);
        EXPECT_EQ(stockFormCanSave(setup, in), c.saves)
            << int(c.kind) << ' ' << c.type << " '" << c.quantity << "'";
    }
}

// Optional fields stay empty unless the user filled them and the kind of form uses them. A cost
// goes out only with a supply, in minor units; so does the expiry date, while a note goes only
// with a single movement.
TEST(StockForms, TheRequestCarriesOnlyWhatWasGiven)
{
    using K = StockFormKind;
    struct Case
    {
        const char *label;
        K kind;
        const char *type;
        // The texts are in the order quantity, cost, note, followed by the expiry date.
        StockFormInput input;
        double quantity;
        // No value and 0 are different here: a blank cost leaves the field out, while a typed 0 is
        // sent as a cost of zero.
        std::optional<qint64> cost;
        std::optional<QString> note;
        std::optional<QString> expiresAt;
    };
    const QDate march5(2026, 3, 5);
    // Several cases fill in fields that their form does not use, such as a cost on a write-off or
    // a note on a document line, to show that these are dropped and not passed on.
    const Case cases[] = {
        {"blank cost: none", K::Movement, "supply", {qs("12"), qs("  "), {}, {}}, 12, {}, {}, {}},
        {"12.5 → 1250", K::Movement, "supply", {qs("1"), qs("12.5"), {}, {}}, 1, 1250, {}, {}},
        {"1 234,56 → 123456",
         K::Movement,
         "supply",
         {qs("1"), qs("1 234,56"), {}, {}},
         1,
         123456,
         {},
         {}},
        {"a typed 0 is sent", K::Movement, "supply", {qs("1"), qs("0"), {}, {}}, 1, 0, {}, {}},
        {"blank note left out",
         K::Movement,
         "writeoff",
         {qs("2"), {}, qs("   "), {}},
         2,
         {},
         {},
         {}},
        {"note trimmed",
         K::Movement,
         "writeoff",
         {qs("2"), {}, qs(" Брак "), {}},
         2,
         {},
         qs("Брак"),
         {}},
        {"a write-off sends no cost or date",
         K::Movement,
         "writeoff",
         {qs("2"), qs("5"), {}, march5},
         2,
         {},
         {},
         {}},
        {"a supply's date as a day key",
         K::Movement,
         "supply",
         {qs("3"), {}, {}, march5},
         3,
         {},
         {},
         qs("2026-03-05")},
        {"a line has no note",
         K::DocumentLine,
         "supply",
         {qs("3"), qs("1"), qs("x"), march5},
         3,
         100,
         {},
         qs("2026-03-05")},
        {"a production: the quantity alone",
         K::Production,
         "",
         {qs("1.5"), qs("9"), qs("x"), {}},
         1.5,
         {},
         {},
         {}},
    };
    for (const Case &c : cases) {
        const std::optional<StockMovementRequest> r
            = stockMovementRequest(StockFormSetup{c.kind, qs(c.type), qs("kg")}, c.input);
        // A fatal check, because the lines below read through the optional.
        ASSERT_TRUE(r) << c.label;
        EXPECT_DOUBLE_EQ(r->quantity, c.quantity) << c.label;
        EXPECT_EQ(r->costPerUnit, c.cost) << c.label;
        EXPECT_EQ(r->note, c.note) << c.label;
        EXPECT_EQ(r->expiresAt, c.expiresAt) << c.label;
    }
}

// Blanks typed into an empty form leave the snapshot equal, so they do not count as a change. A
// real quantity or a chosen date makes it differ.
TEST(StockForms, TheSnapshotComparesTrimmedTexts)
{
    const QVariant untouched = stockFormSnapshot({});
    EXPECT_TRUE(sameValueTree(untouched, stockFormSnapshot({qs("  "), {}, qs(" "), {}})));
    EXPECT_FALSE(sameValueTree(untouched, stockFormSnapshot({qs("1"), {}, {}, {}})));
    EXPECT_FALSE(sameValueTree(untouched, stockFormSnapshot({{}, {}, {}, QDate(2026, 1, 1)})));
}

// Supply, write-off and adjustment are offered for each kind tested. Production is added for a
// prepared item, and history comes last for a user who may view reports. The owner's role without
// permissions therefore gets four tiles for a prepared item: the three common ones and production.
TEST(StockActions, TilesFollowTheItemKindAndTheUsersRights)
{
    using A = StockAction;
    struct Case
    {
        const char *type;
        bool reports;
        QList<A> actions;
    };
    // The lists are compared in order, so a tile that moves fails the test just as a missing one
    // does.
    const QList<A> three{A::Supply, A::WriteOff, A::Adjust};
    const Case cases[] = {
        {"goods", false, three},
        {"dish", true, three + QList<A>{A::History}},
        {"prepared", false, three + QList<A>{A::Production}},
        {"prepared", true, three + QList<A>{A::Production, A::History}},
    };
    for (const Case &c : cases) {
        object row{{"id", "p-1"}, {"type", c.type}};
        const RosterUser user
            = c.reports ? userWith({"stock.manage", "reports.view"}) : userWith({"stock.manage"});
        EXPECT_EQ(stockActionsFor(row, user), c.actions) << c.type << ' ' << c.reports;
    }
    // The owner's role passes nothing by itself.
    EXPECT_EQ(stockActionsFor(object{{"type", "prepared"}}, userWith({}, "owner")).size(), 4);
    // The action's name and the type sent to the server differ, so the mapping is checked by its
    // text.
    EXPECT_EQ(stockMovementType(A::Adjust), qs("inventory_adjust"));
}

// ---- against the stand-in -----------------------------------------------------------------------

namespace {

// Holds the state and the list model that loads through it, without any widgets. The list is built
// from a declaration made over a raw pointer to the state, and the state is then attached to the
// list, so both must exist before attach and live together until the test ends.
class StockList : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The offline store is one instance for the whole process, so it is reset before each test
        // to keep data from an earlier one out.
        OfflineStore::resetInstanceForTests();
        state = std::make_unique<StockLevelsState>(
            TovuApi(server.locationId()), userWith({"stock.manage"}), qs("Stock"));
        list = std::make_unique<OfficeListState>(
            stockLevelsDeclaration(state.get(), std::make_shared<bool>(false)));
        state->attach(list.get());
    }
    void TearDown() override
    {
        // The list goes first because its declaration was made over a pointer to the state. Both
        // go before the base fixture takes down the server.
        list.reset();
        state.reset();
        ApiFixture::TearDown();
    }

    // Blocks until the reload has finished, so phase and rows can be read right after the call.
    void load() { test::await(list->reload()); }

    std::unique_ptr<StockLevelsState> state;
    std::unique_ptr<OfficeListState> list;
};

} // namespace

// The filter works on rows already loaded, so the queries run one after the other without a new
// load. "kg" finds nothing although it is a unit of stock, because units are not searched.
TEST_F(StockList, LoadsTheItemsAndSearchesTheirNames)
{
    load();
    ASSERT_EQ(list->phase(), OfficeListState::Phase::Loaded);
    const QList<object> rows = list->rows();
    ASSERT_GE(rows.size(), 5);
    for (const object &row : rows)
        for (const char *key : {"id", "name", "unit", "balance", "minQuantity", "costPerUnit"})
            EXPECT_TRUE(row.contains(key)) << key;

    // Capitals and blanks around the query do not matter; only the name is looked at.
    struct Case
    {
        const char *query;
        int shown;
    };
    // Water is found once whether the query is padded and in capitals or not. An empty query
    // brings back all the rows, and noMatches is true just when none is shown.
    for (const Case c : {Case{"  ВОДА ", 1},
                         Case{"вода", 1},
                         Case{"kg", 0},
                         Case{"", int(rows.size())},
                         Case{"zzz", 0}}) {
        list->setFilter(qs(c.query));
        EXPECT_EQ(list->visibleRows().size(), c.shown) << c.query;
        EXPECT_EQ(list->noMatches(), c.shown == 0) << c.query;
    }
    list->setFilter(qs("вода"));
    // Only the water row passes the filter, so the total over visible rows is its 48 pieces at
    // 250000 minor units each.
    EXPECT_EQ(stockTotalValue(list->visibleRows()), 48 * 250000);
}

// A good load precedes each fault, so there are rows that the failed load could lose. It also
// brings the list out of the error phase left by the case before.
TEST_F(StockList, BadAnswersShowTheErrorViewAndLoseNothing)
{
    struct Case
    {
        const char *label;
        standin::Fault fault;
    };
    const Case cases[] = {
        {"503", {.status = 503, .times = 1}},
        {"a refusal reads as no connection too",
         {.status = 409, .body = QByteArray(R"({"error":"Нет"})"), .times = 1}},
        {"malformed", {.body = QByteArray("{\"items\":[1,"), .times = 1}},
        // Every attempt: the transport sends a read again by itself once a connection drops.
        {"dropped", {.drop = true}},
    };
    const StockLevelsL &t = stockLevelsL(nullptr);
    for (const Case &c : cases) {
        load();
        // Taken after the good load and before the fault is set, so it is the count the failed
        // load has to preserve.
        const qsizetype before = list->rows().size();
        server.http().setFault(qs("GET"), qs("/api/pos/:locationId/stock"), c.fault);
        load();
        EXPECT_EQ(list->phase(), OfficeListState::Phase::Error) << c.label;
        EXPECT_EQ(list->error(), t.noConnection) << c.label;
        EXPECT_EQ(list->rows().size(), before) << c.label << ": the earlier items stay";
        // The dropped case sets no limit on its number of uses and would otherwise go on breaking
        // later loads.
        server.http().clearFaults();
    }

    // A row without an id is left out; the others show.
    server.http().setFault(
        qs("GET"),
        qs("/api/pos/:locationId/stock"),
        {.body = QByteArray(
             R"({"items":[{"name":"Без id","unit":"kg"},{"id":"p-1","name":"Соль","unit":"kg","balance":1}]})"),
         .times = 1});
    load();
    // The answer held two rows and only the one with an id remains. A successful load also
    // replaces the earlier rows instead of adding to them.
    ASSERT_EQ(list->rows().size(), 1);
    EXPECT_EQ(stockText(list->rows().first(), "id"), qs("p-1"));
}

TEST_F(StockList, WithoutTheRightNothingIsAsked)
{
    // Neither the owner's role nor the right to view reports opens the stock; only stock.manage
    // does so in these tests.
    for (const RosterUser &user : {userWith({}, "owner"), userWith({"reports.view"})}) {
        // Built afresh for each user, as the user is fixed when the state is made. Declared before
        // the list, it is also destroyed after it.
        StockLevelsState noRight(TovuApi(server.locationId()), user, qs("Stock"));
        OfficeListState noAccess(stockLevelsDeclaration(&noRight, std::make_shared<bool>(false)));
        // Cleared inside the loop, so the zero below is counted for this user alone.
        server.http().clearRequests();
        test::await(noAccess.reload());
        EXPECT_EQ(noAccess.phase(), OfficeListState::Phase::NoAccess);
        EXPECT_EQ(noAccess.declaration().noAccessText, stockLevelsL(nullptr).noStockAccess);
        EXPECT_EQ(server.http().countRequests(qs("GET"), qs("/api/pos/:locationId/stock")), 0);
    }
}

// ---- an operation that fails --------------------------------------------------------------------

namespace {

// For tests that work the whole screen. They build their own host and page, so the fixture sees
// only to what is shared by the process: the offline store before a test and the time-out scale
// after it.
class StockActionFailure : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
    }
    void TearDown() override
    {
        // The scale outlives the test that set it. Restoring it here also covers a test that
        // stopped at a fatal assertion halfway through.
        setApiTimeoutScale(1.0);
        ApiFixture::TearDown();
    }
};

} // namespace

// Each case writes off 1 of the first row while the server is set to fail the post. The user must
// see the right toast, and the list must neither load again nor lose its rows, so the next case
// can start from the same page.
TEST_F(StockActionFailure, ShowsTheServersTextOrNoConnectionAndKeepsTheList)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    auto *screen = new StockLevelsScreen(
        TovuApi(server.locationId()), userWith({"stock.manage"}), qs("Stock"));
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded
               && !screen->list()->working();
    }));
    const StockLevelsL &t = stockLevelsL(host.window());
    struct Case
    {
        const char *label;
        int status;
        const char *body; // none: the route's own
        // With the scale at 0.02 the call's 6 s become 120 ms, so an answer delayed by 400 ms
        // comes too late.
        int delayMs;
        const char *toast; // none: "No connection to the server"
    };
    // A refusal shows the text in its body, or a general one with the status when the body has
    // none. A 503 and a time-out both read as no connection.
    const Case cases[] = {
        {"a 409 with the server's text",
         409,
         R"({"error":"Not enough in stock"})",
         0,
         "Not enough in stock"},
        {"a 409 without a text", 409, "{}", 0, "Ошибка сервера (409)"},
        {"a 503", 503, nullptr, 0, nullptr},
        {"a time-out", 0, nullptr, 400, nullptr},
    };
    for (const Case &c : cases) {
        const QString toast = c.toast ? qs(c.toast) : t.noConnection;
        // Only the time-out's call waits less than its 6 s.
        setApiTimeoutScale(c.delayMs ? 0.02 : 1.0);
        // Read before the operation, so the check at the end can show that no further list read
        // took place.
        const int reads = server.http().countRequests(qs("GET"), qs("/api/pos/:locationId/stock"));
        const QList<object> before = screen->list()->rows();
        // Made anew for each case, so a body or delay from the previous one is not carried over.
        // It is set for the post alone and leaves reads of the list working.
        standin::Fault fault;
        fault.status = c.status;
        if (c.body)
            fault.body = QByteArray(c.body);
        fault.delayMs = c.delayMs;
        fault.times = 1;
        server.http().setFault(qs("POST"), qs("/api/pos/:locationId/stock"), fault);
        settleWidgets();
        OfficeListView *view = screen->page()->listView();
        tapWidget(view, view->rowRect(0).center());
        StockActionsView *actions = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (actions = host.inModal<StockActionsView>()) != nullptr;
        })) << c.label;
        actions->tiles().at(1)->click(); // write off
        StockForm *form = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<StockForm>()) != nullptr; }));
        form->quantityField()->setText(qs("1"));
        form->save();
        // The pointer to the current toast is checked before its message, since there may be no
        // toast until the failure has come back.
        ASSERT_TRUE(waitUntil(
            [&] {
                ToastHost *toasts = host.toasts();
                return toasts->current() && toasts->current()->message() == toast;
            },
            5s))
            << c.label;
        ASSERT_TRUE(waitUntil([&] { return !screen->list()->working(); }));
        // Counted after the toast has appeared and the list is idle, when a reload would already
        // have been noticed.
        EXPECT_EQ(server.http().countRequests(qs("GET"), qs("/api/pos/:locationId/stock")), reads)
            << c.label << ": no reload";
        EXPECT_EQ(screen->list()->rows().size(), before.size()) << c.label;
        EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Loaded) << c.label;
        server.http().clearFaults();
    }
}

// Both operations change the balance and load the list again, but only the movement may start a
// sync. The counter is therefore compared after each step, while the balance and the reload show
// that the step really went through.
TEST_F(StockActionFailure, AMovementStartsTheSyncAndAProductionDoesNot)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    auto *screen = new StockLevelsScreen(
        TovuApi(server.locationId()), userWith({"stock.manage"}), qs("Stock"));
    int syncs = 0;
    // A counter stands in for the real sync. It is set before the page is pushed, so it is in
    // place for anything the page does.
    screen->state()->setStartSync([&syncs] { ++syncs; });
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded
               && !screen->list()->working();
    }));
    // Reads the quantity the server holds, not the one on screen. The fallback is written -1.0
    // because both returns of the lambda must have the same type.
    const auto balance = [&] {
        for (const auto &i : server.state().at("officeState").at("stock").as_array())
            if (json::optionalString(i.as_object(), "productId") == qs("p-syrup"))
                return i.as_object().at("quantity").to_number<double>();
        return -1.0;
    };
    const double before = balance();
    // The balance is the one expected on the server after the step, and syncs is the total counted
    // so far, not the number added by the step.
    struct Step
    {
        StockAction action;
        const char *quantity;
        double balance;
        int syncs;
    };
    // A production of 2 adds to the balance and leaves the counter at 0. An adjustment to 0 sets
    // the balance to what was entered instead of subtracting it, and brings the counter to 1.
    for (const Step step : {Step{StockAction::Production, "2", before + 2, 0},
                            Step{StockAction::Adjust, "0", 0, 1}}) {
        settleWidgets();
        OfficeListView *view = screen->page()->listView();
        // Looked up by name in each round, because the previous step loaded the list again and the
        // row's place is not taken for granted.
        int row = -1;
        for (int r = 0; r < view->rowCount(); ++r)
            if (view->cellText(r, 0) == qs("Сироп ванильный"))
                row = r;
        ASSERT_GE(row, 0);
        const int reads = server.http().countRequests(qs("GET"), qs("/api/pos/:locationId/stock"));
        tapWidget(view, view->rowRect(row).center());
        StockActionsView *actions = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (actions = host.inModal<StockActionsView>()) != nullptr; }));
        // The position of the action is also that of its tile, so the click does not depend on
        // which tiles this user and item have.
        const int tile = int(actions->actions().indexOf(step.action));
        ASSERT_GE(tile, 0);
        actions->tiles().at(tile)->click();
        StockForm *form = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<StockForm>()) != nullptr; }));
        // A production has no note, so its form lacks the field; the adjustment's form must have
        // it.
        EXPECT_EQ(form->noteField() == nullptr, step.action == StockAction::Production);
        form->quantityField()->setText(qs(step.quantity));
        ASSERT_TRUE(form->canSave());
        form->save();
        // All three must hold together: the server has booked the quantity, the list has been read
        // again, and that read has finished. Only then are the rows steady enough for the next
        // step's tap.
        ASSERT_TRUE(waitUntil([&] {
            return balance() == step.balance && !screen->list()->working()
                   && server.http().countRequests(qs("GET"), qs("/api/pos/:locationId/stock"))
                          > reads;
        }));
        EXPECT_EQ(syncs, step.syncs);
    }
}
