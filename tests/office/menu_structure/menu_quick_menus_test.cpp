// The quick menus' rules without their widgets: the toggle's next list, rows and chips from the
// cached feed, what the open quick menu offers, the reorder and its body, the runner's outcomes,
// the order answers apply in, the name dialog's and the delete question's requests, and malformed
// answers.

#include "api/api_test_fixture.h"

#include "i18n/menu_quick_menus_l10n.h"
#include "menu_quick_menus_screen.h"
#include "offline_store.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::array;
using boost::json::object;
using boost::json::value;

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

QString show(const value &v)
{
    return QString::fromStdString(json::serialize(v));
}

QStringList idsOf(const QList<QuickMenuChip> &chips)
{
    QStringList out;
    for (const QuickMenuChip &c : chips)
        out << c.id;
    return out;
}

// Two groups, a subgroup with a product of its own, a product named only in English, and two quick
// menus, one holding an id the feed does not know. The office lists a number among the products.
const char *Feed = R"({"currency":"UZS",
    "categories":[{"id":"c-drinks","name":{"ru":"Напитки","en":"Drinks"}},
                  {"id":"c-food","name":{"ru":"Еда"}},
                  {"id":"c-soups","name":{"ru":"Супы"},"parentId":"c-food"}],
    "products":[{"id":"p-tea","categoryId":"c-drinks","name":{"ru":"Чай","en":"Tea"},"basePrice":1},
                {"id":"p-latte","categoryId":"c-drinks","name":{"ru":"Латте"},"basePrice":1},
                {"id":"p-juice","categoryId":"c-drinks","name":{"en":"Juice"},"basePrice":1},
                {"id":"p-plov","categoryId":"c-food","name":{"ru":"Плов"},"basePrice":1},
                {"id":"p-borsch","categoryId":"c-soups","name":{"ru":"Борщ"},"basePrice":1}],
    "quickMenus":[{"id":"qm-bar","name":{"en":"Bar","ru":"Бар"},"productIds":["p-tea","p-gone"]},
                  {"id":"qm-lunch","name":{"ru":"Обед"},"productIds":["p-borsch","p-plov"]}]})";

Menu feed()
{
    return Menu::fromJson(json::parse(Feed).as_object());
}

class MenuQuickMenusFixture : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        OfflineStore::resetInstanceForTests();
        // The office's own rows, with plain names.
        server.state().at("office").as_object()["quick-menus"] = json::parse(R"([
            {"id":"qm-bar","name":"Бар","productIds":["p-tea","p-gone"]},
            {"id":"qm-lunch","name":"Обед","productIds":["p-borsch",7,"p-plov"]}])");
        state = std::make_unique<MenuQuickMenusState>(TovuApi(server.locationId()), manager());
        state->seed(feed());
        state->setStartSync([this] { ++syncs; });
        QObject::connect(
            state.get(), &MenuQuickMenusState::toast, [this](const QString &m) { toasts << m; });
    }

    int requests(const char *method)
    {
        return server.http().countRequests(qs(method), qs("/api/pos/:locationId/quick-menus"));
    }

    QStringList rowIds() const
    {
        QStringList out;
        if (state->rows())
            for (const object &row : *state->rows())
                out << quickMenuId(row);
        return out;
    }

    QStringList productsOf(const char *id) const
    {
        for (const object &row : *state->rows())
            if (quickMenuId(row) == qs(id))
                return quickMenuProducts(row);
        return {};
    }

    array &officeRows()
    {
        return server.state().at("office").as_object()["quick-menus"].as_array();
    }

    std::unique_ptr<MenuQuickMenusState> state;
    int syncs = 0;
    QStringList toasts;
};

} // namespace

