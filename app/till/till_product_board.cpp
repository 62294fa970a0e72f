/*
 * Turns a menu and the till's current choice into three linked views: a list of groups, a heading
 * with search and tabs, and a scrolling grid of product tiles. boardContent picks the groups, tabs
 * and product indexes, and TillProductBoard::rebuild() hands them to the child widgets, adding
 * prices, colours and counts for the grid. Input travels the other way: the children's callbacks
 * go to TillScreenState, whose changed signal runs rebuild() again. To keep those frequent
 * rebuilds cheap, the inputs of each stage are compared with the ones last used, and a change to
 * the order alone ends in setCounts rather than setTiles. Product indexes point into
 * menu.products, so they hold only for the list they were made from.
 */
#include "till_product_board.h"

#include "test_seams.h"

#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "kit_icons.h"
#include "locale_scope.h"
#include "text_direction.h"
#include "theme.h"
#include "till_paint_cache.h"
#include "till_state.h"
#include "workplace_prefs.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcBoard, "tovu.till.board")

namespace {

// Used for a product whose category is not in the menu, and for the heading when no category is in
// view.
constexpr QRgb DefaultFillHex = 0xFF0F766E;
constexpr QRgb PopularHex = 0xFF0A84FF;
constexpr QRgb QuickMenuHex = 0xFF5E5CE6;
// Line pitch as a multiple of the pixel size. The code that reserves room for a name and the code
// that draws it both use it, so a change here keeps the two in step.
constexpr double LineHeight = 1.15;
// Length of a pop in milliseconds. The timer drops a pop at this age, and paintTile divides the
// elapsed time by it to get the 0 to 1 that popScale takes.
constexpr int PopMs = 220;
// Side of the square in a tile's top corner that takes the tap to clear a product. Hit testing and
// painting both use it.
constexpr double ClearTarget = 44;
constexpr double ClearMark = 32; // the round × inside the target

QColor defaultFill()
{
    return tileFill(rgba(DefaultFillHex));
}

TileImageSource &imageSource()
{
    // A function-local static is built on first use, so the source can be set or read however
    // early in start-up the call comes.
    static TileImageSource source;
    return source;
}

std::optional<QImage> imageAt(const std::optional<QString> &address)
{
    // Folds each way of having no picture into nullopt: no address, an empty one, no source set, a
    // source with nothing to give, or a null image. Callers need one test before they draw.
    if (!address || address->isEmpty() || !imageSource())
        return std::nullopt;
    std::optional<QImage> image = imageSource()(*address);
    if (image && image->isNull())
        return std::nullopt;
    return image;
}

QFont fontAt(double pixelSize, int weight)
{
    QFont f = QApplication::font();
    // QFont takes whole pixel sizes above zero, hence the rounding and the floor of 1. Sizes that
    // round alike give the same font: 13.8 and 14.2 both become 14.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

double widthOf(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Draws `image` over `rect`, scaled to cover it and cropped.
void drawCover(QPainter &p, const QRectF &rect, const QImage &image)
{
    // The crop is worked out in image pixels. A 400 by 200 image over a 100 by 100 area scales to
    // 200 by 100, so one painted unit is 2 image pixels; the source becomes 200 by 200, centred,
    // and 100 pixels are lost on the left and on the right.
    const QSizeF s = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    QRectF source(0, 0, image.width(), image.height());
    const double sx = image.width() / s.width();
    const double sy = image.height() / s.height();
    source.setWidth(rect.width() * sx);
    source.setHeight(rect.height() * sy);
    source.moveCenter(QPointF(image.width() / 2.0, image.height() / 2.0));
    p.drawImage(rect, image, source);
}

// Centres the block of lines in the area. A block taller than the area starts at its top and runs
// over at the bottom, so the first line stays in view. The font must carry a pixel size, as those
// from fontAt do, since the line pitch is taken from it.
void drawLines(QPainter &p,
               const QStringList &lines,
               const QFont &font,
               const QColor &color,
               const QRectF &area)
{
    const double lh = font.pixelSize() * LineHeight;
    const double total = lh * lines.size();
    double y = area.top() + std::max(0.0, (area.height() - total) / 2);
    p.setFont(font);
    p.setPen(color);
    for (const QString &line : lines) {
        p.drawText(QRectF(area.left(), y, area.width(), lh), Qt::AlignCenter, line);
        y += lh;
    }
}

KitIcon boltIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        QPolygonF bolt({{13, 2}, {4, 14}, {11, 14}, {10, 22}, {20, 9}, {13, 9}, {14, 2}});
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(bolt);
    });
}

KitIcon starIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        // Ten points, 36 degrees apart, alternate between radius 10 and 4.2. The first angle is
        // -90 degrees, which points up because y grows downwards.
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 4.2 : 10;
            const double a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(star);
    });
}

// Sliders: the product asks for a size or modifiers.
KitIcon optionsIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(c);
        for (int i = 0; i < 3; ++i) {
            const double y = 6 + i * 6;
            p.drawLine(QPointF(4, y), QPointF(20, y));
        }
        // The pen is dropped before the knobs, or its stroke of 2 would widen each by one unit all
        // round. Their y values 6, 12 and 18 are those of the lines drawn above.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(15, 6), 2.6, 2.6);
        p.drawEllipse(QPointF(8, 12), 2.6, 2.6);
        p.drawEllipse(QPointF(13, 18), 2.6, 2.6);
    });
}

