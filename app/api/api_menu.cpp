/*
 * Decodes the menu feed from JSON into plain records, then answers which name to show and which
 * price applies. `Menu::fromJson` is the root and hands each nested object or list to the matching
 * record's own `fromJson`. Members the till cannot do without are read by the `required` helpers,
 * while the others get a default or stay empty. Product images and the login cover are completed
 * with the current `apiBase` during decoding, so the base must be settled before a menu is
 * decoded. Prices run from `Menu::priceOf` through `activePriceRule` to `openAt`, with the
 * product's base price as the last resort.
 */
#include "api_menu.h"

#include "api_base.h"
#include "money_json.h"

namespace tovu {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// Treats a null member like an absent one. The pointer refers into `o` and is good only while that
// object lives unchanged.
const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null())
        return nullptr;
    return &it->value();
}

// A text comes out without quotes; any other kind as its JSON form, so 5 gives "5" and true gives
// "true".
QString asText(const value &v)
{
    if (v.is_string())
        return json::qstr(v.get_string());
    return json::qstr(json::serialize(v));
}

// The codes of the interface languages are shared by every name instead of copied into each.
QString languageCode(std::string_view code)
{
    // Built once, on first use. Returning an element copies only a reference to its shared
    // characters, so thousands of names cost no further allocation for their codes.
    static const QString known[] = {
        QStringLiteral("ru"),
        QStringLiteral("uz"),
        QStringLiteral("en"),
        QStringLiteral("es"),
        QStringLiteral("pt"),
        QStringLiteral("tr"),
        QStringLiteral("ar"),
        QStringLiteral("id"),
        QStringLiteral("vi"),
        QStringLiteral("fr"),
    };
    // The length test comes first because both characters are then read by index. Codes of another
    // length, or two-letter codes outside the table, get a string of their own.
    if (code.size() == 2) {
        for (const QString &k : known) {
            if (k.at(0) == QLatin1Char(code[0]) && k.at(1) == QLatin1Char(code[1]))
                return k;
        }
    }
    return json::qstr(code);
}

// The fallback replaces only a member that `optionalString` reports as none.
QString textOr(const object &o, std::string_view key, const QString &fallback)
{
    auto s = json::optionalString(o, key);
    return s ? std::move(*s) : fallback;
}

QList<qint64> integers(const object &o, std::string_view key)
{
    const array &a = json::arrayOrEmpty(o, key);
    QList<qint64> out;
    out.reserve(qsizetype(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
        try {
            // Given an empty label because the element knows neither its list nor its position;
            // the handler below passes both on, so the error can point at the bad entry.
            out.push_back(json::intValue(a[i], ""));
        } catch (const JsonTypeError &e) {
            json::rethrowInList(e, key, i);
        }
    }
    return out;
}

} // namespace

// Matches "http" in lower case only, which covers https too. Anything else is joined to the base
// with no slash added: the base ends without one, so "/img/a.png" has to bring its own. The result
// is fixed here, and a later `setApiBase` does not move it.
std::optional<QString> imageAddress(std::optional<QString> image)
{
    if (!image || image->isEmpty())
        return std::nullopt;
    if (image->startsWith(QLatin1String("http")))
        return image;
    return apiBase() + *image;
}

// ---- Names --------------------------------------------------------------------------------------

LanguageMap LanguageMap::fromObject(const object &o)
{
    // Entries keep the order in which the server sent them, and `label` depends on it for its last
    // fallback.
    LanguageMap m;
    m.entries.reserve(qsizetype(o.size()));
    for (const auto &kv : o) {
        Entry e{languageCode(kv.key()), std::nullopt};
        // A null name stays as an entry without text, which `label` skips; turning it into an
        // empty text would make it win over the other languages.
        if (!kv.value().is_null())
            e.text = asText(kv.value());
        m.entries.push_back(std::move(e));
    }
    return m;
}

