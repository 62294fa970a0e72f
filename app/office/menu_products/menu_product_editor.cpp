/*
 * Turns a product record into editable texts and flags, builds the form from them, and turns them
 * back into the JSON fields that Save hands on. ProductDialogState holds everything typed or
 * chosen; ProductEditorBody reads it to build widgets, and the widgets' handlers write straight
 * back into it. Changes that alter which fields are shown lead to a rebuild, while plain typing
 * just updates the state. The sizes state shares the recipe list and reads the current price
 * through a callback, so it has to be created before the record is read in. makeProductDialog
 * wires state, body and page together, and buildFields serves both the page's snapshot and its
 * result.
 */
#include "menu_product_editor.h"
#include "menu_product_sizes.h"

#include "background_task.h"

#include "api_json.h"
#include "api_office.h"
#include "flow_layout.h"
#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/products_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "money_input_formatter.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_form.h"
#include "sale_quantity.h"
#include "theme.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcProductEditor, "tovu.office.products")

namespace {

// The two values the type can take; setType ignores any other text. The kind given in the
// arguments uses the same words and stays as it was when the dialog opened, so comparing it with
// m_type tells whether the type was switched.
const QString Dish = QStringLiteral("dish");
const QString Goods = QStringLiteral("goods");
const QString Pcs = QStringLiteral("pcs");

// Null means the key is absent, which is different from a member holding JSON null. The pointer
// leads into the object, so it must not outlive it.
const boost::json::value *memberOf(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

std::optional<double> numberOf(const boost::json::object &o, std::string_view key)
{
    return json::finiteNumber(memberOf(o, key));
}

// Only a JSON true counts: an absent member, null, 1 or "true" all read as false.
bool isTrue(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = memberOf(o, key);
    return v && v->is_bool() && v->get_bool();
}

// A blank field is sent as null rather than as an empty string: "  " gives null and " 12 " gives
// "12".
boost::json::value textOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return nullptr;
    return json::jstr(trimmed);
}

// Unlike textOrNull this neither trims nor turns an empty string into null; null stands for no
// value at all.
boost::json::value optionalText(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    return json::jstr(*text);
}

// The number as a plain text: whole without decimals, else the shortest decimal.
QString plainNumber(double n)
{
    return qtyText(n);
}

} // namespace

// The first choice has an empty value and stands for no station. A current station that the list
// lacks is added at the end, so the combo can still show it. The comparison ignores case: with
// "Bar" listed, a current "bar" adds nothing, while "Grill" becomes one more choice.
QList<ProductChoice> stationChoices(const QStringList &stations,
                                    const QString &current,
                                    const QString &noStationLabel)
{
    QList<ProductChoice> out{{QString(), noStationLabel}};
    for (const QString &s : stations)
        out << ProductChoice{s, s};
    const QString trimmed = current.trimmed();
    if (!trimmed.isEmpty() && std::none_of(stations.begin(), stations.end(), [&](const QString &s) {
            return s.compare(trimmed, Qt::CaseInsensitive) == 0;
        }))
        out << ProductChoice{trimmed, trimmed};
    return out;
}

