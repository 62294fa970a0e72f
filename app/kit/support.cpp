/*
 * Shows a modal with two contact rows and opens the link of the one tapped. Each row closes the
 * modal with its own SupportRow value, which comes back from the co_await in showSupportModal and
 * decides which URL goes to the platform's opener. The rows and the links both read the same
 * static contacts.
 */
#include "support.h"

#include "i18n/general_l10n.h"
#include "kit_bar_button.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "platform_plugins.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tovu {

namespace {

enum class SupportRow { chat, phone };

KitIcon chatIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // A paper plane.
        const QPointF plane[] = {{2, 11}, {22, 3}, {18, 21}, {11, 15}};
        p.drawPolygon(plane, 4);
    });
}

KitIcon phoneIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
        p.drawLine(QPointF(11, 18.5), QPointF(13, 18.5));
    });
}

QWidget *supportRow(SupportRow which,
                    KitIcon icon,
                    const QString &value,
                    const QString &caption,
                    const QColor &color)
{
    // Created without a parent; the layout of the modal's body adopts it. The labels in the nested
    // column get the row as parent only once that column is added to the row's layout.
    auto *row = new PressInk;
    row->setObjectName(which == SupportRow::chat ? QStringLiteral("supportChat")
                                                 : QStringLiteral("supportPhone"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(14);
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(icon.pixmap(22, color, row->devicePixelRatioF()));
    iconLabel->setFixedSize(22, 22);
    layout->addWidget(iconLabel);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *valueLabel = new QLabel(value);
    // HexArgb writes the alpha first, the form Qt style sheets read, so a translucent colour keeps
    // its opacity.
    valueLabel->setStyleSheet(QStringLiteral("color:%1;font-size:15px;font-weight:600;")
                                  .arg(color.name(QColor::HexArgb)));
    QColor faint = color;
    // Scales the colour's own alpha instead of replacing it: an opaque colour gives 0.6, written
    // as 99 in hex, and one at 0.5 gives 0.3.
    faint.setAlphaF(color.alphaF() * 0.6);
    auto *captionLabel = new QLabel(caption);
    captionLabel->setStyleSheet(
        QStringLiteral("color:%1;font-size:12px;").arg(faint.name(QColor::HexArgb)));
    texts->addWidget(valueLabel);
    texts->addWidget(captionLabel);
    layout->addLayout(texts, 1);
    row->setOnTap([row, which] { closeModalWith(row, which); });
    return row;
}

} // namespace

const SupportContacts &supportContacts()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The account and the number each stand here twice, once to show and once to open; change both
    // forms together.
    static const SupportContacts contacts{
        .chatAccount = QStringLiteral("tovu_support"),
        .chatLink = QUrl(QStringLiteral("https://t.me/tovu_support")),
        .phoneShown = QStringLiteral("+998 71 200 86 86"),
        .phoneDial = QStringLiteral("+998712008686"),
    };
    return contacts;
}

QCoro::Task<> showSupportModal(QWidget *context, bool light)
{
    try {
        const L &t = generalL(context);
        ModalOptions options{.title = t.support};
        if (light) {
            options.backgroundColor = QColor(0xFF, 0xFF, 0xFF);
            options.foregroundColor = QColor(0x1C, 0x1C, 0x1E);
        }
        // Read after the light override, so the rows are drawn in the same foreground that the
        // modal is given.
        const QColor fg = options.foregroundColor;
        const QString chatCaption = t.messageUsOnTelegram;
        const QString phoneCaption = t.callUs;
        const auto chosen = co_await showCenteredModal<SupportRow>(
            context,
            [fg, chatCaption, phoneCaption](QWidget *) {
                const SupportContacts &c = supportContacts();
                auto *body = new QWidget;
                auto *layout = new QVBoxLayout(body);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(supportRow(SupportRow::chat,
                                             chatIcon(),
                                             QLatin1Char('@') + c.chatAccount,
                                             chatCaption,
                                             fg));
                layout->addWidget(
                    supportRow(SupportRow::phone, phoneIcon(), c.phoneShown, phoneCaption, fg));
                return body;
            },
            360,
            options);
        // Closed without a tapped row: nothing is opened. From here on context is no longer
        // touched, so it need not have outlived the modal.
        if (!chosen)
            co_return;
        PlatformPlugins *plugins = PlatformPlugins::current();
        UrlOpener *opener = plugins ? plugins->urlOpener() : nullptr;
        if (!opener)
            co_return;
        if (*chosen == SupportRow::chat) {
            opener->openUrl(supportContacts().chatLink);
        } else {
            // With no host set, the URL is "tel:" followed directly by phoneDial, its plus
            // included.
            QUrl tel;
            tel.setScheme(QStringLiteral("tel"));
            tel.setPath(supportContacts().phoneDial);
            opener->openUrl(tel);
        }
    } catch (...) {
        // Nothing to show: the modal is already closed.
    }
}

} // namespace tovu
