// The bookings and the waitlist end to end: the real root view against the in-process stand-in,
// the manager's PIN, the office home's Bookings, a new booking that the server holds as sent and
// lists in its table summary, the guest arriving; the waitlist's new entry seated and leaving the
// list; and with the server out of reach the kept lists, the failed actions' toasts and the
// booking form given back filled.

#include "startup/startup_fixture.h"

#include "bookings_list_body.h"
#include "cabinet_screen.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "loopback.h"
#include "office_form.h"
#include "reservations_screen.h"
#include "tovu_toast.h"
#include "waitlist_screen.h"
#include "widget_taps.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/reservations_l10n.h"
#include "i18n/waitlist_l10n.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Drives the whole program against a server running inside the test: the manager signs in by PIN,
// opens tiles from the cabinet screen, and each step is confirmed in the widgets, in the requests
// the server received or by a new fetch of its data. The helpers find tiles and rows by their
// text, so the flow does not depend on positions. The single test is one long sequence whose order
// matters: the booking made while the server answers is looked for again after the API base has
// been pointed at a closed address.
class BookingsFlow : public StartupFlow
{
protected:
    // Opens the home's tile with the label and waits for the screen.
    template<typename Screen>
    Screen *openTile(const QString &label, const char *name)
    {
        auto *home = find<CabinetScreen>("cabinetScreen");
        const GroupTile *tile = nullptr;
        test::waitUntil(
            [&] {
                // The search starts over at each poll, so a tile found in an earlier round is not
                // carried into the next. The loops do not stop at a match: with two tiles of one
                // label the last one wins.
                tile = nullptr;
                for (const TileGroup &g : home->shownGroups())
                    for (const GroupTile &t : g.tiles)
                        if (t.label == label)
                            tile = &t;
                return tile != nullptr;
            },
            20s);
        // The wait's own result is dropped, so a tile that did not appear within 20 s shows up
        // here as null. The cast at the end gives null too when another screen is on top, and the
        // callers assert on the pointer.
        if (!tile)
            return nullptr;
        tile->onTap();
        test::waitUntil([&] { return topIs(name); }, 10s);
        return qobject_cast<Screen *>(top());
    }
    // The guest's name sits in the card's waiter field. The first match wins, and -1 means no such
    // row, so the waits can test for a guest arriving (>= 0) as well as leaving (< 0).
    static int rowOf(WaiterDebtRowsView *rows, const QString &name)
    {
        for (int i = 0; i < rows->rowCount(); ++i)
            if (rows->card(i).waiter == name)
                return i;
        return -1;
    }
    // The row is looked up again at the tap, because a reload may have moved it. ASSERT_GE returns
    // from this helper alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test
    // as well.
    void tapButton(WaiterDebtRowsView *rows, const QString &name, int button)
    {
        const int row = rowOf(rows, name);
        ASSERT_GE(row, 0) << name.toStdString();
        QTest::mouseClick(rows, Qt::LeftButton, {}, rows->buttonRect(row, button).center());
    }
    QStringList toasts() const
    {
        QStringList out;
        for (const ToastWidget *t : root->findChildren<ToastWidget *>())
            out << t->message();
        return out;
    }
    // The new-booking form on top, its name typed.
    OfficeFormPage *typeBooking(ReservationsScreen *screen, const QString &name)
    {
        tapWidget(screen->addButton());
        test::waitUntil([&] { return topIs("reservationForm"); }, 10s);
        auto *page = qobject_cast<OfficeFormPage *>(top());
        if (!page)
            return nullptr;
        // The condition is never true, so the wait lasts its full 60 ms and gives the new page
        // time before its name field is looked up and filled.
        test::waitUntil([] { return false; }, 60ms);
        if (auto *field = page->findChild<QLineEdit *>(str("reservationGuestName")))
            field->setText(name);
        return page;
    }
    // A request matches by its route pattern or by its concrete path: the waitlist is asked for
    // with :locationId in the pattern, the bookings by a plain path. The results keep the order of
    // the server's own list, so last() is the latest one.
    QList<standin::HttpRequest> sent(const char *method, const char *route)
    {
        QList<standin::HttpRequest> out;
        for (const standin::HttpRequest &r : server.http().requests())
            if (r.method == str(method) && (r.route == str(route) || r.path == str(route)))
                out << r;
        return out;
    }
    // Asks the server anew instead of reading the screen, so a match proves that the booking is
    // held there. A guest it does not know gives nullopt.
    std::optional<boost::json::object> booking(const QString &name)
    {
        TovuApi api(server.locationId());
        for (const boost::json::value &v : test::await(api.fetchReservations()))
            if (v.is_object() && json::optionalString(v.as_object(), "guestName") == name)
                return v.as_object();
        return std::nullopt;
    }
};

