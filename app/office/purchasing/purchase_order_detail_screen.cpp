/*
 * Loads one purchase order, shows it as a document with its lines and total, and runs the steps
 * its status allows. Free functions turn the JSON record into texts, table columns and the
 * dialogs' starting values, and turn the typed values back into a request body. The state object
 * holds the record and the busy and changed flags; an action asks its question through a callback
 * the page sets, sends one request, then loads the record again. Its updated signal makes the page
 * redraw the document and the footer. The dialogs only collect values and never send anything
 * themselves.
 */
#include "purchase_order_detail_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "date_time_picker.h"
#include "expiry_date_field.h"
#include "format.h"
#include "i18n.h"
#include "i18n/purchase_orders_l10n.h"
#include "i18n/stock_expiry_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_list_view.h"
#include "office_report_kit.h"
#include "purchase_orders_screen.h"
#include "stock_value.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>

namespace tovu {

// The date picker's failures are logged here, and the page hands the same category to its base
// class.
Q_LOGGING_CATEGORY(lcPurchaseOrder, "tovu.office.purchasing")

namespace purchasing {

namespace {

// An absent key gives a null pointer, which is passed on as it is, so callers have a single "no
// number" case to handle: the empty optional.
std::optional<double> numberAt(const boost::json::object &o, std::string_view key)
{
    return json::finiteNumber(o.if_contains(key));
}

// A text member as text; another kind in its text form; absent or null as the empty text.
QString shownText(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (!v || v->is_null())
        return QString();
    if (v->is_string())
        return json::qstr(v->get_string());
    return json::toText(*v);
}

// A record the page can show: a text status, a supplier object and a list of lines. The server
// always sends them; an answer without them is treated as a malformed one.
void requireShowable(const boost::json::object &record)
{
    // Throwing puts a malformed answer on the same path as a failed request in load(): the error
    // text is set and an earlier record stays.
    const auto *status = record.if_contains("status");
    const auto *supplier = record.if_contains("supplier");
    const auto *lines = record.if_contains("lines");
    if (!status || !status->is_string() || !supplier || !supplier->is_object() || !lines
        || !lines->is_array())
        throw JsonTypeError("purchaseOrder: status, supplier and lines are required");
}

} // namespace

// The received quantity wins as soon as it is present, even when it is 0: a line ordered as 10 and
// received as 0 counts as 0 in its amount and in the total.
double lineQty(const boost::json::object &line)
{
    if (const std::optional<double> received = numberAt(line, "receivedQuantity"))
        return *received;
    return numberAt(line, "quantity").value_or(0);
}

// No value means the cost is unknown, which is not the same as 0. A cost of 0 brings up the price
// columns and is shown; a missing one leaves its cells empty.
std::optional<double> lineUnitCost(const boost::json::object &line)
{
    return numberAt(line, "unitCost");
}

// Rounds before formatting, so `places` is the most decimals a text can have. Callers use 3 for
// quantities, 2 for a price in the table and 4 for a cost that will be edited.
QString shownTo(double value, int places)
{
    return groupDigits(fmtNum(round(value, places)));
}

QString moneyText(double wholeUnits)
{
    return formatMoney(roundMinorUnits(wholeUnits * 100));
}

// One line with a value is enough to switch a column on for the whole table; the other lines then
// show an empty cell in it.
DocumentColumns documentColumns(const QList<boost::json::object> &lines)
{
    DocumentColumns c;
    for (const boost::json::object &line : lines) {
        c.received = c.received || numberAt(line, "receivedQuantity").has_value();
        c.costs = c.costs || lineUnitCost(line).has_value();
    }
    return c;
}

// None when no line has a cost. Otherwise a line without one adds 0: 3 at 2.5 plus 4 of unknown
// cost gives 7.5. Rounding happens once, on the sum, so three amounts of 0.334, each shown as
// 0.33, total 1.00 and not 0.99.
std::optional<QString> documentTotal(const QList<boost::json::object> &lines)
{
    if (!documentColumns(lines).costs)
        return std::nullopt;
    double sum = 0;
    for (const boost::json::object &line : lines)
        sum += lineQty(line) * lineUnitCost(line).value_or(0);
    return moneyText(sum);
}

// Elements that are not objects are skipped, so an index into the result need not be the index in
// the record's array. A missing list gives an empty result.
QList<boost::json::object> orderLines(const boost::json::object &record)
{
    QList<boost::json::object> out;
    if (const auto *lines = record.if_contains("lines"); lines && lines->is_array())
        for (const auto &v : lines->get_array())
            if (v.is_object())
                out << v.get_object();
    return out;
}

// Only the "created by" line is unconditional. Every other line is dropped when its text is empty,
// so no label is left standing without a value.
QStringList orderBlockLines(const boost::json::object &record, const PurchaseOrdersL &t)
{
    QStringList out;
    if (const QString number = docNumber(record, t); !number.isEmpty())
        out << number;
    out << fmt(t.createdBy, {{QStringLiteral("name"), recordText(record, "createdByName")}});
    // The labels are references into `t`, not copies, so this array must not outlive the texts it
    // was built from.
    const std::pair<const QString &, std::string_view> times[]
        = {{t.draft, "createdAt"}, {t.ordered, "orderedAt"}, {t.receivedStatus, "receivedAt"}};
    for (const auto &[label, key] : times)
        if (const QString at = fmtDate(record.if_contains(key)); !at.isEmpty())
            out << label + QStringLiteral(": ") + at;
    if (const QString invoice = invoiceText(record, t); !invoice.isEmpty())
        out << t.supplierInvoice + QStringLiteral(": ") + invoice;
    if (const QString note = recordText(record, "note"); !note.isEmpty())
        out << note;
    return out;
}

// The getters stored in the columns run later, when cells are drawn, so they capture by value or
// nothing. Whether the optional columns exist is decided here once for the whole list. With costs
// the amount must stay the last column, because makeDocument() aligns the total with the last one.
QList<OfficeListColumn> documentTableColumns(const QObject *context,
                                             const QList<boost::json::object> &lines)
{
    const PurchaseOrdersL &t = purchaseOrdersL(context);
    const DocumentColumns shown = documentColumns(lines);
    QList<OfficeListColumn> columns;
    OfficeListColumn name{t.ingredient, 5, Qt::AlignLeading, [](const boost::json::object &line) {
                              return shownText(line, "name");
                          }};
    // Copied into the getter below, which outlives this call.
    const QString bestBefore = stockExpiryL(context).bestBefore;
    name.note = [bestBefore](const boost::json::object &line) -> QString {
        const auto *at = line.if_contains("expiresAt");
        if (!at || !at->is_string())
            return QString();
        QString text = bestBefore;
        text += QLatin1Char(' ');
        text += fmtDay(json::qstr(at->get_string()));
        return text;
    };
    columns << name;
    columns << OfficeListColumn{
        t.quantity, 3, Qt::AlignTrailing, [](const boost::json::object &line) {
            QString text = shownTo(numberAt(line, "quantity").value_or(0), 3);
            text += QLatin1Char(' ');
            text += shownText(line, "unit");
            return text;
        }};
    if (shown.received) {
        OfficeListColumn received{
            t.receivedColumn, 2, Qt::AlignTrailing, [](const boost::json::object &line) {
                // A line without a received quantity gets an empty cell, while a received 0 is
                // written out as a number.
                const std::optional<double> q = numberAt(line, "receivedQuantity");
                return q ? shownTo(*q, 3) : QString();
            }};
        received.ink = [](const boost::json::object &) -> std::optional<QColor> {
            return rgba(palette::Green);
        };
        columns << received;
    }
    // The amount multiplies lineQty(), the received quantity if there is one, by the unrounded
    // cost. Ordered 10, received 8 at 2.5 gives 20. With a cost of 0.126 and a quantity of 100 the
    // price cell shows 0.13, yet the amount is 12.60.
    if (shown.costs) {
        columns << OfficeListColumn{
            t.price, 3, Qt::AlignTrailing, [](const boost::json::object &line) {
                const std::optional<double> cost = lineUnitCost(line);
                return cost ? shownTo(*cost, 2) : QString();
            }};
        columns << OfficeListColumn{
            t.amount, 3, Qt::AlignTrailing, [](const boost::json::object &line) {
                const std::optional<double> cost = lineUnitCost(line);
                return cost ? moneyText(lineQty(line) * *cost) : QString();
            }};
    }
    return columns;
}

// A status without a case below falls through to the empty list, so a new status offers nothing
// until it is added here. A missing record or a user without suppliers.manage ends the same way.
QList<OrderAction> actionsFor(const std::optional<boost::json::object> &record,
                              const RosterUser &user)
{
    if (!record || !user.has(u"suppliers.manage"))
        return {};
    // The raw status: an unknown one reads as a draft on the badge but offers nothing.
    const QString status = recordText(*record, "status");
    if (status == QLatin1String("draft"))
        return {OrderAction::Send, OrderAction::Receive, OrderAction::Cancel};
    if (status == QLatin1String("ordered"))
        return {OrderAction::Receive, OrderAction::Cancel};
    if (status == QLatin1String("received"))
        return {OrderAction::EditInvoice};
    return {};
}

// The stored date is read as an ISO day. When it is absent or unreadable, `today` takes its place,
// so the dialog has a date to show and to send.
InvoiceValues invoiceValuesFor(const boost::json::object &record, QDate today)
{
    InvoiceValues v;
    v.number = recordText(record, "invoiceNumber");
    const QDate day = QDate::fromString(recordText(record, "invoiceDate"), Qt::ISODate);
    v.date = day.isValid() ? day : today;
    return v;
}

// The number is trimmed because editInvoice() trims it before sending: blanks added at its ends do
// not count as an unsaved change.
QVariant invoiceSnapshot(const InvoiceValues &values)
{
    return QVariantList{values.number.trimmed(), values.date};
}

// Each received quantity starts at the ordered one, so a complete delivery needs no typing. The
// values become texts, which receiptLines() parses again later. The best-before date is left
// unset.
ReceiveValues receiveValuesFor(const boost::json::object &record, QDate today)
{
    ReceiveValues v;
    v.invoice = invoiceValuesFor(record, today);
    for (const boost::json::object &line : orderLines(record)) {
        ReceiveLine r;
        r.productId = recordText(line, "productId");
        r.name = shownText(line, "name");
        r.unit = shownText(line, "unit");
        r.quantity = shownTo(numberAt(line, "quantity").value_or(0), 3);
        if (const std::optional<double> cost = lineUnitCost(line))
            r.cost = shownTo(*cost, 4);
        v.lines << r;
    }
    return v;
}

// All or nothing: the first line whose quantity or cost does not parse, or is below 0, makes the
// whole result none. A quantity of 0 is accepted and sent, for an item that did not arrive.
std::optional<boost::json::array> receiptLines(const ReceiveValues &values)
{
    boost::json::array out;
    for (const ReceiveLine &line : values.lines) {
        const std::optional<double> quantity = parseNum(line.quantity);
        if (!quantity || *quantity < 0)
            return std::nullopt;
        // An empty cost is left out of the body instead of being sent as 0. Quantity "0" with no
        // cost gives just productId and a receivedQuantity of 0. A cost that was typed but cannot
        // be read refuses the receipt.
        std::optional<double> cost;
        if (!line.cost.trimmed().isEmpty()) {
            cost = parseNum(line.cost);
            if (!cost || *cost < 0)
                return std::nullopt;
        }
        boost::json::object body{{"productId", json::jstr(line.productId)},
                                 {"receivedQuantity", *quantity}};
        if (cost)
            body["unitCost"] = *cost;
        if (line.bestBefore && line.bestBefore->isValid())
            body["expiresAt"] = json::jstr(expiryDayKey(*line.bestBefore));
        out.push_back(std::move(body));
    }
    return out;
}

// Compares texts, not numbers, so changing "5" to "5.0" counts as an edit. Lines are told apart by
// position alone, which is enough because the dialog neither adds, removes nor reorders them.
QVariant receiveSnapshot(const ReceiveValues &values)
{
    QVariantList lines;
    for (const ReceiveLine &line : values.lines)
        lines << QVariant(QVariantList{line.quantity.trimmed(),
                                       line.cost.trimmed(),
                                       line.bestBefore ? QVariant(*line.bestBefore) : QVariant()});
    return QVariantList{values.invoice.number.trimmed(), values.invoice.date, lines};
}

// ---- state --------------------------------------------------------------------------------------

PurchaseOrderDetailState::PurchaseOrderDetailState(TovuApi api,
                                                   RosterUser user,
                                                   QString id,
                                                   QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_id(std::move(id))
    , m_today([] { return QDate::currentDate(); })
{}

// Takes an exception_ptr so that it serves both inside a catch block and after it, where load()
// has kept the failure.
QString PurchaseOrderDetailState::errorText(std::exception_ptr error) const
{
    return officeErrorText(error, purchaseOrdersL(this).noConnection);
}

// While one action runs, none is offered. Actions that open a dialog ask this twice, before the
// dialog and after it, because the record or the busy flag can change while the user is deciding.
bool PurchaseOrderDetailState::actionOffered(OrderAction action) const
{
    return !m_busy && actions().contains(action);
}

QCoro::Task<void> PurchaseOrderDetailState::load()
{
    // The object can be destroyed while the request is pending. After the wait nothing of `this`
    // may be touched until `self` has been checked.
    QPointer<PurchaseOrderDetailState> self(this);
    // The load started last wins.
    const quint64 mine = ++m_loads;
    // Copied before the wait: these locals live in the coroutine's frame and stay valid even if
    // the object goes.
    const TovuApi api = m_api;
    const QString id = m_id;
    const QString userId = m_user.id;
    std::optional<boost::json::object> loaded;
    std::exception_ptr failure;
    try {
        boost::json::object record = co_await api.purchaseOrderDetail(id, userId);
        // Checked before it is stored, so a malformed answer cannot replace a record that is
        // already shown.
        requireShowable(record);
        loaded = std::move(record);
    } catch (...) {
        failure = std::current_exception();
    }
    // If a second load starts while the first waits, m_loads becomes 2 and the first resumes with
    // 1: its outcome is dropped, whether it succeeded or failed.
    if (!self || mine != self->m_loads)
        co_return;
    // A failure leaves the earlier record in place, and a success does not reset the error;
    // clearing it is the job of retry().
    if (loaded)
        m_record = std::move(loaded);
    else
        m_error = errorText(failure);
    emit updated();
}

// The error is cleared and announced before the request starts, so listeners redraw without it
// while the answer is awaited.
QCoro::Task<void> PurchaseOrderDetailState::retry()
{
    m_error.reset();
    emit updated();
    co_await load();
}

// Runs one action at a time; a second call while busy returns without a signal. The busy flag
// stays set through the reload as well, so the buttons do not work again until the new status has
// arrived. A failed call is announced and does not reload.
QCoro::Task<void> PurchaseOrderDetailState::runAction(Call call)
{
    QPointer<PurchaseOrderDetailState> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    emit updated();
    bool done = false;
    try {
        co_await call();
        done = true;
    } catch (...) {
        // The request may fail after the object has gone; both the text lookup and the signal need
        // it alive.
        if (self)
            emit self->failed(self->errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (done) {
        // Set before the reload, so the page still reports a change to its opener when the action
        // succeeded but the reload did not.
        m_changed = true;
        // load() catches the failure of its own request, so the busy flag below is cleared in that
        // case too.
        co_await load();
        if (!self)
            co_return;
    }
    m_busy = false;
    emit updated();
}

// Binds the request to this order and user and runs it through runAction(), which adds the busy
// flag, the error signal and the reload.
QCoro::Task<void> PurchaseOrderDetailState::send(Request request)
{
    const TovuApi api = m_api;
    const QString id = m_id;
    const QString userId = m_user.id;
    // A lambda that is a coroutine reaches its captures through the closure object, so the closure
    // must live until the call ends. runAction() takes it by value and keeps it in its own frame
    // for that long.
    Call call = [api, id, userId, request]() -> QCoro::Task<void> {
        co_await request(api, id, userId);
    };
    co_await runAction(std::move(call));
}

// Asks the user nothing, so there is no wait between the check and the request and one check is
// enough.
QCoro::Task<void> PurchaseOrderDetailState::markOrdered()
{
    if (!actionOffered(OrderAction::Send))
        co_return;
    Request request
        = [](const TovuApi &api, const QString &id, const QString &userId) -> QCoro::Task<void> {
        co_await api.markPurchaseOrderOrdered(id, userId);
    };
    co_await send(std::move(request));
}

QCoro::Task<void> PurchaseOrderDetailState::cancel()
{
    QPointer<PurchaseOrderDetailState> self(this);
    if (!actionOffered(OrderAction::Cancel))
        co_return;
    // Without a confirm callback the order is cancelled straight away.
    if (m_confirmCancel) {
        // The copy stays in this frame while the question is open, so the running callback does
        // not depend on the member.
        Confirm confirm = m_confirmCancel;
        const bool confirmed = co_await confirm();
        // The order may have been reloaded with another status, or another action may have
        // started, while the question was open; a "yes" to an outdated question is dropped.
        if (!self || !confirmed || !self->actionOffered(OrderAction::Cancel))
            co_return;
    }
    Request request
        = [](const TovuApi &api, const QString &id, const QString &userId) -> QCoro::Task<void> {
        co_await api.cancelPurchaseOrder(id, userId);
    };
    co_await self->send(std::move(request));
}

// Prefills from the record, asks, checks again that the action is still offered, then sends.
// Without a callback to ask with, nothing happens, unlike cancel(), which can go on without one.
QCoro::Task<void> PurchaseOrderDetailState::editInvoice()
{
    QPointer<PurchaseOrderDetailState> self(this);
    if (!actionOffered(OrderAction::EditInvoice) || !m_askInvoice)
        co_return;
    const InvoiceValues start = invoiceValuesFor(*m_record, m_today());
    AskInvoice ask = m_askInvoice;
    const std::optional<InvoiceValues> values = co_await ask(start);
    if (!self || !values || !self->actionOffered(OrderAction::EditInvoice))
        co_return;
    // Nothing is checked: an empty number goes as an empty text, and a date always goes.
    const QString number = values->number.trimmed();
    const QString day = expiryDayKey(values->date);
    Request request
        = [number,
           day](const TovuApi &api, const QString &id, const QString &userId) -> QCoro::Task<void> {
        co_await api.updatePurchaseOrderInvoice(id, number, day, userId);
    };
    co_await self->send(std::move(request));
}

// Follows the same steps as editInvoice(), with the typed lines turned into a request body between
// the answer and the request.
QCoro::Task<void> PurchaseOrderDetailState::receive()
{
    QPointer<PurchaseOrderDetailState> self(this);
    if (!actionOffered(OrderAction::Receive) || !m_askReceipt)
        co_return;
    const ReceiveValues start = receiveValuesFor(*m_record, m_today());
    AskReceipt ask = m_askReceipt;
    const std::optional<ReceiveValues> values = co_await ask(start);
    if (!self || !values || !self->actionOffered(OrderAction::Receive))
        co_return;
    // ReceiveDialog::save() has already refused values that do not parse. With another callback in
    // its place, such an answer ends the action here, without a request or a message.
    std::optional<boost::json::array> lines = receiptLines(*values);
    if (!lines)
        co_return;
    const QString number = values->invoice.number.trimmed();
    const QString day = expiryDayKey(values->invoice.date);
    const boost::json::array body = std::move(*lines);
    Request request = [number, day, body](const TovuApi &api,
                                          const QString &id,
                                          const QString &userId) -> QCoro::Task<void> {
        co_await api.receivePurchaseOrder(id, body, number, day, userId);
    };
    co_await self->send(std::move(request));
}

// ---- dialogs ------------------------------------------------------------------------------------

namespace {

// A caption in grey on one line over a field that takes the whole width.
QWidget *captioned(const QString &caption, QWidget *field)
{
    // The box has no parent yet; the caller gives it one. The caption has to remain its only
    // direct KitText child, because setCaption() finds it by type.
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto *text = new KitText(caption, 13, rgba(palette::OfficeSecondary));
    text->setMaxLines(1);
    // With its width ignored, a long caption cannot make the box wider than its field needs.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(text);
    l->addWidget(field);
    return box;
}

// The caption of a box made by captioned().
void setCaption(QWidget *box, const QString &caption)
{
    // Only direct children are searched, since a field inside the box may contain texts of its
    // own.
    if (auto *text = box->findChild<KitText *>(QString(), Qt::FindDirectChildrenOnly))
        text->setText(caption);
}

// The labels of a dialog's buttons (made by officeDialogButtons).
void relabelButtons(QWidget *buttons, const QString &cancel, const QString &main)
{
    // These object names are the link to the buttons; one that is not found is skipped. The
    // dialogs look up their main button by the same name.
    const std::pair<const char *, QString> labels[]
        = {{"tovuDialogCancel", cancel}, {"tovuDialogMain", main}};
    for (const auto &[name, label] : labels)
        if (auto *b = buttons->findChild<KitButton *>(QString::fromLatin1(name)))
            b->setLabel(label);
}

// The formatter is a child of the field and is destroyed with it. The keyboard hint does not
// restrict the input, and receiptLines() parses the text again before anything is sent.
QLineEdit *numberField(const QString &text, const char *name)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setValidator(new GroupedNumberFormatter(field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    field->setText(text);
    return field;
}

// fmtDay reads a day key, not a QDate, hence the detour through expiryDayKey().
QString dayShown(QDate date)
{
    return fmtDay(expiryDayKey(date));
}

// Rearranges a box of two or three parts as its width crosses `breakpoint`.
void reflow(QWidget *owner, bool oneRow, const QList<QWidget *> &row, QWidget *under)
{
    // A widget holds one layout at a time, so the old one has to go first. Deleting it leaves the
    // placed widgets alive as children of `owner`, ready to be placed again.
    delete owner->layout();
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    for (QWidget *w : row)
        line->addWidget(w, 1);
    // `under` joins the row as a further equal share, or takes the full width below it when the
    // box is narrow.
    if (oneRow && under)
        line->addWidget(under, 1);
    outer->addLayout(line);
    if (!oneRow && under)
        outer->addWidget(under);
}

} // namespace

// A constructor cannot reach a subclass's arrange(), so each subclass calls arrange(false) at the
// end of its own setup, and the first resize then decides by width.
RowOrStack::RowOrStack(int breakpoint, QWidget *parent)
    : QWidget(parent)
    , m_breakpoint(breakpoint)
{}

void RowOrStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool oneRow = event->size().width() >= m_breakpoint;
    // Only a crossing rearranges: with a breakpoint of 460, going from 500 to 470 does nothing,
    // and going on to 450 stacks the parts. m_arranged lets the first event through whatever its
    // width.
    if (m_arranged && oneRow == m_oneRow)
        return;
    m_arranged = true;
    m_oneRow = oneRow;
    // Put off to the event loop because arrange() deletes the layout, and this event may come from
    // a layout still handing out sizes. m_oneRow is read when the call runs, so after two quick
    // crossings both calls use the latest state.
    QTimer::singleShot(0, this, [self = QPointer<RowOrStack>(this)] {
        if (self)
            self->arrange(self->m_oneRow);
    });
}

// A picked date is not stored here directly. It goes to `onPicked`, whose owner keeps it and calls
// setDate() to show it, so the owner's copy and the field change together.
InvoiceFields::InvoiceFields(InvoiceValues values,
                             std::function<void(QDate)> onPicked,
                             QWidget *parent)
    : RowOrStack(420, parent)
    , m_value(values.date)
    , m_onPicked(std::move(onPicked))
{
    setObjectName(QStringLiteral("poInvoiceFields"));
    const PurchaseOrdersL &t = purchaseOrdersL(this);
    m_number = new QLineEdit(values.number);
    m_number->setObjectName(QStringLiteral("po-invoice-number"));
    // This applies to the text already in the field as well, so a stored number of more than 64
    // characters is cut when the dialog opens.
    m_number->setMaxLength(64);
    m_number->setPlaceholderText(t.optional);
    QPointer<InvoiceFields> self(this);
    m_date = new OfficePickerField(dayShown(m_value), icons::calendar(), [self] {
        if (self)
            self->pickDate();
    });
    m_date->setObjectName(QStringLiteral("po-invoice-date"));
    m_numberBox = captioned(t.supplierInvoiceNumber, m_number);
    m_numberBox->setParent(this);
    m_dateBox = captioned(t.invoiceDate, m_date);
    m_dateBox->setParent(this);
    arrange(false);
    kit_texts::onLocaleChange(this, [this] {
        const PurchaseOrdersL &t = purchaseOrdersL(this);
        setCaption(m_numberBox, t.supplierInvoiceNumber);
        setCaption(m_dateBox, t.invoiceDate);
        m_number->setPlaceholderText(t.optional);
    });
}

// Only shows the date and does not call m_onPicked, so the owner can call it from that very
// callback without a loop.
void InvoiceFields::setDate(QDate date)
{
    m_value = date;
    m_date->setValue(dayShown(date));
}

void InvoiceFields::pickDate()
{
    // The guard pointer is a parameter, not a capture: parameters are copied into the coroutine's
    // frame, while this temporary lambda is gone once the statement ends, with the picker still
    // open.
    [](QPointer<InvoiceFields> self) -> QCoro::Task<void> {
        // Nobody awaits this task, so a failure has to be caught and logged here.
        try {
            if (!self)
                co_return;
            const QDate initial = self->m_value;
            const QDate first(2020, 1, 1);
            const QDate last(2100, 1, 1);
            // The qualified name is needed because the member function of the same name would be
            // found first.
            const std::optional<QDate> picked
                = co_await tovu::pickDate(self.data(), initial, first, last);
            if (self && picked && self->m_onPicked)
                self->m_onPicked(*picked);
        } catch (const std::exception &e) {
            qCWarning(lcPurchaseOrder) << "invoice date picker failed:" << e.what();
        }
    }(QPointer<InvoiceFields>(this));
}

// The two boxes are children of this widget and survive the change of layout; only their
// arrangement is made anew.
void InvoiceFields::arrange(bool oneRow)
{
    delete layout();
    QBoxLayout *l = oneRow ? static_cast<QBoxLayout *>(new QHBoxLayout(this))
                           : static_cast<QBoxLayout *>(new QVBoxLayout(this));
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(m_numberBox, 1);
    if (oneRow) {
        // On one row the date keeps this width and the number takes the rest.
        m_dateBox->setFixedWidth(190);
    } else {
        // setFixedWidth() sets both the minimum and the maximum, so both are undone here;
        // otherwise the date would stay 190 wide in the stacked form.
        m_dateBox->setMinimumWidth(0);
        m_dateBox->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    l->addWidget(m_dateBox, oneRow ? 0 : 1);
}

namespace {

// The dialog's guard and buttons around its content; the cancel button asks the guard to leave.
QWidget *guarded(QWidget *dialog,
                 QWidget *content,
                 QWidget *buttons,
                 FormSnapshot snapshot,
                 std::function<void()> save)
{
    auto *body = new OfficeDialogBody(content, buttons);
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        std::move(snapshot),
        [save]() -> FormSave {
            // save() itself closes the dialog or shows what is wrong, so the task has nothing to
            // wait for.
            return [save]() -> QCoro::Task<void> {
                save();
                co_return;
            };
        },
        body);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    return guard;
}

QWidget *dialogButtons(QWidget *dialog, const QString &mainLabel, std::function<void()> main)
{
    QPointer<QWidget> self(dialog);
    return officeDialogButtons(dialog,
                               purchaseOrdersL(dialog).cancel,
                               std::move(main),
                               mainLabel,
                               OfficeDialogButtonsOptions{.onCancel = [self] {
                                   if (self)
                                       requestModalBack(self.data());
                               }});
}

} // namespace

// The date lives in m_date and the number only in its field; values() joins them. The guard
// compares snapshots built from values(), so a change to either one counts as unsaved.
InvoiceDialog::InvoiceDialog(InvoiceValues values, QWidget *parent)
    : QWidget(parent)
    , m_date(values.date)
{
    setObjectName(QStringLiteral("poInvoiceDialog"));
    QPointer<InvoiceDialog> self(this);
    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    m_fields = new InvoiceFields(
        values,
        [self](QDate date) {
            if (!self)
                return;
            self->m_date = date;
            self->m_fields->setDate(date);
        },
        content);
    l->addWidget(m_fields);
    l->addStretch(1);
    applyOfficeLook(content);
    m_buttons = dialogButtons(this, purchaseOrdersL(this).saveInvoice, [self] {
        if (self)
            self->save();
    });
    guarded(
        this,
        content,
        m_buttons,
        [self] { return self ? invoiceSnapshot(self->values()) : QVariant(); },
        [self] {
            if (self)
                self->save();
        });
    kit_texts::onLocaleChange(this, [this] {
        const PurchaseOrdersL &t = purchaseOrdersL(this);
        relabelButtons(m_buttons, t.cancel, t.saveInvoice);
    });
    m_fields->numberField()->setFocus();
}

// The number is returned as typed; editInvoice() and the snapshot each trim it.
InvoiceValues InvoiceDialog::values() const
{
    return InvoiceValues{m_fields->numberField()->text(), m_date};
}

QWidget *InvoiceDialog::saveButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogMain"));
}

// Accepts any input, an empty number included. The value must have the type that
// openInvoiceDialog() names in its showOfficeDialog call.
void InvoiceDialog::save()
{
    closeModalWith(this, values());
}

// The quantity and the cost are read from their fields on demand, while the date is reported
// through `onDate` at each choice, since its field is replaced every time.
ReceiveLineBlock::ReceiveLineBlock(const ReceiveLine &line,
                                   std::function<void(std::optional<QDate>)> onDate,
                                   QWidget *parent)
    : RowOrStack(460, parent)
    , m_date(line.bestBefore)
    , m_onDate(std::move(onDate))
{
    setObjectName(QStringLiteral("poReceiveLine"));
    const PurchaseOrdersL &t = purchaseOrdersL(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *name = new KitText(line.name, 15, rgba(palette::OfficeText));
    name->setWeight(QFont::DemiBold);
    name->setWrap(true);
    name->setMaxLines(2);
    column->addWidget(name);
    m_quantity = numberField(line.quantity, "poReceivedQuantity");
    m_cost = numberField(line.cost, "poUnitCost");
    m_quantityBox = captioned(t.receivedColumn + QStringLiteral(", ") + line.unit, m_quantity);
    m_costBox = captioned(fmt(t.pricePerUnit, {{QStringLiteral("unit"), line.unit}}), m_cost);
    // A lasting holder for the date field, so replacing the field leaves the caption and the
    // arrangement alone.
    m_dateSlot = new QWidget;
    auto *slot = new QVBoxLayout(m_dateSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_dateBox = captioned(stockExpiryL(this).bestBefore, m_dateSlot);
    auto *fields = new QWidget(this);
    fields->setObjectName(QStringLiteral("poReceiveFields"));
    // arrange() finds the widget to lay out as the parent of m_quantityBox, so the boxes must have
    // been moved into `fields` before it is called.
    for (QWidget *w : {m_quantityBox, m_costBox, m_dateBox})
        w->setParent(fields);
    column->addWidget(fields);
    placeDate();
    arrange(false);
    // The locale callback runs long after `line`, a reference, may have gone, so it needs its own
    // copy of the unit.
    const QString unit = line.unit;
    kit_texts::onLocaleChange(this, [this, unit] {
        const PurchaseOrdersL &t = purchaseOrdersL(this);
        setCaption(m_quantityBox, t.receivedColumn + QStringLiteral(", ") + unit);
        setCaption(m_costBox, fmt(t.pricePerUnit, {{QStringLiteral("unit"), unit}}));
        setCaption(m_dateBox, stockExpiryL(this).bestBefore);
    });
}

// Changes this block only. The dialog learns of a date through m_onDate, which the field's
// callback calls after this.
void ReceiveLineBlock::setBestBefore(std::optional<QDate> date)
{
    m_date = date;
    placeDate();
}

// The date field is made anew for each choice.
void ReceiveLineBlock::placeDate()
{
    // This can run from the old field's own callback, so deleting it at once would destroy an
    // object whose code is still running. It is hidden because it would otherwise show beside the
    // new one until it is deleted.
    if (m_bestBefore) {
        m_bestBefore->hide();
        m_bestBefore->deleteLater();
    }
    QPointer<ReceiveLineBlock> self(this);
    m_bestBefore = new ExpiryDateField(
        m_date,
        [self](std::optional<QDate> date) {
            if (!self)
                return;
            self->setBestBefore(date);
            if (self->m_onDate)
                self->m_onDate(date);
        },
        false,
        m_dateSlot);
    m_dateSlot->layout()->addWidget(m_bestBefore);
}

// Narrow, the quantity and the price still share a row and the date goes below them; wide, all
// three stand side by side in equal shares.
void ReceiveLineBlock::arrange(bool oneRow)
{
    reflow(m_quantityBox->parentWidget(), oneRow, {m_quantityBox, m_costBox}, m_dateBox);
}

// m_values keeps the dates and the fixed data of each line, while the typed texts stay in the
// fields until values() collects them.
ReceiveDialog::ReceiveDialog(ReceiveValues values, QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
{
    setObjectName(QStringLiteral("poReceiveDialog"));
    const PurchaseOrdersL &t = purchaseOrdersL(this);
    QPointer<ReceiveDialog> self(this);
    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // Made under the content, so that their texts are read in the dialog's language.
    m_invoice = new InvoiceFields(
        m_values.invoice,
        [self](QDate date) {
            if (!self)
                return;
            self->m_values.invoice.date = date;
            self->m_invoice->setDate(date);
        },
        content);
    l->addWidget(m_invoice);
    l->addSpacing(16);
    auto *hint = new KitText(t.checkAgainstInvoice, 13, rgba(palette::OfficeSecondary));
    hint->setObjectName(QStringLiteral("poReceiveHint"));
    hint->setWrap(true);
    hint->setMaxLines(0);
    l->addWidget(hint);
    l->addSpacing(12);
    for (int i = 0; i < m_values.lines.size(); ++i) {
        if (i > 0)
            l->addSpacing(16);
        // Block i belongs to line i for the dialog's whole life: m_values.lines is never resized
        // or reordered after this, which keeps the captured index right.
        auto *block = new ReceiveLineBlock(
            m_values.lines.at(i),
            [self, i](std::optional<QDate> d) {
                if (self)
                    self->m_values.lines[i].bestBefore = d;
            },
            content);
        m_blocks << block;
        l->addWidget(block);
    }
    l->addSpacing(4);
    m_error = new KitText(QString(), 13, rgba(palette::Red));
    m_error->setObjectName(QStringLiteral("poReceiveError"));
    m_error->setWrap(true);
    m_error->setMaxLines(0);
    m_error->hide();
    l->addWidget(m_error);
    // What the content does not need stays below it.
    l->addStretch(1);
    applyOfficeLook(content);
    m_buttons = dialogButtons(this, t.receive, [self] {
        if (self)
            self->save();
    });
    guarded(
        this,
        content,
        m_buttons,
        [self] { return self ? receiveSnapshot(self->values()) : QVariant(); },
        [self] {
            if (self)
                self->save();
        });
    kit_texts::onLocaleChange(this, [this, hint] {
        const PurchaseOrdersL &t = purchaseOrdersL(this);
        hint->setText(t.checkAgainstInvoice);
        // The text is empty until a save was refused, so only an error that was actually raised is
        // translated again.
        if (!m_error->text().isEmpty())
            m_error->setText(t.enterQuantityOrZero);
        relabelButtons(m_buttons, t.cancel, t.receive);
    });
}

// Starts from a copy of m_values, which brings the ids and dates, and lays the current field texts
// over it. The loop stops at the shorter of the two lists.
ReceiveValues ReceiveDialog::values() const
{
    ReceiveValues v = m_values;
    v.invoice.number = m_invoice->numberField()->text();
    for (int i = 0; i < m_blocks.size() && i < v.lines.size(); ++i) {
        v.lines[i].quantity = m_blocks.at(i)->quantityField()->text();
        v.lines[i].cost = m_blocks.at(i)->costField()->text();
    }
    return v;
}

QString ReceiveDialog::errorText() const
{
    // isVisibleTo() asks whether the label itself was hidden, so the answer is right even when the
    // dialog is not on screen.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

QWidget *ReceiveDialog::receiveButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogMain"));
}

// The parsed lines serve only as a check here; receive() builds them again from the values the
// dialog closes with. When they are refused, the dialog stays open with everything that was typed.
void ReceiveDialog::save()
{
    const ReceiveValues v = values();
    if (!receiptLines(v)) {
        // Stays until the dialog closes.
        m_error->setText(purchaseOrdersL(this).enterQuantityOrZero);
        m_error->show();
        return;
    }
    closeModalWith(this, v);
}

QCoro::Task<std::optional<InvoiceValues>> openInvoiceDialog(QWidget *context, InvoiceValues values)
{
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [values](QWidget *dialog) -> QWidget * {
        return new InvoiceDialog(values, dialog);
    };
    ModalTitle title = [](const QWidget *c) {
        return purchaseOrdersL(c).editInvoice;
    };
    // Awaiting here, rather than handing the inner task back, keeps the builder and the title in
    // this frame until the dialog is closed.
    co_return co_await showOfficeDialog<InvoiceValues>(context, builder, title, 520);
}

QCoro::Task<std::optional<ReceiveValues>> openReceiveDialog(QWidget *context, ReceiveValues values)
{
    ModalBuilder builder = [values](QWidget *dialog) -> QWidget * {
        return new ReceiveDialog(values, dialog);
    };
    ModalTitle title = [](const QWidget *c) {
        return purchaseOrdersL(c).receiveDeliveryTitle;
    };
    // The type given here has to match the value ReceiveDialog::save() closes with.
    co_return co_await showOfficeDialog<ReceiveValues>(context, builder, title, 560, 0.85);
}

} // namespace purchasing

// ---- the page -----------------------------------------------------------------------------------

namespace {

using purchasing::OrderAction;

namespace poIcons {

// The points of the four icons lie between 3 and 21.5 on both axes; another icon should keep to
// that range to match them in size.
KitIcon send()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            icons::outline(p, c, 1.9);
            QPainterPath plane;
            plane.moveTo(3, 11);
            plane.lineTo(21, 3);
            plane.lineTo(14, 21);
            plane.lineTo(11, 13);
            plane.closeSubpath();
            p.drawPath(plane);
            // The fold, from the notch of the outline to its tip.
            p.drawLine(QPointF(11, 13), QPointF(21, 3));
        },
        true);
}

KitIcon parcel()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        QPainterPath box;
        box.moveTo(12, 3);
        box.lineTo(20, 7);
        box.lineTo(20, 17);
        box.lineTo(12, 21);
        box.lineTo(4, 17);
        box.lineTo(4, 7);
        box.closeSubpath();
        p.drawPath(box);
        // The three edges that meet at the front corner (12, 11) turn the outline into a box.
        p.drawLine(QPointF(4, 7), QPointF(12, 11));
        p.drawLine(QPointF(20, 7), QPointF(12, 11));
        p.drawLine(QPointF(12, 11), QPointF(12, 21));
        // The tape runs between the midpoints of two opposite edges of the lid: (8, 5) is halfway
        // from (4, 7) to (12, 3), and (16, 9) halfway from (20, 7) to (12, 11).
        p.drawLine(QPointF(8, 5), QPointF(16, 9));
    });
}

KitIcon cancel()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        // Each end is 6 away from the centre on both axes, about 8.49 in a straight line, so the
        // stroke ends on the circle of radius 8.5.
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
    });
}

