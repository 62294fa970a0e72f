#pragma once

// One stock count's sheet: staff type what they find on the shelves while the count is open, save
// it, complete it (the server then corrects the balances to what was counted), discard it, or,
// with the right, undo a completion. The count is blind: book quantities and differences show only
// when the server sends them. The server keeps every quantity; the sheet holds only the texts typed
// since the last load.

#include "api.h"
#include "api_records.h"
#include "office_detail_page.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QLineEdit;

namespace tovu {

class BarButton;
class KitText;
struct InventoryL;

namespace stockcount {

// ---- reading a count ----

bool isOpen(const boost::json::object &record);
// The record's line objects (other elements left out).
QList<boost::json::object> countLines(const boost::json::object &record);
// A line's number under `key`; none when missing, null or not a finite number.
std::optional<double> lineNumber(const boost::json::object &line, std::string_view key);
// A line's `countedQuantity` as the entry field shows it: a text unchanged, a number as its
// decimal text; none when not counted.
std::optional<QString> countedText(const boost::json::object &line);
// Whether any line carries a book quantity (the book column, differences and the value summary).
bool hasBookQuantities(const QList<boost::json::object> &lines);

// ---- typed quantities ----

// A typed entry: blank (not counted), a quantity, or a text that does not read.
struct Entry
{
    bool blank = false;
    std::optional<double> quantity;
    bool readable() const { return blank || quantity.has_value(); }
};
Entry readEntry(const QString &text);

// The entries in the order each product first got one.
using Entries = QList<QPair<QString, QString>>;
// The saved lines: each entry that reads, a blank one as not counted (null); unreadable entries
// are left out, so the server keeps what it had.
boost::json::array buildLines(const Entries &entries);

// ---- differences and value ----

// (typed − book) to thousandths, rounded half away from zero; none without a book quantity or a
// readable quantity.
std::optional<double> lineDifference(const boost::json::object &line, const QString &entered);

enum class NoteTone { Grey, Green, Red };
struct LineNote
{
    QString text;
    NoteTone tone = NoteTone::Grey;
};
// The line under an item's name; none when it has nothing to say.
std::optional<LineNote> lineNote(const boost::json::object &line,
                                 const std::optional<QString> &entered,
                                 bool finished,
                                 const InventoryL &t);

// Shortage and surplus in minor units over the lines with a book, counted and cost figure.
struct ValueBalance
{
    double shortage = 0;
    double surplus = 0;
};
ValueBalance valueBalance(const QList<boost::json::object> &lines);
// "Shortage: -… · Surplus: +…" with the parts that apply; empty when both are 0.
QString valueText(const ValueBalance &balance, const InventoryL &t);
// The completion question's message: the value parts, the uncounted lines, then the warning.
QString completionMessage(const QList<boost::json::object> &lines, const InventoryL &t);

// ---- actions ----

enum class CountAction { Discard, Save, Complete, Reopen };
// An open count is discarded, saved or completed; a finished one undone only with
// `stock.count.reopen`; nothing without a record or without `stock.manage` (the sheet is reached
// from the stock movements too, which reports-only users may read).
QList<CountAction> actionsFor(const std::optional<boost::json::object> &record,
                              const RosterUser &user);

// ---- state ----

enum class Question { Complete, Reopen, Discard, LeaveUnsaved };

class StockCountState final : public QObject
{
    Q_OBJECT
public:
    StockCountState(TovuApi api, RosterUser user, QString id, QObject *parent = nullptr);

    const QString &id() const { return m_id; }
    const RosterUser &user() const { return m_user; }
    const std::optional<boost::json::object> &record() const { return m_record; }
    QList<boost::json::object> lines() const;
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool dirty() const { return m_dirty; }
    const Entries &entries() const { return m_entries; }
    std::optional<QString> entry(const QString &productId) const;
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    QList<CountAction> actions() const { return actionsFor(m_record, m_user); }

    // Typing (or clearing) an entry field.
    void setEntry(const QString &productId, const QString &text);

    // The questions the actions ask (the screen gives the dialogs, tests their own answers).
    using Ask = std::function<QCoro::Task<bool>(Question question, QString message)>;
    void setAsk(Ask ask) { m_ask = std::move(ask); }

    QCoro::Task<void> load();
    // Takes in a loaded count: the error cleared, the record replaced, dirty cleared, and each
    // counted line's quantity into its entry (other entries stay).
    void showLoaded(boost::json::object record);
    QCoro::Task<void> retry();
    // True when the lines were sent and the count loaded again (dirty is then clear).
    QCoro::Task<bool> save(bool complete = false);
    QCoro::Task<void> complete();
    QCoro::Task<void> reopen();
    // True when the count is gone (the sheet closes).
    QCoro::Task<bool> discard();
    // The back action: true when the sheet may close. Unsaved entries of an open count are saved
    // first; after that save failed, the next back action asks to leave without saving.
    QCoro::Task<bool> leave();

signals:
    void updated();
    // An entry changed (its line's note follows) without the sheet being built anew.
    void entryChanged(const QString &productId);
    void failed(const QString &message);

private:
    QString errorText(std::exception_ptr error) const;
    // Sets a product's entry, keeping the order in which products first got one.
    void putEntry(const QString &productId, const QString &text);
    QCoro::Task<bool> ask(Question question, QString message);

    TovuApi m_api;
    RosterUser m_user;
    QString m_id;
    std::optional<boost::json::object> m_record;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_dirty = false;
    // Set when a save on leaving failed; cleared by the next successful load.
    bool m_leaveFailed = false;
    QString m_query;
    Entries m_entries;
    quint64 m_loads = 0;
    Ask m_ask;
};

} // namespace stockcount

// ---- the page ----

class StockCountDetailScreen final : public OfficeDetailPage
{
    Q_OBJECT
public:
    StockCountDetailScreen(TovuApi api, RosterUser user, QString id, QWidget *parent = nullptr);

    stockcount::StockCountState *state() const { return m_state; }
    BarButton *actionButton(stockcount::CountAction action) const;
    QList<BarButton *> shownActions() const;
    BarButton *backButton() const;
    // The entry field of a line shown now; none while it is hidden or absent.
    QLineEdit *entryField(const QString &productId) const;
    // The note under a line's name as shown now; empty when none.
    QString lineNoteText(const QString &productId) const;
    // Whether the "On the books" column is shown.
    bool showsBookColumn() const;
    // Every visible text of the document, in order, the status tag's too.
    QStringList documentTexts() const;
    // The back action (the footer's back, the system back and Escape alike).
    void back() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    std::optional<QString> loadError() const override;
    bool hasDocument() const override;
    QWidget *makeDocument() override;
    void retry() override;
    void load() override;
    void relabel() override;
    // Every way of leaving asks the state; a busy sheet ignores it.
    QCoro::Task<bool> mayLeave() override;
    void aboutToRebuild() override;

private:
    void refreshFooter();
    void refreshNote(const QString &productId);
    QWidget *makeLineRow(const boost::json::object &line, bool book, bool finished, bool narrow);

    stockcount::StockCountState *m_state;
    QList<BarButton *> m_actions; // in the order of CountAction
    QList<QPair<QString, KitText *>> m_notes;
    bool m_narrow = false;
};

} // namespace tovu
