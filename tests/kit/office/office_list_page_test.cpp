// The office list page on screen: rows from the load, search typed into the field narrows them
// (the field keeps its text and focus), a row tap opens the editor with that row, the delete
// button asks first; plus a picture of a sample list.

#include "office_list_page.h"
#include "office_list_view.h"

#include "api_json.h"
#include "api_transport.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "theme.h"
#include "tovu_toast.h"

#include "printers.h"
#include "screen_host.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <qcorotimer.h>

#include <gtest/gtest.h>

using namespace tovu;
using namespace Qt::StringLiterals;

namespace {

// Types text key by key (QTest::keyClicks knows only ASCII keys).
void type(QWidget *field, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &release);
    }
}

class ListPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = std::make_unique<test::ScreenHost>(test::ScreenHost::Options{.size = {1000, 640}});
        navigator = screen->navigator();
        screen->show(new QWidget);
    }
    void TearDown() override { screen.reset(); }

    OfficeListDeclaration declaration()
    {
        OfficeListDeclaration d;
        d.title = u"Поставщики"_s;
        d.noConnectionText = u"Нет связи с сервером"_s;
        d.emptyText = u"Поставщиков пока нет"_s;
        auto text = [](const char *key) {
            return [key](const boost::json::object &r) {
                return json::requiredString(r, key);
            };
        };
        d.columns = {{u"Название"_s, 3, Qt::AlignLeading, text("name")},
                     {u"Телефон"_s, 2, Qt::AlignLeading, text("phone")},
                     {u"Долг"_s, 1, Qt::AlignTrailing, text("debt")}};
        d.searchKey = [](const boost::json::object &r) {
            return QVariantList{json::requiredString(r, "name"), json::requiredString(r, "phone")};
        };
        d.load = [this]() -> QCoro::Task<boost::json::array> {
            ++loads;
            // A copy: co_return of an lvalue moves from it.
            boost::json::array copy = served;
            co_return copy;
        };
        d.create = [](QWidget *) -> QCoro::Task<bool> {
            co_return false;
        };
        d.edit = [this](QWidget *, const boost::json::object &row) -> QCoro::Task<bool> {
            edited << json::requiredString(row, "name");
            co_return false;
        };
        d.remove = [this](const boost::json::object &row) -> QCoro::Task<void> {
            removed << json::requiredString(row, "name");
            co_return;
        };
        d.removeQuestion = [](const boost::json::object &r) {
            return u"Удалить поставщика «%1»?"_s.arg(json::requiredString(r, "name"));
        };
        return d;
    }
    OfficeListPage *open() { return openWith(declaration()); }
    OfficeListPage *openWith(OfficeListDeclaration d)
    {
        auto *page = new OfficeListPage(std::move(d));
        navigator->pushPage(page);
        EXPECT_TRUE(test::waitUntil([&] { return shown(page) == int(served.size()); }));
        return page;
    }
    // The delete question open on top asks `question`; it is answered yes.
    void confirmDelete(const QString &question)
    {
        auto *message = navigator->topModal()->findChild<KitText *>(u"tovuConfirmMessage"_s);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), question);
        auto *ok = navigator->topModal()->findChild<PressInk *>(u"tovuConfirmOk"_s);
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
    // The rows on screen: none while the view is not in the body.
    static int shown(OfficeListPage *page)
    {
        OfficeListView *view = page->listView();
        return view && view->isVisible() ? view->rowCount() : 0;
    }
    QStringList shownNames(OfficeListPage *page)
    {
        QStringList out;
        for (int i = 0; i < shown(page); ++i)
            out << page->listView()->cellText(i, 0);
        return out;
    }

    std::unique_ptr<test::ScreenHost> screen;
    Navigator *navigator = nullptr;
    boost::json::array served = {
        {{"name", "ООО «Зелёный сад»"}, {"phone", "+998 71 200 10 10"}, {"debt", "1 250 000"}},
        {{"name", "Мясной двор"}, {"phone", "+998 71 300 20 20"}, {"debt", "0"}},
        {{"name", "Fresh Milk"}, {"phone", "+998 90 400 30 30"}, {"debt", "86 000"}},
    };
    int loads = 0;
    QStringList edited;
    QStringList removed;
};

} // namespace

