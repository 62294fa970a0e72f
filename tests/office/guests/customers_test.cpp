// The guests' list: kept per staff member and shown at once, a failed refresh silent over kept
// rows and the error view without them, no Add while loading or on the error view, the search,
// the form's locked phone and cleared name, and a failed save that toasts and reopens as typed.

#include "office/bookings_fixture.h"

#include "api_json.h"
#include "customers_screen.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "unsaved_guard.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;

namespace {

// Drives the guests' list with its fetch, save and form steps replaced by lambdas that answer from
// queues. A shared gate holds fetches back, so a test can look at the screen before the answer and
// again after it. Rows kept in the store belong to one staff member, so the user id given on
// opening decides which kept rows are shown. Saves and form openings are recorded for comparison.
// Queues and gate must be set before the screen is opened, since the fetch takes its answer as
// soon as it starts.
class CustomersTest : public BookingsFixture
{
protected:
    // The user id matters here because the kept list is named after it; two tests' worth of
    // screens with different ids do not see each other's rows. The host window is opened once and
    // reused.
    CustomersScreen *open(const char *userId = "u-1")
    {
        if (!host)
            openHost("en");
        RosterUser user;
        user.id = QString::fromUtf8(userId);
        user.role = QStringLiteral("manager");
        screen = new CustomersScreen(TovuApi(Loc), user);
        screen->setFetch([this](TovuApi) { return fetchObject(); });
        screen->setSave([this](CustomerFields f) {
            // Noted before a failure is chosen, so both the refused and the repeated save can be
            // checked.
            saves.push_back(f);
            std::optional<int> failure;
            if (!failures.empty()) {
                failure = failures.front();
                failures.pop_front();
            }
            return callAnswer(failure, gate);
        });
        screen->setForm(
            [this](QWidget *, CustomerFields start, std::optional<CustomerFields> typed) {
                return formAnswer(start, typed);
            });
        host->navigator()->pushPage(screen);
        QApplication::processEvents();
        return screen;
    }
    // The type of the queued value picks the outcome: an object is returned, an integer is thrown
    // as a refusal with that status, and nullopt or an empty queue is thrown as a lost connection.
    QCoro::Task<boost::json::object> fetchObject()
    {
        ++fetches;
        std::optional<boost::json::value> answer;
        // Taken off the queue before the wait at the gate, so each fetch keeps the answer that was
        // first in line when it began.
        if (!objectAnswers.empty()) {
            answer = objectAnswers.front();
            objectAnswers.pop_front();
        }
        // Checks the gate every 5 ms and suspends in between, so the window keeps handling events
        // and the loading view can be examined.
        while (!*gate)
            co_await QCoro::sleepFor(5ms);
        if (!answer)
            throw ApiConnectionError(QStringLiteral("no answer"));
        if (answer->is_int64())
            throw ApiRejected(int(answer->as_int64()), QStringLiteral("Refused here"));
        co_return answer->as_object();
    }
    QCoro::Task<std::optional<CustomerFields>> formAnswer(CustomerFields start,
                                                          std::optional<CustomerFields> typed)
    {
        opened.push_back({start, typed});
        std::optional<CustomerFields> answer;
        if (!formAnswers.empty()) {
            answer = formAnswers.front();
            formAnswers.pop_front();
        }
        co_return answer;
    }
    // Waits on busy, which must end for a failed fetch as well as a good one, because the error
    // cases use it too.
    bool settled()
    {
        return waitUntil([this] { return !screen->list()->busy(); }, 3s);
    }
    // Wraps rows in the shape the server answers with. Both values are filled in by one arg call,
    // so a percent sign inside the first is not taken for a placeholder by the second.
    static boost::json::value answer(const char *rows, const char *currency = "UZS")
    {
        return json::parse(QStringLiteral(R"({"currency":"%1","rows":%2})")
                               .arg(QString::fromUtf8(currency), QString::fromUtf8(rows))
                               .toStdString());
    }

