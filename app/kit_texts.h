#pragma once

// The kit's texts and language, in one place until the text records and the locale controller
// land: one function per text, each taking the asking widget. Swapping this file for the records'
// lookups (L, KeyboardL) and LocaleScope is the whole change.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace tovu::kit_texts {

namespace detail {

struct LocaleState
{
    QString code = QStringLiteral("ru");
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
};

inline LocaleState &state()
{
    static LocaleState s;
    return s;
}

inline QString pick(const QWidget *, const QString &ru, const QString &en)
{
    return state().code == QLatin1String("en") ? en : ru;
}

} // namespace detail

// The ten interface languages, in menu order.
inline QStringList supportedCodes()
{
    return {QStringLiteral("ru"), QStringLiteral("uz"), QStringLiteral("en"), QStringLiteral("es"),
            QStringLiteral("pt"), QStringLiteral("tr"), QStringLiteral("ar"), QStringLiteral("id"),
            QStringLiteral("vi"), QStringLiteral("fr")};
}

// The current language code of the widget's locale scope.
inline QString localeCode(const QWidget *)
{
    return detail::state().code;
}

// The locale controller's setLocale: unchanged or unsupported codes do nothing.
inline void setLocale(const QWidget *, const QString &code)
{
    auto &s = detail::state();
    if (code == s.code || !supportedCodes().contains(code))
        return;
    s.code = code;
    auto listeners = s.listeners; // a listener may subscribe while we notify
    for (auto &[context, call] : listeners)
        if (context)
            call();
}

// Runs `onChange` whenever the language changes, for as long as `context` lives.
inline void onLocaleChange(QWidget *context, std::function<void()> onChange)
{
    auto &s = detail::state();
    std::erase_if(s.listeners, [](const auto &l) { return l.first.isNull(); });
    s.listeners.emplace_back(QPointer<QObject>(context), std::move(onChange));
}

// General record L.
inline QString cancel(const QWidget *w) { return detail::pick(w, QStringLiteral("Отмена"), QStringLiteral("Cancel")); }
inline QString back(const QWidget *w) { return detail::pick(w, QStringLiteral("Назад"), QStringLiteral("Back")); }
inline QString search(const QWidget *w) { return detail::pick(w, QStringLiteral("Поиск"), QStringLiteral("Search")); }
inline QString nothingFound(const QWidget *w) { return detail::pick(w, QStringLiteral("Ничего не найдено"), QStringLiteral("Nothing found")); }
inline QString lock(const QWidget *w) { return detail::pick(w, QStringLiteral("Заблокировать"), QStringLiteral("Lock")); }
inline QString hideKeyboard(const QWidget *w) { return detail::pick(w, QStringLiteral("Скрыть клавиатуру"), QStringLiteral("Hide keyboard")); }
inline QString onScreenKeyboard(const QWidget *w) { return detail::pick(w, QStringLiteral("Экранная клавиатура"), QStringLiteral("On-screen keyboard")); }

// Keyboard record KeyboardL.
inline QString keySpace(const QWidget *w) { return detail::pick(w, QStringLiteral("пробел"), QStringLiteral("space")); }
inline QString keyDone(const QWidget *w) { return detail::pick(w, QStringLiteral("Готово"), QStringLiteral("Done")); }
inline QString keyNext(const QWidget *w) { return detail::pick(w, QStringLiteral("Далее"), QStringLiteral("Next")); }
inline QString keySearch(const QWidget *w) { return detail::pick(w, QStringLiteral("Найти"), QStringLiteral("Search")); }
inline QString keyboardHide(const QWidget *w) { return detail::pick(w, QStringLiteral("Скрыть"), QStringLiteral("Hide")); }
inline QString keyboardShow(const QWidget *w) { return detail::pick(w, QStringLiteral("Клавиатура"), QStringLiteral("Keyboard")); }

} // namespace tovu::kit_texts
