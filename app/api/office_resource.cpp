/*
 * Carries out the list, create, update, remove and save of an office record by turning a table
 * row's member list into positional arguments. Create and update share one write path, which
 * brings the row's answer into object form; remove wraps its id in a small fields object so that
 * it can use the same argument builder.
 */
#include "office_resource.h"

#include "api_json.h"

namespace tovu {

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// The arguments of a plain row, member by member: the acting user, the record's id from the
// fields, the fields themselves; a constant member takes none.
office::Args argsFor(const office::Operation &row, const QString &userId, const object &fields)
{
    office::Args args;
    std::string_view rest = row.members;
    // Each pass takes one blank-separated token. For "id userId *" the arguments become the
    // record's id, the acting user and the whole fields object, in that order.
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string_view token = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        if (token.empty() || token.find('=') != std::string_view::npos)
            continue;
        // A named member missing from the fields still gets an omitted argument, which keeps the
        // later ones in place; a field that is present but null is passed as null.
        if (token == "*")
            args.push_back(office::Arg::fields(fields));
        else if (token == "userId")
            args.emplace_back(userId);
        else if (const auto it = fields.find(token); it != fields.end())
            args.emplace_back(it->value());
        else
            args.push_back(office::Arg::omitted());
    }
    return args;
}

// A bare answer is wrapped under the row's member: "r7" with the member "id" becomes {"id": "r7"}.
// The row is held by reference across the wait, so it must outlive the task, as the table's rows
// do.
QCoro::Task<object> asRecord(QCoro::Task<value> result, const office::Operation &row)
{
    const value v = co_await std::move(result);
    if (v.is_object())
        co_return v.get_object();
    if (v.is_null())
        co_return object();
    co_return object{{row.member ? row.member : "value", v}};
}

} // namespace

QCoro::Task<array> OfficeResource::list(QString userId) const
{
    return office::asList(
        office::call(m_locationId, *m_rows.list, argsFor(*m_rows.list, userId, {})));
}

QCoro::Task<object> OfficeResource::write(const office::Operation &row,
                                          object fields,
                                          QString userId) const
{
    return asRecord(office::call(m_locationId, row, argsFor(row, userId, fields)), row);
}

QCoro::Task<object> OfficeResource::create(object fields, QString userId) const
{
    return write(*m_rows.create, std::move(fields), std::move(userId));
}

QCoro::Task<object> OfficeResource::update(object fields, QString userId) const
{
    // For a kind without a PATCH row this is the create row, and the record's id travels inside
    // the fields.
    return write(*m_rows.update, std::move(fields), std::move(userId));
}

QCoro::Task<void> OfficeResource::remove(QString id, QString userId) const
{
    const object fields{{"id", json::jstr(id)}};
    return office::asNothing(
        office::call(m_locationId, *m_rows.remove, argsFor(*m_rows.remove, userId, fields)));
}

QCoro::Task<object> OfficeResource::save(object fields, QString userId) const
{
    // A null id counts as a new record, but an empty string counts as an edited one. The contains
    // test must come first, since at throws on a missing key.
    const bool edited = fields.contains("id") && !fields.at("id").is_null();
    return edited ? update(std::move(fields), std::move(userId))
                  : create(std::move(fields), std::move(userId));
}

} // namespace tovu
