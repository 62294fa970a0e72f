/*
 * Lists batches near or past their best-before day and lets one be written off from its row. The
 * screen owns a state object and a list page, and the page is driven by a declaration whose
 * callbacks reach the state through guarded pointers. The badge and the row's edit callback both
 * start the same sequence: ask in a dialog, check the input, post one movement, start a sync,
 * reload the list. What may be saved and what is sent follow the shared stock form rules, fed with
 * a fixed write-off setup. The state has to be attached to the page's list, because reloads and
 * the busy check go through that pointer.
 */
#include "stock_expiry_screen.h"

#include "background_task.h"
#include "expiry_date_field.h"
#include "format.h"
#include "i18n/stock_expiry_l10n.h"
#include "i18n/stock_levels_l10n.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "office_periods.h"
#include "offline_store.h"
#include "stock_item_actions.h"
#include "stock_levels_screen.h"
#include "stock_tiles.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcExpiry, "tovu.office.stock.expiry")

namespace {

QString fill(QString text, const QString &key, const QString &value)
{
    // The text is taken by value, so the shared translation stays as it is. With key "n" and value
    // "5", "in {n} d" becomes "in 5 d"; a text without the placeholder comes back unchanged.
    return text.replace(QLatin1Char('{') + key + QLatin1Char('}'), value);
}

QString quantityText(const boost::json::object &batch, std::string_view key)
{
    return formatQty(stockNumber(batch, key)) + QLatin1Char(' ') + stockText(batch, "unit");
}

// A write-off is a single movement of its type, with a note.
StockFormSetup writeOffSetup()
{
    StockFormSetup setup;
    setup.kind = StockFormKind::Movement;
    // The form rules compare this string: for a write-off they ignore cost and expiry and refuse a
    // quantity of 0.
    setup.type = QStringLiteral("writeoff");
    return setup;
}

StockFormInput formInput(const ExpiryWriteOff &input)
{
    // Cost and expiry keep their defaults, which the write-off setup never reads.
    StockFormInput in;
    in.quantity = input.quantity;
    in.note = input.note;
    return in;
}

} // namespace

ExpiryStatus expiryStatus(double daysLeft, const StockExpiryL &t)
{
    // Truncation goes towards zero, so 2.9 gives 2, and -0.5 gives 0 and still reads as expiring
    // today; -1.2 gives -1, shown as 1 day ago. A value that is not finite counts as 0, since
    // converting it to an integer would be undefined.
    const qint64 d = std::isfinite(daysLeft) ? qint64(std::trunc(daysLeft)) : 0;
    if (d < 0)
        return {fill(t.expiredDaysAgo, QStringLiteral("n"), QString::number(-d)),
                rgba(palette::Red),
                true};
    if (d == 0)
        return {t.expiresToday, rgba(palette::Yellow), false};
    return {fill(t.expiresInDays, QStringLiteral("n"), QString::number(d)),
            rgba(palette::Yellow),
            false};
}

QString expiryDetails(const boost::json::object &batch, const StockExpiryL &t)
{
    QString text = t.bestBefore + QLatin1Char(' ') + dayKeyShown(stockText(batch, "expiresAt"));
    const QString received = stockText(batch, "receivedAt");
    // Only the first 10 characters serve as the day, so anything after them is dropped. A shorter
    // or empty value leaves the received part out.
    if (received.size() >= 10)
        text += QStringLiteral(" · ")
                + fill(t.receivedOn, QStringLiteral("date"), dayKeyShown(received.left(10)));
    return text;
}

QString expiryPrefill(double remaining)
{
    // The text must stay readable for parseQtyInput, because the form's check and the posted
    // quantity are both taken from the field, not from the batch.
    return formatGroupedDecimal(remaining, u" ");
}

bool expiryCanWriteOff(const ExpiryWriteOff &input)
{
    return stockFormCanSave(writeOffSetup(), formInput(input));
}

std::optional<QString> expiryNote(const ExpiryWriteOff &input)
{
    // The request is empty when the quantity cannot be saved, and then the note is empty too. A
    // missing note therefore means "blank" only after expiryCanWriteOff has passed.
    const std::optional<StockMovementRequest> r
        = stockMovementRequest(writeOffSetup(), formInput(input));
    return r ? r->note : std::nullopt;
}

// ---- state --------------------------------------------------------------------------------------

StockExpiryState::StockExpiryState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
    , m_ask(&openExpiryWriteOff)
    , m_startSync([] {
        // The sync runs on its own and nothing here waits for it; the list reload after a
        // write-off does not depend on its end.
        runInBackground(OfflineStore::instance().sync(), lcExpiry(), "sync after a write-off");
    })
{}