TEST_F(ListPageTest, SearchNarrowsRowsAndATapOpensTheEditor)
{
    OfficeListPage *page = open();
    ASSERT_EQ(shownNames(page).size(), 3);
    ASSERT_NE(page->createButton(), nullptr);
    EXPECT_EQ(page->createButton()->label(), u"Добавить"_s);

    OfficeSearchField *search = page->searchField();
    ASSERT_NE(search, nullptr);
    search->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return search->hasFocus(); }));
    type(search, u"МЯС"_s);
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 1; }));
    EXPECT_EQ(shownNames(page), QStringList{u"Мясной двор"_s});
    // The field in the rebuilt body goes on where the typing left off.
    ASSERT_NE(page->searchField(), nullptr);
    EXPECT_EQ(page->searchField()->text(), u"МЯС"_s);
    EXPECT_TRUE(test::waitUntil([&] { return page->searchField()->hasFocus(); }));

    type(page->searchField(), u"ZZ"_s);
    ASSERT_TRUE(test::waitUntil([&] { return page->listBody() && page->listBody()->emptyText(); }));
    EXPECT_EQ(page->listBody()->emptyText()->text(), u"Ничего не найдено"_s);

    page->searchField()->clear();
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 3; }));
    QApplication::processEvents();
    OfficeListView *view = page->listView();
    ASSERT_FALSE(view->rowRect(2).isEmpty());
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rowRect(2).center());
    ASSERT_TRUE(test::waitUntil([&] { return !edited.isEmpty(); }));
    EXPECT_EQ(edited, QStringList{u"Fresh Milk"_s});
    EXPECT_EQ(loads, 1); // the editor saved nothing

    // Delete asks with the screen's question; cancelling deletes nothing.
    ASSERT_FALSE(view->removeRect(1).isEmpty());
    QTest::mouseClick(view, Qt::LeftButton, {}, view->removeRect(1).center());
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() != nullptr; }));
    QApplication::processEvents();
    QDir().mkpath(test::artifactsDir());
    EXPECT_TRUE(navigator->grab().save(test::artifactsDir() + u"/office_list_delete.png"_s));
    confirmDelete(u"Удалить поставщика «Мясной двор»?"_s);
    ASSERT_TRUE(test::waitUntil([&] { return loads == 2; }));
    EXPECT_EQ(removed, QStringList{u"Мясной двор"_s});
}

// A reload that brings the same rows keeps the model as it is (no reset of 50,000 rows for
// nothing); other rows reset it once and show.
TEST_F(ListPageTest, AReloadOfTheSameRowsKeepsTheModel)
{
    OfficeListPage *page = open();
    ASSERT_EQ(shown(page), 3);
    int resets = 0;
    QObject::connect(page->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    const quint64 revision = page->state()->rowsRevision();
    test::await(page->state()->reload());
    QApplication::processEvents();
    EXPECT_EQ(page->state()->rowsRevision(), revision);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(shown(page), 3);

    served.erase(served.begin());
    test::await(page->state()->reload());
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 2; }));
    EXPECT_GT(page->state()->rowsRevision(), revision);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(shownNames(page), (QStringList{u"Мясной двор"_s, u"Fresh Milk"_s}));
}

TEST_F(ListPageTest, SampleListPicture)
{
    OfficeListPage *page = open();
    QApplication::processEvents();
    ASSERT_NE(page->listBody(), nullptr);
    // Three rows fit: no scroll bar.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(page->listBody()->list()->verticalScrollBar()->isVisible());
    QDir().mkpath(test::artifactsDir());
    EXPECT_TRUE(navigator->grab().save(test::artifactsDir() + u"/office_list_page.png"_s));
}

// The model and its filter keep Qt's model rules through a load, searches and a reload.
TEST_F(ListPageTest, RowModelsKeepTheModelRules)
{
    auto *page = new OfficeListPage(declaration());
    QAbstractItemModelTester modelRules(page->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester filterRules(page->filterModel(),
                                         QAbstractItemModelTester::FailureReportingMode::Warning);
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &) {
              if (context.category && QByteArray(context.category) == "qt.modeltest")
                  ++warnings;
          });
    navigator->pushPage(page);
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 3; }));
    EXPECT_EQ(page->model()->headerData(1, Qt::Horizontal).toString(), u"Телефон"_s);
    EXPECT_EQ(page->model()->data(page->model()->index(1, 0)).toString(), u"Мясной двор"_s);
    for (const QString &query : {u"fresh"_s, u"zz"_s, u"998 71"_s, QString()})
        page->state()->setFilter(query);
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 3; }));
    served.erase(served.begin());
    test::await(page->state()->reload());
    EXPECT_TRUE(test::waitUntil([&] { return shown(page) == 2; }));
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 0);
}

