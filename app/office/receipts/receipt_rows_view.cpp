/*
 * Draws a list of receipts as painted rows inside one widget, with no child widget per row.
 * setRows takes the records and gives each row a fixed top and height; painting, tapping and
 * rowRect all rely on those positions, so they are recomputed whenever the rows are replaced.
 * paintEvent finds the first row in the dirty area by binary search and asks textsOf for its
 * strings, which are worked out once and kept in the row. A tap is matched to a row by the same
 * geometry, and its record goes to the handler given to setOnTap.
 */
#include "receipt_rows_view.h"

#include "receipts_screen.h"

#include "format.h"
#include "i18n.h"
#include "kit_icons.h"
#include "order_total.h"
#include "receipt_copy.h"
#include "theme.h"
#include "till_order_panel.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace tovu {
namespace {

constexpr int Gap = 6;
// Painting takes 8 pixels off the top and bottom of a row, so a plain row has 40 left for its one
// line and a fiscal row has 60, split into two lines of 30.
constexpr int PlainHeight = 56;
constexpr int FiscalHeight = 76;
constexpr int MaxWidth = 960;
constexpr int Margin = 12;

QColor fiscalColor(FiscalState state)
{
    switch (state) {
    case FiscalState::Sent:
        return rgba(palette::Green);
    case FiscalState::Pending:
        return rgba(palette::Yellow);
    case FiscalState::Failed:
        return rgba(palette::Red);
    case FiscalState::Other:
        break;
    }
    return withOpacity(QColor(0xEB, 0xEB, 0xF5), 0.65);
}

KitIcon fiscalIcon(FiscalState state)
{
    switch (state) {
    case FiscalState::Sent:
        return icons::checkCircleOutlined();
    case FiscalState::Pending:
        return till_icons::clock();
    case FiscalState::Failed:
        return icons::errorOutlined();
    case FiscalState::Other:
        break;
    }
    return icons::infoOutlined();
}

QString member(const boost::json::object &o, std::string_view key)
{
    return receiptText(o, key).value_or(QString());
}

} // namespace

ReceiptRowsView::ReceiptRowsView(QString language, QString currency, QWidget *parent)
    : QWidget(parent)
    , m_language(std::move(language))
    , m_currency(std::move(currency))
{
    setObjectName(QStringLiteral("receiptRows"));
    setMouseTracking(false);
}

void ReceiptRowsView::setRows(JsonList rows)
{
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (boost::json::object &record : rows) {
        Row row;
        // The flag is read before the record is moved out of the list below. A missing or
        // non-string status gives the short row.
        const auto it = record.find("fiscalStatus");
        row.fiscal = it != record.end() && it->value().is_string();
        row.record = std::move(record);
        m_rows.push_back(std::move(row));
    }
    // sizeHint and heightForWidth return the height computed here, so this comes before
    // updateGeometry.
    layOutRows();
    updateGeometry();
    update();
}

const ReceiptRowsView::Texts &ReceiptRowsView::textsOf(const Row &row) const
{
    // The texts sit in a mutable member so that const callers can fill them. setRows replaces
    // whole rows, and language and currency are set at construction, so a filled entry does not go
    // stale.
    if (row.texts)
        return *row.texts;
    const boost::json::object &record = row.record;
    Texts &texts = row.texts.emplace();
    texts.number = QStringLiteral("№ ") + member(record, "number");
    // Shown in local time: 09:05 UTC reads 12:05 at UTC+3. A missing or unreadable value leaves
    // the time empty, and both painting and rowTexts then leave it out.
    const QDateTime at = QDateTime::fromString(member(record, "createdAt"), Qt::ISODateWithMs);
    if (at.isValid())
        texts.time = at.toLocalTime().toString(QStringLiteral("HH:mm"));
    if (row.fiscal) {
        const FiscalLine line
            = ReceiptsState::fiscalLine(member(record, "fiscalStatus"), m_language);
        texts.fiscal = line.text;
        texts.fiscalState = int(line.state);
    }
    // With no currency the trim drops the space left at the end.
    texts.amount
        = QString(formatMoney(orderTotal(record)) + QLatin1Char(' ') + m_currency).trimmed();
    return texts;
}

