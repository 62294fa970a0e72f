/*
 * Shows the menu's products grouped by the station each is assigned to, for reading only. Data
 * runs one way: load() fetches the products, changed() calls rebuild(), groupByStation() sorts the
 * rows into groups, and each group becomes a card with its names as wrapped chips. The first load
 * waits for the first showEvent(), where the language is set just before it. A card's height and
 * its painting both take the chip places from flow(), so the two agree.
 */
#include "menu_stations_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "api_transport.h"
#include "content_slot.h"
#include "i18n/stations_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "text_direction.h"
#include "theme.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

Q_LOGGING_CATEGORY(lcMenuStations, "tovu.office.menustations")

namespace tovu {

namespace {

constexpr int Padding = 16;
constexpr int HeadingHeight = 24;
constexpr int ChipHeight = 28;
constexpr int ChipPad = 10;
constexpr int ChipGap = 6;

QString textOf(const boost::json::object &row, std::string_view key)
{
    return json::optionalString(row, key).value_or(QString());
}

} // namespace

QList<StationGroup> groupByStation(const boost::json::array &rows, const QString &noStation)
{
    // std::map orders QString keys by their UTF-16 codes.
    std::map<QString, QStringList> named;
    QStringList unassigned;
    bool anyUnassigned = false;
    for (const boost::json::value &v : rows) {
        const boost::json::object *row = v.if_object();
        // An entry that is not a JSON object is skipped and counts in no group.
        if (!row)
            continue;
        // Trimming joins spellings that differ only in outer blanks. Rows Grill/Soup, blank/Tea
        // and " Grill "/Steak give Grill with Soup and Steak, then the no-station group with Tea.
        // Names keep the order of the rows.
        const QString station = textOf(*row, "station").trimmed();
        const QString name = textOf(*row, "name");
        if (station.isEmpty()) {
            unassigned << name;
            anyUnassigned = true;
        } else {
            named[station] << name;
        }
    }
    QList<StationGroup> out;
    for (auto &[station, names] : named)
        out << StationGroup{station, std::move(names)};
    // Added after the map is emptied, so it comes last wherever its label would sort, and stays
    // apart from a station that happens to bear the same text.
    if (anyUnassigned)
        out << StationGroup{noStation, std::move(unassigned)};
    return out;
}

// ---- state

MenuStationsState::MenuStationsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

bool MenuStationsState::allowed() const
{
    return m_user.has(u"menu.manage");
}

std::optional<QString> MenuStationsState::error() const
{
    // The text is picked when asked for, not when the load fails, so a language change needs only
    // a rebuild. A refusal's own text is the exception: it stays as received.
    const StationsL &t = stationsL(m_language);
    if (m_denied)
        return t.noMenuAccess;
    if (m_failed)
        return m_refusal.value_or(t.noConnection);
    return std::nullopt;
}

QCoro::Task<void> MenuStationsState::load()
{
    // The last outcome is cleared and announced before the request, so rebuild() shows the loading
    // body, or the access message when the permission is missing. In that case no request is made.
    m_failed = false;
    m_refusal.reset();
    m_rows.reset();
    m_denied = !allowed();
    emit changed();
    if (m_denied)
        co_return;
    QPointer<MenuStationsState> self(this);
    // The API object and the user id are copied into the coroutine, because the state may be
    // deleted while the products are awaited.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    std::optional<QString> refusal;
    bool failed = false;
    boost::json::array rows;
    try {
        rows = co_await api.products(userId);
    } catch (const ApiRejected &rejected) {
        failed = true;
        // A refusal brings its own text for the user. The other failures are only logged and leave
        // this empty, which error() turns into the no-connection text.
        refusal = rejected.text();
    } catch (const std::exception &e) {
        failed = true;
        qCWarning(lcMenuStations) << "products not loaded:" << e.what();
    } catch (...) {
        failed = true;
        qCWarning(lcMenuStations) << "products not loaded";
    }
    if (!self)
        co_return;
    // Results are gathered in locals and stored together after the `self` test, so no half-updated
    // state is seen. After a failure the rows stay empty.
    self->m_failed = failed;
    self->m_refusal = std::move(refusal);
    if (!failed)
        self->m_rows = std::move(rows);
    emit self->changed();
}

// ---- card

StationCard::StationCard(StationGroup group, QWidget *parent)
    : QWidget(parent)
    , m_group(std::move(group))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(heading());
}

QString StationCard::heading() const
{
    // A station Grill with two names reads "Grill · 2"; the same text serves as the accessible
    // name.
    return m_group.station + QStringLiteral(" · ") + QString::number(m_group.names.size());
}

QList<QRect> StationCard::flow(int width) const
{
    const QFontMetricsF m(kitFont(this, 13));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At least 1, so that a card narrower than its own padding still gives chips a positive width.
    const int room = std::max(1, width - 2 * Padding);
    QList<QRect> out;
    int x = 0;
    int y = Padding + HeadingHeight + 8;
    for (const QString &name : m_group.names) {
        // Rounded up so that a fraction of a pixel does not cut the text. A name too long for the
        // row gets the full row, and paintEvent() elides it.
        const int w = std::min(room, int(std::ceil(m.horizontalAdvance(name))) + 2 * ChipPad);
        // At width 320 the room is 288. Names 80 wide make chips of 100, placed at x 0 and 106;
        // the third would end at 312, so it starts a new row, and y goes from 48 to 82.
        if (x > 0 && x + w > room) {
            x = 0;
            y += ChipHeight + ChipGap;
        }
        // x counts from the reading edge. At width 320 a first chip of 100 starts at 16 from left
        // to right, and at 204 from right to left.
        const int left = rtl ? width - Padding - x - w : Padding + x;
        out << QRect(left, y, w, ChipHeight);
        x += w + ChipGap;
    }
    return out;
}

