#pragma once

// Shared by the office API suites: the walk over every office operation. Each row calls one named
// operation against the in-process stand-in with a canned answer and states what must reach the
// server (method, path with query, body) and what the call hands back; the walk then answers the
// same call with a refusal and a server error and checks the failure its family gives.

#include "api/api_test_fixture.h"
#include "api_office_ops.h"
#include "office_api.h"
#include "sales_invoices_api.h"
#include "transfers_api.h"

#include <QTimeZone>

#include <functional>
#include <vector>

namespace tovu::test {

// The failure family of an operation, as its Part names it.
enum class Fam {
    ListRead,     // every status but 200: plain "<path with query> <status>"
    ObjectRead,   // below 500 ApiRejected (message, else error; code); then plain path with query
    Write,        // as ObjectRead, plain path
    Delete,       // 200 only; below 500 ApiRejected (error only); then plain path with query
    ValuedDelete, // as Delete, and a 200 without an object is ApiRejected 200
    Upload,       // below 500 ApiRejected (error only); then plain "<word> <status>"
    Strict,       // every status but 200: plain "<path word> <status>"
    Bytes,        // as ObjectRead
    Analyst,      // below 500 ApiRejected (error only, code); then plain "ai <status>"
    Reports, // below 500 ApiRejected (message, else error; no code); then "<path word> <status>"
    SalesInvoices, // below 500 ApiRejected (error only); then "<path word> <status>"
    Transfers,     // as SalesInvoices
};

struct OfficeRow
{
    const char *op; // the operation's name
    Fam fam;
    std::function<Outcome(const TovuApi &)> call;
    const char *method;
    const char *rawPath; // as sent, with the query
    const char *body;   // the exact JSON text sent; nullptr: no JSON body (reads, deletes, uploads)
    const char *answer; // the canned 200 answer
    const char *result; // what the call hands back, as JSON; nullptr: nothing
    const char *word = nullptr; // uploads: the word of a server failure
};

// The rows of each area (one per suite file).
std::vector<OfficeRow> catalogueRows();
std::vector<OfficeRow> stockRows();
std::vector<OfficeRow> staffFinanceRows();
std::vector<OfficeRow> setupRows();
std::vector<OfficeRow> groupRows();

// Results that are not JSON already, as JSON, so rows can state them.
boost::json::value toJsonValue(const CategoriesResult &r);
boost::json::value toJsonValue(const AssortmentResult &r);
boost::json::value toJsonValue(const FloorImageUpload &r);
boost::json::value toJsonValue(const QStringList &r);
boost::json::value toJsonValue(const std::optional<QString> &r);

template<typename T>
QCoro::Task<boost::json::value> asValue(QCoro::Task<T> task)
{
    co_return toJsonValue(co_await std::move(task));
}

template<typename T>
Outcome outcomeAsJson(QCoro::Task<T> task)
{
    return outcomeOf(asValue(std::move(task)));
}

inline const QString U = QStringLiteral("u-owner");

QString qs(const char *utf8);
boost::json::object obj(const char *json);
boost::json::array arr(const char *json);
// An instant at the business offset (UTC+5).
QDateTime at5(int y, int mo, int d, int h, int mi = 0);

class OfficeWalk : public ApiFixture
{
protected:
    void walk(const std::vector<OfficeRow> &rows);
};

} // namespace tovu::test
