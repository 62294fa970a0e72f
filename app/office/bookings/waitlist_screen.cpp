/*
 * Runs the queue of walk-in guests: lists who is waiting and for how long, changes an entry's
 * status from its card, and adds new ones through a modal form. A tap goes from the card to the
 * state, which calls the server and announces `changed`, and the screen paints the cards anew. The
 * form knows nothing of the server; it closes with its values, which `openWaitlistForm()` hands
 * back to the state's `add()`. Ids with a status call under way are kept in one set, which both
 * refuses a second tap and tells the rows which cards are occupied.
 */
#include "waitlist_screen.h"

#include "api_office.h"
#include "api_transport.h"
#include "background_task.h"
#include "bookings_list_body.h"
#include "day_keys.h"
#include "floor_plan.h"
#include "floor_toast.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"
#include "virtual_keyboard.h"

#include "i18n/waitlist_l10n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace tovu {

namespace {

std::optional<QString> orNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QCoro::Task<boost::json::array> fetchFromServer(TovuApi api)
{
    co_return co_await api.fetchWaitlist();
}

QCoro::Task<> statusOnServer(TovuApi api, QString id, QString status)
{
    co_await api.setWaitlistStatus(std::move(id), std::move(status));
}

QCoro::Task<> addOnServer(TovuApi api, WaitlistEntryFields f)
{
    co_await api.addToWaitlist(f.guestName, orNone(f.guestPhone), f.guests, orNone(f.note));
}

KitText *caption(const QString &text)
{
    return new KitText(text, 13, rgba(palette::OfficeSecondary));
}

QLineEdit *clearableField(const char *name)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

} // namespace

qint64 waitingMinutes(const boost::json::object &entry, const QDateTime &now)
{
    const std::optional<QString> text = rowText(entry, "createdAt");
    if (!text || !now.isValid())
        return 0;
    const QDateTime created = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!created.isValid())
        return 0;
    // Whole division drops the seconds: 12:00:00 to 12:07:59 is 479 s and gives 7. An entry
    // stamped 59 s after `now` gives 0. The difference is between instants, so time zones don't
    // shift it.
    return created.toLocalTime().secsTo(now) / 60;
}

QStringList waitlistActions()
{
    // The index is the button's position on the card, in step with `card.buttons` in
    // `waitlistCard()`: 0 seats the guests, 1 marks them as left, 2 cancels.
    return {QStringLiteral("seated"), QStringLiteral("left"), QStringLiteral("cancelled")};
}

WaiterDebtCard waitlistCard(const QObject *context,
                            const boost::json::object &entry,
                            const QDateTime &now)
{
    const WaitlistL &t = waitlistL(context);
    WaiterDebtCard card;
    card.id = bookingText(entry, "id");
    card.waiter = bookingText(entry, "guestName");
    card.amount = fmt(t.waitingMinutes,
                      {{QStringLiteral("n"), QString::number(waitingMinutes(entry, now))}});
    card.amountColor = rgba(palette::Yellow);
    QStringList detail{bookingText(entry, "guests")};
    for (const char *key : {"guestPhone", "note"})
        if (const QString text = bookingText(entry, key); !text.isEmpty())
            detail << text;
    card.place = detail.join(QStringLiteral(" · "));
    // The entry's status isn't looked at: an entry in the list counts as waiting and gets all
    // three.
    card.buttons = {{t.seat, rgba(palette::AccentBlue), false},
                    {t.left, rgba(palette::OfficeText), true},
                    {t.cancel, rgba(palette::Red), true}};
    return card;
}

// ---- The add form

