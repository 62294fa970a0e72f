/*
 * Builds the shared parts of the office report pages: page frame, loading and error states, cards,
 * KPI tiles, grids, share lists, bar charts and table rows. Small pure functions turn raw numbers
 * into percentages, texts, colours and bar fractions, and settle zero and missing input there, so
 * the widgets can draw the results directly. The tile, share list and chart paint themselves, and
 * their painting and size hints use the same constants or rectangle helpers, which must change
 * together. The scaffold owns the current body and swaps it as a page moves between states. The
 * table row collects its cells first, then derives its own width hint from them.
 */
#include "office_report_kit.h"

#include "i18n/general_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "text_direction.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

namespace officeIcons {

// Draws a ring with a gap and an arrow head. QPainter counts arc angles in sixteenths of a degree,
// counter-clockwise from three o'clock, so this arc starts at 60 degrees and sweeps 300, leaving
// the upper right open between 0 and 60.
KitIcon refresh()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        p.setBrush(c);
        // The head is filled without a pen, since the 2 wide outline would otherwise make the
        // triangle larger than its points.
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(13, 2), QPointF(19, 5.5), QPointF(13, 9)}));
    });
}

// The top edge of the rounded box lies on y = 6, the same height as the long line, so the two
// strokes merge into one.
KitIcon deleteOutline()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(9, 3), QPointF(15, 3));
        p.drawRoundedRect(QRectF(6.5, 6, 11, 14), 1.5, 1.5);
        p.drawLine(QPointF(10, 10), QPointF(10, 16));
        p.drawLine(QPointF(14, 10), QPointF(14, 16));
    });
}

KitIcon add()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

KitIcon timeOfDay()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        // Hands at three o'clock.
        p.drawPolyline(QPolygonF{QPointF(12, 6.8), QPointF(12, 12), QPointF(16.2, 12)});
    });
}

} // namespace officeIcons

// Rounded change from previous to now, relative to previous: 150 after 120 gives 30 / 120 * 100 =
// 25. There is no result when either number is missing or not finite, or when previous is zero and
// no ratio exists.
std::optional<qint64> changePercent(std::optional<double> now, std::optional<double> previous)
{
    if (!now || !previous || *previous == 0 || !std::isfinite(*now) || !std::isfinite(*previous))
        return std::nullopt;
    const double exact = (*now - *previous) / *previous * 100;
    // Finite inputs can still overflow in the division, for instance with a tiny previous value.
    // The 1e15 limit also keeps the cast to qint64 well inside its range.
    if (!std::isfinite(exact) || std::fabs(exact) > 1e15)
        return std::nullopt;
    return qint64(std::round(exact)); // std::round rounds halves away from zero
}

// Judges the sign of a change. A missing or zero change is neutral; otherwise lowerIsBetter flips
// the verdict, so +5 is good by default but bad for a figure that should fall, and -5 the reverse.
ChangeDirection changeDirection(std::optional<qint64> p, bool lowerIsBetter)
{
    if (!p || *p == 0)
        return ChangeDirection::Neutral;
    return (*p > 0) != lowerIsBetter ? ChangeDirection::Good : ChangeDirection::Bad;
}

QColor changeColor(ChangeDirection d)
{
    switch (d) {
    case ChangeDirection::Good:
        return rgba(palette::Green);
    case ChangeDirection::Bad:
        return rgba(palette::Red);
    case ChangeDirection::Neutral:
        break;
    }
    return rgba(palette::OfficeSecondary);
}

// A missing change gives an empty string, while a change of zero gives "0%", so callers can tell
// the two apart.
QString changeText(std::optional<qint64> p)
{
    if (!p)
        return {};
    if (*p > 0)
        return QStringLiteral("▲ +") + QString::number(*p) + QLatin1Char('%');
    // The number brings its own minus sign, so only the arrow is added here: -8 becomes "▼ -8%".
    // The plus sign above has to be written out.
    if (*p < 0)
        return QStringLiteral("▼ ") + QString::number(*p) + QLatin1Char('%');
    return QStringLiteral("0%");
}

// Each share is rounded on its own, so a column need not add up to 100: three equal parts show 33
// each. The result is not limited to 100, and a zero total gives 0 instead of a division by zero.
qint64 sharePercent(double number, double total)
{
    if (total == 0 || !std::isfinite(number) || !std::isfinite(total))
        return 0;
    return qint64(std::round(number / total * 100));
}

