// The office calls of TovuApi. Each passes its arguments in the order of its row's members
// (api_office_ops.h); the rows say what is sent where and how the answer is read.

#include "api_office.h"

#include "api.h"
#include "api_menu.h"
#include "api_office_ops.h"
#include "stock_movement_once.h"

namespace tovu {

using namespace office;
using boost::json::array;
using boost::json::object;

namespace {

// Turns the mixin pointer back into the TovuApi it belongs to, because the location id lives there
// and not in OfficeCalls. The static_cast has no run-time check: it rests on each OfficeCalls
// object being the base part of a TovuApi. Calling these methods on a bare OfficeCalls would be
// undefined behaviour.
QString loc(const OfficeCalls *calls)
{
    return static_cast<const TovuApi *>(calls)->locationId();
}

// Reads an upload answer that holds three values rather than one text. It is a coroutine taking
// the task by value, so the pending call lives in this coroutine's own frame until the answer
// arrives. A failure in the call or in the reading reaches the caller when it awaits the returned
// task.
QCoro::Task<FloorImageUpload> asFloorImage(QCoro::Task<boost::json::value> result)
{
    // The object is kept as a local of its own, since the awaited value is a temporary that is
    // gone after this statement while the three reads below still need its members.
    const object answer = (co_await std::move(result)).as_object();
    // All three members are required: at() throws on a missing key, and as_string() and as_int64()
    // throw on a value of another kind. The sizes must therefore be JSON integers. A width of 800
    // is read as 800, whereas 800.0 parses as a double and raises an error instead of being
    // converted.
    co_return FloorImageUpload{json::qstr(answer.at("image").as_string()),
                               answer.at("width").as_int64(),
                               answer.at("height").as_int64()};
}

} // namespace

// ---- Products ----

QCoro::Task<array> OfficeCalls::products(QString userId, std::optional<QString> type) const
{
    // The list is positional: user first, then type, in the row's order. An empty type still takes
    // its place in the list as an empty optional. Most arguments here are texts, so two swapped
    // ones would compile and go out under each other's names.
    return asList(call(loc(this), op("products"), {userId, type}));
}

// The user id comes first in the list although it is the last parameter. The form's members travel
// as one Arg::fields argument, so a new form field needs no change here.
QCoro::Task<object> OfficeCalls::createProduct(object fields, QString userId) const
{
    return asObject(call(loc(this), op("createProduct"), {userId, Arg::fields(fields)}));
}

// There is no id parameter: whatever tells the server which product to change has to be inside
// `fields` already.
QCoro::Task<object> OfficeCalls::updateProduct(object fields, QString userId) const
{
    return asObject(call(loc(this), op("updateProduct"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::deleteProduct(QString id, QString userId) const
{
    // Here the id leads and the user follows, the reverse of calls such as generateBarcode. The
    // order is that of the row's members, so check the row before copying a list from one call to
    // another.
    return asObject(call(loc(this), op("deleteProduct"), {id, userId}));
}

QCoro::Task<std::optional<QString>> OfficeCalls::uploadProductImage(QByteArray bytes,
                                                                    QString fileName,
                                                                    QString userId) const
{
    // Uploads go through callUpload, which takes the user id, file name and bytes as separate
    // parameters after the argument list. The list is empty because this call has no argument
    // beyond those. asTextOrNull matches the optional result, so a caller has to handle an upload
    // that gives no text.
    return asTextOrNull(
        callUpload(loc(this), op("uploadProductImage"), {}, userId, fileName, bytes));
}

QCoro::Task<QString> OfficeCalls::generateBarcode(QString productId, QString userId) const
{
    return asText(call(loc(this), op("generateBarcode"), {userId, productId}));
}

// ---- Categories ----

QCoro::Task<CategoriesResult> OfficeCalls::categories(QString userId) const
{
    // Reading and the three changes below share asCategories, so a create, update or delete hands
    // back the same CategoriesResult as a fresh read. A caller can show that result without asking
    // again.
    return asCategories(call(loc(this), op("categories"), {userId}));
}

QCoro::Task<CategoriesResult> OfficeCalls::createCategory(QString name,
                                                          std::optional<QString> color,
                                                          std::optional<QString> parentId,
                                                          QString userId) const
{
    // orNull wraps both optionals, unlike the bare optional type in products. A category without a
    // parent, for instance, is passed as {userId, name, orNull(color), orNull(parentId)} with four
    // places filled, so parentId can't slide into the place of color.
    return asCategories(
        call(loc(this), op("createCategory"), {userId, name, orNull(color), orNull(parentId)}));
}

QCoro::Task<CategoriesResult> OfficeCalls::updateCategories(object changes, QString userId) const
{
    // The changes go as one set of fields with no category id of their own, so the object itself
    // must say which categories it concerns.
    return asCategories(call(loc(this), op("updateCategories"), {userId, Arg::fields(changes)}));
}

QCoro::Task<CategoriesResult> OfficeCalls::deleteCategory(QString id, QString userId) const
{
    return asCategories(call(loc(this), op("deleteCategory"), {id, userId}));
}

QCoro::Task<std::optional<QString>> OfficeCalls::uploadCategoryImage(QString id,
                                                                     QByteArray bytes,
                                                                     QString fileName,
                                                                     QString userId) const
{
    // The category id is the one entry of the argument list. The user id stays out of it because
    // callUpload takes that separately; adding it to the list as well would give the row one
    // argument too many.
    return asTextOrNull(
        callUpload(loc(this), op("uploadCategoryImage"), {id}, userId, fileName, bytes));
}

QCoro::Task<void> OfficeCalls::clearCategoryImage(QString id, QString userId) const
{
    // asNothing yields a task without a value: awaiting it tells the caller that the call ended,
    // or raises its error, and the new state has to be read with another call.
    return asNothing(call(loc(this), op("clearCategoryImage"), {id, userId}));
}

// ---- Modifier groups, size scales, ingredients ----

QCoro::Task<array> OfficeCalls::modifierGroups(QString userId) const
{
    return asList(call(loc(this), op("modifierGroups"), {userId}));
}

QCoro::Task<object> OfficeCalls::createModifierGroup(object fields, QString userId) const
{
    return asObject(call(loc(this), op("createModifierGroup"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::updateModifierGroup(object fields, QString userId) const
{
    return asObject(call(loc(this), op("updateModifierGroup"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::deleteModifierGroup(QString id, QString userId) const
{
    return asObject(call(loc(this), op("deleteModifierGroup"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::sizeScales(QString userId) const
{
    return asList(call(loc(this), op("sizeScales"), {userId}));
}

QCoro::Task<object> OfficeCalls::saveSizeScale(object fields, QString userId) const
{
    // One call covers both a new scale and a changed one, as there is no separate create or update
    // for size scales. What distinguishes the two has to be in `fields`.
    return asObject(call(loc(this), op("saveSizeScale"), {userId, Arg::fields(fields)}));
}

QCoro::Task<void> OfficeCalls::deleteSizeScale(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteSizeScale"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::ingredients(QString userId) const
{
    return asList(call(loc(this), op("ingredients"), {userId}));
}

QCoro::Task<object> OfficeCalls::createIngredient(object fields, QString userId) const
{
    return asObject(call(loc(this), op("createIngredient"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::updateIngredient(object fields, QString userId) const
{
    return asObject(call(loc(this), op("updateIngredient"), {userId, Arg::fields(fields)}));
}

QCoro::Task<void> OfficeCalls::deleteIngredient(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteIngredient"), {id, userId}));
}

// ---- Quick menus, price lists, promotions, discount presets, assortment ----

QCoro::Task<array> OfficeCalls::quickMenus(QString userId) const
{
    return asList(call(loc(this), op("quickMenus"), {userId}));
}

QCoro::Task<array> OfficeCalls::createQuickMenu(QString name, QString userId) const
{
    // Like the update and delete below, this returns an array read by asList, the same shape as
    // quickMenus, so the caller gets a list back and not just the created menu.
    return asList(call(loc(this), op("createQuickMenu"), {userId, name}));
}

QCoro::Task<array> OfficeCalls::updateQuickMenus(object changes, QString userId) const
{
    return asList(call(loc(this), op("updateQuickMenus"), {userId, Arg::fields(changes)}));
}

QCoro::Task<array> OfficeCalls::deleteQuickMenu(QString id, QString userId) const
{
    return asList(call(loc(this), op("deleteQuickMenu"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::priceLists(QString userId) const
{
    return asList(call(loc(this), op("priceLists"), {userId}));
}

QCoro::Task<QString> OfficeCalls::savePriceList(object fields, QString userId) const
{
    // The answer is read as a single text, not as an object like savePromotion's. The reader has
    // to agree with the declared return type, so changing one means changing the other.
    return asText(call(loc(this), op("savePriceList"), {userId, Arg::fields(fields)}));
}

QCoro::Task<void> OfficeCalls::deletePriceList(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deletePriceList"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::promotions(QString userId) const
{
    return asList(call(loc(this), op("promotions"), {userId}));
}

QCoro::Task<object> OfficeCalls::savePromotion(object fields, QString userId) const
{
    return asObject(call(loc(this), op("savePromotion"), {userId, Arg::fields(fields)}));
}

QCoro::Task<void> OfficeCalls::deletePromotion(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deletePromotion"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::discountPresets(QString userId) const
{
    return asList(call(loc(this), op("discountPresets"), {userId}));
}

QCoro::Task<void> OfficeCalls::saveDiscountPreset(object fields, QString userId) const
{
    // Saving a preset gives back no record, so a caller that needs the stored form has to fetch
    // discountPresets afterwards.
    return asNothing(call(loc(this), op("saveDiscountPreset"), {userId, Arg::fields(fields)}));
}

QCoro::Task<void> OfficeCalls::deleteDiscountPreset(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteDiscountPreset"), {id, userId}));
}

QCoro::Task<AssortmentResult> OfficeCalls::assortment(QString userId) const
{
    return asAssortment(call(loc(this), op("assortment"), {userId}));
}

QCoro::Task<QStringList> OfficeCalls::saveAssortment(QStringList productIds, QString userId) const
{
    // The product ids are passed as one list argument in a single place, whatever their number; an
    // empty list is passed on as such and not turned into an omitted argument here. The result is
    // again a list of texts, so the caller can compare it with what it sent.
    return asTexts(call(loc(this), op("saveAssortment"), {userId, productIds}));
}

// ---- Stock and movements ----

QCoro::Task<array> OfficeCalls::stockBalances(QString userId) const
{
    return asList(call(loc(this), op("stockBalances"), {userId}));
}

QCoro::Task<array> OfficeCalls::stockExpiry(qint64 days, QString userId) const
{
    return asList(call(loc(this), op("stockExpiry"), {userId, days}));
}

QCoro::Task<object> OfficeCalls::stockMovements(QString productId,
                                                std::optional<QDateTime> from,
                                                std::optional<QDateTime> to,
                                                QString userId) const
{
    // A period counts only when both ends are given. With a start of 1 March and no end, period is
    // false and both places are omitted, so the start is dropped as well and no half-open range
    // goes out.
    const bool period = from && to;
    // The ternary evaluates just the chosen branch, so an empty optional is not dereferenced.
    // Omitted ends still fill their places, which keeps the list at four entries as the row
    // expects.
    return asObject(call(loc(this),
                         op("stockMovements"),
                         {userId,
                          productId,
                          period ? Arg(*from) : Arg::omitted(),
                          period ? Arg(*to) : Arg::omitted()}));
}

QCoro::Task<object> OfficeCalls::postStockMovement(QString productId,
                                                   double quantity,
                                                   QString type,
                                                   QString userId,
                                                   std::optional<qint64> costPerUnit,
                                                   std::optional<QString> note,
                                                   std::optional<QString> expiresAt) const
{
    // The order differs from the parameters: type comes before quantity, and the user moves to the
    // front. The last three are passed as optionals, so a cost of 0 stays a given value, distinct
    // from no cost at all.
    return asObject(call(loc(this),
                         op("postStockMovement"),
                         {userId, productId, type, quantity, costPerUnit, note, expiresAt}));
}

// The same posting as OfficeCalls::postStockMovement, with an idempotency key added as a request
// header. It is a free function that takes the location from `api`. The key comes from the caller,
// which has to repeat the same key when it repeats the same posting; a new key marks a new
// movement.
QCoro::Task<object> postStockMovementOnce(const TovuApi &api,
                                          QString idempotencyKey,
                                          QString productId,
                                          double quantity,
                                          QString type,
                                          QString userId,
                                          std::optional<qint64> costPerUnit,
                                          std::optional<QString> expiresAt)
{
    // This variant has no note parameter, yet the row does have a place for one. The empty
    // optional holds the sixth place; without it expiresAt would move into the note's position.
    const std::optional<QString> note;
    // The key is written as UTF-8 bytes just as received. Nothing here checks it or creates one,
    // so a non-empty key, unique to the movement, is the caller's duty.
    QList<std::pair<QByteArray, QByteArray>> headers{
        {QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toUtf8()}};
    // This uses the same row as the method above, with the same seven arguments in the same order.
    // A change to that row's members has to be made in both lists.
    return asObject(call(api.locationId(),
                         op("postStockMovement"),
                         {userId, productId, type, quantity, costPerUnit, note, expiresAt},
                         std::move(headers)));
}

QCoro::Task<object> OfficeCalls::postProduction(QString productId,
                                                double quantity,
                                                QString userId) const
{
    return asObject(call(loc(this), op("postProduction"), {userId, productId, quantity}));
}

// ---- Stock counts ----

QCoro::Task<array> OfficeCalls::stockCounts(QString userId) const
{
    return asList(call(loc(this), op("stockCounts"), {userId}));
}

QCoro::Task<object> OfficeCalls::stockCountDetail(QString id, QString userId) const
{
    // Reading a count puts the id first, while saving, completing and reopening put the user
    // first. Both orders occur within this group, so neither can be assumed for a new call.
    return asObject(call(loc(this), op("stockCountDetail"), {id, userId}));
}

QCoro::Task<QString> OfficeCalls::startStockCount(QString userId) const
{
    return asText(call(loc(this), op("startStockCount"), {userId}));
}

QCoro::Task<object> OfficeCalls::saveStockCountLines(QString id, array lines, QString userId) const
{
    // The lines go as one array argument, after the count's id. completeStockCount takes the same
    // three arguments, and the operation name alone decides whether the count is saved or
    // completed.
    return asObject(call(loc(this), op("saveStockCountLines"), {userId, id, lines}));
}

QCoro::Task<object> OfficeCalls::completeStockCount(QString id, array lines, QString userId) const
{
    // Completing carries the lines too, so the caller hands over the final figures in this call
    // and need not save them separately first.
    return asObject(call(loc(this), op("completeStockCount"), {userId, id, lines}));
}

QCoro::Task<object> OfficeCalls::reopenStockCount(QString id, QString userId) const
{
    return asObject(call(loc(this), op("reopenStockCount"), {userId, id}));
}

QCoro::Task<void> OfficeCalls::cancelStockCount(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("cancelStockCount"), {id, userId}));
}

// ---- Suppliers and purchase orders ----

QCoro::Task<array> OfficeCalls::suppliers(QString userId) const
{
    return asList(call(loc(this), op("suppliers"), {userId}));
}

QCoro::Task<object> OfficeCalls::createSupplier(object fields, QString userId) const
{
    return asObject(call(loc(this), op("createSupplier"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::updateSupplier(QString id, object fields, QString userId) const
{
    // Unlike updateIngredient or updateProduct, the supplier's id is an argument of its own and
    // leads the list, so it need not be repeated in `fields`.
    return asObject(call(loc(this), op("updateSupplier"), {id, userId, Arg::fields(fields)}));
}

QCoro::Task<void> OfficeCalls::deleteSupplier(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteSupplier"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::purchaseOrders(QString userId) const
{
    return asList(call(loc(this), op("purchaseOrders"), {userId}));
}

QCoro::Task<object> OfficeCalls::purchaseOrderDetail(QString id, QString userId) const
{
    return asObject(call(loc(this), op("purchaseOrderDetail"), {id, userId}));
}

QCoro::Task<QString> OfficeCalls::createPurchaseOrder(object fields, QString userId) const
{
    // The answer is a text, whereas purchaseOrderDetail gives the order as an object; a caller
    // wanting the whole order has to make that second call.
    return asText(call(loc(this), op("createPurchaseOrder"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::markPurchaseOrderOrdered(QString id, QString userId) const
{
    return asObject(call(loc(this), op("markPurchaseOrderOrdered"), {userId, id}));
}

QCoro::Task<object> OfficeCalls::updatePurchaseOrderInvoice(QString id,
                                                            QString invoiceNumber,
                                                            QString invoiceDate,
                                                            QString userId) const
{
    // Number and date are both plain texts side by side, so the compiler won't notice a swap.
    // Neither is checked or reformatted here; the date goes out in whatever form the caller wrote
    // it.
    return asObject(call(
        loc(this), op("updatePurchaseOrderInvoice"), {userId, id, invoiceNumber, invoiceDate}));
}

QCoro::Task<object> OfficeCalls::receivePurchaseOrder(
    QString id, array lines, QString invoiceNumber, QString invoiceDate, QString userId) const
{
    // The received lines stand between the order's id and the invoice data. Both invoice texts are
    // plain QStrings, so a delivery without an invoice is passed as empty texts, not as omitted
    // arguments.
    return asObject(call(
        loc(this), op("receivePurchaseOrder"), {userId, id, lines, invoiceNumber, invoiceDate}));
}

QCoro::Task<object> OfficeCalls::cancelPurchaseOrder(QString id, QString userId) const
{
    return asObject(call(loc(this), op("cancelPurchaseOrder"), {userId, id}));
}

// ---- Forecast and returns ----

QCoro::Task<object> OfficeCalls::forecast(QString userId) const
{
    return asObject(call(loc(this), op("forecast"), {userId}));
}

QCoro::Task<object> OfficeCalls::createReturn(object goodsReturn) const
{
    // The return object is the single argument. No user id is passed beside it, in contrast to the
    // other create calls of the office forms, so if the server needs the user, the caller has to
    // put it into goodsReturn.
    return asObject(call(loc(this), op("createReturn"), {Arg::fields(goodsReturn)}));
}

// ---- Staff, positions and payroll ----

QCoro::Task<object> OfficeCalls::staffRoster(QString userId) const
{
    return asObject(call(loc(this), op("staffRoster"), {userId}));
}

QCoro::Task<object> OfficeCalls::createStaff(object fields, QString userId) const
{
    return asObject(call(loc(this), op("createStaff"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::updateStaff(object fields, QString userId) const
{
    return asObject(call(loc(this), op("updateStaff"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::positionsData(QString userId) const
{
    return asObject(call(loc(this), op("positionsData"), {userId}));
}

QCoro::Task<object> OfficeCalls::createPosition(object fields, QString userId) const
{
    return asObject(call(loc(this), op("createPosition"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::updatePosition(object fields, QString userId) const
{
    return asObject(call(loc(this), op("updatePosition"), {userId, Arg::fields(fields)}));
}

QCoro::Task<void> OfficeCalls::deletePosition(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deletePosition"), {id, userId}));
}

QCoro::Task<object> OfficeCalls::payroll(QString month, QString userId) const
{
    // The month goes as text after the user, the reverse of the parameter order. Both are
    // QStrings, so a list written in parameter order would compile and ask for the wrong thing.
    return asObject(call(loc(this), op("payroll"), {userId, month}));
}

QCoro::Task<object> OfficeCalls::createPayrollEntry(QString employeeId,
                                                    QString kind,
                                                    qint64 amount,
                                                    QString periodMonth,
                                                    std::optional<QString> note,
                                                    bool fromCash,
                                                    QString userId) const
{
    // The note passes through orNullWhenEmpty, not through orNull as in addToWaitlist; the two
    // helpers are separate, so keep this one when editing the list. fromCash is a plain bool and
    // is passed in both states, so false is stated and not left out.
    return asObject(
        call(loc(this),
             op("createPayrollEntry"),
             {userId, employeeId, kind, amount, periodMonth, orNullWhenEmpty(note), fromCash}));
}

QCoro::Task<void> OfficeCalls::deletePayrollEntry(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deletePayrollEntry"), {id, userId}));
}

// ---- Messages ----

QCoro::Task<object> OfficeCalls::officeMessages(QString userId) const
{
    return asObject(call(loc(this), op("officeMessages"), {userId}));
}

QCoro::Task<object> OfficeCalls::sendOfficeMessage(QString title,
                                                   QString body,
                                                   bool important,
                                                   std::optional<QString> locationId,
                                                   QString userId) const
{
    // The parameter locationId is part of the message, an optional location passed as the last
    // argument. It is not the location the call is made for, which still comes from loc(this); it
    // also hides any member of the same name inside this method.
    return asObject(call(
        loc(this), op("sendOfficeMessage"), {userId, title, body, important, orNull(locationId)}));
}

QCoro::Task<void> OfficeCalls::deleteOfficeMessage(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteOfficeMessage"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::fetchMessages(std::optional<QString> userId) const
{
    // The user is optional here, unlike in officeMessages, so messages can be asked for when no
    // user is at hand. The empty optional is passed as it is and keeps the list at one entry.
    return asList(call(loc(this), op("fetchMessages"), {userId}));
}

QCoro::Task<object> OfficeCalls::markMessagesRead(QStringList ids, QString userId) const
{
    // All ids go in one call as one list argument, so marking several messages takes a single
    // request.
    return asObject(call(loc(this), op("markMessagesRead"), {userId, ids}));
}

// ---- Expenses, accountant export, audit log ----

QCoro::Task<array> OfficeCalls::expenses(QString userId) const
{
    return asList(call(loc(this), op("expenses"), {userId}));
}

QCoro::Task<object> OfficeCalls::createExpense(object fields, QString userId) const
{
    return asObject(call(loc(this), op("createExpense"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::updateExpense(object fields, QString userId) const
{
    return asObject(call(loc(this), op("updateExpense"), {userId, Arg::fields(fields)}));
}

QCoro::Task<void> OfficeCalls::deleteExpense(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteExpense"), {id, userId}));
}

QCoro::Task<object> OfficeCalls::accountantExportMeta(QString userId) const
{
    return asObject(call(loc(this), op("accountantExportMeta"), {userId}));
}

QCoro::Task<QByteArray> OfficeCalls::accountantExport(
    QString from, QString to, QString location, std::optional<QString> sheet, QString userId) const
{
    // The format follows from the sheet. With a sheet named "sales" the call carries the format
    // "csv" and that sheet; with none the format is omitted and the empty optional fills the last
    // place. The test is for presence, so a sheet given as an empty text still selects csv.
    const Arg format = sheet ? Arg(QStringLiteral("csv")) : Arg::omitted();
    // callBytes already returns the file's bytes as the task's result, so no as... reader is
    // wrapped around it. `location` is the export's own choice of location, apart from loc(this),
    // and the two dates are required texts that are passed unconditionally.
    return callBytes(
        loc(this), op("accountantExport"), {userId, from, to, location, format, sheet});
}

QCoro::Task<object> OfficeCalls::auditLog(std::optional<QDateTime> from,
                                          std::optional<QDateTime> to,
                                          qint64 page,
                                          QString userId) const
{
    // Both ends are needed, as in stockMovements: a lone start or end is dropped and the log is
    // asked for without a period. The page is passed in either case.
    const bool period = from && to;
    return asObject(call(
        loc(this),
        op("auditLog"),
        {userId, page, period ? Arg(*from) : Arg::omitted(), period ? Arg(*to) : Arg::omitted()}));
}

// ---- Reports, shifts, sales analyst, customers ----

QCoro::Task<object> OfficeCalls::reports(std::optional<QDateTime> from,
                                         std::optional<QDateTime> to,
                                         QString userId) const
{
    // With one end missing, neither is sent, so a caller that wants a period such as "from Monday
    // until now" has to supply the present moment as the end itself.
    const bool period = from && to;
    return asObject(
        call(loc(this),
             op("reports"),
             {userId, period ? Arg(*from) : Arg::omitted(), period ? Arg(*to) : Arg::omitted()}));
}

QCoro::Task<QByteArray> OfficeCalls::reportsXlsx(std::optional<QDateTime> from,
                                                 std::optional<QDateTime> to,
                                                 QString userId,
                                                 QString locale) const
{
    // Must follow the same rule as reports, or the exported workbook could cover another period
    // than the figures on the screen for the same arguments.
    const bool period = from && to;
    // An empty locale is omitted and not sent as an empty text. The place is kept, so the list has
    // four entries whether or not a period and a locale are given.
    return callBytes(loc(this),
                     op("reportsXlsx"),
                     {userId,
                      period ? Arg(*from) : Arg::omitted(),
                      period ? Arg(*to) : Arg::omitted(),
                      locale.isEmpty() ? Arg::omitted() : Arg(locale)});
}

QCoro::Task<object> OfficeCalls::closeDay(QString businessDate, QString userId) const
{
    return asObject(call(loc(this), op("closeDay"), {userId, businessDate}));
}

QCoro::Task<object> OfficeCalls::acceptShift(QString shiftId,
                                             qint64 recountedCash,
                                             QString userId) const
{
    // The recounted cash is a plain whole number, so an empty drawer is passed as 0. There is no
    // way to pass "not counted" through this call.
    return asObject(call(loc(this), op("acceptShift"), {userId, shiftId, recountedCash}));
}

QCoro::Task<QString> OfficeCalls::aiAsk(qint64 periodDays,
                                        QString locale,
                                        std::optional<QString> question,
                                        array history,
                                        QString userId) const
{
    // The opening summary carries no history, even when one is passed.
    const Arg turns = question ? Arg(std::move(history)) : Arg::omitted();
    // The question is just tested above, not moved from, so it is still whole when the list is
    // built. Presence decides, not content: an empty text counts as a question and lets the
    // history through, and a question with no earlier turns carries an empty array.
    return asText(call(loc(this), op("aiAsk"), {userId, periodDays, locale, question, turns}));
}

QCoro::Task<object> OfficeCalls::fetchCustomers(QString userId) const
{
    return asObject(call(loc(this), op("fetchCustomers"), {userId}));
}

// ---- Locations and organisation settings ----

QCoro::Task<array> OfficeCalls::locationsList(QString userId) const
{
    return asList(call(loc(this), op("locationsList"), {userId}));
}

QCoro::Task<object> OfficeCalls::locationCapabilities(QString id, QString userId) const
{
    // `id` names the location being asked about and may differ from the one in loc(this), for
    // which the call itself is made.
    return asObject(call(loc(this), op("locationCapabilities"), {id, userId}));
}

QCoro::Task<object> OfficeCalls::createLocation(object fields, QString userId) const
{
    return asObject(call(loc(this), op("createLocation"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::renameLocation(object fields, QString userId) const
{
    return asObject(call(loc(this), op("renameLocation"), {userId, Arg::fields(fields)}));
}

QCoro::Task<object> OfficeCalls::saveLocationCapabilities(QString id,
                                                          object capabilities,
                                                          QString userId) const
{
    // The capabilities object is passed bare, as the value of one place, and not through
    // Arg::fields as in createLocation. Wrapping it would hand the row a different kind of
    // argument.
    return asObject(call(loc(this), op("saveLocationCapabilities"), {userId, id, capabilities}));
}

QCoro::Task<void> OfficeCalls::deleteLocation(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteLocation"), {id, userId}));
}

QCoro::Task<object> OfficeCalls::orgSettings(QString userId) const
{
    return asObject(call(loc(this), op("orgSettings"), {userId}));
}

QCoro::Task<object> OfficeCalls::saveOrgSettings(object fields, QString userId) const
{
    return asObject(call(loc(this), op("saveOrgSettings"), {userId, Arg::fields(fields)}));
}

// ---- Payment types ----

QCoro::Task<array> OfficeCalls::paymentMethods(QString userId) const
{
    return asList(call(loc(this), op("paymentMethods"), {userId}));
}

QCoro::Task<object> OfficeCalls::addPaymentMethod(QString label, QString userId) const
{
    return asObject(call(loc(this), op("addPaymentMethod"), {userId, label}));
}

QCoro::Task<object> OfficeCalls::editPaymentMethod(QString id,
                                                   QString userId,
                                                   std::optional<QString> label,
                                                   std::optional<bool> active) const
{
    // Label and active are passed as optionals, so either can be changed alone. An empty `active`
    // must stay empty: replacing it with value_or(false) would turn a mere change of label into
    // one that also states the method as inactive.
    return asObject(call(loc(this), op("editPaymentMethod"), {userId, id, label, active}));
}

QCoro::Task<object> OfficeCalls::reorderPaymentMethods(QStringList order, QString userId) const
{
    // The sequence of the list is the information sent, so it must not be sorted or have its
    // duplicates removed on the way here.
    return asObject(call(loc(this), op("reorderPaymentMethods"), {userId, order}));
}

QCoro::Task<void> OfficeCalls::deletePaymentMethod(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deletePaymentMethod"), {id, userId}));
}

// ---- Receipt and pickup board ----

QCoro::Task<object> OfficeCalls::receiptSettings(QString userId) const
{
    return asObject(call(loc(this), op("receiptSettings"), {userId}));
}

QCoro::Task<object> OfficeCalls::saveReceiptSettings(object fields, QString userId) const
{
    return asObject(call(loc(this), op("saveReceiptSettings"), {userId, Arg::fields(fields)}));
}

QCoro::Task<QString> OfficeCalls::uploadReceiptLogo(QByteArray bytes,
                                                    QString fileName,
                                                    QString userId) const
{
    // Read with asText and not asTextOrNull, in line with the plain QString result: unlike
    // uploadProductImage, this call gives its caller no "no picture" case to handle.
    return asText(callUpload(loc(this), op("uploadReceiptLogo"), {}, userId, fileName, bytes));
}

QCoro::Task<object> OfficeCalls::boardSettings(std::optional<QString> id, QString userId) const
{
    // The user leads although the id is the first parameter. The id may be empty, and the empty
    // optional is then passed in its place.
    return asObject(call(loc(this), op("boardSettings"), {userId, id}));
}

QCoro::Task<object> OfficeCalls::saveBoardSettings(std::optional<QString> id,
                                                   QString userId,
                                                   std::optional<object> settings,
                                                   bool rotate) const
{
    // `rotate` is sent as true or omitted; false is not sent. As settings are optional too, a
    // caller can rotate without touching the settings, or save settings without rotating. Sending
    // false instead would change what the server receives on each ordinary save.
    return asObject(call(loc(this),
                         op("saveBoardSettings"),
                         {userId, id, settings, rotate ? Arg(true) : Arg::omitted()}));
}

QCoro::Task<QString> OfficeCalls::uploadBoardSound(QByteArray bytes,
                                                   QString fileName,
                                                   QString userId) const
{
    return asText(callUpload(loc(this), op("uploadBoardSound"), {}, userId, fileName, bytes));
}

// ---- Kitchen stations, floor plan, cover ----

QCoro::Task<object> OfficeCalls::saveKitchenStation(const KitchenStationConfig &station,
                                                    std::optional<QString> id,
                                                    QString userId) const
{
    // The station's own id member is not read: the separate `id` says which station is meant, so a
    // record with its id filled still goes out without one if that parameter is empty. Absent
    // values differ by member: no windowsPrinter becomes an empty text, while a missing duplicate
    // or backup port becomes an explicit null. With a duplicate port of 9100 and no backup, the
    // list carries 9100 in the eighth place and null in the tenth.
    return asObject(
        call(loc(this),
             op("saveKitchenStation"),
             {userId,
              id,
              station.name,
              station.printerIp,
              station.printerPort,
              station.windowsPrinter.value_or(QString()),
              orNull(station.duplicatePrinterIp),
              station.duplicatePrinterPort ? Arg(*station.duplicatePrinterPort) : Arg::null(),
              orNull(station.backupPrinterIp),
              station.backupPrinterPort ? Arg(*station.backupPrinterPort) : Arg::null(),
              station.combinedTicket}));
}

QCoro::Task<void> OfficeCalls::deleteKitchenStation(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteKitchenStation"), {id, userId}));
}

QCoro::Task<object> OfficeCalls::reorderKitchenStations(QStringList order, QString userId) const
{
    // The ids are passed in the order given, as one list; that order is the whole content of the
    // request besides the user.
    return asObject(call(loc(this), op("reorderKitchenStations"), {userId, order}));
}

QCoro::Task<object> OfficeCalls::saveFloor(array tables,
                                           QStringList deletedTableIds,
                                           array objects,
                                           QString userId) const
{
    // Tables, deletions and decorative objects go in one call. Tables to be removed are named in
    // their own list, so leaving one out of `tables` does not by itself state a deletion. `tables`
    // and `objects` have the same type, and a swap would compile.
    return asObject(call(loc(this), op("saveFloor"), {userId, tables, deletedTableIds, objects}));
}

QCoro::Task<FloorImageUpload> OfficeCalls::uploadFloorImage(QByteArray bytes,
                                                            QString fileName,
                                                            QString userId) const
{
    // The plan needs the picture's size as well as its address, hence asFloorImage in place of a
    // text reader. An answer lacking either size fails the upload call for the caller, even though
    // the file has been sent by then.
    return asFloorImage(callUpload(loc(this), op("uploadFloorImage"), {}, userId, fileName, bytes));
}

QCoro::Task<std::optional<QString>> OfficeCalls::uploadCover(QByteArray bytes,
                                                             QString fileName,
                                                             QString userId) const
{
    return asTextOrNull(callUpload(loc(this), op("uploadCover"), {}, userId, fileName, bytes));
}

QCoro::Task<void> OfficeCalls::clearCover(QString userId) const
{
    return asNothing(call(loc(this), op("clearCover"), {userId}));
}

// ---- Aggregators, waiter debts, waitlist ----

QCoro::Task<object> OfficeCalls::aggregators(QString userId) const
{
    return asObject(call(loc(this), op("aggregators"), {userId}));
}

QCoro::Task<object> OfficeCalls::saveAggregator(std::optional<QString> id,
                                                std::optional<QString> preset,
                                                QString label,
                                                double commissionPercent,
                                                bool active,
                                                QString userId) const
{
    // An empty id and an empty preset each keep their place, so the label stays fourth.
    // commissionPercent and active are plain values and go out with each save, so a caller
    // changing just the label has to pass the current ones along.
    return asObject(call(
        loc(this), op("saveAggregator"), {userId, id, preset, label, commissionPercent, active}));
}

QCoro::Task<void> OfficeCalls::deleteAggregator(QString id, QString userId) const
{
    return asNothing(call(loc(this), op("deleteAggregator"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::fetchWaiterDebts(QString userId) const
{
    return asList(call(loc(this), op("fetchWaiterDebts"), {userId}));
}

QCoro::Task<object> OfficeCalls::settleWaiterDebt(QString id, QString userId) const
{
    return asObject(call(loc(this), op("settleWaiterDebt"), {id, userId}));
}

QCoro::Task<array> OfficeCalls::fetchWaitlist() const
{
    // No user and no arguments: the waitlist is asked for by location alone, and the row must have
    // no members to fill, or this empty list would no longer match it.
    return asList(call(loc(this), op("fetchWaitlist"), {}));
}

QCoro::Task<object> OfficeCalls::addToWaitlist(QString guestName,
                                               std::optional<QString> guestPhone,
                                               qint64 guests,
                                               std::optional<QString> note) const
{
    // Phone and note are optional and go through orNull, the guest count between them as a number.
    // The four entries keep their places for a guest without a phone, so the count can't take the
    // phone's position. No user id is sent.
    return asObject(call(
        loc(this), op("addToWaitlist"), {guestName, orNull(guestPhone), guests, orNull(note)}));
}

QCoro::Task<object> OfficeCalls::setWaitlistStatus(QString id, QString status) const
{
    // The status is passed on as the text given, with no check against a list of known values
    // here, so a misspelt one shows up no earlier than in the server's answer.
    return asObject(call(loc(this), op("setWaitlistStatus"), {id, status}));
}

} // namespace tovu
