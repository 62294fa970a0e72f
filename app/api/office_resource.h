#pragma once

// One kind of office record as a resource: list, create, update, remove and a form's save, carried
// out by the kind's rows of the office-operation table (api_office_ops.h), so a plain office screen
// loads, removes and saves without a hand-written call of its own.
//
// Which style new office code uses: the operation table. A kind whose rows are plain (a list read
// with `userId` first, a create and an update of `userId` and the editor's fields, a delete of `id`
// and `userId`) is an OfficeResource; anything else is a row of the table with a named call of
// OfficeCalls that only passes its arguments to the row. The wrapper classes over TovuApi
// (OfficeApi, SalesInvoicesApi, TransfersApi) are their groups' own and get no new calls: their
// rows are in the table too.
//
// The office list page takes its load and remove from a resource (loadAndRemoveThrough), and a form
// page saves its payload with save.
//
// Every failure maps as the row's family says (see Family); nothing is retried or kept here.

#include "api.h"
#include "api_office_ops.h"

#include <boost/json.hpp>

#include <string_view>

namespace tovu {

class OfficeResource final
{
public:
    struct Rows
    {
        const office::Operation *list = nullptr;
        const office::Operation *create = nullptr;
        // The create row again for a kind that saves new and edited records with one POST.
        const office::Operation *update = nullptr;
        const office::Operation *remove = nullptr;
    };

    // The plain rows of the collection at `path` (after the location prefix); a collection without
    // a plain list, create and delete does not compile.
    static consteval Rows rowsOf(std::string_view path)
    {
        Rows rows;
        // What was found is kept apart from the rows' addresses: g++'s sanitizer checks turn a
        // test of such an address into no constant expression.
        bool list = false, create = false, update = false, remove = false;
        for (const office::Operation &o : office::Operations) {
            if (std::string_view(o.path) != path)
                continue;
            const std::string_view members = o.members, method = o.method;
            // A list's further members are optional filters, left out.
            if (o.family == office::Family::ListRead && members.starts_with("userId")) {
                rows.list = &o;
                list = true;
            } else if (o.family == office::Family::Write && members == "userId *"
                       && method == "POST") {
                rows.create = &o;
                create = true;
            } else if (o.family == office::Family::Write && method == "PATCH"
                       && (members == "userId *" || members == "id userId *")) {
                rows.update = &o;
                update = true;
            } else if ((o.family == office::Family::Delete
                        || o.family == office::Family::ValuedDelete)
                       && members == "id userId") {
                rows.remove = &o;
                remove = true;
            }
        }
        if (!list || !create || !remove)
            throw "no plain office collection at this path";
        if (!update)
            rows.update = rows.create;
        return rows;
    }

    OfficeResource(const TovuApi &api, Rows rows)
        : m_locationId(api.locationId())
        , m_rows(rows)
    {}

    QCoro::Task<boost::json::array> list(QString userId) const;
    // The written record as the row hands it back: the record itself, `{"id": ...}` for a row that
    // answers with the new id, the row's list under its member, or an empty object for none.
    QCoro::Task<boost::json::object> create(boost::json::object fields, QString userId) const;
    // `fields` carry the record's `id`.
    QCoro::Task<boost::json::object> update(boost::json::object fields, QString userId) const;
    QCoro::Task<void> remove(QString id, QString userId) const;
    // A form's save: an update when the fields carry an `id`, a create otherwise.
    QCoro::Task<boost::json::object> save(boost::json::object fields, QString userId) const;

private:
    QCoro::Task<boost::json::object> write(const office::Operation &row,
                                           boost::json::object fields,
                                           QString userId) const;

    QString m_locationId;
    Rows m_rows;
};

} // namespace tovu