    CustomersScreen *screen = nullptr;
    // An inner nullopt means no connection; a bare integer is the status of a refusal.
    std::deque<std::optional<boost::json::value>> objectAnswers;
    std::vector<CustomerFields> saves;
    std::deque<std::optional<CustomerFields>> formAnswers;
    std::vector<std::pair<CustomerFields, std::optional<CustomerFields>>> opened;
};

// The first name is in small letters on purpose for the search test, and the two phones share only
// their first digits.
const char *Two
    = R"([{"phone":"+998901","name":"anna karimova"},{"phone":"+998777","name":"Bob"}])";

// An empty list still offers Add, because the answer did arrive; after a failure there is no
// telling what the server holds, so the button stays away.
TEST_F(CustomersTest, NoAddWhileLoadingOrOnTheErrorViewAndTheAnswerFillsTheList)
{
    struct Case
    {
        std::optional<boost::json::value> answer;
        OfficeListState::Phase phase;
        const char *error;
        bool add;
    };
    const Case cases[] = {
        {answer(Two), OfficeListState::Phase::Loaded, "", true},
        {std::nullopt, OfficeListState::Phase::Error, "No connection to the server", false},
        {boost::json::value(403), OfficeListState::Phase::Error, "Refused here", false},
        {answer("[]"), OfficeListState::Phase::Empty, "", true},
    };
    int user = 0;
    for (const Case &c : cases) {
        *gate = false;
        // Queued while the gate is shut, so the fetch begins but cannot finish, and the loading
        // phase below is certain to be seen.
        objectAnswers = {c.answer};
        // A new id for each case, so rows kept from the loaded case cannot show up in the next one
        // and hide its loading or error view.
        open(QString::number(++user).toUtf8().constData());
        settle();
        EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Loading);
        EXPECT_TRUE(!screen->page()->createButton() || !screen->page()->createButton()->isVisible())
            << "no Add while the first list loads";
        *gate = true;
        ASSERT_TRUE(settled());
        settle();
        EXPECT_EQ(screen->list()->phase(), c.phase);
        // An empty QString equals a null one in Qt, so this holds whether no error is stored as
        // null or as an empty text.
        EXPECT_EQ(screen->list()->error(), QString::fromUtf8(c.error));
        const bool addShown
            = screen->page()->createButton() && screen->page()->createButton()->isVisible();
        EXPECT_EQ(addShown, c.add) << c.error;
        host->navigator()->pop();
        settle();
    }
}

// The first member's refresh fails and must leave no trace: same two rows, loaded phase, no toast.
// The second member's refresh succeeds and replaces only that member's kept rows.
TEST_F(CustomersTest, KeptRowsShowAtOnceAFailedRefreshIsSilentAndEachStaffMemberHasHisOwn)
{
    // Written to the store before the screen opens, as if left over from an earlier visit.
    keep(CustomersScreen::listName(QStringLiteral("u-1")), Two);
    keep(CustomersScreen::listName(QStringLiteral("u-2")), R"([{"phone":"+998555"}])");
    *gate = false;
    // The fetch will fail as a lost connection, but only once the gate opens; until then the rows
    // on show can only be the kept ones.
    objectAnswers = {std::nullopt};
    open("u-1");
    settle();
    EXPECT_EQ(screen->list()->rows().size(), 2) << "the kept rows before any answer";
    *gate = true;
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Loaded);
    EXPECT_EQ(screen->list()->rows().size(), 2);
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join(u'|').toStdString();
    host->navigator()->pop();
    settle();

    // Two rows against the one kept, and another currency, so the checks below can tell the fresh
    // answer from the old one.
    objectAnswers = {answer(R"([{"phone":"+998555"},{"phone":"+998556"}])", "USD")};
    open("u-2");
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->list()->rows().size(), 2) << "the second member's own list, refreshed";
    EXPECT_EQ(screen->currency(), QStringLiteral("USD"));
    // Read back from the store and not from the screen: the first list has survived both a failed
    // refresh and the other member's save, and the second has grown from one row to two.
    EXPECT_EQ(store().cachedList(CustomersScreen::listName(QStringLiteral("u-1")))->size(), 2u);
    EXPECT_EQ(store().cachedList(CustomersScreen::listName(QStringLiteral("u-2")))->size(), 2u);
}

