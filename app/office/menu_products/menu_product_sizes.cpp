#include "menu_product_sizes.h"

#include "api_json.h"
#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/products_l10n.h"
#include "i18n/size_scales_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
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
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>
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

// One size's own recipe lines painted as one widget: each line's ingredient box, its quantity box
// with the unit and its remove cross, laid out as the editor's line rows. A single quantity field
// is laid over the line being typed in, so a size's block costs a few widgets however long its
// recipe is, and a tick lays out and paints the block it adds, not every line of every size.
class RecipeLinesView final : public QWidget
{
public:
    RecipeLinesView(QWidget *context,
                    ProductSizesState *state,
                    const std::shared_ptr<VariantRow> &row,
                    std::shared_ptr<MenuComponents> components)
        : m_state(state)
        , m_row(row)
        , m_components(std::move(components))
        , m_context(context)
    {
        setObjectName(QStringLiteral("sizeRecipeLines"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        const ProductsL &t = productsL(context);
        const L &l = generalL(context);
        m_hint = t.ingredientPicker;
        for (const RecipeLine &line : row->recipe) {
            const boost::json::object *c
                = line.componentId ? recipeComponent(*m_components, *line.componentId) : nullptr;
            m_labels << (c ? componentLabel(*c, l) : QString());
            m_units << componentUnitLabel(*m_components, line.componentId, l);
        }
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("recipeQuantity"));
        m_field->setPlaceholderText(t.qty);
        m_field->setValidator(new GroupedDecimalInputFormatter(3, m_field));
        m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_unit = new KitText(QString(), 13, rgba(palette::OfficeSecondary), m_field);
        m_unit->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *fl = new QHBoxLayout(m_field);
        fl->setContentsMargins(0, 0, 10, 0);
        fl->addStretch(1);
        fl->addWidget(m_unit, 0, Qt::AlignVCenter);
        connect(m_field, &QLineEdit::textEdited, m_field, [this](const QString &text) {
            if (RecipeLine *line = lineAt(m_editing))
                line->setQuantityText(text);
        });
        m_field->installEventFilter(this);
        m_field->hide();
        // The field rests on the first line until another one is edited.
        place(0);
    }

    QSize sizeHint() const override
    {
        const int n = int(m_labels.size());
        return {240 + Gap + QuantityWidth + Gap + RemoveSlot,
                n > 0 ? n * RowHeight + (n - 1) * Spacing : 0};
    }
    QSize minimumSizeHint() const override
    {
        return {QuantityWidth + RemoveSlot, sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_field->setGeometry(partsOf(m_editing).quantity);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Done typing: the line shows its quantity painted again.
        if (watched == m_field && event->type() == QEvent::FocusOut) {
            m_field->hide();
            update();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        const QFontMetrics fieldFont(m_field->font());
        for (int i = 0; i < m_labels.size(); ++i) {
            const Parts parts = partsOf(i);
            if (!event->rect().intersects(parts.row))
                continue;
            const bool empty = m_labels.at(i).isEmpty();
            paintOfficePickerBox(p,
                                 QRectF(parts.picker),
                                 empty ? m_hint : m_labels.at(i),
                                 empty,
                                 font(),
                                 layoutDirection());
            if (!(m_field->isVisible() && i == m_editing))
                paintQuantity(p, fieldFont, i, parts.quantity);
            icons::close().paint(
                p, QRectF(parts.remove), 20, rgba(palette::OfficeSecondary), isRightToLeft());
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint at = event->position().toPoint();
        for (int i = 0; i < m_labels.size(); ++i) {
            const Parts parts = partsOf(i);
            if (parts.picker.contains(at))
                pick(i);
            else if (parts.quantity.contains(at))
                edit(i);
            else if (parts.remove.contains(at))
                remove(i);
        }
    }

private:
    static constexpr int RowHeight = 48;
    static constexpr int Spacing = 6;
    static constexpr int Gap = LineRowMetrics::Gap;
    static constexpr int QuantityWidth = LineRowMetrics::RecipeQuantityWidth;
    static constexpr int RemoveSlot = LineRowMetrics::RemoveSlot;

    struct Parts
    {
        QRect row, picker, quantity, remove;
    };

    // A line's parts as the line rows lay them out, mirrored right to left.
    Parts partsOf(int i) const
    {
        const int top = i * (RowHeight + Spacing);
        const int w = width();
        const int fieldHeight = std::min(RowHeight, m_field->sizeHint().height());
        const QRect picker(
            0, top, std::max(0, w - 2 * Gap - QuantityWidth - RemoveSlot), RowHeight);
        const QRect quantity(w - RemoveSlot - Gap - QuantityWidth,
                             top + (RowHeight - fieldHeight) / 2,
                             QuantityWidth,
                             fieldHeight);
        const QRect remove(w - RemoveSlot, top, RemoveSlot, RowHeight);
        const auto seen = [this](const QRect &r) {
            return QStyle::visualRect(layoutDirection(), rect(), r);
        };
        return {QRect(0, top, w, RowHeight), seen(picker), seen(quantity), seen(remove)};
    }

    RecipeLine *lineAt(int i) const
    {
        const auto row = m_row.lock();
        return row && i >= 0 && i < row->recipe.size() && i < m_labels.size() ? &row->recipe[i]
                                                                              : nullptr;
    }

    // The quantity box as the field draws it: frame, text (or the hint) and the unit at its end.
    void paintQuantity(QPainter &p, const QFontMetrics &fm, int i, const QRect &box) const
    {
        QStyleOptionFrame frame;
        frame.initFrom(m_field);
        frame.rect = box;
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, m_field);
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        frame.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, m_field);
        const RecipeLine *line = lineAt(i);
        const QString text = line ? line->quantityText : QString();
        const QString &unit = m_units.at(i);
        const int unitWidth = unit.isEmpty() ? 0 : fm.horizontalAdvance(unit) + 14;
        // Where the field itself would put its text: its style's contents and its own margin.
        QRect inner
            = m_field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, m_field);
        inner.adjust(2, 0, -2, 0);
        inner = QStyle::visualRect(
            layoutDirection(),
            box,
            QStyle::visualRect(layoutDirection(), box, inner).adjusted(0, 0, -unitWidth, 0));
        const Qt::Alignment side
            = Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(m_field->font());
        if (text.isEmpty()) {
            p.setPen(m_field->palette().color(QPalette::PlaceholderText));
            p.drawText(inner,
                       int(side),
                       fm.elidedText(m_field->placeholderText(), Qt::ElideRight, inner.width()));
        } else {
            p.setPen(m_field->palette().color(QPalette::Text));
            p.drawText(inner, int(side), fm.elidedText(text, Qt::ElideRight, inner.width()));
        }
        if (!unit.isEmpty()) {
            QFont small = font();
            small.setPixelSize(13);
            p.setFont(small);
            p.setPen(rgba(palette::OfficeSecondary));
            const QRect end = QStyle::visualRect(
                layoutDirection(), box, box.adjusted(box.width() - unitWidth, 0, -10, 0));
            p.drawText(end,
                       int(Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignLeft : Qt::AlignRight)),
                       unit);
        }
    }

