#pragma once

// The office operations as data. Every operation under /api/pos/<locationId>/ that the office
// screens call is one row of `Operations`: its method, its path, the members it sends in order,
// the family that maps its answer to a result or a failure, and the result it hands back. A few
// routines carry any row out; the named operations of TovuApi and of its operation groups only
// pass their arguments in the order of the row's members.
//
// Internal to the API client: screens call the named operations.

#include "api_records.h"
#include "api_transport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace tovu::office {

// How an operation is sent and how its answer maps to a result or a failure.
enum class Family : quint8 {
    ListRead,   // GET; 200 with a list or the list under `member`; any other status a plain failure
    ObjectRead, // GET; 200 with an object; below 500 ApiRejected (message, else error; code)
    Write,      // POST, PATCH or PUT of a JSON body; any 2xx; below 500 ApiRejected
    Delete,     // DELETE; 200 only; below 500 ApiRejected with the answer's `error` only
    ValuedDelete,  // a Delete whose 200 must carry an object, read for the result
    Upload,        // multipart form POST sent alone; below 500 ApiRejected (`error` only)
    StrictRead,    // GET; 200 with an object, any other status "<word> <status>"
    Bytes,         // GET of a server-built file; 90 s
    Analyst,       // the question to the sales analyst: 200 with a text under `text`
    Reports,       // the reports and schedule group: any 2xx; message, else error; no code
    SalesInvoices, // the sales-invoice group: any 2xx; `error` only; no code
    Transfers,     // the transfer group: as the sales-invoice group
};

// What an operation hands back, read from the answer object.
enum class Result : quint8 {
    Whole,        // the answer object
    Object,       // the object under `member` (missing: type error)
    List,         // the list under `member`; absent or null give an empty list
    RequiredList, // the list under `member` (missing: type error)
    Text,         // the text under `member` (missing or another kind: type error)
    TextOrNull,   // the text under `member`, or none when it is absent or null
    Texts,        // the list of texts under `member`
    Nothing,      // nothing (the answer is dropped)
    FloorImage,   // `image` (text), `width` and `height` (whole numbers, 0 when absent or null)
};

enum class Client : quint8 {
    Shared, // the shared client: version header, bearer token, a 426 raises the update flag
    Alone,  // a client made for the one request, without either header
};

// One operation. `members` lists what it sends, separated by blanks, in the order written: the
// query of a GET or DELETE, the JSON body of any other method, the form field of an upload.
//   name        the next argument (an absent argument is left out)
//   name=text   a constant text ("query=" sends an empty value)
//   name:=json  a constant JSON value (true, 1)
//   *           the next argument, a JSON object, whose members follow in their order
// Each "{}" in `path` takes the next argument, before the members, as one path segment.
struct Operation
{
    const char *name;
    Family family;
    const char *method;
    const char *path; // after /api/pos/<locationId>/
    const char *members;
    Result result = Result::Whole;
    const char *member = nullptr;
    Client client = Client::Shared;
    int timeoutMs = 6000;
    // The word of a server failure's text where the family uses one; the path when not given.
    const char *word = nullptr;

    std::string_view wordOrPath() const { return word ? word : path; }
};