// Matches the way stationChoices compares, so " bar " finds "Bar". An empty current text meets the
// empty value of the first choice, and a text without a match falls back to index 0 as well.
int shownStation(const QList<ProductChoice> &choices, const QString &current)
{
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i).value.compare(current.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// Keeps the order of the list it is given and marks a category that has a parent with "- ". The
// label is the Russian one whatever language the form is shown in; the id is what gets stored.
QList<ProductChoice> categoryChoices(const QList<MenuCategory> &categories)
{
    QList<ProductChoice> out;
    for (const MenuCategory &c : categories)
        out << ProductChoice{c.id,
                             (c.parentId ? QStringLiteral("- ") : QString()) + c.label(u"ru")};
    return out;
}

// A missing, zero or negative minimum leaves the field empty instead of showing 0. In the other
// direction buildFields writes 0 for a text that parses to no number.
QString minimumStockText(const boost::json::value *minQuantity)
{
    const std::optional<double> q = json::finiteNumber(minQuantity);
    if (!q || *q <= 0)
        return QString();
    return plainNumber(*q);
}

// ---- state --------------------------------------------------------------------------------------

ProductDialogState::ProductDialogState(ProductDialogArgs args, QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_type(m_args.kind)
    , m_recipe(std::make_shared<QList<RecipeLine>>())
    , m_components(std::make_shared<MenuComponents>(m_args.components))
{
    // An empty object stands in for a new product, so the reads below need no separate check for a
    // missing record.
    const boost::json::object p = m_args.product.value_or(boost::json::object());
    ProductSizesState::Inputs sizes;
    // Points into m_args and not at the local copy p, which is gone when the constructor ends.
    sizes.product = m_args.product ? &*m_args.product : nullptr;
    sizes.scales = SizeScale::listOf(m_args.sizeScales);
    sizes.scalesFailed = m_args.sizeScalesFailed;
    // The list is shared, not copied. It is still empty here and is filled in place at the end of
    // the constructor, so the sizes state sees the loaded lines; pointing m_recipe at a new list
    // instead would cut that link.
    sizes.baseRecipe = m_recipe;
    // Reads the price field at the time of the call, so the sizes state gets what is typed now and
    // not the value from when it was made. At this point the field is still empty.
    sizes.priceNow = [this] {
        return parseMoneyInput(price);
    };
    m_sizes = new ProductSizesState(std::move(sizes), this);
    // Used for the suggested category alone: an id that is not among the offered categories is
    // passed over.
    const auto isCategory = [this](const std::optional<QString> &id) {
        return id
               && std::any_of(m_args.categories.begin(),
                              m_args.categories.end(),
                              [&](const MenuCategory &c) { return c.id == *id; });
    };
    // A stored product keeps its category even when the list lacks it. A new product, or one
    // without a category, takes the suggested one if it is listed, otherwise the first in the
    // list. With no categories it stays unset, and canSave then refuses.
    categoryId = menuText(p, "categoryId");
    if (isNew() || !categoryId) {
        if (isCategory(m_args.suggestedCategory))
            categoryId = m_args.suggestedCategory;
        else if (!m_args.categories.isEmpty())
            categoryId = m_args.categories.first().id;
        else
            categoryId.reset();
    }
    // A new product stops here: the remaining fields keep their initial values. Both unit fields
    // are set because goods use unit and a dish sold by weight uses saleUnit.
    if (isNew()) {
        origUnit = unit = Pcs;
        saleUnit = QStringLiteral("kg");
        return;
    }
    // A name the feed's way (a language map) is read as its Russian text.
    name = memberOf(p, "name") && memberOf(p, "name")->is_object()
               ? LanguageMap::byNameRule(p, "name").label(u"ru")
               : menuText(p, "name").value_or(QString());
    image = menuText(p, "image");
    // Assigned directly and not through setPriceText, so loading the price does not count as an
    // edit.
    if (const std::optional<double> base = numberOf(p, "basePrice"))
        price = formatMoneyInput(qint64(std::llround(*base)));
    // A blank stored unit is read as pieces. origUnit and unit start out equal, so the unit
    // warning appears only after a change.
    const QString storedUnit = menuText(p, "unit").value_or(QString()).trimmed();
    origUnit = unit = storedUnit.isEmpty() ? Pcs : storedUnit;
    // The qualifier is needed: inside the class the member saleUnit hides the function of the same
    // name.
    saleUnit = tovu::saleUnit(menuText(p, "unit"));
    if (const std::optional<double> cost = numberOf(p, "costPerUnit"))
        costPerUnit = formatMoneyExactInput(std::round(*cost));
    minQty = minimumStockText(memberOf(p, "minQuantity"));
    ikpu = menuText(p, "ikpuCode").value_or(QString());
    packageCode = menuText(p, "packageCode").value_or(QString());
    station = menuText(p, "station").value_or(QString());
    barcode = menuText(p, "barcode").value_or(QString());
    if (const std::optional<double> minutes = numberOf(p, "cookTimeMinutes"))
        cookTime = plainNumber(*minutes);
    // Active unless the record says false outright; a missing or non-boolean member counts as
    // active. The two flags below work the other way round and are off unless true.
    active = !(memberOf(p, "isActive") && memberOf(p, "isActive")->is_bool()
               && !memberOf(p, "isActive")->get_bool());
    soldByWeight = isTrue(p, "soldByWeight");
    isGiftCertificate = isTrue(p, "isGiftCertificate");
    // Keeps the stored order and drops duplicates and members that are not strings: ["a", "b",
    // "a", 3] becomes a, b.
    if (const boost::json::value *ids = memberOf(p, "modifierGroupIds"); ids && ids->is_array())
        for (const boost::json::value &id : ids->get_array())
            if (id.is_string() && !groupIds.contains(json::qstr(id.get_string())))
                groupIds << json::qstr(id.get_string());
    *m_recipe = recipeLinesOf(p);
}

// Switches the form first and fetches components afterwards, so the new type shows without waiting
// for the server. The type comes by value because the coroutine may outlive the caller's string.
QCoro::Task<> ProductDialogState::setType(QString type)
{
    if (type != Dish && type != Goods)
        co_return;
    m_type = type;
    emit changed();
    // Components are fetched only when goods are turned into a dish, and at most once per dialog.
    if (type != Dish || m_args.kind != Goods || m_componentsRequested || !m_args.reloadComponents)
        co_return;
    // Set before the wait, so switching back and forth during the fetch starts no second one. It
    // stays set after a failure too, so a failed fetch is not repeated.
    m_componentsRequested = true;
    // The dialog can be closed while the fetch is running; the guard tells whether the members may
    // still be touched.
    QPointer<ProductDialogState> self(this);
    // A copy held in the coroutine's own frame, so the callable stays alive during the wait even
    // if the state and its arguments are destroyed.
    auto reload = m_args.reloadComponents;
    try {
        // The result is assigned into the shared object below instead of replacing the pointer, so
        // whoever holds the same pointer sees the new components.
        MenuComponents fetched = co_await reload();
        if (!self)
            co_return;
        *m_components = std::move(fetched);
        emit changed();
    } catch (...) {
        // The failure is just logged: the new type stays chosen and the components given at the
        // start remain in use.
        qCInfo(lcProductEditor) << "components could not be fetched again";
    }
}

void ProductDialogState::setPriceText(const QString &text)
{
    // Setting the same text again is no edit. Typing something else and then the old text back is
    // one: after "12", "123", "12" the price is taken from the text and no longer from the record.
    if (text == price)
        return;
    price = text;
    m_priceEdited = true;
}

// Goods counted in pieces cannot stay so when sold by weight and move to kg; goods already in g, l
// or another unit keep theirs. Switching off does not bring pieces back. For stored goods that had
// been in pieces, the move also brings up the unit warning.
void ProductDialogState::setSoldByWeight(bool on)
{
    soldByWeight = on;
    if (on && m_type == Goods && unit == Pcs)
        unit = QStringLiteral("kg");
    emit changed();
}

// Switching on twice adds the id once, and a newly chosen group goes to the end of the list that
// is sent.
void ProductDialogState::toggleGroup(const QString &id, bool on)
{
    if (on && !groupIds.contains(id))
        groupIds << id;
    else if (!on)
        groupIds.removeAll(id);
    emit changed();
}

// Compares with the type at opening, so choosing the original type again removes the warning. A
// new product has nothing to convert and gets none.
QString ProductDialogState::typeWarning() const
{
    if (isNew() || m_type == m_args.kind)
        return QString();
    const ProductsL &t = productsL(this);
    return m_type == Goods ? t.toProductWarning : t.toDishWarning;
}

// Applies to stored goods that remain goods: from "pcs" to "kg" it shows, and back at "pcs" it
// goes. Once the type is switched to dish, the type warning takes over.
bool ProductDialogState::showsUnitWarning() const
{
    return !isNew() && m_args.kind == Goods && m_type == Goods && unit != origUnit;
}

// Save needs a name that is more than spaces and a category; the price and the other fields do not
// hold it back.
bool ProductDialogState::canSave() const
{
    return !name.trimmed().isEmpty() && categoryId.has_value();
}

// Leaves the state untouched, because the page also calls it for snapshots. Which members appear
// depends on the type: some are left out for a dish, others are sent as null or false where they
// do not apply.
boost::json::object ProductDialogState::buildFields() const
{
    const boost::json::object p = m_args.product.value_or(boost::json::object());
    const bool dish = m_type == Dish;
    boost::json::object r;
    r["categoryId"] = optionalText(categoryId);
    r["name"] = json::jstr(name.trimmed());
    r["type"] = json::jstr(m_type);
    r["station"] = textOrNull(station);
    // A stored price keeps its fraction of a unit until the field is edited.
    const std::optional<double> stored = numberOf(p, "basePrice");
    // Until the price is edited, the number comes from the record and not from the shown text, so
    // nothing is lost through formatting. It is rounded to an integer: 12500.4 goes back as 12500.
    const qint64 basePrice
        = !m_priceEdited && stored ? qint64(std::llround(*stored)) : parseMoneyInput(price);
    r["basePrice"] = basePrice;
    // A dish sends its minutes if the text is a whole number, so "15" gives 15, while "" and "abc"
    // give null. Goods send null even if a text typed earlier is still in the state.
    boost::json::value minutes = nullptr;
    if (dish) {
        bool whole = false;
        const qint64 n = cookTime.trimmed().toLongLong(&whole);
        if (whole)
            minutes = n;
    }
    r["cookTimeMinutes"] = minutes;
    r["barcode"] = textOrNull(barcode);
    r["isActive"] = active;
    r["image"] = optionalText(image);
    // The flag may still be set in the state after a switch to dish or to sale by weight, where
    // its switch is hidden. It is masked here and not cleared, so going back restores the choice.
    r["isGiftCertificate"] = !dish && isGiftCertificate && !soldByWeight;
    r["soldByWeight"] = soldByWeight;
    // Goods always name their unit. A dish does so only when sold by weight; otherwise the member
    // is left out entirely, which is not the same as sending null.
    if (!dish)
        r["unit"] = json::jstr(unit);
    else if (soldByWeight)
        r["unit"] = json::jstr(saleUnit);
    // Left out for a dish. For goods, a text that cannot be read as a number is sent as 0.
    if (!dish) {
        r["costPerUnit"] = parseMoneyExactInput(costPerUnit).value_or(0);
        r["minQuantity"] = parseQtyInput(minQty.trimmed()).value_or(0);
    }
    r["ikpuCode"] = textOrNull(ikpu);
    r["packageCode"] = textOrNull(packageCode);
    // Runs after the base price is settled because it takes that number. The groups and the recipe
    // are assigned afterwards, so for those two members the values below are final.
    m_sizes->writeInto(r, basePrice, dish);
    boost::json::array groups;
    for (const QString &id : groupIds)
        groups.push_back(json::jstr(id));
    r["modifierGroupIds"] = std::move(groups);
    // A dish sends the edited lines. Goods that were goods at opening send the stored recipe back
    // unchanged, or an empty array if there was none. A dish turned into goods sends an empty
    // array, which drops its recipe.
    if (dish) {
        r["recipe"] = writeRecipe(*m_recipe);
    } else if (m_args.kind == Goods) {
        const boost::json::value *recipe = memberOf(p, "recipe");
        r["recipe"]
            = recipe && recipe->is_array() ? *recipe : boost::json::value(boost::json::array());
    } else {
        r["recipe"] = boost::json::array();
    }
    return r;
}

// ---- page ---------------------------------------------------------------------------------------

namespace {

KitText *warning(const QString &text)
{
    auto *w = new KitText(text, 12, rgba(palette::Yellow));
    w->setObjectName(QStringLiteral("productWarning"));
    w->setWrap(true);
    w->setMaxLines(0);
    return w;
}

// An index of -1 leaves the combo with nothing selected. The handler receives the choice's value,
// not its label.
QComboBox *comboOf(const QList<ProductChoice> &choices,
                   int shown,
                   std::function<void(const QString &)> onChoice,
                   const char *name)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    for (const ProductChoice &c : choices)
        combo->addItem(c.label, c.value);
    combo->setCurrentIndex(shown);
    // activated fires on a user's choice and not on setCurrentIndex, so building the combo never
    // writes into the state.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, onChoice](int index) {
        onChoice(combo->itemData(index).toString());
    });
    return combo;
}

