#pragma once

// The till side of the customer-facing window: device-local settings, the window's creation and
// placement, and the look and snapshots handed to it over the window channels.

#include "customer_display_model.h"
#include "platform_plugins.h"

#include <QObject>
#include <QTimer>

#include <qcorotask.h>

#include <chrono>
#include <optional>

namespace tovu {

struct CustomerDisplaySettings
{
    bool enabled = false;
    std::optional<QString> displayId;
    std::optional<QString> language;
    std::optional<QString> logoPath;
    QStringList promoPaths;
    QHash<QString, QString> qrPaths;

    static constexpr auto PreferenceKey = "tovu.customerDisplay";

    boost::json::object toJson() const;
    // Throws JsonTypeError on a mistyped member.
    static CustomerDisplaySettings fromJson(const boost::json::value &v);
    // The stored settings; the defaults when none are stored or they cannot be read.
    static CustomerDisplaySettings load(PreferenceStore *store);
    void save(PreferenceStore *store) const;
    bool operator==(const CustomerDisplaySettings &) const = default;
};

class CustomerDisplay final : public QObject
{
    Q_OBJECT
public:
    static constexpr auto TillChannel = "tovu.customer_display.till";
    static constexpr auto ScreenChannel = "tovu.customer_display.screen";
    static constexpr auto WindowArgument = "tovu.customer_display";
    static constexpr auto WindowId = "customer-display";

    static CustomerDisplay &instance();
    // Tests: a fresh controller in place of the one in use.
    static void resetInstance();

    QCoro::Task<> start();
    QCoro::Task<> open();
    QCoro::Task<> close();
    QCoro::Task<> update(CustomerDisplaySettings settings);

    // The till's order and payment progress, after each change of its state.
    void showOrder(const DisplayOrder &order,
                   const QString &currency,
                   const std::optional<DisplayPaymentProgress> &payment,
                   const QString &tillLanguage,
                   bool roundTotals,
                   const DisplayWords &words = {});
    void showThanks(qint64 change, const QString &currency, const QString &tillLanguage);
    void showIdle();
    void lockScreenShown();
    void lockScreenHidden();

    // Image files of the display's settings, kept in the application-support folder
    // "customer_display". Stores a copy under a new name (the extension follows `fileName`) and
    // gives its path; throws std::runtime_error when it cannot be written.
    static QString storeImage(const QByteArray &bytes, const QString &fileName);
    // Deletes a stored image; a path outside the folder, a missing file or any failure is left be.
    static void deleteImage(const std::optional<QString> &path);
    static QString imageFolder();

    // The venue's branding for the look: the menu's location name and receipt logo.
    void setVenue(const QString &venueName, const std::optional<LogoRaster> &receiptLogo);

    QList<DisplayBounds> displays() const;
    std::optional<QString> primaryDisplayId() const;
    // The placement map of the chosen monitor, or none when no monitor is found.
    std::optional<boost::json::object> currentPlacement() const;

    CustomerDisplaySnapshot snapshotToShow() const;
    boost::json::object look() const;
    const CustomerDisplaySettings &settings() const { return m_settings; }
    bool hasWindow() const;
    // The id of the customer window in use, when there is one.
    const std::optional<QString> &windowId() const { return m_windowId; }
    bool isStarted() const { return m_started; }
    int lockDepth() const { return m_lockDepth; }

    // How long the thank-you screen stays; tests shorten it.
    void setThanksInterval(std::chrono::milliseconds interval) { m_thanksInterval = interval; }

signals:
    void changed();

private:
    CustomerDisplay();
    bool initPlugin();
    // Takes the first customer window of the facility's list and closes every other.
    void refreshWindow();
    boost::json::value onTillCall(const QString &method, const boost::json::value &args);
    void clearThanks();
    void push();
    void sendLook();
    void invoke(const QString &method, boost::json::value arg);
    bool active() const { return m_started && m_settings.enabled; }
    MultiWindow *multiWindow() const;

    CustomerDisplaySettings m_settings;
    std::optional<QString> m_windowId;
    bool m_opening = false;
    bool m_started = false;
    bool m_pluginReady = false;
    CustomerDisplaySnapshot m_current;
    std::optional<CustomerDisplaySnapshot> m_thanks;
    QTimer m_thanksTimer;
    std::chrono::milliseconds m_thanksInterval = std::chrono::seconds(8);
    int m_lockDepth = 0;
    std::optional<QString> m_lastSnapshotText;
    std::optional<QString> m_lastLookText;
    QString m_venueName;
    std::optional<LogoRaster> m_receiptLogo;
};

} // namespace tovu
