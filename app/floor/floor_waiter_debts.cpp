/*
 * Lists waiters' cash debts and lets the user accept them one by one. The state loads the list
 * through the offline store, showing the kept copy first and the refreshed one after it, and emits
 * a change; the screen answers by choosing a body and turning the debts into cards. One widget
 * paints the cards, and its rectangles serve both painting and taps. A tap returns to the state as
 * a row index; the state settles that debt, reloads the list and keeps the id busy meanwhile. Code
 * that runs on after a wait first checks that the state and screen still exist.
 */
#include "floor_waiter_debts.h"

#include "api_json.h"
#include "api_transport.h"
#include "background_task.h"
#include "floor_plan.h"
#include "format.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "money_json.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "text_direction.h"
#include "theme.h"
#include "tovu_toast.h"

#include "i18n/waiter_debts_l10n.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWaiterDebts, "tovu.floor.waiterdebts")

namespace tovu {

namespace {

constexpr int Margin = 12;
constexpr int Gap = 8;
constexpr int RowHeight = 76;
constexpr int MaxWidth = 960;
constexpr int ButtonWidth = 120;
constexpr int ButtonHeight = 40;
// A card with buttons of its own: the two lines, then the buttons' row.
constexpr int ButtonGap = 8;
// The buttons start at RowHeight - 6, so the 6 px added here leave 12 px free below them.
constexpr int ButtonsRowHeight = RowHeight + WaiterDebtRowsView::MinButtonHeight + 6;

QString textOf(const boost::json::object &o, std::string_view key)
{
    return rowText(o, key).value_or(QString());
}

// The arguments are taken by value so that they live in the coroutine's frame until the request
// ends, whatever happens to the caller's copies.
QCoro::Task<boost::json::array> fetchFromServer(TovuApi api, QString userId)
{
    co_return co_await api.fetchWaiterDebts(std::move(userId));
}

QCoro::Task<> settleOnServer(TovuApi api, QString debtId, QString userId)
{
    co_await api.settleWaiterDebt(std::move(debtId), std::move(userId));
}

// Why a debt was not settled. With a refusal the server turned the request down and its text is
// shown; without one something else failed and the general no-connection text stands in.
struct Failure
{
    std::optional<QString> refusal;
};

} // namespace

// Leaves the card's own buttons unset, which is what makes the rows view draw its accept button on
// it. A debt without a table name shows "-" in its place.
WaiterDebtCard waiterDebtCard(const QObject *context,
                              const boost::json::object &debt,
                              const QString &currency)
{
    const WaiterDebtsL &t = waiterDebtsL(context);
    WaiterDebtCard card;
    card.id = textOf(debt, "id");
    card.waiter = textOf(debt, "waiterName");
    const QString table = textOf(debt, "tableName");
    card.place = fmt(t.tableOrder,
                     {{QStringLiteral("table"), table.isEmpty() ? QStringLiteral("-") : table},
                      {QStringLiteral("number"), textOf(debt, "orderNumber")}});
    // Without a currency the joining space would be left at the end; trimming removes it.
    card.amount
        = QString(formatMoney(json::shownMoney(debt, "amount")) + u' ' + currency).trimmed();
    return card;
}

// ---- State

WaiterDebtsState::WaiterDebtsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_fetch(&fetchFromServer)
{
    const TovuApi client = m_api;
    // Captures a copy of the client and not the state, so a settlement under way does not reach
    // into a deleted object. The lambda only starts the coroutine, which holds its own copies.
    m_settle = [client](QString debtId, QString userId) {
        return settleOnServer(client, std::move(debtId), std::move(userId));
    };
}

// The user's id is part of the name, so users sharing a device keep separate lists: id "7" gives
// "debts.7".
QString WaiterDebtsState::listName(const QString &userId)
{
    return QStringLiteral("debts.") + userId;
}

// Drops the message once the screen is gone, so callers need no check of their own for it.
void WaiterDebtsState::toast(const QString &text, bool error) const
{
    if (m_toast && shown())
        m_toast(text, error);
}

// Takes the user's list from the store, if there is one, and clears the connection error, since
// there is something to show. Without a kept list it returns false and leaves the present debts
// and the error as they are.
bool WaiterDebtsState::showKept()
{
    std::optional<JsonList> kept = OfflineStore::instance().cachedList(listName(m_user.id));
    if (!kept)
        return false;
    m_debts = std::move(kept);
    m_noConnection = false;
    return true;
}

// Shows the kept list at once, then refreshes and reads the store again. The result of the refresh
// is not used directly: the new list reaches the screen through showKept().
QCoro::Task<> WaiterDebtsState::load()
{
    QPointer<WaiterDebtsState> self(this);
    if (showKept())
        emit changed();
    // Copied into the call below, so that it needs nothing from this object, which may be deleted
    // while the refresh runs.
    const Fetch fetch = m_fetch;
    const QString userId = m_user.id;
    const OfflineStore::ListCall call = [fetch, userId](TovuApi api) {
        return fetch(std::move(api), userId);
    };
    const bool fetched = co_await OfflineStore::instance().refreshList(listName(userId), call);
    if (!self || !self->shown())
        co_return;
    // The error appears only when there is no list at all. After a failed refresh an older list
    // stays on the screen, and showKept() must run first because it also picks up the refreshed
    // one.
    if (!self->showKept() && !fetched && !self->m_debts)
        self->m_noConnection = true;
    emit self->changed();
}

QCoro::Task<> WaiterDebtsState::retry()
{
    // Cleared and announced before loading, so that the error body gives way to the loading one
    // while the request runs.
    m_noConnection = false;
    emit changed();
    co_await load();
}

// Settles one debt and reloads the list. The debt is taken by value because a reload can replace
// the list it came from while this coroutine waits, and its waiter's name is still needed for the
// toast.
QCoro::Task<> WaiterDebtsState::accept(boost::json::object debt)
{
    QPointer<WaiterDebtsState> self(this);
    const QString id = textOf(debt, "id");
    // Without an id there is nothing to settle, and an id already in the set has a request under
    // way, so a second tap sends nothing.
    if (id.isEmpty() || m_accepting.contains(id))
        co_return;
    m_accepting.insert(id);
    emit changed();
    std::optional<Failure> failure;
    try {
        co_await m_settle(id, m_user.id);
    } catch (const ApiRejected &e) {
        // A rejection keeps its own text; the handler below logs other errors and leaves the
        // refusal empty.
        failure = Failure{e.text()};
    } catch (const std::exception &e) {
        qCInfo(lcWaiterDebts) << "debt not settled:" << e.what();
        failure = Failure{};
    }
    // The wait may have outlived the screen, and the state with it, so no member is touched before
    // this check.
    if (!self || !self->shown())
        co_return;
    const WaiterDebtsL &t = waiterDebtsL(self.data());
    if (failure) {
        self->toast(failure->refusal.value_or(t.noConnection), true);
    } else {
        self->toast(fmt(t.acceptedFrom, {{QStringLiteral("waiter"), textOf(debt, "waiterName")}}),
                    false);
        // The id stays busy until the reload ends. Otherwise the settled debt, still listed for
        // that time, could be accepted again.
        co_await self->load();
        if (!self || !self->shown())
            co_return;
    }
    // Reached after a failure too, so that the button works again for another try.
    self->m_accepting.remove(id);
    emit self->changed();
}

// ---- The painted cards

WaiterDebtRowsView::WaiterDebtRowsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("waiterDebtRows"));
}

