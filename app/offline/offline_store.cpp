#include "offline_store.h"

#include "test_seams.h"

#include "api.h"
#include "api_json.h"
#include "build_config.h"
#include "live_listener.h"
#include "offline_api_calls.h"
#include "outbox_journal.h"
#include "outbox_kinds.h"
#include "platform_plugins.h"
#include "system_library.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <nettle/pbkdf2.h>

#include <algorithm>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcOfflineStore, "tovu.offline")

namespace tovu {

namespace {

// Key stretching for the offline PIN cache: a four-digit PIN has too few values for a bare digest.
constexpr int PinHashIterations = 50000;
constexpr int PinSaltBytes = 16;

const QStringList &preloadedLists()
{
    static const QStringList names{QStringLiteral("deliveries"),
                                   QStringLiteral("banquets"),
                                   QStringLiteral("holds"),
                                   QStringLiteral("roster")};
    return names;
}

// PBKDF2-HMAC-SHA256, 32 bytes, as hex. The library's hash runs the iterations about ten times
// faster than a digest object per round, and a sign-in waits for them. Without the library no key
// is made: the caller fails rather than store or match a PIN under a key of nothing.
QString derivePinKey(const QString &text, const QByteArray &salt)
{
    static const SystemLibrary nettle(build::NettleLibrary);
    static const auto pbkdf2
        = nettle.function<decltype(nettle_pbkdf2_hmac_sha256)>("nettle_pbkdf2_hmac_sha256");
    if (!pbkdf2)
        throw std::runtime_error("PIN keys cannot be made: " + nettle.error().toStdString());
    const QByteArray password = text.toUtf8();
    QByteArray key(32, Qt::Uninitialized);
    pbkdf2(size_t(password.size()),
           reinterpret_cast<const uint8_t *>(password.constData()),
           PinHashIterations,
           size_t(salt.size()),
           reinterpret_cast<const uint8_t *>(salt.constData()),
           size_t(key.size()),
           reinterpret_cast<uint8_t *>(key.data()));
    return QString::fromLatin1(key.toHex());
}

} // namespace

OfflineStore *OfflineStore::s_instance = nullptr;

OfflineStore &OfflineStore::instance()
{
    if (!s_instance)
        s_instance = new OfflineStore();
    return *s_instance;
}

void OfflineStore::resetInstanceForTests()
{
    delete s_instance;
    s_instance = nullptr;
    forgetRecentPinKey();
}

namespace {
const TestSeam offlineStoreSeam("offline store", [] { OfflineStore::resetInstanceForTests(); });
} // namespace

std::unique_ptr<OfflineStore> OfflineStore::createForTests(PreferenceStore *prefs,
                                                           QString journalName)
{
    std::unique_ptr<OfflineStore> store(new OfflineStore());
    store->m_testPrefs = prefs;
    store->m_journalName = std::move(journalName);
    return store;
}

OfflineStore::OfflineStore()
    : m_outbox(std::make_shared<detail::OutboxQueue>())
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_liveFactory(liveRefreshListenerFactory())
{
    m_saveRetryTimer = new QTimer(this);
    m_saveRetryTimer->setSingleShot(true);
    connect(m_saveRetryTimer, &QTimer::timeout, this, [this] {
        if (m_unsaved)
            persistQueues();
    });
}

OfflineStore::~OfflineStore()
{
    stopLive();
}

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

QString OfflineStore::localStamp() const
{
    return now().toLocalTime().toString(Qt::ISODateWithMs);
}

QString OfflineStore::utcStamp() const
{
    return now().toUTC().toString(Qt::ISODateWithMs);
}

void OfflineStore::setSyncInterval(std::chrono::milliseconds interval)
{
    m_syncInterval = interval;
    if (m_syncTimer)
        m_syncTimer->setInterval(int(interval.count()));
}

void OfflineStore::setAutomaticSync(bool enabled)
{
    m_automaticSync = enabled;
}

void OfflineStore::setLiveListenerFactory(StoreLiveListenerFactory factory)
{
    m_liveFactory = std::move(factory);
}

QString OfflineStore::key(const QString &name) const
{
    return QStringLiteral("tovu.offline.") + m_locationId.value_or(QString()) + QLatin1Char('.')
           + name;
}

PreferenceStore *OfflineStore::preferences() const
{
    if (m_prefs)
        return m_prefs;
    if (m_testPrefs)
        return m_testPrefs;
    PlatformPlugins *plugins = PlatformPlugins::current();
    PreferenceStore *prefs = plugins ? plugins->preferences() : nullptr;
    if (!prefs)
        throw std::runtime_error("no preference store");
    return prefs;
}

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
    m_tableSummary = TableFloorSummary{};
    if (!m_tablesRaw)
        return;
    try {
        m_tableSummary = TableFloorSummary::fromJson(*m_tablesRaw);
    } catch (const std::exception &e) {
        // A summary the records cannot read shows no tables; the raw copy stays for the screens.
        qCInfo(lcOfflineStore) << "tables summary unreadable:" << e.what();
    }
}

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
    if (m_live) {
        m_live->stop();
        m_live.reset();
    }
}

// The fields that `start` and `clear` reset alike. The lists are replaced, never emptied in
// place: a replay in progress tells by the outbox's identity that it no longer owns it.
void OfflineStore::resetState()
{
    m_menu.reset();
    m_syncedAt.reset();
    m_shift.reset();
    m_orderCounter.reset();
    m_serverNumbers.clear();
    m_outbox = std::make_shared<detail::OutboxQueue>();
    m_rejected = {};
    m_delivered = {};
    m_prefsBehind = false;
    m_prefsRows = {0, 0};
    m_prefsStaleRows.clear();
    m_prefsAllRows = true;
    m_prefsListsBehind = true;
    m_unsyncedSteps = 0;
    m_messages = {};
    m_orders = {};
    m_messagesUser.reset();
    m_pendingReads = {};
    m_ordersLive = false;
    m_tablesLive = false;
    m_lists = {};
    setTables(std::nullopt);
    stopLive();
    noteQueuesSaved(true);
}

