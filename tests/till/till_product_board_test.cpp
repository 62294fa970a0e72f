// The product board: what it shows for the state's selections, tile sizes and name fitting, and
// the widget itself: taps reaching the state, group and tab switching, search and the stop marks.

#include "till/till_board_fixture.h"

#include "api_json.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;

namespace {

// Two roots with subgroups and a grandchild, popular products (one id missing) and a quick menu.
constexpr std::string_view GroupsMenu = R"({
  "currency": "UZS",
  "categories": [
    {"id": "drinks", "name": {"ru": "Напитки", "en": "Drinks"}, "color": "#2980B9"},
    {"id": "hot", "parentId": "drinks", "name": {"ru": "Горячие", "en": "Hot"}},
    {"id": "cold", "parentId": "drinks", "name": {"en": "Cold"}, "color": "#00AA00"},
    {"id": "tea-leaf", "parentId": "hot", "name": {"en": "Leaf tea"}},
    {"id": "food", "name": {"ru": "Кухня", "en": "Food"}},
    {"id": "bad", "name": {"en": "Bad colour"}, "color": "zz"}
  ],
  "products": [
    {"id": "espresso", "categoryId": "hot", "name": {"ru": "Эспрессо", "en": "Espresso"}, "basePrice": 1500000},
    {"id": "cola", "categoryId": "cold", "name": {"en": "Cola"}, "basePrice": 900000, "barcode": "4601234"},
    {"id": "water", "categoryId": "drinks", "name": {"en": "Water 0.5"}, "basePrice": 500000},
    {"id": "puer", "categoryId": "tea-leaf", "name": {"en": "Puer"}, "basePrice": 2500000},
    {"id": "plov", "categoryId": "food", "name": {"ru": "Плов", "uz": "Osh 460"}, "basePrice": 4500000},
    {"id": "x", "categoryId": "bad", "name": {"en": "X"}, "basePrice": 1}
  ],
  "popularProductIds": ["plov", "gone", "cola"],
  "quickMenus": [{"id": "qm", "name": {"ru": "Завтрак", "en": "Breakfast"}, "productIds": ["water", "nope", "espresso"]}]
})";

Menu parsed(std::string_view feed)
{
    return Menu::fromJson(
        json::asObject(json::parse(QByteArray(feed.data(), qsizetype(feed.size()))), "menu"));
}

QStringList ids(const Menu &m, const BoardContent &c)
{
    QStringList out;
    for (int i : c.products)
        out.append(m.products[i].id);
    return out;
}

QStringList selectedGroups(const BoardContent &c)
{
    QStringList out;
    for (const BoardGroup &g : c.groups) {
        if (g.selected)
            out.append(g.label);
    }
    return out;
}

QStringList tabs(const BoardContent &c)
{
    QStringList out;
    for (const BoardTab &t : c.tabs)
        out.append((t.selected ? QStringLiteral("*") : QString()) + t.label);
    return out;
}

std::optional<QString> opt(const char *s)
{
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

} // namespace

