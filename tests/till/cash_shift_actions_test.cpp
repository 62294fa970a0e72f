// The gates, failures and edge cases of the cash-shift actions against the in-process stand-in:
// permissions and the open-shift gate, the cash record's amount and note, the close when money is
// still queued, when the server fails or refuses and when the floor is not settled, the drawer
// kick on a loopback printer and the receipt-cashier picker.

#include "till/cash_shift_fixture.h"

#include "api_json.h"
#include "kit_modal.h"
#include "screen_host.h"
#include "till_dialogs.h"

using namespace tovu;
using namespace tovu::test;
using standin::Fault;

namespace {

// Adds to the shift fixture one user who lacks the shift permissions and one who has them, plus a
// helper that runs the whole close with its answers prepared.
class ShiftActions : public ShiftFixture
{
protected:
    TovuApi api() const { return TovuApi(Loc); }
    RosterUser waiter() { return staff("u-waiter"); } // may pay orders, nothing more
    RosterUser manager() { return staff("u-manager"); }
    // Both answers must be queued before the action starts, because await runs it to the end. The
    // counted cash goes to the number dialog and the confirmation to the separate answers queue.
    // The count is in whole currency units: 500000 is shown as "500 000 UZS". A close that stops
    // before asking leaves its answers queued for the next call.
    void close(qint64 counted, bool confirm = true)
    {
        dialogs->numbers.push_back(counted);
        answers.push_back(confirm);
        test::await(closeShiftAction(
            context(), api(), [this] { ++closedCallbacks; }, manager()));
    }
    // Counts across the whole test, since close() does not reset it; a test that closes in a loop
    // and expects a count per case has to zero it itself.
    int closedCallbacks = 0;
};

// The sample venue with offline operations switched off.
class ShiftActionsOnlineOnly : public ShiftActions
{
protected:
    void SetUp() override
    {
        // Calls TillFixture directly and so bypasses any set-up of the classes in between. That is
        // why the server is started and the API address set here, before the changed menu is
        // stored.
        TillFixture::SetUp();
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        boost::json::object feed = server.menu();
        // The feed is a local copy, so only the till's stored menu loses the capability; the
        // server's own menu keeps it.
        feed["capabilities"].as_object()["offlineOps"] = false;
        holdMenu(json::serialize(feed), false);
    }
};

} // namespace

TEST_F(ShiftActions, EachActionChecksItsPermissionBeforeAnythingElse)
{
    // With a shift open, the refusal for a missing shift cannot apply, so the toasts below can
    // only come from the permission check.
    openShift();
    const struct
    {
        const char *name;
        // The lambdas are not coroutines themselves: they call the action and return its task.
        // Nothing runs until the loop calls run(), after the toasts have been cleared.
        std::function<QCoro::Task<>()> run;
        QString what;
    } cases[] = {
        {"open",
         [&] { return openShiftAction(context(), {}, waiter()); },
         QStringLiteral("opening the shift")},
        {"cash in",
         [&] { return cashOpAction(context(), true, waiter()); },
         QStringLiteral("cash operations")},
        {"cash out",
         [&] { return cashOpAction(context(), false, waiter()); },
         QStringLiteral("cash operations")},
        {"x report",
         [&] { return xReportAction(context(), api(), waiter()); },
         QStringLiteral("X report")},
        {"close",
         [&] { return closeShiftAction(context(), api(), {}, waiter()); },
         QStringLiteral("closing the shift")},
        {"drawer",
         [&] { return openDrawerAction(context(), waiter()); },
         QStringLiteral("cash operations")},
        {"receipt cashier",
         [&] { return receiptCashierAction(context(), api(), waiter()); },
         QStringLiteral("changing the cashier on receipts")},
    };
    // Opening the shift may already have asked questions and sent requests, so the test compares
    // against these counts instead of expecting zero.
    const qsizetype askedBefore = dialogs->asked.size();
    const int requestsBefore = int(server.http().requests().size());
    for (const auto &c : cases) {
        shownToasts.clear();
        test::await(c.run());
        // Comparing the whole list also proves that there was exactly one toast: an action that
        // refused and then carried on to a second message would fail here.
        EXPECT_EQ(shownToasts,
                  QStringList{QStringLiteral("error: Your role isn’t allowed: ") + c.what})
            << c.name;
    }
    EXPECT_EQ(dialogs->asked.size(), askedBefore);
    EXPECT_EQ(server.http().requests().size(), requestsBefore);
    EXPECT_TRUE(store().outbox().empty());
}

