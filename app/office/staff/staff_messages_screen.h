#pragma once

// The messages the office sends to the staff at the tills: the list with read counts and a
// search, and the state of the page a new message is written on. The state is kept apart from
// the widgets so that it is tested without them.

#include "api.h"
#include "api_records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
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

class StaffMessagesState final : public QObject
{
    Q_OBJECT
public:
    StaffMessagesState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const std::optional<QList<boost::json::object>> &messages() const { return m_messages; }
    const QList<boost::json::object> &locations() const { return m_locations; }
    bool multiLocation() const { return m_locations.size() > 1; }
    const std::optional<QString> &error() const { return m_error; }
    bool noAccess() const { return m_noAccess; }
    bool loading() const { return m_loading; }
    const QString &search() const { return m_search; }
    void setSearch(const QString &text);
    QList<boost::json::object> shownMessages() const;

    QCoro::Task<void> load();
    // A sent message goes first, without a reload.
    void prepend(boost::json::object message);
    // Deletes on the server; true when it went. A failure is reported by failed().
    QCoro::Task<bool> remove(QString id);
    void setTexts(const StaffMessagesL *texts) { m_texts = texts; }

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }

signals:
    void changed();
    void failed(const QString &message);

private:
    const StaffMessagesL &t() const;

    TovuApi m_api;
    RosterUser m_user;
    std::optional<QList<boost::json::object>> m_messages;
    QList<boost::json::object> m_locations;
    std::optional<QString> m_error;
    bool m_noAccess = false;
    bool m_loading = false;
    QString m_search;
    quint64 m_loads = 0;
    const StaffMessagesL *m_texts = nullptr;
};

// ---- the compose page ----

inline constexpr int TitleCap = 200;
inline constexpr int TextCap = 4000;

struct Draft
{
    QString title;
    QString body;
    bool important = false;
    std::optional<QString> locationId; // none: every location
};
// Both the trimmed title and the trimmed text are filled.
bool draftValid(const Draft &draft);

class ComposeState final : public QObject
{
    Q_OBJECT
public:
    // Without locations (the till's inbox) they are fetched at once; a failure leaves none.
    ComposeState(TovuApi api,
                 RosterUser user,
                 std::optional<QList<boost::json::object>> locations,
                 QObject *parent = nullptr);

    const QList<boost::json::object> &locations() const { return m_locations; }
    // "To" is offered only then.
    bool offersTo() const { return m_locations.size() > 1; }
    bool sending() const { return m_sending; }
    bool canSend(const Draft &draft) const { return !m_sending && draftValid(draft); }
    // The new message, or none when nothing was sent (a failure is reported by failed()).
    QCoro::Task<std::optional<boost::json::object>> send(Draft draft);
    QCoro::Task<void> fetchLocations();
    void setTexts(const StaffMessagesL *texts) { m_texts = texts; }

signals:
    void changed();
    void failed(const QString &message);

private:
    const StaffMessagesL &t() const;

    TovuApi m_api;
    RosterUser m_user;
    QList<boost::json::object> m_locations;
    bool m_sending = false;
    const StaffMessagesL *m_texts = nullptr;
};

} // namespace staff_messages
} // namespace tovu

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tovu {

class BarButton;
class OfficeFormPage;
class OfficeSwitchRow;

// The office's list of the messages sent to the tills.
class StaffMessagesScreen final : public QWidget
{
    Q_OBJECT
public:
    StaffMessagesScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    staff_messages::StaffMessagesState *state() const { return m_state; }
    QWidget *body() const { return m_body; }
    BarButton *writeButton() const { return m_write; }
    // The message rows shown, in their order.
    QList<QWidget *> rows() const;
    QCoro::Task<void> compose();
    // The detail dialog's Delete: asks, deletes under the busy overlay, syncs the store.
    QCoro::Task<void> removeMessage(boost::json::object message);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QCoro::Task<void> open(boost::json::object message);

    staff_messages::StaffMessagesState *m_state;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    BarButton *m_write = nullptr;
    bool m_started = false;
};

// The page a new message is written on, from the office list or the till's inbox (without
// locations, which it then fetches). Closes with the new message after a send.
class MessageComposePage final : public QWidget
{
    Q_OBJECT
public:
    MessageComposePage(TovuApi api,
                       RosterUser user,
                       std::optional<QList<boost::json::object>> locations = std::nullopt,
                       QWidget *parent = nullptr);

    staff_messages::ComposeState *state() const { return m_state; }
    OfficeFormPage *form() const;
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *textField() const { return m_text; }
    // Shown only with several locations.
    QComboBox *toField() const { return m_to; }
    OfficeSwitchRow *importantSwitch() const { return m_important; }
    staff_messages::Draft draft() const;
    QCoro::Task<void> send();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refillTo();
    void build();

    staff_messages::ComposeState *m_state;
    QPointer<OfficeFormPage> m_form;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QComboBox *m_to = nullptr;
    QPointer<QWidget> m_toField;
    OfficeSwitchRow *m_important = nullptr;
    bool m_started = false;
};

} // namespace tovu
