#pragma once

// Icons of the till's tools and the device settings: the staff member's badge, the cash register
// and its actions, and the service screens.

#include "kit_icons.h"

namespace tovu::icons {

KitIcon badge();
KitIcon clock();
KitIcon pointOfSale();
KitIcon banknotes();
KitIcon moneyOff();
KitIcon clockLock();
KitIcon swapArrows();
KitIcon tray();
KitIcon givingHand();
KitIcon tools();
KitIcon blocked();
KitIcon printer();
KitIcon television();
KitIcon textFields();

} // namespace tovu::icons
