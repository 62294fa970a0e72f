// The office list state without widgets: loading, loaded, empty and error (the server's refusal
// text against the screen's own no-connection text), search filtering, editors that reload, and
// deletes that ask first and keep the rows when they fail, and row switches that show their state
// at once and go back when their call fails.

#include "office_list_page.h"

#include "api_json.h"
#include "api_transport.h"

#include "printers.h"
#include "test_support.h"

#include <QSignalSpy>

#include <qcorotimer.h>

#include <gtest/gtest.h>

using namespace tovu;
using namespace Qt::StringLiterals;

namespace {

// Expected wherever a failure brings no server text that the list can show, such as ApiFailure or
// JsonFormatError. Comparing with it tells the screen's own wording apart from the text carried by
// ApiRejected.
const QString NoConnection = u"Нет связи с сервером"_s;

boost::json::object person(std::int64_t id, const char *name, const char *phone)
{
    return {{"id", id}, {"name", name}, {"phone", phone}};
}

// Tests rely on this order and content: row 0 is Ivan, row 1 Anna, row 2 Olga. The Cyrillic "Иван"
// and the Latin "Ivanova" look alike to a reader but share no characters, and the phones share
// "90" but differ in the last group. Changing a value here shifts the expectations of the search,
// filter, edit and delete tests.
boost::json::array staff()
{
    return {person(1, "Иван Петров", "+998 90 111"),
            person(2, "Анна Смирнова", "+998 90 222"),
            person(3, "Olga Ivanova", "+998 90 333")};
}

// Plays the server and the editor for the state under test. The callbacks read these fields at
// call time, so a test steers the next load, edit or delete by assigning a field, even after the
// state was built. GoogleTest makes a new fixture for each test, but cases looping inside one test
// share it and must reset what they depend on.
class ListStateTest : public ::testing::Test
{
protected:
    // Returns a new declaration by value, so a test can change its copy before building a state
    // from it. The lambdas capture the fixture, so the state must not outlive it; the tests keep
    // their states as locals.
    OfficeListDeclaration declaration()
    {
        OfficeListDeclaration d;
        d.title = u"Сотрудники"_s;
        d.noConnectionText = NoConnection;
        d.columns = {{u"Имя"_s, 2, Qt::AlignLeading, [](const boost::json::object &r) {
                          return json::requiredString(r, "name");
                      }}};
        // Name and phone stay separate values, which is what lets the search test demand that no
        // match spans the two.
        d.searchKey = [](const boost::json::object &r) {
            return QVariantList{json::requiredString(r, "name"), json::requiredString(r, "phone")};
        };
        d.load = [this]() -> QCoro::Task<boost::json::array> {
            // Counted before the failure check, so failed loads are included in the number.
            ++loads;
            if (loadFailure)
                std::rethrow_exception(loadFailure);
            // A copy: co_return of an lvalue moves from it.
            boost::json::array copy = served;
            co_return copy;
        };
        // Ignores the widget, so tests can pass nullptr. The returned flag stands for "the user
        // saved", and the state decides by it whether to reload.
        d.edit = [this](QWidget *, const boost::json::object &row) -> QCoro::Task<bool> {
            edited << json::requiredInt(row, "id");
            co_return editorSaved;
        };
        // Notes the id before it can fail, so an entry in removed means the call was made, not
        // that the row is gone. On success the row also leaves served, and the reload that follows
        // shows the shorter list.
        d.remove = [this](const boost::json::object &row) -> QCoro::Task<void> {
            removed << json::requiredInt(row, "id");
            if (removeFailure)
                std::rethrow_exception(removeFailure);
            // The server forgets the row.
            boost::json::array rest;
            // Rows are matched by id, not by position or full content. Each served entry must be
            // an object with an id here, so the malformed entries of the first-load test would not
            // suit a delete test.
            for (const auto &v : served)
                if (v.as_object().at("id") != row.at("id"))
                    rest.push_back(v);
            // Assigned after the loop, because changing served while iterating over it would
            // invalidate the iteration.
            served = rest;
            co_return;
        };
        return d;
    }
    // Keeps row order, so comparisons made through it check the order of the rows as well as which
    // ones are there.
    QStringList names(const QList<boost::json::object> &rows)
    {
        QStringList out;
        for (const auto &r : rows)
            out << json::requiredString(r, "name");
        return out;
    }