void paintWarning(QPainter &p, const QRectF &r)
{
    QPainterPath tri;
    tri.moveTo(r.center().x(), r.top());
    tri.lineTo(r.right(), r.bottom());
    tri.lineTo(r.left(), r.bottom());
    tri.closeSubpath();
    p.setPen(QPen(rgba(palette::DarkText), 1.2));
    p.setBrush(rgba(0xFFFFB020));
    p.drawPath(tri);
    p.setPen(rgba(palette::DarkText));
    p.setFont(fontAt(r.height() * 0.62, 800));
    // The text area starts 22% lower than the triangle, which moves the mark down into its broad
    // part.
    p.drawText(r.adjusted(0, r.height() * 0.22, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
}

} // namespace

// ---- What the board shows

QColor categoryFill(const Menu &menu, const MenuCategory &category)
{
    // The category's own colour wins, then that of its direct parent; the search goes no further
    // up. A parent that has no colour or is not in the menu leaves the result white, which skips
    // tileFill.
    std::optional<QString> color = category.color;
    if (!color && category.parentId) {
        for (const MenuCategory &c : menu.categories) {
            if (c.id == *category.parentId) {
                color = c.color;
                break;
            }
        }
    }
    if (!color)
        return rgba(palette::White);
    return tileFill(TillScreenState::colorFromHex(*color));
}

QColor productFill(const Menu &menu, const MenuProduct &product)
{
    // rebuild() keeps its own table of fills by category with the same fallback, so a change to
    // this rule has to be made there as well.
    for (const MenuCategory &c : menu.categories) {
        if (c.id == product.categoryId)
            return categoryFill(menu, c);
    }
    return defaultFill();
}

// One mode is chosen in a fixed order: search, then popular, then quick menu, then category, and
// the products and heading follow from it. rebuild() keeps the result for as long as the same
// inputs come in, so a new parameter here also needs a field in ContentSource and a line in its
// sameAs.
BoardContent boardContent(const Menu &menu,
                          const std::optional<QString> &rootCategory,
                          const std::optional<QString> &subgroup,
                          const std::optional<QString> &groupKey,
                          const QString &searchText,
                          const QString &language)
{
    BoardContent c;
    // The query is kept in lower case for matching, while the title shows the text as typed. Text
    // of spaces alone trims to nothing and does not count as a search.
    c.query = searchText.trimmed().toLower();
    c.searching = !c.query.isEmpty();
    // The popular key counts only while the menu has popular products. With an empty list the
    // choice falls through to the modes below instead of showing an empty page.
    c.popular = !c.searching && !menu.popularProductIds.isEmpty()
                && groupKey == QLatin1String(PopularKey);
    // Stays null for a key that matches no quick menu, for instance one removed from the menu, and
    // the board then falls back to a category.
    const MenuQuickMenu *quick = nullptr;
    if (!c.searching && groupKey) {
        for (const MenuQuickMenu &q : menu.quickMenus) {
            if (q.id == *groupKey) {
                quick = &q;
                break;
            }
        }
    }
    if (quick)
        c.quickMenuId = quick->id;

    QList<const MenuCategory *> roots;
    for (const MenuCategory &cat : menu.categories) {
        if (!cat.parentId)
            roots.append(&cat);
    }
    // The wanted category must be a top-level one; otherwise the first top-level category stands
    // in, so a menu with categories has something to show. During a search a root is still found
    // for its colour, but it is neither marked as selected nor given tabs.
    const MenuCategory *root = nullptr;
    if (!c.popular && !quick) {
        for (const MenuCategory *r : roots) {
            if (rootCategory && r->id == *rootCategory) {
                root = r;
                break;
            }
        }
        if (!root && !roots.isEmpty())
            root = roots.first();
    }
    if (root)
        c.rootId = root->id;
    QList<const MenuCategory *> subgroups;
    const MenuCategory *chosen = nullptr;
    if (root) {
        // A subgroup counts as chosen only if it belongs to this root. One left over from another
        // category is ignored and the whole root is shown.
        for (const MenuCategory &cat : menu.categories) {
            if (cat.parentId == root->id) {
                subgroups.append(&cat);
                if (subgroup && cat.id == *subgroup)
                    chosen = &cat;
            }
        }
    }
    const QColor rootFill = root ? categoryFill(menu, *root) : defaultFill();
    const QColor popularFill = tileFill(rgba(PopularHex));
    const QColor quickFill = tileFill(rgba(QuickMenuHex));

    // Groups
    if (!menu.popularProductIds.isEmpty()) {
        c.groups.append({BoardGroup::Kind::popular,
                         QString(),
                         generalL(language).popular,
                         popularFill,
                         std::nullopt,
                         c.popular});
    }
    for (const MenuQuickMenu &q : menu.quickMenus) {
        c.groups.append({BoardGroup::Kind::quickMenu,
                         q.id,
                         q.label(language),
                         quickFill,
                         std::nullopt,
                         quick == &q});
    }
    // No group is marked during a search: c.popular is false and quick is null by then, and the
    // roots test for it here.
    for (const MenuCategory *r : roots) {
        c.groups.append({BoardGroup::Kind::category,
                         r->id,
                         r->label(language),
                         categoryFill(menu, *r),
                         r->image,
                         r == root && !c.searching});
    }

    // Products
    const auto indexOf = [&menu] {
        QHash<QString, int> index;
        index.reserve(menu.products.size());
        for (int i = 0; i < menu.products.size(); ++i)
            index.insert(menu.products[i].id, i);
        return index;
    };
    // Keeps the order of the given list, not the menu's, and skips ids that the menu does not
    // hold. The index is built here so that the modes that scan the menu do not pay for it.
    const auto byIds = [&](const QStringList &ids) {
        const QHash<QString, int> index = indexOf();
        for (const QString &id : ids) {
            const auto it = index.constFind(id);
            if (it != index.cend())
                c.products.append(*it);
        }
    };
    if (c.searching) {
        // A search covers the whole menu, whatever group was open. The barcode is tried first,
        // then each entry of the name and not just the label on show, stopping at the first hit.
        for (int i = 0; i < menu.products.size(); ++i) {
            const MenuProduct &p = menu.products[i];
            bool match = p.barcode && p.barcode->contains(c.query);
            for (int e = 0; !match && e < p.name.entries.size(); ++e) {
                const auto &text = p.name.entries[e].text;
                match = text && text->toLower().contains(c.query);
            }
            if (match)
                c.products.append(i);
        }
    } else if (c.popular) {
        byIds(menu.popularProductIds);
    } else if (quick) {
        byIds(quick->productIds);
    } else if (root) {
        // With no subgroup chosen, the root shows its own products together with those of its
        // direct subgroups. They come out in menu order, not grouped by subgroup.
        QSet<QString> categories;
        if (chosen) {
            categories.insert(chosen->id);
        } else {
            categories.insert(root->id);
            for (const MenuCategory *s : subgroups)
                categories.insert(s->id);
        }
        for (int i = 0; i < menu.products.size(); ++i) {
            if (categories.contains(menu.products[i].categoryId))
                c.products.append(i);
        }
    }

    // Heading
    const L &t = generalL(language);
    if (c.searching) {
        c.title = fmt(t.searchQuery, {{QStringLiteral("q"), searchText.trimmed()}});
        c.swatch = withOpacity(rgba(0xFF787880), 0.34);
    } else if (c.popular) {
        c.title = t.popular;
        c.swatch = popularFill;
    } else if (quick) {
        c.title = quick->label(language);
        c.swatch = quickFill;
    } else {
        c.title = chosen ? chosen->label(language) : root ? root->label(language) : QString();
        c.swatch = rootFill;
    }
    if (root && !c.searching && !subgroups.isEmpty()) {
        // The leading tab has no id and stands for the whole root; it is selected when no subgroup
        // is. A root with two subgroups therefore gets three tabs, and one without subgroups gets
        // none.
        c.tabs.append({std::nullopt, root->label(language), chosen == nullptr});
        for (const MenuCategory *s : subgroups)
            c.tabs.append({s->id, s->label(language), s == chosen});
    }
    c.tabColor = rootFill;
    return c;
}

// ---- Name fitting

double widestWordAt(const QStringList &words, double pixelSize, int weight, double textScale)
{
    // The text scale is applied before fontAt rounds, just as fitName does for its final font, so
    // the words are measured at the size they will be drawn in.
    const QFontMetricsF m(fontAt(pixelSize * textScale, weight));
    double widest = 0;
    for (const QString &w : words)
        widest = std::max(widest, m.horizontalAdvance(w));
    return widest;
}

// Finds a type size at which the widest word fits, then breaks the text into at most maxLines
// lines. The sizes passed in are before text scaling, but the returned pixelSize is after it, so
// callers give it to fontAt as it is.
FittedName fitName(const QString &text,
                   double width,
                   int maxLines,
                   double largest,
                   double smallest,
                   int weight,
                   double textScale)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    double size = largest;
    // Only the widest word decides the size. If it first fits at 14, a start from 16 tries 16, 15
    // and 14. The number of lines plays no part: a long name made of short words keeps the largest
    // size and is cut at maxLines.
    while (size > smallest && widestWordAt(words, size, weight, textScale) > width)
        size -= 1;
    // A single word too long for the smallest size goes smaller still before it is cut.
    while (size > 8 && widestWordAt(words, size, weight, textScale) > width)
        size -= 1;

    FittedName fitted;
    fitted.pixelSize = size * textScale;
    const QFont font = fontAt(fitted.pixelSize, weight);
    const QString joined = words.join(QLatin1Char(' '));
    QTextLayout layout(joined, font);
    QTextOption option;
    // Breaking inside a word is the last resort, for a word still too wide at the floor of 8.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width asked for can be negative, such as cell - 16 in relayout() before the widget
        // has any width, so lines are laid out at 1 or more.
        line.setLineWidth(std::max(1.0, width));
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (int i = 0; i < spans.size() && i < maxLines; ++i) {
        if (i == maxLines - 1 && spans.size() > maxLines) {
            fitted.lines.append(elideText(QFontMetricsF(metrics),
                                          joined.mid(spans[i].first),
                                          std::max(1.0, width),
                                          Qt::LeftToRight));
            break;
        }
        // A span can include the space at which the line broke. Left in, it would count towards
        // the width and push a centred line to one side.
        QString line = joined.mid(spans[i].first, spans[i].second).trimmed();
        if (widthOf(line, font) > width)
            line = elideText(QFontMetricsF(metrics), line, std::max(1.0, width), Qt::LeftToRight);
        fitted.lines.append(line);
    }
    return fitted;
}

double popScale(double t)
{
    // Grows from 0.55 to 1.18 over the first 65% of the time, then settles to exactly 1. Both
    // branches give 1.18 at 0.65, so there is no jump; with a pop of 220 ms the peak comes at 143
    // ms. The clamp matters because a late timer tick can pass a value above 1.
    t = std::clamp(t, 0.0, 1.0);
    if (t < 0.65)
        return 0.55 + (t / 0.65) * 0.63;
    return 1.18 - ((t - 0.65) / 0.35) * 0.18;
}

TileMetrics tileMetrics(TileSize size, bool narrowBoard, bool showPrices, bool anyImage)
{
    // Rows share one height, so a single picture among the products makes all the tiles taller. A
    // medium tile with pictures on a narrow board without prices comes to 170 - 20 = 150 wide at
    // most and 150 - 18 = 132 high.
    TileMetrics m;
    switch (size) {
    case TileSize::small:
        m = {140, anyImage ? 130 : 92};
        break;
    case TileSize::medium:
        m = {170, anyImage ? 150 : 104};
        break;
    case TileSize::large:
        m = {210, anyImage ? 180 : 128};
        break;
    }
    if (narrowBoard)
        m.largestWidth -= 20;
    if (!showPrices)
        m.height -= 18;
    return m;
}

int gridColumns(double gridWidth, int largestTileWidth)
{
    // The extra 1 is the gap between columns. Rounding up makes tiles shrink to fill the row
    // rather than stretch: 800 / 171 is 4.68, so there are 5 columns of (800 - 4) / 5 = 159.2. The
    // floor of 1 matters because callers divide by the result.
    return std::max(1, int(std::ceil(gridWidth / (largestTileWidth + 1))));
}