// Replaces the cards and works out each card's top once, for painting and hit tests to look up.
// With plain cards the tops are 12, then 12 + 76 + 8 = 96, then 180.
void WaiterDebtRowsView::setCards(QList<WaiterDebtCard> cards, QString acceptLabel)
{
    m_cards = std::move(cards);
    m_acceptLabel = std::move(acceptLabel);
    m_tops.clear();
    m_tops.reserve(m_cards.size());
    int top = Margin;
    for (int i = 0; i < rowCount(); ++i) {
        m_tops.append(top);
        top += rowHeight(i) + Gap;
    }
    // A resizable scroll area would otherwise squeeze the widget to its viewport; the minimum
    // height makes it scroll.
    setMinimumHeight(contentHeight());
    updateGeometry();
    update();
}

// The callback is asked again at each paint and tap, not stored per card, so a change in its
// answer shows only after a repaint. Setting the cards anew causes one.
void WaiterDebtRowsView::setAccepting(std::function<bool(const QString &)> accepting)
{
    m_accepting = std::move(accepting);
    update();
}

int WaiterDebtRowsView::rowHeight(int row) const
{
    return m_cards.at(row).buttons.isEmpty() ? RowHeight : ButtonsRowHeight;
}

// At most MaxWidth, and never negative when the widget is narrower than its two margins. A width
// of 1200 gives 960 with 120 px on either side; a width of 480 gives 456.
int WaiterDebtRowsView::contentWidth() const
{
    return std::max(0, std::min(MaxWidth, width() - 2 * Margin));
}

