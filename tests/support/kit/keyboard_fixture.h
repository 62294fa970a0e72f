#pragma once

// A window with the keyboard host around a navigator whose page holds one field of each kind.

#include "navigator.h"
#include "virtual_keyboard.h"

#include "printers.h"
#include "screen_host.h"
#include "test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovu::test {

class KeyboardFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    void TearDown() override;

    void focus(QWidget *w);

    void press(const QString &id);

    QPoint emptySpot() const;
    QPoint pushButtonCentre() const;

    FakePlugins plugins;
    // The keyboard host around the navigator, in a window of its own (a fresh keyboard).
    ScreenHost screen{{.size = {1000, 900}, .keyboardHost = true}};
    QWidget &window = *screen.window();
    Navigator *navigator = screen.navigator();
    VirtualKeyboardHost *host = screen.keyboardHost();
    QWidget *page = nullptr;
    QLineEdit *text = nullptr;
    QLineEdit *email = nullptr;
    QLineEdit *number = nullptr;
    QLineEdit *decimal = nullptr;
    QLineEdit *phone = nullptr;
    QPlainTextEdit *multi = nullptr;
    QLineEdit *noKeyboard = nullptr;
    QPushButton *pushButton = nullptr;
    KeyboardToggleButton *barToggle = nullptr;
    KeyboardTextToggle *textToggle = nullptr;
    int pushClicks = 0;
};

} // namespace tovu::test
