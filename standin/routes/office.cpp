// Stand-in routes of the office under /api/pos/:locationId/. Most collections are one generic
// in-memory collection each: a read lists the records (or answers one with `id`), a POST creates a
// record or saves one that names its `id`, a PATCH updates fields by `id` or changes its state by
// `action`, a body with `order` reorders, a PUT replaces a whole set, and a DELETE takes `id` and
// `userId` in the query. Beside them: the stock with its movements, counts and purchase orders,
// the reports and planning group, sales invoices, transfers, uploads and the server-built files.
// Every request but the waitlist's names an acting user with office access.
//
// This file holds the office's state, the generic handlers and the route table; each family of
// routes registers from a file of its own (office_*.cpp).
//
// State lives in StandinServer::state():
//   office       collection path -> list of records (made up front; records keep their order);
//                its `staff` is the one list of staff members that the PIN check reads too
//   salesHistory the sample venue's earlier orders, shifts and cash operations, which the
//                reports take in beside the tills' own
//   officeState  stock, lots, movements, settings, receipt, board, assortment, kitchen-plan
//                portions, cover, returns, accepted shifts and closed days

#include "office_internal.h"

#include <algorithm>
#include <cmath>

namespace tovu::standin {
namespace office_internal {
namespace {

// clang-format off
const Collection Collections[] = {
    {"products", "products", "product", "p"},
    {"categories", "categories", "category", "cat"},
    {"modifier-groups", "modifierGroups", "modifierGroup", "mg"},
    {"size-scales", "scales", "scale", "ss"},
    {"ingredients", "items", "item", "ing"},
    {"quick-menus", "quickMenus", "quickMenu", "qm"},
    {"price-lists", "priceLists", "priceList", "pl"},
    {"promotions", "promotions", "promotion", "promo"},
    {"discount-presets", "discounts", "discount", "d"},
    {"stock-counts", "stockCounts", "stockCount", "sc"},
    {"suppliers", "suppliers", "supplier", "sup"},
    {"purchase-orders", "purchaseOrders", "purchaseOrder", "po"},
    {"staff", "staff", "staff", "u"},
    {"positions", "positions", "position", "pos"},
    {"payroll", "entries", "entry", "pay"},
    {"messages/office", "messages", "message", "msg"},
    {"expenses", "expenses", "expense", "exp"},
    {"locations", "locations", "location", "loc"},
    {"payment-methods", "methods", "method", "pm"},
    {"kitchen-stations", "stations", "station", "ks"},
    {"aggregators", "aggregators", "aggregator", "agg"},
    {"waiter-debts", "debts", "debt", "wd"},
    {"waitlist", "entries", "entry", "wl"},
    {"schedule", "shifts", "shift", "sh"},
    {"buyers", "buyers", "buyer", "buy"},
    {"sales-invoices", "invoices", "invoice", "si"},
    {"transfers", "transfers", "transfer", "tr"},
};
// clang-format on

} // namespace

// Finds the table entry of a collection path. An unknown path is a programming mistake and throws;
// Routes::generic() calls this while routes are being registered, so a typo there shows at
// start-up. The reference points into a constant table and stays valid for the whole run.
const Collection &collection(std::string_view path)
{
    for (const Collection &c : Collections)
        if (path == c.path)
            return c;
    throw std::logic_error("no stand-in collection " + std::string(path));
}

// Reads the bytes as Latin-1, so it suits plain ASCII words such as "soon" and not the Russian
// messages, which are UTF-8.
QString qs(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The business day runs at UTC+5 whatever the machine's time zone. At 20:30 UTC on 3 March it is
// 01:30 on 4 March for the business, so this returns 4 March.
QDate businessToday()
{
    return QDateTime::currentDateTimeUtc().addSecs(5 * 3600).date();
}

// Year, month and day with leading zeros, so comparing two keys as text also compares the dates;
// stockAnswer() relies on that.
QString dayKey(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Gives the fallback for a missing field, a null or a value of another type. Integers and
// fractions are both read as double, because JSON may hold a quantity as either.
double numberOf(const object &o, const char *key, double fallback)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_number())
        return fallback;
    return it->value().to_number<double>();
}

// Stores whole quantities as integers, so 3.0 is written as 3 while 2.5 stays 2.5. The limit of
// 1e15 keeps the conversion in the range where a double holds whole numbers exactly, and sends
// infinity down the other path.
value quantityValue(double q)
{
    if (std::floor(q) == q && std::abs(q) < 1e15)
        return std::int64_t(q);
    return q;
}

namespace {

// One part of an uploaded form. `fileName` is empty for a plain field, and `body` holds the raw
// bytes without the line break that belongs to the delimiter.
struct FormPart
{
    QByteArray name;
    QByteArray fileName;
    QByteArray body;
};

// The parts of a multipart form body.
QList<FormPart> formParts(const HttpRequest &r)
{
    const QByteArray type = r.header("content-type");
    // The value is taken from here to the end of the header, so `boundary` has to be its last
    // parameter.
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/form-data") || at < 0)
        refuse(400, "Ожидалась форма с файлом");
    QByteArray boundary = type.mid(at + 9);
    // The header may quote the boundary, but the delimiters in the body carry it without quotes.
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;

    QList<FormPart> parts;
    // Anything before the first delimiter is skipped. From here on `pos` stands at the start of a
    // delimiter whenever the loop begins.
    qsizetype pos = r.body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // A delimiter followed by "--" closes the form.
        if (r.body.mid(pos, 2) == "--")
            break;
        // A part counts only if another delimiter follows it, so a body cut off in the middle
        // loses its last part and does not yield a shortened file.
        const qsizetype next = r.body.indexOf(delimiter, pos);
        if (next < 0)
            break;
        QByteArray part = r.body.mid(pos, next - pos);
        // One line break ends the delimiter's own line and one comes before the next delimiter.
        // Just one is cut at each end, so a file that itself ends in a line break keeps it.
        if (part.startsWith("\r\n"))
            part.remove(0, 2);
        if (part.endsWith("\r\n"))
            part.chop(2);
        // An empty line separates a part's headers from its content; a part without one is passed
        // over.
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            FormPart p;
            const QByteArray head = part.left(headEnd);
            // Reads a quoted value from the part's headers: for `name="file"; filename="a.png"` it
            // gives "file" and "a.png". The text `name="` also occurs inside `filename="`, so
            // `name` has to come first in the header.
            auto attribute = [&](const QByteArray &name) {
                const QByteArray key = name + "=\"";
                const qsizetype a = head.indexOf(key);
                if (a < 0)
                    return QByteArray();
                const qsizetype start = a + key.size();
                return head.mid(start, head.indexOf('"', start) - start);
            };
            p.name = attribute("name");
            p.fileName = attribute("filename");
            // Skips the four bytes of the empty line (CR LF CR LF).
            p.body = part.mid(headEnd + 4);
            parts << p;
        }
        pos = next;
    }
    return parts;
}

} // namespace