int WaiterDebtRowsView::contentLeft() const
{
    return (width() - contentWidth()) / 2;
}

int WaiterDebtRowsView::contentHeight() const
{
    if (m_cards.isEmpty())
        return 2 * Margin;
    // There is no gap after the last card: two plain ones end at 96 + 76 + 12 = 184.
    return m_tops.last() + rowHeight(rowCount() - 1) + Margin;
}

QRect WaiterDebtRowsView::rowRect(int row) const
{
    return QRect(contentLeft(), m_tops.at(row), contentWidth(), rowHeight(row));
}

// The built-in accept button, or a null rectangle when the card has buttons of its own or no label
// is set. Painting and taps both read null as "no button here".
QRect WaiterDebtRowsView::acceptRect(int row) const
{
    if (!m_cards.at(row).buttons.isEmpty() || m_acceptLabel.isEmpty())
        return QRect();
    const QRect box = rowRect(row).adjusted(16, 0, -16, 0);
    const int top = box.top() + (RowHeight - ButtonHeight) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last pixel inside, hence the + 1. In a widget 480 wide the box runs
    // from 28 to 451, so the button starts at 332 and ends at 451.
    const int x = rtl ? box.left() : box.right() - ButtonWidth + 1;
    return QRect(x, top, ButtonWidth, ButtonHeight);
}

// One of the card's own buttons, which share the row's width equally; null for an index outside
// the buttons shown.
QRect WaiterDebtRowsView::buttonRect(int row, int button) const
{
    const qsizetype count = std::min<qsizetype>(m_cards.at(row).buttons.size(), MaxButtons);
    // Also keeps the division below from a count of zero, as no index passes for a card without
    // buttons.
    if (button < 0 || button >= count)
        return QRect();
    const QRect box = rowRect(row).adjusted(16, 0, -16, 0);
    const int width = (box.width() - int(count - 1) * ButtonGap) / int(count);
    const int step = width + ButtonGap;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Two buttons in a box of 424 px are (424 - 8) / 2 = 208 wide. From the left they start at 28
    // and 244; in a right-to-left layout the first stands at 244 and the second at 28.
    const int x = rtl ? box.right() + 1 - (button + 1) * width - button * ButtonGap
                      : box.left() + button * step;
    return QRect(x, box.top() + RowHeight - 6, width, MinButtonHeight);
}

// With no callback set the button is enabled.
bool WaiterDebtRowsView::acceptEnabled(int row) const
{
    return !m_accepting || !m_accepting(m_cards.at(row).id);
}

QSize WaiterDebtRowsView::sizeHint() const
{
    return QSize(MaxWidth, contentHeight());
}

int WaiterDebtRowsView::heightForWidth(int) const
{
    return contentHeight();
}

// The height does not depend on the width, so the stored tops stay valid and a resize only moves
// and stretches the cards sideways.
void WaiterDebtRowsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setMinimumHeight(contentHeight());
}

void WaiterDebtRowsView::paintButtons(QPainter &p, int row, Qt::LayoutDirection direction) const
{
    const WaiterDebtCard &card = m_cards.at(row);
    const bool enabled = buttonsEnabled(row);
    for (int b = 0; b < std::min<int>(int(card.buttons.size()), MaxButtons); ++b) {
        const CardButton &button = card.buttons.at(b);
        // Half of the 1.5 px outline lies outside its path; drawing the path 0.75 px further in
        // keeps the whole line within the button.
        const QRectF box = QRectF(buttonRect(row, b)).adjusted(0.75, 0.75, -0.75, -0.75);
        QPainterPath pill;
        pill.addRoundedRect(box, 10, 10);
        QColor ink;
        if (button.outline) {
            p.strokePath(pill, QPen(button.color, 1.5));
            ink = button.color;
        } else {
            p.fillPath(pill, button.color);
            ink = rgba(palette::White);
        }
        // The label on one line: smaller type before it is cut.
        const double room = box.width() - 16;
        QFont label = font();
        label.setWeight(QFont::DemiBold);
        int px = 15;
        label.setPixelSize(px);
        // Shrinks from 15 px down to 10 at the least; a label still too long then is cut by
        // elideText.
        while (px > 10 && QFontMetricsF(label).horizontalAdvance(button.label) > room)
            label.setPixelSize(--px);
        p.setFont(label);
        p.setPen(enabled ? ink : withOpacity(ink, 0.5));
        p.drawText(
            box, Qt::AlignCenter, elideText(QFontMetricsF(label), button.label, room, direction));
    }
}

