#pragma once

// The primary button pinned at the foot of a touch dialog.

#include "kit_widgets.h"
#include "theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace tovu {

struct PrimaryButtonOptions
{
    QColor color = rgba(palette::ActionBlue);
    double height = 60;
};

// The full-width confirm button of a till dialog. Without an action it is grey and does nothing.
KitButton *primaryButton(QString label,
                         std::function<void()> action,
                         PrimaryButtonOptions options = {},
                         QWidget *parent = nullptr);
// Gives the button its action (enabled) or takes it away (disabled, grey).
void setPrimaryAction(KitButton *button,
                      std::function<void()> action,
                      PrimaryButtonOptions options = {});

} // namespace tovu
