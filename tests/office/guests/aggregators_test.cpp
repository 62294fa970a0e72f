// The aggregators: no request and no Add without the settings right (an owner neither), the
// presets above the rows and what a preset or an edit sends, the dimmed hidden rows and their fee,
// the dialog's Save and its question, and a failed save that toasts and reopens as typed.

#include "office/bookings_fixture.h"

#include "aggregators_screen.h"
#include "api_json.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "unsaved_guard.h"

#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;

namespace {

// Drives the aggregators screen in a host window with its load, save and form steps replaced by
// lambdas from the fixture. Loads answer from one JSON string, forms from a queue of prepared
// results, and saves take their failures from another queue. Each save and each form opening is
// recorded, so a test can compare what the screen asked for with what it was handed. A test queues
// its answers first, then starts a create, an edit or a preset, and waits until the list stops
// working before it reads the records.
struct Sent
{
    std::optional<QString> id;
    std::optional<QString> preset;
    QString label;
    double fee;
    bool active;
};

class AggregatorsTest : public BookingsFixture
{
protected:
    // Builds a signed-in user with just these permissions and role and shows the screen for it.
    // The host window is opened once and reused, so a test can open several screens in turn as
    // long as it pops the previous one. The member screen points at the latest one only.
    AggregatorsScreen *open(QStringList permissions = {QStringLiteral("settings.manage")},
                            const char *role = "manager")
    {
        if (!host)
            openHost("en");
        RosterUser user;
        user.id = QStringLiteral("u-1");
        user.role = QString::fromUtf8(role);
        user.permissions = permissions;
        screen = new AggregatorsScreen(TovuApi(Loc), user);
        screen->setLoad([this] { return loadAnswer(); });
        screen->setSave([this](std::optional<QString> id,
                               std::optional<QString> preset,
                               QString label,
                               double fee,
                               bool active) {
            // Recorded before a failure is picked, so a refused save is in the list as well as an
            // accepted one. Each save then uses up one entry of failures; with none left the save
            // goes through.
            sent.push_back({id, preset, label, fee, active});
            std::optional<int> failure;
            if (!failures.empty()) {
                failure = failures.front();
                failures.pop_front();
            }
            return callAnswer(failure, gate);
        });
        screen->setForm(
            [this](QWidget *, AggregatorSource source, std::optional<AggregatorFields> typed) {
                return formAnswer(std::move(source), typed);
            });
        // Pushed only after the three stubs are set, so a load started by showing the screen
        // already goes to the stub and is counted.
        host->navigator()->pushPage(screen);
        QApplication::processEvents();
        return screen;
    }
    // Parses the answer afresh on every call, so a test changes what the next reload brings by
    // assigning a new string to it. The count goes up before parsing, so it tells how often the
    // screen asked.
    QCoro::Task<boost::json::object> loadAnswer()
    {
        ++fetches;
        co_return json::parse(answer.toStdString()).as_object();
    }
    // Stands in for the dialog. It notes what the form would have opened with, then hands back the
    // next queued result; an empty queue gives nullopt, the same as a dialog closed without
    // saving.
    QCoro::Task<std::optional<AggregatorFields>> formAnswer(AggregatorSource source,
                                                            std::optional<AggregatorFields> typed)
    {
        opened.push_back({std::move(source), typed});
        std::optional<AggregatorFields> out;
        if (!formAnswers.empty()) {
            out = formAnswers.front();
            formAnswers.pop_front();
        }
        co_return out;
    }
    // False after three seconds of a list still at work, so callers assert on it rather than read
    // half-loaded state.
    bool settled()
    {
        return waitUntil([this] { return !screen->list()->working(); }, 3s);
    }

    AggregatorsScreen *screen = nullptr;
    // One visible and one hidden row, one whole and one fractional fee. The second preset carries
    // no commissionPercent, so the screen must also cope with a preset that has no fee.
    QString answer = QStringLiteral(
        R"({"aggregators":[{"id":"a-1","label":"Wolt","commissionPercent":7.0,"active":true},
                           {"id":"a-2","label":"Yandex","commissionPercent":12.5,"active":false}],
            "presets":[{"key":"uzum","label":"Uzum Tezkor","commissionPercent":15},
                       {"key":"express","label":"Express24"}]})");
    std::vector<Sent> sent;
    // An entry of nullopt is a cancelled form. The entries are used in order, one for each
    // opening.
    std::deque<std::optional<AggregatorFields>> formAnswers;
    // The source the form was opened from, paired with the values typed before a failed save; the
    // second is nullopt on a first opening.
    std::vector<std::pair<AggregatorSource, std::optional<AggregatorFields>>> opened;
};

