// The guest board's settings editor against the in-process stand-in: what counts as a change, the
// "Saved" caption's time, the sync after saving the own board, what the save sends, the sound
// choice with its uploads and library, colours, the location choice and the link.

#include "api/api_test_fixture.h"

#include "i18n/pickup_board_l10n.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "pickup_board.h"
#include "pickup_board_settings.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// A text as itself, anything else as its JSON text.
QString plain(const boost::json::value &v)
{
    // Lets one string comparison serve every kind of setting: the text chime stays chime, the
    // number 7 becomes 7 and a JSON null becomes null.
    return v.is_string() ? json::qstr(v.get_string()) : json::toText(v);
}

const QString BoardRoute = str("/api/pos/:locationId/board");

// Stands in for the dialogs. Each question returns a preset field without suspending, so a test
// chooses the answer beforehand and reads the counters and lists afterwards.
class FakePrompts final : public BoardSettingsPrompts
{
public:
    QCoro::Task<bool> confirmNewLink() override
    {
        ++newLinkAsks;
        co_return confirm;
    }
    QCoro::Task<bool> confirmDiscard() override
    {
        ++discardAsks;
        co_return discard;
    }
    QCoro::Task<std::optional<QColor>> pickColor(QColor start) override
    {
        colorStarts << start;
        co_return color;
    }
    void toast(const QString &text, bool error) override
    {
        // The prefix keeps the error flag in the recorded text, so tests can tell a failure from a
        // plain message.
        toasts << (error ? str("error: ") : QString()) + text;
    }
    bool confirm = true;
    bool discard = false;
    // Left empty, it stands for a colour dialog closed without a choice.
    std::optional<QColor> color;
    int newLinkAsks = 0;
    int discardAsks = 0;
    QList<QColor> colorStarts;
    QStringList toasts;
};

// A timer without a clock: it notes the requested milliseconds and holds the callback until a test
// calls fire().
class FakeTimer final : public BoardTimer
{
public:
    void start(int ms, std::function<void()> done) override
    {
        starts << ms;
        m_done = std::move(done);
    }
    // Dropping the callback is what cancels the timer: a later fire() then does nothing and
    // active() is false.
    void stop() override { m_done = nullptr; }
    bool active() const { return bool(m_done); }
    void fire()
    {
        // The callback is taken out and the member cleared before the call. If the callback starts
        // the timer again, the new one is kept and not wiped afterwards. A moved-from
        // std::function has no promised state, hence the explicit clearing.
        auto done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done();
    }
    QList<int> starts;

private:
    std::function<void()> m_done;
};

class BoardSettingsScreenTest : public ApiFixture
{
protected:
    // Static, so that open() and show() can use it as a default argument. Without arguments the
    // user may both edit settings and choose among locations.
    static RosterUser manager(QStringList permissions
                              = {str("settings.manage"), str("locations.manage")})
    {
        RosterUser u;
        u.id = str("u-head");
        u.name = str("Sevara");
        u.role = str("manager");
        u.permissions = std::move(permissions);
        return u;
    }

    // Builds a new state, wires in the fakes and waits for the load. A second call destroys the
    // earlier state, so references from a previous open() and the old timer pointers must not be
    // used after it.
    BoardSettingsState &open(RosterUser user = manager())
    {
        state = std::make_unique<BoardSettingsState>(TovuApi(server.locationId()), user, prompts);
        auto saved = std::make_unique<FakeTimer>();
        auto flash = std::make_unique<FakeTimer>();
        // The plain pointers are taken before the timers are moved into the state, which owns them
        // from then on.
        savedTimer = saved.get();
        flashTimer = flash.get();
        state->setTimers(std::move(saved), std::move(flash));
        // Only counts the calls, which is enough to see whether a save asked for a sync.
        state->setSync([this]() -> QCoro::Task<> {
            ++syncs;
            co_return;
        });
        test::await(state->load());
        return *state;
    }

