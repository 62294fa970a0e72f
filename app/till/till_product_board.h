#pragma once

// The till's product board: the menu's groups (popular products, quick menus, root categories),
// a heading with the chosen group's subgroups as tabs and the search field, and the grid of product
// tiles. The board keeps no selection of its own: it reads the till state, hands every tap back to
// it through one state method, and rebuilds on the state's `changed`.
//
// The tile grid is painted by one widget that lays out each tile's text once per tile width and
// hit-tests taps itself, so that menus of thousands of products scroll smoothly.

#include "api_menu.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QTimer;

namespace tovu {

class TillScreenState;
enum class TileSize;

inline constexpr auto PopularKey = "__popular__";

// ---- What the board shows, worked out from the menu and the state's selections.

struct BoardGroup
{
    enum class Kind { popular, quickMenu, category };
    Kind kind = Kind::category;
    QString id; // the quick menu's or category's id; empty for popular
    QString label;
    QColor fill;
    std::optional<QString> image; // categories only
    bool selected = false;

    bool operator==(const BoardGroup &) const = default;
};

struct BoardTab
{
    std::optional<QString> subgroupId; // none: the root category itself
    QString label;
    bool selected = false;

    bool operator==(const BoardTab &) const = default;
};

struct BoardContent
{
    QString query; // trimmed, lower-cased
    bool searching = false;
    bool popular = false;
    std::optional<QString> quickMenuId;
    std::optional<QString> rootId;
    QList<BoardGroup> groups;
    QString title;
    QColor swatch;
    QList<BoardTab> tabs; // empty: no tabs
    QColor tabColor;
    QList<int> products; // indices into the menu's products, in the order shown
};

// A category's fill: its own colour, else its parent's, through tileFill; white with neither.
QColor categoryFill(const Menu &menu, const MenuCategory &category);
// The fill of a product's tile: its category's, else the default.
QColor productFill(const Menu &menu, const MenuProduct &product);

BoardContent boardContent(const Menu &menu,
                          const std::optional<QString> &rootCategory,
                          const std::optional<QString> &subgroup,
                          const std::optional<QString> &groupKey,
                          const QString &searchText,
                          const QString &language);

// ---- Name fitting

struct FittedName
{
    double pixelSize = 0;
    QStringList lines; // at most the asked number, the last cut with an ellipsis when needed
};

// Lowers the size from `largest` while the widest word is wider than `width` (to `smallest`, and
// on down to 8 when even that does not fit), then wraps into at most `maxLines` lines.
FittedName fitName(const QString &text,
                   double width,
                   int maxLines,
                   double largest,
                   double smallest,
                   int weight,
                   double textScale = 1.0);
// The width of the text's widest single word at the size.
double widestWordAt(const QStringList &words, double pixelSize, int weight, double textScale);

// The count badge's scale `t` (0..1) into its 220 ms pop.
double popScale(double t);

// ---- Grid geometry

struct TileMetrics
{
    int largestWidth = 170;
    int height = 104;

    bool operator==(const TileMetrics &) const = default;
};
TileMetrics tileMetrics(TileSize size, bool narrowBoard, bool showPrices, bool anyImage);
// Columns of a grid `gridWidth` wide: gridWidth / (largest + 1), rounded up, at least 1.
int gridColumns(double gridWidth, int largestTileWidth);

// The first moment after `localTime` at which one of the price lists may open or close: a start
// or end minute of a time-bound list, or the next midnight for lists kept to weekdays. Invalid when
// no list ever changes by itself. Prices worked out at `localTime` hold until then.
QDateTime nextPriceListChange(const QList<MenuPriceRule> &rules, const QDateTime &localTime);

// Images of tiles and groups by address; the board draws those the source has. Without a source
// (or until it has an image) product tiles show their fill and group tiles their plain look.
using TileImageSource = std::function<std::optional<QImage>(const QString &address)>;
void setTileImageSource(TileImageSource source);

// ---- Widgets

// The grid of product tiles in one painted, scrolling widget.
class TillProductGrid final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Tile
    {
        MenuProduct product;
        QString label; // the name in the interface language
        QColor fill;
        QColor text;
        QString price; // empty with prices off
        qint64 count = 0;
        bool stopped = false;
        bool shortOfIngredient = false;
        // Laid out for `layoutWidth`; redone when the tile width changes.
        double layoutWidth = -1;
        FittedName name;
        std::vector<QStaticText> nameLines;
        double priceSize = 0;
    };

