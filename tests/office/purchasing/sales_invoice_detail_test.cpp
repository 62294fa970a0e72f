// The sales invoice page without widgets: the actions per status and mode, the return fields'
// prefill and reading, and the state against the in-process stand-in: a return refused before
// anything is sent, every line sent, a refused return that keeps the typed values, back and
// return mode, cancel, edit and repeat, printing failures and answers that cannot be shown.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/sales_invoices_l10n.h"
#include "office/sales_invoice_fixture.h"
#include "printer.h"
#include "sales_invoice_detail_screen.h"
#include "sales_invoices_screen.h"

#include <QSignalSpy>

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::salesinvoices;
using namespace tovu::test;
using boost::json::object;

namespace {

// Route pattern with its placeholder left in place, not a real path. Faults, request counts and
// the request log are matched on this exact text, so the method (GET or PATCH) is what tells loads
// from changes.
const QString InvoicesRoute = QStringLiteral("/api/pos/:locationId/sales-invoices");

// Literals here hold Cyrillic, so they are decoded as UTF-8 explicitly.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Malformed JSON makes parse throw, which ends the test at the bad literal rather than at a later
// expectation.
object obj(const char *json)
{
    return boost::json::parse(json).as_object();
}

// Looked up with null in place of a widget, so expected texts come from the same record as those
// of a state that has no page around it.
const SalesInvoicesL &t()
{
    return salesInvoicesL(nullptr);
}

TEST(SalesInvoiceDetailRules, ActionsFollowTheStatusAndTheMode)
{
    using A = DetailAction;
    // QList equality compares positions as well as members, so this is also the expected order of
    // the buttons.
    const QList<A> all{A::Print, A::RecordReturn, A::Edit, A::Repeat, A::Cancel};
    // A posted invoice offers the full list, and return mode replaces it with saving alone. A
    // status that is cancelled, unfamiliar or missing falls back to printing and repeating, the
    // two actions that leave the invoice itself unchanged.
    const struct
    {
        const char *name;
        std::optional<object> invoice;
        bool returnMode;
        QList<A> actions;
    } cases[] = {
        {"nothing loaded", std::nullopt, false, {}},
        {"posted", obj(R"({"status":"posted"})"), false, all},
        {"posted in return mode", obj(R"({"status":"posted"})"), true, {A::SaveReturn}},
        {"cancelled", obj(R"({"status":"cancelled"})"), false, {A::Print, A::Repeat}},
        {"another status", obj(R"({"status":"draft"})"), false, {A::Print, A::Repeat}},
        {"no status", obj(R"({})"), false, {A::Print, A::Repeat}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detailActions(c.invoice, c.returnMode), c.actions) << c.name;
}

TEST(SalesInvoiceDetailRules, ReturnFieldsArePlainDecimalsAndReadLeniently)
{
    // The prefill ignores the grouping and language of the workplace.
    setFormattingLanguageSource([] { return qs("ar"); });
    // Zero and negative totals give an empty field. Fractions are rounded to three decimals, so
    // 0.1235 becomes "0.124", and 1234.5 keeps a point and gets no group separator even with
    // Arabic as the formatting language.
    const struct
    {
        double returned;
        const char *text;
    } prefill[] = {{1234.5, "1234.5"}, {0, ""}, {-1, ""}, {2, "2"}, {0.1235, "0.124"}};
    for (const auto &c : prefill)
        EXPECT_EQ(returnFieldText(c.returned), qs(c.text)) << c.returned;
    // The language source outlives this test, so it is reset here; otherwise later tests in the
    // same process would format in Arabic.
    setFormattingLanguageSource({});

    // A comma counts as the decimal point and spaces are dropped, so " 1 2 " is 12. Text that
    // still isn't a number, such as "1.2.3", reads as 0 and raises no error.
    const struct
    {
        const char *typed;
        double value;
    } reads[] = {{"1234.5", 1234.5},
                 {"1,5", 1.5},
                 {" 1 2 ", 12},
                 {"", 0},
                 {"1.2.3", 0},
                 {"abc", 0},
                 {"10", 10}};
    for (const auto &c : reads)
        EXPECT_DOUBLE_EQ(readReturnField(qs(c.typed)), c.value) << c.typed;
    // Saved unchanged, a prefilled value reads back as itself.
    EXPECT_DOUBLE_EQ(readReturnField(returnFieldText(1234.5)), 1234.5);
}

// ---- the state against the stand-in ------------------------------------------------------------

// Two lines of which the second already had 1234.5 back.
const char *TwoLines = R"({"invoice":{"id":"si-9","number":9,"date":"2026-03-05","status":"posted",
    "buyer":{"id":"buy-1","name":"Lunch Ltd"},"location":{"name":"Chilanzar"},
    "createdByName":"Aziz","shipped":100,"returned":10,"total":90,
    "lines":[{"id":"l-1","productId":"p-1","name":"Samsa","quantity":40,"unitPrice":1,
              "returnedQuantity":0,"amount":40},
             {"id":"l-2","productId":"p-2","name":"Bread","quantity":2000,"unitPrice":1,
              "returnedQuantity":1234.5,"amount":2000}]}})";

