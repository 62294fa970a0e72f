/*
 * Turns a product's stored recipe into editable lines, shows and prices them, and writes them back
 * as JSON. recipeLinesOf reads the lines, RecipeSection edits them in place, and writeRecipe picks
 * out those to send. The section shares its lines and components with its owner through shared
 * pointers, so after the owner changes either of them it has to call rebuild. Adding or removing a
 * line or choosing a component lays the rows out again, while typing a quantity only refreshes the
 * cost.
 */
#include "menu_recipe.h"

#include "api_json.h"
#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/products_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "number_input_formatter.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "sale_quantity.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

namespace {

// A missing key and a value that is no finite number both count as 0, so one bad cost cannot spoil
// a whole sum.
double numberOf(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return json::finiteNumber(it == o.end() ? nullptr : &it->value()).value_or(0);
}

} // namespace

MenuComponents pickableComponents(const boost::json::array &items,
                                  const std::optional<QString> &productId)
{
    MenuComponents out;
    for (const boost::json::value &v : items) {
        const boost::json::object *item = v.if_object();
        if (!item)
            continue;
        // An item without an id is kept: its empty optional never equals a productId that is set.
        // Without a productId nothing is left out by id.
        const std::optional<QString> id = menuText(*item, "id");
        if (productId && id == productId)
            continue;
        if (menuText(*item, "type") == QStringLiteral("dish"))
            continue;
        out << *item;
    }
    return out;
}

// The pointer goes into the caller's list, so it holds only while that list lives and is not
// changed. The search is linear and compares ids exactly.
const boost::json::object *recipeComponent(const MenuComponents &components, const QString &id)
{
    for (const boost::json::object &c : components)
        if (menuText(c, "id") == id)
            return &c;
    return nullptr;
}

// A component named "Flour" whose unit label is "kg" reads "Flour (kg)". The unit's wording comes
// from `texts`, so the label has to be built again when the language changes.
QString componentLabel(const boost::json::object &component, const L &texts)
{
    return menuText(component, "name").value_or(QString()) + QStringLiteral(" (")
           + unitLabel(menuText(component, "unit").value_or(QString()), texts) + QLatin1Char(')');
}

// No component chosen, an id that is not in the list and a component without a unit all end in the
// same empty text, on which recipeLineRow leaves the suffix out.
QString componentUnitLabel(const MenuComponents &components,
                           const std::optional<QString> &componentId,
                           const L &texts)
{
    const boost::json::object *c
        = componentId ? recipeComponent(components, *componentId) : nullptr;
    const std::optional<QString> unit = c ? menuText(*c, "unit") : std::nullopt;
    return unit ? unitLabel(*unit, texts) : QString();
}

QString recipeQuantityText(const boost::json::value *quantity)
{
    const std::optional<double> q = json::finiteNumber(quantity);
    if (!q)
        return QString();
    return formatGroupedDecimal(*q, u" ");
}

RecipeLine RecipeLine::fromJson(const boost::json::object &line)
{
    RecipeLine r;
    r.received = line;
    r.componentId = menuText(line, "componentId");
    const auto it = line.find("quantity");
    const boost::json::value *q = it == line.end() ? nullptr : &it->value();
    // The JSON value itself is kept, not a double made from it, so a line whose quantity is never
    // edited is written back just as it came. Anything that is no finite number leaves the default
    // 0 and an empty field text.
    if (json::finiteNumber(q))
        r.quantity = *q;
    r.quantityText = recipeQuantityText(q);
    return r;
}

// Text and number change together: the text is what a rebuilt row shows again, the number is what
// the cost and writeRecipe use. A text that does not parse is kept as typed but counts as 0.
void RecipeLine::setQuantityText(const QString &text)
{
    quantityText = text;
    quantity = parseQtyInput(text).value_or(0);
}

double RecipeLine::quantityValue() const
{
    return json::finiteNumber(&quantity).value_or(0);
}

QList<RecipeLine> recipeLinesOf(const boost::json::object &product)
{
    QList<RecipeLine> out;
    const auto it = product.find("recipe");
    if (it == product.end() || !it->value().is_array())
        return out;
    for (const boost::json::value &v : it->value().get_array())
        if (const boost::json::object *line = v.if_object())
            out << RecipeLine::fromJson(*line);
    return out;
}

// With 0.2 of a component at 45000 per unit and 0.05 of one at 12000, the sum is 9000 + 600 = 9600
// minor units. Lines are priced one by one, so two lines naming the same component both count.
double recipeCost(const QList<RecipeLine> &lines, const MenuComponents &components)
{
    double sum = 0;
    for (const RecipeLine &line : lines) {
        const boost::json::object *c
            = line.componentId ? recipeComponent(components, *line.componentId) : nullptr;
        if (c)
            sum += line.quantityValue() * numberOf(*c, "costPerUnit");
    }
    return sum;
}