// Draws just the cards that touch the dirty area, so scrolling a long list stays cheap. This
// relies on the tops being in ascending order.
void WaiterDebtRowsView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Qt::LayoutDirection direction = layoutDirection();
    const bool rtl = direction == Qt::RightToLeft;
    const QRect dirty = event->rect();
    // The first card that reaches into the dirty area: the last one starting above it.
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), dirty.top());
    // With tops 12, 96 and 180 and a dirty area from 100, the search stops at 180 and one step
    // back gives card 1. The maximum covers an area that starts above the first card.
    const int first = std::max(0, int(after - m_tops.cbegin()) - 1);
    QFont bold = font();
    bold.setPixelSize(17);
    bold.setWeight(QFont::Bold);
    QFont plain = font();
    plain.setPixelSize(14);
    QFont amountFont = font();
    amountFont.setPixelSize(17);
    amountFont.setWeight(QFont::DemiBold);
    // Counts the cards drawn in this pass alone.
    m_painted = 0;
    for (int i = first; i < rowCount(); ++i) {
        const QRect box = rowRect(i);
        // The tops only grow, so no later card can reach the area either.
        if (box.top() > dirty.bottom())
            break;
        // Happens when the dirty area starts in a gap: from 90, the search picks card 0, which
        // ends at 87.
        if (box.bottom() < dirty.top())
            continue;
        ++m_painted;
        const WaiterDebtCard &card = m_cards.at(i);
        const bool ownButtons = !card.buttons.isEmpty();
        // A busy card with buttons of its own is drawn at half strength until its change ends.
        p.setOpacity(ownButtons && !buttonsEnabled(i) ? 0.5 : 1.0);
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 12, 12);
        p.fillPath(path, rgba(palette::OfficeSurface));

        const QRect button = acceptRect(i);
        if (!button.isNull()) {
            const bool enabled = acceptEnabled(i);
            QPainterPath pill;
            pill.addRoundedRect(QRectF(button), 10, 10);
            p.fillPath(pill,
                       enabled ? rgba(palette::AccentBlue)
                               : withOpacity(rgba(palette::AccentBlue), 0.35));
            p.setFont(plain);
            p.setPen(enabled ? rgba(palette::White) : withOpacity(rgba(palette::White), 0.5));
            p.drawText(
                button,
                Qt::AlignCenter,
                elideText(QFontMetricsF(plain), m_acceptLabel, button.width() - 12, direction));
        }
        if (ownButtons)
            paintButtons(p, i, direction);

        // The amount before the button, the names in what is left.
        const QRect textBox(box.left() + 16, box.top() + 10, box.width() - 32, RowHeight - 20);
        // The text box is 76 - 20 = 56 px high, so the name and the grey line get 28 px each.
        const int half = textBox.height() / 2;
        p.setFont(amountFont);
        // The 2 px make up for the fraction lost in the cast, so the amount is not clipped.
        const int amountWidth = int(QFontMetricsF(amountFont).horizontalAdvance(card.amount)) + 2;
        // Keeps 12 px from the accept button, or stands at the row's end without one. With the
        // button at 332 and an amount 60 px wide it starts at 332 - 12 - 60 = 260.
        int amountX = 0;
        if (!button.isNull())
            amountX = rtl ? button.right() + 12 : button.left() - 12 - amountWidth;
        else
            amountX = rtl ? textBox.left() : textBox.right() + 1 - amountWidth;
        p.setPen(card.amountColor.isValid() ? card.amountColor : rgba(palette::OfficeText));
        // With buttons of its own the end text stands on the name's line.
        const QRect amountBox(
            amountX, textBox.top(), amountWidth, ownButtons ? half : textBox.height());
        if (!card.amount.isEmpty())
            p.drawText(amountBox, Qt::AlignCenter, card.amount);
        // The name starts out with the whole text box, then gives up the side taken by the amount
        // or, failing that, by the button. With the amount at 260 it runs from 28 to 248, which is
        // 220 px.
        int nameLeft = textBox.left();
        int nameRight = textBox.right();
        if (!card.amount.isEmpty()) {
            if (rtl)
                nameLeft = amountX + amountWidth + 12;
            else
                nameRight = amountX - 12;
        } else if (!button.isNull()) {
            if (rtl)
                nameLeft = button.right() + 12;
            else
                nameRight = button.left() - 12;
        }
        // On a narrow card the amount and button can take all the room; the name then gets zero
        // width, not a negative one.
        const int nameWidth = std::max(0, nameRight - nameLeft);
        // The grey line has the whole width under the name when the end text keeps to the first.
        const int lineLeft = ownButtons ? textBox.left() : nameLeft;
        const int lineWidth = ownButtons ? textBox.width() : nameWidth;
        const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        p.setFont(bold);
        p.setPen(rgba(palette::White));
        p.drawText(QRect(nameLeft, textBox.top(), nameWidth, half),
                   side,
                   elideText(QFontMetricsF(bold), card.waiter, nameWidth, direction));
        p.setFont(plain);
        p.setPen(rgba(palette::OfficeSecondary));
        p.drawText(QRect(lineLeft, textBox.top() + half, lineWidth, textBox.height() - half),
                   side,
                   elideText(QFontMetricsF(plain), card.place, lineWidth, direction));
    }
    p.setOpacity(1.0);
}