    boost::json::array served = staff();
    // Null means the load succeeds. It is tested before the rethrow because rethrowing a null
    // exception_ptr is undefined behaviour. The same holds for removeFailure.
    std::exception_ptr loadFailure;
    std::exception_ptr removeFailure;
    int loads = 0;
    bool editorSaved = false;
    QList<qint64> edited;
    QList<qint64> removed;
};

} // namespace

TEST_F(ListStateTest, FirstLoadEndsLoadedEmptyOrInError)
{
    // In the failing cases rows is 0 because nothing was shown before the failure. ApiRejected
    // without a text falls back to a message built from its status, so 409 gives "Ошибка сервера
    // (409)".
    const struct
    {
        const char *name;
        boost::json::array served;
        std::exception_ptr failure;
        OfficeListState::Phase phase;
        QString error;
        int rows;
    } cases[] = {
        {"rows", staff(), {}, OfficeListState::Phase::Loaded, {}, 3},
        {"empty", {}, {}, OfficeListState::Phase::Empty, {}, 0},
        // Entries that are not objects are skipped, not shown as blank rows.
        {"bad entries",
         {42, "x", person(7, "Ким", "1")},
         {},
         OfficeListState::Phase::Loaded,
         {},
         1},
        {"refused with text",
         {},
         std::make_exception_ptr(ApiRejected(403, u"Нет доступа к сотрудникам"_s)),
         OfficeListState::Phase::Error,
         u"Нет доступа к сотрудникам"_s,
         0},
        {"refused without text",
         {},
         std::make_exception_ptr(ApiRejected(409)),
         OfficeListState::Phase::Error,
         u"Ошибка сервера (409)"_s,
         0},
        {"no connection",
         {},
         std::make_exception_ptr(ApiFailure(u"connection refused"_s)),
         OfficeListState::Phase::Error,
         NoConnection,
         0},
        {"malformed answer",
         {},
         std::make_exception_ptr(JsonFormatError("not JSON")),
         OfficeListState::Phase::Error,
         NoConnection,
         0},
        // The server answered: the connection is not what failed.
        {"an answer over its cap",
         {},
         std::make_exception_ptr(ApiAnswerTooLarge(u"answer too large"_s)),
         OfficeListState::Phase::Error,
         u"Список слишком большой, чтобы его показать"_s,
         0},
    };
    for (const auto &c : cases) {
        served = c.served;
        loadFailure = c.failure;
        // A new state per case, since what is tested is the first load. Reusing one would carry
        // rows over, and a failed reload over shown rows behaves differently.
        OfficeListState state(declaration());
        EXPECT_EQ(state.phase(), OfficeListState::Phase::Loading) << c.name;
        QList<OfficeListState::Phase> seen;
        // Records the phase seen at each signal. The first must be Loading, so a view that redraws
        // on changed gets to show the loading state before the outcome.
        QObject::connect(&state, &OfficeListState::changed, &state, [&] { seen << state.phase(); });
        test::await(state.reload());
        EXPECT_EQ(state.phase(), c.phase) << c.name;
        EXPECT_EQ(state.error(), c.error) << c.name;
        EXPECT_EQ(state.rows().size(), c.rows) << c.name;
        EXPECT_FALSE(state.busy()) << c.name;
        // Asserted because first() needs a non-empty list.
        ASSERT_FALSE(seen.isEmpty()) << c.name;
        EXPECT_EQ(seen.first(), OfficeListState::Phase::Loading) << c.name;
    }
}