// Builds the office's whole state from the sample data and the till's menu. The order matters:
// empty collections first, sample rows over them, then rows taken from the menu, then what depends
// on those. Ids are reserved once the rows are in place, and the menu is published last, from the
// finished state.
Office::Office(StandinServer &server)
    : s(server)
    , data(StandinServer::loadData(QStringLiteral("office.json")))
{
    // Areas shared with the till's routes, made up front like every area.
    area(s, "counters");
    area(s, "customers");
    auto &collections = area(s, "office");
    // Each path in the table gets a list, so a collection without sample rows reads as empty and
    // not as missing.
    for (const Collection &c : Collections)
        collections[c.path] = array();
    const auto &seeds = json::asObject(data.at("collections"), "collections");
    // A sample list replaces the empty one as a whole.
    for (const auto &kv : seeds)
        collections[kv.key()] = kv.value();

    // The catalogue and the venue as the till knows them.
    const object &menu = s.menu();
    rows("products") = json::arrayOrEmpty(menu, "products");
    // The till's menu may leave `type` out; the office's records carry it, with "dish" as the
    // default.
    for (auto &p : rows("products")) {
        auto &product = p.as_object();
        if (!product.contains("type"))
            product["type"] = "dish";
    }
    rows("categories") = json::arrayOrEmpty(menu, "categories");
    // A category without a parent gets an explicit null, so each record has the field.
    for (auto &c : rows("categories"))
        if (!c.as_object().contains("parentId"))
            c.as_object()["parentId"] = nullptr;
    rows("quick-menus") = json::arrayOrEmpty(menu, "quickMenus");
    seedFromFeed();
    rows("promotions") = json::arrayOrEmpty(menu, "promotions");
    rows("discount-presets") = json::arrayOrEmpty(menu, "discountPresets");
    rows("kitchen-stations") = json::arrayOrEmpty(menu, "kitchenStations");
    // The menu knows a payment method by its `key`, which becomes the `id` the generic handlers
    // look for.
    for (const auto &m : json::arrayOrEmpty(menu, "paymentMethods")) {
        object method = m.as_object();
        // A copy first: emplacing may grow the object and move the value it reads.
        const boost::json::value key = method.at("key");
        // emplace() adds a field only where it is missing, so an `id` or `active` that came with
        // the menu is kept.
        method.emplace("id", key);
        method.emplace("active", true);
        method.emplace("isBuiltIn", true); // the feed's own types
        rows("payment-methods").push_back(std::move(method));
    }
    for (const auto &a : json::arrayOrEmpty(menu, "aggregators")) {
        object aggregator = a.as_object();
        const QString key = text(aggregator, "key");
        const boost::json::value keyValue = aggregator.at("key"); // copied, as above
        aggregator.emplace("id", keyValue);
        aggregator.emplace("preset", keyValue);
        // The commission comes from the preset with the same key, or is 0 when there is none.
        aggregator.emplace("commissionPercent", presetCommission(key));
        aggregator.emplace("active", true);
        rows("aggregators").push_back(std::move(aggregator));
    }
    seedStaff(*this);
    // Copied once and given to each location below, so the extra locations offer the same
    // capabilities as the venue's own.
    const object capabilities = json::asObject(menu.at("capabilities"), "capabilities");
    object here = json::asObject(s.venue().at("location"), "location");
    here["address"] = "ул. Бунёдкор, 12";
    here["capabilities"] = capabilities;
    rows("locations").push_back(here);
    for (const auto &l : json::arrayOrEmpty(data, "extraLocations")) {
        object other = l.as_object();
        other["capabilities"] = capabilities;
        rows("locations").push_back(std::move(other));
    }
    seedSchedule();
    seedSalesHistory(*this);

    // This reference is used to the end of the constructor. Adding a new area to the state
    // meanwhile could move the one it points to, which is why the other areas needed below are
    // made beforehand.
    auto &st = area(s, "officeState");
    st["stock"] = json::arrayOrEmpty(data, "stock");
    array lots;
    for (const auto &l : json::arrayOrEmpty(data, "lots")) {
        object lot = l.as_object();
        // Sample lots give their dates as distances from today, so the data does not age. Run on 1
        // March, `expiresInDays` 5 becomes 6 March, and a negative number makes a lot that has
        // already expired.
        const qint64 days = json::optionalInt(lot, "expiresInDays").value_or(0);
        const qint64 received = json::optionalInt(lot, "receivedDaysAgo").value_or(0);
        // The relative fields are removed, so records hold just the real dates, like those written
        // while running.
        lot.erase("expiresInDays");
        lot.erase("receivedDaysAgo");
        lot["expiresAt"] = json::jstr(dayKey(businessToday().addDays(days)));
        lot["receivedAt"] = json::jstr(dayKey(businessToday().addDays(-received))
                                       + QStringLiteral("T09:00:00.000Z"));
        lots.push_back(std::move(lot));
    }
    st["lots"] = std::move(lots);
    // The sample movements are dated days back from today, at midday.
    array movements;
    for (const auto &m : json::arrayOrEmpty(data, "movements")) {
        object movement = m.as_object();
        const qint64 days = json::optionalInt(movement, "daysAgo").value_or(0);
        movement.erase("daysAgo");
        movement["at"]
            = json::jstr(dayKey(businessToday().addDays(-days)) + QStringLiteral("T12:30:00.000Z"));
        movements.push_back(std::move(movement));
    }
    st["movements"] = std::move(movements);
    st["settings"] = data.at("settings");
    st["receipt"] = menu.contains("receiptSettings") ? menu.at("receiptSettings") : object();
    st["receiptLogos"] = object();
    // The office edits the flat settings; the feed's board is built from them (office_feed.cpp).
    object board = menu.contains("board") ? json::asObject(menu.at("board"), "board") : object();
    // Copied from the menu if it has board settings, else started empty; the sound library is then
    // set from the office's own data in both cases.
    const object *shipped = json::optionalObject(board, "settings");
    object boardSettings = shipped ? *shipped : object();
    boardSettings["soundLibrary"] = json::arrayOrEmpty(data, "boardSoundLibrary");
    st["board"] = object{{"id", "board-1"}, {"token", "b7q2k9"}, {"settings", boardSettings}};
    st["boards"] = object(); // the other locations' boards, by location id
    // The location starts with the whole catalogue assigned to it.
    array assigned;
    for (const auto &p : rows("products"))
        assigned.push_back(p.as_object().at("id"));
    st["assortment"] = std::move(assigned);
    // These start empty but present, so that the handlers find a value of the right type from the
    // first request.
    st["portions"] = object();
    st["returns"] = array();
    st["acceptedShifts"] = array();
    st["closedDays"] = array();
    st["readMessages"] = object();

    // New ids follow the sample rows' ("po-1" is taken: the next order is "po-2").
    for (const auto &kv : area(s, "office"))
        reserveIds(kv.value());
    // Lots live outside the collections, so the loop above does not reach their ids.
    reserveIds(st.at("lots"));
    publishMenu();
}

