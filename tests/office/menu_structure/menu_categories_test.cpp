// The category tree's and the category editor's rules without their widgets: count words, the
// stripe colour, the badge, which rows the tree shows, the splice and the order requests, search,
// the runner's outcomes, what each editor result sends, malformed answers, and the editor's state
// from its opening values to its result.

#include "api/api_test_fixture.h"

#include "i18n/menu_categories_l10n.h"
#include "menu_categories_screen.h"
#include "menu_category_editor.h"
#include "offline_store.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// With false the user gets the owner's role and no permission, so a test can tell whether access
// is decided by the role or by the permission.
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

// Boost.JSON keeps an object's keys in the order they were inserted, so the list also shows the
// order in which a request was put together. Keys are string views without a closing zero, hence
// the explicit length.
QStringList keysOf(const object &o)
{
    QStringList out;
    for (const auto &kv : o)
        out << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    return out;
}

QStringList idsOf(const QList<object> &rows)
{
    QStringList out;
    for (const object &r : rows)
        out << categoryRowId(r);
    return out;
}

// Compares a whole JSON value as one text, so a missing key, an extra key or a different key order
// fails as well as a wrong value.
QString show(const value &v)
{
    return QString::fromStdString(json::serialize(v));
}

// Three groups, the first with three subgroups, an orphan and a grandchild.
const char *Tree = R"([
    {"id":"g-a","name":"Горячее","color":"#c2185b","parentId":null,"productCount":3},
    {"id":"s-1","name":"Супы","parentId":"g-a","productCount":1},
    {"id":"g-b","name":"Напитки","color":"#7B1FA2","parentId":null},
    {"id":"s-2","name":"Плов","parentId":"g-a","productCount":21},
    {"id":"x-orphan","name":"Сирота","parentId":"gone"},
    {"id":"s-3","name":"Шашлык","parentId":"g-a"},
    {"id":"x-grand","name":"Внук","parentId":"s-1"},
    {"id":"g-c","name":"Выпечка","parentId":null,"cookTimeMinutes":0}])";

class MenuCategoriesFixture : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
        server.state().at("office").as_object()["categories"] = json::parse(Tree);
        // Replaces the real start of a sync by a counter, so tests can tell which actions ask for
        // one.
        tree.setStartSync([this] { ++syncs; });
    }

    // Counts since the test began, the first load included. Tests therefore store a count before
    // an action and compare with it afterwards.
    int requests(const char *method)
    {
        return server.http().countRequests(qs(method), qs("/api/pos/:locationId/categories"));
    }

    // An ASSERT that fails in here leaves just this function. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that the test stops too, instead of going on to read rows that
    // are not there.
    void loadTree()
    {
        await(tree.load());
        ASSERT_TRUE(tree.rows().has_value());
        ASSERT_FALSE(tree.error().has_value());
    }

    // Built together with the fixture, before SetUp() runs. That is early enough, because the rows
    // are requested when load() is called and not on construction.
    MenuCategoriesState tree{TovuApi(server.locationId()), manager()};
    int syncs = 0;
};

} // namespace