// The role alone opens nothing: the owner row has no permissions and is refused, while a manager
// with settings.manage gets in. A different right, such as reports.view, does not count either.
TEST_F(AggregatorsTest, WithoutTheSettingsRightNothingIsAskedAndNoAddShows)
{
    struct Case
    {
        QStringList permissions;
        const char *role;
        bool allowed;
    };
    const Case cases[] = {
        {{}, "owner", false},
        {{QStringLiteral("reports.view")}, "manager", false},
        {{QStringLiteral("settings.manage")}, "manager", true},
    };
    for (const Case &c : cases) {
        // The cases share one fixture, so the count starts again for each; otherwise the allowed
        // case would add to what came before.
        fetches = 0;
        open(c.permissions, c.role);
        ASSERT_TRUE(settled());
        settle();
        EXPECT_EQ(fetches, c.allowed ? 1 : 0) << c.role;
        EXPECT_EQ(screen->list()->phase() == OfficeListState::Phase::NoAccess, !c.allowed);
        // The button may be missing or merely hidden, and both count as no Add.
        const bool add
            = screen->page()->createButton() && screen->page()->createButton()->isVisible();
        EXPECT_EQ(add, c.allowed) << c.role;
        if (!c.allowed) {
            EXPECT_EQ(screen->list()->error(), QString()) << "no retry, only the no-access text";
        }
        // Takes this case's screen off the host before the next one is pushed on the same
        // navigator.
        host->navigator()->pop();
        settle();
    }
}

// The fee is written without a needless fraction: 7.0 becomes 7%, 12.5 stays 12.5%. The row with
// active false gets the subline and the dimming, the active one neither.
TEST_F(AggregatorsTest, RowsAreDimmedWhenHiddenAndShowTheirFee)
{
    open();
    ASSERT_TRUE(settled());
    settle();
    OfficeListModel *model = screen->page()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->trailing(0), QStringLiteral("fee 7%"));
    EXPECT_EQ(model->trailing(1), QStringLiteral("fee 12.5%"));
    EXPECT_EQ(model->subline(0), QString());
    EXPECT_EQ(model->subline(1), QStringLiteral("hidden on the till"));
    const OfficeListDeclaration &d = screen->list()->declaration();
    EXPECT_FALSE(d.dimmed(screen->list()->rows().at(0)));
    EXPECT_TRUE(d.dimmed(screen->list()->rows().at(1)));
    QList<KitButton *> presets;
    // findChildren also returns buttons that are hidden, so those not visible on the screen are
    // left out before counting.
    for (KitButton *b : screen->findChildren<KitButton *>(QStringLiteral("aggregatorPreset")))
        if (b->isVisibleTo(screen))
            presets << b;
    ASSERT_EQ(presets.size(), 2);
    EXPECT_TRUE(presets.first()->label().contains(QStringLiteral("Uzum Tezkor")));

    // This answer has no presets key at all, so the check covers a missing list: the rows go to
    // the empty phase and the preset buttons shown a moment ago must be gone.
    answer = QStringLiteral(R"({"aggregators":[]})");
    screen->list()->reload();
    ASSERT_TRUE(settled());
    settle();
    EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Empty);
    for (KitButton *b : screen->findChildren<KitButton *>(QStringLiteral("aggregatorPreset")))
        EXPECT_FALSE(b->isVisibleTo(screen)) << "no presets, no quick add";
}

