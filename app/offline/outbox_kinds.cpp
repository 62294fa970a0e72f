/*
 * Holds one constant table of entry kinds and uses it to turn queued entries into the requests
 * they are replayed as. An entry's `_kind` selects a row, and the row decides which members are
 * needed, how the entry is sent and whether it carries its request. For carried kinds,
 * carriedEntry writes method, path and body into the entry at queue time, and requestFor later
 * checks them against the same row; for the other request kinds, requestFor builds them from the
 * members. peerProblem puts stricter identifier checks in front and then tries requestFor itself.
 * Nothing here changes between calls.
 */
#include "outbox_kinds.h"

#include "api_json.h"

#include <QUrl>

#include <stdexcept>

namespace tovu::outbox {

namespace {

// The member, or null when absent: a reference that outlives the expression, unlike a copy.
const boost::json::value &member(const boost::json::object &o, std::string_view key)
{
    // An absent member and one stored as null come back alike, so callers cannot tell the two
    // apart.
    static const boost::json::value null;
    const auto *v = o.if_contains(key);
    return v ? *v : null;
}

QStringList textList(const boost::json::object &o, std::string_view key)
{
    // One element that is not a text fails the whole list; a shortened list is never returned.
    QStringList out;
    for (const auto &e : json::asArray(member(o, key), key)) {
        if (!e.is_string())
            throw JsonTypeError(std::string(key) + ": not a list of texts");
        out << json::qstr(e.get_string());
    }
    return out;
}

// None means the entry says nothing (member absent or null); a stored empty list comes back as an
// empty list, and requestFor passes that difference on.
std::optional<QStringList> optionalTextList(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (!v || v->is_null())
        return std::nullopt;
    return textList(o, key);
}

// The bodies of the requests built from an entry's members at replay.
boost::json::object itemsStatusBody(const boost::json::object &entry)
{
    boost::json::object body;
    body["itemIds"] = textArray(textList(entry, "itemIds"));
    body["status"] = json::jstr(json::requiredString(entry, "status"));
    if (const auto uuid = json::optionalString(entry, "clientUuid"))
        body["clientUuid"] = json::jstr(*uuid);
    return body;
}

boost::json::object orderStatusBody(const boost::json::object &entry)
{
    boost::json::object body;
    body["status"] = json::jstr(json::requiredString(entry, "status"));
    if (const auto user = json::optionalString(entry, "userId"))
        body["userId"] = json::jstr(*user);
    if (const auto uuid = json::optionalString(entry, "clientUuid"))
        body["clientUuid"] = json::jstr(*uuid);
    return body;
}

boost::json::object noBody(const boost::json::object &)
{
    return {};
}

// A table row: the public KindRow plus what only this code needs. `body` may stay null for carried
// kinds and for calls other than Call::Request; a Call::Request row that is not carried must set
// it, because requestFor calls it without a check.
struct Row
{
    KindRow row;
    // Members that need only be texts (plain identifiers are not asked of them).
    std::initializer_list<std::string_view> texts;
    // For a request built at replay: its body.
    boost::json::object (*body)(const boost::json::object &entry) = nullptr;
};

// clang-format off
const Row Rows[] = {
    // kind, call, method, path form, carried, identifiers, money, dropped on refusal
    {{"", Call::Order, "POST", "/api/orders", false, {}, true, false}, {}},
    {{"cash", Call::Cash, "", "", false, {"_shiftId"}, true, false}, {}},
    {{"close_tab", Call::CloseTab, "", "", false, {"tableId"}, true, false}, {"userId"}},
    {{"items_status", Call::Request, "POST", "/api/orders/{orderId}/items/status", false,
      {"orderId"}, false, true}, {"status"}, itemsStatusBody},
    {{"order_status", Call::Request, "POST", "/api/orders/{orderId}/status", false,
      {"orderId"}, false, true}, {"status"}, orderStatusBody},
    {{"precheck", Call::Request, "POST", "/api/orders/{orderId}/precheck", false,
      {"orderId"}, false, true}, {}, noBody},
    {{"cancel_order", Call::Request, "POST", "/api/orders/{orderRef}/status", true, {}, true,
      false}, {}},
    {{"fire_course", Call::Request, "POST", "/api/orders/{orderRef}/fire-course", true, {},
      false, false}, {}},
    {{"pay_guest", Call::Request, "POST", "/api/tables/{tableId}/close-tab", true, {}, true,
      false}, {}},
    {{"merge", Call::Request, "POST", "/api/orders/{orderRef}/merge", true, {}, true, false},
     {}},
    {{"move_item", Call::Request, "POST", "/api/orders/{orderId}/items/{itemId}/move", true, {},
      true, false}, {}},
    {{"refund", Call::Request, "POST", "/api/orders/{orderId}/refund", true, {}, true, false},
     {}},
    {{"open_shift", Call::Request, "POST", "/api/shifts", true, {}, true, false}, {}},
    {{"close_shift", Call::Request, "PATCH", "/api/shifts", true, {}, true, false}, {}},
};
// clang-format on

const std::vector<KindRow> &rowList()
{
    // Built once, on the first call. Copying a KindRow copies only the view of its `ids`, not the
    // elements; the copies stay valid because those elements live as long as `Rows`.
    static const std::vector<KindRow> list = [] {
        std::vector<KindRow> out;
        for (const Row &r : Rows)
            out.push_back(r.row);
        return out;
    }();
    return list;
}

const Row *fullRowOf(std::string_view kind)
{
    // The first match wins, so kinds must be unique in the table. The empty kind finds the order's
    // row.
    for (const Row &r : Rows)
        if (r.row.kind == kind)
            return &r;
    return nullptr;
}

const Row *fullRowOf(const boost::json::object &entry)
{
    const auto *kind = entry.if_contains("_kind");
    if (!kind)
        return fullRowOf(std::string_view());
    // An empty `_kind` is refused here because the lookup by name would match it to the order's
    // row; only an entry without the member counts as an order.
    if (!kind->is_string() || kind->get_string().empty())
        return nullptr;
    return fullRowOf(std::string_view(kind->get_string()));
}

// A segment as idSegment writes it: unreserved characters, ':' and '@', and escapes.
bool encodedSegment(QStringView segment)
{
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        return false;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const char16_t c = segment[i].unicode();
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
                           || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_'
                           || c == u'~' || c == u':' || c == u'@';
        if (plain)
            continue;
        const auto hex = [&](qsizetype at) {
            const char16_t h = segment[at].unicode();
            return (h >= u'0' && h <= u'9') || (h >= u'A' && h <= u'F') || (h >= u'a' && h <= u'f');
        };
        // The length test comes before the two digit reads, so they stay inside the segment: "%4"
        // fails at 0 + 2 >= 2, while "%41" (size 3) goes on to the digits.
        if (c != u'%' || i + 2 >= segment.size() || !hex(i + 1) || !hex(i + 2))
            return false;
        // Skips the two digits; the loop's own step then passes the '%'.
        i += 2;
    }
    return true;
}

// Whether a path has the row's form: the same literal segments, and in place of each "{member}"
// one segment that `fits`.
bool pathFits(const KindRow &row, const QString &path, bool (*fits)(QStringView))
{
    // Both sides are split at '/', so "/api/orders/{orderId}/precheck" and
    // "/api/orders/42/precheck" each give five parts, the first one empty. A trailing slash adds a
    // sixth part and the path no longer fits.
    const QStringList form
        = QString::fromLatin1(row.path.data(), qsizetype(row.path.size())).split(QLatin1Char('/'));
    const QList<QStringView> parts = QStringView(path).split(QLatin1Char('/'));
    if (form.size() != parts.size())
        return false;
    for (qsizetype i = 0; i < form.size(); ++i) {
        const QString &f = form.at(i);
        // A part beginning with '{' is taken as a placeholder as a whole, so a row's path must not
        // mix a placeholder and literal text in one segment.
        if (f.startsWith(QLatin1Char('{'))) {
            if (!fits(parts.at(i)))
                return false;
        } else if (parts.at(i) != f) {
            return false;
        }
    }
    return true;
}

// Gives plainId the signature pathFits expects for its `fits` argument.
bool plainSegment(QStringView segment)
{
    return plainId(segment.toString());
}

// The row's path with each "{member}" replaced by that member of `members` as one segment.
QString fillPath(const KindRow &row, const boost::json::object &members)
{
    // Copies literal text up to each '{', then the encoded member. With orderId "a/b",
    // "/api/orders/{orderId}/precheck" has its braces at 12 and 20, copying resumes at 21, and the
    // result is "/api/orders/a%2Fb/precheck".
    QString out;
    const QString form = QString::fromLatin1(row.path.data(), qsizetype(row.path.size()));
    qsizetype at = 0;
    while (at < form.size()) {
        const qsizetype open = form.indexOf(QLatin1Char('{'), at);
        if (open < 0) {
            out += form.mid(at);
            break;
        }
        // Each '{' in a row's path needs its '}': without one `close` would be -1 and `at` would
        // return to 0.
        const qsizetype close = form.indexOf(QLatin1Char('}'), open);
        out += form.mid(at, open - at);
        // The bytes are kept in a variable because the view passed on the next line points into
        // them.
        const QByteArray name = form.mid(open + 1, close - open - 1).toLatin1();
        out += idSegment(json::requiredString(members, std::string_view(name.constData())));
        at = close + 1;
    }
    return out;
}

// Reports a problem as text instead of throwing. Null counts as absent, which is a problem only
// when `required`; an empty text is a problem either way, since plainId refuses it.
std::optional<QString> idProblem(const boost::json::object &o, std::string_view key, bool required)
{
    const auto *v = o.if_contains(key);
    if (!v || v->is_null())
        return required
                   ? std::optional<QString>(QString::fromLatin1(key) + QStringLiteral(": missing"))
                   : std::nullopt;
    if (!v->is_string() || !plainId(json::qstr(v->get_string())))
        return QString::fromLatin1(key) + QStringLiteral(": not a plain identifier");
    return std::nullopt;
}

} // namespace

