/*
 * Lays out the order panel and bottom bar on one page in a screen host, both built on the
 * fixture's till state. A test prepares the state, calls show, and then clicks widgets or order
 * lines; pending events are processed after each click.
 */
#include "till/till_panel_fixture.h"

namespace tovu::test {

void TillPanelFixture::TearDown()
{
    // The screen goes first because its panel and bar were built on the state that the base class
    // destroys.
    m_screen.reset();
    TillFixture::TearDown();
}

void TillPanelFixture::show(int width, int height)
{
    m_screen = std::make_unique<ScreenHost>(ScreenHost::Options{.size = {width, height}});
    m_navigator = m_screen->navigator();
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *body = new QHBoxLayout;
    panelWidget = static_cast<TillOrderPanel *>(makeTillOrderPanel(state(), page));
    panelWidget->setFixedWidth(int(TillScreenState::orderPanelWidth(width)));
    body->addWidget(panelWidget);
    body->addStretch(1);
    col->addLayout(body, 1);
    barWidget = static_cast<TillBottomBarView *>(makeTillBottomBar(state(), page));
    col->addWidget(barWidget);
    m_screen->show(page);
    barWidget->rebuild();
    QApplication::processEvents();
}

void TillPanelFixture::click(QWidget *w, std::optional<QPoint> at)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.value_or(w->rect().center()));
    QApplication::processEvents();
}

void TillPanelFixture::clickLine(int itemIndex)
{
    OrderLinesView *v = panelWidget->linesView();
    // The click goes to the viewport, since that is the widget in which a scroll area receives its
    // mouse events.
    click(v->viewport(), v->itemRect(itemIndex).center());
}

} // namespace tovu::test
