#pragma once

// The staff messages inbox: every message of the offline store and the program's release notes,
// newest first; opening one marks it read and shows it in full. Nothing here talks to the server:
// the store keeps the list, the read marks and their way to the server.

#include "api.h"
#include "api_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

struct MessagesL;

// ---- reading a message

QString messageText(const boost::json::object &message, std::string_view key);
// `createdAt` in local time; none when it is absent or does not parse.
std::optional<QDateTime> messageCreatedAt(const boost::json::object &message);
// Unread unless `read` is exactly true; important only for `important` exactly true.
bool messageUnread(const boost::json::object &message);
bool messageImportant(const boost::json::object &message);
// The row's second line: time, author, "All locations", "System", those that apply, by " · ".
QString messageSecondLine(const MessagesL &t, const boost::json::object &message);
// The office look offers Write to those who may send messages; the till never does.
bool messagesWriteShown(bool light, const RosterUser &user);

class MessagesScreen final : public QWidget
{
    Q_OBJECT
public:
    MessagesScreen(TovuApi api, RosterUser user, bool light, QWidget *parent = nullptr);

    // The messages as the last redraw listed them, in the current language.
    const QList<boost::json::object> &shown() const { return m_shown; }
    bool writeShown() const { return messagesWriteShown(m_light, m_user); }
    // Marks the message read (waiting for the store's report), then shows it while the page is
    // still here.
    QCoro::Task<> openMessage(boost::json::object message);
    QCoro::Task<> compose();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    TovuApi m_api;
    RosterUser m_user;
    bool m_light;
    QList<boost::json::object> m_shown;
    bool m_shownOnce = false;
};

// The message in full in a centred modal; completes when it closes.
QCoro::Task<> showMessageDetail(QWidget *context, boost::json::object message, bool light);

} // namespace tovu
