// Centred modals, the yes/no question and the office dialog pieces.

#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "virtual_keyboard.h"

#include "printers.h"
#include "screen_host.h"
#include "test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

using test::Pending;

// Runs each modal over a real page in a 1000 x 700 host; the size and position checks below are
// computed from those numbers. Opening a modal returns a task, which Pending holds until the test
// closes the modal and waits for the answer.
class ModalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = std::make_unique<test::ScreenHost>(test::ScreenHost::Options{.size = {1000, 700}});
        navigator = screen->navigator();
        root = new QWidget;
        auto *l = new QVBoxLayout(root);
        field = new QLineEdit(root);
        l->addWidget(field);
        l->addStretch(1);
        screen->show(root);
    }
    // The host goes while the fake plugins still exist. The plain pointers below belong to its
    // screen and must not be used after this.
    void TearDown() override { screen.reset(); }
    // Searches only the topmost modal layer, so a widget of the same name on the page is not
    // found. Null means that no modal is open, or that nothing there has this name and type.
    template<typename W = QWidget>
    W *inModal(const QString &name) const
    {
        QWidget *layer = navigator->topModal();
        return layer ? layer->findChild<W *>(name) : nullptr;
    }
    test::FakePlugins plugins;
    std::unique_ptr<test::ScreenHost> screen;
    Navigator *navigator = nullptr;
    QWidget *root = nullptr;
    QLineEdit *field = nullptr;
};

TEST_F(ModalTest, ConfirmationAnswersTrueOnlyForTheConfirmButton)
{
    enum class Answer { Confirm, Cancel, Close, Barrier, Escape };
    const std::pair<Answer, bool> cases[] = {{Answer::Confirm, true},
                                             {Answer::Cancel, false},
                                             {Answer::Close, false},
                                             {Answer::Barrier, false},
                                             {Answer::Escape, false}};
    // Every way out is tried on a newly opened question, because each of them closes it.
    for (const auto &[answer, expected] : cases) {
        Pending<bool> asked(confirmAction(root,
                                          QStringLiteral("Удалить"),
                                          QStringLiteral("Удалить заказ?"),
                                          QStringLiteral("Заказ")));
        // The modal is already counted right after the call, so it opens before the task first
        // suspends.
        ASSERT_EQ(navigator->modalCount(), 1);
        // The card needs its layout before the clicks, which aim at the centre of a button or at a
        // point outside the card.
        QApplication::processEvents();
        switch (answer) {
        case Answer::Confirm:
            QTest::mouseClick(inModal(QStringLiteral("tovuConfirmOk")), Qt::LeftButton);
            break;
        case Answer::Cancel:
            QTest::mouseClick(inModal(QStringLiteral("tovuConfirmCancel")), Qt::LeftButton);
            break;
        case Answer::Close:
            QTest::mouseClick(inModal(QStringLiteral("tovuModalClose")), Qt::LeftButton);
            break;
        case Answer::Barrier:
            // The card is centred and keeps clear of the window's edges, so (5, 5) lands on the
            // layer around it and not on the card.
            QTest::mouseClick(navigator->topModal(), Qt::LeftButton, {}, QPoint(5, 5));
            break;
        case Answer::Escape:
            QTest::keyClick(navigator->topModal(), Qt::Key_Escape);
            break;
        }
        // The value is filled in only when the task has finished, so it may be read only after
        // wait() has succeeded.
        ASSERT_TRUE(asked.wait()) << int(answer);
        EXPECT_EQ(*asked.value, expected) << int(answer);
        EXPECT_EQ(navigator->modalCount(), 0);
    }
}