boost::json::array writeRecipe(const QList<RecipeLine> &lines, bool keepZero)
{
    boost::json::array out;
    for (const RecipeLine &line : lines) {
        // A line just added has no component and is skipped here, so unfinished rows can stay in
        // the editor without being sent. The id is not checked against the component list: a line
        // whose component is no longer offered is still written.
        if (!line.componentId || line.componentId->isEmpty()
            || !(keepZero || line.quantityValue() > 0))
            continue;
        out.push_back(boost::json::object{{"componentId", json::jstr(*line.componentId)},
                                          {"quantity", line.quantity}});
    }
    return out;
}

// The row is made without a parent and takes over the entry and the fields through its layout; the
// caller has to put the row into a layout or give it a parent. An empty `onRemove` means no
// button.
QWidget *lineRow(
    QWidget *entry, std::function<void()> onRemove, QWidget *field, int fieldWidth, QWidget *side2)
{
    constexpr int RemoveSlot = LineRowMetrics::RemoveSlot;
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(LineRowMetrics::Gap);
    l->addWidget(entry, 1);
    field->setFixedWidth(fieldWidth);
    l->addWidget(field);
    if (side2) {
        side2->setFixedWidth(90);
        l->addWidget(side2);
    }
    if (onRemove) {
        auto *remove = new KitIconButton(
            icons::close(), 20, rgba(palette::OfficeSecondary), std::move(onRemove));
        remove->setObjectName(QStringLiteral("lineRemove"));
        remove->setBoxSize(RemoveSlot);
        l->addWidget(remove);
    } else {
        l->addSpacing(RemoveSlot);
    }
    return row;
}

QWidget *recipeLineRow(const QObject *context,
                       const RecipeLine &shown,
                       const MenuComponents &components,
                       std::function<RecipeLine *()> line,
                       std::function<void()> onComponent,
                       std::function<void()> onQuantity,
                       std::function<void()> onRemove,
                       QLineEdit **quantityField)
{
    const ProductsL &t = productsL(context);
    const L &l = generalL(context);
    OfficeOptions options;
    options.reserve(components.size());
    for (const boost::json::object &c : components)
        options.append({menuText(c, "id").value_or(QString()), componentLabel(c, l)});
    std::optional<QVariant> selected;
    // The picker gets a selection only when the id is among its options. Otherwise it opens with
    // none chosen, while the line keeps its old id until another component is picked.
    if (shown.componentId && recipeComponent(components, *shown.componentId))
        selected = *shown.componentId;
    auto *picker = new OfficeSearchPicker(
        selected,
        options,
        [line, onComponent](const QVariant &value) {
            // The line is looked up at the moment of the choice, since it may have been removed
            // after the row was built.
            RecipeLine *at = line();
            if (!at)
                return;
            at->componentId = value.toString();
            onComponent();
        },
        t.ingredientPicker);
    auto *field = new QLineEdit(shown.quantityText);
    field->setObjectName(QStringLiteral("recipeQuantity"));
    field->setPlaceholderText(t.qty);
    field->setValidator(new GroupedDecimalInputFormatter(3, field));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    const QString unit = componentUnitLabel(components, shown.componentId, l);
    if (!unit.isEmpty()) {
        field->setTextMargins(0, 0, 4, 0);
        auto *suffix = new KitText(unit, 13, rgba(palette::OfficeSecondary), field);
        // The suffix lies over the field, so clicks on it have to pass through to the field to
        // place the cursor.
        suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
        field->setProperty("unitSuffix", unit);
        auto *fl = new QHBoxLayout(field);
        fl->setContentsMargins(0, 0, 10, 0);
        fl->addStretch(1);
        fl->addWidget(suffix, 0, Qt::AlignVCenter);
    }
    // textEdited fires for typing but not for text set by code. A received 0.12345 shows with
    // three decimals yet stays 0.12345 in the line until the user edits the field.
    QObject::connect(field, &QLineEdit::textEdited, field, [line, onQuantity](const QString &text) {
        RecipeLine *at = line();
        if (!at)
            return;
        at->setQuantityText(text);
        onQuantity();
    });
    if (quantityField)
        *quantityField = field;
    return lineRow(picker, std::move(onRemove), field, LineRowMetrics::RecipeQuantityWidth);
}

QLineEdit *menuTextField(const QString &text,
                         const QString &hint,
                         std::function<void(const QString &)> onEdit,
                         const char *name)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    // textChanged, unlike textEdited, also reports the clear button's clear(), so `onEdit` hears
    // of the emptied text too. The opening text is set before the connection and is not reported.
    QObject::connect(field, &QLineEdit::textChanged, field, std::move(onEdit));
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

QWidget *addLineButton(const QString &text, std::function<void()> onAdd, const char *objectName)
{
    auto *add
        = new QPushButton(QIcon(officeIcons::add().pixmap(18, rgba(palette::AccentBlue))), text);
    add->setObjectName(QString::fromLatin1(objectName));
    add->setFlat(true);
    QObject::connect(add, &QPushButton::clicked, add, std::move(onAdd));
    auto *holder = new QWidget;
    auto *hl = new QHBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(add);
    // The stretch takes the free width, so the button keeps its own width at the row's start.
    hl->addStretch(1);
    return holder;
}