// Walks a value to any depth and raises the counter of each id prefix to the highest number in
// use, so that new ids do not repeat sample ones. It does not lower a counter.
void Office::reserveIds(const value &v)
{
    if (v.is_array()) {
        for (const auto &e : v.as_array())
            reserveIds(e);
        return;
    }
    if (!v.is_object())
        return;
    for (const auto &kv : v.as_object()) {
        if (kv.key() == "id" && kv.value().is_string()) {
            const QString id = json::qstr(kv.value().as_string());
            bool numbered = false;
            // The last dash splits the id: "u-new-3" gives prefix "u-new" and number 3. An id such
            // as "u-cashier" has no number, and "7" has no prefix; neither touches a counter.
            const qint64 n = id.section(QLatin1Char('-'), -1).toLongLong(&numbered);
            const std::string prefix = id.section(QLatin1Char('-'), 0, -2).toStdString();
            auto &counters = area(s, "counters");
            if (numbered && !prefix.empty()
                && (!counters.contains(prefix) || counters.at(prefix).as_int64() < n))
                counters[prefix] = n;
        }
        // Goes into nested values too, since a record may hold lines with ids of their own.
        reserveIds(kv.value());
    }
}

// The office serves the server's own location alone; another one from its list gets 404 as well.
// Routes::on() runs this before each handler.
void Office::requireLocation(const HttpRequest &r)
{
    if (r.param(QStringLiteral("locationId")) != s.locationId())
        refuse(404, "Точка не найдена");
}

