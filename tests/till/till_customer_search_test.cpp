// The customer search dialog against the in-process stand-in server: a found guest, a phone
// without a guest and its registration, and lookups that fail.

#include "till_forms.h"

#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/till_forms_l10n.h"
#include "standin_server.h"

#include "printers.h"
#include "till/till_dialogs_fixture.h"
#include "till/till_forms_fixture.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;
using namespace tovu::standin;

namespace {

// Runs the dialog against a server inside the test process. open() starts pickCustomer() and
// leaves its result in a Pending, searchAndWait() performs one lookup, and posts() tells whether a
// registration was sent. A test ends the dialog by taking or adding a guest or by closing it, and
// then reads the Pending.
class CustomerSearchDialog : public test::TillDialogTest
{
protected:
    void SetUp() override
    {
        test::TillDialogTest::SetUp();
        ASSERT_NE(server.listen(), 0);
        // Both region bases point at this machine, which keeps the dialog's requests away from
        // real servers.
        overrideRegionBases(std::pair{server.baseUrl(), QStringLiteral("http://127.0.0.2:9")});
        setApiBase(server.baseUrl());
        // Time-outs shrink to a twentieth, so the case with an answer delayed by 3000 ms runs into
        // one quickly.
        setApiTimeoutScale(0.05);
    }
    void TearDown() override
    {
        // These settings are not part of the fixture, and a scale of 0.05 left behind would cut
        // the time-outs of later tests.
        setApiTimeoutScale(1.0);
        overrideRegionBases(std::nullopt);
        test::TillDialogTest::TearDown();
    }

    // Opens the dialog and types a phone.
    CustomerSearch *open(std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> &pending,
                         const QString &phone)
    {
        // The caller owns the Pending because it must live until the dialog delivers its result,
        // long after this helper has returned. A second call replaces the earlier one, so that one
        // has to be finished by then.
        pending = std::make_unique<Pending<std::optional<LoyaltyCustomer>>>(
            pickCustomer(root, TovuApi(server.locationId()), QStringLiteral("org-1")));
        auto *dialog = inModal<CustomerSearch>();
        if (dialog)
            dialog->phoneField()->setText(phone);
        return dialog;
    }
    // Returns false when the button is inactive or the lookup does not end in time. The click must
    // set busy before it returns, or the wait would be over before the search had begun.
    bool searchAndWait(CustomerSearch *dialog)
    {
        if (!dialog->searchButton()->hasOnTap())
            return false;
        QTest::mouseClick(dialog->searchButton(), Qt::LeftButton);
        return test::waitUntil([&] { return !dialog->state().busy; });
    }
    // Lookups are GET requests to the same path, so the method has to be compared too. The list
    // covers the whole test, not just the last dialog.
    QList<HttpRequest> posts()
    {
        QList<HttpRequest> out;
        for (const HttpRequest &r : server.http().requests())
            if (r.method == u"POST" && r.path == u"/api/customers")
                out << r;
        return out;
    }

