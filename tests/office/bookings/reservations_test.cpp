// The bookings: what a card shows for each kind of booking, the body of a new booking, the form's
// offers and its Save, the list kept on the device and the error without one, failed changes and
// answers that are no list, a failed save giving the typed form back, and a language switch.

#include "office/bookings_fixture.h"

#include "api_json.h"
#include "bookings_list_body.h"
#include "day_keys.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_report_kit.h"
#include "reservations_screen.h"
#include "theme.h"

#include "i18n/reservations_l10n.h"

#include <QLineEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;

namespace {

// Checks the bookings on three levels: the functions that build a card and a request body, the
// form's state, and the whole screen with its fetch, status change, create and form replaced by
// scripted ones. Screen tests queue answers and failures before open(), because showing the page
// starts the first load. Each load then takes the next answer and each change the next failure,
// while calls and opened record what was sent and how the form was opened.
const ReservationsL &en()
{
    return reservationsL(QStringLiteral("en"));
}

class ReservationsTest : public BookingsFixture
{
protected:
    // All the replacements are set before pushPage, so even the first load uses them. A status
    // change is recorded in calls as id=status and a new booking as its JSON text, which lets
    // tests compare whole requests as plain strings.
    ReservationsScreen *open(const char *language = "en")
    {
        openHost(language);
        RosterUser user;
        user.id = QStringLiteral("u-manager");
        screen = new ReservationsScreen(TovuApi(Loc), user);
        ReservationsState &s = screen->state();
        s.setFetch(scriptedFetch());
        s.setSetStatus(scriptedCall(
            calls, [](QString id, QString status) -> QString { return id + u'=' + status; }));
        s.setCreate(scriptedCall(
            calls, [](boost::json::object body) -> QString { return json::toText(body); }));
        s.setForm([this](ReservationFormArgs args) { return formAnswer(std::move(args)); });
        host->navigator()->pushPage(screen);
        QApplication::processEvents();
        return screen;
    }

    // Stands in for the form without showing a page. It notes what the form was opened with and
    // answers from the front of the queue; an empty queue answers nullopt, the same as a form
    // closed without saving.
    QCoro::Task<std::optional<ReservationFields>> formAnswer(ReservationFormArgs args)
    {
        opened.push_back(args.typed);
        std::optional<ReservationFields> answer;
        if (!formAnswers.empty()) {
            answer = formAnswers.front();
            formAnswers.pop_front();
        }
        co_return answer;
    }

    ReservationsScreen *screen = nullptr;
    QStringList calls;
    // One entry for each opening of the form, taken from the front: the fields to save, or nullopt
    // for a form left unsaved.
    std::deque<std::optional<ReservationFields>> formAnswers;
    // What each opening was prefilled with; nullopt stands for a fresh form.
    std::vector<std::optional<ReservationFields>> opened;
};

// The party size is left at its default, which the body test below sees as 2. The start is given
// in UTC, so the expected 19:30Z does not depend on the machine's time zone.
ReservationFields booking(const char *name, qint64 prepaid = 0)
{
    ReservationFields f;
    f.guestName = QString::fromUtf8(name);
    f.startsAt = QDateTime(QDate(2026, 9, 1), QTime(19, 30), Qt::UTC);
    f.prepaid = prepaid;
    return f;
}

} // namespace

