// The routines that carry out any row of the office operations: the request a row makes from its
// arguments, and the answer mapping of each family. The families that follow a request routine of
// the API client (list and object reads, writes, file reads, uploads) go through it.
//
// Every identifier and free text that goes into a path or a query is percent-encoded, so no value
// can name another route or add a parameter; a blank in a query value is written as '+'.

#include "api_office_ops.h"

#include "api.h"
#include "api_internal.h"
#include "api_json.h"

#include <stdexcept>

namespace tovu::office {

using namespace api_internal;
using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// The request routines of the client, reachable from here.
struct Routines final : TovuApi
{
    using TovuApi::getBytes;
    using TovuApi::getList;
    using TovuApi::getMap;
    using TovuApi::upload;
};

QString str(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string_view view(const char *s)
{
    return s ? std::string_view(s) : std::string_view();
}

bool sendsQuery(const Operation &op)
{
    const std::string_view method = op.method;
    return method == "GET" || method == "DELETE";
}

QString utcStamp(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// A value as it stands in a query: texts as they are, numbers and booleans as JSON writes them.
QString queryText(const value &v, std::string_view name)
{
    if (v.is_string())
        return json::qstr(v.get_string());
    if (v.is_number() || v.is_bool())
        return json::toText(v);
    throw std::logic_error("office query member " + std::string(name) + " is not a text");
}

// The next argument, or a logic error naming the row when the row has more places than the
// named operation passed.
const Arg &take(const Args &args, size_t &next, const Operation &op)
{
    if (next >= args.size())
        throw std::logic_error(std::string("too few arguments for ") + op.name);
    return args[next++];
}

std::string_view constantText(std::string_view token, size_t eq)
{
    return token.substr(eq + 1);
}

// Required member of an answer, any kind.
const value &requiredMember(const object &answer, const char *member)
{
    const auto it = answer.find(member);
    if (it == answer.end())
        throw JsonTypeError(std::string(member) + ": missing");
    return it->value();
}

value resultOf(object answer, const Operation &op)
{
    switch (op.result) {
    case Result::Whole:
        return answer; // moved: it may hold a long list
    case Result::Object:
        return json::asObject(requiredMember(answer, op.member), op.member);
    case Result::List:
        return json::arrayOrEmpty(answer, op.member);
    case Result::RequiredList:
        return json::requiredArray(answer, op.member);
    case Result::Text:
        return json::jstr(json::requiredString(answer, op.member));
    case Result::TextOrNull:
        if (const auto text = json::optionalString(answer, op.member))
            return json::jstr(*text);
        return nullptr;
    case Result::Texts: {
        array out;
        for (const QString &s : json::requiredStrings(answer, op.member))
            out.emplace_back(json::jstr(s));
        return out;
    }
    case Result::Nothing:
        return nullptr;
    case Result::FloorImage:
        return object{{"image", json::jstr(json::requiredString(answer, "image"))},
                      {"width", json::optionalInt(answer, "width").value_or(0)},
                      {"height", json::optionalInt(answer, "height").value_or(0)}};
    }
    return nullptr;
}

// The answer mapping of the three operation groups: any 2xx gives the answer object (an empty one
// when there is none); below 500 a refusal without a code; from 500 up "<word> <status>".
object groupAnswer(const HttpAnswer &answer, ErrorText which, std::string_view word)
{
    auto decoded = decodeUnlessEmpty(answer.body);
    if (answer.status >= 200 && answer.status < 300) {
        if (decoded && decoded->is_object())
            return std::move(decoded->get_object());
        return object();
    }
    if (answer.status < 500)
        throw rejection(answer.status, decoded, which, false);
    throw ApiFailure::wordAndStatus(str(word), answer.status);
}

std::chrono::milliseconds timeoutOf(const Operation &op)
{
    return std::chrono::milliseconds(op.timeoutMs);
}

QString prefix(const QString &locationId)
{
    return QStringLiteral("/api/pos/") + segment(locationId) + QLatin1Char('/');
}

} // namespace

// ---- Arguments ----

Arg::Arg(const QString &text)
    : m_value(json::jstr(text))
{}

Arg::Arg(const QDateTime &instant)
{
    if (instant.isValid())
        m_value = json::jstr(utcStamp(instant));
    else
        m_kind = Kind::Invalid;
}

Arg::Arg(int number)
    : m_value(std::int64_t(number))
{}

Arg::Arg(qint64 number)
    : m_value(std::int64_t(number))
{}

Arg::Arg(double number)
    : m_value(number)
{}

Arg::Arg(bool flag)
    : m_value(flag)
{}

Arg::Arg(value v)
    : m_value(std::move(v))
{}

Arg::Arg(object v)
    : m_value(std::move(v))
{}

Arg::Arg(array v)
    : m_value(std::move(v))
{}

Arg::Arg(const QStringList &texts)
    : m_value(array())
{
    for (const QString &s : texts)
        m_value.get_array().emplace_back(json::jstr(s));
}

Arg Arg::omitted()
{
    Arg a;
    a.m_kind = Kind::Omitted;
    return a;
}

Arg Arg::null()
{
    return Arg(value(nullptr));
}

Arg Arg::fields(object fields)
{
    Arg a;
    a.m_kind = Kind::Fields;
    a.m_value = std::move(fields);
    return a;
}

const value &Arg::json() const
{
    if (m_kind == Kind::Invalid)
        throw std::invalid_argument("not a valid date and time");
    return m_value;
}

Arg orNull(const std::optional<QString> &text)
{
    return text ? Arg(*text) : Arg::null();
}

Arg orNullWhenEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? Arg(*text) : Arg::null();
}

// ---- Requests ----

Request request(const QString &locationId, const Operation &op, const Args &args)
{
    size_t next = 0;
    Request r;

    // The path, each "{}" filled with one argument as one segment.
    QString path = prefix(locationId);
    const std::string_view pattern = op.path;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 2) == "{}") {
            const value &v = take(args, next, op).json();
            if (!v.is_string())
                throw std::logic_error(std::string("path argument of ") + op.name);
            path += segment(json::qstr(v.get_string()));
            ++i;
        } else {
            path += QLatin1Char(pattern[i]);
        }
    }
    r.pathOnly = path;

    const bool query = sendsQuery(op);
    QStringList items;
    object body;
    std::string_view rest = op.members;
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string_view token = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        if (token.empty())
            continue;

        if (token == "*") {
            const Arg &a = take(args, next, op);
            if (!a.isFields() || query)
                throw std::logic_error(std::string("fields argument of ") + op.name);
            // The named members come first and stand: an editor's field of the same name does
            // not replace the acting user or the record's id.
            for (const auto &member : a.json().get_object())
                if (!body.contains(member.key()))
                    body.emplace(member.key(), member.value());
            continue;
        }

        std::string_view name = token;
        std::optional<value> v;
        if (const size_t eq = token.find('='); eq != std::string_view::npos) {
            const bool asJson = eq > 0 && token[eq - 1] == ':';
            name = token.substr(0, asJson ? eq - 1 : eq);
            v = asJson ? json::parse(constantText(token, eq))
                       : value(boost::json::string(constantText(token, eq)));
        } else {
            const Arg &a = take(args, next, op);
            if (a.isFields())
                throw std::logic_error(std::string("unexpected fields argument of ") + op.name);
            if (a.isOmitted())
                continue;
            v = a.json();
        }
        if (query)
            items << str(name) + QLatin1Char('=') + queryComponent(queryText(*v, name));
        else
            body[name] = std::move(*v);
    }
    if (next != args.size())
        throw std::logic_error(std::string("too many arguments for ") + op.name);

    // The reports group writes the '?' even when no value is present.
    if (query && (!items.isEmpty() || op.family == Family::Reports))
        path += QLatin1Char('?') + items.join(QLatin1Char('&'));
    r.path = path;
    if (!query)
        r.body = std::move(body);
    return r;
}

