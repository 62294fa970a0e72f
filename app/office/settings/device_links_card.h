#pragma once

// A location's browser links (the till and the guests' ordering page) with copy buttons, and the
// table QR of the ordering page with its save and print actions.

#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;

namespace tovu {

class KitText;
class LinkRow;
class QrActions;
class QrView;

struct DeviceLinks
{
    QString posUrl;
    QString orderUrl;
};

// The two links of a location under `base` (the server base in use, no trailing slash); the id
// is one path segment, so a slash or a query in it cannot lead elsewhere.
DeviceLinks deviceLinks(const QString &base, const QString &locationId);
// The name the table QR's picture is offered under.
QString deviceQrFileName(const QString &locationId);

// The card's content (its frame and title are the page's). The QR stands left of its texts, and
// centred above them when the card is narrower than 420 px.
class DeviceLinksCard final : public QWidget
{
    Q_OBJECT
public:
    DeviceLinksCard(QString locationId, std::optional<QString> name, QWidget *parent = nullptr);

    const DeviceLinks &links() const { return m_links; }
    bool qrAbove() const { return m_above; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool above);
    // The texts are read in the card's language once it stands in its page, and again on a
    // change of language: it is made before it has a parent.
    void retext();

    DeviceLinks m_links;
    QBoxLayout *m_qrBlock = nullptr;
    QrView *m_qr = nullptr;
    QWidget *m_qrTexts = nullptr;
    KitText *m_intro = nullptr;
    KitText *m_qrTitle = nullptr;
    KitText *m_qrHint = nullptr;
    LinkRow *m_pos = nullptr;
    LinkRow *m_order = nullptr;
    QrActions *m_actions = nullptr;
    bool m_above = false;
    bool m_arranged = false;
};

} // namespace tovu