// Finds the card under the release and calls at most one callback. A tap on a card outside its
// buttons does nothing.
void WaiterDebtRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < rowCount(); ++i) {
        if (!rowRect(i).contains(at))
            continue;
        // A tap may set new cards at once: nothing of the old ones is read after it.
        const QRect accept = acceptRect(i);
        // A tap on a disabled button ends here as well, without a callback.
        if (!accept.isNull() && accept.contains(at)) {
            if (acceptEnabled(i) && onAccept)
                onAccept(i);
            return;
        }
        // Buttons past MaxButtons have a null rectangle, which contains no point, so they cannot
        // be hit.
        for (int b = 0; b < int(m_cards.at(i).buttons.size()); ++b)
            if (buttonRect(i, b).contains(at)) {
                if (buttonsEnabled(i) && onButton)
                    onButton(i, b);
                return;
            }
        return;
    }
}

// ---- The screen

WaiterDebtsScreen::WaiterDebtsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new WaiterDebtsState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("WaiterDebtsScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeBar));
    setPalette(pal);
    // The state calls these two after waits; through the guard they find out that the screen is
    // gone and do not use a dead pointer.
    const QPointer<WaiterDebtsScreen> guard(this);
    m_state->setShown([guard] { return !guard.isNull(); });
    m_state->setToast([guard](const QString &text, bool error) {
        if (guard)
            showTovuToast(
                guard, text, ToastOptions{.kind = error ? ToastKind::error : ToastKind::success});
    });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *refresh
        = new KitIconButton(officeIcons::refresh(), 22, rgba(palette::OfficeText), [this] {
              start(m_state->load(), "waiter debts load");
          });
    refresh->setObjectName(QStringLiteral("waiterDebtsRefresh"));
    m_refresh = refresh;
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    m_appBar = officeAppBar(QString(), {refresh, officeLockAction(this), gap});
    root->addWidget(m_appBar);

    m_body = new QStackedWidget;
    m_errorHolder = new QWidget;
    auto *errorLayout = new QVBoxLayout(m_errorHolder);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_errorHolder);
    m_loading = officeStateBody(std::nullopt);
    m_loading->setObjectName(QStringLiteral("waiterDebtsLoading"));
    m_body->addWidget(m_loading);
    m_empty = new KitText(QString(), 16, rgba(palette::OfficeSecondary));
    m_empty->setObjectName(QStringLiteral("waiterDebtsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    m_rows = new WaiterDebtRowsView;
    m_rows->setAccepting([this](const QString &id) { return m_state->accepting(id); });
    // The cards are built in the order of the debts, so a row is also an index into that list. The
    // order must stay the same in both.
    m_rows->onAccept = [this](int row) {
        const std::optional<JsonList> &debts = m_state->debts();
        if (!debts || row < 0 || size_t(row) >= debts->size())
            return;
        // Passes a copy of the debt, which the coroutine then owns for as long as it runs.
        start(m_state->accept(debts->at(size_t(row))), "waiter debt accept");
    };
    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("waiterDebtsList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWidget(m_rows);
    m_list->viewport()->setAutoFillBackground(false);
    m_body->addWidget(m_list);
    root->addWidget(m_body, 1);

    m_footer = officeFooterBar([this] {
        if (Navigator *nav = Navigator::of(this))
            nav->pop();
    });
    root->addWidget(m_footer);

    connect(m_state, &WaiterDebtsState::changed, this, &WaiterDebtsScreen::rebuild);
    // Must stay last: it sets texts on the widgets made above, and the rebuild it ends with picks
    // the first body, which is the loading one while no debts are read.
    retranslate();
}

void WaiterDebtsScreen::start(QCoro::Task<> task, const char *what)
{
    runInBackground(std::move(task), lcWaiterDebts(), what);
}

void WaiterDebtsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads the list. Coming back to the screen keeps what it has, and the
    // refresh button asks for more.
    if (m_started)
        return;
    m_started = true;
    start(m_state->load(), "waiter debts load");
}

QString WaiterDebtsScreen::shownBody() const
{
    QWidget *current = m_body->currentWidget();
    if (current == m_errorHolder)
        return QStringLiteral("error");
    if (current == m_loading)
        return QStringLiteral("loading");
    if (current == m_empty)
        return QStringLiteral("empty");
    return QStringLiteral("list");
}

// Chooses the body from the state alone, so it can run after any change. The error widget is made
// anew each time, which also gives it the current language.
void WaiterDebtsScreen::rebuild()
{
    const WaiterDebtsL &t = waiterDebtsL(this);
    if (m_error) {
        m_error->hide();
        // Deleted later because a tap on its retry runs this very function from inside the
        // widget's own callback, through the state's change signal.
        m_error->deleteLater();
        m_error = nullptr;
    }
    const std::optional<JsonList> &debts = m_state->debts();
    // Tested before the missing list: there are no debts in this case either, and the loading body
    // would hide the error.
    if (m_state->noConnection()) {
        m_error = new OfficeLoadError(t.noConnection,
                                      [this] { start(m_state->retry(), "waiter debts retry"); });
        m_error->setObjectName(QStringLiteral("waiterDebtsError"));
        m_errorHolder->layout()->addWidget(m_error);
        m_body->setCurrentWidget(m_errorHolder);
    } else if (!debts) {
        m_body->setCurrentWidget(m_loading);
    } else if (debts->empty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        // The currency comes from the kept menu; without a menu the amounts stand alone.
        const std::optional<Menu> &menu = OfflineStore::instance().menu();
        const QString currency = menu ? menu->currency : QString();
        QList<WaiterDebtCard> cards;
        for (const boost::json::object &debt : *debts)
            cards.append(waiterDebtCard(this, debt, currency));
        // Run even when the debts are unchanged: the repaint it causes shows a button going busy
        // or free again.
        m_rows->setCards(std::move(cards), t.accept);
        m_body->setCurrentWidget(m_list);
    }
}

// Ends with a rebuild because the cards and the error hold texts already translated when they were
// made.
void WaiterDebtsScreen::retranslate()
{
    const WaiterDebtsL &t = waiterDebtsL(this);
    m_appBar->title()->setText(t.title);
    m_refresh->setToolTip(t.refresh);
    m_empty->setText(t.noPendingCash);
    rebuild();
}

bool WaiterDebtsScreen::event(QEvent *event)
{
    // Made before the navigator takes it: its texts come from the language scope it lands in.
    if (event->type() == QEvent::ParentChange)
        retranslate();
    return QWidget::event(event);
}

void WaiterDebtsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// The screen is made without a parent, so the caller owns it until it gives it one.
QWidget *makeWaiterDebtsScreen(TovuApi api, RosterUser user)
{
    return new WaiterDebtsScreen(std::move(api), std::move(user));
}

} // namespace tovu
