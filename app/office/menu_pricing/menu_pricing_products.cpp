/*
 * Holds the products a pricing record can name and shows them as a searchable wrap of chips. In
 * the chip view, measure() records label widths, refilter() picks the products to show, and
 * relayout() gives each a box; painting and hit testing then work from those boxes alone. The
 * boxes are kept in unscrolled, left-to-right coordinates, with scrolling and right-to-left
 * mirroring applied only when drawing or testing a point. The view stores no selection: it asks
 * one callback and reports taps to another.
 */
#include "menu_pricing_products.h"

#include "kit_chrome.h"
#include "offline_store.h"
#include "text_direction.h"
#include "theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace tovu {

// ---- products
// --------------------------------------------------------------------------------------

PricingProducts::PricingProducts(QList<std::pair<QString, QString>> products)
{
    // The lists run in parallel: position i is the same product in each, and `m_index` maps an id
    // to that position.
    m_ids.reserve(products.size());
    m_labels.reserve(products.size());
    m_folded.reserve(products.size());
    m_options.reserve(products.size());
    m_index.reserve(products.size());
    for (auto &[id, label] : products) {
        // The first of two products with one id is the one a choice names.
        if (!m_index.contains(id))
            m_index.insert(id, m_ids.size());
        // The folded text and the option take copies before id and label are moved away. `m_ids`
        // grows only after the index entry is made, so its size there is the position of the
        // product being added.
        m_folded << officeSearchFoldValues({label});
        m_options.append({QVariant(id), label});
        m_ids << std::move(id);
        m_labels << std::move(label);
    }
}

std::shared_ptr<const PricingProducts> PricingProducts::fromMenu(const std::optional<Menu> &menu)
{
    // No menu gives an empty set of products, not a null pointer.
    QList<std::pair<QString, QString>> products;
    if (menu) {
        products.reserve(menu->products.size());
        for (const MenuProduct &p : menu->products)
            products.append({p.id, p.label(u"ru")});
    }
    return std::make_shared<const PricingProducts>(std::move(products));
}

std::shared_ptr<const PricingProducts> PricingProducts::cached()
{
    return fromMenu(OfflineStore::instance().menu());
}

bool PricingProducts::matches(qsizetype i, const QString &foldedQuery) const
{
    // The query must arrive already folded; refilter() does that once per search rather than once
    // per product.
    return officeSearchMatchFolded(foldedQuery, m_folded.at(i));
}

OrderedIds::OrderedIds(QStringList ids)
{
    // Repeats keep their first place: a, b, a becomes a, b.
    for (QString &id : ids)
        if (!m_ids.contains(id))
            m_ids << std::move(id);
}

void OrderedIds::set(const QString &id, bool on)
{
    // Turning on an id already present leaves it where it is; turning it off and on again moves it
    // to the end.
    if (!on)
        m_ids.removeAll(id);
    else if (!m_ids.contains(id))
        m_ids << id;
}

// ---- chips
// -----------------------------------------------------------------------------------------

namespace {

// One height for all chips keeps the boxes sorted by their bottom edge, which the binary searches
// below depend on.
constexpr int ChipHeight = 36;
constexpr int Gap = 8;

} // namespace

ProductChipsView::ProductChipsView(std::shared_ptr<const PricingProducts> products,
                                   IsSelected isSelected,
                                   Toggle onToggle,
                                   QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_products(std::move(products))
    , m_isSelected(std::move(isSelected))
    , m_onToggle(std::move(onToggle))
{
    setObjectName(QStringLiteral("productChips"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Widths must exist before refilter(), whose relayout() reads them.
    measure();
    refilter();
}

void ProductChipsView::measure()
{
    const QFontMetricsF fm(officeFilterChipFont(this));
    m_textWidths.resize(m_products->size());
    for (qsizetype i = 0; i < m_products->size(); ++i)
        m_textWidths[i] = fm.horizontalAdvance(m_products->label(i));
}

void ProductChipsView::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    refilter();
}

void ProductChipsView::refilter()
{
    const QString folded = officeSearchFold(m_query);
    m_shown.clear();
    // Selected products stay visible even when the search does not match them, so they can still
    // be turned off.
    for (qsizetype i = 0; i < m_products->size(); ++i)
        if (m_products->matches(i, folded) || (m_isSelected && m_isSelected(m_products->id(i))))
            m_shown << i;
    // The layout width is at least 1, so -1 never equals it and relayout() cannot return early
    // with the old boxes.
    m_layoutWidth = -1;
    relayout();
}

void ProductChipsView::relayout()
{
    const int width = std::max(1, viewport()->width());
    if (width == m_layoutWidth)
        return;
    m_layoutWidth = width;
    m_placed.clear();
    m_placed.reserve(m_shown.size());
    double x = 0;
    double y = 0;
    for (const qsizetype i : m_shown) {
        const double w = std::min(double(width), officeFilterChipWidth(m_textWidths.at(i)));
        // In a width of 300, chips of 120, 100 and 90 start at 0, 128 and 236; the last would end
        // at 326, so it moves to x 0, y 44. The `x > 0` test keeps a chip as wide as the view from
        // leaving an empty row before it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += ChipHeight + Gap;
        }
        m_placed.append({i, QRectF(x, y, w, ChipHeight)});
        x += w + Gap;
    }
    // `y` is the top of the last row: three rows give 88 + 36 = 124.
    m_contentHeight = m_placed.isEmpty() ? 0 : int(y) + ChipHeight;
    const int shownHeight = std::min(m_contentHeight, MaxHeight);
    verticalScrollBar()->setPageStep(shownHeight);
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - shownHeight));
    if (height() != shownHeight) {
        if (m_inResize)
            // Not while the area lays its viewport out for the old height: after it.
            QTimer::singleShot(0, this, [this] {
                // Computed again because the content may have changed before the timer fires.
                const int h = std::min(m_contentHeight, MaxHeight);
                if (height() != h)
                    setFixedHeight(h);
            });
        else
            setFixedHeight(shownHeight);
    }
    viewport()->update();
}

