#pragma once

// The till state of the state tests, shown through its order panel and bottom bar inside a
// navigator (so the bar's modals open), offscreen.

#include "navigator.h"
#include "till_bottom_bar.h"
#include "till_order_panel.h"
#include "till_state_fixture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

namespace tovu::test {

class TillPanelFixture : public TillFixture
{
protected:
    void TearDown() override
    {
        delete m_navigator;
        TillFixture::TearDown();
    }

    // The panel beside a filler and the bar under both, in a window `width` wide.
    void show(int width = 1280, int height = 800)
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
    Navigator *navigator() const { return m_navigator; }
    QWidget *window() const { return m_navigator; }

    // Clicks the middle of a widget (or of a rectangle of it).
    static void click(QWidget *w, std::optional<QPoint> at = std::nullopt)
    {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.value_or(w->rect().center()));
        QApplication::processEvents();
    }
    void clickLine(int itemIndex)
    {
        OrderLinesView *v = panelWidget->linesView();
        click(v->viewport(), v->itemRect(itemIndex).center());
    }
    template<typename W = QWidget>
    W *inModal(const QString &name = {}) const
    {
        QWidget *layer = m_navigator->topModal();
        if (!layer)
            return nullptr;
        if (name.isEmpty())
            return layer->findChild<W *>();
        return layer->findChild<W *>(name);
    }

    TillOrderPanel *panelWidget = nullptr;
    TillBottomBarView *barWidget = nullptr;

private:
    Navigator *m_navigator = nullptr;
};

} // namespace tovu::test
