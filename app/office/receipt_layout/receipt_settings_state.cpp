/*
 * Keeps one receipt settings object from load to save and tells its views by signals when to
 * redraw. Switches, choices and the logo address are written straight into that object, while
 * typed texts and footer variants wait in separate members until save() merges them in. load() has
 * to succeed first: without settings the setters of the object do nothing and the getters give
 * defaults. The three calls are coroutines that may outlive this QObject, so after waiting they
 * check a QPointer before touching a member. A successful load or save announces a new baseline
 * for the unsaved-changes guard.
 */
#include "receipt_settings_state.h"

#include "api_base.h"
#include "api_json.h"
#include "api_office.h"
#include "api_transport.h"
#include "i18n/receipt_settings_l10n.h"
#include "menu_editor.h"
#include "office_form.h"
#include "offline_store.h"
#include "platform_plugins.h"
#include "printer.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

Q_LOGGING_CATEGORY(lcReceiptSettings, "tovu.office.receipt")

namespace tovu {

using boost::json::object;
using boost::json::value;

namespace {

// Indexed by the number of the Field, so the order must match the enum: Field::TaxId is 2 and
// reaches "inn". A key out of place would load and save one text under another's name.
constexpr std::array<const char *, ReceiptSettingsState::FieldCount> FieldKeys{
    "headerText", "legalName", "inn", "promoQrUrl", "promoQrText", "footerText"};

// Keys sent trimmed of surrounding blanks; the others go as typed.
bool trimmedOnSave(ReceiptSettingsState::Field field)
{
    using F = ReceiptSettingsState::Field;
    return field == F::LegalName || field == F::TaxId || field == F::PromoQrUrl;
}

// The answer's `settings`; an answer without that object is a failure like no answer at all.
object settingsOf(const object &answer)
{
    const auto it = answer.find("settings");
    // This is no ApiRejected, so failureText() finds no server text for it and the callers show
    // their own message.
    if (it == answer.end() || !it->value().is_object())
        throw std::runtime_error("answer without settings");
    // Returns a copy, so the answer stays whole and load() can still read "orgLogo" from it
    // afterwards.
    return it->value().get_object();
}

} // namespace

ReceiptSettingsState::ReceiptSettingsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_sync([]() -> QCoro::Task<> { co_await OfflineStore::instance().syncNow(); })
{
    m_savedTimer.setSingleShot(true);
    // Runs when the time started by save() is over and takes the "Saved" mark away again.
    connect(&m_savedTimer, &QTimer::timeout, this, [this] {
        m_saved = false;
        emit changed();
    });
}

void ReceiptSettingsState::setBusy(bool busy)
{
    // Emits even when the value stays the same. The calls end with setBusy(false) and rely on this
    // signal to show their other results as well.
    m_busy = busy;
    emit changed();
}

// Gives the server's own words for a rejected call and an empty string for any other failure,
// which is logged if it is a std::exception. Callers take empty as the sign to use their own
// message.
QString ReceiptSettingsState::failureText(const std::exception_ptr &failure) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiRejected &e) {
        return e.text();
    } catch (const std::exception &e) {
        qCInfo(lcReceiptSettings) << "receipt settings call failed:" << e.what();
    } catch (...) {
    }
    return {};
}

// ---- switches and choices

bool ReceiptSettingsState::flag(const char *key) const
{
    return m_settings ? json::boolOr(*m_settings, key, true) : true;
}

void ReceiptSettingsState::setFlag(const char *key, bool on)
{
    setChoice(key, on);
}

void ReceiptSettingsState::setChoice(const char *key, boost::json::value v)
{
    // Before the first successful load there is nothing to edit, so the choice is dropped without
    // a signal.
    if (!m_settings)
        return;
    (*m_settings)[key] = std::move(v);
    emit previewChanged();
    emit changed();
}

QString ReceiptSettingsState::language() const
{
    const std::optional<QString> code
        = m_settings ? menuText(*m_settings, "language") : std::nullopt;
    return code.value_or(QStringLiteral("ru"));
}

void ReceiptSettingsState::setLanguage(const QString &code)
{
    setChoice("language", json::jstr(code));
}

int ReceiptSettingsState::vatChoice() const
{
    if (!m_settings)
        return 12;
    const auto it = m_settings->find("vatPercent");
    const std::optional<double> n
        = json::finiteNumber(it == m_settings->end() ? nullptr : &it->value());
    // Clamped before the cast, since converting a double outside the range of int is undefined.
    // The fraction is cut, not rounded: 12.7 gives 12, and 1e12 gives 1000000.
    return n ? int(std::trunc(std::clamp(*n, -1.0e6, 1.0e6))) : 12;
}

