/*
 * Shows the receipts of a shift, reopens one for a printed copy and makes refunds that can wait in
 * an outbox when the server cannot be reached. ReceiptsScreen draws what ReceiptsState holds and
 * rebuilds when changed() brings a different snapshot; its buttons start the state's coroutines.
 * ReceiptsState asks its questions through ReceiptsPrompts, which WidgetReceiptsPrompts answers
 * with dialogs, so the flow itself touches no widgets. The rows come from lists kept in
 * OfflineStore, with refunds still queued taken off their totals. The screen may close during a
 * wait, so the coroutines check for that before they go on with it.
 */
#include "receipts_screen.h"

#include "receipt_rows_view.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "money_rules.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "order_total.h"
#include "printer.h"
#include "printer_receipt.h"
#include "printer_settings.h"
#include "printer_words.h"
#include "receipt_copy.h"
#include "slip_view.h"
#include "sync_views.h"
#include "theme.h"
#include "till_hooks.h"
#include "till_order_panel.h"
#include "tovu_toast.h"
#include "uuid.h"

#include "i18n/offline_ops_l10n.h"
#include "i18n/tools_l10n.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcReceipts, "tovu.receipts")

namespace tovu {

namespace {

using boost::json::object;

OfflineStore &store()
{
    return OfflineStore::instance();
}

QString lang()
{
    return formattingLanguage();
}

QString currency()
{
    // Read from the menu on each call, so it is empty until the store has a menu.
    const auto &menu = store().menu();
    return menu ? menu->currency : QString();
}

QString textOf(const object &o, std::string_view key)
{
    return receiptText(o, key).value_or(QString());
}

// The refunds a row was lowered by on this device.
QStringList loweredBy(const object &row)
{
    QStringList out;
    // refund() writes this list in the same step in which it lowers the kept row's total. A
    // missing list means that nothing has been taken off yet.
    const auto it = row.find("loweredBy");
    if (it == row.end() || !it->value().is_array())
        return out;
    for (const auto &v : it->value().get_array())
        if (v.is_string())
            out.append(json::qstr(v.get_string()));
    return out;
}

// A refund waiting in the outbox: its client id and its total.
struct QueuedRefund
{
    QString clientUuid;
    qint64 total = 0;
};
using QueuedRefunds = QHash<QString, QList<QueuedRefund>>;

// The refunds waiting in the outbox by the order they refund, read in one pass over it.
QueuedRefunds queuedRefundsByOrder()
{
    QueuedRefunds out;
    // An order can have several refunds waiting, so each order id maps to a list.
    for (const object &entry : store().outbox())
        if (textOf(entry, "_kind") == QLatin1String("refund"))
            out[textOf(entry, "orderId")].append(
                {textOf(entry, "clientUuid"), receiptAmount(entry, "total")});
    return out;
}

// The row with the refunds of its order that wait in the outbox and that it does not know yet
// taken off its total.
object withQueuedRefunds(object row, const QueuedRefunds &queued)
{
    if (queued.isEmpty())
        return row;
    const auto waiting = queued.constFind(textOf(row, "id"));
    if (waiting == queued.constEnd())
        return row;
    // A refund named in the row's own marks is already off its total, and taking it off again
    // would count it twice. With a total of 4000 that already lacks refund A of 1000, and an
    // unmarked refund B of 500 waiting, the row becomes 3500.
    const QStringList known = loweredBy(row);
    qint64 sum = 0;
    for (const QueuedRefund &refund : *waiting)
        if (!known.contains(refund.clientUuid))
            sum = addMoney(sum, refund.total);
    // Written only when something was taken off, so a row without a total is not given one and an
    // untouched row still compares equal in showStored.
    if (sum != 0)
        row["total"] = subtractMoney(receiptAmount(row, "total"), sum);
    return row;
}

QString moneyWithCurrency(qint64 amount)
{
    return QString(formatMoney(amount) + QLatin1Char(' ') + currency()).trimmed();
}

// The refund's paper record on the device's receipt printer, when one is set up; the printer's
// message when printing failed. The refund stands either way.
QCoro::Task<std::optional<QString>> printRefund(RefundSlip slip)
{
    const PrinterSettings settings = co_await PrinterSettings::load();
    // No printer set up gives the same answer as a successful print: there is nothing to tell the
    // cashier.
    if (!settings.configured())
        co_return std::nullopt;
    try {
        co_await ReceiptPrinter::printLines(settings, refundSlipLines(slip, int(settings.width)));
    } catch (const PrinterException &e) {
        co_return e.message;
    }
    co_return std::nullopt;
}

void logFailure(const char *what)
{
    // Rethrows the exception being handled to learn its type, so this may be called only from
    // inside a catch block; elsewhere the bare throw ends the program.
    try {
        throw;
    } catch (const std::exception &e) {
        qCWarning(lcReceipts) << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcReceipts) << what << "failed";
    }
}

} // namespace