WaitlistAddForm::WaitlistAddForm(std::optional<WaitlistEntryFields> typed, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("waitlistAddForm"));
    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    // The card's own edge is no margin: the captions and fields stand in from it.
    l->setContentsMargins(20, 12, 20, 20);
    l->setSpacing(6);
    m_name = clearableField("waitlistName");
    // Only the name decides whether the entry can be added, so the other fields need no such
    // connection.
    connect(m_name, &QLineEdit::textChanged, this, &WaitlistAddForm::refresh);
    m_phone = clearableField("waitlistPhone");
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // A phone number reads from left to right in right-to-left languages too.
    m_phone->setLayoutDirection(Qt::LeftToRight);
    setKeyboardInputType(m_phone, InputConfiguration::Type::Phone);
    m_note = clearableField("waitlistNote");

    QPointer<WaitlistAddForm> self(this);
    m_minus = new KitIconButton(KitIcon([](QPainter &p, const QColor &c) {
                                    icons::outline(p, c);
                                    p.drawLine(QPointF(5, 12), QPointF(19, 12));
                                }),
                                24,
                                rgba(palette::OfficeText),
                                [self] {
                                    if (self)
                                        self->setGuests(self->m_guests - 1);
                                });
    m_minus->setObjectName(QStringLiteral("waitlistMinus"));
    m_plus = new KitIconButton(officeIcons::add(), 24, rgba(palette::OfficeText), [self] {
        if (self)
            self->setGuests(self->m_guests + 1);
    });
    m_plus->setObjectName(QStringLiteral("waitlistPlus"));
    m_count = new KitText(QString(), 20, rgba(palette::OfficeText));
    m_count->setObjectName(QStringLiteral("waitlistGuests"));
    m_count->setAlignment(Qt::AlignCenter);
    // Room for two digits, so the plus button stays put when 9 becomes 10.
    m_count->setMinimumWidth(48);
    auto *guestsRow = new QWidget;
    auto *g = new QHBoxLayout(guestsRow);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(m_minus);
    g->addWidget(m_count);
    g->addWidget(m_plus);
    g->addStretch(1);

    m_captions = {caption(QString()), caption(QString()), caption(QString()), caption(QString())};
    // Same order as `m_captions` and as the texts in `retext()`: the three are matched by index
    // alone, so a field added to one has to be added to all.
    const QList<QWidget *> fields{m_name, m_phone, guestsRow, m_note};
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            l->addSpacing(6);
        l->addWidget(m_captions.at(i));
        l->addWidget(fields.at(i));
    }
    KitButton::Look look;
    look.fill = rgba(palette::AccentBlue);
    look.text = rgba(palette::White);
    look.disabledFill = withOpacity(rgba(palette::AccentBlue), 0.35);
    look.disabledText = withOpacity(rgba(palette::White), 0.5);
    m_add = new KitButton(QString(), look, {});
    m_add->setObjectName(QStringLiteral("waitlistAdd"));
    l->addSpacing(12);
    l->addWidget(m_add);
    applyOfficeLook(content);

    // The base of the question is the empty form of 2, made before any typed value comes back.
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] {
            // These are the values the guard compares; they come trimmed, so a stray space at the
            // end is no change.
            if (!self)
                return QVariant();
            const WaitlistEntryFields f = self->fields();
            return QVariant(QVariantList{f.guestName, f.guestPhone, f.guests, f.note});
        },
        [self]() -> FormSave {
            // With a blank name there is nothing that could be saved, and the guard gets no save
            // at all. Otherwise saving is the same as pressing Add: it closes the modal with the
            // values.
            if (!self || !self->canAdd())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self)
                    self->add();
                co_return;
            };
        },
        content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    if (typed) {
        // Setting the name can fire `textChanged` and with it `refresh()`, so the count, the minus
        // and the Add button must have been made by now. `m_guests` is written directly and so
        // repeats the lower limit of `setGuests()`; the `refresh()` below shows it.
        m_name->setText(typed->guestName);
        m_phone->setText(typed->guestPhone);
        m_note->setText(typed->note);
        m_guests = std::max<qint64>(1, typed->guests);
    }
    retext();
    refresh();
    // Focus waits for the event loop, after the constructor is done and the form can be placed in
    // its dialog. With the field as context, the timer does nothing if the field is gone by then.
    QTimer::singleShot(0, m_name, [name = m_name] { name->setFocus(); });
}

