#include "till/till_panel_fixture.h"

namespace tovu::test {

void TillPanelFixture::TearDown()
{
    delete m_navigator;
    TillFixture::TearDown();
}

void TillPanelFixture::show(int width, int height)
{
    m_navigator = new Navigator;
    m_navigator->resize(width, height);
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
    m_navigator->setRoot(page);
    m_navigator->show();
    QApplication::processEvents();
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
    click(v->viewport(), v->itemRect(itemIndex).center());
}

} // namespace tovu::test