// The page's body: built again from the state on every change of what it shows (type, weight,
// gift, components, language); what was typed lives in the state.
class ProductEditorBody final : public MenuEditorBody
{
public:
    // The photo tile is created once, before the first rebuild, and nameRow puts the same one into
    // every new layout. Its image and error therefore carry over when the other widgets are
    // replaced.
    ProductEditorBody(ProductDialogState *state, OfficeFormPage **page)
        : MenuEditorBody(page)
        , m_state(state)
    {
        setObjectName(QStringLiteral("productEditorBody"));
        const ProductDialogArgs &a = state->args();
        TovuApi api = a.api;
        const QString userId = a.userId;
        // The upload holds its own copies of the API object and the user id and does not reach
        // into the state.
        m_photo
            = new MenuPhotoTile(state->image, [api, userId](QByteArray bytes, QString fileName) {
                  return api.uploadProductImage(std::move(bytes), std::move(fileName), userId);
              });
        // Updates the error text in place without a rebuild. The label is null until leftColumn
        // has run for the first time, hence the check.
        QObject::connect(m_photo, &MenuPhotoTile::changed, this, [this] {
            m_state->image = m_photo->image();
            if (m_photoError) {
                m_photoError->setText(m_photo->error().value_or(QString()));
                m_photoError->setVisible(m_photo->error().has_value());
            }
        });
        // The signal is emitted from within handlers of widgets that the rebuild replaces, so it
        // goes through scheduleRebuild and does not call rebuild() on the spot.
        QObject::connect(state, &ProductDialogState::changed, this, [this] { scheduleRebuild(); });
        rebuild();
    }

