/*
 * Holds one location's offline data in memory and mirrors it to the preference store: the shift,
 * the queues, messages, orders, tables and the PIN cache. start loads a location and picks the
 * newer of two queue copies, the journal or the preferences; persistQueues writes both under a
 * rising generation number that makes this choice possible. clear forgets the location but leaves
 * its queues stored. Storage keys are built from m_locationId, so it has to be set before a
 * location's key is read or written. The PIN coroutines wait for a slow key derivation and
 * afterwards check that the store and location are still the same.
 */
#include "offline_store.h"

#include "api_json.h"
#include "outbox_journal.h"
#include "platform_plugins.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QPasswordDigestor>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcOfflineStore, "tovu.offline")

namespace tovu {

namespace {

// Key stretching for the offline PIN cache: a four-digit PIN has too few values for a bare digest.
constexpr int PinHashIterations = 50000;
// Must stay a multiple of four, since pinSalt fills the salt in 32-bit words. A stored salt of
// another length is replaced, which makes the PINs cached under it unreachable.
constexpr int PinSaltBytes = 16;

// Names of the lists that start loads from their "list.<name>" keys.
const QStringList &preloadedLists()
{
    static const QStringList names{QStringLiteral("deliveries"),
                                   QStringLiteral("banquets"),
                                   QStringLiteral("holds"),
                                   QStringLiteral("roster")};
    return names;
}

// Gives 32 bytes as 64 hexadecimal characters. The result is the member name in the stored PIN
// cache, so changing the digest, the iteration count or the length makes existing entries
// impossible to find.
QString derivePinKey(const QString &text, const QByteArray &salt)
{
    return QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                                  text.toUtf8(),
                                                                  salt,
                                                                  PinHashIterations,
                                                                  32)
                                   .toHex());
}

} // namespace

OfflineStore *OfflineStore::s_instance = nullptr;

OfflineStore &OfflineStore::instance()
{
    if (!s_instance)
        s_instance = new OfflineStore();
    return *s_instance;
}

// References obtained from instance() dangle after this; the next call to instance() builds a
// fresh store.
void OfflineStore::resetInstanceForTests()
{
    delete s_instance;
    s_instance = nullptr;
}

// The outbox list exists from the beginning because persistQueues dereferences it even before a
// location has been started.
OfflineStore::OfflineStore()
    : m_outbox(std::make_shared<JsonList>())
    , m_clock([] { return QDateTime::currentDateTime(); })
{}

OfflineStore::~OfflineStore()
{
    stopLive();
}

// Tells by the running timer and not by the location, so it is false before start, after clear,
// and while start is still loading.
bool OfflineStore::started() const
{
    return m_syncTimer && m_syncTimer->isActive();
}

void OfflineStore::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

QDateTime OfflineStore::now() const
{
    return m_clock();
}

// Qt writes local time without an offset, so this text has a meaning only in the device's own time
// zone. utcStamp gives the form that ends in "Z".
QString OfflineStore::localStamp() const
{
    return now().toLocalTime().toString(Qt::ISODateWithMs);
}

QString OfflineStore::utcStamp() const
{
    return now().toUTC().toString(Qt::ISODateWithMs);
}

// Takes effect at once on an existing timer; otherwise the value waits in m_syncInterval until
// start creates one.
void OfflineStore::setSyncInterval(std::chrono::milliseconds interval)
{
    m_syncInterval = interval;
    if (m_syncTimer)
        m_syncTimer->setInterval(int(interval.count()));
}

void OfflineStore::setLiveListenerFactory(StoreLiveListenerFactory factory)
{
    m_liveFactory = std::move(factory);
}

// For location "12" and name "shift" this gives "tovu.offline.12.shift". Without a location the
// middle part is empty.
QString OfflineStore::key(const QString &name) const
{
    return QStringLiteral("tovu.offline.") + m_locationId.value_or(QString()) + QLatin1Char('.')
           + name;
}

// Returns the store that start remembered, else asks the platform plugins. Throws when there is
// none, so the result is not null.
PreferenceStore *OfflineStore::preferences() const
{
    if (m_prefs)
        return m_prefs;
    PlatformPlugins *plugins = PlatformPlugins::current();
    PreferenceStore *prefs = plugins ? plugins->preferences() : nullptr;
    if (!prefs)
        throw std::runtime_error("no preference store");
    return prefs;
}