TEST(BoardContent, WhatEachSelectionShows)
{
    const Menu menu = parsed(GroupsMenu);
    // Lists are space-separated; a "*" marks the selected tab.
    const struct
    {
        const char *name;
        const char *root;
        const char *subgroup;
        const char *key;
        const char *search;
        const char *products;
        const char *title;
        const char *selected;
        const char *tabs;
    } cases[] = {
        {"popular, missing id skipped",
         nullptr,
         nullptr,
         "__popular__",
         "",
         "plov cola",
         "Popular",
         "Popular",
         ""},
        {"quick menu in its order",
         nullptr,
         nullptr,
         "qm",
         "",
         "water espresso",
         "Breakfast",
         "Breakfast",
         ""},
        {"a root: its own and its subgroups' products, not the grandchild's",
         "drinks",
         nullptr,
         nullptr,
         "",
         "espresso cola water",
         "Drinks",
         "Drinks",
         "*Drinks Hot Cold"},
        {"a subgroup",
         "drinks",
         "hot",
         nullptr,
         "",
         "espresso",
         "Hot",
         "Drinks",
         "Drinks *Hot Cold"},
        {"a root that is gone shows the first root",
         "deleted",
         nullptr,
         nullptr,
         "",
         "espresso cola water",
         "Drinks",
         "Drinks",
         "*Drinks Hot Cold"},
        {"an unknown quick menu key shows the chosen root",
         "food",
         nullptr,
         "qm-gone",
         "",
         "plov",
         "Food",
         "Food",
         ""},
        {"digits find barcodes and names in any language",
         "drinks",
         nullptr,
         nullptr,
         " 46 ",
         "cola plov",
         "Search: \"46\"",
         "",
         ""},
        {"search finds a grandchild's product, case aside",
         nullptr,
         nullptr,
         "__popular__",
         "PUE",
         "puer",
         "Search: \"PUE\"",
         "",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BoardContent content = boardContent(menu,
                                                  opt(c.root),
                                                  opt(c.subgroup),
                                                  opt(c.key),
                                                  QString::fromUtf8(c.search),
                                                  QStringLiteral("en"));
        EXPECT_EQ(ids(menu, content), words(c.products));
        EXPECT_EQ(content.title, QString::fromUtf8(c.title));
        EXPECT_EQ(selectedGroups(content), words(c.selected));
        EXPECT_EQ(tabs(content), words(c.tabs));
    }
}

TEST(BoardContent, GroupsAndFills)
{
    Menu menu = parsed(GroupsMenu);
    const BoardContent c = boardContent(menu, {}, {}, opt("__popular__"), {}, QStringLiteral("ru"));
    QStringList labels;
    for (const BoardGroup &g : c.groups)
        labels.append(g.label);
    EXPECT_EQ(labels, words("Популярное Завтрак Напитки Кухня") << QStringLiteral("Bad colour"));
    EXPECT_EQ(c.groups[0].fill, tileFill(QColor(0xFF0A84FF)));
    EXPECT_EQ(c.groups[1].fill, tileFill(QColor(0xFF5E5CE6)));
    EXPECT_EQ(c.swatch, tileFill(QColor(0xFF0A84FF)));

    const auto category = [&](const char *id) -> const MenuCategory & {
        for (const MenuCategory &cat : menu.categories)
            if (cat.id == QLatin1String(id))
                return cat;
        throw std::runtime_error(id);
    };
    // A subgroup without a colour takes its parent's; one with its own keeps it.
    EXPECT_EQ(categoryFill(menu, category("hot")), tileFill(QColor(0xFF2980B9)));
    EXPECT_EQ(categoryFill(menu, category("cold")), tileFill(QColor(0xFF00AA00)));
    // A root without one is plain white (with dark text); an unreadable one the default.
    EXPECT_EQ(categoryFill(menu, category("food")), QColor(Qt::white));
    EXPECT_EQ(tileTextOn(categoryFill(menu, category("food"))), QColor(0xFF1C1C1E));
    EXPECT_EQ(categoryFill(menu, category("bad")), tileFill(QColor(0xFF0F766E)));
    // A grandchild looks only at its parent, which has no colour: white.
    EXPECT_EQ(categoryFill(menu, category("tea-leaf")), QColor(Qt::white));

    // Without popular products the initial key shows the first root, and its tile is selected.
    menu.popularProductIds.clear();
    const BoardContent first
        = boardContent(menu, {}, {}, opt("__popular__"), {}, QStringLiteral("en"));
    EXPECT_EQ(first.groups.first().label, QStringLiteral("Breakfast"));
    EXPECT_EQ(selectedGroups(first), QStringList{QStringLiteral("Drinks")});
}

TEST(BoardGeometry, TileSizesAndColumns)
{
    const struct
    {
        TileSize size;
        bool narrow, prices, image;
        int width, height;
    } cases[] = {
        {TileSize::small, false, true, false, 140, 92},
        {TileSize::medium, false, true, true, 170, 150},
        {TileSize::large, false, true, false, 210, 128},
        {TileSize::large, true, true, true, 190, 180},
        {TileSize::medium, false, false, false, 170, 86},
        {TileSize::small, true, false, true, 120, 112},
    };
    for (const auto &c : cases) {
        const TileMetrics m = tileMetrics(c.size, c.narrow, c.prices, c.image);
        EXPECT_EQ(m.largestWidth, c.width);
        EXPECT_EQ(m.height, c.height);
    }
    EXPECT_EQ(gridColumns(600, 190), 4); // 600 / 191 = 3.14, rounded up
    EXPECT_EQ(gridColumns(573, 190), 3);
    EXPECT_EQ(gridColumns(0, 170), 1);
}

TEST(BoardGeometry, NameFittingAndPop)
{
    // Short words keep the largest size.
    FittedName f = fitName(QStringLiteral("Green tea"), 150, 3, 16, 12, 700);
    EXPECT_EQ(f.pixelSize, 16);
    EXPECT_EQ(f.lines, QStringList{QStringLiteral("Green tea")});
    // One word too long at 12 goes on down, to 8 at the least, and is then cut.
    const QString word = QStringLiteral("Supercalifragilisticexpialidocious");
    const double at12 = widestWordAt({word}, 12, 700, 1.0);
    f = fitName(word, at12 * 0.8, 3, 16, 12, 700);
    EXPECT_LT(f.pixelSize, 12);
    EXPECT_GE(f.pixelSize, 8);
    EXPECT_LE(widestWordAt({word}, f.pixelSize, 700, 1.0), at12 * 0.8);
    f = fitName(word, 20, 3, 16, 12, 700);
    EXPECT_EQ(f.pixelSize, 8);
    EXPECT_LE(f.lines.size(), 3);
    // Many words: at most the asked lines, the last one cut with an ellipsis.
    f = fitName(
        QStringLiteral("one two three four five six seven eight nine ten"), 60, 2, 16, 12, 700);
    ASSERT_EQ(f.lines.size(), 2);
    EXPECT_TRUE(f.lines.last().endsWith(QStringLiteral("…\u200E"))) << f.lines.last().toStdString();

    EXPECT_DOUBLE_EQ(popScale(0), 0.55);
    EXPECT_NEAR(popScale(0.65), 1.18, 1e-9);
    EXPECT_DOUBLE_EQ(popScale(1), 1.0);
    EXPECT_GT(popScale(0.3), popScale(0.1));
    EXPECT_LT(popScale(0.9), popScale(0.7));
}

// ---- The widget on the till state

class Board : public BoardFixture
{
};

TEST_F(Board, TapsReachTheState)
{
    showBoard();
    tapGroup(QStringLiteral("Drinks"));
    EXPECT_EQ(state().categoryId(), opt("c-drinks"));
    EXPECT_EQ(shownIds(), words("tea juice latte"));

    // A product with variants shows the options mark until one is in the order.
    EXPECT_EQ(tile("latte").count, 0);
    tapTile("tea");
    ASSERT_TRUE(waitUntil([&] { return lineIds() == words("teax1"); }));
    EXPECT_EQ(tile("tea").count, 1);
    EXPECT_TRUE(grid().popping(QStringLiteral("tea")));
    tapTile("tea");
    ASSERT_TRUE(waitUntil([&] { return lineIds() == words("teax2"); }));
    EXPECT_EQ(tile("tea").count, 2);

    // The × of a tile in the order clears that product's lines.
    tapClear("tea");
    EXPECT_TRUE(lineIds().isEmpty());
    EXPECT_EQ(tile("tea").count, 0);
    // Without lines there is no ×: the same place is the tile itself.
    tapClear("tea");
    ASSERT_TRUE(waitUntil([&] { return lineIds() == words("teax1"); }));
    // A product with variants: the options mark gives way to the badge once one is in the order.
    ASSERT_TRUE(tile("latte").product.needsChoice());
    ProductChoice large;
    large.variant = tile("latte").product.variants.last();
    dialogs->choices.push_back(large);
    tapTile("latte");
    ASSERT_TRUE(waitUntil([&] { return tile("latte").count == 1; }));
    EXPECT_TRUE(grid().popping(QStringLiteral("latte")));
    EXPECT_FALSE(grid().popping(QStringLiteral("juice")));
}

TEST_F(Board, StopAndShortageMarksAndTheirTaps)
{
    showBoard();
    tapGroup(QStringLiteral("Food"));
    ASSERT_EQ(state().categoryId(), opt("c-food"));
    EXPECT_TRUE(tile("soup").stopped);
    EXPECT_FALSE(tile("soup").shortOfIngredient);
    EXPECT_TRUE(tile("plov").shortOfIngredient);
    EXPECT_FALSE(tile("plov").stopped);
    for (const TillProductGrid::Tile &t : grid().tiles()) {
        if (t.product.id != QLatin1String("soup")) {
            EXPECT_FALSE(t.stopped) << t.product.id.toStdString();
        }
    }

    // Painted: the veil darkens the stopped tile; the shortage sign stands in plov's corner.
    const auto darker = [](const QColor &a, const QColor &b) {
        return a.lightness() < b.lightness();
    };
    const QSizeF s = grid().tileSize();
    const QColor soupCorner = pixel("soup", {4, s.height() - 4});
    const QColor breadCorner = pixel("bread", {4, s.height() - 4});
    EXPECT_EQ(tile("soup").fill, tile("bread").fill);
    EXPECT_TRUE(darker(soupCorner, breadCorner)) << soupCorner.name().toStdString();
    const QColor sign = pixel("plov", {12, 23});
    EXPECT_GT(sign.red(), 200);
    EXPECT_LT(sign.blue(), 100);
    EXPECT_NE(pixel("bread", {12, 23}), sign);

    // A stopped product is still tapped through its veil; the state refuses it.
    tapTile("soup");
    EXPECT_TRUE(lineIds().isEmpty());
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_TRUE(toasts.last().error);
}

TEST_F(Board, StoppedProductInTheOrderKeepsItsClearButton)
{
    showBoard(menuWith(R"({"stopListProductIds": []})"));
    tapGroup(QStringLiteral("Food"));
    tapTile("soup");
    ASSERT_TRUE(waitUntil([&] { return lineIds() == words("soupx1"); }));
    // Stopped while in the order (a store change of the stop list): veil over the badge.
    store().setStopped(QStringLiteral("soup"), true);
    state().refresh(); // what the state does on every store change once started
    EXPECT_TRUE(tile("soup").stopped);
    EXPECT_EQ(tile("soup").count, 1);
    tapClear("soup");
    EXPECT_TRUE(lineIds().isEmpty());
}

TEST_F(Board, TabsAndGroupsSwitch)
{
    showBoard(GroupsMenu);
    EXPECT_EQ(shownIds(), words("plov cola")); // popular at start
    tapGroup(QStringLiteral("Breakfast"));
    EXPECT_EQ(state().tab(), opt("qm"));
    EXPECT_EQ(shownIds(), words("water espresso"));
    tapGroup(QStringLiteral("Drinks"));
    EXPECT_EQ(state().tab(), std::nullopt);
    EXPECT_EQ(board().heading()->barHeight(), 52);
    ASSERT_EQ(board().heading()->content().tabs.size(), 3);
    tapHeading(board().heading()->tabRect(2)); // Cold
    EXPECT_EQ(state().subcategoryId(), opt("cold"));
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("cola")});
    tapHeading(board().heading()->tabRect(0)); // the root itself
    EXPECT_EQ(state().subcategoryId(), std::nullopt);
    EXPECT_EQ(shownIds(), words("espresso cola water"));
    tapGroup(QStringLiteral("Popular"));
    EXPECT_EQ(state().tab(), opt("__popular__"));
    EXPECT_EQ(board().heading()->barHeight(), 44);
}

