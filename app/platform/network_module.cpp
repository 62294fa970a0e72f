#include "network_module.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcNetworkModule, "tovu.network")

namespace tovu {

namespace {

constexpr auto ModuleFile = "libtovu_network.so";

} // namespace

QString besideApp(const char *file)
{
    // Found through App's own address: a loader given a bare name searches the run path of
    // whoever calls it, which is not this program's under AddressSanitizer (it wraps dlopen).
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&besideApp), &info) == 0 || !info.dli_fname)
        return QString::fromLatin1(file);
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + u'/'
           + QString::fromLatin1(file);
}

bool openNetworkModule()
{
    static std::mutex mutex;
    static bool opened = false;
    static bool reported = false;
    std::lock_guard lock(mutex);
    if (opened)
        return true;
    // Loading it runs its registrations, which set the hooks.
    const QByteArray path = besideApp(ModuleFile).toLocal8Bit();
    if (dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) {
        opened = true;
        return true;
    }
    if (!reported) {
        reported = true;
        qCCritical(lcNetworkModule) << "the network is unavailable:" << dlerror();
    }
    return false;
}

} // namespace tovu
