/*
 * Keeps the choices made in a product's options dialog and draws them as rows of chips.
 * pickProductOptions seeds a ProductOptionsState from the product and any earlier choice, and
 * shows a ProductOptionsView on it in a modal. A chip's tap changes the view's own copy of the
 * state and runs rebuild(), which makes the chips anew and sets the confirm button from valid()
 * and price(). The button closes the modal with choice(), which is the value the awaiting caller
 * gets. The list price is read once, when the view is built, so the total shown moves with the
 * taps alone.
 */
#include "till_product_options.h"

#include "flow_layout.h"
#include "form_text_field.h"
#include "format.h"
#include "i18n/general_l10n.h"
#include "kit_modal.h"
#include "locale_scope.h"
#include "offline_store.h"
#include "text_isolation.h"

#include <QVBoxLayout>

#include <algorithm>

namespace tovu {

namespace {

// Joins both ids, so that an option listed in two groups has a chip entry for each: group "g1" and
// option "o2" give "g1/o2".
QString optionKey(const QString &groupId, const QString &optionId)
{
    return groupId + QLatin1Char('/') + optionId;
}

} // namespace

ProductOptionsState::ProductOptionsState(MenuProduct p,
                                         std::optional<ProductVariant> initialVariant,
                                         const QList<ModifierOption> &initialModifiers)
    : product(std::move(p))
{
    // A variant handed in wins over the preselected first one. A product without variants leaves
    // `variant` empty unless the caller gave one.
    if (initialVariant)
        variant = std::move(initialVariant);
    else if (!product.variants.isEmpty())
        variant = product.variants.first();
    QSet<QString> initialIds;
    for (const ModifierOption &m : initialModifiers)
        initialIds.insert(m.id);
    // Walking the product's own groups leaves out initial options that the product does not list.
    // `picked[g.id]` makes an entry even for a group with nothing chosen, and an id listed in two
    // groups is preselected in both.
    for (const ModifierGroup &g : product.modifierGroups) {
        QSet<QString> &ids = picked[g.id];
        for (const ModifierOption &o : g.modifiers)
            if (initialIds.contains(o.id))
                ids.insert(o.id);
    }
}

QList<ModifierOption> ProductOptionsState::mods() const
{
    QList<ModifierOption> out;
    for (const ModifierGroup &g : product.modifierGroups) {
        // value() gives an empty set for a group without an entry and, unlike operator[], adds
        // none, so it works in a const method.
        const QSet<QString> ids = picked.value(g.id);
        for (const ModifierOption &o : g.modifiers)
            if (ids.contains(o.id))
                out.append(o);
    }
    return out;
}

bool ProductOptionsState::valid() const
{
    // A group with a minimum of 0 passes with nothing picked, and a product without groups is
    // valid, since all_of is true for an empty range.
    return std::all_of(
        product.modifierGroups.begin(),
        product.modifierGroups.end(),
        [this](const ModifierGroup &g) { return picked.value(g.id).size() >= g.minSelect; });
}

qint64 ProductOptionsState::price(qint64 listPrice) const
{
    // A list price of 900 with a variant delta of 200 and options of 50 and -100 gives 1050.
    // Negative deltas that outweigh the rest are cut to 0 at the end, after all are added, not one
    // by one.
    qint64 sum = listPrice + (variant ? variant->priceDelta : 0);
    for (const ModifierOption &o : mods())
        sum += o.priceDelta;
    return std::max<qint64>(sum, 0);
}

void ProductOptionsState::toggle(const ModifierGroup &group, const ModifierOption &option)
{
    // Taken by reference, so that the changes below land in `picked` itself.
    QSet<QString> &ids = picked[group.id];
    // Removal is tried before the limits, so a chosen option can be taken off a full group. With a
    // maximum of 3 and three picked, a fourth option is ignored until one of them is tapped off.
    if (ids.contains(option.id)) {
        ids.remove(option.id);
    } else if (group.maxSelect == 1) {
        ids.clear();
        ids.insert(option.id);
    } else if (group.maxSelect > 0 && ids.size() >= group.maxSelect) {
        return;
    } else {
        ids.insert(option.id);
    }
}

bool ProductOptionsState::isPicked(const ModifierGroup &group, const ModifierOption &option) const
{
    return picked.value(group.id).contains(option.id);
}

std::optional<QString> priceDeltaText(qint64 delta)
{
    if (delta == 0)
        return std::nullopt;
    // The sign is passed apart from the amount, which is made positive first: a delta of -150 goes
    // on as the minus sign and formatMoney(150).
    const QString sign = delta > 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    return signedMoney(sign.front(), formatMoney(delta > 0 ? delta : -delta));
}

QString modifierGroupHeader(const ModifierGroup &group, const QString &language, const L &texts)
{
    QStringList parts{group.label(language)};
    if (group.minSelect > 0)
        parts << texts.required;
    // A maximum of 1, or none, adds no part: only a minimum of 1 with a maximum of 3 or the like
    // gives all three parts.
    if (group.maxSelect > 1)
        parts
            << QString(texts.upToN).replace(QLatin1String("{n}"), QString::number(group.maxSelect));
    return parts.join(QStringLiteral(" · "));
}

qint64 productListPrice(const MenuProduct &product)
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->priceOf(product) : product.basePrice;
}

