// What the settling flows put in front of a waiter, in Russian and Arabic: the list of guests with
// what each still owes, and the question before taking the bill in cash.

#include "floor/floor_fixture.h"

#include "chip.h"
#include "floor_tables_screen.h"
#include "format.h"
#include "i18n.h"
#include "kit_widgets.h"
#include "option_picker.h"
#include "pixels.h"
#include "screen_host.h"
#include "till_hooks.h"

#include "i18n/floor_l10n.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Stands in for the tab fetch. Guest 2 has nothing remaining, so the list must show both the owing
// and the paid wording. The total, 90000000, is ten times the 9000000 that the held table summary
// gives for the same table, so a question built from the wrong source would show a different
// amount.
QCoro::Task<boost::json::object> splitTab()
{
    co_return json::parse(R"({"total":90000000,"orders":[{"id":"o1"}],"guests":[
        {"guest":1,"remaining":4500000},{"guest":2,"remaining":0},{"guest":3,"remaining":2250000}]})")
        .as_object();
}

// Runs each test once per language code. SetUp builds the window and puts the tables screen in it;
// a test then starts an action, waits for its dialog, compares the texts with the floor strings of
// that language, and checks a grabbed picture of the window.
class SettleRender : public FloorStoreFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        FloorStoreFixture::SetUp();
        setApiBase(closedLoopbackBase());
        holdFloor(R"({"currency":"UZS","categories":[],"products":[],
            "capabilities":{"waiterCashEnabled":true},
            "tables":[{"id":"m1","name":"5","zone":"Main","x":40,"y":40}]})",
                  R"({"tables":[{"tableId":"m1","total":9000000}]})");
        // Direction is derived from the language, so the two cannot disagree, and amounts are
        // formatted in that language too.
        ScreenHost::Options options;
        options.language = QString::fromUtf8(GetParam());
        options.direction = layoutDirectionFor(options.language);
        options.size = QSize(1024, 700);
        options.formatsInItsLanguage = true;
        host = std::make_unique<ScreenHost>(options);
        host->show(new QWidget);
        RosterUser user;
        user.id = QStringLiteral("u-me");
        // Both payment rights are given, so neither the split by guest nor the waiter's cash is
        // stopped for want of a permission.
        user.permissions = {QStringLiteral("order.pay"), QStringLiteral("order.pay_to_waiter")};
        screen = makeTablesScreen(TovuApi(Loc), user, true);
        // Set before the page is pushed, so no fetch from the shown screen can miss it. The table
        // id is ignored: whichever table is asked for gets the same tab.
        screen->state().setTabFetch([](QString) { return splitTab(); });
        host->navigator()->pushPage(screen);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, while the store the screen was built on is still set up. `screen`
        // is a plain pointer and must not be used after this.
        host.reset();
        FloorStoreFixture::TearDown();
    }
    // Saves the window as a picture named after the dialog and the language, such as
    // tables_guests_ar.png, so the runs do not overwrite each other. A failed save fails the test
    // but still returns the image for the checks that follow.
    QImage grabAs(const char *name) const
    {
        QApplication::processEvents();
        // RGB32 has no transparency, so pixels can be compared as plain colours.
        const QImage image = host->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(image.save(artifactsDir() + QStringLiteral("/tables_") + QString::fromUtf8(name)
                               + u'_' + QString::fromUtf8(GetParam()) + QStringLiteral(".png")));
        return image;
    }
    // Gives the widget's place in window coordinates. These index the grabbed image directly as
    // long as one widget unit is one image pixel.
    QRect inWindow(const QWidget *w) const
    {
        return QRect(w->mapTo(host->window(), QPoint()), w->size());
    }
    // Returns a copy, and relies on SetUp having held a floor that contains m1.
    MenuTable table() const { return *screen->state().tableById(QStringLiteral("m1")); }

    std::unique_ptr<ScreenHost> host;
    TablesScreen *screen = nullptr;
};

} // namespace