TEST_F(ReservationsTest, EachBookingsCardShowsWhatItHas)
{
    openHost();
    const QObject *english = host->window();
    struct Case
    {
        const char *booking;
        const char *detail;
        bool buttons;
    };
    // The deposit text is built with the same formatter as the card's and put in place of {dep},
    // so the cases do not spell out the money format. The booking with 150000.4 expects it too,
    // since the amount is rounded to 150000.
    const QString dep = fmt(en().depositPaid, {{QStringLiteral("amount"), formatMoney(150000)}});
    // Each line begins with the guests and the table, falling back to 1 and "Any table". A missing
    // status counts as booked and keeps the three buttons, while seated, no_show and cancelled
    // have none. The kind "table", a zero deposit, an empty phone and an empty note add nothing.
    const Case cases[] = {
        {R"({"id":"r","guestName":"Ann"})", "1 · Any table", true},
        {R"({"id":"r","status":"booked","guests":4,"tableName":"5"})", "4 · 5", true},
        {R"({"id":"r","status":"seated"})", "1 · Any table", false},
        {R"({"id":"r","status":"no_show"})", "1 · Any table", false},
        {R"({"id":"r","status":"cancelled"})", "1 · Any table", false},
        {R"({"id":"r","kind":"banquet","guests":12})", "12 · Any table · Banquet", true},
        {R"({"id":"r","kind":"hold","tableName":"T1"})", "1 · T1 · Held", true},
        {R"({"id":"r","kind":"table","guestPhone":"+998 90","note":"window"})",
         "1 · Any table · +998 90 · window",
         true},
        {R"({"id":"r","prepaid":150000.4,"guestPhone":""})", "1 · Any table · {dep}", true},
        {R"({"id":"r","prepaid":0,"note":""})", "1 · Any table", true},
    };
    for (const Case &c : cases) {
        const WaiterDebtCard card = reservationCard(english, obj(c.booking), QString());
        QString detail = QString::fromUtf8(c.detail);
        detail.replace(QStringLiteral("{dep}"), dep);
        EXPECT_EQ(card.place, detail) << c.booking;
        EXPECT_EQ(card.buttons.size(), c.buttons ? 3 : 0) << c.booking;
    }
    const WaiterDebtCard booked = reservationCard(english, obj(R"({"id":"r"})"), QString());
    ASSERT_EQ(booked.buttons.size(), 3);
    EXPECT_EQ(booked.buttons[0].label, en().guestArrived);
    EXPECT_EQ(booked.buttons[1].label, en().noShow);
    EXPECT_EQ(booked.buttons[2].label, en().cancel);
    EXPECT_EQ(booked.buttons[2].color, rgba(palette::Red));
    // The actions stand in the same order as the buttons, because a tap is turned into a status by
    // its index: button 2, Cancel, sends "cancelled". Reordering one list without the other would
    // send the wrong status.
    EXPECT_EQ(reservationActions(),
              (QStringList{QStringLiteral("seated"),
                           QStringLiteral("no_show"),
                           QStringLiteral("cancelled")}));
    // The start in local time; none without a readable one.
    const QDateTime at(QDate(2026, 9, 1), QTime(14, 5), Qt::UTC);
    // The time text needs no widget to take a language from, so null is passed. The expected value
    // goes through toLocalTime as well: at UTC+5 both sides would read 19:05.
    const WaiterDebtCard timed = reservationCard(
        nullptr, obj(R"({"id":"r","startsAt":"2026-09-01T14:05:00.000Z"})"), QString());
    EXPECT_EQ(timed.amount, fmtDateTime(at.toLocalTime()));
    EXPECT_TRUE(reservationCard(english, obj(R"({"startsAt":"soon"})"), {}).amount.isEmpty());
    // The last argument is the currency, which follows the amount after a space.
    EXPECT_EQ(reservationCard(english, obj(R"({"prepaid":1000})"), QStringLiteral("UZS")).place,
              QStringLiteral("1 · Any table · ")
                  + fmt(en().depositPaid,
                        {{QStringLiteral("amount"), formatMoney(1000) + QStringLiteral(" UZS")}}));
}

TEST_F(ReservationsTest, TheBodyOfANewBookingInItsOrder)
{
    ReservationFields none = booking("Ann");
    // The whole text is compared, so a changed key order or an extra key fails too. The same user
    // id is passed in both calls, yet it appears only in the body with a deposit.
    EXPECT_EQ(json::toText(reservationBody(none, QStringLiteral("u-1"))),
              QStringLiteral(R"({"tableId":null,"guestName":"Ann","guestPhone":"","guests":2,)"
                             R"("startsAt":"2026-09-01T19:30:00.000Z","note":null})"))
        << "no deposit: no prepaid, method or user; an empty phone as text, no note as null";

    // 1500 * 100 gives 150000, and the body carries that number as it is, with no further scaling.
    ReservationFields paid = booking("Ann", 1500 * 100);
    paid.tableId = QStringLiteral("t-2");
    paid.guestPhone = QStringLiteral("+998 90");
    paid.guests = 5;
    paid.note = QStringLiteral("cake");
    paid.prepaidMethod = QStringLiteral("card");
    EXPECT_EQ(json::toText(reservationBody(paid, QStringLiteral("u-1"))),
              QStringLiteral(R"({"tableId":"t-2","guestName":"Ann","guestPhone":"+998 90",)"
                             R"("guests":5,"startsAt":"2026-09-01T19:30:00.000Z","note":"cake",)"
                             R"("prepaid":150000,"prepaidMethod":"card","userId":"u-1"})"));
}

