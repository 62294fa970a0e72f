#pragma once

// The touch forms' date and time pickers: each step alone, and the date then the time.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace tovu {

// The calendar in the scope's language, offering `first` to `last`, starting at `initial`; the
// chosen date, or none when dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context,
                                           QDate initial,
                                           QDate first,
                                           QDate last);

// The hour and minute picker starting at `initial` (seconds dropped); the chosen time at whole
// minutes, or none when dismissed.
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial);

// The date picker (from `daysBack` days before today to `daysAhead` days after it: yesterday to a
// year ahead unless given), then the time picker; the local date-time at whole minutes, or none
// when either is dismissed.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget *context,
                                                   QDateTime initial,
                                                   int daysBack = 1,
                                                   int daysAhead = 365);

} // namespace tovu
