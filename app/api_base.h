#pragma once

// The process-wide server base: the origin (scheme and host, no trailing slash) to which every
// operation's path is appended. Starts as the home-region base.

#include <QString>

namespace tovu {

QString homeRegionBase();
QString internationalBase();

QString apiBase();
void setApiBase(const QString &base);

} // namespace tovu
