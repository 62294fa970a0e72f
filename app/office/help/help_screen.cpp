/*
 * Fetches the help articles once the page is first shown, indexes them for search, and draws them
 * as folding collection cards or, while a query is typed, as one flat list of hits. The state
 * object holds the index, the error and the query, and announces each change with one signal. The
 * page answers that signal by redrawing the list alone when a search field stands, or everything
 * when the spinner or the error has to come or go. Search hits point into the index, so they are
 * good only until a new load replaces it.
 */
#include "help_screen.h"

#include "api.h"
#include "api_json.h"
#include "help_article_screen.h"
#include "i18n.h"
#include "i18n/help_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "theme.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstring>

Q_LOGGING_CATEGORY(lcHelp, "tovu.help")

namespace tovu {

namespace {

// Reads UTF-8, not Latin-1: the middle dot that articleRow() puts between collection and summary
// is two bytes in the source and would otherwise show as two characters.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);

// A page 12 wide and 18 high with three text lines, inset 3 from its sides: they run from 9 to 15,
// the last one stopping at 13 like the end of a paragraph.
KitIcon documentIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawRoundedRect(QRectF(6, 3, 12, 18), 2, 2);
        p.drawLine(QPointF(9, 9), QPointF(15, 9));
        p.drawLine(QPointF(9, 13), QPointF(15, 13));
        p.drawLine(QPointF(9, 17), QPointF(13, 17));
    });
}

} // namespace

// if_contains() gives a null pointer for an absent key where at() would throw, so a record with a
// missing or mistyped member loses that text and nothing else on the page.
QString helpText(const boost::json::object &record, std::string_view key)
{
    const auto *v = record.if_contains(key);
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

namespace {

// The members of a list that are objects; nothing when it is no list.
QList<boost::json::object> objectsIn(const boost::json::object &record, std::string_view key)
{
    QList<boost::json::object> out;
    const auto *list = record.if_contains(key);
    if (list && list->is_array())
        for (const auto &item : list->get_array())
            if (item.is_object())
                out << item.get_object();
    return out;
}

} // namespace

QList<boost::json::object> helpCollections(const boost::json::object &content)
{
    return objectsIn(content, "collections");
}

QList<boost::json::object> helpArticles(const boost::json::object &collection)
{
    return objectsIn(collection, "articles");
}

// Keys are compared exactly, case included: "stock" gets the inventory icon, while "Stock" or an
// empty key gets the document.
KitIcon helpCollectionIcon(QStringView key)
{
    if (key == u"settings")
        return icons::settings();
    if (key == u"stock")
        return icons::inventory();
    if (key == u"reports")
        return icons::chart();
    if (key == u"waiter" || key == u"staff")
        return icons::person();
    if (key == u"pos")
        return icons::receipt();
    if (key == u"trouble")
        return icons::infoOutlined();
    return documentIcon();
}

// ---- the index

HelpIndex::HelpIndex(const boost::json::object &content)
    : m_collections(helpCollections(content))
{
    // An entry keeps its collection's position, not its address: the index is built as a temporary
    // and then moved into the state, and a position stays right wherever the list ends up.
    for (int c = 0; c < m_collections.size(); ++c) {
        m_array.push_back(m_collections[c]);
        const QString collectionTitle = helpText(m_collections[c], "title");
        for (const boost::json::object &article : helpArticles(m_collections[c])) {
            // A search word holds no blanks, so the joining space keeps it from matching across
            // two fields. The collection's title is part of the text, so its name finds all of its
            // articles. Lower-casing comes before the UTF-8 step because it must work on
            // characters, not bytes.
            const QByteArray text = QStringList{helpText(article, "title"),
                                                helpText(article, "summary"),
                                                helpText(article, "body"),
                                                collectionTitle}
                                        .join(u' ')
                                        .toLower()
                                        .toUtf8();
            m_entries.append({c, article, text});
        }
    }
}

// Words may stand in any order and match inside longer ones: "Open  SHIFT" becomes "open" and
// "shift", and an article with "shift opening" is found. Hits come in the order of the content,
// without ranking.
QList<HelpHit> HelpIndex::search(const QString &query) const
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<QByteArray> words;
    for (const QString &word : query.trimmed().toLower().split(blanks, Qt::SkipEmptyParts))
        words << word.toUtf8();
    QList<HelpHit> hits;
    // Needed because all_of() is true for an empty list: without it a query of blanks would return
    // the whole help centre.
    if (words.isEmpty())
        return hits;
    for (const Entry &entry : m_entries) {
        const bool all = std::all_of(words.begin(), words.end(), [&](const QByteArray &w) {
            return memmem(entry.text.constData(),
                          size_t(entry.text.size()),
                          w.constData(),
                          size_t(w.size()))
                   != nullptr;
        });
        // The addresses are those of the index's own members, taken without a copy; a caller must
        // not keep them past the index.
        if (all)
            hits.append(HelpHit{&entry.article, &m_collections[entry.collection]});
    }
    return hits;
}

