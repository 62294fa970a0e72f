/*
 * Decides which language the interface speaks and fills language-dependent texts. LocaleController
 * holds the current code: load picks it from the stored preference, the API region and the system
 * language, setLocale changes and stores it, and both emit changed only when the code really
 * differs. The free functions take a language code and work without the controller, except the
 * floorName overload that asks the LocaleScope of an object for it.
 */
#include "i18n.h"

#include "api_base.h"
#include "api_json.h"
#include "i18n/offline_ops_l10n.h"
#include "locale_scope.h"
#include "platform_plugins.h"

#include <QLocale>
#include <QLoggingCategory>

#include <boost/json.hpp>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcI18n, "tovu.i18n")

namespace tovu {
namespace {

// Points at the characters in the table without copying them; `i` must be a valid index.
QLatin1String codeAt(int i)
{
    const auto c = l10n::LanguageCodes[std::size_t(i)];
    return QLatin1String(c.data(), qsizetype(c.size()));
}

// Throws rather than returning null; setLocale catches this and logs a warning.
PreferenceStore &preferenceStore()
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    PreferenceStore *store = plugins ? plugins->preferences() : nullptr;
    if (!store)
        throw std::runtime_error("no preference store is registered");
    return *store;
}

// Null reads as an empty text and a string as its own characters; other kinds go through
// json::toText.
QString textForm(const boost::json::value &v)
{
    switch (v.kind()) {
    case boost::json::kind::null:
        return QString();
    case boost::json::kind::string:
        return json::qstr(v.get_string());
    default:
        return json::toText(v);
    }
}

} // namespace

const std::array<Language, l10n::LanguageCount> &languages()
{
    // Rows must follow the order of l10n::LanguageCodes: the names are matched to codes by
    // position, and isRightToLeft indexes this table with languageIndex.
    static const std::array<Language, l10n::LanguageCount> all{{
        {codeAt(0), QStringLiteral("Русский"), false},
        {codeAt(1), QStringLiteral("O'zbekcha"), false},
        {codeAt(2), QStringLiteral("English"), false},
        {codeAt(3), QStringLiteral("Español"), false},
        {codeAt(4), QStringLiteral("Português"), false},
        {codeAt(5), QStringLiteral("Türkçe"), false},
        {codeAt(6), QStringLiteral("العربية"), true},
        {codeAt(7), QStringLiteral("Bahasa Indonesia"), false},
        {codeAt(8), QStringLiteral("Tiếng Việt"), false},
        {codeAt(9), QStringLiteral("Français"), false},
    }};
    return all;
}

bool isSupportedLanguage(QStringView code)
{
    return l10n::languageIndex(code) >= 0;
}

bool isRightToLeft(QStringView code)
{
    const int i = l10n::languageIndex(code);
    // The sign test must come first, as a negative index cast to size_t would lie far outside the
    // table. Unknown codes therefore count as left to right.
    return i >= 0 && languages()[std::size_t(i)].rightToLeft;
}

Qt::LayoutDirection layoutDirectionFor(QStringView code)
{
    return isRightToLeft(code) ? Qt::RightToLeft : Qt::LeftToRight;
}

// Keeps what stands before the first "_", "-", "." or "@", in lower case: "pt_BR.UTF-8" gives
// "pt", and "in_ID" gives "in" and then "id". The result need not be a supported language.
QString canonicalLanguageCode(const QString &localeName)
{
    qsizetype end = 0;
    while (end < localeName.size() && localeName.at(end) != u'_' && localeName.at(end) != u'-'
           && localeName.at(end) != u'.' && localeName.at(end) != u'@')
        ++end;
    const QString code = localeName.left(end).toLower();
    // Withdrawn ISO 639 codes that platforms still report.
    static const std::pair<QLatin1String, QLatin1String> withdrawn[] = {
        {QLatin1String("in"), QLatin1String("id")},
        {QLatin1String("iw"), QLatin1String("he")},
        {QLatin1String("ji"), QLatin1String("yi")},
        {QLatin1String("jw"), QLatin1String("jv")},
        {QLatin1String("mo"), QLatin1String("ro")},
    };
    for (const auto &[old, current] : withdrawn)
        if (code == old)
            return current;
    return code;
}

// The empty SystemLanguage makes load fall back to platformLanguage.
LocaleController::LocaleController(QObject *parent)
    : LocaleController(SystemLanguage(), parent)
{}

LocaleController::LocaleController(SystemLanguage systemLanguage, QObject *parent)
    : QObject(parent)
    , m_systemLanguage(std::move(systemLanguage))
{}

const L &LocaleController::t() const
{
    // Looked up on each call, so the texts follow the current code.
    return generalL(m_code);
}

QString LocaleController::platformLanguage()
{
    return QLocale::system().name();
}

QCoro::Task<> LocaleController::load()
{
    // A fixed controller keeps its code; setLocale respects the same flag.
    if (m_fixed)
        co_return;
    const std::optional<QString> stored
        = preferenceStore().getString(QString::fromLatin1(LocalePreferenceKey));
    const QString system
        = canonicalLanguageCode(m_systemLanguage ? m_systemLanguage() : platformLanguage());
    QString chosen;
    // A stored code that is not supported is treated like none at all. In the home region the
    // system language then decides only between "uz" and "ru", so an English system gets "ru";
    // elsewhere an unsupported one such as "de" gets "en".
    if (stored && isSupportedLanguage(*stored))
        chosen = *stored;
    else if (apiBase() == homeRegionBase())
        chosen = system == u"uz" ? QStringLiteral("uz") : QStringLiteral("ru");
    else
        chosen = isSupportedLanguage(system) ? system : QStringLiteral("en");
    if (chosen != m_code) {
        m_code = chosen;
        emit changed();
    }
}

