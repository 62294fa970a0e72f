#pragma once

// The kit's texts and language: one function per text, each taking the asking widget, read from the
// text records (L, KeyboardL) in the language of the widget's locale scope.

#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/keyboard_l10n.h"
#include "locale_scope.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

namespace tovu::kit_texts {

namespace detail {

// Calls its function when the language of the widget's scope changes (the scope sends
// QEvent::LanguageChange to every widget under it).
class LanguageChangeWatcher final : public QObject
{
public:
    LanguageChangeWatcher(QObject *watched, std::function<void()> onChange)
        : QObject(watched)
        , m_onChange(std::move(onChange))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange && m_onChange)
            m_onChange();
        return false;
    }

private:
    std::function<void()> m_onChange;
};

} // namespace detail

// The ten interface languages, in menu order.
inline QStringList supportedCodes()
{
    QStringList out;
    for (const auto &language : languages())
        out << QString(language.code);
    return out;
}

// The current language code of the widget's locale scope.
inline QString localeCode(const QWidget *w)
{
    return LocaleScope::codeOf(w);
}

// The scope's setLocale, not awaited: unchanged or unsupported codes do nothing.
inline void setLocale(const QWidget *w, const QString &code)
{
    LocaleController *controller = LocaleScope::of(w);
    if (!controller || !isSupportedLanguage(code))
        return;
    [](QPointer<LocaleController> c, QString language) -> QCoro::Task<> {
        try {
            if (c)
                co_await c->setLocale(language);
        } catch (...) {
            // a failed write of the choice is logged by the controller; the screen carries on
        }
    }(controller, code);
}

// Runs `onChange` whenever the language of the context's scope changes, for as long as it lives.
inline void onLocaleChange(QWidget *context, std::function<void()> onChange)
{
    new detail::LanguageChangeWatcher(context, std::move(onChange));
}

// General record L.
inline QString cancel(const QWidget *w)
{
    return generalL(w).cancel;
}
inline QString back(const QWidget *w)
{
    return generalL(w).back;
}
inline QString search(const QWidget *w)
{
    return generalL(w).search;
}
inline QString nothingFound(const QWidget *w)
{
    return generalL(w).nothingFound;
}
inline QString lock(const QWidget *w)
{
    return generalL(w).lock;
}
inline QString hideKeyboard(const QWidget *w)
{
    return generalL(w).hideKeyboard;
}
inline QString onScreenKeyboard(const QWidget *w)
{
    return generalL(w).onScreenKeyboard;
}

// Keyboard record KeyboardL.
inline QString keySpace(const QWidget *w)
{
    return keyboardL(w).space;
}
inline QString keyDone(const QWidget *w)
{
    return keyboardL(w).done;
}
inline QString keyNext(const QWidget *w)
{
    return keyboardL(w).next;
}
inline QString keySearch(const QWidget *w)
{
    return keyboardL(w).search;
}
inline QString keyboardHide(const QWidget *w)
{
    return keyboardL(w).hide;
}
inline QString keyboardShow(const QWidget *w)
{
    return keyboardL(w).keyboard;
}

} // namespace tovu::kit_texts
