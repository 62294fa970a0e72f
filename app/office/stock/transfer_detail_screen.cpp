/*
 * Shows one stock transfer and lets the location at either end act on it: the sender can cancel
 * it, the receiver can accept it with the quantities that arrived. The free functions turn the
 * transfer's JSON into texts, input values and a request body; the state object loads the transfer
 * and runs the calls; the screen draws what the state holds. Each updated() signal makes the
 * screen redo its title, body and footer. Accepting goes from the footer button to the state, out
 * to the dialog for the quantities, back to the state for the request, then into a fresh load. The
 * dialog and the state check the texts with the same function, so they agree on what counts as a
 * valid quantity.
 */
#include "transfer_detail_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "i18n/transfers_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_document_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_report_kit.h"
#include "theme.h"
#include "tovu_toast.h"
#include "transfer_status_chip.h"
#include "transfers_api.h"
#include "transfers_screen.h"
#include "unsaved_guard.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>

namespace tovu {

Q_LOGGING_CATEGORY(lcTransfer, "tovu.office.transfers")

namespace transfers {

namespace {

// Callers choose what a missing number means: lineQty shows nothing, while acceptPrefill and
// acceptedText fall back to 0.
std::optional<double> numberAt(const boost::json::object &o, std::string_view key)
{
    return json::finiteNumber(o.if_contains(key));
}

} // namespace

// A name that is neither a string nor null is shown as its JSON text, so a numeric 42 reads "42"
// and the row is not left blank.
QString lineName(const boost::json::object &line)
{
    const boost::json::value *v = line.if_contains("name");
    if (!v || v->is_null())
        return QString();
    if (v->is_string())
        return json::qstr(v->get_string());
    return QString::fromStdString(boost::json::serialize(*v));
}

// The key picks which quantity of the line is shown, so the sent and received columns share this
// code and the line's unit. A line without that number gives an empty string, with no stray unit.
// With a unit "kg" the result is the formatted number, a space and "kg".
QString lineQty(const boost::json::object &line, std::string_view key)
{
    const std::optional<double> q = numberAt(line, key);
    if (!q)
        return QString();
    const QString unit = textAt(line, "unit");
    return unit.isEmpty() ? formatQty(*q) : formatQty(*q) + QLatin1Char(' ') + unit;
}

// Only a transfer with status "sent" can be acted on; one not loaded yet, or in another status,
// gives None. The result depends on where the user is, so the same transfer offers Cancel at its
// source and Accept at its destination.
TransferAction actionFor(const std::optional<boost::json::object> &transfer, const QString &here)
{
    if (!transfer || textAt(*transfer, "status") != u"sent")
        return TransferAction::None;
    // The source is tested first, so a transfer whose two ends are both this location gives
    // Cancel.
    if (textAt(*transfer, "fromLocationId") == here)
        return TransferAction::Cancel;
    if (textAt(*transfer, "toLocationId") == here)
        return TransferAction::Accept;
    return TransferAction::None;
}

// Makes the starting text of a quantity field: at most three decimals, no trailing zeros, then
// digit grouping. Grouping comes last because the trimming and the "-0" test expect the plain
// number.
QString qtyInputText(double quantity)
{
    QString text = roundedDecimalText(quantity, 3);
    // Zeros are cut only after a decimal point, otherwise "100" would shrink to "1". "2.500"
    // becomes "2.5", and "3.000" becomes "3." and then loses the point as well.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative such as -0.0001, once rounded to "-0.000", is trimmed to "-0" and would
    // otherwise show a minus sign before zero.
    if (text == u"-0")
        text = QStringLiteral("0");
    return groupDecimalText(text);
}

// Entries that are not objects are dropped, so positions in this list can differ from those in the
// raw array. The prefill, the dialog's fields and receivedLines() all index this filtered list,
// which is what keeps each text with its own line. A missing or non-array "lines" gives an empty
// list.
QList<boost::json::object> transferLines(const boost::json::object &transfer)
{
    QList<boost::json::object> out;
    if (const auto *lines = transfer.if_contains("lines"); lines && lines->is_array())
        for (const boost::json::value &v : lines->get_array())
            if (const boost::json::object *line = v.if_object())
                out << *line;
    return out;
}

// Builds the header in the order sent, received, cancelled, each moment followed by the person. An
// absent date or name drops just its own line, so a transfer still under way shows nothing about
// receipt or cancellation.
QStringList headerLines(const boost::json::object &transfer, const TransfersL &t)
{
    QStringList out;
    const auto moment = [&](std::string_view key, const QString &label) {
        const QString at = fmtDate(transfer.if_contains(key));
        if (!at.isEmpty())
            out << label + QStringLiteral(": ") + at;
    };
    const auto person = [&](std::string_view key, const QString &form) {
        const QString name = textAt(transfer, key);
        if (!name.isEmpty())
            out << fmt(form, {{QStringLiteral("name"), name}});
    };
    moment("sentAt", t.sentColumn);
    person("createdByName", t.sentBy);
    moment("receivedAt", t.receivedStatus);
    person("receivedByName", t.acceptedBy);
    moment("cancelledAt", t.cancelledStatus);
    person("cancelledByName", t.cancelledBy);
    return out;
}

// One text per line, in transferLines() order, starting from the quantity sent, so a complete
// delivery can be accepted without typing. A line without a quantity starts at 0 and still gets
// its place, as receivedLines() needs equal counts.
QStringList acceptPrefill(const boost::json::object &transfer)
{
    QStringList out;
    for (const boost::json::object &line : transferLines(transfer))
        out << qtyInputText(numberAt(line, "quantity").value_or(0));
    return out;
}

// Pairs texts with lines by position and gives the request body, or nullopt if the counts differ
// or any text is not a number of 0 or more. One bad text rejects the whole set. Zero is valid and
// means that nothing of that line arrived; a transfer without lines gives an empty array, which is
// not a failure.
std::optional<boost::json::array> receivedLines(const boost::json::object &transfer,
                                                const QStringList &texts)
{
    const QList<boost::json::object> lines = transferLines(transfer);
    if (texts.size() != lines.size())
        return std::nullopt;
    boost::json::array out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<double> q = parseQtyInput(texts.at(i));
        if (!q || *q < 0)
            return std::nullopt;
        out.push_back(boost::json::object{{"id", json::jstr(textAt(lines.at(i), "id"))},
                                          {"receivedQuantity", *q}});
    }
    return out;
}

// A shortage above 0 in the server's answer gives the message with the missing quantity. A
// missing, zero or negative shortage gives the plain one.
QString acceptedText(const boost::json::object &answer, const TransfersL &t)
{
    const double shortage = numberAt(answer, "shortage").value_or(0);
    if (shortage > 0)
        return fmt(t.acceptedWithShortage, {{QStringLiteral("qty"), formatQty(shortage)}});
    return t.transferAccepted;
}

} // namespace transfers

