/*
 * Shows one sales invoice and carries out what can be done with it: recording returned quantities,
 * printing, editing, repeating and cancelling. The state object holds the invoice, the typed
 * return texts and the busy, error and changed marks, and makes the server calls; the screen hands
 * it the dialogs and the form as callbacks. A footer button starts a coroutine of the state, and
 * the answer comes back through its signals, where an update rebuilds the body and refreshes the
 * buttons. The page can be closed during any wait, so a coroutine checks a QPointer to the state
 * before it touches members again. Closing passes on whether anything changed on the server.
 */
#include "sales_invoice_detail_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "i18n/sales_invoices_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "new_sales_invoice_screen.h"
#include "office_list_view.h"
#include "office_report_kit.h"
#include "printer.h"
#include "purchase_orders_screen.h"
#include "sales_invoice_print.h"
#include "sales_invoices_api.h"
#include "sales_invoices_screen.h"
#include "theme.h"
#include "tool_icons.h"
#include "tovu_toast.h"
#include "transfer_status_chip.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace tovu {

Q_LOGGING_CATEGORY(lcSalesInvoice, "tovu.office.sales_invoice")

namespace salesinvoices {

namespace {

// The place of the returned quantity in the column list of makeDocument(): item 0, shipped 1,
// returned 2, amount 3. placeEditor() lays the field over this cell, so a column put in before it
// must move this number too.
constexpr int ReturnedColumn = 2;

// The id ties three things together: the typed text in m_fields, the entry that saveReturn() sends
// and the cell that stays blank under the open field.
QString lineId(const boost::json::object &line)
{
    return purchasing::recordText(line, "id");
}

// The server always sends the buyer, the location and the lines; an answer without them is a
// malformed one.
void requireShowable(const boost::json::object &invoice)
{
    // load() and saveReturn() both call this inside their try block and before the answer reaches
    // the state. A malformed answer therefore ends as an ordinary failure, and the invoice shown
    // so far stays. A missing location passes, since heading() simply leaves it out.
    const auto *lines = invoice.if_contains("lines");
    const auto *buyer = invoice.if_contains("buyer");
    if (!lines || !lines->is_array() || !buyer || !buyer->is_object())
        throw JsonTypeError("invoice: buyer and lines are required");
}

} // namespace

// Decides by what is there, in this order: no invoice gives no actions, return mode gives only the
// saving of the return, and then the status counts. Only "posted" opens the full set; any other
// status, a missing one included, leaves printing and repeating.
QList<DetailAction> detailActions(const std::optional<boost::json::object> &invoice,
                                  bool returnMode)
{
    if (!invoice)
        return {};
    if (returnMode)
        return {DetailAction::SaveReturn};
    if (purchasing::recordText(*invoice, "status") == QLatin1String("posted"))
        return {DetailAction::Print,
                DetailAction::RecordReturn,
                DetailAction::Edit,
                DetailAction::Repeat,
                DetailAction::Cancel};
    return {DetailAction::Print, DetailAction::Repeat};
}

// The starting text of a line's return field. A line without returns starts blank instead of with
// "0", and readReturnField() turns the blank back into 0. The negated comparison catches NaN as
// well as zero and negative numbers.
QString returnFieldText(double returnedQuantity)
{
    if (!(returnedQuantity > 0))
        return QString();
    return formatGroupedDecimal(returnedQuantity, QStringView());
}

// Drops all white space, so digits grouped by spaces read as one number, and takes the comma as
// the decimal point: "1 234,5" becomes "1234.5" and reads as 1234.5. A text that is no finite
// number, such as "" or "1.2.3", reads as 0.
double readReturnField(const QString &typed)
{
    QString s;
    for (const QChar c : typed)
        if (!c.isSpace())
            s += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    bool ok = false;
    const double value = s.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// ---- state --------------------------------------------------------------------------------------

SalesInvoiceDetailState::SalesInvoiceDetailState(TovuApi api,
                                                 RosterUser user,
                                                 QString id,
                                                 QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_id(std::move(id))
{
    // The standard way to print. The language is looked up when a print starts, not when the state
    // is built, so a later change of language is followed. The invoice comes by value and lives in
    // the coroutine's frame for as long as the printing takes.
    m_print = [](PrintChoice choice, boost::json::object invoice) -> QCoro::Task<void> {
        const SalesInvoicesL &t = salesInvoicesL(formattingLanguage());
        if (choice == PrintChoice::A4)
            co_await printSalesInvoice(std::move(invoice), t);
        else
            co_await printSalesInvoiceSlip(std::move(invoice), t);
    };
}

// Gives copies of the lines that are objects, in the server's order, and an empty list before the
// first load. The table rows are built from this same list, so a row number of the view is also an
// index into it.
QList<boost::json::object> SalesInvoiceDetailState::lines() const
{
    QList<boost::json::object> out;
    if (m_invoice)
        for (const auto &v : json::arrayOrEmpty(*m_invoice, "lines"))
            if (v.is_object())
                out << v.get_object();
    return out;
}

// Keeps the text as typed; it is read as a number only on saving, so a half-typed "2," survives.
// No update is signalled, because that would rebuild the body and replace the field in the middle
// of typing.
void SalesInvoiceDetailState::setReturnField(const QString &lineId, const QString &text)
{
    m_fields.insert(lineId, text);
}

QString SalesInvoiceDetailState::errorText(std::exception_ptr error) const
{
    return officeErrorText(error, salesInvoicesL(this).noConnection, this);
}

// The gate at the start of the actions that change the invoice or open the form: while one request
// runs, nothing more is offered, so a second tap cannot send it twice.
bool SalesInvoiceDetailState::offered(DetailAction action) const
{
    return !m_busy && actions().contains(action);
}

QCoro::Task<void> SalesInvoiceDetailState::load()
{
    QPointer<SalesInvoiceDetailState> self(this);
    // The load started last wins.
    const quint64 mine = ++m_loads;
    // The api and both ids are copied into the coroutine's frame before the wait, so the request
    // does not lean on members of a state that may be deleted while it runs.
    const SalesInvoicesApi api(m_api);
    const QString id = m_id;
    const QString userId = m_user.id;
    std::optional<boost::json::object> loaded;
    std::exception_ptr failure;
    try {
        boost::json::object invoice = co_await api.salesInvoiceDetail(id, userId);
        requireShowable(invoice);
        loaded = std::move(invoice);
    } catch (...) {
        failure = std::current_exception();
    }
    // A deleted state or an outdated load ends here without a trace, its error included. From here
    // on the members can be used again.
    if (!self || mine != self->m_loads)
        co_return;
    // A failure sets only the error. The last invoice stays in place, and with it the buttons in
    // the footer.
    if (loaded)
        show(std::move(*loaded));
    else
        m_error = errorText(failure);
    emit updated();
}

QCoro::Task<void> SalesInvoiceDetailState::retry()
{
    // The error is cleared and signalled before the request starts, so the page stops reporting
    // the old failure while the new load is under way.
    m_error.reset();
    emit updated();
    co_await load();
}

void SalesInvoiceDetailState::show(boost::json::object invoice)
{
    // Every answer refills the fields from the server's quantities, which replaces whatever was
    // typed. Entries of lines that are no longer in the invoice may stay behind in m_fields; they
    // do no harm, because saveReturn() goes through the lines and not through the fields.
    for (const auto &v : json::arrayOrEmpty(invoice, "lines"))
        if (v.is_object())
            m_fields.insert(
                lineId(v.get_object()),
                returnFieldText(number(v.get_object(), "returnedQuantity").value_or(0)));
    m_invoice = std::move(invoice);
    m_error.reset();
    // A fresh invoice is shown in reading mode, so a saved return closes the return mode by this
    // line.
    m_returnMode = false;
    emit updated();
}

void SalesInvoiceDetailState::enterReturnMode()
{
    if (!offered(DetailAction::RecordReturn))
        return;
    m_returnMode = true;
    emit updated();
}

// True means that the page itself may close. In return mode the first step back only leaves that
// mode and gives false; the typed texts stay in m_fields until the next answer refills them.
bool SalesInvoiceDetailState::back()
{
    if (!m_returnMode)
        return true;
    m_returnMode = false;
    emit updated();
    return false;
}

QCoro::Task<void> SalesInvoiceDetailState::saveReturn()
{
    QPointer<SalesInvoiceDetailState> self(this);
    if (!offered(DetailAction::SaveReturn))
        co_return;
    const SalesInvoicesL &t = salesInvoicesL(this);
    boost::json::array body;
    // The fields hold the whole returned quantity of a line, not an addition to it: with 2 already
    // returned the field starts at 2, and typing 3 sends 3. Every line is sent, a blank field as
    // 0, which takes an earlier return back.
    for (const boost::json::object &line : lines()) {
        const double value = readReturnField(m_fields.value(lineId(line)));
        // One line above its shipped quantity stops the whole save before anything is sent: 5
        // returned of 4 shipped names that line in the toast. Returning exactly 4 passes. The busy
        // mark is set only after this loop, so leaving here cannot lock the buttons.
        if (value > number(line, "quantity").value_or(0)) {
            emit toast(t.returnExceedsShipment + QStringLiteral(": ")
                           + purchasing::recordText(line, "name"),
                       true);
            co_return;
        }
        body.push_back(
            boost::json::object{{"id", json::jstr(lineId(line))}, {"returnedQuantity", value}});
    }
    m_busy = true;
    emit updated();
    const SalesInvoicesApi api(m_api);
    const QString id = m_id;
    const QString userId = m_user.id;
    std::optional<boost::json::object> answer;
    std::exception_ptr failure;
    try {
        boost::json::object invoice = co_await api.returnSalesInvoice(id, body, userId);
        requireShowable(invoice);
        answer = std::move(invoice);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (answer) {
        m_changed = true;
        // Cleared before show(), whose update refreshes the footer at once; with the mark still
        // set the buttons would be drawn as busy.
        m_busy = false;
        show(std::move(*answer));
        emit toast(salesInvoicesL(this).returnSaved, false);
    } else {
        // The return mode and the typed texts are left alone, so after a failed save the user can
        // try again without typing everything anew.
        m_busy = false;
        emit updated();
        emit toast(errorText(failure), true);
    }
}

QCoro::Task<void> SalesInvoiceDetailState::cancel()
{
    QPointer<SalesInvoiceDetailState> self(this);
    if (!offered(DetailAction::Cancel))
        co_return;
    if (m_confirmCancel) {
        // The callback is copied into this coroutine's frame. A lambda that is a coroutine reads
        // its captures from the function object, which has to live until the lambda has finished,
        // even if the state and its member are gone by then.
        Confirm confirm = m_confirmCancel;
        const bool confirmed = co_await confirm();
        // Asked a second time, because the invoice may have been reloaded or another action
        // started while the question was open.
        if (!self || !confirmed || !self->offered(DetailAction::Cancel))
            co_return;
    }
    m_busy = true;
    emit updated();
    const SalesInvoicesApi api(m_api);
    const QString id = m_id;
    const QString userId = m_user.id;
    std::exception_ptr failure;
    try {
        co_await api.cancelSalesInvoice(id, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // After a failure the page stays open with its buttons working again. After a success no
    // update is sent, since the page closes with the result true and the invoice is not shown
    // again.
    m_busy = false;
    if (failure) {
        emit updated();
        emit toast(errorText(failure), true);
        co_return;
    }
    m_changed = true;
    emit toast(salesInvoicesL(this).invoiceCancelled, false);
    emit closeRequested(true);
}

QCoro::Task<void> SalesInvoiceDetailState::edit()
{
    QPointer<SalesInvoiceDetailState> self(this);
    if (!offered(DetailAction::Edit) || !m_openForm)
        co_return;
    OpenForm open = m_openForm;
    // The flag tells the form whether it edits this invoice (true) or only starts a new one from
    // it (false, in repeat()). A saved edit is loaded again, so the page shows what the server
    // made of it.
    const bool saved = co_await open(*m_invoice, true);
    if (!self || !saved)
        co_return;
    m_changed = true;
    co_await self->load();
}

QCoro::Task<void> SalesInvoiceDetailState::repeat()
{
    QPointer<SalesInvoiceDetailState> self(this);
    if (!offered(DetailAction::Repeat) || !m_openForm)
        co_return;
    OpenForm open = m_openForm;
    const bool saved = co_await open(*m_invoice, false);
    if (!self || !saved)
        co_return;
    m_changed = true;
    // Repeating leaves this invoice as it was, so there is nothing to reload; the page closes and
    // reports the change.
    emit self->closeRequested(true);
}

QCoro::Task<void> SalesInvoiceDetailState::print()
{
    QPointer<SalesInvoiceDetailState> self(this);
    if (!m_invoice || !m_choosePrint || !m_print)
        co_return;
    ChoosePrint choose = m_choosePrint;
    // No choice means no printing and is not an error. The dialog may have been open for a while,
    // so both the state and its invoice are checked again afterwards.
    const std::optional<PrintChoice> choice = co_await choose();
    if (!self || !choice || !self->m_invoice)
        co_return;
    Print print = self->m_print;
    // A copy of its own: a reload during the printing may replace m_invoice without touching what
    // goes to the printer. Printing does not set the busy mark, so the other buttons stay usable
    // meanwhile.
    const boost::json::object invoice = *self->m_invoice;
    std::optional<QString> failure;
    try {
        // The catches go from the particular to the general: the printer's own message, then the
        // text of any other standard exception, and for everything else the general connection
        // text. None of them leaves the coroutine, and the toast is left out if the page is gone.
        co_await print(*choice, invoice);
    } catch (const PrinterException &e) {
        failure = e.message;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = salesInvoicesL(formattingLanguage()).noConnection;
    }
    if (self && failure)
        emit self->toast(*failure, true);
}

} // namespace salesinvoices

// ---- the page -----------------------------------------------------------------------------------

namespace {

using salesinvoices::DetailAction;
using salesinvoices::PrintChoice;
using salesinvoices::SalesInvoiceDetailState;

namespace siIcons {

// The arrow head has its tip at (4, 10); the second path starts at that same point, runs right,
// bends down and comes back to (11, 20).
KitIcon returnArrow()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            icons::outline(p, c, 1.9);
            QPainterPath path;
            path.moveTo(9, 5);
            path.lineTo(4, 10);
            path.lineTo(9, 15);
            p.drawPath(path);
            QPainterPath arc;
            arc.moveTo(4, 10);
            arc.lineTo(14, 10);
            arc.cubicTo(18, 10, 20, 13, 20, 15);
            arc.cubicTo(20, 18, 18, 20, 14, 20);
            arc.lineTo(11, 20);
            p.drawPath(arc);
        },
        true);
}

KitIcon pencil()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            icons::outline(p, c, 1.9);
            QPainterPath path;
            path.moveTo(4, 20);
            path.lineTo(5, 15.5);
            path.lineTo(15.5, 5);
            path.lineTo(19, 8.5);
            path.lineTo(8.5, 19);
            path.closeSubpath();
            p.drawPath(path);
            p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        },
        true);
}

KitIcon copy()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            icons::outline(p, c, 1.9);
            p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
            // The sheet behind is an open line that stops at (5, 16) and (15, 5), short of the
            // front sheet starting at 8, so the two outlines do not cross.
            QPainterPath back;
            back.moveTo(5, 16);
            back.lineTo(4, 16);
            back.lineTo(4, 4);
            back.lineTo(15, 4);
            back.lineTo(15, 5);
            p.drawPath(back);
        },
        true);
}