TEST_F(ModalTest, ConfirmationLooksFollowDangerAndLight)
{
    struct Case
    {
        bool danger, light;
        QRgb cancelFill, cancelText, confirmFill, card, message;
    };
    // Danger changes only the confirm button's fill. Light changes the cancel button, the card and
    // the message text and leaves the confirm fill as it is.
    const Case cases[] = {
        {false, false, 0x57787880, 0xFFFFFFFF, 0xFF0071E3, 0xFF232326, 0xFFFFFFFF},
        {true, false, 0x57787880, 0xFFFFFFFF, 0xFFB3261E, 0xFF232326, 0xFFFFFFFF},
        {false, true, 0xFFEDEDF0, 0xFF1C1C1E, 0xFF0071E3, 0xFF2C2C2E, 0xFFF2F2F7},
    };
    for (const Case &c : cases) {
        ConfirmOptions options;
        options.danger = c.danger;
        options.light = c.light;
        Pending<bool> asked(confirmAction(root,
                                          QStringLiteral("Да"),
                                          QStringLiteral("Точно?"),
                                          QStringLiteral("Вопрос"),
                                          options));
        auto *cancel = inModal<KitButton>(QStringLiteral("tovuConfirmCancel"));
        auto *confirm = inModal<KitButton>(QStringLiteral("tovuConfirmOk"));
        auto *message = inModal<KitText>(QStringLiteral("tovuConfirmMessage"));
        ASSERT_TRUE(cancel && confirm && message);
        EXPECT_EQ(cancel->look().fill, rgba(c.cancelFill));
        EXPECT_EQ(cancel->look().text, rgba(c.cancelText));
        EXPECT_EQ(confirm->look().fill, rgba(c.confirmFill));
        EXPECT_EQ(confirm->look().text, rgba(0xFFFFFFFF));
        // The table holds the opaque colour; the message is drawn with 85 % of its opacity.
        EXPECT_EQ(message->color(), withOpacity(rgba(c.message), 0.85));
        EXPECT_EQ(cancel->label(), QStringLiteral("Отмена"));
        EXPECT_GE(cancel->height(), 60);
        EXPECT_EQ(cancel->width(), confirm->width());
        // The card has the look's colour.
        QWidget *card = inModal(QStringLiteral("tovuModalCard"));
        // The sampled pixel lies in the middle of the card's top strip, 4 px down, clear of the
        // rounded corners where the background would show through.
        const QImage shot = card->grab().toImage();
        EXPECT_EQ(shot.pixel(card->width() / 2, 4), c.card)
            << std::hex << shot.pixel(card->width() / 2, 4);
        // Popping without a result also ends the question, and waiting lets its task finish before
        // the next pass opens another one.
        navigator->pop();
        ASSERT_TRUE(asked.wait());
    }
}

TEST_F(ModalTest, ConfirmationWithAnEmptyMessageStillShowsItsButtons)
{
    screen->setLanguage(QStringLiteral("en"));
    Pending<bool> asked(confirmAction(root, QStringLiteral("OK"), QString(), QStringLiteral("Q")));
    QApplication::processEvents();
    auto *message = inModal<KitText>(QStringLiteral("tovuConfirmMessage"));
    auto *cancel = inModal<KitButton>(QStringLiteral("tovuConfirmCancel"));
    ASSERT_TRUE(message && cancel);
    EXPECT_EQ(cancel->label(), QStringLiteral("Cancel"));
    EXPECT_GT(message->height(), 0);
    // The two widgets may have different parents, so both are mapped to the navigator first. The
    // button's top must be at least 20 px under the message's bottom edge, even with no text.
    EXPECT_GE(cancel->mapTo(navigator, QPoint()).y(),
              message->mapTo(navigator, QPoint(0, message->height())).y() + 20);
    EXPECT_TRUE(cancel->isVisible());
    navigator->pop();
    ASSERT_TRUE(asked.wait());
}

TEST_F(ModalTest, OpeningAModalTakesTheFocusAndTheKeyboardAway)
{
    // The field may already have the focus, and setting it again would then be no change. Dropping
    // it first makes sure the later setFocus() is a real focus change, after the keyboard has
    // loaded.
    field->clearFocus();
    test::await(VirtualKeyboard::instance()->load());
    field->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    ASSERT_TRUE(VirtualKeyboard::instance()->visible());
    Pending<std::any> modal(showCenteredModalAny(
        root, [](QWidget *) { return new QWidget; }, 320));
    // Checked with no event processing after opening, so the focus and the keyboard must be gone
    // by the time the call returns.
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(VirtualKeyboard::instance()->visible());
    // The page under the modal cannot take the focus back.
    field->setFocus();
    EXPECT_FALSE(field->hasFocus());
    navigator->pop();
    ASSERT_TRUE(modal.wait());
}