// Accepts a name in either form. An object is read as language entries; a bare text or number is
// filed under "ru", so the name "Tea" becomes the single entry ru: "Tea". An absent or null name
// becomes an empty "ru" text, so there is at least one entry unless the server sent an empty
// object.
LanguageMap LanguageMap::byNameRule(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    if (v && v->is_object())
        return fromObject(v->get_object());
    LanguageMap m;
    m.entries.push_back({languageCode("ru"), v ? asText(*v) : QString()});
    return m;
}

// The strict counterpart of `byNameRule`: a bare text, a null or a missing member raises.
LanguageMap LanguageMap::requiredObject(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    if (!v || !v->is_object())
        throw JsonTypeError(std::string(key) + ": expected an object");
    return fromObject(v->get_object());
}

// Tries the language asked for, then "ru", then the first entry with a text, and ends with an
// empty string. With uz null, en "Tea" and ru "Chay", asking for uz gives "Chay"; without the ru
// entry it gives "Tea".
QString LanguageMap::label(QStringView language) const
{
    const Entry *ru = nullptr;
    for (const Entry &e : entries) {
        if (!e.text)
            continue;
        if (e.language == language)
            return *e.text;
        // Only remembered, not returned, because the language asked for may still come later in
        // the list.
        if (!ru && e.language == u"ru")
            ru = &e;
    }
    if (ru)
        return *ru->text;
    // The first name sent; an entry the server left null has no name to show.
    for (const Entry &e : entries) {
        if (e.text)
            return *e.text;
    }
    return QString();
}

// ---- Switches and settings ----------------------------------------------------------------------

Capabilities Capabilities::fromJson(const object *o)
{
    // Without the object, the result is whatever the record's own member defaults say.
    Capabilities c;
    if (!o)
        return c;
    // Only the JSON boolean true switches something on. A 1, the text "true" or a null reads as
    // off and raises nothing.
    const auto on = [o](std::string_view key) {
        const auto it = o->find(key);
        return it != o->end() && it->value().is_bool() && it->value().get_bool();
    };
    c.tableService = on("tableService");
    c.waiterMode = on("waiterMode");
    c.kdsEnabled = on("kdsEnabled");
    c.menuScoped = on("menuScoped");
    c.reservationsEnabled = on("reservationsEnabled");
    c.waiterCashEnabled = on("waiterCashEnabled");
    c.offlineCloseTab = on("offlineCloseTab");
    c.offlineOps = on("offlineOps");
    c.tipsEnabled = on("tipsEnabled");
    c.requireTable = on("requireTable");
    c.payBeforePreparation = on("payBeforePreparation");
    // Own delivery is on unless the key is there; then only true keeps it on (null turns it off).
    c.ownDeliveryEnabled = !o->contains("ownDeliveryEnabled") || on("ownDeliveryEnabled");
    c.roundTotals = on("roundTotals");
    return c;
}

// Accepts a null menu, for callers that may run before one is loaded, and answers false.
bool roundTotalsOn(const Menu *menu)
{
    return menu && menu->capabilities.roundTotals;
}

LoyaltySettings LoyaltySettings::fromJson(const object *o)
{
    LoyaltySettings l;
    if (!o)
        return l;
    l.bonusPercent = json::optionalDouble(*o, "bonusPercent").value_or(0);
    l.bonusMaxPayment = json::optionalDouble(*o, "bonusMaxPayment").value_or(0);
    return l;
}

// ---- Catalogue ----------------------------------------------------------------------------------

MenuCategory MenuCategory::fromJson(const object &o)
{
    // Shares the reading of the other members with the office form, then replaces the leniently
    // read name by the strict one, so a feed category whose name is not an object raises.
    MenuCategory c = fromOfficeRow(o);
    c.name = LanguageMap::requiredObject(o, "name");
    return c;
}

MenuCategory MenuCategory::fromOfficeRow(const object &o)
{
    MenuCategory c;
    c.id = json::requiredString(o, "id");
    c.name = LanguageMap::byNameRule(o, "name");
    c.color = json::optionalString(o, "color");
    // Kept as sent: unlike a product's image it does not pass through `imageAddress`, so a
    // relative path stays relative.
    c.image = json::optionalString(o, "image");
    c.parentId = json::optionalString(o, "parentId");
    return c;
}

