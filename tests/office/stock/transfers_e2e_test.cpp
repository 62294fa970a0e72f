// Transfers through the real root view against the in-process stand-in: the manager's PIN, the
// office home's Transfers tile, the sample transfer waiting here accepted with a shortage (the
// toast, the red received figure, the list's status after the system back, the croissants booked
// in), then a new transfer of water to the only other location (preset), listed, and cancelled
// from its document, which books the water back.

#include "startup/startup_fixture.h"

#include "format.h"
#include "i18n/transfers_l10n.h"
#include "kit_bar_button.h"
#include "new_transfer_screen.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "theme.h"
#include "tovu_toast.h"
#include "transfer_detail_screen.h"
#include "transfers_screen.h"
#include "widget_taps.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// Helpers for a run through the real program. They look up the top screen at every call, because
// navigation keeps replacing it.
class TransfersFlow : public StartupFlow
{
protected:
    template<typename W>
    W *inModal(const QString &name = {}) const
    {
        // Without an open dialog the result is null, so the helper can be polled while a dialog is
        // still on its way.
        QWidget *layer = root->navigator()->topModal();
        return layer ? layer->findChild<W *>(name) : nullptr;
    }

    // Null when another screen is on top, which lets the waits below use list() and detail() as a
    // test of where the program is.
    TransfersScreen *list() const { return qobject_cast<TransfersScreen *>(top()); }
    TransferDetailScreen *detail() const { return qobject_cast<TransferDetailScreen *>(top()); }

    double stock(const char *productId)
    {
        for (const auto &v : server.state().at("officeState").at("stock").as_array())
            if (json::optionalString(v.as_object(), "productId") == str(productId))
                return v.as_object().at("quantity").to_number<double>();
        return -1;
    }

    void openTransfers()
    {
        // An ASSERT inside a helper only leaves that helper; the wrapper makes the caller stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str("2222"));
        ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s))
            << pinStatus().toStdString();
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        // The tiles are built anew before they are searched, so that the groups reflect the
        // current state of the home screen.
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == transfersL(home).transfers)
                    tile = &t;
        ASSERT_NE(tile, nullptr);
        // The tile's action is called directly, because this run is about transfers and not about
        // hitting the tile.
        tile->onTap();
        ASSERT_TRUE(waitUntilListed());
    }

    bool waitUntilListed()
    {
        const bool ok = waitUntil(
            [&] {
                // The top screen is checked first, as it may still be the office home. A reload
                // can keep the Loaded phase, so the list must also have stopped working.
                return list() && list()->list()->phase() == OfficeListState::Phase::Loaded
                       && !list()->list()->working();
            },
            20s);
        settleWidgets();
        return ok;
    }

    QString badgeOf(int row) const
    {
        const auto &badge = list()->page()->model()->badge(row);
        return badge ? badge->text : QString();
    }

    void openRow(int row)
    {
        OfficeListView *rows = list()->page()->listView();
        tapWidget(rows, rows->rowRect(row).center());
        // The screen opens before its data is there, so the wait covers the loaded transfer that
        // the tests read next.
        ASSERT_TRUE(waitUntil([&] { return detail() && detail()->state()->transfer(); }, 20s));
        settleWidgets();
    }

    bool toastShows(const QString &text)
    {
        return waitUntil(
            [&] {
                // The toast is looked for at the current top screen on each try, since the action
                // that raises it may also change the screen.
                ToastHost *host = ToastHost::of(top());
                return host && host->current() && host->current()->message() == text;
            },
            20s);
    }
};

} // namespace