// The model reads each row's subline, trailing value and dimming once, and names them with the row.
TEST(OfficeListRowLines, ModelReadsTheDeclaredLines)
{
    const boost::json::object row{{"name", "Склад"}, {"note", "закрыт"}, {"sum", "12"}};
    const auto note = [](const boost::json::object &r) {
        return json::requiredString(r, "note");
    };
    const auto sum = [](const boost::json::object &r) {
        return json::requiredString(r, "sum");
    };
    const struct
    {
        const char *name;
        OfficeListRowLines lines;
        QString subline;
        QString trailing;
        bool dimmed;
        QString accessible;
    } cases[] = {
        {"none", {}, {}, {}, false, u"Склад"_s},
        {"subline", {note, {}, {}}, u"закрыт"_s, {}, false, u"Склад, закрыт"_s},
        {"trailing", {{}, sum, {}}, {}, u"12"_s, false, u"Склад, 12"_s},
        {"dimmed",
         {{},
          {},
          [](const boost::json::object &) {
              return true;
          }},
         {},
         {},
         true,
         u"Склад"_s},
        {"all",
         {note,
          sum,
          [](const boost::json::object &) {
              return false;
          }},
         u"закрыт"_s,
         u"12"_s,
         false,
         u"Склад, закрыт, 12"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OfficeListModel model({{u"Имя"_s,
                                1,
                                Qt::AlignLeading,
                                [](const boost::json::object &r) {
                                    return json::requiredString(r, "name");
                                }}},
                              {});
        model.setRowLines(c.lines);
        model.setRows({row});
        EXPECT_EQ(model.subline(0), c.subline);
        EXPECT_EQ(model.trailing(0), c.trailing);
        EXPECT_EQ(model.dimmed(0), c.dimmed);
        EXPECT_EQ(model.hasTrailing(), bool(c.lines.trailing));
        EXPECT_EQ(model.accessibleText(0), c.accessible);
    }
}

// A row with a subline is one line taller and shows it in grey under its title; the trailing
// value stands at the row's end; a dimmed row's text is fainter than its neighbours'.
TEST_F(ListPageTest, TwoLineRowsShowSublineTrailingAndDimming)
{
    OfficeListDeclaration d = declaration();
    d.subline = [](const boost::json::object &r) {
        return json::requiredString(r, "name") == u"Fresh Milk"_s ? QString()
                                                                  : u"Оплата по четвергам"_s;
    };
    d.trailing = [](const boost::json::object &r) {
        return json::requiredString(r, "debt");
    };
    d.dimmed = [](const boost::json::object &r) {
        return json::requiredString(r, "name") == u"Мясной двор"_s;
    };
    OfficeListPage *page = openWith(std::move(d));
    QApplication::processEvents();
    OfficeListView *view = page->listView();
    const QRect withSubline = view->rowRect(0);
    const QRect plain = view->rowRect(2);
    const int line = withSubline.height() - plain.height();
    EXPECT_GE(line, 12);
    EXPECT_LE(line, 24);
    // The window's picture: the view paints on its panel's background.
    const QImage image = view->window()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QPoint at = view->mapTo(view->window(), QPoint());
    const auto brightest = [&](QRect area) {
        int most = 0;
        area.translate(at);
        const QRect px(QPoint(int(area.left() * ratio), int(area.top() * ratio)),
                       QPoint(int(area.right() * ratio), int(area.bottom() * ratio)));
        for (int y = px.top(); y <= px.bottom(); ++y)
            for (int x = px.left(); x <= px.right(); ++x)
                most = std::max(most, qGray(image.pixel(x, y)));
        return most;
    };
    // The subline band of the first row: grey ink, never the title's white.
    const QRect subBand(withSubline.left() + 16,
                        withSubline.bottom() - 16 - line + 2,
                        withSubline.width() / 3,
                        line - 2);
    EXPECT_GT(brightest(subBand), 120);
    EXPECT_LT(brightest(subBand), 200);
    // The trailing value's slot holds ink, in front of the delete button.
    const QRect slot(view->width() - OfficeListRemoveSlot - OfficeListTrailingSlot,
                     plain.top() + 1,
                     OfficeListTrailingSlot,
                     plain.height() - 2);
    EXPECT_GT(brightest(slot), 200);
    // Text without the delete icon: the columns' part of each row.
    const auto textOf = [&](const QRect &row) {
        return QRect(
            row.left(), row.top() + 1, row.width() - OfficeListRemoveSlot, row.height() - 2);
    };
    EXPECT_GT(brightest(textOf(plain)), 200);
    EXPECT_LT(brightest(textOf(view->rowRect(1))), 170);
    EXPECT_EQ(view->paintedRows(), 3);
}

// Rows that tell ahead whether they have a grey line are measured by that: a long list makes the
// lines of the rows in sight only (the others when asked, for assistive technology say), and its
// rows stand exactly where a list that makes every line puts them.
TEST_F(ListPageTest, SublinesToldAheadAreMadeForTheRowsInSight)
{
    served.clear();
    for (int i = 0; i < 300; ++i)
        served.push_back(boost::json::object{{"name", "Поставщик " + std::to_string(i)},
                                             {"phone", "+998 71 " + std::to_string(i)},
                                             {"debt", "0"},
                                             {"lined", i % 3 != 0}});
    int made = 0;
    const auto lined = [](const boost::json::object &r) {
        return r.at("lined").as_bool();
    };
    const auto heights = [](OfficeListPage *page) {
        QList<int> out;
        for (int i = 0; i < page->listView()->rowCount(); ++i)
            out << page->listView()->rowRect(i).height();
        return out;
    };
    OfficeListDeclaration eager = declaration();
    eager.subline = [lined](const boost::json::object &r) {
        return lined(r) ? u"Оплата по четвергам, "_s + json::requiredString(r, "name") : QString();
    };
    OfficeListDeclaration told = eager;
    told.subline = [&made, line = eager.subline](const boost::json::object &r) {
        ++made;
        return line(r);
    };
    told.hasSubline = lined;

    OfficeListPage *page = openWith(std::move(told));
    QApplication::processEvents();
    OfficeListView *view = page->listView();
    view->window()->grab();
    EXPECT_GT(view->paintedRows(), 0);
    EXPECT_LE(made, view->paintedRows());
    EXPECT_GT(view->rowRect(1).height(), view->rowRect(0).height());
    EXPECT_EQ(page->model()->subline(250), u"Оплата по четвергам, Поставщик 250"_s);
    EXPECT_TRUE(page->model()->accessibleText(298).contains(u"Поставщик 298"_s));
    EXPECT_EQ(page->model()->subline(297), QString());
    const QList<int> toldHeights = heights(page);

    OfficeListPage *other = openWith(std::move(eager));
    QApplication::processEvents();
    EXPECT_EQ(heights(other), toldHeights);
}

// A long list breaks into lines only the rows in sight; a row of two lines far down stands at one
// line's height until it comes in sight, then at its own, with the rows after it moved down.
TEST_F(ListPageTest, RowsComingInSightAreMeasuredByTheirLines)
{
    served.clear();
    for (int i = 0; i < 400; ++i)
        served.push_back(boost::json::object{
            {"name",
             i == 300 ? "Поставщик с очень длинным названием, которое не помещается в одну строку "
                        "колонки и переносится на следующую строку"
                      : "Поставщик " + std::to_string(i)},
            {"phone", "+998 71 " + std::to_string(i)},
            {"debt", "0"}});
    OfficeListPage *page = openWith(declaration());
    QApplication::processEvents();
    OfficeListView *view = page->listView();
    const int plain = view->rowRect(299).height();
    EXPECT_EQ(view->rowRect(300).height(), plain) << "measured before it came in sight";
    view->setFocus();
    view->setCurrentRow(300);
    view->window()->grab();
    QApplication::processEvents();
    const auto [first, past] = view->rowsInSight();
    ASSERT_TRUE(first <= 300 && 300 < past);
    EXPECT_GT(view->rowRect(300).height(), plain);
    EXPECT_EQ(view->rowRect(301).top(), view->rowRect(300).bottom() + 2);
    EXPECT_EQ(view->rowRect(301).height(), plain);
}

// A row's tint fills the row; its mark stands on the line under the title, on its own tint with
// the text in the colour that reads on it, and names itself with the row.
TEST_F(ListPageTest, RowViewTintsRowsAndMarksThem)
{
    const QColor rowTint(90, 30, 30);
    const QColor markTint(255, 204, 0);
    OfficeListDeclaration d = declaration();
    d.rowView = [&](const boost::json::object &r) {
        const QString name = json::requiredString(r, "name");
        OfficeListRowView view;
        if (name == u"ООО «Зелёный сад»"_s)
            view.tint = rowTint;
        if (name == u"Мясной двор"_s)
            view.mark = OfficeListMark{u"Долг"_s, markTint};
        return view;
    };
    OfficeListPage *page = openWith(std::move(d));
    QApplication::processEvents();
    OfficeListView *view = page->listView();
    const QRect tinted = view->rowRect(0);
    const QRect marked = view->rowRect(1);
    const QRect plain = view->rowRect(2);
    EXPECT_EQ(tinted.height(), plain.height());
    EXPECT_GT(marked.height(), plain.height());
    EXPECT_EQ(view->rowAccessibleName(1), u"Мясной двор, +998 71 300 20 20, 0, Долг"_s);

    const QImage image = view->window()->grab().toImage();
    ASSERT_EQ(image.devicePixelRatio(), 1.0);
    const QPoint at = view->mapTo(view->window(), QPoint());
    const auto pixel = [&](int x, int y) {
        return QColor(image.pixel(at.x() + x, at.y() + y));
    };
    EXPECT_EQ(pixel(4, tinted.top() + 4), rowTint);
    EXPECT_NE(pixel(4, plain.top() + 4), rowTint);
    // The mark's tint in the row's lower part, and dark text on it.
    QRect tag;
    for (int y = marked.top() + marked.height() / 2; y <= marked.bottom(); ++y)
        for (int x = 0; x < view->width() / 2; ++x)
            if (pixel(x, y) == markTint)
                tag |= QRect(x, y, 1, 1);
    ASSERT_FALSE(tag.isEmpty());
    EXPECT_GT(tag.width(), tag.height());
    int dark = 0;
    for (int y = tag.top(); y <= tag.bottom(); ++y)
        for (int x = tag.left(); x <= tag.right(); ++x)
            dark += qGray(pixel(x, y).rgb()) < 90 ? 1 : 0;
    EXPECT_GT(dark, 10);
    EXPECT_LT(qGray(contrastTextOn(markTint).rgb()), 90);
}

// The filter's chips stand beside the search field; a tap chooses one, and the rows shown are
// those the search and the chosen option both accept.
TEST_F(ListPageTest, FilterChipsBesideTheSearchNarrowTheRows)
{
    OfficeListDeclaration d = declaration();
    d.filterOptions = [] {
        return QStringList{u"Все"_s, u"С долгом"_s};
    };
    d.filterAccepts = [](const boost::json::object &r, int option) {
        return option == 0 || json::requiredString(r, "debt") != u"0"_s;
    };
    OfficeListPage *page = openWith(std::move(d));
    QList<OfficeFilterChip *> chips = page->filterChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips.at(1)->label(), u"С долгом"_s);
    EXPECT_TRUE(chips.at(0)->isSelected());
    EXPECT_EQ(page->listBody()->filter(), chips.at(0)->parentWidget());
    EXPECT_TRUE(page->listBody()->topInOneRow());

    QTest::mouseClick(chips.at(1), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 2; }));
    EXPECT_EQ(shownNames(page), (QStringList{u"ООО «Зелёный сад»"_s, u"Fresh Milk"_s}));
    EXPECT_EQ(page->state()->filterOption(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !chips.at(0)->isSelected(); }));
    EXPECT_TRUE(chips.at(1)->isSelected());
    // A second tap on the chosen chip keeps it chosen.
    QTest::mouseClick(chips.at(1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(chips.at(1)->isSelected());
    EXPECT_EQ(page->state()->filterOption(), 1);

    page->state()->setFilter(u"fresh"_s);
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 1; }));
    EXPECT_EQ(shownNames(page), QStringList{u"Fresh Milk"_s});
    page->state()->setFilter(u"мясной"_s);
    ASSERT_TRUE(test::waitUntil([&] { return page->listBody() && page->listBody()->emptyText(); }));
    // The filter stays beside the search while nothing matches, to be changed back.
    ASSERT_EQ(page->filterChips().size(), 2);
    QTest::mouseClick(page->filterChips().at(0), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 1; }));
    EXPECT_EQ(shownNames(page), QStringList{u"Мясной двор"_s});
}

