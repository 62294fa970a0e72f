#include "office_list_view.h"

#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "office_report_kit.h"
#include "status_tag.h"
#include "theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace tovu {

namespace {

constexpr int Padding = 16;
constexpr double TextPx = 13;
// A set-aside row keeps this share of its contrast.
constexpr double DimmedOpacity = 0.45;
constexpr int TrailingGap = 8;

} // namespace

// ---- model --------------------------------------------------------------------------------------

OfficeListModel::OfficeListModel(QList<OfficeListColumn> columns,
                                 std::function<QVariantList(const boost::json::object &)> searchKey,
                                 QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
    , m_searchKey(std::move(searchKey))
{}

void OfficeListModel::setRows(const QList<boost::json::object> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_texts.clear();
    m_keys.clear();
    m_sublines.clear();
    m_trailings.clear();
    m_dimmed.clear();
    m_views.clear();
    m_views.reserve(rows.size());
    m_texts.reserve(rows.size());
    m_sublines.reserve(rows.size());
    m_trailings.reserve(rows.size());
    m_dimmed.reserve(size_t(rows.size()));
    if (m_searchKey)
        m_keys.reserve(rows.size());
    for (const boost::json::object &row : m_rows) {
        QStringList texts;
        texts.reserve(m_columns.size());
        for (const OfficeListColumn &c : m_columns)
            texts << (c.value ? c.value(row) : QString());
        m_texts << texts;
        if (m_searchKey)
            m_keys << m_searchKey(row);
        m_sublines << (m_lines.subline ? m_lines.subline(row) : QString());
        m_trailings << (m_lines.trailing ? m_lines.trailing(row) : QString());
        m_dimmed.push_back(m_lines.dimmed && m_lines.dimmed(row));
        m_views << (m_lines.rowView ? m_lines.rowView(row) : OfficeListRowView{});
    }
    endResetModel();
}

bool OfficeListModel::matches(int row, const QString &query) const
{
    return !m_searchKey || officeSearchMatch(query, m_keys.at(row));
}

QString OfficeListModel::accessibleText(int row) const
{
    QStringList parts;
    for (const QString &t : m_texts.at(row))
        if (!t.isEmpty())
            parts << t;
    const std::optional<OfficeListMark> &mark = m_views.at(row).mark;
    for (const QString &t :
         {m_sublines.at(row), mark ? mark->text : QString(), m_trailings.at(row)})
        if (!t.isEmpty())
            parts << t;
    return parts.join(QStringLiteral(", "));
}

int OfficeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int OfficeListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant OfficeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size()
        || index.column() >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(m_columns.at(index.column()).alignment | Qt::AlignTop);
    case Qt::AccessibleTextRole:
        return accessibleText(index.row());
    default:
        return {};
    }
}

QVariant OfficeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_columns.size())
        return {};
    return m_columns.at(section).label;
}

// ---- filter -------------------------------------------------------------------------------------

OfficeListFilter::OfficeListFilter(OfficeListModel *model, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_model(model)
{
    setSourceModel(model);
}

void OfficeListFilter::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    invalidateFilter();
}

void OfficeListFilter::setOption(
    std::function<bool(const boost::json::object &row, int option)> accepts, int option)
{
    const bool had = bool(m_accepts);
    m_accepts = std::move(accepts);
    if (had == bool(m_accepts) && option == m_option)
        return;
    m_option = option;
    invalidateFilter();
}

bool OfficeListFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    return !sourceParent.isValid() && m_model->matches(sourceRow, m_query)
           && (!m_accepts || m_accepts(m_model->record(sourceRow), m_option));
}

// ---- view ---------------------------------------------------------------------------------------

