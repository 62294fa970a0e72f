#pragma once

// The office's help centre: the server's help articles in collections, in the current language,
// with a search over all of them; an article opens in the article view.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

class KitIcon;
class OfficeSearchField;

// A member of a help record as text; the empty text when it is absent or no text.
QString helpText(const boost::json::object &record, std::string_view key);
// The collections of the content, and the articles of a collection, that are objects.
QList<boost::json::object> helpCollections(const boost::json::object &content);
QList<boost::json::object> helpArticles(const boost::json::object &collection);
// The icon of a collection's `icon` key; a document for any other key.
KitIcon helpCollectionIcon(QStringView key);

// An article found and its collection, both held by the index (which outlives its results):
// a keystroke copies no article.
struct HelpHit
{
    const boost::json::object *article;
    const boost::json::object *collection;
};

// The articles with their collections and their search texts, lower-cased once per load.
class HelpIndex
{
public:
    HelpIndex() = default;
    explicit HelpIndex(const boost::json::object &content);
    const QList<boost::json::object> &collections() const { return m_collections; }
    const boost::json::array &collectionsArray() const { return m_array; }
    // Every article whose search text holds each word of the trimmed, lower-cased query; none
    // for an empty query.
    QList<HelpHit> search(const QString &query) const;

private:
    struct Entry
    {
        int collection;
        boost::json::object article;
        QByteArray text; // lower-cased, in UTF-8: containment reads the same in either form
    };
    QList<boost::json::object> m_collections;
    boost::json::array m_array;
    QList<Entry> m_entries;
};

class HelpCenterState final : public QObject
{
    Q_OBJECT
public:
    explicit HelpCenterState(QObject *parent = nullptr);

    const std::optional<HelpIndex> &content() const { return m_content; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    // The search shows instead of the browse list while the trimmed query holds anything.
    bool searching() const { return !m_query.trimmed().isEmpty(); }
    QList<HelpHit> results() const;

    // Loads the content in `language`; any failure leaves "No connection to the server".
    QCoro::Task<> load(QString language);
    // Clears the error (the spinner shows again); the page then loads again.
    void retry();

signals:
    void changed();

private:
    std::optional<HelpIndex> m_content;
    std::optional<QString> m_error;
    QString m_query;
};

class HelpScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit HelpScreen(QString title, QWidget *parent = nullptr);
    HelpCenterState *state() const { return m_state; }
    OfficeSearchField *searchField() const { return m_search; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void rebuildList();
    void load();

    QString m_title;
    HelpCenterState *m_state;
    QWidget *m_body = nullptr;
    QWidget *m_list = nullptr;
    OfficeSearchField *m_search = nullptr;
    bool m_loaded = false;
};

} // namespace tovu