namespace {

void appendList(std::string &out, const JsonList &list)
{
    out.push_back('[');
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            out.push_back(',');
        json::appendTo(out, list[i]);
    }
    out.push_back(']');
}

} // namespace

detail::OutboxQueue::OutboxQueue(JsonList entries, qint64 firstRow)
    : m_entries(std::move(entries))
    , m_firstRow(firstRow)
{
    for (const auto &e : m_entries) {
        std::string text;
        json::appendTo(text, e);
        m_texts.push_back(std::move(text));
    }
}

void detail::OutboxQueue::push_back(boost::json::object entry)
{
    std::string text;
    json::appendTo(text, entry);
    m_changedRows.insert(endRow());
    m_entries.push_back(std::move(entry));
    m_texts.push_back(std::move(text));
}

void detail::OutboxQueue::pop_front()
{
    m_changedRows.erase(m_firstRow);
    ++m_firstRow;
    m_entries.erase(m_entries.begin());
    m_texts.pop_front();
}

void detail::OutboxQueue::setFront(boost::json::object entry)
{
    m_changedRows.insert(m_firstRow);
    m_entries.front() = std::move(entry);
    m_texts.front().clear();
    json::appendTo(m_texts.front(), m_entries.front());
}

void detail::OutboxQueue::appendTo(std::string &out) const
{
    out.push_back('[');
    for (size_t i = 0; i < m_texts.size(); ++i) {
        if (i)
            out.push_back(',');
        out += m_texts[i];
    }
    out.push_back(']');
}

void OfflineStore::persistQueues()
{
    if (!m_locationId)
        return; // no location's copies to write; the entries live in memory until one is started
    ++m_generation;
    // The queues are written as text once, straight into the journal (members in the order
    // outbox, rejected, delivered, generation).
    std::string journal;
    journal.reserve(m_journalSize + 256);
    journal += R"({"outbox":)";
    m_outbox->appendTo(journal);
    journal += R"(,"rejected":)";
    appendList(journal, m_rejected);
    journal += R"(,"delivered":[)";
    for (qsizetype i = 0; i < m_delivered.size(); ++i) {
        if (i)
            journal.push_back(',');
        json::appendTo(journal, boost::json::value(json::jstr(m_delivered.at(i))));
    }
    journal += R"(],"generation":)" + std::to_string(m_generation) + "}";
    m_journalSize = journal.size();
    const bool journalWritten = OutboxJournal::writeText(journalKey(*m_locationId), journal)
                                == OutboxJournal::WriteResult::Written;
    m_unsyncedSteps = 0;
    const bool prefsWritten = writePreferenceCopy(journalWritten);
    noteQueuesSaved(journalWritten || prefsWritten);
}

void OfflineStore::change(std::vector<QueueChange> changes, Durability durability)
{
    constexpr int GroupSteps = 32;
    constexpr qint64 GroupMs = 1000;
    std::string lines;
    for (const QueueChange &c : changes) {
        if (!c.apply(*m_outbox, m_rejected, m_delivered))
            continue;
        using Kind = QueueChange::Kind;
        if (c.kind == Kind::Delivered || c.kind == Kind::Rejected || c.kind == Kind::Dismissed)
            m_prefsListsBehind = true;
        ++m_generation;
        lines.push_back('\n');
        c.appendRecord(lines, m_generation);
    }
    if (!m_locationId || lines.empty())
        return;
    const bool sync = durability == Durability::Now || m_unsyncedSteps + 1 >= GroupSteps
                      || (m_unsyncedSteps > 0 && m_unsyncedSince.elapsed() >= GroupMs);
    // A journal that cannot take the lines appended (first write, too many changes beside its
    // head, a failure) is written whole with the preference copy; so is every write of a store
    // whose last write no copy took.
    if (m_unsaved
        || OutboxJournal::append(journalKey(*m_locationId), lines, sync)
               != OutboxJournal::AppendResult::Appended) {
        --m_generation; // the whole copy takes the changes' last number
        persistQueues();
        return;
    }
    if (sync) {
        m_unsyncedSteps = 0;
    } else if (m_unsyncedSteps++ == 0) {
        m_unsyncedSince.start();
    }
    if (durability == Durability::Grouped) {
        m_prefsBehind = true;
        noteQueuesSaved(true);
        return;
    }
    writePreferenceCopy(true);
    noteQueuesSaved(true);
}

// Numbers of a fixed width sort as they count: rows added lie side by side at the end of the
// outbox's keys, and those that leave together at their start, so that a write touches few pages.
QString OfflineStore::rowKey(qint64 row) const
{
    return key(QStringLiteral("outbox.")) + QStringLiteral("%1").arg(row, 12, 10, QLatin1Char('0'));
}

namespace {

// The preference copy's `outbox` key names the rows that hold the entries, as {"rows":[first,
// end]}; earlier versions kept the whole queue there as one list, which is still read.
QString rowsText(qint64 first, qint64 end)
{
    return QStringLiteral(R"({"rows":[%1,%2]})").arg(first).arg(end);
}

// More rows than any till queues: a range past it is damage, not a queue to read row by row.
constexpr qint64 RowsLimit = 1'000'000;

std::optional<std::pair<qint64, qint64>> rowsOf(const boost::json::value &outbox)
{
    const auto *o = outbox.if_object();
    const auto *rows = o && o->size() == 1 ? o->if_contains("rows") : nullptr;
    const auto *range = rows ? rows->if_array() : nullptr;
    if (!range || range->size() != 2 || !(*range)[0].is_int64() || !(*range)[1].is_int64())
        return std::nullopt;
    const qint64 first = (*range)[0].get_int64(), end = (*range)[1].get_int64();
    if (first < 0 || end < first || end - first > RowsLimit)
        return std::nullopt;
    return std::pair{first, end};
}

} // namespace