QDateTime nextPriceListChange(const QList<MenuPriceRule> &rules, const QDateTime &localTime)
{
    // Looks for the nearest minute at which some rule may start or stop applying. At 10:30, minute
    // 630, a rule from 660 to 540 has edges 30 and 1350 minutes ahead, so the answer is 11:00. An
    // invalid result means that no rule depends on the time.
    constexpr int Day = 24 * 60;
    const QTime time = localTime.time();
    const int now = time.hour() * 60 + time.minute();
    // One more than the furthest real change, so a value still above Day at the end shows that
    // nothing was found.
    int ahead = Day + 1; // minutes to the nearest change
    for (const MenuPriceRule &rule : rules) {
        // A rule tied to weekdays can change at midnight, so the next midnight counts as an edge.
        // At 22:15, minute 1335, that is 105 minutes ahead.
        if (!rule.daysOfWeek.isEmpty())
            ahead = std::min(ahead, Day - now);
        if (!rule.startMinute || !rule.endMinute)
            continue;
        for (const qint64 edge : {*rule.startMinute, *rule.endMinute}) {
            // The remainder of a negative number is negative in C++, so a day is added and the
            // remainder taken again: 540 - 630 = -90 becomes 1350.
            int d = int(((edge - now) % Day + Day) % Day);
            // An edge in the current minute has already taken effect and next comes round in a
            // day. This also keeps the result later than the given time, so the price timer does
            // not fire over and over within that minute.
            ahead = std::min(ahead, d == 0 ? Day : d);
        }
    }
    if (ahead > Day)
        return {};
    // On the wall clock, so that a change of daylight saving time does not move it.
    const int minute = (now + ahead) % Day;
    const QDate day = localTime.date().addDays((now + ahead) / Day);
    return QDateTime(day, QTime(minute / 60, minute % 60), localTime.timeSpec());
}

void setTileImageSource(TileImageSource source)
{
    // One source serves all boards in the process. Setting it repaints nothing by itself; the
    // widgets ask for pictures when they next paint.
    imageSource() = std::move(source);
}

namespace {
const TestSeam tileImagesSeam("tile image source", [] { setTileImageSource({}); });
} // namespace

// ---- Product grid

TillProductGrid::TillProductGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt does not clear the background before a paint with this attribute set, so paintTiles must
    // fill the whole area first. The gaps between tiles show that fill.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, which is the case
    // mouseMoveEvent deals with.
    viewport()->setMouseTracking(false);
    m_popTimer = new QTimer(this);
    m_popTimer->setInterval(16);
    connect(m_popTimer, &QTimer::timeout, this, [this] {
        // Only the badges that pop are painted again (the last time at their full size).
        for (auto it = m_pops.begin(); it != m_pops.end();) {
            // update() only schedules a paint. A pop erased just below is therefore already gone
            // when its tile is drawn, and the count lands at its plain size. A product without a
            // tile gives -1, which updateTile ignores.
            updateTile(m_indexById.value(it.key(), -1));
            if (it->elapsed() >= PopMs)
                it = m_pops.erase(it);
            else
                ++it;
        }
        if (m_pops.isEmpty())
            m_popTimer->stop();
    });
}

void TillProductGrid::setTiles(std::vector<Tile> tiles, TileMetrics metrics, bool showPrices)
{
    // Replaces all tiles but carries over, by product id, the finished text layouts and the
    // running pops. Shaping text is the costly part, so a rebuild that leaves a tile's text alone
    // should not repeat it.
    std::vector<Tile> old = std::move(m_tiles);
    const QHash<QString, int> oldIndex = std::move(m_indexById);
    m_tiles = std::move(tiles);
    // A rebuild mostly sets the same products in the same order: each tile is matched with the
    // old one at its place first, and the index by id is kept when every place matched.
    bool samePlaces = old.size() == m_tiles.size();
    for (size_t i = 0; samePlaces && i < m_tiles.size(); ++i)
        samePlaces = m_tiles[i].product.id == old[i].product.id;
    if (samePlaces) {
        // The copy shares its data with oldIndex, so nothing is hashed again. In the other branch
        // the hash was moved from and has to be cleared before it is filled.
        m_indexById = oldIndex;
    } else {
        m_indexById.clear();
        m_indexById.reserve(int(m_tiles.size()));
    }
    m_counted.clear();
    m_anyImage = false;
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        Tile &t = m_tiles[size_t(i)];
        if (!samePlaces)
            m_indexById.insert(t.product.id, i);
        if (t.count > 0)
            m_counted.insert(t.product.id);
        m_anyImage = m_anyImage || t.product.image.has_value();
        int at = samePlaces ? i : -1;
        if (!samePlaces) {
            // A product that was not on the board has nothing to carry over, and its badge does
            // not pop. Opening a group that already holds ordered products therefore shows them at
            // rest.
            const auto it = oldIndex.constFind(t.product.id);
            if (it == oldIndex.cend())
                continue;
            at = *it;
        }
        Tile &was = old[size_t(at)];
        if (was.count != t.count && t.count > 0)
            startPop(t.product.id);
        // The same text in the same place keeps its layout.
        if (was.label == t.label && was.price == t.price && (was.count > 0) == (t.count > 0)
            && was.product.image == t.product.image) {
            // layoutWidth travels with the layout, so layoutTile still starts afresh if the tile's
            // width has changed since. The old tile may be emptied by the moves because it is
            // discarded at the end of this method.
            t.layoutWidth = was.layoutWidth;
            t.name = std::move(was.name);
            t.nameLines = std::move(was.nameLines);
            t.priceSize = was.priceSize;
        }
    }
    // Pops of products that have left the board are dropped. If none remain, the timer stops
    // itself at its next tick.
    for (auto it = m_pops.begin(); it != m_pops.end();) {
        if (!m_indexById.contains(it.key()))
            it = m_pops.erase(it);
        else
            ++it;
    }
    m_metrics = metrics;
    m_showPrices = showPrices;
    // The index pointed into the tiles just replaced. A press held during the rebuild is given up,
    // so its release does nothing.
    m_pressed = -1;
    updateScrollRange();
    viewport()->update();
}

void TillProductGrid::setCounts(const QHash<QString, qint64> &counts)
{
    // Visits just the products that have a count now or get one. With A and B counted and the new
    // counts B 2 and C 1, it looks at A, B and C; A is missing from the new counts, so its value
    // reads as 0 and its badge goes.
    QSet<QString> ids = m_counted;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() != 0)
            ids.insert(it.key());
    }
    for (const QString &id : std::as_const(ids)) {
        const auto at = m_indexById.constFind(id);
        if (at == m_indexById.cend())
            continue;
        Tile &t = m_tiles[size_t(*at)];
        const qint64 count = counts.value(id);
        if (t.count == count)
            continue;
        if ((t.count > 0) != (count > 0))
            t.layoutWidth = -1; // the badge takes room from the name
        t.count = count;
        if (count > 0) {
            m_counted.insert(id);
            startPop(id);
        } else {
            m_counted.remove(id);
            m_pops.remove(id);
        }
        updateTile(*at);
    }
    // A press under way is dropped, as in setTiles, so the release that follows is not taken as a
    // tap.
    if (m_pressed >= 0)
        updateTile(std::exchange(m_pressed, -1));
}

void TillProductGrid::startPop(const QString &productId)
{
    // Starting the clock again restarts a pop already under way, so quick taps each pop from the
    // beginning.
    m_pops[productId].start();
    m_popTimer->start();
}

void TillProductGrid::updateTile(int index)
{
    // Indexes out of range are ignored, so callers can pass -1 for no tile without a test. The
    // rectangle is rounded outwards because tile edges fall on fractions of a pixel.
    if (index >= 0 && index < int(m_tiles.size()))
        viewport()->update(tileRect(index).toAlignedRect());
}

void TillProductGrid::setEmptyText(const QString &text)
{
    if (m_emptyText == text)
        return;
    m_emptyText = text;
    viewport()->update();
}

void TillProductGrid::setOnTap(std::function<void(const MenuProduct &)> onTap)
{
    m_onTap = std::move(onTap);
}

void TillProductGrid::setOnClear(std::function<void(const QString &)> onClear)
{
    m_onClear = std::move(onClear);
}

int TillProductGrid::columns() const
{
    return gridColumns(viewport()->width(), m_metrics.largestWidth);
}

QSizeF TillProductGrid::tileSize() const
{
    const int cols = columns();
    // Only the gaps between columns are taken off, one fewer than there are columns, so the tiles
    // reach both edges of the viewport.
    return {(viewport()->width() - (cols - 1)) / double(cols), double(m_metrics.height)};
}

QRectF TillProductGrid::tileRect(int index) const
{
    // Position in the viewport, with scrolling and text direction already applied; painting and
    // hit testing both rely on it. In a right-to-left viewport 800 wide with tiles of 159.2, the
    // first column starts at 640.8.
    const int cols = columns();
    const QSizeF s = tileSize();
    const int row = index / cols;
    const int col = index % cols;
    double x = col * (s.width() + 1);
    if (isRightToLeft())
        x = viewport()->width() - x - s.width();
    const double y = row * (s.height() + 1) - verticalScrollBar()->value();
    return {x, y, s.width(), s.height()};
}

QRectF TillProductGrid::clearButtonRect(int index) const
{
    // The top corner at the end of the reading direction. paintTile works out the same square for
    // the × it draws, so the two must change together.
    const QRectF r = tileRect(index);
    const double x = isRightToLeft() ? r.left() : r.right() - ClearTarget;
    return {x, r.top(), ClearTarget, ClearTarget};
}

bool TillProductGrid::popping(const QString &productId) const
{
    const auto it = m_pops.constFind(productId);
    return it != m_pops.cend() && it->elapsed() < PopMs;
}

double TillProductGrid::scale() const
{
    return TextScale::of(this)->factor();
}