    explicit TillProductGrid(QWidget *parent = nullptr);

    // Keeps the laid-out text of tiles whose name, price and width are unchanged.
    void setTiles(std::vector<Tile> tiles, TileMetrics metrics, bool showPrices);
    // The order's counts by product id for the same tiles: only the tiles whose count changed are
    // laid out and painted again.
    void setCounts(const QHash<QString, qint64> &counts);
    void setEmptyText(const QString &text);
    void setOnTap(std::function<void(const MenuProduct &)> onTap);
    void setOnClear(std::function<void(const QString &productId)> onClear);

    const std::vector<Tile> &tiles() const { return m_tiles; }
    int columns() const;
    QSizeF tileSize() const;
    // Tile rectangles in viewport coordinates (scrolled).
    QRectF tileRect(int index) const;
    QRectF clearButtonRect(int index) const;
    QString emptyText() const { return m_emptyText; }
    // Whether the count badge of the product is popping now.
    bool popping(const QString &productId) const;

    // Paints the visible tiles into `p` (what paintEvent does); benchmarks call it directly.
    void paintTiles(QPainter &p, const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;

private:
    void updateScrollRange();
    void updateTile(int index);
    void startPop(const QString &productId);
    int hitTile(const QPointF &pos) const;
    void layoutTile(Tile &tile, double width);
    void paintTile(QPainter &p, Tile &tile, const QRectF &rect, bool pressed);
    double scale() const;
    // A text shaped once at its size and weight: a tap repaints its tile's badge and price, and
    // shaping them again would cost more than the rest of the tile.
    const QStaticText &shapedText(const QString &text, double pixelSize, int weight);
    double countWidth(const QString &text, double pixelSize);
    void paintCount(QPainter &p, const QPointF &centre, const QString &text, double pixelSize);
    // The × of a tile in the order, drawn once per pixel ratio.
    const QPixmap &clearMark();

    std::vector<Tile> m_tiles;
    QHash<QString, int> m_indexById;
    QSet<QString> m_counted; // ids of the tiles with a count
    TileMetrics m_metrics;
    bool m_showPrices = true;
    bool m_anyImage = false;
    QString m_emptyText;
    std::function<void(const MenuProduct &)> m_onTap;
    std::function<void(const QString &)> m_onClear;
    int m_pressed = -1;
    bool m_pressedClear = false;
    QHash<QString, QElapsedTimer> m_pops;
    QTimer *m_popTimer = nullptr;
    QHash<QString, QStaticText> m_shaped;
    QPixmap m_clearMark;
};

// The group tiles: a two-column grid on a wide board, a horizontal strip of compact tiles on a
// narrow one.
class TillGroupList final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TillGroupList(QWidget *parent = nullptr);
    void setGroups(QList<BoardGroup> groups, bool compact);
    void setOnTap(std::function<void(const BoardGroup &)> onTap);
    const QList<BoardGroup> &groups() const { return m_groups; }
    bool compact() const { return m_compact; }
    QRectF groupRect(int index) const; // viewport coordinates

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void relayout();
    int hit(const QPointF &pos) const;

    QList<BoardGroup> m_groups;
    QList<QRectF> m_rects; // content coordinates
    QList<FittedName> m_names;
    bool m_compact = false;
    double m_laidScale = 0;
    bool m_laidOut = false;
    int m_pressed = -1;
    std::function<void(const BoardGroup &)> m_onTap;
};