KitIcon bin()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            icons::outline(p, c, 1.9);
            p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
            p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
            p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
            p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
            // The can is left open at the top, where the line of the lid at 6.5 closes it.
            QPainterPath can;
            can.moveTo(6, 6.5);
            can.lineTo(7, 20.5);
            can.lineTo(17, 20.5);
            can.lineTo(18, 6.5);
            p.drawPath(can);
            p.drawLine(QPointF(10, 10), QPointF(10, 17));
            p.drawLine(QPointF(14, 10), QPointF(14, 17));
        },
        true);
}

KitIcon document()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            icons::outline(p, c, 1.9);
            QPainterPath page;
            page.moveTo(6, 3);
            page.lineTo(14, 3);
            page.lineTo(19, 8);
            page.lineTo(19, 21);
            page.lineTo(6, 21);
            page.closeSubpath();
            p.drawPath(page);
            p.drawLine(QPointF(9, 13), QPointF(16, 13));
            p.drawLine(QPointF(9, 17), QPointF(16, 17));
        },
        true);
}

} // namespace siIcons

// In the order of DetailAction.
QList<OfficeActionLook<SalesInvoicesL>> actionLooks()
{
    // The position in this list is the number of the action: the tap handler casts the index back
    // to DetailAction, and refreshFooter() and actionButton() use the same number. A new action
    // has to go into the enum and into this list at the same place.
    return {
        {icons::check(), QColor(0x0A, 0x84, 0xFF), &SalesInvoicesL::saveReturn},
        {icons::printer(), std::nullopt, &SalesInvoicesL::print},
        {siIcons::returnArrow(), std::nullopt, &SalesInvoicesL::recordReturn},
        {siIcons::pencil(), std::nullopt, &SalesInvoicesL::edit},
        {siIcons::copy(), std::nullopt, &SalesInvoicesL::repeat},
        {siIcons::bin(), QColor(0xFF, 0x45, 0x3A), &SalesInvoicesL::cancelInvoice},
    };
}

