#pragma once

// Pieces the menu-structure screens share: the help button's icon, the busy line under the title
// bar, the arrows and marks of their rows, and the "ru" label the office shows for the feed's
// names whatever the interface language.

#include "kit_icons.h"

#include <QWidget>

namespace tovu {

namespace menuStructureIcons {
// A question mark in a ring: the title bar's help button.
KitIcon help();
KitIcon up();
KitIcon down();
KitIcon edit();
KitIcon star();
} // namespace menuStructureIcons

// The thin line under the title bar while a request runs.
class MenuBusyLine final : public QWidget
{
public:
    explicit MenuBusyLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tovu