std::span<const KindRow> kinds()
{
    return rowList();
}

// The pointer leads into `Rows`, while kinds() spans a separate copy, so compare rows by `kind`
// and not by address.
const KindRow *rowOf(const boost::json::object &entry)
{
    const Row *r = fullRowOf(entry);
    return r ? &r->row : nullptr;
}

const KindRow &row(std::string_view kind)
{
    const Row *r = fullRowOf(kind);
    // An unknown name here is a mistake in the calling code, hence a logic_error; for kinds read
    // from stored or received entries, rowOf returns null instead.
    if (!r)
        throw std::logic_error("no outbox kind " + std::string(kind));
    return r->row;
}

boost::json::array textArray(const QStringList &texts)
{
    boost::json::array out;
    out.reserve(size_t(texts.size()));
    for (const QString &t : texts)
        out.push_back(json::jstr(t));
    return out;
}

// Only ASCII passes, at most 200 UTF-16 units. Each accepted character is one that idSegment
// leaves as it is, so a plain identifier looks the same in a path as in its member.
bool plainId(const QString &text)
{
    if (text.isEmpty() || text.size() > 200 || text == QLatin1String(".")
        || text == QLatin1String(".."))
        return false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
                        || (c >= u'0' && c <= u'9') || c == u'_' || c == u':' || c == u'.'
                        || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

QString idSegment(const QString &value)
{
    // Percent-encoding leaves dots alone, so these two values would come through unchanged and act
    // as path navigation.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        throw std::invalid_argument("not an identifier: " + value.toStdString());
    // ':' and '@' are exempt from encoding: "client:a/b" becomes "client:a%2Fb". The encoded
    // result is pure ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, ":@"));
}

Request requestFor(const boost::json::object &entry)
{
    const Row *full = fullRowOf(entry);
    if (!full) {
        if (const auto *kind = entry.if_contains("_kind"); kind && !kind->is_string())
            throw JsonTypeError("_kind: not a text");
        throw JsonTypeError("_kind: not a kind the outbox queues");
    }
    const KindRow &r = full->row;
    // The returned texts are discarded; these calls matter only for the exception when a member is
    // not as the row needs it.
    for (const std::string_view id : r.ids)
        json::requiredString(entry, id);
    for (const std::string_view text : full->texts)
        json::requiredString(entry, text);

    Request out;
    out.call = r.call;
    switch (r.call) {
    case Call::Order:
        out.body = entry;
        return out;
    case Call::Cash:
        out.shiftId = json::requiredString(entry, "_shiftId");
        // The kind keys are erased from the copy, so the queued entry itself keeps them for a
        // later replay.
        out.body = entry;
        out.body.erase("_kind");
        out.body.erase("_shiftId");
        return out;
    case Call::CloseTab:
        out.tableId = json::requiredString(entry, "tableId");
        out.userId = json::requiredString(entry, "userId");
        out.clientUuid = json::optionalString(entry, "clientUuid");
        out.payments = json::asArray(member(entry, "payments"), "payments");
        // Amounts the entry does not give are sent as 0.
        out.tip = json::optionalInt(entry, "tip").value_or(0);
        out.serviceCharge = json::optionalInt(entry, "serviceCharge").value_or(0);
        out.rounding = json::optionalInt(entry, "rounding").value_or(0);
        out.expectOrderIds = optionalTextList(entry, "expectOrderIds");
        out.expectClientUuids = optionalTextList(entry, "expectClientUuids");
        return out;
    case Call::Request:
        break;
    }
    if (!r.carried) {
        out.method = QString::fromLatin1(r.method.data(), qsizetype(r.method.size()));
        try {
            out.path = fillPath(r, entry);
        } catch (const std::invalid_argument &e) {
            // Turns idSegment's refusal (an orderId of "..", for example) into the exception type
            // callers expect for a malformed entry.
            throw JsonTypeError(e.what());
        }
        out.body = full->body(entry);
        return out;
    }
    out.method = json::requiredString(entry, "_method");
    if (out.method != QLatin1String(r.method.data(), qsizetype(r.method.size())))
        throw JsonTypeError("_method: not the method of this kind");
    out.path = json::requiredString(entry, "_path");
    // The stored path must still have the row's form: for a refund "/api/orders/client:7/refund"
    // fits, but "/api/orders/7/refund?x=1" does not, as its last part differs from "refund".
    if (!pathFits(r, out.path, encodedSegment))
        throw JsonTypeError("_path: not a server path of this kind");
    out.body = json::asObject(member(entry, "body"), "body");
    return out;
}

boost::json::object carriedEntry(std::string_view kind,
                                 const QString &clientUuid,
                                 boost::json::object body,
                                 boost::json::object members,
                                 const QString &createdAt)
{
    const KindRow &r = row(kind);
    if (!r.carried)
        throw std::logic_error("outbox kind " + std::string(kind) + " carries no request");
    boost::json::object entry;
    entry["_kind"] = boost::json::string(kind);
    entry["clientUuid"] = json::jstr(clientUuid);
    entry["_method"] = boost::json::string(r.method);
    // The path must be filled before the loop below moves the values out of `members`. A dot
    // segment leaves here as std::invalid_argument, not as JsonTypeError.
    entry["_path"] = json::jstr(fillPath(r, members));
    entry["body"] = std::move(body);
    entry["createdAt"] = json::jstr(createdAt);
    // Runs last, so a member named like one of the keys set above replaces that key's value.
    for (auto &m : members)
        entry[m.key()] = std::move(m.value());
    return entry;
}

std::optional<QString> peerProblem(const boost::json::object &entry)
{
    if (auto p = idProblem(entry, "clientUuid", true))
        return p;
    const auto *kind = entry.if_contains("_kind");
    if (kind && !kind->is_string())
        return QStringLiteral("_kind: not a text");
    const Row *full = fullRowOf(entry);
    if (!full)
        return QStringLiteral("_kind: not a kind this till queues");
    const KindRow &r = full->row;
    if (r.call == Call::Order) {
        // A new order: the entry is the order itself and carries no request of its own.
        if (entry.contains("_path") || entry.contains("_method"))
            return QStringLiteral("_path: not allowed on an order");
        // These are optional on an order, but when given they must be plain identifiers.
        for (const char *k : {"tableId", "shiftId", "id"})
            if (auto p = idProblem(entry, k, false))
                return p;
    }
    for (const std::string_view id : r.ids)
        if (auto p = idProblem(entry, id, true))
            return p;
    for (const std::string_view text : full->texts) {
        const auto *v = entry.if_contains(text);
        if (!v || !v->is_string())
            return QString::fromLatin1(text.data(), qsizetype(text.size()))
                   + QStringLiteral(": missing");
    }
    if (r.carried) {
        const auto *method = entry.if_contains("_method");
        const auto *path = entry.if_contains("_path");
        if (!path || !path->is_string())
            return QStringLiteral("_path: missing or not a text");
        if (!method || !method->is_string() || method->get_string() != r.method)
            return QStringLiteral("_method: not allowed for this path");
        // Stricter than the check in requestFor: '~', '@' and percent escapes are refused here, so
        // "/api/tables/a%20b/close-tab" can be replayed from a stored entry but not pushed by
        // another till.
        if (!pathFits(r, json::qstr(path->get_string()), plainSegment))
            return QStringLiteral("_path: not a path other tills may queue");
        const auto *body = entry.if_contains("body");
        if (!body || !body->is_object())
            return QStringLiteral("body: not an object");
    }
    try {
        // A trial run whose result is discarded: what would make the replay throw refuses the push
        // now, such as a number inside a close_tab entry's `expectOrderIds`.
        requestFor(entry);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

} // namespace tovu::outbox