std::set<qint64> OfflineStore::rowsOutside(const PreferenceStore *prefs,
                                           std::pair<qint64, qint64> range) const
{
    std::set<qint64> rows;
    const QString rowPrefix = key(QStringLiteral("outbox."));
    const QStringList keys = prefs->keys();
    for (const QString &k : keys) {
        if (!k.startsWith(rowPrefix))
            continue;
        bool ok = false;
        const qint64 row = QStringView(k).mid(rowPrefix.size()).toLongLong(&ok);
        if (ok && (row < range.first || row >= range.second))
            rows.insert(row);
    }
    return rows;
}

bool OfflineStore::writePreferenceCopy(bool synced)
{
    // A write of more rows than this runs on a log cut back to nothing, and cuts it back after:
    // the log otherwise keeps the length of the largest write. Rows that left the copy are
    // removed after it in groups of this many.
    constexpr size_t LargeWrite = 64;
    m_prefsBehind = false;
    PreferenceStore *prefs = preferences();
    detail::OutboxQueue &queue = *m_outbox;
    const qint64 first = queue.firstRow(), end = queue.endRow();
    const auto inQueue = [&](qint64 row) {
        return row >= first && row < end;
    };
    std::vector<qint64> removed, put;
    for (qint64 row : m_prefsStaleRows)
        if (!inQueue(row))
            removed.push_back(row);
    // Rows of entries that left at the head, and rows past the end (of a copy read at start that
    // held more than the queue).
    for (qint64 row = m_prefsRows.first; row < std::min(m_prefsRows.second, first); ++row)
        removed.push_back(row);
    for (qint64 row = std::max(m_prefsRows.first, end); row < m_prefsRows.second; ++row)
        removed.push_back(row);
    if (m_prefsAllRows) {
        for (qint64 row = first; row < end; ++row)
            put.push_back(row);
    } else {
        for (qint64 row : queue.changedRows())
            if (inQueue(row))
                put.push_back(row);
    }
    // Few rows that left go with the write; many (a replay's) are removed after it, as rows
    // outside the copy's range are no part of it.
    const bool removeAfter = removed.size() > LargeWrite;
    const bool large = put.size() + (removeAfter ? 0 : removed.size()) > LargeWrite;
    if (large)
        prefs->compact();
    const bool written = prefs->group([&] {
        if (!removeAfter)
            for (qint64 row : removed)
                prefs->remove(rowKey(row));
        for (qint64 row : put)
            prefs->setString(rowKey(row), json::qstr(queue.rowText(row)));
        prefs->setString(key(QStringLiteral("outbox")), rowsText(first, end));
        if (m_prefsListsBehind) {
            std::string rejected;
            appendList(rejected, m_rejected);
            prefs->setString(key(QStringLiteral("rejected")), json::qstr(rejected));
            prefs->setStringList(key(QStringLiteral("delivered")), m_delivered);
        }
        prefs->setInt(key(QStringLiteral("generation")), m_generation);
    });
    if (large)
        prefs->compact();
    if (written) {
        m_prefsRows = {first, end};
        m_prefsStaleRows.clear();
        m_prefsAllRows = false;
        m_prefsListsBehind = false;
        queue.rowsTaken();
        if (removeAfter) {
            // Those a group could not remove stay to be removed with the next write.
            for (size_t at = 0; at < removed.size(); at += LargeWrite) {
                const size_t to = std::min(removed.size(), at + LargeWrite);
                const bool gone = prefs->group([&] {
                    for (size_t i = at; i < to; ++i)
                        prefs->remove(rowKey(removed[i]));
                });
                if (!gone)
                    m_prefsStaleRows.insert(removed.begin() + std::ptrdiff_t(at),
                                            removed.begin() + std::ptrdiff_t(to));
            }
            prefs->compact();
        }
    } else if (first < end) {
        // The store may keep this write later or never: the copy may hold the rows of both.
        m_prefsRows
            = m_prefsRows.first < m_prefsRows.second
                  ? std::pair{std::min(m_prefsRows.first, first), std::max(m_prefsRows.second, end)}
                  : std::pair{first, end};
    }
    // Without a journal the preference copy is the only one: put it on disk now.
    if (!synced)
        prefs->flush();
    return written;
}

void OfflineStore::noteQueuesSaved(bool saved)
{
    constexpr std::chrono::milliseconds firstRetry{1000};
    constexpr std::chrono::milliseconds lastRetry{30000};
    if (saved) {
        m_saveRetryTimer->stop();
        m_saveRetryDelay = firstRetry;
        if (!m_unsaved)
            return;
        m_unsaved = false;
        qCInfo(lcOfflineStore) << "the queues are on disk again";
        emit savedOnDeviceChanged(true);
        notifyListeners();
        return;
    }
    if (!m_saveRetryTimer->isActive()) {
        m_saveRetryDelay = std::clamp(m_saveRetryDelay, firstRetry, lastRetry);
        m_saveRetryTimer->start(m_saveRetryDelay);
        m_saveRetryDelay = std::min(m_saveRetryDelay * 2, lastRetry);
    }
    if (m_unsaved)
        return;
    m_unsaved = true;
    qCWarning(lcOfflineStore).noquote()
        << QStringLiteral("neither copy of the queues of %1 could be written: %2 entries are kept "
                          "in memory and the write is retried")
               .arg(m_locationId.value_or(QString()))
               .arg(m_outbox->size());
    emit savedOnDeviceChanged(false);
    notifyListeners();
}

void OfflineStore::catchUpPreferenceCopy()
{
    if (!m_locationId || (!m_prefsBehind && m_unsyncedSteps == 0))
        return;
    const bool synced
        = OutboxJournal::sync(journalKey(*m_locationId)) == OutboxJournal::WriteResult::Written;
    m_unsyncedSteps = 0;
    if (!m_prefsBehind && synced)
        return;
    writePreferenceCopy(synced);
}

