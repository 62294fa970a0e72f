// The office list's row kinds on screen: card rows whose chips wrap under the title, the end slot
// with a switch, a badge (one that takes taps, too) or a value, the rows in sight as the list's
// accessible children, the keys that walk them, and each text in its own direction in Arabic rows.

#include "office_list_page.h"
#include "office_list_view.h"

#include "api_json.h"
#include "api_transport.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "theme.h"
#include "tovu_toast.h"

#include "pixels.h"
#include "screen_host.h"
#include "test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QSet>
#include <QStyle>
#include <QTest>

#include <qcorotimer.h>

#include <gtest/gtest.h>

#include <climits>

using namespace tovu;
using namespace Qt::StringLiterals;

namespace {

auto textOf(const char *key)
{
    return [key](const boost::json::object &r) {
        return json::requiredString(r, key);
    };
}

// The declared load answers `served`.
void serve(OfficeListDeclaration &d, boost::json::array served)
{
    d.load = [served = std::move(served)]() -> QCoro::Task<boost::json::array> {
        boost::json::array copy = served;
        co_return copy;
    };
}

// A list page in a window of its own, in the given direction.
class RowsScreen
{
public:
    explicit RowsScreen(Qt::LayoutDirection direction = Qt::LeftToRight,
                        QString language = u"ru"_s,
                        QSize size = {1000, 640})
        : screen({.size = size, .language = language, .direction = direction})
    {
        screen.show(new QWidget);
    }

    OfficeListPage *open(OfficeListDeclaration d, int rows)
    {
        d.noConnectionText = u"Нет связи с сервером"_s;
        page = new OfficeListPage(std::move(d));
        screen.navigator()->pushPage(page);
        EXPECT_TRUE(test::waitUntil(
            [&] { return view() && view()->isVisible() && view()->rowCount() == rows; }));
        // Let the layout settle on the rows' measured heights.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(30));
        return page;
    }
    OfficeListView *view() const { return page ? page->listView() : nullptr; }
    QImage picture() const { return screen.window()->grab().toImage(); }
    // A rectangle of the view in the window's picture.
    QRect inPicture(const QRect &r) const
    {
        return r.translated(view()->mapTo(screen.window(), QPoint()));
    }

    test::ScreenHost screen;
    OfficeListPage *page = nullptr;
};

// The words of ink in `area`, left to right: runs of inked columns split at the blanks as wide as
// a space (most of the widest blank), not at the narrower ones between glyphs. Ink is anything
// brighter than the middle between the area's darkest and brightest pixels.
QList<std::pair<int, int>> inkWords(const QImage &image, const QRect &area)
{
    int darkest = 255;
    int brightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int g = qGray(image.pixel(x, y));
            darkest = std::min(darkest, g);
            brightest = std::max(brightest, g);
        }
    if (brightest - darkest < 60)
        return {};
    const int threshold = (darkest + brightest) / 2;
    QList<std::pair<int, int>> glyphs; // runs of inked columns
    for (int x = area.left(); x <= area.right(); ++x) {
        bool inked = false;
        for (int y = area.top(); y <= area.bottom() && !inked; ++y)
            inked = qGray(image.pixel(x, y)) > threshold;
        if (!inked)
            continue;
        if (!glyphs.isEmpty() && glyphs.last().second == x - 1)
            glyphs.last().second = x;
        else
            glyphs.append({x, x});
    }
    int widest = 0;
    for (int i = 1; i < glyphs.size(); ++i)
        widest = std::max(widest, glyphs.at(i).first - glyphs.at(i - 1).second - 1);
    const int space = std::max(3, (widest * 3 + 3) / 4);
    QList<std::pair<int, int>> words;
    for (const auto &glyph : glyphs) {
        if (!words.isEmpty() && glyph.first - words.last().second - 1 < space)
            words.last().second = glyph.second;
        else
            words.append(glyph);
    }
    return words;
}

} // namespace