TEST(MenuQuickMenusToggle, TheNextListDropsEveryCopyOrAppendsAtTheEnd)
{
    struct Case
    {
        QStringList held;
        const char *tapped;
        QStringList next;
    };
    const Case cases[] = {
        {{}, "a", {qs("a")}},
        {{qs("a"), qs("b")}, "c", {qs("a"), qs("b"), qs("c")}},
        {{qs("a"), qs("b"), qs("c")}, "b", {qs("a"), qs("c")}},
        {{qs("a"), qs("b"), qs("a")}, "a", {qs("b")}},
        {{qs("a")}, "a", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(quickMenuToggled(c.held, qs(c.tapped)), c.next) << c.tapped;
}

TEST_F(MenuQuickMenusFixture, TheCacheSeedsRowsAndChipsNamedInRussianOrByTheirIds)
{
    // Seeded before any answer, names in their Russian text.
    EXPECT_EQ(rowIds(), (QStringList{qs("qm-bar"), qs("qm-lunch")}));
    EXPECT_EQ(quickMenuName(state->rows()->at(0)), qs("Бар"));
    EXPECT_EQ(productsOf("qm-lunch"), (QStringList{qs("p-borsch"), qs("p-plov")}));

    state->toggleOpen(qs("qm-bar"));
    const QList<QuickMenuChip> chips = state->selectedChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips.at(0).label, qs("Чай"));
    EXPECT_EQ(chips.at(1).label, qs("p-gone")); // unknown to the feed: shown as its id

    // Without a cached feed: a spinner (no rows) and nothing to pick.
    MenuQuickMenusState bare(TovuApi(server.locationId()), manager());
    EXPECT_FALSE(bare.rows().has_value());
    await(bare.load());
    ASSERT_TRUE(bare.rows().has_value());
    bare.toggleOpen(qs("qm-bar"));
    EXPECT_TRUE(bare.offers().isEmpty());
    EXPECT_EQ(bare.selectedChips().at(0).label, qs("p-tea"));
}

TEST_F(MenuQuickMenusFixture, TheOpenQuickMenuOffersTopLevelProductsNotHeldThatMatch)
{
    auto offered = [this] {
        QStringList out;
        for (const QuickMenuOffer &o : state->offers())
            out << o.label + qs(": ") + idsOf(o.products).join(u',');
        return out;
    };
    EXPECT_TRUE(state->offers().isEmpty()); // nothing open

    // Lunch holds the soup, which stays a chip though its subgroup is never offered.
    state->toggleOpen(qs("qm-lunch"));
    EXPECT_EQ(idsOf(state->selectedChips()), (QStringList{qs("p-borsch"), qs("p-plov")}));
    EXPECT_EQ(offered(), QStringList{qs("Напитки: p-tea,p-latte,p-juice")});

    // The search matches the Russian label (else the first one), in any case; a category left
    // without matches is hidden.
    state->setQuery(qs("  JUI "));
    EXPECT_EQ(offered(), QStringList{qs("Напитки: p-juice")});
    state->setQuery(qs("борщ"));
    EXPECT_TRUE(state->offers().isEmpty());

    // Another quick menu clears the search; tapping the open one closes it and clears it too.
    state->setQuery(qs("чай"));
    state->toggleOpen(qs("qm-bar"));
    EXPECT_EQ(state->query(), QString());
    EXPECT_EQ(offered(), (QStringList{qs("Напитки: p-latte,p-juice"), qs("Еда: p-plov")}));
    state->setQuery(qs("плов"));
    state->toggleOpen(qs("qm-bar"));
    EXPECT_FALSE(state->openId().has_value());
    EXPECT_EQ(state->query(), QString());
}

TEST_F(MenuQuickMenusFixture, MovesStayInBoundsAndSendTheWholeOrder)
{
    await(state->load());
    EXPECT_EQ(syncs, 0); // not after the load
    // The office's number among the products is no product.
    EXPECT_EQ(productsOf("qm-lunch"), (QStringList{qs("p-borsch"), qs("p-plov")}));
    const int before = requests("PATCH");
    state->move(0, -1);
    state->move(1, +1);
    state->move(5, -1);
    EXPECT_EQ(requests("PATCH"), before);
    EXPECT_EQ(rowIds(), (QStringList{qs("qm-bar"), qs("qm-lunch")}));

    state->move(1, -1);
    // Shown at once, before the answer.
    EXPECT_EQ(rowIds(), (QStringList{qs("qm-lunch"), qs("qm-bar")}));
    ASSERT_TRUE(waitUntil([&] { return !state->busy(); }));
    EXPECT_EQ(show(lastBody()), qs(R"({"userId":"u-manager","order":["qm-lunch","qm-bar"]})"));
    EXPECT_EQ(show(officeRows().at(0).as_object().at("id")), qs(R"("qm-lunch")"));
    EXPECT_EQ(syncs, 1);

    // A failed reorder keeps the new order beside its toast.
    server.http().setFault(
        qs("PATCH"), qs("/api/pos/:locationId/quick-menus"), standin::Fault{.drop = true});
    state->move(0, +1);
    ASSERT_TRUE(waitUntil([&] { return !state->busy() && !toasts.isEmpty(); }));
    EXPECT_EQ(rowIds(), (QStringList{qs("qm-bar"), qs("qm-lunch")}));
    EXPECT_EQ(toasts, QStringList{menuQuickMenusL(qs("ru")).noConnectionEditOnline});
}

TEST_F(MenuQuickMenusFixture, TheRunnerShowsFailuresAsTheErrorViewOrAToast)
{
    struct Case
    {
        const char *label;
        bool cached;
        const char *method;
        int status;
        const char *body;
        bool drop;
        const char *message; // empty: the screen's no-connection text
    };
    const Case cases[] = {
        {"load refused, no rows", false, "GET", 403, R"({"error":"Нет прав"})", false, ""},
        {"load server error, no rows", false, "GET", 503, "{}", false, ""},
        {"load not a list, no rows", false, "GET", 200, R"({"quickMenus":{"a":1}})", false, ""},
        {"load server error, cached rows", true, "GET", 503, "{}", false, ""},
        {"rename refused, rows", true, "PATCH", 409, R"({"error":"Занято"})", false, "Занято"},
        {"rename answer not a list", true, "PATCH", 200, R"({"quickMenus":"x"})", false, ""},
    };
    const QString noConnection = menuQuickMenusL(qs("ru")).noConnectionEditOnline;
    for (const Case &c : cases) {
        MenuQuickMenusState s(TovuApi(server.locationId()), manager());
        if (c.cached)
            s.seed(feed());
        int started = 0;
        s.setStartSync([&] { ++started; });
        QStringList shown;
        QObject::connect(&s, &MenuQuickMenusState::toast, [&](const QString &m) { shown << m; });
        server.http().setFault(
            qs(c.method),
            qs("/api/pos/:locationId/quick-menus"),
            standin::Fault{.status = c.status,
                           .body = c.body ? std::optional(QByteArray(c.body)) : std::nullopt,
                           .drop = c.drop,
                           .times = 1});
        if (qs(c.method) == qs("GET"))
            await(s.load());
        else
            await(s.submitName(s.rows()->at(0), qs("Новое")));
        server.http().clearFaults();
        const QString expected = *c.message ? qs(c.message) : noConnection;
        EXPECT_FALSE(s.busy()) << c.label;
        EXPECT_EQ(started, 0) << c.label;
        if (c.cached) {
            EXPECT_EQ(shown, QStringList{expected}) << c.label;
            EXPECT_FALSE(s.error().has_value()) << c.label;
            ASSERT_TRUE(s.rows().has_value()) << c.label;
            EXPECT_EQ(quickMenuName(s.rows()->at(0)), qs("Бар")) << c.label;
        } else {
            EXPECT_TRUE(shown.isEmpty()) << c.label;
            EXPECT_EQ(s.error(), std::optional(expected)) << c.label;
            EXPECT_FALSE(s.rows().has_value()) << c.label;
            await(s.retry());
            EXPECT_FALSE(s.error().has_value()) << c.label;
            EXPECT_EQ(s.rows()->size(), 2) << c.label;
        }
    }

    // Without the menu permission (the owner's role alone does not pass) nothing is sent.
    const int gets = requests("GET");
    MenuQuickMenusState owner(TovuApi(server.locationId()), manager(false));
    await(owner.load());
    EXPECT_TRUE(owner.noAccess());
    EXPECT_EQ(requests("GET"), gets);
}

TEST_F(MenuQuickMenusFixture, NamesSendCreateOrRenameAndBlankOrDismissedSendNothing)
{
    await(state->load());
    std::optional<QString> answer;
    QStringList titles;
    state->setAskName(
        [&](QWidget *, QString title, QString initial) -> QCoro::Task<std::optional<QString>> {
            titles << title + qs("|") + initial;
            co_return answer;
        });
    const MenuQuickMenusL &t = menuQuickMenusL(qs("ru"));
    const int posts = requests("POST");
    const int patches = requests("PATCH");
    for (const std::optional<QString> &nothing :
         {std::optional<QString>(), std::optional(qs("  "))}) {
        answer = nothing;
        await(state->addOrRename(nullptr, std::nullopt));
    }
    EXPECT_EQ(requests("POST"), posts);
    EXPECT_EQ(titles.value(0), t.newQuickMenu + qs("|"));

    answer = qs("  Бар 2 ");
    await(state->addOrRename(nullptr, std::nullopt));
    EXPECT_EQ(show(lastBody()), qs(R"({"userId":"u-manager","name":"Бар 2"})"));
    EXPECT_EQ(rowIds().size(), 3);
    EXPECT_EQ(syncs, 1);

    // A rename to the same name still goes.
    answer = qs("Обед");
    await(state->addOrRename(nullptr, state->rows()->at(1)));
    EXPECT_EQ(titles.last(), t.renameQuickMenu + qs("|Обед"));
    EXPECT_EQ(requests("PATCH"), patches + 1);
    EXPECT_EQ(show(lastBody()), qs(R"({"userId":"u-manager","id":"qm-lunch","name":"Обед"})"));

    // A declined delete sends nothing; a confirmed one deletes by id.
    bool confirm = false;
    QStringList asked;
    state->setConfirm([&](QWidget *, QString name) -> QCoro::Task<bool> {
        asked << name;
        co_return confirm;
    });
    const int deletes = requests("DELETE");
    await(state->remove(nullptr, state->rows()->at(0)));
    EXPECT_EQ(requests("DELETE"), deletes);
    confirm = true;
    await(state->remove(nullptr, state->rows()->at(0)));
    EXPECT_EQ(asked, (QStringList{qs("Бар"), qs("Бар")}));
    EXPECT_EQ(lastRequest().query.queryItemValue(qs("id")), qs("qm-bar"));
    EXPECT_EQ(rowIds(), (QStringList{qs("qm-lunch"), rowIds().value(1)}));
    EXPECT_EQ(officeRows().size(), 2);
}

TEST_F(MenuQuickMenusFixture, TogglesShowAtOnceAndAFailureRestoresTheList)
{
    await(state->load());
    // Added at the end at once; the answer follows and the sync starts.
    bool done = false;
    [](MenuQuickMenusState *s, bool &done) -> QCoro::Task<> {
        QString row = qs("qm-bar");
        QString id = qs("p-latte");
        co_await s->toggleProduct(std::move(row), std::move(id));
        done = true;
    }(state.get(), done);
    EXPECT_EQ(productsOf("qm-bar"), (QStringList{qs("p-tea"), qs("p-gone"), qs("p-latte")}));
    EXPECT_FALSE(state->busy()); // outside the runner
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(
        show(lastBody()),
        qs(R"({"userId":"u-manager","id":"qm-bar","productIds":["p-tea","p-gone","p-latte"]})"));
    EXPECT_EQ(syncs, 1);

    // A failure puts the list back with the plain no-connection toast.
    server.http().setFault(
        qs("PATCH"), qs("/api/pos/:locationId/quick-menus"), standin::Fault{.drop = true});
    await(state->toggleProduct(qs("qm-bar"), qs("p-tea")));
    EXPECT_EQ(productsOf("qm-bar"), (QStringList{qs("p-tea"), qs("p-gone"), qs("p-latte")}));
    EXPECT_EQ(toasts, QStringList{menuQuickMenusL(qs("ru")).noConnection});
    EXPECT_EQ(syncs, 1);
}

TEST_F(MenuQuickMenusFixture, AnswersApplyInTheOrderTheirRequestsStarted)
{
    await(state->load());
    const QString route = qs("/api/pos/:locationId/quick-menus");

    // An earlier toggle that fails after a later one of the same quick menu succeeded: the later
    // list stays (it is the server's), the toast still shows.
    server.http().setFault(
        qs("PATCH"),
        route,
        standin::Fault{.status = 503, .delayMs = 300, .body = QByteArray("{}"), .times = 1});
    int finished = 0;
    auto toggle = [](MenuQuickMenusState *s, const char *product, int &finished) -> QCoro::Task<> {
        QString row = qs("qm-bar");
        QString id = qs(product);
        co_await s->toggleProduct(std::move(row), std::move(id));
        ++finished;
    };
    toggle(state.get(), "p-latte", finished);
    toggle(state.get(), "p-juice", finished);
    const QStringList later{qs("p-tea"), qs("p-gone"), qs("p-latte"), qs("p-juice")};
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(productsOf("qm-bar"), later);
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(quickMenuProducts(officeRows().at(0).as_object()), later);

    // A slow answer of an earlier request is dropped once a later one has been applied.
    server.http().setFault(
        qs("PATCH"),
        route,
        standin::Fault{.status = 200,
                       .delayMs = 300,
                       .body = QByteArray(R"({"quickMenus":[{"id":"qm-old","name":"Старое"}]})"),
                       .times = 1});
    finished = 0;
    [](MenuQuickMenusState *s, int &finished) -> QCoro::Task<> {
        std::optional<object> row = s->rows()->at(0);
        QString name = qs("Бар");
        co_await s->submitName(std::move(row), std::move(name));
        ++finished;
    }(state.get(), finished);
    toggle(state.get(), "p-plov", finished);
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(rowIds(), (QStringList{qs("qm-bar"), qs("qm-lunch")}));
    EXPECT_TRUE(productsOf("qm-bar").contains(qs("p-plov")));
    EXPECT_FALSE(state->busy());
}

TEST_F(MenuQuickMenusFixture, AnAnswerAfterTheScreenClosedChangesNothing)
{
    server.http().setFault(qs("GET"),
                           qs("/api/pos/:locationId/quick-menus"),
                           standin::Fault{.delayMs = 200, .times = 1});
    [](MenuQuickMenusState *s) -> QCoro::Task<> {
        co_await s->load();
    }(state.get());
    state.reset();
    waitUntil([] { return false; }, 400ms);
    EXPECT_TRUE(toasts.isEmpty());
}

// The stand-in as it starts, with the sample venue's quick menus.
using MenuQuickMenusStandIn = ApiFixture;

TEST_F(MenuQuickMenusStandIn, OfficeRowsAnswerPlainNamesAndTheFeedKeepsItsLanguages)
{
    const TovuApi api(server.locationId());
    auto feedName = [this](const char *id) -> QString {
        for (const auto &q : server.menu().at("quickMenus").as_array())
            if (json::optionalString(q.as_object(), "id") == qs(id))
                return show(q.as_object().at("name"));
        return QString();
    };
    const array rows = await(api.quickMenus(qs("u-manager")));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(show(rows.at(0).as_object().at("name")), qs(R"("Завтрак")"));

    // An unchanged name keeps the feed's other languages; a new one is the Russian text alone.
    struct Case
    {
        const char *name;
        const char *feed;
    };
    const Case cases[] = {
        {"Завтрак", R"({"ru":"Завтрак","en":"Breakfast"})"},
        {"Утро", R"({"ru":"Утро"})"},
    };
    for (const Case &c : cases) {
        const object changes{{"id", "qm-breakfast"}, {"name", c.name}};
        await(api.updateQuickMenus(changes, qs("u-manager")));
        EXPECT_EQ(feedName("qm-breakfast"), qs(c.feed)) << c.name;
    }
    // A new quick menu reaches the feed with its name as the Russian text.
    const array created = await(api.createQuickMenu(qs("Бар"), qs("u-manager")));
    const QString id = quickMenuId(created.back().as_object());
    EXPECT_EQ(feedName(id.toUtf8().constData()), qs(R"({"ru":"Бар"})"));
}
