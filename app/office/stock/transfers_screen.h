#pragma once

// The transfers of stock between the business's locations, seen from this location: the list
// with its search, and the rules the transfer pages share (status labels, the date format, the
// row's texts and order). The server numbers the transfers and moves the stock; the pages load,
// sort, filter and format.

#include "api.h"
#include "api_records.h"
#include "i18n/transfers_l10n.h"
#include "office_list_page.h"
#include "transfers_api.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <functional>
#include <string_view>

namespace tovu {

namespace transfers {

// The text under `key`; the empty text when it is missing or no text.
QString textAt(const boost::json::object &record, std::string_view key);
// A JSON number as its decimal text (whole numbers as their digits); empty for anything else.
QString numberText(const boost::json::value *value);
// An ISO 8601 date-time text as local "dd.MM.yyyy HH:mm"; the empty text for anything else.
QString fmtDate(const boost::json::value *value);

// The sender's and the receiver's names joined by " → ".
QString routeText(const boost::json::object &transfer);
// Sent (exactly `sent`) to this location and not yet accepted.
bool awaitingHere(const boost::json::object &transfer, const QString &here);
// The status value the chip is tinted by: the record's, `sent` when missing.
QString statusValue(const boost::json::object &transfer);
// "Awaiting acceptance", "Received", "Cancelled", else "In transit".
QString statusLabel(const boost::json::object &transfer, const QString &here, const TransfersL &t);

// Awaiting here first, then the higher number first; the sort is stable.
void sortTransfers(QList<boost::json::object> &rows, const QString &here);
// The sending time, "Incoming" or "Outgoing" and "{count} lines", the empty ones left out,
// joined by " · ".
QString detailLine(const boost::json::object &transfer, const QString &here, const TransfersL &t);
// What the search looks in: the two location names and the number.
QVariantList searchValues(const boost::json::object &transfer);

} // namespace transfers

class TransfersState final : public QObject
{
    Q_OBJECT
public:
    TransfersState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &title() const { return m_title; }
    const QString &here() const { return m_api.locationId(); }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"stock.manage"); }

    // The rows sorted, with `locations` and `here` kept as side data.
    QCoro::Task<OfficeListLoaded> load();
    // The answer's parts as the list keeps them.
    static OfficeListLoaded loaded(const boost::json::object &answer, const QString &here);

    // The pages opened from the list (tests answer them by hand); each gives true when it
    // changed something on the server.
    using OpenCreate = std::function<QCoro::Task<bool>(
        QWidget *context, QString hereName, QList<boost::json::object> locations)>;
    using OpenDetail = std::function<QCoro::Task<bool>(QWidget *context, QString id)>;
    void setOpenCreate(OpenCreate open) { m_openCreate = std::move(open); }
    void setOpenDetail(OpenDetail open) { m_openDetail = std::move(open); }
    // The side data of the last load (`locations`, `here`), for the new transfer.
    const boost::json::object &side() const { return m_side; }
    QCoro::Task<bool> create(QWidget *context);
    QCoro::Task<bool> openDetail(QWidget *context, QString id);

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    boost::json::object m_side;
    OpenCreate m_openCreate;
    OpenDetail m_openDetail;
};

OfficeListDeclaration transfersDeclaration(TransfersState *state);

class TransfersScreen final : public QWidget
{
    Q_OBJECT
public:
    TransfersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    TransfersState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const { return m_page->state(); }

private:
    TransfersState *m_state;
    OfficeListPage *m_page;
};

} // namespace tovu
