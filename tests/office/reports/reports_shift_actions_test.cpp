// Accepting a shift and closing its business day from the reports' state, with scripted dialogs,
// against the in-process stand-in: the options offered, the recount sent in minor units, the
// reload that shows the marks, the stand-in's refusal of a second acceptance, and the steps
// that stop when the user cancels or lacks the key.

#include "api/api_test_fixture.h"

#include "i18n/reports_l10n.h"
#include "reports_screen.h"
#include "tovu_toast.h"

namespace tovu::test {
namespace {

using boost::json::object;

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The sample's shifts were opened yesterday (UTC) at 03:00 and 20:30 UTC.
QDate sampleDay()
{
    return QDateTime::currentDateTimeUtc().date().addDays(-1);
}

QString shown(const QDate &day)
{
    return day.toString(qs("dd.MM.yyyy"));
}

QString key(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

RosterUser manager(bool mayAccept)
{
    RosterUser u;
    u.id = qs("u-manager");
    u.role = qs("owner");
    u.permissions = {qs("reports.view")};
    if (mayAccept)
        u.permissions << qs("shift.accept");
    return u;
}

class ShiftActions : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        make(true);
    }
    void make(bool mayAccept)
    {
        state = std::make_unique<ReportsState>(TovuApi(qs("loc-1")), manager(mayAccept));
        state->setLanguage(qs("en"));
        QObject::connect(state.get(), &ReportsState::toast, [this](const QString &text, ToastKind) {
            toasts << text;
        });
        ReportsDialogs dialogs;
        dialogs.pickOption
            = [this](QString title, QStringList labels) -> QCoro::Task<std::optional<int>> {
            offered << title + qs(": ") + labels.join(qs(" | "));
            if (optionAnswers.empty())
                co_return std::nullopt;
            const std::optional<int> answer = optionAnswers.front();
            optionAnswers.pop_front();
            co_return answer;
        };
        dialogs.pickNumber = [this](QString title) -> QCoro::Task<std::optional<qint64>> {
            asked << title;
            co_return numberAnswer;
        };
        state->setDialogs(dialogs);
        test::await(state->choose(ReportPeriod::week)); // the sample's shifts of yesterday
    }

    object shift(const char *id) const
    {
        for (const auto &s : state->report()->at("shifts").as_array())
            if (s.as_object().at("id") == boost::json::value(id))
                return s.as_object();
        return {};
    }
    QString shiftRowSub(int index) { return state->tab(reportTab::shifts).items.at(index).sub; }
    const boost::json::array &accepted()
    {
        return server.state().at("officeState").as_object().at("acceptedShifts").as_array();
    }
    const boost::json::array &closedDays()
    {
        return server.state().at("officeState").as_object().at("closedDays").as_array();
    }

    std::unique_ptr<ReportsState> state;
    QStringList toasts;
    QStringList offered;
    QStringList asked;
    std::deque<std::optional<int>> optionAnswers;
    std::optional<qint64> numberAnswer;
};

TEST_F(ShiftActions, AcceptWithARecountThenCloseTheDay)
{
    const ReportsL &t = reportsL(qs("en"));
    // Opened at 03:00 UTC: the business day of that date.
    optionAnswers = {0};
    numberAnswer = 1250;
    test::await(state->shiftActions(shift("shift-old-1")));
    EXPECT_EQ(offered,
              QStringList{t.shift + qs(": ") + t.acceptShiftRecount + qs(" | Close day ")
                          + shown(sampleDay())});
    EXPECT_EQ(asked, QStringList{t.cashOnRecount});
    ASSERT_EQ(accepted().size(), 1u);
    EXPECT_EQ(accepted().at(0).as_object().at("recountedCash"), boost::json::value(125000));
    EXPECT_EQ(accepted().at(0).as_object().at("shiftId"), boost::json::value("shift-old-1"));
    EXPECT_EQ(toasts, QStringList{t.shiftAccepted});
    EXPECT_TRUE(shiftRowSub(0).contains(qs("accepted: Aziz Rakhimov")))
        << shiftRowSub(0).toStdString();

    // Now only the day is left to close.
    offered.clear();
    toasts.clear();
    optionAnswers = {0};
    test::await(state->shiftActions(shift("shift-old-1")));
    EXPECT_EQ(offered, QStringList{t.shift + qs(": Close day ") + shown(sampleDay())});
    ASSERT_EQ(closedDays().size(), 1u);
    EXPECT_EQ(closedDays().at(0), boost::json::value(json::jstr(key(sampleDay()))));
    EXPECT_EQ(toasts, QStringList{t.dayClosed});
    EXPECT_TRUE(shiftRowSub(0).endsWith(t.dayClosedMark));

    // Both done: nothing is offered.
    offered.clear();
    test::await(state->shiftActions(shift("shift-old-1")));
    EXPECT_TRUE(offered.isEmpty());
}

TEST_F(ShiftActions, TheDayOfAShiftOpenedInTheEveningIsTheNextBusinessDay)
{
    // Opened 20:30 UTC: 01:30 of the next day at UTC+5.
    const QDate next = sampleDay().addDays(1);
    optionAnswers = {1};
    test::await(state->shiftActions(shift("shift-old-2")));
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.first().endsWith(qs("Close day ") + shown(next)));
    ASSERT_EQ(closedDays().size(), 1u);
    EXPECT_EQ(closedDays().at(0), boost::json::value(json::jstr(key(next))));
}

TEST_F(ShiftActions, ASecondAcceptanceToastsTheServersTextAndKeepsTheReport)
{
    server.state()
        .at("officeState")
        .as_object()
        .at("acceptedShifts")
        .as_array()
        .push_back(object{{"shiftId", "shift-old-1"},
                          {"recountedCash", 1},
                          {"acceptedAt", "2026-03-06T18:00:00.000Z"},
                          {"acceptedBy", "Someone"}});
    // The report this state holds does not know yet.
    optionAnswers = {0};
    numberAnswer = 10;
    const auto before = state->report();
    test::await(state->shiftActions(shift("shift-old-1")));
    EXPECT_EQ(toasts, QStringList{qs("Смена уже принята")});
    EXPECT_EQ(state->report(), before); // not reloaded
    EXPECT_EQ(accepted().size(), 1u);
}

TEST_F(ShiftActions, CancelledStepsAnOpenShiftAndAUserWithoutTheKeySendNothing)
{
    const QByteArray openId
        = json::requiredString(test::await(TovuApi(qs("loc-1")).openShift(0, qs("u-cashier"))),
                               "id")
              .toUtf8();
    test::await(state->choose(ReportPeriod::week));
    ASSERT_FALSE(shift(openId.constData()).empty());
    server.http().clearRequests();
    // Dismissed option list, then a cancelled number pad.
    optionAnswers = {std::nullopt};
    test::await(state->shiftActions(shift("shift-old-1")));
    optionAnswers = {0};
    numberAnswer = std::nullopt;
    test::await(state->shiftActions(shift("shift-old-1")));
    // Still open: nothing offered.
    test::await(state->shiftActions(shift(openId.constData())));
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(server.http().countRequests(qs("POST"), qs("/api/pos/loc-1/shift-acceptance")), 0);
    EXPECT_TRUE(toasts.isEmpty());

    // Without the key the rows do not act, and the action itself refuses.
    make(false);
    offered.clear();
    for (const ReportItem &row : state->tab(reportTab::shifts).items)
        EXPECT_FALSE(row.onTap);
    test::await(state->shiftActions(shift("shift-old-1")));
    EXPECT_TRUE(offered.isEmpty());
}

} // namespace
} // namespace tovu::test
