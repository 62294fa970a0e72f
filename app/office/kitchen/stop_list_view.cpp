/*
 * Paints the stop list's rows in one widget and turns clicks and keys into toggles. Each model
 * reset recomputes the top of every row and the total height; hit testing and painting then find
 * rows by binary search in those tops, so only rows touching the exposed area are drawn. A turn
 * goes to the state, whose change comes back as a model reset or a dataChanged and leads to a
 * repaint; nothing about a product is stored here. The current row is either -1 or a product's
 * row.
 */
#include "stop_list_view.h"

#include "i18n/tools_l10n.h"
#include "kit_icons.h"
#include "office_form.h"
#include "stop_list_screen.h"
#include "text_direction.h"
#include "theme.h"
#include "tool_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tovu {

namespace {

// A product takes 64 + 8 = 72 pixels of the column, but its card only the first 64; a heading
// takes 40 with no gap.
constexpr int HeadingHeight = 40;
constexpr int RowHeight = 64;
constexpr int RowGap = 8;

} // namespace

StopListView::StopListView(StopListState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_model(state->model())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // A reset can change the number and kinds of rows, so positions are computed again;
    // dataChanged leaves heights alone and needs only a repaint.
    connect(m_model, &QAbstractItemModel::modelReset, this, &StopListView::linesChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { update(); });
    // The model was filled before this view existed, so its first lines come without a signal.
    linesChanged();
}

int StopListView::rowCount() const
{
    return m_model->rowCount();
}

int StopListView::heightOf(int row) const
{
    return m_model->line(row).kind == StopListLine::Kind::Heading ? HeadingHeight
                                                                  : RowHeight + RowGap;
}

// Each top is the sum of the heights above it: heading, product, product, heading give 0, 40, 112,
// 184 and a total of 224.
void StopListView::linesChanged()
{
    const int n = rowCount();
    m_tops.resize(n);
    int y = 0;
    for (int i = 0; i < n; ++i) {
        m_tops[i] = y;
        y += heightOf(i);
    }
    // Comparing heights tells a heading from a product, which works only while the two heights
    // differ. The row count is tested first, so line() is not asked for a row that has gone.
    if (m_current >= n || (m_current >= 0 && heightOf(m_current) == HeadingHeight))
        m_current = -1;
    if (y != m_total) {
        m_total = y;
        // The surrounding scroll area resizes this widget to its viewport; the minimum height is
        // what stops it squeezing the rows and gives it something to scroll.
        setMinimumHeight(m_total);
        updateGeometry();
    }
    update();
}

QSize StopListView::sizeHint() const
{
    return {480, m_total};
}

QRect StopListView::rowRect(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const StopListLine &line = m_model->line(row);
    return QRect(
        0, top(row), width(), line.kind == StopListLine::Kind::Heading ? HeadingHeight : RowHeight);
}

QRect StopListView::switchRect(int row) const
{
    if (row < 0 || row >= rowCount() || m_model->line(row).kind != StopListLine::Kind::Product)
        return {};
    const QRect r = rowRect(row);
    const QSize s = officeSwitchSize();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last pixel inside, hence the + 1. With a row 400 wide and a switch of
    // 50, x is 399 - 16 - 50 + 1 = 334, and pixels 384 to 399 stay free, a margin of 16.
    const int x = rtl ? r.left() + 16 : r.right() - 16 - s.width() + 1;
    return QRect(QPoint(x, r.center().y() - s.height() / 2), s);
}

int StopListView::rowAt(int y) const
{
    if (m_tops.isEmpty() || y < 0 || y >= m_total)
        return -1;
    // Finds the first top greater than y and steps back one. With tops 0, 40, 112, y = 110 gives
    // row 1, although it lies in the gap below that card, which ends at 103.
    const auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
    return int(it - m_tops.cbegin()) - 1;
}

std::pair<int, int> StopListView::rowsInSight() const
{
    const QRect seen = visibleRegion().boundingRect();
    if (seen.isEmpty() || m_tops.isEmpty())
        return {0, 0};
    const int first = std::max(0, rowAt(seen.top()));
    // Below the last row rowAt() gives -1, which here means that the view reaches past the end.
    // The result is half open: {2, 5} stands for rows 2, 3 and 4.
    int last = rowAt(seen.bottom());
    if (last < 0)
        last = rowCount() - 1;
    return {first, last + 1};
}

void StopListView::turn(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const QString id = m_model->productId(row);
    if (id.isEmpty() || m_model->busy(row))
        return;
    // The task is dropped on purpose: a QCoro coroutine starts at once and runs on without it. The
    // store may reset the model during this call, so `row` may mean another line afterwards.
    m_state->toggle(id, !m_model->line(row).stopped);
}

void StopListView::setCurrentRow(int row)
{
    if (row < -1 || row >= rowCount()
        || (row >= 0 && m_model->line(row).kind != StopListLine::Kind::Product))
        return;
    m_current = row;
    update();
    if (row < 0)
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget()) {
            const QRect r = rowRect(row);
            const QPoint centre = mapTo(area->widget(), r.center());
            // The margin is half the row plus one, 64 / 2 + 1 = 33, around the row's centre, so
            // the whole card comes into view and not just its middle.
            area->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 1);
            break;
        }
    }
}

