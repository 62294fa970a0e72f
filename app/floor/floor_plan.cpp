/*
 * Turns tables, decorative objects and live rows into geometry, drawing styles, colours and short
 * texts, keeping no state between calls. Geometry runs from planRect through rotatedBounds to
 * planBounds, whose result the plan view scales to fit its widget; rotatedOnPlan gives the
 * matching turn for painting and for hit tests. On the live side, readFloorLive indexes the
 * summary by table, and the functions that take a row pointer read null as a table without a row.
 * Missing or unreadable values become an empty optional, an empty text or a neutral state, so
 * callers need no checks of their own.
 */
#include "floor_plan.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"

#include "i18n/floor_l10n.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovu {

namespace {

constexpr double BoundsMargin = 30;

// Sizes a plan draws with: never negative.
double planSize(qint64 units)
{
    // A negative size would put a rectangle's right edge left of its left one and mislead the
    // min/max search in planBounds.
    return double(std::max<qint64>(units, 0));
}

// Upper case lets decorStyleOf match colours written in either case. A missing colour gives a null
// string, which differs from every colour tested there, so "not equal" tests also need
// has_value().
QString upperColor(const FloorObject &object)
{
    return object.color ? object.color->toUpper() : QString();
}

} // namespace

QString hallOf(const std::optional<QString> &zone)
{
    return zone.value_or(QString());
}

QStringList hallKeys(const QList<MenuTable> &tables, const QList<FloorObject> &objects)
{
    // Zones "B", none, "B" on tables and "A" on an object give the keys "B", "", "A".
    QStringList keys;
    auto add = [&keys](const std::optional<QString> &zone) {
        const QString key = hallOf(zone);
        if (!keys.contains(key))
            keys.append(key);
    };
    for (const MenuTable &t : tables)
        add(t.zone);
    for (const FloorObject &o : objects)
        add(o.zone);
    return keys;
}

bool tableInHall(const MenuTable &table, const QString &hall)
{
    return hallOf(table.zone) == hall;
}

bool objectInHall(const FloorObject &object, const QString &hall, const QStringList &halls)
{
    if (hallOf(object.zone) == hall)
        return true;
    // Only a missing zone falls back to the first hall; a zone holding an empty text counts as set
    // and stops here.
    if (object.zone)
        return false;
    // With halls "Terrace" and "Bar", an object without a zone passes for "Terrace" here and fails
    // for "Bar"; the default hall was already accepted above.
    return hall == (halls.isEmpty() ? QString() : halls.first());
}

bool isPlaced(const MenuTable &table)
{
    // Tests that the optionals hold a value, so a table at coordinate 0 counts as placed.
    return table.x && table.y;
}

QRectF planRect(const MenuTable &table)
{
    // A table without coordinates would land at 0, so filter with isPlaced first, as the plan view
    // does.
    return QRectF(double(table.x.value_or(0)),
                  double(table.y.value_or(0)),
                  planSize(table.width),
                  planSize(table.height));
}

QRectF planRect(const FloorObject &object)
{
    return QRectF(
        double(object.x), double(object.y), planSize(object.width), planSize(object.height));
}

QRectF planBounds(const QList<QRectF> &rects)
{
    if (rects.isEmpty())
        return QRectF(0, 0, EmptyPlanWidth, EmptyPlanHeight);
    // Starting from the first rectangle rather than from 0 keeps a drawing far from the origin
    // from being stretched back to it.
    double left = rects.first().left();
    double top = rects.first().top();
    double right = rects.first().right();
    double bottom = rects.first().bottom();
    for (const QRectF &r : rects) {
        left = std::min(left, r.left());
        top = std::min(top, r.top());
        right = std::max(right, r.right());
        bottom = std::max(bottom, r.bottom());
    }
    // A single rectangle from (10, 50) to (110, 150) gives left 0, top 20, right 140 and bottom
    // 180: the margin is cut only at the left and top.
    left = std::max(0.0, left - BoundsMargin);
    top = std::max(0.0, top - BoundsMargin);
    return QRectF(QPointF(left, top), QPointF(right + BoundsMargin, bottom + BoundsMargin));
}

QRectF rotatedBounds(const QRectF &rect, qint64 degrees)
{
    const double r = double(degrees) * std::numbers::pi / 180.0;
    if (r == 0)
        return rect;
    // Absolute values make one formula serve all quadrants: a 100 by 40 box at 90 degrees becomes
    // 40 by 100 around the same centre.
    const double c = std::abs(std::cos(r));
    const double s = std::abs(std::sin(r));
    const double w = rect.width();
    const double h = rect.height();
    const double nw = w * c + h * s;
    const double nh = w * s + h * c;
    const QPointF centre = rect.center();
    return QRectF(centre.x() - nw / 2, centre.y() - nh / 2, nw, nh);
}