TEST_F(Board, SearchOpensFiltersAndCloses)
{
    showBoard(GroupsMenu);
    TillHeadingBar &heading = *board().heading();
    EXPECT_FALSE(heading.searching());
    tapHeading(heading.searchButtonRect());
    EXPECT_TRUE(heading.searching());
    ASSERT_TRUE(waitUntil([&] { return heading.field()->hasFocus(); }));

    QTest::keyClicks(heading.field(), QStringLiteral("co"));
    EXPECT_EQ(state().query(), QStringLiteral("co"));
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("cola")});
    EXPECT_EQ(heading.content().title, QStringLiteral("Search: \"co\""));
    EXPECT_TRUE(selectedGroups(board().content()).isEmpty());
    EXPECT_TRUE(board().content().tabs.isEmpty());

    QTest::keyClicks(heading.field(), QStringLiteral("zzz"));
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_EQ(grid().emptyText(),
              QStringLiteral("Nothing found. Check the spelling or pick a group on the left"));

    // The × empties the field and keeps it open.
    tapHeading(heading.clearRect());
    EXPECT_EQ(state().query(), QString());
    EXPECT_TRUE(heading.field()->text().isEmpty());
    EXPECT_TRUE(heading.searching());

    // A group tap while searching empties the field, leaves it open, shows the group.
    QTest::keyClicks(heading.field(), QStringLiteral("pu"));
    tapGroup(QStringLiteral("Food"));
    EXPECT_EQ(state().query(), QString());
    EXPECT_TRUE(heading.field()->text().isEmpty());
    EXPECT_TRUE(heading.searching());
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("plov")});

    // The back arrow clears, drops the focus and closes.
    QTest::keyClicks(heading.field(), QStringLiteral("w"));
    tapHeading(heading.backRect());
    EXPECT_FALSE(heading.searching());
    EXPECT_EQ(state().query(), QString());
    EXPECT_FALSE(heading.field()->isVisible());
}

