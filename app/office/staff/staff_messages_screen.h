#pragma once

// The messages the office sends to the staff at the tills: the list with read counts and a
// search on the office list page, and what its rows read, kept apart from the widgets so that
// it is tested without them.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovu {

struct StaffMessagesL;

namespace staff_messages {

// Only the value true counts.
bool isImportant(const boost::json::object &message);
bool isSystem(const boost::json::object &message);
enum class MessageIcon { Important, System, Envelope };
MessageIcon iconOf(const boost::json::object &message);
// "All locations" for a null location, the listed name, else "?".
QString locationName(const StaffMessagesL &t,
                     const boost::json::object &message,
                     const QList<boost::json::object> &locations);
// The grey line: the local sending time, the location (only with several), and "System" or the
// author ("News" without one).
QString messageDetail(const StaffMessagesL &t,
                      const boost::json::object &message,
                      const QList<boost::json::object> &locations);
QString readByText(const StaffMessagesL &t, const boost::json::object &message);
// The search looks in the title, the text and the author.
bool messageMatches(const boost::json::object &message, const QString &search);
QList<boost::json::object> matchingMessages(const QList<boost::json::object> &messages,
                                            const QString &search);

struct MessagesAnswer
{
    QList<boost::json::object> messages;
    QList<boost::json::object> locations;
};
// A malformed answer raises.
MessagesAnswer readMessages(const boost::json::object &answer);
// The answer's messages, checked as readMessages checks them, moved out of it (a malformed
// list raises).
boost::json::array takeMessages(boost::json::object &answer);

// What the list's rows read beside themselves: the locations of the last answer (named only
// when there are several) and the texts of the list's language.
struct ListContext
{
    QList<boost::json::object> locations;
    const StaffMessagesL *texts = nullptr;
};
// The list of the sent messages on the office list page: the right to send, the rows with the
// locations beside them, the search in the title, the text and the author, the kind's icon, an
// important title in yellow, the grey line and the read count at the end.
OfficeListDeclaration listDeclaration(TovuApi api,
                                      RosterUser user,
                                      std::shared_ptr<ListContext> context);
// The values a message is searched in.
QVariantList searchValues(const boost::json::object &message);
// After a send or a delete this device's own inbox follows (in the background).
void syncStore();

} // namespace staff_messages
} // namespace tovu

#include <QWidget>

namespace tovu {

class BarButton;
class OfficeListPage;
class OfficeListState;

// The office's list of the messages sent to the tills. A sent message goes first and a deleted
// one goes away without a load.
class StaffMessagesScreen final : public QWidget
{
    Q_OBJECT
public:
    StaffMessagesScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // The locations of the last answer.
    const QList<boost::json::object> &locations() const { return m_context->locations; }
    BarButton *writeButton() const;
    QCoro::Task<void> compose();
    // The detail dialog's Delete: asks, deletes under the busy overlay, syncs the store.
    QCoro::Task<void> removeMessage(boost::json::object message);

private:
    QCoro::Task<void> open(boost::json::object message);

    TovuApi m_api;
    RosterUser m_user;
    std::shared_ptr<staff_messages::ListContext> m_context;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