// Which copy of the queues wins at start: of the copies that read as whole queues, the one of the
// newer generation, the journal on a tie. A copy that cannot be trusted never wins, however new
// it claims to be; an untrusted journal is moved aside so that the next write keeps it.
void OfflineStore::loadQueues(PreferenceStore *prefs,
                              const std::optional<boost::json::object> &journal,
                              bool journalPresent)
{
    const QString outboxKey = key(QStringLiteral("outbox"));
    const QString rejectedKey = key(QStringLiteral("rejected"));
    const QString deliveredKey = key(QStringLiteral("delivered"));
    const QString generationKey = key(QStringLiteral("generation"));

    // The preference copy in the journal's shape; a text that is not JSON stays a text, which
    // reads as "not a list".
    boost::json::object prefsCopy;
    bool prefsPresent = false;
    for (const auto &[name, k] :
         {std::pair{"outbox", outboxKey}, std::pair{"rejected", rejectedKey}}) {
        const auto text = prefs->getString(k);
        if (!text)
            continue;
        prefsPresent = true;
        try {
            prefsCopy[name] = json::parse(text->toUtf8());
        } catch (const std::exception &) {
            prefsCopy[name] = json::jstr(*text);
        }
    }
    // The outbox kept as rows: each row read as its entry. A row missing reads as null and an
    // unreadable one as its text, so that such a copy is not trusted and is kept aside whole.
    std::optional<std::pair<qint64, qint64>> storedRows;
    if (const auto *outbox = prefsCopy.if_contains("outbox"))
        storedRows = rowsOf(*outbox);
    if (storedRows) {
        boost::json::array entries;
        entries.reserve(size_t(storedRows->second - storedRows->first));
        for (qint64 row = storedRows->first; row < storedRows->second; ++row) {
            boost::json::value entry;
            if (const auto text = prefs->getString(rowKey(row))) {
                try {
                    entry = json::parse(text->toUtf8());
                } catch (const std::exception &) {
                    entry = json::jstr(*text);
                }
            }
            entries.push_back(std::move(entry));
        }
        prefsCopy["outbox"] = std::move(entries);
    }
    if (const auto delivered = prefs->getStringList(deliveredKey)) {
        prefsPresent = true;
        boost::json::array list;
        for (const QString &uuid : *delivered)
            list.emplace_back(json::jstr(uuid));
        prefsCopy["delivered"] = std::move(list);
    }
    const qint64 prefsGeneration = prefs->getInt(generationKey).value_or(0);
    if (prefs->contains(generationKey)) {
        prefsPresent = true;
    } else if (!prefsCopy.contains("outbox")) {
        // Keys written before copies had a generation were set one at a time: an outbox not yet
        // written was empty. A copy with a generation is written whole, so there it is missing.
        prefsCopy["outbox"] = boost::json::array();
    }
    prefsCopy["generation"] = prefsGeneration;

    std::optional<QueueCopy> fromJournal;
    qint64 journalGeneration = 0;
    if (journalPresent) {
        std::variant<QueueCopy, QString> read
            = journal ? readQueueCopy(*journal)
                      : std::variant<QueueCopy, QString>(QStringLiteral("not a JSON object"));
        if (auto *copy = std::get_if<QueueCopy>(&read)) {
            journalGeneration = copy->generation;
            fromJournal = std::move(*copy);
        } else {
            if (const auto *g = journal ? journal->if_contains("generation") : nullptr;
                g && g->is_int64())
                journalGeneration = g->get_int64();
            qCWarning(lcOfflineStore).noquote()
                << QStringLiteral("outbox journal of %1 not trusted (%2)")
                       .arg(*m_locationId, std::get<QString>(read));
            OutboxJournal::moveAside(journalKey(*m_locationId));
        }
    }
    std::optional<QueueCopy> fromPrefs;
    if (prefsPresent) {
        std::variant<QueueCopy, QString> read = readQueueCopy(prefsCopy);
        if (auto *copy = std::get_if<QueueCopy>(&read))
            fromPrefs = std::move(*copy);
        else {
            qCWarning(lcOfflineStore).noquote()
                << QStringLiteral("preference copy of the queues of %1 not trusted (%2)")
                       .arg(*m_locationId, std::get<QString>(read));
            OutboxJournal::keepAside(journalKey(*m_locationId),
                                     QStringLiteral("preferences"),
                                     json::serialize(prefsCopy));
        }
    }

    QueueCopy chosen;
    const bool journalWins
        = fromJournal && (!fromPrefs || fromJournal->generation >= fromPrefs->generation);
    // The next write must be newer than every copy seen, trusted or not.
    m_generation = std::max(prefsGeneration, journalGeneration);
    // Changes appended to a journal that lacks the loaded queues would make it win later, and
    // each appended change follows the generation before it.
    if (!journalWins || fromJournal->generation != m_generation)
        OutboxJournal::writeWholeNext(journalKey(*m_locationId));
    const bool readable = journalWins || fromPrefs;
    // The preference copy's rows, when they were read as a trusted copy, are what later writes
    // change; its lists and generation tell whether it holds the queues that load.
    std::optional<QueueCopy> prefsRows;
    bool prefsCurrent = false;
    if (storedRows && fromPrefs) {
        prefsCurrent = fromPrefs->generation == m_generation
                       && (!journalWins
                           || (fromJournal->rejected == fromPrefs->rejected
                               && fromJournal->delivered == fromPrefs->delivered));
        prefsRows = journalWins ? std::move(fromPrefs) : fromPrefs;
    }
    if (journalWins)
        chosen = std::move(*fromJournal);
    else if (fromPrefs)
        chosen = std::move(*fromPrefs);
    else if (journalPresent || prefsPresent)
        qCWarning(lcOfflineStore).noquote()
            << QStringLiteral("no readable copy of the queues of %1: they start empty")
                   .arg(*m_locationId);
    // Each entry is read through its kind's row now, so that one the replay will refuse is named
    // in the log at start; it stays in its place and is listed as rejected when its turn comes.
    for (size_t i = 0; i < chosen.outbox.size(); ++i) {
        try {
            outbox::requestFor(chosen.outbox[i]);
        } catch (const std::exception &e) {
            qCWarning(lcOfflineStore).noquote()
                << QStringLiteral(
                       "outbox entry %1 of %2 is malformed (%3): the replay will list it "
                       "as rejected")
                       .arg(i)
                       .arg(*m_locationId, QString::fromUtf8(e.what()));
        }
    }
    m_prefsStaleRows.clear();
    if (prefsRows) {
        // A copy behind the journal lacks the changes since: entries that left at the head, a
        // head replaced, entries added. Its rows line up with the queue from the first row that
        // holds the queue's head (or its second entry, when the head was replaced), and only the
        // rows that differ are written.
        const JsonList &held = prefsRows->outbox;
        const JsonList &queue = chosen.outbox;
        size_t left = 0;
        while (left < held.size() && !queue.empty() && held[left] != queue[0]
               && !(queue.size() > 1 && left + 1 < held.size() && held[left + 1] == queue[1]))
            ++left;
        if (queue.empty())
            left = held.size();
        const qint64 firstRow = storedRows->first + qint64(left);
        std::vector<qint64> differing;
        for (size_t i = 0; i < queue.size(); ++i)
            if (left + i >= held.size() || held[left + i] != queue[i])
                differing.push_back(firstRow + qint64(i));
        *m_outbox = detail::OutboxQueue(std::move(chosen.outbox), firstRow);
        for (qint64 row : differing)
            m_outbox->rowChanged(row);
        m_rejected = std::move(chosen.rejected);
        m_delivered = std::move(chosen.delivered);
        m_prefsRows = *storedRows;
        m_prefsStaleRows = rowsOutside(prefs, *storedRows);
        m_prefsAllRows = false;
        m_prefsListsBehind = !prefsCurrent;
        if (!prefsCurrent || !differing.empty() || !m_prefsStaleRows.empty()
            || m_prefsRows != std::pair{firstRow, firstRow + qint64(m_outbox->size())})
            writePreferenceCopy(true);
        return;
    }
    const qint64 firstRow = storedRows ? storedRows->first : 0;
    *m_outbox = detail::OutboxQueue(std::move(chosen.outbox), firstRow);
    m_rejected = std::move(chosen.rejected);
    m_delivered = std::move(chosen.delivered);
    m_prefsRows = {firstRow, firstRow};
    m_prefsAllRows = true;
    m_prefsListsBehind = true;
    m_prefsStaleRows = rowsOutside(prefs, {firstRow, firstRow});
    // The copy is brought up to the queues now, so that a sale writes only its own row. Without
    // a readable copy nothing is written until the queues change.
    if (readable)
        writePreferenceCopy(true);
}