// The end slot holds the first the row has of its switch, its badge and its value, and the row
// is read with what it shows.
TEST(OfficeListRowLines, TheEndSlotHoldsTheFirstOfSwitchBadgeAndValue)
{
    const boost::json::object row{{"name", "Латте"}};
    const auto value = [](const boost::json::object &) {
        return u"12 000"_s;
    };
    const auto badge = [](const boost::json::object &) -> std::optional<OfficeListBadge> {
        return OfficeListBadge{u"3"_s, {}};
    };
    const auto chips = [](const boost::json::object &) {
        return QList<OfficeListChip>{{u"Кофе"_s, {}}, {u"Бар"_s, QColor(Qt::yellow)}};
    };
    const auto switchOn = [](int) -> std::optional<OfficeListSwitchState> {
        return OfficeListSwitchState{true, false};
    };
    const auto noSwitch = [](int) -> std::optional<OfficeListSwitchState> {
        return std::nullopt;
    };
    const struct
    {
        const char *name;
        OfficeListRowLines lines;
        OfficeListEnd end;
        QString accessible;
    } cases[] = {
        {"nothing", {}, OfficeListEnd::None, u"Латте"_s},
        {"value", {.trailing = value}, OfficeListEnd::Value, u"Латте, 12 000"_s},
        {"badge over value",
         {.trailing = value, .badge = badge},
         OfficeListEnd::Badge,
         u"Латте, 3"_s},
        {"switch over badge",
         {.trailing = value, .badge = badge, .switchState = switchOn},
         OfficeListEnd::Switch,
         u"Латте, вкл"_s},
        {"labelled switch",
         {.switchState = switchOn,
          .switchLabel =
              [] {
                  return u"В стоп-листе"_s;
              }},
         OfficeListEnd::Switch,
         u"Латте, В стоп-листе: вкл"_s},
        {"row without a switch",
         {.badge = badge, .switchState = noSwitch},
         OfficeListEnd::Badge,
         u"Латте, 3"_s},
        {"chips", {.chips = chips}, OfficeListEnd::None, u"Латте, Кофе, Бар"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OfficeListModel model({{u"Имя"_s, 1, Qt::AlignLeading, textOf("name")}}, {});
        model.setRowLines(c.lines);
        model.setRows({row});
        EXPECT_EQ(model.end(0), c.end);
        EXPECT_EQ(model.hasTrailing(),
                  bool(c.lines.trailing || c.lines.badge || c.lines.switchState));
        EXPECT_EQ(model.accessibleText(0, u"вкл"_s, u"выкл"_s), c.accessible);
        EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).isValid(),
                  c.end == OfficeListEnd::Switch);
    }
}

class ListRowsInDirection : public ::testing::TestWithParam<Qt::LayoutDirection>
{
};