// ---- The families ----

QCoro::Task<value> call(QString locationId,
                        const Operation &op,
                        Args args,
                        QList<std::pair<QByteArray, QByteArray>> headers)
{
    const Request r = request(locationId, op, args);
    const QString word = str(op.wordOrPath());
    const QByteArray verb(op.method);

    switch (op.family) {
    case Family::ListRead:
        co_return co_await Routines::getList(
            r.path, QString::fromLatin1(op.member), AnswerFamily::OfficeRead);

    case Family::ObjectRead:
        co_return resultOf(co_await Routines::getMap(r.path, AnswerFamily::OfficeRead), op);

    case Family::Write:
        co_return resultOf(
            co_await sendJsonWrite(
                QString::fromLatin1(op.method), r.path, r.body.value(), std::move(headers)),
            op);

    case Family::Delete:
    case Family::ValuedDelete: {
        const HttpAnswer answer = co_await shared(jsonCall("DELETE", r.path, nullptr));
        if (op.family == Family::Delete) {
            if (answer.status == 200)
                co_return resultOf(object(), op);
            const auto decoded = decodeUnlessEmpty(answer.body);
            if (answer.status < 500)
                throw rejection(answer.status, decoded, ErrorText::ErrorOnly, false);
            throw ApiFailure::pathAndStatus(r.path, answer.status);
        }
        // A valued delete reads the answer first: its result comes from it.
        const auto decoded = decodeUnlessEmpty(answer.body);
        if (answer.status == 200 && decoded && decoded->is_object())
            co_return resultOf(decoded->get_object(), op);
        if (answer.status < 500)
            throw rejection(answer.status, decoded, ErrorText::ErrorOnly, false);
        throw ApiFailure::pathAndStatus(r.path, answer.status);
    }

    case Family::StrictRead: {
        const HttpAnswer answer = co_await strictGet(r.path, word);
        co_return json::asObject(decodeAlways(answer.body), view(op.name));
    }

    case Family::Analyst: {
        const HttpAnswer answer = co_await shared(jsonCall(verb, r.path, &*r.body), timeoutOf(op));
        const auto decoded = decodeUnlessEmpty(answer.body);
        if (answer.status == 200 && decoded && decoded->is_object()) {
            const auto &o = decoded->get_object();
            if (const auto it = o.find(op.member); it != o.end() && it->value().is_string())
                co_return it->value();
        }
        if (answer.status < 500)
            throw rejection(answer.status, decoded, ErrorText::ErrorOnly, true);
        throw ApiFailure::wordAndStatus(word, answer.status);
    }

    case Family::Reports:
    case Family::SalesInvoices:
    case Family::Transfers: {
        HttpCall httpCall = jsonCall(verb, r.path, r.body ? &*r.body : nullptr);
        httpCall.family = AnswerFamily::OfficeRead;
        // Two statements, not one conditional: g++ 12 miscompiles co_await inside ?:.
        HttpAnswer answer;
        if (op.client == Client::Alone)
            answer = co_await sendOneShot(std::move(httpCall), timeoutOf(op));
        else
            answer = co_await shared(std::move(httpCall), timeoutOf(op));
        const ErrorText which
            = op.family == Family::Reports ? ErrorText::MessageThenError : ErrorText::ErrorOnly;
        co_return resultOf(groupAnswer(answer, which, op.wordOrPath()), op);
    }

    case Family::Upload:
    case Family::Bytes:
        break;
    }
    throw std::logic_error(std::string("not a call of this routine: ") + op.name);
}