// The result is the whole list or nothing: missing text, bad JSON, a value that is not an array,
// or a single element that is not an object gives an empty list.
JsonList OfflineStore::decodeList(const std::optional<QString> &text)
{
    JsonList out;
    if (!text)
        return out;
    try {
        const boost::json::value v = json::parse(text->toUtf8());
        if (!v.is_array())
            return out;
        for (const auto &e : v.get_array()) {
            if (!e.is_object())
                return {};
            out.push_back(e.get_object());
        }
    } catch (const std::exception &) {
        return {};
    }
    return out;
}

// Missing text, bad JSON and JSON that is not an object all give no value; an empty object still
// counts as a value.
std::optional<boost::json::object> OfflineStore::decodeMap(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    try {
        boost::json::value v = json::parse(text->toUtf8());
        if (v.is_object())
            return std::move(v.get_object());
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

boost::json::array OfflineStore::toArray(const JsonList &list)
{
    boost::json::array out;
    out.reserve(list.size());
    for (const auto &o : list)
        out.push_back(o);
    return out;
}

void OfflineStore::setTables(std::optional<boost::json::object> raw)
{
    m_tablesRaw = std::move(raw);
}

// Memory is updated in any case, the stored copy only while a location is set. Ending a shift
// removes the key, so the next start finds no shift.
void OfflineStore::setShift(std::optional<boost::json::object> shift)
{
    m_shift = std::move(shift);
    if (!m_locationId)
        return;
    PreferenceStore *prefs = preferences();
    if (m_shift)
        prefs->setString(key(QStringLiteral("shift")), json::toText(*m_shift));
    else
        prefs->remove(key(QStringLiteral("shift")));
}

void OfflineStore::stopLive()
{
    // The listener is dropped after it stops, so a second call does nothing.
    if (m_live) {
        m_live->stop();
        m_live.reset();
    }
}

// The fields that `start` and `clear` reset alike. The lists are replaced, never emptied in
// place: a replay in progress tells by the outbox's identity that it no longer owns it.
void OfflineStore::resetState()
{
    m_syncedAt.reset();
    // Reset directly and not through setShift: start calls this with the new location already set,
    // and setShift would delete the stored shift before start reads it.
    m_shift.reset();
    m_outbox = std::make_shared<JsonList>();
    m_rejected = {};
    m_delivered = {};
    m_messages = {};
    m_orders = {};
    m_messagesUser.reset();
    m_pendingReads = {};
    m_ordersLive = false;
    m_tablesLive = false;
    m_lists = {};
    // Changes memory only. m_generation and m_seenReleaseNotes are left out of this reset; start
    // assigns both from storage.
    setTables(std::nullopt);
    stopLive();
}

void OfflineStore::persistQueues()
{
    // Raised before either write so that both copies carry the same number. If the journal write
    // fails, the preferences hold, say, 8 against the journal's 7, and start then prefers them.
    ++m_generation;
    bool journalWritten = false;
    if (m_locationId) {
        boost::json::object content;
        content["outbox"] = toArray(*m_outbox);
        content["rejected"] = toArray(m_rejected);
        boost::json::array delivered;
        for (const QString &id : std::as_const(m_delivered))
            delivered.push_back(json::jstr(id));
        content["delivered"] = std::move(delivered);
        content["generation"] = m_generation;
        journalWritten = OutboxJournal::write(*m_locationId, content)
                         == OutboxJournal::WriteResult::Written;
    }
    if (!m_locationId)
        return; // no location's keys to write; the entries live in memory until one is started
    PreferenceStore *prefs = preferences();
    prefs->setString(key(QStringLiteral("rejected")), json::toText(toArray(m_rejected)));
    prefs->setStringList(key(QStringLiteral("delivered")), m_delivered);
    prefs->setString(key(QStringLiteral("outbox")), json::toText(toArray(*m_outbox)));
    // Written after the lists it dates, so writes cut short do not put the new number on old
    // lists.
    prefs->setInt(key(QStringLiteral("generation")), m_generation);
    // Without a journal the preference copy is the only one: put it on disk now.
    if (!journalWritten)
        prefs->flush();
}

QCoro::Task<> OfflineStore::start(QString locationId)
{
    // Starting the running location again is a no-op, which keeps its queues and live state
    // untouched.
    if (m_locationId == locationId && started())
        co_return;
    PreferenceStore *prefs = preferences();
    const std::optional<boost::json::object> journal = OutboxJournal::read(locationId);
    if (m_locationId == locationId && started())
        co_return;

    // started() stays false from here until the timer runs again at the end. If loading throws
    // halfway, a second call with the same location therefore loads again and does not return
    // early.
    if (m_syncTimer)
        m_syncTimer->stop();
    // Has to precede the reads below, because key() builds their names from it.
    m_locationId = locationId;
    m_prefs = nullptr;
    resetState();

    // The menu feed is parsed by the menu step; the raw feed stays in its key until then.
    if (const auto syncedAt = prefs->getString(key(QStringLiteral("syncedAt")))) {
        const QDateTime parsed = QDateTime::fromString(*syncedAt, Qt::ISODateWithMs);
        if (parsed.isValid())
            m_syncedAt = parsed;
    }
    // Assigned directly, since setShift would write the value straight back to the store.
    m_shift = decodeMap(prefs->getString(key(QStringLiteral("shift"))));
    *m_outbox = decodeList(prefs->getString(key(QStringLiteral("outbox"))));
    m_rejected = decodeList(prefs->getString(key(QStringLiteral("rejected"))));
    m_delivered = prefs->getStringList(key(QStringLiteral("delivered"))).value_or(QStringList());

    // The journal wins unless the preference copy is newer (its journal write failed).
    const qint64 prefsGeneration = prefs->getInt(key(QStringLiteral("generation"))).value_or(0);
    // A journal without a whole number here counts as generation 0 and wins only if the
    // preferences have no higher number either.
    qint64 journalGeneration = 0;
    if (journal) {
        const auto it = journal->find("generation");
        if (it != journal->end() && it->value().is_int64())
            journalGeneration = it->value().get_int64();
    }
    if (journal && journalGeneration >= prefsGeneration) {
        // More lenient than decodeList: an element that is not an object is skipped and the others
        // are kept.
        auto objects = [&](const char *member) {
            JsonList out;
            const auto it = journal->find(member);
            if (it == journal->end() || !it->value().is_array())
                return out;
            for (const auto &e : it->value().get_array())
                if (e.is_object())
                    out.push_back(e.get_object());
            return out;
        };
        *m_outbox = objects("outbox");
        m_rejected = objects("rejected");
        m_delivered.clear();
        const auto it = journal->find("delivered");
        if (it != journal->end() && it->value().is_array()) {
            // An id that is not a text is kept in its JSON form, so the number 15 becomes "15".
            for (const auto &e : it->value().get_array())
                m_delivered << (e.is_string() ? json::qstr(e.get_string()) : json::toText(e));
        }
    }
    // Continuing from the larger number makes the next persistQueues newer than both stored
    // copies.
    m_generation = std::max(prefsGeneration, journalGeneration);

    m_messages = decodeList(prefs->getString(key(QStringLiteral("messages"))));
    m_messagesUser = prefs->getString(key(QStringLiteral("messagesUser")));
    const QStringList reads = prefs->getStringList(key(QStringLiteral("pendingReads")))
                                  .value_or(QStringList());
    m_pendingReads = QSet<QString>(reads.begin(), reads.end());
    // This key carries no location, so the notes read are shared by all locations on the device
    // and survive clear, which removes only keys with the location's prefix.
    const QStringList seen = prefs->getStringList(QStringLiteral("tovu.seenReleaseNotes"))
                                 .value_or(QStringList());
    m_seenReleaseNotes = QSet<QString>(seen.begin(), seen.end());
    m_orders = decodeList(prefs->getString(key(QStringLiteral("activeOrders"))));
    setTables(decodeMap(prefs->getString(key(QStringLiteral("tables")))));

    // From here on preferences() returns this store without asking the plugins again.
    m_prefs = prefs;

    for (const QString &name : preloadedLists()) {
        // A list that was never stored gets no entry in m_lists, which keeps it distinct from one
        // stored empty.
        const QString listKey = key(QStringLiteral("list.") + name);
        if (prefs->contains(listKey))
            m_lists[name] = decodeList(prefs->getString(listKey));
    }

    notifyListeners();

    if (!m_syncTimer) {
        m_syncTimer = new QTimer(this);
    }
    m_syncTimer->setInterval(int(m_syncInterval.count()));
    m_syncTimer->start();
}

QCoro::Task<> OfflineStore::clear()
{
    if (m_lanHub)
        m_lanHub->stop();
    if (m_syncTimer) {
        m_syncTimer->stop();
        // Deleted later and not at once, so that a timeout handler of this timer that led here can
        // still finish.
        m_syncTimer->deleteLater();
        m_syncTimer = nullptr;
    }
    PreferenceStore *prefs = preferences();
    if (m_locationId) {
        // The closing dot matters: without it, clearing location "12" would also remove the keys
        // of "123".
        const QString prefix = QStringLiteral("tovu.offline.") + *m_locationId + QLatin1Char('.');
        // The queues (and the number that dates them) are kept: starting this location again
        // brings them back.
        const QStringList keep{key(QStringLiteral("outbox")),
                               key(QStringLiteral("rejected")),
                               key(QStringLiteral("delivered")),
                               key(QStringLiteral("generation"))};
        const QStringList keys = prefs->keys();
        // Everything else under the prefix goes, including the cached PINs and their salt, so PINs
        // have to be remembered anew after a clear.
        for (const QString &k : keys)
            if (k.startsWith(prefix) && !keep.contains(k))
                prefs->remove(k);
    }
    // Comes after the removal, since the prefix and the names to keep are built from the location.
    m_locationId.reset();
    m_prefs = nullptr;
    m_deviceUnlinked = false;
    resetState();
    notifyListeners();
    co_return;
}

void OfflineStore::markDeviceUnlinked()
{
    m_deviceUnlinked = true;
    notifyListeners();
}

// ---- Shift getters and receipt cashier ----

std::optional<QString> OfflineStore::shiftId() const
{
    if (!m_shift)
        return std::nullopt;
    const auto it = m_shift->find("id");
    if (it == m_shift->end() || !it->value().is_string())
        return std::nullopt;
    return json::qstr(it->value().get_string());
}

std::optional<QDateTime> OfflineStore::shiftOpenedAt() const
{
    if (!m_shift)
        return std::nullopt;
    const auto it = m_shift->find("openedAt");
    if (it == m_shift->end() || !it->value().is_string())
        return std::nullopt;
    // The text is read with the offset it carries and returned in local time; text that cannot be
    // read gives no value.
    const QDateTime parsed = QDateTime::fromString(json::qstr(it->value().get_string()),
                                                   Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

std::optional<QString> OfflineStore::shiftManagerName() const
{
    if (!m_shift)
        return std::nullopt;
    const auto it = m_shift->find("openedByName");
    if (it == m_shift->end() || !it->value().is_string())
        return std::nullopt;
    return json::qstr(it->value().get_string());
}

std::optional<QString> OfflineStore::receiptCashierMode() const
{
    if (!m_shift)
        return std::nullopt;
    const auto it = m_shift->find("receiptCashierMode");
    if (it == m_shift->end() || !it->value().is_string())
        return std::nullopt;
    return json::qstr(it->value().get_string());
}

QCoro::Task<> OfflineStore::setReceiptCashier(QString mode, QString name)
{
    if (!m_shift)
        co_return;
    // Changed in a copy and handed to setShift, so that memory and the stored shift change
    // together.
    boost::json::object copy = *m_shift;
    copy["receiptCashierMode"] = json::jstr(mode);
    copy["receiptCashierName"] = json::jstr(name);
    setShift(std::move(copy));
    notifyListeners();
}

// Falls back to the given user name when there is no shift or when its cashier name is missing,
// empty or not a text.
QString OfflineStore::receiptCashierName(const QString &userName) const
{
    if (m_shift) {
        const auto it = m_shift->find("receiptCashierName");
        if (it != m_shift->end() && it->value().is_string() && !it->value().get_string().empty())
            return json::qstr(it->value().get_string());
    }
    return userName;
}

QCoro::Task<> OfflineStore::markShiftClosed()
{
    setShift(std::nullopt);
    notifyListeners();
    co_return;
}

// ---- Offline PIN cache ----
//
// Member names are PBKDF2-HMAC-SHA256 keys of "mept:<locationId>:<pin>" under a random salt of
// this device (kept beside the cache), so the stored names cannot be matched against a table of
// the ten thousand PIN digests. Entries written in any other form are never found.

QString OfflineStore::pinSalt()
{
    PreferenceStore *prefs = preferences();
    const QString saltKey = key(QStringLiteral("pinSalt"));
    const auto stored = prefs->getString(saltKey);
    if (stored) {
        const QByteArray salt = QByteArray::fromHex(stored->toLatin1());
        // A stored salt is used only if it decodes to the full length; otherwise a new one is made
        // and saved below.
        if (salt.size() == PinSaltBytes)
            return *stored;
    }
    QByteArray salt(PinSaltBytes, Qt::Uninitialized);
    // The range is counted in 32-bit words: 16 bytes / 4 = 4 words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          PinSaltBytes / int(sizeof(quint32)));
    const QString hex = QString::fromLatin1(salt.toHex());
    prefs->setString(saltKey, hex);
    return hex;
}

boost::json::object OfflineStore::readPins() const
{
    const auto text = preferences()->getString(key(QStringLiteral("pins")));
    if (!text)
        return {};
    // Unlike decodeMap, this throws on damaged text. rememberPinJson and forgetPin then fail
    // before their write and do not replace the damaged cache.
    boost::json::value v = json::parse(text->toUtf8());
    if (!v.is_object())
        throw JsonTypeError("pins: not an object");
    return std::move(v.get_object());
}

namespace {

// Parameters are taken by value because the coroutine outlives the call's temporaries. The
// derivation runs on a pool thread, so its 50000 iterations do not block the caller's thread.
QCoro::Task<QString> pinKeyAsync(QString locationId, QString pin, QString saltHex)
{
    const QString text = QStringLiteral("mept:") + locationId + QLatin1Char(':') + pin;
    const QByteArray salt = QByteArray::fromHex(saltHex.toLatin1());
    // Named locals: g++ 12 destroys temporaries of a `co_return co_await` expression twice.
    QFuture<QString> derived = QtConcurrent::run([text, salt] { return derivePinKey(text, salt); });
    QString key = co_await derived;
    co_return key;
}

} // namespace

QCoro::Task<> OfflineStore::rememberPinJson(QString pin, boost::json::object user)
{
    QPointer<OfflineStore> self(this);
    const QString location = m_locationId.value_or(QString());
    const QString pinKey = co_await pinKeyAsync(location, pin, pinSalt());
    // The store may be deleted or moved to another location during the wait. Writing then would
    // put a key derived for the old location into the new one's cache.
    if (!self || m_locationId.value_or(QString()) != location)
        co_return;
    // Read after the wait, so changes that another call saved in the meantime are not overwritten.
    boost::json::object pins = readPins();
    const boost::json::value *userId = user.if_contains("id");
    // Removes the user's earlier entries, so an old PIN stops working once a new one is
    // remembered. erase returns the position to go on from, which is why only the other branch
    // advances. A user without an id removes nothing.
    for (auto it = pins.begin(); it != pins.end();) {
        const boost::json::value *id = it->value().is_object()
                                           ? it->value().get_object().if_contains("id")
                                           : nullptr;
        if (userId && id && *id == *userId)
            it = pins.erase(it);
        else
            ++it;
    }
    // If another user had the same PIN, that entry is replaced: a PIN leads to one user, the last
    // one remembered.
    pins[pinKey.toStdString()] = std::move(user);
    preferences()->setString(key(QStringLiteral("pins")), json::toText(pins));
}

QCoro::Task<> OfflineStore::forgetPin(QString pin)
{
    QPointer<OfflineStore> self(this);
    const QString location = m_locationId.value_or(QString());
    const QString pinKey = co_await pinKeyAsync(location, pin, pinSalt());
    if (!self || m_locationId.value_or(QString()) != location)
        co_return;
    boost::json::object pins = readPins();
    // The cache is written back only when an entry was really removed.
    if (pins.erase(pinKey.toStdString()) > 0)
        preferences()->setString(key(QStringLiteral("pins")), json::toText(pins));
}

// Derives the key exactly as rememberPinJson does and looks it up. No value means an unknown PIN,
// but also a store that was deleted or changed location during the wait.
QCoro::Task<std::optional<boost::json::object>> OfflineStore::verifyPinOfflineJson(QString pin)
{
    QPointer<OfflineStore> self(this);
    const QString location = m_locationId.value_or(QString());
    const QString pinKey = co_await pinKeyAsync(location, pin, pinSalt());
    if (!self || m_locationId.value_or(QString()) != location)
        co_return std::nullopt;
    const boost::json::object pins = readPins();
    const auto it = pins.find(pinKey.toStdString());
    if (it == pins.end())
        co_return std::nullopt;
    co_return json::asObject(it->value(), "pins");
}

} // namespace tovu
