/*
 * Sets up a shown, active window in which the keyboard host wraps a navigator, so tests can focus
 * a field and click keys as a user would. SetUp resets the shared keyboard state, builds the page
 * and the host, drops the initial focus and then loads the keyboard. Tests then call focus()
 * before press(), because press() looks its key up on the host's panel. The keyboard, its clock
 * and the repeat timings are shared between tests, so they are reset around each one.
 */
#pragma once

// A window with the keyboard host around a navigator whose page holds one field of each kind.

#include "navigator.h"
#include "virtual_keyboard.h"

#include "printers.h"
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
    void SetUp() override
    {
        VirtualKeyboard::resetForTests();
        setKeyRepeatTimings({});
        window.resize(1000, 900);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        page = new QWidget;
        auto *l = new QVBoxLayout(page);
        text = new QLineEdit;
        email = new QLineEdit;
        email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        number = new QLineEdit;
        // The input type is given in two ways across these fields: directly through
        // setKeyboardInputType, or through Qt's input method hints. Tests can thus cover both
        // routes.
        setKeyboardInputType(number, InputConfiguration::Type::Number);
        decimal = new QLineEdit;
        decimal->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        phone = new QLineEdit;
        phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        multi = new QPlainTextEdit;
        multi->setFixedHeight(60);
        noKeyboard = new QLineEdit;
        setKeyboardInputType(noKeyboard, InputConfiguration::Type::None);
        pushButton = new QPushButton(QStringLiteral("Тык"));
        QObject::connect(pushButton, &QPushButton::clicked, [this] { ++pushClicks; });
        barToggle = new KeyboardToggleButton(false);
        textToggle = new KeyboardTextToggle(QColor::fromRgba(0xFF6B6B70));
        for (QWidget *w : std::initializer_list<QWidget *>{text, email, number, decimal, phone,
                                                           multi, noKeyboard, pushButton,
                                                           barToggle, textToggle})
            l->addWidget(w);
        l->addStretch(1);
        navigator->setRoot(page);
        host = new VirtualKeyboardHost(navigator);
        layout->addWidget(host);
        window.show();
        // Qt reports a focus widget for the active window only, so the window is activated before
        // focus is looked at.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        // Showing the window may already focus a field. Clearing that lets each test start with
        // nothing focused.
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        test::await(VirtualKeyboard::instance()->load());
    }

    void TearDown() override
    {
        setKeyRepeatTimings({});
        VirtualKeyboard::setClockForTests(nullptr);
    }

    void focus(QWidget *w)
    {
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    void press(const QString &id)
    {
        // A missing key fails with its id. The ASSERT leaves only this helper, so the calling test
        // goes on to its next line.
        QWidget *key = host->panel()->key(id);
        ASSERT_NE(key, nullptr) << id.toStdString();
        QTest::mouseClick(key, Qt::LeftButton);
        QApplication::processEvents();
    }

    QPoint emptySpot() const
    {
        // The stretch added last in the page's layout takes the spare height, so a point 10 pixels
        // above the page's bottom edge lies below the fields.
        return page->mapTo(&window, QPoint(page->width() / 2, page->height() - 10));
    }
    QPoint pushButtonCentre() const
    {
        return pushButton->mapTo(&window, pushButton->rect().center());
    }

    // First among the members, so it is built before the window and destroyed after the window and
    // its children.
    FakePlugins plugins;
    QWidget window;
    Navigator *navigator = nullptr;
    VirtualKeyboardHost *host = nullptr;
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
