/*
 * Turns a report held as JSON into list items, lays them out in one scrolling column and paints
 * just the items in sight. Readers that accept missing members feed ReportItems, which are either
 * complete or a shape whose texts are made on first use. Layout works from the shape alone, while
 * painting and the conversion to blocks call made() for the texts, so the shape's flags must agree
 * with them. Positions are kept until the width changes or m_layoutWidth is set to -1; code that
 * alters heights must reset it before updating the scroll bar. Fonts and local time offsets are
 * cached for the whole process.
 */
#include "reports_items.h"

#include "api_json.h"
#include "day_keys.h"
#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "office_report_kit.h"
#include "sale_quantity.h"
#include "theme.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace tovu {

using boost::json::object;
using boost::json::value;

// ---- Periods, change figures, tiles ----------------------------------------------------------

std::optional<PeriodBounds> reportRange(ReportPeriod period,
                                        const std::optional<DateRange> &custom,
                                        const QDateTime &now)
{
    // Periods are built from local midnights, and the end is the midnight after the last day
    // included.
    constexpr qint64 Day = 24 * 3600;
    const QDateTime d0 = localMidnight(now);
    switch (period) {
    case ReportPeriod::today:
        return PeriodBounds{d0, d0.addSecs(Day)};
    case ReportPeriod::yesterday:
        return PeriodBounds{d0.addSecs(-Day), d0};
    // Seven days counting today: on 10 June it runs from the start of 4 June to the start of 11
    // June.
    case ReportPeriod::week:
        return PeriodBounds{d0.addSecs(-6 * Day), d0.addSecs(Day)};
    // Thirty days counting today, not the calendar month.
    case ReportPeriod::month:
        return PeriodBounds{d0.addSecs(-29 * Day), d0.addSecs(Day)};
    case ReportPeriod::custom: {
        // A custom period without chosen dates behaves like today.
        if (!custom)
            return PeriodBounds{d0, d0.addSecs(Day)};
        // Noon lies well inside the date, so localMidnight starts from a time that exists even
        // where the clocks change at midnight.
        const QDateTime start = localMidnight(QDateTime(custom->start, QTime(12, 0)));
        const QDateTime lastDay = localMidnight(QDateTime(custom->end, QTime(12, 0)));
        return PeriodBounds{start, lastDay.addSecs(Day)};
    }
    // No bounds at all stands for an unlimited period, so callers must not read an empty result as
    // a failure.
    case ReportPeriod::all:
        return std::nullopt;
    }
    return std::nullopt;
}

// Compares two figures and gives a short coloured mark, or nothing when either is missing. From
// 200 to 150 gives "▼ 25%" in red, from 100 to 150 gives "▲ 50%" in green.
std::optional<ReportDelta> reportDelta(std::optional<double> current,
                                       std::optional<double> previous,
                                       const ReportsL &t)
{
    if (!current || !previous)
        return std::nullopt;
    // A percentage of zero cannot be computed. From 0 to 5 gets the new mark, from 0 to 0 gets no
    // mark.
    if (*previous == 0) {
        if (*current == 0)
            return std::nullopt;
        return ReportDelta{t.newMark, ReportGreen};
    }
    // Rounded before the sign is tested, so a change from 1000 to 1004, which is 0.4%, shows as
    // unchanged and not as an arrow with 0%.
    const double p = std::round((*current - *previous) / *previous * 100); // halves away
    if (p == 0)
        return ReportDelta{t.unchangedMark, ReportGrey};
    const QString figure = reportJson::numberText(std::abs(p)) + QLatin1Char('%');
    if (p > 0)
        return ReportDelta{QStringLiteral("▲ ") + figure, ReportGreen};
    return ReportDelta{QStringLiteral("▼ ") + figure, ReportRed};
}

// Both heightOf and paintItem call this with the same width and count, so the measured height and
// the painted tiles agree.
StatsLayout statsLayout(int width, int count)
{
    const int columns = std::clamp((width + StatsGap) / 158, 1, 8);
    // A count of zero still gives one per line, which keeps the divisions by perLine here and in
    // the callers away from zero.
    int perLine = std::clamp(count, 1, columns);
    // On a wide column a few tiles are sized as if there were four, and the rest of the line stays
    // empty. Two tiles at width 800 each take about a quarter, not half. The clamp keeps the
    // column limit in force when fewer than four fit.
    if (width >= 600 && perLine < 4)
        perLine = std::clamp(4, 1, columns);
    const int tile = (width - (perLine - 1) * StatsGap) / perLine;
    return {perLine, std::max(0, tile)};
}

// ---- Items ------------------------------------------------------------------------------------

ReportItem ReportItem::section(QString title)
{
    ReportItem i;
    i.kind = Kind::Section;
    i.label = std::move(title);
    return i;
}

ReportItem ReportItem::note(QString text, QMargins inset)
{
    ReportItem i;
    i.kind = Kind::Note;
    i.label = std::move(text);
    // Insets matter for notes alone: heightOf adds them around the wrapped text and paintItem
    // takes them off again.
    i.inset = inset;
    return i;
}

ReportItem ReportItem::statsRow(QList<ReportStat> stats)
{
    ReportItem i;
    i.kind = Kind::Stats;
    i.stats = std::move(stats);
    return i;
}

ReportItem ReportItem::row(QString label,
                           QString value,
                           QString sub,
                           std::optional<QRgb> color,
                           std::function<void()> onTap)
{
    ReportItem i;
    i.kind = Kind::Row;
    i.label = std::move(label);
    i.value = std::move(value);
    i.sub = std::move(sub);
    i.color = color;
    // A row with a tap handler is painted with a chevron and reacts to presses; without one it is
    // plain text.
    i.onTap = std::move(onTap);
    return i;
}

