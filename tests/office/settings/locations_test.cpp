// The locations: the dialog's draft and the code's expiry without widgets; then the built screen
// against the in-process stand-in: saving trimmed fields, the unsaved-changes question, a refused
// delete that keeps the dialog, and the code for a new till.

#include "setup_fixture.h"
#include "widget_taps.h"

#include "i18n/locations_l10n.h"
#include "kit_widgets.h"
#include "locations_screen.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_report_kit.h"
#include "selectable_text.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::locations;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;
using tovu::standin::Fault;

namespace {

const QString LocationsRoute = QStringLiteral("/api/pos/:locationId/locations");
const QString PairingRoute = QStringLiteral("/api/pos/:locationId/pairing-code");

// The rules test hands these texts to validUntilLine itself, so its expected lines can be plain
// English literals.
const LocationsL &en()
{
    return locationsL(QStringLiteral("en"));
}

} // namespace

TEST(LocationsRules, TheDraftIsSentTrimmedAndSaveNeedsAName)
{
    // Only the trimmed name decides canSave: three spaces count as blank. An address of three
    // spaces does not block saving and is sent as an empty string, with its key still present.
    const struct
    {
        const char *name;
        const char *address;
        bool canSave;
        const char *fields;
    } cases[] = {
        {"", "", false, R"({"name":"","address":""})"},
        {"   ", "x", false, R"({"name":"","address":"x"})"},
        {"  Chilonzor  ",
         " Bunyodkor 12 ",
         true,
         R"({"name":"Chilonzor","address":"Bunyodkor 12"})"},
        {"Yunusabad", "   ", true, R"({"name":"Yunusabad","address":""})"},
    };
    for (const auto &c : cases) {
        const Draft d{qs(c.name), qs(c.address)};
        EXPECT_EQ(d.canSave(), c.canSave) << c.name;
        // Without an id the body holds just the two fields. Comparing the serialized text fixes
        // their order as well, name before address.
        EXPECT_EQ(json::toText(d.fields(std::nullopt)), qs(c.fields)) << c.name;
    }
    // An existing location's id travels in the same body as its fields.
    EXPECT_EQ(Draft{qs("a")}.fields(qs("loc-2")).at("id"), "loc-2");
    // Padding alone is no change.
    EXPECT_TRUE(sameValueTree((Draft{qs(" a "), qs("b ")}).snapshot(),
                              (Draft{qs("a"), qs(" b")}).snapshot()));
    // A name of the wrong JSON type, here the number 7, reads as an empty string instead of
    // failing.
    EXPECT_EQ(draftOf(record(R"({"id":"l","name":7})")).name, QString());
    EXPECT_EQ(draftOf(record(R"({"id":"l","name":"N","address":"A"})")).address, qs("A"));
}

