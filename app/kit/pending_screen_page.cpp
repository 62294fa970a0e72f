#include "pending_screen_page.h"

#include "i18n.h"
#include "i18n/cabinet_l10n.h"
#include "kit_chrome.h"
#include "navigator.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tovu {

PendingScreenPage::PendingScreenPage(QString title, QString screenName, QWidget *parent)
    : QWidget(parent)
    , m_screen(std::move(screenName))
{
    setObjectName(QStringLiteral("pendingScreenPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#pendingScreenPage{background:#F2F2F7;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(officeAppBar(title, {}, true));
    auto *text
        = new QLabel(fmt(cabinetL(this).sectionNotReady, {{QStringLiteral("label"), title}}));
    text->setObjectName(QStringLiteral("pendingScreenText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:#3A3A3C;font-size:16px;"));
    auto *name = new QLabel(m_screen);
    name->setObjectName(QStringLiteral("pendingScreenName"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color:#8E8E93;font-size:13px;"));
    layout->addStretch(1);
    layout->addWidget(text);
    layout->addWidget(name);
    layout->addStretch(1);
    QPointer<QWidget> self(this);
    layout->addWidget(officeFooterBar(
        [self] {
            if (self)
                if (Navigator *n = Navigator::of(self))
                    n->closeRoute(self);
        },
        FooterBarOptions{.light = true}));
}

} // namespace tovu
