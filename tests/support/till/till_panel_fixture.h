#pragma once

// The till state of the state tests, shown through its order panel and bottom bar inside a
// navigator (so the bar's modals open), offscreen.

#include "navigator.h"
#include "screen_host.h"
#include "till/till_state_fixture.h"
#include "till_bottom_bar.h"
#include "till_order_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

namespace tovu::test {

class TillPanelFixture : public TillFixture
{
protected:
    void TearDown() override;

    // The panel beside a filler and the bar under both, in a window `width` wide.
    void show(int width = 1280, int height = 800);
    Navigator *navigator() const { return m_navigator; }
    QWidget *window() const { return m_screen->window(); }

    // Clicks the middle of a widget (or of a rectangle of it).
    static void click(QWidget *w, std::optional<QPoint> at = std::nullopt);
    void clickLine(int itemIndex);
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
    std::unique_ptr<ScreenHost> m_screen;
    Navigator *m_navigator = nullptr;
};

} // namespace tovu::test