// The declared widgets stand above and below the rows' panel; the footer's extra buttons stand
// beside Add, act with the page as their context, and read their labels again in a new language.
TEST_F(ListPageTest, WidgetsAroundThePanelAndFooterActions)
{
    OfficeListDeclaration d = declaration();
    int made = 0;
    d.above = [&](OfficeListState *state) {
        ++made;
        EXPECT_EQ(state->phase(), OfficeListState::Phase::Loaded);
        auto *w = new KitText(u"Итого поставщиков: %1"_s.arg(state->rows().size()), 13, Qt::white);
        w->setObjectName(u"above"_s);
        return w;
    };
    d.below = [](OfficeListState *) {
        auto *w = new KitText(u"Внизу"_s, 13, Qt::white);
        w->setObjectName(u"below"_s);
        return w;
    };
    QList<QWidget *> pressedWith;
    OfficeListFooterAction exportAction;
    bool english = false;
    exportAction.label = [&english] {
        return english ? u"Export"_s : u"Экспорт"_s;
    };
    exportAction.onPressed = [&](QWidget *context) {
        pressedWith << context;
    };
    d.footerActions << exportAction << OfficeListFooterAction{{}, [] { return u"Печать"_s; }, {}};
    OfficeListPage *page = openWith(std::move(d));
    QApplication::processEvents();
    auto *above = page->body()->findChild<KitText *>(u"above"_s);
    auto *below = page->body()->findChild<KitText *>(u"below"_s);
    ASSERT_NE(above, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(above->text(), u"Итого поставщиков: 3"_s);
    ASSERT_TRUE(test::waitUntil([&] { return above->isVisible() && below->isVisible(); }));
    OfficeListView *view = page->listView();
    const int aboveBottom = above->mapTo(page, QPoint(0, above->height())).y();
    const int viewTop = view->mapTo(page, QPoint()).y();
    const int viewBottom = view->mapTo(page, QPoint(0, view->height())).y();
    EXPECT_LE(aboveBottom, viewTop);
    EXPECT_LE(viewBottom, below->mapTo(page, QPoint()).y());

    const QList<BarButton *> &buttons = page->footerButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->label(), u"Экспорт"_s);
    EXPECT_TRUE(buttons.at(0)->isButtonEnabled());
    EXPECT_FALSE(buttons.at(1)->isButtonEnabled());
    QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !pressedWith.isEmpty(); }));
    EXPECT_EQ(pressedWith, QList<QWidget *>{page});
    english = true;
    screen->setLanguage(u"en"_s);
    EXPECT_TRUE(test::waitUntil([&] { return buttons.at(0)->label() == u"Export"_s; }));
}