// A card row's chips wrap within the first column, flowing from the reading start; the row grows
// by their lines, and a tinted chip shows its text in its tint.
TEST_P(ListRowsInDirection, ChipsWrapWithinTheFirstColumnAndTheRowGrows)
{
    const Qt::LayoutDirection direction = GetParam();
    RowsScreen rows(direction, direction == Qt::LeftToRight ? u"ru"_s : u"ar"_s);
    const QColor yellow = rgba(palette::Yellow);
    boost::json::array served = {{{"name", "Горячий цех"}, {"price", "14"}},
                                 {{"name", "Бар"}, {"price", "1"}},
                                 {{"name", "Без станции"}, {"price", "0"}}};
    OfficeListDeclaration d;
    d.title = u"Станции"_s;
    d.columns = {{u"Станция"_s, 3, Qt::AlignLeading, textOf("name")},
                 {u"Блюд"_s, 1, Qt::AlignTrailing, textOf("price")}};
    d.chips = [yellow](const boost::json::object &r) {
        QList<OfficeListChip> chips;
        const QString name = json::requiredString(r, "name");
        if (name == u"Горячий цех"_s) {
            for (int i = 0; i < 14; ++i)
                chips << OfficeListChip{u"Борщ украинский %1"_s.arg(i + 1), {}};
        } else if (name == u"Бар"_s) {
            chips << OfficeListChip{u"Мохито"_s, yellow}
                  << OfficeListChip{u"Мохито"_s, yellow, officeIcons::deleteOutline()};
        }
        return chips;
    };
    serve(d, served);
    rows.open(d, 3);
    OfficeListView *view = rows.view();

    const QRect card = view->rowRect(0);
    const QRect oneChip = view->rowRect(1);
    const QRect plain = view->rowRect(2);
    const QList<QRect> chips = view->chipRects(0);
    ASSERT_EQ(chips.size(), 14);
    ASSERT_EQ(view->chipRects(1).size(), 2);
    // The chip with an icon is wider by it, as tall as the other.
    const QRect plainChip = view->chipRects(1).at(0);
    const QRect iconChip = view->chipRects(1).at(1);
    EXPECT_GE(iconChip.width() - plainChip.width(), 14);
    EXPECT_EQ(iconChip.height(), plainChip.height());
    EXPECT_EQ(iconChip.top(), plainChip.top());
    EXPECT_TRUE(view->chipRects(2).isEmpty());
    const int chipLine = view->chipRects(1).first().height();
    EXPECT_GE(oneChip.height() - plain.height(), chipLine);
    EXPECT_LE(oneChip.height() - plain.height(), chipLine + 12);

    // The first column's share of the row (3 of 4 flex), between the paddings.
    const int columnEnd = 16 + (view->width() - 32) * 3 / 4;
    QList<int> lineTops;
    for (int i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect chip = QStyle::visualRect(direction, view->rect(), chips.at(i));
        EXPECT_GE(chip.left(), 16);
        EXPECT_LE(chip.right(), columnEnd);
        EXPECT_TRUE(card.contains(chips.at(i)));
        EXPECT_LT(chips.at(i).bottom(), card.bottom() - 8);
        if (!lineTops.contains(chip.top()))
            lineTops << chip.top();
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(chips.at(i).intersects(chips.at(j)));
    }
    EXPECT_GE(lineTops.size(), 3);
    EXPECT_GE(card.height() - plain.height(), lineTops.size() * chipLine);
    // The first chip stands at the reading start, under the title.
    const QRect first = chips.first();
    if (direction == Qt::LeftToRight)
        EXPECT_EQ(first.left(), 16);
    else
        EXPECT_EQ(first.right(), view->width() - 1 - 16);

    const QImage image = rows.picture();
    // Each shows its tint; the icon, in the same tint, adds to it.
    const int tinted = test::pixelsNear(image, yellow.rgb(), 40, rows.inPicture(plainChip));
    EXPECT_GT(tinted, 5);
    EXPECT_GT(test::pixelsNear(image, yellow.rgb(), 40, rows.inPicture(iconChip)), tinted + 5);
    // Every chip is painted: its text is brighter than its fill.
    for (const QRect &chip : chips)
        EXPECT_FALSE(inkWords(image, rows.inPicture(chip).adjusted(2, 2, -2, -2)).isEmpty());
    QDir().mkpath(test::artifactsDir());
    const QString name = direction == Qt::LeftToRight ? u"ltr"_s : u"rtl"_s;
    EXPECT_TRUE(image.save(test::artifactsDir() + u"/office_list_chips_%1.png"_s.arg(name)));
}

INSTANTIATE_TEST_SUITE_P(Directions,
                         ListRowsInDirection,
                         ::testing::Values(Qt::LeftToRight, Qt::RightToLeft),
                         [](const testing::TestParamInfo<Qt::LayoutDirection> &info) {
                             return std::string(info.param == Qt::LeftToRight ? "ltr" : "rtl");
                         });

