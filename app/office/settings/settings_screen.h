#pragma once

// The office page of the organisation's settings and the settings of one of its locations: the
// till, kitchen and delivery switches, the fiscal register, and the location's browser links.

#include "api.h"
#include "api_records.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tovu {

class OfficeFormPage;

// A decimal as typed: blanks trimmed, a comma read as the point. Empty text is 0; none when the
// text is no finite number.
std::optional<double> settingsDecimal(const QString &text);

// The location switches in the page's order.
const QStringList &settingsSwitchKeys();
// The choices of the drop-downs, by the value sent (null for the "none" entries).
const QStringList &settingsCurrencies();
const QStringList &settingsVenueTypes();
const QStringList &settingsDisplayLocales();
const QStringList &settingsFiscalProviders();

class SettingsState final : public QObject
{
    Q_OBJECT
public:
    // The text fields of both parts.
    enum class Field {
        OrgName,
        OrgLogo,
        ServiceCharge,
        BonusPercent,
        BonusMaxPayment,
        ChatId,
        DiscountAbove,
        CookTime,
        YandexCommission,
        OwnDeliveryCommission,
        FiscalModuleId,
    };
    // The drop-downs; each holds the value as loaded or picked (any JSON value, so that one the
    // page does not know goes back unchanged).
    enum class Choice { Currency, VenueType, DisplayLocale, FiscalProvider };

    using Sync = std::function<QCoro::Task<>()>;
    using AskDiscard = std::function<QCoro::Task<bool>()>;

    SettingsState(TovuApi api, RosterUser user, QObject *parent = nullptr);
    ~SettingsState() override;

    // Tests: what "a sync of the store" runs (the offline store's sync by default) and the
    // discard question before another location is chosen over unsaved edits (none: discard).
    void setSync(Sync sync) { m_sync = std::move(sync); }
    void setAskDiscard(AskDiscard ask) { m_askDiscard = std::move(ask); }
    void setSavedFor(std::chrono::milliseconds ms);

    QCoro::Task<> load();
    // The drop-down's choice; the same location changes nothing.
    QCoro::Task<> chooseLocation(QString id);
    QCoro::Task<> save();

    bool busy() const { return m_busy; }
    bool saved() const { return m_saved; }
    // The load's failure text, in the page's language; none when the page loaded.
    std::optional<QString> error() const;
    bool mayRetry() const;
    const std::optional<boost::json::object> &org() const { return m_org; }
    const std::optional<boost::json::object> &location() const { return m_location; }
    const QList<boost::json::object> &locations() const { return m_locations; }
    const QString &selectedId() const { return m_selected; }
    // The name of the first listed location with the selected id; none when there is none.
    std::optional<QString> selectedName() const;
    // Goes up when the drop-down must show the selected location again (a refused switch).
    int revision() const { return m_revision; }
    // The selected location's own object is loaded (what Save sends for it).
    bool locationLoaded() const { return m_location && m_locationFor == m_selected; }
    bool canSave() const;

    QString field(Field f) const { return m_fields.value(f); }
    void setField(Field f, const QString &text);
    // The message under a field that cannot be read; empty when it is fine.
    QString fieldError(Field f) const;
    const boost::json::value &choice(Choice c) const;
    void setChoice(Choice c, boost::json::value value);
    bool alertsEnabled() const { return m_alerts; }
    void setAlertsEnabled(bool on);
    bool switchOn(const QString &key) const { return m_switches.value(key, false); }
    void setSwitch(const QString &key, bool on);

    // What Save sends: the organisation part and the selected location's part.
    boost::json::object orgBody() const;
    boost::json::object locationBody() const;
    // The organisation part, and the location part while it differs from its baseline.
    QVariant snapshot() const;

signals:
    // Whatever the page shows changed (not each keystroke: see edited).
    void changed();
    void edited();
    // A failure for a toast.
    void failed(const QString &message);
    // The unsaved-changes guard takes the page as saved.
    void rebased();

private:
    QCoro::Task<> loadLocation(QString id);
    QString failureText(const std::exception_ptr &e) const;
    void fillOrg(const boost::json::object &o);
    void fillLocation(const boost::json::object &o);
    QVariant orgSnapshot() const;
    QVariant locationSnapshot() const;
    QString fieldMessage() const;

    TovuApi m_api;
    RosterUser m_user;
    Sync m_sync;
    AskDiscard m_askDiscard;
    std::optional<boost::json::object> m_org;
    std::optional<boost::json::object> m_location;
    QList<boost::json::object> m_locations;
    QString m_selected;
    QMap<Field, QString> m_fields;
    QMap<Choice, boost::json::value> m_choices;
    bool m_alerts = true;
    QMap<QString, bool> m_switches;
    bool m_busy = false;
    bool m_saved = false;
    QTimer m_savedTimer;
    // The load's failure: the server's refusal text, or none for the page's own texts.
    enum class Failure { None, NoAccess, Server, NoConnection };
    Failure m_failure = Failure::None;
    QString m_serverError;
    // The id whose object m_location holds; the card shows it until the chosen one arrives.
    QString m_locationFor;
    QVariant m_locationBase;
    int m_revision = 0;
    // Bumped by every location load, so that an older answer cannot overwrite a newer choice.
    int m_locationTicket = 0;
};

class SettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    SettingsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    SettingsState *state() const { return m_state; }
    OfficeFormPage *page() const { return m_page; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshSave();

    SettingsState *m_state;
    OfficeFormPage *m_page = nullptr;
    bool m_started = false;
};

} // namespace tovu
