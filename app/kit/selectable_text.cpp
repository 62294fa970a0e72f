#include "selectable_text.h"

#include "theme.h"

namespace tovu {

SelectableText::SelectableText(const QString &text, double px, QColor color, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A tap focuses it too, so the copy keys reach it right after a selection with the mouse.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
    setFont(kitFont(this, px));
    watchKitScope(this, [this, px] { setFont(kitFont(this, px)); });
}

} // namespace tovu
