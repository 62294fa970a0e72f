// The writer side of the preference store's kill test: writes groups of keys, every key of group
// n holding n, until it is killed.
//
//   preference_group_child <database path>
//
// Prints "DONE <n>" after group n is committed. TOVU_PAUSE_IN_GROUP=<n>: group n stops after its
// sets, before its commit, prints "IN_GROUP" and waits to be killed.

#include "preference_group_keys.h"
#include "preference_store.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

using namespace tovu;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QtPreferenceStore store(QString::fromLocal8Bit(argv[1]));
    const int pauseAt = qEnvironmentVariableIntValue("TOVU_PAUSE_IN_GROUP");
    qint64 n = store.getInt(test::GroupKeys::counter()).value_or(0);
    while (true) {
        ++n;
        if (n == pauseAt)
            QtPreferenceStore::setBeforeCommitHook([] {
                std::puts("IN_GROUP");
                std::fflush(stdout);
                while (true)
                    QThread::sleep(1);
            });
        store.group([&] { test::GroupKeys::write(store, n); });
        std::printf("DONE %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}