// Checks the acting user and returns their record: 401 when no user is named, 403 when the user is
// unknown or has no office access. The reference points into the staff list, so do not use it
// after adding or removing staff.
const object &Office::actor(const QString &userId)
{
    if (userId.isEmpty())
        refuse(401, "Не указан пользователь");
    const object *staff = staffMember(s, userId);
    if (!staff)
        refuse(403, "Пользователь не найден");
    // An owner passes by role. Anyone else needs "office" among their access types, so a member
    // with just "till" is refused.
    bool office = text(*staff, "role") == QLatin1String("owner");
    for (const auto &a : json::arrayOrEmpty(*staff, "accessTypes"))
        office |= a.is_string() && a.as_string() == "office";
    if (!office)
        refuse(403, "Нет доступа");
    return *staff;
}

const object &Office::bodyActor(const object &body)
{
    const auto it = body.find("userId");
    // A `userId` that is not text is treated as missing and ends in 401.
    return actor(it != body.end() && it->value().is_string() ? json::qstr(it->value().as_string())
                                                             : QString());
}

// Returns the first record whose `key` field equals `id`, or null. The pointer goes into the list
// itself, so edits through it are kept, but adding or erasing records makes it invalid.
object *Office::find(array &list, const QString &id, const char *key)
{
    for (auto &v : list)
        if (v.is_object() && json::optionalString(v.as_object(), key) == id)
            return &v.as_object();
    return nullptr;
}

// Like find(), but answers the request with an error if nothing fits: 400 for an empty id, 404 for
// an unknown one. Callers may therefore use the result without a check.
object &Office::require(array &list, const QString &id, const char *what)
{
    if (id.isEmpty())
        refuse(400, "Не указан id");
    object *found = find(list, id);
    if (!found)
        refuse(404, what);
    return *found;
}

// Missing and null both give an empty string, which save() takes as "create a new record" and
// require() refuses. A number or other type is refused here and not converted.
QString Office::idOf(const object &body)
{
    const auto it = body.find("id");
    if (it == body.end() || it->value().is_null())
        return QString();
    if (!it->value().is_string())
        refuse(400, "id должен быть текстом");
    return json::qstr(it->value().as_string());
}