void StopListView::keyPressEvent(QKeyEvent *event)
{
    const auto step = [this](int direction) {
        // Headings are skipped. With no current row, Down starts at row 0 while Up finds nothing
        // and stays at -1; past the last product the current row is kept.
        for (int row = m_current + direction; row >= 0 && row < rowCount(); row += direction)
            if (m_model->line(row).kind == StopListLine::Kind::Product)
                return row;
        return m_current;
    };
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(step(1));
        return;
    case Qt::Key_Up:
        setCurrentRow(step(-1));
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current >= 0) {
            turn(m_current);
            return;
        }
        // Without a current row the key goes to the base class, which leaves it for the parent to
        // handle.
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void StopListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int row = rowAt(event->position().toPoint().y());
        // The whole card acts as the switch, but rowAt() also answers for the gap beneath it, so
        // the point is checked against the card itself.
        if (row >= 0 && rowRect(row).contains(event->position().toPoint()))
            turn(row);
    }
    QWidget::mouseReleaseEvent(event);
}

void StopListView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ToolsL &t = toolsL(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QFont headingFont = kitFont(this, 13, QFont::DemiBold);
    const QFont titleFont = kitFont(this, 15, QFont::Medium);
    const QFont subFont = kitFont(this, 13);
    const QFontMetricsF hm(headingFont), tm(titleFont), sm(subFont);
    const QColor red = rgba(palette::Red);
    const QColor green = rgba(palette::Green);

    const QRect area = event->rect();
    m_painted = 0;
    // Starts at the row under the top of the exposed area and stops at the first one below its
    // bottom; m_painted ends as the number drawn in this pass.
    for (int row = std::max(0, rowAt(area.top())); row >= 0 && row < rowCount(); ++row) {
        const QRect r = rowRect(row);
        if (r.top() > area.bottom())
            break;
        ++m_painted;
        const StopListLine &line = m_model->line(row);
        if (line.kind == StopListLine::Kind::Heading) {
            p.setFont(headingFont);
            p.setPen(rgba(palette::OfficeSecondary));
            const QRectF box = QRectF(r).adjusted(4, 10, -4, 0);
            p.drawText(box, align, elideText(hm, line.text, box.width(), layoutDirection()));
            continue;
        }
        const bool busy = m_model->busy(row);
        // Half a pixel inwards, so that a one-pixel outline covers whole pixels instead of
        // blurring over two.
        const QRectF card = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool chosen = row == m_current && hasFocus();
        p.setPen(QPen(chosen ? rgba(palette::AccentBlue)
                             : (line.stopped ? red : rgba(palette::OfficeBorder)),
                      chosen ? 2 : 1));
        p.setBrush(rgba(palette::OfficeSurface));
        p.drawRoundedRect(card, 12, 12);

        const QRect track = switchRect(row);
        p.save();
        if (busy)
            p.setOpacity(0.4);
        // The switch is on when the product is stopped, not when it is on sale.
        paintOfficeSwitch(p, track, line.stopped, red, rtl);
        p.restore();

        const int start = 16;
        // The switch's width plus its 16 pixel margin and 16 more between it and the text; right
        // to left, the two insets change sides.
        const int end = officeSwitchSize().width() + 32;
        const QRectF texts = QRectF(r).adjusted(rtl ? end : start, 0, rtl ? -start : -end, 0);
        const double block = tm.height() + 4 + sm.height();
        // Title, a gap of 4 and the status line are centred in the card as one block.
        double y = r.top() + (r.height() - block) / 2;
        p.setFont(titleFont);
        p.setPen(line.stopped ? rgba(palette::OfficeSecondary) : rgba(palette::OfficeText));
        p.drawText(QRectF(texts.left(), y, texts.width(), tm.height()),
                   align,
                   elideText(tm, line.text, texts.width(), layoutDirection()));
        y += tm.height() + 4;
        QRectF sub(texts.left(), y, texts.width(), sm.height());
        const double size = 15;
        const QRectF icon(
            rtl ? sub.right() - size : sub.left(), sub.center().y() - size / 2, size, size);
        const QColor ink = line.stopped ? red : green;
        (line.stopped ? icons::blocked() : icons::checkCircleOutlined())
            .paint(p, icon, size, ink, rtl);
        // The icon's 15 pixels and a gap of 6 take 21 off the side where the text begins, before
        // the status is shortened to fit.
        sub.adjust(rtl ? 0 : size + 6, 0, rtl ? -(size + 6) : 0, 0);
        p.setFont(subFont);
        p.setPen(line.stopped ? red : rgba(palette::OfficeSecondary));
        p.drawText(
            sub,
            align,
            elideText(
                sm, line.stopped ? t.outNotOnSale : t.onSale, sub.width(), layoutDirection()));
    }
}

} // namespace tovu
