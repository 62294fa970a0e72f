#pragma once

// The office list of the location's dishes or goods: it loads them with what their editor needs
// (modifier groups, size scales, categories), filters them by category and search text, opens
// the product editor, sends what the editor hands back and starts the store's sync after every
// change so that the tills follow at once.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "menu_recipe.h"
#include "office_list_page.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovu {

struct MenuEditorResult;

// The stock items a recipe or an option may use: the stock list, else the ingredient list, else
// none; never a dish and never the item `excludeId`.
QCoro::Task<MenuComponents> fetchMenuComponents(TovuApi api,
                                                QString userId,
                                                std::optional<QString> excludeId);

class MenuProductsState final : public QObject
{
    Q_OBJECT
public:
    MenuProductsState(
        TovuApi api, RosterUser user, QString kind, QString title, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &kind() const { return m_kind; }
    const QString &title() const { return m_title; }
    bool mayManage() const { return m_user.has(u"menu.manage"); }

    const boost::json::array &modifierGroups() const { return m_groups; }
    const boost::json::array &sizeScales() const { return m_scales; }
    // The last load could not read the size scales (as against none existing).
    bool sizeScalesFailed() const { return m_scalesFailed; }
    // The fetched categories; while none were fetched, the cached menu's; else none.
    QList<MenuCategory> categories() const;
    bool fetchedCategories() const { return m_categories.has_value(); }

    // A product passes the category filter ("" passes all) when it is in that category or in one
    // of its direct subcategories.
    bool inFilter(const boost::json::object &product, const QString &categoryId) const;
    // The product's category name, in Russian; "" when it has none in use.
    QString categoryName(const boost::json::object &product) const;
    bool matchesSearch(const boost::json::object &product, const QString &query) const;
    // The price column: the whole price and the cached menu's currency.
    QString priceText(const boost::json::object &product) const;

    // The four loads in turn: products and modifier groups must load; size scales fall back to
    // none and categories to those already known.
    QCoro::Task<boost::json::array> load();
    // The pickable recipe components: the stock list, else the ingredient list, else none.
    QCoro::Task<MenuComponents> components(std::optional<QString> productId);
    // Opens the editor for a product (none: a new one) and carries out what it hands back; true
    // when something was sent. Failures of the send are thrown.
    QCoro::Task<bool> edit(QWidget *context, std::optional<boost::json::object> product);
    // Sends an editor's result; the success toast's text when there is one.
    QCoro::Task<std::optional<QString>> apply(std::optional<boost::json::object> product,
                                              MenuEditorResult result);

    // What the editor is opened with (tests may open it by hand).
    using OpenEditor = std::function<QCoro::Task<std::optional<MenuEditorResult>>(
        QWidget *context, std::optional<boost::json::object> product, MenuComponents components)>;
    void setOpenEditor(OpenEditor open) { m_openEditor = std::move(open); }

private:
    QCoro::Task<std::optional<MenuEditorResult>> openEditor(
        QWidget *context, std::optional<boost::json::object> product, MenuComponents components);

    TovuApi m_api;
    RosterUser m_user;
    QString m_kind;
    QString m_title;
    boost::json::array m_groups;
    boost::json::array m_scales;
    bool m_scalesFailed = false;
    std::optional<QList<MenuCategory>> m_categories;
    OpenEditor m_openEditor;
};

// The list page's declaration over the state; `categoryFilter` holds the chosen category id.
OfficeListDeclaration menuProductsDeclaration(MenuProductsState *state,
                                              std::shared_ptr<QString> categoryFilter);

class MenuProductsScreen final : public QWidget
{
    Q_OBJECT
public:
    // `kind` is "dish" or "goods"; `title` is the tile's label.
    MenuProductsScreen(
        TovuApi api, RosterUser user, QString kind, QString title, QWidget *parent = nullptr);

    MenuProductsState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // The chosen category filter ("" for all).
    QString categoryFilter() const;
    void setCategoryFilter(const QString &categoryId);

private:
    MenuProductsState *m_state;
    std::shared_ptr<QString> m_filter;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