    // Lays the one field over line `i` with that line's quantity and unit.
    void place(int i)
    {
        const RecipeLine *line = lineAt(i);
        if (!line)
            return;
        m_editing = i;
        m_field->setText(line->quantityText);
        const QString &unit = m_units.at(i);
        m_unit->setText(unit);
        m_unit->setVisible(!unit.isEmpty());
        m_field->setProperty("unitSuffix", unit.isEmpty() ? QVariant() : QVariant(unit));
        m_field->setTextMargins(0, 0, unit.isEmpty() ? 0 : 4, 0);
        m_field->setGeometry(partsOf(i).quantity);
    }

    void edit(int i)
    {
        place(i);
        m_field->show();
        m_field->setFocus(Qt::MouseFocusReason);
        m_field->selectAll();
        update();
    }

    void pick(int i)
    {
        const RecipeLine *line = lineAt(i);
        if (!line)
            return;
        OfficeOptions options;
        options.reserve(m_components->size());
        for (const boost::json::object &c : std::as_const(*m_components))
            options.append(
                {menuText(c, "id").value_or(QString()), componentLabel(c, generalL(m_context))});
        std::optional<QVariant> selected;
        if (line->componentId && recipeComponent(*m_components, *line->componentId))
            selected = *line->componentId;
        [](QPointer<RecipeLinesView> self,
           QPointer<ProductSizesState> state,
           std::weak_ptr<VariantRow> held,
           int i,
           OfficeOptions options,
           std::optional<QVariant> selected,
           QString hint) -> QCoro::Task<void> {
            try {
                const std::optional<QVariant> chosen
                    = co_await pickOfficeOption(self, options, selected, hint);
                const auto row = held.lock();
                if (!chosen || !state || !row || i >= row->recipe.size())
                    co_return;
                row->recipe[i].componentId = chosen->toString();
                // The block is made again: the label and the unit follow the component.
                later(state, [](ProductSizesState *s) { emit s->changed(); });
            } catch (...) {
                qWarning("the ingredient picker failed");
            }
        }(this, m_state, m_row, i, std::move(options), std::move(selected), m_hint);
    }

