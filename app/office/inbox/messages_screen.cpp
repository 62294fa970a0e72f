/*
 * Shows the staff messages held by the offline store as a scrollable list and opens one in a
 * dialog when its row is tapped. The free functions read single facts out of a message's JSON and
 * tolerate missing or mistyped fields; the screen and the detail dialog are both built on them.
 * The store is the only source of the list: its change signal, the first show and a language
 * change all lead to the same full rebuild, which localizes the messages again and replaces every
 * widget. Opening and composing are coroutines, so they check that the screen still exists after
 * waiting before they touch it again.
 */
#include "messages_screen.h"

#include "api_json.h"
#include "format.h"
#include "i18n/messages_l10n.h"
#include "i18n/staff_messages_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "messages_envelope.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "office_routes.h"
#include "offline_store.h"
#include "pending_screen_page.h"
#include "release_notes.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcInbox, "tovu.inbox")

namespace tovu {

namespace {

// Decodes as UTF-8 because the literals passed in are not all ASCII: the separator in the second
// line holds a middle dot.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// Strict on purpose of type: a missing key, null, the number 1 or the string "true" all count as
// false, and none of them throws.
bool exactlyTrue(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_bool() && v->get_bool();
}

// An exclamation mark: a stroke from y 4 to 14 with a point below it at y 20, both on x 12.
KitIcon priorityIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 3);
        p.drawLine(QPointF(12, 4), QPointF(12, 14));
        p.drawPoint(QPointF(12, 20));
    });
}

KitIcon pencilIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(5, 15);
        pen.lineTo(16, 4);
        pen.lineTo(20, 8);
        pen.lineTo(9, 19);
        pen.closeSubpath();
        p.drawPath(pen);
    });
}

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);

// The store marks messages read by list, so the one id is wrapped. A message without a text id
// gives a list holding one empty string, not an empty list.
QStringList idsOf(const boost::json::object &message)
{
    return {messageText(message, "id")};
}

} // namespace

// A missing key, null or a number gives an empty string, so callers can use the result without
// checking the JSON type first.
QString messageText(const boost::json::object &message, std::string_view key)
{
    const auto *v = message.if_contains(key);
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

// Gives none when the field is absent or unreadable, and callers then leave the time out. The
// result is in local time: "2024-05-01T10:00:00Z" on a device two hours ahead of UTC becomes
// 12:00.
std::optional<QDateTime> messageCreatedAt(const boost::json::object &message)
{
    const QString text = messageText(message, "createdAt");
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at.toLocalTime();
}

// A message counts as unread until its flag is literally true, so one that carries no flag at all
// is shown as unread.
bool messageUnread(const boost::json::object &message)
{
    return !exactlyTrue(message, "read");
}

bool messageImportant(const boost::json::object &message)
{
    return exactlyTrue(message, "important");
}

// Joins only the parts that are present, so no separator is left dangling: a system message
// without time or author gives just the system label, while a dated one by Anna for all locations
// gives time · Anna · all-locations label.
QString messageSecondLine(const MessagesL &t, const boost::json::object &message)
{
    QStringList parts;
    if (const auto at = messageCreatedAt(message))
        parts << fmtDateTime(*at);
    if (const auto *author = message.if_contains("authorName"); author && author->is_string())
        parts << json::qstr(author->get_string());
    if (exactlyTrue(message, "allLocations"))
        parts << t.allLocations;
    if (messageText(message, "kind") == u"system")
        parts << t.system;
    return parts.join(str(" · "));
}

// Both conditions must hold: without the light style the permission alone does not bring up the
// button.
bool messagesWriteShown(bool light, const RosterUser &user)
{
    return light && officeCan(user, u"messages.send");
}

// ---- the page

MessagesScreen::MessagesScreen(TovuApi api, RosterUser user, bool light, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_light(light)
{
    setObjectName(str("messagesScreen"));
    // The screen is the receiver, so Qt drops the connection when it is destroyed and a later
    // store change cannot reach it.
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &MessagesScreen::rebuild);
    rebuild();
}

void MessagesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Made before it stood in its window: its texts are read again in the window's language.
    if (!m_shownOnce) {
        m_shownOnce = true;
        rebuild();
    }
}