// A widget above the panel reads the load's side data and follows it through a reload.
TEST_F(ListPageTest, WidgetsReadTheSideDataOfTheLoad)
{
    boost::json::object side{{"debt", "1 336 000"}};
    OfficeListDeclaration d = declaration();
    d.loadWithSide = [&]() -> QCoro::Task<OfficeListLoaded> {
        ++loads;
        OfficeListLoaded loaded{served, side};
        co_return loaded;
    };
    d.above = [](OfficeListState *state) {
        auto *total = new KitText(QString(), 13, Qt::white);
        total->setObjectName(u"total"_s);
        const auto read = [state, total] {
            const boost::json::value *debt = state->side().if_contains("debt");
            total->setText(debt ? json::requiredString(state->side(), "debt") : QString());
        };
        read();
        QObject::connect(state, &OfficeListState::changed, total, read);
        return total;
    };
    OfficeListPage *page = openWith(std::move(d));
    auto *total = page->body()->findChild<KitText *>(u"total"_s);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->text(), u"1 336 000"_s);
    EXPECT_EQ(loads, 1);
    side = {{"debt", "86 000"}};
    test::await(page->state()->reload());
    EXPECT_TRUE(test::waitUntil([&] { return total->text() == u"86 000"_s; }));
}

// Keys move between the rows (the current one the list's focused accessible child) and open or
// delete one.
TEST_F(ListPageTest, RowsTakeKeyboardFocusOneByOne)
{
    OfficeListPage *page = open();
    OfficeListView *view = page->listView();
    view->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return view->hasFocus(); }));
    EXPECT_EQ(view->currentRow(), 0);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name),
              u"ООО «Зелёный сад», +998 71 200 10 10, 1 250 000"_s);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentRow(), 2);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), view->rowAccessibleName(2));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !edited.isEmpty(); }));
    EXPECT_EQ(edited, QStringList{u"Fresh Milk"_s});
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() != nullptr; }));
    confirmDelete(u"Удалить поставщика «Мясной двор»?"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !removed.isEmpty(); }));
    EXPECT_EQ(removed, QStringList{u"Мясной двор"_s});
}

