#pragma once

// The painted category tree: one block per shown group (its row with a drag handle, colour
// stripe, name, badge and counts; a row per subgroup with its arrows; the "Subgroup" button).
// Only the lines in view are drawn, so a tree of thousands of rows stays one widget.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>

namespace tovu {

class MenuCategoriesState;

class CategoryTreeView final : public QWidget
{
    Q_OBJECT
public:
    explicit CategoryTreeView(MenuCategoriesState *state, QWidget *parent = nullptr);

    // Reads the state's shown groups again.
    void refill();

    enum class Part { None, Handle, Group, Child, Up, Down, AddSub };
    struct Hit
    {
        Part part = Part::None;
        int block = -1;
        int child = -1;
    };
    Hit hitAt(QPoint at) const;

    int blockCount() const { return int(m_blocks.size()); }
    int childCount(int block) const;
    QString groupName(int block) const;
    // The grey line under a group's name: counts, minutes, subgroups.
    QString groupSubline(int block) const;
    bool groupBadge(int block) const;
    QColor groupStripe(int block) const;
    QString childName(int block, int child) const;
    QString childCount(int block, int child) const;
    bool upEnabled(int block, int child) const;
    bool downEnabled(int block, int child) const;
    // Where the parts are drawn (for taps and drags).
    QRect groupRect(int block) const;
    QRect handleRect(int block) const;
    QRect childRect(int block, int child) const;
    QRect upRect(int block, int child) const;
    QRect downRect(int block, int child) const;
    QRect addSubRect(int block) const;
    // The place a dragged block would land at now; -1 while nothing is dragged.
    int dropTarget() const { return m_drag.block >= 0 ? m_drag.target : -1; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped(const boost::json::object &row);
    void reorder(int from, int to);
    void move(const QString &groupId, int index, int delta);
    void addSub(const QString &groupId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Block
    {
        boost::json::object row;
        QString id;
        QString name;
        QString subline;
        QColor stripe;
        bool badge = false;
        QList<boost::json::object> children;
        QStringList childNames;
        QStringList childCounts;
        int top = 0;
        int height = 0;
    };
    void relayout();
    void retext();
    QRect mirrored(QRect r) const;
    int blockAt(int y) const;
    int targetFor(int y) const;

    QPointer<MenuCategoriesState> m_state;
    QList<Block> m_blocks;
    int m_height = 0;
    struct Drag
    {
        int block = -1;
        int startY = 0;
        int y = 0;
        int target = -1;
    } m_drag;
    Hit m_pressed;
    // The language the texts were read in: a view made before it joined its scope, or hidden
    // while the language changed, reads them again when shown.
    QString m_language;
};

} // namespace tovu
