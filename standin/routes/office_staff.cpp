// Stand-in office routes of staff members and positions. A member's office password is kept only
// as a salted SHA-256 beside the records (never in them), so no read answers it; a position that
// a member holds cannot be deleted.

#include "office_internal.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

namespace tovu::standin::office_internal {
namespace {

// The permission keys the server offers a position, in its order: every key the tills and the
// office check.
const char *const PermissionKeys[] = {
    "menu.manage",      "pricing.manage",   "promotions.manage",
    "stock.manage",     "suppliers.manage", "expenses.manage",
    "payroll.manage",   "reports.view",     "staff.manage",
    "locations.manage", "floor.manage",     "settings.manage",
    "org.delete",       "guests.view",      "stoplist.manage",
    "messages.send",    "order.discount",   "order.refund",
    "refund.unlinked",  "order.cancel",     "order.edit_after_precheck",
    "order.move_merge", "order.pay",        "order.pay_to_waiter",
    "shift.manage",     "shift.accept",     "cash.manage",
    "device.exit",
};

object &passwords(Office &o)
{
    return area(o.s, "staffPasswords");
}

QString saltedHash(const QByteArray &salt, const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(salt + password.toUtf8()), QCryptographicHash::Sha256)
            .toHex());
}

// Takes the password out of a staff write and keeps its hash for the member.
object withoutPassword(Office &o, object body, const QString &memberId)
{
    const auto it = body.find("password");
    if (it == body.end())
        return body;
    if (!it->value().is_string())
        refuse(400, "password должен быть текстом");
    const QString password = json::qstr(it->value().as_string());
    body.erase(it);
    if (password.size() < 6)
        refuse(400, "Пароль не короче 6 символов");
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    passwords(o)[memberId.toStdString()]
        = object{{"salt", json::jstr(QString::fromLatin1(salt.toHex()))},
                 {"hash", json::jstr(saltedHash(salt, password))}};
    return body;
}

