/*
 * Turns the state of a named list into one of four stacked pages (error, spinner, empty text or
 * cards) and sets that stack between an app bar and a footer. A subclass builds the frame, creates
 * its list state and ends with built(), after which the first show event starts the load.
 * Redrawing goes through showList, which reads the state and picks the page; a retry from the
 * error page goes back to the state. Until built() has run, the state pointer is null and the
 * event handlers leave texts and loading alone.
 */
#include "bookings_list_body.h"

#include "background_task.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcBookingsScreen, "tovu.office.bookings.screen")

namespace tovu {

BookingsListBody::BookingsListBody(const QString &name, QWidget *parent)
    : QStackedWidget(parent)
    , m_name(name)
{
    // The holder stays in the stack for good, while the error view inside it is made anew by
    // showError, since its text and retry belong to one failure.
    m_errorHolder = new QWidget;
    auto *errorLayout = new QVBoxLayout(m_errorHolder);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    addWidget(m_errorHolder);
    m_loading = officeStateBody(std::nullopt);
    m_loading->setObjectName(name + QStringLiteral("Loading"));
    addWidget(m_loading);
    m_empty = new KitText(QString(), 16, rgba(palette::OfficeSecondary));
    m_empty->setObjectName(name + QStringLiteral("Empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    addWidget(m_empty);
    m_rows = new WaiterDebtRowsView;
    m_rows->setObjectName(name + QStringLiteral("Rows"));
    m_list = new QScrollArea;
    m_list->setObjectName(name + QStringLiteral("List"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWidget(m_rows);
    m_list->viewport()->setAutoFillBackground(false);
    addWidget(m_list);
    // A QStackedWidget starts on the first page added, here the blank error holder, so the spinner
    // is chosen explicitly.
    setCurrentWidget(m_loading);
}

void BookingsListBody::dropError()
{
    if (!m_error)
        return;
    // A retry pressed in the error view can lead back here while that view's own handler is still
    // running, so it is hidden now and freed later by the event loop. The pointer is cleared at
    // once, which makes a second call do nothing.
    m_error->hide();
    m_error->deleteLater();
    m_error = nullptr;
}

void BookingsListBody::showError(const QString &text, std::function<void()> onRetry)
{
    dropError();
    m_error = new OfficeLoadError(text, std::move(onRetry));
    m_error->setObjectName(m_name + QStringLiteral("Error"));
    m_errorHolder->layout()->addWidget(m_error);
    setCurrentWidget(m_errorHolder);
}

void BookingsListBody::showLoading()
{
    dropError();
    setCurrentWidget(m_loading);
}

void BookingsListBody::showEmpty(const QString &text)
{
    dropError();
    m_empty->setText(text);
    setCurrentWidget(m_empty);
}

void BookingsListBody::showCards(QList<WaiterDebtCard> cards)
{
    dropError();
    m_rows->setCards(std::move(cards), QString());
    setCurrentWidget(m_list);
}

QString BookingsListBody::shown() const
{
    QWidget *current = currentWidget();
    if (current == m_errorHolder)
        return QStringLiteral("error");
    if (current == m_loading)
        return QStringLiteral("loading");
    if (current == m_empty)
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

// ---- The frame

BookingsScreenFrame::BookingsScreenFrame(const QString &name,
                                         QList<QWidget *> actions,
                                         BarButton *trailing)
{
    // A plain QWidget paints the Window colour of its palette only when auto-fill is on.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeBar));
    setPalette(pal);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    actions << officeLockAction(this, true) << gap;
    m_appBar = officeAppBar(QString(), actions, true);
    root->addWidget(m_appBar);
    m_body = new BookingsListBody(name);
    root->addWidget(m_body, 1);
    FooterBarOptions footer;
    footer.light = true;
    if (trailing)
        footer.trailing << trailing;
    m_footer = officeFooterBar(
        [this] {
            // Looked up at the press, because the frame is built before a navigator holds it.
            if (Navigator *nav = Navigator::of(this))
                nav->closeRoute(this);
        },
        footer);
    root->addWidget(m_footer);
    m_toasts = ToastHost::install(this);
}

void BookingsScreenFrame::built(BookingsListState *state)
{
    m_state = state;
    // A virtual call made during the subclass's constructor: it reaches that subclass's
    // retranslate, so the widgets it labels must exist by then.
    retranslate();
}

void BookingsScreenFrame::start(QCoro::Task<> task, const char *what)
{
    runInBackground(std::move(task), lcBookingsScreen(), what);
}

void BookingsScreenFrame::showList(
    const QString &noConnection,
    const QString &emptyText,
    const std::function<WaiterDebtCard(const boost::json::object &)> &card)
{
    const std::optional<JsonList> &list = m_state->list();
    // Tested before the list, because an error comes with no list and the next branch would take
    // that for loading. An empty string still counts as an error: "" shows noConnection, "Closed
    // today" shows as it is, and no value moves on to the list.
    if (const std::optional<QString> &error = m_state->error()) {
        m_body->showError(error->isEmpty() ? noConnection : *error,
                          [this] { start(m_state->retry(), "list retry"); });
    } else if (!list) {
        m_body->showLoading();
    } else if (list->empty()) {
        m_body->showEmpty(emptyText);
    } else {
        QList<WaiterDebtCard> cards;
        cards.reserve(qsizetype(list->size()));
        for (const boost::json::object &row : *list)
            cards.append(card(row));
        m_body->showCards(std::move(cards));
    }
}

void BookingsScreenFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started || !m_state)
        return;
    // Set before the load starts, so hiding the screen and showing it again does not start
    // another.
    m_started = true;
    start(m_state->load(), "list load");
}

bool BookingsScreenFrame::event(QEvent *event)
{
    // Made before the navigator takes it: its texts come from the language scope it lands in.
    if (event->type() == QEvent::ParentChange && m_state)
        retranslate();
    return QWidget::event(event);
}

void BookingsScreenFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_state)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace tovu
