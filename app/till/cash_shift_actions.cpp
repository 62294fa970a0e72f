/*
 * Runs the till's cash-shift work as coroutines. Each public action holds a SingleRun lock under
 * its own name, starts the matching run function and awaits it through guarded, which logs
 * whatever escapes. A run checks the staff member's permission first, then, where it works on an
 * open shift, the shift id in the offline store, and then goes through the dialogs supplied by the
 * ShiftActionContext. The screen can go away and the store can change while a co_await waits, so
 * code after a wait asks isShown or the store again where it depends on them. Amounts are typed in
 * whole units and multiplied by 100 where they are stored, sent or formatted.
 */
#include "cash_shift_actions.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"
#include "offline_store.h"
#include "order_model.h"
#include "printer.h"
#include "shift_report.h"

#include "i18n/general_l10n.h"
#include "i18n/offline_ops_l10n.h"
#include "i18n/receipt_cashier_l10n.h"
#include "i18n/tools_l10n.h"

#include <QLoggingCategory>
#include <QSet>

// Details land here that the toasts leave out: a lost request shows a general text on screen,
// while the exception's what() goes to this category.
Q_LOGGING_CATEGORY(lcCashShift, "tovu.shift.actions")

namespace tovu {

// The uuid is drawn once per operation and toJson only copies it, so the queued form keeps the
// same id however often it is built. A typed 250 becomes 25000 minor units, so a caller must not
// multiply first. No range is checked here; askAmount has already limited the number.
CashOperation CashOperation::make(bool deposit,
                                  qint64 typedAmount,
                                  const QString &note,
                                  const QString &userId)
{
    return CashOperation{newUuid(),
                         deposit ? QStringLiteral("deposit") : QStringLiteral("withdrawal"),
                         typedAmount * 100,
                         note,
                         userId};
}

boost::json::object CashOperation::toJson() const
{
    // boost::json::object keeps insertion order, so the order of these assignments is the order of
    // the queued fields.
    boost::json::object o;
    o["clientUuid"] = json::jstr(clientUuid);
    o["type"] = json::jstr(type);
    o["amount"] = amount;
    // An empty note keeps its key and gets a null value, so a reader finds the same five keys in
    // each operation.
    if (note.isEmpty())
        o["note"] = nullptr;
    else
        o["note"] = json::jstr(note);
    o["userId"] = json::jstr(userId);
    return o;
}

namespace {

QString lang()
{
    return formattingLanguage();
}

OfflineStore &store()
{
    return OfflineStore::instance();
}

// A false result has already been explained to the user with a toast, so the run just stops.
// `what` is the action's name in the user's language, not a permission key.
bool allowed(const ShiftActionContext &c,
             const RosterUser &user,
             QStringView permission,
             const QString &what)
{
    if (user.has(permission))
        return true;
    c.toastIfShown(fmt(toolsL(lang()).roleNotAllowed, {{QStringLiteral("what"), what}}), true);
    return false;
}

// Hands back the id and not just a yes or no, so the caller works on the very shift that was
// checked. The id is a copy and does not follow the store: after a dialog, a caller that needs the
// present shift has to ask again, as cashOpRun does.
std::optional<QString> requireShift(const ShiftActionContext &c)
{
    const std::optional<QString> id = store().shiftId();
    if (!id)
        c.toastIfShown(toolsL(lang()).shiftIsNotOpen, true);
    return id;
}

// Empty while the store holds no menu; closeShiftRun trims the blank that would then be left
// behind the amount.
QString currency()
{
    const auto &menu = store().menu();
    return menu ? menu->currency : QString();
}

// The typed amount, none when cancelled or outside what the pad allows. A pad whose smallest
// amount is above 0 starts empty: there is no amount to suggest.
QCoro::Task<std::optional<qint64>> askAmount(const ShiftActionContext &c, QString title, qint64 min)
{
    // A context without a number pad is treated like a cancelled dialog.
    if (!c.number)
        co_return std::nullopt;
    const std::optional<qint64> initial = min > 0 ? std::nullopt : std::optional<qint64>(min);
    const std::optional<qint64> typed = co_await c.number(title, initial, min);
    if (!typed)
        co_return std::nullopt;
    // The pad belongs to the screen, so its answer is checked again here. With a min of 1, a
    // returned 0 is dropped like a cancel and leaves only a log line. The upper limit also bounds
    // the later multiplication by 100.
    if (*typed < min || *typed > MaxTypedAmount) {
        qCWarning(lcCashShift) << "amount outside the pad's range ignored";
        co_return std::nullopt;
    }
    co_return typed;
}

// One run of each action at a time: a second tap while the first waits is ignored.
class SingleRun final
{
public:
    // The set of names is shared by the whole process, so the lock holds across screens: a second
    // start of the same action is refused wherever it comes from, while an action with another
    // name may run beside it. m_name must stay declared above m_first, because members are
    // initialised in declaration order and m_first looks m_name up.
    explicit SingleRun(QString name)
        : m_name(std::move(name))
        , m_first(!running().contains(m_name))
    {
        if (m_first)
            running().insert(m_name);
    }
    ~SingleRun()
    {
        // Only the object that entered the name takes it out. If an ignored second tap removed it
        // too, a third tap could start while the first run is still waiting.
        if (m_first)
            running().remove(m_name);
    }
    // A copy would remove the name when it is destroyed and so free the action while its run goes
    // on.
    SingleRun(const SingleRun &) = delete;
    SingleRun &operator=(const SingleRun &) = delete;
    bool first() const { return m_first; }

private:
    static QSet<QString> &running()
    {
        static QSet<QString> names;
        return names;
    }
    QString m_name;
    bool m_first;
};

// Must be called from inside a catch block: the bare throw rethrows the exception being handled to
// learn its type, and with none being handled it would end the program.
void logFailure(const char *action)
{
    try {
        throw;
    } catch (const std::exception &e) {
        qCWarning(lcCashShift) << action << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcCashShift) << action << "failed";
    }
}

// Opening has no shift gate, only the permission. openShiftOrQueue answers true when the opening
// was queued, which brings the offline toast; after an online opening there is no toast and onDone
// alone tells the screen.
QCoro::Task<> openShiftRun(ShiftActionContext c, std::function<void()> onDone, RosterUser user)
{
    const ToolsL &t = toolsL(lang());
    if (!allowed(c, user, u"shift.manage", t.openingShift))
        co_return;
    const QString title = generalL(lang()).openShiftCashInTill;
    const std::optional<qint64> amount = co_await askAmount(c, title, 0);
    if (!amount || !c.isShown())
        co_return;
    bool offline = false;
    try {
        QCoro::Task<bool> open = store().openShiftOrQueue(user, *amount * 100);
        offline = co_await std::move(open);
    } catch (const ApiRejected &e) {
        c.toastIfShown(e.text(), true);
        co_return;
    } catch (...) {
        logFailure("open shift");
        c.toastIfShown(generalL(lang()).noConnectionShiftOpen, true);
        co_return;
    }
    if (offline)
        c.toastIfShown(offlineOpsL(lang()).shiftOpenedOffline);
    // Reached only after success, and without asking isShown, so the callback has to cope with a
    // screen that is no longer shown.
    if (onDone)
        onDone();
}

QCoro::Task<> cashOpRun(ShiftActionContext c, bool deposit, RosterUser user)
{
    const ToolsL &t = toolsL(lang());
    // Both gates come before the first dialog, so nobody types an amount that cannot be booked.
    if (!allowed(c, user, u"cash.manage", t.cashOperations) || !requireShift(c))
        co_return;
    const QString amountTitle = deposit ? t.cashInAmount : t.cashOutAmount;
    const std::optional<qint64> amount = co_await askAmount(c, amountTitle, 1);
    if (!amount || !c.isShown() || !c.text)
        co_return;
    const QString reasonTitle = deposit ? t.cashInReason : t.cashOutReason;
    const QString hint = deposit ? t.cashInReasonHint : t.cashOutReasonHint;
    const std::optional<QString> reason = co_await c.text(reasonTitle, hint);
    if (!reason || !c.isShown())
        co_return;
    // The shift may have been closed while the dialogs were open.
    const std::optional<QString> shiftId = requireShift(c);
    if (!shiftId)
        co_return;
    // A reason made only of blanks is empty after trimming, and toJson then writes null. That
    // differs from cancelling the reason dialog: a cancel drops the operation, an empty reason
    // books it without a note.
    const CashOperation op = CashOperation::make(deposit, *amount, reason->trimmed(), user.id);
    // The operation goes through the store's queue when online as well, so there is a single path.
    // The connection only decides whether the toast gets its suffix.
    co_await store().enqueueCashOp(*shiftId, op.toJson());
    QString done = fmt(deposit ? t.cashInDone : t.cashOutDone,
                       {{QStringLiteral("amount"), formatMoney(op.amount)}});
    if (!store().online())
        done += t.willSyncSuffix;
    c.toastIfShown(done);
}

QCoro::Task<> xReportRun(ShiftActionContext c, TovuApi api, RosterUser user)
{
    const ToolsL &t = toolsL(lang());
    if (!allowed(c, user, u"cash.manage", t.xReport))
        co_return;
    const std::optional<QString> shiftId = requireShift(c);
    if (!shiftId)
        co_return;
    // This till's queued sales and cash operations belong in the report.
    co_await store().flush();
    if (!c.isShown())
        co_return;
    boost::json::object report;
    try {
        report = co_await api.xReport(*shiftId, user.id);
    } catch (const ApiRejected &e) {
        c.toastIfShown(e.text(), true);
        co_return;
    } catch (...) {
        logFailure("x report");
        c.toastIfShown(t.noConnectionReports, true);
        co_return;
    }
    if (!c.isShown())
        co_return;
    const ReceiptPrinterInfo printer = co_await c.printer();
    if (!c.isShown())
        co_return;
    // The printer is asked only for its paper width, which sets the line layout; this run prints
    // nothing itself and hands the lines to c.report. The last argument is false for the X report
    // and true for the closing report in closeShiftRun.
    const QStringList lines = shiftReportLines(
        report, store().receiptCashierName(user), currency(), printer.width, false);
    const QString title = t.xReport;
    co_await c.report(title, lines);
}

// The close queued in the outbox while the server cannot be reached.
QCoro::Task<> closeOffline(ShiftActionContext c,
                           QString shiftId,
                           qint64 counted,
                           std::function<void()> onDone,
                           RosterUser user)
{
    // closeShiftRun comes here on two paths: operations are still queued, or the close request
    // failed. No server answer can refuse the close at this point, so the till checks for open
    // bills from its own data and stops before anything is queued.
    const OfflineOpsL &o = offlineOpsL(lang());
    // Both views carry this till's queued operations, so a bill closed offline counts as closed.
    if (!store().tables().tables.isEmpty()) {
        c.toastIfShown(o.tablesHaveUnpaidBills, true);
        co_return;
    }
    // A missing paidAt counts as unpaid just like a null one. With three orders, one without the
    // field, one with null and one with a value, n is 2 and the close is refused.
    int unpaid = 0;
    for (const boost::json::object &order : store().activeOrders()) {
        const auto *paidAt = order.if_contains("paidAt");
        if (!paidAt || paidAt->is_null())
            ++unpaid;
    }
    if (unpaid > 0) {
        c.toastIfShown(fmt(o.unpaidOrdersCount, {{QStringLiteral("n"), QString::number(unpaid)}}),
                       true);
        co_return;
    }
    // `counted` arrives in whole units, so 1500 is queued as 150000. No report is built on this
    // path; the toast and onDone end it.
    co_await store().closeShiftOffline(shiftId, counted * 100, user.id);
    c.toastIfShown(o.shiftClosedOffline);
    if (onDone)
        onDone();
}

// The order is gates, flush, cash count, question, close, local mark, print and report. Every
// return before the server call or the offline close leaves the shift open, so cancelling a dialog
// changes nothing about it.
QCoro::Task<> closeShiftRun(ShiftActionContext c,
                            TovuApi api,
                            std::function<void()> onDone,
                            RosterUser user)
{
    const ToolsL &t = toolsL(lang());
    if (!allowed(c, user, u"shift.manage", t.closingShift))
        co_return;
    const std::optional<QString> shiftId = requireShift(c);
    if (!shiftId)
        co_return;
    const auto &menu = store().menu();
    // Copied into a plain bool before the first wait, so the whole run follows one setting even if
    // the menu is replaced meanwhile. Without a menu it is false.
    const bool offlineOps = menu && menu->capabilities.offlineOps;
    co_await store().flush();
    if (!c.isShown())
        co_return;
    // Reads the count at each call, so the later use names the number of that moment and not the
    // one found after the flush.
    const auto unsynced = [&] {
        return fmt(t.unsyncedOperations,
                   {{QStringLiteral("n"), QString::number(store().pendingCount())}});
    };
    // What the flush could not deliver stops the close here unless offline operations are on. In
    // that case the count and the question still follow, and the close ends in closeOffline.
    if (store().pendingCount() > 0 && !offlineOps) {
        c.toastIfShown(unsynced(), true);
        co_return;
    }
    const QString countTitle = t.countCashInTill;
    const std::optional<qint64> counted = co_await askAmount(c, countTitle, 0);
    if (!counted || !c.isShown())
        co_return;
    const ReceiptPrinterInfo printer = co_await c.printer();
    if (!c.isShown())
        co_return;
    // The question promises a printed Z report only when one will print: online, to a printer.
    const bool willPrint = printer.configured && store().pendingCount() == 0;
    ShiftQuestion question;
    question.title = t.closeShiftQuestion;
    // For a count of 1500 formatMoney gets 150000, the same minor units that are sent later.
    const QString amountText
        = QString(formatMoney(*counted * 100) + QLatin1Char(' ') + currency()).trimmed();
    question.message = fmt(willPrint ? t.closeShiftConfirm : t.closeShiftConfirmNoPrinter,
                           {{QStringLiteral("amount"), amountText}});
    question.confirmLabel = t.closeShift;
    question.cancelLabel = t.keepOpen;
    question.danger = true;
    QCoro::Task<bool> ask = c.confirm(question);
    const bool confirmed = co_await std::move(ask);
    if (!confirmed || !c.isShown())
        co_return;

    // Asked a second time because several waits lie in between. With offline operations on, a
    // remaining queue sends the close the offline way too, instead of straight to the server ahead
    // of the queued operations.
    if (store().pendingCount() > 0) {
        // A sale queued while the dialogs were open must not reach a shift already closed.
        if (!offlineOps) {
            c.toastIfShown(unsynced(), true);
            co_return;
        }
        QCoro::Task<> offline = closeOffline(c, *shiftId, *counted, onDone, user);
        co_await std::move(offline);
        co_return;
    }

    boost::json::object report;
    // C++ does not allow co_await inside a catch block, so the handler just leaves this flag false
    // and the offline close runs after the try.
    bool reachedServer = false;
    try {
        const qint64 countedCash = *counted * 100;
        // c.busy receives a function and not a running task, so it decides when the request
        // starts. The values are captured as copies and do not depend on this frame's variables.
        std::function<QCoro::Task<boost::json::object>()> call
            = [api, id = *shiftId, countedCash, userId = user.id] {
                  return api.closeShift(id, countedCash, userId);
              };
        report = co_await c.busy(call);
        reachedServer = true;
    } catch (const ApiRejected &e) {
        // A refusal is the server's own answer and is not turned into an offline close; only the
        // other failures go that way.
        c.toastIfShown(e.text(), true);
        co_return;
    } catch (...) {
        logFailure("close shift");
        if (!offlineOps) {
            c.toastIfShown(t.noConnectionShiftClose, true);
            co_return;
        }
    }
    if (!reachedServer) { // the request failed and offline operations are on
        // With the screen gone nothing is queued, and the shift stays open in the store.
        if (c.isShown()) {
            QCoro::Task<> offline = closeOffline(c, *shiftId, *counted, onDone, user);
            co_await std::move(offline);
        }
        co_return;
    }

    // Done before printing, so a printer error cannot leave the till showing a shift as open that
    // the server has closed.
    co_await store().markShiftClosed();
    // Asked again because the printer settings may have changed since the question was put
    // together.
    const ReceiptPrinterInfo paper = co_await c.printer();
    // The store's shift is gone, so the closing staff member prints as cashier.
    const QStringList lines
        = shiftReportLines(report, store().receiptCashierName(user), currency(), paper.width, true);
    // Printing does not ask isShown: the paper comes out even if the user has left the screen. A
    // PrinterException ends in a toast, and the report view and onDone still follow.
    if (paper.configured && c.print) {
        try {
            co_await c.print(lines);
        } catch (const PrinterException &e) {
            c.toastIfShown(e.message, true);
        }
    }
    if (c.isShown()) {
        const QString title = t.shiftClosed;
        co_await c.report(title, lines);
    }
    if (onDone)
        onDone();
}

QCoro::Task<> openDrawerRun(ShiftActionContext c, RosterUser user)
{
    const ToolsL &t = toolsL(lang());
    if (!allowed(c, user, u"cash.manage", t.cashOperations))
        co_return;
    // The drawer needs the cash permission but no open shift. Only a PrinterException is shown to
    // the user; another failure ends in guarded's log line.
    try {
        co_await c.openDrawer();
    } catch (const PrinterException &e) {
        c.toastIfShown(e.message, true);
        co_return;
    }
    c.toastIfShown(t.drawerOpened);
}

// Works only online: neither request has an outbox fallback, so a failed one ends with a toast and
// leaves the store's setting as it was.
QCoro::Task<> receiptCashierRun(ShiftActionContext c, TovuApi api, RosterUser user)
{
    const ReceiptCashierL &r = receiptCashierL(lang());
    if (!allowed(c, user, u"shift.manage", r.changingReceiptCashier))
        co_return;
    const std::optional<QString> shiftId = requireShift(c);
    if (!shiftId)
        co_return;
    boost::json::object candidates;
    try {
        candidates = co_await api.receiptCashierCandidates(*shiftId, user.id);
    } catch (const ApiRejected &e) {
        c.toastIfShown(e.text(), true);
        co_return;
    } catch (...) {
        logFailure("receipt cashier candidates");
        c.toastIfShown(r.changeOnlyOnline, true);
        co_return;
    }
    if (!c.isShown())
        co_return;
    const QList<ReceiptCashierChoice> choices
        = receiptCashierChoices(candidates,
                                store().shiftManagerName(),
                                store().receiptCashierMode().value_or(QStringLiteral("current")),
                                store().receiptCashierName(user),
                                lang());
    // Each option's id is its position in choices, because the mode choices have no id of their
    // own. The third choice gets "2", and the picked text is turned back into an index below.
    QList<TillOption> options;
    for (qsizetype i = 0; i < choices.size(); ++i)
        options.append(TillOption{
            QString::number(i), choices[i].label, choices[i].selected, choices[i].group});
    const QString title = r.whoseNamePrints;
    const std::optional<QString> picked = co_await c.option(title, options);
    if (!picked || !c.isShown())
        co_return;
    bool ok = false;
    const int index = picked->toInt(&ok);
    // Drops an answer that is not a number or lies outside the list, such as "5" when there are
    // five choices.
    if (!ok || index < 0 || index >= choices.size())
        co_return;
    const ReceiptCashierChoice choice = choices[index];
    // Stays none when the answer holds no string under receiptCashierName. The store then gets an
    // empty name, and the toast is the one without a fixed name.
    std::optional<QString> name;
    try {
        const boost::json::object answer
            = co_await api.setReceiptCashier(*shiftId, choice.id, choice.mode, user.id);
        if (const auto *v = answer.if_contains("receiptCashierName"); v && v->is_string())
            name = json::qstr(v->get_string());
    } catch (const ApiRejected &e) {
        c.toastIfShown(e.text(), true);
        co_return;
    } catch (...) {
        logFailure("set receipt cashier");
        c.toastIfShown(r.changeOnlyOnline, true);
        co_return;
    }
    // Written only after the server has accepted the choice, so the store does not run ahead of a
    // refused or lost request.
    co_await store().setReceiptCashier(choice.mode, name.value_or(QString()));
    c.toastIfShown(name ? fmt(r.receiptsNowShowCashier, {{QStringLiteral("name"), *name}})
                        : r.receiptsNowShowPayer);
}

// Runs one action alone and keeps its failures from reaching the caller.
QCoro::Task<> guarded(const char *name, QCoro::Task<> run)
{
    // A QCoro task starts as soon as it is created, so part of the run may be over before this
    // line. An exception from that part is kept in the task and thrown here at the await. Running
    // alone is not ensured here but by the SingleRun in each action.
    try {
        co_await std::move(run);
    } catch (...) {
        logFailure(name);
    }
}

} // namespace

