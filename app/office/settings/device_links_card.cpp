/*
 * Shows a location's two web links, one for the till in a browser and one for ordering, with a QR
 * code of the ordering link and actions for it. The constructor works out the links and builds all
 * widgets once. Afterwards only two things change: retext() replaces the words when the
 * surrounding scope changes, and arrange() places the QR code beside or above its texts to suit
 * the width.
 */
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

// Below this width the QR code stands above its texts; at exactly 420 they are still side by side.
constexpr int NarrowWidth = 420;

} // namespace

DeviceLinks deviceLinks(const QString &base, const QString &locationId)
{
    // Encoding keeps the id a single path segment: "a/b c" becomes "a%2Fb%20c". The result is
    // plain ASCII, so reading it as Latin-1 loses nothing. The paths bring their own leading
    // slash, so base must not end with one.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(locationId));
    return {base + str("/pos/") + segment, base + str("/order/") + segment};
}

QString deviceQrFileName(const QString &locationId)
{
    // The id goes into a file name: anything but letters, digits, '-' and '_' becomes '_'.
    QString safe = locationId;
    // "bar 7/a" gives "tovu-qr-bar_7_a.png". Letters and digits are meant in the Unicode sense, so
    // those of other scripts stay.
    for (QChar &c : safe)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_'))
            c = u'_';
    return str("tovu-qr-") + safe + str(".png");
}

// The links are fixed here from the API base of this moment and are not worked out again later.
DeviceLinksCard::DeviceLinksCard(QString locationId, std::optional<QString> name, QWidget *parent)
    : QWidget(parent)
    , m_links(deviceLinks(apiBase(), locationId))
{
    setObjectName(str("deviceLinksCard"));
    const DeviceLinksL &t = deviceLinksL(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_intro = new KitText(t.intro, 14, rgba(palette::OfficeSecondary));
    m_intro->setObjectName(str("deviceLinksIntro"));
    m_intro->setWrap(true);
    column->addWidget(m_intro);
    m_pos = new LinkRow(icons::pointOfSale(), t.tillInBrowser, t.tillInBrowserHint, m_links.posUrl);
    m_pos->setObjectName(str("deviceLinkPos"));
    column->addWidget(m_pos);
    m_order = new LinkRow(icons::qrCode(), t.qrOrdering, t.qrOrderingHint, m_links.orderUrl);
    m_order->setObjectName(str("deviceLinkOrder"));
    column->addWidget(m_order);

    m_qr = new QrView(m_links.orderUrl, 140);
    m_qr->setObjectName(str("deviceLinksQr"));
    m_qrTexts = new QWidget;
    auto *texts = new QVBoxLayout(m_qrTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    m_qrTitle = new KitText(t.tableQr, 16, rgba(palette::OfficeText));
    m_qrTitle->setObjectName(str("deviceLinksQrTitle"));
    m_qrTitle->setWeight(QFont::DemiBold);
    texts->addWidget(m_qrTitle);
    m_qrHint = new KitText(t.tableQrHint, 13, rgba(palette::OfficeSecondary));
    m_qrHint->setObjectName(str("deviceLinksQrHint"));
    m_qrHint->setWrap(true);
    texts->addWidget(m_qrHint);
    // A name that is absent or only spaces is passed on as none. The trimming serves this test
    // alone: any other name goes on exactly as it came.
    m_actions = new QrActions(m_links.orderUrl,
                              t.scanToOrder,
                              name && !name->trimmed().isEmpty() ? name : std::nullopt,
                              deviceQrFileName(locationId));
    texts->addWidget(m_actions);
    texts->addStretch(1);

    auto *block = new QWidget;
    m_qrBlock = new QBoxLayout(QBoxLayout::LeftToRight, block);
    m_qrBlock->setContentsMargins(0, 8, 0, 0);
    m_qrBlock->setSpacing(16);
    column->addWidget(block);
    // This first call is what puts the QR code and its texts into the block; until then they
    // belong to no layout or parent.
    arrange(false);
    watchKitScope(this, [this] { retext(); });
}

// Replaces words only. The links, the QR code and the file name do not depend on the language and
// stay as built.
void DeviceLinksCard::retext()
{
    const DeviceLinksL &t = deviceLinksL(this);
    m_intro->setText(t.intro);
    m_pos->setTexts(t.tillInBrowser, t.tillInBrowserHint);
    m_order->setTexts(t.qrOrdering, t.qrOrderingHint);
    m_qrTitle->setText(t.tableQr);
    m_qrHint->setText(t.tableQrHint);
    m_actions->setCaption(t.scanToOrder);
}

void DeviceLinksCard::arrange(bool above)
{
    // m_arranged lets the first call through whatever m_above holds. After that a call without a
    // change ends here, so resizing within one arrangement costs no new layout.
    if (m_arranged && above == m_above)
        return;
    m_arranged = true;
    m_above = above;
    // The alignment is given when a widget is added, so both are taken out and added again in the
    // new direction. removeWidget() does not delete them, and on the first call it finds nothing
    // to remove.
    m_qrBlock->removeWidget(m_qr);
    m_qrBlock->removeWidget(m_qrTexts);
    m_qrBlock->setDirection(above ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_qrBlock->addWidget(m_qr, 0, above ? Qt::AlignHCenter : Qt::AlignTop);
    m_qrBlock->addWidget(m_qrTexts, 1);
}

void DeviceLinksCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the card's own new width, not the window's, so the arrangement follows the space the
    // card really gets.
    arrange(event->size().width() < NarrowWidth);
}

} // namespace tovu
