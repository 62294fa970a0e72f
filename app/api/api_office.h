#pragma once

// The office calls of TovuApi: the catalogue, stock and purchasing, staff, messages, finance and
// reports, locations and venue setup, all under /api/pos/<locationId>/. TovuApi takes them from
// this base; screens call them on a TovuApi.
//
// Every call carries the acting user's id (`userId`) in its query, body or form, except the
// waitlist calls and the goods return, whose body the returns screen builds whole. Records travel
// as decoded JSON objects. Failures are thrown through co_await as for every call of the client:
// list reads raise ApiFailure ("<path with query> <status>") for every status but 200; object
// reads, writes and deletes raise ApiRejected below 500 (deletes read only the answer's `error`);
// uploads are sent without the shared client and raise ApiFailure with their own word from 500
// up; a missing result member is a JsonTypeError.

#include "api_records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <qcorotask.h>

#include <optional>

namespace tovu {

struct KitchenStationConfig;

// The answer to a floor-plan image upload.
struct FloorImageUpload
{
    QString image; // the stored image's address
    qint64 width = 0;
    qint64 height = 0;

    bool operator==(const FloorImageUpload &) const = default;
};

class OfficeCalls
{
public:
    // `fields` is an editor's JSON object, written after `userId`; an update's fields carry the
    // record's `id`. Money is in minor units; the caller's values are sent as they are.

    // ---- Products ----
    // `type` (a product kind) narrows the list when given.
    QCoro::Task<boost::json::array> products(QString userId,
                                             std::optional<QString> type = std::nullopt) const;
    QCoro::Task<boost::json::object> createProduct(boost::json::object fields,
                                                   QString userId) const;
    QCoro::Task<boost::json::object> updateProduct(boost::json::object fields,
                                                   QString userId) const;
    // The answer object.
    QCoro::Task<boost::json::object> deleteProduct(QString id, QString userId) const;
    // The stored image's address, or none.
    QCoro::Task<std::optional<QString>> uploadProductImage(QByteArray bytes,
                                                           QString fileName,
                                                           QString userId) const;
    QCoro::Task<QString> generateBarcode(QString productId, QString userId) const;

    // ---- Categories: every call answers with the whole tree ----
    QCoro::Task<CategoriesResult> categories(QString userId) const;
    // An absent colour or parent is sent as null.
    QCoro::Task<CategoriesResult> createCategory(QString name,
                                                 std::optional<QString> color,
                                                 std::optional<QString> parentId,
                                                 QString userId) const;
    // An edit (`id`, `name`, `color`, `cookTimeMinutes`, `parentId`) or a new order of one level
    // (`order`, `parentId`).
    QCoro::Task<CategoriesResult> updateCategories(boost::json::object changes,
                                                   QString userId) const;
    QCoro::Task<CategoriesResult> deleteCategory(QString id, QString userId) const;
    QCoro::Task<std::optional<QString>> uploadCategoryImage(QString id,
                                                            QByteArray bytes,
                                                            QString fileName,
                                                            QString userId) const;
    QCoro::Task<void> clearCategoryImage(QString id, QString userId) const;

    // ---- Modifier groups, size scales, ingredients ----
    QCoro::Task<boost::json::array> modifierGroups(QString userId) const;
    QCoro::Task<boost::json::object> createModifierGroup(boost::json::object fields,
                                                         QString userId) const;
    QCoro::Task<boost::json::object> updateModifierGroup(boost::json::object fields,
                                                         QString userId) const;
    QCoro::Task<boost::json::object> deleteModifierGroup(QString id, QString userId) const;
    QCoro::Task<boost::json::array> sizeScales(QString userId) const;
    // New or edited (the fields then carry `id`).
    QCoro::Task<boost::json::object> saveSizeScale(boost::json::object fields,
                                                   QString userId) const;
    QCoro::Task<void> deleteSizeScale(QString id, QString userId) const;
    QCoro::Task<boost::json::array> ingredients(QString userId) const;
    QCoro::Task<boost::json::object> createIngredient(boost::json::object fields,
                                                      QString userId) const;
    QCoro::Task<boost::json::object> updateIngredient(boost::json::object fields,
                                                      QString userId) const;
    QCoro::Task<void> deleteIngredient(QString id, QString userId) const;

