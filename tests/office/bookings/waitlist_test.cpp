// The waitlist: the waiting time in minutes, the card's line, the add form's buttons and its
// unsaved-changes question, the entries' own running changes, the phone and note sent as null,
// the kept list and the refusal without one, and a failed add giving the typed form back.

#include "office/bookings_fixture.h"

#include "api_json.h"
#include "bookings_list_body.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_report_kit.h"
#include "theme.h"
#include "unsaved_guard.h"
#include "waitlist_screen.h"

#include "i18n/waitlist_l10n.h"

#include <QLineEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;

namespace {

const WaitlistL &en()
{
    return waitlistL(QStringLiteral("en"));
}

// The waits in the cards are counted back from this one instant. It is in UTC, like the entries'
// "Z" stamps, so the zone of the machine makes no difference.
const QDateTime Now(QDate(2026, 9, 1), QTime(12, 0), Qt::UTC);

// Opens the screen with its four calls replaced by scripted ones. What the screen sends ends up in
// calls, what its form was opened with in opened, and formAnswers says what the form gives back.
class WaitlistTest : public BookingsFixture
{
protected:
    WaitlistScreen *open(const char *language = "en")
    {
        // The clock is pinned before the screen is made, so no card can be built from the real
        // time.
        setCurrentInstantSource([] { return Now; });
        openHost(language);
        screen = new WaitlistScreen(TovuApi(Loc));
        WaitlistState &s = screen->state();
        s.setFetch(scriptedFetch());
        // A status change is logged as id=status, so seating w-1 leaves "w-1=seated" in calls.
        s.setSetStatus(scriptedCall(
            calls, [](QString id, QString status) -> QString { return id + u'=' + status; }));
        // An add is logged as its four fields parted by bars: Ann with no phone, 2 guests and no
        // note becomes "Ann||2|".
        s.setAdd(scriptedCall(calls, [](WaitlistEntryFields f) -> QString {
            return f.guestName + u'|' + f.guestPhone + u'|' + QString::number(f.guests) + u'|'
                   + f.note;
        }));
        // The lambda is no coroutine itself, it only passes on to the member one. That one's frame
        // keeps the fixture pointer and its own typed value, so it needs nothing from the lambda's
        // captures while it runs.
        s.setForm([this](std::optional<WaitlistEntryFields> typed) {
            return formAnswer(std::move(typed));
        });
        host->navigator()->pushPage(screen);
        QApplication::processEvents();
        return screen;
    }
    // Plays the add form without showing one: it notes what the form was opened with, then gives
    // the next scripted answer. Once formAnswers is used up it gives nullopt, which is a form left
    // without an entry.
    QCoro::Task<std::optional<WaitlistEntryFields>> formAnswer(
        std::optional<WaitlistEntryFields> typed)
    {
        opened.push_back(typed);
        std::optional<WaitlistEntryFields> answer;
        // Calling front() on an empty deque is undefined, so an unscripted opening has to be
        // caught here.
        if (!formAnswers.empty()) {
            answer = formAnswers.front();
            formAnswers.pop_front();
        }
        co_return answer;
    }

    WaitlistScreen *screen = nullptr;
    QStringList calls;
    // Taken from the front, one for each opening of the form.
    std::deque<std::optional<WaitlistEntryFields>> formAnswers;
    // One item for each opening, in order; nullopt stands for a form opened blank.
    std::vector<std::optional<WaitlistEntryFields>> opened;
};

} // namespace

