/*
 * Shows the product board in its own window over a held test menu and drives it with mouse clicks
 * sent to the viewports. showBoard comes first, since the other helpers reach the grid, groups and
 * heading through the board it creates. Taps look up a tile by product id or a group by label,
 * click inside its current rectangle and process pending events before returning, so a test can
 * check the result at once.
 */
#include "till/till_board_fixture.h"

namespace tovu::test {

QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void BoardFixture::SetUp()
{
    TillFixture::SetUp();
    // Reset here and again in TearDown, so that workplace preferences do not carry over from one
    // test to another.
    WorkplacePrefs::resetInstanceForTests();
}

void BoardFixture::TearDown()
{
    setTileImageSource({});
    // The language scope was built on the window, so it goes first. The window then deletes its
    // child board before the base class destroys the state that the board was built on.
    language.reset();
    window.reset();
    WorkplacePrefs::resetInstanceForTests();
    TillFixture::TearDown();
}

TillProductBoard &BoardFixture::showBoard(std::string_view feed, QSize size, const QString &code)
{
    holdMenu(feed);
    // The state is made after the menu is held, and the board is then built on that state.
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

QStringList BoardFixture::shownIds()
{
    QStringList ids;
    for (const TillProductGrid::Tile &t : grid().tiles())
        ids.append(t.product.id);
    return ids;
}

int BoardFixture::tileIndex(const QString &id)
{
    const QStringList ids = shownIds();
    const int i = int(ids.indexOf(id));
    EXPECT_GE(i, 0) << id.toStdString() << " is not on the board";
    return i;
}

const TillProductGrid::Tile &BoardFixture::tile(const char *id)
{
    return grid().tiles()[size_t(tileIndex(QString::fromLatin1(id)))];
}

void BoardFixture::tapTile(const char *id, std::optional<QPointF> at)
{
    const int i = tileIndex(QString::fromLatin1(id));
    // A missing product has already been reported as a test failure, which does not stop the test,
    // so the tap is skipped here.
    if (i < 0)
        return;
    QRectF r = grid().tileRect(i);
    // Moves the tile's top to the top of the viewport, as far as the scroll bar's range allows.
    // With the bar at 100 and the tile at 350 the target is 450; if the maximum is 400, the tile
    // ends up at 50. The rectangle is therefore read again before the click.
    grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->value() + int(r.top()));
    r = grid().tileRect(i);
    const QPointF p = at ? r.topLeft() + *at : r.center();
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, p.toPoint());
    QApplication::processEvents();
}

void BoardFixture::tapClear(const char *id)
{
    const int i = tileIndex(QString::fromLatin1(id));
    QTest::mouseClick(
        grid().viewport(), Qt::LeftButton, {}, grid().clearButtonRect(i).center().toPoint());
    QApplication::processEvents();
}

void BoardFixture::tapGroup(const QString &label)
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

void BoardFixture::tapHeading(const QRectF &r)
{
    QTest::mouseClick(board().heading(), Qt::LeftButton, {}, r.center().toPoint());
    QApplication::processEvents();
}

QColor BoardFixture::pixel(const char *id, QPointF at)
{
    const int i = tileIndex(QString::fromLatin1(id));
    const QImage image = grid().viewport()->grab().toImage();
    // There is no scrolling here, so the tile must already be in view for the point to fall inside
    // the grabbed image.
    const QPointF p = grid().tileRect(i).topLeft() + at;
    return image.pixelColor(p.toPoint());
}

} // namespace tovu::test