// Height of a bar as a fraction of the chart. Zero gives a 1% sliver so that the slot stays
// visible, and other values get at least 2% so that they stand taller than zero: with a max of
// 200, a value of 1 would be 0.005 and becomes 0.02, while 50 gives 0.25.
double barFraction(double value, double max)
{
    if (value == 0)
        return 0.01;
    // A max of zero is replaced by 1 to avoid dividing by zero.
    return std::clamp(value / (max == 0 ? 1 : max), 0.02, 1.0);
}

// The limits belong to the larger class: 600 is already Tablet and 1100 already Desktop.
OfficeSize officeSizeOf(double width)
{
    if (width < 600)
        return OfficeSize::Phone;
    if (width < 1100)
        return OfficeSize::Tablet;
    return OfficeSize::Desktop; // also NaN
}

// The owner role passes for whatever permission is asked, without looking at the user's
// permissions; other roles need the permission itself.
bool officeCan(const RosterUser &user, QStringView permission)
{
    return user.role == QLatin1String("owner") || user.has(permission);
}

// ---- scaffold -------------------------------------------------------------------------------

OfficeReportScaffold::OfficeReportScaffold(const QString &title,
                                           QWidget *body,
                                           Options options,
                                           QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    QList<QWidget *> actions;
    // The refresh button and its spinner exist only when there is a refresh handler. They share
    // one box in the app bar, and setBusy shows one of them at a time.
    if (m_options.onRefresh) {
        m_refresh = new KitIconButton(
            officeIcons::refresh(), 22, rgba(palette::OfficeSecondary), m_options.onRefresh);
        m_refresh->setToolTip(m_options.refreshTooltip);
        m_spinner = new KitSpinner(16, 2, rgba(palette::OfficeSecondary));
        auto *box = new QWidget;
        auto *bl = new QHBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(m_refresh);
        bl->addWidget(m_spinner);
        actions << box;
    }
    actions << officeLockAction(this, true);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    actions << gap;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(officeAppBar(title, actions, true));
    FooterBarOptions footer;
    footer.trailing = m_options.trailing;
    footer.light = true;
    // Holds index 1, between the app bar and the footer, until the first setBody call puts the
    // body there and removes this stretch.
    layout->addStretch(0);
    setBody(body);
    // The navigator is looked up when the footer calls back, not now, because the page may not yet
    // have its place in the widget tree during construction. Without a navigator the callback does
    // nothing.
    layout->addWidget(officeFooterBar(
        [this] {
            if (Navigator *nav = Navigator::of(this))
                nav->closeRoute(this);
        },
        footer));
    // Comes last so that the initial busy state is applied to a button and spinner that already
    // sit in their box.
    setBusy(m_options.busy);
}

// Remembers the state and swaps button and spinner. The two are created together, so the check on
// m_refresh covers both; a page without refresh only stores the flag.
void OfficeReportScaffold::setBusy(bool busy)
{
    m_options.busy = busy;
    if (m_refresh) {
        m_refresh->setVisible(!busy);
        m_refresh->setEnabled(!busy);
        m_spinner->setVisible(busy);
    }
}

// Puts a new body between the app bar and the footer and disposes of the old one. A null body
// becomes an empty widget, so the slot is never empty and the bars keep their places.
void OfficeReportScaffold::setBody(QWidget *body)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (!body)
        body = new QWidget;
    // The layout hands back the items it no longer holds: they are ours to free.
    if (m_body) {
        delete layout->replaceWidget(m_body, body);
        // The old body is deleted later, not at once, because the call may come from a handler
        // inside it, such as a retry button that is still on the call stack.
        m_body->deleteLater();
    } else {
        // On the first call the body goes in at index 1 with stretch 1 and pushes the placeholder
        // to index 2. Taking an item out of a layout does not free it, hence the explicit delete.
        layout->insertWidget(1, body, 1);
        QLayoutItem *placeholder = layout->itemAt(2); // the placeholder stretch
        layout->removeItem(placeholder);
        delete placeholder;
    }
    m_body = body;
}

void OfficeReportScaffold::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

// ---- states -----------------------------------------------------------------------------------

