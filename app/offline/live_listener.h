#pragma once

// Listening to the server's change events for one location. The listener itself (LiveRefresh)
// speaks HTTP and lives in the network module (network_module.h); screens and the offline store
// reach it through `makeLiveListener`, which opens the module only when it is called.

#include "offline_store.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace tovu {

template<typename T>
class NetworkHook;

// Runs a callback when a change is announced for its location and, as a fallback, on a polling
// timer. Creating one starts nothing.
class LiveListener
{
public:
    virtual ~LiveListener() = default;
    // Runs the callback at once, starts polling and connects.
    virtual void start() = 0;
    // For good: cancels the timers and closes the connection; no callback runs afterwards.
    virtual void stop() = 0;
};

// What the network module supplies: listeners for a location.
class LiveListenerMaker
{
public:
    virtual ~LiveListenerMaker() = default;
    virtual std::unique_ptr<LiveListener> make(QString locationId,
                                               std::function<void()> onChange,
                                               std::chrono::milliseconds fallback)
        = 0;
};
NetworkHook<LiveListenerMaker> &liveListenerHook();

// A listener for `locationId` that polls every `fallback` while no change stream is up. When the
// network module cannot be opened it only polls, as a listener whose stream never connects would.
std::unique_ptr<LiveListener> makeLiveListener(QString locationId,
                                               std::function<void()> onChange,
                                               std::chrono::milliseconds fallback
                                               = std::chrono::milliseconds(5000));

// The offline store's change listener: a live listener with the store's period, running the
// store's callback (which it starts without waiting; failures stay inside it). Making the factory
// opens nothing; the module is opened when the store first starts a listener.
StoreLiveListenerFactory liveRefreshListenerFactory();

} // namespace tovu
