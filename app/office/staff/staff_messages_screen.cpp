/*
 * Shows the messages an office has sent to its tills and lets the user read, write and delete
 * them. Free functions turn one JSON message into a row's texts, icon and search values, and
 * listDeclaration hands them to the shared list page as callbacks. The load stores the locations,
 * and the retext callback the language's texts, in a ListContext shared by callbacks and screen.
 * The screen's coroutines open dialogs and pages, then change the list's rows in place instead of
 * loading again. After a wait they check that the screen still exists before they touch it.
 */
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
#include "message_compose_page.h"
#include "messages_envelope.h"
#include "navigator.h"
#include "office_form.h"
#include "offline_store.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QDateTime>
#include <QEvent>
#include <QLoggingCategory>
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
    // Importance is asked first, so a system message that is also important gets the warning icon.
    if (isImportant(message))
        return MessageIcon::Important;
    return isSystem(message) ? MessageIcon::System : MessageIcon::Envelope;
}

QString locationName(const StaffMessagesL &t,
                     const boost::json::object &message,
                     const QList<boost::json::object> &locations)
{
    const auto it = message.find("locationId");
    // A missing locationId counts like a null one. An id that is present but not listed ends in
    // the question mark below, so an unknown location is not shown as all of them.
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
    // A missing or unreadable time gives an invalid QDateTime, and its part is left out together
    // with its separator.
    const QDateTime at = QDateTime::fromString(text(message, "createdAt"), Qt::ISODate);
    if (at.isValid())
        parts << fmtDateTime(at.toLocalTime());
    // With one location the line reads time · author, with two time · location · author.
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
    // Boost.JSON holds a number as one of three kinds, each with its own getter: 7 parses as a
    // signed integer, a value above the signed range as an unsigned one, 7.0 as a double. A count
    // of another type, such as a string or null, leaves the 0 in place.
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

QVariantList searchValues(const boost::json::object &message)
{
    QVariantList values{text(message, "title"), text(message, "body")};
    if (const QString author = text(message, "authorName"); !author.isEmpty())
        values << author;
    return values;
}

bool messageMatches(const boost::json::object &message, const QString &search)
{
    // Reads the same values as the list page's searchKey, so this check and the search on screen
    // look at the same fields.
    return officeSearchMatch(search, searchValues(message));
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

boost::json::array takeMessages(boost::json::object &answer)
{
    // The entries are checked to be objects before anything moves, so an answer that raises here
    // still holds its messages.
    const boost::json::array &messages = json::arrayOrEmpty(answer, "messages");
    for (size_t i = 0; i < messages.size(); ++i)
        json::objectAt(messages, "messages", i);
    const auto it = answer.find("messages");
    // The key stays in the answer but its array has been moved from, so afterwards read the
    // messages from the result. An answer without the key gives an empty array.
    return it == answer.end() ? boost::json::array() : std::move(it->value().as_array());
}

// ---- the list ----

namespace {

Q_LOGGING_CATEGORY(lcStaffMessages, "tovu.office.messages")

const QRgb Yellow = 0xFFFFD60A;

} // namespace

void syncStore()
{
    runInBackground(OfflineStore::instance().sync(), lcStaffMessages(), "sync after a message");
}

// The callbacks hold the context by shared_ptr, so it lives as long as they do, and they read it
// at the time of the call: a new load or language shows in the rows without a new declaration.
OfficeListDeclaration listDeclaration(TovuApi api,
                                      RosterUser user,
                                      std::shared_ptr<ListContext> context)
{
    // The return type is spelled out because a deduced one would be a value and copy the whole
    // text record on each call.
    const auto texts = [context]() -> const StaffMessagesL & {
        return context->texts ? *context->texts : english();
    };
    OfficeListDeclaration d;
    d.title = texts().messages;
    OfficeListColumn title;
    title.value = [](const boost::json::object &m) {
        return text(m, "title");
    };
    title.ink = [](const boost::json::object &m) -> std::optional<QColor> {
        if (isImportant(m))
            return QColor(Yellow);
        return std::nullopt;
    };
    d.columns = {title};
    // Made for the rows in sight only: a thousand sending times are not formatted at once.
    d.subline = [context, texts](const boost::json::object &m) {
        return messageDetail(texts(), m, context->locations);
    };
    // Agrees with messageDetail, which ends the line with the kind or the author in every case;
    // the answer is given without making the line.
    d.hasSubline = [](const boost::json::object &) {
        return true;
    };
    d.searchKey = &searchValues;
    d.trailing = [texts](const boost::json::object &m) {
        return readByText(texts(), m);
    };
    d.leadingIcon = [](const boost::json::object &m) -> std::optional<OfficeListIcon> {
        switch (iconOf(m)) {
        case MessageIcon::Important:
            return OfficeListIcon{icons::warningRounded(), QColor(Yellow)};
        case MessageIcon::System:
            return OfficeListIcon{icons::infoOutlined(), rgba(palette::OfficeSecondary)};
        case MessageIcon::Envelope:
            break;
        }
        return OfficeListIcon{officeIcons::envelope(), rgba(palette::OfficeSecondary)};
    };
    d.refreshLabel = [texts] {
        return texts().refresh;
    };
    d.allowed = [user] {
        return officeCan(user, u"messages.send");
    };
    // The captures of a coroutine lambda live in the lambda and not in the coroutine's frame, so
    // the stored function has to outlive a running load.
    d.loadWithSide = [api, user, context]() -> QCoro::Task<OfficeListLoaded> {
        auto request = api.officeMessages(user.id);
        boost::json::object answer = co_await std::move(request);
        // A thousand messages move into the list instead of being copied.
        QList<boost::json::object> locations = json::objectsOrEmpty(answer, "locations");
        boost::json::array rows = takeMessages(answer);
        // Stored only after both lists have passed their checks: a malformed answer raises earlier
        // and leaves the previous locations in place for the rows already shown.
        context->locations = std::move(locations);
        co_return OfficeListLoaded{std::move(rows), {}, true};
    };
    d.retext = [context](OfficeListDeclaration &declared, const QObject *from) {
        const StaffMessagesL &t = staffMessagesL(from);
        // A pointer and not a copy, so the records given by staffMessagesL must outlive the
        // context. The rows' texts follow through it, while the labels below are plain strings and
        // are assigned again for each language.
        context->texts = &t;
        declared.title = t.messages;
        declared.emptyText = t.noMessagesYet;
        declared.noConnectionText = t.noConnection;
        declared.noAccessText = t.needsMessagesRight;
        declared.createLabel = t.write;
    };
    // First values for the labels, in English unless the context already carries texts; retext
    // replaces them.
    d.emptyText = texts().noMessagesYet;
    d.noConnectionText = texts().noConnection;
    d.noAccessText = texts().needsMessagesRight;
    d.createLabel = texts().write;
    return d;
}

} // namespace tovu::staff_messages

namespace tovu {

using staff_records::text;
using namespace staff_messages;

StaffMessagesScreen::StaffMessagesScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_context(std::make_shared<ListContext>())
{
    QPointer<StaffMessagesScreen> self(this);
    // The parameters have been moved into the members by now, so the members are passed on.
    OfficeListDeclaration d = listDeclaration(m_api, m_user, m_context);
    d.above = [self](OfficeListState *) -> QWidget * {
        auto *hint = new KitText(self ? staffMessagesL(self).messagesHelp : QString(),
                                 13,
                                 rgba(palette::OfficeSecondary));
        hint->setWrap(true);
        return hint;
    };
    // The detail opens in a dialog; its Delete changes the rows itself, so the page loads nothing.
    d.edit = [self](QWidget *, const boost::json::object &row) -> QCoro::Task<bool> {
        // open takes the row by value, so the message stays valid through the dialog even if the
        // list replaces its rows meanwhile.
        if (self)
            co_await self->open(row);
        co_return false;
    };
    d.create = [self](QWidget *) -> QCoro::Task<bool> {
        if (self)
            co_await self->compose();
        co_return false;
    };
    m_page = new OfficeListPage(std::move(d));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *StaffMessagesScreen::list() const
{
    return m_page->state();
}

BarButton *StaffMessagesScreen::writeButton() const
{
    return m_page->createButton();
}

// Shows one message in a dialog and passes it to removeMessage when the dialog is closed with
// true. The detail, read count and body are made before the dialog opens, so the build function
// holds copies of them and does not reach back into the screen.
QCoro::Task<void> StaffMessagesScreen::open(boost::json::object message)
{
    QPointer<StaffMessagesScreen> self(this);
    const StaffMessagesL &t = staffMessagesL(this);
    const QString detail = messageDetail(t, message, m_context->locations);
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
        // The onCancel handler is the one that answers true and so leads to the removal; the other
        // closes without a value.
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
    // An empty answer counts as no. The screen may have gone while the dialog was open, hence the
    // check before the call.
    if (self && remove.value_or(false))
        co_await self->removeMessage(std::move(message));
}

// Changes the list only after the server's delete has succeeded, so a declined question or a
// failed request leaves the row where it is.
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
    // Copied out of the screen and the message, so that the running request needs neither if the
    // screen goes away meanwhile.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString id = text(message, "id");
    const QString noConnection = t.noConnection;
    // The failure's text, none when the message went.
    auto removing = runWithBusy(
        this, [api, id, userId, noConnection]() -> QCoro::Task<std::optional<QString>> {
            // A failed request is turned into a text and returned as a value; an empty optional
            // means that the delete went through.
            try {
                auto request = api.deleteOfficeMessage(id, userId);
                co_await std::move(request);
            } catch (...) {
                co_return officeErrorText(std::current_exception(), noConnection);
            }
            co_return std::nullopt;
        });
    const std::optional<QString> failure = co_await std::move(removing);
    if (!self)
        co_return;
    if (failure) {
        showTovuToast(this, *failure, ToastOptions{.kind = ToastKind::error});
        co_return;
    }
    // The row goes by its id. The sync starts after the server's delete, as an earlier one could
    // still fetch the message.
    list()->dropRow(id);
    syncStore();
    // The texts are looked up again because the language may have changed during the waits.
    showTovuToast(this, staffMessagesL(this).messageDeleted);
}

QCoro::Task<void> StaffMessagesScreen::compose()
{
    Navigator *nav = Navigator::of(this);
    // Without a navigator, or with the list in its error phase, the call ends quietly and opens no
    // page.
    if (!nav || list()->phase() == OfficeListState::Phase::Error)
        co_return;
    QPointer<StaffMessagesScreen> self(this);
    auto *page = new MessageComposePage(m_api, m_user, m_context->locations);
    // Resumes when the compose page is left; an empty result means nothing was sent, and the list
    // stays as it is.
    const std::optional<boost::json::object> sent = co_await nav->push<boost::json::object>(page);
    if (!self || !sent)
        co_return;
    list()->putFirst(*sent);
    showTovuToast(this, staffMessagesL(this).messageSent);
}

} // namespace tovu
