// Payroll and staff messages through the real root view against the in-process stand-in: the
// head manager's PIN with a cash shift open at the till, a payout of 1 500 from the till on the
// cashier's detail, the figures and the table loading again; then a message written, sent, shown
// first and brought into this device's own store by the sync.

#include "screen_checks.h"
#include "staff_flow.h"

#include "i18n/payroll_l10n.h"
#include "i18n/staff_messages_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "message_compose_page.h"
#include "office_form.h"
#include "office_list_page.h"
#include "offline_store.h"
#include "payroll_detail_screen.h"
#include "payroll_screen.h"
#include "staff_messages_screen.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// Adds to the staff flow a lookup of the one employee whose payout the test follows.
class PayrollFlow : public StaffFlow
{
protected:
    object cashierRow(const PayrollScreen *screen) const
    {
        // Dereferences the payroll, so callers first check that it has loaded. Without a cashier
        // the result is an empty object, on which at() throws.
        for (const object &row : screen->state()->payroll()->rows)
            if (row.at("userId") == "u-cashier")
                return row;
        return {};
    }
};

} // namespace

TEST_F(PayrollFlow, APayoutFromTheTillAndAMessageToTheTills)
{
    // A failed assertion inside a helper only leaves that helper; the wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    server.state()["shifts"].emplace_object()["sh-open"]
        = object{{"id", "sh-open"}, {"status", "open"}};
    typePin(str("6666"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Sevara")); }, 20s))
        << pinStatus().toStdString();

    ASSERT_NO_FATAL_FAILURE(openTile(payrollL(top()).payroll));
    // Waits for the figures as well as the painted table, since cashierRow needs the first.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *s = topAs<PayrollScreen>();
            return s && s->state()->payroll() && s->tableView();
        },
        20s));
    PayrollScreen *table = topAs<PayrollScreen>();
    // Taken before the detail opens; the count must have grown once the table is back on top.
    const int gets = server.http().countRequests(str("GET"), str("/api/pos/:locationId/payroll"));
    table->openRow(cashierRow(table));
    ASSERT_TRUE(waitUntil([&] { return topAs<PayrollDetailScreen>() != nullptr; }, 10s));
    PayrollDetailScreen *detail = topAs<PayrollDetailScreen>();
    settle();
    detail->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return topAs<OfficeFormPage>() != nullptr; }, 10s));
    settle();
    auto *form = topAs<OfficeFormPage>();
    // Typed in whole units and kept in hundredths: 1500 here is 150000 in the stored entry and in
    // the figures.
    QTest::keyClicks(form->findChild<QLineEdit *>(str("entryAmount")), str("1500"));
    form->findChild<OfficeSwitchRow *>(str("payFromTill"))->click();
    form->saveButton()->click();
    // Being back on the detail is not enough. The state must also know of the change and have
    // finished its work, or the figure below could be read before the reload. Comparing with
    // detail shows it is the same page and not a new one.
    ASSERT_TRUE(waitUntil(
        [&] {
            return topAs<PayrollDetailScreen>() == detail && detail->state()->hasChanged()
                   && !detail->state()->busy();
        },
        20s));
    const object *stored = nullptr;
    for (const auto &v : server.state().at("office").at("payroll").as_array())
        if (v.as_object().at("employeeId") == "u-cashier" && v.as_object().at("kind") == "payout")
            stored = &v.as_object();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->at("amount"), 150000);
    EXPECT_EQ(stored->at("fromCash"), true);
    EXPECT_EQ(payroll::figure(detail->state()->row(), "payouts"), 150000) << "figures reloaded";

    // Back: the table loads again.
    detail->leave();
    ASSERT_TRUE(waitUntil(
        [&] {
            // The page is looked up afresh on every try. The check for a loaded payroll comes
            // before cashierRow, which would otherwise dereference nothing.
            auto *s = topAs<PayrollScreen>();
            return s && s->state()->payroll()
                   && payroll::figure(cashierRow(s), "payouts") == 150000;
        },
        20s));
    EXPECT_GT(server.http().countRequests(str("GET"), str("/api/pos/:locationId/payroll")), gets);
    root->navigator()->closeRoute(top());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 10s));

    // A message to the tills.
    ASSERT_NO_FATAL_FAILURE(openTile(staffMessagesL(top()).messages));
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *s = topAs<StaffMessagesScreen>();
            return s && s->list()->phase() == OfficeListState::Phase::Loaded && !s->list()->busy();
        },
        20s));
    StaffMessagesScreen *messages = topAs<StaffMessagesScreen>();
    settle();
    messages->writeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return topAs<MessageComposePage>() != nullptr; }, 10s));
    settle();
    auto *compose = topAs<MessageComposePage>();
    QTest::keyClicks(compose->titleField(), str("Staff meeting"));
    QTest::keyClicks(compose->textField(), str("Monday at nine"));
    compose->form()->saveButton()->click();
    // The list page must be the one left earlier, with the new title at index 0, so this waits for
    // the reloaded rows and not only for the compose page to close.
    ASSERT_TRUE(waitUntil(
        [&] {
            return topAs<StaffMessagesScreen>() == messages
                   && messages->list()->rows().at(0).at("title") == "Staff meeting";
        },
        20s))
        << "the sent message is the first row";
    bool held = false;
    for (const auto &v : server.state().at("office").at("messages/office").as_array())
        held |= v.as_object().at("title") == "Staff meeting";
    EXPECT_TRUE(held);
    // The device's store is filled by the sync in its own time, after the list already shows the
    // message, so it is polled and not read once.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto &m : OfflineStore::instance().messages())
                if (json::optionalString(m, "title") == str("Staff meeting"))
                    return true;
            return false;
        },
        20s))
        << "the sync brings it into this device's inbox";
}
