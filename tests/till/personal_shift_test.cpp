// The personal shift against the in-process stand-in: clock in and out through the till's hook
// with their confirmations, the failures of the action, the worked time, and the staff member's
// own page with its per-period cache.

#include "till/cash_shift_fixture.h"

#include "personal_page_screen.h"
#include "personal_shift_action.h"

#include <QApplication>

using namespace tovu;
using namespace tovu::test;
using standin::Fault;

namespace {

// Fixture for tests of the personal shift at three levels: the clock action behind the till's
// hook, the pure text functions, and the staff member's page with its cache. The open shift lives
// on the server, so both the action and the page learn of it by reading the staff summary, and a
// fault on that one route breaks either. Answers to confirmations are queued before the call that
// asks, and questions and toasts pile up over a whole test, so later checks look at the last entry
// or at a fixed index.
class PersonalShift : public ShiftFixture
{
protected:
    TovuApi api() const { return TovuApi(Loc); }
    // Builds the expected time from the store's clock in local time with the receipt formatter,
    // because the toasts carry that text.
    QString now() const { return ReceiptPrinter::dateTime(store().now().toLocalTime()); }
    void failSummary(Fault fault)
    {
        server.http().setFault(QStringLiteral("GET"), QStringLiteral("/api/staff/summary"), fault);
    }
};

} // namespace

TEST_F(PersonalShift, TheTillsHookClocksInAndOutAfterItsQuestions)
{
    PersonalShiftHook hook(context());
    const RosterUser madina = staff("u-cashier");
    EXPECT_EQ(test::await(hook.openSince(api(), madina)), std::nullopt);

    answers.push_back(true);
    // The same call clocks in or out: it depends on whether the server has an open shift for this
    // person, not on an argument.
    test::await(hook.clockAction(api(), madina));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].title, QStringLiteral("Open personal shift"));
    EXPECT_EQ(questions[0].message, QStringLiteral("Personal shift is not open"));
    EXPECT_EQ(questions[0].confirmLabel, QStringLiteral("Open"));
    EXPECT_EQ(questions[0].cancelLabel, QStringLiteral("Cancel"));
    EXPECT_FALSE(questions[0].danger);
    EXPECT_EQ(shownToasts.last(), QStringLiteral("Shift opened at ") + now());
    const std::optional<QDateTime> since = test::await(hook.openSince(api(), madina));
    ASSERT_TRUE(since.has_value());
    EXPECT_EQ(since->timeSpec(), Qt::LocalTime);
    EXPECT_LE(std::abs(since->secsTo(QDateTime::currentDateTime())), 60);

    // Declining must leave the shift running: no clock-out request is sent, and the next call
    // offers to close again.
    answers.push_back(false); // kept open
    test::await(hook.clockAction(api(), madina));
    EXPECT_EQ(requests("POST", "/api/staff/clock-out"), 0);

    answers.push_back(true);
    test::await(hook.clockAction(api(), madina));
    // Clock in, the declined close and the accepted close make three questions, so index 2 is the
    // last one.
    ASSERT_EQ(questions.size(), 3);
    EXPECT_EQ(questions[2].title, QStringLiteral("Close personal shift"));
    EXPECT_EQ(questions[2].message, QStringLiteral("Worked: 0 h 0 min. Close the shift?"));
    EXPECT_EQ(questions[2].confirmLabel, QStringLiteral("Close shift"));
    EXPECT_TRUE(questions[2].danger);
    EXPECT_EQ(shownToasts.last(), QStringLiteral("Shift closed at ") + now());
    EXPECT_EQ(test::await(hook.openSince(api(), madina)), std::nullopt);
    EXPECT_EQ(requests("POST", "/api/staff/clock-in"), 1);
    EXPECT_EQ(requests("POST", "/api/staff/clock-out"), 1);
}

