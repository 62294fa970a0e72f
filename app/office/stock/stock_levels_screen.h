#pragma once

// The office list of the location's stock: every item with its balance, cost per unit and value,
// marks for low stock and for batches near or past their best-before date, a search by name and
// the total value of the items shown. A row opens the item's operations; "New document" opens a
// stock document over all the items. The server keeps the ledger: this screen loads, filters,
// formats and sums.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tovu {

// ---- reading a stock item ----

// The number under `key`, or 0 when it is missing, null, not a number or not finite.
double stockNumber(const boost::json::object &item, std::string_view key);
// The text under `key`, or the empty text.
QString stockText(const boost::json::object &item, std::string_view key);

// Low: the balance is at most the minimum (a balance of 0 without a minimum is low).
bool stockIsLow(const boost::json::object &item);
bool stockIsNegative(const boost::json::object &item);
// The colour of the balance: red below 0, yellow when low, none otherwise.
std::optional<QColor> stockBalanceInk(const boost::json::object &item);
// Balance × cost per unit in minor units, unrounded.
double stockItemValue(const boost::json::object &item);
// The value over the rows, summed unrounded and rounded once.
qint64 stockTotalValue(const QList<boost::json::object> &rows);

// The total over the rows the list's search shows; none while it shows none.
std::optional<qint64> stockShownTotal(const OfficeListState &list);

// Below this window width the cost per unit stands under the balance and has no column.
inline constexpr int StockNarrowBelow = 600;
inline bool stockNarrow(int width)
{
    return width < StockNarrowBelow;
}

class StockLevelsState final : public QObject
{
    Q_OBJECT
public:
    StockLevelsState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &title() const { return m_title; }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"stock.manage"); }

    // The list page's state, whose rows are the items.
    void attach(OfficeListState *list) { m_list = list; }
    OfficeListState *list() const { return m_list; }
    // The last list loaded (kept by a failed reload).
    QList<boost::json::object> items() const;

    // The stock list; rows without an `id` are left out.
    QCoro::Task<boost::json::array> load();
    // After an operation: the list is loaded again and waited for; after a movement the offline
    // store's sync then starts without being waited for, so that the tills follow.
    QCoro::Task<void> reloadAfterOperation(bool sync);

    // Opens the stock document over every item; true when a line was posted meanwhile.
    using OpenDocument
        = std::function<QCoro::Task<bool>(QWidget *context, QList<boost::json::object> items)>;
    void setOpenDocument(OpenDocument open) { m_openDocument = std::move(open); }
    QCoro::Task<void> newDocument(QWidget *context);

    // What starts the store's sync (tests count it).
    void setStartSync(std::function<void()> start) { m_startSync = std::move(start); }

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    QPointer<OfficeListState> m_list;
    OpenDocument m_openDocument;
    std::function<void()> m_startSync;
};

// The list page's declaration over the state; `narrow` says which columns it starts with.
OfficeListDeclaration stockLevelsDeclaration(StockLevelsState *state, std::shared_ptr<bool> narrow);
// The columns, labelled in the state's language.
QList<OfficeListColumn> stockLevelsColumns(const QObject *context, bool narrow);

class StockLevelsScreen final : public QWidget
{
    Q_OBJECT
public:
    StockLevelsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    StockLevelsState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    bool isNarrow() const { return *m_narrow; }
    // "New document" (shown while items were loaded).
    QWidget *newDocumentButton() const;
    // The "Total stock value" line in the shown body; none without rows.
    QString totalLine() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshFooter();

    StockLevelsState *m_state;
    std::shared_ptr<bool> m_narrow;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