TEST_F(Board, ScannedCodeInTheFieldAddsAndEmptiesIt)
{
    showBoard();
    tapHeading(board().heading()->searchButtonRect());
    QTest::keyClicks(board().heading()->field(), QStringLiteral("4780000000017"));
    ASSERT_TRUE(waitUntil([&] { return lineIds() == words("teax1"); }));
    EXPECT_TRUE(board().heading()->field()->text().isEmpty());
}

TEST_F(Board, NarrowBoardAndEmptyGroup)
{
    showBoard(menuWith(R"({"categories": [{"id": "c-food", "name": {"en": "Food"}},
                                          {"id": "c-drinks", "name": {"en": "Drinks"}},
                                          {"id": "c-empty", "name": {"en": "Empty"}}]})"),
              {600, 600});
    EXPECT_TRUE(board().narrow());
    EXPECT_TRUE(board().groups()->compact());
    EXPECT_EQ(board().groups()->height(), 52);
    // Medium tiles, 20 px narrower on a narrow board: 600 / 151 → 4 columns.
    EXPECT_EQ(grid().columns(), gridColumns(grid().viewport()->width(), 150));
    tapGroup(QStringLiteral("Empty"));
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_EQ(grid().emptyText(), QStringLiteral("No dishes in this group yet"));

    // Widening past 620 turns the strip into the two-column panel.
    board().resize(1000, 600);
    QApplication::processEvents();
    EXPECT_FALSE(board().groups()->compact());
    EXPECT_EQ(board().groups()->width(), 320);
    EXPECT_EQ(board().groups()->groupRect(0).height(), 72);
}