// One choice of the print dialog: its icon and label in a row that closes the dialog with it.
QWidget *printChoiceRow(KitIcon icon, const QString &label, PrintChoice choice, const char *name)
{
    auto *row = new PressInk;
    row->setObjectName(QString::fromLatin1(name));
    row->setBorderRadius(10);
    row->setAccessibleName(label);
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(12);
    auto *mark = new QLabel;
    mark->setPixmap(icon.pixmap(24, rgba(palette::OfficeText), row->devicePixelRatioF()));
    l->addWidget(mark);
    l->addWidget(new KitText(label, 15, rgba(palette::OfficeText)), 1);
    row->setContent(box);
    QPointer<QWidget> inside(row);
    row->setOnTap([inside, choice] {
        // The choice travels as a PrintChoice, the type askPrintChoice() opens its dialog with;
        // the two have to stay the same for the result to arrive.
        if (inside)
            closeModalWith(inside.data(), choice);
    });
    return row;
}

QCoro::Task<std::optional<PrintChoice>> askPrintChoice(QWidget *context)
{
    const SalesInvoicesL &t = salesInvoicesL(context);
    // The label is copied into the builder, which then needs no reference to the texts.
    const QString receipt = t.receiptPrinter;
    ModalBuilder builder = [receipt](QWidget *) -> QWidget * {
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        l->addWidget(printChoiceRow(
            siIcons::document(), QStringLiteral("A4"), PrintChoice::A4, "siPrintA4"));
        l->addWidget(printChoiceRow(
            icons::receipt(), receipt, PrintChoice::ReceiptPrinter, "siPrintReceipt"));
        return new OfficeDialogBody(content, nullptr);
    };
    co_return co_await showOfficeDialog<PrintChoice>(context, std::move(builder), t.print, 360);
}

