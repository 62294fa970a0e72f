// The receipt journal's state against the in-process stand-in: which rows it shows and when it
// shows an error instead, the shift history, the copy flow, and refunds online, refused and
// queued in the outbox.

#include "office/receipts_fixture.h"

#include "format.h"
#include "i18n.h"
#include "printer_words.h"
#include "receipt_copy.h"
#include "standin_staff.h"

#include "i18n/offline_ops_l10n.h"
#include "i18n/tools_l10n.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// The flows read the formatting language, as the screens set it.
const ToolsL &t()
{
    return toolsL(formattingLanguage());
}

using Journal = ReceiptsFixture;

// Remainders are in hundredths while the pad works in whole units. The offer is rounded up so that
// the last fraction can be refunded too, and the amount is then capped at the remainder.
TEST(ReceiptsRules, TheRefundPadOffersTheRemainderInWholeUnitsAndCapsTheAmount)
{
    struct Case
    {
        // The remainder and the refunded amount are in hundredths. The offered and typed amounts
        // are whole units, as on the pad.
        qint64 remainder;
        qint64 offered;
        qint64 typed;
        qint64 refunded;
    };
    // With 150 left the pad offers 2. Typing 2 means 200, which is cut to 150, while typing 1
    // stays at 100. With 100001 left the offer is 1001, and its 100100 is cut to 100001.
    for (const Case c : {Case{150, 2, 2, 150},
                         Case{150, 2, 1, 100},
                         Case{150, 2, 9, 150}, // beyond the pad's maximum: the remainder
                         Case{100000, 1000, 1000, 100000},
                         Case{100001, 1001, 1001, 100001},
                         Case{1, 1, 1, 1}}) {
        const RefundPad pad = ReceiptsState::refundPad(c.remainder);
        EXPECT_EQ(pad.initial, c.offered) << c.remainder;
        EXPECT_EQ(pad.max, c.offered) << c.remainder;
        EXPECT_EQ(pad.amountFor(c.typed), c.refunded) << c.remainder << " typed " << c.typed;
    }
}

TEST(ReceiptsRules, TheFiscalLineNamesEveryStatus)
{
    const QString ru = QStringLiteral("ru");
    struct Case
    {
        const char *status;
        FiscalState state;
        QString text;
    };
    // Three statuses have their own words. Another one, here "registered", falls to Other and is
    // put as it came into the general text.
    for (const Case &c :
         {Case{"sent", FiscalState::Sent, t().fiscalSent},
          Case{"pending", FiscalState::Pending, t().fiscalQueued},
          Case{"failed", FiscalState::Failed, t().fiscalFailed},
          Case{"registered",
               FiscalState::Other,
               QString(toolsL(QStringLiteral("en")).fiscalStatus)
                   .replace(QStringLiteral("{s}"), QStringLiteral("registered"))}}) {
        // The expected words for the known statuses come from t(), so these cases hold only while
        // the formatting language gives the same words as "ru". The general text is checked in
        // English.
        const QString language = c.state == FiscalState::Other ? QStringLiteral("en") : ru;
        const FiscalLine line = ReceiptsState::fiscalLine(QString::fromLatin1(c.status), language);
        EXPECT_EQ(line.state, c.state) << c.status;
        EXPECT_EQ(line.text, c.text) << c.status;
    }
    // Spelled out in full, because the loop builds its expected text from the same template and
    // would not notice a change in it.
    EXPECT_EQ(ReceiptsState::fiscalLine(QStringLiteral("registered"), QStringLiteral("en")).text,
              QStringLiteral("Fiscal: registered"));
}

TEST_F(Journal, RowsShowNewestFirstAndAStoredListOutlivesAFailedFetch)
{
    // The smaller sale is made first, so the totals also show the order: the later 2500000 has to
    // come out on top.
    sell("cu-1", 1500000);
    sell("cu-2", 2500000);
    test::await(journal().load());
    ASSERT_TRUE(state->rows());
    EXPECT_EQ(rowTotals(), QStringList({QStringLiteral("2500000"), QStringLiteral("1500000")}));
    EXPECT_FALSE(state->error());

    // The server gone: the stored rows stay, with no error.
    setApiBase(closedLoopbackBase());
    // This load cannot reach the server, so the rows can only come from the list kept by the first
    // one.
    test::await(journal().load());
    EXPECT_EQ(rowTotals(), QStringList({QStringLiteral("2500000"), QStringLiteral("1500000")}));
    EXPECT_FALSE(state->error());
}

