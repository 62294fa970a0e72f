#pragma once

// The menu feed: the location's whole working configuration as the server sends it (capabilities,
// categories, products, price rules, quick menus, promotions, payment types, kitchen stations, the
// floor plan, the receipt layout, loyalty and board settings), parsed into immutable records.
// Malformed data raises JsonTypeError and fails the whole feed; money is qint64 minor units, and an
// amount beyond the plausible range of the money rules is malformed.

#include "api_json.h"
#include "api_records.h"
#include "pickup_board_info.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovu {

// A name the server can give in several languages: language code to text, in the server's order.
struct LanguageMap
{
    struct Entry
    {
        QString language;
        std::optional<QString> text; // absent when the server sent null

        bool operator==(const Entry &) const = default;
    };
    QList<Entry> entries;

    // Every member of the object, its value written as text.
    static LanguageMap fromObject(const boost::json::object &o);
    // Products, variants, modifier groups and options: an object member is the map; any other
    // value becomes the one entry "ru" holding the value as text (empty when absent or null).
    static LanguageMap byNameRule(const boost::json::object &o, std::string_view key);
    // Categories and quick menus: the member must be an object.
    static LanguageMap requiredObject(const boost::json::object &o, std::string_view key);

    // The text in `language`, else in "ru", else the first entry with a text, else the empty text.
    QString label(QStringView language) const;

    bool operator==(const LanguageMap &) const = default;
};

struct Capabilities
{
    bool tableService = false;
    bool waiterMode = false;
    bool kdsEnabled = false;
    bool menuScoped = false;
    bool reservationsEnabled = false;
    bool waiterCashEnabled = false;
    bool offlineCloseTab = false;
    bool offlineOps = false;
    bool tipsEnabled = false;
    bool requireTable = false;
    bool payBeforePreparation = false;
    bool ownDeliveryEnabled = true; // on unless the server says otherwise
    bool roundTotals = false;

    // nullptr (no capabilities object) gives every switch off but own delivery. A switch is on
    // only for the JSON boolean true.
    static Capabilities fromJson(const boost::json::object *o);

    bool operator==(const Capabilities &) const = default;
};

struct LoyaltySettings
{
    double bonusPercent = 0;    // loyalty is in use above 0
    double bonusMaxPayment = 0; // share of a bill, in percent, payable with bonus

    // nullptr gives both values 0.
    static LoyaltySettings fromJson(const boost::json::object *o);

    bool operator==(const LoyaltySettings &) const = default;
};

struct MenuCategory
{
    QString id;
    LanguageMap name;
    std::optional<QString> color;
    std::optional<QString> image;    // as sent
    std::optional<QString> parentId; // absent for a top-level category

    static MenuCategory fromJson(const boost::json::object &o);
    // A category row of the office's answers, whose name may also be a plain text (the Russian
    // name), as the office forms write it.
    static MenuCategory fromOfficeRow(const boost::json::object &o);
    QString label(QStringView language) const { return name.label(language); }

    bool operator==(const MenuCategory &) const = default;
};

struct ProductVariant
{
    QString id;
    LanguageMap name;
    qint64 priceDelta = 0; // added to the base price

    static ProductVariant fromJson(const boost::json::object &o);
    QString label(QStringView language) const { return name.label(language); }

    bool operator==(const ProductVariant &) const = default;
};

struct ModifierOption
{
    QString id;
    LanguageMap name;
    qint64 priceDelta = 0;

    static ModifierOption fromJson(const boost::json::object &o);
    QString label(QStringView language) const { return name.label(language); }

    bool operator==(const ModifierOption &) const = default;
};

struct ModifierGroup
{
    QString id;
    LanguageMap name;
    qint64 minSelect = 0;
    qint64 maxSelect = 1;
    QList<ModifierOption> modifiers;

    static ModifierGroup fromJson(const boost::json::object &o);
    QString label(QStringView language) const { return name.label(language); }

    bool operator==(const ModifierGroup &) const = default;
};

// A component of the product that the location is short of.
struct MissingComponent
{
    QString id;
    QString name;

    static MissingComponent fromJson(const boost::json::object &o);

    bool operator==(const MissingComponent &) const = default;
};

struct MenuProduct
{
    QString id;
    QString categoryId;
    LanguageMap name;
    qint64 basePrice = 0;
    std::optional<QString> image; // a full address
    QList<ProductVariant> variants;
    QList<ModifierGroup> modifierGroups;
    bool isGiftCertificate = false;
    QList<MissingComponent> missingComponents;
    std::optional<QString> ikpuCode;    // tax classification code
    std::optional<QString> packageCode; // printed with it
    std::optional<QString> barcode;
    bool soldByWeight = false;
    QString unit = QStringLiteral("pcs");
    std::optional<QString> station; // kitchen station
    std::optional<QString> type;    // product type, read by the kitchen

    static MenuProduct fromJson(const boost::json::object &o);
    QString label(QStringView language) const { return name.label(language); }
    // The till asks for a choice before adding it.
    bool needsChoice() const { return !variants.isEmpty() || !modifierGroups.isEmpty(); }

    bool operator==(const MenuProduct &) const = default;
};

struct MenuQuickMenu
{
    QString id;
    LanguageMap name;
    QStringList productIds;

    static MenuQuickMenu fromJson(const boost::json::object &o);
    QString label(QStringView language) const { return name.label(language); }

    bool operator==(const MenuQuickMenu &) const = default;
};

