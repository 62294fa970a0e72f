// The selectable text: a mouse drag and the keyboard select, the copy keys put the selection on the
// clipboard, markup stays text, and a long message wraps to the width.

#include "selectable_text.h"

#include "theme.h"

#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Holds tags on purpose: if the view read them as markup, they would vanish from the shown,
// selected and copied text. The keyboard test also relies on its first five characters.
const QString Link = QStringLiteral("https://127.0.0.1/menu/<b>loc-1</b>");

class SelectableTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Leftover clipboard text could otherwise satisfy the copy checks.
        QApplication::clipboard()->clear();
        auto *l = new QVBoxLayout(&host);
        view = new SelectableText(Link, 14, rgba(palette::OfficeText), &host);
        l->addWidget(view);
        // Takes up the spare height, so the view is not stretched over the 200-pixel host with its
        // line away from the top, where the drag aims.
        l->addStretch(1);
        host.resize(600, 200);
        host.show();
        // A widget gets keyboard focus only in the active window, and the copy and selection keys
        // need that focus.
        QApplication::setActiveWindow(&host);
        QApplication::processEvents();
    }
    // Sends press, move and release straight to the view, with both points in its own coordinates.
    // The move names no button as its cause but lists the left one as held, which is what makes it
    // a drag. The release lists none as held.
    void drag(QPoint from, QPoint to)
    {
        QMouseEvent press(QEvent::MouseButtonPress,
                          from,
                          view->mapToGlobal(from),
                          Qt::LeftButton,
                          Qt::LeftButton,
                          {});
        QApplication::sendEvent(view, &press);
        QMouseEvent move(
            QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease,
                            to,
                            view->mapToGlobal(to),
                            Qt::LeftButton,
                            Qt::NoButton,
                            {});
        QApplication::sendEvent(view, &release);
    }

    QWidget host;
    SelectableText *view = nullptr;
};

TEST_F(SelectableTextTest, ShowsMarkupAsText)
{
    EXPECT_EQ(view->text(), Link);
    EXPECT_EQ(view->textFormat(), Qt::PlainText);
}

TEST_F(SelectableTextTest, MouseDragSelectsAndTheCopyKeysCopy)
{
    // Aims at the middle of the first text line.
    const int y = view->contentsRect().top() + view->fontMetrics().height() / 2;
    // Ends two pixels past the measured text, so that the last character is included.
    const int end = view->contentsRect().left() + view->fontMetrics().horizontalAdvance(Link) + 2;
    drag({view->contentsRect().left() + 1, y}, {end, y});
    EXPECT_EQ(view->selectedText(), Link);
    view->setFocus();
    QTest::keySequence(view, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), Link);
}

TEST_F(SelectableTextTest, KeyboardSelectsAllOrPartAndCopies)
{
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    QTest::keySequence(view, QKeySequence::SelectAll);
    EXPECT_EQ(view->selectedText(), Link);
    QTest::keySequence(view, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), Link);

    // From the start, Shift and the arrow pick the first five characters.
    QTest::keyClick(view, Qt::Key_Home);
    // Home has dropped the full selection and put the cursor at 0, so each step adds one
    // character, up to position 5.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view->selectedText(), QStringLiteral("https"));
    QTest::keySequence(view, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https"));
}

TEST(SelectableText, LongMessageWrapsToTheWidth)
{
    QWidget host;
    auto *l = new QVBoxLayout(&host);
    // Comes to 16 + 40 × 7 = 296 characters, far more than one line of 300 pixels can hold.
    const QString message
        = QStringLiteral("Сервер ответил: ") + QString(QStringLiteral("ошибка ")).repeated(40);
    auto *view = new SelectableText(message, 14, rgba(palette::OfficeText), &host);
    l->addWidget(view);
    host.resize(300, 600);
    host.show();
    QApplication::processEvents();
    EXPECT_LE(view->width(), 300);
    // A height of more than four lines shows that the text was wrapped and not cut off at the
    // edge.
    EXPECT_GT(view->height(), 4 * view->fontMetrics().height());
}

} // namespace