OfficeLoadError::OfficeLoadError(const QString &message,
                                 std::function<void()> onRetry,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The scroll area keeps a long message reachable in a low window. The stretches above and
    // below the column centre it when there is room to spare.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    outer->addWidget(scroll);
    auto *host = new QWidget;
    auto *hl = new QVBoxLayout(host);
    hl->setContentsMargins(24, 24, 24, 24);
    hl->addStretch(1);
    auto *column = new QWidget;
    column->setMaximumWidth(420);
    auto *cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    // An icon button with an empty handler serves as a plain picture here.
    auto *icon = new KitIconButton(icons::errorOutlined(), 40, rgba(palette::Red), {});
    icon->setBoxSize(40);
    cl->addWidget(icon, 0, Qt::AlignHCenter);
    cl->addSpacing(12);
    m_message = new KitText(message, 16, rgba(palette::OfficeText));
    m_message->setWrap(true);
    m_message->setMaxLines(0);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    cl->addWidget(m_message);
    // Without a retry handler no button is made and m_retry stays null, which retext checks for.
    if (onRetry) {
        cl->addSpacing(20);
        KitButton::Look look;
        look.fill = rgba(palette::ActionBlue);
        look.text = Qt::white;
        m_retry = new KitButton(generalL(this).tryAgain, look, std::move(onRetry));
        m_retry->setMinimumWidth(160);
        cl->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    hl->addWidget(column, 0, Qt::AlignHCenter);
    hl->addStretch(1);
    scroll->setWidget(host);
}

void OfficeLoadError::retext()
{
    if (m_retry)
        m_retry->setLabel(generalL(this).tryAgain);
}

// The label was first read in the constructor, where the widget may not yet have a parent to take
// its language from, so it is read again each time the widget is shown.
void OfficeLoadError::showEvent(QShowEvent *event)
{
    retext();
    QWidget::showEvent(event);
}

void OfficeLoadError::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retext();
    QWidget::changeEvent(event);
}

OfficeEmpty::OfficeEmpty(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 6, 0, 6);
    auto *t = new KitText(text, 13, rgba(palette::OfficeSecondary));
    t->setWrap(true);
    t->setMaxLines(0);
    l->addWidget(t);
}

// Chooses the body for a report that has no data to show: an error view if an error is set, even
// with an empty text, and otherwise a spinner. The retry handler is used only in the error case.
QWidget *officeStateBody(const std::optional<QString> &error, std::function<void()> onRetry)
{
    if (error)
        return new OfficeLoadError(*error, std::move(onRetry));
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->addWidget(new KitSpinner(36, 3, rgba(palette::AccentBlue)), 0, Qt::AlignCenter);
    return w;
}

// ---- card and tiles ----------------------------------------------------------------------------

OfficeCard::OfficeCard(
    const QString &title, QWidget *child, QWidget *action, bool noPadding, QWidget *parent)
    : QWidget(parent)
{
    // Plain layouts, no container widgets: a background rule that a page's style sheet passes
    // down would paint such containers over the card's own surface.
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The header keeps its own margins whatever noPadding says; that flag only lets the child
    // reach the card's edges below the divider.
    auto *hl = new QHBoxLayout;
    hl->setContentsMargins(14, 12, 14, 12);
    auto *t = new KitText(title, 14, rgba(palette::OfficeText));
    t->setWeight(QFont::Bold);
    t->setWrap(true);
    t->setMaxLines(2);
    hl->addWidget(t, 1);
    if (action)
        hl->addWidget(action);
    l->addLayout(hl);
    l->addWidget(kitDivider(rgba(palette::OfficeBorder)));
    auto *bl = new QVBoxLayout;
    const int pad = noPadding ? 0 : 14;
    bl->setContentsMargins(pad, pad, pad, pad);
    if (child)
        bl->addWidget(child);
    l->addLayout(bl);
}

void OfficeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, rgba(palette::OfficeSurface));
}