// Copies the body's fields onto the record, one level deep: a nested object or list replaces the
// old one whole, and a null is stored as null. Fields the body leaves out stay as they were.
void Office::merge(object &record, const object &body)
{
    for (const auto &kv : body) {
        const std::string_view key = kv.key();
        // These steer the request and are not data. Skipping `id` also keeps a record's identity
        // from being changed by an edit.
        if (key == "userId" || key == "id" || key == "action" || key == "order")
            continue;
        record[key] = kv.value();
    }
}

// Moves the named records among the places they already hold. With a, b, c, d and the order [d,
// b], places 1 and 3 are shared out anew and the list becomes a, d, c, b. Records not named keep
// their place, and unknown ids are passed over.
void Office::reorder(array &list, const value &order)
{
    if (!order.is_array())
        refuse(400, "order должен быть списком");
    std::vector<size_t> places;
    array moved;
    for (const auto &id : order.as_array()) {
        if (!id.is_string())
            refuse(400, "order должен быть списком id");
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].is_object() && list[i].as_object().contains("id")
                && list[i].as_object().at("id") == id) {
                places.push_back(i);
                // A copy, because the loop at the end writes over places whose records may not
                // have been moved yet.
                moved.push_back(list[i]);
                break;
            }
    }
    // Sorted so that the first id of the order gets the foremost of the freed places.
    std::sort(places.begin(), places.end());
    for (size_t k = 0; k < places.size(); ++k)
        list[places[k]] = moved[k];
}

// Answers a write with the collection's list as well as the record, under the names the table
// gives. For a supplier that is `ok`, `id`, `suppliers` and `supplier`. After a reorder the record
// is an empty object and `id` is left out.
object Office::writeAnswer(const Collection &c, const object &record)
{
    object out{{"ok", true}};
    if (record.contains("id"))
        out["id"] = record.at("id");
    out[c.listKey] = rows(c.path);
    out[c.recordKey] = record;
    return out;
}

object Office::create(const Collection &c, const object &body)
{
    object record{{"id", json::jstr(nextId(s, c.idPrefix))}};
    // merge() skips the body's `id`, so the one made here stands.
    merge(record, body);
    // A creation time sent by the client is kept; otherwise it is the present moment.
    if (!record.contains("createdAt"))
        record["createdAt"] = nowIso();
    // The list takes a copy, and the caller gets a record of its own that later changes to the
    // list do not affect.
    rows(c.path).push_back(record);
    return record;
}

HttpResponse Office::genericGet(const Collection &c, const HttpRequest &r)
{
    // Called for its check: it refuses the request unless the query names a user with office
    // access.
    queryActor(r);
    const QString id = formQueryText(r, "id");
    if (!id.isEmpty())
        return answer(object{{c.recordKey, require(rows(c.path), id)}});
    return answer(listAnswer(c));
}

HttpResponse Office::genericPost(const Collection &c, const HttpRequest &r)
{
    const object body = bodyOf(r);
    bodyActor(body);
    return answer(save(c, body));
}

// A POST has three meanings, tried in this order: a body with `order` reorders and its other
// fields are ignored, one with an `id` updates that record, and any other creates one. An `id`
// that is not found gives 404 and does not create a record.
object Office::save(const Collection &c, const object &body)
{
    if (const auto it = body.find("order"); it != body.end()) {
        reorder(rows(c.path), it->value());
        return writeAnswer(c, object());
    }
    const QString id = idOf(body);
    if (!id.isEmpty()) {
        object &record = require(rows(c.path), id);
        merge(record, body);
        return writeAnswer(c, record);
    }
    return writeAnswer(c, create(c, body));
}

HttpResponse Office::genericPatch(const Collection &c, const HttpRequest &r)
{
    const object body = bodyOf(r);
    bodyActor(body);
    if (const auto it = body.find("order"); it != body.end()) {
        reorder(rows(c.path), it->value());
        return answer(writeAnswer(c, object()));
    }
    // Unlike POST, a PATCH without an `id` is refused with 400, so it cannot create a record.
    object &record = require(rows(c.path), idOf(body));
    if (const auto action = json::optionalString(body, "action"))
        applyAction(c, record, *action, body);
    else
        merge(record, body);
    return answer(writeAnswer(c, record));
}

