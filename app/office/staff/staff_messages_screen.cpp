#include "staff_messages_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "api_transport.h"
#include "format.h"
#include "i18n.h"
#include "i18n/staff_messages_l10n.h"
#include "kit_chrome.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "staff_records.h"

#include "background_task.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "offline_store.h"
#include "payroll_screen.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

namespace tovu::staff_messages {

namespace {

using staff_records::text;

const StaffMessagesL &english()
{
    return staffMessagesL(QStringLiteral("en"));
}

} // namespace

bool isImportant(const boost::json::object &message)
{
    const auto it = message.find("important");
    return it != message.end() && it->value() == true;
}

bool isSystem(const boost::json::object &message)
{
    return text(message, "kind") == QLatin1String("system");
}

MessageIcon iconOf(const boost::json::object &message)
{
    if (isImportant(message))
        return MessageIcon::Important;
    return isSystem(message) ? MessageIcon::System : MessageIcon::Envelope;
}

QString locationName(const StaffMessagesL &t,
                     const boost::json::object &message,
                     const QList<boost::json::object> &locations)
{
    const auto it = message.find("locationId");
    if (it == message.end() || it->value().is_null())
        return t.allLocations;
    const QString id = text(message, "locationId");
    for (const boost::json::object &location : locations)
        if (text(location, "id") == id) {
            const QString name = text(location, "name");
            return name.isEmpty() ? QStringLiteral("?") : name;
        }
    return QStringLiteral("?");
}

QString messageDetail(const StaffMessagesL &t,
                      const boost::json::object &message,
                      const QList<boost::json::object> &locations)
{
    QStringList parts;
    const QDateTime at = QDateTime::fromString(text(message, "createdAt"), Qt::ISODate);
    if (at.isValid())
        parts << fmtDateTime(at.toLocalTime());
    if (locations.size() > 1)
        parts << locationName(t, message, locations);
    if (isSystem(message)) {
        parts << t.system;
    } else {
        const QString author = text(message, "authorName");
        parts << (author.isEmpty() ? t.news : author);
    }
    return parts.join(QStringLiteral(" · "));
}

QString readByText(const StaffMessagesL &t, const boost::json::object &message)
{
    // Shown as the server writes it; absent reads as 0.
    QString count = QStringLiteral("0");
    if (const auto it = message.find("readCount"); it != message.end()) {
        if (it->value().is_int64())
            count = QString::number(it->value().get_int64());
        else if (it->value().is_uint64())
            count = QString::number(it->value().get_uint64());
        else if (it->value().is_double())
            count = QString::number(it->value().get_double());
    }
    return fmt(t.readBy, {{QStringLiteral("n"), count}});
}

bool messageMatches(const boost::json::object &message, const QString &search)
{
    QVariantList values{text(message, "title"), text(message, "body")};
    if (const QString author = text(message, "authorName"); !author.isEmpty())
        values << author;
    return officeSearchMatch(search, values);
}

QList<boost::json::object> matchingMessages(const QList<boost::json::object> &messages,
                                            const QString &search)
{
    QList<boost::json::object> out;
    for (const boost::json::object &message : messages)
        if (messageMatches(message, search))
            out << message;
    return out;
}

MessagesAnswer readMessages(const boost::json::object &answer)
{
    return MessagesAnswer{json::objectsOrEmpty(answer, "messages"),
                          json::objectsOrEmpty(answer, "locations")};
}

// ---- the list ----

StaffMessagesState::StaffMessagesState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

const StaffMessagesL &StaffMessagesState::t() const
{
    return m_texts ? *m_texts : english();
}

void StaffMessagesState::setSearch(const QString &text)
{
    m_search = text;
    emit changed();
}

QList<boost::json::object> StaffMessagesState::shownMessages() const
{
    return m_messages ? matchingMessages(*m_messages, m_search) : QList<boost::json::object>();
}

QCoro::Task<void> StaffMessagesState::load()
{
    if (!officeCan(m_user, u"messages.send")) {
        m_noAccess = true;
        m_error = t().needsMessagesRight;
        emit changed();
        co_return;
    }
    QPointer<StaffMessagesState> self(this);
    const quint64 mine = ++m_loads;
    m_noAccess = false;
    m_error.reset();
    m_loading = true;
    emit changed();
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString noConnection = t().noConnection;
    std::optional<MessagesAnswer> loaded;
    std::exception_ptr failure;
    try {
        auto request = api.officeMessages(userId);
        const boost::json::object answer = co_await std::move(request);
        loaded = readMessages(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || mine != self->m_loads)
        co_return;
    if (loaded) {
        m_messages = std::move(loaded->messages);
        m_locations = std::move(loaded->locations);
    } else {
        m_error = officeErrorText(failure, noConnection);
    }
    m_loading = false;
    emit changed();
}

void StaffMessagesState::prepend(boost::json::object message)
{
    if (!m_messages)
        m_messages.emplace();
    m_messages->prepend(std::move(message));
    emit changed();
}

QCoro::Task<bool> StaffMessagesState::remove(QString id)
{
    QPointer<StaffMessagesState> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString noConnection = t().noConnection;
    std::exception_ptr failure;
    try {
        auto request = api.deleteOfficeMessage(id, userId);
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        emit failed(officeErrorText(failure, noConnection));
        co_return false;
    }
    if (m_messages)
        m_messages->removeIf([&id](const boost::json::object &m) { return text(m, "id") == id; });
    emit changed();
    co_return true;
}

// ---- the compose page ----

bool draftValid(const Draft &draft)
{
    return !draft.title.trimmed().isEmpty() && !draft.body.trimmed().isEmpty();
}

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
    return m_texts ? *m_texts : english();
}

QCoro::Task<void> ComposeState::fetchLocations()
{
    QPointer<ComposeState> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    try {
        auto request = api.officeMessages(userId);
        const boost::json::object answer = co_await std::move(request);
        QList<boost::json::object> locations = readMessages(answer).locations;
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
    if (!canSend(draft))
        co_return std::nullopt;
    QPointer<ComposeState> self(this);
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
        error = rejected.error && !rejected.error->isEmpty() ? *rejected.error : texts.couldNotSend;
    } catch (...) {
        error = officeErrorText(std::current_exception(), texts.noConnection);
    }
    if (!self)
        co_return sent;
    m_sending = false;
    if (!sent)
        emit failed(error);
    emit changed();
    co_return sent;
}

} // namespace tovu::staff_messages