// The heading: the buyer and the shipment at the start, the status chip at the end.
QWidget *heading(const boost::json::object &invoice, const SalesInvoicesL &t)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("siHeading"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(4, 4, 4, 12);
    row->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    const boost::json::object *buyer = json::optionalObject(invoice, "buyer");
    const auto buyerText = [buyer](std::string_view key) -> QString {
        return buyer ? purchasing::recordText(*buyer, key) : QString();
    };
    auto *name = new KitText(buyerText("name"), 17, rgba(palette::OfficeText));
    name->setObjectName(QStringLiteral("siBuyer"));
    name->setWeight(QFont::Bold);
    name->setWrap(true);
    name->setMaxLines(2);
    left->addWidget(name);
    const boost::json::object *location = json::optionalObject(invoice, "location");
    QStringList parts{salesinvoices::day(purchasing::recordText(invoice, "date")),
                      location ? purchasing::recordText(*location, "name") : QString()};
    if (const QString by = purchasing::recordText(invoice, "createdByName"); !by.isEmpty())
        parts << fmt(t.shippedByName, {{QStringLiteral("name"), by}});
    // Removes the missing parts before joining, so no separator is left standing alone: without a
    // location the line reads as the day, the dot and the shipper's name.
    parts.removeAll(QString());
    auto *line
        = new KitText(parts.join(QStringLiteral(" \u00B7 ")), 13, rgba(palette::OfficeSecondary));
    line->setObjectName(QStringLiteral("siShipment"));
    line->setWrap(true);
    line->setMaxLines(0);
    left->addWidget(line);
    if (const QString address = buyerText("address"); !address.isEmpty()) {
        auto *a = new KitText(address, 13, rgba(palette::OfficeSecondary));
        a->setObjectName(QStringLiteral("siAddress"));
        a->setWrap(true);
        a->setMaxLines(0);
        left->addWidget(a);
    }
    row->addLayout(left, 1);
    const bool posted = purchasing::recordText(invoice, "status") == QLatin1String("posted");
    // Borrows the look of two transfer statuses and puts its own labels on them. Everything that
    // is not "posted" appears as cancelled, which matches the shorter action list of
    // detailActions().
    StatusTag *chip = makeTransferStatusChip(posted ? u"received" : u"cancelled",
                                             posted ? t.posted : t.cancelled);
    chip->setObjectName(QStringLiteral("siStatus"));
    row->addWidget(chip, 0, Qt::AlignTop);
    return box;
}

