#pragma once

class QWidget;

namespace tovu {

class LocaleController;

// Keeps the layout direction of `root` (and so of every widget below it that does not set its
// own) right to left while the controller's language is written right to left, switching at once
// when the language changes.
void followTextDirection(QWidget *root, LocaleController *controller);

} // namespace tovu