void ReceiptSettingsState::setVatChoice(int percent)
{
    setChoice("vatPercent", percent);
}

QString ReceiptSettingsState::footerMode() const
{
    const std::optional<QString> mode
        = m_settings ? menuText(*m_settings, "footerMode") : std::nullopt;
    return mode.value_or(QStringLiteral("single"));
}

void ReceiptSettingsState::setFooterMode(const QString &mode)
{
    setChoice("footerMode", json::jstr(mode));
}

// ---- logo

std::optional<QString> ReceiptSettingsState::logoUrl() const
{
    return m_settings ? menuText(*m_settings, "logoUrl") : std::nullopt;
}

QString ReceiptSettingsState::thumbnailUrl() const
{
    const std::optional<QString> own = logoUrl();
    // The organisation's logo steps in only when the layout has no address of its own.
    const QString url = own ? *own : m_orgLogo.value_or(QString());
    if (url.isEmpty())
        return {};
    // The test for "http" covers https too. Anything else is taken as a path on the server:
    // "/a.png" becomes apiBase() followed by "/a.png".
    return url.startsWith(QLatin1String("http")) ? url : apiBase() + url;
}

void ReceiptSettingsState::removeLogo()
{
    // The key is set to null rather than erased, so the next save sends the removal explicitly.
    if (!m_settings)
        return;
    (*m_settings)["logoUrl"] = nullptr;
    emit changed();
}

// ---- texts

void ReceiptSettingsState::setText(Field field, const QString &text)
{
    // Emits nothing: the typed text reaches neither the map nor the sample before save().
    m_texts.at(size_t(field)) = text;
}

void ReceiptSettingsState::setVariant(qsizetype index, const QString &text)
{
    if (index >= 0 && index < m_variants.size())
        m_variants[index] = text;
}

void ReceiptSettingsState::addVariant()
{
    // A variant left empty is still saved, as an empty string in "footerPhrases".
    m_variants.append(QString());
    emit changed();
}

void ReceiptSettingsState::removeVariant(qsizetype index)
{
    if (index < 0 || index >= m_variants.size())
        return;
    m_variants.removeAt(index);
    emit changed();
}

// Needs m_settings to be set. Replaces whatever was typed, so it runs after a load only.
void ReceiptSettingsState::takeTexts()
{
    for (size_t i = 0; i < FieldKeys.size(); ++i)
        m_texts.at(i) = menuText(*m_settings, FieldKeys.at(i)).value_or(QString());
    m_variants.clear();
    const auto it = m_settings->find("footerPhrases");
    // An entry that is not a string becomes an empty variant instead of being skipped, so the
    // others keep their places: ["A", 5, "B"] gives "A", "", "B".
    if (it != m_settings->end() && it->value().is_array())
        for (const value &v : it->value().get_array())
            m_variants.append(v.is_string() ? json::qstr(v.get_string()) : QString());
}

// Needs m_settings to be set. The texts enter the map before the request goes out, so they stay
// there even if the save fails.
void ReceiptSettingsState::writeTexts()
{
    for (size_t i = 0; i < FieldKeys.size(); ++i) {
        const QString &typed = m_texts.at(i);
        (*m_settings)[FieldKeys.at(i)]
            = json::jstr(trimmedOnSave(Field(i)) ? typed.trimmed() : typed);
    }
    boost::json::array phrases;
    for (const QString &v : std::as_const(m_variants))
        phrases.push_back(json::jstr(v));
    (*m_settings)["footerPhrases"] = std::move(phrases);
}

QVariant ReceiptSettingsState::snapshot() const
{
    // The typed texts are listed beside the map because the map does not know them yet. Trimming
    // keeps outer blanks from counting as a change: "Thanks " equals "Thanks".
    QVariantList texts;
    for (const QString &t : m_texts)
        texts.append(t.trimmed());
    QVariantList variants;
    for (const QString &v : m_variants)
        variants.append(v.trimmed());
    return QVariantList{m_settings ? officeSnapshotOf(*m_settings) : QVariant(), texts, variants};
}

ReceiptLayout ReceiptSettingsState::layout() const
{
    if (!m_settings)
        return ReceiptLayout::defaultLayout();
    try {
        return ReceiptLayout::fromJson(*m_settings);
    } catch (const std::exception &e) {
        // A member of the wrong kind: the sample falls back to what the tills would print then.
        qCInfo(lcReceiptSettings) << "receipt settings not readable:" << e.what();
        return ReceiptLayout::defaultLayout();
    }
}

QStringList ReceiptSettingsState::previewLines() const
{
    return ReceiptPrinter::previewLines(layout());
}

// ---- calls

