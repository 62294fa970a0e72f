#pragma once

// The office's Alerts: the server's digest of the last seven days (alarming events, ingredients
// running low) and whether its alerts reach the owner on the messenger. Read-only.

#include "api.h"
#include "api_records.h"
#include "office_report_kit.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

struct NotificationsL;

// ---- reading the feed

// The objects of a list of the feed; nothing when it is no list (other elements left out).
QList<boost::json::object> notificationsList(const boost::json::object &feed, std::string_view key);

// An event's time at the business time zone ("06.03 01:30"); empty when absent or unreadable.
QString notificationsWhen(const boost::json::object &event);
QString notificationsAction(const boost::json::object &event);
QString notificationsEmployee(const NotificationsL &t, const boost::json::object &event);
QString notificationsEventLocation(const NotificationsL &t, const boost::json::object &event);
// A quantity with its unit, blanks around trimmed ("2 kg", "3").
QString notificationsStockText(const boost::json::object &entry, std::string_view key);
// Red when nothing is left, yellow otherwise.
QColor notificationsStockColor(const boost::json::object &entry);

enum class MessengerState { on, switchedOff, notConnected };
MessengerState notificationsMessenger(const boost::json::object &feed);
QString notificationsMessengerText(const NotificationsL &t, MessengerState state);

// Only the first entries of a long low-stock list get a row.
inline constexpr int LowStockRows = 30;
// "And {n} more" under the rows; empty when every entry has a row.
QString notificationsMoreText(const NotificationsL &t, int total);

class NotificationsState final : public QObject
{
    Q_OBJECT
public:
    NotificationsState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const std::optional<boost::json::object> &feed() const { return m_feed; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool mayRetry() const;
    QCoro::Task<> load(QString language);

signals:
    void changed();

private:
    TovuApi m_api;
    RosterUser m_user;
    std::optional<boost::json::object> m_feed;
    std::optional<QString> m_error;
    bool m_busy = false;
};

class NotificationsScreen final : public QWidget
{
    Q_OBJECT
public:
    NotificationsScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);
    NotificationsState *state() const { return m_state; }
    OfficeSize sizeClass() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void load();
    QWidget *feedView(const boost::json::object &feed);

    NotificationsState *m_state;
    OfficeReportScaffold *m_scaffold = nullptr;
    OfficeSize m_size = OfficeSize::Desktop;
    bool m_loaded = false;
};

} // namespace tovu