void StockExpiryState::setBusy(bool busy)
{
    // The signal is sent only on a real change. It covers this flag alone, while busy() also
    // counts the list's own work.
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QCoro::Task<boost::json::array> StockExpiryState::load()
{
    // The copies live in the coroutine, so the request does not read members of a state that may
    // be destroyed while it waits.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    co_return co_await api.stockExpiry(m_days, userId);
}

QCoro::Task<void> StockExpiryState::choose(int days)
{
    // The horizon is stored first because the reload comes back through load(), which reads it.
    // Before a list is attached the choice is only stored.
    m_days = days;
    if (m_list)
        co_await m_list->reload();
}

QCoro::Task<void> StockExpiryState::writeOff(QWidget *context, boost::json::object batch)
{
    // The screen can be closed during any wait below, so both pointers are tested again after each
    // one before use. The batch is a copy for the same reason.
    QPointer<StockExpiryState> self(this);
    QPointer<QWidget> shown(context);
    if (busy() || !m_ask)
        co_return;
    // The coroutine keeps its own copy, so the function object stays alive while the dialog is
    // open even if the state goes away or setAsk replaces it.
    auto ask = m_ask;
    const std::optional<ExpiryWriteOff> input = co_await ask(context, batch);
    // A dismissed dialog gives no input. The input is checked again here because the ask function
    // can be replaced, and the quantity below is dereferenced without a test.
    if (!self || !shown || !input || !expiryCanWriteOff(*input))
        co_return;
    setBusy(true);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    // This parses the same trimmed text that expiryCanWriteOff has just accepted, so there is a
    // value to dereference.
    const double quantity = *parseQtyInput(input->quantity.trimmed());
    const std::optional<QString> note = expiryNote(*input);
    try {
        // The two empty arguments are the cost and the expiry day, which a write-off does not
        // carry. The quantity goes out positive, and the type marks it as a write-off.
        co_await api.postStockMovement(stockText(batch, "productId"),
                                       quantity,
                                       QStringLiteral("writeoff"),
                                       userId,
                                       std::nullopt,
                                       note,
                                       std::nullopt);
    } catch (...) {
        // The toast needs the widget to appear on and the state to find the language. After a
        // failure there is no sync and no reload, so the rows stay as they were.
        if (self && shown) {
            ToastOptions o;
            o.kind = ToastKind::error;
            showTovuToast(
                shown,
                officeErrorText(std::current_exception(), stockLevelsL(self.data()).noConnection),
                o);
        }
        // The flag is cleared even when the context widget is gone, otherwise a living state would
        // refuse further write-offs.
        if (self)
            self->setBusy(false);
        co_return;
    }
    // The movement is already posted at this point; without the state only the toast, sync and
    // reload fall away.
    if (!self)
        co_return;
    if (shown) {
        ToastOptions o;
        o.kind = ToastKind::success;
        showTovuToast(shown, stockExpiryL(self.data()).writtenOff, o);
    }
    // The sync is started before the reload is awaited. Busy stays set until the reload returns,
    // so the chips do not change the horizon in between.
    if (m_startSync)
        m_startSync();
    if (m_list)
        co_await m_list->reload();
    if (self)
        self->setBusy(false);
}

// ---- declaration --------------------------------------------------------------------------------

namespace {

// The horizon chips and the explanation above the rows.
QWidget *expiryTop(StockExpiryState *state, OfficeListState *list)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 0, 4, 8);
    l->setSpacing(8);
    QPointer<StockExpiryState> s(state);
    // Labels are built by a function so that the first build and later refreshes read them in the
    // context's current language.
    const auto options = [](const QObject *context) {
        QList<PeriodOption<int>> out;
        for (int n : ExpiryHorizons)
            out << PeriodOption<int>{
                n, fill(stockExpiryL(context).days, QStringLiteral("n"), QString::number(n))};
        return out;
    };
    auto *chips = new OfficePeriodChips<int>(
        options(state),
        state->days(),
        [s](const int &n) {
            // A choice made during a write-off or a load is ignored, so two loads with different
            // horizons are not started side by side from here.
            if (s && !s->busy())
                runInBackground(s->choose(n), lcExpiry(), "expiry horizon");
        },
        stockExpiryL(state).expiresWithin);
    chips->setObjectName(QStringLiteral("expiryHorizons"));
    l->addWidget(chips);
    auto *help = new KitText(stockExpiryL(state).batchesHelp, 13, rgba(palette::OfficeSecondary));
    help->setObjectName(QStringLiteral("expiryHelp"));
    help->setWrap(true);
    help->setMaxLines(0);
    l->addWidget(help);
    QPointer<OfficePeriodChips<int>> c(chips);
    // The callback brings labels, selection and enabled state back in line with the state. The
    // help text is a plain pointer covered by the test on the chips, since both sit in the same
    // box.
    auto *follower = new OfficeListFollower(list, box, [s, c, help, options] {
        if (!s || !c)
            return;
        c->setOptions(options(c));
        c->setSelected(s->days());
        c->setPeriodLabel(stockExpiryL(c).expiresWithin);
        c->setEnabled(!s->busy());
        help->setText(stockExpiryL(c).batchesHelp);
    });
    // The start and end of a write-off change only the state's own flag, so they are connected
    // separately. The follower is the connection's context, which ends it when the follower is
    // destroyed.
    QObject::connect(state, &StockExpiryState::busyChanged, follower, [s, c] {
        if (s && c)
            c->setEnabled(!s->busy());
    });
    return follower;
}

} // namespace