// Applies the body's fields and then the state its action stands for: "receive" leaves the status
// "received". An action word not in the table still saves the fields and the time, but sets no
// status of its own.
void Office::applyAction(const Collection &,
                         object &record,
                         const QString &action,
                         const object &body)
{
    static const std::pair<const char *, const char *> statuses[] = {
        {"order", "ordered"}, {"receive", "received"}, {"cancel", "cancelled"}, {"reopen", "open"}};
    const QString status = text(record, "status");
    // Checked before anything is written, so a refused cancellation leaves the record as it was.
    if (action == QLatin1String("cancel") && status == QLatin1String("received"))
        refuse(409, "Заказ уже принят");
    merge(record, body);
    // Set after the merge, so the action's result wins over a `status` sent in the same body.
    for (const auto &[word, result] : statuses)
        if (action == QLatin1String(word))
            record["status"] = result;
    record["updatedAt"] = nowIso();
}

HttpResponse Office::genericDelete(const Collection &c, const HttpRequest &r)
{
    queryActor(r);
    array &list = rows(c.path);
    const QString id = formQueryText(r, "id");
    // Called for its errors alone: 400 without an id, 404 for an unknown one. After it, the loop
    // below is sure to find the record.
    require(list, id);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (json::optionalString(it->as_object(), "id") == id) {
            // Erasing invalidates the iterator, so the loop has to end here. The records that
            // remain keep their order.
            list.erase(it);
            break;
        }
    return answer(object{{"ok", true}, {c.listKey, list}});
}

// Stock rows are looked up by `productId`, not by `id`. Null means the product has no row yet.
object *Office::stockItem(const QString &productId)
{
    return find(stateList("stock"), productId, "productId");
}

// The name for documents and stock rows: the Russian text if the name is an object by language,
// the name itself if it is plain text, and otherwise the product's id, so the result is not empty
// for a product that has an id.
QString Office::productName(const QString &productId)
{
    for (const auto &p : rows("products")) {
        const auto &product = p.as_object();
        if (json::optionalString(product, "id") != productId)
            continue;
        const auto it = product.find("name");
        if (it != product.end() && it->value().is_object())
            if (const auto ru = json::optionalString(it->value().as_object(), "ru"))
                return *ru;
        if (it != product.end() && it->value().is_string())
            return json::qstr(it->value().as_string());
    }
    return productId;
}

// Gives the product's stock row and makes one at zero when a catalogue product has none, so a
// first delivery needs no preparation. An id unknown to both stock and catalogue gives 404. Adding
// a row may move the others, so do not hold a reference to one across this call.
object &Office::requireStockItem(const QString &productId)
{
    if (productId.isEmpty())
        refuse(400, "Не указан товар");
    if (object *item = stockItem(productId))
        return *item;
    if (!find(rows("products"), productId))
        refuse(404, "Товар не найден");
    const object *product = find(rows("products"), productId);
    stateList("stock").push_back(object{
        {"id", json::jstr(productId)},
        {"productId", json::jstr(productId)},
        {"name", json::jstr(productName(productId))},
        {"type", product && product->contains("type") ? product->at("type") : value("goods")},
        {"unit", "pcs"},
        {"quantity", 0},
        {"minQuantity", 0}});
    return stateList("stock").back().as_object();
}

// Changes a balance and writes the matching movement in one step, so the stock and its history
// agree. `delta` is signed: with 10 in stock, -3 at a cost of 1200 leaves 7 and records a value of
// -3600. There is no lower limit, so the balance may fall below zero.
object Office::addStock(const QString &productId,
                        double delta,
                        const QString &type,
                        const QString &note,
                        object doc,
                        const QString &by)
{
    object &item = requireStockItem(productId);
    const double balance = numberOf(item, "quantity") + delta;
    item["quantity"] = quantityValue(balance);
    const double cost = numberOf(item, "costPerUnit");
    const object result = item;
    // A change that names no source document is recorded as made by hand.
    if (doc.empty())
        doc = object{{"kind", "manual"}};
    // The value is rounded from the exact cost, not from the rounded one beside it: a cost of 10.4
    // and a quantity of 5 give `costPerUnit` 10 and `value` 52.
    stateList("movements")
        .push_back(object{{"id", json::jstr(nextId(s, "mv"))},
                          {"productId", json::jstr(productId)},
                          {"type", json::jstr(type)},
                          {"quantity", quantityValue(delta)},
                          {"balance", quantityValue(balance)},
                          {"doc", std::move(doc)},
                          {"by", by.isEmpty() ? value(nullptr) : json::jstr(by)},
                          {"note", json::jstr(note)},
                          {"costPerUnit", std::llround(cost)},
                          {"value", std::llround(cost * delta)},
                          {"at", nowIso()}});
    return result;
}

