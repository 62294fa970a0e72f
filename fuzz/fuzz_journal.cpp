// The outbox journal: whatever a crash, a full disk or a stray editor left in the file, reading it
// gives the stored object or none, and a store starting on it comes up without a fault.

#include "api_base.h"
#include "fuzz_support.h"
#include "loopback.h"
#include "memory_preferences.h"
#include "offline_store.h"
#include "outbox_journal.h"

#include <QFile>

#include <qcorotask.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tovu::fuzz::startApplication();
    // A replay the journal starts finds no server.
    tovu::setApiBase(tovu::test::closedLoopbackBase());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tovu;
    const QString journalName = QStringLiteral("fuzz");
    const auto path = OutboxJournal::filePath(journalName);
    if (!path)
        return 0;
    {
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    (void)OutboxJournal::read(journalName);

    test::MemoryPreferenceStore prefs;
    const auto store = OfflineStore::createForTests(&prefs, journalName);
    store->setAutomaticSync(false);
    QCoro::waitFor(store->start(QStringLiteral("loc-fuzz")));
    return 0;
}
