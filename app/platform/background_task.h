#pragma once

// Tasks that nobody waits for: a tap's flow, a load started by a screen. A failure is logged and
// never reaches the event loop.

#include <QLoggingCategory>

#include <qcorotask.h>

namespace tovu {

// Starts `task` at once; a failure is logged under `category` as `what` and the error's text.
// `what` must outlive the task (a string literal).
void runInBackground(QCoro::Task<> task, const QLoggingCategory &category, const char *what);

} // namespace tovu