// The kept list is shown at once and the fetched one replaces it only when it differs: the same
// rows again change nothing (the screen builds nothing), a new sale does.
TEST_F(Journal, TheFetchedListReplacesTheKeptOneOnlyWhenItDiffers)
{
    sell("cu-1", 1500000);
    test::await(journal().load());
    ASSERT_TRUE(state->rows());
    // The revision stands for the content of the rows. It must stay put when a load brings the
    // same list, even though the changed signal is still sent.
    const quint64 first = state->rowsRevision();
    int changes = 0;
    QObject::connect(state.get(), &ReceiptsState::changed, [&] { ++changes; });
    test::await(state->load());
    EXPECT_EQ(state->rowsRevision(), first);
    EXPECT_EQ(rowTotals(), QStringList({QStringLiteral("1500000")}));
    EXPECT_GE(changes, 1); // the load still tells the screen it is over

    sell("cu-2", 2500000);
    test::await(state->load());
    // Only growth is checked, not the exact number, so a load may raise the revision more than
    // once.
    EXPECT_GT(state->rowsRevision(), first);
    EXPECT_EQ(rowTotals(), QStringList({QStringLiteral("2500000"), QStringLiteral("1500000")}));
}

TEST_F(Journal, WithoutAStoredListAFailedFetchIsTheNoConnectionError)
{
    // The server is out of reach before the first load, so no list has been kept to fall back on,
    // unlike in the tests above.
    setApiBase(closedLoopbackBase());
    test::await(journal().load());
    ASSERT_TRUE(state->error());
    EXPECT_EQ(*state->error(), ReceiptsState::Error::NoConnection);
    // Trying again can help once the connection is back. The missing shift in the next test offers
    // no retry.
    EXPECT_TRUE(state->retryOffered());
}

TEST_F(Journal, NoShiftAndNoneChosenSaysSoWithoutRetryAndAPickedShiftLoads)
{
    const QString sold = sell("cu-1", 1500000);
    // The id is read before the shift is marked closed, because the store no longer has it
    // afterwards.
    const QString shiftId = *store().shiftId();
    // Only the device's store is told that the shift is closed. The server still has it open,
    // which is why the history below can list it.
    test::await(store().markShiftClosed());
    ASSERT_FALSE(store().shiftId());
    test::await(journal().load());
    ASSERT_TRUE(state->error());
    EXPECT_EQ(*state->error(), ReceiptsState::Error::ShiftNotOpen);
    EXPECT_FALSE(state->retryOffered());
    // No orders were asked for: without a shift id the state decides on the error by itself.
    EXPECT_EQ(server.http().countRequests(QStringLiteral("GET"),
                                          QStringLiteral("/api/shifts/:shiftId/orders")),
              0);

    // The answers to the prompts are scripted ahead: this is the shift the history dialog will
    // return.
    prompts->shifts.push_back(shiftId);
    test::await(state->pickOtherShift());
    ASSERT_EQ(prompts->histories.size(), 1);
    ASSERT_TRUE(prompts->histories[0]);
    ASSERT_EQ(prompts->histories[0]->size(), 1u); // the shift, still open on the server
    EXPECT_EQ(json::optionalInt(prompts->histories[0]->front(), "orderCount"), 1);
    EXPECT_EQ(state->chosenShiftId(), shiftId);
    EXPECT_FALSE(state->error());
    ASSERT_TRUE(state->rows());
    ASSERT_EQ(state->rows()->size(), 1u);
    EXPECT_EQ(json::optionalString(state->rows()->front(), "id"), sold);

    // Back from the chosen shift returns to the open one (none here), not off the screen.
    EXPECT_TRUE(state->back());
    EXPECT_FALSE(state->chosenShiftId());
    // The load that back() starts is not awaited by it, so the error of the missing open shift is
    // waited for.
    EXPECT_TRUE(test::waitUntil([&] { return state->error().has_value(); }, 5s));
    EXPECT_FALSE(state->back());
}

