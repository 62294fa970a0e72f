// The bookings and the waitlist drawn in Russian and Arabic: the list with its cards and buttons,
// the new-booking form, the waitlist and its add form, each saved to look at and checked for the
// texts a person must read.

#include "office/bookings_fixture.h"

#include "bookings_list_body.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "pixels.h"
#include "reservations_screen.h"
#include "theme.h"
#include "waitlist_screen.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;

namespace {

// Puts the bookings and waitlist screens in a host window of 1000 by 700, feeds them scripted
// answers, grabs the window as a picture and counts the pixels near an expected colour inside each
// widget's area. The counts are lower bounds: they show that something was drawn there in that
// colour, not its exact shape. Each test waits for its rows before the first picture, since a grab
// taken earlier would miss them. The two sample bookings cover a card with all its details and
// buttons and a seated one without buttons.
constexpr std::string_view Bookings = R"([
  {"id":"r-1","guestName":"Азиза Каримова","startsAt":"2026-09-01T14:00:00Z","guests":4,
   "tableName":"5","guestPhone":"+998 90 555 11 22","note":"День рождения","prepaid":5000000},
  {"id":"r-2","guestName":"Бобур","kind":"banquet","guests":12,"status":"seated"}])";
// The first guest has a createdAt and so a waiting time to draw. With the clock set to 12:00 UTC
// in the test, 09:45 makes 135 minutes.
constexpr std::string_view Entries = R"([
  {"id":"w-1","guestName":"Камила","guests":3,"note":"У окна","createdAt":"2026-09-01T09:45:00Z"},
  {"id":"w-2","guestName":"Тимур","guests":2,"guestPhone":"+998 93 777 00 11"}])";

// QRect::contains also gives false for a rectangle of zero width and height, so a widget that was
// never laid out fails just as a clipped one does.
bool wholeIn(const QImage &image, const QWidget *w, const QWidget *window)
{
    return image.rect().contains(areaOf(w, window));
}

class BookingsRender : public BookingsFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    QImage shot(const char *name)
    {
        settle();
        // RGB32 has no transparency, so a pixel can be compared directly with opaque colours such
        // as 0xFFFFFFFF.
        const QImage image = host->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The language is part of the file name, for example bookings_list_ru.png, so the Arabic
        // run does not overwrite the Russian pictures.
        EXPECT_TRUE(image.save(artifactsDir() + QStringLiteral("/bookings_")
                               + QString::fromUtf8(name) + u'_' + QString::fromUtf8(GetParam())
                               + QStringLiteral(".png")));
        return image;
    }
    // Every card whole in the picture, with its light texts and, while it has them, its buttons'
    // colours and labels.
    void expectCards(const QImage &image, WaiterDebtRowsView *rows)
    {
        // With no rows the loop would check nothing and pass, so an empty list has to fail here.
        ASSERT_GT(rows->rowCount(), 0);
        for (int i = 0; i < rows->rowCount(); ++i) {
            // Row and button rectangles are in the rows view's own coordinates, while the picture
            // is of the whole window, so both are shifted by the view's place in it.
            const QRect card = rows->rowRect(i).translated(rows->mapTo(host->window(), QPoint()));
            ASSERT_TRUE(image.rect().contains(card)) << "card " << i << " not clipped";
            EXPECT_GT(pixelsNear(image, 0xFFFFFFFF, 60, card), 150) << "card " << i << " texts";
            for (int b = 0; b < rows->card(i).buttons.size(); ++b) {
                const QRect button
                    = rows->buttonRect(i, b).translated(rows->mapTo(host->window(), QPoint()));
                const CardButton &look = rows->card(i).buttons.at(b);
                EXPECT_GT(pixelsNear(image, look.color.rgba(), 30, button), 40)
                    << "card " << i << " button " << b;
                // An outlined button writes its label in its own colour, a filled one in white.
                // The 8 pixel inset below leaves the button's edge out of the count, so an outline
                // cannot pass for a label.
                const QRgb label = look.outline ? look.color.rgba() : 0xFFFFFFFF;
                EXPECT_GT(pixelsNear(image, label, 60, button.adjusted(8, 8, -8, -8)), 15)
                    << "card " << i << " button " << b << " label";
            }
        }
    }
};

} // namespace

