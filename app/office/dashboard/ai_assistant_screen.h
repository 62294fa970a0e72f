#pragma once

// The sales analyst's chat: the owner asks the server's analyst about the sales of a chosen number
// of past days, with the general analysis or own questions, and reads the answers as a
// conversation that lives only in the screen's memory.

#include "api.h"
#include "api_records.h"
#include "dashboard_page.h"
#include "office_report_kit.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tovu {

struct AiAssistantL;
class ApiRejected;
class FormTextField;
class BarButton;
class KitButton;

struct AiMessage
{
    enum class Role { user, assistant };
    Role role = Role::user;
    QString content;
    bool operator==(const AiMessage &) const = default;
};
using AiConversation = QList<AiMessage>;

struct AiError
{
    QString title;
    QString detail; // empty: none
    bool operator==(const AiError &) const = default;
};

// The texts for a refusal: 403 first, whatever its code, then the codes the server names.
AiError aiErrorFor(const AiAssistantL &t, const ApiRejected &refusal);

inline constexpr int AiQuestionLimit = 1000;
inline constexpr int AiPeriods[] = {7, 14, 30, 90};

class AiAssistantState final : public QObject
{
    Q_OBJECT
public:
    AiAssistantState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    bool mayAsk() const { return officeCan(m_user, u"reports.view"); }
    int periodDays() const { return m_period; }
    // Replaced as a whole at each change, never changed in place.
    const std::shared_ptr<const AiConversation> &conversation() const { return m_conversation; }
    bool busy() const { return m_busy; }
    const std::optional<AiError> &error() const { return m_error; }
    const QString &input() const { return m_input; }
    void setInput(const QString &text);
    // Ask is offered: no request runs and the field holds more than blanks.
    bool canAsk() const;

    // Sends the trimmed text as a question when it holds 1 to 1000 characters; false otherwise.
    bool ask(const QString &text, const QString &language);
    // The general analysis: sent without a question and without history.
    void analyze(const QString &language);
    QCoro::Task<> send(std::optional<QString> question, QString shown, QString language);
    void changePeriod(int days);
    void clear();
    // An answer appended to the conversation (a request's; a bench's); a question's empties the
    // field.
    void takeAnswer(const QString &text, bool question);

signals:
    void changed();
    // A message was appended at the end (the rest of the conversation stands as it was).
    void scrollToEnd();

private:
    void setConversation(AiConversation conversation);

    TovuApi m_api;
    RosterUser m_user;
    int m_period = 30;
    std::shared_ptr<const AiConversation> m_conversation;
    bool m_busy = false;
    std::optional<AiError> m_error;
    QString m_input;
};

class AiAssistantScreen final : public DashboardPage
{
    Q_OBJECT
public:
    AiAssistantScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);
    AiAssistantState *state() const { return m_state; }
    FormTextField *questionField() const { return m_field; }
    KitButton *sendButton() const { return m_send; }
    // The message bubbles as shown, oldest first.
    QList<QWidget *> bubbles() const { return m_bubbles; }
    // How many bubbles were made since the screen was built (an append makes one).
    int bubblesMade() const { return m_bubblesMade; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild() override;
    void firstShown() override;
    void sync();
    void syncConversation();
    void syncComposer();
    void scrollDown();
    QWidget *bubble(const AiMessage &message);
    void ask(const QString &text);

    AiAssistantState *m_state;
    OfficeReportScaffold *m_scaffold = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_scope = nullptr;
    QWidget *m_intro = nullptr;
    QWidget *m_thinking = nullptr;
    QWidget *m_errorBox = nullptr;
    FormTextField *m_field = nullptr;
    KitButton *m_send = nullptr;
    QList<KitButton *> m_suggestions;
    BarButton *m_clear = nullptr;
    BarButton *m_analyze = nullptr;
    QList<QWidget *> m_bubbles;
    std::shared_ptr<const AiConversation> m_shown;
    int m_bubblesMade = 0;
    bool m_syncingField = false;
};

} // namespace tovu
