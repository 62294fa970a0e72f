// The customer display's settings screen over the controller: the monitor rows and their check,
// the guest language, the idle screen's images, the payment QR cards, and who may open it.

#include "customer_display_settings_screen.h"

#include "chip.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "rules/fake_multi_window.h"
#include "screen_host.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>

using namespace tovu;
using namespace tovu::test;

namespace {

// Drives the customer display's settings screen from both ends: through its state object and
// widgets on one side, and through the settings held by the CustomerDisplay controller on the
// other. A test first prepares the fake plugins and stores a settings value, then opens the screen
// in a host, acts on it, and checks what the controller holds and what the screen shows. Storing
// before opening matters, because the screen starts from what the controller has. Changes run as
// coroutines and are awaited, and events are processed before widgets are read again.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// The primary monitor sits at x 0 and each other one at 1920, so two secondary ones overlap. That
// doesn't matter here, as the rows show only the size and the place in the list.
DisplayBounds monitor(const char *id, int w, int h, bool primary)
{
    return {QString::fromLatin1(id), QRect(primary ? 0 : 1920, 0, w, h), primary};
}

class CustomerDisplayScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The controller is a single shared instance, so settings of an earlier test would carry
        // over without this; the folder removal below does the same for copied images.
        CustomerDisplay::resetInstance();
        QDir(CustomerDisplay::imageFolder()).removeRecursively();
    }
    void TearDown() override
    {
        // The screen works on the controller, so it has to be gone before the instance is reset.
        host.reset();
        CustomerDisplay::resetInstance();
    }
    static RosterUser user(const char *role, QStringList permissions = {})
    {
        RosterUser u;
        u.id = str("u-") + QString::fromLatin1(role);
        u.name = QString::fromLatin1(role);
        u.role = QString::fromLatin1(role);
        u.permissions = std::move(permissions);
        return u;
    }
    static RosterUser manager() { return user("manager", {str("settings.manage")}); }
    CustomerDisplay &cd() { return CustomerDisplay::instance(); }
    // A live reference, not a snapshot. Tests that compare before and after copy it with "const
    // auto before".
    const CustomerDisplaySettings &stored() { return cd().settings(); }
    // Replaces the whole settings value, so any field left at its default is reset too.
    void store(CustomerDisplaySettings s) { test::await(cd().update(std::move(s))); }

    // Closes the previous screen before building the next, which makes the returned state and the
    // screen pointer valid only until the next open() or TearDown.
    CustomerDisplaySettingsState &open(RosterUser u = manager())
    {
        host.reset();
        // The language is fixed because the tests look for English texts.
        host = std::make_unique<ScreenHost>(
            ScreenHost::Options{.size = QSize(700, 900), .language = str("en")});
        screen = new CustomerDisplaySettingsScreen(std::move(u));
        host->show(screen);
        QApplication::processEvents();
        return screen->state();
    }
    // Renders the rows as text with the check in front of the chosen one. The number is the place
    // in the list counted from 1, so a chosen 1280×800 monitor in second place gives "✔ Monitor 2
    // · 1280×800".
    QStringList rows(CustomerDisplaySettingsState &s)
    {
        QStringList out;
        for (const MonitorRow &r : s.monitorRows(str("Monitor {n} · {size}"), str("main")))
            out << (r.chosen ? str("✔ ") : QString()) + r.title;
        return out;
    }
    // Writes a real PNG for the picker to return. The side length is how a test tells one picture
    // from another once it has been copied.
    QString picture(const char *name, int side = 40)
    {
        const QString path = testRoot() + u'/' + QString::fromLatin1(name);
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Lists the method keys of the cards. isVisibleTo leaves out cards hidden inside the screen,
    // whether or not the window itself is on show.
    QStringList qrCards()
    {
        QStringList out;
        for (QWidget *w : screen->findChildren<QWidget *>(str("customerDisplayQrCard")))
            if (w->isVisibleTo(screen))
                out << w->property("methodKey").toString();
        return out;
    }

    // Declared before the host so that it is destroyed after it, and the screen never outlives the
    // fakes.
    FakePlugins plugins;
    std::unique_ptr<ScreenHost> host;
    CustomerDisplaySettingsScreen *screen = nullptr;
};