TEST_F(ReservationsTest, TheFormOffersTheFeedsTablesAndMethodsAndSavesTrimmedValues)
{
    const ReservationFormArgs args = reservationFormArgs(&*store().menu(), QStringLiteral("en"));
    QStringList keys;
    // The keys are gathered to show that cash is offered for a deposit and waiter_cash is not.
    for (const auto &[key, label] : args.methods)
        keys << key.toString();
    EXPECT_FALSE(keys.contains(QStringLiteral("waiter_cash")));
    EXPECT_TRUE(keys.contains(QStringLiteral("cash")));
    EXPECT_EQ(args.currency, QStringLiteral("UZS"));
    // Without a menu the offers are simply empty, so the form can be prepared before a menu is
    // there.
    const ReservationFormArgs none = reservationFormArgs(nullptr, QStringLiteral("en"));
    EXPECT_TRUE(none.tables.isEmpty() && none.methods.isEmpty() && none.currency.isEmpty());

    // The clock is set before the form's state is made, because a fresh booking takes its start
    // from it: one hour ahead with the seconds dropped, so 10:17:42 becomes 11:17:00.
    setCurrentInstantSource(
        [] { return QDateTime(QDate(2026, 9, 1), QTime(10, 17, 42), Qt::LocalTime); });
    ReservationFormState form(args);
    EXPECT_EQ(form.values().startsAt, QDateTime(QDate(2026, 9, 1), QTime(11, 17)));
    EXPECT_EQ(form.values().guests, 2);
    EXPECT_EQ(form.values().prepaidMethod, QStringLiteral("cash"));
    const OfficeOptions tables = form.tableOptions(en().anyTable);
    // The menu's two tables come after an extra first option for any table, whose key is an empty
    // string.
    ASSERT_EQ(tables.size(), 3);
    EXPECT_EQ(tables[0], (std::pair<QVariant, QString>(QString(), en().anyTable)));
    EXPECT_EQ(tables[1].second, QStringLiteral("Window 1"));
    EXPECT_EQ(form.depositText(en().noDeposit), en().noDeposit);

    // Taken before the first edit, so the comparison further down shows that typing makes the
    // snapshot differ.
    const QVariant fresh = form.snapshot();
    form.setGuestName(QStringLiteral("   "));
    EXPECT_FALSE(form.canSave()) << "a blank name";
    form.setGuestName(QStringLiteral("  Ann "));
    form.setGuestPhone(QStringLiteral(" +998 "));
    form.setNote(QStringLiteral("  "));
    form.setGuests(99);
    form.setPrepaid(150000);
    EXPECT_TRUE(form.canSave());
    EXPECT_FALSE(sameValueTree(form.snapshot(), fresh));
    // The setters are given the text as typed and fields() returns it trimmed: "  Ann " becomes
    // "Ann", and the note of two spaces becomes empty, which the body then sends as null.
    const ReservationFields f = form.fields();
    EXPECT_EQ(f.guestName, QStringLiteral("Ann"));
    EXPECT_EQ(f.guestPhone, QStringLiteral("+998"));
    EXPECT_TRUE(f.note.isEmpty());
    EXPECT_EQ(f.guests, 50) << "at most 50 guests";
    EXPECT_EQ(form.depositText(en().noDeposit), formatMoney(150000) + QStringLiteral(" UZS"));
}