KitIcon editNote()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        p.drawLine(QPointF(4, 6), QPointF(14, 6));
        p.drawLine(QPointF(4, 10), QPointF(14, 10));
        // Shorter than the two lines above, to leave room for the pen, which starts at x = 12.
        p.drawLine(QPointF(4, 14), QPointF(9, 14));
        QPainterPath pen;
        pen.moveTo(12, 20);
        pen.lineTo(12.5, 17);
        pen.lineTo(19, 10.5);
        pen.lineTo(21.5, 13);
        pen.lineTo(15, 19.5);
        pen.closeSubpath();
        p.drawPath(pen);
    });
}

} // namespace poIcons

// In the order of OrderAction.
QList<OfficeActionLook<PurchaseOrdersL>> actionLooks()
{
    // Positions are converted to and from the enum by plain casts, so a value inserted into
    // OrderAction needs its entry at the same place here, or buttons would run the wrong action.
    return {
        {poIcons::send(), std::nullopt, &PurchaseOrdersL::sendToSupplier},
        {poIcons::parcel(), rgba(palette::AccentBlue), &PurchaseOrdersL::receiveDelivery},
        {poIcons::cancel(), rgba(palette::Red), &PurchaseOrdersL::cancelOrder},
        {poIcons::editNote(), std::nullopt, &PurchaseOrdersL::editInvoice},
    };
}

