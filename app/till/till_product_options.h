#pragma once

// The product options dialog: the cashier picks a product's size and its modifiers before the line
// is added, or changes them on an existing line. The rules (preselection, the tap rule of a group,
// validity and the unit price) live in ProductOptionsState, apart from the widgets.

#include "api_menu.h"
#include "till_dialogs.h"
#include "till_state.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace tovu {

class FlowLayout;
struct L;

struct ProductOptionsState
{
    MenuProduct product;
    std::optional<ProductVariant> variant;
    // Chosen option ids by group id; one entry for every group of the product.
    QMap<QString, QSet<QString>> picked;

    ProductOptionsState(MenuProduct product,
                        std::optional<ProductVariant> initialVariant = std::nullopt,
                        const QList<ModifierOption> &initialModifiers = {});

    // The chosen options in menu order (groups, then options), whatever the order of tapping.
    QList<ModifierOption> mods() const;
    // Every group holds at least its minimum.
    bool valid() const;
    // The list price plus the variant's and the options' deltas; never below 0.
    qint64 price(qint64 listPrice) const;
    // A modifier chip's tap: a group with a maximum of 1 behaves as a radio group that can be
    // cleared; a full group ignores further options; 0 or less sets no maximum.
    void toggle(const ModifierGroup &group, const ModifierOption &option);
    void selectVariant(const ProductVariant &variant) { this->variant = variant; }
    bool isPicked(const ModifierGroup &group, const ModifierOption &option) const;
    ProductChoice choice() const { return ProductChoice{variant, mods()}; }
};

// "+" or "−" and the amount; none for 0.
std::optional<QString> priceDeltaText(qint64 delta);
// The group's label, "required" and "up to {n}", joined by " · ".
QString modifierGroupHeader(const ModifierGroup &group, const QString &language, const L &texts);
// The menu's price of the product now, else its base price while no menu is loaded.
qint64 productListPrice(const MenuProduct &product);

class ProductOptionsView final : public QWidget
{
    Q_OBJECT
public:
    ProductOptionsView(ProductOptionsState state, QWidget *parent = nullptr);

    const ProductOptionsState &state() const { return m_state; }
    KitButton *confirmButton() const { return m_confirm; }
    // The chip of a variant or of an option (by id), or none.
    Chip *variantChip(const QString &variantId) const;
    Chip *optionChip(const QString &groupId, const QString &optionId) const;
    QStringList headers() const;

private:
    void rebuild();

    ProductOptionsState m_state;
    qint64 m_listPrice = 0;
    QWidget *m_sections = nullptr;
    KitButton *m_confirm = nullptr;
    QMap<QString, Chip *> m_variantChips;
    QMap<QString, Chip *> m_optionChips; // "group/option"
    QStringList m_headers;
};

QCoro::Task<std::optional<ProductChoice>> pickProductOptions(
    QWidget *context,
    MenuProduct product,
    std::optional<ProductVariant> initialVariant = std::nullopt,
    QList<ModifierOption> initialModifiers = {});

} // namespace tovu