OfficeKpiTile::OfficeKpiTile(KpiTileData data, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The coloured first part of the change line. No hint means no line at all, while a hint without a
// computable percentage still gets a dash. The trailing space separates the part from the hint
// that follows it.
std::optional<QString> OfficeKpiTile::changePart() const
{
    if (!m_data.hint)
        return std::nullopt;
    const auto p = changePercent(m_data.now, m_data.previous);
    if (!p)
        return QStringLiteral("- ");
    return changeText(p) + QLatin1Char(' ');
}

QColor OfficeKpiTile::changePartColor() const
{
    return changeColor(
        changeDirection(changePercent(m_data.now, m_data.previous), m_data.lowerIsBetter));
}

QString OfficeKpiTile::changeLine() const
{
    const auto part = changePart();
    // Reading the hint is valid here because changePart returns a value only when a hint exists.
    return part ? *part + *m_data.hint : QString();
}

// Adds up what paintEvent lays out: padding, two label lines of 17, a gap, 30 for the value, the
// optional change line and padding. That makes 112 with a hint and 92 without. The vertical policy
// is Fixed, so a change to the painting needs the same change here.
QSize OfficeKpiTile::sizeHint() const
{
    const int h = 12 + 2 * 17 + 4 + 30 + (m_data.hint ? 4 + 16 : 0) + 12;
    return {180, h};
}

QSize OfficeKpiTile::minimumSizeHint() const
{
    return {80, sizeHint().height()};
}

void OfficeKpiTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, rgba(palette::OfficeSurface));
    const QRectF inner = QRectF(rect()).adjusted(14, 12, -14, -12);
    double y = inner.top();

    QFont label = font();
    label.setPixelSize(13);
    p.setFont(label);
    p.setPen(rgba(palette::OfficeSecondary));
    // The label is cut to the width of two lines less 20, because word wrapping leaves part of the
    // first line unused. At an inner width of 152 it may run to 284 before it is shortened.
    const QFontMetricsF lm(label);
    const QString labelText
        = elideText(QFontMetricsF(lm), m_data.label, inner.width() * 2 - 20, layoutDirection());
    const QRectF labelBox(inner.left(), y, inner.width(), lm.height() * 2);
    const QRectF used = p.boundingRect(labelBox, Qt::TextWordWrap, labelText);
    p.drawText(labelBox, Qt::TextWordWrap, labelText);
    // Moves on by the height really used, so the value sits higher under a label of one line than
    // under one of two.
    y += std::min(used.height(), labelBox.height()) + 4;

    QFont value = font();
    value.setPixelSize(22);
    value.setBold(true);
    // A value too wide for the tile is scaled down in proportion instead of being cut: 220 wide in
    // 152 gives 22 * 152 / 220, so 15 pixels. It does not go below 8.
    const double natural = QFontMetricsF(value).horizontalAdvance(m_data.valueText);
    if (natural > inner.width() && natural > 0)
        value.setPixelSize(std::max(8, int(22 * inner.width() / natural)));
    p.setFont(value);
    p.setPen(m_data.danger ? rgba(palette::Red) : rgba(palette::OfficeText));
    const double vh = QFontMetricsF(value).height();
    p.drawText(QRectF(inner.left(), y, inner.width(), vh),
               Qt::AlignLeft | Qt::AlignVCenter,
               m_data.valueText);
    // Counts at least 28 for the value, so the change line does not creep upwards when the value's
    // font was shrunk.
    y += std::max(vh, 28.0) + 4;

    if (const auto part = changePart()) {
        QFont small = font();
        small.setPixelSize(12);
        QFont semi = small;
        semi.setWeight(QFont::DemiBold);
        // Both parts are placed by the ascent of the semi-bold font, which puts them on one
        // baseline. The hint starts where the coloured part ends and is shortened to the width
        // that remains.
        const QFontMetricsF sm(semi);
        const double w = sm.horizontalAdvance(*part);
        p.setFont(semi);
        p.setPen(changePartColor());
        p.drawText(QPointF(inner.left(), y + sm.ascent()), *part);
        p.setFont(small);
        p.setPen(rgba(palette::OfficeSecondary));
        const QString hint = elideText(QFontMetricsF(small),
                                       *m_data.hint,
                                       std::max(0.0, inner.width() - w),
                                       layoutDirection());
        p.drawText(QPointF(inner.left() + w, y + sm.ascent()), hint);
    }
}