    MenuPhotoTile *photo() const { return m_photo; }

protected:
    MenuPhotoTile *photoTile() const override { return m_photo; }
    Labels labels() const override
    {
        const ProductsL &t = productsL(this);
        return {t.save, t.deleteButton, t.cancel};
    }

private:
    QWidget *nameRow()
    {
        const ProductsL &t = productsL(this);
        ProductDialogState *s = m_state;
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(16);
        auto *fields = new QWidget;
        auto *v = new QVBoxLayout(fields);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        QLineEdit *name = menuTextField(
            s->name,
            QString(),
            [this, s](const QString &text) {
                // No rebuild here, since that would replace the field being typed into. Save's
                // availability depends on the name, so just that is refreshed.
                s->name = text;
                refreshSave();
            },
            "productName");
        // Focuses the name of a new product once; without the flag every rebuild would pull the
        // cursor back here. The timer waits for the event loop because the field is not in a
        // layout yet, and it is dropped if the field is destroyed first.
        if (s->isNew() && !m_focused) {
            m_focused = true;
            QTimer::singleShot(0, name, [name] { name->setFocus(); });
        }
        v->addWidget(new OfficeField(t.name, name));
        const QList<ProductChoice> choices = categoryChoices(s->args().categories);
        // Stays -1 when the product's category is not among the choices. The combo then shows
        // nothing, but the stored id remains and is sent unless another is picked.
        int shown = -1;
        for (int i = 0; i < choices.size(); ++i)
            if (s->categoryId && choices.at(i).value == *s->categoryId)
                shown = i;
        v->addWidget(new OfficeField(t.category,
                                     comboOf(
                                         choices,
                                         shown,
                                         [this, s](const QString &id) {
                                             s->categoryId = id;
                                             refreshSave();
                                         },
                                         "productCategory")));
        h->addWidget(fields, 1);
        h->addWidget(m_photo, 0, Qt::AlignTop);
        return row;
    }

