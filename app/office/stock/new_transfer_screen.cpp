/*
 * Builds and sends a stock transfer from this location to another. NewTransferState holds the
 * receiver, note, lines and loaded items, and NewTransferBody draws them. Changes to lines or
 * items emit linesChanged, which schedules a rebuild of the widgets; receiver, note and quantity
 * edits emit edited, which only refreshes marks, so the field being typed in survives. The items
 * load in the background after the first rebuild, and save() refuses until they are there.
 * submit() runs save(), shows the outcome as a toast and closes the page on success.
 */
#include "new_transfer_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "i18n/transfers_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_texts.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_document_form.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "theme.h"
#include "tovu_toast.h"
#include "transfers_api.h"
#include "transfers_screen.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTimer>
#include <QVariantList>

namespace tovu {

Q_LOGGING_CATEGORY(lcNewTransfer, "tovu.office.transfers")

namespace {

const QString RedBorder = documentFieldMark(true);
// Colours the border only while the field has focus. refreshMarks swaps the whole style sheet
// between this and RedBorder, so no red is left over.
const QString BlueBorder
    = QStringLiteral("QLineEdit:focus { border: 1px solid #0A84FF; border-radius: 8px; }");

} // namespace

// ---- state --------------------------------------------------------------------------------------

NewTransferState::NewTransferState(QString hereName,
                                   QList<boost::json::object> locations,
                                   QObject *parent)
    : QObject(parent)
    , m_hereName(std::move(hereName))
    , m_locations(std::move(locations))
{
    // A single possible receiver is chosen in advance. With none or several, m_receiver stays
    // unset and problem() asks for a choice.
    if (m_locations.size() == 1)
        m_receiver = transfers::textAt(m_locations.first(), "id");
}

void NewTransferState::setReceiver(const QString &id)
{
    m_receiver = id;
    emit edited();
}

void NewTransferState::setNote(const QString &note)
{
    m_note = note;
    emit edited();
}

void NewTransferState::setItems(QList<boost::json::object> items)
{
    // Once set, even an empty list counts as loaded: the picker replaces the loading text and
    // save() no longer stops for missing items.
    m_items = std::move(items);
    emit linesChanged();
}

void NewTransferState::setLoadError(QString text)
{
    m_loadError = std::move(text);
    emit linesChanged();
}

// Items that are not on a line yet, compared by id: with A, B and C loaded and B on a line, A and
// C remain. Before the items arrive the result is empty.
QList<boost::json::object> NewTransferState::pickable() const
{
    QList<boost::json::object> out;
    if (!m_items)
        return out;
    for (const boost::json::object &item : *m_items) {
        const QString id = transfers::textAt(item, "id");
        bool taken = false;
        for (const TransferLine &line : m_lines)
            taken = taken || transfers::textAt(line.item, "id") == id;
        if (!taken)
            out << item;
    }
    return out;
}

// Keeps each item on at most one line. An item already present returns the index of its line
// without a signal; a new one is appended with a blank quantity, so a third line returns 2.
int NewTransferState::addItem(const boost::json::object &item)
{
    if (const int line = document_lines::indexOf(m_lines, transfers::textAt(item, "id")); line >= 0)
        return line;
    m_lines << TransferLine{item, QString()};
    emit linesChanged();
    return int(m_lines.size()) - 1;
}

// Later lines move down by one. The row widgets captured their index when they were built, so a
// change here has to lead to a rebuild.
void NewTransferState::removeLine(int index)
{
    if (document_lines::remove(m_lines, index))
        emit linesChanged();
}

void NewTransferState::setQuantity(int index, const QString &text)
{
    // Emits edited rather than linesChanged: a rebuild on each keystroke would replace the field
    // under the cursor.
    if (document_lines::setText(m_lines, index, &TransferLine::quantity, text))
        emit edited();
}

// Blank or unreadable text counts as 0, which problem() reports as a missing quantity. The index
// must be in range, as at() does not check it for the caller.
double NewTransferState::quantity(int index) const
{
    return parseQtyInput(m_lines.at(index).quantity).value_or(0);
}

double NewTransferState::available(int index) const
{
    // A missing or non-finite balance is treated as nothing on hand.
    return json::finiteNumber(m_lines.at(index).item.if_contains("balance")).value_or(0);
}

// Too large a quantity is flagged while typing; a missing one only after a refused save, so a
// freshly added line does not start out red.
bool NewTransferState::quantityFlagged(int index) const
{
    return overBalance(index) || (m_tried && !(quantity(index) > 0));
}

NewTransferState::Problem NewTransferState::problem() const
{
    // A receiver can be set yet hold an empty id; both cases count as not chosen.
    if (!m_receiver || m_receiver->isEmpty())
        return Problem::ChooseReceiver;
    if (m_lines.isEmpty())
        return Problem::AddLine;
    for (int i = 0; i < m_lines.size(); ++i)
        if (!(quantity(i) > 0))
            return Problem::EnterQuantity;
    for (int i = 0; i < m_lines.size(); ++i)
        if (overBalance(i))
            return Problem::MoreThanOnHand;
    return Problem::None;
}

QString NewTransferState::problemText(const TransfersL &t) const
{
    switch (problem()) {
    case Problem::ChooseReceiver:
        return t.chooseReceivingLocation;
    case Problem::AddLine:
        return t.addAtLeastOneLine;
    case Problem::EnterQuantity:
        return t.enterQuantityEveryLine;
    case Problem::MoreThanOnHand:
        // Names the first line over its balance; further ones surface after that one is corrected.
        for (int i = 0; i < m_lines.size(); ++i)
            if (overBalance(i))
                return t.moreThanOnHand + QStringLiteral(": ")
                       + transfers::textAt(m_lines.at(i).item, "name");
        break;
    case Problem::None:
        break;
    }
    return QString();
}

// Comparable picture of the form: receiver, note, then an id and quantity pair per line. Spaces
// around the note or a quantity make no difference, but quantities are kept as text, so "1" and
// "1.0" differ.
QVariant NewTransferState::snapshot() const
{
    QVariantList lines;
    for (const TransferLine &line : m_lines)
        lines << QVariant(
            QVariantList{transfers::textAt(line.item, "id"), line.quantity.trimmed()});
    return QVariantList{m_receiver.value_or(QString()), m_note.trimmed(), lines};
}

// Sends the parsed numbers, not the typed text. Meant to run after problem() returned None, as a
// blank quantity would go out as 0.
boost::json::array NewTransferState::linesBody() const
{
    boost::json::array out;
    for (int i = 0; i < m_lines.size(); ++i)
        out.push_back(boost::json::object{
            {"productId", json::jstr(transfers::textAt(m_lines.at(i).item, "id"))},
            {"quantity", quantity(i)}});
    return out;
}

// Gives the server's answer, or nullopt when nothing was sent: a save is already running, the
// items are not loaded, or problem() found something. A failed send is thrown on to the caller.
// The sender is taken by value, so it lives as long as this coroutine.
QCoro::Task<std::optional<boost::json::object>> NewTransferState::save(Sender send)
{
    QPointer<NewTransferState> self(this);
    if (m_saving || !m_items)
        co_return std::nullopt;
    if (problem() != Problem::None) {
        // Stays set from here on, so missing quantities and the problem text show and then follow
        // later edits.
        m_tried = true;
        emit edited();
        co_return std::nullopt;
    }
    // Set before the first wait, so a second press during the request returns at the top. The
    // signal lets the page refresh its save button.
    m_saving = true;
    emit edited();
    std::optional<boost::json::object> answer;
    try {
        // The api trims the note and sends null when nothing is left.
        answer = co_await send(linesBody(), m_note, *m_receiver);
    } catch (...) {
        // The form may have been closed during the request; the flag is reset only if the state
        // still exists, but the error is rethrown either way.
        if (self) {
            self->m_saving = false;
            emit self->edited();
        }
        throw;
    }
    // m_saving is not reset on success, so a form that has been sent cannot send again while its
    // page closes.
    co_return answer;
}

// ---- body ---------------------------------------------------------------------------------------

NewTransferBody::NewTransferBody(TovuApi api,
                                 RosterUser user,
                                 QString hereName,
                                 QList<boost::json::object> locations,
                                 QWidget *parent)
    : OfficeFormBody(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_state(new NewTransferState(std::move(hereName), std::move(locations), this))
{
    setObjectName(QStringLiteral("newTransferBody"));
    const TransfersApi sendApi(m_api);
    const QString userId = m_user.id;
    // Captures copies of the api and user id rather than this, so a request under way does not
    // depend on the body. A coroutine lambda's captures live in the function object, which must
    // therefore outlast the call.
    m_send = [sendApi, userId](boost::json::array lines,
                               QString note,
                               QString to) -> QCoro::Task<boost::json::object> {
        co_return co_await sendApi.sendTransfer(std::move(lines), note, to, userId);
    };
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The rebuild has to come later than the signal: pick() sets m_focusLine after addItem() has
    // emitted, and an immediate rebuild would also replace the picker or remove button whose
    // callback is still running.
    connect(m_state, &NewTransferState::linesChanged, this, [this] { scheduleRebuild(); });
    connect(m_state, &NewTransferState::edited, this, [this] { refreshMarks(); });
    // The first rebuild shows the loading text, and the load then starts without holding up the
    // constructor.
    rebuild();
    runInBackground(loadItems(), lcNewTransfer(), "transfer items");
}

// Walks up the parents on each call, because the body is created before its page. Until it is
// placed in one the result is null, which callers have to expect.
OfficeFormPage *NewTransferBody::page() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *p = qobject_cast<OfficeFormPage *>(w))
            return p;
    return nullptr;
}