TEST(LocationsRules, TheExpiryShowsAsLocalHourAndMinute)
{
    // Hours and minutes are padded to two digits, so 9:05 reads 09:05. An absent time and an
    // invalid QDateTime both give no line at all.
    const struct
    {
        std::optional<QDateTime> at;
        std::optional<QString> line;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 5), QTime(21, 7), Qt::LocalTime), qs("Valid until 21:07, once.")},
        {QDateTime(QDate(2026, 3, 5), QTime(9, 5), Qt::LocalTime), qs("Valid until 09:05, once.")},
        {std::nullopt, std::nullopt},
        {QDateTime(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(validUntilLine(en(), c.at), c.line);
    // A UTC time is shown in local time.
    const QDateTime utc(QDate(2026, 3, 5), QTime(16, 7), Qt::UTC);
    // The expected text is converted in the test too, so it holds in whatever time zone the
    // machine uses: at UTC+5 both sides read 21:07.
    EXPECT_EQ(expiryClock(utc), utc.toLocalTime().toString(qs("HH:mm")));
}

namespace {

// The default user holds the locations.manage key. An empty list gives a user without it, whatever
// the role says.
RosterUser manager(QStringList permissions = {qs("locations.manage")}, const char *role = "manager")
{
    return headManager(std::move(permissions), role);
}

// Helpers for the hosted screen. locationNamed() reads the rows the screen holds and stored()
// reads the server's own state, so a test can tell a change that was saved from one that has also
// reached the list.
class LocationsScreenTest : public HostedScreenTest
{
protected:
    // Returns once the first load is over and the widgets have settled. It waits for the Loaded
    // phase, so tests that expect an error view push their screen themselves. A timeout is
    // recorded as a failure, but the screen is still returned.
    LocationsScreen *open(RosterUser user = manager())
    {
        auto *screen = new LocationsScreen(TovuApi(server.locationId()), user, qs("Locations"));
        host->navigator()->pushPage(screen);
        EXPECT_TRUE(waitUntil([&] {
            return screen->list()->phase() == OfficeListState::Phase::Loaded
                   && !screen->list()->busy();
        }));
        settleWidgets();
        return screen;
    }

    // An empty object means that no row has this name. Calling at() on it would throw, so a lambda
    // that polls for a row checks empty() first.
    object locationNamed(LocationsScreen *screen, const char *name)
    {
        for (const object &row : screen->list()->rows())
            if (json::optionalString(row, "name") == qs(name))
                return row;
        return {};
    }

    // Reads the server's state afresh on each call, which lets it serve as a waitUntil condition.
    QList<object> stored()
    {
        QList<object> out;
        for (const auto &v : server.state().at("office").at("locations").as_array())
            out << v.as_object();
        return out;
    }

    // An empty string stands for no toast, so a test can wait for the text to become non-empty.
    QString toast() const
    {
        ToastWidget *t = host->toasts()->current();
        return t ? t->message() : QString();
    }

    // Opens the dialog of a stored location (none: a new one) and waits for it.
    LocationForm *openForm(LocationsScreen *screen, std::optional<object> location)
    {
        if (location)
            screen->list()->edit(screen->page(), *location);
        else
            screen->list()->create(screen->page());
        // A timeout here is only recorded, and the returned form is then null.
        EXPECT_TRUE(waitUntil([&] { return screen->form() != nullptr; }));
        settleWidgets();
        return screen->form();
    }
};

} // namespace

TEST_F(LocationsScreenTest, ABlankNameKeepsSaveOffAndAPaddedOneIsSentTrimmed)
{
    LocationsScreen *screen = open();
    const qsizetype before = stored().size();
    LocationForm *form = openForm(screen, std::nullopt);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->deleteButton(), nullptr) << "a new location has no delete";
    EXPECT_FALSE(form->saveButton()->isActionEnabled());
    form->nameField()->setText(qs("   "));
    EXPECT_FALSE(form->saveButton()->isActionEnabled());
    form->nameField()->setText(qs("  Chilonzor  "));
    form->addressField()->setText(qs(" Bunyodkor 1 "));
    ASSERT_TRUE(form->saveButton()->isActionEnabled());
    tapWidget(form->saveButton());
    // Waits for the server's copy and for the screen to go idle. The rows are awaited separately
    // at the end, because the list may catch up later than the save.
    ASSERT_TRUE(waitUntil([&] { return stored().size() == before + 1 && !screen->busy(); }));
    EXPECT_EQ(stored().last().at("name"), "Chilonzor");
    EXPECT_EQ(stored().last().at("address"), "Bunyodkor 1");
    EXPECT_TRUE(waitUntil([&] { return screen->list()->rows().size() == before + 1; }));
}

TEST_F(LocationsScreenTest, AClearedAddressIsSentEmptyAndTheRowLosesItsLine)
{
    LocationsScreen *screen = open();
    const object yunusabad = locationNamed(screen, "Cafe Tovu, Yunusabad");
    ASSERT_FALSE(yunusabad.empty());
    LocationForm *form = openForm(screen, yunusabad);
    form->addressField()->clear();
    tapWidget(form->saveButton());
    // Polls the screen's row and not stored(), so the wait also covers the list taking over the
    // saved value. The address key must still be there, holding an empty string.
    ASSERT_TRUE(waitUntil([&] {
        const object row = locationNamed(screen, "Cafe Tovu, Yunusabad");
        return !row.empty() && row.at("address") == "";
    }));
    settleWidgets();
    OfficeListModel *model = screen->page()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->text(r, 0) == qs("Cafe Tovu, Yunusabad")) {
            EXPECT_FALSE(model->hasSubline(r));
        }
}