    // The own location's board. Other locations' boards are kept under "boards" by their id, as
    // the location test reads them.
    boost::json::object &storedBoard() { return officeState().at("board").as_object(); }
    boost::json::object &officeState() { return server.state().at("officeState").as_object(); }
    // Reads what the server holds, while setting() reads what is being edited. A missing key gives
    // a marker of its own, so it cannot be mistaken for a stored null, which reads as "null".
    QString stored(std::string_view key)
    {
        const auto &s = storedBoard().at("settings").as_object();
        const auto it = s.find(key);
        return it == s.end() ? str("<absent>") : plain(it->value());
    }
    // Needs a successful load first, since it looks into the settings without checking that there
    // are any.
    QString setting(std::string_view key) const
    {
        const auto it = state->settings()->find(key);
        return it == state->settings()->end() ? str("<absent>") : plain(it->value());
    }
    int requestsTo(const char *path)
    {
        int n = 0;
        // Compares only the end of the path and ignores the method: "/board" counts loads and
        // saves alike, but not "/board/sound".
        for (const auto &r : server.http().requests())
            if (r.path.endsWith(QString::fromLatin1(path)))
                ++n;
        return n;
    }
    // Writes a few header-like bytes, enough for an upload though not a playable sound. The file
    // is flushed and closed when f goes out of scope, before the caller can use the path.
    QString soundFile(const char *name)
    {
        const QString path = testRoot() + u'/' + QString::fromLatin1(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF....WAVEfmt ");
        return path;
    }

    // Shared with the state, so a test can change the answers and read the records while the state
    // is using them.
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::unique_ptr<BoardSettingsState> state;
    // Not owned: both point into the current state and are set anew by each open().
    FakeTimer *savedTimer = nullptr;
    FakeTimer *flashTimer = nullptr;
    int syncs = 0;
};

TEST_F(BoardSettingsScreenTest, ATitleTypedAndDeletedIsNoChangeOneTitleIs)
{
    BoardSettingsState &s = open();
    ASSERT_TRUE(s.settings());
    EXPECT_FALSE(s.dirty());
    const QString ready = s.text(BoardSettingsState::Text::Ready);
    s.setText(BoardSettingsState::Text::Ready, ready + str("!"));
    EXPECT_TRUE(s.dirty());
    // Typing the loaded title back clears the flag, so a change is judged by comparing with what
    // was loaded and not by whether something was typed.
    s.setText(BoardSettingsState::Text::Ready, ready);
    EXPECT_FALSE(s.dirty());
    s.setText(BoardSettingsState::Text::Cooking, str("Cooking"));
    EXPECT_TRUE(s.dirty());
    // The merged settings carry the typed title, the snapshot's settings part does not.
    EXPECT_EQ(plain(s.merged().at("cookingTitle")), str("Cooking"));
}

TEST_F(BoardSettingsScreenTest, SavedShowsForItsTimeAndASecondSaveRestartsIt)
{
    BoardSettingsState &s = open();
    test::await(s.save());
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(savedTimer->starts, QList<int>{1500});
    // The first timer has not been fired, so this save comes while the caption is still showing. A
    // second start must be recorded, and the caption lasts until that one runs out.
    test::await(s.save());
    EXPECT_TRUE(s.saved());
    EXPECT_EQ(savedTimer->starts, (QList<int>{1500, 1500}));
    EXPECT_TRUE(savedTimer->active());
    savedTimer->fire();
    EXPECT_FALSE(s.saved());
}

TEST_F(BoardSettingsScreenTest, SavingTheOwnLocationSyncsAnotherNot)
{
    BoardSettingsState &s = open();
    test::await(s.save());
    EXPECT_EQ(syncs, 1);
    // Nothing is unsaved after the save above, so the switch goes ahead although the fake would
    // decline to discard.
    test::await(s.switchLocation(str("loc-2")));
    ASSERT_EQ(s.editedLocationId(), str("loc-2"));
    s.setText(BoardSettingsState::Text::Ready, str("Bereit"));
    test::await(s.save());
    // Still the one sync from the first save: saving another location's board must not add to it.
    EXPECT_EQ(syncs, 1);
    // The other location's board took the title; the own one did not.
    EXPECT_EQ(plain(officeState().at("boards").at("loc-2").at("settings").at("readyTitle")),
              str("Bereit"));
    EXPECT_NE(stored("readyTitle"), str("Bereit"));
    const auto body = lastBody();
    // The id in the body is what directs the save to the other location; a save of the own board
    // leaves it out.
    EXPECT_EQ(plain(body.at("id")), str("loc-2"));
}

TEST_F(BoardSettingsScreenTest, TheSaveKeepsUnknownKeysAndTheLibrary)
{
    // A key the editor does not know, added before loading. It must come back in the save, or
    // saving here would erase a setting that something else wrote.
    storedBoard()["settings"].as_object()["futureKey"] = boost::json::object{{"a", 1}};
    BoardSettingsState &s = open();
    ASSERT_EQ(s.library().size(), 1);
    s.setText(BoardSettingsState::Text::Brand, str("Tovu"));
    test::await(s.save());
    const auto body = lastBody();
    const auto &sent = body.at("settings").as_object();
    // Compared as serialized text, so the nested value must return exactly, including the order of
    // its keys.
    EXPECT_EQ(boost::json::serialize(sent.at("futureKey")), R"({"a":1})");
    EXPECT_EQ(boost::json::serialize(sent.at("soundLibrary")),
              R"([{"name":"Gong","url":"/media/loc-1/sounds/gong.mp3"}])");
    EXPECT_EQ(plain(sent.at("brandText")), str("Tovu"));
    EXPECT_FALSE(body.contains("id")); // the own location
    EXPECT_FALSE(s.dirty());
}

TEST_F(BoardSettingsScreenTest, TheLibraryReadsOnlyEntriesWithATextUrl)
{
    // Five entries, of which three survive: the bare string and the one with a numeric url are
    // dropped, a missing name becomes empty and the numeric name 7 becomes the text 7. The order
    // is kept.
    storedBoard()["settings"].as_object()["soundLibrary"] = boost::json::parse(
        R"([{"name":"A","url":"/a.mp3"},"loose",{"name":"B","url":5},{"url":"/c.mp3"},
            {"name":7,"url":"/d.mp3"}])");
    BoardSettingsState &s = open();
    EXPECT_EQ(s.library(),
              (QList<BoardSound>{{str("A"), str("/a.mp3")},
                                 {QString(), str("/c.mp3")},
                                 {str("7"), str("/d.mp3")}}));
}