// A PIN names one person: four digits that no other active member holds.
void requireFourDigitPin(Office &o, const object &body, const QString &memberId)
{
    const auto it = body.find("pinCode");
    if (it == body.end())
        return;
    const QString pin = it->value().is_string() ? json::qstr(it->value().as_string()) : QString();
    if (pin.size() != 4 || !std::all_of(pin.begin(), pin.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        refuse(400, "PIN — 4 цифры");
    for (const auto &v : o.rows("staff")) {
        const object &other = v.as_object();
        if (text(other, "id") != memberId && json::boolOr(other, "active", true)
            && text(other, "pinCode") == pin)
            refuse(409, "Этот PIN уже у другого сотрудника");
    }
}

bool isOwner(const object &member)
{
    return text(member, "role") == QLatin1String("owner");
}

// A member's access follows the position: its name, access types and permissions, and the role
// of its base (a position based on the owner makes an owner, who holds every key).
void applyPosition(Office &o, object &member)
{
    const auto positionId = json::optionalString(member, "positionId");
    if (!positionId)
        return;
    const object *position = Office::find(o.rows("positions"), *positionId);
    if (!position)
        refuse(404, "Должность не найдена");
    member["positionName"] = position->contains("name") ? position->at("name") : value(nullptr);
    member["accessTypes"] = json::arrayOrEmpty(*position, "accessTypes");
    const QString base = text(*position, "baseRole");
    member["role"] = base == QLatin1String("owner")   ? "owner"
                     : base == QLatin1String("admin") ? "manager"
                                                      : "staff";
    member["permissions"]
        = isOwner(member) ? everyPermission() : json::arrayOrEmpty(*position, "permissions");
}

} // namespace

void seedStaff(Office &o)
{
    // The office details of the sample staff (phone, position, pay) onto their records.
    const object details = o.data.contains("staffDetails")
                               ? json::asObject(o.data.at("staffDetails"), "staffDetails")
                               : object();
    array &records = o.rows("staff");
    records.clear();
    auto *samples = o.s.venue().if_contains("staff");
    if (!samples || !samples->is_array())
        return;
    for (auto &v : samples->as_array()) {
        object &sample = v.as_object();
        // Every offered key, and the sample's own keys that no position offers (undoing a count).
        if (isOwner(sample) || json::boolOr(sample, "everyPermission", false)) {
            array all = everyPermission();
            for (const auto &p : json::arrayOrEmpty(sample, "permissions"))
                if (std::find(all.begin(), all.end(), p) == all.end())
                    all.push_back(p);
            sample["permissions"] = std::move(all);
        }
        sample.erase("everyPermission");
        object member = sample;
        member["active"] = true;
        if (const auto it = details.find(text(member, "id").toStdString()); it != details.end())
            for (const auto &kv : json::asObject(it->value(), "staff details"))
                member[kv.key()] = kv.value();
        records.push_back(std::move(member));
    }
}

void registerStaffAndPositions(Routes &routes, const std::shared_ptr<Office> &o)
{
    passwords(*o);
    const Collection &staff = collection("staff");
    routes.on("GET", "staff", [o](const HttpRequest &r) {
        o->queryActor(r);
        return answer(object{{"staff", o->rows("staff")},
                             {"positions", o->rows("positions")},
                             {"locations", o->rows("locations")}});
    });
    routes.on("POST", "staff", [o, &staff](const HttpRequest &r) {
        object body = bodyOf(r);
        o->bodyActor(body);
        if (!body.contains("pinCode"))
            refuse(400, "Не указан PIN");
        requireFourDigitPin(*o, body, QString());
        const QString id = nextId(o->s, staff.idPrefix);
        body = withoutPassword(*o, std::move(body), id);
        object record{{"id", json::jstr(id)},
                      {"role", "staff"},
                      {"positionName", nullptr},
                      {"permissions", array()},
                      {"accessTypes", array()}};
        Office::merge(record, body);
        applyPosition(*o, record);
        record["active"] = true;
        o->rows("staff").push_back(record);
        return answer(o->writeAnswer(staff, record));
    });
    routes.on("PATCH", "staff", [o, &staff](const HttpRequest &r) {
        object body = bodyOf(r);
        o->bodyActor(body);
        object &record = o->require(o->rows("staff"), Office::idOf(body));
        requireFourDigitPin(*o, body, text(record, "id"));
        body = withoutPassword(*o, std::move(body), text(record, "id"));
        object changed = record;
        Office::merge(changed, body);
        // The seeded members keep their own access until the office gives them a position.
        if (body.contains("positionId"))
            applyPosition(*o, changed);
        record = std::move(changed);
        return answer(o->writeAnswer(staff, record));
    });

    routes.on("GET", "positions", [o](const HttpRequest &r) {
        o->queryActor(r);
        array keys;
        for (const char *k : PermissionKeys)
            keys.push_back(value(k));
        return answer(object{{"positions", o->rows("positions")}, {"allPermissions", keys}});
    });
    // The members of a position written follow its access.
    for (const char *method : {"POST", "PATCH"})
        routes.on(method, "positions", [o](const HttpRequest &r) {
            const object body = bodyOf(r);
            o->bodyActor(body);
            const object saved = o->save(collection("positions"), body);
            const QString id = saved.contains("id") && saved.at("id").is_string()
                                   ? json::qstr(saved.at("id").as_string())
                                   : QString();
            for (auto &m : o->rows("staff"))
                if (!id.isEmpty() && json::optionalString(m.as_object(), "positionId") == id)
                    applyPosition(*o, m.as_object());
            return answer(saved);
        });
    routes.on("DELETE", "positions", [o](const HttpRequest &r) {
        o->queryActor(r);
        const QString id = formQueryText(r, "id");
        for (const auto &m : o->rows("staff"))
            if (json::optionalString(m.as_object(), "positionId") == id)
                refuse(409, "Должность назначена сотрудникам");
        return o->genericDelete(collection("positions"), r);
    });
}

} // namespace tovu::standin::office_internal

namespace tovu::standin::support {

boost::json::array everyPermission()
{
    boost::json::array keys;
    for (const char *k : office_internal::PermissionKeys)
        keys.push_back(boost::json::value(k));
    return keys;
}

} // namespace tovu::standin::support