// The manager passes the permission check, so the next gate is the one that answers. Opening a
// shift and kicking the drawer are absent because neither needs an open shift; cash out shares its
// function with cash in.
TEST_F(ShiftActions, ActionsOfAnOpenShiftStopWhenNoneIsOpen)
{
    const struct
    {
        const char *name;
        std::function<QCoro::Task<>()> run;
    } cases[] = {
        {"cash in",
         [&] {
             return cashOpAction(context(), true, manager());
         }},
        {"x report",
         [&] {
             return xReportAction(context(), api(), manager());
         }},
        {"close",
         [&] {
             return closeShiftAction(context(), api(), {}, manager());
         }},
        {"receipt cashier",
         [&] {
             return receiptCashierAction(context(), api(), manager());
         }},
    };
    for (const auto &c : cases) {
        shownToasts.clear();
        test::await(c.run());
        EXPECT_EQ(shownToasts, QStringList{QStringLiteral("error: The shift isn’t open")})
            << c.name;
    }
    // No shift was opened through the dialogs here, so the list must be empty outright and no
    // earlier count is needed.
    EXPECT_TRUE(dialogs->asked.isEmpty());
}

TEST_F(ShiftActions, CashRecordsCarryTheTypedAmountAndANullNoteForABlankReason)
{
    // The shift is opened while the server can still be reached; only afterwards does the address
    // change to a port where nothing listens.
    openShift();
    setApiBase(closedLoopbackBase()); // keep the records in the outbox to read them
    cash(false, 1, QStringLiteral("   "));
    cash(true, 250, QStringLiteral(" Float "));
    cash(true, 5, std::nullopt); // the reason editor cancelled: nothing queued
    // Three calls but two records, as the cancelled one leaves nothing behind. ASSERT stops the
    // test here because the lines below index both entries.
    ASSERT_EQ(store().outbox().size(), 2u);
    const auto &out = store().outbox()[0];
    EXPECT_EQ(out.at("type"), boost::json::value("withdrawal"));
    // The pad takes whole units while the record holds hundredths, so the typed 1 becomes 100.
    EXPECT_EQ(out.at("amount"), boost::json::value(100));
    // The reason is trimmed first: three spaces become empty and are stored as null, not as an
    // empty string, while " Float " is stored as "Float".
    EXPECT_TRUE(out.at("note").is_null());
    EXPECT_EQ(out.at("_shiftId"), boost::json::value(json::jstr(*store().shiftId())));
    EXPECT_EQ(store().outbox()[1].at("note"), boost::json::value("Float"));
    // Each of the three calls asked for an amount and then a reason, which makes six entries.
    // Starting six from the end and taking two gives the pair of the first call, the cash out.
    EXPECT_EQ(dialogs->asked.mid(dialogs->asked.size() - 6, 2),
              (QStringList{QStringLiteral("number: Cash out: amount"),
                           QStringLiteral("text: Cash out: reason |  | Bank pickup, supplier "
                                          "payment…")}));
    // The smallest amount is 1, and the pad starts empty rather than at 1.
    EXPECT_EQ(dialogs->numberRanges.last()[1], 1);
    EXPECT_EQ(dialogs->numberRanges.last()[0], -1);
}