WaitlistEntryFields WaitlistAddForm::fields() const
{
    return {
        m_name->text().trimmed(), m_phone->text().trimmed(), m_guests, m_note->text().trimmed()};
}

bool WaitlistAddForm::canAdd() const
{
    return !m_name->text().trimmed().isEmpty();
}

void WaitlistAddForm::setGuests(qint64 guests)
{
    // A party has at least one guest, so 0 becomes 1; there is no upper limit here.
    m_guests = std::max<qint64>(1, guests);
    refresh();
}

void WaitlistAddForm::add()
{
    // Checked again because the guard and other callers come here without the button. The type
    // handed over has to be the one `openWaitlistForm()` asks its dialog for.
    if (canAdd())
        closeModalWith(this, fields());
}

void WaitlistAddForm::refresh()
{
    m_count->setText(QString::number(m_guests));
    m_minus->setEnabled(m_guests > 1);
    QPointer<WaitlistAddForm> self(this);
    if (canAdd())
        m_add->setAction([self] {
            if (self)
                self->add();
        });
    else
        m_add->setAction({});
}

void WaitlistAddForm::retext()
{
    const WaitlistL &t = waitlistL(this);
    const QString texts[] = {t.guestName, t.phone, t.guests, t.note};
    for (int i = 0; i < m_captions.size(); ++i)
        m_captions.at(i)->setText(texts[i]);
    m_add->setLabel(t.add);
}

void WaitlistAddForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retext();
    QWidget::changeEvent(event);
}

QCoro::Task<std::optional<WaitlistEntryFields>> openWaitlistForm(
    QWidget *context, std::optional<WaitlistEntryFields> typed)
{
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [typed](QWidget *dialog) -> QWidget * {
        return new WaitlistAddForm(typed, dialog);
    };
    ModalTitle title = [](const QWidget *c) {
        return waitlistL(c).newEntry;
    };
    // `builder` and `title` live in this coroutine's frame and so last until the dialog has
    // closed.
    co_return co_await showOfficeDialog<WaitlistEntryFields>(context, builder, title, 420);
}

// ---- State

WaitlistState::WaitlistState(TovuApi api, QObject *parent)
    : BookingsListState(listName(), &fetchFromServer, true, parent)
{
    setSetStatus([api](QString id, QString status) {
        return statusOnServer(api, std::move(id), std::move(status));
    });
    m_add = [api](WaitlistEntryFields fields) {
        return addOnServer(api, std::move(fields));
    };
}

QString WaitlistState::noConnectionText() const
{
    return waitlistL(this).noConnection;
}

QCoro::Task<> WaitlistState::setStatus(QString id, QString status)
{
    QPointer<WaitlistState> self(this);
    // A second tap on an entry whose call is under way is dropped, while other entries can go
    // ahead at the same time. An entry without an id can't be addressed.
    if (id.isEmpty() || m_running.contains(id))
        co_return;
    m_running.insert(id);
    emit changed();
    // `id` is copied and not moved, as it is needed again to clear the mark after the wait.
    co_await sendStatus(id, std::move(status));
    if (!self || !self->shown())
        co_return;
    self->m_running.remove(id);
    emit self->changed();
}

// Goes round until an entry is saved, the form is dismissed or the screen is gone. `typed` is
// empty on the first round, then holds the values of the failed attempt.
QCoro::Task<> WaitlistState::add()
{
    QPointer<WaitlistState> self(this);
    std::optional<WaitlistEntryFields> typed;
    for (;;) {
        // Copied, like `send` below: a function must stay alive while its task is awaited, even if
        // the state goes or is given another one.
        const Form form = m_form;
        if (!form)
            co_return;
        const std::optional<WaitlistEntryFields> fields = co_await form(typed);
        if (!self || !fields || !self->shown())
            co_return;
        const Add send = self->m_add;
        std::exception_ptr failure;
        try {
            co_await send(*fields);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !self->shown())
            co_return;
        if (!failure) {
            // Nothing of the state is touched after this wait, so no further check is needed.
            co_await self->load();
            co_return;
        }
        self->failed(failure, "waitlist entry not added");
        // The form comes back with what was typed, so that nothing has to be typed again.
        typed = fields;
    }
}