QCoro::Task<> OfflineStore::start(QString locationId)
{
    if (m_locationId == locationId && started())
        co_return;
    PreferenceStore *prefs = preferences();
    const std::optional<boost::json::object> journal = OutboxJournal::read(journalKey(locationId));
    const bool journalPresent = OutboxJournal::exists(journalKey(locationId));
    if (m_locationId == locationId && started())
        co_return;

    if (m_syncTimer)
        m_syncTimer->stop();
    catchUpPreferenceCopy();
    m_locationId = locationId;
    m_prefs = nullptr;
    resetState();

    if (const auto feed = prefs->getString(key(QStringLiteral("menu")))) {
        try {
            const boost::json::value decoded = json::parse(feed->toUtf8());
            if (decoded.is_object())
                m_menu = Menu::fromJson(decoded.get_object());
        } catch (const std::exception &e) {
            qCInfo(lcOfflineStore) << "stored menu feed unreadable:" << e.what();
        }
    }
    if (const auto syncedAt = prefs->getString(key(QStringLiteral("syncedAt")))) {
        const QDateTime parsed = QDateTime::fromString(*syncedAt, Qt::ISODateWithMs);
        if (parsed.isValid())
            m_syncedAt = parsed;
    }
    m_shift = decodeMap(prefs->getString(key(QStringLiteral("shift"))));
    loadOrderCounter(prefs);

    loadQueues(prefs, journal, journalPresent);

    loadMessages(prefs);
    m_orders = decodeList(prefs->getString(key(QStringLiteral("activeOrders"))));
    setTables(decodeMap(prefs->getString(key(QStringLiteral("tables")))));

    m_prefs = prefs;

    for (const QString &name : preloadedLists()) {
        const QString listKey = key(QStringLiteral("list.") + name);
        if (prefs->contains(listKey))
            m_lists[name] = decodeList(prefs->getString(listKey));
    }

    notifyListeners();

    if (m_automaticSync)
        startSyncDetached();
    if (!m_syncTimer) {
        m_syncTimer = new QTimer(this);
        connect(m_syncTimer, &QTimer::timeout, this, [this] { startSyncDetached(); });
    }
    m_syncTimer->setInterval(int(m_syncInterval.count()));
    m_syncTimer->start();
    if (!m_automaticSync)
        co_return;
    // The change listener runs its callback at once, so the active orders and the tables are
    // fetched beside the first sync.
    if (m_liveFactory) {
        QPointer<OfflineStore> self(this);
        m_live = m_liveFactory(locationId, std::chrono::seconds(10), [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<> orders = self->refreshOrders();
            QCoro::Task<> tables = self->refreshTables();
            co_await orders;
            co_await tables;
        });
    } else {
        runChangeCallback();
    }
}

