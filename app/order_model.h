#pragma once

// The till's order model. So far it holds the client identifiers that orders, queued operations
// and offline shifts carry.

#include <QString>

namespace tovu {

// A random version-4 UUID from the system's secure generator, in lower-case hexadecimal grouped
// 8-4-4-4-12. Never fails.
QString newUuid();

} // namespace tovu