// The supplier's name with the status badge beside it.
QWidget *supplierLine(const boost::json::object &record, const PurchaseOrdersL &t)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    // Stays empty when the supplier has no text name: requireShowable() asks for the supplier
    // object but not for its name.
    QString name;
    if (const auto *supplier = record.if_contains("supplier"); supplier && supplier->is_object())
        if (const auto *n = supplier->get_object().if_contains("name"); n && n->is_string())
            name = json::qstr(n->get_string());
    auto *title = new KitText(name, 18, rgba(palette::OfficeText));
    title->setObjectName(QStringLiteral("poSupplierName"));
    title->setWeight(QFont::Bold);
    title->setWrap(true);
    title->setMaxLines(2);
    l->addWidget(title, 0);
    const purchasing::PurchaseOrderStatus status = purchasing::orderStatus(record);
    l->addWidget(
        purchasing::statusBadge(status, purchasing::statusLabel(status, t)), 0, Qt::AlignVCenter);
    // Takes up the spare width, which keeps the badge right beside the name instead of at the far
    // edge.
    l->addStretch(1);
    return row;
}

} // namespace

// The title is looked up through `parent` because this widget does not exist yet while its base is
// being constructed.
PurchaseOrderDetailScreen::PurchaseOrderDetailScreen(TovuApi api,
                                                     RosterUser user,
                                                     QString id,
                                                     QWidget *parent)
    : OfficeDetailPage(
        purchaseOrdersL(parent).purchaseOrder, lcPurchaseOrder(), "purchase order", parent)
    , m_state(new purchasing::PurchaseOrderDetailState(
          std::move(api), std::move(user), std::move(id), this))
{
    setObjectName(QStringLiteral("purchaseOrderDetail"));
    QPointer<PurchaseOrderDetailScreen> self(this);
    // The state reaches its dialogs only through this callback and the two after it, so it knows
    // nothing of widgets and can be run with other answers.
    m_state->setConfirmCancel([self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const PurchaseOrdersL &t = purchaseOrdersL(self.data());
        ConfirmOptions options;
        options.cancelLabel = t.cancel;
        options.danger = true;
        options.light = true;
        co_return co_await confirmAction(
            self.data(), t.cancelOrder, t.cannotBeUndone, t.cancelOrderQuestion, options);
    });
    m_state->setAskInvoice([self](purchasing::InvoiceValues values)
                               -> QCoro::Task<std::optional<purchasing::InvoiceValues>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await purchasing::openInvoiceDialog(self.data(), std::move(values));
    });
    m_state->setAskReceipt([self](purchasing::ReceiveValues values)
                               -> QCoro::Task<std::optional<purchasing::ReceiveValues>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await purchasing::openReceiveDialog(self.data(), std::move(values));
    });

    m_actions = officeActionButtons(
        actionLooks(), purchaseOrdersL(this), QStringLiteral("poAction"), [self](int index) {
            if (!self)
                return;
            purchasing::PurchaseOrderDetailState *s = self->m_state;
            switch (OrderAction(index)) {
            case OrderAction::Send:
                return self->run(s->markOrdered());
            case OrderAction::Receive:
                return self->run(s->receive());
            case OrderAction::Cancel:
                return self->run(s->cancel());
            case OrderAction::EditInvoice:
                break;
            }
            self->run(s->editInvoice());
        });
    const QList<QWidget *> trailing(m_actions.begin(), m_actions.end());
    addFooter(trailing);

    // One signal serves every change: busy set or cleared, a record, an error. The footer is
    // refreshed directly, so the buttons stop working as soon as an action begins.
    connect(m_state, &purchasing::PurchaseOrderDetailState::updated, this, [this] {
        scheduleRebuild();
        refreshFooter();
    });
    // A failed action only shows a message and leaves the document as it is; a failed load is
    // reported through loadError() instead.
    connect(m_state,
            &purchasing::PurchaseOrderDetailState::failed,
            this,
            [this](const QString &message) { toast(message, ToastKind::error); });
    // No record is present yet, so the footer starts without actions.
    rebuild();
    refreshFooter();
}