TEST_F(Journal, AFailedHistoryFetchLeavesTheJournalAsItWas)
{
    setApiBase(closedLoopbackBase());
    test::await(journal().pickOtherShift());
    // The history prompt is still shown when the fetch fails, but it gets no list. That differs
    // from an empty one, which would mean there are no shifts.
    ASSERT_EQ(prompts->histories.size(), 1);
    EXPECT_FALSE(prompts->histories[0]);
    EXPECT_FALSE(state->chosenShiftId());
}

TEST_F(Journal, TheCopyIsPrintedAsShownAndAPrinterFailureIsAToast)
{
    printer.listen();
    usePrinter(printer.port());
    sell("cu-1", 1500000);
    test::await(journal().load());
    // The row is copied, so it stays valid when a later load replaces the state's rows.
    const boost::json::object row = state->rows()->front();

    // The choice is put in place before open() runs, because the flow asks for it on the way and
    // goes on to print.
    prompts->copies.push_back(CopyChoice::Print);
    test::await(state->open(row));
    ASSERT_EQ(prompts->copiesShown.size(), 1);
    const QStringList lines = prompts->copiesShown[0];
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("КОПИЯ")));
    EXPECT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 5s));
    EXPECT_EQ(
        prompts->titles.last(),
        QString(t().receiptNumber)
            .replace(QStringLiteral("{n}"), QString::number(*json::optionalInt(row, "number"))));
    EXPECT_TRUE(prompts->toasts.isEmpty()) << prompts->toasts.join(QLatin1Char('|')).toStdString();
    // The copy is kept on the device.
    EXPECT_TRUE(store().cachedList(ReceiptsState::copyListName(*json::optionalString(row, "id"))));

    // With the printer closed the second print has nowhere to go. The copy itself still opens, so
    // the toast comes from the printing alone.
    printer.close();
    prompts->copies.push_back(CopyChoice::Print);
    test::await(state->open(row));
    ASSERT_EQ(prompts->toasts.size(), 1);
    // The prefix marks an error toast. Plain ones, such as the notice that an order is already
    // fully refunded, come without it.
    EXPECT_TRUE(prompts->toasts[0].startsWith(QStringLiteral("error: ")));
}

TEST_F(Journal, ARefusedOrUnreadableCopyIsAToastAndTheStoredCopyStandsInOffline)
{
    sell("cu-1", 1500000);
    test::await(journal().load());
    const boost::json::object row = state->rows()->front();

    // Not an object: the server's answer is refused as such.
    server.http().setFault(QStringLiteral("GET"),
                           QStringLiteral("/api/orders/:orderId/receipt-data"),
                           {.body = QByteArray("[1,2]"), .times = 1});
    test::await(state->open(row));
    ASSERT_EQ(prompts->toasts.size(), 1);
    EXPECT_TRUE(prompts->toasts[0].startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(prompts->copiesShown.isEmpty());

    // Items of the wrong kinds: a copy of what can be read.
    server.http().setFault(
        QStringLiteral("GET"),
        QStringLiteral("/api/orders/:orderId/receipt-data"),
        {.body = QByteArray(R"({"orderNumber":1,"items":[3,{"name":"Чай","quantity":1,
                              "unitPrice":800000}],"payments":"x","total":800000})"),
         .times = 1});
    test::await(state->open(row));
    ASSERT_EQ(prompts->copiesShown.size(), 1);
    EXPECT_TRUE(prompts->copiesShown[0].join(QLatin1Char('\n')).contains(QStringLiteral("Чай")));

    // Offline: the copy stored just now is shown.
    setApiBase(closedLoopbackBase());
    test::await(state->open(row));
    ASSERT_EQ(prompts->copiesShown.size(), 2);
    // The name "Чай" was only in the answer faked above, so seeing it offline shows that the copy
    // came from the device and not from the order's row.
    EXPECT_TRUE(prompts->copiesShown[1].join(QLatin1Char('\n')).contains(QStringLiteral("Чай")));
}