QCoro::Task<void> NewTransferBody::loadItems()
{
    QPointer<NewTransferBody> self(this);
    const TransfersApi api(m_api);
    const QString userId = m_user.id;
    QList<boost::json::object> items;
    std::exception_ptr failure;
    try {
        const boost::json::array list = co_await api.transferItems(userId);
        // Entries that are not JSON objects are skipped, not treated as a failure.
        for (const boost::json::value &v : list)
            if (const boost::json::object *item = v.if_object())
                items << *item;
    } catch (...) {
        failure = std::current_exception();
    }
    // Drops the result if the body is gone or if items or an error were already set while this
    // load waited.
    if (!self || self->m_state->items() || self->m_state->loadError())
        co_return;
    if (failure)
        m_state->setLoadError(officeErrorText(failure, transfersL(this).noConnection));
    else
        m_state->setItems(std::move(items));
    // Saving depends on the items, and the rebuild is only scheduled, so the button is refreshed
    // here.
    if (OfficeFormPage *p = page())
        p->refreshSave();
}

QCoro::Task<void> NewTransferBody::submit()
{
    QPointer<NewTransferBody> self(this);
    // The local copy keeps the sender's captures alive for the whole request, even if the body and
    // its m_send are destroyed meanwhile.
    auto send = m_send;
    std::exception_ptr failure;
    std::optional<boost::json::object> answer;
    try {
        answer = co_await m_state->save(send);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the body gone there is nowhere to show a toast and no page to close, so the outcome is
    // dropped.
    if (!self)
        co_return;
    if (failure) {
        ToastOptions options;
        options.kind = ToastKind::error;
        showTovuToast(this, officeErrorText(failure, transfersL(this).noConnection), options);
        co_return;
    }
    // Nothing was sent. If a problem was the cause, save() has already emitted edited and the
    // marks are showing.
    if (!answer)
        co_return;
    ToastOptions options;
    options.kind = ToastKind::success;
    showTovuToast(
        this,
        fmt(transfersL(this).transferSent,
            {{QStringLiteral("n"), transfers::numberText(answer->if_contains("number"))}}),
        options);
    // Comes last, after the toast has used this widget. The true travels back as the route's
    // result.
    if (OfficeFormPage *p = page())
        if (Navigator *nav = Navigator::of(p))
            nav->closeRoute(p, std::any(true));
}

// Looks among the widgets of the last rebuild, not the state's lines, so a line added since then
// gives null, as does any index out of range.
QLineEdit *NewTransferBody::quantityField(int line) const
{
    return line >= 0 && line < m_lineWidgets.size() ? m_lineWidgets.at(line).quantity.data()
                                                    : nullptr;
}

KitText *NewTransferBody::onHandText(int line) const
{
    return line >= 0 && line < m_lineWidgets.size() ? m_lineWidgets.at(line).onHand.data()
                                                    : nullptr;
}

QString NewTransferBody::problemShown() const
{
    // isVisibleTo asks whether the label would show if the body did, so the answer holds even
    // before the page is on screen.
    return m_problem && m_problem->isVisibleTo(this) ? m_problem->text() : QString();
}

QString NewTransferBody::statusShown() const
{
    return m_status && m_status->isVisibleTo(this) ? m_status->text() : QString();
}

void NewTransferBody::pick(const boost::json::object &item)
{
    const qsizetype before = m_state->lines().size();
    const int line = m_state->addItem(item);
    // An unchanged count means the item already had a line, so the cursor goes to that line's
    // quantity field.
    if (m_state->lines().size() == before) {
        if (QLineEdit *q = quantityField(line))
            q->setFocus();
        return;
    }
    // The new line's field is made by the next rebuild, which focuses it.
    m_focusLine = line;
}

// Recolours and relabels the existing widgets without making new ones, which keeps focus and
// cursor in place.
void NewTransferBody::refreshMarks()
{
    // Between a change of lines and the rebuild the two lists can differ in length: with 3 lines
    // and 2 built rows, only the first 2 are visited.
    for (int i = 0; i < m_lineWidgets.size() && i < m_state->lines().size(); ++i) {
        const LineWidgets &w = m_lineWidgets.at(i);
        const bool over = m_state->overBalance(i);
        if (w.onHand)
            w.onHand->setColor(rgba(over ? palette::Red : palette::OfficeSecondary));
        if (w.quantity)
            w.quantity->setStyleSheet(m_state->quantityFlagged(i) ? RedBorder : BlueBorder);
    }
    if (m_problem) {
        // Hidden until a save has been refused; after that it is worked out anew at each edit and
        // disappears when problem() returns None.
        const QString text = m_state->tried() ? m_state->problemText(transfersL(this)) : QString();
        m_problem->setText(text);
        m_problem->setVisible(!text.isEmpty());
    }
    if (OfficeFormPage *p = page())
        p->refreshSave();
}

// Makes one row per line, then a last row with the item picker or a status text and the problem
// label. It also refills m_lineWidgets, whose positions must match the state's lines.
QWidget *NewTransferBody::linesPanel()
{
    const TransfersL &t = transfersL(this);
    QPointer<NewTransferState> state(m_state);
    QList<QWidget *> rows;
    m_lineWidgets.clear();
    for (int i = 0; i < m_state->lines().size(); ++i) {
        const TransferLine &line = m_state->lines().at(i);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("newTransferLine"));
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(16, 8, 8, 8);
        r->setSpacing(8);
        auto *position = new KitText(QString::number(i + 1), 14, rgba(palette::OfficeSecondary));
        auto *name
            = new KitText(transfers::textAt(line.item, "name"), 15, rgba(palette::OfficeText));
        name->setWrap(true);
        name->setMaxLines(2);
        auto *onHand
            = new KitText(formatQty(m_state->available(i)), 14, rgba(palette::OfficeSecondary));
        onHand->setObjectName(QStringLiteral("newTransferOnHand"));
        onHand->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("newTransferQuantity"));
        field->setValidator(new GroupedNumberFormatter(field));
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        // Set before textChanged is connected, so filling the field does not count as an edit.
        field->setText(line.quantity);
        connect(field, &QLineEdit::textChanged, this, [state, i](const QString &text) {
            if (state)
                state->setQuantity(i, text);
        });
        auto *unit
            = new KitText(transfers::textAt(line.item, "unit"), 14, rgba(palette::OfficeSecondary));
        KitIconButton *remove = documentLineRemoveButton(
            [state, i] {
                if (state)
                    state->removeLine(i);
            },
            QStringLiteral("newTransferRemove"),
            this);
        // Ignored widths leave the split to the stretch factors alone. They add up to 15, the name
        // taking 6, and long text cannot push the columns out of line with the header.
        for (KitText *k : {position, name, onHand, unit})
            k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        field->setMinimumWidth(0);
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        r->addWidget(position, 1);
        r->addWidget(name, 6);
        r->addWidget(onHand, 3);
        r->addWidget(field, 3);
        r->addWidget(unit, 2);
        r->addWidget(remove, 0);
        rows << row;
        m_lineWidgets << LineWidgets{field, onHand};
    }
    auto *below = new QWidget;
    auto *b = new QVBoxLayout(below);
    b->setContentsMargins(16, 10, 16, 12);
    b->setSpacing(8);
    // The old widgets are about to be replaced, and only one of these two is made again: status
    // text for an error or while loading, the picker otherwise.
    m_itemPicker = nullptr;
    m_status = nullptr;
    if (const std::optional<QString> &error = m_state->loadError()) {
        m_status = new KitText(*error, 14, rgba(palette::Red));
    } else if (!m_state->items()) {
        m_status = new KitText(t.loading, 14, rgba(palette::OfficeSecondary));
    } else {
        OfficeOptions options;
        QList<boost::json::object> pickable = m_state->pickable();
        for (const boost::json::object &item : pickable) {
            const double balance = json::finiteNumber(item.if_contains("balance")).value_or(0);
            options << std::pair<QVariant, QString>{
                transfers::textAt(item, "id"),
                transfers::textAt(item, "name") + QStringLiteral(" \u00B7 ") + t.onHand
                    + QStringLiteral(": ") + formatQty(balance) + QLatin1Char(' ')
                    + transfers::textAt(item, "unit")};
        }
        QPointer<NewTransferBody> self(this);
        // The callback keeps its own copy of the offered items, so the chosen id is looked up in
        // exactly the list this picker was built with.
        m_itemPicker = new OfficeSearchPicker(
            std::nullopt,
            options,
            [self, pickable](const QVariant &id) {
                if (!self)
                    return;
                for (const boost::json::object &item : pickable)
                    if (transfers::textAt(item, "id") == id.toString())
                        self->pick(item);
            },
            t.startTypingIngredient);
        m_itemPicker->setObjectName(QStringLiteral("newTransferItemPicker"));
        b->addWidget(m_itemPicker);
    }
    if (m_status) {
        m_status->setObjectName(QStringLiteral("newTransferStatus"));
        m_status->setWrap(true);
        m_status->setMaxLines(0);
        b->addWidget(m_status);
    }
    // Starts empty and hidden; the refreshMarks() call at the end of rebuild() fills it in.
    m_problem = new KitText(QString(), 14, rgba(palette::Red));
    m_problem->setObjectName(QStringLiteral("newTransferProblem"));
    m_problem->setWrap(true);
    m_problem->setMaxLines(0);
    m_problem->hide();
    b->addWidget(m_problem);
    rows << below;
    // The en space sets this leading title apart from the trailing quantity title just before it.
    const QString unitTitle = QChar(0x2002) + t.unit;
    // The shares 1, 6, 3, 3 and 2 must match the stretch factors of the rows above, or titles and
    // values drift apart.
    QWidget *header = officeTableHeader({TableColumn{QStringLiteral("\u2116"), 1, Qt::AlignLeading},
                                         TableColumn{t.item, 6, Qt::AlignLeading},
                                         TableColumn{t.onHand, 3, Qt::AlignTrailing},
                                         TableColumn{t.qty, 3, Qt::AlignTrailing},
                                         TableColumn{unitTitle, 2, Qt::AlignLeading}});
    // The header keeps the remove buttons' room, so its titles stand over their columns.
    auto *headed = new QWidget;
    auto *h = new QHBoxLayout(headed);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(header, 1);
    // Never shown: it lends its size hint and is destroyed on return.
    KitIconButton probe(icons::close(), 18, rgba(palette::OfficeSecondary), {});
    h->addSpacing(probe.sizeHint().width());
    return officeListPanel(rows, headed);
}

