#pragma once

// One help article: its title, summary and body as blocks of the help markup, then links to the
// other articles of its collection. Links lead only to other articles, never out of the program.

#include "help_markup.h"

#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <functional>
#include <memory>

class QTextLayout;

namespace tovu {

// A line of the markup as a view: plain and bold runs as text, links in the accent colour,
// underlined, each a tap target that calls `onLink` with its slug. The runs are laid out as
// plain text: nothing of the line is read as the toolkit's rich text.
class HelpTextLine final : public QWidget
{
    Q_OBJECT
public:
    HelpTextLine(QList<HelpRun> runs,
                 bool indent,
                 std::function<void(const QString &)> onLink,
                 QWidget *parent = nullptr);
    const QList<HelpRun> &runs() const { return m_runs; }
    // The text as a person reads it: the runs' shown texts in order.
    QString shownText() const;
    // Follows the link run `index` counts among the links, as a tap on it does.
    void followLink(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The text laid out at `width`, from the top left of the text area.
    std::unique_ptr<QTextLayout> laidOut(int width) const;
    int linkAt(const QPoint &pos) const;
    QFont baseFont() const;

    QList<HelpRun> m_runs;
    QString m_text;
    QList<int> m_starts; // where each run begins in m_text
    bool m_indent;
    std::function<void(const QString &)> m_onLink;
};

class HelpArticleScreen final : public QWidget
{
    Q_OBJECT
public:
    HelpArticleScreen(boost::json::object article,
                      boost::json::object collection,
                      boost::json::array collections,
                      QWidget *parent = nullptr);
    const boost::json::object &article() const { return m_article; }
    // Follows a link of the body: pushes the article with that slug, or does nothing.
    void followLink(const QString &slug);
    // Replaces this view by another article of the collection (the rows at the bottom).
    void openSibling(const boost::json::object &article);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *blockView(const HelpBlock &block);

    boost::json::object m_article;
    boost::json::object m_collection;
    boost::json::array m_collections;
};

} // namespace tovu
