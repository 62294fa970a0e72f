// The office's staff messages without widgets: the detail line per location count, icons, read
// counts and the search; then the list and the compose page against the in-process stand-in:
// access, a send that reaches the tills' feed, a refused one, a delete, and bad answers.

#include "api/api_test_fixture.h"
#include "json_rows.h"

#include "format.h"
#include "i18n/staff_messages_l10n.h"
#include "message_compose_page.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "screen_checks.h"
#include "screen_host.h"
#include "staff_messages_screen.h"

#include <QAbstractButton>
#include <QSignalSpy>

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::staff_messages;
using namespace tovu::test;
using boost::json::object;

namespace {

// Expected texts such as couldNotSend are read from the same English table the code is given, so
// rewording them does not break a test. The literals in the row tests, such as "News" and "Read
// by: 0", do pin the wording.
const StaffMessagesL &en()
{
    return staffMessagesL(QStringLiteral("en"));
}

// loc-2 has no name on purpose: a message sent to it must show "?" exactly as one whose location
// id is not in the list.
const char *const Locations = R"([{"id":"loc-1","name":"Chilanzar"},{"id":"loc-2"}])";

} // namespace

TEST(StaffMessagesRows, DetailLinePerLocationCount)
{
    // The same messages are formatted against one location and against two. With one, the location
    // part is dropped: a null locationId gives "News" here and "All locations · News" there.
    const QList<object> one = records(R"([{"id":"loc-1","name":"Chilanzar"}])");
    const QList<object> several = records(Locations);
    // The fourth case shows that kind "system" wins over authorName, so "X" never appears. In the
    // last, a createdAt that cannot be parsed leaves no date and no stray separator.
    const struct
    {
        const char *message;
        const char *withOne;
        const char *withSeveral;
    } cases[] = {
        {R"({"locationId":"loc-1","authorName":"Sevara"})", "Sevara", "Chilanzar · Sevara"},
        {R"({"locationId":null})", "News", "All locations · News"},
        {R"({})", "News", "All locations · News"},
        {R"({"locationId":"loc-9","kind":"system","authorName":"X"})", "System", "? · System"},
        {R"({"locationId":"loc-2","createdAt":"garbage"})", "News", "? · News"},
    };
    for (const auto &c : cases) {
        const object m = record(c.message);
        EXPECT_EQ(messageDetail(en(), m, one), qs(c.withOne)) << c.message;
        EXPECT_EQ(messageDetail(en(), m, several), qs(c.withSeveral)) << c.message;
    }
    // The expected date goes through fmtDateTime and local time, so the check holds in whatever
    // time zone the tests run. The date comes before the author part.
    const QDateTime at = QDateTime::fromString(qs("2026-03-01T09:00:00.000Z"), Qt::ISODate);
    EXPECT_EQ(messageDetail(en(), record(R"({"createdAt":"2026-03-01T09:00:00.000Z"})"), one),
              fmtDateTime(at.toLocalTime()) + qs(" · News"));
}

TEST(StaffMessagesRows, IconsReadCountsAndSearch)
{
    // The important flag outranks the kind. Only a JSON true counts: the number 1 in the next case
    // is ignored and the kind decides.
    EXPECT_EQ(iconOf(record(R"({"important":true,"kind":"system"})")), MessageIcon::Important);
    EXPECT_EQ(iconOf(record(R"({"important":1,"kind":"system"})")), MessageIcon::System);
    EXPECT_EQ(iconOf(record(R"({"kind":"staff"})")), MessageIcon::Envelope);
    EXPECT_EQ(readByText(en(), record(R"({})")), qs("Read by: 0"));
    EXPECT_EQ(readByText(en(), record(R"({"readCount":12})")), qs("Read by: 12"));

    // The third message has neither title nor body, so the search has to cope with missing fields.
    const QList<object> messages = records(R"([
        {"id":"1","title":"Sanitary day","body":"Kitchen opens at noon"},
        {"id":"2","title":"Menu","body":"New soup","authorName":"Sevara"},
        {"id":"3"}])");
    // The query is trimmed and compared without regard to case, so " NOON " finds "noon". A query
    // that is blank after trimming filters nothing and keeps all three messages.
    EXPECT_EQ(matchingMessages(messages, qs(" NOON ")).size(), 1) << "found in the body only";
    EXPECT_EQ(matchingMessages(messages, qs("sevara")).size(), 1);
    EXPECT_EQ(matchingMessages(messages, qs("   ")).size(), 3);
    EXPECT_TRUE(matchingMessages(messages, qs("zzz")).isEmpty());
}