void TillProductGrid::updateScrollRange()
{
    // Rows are rounded up, and the last one has no gap below it. Eleven tiles in 5 columns make 3
    // rows, which at a height of 104 is 3 * 105 - 1 = 314.
    const int cols = columns();
    const int rows = (int(m_tiles.size()) + cols - 1) / cols;
    const int content = rows > 0 ? rows * (m_metrics.height + 1) - 1 : 0;
    // Setting the range can show or hide the scroll bar. That changes the viewport's width and so
    // perhaps the columns, and the resize that follows brings control back here.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_metrics.height / 2);
}

void TillProductGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void TillProductGrid::scrollContentsBy(int, int)
{
    // tileRect reads the scroll bar when asked, so a repaint is all that scrolling needs.
    viewport()->update();
}

int TillProductGrid::hitTile(const QPointF &pos) const
{
    // Works out the cell from the position, then lets tileRect confirm it. The division counts the
    // gap as part of the cell before it, and a drag can leave the viewport, so the cell alone is
    // not proof of a hit.
    if (m_tiles.empty())
        return -1;
    const int cols = columns();
    const QSizeF s = tileSize();
    const double y = pos.y() + verticalScrollBar()->value();
    const double x = isRightToLeft() ? viewport()->width() - pos.x() : pos.x();
    if (x < 0 || y < 0)
        return -1;
    const int row = int(y / (s.height() + 1));
    const int col = std::min(cols - 1, int(x / (s.width() + 1)));
    const int index = row * cols + col;
    if (index >= int(m_tiles.size()) || !tileRect(index).contains(pos))
        return -1;
    return index;
}

void TillProductGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // The tile pressed before is repainted first, while its index is still known.
    updateTile(m_pressed);
    m_pressed = hitTile(event->position());
    // Remembered from the press, because clearing needs both the press and the release on the ×. A
    // press that starts there but ends elsewhere on the same tile counts as a tap on the product.
    m_pressedClear = m_pressed >= 0 && m_tiles[size_t(m_pressed)].count > 0
                     && clearButtonRect(m_pressed).contains(event->position());
    updateTile(m_pressed);
}

void TillProductGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Sliding off the tile cancels the press for good; sliding back does not bring it back. The
    // index is reset before the repaint is asked for, so the tint goes.
    if (m_pressed >= 0 && hitTile(event->position()) != m_pressed)
        updateTile(std::exchange(m_pressed, -1));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TillProductGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and reset before anything else, whichever button was released, so no tint is left
    // behind and the handlers below find no press under way.
    const int pressed = std::exchange(m_pressed, -1);
    updateTile(pressed);
    if (event->button() != Qt::LeftButton || pressed < 0 || hitTile(event->position()) != pressed)
        return;
    // Copies: the handlers rebuild the board, which replaces the tiles.
    const Tile &tile = m_tiles[size_t(pressed)];
    if (m_pressedClear && tile.count > 0 && clearButtonRect(pressed).contains(event->position())) {
        const QString id = tile.product.id;
        if (m_onClear)
            m_onClear(id);
        return;
    }
    const MenuProduct product = tile.product;
    if (m_onTap)
        m_onTap(product);
}

void TillProductGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    paintTiles(p, event->rect());
}

void TillProductGrid::paintTiles(QPainter &p, const QRect &area)
{
    // Needed on each path, the empty board included, because the viewport is marked as opaque.
    p.fillRect(area, rgba(palette::TillPage));
    if (m_tiles.empty()) {
        if (!m_emptyText.isEmpty()) {
            p.setPen(rgba(palette::TillSecondary));
            p.setFont(fontAt(16 * scale(), 500));
            p.drawText(viewport()->rect().adjusted(24, 24, -24, -24),
                       Qt::AlignCenter | Qt::TextWordWrap,
                       m_emptyText);
        }
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const int cols = columns();
    // Only rows that touch the area are visited. Scrolled by 210 with an area 300 high at the top
    // of the viewport, rows of 105 give first row 2 and last row 4.
    const double rowStep = m_metrics.height + 1;
    const double top = verticalScrollBar()->value() + area.top();
    const int firstRow = std::max(0, int(top / rowStep));
    const int lastRow = int((top + area.height()) / rowStep);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int index = row * cols + col;
            if (index >= int(m_tiles.size()))
                return;
            const QRectF rect = tileRect(index);
            if (!rect.intersects(area)) // a tile's own repaint leaves its neighbours alone
                continue;
            paintTile(p, m_tiles[size_t(index)], rect, index == m_pressed);
        }
    }
}

void TillProductGrid::layoutTile(Tile &tile, double width)
{
    // Runs when a tile is painted, so tiles not yet scrolled into view cost nothing. The result is
    // kept for as long as the room for the name stays the same; setCounts writes -1 into
    // layoutWidth to force a new layout.
    const bool hasImage = tile.product.image.has_value();
    const bool inOrder = tile.count > 0;
    // The 36 taken off and the padding of 8 make up the 44 of ClearTarget, so the name stays clear
    // of the ×. With a picture the × lies over that instead. paintTile narrows its name area by
    // the same 36, and the two must agree.
    const double nameWidth = width - 16 - (inOrder && !hasImage ? 36 : 0);
    if (tile.layoutWidth == nameWidth)
        return;
    tile.layoutWidth = nameWidth;
    tile.name = fitName(tile.label, nameWidth, hasImage ? 2 : 3, 16, 12, 700, scale());
    tile.nameLines.clear();
    const QFont font = fontAt(tile.name.pixelSize, 700);
    for (const QString &line : std::as_const(tile.name.lines)) {
        QStaticText st(line);
        // Left to detect the format, QStaticText would show a name that looks like markup as rich
        // text.
        st.setTextFormat(Qt::PlainText);
        // Prepared with the font that paintTile sets on its painter; a different font there would
        // make Qt lay the text out again.
        st.prepare(QTransform(), font);
        tile.nameLines.push_back(st);
    }
    // The price shrinks until it fits its half of the row (or the whole row when centred).
    const bool spread = inOrder || tile.product.needsChoice();
    // Out of a tile 159.2 wide, a price alone gets 143.2, and one that shares the row with a badge
    // or the options sign gets 95.2.
    const double priceWidth = spread ? width - 16 - 48 : width - 16;
    double size = 15 * scale();
    while (size > 8 && widthOf(tile.price, fontAt(size, 600)) > priceWidth)
        size -= 1;
    tile.priceSize = size;
}

