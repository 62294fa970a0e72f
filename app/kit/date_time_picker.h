#pragma once

// The touch forms' date-time picker: the date, then the time.

#include <QDateTime>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace tovu {

// The date picker (from yesterday to a year ahead), then the time picker; the local date-time at
// whole minutes, or none when either is dismissed.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget *context, QDateTime initial);

} // namespace tovu