// The tiles are priced once per menu and price lists: a tap only moves the counts, while a new
// menu, a new price list and the stop list each reach the tiles.
TEST_F(Board, TilesFollowTheMenuThroughTaps)
{
    showBoard();
    tapGroup(QStringLiteral("Drinks"));
    EXPECT_EQ(tile("tea").price, formatMoney(100000));
    tapTile("tea");
    ASSERT_TRUE(waitUntil([&] { return tile("tea").count == 1; }));
    EXPECT_EQ(tile("tea").price, formatMoney(100000));
    EXPECT_EQ(tile("juice").count, 0);

    // The next menu (here another location's) brings an all-day price list.
    const auto switchTo = [&](const char *location, const std::string &feed) {
        prefs().setString(key(QString::fromLatin1(location), QStringLiteral("menu")),
                          QString::fromStdString(feed));
        test::await(store().start(QString::fromLatin1(location)));
        state().refresh(); // what the state does on every store change once started
    };
    switchTo(
        "loc-2",
        menuWith(R"({"priceRules": [{"id": "r-1", "name": "Happy", "prices": {"tea": 150000}}]})"));
    EXPECT_EQ(tile("tea").price, formatMoney(150000));
    EXPECT_EQ(tile("tea").count, 1);
    switchTo("loc-3", menuWith(R"({"currency": "UZS"})"));
    EXPECT_EQ(tile("tea").price, formatMoney(100000));

    store().setStopped(QStringLiteral("juice"), true);
    state().refresh();
    EXPECT_TRUE(tile("juice").stopped);
    store().setStopped(QStringLiteral("juice"), false);
    state().refresh();
    EXPECT_FALSE(tile("juice").stopped);
    tapClear("tea");
    EXPECT_EQ(tile("tea").count, 0);
}

