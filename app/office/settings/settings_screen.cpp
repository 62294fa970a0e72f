/*
 * Reads an organisation's settings and those of one of its locations, keeps them as editable text,
 * choices and switches, and writes them back as JSON. The first show starts load(), which fills
 * the state's maps from the server records; the widgets push edits back through the setters, and
 * save() turns the maps into request bodies. Signals steer the rest: changed rebuilds the form,
 * edited only refreshes field errors and the save button, and rebased resets the unsaved-changes
 * guard. The state lives apart from the widgets, so typed text survives a rebuild. Coroutines hold
 * a QPointer to the state, because the page may close while a reply is pending.
 */
#include "settings_screen.h"

#include "api_json.h"
#include "api_transport.h"
#include "background_task.h"
#include "device_links_card.h"
#include "i18n/device_links_l10n.h"
#include "i18n/settings_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "theme.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QComboBox>
#include <QEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcSettings, "tovu.office.settings")

namespace tovu {

namespace {

using boost::json::object;
using boost::json::value;
using Field = SettingsState::Field;
using Choice = SettingsState::Choice;

// Each byte becomes one character, so a literal outside Latin-1, such as the Cyrillic language
// name further down, has to be a QStringLiteral instead.
QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The fields read as decimals, and the one read as a whole number of minutes.
bool isDecimal(Field f)
{
    switch (f) {
    case Field::ServiceCharge:
    case Field::BonusPercent:
    case Field::BonusMaxPayment:
    case Field::DiscountAbove:
    case Field::YandexCommission:
    case Field::OwnDeliveryCommission:
        return true;
    default:
        return false;
    }
}

// Fields that belong to the location record rather than the organisation. canSave() uses this to
// skip their checks while that record is not loaded.
bool isLocationField(Field f)
{
    return f == Field::CookTime || f == Field::YandexCommission || f == Field::OwnDeliveryCommission
           || f == Field::FiscalModuleId;
}

// Empty or blank: no cook-time norm; otherwise a whole number of minutes, none when unreadable.
std::optional<std::optional<qint64>> cookMinutes(const QString &text)
{
    // The two levels of optional tell "blank" from "wrong": "" gives a set outer value with
    // nothing inside, "15" gives 15, while "-3" and "1.5" give an empty outer value, which
    // fieldError() reports.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::optional<qint64>();
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return std::optional<qint64>(n);
}

// A whole number goes out as an integer, so 10 stays 10 on the wire.
value decimalValue(double d)
{
    // The bound keeps the cast well inside qint64 and in the range where a double holds whole
    // numbers exactly. 10.0 goes out as 10, 12.5 stays a double.
    if (std::trunc(d) == d && std::abs(d) < 1e15)
        return value(qint64(d));
    return value(d);
}

QString plainNumber(const value &v)
{
    if (v.is_int64())
        return QString::number(v.get_int64());
    if (v.is_uint64())
        return QString::number(v.get_uint64());
    // Fifteen significant digits hide binary rounding noise, so 0.1 reads back as 0.1.
    if (v.is_double())
        return QString::number(v.get_double(), 'g', 15);
    // Null, texts and booleans give an empty string; the caller decides what that means:
    // numberText() turns it into 0, the cook time stays blank.
    return {};
}

// A number as the page shows it: its plain form, a text as sent, 0 when missing.
QString numberText(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null())
        return str("0");
    // A text is passed on unparsed, so one that is no number shows up in the field and is then
    // marked by fieldError().
    if (it->value().is_string())
        return json::qstr(it->value().get_string());
    const QString n = plainNumber(it->value());
    return n.isEmpty() ? str("0") : n;
}

QString textOf(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::qstr(it->value().get_string())
                                                    : QString();
}

// The fallback stands in only for an absent key. A key sent as null stays null, which the combo
// boxes treat as a value of its own.
value choiceOf(const object &o, std::string_view key, value fallback)
{
    const auto it = o.find(key);
    return it == o.end() ? fallback : it->value();
}

// Snapshots are QVariant trees compared by sameValueTree(), so a JSON choice goes into them as its
// text.
QString snapshotText(const value &v)
{
    return json::toText(v);
}

} // namespace