// Builds the whole content afresh from the state and swaps it in. What lives only in widgets, such
// as the focus wanted for a new line, has to be carried across by hand.
void NewTransferBody::rebuild()
{
    const TransfersL &t = transfersL(this);
    QPointer<NewTransferState> state(m_state);
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);

    auto *from = new KitText(m_state->hereName(), 15, rgba(palette::OfficeText));
    from->setObjectName(QStringLiteral("newTransferFrom"));
    from->setWeight(QFont::Bold);
    OfficeOptions locations;
    for (const boost::json::object &loc : m_state->locations())
        locations << std::pair<QVariant, QString>{transfers::textAt(loc, "id"),
                                                  transfers::textAt(loc, "name")};
    std::optional<QVariant> chosen;
    if (m_state->receiver())
        chosen = *m_state->receiver();
    m_receiverPicker = new OfficeSearchPicker(
        chosen,
        locations,
        [state](const QVariant &id) {
            if (state)
                state->setReceiver(id.toString());
        },
        t.chooseReceivingLocation);
    m_receiverPicker->setObjectName(QStringLiteral("newTransferTo"));
    // Read before m_note is pointed at the new field; the first time there is no old field and the
    // state's note is used.
    const QString typed = m_note ? m_note->text() : m_state->note();
    m_note = new QLineEdit;
    m_note->setObjectName(QStringLiteral("newTransferNote"));
    m_note->setText(typed);
    QPointer<QLineEdit> note(m_note);
    clearFieldSuffix(m_note, [note] {
        if (note)
            note->clear();
    });
    connect(m_note, &QLineEdit::textChanged, this, [state](const QString &text) {
        if (state)
            state->setNote(text);
    });
    l->addWidget(new OfficeFormColumns(
        {new OfficeField(t.from, from), new OfficeField(t.to, m_receiverPicker)},
        {new OfficeField(t.comment, m_note)}));
    l->addWidget(linesPanel());
    l->addStretch(1);
    replaceContent(content);
    // The new fields have no border style yet and the problem label is blank, so the marks are
    // applied once they exist.
    refreshMarks();
    // Used once and then cleared, so later rebuilds do not pull the focus back to this line.
    if (m_focusLine) {
        QPointer<QLineEdit> field = quantityField(*m_focusLine);
        m_focusLine.reset();
        // Once the new content is laid out and shown.
        QTimer::singleShot(0, this, [field] {
            if (field)
                field->setFocus();
        });
    }
    relabelPage(page(), t.send, QString(), t.cancel);
    // The page was made before it joined its scope: its title is read again here.
    if (OfficeFormPage *p = page())
        if (auto *bar = p->findChild<OfficeAppBar *>())
            bar->title()->setText(t.newTransfer);
}