OfficeListView::OfficeListView(OfficeListModel *model,
                               OfficeListFilter *filter,
                               Options options,
                               QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_filter(filter)
    , m_options(std::move(options))
    , m_measurer(new KitText(QString(), TextPx, rgba(palette::OfficeText), this))
{
    setObjectName(QStringLiteral("officeListView"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_measurer->setWrap(true);
    m_measurer->setMaxLines(0);
    m_measurer->hide();
    connect(m_filter, &QAbstractItemModel::modelReset, this, &OfficeListView::modelChanged);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &OfficeListView::modelChanged);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &OfficeListView::modelChanged);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &OfficeListView::modelChanged);
    connect(m_filter, &QAbstractItemModel::dataChanged, this, &OfficeListView::modelChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_oneLine.clear();
        m_heightsWidth = -1;
        m_hints.clear();
    });
    // The text scale and language decide the font the rows are measured in.
    watchKitScope(this, [this] {
        if (m_metrics && m_measurer->textFont() == m_font)
            return;
        invalidateFont();
    });
}

int OfficeListView::rowCount() const
{
    return m_filter->rowCount();
}

int OfficeListView::modelRow(int row) const
{
    return m_filter->mapToSource(m_filter->index(row, 0)).row();
}

QString OfficeListView::cellText(int row, int column) const
{
    return m_model->text(modelRow(row), column);
}

QString OfficeListView::rowAccessibleName(int row) const
{
    return m_model->accessibleText(modelRow(row));
}

QList<OfficeListView::Cell> OfficeListView::cellsFor(int width) const
{
    const int columns = m_model->columnCount();
    const int removeSlot = m_options.onRemove ? OfficeListRemoveSlot : 0;
    const int trailingSlot = m_model->hasTrailing() ? OfficeListTrailingSlot : 0;
    const int inner = std::max(0, width - removeSlot - trailingSlot - 2 * Padding);
    int flexSum = 0;
    for (int c = 0; c < columns; ++c)
        flexSum += std::max(1, m_model->column(c).flex);
    QList<Cell> cells;
    int start = Padding;
    int used = 0;
    int flexSoFar = 0;
    for (int c = 0; c < columns; ++c) {
        flexSoFar += std::max(1, m_model->column(c).flex);
        // Shares by running sum, so that rounding never leaves a gap at the end.
        const int end = flexSum ? inner * flexSoFar / flexSum : 0;
        cells << Cell{start + used, end - used};
        used = end;
    }
    return cells;
}

const QFontMetricsF &OfficeListView::metrics() const
{
    if (!m_metrics) {
        m_font = m_measurer->textFont();
        m_metrics.emplace(m_font);
    }
    return *m_metrics;
}

double OfficeListView::lineBox() const
{
    return metrics().height();
}

// The line under the first column holding the subline and the mark; 0 without either.
int OfficeListView::secondLine(int modelRow) const
{
    const std::optional<OfficeListMark> &mark = m_model->rowView(modelRow).mark;
    if (m_model->subline(modelRow).isEmpty() && !mark)
        return 0;
    const int text = int(std::ceil(lineBox()));
    return mark ? std::max(text, markSize(*mark).height()) : text;
}

QSize OfficeListView::markSize(const OfficeListMark &mark) const
{
    if (!m_tagFont)
        m_tagFont = statusTagFont(this);
    return statusTagSize(*m_tagFont, mark.text);
}

void OfficeListView::invalidateFont()
{
    m_metrics.reset();
    m_tagFont.reset();
    m_advances.clear();
    m_oneLine.clear();
    m_heightsWidth = -1;
    m_hints.clear();
    m_dirty = true;
    updateGeometry();
    update();
}

// An upper estimate of a cell's width on one line, from the advances of its characters one by one
// (shaping, kerning and joining seldom widen a text by more than the margin); kept per cell.
double OfficeListView::oneLineWidth(int modelRow, int column) const
{
    const int columns = m_model->columnCount();
    const size_t at = size_t(modelRow) * size_t(columns) + size_t(column);
    if (m_oneLine.size() != size_t(m_model->rowCount()) * size_t(columns))
        m_oneLine.assign(size_t(m_model->rowCount()) * size_t(columns), -1);
    float &cached = m_oneLine[at];
    if (cached < 0) {
        const QFontMetricsF &fm = metrics();
        double sum = 0;
        for (const QChar ch : m_model->text(modelRow, column)) {
            auto it = m_advances.constFind(ch.unicode());
            if (it == m_advances.constEnd())
                it = m_advances.insert(ch.unicode(), fm.horizontalAdvance(ch));
            sum += it.value();
        }
        cached = float(sum * 1.15 + 1);
    }
    return cached;
}

