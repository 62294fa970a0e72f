#pragma once

// The till's order model: the order being rung up (`TillOrder`), its lines (`OrderLine`) and its
// delivery details (`DeliveryInfo`), every amount derived from them, and their server form. Plain
// data: nothing here notifies anyone; the till state owns the orders and changes them.
//
// Money is qint64 minor units; every amount is exact, and saturates at the ends of the 64-bit range
// where it would leave it (money_rules.h). A line keeps its own copies of the menu's product,
// variant, modifiers and price rule: the offline store replaces the menu feed on every sync, and a
// line must keep the price and names it was rung up with (Qt's containers share the copied data).

#include "api_menu.h"
#include "api_records.h"
#include "uuid.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

struct L;

// The menu feed the offline store holds, or nullptr before one was loaded. Valid until the store
// next changes; callers on the UI thread read it and let it go.
const Menu *heldMenu();

// Whether the held menu's location rounds totals; false while no menu is held.
bool roundTotalsOn();

// The moment in UTC as ISO 8601 text with milliseconds and a trailing "Z".
QString utcIsoText(const QDateTime &moment);

// A payment entry: {"method": key, "amount": minor units}.
boost::json::object paymentEntry(const QString &method, qint64 amount);
// The payments of a settled order: the deposit as a "prepayment" entry first when above 0, then
// the payments taken; a single entry of the default method with amount 0 when both are empty.
boost::json::array settlementPayments(qint64 deposit,
                                      const QString &defaultMethodKey,
                                      const boost::json::array &payments);

struct DeliveryInfo
{
    QString name;                // empty when unknown
    QString phone;               // empty when unknown
    QString address;             // empty when unknown
    std::optional<QDateTime> at; // local time of the wanted delivery

    // {"name", "phone", "address", "at"}: all four always present, "at" in UTC or null.
    boost::json::object toApi() const;

    bool operator==(const DeliveryInfo &) const = default;
};

// The named parameters of a new line. Without `listPrice` the line takes the product's price now
// (the open price rule of the held menu, else the base price) and remembers the rule.
struct OrderLineOptions
{
    std::optional<ProductVariant> variant;
    QList<ModifierOption> modifiers;
    qint64 qty = 1;
    std::optional<double> weight;
    int guest = 1;
    std::optional<int> course;
    std::optional<QString> note;
    double portion = 1.0;
    std::optional<QString> mixId;
    std::optional<qint64> priceOverride;
    int discountPercent = 0;
    QStringList excludedComponentIds;
    std::optional<QString> promotionId;
    std::optional<QString> promotionName;
    std::optional<QString> promotionKind;
    std::optional<qint64> listPrice;
};

class OrderLine
{
public:
    explicit OrderLine(MenuProduct product, OrderLineOptions options = {});

    QString id;
    MenuProduct product;
    std::optional<ProductVariant> variant;
    QList<ModifierOption> modifiers; // in choice order
    qint64 qty = 1;                  // stays 1 on a weighed line
    std::optional<double> weight;    // in the product's sale unit; set on a weighed line
    int guest = 1;
    std::optional<int> course;   // 1..4; none serves right away
    std::optional<QString> note; // never empty: use setNote
    QStringList excludedComponentIds;
    double portion = 1.0;
    std::optional<QString> mixId;
    std::optional<qint64> priceOverride;
    int discountPercent = 0;
    std::optional<QString> promotionId;
    std::optional<QString> promotionName;
    std::optional<QString> promotionKind; // "gift", "combo" or "suggest"
    qint64 listPrice = 0;
    std::optional<MenuPriceRule> priceRule; // the rule that gave listPrice

    // A note of blanks only removes it.
    void setNote(const std::optional<QString> &text);

