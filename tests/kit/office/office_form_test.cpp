// The office form: value-tree comparison, the form state's dirty check, validation and payload,
// and the unsaved-changes guard on a page (stay, discard, save, a change edited back).

#include "office_form.h"

#include "api_json.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "theme.h"

#include "printers.h"
#include "screen_host.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace tovu;
using namespace Qt::StringLiterals;

namespace {

// Builds the record used as loaded form data. Equal arguments give equal trees, so a test can make
// two records that differ in a single value.
QVariantMap discount(QString name, int value)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("kind"), QStringLiteral("percent")},
            {QStringLiteral("value"), value},
            {QStringLiteral("isActive"), true}};
}

// The form values live in the fixture and not in the page, so they can be changed behind the
// page's back and still be read after it has closed. Each test starts from the loaded record
// Staff, 10.
class GuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = std::make_unique<test::ScreenHost>(test::ScreenHost::Options{.size = {1100, 760}});
        navigator = screen->navigator();
        // A plain widget goes in first, so the form is not the bottom page, which a navigator
        // refuses to pop.
        screen->show(new QWidget);
        state.load(discount(QStringLiteral("Staff"), 10));
    }
    // The screen must go before the other members. The page's callbacks use `state`, which is
    // declared after `screen` and would otherwise be destroyed first.
    void TearDown() override { screen.reset(); }

    // Wires a page to the fixture's state. The name edit takes its text from the state only once,
    // here, so the state has to be loaded before the call.
    OfficeFormPage *pushPage(bool withSave)
    {
        OfficeFormPageOptions o;
        o.title = QStringLiteral("Скидка");
        // Called whenever the current values are needed, so it reads the state afresh. This is how
        // the page learns of changes that a test makes directly in the state.
        o.snapshot = [this] {
            return state.snapshot();
        };
        o.saveLabel = QStringLiteral("Сохранить");
        auto *nameEdit = new QLineEdit(state.text(QStringLiteral("name")));
        // Changes flow one way, from the field to the state. A test that sets the state directly
        // does not alter the text in the field.
        QObject::connect(nameEdit, &QLineEdit::textChanged, nameEdit, [this](const QString &t) {
            state.setValue(QStringLiteral("name"), t);
        });
        o.body = new OfficeFormColumns({new OfficeField(QStringLiteral("Название"), nameEdit)},
                                       {},
                                       QStringLiteral("Основное"));
        // Without this callback the page has a disabled save button, and its question offers no
        // save answer.
        if (withSave)
            o.onSave = [this]() -> QCoro::Task<void> {
                ++saves;
                // Two baselines have to move together after a save: the state's own, and the
                // guard's, which knows the form only through snapshots. With only the first moved,
                // the guard would still compare against the old values. A failed save moves
                // neither, so the form stays changed. `page` is read when the save runs, after it
                // has been assigned below.
                if (saveSucceeds)
                    state.markSaved(), UnsavedGuard::rebase(page->guard());
                co_return;
            };
        page = new OfficeFormPage(o);
        navigator->pushPage(page);
        QApplication::processEvents();
        return page;
    }
    // Starts Back and answers the question with `button` (empty: expect no question).
    void backAnswering(const QString &button)
    {
        page->back();
        if (button.isEmpty())
            return;
        // The question opens from a coroutine, so it may not be there yet when back() returns.
        ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() != nullptr; }));
        auto *b = navigator->topModal()->findChild<PressInk *>(button);
        ASSERT_NE(b, nullptr) << button.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Tells whether the form is still among the navigator's pages, including when a question
    // covers it.
    bool pageShown() { return navigator->contains(page); }

    // Declared before the screen so that it exists when the screen is built and outlives it.
    test::FakePlugins plugins;
    std::unique_ptr<test::ScreenHost> screen;
    Navigator *navigator = nullptr;
    // Clears itself when the page is deleted on leaving, so later checks never hold a dangling
    // pointer.
    QPointer<OfficeFormPage> page;
    OfficeFormState state;
    int saves = 0;
    bool saveSucceeds = true;
};

} // namespace

