// The walk over every office operation, and the check that every operation has a row.

#include "api/office_api_test_support.h"

#include <QSet>

namespace tovu::test {

using boost::json::array;
using boost::json::object;

// These overloads turn typed results into JSON, so that they can be checked against the JSON text
// in a row. This one keeps the flag beside the list.
boost::json::value toJsonValue(const CategoriesResult &r)
{
    array categories;
    for (const auto &c : r.categories)
        categories.push_back(c);
    return object{{"menuScoped", r.menuScoped}, {"categories", categories}};
}

// Each list is copied in its own order. An empty list stays [] and its key remains, so a row must
// spell out all three.
boost::json::value toJsonValue(const AssortmentResult &r)
{
    array categories, products, ids;
    for (const auto &c : r.categories)
        categories.push_back(c);
    for (const auto &p : r.products)
        products.push_back(p);
    for (const auto &id : r.assignedIds)
        ids.push_back(json::jstr(id));
    return object{{"categories", categories}, {"products", products}, {"assignedIds", ids}};
}

// Keeps the size together with the image text, so a row checks all three members of the upload
// result.
boost::json::value toJsonValue(const FloorImageUpload &r)
{
    return object{{"image", json::jstr(r.image)}, {"width", r.width}, {"height", r.height}};
}

boost::json::value toJsonValue(const QStringList &r)
{
    array out;
    for (const auto &s : r)
        out.push_back(json::jstr(s));
    return out;
}

// A missing text becomes null and an empty one becomes "", so a row can tell them apart.
boost::json::value toJsonValue(const std::optional<QString> &r)
{
    // Both branches are wrapped in the same type because the conditional operator needs a common
    // one.
    return r ? boost::json::value(json::jstr(*r)) : boost::json::value(nullptr);
}

namespace {

// The operations sent without the shared client: the uploads, the writes of the sales-invoice and
// transfer groups, and the change and deletion of a schedule shift.
const QSet<QString> SentAlone = {
    QStringLiteral("uploadProductImage"),
    QStringLiteral("uploadCategoryImage"),
    QStringLiteral("uploadReceiptLogo"),
    QStringLiteral("uploadBoardSound"),
    QStringLiteral("uploadFloorImage"),
    QStringLiteral("uploadCover"),
    QStringLiteral("updateScheduleShift"),
    QStringLiteral("deleteScheduleShift"),
    QStringLiteral("createSalesInvoice"),
    QStringLiteral("editSalesInvoice"),
    QStringLiteral("cancelSalesInvoice"),
    QStringLiteral("returnSalesInvoice"),
    QStringLiteral("createBuyer"),
    QStringLiteral("updateBuyer"),
    QStringLiteral("sendTransfer"),
    QStringLiteral("receiveTransfer"),
    QStringLiteral("cancelTransfer"),
};

QString pathOf(const char *rawPath)
{
    // Takes the part before the first '?', as answers are set up by path without query. A path
    // without '?' comes back whole.
    return QString::fromUtf8(rawPath).section(QLatin1Char('?'), 0, 0);
}

// The collection word of a path: what follows the location prefix.
std::string pathWord(const char *rawPath)
{
    // The leading slash makes field 0 empty, so "/api/pos/loc-1/stock/expiry?days=7" splits into
    // "", api, pos, loc-1 and then "stock/expiry" from field 4 on.
    return pathOf(rawPath).section(QLatin1Char('/'), 4).toStdString();
}

// An error answer that walk gives to each row, with a label for failure messages.
struct Probe
{
    const char *label;
    int status;
    const char *body;
};

// The three members hold different texts, so the outcome shows which one the family used.
const Probe Refusal{"refused", 404, R"({"message":"m","error":"e","code":"c"})"};
const Probe ServerError{"server error", 503, R"({"error":"e"})"};

// What the family makes of a refusal with message, error and code.
Expect refusalOf(const OfficeRow &row, std::string &message)
{
    // The expected outcome keeps only a pointer to the text, so the caller owns the message string
    // and must keep it alive until the comparison. Having no default branch lets the compiler warn
    // when a new family is not handled.
    switch (row.fam) {
    case Fam::ListRead:
        // List reads name the full raw path with its query, for example
        // "/api/pos/loc-1/expenses?userId=u-owner 404".
        message = std::string(row.rawPath) + " 404";
        return {Kind::Plain, nullptr, 0, nullptr, nullptr, message.c_str()};
    case Fam::Strict:
        message = pathWord(row.rawPath) + " 404";
        return {Kind::Plain, nullptr, 0, nullptr, nullptr, message.c_str()};
    case Fam::ObjectRead:
    case Fam::Write:
    case Fam::Bytes:
        return {Kind::Rejected, nullptr, 404, "m", "c"};
    case Fam::Reports:
        return {Kind::Rejected, nullptr, 404, "m"};
    case Fam::Analyst:
        // The analyst prefers "error" over "message" but keeps the code, which the delete and
        // upload group below does not.
        return {Kind::Rejected, nullptr, 404, "e", "c"};
    case Fam::Delete:
    case Fam::ValuedDelete:
    case Fam::Upload:
    case Fam::SalesInvoices:
    case Fam::Transfers:
        return {Kind::Rejected, nullptr, 404, "e"};
    }
    return {Kind::Other};
}

// What the family makes of a server error.
Expect serverErrorOf(const OfficeRow &row, std::string &message)
{
    // No family treats a 503 as a rejection. They differ only in how the message names the
    // request, and the "error" text of the answer is not expected.
    switch (row.fam) {
    case Fam::ListRead:
    case Fam::ObjectRead:
    case Fam::Write:
    case Fam::Delete:
    case Fam::ValuedDelete:
    case Fam::Bytes:
        message = std::string(row.rawPath) + " 503";
        break;
    case Fam::Upload:
        // Uploads use the word given in their row. The fallback avoids building a string from a
        // null pointer.
        message = std::string(row.word ? row.word : "?") + " 503";
        break;
    case Fam::Strict:
    case Fam::Analyst:
    case Fam::Reports:
    case Fam::SalesInvoices:
    case Fam::Transfers:
        message = pathWord(row.rawPath) + " 503";
        break;
    }
    return {Kind::Plain, nullptr, 0, nullptr, nullptr, message.c_str()};
}

} // namespace

// Runs each row several times: once for success, twice for the error probes, and again for the
// edge cases of some families. A row's call must therefore be repeatable.
void OfficeWalk::walk(const std::vector<OfficeRow> &rows)
{
    // Set before any call, so requests through the shared client can be checked for this exact
    // token.
    setCurrentDeviceToken(QStringLiteral("tok-1"));
    const TovuApi api(QStringLiteral("loc-1"));
    for (const OfficeRow &row : rows) {
        const std::string label = std::string(row.op) + " " + row.rawPath;
        SCOPED_TRACE(label);
        const QString method = QString::fromLatin1(row.method);
        const QString path = pathOf(row.rawPath);

        // What is sent, and what comes back.
        server.http().clearRequests();
        answerOnce(method, path, 200, bytes(row.answer));
        expectOutcome(row.call(api), {Kind::Ok, row.result ? row.result : "null"}, label);
        const auto log = server.http().requests();
        // An assertion, not an expectation: it leaves the walk at once, so log.first() is never
        // read from an empty list. The remaining rows are then not run.
        ASSERT_EQ(log.size(), 1);
        const standin::HttpRequest &r = log.first();
        EXPECT_EQ(r.method, method);
        // Compares the undecoded path, so query order and encoding count.
        EXPECT_EQ(QString::fromUtf8(r.rawPath), QString::fromUtf8(row.rawPath));
        if (row.fam == Fam::Upload) {
            // The boundary is not fixed, so only the beginning of the header and the userId part
            // are checked.
            EXPECT_TRUE(r.header("content-type").startsWith("multipart/form-data; boundary="));
            EXPECT_TRUE(r.body.contains("name=\"userId\"\r\n\r\nu-owner\r\n"));
        } else if (row.body) {
            EXPECT_EQ(QString::fromUtf8(r.body), QString::fromUtf8(row.body));
            EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
        } else {
            EXPECT_TRUE(r.body.isEmpty()) << r.body.constData();
        }
        const bool alone = SentAlone.contains(QString::fromLatin1(row.op));
        // Comparing emptiness with the flag checks both directions: listed operations must lack
        // the header and the others must have it.
        EXPECT_EQ(r.header("x-app-version").isEmpty(), alone);
        EXPECT_EQ(r.header("authorization").isEmpty(), alone);
        if (!alone) {
            EXPECT_EQ(r.header("authorization"), "Bearer tok-1");
        }

        // How its family maps a refusal and a server error.
        for (const Probe *probe : {&Refusal, &ServerError}) {
            // Declared outside the helpers because the expected outcome points into it.
            std::string message;
            const Expect want
                = probe == &Refusal ? refusalOf(row, message) : serverErrorOf(row, message);
            answerOnce(method, path, probe->status, bytes(probe->body));
            expectOutcome(row.call(api), want, label + " " + probe->label);
        }
        // The edges that tell the delete families and the uploads apart.
        if (row.fam == Fam::Delete || row.fam == Fam::ValuedDelete) {
            answerOnce(method, path, 200, "");
            expectOutcome(row.call(api),
                          row.fam == Fam::Delete ? Expect{Kind::Ok}
                                                 : Expect{Kind::Rejected, nullptr, 200},
                          label + " 200 without a body");
            // A 204 is rejected for both delete families, even though a plain delete accepts a 200
            // without a body.
            answerOnce(method, path, 204, "");
            expectOutcome(row.call(api), {Kind::Rejected, nullptr, 204}, label + " 204");
        }
        if (row.fam == Fam::Upload) {
            // The body is the one that succeeded above, so the status alone causes the rejection.
            answerOnce(method, path, 201, bytes(row.answer));
            expectOutcome(row.call(api), {Kind::Rejected, nullptr, 201}, label + " 201");
        }
        if (row.fam == Fam::ListRead || row.fam == Fam::Strict) {
            answerOnce(method, path, 201, bytes(row.answer));
            // Only the kind is compared, so the wording of the message stays open here.
            EXPECT_EQ(row.call(api).kind, Kind::Plain) << label << " 201";
        }
        if (row.fam == Fam::ObjectRead) {
            // A list is valid JSON but not the object these reads need.
            answerOnce(method, path, 200, "[]");
            expectOutcome(row.call(api), {Kind::Rejected, nullptr, 200}, label + " 200 list");
        }
    }
}

// Compares the names in both directions, so a new operation without a row fails, and so does a
// misspelled or outdated row.
TEST(OfficeOperations, EveryOperationHasAWalkRow)
{
    // A set, because an operation may have several rows.
    QSet<QString> walked;
    for (const auto &rows :
         {catalogueRows(), stockRows(), staffFinanceRows(), setupRows(), groupRows()})
        for (const OfficeRow &row : rows)
            walked.insert(QString::fromLatin1(row.op));
    QSet<QString> table;
    for (const office::Operation &op : office::Operations)
        table.insert(QString::fromLatin1(op.name));
    for (const QString &name : table)
        EXPECT_TRUE(walked.contains(name)) << "no walk row for " << name.toStdString();
    for (const QString &name : walked)
        EXPECT_TRUE(table.contains(name))
            << "a walk row names no operation: " << name.toStdString();
}

} // namespace tovu::test