void TillProductGrid::paintTile(QPainter &p, Tile &tile, const QRectF &rect, bool pressed)
{
    // Must come first, since the name lines and the price size used below are set there. After
    // that the order of painting matters: the press tint covers the content, and the stop veil
    // covers everything.
    layoutTile(tile, rect.width());
    const bool rtl = isRightToLeft();
    const bool inOrder = tile.count > 0;
    const bool spread = inOrder || tile.product.needsChoice();
    const bool hasImage = tile.product.image.has_value();
    p.fillRect(rect, tile.fill);

    QRectF content = rect.adjusted(8, 6, -8, -6);
    // The bottom row exists without prices too, when there is a count or an options sign to put in
    // it.
    const bool row = m_showPrices || spread;
    const double rowHeight = row ? 26 : 0;
    QRectF nameArea(content.left(), content.top(), content.width(), content.height() - rowHeight);
    if (hasImage) {
        const double nameHeight
            = std::max<double>(tile.name.lines.size(), 1) * tile.name.pixelSize * LineHeight + 4;
        // The picture gets what the name and the bottom row leave over. A tile 150 high with the
        // row and one line of 16 gives 150 - 12 - 26 - 22.4 = 89.6; the floor of 0 covers tiles
        // too low for any picture.
        const QRectF imageRect(rect.left(),
                               rect.top(),
                               rect.width(),
                               std::max(0.0, rect.height() - 12 - rowHeight - nameHeight));
        // The room is kept even when the source has no picture to give. The tile's own fill shows
        // there, and the name does not shift once the picture can be drawn.
        if (const std::optional<QImage> image = imageAt(tile.product.image)) {
            p.save();
            p.setClipRect(imageRect);
            drawCover(p, imageRect, *image);
            p.restore();
        }
        nameArea.setTop(imageRect.bottom() + 4);
    }
    if (inOrder && !hasImage) {
        if (rtl)
            nameArea.setLeft(nameArea.left() + 36);
        else
            nameArea.setRight(nameArea.right() - 36);
    }
    // Name
    const QFont nameFont = fontAt(tile.name.pixelSize, 700);
    p.setFont(nameFont);
    p.setPen(tile.text);
    const double lh = tile.name.pixelSize * LineHeight;
    double y = nameArea.top() + std::max(0.0, (nameArea.height() - lh * tile.nameLines.size()) / 2);
    const QFontMetricsF nm(nameFont);
    // Centres the font's own height within the line pitch. It turns negative for a font taller
    // than the pitch, which lifts the text a little.
    const double ascentPad = (lh - nm.height()) / 2;
    for (const QStaticText &st : tile.nameLines) {
        const double x = nameArea.left() + (nameArea.width() - st.size().width()) / 2;
        p.drawStaticText(QPointF(x, y + ascentPad), st);
        y += lh;
    }

    // Bottom row: price at the start, the marker at the end (or the price centred).
    if (row) {
        const QRectF rowRect(
            content.left(), content.bottom() - rowHeight, content.width(), rowHeight);
        if (m_showPrices && !tile.price.isEmpty()) {
            // At the start of the row beside the badge, else centred in it.
            const QStaticText &price = shapedText(tile.price, tile.priceSize, 600);
            const QSizeF size = price.size();
            double x = rowRect.center().x() - size.width() / 2;
            if (spread)
                x = rtl ? rowRect.right() - size.width() : rowRect.left();
            p.setFont(fontAt(tile.priceSize, 600));
            p.setPen(withOpacity(tile.text, 0.9));
            p.drawStaticText(QPointF(x, rowRect.center().y() - size.height() / 2), price);
        }
        if (inOrder) {
            const double badgeSize = 18 * scale();
            const QString text = QStringLiteral("×") + QString::number(tile.count);
            // Measured at the size at rest, so the pill keeps its width while the count inside it
            // pops.
            const double w = countWidth(text, badgeSize) + 14;
            QRectF badge(0, rowRect.top(), w, rowHeight);
            badge.moveLeft(rtl ? rowRect.left() : rowRect.right() - w);
            p.setPen(Qt::NoPen);
            // The badge swaps the tile's two colours: the text colour fills it and the tile's fill
            // writes the count, so it has the same contrast as the name.
            p.setBrush(tile.text);
            p.drawRoundedRect(badge, rowHeight / 2, rowHeight / 2);
            // The pop grows the count's type, whole pixel sizes only, so that each size is
            // shaped once rather than scaled afresh in every frame of every pop.
            double s = 1;
            const auto pop = m_pops.constFind(tile.product.id);
            if (pop != m_pops.cend())
                s = popScale(pop->elapsed() / double(PopMs));
            p.setPen(tile.fill);
            paintCount(p, badge.center(), text, badgeSize * s);
        } else if (tile.product.needsChoice()) {
            const QRectF icon(
                rtl ? rowRect.left() : rowRect.right() - 22, rowRect.top() + 2, 22, 22);
            optionsIcon().paint(p, icon, 18, withOpacity(tile.text, 0.85));
        }
    }

    if (pressed)
        p.fillRect(rect, rgba(palette::PressTint));

    // Overlays: the order's border and ×, the shortage sign, the stop veil. The border is four
    // bands and the × a kept picture: stroking them afresh cost more than the rest of the tile.
    if (inOrder) {
        constexpr double Border = 3;
        // The side bands stop short of the top and bottom ones, so no corner is painted twice.
        const double inner = rect.height() - 2 * Border;
        p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), Border), tile.text);
        p.fillRect(QRectF(rect.left(), rect.bottom() - Border, rect.width(), Border), tile.text);
        p.fillRect(QRectF(rect.left(), rect.top() + Border, Border, inner), tile.text);
        p.fillRect(QRectF(rect.right() - Border, rect.top() + Border, Border, inner), tile.text);
        const double x = rtl ? rect.left() : rect.right() - ClearTarget;
        const QRectF target(x, rect.top(), ClearTarget, ClearTarget);
        // The mark is centred in its larger target, which leaves (44 - 32) / 2 = 6 on each side.
        p.drawPixmap(target.center() - QPointF(ClearMark / 2, ClearMark / 2), clearMark());
    }
    if (tile.shortOfIngredient && !tile.stopped) {
        // The start corner, opposite the ×, so both can show at once. A stopped product gets no
        // sign, as the veil below says more.
        const double x = rtl ? rect.right() - 28 : rect.left() + 6;
        paintWarning(p, QRectF(x, rect.top() + 6, 22, 20));
    }
    if (tile.stopped) {
        // The veil is paint only: mouseReleaseEvent passes on a tap on a stopped tile like any
        // other and leaves the answer to the handler.
        p.fillRect(rect, withOpacity(QColor(Qt::black), 0.62));
        const QString stop = generalL(this).stopCaps;
        const QFont f = fontAt(14 * scale(), 800);
        const double w = widthOf(stop, f) + 24;
        const QRectF pill(rect.center().x() - w / 2, rect.center().y() - 14, w, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::Red));
        p.drawRoundedRect(pill, 14, 14);
        p.setFont(f);
        p.setPen(rgba(palette::White));
        p.drawText(pill, Qt::AlignCenter, stop);
    }
}

const QStaticText &TillProductGrid::shapedText(const QString &text, double pixelSize, int weight)
{
    // The key uses the font's rounded size, so nearby sizes of a pop share an entry: 17.6 and 18.2
    // both give 18. The caller has to set the same font on its painter before drawing the text.
    const QFont font = fontAt(pixelSize, weight);
    const QString key
        = QString::number(font.pixelSize()) + u'/' + QString::number(weight) + u'/' + text;
    auto it = m_shaped.find(key);
    if (it == m_shaped.end()) {
        // Prices and counts repeat across the menu; past a few hundred the kept ones are let go.
        if (m_shaped.size() >= 512)
            m_shaped.clear();
        QStaticText shaped(text);
        shaped.setTextFormat(Qt::PlainText);
        shaped.prepare(QTransform(), font);
        it = m_shaped.insert(key, shaped);
    }
    return *it;
}

// A count is set from its characters, each shaped once: every tap changes it. The "×" and the
// digits of the badge's face have no kerning between them.
double TillProductGrid::countWidth(const QString &text, double pixelSize)
{
    double w = 0;
    for (const QChar c : text)
        w += shapedText(QString(c), pixelSize, 800).size().width();
    return w;
}

void TillProductGrid::paintCount(QPainter &p,
                                 const QPointF &centre,
                                 const QString &text,
                                 double pixelSize)
{
    p.setFont(fontAt(pixelSize, 800));
    // Centred by the width at the size being drawn, so a popping count grows from its middle
    // rather than from one edge.
    double x = centre.x() - countWidth(text, pixelSize) / 2;
    for (const QChar c : text) {
        const QStaticText glyph = shapedText(QString(c), pixelSize, 800);
        p.drawStaticText(QPointF(x, centre.y() - glyph.size().height() / 2), glyph);
        x += glyph.size().width();
    }
}

const QPixmap &TillProductGrid::clearMark()
{
    const qreal dpr = devicePixelRatioF();
    // Drawn once and kept until the screen's pixel ratio changes, as it can when the window moves
    // to another screen. At a ratio of 1.5 the picture is 48 pixels wide.
    if (m_clearMark.isNull() || m_clearMark.devicePixelRatio() != dpr) {
        const int side = int(std::ceil(ClearMark * dpr));
        QPixmap mark(side, side);
        // Set before the painter opens, so that the drawing below can use the logical 0 to 32 at
        // any ratio.
        mark.setDevicePixelRatio(dpr);
        mark.fill(Qt::transparent);
        QPainter q(&mark);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(withOpacity(rgba(palette::DarkText), 0.88));
        q.drawEllipse(QRectF(0, 0, ClearMark, ClearMark));
        q.setPen(QPen(rgba(palette::White), 2.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c(ClearMark / 2, ClearMark / 2);
        q.drawLine(c + QPointF(-5.5, -5.5), c + QPointF(5.5, 5.5));
        q.drawLine(c + QPointF(5.5, -5.5), c + QPointF(-5.5, 5.5));
        // The painter has to finish before the pixmap is shared with the member.
        q.end();
        m_clearMark = mark;
    }
    return m_clearMark;
}

void TillProductGrid::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Shaped text and the mark are redrawn on demand, so dropping them at any time costs only the
    // next paint.
    if (tillPaintCacheStale(event->type())) {
        m_shaped.clear();
        m_clearMark = QPixmap();
    }
}

// ---- Group tiles

TillGroupList::TillGroupList(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both bars are hidden, yet their values still hold the scroll position, and groupRect reads
    // it from them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The width is not among the things compared, because resizeEvent lays the groups out again by
// itself.
void TillGroupList::setGroups(QList<BoardGroup> groups, bool compact)
{
    // A tap that changes only the order leaves the groups as they are.
    if (m_laidOut && groups == m_groups && compact == m_compact
        && m_laidScale == TextScale::of(this)->factor())
        return;
    m_groups = std::move(groups);
    m_compact = compact;
    m_pressed = -1;
    relayout();
}

void TillGroupList::setOnTap(std::function<void(const BoardGroup &)> onTap)
{
    m_onTap = std::move(onTap);
}

void TillGroupList::relayout()
{
    // m_rects and m_names run in step with m_groups. The rectangles are unscrolled and left to
    // right; groupRect applies scrolling and text direction.
    m_rects.clear();
    m_names.clear();
    const double scale = TextScale::of(this)->factor();
    m_laidScale = scale;
    m_laidOut = true;
    const double w = viewport()->width();
    double extent = 0;
    for (int i = 0; i < m_groups.size(); ++i) {
        const BoardGroup &g = m_groups[i];
        const int weight = g.selected ? 800 : 600;
        const bool icon = g.kind != BoardGroup::Kind::category;
        if (m_compact) {
            // In the strip each tile is as wide as its label, up to 220 of text; the extra 2 keeps
            // rounding from cutting a label that fits. A label of 80 with an icon gives 28 + 24 +
            // 82 = 134.
            const double textWidth
                = std::min(220.0, widthOf(g.label, fontAt(15 * scale, weight)) + 2);
            const double tileWidth = 28 + (icon ? 24 : 0) + textWidth;
            m_rects.append(QRectF(extent, 0, tileWidth, 52));
            m_names.append(fitName(g.label, textWidth, 1, 15, 11, weight, scale));
            extent += tileWidth + 1;
        } else {
            // Two columns with a gap of 1, and rows 72 high that step by 73. In a panel 289 wide a
            // cell is 144, so group 3 sits at x 145, y 73.
            const double cell = (w - 1) / 2;
            const QRectF r((i % 2) * (cell + 1), (i / 2) * 73.0, cell, 72);
            m_rects.append(r);
            m_names.append(fitName(g.label, cell - 16 - (icon ? 22 : 0), 3, 15, 11, weight, scale));
            extent = r.bottom();
        }
    }
    // Only one direction scrolls at a time. The other bar is set to an empty range, which returns
    // its value to 0; otherwise an offset left from the other look would still shift the tiles.
    QScrollBar *bar = m_compact ? horizontalScrollBar() : verticalScrollBar();
    (m_compact ? verticalScrollBar() : horizontalScrollBar())->setRange(0, 0);
    bar->setRange(0,
                  std::max(0,
                           int(std::ceil(extent))
                               - (m_compact ? viewport()->width() : viewport()->height())));
    bar->setPageStep(m_compact ? viewport()->width() : viewport()->height());
    viewport()->update();
}

QRectF TillGroupList::groupRect(int index) const
{
    // An index out of range gives an empty rectangle. Mirroring comes after scrolling, so in a
    // right-to-left layout the strip begins at the right edge.
    QRectF r = m_rects.value(index);
    r.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    if (isRightToLeft())
        r.moveLeft(viewport()->width() - r.right());
    return r;
}

int TillGroupList::hit(const QPointF &pos) const
{
    for (int i = 0; i < m_rects.size(); ++i) {
        if (groupRect(i).contains(pos))
            return i;
    }
    return -1;
}

void TillGroupList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TillGroupList::wheelEvent(QWheelEvent *event)
{
    if (!m_compact)
        return QAbstractScrollArea::wheelEvent(event);
    const QPoint d = event->angleDelta();
    // A plain mouse wheel moves the strip sideways; the horizontal delta counts only when there is
    // no vertical one. A notch of 120 moves it by 60, and the bar keeps the value within its
    // range.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (d.y() ? d.y() : d.x()) / 2);
    viewport()->update();
    event->accept();
}

void TillGroupList::mousePressEvent(QMouseEvent *event)
{
    m_pressed = hit(event->position());
    viewport()->update();
}

void TillGroupList::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressed, -1);
    viewport()->update();
    if (pressed < 0 || hit(event->position()) != pressed || !m_onTap)
        return;
    // Copied because the handler can lead back to setGroups, which replaces m_groups.
    const BoardGroup group = m_groups[pressed];
    m_onTap(group);
}