    // ---- Quick menus (every call answers with the whole set), price lists, promotions,
    // discount presets, assortment ----
    QCoro::Task<boost::json::array> quickMenus(QString userId) const;
    QCoro::Task<boost::json::array> createQuickMenu(QString name, QString userId) const;
    // A rename (`id`, `name`), a menu's products (`id`, `productIds`) or a new order (`order`).
    QCoro::Task<boost::json::array> updateQuickMenus(boost::json::object changes,
                                                     QString userId) const;
    QCoro::Task<boost::json::array> deleteQuickMenu(QString id, QString userId) const;
    QCoro::Task<boost::json::array> priceLists(QString userId) const;
    // The saved price list's id.
    QCoro::Task<QString> savePriceList(boost::json::object fields, QString userId) const;
    QCoro::Task<void> deletePriceList(QString id, QString userId) const;
    QCoro::Task<boost::json::array> promotions(QString userId) const;
    QCoro::Task<boost::json::object> savePromotion(boost::json::object fields,
                                                   QString userId) const;
    QCoro::Task<void> deletePromotion(QString id, QString userId) const;
    QCoro::Task<boost::json::array> discountPresets(QString userId) const;
    QCoro::Task<void> saveDiscountPreset(boost::json::object fields, QString userId) const;
    QCoro::Task<void> deleteDiscountPreset(QString id, QString userId) const;
    QCoro::Task<AssortmentResult> assortment(QString userId) const;
    // The whole set of assigned products; answers with the ids the server kept.
    QCoro::Task<QStringList> saveAssortment(QStringList productIds, QString userId) const;

    // ---- Stock and movements ----
    QCoro::Task<boost::json::array> stockBalances(QString userId) const;
    // The lots that expire within `days`.
    QCoro::Task<boost::json::array> stockExpiry(qint64 days, QString userId) const;
    // One item's movements; the period is sent only when both ends are given.
    QCoro::Task<boost::json::object> stockMovements(QString productId,
                                                    std::optional<QDateTime> from,
                                                    std::optional<QDateTime> to,
                                                    QString userId) const;
    // `type` is "supply", "writeoff" or "inventory_adjust"; `expiresAt` a day key.
    QCoro::Task<boost::json::object> postStockMovement(QString productId,
                                                       double quantity,
                                                       QString type,
                                                       QString userId,
                                                       std::optional<qint64> costPerUnit
                                                       = std::nullopt,
                                                       std::optional<QString> note = std::nullopt,
                                                       std::optional<QString> expiresAt
                                                       = std::nullopt) const;
    QCoro::Task<boost::json::object> postProduction(QString productId,
                                                    double quantity,
                                                    QString userId) const;

    // ---- Stock counts ----
    QCoro::Task<boost::json::array> stockCounts(QString userId) const;
    QCoro::Task<boost::json::object> stockCountDetail(QString id, QString userId) const;
    // The count to work on, new or still open.
    QCoro::Task<QString> startStockCount(QString userId) const;
    QCoro::Task<boost::json::object> saveStockCountLines(QString id,
                                                         boost::json::array lines,
                                                         QString userId) const;
    QCoro::Task<boost::json::object> completeStockCount(QString id,
                                                        boost::json::array lines,
                                                        QString userId) const;
    QCoro::Task<boost::json::object> reopenStockCount(QString id, QString userId) const;
    QCoro::Task<void> cancelStockCount(QString id, QString userId) const;

    // ---- Suppliers and purchase orders ----
    QCoro::Task<boost::json::array> suppliers(QString userId) const;
    QCoro::Task<boost::json::object> createSupplier(boost::json::object fields,
                                                    QString userId) const;
    // Writes `id`, then `userId`, then the fields.
    QCoro::Task<boost::json::object> updateSupplier(QString id,
                                                    boost::json::object fields,
                                                    QString userId) const;
    QCoro::Task<void> deleteSupplier(QString id, QString userId) const;
    QCoro::Task<boost::json::array> purchaseOrders(QString userId) const;
    QCoro::Task<boost::json::object> purchaseOrderDetail(QString id, QString userId) const;
    // The new order's id.
    QCoro::Task<QString> createPurchaseOrder(boost::json::object fields, QString userId) const;
    QCoro::Task<boost::json::object> markPurchaseOrderOrdered(QString id, QString userId) const;
    // `invoiceDate` is a day key.
    QCoro::Task<boost::json::object> updatePurchaseOrderInvoice(QString id,
                                                                QString invoiceNumber,
                                                                QString invoiceDate,
                                                                QString userId) const;
    QCoro::Task<boost::json::object> receivePurchaseOrder(QString id,
                                                          boost::json::array lines,
                                                          QString invoiceNumber,
                                                          QString invoiceDate,
                                                          QString userId) const;
    QCoro::Task<boost::json::object> cancelPurchaseOrder(QString id, QString userId) const;

    // ---- Forecast and returns ----
    QCoro::Task<boost::json::object> forecast(QString userId) const;
    // The goods return exactly as the returns screen built it (with its own `userId`).
    QCoro::Task<boost::json::object> createReturn(boost::json::object goodsReturn) const;