TEST_F(LocationsScreenTest, CancelClosesAnUnchangedDialogAndAsksForAChangedOne)
{
    LocationsScreen *screen = open();
    const object yunusabad = locationNamed(screen, "Cafe Tovu, Yunusabad");
    LocationForm *form = openForm(screen, yunusabad);
    tapWidget(form->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return screen->form() == nullptr; }));
    EXPECT_EQ(host->navigator()->topModal(), nullptr);

    // The row copied at the start can be used again, since the first round saved nothing.
    form = openForm(screen, yunusabad);
    form->nameField()->setText(qs("Yunusabad 2"));
    tapWidget(form->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return host->inModal(qs("unsaved-stay")) != nullptr; }));
    tapWidget(host->inModal(qs("unsaved-stay")));
    settleWidgets();
    // Comparing the pointer shows that the very same dialog survived, not a new one filled in
    // again.
    ASSERT_EQ(screen->form(), form) << "stay keeps the dialog";
    EXPECT_EQ(form->nameField()->text(), qs("Yunusabad 2"));
    tapWidget(form->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return host->inModal(qs("unsaved-discard")) != nullptr; }));
    tapWidget(host->inModal(qs("unsaved-discard")));
    ASSERT_TRUE(waitUntil([&] { return screen->form() == nullptr; }));
    // The row is still found under its old name and with its old id, so the discarded text did not
    // reach the list.
    EXPECT_EQ(json::qstr(locationNamed(screen, "Cafe Tovu, Yunusabad").at("id").as_string()),
              json::qstr(yunusabad.at("id").as_string()));
}