// Lays tiles out row by row in columns of equal width, each tile at the top of its row.
OfficeTileGrid::OfficeTileGrid(int columns, const QList<QWidget *> &tiles, int gap, QWidget *parent)
    : QWidget(parent)
{
    // With zero columns the loop below would never advance.
    columns = std::max(1, columns);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(gap);
    for (int start = 0; start < tiles.size(); start += columns) {
        auto *row = new QHBoxLayout;
        row->setSpacing(gap);
        for (int i = 0; i < columns; ++i) {
            // The last row is filled up with empty widgets so that its tiles keep the column
            // width: five tiles in three columns get one filler.
            QWidget *slot = start + i < tiles.size() ? tiles.at(start + i) : new QWidget;
            // The tile's own width hint is ignored, leaving the equal stretch factors to set the
            // widths; the vertical policy is kept.
            slot->setSizePolicy(QSizePolicy::Ignored, slot->sizePolicy().verticalPolicy());
            row->addWidget(slot, 1, Qt::AlignTop);
        }
        rows->addLayout(row);
    }
}

OfficeSplit::OfficeSplit(
    bool wide, QWidget *first, QWidget *second, int firstFlex, int secondFlex, QWidget *parent)
    : QWidget(parent)
{
    QBoxLayout *l = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(this))
                         : static_cast<QBoxLayout *>(new QVBoxLayout(this));
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    // Side by side, the width hints are ignored so that the flex values alone set the ratio: 2 and
    // 1 give the first widget two thirds of the width left after the gap. Stacked, both keep their
    // own policies and flex has no effect.
    if (wide) {
        first->setSizePolicy(QSizePolicy::Ignored, first->sizePolicy().verticalPolicy());
        second->setSizePolicy(QSizePolicy::Ignored, second->sizePolicy().verticalPolicy());
        l->addWidget(first, std::max(1, firstFlex), Qt::AlignTop);
        l->addWidget(second, std::max(1, secondFlex), Qt::AlignTop);
    } else {
        l->addWidget(first);
        l->addWidget(second);
    }
}

// ---- share list --------------------------------------------------------------------------------

namespace {

constexpr int ShareTextPx = 13;
constexpr int ShareGap = 8;    // between the texts of a line
constexpr int ShareBarGap = 4; // between the line and its bar
constexpr int ShareBarHeight = 6;
constexpr int ShareRowSpacing = 12;
constexpr int ShareColumn = 44; // the share's column, at the trailing side

} // namespace