namespace tovu {

namespace {

Q_LOGGING_CATEGORY(lcStaffMessages, "tovu.office.messages")

using staff_records::text;
using namespace staff_messages;

// After a send or a delete this device's own inbox follows.
void syncStore()
{
    runInBackground(OfflineStore::instance().sync(), lcStaffMessages(), "sync after a message");
}

KitIcon envelopeIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 13);
        flap.lineTo(20.5, 6.5);
        p.drawPath(flap);
    });
}

const QRgb Yellow = 0xFFFFD60A;

} // namespace

StaffMessagesScreen::StaffMessagesScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new StaffMessagesState(std::move(api), std::move(user), this))
{
    QPointer<StaffMessagesScreen> self(this);
    m_write = new BarButton(
        officeIcons::add(), staffMessagesL(this).write, BarButton::Options{.onPressed = [self] {
            if (self)
                self->compose();
        }});
    const payroll::ScreenSlots frame
        = payroll::frameScreen(this,
                               QStringLiteral("staffMessagesScreen"),
                               officeFooterBar(
                                   [self] {
                                       if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                                           nav->closeRoute(self);
                                   },
                                   FooterBarOptions{.trailing = {m_write}}));
    m_bar = frame.bar;
    m_body = frame.body;
    connect(m_state, &StaffMessagesState::changed, this, &StaffMessagesScreen::rebuild);
    connect(m_state, &StaffMessagesState::failed, this, [self](const QString &message) {
        if (self)
            showTovuToast(self, message, ToastOptions{.kind = ToastKind::error});
    });
}

void StaffMessagesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_state->setTexts(&staffMessagesL(this));
    rebuild();
    m_state->load();
}

void StaffMessagesScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_started) {
        m_state->setTexts(&staffMessagesL(this));
        rebuild();
    }
    QWidget::changeEvent(event);
}

QList<QWidget *> StaffMessagesScreen::rows() const
{
    QList<QWidget *> out;
    for (PressInk *row : m_body->findChildren<PressInk *>(QStringLiteral("messageRow")))
        out << row;
    return out;
}

void StaffMessagesScreen::rebuild()
{
    const StaffMessagesL &t = staffMessagesL(this);
    QPointer<StaffMessagesScreen> self(this);
    QList<QWidget *> actions;
    if (!m_state->error()) {
        auto *refresh
            = new KitIconButton(officeIcons::refresh(), 22, rgba(palette::OfficeText), [self] {
                  if (self)
                      self->m_state->load();
              });
        refresh->setToolTip(t.refresh);
        refresh->setEnabled(!m_state->loading());
        actions << refresh;
    }
    actions << officeLockAction(this);
    payroll::replaceContent(m_bar, officeAppBar(t.messages, actions));
    m_write->setLabel(t.write);
    m_write->setVisible(m_state->messages() && !m_state->error());
    m_write->setOnPressed(m_state->loading() ? std::function<void()>() : [self] {
        if (self)
            self->compose();
    });

    QWidget *body = nullptr;
    if (m_state->error()) {
        std::function<void()> retry;
        if (!m_state->noAccess())
            retry = [self] {
                if (self)
                    self->m_state->load();
            };
        body = new OfficeLoadError(*m_state->error(), std::move(retry));
    } else if (!m_state->messages()) {
        body = officeLoading();
    } else if (m_state->messages()->isEmpty()) {
        body = new OfficeEmpty(t.noMessagesYet);
    } else {
        const QList<boost::json::object> shown = m_state->shownMessages();
        QList<QWidget *> rows;
        if (!shown.isEmpty()) {
            rows << new KitText(t.messagesHelp, 13, rgba(palette::OfficeSecondary));
            QList<QWidget *> lines;
            for (const boost::json::object &message : shown) {
                auto *line = new PressInk;
                line->setObjectName(QStringLiteral("messageRow"));
                auto *h = new QHBoxLayout(line);
                h->setContentsMargins(16, 10, 16, 10);
                const MessageIcon kind = iconOf(message);
                const KitIcon icon = kind == MessageIcon::Important ? icons::warningRounded()
                                     : kind == MessageIcon::System  ? icons::infoOutlined()
                                                                    : envelopeIcon();
                auto *mark = new KitIconButton(icon,
                                               22,
                                               kind == MessageIcon::Important
                                                   ? QColor(Yellow)
                                                   : rgba(palette::OfficeSecondary),
                                               {});
                mark->setAttribute(Qt::WA_TransparentForMouseEvents);
                h->addWidget(mark);
                auto *v = new QVBoxLayout;
                auto *title = new KitText(text(message, "title"),
                                          14,
                                          isImportant(message) ? QColor(Yellow)
                                                               : rgba(palette::OfficeText));
                title->setWeight(QFont::DemiBold);
                title->setWrap(true);
                title->setMaxLines(2);
                v->addWidget(title);
                v->addWidget(new KitText(messageDetail(t, message, m_state->locations()),
                                         12,
                                         rgba(palette::OfficeSecondary)));
                h->addLayout(v, 1);
                h->addWidget(
                    new KitText(readByText(t, message), 12, rgba(palette::OfficeSecondary)));
                line->setOnTap([self, message] {
                    if (self)
                        self->open(message);
                });
                lines << line;
            }
            rows << officeListPanel(lines);
        }
        body = officeListBody(rows,
                              ListBodyOptions{.onSearch =
                                                  [self](const QString &search) {
                                                      if (!self)
                                                          return;
                                                      self->m_state->blockSignals(true);
                                                      self->m_state->setSearch(search);
                                                      self->m_state->blockSignals(false);
                                                      self->rebuild();
                                                  },
                                              .noMatches = shown.isEmpty()});
        auto *list = static_cast<OfficeListBody *>(body);
        if (list->searchField()) {
            list->searchField()->setText(m_state->search());
            list->searchField()->setFocus();
        }
        body->setWindowOpacity(m_state->loading() ? 0.5 : 1.0);
    }
    payroll::replaceContent(m_body, body);
}

