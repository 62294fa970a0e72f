/*
 * Wraps a bar button that shows or hides with the keyboard's state. A press goes to the shared
 * presence, and the presence's change signal comes back into rebuild(), which sets icon, label,
 * tint and visibility together. Kit scope changes and setStoodInFor lead to the same method, so
 * the look is decided in one place.
 */
#include "keyboard_toggle.h"

#include "keyboard_presence.h"
#include "kit_bar_button.h"
#include "kit_icons.h"
#include "kit_texts.h"
#include "theme.h"

#include <QHBoxLayout>

namespace tovu {

KeyboardToggleButton::KeyboardToggleButton(bool light, QWidget *parent)
    : QWidget(parent)
    , m_light(light)
{
    setObjectName(QStringLiteral("tovuKeyboardToggle"));
    // Marked so that a tap on the toggle counts as a tap inside the edited field.
    markKeyboardPart(this);
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    BarButton::Options options;
    options.light = light;
    options.onPressed = [] {
        KeyboardPresence::instance()->toggle();
    };
    auto *button = new BarButton(icons::keyboard(), kit_texts::keyboardShow(this), options, this);
    m_button = button;
    l->addWidget(button);
    m_keyboard = connect(KeyboardPresence::instance(),
                         &KeyboardPresence::changed,
                         this,
                         &KeyboardToggleButton::rebuild);
    watchKitScope(this, [this] { rebuild(); });
    rebuild();
}

KeyboardToggleButton::~KeyboardToggleButton()
{
    // Cut before the members go, so a change reported during destruction cannot reach rebuild().
    QObject::disconnect(m_keyboard);
}

QWidget *KeyboardToggleButton::button() const
{
    // isHidden() tells whether the button itself was hidden; isVisible() would also be false while
    // the bar around it is not on screen.
    return m_button->isHidden() ? nullptr : m_button;
}

void KeyboardToggleButton::rebuild()
{
    const KeyboardPresence *keyboard = KeyboardPresence::instance();
    auto *button = static_cast<BarButton *>(m_button);
    if (!keyboard->toggleOffered() || m_stoodInFor) {
        button->hide();
    } else {
        // Updated in place: this may run inside the button's own press.
        const bool shown = keyboard->visible();
        button->setIcon(shown ? icons::keyboardHide() : icons::keyboard());
        button->setLabel(shown ? kit_texts::keyboardHide(this) : kit_texts::keyboardShow(this));
        button->setSelected(shown);
        button->show();
    }
    // The size hints drop to zero while the button is hidden, so the bar has to measure this
    // widget again.
    updateGeometry();
}

void KeyboardToggleButton::setStoodInFor(bool stoodInFor)
{
    if (stoodInFor == m_stoodInFor)
        return;
    m_stoodInFor = stoodInFor;
    rebuild();
}

QSize KeyboardToggleButton::sizeHint() const
{
    return m_button->isHidden() ? QSize(0, 0) : m_button->sizeHint();
}

QSize KeyboardToggleButton::minimumSizeHint() const
{
    return m_button->isHidden() ? QSize(0, 0) : m_button->minimumSizeHint();
}

} // namespace tovu