// Draws one shortened line whose place follows the row's direction while its letters follow the
// text's own direction. A right-to-left name in a left-to-right row thus reads correctly and still
// starts at the row's left side.
void officePaintLine(QPainter &p,
                     const QRect &box,
                     const QString &text,
                     const QFont &font,
                     const QColor &color,
                     Qt::Alignment align)
{
    const Qt::LayoutDirection row = p.layoutDirection();
    const QString shown = elideText(QFontMetricsF(font), text, box.width(), row);
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.setLayoutDirection(ownTextDirection(shown));
    // The alignment is mirrored here by the row's direction. AlignAbsolute then keeps the painter,
    // now set to the text's direction, from mirroring it a second time.
    const Qt::Alignment placed = QStyle::visualAlignment(row, align) | Qt::AlignAbsolute;
    p.drawText(box, int(placed | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    p.restore();
}

// Formats all texts and fractions once, so painting only reads the stored rows. An item of 30 in a
// total of 120 gets the text "25%" and the fraction 0.25.
OfficeShareList::OfficeShareList(const QList<std::pair<QString, double>> &items,
                                 double total,
                                 std::function<QString(double)> formatValue,
                                 QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_rows.reserve(items.size());
    for (const auto &[name, number] : items) {
        // Only the bar is limited to the range 0 to 1; the text is not, so 150 of 100 shows a full
        // bar and "150%".
        const double fraction = total == 0 ? 0 : std::clamp(number / total, 0.0, 1.0);
        m_rows.append({name,
                       formatValue ? formatValue(number) : QString::number(number),
                       QString::number(sharePercent(number, total)) + QLatin1Char('%'),
                       std::isfinite(fraction) ? fraction : 0});
    }
    // The text scale decides the lines' height.
    watchKitScope(this, [this] {
        updateGeometry();
        update();
    });
}

QStringList OfficeShareList::shareTexts() const
{
    QStringList shares;
    shares.reserve(m_rows.size());
    for (const Row &r : m_rows)
        shares << r.share;
    return shares;
}

int OfficeShareList::lineHeight() const
{
    return int(std::ceil(QFontMetricsF(kitFont(this, ShareTextPx)).height()));
}

// Rows are a fixed distance apart: with a line height of 16 the block is 16 + 4 + 6 + 12 = 38, so
// row 2 starts at 76. barRect, sizeHint and the painting depend on this spacing.
QRect OfficeShareList::lineRect(int row) const
{
    const int block = lineHeight() + ShareBarGap + ShareBarHeight + ShareRowSpacing;
    return QRect(0, row * block, width(), lineHeight());
}

QRect OfficeShareList::barRect(int row) const
{
    const QRect line = lineRect(row);
    // QRect::bottom() is the last row of pixels inside the rectangle, so 1 is added to reach the
    // first one below the line.
    return QRect(0, line.bottom() + 1 + ShareBarGap, width(), ShareBarHeight);
}

QSize OfficeShareList::sizeHint() const
{
    const int n = int(m_rows.size());
    // There is no spacing after the last row: three rows with a line height of 16 need 3 * 26 + 2
    // * 12 = 102. An empty list is handled apart, as the formula would give -12.
    const int h
        = n ? n * (lineHeight() + ShareBarGap + ShareBarHeight) + (n - 1) * ShareRowSpacing : 0;
    return {240, h};
}

QSize OfficeShareList::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void OfficeShareList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    const QFont plain = kitFont(this, ShareTextPx);
    const QFont strong = kitFont(this, ShareTextPx, QFont::DemiBold);
    const QFontMetricsF strongMetrics(strong);
    const QColor text = rgba(palette::OfficeText);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRect textLine = lineRect(i);
        const QRect bar = barRect(i);
        // Rows wholly outside the area to be repainted are skipped.
        if (bar.bottom() < event->rect().top() || textLine.top() > event->rect().bottom())
            continue;
        // The share keeps its column and the amount its width; the name takes what is left.
        const Row &r = m_rows[i];
        // Positions are worked out from left to right first. At a width of 240 the share starts at
        // 196; an amount 60 wide then starts at 128, and the name gets 120. The limits at zero
        // keep widths valid in a very narrow list.
        const int shareLeft = std::max(0, width() - ShareColumn);
        const int valueW = std::min(int(std::ceil(strongMetrics.horizontalAdvance(r.value))),
                                    std::max(0, shareLeft - ShareGap));
        const int valueLeft = std::max(0, shareLeft - ShareGap - valueW);
        const int nameW = std::max(0, valueLeft - ShareGap);
        // Mirrors a box within the widget for right-to-left layouts, so the arithmetic above needs
        // no second version.
        const auto at = [&](int left, int w) {
            return QStyle::visualRect(
                layoutDirection(), rect(), QRect(left, textLine.top(), w, textLine.height()));
        };
        officePaintLine(p, at(0, nameW), r.name, plain, text);
        officePaintLine(p, at(valueLeft, valueW), r.value, strong, text);
        officePaintLine(p,
                        at(shareLeft, width() - shareLeft),
                        r.share,
                        plain,
                        rgba(palette::OfficeSecondary),
                        Qt::AlignRight);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::OfficeBar));
        p.drawRoundedRect(QRectF(bar), 3, 3);
        if (r.fraction > 0) {
            const QRect filled(
                0, bar.top(), int(std::lround(bar.width() * r.fraction)), bar.height());
            p.setBrush(rgba(palette::AccentBlue));
            // The filled part is mirrored as well, so it grows from the side where the name
            // starts.
            p.drawRoundedRect(QRectF(QStyle::visualRect(layoutDirection(), rect(), filled)), 3, 3);
        }
    }
}

// ---- bar chart ---------------------------------------------------------------------------------

