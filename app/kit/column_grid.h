#pragma once

// Functions offered as tiles in coloured groups: as many columns of group cards as the width
// allows, or, on a narrow window, the groups as coloured squares that open a page of their tiles.

#include "kit_icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace tovu {

struct GroupTile
{
    KitIcon icon;
    QString label;
    std::function<void()> onTap;
};

struct TileGroup
{
    KitIcon icon;
    QString title;
    QColor color;
    QList<GroupTile> tiles;
    std::optional<QString> subtitle;
    bool centerSubtitle = false;
    bool wide = false; // two tiles per row; may span two columns
    QString id;
};

// One group as a card: a coloured header band and its tiles.
class GroupColumnCard final : public QWidget
{
    Q_OBJECT
public:
    GroupColumnCard(TileGroup group, bool light, QWidget *parent = nullptr);
    const TileGroup &group() const { return m_group; }
    // Rows of tile cells; an odd last tile of a wide group leaves an empty cell.
    int tileRowCount() const { return m_rows; }
    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TileGroup m_group;
    bool m_light;
    int m_rows = 0;
};

// The page a group square opens: the group's tiles as a list.
class GroupDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    GroupDetailScreen(TileGroup group, bool light, QWidget *parent = nullptr);
    const TileGroup &group() const { return m_group; }
    bool showsSubtitle() const { return m_subtitle != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TileGroup m_group;
    bool m_light;
    QWidget *m_subtitle = nullptr;
};

class TileColumnGrid final : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { SingleCard, Squares, Columns };

    TileColumnGrid(QList<TileGroup> groups,
                   bool light = false,
                   std::optional<int> maxColumns = std::nullopt,
                   QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    // n: the number of equal columns the row is divided into (1 for squares and the single card).
    int columnCount() const { return m_columns; }
    // The card of a group (by index in the list) and where it stands, in grid coordinates.
    GroupColumnCard *card(int index) const;
    QRect cardGeometry(int index) const;
    // The squares view, shown on narrow widths.
    QWidget *squares() const { return m_squares; }
    QWidget *square(int index) const;
    // How far the columns are scrolled down; a value past the end stops at the end.
    int scrollOffset() const;
    void setScrollOffset(int offset);

    // The column layout for a width, without any widget (the arithmetic the view uses).
    struct Plan
    {
        Mode mode = Mode::Columns;
        int columns = 1;
        int wideIndex = -1;  // the group spanning the last two columns, or none
        QList<int> columnOf; // per group: its column (the wide group: -1)
        double columnWidth = 0;
    };
    static Plan plan(const QList<TileGroup> &groups, std::optional<int> maxColumns, double width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QList<TileGroup> m_groups;
    bool m_light;
    std::optional<int> m_max;
    int m_pendingOffset = 0;
    Mode m_mode = Mode::Columns;
    int m_columns = 1;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_canvas = nullptr;
    QList<GroupColumnCard *> m_cards;
    QWidget *m_squares = nullptr;
    QList<QWidget *> m_squareCells;
};

} // namespace tovu