// The current-cashier row is always offered, the opener's row only when a name is known, and the
// people follow in the order of the server's lists.
QList<ReceiptCashierChoice> receiptCashierChoices(const boost::json::object &candidates,
                                                  const std::optional<QString> &openerName,
                                                  const QString &currentMode,
                                                  const QString &currentName,
                                                  QStringView language)
{
    const ReceiptCashierL &r = receiptCashierL(language.toString());
    QList<ReceiptCashierChoice> choices;
    choices.append({r.mode, std::nullopt, r.currentCashier, QStringLiteral("current")});
    if (openerName)
        choices.append({r.mode,
                        std::nullopt,
                        fmt(r.shiftOpenedBy, {{QStringLiteral("name"), *openerName}}),
                        QStringLiteral("opener")});
    const auto people = [&](const char *list, const QString &group) {
        // A missing list, or one that is not an array, adds no rows, so an answer with neither
        // list still leaves the mode rows to pick from.
        const auto *v = candidates.if_contains(list);
        if (!v || !v->is_array())
            return;
        for (const auto &entry : v->get_array()) {
            if (!entry.is_object())
                continue;
            const auto &o = entry.get_object();
            const auto *id = o.if_contains("id");
            const auto *name = o.if_contains("name");
            // An entry without an id or a name cannot be chosen.
            if (!id || !id->is_string() || !name || !name->is_string())
                continue;
            choices.append({group,
                            json::qstr(id->get_string()),
                            json::qstr(name->get_string()),
                            QStringLiteral("user")});
        }
    };
    people("onShift", r.staffOnShift);
    people("staff", r.allStaff);
    // Only the present cashier's name is passed in, so people are matched by label, while the mode
    // rows match by mode alone. With mode "user" and name "Ana", the rows labelled Ana are
    // selected and the opener's row is not, even if Ana opened the shift.
    for (ReceiptCashierChoice &c : choices)
        c.selected
            = c.mode == currentMode && (c.mode != QLatin1String("user") || c.label == currentName);
    return choices;
}

