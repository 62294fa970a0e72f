#include "flow_layout.h"

#include <QEvent>

#include <algorithm>

namespace tovu {

// ---- flow layout

FlowLayout::FlowLayout(int gap, QWidget *parent)
    : QLayout(parent)
    , m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // Before the first layout pass the width is unknown: guess a dialog's content width, so the
    // dialog opens tall enough for its rows.
    int width = geometry().width();
    if (width <= 0)
        width = 480;
    QSize size = minimumSize();
    size.setHeight(std::max(size.height(), heightForWidth(width)));
    return size;
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        // Only widgets hidden on purpose are left out: before the first show every child counts
        // as hidden, and the dialog must be sized for its chips already then.
        const QWidget *w = item->widget();
        if (w && w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        int width = std::min(item->sizeHint().width(), rect.width());
        if (x > 0 && x + width > rect.width()) {
            x = 0;
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        const int height
            = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        if (apply) {
            const int left = rtl ? rect.right() + 1 - x - width : rect.x() + x;
            item->setGeometry(QRect(left, rect.y() + y, width, height));
        }
        x += width + m_gap;
        rowHeight = std::max(rowHeight, height);
    }
    return y + rowHeight;
}

// ---- layout refresh

void refreshLayouts(QWidget *root)
{
    // Widgets keep their own cache of heights for widths, which only updateGeometry drops.
    for (QWidget *w : root->findChildren<QWidget *>())
        w->updateGeometry();
    for (QLayout *layout : root->findChildren<QLayout *>())
        layout->invalidate();
    root->updateGeometry();
}

namespace {

class FirstShowRefresh final : public QObject
{
public:
    explicit FirstShowRefresh(QWidget *root)
        : QObject(root)
    {
        root->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *w = qobject_cast<QWidget *>(watched))
                refreshLayouts(w);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void refreshLayoutsOnFirstShow(QWidget *root)
{
    new FirstShowRefresh(root);
}

} // namespace tovu