std::optional<QString> PurchaseOrderDetailScreen::loadError() const
{
    return m_state->error();
}

// A record kept from an earlier load counts too, even when the latest load failed.
bool PurchaseOrderDetailScreen::hasDocument() const
{
    return m_state->record().has_value();
}

void PurchaseOrderDetailScreen::retry()
{
    run(m_state->retry());
}

void PurchaseOrderDetailScreen::load()
{
    run(m_state->load());
}

bool PurchaseOrderDetailScreen::changed() const
{
    return m_state->hasChanged();
}

// Renames only the title and the buttons; the document's own texts are read when makeDocument()
// builds it.
void PurchaseOrderDetailScreen::relabel()
{
    const PurchaseOrdersL &t = purchaseOrdersL(this);
    titleLabel()->setText(t.purchaseOrder);
    relabelOfficeActions(m_actions, actionLooks(), t);
}

// The page closes with true once any action has succeeded, so whoever opened it can tell that the
// order changed.
void PurchaseOrderDetailScreen::leave()
{
    closeWith(m_state->hasChanged());
}

// The buttons of the last record's status, also over the error view; none works while busy.
void PurchaseOrderDetailScreen::refreshFooter()
{
    // The numbers are positions in m_actions, which follows the order of the enum.
    QList<int> offered;
    for (const OrderAction action : m_state->actions())
        offered << int(action);
    showOfficeActions(m_actions, offered, m_state->busy());
}

