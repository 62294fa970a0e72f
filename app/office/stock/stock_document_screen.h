#pragma once

// A stock document: several lines of one kind (a supply, a write-off or a balance adjustment)
// entered at once and posted line by line as single movements, stopping at the first failure.
// Posted lines leave the document, the rest stay for a retry. Each line keeps the key it got when
// it was added, sent with each of its posts, so that a retry after a lost answer books it once.

#include "api.h"
#include "api_records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace tovu {

class KitButton;
class KitText;
class OfficeFormPage;
class StockTypeTile;

struct StockDocumentLine
{
    QString key; // the line's idempotency key, kept across retries
    QString productId;
    QString name;
    QString unit;
    double quantity = 0;
    std::optional<qint64> costPerUnit;
    std::optional<QString> expiresAt; // a day key
};

class StockDocumentState final : public QObject
{
    Q_OBJECT
public:
    // Posts one line as a movement of the document's type.
    using Poster = std::function<QCoro::Task<void>(StockDocumentLine line, QString type)>;

    struct Outcome
    {
        int done = 0;               // lines posted in this run
        int total = 0;              // lines the run started with
        std::exception_ptr failure; // the first failure, which stopped the run
        bool complete() const { return !failure && done == total; }
    };

    explicit StockDocumentState(QObject *parent = nullptr);

    const QString &type() const { return m_type; }
    // Only while the document has no lines and nothing is being posted.
    bool canChangeType() const { return m_lines.isEmpty() && !m_busy; }
    void setType(const QString &type);
    const QList<StockDocumentLine> &lines() const { return m_lines; }
    bool busy() const { return m_busy; }
    bool canPost() const { return !m_lines.isEmpty() && !m_busy; }
    // A line was posted since the document was opened (the stock changed on the server).
    bool postedAny() const { return m_postedAny; }

    // Appends a line (a new key when it has none); nothing while posting.
    void addLine(StockDocumentLine line);
    void removeLine(int index);

    // The unsaved-changes snapshot: the type and each line's item, quantity, cost and date.
    QVariant snapshot() const;

    // Posts the lines from the front, one after the other, until one fails; posted lines leave.
    QCoro::Task<Outcome> post(Poster poster);

signals:
    void changed();

private:
    QString m_type = QStringLiteral("writeoff");
    QList<StockDocumentLine> m_lines;
    bool m_busy = false;
    bool m_postedAny = false;
};

// The message of a run that stopped: "Posted {done} of {total}. Retry the rest" after a posted
// line, else the server's text or `noConnection`.
QString stockDocumentFailureText(const QObject *context,
                                 const StockDocumentState::Outcome &outcome);

// The page's body: the type tiles, the lines and the Line button.
class StockDocumentBody final : public QWidget
{
    Q_OBJECT
public:
    StockDocumentBody(TovuApi api,
                      RosterUser user,
                      QList<boost::json::object> items,
                      std::shared_ptr<bool> posted,
                      QWidget *parent = nullptr);

    StockDocumentState *state() const { return m_state; }
    const QList<StockTypeTile *> &typeTiles() const { return m_tiles; }
    KitButton *lineButton() const { return m_line; }
    // The shown lines' texts (name, date, quantity), one per line.
    QStringList shownLines() const;
    QList<QWidget *> removeButtons() const;
    bool tilesStacked() const;

    // Picks an item and asks for its line.
    QCoro::Task<void> addLine();
    // Posts the document; closes the page with true when every line went.
    QCoro::Task<void> submit();
    // How a line is posted (tests may post by hand).
    void setPoster(StockDocumentState::Poster poster) { m_poster = std::move(poster); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void retext();
    void arrangeTiles();
    OfficeFormPage *page() const;

    TovuApi m_api;
    RosterUser m_user;
    QList<boost::json::object> m_items;
    std::shared_ptr<bool> m_posted;
    StockDocumentState *m_state;
    StockDocumentState::Poster m_poster;
    KitText *m_typeCaption = nullptr;
    QBoxLayout *m_tileRow = nullptr;
    QList<StockTypeTile *> m_tiles;
    QVBoxLayout *m_linesBox = nullptr;
    QWidget *m_linesView = nullptr;
    KitButton *m_line = nullptr;
    bool m_shownOnce = false;
};

// The document page ("New document", saved by "Post the document") over the items. `posted` is
// set once a line was posted, whichever way the page is then left.
OfficeFormPage *makeStockDocumentPage(TovuApi api,
                                      RosterUser user,
                                      QList<boost::json::object> items,
                                      std::shared_ptr<bool> posted);
StockDocumentBody *stockDocumentBody(OfficeFormPage *page);

// Pushes the page; true when a line was posted, by a complete post or by a partial one before
// the page was left.
QCoro::Task<bool> openStockDocument(QWidget *context,
                                    TovuApi api,
                                    RosterUser user,
                                    QList<boost::json::object> items);

} // namespace tovu