// The table's own short names for the families, results and clients.
namespace table {
using enum Family;
using enum Result;
using enum Client;

// clang-format off
inline constexpr Operation Operations[] = {
    // Products
    {"products", ListRead, "GET", "products", "userId type", List, "products"},
    {"createProduct", Write, "POST", "products", "userId *", Object, "product"},
    {"updateProduct", Write, "PATCH", "products", "userId *", Object, "product"},
    {"deleteProduct", ValuedDelete, "DELETE", "products", "id userId"},
    {"uploadProductImage", Upload, "POST", "products/image", "userId", TextOrNull, "image", Alone, 6000, "product image"},
    {"generateBarcode", Write, "POST", "products/barcode", "userId productId", Text, "barcode"},
    // Categories: every call answers with the whole tree
    {"categories", StrictRead, "GET", "categories", "userId"},
    {"createCategory", Write, "POST", "categories", "userId name color parentId"},
    {"updateCategories", Write, "PATCH", "categories", "userId *"},
    {"deleteCategory", ValuedDelete, "DELETE", "categories", "id userId"},
    {"uploadCategoryImage", Upload, "POST", "categories/{}/image", "userId", TextOrNull, "image", Alone, 6000, "category image"},
    {"clearCategoryImage", Delete, "DELETE", "categories/{}/image", "userId", Nothing},
    // Modifier groups, size scales, ingredients
    {"modifierGroups", ListRead, "GET", "modifier-groups", "userId", List, "modifierGroups"},
    {"createModifierGroup", Write, "POST", "modifier-groups", "userId *", Object, "modifierGroup"},
    {"updateModifierGroup", Write, "PATCH", "modifier-groups", "userId *", Object, "modifierGroup"},
    {"deleteModifierGroup", ValuedDelete, "DELETE", "modifier-groups", "id userId"},
    {"sizeScales", ListRead, "GET", "size-scales", "userId", List, "scales"},
    {"saveSizeScale", Write, "POST", "size-scales", "userId *", Object, "scale"},
    {"deleteSizeScale", Delete, "DELETE", "size-scales", "id userId", Nothing},
    {"ingredients", ListRead, "GET", "ingredients", "userId", List, "items"},
    {"createIngredient", Write, "POST", "ingredients", "userId *", Object, "item"},
    {"updateIngredient", Write, "PATCH", "ingredients", "userId *", Object, "item"},
    {"deleteIngredient", Delete, "DELETE", "ingredients", "id userId", Nothing},
    // Quick menus (every call answers with the whole set), price lists, promotions, discounts
    {"quickMenus", ListRead, "GET", "quick-menus", "userId", List, "quickMenus"},
    {"createQuickMenu", Write, "POST", "quick-menus", "userId name", RequiredList, "quickMenus"},
    {"updateQuickMenus", Write, "PATCH", "quick-menus", "userId *", RequiredList, "quickMenus"},
    {"deleteQuickMenu", ValuedDelete, "DELETE", "quick-menus", "id userId", RequiredList, "quickMenus"},
    {"priceLists", ListRead, "GET", "price-lists", "userId", List, "priceLists"},
    {"savePriceList", Write, "POST", "price-lists", "userId *", Text, "id"},
    {"deletePriceList", Delete, "DELETE", "price-lists", "id userId", Nothing},
    {"promotions", ListRead, "GET", "promotions", "userId", List, "promotions"},
    {"savePromotion", Write, "POST", "promotions", "userId *", Object, "promotion"},
    {"deletePromotion", Delete, "DELETE", "promotions", "id userId", Nothing},
    {"discountPresets", ListRead, "GET", "discount-presets", "userId", List, "discounts"},
    {"saveDiscountPreset", Write, "POST", "discount-presets", "userId *", Nothing},
    {"deleteDiscountPreset", Delete, "DELETE", "discount-presets", "id userId", Nothing},
    {"assortment", StrictRead, "GET", "assortment", "userId"},
    {"saveAssortment", Write, "PUT", "assortment", "userId productIds", Texts, "productIds"},

    // Reports and schedule group
    {"cashFlow", Reports, "GET", "cash-flow", "userId locale period from to"},
    {"reviewsReport", Reports, "GET", "reviews", "userId period from to"},
    {"officeDashboard", Reports, "GET", "dashboard", "userId period locale"},
    {"kitchenPlan", Reports, "GET", "kitchen-plan", "userId locale date"},
    {"setKitchenPlanPortions", Reports, "POST", "kitchen-plan", "userId date productId portions"},
    {"clearKitchenPlanPortions", Reports, "DELETE", "kitchen-plan", "userId date productId", Nothing},
    {"notificationsFeed", Reports, "GET", "notifications", "userId locale"},
    {"salesForecast", Reports, "GET", "sales-forecast", "userId"},
    {"schedule", Reports, "GET", "schedule", "userId from to"},
    {"createScheduleShift", Reports, "POST", "schedule", "userId staffId startAt endAt note"},
    {"updateScheduleShift", Reports, "PATCH", "schedule", "userId id startAt endAt note", Whole, nullptr, Alone},
    {"deleteScheduleShift", Reports, "DELETE", "schedule", "userId id", Nothing, nullptr, Alone},

    // Sales invoices and buyers group
    {"salesInvoices", SalesInvoices, "GET", "sales-invoices", "userId", List, "invoices", Shared, 8000},
    {"salesInvoiceForm", SalesInvoices, "GET", "sales-invoices", "userId view=form", Whole, nullptr, Shared, 8000},
    {"salesInvoiceDetail", SalesInvoices, "GET", "sales-invoices", "userId id", Object, "invoice", Shared, 8000},
    {"createSalesInvoice", SalesInvoices, "POST", "sales-invoices", "userId buyerId date lines note", Whole, nullptr, Alone, 8000},
    {"editSalesInvoice", SalesInvoices, "PATCH", "sales-invoices", "userId id action=edit buyerId date note lines", Object, "invoice", Alone, 8000},
    {"cancelSalesInvoice", SalesInvoices, "PATCH", "sales-invoices", "userId id action=cancel", Nothing, nullptr, Alone, 8000},
    {"returnSalesInvoice", SalesInvoices, "PATCH", "sales-invoices", "userId id action=return lines", Object, "invoice", Alone, 8000},
    {"buyers", SalesInvoices, "GET", "buyers", "userId", List, "buyers", Shared, 8000},
    {"createBuyer", SalesInvoices, "POST", "buyers", "userId *", Nothing, nullptr, Alone, 8000},
    {"updateBuyer", SalesInvoices, "PATCH", "buyers", "userId id *", Nothing, nullptr, Alone, 8000},
    {"deleteBuyer", SalesInvoices, "DELETE", "buyers", "userId id", Nothing, nullptr, Shared, 8000},

    // Transfers group
    {"transfers", Transfers, "GET", "transfers", "userId"},
    {"transferItems", Transfers, "GET", "transfers", "userId view=form", List, "items"},
    {"transferDetail", Transfers, "GET", "transfers", "userId id", Object, "transfer"},
    {"sendTransfer", Transfers, "POST", "transfers", "userId toLocationId lines note", Whole, nullptr, Alone},
    {"receiveTransfer", Transfers, "PATCH", "transfers", "userId id action=receive lines", Whole, nullptr, Alone},
    {"cancelTransfer", Transfers, "PATCH", "transfers", "userId id action=cancel", Whole, nullptr, Alone},

    // Stock and movements
    {"stockBalances", ListRead, "GET", "stock", "userId", List, "items"},
    {"stockExpiry", ListRead, "GET", "stock/expiry", "userId days", List, "lots"},
    {"stockMovements", ObjectRead, "GET", "stock/movements", "userId productId from to"},
    {"postStockMovement", Write, "POST", "stock", "userId action=movement productId type quantity costPerUnit note expiresAt"},
    {"postProduction", Write, "POST", "stock", "userId action=production productId quantity"},
    // Stock counts
    {"stockCounts", ListRead, "GET", "stock-counts", "userId", List, "stockCounts"},
    {"stockCountDetail", ObjectRead, "GET", "stock-counts", "id userId", Object, "stockCount"},
    {"startStockCount", Write, "POST", "stock-counts", "userId", Text, "id"},
    {"saveStockCountLines", Write, "PATCH", "stock-counts", "userId id lines"},
    {"completeStockCount", Write, "PATCH", "stock-counts", "userId id lines complete:=true"},
    {"reopenStockCount", Write, "PATCH", "stock-counts", "userId id action=reopen"},
    {"cancelStockCount", Delete, "DELETE", "stock-counts", "id userId", Nothing},
    // Suppliers and purchase orders
    {"suppliers", ListRead, "GET", "suppliers", "userId", List, "suppliers"},
    {"createSupplier", Write, "POST", "suppliers", "userId *", Object, "supplier"},
    {"updateSupplier", Write, "PATCH", "suppliers", "id userId *", Object, "supplier"},
    {"deleteSupplier", Delete, "DELETE", "suppliers", "id userId", Nothing},
    {"purchaseOrders", ListRead, "GET", "purchase-orders", "userId", List, "purchaseOrders"},
    {"purchaseOrderDetail", ObjectRead, "GET", "purchase-orders", "id userId", Object, "purchaseOrder"},
    {"createPurchaseOrder", Write, "POST", "purchase-orders", "userId *", Text, "id"},
    {"markPurchaseOrderOrdered", Write, "PATCH", "purchase-orders", "userId id action=order"},
    {"updatePurchaseOrderInvoice", Write, "PATCH", "purchase-orders", "userId id action=invoice invoiceNumber invoiceDate"},
    {"receivePurchaseOrder", Write, "PATCH", "purchase-orders", "userId id action=receive lines invoiceNumber invoiceDate"},
    {"cancelPurchaseOrder", Write, "PATCH", "purchase-orders", "userId id action=cancel"},
    // Forecast and returns
    {"forecast", ObjectRead, "GET", "forecast", "userId"},
    {"createReturn", Write, "POST", "returns", "*"},

    // Staff, positions and payroll
    {"staffRoster", ObjectRead, "GET", "staff", "userId"},
    {"createStaff", Write, "POST", "staff", "userId *", Object, "staff"},
    {"updateStaff", Write, "PATCH", "staff", "userId *", Object, "staff"},
    {"positionsData", ObjectRead, "GET", "positions", "userId"},
    {"createPosition", Write, "POST", "positions", "userId *", Object, "position"},
    {"updatePosition", Write, "PATCH", "positions", "userId *", Object, "position"},
    {"deletePosition", Delete, "DELETE", "positions", "id userId", Nothing},
    {"payroll", ObjectRead, "GET", "payroll", "userId month"},
    {"createPayrollEntry", Write, "POST", "payroll", "userId employeeId kind amount periodMonth note fromCash", Object, "entry"},
    {"deletePayrollEntry", Delete, "DELETE", "payroll", "id userId", Nothing},
    // Messages
    {"officeMessages", ObjectRead, "GET", "messages/office", "userId"},
    {"sendOfficeMessage", Write, "POST", "messages/office", "userId title body important locationId"},
    {"deleteOfficeMessage", Delete, "DELETE", "messages/office", "id userId", Nothing},
    {"fetchMessages", ListRead, "GET", "messages", "userId", List, "messages"},
    {"markMessagesRead", Write, "POST", "messages/read", "userId ids"},
    // Expenses, accountant export, audit log
    {"expenses", ListRead, "GET", "expenses", "userId", List, "expenses"},
    {"createExpense", Write, "POST", "expenses", "userId *", Object, "expense"},
    {"updateExpense", Write, "PATCH", "expenses", "userId *", Object, "expense"},
    {"deleteExpense", Delete, "DELETE", "expenses", "id userId", Nothing},
    {"accountantExportMeta", ObjectRead, "GET", "accountant-export", "userId meta=1"},
    {"accountantExport", Bytes, "GET", "accountant-export", "userId from to location format sheet", Whole, nullptr, Shared, 90000},
    {"auditLog", ObjectRead, "GET", "audit-log", "userId page from to"},
    // Reports, shifts, sales analyst, customers
    {"reports", ObjectRead, "GET", "reports", "userId from to"},
    {"reportsXlsx", Bytes, "GET", "reports/export", "userId from to locale", Whole, nullptr, Shared, 90000},
    {"closeDay", Write, "POST", "shift-acceptance", "userId action=close_day businessDate"},
    {"acceptShift", Write, "POST", "shift-acceptance", "userId action=accept shiftId recountedCash"},
    {"aiAsk", Analyst, "POST", "ai", "userId periodDays locale question history", Text, "text", Shared, 180000},
    {"fetchCustomers", ObjectRead, "GET", "customers", "userId query="},

    // Locations and organisation settings
    {"locationsList", ListRead, "GET", "locations", "userId", List, "locations"},
    {"locationCapabilities", ObjectRead, "GET", "locations", "id userId", Object, "location"},
    {"createLocation", Write, "POST", "locations", "userId *", Object, "location"},
    {"renameLocation", Write, "PATCH", "locations", "userId *", Object, "location"},
    {"saveLocationCapabilities", Write, "PATCH", "locations", "userId id capabilities", Object, "location"},
    {"deleteLocation", Delete, "DELETE", "locations", "id userId", Nothing},
    {"orgSettings", ObjectRead, "GET", "settings", "userId"},
    {"saveOrgSettings", Write, "POST", "settings", "userId *"},
    // Payment types: one path, one verb, told apart by their members
    {"paymentMethods", ListRead, "GET", "payment-methods", "userId", List, "methods"},
    {"addPaymentMethod", Write, "POST", "payment-methods", "userId label"},
    {"editPaymentMethod", Write, "POST", "payment-methods", "userId id label active"},
    {"reorderPaymentMethods", Write, "POST", "payment-methods", "userId order"},
    {"deletePaymentMethod", Delete, "DELETE", "payment-methods", "id userId", Nothing},
    // Receipt and pickup board
    {"receiptSettings", ObjectRead, "GET", "receipt", "userId"},
    {"saveReceiptSettings", Write, "POST", "receipt", "userId *"},
    {"uploadReceiptLogo", Upload, "POST", "receipt/logo", "userId", Text, "url", Alone, 30000},
    {"boardSettings", ObjectRead, "GET", "board", "userId id"},
    {"saveBoardSettings", Write, "POST", "board", "userId id settings rotate"},
    {"uploadBoardSound", Upload, "POST", "board/sound", "userId", Text, "url", Alone, 30000},
    // Kitchen stations, floor plan, cover
    {"saveKitchenStation", Write, "POST", "kitchen-stations", "userId id name printerIp printerPort windowsPrinter duplicatePrinterIp duplicatePrinterPort backupPrinterIp backupPrinterPort combinedTicket"},
    {"deleteKitchenStation", Delete, "DELETE", "kitchen-stations", "id userId", Nothing},
    {"reorderKitchenStations", Write, "POST", "kitchen-stations", "userId order"},
    {"saveFloor", Write, "PUT", "floor", "userId tables deletedTableIds objects"},
    {"uploadFloorImage", Upload, "POST", "floor-image", "userId", FloorImage, nullptr, Alone, 30000},
    {"uploadCover", Upload, "POST", "cover", "userId", TextOrNull, "loginCoverImage", Alone, 6000},
    {"clearCover", Delete, "DELETE", "cover", "userId", Nothing},
    // Aggregators, waiter debts, waitlist (the waitlist carries no acting user)
    {"aggregators", ObjectRead, "GET", "aggregators", "userId"},
    {"saveAggregator", Write, "POST", "aggregators", "userId id preset label commissionPercent active"},
    {"deleteAggregator", Delete, "DELETE", "aggregators", "id userId", Nothing},
    {"fetchWaiterDebts", ListRead, "GET", "waiter-debts", "userId", List, "debts"},
    {"settleWaiterDebt", Write, "POST", "waiter-debts/{}/settle", "userId"},
    {"fetchWaitlist", ListRead, "GET", "waitlist", "", List, "entries"},
    {"addToWaitlist", Write, "POST", "waitlist", "guestName guestPhone guests note"},
    {"setWaitlistStatus", Write, "PATCH", "waitlist/{}", "status"},
};
// clang-format on
} // namespace table