QStringList OfficeListView::linesOf(int modelRow, int column, int width) const
{
    const QString &text = m_model->text(modelRow, column);
    // Most cells fit on one line; only the others are broken into lines.
    if (!text.contains(QLatin1Char('\n'))
        && (oneLineWidth(modelRow, column) <= width
            || metrics().horizontalAdvance(text) <= width + 0.01))
        return {text};
    m_measurer->setText(text);
    return m_measurer->linesFor(std::max(1, width));
}

int OfficeListView::rowHeight(int modelRow, const QList<Cell> &cells, bool exact) const
{
    int lines = 1;
    for (int c = 0; c < cells.size(); ++c) {
        const int width = std::max(1, cells.at(c).width);
        const double oneLine = oneLineWidth(modelRow, c);
        if (oneLine <= width)
            continue;
        if (exact) {
            lines = std::max(lines, int(linesOf(modelRow, c, width).size()));
        } else {
            // A width only tried out by a layout: lines by length, without breaking the text.
            lines = std::max(lines, int(std::ceil(oneLine / 1.15 / width)));
        }
    }
    return 2 * Padding + int(std::ceil(lines * lineBox())) + secondLine(modelRow);
}

void OfficeListView::modelChanged()
{
    m_dirty = true;
    m_hints.clear();
    m_pressed = -1;
    const int rows = rowCount();
    if (m_current >= rows)
        m_current = rows - 1;
    updateGeometry();
    update();
}

// Tops of the shown rows at `width`, with a one-pixel divider between neighbours.
void OfficeListView::measure() const
{
    const int w = width();
    const int modelRows = m_model->rowCount();
    if (m_heightsWidth != w || int(m_heights.size()) != modelRows) {
        m_heights.assign(size_t(modelRows), -1);
        m_heightsWidth = w;
        m_dirty = true;
    }
    if (!m_dirty)
        return;
    const QList<Cell> cells = cellsFor(w);
    const int rows = rowCount();
    m_tops.resize(size_t(rows));
    int top = 0;
    for (int i = 0; i < rows; ++i) {
        const int r = modelRow(i);
        int &h = m_heights[size_t(r)];
        if (h < 0)
            h = rowHeight(r, cells, true);
        m_tops[size_t(i)] = top;
        top += h + 1;
    }
    const int before = m_total;
    m_total = rows ? top - 1 : 0;
    m_dirty = false;
    // The layout sized the view by an estimate; the rows as broken here may need another height.
    if (m_total != height() && m_total != before)
        const_cast<OfficeListView *>(this)->updateGeometry();
}

QSize OfficeListView::sizeHint() const
{
    constexpr int HintWidth = 400;
    return {HintWidth, heightForWidth(HintWidth)};
}

QSize OfficeListView::minimumSizeHint() const
{
    return {0, 0};
}

int OfficeListView::heightForWidth(int width) const
{
    // Broken into lines only at the width the view has on screen; a hidden view still has the
    // width it was made with.
    if (width == this->width() && isVisible()) {
        measure();
        return m_total;
    }
    if (const auto it = m_hints.constFind(width); it != m_hints.constEnd())
        return it.value();
    // Another width (the layout trying one out): sum the rows there without keeping them.
    const QList<Cell> cells = cellsFor(width);
    const int rows = rowCount();
    int total = 0;
    for (int i = 0; i < rows; ++i)
        total += rowHeight(modelRow(i), cells, false) + 1;
    const int height = rows ? total - 1 : 0;
    m_hints.insert(width, height);
    return height;
}

QRect OfficeListView::rowRect(int row) const
{
    measure();
    if (row < 0 || row >= int(m_tops.size()))
        return {};
    const int top = m_tops[size_t(row)];
    const int bottom = row + 1 < int(m_tops.size()) ? m_tops[size_t(row) + 1] - 1 : m_total;
    return QRect(0, top, width(), bottom - top);
}