TEST_F(ShiftActionsOnlineOnly, UnsyncedMoneyKeepsTheShiftOpenWithoutOfflineOperations)
{
    openShift();
    setApiBase(closedLoopbackBase());
    cash(true, 100, QString());
    // Waits until the attempt to send the record has ended, so the close meets a settled queue
    // with one unsent entry instead of a replay in progress.
    ASSERT_TRUE(test::waitUntil([&] { return !store().replaying(); }));
    shownToasts.clear();
    const qsizetype asked = dialogs->asked.size();
    close(600000);
    EXPECT_EQ(shownToasts,
              QStringList{QStringLiteral("error: 1 operations on this device haven’t synced. "
                                         "Closing the shift needs a connection")});
    EXPECT_EQ(dialogs->asked.size(), asked); // the cash is not even asked
    // The refusal must leave everything as it was: the shift is still open on the till and the
    // screen has not been told that it closed.
    EXPECT_TRUE(store().shiftId().has_value());
    EXPECT_EQ(closedCallbacks, 0);
}

// A 502 says nothing about the shift, so the close is queued and the till carries on offline. A
// 409 is the server's decision: its own error text is shown, the shift stays open and nothing is
// queued.
TEST_F(ShiftActions, AFailedCloseGoesOfflineButARefusalNeverDoes)
{
    const struct
    {
        const char *name;
        Fault fault;
        QString toast;
        bool closedOffline;
    } cases[] = {
        {"server error",
         Fault{.status = 502, .times = 1},
         QStringLiteral("Shift closed offline. The Z report will be in shift history once this "
                        "till has sent everything"),
         true},
        {"refusal",
         Fault{.status = 409, .body = QByteArray(R"({"error":"Смена уже закрыта"})"), .times = 1},
         QStringLiteral("error: Смена уже закрыта"),
         false},
    };
    for (const auto &c : cases) {
        // Opened anew for each case, because the first case ends with its shift closed.
        openShift();
        const QString shiftId = *store().shiftId();
        // The fault is set for one request only. In the 502 case the direct close uses it up, so
        // the queued close that follows gets through to the server.
        server.http().setFault(QStringLiteral("PATCH"), QStringLiteral("/api/shifts"), c.fault);
        shownToasts.clear();
        closedCallbacks = 0;
        close(500000);
        EXPECT_EQ(shownToasts.last(), c.toast) << c.name;
        EXPECT_EQ(store().shiftId().has_value(), !c.closedOffline) << c.name;
        EXPECT_EQ(closedCallbacks, c.closedOffline ? 1 : 0) << c.name;
        EXPECT_TRUE(reports.isEmpty()) << c.name; // no Z slip either way
        // Let the queued close reach the server, or close the refused shift for the next case.
        if (c.closedOffline) {
            // The queue must drain before the next case sets its fault; otherwise the replayed
            // close could use up the fault meant for that case.
            ASSERT_TRUE(test::waitUntil([&] { return store().outbox().empty(); })) << c.name;
            EXPECT_EQ(serverShift(shiftId).at("status"), boost::json::value("closed")) << c.name;
        } else {
            EXPECT_TRUE(store().outbox().empty()) << c.name;
            // After a refusal the shift is still open on both sides, so it is removed from the
            // store and from the server's state separately.
            test::await(store().markShiftClosed());
            server.state()["shifts"].as_object().erase(shiftId.toStdString());
        }
    }
}