// ---- page ---------------------------------------------------------------------------------------

OfficeFormPage *makeNewTransferPage(TovuApi api,
                                    RosterUser user,
                                    QString hereName,
                                    QList<boost::json::object> locations)
{
    auto *body = new NewTransferBody(
        std::move(api), std::move(user), std::move(hereName), std::move(locations));
    const TransfersL &t = transfersL(body);
    auto *page = new OfficeFormPage(documentFormPage(body, t.newTransfer, t.send, t.cancel, 960));
    page->setObjectName(QStringLiteral("newTransfer"));
    // While the body was being constructed it had no page, so its own refreshes could not reach
    // the button; this sets the first state.
    page->refreshSave();
    return page;
}

NewTransferBody *newTransferBody(OfficeFormPage *page)
{
    // Null for a null page as well as for a page that holds no such body.
    return page ? page->findChild<NewTransferBody *>() : nullptr;
}

QCoro::Task<bool> openNewTransfer(QWidget *context,
                                  TovuApi api,
                                  RosterUser user,
                                  QString hereName,
                                  QList<boost::json::object> locations)
{
    // Captured by value, so the page can be made after this call's arguments have gone.
    std::function<QWidget *()> make = [api, user, hereName, locations] {
        return makeNewTransferPage(api, user, hereName, locations);
    };
    co_return co_await openOfficePage(context, std::move(make));
}

} // namespace tovu