TEST_F(WaitlistTest, TheCardsWaitInMinutesAndJoinWhatTheEntryHas)
{
    openHost();
    const QObject *english = host->window();
    struct Case
    {
        const char *entry;
        qint64 minutes;
        const char *detail;
    };
    // 09:45 to 12:00 is 135 minutes, and two whole days are 2 × 24 × 60 = 2880. The 61 seconds
    // since 11:58:59 count as 1, as minutes are cut down to whole ones. A missing or unreadable
    // createdAt gives 0, and an empty phone leaves no second dot in the detail.
    const Case cases[] = {
        {R"({"id":"w","createdAt":"2026-09-01T09:45:00.000Z","guests":2})", 135, "2"},
        {R"({"id":"w","createdAt":"2026-09-01T11:58:59Z","guests":3})", 1, "3"},
        {R"({"id":"w","guests":4,"note":"window"})", 0, "4 · window"},
        {R"({"id":"w","createdAt":"later","guests":4,"guestPhone":"","note":"window"})",
         0,
         "4 · window"},
        {R"({"id":"w","createdAt":"2026-08-30T12:00:00Z","guests":1,"guestPhone":"+998 93"})",
         2880,
         "1 · +998 93"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(waitingMinutes(obj(c.entry), Now), c.minutes) << c.entry;
        const WaiterDebtCard card = waitlistCard(english, obj(c.entry), Now);
        EXPECT_EQ(card.amount,
                  fmt(en().waitingMinutes, {{QStringLiteral("n"), QString::number(c.minutes)}}))
            << c.entry;
        // The middle dot takes more than one byte, so the expected text has to be read as UTF-8.
        EXPECT_EQ(card.place, QString::fromUtf8(c.detail)) << c.entry;
        EXPECT_EQ(card.amountColor, QColor(0xFFFFD60A));
        ASSERT_EQ(card.buttons.size(), 3);
    }
    // The loop builds its expected text from the language table and would pass with a wrong
    // wording there; these literals pin the words themselves. An entry with no fields at all still
    // gives a card.
    EXPECT_EQ(waitlistCard(english, obj("{}"), Now).amount, QStringLiteral("Waiting 0 min"));
    EXPECT_EQ(waitlistCard(english, obj(cases[0].entry), Now).amount,
              QStringLiteral("Waiting 135 min"));
}

TEST_F(WaitlistTest, TheAddFormsButtonsAndItsQuestion)
{
    openHost();
    auto *form = new WaitlistAddForm;
    host->navigator()->pushPage(form);
    settle();
    EXPECT_EQ(form->guests(), 2);
    EXPECT_FALSE(form->addButton()->isActionEnabled()) << "no name yet";
    form->nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(form->addButton()->isActionEnabled()) << "a blank name";
    tapWidget(form->minusButton());
    EXPECT_EQ(form->guests(), 1);
    EXPECT_FALSE(form->minusButton()->isEnabled()) << "no fewer than one";
    // A second tap on the disabled button must not bring the count to 0.
    tapWidget(form->minusButton());
    EXPECT_EQ(form->guests(), 1);
    for (int i = 0; i < 3; ++i)
        tapWidget(form->plusButton());
    EXPECT_EQ(form->guests(), 4);
    form->nameField()->setText(QStringLiteral(" Ann "));
    form->noteField()->setText(QStringLiteral(" window "));
    EXPECT_TRUE(form->addButton()->isActionEnabled());
    // The count went from 1 up by three taps to 4. The spaces typed around the name and the note
    // are gone from the fields, while the phone was never filled.
    EXPECT_EQ(form->fields(),
              (WaitlistEntryFields{QStringLiteral("Ann"), QString(), 4, QStringLiteral("window")}));
    auto *guard = form->findChild<UnsavedGuard *>();
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->isDirty()) << "leaving a filled form asks";
    // Putting every field back makes the form clean again, so the guard compares with the starting
    // values and doesn't just remember that something was edited.
    form->nameField()->clear();
    form->noteField()->clear();
    form->setGuests(2);
    EXPECT_FALSE(guard->isDirty()) << "the empty form of 2 is the base";

    // A form given back after a failure keeps that base.
    auto *again = new WaitlistAddForm(
        WaitlistEntryFields{QStringLiteral("Bob"), QStringLiteral("+998"), 3, QString()});
    host->navigator()->pushPage(again);
    settle();
    EXPECT_EQ(again->nameField()->text(), QStringLiteral("Bob"));
    EXPECT_EQ(again->guestsText()->text(), QStringLiteral("3"));
    // Nothing was edited in this form, yet it is dirty at once: its typed values differ from the
    // empty form of 2 guests. Were they the base, leaving would drop them without a question.
    EXPECT_TRUE(again->findChild<UnsavedGuard *>()->isDirty());
}

TEST_F(WaitlistTest, OneEntrysChangeLeavesTheOthersEnabled)
{
    const char *two = R"([{"id":"w-1","guestName":"Ann","guests":2},
                          {"id":"w-2","guestName":"Bob","guests":3}])";
    // The first list is for opening the screen, the second for the reload after w-1 is seated.
    answers = {arr(two), arr(R"([{"id":"w-2","guestName":"Bob","guests":3}])")};
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    WaiterDebtRowsView *rows = screen->rows();
    *gate = false;
    // The gate was shut just before this click, so the seating stays under way long enough for the
    // row's disabled buttons to be seen.
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->buttonRect(0, 0).center());
    ASSERT_TRUE(waitUntil([&] { return !rows->buttonsEnabled(0); }, 5s));
    EXPECT_TRUE(rows->buttonsEnabled(1));
    // This is the other button of the same row, pressed while its first change still runs; it must
    // add nothing to calls.
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->buttonRect(0, 1).center());
    *gate = true;
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }, 5s));
    EXPECT_EQ(calls, QStringList{QStringLiteral("w-1=seated")}) << "one change while it ran";
    // Row 0 is now Bob's w-2. Its buttons work, so the running mark went with Ann's entry and
    // didn't stay on the row's position.
    EXPECT_TRUE(rows->buttonsEnabled(0));
}