ProductVariant ProductVariant::fromJson(const object &o)
{
    ProductVariant v;
    v.id = json::requiredString(o, "id");
    v.name = LanguageMap::byNameRule(o, "name");
    // Required even when the variant costs the same as the product; the server then has to send a
    // zero.
    v.priceDelta = json::requiredMoney(o, "priceDelta");
    return v;
}

ModifierOption ModifierOption::fromJson(const object &o)
{
    ModifierOption m;
    m.id = json::requiredString(o, "id");
    m.name = LanguageMap::byNameRule(o, "name");
    m.priceDelta = json::requiredMoney(o, "priceDelta");
    return m;
}

ModifierGroup ModifierGroup::fromJson(const object &o)
{
    ModifierGroup g;
    g.id = json::requiredString(o, "id");
    g.name = LanguageMap::byNameRule(o, "name");
    // Without bounds a group gets 0 and 1.
    g.minSelect = json::optionalInt(o, "minSelect").value_or(0);
    g.maxSelect = json::optionalInt(o, "maxSelect").value_or(1);
    g.modifiers = json::recordsOrEmpty(o, "modifiers", &ModifierOption::fromJson);
    return g;
}

MissingComponent MissingComponent::fromJson(const object &o)
{
    return {json::requiredString(o, "id"), json::requiredString(o, "name")};
}

MenuProduct MenuProduct::fromJson(const object &o)
{
    MenuProduct p;
    p.id = json::requiredString(o, "id");
    p.categoryId = json::requiredString(o, "categoryId");
    p.name = LanguageMap::byNameRule(o, "name");
    // The price `Menu::priceOf` returns whenever no rule applies, hence required.
    p.basePrice = json::requiredMoney(o, "basePrice");
    p.image = imageAddress(json::optionalString(o, "image"));
    p.variants = json::recordsOrEmpty(o, "variants", &ProductVariant::fromJson);
    p.modifierGroups = json::recordsOrEmpty(o, "modifierGroups", &ModifierGroup::fromJson);
    p.isGiftCertificate = json::boolOr(o, "isGiftCertificate", false);
    p.missingComponents = json::recordsOrEmpty(o, "missingComponents", &MissingComponent::fromJson);
    p.ikpuCode = json::optionalString(o, "ikpuCode");
    p.packageCode = json::optionalString(o, "packageCode");
    p.barcode = json::optionalString(o, "barcode");
    p.soldByWeight = json::boolOr(o, "soldByWeight", false);
    p.unit = textOr(o, "unit", QStringLiteral("pcs"));
    p.station = json::optionalString(o, "station");
    p.type = json::optionalString(o, "type");
    return p;
}

MenuQuickMenu MenuQuickMenu::fromJson(const object &o)
{
    MenuQuickMenu q;
    q.id = json::requiredString(o, "id");
    q.name = LanguageMap::requiredObject(o, "name");
    q.productIds = json::requiredStrings(o, "productIds");
    return q;
}

// ---- Price rules --------------------------------------------------------------------------------

MenuPriceRule MenuPriceRule::fromJson(const object &o)
{
    MenuPriceRule r;
    r.id = json::requiredString(o, "id");
    r.name = textOr(o, "name", QString());
    r.daysOfWeek = integers(o, "daysOfWeek");
    // Both ends stay optional instead of defaulting to 0, because `openAt` reads a missing end as
    // open all day.
    r.startMinute = json::optionalInt(o, "startMinute");
    r.endMinute = json::optionalInt(o, "endMinute");
    r.priority = json::optionalInt(o, "priority").value_or(0);
    // A rule without prices is kept but can never be chosen, since `activePriceRule` skips rules
    // that do not list the product.
    if (const object *prices = json::optionalObject(o, "prices")) {
        r.prices.reserve(qsizetype(prices->size()));
        for (const auto &kv : *prices) {
            const std::string_view productId = kv.key();
            try {
                r.prices.insert(json::qstr(productId), json::moneyValue(kv.value(), productId));
            } catch (const JsonTypeError &e) {
                // `moneyValue` knows only the product id, so the prefix is added here to show that
                // the bad amount sits inside `prices`.
                throw JsonTypeError(std::string("prices.") + e.what());
            }
        }
    }
    return r;
}

