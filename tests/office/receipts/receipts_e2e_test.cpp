// The receipt journal and goods returns end to end: the real root view against the in-process
// stand-in, the manager's PIN, the office home's tiles, the copy printed on the loopback printer,
// a refund taken once, an offline refund queued and capped and delivered once with its id, and a
// return with its slip that a failed first attempt does not make twice.

#include "startup/startup_fixture.h"

#include "cabinet_screen.h"
#include "chip.h"
#include "escpos_text.h"
#include "fake_printer.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "loopback.h"
#include "option_picker.h"
#include "receipt_rows_view.h"
#include "receipts_screen.h"
#include "returns_screen.h"
#include "text_editor.h"
#include "till_dialogs.h"
#include "tovu_toast.h"

#include <QApplication>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Adds a printer on a local port and a set of dialog helpers to the startup fixture. The helpers
// poll the navigator's top modal instead of sleeping. Most return void so that they can use fatal
// assertions, and callers wrap those in ASSERT_NO_FATAL_FAILURE, because a fatal assertion only
// leaves the function it stands in.
class ReceiptsFlow : public StartupFlow
{
protected:
    void SetUp() override
    {
        StartupFlow::SetUp();
        // The printer listens before its port is read for the preferences below, so the program is
        // started with an address that already answers.
        ASSERT_NE(printer.listen(), 0);
        plugins.preferences->setString(str("tovu.printer.host"), str("127.0.0.1"));
        plugins.preferences->setInt(str("tovu.printer.port"), printer.port());
    }

