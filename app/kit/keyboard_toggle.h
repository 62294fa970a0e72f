#pragma once

// The keyboard's toggle in the bottom bars, "Клавиатура" / "Скрыть". It reads and drives the
// keyboard only through its presence, so the bars that hold it stay below the keyboard.

#include <QMetaObject>
#include <QSize>
#include <QWidget>

namespace tovu {

class KeyboardToggleButton final : public QWidget
{
    Q_OBJECT
public:
    explicit KeyboardToggleButton(bool light = false, QWidget *parent = nullptr);
    ~KeyboardToggleButton() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The bar button, or none while nothing shows.
    QWidget *button() const;
    // Hidden while the keyboard host's floating toggle stands in for it (a dialog is over its
    // bar): one keyboard button on the screen, not two.
    void setStoodInFor(bool stoodInFor);

private:
    void rebuild();
    bool m_light;
    bool m_stoodInFor = false;
    QWidget *m_button = nullptr;
    QMetaObject::Connection m_keyboard;
};

} // namespace tovu
