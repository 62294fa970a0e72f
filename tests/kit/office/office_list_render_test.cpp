// A supplier list of 2,000 records in Russian and in Arabic (right to left), rendered to PNG files
// under the test artifacts, and checked for what a person must see: the rows' texts drawn, none
// cut by its row, and the first column at the start side of the reading direction; card rows'
// chips under the title, switches on or off with the thumb at the end while on, and badges.

#include "office_list_page.h"
#include "office_list_view.h"

#include "api_json.h"
#include "kit_chrome.h"
#include "navigator.h"
#include "theme.h"

#include "pixels.h"
#include "screen_host.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyle>

#include <climits>

#include <gtest/gtest.h>

using namespace tovu;
using namespace Qt::StringLiterals;

namespace {

struct ListLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
    QString title;
    QString name;
    QString phone;
    QString debt;
    QString supplier;   // "%1" is the number
    QString vegetables; // chips
    QString dairy;
    QString active; // what the switch stands for
};

const ListLanguage listLanguages[] = {
    {"ru",
     Qt::LeftToRight,
     u"Поставщики"_s,
     u"Название"_s,
     u"Телефон"_s,
     u"Долг"_s,
     u"Поставщик номер %1 с длинным названием"_s,
     u"Овощи"_s,
     u"Молочное"_s,
     u"Активен"_s},
    {"ar",
     Qt::RightToLeft,
     u"الموردون"_s,
     u"الاسم"_s,
     u"الهاتف"_s,
     u"الدين"_s,
     u"المورد رقم %1 باسم طويل"_s,
     u"خضروات"_s,
     u"ألبان"_s,
     u"نشط"_s},
};

class ListRender : public ::testing::TestWithParam<ListLanguage>
{
};

// Text is light on the dark panel.
bool inked(QRgb pixel)
{
    return qGray(pixel) > 140;
}

