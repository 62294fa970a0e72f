#pragma once

// The customer-facing window, run by its own instance of the program: it shows what the till
// sends over the window channels and takes no input.

#include "customer_display_model.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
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

    static constexpr std::chrono::milliseconds FadeTime{700};
    static constexpr std::chrono::milliseconds ScrollTime{250};
    static constexpr std::chrono::milliseconds HighlightTime{400};

    // The promotion image fading out while the one at promoIndex fades in (-1 when none), and
    // how far the fade has come (0 to 1).
    int fadingFrom() const { return m_fadeFrom; }
    double fadeProgress() const;
    // The order list's scroll position and its end, in rows from the top (a row with its gap);
    // the list rests at its end and glides there when lines or the total change.
    double scrollPosition() const;
    double scrollEnd() const;
    bool scrolling() const { return m_scrollAnim.state() == QAbstractAnimation::Running; }
    // Where the highlight stands, as a row index; it glides to the newest line.
    double highlightPosition() const;
    bool highlightMoving() const { return m_highlightAnim.state() == QAbstractAnimation::Running; }
    // Tests: holds every running animation at `at` from its start; at its length or beyond, ends
    // it.
    void stepAnimations(std::chrono::milliseconds at);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct ListGeometry
    {
        QRect area;        // the rows' room, under the title
        double stride = 1; // one row and its gap, in pixels
        int rowHeight = 1;
    };
    ListGeometry listGeometry() const;
    double eased(const QVariantAnimation &animation) const;
    QImage promoImage(const QString &path) const;
    void paintIdle(QPainter &p, double s);
    void paintCheck(QPainter &p, double s);
    void paintThanks(QPainter &p, double s);
    void paintBrand(QPainter &p, QRect area, double b, Qt::Alignment align);
    void updateRotation();

    CustomerDisplaySnapshot m_snapshot;
    CustomerDisplayLook m_look;
    int m_promoIndex = 0;
    QTimer m_rotation;
    int m_fadeFrom = -1;
    QVariantAnimation m_fade;
    double m_scrollFrom = 0;
    QVariantAnimation m_scrollAnim;
    double m_highlightFrom = 0;
    QVariantAnimation m_highlightAnim;
    mutable QHash<QString, QImage> m_images;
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
