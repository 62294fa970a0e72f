#pragma once

// The till's dialogs. They are made for touch screens and share four building blocks: the keypad
// (a grid of large keys), the chip (a large selectable tile, chip.h in the kit), the primary button
// pinned at the foot of every till dialog (primary_button.h in the kit), and the number pad. Every
// dialog returns its result as a task and gives nothing when it is closed without confirming.

#include "chip.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "primary_button.h"
#include "theme.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

// A grid of three columns of large keys. It keeps no state: every tap plays the click sound and
// then hands the key's text to the handler, which decides what it means.
class Keypad final : public QWidget
{
    Q_OBJECT
public:
    Keypad(std::function<void(const QString &key)> onKey,
           QStringList keys,
           double keyHeight = 64,
           double gap = 8,
           QWidget *parent = nullptr);

    const QStringList &keys() const { return m_keys; }
    // The key's button (tests and renders); none for an unknown key.
    QAbstractButton *keyButton(const QString &key) const;
    // The height of every key; a dialog short of room lowers it.
    int keyHeight() const;
    void setKeyHeight(int height);
    // The rows of keys.
    int rowCount() const { return int((m_keys.size() + 2) / 3); }

    // The layout shared by the payment, prepayment and number pads.
    static QStringList digitKeys();

private:
    QStringList m_keys;
    QList<QAbstractButton *> m_buttons;
};

// The number pad's typing: the first key replaces the initial value, at most nine digits, a lone
// "0" is replaced by the next digit.
struct NumberPadState
{
    QString v;
    bool fresh = true;

    explicit NumberPadState(std::optional<qint64> initial = std::nullopt);
    void key(const QString &key);
    std::optional<qint64> value() const;
    bool ok(qint64 min, qint64 max) const;
};

// The number pad's content, opened by pickNumber.
class NumberPad final : public QWidget
{
    Q_OBJECT
public:
    NumberPad(std::optional<qint64> initial, qint64 min, qint64 max, QWidget *parent = nullptr);

    const NumberPadState &state() const { return m_state; }
    Keypad *keypad() const { return m_keypad; }
    KitButton *doneButton() const { return m_done; }
    QString shownValue() const;

private:
    void key(const QString &key);
    void rebuild();

    NumberPadState m_state;
    qint64 m_min;
    qint64 m_max;
    KitText *m_value = nullptr;
    Keypad *m_keypad = nullptr;
    KitButton *m_done = nullptr;
};

// Asks for one whole number from min to max with a keypad.
QCoro::Task<std::optional<qint64>> pickNumber(QWidget *context,
                                              QString title,
                                              std::optional<qint64> initial = std::nullopt,
                                              qint64 min = 0,
                                              qint64 max = 999999999);

} // namespace tovu