    void remove(int i)
    {
        later(m_state, [held = m_row, i](ProductSizesState *s) {
            if (const auto row = held.lock())
                s->removeRecipeLine(row.get(), i);
        });
    }

    QPointer<ProductSizesState> m_state;
    std::weak_ptr<VariantRow> m_row;
    std::shared_ptr<MenuComponents> m_components;
    QWidget *m_context;
    QString m_hint;
    QStringList m_labels;
    QStringList m_units;
    QLineEdit *m_field = nullptr;
    KitText *m_unit = nullptr;
    int m_editing = 0;
};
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
        m_headSignature.clear();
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
    const bool any = linked || !s->variants().isEmpty();
    // The heading widgets stay while what they show stays: a tick makes none of them again.
    const QString headSignature = QStringList{QString::number(layoutKind),
                                              any ? QStringLiteral("1") : QString(),
                                              s->scaleId().value_or(QString()),
                                              QString::number(s->scales().size())}
                                      .join(QLatin1Char('\n'));
    const bool keepHead
        = headSignature == m_headSignature
          && std::all_of(m_head.begin(), m_head.end(), [](const auto &w) { return !w.isNull(); });
    QSet<QWidget *> kept;
    if (keepHead)
        for (const QPointer<QWidget> &w : std::as_const(m_head))
            kept.insert(w);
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

    if (!keepHead) {
        m_head.clear();
        m_headSignature = headSignature;
        auto *caption = new KitText(t.sizes, 15, rgba(palette::OfficeText));
        caption->setObjectName(QStringLiteral("sizesCaption"));
        m_head << caption;
        if (!s->scales().isEmpty())
            m_head << new OfficeField(t.dishSizeScale, scaleCombo());
        if (m_dish && any) {
            auto *own = new OfficeSwitchRow(t.ownRecipePerSize, s->recipePerSize());
            own->setObjectName(QStringLiteral("sizesOwnRecipe"));
            connect(own, &OfficeSwitchRow::switched, own, [s](bool on) {
                later(s, [on](ProductSizesState *s) { s->setRecipePerSize(on); });
            });
            m_head << own;
            // Wrapped under the switch: the switch's own line would cut it short.
            m_head << grey(t.ownRecipeHint, 12, "sizesOwnRecipeHint");
        }
        if (any)
            m_head << grey(perSize ? t.sizes + QStringLiteral("  ·  ") + t.price
                                   : t.sizeTableHeader,
                           12,
                           "sizesHeader");
    }
    for (const QPointer<QWidget> &w : std::as_const(m_head))
        m_layout->addWidget(w);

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
    auto *lines = new RecipeLinesView(m_context, s, held, m_components);
    lines->setHidden(held->recipe.isEmpty());
    v->addWidget(lines);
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