OfficeListDeclaration stockExpiryDeclaration(StockExpiryState *state)
{
    // The callbacks are kept by the page and may run when the state is gone. Those that need it
    // then fall back to an empty value, no access, or no action.
    QPointer<StockExpiryState> s(state);
    OfficeListDeclaration d;
    d.title = state->title();
    d.wide = true;
    d.load = [s]() -> QCoro::Task<boost::json::array> {
        if (!s)
            co_return boost::json::array();
        co_return co_await s->load();
    };
    d.allowed = [s] {
        return s && s->mayManage();
    };
    d.above = [s](OfficeListState *list) -> QWidget * {
        return s ? expiryTop(s, list) : new QWidget;
    };
    d.chips = [s](const boost::json::object &row) {
        QList<OfficeListChip> chips;
        if (!s)
            return chips;
        const ExpiryStatus status = expiryStatus(stockNumber(row, "daysLeft"), stockExpiryL(s));
        // The icon follows the expired flag and not the tint, so the colours can change without
        // affecting it.
        chips << OfficeListChip{status.text,
                                status.tint,
                                status.expired ? stockIcons::calendarBusy() : stockIcons::clock()};
        return chips;
    };
    d.subline = [s](const boost::json::object &row) {
        return s ? expiryDetails(row, stockExpiryL(s)) : QString();
    };
    d.badge = [s](const boost::json::object &) -> std::optional<OfficeListBadge> {
        if (!s)
            return std::nullopt;
        return OfficeListBadge{
            stockExpiryL(s).writeOff, rgba(palette::Red), stockIcons::minus(), StatusTagLook::Soft};
    };
    // Shared by the badge and the edit callback. It returns at once, and writeOff takes its own
    // copy of the row.
    const auto writeOffRow = [s](QWidget *context, const boost::json::object &row) {
        if (s)
            runInBackground(s->writeOff(context, row), lcExpiry(), "write off a batch");
    };
    // The badge is the row's Write off button; the screen that owns the state is the dialog's
    // context.
    d.onBadgeTap = [s, writeOffRow](const boost::json::object &row) {
        // The cast needs the state's parent to be a widget, as it is when the screen creates it.
        // With another parent the context is null and writeOff posts nothing.
        if (s)
            writeOffRow(qobject_cast<QWidget *>(s->parent()), row);
    };
    d.edit = [writeOffRow](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        writeOffRow(context, row);
        // This returns before the write-off has finished; writeOff reloads the list itself when
        // the post succeeds.
        co_return false;
    };
    d.rowsInertWhileWorking = true;
    d.errorViewOnFailedReload = true;
    // The declaration comes in as a parameter and is not captured, because the local one is
    // returned and its address would not stay valid. The title is set once above and is not
    // touched here.
    d.retext = [s](OfficeListDeclaration &d, const QObject *context) {
        const StockExpiryL &t = stockExpiryL(context);
        const StockLevelsL &l = stockLevelsL(context);
        d.emptyText = t.nothingExpires;
        d.noConnectionText = l.noConnection;
        d.noAccessText = l.noStockAccess;
        d.columns = {OfficeListColumn{t.expiryDates,
                                      5,
                                      Qt::AlignLeading,
                                      [](const boost::json::object &row) {
                                          return stockText(row, "name");
                                      }},
                     OfficeListColumn{QString(),
                                      3,
                                      Qt::AlignTrailing,
                                      [](const boost::json::object &row) {
                                          return quantityText(row, "remaining");
                                      },
                                      {},
                                      [s](const boost::json::object &row) {
                                          return s ? fill(stockExpiryL(s).ofReceived,
                                                          QStringLiteral("received"),
                                                          quantityText(row, "qtyReceived"))
                                                   : QString();
                                      }}};
    };
    // Columns and empty-state texts are set only in retext, so it must run once before the
    // declaration is handed out.
    d.retext(d, state);
    return d;
}