// ---- The screen

namespace {

QWidget *refreshAction()
{
    // No handler yet: the base class needs the button before the state exists, and the screen's
    // constructor sets the tap later.
    auto *refresh = new KitIconButton(officeIcons::refresh(), 22, rgba(palette::OfficeText), {});
    refresh->setObjectName(QStringLiteral("waitlistRefresh"));
    return refresh;
}

BarButton *addEntryButton()
{
    BarButton::Options add;
    add.light = true;
    add.color = rgba(palette::AccentBlue);
    auto *button = new BarButton(icons::person(), QString(), add);
    button->setObjectName(QStringLiteral("waitlistAddButton"));
    return button;
}

} // namespace

// The base is built first, then the state, then both buttons are looked up by the names they were
// given in the two functions above.
WaitlistScreen::WaitlistScreen(TovuApi api)
    : BookingsScreenFrame(QStringLiteral("waitlist"), {refreshAction()}, addEntryButton())
    , m_state(new WaitlistState(std::move(api), this))
    , m_refresh(findChild<KitIconButton *>(QStringLiteral("waitlistRefresh")))
    , m_addButton(findChild<BarButton *>(QStringLiteral("waitlistAddButton")))
{
    setObjectName(QStringLiteral("WaitlistScreen"));
    const QPointer<WaitlistScreen> guard(this);
    m_state->setShown([guard] { return !guard.isNull(); });
    m_state->setToast([guard](const QString &text) {
        if (guard)
            showFloorToast(guard->toasts(), text, FloorToastOptions{.error = true});
    });
    m_state->setForm([guard](std::optional<WaitlistEntryFields> typed) {
        return openWaitlistForm(guard.data(), std::move(typed));
    });
    m_refresh->setOnTap([this] { start(m_state->load(), "waitlist load"); });
    m_addButton->setOnPressed([this] { start(m_state->add(), "waitlist add"); });
    // Cards are asked about by `card.id`, which `waitlistCard()` reads just as the handler below
    // does, so that it matches what `setStatus()` puts in the set.
    rows()->setAccepting([this](const QString &id) { return m_state->running(id); });
    rows()->onButton = [this](int row, int button) {
        const std::optional<JsonList> &entries = m_state->entries();
        const QStringList actions = waitlistActions();
        if (!entries || row < 0 || size_t(row) >= entries->size() || button < 0
            || button >= actions.size())
            return;
        start(m_state->setStatus(bookingText(entries->at(size_t(row)), "id"), actions.at(button)),
              "waitlist status");
    };
    connect(m_state, &WaitlistState::changed, this, &WaitlistScreen::rebuild);
    built(m_state);
}

QWidget *WaitlistScreen::refreshButton() const
{
    return m_refresh;
}

void WaitlistScreen::rebuild()
{
    const WaitlistL &t = waitlistL(this);
    // One instant for the whole list, so that two guests entered together show the same wait.
    const QDateTime now = currentInstant();
    showList(t.noConnection, t.noOneWaiting, [this, &now](const boost::json::object &entry) {
        return waitlistCard(this, entry, now);
    });
}

void WaitlistScreen::retranslate()
{
    const WaitlistL &t = waitlistL(this);
    appBar()->title()->setText(t.title);
    m_refresh->setToolTip(t.refresh);
    footer()->setBackLabel(t.back);
    m_addButton->setLabel(t.addToWaitlist);
    // Last, because the cards hold translated texts as well.
    rebuild();
}

} // namespace tovu