OfficeBarChart::OfficeBarChart(QList<double> values,
                               QStringList labels,
                               Options options,
                               QWidget *parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_labels(std::move(labels))
    , m_options(std::move(options))
{
    // The step is used as a divisor when the labels are drawn, so it must not be zero.
    m_options.labelStep = std::max(1, m_options.labelStep);
    // Only finite values count towards the maximum; a single infinity would otherwise flatten the
    // other bars.
    for (double v : m_values)
        if (std::isfinite(v))
            m_max = std::max(m_max, v);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

// Bars stand closer together once there are more than 14, which leaves them more of the width.
double OfficeBarChart::gap() const
{
    return m_values.size() <= 14 ? 6 : 2;
}

// The bars' height, a gap of 6 and a label line of 14; paintEvent places the labels with the same
// numbers.
QSize OfficeBarChart::sizeHint() const
{
    return {320, m_options.height + 6 + 14};
}

QSize OfficeBarChart::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

// The full-height column that belongs to a bar. Seven values at a width of 320 share 320 - 6 * 6 =
// 284, about 40.6 each. Counting at least one value avoids a division by zero in an empty chart,
// and the width never turns negative.
QRectF OfficeBarChart::slotRect(int index) const
{
    const int n = std::max<qsizetype>(1, m_values.size());
    const double w = std::max(0.0, (width() - gap() * (n - 1)) / n);
    return {index * (w + gap()), 0, w, double(m_options.height)};
}

// The bar stands on the bottom of its slot. A value that is not finite is drawn like zero, as a
// sliver.
QRectF OfficeBarChart::barRect(int index) const
{
    const QRectF slot = slotRect(index);
    const double v = m_values.value(index);
    const double h = slot.height() * barFraction(std::isfinite(v) ? v : 0, m_max);
    return {slot.left(), slot.bottom() - h, slot.width(), h};
}

QColor OfficeBarChart::barColor(int index) const
{
    const double v = m_values.value(index);
    double opacity = 0.15;
    // With no highlight set, nonzero bars get the strong 0.9; with one, only the highlighted bar
    // does and the rest fade to 0.45. Zero bars stay at 0.15 even when highlighted.
    if (v != 0)
        opacity = !m_options.highlightIndex || *m_options.highlightIndex == index ? 0.9 : 0.45;
    return withOpacity(rgba(palette::AccentBlue), opacity);
}

// Tests the whole slot and not the drawn bar, so short bars are as easy to hit as tall ones. The
// gaps between slots give -1.
int OfficeBarChart::barAt(const QPointF &pos) const
{
    for (int i = 0; i < m_values.size(); ++i)
        if (slotRect(i).contains(pos))
            return i;
    return -1;
}

void OfficeBarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_values.size(); ++i) {
        const QRectF bar = barRect(i);
        // The radius is at most half the bar's shorter side, so the corners of a thin sliver do
        // not overlap: a bar 1.2 high gets 0.6.
        const double r = std::min(3.0, std::min(bar.width(), bar.height()) / 2);
        // One outline, rounded on top and square at the bottom: two overlapping shapes leave
        // a seam where their antialiased edges meet.
        QPainterPath path;
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + r);
        path.arcTo(QRectF(bar.left(), bar.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(bar.right() - r, bar.top());
        path.arcTo(QRectF(bar.right() - 2 * r, bar.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        p.fillPath(path, barColor(i));
    }
    if (m_max == 0 && m_options.emptyText) {
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(rgba(palette::OfficeSecondary));
        p.drawText(QRectF(0, 0, width(), m_options.height), Qt::AlignCenter, *m_options.emptyText);
    }
    const double top = m_options.height + 6;
    for (int i = 0; i < m_labels.size(); ++i) {
        if (i % m_options.labelStep != 0)
            continue;
        const bool hi = m_options.highlightIndex && *m_options.highlightIndex == i;
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(hi);
        p.setFont(f);
        p.setPen(hi ? rgba(palette::OfficeText) : rgba(palette::OfficeSecondary));
        const QRectF cell = slotRect(i);
        // The box is 200 wide and centred on the slot, because a label may be much wider than its
        // bar. labelStep is what keeps neighbours apart: a step of 5 draws labels 0, 5, 10 and so
        // on.
        const QRectF box(cell.center().x() - 100, top, 200, 14);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_labels.at(i));
    }
}

// Acts on the bar under the pointer at release, and only for the left button.
void OfficeBarChart::mouseReleaseEvent(QMouseEvent *event)
{
    const int i = barAt(event->position());
    if (i >= 0 && m_options.onBarTap && event->button() == Qt::LeftButton)
        m_options.onBarTap(i);
}

bool OfficeBarChart::event(QEvent *event)
{
    // Each bar has its own tooltip, so the text is chosen by position when Qt asks for it. A gap,
    // or a bar with no entry in the list, gives an empty text and hides a tooltip still showing.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int i = barAt(help->pos());
        const QString tip = i >= 0 ? m_options.tooltips.value(i) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

// ---- table rows --------------------------------------------------------------------------------

namespace {

// A pressable row that keeps a list of its cells beside the layout, so that it can work out how
// wide it must be for every cell to fit on one line.
class TableRow final : public PressInk
{
public:
    explicit TableRow(bool highlighted)
        : m_highlighted(highlighted)
    {
        // A button's policy would hold the row at its hint: it shrinks to the width it is given
        // and grows to the height its wrapped cells need there.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The flex must be above zero, since oneLineWidth divides by it, and must match the stretch
    // the box has in the layout.
    void addCell(QWidget *box, int flex) { m_cells.append({box, flex}); }

    // The cells share the width by flex alone, so the layout's own hint is the height of the
    // narrowest wrap (a word per line). The row's hint is the width at which every cell fits on
    // one line, with the height there; the real height comes from heightForWidth.
    QSize sizeHint() const override
    {
        const int w = oneLineWidth();
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override
    {
        return {PressInk::minimumSizeHint().width(), sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The tint is painted before the base class so that the latter's drawing lies on top. The
        // temporary painter ends with the statement, before the base class paints on the same
        // widget.
        if (m_highlighted)
            QPainter(this).fillRect(rect(), withOpacity(rgba(palette::AccentBlue), 0.12));
        PressInk::paintEvent(event);
    }

private:
    // A cell gets flex / flexSum of the width, so its hint is scaled by the inverse and the most
    // demanding cell decides. Hints of 100 at flex 2 and 80 at flex 1 ask for 150 and 240; the
    // result is 240 plus the side margins. This holds only while the layout has no spacing between
    // cells.
    int oneLineWidth() const
    {
        int flexSum = 0;
        for (const auto &[box, flex] : m_cells)
            flexSum += flex;
        double widest = 0;
        for (const auto &[box, flex] : m_cells)
            widest = std::max(widest, double(box->sizeHint().width()) * flexSum / flex);
        const QMargins m = content() && content()->layout() ? content()->layout()->contentsMargins()
                                                            : QMargins();
        return int(std::ceil(widest)) + m.left() + m.right();
    }

    bool m_highlighted;
    QList<std::pair<QWidget *, int>> m_cells;
};

} // namespace

// Builds a row from its cells. Strong type and the second line apply to the first column only, and
// a column without a colour of its own gets the normal text colour.
QWidget *officeTableRow(const QList<TableCell> &cells, TableRowOptions options)
{
    auto *row = new TableRow(options.highlighted);
    auto *content = new QWidget;
    auto *l = new QHBoxLayout(content);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(0);
    for (int i = 0; i < cells.size(); ++i) {
        const TableCell &cell = cells.at(i);
        auto *text = new KitText(cell.text, 13, options.colors.value(i, rgba(palette::OfficeText)));
        // The object names let a cell be found by its column through Qt's child lookup.
        text->setObjectName(QStringLiteral("tableCell%1").arg(i));
        text->setAlignment(cell.alignment | Qt::AlignTop);
        text->setWrap(true);
        text->setMaxLines(0);
        if (i == 0 && options.strong)
            text->setWeight(QFont::DemiBold);
        // The box is what the layout and the row measure: the text itself, or, in a first cell
        // with a second line, a container holding both texts.
        QWidget *box = text;
        if (i == 0 && options.sub) {
            box = new QWidget;
            auto *bl = new QVBoxLayout(box);
            bl->setContentsMargins(0, 0, 0, 0);
            bl->setSpacing(2);
            bl->addWidget(text);
            auto *sub = new KitText(*options.sub, 12, rgba(palette::OfficeSecondary));
            sub->setObjectName(QStringLiteral("tableSub"));
            sub->setAlignment(cell.alignment | Qt::AlignTop);
            bl->addWidget(sub);
        }
        // With the width hint ignored, columns depend on flex alone, so rows with the same flex
        // values line up below each other whatever their texts.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->addWidget(box, std::max(1, cell.flex), Qt::AlignTop);
        // The row gets the same limited flex as the layout, which keeps its one-line width true to
        // the real columns.
        row->addCell(box, std::max(1, cell.flex));
    }
    row->setContent(content);
    if (options.onTap)
        row->setOnTap(std::move(options.onTap));
    return row;
}

} // namespace tovu
