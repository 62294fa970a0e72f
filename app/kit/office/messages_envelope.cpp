/*
 * Turns the number of unread messages into a header button. A free function works out visibility,
 * badge and tooltip from the count; refresh() keeps that result, and painting reads only the kept
 * copy, never the store. The refresh runs at construction and again when the offline store, the
 * language or the hide rule changes. A tap goes through the office route table with the user held
 * at that moment.
 */
#include "messages_envelope.h"

#include "i18n.h"
#include "i18n/messages_l10n.h"
#include "office_routes.h"
#include "offline_store.h"
#include "theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovu {

KitIcon officeIcons::envelope()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 13);
        flap.lineTo(20.5, 6.5);
        p.drawPath(flap);
    });
}

EnvelopeLook envelopeLook(const MessagesL &t, int unread, bool hideWhenNone)
{
    EnvelopeLook look;
    // Zero and negative counts are treated alike: with hideWhenNone, 0 hides the envelope, while 3
    // shows it with the badge "3".
    look.shown = !(hideWhenNone && unread <= 0);
    if (unread > 0)
        look.badge = QString::number(unread);
    look.tooltip = unread < 1
                       ? t.messagesTooltip
                       : fmt(t.unreadCount, {{QStringLiteral("n"), QString::number(unread)}});
    return look;
}

MessagesEnvelopeButton::MessagesEnvelopeButton(
    TovuApi api, RosterUser user, bool light, bool hideWhenNone, QWidget *parent)
    : PressInk(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_light(light)
    , m_hideWhenNone(hideWhenNone)
{
    setObjectName(QStringLiteral("messagesEnvelope"));
    setBorderRadius(20);
    setOnTap([this] { open(); });
    // The button is the connection's context, so Qt ends the connection when the button is
    // destroyed.
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, [this] { refresh(); });
    refresh();
}

void MessagesEnvelopeButton::setHideWhenNone(bool hide)
{
    if (hide == m_hideWhenNone)
        return;
    m_hideWhenNone = hide;
    refresh();
}

void MessagesEnvelopeButton::refresh()
{
    m_look
        = envelopeLook(messagesL(this), OfflineStore::instance().unreadMessages(), m_hideWhenNone);
    setToolTip(m_look.tooltip);
    setVisible(m_look.shown);
    update();
}

void MessagesEnvelopeButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    PressInk::changeEvent(event);
}

void MessagesEnvelopeButton::open()
{
    // Without a route for the tile, or with a route that has no open function, the tap does
    // nothing.
    const OfficeRoute *route = officeRoute(OfficeTile::messages);
    if (!route || !route->open)
        return;
    route->open({.home = this, .api = m_api, .user = m_user, .label = {}, .light = m_light});
}

QSize MessagesEnvelopeButton::sizeHint() const
{
    return {40, 40};
}

QSize MessagesEnvelopeButton::minimumSizeHint() const
{
    return sizeHint();
}

void MessagesEnvelopeButton::paintEvent(QPaintEvent *event)
{
    PressInk::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = QColor::fromRgba(m_light ? palette::OfficeText : palette::White);
    officeIcons::envelope().paint(p, QRectF(rect()), 24, color);
    if (m_look.badge.isEmpty())
        return;
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // One digit keeps the minimum of 16 px, a circle with the radius of 8; a text 14 px wide gives
    // a pill of 22 px.
    const double w = std::max(16.0, QFontMetricsF(f).horizontalAdvance(m_look.badge) + 8);
    const QRectF badge(width() / 2.0 + 2, 3, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(palette::Red));
    p.drawRoundedRect(badge, 8, 8);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, m_look.badge);
}

} // namespace tovu
