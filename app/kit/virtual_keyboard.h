#pragma once

// The on-screen keyboard: one app-wide object that follows the focused text field and edits it as
// a typing user would (so the field's validators and input formatters run), the host that places
// the key panel under the app, and the toggles that open and close it by hand (the bar toggle,
// which the bars below the keyboard hold, is in keyboard_toggle.h).

#include "keyboard_presence.h"
#include "keyboard_toggle.h"
#include "kit_bar_button.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace tovu {

enum class KeyboardMode { Auto = 0, Always = 1, Off = 2 };

// What a field tells the keyboard about itself.
struct InputConfiguration
{
    enum class Type { Text, Multiline, Number, Phone, Email, Url, VisiblePassword, None };
    enum class Action { Unspecified, Done, Next, Search, Go, Send, Newline };
    Type type = Type::Text;
    bool decimal = false;
    bool signedNumber = false;
    Action action = Action::Unspecified;

    bool operator==(const InputConfiguration &) const = default;
};

// A field's text and selection; -1 marks "no selection".
struct KeyboardEditingValue
{
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;

    bool operator==(const KeyboardEditingValue &) const = default;
};

// Marks how a field wants to be typed into. Fields without marks are read from their input hints
// (digits, formatted numbers, dialable characters, e-mail, URL, latin-only, multi-line).
void setKeyboardInputType(QWidget *field,
                          InputConfiguration::Type type,
                          bool decimal = false,
                          bool signedNumber = false);
void setKeyboardInputAction(QWidget *field, InputConfiguration::Action action);
InputConfiguration keyboardConfigurationOf(const QWidget *field);
// A not read-only line edit, plain-text edit or text edit.
bool isEditableTextField(const QWidget *widget);
// Registers itself as the current keyboard of the presence and reports its changes there.
class VirtualKeyboard final : public QObject, public KeyboardPresence::Keyboard
{
    Q_OBJECT
public:
    enum class Letters { Ru, Uz, En };
    enum class Layout { Text, Number, Phone };

    static VirtualKeyboard *instance();
    // A fresh instance for tests (the old one is destroyed).
    static void resetForTests();

    KeyboardMode mode() const { return m_mode; }
    bool visible() const override { return m_visible; }
    bool physicalKeyboardUsed() const { return m_physicalKeyboardUsed; }
    bool installed() const { return m_installed; }
    QWidget *client() const { return m_client; }
    std::optional<InputConfiguration> configuration() const { return m_configuration; }
    KeyboardEditingValue value() const { return m_value; }
    Letters letters() const { return m_lang; }
    bool shift() const { return m_shift; }
    bool capsLock() const { return m_capsLock; }
    bool symbols() const { return m_symbols; }

    bool latinOnly() const;
    bool multiline() const;
    bool decimal() const;
    Layout layout() const;
    // The label of the action key in the language of `context`.
    QString actionLabel(const QWidget *context) const;

    // Reads the stored mode, starts watching physical keys, installs itself. Called once at start.
    QCoro::Task<> load();
    QCoro::Task<> setMode(KeyboardMode mode);
    void toggle() override;
    void show();
    void hide() override;
    bool toggleOffered() const override;

    // The text-input-control operations: the focus tracking calls them for the focused field.
    void attach(QWidget *field, InputConfiguration configuration);
    void detach(QWidget *field);
    void updateConfig(InputConfiguration configuration);
    void setEditingState(KeyboardEditingValue value);

    // The editing operations of the keys.
    void insertText(const QString &text);
    void backspace();
    void performAction();
    void tapShift();
    // A letter key: the letter (upper-cased while shift is on), then shift goes off unless caps
    // lock holds it; notifies.
    void typeLetter(const QString &letter);
    // The shift key: tapShift, then notify.
    void pressShift();
    void toggleSymbols();
    void nextLetters();

    // Test knob: the clock of the shift double tap, in microseconds (none: the steady clock).
    static void setClockForTests(std::function<qint64()> nowMicros);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VirtualKeyboard();
    ~VirtualKeyboard() override;
    void install();
    void notify();
    void send(const KeyboardEditingValue &value);
    void ensureFieldVisible();
    void onFocusChanged(QWidget *old, QWidget *now);
    void syncFromClient();
    void sendKey(int key);

    KeyboardMode m_mode = KeyboardMode::Auto;
    bool m_visible = false;
    bool m_physicalKeyboardUsed = false;
    bool m_installed = false;
    QPointer<QWidget> m_client;
    std::optional<InputConfiguration> m_configuration;
    KeyboardEditingValue m_value;
    Letters m_lang = Letters::Ru;
    bool m_shift = false;
    bool m_capsLock = false;
    std::optional<qint64> m_lastShiftTap;
    bool m_symbols = false;
    bool m_hardwareWatch = false;
    bool m_sendingKey = false;
    // Set while a finger touches outside the field with the panel shown: the field keeps the focus.
    bool m_keepFocusTouch = false;
    QMetaObject::Connection m_focusConnection;
    QList<QMetaObject::Connection> m_clientConnections;

    friend class VirtualKeyboardHost;
};

// A text button that opens and closes the keyboard, shown whenever the mode is not off.
class KeyboardTextToggle final : public PressInk
{
    Q_OBJECT
public:
    explicit KeyboardTextToggle(QColor color, QWidget *parent = nullptr);
    ~KeyboardTextToggle() override;
    QSize sizeHint() const override;
    QString label() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QColor m_color;
    QMetaObject::Connection m_keyboard;
};

class KeyboardPanel;

// Key repetition timings (the toolkit's long-press time, the wait before repeating, the period).
struct KeyRepeatTimings
{
    std::chrono::milliseconds longPress{500};
    std::chrono::milliseconds delay{450};
    std::chrono::milliseconds interval{60};
};
void setKeyRepeatTimings(KeyRepeatTimings timings);
KeyRepeatTimings keyRepeatTimings();

// Places the key panel under the app and shrinks the app above it; shows the floating toggle in
// dialogs; keeps the focus in the field when a finger touches elsewhere while the panel is shown.
class VirtualKeyboardHost final : public QWidget
{
    Q_OBJECT
public:
    explicit VirtualKeyboardHost(QWidget *app, QWidget *parent = nullptr);
    ~VirtualKeyboardHost() override;

    // The app's area above the panel (the window that kit views measure against).
    QWidget *appArea() const { return m_appArea; }
    KeyboardPanel *panel() const { return m_panel; }
    // The floating toggle over dialogs, or none while hidden.
    QWidget *floatingToggle() const;
    bool floatingToggleShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeFloating();

    QWidget *m_appArea = nullptr;
    KeyboardPanel *m_panel = nullptr;
    QWidget *m_floating = nullptr;
    QMetaObject::Connection m_keyboard;
    QMetaObject::Connection m_focus;
};

// The key panel: a number or phone pad, or the full keyboard with its letter layouts.
class KeyboardPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit KeyboardPanel(QWidget *parent = nullptr);
    ~KeyboardPanel() override;
    static constexpr int Height = 296;

    // The key with this id: a label ("q", "ABC", "0"), or "shift", "backspace", "hide", "space",
    // "return", "action", "lang", "page". None when the current key set has no such key.
    QWidget *key(const QString &id) const;
    QStringList keyIds() const;
    // The labels of the letter rows 1 to 3 as shown.
    QList<QStringList> letterRows() const;
    bool isNumberPad() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();

    QWidget *m_keys = nullptr;
    QString m_structure;
    bool m_rebuildPending = false;
    QMetaObject::Connection m_keyboard;
};

} // namespace tovu