TEST_F(LocationsScreenTest, ARefusedDeleteKeepsTheDialogAndItsFields)
{
    LocationsScreen *screen = open();
    // This till's own location is refused by the server.
    const object here = locationNamed(screen, "Cafe Tovu, Chilanzar");
    ASSERT_FALSE(here.empty()) << "the venue's location";
    LocationForm *form = openForm(screen, here);
    // Typed text that was never saved, so a dialog rebuilt from the stored row would be noticed
    // below.
    form->nameField()->setText(qs("Typed"));
    tapWidget(form->deleteButton());
    // Two modals must be open, the location's dialog and the confirmation above it. Searching only
    // the top one for the "Delete" label keeps the form's own delete button out of the search.
    ASSERT_TRUE(waitUntil([&] {
        return host->inModal<KitButton>() != nullptr && host->navigator()->modalCount() == 2;
    }));
    settleWidgets();
    KitButton *confirm = nullptr;
    for (KitButton *b : host->navigator()->topModal()->findChildren<KitButton *>())
        if (b->label() == qs("Delete"))
            confirm = b;
    ASSERT_NE(confirm, nullptr);
    tapWidget(confirm);
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    // The refusal text comes from the server and is shown as it was sent, although the screen's
    // own texts are English here.
    EXPECT_EQ(toast(), qs("Нельзя удалить текущую точку"));
    settleWidgets();
    ASSERT_EQ(screen->form(), form);
    EXPECT_EQ(form->nameField()->text(), qs("Typed"));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(LocationsScreenTest, TheCodeDialogShowsTheCodeAndItsExpiryOrNone)
{
    LocationsScreen *screen = open();
    const object yunusabad = locationNamed(screen, "Cafe Tovu, Yunusabad");
    // The dialog opens for all four answers; only the expiry line varies. Times are accepted with
    // or without milliseconds and, having no zone, are shown at the hour they name. A missing or
    // unreadable time leaves the line's widget out, so findChild returns null.
    const struct
    {
        const char *answer;
        const char *validUntil;
    } cases[] = {
        {R"({"code":"K7Q2M9","expiresAt":"2026-03-05T21:07:00"})", "Valid until 21:07, once."},
        {R"({"code":"K7Q2M9","expiresAt":"2026-03-05T09:05:00.000"})", "Valid until 09:05, once."},
        {R"({"code":"K7Q2M9"})", nullptr},
        {R"({"code":"K7Q2M9","expiresAt":"soon"})", nullptr},
    };
    for (const auto &c : cases) {
        answerOnce(qs("POST"), PairingRoute, 200, bytes(c.answer));
        // The task is not awaited here, because the test has to carry on while the dialog is open
        // in order to read and close it.
        screen->pairTill(yunusabad);
        ASSERT_TRUE(waitUntil([&] { return screen->codeDialog() != nullptr; })) << c.answer;
        settleWidgets();
        QWidget *dialog = screen->codeDialog();
        EXPECT_EQ(dialog->findChild<SelectableText *>(qs("pairingCode"))->text(), qs("K7Q2M9"));
        EXPECT_EQ(dialog->findChild<KitText *>(qs("pairingLocation"))->text(),
                  qs("Cafe Tovu, Yunusabad"));
        auto *valid = dialog->findChild<KitText *>(qs("pairingValidUntil"));
        if (c.validUntil) {
            ASSERT_NE(valid, nullptr) << c.answer;
            EXPECT_EQ(valid->text(), qs(c.validUntil));
        } else {
            EXPECT_EQ(valid, nullptr) << c.answer;
        }
        // The request path carries the id the API object was built with, so the location being
        // paired has to be named in the body.
        EXPECT_EQ(lastBody().at("targetLocationId"), yunusabad.at("id"));
        // The dialog must be gone before the next round. Otherwise codeDialog() would already be
        // non-null and the next wait would pass on the old dialog.
        tapWidget(dialog->findChild<KitButton *>(qs("pairingDone")));
        ASSERT_TRUE(waitUntil([&] { return screen->codeDialog() == nullptr; }));
        settleWidgets();
    }
}

TEST_F(LocationsScreenTest, AFailedCodeRequestShowsAToastAndNoDialog)
{
    LocationsScreen *screen = open();
    server.http().setFault(qs("POST"), PairingRoute, Fault{.status = 500, .times = 1});
    // Awaited to its end, so a null dialog below means that none was opened, not that the answer
    // is still on its way.
    await(screen->pairTill(locationNamed(screen, "Cafe Tovu, Yunusabad")));
    EXPECT_EQ(screen->codeDialog(), nullptr);
    EXPECT_EQ(host->navigator()->topModal(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return toast() == qs("No connection to the server"); }));
    EXPECT_FALSE(screen->busy());
}

TEST_F(LocationsScreenTest, WithoutTheKeyOrWithARefusedListTheErrorView)
{
    // The role is owner but the permission list is empty: the key decides about access, not the
    // role.
    auto *screen = new LocationsScreen(TovuApi(server.locationId()), manager({}, "owner"), qs("L"));
    host->navigator()->pushPage(screen);
    ASSERT_TRUE(
        waitUntil([&] { return screen->list()->phase() == OfficeListState::Phase::NoAccess; }));
    // The view's text may come from the list's error or, when that is empty, from its declaration,
    // and the test accepts either source.
    EXPECT_EQ(screen->list()->error().isEmpty() ? screen->list()->declaration().noAccessText
                                                : screen->list()->error(),
              qs("Your role doesn't have locations access"));
    host->navigator()->pop();

    // This user has the key, so the request is sent. A 403 from the server then ends in the Error
    // phase with the general connection text, not in NoAccess.
    server.http().setFault(qs("GET"), LocationsRoute, Fault{.status = 403, .times = 1});
    auto *refused = new LocationsScreen(TovuApi(server.locationId()), manager(), qs("L"));
    host->navigator()->pushPage(refused);
    ASSERT_TRUE(
        waitUntil([&] { return refused->list()->phase() == OfficeListState::Phase::Error; }));
    EXPECT_EQ(refused->list()->error(), qs("No connection to the server"));
}
