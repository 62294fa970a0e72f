/*
 * Shows an office page with a title bar, a centred notice, the screen's name and a footer that
 * closes the route. Both constructors end in the one that takes a title function; it builds the
 * widgets first and lets retranslate fill in the wording. A language change runs retranslate
 * again, so the title and the notice follow it while the screen name stays as given.
 */
#include "pending_screen_page.h"

#include "i18n.h"
#include "i18n/cabinet_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "theme.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tovu {

// The fixed title becomes a function that ignores its context, so retranslate needs only one path.
PendingScreenPage::PendingScreenPage(QString title, QString screenName, QWidget *parent)
    : PendingScreenPage([title](const QWidget *) { return title; }, std::move(screenName), parent)
{}

PendingScreenPage::PendingScreenPage(Title title, QString screenName, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_screen(std::move(screenName))
{
    setObjectName(QStringLiteral("pendingScreenPage"));
    // The office look, as every office page: dark page, light text.
    applyOfficeLook(this);
    // A QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    // setStyleSheet replaces the whole sheet, so the page's rules are appended to the one already
    // set.
    setStyleSheet(styleSheet()
                  + QStringLiteral("\nQWidget#pendingScreenPage{background:#1C1C1E;}"
                                   "\nQLabel#pendingScreenText{color:#F2F2F7;font-size:16px;}"
                                   "\nQLabel#pendingScreenName{color:#AEAEB2;font-size:13px;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = officeAppBar(QString(), {}, true);
    layout->addWidget(m_bar);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("pendingScreenText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    auto *name = new QLabel(m_screen);
    name->setObjectName(QStringLiteral("pendingScreenName"));
    name->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(m_text);
    layout->addWidget(name);
    layout->addStretch(1);
    // The footer's callback holds a guarded pointer and does nothing once the page is gone.
    QPointer<QWidget> self(this);
    layout->addWidget(officeFooterBar(
        [self] {
            if (self)
                if (Navigator *n = Navigator::of(self))
                    n->closeRoute(self);
        },
        FooterBarOptions{.light = true}));
    // Runs last because it writes through m_bar and m_text.
    retranslate();
}

void PendingScreenPage::retranslate()
{
    const QString title = m_title ? m_title(this) : QString();
    m_bar->title()->setText(title);
    m_text->setText(fmt(cabinetL(this).sectionNotReady, {{QStringLiteral("label"), title}}));
}

void PendingScreenPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace tovu
