/*
 * Lets a user write a message to the locations and sends it through the API. ComposeState holds
 * the locations and the sending flag and makes both requests. The page owns the editors, turns
 * their contents into a Draft and shows them in a form that is made on the first show and again
 * after a language change. The state's changed signal refills the location box and rechecks the
 * save button; its failed signal raises a toast. A sent message closes the route with that message
 * as the result, while a failed send leaves the page open with its text.
 */
#include "message_compose_page.h"

#include "api_office.h"
#include "api_transport.h"
#include "i18n/staff_messages_l10n.h"
#include "kit_chrome.h"
#include "office_list_page.h"
#include "staff_messages_screen.h"
#include "staff_records.h"

#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tovu::staff_messages {

bool draftValid(const Draft &draft)
{
    return !draft.title.trimmed().isEmpty() && !draft.body.trimmed().isEmpty();
}

// A missing list and an empty one look the same from here on: m_locations is empty and offersTo()
// is false. The constructor requests nothing; the page starts fetchLocations().
ComposeState::ComposeState(TovuApi api,
                           RosterUser user,
                           std::optional<QList<boost::json::object>> locations,
                           QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_locations(locations.value_or(QList<boost::json::object>()))
{}

const StaffMessagesL &ComposeState::t() const
{
    // English stands in until setTexts() has been called, so an error can be worded even without a
    // page.
    return m_texts ? *m_texts : staffMessagesL(QStringLiteral("en"));
}

QCoro::Task<void> ComposeState::fetchLocations()
{
    // The state may be deleted while the request is awaited. The guard shows that afterwards, and
    // the API object and user id are copied so that the request does not lean on members.
    QPointer<ComposeState> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    try {
        auto request = api.officeMessages(userId);
        const boost::json::object answer = co_await std::move(request);
        QList<boost::json::object> locations = readMessages(answer).locations;
        // Members may be touched only after this check.
        if (!self)
            co_return;
        m_locations = std::move(locations);
        emit changed();
    } catch (...) {
        // Without the list the message goes to every location.
    }
}

QCoro::Task<std::optional<boost::json::object>> ComposeState::send(Draft draft)
{
    // An incomplete draft, or a second send while one is running, ends here without a request or a
    // signal.
    if (!canSend(draft))
        co_return std::nullopt;
    QPointer<ComposeState> self(this);
    // The flag is raised before the signal because the page answers changed by asking canSend()
    // again, which must now be false.
    m_sending = true;
    emit changed();
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const StaffMessagesL &texts = t();
    std::optional<boost::json::object> sent;
    QString error;
    try {
        auto request = api.sendOfficeMessage(
            draft.title.trimmed(), draft.body.trimmed(), draft.important, draft.locationId, userId);
        boost::json::object answer = co_await std::move(request);
        // The server may wrap the new message in the write's answer.
        if (const auto it = answer.find("message"); it != answer.end() && it->value().is_object())
            sent = it->value().get_object();
        else
            sent = std::move(answer);
    } catch (const ApiRejected &rejected) {
        // A rejection with its own non-empty text is reported in that text, otherwise in the
        // general one. This handler has to stand before the catch-all, which would take rejections
        // too.
        error = rejected.error && !rejected.error->isEmpty() ? *rejected.error : texts.couldNotSend;
    } catch (...) {
        error = officeErrorText(std::current_exception(), texts.noConnection);
    }
    // The message may have gone out although the state is gone, so the caller still gets the
    // result; only the members and signals are left alone.
    if (!self)
        co_return sent;
    // Lowered before either signal, so that the handlers find canSend() true again for a valid
    // draft and the user can retry.
    m_sending = false;
    // Both handlers leave sent unset, so an empty result is what marks a failure.
    if (!sent)
        emit failed(error);
    emit changed();
    co_return sent;
}

} // namespace tovu::staff_messages

namespace tovu {

using staff_records::text;
using namespace staff_messages;

// The locations are copied into the state, not moved, because the body still has to test whether a
// list was given.
MessageComposePage::MessageComposePage(TovuApi api,
                                       RosterUser user,
                                       std::optional<QList<boost::json::object>> locations,
                                       QWidget *parent)
    : QWidget(parent)
    , m_state(new ComposeState(std::move(api), std::move(user), locations, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("messageTitle"));
    m_title->setMaxLength(TitleCap);
    clearFieldSuffix(m_title, [this] { m_title->clear(); });
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("messageText"));
    const int line = m_text->fontMetrics().lineSpacing();
    // Between five and ten lines plus 16 pixels: with a line spacing of 18 that is 106 to 196
    // pixels.
    m_text->setMinimumHeight(line * 5 + 16);
    m_text->setMaximumHeight(line * 10 + 16);
    m_to = new QComboBox;
    m_to->setObjectName(QStringLiteral("messageTo"));
    m_important = new OfficeSwitchRow(QString(), false);
    m_important->setObjectName(QStringLiteral("messageImportant"));
    // The editors outlive each form, so they belong to the page and stay hidden until build() puts
    // them into a card.
    for (QWidget *editor : QList<QWidget *>{m_title, m_text, m_to, m_important}) {
        editor->setParent(this);
        editor->hide();
    }