TEST_F(BoardSettingsScreenTest, OwnFileWithoutAnUploadOpensThePickerAndACancelKeepsTheSound)
{
    BoardSettingsState &s = open();
    const QString before = setting("sound");
    // An empty answer plays the part of a cancelled file dialog. Answers are queued, so each
    // opening of the picker needs one put in beforehand.
    plugins.filePicker->answers.push_back(std::nullopt);
    test::await(s.chooseSound(str("custom")));
    // Shows that the picker did open; without this the test would also pass if choosing "custom"
    // did nothing.
    EXPECT_EQ(plugins.filePicker->titles.size(), 1);
    EXPECT_EQ(setting("sound"), before);
    EXPECT_EQ(requestsTo("/board/sound"), 0);

    // A picked file uploads, becomes the sound and joins the library at its end.
    plugins.filePicker->answers.push_back(soundFile("ding.wav"));
    test::await(s.chooseSound(str("custom")));
    EXPECT_EQ(setting("sound"), str("custom")) << prompts->toasts.join(u'|').toStdString();
    const QList<BoardSound> library = s.library();
    ASSERT_EQ(library.size(), 2);
    EXPECT_EQ(library.last().name, str("ding.wav"));
    EXPECT_EQ(setting("soundUrl"), library.last().url);
    // Only the end is compared, because the library keeps a path while the player may be given a
    // full address.
    EXPECT_TRUE(plugins.audio->played.last().endsWith(library.last().url));
}

TEST_F(BoardSettingsScreenTest, ChoosingASoundPlaysIt)
{
    BoardSettingsState &s = open();
    test::await(s.chooseSound(str("fanfare")));
    EXPECT_EQ(setting("sound"), str("fanfare"));
    // Checked first because last() on an empty list is not allowed.
    ASSERT_FALSE(plugins.audio->played.isEmpty());
    EXPECT_TRUE(plugins.audio->played.last().contains(str("fanfare")));
}

TEST_F(BoardSettingsScreenTest, DeletingTheSelectedLibrarySoundFallsBackToTheChime)
{
    BoardSettingsState &s = open();
    const QString url = s.library().first().url;
    // Picking from the library sets two keys together, the kind of sound and its url, and the
    // deletion below has to undo both.
    s.pickLibrarySound(url);
    EXPECT_EQ(setting("sound"), str("custom"));
    EXPECT_EQ(setting("soundUrl"), url);
    const int before = server.http().requests().size();
    s.deleteLibrarySound(url);
    EXPECT_EQ(setting("sound"), str("chime"));
    // The url is set to a JSON null and not removed: a missing key would read as "<absent>".
    EXPECT_EQ(setting("soundUrl"), str("null"));
    EXPECT_TRUE(s.library().isEmpty());
    EXPECT_EQ(server.http().requests().size(), before); // the next save carries it
}

