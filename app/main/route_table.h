#pragma once

namespace tovu {

// Fills the route table with every feature's screens: the office-home tiles, the office home as
// the PIN's landing, the lock screen and the Orders button's way to the till. The program calls
// it once at start, before the first screen.
void installRouteTable();

} // namespace tovu