std::optional<QString> ReceiptSettingsState::error() const
{
    const ReceiptSettingsL &t = receiptSettingsL(this);
    switch (m_problem) {
    case Problem::None:
        return std::nullopt;
    case Problem::NoAccess:
        return t.noSettingsAccess;
    case Problem::NoConnection:
        return t.noConnection;
    case Problem::Server:
        // Kept as the server sent it, so unlike the other messages it does not follow a later
        // change of language.
        return m_serverText;
    }
    return std::nullopt;
}

QCoro::Task<> ReceiptSettingsState::load()
{
    // Without the permission no request is made.
    if (!mayManage()) {
        m_problem = Problem::NoAccess;
        emit changed();
        co_return;
    }
    QPointer<ReceiptSettingsState> self(this);
    m_problem = Problem::None;
    setBusy(true);
    std::optional<object> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_api.receiptSettings(m_user.id);
        object loaded = settingsOf(*answer);
        if (!self)
            co_return;
        m_settings = std::move(loaded);
    } catch (...) {
        // Only stored here: failureText() is a member, so self has to be checked before it may be
        // called.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_serverText = failureText(failure);
        m_problem = m_serverText.isEmpty() ? Problem::NoConnection : Problem::Server;
    } else {
        m_orgLogo = menuText(*answer, "orgLogo");
        // Must come before baselineTaken: the snapshot includes the texts, and with the old ones
        // as base the freshly loaded form would look edited.
        takeTexts();
        emit previewChanged();
        emit baselineTaken();
    }
    setBusy(false);
}

QCoro::Task<> ReceiptSettingsState::uploadLogo()
{
    if (!m_settings || m_busy)
        co_return;
    QPointer<ReceiptSettingsState> self(this);
    PlatformPlugins *plugins = PlatformPlugins::current();
    FilePicker *picker = plugins ? plugins->filePicker() : nullptr;
    if (!picker)
        co_return;
    const ReceiptSettingsL &t = receiptSettingsL(this);
    const QList<FileFilter> filters{FileFilter{
        t.logo, {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}}};
    std::optional<QString> path;
    try {
        // A picker that throws leaves the path unset and ends like a cancelled one, without a
        // message.
        path = co_await picker->openFile(t.logo, filters);
    } catch (...) {
    }
    // Checked again because the picker may stay open for long, and this object may be gone by
    // then.
    if (!self || !path || path->isEmpty() || !m_settings)
        co_return;
    setBusy(true);
    std::optional<QString> url;
    std::exception_ptr failure;
    try {
        QFile file(*path);
        // Joins the upload's failures below: the reason is logged and the user sees
        // couldNotUploadLogo.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("logo file not readable");
        QByteArray bytes = file.readAll();
        url = co_await m_api.uploadReceiptLogo(
            std::move(bytes), QFileInfo(*path).fileName(), m_user.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString text = failureText(failure);
        emit failed(text.isEmpty() ? receiptSettingsL(this).couldNotUploadLogo : text);
    } else if (m_settings) {
        (*m_settings)["logoUrl"] = json::jstr(*url);
    }
    // The new address is only in the map so far, and save() sends it. The changed signal from here
    // also brings the new thumbnail.
    setBusy(false);
}

QCoro::Task<> ReceiptSettingsState::save()
{
    if (!m_settings || m_busy)
        co_return;
    QPointer<ReceiptSettingsState> self(this);
    // Cleared before setBusy(), whose signal then hides a "Saved" left from the previous save.
    m_saved = false;
    setBusy(true);
    writeTexts();
    std::exception_ptr failure;
    try {
        const object answer = co_await m_api.saveReceiptSettings(*m_settings, m_user.id);
        object stored = settingsOf(answer);
        if (!self)
            co_return;
        // The server's version replaces the edited one, and has to do so before baselineTaken, or
        // the guard would compare with the map as it was sent.
        m_settings = std::move(stored);
        m_saved = true;
        emit baselineTaken();
        // Starting a running timer restarts it, so a quick second save shows "Saved" for its full
        // time.
        m_savedTimer.start(m_savedFor);
        emit previewChanged();
        // "Saved" appears now, while the sync below still runs and the state stays busy.
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Every till prints with the new layout after its next feed; this one syncs at once. The
    // save stands whatever the sync meets.
    if (!failure && m_sync) {
        try {
            co_await m_sync();
        } catch (const std::exception &e) {
            qCInfo(lcReceiptSettings) << "sync after the receipt save failed:" << e.what();
        }
        if (!self)
            co_return;
    }
    if (failure) {
        const QString text = failureText(failure);
        emit failed(text.isEmpty() ? receiptSettingsL(this).noConnection : text);
    }
    // Busy until the sync has ended too, so no second save or logo upload starts in between.
    setBusy(false);
}

} // namespace tovu