void TillGroupList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(viewport()->rect(), rgba(palette::TillPage));
    for (int i = 0; i < m_groups.size(); ++i) {
        const QRectF r = groupRect(i);
        if (!r.intersects(viewport()->rect()))
            continue;
        const BoardGroup &g = m_groups[i];
        const FittedName &name = m_names[i];
        // The strip is too low for pictures, so groups there show their fill.
        const std::optional<QImage> image = m_compact ? std::nullopt : imageAt(g.image);
        QColor text = tileTextOn(g.fill);
        QRectF labelArea = r.adjusted(8, 4, -8, -4);
        if (image) {
            p.fillRect(r, Qt::black);
            p.save();
            p.setClipRect(r);
            drawCover(p, r, *image);
            p.restore();
            // The label lies on a darkened band as high as its lines need, which keeps white text
            // readable on any picture. Two lines at 15 take 2 * 15 * 1.15 + 8 = 42.5.
            const double band
                = std::max<double>(name.lines.size(), 1) * name.pixelSize * LineHeight + 8;
            labelArea = QRectF(r.left(), r.bottom() - band, r.width(), band);
            p.fillRect(labelArea, withOpacity(QColor(Qt::black), 0.55));
            labelArea.adjust(8, 0, -8, 0);
            text = rgba(palette::White);
        } else {
            p.fillRect(r, g.fill);
        }
        KitIcon icon = g.kind == BoardGroup::Kind::popular     ? boltIcon()
                       : g.kind == BoardGroup::Kind::quickMenu ? starIcon()
                                                               : KitIcon();
        const QFont font = fontAt(name.pixelSize, g.selected ? 800 : 600);
        if (!icon.isNull()) {
            double textWidth = 0;
            for (const QString &l : name.lines)
                textWidth = std::max(textWidth, widthOf(l, font));
            // Icon and text are centred as one piece: 18 for the icon, 4 between them, then the
            // widest line. Around a centre of 72, text 60 wide makes 82 in all, so the icon starts
            // at 31 and the text at 53.
            const double total = 22 + textWidth;
            const double start = labelArea.center().x() - total / 2;
            const double iconX = isRightToLeft() ? start + textWidth + 4 : start;
            icon.paint(p, QRectF(iconX, labelArea.center().y() - 9, 18, 18), 18, text);
            const double textX = isRightToLeft() ? start : start + 22;
            drawLines(p,
                      name.lines,
                      font,
                      text,
                      QRectF(textX, labelArea.top(), textWidth, labelArea.height()));
        } else {
            drawLines(p, name.lines, font, text, labelArea);
        }
        if (i == m_pressed)
            p.fillRect(r, rgba(palette::PressTint));
        if (g.selected) {
            p.setPen(QPen(image ? rgba(palette::White) : text, 3));
            p.setBrush(Qt::NoBrush);
            // Moved in by half the pen's width, so the whole stroke stays inside the tile and off
            // its neighbours.
            p.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }
}

// ---- Heading bar

TillHeadingBar::TillHeadingBar(QWidget *parent)
    : QWidget(parent)
{
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #FFFFFF; "
                                          "font-size: 16px; border: none; }"));
    m_field->hide();
    // textEdited fires for typing, not for setText or clear. setContent can thus write the query
    // back into the field without setting off another search, while clearSearch has to call the
    // handler itself.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        update();
        if (m_onSearch)
            m_onSearch(text);
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TillHeadingBar::setContent(Content content)
{
    // Even with nothing new to show, the field is brought back to the given search text. It is
    // written only when it differs, because setText would move the cursor while someone is typing.
    if (!m_firstContent && content == m_content) {
        if (m_field->text() != m_content.searchText)
            m_field->setText(m_content.searchText);
        return;
    }
    // A query already there at the first content opens the field. After that only openSearch and
    // closeSearch change m_searching, so emptying the text does not close the field.
    if (m_firstContent) {
        m_firstContent = false;
        m_searching = !content.searchText.isEmpty();
    }
    m_content = std::move(content);
    if (m_field->text() != m_content.searchText)
        m_field->setText(m_content.searchText);
    m_field->setPlaceholderText(m_content.hint);
    // The field gives way to the × when there is text, so its place depends on the content just
    // set.
    placeField();
    updateGeometry();
    update();
}

void TillHeadingBar::setOnSearch(std::function<void(const QString &)> onSearch)
{
    m_onSearch = std::move(onSearch);
}

void TillHeadingBar::setOnTab(std::function<void(const std::optional<QString> &)> onTab)
{
    m_onTab = std::move(onTab);
}

int TillHeadingBar::barHeight() const
{
    // TillProductBoard::arrange() reads this after setContent, so the grid moves up or down in the
    // same rebuild in which tabs come or go.
    return tabsShown() ? 52 : 44;
}

QSize TillHeadingBar::sizeHint() const
{
    return {320, barHeight()};
}

QSize TillHeadingBar::minimumSizeHint() const
{
    return {120, barHeight()};
}

