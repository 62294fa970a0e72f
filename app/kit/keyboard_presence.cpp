/*
 * Forwards the frames' questions and requests to the registered keyboard, with a null check in
 * front of each call, and marks widgets as belonging to the keyboard through a dynamic property.
 */
#include "keyboard_presence.h"

#include <QWidget>

namespace tovu {

KeyboardPresence::Keyboard::~Keyboard() = default;

KeyboardPresence *KeyboardPresence::instance()
{
    // Allocated once and not deleted, so it is still there for objects destroyed late at exit.
    static KeyboardPresence *presence = new KeyboardPresence;
    return presence;
}

bool KeyboardPresence::visible() const
{
    return m_current && m_current->visible();
}

void KeyboardPresence::hide()
{
    if (m_current)
        m_current->hide();
}

void KeyboardPresence::toggle()
{
    if (m_current)
        m_current->toggle();
}

bool KeyboardPresence::toggleOffered() const
{
    return m_current && m_current->toggleOffered();
}

void KeyboardPresence::setCurrent(Keyboard *keyboard)
{
    m_current = keyboard;
}

void KeyboardPresence::notifyChanged()
{
    emit changed();
}

void markKeyboardPart(QWidget *widget)
{
    widget->setProperty("tovuKeyboardPart", true);
}

// A mark on a container covers all its descendants, because the search climbs the parents.
bool isKeyboardPart(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property("tovuKeyboardPart").toBool())
            return true;
    return false;
}

} // namespace tovu
