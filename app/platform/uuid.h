#pragma once

#include <QString>

namespace tovu {

// A random version-4 UUID from the system's secure generator, in lower-case hexadecimal grouped
// 8-4-4-4-12. Never fails.
QString newUuid();

} // namespace tovu