QString Office::actorName(const object &actor)
{
    return text(actor, "name");
}

// A stock row in the form the office's screens read: the product's id as `id`, `quantity` under
// the name `balance`, and a mark worked out from the product's lots.
object Office::stockAnswer(const object &item)
{
    const QString productId = text(item, "productId");
    object out{{"id", json::jstr(productId)},
               {"name", item.contains("name") ? item.at("name") : value(nullptr)},
               {"unit", item.contains("unit") ? item.at("unit") : value(nullptr)},
               {"balance", quantityValue(numberOf(item, "quantity"))},
               {"minQuantity", quantityValue(numberOf(item, "minQuantity"))},
               {"costPerUnit", quantityValue(numberOf(item, "costPerUnit"))}};
    if (item.contains("type"))
        out["type"] = item.at("type");
    // Lots expiring within a week count as soon; a lot written off to nothing no longer counts.
    const QString today = dayKey(businessToday());
    // Seven days ahead, inclusive. On 10 March a lot ending on 9 March is expired, one ending from
    // 10 to 17 March is soon, and one ending on 18 March gets no mark.
    const QString soon = dayKey(businessToday().addDays(7));
    QString expiry;
    // The worst lot decides, whatever their order: "expired" overwrites "soon", while "soon" is
    // set only when nothing is marked yet.
    for (const auto &l : stateList("lots")) {
        const object &lot = l.as_object();
        if (text(lot, "productId") != productId || numberOf(lot, "quantity") <= 0)
            continue;
        const QString at = text(lot, "expiresAt");
        if (at.isEmpty())
            continue;
        if (at < today)
            expiry = qs("expired");
        else if (at <= soon && expiry.isEmpty())
            expiry = qs("soon");
    }
    // The field is left out when no lot is near its end.
    if (!expiry.isEmpty())
        out["expiry"] = json::jstr(expiry);
    return out;
}

// The commission percentage of an aggregator preset; 0 when the key is unknown or the preset names
// none.
qint64 Office::presetCommission(const QString &key)
{
    for (const auto &p : json::arrayOrEmpty(data, "aggregatorPresets"))
        if (json::optionalString(p.as_object(), "key") == key)
            return json::optionalInt(p.as_object(), "commissionPercent").value_or(0);
    return 0;
}

void Office::seedSchedule()
{
    const QDate today = businessToday();
    const char *const staff[] = {"u-cashier", "u-waiter", "u-cook"};
    for (int day = 0; day < 3; ++day)
        for (const char *id : staff) {
            // 09:00 to 18:00 at the business offset.
            const QDateTime start(today.addDays(day), QTime(4, 0), Qt::UTC);
            rows("schedule")
                .push_back(object{
                    {"id", json::jstr(nextId(s, "sh"))},
                    {"staffId", id},
                    {"startAt", json::jstr(start.toString(Qt::ISODateWithMs))},
                    {"endAt", json::jstr(start.addSecs(9 * 3600).toString(Qt::ISODateWithMs))},
                    {"note", nullptr}});
        }
}

// Answers with a prepared value from `data`, preceded by the named query parameters that the
// request actually carries, so the client can see which period or filter the answer is for.
object Office::report(const char *key,
                      const HttpRequest &r,
                      std::initializer_list<const char *> echo)
{
    queryActor(r);
    object out;
    for (const char *name : echo)
        if (r.query.hasQueryItem(QString::fromLatin1(name)))
            out[name] = json::jstr(formQueryText(r, name));
    const value &canned = data.at(key);
    // An object is spread into the answer, and its fields win over echoed ones of the same name. A
    // list or other value goes under its own key.
    if (canned.is_object())
        for (const auto &kv : canned.as_object())
            out[kv.key()] = kv.value();
    else
        out[key] = canned;
    return out;
}

// Reads a stored time. A value that is not text gives a null QDateTime, so callers should test the
// result before reckoning with it.
QDateTime Office::instant(const value &v)
{
    if (!v.is_string())
        return {};
    return QDateTime::fromString(json::qstr(v.as_string()), Qt::ISODateWithMs);
}

