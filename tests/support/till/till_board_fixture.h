#pragma once

// The product board on the till state's test menu, in a window of its own (English, offscreen),
// with helpers that find a product's tile and tap it the way a finger would.

#include "test_support.h"
#include "theme.h"
#include "till/till_state_fixture.h"
#include "till_product_board.h"
#include "workplace_prefs.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tovu::test {

// "a b c" as a list of its words.
QStringList words(const char *text);

class BoardFixture : public TillFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    TillProductBoard &showBoard(std::string_view feed = TestMenu,
                                QSize size = {1000, 700},
                                const QString &code = QStringLiteral("en"));
    TillProductBoard &board() { return *m_board; }
    TillProductGrid &grid() { return *m_board->grid(); }

    QStringList shownIds();
    int tileIndex(const QString &id);
    const TillProductGrid::Tile &tile(const char *id);
    // Scrolls the tile into view and clicks at `at` (relative to the tile's top-left corner;
    // its centre by default).
    void tapTile(const char *id, std::optional<QPointF> at = std::nullopt);
    void tapClear(const char *id);
    void tapGroup(const QString &label);
    void tapHeading(const QRectF &r);
    // The colour painted at a point of a tile (relative to its top-left corner).
    QColor pixel(const char *id, QPointF at);

    std::unique_ptr<QWidget> window;
    std::unique_ptr<TestLanguageScope> language;

private:
    TillProductBoard *m_board = nullptr;
};

} // namespace tovu::test