QTransform rotatedOnPlan(qint64 degrees, const QRectF &box)
{
    if (degrees == 0)
        return QTransform();
    const QPointF c = box.center();
    QTransform t;
    // QTransform applies the last call first: a point moves so that the centre is at the origin,
    // is turned, then moves back. Reordering these calls would swing the item around another
    // point.
    t.translate(c.x(), c.y());
    t.rotateRadians(double(degrees) * std::numbers::pi / 180.0);
    t.translate(-c.x(), -c.y());
    return t;
}

std::optional<QColor> parseHex(const std::optional<QString> &text)
{
    // The size test must come before at(0), which needs a non-empty string.
    if (!text || text->size() != 7 || text->at(0) != QLatin1Char('#'))
        return std::nullopt;
    quint32 n = 0;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t ch = text->at(i).unicode();
        int digit = -1;
        if (ch >= u'0' && ch <= u'9')
            digit = ch - u'0';
        else if (ch >= u'a' && ch <= u'f')
            digit = ch - u'a' + 10;
        else if (ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // Six digits fill 24 bits, so n cannot overflow. "#2F855A" ends as 0x2F855A, which splits
        // into 47, 133 and 90.
        n = n * 16 + quint32(digit);
    }
    return QColor::fromRgb(int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF));
}

// The first match wins, so the order of the tests is part of the result.
DecorStyle decorStyleOf(const FloorObject &object)
{
    const QString c = upperColor(object);
    const bool hasColor = object.color.has_value();
    // An object coloured #55555C is handled like one without a colour.
    const bool marked = hasColor && c != QLatin1String("#55555C");
    const double w = double(object.width);
    const double h = double(object.height);
    const double longSide = std::max(w, h);
    const double shortSide = std::min(w, h);
    const QString &kind = object.kind;
    if (kind == QLatin1String("image"))
        return DecorStyle::image;
    if (kind == QLatin1String("label"))
        return DecorStyle::label;
    if (kind == QLatin1String("circle")) {
        // This colour means a plant on circles only; a rectangular object with it ends as a zone.
        if (hasColor && c == QLatin1String("#2F855A"))
            return DecorStyle::plant;
        if (marked)
            return DecorStyle::zone;
        if ((!object.label || object.label->isEmpty()) && longSide <= 80)
            return DecorStyle::column;
        return DecorStyle::solid;
    }
    if (kind == QLatin1String("half"))
        return marked ? DecorStyle::zone : DecorStyle::solid;
    // These three colours also count as marked, so they must be tested before the general zone
    // case.
    if (hasColor && c == QLatin1String("#7DD3FC"))
        return DecorStyle::window;
    if (hasColor && c == QLatin1String("#C9A27A"))
        return DecorStyle::door;
    if (hasColor && c == QLatin1String("#8B5E3C"))
        return DecorStyle::bar;
    if (marked)
        return DecorStyle::zone;
    // An unmarked 200 by 20 object is a wall (200 >= 60), while 50 by 20 is solid (50 < 60).
    if (shortSide <= 30 && longSide >= 3 * shortSide)
        return DecorStyle::wall;
    return DecorStyle::solid;
}

// The plan view's setItems collects layers 1 to 5 only, so an object given a higher number would
// not be drawn there.
int decorLayer(const FloorObject &object)
{
    switch (decorStyleOf(object)) {
    case DecorStyle::image:
        return 0;
    case DecorStyle::zone:
        return 1;
    case DecorStyle::wall:
        return 3;
    case DecorStyle::window:
    case DecorStyle::door:
        return 4;
    case DecorStyle::label:
        return 5;
    case DecorStyle::plant:
    case DecorStyle::column:
    case DecorStyle::solid:
    case DecorStyle::bar:
        break;
    }
    return 2;
}

// Checks run from most to least urgent: a requested bill hides late or ready, and those hide whose
// table it is. The view dims only `others`, so another waiter's late table stays undimmed.
TableState tableStateOf(const boost::json::object *row, const QString &userId)
{
    if (!row)
        return TableState::free;
    if (const auto *bill = row->if_contains("billRequestedAt"); bill && !bill->is_null())
        return TableState::precheck;
    if (const auto *prep = row->if_contains("prepState"); prep && prep->is_string()) {
        if (prep->get_string() == "late")
            return TableState::late;
        if (prep->get_string() == "ready")
            return TableState::ready;
    }
    // A row without a waiter skips this block and counts as the user's own.
    if (const auto *waiter = row->if_contains("waiterId"); waiter && !waiter->is_null()) {
        // A waiter id that is not a text is nobody's id, so never the user's own.
        if (!waiter->is_string()
            || QString::fromUtf8(waiter->get_string().data(),
                                 qsizetype(waiter->get_string().size()))
                   != userId)
            return TableState::others;
    }
    return TableState::mine;
}

