/*
 * Keeps plug-ins in a list searched by key, short enough for a linear scan, and the process-wide
 * pointer to the current registry.
 */
#include "platform_plugins.h"

namespace tovu {
namespace {
// Not owned: whoever sets it must keep the registry alive.
PlatformPlugins *g_current = nullptr;
}

void PlatformPlugins::registerPlugin(std::unique_ptr<PlatformPlugin> plugin)
{
    if (!plugin)
        return;
    const QString k = plugin->key();
    for (auto &existing : m_plugins) {
        if (existing->key() == k) {
            // Replacing in place keeps the key's position, but destroys the old plug-in, so
            // pointers to it become invalid.
            existing = std::move(plugin);
            return;
        }
    }
    m_plugins.push_back(std::move(plugin));
}

PlatformPlugin *PlatformPlugins::byKey(const QString &key) const
{
    for (const auto &p : m_plugins)
        if (p->key() == key)
            return p.get();
    return nullptr;
}

QStringList PlatformPlugins::keys() const
{
    QStringList out;
    for (const auto &p : m_plugins)
        out << p->key();
    return out;
}

PlatformPlugins *PlatformPlugins::current()
{
    return g_current;
}

void PlatformPlugins::setCurrent(PlatformPlugins *plugins)
{
    g_current = plugins;
}

} // namespace tovu