namespace {

// A stop list: a switch per product, none on the last row, which shows a badge.
class SwitchRows : public ::testing::Test
{
protected:
    OfficeListDeclaration declaration()
    {
        OfficeListDeclaration d;
        d.title = u"Стоп-лист"_s;
        d.columns = {{u"Блюдо"_s, 1, Qt::AlignLeading, textOf("name")}};
        d.searchKey = [](const boost::json::object &r) {
            return QVariantList{json::requiredString(r, "name")};
        };
        d.rowSwitch
            = OfficeListSwitch{[](const boost::json::object &r) -> std::optional<bool> {
                                   if (const boost::json::value *v = r.if_contains("stopped"))
                                       return v->as_bool();
                                   return std::nullopt;
                               },
                               [this](const boost::json::object &r, bool on) -> QCoro::Task<void> {
                                   calls << std::pair(json::requiredString(r, "name"), on);
                                   co_await QCoro::sleepFor(std::chrono::milliseconds(40));
                                   if (failing)
                                       throw ApiFailure(u"timeout"_s);
                               },
                               rgba(palette::Red),
                               [] {
                                   return u"В стоп-листе"_s;
                               }};
        d.badge = [](const boost::json::object &r) -> std::optional<OfficeListBadge> {
            if (r.contains("stopped"))
                return std::nullopt;
            return OfficeListBadge{u"3"_s, {}};
        };
        d.load = [this]() -> QCoro::Task<boost::json::array> {
            boost::json::array copy = served;
            co_return copy;
        };
        d.edit = [this](QWidget *, const boost::json::object &row) -> QCoro::Task<bool> {
            edited << json::requiredString(row, "name");
            co_return false;
        };
        return d;
    }

    boost::json::array served = {{{"name", "Эспрессо"}, {"stopped", false}},
                                 {{"name", "Капучино"}, {"stopped", true}},
                                 {{"name", "Набор специй"}}};
    QList<std::pair<QString, bool>> calls;
    QStringList edited;
    bool failing = false;
};

} // namespace

// A tap on the switch shows the new state at once and sends it; the switch takes no taps while
// the call runs, and a failed call puts it back beside the page's error toast. The tap opens no
// editor; a tap elsewhere on the row does.
TEST_F(SwitchRows, ShowsTheNewStateAtOnceAndGoesBackWhenTheCallFails)
{
    RowsScreen rows;
    OfficeListPage *page = rows.open(declaration(), 3);
    OfficeListView *view = page->listView();
    OfficeListState *state = page->state();
    const QColor red = rgba(palette::Red);
    ASSERT_FALSE(view->switchRect(0).isEmpty());
    EXPECT_TRUE(view->switchRect(2).isEmpty()); // no switch: the badge instead
    EXPECT_TRUE(view->endRect(0).contains(view->switchRect(0)));
    const auto trackIsRed = [&](int row) {
        return test::pixelsNear(
                   rows.picture(), red.rgb(), 30, rows.inPicture(view->switchRect(row)))
               > 40;
    };
    EXPECT_FALSE(trackIsRed(0));
    EXPECT_TRUE(trackIsRed(1));
    // The badge on the row without a switch: the accent pill in the end slot.
    EXPECT_GT(
        test::pixelsNear(rows.picture(), palette::AccentBlue, 30, rows.inPicture(view->endRect(2))),
        40);

    QTest::mouseClick(view, Qt::LeftButton, {}, view->switchRect(0).center());
    EXPECT_EQ(state->switchOn(0), true);
    EXPECT_TRUE(state->switchBusy(0));
    EXPECT_EQ(calls, (QList<std::pair<QString, bool>>{{u"Эспрессо"_s, true}}));
    EXPECT_EQ(page->model()->data(page->model()->index(0, 0), Qt::CheckStateRole), Qt::Checked);
    // Inert while its call runs.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->switchRect(0).center());
    EXPECT_EQ(calls.size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !state->switchBusy(0); }));
    EXPECT_EQ(state->switchOn(0), true);
    EXPECT_TRUE(trackIsRed(0));
    EXPECT_TRUE(edited.isEmpty());

    // Space on the focused row flips it too; this time the call fails.
    failing = true;
    view->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return view->hasFocus(); }));
    view->setCurrentRow(1);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(state->switchOn(1), false);
    EXPECT_EQ(calls.last(), std::pair(u"Капучино"_s, false));
    ASSERT_TRUE(test::waitUntil([&] { return !state->switchBusy(1); }));
    EXPECT_EQ(state->switchOn(1), true);
    EXPECT_TRUE(trackIsRed(1));
    ASSERT_TRUE(test::waitUntil([&] { return rows.screen.toasts()->current() != nullptr; }));
    EXPECT_EQ(rows.screen.toasts()->current()->message(), u"Нет связи с сервером"_s);
    EXPECT_EQ(rows.screen.toasts()->current()->kind(), ToastKind::error);
    EXPECT_TRUE(edited.isEmpty());

    // Elsewhere on the row the tap opens the editor; Enter does the same.
    const QRect row = view->rowRect(0);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
    ASSERT_TRUE(test::waitUntil([&] { return edited.size() == 1; }));
    EXPECT_EQ(edited.first(), u"Эспрессо"_s);
    EXPECT_EQ(calls.size(), 2);
    // A reload shows what the server holds.
    failing = false;
    test::await(state->reload());
    EXPECT_EQ(state->switchOn(0), false);
}

