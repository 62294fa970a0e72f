/*
 * Builds plain value records from the server's parsed JSON objects and, for a staff member, writes
 * the record back as JSON. A static fromJson reads its object key by key through the json helpers:
 * a missing required key throws, while an optional one falls back to a default, so a caller gets a
 * filled record or an exception. The receipt layout is looser in places: bad logo data or an
 * unknown language falls back without an error. Later questions, such as whether a logo can be
 * printed, are answered from the stored fields alone.
 */
#include "api_records.h"

#include <cmath>

namespace tovu {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

array toArray(const QStringList &list)
{
    array a;
    a.reserve(size_t(list.size()));
    for (const QString &s : list)
        a.emplace_back(json::jstr(s));
    return a;
}

// `what` serves the error message alone, naming the field at fault. A time with a zone is shifted
// to the device's clock: 10:00:00Z becomes 15:00 on a device at UTC+5.
QDateTime localDateTime(const QString &text, std::string_view what)
{
    // ISO 8601 with or without a fraction of seconds, "Z" or an offset, or no zone at all (then it
    // is local time already).
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Qt reports a bad text as an invalid QDateTime and does not throw, so without this check it
    // would travel on as a time without a value.
    if (!t.isValid())
        throw JsonFormatError(std::string(what) + ": not a date-time: " + text.toStdString());
    return t.toLocalTime();
}

// A required number rounded to the nearest integer, halves away from zero.
qint64 requiredRounded(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_number())
        throw JsonTypeError(std::string(key) + ": expected a number");
    const value &v = it->value();
    // Integers return as they are, without a detour through double, which cannot hold every whole
    // number above 2^53.
    if (v.is_int64())
        return v.get_int64();
    if (v.is_uint64())
        return qint64(v.get_uint64());
    // std::round takes 10.5 to 11 and -10.5 to -11.
    const double d = std::round(v.get_double());
    // 9.2e18 lies just under the qint64 limit of about 9.223e18, so the cast below stays defined;
    // for NaN and infinity it would not be, and they are turned away too.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        throw JsonTypeError(std::string(key) + ": number out of range");
    return qint64(d);
}

} // namespace

// ---- RosterUser ---------------------------------------------------------------------------------

RosterUser RosterUser::fromJson(const object &o)
{
    RosterUser u;
    u.id = json::requiredString(o, "id");
    u.name = json::requiredString(o, "name");
    u.role = json::requiredString(o, "role");
    u.positionName = json::optionalString(o, "positionName");
    u.permissions = json::stringsOrEmpty(o, "permissions");
    u.accessTypes = json::stringsOrEmpty(o, "accessTypes");
    return u;
}

object RosterUser::toJson() const
{
    object o;
    o["id"] = json::jstr(id);
    o["name"] = json::jstr(name);
    o["role"] = json::jstr(role);
    if (positionName)
        o["positionName"] = json::jstr(*positionName);
    else
        o["positionName"] = nullptr;
    o["permissions"] = toArray(permissions);
    o["accessTypes"] = toArray(accessTypes);
    return o;
}

// Compares whole keys, case included; there are no wildcards or prefixes.
bool RosterUser::has(QStringView permission) const
{
    return permissions.contains(permission);
}

// ---- ReceiptLayout ------------------------------------------------------------------------------

ReceiptLayout ReceiptLayout::fromJson(const object &o)
{
    ReceiptLayout r;
    r.showLogo = json::boolOr(o, "showLogo", true);
    r.showName = json::boolOr(o, "showName", true);
    // Without a logoRaster object the size stays 0 and the bytes empty, so hasLogo() is false even
    // when showLogo is true.
    if (const object *raster = json::optionalObject(o, "logoRaster")) {
        r.logoWidth = json::optionalInt(*raster, "width").value_or(0);
        r.logoHeight = json::optionalInt(*raster, "height").value_or(0);
        // A raster the printer cannot use leaves the receipt without a logo rather than failing it.
        const auto data = raster->find("data");
        if (data != raster->end() && data->value().is_string()) {
            const boost::json::string &text = data->value().get_string();
            // fromRawData wraps the JSON string's bytes without copying them; `o` outlives the
            // decoding, and the result has its own buffer. Aborting on errors matters: the lenient
            // mode skips invalid characters, which would shift the pixels that follow.
            auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                r.logoBytes = std::move(*decoded);
        }
    }
    r.headerText = json::optionalString(o, "headerText").value_or(QString());
    r.legalName = json::optionalString(o, "legalName").value_or(QString());
    r.inn = json::optionalString(o, "inn").value_or(QString());
    r.showOrderNumber = json::boolOr(o, "showOrderNumber", true);
    r.showCashier = json::boolOr(o, "showCashier", true);
    r.promoQrUrl = json::optionalString(o, "promoQrUrl").value_or(QString());
    r.promoQrText = json::optionalString(o, "promoQrText").value_or(QString());
    r.footerText = json::optionalString(o, "footerText").value_or(QStringLiteral("Спасибо!"));
    r.footerMode = json::optionalString(o, "footerMode").value_or(QStringLiteral("single"));
    r.footerPhrases = json::stringsOrEmpty(o, "footerPhrases");
    const auto language = o.find("language");
    // An unknown language, or one that is not a string, keeps the member's default "ru" and raises
    // nothing.
    if (language != o.end() && language->value().is_string()) {
        const boost::json::string &l = language->value().get_string();
        if (l == "uz" || l == "en")
            r.language = json::qstr(l);
    }
    r.vatPercent = json::optionalDouble(o, "vatPercent").value_or(12);
    r.showItemCodes = json::boolOr(o, "showItemCodes", true);
    r.showReviewQr = json::boolOr(o, "showReviewQr", true);
    return r;
}