QRect OfficeListView::removeRect(int row) const
{
    if (!m_options.onRemove)
        return {};
    const QRect r = rowRect(row);
    if (r.isEmpty())
        return {};
    const QRect logical(width() - OfficeListRemoveSlot, r.top(), OfficeListRemoveSlot, r.height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

int OfficeListView::rowAt(int y) const
{
    measure();
    if (m_tops.empty() || y < 0 || y >= m_total)
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return int(it - m_tops.begin()) - 1;
}

void OfficeListView::paintEvent(QPaintEvent *event)
{
    measure();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF &fm = metrics();
    p.setFont(m_font);
    const double box = lineBox();
    const QList<Cell> cells = cellsFor(width());
    const QRect area = event->rect();
    const Qt::LayoutDirection direction = layoutDirection();
    m_painted = 0;
    for (int i = std::max(0, rowAt(area.top())); i < rowCount(); ++i) {
        const QRect row = rowRect(i);
        if (row.top() > area.bottom())
            break;
        ++m_painted;
        if (i > 0)
            p.fillRect(QRect(0, row.top() - 1, width(), 1), rgba(palette::OfficeBorder));
        const int r = modelRow(i);
        const OfficeListRowView &look = m_model->rowView(r);
        if (look.tint)
            p.fillRect(row, *look.tint);
        if (i == m_pressed)
            p.fillRect(m_pressedRemove ? removeRect(i) : row, rgba(palette::PressTint));
        p.save();
        if (m_model->dimmed(r))
            p.setOpacity(DimmedOpacity);
        p.setPen(rgba(palette::OfficeText));
        const auto baselineFrom = [&](double top) {
            return top + (box - (fm.ascent() + fm.descent())) / 2.0 + fm.ascent();
        };
        // One line in a logical box, elided to its width.
        const auto drawOneLine = [&](const QRect &logical, const QString &text, Qt::Alignment a) {
            const QRect place = QStyle::visualRect(direction, rect(), logical);
            const QString line = fm.elidedText(text, Qt::ElideRight, place.width());
            const double w = fm.horizontalAdvance(line);
            double x = place.left();
            if (QStyle::visualAlignment(direction, a) & Qt::AlignRight)
                x += place.width() - w;
            p.drawText(QPointF(x, baselineFrom(place.top())), line);
        };
        int firstLines = 1;
        for (int c = 0; c < cells.size(); ++c) {
            const Cell &cell = cells.at(c);
            const QRect logical(
                cell.start, row.top() + Padding, cell.width, row.height() - Padding);
            const QRect cellRect = QStyle::visualRect(direction, rect(), logical);
            const Qt::Alignment h = QStyle::visualAlignment(
                direction, m_model->column(c).alignment & Qt::AlignHorizontal_Mask);
            double y = cellRect.top();
            const QStringList lines = linesOf(r, c, cell.width);
            if (c == 0)
                firstLines = int(lines.size());
            for (const QString &line : lines) {
                const double w = fm.horizontalAdvance(line);
                double x = cellRect.left();
                if (h & Qt::AlignHCenter)
                    x += (cellRect.width() - w) / 2.0;
                else if (h & Qt::AlignRight)
                    x += cellRect.width() - w;
                p.drawText(QPointF(x, baselineFrom(y)), line);
                y += box;
            }
        }
        if (const int second = secondLine(r); second > 0 && !cells.isEmpty()) {
            const Cell &first = cells.first();
            const int top = row.top() + Padding + int(std::ceil(firstLines * box));
            int markStart = first.start;
            if (const QString &sub = m_model->subline(r); !sub.isEmpty()) {
                p.setPen(rgba(palette::OfficeSecondary));
                const int textTop = top + (second - int(std::ceil(box))) / 2;
                const QRect logical(first.start, textTop, first.width, int(std::ceil(box)));
                drawOneLine(logical, sub, Qt::AlignLeading);
                markStart += int(std::ceil(fm.horizontalAdvance(sub))) + TrailingGap;
            }
            if (look.mark) {
                const QSize size = markSize(*look.mark);
                const int room = first.start + first.width - markStart;
                const QRect logical(markStart,
                                    top + (second - size.height()) / 2,
                                    std::min(size.width(), room),
                                    size.height());
                if (logical.width() > 0)
                    paintStatusTag(p,
                                   QStyle::visualRect(direction, rect(), logical),
                                   look.mark->text,
                                   look.mark->tint,
                                   *m_tagFont,
                                   {},
                                   isRightToLeft());
            }
        }
        if (const QString &value = m_model->trailing(r); !value.isEmpty() && !cells.isEmpty()) {
            p.setPen(rgba(palette::OfficeText));
            const Cell &last = cells.last();
            const int start = last.start + last.width + TrailingGap;
            drawOneLine(QRect(start,
                              row.top() + Padding,
                              OfficeListTrailingSlot - TrailingGap,
                              int(std::ceil(box))),
                        value,
                        Qt::AlignTrailing);
        }
        p.restore();
        if (m_options.onRemove) {
            const QRect slot = removeRect(i);
            const QRectF icon(slot.center().x() - 10 + 0.5, slot.center().y() - 10 + 0.5, 20, 20);
            officeIcons::deleteOutline().paint(p, icon, 20, rgba(palette::Red), isRightToLeft());
        }
        if (hasFocus() && i == m_current) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(rgba(palette::AccentBlue), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(row).adjusted(1, 1, -1, -1));
            p.restore();
        }
    }
}

void OfficeListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_dirty = true;
}