// ---- State -------------------------------------------------------------------------------------

ReceiptsState::ReceiptsState(TovuApi api,
                             RosterUser user,
                             std::shared_ptr<ReceiptsPrompts> prompts,
                             QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_prompts(std::move(prompts))
{
    // A refund delivered or queued elsewhere changes what the rows show.
    connect(&store(), &OfflineStore::changed, this, [this] {
        // Acts only once rows are on show. Until then load() decides when the first ones appear,
        // and a store change must not get ahead of it.
        if (const std::optional<QString> shift = shownShiftId(); shift && m_rows)
            showStored(rowsListName(*shift));
    });
}

QString ReceiptsState::rowsListName(const QString &shiftId)
{
    // The store key of a shift's rows. load, refund and the store handler all have to build it
    // here, or a refund would lower a list that nobody shows. The key of a single receipt's copy
    // differs from it by one letter in the prefix.
    return QStringLiteral("receipts.") + shiftId;
}

QString ReceiptsState::copyListName(const QString &orderId)
{
    return QStringLiteral("receipt.") + orderId;
}

FiscalLine ReceiptsState::fiscalLine(const QString &status, const QString &language)
{
    const ToolsL &t = toolsL(language);
    if (status == QLatin1String("sent"))
        return {FiscalState::Sent, t.fiscalSent};
    if (status == QLatin1String("pending"))
        return {FiscalState::Pending, t.fiscalQueued};
    if (status == QLatin1String("failed"))
        return {FiscalState::Failed, t.fiscalFailed};
    // A status without wording of its own is shown as it came, set into a general phrase.
    return {FiscalState::Other, fmt(t.fiscalStatus, {{QStringLiteral("s"), status}})};
}

RefundPad ReceiptsState::refundPad(qint64 remainder)
{
    RefundPad pad;
    pad.remainder = remainder;
    // The pad takes whole units while money counts hundredths, so the maximum is rounded up: 1250
    // gives 1349 / 100 = 13, and 1200 gives 1299 / 100 = 12. Rounding down would leave the last 50
    // out of reach. refund() turns the typed number back into money through amountFor.
    pad.max = remainder > 0 ? (remainder + 99) / 100 : 0;
    pad.initial = pad.max;
    return pad;
}

bool ReceiptsState::canQueue()
{
    // Without a menu the capability is unknown and counts as absent.
    const auto &menu = store().menu();
    return menu && menu->capabilities.offlineOps;
}

qint64 ReceiptsState::queuedRefunds(const QString &orderId)
{
    // Sums the order's waiting refunds whether or not the row is marked with them, unlike
    // withQueuedRefunds. The result is taken off the server's total, which includes none of them.
    qint64 sum = 0;
    for (const QueuedRefund &refund : queuedRefundsByOrder().value(orderId))
        sum = addMoney(sum, refund.total);
    return sum;
}

bool ReceiptsState::retryOffered() const
{
    // True exactly when shownShiftId() has a value, that is, when load() would have something to
    // fetch.
    return m_chosenShiftId || store().shiftId();
}

std::optional<QString> ReceiptsState::shownShiftId() const
{
    // A shift picked from the history goes before the one that is open.
    if (m_chosenShiftId)
        return m_chosenShiftId;
    return store().shiftId();
}

void ReceiptsState::showStored(const QString &name)
{
    std::optional<JsonList> stored = store().cachedList(name);
    // Nothing kept under this name leaves m_rows as it is; if it was unset, the screen goes on
    // showing its loading state.
    if (!stored)
        return;
    // The outbox read once for every row (a shift has thousands).
    const QueuedRefunds queued = queuedRefundsByOrder();
    JsonList rows;
    rows.reserve(stored->size());
    // Walks the kept list backwards, so the row stored last is shown first. The list is a local
    // copy, which is why its rows can be moved out.
    for (auto it = stored->rbegin(); it != stored->rend(); ++it)
        rows.push_back(withQueuedRefunds(std::move(*it), queued));
    // The fetched list as it was kept keeps the rows shown.
    if (m_rows && *m_rows == rows)
        return;
    // Reached only when the rows differ. Each replacement raises the revision, which the screen
    // compares instead of the rows; raising it for equal rows would rebuild the list and lose the
    // scroll position.
    m_rows = std::move(rows);
    ++m_rowsRevision;
    emit changed();
}

QCoro::Task<> ReceiptsState::load()
{
    const std::optional<QString> shift = shownShiftId();
    if (!shift) {
        m_error = Error::ShiftNotOpen;
        emit changed();
        co_return;
    }
    const QString name = rowsListName(*shift);
    // The old error goes before the kept rows are shown. changed() is emitted below even when
    // showStored found nothing new, so that a message on screen gives way while the fetch runs.
    m_error.reset();
    showStored(name);
    emit changed();
    QPointer<ReceiptsState> self(this);
    const QString shiftId = *shift, userId = m_user.id;
    // The closure is a coroutine and reads its captured ids from the lambda object, so that object
    // is a named local which lasts through the wait for refreshList.
    const OfflineStore::ListCall fetch
        = [shiftId, userId](TovuApi api) -> QCoro::Task<boost::json::array> {
        co_return co_await api.shiftOrders(shiftId, userId);
    };
    // The store tells of every change it takes (the fetched list when it differs from the kept
    // one, a refund queued meanwhile); without one the rows shown stay as they are.
    auto touched = std::make_shared<bool>(false);
    // The flag is shared between this coroutine and the connection, so it stays valid whichever of
    // them ends first.
    const QMetaObject::Connection watch
        = connect(&store(), &OfflineStore::changed, this, [touched] { *touched = true; });
    const bool fetched = co_await store().refreshList(name, fetch);
    // Done before the check on self, so that the watch ends on each path after the fetch.
    // Disconnecting a connection that is already gone does no harm.
    QObject::disconnect(watch);
    if (!self || !shown())
        co_return;
    if (shownShiftId() != shiftId)
        co_return; // another shift was picked meanwhile
    // The constructor's handler ignores store changes while m_rows is unset, so the first rows
    // ever fetched are put on show here.
    if (*touched || !m_rows)
        showStored(name);
    // A failed fetch counts as an error only when there is no kept list to fall back on.
    if (!fetched && !store().cachedList(name))
        m_error = Error::NoConnection;
    emit changed();
}

QCoro::Task<> ReceiptsState::pickOtherShift()
{
    QPointer<ReceiptsState> self(this);
    // Unset means that the history could not be fetched, while an empty list means that there are
    // no shifts. The picker has a different message for each.
    std::optional<JsonList> history;
    try {
        const boost::json::array list = co_await m_api.shiftHistory(m_user.id);
        JsonList rows;
        for (const auto &v : list)
            if (v.is_object())
                rows.push_back(v.get_object());
        history = std::move(rows);
    } catch (...) {
        logFailure("shift history");
    }
    if (!self || !shown())
        co_return;
    const std::optional<QString> id = co_await m_prompts->pickShift(std::move(history));
    // Closing the picker without a choice leaves the shown shift and its rows as they were.
    if (!self || !shown() || !id)
        co_return;
    m_chosenShiftId = *id;
    // The former shift's rows are dropped before loading, so they are not shown under the newly
    // picked shift. load() puts kept rows in their place at once if there are some.
    m_rows.reset();
    ++m_rowsRevision;
    emit changed();
    co_await load();
}

bool ReceiptsState::back()
{
    // False tells the caller that no picked shift was being viewed, and the screen then closes
    // itself. Otherwise going back means returning to the open shift.
    if (!m_chosenShiftId)
        return false;
    m_chosenShiftId.reset();
    m_rows.reset();
    ++m_rowsRevision;
    emit changed();
    runInBackground(load(), lcReceipts(), "receipts load");
    return true;
}

// Shows one receipt and acts on the choice made there. The data comes from the server or, failing
// that, from the copy kept when it was last opened. The row is taken by value because the list it
// came from can be replaced during the waits.
QCoro::Task<> ReceiptsState::open(object row)
{
    const ToolsL &t = toolsL(lang());
    const QString orderId = textOf(row, "id");
    const QString listName = copyListName(orderId);
    QPointer<ReceiptsState> self(this);
    object data;
    qint64 remainder = 0;
    bool fetched = false;
    // There are three outcomes. Data arrives; the server refuses, which ends here with its
    // message; or the call fails in some other way, and the kept copy is tried below.
    try {
        data = co_await m_api.receiptData(orderId, m_user.id);
        fetched = true;
    } catch (const ApiRejected &e) {
        if (self && shown())
            m_prompts->toast(e.text(), true);
        co_return;
    } catch (...) {
        logFailure("receipt data");
    }
    if (!self)
        co_return;
    if (fetched) {
        // Each fetched receipt replaces the kept one, so it can be opened later without a
        // connection.
        store().patchList(listName, [data](JsonList) { return JsonList{data}; });
        // The server's total knows every refund it has; those still queued it cannot know.
        remainder = subtractMoney(orderTotal(data), queuedRefunds(orderId));
    } else {
        const std::optional<JsonList> stored = store().cachedList(listName);
        const qint64 rowTotal = orderTotal(row);
        // With no copy there is nothing to preview or print, but the row alone is enough for a
        // refund. It is offered straight away if it could be queued.
        if (!stored || stored->empty()) {
            if (canQueue()) {
                co_await refund(row, rowTotal);
                co_return;
            }
            if (shown())
                m_prompts->toast(t.noConnection, true);
            co_return;
        }
        // The stored copy prints as it was kept; what is left to refund is the row's total,
        // which the refunds made since have lowered.
        data = stored->front();
        remainder = row.contains("total") ? rowTotal : orderTotal(data);
    }
    if (!self)
        co_return;
    // The settings are loaded before the preview because the paper width decides how the lines
    // break. The same lines are then shown and printed.
    const PrinterSettings settings = co_await PrinterSettings::load();
    if (!self || !shown())
        co_return;
    const int width = int(settings.width);
    const QStringList lines = receiptCopyLines(data, width);
    const QString title = fmt(t.receiptNumber, {{QStringLiteral("n"), textOf(row, "number")}});
    const CopyChoice choice = co_await m_prompts->copy(title, lines, width);
    if (!self || !shown())
        co_return;
    if (choice == CopyChoice::Print) {
        try {
            co_await ReceiptPrinter::printLines(settings, lines);
        } catch (const PrinterException &e) {
            if (self && shown())
                m_prompts->toast(e.message, true);
        }
    } else if (choice == CopyChoice::Refund) {
        co_await refund(row, remainder);
    }
}

// Makes one refund: checks the right and the amount left, asks for amount, method, reason and a
// final yes, then sends it or queues it. A dismissed question ends the method with nothing sent.
QCoro::Task<> ReceiptsState::refund(object row, qint64 remainder)
{
    const QString language = lang();
    const ToolsL &t = toolsL(language);
    QPointer<ReceiptsState> self(this);
    if (!m_user.has(u"order.refund")) {
        m_prompts->toast(t.roleCannotRefund, true);
        co_return;
    }
    // Queued refunds are already off this number, so an order whose whole amount is waiting in the
    // outbox stops here too.
    if (remainder <= 0) {
        m_prompts->toast(t.alreadyFullyRefunded, false);
        co_return;
    }
    const RefundPad pad = refundPad(remainder);
    const QString padTitle
        = fmt(t.refundAmountUpTo, {{QStringLiteral("max"), formatMoney(remainder)}});
    const std::optional<qint64> typed
        = co_await m_prompts->number(padTitle, pad.initial, 1, pad.max);
    // A number beyond the pad's maximum still refunds no more than is left.
    if (!self || !shown() || !typed || *typed < 1)
        co_return;
    const qint64 amount = pad.amountFor(*typed);

    const PaymentWords words = screenPaymentWords(language);
    QList<TillOption> options;
    // The method's key comes back as the chosen option and goes to the server, the slip and the
    // outbox. The translated label is for display.
    for (const QString &key : activePaymentMethodKeys())
        options.append(TillOption{key, paymentMethodLabel(words, key), false, std::nullopt});
    const std::optional<QString> method = co_await m_prompts->option(t.refundTo, options);
    if (!self || !shown() || !method)
        co_return;
    const std::optional<QString> reasonTyped
        = co_await m_prompts->text(t.refundReason, t.refundReasonHint);
    // Cancelling the question stops the refund, while an empty reason is accepted. It goes to the
    // server as an empty string and is left off the slip.
    if (!self || !shown() || !reasonTyped)
        co_return;
    const QString reason = reasonTyped->trimmed();

    const QString number = textOf(row, "number");
    const QString amountText = formatMoney(amount);
    ShiftQuestion question;
    question.title = t.issueRefundQuestion;
    question.message = fmt(t.refundConfirm,
                           {{QStringLiteral("n"), number},
                            {QStringLiteral("amount"), amountText},
                            {QStringLiteral("currency"), currency()},
                            {QStringLiteral("method"), paymentMethodLabel(words, *method)}});
    question.confirmLabel = fmt(t.refundAmount, {{QStringLiteral("amount"), amountText}});
    question.cancelLabel = t.dontRefund;
    question.danger = true;
    const bool yes = co_await m_prompts->confirm(question);
    if (!self || !shown() || !yes)
        co_return;

    // One id for this refund: the queued copy after a failure carries it too, so the server
    // takes a refund sent twice once.
    const QString clientUuid = newUuid();
    const QString orderId = textOf(row, "id");
    // User, shift and slip are gathered before the request. Afterwards this object may be gone, or
    // another shift may have been picked, and the kept rows to lower are those of the shift the
    // refund was started from.
    const QString userId = m_user.id;
    const std::optional<QString> shift = shownShiftId();
    RefundSlip slip;
    slip.cashier = store().receiptCashierName(m_user);
    slip.number = number;
    slip.amount = amount;
    slip.method = *method;
    if (!reason.isEmpty())
        slip.reason = reason;
    bool sent = false;
    try {
        // Held just for this block, so the busy layer is gone again before a message is shown,
        // also when the call throws.
        const std::shared_ptr<void> busy = m_prompts->holdBusy();
        co_await m_api.refund(orderId, amount, clientUuid, *method, reason, userId);
        sent = true;
    } catch (const ApiRejected &e) {
        if (self && shown())
            m_prompts->toast(e.text(), true);
        // A refusal is final and is not queued. In the other failures below it is unknown whether
        // the server took the refund, which is why the queued one carries the same id.
        co_return;
    } catch (...) {
        logFailure("refund");
    }
    if (!sent) {
        if (!canQueue()) {
            if (self && shown())
                m_prompts->toast(t.noConnectionRefunds, true);
            co_return;
        }
        // The cashier has confirmed and the guest gets the money: the refund is queued even when
        // the screen has closed while the server was being waited for.
        RefundOp op;
        op.amount = amount;
        op.clientUuid = clientUuid;
        op.method = *method;
        // The outbox entry takes 0 as its number when the row has none that can be read.
        op.number = json::optionalInt(row, "number").value_or(0);
        op.orderId = orderId;
        op.reason = reason;
        op.userId = userId;
        // Queued first, then marked in the kept rows. In between, showStored still finds the
        // refund in the outbox and takes it off an unmarked row, so the total shown is right at
        // both moments.
        co_await store().enqueueRefund(op);
        if (shift)
            store().patchList(rowsListName(*shift), [orderId, amount, clientUuid](JsonList rows) {
                for (object &r : rows) {
                    if (textOf(r, "id") != orderId)
                        continue;
                    // Total and mark change together in one patch. A row of 5000 with a refund of
                    // 1000 is kept as 4000 with this refund's id, and withQueuedRefunds then
                    // leaves that refund alone. Lowering without the mark would show 3000.
                    r["total"] = subtractMoney(receiptAmount(r, "total"), amount);
                    boost::json::array marks;
                    // Earlier marks are carried over, since their refunds may still be waiting
                    // too.
                    for (const QString &uuid : loweredBy(r))
                        marks.push_back(json::jstr(uuid));
                    marks.push_back(json::jstr(clientUuid));
                    r["loweredBy"] = std::move(marks);
                }
                return rows;
            });
        if (self && shift) {
            // With no kept list there are no rows to lower. An empty list, unlike an unset one,
            // stands for a shift that is loaded and has no receipts.
            if (!store().cachedList(rowsListName(*shift))) {
                m_rows = JsonList{};
                ++m_rowsRevision;
            } else
                showStored(rowsListName(*shift));
        }
        if (self && shown())
            m_prompts->toast(fmt(offlineOpsL(language).refundDoneOffline,
                                 {{QStringLiteral("amount"), moneyWithCurrency(amount)}}),
                             false);
        // Printed even when the screen has closed: printRefund works from the slip alone and needs
        // nothing of this object. Only the message about a failed print depends on the screen.
        const std::optional<QString> printFailure = co_await printRefund(slip);
        if (printFailure && self && shown())
            m_prompts->toast(*printFailure, true);
        co_return;
    }
    // The success message comes before printing, so it does not have to wait for the printer.
    if (self && shown())
        m_prompts->toast(
            fmt(t.refunded,
                {{QStringLiteral("amount"), amountText}, {QStringLiteral("currency"), currency()}})
                .trimmed(),
            false);
    const std::optional<QString> printFailure = co_await printRefund(slip);
    if (!self || !shown())
        co_return;
    if (printFailure)
        m_prompts->toast(*printFailure, true);
    // The sent refund was not taken off the kept rows here, so the lowered total arrives with a
    // fresh fetch.
    co_await load();
}

// ---- Widget prompts ----------------------------------------------------------------------------

WidgetReceiptsPrompts::WidgetReceiptsPrompts(QWidget *screen)
    : m_screen(screen)
    , m_dialogs(std::make_shared<WidgetTillDialogs>(screen))
{}

void WidgetReceiptsPrompts::toast(const QString &text, bool error)
{
    if (m_screen)
        showTovuToast(
            m_screen, text, ToastOptions{.kind = error ? ToastKind::error : ToastKind::success});
}

std::shared_ptr<void> WidgetReceiptsPrompts::holdBusy()
{
    // Without a screen the caller holds an empty pointer, which it can drop like any other.
    if (!m_screen)
        return nullptr;
    // The layer lasts as long as the returned pointer. shared_ptr<void> remembers the type it was
    // made with and so still destroys a BusyLayer properly.
    return std::make_shared<BusyLayer>(m_screen.data());
}

QCoro::Task<std::optional<qint64>> WidgetReceiptsPrompts::number(QString title,
                                                                 qint64 initial,
                                                                 qint64 min,
                                                                 qint64 max)
{
    return m_dialogs->number(std::move(title), initial, min, max);
}

QCoro::Task<std::optional<QString>> WidgetReceiptsPrompts::option(QString title,
                                                                  QList<TillOption> options)
{
    return m_dialogs->option(std::move(title), std::move(options));
}

QCoro::Task<std::optional<QString>> WidgetReceiptsPrompts::text(QString title, QString hint)
{
    return m_dialogs->text(std::move(title), QString(), std::move(hint));
}

QCoro::Task<bool> WidgetReceiptsPrompts::confirm(ShiftQuestion q)
{
    ConfirmOptions options;
    options.cancelLabel = q.cancelLabel;
    options.danger = q.danger;
    return confirmAction(m_screen.data(), q.confirmLabel, q.message, q.title, options);
}

QCoro::Task<CopyChoice> WidgetReceiptsPrompts::copy(QString title, QStringList lines, int width)
{
    // A closed screen answers like a dismissed dialog, so open() ends without printing or
    // refunding.
    if (!m_screen)
        co_return CopyChoice::None;
    ModalOptions options;
    options.title = title;
    options.maxHeightFactor = 0.92;
    ModalBuilder builder = [lines, width](QWidget *dialog) -> QWidget * {
        const ToolsL &t = toolsL(dialog);
        auto *content = new QWidget(dialog);
        content->setObjectName(QStringLiteral("receiptCopy"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 8, 16, 16);
        column->setSpacing(12);
        auto *paper = new KitBox(Qt::white, 8);
        auto *paperLayout = new QVBoxLayout(paper);
        paperLayout->setContentsMargins(12, 12, 12, 12);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("background: white;"));
        // Scaled down to the card's width, never up, and read from the top left.
        const SlipStyle style
            = SlipStyle::monospace(14, 1.3).fittedTo(width, 480 - 2 * 16 - 2 * 12 - 8);
        auto *slip = new SlipView(lines, width, style, false);
        slip->setObjectName(QStringLiteral("receiptCopySlip"));
        scroll->setWidget(slip);
        scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        paperLayout->addWidget(scroll);
        column->addWidget(paper, 1);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        KitButton::Look refundLook;
        refundLook.text = rgba(palette::Red);
        refundLook.outline = rgba(palette::Red);
        KitButton::Look printLook;
        printLook.fill = rgba(palette::AccentBlue);
        QPointer<QWidget> self(content);
        // Both buttons close the dialog with their choice as its result, and the work itself
        // happens back in open(). The guarded pointer turns a press after the content is gone into
        // nothing.
        auto *refund = new KitButton(t.refund, refundLook, [self] {
            if (self)
                closeModalWith(self.data(), CopyChoice::Refund);
        });
        refund->setObjectName(QStringLiteral("receiptCopyRefund"));
        auto *print = new KitButton(t.printCopy, printLook, [self] {
            if (self)
                closeModalWith(self.data(), CopyChoice::Print);
        });
        print->setObjectName(QStringLiteral("receiptCopyPrint"));
        buttons->addWidget(refund, 1);
        buttons->addWidget(print, 1);
        column->addLayout(buttons);
        return content;
    };
    const std::optional<CopyChoice> choice
        = co_await showCenteredModal<CopyChoice>(m_screen.data(), std::move(builder), 480, options);
    // Closing the dialog without pressing a button counts as no choice.
    co_return choice.value_or(CopyChoice::None);
}

QCoro::Task<std::optional<QString>> WidgetReceiptsPrompts::pickShift(
    std::optional<JsonList> history)
{
    if (!m_screen)
        co_return std::nullopt;
    ModalOptions options;
    options.titleFor = [](const QWidget *context) {
        return toolsL(context).otherShifts;
    };
    ModalBuilder builder = [history](QWidget *dialog) -> QWidget * {
        const ToolsL &t = toolsL(dialog);
        auto *content = new QWidget(dialog);
        content->setObjectName(QStringLiteral("shiftHistory"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 8, 16, 16);
        column->setSpacing(8);
        // Fills the dialog with one centred text, for the two cases that have no list to show.
        auto message = [&](const QString &text) {
            auto *box = new QWidget;
            box->setMinimumHeight(220);
            auto *l = new QVBoxLayout(box);
            auto *label = new KitText(text, 15, rgba(palette::TillSecondary));
            label->setWrap(true);
            label->setMaxLines(0);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            l->addWidget(label);
            column->addWidget(box);
        };
        // Unset is a failed fetch and gets the connection message; an empty list is a real answer
        // and gets its own.
        if (!history) {
            message(t.noConnectionReceipts);
            return content;
        }
        if (history->empty()) {
            message(t.noShiftsYet);
            return content;
        }
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        QPointer<QWidget> self(content);
        for (const object &shift : *history) {
            // Gives the time in local time, or nothing when the field is missing or unreadable, so
            // that the card can leave that part out.
            const auto parse = [&](std::string_view key) -> std::optional<QDateTime> {
                const QString at = textOf(shift, key);
                QDateTime t = QDateTime::fromString(at, Qt::ISODateWithMs);
                if (!t.isValid())
                    return std::nullopt;
                return t.toLocalTime();
            };
            const std::optional<QDateTime> opened = parse("openedAt");
            const std::optional<QDateTime> closed = parse("closedAt");
            QString when = opened ? fmtDateTime(*opened) : QString();
            // The end is added only after a known start, so a card does not begin with a dash.
            if (opened && closed)
                when += QStringLiteral(" – ") + fmtDateTime(*closed);
            auto *card = new PressInk;
            card->setFill(rgba(palette::OfficeSurface));
            card->setBorderRadius(12);
            auto *inner = new QWidget;
            auto *h = new QHBoxLayout(inner);
            h->setContentsMargins(14, 10, 14, 10);
            auto *texts = new QVBoxLayout;
            auto *first = new KitText(when, 15, rgba(palette::White));
            first->setWeight(QFont::DemiBold);
            texts->addWidget(first);
            const QString count = textOf(shift, "orderCount");
            texts->addWidget(new KitText((count.isEmpty() ? QStringLiteral("0") : count)
                                             + QLatin1Char(' ') + t.receiptsCountSuffix,
                                         13,
                                         rgba(palette::TillSecondary)));
            h->addLayout(texts, 1);
            // A shift with no readable closing time gets the pill that marks it as the current
            // one.
            if (!closed) {
                auto *pill = new KitButton(t.current, KitButton::Look{}, {});
                KitButton::Look look;
                look.fill = rgba(palette::AccentBlue);
                look.minHeight = 24;
                look.radius = 12;
                look.fontPx = 12;
                look.paddingH = 10;
                look.paddingV = 2;
                // The disabled colours repeat the normal fill, so the pill looks the same in
                // either state.
                look.disabledFill = rgba(palette::AccentBlue);
                look.disabledText = rgba(palette::White);
                pill->setLook(look);
                h->addWidget(pill);
            }
            card->setContent(inner);
            const QString id = textOf(shift, "id");
            // The id becomes the dialog's result, and pickOtherShift makes it the chosen shift.
            card->setOnTap([self, id] {
                if (self)
                    closeModalWith(self.data(), id);
            });
            card->setObjectName(QStringLiteral("shiftCard"));
            rows->addWidget(card);
        }
        // Takes up the spare height, so a few cards stay at the top instead of spreading out.
        rows->addStretch();
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
        return content;
    };
    co_return co_await showCenteredModal<QString>(
        m_screen.data(), std::move(builder), 420, options);
}

// ---- Screen ------------------------------------------------------------------------------------

ReceiptsScreen::ReceiptsScreen(TovuApi api,
                               RosterUser user,
                               std::shared_ptr<ReceiptsPrompts> prompts,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ReceiptsScreen"));
    // A caller may pass prompts of its own; without them the questions are asked in dialogs over
    // this screen.
    if (!prompts)
        prompts = std::make_shared<WidgetReceiptsPrompts>(this);
    m_state = new ReceiptsState(std::move(api), std::move(user), std::move(prompts), this);
    QPointer<ReceiptsScreen> guard(this);
    // Tells the state whether the screen still exists. The guard turns null when the screen is
    // destroyed, so the check itself never reads a dead widget.
    m_state->setShown([guard] { return !guard.isNull(); });
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeBar));
    setPalette(pal);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_state, &ReceiptsState::changed, this, [this] {
        // The state also emits changed() when nothing visible differs, and rebuilding then would
        // throw away the scroll position for nothing.
        if (m_built != shown())
            rebuild();
    });
    rebuild();
}

