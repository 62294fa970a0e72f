#pragma once

// The device settings sheet of the lock screen's menu: the interface language, the thousands
// separator, the screen settings, the receipt printer, the device's part in the venue's network
// of tills, and what the device is. Nothing here needs a sign-in or goes to the server.

#include "workplace_prefs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovu {

class LanHubControl;
struct DeviceL;

// The local-network status line under the main-till switch.
struct LanStatusLine
{
    QString text;
    bool error = false; // shown in red
};
LanStatusLine lanStatusLine(const DeviceL &t,
                            bool mainTill,
                            const std::optional<QString> &error,
                            int connectedTills,
                            const std::optional<QString> &foundAddress,
                            const std::optional<QString> &fixedAddress);

// What leaving the sheet would lose: the typed main-till address when it is not the stored one
// (none stored counts as empty) and the device is not the main till; else the empty text.
QString deviceAddressSnapshot(bool mainTill,
                              const QString &fieldText,
                              const std::optional<QString> &fixedAddress);

// The sheet's content; `hub` is the hub start-up runs (none: the section shows no main till).
class DeviceSettingsSheet final : public QWidget
{
    Q_OBJECT
public:
    DeviceSettingsSheet(QString locationId, LanHubControl *hub, QWidget *parent = nullptr);

    bool searching() const { return m_searching; }
    QString snapshot() const;
    // Stores the field's address and searches for the main till (the Find button).
    QCoro::Task<> findHub();
    QLineEdit *addressField() const { return m_address; }

private:
    void retranslate();
    void rebuildSeparators();
    void rebuildLan();
    void storeAddress();

    QString m_locationId;
    QPointer<LanHubControl> m_hub;
    std::optional<QString> m_version;
    bool m_searching = false;
    QLabel *m_languageCaption = nullptr;
    QList<QPushButton *> m_languages;
    QLabel *m_separatorCaption = nullptr;
    QList<QPushButton *> m_separators;
    QPushButton *m_screenRow = nullptr;
    QLabel *m_screenTitle = nullptr;
    QLabel *m_screenHint = nullptr;
    QPushButton *m_printerRow = nullptr;
    QLabel *m_printerTitle = nullptr;
    QLabel *m_printerHint = nullptr;
    QLabel *m_networkCaption = nullptr;
    QLabel *m_mainTillTitle = nullptr;
    QLabel *m_mainTillHint = nullptr;
    QAbstractButton *m_mainTill = nullptr;
    QLabel *m_lanStatus = nullptr;
    QWidget *m_addressRow = nullptr;
    QLabel *m_addressLabel = nullptr;
    QLineEdit *m_address = nullptr;
    QPushButton *m_find = nullptr;
    QLabel *m_aboutCaption = nullptr;
    QList<QLabel *> m_factNames;
    QList<QLabel *> m_facts;
};

// Opens the sheet over `context` for the paired location; completes when it is closed.
QCoro::Task<> showDeviceSettings(QWidget *context, QString locationId);

} // namespace tovu
