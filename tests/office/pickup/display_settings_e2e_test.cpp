// The display settings end to end: the real root view against the in-process stand-in, the head
// manager's PIN (every permission), the office home's Guest board with a new ready title and
// colour saved to the server and synced into this device's feed, a renewed link, then the
// Customer display switched on with its window opened and a payment QR image stored.

#include "startup/startup_fixture.h"

#include "cabinet_screen.h"
#include "customer_display.h"
#include "customer_display_settings_screen.h"
#include "form_text_field.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "pickup_board_settings.h"
#include "pickup_screen.h"
#include "rules/fake_multi_window.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Works both settings screens through their real widgets and compares three copies of the board:
// the screen's state, the server's JSON and the feed on this device. The fixture registers a fake
// window plugin after the base set-up and before the test starts the program. The steps build on
// one another: sign-in gives the home, the home's tiles open each screen, and the footer's back
// button returns to the home before the second tile is tapped.
class DisplaySettingsFlow : public StartupFlow
{
protected:
    void SetUp() override
    {
        StartupFlow::SetUp();
        auto fake = std::make_unique<FakeMultiWindow>();
        multi = fake.get();
        plugins.registry.registerPlugin(std::move(fake));
        // The display is one instance for the whole process, so it is reset at both ends to keep a
        // window or settings from leaking between tests.
        CustomerDisplay::resetInstance();
    }
    void TearDown() override
    {
        StartupFlow::TearDown();
        CustomerDisplay::resetInstance();
    }
    const boost::json::object &board()
    {
        // Looked up anew on each call, so a read after Save sees what was saved; a missing key
        // makes at() throw.
        return server.state().at("officeState").at("board").at("settings").as_object();
    }
    // Returns false without a tap while no tile has the label, so it can be polled until the home
    // is filled; the first true ends the wait, which makes it one tap.
    bool tapTile(CabinetScreen *home, const char *label)
    {
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == str(label)) {
                    t.onTap();
                    return true;
                }
        return false;
    }
    // Polls until the child exists and is visible, since pages and dialogs fill in late. The last
    // lookup is returned, so null means that no child has this type and name.
    template<typename W>
    W *button(QWidget *in, const char *name)
    {
        W *w = nullptr;
        test::waitUntil(
            [&] {
                w = in->findChild<W *>(str(name));
                return w && w->isVisible();
            },
            5s);
        return w;
    }
    FakeMultiWindow *multi = nullptr;
};