// Takes the file out of a form, checks who sent it, and returns a new address together with the
// bytes. Nothing is stored here; what becomes of the bytes is up to the caller.
Office::Upload Office::upload(const HttpRequest &r, const char *kind)
{
    QString userId;
    const FormPart *file = nullptr;
    // `file` points into this list, so the list has to live until the function returns.
    const QList<FormPart> parts = formParts(r);
    for (const FormPart &p : parts) {
        if (p.name == "userId")
            userId = QString::fromUtf8(p.body);
        if (p.name == "file")
            file = &p;
    }
    // Checked after the loop, because the form may carry `userId` after the file.
    actor(userId);
    if (!file || file->body.isEmpty())
        refuse(400, "Файл не получен");
    QString extension = QString::fromUtf8(file->fileName).section(QLatin1Char('.'), -1).toLower();
    // Leaves letters and digits alone, so nothing from the client's file name can add a slash or a
    // further dot to the address.
    extension.removeIf([](QChar ch) { return !ch.isLetterOrNumber(); });
    // For a name without a dot, section() returns the whole name, hence the second test: "README"
    // gets "bin", while "Photo.JPG" gets "jpg".
    if (extension.isEmpty() || !file->fileName.contains('.'))
        extension = QStringLiteral("bin");
    // The address has the location and a single file name after /media/, the shape the media route
    // answers. The fresh id keeps two uploads of the same kind apart.
    const QString url = QStringLiteral("/media/") + s.locationId() + QLatin1Char('/')
                        + QString::fromLatin1(kind) + QLatin1Char('-') + nextId(s, "upload")
                        + QLatin1Char('.') + extension;
    return {url, file->body};
}

// Registers one route with what the office's routes have in common: the location check before the
// handler, fresh report data for report reads, and publishing the menu after a write.
void Routes::on(const char *method, const char *path, Handler handler)
{
    // A local copy, so the handler holds the office itself and not this Routes object, which is
    // gone by the time requests arrive.
    auto office = m_office;
    m_server.http().route(QString::fromLatin1(method),
                          QStringLiteral("/api/pos/:locationId/") + QString::fromLatin1(path),
                          guarded([office,
                                   handler = std::move(handler),
                                   write = std::string_view(method) != "GET",
                                   reportPath = std::string_view(method) == "GET"
                                                && std::string_view(path).starts_with("reports")](
                                      const HttpRequest &r) {
                              // Comes first, so that a request for another location does no work
                              // and changes nothing.
                              office->requireLocation(r);
                              // The report screen's routes answer what `data["reports"]` holds: the
                              // report of the period asked, computed from the orders held now.
                              if (reportPath)
                                  office->data["reports"] = salesReport(*office, r);
                              HttpResponse response = handler(r);
                              // Tills see an office change on their next sync.
                              if (write)
                                  office->publishMenu();
                              return response;
                          }));
}

// Connects a collection to the generic handlers for the methods listed. Leaving a method out lets
// a family of routes register its own handler for it. A method name other than these four is
// passed over.
void Routes::generic(const char *path, std::initializer_list<const char *> methods)
{
    // The handlers keep this reference, which is sound because it points into the constant table.
    const Collection &c = collection(path);
    auto o = m_office;
    for (const std::string_view method : methods) {
        if (method == "GET")
            on("GET", path, [o, &c](const HttpRequest &r) { return o->genericGet(c, r); });
        else if (method == "POST")
            on("POST", path, [o, &c](const HttpRequest &r) { return o->genericPost(c, r); });
        else if (method == "PATCH")
            on("PATCH", path, [o, &c](const HttpRequest &r) { return o->genericPatch(c, r); });
        else if (method == "DELETE")
            on("DELETE", path, [o, &c](const HttpRequest &r) { return o->genericDelete(c, r); });
    }
}

} // namespace office_internal

void registerOfficeRoutes(StandinServer &server)
{
    using namespace office_internal;
    // One office serves all the families below. Its constructor fills the state, so it has to be
    // made before any route is registered, and the handlers' copies of the pointer keep it alive
    // after this function returns.
    auto office = std::make_shared<Office>(server);
    Routes routes(server, office);
    registerCatalogue(routes, office);
    registerPurchaseActions(routes, office);
    registerStock(routes, office);
    registerStaffAndFinance(routes, office);
    registerStaffAndPositions(routes, office);
    registerSetup(routes, office);
    registerReportsGroup(routes, office);
    registerReportBook(routes, office);
    registerSalesInvoices(routes, office);
    registerTransfers(routes, office);
}

} // namespace tovu::standin