TEST_F(PersonalShift, AFailureShowsTheServersTextOrTheOnlineOnlyTextAndSkipsTheCallback)
{
    const struct
    {
        const char *name;
        const char *route;
        // One use each: the action's own request spends the fault, and the read that ends the loop
        // body gets a real answer. A refusal with an error text in its body shows that text, while
        // a bare 500 or 503 shows the online-only one.
        Fault fault;
        QString toast;
    } cases[] = {
        {"summary unreachable",
         "/api/staff/summary",
         Fault{.status = 503, .times = 1},
         QStringLiteral("error: No connection to the server, the personal shift is online only")},
        {"clock-in refused",
         "/api/staff/clock-in",
         Fault{.status = 409, .body = QByteArray(R"({"error":"Смена уже начата"})"), .times = 1},
         QStringLiteral("error: Смена уже начата")},
        {"clock-in failing",
         "/api/staff/clock-in",
         Fault{.status = 500, .times = 1},
         QStringLiteral("error: No connection to the server, the personal shift is online only")},
    };
    for (const auto &c : cases) {
        server.http().setFault(c.route == std::string_view("/api/staff/summary")
                                   ? QStringLiteral("GET")
                                   : QStringLiteral("POST"),
                               QString::fromLatin1(c.route),
                               c.fault);
        // A row that fails before its question leaves this answer queued. It does no harm, as the
        // other rows want a yes too.
        answers.push_back(true);
        bool done = false;
        test::await(personalShiftAction(
            context(), api(), [&] { done = true; }, staff("u-cashier")));
        EXPECT_EQ(shownToasts.last(), c.toast) << c.name;
        EXPECT_FALSE(done) << c.name;
        // The server must still have no open shift, so a failed clock-in was neither recorded nor
        // taken for a success.
        EXPECT_EQ(test::await(fetchPersonalOpenSince(api(), staff("u-cashier"))), std::nullopt)
            << c.name;
    }
}

TEST_F(PersonalShift, AnOpeningTimeThatIsNotATimeFailsTheRead)
{
    // The reply succeeds but its time cannot be read. It must throw, because an empty result would
    // mean that nobody is clocked in.
    failSummary(Fault{.status = 200, .body = QByteArray(R"({"openSince":"soon"})"), .times = 1});
    EXPECT_THROW(test::await(fetchPersonalOpenSince(api(), staff("u-cashier"))), JsonTypeError);
}

TEST(PersonalShiftTexts, WorkedMinutesComeFromTheOpenShiftElseThePeriod)
{
    // Minutes of the open shift win over those of the period, and fractions are cut off: 125.9
    // becomes 125, which is 2 h 5 min. A null falls back to the period's minutes, and a value that
    // is not a number counts as zero.
    const struct
    {
        const char *summary;
        QString worked;
    } cases[] = {
        {R"({"openMinutes": 125, "minutes": 400})", QStringLiteral("2 h 5 min")},
        {R"({"openMinutes": 125.9})", QStringLiteral("2 h 5 min")},
        {R"({"minutes": 61.7})", QStringLiteral("1 h 1 min")},
        {R"({"openMinutes": null, "minutes": 5})", QStringLiteral("0 h 5 min")},
        {R"({"openMinutes": "a while"})", QStringLiteral("0 h 0 min")},
        {R"({})", QStringLiteral("0 h 0 min")},
    };
    for (const auto &c : cases) {
        const auto summary = json::asObject(json::parse(c.summary), "test");
        EXPECT_EQ(workedText(openShiftMinutes(summary), QStringLiteral("en")), c.worked)
            << c.summary;
    }
}

TEST(PersonalPageTexts, StatsReadWhatArrivesAndPayNeedsAnHourlyRate)
{
    // The language source is global to the process, so the test puts an empty one back at its end
    // to keep later tests unaffected.
    setFormattingLanguageSource([] { return QStringLiteral("en"); });
    const auto o = [](const char *text) {
        return json::asObject(json::parse(text), "test");
    };
    const QString en = QStringLiteral("en"), uzs = QStringLiteral("UZS");
    EXPECT_EQ(PersonalPageState::workedText(o(R"({"minutes": 125})"), en),
              QStringLiteral("2 h 5 min"));
    // Unlike the text of the clock action, the page keeps the fraction: 90.5 minutes is 1 h 30.5
    // min.
    EXPECT_EQ(PersonalPageState::workedText(o(R"({"minutes": 90.5})"), en),
              QStringLiteral("1 h 30.5 min"));
    EXPECT_EQ(PersonalPageState::workedText(o(R"({})"), en), QStringLiteral("0 h 0 min"));
    EXPECT_EQ(PersonalPageState::checksText(o(R"({"checks": 12})")), QStringLiteral("12"));
    EXPECT_EQ(PersonalPageState::checksText(o(R"({})")), QStringLiteral("0"));
    EXPECT_EQ(PersonalPageState::moneyText(o(R"({"revenue": 1234500.4})"), "revenue", uzs),
              formatMoney(1234500) + QStringLiteral(" UZS"));
    EXPECT_EQ(PersonalPageState::payoutText(o(R"({})"), uzs, en),
              QStringLiteral("No hourly rate set"));
    EXPECT_EQ(PersonalPageState::payoutText(o(R"({"payout": null})"), uzs, en),
              QStringLiteral("No hourly rate set"));
    // Zero is a real payout and prints as an amount; only an absent or null payout means that no
    // rate is set.
    EXPECT_EQ(PersonalPageState::payoutText(o(R"({"payout": 0})"), uzs, en),
              QStringLiteral("0 UZS"));
    // The page treats an unreadable start as no open shift, where the action's read throws.
    EXPECT_EQ(PersonalPageState::openSince(o(R"({"openSince": "later"})")), std::nullopt);
    setFormattingLanguageSource({});
}