    // ---- Staff, positions and payroll ----
    QCoro::Task<boost::json::object> staffRoster(QString userId) const;
    QCoro::Task<boost::json::object> createStaff(boost::json::object fields, QString userId) const;
    QCoro::Task<boost::json::object> updateStaff(boost::json::object fields, QString userId) const;
    QCoro::Task<boost::json::object> positionsData(QString userId) const;
    QCoro::Task<boost::json::object> createPosition(boost::json::object fields,
                                                    QString userId) const;
    QCoro::Task<boost::json::object> updatePosition(boost::json::object fields,
                                                    QString userId) const;
    QCoro::Task<void> deletePosition(QString id, QString userId) const;
    // `month` is a month key (2026-03).
    QCoro::Task<boost::json::object> payroll(QString month, QString userId) const;
    // `amount` in minor units; an absent or empty note is sent as null.
    QCoro::Task<boost::json::object> createPayrollEntry(QString employeeId,
                                                        QString kind,
                                                        qint64 amount,
                                                        QString periodMonth,
                                                        std::optional<QString> note,
                                                        bool fromCash,
                                                        QString userId) const;
    QCoro::Task<void> deletePayrollEntry(QString id, QString userId) const;

    // ---- Messages ----
    QCoro::Task<boost::json::object> officeMessages(QString userId) const;
    // `locationId` absent: sent as null (every location).
    QCoro::Task<boost::json::object> sendOfficeMessage(QString title,
                                                       QString body,
                                                       bool important,
                                                       std::optional<QString> locationId,
                                                       QString userId) const;
    QCoro::Task<void> deleteOfficeMessage(QString id, QString userId) const;
    // The till's message feed; without a user the request has no query.
    QCoro::Task<boost::json::array> fetchMessages(std::optional<QString> userId
                                                  = std::nullopt) const;
    QCoro::Task<boost::json::object> markMessagesRead(QStringList ids, QString userId) const;

    // ---- Expenses, accountant export, audit log ----
    QCoro::Task<boost::json::array> expenses(QString userId) const;
    QCoro::Task<boost::json::object> createExpense(boost::json::object fields,
                                                   QString userId) const;
    QCoro::Task<boost::json::object> updateExpense(boost::json::object fields,
                                                   QString userId) const;
    QCoro::Task<void> deleteExpense(QString id, QString userId) const;
    QCoro::Task<boost::json::object> accountantExportMeta(QString userId) const;
    // The whole workbook, or with `sheet` that sheet as CSV: the bytes exactly as sent.
    QCoro::Task<QByteArray> accountantExport(QString from,
                                             QString to,
                                             QString location,
                                             std::optional<QString> sheet,
                                             QString userId) const;
    // One page of the log; the period is sent only when both ends are given.
    QCoro::Task<boost::json::object> auditLog(std::optional<QDateTime> from,
                                              std::optional<QDateTime> to,
                                              qint64 page,
                                              QString userId) const;

    // ---- Reports, shifts, sales analyst, customers ----
    // The period is sent only when both ends are given; otherwise the server chooses it.
    QCoro::Task<boost::json::object> reports(std::optional<QDateTime> from,
                                             std::optional<QDateTime> to,
                                             QString userId) const;
    // The report workbook's bytes exactly as sent. `locale` (sent when given) is the language of
    // the workbook's headers.
    QCoro::Task<QByteArray> reportsXlsx(std::optional<QDateTime> from,
                                        std::optional<QDateTime> to,
                                        QString userId,
                                        QString locale = {}) const;
    // `businessDate` is a day key.
    QCoro::Task<boost::json::object> closeDay(QString businessDate, QString userId) const;
    // `recountedCash` in minor units.
    QCoro::Task<boost::json::object> acceptShift(QString shiftId,
                                                 qint64 recountedCash,
                                                 QString userId) const;
    // The analyst's answer. Without a question (the opening summary) no history is sent.
    // `history` holds {role, content} turns. Failures: ApiRejected below 500 (a 200 without a
    // text too), ApiFailure "ai <status>" from 500 up; the time-out is 180 s.
    QCoro::Task<QString> aiAsk(qint64 periodDays,
                               QString locale,
                               std::optional<QString> question,
                               boost::json::array history,
                               QString userId) const;
    QCoro::Task<boost::json::object> fetchCustomers(QString userId) const;