    QPointer<MessageComposePage> self(this);
    // The text's cap: typing past it is undone at once.
    connect(m_text, &QPlainTextEdit::textChanged, this, [self] {
        if (!self)
            return;
        const QString typed = self->m_text->toPlainText();
        // At 4001 characters the text is cut to 4000. setPlainText() fires textChanged again, and
        // that nested call finds the text within the cap, so it ends there. It also puts the
        // cursor at the start, hence the move to the end.
        if (typed.size() > TextCap) {
            self->m_text->setPlainText(typed.left(TextCap));
            self->m_text->moveCursor(QTextCursor::End);
        }
        if (self->m_form)
            self->m_form->refreshSave();
    });
    connect(m_title, &QLineEdit::textChanged, this, [self] {
        if (self && self->m_form)
            self->m_form->refreshSave();
    });
    connect(m_title, &QLineEdit::returnPressed, this, [self] {
        if (self)
            self->m_text->setFocus();
    });
    connect(m_state, &ComposeState::changed, this, [self] {
        if (!self)
            return;
        self->refillTo();
        if (self->m_form)
            self->m_form->refreshSave();
    });
    connect(m_state, &ComposeState::failed, this, [self](const QString &message) {
        if (self)
            showTovuToast(self, message, ToastOptions{.kind = ToastKind::error});
    });
    // Only a missing list is fetched; an empty one counts as given. The connections above are in
    // place by then, so the answer reaches refillTo().
    if (!locations)
        m_state->fetchLocations();
}

OfficeFormPage *MessageComposePage::form() const
{
    // Null until the page is first shown.
    return m_form.data();
}

void MessageComposePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the page again must not build a second form or move the focus.
    if (m_started)
        return;
    m_started = true;
    build();
    m_title->setFocus();
}

void MessageComposePage::changeEvent(QEvent *event)
{
    // Before the first show there is nothing to translate, as build() reads the language when it
    // runs.
    if (event->type() == QEvent::LanguageChange && m_started) {
        QPointer<MessageComposePage> self(this);
        // Queued, so the form is not replaced while the event is still being delivered; the page
        // may be gone by the time the call runs.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->build();
            },
            Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void MessageComposePage::build()
{
    // The editors keep what was typed; the fields around them are made in the page's language.
    const StaffMessagesL &t = staffMessagesL(this);
    m_state->setTexts(&t);
    // Taken out of the old card first: deleting the old form deletes its children, and the typed
    // text would go with them.
    for (QWidget *editor : QList<QWidget *>{m_title, m_text, m_to, m_important}) {
        editor->hide();
        editor->setParent(this);
    }
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
    }
    auto *hint = new KitText(t.messagesHelp, 13, rgba(palette::OfficeSecondary));
    hint->setWrap(true);
    m_important->setTitle(t.important);
    m_important->setSubline(t.importantHint);
    auto *titleField = new OfficeField(t.title, m_title);
    auto *textField = new OfficeField(t.text, m_text);
    m_toField = new OfficeField(t.to, m_to);
    auto *card
        = new OfficeFormCard(QString(), {hint, titleField, textField, m_toField, m_important});
    // They were hidden explicitly, so showing the card alone would not bring them back.
    for (QWidget *editor : QList<QWidget *>{m_title, m_text, m_to, m_important})
        editor->show();

    QPointer<MessageComposePage> self(this);
    OfficeFormPageOptions options;
    options.title = t.newMessage;
    options.body = card;
    options.saveLabel = t.send;
    options.backLabel = t.cancel;
    options.maxWidth = 720;
    options.snapshot = [self]() -> QVariant {
        if (!self)
            return {};
        // Trimmed like the text that is sent, so blanks added at either end leave the snapshot
        // unchanged.
        const Draft d = self->draft();
        return QVariantList{
            d.title.trimmed(), d.body.trimmed(), d.important, d.locationId.value_or(QString())};
    };
    options.canSave = [self] {
        return self && self->m_state->canSend(self->draft());
    };
    options.onSave = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->send();
    };
    m_form = new OfficeFormPage(std::move(options));
    layout()->addWidget(m_form);
    refillTo();
    m_form->refreshSave();
}

void MessageComposePage::refillTo()
{
    // Read before clear(), which drops the selection. If the chosen id is still listed it is
    // selected again; otherwise findData() gives -1 and the box falls back to the first item, all
    // locations.
    const QString chosen = m_to->currentData().toString();
    m_to->clear();
    m_to->addItem(staffMessagesL(this).allLocations, QString());
    for (const boost::json::object &location : m_state->locations())
        m_to->addItem(text(location, "name"), text(location, "id"));
    const int again = m_to->findData(chosen);
    m_to->setCurrentIndex(again < 0 ? 0 : again);
    if (m_toField)
        m_toField->setVisible(m_state->offersTo());
}

Draft MessageComposePage::draft() const
{
    Draft d{m_title->text(), m_text->toPlainText(), m_important->isOn(), std::nullopt};
    const QString location = m_to->currentData().toString();
    // With fewer than two locations the box is hidden and no id is set, which means every
    // location.
    if (m_state->offersTo() && !location.isEmpty())
        d.locationId = location;
    return d;
}

QCoro::Task<void> MessageComposePage::send()
{
    QPointer<MessageComposePage> self(this);
    ComposeState *state = m_state;
    const Draft d = draft();
    if (!state->canSend(d))
        co_return;
    auto sending = runWithBusy(this, [state, d] { return state->send(d); });
    const std::optional<boost::json::object> sent = co_await std::move(sending);
    // After a failure the state has already reported the error, so the page just stays open for
    // another try.
    if (!self || !sent)
        co_return;
    syncStore();
    if (Navigator *nav = Navigator::of(this))
        nav->closeRoute(this, std::any(*sent));
}

} // namespace tovu
