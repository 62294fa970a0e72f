#pragma once

// The page a new message to the tills is written on, from the office's list or the till's
// inbox, and the state behind it, kept apart from the widgets so that it is tested without them.

#include "api.h"
#include "api_records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tovu {

struct StaffMessagesL;
class OfficeFormPage;
class OfficeSwitchRow;

namespace staff_messages {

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