    // ---- Locations and organisation settings ----
    QCoro::Task<boost::json::array> locationsList(QString userId) const;
    QCoro::Task<boost::json::object> locationCapabilities(QString id, QString userId) const;
    QCoro::Task<boost::json::object> createLocation(boost::json::object fields,
                                                    QString userId) const;
    // `fields`: `id`, `name`, `address`.
    QCoro::Task<boost::json::object> renameLocation(boost::json::object fields,
                                                    QString userId) const;
    QCoro::Task<boost::json::object> saveLocationCapabilities(QString id,
                                                              boost::json::object capabilities,
                                                              QString userId) const;
    QCoro::Task<void> deleteLocation(QString id, QString userId) const;
    QCoro::Task<boost::json::object> orgSettings(QString userId) const;
    QCoro::Task<boost::json::object> saveOrgSettings(boost::json::object fields,
                                                     QString userId) const;

    // ---- Payment types ----
    QCoro::Task<boost::json::array> paymentMethods(QString userId) const;
    QCoro::Task<boost::json::object> addPaymentMethod(QString label, QString userId) const;
    // A rename sends `label`, a switch sends `active`.
    QCoro::Task<boost::json::object> editPaymentMethod(QString id,
                                                       QString userId,
                                                       std::optional<QString> label = std::nullopt,
                                                       std::optional<bool> active
                                                       = std::nullopt) const;
    QCoro::Task<boost::json::object> reorderPaymentMethods(QStringList order, QString userId) const;
    QCoro::Task<void> deletePaymentMethod(QString id, QString userId) const;

    // ---- Receipt and pickup board ----
    QCoro::Task<boost::json::object> receiptSettings(QString userId) const;
    QCoro::Task<boost::json::object> saveReceiptSettings(boost::json::object fields,
                                                         QString userId) const;
    // The stored logo's address (the pickup board's logo goes this way too).
    QCoro::Task<QString> uploadReceiptLogo(QByteArray bytes,
                                           QString fileName,
                                           QString userId) const;
    QCoro::Task<boost::json::object> boardSettings(std::optional<QString> id, QString userId) const;
    // With `settings` saves the board; with `rotate` renews its public link.
    QCoro::Task<boost::json::object> saveBoardSettings(std::optional<QString> id,
                                                       QString userId,
                                                       std::optional<boost::json::object> settings
                                                       = std::nullopt,
                                                       bool rotate = false) const;
    // The stored sound's address. Sent with an image media type, as every upload.
    QCoro::Task<QString> uploadBoardSound(QByteArray bytes, QString fileName, QString userId) const;

    // ---- Kitchen stations, floor plan, cover ----
    // `id` only for an existing station (the station's own `id` is not read).
    QCoro::Task<boost::json::object> saveKitchenStation(const KitchenStationConfig &station,
                                                        std::optional<QString> id,
                                                        QString userId) const;
    QCoro::Task<void> deleteKitchenStation(QString id, QString userId) const;
    QCoro::Task<boost::json::object> reorderKitchenStations(QStringList order,
                                                            QString userId) const;
    // The whole plan: the tables as they now stand, those removed since it was read, the objects.
    QCoro::Task<boost::json::object> saveFloor(boost::json::array tables,
                                               QStringList deletedTableIds,
                                               boost::json::array objects,
                                               QString userId) const;
    QCoro::Task<FloorImageUpload> uploadFloorImage(QByteArray bytes,
                                                   QString fileName,
                                                   QString userId) const;
    // The lock-screen cover's address, or none.
    QCoro::Task<std::optional<QString>> uploadCover(QByteArray bytes,
                                                    QString fileName,
                                                    QString userId) const;
    QCoro::Task<void> clearCover(QString userId) const;

    // ---- Aggregators, waiter debts, waitlist ----
    QCoro::Task<boost::json::object> aggregators(QString userId) const;
    // `preset` when added from a preset, `id` when an existing one is edited.
    QCoro::Task<boost::json::object> saveAggregator(std::optional<QString> id,
                                                    std::optional<QString> preset,
                                                    QString label,
                                                    double commissionPercent,
                                                    bool active,
                                                    QString userId) const;
    QCoro::Task<void> deleteAggregator(QString id, QString userId) const;
    QCoro::Task<boost::json::array> fetchWaiterDebts(QString userId) const;
    QCoro::Task<boost::json::object> settleWaiterDebt(QString id, QString userId) const;
    // The waitlist calls carry no acting user. An absent phone or note is sent as null.
    QCoro::Task<boost::json::array> fetchWaitlist() const;
    QCoro::Task<boost::json::object> addToWaitlist(QString guestName,
                                                   std::optional<QString> guestPhone,
                                                   qint64 guests,
                                                   std::optional<QString> note) const;
    QCoro::Task<boost::json::object> setWaitlistStatus(QString id, QString status) const;

protected:
    OfficeCalls() = default;
    ~OfficeCalls() = default;
    OfficeCalls(const OfficeCalls &) = default;
    OfficeCalls &operator=(const OfficeCalls &) = default;
};

} // namespace tovu