// The sub line comes before the value here, the other way round from row. All are strings, so the
// compiler does not notice when they are swapped.
ReportItem ReportItem::ledgerRow(QString label,
                                 QString sub,
                                 QString value,
                                 QString value2,
                                 bool strong,
                                 std::optional<QRgb> subColor)
{
    ReportItem i;
    i.kind = Kind::LedgerRow;
    i.label = std::move(label);
    i.sub = std::move(sub);
    i.value = std::move(value);
    i.value2 = std::move(value2);
    i.strong = strong;
    i.subColor = subColor;
    return i;
}

ReportItem ReportItem::bar(QString label, double value, double largest, QString amount, QString sub)
{
    ReportItem i;
    i.kind = Kind::Bar;
    i.label = std::move(label);
    i.value = std::move(amount);
    i.sub = std::move(sub);
    // The bar keeps only its share of the largest value: 30 of 120 gives 0.25. A largest value of
    // zero or less gives an empty bar, and a negative value is clamped to zero.
    i.fraction = largest > 0 ? std::clamp(value / largest, 0.0, 1.0) : 0.0;
    return i;
}

ReportItem ReportItem::group(QString title,
                             QString subtitle,
                             QString value,
                             std::optional<QRgb> subColor)
{
    ReportItem i;
    i.kind = Kind::Group;
    i.label = std::move(title);
    i.sub = std::move(subtitle);
    i.value = std::move(value);
    i.subColor = subColor;
    i.strong = true;
    return i;
}

// An ordinary item returns itself. A lazy one runs its maker once and stores the result in the
// state that copies of the item share, so a second copy does not make it again. The reference
// lasts as long as some copy holds that state. Nothing is locked, so call it from one thread.
const ReportItem &ReportItem::made() const
{
    if (!lazy)
        return *this;
    if (!lazy->made) {
        lazy->made = std::make_unique<ReportItem>(lazy->make(*lazy->context));
        // The row was measured from the flags before its texts existed. A sub line or second value
        // that was not announced would have no room, and one announced but empty would leave a
        // gap.
        Q_ASSERT(lazy->made->sub.isEmpty() != lazySub);
        Q_ASSERT(lazy->made->value2.isEmpty() != lazyValue2);
    }
    return *lazy->made;
}

bool ReportItem::hasSub() const
{
    return lazy ? lazySub : !sub.isEmpty();
}

bool ReportItem::hasValue2() const
{
    return lazy ? lazyValue2 : !value2.isEmpty();
}

// Gives a copy of the context that rows can hold and use after the builder has returned.
// withShared travels along so that data the makers need lives as long as they do.
std::shared_ptr<const ReportContext> ReportContext::forLater(
    std::shared_ptr<const void> withShared) const
{
    // A later row reads through the report reference, so it is allowed only when keep owns that
    // very object. Otherwise the reference could outlive the report; null makes rowLater build its
    // rows at once.
    if (!keep || keep.get() != &report)
        return nullptr;
    auto later = std::make_shared<ReportContext>(*this);
    later->shared = std::move(withShared);
    return later;
}

// Returns a light shape whose texts are made on first use, or the finished row when there is no
// later context. Mouse handling, grouping and heights read the shape and not the made row, so
// onTap, inGroup and strong must be set on the returned item if they are to count there.
ReportItem ReportContext::rowLater(const std::shared_ptr<const ReportContext> &later,
                                   ReportItem::Kind kind,
                                   bool hasSub,
                                   bool hasValue2,
                                   std::function<ReportItem(const ReportContext &)> make) const
{
    if (!later)
        return make(*this);
    ReportItem shape;
    shape.kind = kind;
    shape.lazy = std::make_shared<ReportLazyRow>(ReportLazyRow{later, std::move(make), nullptr});
    shape.lazySub = hasSub;
    shape.lazyValue2 = hasValue2;
    return shape;
}

// Converts each item, whether its group is open or closed on screen, and therefore makes the texts
// of all lazy rows.
ReportBlocks reportBlocks(const QList<ReportItem> &items)
{
    ReportBlocks blocks;
    blocks.reserve(size_t(items.size()));
    for (const ReportItem &item : items) {
        const ReportItem &i = item.made();
        switch (i.kind) {
        case ReportItem::Kind::Section:
            blocks.push_back(std::make_shared<ReportHeading>(i.label));
            break;
        case ReportItem::Kind::Note:
            blocks.push_back(std::make_shared<ReportNote>(i.label));
            break;
        case ReportItem::Kind::Stats: {
            // The change figure has no field of its own in a pair, so it is appended to the value
            // in brackets, as in "120 (▲ 5%)".
            QList<std::pair<QString, QString>> pairs;
            for (const ReportStat &s : i.stats)
                pairs.append(
                    {s.label,
                     s.delta ? s.value + QStringLiteral(" (") + s.delta->text + QLatin1Char(')')
                             : s.value});
            blocks.push_back(std::make_shared<ReportStats>(std::move(pairs)));
            break;
        }
        case ReportItem::Kind::Row:
        case ReportItem::Kind::LedgerRow:
        case ReportItem::Kind::Bar:
        case ReportItem::Kind::Group: {
            auto line = std::make_shared<ReportLine>();
            line->name = i.label;
            // An empty sub line leaves detail unset instead of setting an empty string; value2 is
            // treated the same way.
            if (!i.sub.isEmpty())
                line->detail = i.sub;
            line->value = i.value;
            if (!i.value2.isEmpty())
                line->value2 = i.value2;
            line->bold = i.strong;
            // Only plain rows pass their colour on; the sub line tints of ledger rows and groups
            // stay on screen.
            if (i.kind == ReportItem::Kind::Row)
                line->color = i.color;
            // The shape knows whether a row made later belongs to a group.
            if (item.inGroup) {
                // Set after bold was copied from the item, so a row inside a group is never bold.
                line->level = 1;
                line->bold = false;
            }
            blocks.push_back(std::move(line));
            break;
        }
        }
    }
    return blocks;
}