// The form follows the last digit, unless the last two digits are 11 to 14. So 21 ends in 1 and
// gets form 0, 22 gets form 1, but 111 ends in 11 and gets form 2, while 1001 ends in 01 and gets
// form 0 again.
TEST(CategoryWords, OneRuleOfThreeFormsForEveryCount)
{
    struct Case
    {
        qint64 n;
        int form;
    };
    const Case cases[] = {{1, 0},
                          {21, 0},
                          {101, 0},
                          {2, 1},
                          {3, 1},
                          {4, 1},
                          {22, 1},
                          {0, 2},
                          {5, 2},
                          {11, 2},
                          {12, 2},
                          {14, 2},
                          {20, 2},
                          {111, 2},
                          {112, 2},
                          {113, 2},
                          {114, 2},
                          {1001, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(categoryCountForm(c.n), c.form) << c.n;
    // The whole run from 5 to 20 has one form, including 11 to 14, whose last digits alone would
    // give form 0 or 1.
    for (qint64 n = 5; n <= 20; ++n)
        EXPECT_EQ(categoryCountForm(n), 2) << n;

    // English says "21 item"; Russian tells its three forms apart.
    const MenuCategoriesL &en = menuCategoriesL(qs("en"));
    EXPECT_EQ(categoryCountText(21, en.itemsOne, en.itemsFew, en.itemsMany), qs("21 item"));
    EXPECT_EQ(categoryCountText(5, en.subgroupsOne, en.subgroupsFew, en.subgroupsMany),
              qs("5 subgroups"));
    const MenuCategoriesL &ru = menuCategoriesL(qs("ru"));
    EXPECT_EQ(categoryCountText(3, ru.itemsOne, ru.itemsFew, ru.itemsMany), qs("3 ") + ru.itemsFew);
    EXPECT_EQ(categoryCountText(12, ru.itemsOne, ru.itemsFew, ru.itemsMany),
              qs("12 ") + ru.itemsMany);
    // If the two words were equal, the checks for 3 and 12 above could not tell a wrong form from
    // the right one.
    EXPECT_NE(ru.itemsFew, ru.itemsMany);
}

// Six hexadecimal digits are needed and the leading # may be missing. The short form with three
// digits, colour names, an empty text and values that are not text fall back to the grey.
TEST(CategoryStripe, HexadecimalColoursEitherCaseElseGrey)
{
    const QColor grey(0x3A, 0x3A, 0x3C);
    struct Case
    {
        const char *json;
        QColor expected;
    };
    const Case cases[] = {
        {R"("#C2185B")", QColor(0xC2, 0x18, 0x5B)},
        {R"("#c2185b")", QColor(0xC2, 0x18, 0x5B)},
        {R"("2e7d32")", QColor(0x2E, 0x7D, 0x32)},
        {R"("#GG0000")", grey},
        {R"("red")", grey},
        {R"("#FFF")", grey},
        {R"("")", grey},
        {"null", grey},
        {"12", grey},
    };
    for (const Case &c : cases) {
        const value v = json::parse(c.json);
        const QColor got = categoryStripeColor(&v);
        EXPECT_EQ(got, c.expected) << c.json;
        // The fallback and the parsed colours must both be opaque; a see-through stripe could
        // compare differently or not be seen.
        EXPECT_EQ(got.alpha(), 255) << c.json;
    }
    // A null pointer, so no JSON value at all, gives the grey just as a JSON null does.
    EXPECT_EQ(categoryStripeColor(static_cast<const value *>(nullptr)), grey);
}

// Three things must hold together: the menu is scoped, the product count is a number above zero,
// and the location count is present and zero. A missing or null location count means the number is
// not known, so it does not count as zero.
TEST(CategoryBadge, OnlyScopedMenusWithProductsNoneOfThemHere)
{
    struct Case
    {
        bool scoped;
        const char *row;
        bool badge;
    };
    const Case cases[] = {
        {true, R"({"productCount":3,"locationCount":0})", true},
        {true, R"({"productCount":3,"locationCount":2})", false},
        {true, R"({"productCount":3})", false},
        {true, R"({"productCount":3,"locationCount":null})", false},
        {true, R"({"productCount":0,"locationCount":0})", false},
        {true, R"({"locationCount":0})", false},
        {false, R"({"productCount":3,"locationCount":0})", false},
        {true, R"({"productCount":"3","locationCount":0})", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(categoryAbsentHere(json::parse(c.row).as_object(), c.scoped), c.badge) << c.row;
}

// Of the eight rows six are listed: three groups with a null parent and the three subgroups of
// g-a. The orphan names a parent that is not in the list, and the grandchild's parent is itself a
// subgroup.
TEST_F(MenuCategoriesFixture, TheTreeHidesOrphansAndGrandchildrenAndSearchShowsWholeBlocks)
{
    ASSERT_NO_FATAL_FAILURE(loadTree());
    EXPECT_EQ(idsOf(tree.topRows()), (QStringList{qs("g-a"), qs("g-b"), qs("g-c")}));
    // Children come in the order of the loaded list, although rows of other levels stand between
    // them.
    EXPECT_EQ(idsOf(tree.childrenOf(qs("g-a"))), (QStringList{qs("s-1"), qs("s-2"), qs("s-3")}));
    // The grandchild is a child of a subgroup, which is never shown with its children.
    QStringList shown;
    // Walks the tree in two steps, the groups and then the children of each, without going a level
    // deeper.
    for (const object &top : tree.shownTopRows()) {
        shown << categoryRowId(top);
        shown << idsOf(tree.childrenOf(categoryRowId(top)));
    }
    EXPECT_FALSE(shown.contains(qs("x-orphan")));
    EXPECT_FALSE(shown.contains(qs("x-grand")));

    // The answer's counts: the stand-in counts subgroups itself.
    EXPECT_EQ(categoryRowCount(tree.topRows().at(0), "subcategoryCount"), 3);

    // A subgroup's name finds its group; the case does not matter; nothing matching shows none.
    tree.setQuery(qs("  пЛОВ "));
    EXPECT_EQ(idsOf(tree.shownTopRows()), QStringList{qs("g-a")});
    tree.setQuery(qs("напит"));
    EXPECT_EQ(idsOf(tree.shownTopRows()), QStringList{qs("g-b")});
    tree.setQuery(qs("нет такого"));
    EXPECT_TRUE(tree.shownTopRows().isEmpty());
    // The orphan's own name finds nothing: it is not listed.
    tree.setQuery(qs("Сирота"));
    EXPECT_TRUE(tree.shownTopRows().isEmpty());

    // Dragging while searching changes nothing and sends nothing.
    tree.setQuery(qs("а"));
    const int patches = requests("PATCH");
    tree.reorderTop(0, 1);
    EXPECT_EQ(idsOf(tree.topRows()), (QStringList{qs("g-a"), qs("g-b"), qs("g-c")}));
    EXPECT_EQ(requests("PATCH"), patches);
}

// A move changes the local rows at once, sends the full order of that one level and takes over the
// server's answer. The checks right after each call look at the local step, those after the wait
// at the answer.
TEST_F(MenuCategoriesFixture, ReordersSpliceTheLevelAndSendItsWholeOrder)
{
    ASSERT_NO_FATAL_FAILURE(loadTree());
    EXPECT_EQ(syncs, 0); // not after the first load

    // The first of three groups below the last: [b, c, a] with parentId null; the other rows keep
    // their places.
    tree.reorderTop(0, 2);
    EXPECT_TRUE(tree.busy());
    // The groups held places 0, 2 and 7 of the eight rows, and the new order g-b, g-c, g-a fills
    // those same places. The five other rows have not moved.
    EXPECT_EQ(idsOf(*tree.rows()).join(u' '), qs("g-b s-1 g-c s-2 x-orphan s-3 x-grand g-a"));
    ASSERT_TRUE(waitUntil([&] { return !tree.busy(); }));
    const object order = lastBody();
    EXPECT_EQ(keysOf(order), (QStringList{qs("userId"), qs("order"), qs("parentId")}));
    EXPECT_EQ(show(order.at("order")), qs(R"(["g-b","g-c","g-a"])"));
    // The key is sent with an explicit null, which marks the order as that of the top level; a
    // group's id in its place means that group's subgroups.
    EXPECT_TRUE(order.at("parentId").is_null());
    EXPECT_EQ(idsOf(tree.topRows()), (QStringList{qs("g-b"), qs("g-c"), qs("g-a")}));
    EXPECT_EQ(syncs, 1);

    // A drop in place sends nothing.
    const int patches = requests("PATCH");
    tree.reorderTop(1, 1);
    EXPECT_EQ(requests("PATCH"), patches);

    // The second of three subgroups up: [s-2, s-1, s-3] under its group.
    tree.moveSub(qs("g-a"), 1, -1);
    EXPECT_EQ(idsOf(tree.childrenOf(qs("g-a"))), (QStringList{qs("s-2"), qs("s-1"), qs("s-3")}));
    ASSERT_TRUE(waitUntil([&] { return !tree.busy(); }));
    const object moved = lastBody();
    EXPECT_EQ(show(moved.at("order")), qs(R"(["s-2","s-1","s-3"])"));
    EXPECT_EQ(show(moved.at("parentId")), qs(R"("g-a")"));
    EXPECT_EQ(idsOf(tree.childrenOf(qs("g-a"))), (QStringList{qs("s-2"), qs("s-1"), qs("s-3")}));
    EXPECT_EQ(syncs, 2);

    // The ends do not move past themselves.
    tree.moveSub(qs("g-a"), 0, -1);
    tree.moveSub(qs("g-a"), 2, +1);
    EXPECT_EQ(requests("PATCH"), patches + 1);

    // While a request runs nothing else starts.
    server.http().setFault(qs("PATCH"),
                           qs("/api/pos/:locationId/categories"),
                           standin::Fault{.delayMs = 300, .times = 1});
    tree.moveSub(qs("g-a"), 0, +1);
    tree.moveSub(qs("g-a"), 1, +1);
    tree.reorderTop(0, 1);
    ASSERT_TRUE(waitUntil([&] { return !tree.busy(); }));
    EXPECT_EQ(requests("PATCH"), patches + 2);
}

// The predicate picks the places and the list says what goes into them. The children hold places
// 1, 3 and 5, and these receive s-3, s-1 and s-2 in turn. x-grand stays where it is, because its
// parent is s-1 and not g-a.
TEST_F(MenuCategoriesFixture, SpliceTakesTheNewOrderInTurnAndKeepsTheOtherRows)
{
    ASSERT_NO_FATAL_FAILURE(loadTree());
    const QList<object> children = tree.childrenOf(qs("g-a"));
    const QList<object> order{children.at(2), children.at(0), children.at(1)};
    const QList<object> spliced = tree.splice(
        [](const object &row) { return categoryParentText(row) == qs("g-a"); }, order);
    EXPECT_EQ(idsOf(spliced).join(u' '), qs("g-a s-3 g-b s-1 x-orphan s-2 x-grand g-c"));
}

// Each case makes one failing request, and where its message goes depends on whether rows are
// already shown. With rows, it is a toast and the rows stay; without rows, it is stored as the
// error and the rows stay unset.
TEST_F(MenuCategoriesFixture, TheRunnerShowsFailuresAsTheErrorViewOrAToastAndSyncsOnSuccess)
{
    // Reads fail plainly whatever the status; changes carry the server's refusal.
    struct Case
    {
        const char *label;
        bool seeded;
        bool change;
        int status;
        const char *body;
        bool drop;
        const char *message; // empty: the screen's own no-connection text
    };
    // The refusal text can come under "message" or under "error". An answer with status 200 still
    // fails when "categories" is missing or is not a list, and then it must not wipe the rows on
    // the screen.
    const Case cases[] = {
        {"read refused, nothing shown", false, false, 403, R"({"error":"Нет прав"})", false, ""},
        {"change refused, rows shown", true, true, 409, R"({"message":"Занято"})", false, "Занято"},
        {"change refused by error", true, true, 400, R"({"error":"Нет прав"})", false, "Нет прав"},
        {"no answer, nothing shown", false, false, 0, nullptr, true, ""},
        {"no answer, rows shown", true, true, 0, nullptr, true, ""},
        {"server error, rows shown", true, true, 503, "{}", false, ""},
        {"categories missing", true, true, 200, R"({"menuScoped":true})", false, ""},
        {"categories not a list", false, false, 200, R"({"categories":{"a":1}})", false, ""},
    };
    const QString noConnection = menuCategoriesL(qs("ru")).noConnectionEditOnline;
    const TovuApi api(server.locationId());
    for (const Case &c : cases) {
        // A new state for each case, so no error, rows or running request is carried over from the
        // one before.
        MenuCategoriesState s(TovuApi(server.locationId()), manager());
        int started = 0;
        s.setStartSync([&] { ++started; });
        // take() puts in a row without a request, and the row's id is unlike those on the server,
        // so it is plain afterwards that the old rows were kept.
        if (c.seeded)
            s.take(CategoriesResult{false, {object{{"id", "g-x"}, {"name", "Было"}}}});
        QStringList toasts;
        QObject::connect(&s, &MenuCategoriesState::toast, [&](const QString &m) { toasts << m; });
        server.http().setFault(
            qs(c.change ? "PATCH" : "GET"),
            qs("/api/pos/:locationId/categories"),
            standin::Fault{.status = c.status,
                           .body = c.body ? std::optional(QByteArray(c.body)) : std::nullopt,
                           .drop = c.drop});
        MenuCategoriesState::Request request = [api, change = c.change] {
            if (change)
                return api.updateCategories(object{{"order", array{"g-x"}}, {"parentId", nullptr}},
                                            qs("u-manager"));
            return api.categories(qs("u-manager"));
        };
        // The second argument asks for a sync after success. It is true here although each case
        // fails, so the counter staying at zero shows that a failure does not start one.
        await(s.run(request, true));
        server.http().clearFaults();
        const QString expected = *c.message ? qs(c.message) : noConnection;
        EXPECT_FALSE(s.busy()) << c.label;
        EXPECT_EQ(started, 0) << c.label;
        // The two outcomes exclude each other: a toast means no stored error, and a stored error
        // means no toast.
        if (c.seeded) {
            EXPECT_EQ(toasts, QStringList{expected}) << c.label;
            EXPECT_FALSE(s.error().has_value()) << c.label;
            ASSERT_TRUE(s.rows().has_value()) << c.label;
            EXPECT_EQ(idsOf(*s.rows()), QStringList{qs("g-x")}) << c.label;
        } else {
            EXPECT_TRUE(toasts.isEmpty()) << c.label;
            EXPECT_EQ(s.error(), std::optional(expected)) << c.label;
            EXPECT_FALSE(s.rows().has_value()) << c.label;
            // The retry clears the error and loads.
            await(s.retry());
            EXPECT_FALSE(s.error().has_value()) << c.label;
            EXPECT_TRUE(s.rows().has_value()) << c.label;
        }
    }

    // A success replaces the rows and starts the sync when asked to.
    MenuCategoriesState s(TovuApi(server.locationId()), manager());
    int started = 0;
    s.setStartSync([&] { ++started; });
    await(s.run([api] { return api.categories(qs("u-manager")); }, true));
    EXPECT_EQ(started, 1);
    // All eight rows are kept, the orphan and the grandchild too. They are left out when the lists
    // for the tree are made, not when the answer is taken.
    EXPECT_EQ(s.rows()->size(), 8);
}

// The state is deleted while its request is still waiting for the delayed answer. The code that
// runs when the answer arrives must notice this and must not start the sync.
TEST_F(MenuCategoriesFixture, AnAnswerAfterTheScreenClosedChangesNothing)
{
    auto *s = new MenuCategoriesState(TovuApi(server.locationId()), manager());
    int started = 0;
    s->setStartSync([&] { ++started; });
    server.http().setFault(qs("GET"),
                           qs("/api/pos/:locationId/categories"),
                           standin::Fault{.delayMs = 200, .times = 1});
    const TovuApi api(server.locationId());
    bool done = false;
    // Nothing is captured, because the lambda object is gone before the coroutine ends. The
    // pointer and the API object are copied into the coroutine's frame, and done is a local that
    // lives until after the wait below.
    [](MenuCategoriesState *s, TovuApi api, bool &done) -> QCoro::Task<> {
        MenuCategoriesState::Request request = [api] {
            return api.categories(qs("u-manager"));
        };
        co_await s->run(std::move(request), true);
        done = true;
    }(s, api, done);
    delete s;
    // Twice the delay of the answer, so the late answer arrives inside the test and not after the
    // counter has gone.
    waitUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(started, 0);
}

TEST_F(MenuCategoriesFixture, AUserWithoutTheMenuPermissionRequestsNothing)
{
    // The owner's role alone does not pass.
    MenuCategoriesState owner(TovuApi(server.locationId()), manager(false));
    await(owner.load());
    EXPECT_TRUE(owner.noAccess());
    // Zero can be checked without a baseline, because this test does not load the fixture's own
    // tree.
    EXPECT_EQ(requests("GET"), 0);
}

// Before the server has answered, the tree is filled from the menu feed. The feed's typed
// categories become rows with the same keys as the server's, so the same code can show both.
TEST_F(MenuCategoriesFixture, FeedRowsSeedTheTreeBeforeTheAnswer)
{
    Menu menu;
    menu.currency = qs("UZS");
    MenuCategory food;
    food.id = qs("c-food");
    food.name = LanguageMap::fromObject(json::parse(R"({"en":"Food","ru":"Еда"})").as_object());
    food.color = qs("#1565C0");
    MenuCategory salads;
    salads.id = qs("c-salads");
    salads.name = LanguageMap::fromObject(json::parse(R"({"en":"Salads"})").as_object());
    salads.parentId = qs("c-food");
    menu.categories = {food, salads};
    MenuProduct soup;
    soup.id = qs("p-soup");
    soup.categoryId = qs("c-food");
    // The same product twice gives a count of 2: the entries of the list are counted, not
    // different ids.
    menu.products = {soup, soup};
    const QList<object> rows = categoryRowsFromMenu(menu);
    ASSERT_EQ(rows.size(), 2);
    // The Russian name is taken from the map, an absent image or parent is written as null, and
    // the subgroup count of 1 comes from the salads that name c-food as their parent.
    EXPECT_EQ(show(rows.at(0)),
              qs(R"({"id":"c-food","name":"Еда","color":"#1565C0","image":null,"parentId":null,)"
                 R"("productCount":2,"subcategoryCount":1})"));
    // Without Russian the first name it has.
    EXPECT_EQ(categoryRowName(rows.at(1)), qs("Salads"));
    EXPECT_FALSE(rows.at(1).contains("cookTimeMinutes"));
    // The key is left out and not set to zero. A zero beside a product count would show the badge
    // for something the feed does not tell.
    EXPECT_FALSE(rows.at(1).contains("locationCount"));
}

// apply() decides by its arguments: no result means nothing to save, a result without a row
// creates, a result with a row changes, and a removal with a row deletes. The last flag tells
// whether the photo was changed.
TEST_F(MenuCategoriesFixture, EditorResultsSendCreateChangeDeleteOrNothing)
{
    ASSERT_NO_FATAL_FAILURE(loadTree());
    const int gets = requests("GET");

    // Left without saving and without a photo change: nothing.
    await(tree.apply(std::nullopt, std::nullopt, false));
    // The sum of all four methods equals the earlier number of GETs, so no kind of request was
    // added.
    EXPECT_EQ(requests("GET") + requests("POST") + requests("PATCH") + requests("DELETE"), gets);
    // With a photo change the tree is loaded again, with the sync.
    await(tree.apply(tree.topRows().at(0), std::nullopt, true));
    EXPECT_EQ(requests("GET"), gets + 1);
    EXPECT_EQ(syncs, 1);

    // A new subgroup: userId, name, colour, parent; it joins the tree.
    CategoryEditResult created;
    created.name = qs("Десерты");
    created.color = qs("#00796B");
    created.parentId = qs("g-b");
    // The body has no cooking time key, because none was given for the new category.
    await(tree.apply(std::nullopt, created, false));
    object body = lastBody();
    EXPECT_EQ(show(body),
              qs(R"({"userId":"u-manager","name":"Десерты","color":"#00796B","parentId":"g-b"})"));
    EXPECT_EQ(tree.childrenOf(qs("g-b")).size(), 1);
    EXPECT_EQ(syncs, 2);

    // A change: userId, id, name, colour, cooking time, parent.
    CategoryEditResult changed;
    // Colour and parent are left unset and go out as explicit nulls. g-a had a colour, so a null
    // here takes it away, while an omitted key could be read as no change.
    changed.name = qs("Горячие блюда");
    changed.cookTimeMinutes = 15;
    await(tree.apply(tree.topRows().at(0), changed, false));
    body = lastBody();
    EXPECT_EQ(show(body),
              qs(R"({"userId":"u-manager","id":"g-a","name":"Горячие блюда","color":null,)"
                 R"("cookTimeMinutes":15,"parentId":null})"));
    EXPECT_EQ(categoryRowName(tree.topRows().at(0)), qs("Горячие блюда"));

    // A deletion the server refuses (the group has subgroups) is a toast; the tree stays.
    QStringList toasts;
    QObject::connect(&tree, &MenuCategoriesState::toast, [&](const QString &m) { toasts << m; });
    // Stored first, since a refused deletion must leave the list as long as it was.
    const qsizetype before = tree.rows()->size();
    await(tree.apply(tree.topRows().at(0), CategoryEditResult::removal(), false));
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(tree.rows()->size(), before);
    // One without products or subgroups goes.
    await(tree.apply(tree.topRows().at(2), CategoryEditResult::removal(), false));
    EXPECT_EQ(lastRequest().method, qs("DELETE"));
    EXPECT_EQ(idsOf(tree.topRows()), (QStringList{qs("g-a"), qs("g-b")}));
}

TEST_F(MenuCategoriesFixture, EditTitlesAndParentOptionsFollowTheRow)
{
    ASSERT_NO_FATAL_FAILURE(loadTree());
    const MenuCategoriesL &t = menuCategoriesL(qs("ru"));
    // A row gives the title for an existing category, a parent without a row the one for a new
    // subgroup, and neither the one for a new group.
    EXPECT_EQ(tree.editorTitle(tree.topRows().at(0), std::nullopt), t.category);
    EXPECT_EQ(tree.editorTitle(std::nullopt, qs("g-a")), t.newSubgroup);
    EXPECT_EQ(tree.editorTitle(std::nullopt, std::nullopt), t.newGroup);
    QStringList ids;
    // The options for g-b are the other groups in the tree's order. The row itself is left out, so
    // a group cannot be put under itself, and subgroups are not offered, which keeps the tree at
    // two levels.
    for (const auto &[id, name] : tree.parentOptions(tree.topRows().at(1)))
        ids << id + u':' + name;
    EXPECT_EQ(ids, (QStringList{qs("g-a:Горячее"), qs("g-c:Выпечка")}));

    // The editor is opened on the row with the parent given, and a marked photo change reloads.
    std::optional<QString> openedParent;
    // A coroutine stands in for the dialog, which is why edit() can be given a null widget below.
    // It reports a photo change and then closes without a result, so the one GET that follows
    // comes from the photo flag alone.
    tree.setOpenEditor(
        [&](QWidget *,
            std::optional<object>,
            std::optional<QString> parent,
            std::function<void()> photoChanged) -> QCoro::Task<std::optional<CategoryEditResult>> {
            openedParent = parent;
            photoChanged();
            co_return std::nullopt;
        });
    const int gets = requests("GET");
    await(tree.edit(nullptr, std::nullopt, qs("g-c")));
    EXPECT_EQ(openedParent, std::optional(qs("g-c")));
    EXPECT_EQ(requests("GET"), gets + 1);
}

// Bad values are dropped field by field and do not fail the whole load. g-2 is the row that
// disappears: its parent is the number 7, which is neither null nor the id of a group, so it
// belongs to no level.
TEST_F(MenuCategoriesFixture, MalformedRowsShowWhatTheyCan)
{
    server.state().at("office").as_object()["categories"] = json::parse(R"([
        {"id":"g-1","name":"Ок","color":12,"parentId":null},
        {"id":"g-2","name":{"ru":"Карта"},"parentId":7},
        {"id":"g-3","parentId":null,"productCount":"много"},
        {"id":"s-1","name":"Под","parentId":"g-1","color":["#fff"]}])");
    ASSERT_NO_FATAL_FAILURE(loadTree());
    EXPECT_EQ(idsOf(tree.topRows()), (QStringList{qs("g-1"), qs("g-3")}));
    EXPECT_EQ(idsOf(tree.childrenOf(qs("g-1"))), QStringList{qs("s-1")});
    // A named copy, because the next line passes the address of a value inside it.
    const object first = tree.topRows().at(0);
    EXPECT_EQ(categoryStripeColor(&first.at("color")), QColor(0x3A, 0x3A, 0x3C));
    EXPECT_EQ(categoryRowName(tree.topRows().at(1)), QString());
    // A count that is text reads as zero and does not stop the row from being shown.
    EXPECT_EQ(categoryRowCount(tree.topRows().at(1), "productCount"), 0);
}

// ---- the editor
// ----------------------------------------------------------------------------------

namespace {

// Makes the editor's state without a page, a window or a server. A null row means a new category.
// The default options are two groups, so a test that sets a parent to g-a or g-b can also find its
// name.
std::unique_ptr<CategoryDialogState> editor(const char *row,
                                            std::optional<QString> initialParent = std::nullopt,
                                            QList<std::pair<QString, QString>> options
                                            = {{qs("g-a"), qs("Горячее")},
                                               {qs("g-b"), qs("Напитки")}})
{
    CategoryDialogArgs args{TovuApi(qs("loc-1")), qs("u-manager")};
    if (row)
        args.row = json::parse(row).as_object();
    args.initialParentId = std::move(initialParent);
    args.parentOptions = std::move(options);
    return std::make_unique<CategoryDialogState>(std::move(args));
}

} // namespace

// A new category can be saved once its name has something other than spaces, and the name is
// trimmed when the result is made, not while it is typed.
TEST(CategoryEditor, ANewGroupOrSubgroupOpensWithTheDefaultColourAndItsParent)
{
    auto group = editor(nullptr);
    EXPECT_TRUE(group->isNew());
    // The default colour is also the first preset, so a new category opens with a swatch already
    // marked.
    EXPECT_EQ(group->color, std::optional(qs("#C2185B")));
    EXPECT_TRUE(group->isSelected(categoryPresetColors().first()));
    EXPECT_FALSE(group->parentId.has_value());
    EXPECT_FALSE(group->canSave());
    EXPECT_FALSE(group->canDelete());
    group->name = qs("   ");
    EXPECT_FALSE(group->canSave());
    group->name = qs("  Десерты ");
    EXPECT_TRUE(group->canSave());
    EXPECT_EQ(group->result().name, qs("Десерты"));
    EXPECT_FALSE(group->result().cookTimeMinutes.has_value());

    // The hint depends on the parent: it is there when the editor opens under g-b and goes as soon
    // as the parent is cleared.
    auto sub = editor(nullptr, qs("g-b"));
    EXPECT_EQ(sub->parentId, std::optional(qs("g-b")));
    EXPECT_TRUE(sub->showsInheritHint());
    EXPECT_EQ(sub->parentName(), std::optional(qs("Напитки")));
    sub->parentId.reset(); // "None, this is a top-level group"
    EXPECT_FALSE(sub->showsInheritHint());
    EXPECT_FALSE(sub->result().parentId.has_value());
}

// There are eight presets but swatches for the first seven. A stored colour can therefore mark a
// swatch, mark the choice of no colour, count as custom, or, for the eighth preset, do none of
// these.
TEST(CategoryEditor, SwatchesAndTheCustomColourRule)
{
    struct Case
    {
        // The picker starts from the stored colour when that is a custom one. For a preset or no
        // colour it starts from the default, as the #7b1fa2 case shows.
        const char *row;
        int selectedPreset; // -1: none of the seven
        bool noneSelected;
        bool custom;
        QColor pickerStart;
    };
    const QColor defaultStart(0xC2, 0x18, 0x5B);
    const Case cases[] = {
        {R"({"id":"c","name":"A","color":null,"parentId":"g-a"})", -1, true, false, defaultStart},
        {R"({"id":"c","name":"A","color":"#7b1fa2"})", 1, false, false, defaultStart},
        // The eighth preset has no swatch but is no custom colour either.
        {R"({"id":"c","name":"A","color":"#2E7D32"})", -1, false, false, defaultStart},
        {R"({"id":"c","name":"A","color":"#2e7d32"})", -1, false, false, defaultStart},
        {R"({"id":"c","name":"A","color":"#123456"})", -1, false, true, QColor(0x12, 0x34, 0x56)},
    };
    for (const Case &c : cases) {
        auto s = editor(c.row);
        int selected = -1;
        // The index of the marked swatch is found by asking for each of the seven. #7b1fa2 in
        // lower case gives 1, so the comparison does not depend on case.
        for (int i = 0; i < CategorySwatchCount; ++i)
            if (s->isSelected(categoryPresetColors().at(i)))
                selected = i;
        EXPECT_EQ(selected, c.selectedPreset) << c.row;
        // An empty optional stands for the choice of no colour.
        EXPECT_EQ(s->isSelected(std::nullopt), c.noneSelected) << c.row;
        EXPECT_EQ(s->isCustom(), c.custom) << c.row;
        EXPECT_EQ(s->pickerStart(), c.pickerStart) << c.row;
    }
    EXPECT_EQ(categoryPresetColors().size(), 8);
    EXPECT_EQ(CategorySwatchCount, 7);

    // A subgroup without a colour of its own shows the inheritance hint.
    EXPECT_TRUE(editor(cases[0].row)->showsInheritHint());

    // Picked colours are written "#RRGGBB" in upper case with leading zeros, opacity dropped.
    EXPECT_EQ(categoryColorText(QColor(255, 0, 0)), qs("#FF0000"));
    // The fourth number is the opacity, 0x10, and it does not appear in the text; 0x0a becomes 0A
    // and not A, so the text keeps its six digits.
    EXPECT_EQ(categoryColorText(QColor(0x0a, 0x0b, 0x0c, 0x10)), qs("#0A0B0C"));
}

TEST(CategoryEditor, CookingTimeCountsAndTheSavedResult)
{
    struct CookCase
    {
        const char *typed;
        std::optional<qint64> sent;
    };
    // The text is trimmed and must then be a whole number. 15.5 is not rounded, and unreadable
    // text sends no time at all instead of keeping the stored 10.
    const CookCase cooks[] = {{"15", 15},
                              {" 15 ", 15},
                              {"", std::nullopt},
                              {"15.5", std::nullopt},
                              {"abc", std::nullopt}};
    for (const CookCase &c : cooks) {
        auto s = editor(R"({"id":"c","name":"A","cookTimeMinutes":10})");
        EXPECT_EQ(s->cook, qs("10"));
        s->cook = qs(c.typed);
        EXPECT_EQ(s->result().cookTimeMinutes, c.sent) << c.typed;
    }

    // A group with two subgroups: an explanation instead of parents, no Delete, saved as a group.
    auto group = editor(R"({"id":"g-c","name":"B","parentId":"g-a","subcategoryCount":2})");
    EXPECT_TRUE(group->hasSubgroups());
    EXPECT_FALSE(group->canDelete());
    EXPECT_FALSE(group->result().parentId.has_value());
    // Three products: no Delete; none and no subgroups: Delete.
    EXPECT_FALSE(editor(R"({"id":"c","name":"A","productCount":3})")->canDelete());
    EXPECT_TRUE(editor(R"({"id":"c","name":"A","productCount":0})")->canDelete());
    EXPECT_EQ(editor(R"({"id":"c","name":"A","productCount":3})")->productCount(), 3);

    // The stored colour is sent unchanged when not touched.
    EXPECT_EQ(editor(R"({"id":"c","name":"A","color":"#abcdef"})")->result().color,
              std::optional(qs("#abcdef")));
    // Each field is present, with null for what is not set, so a cleared value reaches the server.
    // The user id is not part of this body, although the request that is sent has it in front.
    EXPECT_EQ(show(CategoryDialogState::updateBody(qs("c"),
                                                   editor(R"({"id":"c","name":" A "})")->result())),
              qs(R"({"id":"c","name":"A","color":null,"cookTimeMinutes":null,"parentId":null})"));
}

// The snapshot is what an opened editor is compared with to see whether there is something to
// lose. Spaces around the name and the cooking time are not changes, and the photo is left out
// because it is stored at once without saving.
TEST(CategoryEditor, TheGuardComparesNameColourCookingTimeAndParentOnly)
{
    auto s = editor(R"({"id":"c","name":"A","color":"#C2185B","parentId":"g-a",
                                       "cookTimeMinutes":5,"image":"/media/a.png"})");
    const QVariant opened = s->snapshot();
    s->name = qs(" A  ");
    s->cook = qs("5 ");
    s->image.reset();
    EXPECT_EQ(s->snapshot(), opened);
    // Each round changes one field of a fresh state, so a field missing from the snapshot cannot
    // hide behind another one that differs.
    for (int i = 0; i < 3; ++i) {
        auto t = editor(R"({"id":"c","name":"A","color":"#C2185B","parentId":"g-a",
                                           "cookTimeMinutes":5})");
        const QVariant before = t->snapshot();
        if (i == 0)
            t->color.reset();
        if (i == 1)
            t->parentId.reset();
        if (i == 2)
            t->cook = qs("6");
        EXPECT_NE(t->snapshot(), before) << i;
    }
}