TEST_F(ListStateTest, RetryAfterErrorAndFailedReloadKeepsRows)
{
    // The first load fails while no rows are shown, so the failure becomes the Error phase and the
    // failed signal stays silent.
    loadFailure = std::make_exception_ptr(ApiFailure(u"timeout"_s));
    OfficeListState state(declaration());
    QSignalSpy failed(&state, &OfficeListState::failed);
    test::await(state.reload());
    ASSERT_EQ(state.phase(), OfficeListState::Phase::Error);
    EXPECT_EQ(failed.count(), 0); // the error view says it, not a toast

    loadFailure = {};
    test::await(state.reload());
    ASSERT_EQ(state.phase(), OfficeListState::Phase::Loaded);
    // A successful load also clears the text left by the earlier failure.
    EXPECT_EQ(state.error(), QString());

    // With rows shown a failure keeps them and goes to a toast.
    const struct
    {
        std::exception_ptr failure;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(ApiRejected(500, u"База недоступна"_s)), u"База недоступна"_s},
        {std::make_exception_ptr(ApiFailure(u"timeout"_s)), NoConnection},
    };
    // The cases go on with the same state, so each failure meets the three rows of the successful
    // load above.
    for (const auto &c : cases) {
        // Drops the previous case's emission, so the count of 1 and at(0) below belong to this
        // case.
        failed.clear();
        loadFailure = c.failure;
        test::await(state.reload());
        EXPECT_EQ(state.phase(), OfficeListState::Phase::Loaded);
        EXPECT_EQ(state.rows().size(), 3);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), c.message);
    }
}

TEST_F(ListStateTest, SearchIsCaseInsensitiveOverEveryKey)
{
    OfficeListState state(declaration());
    test::await(state.reload());
    // Each row exercises one matching rule. "  ПЕТРОВ " needs trimming and Cyrillic case folding;
    // "ан" finds Иван and Анна but not the Latin Ivanova, while "IVAN" finds just Olga Ivanova.
    // The last three would match if values were glued together: "111ан" would join the end of
    // Ivan's phone to the start of Anna's name.
    const struct
    {
        QString filter;
        QStringList names;
    } cases[] = {
        {u""_s, {u"Иван Петров"_s, u"Анна Смирнова"_s, u"Olga Ivanova"_s}},
        {u"  ПЕТРОВ "_s, {u"Иван Петров"_s}},
        {u"ан"_s, {u"Иван Петров"_s, u"Анна Смирнова"_s}},
        {u"IVAN"_s, {u"Olga Ivanova"_s}},
        {u"90 222"_s, {u"Анна Смирнова"_s}},
        {u"90"_s, {u"Иван Петров"_s, u"Анна Смирнова"_s, u"Olga Ivanova"_s}},
        {u"Борис"_s, {}},
        // Each value on its own: a text across a name and a phone, or across two rows, is none.
        {u"ова+998"_s, {}},
        {u"ova+9"_s, {}},
        {u"111ан"_s, {}},
    };
    for (const auto &c : cases) {
        state.setFilter(c.filter);
        EXPECT_EQ(names(state.visibleRows()), c.names) << c.filter.toStdString();
        // Rows are loaded throughout, so an empty result here means the filter hid them all, which
        // noMatches reports apart from the Empty phase.
        EXPECT_EQ(state.noMatches(), c.names.isEmpty()) << c.filter.toStdString();
    }
    // The filter survives a reload.
    state.setFilter(u"анна"_s);
    test::await(state.reload());
    EXPECT_EQ(names(state.visibleRows()), QStringList{u"Анна Смирнова"_s});
}