TEST_F(ModalTest, ContentClosesTheModalWithItsValue)
{
    // A guarded pointer turns null if the widget is deleted, so the checks below never touch a
    // dead widget.
    QPointer<QWidget> content;
    Pending<std::optional<QString>> picked(showCenteredModal<QString>(
        root,
        [&content](QWidget *) {
            content = new QWidget;
            return content.data();
        },
        420));
    // The builder runs during the call itself, so the content exists before the task is waited
    // for.
    ASSERT_TRUE(content);
    EXPECT_TRUE(isInPopupRoute(content));
    EXPECT_FALSE(isInPopupRoute(root));
    // The modal to close is found from a widget inside it. The value is a QString, the type the
    // modal was opened for, and arrives wrapped in an optional.
    EXPECT_TRUE(closeModalWith(content.data(), QStringLiteral("Капучино")));
    ASSERT_TRUE(picked.wait());
    EXPECT_EQ(*picked.value, std::optional<QString>(QStringLiteral("Капучино")));
    // A modal without a title has no header and no close button.
    Pending<std::any> plain(showCenteredModalAny(
        root, [](QWidget *) { return new QWidget; }, 320));
    EXPECT_EQ(inModal(QStringLiteral("tovuModalClose")), nullptr);
    navigator->pop();
    ASSERT_TRUE(plain.wait());
}