// A totals row: the label at the start, the value at the end; the strong one is the amount due.
QWidget *totalRow(const QString &label, const QString &value, bool strong, const char *name)
{
    auto *row = new QWidget;
    row->setObjectName(QString::fromLatin1(name));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 3, 0, 3);
    auto *k = new KitText(
        label, strong ? 16 : 14, rgba(strong ? palette::OfficeText : palette::OfficeSecondary));
    auto *v = new KitText(value, strong ? 16 : 14, rgba(palette::OfficeText));
    if (strong) {
        k->setWeight(QFont::Bold);
        v->setWeight(QFont::Bold);
    }
    v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // The label takes all the spare width and the value only what it needs, so the values of the
    // rows line up at the end.
    l->addWidget(k, 1);
    l->addWidget(v);
    return row;
}

} // namespace

SalesInvoiceDetailScreen::SalesInvoiceDetailScreen(TovuApi api,
                                                   RosterUser user,
                                                   QString id,
                                                   QWidget *parent)
    : OfficeDetailPage(salesInvoicesL(parent).wholesale, lcSalesInvoice(), "sales invoice", parent)
    , m_state(new SalesInvoiceDetailState(std::move(api), std::move(user), std::move(id), this))
{
    setObjectName(QStringLiteral("salesInvoiceDetail"));
    QPointer<SalesInvoiceDetailScreen> self(this);
    // The callbacks hold the screen by QPointer and answer as if the user had declined when it is
    // gone: false here and for the form, no choice for the printing.
    m_state->setConfirmCancel([self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const SalesInvoicesL &t = salesInvoicesL(self.data());
        ConfirmOptions options;
        options.cancelLabel = t.cancel;
        options.danger = true;
        options.light = true;
        co_return co_await confirmAction(self.data(),
                                         t.cancelInvoice,
                                         t.shipmentReturnsToStock,
                                         t.cancelInvoiceQuestion,
                                         options);
    });
    m_state->setOpenForm([self](boost::json::object invoice, bool edit) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        // Copies, because the form can stay open for long and must not depend on members of this
        // screen.
        const TovuApi api = self->m_state->api();
        const RosterUser user = self->m_state->user();
        co_return co_await openSalesInvoiceForm(self.data(), api, user, std::move(invoice), edit);
    });
    m_state->setChoosePrint([self]() -> QCoro::Task<std::optional<PrintChoice>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await askPrintChoice(self.data());
    });

    m_actions = officeActionButtons(
        actionLooks(), salesInvoicesL(this), QStringLiteral("siAction"), [self](int index) {
            if (!self)
                return;
            SalesInvoiceDetailState *s = self->m_state;
            switch (DetailAction(index)) {
            // Entering the return mode needs no server and runs at once; the other actions are
            // coroutines and go through run().
            case DetailAction::RecordReturn:
                s->enterReturnMode();
                return;
            case DetailAction::SaveReturn:
                return self->run(s->saveReturn());
            case DetailAction::Cancel:
                return self->run(s->cancel());
            case DetailAction::Edit:
                return self->run(s->edit());
            case DetailAction::Repeat:
                return self->run(s->repeat());
            case DetailAction::Print:
                break;
            }
            self->run(s->print());
        });
    // The buttons stand in one box: the bar shows and hides the box for the keyboard, the page
    // shows the buttons its invoice allows.
    addFooter({officeActionBox(m_actions, 0, QStringLiteral("siActions"))});

    connect(m_state, &SalesInvoiceDetailState::updated, this, [this] {
        // The body is only scheduled for rebuilding, while the footer follows at once, so the busy
        // state shows on the buttons without waiting for the new body.
        scheduleRebuild();
        refreshFooter();
    });
    connect(
        m_state, &SalesInvoiceDetailState::toast, this, [this](const QString &text, bool error) {
            toast(text, error ? ToastKind::error : ToastKind::success);
        });
    connect(m_state, &SalesInvoiceDetailState::closeRequested, this, [this](bool result) {
        closeWith(result);
    });
    rebuild();
    refreshFooter();
}