TEST_F(ListStateTest, EditorReloadsOnlyAfterASave)
{
    OfficeListState state(declaration());
    test::await(state.reload());
    ASSERT_EQ(loads, 1);
    // A copy, so it stays usable after a reload replaces the state's rows.
    const boost::json::object anna = state.rows().at(1);
    editorSaved = false;
    test::await(state.edit(nullptr, anna));
    // The editor was opened but reported no save, so the count stays at the initial load.
    EXPECT_EQ(loads, 1);
    editorSaved = true;
    // Added on the server side alone; the state can learn of the fourth row just by reloading.
    served.emplace_back(person(4, "Новый", "4"));
    test::await(state.edit(nullptr, anna));
    EXPECT_EQ(loads, 2);
    // Both calls reached the editor with Anna's id, so the difference in loads comes from the save
    // flag and not from a skipped editor.
    EXPECT_EQ(edited, (QList<qint64>{2, 2}));
    EXPECT_EQ(state.rows().size(), 4);
}

TEST_F(ListStateTest, DeleteAsksFirstThenReloads)
{
    OfficeListState state(declaration());
    test::await(state.reload());
    const boost::json::object ivan = state.rows().at(0);

    // Without a question nothing is deleted.
    test::await(state.remove(ivan));
    EXPECT_TRUE(removed.isEmpty());

    QList<qint64> asked;
    bool answer = false;
    // Captures answer by reference, so changing the variable later changes the reply without
    // setting the question again.
    state.setConfirm([&](const boost::json::object &row) -> QCoro::Task<bool> {
        asked << json::requiredInt(row, "id");
        co_return answer;
    });
    // Declined: the question was asked about row 1, but neither the delete call nor a reload
    // follows.
    test::await(state.remove(ivan));
    EXPECT_EQ(asked, QList<qint64>{1});
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(loads, 1);

    answer = true;
    test::await(state.remove(ivan));
    EXPECT_EQ(removed, QList<qint64>{1});
    // One load from the start plus one after the confirmed delete; the declined attempt added
    // none.
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(names(state.rows()), (QStringList{u"Анна Смирнова"_s, u"Olga Ivanova"_s}));

    // The last row goes: the list is empty now.
    test::await(state.remove(state.rows().at(0)));
    // Position 0 is read again after the previous delete has reloaded the list, so the first call
    // removes Anna and this one Olga.
    test::await(state.remove(state.rows().at(0)));
    EXPECT_EQ(state.phase(), OfficeListState::Phase::Empty);
}

TEST_F(ListStateTest, FailedDeleteKeepsRowsAndReports)
{
    const struct
    {
        std::exception_ptr failure;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(ApiRejected(409, u"У поставщика есть закупки"_s)),
         u"У поставщика есть закупки"_s},
        {std::make_exception_ptr(ApiFailure(u"connection refused"_s)), NoConnection},
    };
    for (const auto &c : cases) {
        // The counter outlives the case's state. Without the reset the second case would see 2
        // loads instead of 1.
        loads = 0;
        removeFailure = c.failure;
        OfficeListState state(declaration());
        // Agrees at once. Without a question the state would not reach the failing delete at all.
        state.setConfirm([](const boost::json::object &) -> QCoro::Task<bool> { co_return true; });
        QSignalSpy failed(&state, &OfficeListState::failed);
        test::await(state.reload());
        test::await(state.remove(state.rows().at(2)));
        EXPECT_EQ(state.phase(), OfficeListState::Phase::Loaded);
        EXPECT_EQ(state.rows().size(), 3);
        // Just the initial load: a failed delete does not reload, and the rows stay as they were.
        EXPECT_EQ(loads, 1);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), c.message);
    }
}