TEST(BoardPrices, TheNextChangeOfThePriceLists)
{
    const auto rule
        = [](std::optional<int> start, std::optional<int> end, QList<qint64> days = {}) {
              MenuPriceRule r;
              r.id = QStringLiteral("r");
              r.startMinute = start;
              r.endMinute = end;
              r.daysOfWeek = days;
              return r;
          };
    const QDate day(2025, 3, 5); // a Wednesday
    const auto at = [&](int h, int m, int days = 0) {
        return QDateTime(day.addDays(days), QTime(h, m));
    };
    struct Case
    {
        const char *name;
        QList<MenuPriceRule> rules;
        QDateTime now;
        QDateTime expected;
    };
    const Case cases[] = {
        {"no lists", {}, at(10, 30), {}},
        {"an all-day list", {rule(std::nullopt, std::nullopt)}, at(10, 30), {}},
        {"before the window", {rule(12 * 60, 15 * 60)}, at(10, 30, 0), at(12, 0)},
        {"inside the window", {rule(12 * 60, 15 * 60)}, at(12, 0), at(15, 0)},
        {"after the window", {rule(12 * 60, 15 * 60)}, at(15, 0), at(12, 0, 1)},
        {"across midnight", {rule(22 * 60, 2 * 60)}, at(23, 10), at(2, 0, 1)},
        {"the nearest of two",
         {rule(18 * 60, 20 * 60), rule(11 * 60, 13 * 60)},
         at(10, 59),
         at(11, 0)},
        {"kept to weekdays",
         {rule(std::nullopt, std::nullopt, {1, 2, 3})},
         at(10, 30),
         at(0, 0, 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextPriceListChange(c.rules, c.now), c.expected) << c.name;
}

TEST_F(Board, PricesFollowThePreferences)
{
    showBoard();
    tapGroup(QStringLiteral("Drinks"));
    EXPECT_EQ(tile("tea").price, formatMoney(100000));
    const int tall = grid().tileSize().height();
    WorkplacePrefs::instance()->setShowPrices(false);
    state().refresh();
    EXPECT_TRUE(tile("tea").price.isEmpty());
    EXPECT_EQ(grid().tileSize().height(), tall - 18);
}