using transfers::TransferAction;

// ---- state --------------------------------------------------------------------------------------

TransferDetailState::TransferDetailState(TovuApi api, RosterUser user, QString id, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_id(std::move(id))
{}

// Fetches the transfer and publishes it with updated(). A failure sets the error and leaves an
// already loaded transfer in place. The state may be destroyed during the request, so the members
// it needs are copied into locals first and self is tested before any member is touched again.
QCoro::Task<void> TransferDetailState::load()
{
    QPointer<TransferDetailState> self(this);
    // The load started last wins.
    const quint64 mine = ++m_loads;
    const TransfersApi api(m_api);
    const QString id = m_id;
    const QString userId = m_user.id;
    std::optional<boost::json::object> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await api.transferDetail(id, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // If load 1 is still waiting when load 2 starts, the counter is 2 and the answer to load 1 is
    // dropped, success or failure, so an older reply can't overwrite a newer one.
    if (!self || mine != self->m_loads)
        co_return;
    if (loaded)
        m_transfer = std::move(loaded);
    else
        m_error = officeErrorText(failure, transfersL(this).noConnection);
    emit updated();
}

// The error is cleared and announced before the request starts, so the screen stops showing the
// old failure while it waits.
QCoro::Task<void> TransferDetailState::retry()
{
    m_error.reset();
    emit updated();
    co_await load();
}

// Shared path of accept and cancel, letting one call run at a time. The parameter is taken by
// value on purpose: the lambdas passed in are coroutines whose captures live in the lambda object,
// and this frame keeps that object alive until the call ends.
QCoro::Task<void> TransferDetailState::runAction(Call call)
{
    QPointer<TransferDetailState> self(this);
    if (m_busy)
        co_return;
    m_busy = true;
    emit updated();
    // Stays empty if the call threw. An empty string is different: the call succeeded but has no
    // message to show.
    std::optional<QString> done;
    try {
        done = co_await call();
    } catch (...) {
        if (self)
            emit self->failed(
                officeErrorText(std::current_exception(), transfersL(self).noConnection));
    }
    if (!self)
        co_return;
    // The change is recorded before the reload, so it is kept even if the reload then fails.
    if (done) {
        m_changed = true;
        if (!done->isEmpty())
            emit succeeded(*done);
        // Busy stays on through the reload, which keeps the footer buttons disabled until the new
        // status has been read. The updated() sent by load() still finds busy set; the one at the
        // end enables them again.
        co_await load();
        if (!self)
            co_return;
    }
    m_busy = false;
    emit updated();
}

// Asks for the received quantities, checks them and sends them. Without an asker set nothing
// happens, since there would be no quantities to send.
QCoro::Task<void> TransferDetailState::accept()
{
    QPointer<TransferDetailState> self(this);
    if (m_busy || action() != TransferAction::Accept || !m_askReceived)
        co_return;
    // A copy, because a reload may replace m_transfer while the dialog is open. The prefill and
    // the request body must come from the same lines, or texts and ids would no longer match.
    const boost::json::object transfer = *m_transfer;
    // Copied out of the member so that the callable outlives the state if that is destroyed while
    // the dialog is open.
    AskReceived ask = m_askReceived;
    const std::optional<QStringList> texts = co_await ask(transfers::acceptPrefill(transfer));
    // Everything is checked again after the wait: the dialog may have been abandoned, another call
    // may have started, or a reload may have changed the status so that accepting no longer
    // applies.
    if (!self || !texts || self->m_busy || self->action() != TransferAction::Accept)
        co_return;
    std::optional<boost::json::array> lines = transfers::receivedLines(transfer, *texts);
    if (!lines)
        co_return;
    const TransfersApi api(m_api);
    const QString id = m_id;
    const QString userId = m_user.id;
    const boost::json::array body = std::move(*lines);
    Call call = [self, api, id, userId, body]() -> QCoro::Task<QString> {
        const boost::json::object answer = co_await api.receiveTransfer(id, body, userId);
        // The message needs the state to find its language. If the state is gone the request has
        // still gone through, and the empty text is simply not shown.
        co_return self ? transfers::acceptedText(answer, transfersL(self)) : QString();
    };
    co_await runAction(std::move(call));
}

// Cancels the transfer, after a confirmation if one is set. Unlike accept(), it goes ahead when no
// callback was given, so whoever creates the state must set one to have the user asked.
QCoro::Task<void> TransferDetailState::cancel()
{
    QPointer<TransferDetailState> self(this);
    if (m_busy || action() != TransferAction::Cancel)
        co_return;
    if (m_confirmCancel) {
        Confirm confirm = m_confirmCancel;
        const bool confirmed = co_await confirm();
        // The transfer may have been received or reloaded while the question was open, so the
        // action is tested again before the request.
        if (!self || !confirmed || self->m_busy || self->action() != TransferAction::Cancel)
            co_return;
    }
    const TransfersApi api(m_api);
    const QString id = m_id;
    const QString userId = m_user.id;
    Call call = [api, id, userId]() -> QCoro::Task<QString> {
        co_await api.cancelTransfer(id, userId);
        // An empty text tells runAction() that the call succeeded without a message; the reloaded
        // status shows the outcome.
        co_return QString();
    };
    co_await self->runAction(std::move(call));
}

// ---- the accept dialog --------------------------------------------------------------------------

namespace {

// The validator limits what is typed, but QLineEdit does not apply it to setText(), so the
// starting text has to be in the right format already, as qtyInputText() makes it.
QLineEdit *quantityField(const QString &text)
{
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("transferReceivedQuantity"));
    field->setValidator(new GroupedNumberFormatter(field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    field->setText(text);
    return field;
}

// Finds the buttons by object name, so those names must stay in step with the ones the dialog
// buttons carry. A button that isn't found is skipped.
void relabelButtons(QWidget *buttons, const QString &cancel, const QString &main)
{
    const std::pair<const char *, QString> labels[]
        = {{"tovuDialogCancel", cancel}, {"tovuDialogMain", main}};
    for (const auto &[name, label] : labels)
        if (auto *b = buttons->findChild<KitButton *>(QString::fromLatin1(name)))
            b->setLabel(label);
}

} // namespace

// Lays out one row per line, with the name and sent quantity on the left and the input on the
// right, then an error text that starts hidden. Texts that depend on the language are filled in by
// retext(), which runs once here and again when the language changes.
AcceptTransferDialog::AcceptTransferDialog(boost::json::object transfer,
                                           QStringList texts,
                                           QWidget *parent)
    : QWidget(parent)
    , m_transfer(std::move(transfer))
{
    setObjectName(QStringLiteral("acceptTransferDialog"));
    const TransfersL &t = transfersL(this);
    QPointer<AcceptTransferDialog> self(this);
    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *hint = new KitText(t.acceptHint, 13, rgba(palette::OfficeSecondary));
    hint->setObjectName(QStringLiteral("acceptTransferHint"));
    hint->setWrap(true);
    hint->setMaxLines(0);
    l->addWidget(hint);
    const QList<boost::json::object> lines = transfers::transferLines(m_transfer);
    // Runs parallel to lines and m_fields: entry i of each belongs to the same line, and retext()
    // relies on that.
    QList<QPair<KitText *, KitText *>> captions; // per line: the sent line, the field's caption
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const boost::json::object &line = lines.at(i);
        l->addSpacing(14);
        auto *row = new QWidget(content);
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(12);
        auto *left = new QVBoxLayout;
        left->setSpacing(2);
        auto *name = new KitText(transfers::lineName(line), 15, rgba(palette::OfficeText));
        name->setWeight(QFont::DemiBold);
        name->setWrap(true);
        name->setMaxLines(2);
        auto *sent = new KitText(QString(), 13, rgba(palette::OfficeSecondary));
        left->addWidget(name);
        left->addWidget(sent);
        r->addLayout(left, 1);
        auto *right = new QVBoxLayout;
        right->setSpacing(6);
        auto *caption = new KitText(QString(), 13, rgba(palette::OfficeSecondary));
        caption->setMaxLines(1);
        // value() gives an empty string past the end of the list, so too few texts leave the
        // remaining fields blank where at() would fail an assertion.
        auto *field = quantityField(texts.value(i));
        field->setFixedWidth(130);
        right->addWidget(caption);
        right->addWidget(field);
        r->addLayout(right, 0);
        l->addWidget(row);
        m_fields << field;
        captions << qMakePair(sent, caption);
    }
    l->addSpacing(8);
    m_error = new KitText(QString(), 13, rgba(palette::Red));
    m_error->setObjectName(QStringLiteral("acceptTransferError"));
    m_error->setWrap(true);
    m_error->setMaxLines(0);
    m_error->hide();
    l->addWidget(m_error);
    l->addStretch(1);
    applyOfficeLook(content);
    m_buttons = officeDialogButtons(
        this,
        t.cancel,
        [self] {
            if (self)
                self->save();
        },
        t.accept,
        OfficeDialogButtonsOptions{.onCancel = [self] {
            if (self)
                requestModalBack(self.data());
        }});
    auto *body = new OfficeDialogBody(content, m_buttons);
    // The first callback gives the form's current value for the guard. The texts are trimmed, so
    // spaces around a number do not count as a different value.
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] {
            QStringList trimmed;
            if (self)
                for (const QString &text : self->texts())
                    trimmed << text.trimmed();
            return QVariant(trimmed);
        },
        [self]() -> FormSave {
            // Saving from the guard takes the same path as the main button: save() closes the
            // dialog or shows the error, and the task itself ends at once.
            return [self]() -> QCoro::Task<void> {
                if (self)
                    self->save();
                co_return;
            };
        },
        body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    const auto retext = [this, hint, captions, lines] {
        const TransfersL &t = transfersL(this);
        hint->setText(t.acceptHint);
        for (qsizetype i = 0; i < captions.size(); ++i) {
            const boost::json::object &line = lines.at(i);
            const QString unit = transfers::textAt(line, "unit");
            captions.at(i).first->setText(t.sentColumn + QStringLiteral(": ")
                                          + transfers::lineQty(line, "quantity"));
            captions.at(i).second->setText(t.receivedColumn + QStringLiteral(", ") + unit);
        }
        // The error has text only after a failed save, so this translates a message already raised
        // and never brings one up by itself.
        if (!m_error->text().isEmpty())
            m_error->setText(t.enterQuantityOrZero);
        relabelButtons(m_buttons, t.cancel, t.accept);
    };
    retext();
    kit_texts::onLocaleChange(this, retext);
}

// In field order, which is the order of transferLines(), as receivedLines() requires.
QStringList AcceptTransferDialog::texts() const
{
    QStringList out;
    for (const QLineEdit *field : m_fields)
        out << field->text();
    return out;
}

// isVisibleTo() asks whether the error would show if the dialog did, so the answer is right even
// while the dialog itself is not on screen.
QString AcceptTransferDialog::errorText() const
{
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

QWidget *AcceptTransferDialog::acceptButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogMain"));
}

// Runs receivedLines() only as a check and closes with the raw texts; accept() parses them again
// to build the body. If any field is empty, unreadable or negative the dialog stays open with one
// message for the whole form.
void AcceptTransferDialog::save()
{
    const QStringList values = texts();
    if (!transfers::receivedLines(m_transfer, values)) {
        m_error->setText(transfersL(this).enterQuantityOrZero);
        m_error->show();
        return;
    }
    closeModalWith(this, values);
}

// The transfer and texts are taken by value and copied into the builder, so they do not depend on
// the caller's objects while the dialog is open. The result type must stay the QStringList that
// save() closes with.
QCoro::Task<std::optional<QStringList>> openAcceptTransferDialog(QWidget *context,
                                                                 boost::json::object transfer,
                                                                 QStringList texts)
{
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [transfer, texts](QWidget *dialog) -> QWidget * {
        return new AcceptTransferDialog(transfer, texts, dialog);
    };
    ModalTitle title = [](const QWidget *c) {
        return transfersL(c).acceptTransfer;
    };
    co_return co_await showOfficeDialog<QStringList>(context, builder, title, 520, 0.85);
}

// ---- the page -----------------------------------------------------------------------------------

TransferDetailScreen::TransferDetailScreen(TovuApi api,
                                           RosterUser user,
                                           QString id,
                                           QWidget *parent)
    : OfficeDetailPage(transfersL(parent).transfers, lcTransfer(), "transfer", parent)
    , m_state(new TransferDetailState(std::move(api), std::move(user), std::move(id), this))
{
    setObjectName(QStringLiteral("transferDetail"));
    QPointer<TransferDetailScreen> self(this);
    // The state knows nothing of widgets, so the screen hands it the two questions as callbacks.
    // They hold a QPointer because they may be called or resumed around the page's destruction; a
    // missing page counts as "no".
    m_state->setConfirmCancel([self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const TransfersL &t = transfersL(self.data());
        ConfirmOptions options;
        options.cancelLabel = t.cancel;
        options.danger = true;
        options.light = true;
        co_return co_await confirmAction(self.data(),
                                         t.cancelTransfer,
                                         t.cancelTransferWarning,
                                         t.cancelTransferQuestion,
                                         options);
    });
    // The fields start from the texts accept() prepared, while the lines drawn come from the
    // state's current transfer, so both describe the same lines at the moment the dialog opens.
    m_state->setAskReceived([self](QStringList texts) -> QCoro::Task<std::optional<QStringList>> {
        if (!self || !self->m_state->transfer())
            co_return std::nullopt;
        co_return co_await openAcceptTransferDialog(
            self.data(), *self->m_state->transfer(), std::move(texts));
    });

    BarButton::Options cancel;
    cancel.light = true;
    cancel.color = rgba(palette::Red);
    cancel.onPressed = [self] {
        if (self)
            self->run(self->m_state->cancel());
    };
    m_cancel = new BarButton(icons::close(), transfersL(this).cancelTransfer, cancel);
    m_cancel->setObjectName(QStringLiteral("transferCancel"));
    BarButton::Options accept;
    accept.light = true;
    accept.color = rgba(palette::AccentBlue);
    accept.onPressed = [self] {
        if (self)
            self->run(self->m_state->accept());
    };
    m_accept = new BarButton(icons::check(), transfersL(this).accept, accept);
    m_accept->setObjectName(QStringLiteral("transferAccept"));
    addFooter({m_cancel, m_accept});

    // The single place where the screen follows the state. The title and footer are set at once,
    // while the body is only scheduled for rebuilding.
    connect(m_state, &TransferDetailState::updated, this, [this] {
        relabel();
        scheduleRebuild();
        refreshFooter();
    });
    connect(m_state, &TransferDetailState::failed, this, [this](const QString &message) {
        toast(message, ToastKind::error);
    });
    connect(m_state, &TransferDetailState::succeeded, this, [this](const QString &message) {
        toast(message, ToastKind::success);
    });
    // No updated() has arrived yet, so the first body and the footer's initial visibility are set
    // here. This must follow addFooter() and the creation of both buttons.
    rebuild();
    refreshFooter();
}

std::optional<QString> TransferDetailScreen::loadError() const
{
    return m_state->error();
}

bool TransferDetailScreen::hasDocument() const
{
    return m_state->transfer().has_value();
}

void TransferDetailScreen::retry()
{
    run(m_state->retry());
}

void TransferDetailScreen::load()
{
    run(m_state->load());
}

bool TransferDetailScreen::changed() const
{
    return m_state->hasChanged();
}

// Shows the general title until a transfer is loaded, then the one with its number. The button
// labels are set here too, so one call brings all these texts into the current language.
void TransferDetailScreen::relabel()
{
    const TransfersL &t = transfersL(this);
    const std::optional<boost::json::object> &transfer = m_state->transfer();
    titleLabel()->setText(transfer ? fmt(t.transferNumber,
                                         {{QStringLiteral("n"),
                                           transfers::numberText(transfer->if_contains("number"))}})
                                   : t.transfers);
    m_cancel->setLabel(t.cancelTransfer);
    m_accept->setLabel(t.accept);
}

// Closes with the flag that runAction() sets after a successful accept or cancel, so the caller
// can tell whether the transfer was altered here.
void TransferDetailScreen::leave()
{
    closeWith(m_state->hasChanged());
}

// At most one button is visible, since the action has a single value; None hides both. Busy
// disables them without hiding them, so the footer keeps its shape during a request.
void TransferDetailScreen::refreshFooter()
{
    const TransferAction action = m_state->action();
    m_cancel->setVisible(action == TransferAction::Cancel);
    m_accept->setVisible(action == TransferAction::Accept);
    m_cancel->setEnabled(!m_state->busy());
    m_accept->setEnabled(!m_state->busy());
}

// Looks the view up by the name makeDocument() gives it, because each rebuild creates a new one.
// The result is null while no document is shown.
OfficeListView *TransferDetailScreen::linesView() const
{
    return body()->findChild<OfficeListView *>(QStringLiteral("transferLines"));
}

// Builds the whole body anew from the state. The transfer is dereferenced without a test, so this
// may run only while hasDocument() is true.
QWidget *TransferDetailScreen::makeDocument()
{
    const boost::json::object &transfer = *m_state->transfer();
    const TransfersL &t = transfersL(this);
    const QList<boost::json::object> lines = transfers::transferLines(transfer);

    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("transferHeader"));
    auto *b = new QVBoxLayout(block);
    b->setContentsMargins(16, 14, 16, 10);
    b->setSpacing(4);
    auto *headRow = new QWidget;
    auto *h = new QHBoxLayout(headRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto *route = new KitText(transfers::routeText(transfer), 18, rgba(palette::OfficeText));
    route->setObjectName(QStringLiteral("transferRoute"));
    route->setWeight(QFont::Bold);
    route->setWrap(true);
    route->setMaxLines(2);
    h->addWidget(route, 0);
    h->addWidget(makeTransferStatusChip(transfers::statusValue(transfer),
                                        transfers::statusLabel(transfer, m_state->here(), t)),
                 0,
                 Qt::AlignVCenter);
    h->addStretch(1);
    b->addWidget(headRow);
    addOfficeDocumentLines(b, transfers::headerLines(transfer, t));
    if (const QString note = transfers::textAt(transfer, "note"); !note.isEmpty()) {
        auto *text = new KitText(note, 14, rgba(palette::OfficeText));
        text->setObjectName(QStringLiteral("transferNote"));
        text->setWrap(true);
        text->setMaxLines(0);
        b->addWidget(text);
    }

    // The received column appears as soon as one line has a received quantity. Before acceptance
    // no line has one, and an empty column would only take up width.
    bool received = false;
    for (const boost::json::object &line : lines)
        received = received || json::finiteNumber(line.if_contains("receivedQuantity")).has_value();
    QList<OfficeListColumn> columns;
    columns << OfficeListColumn{t.item, 5, Qt::AlignLeading, &transfers::lineName};
    OfficeListColumn sent{t.sentColumn, 3, Qt::AlignTrailing, [](const boost::json::object &line) {
                              return transfers::lineQty(line, "quantity");
                          }};
    sent.ink = [](const boost::json::object &) -> std::optional<QColor> {
        return rgba(palette::OfficeSecondary);
    };
    columns << sent;
    if (received) {
        OfficeListColumn got{
            t.receivedColumn, 3, Qt::AlignTrailing, [](const boost::json::object &line) {
                return transfers::lineQty(line, "receivedQuantity");
            }};
        // Green if the received quantity equals the one sent, red for any difference, more as well
        // as less: sent 10 and received 10 is green, 8 or 12 is red. A line without a received
        // quantity sets no colour, and a missing sent quantity counts as 0.
        got.ink = [](const boost::json::object &line) -> std::optional<QColor> {
            const std::optional<double> q
                = json::finiteNumber(line.if_contains("receivedQuantity"));
            const double s = json::finiteNumber(line.if_contains("quantity")).value_or(0);
            if (!q)
                return std::nullopt;
            return rgba(*q == s ? palette::Green : palette::Red);
        };
        columns << got;
    }
    QWidget *header = officeDocumentHeader(block, officeTableHeads(columns));
    const auto [model, view] = officeDocumentLines(columns, lines);
    m_model = model;
    view->setObjectName(QStringLiteral("transferLines"));
    ListBodyOptions o;
    o.wide = true;
    return officeListBody({officeListPanel({view}, header)}, o);
}

// Opens the page and waits for its result. The factory keeps its own copies of the arguments, so
// it does not depend on this function's parameters when it is called.
QCoro::Task<bool> openTransferDetail(QWidget *context, TovuApi api, RosterUser user, QString id)
{
    std::function<QWidget *()> make = [api, user, id] {
        return new TransferDetailScreen(api, user, id);
    };
    co_return co_await openOfficePage(context, std::move(make));
}

} // namespace tovu