void OfficeListView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
        invalidateFont();
        break;
    default:
        break;
    }
}

void OfficeListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int row = event->button() == Qt::LeftButton ? rowAt(pos.y()) : -1;
    if (row < 0) {
        event->ignore();
        return;
    }
    m_pressed = row;
    m_pressedRemove = removeRect(row).contains(pos);
    if (!m_pressedRemove && !m_options.onTap)
        m_pressed = -1;
    update();
}

void OfficeListView::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    const bool remove = m_pressedRemove;
    m_pressed = -1;
    update();
    const QPoint pos = event->position().toPoint();
    if (pressed < 0 || rowAt(pos.y()) != pressed || removeRect(pressed).contains(pos) != remove)
        return;
    setCurrentRow(pressed);
    const int r = modelRow(pressed);
    if (remove)
        m_options.onRemove(r);
    else if (m_options.onTap)
        m_options.onTap(r);
}

void OfficeListView::setCurrentRow(int row)
{
    row = std::clamp(row, -1, rowCount() - 1);
    if (row == m_current)
        return;
    m_current = row;
    update();
    if (row >= 0) {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget()) {
                const QRect r = rowRect(row);
                const QPoint centre = mapTo(area->widget(), r.center());
                area->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 1);
                break;
            }
        }
    }
    announce();
}

void OfficeListView::announce()
{
    setAccessibleName(m_current >= 0 ? rowAccessibleName(m_current) : QString());
    if (hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void OfficeListView::keyPressEvent(QKeyEvent *event)
{
    const int rows = rowCount();
    const int page = std::max(1, (parentWidget() ? parentWidget()->height() : height()) / 60);
    switch (event->key()) {
    case Qt::Key_Down:
        setCurrentRow(std::min(rows - 1, m_current + 1));
        return;
    case Qt::Key_Up:
        setCurrentRow(std::max(0, m_current - 1));
        return;
    case Qt::Key_PageDown:
        setCurrentRow(std::min(rows - 1, m_current + page));
        return;
    case Qt::Key_PageUp:
        setCurrentRow(std::max(0, m_current - page));
        return;
    case Qt::Key_Home:
        setCurrentRow(rows ? 0 : -1);
        return;
    case Qt::Key_End:
        setCurrentRow(rows - 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_current >= 0 && m_options.onTap) {
            m_options.onTap(modelRow(m_current));
            return;
        }
        break;
    case Qt::Key_Delete:
        if (m_current >= 0 && m_options.onRemove) {
            m_options.onRemove(modelRow(m_current));
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
}

void OfficeListView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_current < 0 && rowCount() > 0)
        setCurrentRow(0);
    else
        announce();
    update();
}

void OfficeListView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool OfficeListView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos().y());
        if (row >= 0 && removeRect(row).contains(help->pos())) {
            setToolTip(m_options.removeLabel);
        } else {
            setToolTip(QString());
        }
    }
    return QWidget::event(event);
}

} // namespace tovu