void TillHeadingBar::openSearch()
{
    m_searching = true;
    placeField();
    updateGeometry();
    update();
    // After the next frame, so that the field is shown when it takes the focus.
    QTimer::singleShot(0, m_field, [field = QPointer<QLineEdit>(m_field)] {
        // The search may have been closed again before the timer ran, and a hidden field should
        // not take the focus.
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

void TillHeadingBar::clearSearch()
{
    // Clearing in code does not emit textEdited, so the handler is told by hand.
    m_field->clear();
    if (m_onSearch)
        m_onSearch(QString());
    update();
}

void TillHeadingBar::closeSearch()
{
    // Closing also ends the search: the empty query goes out before the field is hidden, so the
    // board does not stay filtered with no field to show why.
    clearSearch();
    m_field->clearFocus();
    m_searching = false;
    placeField();
    updateGeometry();
    update();
}

QRectF TillHeadingBar::backRect() const
{
    // These rectangles are written for left to right, and visualRect mirrors them. Painting and
    // mouse handling share them, so both follow the text direction.
    return QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, 44, 44));
}

QRectF TillHeadingBar::clearRect() const
{
    return QStyle::visualRect(layoutDirection(), rect(), QRect(width() - 44, 0, 44, 44));
}

QRectF TillHeadingBar::searchButtonRect() const
{
    const int w = tabsShown() ? 52 : 44;
    return QStyle::visualRect(layoutDirection(), rect(), QRect(width() - w, 0, w, barHeight()));
}

QRectF TillHeadingBar::tabRect(int index) const
{
    // The tabs share what the search button and one gap leave. A bar 500 wide with 3 tabs has 447,
    // less 2 for the gaps, so each is 148.3. The empty rectangle returned without tabs contains no
    // point, which lets the mouse code ask without checking first.
    const int n = int(m_content.tabs.size());
    if (!tabsShown() || index < 0 || index >= n)
        return {};
    const double avail = width() - 52 - 1;
    const double w = (avail - (n - 1)) / n;
    QRectF r(index * (w + 1), 0, w, 52);
    if (isRightToLeft())
        r.moveLeft(width() - r.right());
    return r;
}

void TillHeadingBar::placeField()
{
    m_field->setVisible(m_searching);
    if (m_searching) {
        // Leaves 44 for the × when there is text to clear, otherwise a margin of 8. In a bar 400
        // wide with text the field is 400 - 48 - 44 = 308.
        const int right = m_content.searchText.isEmpty() ? 8 : 44;
        m_field->setGeometry(
            QStyle::visualRect(layoutDirection(), rect(), QRect(48, 0, width() - 48 - right, 44)));
    }
}

void TillHeadingBar::resizeEvent(QResizeEvent *)
{
    placeField();
}

void TillHeadingBar::mousePressEvent(QMouseEvent *event)
{
    // -2 stands for nothing pressed, -1 for the search button, and 0 upwards for a tab.
    m_pressedTab = -2;
    const QPointF pos = event->position();
    if (!m_searching && searchButtonRect().contains(pos))
        m_pressedTab = -1;
    for (int i = 0; i < m_content.tabs.size(); ++i) {
        if (tabRect(i).contains(pos))
            m_pressedTab = i;
    }
    update();
}

void TillHeadingBar::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressedTab, -2);
    update();
    const QPointF pos = event->position();
    // While the field is open, the back arrow and the × go by where the button is released;
    // m_pressedTab plays no part.
    if (m_searching) {
        if (backRect().contains(pos))
            closeSearch();
        else if (!m_content.searchText.isEmpty() && clearRect().contains(pos))
            clearSearch();
        return;
    }
    if (pressed == -1 && searchButtonRect().contains(pos)) {
        openSearch();
    } else if (pressed >= 0 && tabRect(pressed).contains(pos) && m_onTab) {
        // Copied because the handler can lead to setContent, which replaces the tabs.
        const std::optional<QString> id = m_content.tabs[pressed].subgroupId;
        m_onTab(id);
    }
}

void TillHeadingBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), rgba(palette::TillSurface));
    const double scale = TextScale::of(this)->factor();
    const QColor secondary = rgba(palette::TillSecondary);
    const bool rtl = isRightToLeft();
    // The field is a child widget and paints itself. Its background is transparent, so the fill
    // above shows through, and only the two buttons are left to draw.
    if (m_searching) {
        icons::chevronLeft().paint(p, backRect(), 24, rgba(palette::White), rtl);
        if (!m_content.searchText.isEmpty())
            icons::close().paint(p, clearRect(), 20, secondary);
        return;
    }
    const QRectF search = searchButtonRect();
    if (m_pressedTab == -1)
        p.fillRect(search, rgba(palette::PressTint));
    icons::search().paint(p, search, 22, rgba(palette::White));
    if (tabsShown()) {
        for (int i = 0; i < m_content.tabs.size(); ++i) {
            const BoardTab &tab = m_content.tabs[i];
            const QRectF r = tabRect(i);
            const QColor fill = tab.selected ? m_content.tabColor : rgba(palette::TillPage);
            const QColor text = tab.selected ? tileTextOn(fill) : secondary;
            p.fillRect(r, fill);
            const int weight = tab.selected ? 800 : 600;
            const FittedName name
                = fitName(tab.label.toUpper(), r.width() - 12, 2, 14, 10, weight, scale);
            drawLines(
                p, name.lines, fontAt(name.pixelSize, weight), text, r.adjusted(6, 2, -6, -2));
            if (i == m_pressedTab)
                p.fillRect(r, rgba(palette::PressTint));
        }
        return;
    }
    // Swatch, title, count
    const QRectF swatch = QStyle::visualRect(layoutDirection(), rect(), QRect(14, 15, 14, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(m_content.swatch);
    p.drawRoundedRect(swatch, 3, 3);
    const QFont countFont = fontAt(15 * scale, 600);
    const QString count = QString::number(m_content.count);
    const double countWidth = widthOf(count, countFont);
    const QFont titleFont = fontAt(17 * scale, 700);
    // The count and the search button keep their full width and the title gives way. With a bar of
    // 500, a count of 20 and a button of 44, the title has 500 - 38 - 12 - 20 - 44 - 8 = 378.
    const double titleSpace = width() - 38 - 12 - countWidth - search.width() - 8;
    const QString title = elideText(
        QFontMetricsF(titleFont), m_content.title, std::max(0.0, titleSpace), layoutDirection());
    const double titleWidth = widthOf(title, titleFont);
    const QRect titleRect(38, 0, int(std::ceil(titleWidth)) + 1, 44);
    const QRect countRect(titleRect.right() + 10, 0, int(std::ceil(countWidth)) + 2, 44);
    p.setFont(titleFont);
    p.setPen(rgba(palette::White));
    p.drawText(QStyle::visualRect(layoutDirection(), rect(), titleRect),
               Qt::AlignVCenter | Qt::AlignLeading,
               title);
    p.setFont(countFont);
    p.setPen(secondary);
    p.drawText(QStyle::visualRect(layoutDirection(), rect(), countRect),
               Qt::AlignVCenter | Qt::AlignLeading,
               count);
}

// ---- The board

TillProductBoard::TillProductBoard(TillScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgba(palette::TillPage));
    setPalette(pal);
    m_groups = new TillGroupList(this);
    m_divider = new QWidget(this);
    m_divider->setAutoFillBackground(true);
    QPalette dp = m_divider->palette();
    dp.setColor(QPalette::Window, rgba(palette::TillBorder));
    m_divider->setPalette(dp);
    m_heading = new TillHeadingBar(this);
    m_grid = new TillProductGrid(this);

    // The child widgets know nothing of the state; they call these handlers, and what changes
    // comes back through rebuild().
    m_groups->setOnTap([this](const BoardGroup &g) { tapGroup(g); });
    m_heading->setOnSearch([this](const QString &text) { m_state.onQuery(text); });
    m_heading->setOnTab(
        [this](const std::optional<QString> &id) { m_state.chooseSubcategory(id); });
    m_grid->setOnTap([this](const MenuProduct &product) {
        // Failures are the state's to report; nothing may reach the event loop.
        runInBackground(m_state.tapProduct(product), lcBoard(), "product tap");
    });
    m_grid->setOnClear([this](const QString &id) { m_state.clearProduct(id); });

    // A time-bound price list opening or closing reprices the tiles without a tap.
    m_priceTimer = new QTimer(this);
    m_priceTimer->setSingleShot(true);
    m_priceTimer->setTimerType(Qt::VeryCoarseTimer);
    connect(m_priceTimer, &QTimer::timeout, this, &TillProductBoard::rebuild);

    connect(&m_state, &TillScreenState::changed, this, &TillProductBoard::rebuild);
    connect(
        WorkplacePrefs::instance(), &WorkplacePrefs::changed, this, &TillProductBoard::rebuildAll);
    // Last, because it uses the child widgets and the timer made above.
    rebuild();
}

namespace {
// Held lists keep their data alive: the same data address is the same list.
template<typename T>
bool sameList(const QList<T> &a, const QList<T> &b)
{
    // QList shares its data between copies, and a writer makes its own copy while another holder
    // exists. A list that was changed thus has a new address. Equal lists at different addresses
    // count as different, which costs a rebuild but does not leave anything stale.
    return a.constData() == b.constData() && a.size() == b.size();
}
} // namespace

bool TillProductBoard::TileSource::sameAs(const TileSource &o) const
{
    // Whatever rebuild() puts into a tile, its count aside, has to be covered here. An input left
    // out would leave old tiles on the screen.
    return sameList(products, o.products) && sameList(categories, o.categories)
           && sameList(stopList, o.stopList) && shown == o.shown && language == o.language
           && showPrices == o.showPrices && metrics == o.metrics && pricing == o.pricing;
}

bool TillProductBoard::ContentSource::sameAs(const ContentSource &o) const
{
    // Mirrors the inputs of boardContent; one that is missing here would keep an old result in
    // use.
    return sameList(products, o.products) && sameList(categories, o.categories)
           && sameList(popular, o.popular) && sameList(quickMenus, o.quickMenus)
           && category == o.category && subcategory == o.subcategory && tab == o.tab
           && query == o.query && language == o.language;
}

void TillProductBoard::rebuildAll()
{
    // For changes that the comparisons may not notice, such as a new text direction. With both
    // sources gone, rebuild() works everything out again; the heading is updated by hand because
    // setContent skips content it already has.
    m_tileSource.reset();
    m_contentSource.reset();
    m_heading->update();
    rebuild();
}