TEST_F(PersonalShift, ThePageShowsTheCachedPeriodAtOnceAndAnErrorOnlyWithNothingCached)
{
    PersonalPageState page(api(), staff("u-cashier"));
    QStringList seen; // what the page showed at each change
    QObject::connect(&page, &PersonalPageState::changed, [&] {
        // An error hides any summary, and having neither counts as loading. Recording each change
        // checks the order of states as well as the last one.
        seen << (page.error()     ? QStringLiteral("error: ") + *page.error()
                 : page.summary() ? json::qstr(page.summary()->at("period").as_string())
                                  : QStringLiteral("loading"));
    });
    test::await(page.load());
    EXPECT_EQ(seen, QStringList{QStringLiteral("today")});
    // The cache name holds both the person and the period, so neither another cashier nor another
    // period can show this summary.
    EXPECT_TRUE(store().cachedList(
        PersonalPageState::listName(QStringLiteral("u-cashier"), QStringLiteral("today"))));

    // With no use count the fault stays on, so it also fails the refresh of today further down,
    // until the faults are cleared.
    failSummary(Fault{.status = 503});
    seen.clear();
    test::await(page.choosePeriod(QStringLiteral("week")));
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("loading"),
                           QStringLiteral("error: No connection to the server, the personal "
                                          "shift is online only")}));

    // Back to today: the error stays until the load settles, then the cached summary shows at
    // once, and the failed refresh keeps it.
    seen.clear();
    test::await(page.choosePeriod(QStringLiteral("today")));
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("error: No connection to the server, the personal "
                                          "shift is online only"),
                           QStringLiteral("today"),
                           QStringLiteral("today")}));

    server.http().clearFaults();
    failSummary(Fault{.status = 403, .body = QByteArray(R"({"error":"Нет доступа"})")});
    seen.clear();
    // Month has nothing cached, so the refusal is shown, this time with the server's own text.
    test::await(page.choosePeriod(QStringLiteral("month")));
    EXPECT_EQ(seen.last(), QStringLiteral("error: Нет доступа"));

    server.http().clearFaults();
    seen.clear();
    // Retry loads the period chosen last, month, and a success replaces the error.
    test::await(page.retry());
    EXPECT_EQ(seen.last(), QStringLiteral("month"));
}

TEST_F(PersonalShift, ThePageShowsTheShiftStartOnlyWhileOneIsOpen)
{
    PersonalPageScreen screen(api(), staff("u-cashier"));
    // The screen starts loading by itself, so the test waits for the summary and then lets pending
    // events run before it reads the texts.
    ASSERT_TRUE(test::waitUntil([&] { return screen.state().summary().has_value(); }));
    QApplication::processEvents();
    QStringList texts = screen.shownTexts();
    EXPECT_FALSE(texts.filter(QStringLiteral("On shift since")).size())
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("No hourly rate set")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Hours worked")));

    // Clocks in through the API behind the page's back, so the page learns of it only from the
    // reload below.
    test::await(api().clockIn(QStringLiteral("u-cashier")));
    test::await(screen.state().retry());
    QApplication::processEvents();
    texts = screen.shownTexts();
    // Label and value share one text, with the value on the line after the label.
    EXPECT_EQ(texts.filter(QStringLiteral("On shift since\n")).size(), 1)
        << texts.join(u'|').toStdString();
}

TEST_F(PersonalShift, TheTillAsksACashierWhoHasNotClockedInAndGoesOnOnceTheyHave)
{
    openShift();
    TillHooks hooks;
    hooks.dialogs = dialogs;
    hooks.personalShift = std::make_shared<PersonalShiftHook>(context());
    TillScreenState till(api(), staff("u-cashier"), {}, hooks);
    till.start();
    // Waits for a definite no: until the server has answered, the state is neither true nor false.
    ASSERT_TRUE(test::waitUntil([&] { return till.personalShiftOpen() == false; }));

    // The first tap asks and clocks in; the cashier taps again to add the product.
    answers.push_back(true);
    test::await(till.tapProduct(product("p-espresso")));
    ASSERT_TRUE(test::waitUntil([&] { return till.personalShiftOpen() == true; }));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].title, QStringLiteral("Open personal shift"));
    EXPECT_EQ(requests("POST", "/api/staff/clock-in"), 1);
    // The tap that led to the question is not replayed after the clock-in, so the order is still
    // empty. The second tap adds the line without asking again.
    EXPECT_TRUE(till.active().lines.isEmpty());
    test::await(till.tapProduct(product("p-espresso")));
    EXPECT_EQ(till.active().lines.size(), 1);
    EXPECT_EQ(questions.size(), 1);
}
