#pragma once

// What the finance screens share in their frame.

class QWidget;

namespace tovu {

// Puts `next` in the place of `old` in the host's layout (appends it when there is no old one);
// the old one goes at the next turn of the event loop, so a handler running inside it can end.
void showInstead(QWidget *host, QWidget *old, QWidget *next);

} // namespace tovu