class DetailState : public ApiFixture
{
protected:
    std::unique_ptr<SalesInvoiceDetailState> make(const char *id = "si-1")
    {
        return std::make_unique<SalesInvoiceDetailState>(
            TovuApi(server.locationId()), wholesaleManager(), qs(id));
    }

    // Waits until the task has finished, so the expectations after it see the final state and the
    // signals already recorded.
    void run(QCoro::Task<void> task) { test::await(std::move(task)); }

    // One answer by default, so a later load in the same test gets the stored invoice again unless
    // the fault is set anew.
    void answerDetail(const char *body, int times = 1)
    {
        server.http().setFault(
            qs("GET"),
            InvoicesRoute,
            standin::Fault{.status = 200, .body = QByteArray(body), .times = times});
    }

    // A running total, so callers take it before an action and compare afterwards.
    int patches() { return server.http().countRequests(qs("PATCH"), InvoicesRoute); }

    // Searches from the newest request backwards. Without a match it returns an empty string, so a
    // comparison with an expected body fails instead of crashing.
    QString lastPatch()
    {
        // Kept in a local list so that both iterators below belong to the same list.
        const QList<standin::HttpRequest> log = server.http().requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->method == qs("PATCH") && it->route == InvoicesRoute)
                return QString::fromUtf8(it->body);
        return QString();
    }

    const object &storedLine(const char *invoice)
    {
        for (const auto &v : server.state().at("office").at("sales-invoices").as_array())
            if (json::optionalString(v.as_object(), "id") == qs(invoice))
                return v.at("lines").at(0).as_object();
        // Static because a reference to it is returned.
        static const object none;
        ADD_FAILURE() << invoice;
        return none;
    }
};