// ---- the state

HelpCenterState::HelpCenterState(QObject *parent)
    : QObject(parent)
{}

// Equal text ends here. rebuild() puts the stored query back into a new field, and should the
// field report that text, no further redraw follows.
void HelpCenterState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

QList<HelpHit> HelpCenterState::results() const
{
    return m_content ? m_content->search(m_query) : QList<HelpHit>{};
}

// The page may be closed while the answer is on its way, so the guard is tested after the wait on
// the good path and on both failing ones before a member is touched. A failure leaves the earlier
// index in place, but the page shows the error ahead of it.
QCoro::Task<> HelpCenterState::load(QString language)
{
    QPointer<HelpCenterState> self(this);
    try {
        const boost::json::object content = co_await TovuApi::helpContent(language);
        if (!self)
            co_return;
        m_content = HelpIndex(content);
        m_error.reset();
    } catch (const std::exception &e) {
        qCInfo(lcHelp) << "help content not loaded:" << e.what();
        if (!self)
            co_return;
        // The reader gets one general sentence in their language; the exception's own words go to
        // the log.
        m_error = helpL(this).noConnection;
    } catch (...) {
        if (!self)
            co_return;
        m_error = helpL(this).noConnection;
    }
    emit changed();
}

// Starts no load itself: the caller does so next. In between, with no content and no error, the
// page draws its spinner.
void HelpCenterState::retry()
{
    m_error.reset();
    emit changed();
}

// ---- the page