TEST_F(DisplaySettingsFlow, TheBoardIsSavedAndSyncedThenTheCustomerDisplayOpensWithAQr)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("6666"));
    ASSERT_TRUE(test::waitUntil([&] { return landedAs(str("Sevara Tursunova")); }, 20s))
        << pinStatus().toStdString();
    auto *home = find<CabinetScreen>("cabinetScreen");
    ASSERT_NE(home, nullptr);
    // Kept as text to show after Save that editing the title and colour leaves the sound library
    // as it was.
    const QString library = json::toText(board().at("soundLibrary"));

    // Guest board: a ready title typed and a colour picked in the dialog, then Save.
    ASSERT_TRUE(test::waitUntil([&] { return tapTile(home, "Guest board"); }, 10s));
    ASSERT_TRUE(test::waitUntil([&] { return topIs("PickupBoardSettingsScreen"); }, 10s));
    auto *screen = find<PickupBoardSettingsScreen>("PickupBoardSettingsScreen");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return screen->state().settings().has_value(); }, 10s));
    auto *ready = button<FormTextField>(screen, "boardReadyTitle");
    ASSERT_NE(ready, nullptr);
    ready->setText(str("Take it"));
    EXPECT_TRUE(screen->state().dirty());
    press(button<QPushButton>(screen, "boardColor_readyColor"));
    ASSERT_TRUE(test::waitUntil([&] { return inModal<QLineEdit>(str("boardColorHex")); }, 5s));
    QLineEdit *hex = inModal<QLineEdit>(str("boardColorHex"));
    // Selecting first makes the typed colour replace the field's text instead of adding to it.
    hex->selectAll();
    QTest::keyClicks(hex, str("#12ab34"));
    press(inModal<KitButton>(str("tovuDialogMain")));
    ASSERT_TRUE(test::waitUntil([&] { return topModal() == nullptr; }, 5s));
    // Typed as "#12ab34" but held as "#12AB34": the chosen colour is kept in upper case, and the
    // server and the feed below get that form.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return json::optionalString(*screen->state().settings(), "readyColor")
                   == str("#12AB34");
        },
        5s));
    ASSERT_NE(screen->saveButton(), nullptr);
    press(screen->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return screen->state().saved(); }, 10s));
    EXPECT_EQ(json::optionalString(board(), "readyTitle"), str("Take it"));
    EXPECT_EQ(json::optionalString(board(), "readyColor"), str("#12AB34"));
    EXPECT_EQ(json::toText(board().at("soundLibrary")), library);
    // The sync brings the new look into this device's feed, which its pickup board reads.
    ASSERT_TRUE(test::waitUntil(
        [&] { return PickupState::board().settings.readyTitle == str("Take it"); }, 15s));
    // Title and colour arrive in the same feed, so the wait for the title covers both.
    EXPECT_EQ(PickupState::board().settings.readyColor, str("#12AB34"));

    // New link, confirmed: a new token.
    const QString token = screen->state().token();
    press(button<QPushButton>(screen, "boardNewLink"));
    ASSERT_TRUE(test::waitUntil([&] { return inModal<KitButton>(str("tovuConfirmOk")); }, 5s));
    press(inModal<KitButton>(str("tovuConfirmOk")));
    ASSERT_TRUE(test::waitUntil([&] { return screen->state().token() != token; }, 10s));
    // The token stands beside "settings" in the board object, so board() does not reach it.
    EXPECT_EQ(
        json::optionalString(server.state().at("officeState").at("board").as_object(), "token"),
        screen->state().token());

    // Back to the home, then the customer display.
    press(screen->findChild<OfficeFooterBar *>()->backButton());
    ASSERT_TRUE(test::waitUntil([&] { return top() == home; }, 5s));
    ASSERT_TRUE(tapTile(home, "Customer display"));
    ASSERT_TRUE(test::waitUntil([&] { return topIs("CustomerDisplaySettingsScreen"); }, 10s));
    auto *display = find<CustomerDisplaySettingsScreen>("CustomerDisplaySettingsScreen");
    ASSERT_NE(display, nullptr);
    press(button<OfficeSwitchRow>(display, "customerDisplaySwitch"));
    ASSERT_TRUE(test::waitUntil([&] { return CustomerDisplay::instance().hasWindow(); }, 10s));
    EXPECT_EQ(multi->created, QStringList{QString::fromLatin1(CustomerDisplay::WindowId)});

    const QString qr = testRoot() + str("/terminal-qr.png");
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(qr, "PNG"));
    // Queued before the press, so the fake picker has its answer when the button asks for a file.
    plugins.filePicker->answers.push_back(qr);
    QPushButton *pick = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The cards share one object name and so do their buttons; the methodKey property
            // tells them apart, and the button is then looked up inside the matching card.
            for (QWidget *card : display->findChildren<QWidget *>(str("customerDisplayQrCard")))
                if (card->property("methodKey") == str("card_terminal"))
                    pick = card->findChild<QPushButton *>(str("customerDisplayPickQr"));
            return pick != nullptr;
        },
        5s));
    press(pick);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return CustomerDisplay::instance().settings().qrPaths.contains(str("card_terminal"));
        },
        5s));
    EXPECT_TRUE(
        QFile::exists(CustomerDisplay::instance().settings().qrPaths.value(str("card_terminal"))));
}

} // namespace