// With the server out of reach the till has to judge by the floor state it holds. Unpaid tables or
// orders stop the close before anything is queued.
TEST_F(ShiftActions, AnOfflineCloseWaitsForEveryTableAndOrderToBeSettled)
{
    const struct
    {
        const char *name;
        // The second state lists no tables, so only its orders can stop the close. An order counts
        // as unpaid when paidAt is null (o-1) or absent (o-2); o-3 has a time and is left out,
        // which gives the 2 in the toast.
        const char *state;
        QString toast;
    } cases[] = {
        {"open table",
         R"({"tables": {"tables": [{"id": "t-1", "name": "1"}], "reservations": []}})",
         QStringLiteral(
             "error: Some tables still have unpaid bills. Close them to close the shift")},
        {"unpaid orders",
         R"({"tables": {"tables": [], "reservations": []},
             "orders": [{"id": "o-1", "paidAt": null}, {"id": "o-2"},
                        {"id": "o-3", "paidAt": "2025-03-05T08:00:00Z"}]})",
         QStringLiteral("error: 2 unpaid orders. Pay or cancel them to close the shift")},
    };
    // One shift serves both cases, since each close is expected to fail and leave it open.
    openShift();
    setApiBase(closedLoopbackBase());
    for (const auto &c : cases) {
        store().applyLanState(obj(c.state));
        shownToasts.clear();
        close(500000);
        EXPECT_EQ(shownToasts.last(), c.toast) << c.name;
        EXPECT_TRUE(store().shiftId().has_value()) << c.name;
        EXPECT_TRUE(store().outbox().empty()) << c.name;
        EXPECT_EQ(closedCallbacks, 0) << c.name;
    }
}

TEST_F(ShiftActions, WithoutAPrinterTheCloseNeitherPromisesNorPrintsAZReport)
{
    openShift();
    close(500000);
    ASSERT_EQ(questions.size(), 1);
    // The full text is compared, so an added sentence about a printed Z report would fail the
    // test.
    EXPECT_EQ(questions[0].message,
              QStringLiteral("Cash in the till: 500 000 UZS. New sales go into the next shift."));
    ASSERT_EQ(reports.size(), 1); // the Z slip is still shown, to print once a printer is set up
    EXPECT_EQ(reports[0].first, QStringLiteral("Shift closed"));
    EXPECT_EQ(closedCallbacks, 1);
    // The loopback printer exists in the fixture, but this test never sets it up for the till, so
    // even a single connection would be wrong.
    EXPECT_EQ(printer.connections(), 0);
}

TEST_F(ShiftActions, TheCloseStopsWhenTheAnswerIsNoOrTheScreenIsGone)
{
    openShift();
    close(500000, false);
    EXPECT_TRUE(store().shiftId().has_value());
    // From here on the screen goes away while the question is open. The answer is still yes, so it
    // is the missing screen alone that must stop the close.
    closeScreenOnQuestion = true;
    shownToasts.clear();
    close(500000, true);
    EXPECT_TRUE(store().shiftId().has_value());
    EXPECT_TRUE(shownToasts.isEmpty());
    // Counts over the whole test, so it covers both attempts: neither the refused question nor the
    // vanished screen let a request out.
    EXPECT_EQ(requests("PATCH", "/api/shifts"), 0);
    EXPECT_EQ(closedCallbacks, 0);
}

TEST_F(ShiftActions, TheDrawerKickReachesThePrinterAndAFailureShowsItsMessage)
{
    // No shift is opened in this test: the drawer needs only the permission for cash operations,
    // which this cashier has and the waiter does not.
    test::await(openDrawerAction(context(), staff("u-cashier")));
    EXPECT_EQ(shownToasts.last(),
              QStringLiteral("error: ") + ReceiptPrinter::notConfiguredMessage());

    usePrinter(printer.listen());
    test::await(openDrawerAction(context(), staff("u-cashier")));
    EXPECT_EQ(shownToasts.last(), QStringLiteral("Drawer opened"));
    // The toast reports the till's side of the exchange; the loopback printer may finish reading
    // the document a little later, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }));
    EXPECT_EQ(printer.documents().first(), ReceiptPrinter::drawerPulse());

    printer.close();
    test::await(openDrawerAction(context(), staff("u-cashier")));
    // Only the prefix is compared, because the rest describes a failed connection and its wording
    // can differ between systems.
    EXPECT_TRUE(shownToasts.last().startsWith(QStringLiteral("error: ")))
        << shownToasts.last().toStdString();
}