TEST_F(Journal, ARefundGoesToTheServerOnceWithANullReasonAndTheRowsReload)
{
    const QString id = sell("cu-1", 1500000);
    test::await(journal().load());
    // Both the refund's answers and the copy's choice are scripted before open(), which runs from
    // the copy through to the finished refund in one go.
    answerRefund(5000); // 5 000 of 15 000
    prompts->copies.push_back(CopyChoice::Refund);
    test::await(state->open(state->rows()->front()));
    ASSERT_EQ(prompts->pads.size(), 1);
    // The 1500000 left is 15 000 whole units, the first and last numbers. The last is the cap.
    EXPECT_EQ(prompts->pads[0], (std::array<qint64, 3>{15000, 1, 15000}));
    ASSERT_EQ(prompts->questions.size(), 1);
    EXPECT_TRUE(prompts->questions[0].danger);
    EXPECT_EQ(prompts->questions[0].message,
              fmt(t().refundConfirm,
                  {{QStringLiteral("n"),
                    QString::number(*json::optionalInt(state->rows()->front(), "number"))},
                   {QStringLiteral("amount"), QStringLiteral("5 000")},
                   {QStringLiteral("currency"), QStringLiteral("UZS")},
                   {QStringLiteral("method"),
                    paymentMethodLabel(screenPaymentWords(formattingLanguage()),
                                       QStringLiteral("cash"))}}));
    const boost::json::object refunds = serverRefunds();
    ASSERT_EQ(refunds.size(), 1u);
    const auto &refund = refunds.begin()->value().as_object();
    // at() throws when the key is missing, so this also checks that the reason is sent as an
    // explicit null and not left out.
    EXPECT_TRUE(refund.at("reason").is_null());
    EXPECT_EQ(json::optionalInt(refund, "amount"), 500000);
    EXPECT_EQ(json::optionalString(refund, "orderId"), id);
    // The row shows the server's total after the reload: 1500000 less 500000.
    EXPECT_EQ(rowTotals(), QStringList{QStringLiteral("1000000")});
    EXPECT_EQ(outboxRefunds(), 0);
}

TEST_F(Journal, RefundsAskTheRightFirstAndStopWhenNothingIsLeft)
{
    sell("cu-1", 1500000);
    // An owner without the refund key: the role opens the journal but grants no refund.
    dropPermission(server.venue().at("staff").as_array(), "u-owner", "order.refund");
    test::await(journal("u-owner").load());
    const boost::json::object row = state->rows()->front();
    test::await(state->refund(row, 1500000));
    EXPECT_EQ(prompts->toasts, QStringList{QStringLiteral("error: ") + t().roleCannotRefund});
    // No pad was shown: the right is checked before anything is asked.
    EXPECT_TRUE(prompts->pads.isEmpty());

    // Here the user may refund, but the remainder is 0, so the flow ends with a plain toast and
    // again no pad.
    test::await(journal().refund(row, 0));
    EXPECT_EQ(prompts->toasts.last(), t().alreadyFullyRefunded);
    EXPECT_TRUE(prompts->pads.isEmpty());
}

TEST_F(Journal, ARefusalIsNeverQueued)
{
    sell("cu-1", 1500000);
    test::await(journal().load());
    server.http().setFault(QStringLiteral("POST"),
                           QStringLiteral("/api/orders/:orderId/refund"),
                           {.status = 409, .body = QByteArray(R"({"error":"Смена закрыта"})")});
    answerRefund(1);
    test::await(state->refund(state->rows()->front(), 1500000));
    // The server's own words reach the user. A refusal is an answer, unlike a lost connection, so
    // the refund ends here and is not kept for later.
    EXPECT_EQ(prompts->toasts, QStringList{QStringLiteral("error: Смена закрыта")});
    EXPECT_EQ(outboxRefunds(), 0);
}

