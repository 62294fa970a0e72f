/*
 * Collects a new booking on a full page and hands its values back to the caller that opened it.
 * The values live in a state object, while the body's widgets are thrown away and built again from
 * it after a picker's answer. Typed text goes straight to the state without a rebuild, so the
 * field being typed in survives. The page needs its body first and the body needs the page, so
 * both share a slot that is empty during the body's construction and filled once the page exists.
 * Save closes the route with the trimmed values, which openReservationForm is waiting for.
 */
#include "reservation_form.h"

#include "background_task.h"
#include "date_time_picker.h"
#include "day_keys.h"
#include "format.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "printer_words.h"
#include "till_dialogs.h"
#include "tool_icons.h"
#include "virtual_keyboard.h"

#include "i18n/general_l10n.h"
#include "i18n/reservations_l10n.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

Q_LOGGING_CATEGORY(lcReservationForm, "tovu.office.bookings.form")

namespace tovu {

// Without a menu the arguments come back empty, and the form still opens, offering just the "any
// table" choice and no payment methods.
ReservationFormArgs reservationFormArgs(const Menu *menu, const QString &language)
{
    ReservationFormArgs args;
    if (!menu)
        return args;
    args.tables = menu->tables;
    args.currency = menu->currency;
    const PaymentWords words = screenPaymentWords(language);
    // The waiter's own cash is no way for a guest to pay a deposit.
    for (const QString &key : activePaymentMethodKeys(menu))
        if (key != QLatin1String("waiter_cash"))
            args.methods.append({key, paymentMethodLabel(words, key)});
    return args;
}

// ---- state --------------------------------------------------------------------------------------

ReservationFormState::ReservationFormState(ReservationFormArgs args, QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_values(fresh())
{}

// Replaces the values in one step with a single changed(). The body does not listen to that
// signal, so the caller must have it show the values again.
void ReservationFormState::restore(const ReservationFields &values)
{
    m_values = values;
    emit changed();
}

ReservationFields ReservationFormState::fresh()
{
    ReservationFields f;
    // The date is taken after the hour is added, so a late evening rolls over: 23:30:10 gives
    // 00:30 on the next day. Building the time from hour and minute alone drops the seconds.
    const QDateTime inAnHour = currentInstant().toLocalTime().addSecs(3600);
    f.startsAt
        = QDateTime(inAnHour.date(), QTime(inAnHour.time().hour(), inAnHour.time().minute()));
    return f;
}

void ReservationFormState::setGuestName(const QString &text)
{
    m_values.guestName = text;
    emit changed();
}

void ReservationFormState::setGuestPhone(const QString &text)
{
    m_values.guestPhone = text;
    emit changed();
}

void ReservationFormState::setNote(const QString &text)
{
    m_values.note = text;
    emit changed();
}

void ReservationFormState::setTableId(std::optional<QString> id)
{
    // The "any table" option carries an empty id. Turning it into no value here keeps a single
    // form for "no table chosen", so snapshots of the two do not differ.
    if (id && id->isEmpty())
        id.reset();
    m_values.tableId = std::move(id);
    emit changed();
}

void ReservationFormState::setGuests(qint64 guests)
{
    // The same range the guests picker offers; other callers are held to it too, so 0 becomes 1
    // and 80 becomes 50.
    m_values.guests = std::clamp<qint64>(guests, 1, 50);
    emit changed();
}

void ReservationFormState::setStartsAt(const QDateTime &at)
{
    // An invalid date leaves the earlier start in place and emits nothing.
    if (!at.isValid())
        return;
    m_values.startsAt = at;
    emit changed();
}

void ReservationFormState::setPrepaid(qint64 minorUnits)
{
    // A negative deposit becomes 0, which stands for no deposit.
    m_values.prepaid = std::max<qint64>(0, minorUnits);
    emit changed();
}

void ReservationFormState::setPrepaidMethod(const QString &key)
{
    m_values.prepaidMethod = key;
    emit changed();
}

bool ReservationFormState::canSave() const
{
    return !m_values.guestName.trimmed().isEmpty();
}

// Trims a copy and leaves the state as typed; trimming the state itself would take away a space
// while the user is between two words.
ReservationFields ReservationFormState::fields() const
{
    ReservationFields f = m_values;
    f.guestName = f.guestName.trimmed();
    f.guestPhone = f.guestPhone.trimmed();
    f.note = f.note.trimmed();
    return f;
}

// Built from the trimmed fields, so a stray space at the end of a name does not count as an
// unsaved change. The order of the entries matters, since two snapshots are comparable only
// position by position.
QVariant ReservationFormState::snapshot() const
{
    const ReservationFields f = fields();
    return QVariantList{f.tableId ? QVariant(*f.tableId) : QVariant(),
                        f.guestName,
                        f.guestPhone,
                        f.guests,
                        f.startsAt,
                        f.note,
                        f.prepaid,
                        f.prepaidMethod};
}

OfficeOptions ReservationFormState::tableOptions(const QString &anyTable) const
{
    // The empty id of the first option pairs with setTableId, which reads it as no table, and with
    // the picker's initial value when no table is set.
    OfficeOptions options{{QString(), anyTable}};
    for (const MenuTable &table : m_args.tables)
        options.append({table.id, table.name});
    return options;
}

QString ReservationFormState::depositText(const QString &noDeposit) const
{
    if (m_values.prepaid < 1)
        return noDeposit;
    // Trimming removes the space left at the end when the currency is empty, as it is without a
    // menu.
    return QString(formatMoney(m_values.prepaid) + u' ' + m_args.currency).trimmed();
}

// ---- page ---------------------------------------------------------------------------------------

namespace {

// Makes a field that reports its edits. The text is set before the signal is connected, so filling
// a field during a rebuild does not call back into the state. The clear button goes through
// clear(), which emits textChanged, so the state is emptied along with the field.
QLineEdit *textField(const QString &text, const char *name, std::function<void(QString)> onChange)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(QString::fromLatin1(name));
    QObject::connect(field, &QLineEdit::textChanged, field, std::move(onChange));
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

// The page's body, built again from the state when what it shows changes (a picker's value, the
// deposit's method field, the language); what was typed lives in the state.
class ReservationFormBody final : public OfficeFormBody
{
public:
    ReservationFormBody(ReservationFormState *state, std::shared_ptr<QPointer<OfficeFormPage>> page)
        : m_state(state)
        , m_page(std::move(page))
    {
        setObjectName(QStringLiteral("reservationFormBody"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        // The page slot is still empty at this point, so this first build skips the title and the
        // Save refresh; makeReservationForm refreshes Save once the page exists.
        rebuild();
    }

    // Shows the state's values again (after a restore).
    void showValues() { rebuild(); }

private:
    void refreshSave()
    {
        if (*m_page)
            (*m_page)->refreshSave();
    }

    // A picker's answer lands in the state; the body then shows it.
    void pick(QCoro::Task<> task, const char *what)
    {
        runInBackground(std::move(task), lcReservationForm(), what);
    }

    // Waits for the date picker. The body may be destroyed meanwhile, hence the QPointer, and no
    // answer leaves the state and the widgets as they were.
    QCoro::Task<> pickWhen()
    {
        QPointer<ReservationFormBody> self(this);
        const std::optional<QDateTime> at = co_await pickDateTime(this, m_state->values().startsAt);
        if (!self || !at)
            co_return;
        self->m_state->setStartsAt(*at);
        self->scheduleRebuild();
    }

    QCoro::Task<> pickGuests()
    {
        QPointer<ReservationFormBody> self(this);
        const std::optional<qint64> n = co_await pickNumber(
            this, reservationsL(this).guests, m_state->values().guests, 1, 50);
        if (!self || !n)
            co_return;
        self->m_state->setGuests(*n);
        self->scheduleRebuild();
    }

    QCoro::Task<> pickDeposit()
    {
        QPointer<ReservationFormBody> self(this);
        // The picker works in whole units and the state in minor ones: 2500 opens as 25, and an
        // answer of 30 is stored as 3000. The largest answer times 100 is 99999999900, too big for
        // 32 bits but well within qint64.
        const std::optional<qint64> units = co_await pickNumber(
            this, reservationsL(this).deposit, m_state->values().prepaid / 100, 0, 999999999);
        if (!self || !units)
            co_return;
        self->m_state->setPrepaid(*units * 100);
        self->scheduleRebuild();
    }

    // Makes new widgets from the state's current values and texts. Callbacks capture a QPointer to
    // the body, and those of the pickers ask for a rebuild because their new value is drawn by it.
    void rebuild() override
    {
        const ReservationsL &t = reservationsL(this);
        ReservationFormState *s = m_state;
        const ReservationFields &v = s->values();
        QPointer<ReservationFormBody> self(this);

        QList<QWidget *> left;
        QLineEdit *name = textField(v.guestName, "reservationGuestName", [self](QString text) {
            if (!self)
                return;
            self->m_state->setGuestName(text);
            // Saving depends on the name alone, so this is the one text field that refreshes the
            // Save button.
            self->refreshSave();
        });
        left << new OfficeField(t.guestName, name);
        QLineEdit *phone = textField(v.guestPhone, "reservationPhone", [self](QString text) {
            if (self)
                self->m_state->setGuestPhone(text);
        });
        phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        // A number reads left to right in every language.
        phone->setLayoutDirection(Qt::LeftToRight);
        setKeyboardInputType(phone, InputConfiguration::Type::Phone);
        left << new OfficeField(t.phone, phone);
        auto *when = new OfficePickerField(fmtDateTime(v.startsAt), icons::calendar(), [self] {
            if (self)
                self->pick(self->pickWhen(), "booking date and time");
        });
        when->setObjectName(QStringLiteral("reservationWhen"));
        left << new OfficeField(t.dateAndTime, when);
        auto *guests = new OfficePickerField(QString::number(v.guests), icons::person(), [self] {
            if (self)
                self->pick(self->pickGuests(), "booking guests");
        });
        guests->setObjectName(QStringLiteral("reservationGuests"));
        left << new OfficeField(t.guests, guests);

        QList<QWidget *> right;
        auto *table = new OfficeSearchPicker(
            QVariant(v.tableId.value_or(QString())),
            s->tableOptions(t.anyTable),
            [self](const QVariant &id) {
                if (!self)
                    return;
                self->m_state->setTableId(id.toString());
                // Scheduled rather than called directly, because a rebuild replaces the very
                // picker this callback came from.
                self->scheduleRebuild();
            },
            t.anyTable);
        table->setObjectName(QStringLiteral("reservationTable"));
        right << new OfficeField(t.table, table);
        QLineEdit *note = textField(v.note, "reservationNote", [self](QString text) {
            if (self)
                self->m_state->setNote(text);
        });
        right << new OfficeField(t.note, note);
        auto *depositRow = new QWidget;
        auto *row = new QHBoxLayout(depositRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *deposit
            = new OfficePickerField(s->depositText(t.noDeposit), icons::banknotes(), [self] {
                  if (self)
                      self->pick(self->pickDeposit(), "booking deposit");
              });
        deposit->setObjectName(QStringLiteral("reservationDeposit"));
        row->addWidget(deposit, 1);
        // The method field is there just while a deposit is set. Taking the deposit back to 0
        // hides it but keeps the chosen key in the state, so it returns with the next deposit.
        if (v.prepaid > 0) {
            auto *method = new OfficeSearchPicker(
                QVariant(v.prepaidMethod),
                s->args().methods,
                [self](const QVariant &key) {
                    if (!self)
                        return;
                    self->m_state->setPrepaidMethod(key.toString());
                    self->scheduleRebuild();
                },
                t.paidWith);
            method->setObjectName(QStringLiteral("reservationMethod"));
            row->addWidget(method, 1);
        }
        right << new OfficeField(t.deposit, depositRow);

        replaceContent(new OfficeFormColumns(left, right));
        // Focus goes to the name on the first build; later ones leave it alone, so choosing a
        // table does not send the user back to the top. The zero timer waits for the event loop,
        // and having the field as its context cancels it if the field is destroyed first.
        if (!m_focused) {
            m_focused = true;
            QTimer::singleShot(0, name, [name] { name->setFocus(); });
        }
        relabelPage(*m_page, t.save, QString(), generalL(this).cancel);
        // The page is made before it joins its window's language scope.
        if (*m_page)
            if (auto *bar = (*m_page)->findChild<OfficeAppBar *>())
                bar->title()->setText(t.newBooking);
        refreshSave();
    }

    ReservationFormState *m_state;
    std::shared_ptr<QPointer<OfficeFormPage>> m_page;
    bool m_focused = false;
};

} // namespace

OfficeFormPage *makeReservationForm(ReservationFormArgs args)
{
    // The page is made after its body: the body reaches it through this slot.
    auto slot = std::make_shared<QPointer<OfficeFormPage>>();
    // The state is made without a parent because the body needs it in its constructor. It is then
    // handed to the body, which frees it and makes it reachable from the page through findChild.
    auto *state = new ReservationFormState(std::move(args));
    auto *body = new ReservationFormBody(state, slot);
    state->setParent(body);
    const ReservationsL &t = reservationsL(body);
    // The page's callbacks hold guarded pointers, so one that runs after the state is gone gives
    // an empty snapshot, a disabled Save or no action.
    QPointer<ReservationFormState> guarded(state);
    OfficeFormPageOptions o;
    o.title = t.newBooking;
    o.body = body;
    o.snapshot = [guarded] {
        return guarded ? guarded->snapshot() : QVariant();
    };
    o.saveLabel = t.save;
    o.canSave = [guarded] {
        return guarded && guarded->canSave();
    };
    o.onSave = [guarded, slot]() -> QCoro::Task<void> {
        QPointer<OfficeFormPage> page = *slot;
        // Checked again here, so a save request that does not come from an enabled button cannot
        // close the form without a name.
        if (!guarded || !page || !guarded->canSave())
            co_return;
        if (Navigator *nav = Navigator::of(page))
            nav->closeRoute(page, std::any(guarded->fields()));
        co_return;
    };
    o.backLabel = generalL(body).cancel;
    o.maxWidth = 1000;
    auto *page = new OfficeFormPage(std::move(o));
    page->setObjectName(QStringLiteral("reservationForm"));
    *slot = page;
    // What was typed before a failed save comes back over the fresh form, which stays the base
    // of the unsaved-changes question.
    if (state->args().typed) {
        state->restore(*state->args().typed);
        body->showValues();
    }
    // The first build ran before the slot was filled and could not reach the page, so Save gets
    // its state here.
    page->refreshSave();
    return page;
}

ReservationFormState *reservationFormState(OfficeFormPage *page)
{
    // The state is a child of the body, not of the page itself; findChild searches the whole tree
    // below the page, so it is still found. A null page gives null.
    return page ? page->findChild<ReservationFormState *>() : nullptr;
}

QCoro::Task<std::optional<ReservationFields>> openReservationForm(QWidget *context,
                                                                  ReservationFormArgs args)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    // Without a context or a navigator the answer is the same as for a form that was left, and no
    // page is made.
    if (!navigator)
        co_return std::nullopt;
    co_return co_await navigator->push<ReservationFields>(makeReservationForm(std::move(args)));
}

} // namespace tovu