// The access gate: without access nothing is requested and no retry can request it.
TEST_F(ListStateTest, WithoutAccessNothingIsLoaded)
{
    // An empty allowed function means the list has no gate, so it loads as if access were granted.
    // Two reloads give two loads in the open cases and none in the refused one.
    const struct
    {
        const char *name;
        std::function<bool()> allowed;
        OfficeListState::Phase phase;
        int loads;
    } cases[] = {
        {"no gate", {}, OfficeListState::Phase::Loaded, 2},
        {"allowed", [] { return true; }, OfficeListState::Phase::Loaded, 2},
        {"refused", [] { return false; }, OfficeListState::Phase::NoAccess, 0},
    };
    for (const auto &c : cases) {
        loads = 0;
        OfficeListDeclaration d = declaration();
        d.allowed = c.allowed;
        d.noAccessText = u"У вашей роли нет доступа к сотрудникам"_s;
        OfficeListState state(d);
        test::await(state.reload());
        test::await(state.reload()); // a retry
        EXPECT_EQ(state.phase(), c.phase) << c.name;
        EXPECT_EQ(loads, c.loads) << c.name;
        // Rows are present exactly in the cases where something was loaded.
        EXPECT_EQ(state.rows().isEmpty(), c.loads == 0) << c.name;
    }
}

// A failed reload over shown rows: a toast by default, the error view when the list asks for it.
TEST_F(ListStateTest, FailedReloadShowsTheErrorViewWhenAsked)
{
    const struct
    {
        bool errorView;
        OfficeListState::Phase phase;
        QString error;
        int toasts;
    } cases[] = {
        {false, OfficeListState::Phase::Loaded, QString(), 1},
        {true, OfficeListState::Phase::Error, NoConnection, 0},
    };
    for (const auto &c : cases) {
        // The previous case leaves its failure set. Unless it is cleared, the first reload below
        // would fail and there would be no shown rows to test against.
        loadFailure = {};
        OfficeListDeclaration d = declaration();
        d.errorViewOnFailedReload = c.errorView;
        OfficeListState state(d);
        QSignalSpy failed(&state, &OfficeListState::failed);
        test::await(state.reload());
        ASSERT_EQ(state.phase(), OfficeListState::Phase::Loaded);
        loadFailure = std::make_exception_ptr(ApiFailure(u"timeout"_s));
        test::await(state.reload());
        EXPECT_EQ(state.phase(), c.phase) << c.errorView;
        EXPECT_EQ(state.error(), c.error) << c.errorView;
        // The failure is told in one place per case: either the failed signal fires or the error
        // view carries the text, not both.
        EXPECT_EQ(failed.count(), c.toasts) << c.errorView;
    }
}