void ReceiptRowsView::setOnTap(std::function<void(const boost::json::object &)> onTap)
{
    m_onTap = std::move(onTap);
}

QScrollArea *ReceiptRowsView::inScrollArea()
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area becomes the owner of this view and destroys it along with itself.
    scroll->setWidget(this);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void ReceiptRowsView::layOutRows()
{
    // A plain row followed by a fiscal one gets tops 12 and 74 (12 + 56 + 6); y ends at 156, and
    // the height is 156 - 6 + 12 = 162. With no rows there is no trailing gap to take back, and
    // the height is the two margins, 24.
    int y = Margin;
    for (Row &row : m_rows) {
        row.top = y;
        row.height = row.fiscal ? FiscalHeight : PlainHeight;
        y += row.height + Gap;
    }
    m_height = y - (m_rows.empty() ? 0 : Gap) + Margin;
}

int ReceiptRowsView::contentWidth() const
{
    // A view 1200 wide gives rows of 960 starting at 120; one 400 wide gives 376 starting at 12.
    // The lower bound keeps a very narrow view from producing a negative width.
    return std::max(0, std::min(MaxWidth, width() - 2 * Margin));
}

int ReceiptRowsView::contentLeft() const
{
    return (width() - contentWidth()) / 2;
}

QRect ReceiptRowsView::rowRect(int row) const
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // throws as well.
    const Row &r = m_rows.at(size_t(row));
    return QRect(contentLeft(), r.top, contentWidth(), r.height);
}

QStringList ReceiptRowsView::rowTexts(int row) const
{
    const Texts &r = textsOf(m_rows.at(size_t(row)));
    QStringList out{r.number};
    if (!r.time.isEmpty())
        out.append(r.time);
    if (r.fiscal)
        out.append(*r.fiscal);
    out.append(r.amount);
    return out;
}

QStringList ReceiptRowsView::texts() const
{
    QStringList out;
    for (int i = 0; i < rowCount(); ++i)
        out += rowTexts(i);
    return out;
}

QSize ReceiptRowsView::sizeHint() const
{
    return QSize(MaxWidth, m_height);
}

int ReceiptRowsView::heightForWidth(int) const
{
    return m_height;
}

void ReceiptRowsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resizable scroll area may shrink its widget to the viewport. The minimum height stops
    // that, so a long list scrolls.
    setMinimumHeight(m_height);
}