QStringList ProductChipsView::shownLabels() const
{
    QStringList out;
    out.reserve(m_shown.size());
    for (const qsizetype i : m_shown)
        out << m_products->label(i);
    return out;
}

// The chip's place in viewport coordinates, scrolled and mirrored as it is painted; an empty
// rectangle when the product is not shown.
QRect ProductChipsView::chipRect(const QString &id) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int scroll = verticalScrollBar()->value();
    for (const Placed &p : m_placed)
        if (m_products->id(p.product) == id) {
            QRectF box = p.box.translated(0, -scroll);
            // In a viewport 300 wide, a box from 10 to 60 moves to 240 to 290.
            if (rtl)
                box.moveLeft(viewport()->width() - box.right());
            return box.toRect();
        }
    return {};
}

void ProductChipsView::toggle(const QString &id)
{
    if (!m_onToggle || m_products->indexOf(id) < 0)
        return;
    const bool on = !(m_isSelected && m_isSelected(id));
    // The callback must update what `m_isSelected` reads before it returns, since refilter() asks
    // for the selection straight away.
    m_onToggle(id, on);
    // An unselected chip that no longer matches the search leaves the wrap.
    refilter();
}

qsizetype ProductChipsView::placedAt(const QPointF &point) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPointF at = point + QPointF(0, verticalScrollBar()->value());
    // Mirrors the point instead of every box, so the search can run on the stored coordinates.
    if (rtl)
        at.setX(viewport()->width() - at.x());
    // Finds the first chip whose bottom is not above the point, then walks that row. At y 50 the
    // row from 0 to 36 is skipped and the one from 44 to 80 is searched; at y 40, in the gap, the
    // next row's top is already past the point and the result is -1.
    const auto line
        = std::lower_bound(m_placed.begin(), m_placed.end(), at.y(), [](const Placed &p, double y) {
              return p.box.bottom() < y;
          });
    for (auto it = line; it != m_placed.end() && it->box.top() <= at.y(); ++it)
        if (it->box.contains(at))
            return it->product;
    return -1;
}

QSize ProductChipsView::sizeHint() const
{
    return {400, std::min(m_contentHeight, MaxHeight)};
}

QSize ProductChipsView::minimumSizeHint() const
{
    return {120, std::min(m_contentHeight, MaxHeight)};
}

void ProductChipsView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = officeFilterChipFont(this);
    p.setFont(font);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int scroll = verticalScrollBar()->value();
    // The dirty area is moved into content coordinates, so only the rows that touch it are
    // visited, however many products there are.
    const QRectF dirty = QRectF(event->rect()).translated(0, scroll);
    const int width = viewport()->width();
    m_painted = 0;
    const auto first = std::lower_bound(
        m_placed.begin(), m_placed.end(), dirty.top(), [](const Placed &c, double y) {
            return c.box.bottom() < y;
        });
    for (auto it = first; it != m_placed.end() && it->box.top() <= dirty.bottom(); ++it) {
        QRectF box = it->box.translated(0, -scroll);
        if (rtl)
            box.moveLeft(width - box.right());
        const qsizetype i = it->product;
        const QString &id = m_products->id(i);
        const bool selected = m_isSelected && m_isSelected(id);
        // A chip capped at 200 wide leaves 154 for its label; a longer one is elided to fit.
        const double textWidth = std::min(m_textWidths.at(i), box.width() - 46);
        const QString label
            = textWidth < m_textWidths.at(i) ? elideText(
                  QFontMetricsF(font), m_products->label(i), textWidth, layoutDirection())
                                             : m_products->label(i);
        paintOfficeFilterChip(p, box, label, textWidth, selected, false, rtl);
        ++m_painted;
    }
}

void ProductChipsView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_inResize = true;
    relayout();
    m_inResize = false;
}

void ProductChipsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype i = placedAt(event->position());
    if (i >= 0)
        toggle(m_products->id(i));
}

void ProductChipsView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // New widths alone change no box: the viewport is as wide as before, so the layout has to
        // be forced. The filter does not depend on the font and is left as it is.
        measure();
        m_layoutWidth = -1;
        relayout();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        // The boxes are stored without direction, so a repaint is enough to mirror them.
        viewport()->update();
    }
}

} // namespace tovu