TEST_F(DetailState, TheReturnIsCheckedThenEveryLineSent)
{
    // The one GET this test makes; from here on the invoice changes through the PATCH answers and
    // show().
    answerDetail(TwoLines);
    auto state = make("si-9");
    run(state->load());
    ASSERT_TRUE(state->invoice());
    EXPECT_EQ(state->returnField(qs("l-1")), QString()) << "nothing returned: empty";
    EXPECT_EQ(state->returnField(qs("l-2")), qs("1234.5"));
    QSignalSpy toasts(state.get(), &SalesInvoiceDetailState::toast);

    // A field holds the total returned so far, not an addition to it, and it is compared with the
    // line's own shipped quantity: 40 for Samsa, 2000 for Bread. So 40 passes and 40.5 is refused,
    // and "2000,5" is refused after its comma is read as a point. With both lines above, the first
    // in invoice order is named.
    const struct
    {
        const char *name;
        const char *first;
        const char *second;
        const char *refusedLine; // none: sent
        const char *sent;
    } cases[] = {
        {"above the shipment on the first line: named, nothing sent",
         "40.5",
         "1234.5",
         "Samsa",
         nullptr},
        {"both above: the first such line is named", "41", "2001", "Samsa", nullptr},
        {"above on the second only", "1", "2000,5", "Bread", nullptr},
        {"equal to the shipment is accepted, the prefill goes unchanged",
         "40",
         "1234.5",
         nullptr,
         R"([{"id":"l-1","returnedQuantity":40},{"id":"l-2","returnedQuantity":1234.5}])"},
        {"emptied goes as 0, a comma as a point",
         "",
         "1,5",
         nullptr,
         R"([{"id":"l-1","returnedQuantity":0},{"id":"l-2","returnedQuantity":1.5}])"},
        {"unreadable counts as 0",
         "1.2.3",
         "7",
         nullptr,
         R"([{"id":"l-1","returnedQuantity":0},{"id":"l-2","returnedQuantity":7}])"},
    };
    // One state serves the whole table, so each case has to undo what the case before it left
    // behind.
    for (const auto &c : cases) {
        // The stand-in holds no such invoice: the return is answered by hand.
        server.http().setFault(
            qs("PATCH"),
            InvoicesRoute,
            standin::Fault{.status = 200, .body = QByteArray(TwoLines), .times = 1});
        // A refused case ends in return mode with its typed values kept, so the invoice is shown
        // afresh before return mode is entered again.
        state->show(*state->invoice());
        state->enterReturnMode();
        ASSERT_TRUE(state->returnMode()) << c.name;
        state->setReturnField(qs("l-1"), qs(c.first));
        state->setReturnField(qs("l-2"), qs(c.second));
        toasts.clear();
        // Taken just before saving: in a refused case the count must not move, which proves that
        // the check runs before anything is sent.
        const int before = patches();
        run(state->saveReturn());
        // Refused or saved, exactly one toast is expected; the loop reads its text and flag by
        // index below.
        ASSERT_EQ(toasts.size(), 1) << c.name;
        EXPECT_FALSE(state->busy()) << c.name;
        // The state has no scope: its texts are the fallback record's.
        if (c.refusedLine) {
            EXPECT_EQ(toasts.at(0).at(0).toString(),
                      t().returnExceedsShipment + qs(": ") + qs(c.refusedLine))
                << c.name;
            // The toast signal's second argument is its error flag, true for a refusal.
            EXPECT_TRUE(toasts.at(0).at(1).toBool()) << c.name;
            EXPECT_EQ(patches(), before) << c.name;
            EXPECT_TRUE(state->returnMode()) << c.name;
            EXPECT_EQ(state->returnField(qs("l-1")), qs(c.first)) << c.name;
            continue;
        }
        EXPECT_EQ(toasts.at(0).at(0).toString(), t().returnSaved) << c.name;
        // The body is compared as text, so the order of the keys and the way numbers are written
        // (40, not 40.0) count too. Both lines are expected even when one was not touched, as with
        // the 1234.5 that goes back as it was prefilled.
        EXPECT_EQ(lastPatch(),
                  qs(R"({"userId":"u-head","id":"si-9","action":"return","lines":)") + qs(c.sent)
                      + QLatin1Char('}'))
            << c.name;
        EXPECT_TRUE(state->hasChanged()) << c.name;
        EXPECT_FALSE(state->returnMode()) << "a saved return ends return mode";
        // In the first accepted case 40 was typed, but the canned answer still says 0 for l-1, so
        // an empty field proves that the answer was used and not the typed text.
        EXPECT_EQ(state->returnField(qs("l-1")), QString()) << "refilled from the answer";
    }
}

// Follows one typed value through a refusal, leaving and re-entering return mode, a successful
// save and a reload, to fix when typed text is kept and when the server's value replaces it.
TEST_F(DetailState, ARefusedReturnKeepsTheModeAndTheValues)
{
    auto state = make();
    run(state->load());
    ASSERT_TRUE(state->invoice());
    QSignalSpy toasts(state.get(), &SalesInvoiceDetailState::toast);
    state->enterReturnMode();
    state->setReturnField(qs("sil-1"), qs("10"));
    server.http().setFault(qs("PATCH"),
                           InvoicesRoute,
                           standin::Fault{.status = 409,
                                          .body = QByteArray(R"({"error":"Накладная отменена"})"),
                                          .times = 1});
    run(state->saveReturn());
    ASSERT_EQ(toasts.size(), 1);
    // The server's own error text is shown as it came, not a general message.
    EXPECT_EQ(toasts.at(0).at(0).toString(), qs("Накладная отменена"));
    EXPECT_TRUE(state->returnMode());
    EXPECT_EQ(state->returnField(qs("sil-1")), qs("10"));
    EXPECT_FALSE(state->hasChanged());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(storedLine("si-1").at("returnedQuantity").to_number<double>(), 0);

    // The footer's back leaves return mode and keeps the typed values; entering again shows them.
    EXPECT_FALSE(state->back());
    // back() returns whether the page should close. Here it returned false because it used the
    // press to leave return mode; at the end of the test it returns true.
    EXPECT_FALSE(state->returnMode());
    state->enterReturnMode();
    EXPECT_EQ(state->returnField(qs("sil-1")), qs("10"));

    // Saved, the stand-in holds the total returned so far; a reload replaces typed values.
    run(state->saveReturn());
    EXPECT_EQ(storedLine("si-1").at("returnedQuantity").to_number<double>(), 10);
    EXPECT_TRUE(state->hasChanged());
    // Still 10, but now taken from the saved invoice, while before the save it was the typed text.
    EXPECT_EQ(state->returnField(qs("sil-1")), qs("10"));
    state->enterReturnMode();
    state->setReturnField(qs("sil-1"), qs("12"));
    run(state->load());
    // 12 was typed but not saved, so the load brings back the stored 10 and also ends return mode.
    EXPECT_EQ(state->returnField(qs("sil-1")), qs("10"));
    EXPECT_FALSE(state->returnMode());
    EXPECT_TRUE(state->back()) << "outside return mode the page closes";
}