TEST_F(ModalTest, CardKeepsItsWidthAndHeightLimits)
{
    // Tall content: cut to the height factor of the window.
    Pending<std::any> tall(showCenteredModalAny(
        root,
        [](QWidget *) {
            auto *w = new QWidget;
            // Far more than the window's 700 px, so the height limit decides the card's height and
            // not the content.
            w->setMinimumHeight(2000);
            return w;
        },
        560));
    QWidget *card = inModal(QStringLiteral("tovuModalCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), 560);
    // 700 * 0.85 = 595 px; the width is the requested 560, which leaves (1000 - 560) / 2 = 220 px
    // on each side.
    EXPECT_EQ(card->height(), int(700 * 0.85));
    EXPECT_EQ(card->x(), (1000 - 560) / 2);
    navigator->pop();
    ASSERT_TRUE(tall.wait());

    // A narrow window: 24 px from every edge.
    navigator->resize(400, 700);
    Pending<std::any> wide(showCenteredModalAny(
        root, [](QWidget *) { return new QWidget; }, 640));
    card = inModal(QStringLiteral("tovuModalCard"));
    // The requested 640 does not fit, so the width is what the window leaves: 400 - 2 * 24 = 352.
    EXPECT_EQ(card->width(), 400 - 48);
    EXPECT_EQ(card->x(), 24);
    navigator->pop();
    ASSERT_TRUE(wide.wait());
}

TEST_F(ModalTest, OfficeDialogBodyScrollsWhileItsFooterStays)
{
    QPointer<QScrollArea> scroll;
    QPointer<QWidget> footer;
    Pending<std::any> dialog(showOfficeDialogAny(
        root,
        [&](QWidget *d) {
            auto *content = new QWidget;
            content->setMinimumHeight(1500);
            // The footer is built inside the builder because it needs the dialog widget d; the
            // outer pointers keep it and the scroll area reachable for the checks.
            footer = officeDialogButtons(
                d, QStringLiteral("Отмена"), [] {}, QStringLiteral("Сохранить"));
            auto *body = new OfficeDialogBody(content, footer);
            scroll = body->findChild<QScrollArea *>(QStringLiteral("tovuOfficeDialogScroll"));
            return body;
        },
        QStringLiteral("Товар")));
    QApplication::processEvents();
    QWidget *card = inModal(QStringLiteral("tovuModalCard"));
    ASSERT_TRUE(card && scroll && footer);
    EXPECT_EQ(card->width(), 440);
    EXPECT_EQ(card->height(), int(700 * 0.85));
    // A range above zero proves that the content really is cut off; without it the footer check
    // below would show nothing.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The footer is mapped to the card's coordinates, so contains() tells whether all of it is
    // visible without scrolling.
    const QRect footerInCard(footer->mapTo(card, QPoint()), footer->size());
    EXPECT_TRUE(card->rect().contains(footerInCard));
    EXPECT_NE(inModal(QStringLiteral("tovuModalClose")), nullptr);
    // Cancel without a callback closes with no result.
    QTest::mouseClick(footer->findChild<QWidget *>(QStringLiteral("tovuDialogCancel")),
                      Qt::LeftButton);
    ASSERT_TRUE(dialog.wait());
    // An empty std::any is how a dialog closed without a value reports itself.
    EXPECT_FALSE(dialog.value->has_value());
}

// At 420 px the buttons share one line. At 400 px delete takes the full width above the other two,
// so the height is 52 + 12 + 52 = 116 and the second line starts at 52 + 12 = 64.
TEST_F(ModalTest, OfficeButtonsPutDeleteOnItsOwnLineBelow420Px)
{
    for (const auto &[width, oneRow] : {std::pair{400, false}, std::pair{420, true}}) {
        int deleted = 0;
        OfficeDialogButtonsOptions options;
        options.deleteLabel = QStringLiteral("Удалить");
        options.onDelete = [&deleted] {
            ++deleted;
        };
        QWidget *area = officeDialogButtons(
            root, QStringLiteral("Отмена"), nullptr, QStringLiteral("Сохранить"), options);
        // The height depends on the width, so it is asked for the same width the area is given.
        area->resize(width, area->heightForWidth(width));
        area->show();
        auto *del = area->findChild<KitButton *>(QStringLiteral("tovuDialogDelete"));
        auto *cancel = area->findChild<KitButton *>(QStringLiteral("tovuDialogCancel"));
        auto *main = area->findChild<KitButton *>(QStringLiteral("tovuDialogMain"));
        ASSERT_TRUE(del && cancel && main);
        if (oneRow) {
            EXPECT_EQ(area->height(), 52);
            EXPECT_EQ(del->y(), cancel->y());
            EXPECT_EQ(del->width(), cancel->width());
            EXPECT_EQ(cancel->x() - del->x() - del->width(), 12);
        } else {
            EXPECT_EQ(area->height(), 52 + 12 + 52);
            EXPECT_EQ(del->width(), width);
            EXPECT_EQ(cancel->y(), 64);
            EXPECT_EQ(main->y(), 64);
        }
        // No main action: the main button is disabled.
        EXPECT_FALSE(main->isActionEnabled());
        // The click on the disabled main button must do nothing; the count below is raised by the
        // delete button alone.
        QTest::mouseClick(main, Qt::LeftButton);
        QTest::mouseClick(del, Qt::LeftButton);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(del->look().text, rgba(0xFFFF453A));
        EXPECT_EQ(cancel->look().outline, rgba(0xFF3A3A3C));
        EXPECT_EQ(main->look().fill, rgba(0xFF0071E3));
        // The delete button's callback refers to the local counter, so the area goes before the
        // counter leaves its scope.
        delete area;
    }
}

TEST_F(ModalTest, MayPopHookGuardsTheBarrierAndEscape)
{
    QPointer<QWidget> content;
    Pending<std::any> dialog(showCenteredModalAny(
        root,
        [&content](QWidget *) {
            content = new QWidget;
            return content.data();
        },
        320,
        ModalOptions{.title = QStringLiteral("Форма")}));
    bool allow = false;
    // The hook reads allow by reference each time it is asked, so changing the variable later
    // changes the answer without setting a new hook.
    navigator->setMayPop(navigator->topModal(),
                         [&allow]() -> QCoro::Task<bool> { co_return allow; });
    QTest::keyClick(navigator->topModal(), Qt::Key_Escape);
    // The hook answers through a task. Running the event loop gives a wrongly allowed close time
    // to happen, so a count of 1 means a real refusal.
    QApplication::processEvents();
    EXPECT_EQ(navigator->modalCount(), 1);
    allow = true;
    // The same hook now agrees, and a click outside the card closes the dialog that Escape could
    // not.
    QTest::mouseClick(navigator->topModal(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(dialog.wait());
    EXPECT_EQ(navigator->modalCount(), 0);
}

} // namespace