// A time-of-day price list.
struct MenuPriceRule
{
    QString id;
    QString name;
    QList<qint64> daysOfWeek;          // 1 Monday .. 7 Sunday; empty means every day
    std::optional<qint64> startMinute; // minute of the day
    std::optional<qint64> endMinute;
    qint64 priority = 0;
    QHash<QString, qint64> prices; // product id to price

    static MenuPriceRule fromJson(const boost::json::object &o);
    // Whether the rule prices at this local time. A window whose end is before its start runs
    // across midnight; the weekday is always that of the time itself.
    bool isOpen(const QDateTime &localTime) const;

    bool operator==(const MenuPriceRule &) const = default;
};

// The rule that prices the product at that moment: of the open rules with a price for it, the
// highest priority, ties going to the id that sorts first. nullptr when none. The result points
// into `rules`.
const MenuPriceRule *activePriceRule(const QString &productId,
                                     const QList<MenuPriceRule> &rules,
                                     const QDateTime &localTime);
const MenuPriceRule *activePriceRule(const QString &,
                                     const QList<MenuPriceRule> &&,
                                     const QDateTime &)
    = delete;

struct MenuPromotion
{
    QString id;
    QString name;
    QString kind; // interpreted by the till's promotions engine
    std::optional<qint64> minSubtotal;
    QStringList triggerProductIds;
    std::optional<QString> rewardProductId;
    std::optional<qint64> rewardPrice;
    QStringList comboProductIds;
    qint64 sortOrder = 0;

    static MenuPromotion fromJson(const boost::json::object &o);

    bool operator==(const MenuPromotion &) const = default;
};

// A named discount; also what the till keeps with held orders and banquets.
struct DiscountPreset
{
    QString id;
    QString name;
    QString kind = QStringLiteral("percent"); // or "amount"
    qint64 value = 0;

    static DiscountPreset fromJson(const boost::json::object &o);
    // The keys id, name, kind and value.
    boost::json::object toJson() const;

    bool operator==(const DiscountPreset &) const = default;
};

// The stored list form: anything but an array gives an empty list, and elements that are not
// objects are skipped.
QList<DiscountPreset> discountPresetsFromJson(const boost::json::value &v);
boost::json::array discountPresetsToJson(const QList<DiscountPreset> &presets);

struct PaymentMethodOption
{
    QString key;
    QString label;

    static PaymentMethodOption fromJson(const boost::json::object &o);

    bool operator==(const PaymentMethodOption &) const = default;
};

struct SalesAggregator
{
    QString key;
    QString label;

    static SalesAggregator fromJson(const boost::json::object &o);

    bool operator==(const SalesAggregator &) const = default;
};

struct KitchenStationConfig
{
    QString id;
    QString name;
    QString printerIp;
    qint64 printerPort = 9100;
    std::optional<QString> windowsPrinter; // an operating-system printer; never blank
    std::optional<QString> duplicatePrinterIp;
    std::optional<qint64> duplicatePrinterPort;
    std::optional<QString> backupPrinterIp;
    std::optional<qint64> backupPrinterPort;
    bool combinedTicket = false;

    static KitchenStationConfig fromJson(const boost::json::object &o);

    bool operator==(const KitchenStationConfig &) const = default;
};

// A picture's address: a path becomes an address on the server base, a full address ("http...")
// stays as it is, and an empty path is no picture at all.
std::optional<QString> imageAddress(std::optional<QString> image);

struct MenuTable
{
    QString id;
    QString name;
    std::optional<QString> zone;
    qint64 seats = 2;
    std::optional<qint64> x;
    std::optional<qint64> y;
    qint64 width = 90;
    qint64 height = 90;
    bool isRound = false; // shape "circle"
    std::optional<qint64> fontSize;
    qint64 rotation = 0;

    static MenuTable fromJson(const boost::json::object &o);

    bool operator==(const MenuTable &) const = default;
};

// A decorative object of the floor plan.
struct FloorObject
{
    std::optional<QString> zone;
    QString kind = QStringLiteral("rect");
    std::optional<QString> label;
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 100;
    qint64 height = 100;
    std::optional<QString> color;
    std::optional<qint64> fontSize;
    qint64 rotation = 0;
    std::optional<qint64> textRotation;
    std::optional<QString> image; // as sent

    static FloorObject fromJson(const boost::json::object &o);

    bool operator==(const FloorObject &) const = default;
};

struct Menu
{
    QString currency;
    Capabilities capabilities;
    std::optional<QString> loginCoverImage; // a full address
    QList<MenuCategory> categories;
    QList<MenuProduct> products;
    QList<MenuTable> tables;
    QList<FloorObject> floorObjects;
    QStringList popularProductIds;
    QList<MenuQuickMenu> quickMenus;
    // The one member that changes after parsing: the offline store stops and releases products.
    QStringList stopListProductIds;
    QString organizationId;
    LoyaltySettings loyalty;
    QList<PaymentMethodOption> paymentMethods;
    QList<SalesAggregator> aggregators;
    ReceiptLayout receiptSettings;
    std::optional<QString> locationName;
    BoardInfo board;
    QList<MenuPromotion> promotions;
    QList<DiscountPreset> discountPresets;
    QList<MenuPriceRule> priceRules;
    double serviceChargePercent = 0;
    QList<KitchenStationConfig> kitchenStations;

    // Only currency, categories and products are required.
    static Menu fromJson(const boost::json::object &o);

    // The product's price now (device local time), or at the given local time.
    qint64 priceOf(const MenuProduct &product) const;
    qint64 priceOf(const MenuProduct &product, const QDateTime &localTime) const;
};

// Whether the menu's location rounds totals down to whole currency units; false without a menu.
bool roundTotalsOn(const Menu *menu);

} // namespace tovu