// The form and the question come in as callbacks, so the test answers them from local variables.
// An edit reloads the page and leaves it open, while a repeat and a cancel that succeed close it
// with true, the value that tells the caller something changed.
TEST_F(DetailState, CancelEditAndRepeat)
{
    auto state = make();
    run(state->load());
    QSignalSpy closes(state.get(), &SalesInvoiceDetailState::closeRequested);
    QSignalSpy toasts(state.get(), &SalesInvoiceDetailState::toast);

    // Edit: the form in edit mode with the record; saved, the invoice loads again.
    QList<bool> modes;
    bool saved = false;
    // Captures by reference, so changing saved below changes the next answer without setting the
    // callback again. The second argument is true for edit and false for repeat.
    state->setOpenForm([&](object invoice, bool edit) -> QCoro::Task<bool> {
        EXPECT_EQ(json::optionalString(invoice, "id"), qs("si-1"));
        modes << edit;
        co_return saved;
    });
    run(state->edit());
    EXPECT_FALSE(state->hasChanged()) << "a form left unsaved changes nothing";
    saved = true;
    // Counted after the unsaved edit, so the one extra GET expected below belongs to the saved
    // edit.
    const int loads = server.http().countRequests(qs("GET"), InvoicesRoute);
    run(state->edit());
    EXPECT_TRUE(state->hasChanged());
    EXPECT_EQ(server.http().countRequests(qs("GET"), InvoicesRoute), loads + 1);
    EXPECT_TRUE(closes.isEmpty());
    // Repeat: the form in repeat mode; saved, the page closes with true.
    run(state->repeat());
    // Collected over the three calls: the unsaved edit, the saved edit, then the repeat.
    EXPECT_EQ(modes, (QList<bool>{true, true, false}));
    ASSERT_EQ(closes.size(), 1);
    EXPECT_TRUE(closes.at(0).at(0).toBool());

    // Cancel asks first; a "no" sends nothing, a "yes" cancels and closes with true.
    auto other = make();
    // A fresh state with its own spies, so the close and the toasts of the first one are not
    // counted with those of the cancel.
    run(other->load());
    QSignalSpy closed(other.get(), &SalesInvoiceDetailState::closeRequested);
    QSignalSpy told(other.get(), &SalesInvoiceDetailState::toast);
    bool answer = false;
    // Reads answer at the time of the call, so the same callback says no first and yes later.
    other->setConfirmCancel([&]() -> QCoro::Task<bool> { co_return answer; });
    const int before = patches();
    run(other->cancel());
    EXPECT_EQ(patches(), before);
    // A refused cancel: the server's text, nothing closes.
    answer = true;
    server.http().setFault(
        qs("PATCH"),
        InvoicesRoute,
        standin::Fault{.status = 409, .body = QByteArray(R"({"error":"Нельзя"})"), .times = 1});
    run(other->cancel());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(), qs("Нельзя"));
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_FALSE(other->busy());
    run(other->cancel());
    // A cancel names the user, the invoice and the action; unlike a return it carries no lines.
    EXPECT_EQ(lastPatch(), qs(R"({"userId":"u-head","id":"si-1","action":"cancel"})"));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    // Read with last() because the refusal's toast is still first in the spy.
    EXPECT_EQ(told.last().at(0).toString(), t().invoiceCancelled);
}

