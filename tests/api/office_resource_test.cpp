// The office resource against the in-process stand-in: each plain kind of record listed, created,
// saved and removed through its rows, and the failures of each row mapped as its family says.

#include "api/office_api_test_support.h"

#include "office_resource.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::array;
using boost::json::object;
using standin::Fault;

namespace {

class OfficeResourceTest : public ApiFixture
{
protected:
    TovuApi api{QStringLiteral("loc-1")};

    // The result points into `list`, or is null when no record has that id. The array must outlive
    // the pointer, so the tests keep each list in a named local before dereferencing what comes
    // back.
    static const object *byId(const array &list, const QString &id)
    {
        for (const auto &v : list)
            if (json::optionalString(v.as_object(), "id") == id)
                return &v.as_object();
        return nullptr;
    }
};

// `path` serves twice: as the trace label of a failing kind and as the last path segment of the
// expected delete URL.
struct KindCase
{
    const char *path;
    OfficeResource::Rows rows;
};

const KindCase Kinds[] = {
    {"products", OfficeResource::rowsOf("products")},
    {"modifier-groups", OfficeResource::rowsOf("modifier-groups")},
    {"size-scales", OfficeResource::rowsOf("size-scales")}, // one POST saves new and edited
    {"ingredients", OfficeResource::rowsOf("ingredients")},
    {"price-lists", OfficeResource::rowsOf("price-lists")}, // a save answers with the id only
    {"promotions", OfficeResource::rowsOf("promotions")},
    {"suppliers", OfficeResource::rowsOf("suppliers")}, // its update names the id first
    {"expenses", OfficeResource::rowsOf("expenses")},
};

} // namespace

// One sequence runs over all the kinds, so a row that names a wrong path, method or answer shape
// fails under its own trace label.
TEST_F(OfficeResourceTest, EachPlainKindListsCreatesSavesAndRemoves)
{
    for (const KindCase &k : Kinds) {
        SCOPED_TRACE(k.path);
        const OfficeResource resource(api, k.rows);

        // The object has no id, so this save has to create. Its answer is used for the id alone,
        // and the name is checked in the list, because a price list's save gives back nothing
        // more.
        const object created = await(resource.save(obj(R"({"name":"Проба"})"), U));
        // A missing id becomes an empty string, which the assertion below catches before it could
        // be searched for or deleted.
        const QString id = json::optionalString(created, "id").value_or(QString());
        ASSERT_FALSE(id.isEmpty());
        const array list = await(resource.list(U));
        const object *listed = byId(list, id);
        ASSERT_TRUE(listed);
        EXPECT_EQ(json::optionalString(*listed, "name"), qs("Проба"));

        // The same `save` with an id in the object has to edit the existing record. The second
        // list must show the new name under the old id.
        object edit{{"id", json::jstr(id)}, {"name", "Проба 2"}};
        await(resource.save(edit, U));
        // A save carries the acting user in its body, while the delete further down carries it in
        // the query.
        EXPECT_EQ(lastBody().at("userId"), boost::json::value("u-owner"));
        const array afterEdit = await(resource.list(U));
        ASSERT_TRUE(byId(afterEdit, id));
        EXPECT_EQ(json::optionalString(*byId(afterEdit, id), "name"), qs("Проба 2"));

        await(resource.remove(id, U));
        // The whole raw path is compared, so the order of the parameters counts too: id first,
        // then userId. It is read before the next list call, which would send a request of its
        // own.
        EXPECT_EQ(lastRequest().rawPath,
                  QByteArray("/api/pos/loc-1/") + k.path + "?id=" + id.toUtf8()
                      + "&userId=u-owner");
        // The temporary array lives to the end of this statement, which is enough for a null
        // check.
        EXPECT_FALSE(byId(await(resource.list(U)), id));
        expectOutcome(outcomeOf(resource.remove(id, U)),
                      {Kind::Rejected, nullptr, 404, "Запись не найдена"},
                      "removing twice");
    }
}

TEST_F(OfficeResourceTest, AFailureMapsAsTheRowsFamilySays)
{
    // Two rows are needed because their deletes differ: a supplier's delete is judged by the
    // status and the error, a product's must also answer with an object.
    const OfficeResource suppliers(api, OfficeResource::rowsOf("suppliers"));
    const OfficeResource products(api, OfficeResource::rowsOf("products"));
    const object fields = obj(R"({"id":"sup-1","name":"x"})");
    // Method, path, status and body describe the fault, `call` sends the request that meets it,
    // and `expect` is the mapped result. The lambdas hold references to the locals above, which
    // outlive the loop.
    const struct
    {
        const char *label;
        const char *method;
        const char *path;
        int status;
        const char *body;
        std::function<Outcome()> call;
        Expect expect;
    } cases[] = {
        {"a list read refused is a plain failure",
         "GET",
         "/api/pos/loc-1/suppliers",
         403,
         R"({"error":"Нет доступа"})",
         [&] { return outcomeOf(suppliers.list(U)); },
         {Kind::Plain,
          nullptr,
          0,
          nullptr,
          nullptr,
          "/api/pos/loc-1/suppliers?userId=u-owner 403"}},
        {"a list read answered 200 without its member is empty",
         "GET",
         "/api/pos/loc-1/suppliers",
         200,
         R"({"other":[]})",
         [&] { return outcomeOf(suppliers.list(U)); },
         {Kind::Ok, "[]"}},
        {"a refused write carries the message and the code",
         "PATCH",
         "/api/pos/loc-1/suppliers",
         422,
         R"({"message":"Имя занято","error":"dup","code":"taken"})",
         [&] { return outcomeOf(suppliers.update(fields, U)); },
         {Kind::Rejected, nullptr, 422, "Имя занято", "taken"}},
        {"a write's server error is a plain failure with the path",
         "POST",
         "/api/pos/loc-1/suppliers",
         502,
         "",
         [&] { return outcomeOf(suppliers.create(obj(R"({"name":"x"})"), U)); },
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/pos/loc-1/suppliers 502"}},
        {"a refused delete reads the error only",
         "DELETE",
         "/api/pos/loc-1/suppliers",
         409,
         R"({"message":"m","error":"Есть заказы","code":"c"})",
         [&] { return outcomeOf(suppliers.remove(qs("sup-1"), U)); },
         {Kind::Rejected, nullptr, 409, "Есть заказы"}},
        {"a delete answered 204 is refused",
         "DELETE",
         "/api/pos/loc-1/suppliers",
         204,
         "",
         [&] { return outcomeOf(suppliers.remove(qs("sup-1"), U)); },
         {Kind::Rejected, nullptr, 204}},
        {"a valued delete answered 200 without an object is refused",
         "DELETE",
         "/api/pos/loc-1/products",
         200,
         "",
         [&] { return outcomeOf(products.remove(qs("p-tea"), U)); },
         {Kind::Rejected, nullptr, 200}},
    };
    for (const auto &c : cases) {
        // The fault is set before the call and given without a query string, though the list and
        // delete requests carry one. With `times` at 1 it is spent on that request and cannot leak
        // into the next case.
        server.http().setFault(QString::fromLatin1(c.method),
                               QString::fromLatin1(c.path),
                               Fault{.status = c.status, .body = QByteArray(c.body), .times = 1});
        expectOutcome(c.call(), c.expect, c.label);
    }
}
