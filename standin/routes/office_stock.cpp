// Stand-in office routes of the stock: balances and movements, expiry, stock counts, suppliers and
// purchase orders, and returns.

#include "office_internal.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>

namespace tovu::standin::office_internal {

namespace {

// Books one movement or production and gives the answer. An adjustment sets the balance to the
// counted quantity; a supply with a cost recomputes the weighted cost over the balance before it.
object bookStock(Office &o, const object &body)
{
    const QString action = text(body, "action");
    const QString productId = text(body, "productId");
    const double quantity = numberOf(body, "quantity");
    // The name, not the id, is what goes to addStock with the movement.
    const QString by = Office::actorName(o.bodyActor(body));
    if (action == QLatin1String("production")) {
        // Production only ever adds to the balance, so zero has no meaning here.
        if (quantity <= 0)
            refuse(400, "Количество должно быть больше нуля");
        return object{
            {"ok", true},
            {"item",
             o.addStock(
                 productId, quantity, qs("production"), {}, object{{"kind", "production"}}, by)}};
    }
    if (action != QLatin1String("movement"))
        refuse(400, "Неизвестное действие");
    const QString type = text(body, "type");
    // These are the only types a client may book directly. Production has its own action, and
    // returns are booked by their own route.
    if (type != QLatin1String("supply") && type != QLatin1String("writeoff")
        && type != QLatin1String("inventory_adjust"))
        refuse(400, "Неизвестный тип движения");
    // Quantities come unsigned and the type gives the direction. Zero is allowed for an adjustment
    // alone, because there it means that the shelf was counted and found empty.
    if (quantity < 0 || (quantity == 0 && type != QLatin1String("inventory_adjust")))
        refuse(400, "Количество должно быть больше нуля");
    if (type == QLatin1String("supply")) {
        // The cost is optional. Without it bookSupply leaves the item's cost as it is.
        const std::optional<qint64> cost = json::optionalInt(body, "costPerUnit");
        const object item = bookSupply(o,
                                       productId,
                                       quantity,
                                       cost ? std::optional<double>(double(*cost)) : std::nullopt,
                                       json::optionalString(body, "expiresAt"),
                                       text(body, "note"),
                                       by);
        return object{{"ok", true}, {"item", o.stockAnswer(item)}};
    }
    // Read before booking, as the adjustment is the difference from this balance.
    const double before = numberOf(o.requireStockItem(productId), "quantity");
    // With 10 in stock, a write-off of 3 gives -3, an adjustment to 7 also gives -3, and an
    // adjustment to 12 gives +2.
    const double delta = type == QLatin1String("writeoff") ? -quantity : quantity - before;
    const object item = o.addStock(productId, delta, type, text(body, "note"), {}, by);
    return object{{"ok", true}, {"item", o.stockAnswer(item)}};
}

// A count as the sheet gets it: while open, without its book quantities.
object countShown(const object &count)
{
    // Works on a copy, so the book quantities stay in the stored count and show up again once it
    // is completed.
    object out = count;
    if (text(count, "status") == QLatin1String("open"))
        for (auto &l : out["lines"].as_array())
            l.as_object().erase("expectedQuantity");
    return out;
}

// A row of the counts' list: who started it, when, and how far it got.
object countSummary(const object &count)
{
    // A line counts as done when its quantity is a number, and zero is one. A null means nobody
    // has counted it yet.
    qint64 counted = 0;
    const array lines = json::arrayOrEmpty(count, "lines");
    for (const auto &l : lines)
        if (const auto *q = l.as_object().if_contains("countedQuantity"); q && q->is_number())
            ++counted;
    object out;
    // Members the count does not have are left out, such as completedAt on one that was never
    // completed.
    for (const char *key : {"id", "number", "status", "startedByName", "startedAt", "completedAt"})
        if (const auto *v = count.if_contains(key))
            out[key] = *v;
    out["linesCounted"] = counted;
    out["linesTotal"] = qint64(lines.size());
    return out;
}

// The common answer for starting and changing a count. Going through countShown here is what keeps
// those answers blind.
object countAnswer(const object &count)
{
    return object{{"ok", true}, {"id", count.at("id")}, {"stockCount", countShown(count)}};
}

} // namespace

// Adds the quantity, then updates the cost when one is given, then records a lot when there is an
// expiry date. Returns a copy of the item as it stands after all of that.
object bookSupply(Office &o,
                  const QString &productId,
                  double quantity,
                  std::optional<double> costPerUnit,
                  std::optional<QString> expiresAt,
                  const QString &note,
                  const QString &by)
{
    // The balance and cost must be read before addStock, which changes the balance that the
    // weighted cost is computed over.
    const double before = numberOf(o.requireStockItem(productId), "quantity");
    const double costBefore = numberOf(o.requireStockItem(productId), "costPerUnit");
    o.addStock(productId, quantity, qs("supply"), note, {}, by);
    // Looked up again after booking. The item is known to exist, because requireStockItem has
    // already found it above.
    object &stored = *o.stockItem(productId);
    if (costPerUnit) {
        // The supply is booked at its own cost.
        object &movement = o.stateList("movements").back().as_object();
        // Relies on the last movement being the one addStock has just appended, so nothing may
        // book in between. The value is computed from the unrounded cost: 10 units at 33.4 store a
        // cost of 33 but a value of 334.
        movement["costPerUnit"] = std::llround(*costPerUnit);
        movement["value"] = std::llround(*costPerUnit * quantity);
        // With 10 units at 100 in stock, a supply of 5 at 130 gives (1000 + 650) / 15 = 110. An
        // empty or negative balance has no cost worth averaging, so the supply's own is taken,
        // which also avoids dividing by zero.
        const double weighted
            = before > 0 ? (before * costBefore + quantity * *costPerUnit) / (before + quantity)
                         : *costPerUnit;
        stored["costPerUnit"] = quantityValue(weighted);
    }
    // Only supplies with an expiry date become lots, so stock received without one is not listed
    // by stock/expiry. The receivedAt set here decides the order in which that route shares out
    // the balance.
    if (expiresAt)
        o.stateList("lots").push_back(object{{"id", json::jstr(nextId(o.s, "lot"))},
                                             {"productId", json::jstr(productId)},
                                             {"name", stored.at("name")},
                                             {"quantity", quantityValue(quantity)},
                                             {"expiresAt", json::jstr(*expiresAt)},
                                             {"receivedAt", nowIso()}});
    return stored;
}

void registerStock(Routes &routes, const std::shared_ptr<Office> &o)
{
    routes.on("GET", "stock", [o](const HttpRequest &r) {
        o->queryActor(r);
        array items;
        for (const auto &i : o->stateList("stock"))
            items.push_back(o->stockAnswer(i.as_object()));
        return answer(object{{"items", items}});
    });
    // A movement sent with an Idempotency-Key is booked once: a repeat of the key gets the first
    // answer again and changes nothing.
    routes.on("POST", "stock", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        // Without the header the key is empty, and then the request is neither looked up nor
        // remembered.
        const std::string key = r.header("Idempotency-Key").toStdString();
        object &state = o->state();
        // Made up front so that the at() calls below find it.
        if (!state.contains("stockKeys"))
            state["stockKeys"] = object();
        if (!key.empty())
            if (const value *first = state.at("stockKeys").as_object().if_contains(key))
                return answer(first->as_object());
        // A refusal leaves this handler before the key is saved, so the same key can be tried
        // again after a failed booking.
        const object booked = bookStock(*o, body);
        // The state is fetched anew because booking may add members to it and move its storage.
        if (!key.empty())
            o->state().at("stockKeys").as_object()[key] = booked;
        return answer(booked);
    });
    // What is left of a lot is estimated with older stock used first: the balance fills the
    // newest lots first. Lots with nothing left are not listed.
    routes.on("GET", "stock/expiry", [o](const HttpRequest &r) {
        o->queryActor(r);
        bool ok = false;
        const int days = formQueryText(r, "days").toInt(&ok);
        const QDate today = businessToday();
        // The last day to list, itself included. A missing or unreadable number of days means 7,
        // while an explicit 0 means today.
        const QString until = dayKey(today.addDays(ok ? days : 7));
        QList<object> newestFirst;
        for (const auto &l : o->stateList("lots"))
            newestFirst << l.as_object();
        // The times are compared as text, which orders them correctly while they share one format.
        // The sort is stable, so lots received at the same moment keep their stored order.
        std::stable_sort(
            newestFirst.begin(), newestFirst.end(), [](const object &a, const object &b) {
                return text(a, "receivedAt") > text(b, "receivedAt");
            });
        // What is still to be shared out per product, while the next map holds the share each lot
        // received.
        QHash<QString, double> left;
        QHash<QString, double> remaining;
        for (const object &lot : newestFirst) {
            const QString productId = text(lot, "productId");
            const object *item = o->stockItem(productId);
            // Set at the product's first lot only, as later lots must see what the newer ones left
            // over. A negative balance or an unknown item starts at zero.
            if (!left.contains(productId))
                left[productId] = item ? std::max(0.0, numberOf(*item, "quantity")) : 0;
            // With a balance of 12, a newest lot of 10 gets 10 and an older lot of 8 gets the
            // other 2, so 6 of the older one count as used.
            const double part = std::min(numberOf(lot, "quantity"), left[productId]);
            left[productId] -= part;
            remaining[text(lot, "id")] = part;
        }
        array lots;
        // A second pass over the stored list, so the answer keeps its order and not the
        // newest-first order needed for sharing.
        for (const auto &l : o->stateList("lots")) {
            const object &lot = l.as_object();
            const QString expiresAt = text(lot, "expiresAt");
            const double rest = remaining.value(text(lot, "id"));
            // There is no lower bound on the date, so lots already past expiry are listed as long
            // as some of them is left.
            if (expiresAt.isEmpty() || expiresAt > until || rest <= 0)
                continue;
            const object *item = o->stockItem(text(lot, "productId"));
            object out = lot;
            // The plain quantity is replaced by two clearer members, what was received and what is
            // estimated to remain.
            out.erase("quantity");
            out["unit"] = item && item->contains("unit") ? item->at("unit") : value("");
            out["qtyReceived"] = quantityValue(numberOf(lot, "quantity"));
            out["remaining"] = quantityValue(rest);
            // Counted in whole days: 2 for a lot expiring the day after tomorrow, 0 for today,
            // negative once it has passed.
            out["daysLeft"] = qint64(today.daysTo(QDate::fromString(expiresAt, Qt::ISODate)));
            lots.push_back(std::move(out));
        }
        return answer(object{{"lots", lots}});
    });
    // One item's ledger: the balance before the period, its movements, the balance after it. The
    // period applies only with both bounds.
    routes.on("GET", "stock/movements", [o](const HttpRequest &r) {
        o->queryActor(r);
        const QString productId = formQueryText(r, "productId");
        const QDateTime from = QDateTime::fromString(formQueryText(r, "from"), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(formQueryText(r, "to"), Qt::ISODateWithMs);
        const bool period = from.isValid() && to.isValid();
        const object *item = o->stockItem(productId);
        // An item that is not in stock starts from zero, and its movements are still listed.
        double balance = item ? numberOf(*item, "quantity") : 0;
        // Walked back from the balance now: what came after the period, then the period's rows.
        double after = 0;
        double within = 0;
        array rows;
        for (const auto &m : o->stateList("movements")) {
            const auto &movement = m.as_object();
            if (json::optionalString(movement, "productId") != productId)
                continue;
            const QDateTime at = Office::instant(movement.at("at"));
            const double quantity = numberOf(movement, "quantity");
            // Both bounds belong to the period here, so a movement exactly at the end is listed.
            if (period && at > to) {
                // Kept apart so that it can be taken off today's balance to reach the balance at
                // the period's end.
                after += quantity;
                continue;
            }
            // Earlier movements need no sum of their own, because they are already part of the
            // opening balance.
            if (period && at < from)
                continue;
            within += quantity;
            rows.push_back(movement);
        }
        // With 20 in stock now, +5 after the period and -3 within it, the closing balance is 15
        // and the opening one 18. Without a period nothing comes after, so closing is the balance
        // now.
        const double closing = balance - after;
        // Null when the item or its unit is unknown.
        object unit{{"unit", item && item->contains("unit") ? item->at("unit") : value(nullptr)}};
        return answer(object{{"productId", json::jstr(productId)},
                             {"name", json::jstr(o->productName(productId))},
                             {"item", std::move(unit)},
                             {"opening", quantityValue(closing - within)},
                             {"closing", quantityValue(closing)},
                             {"rows", rows}});
    });

    // Stock counts: at most one open count; completing sets the counted balances. The count is
    // blind: an open count's answers hold no book quantities.
    const Collection &counts = collection("stock-counts");
    routes.on("GET", "stock-counts", [o](const HttpRequest &r) {
        o->queryActor(r);
        const QString id = formQueryText(r, "id");
        // One count is shown with its lines, while the list gives summaries without them.
        if (!id.isEmpty())
            return answer(
                object{{"stockCount", countShown(o->require(o->rows("stock-counts"), id))}});
        array rows;
        for (const auto &c : o->rows("stock-counts"))
            rows.push_back(countSummary(c.as_object()));
        return answer(object{{"stockCounts", rows}});
    });
    routes.on("POST", "stock-counts", [o, &counts](const HttpRequest &r) {
        const object body = bodyOf(r);
        const object &actor = o->bodyActor(body);
        // Starting again while a count is open returns that count and creates nothing, which keeps
        // to the one open count.
        for (const auto &c : o->rows("stock-counts"))
            if (text(c.as_object(), "status") == QLatin1String("open"))
                return answer(countAnswer(c.as_object()));
        array lines;
        for (const auto &i : o->stateList("stock")) {
            const auto &item = i.as_object();
            // The expected quantity is the balance at the moment the count starts and is not
            // updated afterwards. Null in countedQuantity stands for not yet counted.
            lines.push_back(object{{"productId", item.at("productId")},
                                   {"name", item.at("name")},
                                   {"unit", item.at("unit")},
                                   {"expectedQuantity", item.at("quantity")},
                                   {"countedQuantity", nullptr},
                                   {"costPerUnit", quantityValue(numberOf(item, "costPerUnit"))}});
        }
        const object count
            = o->create(counts,
                        object{{"number", qint64(o->rows("stock-counts").size() + 1)},
                               {"status", "open"},
                               {"startedByName", json::jstr(text(actor, "name"))},
                               {"startedAt", nowIso()},
                               {"lines", lines}});
        return answer(countAnswer(count));
    });
    routes.on("PATCH", "stock-counts", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        const QString by = Office::actorName(o->bodyActor(body));
        // Refers to the stored count itself, so the changes below take effect directly with no
        // separate save.
        object &count
            = o->require(o->rows("stock-counts"), Office::idOf(body), "Пересчёт не найден");
        const QString status = text(count, "status");
        // Handled before the check for an open status, since reopening is the one change made to a
        // completed count. It keeps the lines and leaves the movements already booked in place.
        if (json::optionalString(body, "action") == QLatin1String("reopen")) {
            if (status != QLatin1String("completed"))
                refuse(409, "Пересчёт не завершён");
            count["status"] = "open";
            return answer(countAnswer(count));
        }
        if (status != QLatin1String("open"))
            refuse(409, "Пересчёт уже завершён");
        array &lines = count["lines"].as_array();
        // Lines the request does not mention keep what was counted earlier, so a count can be sent
        // in parts.
        for (const auto &l : json::arrayOrEmpty(body, "lines")) {
            const auto &line = json::asObject(l, "line");
            const QString productId = text(line, "productId");
            object *stored = Office::find(lines, productId, "productId");
            if (!stored) {
                // A product that was not on the sheet when the count began is added with an
                // expected quantity of 0.
                lines.push_back(object{{"productId", json::jstr(productId)},
                                       {"name", json::jstr(o->productName(productId))},
                                       {"expectedQuantity", 0}});
                // Taken from the array after the push, which may have moved its elements.
                stored = &lines.back().as_object();
            }
            // Only the counted quantity is the client's to set.
            const auto counted = line.find("countedQuantity");
            (*stored)["countedQuantity"] = counted != line.end() && counted->value().is_number()
                                               ? counted->value()
                                               : value(nullptr);
        }
        // Comes after the merge, so quantities sent together with "complete" are part of the
        // result.
        if (json::boolOr(body, "complete", false)) {
            for (const auto &l : count.at("lines").as_array()) {
                const auto &line = l.as_object();
                const auto counted = line.find("countedQuantity");
                // A product nobody counted keeps its balance. It is not taken as zero.
                if (counted == line.end() || !counted->value().is_number())
                    continue;
                const QString productId = text(line, "productId");
                // The difference is taken from the balance now, not from the expected quantity, so
                // sales made during the count are not undone. Expected 10, now 8 and counted 7
                // books -1 and leaves 7.
                const double now = numberOf(o->requireStockItem(productId), "quantity");
                // Ties the movement to the count that caused it.
                object doc{{"kind", "count"}, {"id", count.at("id")}};
                if (const value *number = count.if_contains("number"))
                    doc["number"] = *number;
                o->addStock(productId,
                            counted->value().to_number<double>() - now,
                            qs("inventory_adjust"),
                            qs("stock count"),
                            std::move(doc),
                            by);
            }
            // Set after the loop. From here on answers include the expected quantities and line
            // changes are refused until the count is reopened.
            count["status"] = "completed";
            count["completedAt"] = nowIso();
        }
        return answer(countAnswer(count));
    });
    routes.on("DELETE", "stock-counts", [o, &counts](const HttpRequest &r) {
        o->queryActor(r);
        const object &count = o->require(o->rows("stock-counts"), formQueryText(r, "id"));
        // A completed count has already moved balances, so only an open one, which has booked
        // nothing in its current round, can be dropped.
        if (text(count, "status") != QLatin1String("open"))
            refuse(409, "Завершённый пересчёт нельзя отменить");
        return o->genericDelete(counts, r);
    });