// Three ways into the same form. A preset sends its key and no id, an edit sends the id and no
// key, and a plain create sends neither. The fee sent is the one from the form, not the one
// prefilled: the preset opens with 15, the form hands back 12,5 and 12.5 goes out.
TEST_F(AggregatorsTest, APresetPrefillsAndSendsItsKeyAnEditSendsItsIdOnly)
{
    open();
    ASSERT_TRUE(settled());
    struct Case
    {
        // Kept as a function because each start must run only after the records are cleared and
        // the form's answer is queued. The lambdas capture by reference, so preset has to be
        // declared before the table.
        std::function<void()> start;
        AggregatorFields answer;
        const char *name;
        const char *fee;
        std::optional<QString> id;
        std::optional<QString> preset;
        double sentFee;
    };
    const boost::json::object preset
        = json::parse(R"({"key":"uzum","label":"Uzum Tezkor","commissionPercent":15})").as_object();
    // The second case clears a fee of 7 and the third types 1.2.3, which is no number; both are
    // sent as 0 instead of stopping the save.
    const Case cases[] = {
        {[&] { screen->addFromPreset(preset); },
         {QStringLiteral("Uzum Tezkor"), QStringLiteral("12,5"), true},
         "Uzum Tezkor",
         "15",
         std::nullopt,
         QStringLiteral("uzum"),
         12.5},
        {[&] { screen->list()->edit(screen, screen->list()->rows().at(0)); },
         {QStringLiteral("Wolt"), QString(), false},
         "Wolt",
         "7",
         QStringLiteral("a-1"),
         std::nullopt,
         0},
        {[&] { screen->list()->create(screen); },
         {QStringLiteral("Own"), QStringLiteral("1.2.3"), true},
         "",
         "",
         std::nullopt,
         std::nullopt,
         0},
    };
    for (const Case &c : cases) {
        opened.clear();
        sent.clear();
        formAnswers = {c.answer};
        c.start();
        // Waits for the save and for the end of the work after it; the save alone would let the
        // next case start while this one is still running.
        ASSERT_TRUE(waitUntil([this] { return !sent.empty() && !screen->list()->working(); }, 3s));
        ASSERT_EQ(opened.size(), 1u);
        // Reads the prefill from the recorded source, since no real dialog is opened here.
        const AggregatorFields prefilled = opened[0].first.fields();
        EXPECT_EQ(prefilled.name, QString::fromUtf8(c.name));
        EXPECT_EQ(prefilled.fee, QString::fromUtf8(c.fee));
        EXPECT_EQ(sent[0].id, c.id) << c.name;
        EXPECT_EQ(sent[0].preset, c.preset) << c.name;
        EXPECT_DOUBLE_EQ(sent[0].fee, c.sentFee) << c.name;
        EXPECT_EQ(sent[0].active, c.answer.active);
    }
}

TEST_F(AggregatorsTest, TheDialogsSaveNeedsANameAndAChangeAsksOnCancel)
{
    openHost("en");
    const boost::json::object existing
        = json::parse(R"({"id":"a-1","label":"Wolt","commissionPercent":0})").as_object();
    struct Case
    {
        AggregatorSource source;
        const char *name;
        bool canSave;
        bool deletable;
        bool asks;
    };
    // Names are compared trimmed. Three spaces on a new form are no name and no change, so Save
    // stays off and nothing is asked. On the existing row a leading space alone is no change
    // either, yet Save stays on because a name is there.
    const Case cases[] = {
        {{}, "   ", false, false, false},
        {{}, " Wolt ", true, false, true},
        {{existing, std::nullopt}, "Wolt 2", true, true, true},
        {{existing, std::nullopt}, " Wolt", true, true, false},
    };
    for (const Case &c : cases) {
        auto *form = new AggregatorForm(c.source);
        host->navigator()->pushPage(form);
        settle();
        // Prefilling must not count as a change, so the guard is checked before anything is typed.
        EXPECT_FALSE(form->findChild<UnsavedGuard *>()->isDirty()) << "as opened";
        form->nameField()->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(form->saveButton()->isActionEnabled(), c.canSave) << c.name;
        EXPECT_EQ(form->fields().name, QString::fromUtf8(c.name).trimmed());
        EXPECT_EQ(form->deleteButton() != nullptr, c.deletable);
        EXPECT_EQ(form->findChild<UnsavedGuard *>()->isDirty(), c.asks) << "a changed form asks";
        host->navigator()->pop();
        settle();
    }
    // Needs a form of its own, since the loop above checks only the name. A stored 0 is shown as
    // an empty field, not as the digit.
    auto *form = new AggregatorForm({existing, std::nullopt});
    host->navigator()->pushPage(form);
    settle();
    EXPECT_EQ(form->feeField()->text(), QString()) << "a fee of 0 opens empty";
    host->navigator()->pop();
}

TEST_F(AggregatorsTest, AFailedSaveToastsReopensFilledAndKeepsTheList)
{
    open();
    ASSERT_TRUE(settled());
    const AggregatorFields typed{QStringLiteral("Own"), QStringLiteral("5"), true};
    // The first answer is the save that fails, the second cancels the reopened form. Without that
    // cancel the screen would have another form result to save.
    formAnswers = {typed, std::nullopt};
    failures = {400};
    screen->list()->create(screen);
    // The second opening is the sign that the failure was handled, so the wait counts openings and
    // not saves.
    ASSERT_TRUE(waitUntil([this] { return opened.size() == 2 && !screen->list()->working(); }, 3s));
    EXPECT_EQ(opened[1].second, typed) << "reopened with what was typed";
    EXPECT_TRUE(toasts().contains(QStringLiteral("Refused here")))
        << toasts().join(u'|').toStdString();
    EXPECT_EQ(screen->list()->rows().size(), 2);
    // The one fetch is the load on opening; a refused save must not reload, and the two rows stay
    // as they were.
    EXPECT_EQ(fetches, 1) << "nothing saved, nothing loaded again";
}

} // namespace
