/*
 * Drives when a page builds itself. firstShown() runs once, at the first show event; rebuild()
 * runs on a language change and when a resize crosses into another width class, so a subclass must
 * be able to build repeatedly.
 */
#include "dashboard_page.h"

#include "theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>

namespace tovu {

DashboardPage::DashboardPage(QWidget *parent)
    : QWidget(parent)
{}

void DashboardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        firstShown();
    }
}

void DashboardPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const OfficeSize size = officeSizeOf(event->size().width());
    // Comparing classes, not widths, keeps a window drag from rebuilding the page at each pixel.
    if (size != m_size) {
        m_size = size;
        rebuild();
    }
}

void DashboardPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

QWidget *DashboardPage::stateOrBody(const std::optional<QString> &error,
                                    bool answered,
                                    bool reloading,
                                    std::function<void()> retry,
                                    const std::function<QWidget *()> &body)
{
    // body is called only once an answer stands without an error, so it may read the figures
    // unchecked.
    if (error || !answered)
        return officeStateBody(error, std::move(retry));
    QWidget *shown = body();
    if (reloading) {
        auto *fade = new QGraphicsOpacityEffect(shown);
        fade->setOpacity(0.5);
        shown->setGraphicsEffect(fade);
    }
    return shown;
}

void DashboardPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::OfficeBar));
}

} // namespace tovu