void MessagesScreen::changeEvent(QEvent *event)
{
    // Texts are fixed in the widgets when they are built and the messages are localized at the
    // same time, so a new language needs the whole rebuild.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// Throws away the current contents and builds them again from the store, keeping the store's
// message order. It may run at any time, so nothing should hold on to a child widget or an element
// of m_shown across it.
void MessagesScreen::rebuild()
{
    const MessagesL &t = messagesL(this);
    const QString language = LocaleScope::codeOf(this);
    m_shown.clear();
    for (const boost::json::object &message : OfflineStore::instance().messages())
        m_shown << localizeMessage(message, language);

    // A widget accepts a new layout only once the old one is gone. Deleting the layout leaves its
    // widgets alive, which is why the children are removed separately.
    delete layout();
    // Deferred deletion lets a rebuild start from inside a child's own handler without destroying
    // that child while it still runs. Direct children are enough, as each takes its descendants
    // along.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(officeAppBar(t.messages, {officeLockAction(this, m_light)}, m_light));

    QWidget *body = nullptr;
    if (m_shown.isEmpty()) {
        auto *empty = new KitText(t.noMessages, 15, Muted);
        empty->setObjectName(str("messagesEmpty"));
        empty->setWrap(true);
        empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        body = empty;
    } else {
        QList<QWidget *> rows;
        for (const boost::json::object &message : m_shown) {
            const bool unread = messageUnread(message);
            const bool important = messageImportant(message);
            auto *row = new PressInk;
            row->setObjectName(str("messageRow"));
            row->setProperty("messageId", messageText(message, "id"));
            auto *content = new QWidget;
            auto *line = new QHBoxLayout(content);
            line->setContentsMargins(14, 10, 14, 10);
            line->setSpacing(12);
            const QColor yellow = QColor::fromRgba(palette::Yellow);
            line->addWidget(new KitIconButton(important ? priorityIcon() : officeIcons::envelope(),
                                              22,
                                              important ? yellow : Muted,
                                              {}));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new KitText(messageText(message, "title"),
                                      15,
                                      important ? yellow : QColor::fromRgba(palette::OfficeText));
            title->setObjectName(str("messageTitle"));
            // Unread shows twice, in the bold title and in the dot at the end of the row;
            // importance shows separately in the icon and the yellow colour.
            title->setWeight(unread ? 700 : 400);
            title->setWrap(true);
            texts->addWidget(title);
            auto *sub = new KitText(messageSecondLine(t, message), 13, Muted);
            sub->setObjectName(str("messageSub"));
            sub->setWrap(true);
            texts->addWidget(sub);
            line->addLayout(texts, 1);
            if (unread) {
                auto *dot = new KitBox(QColor::fromRgba(palette::AccentBlue), 5);
                dot->setObjectName(str("messageUnreadDot"));
                dot->setFixedSize(10, 10);
                line->addWidget(dot, 0, Qt::AlignVCenter);
            }
            row->setContent(content);
            // The row captures its own copy of the message, since a rebuild clears m_shown. The
            // returned task is not awaited; the coroutine carries on by itself.
            row->setOnTap([this, message] { openMessage(message); });
            rows << row;
        }
        auto *scroll = transparentScrollArea();
        scroll->setObjectName(str("messagesList"));
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(12, 12, 12, 12);
        column->addWidget(officeListPanel(rows));
        // Keeps a short list at the top instead of stretching its rows over the page.
        column->addStretch();
        scroll->setWidget(page);
        page->setAutoFillBackground(false); // the scroll area turns it on
        body = scroll;
    }
    // The stretch gives the body all the height that the app bar and footer leave over.
    outer->addWidget(officePageWidth(body), 1);

    FooterBarOptions footer;
    footer.light = m_light;
    if (writeShown()) {
        BarButton::Options options;
        options.onPressed = [this] {
            compose();
        };
        options.light = m_light;
        auto *write = new BarButton(pencilIcon(), staffMessagesL(this).write, options);
        write->setObjectName(str("messagesWrite"));
        footer.trailing << write;
    }
    outer->addWidget(officeFooterBar(
        [this] {
            if (Navigator *navigator = Navigator::of(this))
                navigator->maybeCloseRoute(this);
        },
        footer));
}

// Takes the message by value so that it lives in the coroutine's frame and outlasts the tapped
// row. The read mark goes first, and also for messages already read; a failure there does not stop
// the dialog.
QCoro::Task<> MessagesScreen::openMessage(boost::json::object message)
{
    QPointer<MessagesScreen> self(this);
    const QStringList ids = idsOf(message);
    try {
        co_await OfflineStore::instance().markMessagesRead(ids, m_api, m_user.id);
    } catch (const std::exception &e) {
        // The store keeps the mark for its next sync; the message opens all the same.
        qCInfo(lcInbox) << "read mark not reported:" << e.what();
    } catch (...) {
    }
    // The screen may have been destroyed or hidden during the wait; a dialog would then open over
    // something else, so none is shown.
    if (!self || !self->isVisible())
        co_return;
    co_await showMessageDetail(this, std::move(message), m_light);
}

QCoro::Task<> MessagesScreen::compose()
{
    QPointer<MessagesScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // Set only when the compose route hands back a value. Leaving it without one, or going through
    // the placeholder page, shows no toast.
    bool sent = false;
    if (const auto &compose = officeRoutes().composeMessage) {
        sent = (co_await compose(this, m_api, m_user)).has_value();
    } else {
        co_await navigator->pushRoute(
            new PendingScreenPage(staffMessagesL(this).newMessage, str("MessageComposePage")));
    }
    // Only the guarded pointer is used after the wait, because the screen may be gone by then.
    if (self && sent)
        showTovuToast(self, staffMessagesL(self).messageSent);
}

QCoro::Task<> showMessageDetail(QWidget *context, boost::json::object message, bool light)
{
    // Holds its own copy of the message, independent of the list. Without a readable time both the
    // time line and the gap beneath it are left out.
    const auto build = [message](QWidget *dialog) -> QWidget * {
        auto *content = new QWidget(dialog);
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (const auto at = messageCreatedAt(message)) {
            auto *when = new KitText(fmtDateTime(*at), 12, Muted);
            when->setObjectName(str("messageDetailTime"));
            layout->addWidget(when);
            layout->addSpacing(10);
        }
        auto *body
            = new KitText(messageText(message, "body"), 16, QColor::fromRgba(palette::OfficeText));
        body->setObjectName(str("messageDetailBody"));
        body->setWrap(true);
        body->setLineHeight(1.4);
        layout->addWidget(body);
        return new OfficeDialogBody(content);
    };
    const QString title = messageText(message, "title");
    // Both styles share the same content builder, title and width of 440; only the dialog frame
    // differs.
    if (light) {
        co_await showOfficeDialogAny(context, build, title, 440);
    } else {
        ModalOptions options;
        options.title = title;
        co_await showCenteredModalAny(context, build, 440, options);
    }
}

void MessagesScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::OfficeBar));
}

} // namespace tovu
