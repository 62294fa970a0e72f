#pragma once

// The device screen of the customer-facing window: on or off, the monitor it opens on, the
// language it speaks to the guest, the idle screen's logo and promo images, and a payment QR image
// per payment method. It keeps no settings of its own: every control hands a changed copy of the
// controller's settings to the controller, which stores and applies it.

#include "api_records.h"
#include "customer_display.h"
#include "platform_plugins.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class ToastHost;

struct MonitorRow
{
    QString id;
    QString title;
    bool primary = false;
    bool chosen = false;
};

class CustomerDisplaySettingsState final : public QObject
{
    Q_OBJECT
public:
    explicit CustomerDisplaySettingsState(RosterUser user, QObject *parent = nullptr);

    // The error toast of a picked image that cannot be stored; the screen shows it.
    void setToast(std::function<void(const QString &)> toast) { m_toast = std::move(toast); }

    // The payment QR images set what guests pay to: only users who may manage settings.
    bool mayManage() const;
    const CustomerDisplaySettings &settings() const;

    void loadDisplays();
    bool displaysLoaded() const { return m_displays.has_value(); }
    const std::optional<QString> &primaryId() const { return m_primary; }
    // The id the check stands at: the stored monitor when listed, else the first other monitor,
    // else the primary one.
    std::optional<QString> chosenId() const;
    QList<MonitorRow> monitorRows(const QString &titleTemplate, const QString &mainWord) const;
    // No monitor besides the primary one.
    bool onlyMain() const;
    // The payment methods that get a QR card: the active ones without cash.
    static QStringList qrKeys();

    QCoro::Task<> setEnabled(bool on);
    QCoro::Task<> setDisplay(QString id);
    QCoro::Task<> setLanguage(std::optional<QString> code);
    QCoro::Task<> pickLogo();
    QCoro::Task<> removeLogo();
    QCoro::Task<> addPromos();
    QCoro::Task<> removePromo(QString path);
    QCoro::Task<> pickQr(QString key);
    QCoro::Task<> removeQr(QString key);

signals:
    void changed();

private:
    QCoro::Task<> update(CustomerDisplaySettings settings);
    // One picked image stored in the display's folder; none when cancelled or it failed (then the
    // error toast shows).
    QCoro::Task<std::optional<QString>> pickOne();
    static QList<FileFilter> imageFilters(const QString &label);

    RosterUser m_user;
    std::function<void(const QString &)> m_toast;
    std::optional<QList<DisplayBounds>> m_displays;
    std::optional<QString> m_primary;
};

class CustomerDisplaySettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerDisplaySettingsScreen(RosterUser user, QWidget *parent = nullptr);

    CustomerDisplaySettingsState &state() { return *m_state; }
    ToastHost *toastHost() const { return m_toasts; }
    // The texts shown now, in order of the widgets' creation.
    QStringList shownTexts() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *buildBody();

    CustomerDisplaySettingsState *m_state;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    ToastHost *m_toasts = nullptr;
    bool m_started = false;
};

} // namespace tovu