// The code is taken by value, so the coroutine owns its copy.
QCoro::Task<> LocaleController::setLocale(QString code)
{
    if (m_fixed || code == m_code || !isSupportedLanguage(code))
        co_return;
    // The switch is made and announced before storing, so a failing store costs only the memory of
    // the choice, not the switch itself.
    m_code = code;
    emit changed();
    try {
        PreferenceStore &store = preferenceStore();
        store.setString(QString::fromLatin1(LocalePreferenceKey), code);
        store.flush();
    } catch (const std::exception &e) {
        qCWarning(lcI18n) << "LocaleController.setLocale: the language could not be stored:"
                          << e.what();
    }
}

const CustomerDisplayL &customerDisplayStringsFor(const QString &languageCode)
{
    return customerDisplayL(languageCode);
}

const QString &pluralForm(
    QStringView code, qint64 n, const QString &one, const QString &few, const QString &many)
{
    // The negation is done unsigned because -n would overflow for the lowest qint64.
    const quint64 a = n < 0 ? quint64(0) - quint64(n) : quint64(n); // |n|, also of the lowest
    if (code == u"ru") {
        const quint64 ten = a % 10;
        const quint64 hundred = a % 100;
        // Russian goes by the last digit except for 11 to 14: 1 and 21 take `one`, 3 and 22 take
        // `few`, while 5, 11, 12 and 112 take `many`.
        if (ten == 1 && hundred != 11)
            return one;
        if (ten >= 2 && ten <= 4 && (hundred < 12 || hundred > 14))
            return few;
        return many;
    }
    if (code == u"en" || code == u"es")
        return a == 1 ? one : many;
    // Here 0 goes with the singular as well, unlike in English and Spanish above.
    if (code == u"pt" || code == u"fr")
        return a <= 1 ? one : many;
    // The remaining languages, and unknown codes, use `many` for any number.
    return many;
}

// Replaces every occurrence of a name in braces; a placeholder without a value stays in the text
// as it is.
QString fmt(const QString &text, const TextMap &values)
{
    QString result = text;
    for (const auto &[name, value] : values)
        result.replace(QString(QLatin1Char('{') + name + QLatin1Char('}')), value);
    return result;
}

QString floorName(const QObject *context, const boost::json::value &value)
{
    return floorName(LocaleScope::of(context)->code(), value);
}

// A value that is no object is the name itself. In an object the order is the asked language,
// Russian, then the first entry: {"ru": null, "en": "Hall"} asked for "uz" gives "Hall".
QString floorName(const QString &languageCode, const boost::json::value &value)
{
    if (!value.is_object())
        return textForm(value);
    const boost::json::object &names = value.get_object();
    if (names.empty())
        return QString();
    const auto entry = [&](const QString &code) -> const boost::json::value * {
        const QByteArray key = code.toUtf8();
        const boost::json::value *v
            = names.if_contains(std::string_view(key.constData(), std::size_t(key.size())));
        // A null entry counts as missing, so the search moves on to the next language.
        return v && !v->is_null() ? v : nullptr;
    };
    if (const auto *v = entry(languageCode))
        return textForm(*v);
    if (const auto *v = entry(QStringLiteral("ru")))
        return textForm(*v);
    // begin() is valid because the empty object has returned above.
    return textForm(names.begin()->value());
}

// Gives nullopt when "_kind" is absent, not a text or not one of the kinds below, leaving the
// fallback to the caller.
std::optional<QString> offlineOpTitle(const QString &languageCode, const boost::json::object &entry)
{
    const boost::json::value *kindValue = entry.if_contains("_kind");
    if (!kindValue || !kindValue->is_string())
        return std::nullopt;
    const std::string_view kind = kindValue->get_string();
    const OfflineOpsL &t = offlineOpsL(languageCode);
    // An absent member becomes an empty text, so the title has a gap instead of a bare
    // placeholder.
    const auto member = [&](std::string_view key) {
        const boost::json::value *v = entry.if_contains(key);
        return v ? textForm(*v) : QString();
    };
    if (kind == "move_item") {
        QString item;
        // The item's name may be a map of languages, hence floorName. If the item or its name is
        // missing, `item` stays empty and the title is still built.
        if (const boost::json::value *moved = entry.if_contains("item");
            moved && moved->is_object())
            if (const boost::json::value *name = moved->get_object().if_contains("name"))
                item = floorName(languageCode, *name);
        return fmt(t.moveItemTitle, {{QStringLiteral("item"), item}});
    }
    if (kind == "merge")
        return t.tablesMergedTitle;
    if (kind == "pay_guest")
        return fmt(t.guestPaymentTitle, {{QStringLiteral("n"), member("guest")}});
    if (kind == "cancel_order")
        return t.orderCancelledTitle;
    if (kind == "refund")
        return fmt(t.refundTitle, {{QStringLiteral("n"), member("number")}});
    if (kind == "open_shift")
        return t.shiftOpenedTitle;
    if (kind == "close_shift")
        return t.shiftClosedTitle;
    return std::nullopt;
}

} // namespace tovu