// The rows in sight are the list's accessible children, each read with its texts and switch, the
// current one focused; a language switch reads the switch in the new language.
TEST_F(SwitchRows, RowsInSightAreTheListsAccessibleChildren)
{
    for (int i = 0; i < 300; ++i)
        served.push_back(
            boost::json::object{{"name", "Блюдо " + std::to_string(i)}, {"stopped", i % 2 == 0}});
    RowsScreen rows;
    OfficeListPage *page = rows.open(declaration(), 303);
    OfficeListView *view = page->listView();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), u"Стоп-лист"_s);
    const int children = list->childCount();
    EXPECT_GT(children, 3);
    EXPECT_LT(children, 40);
    EXPECT_EQ(view->rowsInSight(), std::pair(0, children));
    for (int i = 0; i < children; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface *row = list->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), view->rowAccessibleName(i));
        EXPECT_EQ(row->rect(),
                  QRect(view->mapToGlobal(view->rowRect(i).topLeft()), view->rowRect(i).size()));
        EXPECT_EQ(list->indexOfChild(row), i);
        EXPECT_EQ(row->parent(), list);
        EXPECT_FALSE(row->state().focused);
    }
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), u"Эспрессо, В стоп-листе: Выкл"_s);
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), u"Капучино, В стоп-листе: Вкл"_s);
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), u"Набор специй, 3"_s);
    EXPECT_TRUE(list->child(1)->state().checkable);
    EXPECT_TRUE(list->child(1)->state().checked);
    EXPECT_FALSE(list->child(2)->state().checkable);

    // Focus: the current row is the focused child, and follows the keys.
    view->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return view->hasFocus(); }));
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild(), list->child(0));
    EXPECT_TRUE(list->child(0)->state().focused);
    EXPECT_TRUE(list->child(0)->state().selected);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(list->focusChild(), list->child(1));
    EXPECT_FALSE(list->child(0)->state().focused);

    // The toggle action flips the row's switch as a tap does.
    QAccessibleActionInterface *actions = list->child(0)->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(calls.size(), 1);
    EXPECT_TRUE(list->child(0)->state().busy);
    ASSERT_TRUE(test::waitUntil([&] { return !page->state()->switchBusy(0); }));

    // Scrolled to the end: the last rows are the children.
    QTest::keyClick(view, Qt::Key_End);
    const auto [first, past] = view->rowsInSight();
    EXPECT_GT(first, 250);
    EXPECT_EQ(past, 303);
    EXPECT_EQ(list->childCount(), past - first);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), view->rowAccessibleName(302));
    EXPECT_EQ(list->child(list->childCount() - 1), list->focusChild());

    rows.screen.setLanguage(u"en"_s);
    // The rows keep the keys, at the row they were on.
    ASSERT_TRUE(test::waitUntil([&] {
        QAccessibleInterface *focused = list->focusChild();
        return focused && focused->text(QAccessible::Name).endsWith(u"В стоп-листе: Off"_s);
    }));
    EXPECT_EQ(view->currentRow(), 302);
    for (int i = 0; i < list->childCount(); ++i)
        EXPECT_FALSE(list->child(i)->text(QAccessible::Name).contains(u"кл"_s));
}