using table::Operations;

// The row named `name`; a name that no row has does not compile.
consteval const Operation &op(std::string_view name)
{
    for (const Operation &o : Operations)
        if (std::string_view(o.name) == name)
            return o;
    throw "no office operation of this name";
}

consteval bool namesAreUnique()
{
    constexpr size_t n = std::size(Operations);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (std::string_view(Operations[i].name) == std::string_view(Operations[j].name))
                return false;
    return true;
}
static_assert(namesAreUnique(), "two office operations share a name");

// One argument of an operation, filling the next member or path segment of its row.
class Arg
{
public:
    Arg(const QString &text);
    // An instant as a UTC time stamp: 2026-03-07T09:00:00.000Z.
    Arg(const QDateTime &instant);
    Arg(int number);
    Arg(qint64 number);
    Arg(double number);
    Arg(bool flag);
    Arg(boost::json::value value);
    Arg(boost::json::object value);
    Arg(boost::json::array value);
    Arg(const QStringList &texts); // a JSON list of texts
    // An absent value is left out.
    template<typename T>
    Arg(const std::optional<T> &value)
        : Arg(value ? Arg(*value) : omitted())
    {}
    // A string literal would silently become a bool.
    Arg(const char *) = delete;

    static Arg omitted();
    static Arg null();
    // The members of an editor's object, written in their order where the row says `*`.
    static Arg fields(boost::json::object fields);

