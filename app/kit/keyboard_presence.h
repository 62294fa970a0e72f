#pragma once

// What the kit's frames know of the on-screen keyboard without depending on it: whether it is up,
// putting it away or bringing it up, whether its bar toggle has something to offer, and a signal
// when any of that changes. The keyboard registers itself as the current one; with none
// registered nothing is up, hiding and toggling do nothing and no toggle is offered.

#include <QObject>

class QWidget;

namespace tovu {

class KeyboardPresence final : public QObject
{
    Q_OBJECT
public:
    // What a keyboard answers and does for the frames.
    class Keyboard
    {
    public:
        virtual ~Keyboard();
        virtual bool visible() const = 0;
        virtual void hide() = 0;
        virtual void toggle() = 0;
        // Whether the bar toggle shows: the keyboard is in use and has a field or is up.
        virtual bool toggleOffered() const = 0;
    };

    // One for the process; it outlives every keyboard, so frames connect to it whenever they are
    // made.
    static KeyboardPresence *instance();

    bool visible() const;
    void hide();
    void toggle();
    bool toggleOffered() const;

    // The keyboard's side: it registers itself (none unregisters) and reports every change.
    void setCurrent(Keyboard *keyboard);
    Keyboard *current() const { return m_current; }
    void notifyChanged();

signals:
    void changed();

private:
    KeyboardPresence() = default;

    Keyboard *m_current = nullptr;
};

// Marks a widget as part of the edited field for tap-outside detection (panel, toggles).
void markKeyboardPart(QWidget *widget);
bool isKeyboardPart(const QWidget *widget);

} // namespace tovu