    // Signs in as `pin` on a paired till whose shift is open with two paid sales.
    void signInWithSales(const char *pin, const char *name)
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        TovuApi api(server.locationId());
        // The shift and its sales go straight through the API before the PIN is typed, so the
        // program finds them on the server when it signs in.
        const boost::json::object shift = test::await(api.openShift(100000, str("u-manager")));
        shiftId = json::requiredString(shift, "id");
        // Each sale has its own clientUuid, so the two count as separate orders. Amounts are in
        // hundredths: 4500000 is the 45 000 that the printed copy shows.
        for (const char *uuid : {"sale-1", "sale-2"}) {
            boost::json::object sale{
                {"clientUuid", uuid},
                {"locationId", json::jstr(server.locationId())},
                {"shiftId", json::jstr(shiftId)},
                {"lines",
                 boost::json::array{boost::json::object{
                     {"productId", "p-plov"}, {"quantity", 1}, {"unitPrice", 4500000}}}},
                {"total", 4500000},
                {"payments",
                 boost::json::array{boost::json::object{{"method", "cash"}, {"amount", 4500000}}}}};
            test::await(TovuApi::postOrder(sale));
        }
        typePin(str(pin));
        ASSERT_TRUE(test::waitUntil([&] { return landedAs(str(name)); }, 20s))
            << pinStatus().toStdString();
        // Landing on the home is not enough to go on: this also waits until the device's own store
        // holds the id of the shift opened above.
        ASSERT_TRUE(
            test::waitUntil([&] { return OfflineStore::instance().shiftId() == shiftId; }, 20s));
    }

    // Finds a tile by its group title and label as shown on the home, so both must match the
    // displayed text exactly. It then calls the tile's handler directly and returns once `screen`
    // is on top.
    void openTile(const char *group, const char *label, const char *screen)
    {
        auto *home = find<CabinetScreen>("cabinetScreen");
        ASSERT_NE(home, nullptr);
        // The home shows tiles gated by the open shift once it has read it.
        const GroupTile *tile = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                tile = nullptr;
                for (const TileGroup &g : home->shownGroups())
                    if (g.title == str(group))
                        for (const GroupTile &t : g.tiles)
                            if (t.label == str(label))
                                tile = &t;
                return tile != nullptr;
            },
            10s))
            << label;
        tile->onTap();
        ASSERT_TRUE(test::waitUntil([&] { return topIs(screen); }, 10s)) << screen;
    }

    QWidget *modal() const { return root->navigator()->topModal(); }
    // Looks only inside the top dialog, so a widget of the same type on the screen behind is not
    // picked up. It gives null while no dialog is open, which lets callers poll it. Without a name
    // the first child of type W is taken.
    template<typename W>
    W *inModal(const char *name = nullptr) const
    {
        if (!modal())
            return nullptr;
        if (!name)
            return modal()->findChild<W *>();
        return modal()->findChild<W *>(str(name));
    }
    bool waitModal() const
    {
        return test::waitUntil([this] { return modal() != nullptr; }, 10s);
    }
    // This also succeeds at once when no dialog has opened yet, so a caller first waits for the
    // dialog it is about to answer.
    bool waitNoModal() const
    {
        return test::waitUntil([this] { return modal() == nullptr; }, 10s);
    }

    void tapRow(ReceiptsScreen *screen, int row)
    {
        ReceiptRowsView *rows = screen->rowsView();
        ASSERT_NE(rows, nullptr);
        // The click goes to the rows view itself, at the centre of the row's rectangle. Nothing is
        // waited for here: what opens differs between the tests, so the caller waits for it.
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(row).center());
    }

    // The refund's four dialogs: the pad as offered (typing `typed` when given), the first
    // method, no reason, and yes.
    void answerRefund(std::optional<int> typed = std::nullopt)
    {
        // Each step waits for the dialog's own kind of widget, not just for any modal, since the
        // previous dialog may still be on top when the next one is due.
        ASSERT_TRUE(test::waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 10s));
        NumberPad *pad = inModal<NumberPad>();
        if (typed) {
            // The digits are pressed one by one and replace the amount offered: typing 10000 over
            // an offered 45000 refunds 10 000, as the first test's row total shows.
            for (const QChar digit : QString::number(*typed))
                pad->keypad()->keyButton(QString(digit))->click();
        }
        pad->doneButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return inModal<OptionPicker>() != nullptr; }, 10s));
        inModal<OptionPicker>()->chips().first()->click();
        ASSERT_TRUE(test::waitUntil([&] { return inModal<TextEditor>() != nullptr; }, 10s));
        inModal<TextEditor>()->saveButton()->click();
        ASSERT_TRUE(
            test::waitUntil([&] { return inModal<QWidget>("tovuConfirmOk") != nullptr; }, 10s));
        // The confirm button is looked up as a plain QWidget, which has no click(), so it gets a
        // real mouse click.
        QTest::mouseClick(inModal<QWidget>("tovuConfirmOk"), Qt::LeftButton);
        ASSERT_TRUE(waitNoModal());
    }

    qint64 shownTotal(ReceiptsScreen *screen, int row)
    {
        const auto &rows = screen->state().rows();
        // The row's total in hundredths. While no rows are loaded, or when the row has no total,
        // the answer is -1, so a fully refunded row with total 0 cannot be confused with a missing
        // one. The index must be within the loaded rows.
        return rows ? json::optionalInt((*rows)[size_t(row)], "total").value_or(-1) : -1;
    }

    boost::json::object serverArea(const char *name)
    {
        // An area the server has not created yet reads as an empty object, so its size is 0 before
        // the first refund. The result is a copy: polling has to call this again to see a change.
        const auto it = server.state().find(name);
        return it == server.state().end() ? boost::json::object() : it->value().as_object();
    }

    // The manager's receipt journal with the two sales shown.
    void openJournalAsManager(ReceiptsScreen *&screen)
    {
        ASSERT_NO_FATAL_FAILURE(signInWithSales("2222", "Aziz"));
        ASSERT_NO_FATAL_FAILURE(openTile("Cash register", "Receipts & refunds", "ReceiptsScreen"));
        // The screen is handed back through the parameter because a function with fatal assertions
        // has to return void.
        screen = find<ReceiptsScreen>("ReceiptsScreen");
        ASSERT_NE(screen, nullptr);
        // Both rows must be there before a test taps one, since tapRow asks the view for the row's
        // rectangle.
        ASSERT_TRUE(test::waitUntil(
            [&] { return screen->rowsView() && screen->rowsView()->rowCount() == 2; }, 20s));
    }

    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        // Reads as an empty string when there is no toast, so it can be polled before one appears.
        return host && host->current() ? host->current()->message() : QString();
    }

    FakeTcpPrinter printer;
    QString shiftId;
};