QCoro::Task<QByteArray> callBytes(QString locationId, const Operation &op, Args args)
{
    if (op.family != Family::Bytes)
        throw std::logic_error(std::string("not a file read: ") + op.name);
    const Request r = request(locationId, op, args);
    co_return co_await Routines::getBytes(r.path);
}

QCoro::Task<value> callUpload(QString locationId,
                              const Operation &op,
                              Args pathArgs,
                              QString userId,
                              QString fileName,
                              QByteArray content)
{
    if (op.family != Family::Upload)
        throw std::logic_error(std::string("not an upload: ") + op.name);
    // The form field is the row's one member; the path takes the segments.
    pathArgs.emplace_back(userId);
    const Request r = request(locationId, op, pathArgs);
    const object answer = co_await Routines::upload(
        r.pathOnly, userId, fileName, std::move(content), timeoutOf(op), str(op.wordOrPath()));
    co_return resultOf(answer, op);
}

// ---- Typed results ----

// The answer is moved out, not copied: a copy of a long report or list costs as much as reading it.
QCoro::Task<object> asObject(QCoro::Task<value> result)
{
    value answer = co_await std::move(result);
    co_return std::move(answer.as_object());
}

QCoro::Task<array> asList(QCoro::Task<value> result)
{
    value answer = co_await std::move(result);
    co_return std::move(answer.as_array());
}

QCoro::Task<QString> asText(QCoro::Task<value> result)
{
    co_return json::qstr((co_await std::move(result)).as_string());
}

QCoro::Task<std::optional<QString>> asTextOrNull(QCoro::Task<value> result)
{
    const value v = co_await std::move(result);
    if (v.is_string())
        co_return json::qstr(v.get_string());
    co_return std::nullopt;
}

QCoro::Task<QStringList> asTexts(QCoro::Task<value> result)
{
    const value texts = co_await std::move(result);
    QStringList out;
    for (const value &v : texts.as_array())
        out << json::qstr(v.as_string());
    co_return out;
}

QCoro::Task<void> asNothing(QCoro::Task<value> result)
{
    co_await std::move(result);
}

QCoro::Task<CategoriesResult> asCategories(QCoro::Task<value> result)
{
    co_return CategoriesResult::fromJson((co_await std::move(result)).as_object());
}

QCoro::Task<AssortmentResult> asAssortment(QCoro::Task<value> result)
{
    co_return AssortmentResult::fromJson((co_await std::move(result)).as_object());
}

} // namespace tovu::office
