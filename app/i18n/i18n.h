#pragma once

// The interface language: the ten languages, the app-wide LocaleController that holds the current
// one, and the helpers screens use with their text records (placeholder filling, multilingual
// names). A screen reads its texts through its record's lookup, e.g. `ordersL(this).title`, and
// rebuilds them on QEvent::LanguageChange (see locale_scope.h).

#include "i18n/customer_display_l10n.h"
#include "i18n/general_l10n.h"
#include "l10n_record.h"

#include <QObject>
#include <QString>

#include <optional>

#include <qcorotask.h>

#include <array>
#include <functional>

namespace boost::json {
class value;
class object;
} // namespace boost::json

namespace tovu {

// The preference key of the chosen language code.
inline constexpr char LocalePreferenceKey[] = "tovu.locale";

struct Language
{
    QLatin1String code;
    QString name; // as the language switcher shows it, the same in every interface language
    bool rightToLeft;
};

// The ten languages in their fixed order.
const std::array<Language, l10n::LanguageCount> &languages();
// True for the ten codes only ("ru" ... "fr", lower case).
bool isSupportedLanguage(QStringView code);
// The right-to-left languages: Arabic only.
bool isRightToLeft(QStringView code);
Qt::LayoutDirection layoutDirectionFor(QStringView code);

// The language part of a platform locale name ("en_US", "pt-BR", "in") in lower case, with a
// withdrawn code replaced by its current one ("in" -> "id", "iw" -> "he").
QString canonicalLanguageCode(const QString &localeName);

// The current interface language. The root view owns the one instance for the life of the
// program and hands it down through a LocaleScope; `code` is always one of the ten.
class LocaleController final : public QObject
{
    Q_OBJECT
public:
    // Gives the platform's language as a locale name or code; canonicalised by `load`.
    using SystemLanguage = std::function<QString()>;

    explicit LocaleController(QObject *parent = nullptr);
    explicit LocaleController(SystemLanguage systemLanguage, QObject *parent = nullptr);

    const QString &code() const { return m_code; }
    // The general record in the current language.
    const L &t() const;

    // Chooses the starting language: a stored supported code, else a default from the server
    // base and the system language. Never writes the preference store. Fails, leaving the
    // language as it was, when the store cannot be read.
    QCoro::Task<> load();
    // Switches to a supported code other than the current one: notifies at once, then stores
    // it. A failed write is logged; the language stays switched for this run.
    QCoro::Task<> setLocale(QString code);

    // The primary locale of the platform, e.g. "en_US".
    static QString platformLanguage();

signals:
    void changed();

private:
    friend class LocaleScope;
    QString m_code = QStringLiteral("ru");
    SystemLanguage m_systemLanguage;
    bool m_fixed = false; // the fallback of views outside every scope stays Russian
};

// The customer-facing window's texts in the language of its own settings (Russian for a code
// outside the ten). The general record by a given code is `generalL(code)`.
const CustomerDisplayL &customerDisplayStringsFor(const QString &languageCode);

// Fills placeholders: for each entry in order, every "{name}" in the text so far becomes the
// value. A placeholder without an entry stays as it is.
QString fmt(const QString &text, const TextMap &values);

// The form of a word counted by `n` in the language of the code: Russian takes `one` for 1, 21,
// 31 … (not 11), `few` for 2 to 4, 22 to 24 … (not 12 to 14) and `many` for the rest; English and
// Spanish take `one` for 1 alone, Portuguese and French for 0 and 1, and `many` otherwise; the
// other languages say the word alike after every number and take `many`.
const QString &pluralForm(
    QStringView code, qint64 n, const QString &one, const QString &few, const QString &many);

// The language code of a text record that its lookup by code gives (`ordersL(code)`), for a rule
// that needs the language when only the record is at hand; Russian when it is none of them.
template<typename Record>
QString recordLanguage(const Record &record, const Record &(*lookup)(const QString &))
{
    for (const auto &language : languages())
        if (&lookup(QString(language.code)) == &record)
            return QString(language.code);
    return QStringLiteral("ru");
}

// A name that may be multilingual, as the server sends it: for a map from language code to text,
// the entry of the current language, else the Russian one, else the first; for anything else its
// text form. Absent (null) and an empty map give an empty text.
QString floorName(const QObject *context, const boost::json::value &value);
// The same in the language of the given code.
QString floorName(const QString &languageCode, const boost::json::value &value);

// The one-line title of a queued or rejected outbox operation by its `_kind`, in the language of
// the code: a moved item, merged tables, a guest's payment, a cancelled order, a refund, a shift
// opened or closed. None for any other kind (a sale, cash, a bill close, a fired course).
std::optional<QString> offlineOpTitle(const QString &languageCode,
                                      const boost::json::object &entry);

} // namespace tovu