TEST(ValueTree, Comparison)
{
    const QVariantList ab{1, 2}, ba{2, 1};
    // The kind of map and the order of its keys do not matter, while the order of a list does.
    // Differences are found inside nested values too. A key holding a null value is not the same
    // as a missing key, and a list never equals a map keyed "0" and "1".
    const struct
    {
        QVariant a, b;
        bool same;
    } cases[] = {
        {QVariant(discount(u"A"_s, 1)), QVariant(discount(u"A"_s, 1)), true},
        {QVariant(QVariantMap{{u"x"_s, 1}, {u"y"_s, 2}}),
         QVariant(QVariantHash{{u"y"_s, 2}, {u"x"_s, 1}}),
         true},
        {QVariant(ab), QVariant(ba), false},
        {QVariant(QVariantList{QVariant(discount(u"A"_s, 1))}),
         QVariant(QVariantList{QVariant(discount(u"A"_s, 2))}),
         false},
        {QVariant(QVariantMap{{u"x"_s, 1}}),
         QVariant(QVariantMap{{u"x"_s, 1}, {u"y"_s, QVariant()}}),
         false},
        {QVariant(ab), QVariant(QVariantMap{{u"0"_s, 1}, {u"1"_s, 2}}), false},
        {QVariant(QStringLiteral("a")), QVariant(QStringLiteral("a")), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sameValueTree(c.a, c.b), c.same) << c.a.toString().toStdString();
}

TEST(OfficeFormStateTest, DirtyValidationAndPayload)
{
    OfficeFormState s;
    s.load(discount(QStringLiteral("Staff"), 10));
    s.addRule(QStringLiteral("name"),
              OfficeFormState::required(QStringLiteral("Введите название")));
    s.addRule(QStringLiteral("value"),
              OfficeFormState::required(QStringLiteral("Введите значение")));
    // A field can carry several rules, and the message shown is that of the first one to fail, in
    // the order they were added. An empty value therefore asks for input and does not complain
    // about the minimum.
    s.addRule(QStringLiteral("value"),
              OfficeFormState::wholeNumberAtLeast(1, QStringLiteral("Не меньше 1")));
    EXPECT_FALSE(s.isDirty());
    EXPECT_TRUE(s.isValid());

    // Blanks alone count as empty for a required field.
    s.setValue(QStringLiteral("name"), QStringLiteral("   "));
    // "0" is filled in, so it passes the first rule and fails the second, which wants at least 1.
    s.setValue(QStringLiteral("value"), QStringLiteral("0"));
    EXPECT_TRUE(s.isDirty());
    const auto messages = s.validate();
    EXPECT_EQ(messages.value(QStringLiteral("name")), QStringLiteral("Введите название"));
    EXPECT_EQ(messages.value(QStringLiteral("value")), QStringLiteral("Не меньше 1"));
    s.setValue(QStringLiteral("value"), QString());
    EXPECT_EQ(s.messageFor(QStringLiteral("value")), QStringLiteral("Введите значение"));
    // Text that is not a number gets the same message as a number that is too small.
    s.setValue(QStringLiteral("value"), QStringLiteral("abc"));
    EXPECT_EQ(s.messageFor(QStringLiteral("value")), QStringLiteral("Не меньше 1"));

    s.setValue(QStringLiteral("name"), QStringLiteral("Staff"));
    s.setValue(QStringLiteral("value"), 10);
    EXPECT_FALSE(s.isDirty()) << "edited back to the loaded values";

    // The payload trims the blanks around text, inner keys come out in alphabetical order, and 10
    // stays a number and does not become a string.
    s.setValue(QStringLiteral("name"), QStringLiteral("  Персонал "));
    EXPECT_EQ(json::serialize(s.payload()),
              R"({"isActive":true,"kind":"percent","name":"Персонал","value":10})");
}

TEST_F(GuardTest, CleanFormLeavesAtOnce)
{
    pushPage(true);
    backAnswering({});
    EXPECT_TRUE(test::waitUntil([&] { return !pageShown(); }));
    EXPECT_EQ(navigator->modalCount(), 0);
}

TEST_F(GuardTest, ChangeEditedBackCountsAsUnchanged)
{
    // The guard compares values and keeps no "was edited" mark: Staff, Other, Staff ends where it
    // began, so Back asks nothing.
    pushPage(true);
    state.setValue(QStringLiteral("name"), QStringLiteral("Other"));
    state.setValue(QStringLiteral("name"), QStringLiteral("Staff"));
    backAnswering({});
    EXPECT_TRUE(test::waitUntil([&] { return !pageShown(); }));
}

TEST_F(GuardTest, StayKeepsThePageAndASecondBackIsIgnoredWhileAsking)
{
    pushPage(true);
    state.setValue(QStringLiteral("name"), QStringLiteral("Other"));
    page->back();
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() != nullptr; }));
    EXPECT_TRUE(page->guard()->isAsking());
    // The second Back arrives while the first still waits for its answer. It must neither stack
    // another question nor close the page, so the modal count stays at 1.
    page->back();
    QApplication::processEvents();
    EXPECT_EQ(navigator->modalCount(), 1);
    QTest::mouseClick(navigator->topModal()->findChild<PressInk *>(QStringLiteral("unsaved-stay")),
                      Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return navigator->modalCount() == 0; }));
    QApplication::processEvents();
    // Checked after the events have run, so a late pop from either Back would show here.
    EXPECT_TRUE(pageShown());
    EXPECT_FALSE(page->guard()->isAsking());
    EXPECT_EQ(saves, 0);
}