std::optional<QString> SalesInvoiceDetailScreen::loadError() const
{
    return m_state->error();
}

bool SalesInvoiceDetailScreen::hasDocument() const
{
    return m_state->invoice().has_value();
}

void SalesInvoiceDetailScreen::retry()
{
    run(m_state->retry());
}

void SalesInvoiceDetailScreen::load()
{
    run(m_state->load());
}

bool SalesInvoiceDetailScreen::changed() const
{
    return m_state->hasChanged();
}

QString SalesInvoiceDetailScreen::titleText() const
{
    return titleLabel()->text();
}

void SalesInvoiceDetailScreen::relabel()
{
    const SalesInvoicesL &t = salesInvoicesL(this);
    const std::optional<boost::json::object> &invoice = m_state->invoice();
    // The title carries the invoice's number once one is loaded and the general name before that.
    // It is set here together with the button labels, so a rebuild and a change of language go the
    // same way.
    titleLabel()->setText(
        invoice ? fmt(t.invoiceNumber, {{QStringLiteral("n"), salesinvoices::numberText(*invoice)}})
                : t.wholesale);
    relabelOfficeActions(m_actions, actionLooks(), t);
}

void SalesInvoiceDetailScreen::back()
{
    if (m_state->back())
        closeWith(m_state->hasChanged());
}