    // Suppliers and purchase orders: deleting a supplier and the orders' reads and creation are
    // registerPurchasing's (office_purchasing.cpp), the orders' actions registerPurchaseActions'
    // (office_purchase_actions.cpp).
    registerPurchasing(routes, o);
    routes.generic("suppliers", {"GET", "POST", "PATCH"});
    routes.on("POST", "returns", [o](const HttpRequest &r) {
        object body = bodyOf(r);
        // A return sent again with its id is the same return.
        if (const auto uuid = json::optionalString(body, "clientUuid"))
            for (const auto &kept : o->stateList("returns"))
                if (json::optionalString(kept.as_object(), "clientUuid") == uuid)
                    return answer(object{{"ok", true}, {"id", kept.as_object().at("id")}});
        // Reached only by a new return, since a repeat has been answered above without booking
        // stock again.
        const QString by = Office::actorName(o->bodyActor(body));
        if (json::arrayOrEmpty(body, "items").empty())
            refuse(400, "Нет товаров для возврата");
        body.erase("userId");
        // Replaces any id sent by the client. The client's own mark stays in clientUuid, which the
        // repeat check reads.
        body["id"] = json::jstr(nextId(o->s, "ret"));
        body["createdAt"] = nowIso();
        // Goods return to stock only when the request asks for it. The return itself is recorded
        // either way.
        if (json::boolOr(body, "restock", false))
            for (const auto &i : json::arrayOrEmpty(body, "items")) {
                const auto &item = json::asObject(i, "item");
                // A product that stock does not track is passed over, so one such item does not
                // stop the rest of the return.
                if (o->stockItem(text(item, "productId")))
                    o->addStock(text(item, "productId"),
                                numberOf(item, "qty"),
                                qs("return"),
                                {},
                                object{{"kind", "order"}},
                                by);
            }
        // Stores the whole body, including clientUuid, which is how a second sending is
        // recognised.
        o->stateList("returns").push_back(body);
        return answer(object{{"ok", true}, {"id", body.at("id")}});
    });
}

} // namespace tovu::standin::office_internal