namespace {

// Open at minute m (from midnight) of a day with this weekday (1 Monday .. 7 Sunday).
bool openAt(const MenuPriceRule &rule, int weekday, qint64 m)
{
    // An empty list of days means no restriction by day.
    if (!rule.daysOfWeek.isEmpty() && !rule.daysOfWeek.contains(weekday))
        return false;
    if (!rule.startMinute || !rule.endMinute)
        return true; // all day on its days
    // The start belongs to the window and the end does not, so windows 600 to 720 and 720 to 840
    // never overlap at minute 720. Equal start and end land in this branch and give a window that
    // is never open.
    if (*rule.endMinute >= *rule.startMinute)
        return *rule.startMinute <= m && m < *rule.endMinute;
    // For 1320 to 120, that is 22:00 to 02:00, minutes 1380 and 60 are open and minute 720 is not.
    // Either half suffices, hence the "or" where the branch above needs "and".
    return m >= *rule.startMinute || m < *rule.endMinute; // across midnight
}

// A moment in the units the rules use: weekday 1 to 7 from Monday, and minutes since midnight, 0
// to 1439.
struct WallClock
{
    int weekday;
    qint64 minute;
};

WallClock wallClock(const QDateTime &localTime)
{
    // One conversion of the time: date() and time() each work out the local time again.
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // Seconds are dropped: 14:30:59 is minute 870, the same as 14:30:00, so rules switch exactly
    // on the minute.
    return {date.dayOfWeek(), time.hour() * 60 + time.minute()};
}

} // namespace

// Looks at days and hours only, not at whether the rule prices a given product. The date and time
// are taken as the argument states them, so a UTC time would be judged by the UTC clock; pass
// local time.
bool MenuPriceRule::isOpen(const QDateTime &localTime) const
{
    const WallClock c = wallClock(localTime);
    return openAt(*this, c.weekday, c.minute);
}

// Returns a pointer into `rules`, or null when no open rule prices the product. The caller must
// keep the list alive and unchanged while using it.
const MenuPriceRule *activePriceRule(const QString &productId,
                                     const QList<MenuPriceRule> &rules,
                                     const QDateTime &localTime)
{
    const MenuPriceRule *kept = nullptr;
    std::optional<WallClock> clock; // worked out only when some rule prices the product
    for (const MenuPriceRule &rule : rules) {
        if (!rule.prices.contains(productId))
            continue;
        if (!clock)
            clock = wallClock(localTime);
        if (!openAt(rule, clock->weekday, clock->minute))
            continue;
        // The higher priority wins, and among equals the smaller id, so the outcome does not hang
        // on the order of the feed. With b at 5, a at 5 and c at 3, all open, a is kept.
        if (!kept || rule.priority > kept->priority
            || (rule.priority == kept->priority && rule.id < kept->id))
            kept = &rule;
    }
    return kept;
}

// Reads the clock anew on each call. To price several products as of one moment, take the time
// once and use the other overload, or a rule may open or close in between.
qint64 Menu::priceOf(const MenuProduct &product) const
{
    return priceOf(product, QDateTime::currentDateTime());
}

qint64 Menu::priceOf(const MenuProduct &product, const QDateTime &localTime) const
{
    // The rule's price replaces the base price outright, and a zero is a valid price. The lookup
    // cannot miss, because `activePriceRule` returns only rules that list this product.
    if (const MenuPriceRule *rule = activePriceRule(product.id, priceRules, localTime))
        return rule->prices.value(product.id);
    return product.basePrice;
}

// ---- Promotions and discounts -------------------------------------------------------------------