QCoro::Task<void> StaffMessagesScreen::open(boost::json::object message)
{
    QPointer<StaffMessagesScreen> self(this);
    const StaffMessagesL &t = staffMessagesL(this);
    const QString detail = messageDetail(t, message, m_state->locations());
    const QString readBy = readByText(t, message);
    const QString body = text(message, "body");
    const ModalBuilder build = [&t, detail, readBy, body](QWidget *dialog) -> QWidget * {
        auto *content = new QWidget;
        auto *v = new QVBoxLayout(content);
        v->addWidget(new KitText(
            detail + QStringLiteral(" · ") + readBy, 12, rgba(palette::OfficeSecondary)));
        auto *text = new KitText(body, 16, rgba(palette::OfficeText));
        text->setWrap(true);
        v->addWidget(text);
        QPointer<QWidget> card(dialog);
        return new OfficeDialogBody(content,
                                    officeDialogButtons(
                                        dialog,
                                        t.deleteButton,
                                        [card] {
                                            if (card)
                                                closeModal(card);
                                        },
                                        t.close,
                                        OfficeDialogButtonsOptions{.onCancel = [card] {
                                            if (card)
                                                closeModalWith(card, true);
                                        }}));
    };
    auto dialog = showOfficeDialog<bool>(this, build, text(message, "title"), 520);
    const std::optional<bool> remove = co_await std::move(dialog);
    if (self && remove.value_or(false))
        co_await self->removeMessage(std::move(message));
}

QCoro::Task<void> StaffMessagesScreen::removeMessage(boost::json::object message)
{
    QPointer<StaffMessagesScreen> self(this);
    const StaffMessagesL &t = staffMessagesL(this);
    const QString question
        = fmt(t.deleteQuestion, {{QStringLiteral("name"), text(message, "title")}});
    ConfirmOptions options;
    options.cancelLabel = t.cancel;
    options.danger = true;
    auto asked = confirmAction(this, t.deleteButton, t.disappearsFromTills, question, options);
    const bool yes = co_await std::move(asked);
    if (!self || !yes)
        co_return;
    StaffMessagesState *state = m_state;
    const QString id = text(message, "id");
    auto removing = runWithBusy(this, [state, id] { return state->remove(id); });
    const bool removed = co_await std::move(removing);
    if (!self || !removed)
        co_return;
    syncStore();
    showTovuToast(this, staffMessagesL(this).messageDeleted);
}

QCoro::Task<void> StaffMessagesScreen::compose()
{
    Navigator *nav = Navigator::of(this);
    if (!nav || !m_state->messages() || m_state->error())
        co_return;
    QPointer<StaffMessagesScreen> self(this);
    auto *page = new MessageComposePage(m_state->api(), m_state->user(), m_state->locations());
    const std::optional<boost::json::object> sent = co_await nav->push<boost::json::object>(page);
    if (!self || !sent)
        co_return;
    m_state->prepend(*sent);
    showTovuToast(this, staffMessagesL(this).messageSent);
}

// ---- the compose page ----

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
    m_text->setMinimumHeight(line * 5 + 16);
    m_text->setMaximumHeight(line * 10 + 16);
    m_to = new QComboBox;
    m_to->setObjectName(QStringLiteral("messageTo"));
    m_important = new OfficeSwitchRow(QString(), false);
    m_important->setObjectName(QStringLiteral("messageImportant"));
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
    if (!locations)
        m_state->fetchLocations();
}

OfficeFormPage *MessageComposePage::form() const
{
    return m_form.data();
}

void MessageComposePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    build();
    m_title->setFocus();
}

void MessageComposePage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_started) {
        QPointer<MessageComposePage> self(this);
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
    if (!self || !sent)
        co_return;
    syncStore();
    if (Navigator *nav = Navigator::of(this))
        nav->closeRoute(this, std::any(*sent));
}

} // namespace tovu
