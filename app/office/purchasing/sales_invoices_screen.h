#pragma once

// The location's wholesale sales invoices: the list with its search and the amount due of the
// posted ones shown, and the display rules the invoice pages share (money in whole units, day
// keys). The server numbers and posts the invoices; the list loads, filters and sums.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

struct SalesInvoicesL;

namespace salesinvoices {

// Whole currency units as shown: ×100 rounded half away from zero, then formatMoney.
QString money(double wholeUnits);
// A day key "2025-03-07" as "07.03.2025".
QString day(const QString &key);
// A JSON number of a record; none when missing or not a finite number.
std::optional<double> number(const boost::json::object &record, std::string_view key);
bool isCancelled(const boost::json::object &invoice);
// An invoice's `number` as text (a number or a text as sent); empty when missing.
QString numberText(const boost::json::object &invoice);
// The grey line under the buyer: the date, "{count} items" and, when something came back,
// "Returned" and its amount, joined by " · ".
QString detailLine(const boost::json::object &invoice, const SalesInvoicesL &t);
// What the search looks in: the buyer's name, the number as text and the date as stored.
QVariantList searchValues(const boost::json::object &invoice);
// The sum of `total` over the shown invoices whose status is `posted`; none while fewer than two
// invoices are shown.
std::optional<double> shownAmountDue(const OfficeListState &list);

} // namespace salesinvoices

class SalesInvoicesState final : public QObject
{
    Q_OBJECT
public:
    SalesInvoicesState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &title() const { return m_title; }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"stock.manage"); }

    QCoro::Task<boost::json::array> load();

    // The pages opened from the list (tests answer them by hand); each gives true when it changed
    // something on the server.
    using OpenCreate = std::function<QCoro::Task<bool>(QWidget *context)>;
    using OpenDetail = std::function<QCoro::Task<bool>(QWidget *context, boost::json::object row)>;
    void setOpenCreate(OpenCreate open) { m_openCreate = std::move(open); }
    void setOpenDetail(OpenDetail open) { m_openDetail = std::move(open); }
    QCoro::Task<bool> create(QWidget *context);
    QCoro::Task<bool> openDetail(QWidget *context, boost::json::object row);

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    OpenCreate m_openCreate;
    OpenDetail m_openDetail;
};

OfficeListDeclaration salesInvoicesDeclaration(SalesInvoicesState *state);

class SalesInvoicesScreen final : public QWidget
{
    Q_OBJECT
public:
    SalesInvoicesScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    SalesInvoicesState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const { return m_page->state(); }

private:
    SalesInvoicesState *m_state;
    OfficeListPage *m_page;
};

} // namespace tovu