TEST_F(TransfersFlow, AcceptWithAShortageThenSendAndCancelAnother)
{
    ASSERT_NO_FATAL_FAILURE(openTransfers());
    const TransfersL &t = transfersL(list());
    ASSERT_GE(list()->list()->rows().size(), 1);
    EXPECT_EQ(badgeOf(0), t.awaitingAcceptance);

    // Accept: 24 sent, 20 arrived.
    const double croissants = stock("p-croissant");
    ASSERT_NO_FATAL_FAILURE(openRow(0));
    ASSERT_TRUE(detail()->acceptButton()->isVisibleTo(detail()));
    // The receiving side may accept but not cancel; the second half shows the opposite on a
    // transfer sent from here.
    EXPECT_FALSE(detail()->cancelButton()->isVisibleTo(detail()));
    tapWidget(detail()->acceptButton());
    AcceptTransferDialog *dialog = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = inModal<AcceptTransferDialog>()) != nullptr; }, 5s));
    settleWidgets();
    ASSERT_EQ(dialog->fields().size(), 1);
    // The field starts with the quantity sent, so accepting without a shortage needs no typing.
    EXPECT_EQ(dialog->fields().first()->text(), str("24"));
    // The preset text is selected so that the typed 20 replaces the 24 instead of being added to
    // it.
    dialog->fields().first()->selectAll();
    QTest::keyClicks(dialog->fields().first(), str("20"));
    tapWidget(dialog->acceptButton());
    // The toast names the shortage and not the received amount: 24 sent less 20 received is 4.
    ASSERT_TRUE(toastShows(fmt(t.acceptedWithShortage, {{str("qty"), formatQty(4)}})));
    ASSERT_TRUE(waitUntil(
        [&] {
            return detail() && !detail()->state()->busy()
                   && transfers::textAt(*detail()->state()->transfer(), "status")
                          == str("received");
        },
        20s));
    settleWidgets();
    OfficeListView *lines = detail()->linesView();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->cellText(0, 2), str("20 pcs")) << "the Received column";
    EXPECT_EQ(detail()->linesModel()->ink(0, 2), std::optional<QColor>(rgba(palette::Red)));
    EXPECT_FALSE(detail()->acceptButton()->isVisibleTo(detail()));
    // Only what arrived is booked in, so the stock grows by 20 and not by 24.
    EXPECT_DOUBLE_EQ(stock("p-croissant"), croissants + 20);

    // The system back (not the Back control) still tells the list that something changed.
    EXPECT_TRUE(await(root->navigator()->maybePop()) || list());
    // The badge can change only if the list was told and loaded again, which is what the step back
    // has to bring about.
    ASSERT_TRUE(waitUntil([&] { return list() && badgeOf(0) == t.receivedStatus; }, 20s));

    // Add: the only other location is preset; water 5.
    const double water = stock("p-water");
    ASSERT_TRUE(waitUntilListed());
    ASSERT_TRUE(list()->page()->createButton()->isVisible());
    tapWidget(list()->page()->createButton());
    NewTransferBody *form = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The form is usable once its items have loaded, so the wait covers both the screen
            // and its data.
            form = newTransferBody(qobject_cast<OfficeFormPage *>(top()));
            return form && form->state()->items();
        },
        20s));
    settleWidgets();
    // Nothing was chosen yet, so a receiver here can only be the preset one.
    EXPECT_TRUE(form->state()->receiver());
    std::optional<object> item;
    for (const object &i : *form->state()->items())
        if (transfers::textAt(i, "id") == str("p-water"))
            item = i;
    ASSERT_TRUE(item);
    // Picking an item adds a line, whose quantity field appears a moment later at index 0.
    form->pick(*item);
    // The window is not active here: the focus itself is checked where it is.
    ASSERT_TRUE(waitUntil([&] { return form->quantityField(0) != nullptr; }, 5s));
    QTest::keyClicks(form->quantityField(0), str("5"));
    auto *page = qobject_cast<OfficeFormPage *>(top());
    ASSERT_TRUE(page->saveButton()->isButtonEnabled());
    tapWidget(page->saveButton());
    // The sample transfer is the only earlier one, so the new one gets number 2.
    ASSERT_TRUE(toastShows(fmt(t.transferSent, {{str("n"), str("2")}})));
    ASSERT_TRUE(waitUntil([&] { return list() && list()->list()->rows().size() == 2; }, 20s));
    ASSERT_TRUE(waitUntilListed());
    // The water leaves the stock when the transfer is sent, before anyone has accepted it.
    EXPECT_DOUBLE_EQ(stock("p-water"), water - 5);
    EXPECT_EQ(transfers::numberText(list()->page()->model()->record(0).if_contains("number")),
              str("2"))
        << "the higher number first";
    EXPECT_EQ(badgeOf(0), t.inTransit);

    // Open it → Cancel transfer → the water is back.
    ASSERT_NO_FATAL_FAILURE(openRow(0));
    ASSERT_TRUE(detail()->cancelButton()->isVisibleTo(detail()));
    tapWidget(detail()->cancelButton());
    QWidget *confirm = nullptr;
    // The confirmation is found by its button's object name, so its wording and language do not
    // matter.
    ASSERT_TRUE(waitUntil([&] { return (confirm = inModal<QWidget>(str("tovuConfirmOk"))); }, 5s));
    tapWidget(confirm);
    ASSERT_TRUE(waitUntil(
        [&] {
            return detail() && !detail()->state()->busy()
                   && transfers::textAt(*detail()->state()->transfer(), "status")
                          == str("cancelled");
        },
        20s));
    // Cancelling gives back the full 5, so the stock equals the figure taken before sending.
    EXPECT_DOUBLE_EQ(stock("p-water"), water);
    // This time the screen is left by its own way out, and the list must learn of the change just
    // as it did after the system back.
    detail()->leave();
    ASSERT_TRUE(waitUntil([&] { return list() && badgeOf(0) == t.cancelledStatus; }, 20s));
}