TEST_F(GuardTest, DiscardLeavesWithoutSaving)
{
    pushPage(true);
    state.setValue(QStringLiteral("name"), QStringLiteral("Other"));
    backAnswering(QStringLiteral("unsaved-discard"));
    EXPECT_TRUE(test::waitUntil([&] { return !pageShown(); }));
    EXPECT_EQ(saves, 0);
}

// Choosing to save is not enough to leave: the guard looks at the form again after the callback,
// and a callback that left it changed keeps the page open.
TEST_F(GuardTest, SaveLeavesOnlyWhenTheSaveMadeTheFormClean)
{
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        saves = 0;
        saveSucceeds = succeeds;
        // Both passes share one fixture, and the first leaves 15 as the saved value. Reloading
        // before the push lets the new page start clean at 10, so that 15 is a change again.
        state.load(discount(QStringLiteral("Staff"), 10));
        pushPage(true);
        state.setValue(QStringLiteral("value"), 15);
        backAnswering(QStringLiteral("unsaved-save"));
        ASSERT_TRUE(test::waitUntil([&] { return saves == 1 && navigator->modalCount() == 0; }));
        QApplication::processEvents();
        if (succeeds) {
            EXPECT_TRUE(test::waitUntil([&] { return !pageShown(); }));
        } else {
            EXPECT_TRUE(pageShown());
            // A plain pop skips the guard, so the page that is still changed closes without
            // another question.
            navigator->pop();
        }
    }
}

TEST_F(GuardTest, WithoutSaveOnlyStayAndLeaveAreOffered)
{
    pushPage(false);
    // The button is still there, only disabled, whereas the delete button is not created at all
    // when no delete action is given.
    EXPECT_FALSE(page->saveButton()->isButtonEnabled());
    EXPECT_EQ(page->deleteButton(), nullptr);
    state.setValue(QStringLiteral("name"), QStringLiteral("Other"));
    page->back();
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() != nullptr; }));
    EXPECT_EQ(navigator->topModal()->findChild<PressInk *>(QStringLiteral("unsaved-save")),
              nullptr);
    EXPECT_NE(navigator->topModal()->findChild<PressInk *>(QStringLiteral("unsaved-discard")),
              nullptr);
    QApplication::processEvents();
    QDir().mkpath(test::artifactsDir());
    navigator->grab().save(test::artifactsDir() + QStringLiteral("/unsaved_question.png"));
    QTest::mouseClick(
        navigator->topModal()->findChild<PressInk *>(QStringLiteral("unsaved-discard")),
        Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !pageShown(); }));
}

