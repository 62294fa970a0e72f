/*
 * Builds the shared shell of the office's menu screens: app bar, thin busy line, body and footer,
 * with vector icons drawn by painter lambdas. A screen calls the frame builder once, keeps the
 * returned pointers, then fills the body, sets the texts and shows or hides the busy line itself.
 * The remaining helpers fold repeated rebuild requests into one deferred call and show errors as
 * toasts.
 */
#include "menu_structure_parts.h"

#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

namespace menuStructureIcons {

KitIcon help()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.5, 9.5);
        q.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
        q.cubicTo(14.5, 11.5, 12, 11.5, 12, 14);
        p.drawPath(q);
        p.drawPoint(QPointF(12, 17));
    });
}

KitIcon up()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawLine(QPointF(12, 19), QPointF(12, 5));
        p.drawLine(QPointF(6, 11), QPointF(12, 5));
        p.drawLine(QPointF(18, 11), QPointF(12, 5));
    });
}

KitIcon down()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(6, 13), QPointF(12, 19));
        p.drawLine(QPointF(18, 13), QPointF(12, 19));
    });
}

KitIcon edit()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(5, 15);
        pen.lineTo(15.5, 4.5);
        pen.lineTo(19.5, 8.5);
        pen.lineTo(9, 19);
        pen.closeSubpath();
        p.drawPath(pen);
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
    });
}

KitIcon star()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        QPainterPath s;
        for (int i = 0; i < 10; ++i) {
            // Even steps use the outer radius and odd ones the inner, 36 degrees apart. Step 0
            // points straight up at (12, 3), step 5 is the inner notch straight below at (12,
            // 16.7).
            const double r = i % 2 ? 4.2 : 9.5;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF at(12 + r * std::cos(a), 12.5 + r * std::sin(a));
            if (i == 0)
                s.moveTo(at);
            else
                s.lineTo(at);
        }
        s.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(s);
    });
}

} // namespace menuStructureIcons

MenuBusyLine::MenuBusyLine(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(2);
}

void MenuBusyLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withOpacity(rgba(palette::AccentBlue), 0.25));
    // The bright part is a fixed left third, 100 of 300 pixels; no timer moves it.
    p.fillRect(QRect(0, 0, width() / 3, height()), rgba(palette::AccentBlue));
}

// Installs the layout on `screen`, so the screen must not have one yet. The title and the add
// button start with empty texts for the caller to set.
MenuScreenFrame menuScreenFrame(QWidget *screen,
                                std::function<void()> onHelp,
                                const QString &helpName,
                                const QString &addName)
{
    MenuScreenFrame frame;
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *help = new KitIconButton(
        menuStructureIcons::help(), 22, rgba(palette::OfficeText), std::move(onHelp));
    help->setObjectName(helpName);
    frame.help = help;
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    OfficeAppBar *bar = officeAppBar(QString(), {help, officeLockAction(screen, true), gap}, true);
    frame.title = bar->title();
    layout->addWidget(bar);
    frame.progress = new MenuBusyLine;
    // While hidden the line takes no room in the layout; showing it moves the body down by 2
    // pixels.
    frame.progress->hide();
    layout->addWidget(frame.progress);
    frame.body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(frame.body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame.body, 1);

    BarButton::Options o;
    o.light = true;
    o.color = rgba(palette::AccentBlue);
    frame.add = new BarButton(officeIcons::add(), QString(), o);
    frame.add->setObjectName(addName);
    FooterBarOptions footer;
    footer.light = true;
    footer.trailing << frame.add;
    // The footer's callback holds a guarded pointer, so a call after the screen is gone does
    // nothing.
    QPointer<QWidget> self(screen);
    layout->addWidget(officeFooterBar(
        [self] {
            if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                nav->closeRoute(self);
        },
        footer));
    return frame;
}

// Of several calls before the event loop turns, only the first one's `run` is executed; later ones
// are dropped. `pending` is captured by reference, so it must live as long as `owner`, whose
// destruction cancels the timer.
void runOnceLater(QObject *owner, bool &pending, std::function<void()> run)
{
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, owner, [&pending, run = std::move(run)] {
        // Cleared before the call so that `run` can schedule another pass.
        pending = false;
        run();
    });
}

void showMenuErrorToast(QWidget *screen, const QString &message)
{
    ToastOptions options;
    options.kind = ToastKind::error;
    showTovuToast(screen, message, options);
}

} // namespace tovu
