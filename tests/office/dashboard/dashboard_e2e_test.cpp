// The dashboard and the analyst through the real root view against the in-process stand-in, as
// the manager (PIN 2222): the Dashboard tile, "7 days", All reports opening the reports screen and
// Back; then the AI assistant, a question whose request carries the turn before it, its answer,
// and a refusal of the month's limit shown in the error box.

#include "startup/cafe_day.h"

#include "ai_assistant_screen.h"
#include "api_json.h"
#include "cabinet_screen.h"
#include "dashboard_screen.h"
#include "form_text_field.h"
#include "i18n/ai_assistant_l10n.h"
#include "i18n/cabinet_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_periods.h"
#include "reports_screen.h"
#include "selectable_text.h"

#include <QPushButton>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class DashboardFlow : public CafeDay
{
protected:
    void back()
    {
        auto *footer = top()->findChild<OfficeFooterBar *>();
        ASSERT_NE(footer, nullptr);
        press(footer->backButton());
    }

    QList<boost::json::object> aiBodies()
    {
        QList<boost::json::object> out;
        for (const standin::HttpRequest &r : server.http().requests())
            if (r.method == Post && r.path.endsWith(str("/ai")))
                out << json::parse(r.body).as_object();
        return out;
    }

    void askInField(AiAssistantScreen *chat, const QString &question)
    {
        chat->questionField()->setText(question);
        ASSERT_TRUE(waitUntil([&] { return chat->state()->canAsk(); }, 2s));
        KitButton *send = chat->sendButton();
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(send->objectName(), str("ai-send"));
        press(send);
        ASSERT_TRUE(waitUntil([&] { return !chat->state()->busy(); }, 10s));
    }
};

TEST_F(DashboardFlow, WeekFiguresAllReportsAndTheAnalystsAnswerAndRefusal)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("2222", "Aziz Rakhimov"));
    auto *home = top();
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(home).tileDashboard));
    auto *dashboard = qobject_cast<DashboardScreen *>(top());
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return dashboard->state()->figures() && !dashboard->state()->loading(); }, 10s));
    EXPECT_TRUE(dashboard->state()->figures()->byHour);

    auto *chips = dashboard->findChild<OfficePeriodChipsBase *>(str("dashboardPeriods"));
    ASSERT_NE(chips, nullptr);
    QTest::mouseClick(chips->chip(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            return dashboard->state()->period() == DashboardPeriod::week
                   && !dashboard->state()->loading() && dashboard->state()->figures()
                   && !dashboard->state()->figures()->byHour;
        },
        10s));
    QString period;
    for (const standin::HttpRequest &r : server.http().requests())
        if (r.path.endsWith(str("/dashboard")))
            period = r.query.queryItemValue(str("period"));
    EXPECT_EQ(period, str("week"));
    // The body shows the week's figures.
    ASSERT_TRUE(
        waitUntil([&] { return dashboard->findChild<QWidget *>(str("dashboardFigures")); }, 3s));

    auto *allReports = dashboard->findChild<BarButton *>(str("dashboardAllReports"));
    ASSERT_NE(allReports, nullptr);
    press(allReports);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReportsScreen *>(top()) != nullptr; }, 5s));
    ASSERT_NO_FATAL_FAILURE(back());
    ASSERT_TRUE(waitUntil([&] { return top() == dashboard; }, 5s));
    ASSERT_NO_FATAL_FAILURE(back());
    ASSERT_TRUE(waitUntil([&] { return top() == home; }, 5s));

    ASSERT_NO_FATAL_FAILURE(openTile(aiAssistantL(home).aiAssistant));
    auto *chat = qobject_cast<AiAssistantScreen *>(top());
    ASSERT_NE(chat, nullptr);
    ASSERT_NO_FATAL_FAILURE(askInField(chat, str("Что продаётся хуже всего?")));
    const QList<QWidget *> firstTurn = chat->bubbles();
    const int made = chat->bubblesMade();
    ASSERT_NO_FATAL_FAILURE(askInField(chat, str("А по выходным?")));
    // Only the new turn's two bubbles were laid out; the earlier ones stand as they were.
    EXPECT_EQ(chat->bubblesMade(), made + 2);
    EXPECT_EQ(chat->bubbles().mid(0, 2), firstTurn);
    const QList<boost::json::object> bodies = aiBodies();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[1].at("question").as_string(), "А по выходным?");
    EXPECT_EQ(bodies[1].at("userId").as_string(), "u-manager");
    const boost::json::array &history = bodies[1].at("history").as_array();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].as_object().at("content").as_string(), "Что продаётся хуже всего?");
    EXPECT_EQ(history[1].as_object().at("role").as_string(), "assistant");

    // The answer shows as a selectable text of the last bubble.
    ASSERT_EQ(chat->bubbles().size(), 4);
    auto *answer = chat->bubbles().last()->findChild<SelectableText *>();
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->text().contains(str("А по выходным?")));
    // A widget laid into a shown list is shown from the event loop.
    EXPECT_TRUE(waitUntil([&] { return answer->isVisible(); }, 5s));
    EXPECT_EQ(chat->questionField()->text(), QString());

    server.http().setFault(
        Post,
        str("/api/pos/:locationId/ai"),
        standin::Fault{.status = 429,
                       .body = QByteArray(R"({"error": "limit", "code": "monthly_limit"})"),
                       .times = 1});
    ASSERT_NO_FATAL_FAILURE(askInField(chat, str("Ещё вопрос")));
    auto *errorBox = chat->findChild<QWidget *>(str("ai-error"));
    ASSERT_NE(errorBox, nullptr);
    EXPECT_TRUE(errorBox->isVisible());
    bool titled = false;
    for (auto *text : errorBox->findChildren<KitText *>())
        titled = titled || text->text() == aiAssistantL(chat).monthlyLimitUsedUp;
    EXPECT_TRUE(titled);
    EXPECT_EQ(chat->bubbles().size(), 4); // the refused question is taken back out
    EXPECT_EQ(chat->questionField()->text(), str("Ещё вопрос"));
}

} // namespace
