#pragma once

// The multi-window facility without processes, for the customer display's tests.

#include "method_channel.h"
#include "platform_plugins.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace tovu::test {

// The multi-window facility without processes: windows are entries, closing removes them.
class FakeMultiWindow final : public MultiWindow
{
public:
    bool createWindow(const QString &windowId, const QStringList &extraArgs) override
    {
        created.append(windowId);
        if (!isWindowOpen(windowId))
            open.append(WindowEntry{windowId, extraArgs});
        changed();
        return true;
    }
    bool isWindowOpen(const QString &windowId) const override
    {
        return std::any_of(
            open.begin(), open.end(), [&](const WindowEntry &w) { return w.id == windowId; });
    }
    void closeWindow(const QString &windowId) override
    {
        closed.append(windowId);
        endWindow(windowId);
    }
    MethodChannel *channel(const QString &name) override
    {
        auto &ch = channels[name];
        if (!ch)
            ch = std::make_unique<MethodChannel>(name);
        return ch.get();
    }
    QList<WindowEntry> windows() const override { return open; }
    void onWindowsChanged(std::function<void()> handler) override { changed = std::move(handler); }

    // A window that ends by itself (the guest's window closed, the process died).
    void endWindow(const QString &windowId)
    {
        open.removeIf([&](const WindowEntry &w) { return w.id == windowId; });
        if (changed)
            changed();
    }

    QList<WindowEntry> open;
    QStringList created;
    QStringList closed;
    std::function<void()> changed = [] {
    };
    std::map<QString, std::unique_ptr<MethodChannel>> channels;
};

} // namespace tovu::test