TEST_F(ReservationsTest, WithoutCashTheMethodShowsItsHintAndCashIsSent)
{
    // Card is the one method offered, so the form's cash matches no option. The picker therefore
    // counts as empty and shows its hint, while the body built from the same state still says
    // cash.
    Menu menu;
    menu.currency = QStringLiteral("UZS");
    menu.paymentMethods = {{QStringLiteral("card"), QStringLiteral("Card")}};
    ReservationFormArgs args = reservationFormArgs(&menu, QStringLiteral("en"));
    openHost();
    args.typed = booking("Ann", 100000);
    OfficeFormPage *page = makeReservationForm(args);
    host->navigator()->pushPage(page);
    settle();
    EXPECT_EQ(page->findChild<OfficeAppBar *>()->title()->text(), en().newBooking);
    auto *method = page->findChild<OfficeSearchPicker *>(QStringLiteral("reservationMethod"));
    EXPECT_TRUE(method->isEmpty());
    EXPECT_EQ(method->shownText(), en().paidWith);
    // An empty search text matches each option, so this lists everything the picker offers.
    EXPECT_EQ(method->matching(QString()), QStringList{QStringLiteral("Card")});
    ReservationFormState *state = reservationFormState(page);
    ASSERT_NE(state, nullptr);
    const boost::json::object body = reservationBody(state->fields(), QStringLiteral("u-1"));
    EXPECT_EQ(body.at("prepaidMethod"), "cash");
    EXPECT_TRUE(page->saveButton()->isButtonEnabled());
    EXPECT_TRUE(page->guard()->isDirty()) << "typed values over the fresh form";
    // A blank name keeps Save off.
    auto *name = page->findChild<QLineEdit *>(QStringLiteral("reservationGuestName"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("  "));
    EXPECT_FALSE(page->saveButton()->isButtonEnabled());
}

TEST_F(ReservationsTest, TheKeptListStaysThroughFailedLoadsAndChanges)
{
    // The list is put on the device before the screen opens, so there is something to show
    // although no load here succeeds.
    keep(ReservationsState::listName(), R"([{"id":"r-1","guestName":"Kept"}])");
    // Out of reach, a server error, a list that is no list: each reload keeps the list.
    answers = {std::nullopt, boost::json::value(500), boost::json::value("bookings")};
    // One failure for each of the two status changes made in the loop; 0 stands for a server that
    // cannot be reached.
    failures = {0, 0};
    open();
    // The first load comes from opening the screen, the second and third from the reload after
    // each failed change. The last round taps nothing, since no further answer is queued.
    for (int load = 1; load <= 3; ++load) {
        ASSERT_TRUE(waitUntil([&] { return fetches == load; }, 5s));
        settle();
        EXPECT_EQ(screen->body()->shown(), QStringLiteral("list")) << load;
        ASSERT_EQ(screen->rows()->rowCount(), 1);
        EXPECT_EQ(screen->rows()->card(0).waiter, QStringLiteral("Kept"));
        EXPECT_TRUE(screen->addButton()->isButtonEnabled());
        // A status change fails with its toast and reloads.
        if (load < 3)
            QTest::mouseClick(
                screen->rows(), Qt::LeftButton, {}, screen->rows()->buttonRect(0, 1).center());
    }
    // Two changes failed with the same words, but the list holds a single toast, and the three
    // failed loads added none.
    EXPECT_EQ(toasts(), QStringList{en().noConnection}) << "only the failed changes speak";
}

TEST_F(ReservationsTest, NeverLoadedOrBadAnswersShowTheErrorAndItsRetry)
{
    // Out of reach, refused, a list that is no list: each the error view, then the retry.
    answers = {
        std::nullopt, boost::json::value(500), boost::json::object{{"a", 1}}, boost::json::array{}};
    open();
    // Each retry takes the next queued answer, so the three rounds use up the three bad ones. The
    // fourth is an empty array, a valid list, and leads to the empty view instead of the error.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(
            waitUntil([&] { return screen->body()->shown() == QLatin1String("error"); }, 5s));
        auto *error = qobject_cast<OfficeLoadError *>(screen->body()->errorView());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->message()->text(), en().noConnection);
        QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(waitUntil([&] { return screen->body()->shown() == QLatin1String("empty"); }, 5s));
    EXPECT_EQ(screen->body()->emptyText()->text(), en().noBookings);
}

