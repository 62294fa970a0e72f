#pragma once

// The location's purchase orders: the list with its search, and the display and number rules that
// the order pages share (status, order and invoice texts, dates, the numbers of quantity and price
// fields). The server numbers the orders and moves them through their statuses; the pages load,
// filter and format.

#include "api.h"
#include "api_records.h"
#include "i18n/purchase_orders_l10n.h"
#include "office_list_page.h"
#include "status_tag.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariantList>
#include <QWidget>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>
#include <string_view>

namespace tovu {

namespace purchasing {

// The text under `key` of a record the server sent; the empty text when it is missing or no text.
QString recordText(const boost::json::object &record, std::string_view key);

// ---- status ----

enum class PurchaseOrderStatus { Draft, Ordered, Received, Cancelled };

// The `status` of an order; a missing one and any unknown value read as a draft.
PurchaseOrderStatus orderStatus(const boost::json::object &order);
PurchaseOrderStatus statusFromText(QStringView status);
QString statusLabel(PurchaseOrderStatus status, const PurchaseOrdersL &t);
// The badge's colour: blue ordered, green received, grey cancelled, amber for a draft.
QColor statusColour(PurchaseOrderStatus status);
// The status badge: the label in the status colour on a faint fill of it. The label is the
// caller's (statusLabel), set again by the caller on a language change.
StatusTag *statusBadge(PurchaseOrderStatus status, const QString &label, QWidget *parent = nullptr);
// The same badge at the end of a list row.
OfficeListBadge statusListBadge(const boost::json::object &order, const PurchaseOrdersL &t);

// ---- texts of an order ----

// The decimal text of a JSON number: integers as their digits, other numbers as fmtNum; the empty
// text for anything else.
QString numberText(const boost::json::value *value);
// "Order No. {number}" when the order has a `number`, else the empty text.
QString docNumber(const boost::json::object &order, const PurchaseOrdersL &t);
// An ISO 8601 date-time text as local "dd.MM.yyyy HH:mm"; the empty text for a missing value,
// another kind or a text that does not parse.
QString fmtDate(const boost::json::value *value);
// A day key "2026-03-05" as "05.03.2026"; a text that is not three parts joined by hyphens is
// returned as it is.
QString fmtDay(const QString &text);
// The supplier invoice of an order: "Invoice No. {number} of {date}", "Invoice No. {number}",
// "Invoice of {date}" or the empty text. The number is trimmed; the date goes through fmtDay.
QString invoiceText(const boost::json::object &order, const PurchaseOrdersL &t);

// ---- numbers of the quantity and price fields ----

// The whole part of a decimal text grouped in threes by a space, the point and the rest unchanged
// ("1234567.5" → "1 234 567.5").
QString groupDigits(QStringView decimalText);
// The number written with exactly `decimals` decimals (rounded half away from zero) and read back.
double round(double value, int decimals);
// A whole number as its digits ("12"), any other as its shortest decimal text ("12.5",
// "0.0001"); never an exponent.
QString fmtNum(double value);
// Blanks removed and "," read as "."; none for a text that is not a number ("", "."). "5." reads
// as 5, ".5" as 0.5.
std::optional<double> parseNum(QStringView text);

// ---- a row of the list ----

// The grey line under an order's supplier: its number, when it was created, "{count} lines" and
// its supplier invoice, the empty ones left out, joined by " · ".
QString orderDetailLine(const boost::json::object &order, const PurchaseOrdersL &t);
// What the search looks in: the supplier's name, the invoice number and the order number (absent
// ones as null, which never match).
QVariantList orderSearchValues(const boost::json::object &order);

} // namespace purchasing

// Opens an order's detail page; true when it changed the order on the server.
QCoro::Task<bool> openPurchaseOrderDetail(QWidget *context,
                                          TovuApi api,
                                          RosterUser user,
                                          QString orderId);

class PurchaseOrdersState final : public QObject
{
    Q_OBJECT
public:
    PurchaseOrdersState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &title() const { return m_title; }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"suppliers.manage"); }

    // The orders, then the suppliers, one after the other; the suppliers are kept only when both
    // arrived. Either failing fails the load.
    QCoro::Task<boost::json::array> load();
    // The suppliers of the last load, for the new order.
    const QList<boost::json::object> &suppliers() const { return m_suppliers; }

    // The pages opened from the list (tests answer them by hand); each gives true when it changed
    // something on the server.
    using OpenCreate
        = std::function<QCoro::Task<bool>(QWidget *context, QList<boost::json::object> suppliers)>;
    using OpenDetail = std::function<QCoro::Task<bool>(QWidget *context, QString orderId)>;
    void setOpenCreate(OpenCreate open) { m_openCreate = std::move(open); }
    void setOpenDetail(OpenDetail open) { m_openDetail = std::move(open); }
    QCoro::Task<bool> create(QWidget *context);
    QCoro::Task<bool> openDetail(QWidget *context, QString orderId);

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    QList<boost::json::object> m_suppliers;
    OpenCreate m_openCreate;
    OpenDetail m_openDetail;
};

OfficeListDeclaration purchaseOrdersDeclaration(PurchaseOrdersState *state);

class PurchaseOrdersScreen final : public QWidget
{
    Q_OBJECT
public:
    PurchaseOrdersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    PurchaseOrdersState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const { return m_page->state(); }

private:
    PurchaseOrdersState *m_state;
    OfficeListPage *m_page;
};

} // namespace tovu
