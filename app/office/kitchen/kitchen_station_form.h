#pragma once

// The kitchen station form: the station's name, its printer (an address and port, or an
// operating-system printer where the station names one), the duplicate and backup printers and
// the combined ticket. It sends nothing itself: it closes with what to save or with the delete.

#include "api_menu.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QWidget;

namespace tovu {

class OfficeFormPage;

// What an address field holds, with blanks trimmed; none when that is empty.
std::optional<QString> stationHostOf(const QString &text);
// A port field's whole number from 1 to 65535; anything else is 9100.
qint64 stationPortOf(const QString &text);
// What an address field takes: digits, Latin letters, "." and "-".
QString stationAddressFilter(const QString &text);

// The form's values as typed.
struct StationFormValues
{
    QString name;
    QString ip;
    QString port = QStringLiteral("9100");
    QString dupIp;
    QString dupPort = QStringLiteral("9100");
    QString backupIp;
    QString backupPort = QStringLiteral("9100");
    bool combined = false;
    bool usb = false; // the primary printer is an operating-system printer
    QString windowsPrinter;

    static StationFormValues of(const std::optional<KitchenStationConfig> &station);
    bool operator==(const StationFormValues &) const = default;
};

// What the form closes with: the station to save (and what was typed, to open the form again
// with it when the save fails), or the delete.
struct StationResult
{
    std::optional<KitchenStationConfig> config;
    StationFormValues typed;
    bool remove = false;
};

class StationFormState final : public QObject
{
    Q_OBJECT
public:
    // `station`: the one edited, none for a new one; the values start from it.
    explicit StationFormState(std::optional<KitchenStationConfig> station,
                              QObject *parent = nullptr);

    bool isNew() const { return !m_station.has_value(); }
    const std::optional<KitchenStationConfig> &station() const { return m_station; }
    const StationFormValues &values() const { return m_values; }
    // Replaces the values (what was typed before a failed save).
    void setValues(StationFormValues values);
    void setName(const QString &name);
    // The address fields drop what they do not take.
    void setIp(const QString &ip);
    void setPort(const QString &port);
    void setDupIp(const QString &ip);
    void setDupPort(const QString &port);
    void setBackupIp(const QString &ip);
    void setBackupPort(const QString &port);
    void setCombined(bool on);
    void setUsb(bool usb);
    void setWindowsPrinter(const QString &name);

    // The installed printers' names (none on this build) and the choices they give.
    void setInstalledPrinters(QStringList names);
    QStringList printerChoices() const;

    bool canSave() const;
    KitchenStationConfig config() const;
    StationResult result() const { return {config(), m_values, false}; }
    // The ten values the unsaved-changes guard compares.
    QVariant snapshot() const;

signals:
    void changed();

private:
    void set(QString StationFormValues::*field, const QString &value);

    std::optional<KitchenStationConfig> m_station;
    StationFormValues m_values;
    QStringList m_installed;
};

// The page, titled in the language of `context`; it closes with a StationResult on Save or on a
// confirmed Delete.
OfficeFormPage *makeStationForm(const QWidget *context,
                                std::optional<KitchenStationConfig> station,
                                std::optional<StationFormValues> typed = std::nullopt);
StationFormState *stationFormState(OfficeFormPage *page);

} // namespace tovu