TEST_F(CustomerDisplayScreenTest, TheMonitorRowsAndWhereTheCheckStands)
{
    struct Case
    {
        const char *label;
        QList<DisplayBounds> displays;
        std::optional<QString> storedId;
        QStringList rows;
        bool onlyMainNote;
    };
    // A stored id that is still listed gets the check. Otherwise it goes to the first monitor that
    // isn't primary: "gone" isn't in the list and "main" is primary, so "side" in row 2 is chosen.
    // The note appears when there is no second monitor to use, which includes an empty list.
    const Case cases[] = {
        {"one monitor",
         {monitor("main", 1920, 1080, true)},
         std::nullopt,
         {str("✔ Monitor 1 · 1920×1080 · main")},
         true},
        {"stored monitor unplugged",
         {monitor("main", 1920, 1080, true),
          monitor("side", 1280, 800, false),
          monitor("far", 1024, 768, false)},
         str("gone"),
         {str("Monitor 1 · 1920×1080 · main"),
          str("✔ Monitor 2 · 1280×800"),
          str("Monitor 3 · 1024×768")},
         false},
        {"stored monitor listed",
         {monitor("main", 1920, 1080, true),
          monitor("side", 1280, 800, false),
          monitor("far", 1024, 768, false)},
         str("far"),
         {str("Monitor 1 · 1920×1080 · main"),
          str("Monitor 2 · 1280×800"),
          str("✔ Monitor 3 · 1024×768")},
         false},
        {"no primary id: every monitor is another",
         {monitor("a", 800, 600, false), monitor("b", 1024, 768, false)},
         std::nullopt,
         {str("✔ Monitor 1 · 800×600"), str("Monitor 2 · 1024×768")},
         false},
        {"no monitors", {}, std::nullopt, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Set before open(), because an open screen doesn't follow later changes of the list.
        plugins.displayInfo->list = c.displays;
        CustomerDisplaySettings s;
        s.displayId = c.storedId;
        store(s);
        CustomerDisplaySettingsState &state = open();
        EXPECT_EQ(rows(state), c.rows);
        EXPECT_EQ(state.onlyMain(), c.onlyMainNote);
    }
}

TEST_F(CustomerDisplayScreenTest, APluggedBackMonitorTakesTheCheckAfterRefresh)
{
    plugins.displayInfo->list
        = {monitor("main", 1920, 1080, true), monitor("side", 1280, 800, false)};
    CustomerDisplaySettings s;
    s.enabled = true;
    // Not connected yet, so the check falls back to "side". The stored id has to survive that
    // fallback, or the refresh at the end couldn't find "tv" again.
    s.displayId = str("tv");
    store(s);
    CustomerDisplaySettingsState &state = open();
    EXPECT_EQ(state.chosenId(), str("side"));
    plugins.displayInfo->list.append(monitor("tv", 1920, 1080, false));
    EXPECT_EQ(state.chosenId(), str("side")); // the list is read on Refresh only
    auto *refresh = screen->findChild<QPushButton *>(str("customerDisplayRefresh"));
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    QApplication::processEvents();
    EXPECT_EQ(state.chosenId(), str("tv"));
}

TEST_F(CustomerDisplayScreenTest, TheGuestLanguageStoresItsCodeOrNone)
{
    CustomerDisplaySettings s;
    s.enabled = true;
    store(s);
    CustomerDisplaySettingsState &state = open();
    // Collects every selected chip instead of the first, so two chips selected at once would fail
    // the comparison.
    const auto selected = [&] {
        QStringList out;
        for (Chip *c : screen->findChildren<Chip *>(str("customerDisplayLanguage")))
            if (c->isVisibleTo(screen) && c->isSelected())
                out << c->label();
        return out;
    };
    EXPECT_EQ(selected(), QStringList{str("Same as till")});
    test::await(state.setLanguage(str("en")));
    EXPECT_EQ(stored().language, str("en"));
    QApplication::processEvents();
    EXPECT_EQ(selected(), QStringList{str("English")});
    // No language means the guest follows the till, so the stored value must become empty and not
    // the till's current code.
    test::await(state.setLanguage(std::nullopt));
    EXPECT_FALSE(stored().language);
}

TEST_F(CustomerDisplayScreenTest, QrCardsFollowTheActiveMethodsWithoutCash)
{
    CustomerDisplaySettings s;
    s.enabled = true;
    s.qrPaths.insert(str("uzum"), str("/old/uzum.png")); // no longer offered
    store(s);
    open();
    // The cards come from the methods on offer, not from the stored paths: uzum has a path but
    // gets no card.
    EXPECT_EQ(qrCards(), (QStringList{str("card_terminal"), str("payme"), str("click")}));
    // Opening the screen must not prune the path of a method that isn't offered.
    EXPECT_EQ(stored().qrPaths.value(str("uzum")), str("/old/uzum.png"));
}

TEST_F(CustomerDisplayScreenTest, ANewLogoIsStoredBeforeTheOldFileGoes)
{
    CustomerDisplaySettings s;
    s.enabled = true;
    store(s);
    CustomerDisplaySettingsState &state = open();
    plugins.filePicker->answers.push_back(picture("first.png"));
    test::await(state.pickLogo());
    ASSERT_TRUE(stored().logoPath);
    // A copy of the path, needed to find the old file once the settings point to the new one.
    const QString first = *stored().logoPath;
    EXPECT_TRUE(QFile::exists(first));

    // The old file is still there at the moment the new settings are stored.
    bool oldThereWhenStored = false;
    // Looks at the disk at the moment of the change signal. Deleting before storing would leave
    // the flag false, and the settings would for a while name a file that no longer exists.
    // Signals sent while the path is still the first one are ignored.
    QObject::connect(&state, &CustomerDisplaySettingsState::changed, screen, [&] {
        if (stored().logoPath && *stored().logoPath != first)
            oldThereWhenStored = QFile::exists(first);
    });
    plugins.filePicker->answers.push_back(picture("second.png"));
    test::await(state.pickLogo());
    EXPECT_TRUE(oldThereWhenStored);
    EXPECT_NE(stored().logoPath, first);
    EXPECT_FALSE(QFile::exists(first));

    // A cancelled picker changes nothing.
    const auto before = stored();
    // An empty answer stands for a cancelled picker.
    plugins.filePicker->answers.push_back(std::nullopt);
    test::await(state.pickLogo());
    EXPECT_EQ(stored(), before);
}

TEST_F(CustomerDisplayScreenTest, PromoImagesAppendInPickOrderAndUnreadableOnesAreSkipped)
{
    CustomerDisplaySettings s;
    s.enabled = true;
    s.promoPaths = {str("/kept/one.png")};
    store(s);
    CustomerDisplaySettingsState &state = open();
    QStringList toasts;
    state.setToast([&](const QString &t) { toasts << t; });
    // The missing file stands in the middle, so skipping it must not stop the pick or shift the
    // order. One kept path plus two copies makes three.
    plugins.filePicker->manyAnswers.push_back(
        {picture("a.png"), testRoot() + str("/missing.png"), picture("b.png", 41)});
    test::await(state.addPromos());
    ASSERT_EQ(stored().promoPaths.size(), 3);
    EXPECT_EQ(stored().promoPaths.first(), str("/kept/one.png"));
    // The copies keep the pick order: a's copy holds a's picture, b's holds b's.
    EXPECT_EQ(QImage(stored().promoPaths.at(1)).size(), QSize(40, 40));
    // 41 against 40 pixels is what tells b's copy from a's; equal sizes would let a swapped order
    // pass.
    EXPECT_EQ(QImage(stored().promoPaths.at(2)).size(), QSize(41, 41));
    EXPECT_TRUE(toasts.isEmpty());

    // None readable: nothing changes.
    const auto before = stored();
    plugins.filePicker->manyAnswers.push_back({testRoot() + str("/missing.png")});
    test::await(state.addPromos());
    EXPECT_EQ(stored(), before);
}

TEST_F(CustomerDisplayScreenTest, AnUnreadableQrImageSaysSoAndKeepsTheSettings)
{
    CustomerDisplaySettings s;
    s.enabled = true;
    store(s);
    CustomerDisplaySettingsState &state = open();
    QStringList toasts;
    state.setToast([&](const QString &t) { toasts << t; });
    // The file was never created, so copying it fails. With a single image nothing else could
    // succeed, so here the failure is reported, unlike a promo image skipped among readable ones.
    plugins.filePicker->answers.push_back(testRoot() + str("/missing.png"));
    test::await(state.pickQr(str("payme")));
    EXPECT_EQ(toasts, QStringList{str("Couldn't save the image")});
    EXPECT_TRUE(stored().qrPaths.isEmpty());
    plugins.filePicker->answers.push_back(picture("qr.png"));
    test::await(state.pickQr(str("payme")));
    EXPECT_TRUE(QFile::exists(stored().qrPaths.value(str("payme"))));
    // Taken before the removal, since afterwards the settings no longer hold the path and the file
    // check would have nothing to look for.
    const QString path = stored().qrPaths.value(str("payme"));
    test::await(state.removeQr(str("payme")));
    EXPECT_FALSE(stored().qrPaths.contains(str("payme")));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CustomerDisplayScreenTest, SwitchedOffOnlyTheSwitchAndItsNoteShow)
{
    // Default settings have the display switched off.
    store(CustomerDisplaySettings{});
    open();
    const QStringList off = screen->shownTexts();
    EXPECT_TRUE(off.contains(str("Show the customer display")));
    EXPECT_FALSE(off.contains(str("Monitor")));
    EXPECT_FALSE(off.contains(str("Guest language")));
    EXPECT_TRUE(qrCards().isEmpty());
    auto *toggle = screen->findChild<OfficeSwitchRow *>(str("customerDisplaySwitch"));
    ASSERT_NE(toggle, nullptr);
    // Clicks the real switch instead of calling the state, so there is no task to await; the test
    // waits until the controller has stored the change.
    toggle->click();
    ASSERT_TRUE(waitUntil([&] { return stored().enabled; }, std::chrono::seconds(5)));
    QApplication::processEvents();
    const QStringList on = screen->shownTexts();
    for (const char *text : {"Monitor", "Guest language", "Idle screen", "Payment QR"})
        EXPECT_TRUE(on.contains(str(text))) << text;
    // No multi-window plugin is registered in this test, unlike the next one, so the display is
    // enabled while its window stays closed.
    EXPECT_TRUE(on.contains(str("● Display window is closed")));
}

TEST_F(CustomerDisplayScreenTest, SwitchingOnOpensTheWindow)
{
    auto fake = std::make_unique<FakeMultiWindow>();
    // Kept because the registry takes ownership below; the pointer is good for as long as the
    // registry holds the plugin.
    FakeMultiWindow *multi = fake.get();
    plugins.registry.registerPlugin(std::move(fake));
    store(CustomerDisplaySettings{});
    CustomerDisplaySettingsState &state = open();
    test::await(state.setEnabled(true));
    EXPECT_TRUE(cd().hasWindow());
    // An exact list, so opening the window twice would fail as well.
    EXPECT_EQ(multi->created, QStringList{QString::fromLatin1(CustomerDisplay::WindowId)});
    QApplication::processEvents();
    EXPECT_TRUE(screen->shownTexts().contains(str("✔ Display window is open")));
}

TEST_F(CustomerDisplayScreenTest, WithoutTheSettingsPermissionTheScreenRefuses)
{
    struct Case
    {
        const char *label;
        RosterUser user;
        bool refused;
    };
    // The owner has no permissions listed and still gets in by role, while the cashier has a key,
    // but not the one for settings.
    const Case cases[] = {
        {"cashier", user("cashier", {str("order.pay")}), true},
        {"manager with the key", manager(), false},
        {"owner", user("owner"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh value also clears the language stored by an earlier case that was let in;
        // otherwise "uz" could be left over and hide a refusal.
        CustomerDisplaySettings s;
        s.enabled = true;
        store(s);
        CustomerDisplaySettingsState &state = open(c.user);
        // Comparing with the flag tests both directions: the error must be there for the cashier
        // and absent for the others.
        EXPECT_EQ(screen->findChild<OfficeLoadError *>() != nullptr, c.refused);
        EXPECT_EQ(screen->shownTexts().contains(str("Your role doesn't have access to settings")),
                  c.refused);
        // Nor does a change reach the controller.
        test::await(state.setLanguage(str("uz")));
        // The call goes straight to the state, past the widgets, so the state itself has to
        // refuse; hiding the controls wouldn't be enough.
        EXPECT_EQ(stored().language == str("uz"), !c.refused);
        store(CustomerDisplaySettings{});
    }
}

} // namespace