// Splits the text around its placeholder once, so that filling it for thousands of rows is plain
// joining. If the filled text would read "No. 5 paid", the head is "No. " and the tail " paid".
ReportFill::ReportFill(const QString &text, const QString &key)
    : m_text(text)
    , m_key(key)
{
    // fmt fills once with a mark that no text holds; each row's value then takes its place.
    const QString mark(QChar(0xFFFF));
    const QString filled = fmt(text, {{key, mark}});
    const qsizetype at = filled.indexOf(mark);
    // The shortcut needs exactly one mark. With none or several, a single head and tail cannot
    // rebuild the text.
    m_split = at >= 0 && filled.indexOf(mark, at + 1) < 0;
    if (m_split) {
        m_head = filled.left(at);
        m_tail = filled.mid(at + 1);
    }
}

QString ReportFill::operator()(const QString &value) const
{
    if (!m_split) // the placeholder twice, or not at all
        return fmt(m_text, {{m_key, value}});
    QString out;
    out.reserve(m_head.size() + value.size() + m_tail.size());
    out += m_head;
    out += value;
    out += m_tail;
    return out;
}

// ---- Reading the report -----------------------------------------------------------------------

namespace reportJson {

namespace {
// A null object, an absent key and a JSON null all give the same null pointer. The readers below
// rely on this and can be chained without tests in between.
const value *member(const boost::json::object *o, std::string_view key)
{
    if (!o)
        return nullptr;
    const auto it = o->find(key);
    return it == o->end() || it->value().is_null() ? nullptr : &it->value();
}
} // namespace

const boost::json::object *child(const boost::json::object *o, std::string_view key)
{
    const value *v = member(o, key);
    return v ? v->if_object() : nullptr;
}

// The pointers lead into the report itself and are valid only while it lives unchanged. Elements
// that are not objects are skipped, so the result may be shorter than the array; anything but an
// array gives an empty list.
std::vector<const boost::json::object *> list(const boost::json::object *o, std::string_view key)
{
    std::vector<const boost::json::object *> out;
    const value *v = member(o, key);
    if (!v || !v->is_array())
        return out;
    out.reserve(v->get_array().size());
    for (const value &e : v->get_array())
        if (const auto *eo = e.if_object())
            out.push_back(eo);
    return out;
}

std::optional<double> number(const boost::json::object *o, std::string_view key)
{
    return json::finiteNumber(member(o, key));
}

// Takes strings, booleans and numbers, so a field may change between them without breaking a row.
// Arrays and objects give an empty string.
QString text(const boost::json::object *o, std::string_view key)
{
    const value *v = member(o, key);
    if (!v)
        return {};
    if (v->is_string())
        return json::qstr(v->get_string());
    if (v->is_bool())
        return v->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto n = json::finiteNumber(v))
        return numberText(*n);
    return {};
}

