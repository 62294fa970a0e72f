#pragma once

// One screen's window, as the program's root view holds a screen: a navigator (inside the virtual
// keyboard's host when asked), a language scope over it with a language switch, and a toast host.
// The virtual keyboard is fresh when the host is made and again when it goes.

#include "navigator.h"
#include "test_support.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tovu {
class ToastHost;
class VirtualKeyboardHost;
} // namespace tovu

namespace tovu::test {

class ScreenHost final
{
public:
    struct Options
    {
        QSize size{1280, 800};
        // The scope's language ("ru" is the program's fallback).
        QString language = QStringLiteral("ru");
        // The navigator inside a virtual keyboard host, in a window of its own (as in the
        // program); otherwise the navigator is the window.
        bool keyboardHost = false;
        // The window's layout direction; left to right unless given.
        std::optional<Qt::LayoutDirection> direction;
        // Money and quantities formatted in the scope's language, as the root view has them,
        // for as long as the host lives.
        bool formatsInItsLanguage = false;
    };

    ScreenHost();
    explicit ScreenHost(Options options);
    ~ScreenHost();
    ScreenHost(const ScreenHost &) = delete;
    ScreenHost &operator=(const ScreenHost &) = delete;

    // The top-level widget: the navigator itself, or the keyboard host's window.
    QWidget *window() const { return m_window.get(); }
    Navigator *navigator() const { return m_navigator; }
    VirtualKeyboardHost *keyboardHost() const { return m_keyboardHost; }
    ToastHost *toasts() const { return m_toasts; }
    LocaleController *locale() const { return m_language->controller(); }

    // Switches the language and waits until the widgets below have been told.
    void setLanguage(const QString &code);
    // Sets the root page (when given), shows the window, makes it the active window and lets it
    // lay out.
    void show(QWidget *root = nullptr);

    // The first widget of type W in the top modal (with the object name when given).
    template<typename W = QWidget>
    W *inModal(const QString &name = {}) const
    {
        QWidget *layer = m_navigator->topModal();
        return layer ? layer->findChild<W *>(name) : nullptr;
    }

private:
    std::unique_ptr<QWidget> m_window;
    Navigator *m_navigator = nullptr;
    VirtualKeyboardHost *m_keyboardHost = nullptr;
    ToastHost *m_toasts = nullptr;
    std::unique_ptr<TestLanguageScope> m_language;
    bool m_formats = false;
};

} // namespace tovu::test