TEST(StaffMessagesCompose, SendNeedsTitleAndText)
{
    const struct
    {
        const char *title;
        const char *body;
        bool valid;
    } cases[]
        = {{"Hi", "Text", true}, {"  ", "Text", false}, {"Hi", " \n ", false}, {"", "", false}};
    // Both fields are judged after trimming, so a title of two spaces or a body of " \n " is as
    // invalid as an empty one.
    for (const auto &c : cases)
        EXPECT_EQ(draftValid(Draft{qs(c.title), qs(c.body)}), c.valid) << c.title << c.body;
}

namespace {

// By default the user has the send right and an ordinary role. Passing {} takes the right away,
// which lets the access test tell a permission from the owner role.
RosterUser sender(QStringList permissions = {qs("messages.send")}, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs(role);
    u.permissions = permissions;
    return u;
}

// This is the route pattern with its placeholder, not a concrete path. Request counts and one-off
// answers are keyed by it together with the HTTP method.
const QString MessagesRoute = QStringLiteral("/api/pos/:locationId/messages/office");

class StaffMessagesStateTest : public ApiFixture
{
protected:
    // Waits for the coroutine and hands back its result, so the tests read as plain sequential
    // steps. The task is moved in and cannot be awaited again.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return test::await(std::move(task));
    }
};

} // namespace

TEST_F(StaffMessagesStateTest, AccessLoadAndBadAnswers)
{
    // The context is shared so that the caller can keep a pointer to it and read the locations the
    // reload has filled in.
    const auto listFor = [this](const RosterUser &user, std::shared_ptr<ListContext> context) {
        return std::make_unique<OfficeListState>(
            listDeclaration(TovuApi(server.locationId()), user, std::move(context)));
    };
    const auto denied = listFor(sender({}), std::make_shared<ListContext>());
    run(denied->reload());
    EXPECT_EQ(denied->phase(), OfficeListState::Phase::NoAccess);
    EXPECT_EQ(denied->declaration().noAccessText, en().needsMessagesRight);
    // This count must be taken before the owner's reload below, which sends a GET to the same
    // route.
    EXPECT_EQ(server.http().countRequests(qs("GET"), MessagesRoute), 0) << "nothing asked";
    // The owner may, whatever the list says.
    const auto owner = listFor(sender({}, "owner"), std::make_shared<ListContext>());
    run(owner->reload());
    EXPECT_EQ(owner->phase(), OfficeListState::Phase::Loaded);

    const auto context = std::make_shared<ListContext>();
    const auto state = listFor(sender(), context);
    run(state->reload());
    ASSERT_EQ(state->phase(), OfficeListState::Phase::Loaded);
    ASSERT_FALSE(state->rows().isEmpty());
    EXPECT_EQ(state->rows().at(0).at("readCount"), 0);
    EXPECT_GT(context->locations.size(), 1) << "the sample organisation has several locations";

    // The first three answers have status 200 but the wrong shape: an object where the messages
    // array belongs, a number among the messages, a number among the locations. They end like a
    // lost connection. Only an answer with its own error text, the 403, has that text shown.
    const struct
    {
        int status;
        const char *body;
        const char *error;
    } bad[] = {
        {200, R"({"messages":{"a":1}})", "No connection to the server"},
        {200, R"({"messages":[{"id":"m-1"},7]})", "No connection to the server"},
        {200, R"({"locations":[3]})", "No connection to the server"},
        {500, R"({})", "No connection to the server"},
        {403, R"({"error":"Нет доступа"})", "Нет доступа"},
    };
    for (const auto &c : bad) {
        // Nothing shown yet: the error view.
        const auto fresh = listFor(sender(), std::make_shared<ListContext>());
        // A prepared answer serves a single request, so each case prepares it twice: once for the
        // fresh list and once for the loaded one.
        answerOnce(qs("GET"), MessagesRoute, c.status, QByteArray(c.body));
        run(fresh->reload());
        EXPECT_EQ(fresh->phase(), OfficeListState::Phase::Error) << c.body;
        EXPECT_EQ(fresh->error(), qs(c.error)) << c.body;
        EXPECT_FALSE(fresh->busy());
        // Rows shown: they stay and the failure is told.
        QSignalSpy failed(state.get(), &OfficeListState::failed);
        answerOnce(qs("GET"), MessagesRoute, c.status, QByteArray(c.body));
        run(state->reload());
        // This list was loaded before the loop and is shared by all cases, so every failed reload
        // has to leave it Loaded for the next. The spy is created anew in each round, hence
        // exactly one signal.
        EXPECT_EQ(state->phase(), OfficeListState::Phase::Loaded) << c.body;
        ASSERT_EQ(failed.size(), 1) << c.body;
        EXPECT_EQ(failed.at(0).at(0).toString(), qs(c.error));
    }
}

