#include "dashboard_table.h"

#include "theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace tovu {

namespace {

constexpr int Padding = 16;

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

} // namespace tovu
