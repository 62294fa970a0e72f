#pragma once

// A dish's recipe (its tech card): the stock items that go into one portion and how much of each,
// the portion cost they make, and the rows the product editor lays them out in. Components are
// the server's stock items, read by `id`, `name`, `unit`, `costPerUnit` (minor units per unit) and
// `type`.

#include "menu_editor.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tovu {

class KitText;
struct L;

using MenuComponents = QList<boost::json::object>;

// The stock items a product may be made of: objects only, never the product itself and never a
// dish.
MenuComponents pickableComponents(const boost::json::array &items,
                                  const std::optional<QString> &productId);
// The first component with that id; null when there is none.
const boost::json::object *recipeComponent(const MenuComponents &components, const QString &id);
// "<name> (<unit label>)" as the ingredient picker offers a component.
QString componentLabel(const boost::json::object &component, const L &texts);
// The unit label shown after a line's quantity; empty without a component or a unit.
QString componentUnitLabel(const MenuComponents &components,
                           const std::optional<QString> &componentId,
                           const L &texts);

// One line of a recipe as edited. The line keeps what the server sent; only the component and
// the quantity are written back.
struct RecipeLine
{
    boost::json::object received;
    std::optional<QString> componentId;
    // The quantity as held: the number received until the field is edited, then the number read
    // from it (0 for a text that is no number).
    boost::json::value quantity = 0;
    QString quantityText;

    // Another line of the same recipe may name the same component.
    static RecipeLine fromJson(const boost::json::object &line);
    void setQuantityText(const QString &text);
    double quantityValue() const;
};

// The field's opening text of a stored quantity: at most three decimals, groups of three joined
// by a blank, "." as the point ("0" for 0); empty for anything that is no number.
QString recipeQuantityText(const boost::json::value *quantity);

// The lines of a product's `recipe` (none when absent; entries that are no objects are left out).
QList<RecipeLine> recipeLinesOf(const boost::json::object &product);
// The portion cost in minor units (it may have a fraction): each line's quantity times its
// component's cost per unit; what is missing counts as 0.
double recipeCost(const QList<RecipeLine> &lines, const MenuComponents &components);
// The lines that name a component and use more than 0 of it (with `keepZero` also those that use
// none), as {componentId, quantity}.
boost::json::array writeRecipe(const QList<RecipeLine> &lines, bool keepZero = false);

// The measures of an editor's line rows, shared by the rows laid out as widgets and the lines
// painted as one widget.
struct LineRowMetrics
{
    static constexpr int Gap = 8;
    static constexpr int RemoveSlot = 48;
    static constexpr int RecipeQuantityWidth = 160;
};

// One row of an editor's lines: the entry takes the free width, then the field at `fieldWidth`,
// the optional second field 90 wide, and the remove button (or a space as wide, so rows with and
// without it line up).
QWidget *lineRow(QWidget *entry,
                 std::function<void()> onRemove,
                 QWidget *field,
                 int fieldWidth,
                 QWidget *side2 = nullptr);

// One recipe line's row, in the language of `context`: the ingredient picker over the components
// and the quantity field with the chosen component's unit after it, laid out by lineRow. The
// callbacks reach the line through `line`, which answers null once the line is gone; the row is
// built again after a choice (the unit follows the component) by the owner, which `onComponent`
// tells.
QWidget *recipeLineRow(const QObject *context,
                       const RecipeLine &shown,
                       const MenuComponents &components,
                       std::function<RecipeLine *()> line,
                       std::function<void()> onComponent,
                       std::function<void()> onQuantity,
                       std::function<void()> onRemove,
                       QLineEdit **quantityField = nullptr);
// An editor's text field with a clear button; every change of the text goes to `onEdit`.
QLineEdit *menuTextField(const QString &text,
                         const QString &hint,
                         std::function<void(const QString &)> onEdit,
                         const char *name);
// A flat button with a plus icon that adds a line (an ingredient, a size), on a row of its own.
QWidget *addLineButton(const QString &text, std::function<void()> onAdd, const char *objectName);

// The recipe section of the product editor: caption, lines, "Ingredient" and the portion cost.
// It edits the lines it is given and tells after every change.
class RecipeSection final : public QWidget
{
    Q_OBJECT
public:
    RecipeSection(std::shared_ptr<QList<RecipeLine>> lines,
                  std::shared_ptr<MenuComponents> components,
                  QWidget *parent = nullptr);

    // Lays the lines out again (after the components arrived, say).
    void rebuild();
    QList<QLineEdit *> quantityFields() const { return m_fields; }
    // The shown portion cost line; empty while it is hidden.
    QString costText() const;
    void addLine();
    void removeLine(int index);

signals:
    void changed();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateCost();
    void scheduleRebuild();

    std::shared_ptr<QList<RecipeLine>> m_lines;
    std::shared_ptr<MenuComponents> m_components;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_body = nullptr;
    KitText *m_caption = nullptr;
    KitText *m_hint = nullptr;
    KitText *m_cost = nullptr;
    QList<QLineEdit *> m_fields;
    bool m_shown = false;
    bool m_pending = false;
};

} // namespace tovu