// Row 0 is followed through the whole test: 4500000, then 3500000 after the online refund of 10
// 000, then 500000 after the queued one of 30 000, and still 500000 once that one has been
// delivered.
TEST_F(ReceiptsFlow, TheManagerPrintsACopyRefundsOnlineAndOfflineAndTheOutboxDeliversOnce)
{
    ReceiptsScreen *screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(openJournalAsManager(screen));

    // A copy, printed.
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, 0));
    ASSERT_TRUE(waitModal());
    ASSERT_TRUE(test::waitUntil([&] { return inModal<KitButton>("receiptCopyPrint"); }, 10s));
    inModal<KitButton>("receiptCopyPrint")->click();
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 10s));
    const QString copy = standin::escposToText(printer.documents()[0]).join(QLatin1Char('\n'));
    EXPECT_TRUE(copy.contains(QStringLiteral("КОПИЯ"))) << copy.toStdString();
    EXPECT_TRUE(copy.contains(QStringLiteral("45 000"))) << copy.toStdString();

    // A refund, taken once; the screen is held busy while a slow server is waited for.
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, 0));
    ASSERT_TRUE(test::waitUntil([&] { return inModal<KitButton>("receiptCopyRefund"); }, 10s));
    inModal<KitButton>("receiptCopyRefund")->click();
    // The delay is set before the dialogs are answered, because the last answer sends the request.
    // The 400 ms keep the busy layer up long enough for polling to see it, and only one request is
    // slowed.
    server.http().setFault(Post, str("/api/orders/:orderId/refund"), {.delayMs = 400, .times = 1});
    const auto busy = [&] {
        return root->findChild<QWidget *>(str("tovuBusyLayer")) != nullptr;
    };
    ASSERT_NO_FATAL_FAILURE(answerRefund(10000)); // 10 000 of 45 000
    EXPECT_TRUE(test::waitUntil(busy, 5s));
    ASSERT_TRUE(test::waitUntil([&] { return serverArea("refunds").size() == 1; }, 10s));
    EXPECT_TRUE(test::waitUntil([&] { return !busy(); }, 5s));
    // The new total appears a little after the server has recorded the refund, so it is waited for
    // separately: 4500000 less 1000000 is 3500000.
    ASSERT_TRUE(test::waitUntil([&] { return shownTotal(screen, 0) == 3500000; }, 10s));

    // The server out of reach: the refund is queued and the row lowered.
    setApiBase(closedLoopbackBase());
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, 0));
    // The copy dialog still opens without a server because this row's copy was fetched when it was
    // tapped above.
    ASSERT_TRUE(test::waitUntil([&] { return inModal<KitButton>("receiptCopyRefund"); }, 20s));
    inModal<KitButton>("receiptCopyRefund")->click();
    ASSERT_NO_FATAL_FAILURE(answerRefund(30000));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto &e : OfflineStore::instance().outbox())
                if (json::optionalString(e, "_kind") == str("refund"))
                    return true;
            return false;
        },
        10s));
    QString queuedUuid;
    // The id is noted while the refund still waits in the outbox, so that it can be looked for
    // among the server's refunds after delivery.
    for (const auto &e : OfflineStore::instance().outbox())
        if (json::optionalString(e, "_kind") == str("refund"))
            queuedUuid = *json::optionalString(e, "clientUuid");
    EXPECT_EQ(shownTotal(screen, 0), 500000);

    // A second refund is capped by the lowered total: the pad offers 5 000 at most.
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, 0));
    ASSERT_TRUE(test::waitUntil([&] { return inModal<KitButton>("receiptCopyRefund"); }, 20s));
    inModal<KitButton>("receiptCopyRefund")->click();
    ASSERT_TRUE(test::waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 10s));
    // The pad groups digits with spaces, which are removed before comparing. The 500000 left on
    // the row is 5000 in whole units.
    EXPECT_EQ(inModal<NumberPad>()->shownValue().remove(QLatin1Char(' ')), str("5000"));
    // Closing the pad gives up this refund, so nothing more joins the outbox and the counts below
    // stay at two.
    root->navigator()->pop();
    ASSERT_TRUE(waitNoModal());

    // Back: delivered once with the same id.
    setApiBase(server.baseUrl());
    // A replay that started while the server was away may still be finishing: try again.
    for (int i = 0; i < 100 && serverArea("refunds").size() < 2; ++i) {
        test::await(OfflineStore::instance().flush());
        test::waitUntil([&] { return serverArea("refunds").size() == 2; }, 100ms);
    }
    ASSERT_EQ(serverArea("refunds").size(), 2u);
    // One request for the online refund and one for the delivered one. The attempt made offline
    // went to a closed port and never reached this server, so a third request would mean a
    // repeated delivery.
    EXPECT_EQ(server.http().countRequests(Post, str("/api/orders/:orderId/refund")), 2);
    // The server keeps its refunds under their client ids, so finding the key shows that the
    // queued id was the one sent.
    EXPECT_TRUE(serverArea("refunds").contains(queuedUuid.toStdString()));
    test::await(screen->state().load());
    // With the outbox delivered, the server's own total has to account for both refunds: 4500000
    // less 1000000 less 3000000.
    EXPECT_EQ(shownTotal(screen, 0), 500000);
}