// The keys walk the rows: one by one, a screenful at a time, and to either end; Space opens a
// row without a switch, as Enter does.
TEST_F(SwitchRows, KeysWalkRowsByOneByPageAndToTheEnds)
{
    served.clear();
    for (int i = 0; i < 300; ++i)
        served.push_back(boost::json::object{{"name", "Блюдо " + std::to_string(i)}});
    RowsScreen rows;
    OfficeListPage *page = rows.open(declaration(), 300);
    OfficeListView *view = page->listView();
    view->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return view->hasFocus(); }));
    const int screenful = view->rowsInSight().second - view->rowsInSight().first;
    ASSERT_GT(screenful, 4);
    const struct
    {
        Qt::Key key;
        int from;
        int lowest;
        int highest;
    } cases[] = {
        {Qt::Key_Down, 0, 1, 1},
        {Qt::Key_Up, 0, 0, 0},
        {Qt::Key_Up, 5, 4, 4},
        {Qt::Key_Down, 299, 299, 299},
        {Qt::Key_PageDown, 0, screenful - 2, screenful},
        {Qt::Key_PageDown, 150, 150 + screenful - 2, 150 + screenful},
        {Qt::Key_PageUp, 150, 149 - screenful, 153 - screenful},
        {Qt::Key_PageUp, 1, 0, 0},
        {Qt::Key_PageDown, 298, 299, 299},
        {Qt::Key_End, 3, 299, 299},
        {Qt::Key_Home, 200, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << QKeySequence(c.key).toString().toStdString() << " from " << c.from);
        view->setCurrentRow(c.from);
        QTest::keyClick(view, c.key);
        EXPECT_GE(view->currentRow(), c.lowest);
        EXPECT_LE(view->currentRow(), c.highest);
        // The current row is scrolled into sight.
        const auto [first, past] = view->rowsInSight();
        EXPECT_GE(view->currentRow(), first);
        EXPECT_LT(view->currentRow(), past);
    }
    view->setCurrentRow(7);
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return edited.size() == 2; }));
    EXPECT_EQ(edited, (QStringList{u"Блюдо 7"_s, u"Блюдо 7"_s}));
}

// In an Arabic row every text stands in its own direction, wherever the row shows it: a phone
// number left to right, its widest group ("+998") first at the left, not reversed ("00 00 200 71
// 998+"); an Arabic text right to left, its leading number at the right ("50" of "50 طلبية"), not
// laid out left to right as the painter would by itself. Either way the left word is the wide one.
TEST(OfficeListRtl, TextsKeepTheirOwnDirectionInArabicRows)
{
    enum class Place { Column, Subline, Value, Chip, Badge };
    const struct
    {
        const char *name;
        Place place;
    } places[] = {
        {"column", Place::Column},
        {"subline", Place::Subline},
        {"chip", Place::Chip},
        {"value", Place::Value},
        {"badge", Place::Badge},
    };
    struct Shown
    {
        const char *name;
        QString text;
        int words;
    };
    for (const auto &place : places) {
        // The end slot is narrow: a shorter number there.
        const bool narrow = place.place == Place::Value || place.place == Place::Badge;
        const Shown texts[] = {
            narrow ? Shown{"phone", u"+998 71 20"_s, 3} : Shown{"phone", u"+998 71 200 00 00"_s, 5},
            {"arabic", u"50 طلبية"_s, 2},
        };
        for (const Shown &text : texts) {
            SCOPED_TRACE(std::string(place.name) + ", " + text.name);
            RowsScreen rows(Qt::RightToLeft, u"ar"_s);
            boost::json::array served
                = {{{"name", "المورد الأول"}, {"shown", text.text.toStdString()}}};
            OfficeListDeclaration d;
            d.title = u"الموردون"_s;
            d.columns = {{QString(),
                          1,
                          Qt::AlignLeading,
                          textOf(place.place == Place::Column ? "shown" : "name")}};
            const auto shownOf = textOf("shown");
            if (place.place == Place::Subline)
                d.subline = shownOf;
            if (place.place == Place::Value)
                d.trailing = shownOf;
            if (place.place == Place::Chip)
                d.chips = [shownOf](const boost::json::object &r) {
                    return QList<OfficeListChip>{{shownOf(r), rgba(palette::Yellow)}};
                };
            if (place.place == Place::Badge)
                d.badge
                    = [shownOf](const boost::json::object &r) -> std::optional<OfficeListBadge> {
                    return OfficeListBadge{shownOf(r), QColor(20, 40, 120)};
                };
            serve(d, served);
            rows.open(d, 1);
            OfficeListView *view = rows.view();
            const QRect row = view->rowRect(0);
            QRect area;
            switch (place.place) {
            case Place::Column:
                area = row.adjusted(4, 4, -4, -4);
                break;
            case Place::Subline: { // the second of the two lines between the paddings
                const int line = (row.height() - 32) / 2;
                area = QRect(row.left() + 4, row.top() + 16 + line, row.width() - 8, line);
                break;
            }
            case Place::Value:
            case Place::Badge:
                area = view->endRect(0).adjusted(0, 4, 0, -4);
                break;
            case Place::Chip:
                ASSERT_EQ(view->chipRects(0).size(), 1);
                area = view->chipRects(0).first().adjusted(2, 2, -2, -2);
                break;
            }
            const QList<std::pair<int, int>> words = inkWords(rows.picture(), rows.inPicture(area));
            ASSERT_EQ(words.size(), text.words);
            const auto width = [](const std::pair<int, int> &word) {
                return word.second - word.first + 1;
            };
            EXPECT_GT(width(words.first()), width(words.last()) * 3 / 2);
        }
    }
}

