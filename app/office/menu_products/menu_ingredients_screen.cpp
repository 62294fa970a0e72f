/*
 * Shows one of two lists out of the same resource, the preparations or the other ingredients, and
 * edits their items. The list page works through the callbacks of declaration(): load() fetches
 * all rows, keeps them and returns those of its type, and edit() gathers the recipe components,
 * opens the form and passes its result to apply(). In the form, IngredientBody writes into
 * IngredientFormState, whose linesChanged signal has the recipe rows rebuilt. The screen may close
 * while a request or the form is pending, so load(), components() and edit() check guarded
 * pointers after waiting.
 */
#include "menu_ingredients_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n/ingredients_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_editor.h"
#include "menu_record_form.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_form.h"
#include "office_resource.h"
#include "theme.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcIngredients, "tovu.office.ingredients")

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

double numberOf(const object &o, std::string_view key)
{
    return json::finiteNumber(o.if_contains(key)).value_or(0);
}

// Reading and saving both go through this, so an item is saved to the resource the list is loaded
// from.
OfficeResource ingredientsOf(const TovuApi &api)
{
    return OfficeResource(api, OfficeResource::rowsOf("ingredients"));
}

QString fill(QString text, const QString &label)
{
    return text.replace(QStringLiteral("{label}"), label);
}

} // namespace

bool isPreparation(const object &item)
{
    // A row without a type compares unequal and so counts as an ordinary ingredient.
    return menuText(item, "type") == QStringLiteral("prepared");
}

QList<object> ingredientRowsOf(const array &items, bool prepared)
{
    // Each object belongs to exactly one of the two lists and keeps its place in the order
    // received; values that are not objects go into neither.
    QList<object> out;
    for (const value &v : items)
        if (const object *item = v.if_object(); item && isPreparation(*item) == prepared)
            out << *item;
    return out;
}

// ---- the editor's state -------------------------------------------------------------------------

IngredientFormState::IngredientFormState(std::optional<object> item,
                                         bool prepared,
                                         MenuComponents components,
                                         QObject *parent)
    : QObject(parent)
    , m_new(!item)
    , m_prepared(prepared)
    , m_components(std::move(components))
{
    // A new item starts with a threshold of 0 and an empty cost, which fields() turns into 0 as
    // well.
    if (!item) {
        minQty = QStringLiteral("0");
        return;
    }
    name = menuText(*item, "name").value_or(QString());
    unit = menuText(*item, "unit").value_or(QString());
    cost = formatMoneyExactInput(json::finiteNumber(item->if_contains("costPerUnit")));
    // The quantity is passed on as a pointer to a JSON value, so a threshold that is missing or
    // not a finite number needs a real 0 to point to.
    const value zero = 0;
    const value *min = item->if_contains("minQuantity");
    minQty = recipeQuantityText(json::finiteNumber(min) ? min : &zero);
    m_recipe = recipeLinesOf(*item);
}

void IngredientFormState::addLine()
{
    // The new line has no component, so it does not count for hasComponentLine() until one is
    // picked.
    RecipeLine line;
    line.quantityText = QStringLiteral("0");
    m_recipe << line;
    emit linesChanged();
}

void IngredientFormState::removeLine(int line)
{
    if (line < 0 || line >= m_recipe.size())
        return;
    m_recipe.removeAt(line);
    emit linesChanged();
}

void IngredientFormState::setLineComponent(int line, const QString &id)
{
    if (line < 0 || line >= m_recipe.size())
        return;
    m_recipe[line].componentId = id;
    emit linesChanged();
}

object IngredientFormState::fields() const
{
    object out;
    out["name"] = json::jstr(name.trimmed());
    out["unit"] = json::jstr(unit.trimmed());
    // Text that gives no number is saved as 0, here and for the threshold, and valid() looks at
    // neither.
    out["costPerUnit"] = parseMoneyExactInput(cost).value_or(0);
    out["minQuantity"] = parseQtyInput(minQty).value_or(0);
    // An ordinary ingredient sends no `recipe` key at all, rather than an empty list, even if its
    // row held a recipe that the constructor read.
    if (m_prepared)
        out["recipe"] = writeRecipe(m_recipe, true);
    return out;
}

bool IngredientFormState::hasComponentLine() const
{
    // An empty id counts as no component. The quantity is not looked at, so a line with a
    // component and quantity 0 is enough.
    return std::any_of(m_recipe.begin(), m_recipe.end(), [](const RecipeLine &line) {
        return line.componentId && !line.componentId->isEmpty();
    });
}