// The horizontal extent of the ink in `area`, or an empty range.
std::pair<int, int> inkSpan(const QImage &image, const QRect &area)
{
    int left = INT_MAX;
    int right = INT_MIN;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (inked(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

bool inkOnLine(const QImage &image, int y, int left, int right)
{
    for (int x = left; x <= right; ++x)
        if (inked(image.pixel(x, y)))
            return true;
    return false;
}

} // namespace

TEST_P(ListRender, TwoThousandRowsReadInTheirLanguage)
{
    const ListLanguage &lang = GetParam();
    test::ScreenHost screen({.size = {1000, 640},
                             .language = QString::fromLatin1(lang.code),
                             .direction = lang.direction});
    screen.show(new QWidget);

    boost::json::array served;
    // Every fourth row from the first a card with chips, from the second one with a switch (on and
    // off by turns), from the third one with a badge.
    for (int i = 0; i < 2000; ++i)
        served.push_back(boost::json::object{{"name", lang.supplier.arg(i + 1).toStdString()},
                                             {"phone", "+998 71 " + std::to_string(200000 + i)},
                                             {"debt", std::to_string((i % 97) * 12500)},
                                             {"kind", i % 4},
                                             {"on", i % 8 == 1}});
    const auto kindOf = [](const boost::json::object &r) {
        return r.at("kind").to_number<int>();
    };
    OfficeListDeclaration d;
    d.title = lang.title;
    auto text = [](const char *key) {
        return [key](const boost::json::object &r) {
            return json::requiredString(r, key);
        };
    };
    d.columns = {{lang.name, 3, Qt::AlignLeading, text("name")},
                 {lang.phone, 2, Qt::AlignLeading, text("phone")},
                 {lang.debt, 1, Qt::AlignTrailing, text("debt")}};
    d.searchKey = [](const boost::json::object &r) {
        return QVariantList{json::requiredString(r, "name")};
    };
    d.load = [served]() -> QCoro::Task<boost::json::array> {
        boost::json::array copy = served;
        co_return copy;
    };
    d.chips = [&lang, kindOf](const boost::json::object &r) {
        QList<OfficeListChip> chips;
        if (kindOf(r) == 0)
            chips = {{lang.vegetables, rgba(palette::Green)}, {lang.dairy, {}}, {u"A-17"_s, {}}};
        return chips;
    };
    d.rowSwitch = OfficeListSwitch{
        [kindOf](const boost::json::object &r) -> std::optional<bool> {
            if (kindOf(r) != 1)
                return std::nullopt;
            return r.at("on").as_bool();
        },
        [](const boost::json::object &, bool) -> QCoro::Task<void> { co_return; },
        {},
        [&lang] {
            return lang.active;
        }};
    d.badge = [kindOf](const boost::json::object &r) -> std::optional<OfficeListBadge> {
        if (kindOf(r) != 2)
            return std::nullopt;
        return OfficeListBadge{u"3"_s, {}};
    };
    d.edit = [](QWidget *, const boost::json::object &) -> QCoro::Task<bool> {
        co_return false;
    };
    d.remove = [](const boost::json::object &) -> QCoro::Task<void> {
        co_return;
    };
    auto *page = new OfficeListPage(d);
    screen.navigator()->pushPage(page);
    OfficeListView *view = page->listView();
    ASSERT_TRUE(test::waitUntil([&] { return view->isVisible() && view->rowCount() == 2000; }));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));

    QDir().mkpath(test::artifactsDir());
    const QImage image = screen.window()->grab().toImage();
    ASSERT_TRUE(image.save(test::artifactsDir()
                           + u"/office_list_2000_%1.png"_s.arg(QLatin1String(lang.code))));

    const QPoint origin = view->mapTo(screen.window(), QPoint());
    const QRect shownArea = QRect(origin, view->visibleRegion().boundingRect().size());
    int checked = 0;
    for (int i = 0; i < view->rowCount(); ++i) {
        const QRect row = view->rowRect(i).translated(origin);
        if (row.bottom() > origin.y() + view->visibleRegion().boundingRect().bottom())
            break;
        SCOPED_TRACE(i);
        // Ink inside the row, away from its edges: the text is drawn and not cut by the row.
        const QRect inner = row.adjusted(8, 3, -8, -3);
        const auto [left, right] = inkSpan(image, inner);
        ASSERT_LE(left, right) << "a blank row";
        EXPECT_FALSE(inkOnLine(image, row.top() + 1, row.left() + 8, row.right() - 8));
        EXPECT_FALSE(inkOnLine(image, row.bottom() - 1, row.left() + 8, row.right() - 8));
        // The name column starts at the reading start: left in Russian, right in Arabic.
        const QRect name = QStyle::visualRect(
            lang.direction, row, QRect(row.left(), row.top(), row.width() / 2, row.height()));
        const auto [nameLeft, nameRight] = inkSpan(image, name.adjusted(0, 3, 0, -3));
        ASSERT_LE(nameLeft, nameRight) << "no name at the start side";
        if (lang.direction == Qt::LeftToRight)
            EXPECT_LE(nameLeft, row.left() + 24);
        else
            EXPECT_GE(nameRight, row.right() - 24);
        const QRect at = view->rowRect(i);
        const auto shown = [&](const QRect &r) {
            return r.translated(origin);
        };
        switch (i % 4) {
        case 0: { // chips under the title, from the start side, each with its text
            const QList<QRect> chips = view->chipRects(i);
            ASSERT_EQ(chips.size(), 3);
            for (const QRect &chip : chips) {
                EXPECT_TRUE(at.contains(chip));
                // Its text stands out of its fill (as seen in its padding).
                const QRect in = shown(chip);
                const int fill = qGray(image.pixel(in.left() + 3, in.center().y()));
                int text = 0;
                for (int y = in.top(); y <= in.bottom(); ++y)
                    for (int x = in.left(); x <= in.right(); ++x)
                        text += std::abs(qGray(image.pixel(x, y)) - fill) > 50 ? 1 : 0;
                EXPECT_GT(text, 20) << "a chip without its text";
            }
            EXPECT_GT(test::pixelsNear(image, palette::Green, 40, shown(chips.first())), 10);
            if (lang.direction == Qt::LeftToRight)
                EXPECT_LE(chips.first().left(), at.left() + 24);
            else
                EXPECT_GE(chips.first().right(), at.right() - 24);
            break;
        }
        case 1: { // the switch: green while on, its thumb at the end side
            const QRect track = view->switchRect(i);
            ASSERT_FALSE(track.isEmpty());
            EXPECT_TRUE(at.contains(track));
            const bool on = view->rowSwitchState(i)->on;
            EXPECT_EQ(on, i % 8 == 1);
            EXPECT_GT(test::pixelsNear(
                          image, on ? palette::Green : palette::OfficeBorder, 20, shown(track)),
                      60);
            QRect left = shown(track);
            left.setWidth(track.width() / 2);
            const QRect right = shown(track).adjusted(track.width() / 2, 0, 0, 0);
            const bool thumbRight = on == (lang.direction == Qt::LeftToRight);
            EXPECT_GT(test::pixelsNear(image, palette::White, 20, thumbRight ? right : left),
                      test::pixelsNear(image, palette::White, 20, thumbRight ? left : right));
            break;
        }
        case 2: // the badge in the end slot
            EXPECT_GT(test::pixelsNear(image, palette::AccentBlue, 30, shown(view->endRect(i))),
                      30);
            break;
        default:
            break;
        }
        ++checked;
    }
    EXPECT_GE(checked, 5) << qPrintable(u"rows seen in %1"_s.arg(shownArea.height()));
    EXPECT_LT(view->paintedRows(), 40); // only what is in sight is drawn
}

INSTANTIATE_TEST_SUITE_P(Languages,
                         ListRender,
                         ::testing::ValuesIn(listLanguages),
                         [](const testing::TestParamInfo<ListLanguage> &info) {
                             return std::string(info.param.code);
                         });