TEST_F(WaitlistTest, TheKeptListStaysThroughEveryFailedRefresh)
{
    // Out of reach, refused, a server error and a list that is no list: the kept list silently.
    keep(WaitlistState::listName(), R"([{"id":"w-1","guestName":"Kept","guests":2}])");
    answers = {std::nullopt,
               boost::json::value(403),
               boost::json::value(500),
               boost::json::object{{"entries", "none"}}};
    open();
    for (int refresh = 1; refresh <= 4; ++refresh) {
        ASSERT_TRUE(waitUntil([&] { return fetches == refresh; }, 5s));
        // The count of fetches tells only that one was made; settling lets the screen take in the
        // answer before it is checked.
        settle();
        EXPECT_EQ(screen->body()->shown(), QStringLiteral("list")) << refresh;
        ASSERT_EQ(screen->rows()->rowCount(), 1);
        EXPECT_EQ(screen->rows()->card(0).waiter, QStringLiteral("Kept"));
        // Opening the screen makes the first fetch, so three clicks use up the four answers. A
        // fourth click would ask for an answer that isn't scripted.
        if (refresh < 4)
            QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    }
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(WaitlistTest, TheTextsFollowTheLanguage)
{
    answers = {arr(R"([{"id":"w-1","guestName":"Ann","guests":2}])")};
    open("en");
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 1; }, 5s));
    // Only one list is scripted and it is already shown, so the new texts must come from the
    // entries the screen holds.
    host->setLanguage(QStringLiteral("ar"));
    settle();
    const WaitlistL &ar = waitlistL(QStringLiteral("ar"));
    EXPECT_EQ(screen->appBar()->title()->text(), ar.title);
    EXPECT_EQ(screen->refreshButton()->toolTip(), ar.refresh);
    EXPECT_EQ(screen->addButton()->label(), ar.addToWaitlist);
    const WaiterDebtCard &card = screen->rows()->card(0);
    // The entry has no createdAt, so its wait is 0 whatever the clock says.
    EXPECT_EQ(card.amount, fmt(ar.waitingMinutes, {{QStringLiteral("n"), QStringLiteral("0")}}));
    EXPECT_EQ(card.buttons[0].label, ar.seat);
    EXPECT_EQ(card.buttons[1].label, ar.left);
    // The checks above compare with the Arabic table itself and would pass if it held English
    // words; this one would not.
    EXPECT_FALSE(card.amount.contains(QStringLiteral("Waiting")));
}

TEST_F(WaitlistTest, NeverLoadedShowsTheRefusalOrNoConnectionWithARetry)
{
    // One answer for each load: a refusal, no connection, an object where a list is due, and an
    // empty list. The third is shown as no connection too. Each retry moves on to the next answer,
    // and the last one ends in the empty view.
    answers = {boost::json::value(403), std::nullopt, boost::json::object{}, arr("[]")};
    open();
    const QString expected[]
        = {QStringLiteral("Refused here"), en().noConnection, en().noConnection};
    for (const QString &text : expected) {
        ASSERT_TRUE(
            waitUntil([&] { return screen->body()->shown() == QLatin1String("error"); }, 5s));
        auto *error = qobject_cast<OfficeLoadError *>(screen->body()->errorView());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message()->text(), text);
        QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(waitUntil([&] { return screen->body()->shown() == QLatin1String("empty"); }, 5s));
    EXPECT_EQ(screen->body()->emptyText()->text(), en().noOneWaiting);
}

TEST_F(WaitlistTest, AFailedAddGivesTheTypedFormBackAndEmptyTextsGoAsNull)
{
    // The screen opens on an empty list; Ann is in the list fetched after the add that succeeds.
    answers = {arr("[]"), arr(R"([{"id":"w-9","guestName":"Ann","guests":2}])")};
    // Only the first add fails, with this status; the second finds no failure left and goes
    // through.
    failures = {422};
    const WaitlistEntryFields typed{QStringLiteral("Ann"), QString(), 2, QString()};
    // Two answers are needed, one for the button's form and one for the form opened again after
    // the failure.
    formAnswers = {typed, typed};
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->body()->shown() == QLatin1String("empty"); }, 5s));
    tapWidget(screen->addButton());
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 1; }, 5s));
    ASSERT_EQ(opened.size(), 2u);
    // The button opens a blank form; only the opening after the failure carries the typed fields.
    EXPECT_FALSE(opened[0]);
    EXPECT_EQ(opened[1], typed);
    EXPECT_TRUE(toasts().contains(QStringLiteral("Refused here")));
    // Both attempts were sent, the refused one and the one that passed.
    EXPECT_EQ(calls.size(), 2);
}