bool IngredientFormState::valid() const
{
    return !name.trimmed().isEmpty() && !unit.trimmed().isEmpty()
           && (!m_prepared || hasComponentLine());
}

// ---- the editor's page --------------------------------------------------------------------------

namespace {

QLineEdit *decimalField(QLineEdit *field, int decimals)
{
    field->setValidator(new GroupedDecimalInputFormatter(decimals, field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

// Serves both types of item; prepared() decides how the fields are split between the columns and
// whether there is a recipe.
class IngredientBody final : public RecordFormBody
{
public:
    IngredientBody(IngredientFormState *state, QString label, OfficeFormPage **page)
        : RecordFormBody(page)
        , m_state(state)
        , m_label(std::move(label))
    {
        setObjectName(QStringLiteral("ingredientBody"));
        // Comes when a line is added, removed or given a component, not while the name, unit, cost
        // or threshold is typed, so those fields are not replaced under the cursor.
        QObject::connect(
            state, &IngredientFormState::linesChanged, this, [this] { scheduleRebuild(); });
        rebuild();
    }

    QString title() const override
    {
        const IngredientsL &t = ingredientsL(this);
        return m_state->isNew() ? fill(t.newItem, m_label) : t.item;
    }

protected:
    Labels labels() const override
    {
        const IngredientsL &t = ingredientsL(this);
        return {t.save, t.deleteButton, t.cancel};
    }

    QList<QWidget *> leftColumn() override
    {
        QList<QWidget *> fields = {nameField(), unitField()};
        // The recipe takes the right column of a preparation, so its threshold and cost move to
        // the left one.
        if (m_state->prepared())
            fields << minField() << costField();
        return fields;
    }

    QList<QWidget *> rightColumn() override
    {
        if (m_state->prepared())
            return {recipeField()};
        return {costField(), minField()};
    }

private:
    QWidget *nameField()
    {
        const IngredientsL &t = ingredientsL(this);
        QPointer<IngredientFormState> s(m_state);
        QLineEdit *name = menuTextField(
            s->name,
            QString(),
            [this, s](const QString &text) {
                if (s)
                    s->name = text;
                refreshSave();
            },
            "ingredientName");
        if (s->isNew())
            focusOnce(name);
        return new OfficeField(t.name, name);
    }

    QWidget *unitField()
    {
        const IngredientsL &t = ingredientsL(this);
        QPointer<IngredientFormState> s(m_state);
        return new OfficeField(t.unit,
                               menuTextField(
                                   s->unit,
                                   t.unitHint,
                                   [this, s](const QString &text) {
                                       if (s)
                                           s->unit = text;
                                       refreshSave();
                                   },
                                   "ingredientUnit"));
    }

    // Leaves Save alone, unlike the name and the unit, because valid() does not depend on the
    // threshold; the same goes for the cost. Three decimals allow an amount such as 0.125, where
    // the cost has two.
    QWidget *minField()
    {
        const IngredientsL &t = ingredientsL(this);
        QPointer<IngredientFormState> s(m_state);
        return new OfficeField(t.lowStockThreshold,
                               decimalField(menuTextField(
                                                s->minQty,
                                                QString(),
                                                [s](const QString &text) {
                                                    if (s)
                                                        s->minQty = text;
                                                },
                                                "ingredientMin"),
                                            3));
    }

    QWidget *costField()
    {
        const IngredientsL &t = ingredientsL(this);
        QPointer<IngredientFormState> s(m_state);
        return new OfficeField(t.costPerUnit,
                               decimalField(menuTextField(
                                                s->cost,
                                                QString(),
                                                [s](const QString &text) {
                                                    if (s)
                                                        s->cost = text;
                                                },
                                                "ingredientCost"),
                                            2));
    }

    QWidget *recipeField()
    {
        const IngredientsL &t = ingredientsL(this);
        QPointer<IngredientFormState> s(m_state);
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("ingredientRecipe"));
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        v->addWidget(new KitText(t.madeFromHint, 12, rgba(palette::OfficeSecondary)));
        // Rows know their lines by index, so adding or removing a line makes the rows out of date
        // until linesChanged has them rebuilt.
        for (int i = 0; i < m_state->recipe().size(); ++i) {
            QLineEdit *field = nullptr;
            QWidget *row = recipeLineRow(
                this,
                m_state->recipe().at(i),
                m_state->components(),
                [s, i]() -> RecipeLine * {
                    // Looked up at each use instead of keeping a reference, because adding or
                    // removing a line can move the others in memory. Null means that the line is
                    // gone.
                    return s && i < s->recipe().size() ? &s->recipe()[i] : nullptr;
                },
                [this, s] {
                    // The line took its component already; the rows follow it.
                    if (s)
                        emit s->linesChanged();
                    refreshSave();
                },
                [] {},
                [s, i] {
                    // From the event loop: the button lives in the row it removes.
                    QTimer::singleShot(0, s, [s, i] {
                        // The state is also the timer's context, so the call is dropped if the
                        // state is destroyed first. removeLine() checks the index again.
                        if (s)
                            s->removeLine(i);
                    });
                },
                &field);
            if (field)
                field->setPlaceholderText(t.quantity);
            v->addWidget(row);
        }
        v->addWidget(addLineButton(
            t.ingredientPicker,
            [s] {
                if (s)
                    s->addLine();
            },
            "ingredientAddLine"));
        // The same test as in valid(), so the hint stands while the lack of a component keeps the
        // form from being valid. Picking one emits linesChanged, and the rebuilt column leaves the
        // hint out.
        if (!m_state->hasComponentLine()) {
            auto *hint = new KitText(t.addAtLeastOneIngredient, 12, rgba(palette::Red));
            hint->setObjectName(QStringLiteral("ingredientRecipeHint"));
            hint->setWrap(true);
            hint->setMaxLines(0);
            v->addWidget(hint);
        }
        return new OfficeField(t.madeFrom, box);
    }

    IngredientFormState *m_state;
    QString m_label;
};

} // namespace

OfficeFormPage *makeIngredientForm(QString label,
                                   std::optional<object> item,
                                   bool prepared,
                                   MenuComponents components)
{
    // The body is made before the page it has to reach, so it gets the address of the pointer
    // inside the slot, while makeRecordFormPage gets the slot. The slot must outlive the body's
    // use of that address.
    auto slot = std::make_shared<OfficeFormPage *>(nullptr);
    auto *state = new IngredientFormState(std::move(item), prepared, std::move(components));
    auto *body = new IngredientBody(state, std::move(label), slot.get());
    return makeRecordFormPage(
        slot,
        state,
        body,
        !state->isNew(),
        [](const QObject *context) {
            // Looked up from the context at each call, not captured, so the texts are those of the
            // language then in use.
            const IngredientsL &t = ingredientsL(context);
            return RecordFormTexts{
                t.save, t.cancel, t.deleteButton, t.deleteItemConfirm, t.deleteUsedHint};
        },
        "ingredientForm",
        lcIngredients());
}

IngredientFormState *ingredientFormState(OfficeFormPage *page)
{
    // Needs the state to be somewhere in the object tree below the page; gives null when it is
    // not, or when there is no page.
    return page ? page->findChild<IngredientFormState *>() : nullptr;
}

// ---- the list -----------------------------------------------------------------------------------

MenuIngredientsState::MenuIngredientsState(
    TovuApi api, RosterUser user, bool prepared, QString label, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_prepared(prepared)
    , m_label(std::move(label))
{}

QCoro::Task<array> MenuIngredientsState::load()
{
    QPointer<MenuIngredientsState> self(this);
    const OfficeResource items = ingredientsOf(m_api);
    // Copied before the wait, as the members cannot be read once the state is gone; locals live on
    // in the coroutine.
    const bool prepared = m_prepared;
    array all = co_await items.list(m_user.id);
    array rows;
    for (const object &row : ingredientRowsOf(all, prepared))
        rows.push_back(row);
    // Kept whole, with both types, because recipe components are picked from it and not only from
    // the rows shown. The move has to follow the filter above, which still reads `all`.
    if (self)
        m_items = std::move(all);
    co_return rows;
}

QString MenuIngredientsState::subline(const object &item) const
{
    // A unit of kg and a threshold of 2 give kg, the dot, and the translated minimum text with the
    // formatted 2 in place of {n}.
    return menuText(item, "unit").value_or(QString()) + QStringLiteral(" · ")
           + QString(ingredientsL(this).minimumN)
                 .replace(QStringLiteral("{n}"), formatQty(numberOf(item, "minQuantity")));
}

QString MenuIngredientsState::costText(const object &item)
{
    // Uses the row alone, which lets declaration() pass this static method as a plain function. A
    // missing cost shows as 0.
    return formatMoneyExact(numberOf(item, "costPerUnit")) + QStringLiteral(" / ")
           + menuText(item, "unit").value_or(QString());
}

QCoro::Task<MenuComponents> MenuIngredientsState::components(std::optional<QString> itemId)
{
    QPointer<MenuIngredientsState> self(this);
    const TovuApi api = m_api;
    array items;
    // A failed request does not keep the form from opening: the rows of the last load stand in. If
    // the state has gone meanwhile, the list stays empty and edit() stops at its own check.
    try {
        items = co_await api.stockBalances(m_user.id);
    } catch (...) {
        qCInfo(lcIngredients) << "stock list not loaded; the listed items serve";
        if (self)
            items = m_items;
    }
    co_return pickableComponents(items, itemId);
}

QCoro::Task<bool> MenuIngredientsState::edit(QWidget *context, std::optional<object> item)
{
    QPointer<MenuIngredientsState> self(this);
    QPointer<QWidget> shown(context);
    const std::optional<QString> id = item ? menuText(*item, "id") : std::nullopt;
    MenuComponents components;
    // Only a preparation shows a recipe, so only for it is the stock list requested. `this->` is
    // needed because the local variable hides the method of the same name.
    if (m_prepared)
        components = co_await this->components(id);
    else
        components = pickableComponents(m_items, id);
    // The wait may have outlasted the state or the widget, and both are used below.
    if (!self || !shown)
        co_return false;
    std::optional<MenuEditorResult> result;
    if (m_openForm) {
        // When set, m_openForm takes the place of the navigator. The local copy keeps the function
        // object alive through the wait even if the state and its member go.
        auto open = m_openForm;
        result = co_await open(context, item, std::move(components));
    } else if (QPointer<Navigator> navigator = Navigator::of(context)) {
        result = co_await navigator->push<MenuEditorResult>(
            makeIngredientForm(m_label, item, m_prepared, std::move(components)));
    }
    // Without a result, because the form gave none or no navigator was found, nothing is saved and
    // the answer is false. True comes only after apply() has finished; an error in it passes to
    // the caller.
    if (!self || !shown || !result)
        co_return false;
    co_await apply(std::move(item), std::move(*result));
    co_return true;
}

QCoro::Task<void> MenuIngredientsState::apply(std::optional<object> item, MenuEditorResult result)
{
    // The members are read before the first wait, so the rest does not need the state to be alive.
    const OfficeResource items = ingredientsOf(m_api);
    const QString userId = m_user.id;
    const QString id = item ? menuText(*item, "id").value_or(QString()) : QString();
    if (result.remove) {
        co_await items.remove(id, userId);
        co_return;
    }
    co_await items.save(menuSavedFields(item, result), userId);
}

OfficeListDeclaration MenuIngredientsState::declaration()
{
    // The callbacks may outlive the state, so those that use it check this pointer and fall back
    // to an empty text, no rows or no access.
    QPointer<MenuIngredientsState> s(this);
    OfficeListDeclaration d;
    d.title = m_label;
    d.columns = {{QString(), 1, Qt::AlignLeading, [](const object &row) {
                      return menuText(row, "name").value_or(QString());
                  }}};
    d.searchKey = [](const object &row) {
        return QVariantList{menuText(row, "name").value_or(QString())};
    };
    d.subline = [s](const object &row) {
        return s ? s->subline(row) : QString();
    };
    d.trailing = &MenuIngredientsState::costText;
    d.load = [s]() -> QCoro::Task<array> {
        if (!s)
            co_return array();
        co_return co_await s->load();
    };
    editThrough(d, this);
    // Holds its own copy of the label and takes the texts from the context, so it does not depend
    // on the state.
    d.retext = [label = m_label](OfficeListDeclaration &d, const QObject *context) {
        const IngredientsL &t = ingredientsL(context);
        d.emptyText = fill(t.noItemsYet, label);
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noMenuAccess;
    };
    // Run once here, after it is set, so the declaration is returned with its texts already filled
    // in.
    d.retext(d, this);
    d.allowed = [s] {
        return s && s->mayManage();
    };
    d.errorViewOnFailedReload = true;
    return d;
}

MenuIngredientsScreen::MenuIngredientsScreen(
    TovuApi api, RosterUser user, bool prepared, QString label, QWidget *parent)
    : QWidget(parent)
    , m_state(new MenuIngredientsState(
          std::move(api), std::move(user), prepared, std::move(label), this))
{
    setObjectName(prepared ? QStringLiteral("menuPreparationsScreen")
                           : QStringLiteral("menuIngredientsScreen"));
    // The state is made first, as a child of this screen, because the page is built from its
    // declaration and calls back into it.
    m_page = new OfficeListPage(m_state->declaration());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *MenuIngredientsScreen::list() const
{
    return m_page->state();
}

} // namespace tovu