    QList<QWidget *> leftColumn() override
    {
        const ProductsL &t = productsL(this);
        const L &l = generalL(this);
        ProductDialogState *s = m_state;
        const bool dish = s->type() == QStringLiteral("dish");
        QList<QWidget *> out{nameRow()};
        // A new label on every rebuild; it takes its text from the tile, so an upload error is
        // still shown after one.
        m_photoError = new KitText(m_photo->error().value_or(QString()), 13, rgba(palette::Red));
        m_photoError->setObjectName(QStringLiteral("photoError"));
        m_photoError->setWrap(true);
        m_photoError->setVisible(m_photo->error().has_value());
        out << m_photoError;

        auto *type = new QWidget;
        auto *tl = new QVBoxLayout(type);
        tl->setContentsMargins(0, 0, 0, 0);
        // The handler starts a coroutine, so it passes on a guarded pointer and not the raw one
        // used by the plain field handlers.
        QPointer<ProductDialogState> state(s);
        tl->addWidget(officeSegments(
            [state](const QVariant &v) {
                if (state)
                    runSetType(state, v.toString());
            },
            {{QStringLiteral("dish"), t.dish}, {QStringLiteral("goods"), t.product}},
            s->type()));
        if (const QString w = s->typeWarning(); !w.isEmpty())
            tl->addWidget(warning(w));
        out << new OfficeField(t.type, type);

        QLineEdit *price = menuTextField(
            s->price,
            QString(),
            [s](const QString &text) { s->setPriceText(text); },
            "productPrice");
        price->setValidator(new MoneyInputFormatter(price));
        price->setInputMethodHints(Qt::ImhDigitsOnly);
        out << new OfficeField(t.price, price);

        if (!dish) {
            OfficeOptions units{{Pcs, t.pcs}};
            for (const char *u : {"g", "kg", "ml", "l"})
                units.append({QString::fromLatin1(u), unitLabel(QString::fromLatin1(u), l)});
            // A unit outside the five standard ones gets a segment of its own, so that a product
            // stored in, say, "box" shows its unit as selected.
            if (std::none_of(units.begin(), units.end(), [s](const auto &o) {
                    return o.first.toString() == s->unit;
                }))
                units.append({s->unit, unitLabel(s->unit, l)});
            auto *unit = new QWidget;
            auto *ul = new QVBoxLayout(unit);
            ul->setContentsMargins(0, 0, 0, 0);
            ul->addWidget(officeSegments(
                [this, s](const QVariant &v) {
                    // Written directly, without the changed signal; the rebuild is asked for
                    // because the warning below and the hint of the weight switch depend on the
                    // unit.
                    s->unit = v.toString();
                    scheduleRebuild();
                },
                units,
                s->unit));
            if (s->showsUnitWarning())
                ul->addWidget(warning(t.unitChangeWarning));
            out << new OfficeField(t.unit, unit);

            QLineEdit *cost = menuTextField(
                s->costPerUnit,
                QString(),
                [s](const QString &text) { s->costPerUnit = text; },
                "productCost");
            cost->setValidator(new GroupedDecimalInputFormatter(2, cost));
            out << new OfficeField(t.costPerUnit, cost);
            out << new OfficeField(t.minimumStock,
                                   menuTextField(
                                       s->minQty,
                                       QString(),
                                       [s](const QString &text) { s->minQty = text; },
                                       "productMinimum"));
        }
        QLineEdit *ikpu = menuTextField(
            s->ikpu, t.ikpuHint, [s](const QString &text) { s->ikpu = text; }, "productIkpu");
        // Accepts digits, at most 17. An empty text passes too and is sent as null.
        ikpu->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,17}")), ikpu));
        out << new OfficeField(t.ikpu, ikpu);
        out << new OfficeField(t.packageCode,
                               menuTextField(
                                   s->packageCode,
                                   QString(),
                                   [s](const QString &text) { s->packageCode = text; },
                                   "productPackage"));
        out << new OfficeField(t.prepStation, stationField());
        out << new OfficeField(t.barcode,
                               menuTextField(
                                   s->barcode,
                                   t.barcodeHint,
                                   [s](const QString &text) { s->barcode = text; },
                                   "productBarcode"));
        // Shown for a dish only. The text stays in the state while the type is goods and is back
        // when dish is chosen again.
        if (dish)
            out << new OfficeField(t.prepTimeMinutes,
                                   menuTextField(
                                       s->cookTime,
                                       t.sameAsCategory,
                                       [s](const QString &text) { s->cookTime = text; },
                                       "productCookTime"));
        return out;
    }

    // Without known station names this is a free text field, otherwise a combo; both write the
    // same member. A stored "bar" with "Bar" listed shows as "Bar" but is sent as "bar" until a
    // choice is made.
    QWidget *stationField()
    {
        const ProductsL &t = productsL(this);
        ProductDialogState *s = m_state;
        const QStringList &names = s->args().stationNames;
        if (names.isEmpty())
            return menuTextField(
                s->station,
                t.prepStationHint,
                [s](const QString &text) { s->station = text; },
                "productStation");
        const QList<ProductChoice> choices = stationChoices(names, s->station, t.noStation);
        return comboOf(
            choices,
            shownStation(choices, s->station),
            [s](const QString &value) { s->station = value; },
            "productStation");
    }

    QList<QWidget *> rightColumn() override
    {
        const ProductsL &t = productsL(this);
        const L &l = generalL(this);
        ProductDialogState *s = m_state;
        const bool dish = s->type() == QStringLiteral("dish");
        QList<QWidget *> out;
        auto *active = new OfficeSwitchRow(t.activeOnTill, s->active);
        active->setObjectName(QStringLiteral("productActive"));
        QObject::connect(
            active, &OfficeSwitchRow::switched, this, [s](bool on) { s->active = on; });
        out << active;
        // For goods, sale by weight and gift certificate exclude each other: while one is on, the
        // other's switch is not shown. Turning the first off brings the second back.
        if (!(s->type() == QStringLiteral("goods") && s->isGiftCertificate)) {
            // The price hint names the unit the product is sold in: a dish has its own saleUnit,
            // while for goods it is derived from the stock unit.
            const QString unit = unitLabel(dish ? s->saleUnit : saleUnit(s->unit), l);
            auto *weight = new OfficeSwitchRow(
                t.soldByWeight,
                s->soldByWeight,
                QString(t.pricePerUnitHint).replace(QStringLiteral("{unit}"), unit));
            weight->setObjectName(QStringLiteral("productSoldByWeight"));
            QObject::connect(
                weight, &OfficeSwitchRow::switched, this, [s](bool on) { s->setSoldByWeight(on); });
            out << weight;
        }
        if (dish && s->soldByWeight) {
            const QStringList units{QStringLiteral("kg"),
                                    QStringLiteral("g"),
                                    QStringLiteral("l"),
                                    QStringLiteral("ml")};
            QList<ProductChoice> choices;
            for (const QString &u : units)
                choices << ProductChoice{u, unitLabel(u, l)};
            // A sale unit outside the list gives -1, which is raised to 0 so that the combo shows
            // kg. The state itself changes only when a choice is made.
            const int shown = std::max(0, int(units.indexOf(s->saleUnit)));
            out << new OfficeField(t.saleUnit,
                                   comboOf(
                                       choices,
                                       shown,
                                       [this, s](const QString &value) {
                                           s->saleUnit
                                               = value.isEmpty() ? QStringLiteral("kg") : value;
                                           scheduleRebuild();
                                       },
                                       "productSaleUnit"));
        }
        if (!dish && !s->soldByWeight) {
            auto *gift = new OfficeSwitchRow(
                t.giftCertificate, s->isGiftCertificate, t.giftCertificateHint);
            gift->setObjectName(QStringLiteral("productGift"));
            QObject::connect(gift, &OfficeSwitchRow::switched, this, [this, s](bool on) {
                s->isGiftCertificate = on;
                scheduleRebuild();
            });
            out << gift;
        }
        // The recipe section works on the shared recipe list, the same one the sizes state was
        // given.
        if (dish) {
            auto *recipe = new RecipeSection(s->recipe(), s->components());
            out << recipe;
        }
        // Shown for both types; the flag tells the section which one it is for.
        out << new ProductSizesSection(s->sizes(), dish, s->components(), this);
        auto *gap = new QWidget;
        gap->setFixedHeight(10);
        out << gap << new KitText(t.modifiers, 15, rgba(palette::OfficeText));
        const boost::json::array &groups = s->args().modifierGroups;
        if (groups.empty()) {
            auto *none = new KitText(t.noModifiersYet, 13, rgba(palette::OfficeSecondary));
            none->setWrap(true);
            out << none;
        } else {
            auto *chips = new QWidget;
            chips->setObjectName(QStringLiteral("productGroups"));
            auto *cl = new FlowLayout(8, chips);
            // An entry that is not an object is skipped. Whether a chip is on comes from groupIds,
            // so a selected id without a chip here stays in the list and is sent back.
            for (const boost::json::value &g : groups) {
                const boost::json::object *group = g.if_object();
                if (!group)
                    continue;
                const QString id = menuText(*group, "id").value_or(QString());
                auto *chip = new OfficeFilterChip(menuText(*group, "name").value_or(QString()),
                                                  s->groupIds.contains(id));
                // toggleGroup emits changed, so a click also leads to a rebuild, which draws the
                // chips again from groupIds.
                QObject::connect(chip, &OfficeFilterChip::selectionChanged, this, [s, id](bool on) {
                    s->toggleGroup(id, on);
                });
                cl->addWidget(chip);
            }
            out << chips;
        }
        return out;
    }

    static void runSetType(QPointer<ProductDialogState> state, QString type)
    {
        // The lambda takes its data as parameters and not as captures: parameters are copied into
        // the coroutine's frame, while captures would be gone with the temporary lambda at the end
        // of this statement, before a suspended call resumes.
        [](QPointer<ProductDialogState> state, QString type) -> QCoro::Task<> {
            try {
                if (state)
                    co_await state->setType(std::move(type));
            } catch (...) {
                // The returned task is dropped, so no caller could receive the exception; it is
                // logged here instead.
                qCWarning(lcProductEditor) << "type change failed";
            }
        }(std::move(state), std::move(type));
    }

    ProductDialogState *m_state;
    MenuPhotoTile *m_photo = nullptr;
    KitText *m_photoError = nullptr;
    bool m_focused = false;
};

} // namespace

