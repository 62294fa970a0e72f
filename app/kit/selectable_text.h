#pragma once

// Read-only text that the user can select and copy (a link, a server's long message), wrapped to
// the width.

#include <QColor>
#include <QLabel>
#include <QString>

namespace tovu {

// Shown as plain text, so markup in a server's message stays visible as it came. Mouse drags and
// the keyboard (Shift with the arrows, select-all) select; the platform's copy keys and the
// context menu copy. The text is the owner's.
class SelectableText final : public QLabel
{
    Q_OBJECT
public:
    SelectableText(const QString &text, double px, QColor color, QWidget *parent = nullptr);
};

} // namespace tovu