MenuPromotion MenuPromotion::fromJson(const object &o)
{
    MenuPromotion p;
    p.id = json::requiredString(o, "id");
    p.name = json::requiredString(o, "name");
    p.kind = json::requiredString(o, "kind");
    // Left empty when not sent, so that no threshold can be told from a threshold of zero. The
    // same goes for `rewardPrice`.
    p.minSubtotal = json::optionalMoney(o, "minSubtotal");
    p.triggerProductIds = json::stringsOrEmpty(o, "triggerProductIds");
    p.rewardProductId = json::optionalString(o, "rewardProductId");
    p.rewardPrice = json::optionalMoney(o, "rewardPrice");
    p.comboProductIds = json::stringsOrEmpty(o, "comboProductIds");
    p.sortOrder = json::optionalInt(o, "sortOrder").value_or(0);
    return p;
}

DiscountPreset DiscountPreset::fromJson(const object &o)
{
    DiscountPreset d;
    d.id = json::requiredString(o, "id");
    d.name = textOr(o, "name", QString());
    d.kind = textOr(o, "kind", QStringLiteral("percent"));
    // Read through the money helper whatever `kind` says, so a percentage arrives in the same
    // integer type as an amount.
    d.value = json::optionalMoney(o, "value").value_or(0);
    return d;
}

// Writes the same four keys that `fromJson` reads, so presets survive being stored and read back.
// Defaults filled in while reading are written out explicitly.
object DiscountPreset::toJson() const
{
    object o;
    o["id"] = json::jstr(id);
    o["name"] = json::jstr(name);
    o["kind"] = json::jstr(kind);
    // Inside this class `value` is the preset's member, which hides the JSON type of the same name
    // imported at the top.
    o["value"] = value;
    return o;
}

// Anything but an array gives an empty list, and entries that are not objects are passed over. An
// object without an `id` still raises.
QList<DiscountPreset> discountPresetsFromJson(const value &v)
{
    QList<DiscountPreset> out;
    if (!v.is_array())
        return out;
    for (const value &e : v.get_array()) {
        if (e.is_object())
            out.push_back(DiscountPreset::fromJson(e.get_object()));
    }
    return out;
}

array discountPresetsToJson(const QList<DiscountPreset> &presets)
{
    array a;
    a.reserve(size_t(presets.size()));
    for (const DiscountPreset &p : presets)
        a.emplace_back(p.toJson());
    return a;
}

PaymentMethodOption PaymentMethodOption::fromJson(const object &o)
{
    return {json::requiredString(o, "key"), json::requiredString(o, "label")};
}

SalesAggregator SalesAggregator::fromJson(const object &o)
{
    return {json::requiredString(o, "key"), json::requiredString(o, "label")};
}

// ---- Kitchen and floor --------------------------------------------------------------------------

KitchenStationConfig KitchenStationConfig::fromJson(const object &o)
{
    KitchenStationConfig k;
    k.id = json::requiredString(o, "id");
    k.name = json::requiredString(o, "name");
    k.printerIp = json::requiredString(o, "printerIp");
    // Only the main printer gets a port when none is sent; the duplicate and backup ports below
    // stay empty.
    k.printerPort = json::optionalInt(o, "printerPort").value_or(9100);
    // A blank printer name means none; a real name is kept exactly as the system knows it.
    k.windowsPrinter = json::optionalString(o, "windowsPrinter");
    // Trimming serves the test alone: a name of three blanks is dropped, while " Bar " keeps its
    // outer blanks.
    if (k.windowsPrinter && k.windowsPrinter->trimmed().isEmpty())
        k.windowsPrinter.reset();
    k.duplicatePrinterIp = json::optionalString(o, "duplicatePrinterIp");
    k.duplicatePrinterPort = json::optionalInt(o, "duplicatePrinterPort");
    k.backupPrinterIp = json::optionalString(o, "backupPrinterIp");
    k.backupPrinterPort = json::optionalInt(o, "backupPrinterPort");
    k.combinedTicket = json::boolOr(o, "combinedTicket", false);
    return k;
}