// The buttons of the invoice shown last, also over the error view; none works while busy.
void SalesInvoiceDetailScreen::refreshFooter()
{
    QList<int> offered;
    for (const DetailAction action : m_state->actions())
        offered << int(action);
    showOfficeActions(m_actions, offered, m_state->busy());
}

QList<BarButton *> SalesInvoiceDetailScreen::shownActions() const
{
    return shownOfficeActions(m_actions, this);
}

BarButton *SalesInvoiceDetailScreen::actionButton(DetailAction action) const
{
    return m_actions.value(int(action));
}

// Moves the one shared field to a line and fills it with that line's text. Gives null and changes
// nothing outside the return mode, before the table exists or for a row out of range, which is why
// a tap on a row in reading mode has no effect.
QLineEdit *SalesInvoiceDetailScreen::editReturn(int line)
{
    if (!m_state->returnMode() || !m_view || !m_editor || line < 0 || line >= m_view->rowCount())
        return nullptr;
    // The line and its id have to change before the text does: setText() fires textChanged, and
    // its handler stores the text under m_editLineId. In the other order the new line's text would
    // land on the line just left.
    m_editLine = line;
    m_editLineId = salesinvoices::lineId(m_state->lines().value(line));
    m_editor->setText(m_state->returnField(m_editLineId));
    if (m_model)
        m_model->setRows(m_state->lines());
    m_view->setCurrentRow(line);
    placeEditor();
    m_editor->show();
    m_editor->setFocus();
    m_editor->selectAll();
    return m_editor;
}

void SalesInvoiceDetailScreen::placeEditor()
{
    if (!m_view || !m_editor || m_editLine < 0)
        return;
    const QRect cell = m_view->cellRect(m_editLine, salesinvoices::ReturnedColumn);
    // An empty cell means the table has no layout yet; the filter on its show and resize events
    // places the field later.
    if (cell.isEmpty())
        return;
    // Leaves at least 4 pixels of the row free and centres the field. For a cell at y 100 with
    // height 40 and a wanted height of 24, the height is min(36, 24) = 24 and the top 119 - 12 =
    // 107.
    const int h = std::min(cell.height() - 4, m_editor->sizeHint().height());
    m_editor->setGeometry(cell.x(), cell.center().y() - h / 2, cell.width(), h);
}

bool SalesInvoiceDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QTimer::singleShot(0, this, [this] { placeEditor(); });
    return QWidget::eventFilter(watched, event);
}