// ---- the section --------------------------------------------------------------------------------

RecipeSection::RecipeSection(std::shared_ptr<QList<RecipeLine>> lines,
                             std::shared_ptr<MenuComponents> components,
                             QWidget *parent)
    : QWidget(parent)
    , m_lines(std::move(lines))
    , m_components(std::move(components))
{
    setObjectName(QStringLiteral("recipeSection"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(6);
    m_caption = new KitText(QString(), 15, rgba(palette::OfficeText));
    m_hint = new KitText(QString(), 12, rgba(palette::OfficeSecondary));
    l->addWidget(m_caption);
    l->addWidget(m_hint);
    m_body = new QWidget;
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    l->addWidget(m_body);
    m_cost = new KitText(QString(), 14, rgba(palette::OfficeText));
    m_cost->setObjectName(QStringLiteral("recipeCost"));
    l->addWidget(m_cost);
    rebuild();
}

// The caption, hint, unit labels and cost are set as finished strings in one language, so a
// language change has to run the whole rebuild again.
void RecipeSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        scheduleRebuild();
}

// Built before it joins the page: the texts are read again once it is in the page's scope.
void RecipeSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    scheduleRebuild();
}

// Several requests within one pass of the event loop end in a single rebuild. The flag is cleared
// before rebuild runs, so a request made during it is scheduled anew. The timer is bound to this
// section and does nothing once the section is gone.
void RecipeSection::scheduleRebuild()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        rebuild();
    });
}

QString RecipeSection::costText() const
{
    // isHidden tells whether updateCost hid the line itself; isVisible would also be false while
    // the section is not yet on screen.
    return m_cost->isHidden() ? QString() : m_cost->text();
}

// The new line has no component and a quantity of 0, so it adds nothing to the cost and
// writeRecipe skips it until both are filled in.
void RecipeSection::addLine()
{
    m_lines->append(RecipeLine{});
    rebuild();
    emit changed();
}

void RecipeSection::removeLine(int index)
{
    // The row's button asks for the removal through the event loop, and the list may have become
    // shorter by the time it runs.
    if (index < 0 || index >= m_lines->size())
        return;
    m_lines->removeAt(index);
    rebuild();
    emit changed();
}

void RecipeSection::updateCost()
{
    const double cost = recipeCost(*m_lines, *m_components);
    m_cost->setVisible(cost > 0);
    if (cost <= 0)
        return;
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    // Without a cached menu the currency is empty, and trimming drops the blank left after the
    // amount.
    const QString amount
        = QString(formatMoneyExact(cost) + QLatin1Char(' ') + (menu ? menu->currency : QString()))
              .trimmed();
    // replace changes the string it is called on, so it works on a copy and the shared text keeps
    // its "{cost}" mark.
    m_cost->setText(QString(productsL(this).portionCost).replace(QStringLiteral("{cost}"), amount));
}

// Throws away all rows and builds them from the current lines, so a field being typed in loses its
// focus and cursor. Pointers got from quantityFields before this call must not be used afterwards.
void RecipeSection::rebuild()
{
    const ProductsL &t = productsL(this);
    m_caption->setText(t.recipe);
    m_hint->setText(t.recipeHint);
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // takeAt hands over only the layout item, which is deleted by hand. The widget goes later,
        // from the event loop, so a handler of the old row that is still running can finish.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_fields.clear();
    if (m_components->isEmpty() && m_lines->isEmpty()) {
        auto *none = new KitText(t.noIngredientsYet, 13, rgba(palette::OfficeSecondary));
        none->setObjectName(QStringLiteral("recipeNoIngredients"));
        m_rows->addWidget(none);
    }
    QPointer<RecipeSection> self(this);
    for (int i = 0; i < m_lines->size(); ++i) {
        QLineEdit *field = nullptr;
        m_rows->addWidget(recipeLineRow(
            this,
            m_lines->at(i),
            *m_components,
            [self, i]() -> RecipeLine * {
                // The row holds an index, not a pointer, because appending or removing lines can
                // move them in memory. A discarded row whose index is past the end gets null.
                return self && i < self->m_lines->size() ? &(*self->m_lines)[i] : nullptr;
            },
            [self] {
                // The unit after the quantity follows the component.
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->rebuild();
                });
                emit self->changed();
            },
            [self] {
                // Only the cost is refreshed here: a rebuild would replace the field under the
                // user's cursor at each keystroke.
                self->updateCost();
                emit self->changed();
            },
            [self, i] {
                // Removed from the event loop: the button lives in the row it removes.
                QTimer::singleShot(0, self, [self, i] {
                    if (self)
                        self->removeLine(i);
                });
            },
            &field));
        m_fields << field;
    }
    // Without components there is nothing to pick, so the add button is left out, but lines
    // already in the recipe are still shown and can be removed.
    if (!m_components->isEmpty())
        m_rows->addWidget(addLineButton(
            t.ingredientPicker,
            [self] {
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->addLine();
                });
            },
            "recipeAdd"));
    updateCost();
}

} // namespace tovu