TEST_F(BookingsFlow, ABookingIsMadeAndSeatedAndAWaitingGuestIsSeated)
{
    setLanHubSource({});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(test::waitUntil([&] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    auto *home = find<CabinetScreen>("cabinetScreen");
    ASSERT_NE(home, nullptr);

    auto *bookings
        = openTile<ReservationsScreen>(cabinetL(home).tileBookings, "ReservationsScreen");
    ASSERT_NE(bookings, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return bookings->rows()->rowCount() > 0; }, 20s));
    OfficeFormPage *form = typeBooking(bookings, str("Lola"));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return form->saveButton()->isButtonEnabled(); }, 5s));
    tapWidget(form->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return !sent("POST", "/api/reservations").isEmpty(); }, 20s));
    const boost::json::object body
        = json::asObject(json::parse(sent("POST", "/api/reservations").first().body), "body");
    QStringList keys;
    for (const auto &kv : body)
        keys << QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
    // boost::json objects keep the order of insertion, so the joined keys check the order as well
    // as the set. No deposit was typed, hence no prepaid, prepaidMethod or userId.
    EXPECT_EQ(keys.join(u','),
              str("tableId,guestName,guestPhone,guests,startsAt,note,locationId,kind"));
    EXPECT_TRUE(body.at("tableId").is_null());
    EXPECT_EQ(body.at("guestPhone"), "");
    // Only the name was typed, so 2 is the party size a fresh form starts with.
    EXPECT_EQ(body.at("guests"), 2);
    EXPECT_TRUE(body.at("note").is_null());
    EXPECT_EQ(body.at("kind"), "table");
    const std::optional<boost::json::object> made = booking(str("Lola"));
    ASSERT_TRUE(made);
    const boost::json::object summary
        = test::await(TovuApi(server.locationId()).tablesSummaryRaw());
    bool listed = false;
    // The summary's entries are matched by the id from the bookings list, so another booking under
    // the same guest name would not count.
    for (const boost::json::value &r : json::arrayOrEmpty(summary, "reservations"))
        listed = listed || (r.is_object() && r.as_object().at("id") == made->at("id"));
    EXPECT_TRUE(listed) << "the table summary lists the booking";

    // The screen shows Lola only after its list has caught up with the save, so her row is awaited
    // before button 0, which sends the status "seated".
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(bookings->rows(), str("Lola")) >= 0; }, 20s));
    ASSERT_NO_FATAL_FAILURE(tapButton(bookings->rows(), str("Lola"), 0));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::optional<boost::json::object> b = booking(str("Lola"));
            return b && json::optionalString(*b, "status") == str("seated");
        },
        20s));
    // The server and the screen change at different moments, so the card gets a wait of its own.
    // The row check comes first because card() must not be asked for row -1.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const int row = rowOf(bookings->rows(), str("Lola"));
            return row >= 0 && bookings->rows()->card(row).buttons.isEmpty();
        },
        20s))
        << "a seated booking has no buttons";
    tapWidget(bookings->footer()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return topIs("cabinetScreen"); }, 10s));

    auto *waitlist = openTile<WaitlistScreen>(cabinetL(home).tileWaitlist, "WaitlistScreen");
    ASSERT_NE(waitlist, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return waitlist->rows()->rowCount() > 0; }, 20s));
    tapWidget(waitlist->addButton());
    WaitlistAddForm *add = nullptr;
    ASSERT_TRUE(
        test::waitUntil([&] { return (add = inModal<WaitlistAddForm>()) != nullptr; }, 10s));
    add->nameField()->setText(str("Timur"));
    tapWidget(add->addButton());
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(waitlist->rows(), str("Timur")) >= 0; }, 20s));
    const QList<standin::HttpRequest> posted = sent("POST", "/api/pos/:locationId/waitlist");
    ASSERT_FALSE(posted.isEmpty());
    const boost::json::object entry = json::asObject(json::parse(posted.last().body), "body");
    // The two bodies differ here: a booking sends an empty phone as an empty string, a waitlist
    // entry as null.
    EXPECT_TRUE(entry.at("guestPhone").is_null()) << "an empty phone goes as null";
    EXPECT_EQ(entry.at("guests"), 2);
    ASSERT_NO_FATAL_FAILURE(tapButton(waitlist->rows(), str("Timur"), 0));
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(waitlist->rows(), str("Timur")) < 0; }, 20s))
        << "a seated guest leaves the list";
    EXPECT_GT(waitlist->rows()->rowCount(), 0) << "the others stay";

    // The server out of reach: the kept lists, failing actions and the form given back filled.
    tapWidget(waitlist->footer()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return topIs("cabinetScreen"); }, 10s));
    setApiBase(closedLoopbackBase());
    // The screen is opened anew with no server to ask, so Lola's row can come only from the list
    // kept on the device.
    bookings = openTile<ReservationsScreen>(cabinetL(home).tileBookings, "ReservationsScreen");
    ASSERT_NE(bookings, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(bookings->rows(), str("Lola")) >= 0; }, 20s));
    const QString noConnection = reservationsL(bookings).noConnection;
    int pending = -1;
    // Lola is seated by now and her card has no buttons, so the first card that still has some is
    // picked for the failing change. Its button 1 is the no-show.
    for (int i = 0; i < bookings->rows()->rowCount() && pending < 0; ++i)
        if (!bookings->rows()->card(i).buttons.isEmpty())
            pending = i;
    ASSERT_GE(pending, 0) << "the sample booking is still booked";
    QTest::mouseClick(
        bookings->rows(), Qt::LeftButton, {}, bookings->rows()->buttonRect(pending, 1).center());
    ASSERT_TRUE(test::waitUntil([&] { return toasts().contains(noConnection); }, 20s));
    EXPECT_EQ(bookings->body()->shown(), str("list"));
    form = typeBooking(bookings, str("Offline guest"));
    ASSERT_NE(form, nullptr);
    // The pointer turns null once the first form is destroyed. Without it the wait below could
    // pass at once on that first form, which holds the same name, and would prove nothing about a
    // second one.
    const QPointer<OfficeFormPage> first(form);
    tapWidget(form->saveButton());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            auto *again = first ? nullptr : qobject_cast<OfficeFormPage *>(top());
            auto *field
                = again ? again->findChild<QLineEdit *>(str("reservationGuestName")) : nullptr;
            return field && field->text() == str("Offline guest");
        },
        20s))
        << "the form comes back filled";
    // Closing the returned form without saving ends the attempt, and the bookings screen is on top
    // again.
    root->navigator()->closeRoute(top());
    ASSERT_TRUE(test::waitUntil([&] { return topIs("ReservationsScreen"); }, 10s));
    tapWidget(bookings->footer()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return topIs("cabinetScreen"); }, 10s));

    waitlist = openTile<WaitlistScreen>(cabinetL(home).tileWaitlist, "WaitlistScreen");
    ASSERT_NE(waitlist, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return waitlist->rows()->rowCount() > 0; }, 20s))
        << "the kept waitlist";
    // The count is taken before the failing tap, so the comparison below shows that a guest is not
    // dropped from the list when the server has not accepted the change.
    const int kept = waitlist->rows()->rowCount();
    QTest::mouseClick(
        waitlist->rows(), Qt::LeftButton, {}, waitlist->rows()->buttonRect(0, 0).center());
    ASSERT_TRUE(
        test::waitUntil([&] { return toasts().contains(waitlistL(waitlist).noConnection); }, 20s));
    EXPECT_EQ(waitlist->rows()->rowCount(), kept) << "the list as it was";
    EXPECT_TRUE(test::waitUntil([&] { return waitlist->rows()->buttonsEnabled(0); }, 20s))
        << "its buttons back after the reload";
    // The address is set through a free function and not on an object of this test, so it is
    // pointed back at the running server before the test ends.
    setApiBase(server.baseUrl());
}

} // namespace