TEST_F(ReceiptsFlow, OfflineARefundFromTheListIsQueuedSaidAndPrintedAndDeliveredOnce)
{
    ReceiptsScreen *screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(openJournalAsManager(screen));

    // No copy was ever opened on this device: the row goes straight to the refund.
    setApiBase(closedLoopbackBase());
    ASSERT_NO_FATAL_FAILURE(tapRow(screen, 0));
    // No amount is typed, so the pad's offer stands. That is the whole 45 000, and the row goes
    // down to 0.
    ASSERT_NO_FATAL_FAILURE(answerRefund());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Either language is accepted, so the check does not depend on which one the program
            // runs in.
            return toast().contains(QStringLiteral("Offline"))
                   || toast().contains(QStringLiteral("Без связи"));
        },
        10s))
        << toast().toStdString();
    EXPECT_TRUE(topIs("ReceiptsScreen"));
    int queued = 0;
    for (const auto &e : OfflineStore::instance().outbox())
        queued += json::optionalString(e, "_kind") == str("refund");
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(shownTotal(screen, 0), 0);
    // The slip is printed while the server is still away: printing does not wait for the delivery.
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 10s));
    const QString slip = standin::escposToText(printer.documents()[0]).join(QLatin1Char('\n'));
    EXPECT_TRUE(slip.contains(QStringLiteral("ВОЗВРАТ"))) << slip.toStdString();

    // Back: delivered once.
    setApiBase(server.baseUrl());
    for (int i = 0; i < 100 && serverArea("refunds").size() < 1; ++i) {
        test::await(OfflineStore::instance().flush());
        test::waitUntil([&] { return serverArea("refunds").size() == 1; }, 100ms);
    }
    // One more flush after the delivery: a refund left in the outbox would go out again here and
    // raise the request count above one.
    test::await(OfflineStore::instance().flush());
    EXPECT_EQ(serverArea("refunds").size(), 1u);
    EXPECT_EQ(server.http().countRequests(Post, str("/api/orders/:orderId/refund")), 1);
}

TEST_F(ReceiptsFlow, TheOwnerTakesGoodsBackOnceWithASlipAfterAFailedFirstAttempt)
{
    ASSERT_NO_FATAL_FAILURE(signInWithSales("1111", "Dilnoza"));
    ASSERT_NO_FATAL_FAILURE(openTile("Cash register", "Return goods", "ReturnsScreen"));
    auto *screen = find<ReturnsScreen>("ReturnsScreen");
    ASSERT_NE(screen, nullptr);
    // The window is made wide enough for the side-by-side layout, and the events are processed so
    // that the new size takes effect before the products are looked up.
    root->resize(1280, 800);
    QApplication::processEvents();
    ASSERT_TRUE(test::waitUntil([&] { return screen->sideBySide(); }, 5s));
    for (const char *id : {"returnsProduct_p-tea", "returnsProduct_p-samsa"}) {
        auto *product = screen->findChild<KitButton *>(str(id));
        ASSERT_NE(product, nullptr) << id;
        product->click();
    }
    ASSERT_EQ(screen->state().lines().size(), 2u);

    // Only the first submission meets the 503. The second goes through to the server's normal
    // handling.
    server.http().setFault(Post, str("/api/pos/:locationId/returns"), {.status = 503, .times = 1});
    const auto submit = [&] {
        // The button must be enabled on both calls, so the second one also shows that a failed
        // attempt leaves the return ready to be sent again.
        ASSERT_TRUE(screen->submitButton()->isActionEnabled());
        screen->submitButton()->click();
        ASSERT_TRUE(
            test::waitUntil([&] { return inModal<QWidget>("tovuConfirmOk") != nullptr; }, 10s));
        QTest::mouseClick(inModal<QWidget>("tovuConfirmOk"), Qt::LeftButton);
        ASSERT_TRUE(waitNoModal());
    };
    ASSERT_NO_FATAL_FAILURE(submit());
    // After the failure the state has to be idle again and still hold its client id. Reading the
    // id earlier could catch the attempt while it is under way.
    ASSERT_TRUE(test::waitUntil(
        [&] { return screen->state().clientUuid() && !screen->state().busy(); }, 10s));
    const std::optional<QString> first = screen->state().clientUuid();
    ASSERT_TRUE(first);
    ASSERT_NO_FATAL_FAILURE(submit());
    // A return that succeeds leaves the screen for the home, which is how the test knows that the
    // second attempt went through.
    ASSERT_TRUE(test::waitUntil([&] { return topIs("cabinetScreen"); }, 20s));
    const auto &returns = server.state().at("officeState").at("returns").as_array();
    ASSERT_EQ(returns.size(), 1u);
    // The recorded return carries the id of the failed attempt, so the retry repeated the same
    // return and did not start a new one.
    EXPECT_EQ(json::optionalString(returns[0].as_object(), "clientUuid"), first);
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }, 10s));
    const QString slip = standin::escposToText(printer.documents()[0]).join(QLatin1Char('\n'));
    EXPECT_TRUE(slip.contains(QStringLiteral("ВОЗВРАТ"))) << slip.toStdString();
}

} // namespace