// Stricter than text: a number or boolean gives an empty string here.
QString string(const boost::json::object *o, std::string_view key)
{
    const value *v = member(o, key);
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

// Tells presence, not content: an empty string, false and 0 all count as present.
bool has(const boost::json::object *o, std::string_view key)
{
    return member(o, key) != nullptr;
}

QString numberText(double v)
{
    return qtyText(v);
}

namespace {
// The device's offset from UTC by the hour of the instant. Reading the local zone costs a look at
// the system's zone file each time; a tab of thousands of stamps asks for a few hours only.
QHash<qint64, int> &localOffsets()
{
    // One map for the whole process, kept until forgetLocalOffsets or the size limit in instant
    // empties it. It has no lock.
    static QHash<qint64, int> offsets;
    return offsets;
}

// The server's own form, 2025-03-05T09:07:00.000Z (the fraction optional), read without the
// general parser: a cash book has thousands of them. Invalid for any other form.
QDateTime utcStamp(std::string_view t)
{
    // Accepts digits alone, so signs and spaces are refused, and checks the bounds for each
    // character.
    const auto digits = [&](size_t at, size_t n, int &out) {
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (i >= t.size() || t[i] < '0' || t[i] > '9')
                return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    // The length is tested first, because the fixed positions after it are read without further
    // checks. 20 is the length of the form without a fraction.
    if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':'
        || t.back() != 'Z' || !digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d)
        || !digits(11, 2, h) || !digits(14, 2, mi) || !digits(17, 2, sec))
        return {};
    // With a fraction the form has exactly three more digits and a dot, 24 characters. Any other
    // length is left to the general parser in instant.
    if (t.size() == 24 && t[19] == '.') {
        if (!digits(20, 3, ms))
            return {};
    } else if (t.size() != 20) {
        return {};
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    // The digits may still spell an impossible date such as 30 February, or an hour of 25.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

// Must be called when the device's time zone changes, or hours already in the map keep their
// former offset.
void forgetLocalOffsets()
{
    localOffsets().clear();
}

// Reads a stamp and returns the same moment with the device's offset fixed into it, so formatting
// it later needs no look at the local zone. A member that is missing, not a string or unreadable
// gives an invalid time.
QDateTime instant(const boost::json::object *o, std::string_view key)
{
    const value *v = member(o, key);
    if (!v || !v->is_string())
        return {};
    QDateTime at = utcStamp(v->get_string());
    // Only stamps outside the server's usual form pay for the general parser.
    if (!at.isValid()) {
        const QString text = json::qstr(v->get_string());
        at = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!at.isValid())
        return {};
    constexpr qint64 HourMs = 3'600'000;
    const qint64 ms = at.toMSecsSinceEpoch();
    // Rounds down for times before 1970 too. For -1 ms this gives hour -1, where plain division
    // would give 0 and put the moment in the wrong hour.
    const qint64 hour = ms >= 0 ? ms / HourMs : (ms - HourMs + 1) / HourMs;
    QHash<qint64, int> &offsets = localOffsets();
    auto it = offsets.constFind(hour);
    if (it == offsets.constEnd()) {
        // Keeps the map from growing without end. Emptying it costs only new lookups, and it
        // happens before the insert, so the iterator used below stays valid.
        if (offsets.size() > 4096)
            offsets.clear();
        // The offset is read at the start of the hour and used for each stamp within it.
        const int offset
            = QDateTime::fromMSecsSinceEpoch(hour * HourMs, Qt::LocalTime).offsetFromUtc();
        it = offsets.insert(hour, offset);
    }
    // The moment is unchanged and only its clock reading moves: with an offset of three hours,
    // 09:07 UTC reads 12:07.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, it.value());
}

// An unreadable time becomes an empty string, which the tabs leave out of the line without a gap.
QString dateTimeText(const boost::json::object *o, std::string_view key)
{
    const QDateTime at = instant(o, key);
    return at.isValid() ? fmtDateTime(at) : QString();
}

bool isTrue(const boost::json::object *o, std::string_view key)
{
    const value *v = member(o, key);
    return v && v->is_bool() && v->get_bool();
}

} // namespace reportJson

// A missing sum is shown as zero, so callers that must tell the two apart have to test the value
// first.
QString ReportContext::m(std::optional<double> minorUnits) const
{
    double amount = minorUnits.value_or(0);
    // The limit lies just under the largest signed 64-bit integer, about 9.22e18.
    if (std::abs(amount) >= 9.2e18)
        amount = 0; // no such sum: shown as nothing rather than a wrapped figure
    return officeMoney(amount, QString()) + QLatin1Char(' ') + currency;
}

QString ReportContext::channelLabel(const QString &key) const
{
    if (key == QLatin1String("pos"))
        return t.tillAndDiningRoom;
    if (key == QLatin1String("yandex_eats"))
        return t.yandexEats;
    if (key == QLatin1String("own_delivery"))
        return t.ownDelivery;
    if (key == QLatin1String("online"))
        return t.onlineOrders;
    // A channel with no label here is shown by its raw key, so its figures still appear under some
    // name.
    return key;
}

// Null when the report has no such part or it is not an object; the tab builders test for this
// before anything else.
const object *ReportContext::extended() const
{
    return reportJson::child(&report, "extended");
}

// ---- The painted list -------------------------------------------------------------------------

namespace {

// These sizes are in pixels and do not grow with the text scale, except BarLabelColumn, which
// paintBar multiplies by it.
constexpr int ColumnMax = 1200;
constexpr int SideMargin = 16;
constexpr int ItemGap = 8;
constexpr int RowPadX = 14;
constexpr int RowPadY = 10;
constexpr int PanelRadius = 10;
constexpr int Chevron = 20;
constexpr int BarHeight = 10;
constexpr int BarLabelColumn = 64;
constexpr int BarAmountGap = 12;

QFont fontAt(double px, int weight)
{
    QFont f = QApplication::font();
    // Never below 1, since Qt refuses a pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// makeFonts fills these by position, so a font added or moved here must be added or moved there at
// the same place.
struct Fonts
{
    QFont heading, note, label, labelStrong, sub, subStrong, value, valueStrong, small, statLabel,
        statValue, delta;
    // Rounded up so that a line box is never lower than its text. Measuring and painting both use
    // it, which keeps their heights equal.
    int line(const QFont &f) const { return int(std::ceil(QFontMetricsF(f).height())); }
};

Fonts makeFonts(double s)
{
    return {fontAt(13 * s, 700),
            fontAt(12 * s, 400),
            fontAt(14 * s, 400),
            fontAt(14 * s, 700),
            fontAt(12 * s, 400),
            fontAt(12 * s, 600),
            fontAt(14 * s, 600),
            fontAt(14 * s, 800),
            fontAt(12 * s, 400),
            fontAt(12 * s, 400),
            fontAt(20 * s, 800),
            fontAt(12 * s, 700)};
}

// Made again only when the text scale or the application's font changes.
const Fonts &fontsAt(double s)
{
    // The fonts are replaced in place, so a returned reference shows other fonts after a call with
    // a different scale. Use it within one pass and do not store it.
    static std::optional<Fonts> fonts;
    static double scale = -1;
    static QFont base;
    if (!fonts || scale != s || base != QApplication::font()) {
        fonts = makeFonts(s);
        scale = s;
        base = QApplication::font();
    }
    return *fonts;
}

// One line shrunk until it fits (the stat tiles' values).
void drawFitted(QPainter &p, const QRect &r, const QString &text, QFont font, const QColor &color)
{
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    // A text 200 wide in a box of 150 goes from 20 to 15 pixels. It stops at 6, so a very long
    // text can still be wider than its box. The font is a copy, which leaves the shared one
    // unchanged.
    if (width > r.width() && width > 0)
        font.setPixelSize(std::max(6, int(font.pixelSize() * r.width() / width)));
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, int(Qt::AlignLeading | Qt::AlignVCenter) | Qt::TextSingleLine, text);
}

} // namespace

ReportsListView::ReportsListView(QList<ReportItem> items, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_items(std::move(items))
{
    setObjectName(QStringLiteral("reportsList"));
    setFrameShape(QFrame::NoFrame);
    // The column is never wider than the viewport, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false); // the view paints the page behind its items
    // ...all of it, in every paint: what lies beneath is not painted first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    verticalScrollBar()->setSingleStep(40);
}

double ReportsListView::scale() const
{
    return TextScale::of(this)->factor();
}

int ReportsListView::columnWidth() const
{
    return std::max(0, std::min(ColumnMax, viewport()->width() - 2 * SideMargin));
}

// Centres the column: a viewport 1600 wide gives a column of 1200 starting at 200, one 1000 wide
// gives 968 starting at 16.
int ReportsListView::columnLeft() const
{
    return (viewport()->width() - columnWidth()) / 2;
}

// Mirrors the paddings and gaps used in paintItem and paintBar, so a change in one place must be
// made in the other. It asks hasSub and hasValue2 and not the texts, which lets long lists be
// measured without making their rows.
int ReportsListView::heightOf(const ReportItem &item, int width) const
{
    const Fonts &f = fontsAt(scale());
    switch (item.kind) {
    case ReportItem::Kind::Section:
        return f.line(f.heading) + 12;
    case ReportItem::Kind::Note: {
        // At least one pixel wide, so that insets larger than the column do not give a negative
        // wrapping width.
        const int w = std::max(1, width - item.inset.left() - item.inset.right());
        const QRectF r = QFontMetricsF(f.note).boundingRect(
            QRectF(0, 0, w, 1e6), Qt::TextWordWrap, item.label);
        return int(std::ceil(r.height())) + item.inset.top() + item.inset.bottom();
    }
    case ReportItem::Kind::Stats: {
        const StatsLayout l = statsLayout(width, int(item.stats.size()));
        // Rounds up: five tiles at two per line take (5 + 2 - 1) / 2 = 3 lines.
        const int lines = std::max<int>(1, (int(item.stats.size()) + l.perLine - 1) / l.perLine);
        // One tile with a change figure makes all tiles taller, so that they stay equal in height.
        bool delta = false;
        for (const ReportStat &s : item.stats)
            delta = delta || s.delta.has_value();
        // The 24 is the padding of 12 above and below that paintItem takes off each tile.
        const int tile
            = 24 + f.line(f.statLabel) + f.line(f.statValue) + (delta ? f.line(f.delta) + 2 : 0);
        return lines * tile + (lines - 1) * StatsGap;
    }
    case ReportItem::Kind::Row: {
        const int left = f.line(f.label) + (item.hasSub() ? f.line(f.sub) + 2 : 0);
        return 2 * RowPadY + std::max(left, f.line(f.value));
    }
    case ReportItem::Kind::LedgerRow: {
        const int left = f.line(item.strong ? f.labelStrong : f.label)
                         + (item.hasSub() ? f.line(f.sub) + 2 : 0);
        const int right = f.line(f.value) + (item.hasValue2() ? f.line(f.small) + 2 : 0);
        return 2 * RowPadY + std::max(left, right);
    }
    case ReportItem::Kind::Bar: {
        const int middle = BarHeight + (item.hasSub() ? 3 + f.line(f.sub) : 0);
        return 2 * RowPadY + std::max({f.line(f.label), f.line(f.value), middle});
    }
    case ReportItem::Kind::Group: {
        const int left = f.line(f.labelStrong) + (item.hasSub() ? f.line(f.sub) + 2 : 0);
        return 2 * RowPadY + std::max(left, f.line(f.valueStrong));
    }
    }
    return 0;
}

// Fills the cached positions although it is const. Functions that need positions call it first,
// and it returns at once while the layout stands.
void ReportsListView::layoutItems() const
{
    const int width = columnWidth();
    const size_t count = size_t(m_items.size());
    // Only width and item count are compared. Changes of font, text scale or open groups must set
    // m_layoutWidth to -1, or the old positions stay in use.
    if (m_layoutWidth == width && m_tops.size() == count + 1)
        return;
    m_layoutWidth = width;
    m_layoutScale = scale();
    m_layoutFont = QApplication::font();
    // One entry more than there are items: the last holds the height of the whole content.
    m_tops.assign(count + 1, 0);
    m_heights.assign(count, 0);
    m_joins.assign(count, 0);
    // Rows of one kind and shape have one height: measured once per pass.
    std::optional<int> rowHeights[4][2][2][2]; // kind, strong, sub, second value
    int y = ItemGap;
    int shown = -1; // the last item laid out
    bool groupOpen = false;
    for (size_t i = 0; i < count; ++i) {
        const ReportItem &item = m_items.at(qsizetype(i));
        // The state holds until the next group item, so a group's rows must follow it before
        // another group starts. A group with no entry in m_open is closed.
        if (item.kind == ReportItem::Kind::Group)
            groupOpen = i < m_open.size() && m_open[i];
        if (item.inGroup && !groupOpen) {
            // The hidden row still gets a position, because the searches by bisection need tops
            // that never decrease. Its height stays 0.
            m_tops[i] = y; // takes no room
            continue;
        }
        // Compared with the last item shown, not the one before in the list, so two closed groups
        // with hidden rows between them still form one panel.
        const bool joined = shown >= 0 && item.isPanelRow() && m_items.at(shown).isPanelRow();
        // Joined rows leave one pixel for the divider. Other items are 8 apart, and a section gets
        // 8 more, so 16 in all.
        if (shown >= 0)
            y += joined ? 1 : ItemGap + (item.kind == ReportItem::Kind::Section ? 8 : 0);
        if (joined) {
            // Bit 2 means that a panel row follows directly below, bit 1 that one lies directly
            // above. paintItem rounds only the corners on unjoined sides.
            m_joins[size_t(shown)] |= 2;
            m_joins[i] |= 1;
        }
        m_tops[i] = y;
        int h = 0;
        if (item.isPanelRow()) {
            const int kind = item.kind == ReportItem::Kind::Row         ? 0
                             : item.kind == ReportItem::Kind::LedgerRow ? 1
                             : item.kind == ReportItem::Kind::Bar       ? 2
                                                                        : 3;
            std::optional<int> &cached
                = rowHeights[kind][item.strong][item.hasSub()][item.hasValue2()];
            // Width and fonts are fixed during a pass, so the first row of a shape sets the height
            // for the rest. Anything new that affects a panel row's height must become part of
            // this key.
            if (!cached)
                cached = heightOf(item, width);
            h = *cached;
        } else {
            h = heightOf(item, width);
        }
        m_heights[i] = h;
        y += h;
        shown = int(i);
    }
    m_tops[count] = y + ItemGap;
}

bool ReportsListView::isOpen(int index) const
{
    return index >= 0 && size_t(index) < m_open.size() && m_open[size_t(index)];
}

// Does nothing for an item that is not a group or is already in the wanted state.
void ReportsListView::setOpen(int index, bool open)
{
    if (index < 0 || index >= m_items.size() || m_items.at(index).kind != ReportItem::Kind::Group
        || isOpen(index) == open)
        return;
    // The flags are allocated when a group is first opened; isOpen reads a missing entry as
    // closed.
    if (m_open.size() < size_t(m_items.size()))
        m_open.resize(size_t(m_items.size()), false);
    m_open[size_t(index)] = open;
    // The width has not changed, so this reset is what forces a new layout. It must come before
    // updateScrollBar, which lays the items out.
    m_layoutWidth = -1;
    updateScrollBar();
    viewport()->update();
}

// In content coordinates, without the scroll offset, which paintContent subtracts itself. A row
// hidden in a closed group has height 0.
QRect ReportsListView::itemRect(int index) const
{
    layoutItems();
    if (index < 0 || index >= m_items.size())
        return {};
    return QRect(columnLeft(), m_tops[size_t(index)], columnWidth(), m_heights[size_t(index)]);
}

int ReportsListView::contentHeight() const
{
    layoutItems();
    return m_tops.back();
}

// Takes a point in the viewport and finds the last item that starts at or above it. With tops 8,
// 50 and 92, a y of 60 gives item 1. The final entry, the total height, is left out of the search.
int ReportsListView::itemAt(const QPoint &pos) const
{
    layoutItems();
    const int y = pos.y() + verticalScrollBar()->value();
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    const int index = int(it - m_tops.begin()) - 1;
    if (index < 0 || index >= m_items.size())
        return -1;
    // The search looks at tops alone, so this test rejects points in the gaps between items and
    // beside the column.
    return itemRect(index).contains(QPoint(pos.x(), y)) ? index : -1;
}

void ReportsListView::updateScrollBar()
{
    const int total = contentHeight();
    verticalScrollBar()->setPageStep(viewport()->height());
    // Content shorter than the viewport gives a range of zero. When a closed group shortens the
    // list, setRange also pulls the scroll position back inside.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void ReportsListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The layout notices the new column width by itself; the scroll range also depends on the
    // viewport's height.
    updateScrollBar();
}

void ReportsListView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void ReportsListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        // A new font can change row heights at the same width, so the layout has to be dropped by
        // hand.
        m_layoutWidth = -1;
        updateScrollBar();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

bool ReportsListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // The text scale or the font may have changed while hidden; else the layout stands.
        if (m_layoutScale != scale() || m_layoutFont != QApplication::font())
            m_layoutWidth = -1;
        updateScrollBar();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ReportsListView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    paintContent(p, event->rect());
}

// The clip is in viewport coordinates, while item positions are in content coordinates, hence the
// scroll offset added for the search and taken off each box.
void ReportsListView::paintContent(QPainter &p, const QRect &clip)
{
    layoutItems();
    // Fills the whole clip, gaps and margins included, because the viewport is marked as opaque
    // and Qt clears nothing beforehand.
    p.fillRect(clip, rgba(palette::OfficeBar));
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    const int scroll = verticalScrollBar()->value();
    const int top = clip.top() + scroll;
    const int bottom = clip.bottom() + scroll;
    // The first item that reaches into the clip, found by bisection.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, top);
    // One step back from the first item below the clip's top, since the item before it may reach
    // into the clip. The maximum covers a clip that starts above the first item.
    int index = std::max(0, int(it - m_tops.begin()) - 1);
    m_painted = 0;
    for (; index < m_items.size() && m_tops[size_t(index)] <= bottom; ++index) {
        if (m_heights[size_t(index)] == 0)
            continue; // a row of a closed group
        const QRect box = itemRect(index).translated(0, -scroll);
        paintItem(p, index, box);
        ++m_painted;
    }
}

// The box is the item's place in the viewport. Rectangles inside it are worked out from left to
// right and then passed through visual, which mirrors them within the box for right-to-left
// layouts.
void ReportsListView::paintItem(QPainter &p, int index, const QRect &box) const
{
    // Long lists make a row's texts here, when it first comes into sight.
    const ReportItem &item = m_items.at(index).made();
    const Fonts &f = fontsAt(scale());
    const Qt::LayoutDirection dir = layoutDirection();
    const auto visual = [&](const QRect &r) {
        return QStyle::visualRect(dir, box, r);
    };
    const QColor text = rgba(palette::OfficeText);
    const QColor grey = rgba(palette::OfficeSecondary);
    switch (item.kind) {
    case ReportItem::Kind::Section:
        officePaintLine(
            p, visual(box.adjusted(4, 8, -4, 0)), item.label, f.heading, text, Qt::AlignLeft);
        return;
    case ReportItem::Kind::Note: {
        const QRect r = visual(box.marginsRemoved(item.inset));
        p.setFont(f.note);
        p.setPen(grey);
        p.drawText(r, int(Qt::AlignLeading | Qt::AlignTop) | Qt::TextWordWrap, item.label);
        return;
    }
    case ReportItem::Kind::Stats: {
        const StatsLayout l = statsLayout(box.width(), int(item.stats.size()));
        bool anyDelta = false;
        for (const ReportStat &s : item.stats)
            anyDelta = anyDelta || s.delta.has_value();
        // Must equal the tile height in heightOf, or the tiles would run past the item's box or
        // leave space below.
        const int tileH
            = 24 + f.line(f.statLabel) + f.line(f.statValue) + (anyDelta ? f.line(f.delta) + 2 : 0);
        for (int i = 0; i < item.stats.size(); ++i) {
            const int line = i / l.perLine;
            const int col = i % l.perLine;
            const QRect tile = visual(QRect(box.left() + col * (l.tileWidth + StatsGap),
                                            box.top() + line * (tileH + StatsGap),
                                            l.tileWidth,
                                            tileH));
            p.setPen(Qt::NoPen);
            p.setBrush(rgba(palette::OfficeSurface));
            p.drawRoundedRect(QRectF(tile), PanelRadius, PanelRadius);
            const ReportStat &s = item.stats.at(i);
            const QRect inner = tile.adjusted(12, 12, -12, -12);
            int y = inner.top();
            const QRect labelBox(inner.left(), y, inner.width(), f.line(f.statLabel));
            officePaintLine(p, labelBox, s.label, f.statLabel, grey, Qt::AlignLeading);
            y += f.line(f.statLabel);
            // The value is shrunk to fit the tile instead of being cut, so the whole figure stays
            // readable.
            drawFitted(p,
                       QRect(inner.left(), y, inner.width(), f.line(f.statValue)),
                       s.value,
                       f.statValue,
                       s.color ? rgba(*s.color) : text);
            y += f.line(f.statValue) + 2;
            if (s.delta)
                officePaintLine(p,
                                QRect(inner.left(), y, inner.width(), f.line(f.delta)),
                                s.delta->text,
                                f.delta,
                                rgba(s.delta->color),
                                Qt::AlignLeading);
        }
        return;
    }
    case ReportItem::Kind::Row:
    case ReportItem::Kind::LedgerRow:
    case ReportItem::Kind::Bar:
    case ReportItem::Kind::Group:
        // These four kinds share the panel drawing below; the others have returned.
        break;
    }

    // A panel row: its share of the rounded panel, the divider above it, then its texts.
    const bool first = !(m_joins[size_t(index)] & 1);
    const bool last = !(m_joins[size_t(index)] & 2);
    p.save();
    // On a joined side the rounded rectangle reaches 20 pixels past the box and is clipped there,
    // so its round corners fall outside and neighbouring rows meet with straight edges.
    p.setClipRect(box);
    p.setPen(Qt::NoPen);
    p.setBrush(m_pressed == index ? rgba(palette::OfficeBorder) : rgba(palette::OfficeSurface));
    p.drawRoundedRect(
        QRectF(box.adjusted(0, first ? 0 : -2 * PanelRadius, 0, last ? 0 : 2 * PanelRadius)),
        PanelRadius,
        PanelRadius);
    // Ends the clipping; the divider lies one pixel above the box, in the gap that layoutItems
    // leaves, and would otherwise not show.
    p.restore();
    if (!first)
        p.fillRect(QRect(box.left(), box.top() - 1, box.width(), 1), rgba(palette::OfficeBorder));

    const QRect inner = box.adjusted(RowPadX, RowPadY, -RowPadX, -RowPadY);
    if (item.kind == ReportItem::Kind::Bar) {
        paintBar(p, item, inner, visual);
        return;
    }
    const bool group = item.kind == ReportItem::Kind::Group;
    const int chevron = item.onTap || group ? Chevron : 0;
    const int usable = inner.width() - chevron - 8;
    // Label and value share the width three to two: of 500 usable pixels the label gets 300 and
    // the value 200. The 8 taken off before is the gap between them.
    const int leftW = usable * 3 / 5;
    const int rightW = usable - leftW;
    const bool ledger = item.kind == ReportItem::Kind::LedgerRow;
    const QFont &labelFont = (ledger && item.strong) || group ? f.labelStrong : f.label;
    int y = inner.top();
    officePaintLine(p,
                    visual(QRect(inner.left(), y, leftW, f.line(labelFont))),
                    item.label,
                    labelFont,
                    text,
                    Qt::AlignLeft);
    y += f.line(labelFont) + 2;
    if (!item.sub.isEmpty()) {
        // Only ledger rows and groups can tint the sub line, and only a tinted ledger line also
        // turns heavier.
        const bool tinted = (ledger || group) && item.subColor;
        officePaintLine(p,
                        visual(QRect(inner.left(), y, leftW, f.line(f.sub))),
                        item.sub,
                        tinted && ledger ? f.subStrong : f.sub,
                        tinted ? rgba(*item.subColor) : grey,
                        Qt::AlignLeft);
    }
    const int rightX = inner.left() + leftW + 8;
    const QFont &valueFont = (ledger && item.strong) || group ? f.valueStrong : f.value;
    // A ledger row ignores the item's colour and keeps its value in the plain text colour.
    const QColor valueColor = !ledger && item.color ? rgba(*item.color) : text;
    // A ledger value sits on the label's line, since a second value may follow beneath. Other rows
    // centre the value over the full height.
    const int valueTop = ledger ? inner.top() : inner.center().y() - f.line(valueFont) / 2;
    officePaintLine(p,
                    visual(QRect(rightX, valueTop, rightW, f.line(valueFont))),
                    item.value,
                    valueFont,
                    valueColor,
                    Qt::AlignRight);
    if (ledger && !item.value2.isEmpty()) {
        const QRect r
            = visual(QRect(rightX, valueTop + f.line(valueFont) + 2, rightW, f.line(f.small)));
        QFont small = f.small;
        const double w = QFontMetricsF(small).horizontalAdvance(item.value2);
        // Shrunk in proportion to the width, down to 6 pixels, on a copy of the shared font.
        if (w > r.width() && w > 0)
            small.setPixelSize(std::max(6, int(small.pixelSize() * r.width() / w)));
        officePaintLine(p, r, item.value2, small, grey, Qt::AlignRight);
    }
    if (chevron) {
        const QRect c
            = visual(QRect(inner.right() - Chevron + 1, inner.center().y() - 8, Chevron, 16));
        QPen pen(grey, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double x = c.center().x();
        const double cy = c.center().y();
        if (group) { // pointing down while closed, up while open
            // Turns the arrow over: with 1 the middle point is the lowest, with -1 the highest.
            const double d = isOpen(index) ? -1 : 1;
            p.drawPolyline(QPolygonF(
                {QPointF(x - 6, cy - 3 * d), QPointF(x, cy + 3 * d), QPointF(x + 6, cy - 3 * d)}));
            return;
        }
        // The arrow points towards the end of the line, so it is mirrored for right-to-left
        // layouts.
        const double d = dir == Qt::RightToLeft ? -1 : 1;
        p.drawPolyline(QPolygonF(
            {QPointF(x - 3 * d, cy - 6), QPointF(x + 3 * d, cy), QPointF(x - 3 * d, cy + 6)}));
    }
}

void ReportsListView::paintBar(QPainter &p,
                               const ReportItem &item,
                               const QRect &inner,
                               const std::function<QRect(const QRect &)> &visual) const
{
    // The label's column, the amount as wide as it needs, the bar and its sub line between them.
    const Fonts &f = fontsAt(scale());
    const int labelW = int(std::lround(BarLabelColumn * scale()));
    // The amount takes at most a third of the row, so a long figure cannot squeeze out the bar: in
    // a row of 300 it gets no more than 100.
    const int amountW = std::min(
        int(std::ceil(QFontMetricsF(f.value).horizontalAdvance(item.value))), inner.width() / 3);
    const int barLeft = inner.left() + labelW;
    // What is left for the bar: 300 wide with a label of 64, a gap of 12 and an amount of 50
    // leaves 174. A very narrow row gives 0, not a negative width.
    const int barW = std::max(0, inner.width() - labelW - BarAmountGap - amountW);
    const QColor text = rgba(palette::OfficeText);
    const QColor grey = rgba(palette::OfficeSecondary);
    officePaintLine(p,
                    visual(QRect(inner.left(), inner.top(), labelW - 6, inner.height())),
                    item.label,
                    f.label,
                    text,
                    Qt::AlignLeft);
    const int middle = BarHeight + (item.sub.isEmpty() ? 0 : 3 + f.line(f.sub));
    // The bar and its sub line are centred together, so a row without a sub line has its bar in
    // the middle.
    const int barTop = inner.top() + (inner.height() - middle) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(palette::OfficeBorder));
    p.drawRoundedRect(
        QRectF(visual(QRect(barLeft, barTop, barW, BarHeight))), BarHeight / 2.0, BarHeight / 2.0);
    const int filled = int(std::lround(barW * item.fraction));
    // A share too small to make one pixel is left as an empty track.
    if (filled > 0) {
        p.setBrush(rgba(palette::AccentBlue));
        p.drawRoundedRect(QRectF(visual(QRect(barLeft, barTop, filled, BarHeight))),
                          BarHeight / 2.0,
                          BarHeight / 2.0);
    }
    if (!item.sub.isEmpty())
        officePaintLine(p,
                        visual(QRect(barLeft, barTop + BarHeight + 3, barW, f.line(f.sub))),
                        item.sub,
                        f.sub,
                        grey,
                        Qt::AlignLeft);
    officePaintLine(
        p,
        visual(QRect(inner.right() - amountW + 1, inner.top(), amountW, inner.height())),
        item.value,
        f.value,
        text,
        Qt::AlignRight);
}

// Remembers the pressed item only if a tap would do something, that is, if it has a handler or is
// a group. Others store -1, so they neither darken nor react on release.
void ReportsListView::mousePressEvent(QMouseEvent *event)
{
    const int index = itemAt(event->position().toPoint());
    m_pressed
        = index >= 0
                  && (m_items.at(index).onTap || m_items.at(index).kind == ReportItem::Kind::Group)
              ? index
              : -1;
    viewport()->update();
    QAbstractScrollArea::mousePressEvent(event);
}

void ReportsListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Copied and cleared before anything runs, so the highlight goes away wherever the button is
    // released.
    const int pressed = m_pressed;
    m_pressed = -1;
    viewport()->update();
    // The release must land on the item that was pressed; dragging off it cancels the tap.
    if (pressed >= 0 && itemAt(event->position().toPoint()) == pressed) {
        if (m_items.at(pressed).kind == ReportItem::Kind::Group) {
            setOpen(pressed, !isOpen(pressed));
            return;
        }
        // A copy, because the handler may destroy this view and its items while it is still
        // running. For the same reason nothing after the call may touch a member, and the base
        // class is not called.
        const std::function<void()> tap = m_items.at(pressed).onTap; // may rebuild the screen
        tap();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

} // namespace tovu
