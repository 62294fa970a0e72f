#include "menu_product_sizes.h"

#include "api_json.h"
#include "format.h"
#include "i18n/products_l10n.h"
#include "i18n/size_scales_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_editor.h"
#include "money_input_formatter.h"
#include "number_input_formatter.h"
#include "office_form.h"
#include "sale_quantity.h"
#include "text_isolation.h"
#include "theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovu {

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

qint64 roundedMinor(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    const std::optional<double> n = json::finiteNumber(it == o.end() ? nullptr : &it->value());
    return n ? qint64(std::llround(std::clamp(*n, -9.2e18, 9.2e18))) : 0;
}

// A number rounded half away from zero to `decimals` places, as its text reads back.
double roundedTo(double n, int decimals)
{
    return roundedDecimalText(n, decimals).toDouble();
}

QString folded(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

} // namespace

QString trimNum(double n)
{
    return qtyText(n);
}

double parseMultiplier(const QString &text)
{
    bool ok = false;
    const double n = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(n) && n > 0 ? n : 1;
}

ProductSizesState::ProductSizesState(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_scales(std::move(inputs.scales))
    , m_scalesFailed(inputs.scalesFailed)
    , m_baseRecipe(inputs.baseRecipe ? std::move(inputs.baseRecipe)
                                     : std::make_shared<QList<RecipeLine>>())
    , m_priceNow(std::move(inputs.priceNow))
{
    if (!inputs.product)
        return;
    const object &p = *inputs.product;
    const qint64 base = roundedMinor(p, "basePrice");
    if (const auto it = p.find("variants"); it != p.end() && it->value().is_array())
        for (const boost::json::value &v : it->value().get_array()) {
            const object *entry = v.if_object();
            if (!entry)
                continue;
            auto row = std::make_shared<VariantRow>();
            row->received = *entry;
            row->name = menuText(*entry, "name").value_or(QString());
            row->fullPrice = base + roundedMinor(*entry, "priceDelta");
            if (const auto m = entry->find("recipeMultiplier"); m != entry->end())
                if (const std::optional<double> n = json::finiteNumber(&m->value()); n && *n > 0)
                    row->recipeMultiplier = *n;
            row->sizeId = menuText(*entry, "sizeId");
            row->recipe = recipeLinesOf(*entry);
            m_variants << row;
        }
    if (const auto it = p.find("sizeScaleId"); it != p.end())
        m_receivedScaleId = it->value();
    if (const std::optional<QString> id = menuText(p, "sizeScaleId"))
        if (std::any_of(
                m_scales.begin(), m_scales.end(), [&](const SizeScale &s) { return s.id == *id; }))
            m_scaleId = id;
    const auto per = p.find("recipePerSize");
    m_recipePerSize = per != p.end() && per->value().is_bool() && per->value().get_bool();
}

const SizeScale *ProductSizesState::linkedScale() const
{
    if (!m_scaleId)
        return nullptr;
    for (const SizeScale &s : m_scales)
        if (s.id == *m_scaleId)
            return &s;
    return nullptr;
}

QList<SizeScaleSize> ProductSizesState::scaleSizes() const
{
    const SizeScale *scale = linkedScale();
    return scale ? scale->sizes : QList<SizeScaleSize>();
}

int ProductSizesState::positionOf(const VariantRow &row) const
{
    const QList<SizeScaleSize> sizes = scaleSizes();
    for (int i = 0; i < sizes.size(); ++i)
        if (row.sizeId && sizes.at(i).id == row.sizeId)
            return i;
    return -1;
}

void ProductSizesState::order()
{
    std::stable_sort(m_variants.begin(), m_variants.end(), [this](const auto &a, const auto &b) {
        return positionOf(*a) < positionOf(*b);
    });
}

void ProductSizesState::setScale(const std::optional<QString> &id)
{
    m_scaleId = id && !id->isEmpty() ? id : std::nullopt;
    const SizeScale *scale = linkedScale();
    if (!scale) {
        m_scaleId.reset();
        for (const auto &row : m_variants)
            row->sizeId.reset();
    } else {
        QList<std::shared_ptr<VariantRow>> kept;
        for (const auto &row : m_variants) {
            const QString name = folded(row->name);
            const auto size
                = std::find_if(scale->sizes.begin(),
                               scale->sizes.end(),
                               [&](const SizeScaleSize &s) { return folded(s.name) == name; });
            if (size == scale->sizes.end())
                continue;
            row->sizeId = size->id;
            row->name = size->name;
            kept << row;
        }
        m_variants = std::move(kept);
        order();
    }
    emit changed();
}

void ProductSizesState::toggleSize(const SizeScaleSize &size, bool on)
{
    if (!size.id)
        return;
    if (!on) {
        m_variants.removeIf([&](const auto &row) { return row->sizeId == size.id; });
        emit changed();
        return;
    }
    std::optional<double> reference;
    double firstMultiplier = 1;
    if (!m_variants.isEmpty()) {
        const VariantRow &first = *m_variants.first();
        firstMultiplier = first.recipeMultiplier;
        for (const SizeScaleSize &s : scaleSizes())
            if (first.sizeId && s.id == first.sizeId) {
                reference = s.amount;
                break;
            }
    }
    double multiplier = 1;
    if (size.amount && reference && *reference > 0)
        multiplier = roundedTo(*size.amount / *reference * firstMultiplier, 2);
    auto row = std::make_shared<VariantRow>();
    row->name = size.name;
    row->sizeId = size.id;
    row->fullPrice = m_priceNow ? m_priceNow() : 0;
    row->recipeMultiplier = multiplier;
    if (m_recipePerSize)
        row->recipe = scaledBaseRecipe(multiplier);
    m_variants << row;
    order();
    emit changed();
}

void ProductSizesState::addVariant()
{
    auto row = std::make_shared<VariantRow>();
    row->fullPrice = m_priceNow ? m_priceNow() : 0;
    m_variants << row;
    emit changed();
}

void ProductSizesState::removeVariant(const VariantRow *row)
{
    m_variants.removeIf([row](const auto &r) { return r.get() == row; });
    emit changed();
}

void ProductSizesState::setRecipePerSize(bool on)
{
    m_recipePerSize = on;
    if (on)
        for (const auto &row : m_variants)
            if (row->recipe.isEmpty())
                row->recipe = scaledBaseRecipe(row->recipeMultiplier);
    emit changed();
}

QList<RecipeLine> ProductSizesState::scaledBaseRecipe(double multiplier) const
{
    QList<RecipeLine> out;
    for (const RecipeLine &line : *m_baseRecipe) {
        if (!line.componentId || line.componentId->isEmpty() || !(line.quantityValue() > 0))
            continue;
        RecipeLine scaled;
        scaled.componentId = line.componentId;
        scaled.quantity = roundedTo(line.quantityValue() * multiplier, 3);
        scaled.quantityText = recipeQuantityText(&scaled.quantity);
        out << scaled;
    }
    return out;
}

void ProductSizesState::addRecipeLine(VariantRow *row)
{
    if (!row)
        return;
    row->recipe << RecipeLine{};
    emit changed();
}

void ProductSizesState::removeRecipeLine(VariantRow *row, int index)
{
    if (!row || index < 0 || index >= row->recipe.size())
        return;
    row->recipe.removeAt(index);
    emit changed();
}

VariantRow *ProductSizesState::rowOfSize(const QString &sizeId) const
{
    return heldRowOfSize(sizeId).get();
}

std::shared_ptr<VariantRow> ProductSizesState::heldRowOfSize(const QString &sizeId) const
{
    for (const auto &row : m_variants)
        if (row->sizeId == sizeId)
            return row;
    return nullptr;
}

QString &ProductSizesState::ctrl(VariantRow &row,
                                 const QString &key,
                                 const std::function<QString()> &initial)
{
    auto it = row.texts.find(key);
    if (it == row.texts.end())
        it = row.texts.insert(key, initial ? initial() : QString());
    return *it;
}

void ProductSizesState::setName(VariantRow &row, const QString &text)
{
    row.texts.insert(QStringLiteral("name"), text);
    row.name = text;
}

void ProductSizesState::setPriceText(VariantRow &row, const QString &text)
{
    row.texts.insert(QStringLiteral("price"), text);
    row.fullPrice = parseMoneyInput(text);
}

void ProductSizesState::setMultiplierText(VariantRow &row, const QString &text)
{
    row.texts.insert(QStringLiteral("coef"), text);
    row.recipeMultiplier = parseMultiplier(text);
}

void ProductSizesState::writeInto(object &record, qint64 basePrice, bool dish) const
{
    // Scales that could not be loaded leave the stored links alone: writing null would unlink
    // every size on a save that never touched them.
    const bool keepLinks = m_scalesFailed && !m_scaleId;
    if (m_scaleId)
        record["sizeScaleId"] = json::jstr(*m_scaleId);
    else if (keepLinks && m_receivedScaleId.is_string())
        record["sizeScaleId"] = m_receivedScaleId;
    else
        record["sizeScaleId"] = nullptr;
    record["recipePerSize"] = dish && m_recipePerSize;
    array variants;
    for (const auto &row : m_variants) {
        const QString name = row->name.trimmed();
        if (name.isEmpty())
            continue;
        object v;
        v["name"] = json::jstr(name);
        v["priceDelta"] = row->fullPrice - basePrice;
        // A whole multiplier goes as an integer: 1, not 1.0.
        const double m = row->recipeMultiplier;
        v["recipeMultiplier"]
            = std::trunc(m) == m && std::abs(m) < 1e15 ? value(qint64(m)) : value(m);
        v["sizeId"] = (m_scaleId || keepLinks) && row->sizeId ? json::jstr(*row->sizeId)
                                                              : boost::json::value(nullptr);
        v["recipe"] = writeRecipe(row->recipe);
        variants.push_back(std::move(v));
    }
    record["variants"] = std::move(variants);
}

// ---- the section on screen ----------------------------------------------------------------------

namespace {

KitText *grey(const QString &text, double px, const char *name)
{
    auto *t = new KitText(text, px, rgba(palette::OfficeSecondary));
    t->setObjectName(QString::fromLatin1(name));
    t->setWrap(true);
    t->setMaxLines(0);
    return t;
}

// From the event loop: a rebuild deletes the widget whose signal asked for it.
void later(ProductSizesState *state, std::function<void(ProductSizesState *)> change)
{
    QPointer<ProductSizesState> s(state);
    QTimer::singleShot(0, state, [s, change = std::move(change)] {
        if (s)
            change(s);
    });
}

} // namespace

ProductSizesSection::ProductSizesSection(ProductSizesState *state,
                                         bool dish,
                                         std::shared_ptr<MenuComponents> components,
                                         QWidget *context,
                                         QWidget *parent)
    : OfficeFormBody(parent)
    , m_state(state)
    , m_dish(dish)
    , m_components(std::move(components))
    , m_context(context)
{
    setObjectName(QStringLiteral("sizesSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 8, 0, 0);
    m_layout->setSpacing(6);
    connect(state, &ProductSizesState::changed, this, [this] { scheduleRebuild(); });
    rebuild();
}

void ProductSizesSection::changeEvent(QEvent *event)
{
    // Every block reads its texts again.
    if (event->type() == QEvent::LanguageChange) {
        for (const Block &b : std::as_const(m_blocks))
            if (b.widget)
                b.widget->deleteLater();
        m_blocks.clear();
    }
    OfficeFormBody::changeEvent(event);
}

// What a row's block shows apart from its typed texts: a block whose signature is unchanged is
// laid out again as it stands, so a tick builds only the row it adds.
QString ProductSizesSection::signatureOf(const VariantRow &row) const
{
    // A free row's name is its own field; only an own recipe's heading shows it again.
    QStringList parts{row.sizeId.value_or(QString())};
    if (m_dish && m_state->recipePerSize()) {
        parts << row.name;
        for (const RecipeLine &line : row.recipe)
            parts << line.componentId.value_or(QStringLiteral("-"));
    }
    return parts.join(QLatin1Char('\n'));
}

void ProductSizesSection::rebuild()
{
    const ProductsL &p = productsL(m_context);
    const SizeScalesL &t = sizeScalesL(m_context);
    ProductSizesState *s = m_state;
    const bool linked = s->linkedScale() != nullptr;
    const bool perSize = m_dish && s->recipePerSize();
    // The blocks are kept for the same kind of layout only.
    const int layoutKind = (linked ? 1 : 0) | (perSize ? 2 : 0);
    QSet<QWidget *> kept;
    if (layoutKind == m_layoutKind) {
        for (const Block &b : std::as_const(m_blocks))
            if (b.widget)
                kept.insert(b.widget);
    } else {
        for (const Block &b : std::as_const(m_blocks))
            if (b.widget)
                b.widget->deleteLater();
        m_blocks.clear();
        m_layoutKind = layoutKind;
    }
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !kept.contains(w)) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    auto *caption = new KitText(t.sizes, 15, rgba(palette::OfficeText));
    caption->setObjectName(QStringLiteral("sizesCaption"));
    m_layout->addWidget(caption);
    if (!s->scales().isEmpty())
        m_layout->addWidget(new OfficeField(t.dishSizeScale, scaleCombo()));
    const bool any = linked || !s->variants().isEmpty();
    if (m_dish && any) {
        auto *own = new OfficeSwitchRow(t.ownRecipePerSize, s->recipePerSize());
        own->setObjectName(QStringLiteral("sizesOwnRecipe"));
        connect(own, &OfficeSwitchRow::switched, own, [s](bool on) {
            later(s, [on](ProductSizesState *s) { s->setRecipePerSize(on); });
        });
        m_layout->addWidget(own);
        // Wrapped under the switch: the switch's own line would cut it short.
        m_layout->addWidget(grey(t.ownRecipeHint, 12, "sizesOwnRecipeHint"));
    }
    if (any)
        m_layout->addWidget(
            grey(perSize ? t.sizes + QStringLiteral("  ·  ") + t.price : t.sizeTableHeader,
                 12,
                 "sizesHeader"));

    QHash<const VariantRow *, Block> blocks;
    const auto place
        = [&](const std::shared_ptr<VariantRow> &row, const std::optional<SizeScaleSize> &size) {
              const QString signature
                  = signatureOf(*row) + (size ? QStringLiteral("\n") + size->name : QString());
              Block block = m_blocks.take(row.get());
              if (!block.widget || block.signature != signature) {
                  if (block.widget)
                      block.widget->deleteLater();
                  block = Block{makeBlock(row, size, perSize), signature};
              }
              m_layout->addWidget(block.widget);
              block.widget->show();
              blocks.insert(row.get(), block);
          };
    if (!linked) {
        for (const auto &row : s->variants())
            place(row, std::nullopt);
        m_layout->addWidget(addLineButton(
            p.size, [s] { later(s, [](ProductSizesState *s) { s->addVariant(); }); }, "sizesAdd"));
    } else {
        const QList<SizeScaleSize> sizes = s->scaleSizes();
        if (sizes.isEmpty())
            m_layout->addWidget(grey(t.scaleHasNoSizes, 13, "sizesScaleEmpty"));
        for (const SizeScaleSize &size : sizes) {
            const std::shared_ptr<VariantRow> row = size.id ? s->heldRowOfSize(*size.id) : nullptr;
            if (row) {
                place(row, size);
                continue;
            }
            auto *off = new QWidget;
            auto *h = new QHBoxLayout(off);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(tickOf(size, false));
            h->addStretch(1);
            m_layout->addWidget(off);
        }
    }
    // Blocks of rows that went, or that no longer show.
    for (const Block &b : std::as_const(m_blocks))
        if (b.widget) {
            b.widget->hide();
            b.widget->deleteLater();
        }
    m_blocks = std::move(blocks);
}

QComboBox *ProductSizesSection::scaleCombo()
{
    ProductSizesState *s = m_state;
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("sizesScale"));
    combo->addItem(sizeScalesL(m_context).noScale, QString());
    for (const SizeScale &scale : s->scales()) {
        combo->addItem(scale.name, scale.id);
        if (s->scaleId() == scale.id)
            combo->setCurrentIndex(combo->count() - 1);
    }
    connect(combo, &QComboBox::activated, combo, [s, combo](int index) {
        const QString id = combo->itemData(index).toString();
        later(s, [id](ProductSizesState *s) {
            s->setScale(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        });
    });
    return combo;
}

QCheckBox *ProductSizesSection::tickOf(const SizeScaleSize &size, bool ticked)
{
    auto *tick = new QCheckBox(size.name);
    tick->setObjectName(QStringLiteral("sizeTick"));
    tick->setChecked(ticked);
    tick->setEnabled(size.id.has_value());
    // The size's name reads as the office's text, dimmed while not sold in this size.
    QPalette ink = tick->palette();
    const QColor color = rgba(ticked ? palette::OfficeText : palette::OfficeSecondary);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        ink.setColor(role, color);
    tick->setPalette(ink);
    QPointer<ProductSizesState> s(m_state);
    connect(tick, &QCheckBox::toggled, tick, [s, size](bool on) {
        if (s)
            later(s, [size, on](ProductSizesState *s) { s->toggleSize(size, on); });
    });
    return tick;
}

QWidget *ProductSizesSection::makeBlock(const std::shared_ptr<VariantRow> &held,
                                        const std::optional<SizeScaleSize> &size,
                                        bool perSize)
{
    const ProductsL &p = productsL(m_context);
    const SizeScalesL &t = sizeScalesL(m_context);
    ProductSizesState *s = m_state;
    VariantRow &row = *held;
    // The widgets reach their row only while the state still holds it.
    const std::weak_ptr<VariantRow> at = held;
    const auto edit = [s, at](void (ProductSizesState::*set)(VariantRow &, const QString &)) {
        return [s, at, set](const QString &text) {
            if (const auto r = at.lock())
                (s->*set)(*r, text);
        };
    };
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("sizeBlock"));
    auto *l = new QVBoxLayout(block);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    QWidget *entry = nullptr;
    if (size) {
        entry = tickOf(*size, true);
    } else {
        auto *name
            = new QLineEdit(s->ctrl(row, QStringLiteral("name"), [&row] { return row.name; }));
        name->setObjectName(QStringLiteral("sizeName"));
        name->setPlaceholderText(p.sizeName);
        connect(name, &QLineEdit::textChanged, name, edit(&ProductSizesState::setName));
        clearFieldSuffix(name, [name] { name->clear(); });
        entry = name;
    }
    auto *price = new QLineEdit(
        s->ctrl(row, QStringLiteral("price"), [&row] { return formatMoneyInput(row.fullPrice); }));
    price->setObjectName(QStringLiteral("sizePrice"));
    price->setPlaceholderText(t.price);
    price->setValidator(new MoneyInputFormatter(price));
    price->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(price, &QLineEdit::textChanged, price, edit(&ProductSizesState::setPriceText));
    QLineEdit *coef = nullptr;
    if (!perSize) {
        coef = new QLineEdit(
            s->ctrl(row, QStringLiteral("coef"), [&row] { return trimNum(row.recipeMultiplier); }));
        coef->setObjectName(QStringLiteral("sizeMultiplier"));
        coef->setPlaceholderText(QStringLiteral("1"));
        coef->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        auto *prefix = new KitText(QStringLiteral("× "), 13, rgba(palette::OfficeSecondary), coef);
        prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
        coef->setTextMargins(14, 0, 0, 0);
        auto *fl = new QHBoxLayout(coef);
        fl->setContentsMargins(8, 0, 0, 0);
        fl->addWidget(prefix, 0, Qt::AlignVCenter);
        fl->addStretch(1);
        connect(coef, &QLineEdit::textChanged, coef, edit(&ProductSizesState::setMultiplierText));
    }
    std::function<void()> remove;
    if (!size)
        remove = [s, at] {
            later(s, [at](ProductSizesState *s) {
                if (const auto r = at.lock())
                    s->removeVariant(r.get());
            });
        };
    QWidget *line = lineRow(entry, std::move(remove), price, 130, coef);
    line->setObjectName(QStringLiteral("sizeRow"));
    l->addWidget(line);
    if (perSize && m_dish)
        l->addWidget(recipeBlock(held));
    return block;
}

QWidget *ProductSizesSection::recipeBlock(const std::shared_ptr<VariantRow> &held)
{
    const ProductsL &p = productsL(m_context);
    ProductSizesState *s = m_state;
    const std::weak_ptr<VariantRow> at = held;
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("sizeRecipe"));
    auto *v = new QVBoxLayout(block);
    v->setContentsMargins(24, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(new KitText(QString(sizeScalesL(m_context).recipeForSize)
                                 .replace(QStringLiteral("{size}"), isolated(held->name)),
                             13,
                             rgba(palette::OfficeText)));
    for (int i = 0; i < held->recipe.size(); ++i) {
        v->addWidget(recipeLineRow(
            m_context,
            held->recipe.at(i),
            *m_components,
            [at, i]() -> RecipeLine * {
                const auto r = at.lock();
                return r && i < r->recipe.size() ? &r->recipe[i] : nullptr;
            },
            // The unit after the quantity follows the component.
            [s] { later(s, [](ProductSizesState *s) { emit s->changed(); }); },
            [] {},
            [s, at, i] {
                later(s, [at, i](ProductSizesState *s) {
                    if (const auto r = at.lock())
                        s->removeRecipeLine(r.get(), i);
                });
            }));
    }
    v->addWidget(addLineButton(
        p.ingredientPicker,
        [s, at] {
            later(s, [at](ProductSizesState *s) {
                if (const auto r = at.lock())
                    s->addRecipeLine(r.get());
            });
        },
        "sizeRecipeAdd"));
    return block;
}

} // namespace tovu