QWidget *SalesInvoiceDetailScreen::makeDocument()
{
    // Needs a loaded invoice, see hasDocument(). The body is built for one mode and one invoice;
    // switching the mode signals an update and so builds a new one.
    const boost::json::object &invoice = *m_state->invoice();
    const SalesInvoicesL &t = salesInvoicesL(this);
    const bool returnMode = m_state->returnMode();
    QPointer<SalesInvoiceDetailState> state(m_state);
    QPointer<SalesInvoiceDetailScreen> self(this);

    QList<OfficeListColumn> columns;
    OfficeListColumn item{t.item, 5, Qt::AlignLeading, [](const boost::json::object &line) {
                              return purchasing::recordText(line, "name");
                          }};
    item.note = [](const boost::json::object &line) -> QString {
        return salesinvoices::money(salesinvoices::number(line, "unitPrice").value_or(0))
               + QStringLiteral(" / ") + purchasing::recordText(line, "unit");
    };
    columns << item;
    columns << OfficeListColumn{
        t.shippedColumn, 3, Qt::AlignTrailing, [](const boost::json::object &line) {
            return formatQty(salesinvoices::number(line, "quantity").value_or(0));
        }};
    OfficeListColumn returned{QStringLiteral("\u2002") + t.returnedColumn,
                              3,
                              Qt::AlignTrailing,
                              [state, returnMode, self](const boost::json::object &line) {
                                  // The line under the field shows its text there, not painted
                                  // beneath it.
                                  if (returnMode) {
                                      // Read from the state on each call, so setting the rows
                                      // again is enough to show newly typed texts.
                                      const QString id = salesinvoices::lineId(line);
                                      return state && self && self->m_editLineId != id
                                                 ? state->returnField(id)
                                                 : QString();
                                  }
                                  const double r
                                      = salesinvoices::number(line, "returnedQuantity").value_or(0);
                                  return r > 0 ? formatQty(r) : QString();
                              }};
    if (returnMode)
        returned.ink = [](const boost::json::object &) -> std::optional<QColor> {
            return rgba(palette::AccentBlue);
        };
    columns << returned;
    columns << OfficeListColumn{
        t.amount, 3, Qt::AlignTrailing, [](const boost::json::object &line) {
            return salesinvoices::money(salesinvoices::number(line, "amount").value_or(0));
        }};
    OfficeListView::Options options;
    options.onTap = [self](int row) {
        if (self)
            self->editReturn(row);
    };
    const auto [model, view] = officeDocumentLines(columns, m_state->lines(), options);
    view->setObjectName(QStringLiteral("siLines"));
    view->setAccessibleName(t.item);
    view->installEventFilter(this);
    m_model = model;
    m_view = view;
    // A line of -1 means that no field is open; placeEditor() and the textChanged handler both
    // test for it. Left at the old number, they would work with a line of the previous body.
    m_editor = nullptr;
    m_editLine = -1;
    m_editLineId.clear();
    if (returnMode) {
        // A child of the view, so it uses the view's coordinates, which cellRect() gives too, and
        // is deleted along with it.
        auto *editor = new QLineEdit(view);
        editor->setObjectName(QStringLiteral("siReturnField"));
        editor->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        editor->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9.,]*")), editor));
        applyOfficeLook(editor);
        editor->hide();
        connect(editor, &QLineEdit::textChanged, this, [this](const QString &text) {
            if (m_editLine >= 0)
                m_state->setReturnField(m_editLineId, text);
        });
        // Enter goes on to the next line's field.
        connect(editor, &QLineEdit::returnPressed, this, [this] {
            // On the last line Enter does nothing more; the return is saved only by its button.
            if (m_view && m_editLine + 1 < m_view->rowCount())
                editReturn(m_editLine + 1);
        });
        m_editor = editor;
    }

    QList<QWidget *> rows{heading(invoice, t),
                          officeListPanel({view}, officeTableHeader(officeTableHeads(columns)))};
    if (returnMode) {
        auto *hint = new KitText(t.returnHint, 12, rgba(palette::OfficeSecondary));
        hint->setObjectName(QStringLiteral("siReturnHint"));
        hint->setWrap(true);
        hint->setMaxLines(0);
        rows << hint;
    }
    auto *totals = new QWidget;
    totals->setObjectName(QStringLiteral("siTotals"));
    totals->setMaximumWidth(320);
    auto *tl = new QVBoxLayout(totals);
    tl->setContentsMargins(0, 8, 0, 0);
    tl->setSpacing(0);
    // The two rows above the amount due appear only when something was returned. All three sums
    // come from the server and none is worked out here; the returned one arrives as a positive
    // number and gets its minus sign for display.
    const double returnedSum = salesinvoices::number(invoice, "returned").value_or(0);
    if (returnedSum > 0) {
        tl->addWidget(
            totalRow(t.shippedTotal,
                     salesinvoices::money(salesinvoices::number(invoice, "shipped").value_or(0)),
                     false,
                     "siShippedTotal"));
        tl->addWidget(totalRow(t.returnedTotal,
                               QStringLiteral("\u2212") + salesinvoices::money(returnedSum),
                               false,
                               "siReturnedTotal"));
    }
    tl->addWidget(
        totalRow(t.amountDue,
                 salesinvoices::money(salesinvoices::number(invoice, "total").value_or(0)),
                 true,
                 "siAmountDue"));
    auto *totalsRow = new QWidget;
    auto *tr = new QHBoxLayout(totalsRow);
    tr->setContentsMargins(0, 0, 0, 0);
    // The stretch and the totals share the width equally until the totals reach 320: about 300 in
    // a row of 600, and 320 at the end of a wider one.
    tr->addStretch(1);
    tr->addWidget(totals, 1);
    rows << totalsRow;
    if (const QString note = purchasing::recordText(invoice, "note"); !note.isEmpty()) {
        auto *n = new KitText(note, 14, rgba(palette::OfficeText));
        n->setObjectName(QStringLiteral("siNote"));
        n->setWrap(true);
        n->setMaxLines(0);
        rows << n;
    }
    ListBodyOptions o;
    o.wide = true;
    return officeListBody(rows, o);
}

void SalesInvoiceDetailScreen::aboutToRebuild()
{
    // The old widgets are about to go, but a timer from the event filter may still be waiting.
    // With the pointers cleared, placeEditor() and editReturn() find nothing and return.
    m_view = nullptr;
    m_model = nullptr;
    m_editor = nullptr;
}

void SalesInvoiceDetailScreen::rebuilt()
{
    relabel();
    // The field exists only in a body built for the return mode. Each such rebuild, also the one
    // after a failed save, opens it on the first line with the text kept in the state.
    if (m_editor && m_view && m_view->rowCount() > 0)
        editReturn(0);
}

} // namespace tovu
