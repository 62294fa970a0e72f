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

#include <QDateTime>
#include <QPointer>
#include <QStringList>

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
