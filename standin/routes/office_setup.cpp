// Stand-in office routes of the venue's setup: locations, settings, payment types, the receipt, the
// board, kitchen stations, the floor, the cover, aggregators, waiter debts and the waitlist.

#include "office_internal.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace tovu::standin::office_internal {
namespace {

// Width and height of a PNG image; zeros for anything else.
std::pair<qint64, qint64> pngSize(const QByteArray &bytes)
{
    // In a PNG the 8-byte signature is followed by the header chunk's length and type, 4 bytes
    // each, so width sits at byte 16 and height at byte 20. 24 bytes are the least that hold both.
    if (bytes.size() < 24 || !bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return {0, 0};
    // Big-endian read. The quint8 cast stops bytes above 127 from turning negative, and qint64
    // keeps the shift by 24 from overflowing: 00 00 02 80 gives 2 * 256 + 128 = 640.
    auto be32 = [&](int at) {
        return (qint64(quint8(bytes[at])) << 24) | (qint64(quint8(bytes[at + 1])) << 16)
               | (qint64(quint8(bytes[at + 2])) << 8) | qint64(quint8(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

// The receipt logo as the printers take it: at most 576 dots wide in whole bytes, one bit a dot
// (set: black), rows top down, base64 under `data`. An upload that is no picture is refused.
object logoRaster(const QByteArray &bytes)
{
    // The format is recognised from the bytes themselves; data that cannot be decoded gives a null
    // image.
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        refuse(400, "Файл не является изображением");
    // Rounded down to a multiple of 8 so that a row fills whole bytes, then clamped: 300 gives
    // 296, 5 gives 0 and so 8, 1000 gives 576.
    const int width = std::clamp(image.width() / 8 * 8, 8, 576);
    image = image.scaledToWidth(width, Qt::SmoothTransformation);
    // Scaling keeps the proportions, so the height follows the width. What exceeds 1024 rows is
    // cut off at the bottom: 1200 by 3000 scales to 576 by 1440 and keeps its top 1024 rows.
    const int height = std::clamp(image.height(), 1, 1024);
    // Painting onto white settles transparency. qGray ignores alpha, so without this step a
    // transparent pixel stored as black would print as a black dot.
    QImage flat(width, height, QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    // Starts with all dots white, since the loop only sets bits. The largest raster takes 576 / 8
    // * 1024 = 73728 bytes.
    QByteArray raster(qsizetype(width / 8) * height, '\0');
    // The leftmost dot is the highest bit of its byte: x = 10 falls into byte 1 of the row with
    // the mask 0x80 >> 2 = 0x20. Grey levels below 128 count as black.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (qGray(flat.pixel(x, y)) < 128)
                raster[qsizetype(y) * (width / 8) + x / 8] |= char(0x80 >> (x % 8));
    return object{{"width", width},
                  {"height", height},
                  {"data", json::jstr(QString::fromLatin1(raster.toBase64()))}};
}

// The board of the own location, or of another one by its id (made on its first read).
object &boardOf(Office &o, const QString &id)
{
    // The own location's board is kept apart under `board`; the others share `boards`, keyed by
    // location id. An empty id means the own one.
    if (id.isEmpty() || id == o.s.locationId())
        return o.stateObject("board");
    // The id is checked before anything is made, so that an unknown location does not leave a
    // board behind.
    o.require(o.rows("locations"), id);
    object &boards = o.stateObject("boards");
    const std::string key = id.toStdString();
    if (!boards.contains(key))
        boards[key] = object{{"id", json::jstr(QStringLiteral("board-") + id)},
                             {"token", json::jstr(QStringLiteral("b") + id + QStringLiteral("t1"))},
                             {"settings", object{{"soundLibrary", boost::json::array()}}}};
    // A reference into the stored state, not a copy: the settings and token that the board's POST
    // writes through it are kept.
    return boards[key].as_object();
}

// A board with the organisation's name and logo, as the office reads it.
object boardAnswer(Office &o, const object &board)
{
    // Works on a copy, so the name, logo and link are added to the answer without being stored
    // with the board. They are worked out anew on each read.
    object out = board;
    const object &settings = o.stateObject("settings");
    out["orgName"] = json::jstr(text(settings, "orgName"));
    const QString logo = text(settings, "orgLogo");
    out["orgLogo"]
        = logo.isEmpty() ? boost::json::value(nullptr) : boost::json::value(json::jstr(logo));
    // The link is built from the current token, so a rotated token changes it too.
    out["link"] = json::jstr(QStringLiteral("/board/") + text(board, "token"));
    return out;
}

} // namespace

// Each handler that needs the office holds its own shared_ptr, which keeps the office alive as
// long as the routes. The collections are captured by reference and must outlive the routes as
// well.
void registerSetup(Routes &routes, const std::shared_ptr<Office> &o)
{
    const Collection &locations = collection("locations");
    routes.on("GET", "locations", [o, &locations](const HttpRequest &r) {
        const QString id = formQueryText(r, "id");
        if (id.isEmpty())
            return o->genericGet(locations, r);
        o->queryActor(r);
        // One location is read for its settings page: its settings stand at the top.
        object location = o->require(o->rows("locations"), id);
        // The record was copied above, so lifting the capabilities to the top changes the answer
        // only. A capability named like a field of the location replaces that field in the answer.
        if (const auto it = location.find("capabilities");
            it != location.end() && it->value().is_object())
            for (const auto &kv : it->value().as_object())
                location[kv.key()] = kv.value();
        return answer(object{{locations.recordKey, location}});
    });
    routes.on("POST", "locations", [o, &locations](const HttpRequest &r) {
        object body = bodyOf(r);
        o->bodyActor(body);
        if (text(body, "name").trimmed().isEmpty())
            refuse(400, "Укажите название");
        // A new location starts with the capabilities of the menu feed; whatever the body sent
        // under that name is overwritten.
        body["capabilities"] = o->s.menu().at("capabilities");
        return answer(o->writeAnswer(locations, o->create(locations, body)));
    });
    routes.on("PATCH", "locations", [o, &locations](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        object &location = o->require(o->rows("locations"), Office::idOf(body), "Точка не найдена");
        // A body with a `capabilities` object changes those settings and nothing else; its other
        // members are not merged. Without one, the body is merged into the record.
        if (const object *switches = json::optionalObject(body, "capabilities")) {
            object &current = location["capabilities"].is_object()
                                  ? location["capabilities"].as_object()
                                  : location["capabilities"].emplace_object();
            // The whole settings object: switches, choices, numbers and null for "none".
            for (const auto &kv : *switches)
                if (kv.value().is_object() || kv.value().is_array())
                    refuse(400, "Настройки точки — это простые значения");
            // A second pass, after all values have been checked: one refused value keeps the whole
            // set from being applied in part. Settings the body does not name stay as they are.
            for (const auto &kv : *switches)
                current[kv.key()] = kv.value();
        } else {
            Office::merge(location, body);
        }
        return answer(o->writeAnswer(locations, location));
    });
    routes.on("DELETE", "locations", [o, &locations](const HttpRequest &r) {
        const QString id = formQueryText(r, "id");
        if (id == o->s.locationId())
            refuse(409, "Нельзя удалить текущую точку");
        if (o->rows("locations").size() <= 1)
            refuse(409, "Нельзя удалить последнюю точку организации");
        // The till's orders and the earlier ones are this location's unless they name another.
        const auto ordered = [&id](const value &order) {
            // An order that names no location matches no id here. It belongs to the own location,
            // whose deletion was already refused above.
            return order.is_object() && json::optionalString(order.as_object(), "locationId") == id;
        };
        // Orders live in two places of different shape: the till's are an object keyed by order,
        // the earlier ones an array under `salesHistory`. Both must be searched before the
        // location may go.
        for (const auto &kv : area(o->s, "orders"))
            if (ordered(kv.value()))
                refuse(409, "У точки есть история заказов");
        for (const auto &order : json::arrayOrEmpty(area(o->s, "salesHistory"), "orders"))
            if (ordered(order))
                refuse(409, "У точки есть история заказов");
        // The removal itself comes last, once none of the refusals above has applied.
        return o->genericDelete(locations, r);
    });
    routes.on("GET", "settings", [o](const HttpRequest &r) {
        o->queryActor(r);
        return answer(o->stateObject("settings"));
    });
    routes.on("POST", "settings", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        // Board answers read `orgName` and `orgLogo` from this same object, so a save here shows
        // on the next board read.
        Office::merge(o->stateObject("settings"), body);
        return answer(object{{"ok", true}, {"settings", o->stateObject("settings")}});
    });

    // Payment types: one path and one verb; the members tell adding, editing and reordering apart.
    const Collection &methods = collection("payment-methods");
    routes.generic("payment-methods", {"GET", "DELETE"});
    routes.on("POST", "payment-methods", [o, &methods](const HttpRequest &r) {
        object body = bodyOf(r);
        o->bodyActor(body);
        // Only a body with neither `order` nor an id adds a type. It needs a label and gets its
        // key and flags from the server, replacing any it sent; edits and reorderings go to save()
        // as they came.
        if (!body.contains("order") && Office::idOf(body).isEmpty()) {
            if (text(body, "label").trimmed().isEmpty())
                refuse(400, "Укажите название");
            body["key"] = json::jstr(nextId(o->s, "pmk"));
            body["active"] = true;
            body["isBuiltIn"] = false;
        }
        return answer(o->save(methods, body));
    });

    // The receipt layout; a save becomes the feed's receiptSettings.
    routes.on("GET", "receipt", [o](const HttpRequest &r) {
        o->queryActor(r);
        const auto logo = o->data.find("orgLogo");
        return answer(object{{"settings", o->stateObject("receipt")},
                             {"orgLogo", logo == o->data.end() ? value() : logo->value()}});
    });
    routes.on("POST", "receipt", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        object &receipt = o->stateObject("receipt");
        // The merge comes first because the raster below is chosen by the `logoUrl` that stands in
        // the receipt after the save, not by the body alone.
        Office::merge(receipt, body);
        // The printers' raster follows the logo: the one made at its upload, none without a logo.
        const auto url = receipt.find("logoUrl");
        // Filled by the logo upload route and keyed by the URL it answered.
        const object &rasters = o->stateObject("receiptLogos");
        if (url == receipt.end() || !url->value().is_string() || url->value().as_string().empty())
            receipt.erase("logoRaster");
        else if (const auto made = rasters.find(url->value().as_string()); made != rasters.end())
            receipt["logoRaster"] = made->value();
        return answer(object{{"settings", receipt}});
    });
    routes.on("POST", "receipt/logo", [o](const HttpRequest &r) {
        const auto upload = o->upload(r, "logo");
        // The raster is made once, at upload, and waits under the upload's URL. It reaches the
        // receipt only when a later save names that URL as `logoUrl`.
        o->stateObject("receiptLogos")[json::jstr(upload.url)] = logoRaster(upload.bytes);
        return answer(object{{"url", json::jstr(upload.url)}});
    });
    routes.on("GET", "board", [o](const HttpRequest &r) {
        o->queryActor(r);
        return answer(boardAnswer(*o, boardOf(*o, formQueryText(r, "id"))));
    });
    routes.on("POST", "board", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        object &board = boardOf(*o, json::optionalString(body, "id").value_or(QString()));
        // The settings are replaced as a whole, not merged: a sender that leaves out
        // `soundLibrary` drops it from the board.
        if (const object *settings = json::optionalObject(body, "settings"))
            board["settings"] = *settings;
        // The new token takes the part of a fresh id after its last dash: an id ending in -12
        // would give b12x9. The board's link changes with it.
        if (json::boolOr(body, "rotate", false))
            board["token"] = json::jstr(QStringLiteral("b")
                                        + nextId(o->s, "board").section(QLatin1Char('-'), -1)
                                        + QStringLiteral("x9"));
        // Built after both changes, so the answer already carries the new settings and link.
        object out = boardAnswer(*o, board);
        out["ok"] = true;
        return answer(out);
    });
    routes.on("POST", "board/sound", [o](const HttpRequest &r) {
        // Only the URL is answered; the board's settings are not touched here and change through
        // the board's own POST.
        return answer(object{{"url", json::jstr(o->upload(r, "sound").url)}});
    });

    routes.generic("kitchen-stations", {"GET", "POST", "DELETE"});
    routes.on("PUT", "floor", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        // A working copy: if a later entry is refused as no object, the plan in the menu is still
        // the old one.
        array tables = json::requiredArray(body, "tables");
        for (auto &t : tables) {
            if (!t.is_object())
                refuse(400, "Стол — это объект");
            // A table drawn in the editor comes without an id: the server gives it one.
            object &table = t.as_object();
            if (json::optionalString(table, "id").value_or(QString()).isEmpty())
                table["id"] = json::jstr(nextId(o->s, "table"));
        }
        const array objects = json::arrayOrEmpty(body, "objects");
        // The till reads the plan from the menu feed.
        o->s.menu()["tables"] = tables;
        // Tables and objects replace the stored plan entirely. A body without `objects` therefore
        // empties them, while `tables` is required.
        o->s.menu()["floorObjects"] = objects;
        // `deletedTableIds` is only echoed back. A table disappears because the new list lacks it.
        // The answered tables carry the ids given above, which the editor needs for its next save.
        return answer(object{{"ok", true},
                             {"tables", tables},
                             {"deletedTableIds", json::arrayOrEmpty(body, "deletedTableIds")},
                             {"objects", objects}});
    });
    routes.on("POST", "floor-image", [o](const HttpRequest &r) {
        const auto upload = o->upload(r, "floor");
        // An upload that is not a PNG is still answered, with 0 for both width and height.
        const auto [width, height] = pngSize(upload.bytes);
        return answer(
            object{{"image", json::jstr(upload.url)}, {"width", width}, {"height", height}});
    });
    routes.on("POST", "cover", [o](const HttpRequest &r) {
        const auto upload = o->upload(r, "cover");
        o->s.menu()["loginCoverImage"] = json::jstr(upload.url);
        return answer(object{{"loginCoverImage", json::jstr(upload.url)}});
    });
    routes.on("DELETE", "cover", [o](const HttpRequest &r) {
        o->queryActor(r);
        // The key stays in the menu feed with null, rather than being removed.
        o->s.menu()["loginCoverImage"] = nullptr;
        return answer(object{{"ok", true}});
    });

    const Collection &aggregators = collection("aggregators");
    routes.on("GET", "aggregators", [o](const HttpRequest &r) {
        o->queryActor(r);
        return answer(object{{"aggregators", o->rows("aggregators")},
                             {"presets", o->data.at("aggregatorPresets")}});
    });
    routes.on("POST", "aggregators", [o, &aggregators](const HttpRequest &r) {
        object body = bodyOf(r);
        o->bodyActor(body);
        // The label is demanded only of a new aggregator; an edit, which carries an id, may leave
        // it out.
        if (Office::idOf(body).isEmpty() && text(body, "label").trimmed().isEmpty())
            refuse(400, "Укажите название");
        return answer(o->save(aggregators, body));
    });
    routes.generic("aggregators", {"DELETE"});

    // What waiters still hold: settled debts are left out.
    routes.on("GET", "waiter-debts", [o](const HttpRequest &r) {
        o->queryActor(r);
        // Gathers copies, so the settled debts stay in the stored rows. A debt without a `settled`
        // member counts as open.
        array open;
        for (const auto &d : o->rows("waiter-debts"))
            if (d.is_object() && !json::boolOr(d.as_object(), "settled", false))
                open.push_back(d);
        return answer(object{{collection("waiter-debts").listKey, std::move(open)}});
    });
    routes.on("POST", "waiter-debts/:id/settle", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        object &debt
            = o->require(o->rows("waiter-debts"), r.param(QStringLiteral("id")), "Долг не найден");
        // Settling twice is refused, which keeps the `settledAt` of the first time.
        if (json::boolOr(debt, "settled", false))
            refuse(409, "Долг уже погашен");
        debt["settled"] = true;
        debt["settledAt"] = nowIso();
        return answer(object{{"ok", true}, {"debt", debt}});
    });

    // The waitlist carries no acting user.
    const Collection &waitlist = collection("waitlist");
    // Only the guests still waiting: a seated, left or cancelled entry leaves the list.
    routes.on("GET", "waitlist", [o, &waitlist](const HttpRequest &) {
        // Filtered on reading only: entries with another status remain stored and can still be
        // changed by id.
        array waiting;
        for (const value &entry : o->rows("waitlist"))
            if (entry.is_object() && text(entry.as_object(), "status") == QLatin1String("waiting"))
                waiting.push_back(entry);
        return answer(object{{waitlist.listKey, std::move(waiting)}});
    });
    routes.on("POST", "waitlist", [o, &waitlist](const HttpRequest &r) {
        object body = bodyOf(r);
        if (text(body, "guestName").trimmed().isEmpty())
            refuse(400, "Укажите имя гостя");
        // A missing number counts as 0 and is refused like one below 1.
        if (json::optionalInt(body, "guests").value_or(0) < 1)
            refuse(400, "Укажите число гостей");
        // Set after the checks and over any status the body sent, so a new guest shows up in the
        // list at once.
        body["status"] = "waiting";
        return answer(o->writeAnswer(waitlist, o->create(waitlist, body)));
    });
    routes.on("PATCH", "waitlist/:id", [o, &waitlist](const HttpRequest &r) {
        const object body = bodyOf(r);
        // Of the body only the status is used; other members are ignored.
        const QString status = text(body, "status");
        // There is no check of the present status, so any of the four may follow any other:
        // `waiting` puts a guest who had left back on the list.
        if (status != QLatin1String("seated") && status != QLatin1String("left")
            && status != QLatin1String("cancelled") && status != QLatin1String("waiting"))
            refuse(400, "Неизвестный статус");
        object &entry = o->require(o->rows("waitlist"), r.param(QStringLiteral("id")));
        entry["status"] = json::jstr(status);
        return answer(o->writeAnswer(waitlist, entry));
    });
}

} // namespace tovu::standin::office_internal