    bool isWeighed() const { return weight.has_value(); }
    // List price with the variant's and modifiers' deltas; never below 0.
    qint64 baseUnitPrice() const;
    qint64 unitPrice() const { return priceOverride.value_or(baseUnitPrice()); }
    // The line's amount at a unit price: price × qty, or lineAmount of the weight.
    qint64 amountAt(qint64 price) const;
    qint64 total() const { return amountAt(unitPrice()); }
    // The line's own discount, at most its total.
    qint64 discount() const;
    qint64 netTotal() const;
    // What a promotion line saves against the base price; never negative.
    qint64 promoSavings() const;
    // "½ " on a MIX half, the product's label, then a blank and the variant's label.
    QString title(QStringView language) const;
    // Whether `other`, a newly made line, may be merged into this one.
    bool sameItemAs(const OrderLine &other) const;
    // The line JSON of the order record, names in `language`.
    boost::json::object toApi(QStringView language) const;

    bool operator==(const OrderLine &) const = default;

    // The rule of the held menu that prices the product now, and the price it gives.
    static std::optional<MenuPriceRule> openRule(const MenuProduct &product);
    static qint64 listPriceNow(const MenuProduct &product,
                               const std::optional<MenuPriceRule> &rule);
};

struct AppliedSaving
{
    QString name;
    qint64 saved = 0;

    bool operator==(const AppliedSaving &) const = default;
};

// What the send, prepayment and pay flows add to an order's server form.
struct OrderApiInputs
{
    QString cashierId;
    QString language; // interface language of the line names
    QString locationId;
    std::optional<QString> shiftId;
    boost::json::array payments;
    boost::json::array prepayments;
    qint64 bonusUsed = 0;
    qint64 rounding = 0;
    qint64 serviceCharge = 0;
    qint64 tip = 0;
    // The moment written as "createdAt"; now when not set.
    std::optional<QDateTime> at;
};

class TillOrder
{
public:
    explicit TillOrder(int number);

    QString clientUuid;
    int number = 0; // the till's own number, unique within its cash shift
    // The number the server gave the order, once it has answered for it.
    std::optional<qint64> serverNumber;
    QDateTime createdAt; // local time of construction
    QList<OrderLine> lines;
    int guests = 1;
    int guestTabs = 1;
    std::optional<MenuTable> table;
    bool priority = false;
    // At most one order discount form is in force: presets, else an amount, else a percent.
    int discountPercent = 0;
    std::optional<qint64> discountAmount;
    std::optional<QString> discountName; // came with a held order
    QList<DiscountPreset> discountPresets;
    std::optional<DeliveryInfo> delivery;
    std::optional<QString> channel; // a sales aggregator's key
    std::optional<QString> banquetId;
    std::optional<QString> guestName;
    qint64 prepaid = 0;
    std::optional<QString> holdId;
    std::optional<LoyaltyCustomer> customer;
    QSet<QString> declinedGifts;
    qint64 priorRoundsTotal = 0;
    QSet<QString> priorPromotionIds;

    qint64 subtotal() const;
    qint64 promoSavings() const;
    qint64 fullSubtotal() const;
    // The lines an order discount may touch: no line discount of their own, no gift certificates.
    qint64 discountBase() const;
    QList<AppliedSaving> appliedDiscounts() const;
    // The whole discount, the lines' own included.
    qint64 discount() const;
    qint64 total() const;
    QList<AppliedSaving> appliedPromotions() const;
    qint64 count() const;
    bool isEmpty() const { return lines.isEmpty(); }
    // The number the order is shown and printed with: the server's when it has numbered the
    // order, else the till's own.
    qint64 shownNumber() const { return serverNumber.value_or(number); }
    // The name on printed slips (fixed Russian words).
    QString name() const;
    // The name in the interface language.
    QString displayName(const L &texts) const;
    std::optional<QString> discountNameForApi() const;

    // The order record that the outbox sends to the server.
    boost::json::object toApi(const OrderApiInputs &inputs) const;

    // The first line with that id, or nullptr.
    OrderLine *line(const QString &id);
    const OrderLine *line(const QString &id) const;
    qsizetype indexOf(const QString &lineId) const;

private:
    qint64 ownDiscountLines() const;
};

} // namespace tovu
