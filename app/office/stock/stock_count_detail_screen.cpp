/*
 * Shows one stock count sheet, lets staff who manage stock type counted quantities into it, and
 * saves, completes, reopens or discards it through the API. The pure functions at the top read the
 * server's JSON record and work out differences, notes and value totals. StockCountState holds the
 * record, the typed entries and the busy and dirty flags; its coroutines send requests and then
 * reload the record. The page turns button presses into those coroutines and listens to three
 * signals: updated rebuilds the document, entryChanged refreshes a single note, and failed raises
 * a toast. A rebuild fills the fields from the entries, so typed text outlives the widgets.
 */
#include "stock_count_detail_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n/inventory_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "status_tag.h"
#include "stock_tiles.h"
#include "stock_value.h"
#include "text_isolation.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcStockCount, "tovu.office.stock.count")

namespace stockcount {

namespace {

// A key that is absent or holds something other than a string gives an empty string, so callers
// can compare or display the result without checking first.
QString textAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

// Spaces of a quantity or an amount become no-break spaces, so that a number never wraps apart
// from its unit.
QString unbroken(QString text)
{
    return text.replace(QLatin1Char(' '), QChar(0x00A0));
}

// Replaces a placeholder in a translated text: key "count" with value "3" turns "{count}" into
// "3", wherever it stands in the sentence.
QString fill(QString text, const QString &key, const QString &value)
{
    return text.replace(QLatin1Char('{') + key + QLatin1Char('}'), value);
}

// A load that answers without a list of lines is no count.
void requireLines(const boost::json::object &record)
{
    // The exception is raised inside load()'s try block, so an answer without lines takes the same
    // path as a failed request and the record shown before stays in place.
    const auto *lines = record.if_contains("lines");
    if (!lines || !lines->is_array())
        throw std::runtime_error("a stock count without lines");
}

} // namespace

bool isOpen(const boost::json::object &record)
{
    return textAt(record, "status") == QLatin1String("open");
}

// Copies the line objects out of the record. Elements that are not objects are skipped, and a
// record without a lines array gives an empty list.
QList<boost::json::object> countLines(const boost::json::object &record)
{
    QList<boost::json::object> out;
    if (const auto *lines = record.if_contains("lines"); lines && lines->is_array())
        for (const boost::json::value &v : lines->get_array())
            if (const auto *line = v.if_object())
                out << *line;
    return out;
}

std::optional<double> lineNumber(const boost::json::object &line, std::string_view key)
{
    return json::finiteNumber(line.if_contains(key));
}

// Nothing means the line has not been counted, which differs from a count of zero: null or a
// missing key gives no text, while 0 gives "0". A string is passed on as it stands.
std::optional<QString> countedText(const boost::json::object &line)
{
    const auto *v = line.if_contains("countedQuantity");
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return json::qstr(v->get_string());
    // The shortest form that reads back as the same double is used, so 2.5 appears as "2.5"
    // without a tail of binary rounding digits.
    if (const std::optional<double> n = json::finiteNumber(v))
        return QString::number(*n, 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

// One line with a book quantity is enough for the whole sheet to get the book column; lines
// without one then leave their cell empty.
bool hasBookQuantities(const QList<boost::json::object> &lines)
{
    for (const boost::json::object &line : lines)
        if (lineNumber(line, "expectedQuantity"))
            return true;
    return false;
}

// Separates three cases the callers treat differently: blank text, a number, and text that gives
// no number. Surrounding spaces do not count, so "  " is blank.
Entry readEntry(const QString &text)
{
    Entry e;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        e.blank = true;
    else
        e.quantity = parseQtyInput(trimmed);
    return e;
}

// Builds the request body from the entries. A blank entry is sent as null, which clears the count,
// whereas unreadable text is left out of the body altogether. With the entries "12" and "", the
// first line carries 12 and the second null.
boost::json::array buildLines(const Entries &entries)
{
    boost::json::array lines;
    for (const auto &[productId, text] : entries) {
        const Entry e = readEntry(text);
        if (!e.readable())
            continue;
        boost::json::object line{{"productId", json::jstr(productId)}};
        if (e.quantity)
            line["countedQuantity"] = *e.quantity;
        else
            line["countedQuantity"] = nullptr;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Typed minus book, so a shortage is negative. A blank field gives no difference rather than minus
// the whole book quantity, because an uncounted item is not a missing one.
std::optional<double> lineDifference(const boost::json::object &line, const QString &entered)
{
    const std::optional<double> book = lineNumber(line, "expectedQuantity");
    const std::optional<double> typed = readEntry(entered).quantity;
    if (!book || !typed)
        return std::nullopt;
    // Rounding to thousandths removes binary noise: 1.3 typed against 1 on the books gives
    // 0.30000000000000004 before this step and 0.3 after it. The test for zero in lineNote()
    // relies on it.
    return std::round((*typed - *book) * 1000) / 1000;
}

// Chooses the text under an item's name. Without a difference there is no note, except on a
// finished sheet, where a line lacking a stored count is marked as not counted. A zero difference
// gives the grey "matches" note.
std::optional<LineNote> lineNote(const boost::json::object &line,
                                 const std::optional<QString> &entered,
                                 bool finished,
                                 const InventoryL &t)
{
    const std::optional<double> diff = entered ? lineDifference(line, *entered) : std::nullopt;
    if (!diff) {
        if (finished && !countedText(line))
            return LineNote{t.notCounted, NoteTone::Grey};
        return std::nullopt;
    }
    if (*diff == 0)
        return LineNote{t.matches, NoteTone::Grey};
    const bool surplus = *diff > 0;
    // A negative figure carries its own minus; "+" stays on the digits' left in Arabic too.
    const auto signedText = [surplus](const QString &figure) {
        return surplus ? signedMoney(QLatin1Char('+'), figure) : figure;
    };
    QString text
        = t.difference + QStringLiteral(": ")
          + unbroken(signedText(formatQty(*diff)) + QLatin1Char(' ') + textAt(line, "unit"));
    // The amount is added for a positive unit cost and takes its sign from the difference. With 10
    // on the books, 8 typed and a cost of 50, the note shows -2 with the unit, then the amount for
    // -100.
    const std::optional<double> cost = lineNumber(line, "costPerUnit");
    if (cost && *cost > 0)
        text += QStringLiteral(" · ")
                + unbroken(signedText(formatMoney(roundMinorUnits(*diff * *cost))));
    return LineNote{text, surplus ? NoteTone::Green : NoteTone::Red};
}

// Sums shortages and surpluses apart instead of netting them, so one cannot hide the other. It
// reads the counted quantities stored in the record, not the typed entries, and skips a line that
// lacks the book quantity, the count or the cost.
ValueBalance valueBalance(const QList<boost::json::object> &lines)
{
    ValueBalance b;
    for (const boost::json::object &line : lines) {
        const std::optional<double> book = lineNumber(line, "expectedQuantity");
        const std::optional<double> counted = lineNumber(line, "countedQuantity");
        const std::optional<double> cost = lineNumber(line, "costPerUnit");
        if (!book || !counted || !cost)
            continue;
        // Both totals are kept as positive figures. Two lines worth -100 and +30 give a shortage
        // of 100 and a surplus of 30; valueParts() puts the signs back for display.
        const double d = (*counted - *book) * *cost;
        if (d < 0)
            b.shortage -= d;
        else if (d > 0)
            b.surplus += d;
    }
    return b;
}

namespace {

// "Shortage: -…" and "Surplus: +…", each when it applies.
QStringList valueParts(const ValueBalance &balance, const InventoryL &t)
{
    QStringList parts;
    if (balance.shortage > 0)
        parts << t.shortage + QStringLiteral(": ")
                     + signedMoney(QLatin1Char('-'),
                                   formatMoney(roundMinorUnits(balance.shortage)));
    if (balance.surplus > 0)
        parts << t.surplus + QStringLiteral(": ")
                     + signedMoney(QLatin1Char('+'), formatMoney(roundMinorUnits(balance.surplus)));
    return parts;
}

} // namespace

QString valueText(const ValueBalance &balance, const InventoryL &t)
{
    return valueParts(balance, t).join(QStringLiteral(" · "));
}

// Puts the value totals and the number of uncounted items on lines of their own, then a blank line
// and the general warning. When there is nothing to report, the warning stands alone, without
// leading blank lines.
QString completionMessage(const QList<boost::json::object> &lines, const InventoryL &t)
{
    QStringList parts = valueParts(valueBalance(lines), t);
    int uncounted = 0;
    for (const boost::json::object &line : lines)
        if (!countedText(line))
            ++uncounted;
    if (uncounted > 0)
        parts << fill(t.itemsStayUnchanged, QStringLiteral("count"), QString::number(uncounted));
    if (parts.isEmpty())
        return t.completeWarning;
    return parts.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + t.completeWarning;
}

// Decides which buttons the footer offers. Managing stock is required for any of them, and undoing
// a completion needs a second permission on top. Before the first record has arrived there are no
// actions.
QList<CountAction> actionsFor(const std::optional<boost::json::object> &record,
                              const RosterUser &user)
{
    if (!record || !user.has(u"stock.manage"))
        return {};
    if (isOpen(*record))
        return {CountAction::Discard, CountAction::Save, CountAction::Complete};
    if (user.has(u"stock.count.reopen"))
        return {CountAction::Reopen};
    return {};
}

// ---- state ----

StockCountState::StockCountState(TovuApi api, RosterUser user, QString id, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_id(std::move(id))
{}

QList<boost::json::object> StockCountState::lines() const
{
    return m_record ? countLines(*m_record) : QList<boost::json::object>();
}

// No value means nothing was stored or typed for the product. An empty string means that its field
// was cleared, which buildLines() sends as null.
std::optional<QString> StockCountState::entry(const QString &productId) const
{
    for (const auto &[id, text] : m_entries)
        if (id == productId)
            return text;
    return std::nullopt;
}

// Emits updated, which makes the page schedule a rebuild. The page's own search field blocks this
// signal because it has already hidden the rows itself.
void StockCountState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit updated();
}

// Replaces the product's text in place or appends it, so a product has one entry and buildLines()
// sends the lines in the order they were first stored. It neither marks the sheet dirty nor
// signals, which is why loading uses it directly.
void StockCountState::putEntry(const QString &productId, const QString &text)
{
    for (auto &[id, kept] : m_entries)
        if (id == productId) {
            kept = text;
            return;
        }
    m_entries.append({productId, text});
}

// The path for text typed by the user. It emits entryChanged instead of updated, so a keystroke
// refreshes one note and does not rebuild the sheet around the field being edited.
void StockCountState::setEntry(const QString &productId, const QString &text)
{
    putEntry(productId, text);
    m_dirty = true;
    emit entryChanged(productId);
}

QString StockCountState::errorText(std::exception_ptr error) const
{
    return officeErrorText(error, inventoryL(this).noConnection);
}

// Without a question handler the answer is no, so an action that needs confirming does not run.
QCoro::Task<bool> StockCountState::ask(Question question, QString message)
{
    if (!m_ask)
        co_return false;
    // A coroutine lambda reads its captures from the closure object, so the handler must outlive
    // the wait. The local copy sits in this coroutine's frame and survives even if the state is
    // destroyed while the question is open.
    auto ask = m_ask;
    co_return co_await ask(question, std::move(message));
}

QCoro::Task<void> StockCountState::load()
{
    QPointer<StockCountState> self(this);
    // The load started last wins.
    const quint64 mine = ++m_loads;
    // The copies live in the coroutine's frame, so the pending request does not depend on members
    // of a state that may be destroyed meanwhile.
    const TovuApi api = m_api;
    const QString id = m_id;
    const QString userId = m_user.id;
    std::optional<boost::json::object> loaded;
    std::exception_ptr failure;
    try {
        boost::json::object record = co_await api.stockCountDetail(id, userId);
        requireLines(record);
        loaded = std::move(record);
    } catch (...) {
        // The failure is kept instead of being handled here, so that a failed load passes the same
        // check below as a successful one.
        failure = std::current_exception();
    }
    // Order matters: self must be tested before m_loads is read through it. If a second load
    // starts while the first is pending, m_loads goes from 1 to 2 and the first answer is dropped,
    // whether it brought a record or an error.
    if (!self || mine != self->m_loads)
        co_return;
    if (loaded) {
        showLoaded(std::move(*loaded));
    } else {
        m_error = errorText(failure);
        emit updated();
    }
}

// Takes the record over as the saved state. Stored counts replace the entries of their lines and
// the dirty flag is cleared, so this has to run after a save has been accepted, not before.
void StockCountState::showLoaded(boost::json::object record)
{
    // A load that succeeds supersedes an earlier failure's error view.
    m_error.reset();
    m_record = std::move(record);
    m_dirty = false;
    m_leaveFailed = false;
    for (const boost::json::object &line : countLines(*m_record))
        if (const std::optional<QString> counted = countedText(line))
            putEntry(textAt(line, "productId"), *counted);
    emit updated();
}

// Clears the error and signals before loading, so the error view can go while the new request is
// still running.
QCoro::Task<void> StockCountState::retry()
{
    m_error.reset();
    emit updated();
    co_await load();
}

// Sends the entries, either as a plain save or together with the completion, then reloads the
// record. It does not test the busy flag itself: leave() and complete() do so before calling it,
// and the footer disables its buttons while busy.
QCoro::Task<bool> StockCountState::save(bool complete)
{
    QPointer<StockCountState> self(this);
    if (!m_user.has(u"stock.manage"))
        co_return false;
    m_busy = true;
    emit updated();
    const TovuApi api = m_api;
    const QString id = m_id;
    const QString userId = m_user.id;
    boost::json::array lines = buildLines(m_entries);
    bool sent = false;
    try {
        if (complete)
            co_await api.completeStockCount(id, std::move(lines), userId);
        else
            co_await api.saveStockCountLines(id, std::move(lines), userId);
        sent = true;
    } catch (...) {
        if (self)
            emit self->failed(self->errorText(std::current_exception()));
    }
    if (!self)
        co_return false;
    // The reload happens while busy is still set, so the footer stays disabled until the stored
    // sheet is shown. The state can also go during this second wait, hence the repeated check of
    // self.
    if (sent) {
        co_await load();
        if (!self)
            co_return false;
    }
    m_busy = false;
    emit updated();
    // An accepted request is not enough: showLoaded() clears the dirty flag, so if the reload
    // after an edit fails, the flag stands and the answer is false.
    co_return sent && !m_dirty;
}

QCoro::Task<void> StockCountState::complete()
{
    QPointer<StockCountState> self(this);
    if (m_busy || !m_user.has(u"stock.manage"))
        co_return;
    // completionMessage() reads the counts from the record, not from the entries, so typed figures
    // have to be stored and reloaded before the message can include them.
    co_await save();
    if (!self || !m_record)
        co_return;
    const QString message = completionMessage(countLines(*m_record), inventoryL(this));
    const bool confirmed = co_await ask(Question::Complete, message);
    if (!self || !confirmed)
        co_return;
    // The completing request carries the lines once more, built again from the entries.
    co_await save(true);
}

QCoro::Task<void> StockCountState::reopen()
{
    QPointer<StockCountState> self(this);
    if (m_busy || !m_user.has(u"stock.manage"))
        co_return;
    const bool confirmed = co_await ask(Question::Reopen, inventoryL(this).undoWarning);
    if (!self || !confirmed)
        co_return;
    m_busy = true;
    emit updated();
    const TovuApi api = m_api;
    const QString id = m_id;
    const QString userId = m_user.id;
    bool done = false;
    try {
        co_await api.reopenStockCount(id, userId);
        done = true;
    } catch (...) {
        if (self)
            emit self->failed(self->errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (done) {
        co_await load();
        if (!self)
            co_return;
    }
    m_busy = false;
    emit updated();
}

// True tells the page to close the sheet. The busy flag is cleared only on the failure path, so
// the buttons stay disabled between a successful cancel request and the closing of the page.
QCoro::Task<bool> StockCountState::discard()
{
    QPointer<StockCountState> self(this);
    if (m_busy || !m_user.has(u"stock.manage"))
        co_return false;
    const bool confirmed = co_await ask(Question::Discard, inventoryL(this).discardWarning);
    if (!self || !confirmed)
        co_return false;
    m_busy = true;
    emit updated();
    const TovuApi api = m_api;
    const QString id = m_id;
    const QString userId = m_user.id;
    try {
        co_await api.cancelStockCount(id, userId);
        // Busy stays: the sheet goes.
        co_return true;
    } catch (...) {
        if (self)
            emit self->failed(self->errorText(std::current_exception()));
    }
    if (!self)
        co_return false;
    m_busy = false;
    emit updated();
    co_return false;
}

// Answers whether the page may close. A clean or finished sheet may go at once, a busy one may
// not. A dirty open sheet is saved first, and its first failed save keeps the page open; the next
// attempt asks whether to drop the entries. A successful load resets that.
QCoro::Task<bool> StockCountState::leave()
{
    QPointer<StockCountState> self(this);
    if (m_busy)
        co_return false;
    if (!m_dirty || !m_record || !isOpen(*m_record))
        co_return true;
    // Offline a dirty sheet could never be left: once its save failed, the user may drop the
    // entries instead.
    if (m_leaveFailed) {
        const bool drop = co_await ask(Question::LeaveUnsaved, QString());
        co_return self &&drop;
    }
    const bool saved = co_await save();
    if (!self)
        co_return false;
    if (!saved)
        m_leaveFailed = true;
    co_return saved;
}

} // namespace stockcount

// ---- the page -----------------------------------------------------------------------------------

using stockcount::CountAction;
using stockcount::StockCountState;

namespace {

// In the order of CountAction.
QList<OfficeActionLook<InventoryL>> actionLooks()
{
    return {
        {icons::close(), rgba(palette::Red), &InventoryL::discard},
        {icons::check(), std::nullopt, &InventoryL::save},
        {icons::checkCircleOutlined(), rgba(palette::Green), &InventoryL::complete},
        {stockIcons::history(), std::nullopt, &InventoryL::undoCompletion},
    };
}

QColor toneColor(stockcount::NoteTone tone)
{
    switch (tone) {
    case stockcount::NoteTone::Green:
        return rgba(palette::Green);
    case stockcount::NoteTone::Red:
        return rgba(palette::Red);
    case stockcount::NoteTone::Grey:
        break;
    }
    return rgba(palette::OfficeSecondary);
}

// Columns' shares: item, book quantity, counted quantity.
struct Shares
{
    int item;
    int book;
    int counted;
};
// The shares are stretch factors. With the book column, a narrow page splits 4:2:4, giving the
// count field 40 percent of the width before spacing, against 3 of 11 parts on a wide page.
Shares sharesFor(bool narrow)
{
    return narrow ? Shares{4, 2, 4} : Shares{5, 3, 3};
}

// The line under an item's name, one line high and laid out by hand: a keystroke changes its text
// without laying out the sheet's other lines again (its size asks nothing of the rows around it).
class NoteSlot final : public QWidget
{
public:
    // "Ag" is there for measuring: the slot takes its fixed height from that sample line and the
    // text is then cleared. The ignored horizontal policy keeps a long note from widening the item
    // column.
    NoteSlot()
        : m_note(new KitText(QStringLiteral("Ag"), 13, rgba(palette::OfficeSecondary), this))
    {
        m_note->setObjectName(QStringLiteral("stockCountNote"));
        m_note->setMaxLines(1);
        setFixedHeight(m_note->sizeHint().height());
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_note->setText(QString());
    }
    KitText *note() const { return m_note; }

protected:
    // There is no layout to place the label, so it has to follow the slot's size here.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_note->setGeometry(rect());
    }

private:
    KitText *m_note;
};

} // namespace

// Wires the state to the page: the question handler, the footer buttons and the three signals. The
// first rebuild and footer refresh run before any record is there, so both have to cope with an
// empty state.
StockCountDetailScreen::StockCountDetailScreen(TovuApi api,
                                               RosterUser user,
                                               QString id,
                                               QWidget *parent)
    : OfficeDetailPage(inventoryL(parent).stockCount, lcStockCount(), "stock count", parent)
    , m_state(new StockCountState(std::move(api), std::move(user), std::move(id), this))
{
    setObjectName(QStringLiteral("stockCountDetail"));
    QPointer<StockCountDetailScreen> self(this);
    m_state->setAsk([self](stockcount::Question q, QString message) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // Leaving with unsaved entries uses the shared discard question. The same value appears
        // again in the switch below, but does not reach it.
        if (q == stockcount::Question::LeaveUnsaved)
            co_return co_await confirmDiscardChanges(self.data());
        const InventoryL &t = inventoryL(self.data());
        ConfirmOptions o;
        o.danger = true;
        o.light = true;
        QString confirm;
        QString title;
        switch (q) {
        case stockcount::Question::Complete:
            confirm = t.complete;
            title = t.completeQuestion;
            // Cancelling is labelled as saving because complete() runs save() before it asks;
            // choosing it sends nothing further.
            o.cancelLabel = t.save;
            break;
        case stockcount::Question::Reopen:
            confirm = t.undoCompletion;
            title = t.undoQuestion;
            o.cancelLabel = t.keepCounting;
            break;
        case stockcount::Question::Discard:
        case stockcount::Question::LeaveUnsaved:
            confirm = t.discard;
            title = t.discardQuestion;
            o.cancelLabel = t.keepCounting;
            break;
        }
        co_return co_await confirmAction(self.data(), confirm, message, title, o);
    });

    m_actions = officeActionButtons(
        actionLooks(), inventoryL(this), QStringLiteral("stockCountAction"), [self](int index) {
            if (!self)
                return;
            const CountAction action = CountAction(index);
            if (action == CountAction::Discard) {
                // The lambda takes the page as a parameter instead of capturing it: parameters are
                // copied into the coroutine's frame, while captures would vanish with the
                // temporary closure at the first suspension.
                runInBackground(
                    [](QPointer<StockCountDetailScreen> s) -> QCoro::Task<void> {
                        if (!s)
                            co_return;
                        const bool gone = co_await s->m_state->discard();
                        if (s && gone)
                            if (Navigator *nav = Navigator::of(s))
                                nav->closeRoute(s.data());
                    }(self),
                    lcStockCount(),
                    "discard a stock count");
                return;
            }
            StockCountState *s = self->m_state;
            // Wraps save() because its result is a bool and a plain save from the button has no
            // use for it; failures are reported through the failed signal.
            if (action == CountAction::Save)
                return self->run([](StockCountState *s) -> QCoro::Task<void> {
                    co_await s->save();
                }(s));
            if (action == CountAction::Complete)
                return self->run(s->complete());
            self->run(s->reopen());
        });
    // The bar shows and hides its trailing part as a whole; which actions stand is the box's.
    addFooter({officeActionBox(m_actions, 8)});

    connect(m_state, &StockCountState::updated, this, [this] {
        scheduleRebuild();
        refreshFooter();
    });
    connect(m_state, &StockCountState::entryChanged, this, &StockCountDetailScreen::refreshNote);
    connect(m_state, &StockCountState::failed, this, [this](const QString &message) {
        toast(message, ToastKind::error);
    });
    rebuild();
    refreshFooter();
}

QCoro::Task<bool> StockCountDetailScreen::mayLeave()
{
    co_return co_await m_state->leave();
}

std::optional<QString> StockCountDetailScreen::loadError() const
{
    return m_state->error();
}

bool StockCountDetailScreen::hasDocument() const
{
    return m_state->record().has_value();
}

void StockCountDetailScreen::retry()
{
    run(m_state->retry());
}

void StockCountDetailScreen::load()
{
    run(m_state->load());
}

void StockCountDetailScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout changes at 600 pixels: 599 is narrow and 600 is wide. Only crossing that limit
    // schedules a rebuild, so ordinary resizing keeps the fields.
    const bool narrow = event->size().width() < 600;
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    scheduleRebuild();
}

// Asks the navigator to close the route instead of closing it directly. Both pointers are guarded
// and checked again inside the task, since either object may be gone by then.
void StockCountDetailScreen::back()
{
    if (m_state->busy())
        return;
    if (Navigator *nav = Navigator::of(this)) {
        runInBackground(
            [](QPointer<Navigator> n, QPointer<QWidget> route) -> QCoro::Task<void> {
                if (n && route)
                    co_await n->maybeCloseRoute(route.data());
            }(nav, this),
            lcStockCount(),
            "leave a stock count");
    }
}

void StockCountDetailScreen::relabel()
{
    const InventoryL &t = inventoryL(this);
    titleLabel()->setText(t.stockCount);
    relabelOfficeActions(m_actions, actionLooks(), t);
}

// The actions follow the last record, also over the error view; none works while busy.
void StockCountDetailScreen::refreshFooter()
{
    QList<int> offered;
    // The actions are passed as indexes into m_actions, which has the order of CountAction.
    for (const CountAction action : m_state->actions())
        offered << int(action);
    showOfficeActions(m_actions, offered, m_state->busy());
    if (BarButton *b = backButton())
        b->setEnabled(!m_state->busy());
}

BarButton *StockCountDetailScreen::actionButton(CountAction action) const
{
    return m_actions.value(int(action));
}

QList<BarButton *> StockCountDetailScreen::shownActions() const
{
    return shownOfficeActions(m_actions, this);
}

BarButton *StockCountDetailScreen::backButton() const
{
    auto *footer = findChild<OfficeFooterBar *>();
    return footer ? footer->backButton() : nullptr;
}

// Finds a field by the product id stored on it as a property. A row hidden by the search does not
// count as visible to the body, so its field is not returned.
QLineEdit *StockCountDetailScreen::entryField(const QString &productId) const
{
    for (QLineEdit *e : body()->findChildren<QLineEdit *>())
        if (e->property("productId").toString() == productId && e->isVisibleTo(body()))
            return e;
    return nullptr;
}

QString StockCountDetailScreen::lineNoteText(const QString &productId) const
{
    for (const auto &[id, note] : m_notes)
        if (id == productId && note && note->parentWidget()->isVisibleTo(body()))
            return note->text();
    return QString();
}

bool StockCountDetailScreen::showsBookColumn() const
{
    return m_state->record() && stockcount::hasBookQuantities(m_state->lines());
}

QStringList StockCountDetailScreen::documentTexts() const
{
    QStringList out;
    for (const KitText *k : body()->findChildren<KitText *>())
        if (k->isVisibleTo(body()) && !k->text().isEmpty())
            out << k->text();
    for (const StatusTag *s : body()->findChildren<StatusTag *>())
        if (s->isVisibleTo(body()))
            out << s->text();
    return out;
}

// Updates the note of one product from the record's line and the current entry. It returns quietly
// when there is no record or no note for the product. It is called while a row is being built and
// again after each edit.
void StockCountDetailScreen::refreshNote(const QString &productId)
{
    if (!m_state->record())
        return;
    const bool finished = !stockcount::isOpen(*m_state->record());
    KitText *note = nullptr;
    for (const auto &[id, shown] : m_notes)
        if (id == productId)
            note = shown;
    if (!note)
        return;
    // The record's own lines, read in place: a keystroke copies none of them.
    const auto *lines = m_state->record()->if_contains("lines");
    if (!lines || !lines->is_array())
        return;
    for (const boost::json::value &v : lines->get_array()) {
        const boost::json::object *found = v.if_object();
        if (!found || stockcount::textAt(*found, "productId") != productId)
            continue;
        const boost::json::object &line = *found;
        const std::optional<stockcount::LineNote> n
            = stockcount::lineNote(line, m_state->entry(productId), finished, inventoryL(this));
        // The whole slot is hidden, not just its text, so a row without a note does not keep an
        // empty line under the name.
        note->parentWidget()->setVisible(n.has_value());
        if (n) {
            note->setText(n->text);
            note->setColor(toneColor(n->tone));
        }
        return;
    }
}

// Builds one row: name with note, the optional book quantity, and the count field with its unit.
// The caller passes the same book and narrow values to all rows, so they line up with the header.
QWidget *StockCountDetailScreen::makeLineRow(const boost::json::object &line,
                                             bool book,
                                             bool finished,
                                             bool narrow)
{
    const Shares shares = sharesFor(narrow);
    const QString productId = stockcount::textAt(line, "productId");
    const QString unit = stockcount::textAt(line, "unit");
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("stockCountLine"));
    auto *r = new QHBoxLayout(row);
    r->setContentsMargins(16, 10, 16, 10);
    r->setSpacing(8);

    auto *item = new QWidget;
    auto *i = new QVBoxLayout(item);
    i->setContentsMargins(0, 0, 0, 0);
    i->setSpacing(2);
    auto *name = new KitText(stockcount::textAt(line, "name"), 15, rgba(palette::OfficeText));
    name->setWrap(true);
    name->setMaxLines(0);
    i->addWidget(name);
    auto *slot = new NoteSlot;
    KitText *note = slot->note();
    i->addWidget(slot);
    // The note has to be registered before refreshNote() runs at the end of this method, because
    // that is where it is looked up.
    m_notes.append({productId, note});
    // The cells ignore their own preferred width, so the stretch factors alone divide the row and
    // a long name cannot push its columns out of line with other rows.
    item->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    r->addWidget(item, shares.item);

    if (book) {
        const std::optional<double> expected = stockcount::lineNumber(line, "expectedQuantity");
        auto *bookText
            = new KitText(expected ? formatQty(*expected) + QLatin1Char(' ') + unit : QString(),
                          15,
                          rgba(palette::OfficeSecondary));
        bookText->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        bookText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        r->addWidget(bookText, shares.book);
    }

    auto *counted = new QWidget;
    auto *c = new QHBoxLayout(counted);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    c->addStretch(1);
    auto *field = new QLineEdit(m_state->entry(productId).value_or(QString()));
    field->setProperty("productId", productId);
    field->setFixedWidth(110);
    field->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Counting is for those who manage the stock; anyone else reads the sheet.
    const bool fixed = finished || !m_state->user().has(u"stock.manage");
    field->setReadOnly(fixed);
    if (!fixed) {
        QPointer<StockCountState> s(m_state);
        // textEdited reports typing by the user but not text set by the program, so filling the
        // field from the stored entry does not mark the sheet dirty.
        connect(field, &QLineEdit::textEdited, this, [s, productId](const QString &text) {
            if (s)
                s->setEntry(productId, text);
        });
        // Clearing by program does not emit textEdited, so the empty entry is stored explicitly.
        // Without that, the old figure would come back on the next rebuild and be sent with the
        // next save.
        clearFieldSuffix(field, [s, field, productId] {
            field->clear();
            if (s)
                s->setEntry(productId, QString());
        });
    }
    c->addWidget(field);
    // The units share one width, so that the fields stand in one column.
    auto *unitText = new KitText(unit, 13, rgba(palette::OfficeSecondary));
    unitText->setFixedWidth(36);
    unitText->setMaxLines(1);
    c->addWidget(unitText);
    counted->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    r->addWidget(counted, shares.counted);
    refreshNote(productId);
    return row;
}

// Builds the sheet from the loaded record. The record is dereferenced unchecked, so this may run
// only when hasDocument() is true.
QWidget *StockCountDetailScreen::makeDocument()
{
    const boost::json::object &record = *m_state->record();
    const InventoryL &t = inventoryL(this);
    const QList<boost::json::object> lines = stockcount::countLines(record);
    const bool open = stockcount::isOpen(record);
    const bool book = stockcount::hasBookQuantities(lines);
    m_notes.clear();

    auto *block = new QWidget;
    auto *b = new QVBoxLayout(block);
    b->setContentsMargins(16, 14, 16, 10);
    b->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *startedBy = new KitText(stockcount::fill(t.startedBy,
                                                   QStringLiteral("name"),
                                                   stockcount::textAt(record, "startedByName")),
                                  15,
                                  rgba(palette::OfficeText));
    startedBy->setWeight(QFont::DemiBold);
    startedBy->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(startedBy, 1);
    auto *badge = new StatusTag(open ? t.inProgress : t.completed,
                                rgba(open ? palette::Yellow : palette::Green));
    badge->setLook(StatusTagLook::Soft);
    head->addWidget(badge);
    b->addLayout(head);
    // An open sheet explains that book quantities are hidden, while a finished one with book
    // quantities shows its value totals. If there is no shortage or surplus, the text is empty and
    // no label is added.
    QString under;
    if (open)
        under = t.bookQuantitiesHidden;
    else if (book)
        under = stockcount::valueText(stockcount::valueBalance(lines), t);
    if (!under.isEmpty()) {
        auto *hint = new KitText(under, 13, rgba(palette::OfficeSecondary));
        hint->setObjectName(QStringLiteral("stockCountUnder"));
        hint->setWrap(true);
        hint->setMaxLines(0);
        b->addWidget(hint);
    }

    // The header takes its shares from the same function and width flag as the rows; differing
    // values would shift the headings away from their columns.
    const Shares shares = sharesFor(m_narrow);
    QList<TableColumn> heads{{t.item, shares.item, Qt::AlignLeading}};
    if (book)
        heads << TableColumn{t.onTheBooks, shares.book, Qt::AlignTrailing};
    heads << TableColumn{t.counted, shares.counted, Qt::AlignTrailing};
    QWidget *header = officeDocumentHeader(block, heads);

    QList<QWidget *> rows;
    // Pairs each row with its item name so the search can match names without going back to the
    // record. The closure below holds its own copy of the list, which outlives this method.
    QList<QPair<QWidget *, QString>> named;
    for (const boost::json::object &line : lines) {
        QWidget *row = makeLineRow(line, book, !open, m_narrow);
        named.append({row, stockcount::textAt(line, "name")});
        rows << row;
    }
    // The search hides rows without building the sheet anew, so that the field keeps its focus.
    const auto applyQuery = [named](const QString &query) {
        for (const auto &[row, name] : named)
            row->setVisible(officeSearchMatch(query, {name}));
    };
    applyQuery(m_state->query());
    ListBodyOptions o;
    o.wide = true;
    QPointer<StockCountState> s(m_state);
    o.onSearch = [s, applyQuery](const QString &query) {
        applyQuery(query);
        if (s) {
            // The query is stored so that the next rebuild can restore it, but its updated signal
            // is held back: it would schedule a rebuild and replace the search field during
            // typing.
            const QSignalBlocker quiet(s);
            s->setQuery(query);
        }
    };
    OfficeListBody *body = officeListBody({officeListPanel(rows, header)}, o);
    applyOfficeLook(body);
    if (OfficeSearchField *search = body->searchField())
        search->setText(m_state->query());
    return body;
}

// Drops the note pointers before the old widgets go. makeDocument() fills the list again, and
// until then refreshNote() finds no note and does nothing.
void StockCountDetailScreen::aboutToRebuild()
{
    m_notes.clear();
}

} // namespace tovu