namespace {

// An article's row: its title and a muted line (the collection's title in front in search
// results), a chevron at the end; a tap opens the article.
QWidget *articleRow(const boost::json::object &article,
                    const boost::json::object &collection,
                    bool showCollection,
                    std::function<void()> onTap)
{
    auto *row = new PressInk;
    row->setObjectName(str("helpArticleRow"));
    row->setOnTap(std::move(onTap));
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(16, 10, 12, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title
        = new KitText(helpText(article, "title"), 15, QColor::fromRgba(palette::OfficeText));
    title->setObjectName(str("helpArticleTitle"));
    title->setWeight(600);
    title->setWrap(true);
    texts->addWidget(title);
    QString sub = helpText(article, "summary");
    if (showCollection)
        sub = helpText(collection, "title") + str(" · ") + sub;
    auto *summary = new KitText(sub, 13, Muted);
    summary->setObjectName(str("helpArticleSummary"));
    summary->setWrap(true);
    summary->setMaxLines(2);
    texts->addWidget(summary);
    layout->addLayout(texts, 1);
    layout->addWidget(new KitIconButton(icons::chevronRight(), 20, Muted, {}));
    row->setContent(content);
    return row;
}

// A collection's card: icon, title and count; a tap shows or hides its articles.
class CollectionCard final : public QWidget
{
public:
    CollectionCard(const boost::json::object &collection,
                   const HelpL &t,
                   std::function<void(const boost::json::object &)> open)
    {
        setObjectName(str("helpCollectionCard"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *head = new PressInk;
        head->setObjectName(str("helpCollectionHead"));
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(16, 12, 12, 12);
        row->addWidget(new KitIconButton(helpCollectionIcon(helpText(collection, "icon")),
                                         24,
                                         QColor::fromRgba(palette::AccentBlue),
                                         {}));
        auto *texts = new QVBoxLayout;
        auto *title
            = new KitText(helpText(collection, "title"), 16, QColor::fromRgba(palette::OfficeText));
        title->setWeight(700);
        title->setWrap(true);
        texts->addWidget(title);
        // Fetched once for both the count and the rows, so the number in the head is the number of
        // rows that unfold, with malformed articles left out of both.
        const QList<boost::json::object> articles = helpArticles(collection);
        auto *count = new KitText(
            fmt(t.articleCount, {{str("count"), QString::number(articles.size())}}), 13, Muted);
        count->setObjectName(str("helpCollectionCount"));
        texts->addWidget(count);
        row->addLayout(texts, 1);
        head->setContent(content);
        layout->addWidget(head);
        m_articles = new QWidget;
        m_articles->setObjectName(str("helpCollectionArticles"));
        auto *list = new QVBoxLayout(m_articles);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        // Each handler owns copies of the article and the callback, since it runs long after the
        // constructor's references have ended.
        for (const boost::json::object &article : articles)
            list->addWidget(
                articleRow(article, collection, false, [open, article] { open(article); }));
        // Cards start folded, and a redraw of the list makes new cards, so it folds them again.
        m_articles->hide();
        layout->addWidget(m_articles);
        // isVisible() also depends on the parents, but a tap comes only while the card is on
        // screen, so here it tells the rows' own state.
        head->setOnTap([this] { m_articles->setVisible(!m_articles->isVisible()); });
    }

private:
    QWidget *m_articles;
};

} // namespace

HelpScreen::HelpScreen(QString title, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_state(new HelpCenterState(this))
{
    setObjectName(str("helpScreen"));
    connect(m_state, &HelpCenterState::changed, this, [this] {
        // A query's edit redraws the list alone: the field keeps its focus and caret.
        if (m_search && m_state->content() && !m_state->error())
            rebuildList();
        else
            rebuild();
    });
    rebuild();
}

// The flag is set before the load, which suspends: a page hidden and shown again does not ask the
// server twice. After a failure, loading again is left to the error view's retry.
void HelpScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
}

void HelpScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// The task is not waited for: the state catches its exceptions and answers through changed().
void HelpScreen::load()
{
    m_state->load(LocaleScope::codeOf(this));
}

void HelpScreen::rebuild()
{
    const HelpL &t = helpL(this);
    // A widget that has a layout refuses a second one, so the old one goes first. Deleting it does
    // not delete the widgets it arranged, hence the loop. They go by deleteLater() because a
    // rebuild can start inside a child's own handler, such as the retry button's. The state is a
    // child too, but no widget, so it stays.
    delete layout();
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    // Cleared with the widgets they pointed to; a null search field also tells the changed()
    // handler that a full rebuild is due.
    m_search = nullptr;
    m_list = nullptr;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(officeAppBar(m_title, {officeLockAction(this, true)}));
    QWidget *body = nullptr;
    if (m_state->error()) {
        body = new OfficeLoadError(*m_state->error(), [this] {
            m_state->retry();
            load();
        });
    } else if (!m_state->content()) {
        body = officeLoading();
    } else {
        body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(16, 12, 16, 0);
        m_search = new OfficeSearchField([this](const QString &q) { m_state->setQuery(q); },
                                         t.searchHelpCenter);
        m_search->setObjectName(str("helpSearch"));
        // The new field starts empty while the query lives on in the state, so a language switch
        // in the middle of a search keeps its text.
        m_search->setText(m_state->query());
        column->addWidget(m_search);
        auto *scroll = transparentScrollArea();
        scroll->setObjectName(str("helpScroll"));
        m_list = scroll;
        column->addWidget(scroll, 1);
    }
    outer->addWidget(officePageWidth(body), 1);
    outer->addWidget(officeFooterBar([this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->maybeCloseRoute(this);
    }));
    // The test matters: without a list, rebuildList() falls back to this method, and the two would
    // call each other without end.
    if (m_list)
        rebuildList();
}

// Expects loaded content, since it dereferences the optional; both callers see to that.
void HelpScreen::rebuildList()
{
    auto *scroll = qobject_cast<QScrollArea *>(m_list);
    if (!scroll)
        return rebuild();
    const HelpL &t = helpL(this);
    const HelpIndex &index = *m_state->content();
    // A copy, which each tap handler takes along, so the article view can be given the whole
    // content whatever becomes of the index.
    const boost::json::array all = index.collectionsArray();
    const auto open
        = [this, all](const boost::json::object &article, const boost::json::object &collection) {
              if (Navigator *navigator = Navigator::of(this))
                  navigator->pushPage(new HelpArticleScreen(article, collection, all));
          };
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 16);
    if (!m_state->searching()) {
        QList<QWidget *> cards;
        for (const boost::json::object &collection : index.collections())
            cards << new CollectionCard(collection, t, [open, collection](const auto &article) {
                open(article, collection);
            });
        layout->addWidget(officeListPanel(cards));
    } else if (const QList<HelpHit> hits = m_state->results(); hits.isEmpty()) {
        auto *none = new KitText(t.nothingFound, 15, Muted);
        none->setObjectName(str("helpNothingFound"));
        none->setAlignment(Qt::AlignHCenter);
        layout->addWidget(none);
    } else {
        QList<QWidget *> rows;
        for (const HelpHit &hit : hits)
            rows << articleRow(*hit.article, *hit.collection, true, [open, hit] {
                open(*hit.article, *hit.collection);
            });
        layout->addWidget(officeListPanel(rows));
    }
    // Takes up the spare height, so a short list stays at the top.
    layout->addStretch();
    // Setting a new widget makes the scroll area delete the old one with its rows. The layout must
    // already be in place by then, or the area would not learn the content's size.
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // the scroll area turns it on
}

void HelpScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::OfficeBar));
}

} // namespace tovu