TableColors tableColors(TableState state)
{
    switch (state) {
    case TableState::free:
        return {QColor::fromRgba(0xFFBDBDC4),
                QColor::fromRgba(0xFFF4F4F6),
                QColor::fromRgba(0xFF1C1C1E)};
    case TableState::precheck:
        return {QColor::fromRgba(0xFFFF6B60), QColor::fromRgba(0xFFB3261E), QColor(Qt::white)};
    // Occupied tables share one set of colours whatever their state; only free and precheck stand
    // apart.
    case TableState::mine:
    case TableState::others:
    case TableState::ready:
    case TableState::late:
        break;
    }
    return {QColor::fromRgba(0xFF3B9BFF), QColor::fromRgba(0xFF0B5CAD), QColor(Qt::white)};
}

std::optional<QString> rowText(const boost::json::object &row, std::string_view key)
{
    const auto *v = row.if_contains(key);
    if (!v || v->is_null())
        return std::nullopt;
    // Texts are taken directly because serialize would wrap them in quotes; a number 42 becomes
    // "42".
    return v->is_string() ? json::qstr(v->get_string()) : json::qstr(boost::json::serialize(*v));
}

int hallRailWidth(int windowWidth)
{
    return windowWidth >= 600 ? 190 : 112;
}

std::optional<qint64> tableRowTotal(const boost::json::object *row)
{
    if (!row)
        return std::nullopt;
    const std::optional<double> total = json::finiteNumber(row->if_contains("total"));
    // The limit lies just under the qint64 maximum of about 9.22e18, so llround cannot overflow.
    // Halves round away from zero: 12.5 gives 13.
    if (!total || std::abs(*total) >= 9e18)
        return std::nullopt;
    return qint64(std::llround(*total));
}

QString tableAmountText(const boost::json::object *row, const QString &currency)
{
    const std::optional<qint64> total = tableRowTotal(row);
    if (!total)
        return QString();
    // Trimming drops the trailing blank left by an empty currency.
    return QString(formatMoney(*total) + QLatin1Char(' ') + currency).trimmed();
}

QString tableBusyDetail(const FloorL &t, const boost::json::object *row, const QDateTime &now)
{
    QStringList parts;
    if (!row)
        return QString();
    // A count of 4.0 prints as "4" and 2.5 as "2.5"; the 1e15 limit keeps the cast to qint64 in
    // range and exact.
    if (const std::optional<double> guests = json::finiteNumber(row->if_contains("guestCount")))
        parts.append(fmt(t.guestsCount,
                         {{QStringLiteral("n"),
                           *guests == std::trunc(*guests) && std::abs(*guests) < 1e15
                               ? QString::number(qint64(*guests))
                               : QString::number(*guests)}}));
    if (const auto minutes = tableMinutesOpen(row, now))
        parts.append(fmt(t.minutesShort, {{QStringLiteral("n"), QString::number(*minutes)}}));
    return parts.join(QStringLiteral(" · "));
}

FloorLive readFloorLive(const TableFloorSummary &summary)
{
    FloorLive live;
    for (const boost::json::object &row : summary.tables) {
        const auto *id = row.if_contains("tableId");
        if (!id || !id->is_string())
            continue;
        const QString tableId = json::qstr(id->get_string());
        // Must run before the insert below, or each id would already be present and `order` would
        // stay empty. Rows A, B, A give the order A, B with A's second row.
        if (!live.rows.contains(tableId))
            live.order.append(tableId);
        live.rows.insert(tableId, row);
    }
    for (const TableReservation &r : summary.reservations)
        live.reservations.insert(r.tableId, r);
    return live;
}

std::optional<QDateTime> tableOpenedAt(const boost::json::object *row)
{
    const std::optional<QString> text = row ? rowText(*row, "openedAt") : std::nullopt;
    if (!text)
        return std::nullopt;
    // Accepts texts with or without milliseconds; one without an offset is read as local time.
    const QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

std::optional<qint64> tableMinutesOpen(const boost::json::object *row, const QDateTime &now)
{
    const std::optional<QDateTime> at = tableOpenedAt(row);
    if (!at || !now.isValid())
        return std::nullopt;
    // secsTo compares moments, so the two times may be in different zones. 119 seconds give 1
    // minute, and an opening 120 seconds after `now` gives -2.
    return at->secsTo(now) / 60;
}

} // namespace tovu