// The declared filter narrows the rows together with the search text: a row shows when both
// accept it.
TEST_F(ListStateTest, FilterOptionAndSearchMustBothAccept)
{
    OfficeListDeclaration d = declaration();
    // The position in this list is the number filterAccepts receives: 0 takes all rows, 1 the
    // Cyrillic names, 2 the Latin ones.
    d.filterOptions = [] {
        return QStringList{u"Все"_s, u"Кириллица"_s, u"Латиница"_s};
    };
    d.filterAccepts = [](const boost::json::object &r, int option) {
        // Judges by the first character, so the name must not be empty. "Olga" starts with 0x4F,
        // below 0x80, and counts as Latin; "Иван" starts with 0x418 and does not.
        const bool latin = json::requiredString(r, "name").front().unicode() < 0x80;
        return option == 0 || (option == 1 ? !latin : latin);
    };
    // In "latin and a cyrillic phone" the text 111 matches Ivan's phone, but option 2 rejects his
    // name, so nothing is left and noMatches is true.
    const struct
    {
        const char *name;
        int option;
        QString search;
        QStringList shown;
        bool noMatches;
    } cases[] = {
        {"all", 0, {}, {u"Иван Петров"_s, u"Анна Смирнова"_s, u"Olga Ivanova"_s}, false},
        {"cyrillic", 1, {}, {u"Иван Петров"_s, u"Анна Смирнова"_s}, false},
        {"latin", 2, {}, {u"Olga Ivanova"_s}, false},
        {"cyrillic and phone", 1, u"222"_s, {u"Анна Смирнова"_s}, false},
        {"latin and a cyrillic phone", 2, u"111"_s, {}, true},
        {"all and phone", 0, u"333"_s, {u"Olga Ivanova"_s}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OfficeListState state(d);
        test::await(state.reload());
        EXPECT_EQ(state.filterOption(), 0);
        // Attached after the load so that its signals are not counted.
        QSignalSpy changed(&state, &OfficeListState::changed);
        state.setFilterOption(c.option);
        // Choosing the option already set emits nothing. The check comes before setFilter so that
        // a signal from the search text cannot blur the count.
        EXPECT_EQ(changed.size(), c.option == 0 ? 0 : 1);
        state.setFilter(c.search);
        EXPECT_EQ(names(state.visibleRows()), c.shown);
        EXPECT_EQ(state.noMatches(), c.noMatches);
    }
}

// A load with side data hands it over with the rows; a failed reload keeps both, a closed access
// drops both.
TEST_F(ListStateTest, SideDataComesWithTheRows)
{
    boost::json::object side{{"total", 3}};
    bool open = true;
    OfficeListDeclaration d = declaration();
    // The plain loader is removed, so the rows can come from loadWithSide alone.
    d.load = {};
    d.loadWithSide = [&]() -> QCoro::Task<OfficeListLoaded> {
        ++loads;
        if (loadFailure)
            std::rethrow_exception(loadFailure);
        OfficeListLoaded loaded{served, side};
        co_return loaded;
    };
    // Read by reference at each reload, which lets a case close the access between its first and
    // second load.
    d.allowed = [&open] {
        return open;
    };
    // The side here is what the second load would bring. An empty one that arrives replaces the
    // old total, giving 0. When the load fails, 9 never arrives and the 3 from the first load
    // stays.
    const struct
    {
        const char *name;
        boost::json::object side;
        bool fails;
        bool open;
        std::int64_t total; // 0: no side data
        int rows;
    } cases[] = {
        {"new side", {{"total", 5}}, false, true, 5, 3},
        {"empty side", {}, false, true, 0, 3},
        {"failed reload keeps it", {{"total", 9}}, true, true, 3, 3},
        {"no access drops it", {{"total", 9}}, false, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what the previous case changed, so each first load succeeds with a total of 3.
        side = {{"total", 3}};
        loadFailure = {};
        open = true;
        OfficeListState state(d);
        test::await(state.reload());
        ASSERT_EQ(state.side(), (boost::json::object{{"total", 3}}));
        side = c.side;
        // Not one of the Api exception types, yet it must still count as a failed load that keeps
        // the rows and side data.
        if (c.fails)
            loadFailure = std::make_exception_ptr(std::runtime_error("down"));
        open = c.open;
        test::await(state.reload());
        const boost::json::value *total = state.side().if_contains("total");
        EXPECT_EQ(total ? total->as_int64() : 0, c.total);
        EXPECT_EQ(state.rows().size(), c.rows);
    }
}

// A row's switch shows the asked state at once and keeps it when the call succeeds; a failure puts
// it back and reports the server's text or the screen's own; a row without a switch, a busy one or
// an unchanged state sends nothing; a load meanwhile shows what it brought.
TEST_F(ListStateTest, SwitchesShowTheirStateAtOnceAndGoBackOnFailure)
{
    // One row that is on, one that is off and one without the field, which therefore has no
    // switch.
    served = {{{"id", 1}, {"name", "Иван Петров"}, {"phone", "1"}, {"active", true}},
              {{"id", 2}, {"name", "Анна Смирнова"}, {"phone", "2"}, {"active", false}},
              {{"id", 3}, {"name", "Olga Ivanova"}, {"phone", "3"}}};
    OfficeListDeclaration d = declaration();
    // These locals are captured by reference in the switch callbacks and are declared before the
    // state, so they outlive it.
    QList<std::pair<qint64, bool>> sent;
    std::exception_ptr toggleFailure;
    bool hold = false;
    d.rowSwitch = OfficeListSwitch{[](const boost::json::object &r) -> std::optional<bool> {
                                       if (const boost::json::value *v = r.if_contains("active"))
                                           return v->as_bool();
                                       return std::nullopt;
                                   },
                                   [&](const boost::json::object &r, bool on) -> QCoro::Task<void> {
                                       // Recorded before the wait, so the test can see that the
                                       // call was made while it is still held.
                                       sent << std::pair(json::requiredInt(r, "id"), on);
                                       // Keeps the call unfinished while the event loop goes on
                                       // running. The test must set hold to false before awaiting
                                       // this call to its end, or the wait would not finish.
                                       while (hold)
                                           co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                                       // Checked after the wait, so the outcome is decided when
                                       // the call is released.
                                       if (toggleFailure)
                                           std::rethrow_exception(toggleFailure);
                                   },
                                   {},
                                   {}};
    OfficeListState state(d);
    test::await(state.reload());
    QSignalSpy failed(&state, &OfficeListState::failed);
    QSignalSpy changed(&state, &OfficeListState::switchChanged);
    EXPECT_EQ(state.switchOn(0), true);
    EXPECT_EQ(state.switchOn(2), std::nullopt);
    // A position past the last row answers like a row without a switch.
    EXPECT_EQ(state.switchOn(3), std::nullopt);

    // Nothing to send: no switch, or the state it has.
    test::await(state.toggle(2, true));
    test::await(state.toggle(0, true));
    EXPECT_TRUE(sent.isEmpty());

    const struct
    {
        const char *name;
        std::exception_ptr failure;
        bool kept;
        QString message;
    } cases[] = {
        {"accepted", {}, true, {}},
        {"refused", std::make_exception_ptr(ApiRejected(403, u"Нет прав"_s)), false, u"Нет прав"_s},
        {"no connection", std::make_exception_ptr(ApiFailure(u"timeout"_s)), false, NoConnection},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        failed.clear();
        changed.clear();
        toggleFailure = c.failure;
        // Read anew because row 1 carries over between cases: the accepted case turns it from off
        // to on, so the two failing ones start from on, ask for off and end at on again.
        const bool was = *state.switchOn(1);
        hold = true;
        // Kept without awaiting, so the state can be examined while the call is in progress.
        QCoro::Task<void> running = state.toggle(1, !was);
        // Shown at once, and busy: a second turn sends nothing.
        EXPECT_EQ(state.switchOn(1), !was);
        EXPECT_TRUE(state.switchBusy(1));
        // Asks for the old state, which differs from the one shown, so it is the busy check and
        // not the unchanged-state check that must stop it.
        test::await(state.toggle(1, was));
        EXPECT_EQ(sent.size(), 1);
        hold = false;
        test::await(std::move(running));
        EXPECT_FALSE(state.switchBusy(1));
        EXPECT_EQ(state.switchOn(1), c.kept ? !was : was);
        // One signal when the asked state appears and one when the call ends, whether it is kept
        // or put back. The ignored second turn emits none.
        EXPECT_EQ(changed.count(), 2);
        ASSERT_EQ(failed.count(), c.message.isEmpty() ? 0 : 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(failed.at(0).at(0).toString(), c.message);
        }
    }

    // A load while the call runs tells the state; the call's failure is still reported.
    toggleFailure = std::make_exception_ptr(ApiFailure(u"timeout"_s));
    failed.clear();
    hold = true;
    // Row 0 is on, so the call asks for off. The served data still says on, and that is what the
    // reload must bring back while the call is held.
    const bool before = *state.switchOn(0);
    QCoro::Task<void> running = state.toggle(0, !before);
    test::await(state.reload());
    EXPECT_EQ(state.switchOn(0), true); // as served
    // The reload also ends the busy mark, although the held call has not returned.
    EXPECT_FALSE(state.switchBusy(0));
    hold = false;
    test::await(std::move(running));
    // The late failure leaves the loaded state in place, and the one report below shows that it
    // was not swallowed.
    EXPECT_EQ(state.switchOn(0), true);
    EXPECT_EQ(failed.count(), 1);
}