const ReceiptLayout &ReceiptLayout::defaultLayout()
{
    // Built on first use from the member initialisers, not through fromJson; C++ makes that first
    // initialisation thread-safe.
    static const ReceiptLayout layout;
    return layout;
}

bool ReceiptLayout::hasLogo() const
{
    return showLogo && logoWidth > 0 && logoHeight > 0 && !logoBytes.isEmpty();
}

// Hiding the name takes effect only with a printable logo: with showName false and logoBytes
// empty, locationName still comes back.
std::optional<QString> ReceiptLayout::headerName(const std::optional<QString> &locationName) const
{
    if (!showName && hasLogo())
        return std::nullopt;
    return locationName;
}

QStringList ReceiptLayout::textLines(const QString &text)
{
    QStringList lines;
    // "A\r\n\n  B " gives "A" and "B", since trimming also removes the carriage return. The pieces
    // are views into `text`, hence the toString() copy for the result.
    for (const QStringView piece : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = piece.trimmed();
        if (!line.isEmpty())
            lines.push_back(line.toString());
    }
    return lines;
}

// ---- Tables and reservations --------------------------------------------------------------------

TableReservation TableReservation::fromJson(const object &o)
{
    TableReservation r;
    r.id = json::requiredString(o, "id");
    r.tableId = json::requiredString(o, "tableId");
    r.kind = json::optionalString(o, "kind").value_or(QStringLiteral("table"));
    r.startsAt = localDateTime(json::requiredString(o, "startsAt"), "startsAt");
    r.guests = json::optionalInt(o, "guests").value_or(2);
    r.guestName = json::optionalString(o, "guestName").value_or(QString());
    r.prepaid = json::optionalInt(o, "prepaid").value_or(0);
    json::optionalString(o, "prepaidMethod"); // checked for its kind, not kept
    return r;
}

TableFloorSummary TableFloorSummary::fromJson(const object &o)
{
    TableFloorSummary s;
    s.tables = json::objectsOrEmpty(o, "tables");
    s.reservations = json::recordsOrEmpty(o, "reservations", &TableReservation::fromJson);
    return s;
}

// ---- Customers and catalogue results ------------------------------------------------------------

LoyaltyCustomer LoyaltyCustomer::fromJson(const object &o)
{
    LoyaltyCustomer c;
    c.id = json::requiredString(o, "id");
    c.phone = json::requiredString(o, "phone");
    c.name = json::optionalString(o, "name");
    // Required, unlike name and totalOrders: a customer without a balance is an error, not a
    // balance of 0.
    c.bonusBalance = requiredRounded(o, "bonusBalance");
    c.totalOrders = json::optionalInt(o, "totalOrders").value_or(0);
    return c;
}

CategoriesResult CategoriesResult::fromJson(const object &o)
{
    CategoriesResult r;
    const auto scoped = o.find("menuScoped");
    // True for a JSON true alone; a missing key, 1 or "true" counts as false and raises nothing.
    r.menuScoped = scoped != o.end() && scoped->value().is_bool() && scoped->value().get_bool();
    r.categories = json::requiredObjects(o, "categories");
    return r;
}

AssortmentResult AssortmentResult::fromJson(const object &o)
{
    AssortmentResult r;
    r.categories = json::requiredObjects(o, "categories");
    r.products = json::requiredObjects(o, "products");
    r.assignedIds = json::requiredStrings(o, "assignedIds");
    return r;
}

} // namespace tovu
