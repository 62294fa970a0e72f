#pragma once

// The product editor: the full-page form on which one dish or goods item is created or edited.
// Its state holds every value apart from the widgets and writes the product record (which is also
// the unsaved-changes snapshot); the page closes with a MenuEditorResult, and the products list
// sends it.

#include "api.h"
#include "api_menu.h"
#include "menu_editor.h"
#include "menu_recipe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovu {

class OfficeFormPage;
class ProductSizesState;

// What the list hands the editor.
struct ProductDialogArgs
{
    TovuApi api;
    QString userId;
    QString title;
    std::optional<boost::json::object> product; // none: a new item
    std::optional<QString> suggestedCategory;
    QString kind; // "dish" or "goods": the list's kind
    QList<MenuCategory> categories;
    boost::json::array modifierGroups;
    MenuComponents components;
    // Fetches the pickable components again (a goods item switched to a dish).
    std::function<QCoro::Task<MenuComponents>()> reloadComponents;
    boost::json::array sizeScales;
    // The scales could not be loaded (as against none existing): the product's stored size links
    // are written back as they came.
    bool sizeScalesFailed = false;
    // The cached menu's kitchen stations' names, in their order.
    QStringList stationNames;
};

// A drop-down's entries: a value and its label.
struct ProductChoice
{
    QString value;
    QString label;
    bool operator==(const ProductChoice &) const = default;
};

// "No station" (""), every station, then the current station when it names none of them
// (ignoring case); the shown entry is the first equal to the current text ignoring case, else 0.
QList<ProductChoice> stationChoices(const QStringList &stations,
                                    const QString &current,
                                    const QString &noStationLabel);
int shownStation(const QList<ProductChoice> &choices, const QString &current);
// The categories in their order, "- " in front of a subcategory, named in Russian.
QList<ProductChoice> categoryChoices(const QList<MenuCategory> &categories);
// A stored minimum stock as its field opens: whole without decimals, else the plain decimal;
// empty for none and for 0 or less.
QString minimumStockText(const boost::json::value *minQuantity);

class ProductDialogState final : public QObject
{
    Q_OBJECT
public:
    explicit ProductDialogState(ProductDialogArgs args, QObject *parent = nullptr);

    const ProductDialogArgs &args() const { return m_args; }
    bool isNew() const { return !m_args.product.has_value(); }

    // Text fields as typed.
    QString name, price, station, cookTime, barcode, costPerUnit, ikpu, packageCode, minQty;
    std::optional<QString> categoryId;
    bool active = true;
    QString origUnit, unit, saleUnit;
    bool soldByWeight = false;
    bool isGiftCertificate = false;
    std::optional<QString> image;
    QStringList groupIds;

    QString type() const { return m_type; }
    // Keeps what was typed for the other type; a goods item becoming a dish on the products
    // screen fetches its components once.
    QCoro::Task<> setType(QString type);
    void setPriceText(const QString &text);
    // Sold by weight on for goods counted in pieces weighs them in kilograms.
    void setSoldByWeight(bool on);
    void toggleGroup(const QString &id, bool on);

    const std::shared_ptr<QList<RecipeLine>> &recipe() const { return m_recipe; }
    // The Sizes section: variants, the linked scale and own recipes per size.
    ProductSizesState *sizes() const { return m_sizes; }
    const std::shared_ptr<MenuComponents> &components() const { return m_components; }
    bool componentsRequested() const { return m_componentsRequested; }

    // The warning under "Type" for an existing item moved to the other kind; empty otherwise.
    QString typeWarning() const;
    bool showsUnitWarning() const;
    bool canSave() const;
    // The product record in its key order; also the unsaved-changes snapshot.
    boost::json::object buildFields() const;

signals:
    void changed();

private:
    ProductDialogArgs m_args;
    QString m_type;
    bool m_priceEdited = false;
    std::shared_ptr<QList<RecipeLine>> m_recipe;
    std::shared_ptr<MenuComponents> m_components;
    ProductSizesState *m_sizes = nullptr;
    bool m_componentsRequested = false;
};

// The page: an office form over the state. It closes with a MenuEditorResult on Save or Delete.
OfficeFormPage *makeProductDialog(ProductDialogArgs args);
// The state of a page made by makeProductDialog.
ProductDialogState *productDialogState(OfficeFormPage *page);

} // namespace tovu