TEST_F(ShiftActions, TheReceiptCashierIsPickedFromTheServersCandidatesAndKept)
{
    openShift();
    // Madina is clocked in: she is listed on shift and again among all staff.
    ASSERT_NO_THROW(test::await(api().clockIn(QStringLiteral("u-cashier"))));
    // The answer is the position in the offered list: 0 is the current cashier, 1 the opener, 2
    // Madina on shift and 3 Dilnoza, the first under all staff. A change in the order of the
    // choices changes who is picked here.
    dialogs->options.push_back(QStringLiteral("3"));
    test::await(receiptCashierAction(context(), api(), manager()));
    ASSERT_EQ(dialogs->offered.size(), 1);
    QStringList offered;
    // Flattens each option to "group / label", with " *" when selected, so one comparison covers
    // group, order and selection. Every option must have a group, as it is dereferenced unchecked.
    for (const TillOption &o : dialogs->offered[0])
        offered << *o.group + QStringLiteral(" / ") + o.label
                       + (o.selected ? QStringLiteral(" *") : QString());
    EXPECT_EQ(offered.mid(0, 4),
              (QStringList{QStringLiteral("Mode / Current cashier *"),
                           QStringLiteral("Mode / Opened the shift: Aziz Rakhimov"),
                           QStringLiteral("Staff on shift / Madina Yusupova"),
                           QStringLiteral("All staff / Dilnoza Karimova")}));
    EXPECT_TRUE(offered.contains(QStringLiteral("All staff / Madina Yusupova")));
    EXPECT_EQ(shownToasts.last(), QStringLiteral("Receipts now show cashier: Dilnoza Karimova"));
    EXPECT_EQ(store().receiptCashierMode(), QStringLiteral("user"));
    // The argument is the name of whoever takes the payment. In user mode it is ignored in favour
    // of the stored name; in current mode, further down, the same call returns it unchanged.
    EXPECT_EQ(store().receiptCashierName(QStringLiteral("anyone")),
              QStringLiteral("Dilnoza Karimova"));
    EXPECT_EQ(serverShift(*store().shiftId()).at("receiptCashierId"),
              boost::json::value("u-owner"));

    // Back to whoever takes the payment: the server names nobody, and the picker now shows the
    // user choice of the stored name as the current one.
    server.http().setFault(QStringLiteral("PATCH"),
                           QStringLiteral("/api/shifts/:shiftId/receipt-cashier"),
                           Fault{.status = 200,
                                 .body = QByteArray(R"({"ok":true,"receiptCashierName":null})"),
                                 .times = 1});
    dialogs->options.push_back(QStringLiteral("0"));
    test::await(receiptCashierAction(context(), api(), manager()));
    // The second picker was built before its answer took effect, so it shows the choice left by
    // the first round: entry 3 is marked and entry 0 is not.
    EXPECT_TRUE(dialogs->offered[1][3].selected); // "Dilnoza Karimova" under all staff
    EXPECT_FALSE(dialogs->offered[1][0].selected);
    EXPECT_EQ(shownToasts.last(), QStringLiteral("Receipts now show whoever takes the payment"));
    EXPECT_EQ(store().receiptCashierMode(), QStringLiteral("current"));
    EXPECT_EQ(store().receiptCashierName(QStringLiteral("Aziz")), QStringLiteral("Aziz"));

    // A refusal stores nothing.
    server.http().setFault(
        QStringLiteral("PATCH"),
        QStringLiteral("/api/shifts/:shiftId/receipt-cashier"),
        Fault{.status = 400, .body = QByteArray(R"({"error":"Кассир не найден"})"), .times = 1});
    dialogs->options.push_back(QStringLiteral("2"));
    test::await(receiptCashierAction(context(), api(), manager()));
    EXPECT_EQ(shownToasts.last(), QStringLiteral("error: Кассир не найден"));
    // The mode is still the one set in the previous step, so the rejected pick of entry 2 did not
    // reach the store.
    EXPECT_EQ(store().receiptCashierMode(), QStringLiteral("current"));
}