    bool isOmitted() const { return m_kind == Kind::Omitted; }
    bool isFields() const { return m_kind == Kind::Fields; }
    const boost::json::value &json() const;

private:
    enum class Kind { Value, Omitted, Fields, Invalid };
    Arg() = default;

    Kind m_kind = Kind::Value;
    boost::json::value m_value;
};

// The text, or JSON null when it is absent.
Arg orNull(const std::optional<QString> &text);
// The text, or JSON null when it is absent or empty.
Arg orNullWhenEmpty(const std::optional<QString> &text);

using Args = std::vector<Arg>;

// Carries out a row (any family but Upload and Bytes) for the location. The result is the JSON
// form of the row's result: an object, a list, a text, a list of texts, or null for none.
// `headers` go with a Write row's request (an idempotency key, say).
QCoro::Task<boost::json::value> call(QString locationId,
                                     const Operation &operation,
                                     Args args,
                                     QList<std::pair<QByteArray, QByteArray>> headers = {});
// A Bytes row: the answer body exactly as sent.
QCoro::Task<QByteArray> callBytes(QString locationId, const Operation &operation, Args args);
// An Upload row. `pathArgs` fill the row's "{}" segments.
QCoro::Task<boost::json::value> callUpload(QString locationId,
                                           const Operation &operation,
                                           Args pathArgs,
                                           QString userId,
                                           QString fileName,
                                           QByteArray content);

// The request line a row makes from its arguments: the path after the server base with its
// query, and the body of a method other than GET and DELETE.
struct Request
{
    QString path;     // with the query
    QString pathOnly; // without it
    std::optional<boost::json::object> body;
};
Request request(const QString &locationId, const Operation &operation, const Args &args);

// The typed results of the named operations.
QCoro::Task<boost::json::object> asObject(QCoro::Task<boost::json::value> result);
QCoro::Task<boost::json::array> asList(QCoro::Task<boost::json::value> result);
QCoro::Task<QString> asText(QCoro::Task<boost::json::value> result);
QCoro::Task<std::optional<QString>> asTextOrNull(QCoro::Task<boost::json::value> result);
QCoro::Task<QStringList> asTexts(QCoro::Task<boost::json::value> result);
QCoro::Task<void> asNothing(QCoro::Task<boost::json::value> result);
QCoro::Task<CategoriesResult> asCategories(QCoro::Task<boost::json::value> result);
QCoro::Task<AssortmentResult> asAssortment(QCoro::Task<boost::json::value> result);

} // namespace tovu::office
