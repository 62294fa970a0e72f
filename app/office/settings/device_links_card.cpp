#include "device_links_card.h"

#include "api_base.h"
#include "i18n/device_links_l10n.h"
#include "kit_widgets.h"
#include "link_row.h"
#include "qr_view.h"
#include "theme.h"
#include "tool_icons.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QUrl>

namespace tovu {

namespace {

QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

constexpr int NarrowWidth = 420;

} // namespace

DeviceLinks deviceLinks(const QString &base, const QString &locationId)
{
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(locationId));
    return {base + str("/pos/") + segment, base + str("/order/") + segment};
}

QString deviceQrFileName(const QString &locationId)
{
    // The id goes into a file name: anything but letters, digits, '-' and '_' becomes '_'.
    QString safe = locationId;
    for (QChar &c : safe)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_'))
            c = u'_';
    return str("tovu-qr-") + safe + str(".png");
}

DeviceLinksCard::DeviceLinksCard(QString locationId, std::optional<QString> name, QWidget *parent)
    : QWidget(parent)
    , m_links(deviceLinks(apiBase(), locationId))
{
    setObjectName(str("deviceLinksCard"));
    const DeviceLinksL &t = deviceLinksL(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *intro = new KitText(t.intro, 14, rgba(palette::OfficeSecondary));
    intro->setObjectName(str("deviceLinksIntro"));
    intro->setWrap(true);
    column->addWidget(intro);
    auto *pos
        = new LinkRow(icons::pointOfSale(), t.tillInBrowser, t.tillInBrowserHint, m_links.posUrl);
    pos->setObjectName(str("deviceLinkPos"));
    column->addWidget(pos);
    auto *order = new LinkRow(icons::qrCode(), t.qrOrdering, t.qrOrderingHint, m_links.orderUrl);
    order->setObjectName(str("deviceLinkOrder"));
    column->addWidget(order);

    m_qr = new QrView(m_links.orderUrl, 140);
    m_qr->setObjectName(str("deviceLinksQr"));
    m_qrTexts = new QWidget;
    auto *texts = new QVBoxLayout(m_qrTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    auto *title = new KitText(t.tableQr, 16, rgba(palette::OfficeText));
    title->setObjectName(str("deviceLinksQrTitle"));
    title->setWeight(QFont::DemiBold);
    texts->addWidget(title);
    auto *hint = new KitText(t.tableQrHint, 13, rgba(palette::OfficeSecondary));
    hint->setObjectName(str("deviceLinksQrHint"));
    hint->setWrap(true);
    texts->addWidget(hint);
    auto *actions = new QrActions(m_links.orderUrl,
                                  t.scanToOrder,
                                  name && !name->trimmed().isEmpty() ? name : std::nullopt,
                                  deviceQrFileName(locationId));
    texts->addWidget(actions);
    texts->addStretch(1);

    auto *block = new QWidget;
    m_qrBlock = new QBoxLayout(QBoxLayout::LeftToRight, block);
    m_qrBlock->setContentsMargins(0, 8, 0, 0);
    m_qrBlock->setSpacing(16);
    column->addWidget(block);
    arrange(false);
}

void DeviceLinksCard::arrange(bool above)
{
    if (m_arranged && above == m_above)
        return;
    m_arranged = true;
    m_above = above;
    m_qrBlock->removeWidget(m_qr);
    m_qrBlock->removeWidget(m_qrTexts);
    m_qrBlock->setDirection(above ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_qrBlock->addWidget(m_qr, 0, above ? Qt::AlignHCenter : Qt::AlignTop);
    m_qrBlock->addWidget(m_qrTexts, 1);
}

void DeviceLinksCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() < NarrowWidth);
}

} // namespace tovu