// m_listPrice is read from m_state.product because `state` has been moved from by then. This needs
// m_state to be declared before m_listPrice.
ProductOptionsView::ProductOptionsView(ProductOptionsState state, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(state))
    , m_listPrice(productListPrice(m_state.product))
{
    refreshLayoutsOnFirstShow(this);
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_sections = new QWidget;
    new QVBoxLayout(m_sections);
    m_sections->layout()->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_sections);
    l->addStretch(1);
    // Made without an action; the rebuild() at the end of the constructor gives it the label and
    // action that fit the state.
    m_confirm = primaryButton(generalL(this).pickRequiredOption, {});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new OfficeDialogBody(content, m_confirm));
    rebuild();
}

Chip *ProductOptionsView::variantChip(const QString &variantId) const
{
    return m_variantChips.value(variantId);
}

Chip *ProductOptionsView::optionChip(const QString &groupId, const QString &optionId) const
{
    return m_optionChips.value(optionKey(groupId, optionId));
}

QStringList ProductOptionsView::headers() const
{
    return m_headers;
}

void ProductOptionsView::rebuild()
{
    const L &t = generalL(this);
    const QString language = LocaleScope::codeOf(this);
    auto *column = static_cast<QVBoxLayout *>(m_sections->layout());
    // rebuild() is also called from a chip's own tap handler, so the tapped chip can be among the
    // widgets removed here. deleteLater() lets that handler return first, while hiding and
    // unparenting take the old chips off the screen at once. takeAt() hands over the layout item,
    // which is deleted here.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // These maps hold plain pointers to the chips just discarded, so they are emptied before new
    // ones go in.
    m_variantChips.clear();
    m_optionChips.clear();
    m_headers.clear();

    QPointer<ProductOptionsView> self(this);
    // Adds a caption and an empty box to the column, records the heading for headers(), and
    // returns the box's layout for the caller to fill with chips.
    const auto section = [&](const QString &heading) {
        auto *caption = formCaption(heading);
        caption->setContentsMargins(0, 12, 0, 8);
        column->addWidget(caption);
        m_headers << heading;
        auto *box = new QWidget;
        auto *flow = new FlowLayout(8, box);
        column->addWidget(box);
        return flow;
    };
    if (!m_state.product.variants.isEmpty()) {
        FlowLayout *flow = section(t.size);
        for (const ProductVariant &v : m_state.product.variants) {
            const bool selected = m_state.variant && m_state.variant->id == v.id;
            // The handler holds its own copy of the variant, as it runs long after this loop.
            // Tapping the selected variant keeps it, because selectVariant() only assigns, while a
            // second tap on an option takes it off.
            auto *chip
                = new Chip(v.label(language), priceDeltaText(v.priceDelta), selected, [self, v] {
                      if (!self)
                          return;
                      self->m_state.selectVariant(v);
                      self->rebuild();
                  });
            flow->addWidget(chip);
            m_variantChips.insert(v.id, chip);
        }
    }
    for (const ModifierGroup &g : m_state.product.modifierGroups) {
        FlowLayout *flow = section(modifierGroupHeader(g, language, t));
        for (const ModifierOption &o : g.modifiers) {
            auto *chip = new Chip(o.label(language),
                                  priceDeltaText(o.priceDelta),
                                  m_state.isPicked(g, o),
                                  [self, g, o] {
                                      if (!self)
                                          return;
                                      self->m_state.toggle(g, o);
                                      self->rebuild();
                                  });
            flow->addWidget(chip);
            m_optionChips.insert(optionKey(g.id, o.id), chip);
        }
    }

    // The label and the action are set together in both branches, since the same button is kept
    // through every rebuild and would otherwise keep the action of an earlier state.
    if (m_state.valid()) {
        m_confirm->setLabel(
            QString(t.addWithPrice)
                .replace(QLatin1String("{price}"), formatMoney(m_state.price(m_listPrice))));
        setPrimaryAction(m_confirm, [self] {
            if (self)
                closeModalWith(self.data(), self->m_state.choice());
        });
    } else {
        m_confirm->setLabel(t.pickRequiredOption);
        setPrimaryAction(m_confirm, {});
    }
    refreshLayouts(this);
}

QCoro::Task<std::optional<ProductChoice>> pickProductOptions(
    QWidget *context,
    MenuProduct product,
    std::optional<ProductVariant> initialVariant,
    QList<ModifierOption> initialModifiers)
{
    // The label is read before `product` is moved into the state below.
    const QString title = product.label(LocaleScope::codeOf(context));
    ProductOptionsState state(std::move(product), std::move(initialVariant), initialModifiers);
    QPointer<QWidget> scope(context);
    // The builder holds a copy of the state and a guarded pointer to the context, so it uses none
    // of this coroutine's locals and gives the view no parent if the context is gone.
    ModalBuilder builder = [state, scope](QWidget *) -> QWidget * {
        return new ProductOptionsView(state, scope.data());
    };
    ModalOptions options;
    options.title = title;
    options.showClose = true;
    options.maxHeightFactor = 0.9;
    std::optional<ProductChoice> choice = co_await showCenteredModal<ProductChoice>(
        context, std::move(builder), 560, std::move(options));
    co_return choice;
}

} // namespace tovu