TEST_F(StaffMessagesStateTest, SendPutFirstAndDelete)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    auto *screen = new StaffMessagesScreen(TovuApi(server.locationId()), sender());
    host.navigator()->pushPage(screen);
    OfficeListState *list = screen->list();
    // Nothing here calls reload: the screen loads by itself once pushed. The row count below is
    // only meaningful after that load has finished.
    ASSERT_TRUE(waitUntil([&] { return list->phase() == OfficeListState::Phase::Loaded; }));
    const qsizetype before = list->rows().size();

    ComposeState compose(TovuApi(server.locationId()), sender(), std::nullopt);
    EXPECT_FALSE(compose.offersTo());
    run(compose.fetchLocations());
    EXPECT_TRUE(compose.offersTo()) << "fetched when none were given";

    QSignalSpy failed(&compose, &ComposeState::failed);
    // A refusal without its own text says "Couldn't send"; the draft is not sent twice.
    answerOnce(qs("POST"), MessagesRoute, 400, QByteArray("{}"));
    // The spaces around title and text are deliberate: the stored message further down must read
    // "Staff meeting" and "Monday 9:00". The true marks it important, which the yellow ink check
    // relies on.
    const Draft draft{qs("  Staff meeting "), qs(" Monday 9:00 "), true, qs("loc-2")};
    EXPECT_FALSE(run(compose.send(draft)));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), en().couldNotSend);
    EXPECT_FALSE(compose.sending());
    answerOnce(qs("POST"), MessagesRoute, 503, QByteArray("{}"));
    EXPECT_FALSE(run(compose.send(draft)));
    EXPECT_EQ(failed.at(1).at(0).toString(), en().noConnection);
    // An invalid draft is turned down without a failed signal, so the spy still holds only the two
    // earlier failures.
    EXPECT_FALSE(run(compose.send(Draft{qs(" "), qs("x")}))) << "invalid: nothing sent";
    EXPECT_EQ(failed.size(), 2);

    // Both prepared refusals are used up by now, so this same draft reaches the in-process
    // server's own handler.
    const auto sent = run(compose.send(draft));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->at("title"), "Staff meeting");
    EXPECT_EQ(sent->at("body"), "Monday 9:00");
    EXPECT_EQ(sent->at("locationId"), "loc-2");
    // Taken before the row is inserted and compared at the very end: inserting and deleting must
    // change the list locally, without fetching it again.
    const int gets = server.http().countRequests(qs("GET"), MessagesRoute);
    list->putFirst(*sent);
    settle();
    EXPECT_EQ(list->rows().size(), before + 1);
    EXPECT_EQ(list->rows().at(0).at("id"), sent->at("id"));
    OfficeListView *rows = screen->page()->listView();
    ASSERT_TRUE(rows && rows->isVisible());
    EXPECT_EQ(rows->cellText(0, 0), qs("Staff meeting")) << "painted first";
    EXPECT_TRUE(screen->page()->model()->leadingIcon(0).has_value());
    EXPECT_EQ(screen->page()->model()->ink(0, 0), QColor(0xFFFFD60A)) << "important: yellow";

    // The tills' feed has it.
    const boost::json::array feed
        = run(TovuApi(server.locationId()).fetchMessages(qs("u-cashier")));
    bool inFeed = false;
    for (const auto &m : feed)
        inFeed |= m.as_object().at("id") == sent->at("id");
    EXPECT_TRUE(inFeed);

    // A delete, asked first: a failed one keeps the message, a done one drops it.
    const auto deleteConfirmed = [&] {
        // The removal is started but not awaited yet, because it is held up by the confirmation.
        // Awaiting it before the click would wait for an answer nobody gives.
        auto removing = screen->removeMessage(*sent);
        EXPECT_TRUE(waitUntil([&] { return host.navigator()->topModal() != nullptr; }));
        settle();
        auto *ok = host.navigator()->topModal()->findChild<QAbstractButton *>(qs("tovuConfirmOk"));
        EXPECT_NE(ok, nullptr);
        if (ok)
            ok->click();
        run(std::move(removing));
    };
    // Only the first removal gets the 503. The second call finds no prepared answer and really
    // deletes, so the count goes from before + 1 back to before.
    answerOnce(qs("DELETE"), MessagesRoute, 503, QByteArray("{}"));
    deleteConfirmed();
    EXPECT_EQ(list->rows().size(), before + 1) << "a failed delete keeps the message";
    deleteConfirmed();
    EXPECT_EQ(list->rows().size(), before);
    // value(0) yields an empty object when the list is empty, so this fails as an expectation
    // instead of reading past the end.
    EXPECT_NE(list->rows().value(0).if_contains("id"), nullptr);
    for (const object &row : list->rows())
        EXPECT_NE(row.at("id"), sent->at("id"));
    EXPECT_EQ(server.http().countRequests(qs("GET"), MessagesRoute), gets) << "no reload";
}