TEST_P(SettleRender, TheGuestsAndWhatEachOwes)
{
    // The result is kept but not awaited: the picker stays open and unanswered for the whole test,
    // and it is the picker that is examined.
    auto flow = screen->state().runAction(TableAction::splitByGuest, table());
    ASSERT_TRUE(waitUntil([&] { return host->inModal<OptionPicker>() != nullptr; }, 5s));
    OptionPicker *picker = host->inModal<OptionPicker>();
    const FloorL &t = floorL(QString::fromUtf8(GetParam()));
    const auto guest = [&](int n) {
        return fmt(t.guestNumber, {{QStringLiteral("n"), QString::number(n)}});
    };
    QStringList labels;
    for (const Chip *chip : picker->chips())
        labels << chip->label();
    // The whole list is compared, so order counts too. Guest 2, with 0 remaining, is still listed
    // but with the paid wording and no amount.
    EXPECT_EQ(labels,
              (QStringList{fmt(t.guestOwes,
                               {{QStringLiteral("guest"), guest(1)},
                                {QStringLiteral("amount"), formatMoney(4500000)},
                                {QStringLiteral("currency"), QStringLiteral("UZS")}}),
                           fmt(t.guestPaid, {{QStringLiteral("guest"), guest(2)}}),
                           fmt(t.guestOwes,
                               {{QStringLiteral("guest"), guest(3)},
                                {QStringLiteral("amount"), formatMoney(2250000)},
                                {QStringLiteral("currency"), QStringLiteral("UZS")}})}));
    auto *title = host->inModal<KitText>(QStringLiteral("tovuModalTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(),
              fmt(t.payByGuestTitle, {{QStringLiteral("table"), QStringLiteral("5")}}));
    const QImage image = grabAs("guests");
    // An empty area has one colour, and a plain fill with a border two; more than two means
    // something is drawn on it.
    EXPECT_GT(distinctColours(image.copy(inWindow(title))), 2) << "the title is drawn";
    for (const Chip *chip : picker->chips()) {
        const QRect r = inWindow(chip);
        EXPECT_TRUE(image.rect().contains(r)) << "not clipped: " << chip->label().toStdString();
        // Nothing of it hidden by the dialog's scroll area either.
        EXPECT_EQ(chip->visibleRegion().boundingRect(), chip->rect())
            << "in sight: " << chip->label().toStdString();
        EXPECT_GT(distinctColours(image.copy(r)), 2) << chip->label().toStdString();
        // Painted whole: its fill reaches its bottom edge as it does its top one.
        const QRgb top = image.pixel(r.center().x(), r.top() + 3);
        // Both samples sit three pixels inside the chip, clear of its outermost rows. For a chip
        // with top 100 and height 40, bottom() is 139, so the rows compared are 103 and 136.
        const QRgb bottom = image.pixel(r.center().x(), r.bottom() - 3);
        // The area is a single pixel, so the count is 1 when the bottom colour is within 6 of the
        // top one, and 0 otherwise.
        EXPECT_EQ(pixelsNear(image, top, 6, QRect(r.center().x(), r.bottom() - 3, 1, 1)), 1)
            << chip->label().toStdString() << std::hex << " top " << top << " bottom " << bottom;
    }
    // In Arabic the first two options nearly fill one row, the last one alone on the second: the
    // dialog is tall enough for both rows and needs no scroll bar.
    const QList<Chip *> chips = picker->chips();
    // Stops here if the count is wrong, since the next check indexes the list.
    ASSERT_EQ(chips.size(), 3);
    if (QString::fromUtf8(GetParam()) == QLatin1String("ar")) {
        EXPECT_EQ(chips[0]->y(), chips[1]->y()) << "the first two options fit one row";
    }
    auto *scroll = host->inModal<QScrollArea>(QStringLiteral("tovuOfficeDialogScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

TEST_P(SettleRender, TheQuestionBeforeTakingTheBillInCash)
{
    auto flow = screen->state().runAction(TableAction::waiterCash, table());
    ASSERT_TRUE(waitUntil(
        [&] { return host->inModal<QWidget>(QStringLiteral("tovuConfirmOk")) != nullptr; }, 5s));
    const FloorL &t = floorL(QString::fromUtf8(GetParam()));
    auto *title = host->inModal<KitText>(QStringLiteral("tovuModalTitle"));
    auto *message = host->inModal<KitText>(QStringLiteral("tovuConfirmMessage"));
    auto *ok = host->inModal<KitButton>(QStringLiteral("tovuConfirmOk"));
    auto *cancel = host->inModal<KitButton>(QStringLiteral("tovuConfirmCancel"));
    ASSERT_TRUE(title && message && ok && cancel);
    // No prepayment is in the tab, so the amount asked for is its full total.
    EXPECT_EQ(title->text(),
              fmt(t.acceptCashQuestion,
                  {{QStringLiteral("amount"), formatMoney(90000000) + QStringLiteral(" UZS")}}));
    EXPECT_EQ(message->text(), t.noReceiptPrintsNow);
    EXPECT_EQ(ok->label(), t.cashAccepted);
    EXPECT_EQ(cancel->label(), t.cancel);
    const QImage image = grabAs("waiter_cash");
    // The list type is spelled out because the four pointers have different types, from which a
    // bare braced list could not be deduced.
    for (const QWidget *w : std::initializer_list<const QWidget *>{title, message, ok, cancel}) {
        const QRect r = inWindow(w);
        EXPECT_TRUE(image.rect().contains(r)) << "not clipped";
        EXPECT_GT(distinctColours(image.copy(r)), 2) << "drawn";
    }
    // Answering with the cancel button lets the flow finish, so the dialog must close before the
    // outbox is looked at.
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->navigator()->topModal() == nullptr; }, 5s));
    EXPECT_TRUE(OfflineStore::instance().outbox().empty()) << "declined: nothing closed";
}

INSTANTIATE_TEST_SUITE_P(Languages, SettleRender, ::testing::Values("ru", "ar"));