// Keeps m_prices for the products and rules last seen, up to the moment when a rule may next
// change them, and sets the timer for that moment.
void TillProductBoard::updatePrices(const Menu &menu)
{
    const QDateTime now = QDateTime::currentDateTime();
    const bool same
        = sameList(m_pricedProducts, menu.products) && sameList(m_pricedRules, menu.priceRules);
    // A clock set back works them out again too.
    if (same && now >= m_pricedAt && (!m_pricesUntil.isValid() || now < m_pricesUntil)) {
        // A timeout ahead of the moment ends up here with the timer idle, and it is started again
        // for what is left. A change three hours away is thus reached in steps of at most one
        // hour.
        if (m_pricesUntil.isValid() && !m_priceTimer->isActive())
            m_priceTimer->start(int(std::clamp<qint64>(now.msecsTo(m_pricesUntil), 0, 3600000)));
        return;
    }
    m_pricedProducts = menu.products;
    m_pricedRules = menu.priceRules;
    m_pricedAt = now;
    m_pricesUntil = nextPriceListChange(menu.priceRules, now);
    // Works as a version number for m_prices: a new value makes the next TileSource differ, so the
    // tiles are rebuilt with the new prices.
    ++m_pricing;
    // Runs in step with menu.products, so a product's index in the menu also finds its price.
    m_prices.resize(menu.products.size());
    for (int i = 0; i < menu.products.size(); ++i)
        m_prices[i] = menu.priceOf(menu.products[i], now);
    if (m_pricesUntil.isValid())
        // Capped, so that a clock put forward is caught up within the hour.
        m_priceTimer->start(int(std::clamp<qint64>(now.msecsTo(m_pricesUntil), 0, 3600000)));
    else
        m_priceTimer->stop();
}

void TillProductBoard::clearSearch()
{
    // Empties the field without closing it.
    m_heading->clearSearch();
}

void TillProductBoard::tapGroup(const BoardGroup &group)
{
    // A search overrides any group in boardContent, so it has to end before the tapped group can
    // show. The field is checked as well as the state because it can hold text that is not in the
    // query. The rebuild this sets off may replace the group list, so `group` must not refer into
    // it; TillGroupList passes a copy.
    if (!m_state.query().isEmpty() || !m_heading->field()->text().isEmpty())
        clearSearch();
    switch (group.kind) {
    case BoardGroup::Kind::popular:
        m_state.chooseTab(QString::fromLatin1(PopularKey));
        break;
    case BoardGroup::Kind::quickMenu:
        m_state.chooseTab(group.id);
        break;
    case BoardGroup::Kind::category:
        m_state.chooseCategory(group.id);
        break;
    }
}

void TillProductBoard::rebuild()
{
    const Menu *menu = heldMenu();
    const QString language = LocaleScope::codeOf(this);
    const L &t = generalL(language);
    if (!menu) {
        m_content = {};
        // Dropped so that the next menu is built from scratch and not compared with one that is
        // gone.
        m_tileSource.reset();
        m_contentSource.reset();
        m_groups->setGroups({}, narrow());
        m_grid->setTiles({}, TileMetrics{}, true);
        m_grid->setEmptyText(t.noDishesInGroup);
        return;
    }
    ContentSource contentSource{menu->products,
                                menu->categories,
                                menu->popularProductIds,
                                menu->quickMenus,
                                m_state.categoryId(),
                                m_state.subcategoryId(),
                                m_state.tab(),
                                m_state.query(),
                                language};
    // While the inputs are the same, m_content is kept, and its indexes stay right because the
    // product list is one of those inputs.
    if (!m_contentSource || !m_contentSource->sameAs(contentSource)) {
        m_content = boardContent(*menu,
                                 m_state.categoryId(),
                                 m_state.subcategoryId(),
                                 m_state.tab(),
                                 m_state.query(),
                                 language);
        m_contentSource = std::move(contentSource);
    }
    const bool isNarrow = narrow();
    m_groups->setGroups(m_content.groups, isNarrow);

    TillHeadingBar::Content heading;
    heading.title = m_content.title;
    heading.swatch = m_content.swatch;
    heading.count = int(m_content.products.size());
    heading.tabs = m_content.tabs;
    heading.tabColor = m_content.tabColor;
    heading.searchText = m_state.query();
    heading.hint = t.searchMenu;
    m_heading->setContent(std::move(heading));

    const WorkplacePrefs &prefs = *WorkplacePrefs::instance();
    const bool showPrices = prefs.showPrices();
    QHash<QString, qint64> counts;
    // A product can stand on several lines of the order, for instance with different modifiers,
    // and its badge shows the sum: 2 and 1 give 3.
    for (const OrderLine &l : m_state.active().lines)
        counts[l.product.id] += l.qty;
    // Has to run before the TileSource is made, which takes in m_pricing. With prices hidden, 0
    // goes in instead, so a price change does not rebuild tiles that show none.
    if (showPrices)
        updatePrices(*menu);
    bool anyImage = false;
    // Only the products on show count, so the tile height can differ from one group to the next.
    for (int index : std::as_const(m_content.products))
        anyImage = anyImage || menu->products[index].image.has_value();
    TileSource source{menu->products,
                      menu->categories,
                      menu->stopListProductIds,
                      m_content.products,
                      language,
                      showPrices,
                      tileMetrics(prefs.tileSize(), isNarrow, showPrices, anyImage),
                      showPrices ? m_pricing : 0};
    m_grid->setEmptyText(m_content.products.isEmpty() ? (
                             m_content.searching ? t.nothingFoundCheckSpelling : t.noDishesInGroup)
                                                      : QString());
    if (m_tileSource && m_tileSource->sameAs(source)) {
        // Only the order changed: the tiles whose count moved are painted again.
        m_grid->setCounts(counts);
        // Still needed, as the heading may have gained or lost its tabs even though the tiles are
        // the same.
        arrange();
        return;
    }
    m_tileSource = std::move(source);
    const QSet<QString> stopped(menu->stopListProductIds.cbegin(), menu->stopListProductIds.cend());
    // Fills and their text colours once per category, not per tile.
    struct Look
    {
        QColor fill, text;
    };
    QHash<QString, Look> looks;
    for (const MenuCategory &c : menu->categories) {
        const QColor fill = categoryFill(*menu, c);
        looks.insert(c.id, {fill, tileTextOn(fill)});
    }
    // The same fallback as in productFill, for a product whose category is not in the menu.
    const Look fallback{defaultFill(), tileTextOn(defaultFill())};

    std::vector<TillProductGrid::Tile> tiles;
    tiles.reserve(size_t(m_content.products.size()));
    for (int index : std::as_const(m_content.products)) {
        const MenuProduct &p = menu->products[index];
        TillProductGrid::Tile tile;
        tile.product = p;
        tile.label = p.label(language);
        const Look look = looks.value(p.categoryId, fallback);
        tile.fill = look.fill;
        tile.text = look.text;
        // With prices hidden the text stays empty and paintTile draws none. The index is the one
        // updatePrices used, since both walk the same product list.
        if (showPrices)
            tile.price = formatMoney(m_prices.value(index, p.basePrice));
        tile.count = counts.value(p.id);
        tile.stopped = stopped.contains(p.id);
        tile.shortOfIngredient = !p.missingComponents.isEmpty();
        tiles.push_back(std::move(tile));
    }
    // `source` was moved from above, so the metrics are read from the member that took it over.
    m_grid->setTiles(std::move(tiles), m_tileSource->metrics, showPrices);
    arrange();
}

void TillProductBoard::arrange()
{
    // Remembered so that resizeEvent can tell when the board crosses from one look to the other.
    m_laidOutNarrow = narrow();
    const int w = width();
    const int h = height();
    const int headingHeight = m_heading->barHeight();
    const auto place = [this](QWidget *widget, QRect r) {
        widget->setGeometry(QStyle::visualRect(layoutDirection(), rect(), r));
    };
    if (m_laidOutNarrow) {
        m_divider->hide();
        // The strip is 52 high with 8 of page below it, which is where the 60 in the next lines
        // comes from.
        place(m_groups, QRect(0, 0, w, 52));
        place(m_heading, QRect(0, 60, w, headingHeight));
        place(m_grid, QRect(0, 60 + headingHeight, w, std::max(0, h - 60 - headingHeight)));
    } else {
        // The group panel takes 36% of the width within limits: 700 gives 252, while 1000 would
        // give 360 and is held at 320.
        const int panel = int(std::clamp(0.36 * w, 220.0, 320.0));
        m_divider->show();
        place(m_groups, QRect(0, 0, panel, h));
        place(m_divider, QRect(panel, 0, 1, h));
        const int x = panel + 1;
        place(m_heading, QRect(x, 0, w - x, headingHeight));
        place(m_grid, QRect(x, headingHeight, w - x, std::max(0, h - headingHeight)));
    }
}

void TillProductBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_laidOutNarrow != narrow())
        rebuildAll(); // tile widths and the group look follow the board's width
    else
        arrange();
}

void TillProductBoard::changeEvent(QEvent *event)
{
    // Labels are kept in m_content and in the tiles, and arrange() mirrors the children, so either
    // event needs the full rebuild.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        rebuildAll();
    QWidget::changeEvent(event);
}

} // namespace tovu