// Blank counts as 0, and a comma works as the decimal point: "12,5" gives 12.5. Grouped digits
// fail, since "1,234.5" turns into "1.234.5". An empty result means unreadable, which is not the
// same as 0.
std::optional<double> settingsDecimal(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// The order matters: locationCard() pairs these keys with its labels by index, so a new key needs
// its label at the same position there. The same strings are the member names in the location
// record and in the saved body.
const QStringList &settingsSwitchKeys()
{
    static const QStringList keys{str("tableService"),
                                  str("waiterMode"),
                                  str("kdsEnabled"),
                                  str("reservationsEnabled"),
                                  str("dirtyTableStatus"),
                                  str("tipsEnabled"),
                                  str("requireTable"),
                                  str("payBeforePreparation"),
                                  str("menuScoped"),
                                  str("ownDeliveryEnabled"),
                                  str("waiterCashEnabled"),
                                  str("roundTotals")};
    return keys;
}

// These codes serve both as the stored values and as the labels of the drop-down.
const QStringList &settingsCurrencies()
{
    static const QStringList list{
        str("UZS"), str("RUB"), str("KZT"), str("KGS"), str("TJS"), str("USD"), str("EUR")};
    return list;
}

// Paired by index with the venue labels in locationCard(); reordering one list without the other
// would put wrong names on the values.
const QStringList &settingsVenueTypes()
{
    static const QStringList list{str("coffee_shop"), str("cafe"), str("restaurant"), str("bar")};
    return list;
}

const QStringList &settingsDisplayLocales()
{
    static const QStringList list{str("ru"), str("uz"), str("en")};
    return list;
}

// Paired by index with the provider names given in rebuild().
const QStringList &settingsFiscalProviders()
{
    static const QStringList list{str("rahmat"), str("epos")};
    return list;
}

// ---- the page's state

SettingsState::SettingsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_sync([]() -> QCoro::Task<> { co_await OfflineStore::instance().sync(); })
{
    // Starting values until a record is read. Null is a real choice for the other three, while the
    // currency starts from a concrete code.
    m_choices[Choice::Currency] = value(str("UZS").toStdString());
    m_choices[Choice::VenueType] = nullptr;
    m_choices[Choice::DisplayLocale] = nullptr;
    m_choices[Choice::FiscalProvider] = nullptr;
    // One shot per save: the "saved" label stays for the interval, then the flag drops and edited
    // makes the screen redraw the button.
    m_savedTimer.setSingleShot(true);
    m_savedTimer.setInterval(1500);
    connect(&m_savedTimer, &QTimer::timeout, this, [this] {
        m_saved = false;
        emit edited();
    });
    // Taken after the choices above are set, so that an untouched state equals its base and
    // snapshot() reports no location change.
    m_locationBase = locationSnapshot();
}

SettingsState::~SettingsState() = default;

void SettingsState::setSavedFor(std::chrono::milliseconds ms)
{
    m_savedTimer.setInterval(int(ms.count()));
}

// The text is looked up on each call, so it follows the current language; only the server's own
// message is stored. No value means no failure is recorded.
std::optional<QString> SettingsState::error() const
{
    const SettingsL &t = settingsL(this);
    switch (m_failure) {
    case Failure::None:
        return std::nullopt;
    case Failure::NoAccess:
        return t.noSettingsAccess;
    case Failure::Server:
        return m_serverError;
    case Failure::NoConnection:
        break;
    }
    return t.noConnection;
}

// Without the permission load() would stop at the same check again, so a retry button would do
// nothing.
bool SettingsState::mayRetry() const
{
    return m_failure != Failure::NoAccess;
}

std::optional<QString> SettingsState::selectedName() const
{
    for (const object &l : m_locations)
        if (textOf(l, "id") == m_selected) {
            // Looked up by hand instead of through textOf(), because a missing name has to come
            // back as no value rather than as an empty text.
            const auto it = l.find("name");
            if (it != l.end() && it->value().is_string())
                return json::qstr(it->value().get_string());
            return std::nullopt;
        }
    return std::nullopt;
}

QString SettingsState::fieldMessage() const
{
    return settingsL(this).enterNumber;
}

// An empty result means the field is fine. Names, the logo, the chat id and the fiscal module id
// are free text and pass without a check.
QString SettingsState::fieldError(Field f) const
{
    const QString &text = m_fields.value(f);
    if (isDecimal(f))
        return settingsDecimal(text) ? QString() : fieldMessage();
    if (f == Field::CookTime)
        return cookMinutes(text) ? QString() : fieldMessage();
    return {};
}

// False until the organisation has been read and during a running load or save, which also keeps a
// second save from starting beside the first.
bool SettingsState::canSave() const
{
    if (!m_org || m_busy)
        return false;
    static const Field checked[] = {Field::ServiceCharge,
                                    Field::BonusPercent,
                                    Field::BonusMaxPayment,
                                    Field::DiscountAbove,
                                    Field::CookTime,
                                    Field::YandexCommission,
                                    Field::OwnDeliveryCommission};
    // A bad cook time blocks saving only while the location part is loaded; otherwise the
    // organisation can be saved on its own.
    for (const Field f : checked) {
        // Only the part that goes out decides.
        if (isLocationField(f) && !locationLoaded())
            continue;
        if (!fieldError(f).isEmpty())
            return false;
    }
    return true;
}

void SettingsState::setField(Field f, const QString &text)
{
    // Unchanged text stops here and sends no signal. A real change sends edited rather than
    // changed, since changed would rebuild the form and destroy the line edit being typed in.
    if (m_fields.value(f) == text)
        return;
    m_fields[f] = text;
    emit edited();
}

// Returns a reference, so a key not in the map needs an object that outlives the call: the static
// null value.
const boost::json::value &SettingsState::choice(Choice c) const
{
    static const value none;
    const auto it = m_choices.find(c);
    return it == m_choices.end() ? none : *it;
}

void SettingsState::setChoice(Choice c, boost::json::value v)
{
    m_choices[c] = std::move(v);
    emit edited();
}

void SettingsState::setAlertsEnabled(bool on)
{
    m_alerts = on;
    emit edited();
}

void SettingsState::setSwitch(const QString &key, bool on)
{
    m_switches[key] = on;
    emit edited();
}

// Rethrows the stored exception to sort it by type. A rejection carrying a non-empty message gives
// that message; a rejection without one, and exceptions of other types, give the "no connection"
// text.
QString SettingsState::failureText(const std::exception_ptr &e) const
{
    try {
        std::rethrow_exception(e);
    } catch (const ApiRejected &rejected) {
        if (rejected.error && !rejected.error->isEmpty())
            return *rejected.error;
    } catch (...) {
    }
    return settingsL(this).noConnection;
}

// Writes the maps directly instead of through the setters, so that no edited signal goes out while
// the record is half copied. The caller announces the result once.
void SettingsState::fillOrg(const object &o)
{
    m_fields[Field::OrgName] = textOf(o, "orgName");
    m_fields[Field::OrgLogo] = textOf(o, "orgLogo");
    m_choices[Choice::Currency] = choiceOf(o, "currency", value("UZS"));
    m_fields[Field::ServiceCharge] = numberText(o, "serviceChargePercent");
    m_fields[Field::BonusPercent] = numberText(o, "bonusPercent");
    m_fields[Field::BonusMaxPayment] = numberText(o, "bonusMaxPayment");
    const auto alerts = o.find("alertsEnabled");
    // Alerts are off only when the server sends an explicit false; a missing, null or non-boolean
    // member counts as on. The location switches in fillLocation() work the other way round.
    m_alerts = !(alerts != o.end() && alerts->value().is_bool() && !alerts->value().get_bool());
    m_fields[Field::ChatId] = textOf(o, "telegramChatId");
    m_fields[Field::DiscountAbove] = numberText(o, "alertDiscountAbove");
}

void SettingsState::fillLocation(const object &o)
{
    m_choices[Choice::VenueType] = choiceOf(o, "venueType", nullptr);
    m_choices[Choice::DisplayLocale] = choiceOf(o, "displayLocale", nullptr);
    m_choices[Choice::FiscalProvider] = choiceOf(o, "ofdProvider", nullptr);
    const auto cook = o.find("defaultCookTimeMinutes");
    // Null becomes a blank field, meaning no norm. numberText() would show 0 here, and that would
    // be saved as a norm of zero minutes.
    m_fields[Field::CookTime] = cook == o.end() ? QString() : plainNumber(cook->value());
    m_fields[Field::YandexCommission] = numberText(o, "yandexCommissionPercent");
    m_fields[Field::OwnDeliveryCommission] = numberText(o, "ownDeliveryCommissionPercent");
    m_fields[Field::FiscalModuleId] = textOf(o, "fiscalModuleId");
    for (const QString &key : settingsSwitchKeys()) {
        const auto it = o.find(key.toStdString());
        // On only for an explicit true. Each key gets an entry either way, so no switch keeps its
        // value from the location shown before.
        m_switches[key] = it != o.end() && it->value().is_bool() && it->value().get_bool();
    }
}

// Reads the organisation, then the list of locations, then the selected location. The first two
// must both succeed before anything in the form is replaced; the location may fail by itself.
QCoro::Task<> SettingsState::load()
{
    if (!m_user.has(u"settings.manage")) {
        m_failure = Failure::NoAccess;
        emit changed();
        co_return;
    }
    // A load or a save is already running; a second load would overwrite the fields under it.
    if (m_busy)
        co_return;
    QPointer<SettingsState> self(this);
    m_busy = true;
    m_failure = Failure::None;
    emit changed();
    bool listed = false;
    try {
        // Each call is made before it is awaited: g++ 12 destroys a temporary of an awaited
        // expression twice.
        QCoro::Task<object> reading = m_api.orgSettings(m_user.id);
        object org = co_await std::move(reading);
        if (!self)
            co_return;
        QCoro::Task<boost::json::array> listing = m_api.locationsList(m_user.id);
        boost::json::array list = co_await std::move(listing);
        if (!self)
            co_return;
        // Built in a local list first, so an exception on the way leaves the members as they were.
        QList<object> locations;
        for (const value &l : list)
            locations << json::asObject(l, "locations[]");
        fillOrg(org);
        m_org = std::move(org);
        m_locations = std::move(locations);
        // A reload goes back to the location the API object is set to, whatever was picked on the
        // page before.
        m_selected = m_api.locationId();
        m_location.reset();
        m_locationFor.clear();
        // The old location record has just been dropped, so what its fields still hold becomes the
        // base and does not count as an unsaved edit.
        m_locationBase = locationSnapshot();
        listed = true;
        // Sent once the fields and the base are in place, because the guard's new baseline comes
        // from snapshot().
        emit rebased();
        emit changed();
    } catch (...) {
        if (!self)
            co_return;
        // Kept as a pointer because it is looked at twice: here to tell a refusal with a message
        // from other failures, and in failureText() to get that message.
        const std::exception_ptr e = std::current_exception();
        bool refused = false;
        try {
            std::rethrow_exception(e);
        } catch (const ApiRejected &r) {
            refused = r.error && !r.error->isEmpty();
        } catch (...) {
        }
        m_failure = refused ? Failure::Server : Failure::NoConnection;
        m_serverError = refused ? failureText(e) : QString();
    }
    // Runs only when the first two reads succeeded, and outside their try block: loadLocation()
    // reports its own failure through failed(), so the organisation part stays usable.
    if (listed && self) {
        QCoro::Task<> loading = loadLocation(m_selected);
        co_await std::move(loading);
    }
    if (!self)
        co_return;
    // Busy is held through the location read as well, so canSave() stays false until all three
    // reads have ended.
    m_busy = false;
    emit changed();
}

QCoro::Task<> SettingsState::loadLocation(QString id)
{
    QPointer<SettingsState> self(this);
    // Marks this request as the latest. With location A asked for under ticket 4 and B under
    // ticket 5, A's late reply finds 4 != 5 and is dropped, so it cannot overwrite B's fields; a
    // late failure is silenced in the same way.
    const int ticket = ++m_locationTicket;
    try {
        QCoro::Task<object> reading = m_api.locationCapabilities(id, m_user.id);
        object location = co_await std::move(reading);
        if (!self || ticket != m_locationTicket)
            co_return;
        fillLocation(location);
        m_location = std::move(location);
        m_locationFor = id;
        // Freshly read values are the new base. No rebased signal is needed, since snapshot()
        // leaves out a location equal to its base, and unsaved organisation edits go on counting
        // as unsaved.
        m_locationBase = locationSnapshot();
        emit changed();
    } catch (...) {
        if (self && ticket == m_locationTicket)
            emit failed(failureText(std::current_exception()));
    }
}

// Switches the location, asking first when the current one has unsaved edits. Edits to the
// organisation raise no question, because they survive the switch.
QCoro::Task<> SettingsState::chooseLocation(QString id)
{
    if (id == m_selected)
        co_return;
    QPointer<SettingsState> self(this);
    if (!sameValueTree(locationSnapshot(), m_locationBase) && m_askDiscard) {
        QCoro::Task<bool> asking = m_askDiscard();
        const bool discard = co_await std::move(asking);
        if (!self)
            co_return;
        if (!discard) {
            // The combo box already shows the refused choice. Sending changed rebuilds the body,
            // and the new picker is set from m_selected, which was not touched.
            ++m_revision;
            emit changed();
            co_return;
        }
    }
    // Set and announced before the read, so the parts that depend only on the selection, such as
    // the device links card, follow at once.
    m_selected = id;
    emit changed();
    QCoro::Task<> loading = loadLocation(id);
    co_await std::move(loading);
}

// Builds the complete organisation record, not just what was edited. Blank numbers go out as 0;
// unreadable ones do not get this far, because save() asks canSave() first.
object SettingsState::orgBody() const
{
    object o;
    o["orgName"] = json::jstr(field(Field::OrgName).trimmed());
    o["orgLogo"] = json::jstr(field(Field::OrgLogo).trimmed());
    o["currency"] = choice(Choice::Currency);
    o["serviceChargePercent"]
        = decimalValue(settingsDecimal(field(Field::ServiceCharge)).value_or(0));
    o["bonusPercent"] = decimalValue(settingsDecimal(field(Field::BonusPercent)).value_or(0));
    o["bonusMaxPayment"] = decimalValue(settingsDecimal(field(Field::BonusMaxPayment)).value_or(0));
    o["alertsEnabled"] = m_alerts;
    o["telegramChatId"] = json::jstr(field(Field::ChatId).trimmed());
    o["alertDiscountAbove"]
        = decimalValue(settingsDecimal(field(Field::DiscountAbove)).value_or(0));
    return o;
}

object SettingsState::locationBody() const
{
    object o;
    o["venueType"] = choice(Choice::VenueType);
    // Folds both levels of cookMinutes() into one: blank text gives no value and is sent as null,
    // "15" is sent as 15.
    const std::optional<qint64> minutes
        = cookMinutes(field(Field::CookTime)).value_or(std::nullopt);
    o["defaultCookTimeMinutes"] = minutes ? value(*minutes) : value(nullptr);
    o["displayLocale"] = choice(Choice::DisplayLocale);
    o["yandexCommissionPercent"]
        = decimalValue(settingsDecimal(field(Field::YandexCommission)).value_or(0));
    o["ownDeliveryCommissionPercent"]
        = decimalValue(settingsDecimal(field(Field::OwnDeliveryCommission)).value_or(0));
    o["ofdProvider"] = choice(Choice::FiscalProvider);
    o["fiscalModuleId"] = json::jstr(field(Field::FiscalModuleId).trimmed());
    // The switches are all sent, the ones that are off as an explicit false.
    for (const QString &key : settingsSwitchKeys())
        o[key.toStdString()] = switchOn(key);
    return o;
}

// Compares what was typed, trimmed but not parsed: " 10 " equals "10", while "10.0" counts as a
// change from "10". Leaving out a field that orgBody() sends would let its edits go unnoticed.
QVariant SettingsState::orgSnapshot() const
{
    return QVariantList{field(Field::OrgName).trimmed(),
                        field(Field::OrgLogo).trimmed(),
                        field(Field::ServiceCharge).trimmed(),
                        field(Field::BonusPercent).trimmed(),
                        field(Field::BonusMaxPayment).trimmed(),
                        field(Field::ChatId).trimmed(),
                        field(Field::DiscountAbove).trimmed(),
                        snapshotText(choice(Choice::Currency)),
                        m_alerts};
}

// Compared by position, so the order has to be the same on each call; the switches follow
// settingsSwitchKeys(). chooseLocation() and snapshot() compare the result with m_locationBase.
QVariant SettingsState::locationSnapshot() const
{
    QVariantList s{snapshotText(choice(Choice::VenueType)),
                   field(Field::CookTime).trimmed(),
                   snapshotText(choice(Choice::DisplayLocale)),
                   field(Field::YandexCommission).trimmed(),
                   field(Field::OwnDeliveryCommission).trimmed(),
                   snapshotText(choice(Choice::FiscalProvider)),
                   field(Field::FiscalModuleId).trimmed()};
    for (const QString &key : settingsSwitchKeys())
        s << switchOn(key);
    return s;
}

// What the page's guard compares. An unedited location is replaced by an empty QVariant, so
// switching from one unedited location to another does not look like a change.
QVariant SettingsState::snapshot() const
{
    const QVariant location = locationSnapshot();
    return QVariantList{orgSnapshot(),
                        sameValueTree(location, m_locationBase) ? QVariant() : location};
}

QCoro::Task<> SettingsState::save()
{
    // Asked again here, so that the rule holds whatever state the button was in when it was
    // pressed.
    if (!canSave())
        co_return;
    QPointer<SettingsState> self(this);
    m_busy = true;
    m_saved = false;
    // Sends edited, not changed: the button has to show the saving label, but the widgets must
    // stay as they are.
    emit edited();
    // What is sent is taken now: a page closed during the save still stores both parts.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString locationId = m_selected;
    // Built before the first await, from the location selected at this moment. It stays empty when
    // no location is selected or its record is not loaded, so that fields never read from the
    // server do not overwrite what it holds.
    const std::optional<object> location = !m_selected.isEmpty() && locationLoaded()
                                               ? std::optional<object>(locationBody())
                                               : std::nullopt;
    const Sync sync = m_sync;
    try {
        QCoro::Task<object> storing = api.saveOrgSettings(orgBody(), userId);
        co_await std::move(storing);
        // The organisation goes first. If storing it throws, the location is not sent; if the
        // location fails, the organisation has already been stored.
        if (location) {
            QCoro::Task<object> storingLocation
                = api.saveLocationCapabilities(locationId, *location, userId);
            co_await std::move(storingLocation);
        }
        // Started only after the writes have succeeded and not waited for, so a slow sync does not
        // hold the save up. The local copy of the function lets it run even when the page is gone.
        if (sync)
            runInBackground(sync(), lcSettings(), "settings sync");
        if (self) {
            m_saved = true;
            m_locationBase = locationSnapshot();
            emit rebased();
            m_savedTimer.start();
        }
    } catch (...) {
        // Nothing is rebased on failure, so the edits stay in the form, still count as unsaved and
        // can be sent again.
        if (self)
            emit failed(failureText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reached after success and failure alike; otherwise the form would stay locked.
    m_busy = false;
    emit edited();
}

// ---- the page

namespace {

// The body, built again when what it shows changes and on a language change; what was typed
// lives in the state.
class SettingsBody final : public OfficeFormBody
{
public:
    // The page is handed over through a shared slot because it does not exist yet: its options
    // take the finished body. The slot is therefore still empty during the rebuild() below.
    SettingsBody(SettingsState *state, std::shared_ptr<QPointer<OfficeFormPage>> page)
        : m_state(state)
        , m_page(std::move(page))
    {
        setObjectName(str("settingsBody"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        connect(state, &SettingsState::changed, this, [this] { scheduleRebuild(); });
        // Only the marks and the button are refreshed here; a rebuild on each keystroke would lose
        // the focus and the cursor.
        connect(state, &SettingsState::edited, this, [this] { follow(); });
        rebuild();
    }

private:
    void follow()
    {
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
            if (it.value())
                it.value()->setError(m_state->fieldError(it.key()));
        // Empty during construction and once the page has been destroyed.
        if (*m_page)
            (*m_page)->refreshSave();
    }

    // The text is set before the signal is connected, so building the field does not report an
    // edit. From then on each change of the text goes straight to the state.
    QLineEdit *lineEdit(Field f, const char *name, const QString &hint = {})
    {
        auto *edit = new QLineEdit(m_state->field(f));
        edit->setObjectName(str(name));
        edit->setPlaceholderText(hint);
        if (isDecimal(f))
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        if (f == Field::CookTime) {
            edit->setInputMethodHints(Qt::ImhDigitsOnly);
            // The validator limits typing only; a value the server sent is set in code and passes
            // by it, so the check in cookMinutes() is still needed.
            edit->setValidator(new QIntValidator(0, 100000, edit));
        }
        // The state and the page are both children of the screen, so the state may be destroyed
        // before the widgets. The guarded pointer turns a late signal into a no-op.
        QPointer<SettingsState> state(m_state);
        connect(edit, &QLineEdit::textChanged, edit, [state, f](const QString &text) {
            if (state)
                state->setField(f, text);
        });
        clearFieldSuffix(edit, [edit] { edit->clear(); });
        return edit;
    }

    QWidget *field(Field f, const QString &label, const char *name, const QString &hint = {})
    {
        auto *w = new OfficeField(label, lineEdit(f, name, hint));
        // Registered by its key so that follow() can put the error text on the right field.
        m_fields[f] = w;
        return w;
    }

    // A drop-down of `options` (value, label); a value not among them shows as no choice.
    QComboBox *combo(Choice c, const char *name, const QList<std::pair<value, QString>> &options)
    {
        auto *box = new QComboBox;
        box->setObjectName(str(name));
        // With a stored currency that is not listed, say "GBP", the box shows nothing, but the
        // state keeps "GBP" and a save sends it back unchanged until the user picks another.
        int current = -1;
        for (int i = 0; i < options.size(); ++i) {
            box->addItem(options.at(i).second);
            if (options.at(i).first == m_state->choice(c))
                current = i;
        }
        box->setCurrentIndex(current);
        QPointer<SettingsState> state(m_state);
        // Uses activated, which fires for the user's own picks and not for setCurrentIndex(), so
        // filling the box does not write to the state.
        connect(box, &QComboBox::activated, box, [state, c, options](int index) {
            if (state && index >= 0 && index < options.size())
                state->setChoice(c, options.at(index).first);
        });
        return box;
    }

    static QList<std::pair<value, QString>> named(const QStringList &values,
                                                  const QStringList &labels)
    {
        QList<std::pair<value, QString>> out;
        // A value without a label at its index is shown as itself.
        for (int i = 0; i < values.size(); ++i)
            out.append({value(json::jstr(values.at(i))), labels.value(i, values.at(i))});
        return out;
    }

    QWidget *locationPicker()
    {
        auto *box = new QComboBox;
        box->setObjectName(str("settingsLocation"));
        int current = -1;
        QStringList ids;
        for (const object &l : m_state->locations()) {
            const QString id = textOf(l, "id");
            box->addItem(textOf(l, "name"));
            // With repeated ids the first row wins.
            if (id == m_state->selectedId() && current < 0)
                current = int(ids.size());
            ids << id;
        }
        box->setCurrentIndex(current);
        QPointer<SettingsState> state(m_state);
        // The ids are captured by value in row order, so an index still finds its own id after the
        // state's list has been replaced.
        connect(box, &QComboBox::activated, box, [state, ids](int index) {
            if (state && index >= 0 && index < ids.size())
                runInBackground(
                    state->chooseLocation(ids.at(index)), lcSettings(), "location switch");
        });
        return new OfficeField(settingsL(this).whichLocation, box);
    }

    QList<QWidget *> locationCard()
    {
        const SettingsL &t = settingsL(this);
        QList<QWidget *> items;
        // With a single location there is nothing to pick.
        if (m_state->locations().size() > 1)
            items << locationPicker();
        // The picker is added before this point, so another location can be chosen while one is
        // still being read.
        if (!m_state->location()) {
            auto *spinner = new QWidget;
            auto *l = new QVBoxLayout(spinner);
            l->addWidget(new KitSpinner(28, 3, rgba(palette::AccentBlue)), 0, Qt::AlignCenter);
            items << spinner;
            return items;
        }
        items << new OfficeField(
            t.venueType,
            combo(Choice::VenueType,
                  "settingsVenueType",
                  named(settingsVenueTypes(), {t.coffeeShop, t.cafe, t.restaurant, t.bar})));
        // Same order and length as settingsSwitchKeys(); at(i) below relies on it.
        const QStringList labels{t.tables,
                                 t.waiter,
                                 t.kitchenDisplay,
                                 t.reservations,
                                 t.dirtyTableStatus,
                                 t.tips,
                                 t.requireTableOnEveryOrder,
                                 t.payBeforePreparation,
                                 t.ownAssortment,
                                 t.ownDelivery,
                                 t.waitersTakeCash,
                                 t.roundInGuestsFavour};
        QPointer<SettingsState> state(m_state);
        for (int i = 0; i < settingsSwitchKeys().size(); ++i) {
            const QString key = settingsSwitchKeys().at(i);
            // A long label keeps its explanation in brackets on the row's second line, so
            // that no part of it is cut off.
            QString title = labels.at(i);
            QString subline;
            if (const qsizetype open = title.indexOf(str(" ("));
                title.size() > 40 && open > 0 && title.endsWith(u')')) {
                // The subline is cut out before the title is shortened. "Round totals in the
                // guest's favour (down to 100)" has 48 characters and " (" at 34, so the subline
                // starts at 35 with its bracket and the title keeps its first 34 characters.
                // Titles of up to 40 characters stay on one line.
                subline = title.mid(open + 1);
                title.truncate(open);
            }
            auto *row = new OfficeSwitchRow(title, m_state->switchOn(key), subline);
            row->setObjectName(str("settingsSwitch-") + key);
            connect(row, &OfficeSwitchRow::switched, row, [state, key](bool on) {
                if (state)
                    state->setSwitch(key, on);
            });
            items << row;
        }
        items << field(
            Field::CookTime, t.prepTimeNormMinutes, "settingsCookTime", t.locationDefault);
        // Null comes first as an ordinary option, so picking "follow the app" sends null and a
        // stored null finds its row.
        QList<std::pair<value, QString>> locales{{value(nullptr), t.followTheApp}};
        locales << named(settingsDisplayLocales(),
                         {QStringLiteral("Русский"), str("O'zbek"), str("English")});
        items << new OfficeField(t.pickupDisplayLanguage,
                                 combo(Choice::DisplayLocale, "settingsDisplayLocale", locales));
        items << field(Field::YandexCommission, t.yandexEatsCommission, "settingsYandex");
        items << field(
            Field::OwnDeliveryCommission, t.ownDeliveryCommission, "settingsOwnDelivery");
        return items;
    }

    void rebuild() override
    {
        const SettingsL &t = settingsL(this);
        SettingsState *s = m_state;
        // Emptied before building, because field() fills it again; old entries would otherwise
        // have follow() address widgets of the content being replaced.
        m_fields.clear();
        // With no organisation read yet there is nothing to edit, so the state body stands in for
        // the form. After a first successful load, a failed reload leaves the form in place.
        if (!s->org()) {
            QPointer<SettingsState> state(s);
            std::function<void()> retry;
            // The function stays empty when a retry cannot help.
            if (s->mayRetry())
                retry = [state] {
                    if (state)
                        runInBackground(state->load(), lcSettings(), "settings load");
                };
            replaceContent(officeStateBody(s->error(), retry));
            follow();
            return;
        }
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);

        column->addWidget(new OfficeFormCard(
            t.organization,
            {field(Field::OrgName, t.organizationName, "settingsOrgName"),
             field(Field::OrgLogo, t.logo, "settingsOrgLogo", t.logoHint),
             new OfficeField(t.currency,
                             combo(Choice::Currency,
                                   "settingsCurrency",
                                   named(settingsCurrencies(), settingsCurrencies()))),
             field(Field::ServiceCharge,
                   t.serviceChargePercent,
                   "settingsServiceCharge",
                   t.serviceChargeOffHint)}));
        column->addWidget(new OfficeFormCard(t.loyaltyProgram,
                                             {field(Field::BonusPercent,
                                                    t.bonusPercentOnPurchase,
                                                    "settingsBonusPercent",
                                                    t.bonusPercentOffHint),
                                              field(Field::BonusMaxPayment,
                                                    t.maxBonusPaymentPercent,
                                                    "settingsBonusMax",
                                                    t.shareOfCheck)}));
        // Not registered in m_fields, as a switch has no text to check.
        auto *alerts = new OfficeSwitchRow(t.enabled, s->alertsEnabled());
        alerts->setObjectName(str("settingsAlerts"));
        QPointer<SettingsState> state(s);
        connect(alerts, &OfficeSwitchRow::switched, alerts, [state](bool on) {
            if (state)
                state->setAlertsEnabled(on);
        });
        column->addWidget(new OfficeFormCard(
            t.telegramAlerts,
            {alerts,
             field(Field::ChatId, str("Chat ID"), "settingsChatId", t.optional),
             field(Field::DiscountAbove, t.warnOnDiscountAbove, "settingsDiscountAbove")}));
        auto *location = new OfficeFormCard(t.location, locationCard());
        location->setObjectName(str("settingsLocationCard"));
        column->addWidget(location);
        // These values come from the location record, so the card waits for it.
        if (s->location()) {
            QList<std::pair<value, QString>> providers{{value(nullptr), t.notFiscalized}};
            providers << named(settingsFiscalProviders(), {str("Rahmat"), str("E-POS")});
            column->addWidget(new OfficeFormCard(
                t.fiscalization,
                {new OfficeField(t.ofdProvider,
                                 combo(Choice::FiscalProvider, "settingsOfdProvider", providers)),
                 field(Field::FiscalModuleId, t.virtualRegisterId, "settingsFiscalModule")}));
        }
        // Needs only the selected id, so it is shown while the location record is still on its
        // way.
        if (!s->selectedId().isEmpty()) {
            auto *links
                = new OfficeFormCard(deviceLinksL(this).title,
                                     {new DeviceLinksCard(s->selectedId(), s->selectedName())});
            links->setObjectName(str("settingsLinksCard"));
            column->addWidget(links);
        }
        replaceContent(content);
        // Runs after the swap, so that the new fields get their error marks at once.
        follow();
    }

    // Not owned: the screen is its parent.
    SettingsState *m_state;
    std::shared_ptr<QPointer<OfficeFormPage>> m_page;
    // Guarded pointers, because the fields are deleted along with the content they sit in.
    QMap<Field, QPointer<OfficeField>> m_fields;
};

} // namespace

SettingsScreen::SettingsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new SettingsState(std::move(api), std::move(user), this))
{
    setObjectName(str("settingsScreen"));
    // Breaks the circle between body and page: the body takes the empty slot, the page takes the
    // body, and the slot is filled once the page exists.
    auto slot = std::make_shared<QPointer<OfficeFormPage>>();
    auto *body = new SettingsBody(m_state, slot);
    QPointer<SettingsState> state(m_state);
    OfficeFormPageOptions o;
    o.title = std::move(title);
    o.body = body;
    o.snapshot = [state]() -> QVariant {
        return state ? state->snapshot() : QVariant();
    };
    o.saveLabel = settingsL(this).save;
    o.canSave = [state] {
        return state && state->canSave();
    };
    // The captured pointer is read only before the first await, so the coroutine does not need the
    // lambda's captures once it is suspended.
    o.onSave = [state]() -> QCoro::Task<void> {
        if (state) {
            QCoro::Task<> saving = state->save();
            co_await std::move(saving);
        }
    };
    o.maxWidth = 640;
    m_page = new OfficeFormPage(std::move(o));
    *slot = m_page;
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);

    QPointer<SettingsScreen> self(this);
    m_state->setAskDiscard([self]() -> QCoro::Task<bool> {
        // With the screen gone nobody can answer, and false means the edits are kept.
        if (!self)
            co_return false;
        QCoro::Task<bool> asking = confirmDiscardChanges(self);
        co_return co_await std::move(asking);
    });
    connect(m_state, &SettingsState::rebased, this, [this] { m_page->guard()->rebaseNow(); });
    connect(m_state, &SettingsState::failed, this, [self](const QString &message) {
        if (self)
            showTovuToast(self, message, ToastOptions{.kind = ToastKind::error});
    });
    // Both signals matter here: changed can bring the organisation in, and edited covers typing,
    // saving and the end of the "saved" notice.
    connect(m_state, &SettingsState::changed, this, &SettingsScreen::refreshSave);
    connect(m_state, &SettingsState::edited, this, &SettingsScreen::refreshSave);
    // No signal has been sent yet, so the button's first state is set by hand.
    refreshSave();
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads. Hiding and showing the page again must not replace what has been
    // typed.
    if (!m_started) {
        m_started = true;
        runInBackground(m_state->load(), lcSettings(), "settings load");
    }
}

void SettingsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The button's label is set in code, so it has to be set again in the new language.
    if (event->type() == QEvent::LanguageChange)
        refreshSave();
}

// Hides the button until the organisation has been read. Busy is tested before saved, so a running
// request wins over the notice of an earlier save. The page's own refresh comes last, after the
// label and the icon are settled.
void SettingsScreen::refreshSave()
{
    BarButton *button = m_page->saveButton();
    const SettingsL &t = settingsL(this);
    button->setVisible(m_state->org().has_value());
    if (m_state->busy()) {
        button->setLabel(t.saving);
        button->setIcon(icons::check());
    } else if (m_state->saved()) {
        button->setLabel(t.saved);
        button->setIcon(icons::checkCircleOutlined());
    } else {
        button->setLabel(t.save);
        button->setIcon(icons::check());
    }
    m_page->refreshSave();
}

} // namespace tovu