TEST_F(BoardSettingsScreenTest, ALowerCaseColourStaysAsStoredUntilOneIsPicked)
{
    storedBoard()["settings"].as_object()["background"] = "#f4f4f5";
    BoardSettingsState &s = open();
    EXPECT_EQ(setting("background"), str("#f4f4f5"));
    // A cancelled dialog must leave the text alone. Writing the start colour back would turn the
    // letters into capitals and count as a change.
    prompts->color.reset();
    test::await(s.pickColor(str("background")));
    EXPECT_EQ(setting("background"), str("#f4f4f5"));
    ASSERT_EQ(prompts->colorStarts.size(), 1);
    // The dialog starts at the stored colour, read correctly from its lower-case form.
    EXPECT_EQ(prompts->colorStarts.first(), QColor(0xF4, 0xF4, 0xF5));
    prompts->color = QColor(0xab, 0xcd, 0xef);
    test::await(s.pickColor(str("background")));
    // A picked colour is written with capital letters, so only a real choice changes the notation.
    EXPECT_EQ(setting("background"), str("#ABCDEF"));
    // A key with no colour starts the dialog at black.
    test::await(s.pickColor(str("unsetColour")));
    EXPECT_EQ(prompts->colorStarts.last(), QColor(Qt::black));
}

// Each case opens the editor anew against the same server and checks both the number of choices
// and whether the list was requested at all.
TEST_F(BoardSettingsScreenTest, TheLocationChoiceNeedsSeveralLocationsAndThePermission)
{
    struct Case
    {
        const char *label;
        QStringList permissions;
        const char *locations; // canned answer; nullptr: the stand-in's two
        int choices;
        bool asked;
    };
    const Case cases[] = {
        {"two locations, may manage",
         {str("settings.manage"), str("locations.manage")},
         nullptr,
         2,
         true},
        {"one location",
         {str("settings.manage"), str("locations.manage")},
         R"({"locations":[{"id":"loc-1","name":"Only"}]})",
         1,
         true},
        {"no locations.manage", {str("settings.manage")}, nullptr, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The server outlives the cases, so without this the previous case's request would be
        // counted in the next one.
        server.http().clearRequests();
        // Has to be in place before open(), which is where the list is fetched. The answer serves
        // one request, so it does not spill into the next case.
        if (c.locations)
            answerOnce(str("GET"), str("/api/pos/:locationId/locations"), 200, c.locations);
        BoardSettingsState &s = open(manager(c.permissions));
        EXPECT_EQ(s.locations().size(), c.choices);
        // Without the permission the list is not even requested, so its zero choices do not come
        // from an empty or refused answer.
        EXPECT_EQ(requestsTo("/locations") == 1, c.asked);
    }
}

TEST_F(BoardSettingsScreenTest, DecliningToDiscardKeepsTheLocationAndItsEdits)
{
    BoardSettingsState &s = open();
    s.setText(BoardSettingsState::Text::Ready, str("Edited"));
    prompts->discard = false;
    test::await(s.switchLocation(str("loc-2")));
    EXPECT_EQ(prompts->discardAsks, 1);
    // An empty id means the own location is being edited.
    EXPECT_FALSE(s.editedLocationId());
    EXPECT_EQ(s.text(BoardSettingsState::Text::Ready), str("Edited"));
    // The own location's id counts as no switch at all.
    test::await(s.switchLocation(server.locationId()));
    // The edits are still unsaved here, so an unchanged count shows that the own id is recognised
    // before the discard question is put.
    EXPECT_EQ(prompts->discardAsks, 1);
    prompts->discard = true;
    test::await(s.switchLocation(str("loc-2")));
    EXPECT_EQ(s.editedLocationId(), str("loc-2"));
    // Going ahead drops the edit: the title now comes from the other location's board and nothing
    // is unsaved.
    EXPECT_NE(s.text(BoardSettingsState::Text::Ready), str("Edited"));
    EXPECT_FALSE(s.dirty());
}

TEST_F(BoardSettingsScreenTest, TheLinkEndsAtTheBoardPathAndANewLinkRenewsIt)
{
    storedBoard()["token"] = "";
    BoardSettingsState &s = open();
    EXPECT_EQ(s.link(), server.baseUrl() + str("/board/"));
    s.setText(BoardSettingsState::Text::Brand, str("Unsaved"));
    prompts->confirm = false;
    test::await(s.rotate());
    // Declining the question sends nothing, so the count stays at the one request made by open().
    EXPECT_EQ(requestsTo("/board"), 1); // the load only
    prompts->confirm = true;
    test::await(s.rotate());
    EXPECT_FALSE(s.token().isEmpty());
    EXPECT_EQ(s.link(), server.baseUrl() + str("/board/") + s.token());
    EXPECT_EQ(prompts->toasts.last(), pickupBoardL(state.get()).newLinkReady);
    // The renewal carries no settings, so the unsaved brand text is not stored along with it.
    EXPECT_FALSE(lastBody().contains("settings"));
    // The renewal leaves the edits alone.
    EXPECT_TRUE(s.dirty());
}

TEST_F(BoardSettingsScreenTest, WithoutThePermissionNothingIsRequested)
{
    struct Case
    {
        const char *role;
        QStringList permissions;
    };
    // An owner without the key is refused too: the server checks the key alone.
    for (const Case &c : {Case{"owner", {}}, Case{"cashier", {str("locations.manage")}}}) {
        SCOPED_TRACE(c.role);
        server.http().clearRequests();
        RosterUser u = manager(c.permissions);
        u.role = QString::fromLatin1(c.role);
        BoardSettingsState &s = open(u);
        EXPECT_EQ(s.error(), pickupBoardL(state.get()).noSettingsAccess);
        // The refusal is decided before anything is sent, so the error text comes from the
        // program's own strings and not from an answer.
        EXPECT_TRUE(server.http().requests().isEmpty());
        EXPECT_FALSE(s.settings());
    }
}

TEST_F(BoardSettingsScreenTest, FailuresKeepTheEditsAndSayWhy)
{
    // A refused load shows its text; a retry loads.
    answerOnce(str("GET"), BoardRoute, 403, R"({"error":"Нет доступа"})");
    BoardSettingsState &s = open();
    EXPECT_EQ(s.error(), str("Нет доступа"));
    test::await(s.load());
    // A successful load has to clear the earlier error as well as bring the settings.
    EXPECT_FALSE(s.error());
    ASSERT_TRUE(s.settings());

    s.setText(BoardSettingsState::Text::Ready, str("Kept"));
    answerOnce(str("POST"), BoardRoute, 422, R"({"error":"Сбой"})");
    test::await(s.save());
    EXPECT_EQ(prompts->toasts.last(), str("error: Сбой"));
    EXPECT_EQ(s.text(BoardSettingsState::Text::Ready), str("Kept"));
    EXPECT_TRUE(s.dirty());
    EXPECT_FALSE(s.saved());
    // The sync belongs to a save that went through; a refused one must not start it.
    EXPECT_EQ(syncs, 0);

    const QString sound = setting("sound");
    // Fails one upload with an empty body, so the toast cannot take its text from the answer and
    // only its error mark is checked.
    server.http().setFault(str("POST"),
                           str("/api/pos/:locationId/board/sound"),
                           Fault{.status = 500, .body = QByteArray(), .times = 1});
    plugins.filePicker->answers.push_back(soundFile("fail.wav"));
    test::await(s.uploadSound());
    EXPECT_TRUE(prompts->toasts.last().startsWith(str("error: ")));
    EXPECT_EQ(setting("sound"), sound);
    EXPECT_EQ(s.library().size(), 1);
    // The flag must be cleared on the failing path too, or the editor would stay in its uploading
    // state.
    EXPECT_FALSE(s.uploading());
}

TEST_F(BoardSettingsScreenTest, TheCallOutFormatsThirtyFiveAndClearsAfterItsSeconds)
{
    // With the call-out switched off in the settings, showFlash() must still show it.
    storedBoard()["settings"].as_object()["flash"] = false;
    storedBoard()["settings"].as_object()["flashSeconds"] = 7;
    storedBoard()["settings"].as_object()["numberDigits"] = 4;
    BoardSettingsState &s = open();
    s.showFlash();
    // The sample number 35 is padded with zeros to the four digits set above, and the 7 seconds
    // reach the timer as 7000 milliseconds.
    EXPECT_EQ(s.flashNumber(), str("0035"));
    EXPECT_EQ(flashTimer->starts, QList<int>{7000});
    flashTimer->fire();
    EXPECT_FALSE(s.flashNumber());
}

// ---- the screen over the same state

class BoardSettingsScreenView : public BoardSettingsScreenTest
{
protected:
    // Builds the real screen, which has a state of its own: these tests go through
    // screen->state(), and the base's state, its fake timers and sync counter stay unused. Each
    // call destroys the screen shown before.
    PickupBoardSettingsScreen *show(int width = 1200, RosterUser user = manager())
    {
        screen = std::make_unique<PickupBoardSettingsScreen>(
            TovuApi(server.locationId()), user, prompts);
        screen->resize(width, 800);
        screen->show();
        waitUntil(
            [&] {
                // Either outcome ends the wait, since some tests expect the error view. Not being
                // busy is required as well, so that no request is still running.
                return (screen->state().settings() || screen->state().error())
                       && !screen->state().busy();
            },
            5s);
        // Lets the events posted by the load run, so that widgets built in response are there when
        // a test looks for them.
        QApplication::processEvents();
        return screen.get();
    }
    // Gives null when there is no child with both this name and this type, so callers check before
    // use.
    template<typename W>
    W *named(const char *name)
    {
        return screen->findChild<W *>(QString::fromLatin1(name));
    }
    std::unique_ptr<PickupBoardSettingsScreen> screen;
};

TEST_F(BoardSettingsScreenView, AChoiceOutsideItsOptionsShowsNoSelection)
{
    // The stored 5 is not among the choices offered, so the picker must show nothing rather than a
    // near value the board does not have.
    storedBoard()["settings"].as_object()["numberDigits"] = 5;
    storedBoard()["settings"].as_object()["background"] = "#f4f4f5";
    show();
    auto *digits = named<OfficeSearchPicker>("boardChoice_numberDigits");
    ASSERT_NE(digits, nullptr);
    EXPECT_TRUE(digits->isEmpty());
    auto *autoHide = named<OfficeSearchPicker>("boardChoice_autoHideMinutes");
    ASSERT_NE(autoHide, nullptr);
    EXPECT_FALSE(autoHide->isEmpty());
    auto *colour = named<QPushButton>("boardColor_background");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->text(), str("#f4f4f5"));
}