QCoro::Task<> openShiftAction(ShiftActionContext context,
                              std::function<void()> onDone,
                              RosterUser user)
{
    // Lives in this coroutine's frame and so holds the name until the run has ended, dialogs
    // included. A second call in that time returns with neither a toast nor onDone.
    SingleRun once(QStringLiteral("openShift"));
    if (once.first()) {
        QCoro::Task<> run = openShiftRun(context, onDone, user);
        co_await guarded("open shift", std::move(run));
    }
}

QCoro::Task<> cashOpAction(ShiftActionContext context, bool deposit, RosterUser user)
{
    // One name covers both directions, so a cash-out cannot start while a cash-in is still in its
    // dialogs.
    SingleRun once(QStringLiteral("cashOp"));
    if (once.first()) {
        QCoro::Task<> run = cashOpRun(context, deposit, user);
        co_await guarded("cash operation", std::move(run));
    }
}

QCoro::Task<> xReportAction(ShiftActionContext context, TovuApi api, RosterUser user)
{
    // Also covers the flush and the report view: until the awaited c.report finishes, another tap
    // does nothing.
    SingleRun once(QStringLiteral("xReport"));
    if (once.first()) {
        QCoro::Task<> run = xReportRun(context, api, user);
        co_await guarded("x report", std::move(run));
    }
}

QCoro::Task<> closeShiftAction(ShiftActionContext context,
                               TovuApi api,
                               std::function<void()> onDone,
                               RosterUser user)
{
    SingleRun once(QStringLiteral("closeShift"));
    if (once.first()) {
        // The run takes its parameters by value, so its own frame keeps the context, the callback
        // and the user alive through the waits.
        QCoro::Task<> run = closeShiftRun(context, api, onDone, user);
        co_await guarded("close shift", std::move(run));
    }
}

QCoro::Task<> openDrawerAction(ShiftActionContext context, RosterUser user)
{
    SingleRun once(QStringLiteral("openDrawer"));
    if (once.first()) {
        QCoro::Task<> run = openDrawerRun(context, user);
        co_await guarded("open drawer", std::move(run));
    }
}

QCoro::Task<> receiptCashierAction(ShiftActionContext context, TovuApi api, RosterUser user)
{
    // Held across both requests and the picker, so a second picker cannot open on top of the
    // first.
    SingleRun once(QStringLiteral("receiptCashier"));
    if (once.first()) {
        QCoro::Task<> run = receiptCashierRun(context, api, user);
        co_await guarded("receipt cashier", std::move(run));
    }
}

} // namespace tovu