QList<BarButton *> PurchaseOrderDetailScreen::shownActions() const
{
    return shownOfficeActions(m_actions, this);
}

BarButton *PurchaseOrderDetailScreen::actionButton(OrderAction action) const
{
    // value() gives null for a position outside the list.
    return m_actions.value(int(action));
}

OfficeListView *PurchaseOrderDetailScreen::linesView() const
{
    // Looked up by name each time, as every rebuild makes a new view; null while no document is
    // shown. The name is the one makeDocument() sets.
    return body()->findChild<OfficeListView *>(QStringLiteral("poLines"));
}

// Needs a record, which it reads without a check; hasDocument() tells whether there is one.
QWidget *PurchaseOrderDetailScreen::makeDocument()
{
    const boost::json::object &record = *m_state->record();
    const PurchaseOrdersL &t = purchaseOrdersL(this);
    const QList<boost::json::object> lines = purchasing::orderLines(record);

    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("poOrderBlock"));
    auto *b = new QVBoxLayout(block);
    b->setContentsMargins(16, 14, 16, 10);
    b->setSpacing(4);
    b->addWidget(supplierLine(record, t));
    addOfficeDocumentLines(b, purchasing::orderBlockLines(record, t));
    // The header, the rows and the total row all take their widths from this one list, which keeps
    // them aligned.
    const QList<OfficeListColumn> columns = purchasing::documentTableColumns(this, lines);
    QWidget *header = officeDocumentHeader(block, officeTableHeads(columns));

    const auto [model, view] = officeDocumentLines(columns, lines);
    m_model = model;
    view->setObjectName(QStringLiteral("poLines"));
    view->setAccessibleName(t.lines);
    QList<QWidget *> panelRows{view};
    if (const std::optional<QString> total = purchasing::documentTotal(lines)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("poTotal"));
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(16, 12, 16, 12);
        r->setSpacing(0);
        // The label spans every column but the last. With a received column that is 5 + 3 + 2 + 3
        // = 13 parts against 3 for the amount; without it, 11 against 3. A total exists only when
        // there are costs, so the last column is the amount.
        int before = 0;
        for (int i = 0; i + 1 < columns.size(); ++i)
            before += columns.at(i).flex;
        auto *label = new KitText(t.total, 15, rgba(palette::OfficeText));
        auto *amount = new KitText(*total, 15, rgba(palette::OfficeText));
        amount->setObjectName(QStringLiteral("poTotalAmount"));
        for (KitText *k : {label, amount}) {
            k->setWeight(QFont::Bold);
            k->setMaxLines(1);
            // With the text widths ignored, the row is divided by the shares alone and the sum
            // stands under the amounts.
            k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        r->addWidget(label, before);
        r->addWidget(amount, columns.last().flex);
        panelRows << row;
    }
    ListBodyOptions o;
    o.wide = true;
    return officeListBody({officeListPanel(panelRows, header)}, o);
}

} // namespace tovu
