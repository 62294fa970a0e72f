#pragma once

// The small parts the touch forms are laid out with, shared by the kit's pickers and editors and
// the till's forms.

#include "kit_modal.h"

#include <QMargins>
#include <QRgb>
#include <QString>

#include <qcorotask.h>

#include <functional>

class QLoggingCategory;
class QVBoxLayout;
class QWidget;

namespace tovu {

class KitText;

// Secondary text on the dark forms.
inline constexpr QRgb FormDimmed = 0x9EEBEBF5;

// A widget holding a column without spacing; `layout` receives the column.
QWidget *formColumn(QWidget *parent, QVBoxLayout **layout, QMargins margins = {});
// A wrapping line of secondary text.
KitText *dimLine(const QString &text, double px = 14);
// A form sheet's modal: titled, with a close button, at most `heightFactor` of the window high.
ModalOptions formSheetOptions(QString title, double heightFactor);

// Runs a flow started by a tap, keeping the flow (and what it captured) alive until it has ended;
// nothing it throws reaches the event loop, it is logged in `category`.
void launchFormFlow(std::function<QCoro::Task<void>()> flow, const QLoggingCategory &category);

} // namespace tovu