// A tap on a badge that takes taps (a staff PIN shown on demand) changes what the badge shows and
// opens no editor; a tap elsewhere on the row does.
TEST(OfficeListBadge, ATapOnTheBadgeRevealsWithoutOpeningTheRow)
{
    RowsScreen rows;
    QSet<QString> revealed;
    QStringList edited;
    OfficeListDeclaration d;
    d.title = u"Сотрудники"_s;
    d.columns = {{u"Имя"_s, 1, Qt::AlignLeading, textOf("name")}};
    d.badge = [&revealed](const boost::json::object &r) -> std::optional<OfficeListBadge> {
        const QString id = json::requiredString(r, "id");
        return OfficeListBadge{revealed.contains(id) ? json::requiredString(r, "pin") : u"••••"_s,
                               rgba(palette::OfficeBorder)};
    };
    d.onBadgeTap = [&revealed](const boost::json::object &r) {
        const QString id = json::requiredString(r, "id");
        if (!revealed.remove(id))
            revealed.insert(id);
    };
    d.edit = [&edited](QWidget *, const boost::json::object &r) -> QCoro::Task<bool> {
        edited << json::requiredString(r, "name");
        co_return false;
    };
    serve(d,
          {{{"id", "1"}, {"name", "Иван Петров"}, {"pin", "4821"}},
           {{"id", "2"}, {"name", "Анна Смирнова"}, {"pin", "1357"}}});
    OfficeListPage *page = rows.open(d, 2);
    OfficeListView *view = page->listView();
    ASSERT_FALSE(view->badgeRect(1).isEmpty());
    EXPECT_TRUE(view->endRect(1).contains(view->badgeRect(1)));
    EXPECT_EQ(view->rowAccessibleName(1), u"Анна Смирнова, ••••"_s);

    QTest::mouseClick(view, Qt::LeftButton, {}, view->badgeRect(1).center());
    EXPECT_EQ(view->rowAccessibleName(1), u"Анна Смирнова, 1357"_s);
    EXPECT_EQ(view->rowAccessibleName(0), u"Иван Петров, ••••"_s);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->badgeRect(1).center());
    EXPECT_EQ(view->rowAccessibleName(1), u"Анна Смирнова, ••••"_s);
    QApplication::processEvents();
    EXPECT_TRUE(edited.isEmpty());

    const QRect row = view->rowRect(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
    ASSERT_TRUE(test::waitUntil([&] { return !edited.isEmpty(); }));
    EXPECT_EQ(edited, QStringList{u"Анна Смирнова"_s});
}
