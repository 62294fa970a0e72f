#pragma once

// A table's tab with the queued operations of the outbox laid over it, the guests' balances and
// the tables-summary row rebuilt from a tab. Pure functions: the offline store supplies the cached
// tab, the entries to apply and the product names, and nothing here changes any of them.

#include <QString>
#include <QtGlobal>

#include <boost/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tovu {

// A product id to the language map of the product's name.
using ProductNameLookup = std::function<boost::json::object(const QString &productId)>;

// Whether the queued entry changes the tab of the table.
bool touchesTable(const boost::json::object &entry, const QString &tableId);

// The tab of the table after the entries (in queue order) that touch it; `base` itself when none
// does; none when the table ends with no orders (a free table).
std::optional<boost::json::object> overlayTab(const QString &tableId,
                                              const std::optional<boost::json::object> &base,
                                              const std::vector<boost::json::object> &entries,
                                              const ProductNameLookup &names);

struct BalanceLine
{
    std::optional<qint64> guest; // none bills guest 1
    double quantity = 0;
    qint64 unitPrice = 0;
};

struct GuestBalance
{
    qint64 guest = 0;
    qint64 subtotal = 0;
    qint64 owed = 0;
    qint64 paid = 0;
    qint64 remaining = 0;

    boost::json::object toJson() const;
    bool operator==(const GuestBalance &) const = default;
};

// Each guest's share of the bill: the deduction (discount and prepayment of no guest) is spread in
// proportion to the subtotals, rounded down, and what rounding leaves goes to the first guest.
// With rounded totals the remaining amounts are whole currency units, rounded down.
std::vector<GuestBalance> guestBalances(const std::vector<BalanceLine> &lines,
                                        const std::map<qint64, qint64> &paidByGuest,
                                        qint64 deduction,
                                        bool roundTotals);

// The tables-summary row of a table whose tab is known, marked pending; the previous row keeps
// its other fields and its opening time, guest count and kitchen state.
boost::json::object floorRowFromTab(const QString &tableId,
                                    const boost::json::object &tab,
                                    const std::optional<boost::json::object> &previous);

// Helpers shared by the overlays and the store's views: tolerant readers for entries that may
// come from another till.
namespace overlay {

// The member's text when it is a text.
std::optional<QString> text(const boost::json::object &o, std::string_view key);
// The member as a whole number: numbers rounded half away from zero, anything else `fallback`.
qint64 rounded(const boost::json::object &o, std::string_view key, qint64 fallback = 0);
// The member's list, or an empty list when it is absent or not a list.
const boost::json::array &list(const boost::json::object &o, std::string_view key);
// Present and not null.
bool has(const boost::json::object &o, std::string_view key);
// The item's quantity as a number; 0 when absent or not a number.
double quantity(const boost::json::object &item);
// The amount of an item: its unit price times its quantity, as the till computes a line.
qint64 itemAmount(const boost::json::object &item);

} // namespace overlay

} // namespace tovu
