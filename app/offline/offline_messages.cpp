// The staff messages cache of the offline store: the signed-in staff member's messages kept for
// the inbox to work offline, read marks shown at once and delivered when the server can take
// them, and the release notes merged in with their read state kept on the device.
//
// The cache belongs to one user. Read marks that wait for the server are kept per user and are
// only ever sent for the user who made them.

#include "offline_store.h"

#include "api_json.h"
#include "platform_plugins.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

// Keeps the inbox usable without the server. loadMessages restores the list, its user and the
// waiting marks; markMessagesRead sets the flag in the list first, then sends it, and puts what
// could not be sent into m_pendingReads. syncMessages delivers those marks before it fetches, so
// that a fetched list does not turn a read message unread again. Release notes are not stored in
// the list: messages() mixes them in at each call. After a wait for the server, the store and its
// location are checked before members are changed.
Q_DECLARE_LOGGING_CATEGORY(lcOfflineStore)

namespace tovu {

namespace {

const QString SeenReleaseNotesKey = QStringLiteral("tovu.seenReleaseNotes");

bool isReleaseNote(const QString &id)
{
    return id.startsWith(QLatin1String("whatsnew-"));
}

bool isRead(const boost::json::object &message)
{
    const auto *read = message.if_contains("read");
    return read && read->is_bool() && read->get_bool();
}

// An id that is not text is used in its JSON form, so the number 17 becomes "17" and can be
// matched against the text ids of the marks.
std::optional<QString> idOf(const boost::json::object &message)
{
    const auto *id = message.if_contains("id");
    if (!id || id->is_null())
        return std::nullopt;
    return id->is_string() ? json::qstr(id->get_string()) : json::toText(*id);
}

QString createdAtOf(const boost::json::object &message)
{
    const auto *at = message.if_contains("createdAt");
    return at && at->is_string() ? json::qstr(at->get_string()) : QString();
}

// A waiting read mark as one text of the stored list: the user and the message, as a JSON pair.
QString encodeRead(const QString &userId, const QString &messageId)
{
    boost::json::array pair{json::jstr(userId), json::jstr(messageId)};
    return json::toText(pair);
}

// Reads back what encodeRead wrote: the text ["u1","m7"] gives the pair u1 and m7. Anything else,
// broken JSON included, gives nothing, and loadMessages then skips that one mark and keeps the
// others.
std::optional<std::pair<QString, QString>> decodeRead(const QString &text)
{
    try {
        const boost::json::value v = json::parse(text.toUtf8());
        if (v.is_array() && v.get_array().size() == 2 && v.get_array()[0].is_string()
            && v.get_array()[1].is_string())
            return std::pair(json::qstr(v.get_array()[0].get_string()),
                             json::qstr(v.get_array()[1].get_string()));
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// A QSet has no fixed order; sorting makes the same set give the same stored text and the same
// request.
QStringList sorted(const QSet<QString> &set)
{
    QStringList out(set.begin(), set.end());
    out.sort();
    return out;
}

} // namespace

void OfflineStore::loadMessages(PreferenceStore *prefs)
{
    m_messages = decodeList(prefs->getString(key(QStringLiteral("messages"))));
    m_messagesUser = prefs->getString(key(QStringLiteral("messagesUser")));
    m_pendingReads.clear();
    const QStringList reads
        = prefs->getStringList(key(QStringLiteral("pendingReads"))).value_or(QStringList());
    for (const QString &text : reads)
        if (const auto read = decodeRead(text))
            m_pendingReads[read->first].insert(read->second);
    const QStringList seen = prefs->getStringList(SeenReleaseNotesKey).value_or(QStringList());
    m_seenReleaseNotes = QSet<QString>(seen.begin(), seen.end());
}

// Writes the list and the waiting marks but not their user, which setMessagesUser stores itself.
// Without a location nothing is written.
void OfflineStore::persistMessages()
{
    if (!m_locationId)
        return;
    PreferenceStore *prefs = preferences();
    prefs->setString(key(QStringLiteral("messages")), json::toText(toArray(m_messages)));
    QStringList reads;
    QStringList users = m_pendingReads.keys();
    users.sort();
    for (const QString &user : std::as_const(users))
        for (const QString &id : sorted(m_pendingReads.value(user)))
            reads << encodeRead(user, id);
    prefs->setStringList(key(QStringLiteral("pendingReads")), reads);
}

QCoro::Task<> OfflineStore::setMessagesUser(QString userId)
{
    if (!m_locationId || m_messagesUser == userId)
        co_return;
    m_messagesUser = userId;
    // The list on show is the previous user's: it goes at once, before the new user's arrive.
    m_messages = {};
    preferences()->setString(key(QStringLiteral("messagesUser")), userId);
    persistMessages();
    notifyListeners();
    // The lambda captures nothing and takes the store as a parameter, because the parameter lives
    // in the coroutine's frame while the lambda object is gone at the end of this statement. The
    // caller does not wait for the server.
    [](QPointer<OfflineStore> store) -> QCoro::Task<> {
        try {
            if (!store)
                co_return;
            co_await store->syncMessages();
            if (store)
                store->notifyListeners();
        } catch (...) {
        }
    }(QPointer<OfflineStore>(this));
}

QCoro::Task<> OfflineStore::syncMessages()
{
    if (!m_locationId)
        co_return;
    QPointer<OfflineStore> self(this);
    const QString location = *m_locationId;
    const std::optional<QString> user = m_messagesUser;
    try {
        const TovuApi api(location);
        // Waiting marks first, each user's for that user, so the fetch below already has them.
        if (user) {
            // A copy of the keys, as owners are removed from the map inside the loop and new ones
            // may come in during the waits.
            const QStringList users = m_pendingReads.keys();
            for (const QString &owner : users) {
                const QSet<QString> ids = m_pendingReads.value(owner);
                if (ids.isEmpty())
                    continue;
                const QStringList list = sorted(ids);
                co_await api.markMessagesRead(list, owner);
                if (!self || m_locationId != location)
                    co_return;
                // Only the ids that were sent are removed. If a and b were sent and c was added
                // meanwhile, c stays for the next sync.
                QSet<QString> &left = m_pendingReads[owner];
                left.subtract(ids);
                if (left.isEmpty())
                    m_pendingReads.remove(owner);
                persistMessages();
            }
        }
        const boost::json::array fetched = co_await api.fetchMessages(user);
        if (!self || m_locationId != location || m_messagesUser != user)
            co_return;
        // Read again after the fetch, so that marks which began to wait during it count too.
        const QSet<QString> waiting = user ? m_pendingReads.value(*user) : QSet<QString>();
        JsonList messages;
        for (const auto &m : fetched) {
            boost::json::object message = json::asObject(m, "message");
            if (const auto id = idOf(message); id && waiting.contains(*id))
                message["read"] = true;
            messages.push_back(std::move(message));
        }
        m_messages = std::move(messages);
        persistMessages();
    } catch (const std::exception &e) {
        qCInfo(lcOfflineStore) << "messages step failed:" << e.what();
    }
}

JsonList OfflineStore::messages() const
{
    JsonList out = m_messages;
    if (m_releaseNotes) {
        const JsonList notes = m_releaseNotes(m_seenReleaseNotes);
        out.insert(out.end(), notes.begin(), notes.end());
    }
    // Newest first by comparing createdAt as text, which fits stamps of one common format. A
    // message without one has an empty text and goes last; equal stamps keep their order, cached
    // messages before notes.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return createdAtOf(a) > createdAtOf(b);
    });
    return out;
}

int OfflineStore::unreadMessages() const
{
    const JsonList all = messages();
    return int(std::count_if(all.begin(), all.end(), [](const auto &m) { return !isRead(m); }));
}

QCoro::Task<> OfflineStore::markMessagesRead(QStringList ids, TovuApi api, QString userId)
{
    QPointer<OfflineStore> self(this);
    QSet<QString> notes;
    for (const QString &id : std::as_const(ids))
        if (isReleaseNote(id) && !m_seenReleaseNotes.contains(id))
            notes.insert(id);
    // Handled before the user check below, because a note's read state belongs to the device and
    // not to a user.
    if (!notes.isEmpty()) {
        m_seenReleaseNotes.unite(notes);
        notifyListeners();
        preferences()->setStringList(SeenReleaseNotesKey, sorted(m_seenReleaseNotes));
    }

    // The cached messages are the messages user's: another user's marks would be theirs.
    if (m_messagesUser && *m_messagesUser != userId)
        co_return;
    QStringList marks;
    for (auto &message : m_messages) {
        const std::optional<QString> id = idOf(message);
        // Asked for m1, m3 and whatsnew-2 with m3 already read, only m1 becomes a mark.
        if (!id || isReleaseNote(*id) || !ids.contains(*id) || isRead(message)
            || marks.contains(*id))
            continue;
        marks << *id;
        message["read"] = true;
    }
    if (marks.isEmpty())
        co_return;
    notifyListeners();

    const std::optional<QString> location = m_locationId;
    bool sent = false;
    try {
        co_await api.markMessagesRead(marks, userId);
        sent = true;
    } catch (const std::exception &e) {
        qCInfo(lcOfflineStore) << "read marks wait for the server:" << e.what();
    }
    if (!self || m_locationId != location)
        co_return;
    // Kept under the user who read them; a later syncMessages with a user set sends them.
    if (!sent)
        for (const QString &id : std::as_const(marks))
            m_pendingReads[userId].insert(id);
    // Needed after a successful send as well, since the read flags in the list have changed.
    persistMessages();
}

} // namespace tovu
