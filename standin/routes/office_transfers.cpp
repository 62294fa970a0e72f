// Stand-in office routes of transfers of stock between locations.

#include "office_internal.h"

namespace tovu::standin::office_internal {

// Transfers: every refusal carries `error`.
void registerTransfers(Routes &routes, const std::shared_ptr<Office> &o)
{
    const Collection &transfers = collection("transfers");
    routes.on("GET", "transfers", [o, &transfers](const HttpRequest &r) {
        o->queryActor(r);
        if (formQueryText(r, "view") == QLatin1String("form")) {
            array items;
            for (const auto &i : o->stateList("stock"))
                items.push_back(o->stockAnswer(i.as_object()));
            return answer(object{{"items", items}});
        }
        if (!formQueryText(r, "id").isEmpty())
            return o->genericGet(transfers, r);
        array others;
        for (const auto &l : o->rows("locations"))
            if (json::optionalString(l.as_object(), "id") != o->s.locationId())
                others.push_back(
                    object{{"id", l.as_object().at("id")}, {"name", l.as_object().at("name")}});
        return answer(object{{"transfers", o->rows("transfers")}, {"locations", others}});
    });
    routes.on("POST", "transfers", [o, &transfers](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        const QString to = text(body, "toLocationId");
        if (to == o->s.locationId())
            refuse(400, "Нельзя переместить в ту же точку");
        if (!Office::find(o->rows("locations"), to))
            refuse(404, "Точка не найдена");
        array lines;
        for (const auto &l : json::requiredArray(body, "lines")) {
            const auto &line = json::asObject(l, "line");
            const QString productId = text(line, "productId");
            const double quantity = numberOf(line, "quantity");
            if (quantity <= 0)
                refuse(400, "Количество должно быть больше нуля");
            const object *item = o->stockItem(productId);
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
        for (const auto &l : lines)
            o->addStock(text(l.as_object(), "productId"),
                        -numberOf(l.as_object(), "quantity"),
                        qs("transfer_out"),
                        {});
        const object created
            = o->create(transfers,
                        object{{"number", qint64(o->rows("transfers").size() + 1)},
                               {"fromLocationId", json::jstr(o->s.locationId())},
                               {"toLocationId", json::jstr(to)},
                               {"status", "sent"},
                               {"note", body.contains("note") ? body.at("note") : value()},
                               {"lines", lines}});
        return answer(object{{"ok", true},
                             {"id", created.at("id")},
                             {"number", created.at("number")},
                             {"transfer", created}});
    });
    routes.on("PATCH", "transfers", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        object &transfer
            = o->require(o->rows("transfers"), Office::idOf(body), "Перемещение не найдено");
        if (text(transfer, "status") != QLatin1String("sent"))
            refuse(409, "Перемещение уже закрыто");
        const QString action = text(body, "action");
        if (action == QLatin1String("cancel")) {
            transfer["status"] = "cancelled";
            return answer(object{{"ok", true}, {"transfer", transfer}});
        }
        if (action != QLatin1String("receive"))
            refuse(400, "Неизвестное действие");
        if (text(transfer, "toLocationId") != o->s.locationId())
            refuse(409, "Принять может только точка назначения");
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
        array shortage;
        for (auto &l : lines) {
            auto &line = l.as_object();
            if (line.at("receivedQuantity").is_null())
                line["receivedQuantity"] = 0;
            const double missing = numberOf(line, "quantity") - numberOf(line, "receivedQuantity");
            if (missing > 0)
                shortage.push_back(
                    object{{"productId", line.at("productId")},
                           {"name", line.contains("name") ? line.at("name") : value()},
                           {"missing", quantityValue(missing)}});
            if (numberOf(line, "receivedQuantity") > 0 && o->stockItem(text(line, "productId")))
                o->addStock(text(line, "productId"),
                            numberOf(line, "receivedQuantity"),
                            qs("transfer_in"),
                            {});
        }
        transfer["status"] = "received";
        transfer["receivedAt"] = nowIso();
        return answer(object{{"ok", true}, {"transfer", transfer}, {"shortage", shortage}});
    });
}

} // namespace tovu::standin::office_internal