MenuTable MenuTable::fromJson(const object &o)
{
    MenuTable t;
    t.id = json::requiredString(o, "id");
    t.name = json::requiredString(o, "name");
    t.zone = json::optionalString(o, "zone");
    t.seats = json::optionalInt(o, "seats").value_or(2);
    // Position has no default, so a table without coordinates can be told from one placed at 0, 0.
    t.x = json::optionalInt(o, "x");
    t.y = json::optionalInt(o, "y");
    t.width = json::optionalInt(o, "width").value_or(90);
    t.height = json::optionalInt(o, "height").value_or(90);
    const value *shape = member(o, "shape");
    // Only the exact text "circle" makes a table round; a missing shape, another word or a value
    // of another kind gives a table that is not round, without an error.
    t.isRound = shape && shape->is_string() && shape->get_string() == "circle";
    t.fontSize = json::optionalInt(o, "fontSize");
    t.rotation = json::optionalInt(o, "rotation").value_or(0);
    return t;
}

// Nothing is required here: an empty object yields a "rect" of 100 by 100 at 0, 0.
FloorObject FloorObject::fromJson(const object &o)
{
    FloorObject f;
    f.zone = json::optionalString(o, "zone");
    f.kind = textOr(o, "kind", QStringLiteral("rect"));
    f.label = json::optionalString(o, "label");
    f.x = json::optionalInt(o, "x").value_or(0);
    f.y = json::optionalInt(o, "y").value_or(0);
    f.width = json::optionalInt(o, "width").value_or(100);
    f.height = json::optionalInt(o, "height").value_or(100);
    f.color = json::optionalString(o, "color");
    f.fontSize = json::optionalInt(o, "fontSize");
    f.rotation = json::optionalInt(o, "rotation").value_or(0);
    f.textRotation = json::optionalInt(o, "textRotation");
    f.image = json::optionalString(o, "image");
    return f;
}

// ---- The feed -----------------------------------------------------------------------------------

Menu Menu::fromJson(const object &o)
{
    // Only the currency, the categories and the products must be there; every other member may be
    // missing.
    Menu m;
    m.currency = json::requiredString(o, "currency");
    m.capabilities = Capabilities::fromJson(json::optionalObject(o, "capabilities"));
    // Stays empty when the server sends no cover; the default cover is not filled in at this
    // point.
    m.loginCoverImage = imageAddress(json::optionalString(o, "loginCoverImage"));
    m.categories = json::requiredRecords(o, "categories", &MenuCategory::fromJson);
    m.products = json::requiredRecords(o, "products", &MenuProduct::fromJson);
    m.tables = json::recordsOrEmpty(o, "tables", &MenuTable::fromJson);
    m.floorObjects = json::recordsOrEmpty(o, "floorObjects", &FloorObject::fromJson);
    m.popularProductIds = json::stringsOrEmpty(o, "popularProductIds");
    m.quickMenus = json::recordsOrEmpty(o, "quickMenus", &MenuQuickMenu::fromJson);
    m.stopListProductIds = json::stringsOrEmpty(o, "stopListProductIds");
    m.organizationId = textOr(o, "organizationId", QString());
    m.loyalty = LoyaltySettings::fromJson(json::optionalObject(o, "loyalty"));
    m.paymentMethods = json::recordsOrEmpty(o, "paymentMethods", &PaymentMethodOption::fromJson);
    m.aggregators = json::recordsOrEmpty(o, "aggregators", &SalesAggregator::fromJson);
    // An absent layout is replaced by the default one, so code that prints receipts finds a layout
    // in either case.
    if (const object *receipt = json::optionalObject(o, "receiptSettings"))
        m.receiptSettings = ReceiptLayout::fromJson(*receipt);
    else
        m.receiptSettings = ReceiptLayout::defaultLayout();
    m.locationName = json::optionalString(o, "locationName");
    m.board = BoardInfo::fromJson(json::optionalObject(o, "board"));
    m.promotions = json::recordsOrEmpty(o, "promotions", &MenuPromotion::fromJson);
    m.discountPresets = json::recordsOrEmpty(o, "discountPresets", &DiscountPreset::fromJson);
    m.priceRules = json::recordsOrEmpty(o, "priceRules", &MenuPriceRule::fromJson);
    m.serviceChargePercent = json::optionalDouble(o, "serviceChargePercent").value_or(0);
    m.kitchenStations = json::recordsOrEmpty(o, "kitchenStations", &KitchenStationConfig::fromJson);
    return m;
}

} // namespace tovu