TEST(ReceiptCashierChoices, AChoiceIsSelectedByItsModeAndForAUserByTheNameToo)
{
    // The labels depend on the language, and its source is global to the process. It is set here
    // because this test has no fixture, and cleared at the end so that later tests do not inherit
    // it.
    setFormattingLanguageSource([] { return QStringLiteral("en"); });
    // The entry whose id is the number 7 is dropped, since an id must be a string. That leaves
    // five choices: current, opener, Madina on shift, Madina among all staff and Aziz among all
    // staff.
    const auto candidates = json::asObject(
        json::parse(R"({"onShift": [{"id": "u-1", "name": "Madina"}, {"id": 7, "name": "Bad"}],
                        "staff": [{"id": "u-1", "name": "Madina"}, {"id": "u-2", "name": "Aziz"}]})"),
        "test");
    const struct
    {
        const char *mode;
        QString name;
        // One flag per choice, in list order. In user mode the name is matched in both groups, so
        // Madina is marked twice, and an unknown name marks nothing. In the other modes the name
        // is ignored: with "opener", Aziz in the staff list stays unmarked.
        QList<bool> selected;
    } cases[] = {
        {"current", QStringLiteral("Madina"), {true, false, false, false, false}},
        {"opener", QStringLiteral("Aziz"), {false, true, false, false, false}},
        {"user", QStringLiteral("Madina"), {false, false, true, true, false}},
        {"user", QStringLiteral("Nobody"), {false, false, false, false, false}},
    };
    for (const auto &c : cases) {
        const auto choices = receiptCashierChoices(
            candidates, QStringLiteral("Aziz"), QString::fromLatin1(c.mode), c.name, u"en");
        QList<bool> selected;
        for (const auto &choice : choices)
            selected << choice.selected;
        EXPECT_EQ(selected, c.selected) << c.mode << " " << c.name.toStdString();
    }
    // With no opener name the opener choice is left out, and an empty object adds no staff, so
    // only the current cashier remains.
    const auto withoutOpener = receiptCashierChoices(json::asObject(json::parse("{}"), "test"),
                                                     std::nullopt,
                                                     QStringLiteral("current"),
                                                     QString(),
                                                     u"en");
    ASSERT_EQ(withoutOpener.size(), 1);
    EXPECT_EQ(withoutOpener[0].label, QStringLiteral("Current cashier"));
    setFormattingLanguageSource({});
}

// Uses the context of a real screen instead of the scripted dialogs, because the scripted ones can
// only record that no initial value was passed, not how the pad presents it.
TEST_F(ShiftActions, CashInOnTheRealNumberPadStartsEmpty)
{
    openShift();
    ScreenHost host(ScreenHost::Options{.size = {1024, 720}, .language = QStringLiteral("en")});
    auto *page = new QWidget;
    host.show(page);
    for (const bool deposit : {true, false}) {
        SCOPED_TRACE(deposit ? "cash in" : "cash out");
        // Not awaited yet: a QCoro task starts at once and suspends when it needs the user, so the
        // test can go on to find and inspect the open pad.
        QCoro::Task<> action
            = cashOpAction(ShiftActionContext::forScreen(page), deposit, staff("u-cashier"));
        ASSERT_TRUE(waitUntil([&] { return host.inModal<NumberPad>() != nullptr; },
                              std::chrono::seconds(5)));
        NumberPad *pad = host.inModal<NumberPad>();
        // Nothing typed yet: the pad shows 0 and cannot be confirmed, rather than offering 1.
        EXPECT_EQ(pad->state().value(), std::nullopt);
        // The pad shows 0 although its value is nullopt. That is why both are checked, along with
        // the disabled button that keeps this 0 from being taken as an amount.
        EXPECT_EQ(pad->shownValue(), QStringLiteral("0"));
        EXPECT_FALSE(pad->doneButton()->isActionEnabled());
        // Closing the pad lets the suspended action resume. It is then awaited to its end, so the
        // next round does not find this round's pad or leave an action running on the page.
        closeModalWith<qint64>(pad, 0);
        test::await(std::move(action));
    }
}
