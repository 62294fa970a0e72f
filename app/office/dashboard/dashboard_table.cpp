/*
 * Two widgets that paint their rows of text themselves instead of holding a child widget per cell.
 * Each has a const method that derives a row's place from its index, and painting uses that same
 * method, so a caller asking for a place gets the painted one. Positions are worked out left to
 * right and mirrored last. The table fixes its height once in the constructor, while the stock
 * lines follow the current font and announce a new size when the kit's scope changes.
 */
#include "dashboard_table.h"

#include "office_report_kit.h"
#include "theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace tovu {

namespace {

constexpr int Padding = 16;
constexpr int DashboardGap = 8; // between the texts of a stock line

} // namespace

DashboardTableRows::DashboardTableRows(QList<TableColumn> columns,
                                       QList<QStringList> rows,
                                       QMap<int, QColor> colors,
                                       bool strongFirst,
                                       QWidget *parent)
    : QWidget(parent)
    , m_columns(std::move(columns))
    , m_rows(std::move(rows))
    , m_colors(std::move(colors))
    , m_strongFirst(strongFirst)
{
    setObjectName(QStringLiteral("dashboardTableRows"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The last row has no divider, hence one pixel less: 3 rows give 143. Without rows the maximum
    // turns -1 into 0.
    setFixedHeight(std::max(0, int(m_rows.size()) * RowHeight - 1));
}

QSize DashboardTableRows::sizeHint() const
{
    return {320, height()};
}

QSize DashboardTableRows::minimumSizeHint() const
{
    return {120, height()};
}

// Splits the width inside the padding by flex, counting a flex below 1 as 1. Both edges come from
// the running sum of flexes, so rounding leaves no gap between neighbours: at width 352, flexes 5
// and 3 share 320 pixels as 16 to 216 and 216 to 336. A column past the last gets zero width. The
// rectangle leaves out the row's bottom pixel, which belongs to the divider.
QRect DashboardTableRows::cellRect(int row, int column) const
{
    int total = 0;
    for (const TableColumn &c : m_columns)
        total += std::max(1, c.flex);
    const double inner = std::max(0, width() - 2 * Padding);
    int before = 0;
    for (int i = 0; i < column && i < m_columns.size(); ++i)
        before += std::max(1, m_columns[i].flex);
    const int flex = column < m_columns.size() ? std::max(1, m_columns[column].flex) : 0;
    const int left = Padding + int(inner * before / std::max(1, total));
    const int right = Padding + int(inner * (before + flex) / std::max(1, total));
    const QRect logical(left, row * RowHeight, right - left, RowHeight - 1);
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

void DashboardTableRows::paintEvent(QPaintEvent *event)
{
    if (m_rows.isEmpty())
        return;
    QPainter p(this);
    const QRect exposed = event->rect();
    // Limits the work to the rows touching the exposed area: pixels 100 to 200 need rows 2 to 4.
    const int first = std::max(0, exposed.top() / RowHeight);
    const int last = std::min(int(m_rows.size()) - 1, exposed.bottom() / RowHeight);
    QFont plain = font();
    plain.setPixelSize(13);
    QFont strong = plain;
    strong.setWeight(QFont::DemiBold);
    const QColor text = QColor::fromRgba(palette::OfficeText);
    const QColor divider = QColor::fromRgba(palette::OfficeBorder);
    for (int r = first; r <= last; ++r) {
        const QStringList &cells = m_rows[r];
        for (int c = 0; c < m_columns.size() && c < cells.size(); ++c) {
            // The 4 pixels keep a text off the end of a right-aligned neighbour.
            const QRect cell = cellRect(r, c).adjusted(c ? 4 : 0, 0, 0, 0);
            p.setFont(c == 0 && m_strongFirst ? strong : plain);
            p.setPen(m_colors.value(c, text));
            const Qt::Alignment align
                = QStyle::visualAlignment(layoutDirection(), m_columns[c].alignment)
                  | Qt::AlignVCenter;
            p.drawText(cell,
                       int(align),
                       p.fontMetrics().elidedText(cells[c], Qt::ElideRight, cell.width()));
        }
        if (r + 1 < m_rows.size())
            p.fillRect(QRect(0, (r + 1) * RowHeight - 1, width(), 1), divider);
    }
}

DashboardStockLines::DashboardStockLines(QList<Line> lines, QWidget *parent)
    : QWidget(parent)
    , m_lines(std::move(lines))
{
    setObjectName(QStringLiteral("dashboardStockLines"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The text scale decides the lines' height.
    watchKitScope(this, [this] {
        // The vertical policy is Fixed, so the height changes only when the layout asks for the
        // size hint again.
        updateGeometry();
        update();
    });
}

int DashboardStockLines::lineHeight() const
{
    return int(std::ceil(QFontMetricsF(kitFont(this, 14)).height()));
}

QRect DashboardStockLines::lineRect(int index) const
{
    return QRect(0, index * (lineHeight() + Spacing), width(), lineHeight());
}

QSize DashboardStockLines::sizeHint() const
{
    const int n = int(m_lines.size());
    // Spacing lies between lines only: 3 lines of 20 pixels need 72. No lines need 0, not -6.
    return {320, n ? n * lineHeight() + (n - 1) * Spacing : 0};
}

QSize DashboardStockLines::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void DashboardStockLines::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    const QFont dotFont = kitFont(this, 10);
    const QFont nameFont = kitFont(this, 14);
    const QFont leftFont = kitFont(this, 14, QFont::DemiBold);
    const QFont minimumFont = kitFont(this, 13);
    const QColor red = QColor::fromRgba(palette::Red);
    const QString dot(QChar(0x25CF));
    const auto widthOf = [](const QFont &font, const QString &s) {
        return int(std::ceil(QFontMetricsF(font).horizontalAdvance(s)));
    };
    const int dotW = widthOf(dotFont, dot);
    for (int i = 0; i < m_lines.size(); ++i) {
        const QRect line = lineRect(i);
        if (!line.intersects(event->rect()))
            continue;
        // The quantity and the minimum keep their widths; the name takes what is left.
        const Line &l = m_lines[i];
        const int minimumW = widthOf(minimumFont, l.minimum);
        const int leftW = widthOf(leftFont, l.left);
        // Places the texts from the far end backwards. At width 320 with a 50 pixel minimum, a 40
        // pixel quantity and an 8 pixel dot, the minimum starts at 270, the quantity at 222, and
        // the name gets 198 pixels from 16. When space runs out the name's width stops at 0.
        const int minimumX = std::max(0, width() - minimumW);
        const int leftX = std::max(0, minimumX - DashboardGap - leftW);
        const int nameX = dotW + DashboardGap;
        const int nameW = std::max(0, leftX - DashboardGap - nameX);
        const auto at = [&](int x, int w) {
            return QStyle::visualRect(
                layoutDirection(), rect(), QRect(x, line.top(), w, line.height()));
        };
        officePaintLine(p, at(0, dotW), dot, dotFont, red);
        officePaintLine(
            p, at(nameX, nameW), l.name, nameFont, QColor::fromRgba(palette::OfficeText));
        officePaintLine(p, at(leftX, leftW), l.left, leftFont, red);
        officePaintLine(p,
                        at(minimumX, minimumW),
                        l.minimum,
                        minimumFont,
                        QColor::fromRgba(palette::OfficeSecondary));
    }
}

} // namespace tovu
