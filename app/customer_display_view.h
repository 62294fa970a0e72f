#pragma once

// The customer-facing window, run by its own instance of the program: it shows what the till
// sends over the window channels and takes no input.

#include "customer_display_model.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <qcorotask.h>

namespace tovu {

class PlatformPlugins;

// The scale of every size: the smaller of width / 1920 and height / 1080, within 0.45 to 2.0.
double customerDisplayScale(QSize size);
// Portrait when the height is more than 1.1 times the width.
bool customerDisplayPortrait(QSize size);
// The window frame for a placement's area: full screen covers it, otherwise a centred frame of
// 80 % of the area, at most 1280 by 720.
QRect customerDisplayFrame(QRect area, bool fullScreen);

class CustomerDisplayView final : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerDisplayView(QWidget *parent = nullptr);

    void setSnapshot(CustomerDisplaySnapshot snapshot);
    void setLook(CustomerDisplayLook look);
    const CustomerDisplaySnapshot &snapshot() const { return m_snapshot; }
    const CustomerDisplayLook &look() const { return m_look; }
    int promoIndex() const { return m_promoIndex; }
    void setRotationInterval(std::chrono::milliseconds interval);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintIdle(QPainter &p, double s);
    void paintCheck(QPainter &p, double s);
    void paintThanks(QPainter &p, double s);
    void paintBrand(QPainter &p, QRect area, double b, Qt::Alignment align);
    void updateRotation();

    CustomerDisplaySnapshot m_snapshot;
    CustomerDisplayLook m_look;
    int m_promoIndex = 0;
    QTimer m_rotation;
};

// The window's side of the channels: takes "look", "snapshot", "place" and "close" and says
// "hello" and "shown" to the till.
class CustomerDisplayApp final : public QObject
{
    Q_OBJECT
public:
    CustomerDisplayApp(PlatformPlugins &plugins, CustomerDisplayView *view);
    QCoro::Task<> connectToTill();

private:
    boost::json::value onCall(const QString &method, const boost::json::value &args);
    void apply(const std::optional<QString> &look, const std::optional<QString> &snapshot);
    void place(const boost::json::value &placement);

    PlatformPlugins &m_plugins;
    CustomerDisplayView *m_view;
};

// The entry of a customer-window instance: the root view, with the channels served.
QWidget *runCustomerDisplayWindow(const QStringList &launchArgs, PlatformPlugins &plugins);

} // namespace tovu
