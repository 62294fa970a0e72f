#pragma once

// The flow layout of chips and small tiles, and the layout refresh that a dialog built before its
// card is shown needs.

#include <QLayout>
#include <QList>
#include <QWidget>

namespace tovu {

// Lays its items out in rows, wrapping at the width, with one gap between items and rows.
class FlowLayout final : public QLayout
{
public:
    explicit FlowLayout(int gap = 8, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_gap;
};

// Drops every cached size of the layouts at and below `root` and asks its parent to lay it out
// again. A dialog built before its card is shown has measured its rows with nothing in them.
void refreshLayouts(QWidget *root);
// Runs refreshLayouts once, when `root` is first shown.
void refreshLayoutsOnFirstShow(QWidget *root);

} // namespace tovu