// A language switch on the built page re-reads its texts: the Add button's and the search hint.
TEST_F(ListPageTest, LanguageSwitchReReadsTheTexts)
{
    OfficeListPage *page = open();
    screen->setLanguage(u"en"_s);
    ASSERT_TRUE(test::waitUntil([&] { return page->createButton()->label() == u"Add"_s; }));
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 3; }));
    EXPECT_EQ(shownNames(page).first(), u"ООО «Зелёный сад»"_s);
    ASSERT_NE(page->searchField(), nullptr);
    EXPECT_EQ(page->searchField()->placeholderText(), u"Search"_s);
}

// Add stands only over loaded rows; without access the page shows the no-access text alone.
TEST_F(ListPageTest, AddAndTheAccessGateFollowThePhase)
{
    const struct
    {
        const char *name;
        bool allowed;
        bool failing;
        bool addShown;
        QString text; // the body's text, when it shows one
    } cases[] = {
        {"loaded", true, false, true, QString()},
        {"load failed", true, true, false, u"Нет связи с сервером"_s},
        {"no access", false, false, false, u"Нет доступа к поставщикам"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        loads = 0;
        OfficeListDeclaration d = declaration();
        if (!c.allowed)
            d.allowed = [] {
                return false;
            };
        d.noAccessText = u"Нет доступа к поставщикам"_s;
        if (c.failing) {
            d.load = [this]() -> QCoro::Task<boost::json::array> {
                ++loads;
                throw ApiFailure(u"timeout"_s);
                co_return boost::json::array();
            };
        }
        auto *page = new OfficeListPage(d);
        navigator->pushPage(page);
        ASSERT_TRUE(test::waitUntil(
            [&] { return page->state()->phase() != OfficeListState::Phase::Loading; }));
        QApplication::processEvents();
        EXPECT_EQ(page->createButton()->isVisible(), c.addShown);
        EXPECT_EQ(loads, c.allowed ? 1 : 0);
        if (!c.text.isEmpty()) {
            QStringList texts;
            for (KitText *t : page->body()->findChildren<KitText *>())
                texts << t->text();
            EXPECT_TRUE(texts.contains(c.text)) << texts.join(u" | "_s).toStdString();
        }
        if (!c.allowed) { // no retry either
            EXPECT_TRUE(page->body()->findChildren<PressInk *>().isEmpty());
        }
        navigator->pop();
    }
}

// Add waits while an editor it opened runs, and comes back after.
TEST_F(ListPageTest, AddWaitsWhileAChangeRuns)
{
    bool editorOpen = false;
    OfficeListDeclaration d = declaration();
    d.create = [&editorOpen](QWidget *) -> QCoro::Task<bool> {
        editorOpen = true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        editorOpen = false;
        co_return false;
    };
    auto *page = new OfficeListPage(d);
    navigator->pushPage(page);
    ASSERT_TRUE(test::waitUntil([&] { return shown(page) == 3; }));
    ASSERT_TRUE(page->createButton()->isEnabled());
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return editorOpen; }));
    EXPECT_TRUE(test::waitUntil([&] { return !page->createButton()->isEnabled(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !editorOpen; }));
    EXPECT_TRUE(test::waitUntil([&] { return page->createButton()->isEnabled(); }));
}
