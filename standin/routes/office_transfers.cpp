// Stand-in office routes of transfers of stock between locations.

#include "office_internal.h"

namespace tovu::standin::office_internal {

namespace {

// The document a transfer's movements belong to.
object transferDoc(const object &transfer)
{
    // `at` throws when the transfer has no id, so one without an id cannot be named as the source
    // of a movement. A missing number is passed on as null.
    return object{{"kind", "transfer"},
                  {"id", transfer.at("id")},
                  {"number", transfer.contains("number") ? transfer.at("number") : value(nullptr)}};
}

// The location's name; the empty text for one that is gone.
value locationName(const std::shared_ptr<Office> &o, const value &id)
{
    // A transfer without a location arrives here as null. It has to be caught before `as_string`,
    // which throws on a value that is not a string.
    if (!id.is_string())
        return "";
    const object *location = Office::find(o->rows("locations"), json::qstr(id.as_string()));
    return location && location->contains("name") ? location->at("name") : value("");
}

// A transfer as the pages read it: with its locations' names and when it was sent.
object shownTransfer(const std::shared_ptr<Office> &o, const object &stored)
{
    // A copy, so the names and `sentAt` added below go into the answer and not into the stored
    // row.
    object out = stored;
    out["fromName"] = locationName(
        o, stored.contains("fromLocationId") ? stored.at("fromLocationId") : value());
    out["toName"]
        = locationName(o, stored.contains("toLocationId") ? stored.at("toLocationId") : value());
    // The POST route stores `createdAt` and no `sentAt`, and a transfer is sent the moment it is
    // created, so its creation time is shown. A `sentAt` already stored is kept.
    if (!out.contains("sentAt") && stored.contains("createdAt"))
        out["sentAt"] = stored.at("createdAt");
    return out;
}

} // namespace

// Transfers: every refusal carries `error`.
void registerTransfers(Routes &routes, const std::shared_ptr<Office> &o)
{
    // The handlers hold this reference and run long after this function has returned, so the
    // collection must live as long as the routes do.
    const Collection &transfers = collection("transfers");
    routes.on("GET", "transfers", [o, &transfers](const HttpRequest &r) {
        o->queryActor(r);
        // One route gives three answers: `view=form` the stock to choose from, `id` one transfer,
        // neither of them the whole list. The form is tested first, so it wins when both are sent.
        if (formQueryText(r, "view") == QLatin1String("form")) {
            array items;
            for (const auto &i : o->stateList("stock"))
                items.push_back(o->stockAnswer(i.as_object()));
            return answer(object{{"items", items}});
        }
        if (const QString id = formQueryText(r, "id"); !id.isEmpty()) {
            object transfer
                = shownTransfer(o, o->require(o->rows("transfers"), id, "Перемещение не найдено"));
            // Each line with its item's unit (and name, when the line has none).
            for (auto &l : transfer["lines"].as_array()) {
                auto &line = l.as_object();
                const object *item = o->stockItem(text(line, "productId"));
                // An item no longer in stock gives an empty unit. The line still shows, with the
                // name it was stored with if it has one.
                line["unit"] = item && item->contains("unit") ? item->at("unit") : value("");
                if (!line.contains("name") && item && item->contains("name"))
                    line["name"] = item->at("name");
            }
            return answer(object{{"transfer", transfer}});
        }
        array rows;
        for (const auto &t : o->rows("transfers")) {
            object row = shownTransfer(o, t.as_object());
            // The count must be taken before `lines` is erased on the next line. A transfer of
            // three lines is listed with `lineCount` 3 and no lines.
            row["lineCount"] = qint64(json::arrayOrEmpty(t.as_object(), "lines").size());
            row.erase("lines");
            rows.push_back(std::move(row));
        }
        // The places goods can be sent to. This location is left out, as the POST route refuses a
        // transfer to itself.
        array others;
        for (const auto &l : o->rows("locations"))
            if (json::optionalString(l.as_object(), "id") != o->s.locationId())
                others.push_back(
                    object{{"id", l.as_object().at("id")}, {"name", l.as_object().at("name")}});
        return answer(object{{"transfers", rows},
                             {"locations", others},
                             {"here",
                              object{{"id", json::jstr(o->s.locationId())},
                                     {"name", locationName(o, json::jstr(o->s.locationId()))}}}});
    });
    routes.on("POST", "transfers", [o, &transfers](const HttpRequest &r) {
        const object body = bodyOf(r);
        const object &actor = o->bodyActor(body);
        const QString to = text(body, "toLocationId");
        if (to == o->s.locationId())
            refuse(400, "Нельзя переместить в ту же точку");
        if (!Office::find(o->rows("locations"), to))
            refuse(404, "Точка не найдена");
        array lines;
        // The lines are checked and gathered first. The transfer is created and the stock lowered
        // after the loop, so a refusal on the third line leaves the stock as it was.
        for (const auto &l : json::requiredArray(body, "lines")) {
            const auto &line = json::asObject(l, "line");
            const QString productId = text(line, "productId");
            const double quantity = numberOf(line, "quantity");
            if (quantity <= 0)
                refuse(400, "Количество должно быть больше нуля");
            const object *item = o->stockItem(productId);
            // The line is compared with what is in stock now: 5 out of 5 passes, 6 out of 5 is
            // refused.
            if (!item || numberOf(*item, "quantity") < quantity)
                refuse(409, "Недостаточно остатка");
            lines.push_back(object{{"id", json::jstr(nextId(o->s, "trl"))},
                                   {"productId", json::jstr(productId)},
                                   {"name", item->at("name")},
                                   {"quantity", line.at("quantity")},
                                   {"receivedQuantity", nullptr}});
        }
        if (lines.empty())
            refuse(400, "Нет позиций");
        // The number is one above the count of stored transfers, so the fifth gets 5. This relies
        // on closed transfers staying in the collection, as they do below. The id is read from
        // what `create` returns.
        const object created = o->create(
            transfers,
            object{{"number", qint64(o->rows("transfers").size() + 1)},
                   {"fromLocationId", json::jstr(o->s.locationId())},
                   {"toLocationId", json::jstr(to)},
                   {"status", "sent"},
                   {"createdAt", nowIso()},
                   {"createdByName", actor.contains("name") ? actor.at("name") : value()},
                   {"note", body.contains("note") ? body.at("note") : value()},
                   {"lines", lines}});
        // Stock leaves the sender on sending, not on receipt, hence the minus. It runs after
        // `create` because the movement names the transfer by its id.
        for (const auto &l : lines)
            o->addStock(text(l.as_object(), "productId"),
                        -numberOf(l.as_object(), "quantity"),
                        qs("transfer"),
                        {},
                        transferDoc(created),
                        Office::actorName(actor));
        return answer(object{{"ok", true},
                             {"id", created.at("id")},
                             {"number", created.at("number")},
                             {"transfer", created}});
    });
    routes.on("PATCH", "transfers", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        const object &actor = o->bodyActor(body);
        const value actorName = actor.contains("name") ? actor.at("name") : value();
        // A reference to the stored row: what is written below changes the state itself.
        object &transfer
            = o->require(o->rows("transfers"), Office::idOf(body), "Перемещение не найдено");
        // Both ways of closing set another status, so a second cancel or receipt stops here and
        // cannot add the same goods to the stock twice.
        if (text(transfer, "status") != QLatin1String("sent"))
            refuse(409, "Перемещение уже закрыто");
        const QString action = text(body, "action");
        if (action == QLatin1String("cancel")) {
            // The goods are returned to the stock of this location, so it has to be the one they
            // were taken from.
            if (text(transfer, "fromLocationId") != o->s.locationId())
                refuse(409, "Отменить может только точка отправления");
            // Everything sent goes back to the sender's stock.
            for (const auto &l : json::arrayOrEmpty(transfer, "lines"))
                if (o->stockItem(text(l.as_object(), "productId")))
                    o->addStock(text(l.as_object(), "productId"),
                                numberOf(l.as_object(), "quantity"),
                                qs("transfer"),
                                {},
                                transferDoc(transfer),
                                Office::actorName(actor));
            transfer["status"] = "cancelled";
            transfer["cancelledAt"] = nowIso();
            transfer["cancelledByName"] = actorName;
            return answer(object{{"ok", true}, {"transfer", transfer}});
        }
        if (action != QLatin1String("receive"))
            refuse(400, "Неизвестное действие");
        if (text(transfer, "toLocationId") != o->s.locationId())
            refuse(409, "Принять может только точка назначения");
        // The posted counts are written into the lines first; stock is added in the second loop,
        // once the posted lines have been gone through.
        array &lines = transfer["lines"].as_array();
        for (const auto &l : json::requiredArray(body, "lines")) {
            const auto &line = json::asObject(l, "line");
            object *stored = Office::find(lines, text(line, "id"));
            if (!stored)
                refuse(404, "Строка перемещения не найдена");
            const double received = numberOf(line, "receivedQuantity");
            if (received < 0)
                refuse(400, "Количество не может быть отрицательным");
            (*stored)["receivedQuantity"] = quantityValue(received);
        }
        // Only lines that came short add up. With 10 and 4 sent and 7 and 5 received the lines
        // miss 3 and -1, and the shortage is 3: a surplus on one line does not hide a loss on
        // another.
        double shortage = 0;
        for (auto &l : lines) {
            auto &line = l.as_object();
            // A line the receiver did not mention is still null from the sending and counts as
            // nothing received, so its whole quantity goes into the shortage.
            if (line.at("receivedQuantity").is_null())
                line["receivedQuantity"] = 0;
            const double missing = numberOf(line, "quantity") - numberOf(line, "receivedQuantity");
            if (missing > 0)
                shortage += missing;
            // Nothing received, or a product this location has no stock item for, makes no stock
            // movement. The line still keeps its count.
            if (numberOf(line, "receivedQuantity") > 0 && o->stockItem(text(line, "productId")))
                o->addStock(text(line, "productId"),
                            numberOf(line, "receivedQuantity"),
                            qs("transfer"),
                            {},
                            transferDoc(transfer),
                            Office::actorName(actor));
        }
        transfer["status"] = "received";
        transfer["receivedAt"] = nowIso();
        transfer["receivedByName"] = actorName;
        // The shortage is part of the answer only; the stored transfer keeps the quantities it can
        // be worked out from.
        return answer(
            object{{"ok", true}, {"transfer", transfer}, {"shortage", quantityValue(shortage)}});
    });
}

} // namespace tovu::standin::office_internal
