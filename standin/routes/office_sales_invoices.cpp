// Stand-in office routes of sales invoices and their buyers.

#include "office_internal.h"

namespace tovu::standin::office_internal {

// Sales invoices: every refusal carries `error`. An invoice is `posted` when written and stays so
// through returns, or is `cancelled`; each carries its buyer's name, its line count, its total
// after returns and the amount returned, as the list shows them.
void registerSalesInvoices(Routes &routes, const std::shared_ptr<Office> &o)
{
    // The handlers below keep this by reference and run after this function has returned, so the
    // collection must outlive the routes.
    const Collection &invoices = collection("sales-invoices");
    // Works out the amounts from the lines as they now stand: 10 sold at 50 with 3 returned give a
    // total of 350 and 150 returned. It has to be called again after every change to the lines.
    auto total = [](object &invoice) {
        double sum = 0;
        double returned = 0;
        const array &lines = json::arrayOrEmpty(invoice, "lines");
        for (const auto &l : lines) {
            const auto &line = l.as_object();
            sum += (numberOf(line, "quantity") - numberOf(line, "returnedQuantity"))
                   * numberOf(line, "unitPrice");
            returned += numberOf(line, "returnedQuantity") * numberOf(line, "unitPrice");
        }
        invoice["total"] = quantityValue(sum);
        invoice["returned"] = quantityValue(returned);
        invoice["lineCount"] = qint64(lines.size());
    };
    // Copies the buyer's name onto the invoice, so a list can show it without a lookup. The line
    // after the refusal uses `buyer` unchecked and relies on `refuse` not returning.
    auto buyerName = [o](object &invoice) {
        const object *buyer = Office::find(o->rows("buyers"), text(invoice, "buyerId"));
        if (!buyer)
            refuse(404, "Покупатель не найден");
        invoice["buyerName"] = buyer->at("name");
    };
    // Builds fresh lines from the request and takes over only the product, quantity and price. The
    // name comes from the office's records, and `returnedQuantity` starts at 0 whatever was sent.
    auto readLines = [o](const object &body) {
        array lines;
        for (const auto &l : json::requiredArray(body, "lines")) {
            const auto &line = json::asObject(l, "line");
            if (!Office::find(o->rows("products"), text(line, "productId")))
                refuse(404, "Товар не найден");
            if (numberOf(line, "quantity") <= 0)
                refuse(400, "Количество должно быть больше нуля");
            // Every reading hands out new line ids, also when an invoice is edited. A return must
            // therefore name the ids from the latest answer.
            lines.push_back(
                object{{"id", json::jstr(nextId(o->s, "sil"))},
                       {"productId", line.at("productId")},
                       {"name", json::jstr(o->productName(text(line, "productId")))},
                       {"quantity", line.at("quantity")},
                       {"unitPrice", line.contains("unitPrice") ? line.at("unitPrice") : value(0)},
                       {"returnedQuantity", 0}});
        }
        // An empty list passes the loop without a refusal, so it is turned away here.
        if (lines.empty())
            refuse(400, "Нет позиций");
        return lines;
    };

    // An invoice as its page reads it: its buyer, the shipping location, the seller, the
    // currency, the amounts shipped, returned and due, and each line's amount and unit.
    auto detailed = [o](const object &stored) {
        // Works on a copy, so the fields added for the page never reach the stored invoice.
        object invoice = stored;
        const object *buyer = Office::find(o->rows("buyers"), text(stored, "buyerId"));
        // Starts from the name saved on the invoice and lets the buyer's current record override
        // it. The saved name matters once the buyer is gone, which can happen when only cancelled
        // invoices name them.
        object buyerOut{
            {"id", stored.contains("buyerId") ? stored.at("buyerId") : value()},
            {"name", stored.contains("buyerName") ? stored.at("buyerName") : value("")}};
        if (buyer)
            for (const char *key : {"name", "address", "phone"})
                if (buyer->contains(key))
                    buyerOut[key] = buyer->at(key);
        invoice["buyer"] = buyerOut;
        const object &venue = o->s.venue();
        const object *here = json::optionalObject(venue, "location");
        invoice["location"]
            = object{{"name", here && here->contains("name") ? here->at("name") : value("")}};
        const object *organization = json::optionalObject(venue, "organization");
        invoice["organizationName"]
            = organization && organization->contains("name") ? organization->at("name") : value("");
        invoice["currency"]
            = o->s.menu().contains("currency") ? o->s.menu().at("currency") : value("");
        if (!invoice.contains("createdByName"))
            invoice["createdByName"] = "";
        double shipped = 0;
        array lines;
        for (const auto &l : json::arrayOrEmpty(stored, "lines")) {
            object line = l.as_object();
            if (!line.contains("name"))
                line["name"] = json::jstr(o->productName(text(line, "productId")));
            // A line's amount is what was shipped, before returns. For 10 at 50 with 3 returned,
            // `shipped` is 500 while the stored `total` stays 350 and `returned` 150.
            const double amount = numberOf(line, "quantity") * numberOf(line, "unitPrice");
            shipped += amount;
            line["amount"] = quantityValue(amount);
            // Only a product with a stock item that names a unit gets one; other lines go out
            // without the field.
            if (const object *item = o->stockItem(text(line, "productId"));
                item && item->contains("unit"))
                line["unit"] = item->at("unit");
            lines.push_back(line);
        }
        invoice["lines"] = lines;
        invoice["shipped"] = quantityValue(shipped);
        return invoice;
    };

    routes.on("GET", "sales-invoices", [o, &invoices, detailed](const HttpRequest &r) {
        o->queryActor(r);
        // One route gives three answers, tried in this order: the choices for the invoice form, a
        // single invoice by id, and otherwise the general list.
        if (formQueryText(r, "view") == QLatin1String("form")) {
            array items;
            for (const auto &p : o->rows("products")) {
                const auto &product = p.as_object();
                // Goods are kept in stock; dishes are made to order. The menu keeps prices in
                // minor units, invoices in whole ones.
                items.push_back(
                    object{{"id", product.at("id")},
                           {"name", json::jstr(o->productName(text(product, "id")))},
                           {"price", quantityValue(numberOf(product, "basePrice") / 100)},
                           {"isStock", text(product, "type") == QLatin1String("goods")}});
            }
            return answer(object{{"buyers", o->rows("buyers")}, {"items", items}});
        }
        if (const QString id = formQueryText(r, "id"); !id.isEmpty())
            return answer(object{
                {"invoice",
                 detailed(o->require(o->rows("sales-invoices"), id, "Накладная не найдена"))}});
        return o->genericGet(invoices, r);
    });
    routes.on(
        "POST",
        "sales-invoices",
        [o, &invoices, total, buyerName, readLines](const HttpRequest &r) {
            const object body = bodyOf(r);
            const object &actor = o->bodyActor(body);
            // The date is checked before anything else is read from the body, and must be a real
            // day in this exact form.
            if (!QDate::fromString(text(body, "date"), QStringLiteral("yyyy-MM-dd")).isValid())
                refuse(400, "Неверная дата");
            // The number is one more than the invoices held: with 4 of them the next is 5.
            // Cancelling keeps the row, so a cancelled invoice's number is not handed out again.
            object invoice{{"number", qint64(o->rows("sales-invoices").size() + 1)},
                           {"buyerId", body.contains("buyerId") ? body.at("buyerId") : value()},
                           {"date", body.at("date")},
                           {"note", body.contains("note") ? body.at("note") : value()},
                           {"status", "posted"},
                           {"createdByName", actor.contains("name") ? actor.at("name") : value()},
                           {"lines", readLines(body)}};
            // The buyer's name and the amounts are set before `create`, so the stored invoice
            // already has the fields the list shows. A refusal up to this point stores nothing.
            buyerName(invoice);
            total(invoice);
            const object created = o->create(invoices, invoice);
            return answer(object{{"ok", true},
                                 {"id", created.at("id")},
                                 {"number", created.at("number")},
                                 {"invoice", created}});
        });
    // Captures the office and the helpers above by copy.
    routes.on("PATCH", "sales-invoices", [=](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        // This refers to the stored invoice itself, so assigning to it below is what saves the
        // change.
        object &invoice
            = o->require(o->rows("sales-invoices"), Office::idOf(body), "Накладная не найдена");
        const QString action = text(body, "action");
        // Cancelling is final: a cancelled invoice refuses editing, returns and a second
        // cancellation alike.
        if (text(invoice, "status") == QLatin1String("cancelled"))
            refuse(409, "Накладная отменена");
        if (action == QLatin1String("edit")) {
            // An edit rebuilds the lines with nothing returned, which would wipe out a return
            // already recorded. Hence the refusal as soon as one line has any.
            for (const auto &l : json::arrayOrEmpty(invoice, "lines"))
                if (numberOf(l.as_object(), "returnedQuantity") > 0)
                    refuse(409, "По накладной уже был возврат");
            // The changes are gathered in a copy and assigned at the end, so a refusal over a
            // product, quantity or buyer leaves the stored invoice as it was.
            object edited = invoice;
            // An edit replaces these fields as a set: one left out of the request becomes null and
            // does not keep its old value.
            edited["buyerId"] = body.contains("buyerId") ? body.at("buyerId") : value();
            edited["date"] = body.contains("date") ? body.at("date") : value();
            edited["note"] = body.contains("note") ? body.at("note") : value();
            edited["lines"] = readLines(body);
            buyerName(edited);
            total(edited);
            invoice = edited;
        } else if (action == QLatin1String("cancel")) {
            // Lines and amounts stay as they were; only the status changes.
            invoice["status"] = "cancelled";
        } else if (action == QLatin1String("return")) {
            // Each line carries its total returned so far, today's return included. Every
            // line is checked before any is written, so a refused return changes nothing.
            array lines = invoice["lines"].as_array();
            // Lines the request does not mention keep the quantity returned before.
            for (const auto &l : json::requiredArray(body, "lines")) {
                const auto &line = json::asObject(l, "line");
                object *stored = Office::find(lines, text(line, "id"));
                if (!stored)
                    refuse(404, "Строка накладной не найдена");
                const auto *sent = line.if_contains("returnedQuantity");
                const std::optional<double> returned = json::finiteNumber(sent);
                // Zero is accepted and takes back a return recorded earlier.
                if (!returned || *returned < 0)
                    refuse(400, "Неверное количество возврата");
                // The figure sent replaces the stored one. With 10 sold and 3 already back,
                // returning 2 more means sending 5; sending 2 would lower the record to 2.
                if (*returned > numberOf(*stored, "quantity"))
                    refuse(409, "Возврат больше проданного");
                (*stored)["returnedQuantity"] = quantityValue(*returned);
            }
            // The checked copy goes back first, because `total` reads the lines from the invoice.
            invoice["lines"] = lines;
            total(invoice);
        } else {
            refuse(400, "Неизвестное действие");
        }
        return answer(object{{"ok", true}, {"invoice", detailed(invoice)}});
    });
    // Deleting is kept out of the general routes, since it needs the check on invoices below.
    routes.generic("buyers", {"GET", "POST", "PATCH"});
    const Collection &buyers = collection("buyers");
    routes.on("DELETE", "buyers", [o, &buyers](const HttpRequest &r) {
        const QString id = formQueryText(r, "id");
        // A buyer named on any invoice that is not cancelled cannot be deleted, so a posted
        // invoice can still find the address and phone its page shows.
        for (const auto &i : o->rows("sales-invoices"))
            if (json::optionalString(i.as_object(), "buyerId") == id
                && text(i.as_object(), "status") != QLatin1String("cancelled"))
                refuse(409, "in_use");
        return o->genericDelete(buyers, r);
    });
}

} // namespace tovu::standin::office_internal