TEST_P(BookingsRender, TheBookingsAndTheirForm)
{
    openHost(GetParam(), QSize(1000, 700));
    answers = {arr(Bookings)};
    RosterUser user;
    user.id = QStringLiteral("u-1");
    auto *screen = new ReservationsScreen(TovuApi(Loc), user);
    screen->state().setFetch(scriptedFetch());
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    const QImage list = shot("list");
    EXPECT_GT(ink(list, screen->appBar(), host->window()), 200) << "the title";
    EXPECT_GT(ink(list, screen->footer(), host->window()), 80) << "Back";
    EXPECT_GT(
        pixelsNear(list, palette::AccentBlue, 40, areaOf(screen->addButton(), host->window())), 30)
        << "Add";
    expectCards(list, screen->rows());
    // expectCards accepts a card without buttons, so their absence on the seated booking needs a
    // check of its own.
    EXPECT_EQ(screen->rows()->card(1).buttons.size(), 0);

    ReservationFormArgs args = reservationFormArgs(&*store().menu(), QString::fromUtf8(GetParam()));
    // Starting from fresh() keeps the usual defaults, and the name added to them is what turns
    // Save on for the blue check at the end.
    ReservationFields typed = ReservationFormState::fresh();
    typed.guestName = QStringLiteral("Азиза");
    typed.prepaid = 5000000;
    args.typed = typed;
    OfficeFormPage *page = makeReservationForm(args);
    host->navigator()->pushPage(page);
    const QImage form = shot("form");
    const QList<OfficeField *> fields = page->findChildren<OfficeField *>();
    // All seven fields are counted, hidden ones included, while the loop below measures just the
    // visible ones.
    ASSERT_EQ(fields.size(), 7);
    for (OfficeField *field : fields) {
        if (!field->isVisible())
            continue;
        const QRect area = areaOf(field, host->window());
        ASSERT_TRUE(form.rect().contains(area)) << "a field not clipped";
        // The two counts are added, so a field with a caption and little or no value can still
        // reach 40.
        EXPECT_GT(pixelsNear(form, palette::OfficeSecondary, 40, area)
                      + pixelsNear(form, 0xFFFFFFFF, 60, area),
                  40)
            << "its caption and value";
    }
    EXPECT_TRUE(page->findChild<OfficeSearchPicker *>(QStringLiteral("reservationMethod")));
    EXPECT_GT(pixelsNear(form, palette::AccentBlue, 40, areaOf(page->saveButton(), host->window())),
              30)
        << "Save, enabled with a name";
}

TEST_P(BookingsRender, TheWaitlistAndItsAddForm)
{
    // The waiting time depends on the current moment, so the clock is fixed before the screen is
    // built and each run draws the same text.
    setCurrentInstantSource([] { return QDateTime(QDate(2026, 9, 1), QTime(12, 0), Qt::UTC); });
    openHost(GetParam(), QSize(1000, 700));
    answers = {arr(Entries)};
    auto *screen = new WaitlistScreen(TovuApi(Loc));
    screen->state().setFetch(scriptedFetch());
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->rows()->rowCount() == 2; }, 5s));
    const QImage list = shot("waitlist");
    EXPECT_GT(ink(list, screen->appBar(), host->window()), 200) << "the title";
    expectCards(list, screen->rows());
    WaiterDebtRowsView *rows = screen->rows();
    const QRect waiting = rows->rowRect(0).translated(rows->mapTo(host->window(), QPoint()));
    EXPECT_GT(pixelsNear(list, 0xFFFFD60A, 40, waiting), 30) << "the waiting time in yellow";

    // The form in its own modal, as Add opens it.
    QCoro::Task<std::optional<WaitlistEntryFields>> pending
        = openWaitlistForm(screen, std::nullopt);
    WaitlistAddForm *form = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (form = host->inModal<WaitlistAddForm>()) != nullptr; }, 5s));
    form->nameField()->setText(QStringLiteral("Камила"));
    const QImage add = shot("add_form");
    EXPECT_GT(ink(add, form->addButton(), host->window()), 50) << "Add";
    EXPECT_GT(ink(add, form->guestsText(), host->window()), 20) << "the party size";
    EXPECT_GT(ink(add, form->nameField(), host->window()), 40) << "the typed name";
    EXPECT_TRUE(wholeIn(add, form, host->window())) << "the form not clipped";
    const QRect card = areaOf(form, host->window());
    const QRect name = areaOf(form->nameField(), host->window());
    // Both sides are measured, so the margin is checked in the left-to-right Russian layout and in
    // the right-to-left Arabic one.
    EXPECT_GE(name.left() - card.left(), 12) << "the fields stand in from the card's edge";
    EXPECT_GE(card.right() - name.right(), 12);
    // Closing the modal ends the wait of the pending task, and settle gives it time to finish
    // while the screen is still there.
    closeModal(form);
    settle();
}

// Every TEST_P above runs once for each value. The parameter picks the window's language, the
// form's language and the suffix of the picture's name.
INSTANTIATE_TEST_SUITE_P(Languages, BookingsRender, ::testing::Values("ru", "ar"));