// The heading above the grid: the title, tabs and the search field.
class TillHeadingBar final : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString title;
        QColor swatch;
        int count = 0;
        QList<BoardTab> tabs;
        QColor tabColor;
        QString searchText;
        QString hint;

        bool operator==(const Content &) const = default;
    };

    explicit TillHeadingBar(QWidget *parent = nullptr);
    void setContent(Content content);
    // The state's handlers: every edit of the text, a tab's tap.
    void setOnSearch(std::function<void(const QString &)> onSearch);
    void setOnTab(std::function<void(const std::optional<QString> &)> onTab);

    bool searching() const { return m_searching; }
    void openSearch();
    // Back arrow: clears the search, drops the focus and closes the field.
    void closeSearch();
    // × inside the field: clears the search; the field stays open.
    void clearSearch();
    QLineEdit *field() const { return m_field; }
    const Content &content() const { return m_content; }
    QRectF tabRect(int index) const;
    QRectF searchButtonRect() const;
    QRectF backRect() const;
    QRectF clearRect() const;
    int barHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeField();
    bool tabsShown() const { return !m_searching && !m_content.tabs.isEmpty(); }

    Content m_content;
    bool m_searching = false;
    bool m_firstContent = true;
    QLineEdit *m_field = nullptr;
    std::function<void(const QString &)> m_onSearch;
    std::function<void(const std::optional<QString> &)> m_onTab;
    int m_pressedTab = -2; // -1: the search button
};

class TillProductBoard final : public QWidget
{
    Q_OBJECT
public:
    explicit TillProductBoard(TillScreenState &state, QWidget *parent = nullptr);

    // Rebuilds from the state and the store's menu (done on every `changed` of the state).
    void rebuild();

    bool narrow() const { return width() < 620; }
    const BoardContent &content() const { return m_content; }
    TillGroupList *groups() const { return m_groups; }
    TillHeadingBar *heading() const { return m_heading; }
    TillProductGrid *grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the tiles are made of besides the order's counts. The lists are held (they share their
    // data with the menu's), so the same data address means the very same lists.
    struct TileSource
    {
        QList<MenuProduct> products;
        QList<MenuCategory> categories;
        QStringList stopList;
        QList<int> shown;
        QString language;
        bool showPrices = false;
        TileMetrics metrics;
        quint64 pricing = 0;

        bool sameAs(const TileSource &other) const;
    };
    // What the board's content is worked out from, held the same way.
    struct ContentSource
    {
        QList<MenuProduct> products;
        QList<MenuCategory> categories;
        QStringList popular;
        QList<MenuQuickMenu> quickMenus;
        std::optional<QString> category;
        std::optional<QString> subcategory;
        std::optional<QString> tab;
        QString query;
        QString language;

        bool sameAs(const ContentSource &other) const;
    };

    void arrange();
    void tapGroup(const BoardGroup &group);
    void clearSearch();
    // Everything rebuilt, as after a change of the preferences or the language.
    void rebuildAll();
    // The prices of the menu's products, worked out again only when the products or the price
    // lists change, or a time-bound list opens or closes.
    void updatePrices(const Menu &menu);

    TillScreenState &m_state;
    BoardContent m_content;
    std::optional<TileSource> m_tileSource;
    std::optional<ContentSource> m_contentSource;
    QList<MenuProduct> m_pricedProducts;
    QList<MenuPriceRule> m_pricedRules;
    QList<qint64> m_prices; // by product index
    QDateTime m_pricedAt;
    QDateTime m_pricesUntil; // invalid: until the menu changes
    quint64 m_pricing = 0;   // counts the times the prices were worked out
    QTimer *m_priceTimer = nullptr;
    TillGroupList *m_groups = nullptr;
    QWidget *m_divider = nullptr;
    TillHeadingBar *m_heading = nullptr;
    TillProductGrid *m_grid = nullptr;
    bool m_laidOutNarrow = false;
};

} // namespace tovu