TEST_F(ReservationsTest, AStatusChangeReloadsAndAFailureShowsItsToast)
{
    const char *two = R"([{"id":"r-1","guestName":"Ann"},{"id":"r-2","guestName":"Bob"}])";
    // The first answer serves the opening, the second the reload after the refused change, the
    // third the reload after the accepted one.
    answers = {arr(two), arr(two), arr(R"([{"id":"r-2","guestName":"Bob","status":"seated"}])")};
    // A single failure is queued, so the cancel is refused with 409 and the later seating goes
    // through.
    failures = {409};
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    WaiterDebtRowsView *rows = screen->rows();
    // The view gets the full height its cards need at this width, so the second card's buttons lie
    // inside it and can be clicked.
    rows->resize(rows->width(), rows->heightForWidth(rows->width()));
    EXPECT_GE(rows->buttonRect(0, 0).height(), WaiterDebtRowsView::MinButtonHeight);
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->buttonRect(1, 2).center());
    ASSERT_TRUE(waitUntil([&] { return fetches == 2; }, 5s));
    // A refusal shows the server's own words, unlike a server out of reach, which gives the
    // noConnection text.
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("Refused here")); }, 5s));
    EXPECT_EQ(calls, QStringList{QStringLiteral("r-2=cancelled")});
    EXPECT_EQ(rows->rowCount(), 2) << "the list as the server keeps it";

    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->buttonRect(1, 0).center());
    // The third answer holds r-2 alone, so a count of one shows that the list was loaded again
    // after the change.
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 1; }, 5s));
    EXPECT_EQ(calls.last(), QStringLiteral("r-2=seated"));
    EXPECT_TRUE(rows->card(0).buttons.isEmpty()) << "a seated booking has no buttons";
}

TEST_F(ReservationsTest, AFailedSaveGivesTheTypedFormBackAndASavedOneReloads)
{
    answers = {arr("[]"), arr(R"([{"id":"r-9","guestName":"Ann"}])")};
    // The first send finds no server; with the queue then empty, the second one succeeds.
    failures = {0};
    ReservationFields typed = booking("Ann", 150000);
    // The first answer meets the failed send and the second the successful one. The closing
    // nullopt would end any further form, and the size of opened shows that there was none.
    formAnswers = {typed, typed, std::nullopt};
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->body()->shown() == QLatin1String("empty"); }, 5s));
    *gate = false;
    // The gate is shut before the tap, which holds the send in progress long enough to see Add
    // disabled.
    tapWidget(screen->addButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->addButton()->isButtonEnabled(); }, 5s))
        << "Add is held while the booking is sent";
    *gate = true;
    // Once the gate opens the whole chain runs by itself: the send fails, the form returns with
    // the typed values, the same body is sent again, and the reload brings r-9.
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 1; }, 5s));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(opened[0]) << "a fresh form first";
    ASSERT_TRUE(opened[1]);
    EXPECT_EQ(*opened[1], typed) << "after the failure the form opens with what was typed";
    EXPECT_TRUE(toasts().contains(en().noConnection));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], calls[1]) << "the same body sent again";
    EXPECT_TRUE(calls[0].contains(QStringLiteral(R"("prepaid":150000)")));
    EXPECT_TRUE(screen->addButton()->isButtonEnabled());
}

TEST_F(ReservationsTest, TheTextsFollowTheLanguage)
{
    // A banquet without a table puts two translated words on the card, so the check after the
    // switch covers both the table text and the kind.
    answers = {arr(R"([{"id":"r-1","guestName":"Ann","kind":"banquet"}])")};
    open("en");
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 1; }, 5s));
    host->setLanguage(QStringLiteral("ru"));
    settle();
    const ReservationsL &ru = reservationsL(QStringLiteral("ru"));
    EXPECT_EQ(screen->appBar()->title()->text(), ru.title);
    EXPECT_EQ(screen->addButton()->label(), ru.add);
    // The card is read again after the switch: its words must be the Russian ones, although the
    // booking was loaded while the screen was in English.
    EXPECT_EQ(screen->rows()->card(0).place,
              QStringLiteral("1 · ") + ru.anyTable + QStringLiteral(" · ") + ru.banquet);
    EXPECT_EQ(screen->rows()->card(0).buttons[0].label, ru.guestArrived);
    EXPECT_FALSE(screen->rows()->card(0).place.contains(en().anyTable));
}