// The filter looks for a piece of text in either the name or the phone. 777 finds one guest by
// phone, +998 finds both, Karim matches inside a surname, and an empty query shows everything
// again.
TEST_F(CustomersTest, ASearchInCapitalsFindsSmallLettersAndDigitsAsTyped)
{
    objectAnswers = {answer(Two)};
    open();
    ASSERT_TRUE(settled());
    const std::pair<const char *, int> cases[]
        = {{"ANNA", 1}, {"Karim", 1}, {"777", 1}, {"+998", 2}, {"bob", 1}, {"zz", 0}, {"", 2}};
    for (const auto &[query, shown] : cases) {
        // Only the visible rows are narrowed. One screen serves all the queries, so each filter
        // must start from the full list and not from the last result.
        screen->list()->setFilter(QString::fromUtf8(query));
        EXPECT_EQ(screen->list()->visibleRows().size(), shown) << query;
    }
}

// A form opened with a phone is an edit and its phone cannot change; a form opened blank needs one
// before it can be saved. Spaces at the ends are dropped, those inside the number are kept.
TEST_F(CustomersTest, TheFormLocksAListedPhoneAndHandsBackTrimmedValues)
{
    openHost("en");
    struct Case
    {
        CustomerFields start;
        const char *phone;
        const char *name;
        bool locked;
        bool canSave;
        CustomerFields fields;
    };
    // The second case has only spaces for a phone, so Save is off although a name is typed. In the
    // third the name is cleared, which may be saved, and the phone stays +998901 whatever the
    // table lists as typed.
    const Case cases[] = {
        {{}, " +998 90 ", " Ann ", false, true, {QStringLiteral("+998 90"), QStringLiteral("Ann")}},
        {{}, "   ", "Ann", false, false, {QString(), QStringLiteral("Ann")}},
        {{QStringLiteral("+998901"), QStringLiteral("Ann")},
         "+998000",
         "",
         true,
         true,
         {QStringLiteral("+998901"), QString()}},
    };
    for (const Case &c : cases) {
        auto *form = new CustomerForm(c.start);
        host->navigator()->pushPage(form);
        settle();
        EXPECT_EQ(form->phoneField()->isReadOnly(), c.locked);
        // setText would get past a read-only field, since that only stops the user's typing, so
        // the locked case must skip it.
        if (!c.locked)
            form->phoneField()->setText(QString::fromUtf8(c.phone));
        form->nameField()->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(form->canSave(), c.canSave);
        EXPECT_EQ(form->saveButton()->isActionEnabled(), c.canSave);
        EXPECT_EQ(form->fields(), c.fields);
        // Holds in the case that cannot be saved too: the typed name alone would be lost on
        // Cancel.
        EXPECT_TRUE(form->findChild<UnsavedGuard *>()->isDirty())
            << "a changed form asks on Cancel";
        host->navigator()->pop();
        settle();
    }
}

TEST_F(CustomersTest, AFailedSaveToastsAndReopensFilledAndASavedOneLoadsAgain)
{
    objectAnswers = {answer(Two), answer(Two)};
    open();
    ASSERT_TRUE(settled());
    const CustomerFields typed{QStringLiteral("+998901"), QString()};
    // The same values twice: once for the save that fails and once from the reopened form for the
    // save that succeeds.
    formAnswers = {typed, typed};
    // A failure of 0 comes out as the lost connection toast below, not as a refusal by the server.
    // The queue is then empty, so the second save passes.
    failures = {0};
    screen->list()->edit(screen, screen->list()->rows().first());
    ASSERT_TRUE(waitUntil([this] { return saves.size() == 2 && !screen->list()->working(); }, 3s));
    ASSERT_EQ(opened.size(), 2u) << "the form, and again after the failure";
    EXPECT_EQ(opened[0].first,
              (CustomerFields{QStringLiteral("+998901"), QStringLiteral("anna karimova")}));
    // Nothing was typed before the first opening, so the form starts from the row alone.
    EXPECT_EQ(opened[0].second, std::nullopt);
    EXPECT_EQ(opened[1].second, typed) << "reopened with what was typed";
    EXPECT_EQ(saves[0].name, QString()) << "a cleared name goes as none";
    EXPECT_TRUE(toasts().contains(QStringLiteral("No connection to the server")))
        << toasts().join(u'|').toStdString();
    EXPECT_TRUE(toasts().contains(QStringLiteral("Saved")));
    // One fetch on opening and one after the good save; the failed save in between adds none.
    EXPECT_EQ(fetches, 2) << "the list loads again after the save";
}

} // namespace