ReceiptsScreen::Shown ReceiptsScreen::shown() const
{
    // The snapshot holds the state and currency that rebuild() draws from, with the revision
    // standing in for the rows. A further value used there has to be added here too, or a change
    // to it would not reach the screen.
    return {m_state->error(),
            m_state->rows().has_value(),
            m_state->rowsRevision(),
            m_state->chosenShiftId(),
            m_state->retryOffered(),
            currency()};
}

void ReceiptsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loads on the first showing only; coming back to the screen later keeps the rows and does not
    // fetch again.
    if (!m_loaded) {
        m_loaded = true;
        // Built again once it stands in its window: the texts read the window's language.
        rebuild();
        start(m_state->load(), "receipts load");
    }
}

void ReceiptsScreen::changeEvent(QEvent *event)
{
    // The language is not part of the snapshot, so this rebuilds without comparing.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void ReceiptsScreen::start(QCoro::Task<> task, const char *what)
{
    runInBackground(std::move(task), lcReceipts(), what);
}

void ReceiptsScreen::goBack()
{
    // The first press leaves a picked shift for the open one, and only when none is picked does
    // the screen itself close.
    if (m_state->back())
        return;
    if (Navigator *nav = Navigator::of(this))
        nav->pop();
}

void ReceiptsScreen::rebuild()
{
    // Recorded before building, so that later changed() signals are compared with what is now
    // being drawn.
    m_built = shown();
    const ToolsL &t = toolsL(this);
    if (m_content) {
        // The old content is hidden at once but deleted later, because a rebuild can be set off by
        // a button inside it, such as the retry button, whose handler is still running.
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget(this);
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *history = new KitIconButton(icons::calendar(), 22, rgba(palette::OfficeText), [this] {
        start(m_state->pickOtherShift(), "shift history");
    });
    history->setToolTip(t.otherShifts);
    history->setObjectName(QStringLiteral("receiptsHistory"));
    auto *refresh
        = new KitIconButton(officeIcons::refresh(), 22, rgba(palette::OfficeText), [this] {
              start(m_state->load(), "receipts load");
          });
    refresh->setToolTip(t.refresh);
    refresh->setObjectName(QStringLiteral("receiptsRefresh"));
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    column->addWidget(officeAppBar(
        t.receiptsAndRefunds, {history, refresh, officeLockAction(this, true), gap}, true));

    QWidget *body = nullptr;
    const auto message = [&](KitIcon icon, const QString &text, bool retry) -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("receiptsMessage"));
        auto *l = new QVBoxLayout(box);
        l->addStretch();
        auto *iconView = new KitIconButton(icon, 40, rgba(palette::OfficeSecondary), {});
        iconView->setBoxSize(56);
        l->addWidget(iconView, 0, Qt::AlignHCenter);
        auto *label = new KitText(text, 16, rgba(palette::OfficeText));
        label->setWrap(true);
        label->setMaxLines(0);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        l->addWidget(label);
        if (retry) {
            KitButton::Look look;
            look.fill = rgba(palette::AccentBlue);
            look.paddingH = 20;
            auto *button = new KitButton(
                t.tryAgain, look, [this] { start(m_state->load(), "receipts load"); });
            button->setObjectName(QStringLiteral("receiptsRetry"));
            l->addSpacing(12);
            l->addWidget(button, 0, Qt::AlignHCenter);
        }
        l->addStretch();
        return box;
    };
    // The order of the cases matters: an error covers everything else, unset rows mean that
    // loading is under way, and only then are filled and empty lists told apart.
    if (const auto &error = m_state->error()) {
        const QString text = *error == ReceiptsState::Error::ShiftNotOpen ? t.shiftIsNotOpen
                                                                          : t.noConnectionReceipts;
        body = message(icons::cloudOff(), text, m_state->retryOffered());
    } else if (!m_state->rows()) {
        body = officeStateBody(std::nullopt);
    } else if (!m_state->rows()->empty()) {
        // The view keeps the language and currency it is given here, so a change of either needs a
        // new view, which a rebuild makes.
        auto *view = new ReceiptRowsView(LocaleScope::codeOf(this), currency());
        view->setRows(*m_state->rows());
        // open() takes its own copy of the row, so the reference has to hold just for this call.
        view->setOnTap([this](const object &row) { start(m_state->open(row), "receipt copy"); });
        body = view->inScrollArea();
    } else {
        body = message(icons::receipt(),
                       m_state->chosenShiftId() ? t.noPaidReceiptsInShift : t.noPaidReceiptsYet,
                       false);
    }
    column->addWidget(body, 1);
    column->addWidget(officeFooterBar([this] { goBack(); }));
    m_layout->addWidget(content);
}

QStringList ReceiptsScreen::shownTexts() const
{
    QStringList out;
    if (!m_content)
        return out;
    // Visibility is measured against the content and not the window, so the texts are found even
    // when the screen itself is not on display.
    for (const KitText *text : m_content->findChildren<KitText *>())
        if (text->isVisibleTo(m_content))
            out.append(text->text());
    // The rows are painted and hold no KitText, so the view has to be asked for their texts.
    if (const auto *rows = m_content->findChild<ReceiptRowsView *>())
        out += rows->texts();
    return out;
}

ReceiptRowsView *ReceiptsScreen::rowsView() const
{
    // Null while a message or the loading state stands in place of the list. A rebuild replaces
    // the view, so the pointer should not be kept.
    return m_content ? m_content->findChild<ReceiptRowsView *>() : nullptr;
}

} // namespace tovu