QCoro::Task<> OfflineStore::clear()
{
    if (m_lanHub)
        m_lanHub->stop();
    if (m_syncTimer) {
        m_syncTimer->stop();
        m_syncTimer->deleteLater();
        m_syncTimer = nullptr;
    }
    PreferenceStore *prefs = preferences();
    catchUpPreferenceCopy();
    if (m_locationId) {
        const QString prefix = QStringLiteral("tovu.offline.") + *m_locationId + QLatin1Char('.');
        // The queues (and the number that dates them) are kept: starting this location again
        // brings them back. So is the order counter: the shift may still be open on the server.
        const QStringList keep{key(QStringLiteral("outbox")),
                               key(QStringLiteral("rejected")),
                               key(QStringLiteral("delivered")),
                               key(QStringLiteral("generation")),
                               key(QStringLiteral("orderCounter"))};
        const QString rowPrefix = key(QStringLiteral("outbox."));
        const QStringList keys = prefs->keys();
        for (const QString &k : keys)
            if (k.startsWith(prefix) && !keep.contains(k) && !k.startsWith(rowPrefix))
                prefs->remove(k);
    }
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

// ---- Sync and refresh ----

void OfflineStore::setMessagesSync(std::function<QCoro::Task<>()> step)
{
    m_messagesSync = std::move(step);
}

bool OfflineStore::syncRunning() const
{
    return m_syncRun && !m_syncRun->done();
}

QCoro::Task<> OfflineStore::sync()
{
    if (!syncRunning())
        m_syncRun = detail::SharedRun<detail::Done>::start(doSyncRun());
    const detail::SharedRun<detail::Done> run = *m_syncRun;
    co_await run.wait();
}

QCoro::Task<detail::Done> OfflineStore::doSyncRun()
{
    co_await doSync();
    co_return detail::Done{};
}

QCoro::Task<> OfflineStore::syncNow()
{
    QPointer<OfflineStore> self(this);
    if (syncRunning()) {
        const detail::SharedRun<detail::Done> running = *m_syncRun;
        co_await running.wait();
        if (!self)
            co_return;
    }
    co_await sync();
}

QCoro::Task<> OfflineStore::refreshAll()
{
    QPointer<OfflineStore> self(this);
    co_await flush();
    if (!self)
        co_return;
    QCoro::Task<> synced = syncNow();
    QCoro::Task<> orders = refreshOrders();
    QCoro::Task<> tables = refreshTables();
    co_await synced;
    co_await orders;
    co_await tables;
}

void OfflineStore::startSyncDetached()
{
    [](QPointer<OfflineStore> store) -> QCoro::Task<> {
        try {
            if (store)
                co_await store->sync();
        } catch (const std::exception &e) {
            qCWarning(lcOfflineStore) << "sync ended with a failure:" << e.what();
        } catch (...) {
        }
    }(QPointer<OfflineStore>(this));
}

// The server's open shift replaces ours, except that a shift opened here offline stays while its
// opening is still queued: the server cannot know it yet, and forgetting it would leave the
// till's sales of that shift without a shift.
void OfflineStore::keepServerShift(std::optional<boost::json::object> serverShift)
{
    if (!serverShift && m_shift && m_shift->contains("offline")
        && m_shift->at("offline") == boost::json::value(true)) {
        const auto ownId = shiftId();
        for (const auto &entry : *m_outbox) {
            const auto *kind = entry.if_contains("_kind");
            const auto *uuid = entry.if_contains("clientUuid");
            if (kind && *kind == "open_shift" && uuid && uuid->is_string() && ownId
                && json::qstr(uuid->get_string()) == *ownId)
                return;
        }
    }
    setShift(std::move(serverShift));
}

QCoro::Task<> OfflineStore::doSync()
{
    if (!m_locationId)
        co_return;
    QPointer<OfflineStore> self(this);
    const QString location = *m_locationId;
    bool stepsDone = false;
    bool unlinked = false;
    try {
        PreferenceStore *prefs = preferences();
        std::optional<QString> tag;
        if (m_menu)
            tag = prefs->getString(key(QStringLiteral("menuEtag")));
        const TovuApi api(location);
        const MenuFetch feed = co_await api.fetchMenuRaw(tag);
        if (!self || m_locationId != location)
            co_return;
        if (feed.body) {
            const boost::json::value decoded = json::parse(feed.body->toUtf8());
            m_menu = Menu::fromJson(json::asObject(decoded, "menu"));
            prefs->setString(key(QStringLiteral("menu")), *feed.body);
            if (feed.etag)
                prefs->setString(key(QStringLiteral("menuEtag")), *feed.etag);
            else
                prefs->remove(key(QStringLiteral("menuEtag")));
        }
        m_syncedAt = now().toLocalTime();
        prefs->setString(key(QStringLiteral("syncedAt")), m_syncedAt->toString(Qt::ISODateWithMs));

        std::optional<boost::json::object> serverShift = co_await api.fetchOpenShift();
        if (!self || m_locationId != location)
            co_return;
        keepServerShift(std::move(serverShift));
        m_online = true;
        stepsDone = true;
    } catch (const DeviceUnlinkedException &) {
        unlinked = true;
    } catch (const std::exception &e) {
        qCInfo(lcOfflineStore) << "sync failed:" << e.what();
    }
    if (!self || m_locationId != location)
        co_return;
    if (!stepsDone) {
        m_online = false;
        if (unlinked)
            m_deviceUnlinked = true;
    }
    if (stepsDone) {
        try {
            if (m_messagesSync) {
                const auto step = m_messagesSync; // outlives the store, should it go meanwhile
                co_await step();
            } else {
                co_await syncMessages();
            }
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    if (m_online) {
        co_await refreshOrders();
        if (!self)
            co_return;
    }
    notifyListeners();
    // The replay keeps its own schedule: a failing menu or shift call says nothing about the
    // orders route, and queued sales must not wait for the next sale to be sent. Only an unlinked
    // device keeps its queue until it is paired again.
    if (!unlinked && !m_deviceUnlinked)
        co_await flush();
}

QCoro::Task<> OfflineStore::refreshOrders()
{
    if (!m_ordersRun || m_ordersRun->done())
        m_ordersRun = detail::SharedRun<detail::Done>::start(fetchOrders());
    const detail::SharedRun<detail::Done> run = *m_ordersRun;
    co_await run.wait();
}

QCoro::Task<> OfflineStore::refreshTables()
{
    if (!m_tablesRun || m_tablesRun->done())
        m_tablesRun = detail::SharedRun<detail::Done>::start(fetchTables());
    const detail::SharedRun<detail::Done> run = *m_tablesRun;
    co_await run.wait();
}

QCoro::Task<bool> OfflineStore::tryLan()
{
    if (!m_lanHub)
        co_return false;
    const bool taken = co_await m_lanHub->tryLan();
    co_return taken;
}

template<typename Answer, typename Take>
QCoro::Task<bool> OfflineStore::fetchCached(std::function<QCoro::Task<Answer>(TovuApi)> request,
                                            const char *what,
                                            bool OfflineStore::*live,
                                            Take take)
{
    if (!m_locationId)
        co_return false;
    QPointer<OfflineStore> self(this);
    const QString location = *m_locationId;
    std::optional<Answer> answer;
    try {
        const TovuApi api(location);
        answer = co_await request(api);
    } catch (const std::exception &e) {
        qCInfo(lcOfflineStore) << what << "fetch failed:" << e.what();
    }
    if (!self || m_locationId != location)
        co_return false;
    if (!answer) {
        const bool fromHub = co_await tryLan();
        if (!self || fromHub)
            co_return false;
        if (this->*live) {
            this->*live = false;
            notifyListeners();
        }
        co_return false;
    }
    // A server answer replaces whatever came from the hub, with the hub's pending ids.
    const bool changed = take(std::move(*answer), m_fromLan || !(this->*live));
    const bool hubHeld = !m_hubPending.isEmpty(); // the overlays take those entries again
    this->*live = true;
    m_fromLan = false;
    m_hubPending.clear();
    if (changed || hubHeld)
        notifyListeners();
    co_return changed;
}

QCoro::Task<detail::Done> OfflineStore::fetchOrders()
{
    std::function<QCoro::Task<boost::json::array>(TovuApi)> request
        = [](TovuApi api) -> QCoro::Task<boost::json::array> {
        boost::json::array orders = co_await api.fetchActiveOrders();
        co_return orders;
    };
    auto take = [this](boost::json::array answer, bool stale) {
        JsonList orders;
        for (const auto &e : answer)
            if (e.is_object())
                orders.push_back(e.get_object());
        const QString text = json::toText(toArray(orders));
        const bool changed = stale || text != json::toText(toArray(m_orders));
        m_orders = std::move(orders);
        if (changed)
            preferences()->setString(key(QStringLiteral("activeOrders")), text);
        return changed;
    };
    co_await fetchCached(std::move(request), "active orders", &OfflineStore::m_ordersLive, take);
    co_return detail::Done{};
}

QCoro::Task<detail::Done> OfflineStore::fetchTables()
{
    std::function<QCoro::Task<boost::json::object>(TovuApi)> request
        = [](TovuApi api) -> QCoro::Task<boost::json::object> {
        boost::json::object summary = co_await api.tablesSummaryRaw();
        co_return summary;
    };
    auto take = [this](boost::json::object answer, bool stale) {
        const QString text = json::toText(answer);
        const bool changed = stale || !m_tablesRaw || text != json::toText(*m_tablesRaw);
        if (changed) {
            setTables(std::move(answer));
            preferences()->setString(key(QStringLiteral("tables")), text);
        }
        return changed;
    };
    QPointer<OfflineStore> self(this);
    const bool changed
        = co_await fetchCached(std::move(request), "tables", &OfflineStore::m_tablesLive, take);
    if (self && changed)
        prefetchTabs();
    co_return detail::Done{};
}

void OfflineStore::prefetchTabs()
{
    if (!m_locationId || m_fromLan || !m_tablesRaw)
        return;
    const auto *rows = m_tablesRaw->if_contains("tables");
    if (!rows || !rows->is_array())
        return;
    for (const auto &row : rows->get_array()) {
        if (!row.is_object())
            continue;
        const auto &o = row.get_object();
        const auto *id = o.if_contains("tableId");
        if (!id || id->is_null())
            continue;
        const QString tableId = id->is_string() ? json::qstr(id->get_string()) : json::toText(*id);
        auto textOf = [&](const char *k) {
            const auto *v = o.if_contains(k);
            if (!v)
                return QStringLiteral("null");
            return v->is_string() ? json::qstr(v->get_string()) : json::toText(*v);
        };
        const QString signature = textOf("total") + QLatin1Char('|') + textOf("orderCount");
        if (m_tabSignatures.value(tableId) == signature && m_tabSignatures.contains(tableId))
            continue;
        m_tabSignatures.insert(tableId, signature);
        const QString name = QStringLiteral("tab.") + tableId;
        const auto running = m_listFetches.find(name);
        if (running != m_listFetches.end() && !running->second.done())
            continue;
        ListCall call = [tableId](TovuApi api) -> QCoro::Task<boost::json::array> {
            boost::json::object tab = co_await api.tableTab(tableId);
            boost::json::array one;
            one.push_back(std::move(tab));
            co_return one;
        };
        m_listFetches.insert_or_assign(name, detail::SharedRun<bool>::start(fetchList(name, call)));
    }
}

QCoro::Task<bool> OfflineStore::refreshList(QString name, ListCall call)
{
    const auto running = m_listFetches.find(name);
    if (running == m_listFetches.end() || running->second.done())
        m_listFetches.insert_or_assign(
            name, detail::SharedRun<bool>::start(fetchList(name, std::move(call))));
    const detail::SharedRun<bool> run = m_listFetches.at(name);
    const bool result = co_await run.wait();
    co_return result;
}

QCoro::Task<bool> OfflineStore::fetchList(QString name, ListCall call)
{
    QPointer<OfflineStore> self(this);
    const std::optional<QString> location = m_locationId;
    bool result = false;
    try {
        boost::json::array answer = co_await call(TovuApi(location.value_or(QString())));
        if (!self || m_locationId != location)
            co_return false;
        // The rows are moved out of the answer, compared with the held list as values and written
        // out only when they changed: a long list fetched again unchanged costs one comparison.
        JsonList list;
        list.reserve(answer.size());
        for (auto &e : answer) {
            if (!e.is_object())
                json::asObject(e, "list element"); // throws the error that names the element
            list.push_back(std::move(e.get_object()));
        }
        const auto held = m_lists.find(name);
        if (held != m_lists.end() && held->second == list) {
            result = true;
        } else {
            const QString text = json::toText(toArray(list));
            m_lists[name] = std::move(list);
            if (location)
                preferences()->setString(key(QStringLiteral("list.") + name), text);
            notifyListeners();
            result = true;
        }
    } catch (const std::exception &e) {
        qCInfo(lcOfflineStore) << "list fetch failed:" << name << e.what();
        result = false;
    }
    co_return result;
}

std::optional<JsonList> OfflineStore::cachedList(const QString &name)
{
    const auto held = m_lists.find(name);
    if (held != m_lists.end())
        return held->second;
    if (!m_prefs)
        return std::nullopt;
    const auto text = m_prefs->getString(key(QStringLiteral("list.") + name));
    if (!text)
        return std::nullopt;
    JsonList list = decodeList(text);
    m_lists[name] = list;
    return list;
}

void OfflineStore::patchList(const QString &name, const std::function<JsonList(JsonList)> &change)
{
    JsonList list = change(cachedList(name).value_or(JsonList{}));
    if (m_locationId && m_prefs)
        m_prefs->setString(key(QStringLiteral("list.") + name), json::toText(toArray(list)));
    m_lists[name] = std::move(list);
    notifyListeners();
}

void OfflineStore::rememberTab(const QString &tableId, boost::json::object tab)
{
    ListCall call = [tab](TovuApi) -> QCoro::Task<boost::json::array> {
        boost::json::array one;
        one.push_back(tab);
        co_return one;
    };
    [](QPointer<OfflineStore> store, QString name, ListCall call) -> QCoro::Task<> {
        try {
            if (store)
                co_await store->refreshList(name, std::move(call));
        } catch (...) {
        }
    }(QPointer<OfflineStore>(this), QStringLiteral("tab.") + tableId, std::move(call));
}

void OfflineStore::removeOrder(const QString &orderId)
{
    std::erase_if(m_orders, [&](const boost::json::object &o) {
        const auto *id = o.if_contains("id");
        return id && id->is_string() && json::qstr(id->get_string()) == orderId;
    });
    notifyListeners();
}

int OfflineStore::newOrders() const
{
    int n = 0;
    for (const auto &o : m_orders) {
        const auto *status = o.if_contains("status");
        const auto *source = o.if_contains("source");
        if (status && *status == "new" && !(source && *source == "pos"))
            ++n;
    }
    return n;
}

void OfflineStore::setStopped(const QString &productId, bool stopped)
{
    if (!m_menu)
        return;
    m_menu->stopListProductIds.removeAll(productId);
    if (stopped)
        m_menu->stopListProductIds.append(productId);
    notifyListeners();
}

void OfflineStore::runChangeCallback()
{
    [](QPointer<OfflineStore> store) -> QCoro::Task<> {
        try {
            if (!store)
                co_return;
            QCoro::Task<> orders = store->refreshOrders();
            QCoro::Task<> tables = store->refreshTables();
            co_await orders;
            co_await tables;
        } catch (...) {
        }
    }(QPointer<OfflineStore>(this));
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
    const QDateTime parsed
        = QDateTime::fromString(json::qstr(it->value().get_string()), Qt::ISODateWithMs);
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
    boost::json::object copy = *m_shift;
    copy["receiptCashierMode"] = json::jstr(mode);
    copy["receiptCashierName"] = json::jstr(name);
    setShift(std::move(copy));
    notifyListeners();
}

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
        if (salt.size() == PinSaltBytes)
            return *stored;
    }
    QByteArray salt(PinSaltBytes, Qt::Uninitialized);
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
    boost::json::value v = json::parse(text->toUtf8());
    if (!v.is_object())
        throw JsonTypeError("pins: not an object");
    return std::move(v.get_object());
}

namespace {

// The last key derived (or being derived), so that one sign-in stretches its PIN once although
// it looks the PIN up, then stores or forgets it, also while the lookup is still running. It is
// kept only for the few seconds of one sign-in (no longer than the PIN itself stays in memory),
// and what it was derived from only as a digest.
struct LastPinKey
{
    QByteArray source; // digest of the text and the salt
    QFuture<QString> key;
};

LastPinKey &lastPinKey()
{
    static LastPinKey last;
    return last;
}

QCoro::Task<QString> pinKeyAsync(QString locationId, QString pin, QString saltHex)
{
    const QString text = QStringLiteral("mept:") + locationId + QLatin1Char(':') + pin;
    const QByteArray salt = QByteArray::fromHex(saltHex.toLatin1());
    const QByteArray source = QCryptographicHash::hash(QByteArray(text.toUtf8() + '\0' + salt),
                                                       QCryptographicHash::Sha256);
    // Named locals: g++ 12 destroys temporaries of a `co_return co_await` expression twice.
    QFuture<QString> derived;
    if (lastPinKey().source == source) {
        derived = lastPinKey().key;
    } else {
        derived = QtConcurrent::run([text, salt] { return derivePinKey(text, salt); });
        lastPinKey() = {source, derived};
        QTimer::singleShot(std::chrono::seconds(15), qApp, [source] {
            if (lastPinKey().source == source)
                lastPinKey() = {};
        });
    }
    QString key = co_await derived;
    co_return key;
}

} // namespace

void OfflineStore::forgetRecentPinKey()
{
    lastPinKey() = {};
}

QCoro::Task<> OfflineStore::rememberPin(QString pin, RosterUser rosterUser)
{
    QPointer<OfflineStore> self(this);
    const QString location = m_locationId.value_or(QString());
    const QString pinKey = co_await pinKeyAsync(location, pin, pinSalt());
    if (!self || m_locationId.value_or(QString()) != location)
        co_return;
    boost::json::object pins = readPins();
    const boost::json::value userId = json::jstr(rosterUser.id);
    for (auto it = pins.begin(); it != pins.end();) {
        const boost::json::value *id
            = it->value().is_object() ? it->value().get_object().if_contains("id") : nullptr;
        if (id && *id == userId)
            it = pins.erase(it);
        else
            ++it;
    }
    pins[pinKey.toStdString()] = rosterUser.toJson();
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
    if (pins.erase(pinKey.toStdString()) > 0)
        preferences()->setString(key(QStringLiteral("pins")), json::toText(pins));
}

QCoro::Task<std::optional<RosterUser>> OfflineStore::verifyPinOffline(QString pin)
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
    co_return RosterUser::fromJson(json::asObject(it->value(), "pins"));
}

} // namespace tovu