QList<QRect> StationCard::chipRects() const
{
    return flow(width());
}

int StationCard::heightForWidth(int width) const
{
    const QList<QRect> chips = flow(width);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A last chip at y 82
    // ends at 110, which makes the card 126 high; without chips it is 56.
    const int bottom = chips.isEmpty() ? Padding + HeadingHeight : chips.last().bottom() + 1;
    return bottom + Padding;
}

QSize StationCard::sizeHint() const
{
    // The height goes with the width reported here, so a card narrower than 320 is measured as if
    // it were 320 wide.
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

QSize StationCard::minimumSizeHint() const
{
    return {120, heightForWidth(std::max(width(), 120))};
}

void StationCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgba(palette::OfficeBorder), 1));
    p.setBrush(rgba(palette::OfficeSurface));
    // The half-pixel inset puts the one-pixel border on pixel centres and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QFont headingFont = kitFont(this, 16, QFont::DemiBold);
    p.setFont(headingFont);
    p.setPen(rgba(palette::OfficeText));
    const QRectF head(Padding, Padding, width() - 2 * Padding, HeadingHeight);
    p.drawText(head,
               align,
               elideText(QFontMetricsF(headingFont), heading(), head.width(), layoutDirection()));
    const QFont chipFont = kitFont(this, 13);
    const QFontMetricsF cm(chipFont);
    p.setFont(chipFont);
    // flow() gives one rectangle per name in the same order, so index i serves both lists.
    const QList<QRect> chips = flow(width());
    for (int i = 0; i < chips.size(); ++i) {
        const QRectF box(chips.at(i));
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::OfficeBorder));
        p.drawRoundedRect(box, ChipHeight / 2.0, ChipHeight / 2.0);
        p.setPen(rgba(palette::OfficeText));
        const QRectF inner = box.adjusted(ChipPad, 0, -ChipPad, 0);
        p.drawText(inner,
                   Qt::AlignCenter,
                   elideText(cm, m_group.names.at(i), inner.width(), layoutDirection()));
    }
}

// ---- screen

MenuStationsScreen::MenuStationsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new MenuStationsState(std::move(api), std::move(user), this))
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("menuStationsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#menuStationsScreen{background:#1C1C1E;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barSlot = new ContentSlot;
    m_bodySlot = new ContentSlot;
    layout->addWidget(m_barSlot);
    layout->addWidget(m_bodySlot, 1);
    QPointer<MenuStationsScreen> self(this);
    // The footer is built once here, with no slot, since rebuild() replaces only the bar and the
    // body.
    layout->addWidget(officeFooterBar(
        [self] {
            if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                nav->closeRoute(self);
        },
        FooterBarOptions{.light = true}));
    connect(m_state, &MenuStationsState::changed, this, &MenuStationsScreen::rebuild);
    rebuild();
}

void MenuStationsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set once, so hiding and showing the screen again does not fetch again. The language must
    // come before load(), which can announce the access message at once.
    m_started = true;
    m_state->setLanguage(LocaleScope::codeOf(this));
    m_state->load();
}

void MenuStationsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The state must have the new language before rebuild(), which reads the error text from
        // it.
        m_state->setLanguage(LocaleScope::codeOf(this));
        rebuild();
    }
    QWidget::changeEvent(event);
}

QList<StationCard *> MenuStationsScreen::cards() const
{
    // The search goes through all levels, because the cards sit inside the scroll area's widget
    // and not directly in the slot.
    return m_bodySlot->content() ? m_bodySlot->content()->findChildren<StationCard *>()
                                 : QList<StationCard *>();
}

void MenuStationsScreen::rebuild()
{
    const StationsL &t = stationsL(this);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    m_barSlot->setContent(officeAppBar(m_title, {officeLockAction(this, true), gap}, true));

    QWidget *body = nullptr;
    QPointer<MenuStationsScreen> self(this);
    // The order matters: after a failed load the rows are empty too, and testing them first would
    // show the loading body for good.
    if (m_state->error()) {
        std::function<void()> retry;
        // Only a user with the permission gets a retry; for anyone else load() would end in the
        // same message.
        if (m_state->allowed())
            retry = [self] {
                if (self)
                    self->m_state->load();
            };
        body = new OfficeLoadError(*m_state->error(), std::move(retry));
    } else if (!m_state->rows()) {
        body = officeLoading();
    } else if (m_state->rows()->empty()) {
        body = new OfficeEmpty(t.menuHasNoItems);
    } else {
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(12);
        auto *hint = new KitText(t.stationAssignedPerItem, 13, rgba(palette::OfficeSecondary));
        hint->setObjectName(QStringLiteral("menuStationsHint"));
        hint->setWrap(true);
        v->addWidget(hint);
        // The groups are a temporary list that lives as long as the loop, so each one can be moved
        // into its card.
        for (StationGroup &group : groupByStation(*m_state->rows(), t.noStation))
            v->addWidget(new StationCard(std::move(group)));
        // Takes up the spare height, so a few cards stay at the top.
        v->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The column follows the viewport's width, so the chips wrap again on a resize and no
        // sideways scrolling is needed.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(officePageWidth(column));
        scroll->viewport()->setAutoFillBackground(false);
        // setWidget() turns this fill on, so it is switched off after that call; otherwise the
        // screen's dark background would be covered.
        scroll->widget()->setAutoFillBackground(false);
        body = scroll;
    }
    m_bodySlot->setContent(body);
}

} // namespace tovu