// Choosing a printer and printing are separate callbacks. The state has to catch whatever the
// second one throws, show its message, and release busy in each case.
TEST_F(DetailState, PrintFailuresAreToldByTheirMessage)
{
    auto state = make();
    run(state->load());
    QSignalSpy toasts(state.get(), &SalesInvoiceDetailState::toast);
    std::optional<PrintChoice> choice = PrintChoice::ReceiptPrinter;
    // Reads choice when called, so emptying it after the loop turns the same callback into a
    // dialog closed without a choice.
    state->setChoosePrint([&]() -> QCoro::Task<std::optional<PrintChoice>> { co_return choice; });
    const struct
    {
        const char *name;
        // Run inside the print coroutine, so an exception reaches the state when it awaits the
        // task, as one from a real printer would.
        std::function<void()> fail;
        const char *toast; // none: nothing shown
    } cases[] = {
        {"the printer's message",
         [] { throw PrinterException(qs("Принтер не отвечает")); },
         "Принтер не отвечает"},
        {"any other failure in its own words",
         [] { throw std::runtime_error("font missing"); },
         "font missing"},
        {"success shows nothing", [] {}, nullptr},
    };
    for (const auto &c : cases) {
        QList<PrintChoice> printed;
        // Set again for each case because it captures printed and c by reference, and both end
        // with the iteration. For the same reason it is replaced after the loop before print()
        // runs again.
        state->setPrint([&](PrintChoice chosen, object invoice) -> QCoro::Task<void> {
            EXPECT_EQ(json::optionalString(invoice, "id"), qs("si-1"));
            // Recorded before the failure, so the call is counted even in the cases that throw.
            printed << chosen;
            c.fail();
            co_return;
        });
        toasts.clear();
        run(state->print());
        EXPECT_EQ(printed, QList<PrintChoice>{PrintChoice::ReceiptPrinter}) << c.name;
        if (c.toast) {
            ASSERT_EQ(toasts.size(), 1) << c.name;
            EXPECT_EQ(toasts.at(0).at(0).toString(), qs(c.toast)) << c.name;
        } else {
            EXPECT_TRUE(toasts.isEmpty()) << c.name;
        }
        // Left busy after an exception, the page would accept no further action, so this is
        // checked after the failures as well as after the success.
        EXPECT_FALSE(state->busy()) << c.name;
        EXPECT_FALSE(state->hasChanged()) << "printing is no change";
    }
    // The dialog closed without a choice prints nothing.
    choice.reset();
    int calls = 0;
    state->setPrint([&](PrintChoice, object) -> QCoro::Task<void> {
        ++calls;
        co_return;
    });
    run(state->print());
    EXPECT_EQ(calls, 0);
}

TEST_F(DetailState, AnswersThatCannotBeShownGiveTheErrorView)
{
    // A 200 is not enough: the answer needs an invoice with a buyer, and its lines must be an
    // array, not an object. Unusable answers and errors without a text fall back to the "no
    // connection" message, while a 404 with a text shows that text.
    const struct
    {
        int status;
        const char *body;
        const char *error; // none: no connection
    } loads[] = {
        {200, R"({"ok":true})", nullptr},
        {200, R"({"invoice":{"status":"posted","lines":[]}})", nullptr},
        {200, R"({"invoice":{"status":"posted","buyer":{},"lines":{}}})", nullptr},
        {404, R"({"error":"Накладная не найдена"})", "Накладная не найдена"},
        {503, R"({})", nullptr},
    };
    for (const auto &c : loads) {
        server.http().setFault(
            qs("GET"),
            InvoicesRoute,
            standin::Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        // A new state for each case, so an error or invoice from the case before cannot satisfy
        // the expectations.
        auto state = make();
        run(state->load());
        EXPECT_FALSE(state->invoice()) << c.body;
        ASSERT_TRUE(state->error()) << c.body;
        EXPECT_EQ(*state->error(), c.error ? qs(c.error) : t().noConnection) << c.body;
        // Without an invoice there is nothing to act on, which matches the "nothing loaded" row of
        // the rules test.
        EXPECT_TRUE(state->actions().isEmpty());
        // The fault was used up by the first load, so the retry gets the stored sample invoice.
        run(state->retry());
        EXPECT_FALSE(state->error()) << "the retry clears it and loads";
        EXPECT_TRUE(state->invoice());
    }
}

} // namespace
