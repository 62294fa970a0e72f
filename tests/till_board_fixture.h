/*
 * Opens a product board in a window of its own over a till state and drives it with synthetic
 * mouse clicks. A test calls showBoard() first: it fills the store, builds the state and creates
 * the board that the other helpers reach through one pointer. They find a product by its place in
 * the grid's current tile list, so an index holds just until that list changes. A tap runs the
 * pending events after its click, so its direct effects can be checked at once.
 */
#pragma once

// The product board on the till state's test menu, in a window of its own (English, offscreen),
// with helpers that find a product's tile and tap it the way a finger would.

#include "test_support.h"
#include "theme.h"
#include "till_product_board.h"
#include "till_state_fixture.h"
#include "workplace_prefs.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tovu::test {

// "a b c" as a list of its words.
inline QStringList words(const char *text)
{
    // Empty parts are dropped, so doubled spaces add no entry and "" gives an empty list.
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

class BoardFixture : public TillFixture
{
protected:
    void SetUp() override
    {
        TillFixture::SetUp();
        WorkplacePrefs::resetInstanceForTests();
    }
    void TearDown() override
    {
        setTileImageSource({});
        // The scope was given the window's pointer, so it goes while the window still exists. The
        // window then deletes the board, its child, before TillFixture::TearDown() destroys the
        // state under it.
        language.reset();
        window.reset();
        WorkplacePrefs::resetInstanceForTests();
        TillFixture::TearDown();
    }

    TillProductBoard &showBoard(std::string_view feed = TestMenu,
                                QSize size = {1000, 700},
                                const QString &code = QStringLiteral("en"))
    {
        // Order matters: the menu is held before the state is built, and language and direction
        // are set before the board is constructed.
        holdMenu(feed);
        makeState();
        window = std::make_unique<QWidget>();
        language = std::make_unique<TestLanguageScope>(window.get(), code);
        window->setLayoutDirection(code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(size);
        m_board = new TillProductBoard(state(), window.get());
        m_board->resize(size);
        window->show();
        QApplication::processEvents();
        return *m_board;
    }
    TillProductBoard &board() { return *m_board; }
    TillProductGrid &grid() { return *m_board->grid(); }

    QStringList shownIds()
    {
        QStringList ids;
        for (const TillProductGrid::Tile &t : grid().tiles())
            ids.append(t.product.id);
        return ids;
    }
    // An unknown id records a non-fatal failure and returns -1, so the calling test runs on.
    int tileIndex(const QString &id)
    {
        const QStringList ids = shownIds();
        const int i = int(ids.indexOf(id));
        EXPECT_GE(i, 0) << id.toStdString() << " is not on the board";
        return i;
    }
    const TillProductGrid::Tile &tile(const char *id)
    {
        return grid().tiles()[size_t(tileIndex(QString::fromLatin1(id)))];
    }
    // Scrolls the tile into view and clicks at `at` (relative to the tile's top-left corner;
    // its centre by default).
    void tapTile(const char *id, std::optional<QPointF> at = std::nullopt)
    {
        const int i = tileIndex(QString::fromLatin1(id));
        if (i < 0)
            return;
        QRectF r = grid().tileRect(i);
        // The rectangle is in viewport coordinates, so its top is added to the current scroll: top
        // 300 at scroll 100 asks for 400. The scroll bar clamps that near the end, so the
        // rectangle is read again before the click.
        grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->value() + int(r.top()));
        r = grid().tileRect(i);
        const QPointF p = at ? r.topLeft() + *at : r.center();
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, p.toPoint());
        QApplication::processEvents();
    }
    void tapClear(const char *id)
    {
        const int i = tileIndex(QString::fromLatin1(id));
        // Does not scroll, so the button must already be in view.
        QTest::mouseClick(
            grid().viewport(), Qt::LeftButton, {}, grid().clearButtonRect(i).center().toPoint());
        QApplication::processEvents();
    }
    void tapGroup(const QString &label)
    {
        const QList<BoardGroup> &groups = board().groups()->groups();
        for (int i = 0; i < groups.size(); ++i) {
            if (groups[i].label == label) {
                QTest::mouseClick(board().groups()->viewport(),
                                  Qt::LeftButton,
                                  {},
                                  board().groups()->groupRect(i).center().toPoint());
                QApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no group " << label.toStdString();
    }
    void tapHeading(const QRectF &r)
    {
        QTest::mouseClick(board().heading(), Qt::LeftButton, {}, r.center().toPoint());
        QApplication::processEvents();
    }
    // The colour painted at a point of a tile (relative to its top-left corner).
    QColor pixel(const char *id, QPointF at)
    {
        const int i = tileIndex(QString::fromLatin1(id));
        const QImage image = grid().viewport()->grab().toImage();
        // Both the grab and the tile rectangle are relative to the viewport, so the tile must be
        // in view.
        const QPointF p = grid().tileRect(i).topLeft() + at;
        return image.pixelColor(p.toPoint());
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<TestLanguageScope> language;

private:
    // Owned by the window as its Qt child; null until showBoard().
    TillProductBoard *m_board = nullptr;
};

} // namespace tovu::test
