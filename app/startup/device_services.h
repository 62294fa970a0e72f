#pragma once

#include <QString>

#include <qcorotask.h>

#include <functional>

namespace tovu {

class LanHubControl;

// Reads the device id and token, refreshes the token in the background, starts the location's
// store and waits until its cached state is loaded. Every way into a paired device ends here.
QCoro::Task<> startDeviceServices(QString locationId);

// The LAN hub that start-up starts: the process's one hub unless a source is set (tests hand in
// a hub on loopback, so that nothing is broadcast beyond this machine). An empty source restores
// the default. Null when there is none: the network module cannot be opened, or the source has
// none.
using LanHubSource = std::function<LanHubControl *()>;
void setLanHubSource(LanHubSource source);
LanHubControl *startupLanHub();

// Starts what runs whether or not the device is paired, without waiting for either: the update
// checker and the customer-display controller.
void startBackgroundServices();

} // namespace tovu