OfficeFormPage *makeProductDialog(ProductDialogArgs args)
{
    // The page is made after its body: the body reaches it through this slot.
    auto slot = std::make_shared<OfficeFormPage *>(nullptr);
    // Made before the body, which reads the state in its constructor; setParent then hands
    // ownership to the body.
    auto *state = new ProductDialogState(std::move(args));
    auto *body = new ProductEditorBody(state, slot.get());
    state->setParent(body);
    const ProductsL &t = productsL(body);
    // The page's callbacks hold a guarded pointer because the state goes away with the body.
    QPointer<ProductDialogState> guarded(state);
    MenuEditorPageParts parts;
    parts.title = state->args().title;
    parts.body = body;
    // Taken from the fields to be sent and not from the typed texts, so an added space at the end
    // of the name makes no difference to it.
    parts.snapshot = [guarded] {
        return guarded ? officeSnapshotOf(guarded->buildFields()) : QVariant();
    };
    parts.canSave = [guarded] {
        return guarded && guarded->canSave();
    };
    parts.result = [guarded] {
        return std::any(MenuEditorResult::save(guarded->buildFields()));
    };
    parts.saveLabel = t.save;
    parts.backLabel = t.cancel;
    parts.maxWidth = 1280;
    parts.objectName = QStringLiteral("productDialog");
    // A new product has nothing to delete, so its page gets neither the label nor the handler.
    if (!state->isNew()) {
        parts.deleteLabel = t.deleteButton;
        parts.onDelete = [guarded](OfficeFormPage *page) {
            if (!guarded)
                return;
            // Looked up again at the click, so the question appears in the language in use at that
            // moment.
            const ProductsL &t = productsL(page);
            // The handler returns at once while the question stays open. The product's name is
            // already part of the text by then, so a later change to the state does not affect it.
            runInBackground(
                confirmMenuDelete(
                    page,
                    QString(t.deleteItemConfirm).replace(QStringLiteral("{name}"), guarded->name),
                    t.deleteSoldHint,
                    t.deleteButton,
                    t.cancel),
                lcProductEditor(),
                "delete question");
        };
    }
    return makeMenuEditorPage(slot, std::move(parts));
}

// Finds the state among all descendants of the page, which works because the body is its parent. A
// null page gives null.
ProductDialogState *productDialogState(OfficeFormPage *page)
{
    return page ? page->findChild<ProductDialogState *>() : nullptr;
}

} // namespace tovu
