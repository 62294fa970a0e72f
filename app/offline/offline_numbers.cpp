// The offline store's order numbers: the till's own counter, kept in the preference store beside
// the shift and written at every number taken, and the numbers the server gave the orders it
// took.

#include "offline_store.h"

#include "api_json.h"
#include "platform_plugins.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <qcorosignal.h>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcOfflineStore)

namespace tovu {

namespace {

const QString CounterKey = QStringLiteral("orderCounter");

} // namespace

void OfflineStore::loadOrderCounter(PreferenceStore *prefs)
{
    // Made here and assigned once: moving a fresh temporary with no shift into the member reads
    // as a use of its empty shift to g++ under the sanitizers' checks.
    OrderCounter counter;
    if (const std::optional<QString> text = prefs->getString(key(CounterKey))) {
        try {
            counter = OrderCounter::fromJson(json::parse(text->toUtf8()));
        } catch (const std::exception &e) {
            qCWarning(lcOfflineStore) << "stored order counter unreadable:" << e.what();
        }
    }
    m_orderCounter = counter;
}

void OfflineStore::persistOrderCounter()
{
    // Without a location (before pairing, in tests) the counter lives in memory only.
    if (m_locationId)
        preferences()->setString(key(CounterKey), json::toText(m_orderCounter.toJson()));
}

int OfflineStore::takeOrderNumber()
{
    const int n = m_orderCounter.take(shiftId());
    persistOrderCounter();
    return n;
}

int OfflineStore::nextOrderNumber() const
{
    return m_orderCounter.peek(shiftId());
}

void OfflineStore::returnOrderNumber(int number)
{
    if (m_orderCounter.giveBack(number, shiftId()))
        persistOrderCounter();
}

std::optional<qint64> OfflineStore::serverOrderNumber(const QString &clientUuid) const
{
    const auto it = m_serverNumbers.constFind(clientUuid);
    if (it == m_serverNumbers.cend())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<qint64>> OfflineStore::awaitServerOrderNumber(
    QString clientUuid, std::chrono::milliseconds limit)
{
    QPointer<OfflineStore> self(this);
    const QDeadlineTimer deadline(limit);
    const auto waiting = [&] {
        if (!self || self->m_serverNumbers.contains(clientUuid) || !self->m_online
            || deadline.hasExpired())
            return false;
        for (const auto &entry : *self->m_outbox)
            if (overlay::text(entry, "clientUuid") == clientUuid)
                return true;
        return false;
    };
    while (waiting()) {
        // One wake-up, at the next change or at the deadline: the timer fires once only, so no
        // second queued wake-up can reach an awaiter that is gone.
        QTimer wake;
        wake.setSingleShot(true);
        bool fired = false;
        QObject::connect(&wake, &QTimer::timeout, &wake, [&fired] { fired = true; });
        QObject::connect(self.data(), &OfflineStore::changed, &wake, [&wake, &fired] {
            if (!fired)
                wake.start(0);
        });
        wake.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        co_await qCoro(&wake, &QTimer::timeout);
    }
    if (!self)
        co_return std::nullopt;
    co_return serverOrderNumber(clientUuid);
}

} // namespace tovu