    const L &t = generalL(QStringLiteral("ru"));
    StandinServer server;
};

TEST_F(CustomerSearchDialog, TheSearchWaitsForNineDigits)
{
    std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
    CustomerSearch *dialog = open(pending, QStringLiteral("+998"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->phoneField()->text(), u"+998");
    EXPECT_FALSE(dialog->searchButton()->hasOnTap());
    // Only digits count, with the country code included: 998, 90, 12 and 3 make eight, one too
    // few.
    dialog->phoneField()->setText(QStringLiteral("+998 (90) 12-3"));
    EXPECT_FALSE(dialog->searchButton()->hasOnTap());
    // The added 4 is the ninth digit and enables the search.
    dialog->phoneField()->setText(QStringLiteral("+998 (90) 12-34"));
    EXPECT_TRUE(dialog->searchButton()->hasOnTap());
}

TEST_F(CustomerSearchDialog, AFoundGuestIsShownAndTaken)
{
    std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
    // Sent as typed, trimmed: the stand-in matches the stored phone with its spaces.
    CustomerSearch *dialog = open(pending, QStringLiteral("  +998 90 123 45 67 "));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(searchAndWait(dialog));
    ASSERT_TRUE(dialog->state().found.has_value());
    EXPECT_TRUE(dialog->foundCard()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->notFoundBox()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->cardName(), u"Sardor Tashkentov");
    EXPECT_EQ(dialog->cardBonus(), formatMoney(2500000));
    QTest::mouseClick(dialog->useButton(), Qt::LeftButton);
    ASSERT_TRUE(pending->wait());
    ASSERT_TRUE(pending->value->has_value());
    EXPECT_EQ((*pending->value)->id, u"cus-seed-1");
    // Taking a guest who was found must not register anybody.
    EXPECT_TRUE(posts().isEmpty());
}

TEST_F(CustomerSearchDialog, AGuestWithoutANameShowsThePhone)
{
    std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
    CustomerSearch *dialog = open(pending, QStringLiteral("+998901112233"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(searchAndWait(dialog));
    EXPECT_EQ(dialog->cardName(), u"+998901112233");
}

TEST_F(CustomerSearchDialog, AnUnknownPhoneIsRegisteredWithTheTypedName)
{
    std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
    CustomerSearch *dialog = open(pending, QStringLiteral("+998 93 555 11 22"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(searchAndWait(dialog));
    // An unknown phone is an answer, not a failure: the form appears and the error row stays
    // hidden.
    EXPECT_TRUE(dialog->state().notFound);
    EXPECT_TRUE(dialog->notFoundBox()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->errorRow()->isVisibleTo(dialog));
    dialog->nameField()->setText(QStringLiteral("  Дилноза "));
    ASSERT_TRUE(dialog->addButton()->isActionEnabled());
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_TRUE(pending->wait());
    ASSERT_TRUE(pending->value->has_value());
    EXPECT_EQ((*pending->value)->name, std::optional<QString>(QStringLiteral("Дилноза")));
    ASSERT_EQ(posts().size(), 1);
    // The name is sent without the blanks typed around it, but the phone keeps its inner spaces.
    // Whole texts are compared, so an extra field in the request would fail the test as well.
    EXPECT_EQ(json::toText(json::parse(posts().first().body)),
              uR"({"organizationId":"org-1","phone":"+998 93 555 11 22","name":"Дилноза"})");
}

TEST_F(CustomerSearchDialog, ANewSearchHidesTheFormWhileItRuns)
{
    std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
    CustomerSearch *dialog = open(pending, QStringLiteral("+998935554444"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(searchAndWait(dialog));
    ASSERT_TRUE(dialog->notFoundBox()->isVisibleTo(dialog));
    // The fault only delays one lookup and leaves its answer alone. That gives the test 200 ms to
    // look at the dialog while it is busy, and the phone is still unknown afterwards.
    server.http().setFault(
        QStringLiteral("GET"), QStringLiteral("/api/customers"), Fault{.delayMs = 200, .times = 1});
    QTest::mouseClick(dialog->searchButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->state().busy);
    EXPECT_FALSE(dialog->notFoundBox()->isVisibleTo(dialog));
    // With the button inactive, a second search cannot be started while the first one runs.
    EXPECT_FALSE(dialog->searchButton()->hasOnTap());
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->state().busy; }));
    EXPECT_TRUE(dialog->notFoundBox()->isVisibleTo(dialog));
}

TEST_F(CustomerSearchDialog, ClosingWithATypedNameAsksAndSaveRegisters)
{
    std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
    CustomerSearch *dialog = open(pending, QStringLiteral("+998935551123"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(searchAndWait(dialog));
    dialog->nameField()->setText(QStringLiteral("Бек"));
    // The typed name counts as unsaved input, so Escape asks first. Choosing Save registers the
    // guest just as the add button does and ends the dialog with that guest.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(test::answerUnsaved(*navigator, UnsavedChoice::Save));
    ASSERT_TRUE(pending->wait());
    ASSERT_TRUE(pending->value->has_value());
    EXPECT_EQ((*pending->value)->phone, u"+998935551123");

    // Without a name: closing does not ask, and nothing is sent.
    dialog = open(pending, QStringLiteral("+998935551199"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(searchAndWait(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(pending->wait());
    // The dialog did finish, but with an empty optional: closed without a guest.
    EXPECT_EQ(*pending->value, std::nullopt);
    // The one request is still that of the first half, since the server and its list are shared by
    // both dialogs.
    EXPECT_EQ(posts().size(), 1);
}

TEST_F(CustomerSearchDialog, RegistrationWithoutANameSendsOnlyTheOrganisationAndPhone)
{
    std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
    CustomerSearch *dialog = open(pending, QStringLiteral("+998935550000"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(searchAndWait(dialog));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_TRUE(pending->wait());
    ASSERT_EQ(posts().size(), 1);
    // The name field is absent, not sent as an empty text or null.
    EXPECT_EQ(json::toText(json::parse(posts().first().body)),
              uR"({"organizationId":"org-1","phone":"+998935550000"})");
}

// A failed lookup says nothing about the phone, so it never offers to register it.
TEST_F(CustomerSearchDialog, AFailedLookupShowsAnErrorAndNoRegistration)
{
    // The flag picks the message: no answer at all counts as offline, any answer that cannot be
    // used as a failed lookup. The 403 carries a message of its own, yet the dialog is expected to
    // show its general text. An answer that is not JSON must not pass for an unknown phone.
    const struct
    {
        const char *name;
        Fault fault;
        bool offline;
    } cases[] = {
        {"server error", Fault{.status = 500}, false},
        {"refused", Fault{.status = 403, .body = QByteArray(R"({"message":"нет"})")}, false},
        {"malformed answer", Fault{.body = QByteArray("<html>")}, false},
        {"connection dropped", Fault{.drop = true}, true},
        {"time-out", Fault{.delayMs = 3000}, true},
    };
    const QString offline = t.noConnectionGuests;
    const QString failed = tillFormsL(QStringLiteral("ru")).lookupFailed;
    for (const auto &c : cases) {
        // Starts each case without the fault of the one before.
        server.http().clearFaults();
        server.http().setFault(QStringLiteral("GET"), QStringLiteral("/api/customers"), c.fault);
        std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
        // This is the phone of the guest found in an earlier test, so only the fault can be the
        // reason for the missing card.
        CustomerSearch *dialog = open(pending, QStringLiteral("+998 90 123 45 67"));
        ASSERT_NE(dialog, nullptr) << c.name;
        ASSERT_TRUE(searchAndWait(dialog)) << c.name;
        EXPECT_FALSE(dialog->state().notFound) << c.name;
        EXPECT_FALSE(dialog->notFoundBox()->isVisibleTo(dialog)) << c.name;
        EXPECT_FALSE(dialog->foundCard()->isVisibleTo(dialog)) << c.name;
        EXPECT_TRUE(dialog->errorRow()->isVisibleTo(dialog)) << c.name;
        EXPECT_EQ(dialog->errorText(), c.offline ? offline : failed) << c.name;
        // The cashier can try again.
        EXPECT_TRUE(dialog->searchButton()->hasOnTap()) << c.name;
        // No name was typed, so Escape closes at once without a question.
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(pending->wait()) << c.name;
    }
    EXPECT_TRUE(posts().isEmpty());
}

TEST_F(CustomerSearchDialog, AFailedRegistrationKeepsTheForm)
{
    const struct
    {
        const char *name;
        Fault fault;
        bool offline;
    } cases[] = {
        {"refused", Fault{.status = 400}, false},
        {"connection dropped", Fault{.drop = true}, true},
    };
    for (const auto &c : cases) {
        server.http().clearFaults();
        std::unique_ptr<Pending<std::optional<LoyaltyCustomer>>> pending;
        CustomerSearch *dialog = open(pending, QStringLiteral("+998935557777"));
        ASSERT_NE(dialog, nullptr) << c.name;
        ASSERT_TRUE(searchAndWait(dialog)) << c.name;
        // Set after the search and for POST only: the lookup has to succeed and report an unknown
        // phone, because the form to register appears only then.
        server.http().setFault(QStringLiteral("POST"), QStringLiteral("/api/customers"), c.fault);
        dialog->nameField()->setText(QStringLiteral("Зафар"));
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->state().busy; })) << c.name;
        // The caller is still waiting: a failed registration must not end the dialog, with or
        // without a guest.
        EXPECT_FALSE(pending->done) << c.name;
        EXPECT_TRUE(dialog->notFoundBox()->isVisibleTo(dialog)) << c.name;
        EXPECT_EQ(dialog->errorText(), c.offline ? t.noConnectionGuests : t.couldNotAddGuest)
            << c.name;
        EXPECT_EQ(dialog->nameField()->text(), u"Зафар") << c.name;
        // The name survived the failure and still counts as unsaved, hence the question before
        // closing.
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(test::answerUnsaved(*navigator, UnsavedChoice::Discard)) << c.name;
        ASSERT_TRUE(pending->wait()) << c.name;
        EXPECT_EQ(*pending->value, std::nullopt) << c.name;
    }
}

// The type of the error decides, not its text: a connection error that says "refused" is still
// offline. A failure status and an unreadable body both mean that a server did answer, so they
// count as refused.
TEST(CustomerFailures, TransportFailuresCountAsOffline)
{
    EXPECT_EQ(classifyCustomerFailure(ApiTimeout(QStringLiteral("timeout"))),
              CustomerFailure::Offline);
    EXPECT_EQ(classifyCustomerFailure(ApiConnectionError(QStringLiteral("refused"))),
              CustomerFailure::Offline);
    EXPECT_EQ(classifyCustomerFailure(ApiFailure(QStringLiteral("customers 502"))),
              CustomerFailure::Refused);
    EXPECT_EQ(classifyCustomerFailure(JsonFormatError("not JSON")), CustomerFailure::Refused);
}

} // namespace