TEST_F(Journal, OfflineARefundIsQueuedTheRowLoweredOnceAndTheNextOneCappedByIt)
{
    const QString id = sell("cu-1", 1500000);
    test::await(journal().load());
    const boost::json::object row = state->rows()->front();

    setApiBase(closedLoopbackBase());
    answerRefund(10000); // 10 000 of 15 000
    test::await(state->refund(row, 1500000));
    ASSERT_EQ(outboxRefunds(), 1);
    // The refund was added last, so it is the outbox's back entry. Its id is kept to compare with
    // what the server receives.
    const QString uuid = *json::optionalString(store().outbox().back(), "clientUuid");
    EXPECT_TRUE(store().outbox().back().at("body").at("reason").is_null());
    EXPECT_EQ(prompts->toasts.last(),
              QString(offlineOpsL(formattingLanguage()).refundDoneOffline)
                  .replace(QStringLiteral("{amount}"), QStringLiteral("10 000 UZS")));
    EXPECT_EQ(rowTotals(), QStringList{QStringLiteral("500000")});

    // The server's rows come back while the refund still waits: lowered once, not twice.
    setApiBase(server.baseUrl());
    // Only the refund's POST fails. The rows can be fetched again while the queued refund cannot
    // be delivered, which is the state this step needs.
    server.http().setFault(
        QStringLiteral("POST"), QStringLiteral("/api/orders/:orderId/refund"), {.status = 503});
    test::await(state->load());
    // The server still says 1500000, and the waiting 1000000 is taken off once. Taking it off the
    // already lowered row would give -500000.
    EXPECT_EQ(rowTotals(), QStringList{QStringLiteral("500000")});

    // The next refund, from the stored copy or the row, is capped by the lowered total.
    setApiBase(closedLoopbackBase());
    // An empty number stands for a pad closed without an amount, so this second refund stops
    // there.
    prompts->numbers.push_back(std::nullopt);
    test::await(state->open(state->rows()->front()));
    // The first pad belongs to the refund queued above. No copy was opened for this row before, so
    // open() goes on to the refund by itself.
    ASSERT_EQ(prompts->pads.size(), 2);
    EXPECT_EQ(prompts->pads[1][2], 5000);

    // Back: delivered once with its own id; the server's row then counts.
    server.http().clearFaults();
    setApiBase(server.baseUrl());
    test::await(store().flush());
    ASSERT_TRUE(test::waitUntil([&] { return outboxRefunds() == 0; }, 10s));
    const boost::json::object refunds = serverRefunds();
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(json::optionalString(refunds.begin()->value().as_object(), "clientUuid"), uuid);
    EXPECT_EQ(json::optionalString(refunds.begin()->value().as_object(), "orderId"), id);
    test::await(state->load());
    // The total is the same but comes from elsewhere: the server has now taken off the 1000000,
    // and nothing in the outbox lowers it further.
    EXPECT_EQ(rowTotals(), QStringList{QStringLiteral("500000")});
}

// The flag is set in the constructor, which googletest runs before SetUp, so the fixture is set up
// without the offline operations from the start.
class JournalWithoutOfflineOps : public Journal
{
protected:
    JournalWithoutOfflineOps() { offlineOps = false; }
};

TEST_F(JournalWithoutOfflineOps, OfflineARefundIsOnlineOnlyAndACopyNeedsTheServer)
{
    sell("cu-1", 1500000);
    test::await(journal().load());
    ASSERT_FALSE(ReceiptsState::canQueue());
    setApiBase(closedLoopbackBase());
    // No copy was kept for this row and refunds cannot be queued, so open() ends with an error
    // instead of going on to the refund.
    test::await(state->open(state->rows()->front()));
    EXPECT_EQ(prompts->toasts.last(), QStringLiteral("error: ") + t().noConnection);
    answerRefund(1);
    test::await(state->refund(state->rows()->front(), 1500000));
    // The refund has its own message, different from the one for the copy, and the outbox stays
    // empty.
    EXPECT_EQ(prompts->toasts.last(), QStringLiteral("error: ") + t().noConnectionRefunds);
    EXPECT_EQ(outboxRefunds(), 0);
}

} // namespace
