/*
 * Shows the installed version, the latest known one and the time of the last successful check,
 * with a status line and a button to check again. The screen keeps no update state of its own:
 * AppUpdateChecker holds it, and refresh() rewrites the texts from there. The constructor builds
 * the widgets empty and connects the checker's changed signal and locale changes to refresh(). The
 * first show queues one check, whose signals then bring the page up to date.
 */
#include "app_update_screen.h"

#include "app_update.h"
#include "background_task.h"
#include "i18n/app_update_l10n.h"
#include "kit_chrome.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "release_notes.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcAppUpdatePage, "tovu.start.update")

AppUpdateStatus appUpdateStatus(bool checking,
                                bool failed,
                                const std::optional<QString> &installed,
                                const std::optional<QString> &latest)
{
    // The order matters, because the checker keeps the last known version through later checks.
    // With a version known from an earlier success, a running check still gives Checking and a
    // failed one gives Failed.
    if (checking)
        return AppUpdateStatus::Checking;
    if (failed)
        return AppUpdateStatus::Failed;
    if (!latest)
        return AppUpdateStatus::None;
    // Available needs both versions to be known; with no installed version to compare, the result
    // is Latest.
    if (installed && !versionNotNewer(*latest, *installed))
        return AppUpdateStatus::Available;
    return AppUpdateStatus::Latest;
}

QString appUpdateStatusText(const AppUpdateL &t,
                            AppUpdateStatus status,
                            const std::optional<QString> &latest)
{
    switch (status) {
    case AppUpdateStatus::None:
        return QString();
    case AppUpdateStatus::Checking:
        return t.checking;
    case AppUpdateStatus::Failed:
        return t.couldNotReachServer;
    case AppUpdateStatus::Latest:
        return t.onLatestVersion;
    case AppUpdateStatus::Available:
        // Works on a copy, since replace() edits the string in place and the texts are shared and
        // const.
        return QString(t.versionAvailable)
            .replace(QStringLiteral("{version}"), latest.value_or(QString()));
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new status is left out.
    return QString();
}

QString appUpdateCheckedText(const AppUpdateL &t, const std::optional<QDateTime> &at)
{
    if (!at)
        return t.notCheckedYet;
    // Day, month and time without the year: 5 March, 14:07 gives "05.03 14:07".
    return at->toString(QStringLiteral("dd.MM HH:mm"));
}

namespace {

QColor statusColor(AppUpdateStatus status)
{
    switch (status) {
    case AppUpdateStatus::Failed:
        return rgba(palette::Red);
    case AppUpdateStatus::Latest:
    case AppUpdateStatus::Available:
        return rgba(palette::Green);
    // Checking and None share the neutral colour; refresh() hides the line for None anyway.
    default:
        return rgba(palette::OfficeSecondary);
    }
}

KitText *text(double px, QColor color, bool wrap = true)
{
    // Starts empty, as the wording depends on the locale and is set by refresh().
    auto *t = new KitText(QString(), px, color);
    t->setWrap(wrap);
    t->setMaxLines(0);
    return t;
}

} // namespace

AppUpdateScreen::AppUpdateScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("appUpdateScreen"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    m_bar = officeAppBar(QString(), {officeLockAction(this, true), gap}, true);
    l->addWidget(m_bar);

    auto *content = new QWidget;
    auto *c = new QVBoxLayout(content);
    c->setContentsMargins(16, 20, 16, 32);
    c->setSpacing(14);
    QList<QWidget *> rows;
    // The row order is a contract with refresh(), which fills by index: 0 installed, 1 latest, 2
    // time checked. A new row needs this count, the loop there and both of its lists changed
    // together.
    for (int i = 0; i < 3; ++i) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(16, 12, 16, 12);
        KitText *label = text(15, rgba(palette::OfficeSecondary), false);
        KitText *value = text(15, rgba(palette::OfficeText), false);
        value->setAlignment(Qt::AlignTrailing);
        value->setWeight(QFont::DemiBold);
        // Equal stretch on both gives label and value the same share of the row.
        h->addWidget(label, 1);
        h->addWidget(value, 1);
        m_labels << label;
        m_values << value;
        rows << row;
    }
    c->addWidget(officeListPanel(rows));
    m_status = text(16, rgba(palette::OfficeSecondary));
    m_status->setObjectName(QStringLiteral("appUpdateStatus"));
    m_status->setWeight(QFont::Bold);
    c->addWidget(m_status);
    m_note = text(14, rgba(palette::OfficeSecondary));
    c->addWidget(m_note);
    m_heading = text(16, rgba(palette::OfficeText));
    m_heading->setWeight(QFont::DemiBold);
    c->addWidget(m_heading);
    m_howItWorks = text(14, rgba(palette::OfficeSecondary));
    c->addWidget(m_howItWorks);
    // Takes up the spare height, so the texts stay together at the top.
    c->addStretch(1);
    l->addWidget(officePageWidth(content), 1);

    BarButton::Options o;
    o.light = true;
    o.color = rgba(palette::AccentBlue);
    m_check = new BarButton(officeIcons::refresh(), QString(), o);
    m_check->setObjectName(QStringLiteral("appUpdateCheck"));
    FooterBarOptions footer;
    footer.light = true;
    footer.trailing << m_check;
    l->addWidget(officeFooterBar(
        [this] {
            // Looked up at the press, not while building, when the screen may not yet sit inside a
            // navigator.
            if (Navigator *nav = Navigator::of(this))
                nav->closeRoute(this);
        },
        footer));

    // With this screen as the receiver, Qt drops the connection when the screen is destroyed,
    // though the checker lives on.
    connect(
        &AppUpdateChecker::instance(), &AppUpdateChecker::changed, this, &AppUpdateScreen::refresh);
    kit_texts::onLocaleChange(this, [this] { refresh(); });
    refresh();
}

void AppUpdateScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

QStringList AppUpdateScreen::values() const
{
    QStringList out;
    for (const KitText *v : m_values)
        out << v->text();
    return out;
}

void AppUpdateScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done at every show, while the check below is queued only at the first.
    refresh();
    if (m_started)
        return;
    m_started = true;
    // Right after the first frame, while the page is still shown.
    QPointer<AppUpdateScreen> self(this);
    // A zero timer fires once control is back in the event loop, so showing the page does not wait
    // for the check to begin. A page hidden by then starts none.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            runInBackground(
                AppUpdateChecker::instance().check(), lcAppUpdatePage(), "update check");
    });
}

void AppUpdateScreen::refresh()
{
    const AppUpdateL &t = appUpdateL(this);
    const AppUpdateChecker &checker = AppUpdateChecker::instance();
    m_bar->title()->setText(t.title);
    // Stands in for a version not known yet, installed or latest; the time row has its own text
    // for that.
    const QString pending = QStringLiteral("…");
    const QStringList labels{t.installedVersion, t.latestVersion, t.checked};
    const QStringList values{checker.installedVersion().value_or(pending),
                             checker.latestVersion().value_or(pending),
                             appUpdateCheckedText(t, checker.succeededAt())};
    for (int i = 0; i < 3; ++i) {
        m_labels.at(i)->setText(labels.at(i));
        m_values.at(i)->setText(values.at(i));
    }
    const AppUpdateStatus status = appUpdateStatus(
        checker.checking(), checker.failed(), checker.installedVersion(), checker.latestVersion());
    m_status->setText(appUpdateStatusText(t, status, checker.latestVersion()));
    m_status->setColor(statusColor(status));
    m_status->setVisible(status != AppUpdateStatus::None);
    m_note->setText(t.autoUpdateWindowsOnly);
    m_heading->setText(t.howItWorks);
    m_howItWorks->setText(t.howItWorksText);
    m_check->setLabel(t.check);
    // The button does nothing while a check runs. The changed signal at the end of the check calls
    // refresh() again, which puts the handler back.
    if (checker.checking()) {
        m_check->setOnPressed({});
    } else {
        m_check->setOnPressed([] {
            runInBackground(
                AppUpdateChecker::instance().check(), lcAppUpdatePage(), "update check");
        });
    }
}

} // namespace tovu