TEST_F(GuardTest, NavigatorBackGoesThroughTheGuardToo)
{
    pushPage(true);
    state.setValue(QStringLiteral("name"), QStringLiteral("Other"));
    // Starts as true, so the false checked below can only have come from maybePop().
    bool popped = true;
    bool done = false;
    // The lambda is a temporary that is gone while its coroutine still waits, so it captures
    // nothing and takes everything as parameters. The two flags are references to locals, which
    // stay valid because the test waits for `done`.
    [](Navigator *nav, bool &popped, bool &done) -> QCoro::Task<void> {
        popped = co_await nav->maybePop();
        done = true;
    }(navigator, popped, done);
    ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() != nullptr; }));
    QTest::mouseClick(navigator->topModal()->findChild<PressInk *>(QStringLiteral("unsaved-stay")),
                      Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(popped);
    EXPECT_TRUE(pageShown());
    // A pop made directly by code is not guarded.
    EXPECT_TRUE(navigator->pop());
}

TEST(OfficeFormRender, SampleFormPage)
{
    test::FakePlugins plugins;
    Navigator nav;
    nav.resize(1100, 700);
    nav.setRoot(new QWidget);
    OfficeFormPageOptions o;
    o.title = QStringLiteral("Блюдо");
    // The snapshot always gives the same empty value, so this page never counts as changed.
    o.snapshot = [] {
        return QVariant();
    };
    o.saveLabel = QStringLiteral("Сохранить");
    o.deleteLabel = QStringLiteral("Удалить");
    o.onDelete = [] {
    };
    auto *nameEdit = new QLineEdit(QStringLiteral("Плов"));
    auto *name = new OfficeField(QStringLiteral("Название"), nameEdit);
    name->setError(QStringLiteral("Введите название"));
    const OfficeOptions kinds{{QStringLiteral("dish"), QStringLiteral("Блюдо")},
                              {QStringLiteral("good"), QStringLiteral("Товар")}};
    o.body = new OfficeFormColumns(
        {name,
         new OfficeField(QStringLiteral("Тип"), officeSegments({}, kinds, QStringLiteral("dish")))},
        {new OfficeField(
            QStringLiteral("Категория"),
            new OfficeSearchPicker(std::nullopt, kinds, {}, QStringLiteral("Выберите")))},
        QStringLiteral("Основное"),
        QStringLiteral("Склад"));
    auto *page = new OfficeFormPage(o);
    nav.pushPage(page);
    nav.show();
    QApplication::processEvents();
    auto *columns = page->findChild<OfficeFormColumns *>();
    ASSERT_NE(columns, nullptr);
    // The layout follows the width: two columns in a window of 1100, one after the same page is
    // narrowed to 700 below.
    EXPECT_TRUE(columns->isTwoColumns());
    QDir().mkpath(test::artifactsDir());
    const QImage shot = nav.grab().toImage();
    shot.save(test::artifactsDir() + QStringLiteral("/office_form_page.png"));
    // The body's inputs take the office look: a dark field with light text, not a bare white box.
    const QPoint inField
        = nameEdit->mapTo(&nav, QPoint(nameEdit->width() - 12, nameEdit->height() / 2));
    // The sampled point lies 12 pixels in from the right edge at half height, clear of the short
    // text, so it shows the background. On qGray's scale of 0 to 255 a white box would give 255,
    // far above the limit of 90.
    EXPECT_LT(qGray(shot.pixel(inField)), 90) << QColor(shot.pixel(inField)).name().toStdString();
    EXPECT_EQ(nameEdit->palette().color(QPalette::Text), rgba(palette::OfficeText));
    EXPECT_GE(nameEdit->height(), 52);
    nav.resize(700, 700);
    QApplication::processEvents();
    EXPECT_FALSE(columns->isTwoColumns());
}