TEST_F(BoardSettingsScreenView, ThePreviewFollowsTypingAndTheLayoutFollowsTheWidth)
{
    show(1200);
    EXPECT_TRUE(screen->sideBySide());
    auto *ready = named<QWidget>("boardReadyTitle");
    ASSERT_NE(ready, nullptr);
    screen->state().setText(BoardSettingsState::Text::Ready, str("Заберите"));
    QApplication::processEvents();
    ASSERT_NE(screen->preview(), nullptr);
    // The title may be broken over several lines, so they are joined before comparing. The text
    // was set through the state, which shows that the preview follows the state.
    EXPECT_EQ(screen->preview()->layout().ready.titleLines.join(u' '), str("Заберите"));
    // The same screen is made narrower without a rebuild by the test, so the layout has to react
    // to the resize itself.
    screen->resize(700, 800);
    QApplication::processEvents();
    EXPECT_FALSE(screen->sideBySide());
}

TEST_F(BoardSettingsScreenView, TheErrorViewOffersARetryExceptForNoAccess)
{
    struct Case
    {
        const char *label;
        QStringList permissions;
        int status; // of the load; 0: answered
        bool retry;
    };
    // The first case is refused without a request and a retry could not help; the second is
    // refused by the server, which may answer differently next time.
    const Case cases[] = {
        {"no settings.manage", {str("locations.manage")}, 0, false},
        {"refused load", {str("settings.manage")}, 403, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        server.http().clearRequests();
        // Prepared before show(), because the screen starts loading at once.
        if (c.status)
            answerOnce(str("GET"), BoardRoute, c.status, R"({"error":"Нет доступа"})");
        show(1200, manager(c.permissions));
        auto *error = screen->findChild<OfficeLoadError *>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->retryButton() != nullptr, c.retry);
        // With no settings loaded there is nothing to save, so the button does not exist at all
        // while the error is shown.
        EXPECT_EQ(screen->saveButton(), nullptr);
        if (!c.retry) {
            EXPECT_TRUE(server.http().requests().isEmpty());
            continue;
        }
        EXPECT_EQ(error->message()->text(), str("Нет доступа"));
        error->retryButton()->click();
        // The canned refusal is used up by now, so the click leads to a normal load and the save
        // button appears with the settings.
        ASSERT_TRUE(waitUntil([&] { return screen->state().settings().has_value(); }, 5s));
        QApplication::processEvents();
        EXPECT_NE(screen->saveButton(), nullptr);
    }
}

} // namespace