// ---- the write-off dialog -----------------------------------------------------------------------

ExpiryWriteOffForm::ExpiryWriteOffForm(const boost::json::object &batch, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("expiryWriteOff"));
    const StockExpiryL &t = stockExpiryL(this);
    const StockLevelsL &l = stockLevelsL(this);
    auto *content = new QWidget(this);
    auto *c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    auto *best
        = new KitText(t.bestBefore + QLatin1Char(' ') + dayKeyShown(stockText(batch, "expiresAt")),
                      14,
                      rgba(palette::OfficeText));
    c->addWidget(best);
    c->addWidget(stockFieldCaption(l.quantity + QStringLiteral(", ") + stockText(batch, "unit")));
    m_quantity = stockNumberField(3, "expiryQuantity");
    // The field is filled before its signal is connected, so this does not trigger refresh(); the
    // explicit call at the end sets up the button.
    m_quantity->setText(expiryPrefill(stockNumber(batch, "remaining")));
    c->addWidget(m_quantity);
    c->addSpacing(6);
    c->addWidget(stockFieldCaption(l.note));
    // The prepared reason is sent as the note if left alone. Clearing the field sends no note.
    m_note = new QLineEdit(t.pastExpiryDate);
    m_note->setObjectName(QStringLiteral("expiryNote"));
    clearFieldSuffix(m_note, [note = m_note] { note->clear(); });
    c->addWidget(m_note);
    applyOfficeLook(content);

    QPointer<ExpiryWriteOffForm> self(this);
    m_buttons = frameStockDialog(
        this,
        content,
        l.cancel,
        t.writeOff,
        [self] {
            if (self)
                self->confirm();
        },
        [self] {
            if (!self)
                return QVariant();
            const ExpiryWriteOff now = self->input();
            // Both texts are trimmed as they are before sending, so spaces added at the ends do
            // not count as an unsaved change.
            return QVariant(QVariantList{now.quantity.trimmed(), now.note.trimmed()});
        },
        [self] { return self && expiryCanWriteOff(self->input()); });
    connect(m_quantity, &QLineEdit::textChanged, this, &ExpiryWriteOffForm::refresh);
    refresh();
    m_quantity->setFocus();
}

ExpiryWriteOff ExpiryWriteOffForm::input() const
{
    // The texts are returned raw; the check, the snapshot and the sending code each trim them.
    return {m_quantity->text(), m_note->text()};
}

KitButton *ExpiryWriteOffForm::writeOffButton() const
{
    // The button is found by its object name and can be null, which refresh() allows for.
    return m_buttons->findChild<KitButton *>(QStringLiteral("tovuDialogMain"));
}

QWidget *ExpiryWriteOffForm::cancelButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogCancel"));
}

void ExpiryWriteOffForm::confirm()
{
    // The test is repeated because confirm() is public and also runs from the unsaved-changes
    // guard. The value passed must be an ExpiryWriteOff, the type openExpiryWriteOff waits for.
    if (expiryCanWriteOff(input()))
        closeModalWith(this, input());
}

void ExpiryWriteOffForm::refresh()
{
    KitButton *main = writeOffButton();
    if (!main)
        return;
    QPointer<ExpiryWriteOffForm> self(this);
    // The button has an action only while the input can be saved, and this is renewed at each
    // change of the quantity. The note never decides it, so its changes are not connected.
    if (expiryCanWriteOff(input()))
        main->setAction([self] {
            if (self)
                self->confirm();
        });
    else
        main->setAction({});
}

QCoro::Task<std::optional<ExpiryWriteOff>> openExpiryWriteOff(QWidget *context,
                                                              boost::json::object batch)
{
    const QString name = stockText(batch, "name");
    // The builder holds its own copy of the batch, and making the form under the dialog lets it
    // read the dialog's language.
    ModalBuilder builder = [batch](QWidget *dialog) -> QWidget * {
        return new ExpiryWriteOffForm(batch, dialog);
    };
    co_return co_await showOfficeDialog<ExpiryWriteOff>(context, builder, name, 420);
}

// ---- screen -------------------------------------------------------------------------------------

StockExpiryScreen::StockExpiryScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new StockExpiryState(std::move(api), std::move(user), std::move(title), this))
{
    setObjectName(QStringLiteral("stockExpiryScreen"));
    // The state exists before the page because the declaration reads its title and texts. The
    // layout below then makes the page a child of the screen.
    m_page = new OfficeListPage(stockExpiryDeclaration(m_state));
    m_state->attach(m_page->state());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *StockExpiryScreen::list() const
{
    return m_page->state();
}

} // namespace tovu