void ReceiptRowsView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect dirty = event->rect();
    // The first row that reaches the dirty area; rows lie top to bottom.
    auto first
        = std::lower_bound(m_rows.begin(), m_rows.end(), dirty.top(), [](const Row &r, int y) {
              // Tops and bottoms both grow from row to row, which the binary search needs. A row
              // ending exactly at the dirty top is still painted, which costs one extra row at
              // most.
              return r.top + r.height < y;
          });
    QFont bold = font();
    bold.setPixelSize(17);
    bold.setWeight(QFont::Bold);
    QFont plain = font();
    plain.setPixelSize(15);
    QFont small = font();
    small.setPixelSize(13);
    for (auto it = first; it != m_rows.end() && it->top <= dirty.bottom(); ++it) {
        const Texts &row = textsOf(*it);
        const QRect box(contentLeft(), it->top, contentWidth(), it->height);
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 12, 12);
        p.fillPath(path, rgba(palette::OfficeSurface));
        const QRect inner = box.adjusted(16, 8, -16, -8);
        // Mirrors a horizontal span inside the row for right-to-left layouts. With inner running
        // from 28 to 371, the chevron at x 352, 20 wide, moves to 28 + 371 - 352 - 20 + 1 = 28.
        // The + 1 is there because QRect::right() is left + width - 1.
        const auto side = [&](int x, int w) {
            return rtl ? inner.left() + inner.right() - x - w + 1 : x;
        };
        // The amount and the chevron at the end.
        const int chevron = 20;
        p.setFont(plain);
        const int amountWidth = p.fontMetrics().horizontalAdvance(row.amount) + 2;
        const int amountX = inner.right() - chevron - 8 - amountWidth + 1;
        p.setPen(rgba(palette::OfficeText));
        p.drawText(QRect(side(amountX, amountWidth), inner.top(), amountWidth, inner.height()),
                   Qt::AlignVCenter | Qt::AlignHCenter,
                   row.amount);
        const KitIcon arrow = rtl ? icons::chevronLeft() : icons::chevronRight();
        arrow.paint(p,
                    QRectF(side(inner.right() - chevron + 1, chevron),
                           inner.center().y() - chevron / 2.0,
                           chevron,
                           chevron),
                    chevron,
                    rgba(palette::OfficeSecondary));
        // The number and the time, then the fiscal line under them.
        const int textWidth = std::max(0, amountX - inner.left() - 12);
        const int lineTop = row.fiscal ? inner.top() : inner.top();
        const int firstHeight = row.fiscal ? inner.height() / 2 : inner.height();
        p.setFont(bold);
        const int numberWidth
            = std::min(textWidth, p.fontMetrics().horizontalAdvance(row.number) + 2);
        p.setPen(rgba(palette::White));
        p.drawText(QRect(side(inner.left(), numberWidth), lineTop, numberWidth, firstHeight),
                   Qt::AlignVCenter | Qt::AlignHCenter,
                   row.number);
        if (!row.time.isEmpty()) {
            p.setFont(plain);
            const int timeX = inner.left() + numberWidth + 10;
            // The number takes its width first and the time gets what remains. With 244 for the
            // text and a number of 80, the time may use up to 154; with nothing left it shrinks to
            // zero instead of running into the amount.
            const int timeWidth
                = std::max(0,
                           std::min(textWidth - numberWidth - 10,
                                    p.fontMetrics().horizontalAdvance(row.time) + 2));
            p.setPen(rgba(palette::OfficeSecondary));
            p.drawText(QRect(side(timeX, timeWidth), lineTop, timeWidth, firstHeight),
                       Qt::AlignVCenter | Qt::AlignHCenter,
                       row.time);
        }
        if (row.fiscal) {
            const auto state = FiscalState(row.fiscalState);
            const QColor color = fiscalColor(state);
            const int y = inner.top() + firstHeight;
            const int h = inner.height() - firstHeight;
            fiscalIcon(state).paint(
                p, QRectF(side(inner.left(), 18), y + (h - 18) / 2.0, 18, 18), 18, color, rtl);
            p.setFont(small);
            p.setPen(color);
            // The 24 pixels are the 18-pixel icon plus a gap of 6. The amount is centred over the
            // whole row height, so this line has to stop short of it too and is elided.
            const int w = std::max(0, textWidth - 24);
            const QString shown = p.fontMetrics().elidedText(*row.fiscal, Qt::ElideRight, w);
            p.drawText(QRect(side(inner.left() + 24, w), y, w, h),
                       Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                       shown);
        }
    }
}

void ReceiptRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_onTap)
        return;
    const QPoint at = event->position().toPoint();
    // The last row starting above the tap; rows lie top to bottom.
    const auto below = std::upper_bound(
        m_rows.begin(), m_rows.end(), at.y(), [](int y, const Row &r) { return y < r.top; });
    // The tap was in the margin above the first row, or there are no rows.
    if (below == m_rows.begin())
        return;
    const int i = int(below - m_rows.begin()) - 1;
    // The search looks at y alone, so this check rejects taps in the gaps and side margins. With
    // tops 12 and 74, a tap at y 70 finds the first row, which ends at 67, and does nothing.
    if (rowRect(i).contains(at)) {
        // A copy, because the handler may lead to setRows or to this view being replaced while it
        // still reads the record.
        const boost::json::object record = m_rows.at(size_t(i)).record;
        m_onTap(record);
    }
}

} // namespace tovu
