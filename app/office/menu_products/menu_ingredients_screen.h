#pragma once

// The stock items recipes are made of, in two lists over one server collection: ingredients, and
// preparations (made from other stock items by a recipe per unit, told apart by `type`
// "prepared"). The list screen alone talks to the server; the item editor works on copies and
// hands a record back.

#include "api.h"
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
#include <optional>

namespace tovu {

class OfficeFormPage;
struct MenuEditorResult;

// An item is a preparation exactly when its `type` is "prepared".
bool isPreparation(const boost::json::object &item);
// The objects of a served list that belong to a mode, in order.
QList<boost::json::object> ingredientRowsOf(const boost::json::array &items, bool prepared);

// The item editor's state, apart from its widgets.
class IngredientFormState final : public QObject
{
    Q_OBJECT
public:
    IngredientFormState(std::optional<boost::json::object> item,
                        bool prepared,
                        MenuComponents components,
                        QObject *parent = nullptr);

    bool isNew() const { return m_new; }
    bool prepared() const { return m_prepared; }
    const MenuComponents &components() const { return m_components; }

    // The four fields as typed; the numbers in the grouped form their fields write.
    QString name;
    QString unit;
    QString cost;
    QString minQty;

    QList<RecipeLine> &recipe() { return m_recipe; }
    const QList<RecipeLine> &recipe() const { return m_recipe; }
    // A line {no component, 0} whose field shows "0".
    void addLine();
    void removeLine(int line);
    void setLineComponent(int line, const QString &id);

    // What Save sends: name and unit trimmed, costPerUnit in minor units, minQuantity, and for a
    // preparation every line that names a component (also with quantity 0).
    boost::json::object fields() const;
    bool hasComponentLine() const;
    // A name and a unit, and for a preparation a line with a component.
    bool valid() const;

signals:
    // A line was added or removed, or its component changed (the rows are built again).
    void linesChanged();

private:
    bool m_new;
    bool m_prepared;
    MenuComponents m_components;
    QList<RecipeLine> m_recipe;
};

// The item editor page (none: a new item) of the list titled `label`; it closes with a
// MenuEditorResult.
OfficeFormPage *makeIngredientForm(QString label,
                                   std::optional<boost::json::object> item,
                                   bool prepared,
                                   MenuComponents components);
IngredientFormState *ingredientFormState(OfficeFormPage *page);

class MenuIngredientsState final : public QObject
{
    Q_OBJECT
public:
    MenuIngredientsState(
        TovuApi api, RosterUser user, bool prepared, QString label, QObject *parent = nullptr);

    bool mayManage() const { return m_user.has(u"menu.manage"); }
    bool prepared() const { return m_prepared; }
    const QString &label() const { return m_label; }
    // Every item of the last load, of both kinds.
    const boost::json::array &items() const { return m_items; }

    // Every item is kept; the mode's rows are answered.
    QCoro::Task<boost::json::array> load();
    // "unit · min n" and "cost / unit".
    QString subline(const boost::json::object &item) const;
    static QString costText(const boost::json::object &item);
    // What a preparation's recipe may use: the stock list, else the loaded items; never the item
    // itself.
    QCoro::Task<MenuComponents> components(std::optional<QString> itemId);
    // Opens the editor on an item (none: a new one) and sends what it hands back; true when
    // something was sent. Failures of the send are thrown.
    QCoro::Task<bool> edit(QWidget *context, std::optional<boost::json::object> item);
    QCoro::Task<void> apply(std::optional<boost::json::object> item, MenuEditorResult result);

    using OpenForm = std::function<QCoro::Task<std::optional<MenuEditorResult>>(
        QWidget *context, std::optional<boost::json::object> item, MenuComponents components)>;
    void setOpenForm(OpenForm open) { m_openForm = std::move(open); }

    OfficeListDeclaration declaration();

private:
    TovuApi m_api;
    RosterUser m_user;
    bool m_prepared;
    QString m_label;
    boost::json::array m_items;
    OpenForm m_openForm;
};

class MenuIngredientsScreen final : public QWidget
{
    Q_OBJECT
public:
    MenuIngredientsScreen(
        TovuApi api, RosterUser user, bool prepared, QString label, QWidget *parent = nullptr);

    MenuIngredientsState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;

private:
    MenuIngredientsState *m_state;
    OfficeListPage *m_page;
};

} // namespace tovu
