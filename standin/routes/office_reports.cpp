// Stand-in office routes of the reports and planning group: cash flow, reviews, the dashboard,
// notifications, the sales forecast, the kitchen plan and the staff schedule.

#include "office_internal.h"

namespace tovu::standin::office_internal {

namespace {

// A report whose sample holds `periods`: the members of the period asked for (else of
// `fallback`, when given) laid over the rest.
object ofPeriod(object out, const HttpRequest &r, const char *fallback)
{
    const object periods = out.contains("periods") && out.at("periods").is_object()
                               ? out.at("periods").as_object()
                               : object();
    out.erase("periods");
    const std::string period = formQueryText(r, "period").toStdString();
    const auto chosen
        = periods.find(periods.contains(period) || !fallback ? period : std::string(fallback));
    if (chosen != periods.end() && chosen->value().is_object())
        for (const auto &kv : chosen->value().as_object())
            out[kv.key()] = kv.value();
    return out;
}

} // namespace

void registerReportsGroup(Routes &routes, const std::shared_ptr<Office> &o)
{
    routes.on("GET", "cash-flow", [o](const HttpRequest &r) {
        return answer(o->report("cashFlow", r, {"locale", "period", "from", "to"}));
    });
    // The sample's reviews with the wording (and, for one period, the cut) of the period asked for.
    routes.on("GET", "reviews", [o](const HttpRequest &r) {
        return answer(ofPeriod(o->report("reviews", r, {"period", "from", "to"}), r, nullptr));
    });
    // The sample's figures with the chart of the period asked for (today's when it names none
    // the sample has).
    routes.on("GET", "dashboard", [o](const HttpRequest &r) {
        object out = ofPeriod(o->report("dashboard", r, {"period", "locale"}), r, "today");
        // The sample's figures stand for the days the period covers now.
        const std::string period = formQueryText(r, "period").toStdString();
        const QDate today = businessToday();
        const auto day = [](const QDate &d) {
            return d.toString(QStringLiteral("dd.MM.yyyy"));
        };
        const int back = period == "week" ? 6 : period == "month" ? 29 : 0;
        const QDate last = period == "yesterday" ? today.addDays(-1) : today;
        const QString label
            = back ? day(last.addDays(-back)) + QStringLiteral(" – ") + day(last) : day(last);
        out["periodLabel"] = label.toStdString();
        return answer(out);
    });
    // The alerts digest: the sample's events as they stand, and the stock items that are below
    // their minimum now.
    routes.on("GET", "notifications", [o](const HttpRequest &r) {
        object feed = o->report("notifications", r, {"locale"});
        array low;
        for (const auto &i : o->stateList("stock")) {
            const object &item = i.as_object();
            const double minimum = numberOf(item, "minQuantity");
            if (minimum > 0 && numberOf(item, "quantity") < minimum)
                low.push_back(
                    object{{"name", item.contains("name") ? item.at("name") : value("")},
                           {"locationName", nullptr},
                           {"quantity", quantityValue(numberOf(item, "quantity"))},
                           {"minQuantity", quantityValue(minimum)},
                           {"unit", item.contains("unit") ? item.at("unit") : value("")}});
        }
        feed["lowStock"] = std::move(low);
        return answer(feed);
    });
    // The sample's seven days from the business day on; each rests on the same weekdays of the
    // weeks before it (the sample names how many).
    routes.on("GET", "sales-forecast", [o](const HttpRequest &r) {
        object out = o->report("salesForecast", r, {});
        const QDate today = businessToday();
        out["today"] = json::jstr(dayKey(today));
        out["tomorrow"] = json::jstr(dayKey(today.addDays(1)));
        array days;
        qint64 offset = 0;
        for (const auto &d : json::arrayOrEmpty(out, "days")) {
            object day = d.as_object();
            const QDate date = today.addDays(offset++);
            const qint64 weeks = json::optionalInt(day, "basisWeeks").value_or(0);
            day.erase("basisWeeks");
            array basis;
            for (qint64 w = 1; w <= weeks; ++w)
                basis.push_back(json::jstr(dayKey(date.addDays(-7 * w))));
            object shaped{{"day", json::jstr(dayKey(date))}, {"weekday", date.dayOfWeek()}};
            for (const auto &kv : day)
                shaped[kv.key()] = kv.value();
            shaped["basis"] = std::move(basis);
            days.push_back(std::move(shaped));
        }
        out["days"] = std::move(days);
        return answer(out);
    });

    // The kitchen plan of a day (tomorrow unless asked): the sample's groups of dishes with the
    // office's overrides of that day, and the past same weekdays the averages rest on. The
    // sample's closed weekday has no history, so its plan has nothing to rest on.
    routes.on("GET", "kitchen-plan", [o](const HttpRequest &r) {
        o->queryActor(r);
        const QString today = dayKey(businessToday());
        QString date = formQueryText(r, "date");
        const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
        if (date.isEmpty())
            date = dayKey(businessToday().addDays(1));
        else if (!day.isValid())
            refuse(400, "Неверная дата плана");
        const object &sample = json::asObject(o->data.at("kitchenPlan"), "plan");
        const qint64 weeks = json::optionalInt(sample, "weeks").value_or(4);
        const QDate firstSale
            = QDate::fromString(text(sample, "firstSaleDay"), QStringLiteral("yyyy-MM-dd"));
        const QDate planned = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
        array basis;
        if (planned.dayOfWeek() != json::optionalInt(sample, "closedWeekday").value_or(0))
            for (qint64 w = 1; w <= weeks; ++w) {
                const QDate past = planned.addDays(-7 * w);
                if (past >= firstSale && past < businessToday())
                    basis.push_back(json::jstr(dayKey(past)));
            }
        const auto &portions = o->stateObject("portions");
        const auto held = portions.find(date.toStdString());
        array groups;
        for (const auto &g : json::arrayOrEmpty(sample, "groups")) {
            object group = g.as_object();
            array rows;
            for (const auto &row : json::arrayOrEmpty(group, "rows")) {
                object dish = row.as_object();
                const std::string productId = text(dish, "productId").toStdString();
                const bool overridden
                    = held != portions.end() && held->value().as_object().contains(productId);
                dish["override"] = overridden ? held->value().as_object().at(productId) : value();
                if (basis.empty()) {
                    dish["expected"] = 0;
                    dish["auto"] = 0;
                }
                rows.push_back(std::move(dish));
            }
            group["rows"] = std::move(rows);
            groups.push_back(std::move(group));
        }
        return answer(
            object{{"date", json::jstr(date)},
                   {"today", json::jstr(today)},
                   {"weeks", weeks},
                   {"basis", basis},
                   {"firstSaleDay", sample.at("firstSaleDay")},
                   {"byStation", json::boolOr(sample, "byStation", false)},
                   {"groups", std::move(groups)},
                   {"preps", basis.empty() ? array() : json::arrayOrEmpty(sample, "preps")}});
    });
    routes.on("POST", "kitchen-plan", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        const QString date = text(body, "date");
        const QString productId = text(body, "productId");
        const auto portions = json::optionalInt(body, "portions");
        if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid() || productId.isEmpty()
            || !portions || *portions < 0)
            refuse(400, "Неверные данные плана");
        auto &all = o->stateObject("portions");
        if (!all.contains(date.toStdString()))
            all[date.toStdString()] = object();
        all.at(date.toStdString()).as_object()[productId.toStdString()] = *portions;
        return answer(object{{"ok", true}, {"date", json::jstr(date)}});
    });
    routes.on("DELETE", "kitchen-plan", [o](const HttpRequest &r) {
        o->queryActor(r);
        auto &all = o->stateObject("portions");
        const std::string date = formQueryText(r, "date").toStdString();
        if (const auto day = all.find(date); day != all.end())
            day->value().as_object().erase(formQueryText(r, "productId").toStdString());
        return answer(object{{"ok", true}});
    });

    const Collection &schedule = collection("schedule");
    routes.on("GET", "schedule", [o](const HttpRequest &r) {
        o->queryActor(r);
        const QDateTime from = QDateTime::fromString(formQueryText(r, "from"), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(formQueryText(r, "to"), Qt::ISODateWithMs);
        array shifts;
        for (const auto &sh : o->rows("schedule")) {
            const QDateTime start = Office::instant(sh.as_object().at("startAt"));
            if ((from.isValid() && start < from) || (to.isValid() && start >= to))
                continue;
            shifts.push_back(sh);
        }
        // The planned staff by id and name only: the records hold PINs and pay.
        array staff;
        for (const auto &v : o->rows("staff")) {
            const object &member = v.as_object();
            if (json::boolOr(member, "active", true))
                staff.push_back(object{{"id", json::jstr(text(member, "id"))},
                                       {"name", json::jstr(text(member, "name"))}});
        }
        return answer(object{{"shifts", shifts}, {"staff", std::move(staff)}});
    });
    auto checkShift = [](const object &body) {
        const QDateTime start
            = Office::instant(body.contains("startAt") ? body.at("startAt") : value());
        const QDateTime end = Office::instant(body.contains("endAt") ? body.at("endAt") : value());
        if (!start.isValid() || !end.isValid() || end <= start)
            refuseWithMessage(400, "Смена должна заканчиваться позже начала");
    };
    routes.on("POST", "schedule", [o, &schedule, checkShift](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        if (!Office::find(o->rows("staff"), text(body, "staffId")))
            refuseWithMessage(404, "Сотрудник не найден");
        checkShift(body);
        o->create(schedule, body);
        // A shift names its member as `userId`, as the grid reads it (the body's own `userId`
        // is the actor).
        object &shift = o->rows("schedule").back().as_object();
        shift["userId"] = json::jstr(text(body, "staffId"));
        return answer(o->writeAnswer(schedule, shift));
    });
    routes.on("PATCH", "schedule", [o, &schedule, checkShift](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        object &shift = o->require(o->rows("schedule"), Office::idOf(body), "Смена не найдена");
        checkShift(body);
        Office::merge(shift, body);
        return answer(o->writeAnswer(schedule, shift));
    });
    routes.generic("schedule", {"DELETE"});
}

} // namespace tovu::standin::office_internal
