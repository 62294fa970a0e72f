// Stand-in office routes of staff members and positions. A member's office password is kept only
// as a salted SHA-256 beside the records (never in them), so no read answers it; a position that
// a member holds cannot be deleted.

#include "office_internal.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace tovu::standin::office_internal {
namespace {

// The permission keys the server offers a position, in its order.
const char *const PermissionKeys[] = {
    "menu.manage",      "pricing.manage",   "promotions.manage",   "stock.manage",
    "suppliers.manage", "expenses.manage",  "payroll.manage",      "reports.view",
    "staff.manage",     "locations.manage", "floor.manage",        "settings.manage",
    "org.delete",       "guests.view",      "stoplist.manage",     "messages.send",
    "order.discount",   "order.refund",     "order.cancel",        "order.edit_after_precheck",
    "order.move_merge", "order.pay",        "order.pay_to_waiter", "shift.manage",
    "shift.accept",     "cash.manage",      "device.exit",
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

void requireFourDigitPin(const object &body)
{
    const auto it = body.find("pinCode");
    if (it == body.end())
        return;
    const QString pin = it->value().is_string() ? json::qstr(it->value().as_string()) : QString();
    if (pin.size() != 4 || !std::all_of(pin.begin(), pin.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        refuse(400, "PIN — 4 цифры");
}

// The office details of the sample staff (phone, PIN, position, pay) onto their records.
void seedStaffDetails(Office &o)
{
    const object details = o.data.contains("staffDetails")
                               ? json::asObject(o.data.at("staffDetails"), "staffDetails")
                               : object();
    for (auto &v : o.rows("staff")) {
        object &member = v.as_object();
        const QString id = text(member, "id");
        if (const object *venue = staffMember(o.s, id))
            if (const auto pin = json::optionalString(*venue, "pin"))
                member["pinCode"] = json::jstr(*pin);
        if (const auto it = details.find(id.toStdString()); it != details.end())
            for (const auto &kv : json::asObject(it->value(), "staff details"))
                member[kv.key()] = kv.value();
    }
}

} // namespace

void registerStaffAndPositions(Routes &routes, const std::shared_ptr<Office> &o)
{
    passwords(*o);
    seedStaffDetails(*o);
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
        requireFourDigitPin(body);
        if (!body.contains("pinCode"))
            refuse(400, "Не указан PIN");
        const QString id = nextId(o->s, staff.idPrefix);
        body = withoutPassword(*o, std::move(body), id);
        object record{{"id", json::jstr(id)}};
        Office::merge(record, body);
        record["active"] = true;
        o->rows("staff").push_back(record);
        return answer(o->writeAnswer(staff, record));
    });
    routes.on("PATCH", "staff", [o, &staff](const HttpRequest &r) {
        object body = bodyOf(r);
        o->bodyActor(body);
        requireFourDigitPin(body);
        object &record = o->require(o->rows("staff"), Office::idOf(body));
        body = withoutPassword(*o, std::move(body), text(record, "id"));
        Office::merge(record, body);
        return answer(o->writeAnswer(staff, record));
    });

    routes.on("GET", "positions", [o](const HttpRequest &r) {
        o->queryActor(r);
        array keys;
        for (const char *k : PermissionKeys)
            keys.push_back(value(k));
        return answer(object{{"positions", o->rows("positions")}, {"allPermissions", keys}});
    });
    routes.generic("positions", {"POST", "PATCH"});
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
