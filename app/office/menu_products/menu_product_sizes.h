#pragma once

// The Sizes section of the product editor: the sizes a dish or goods item is sold in, either
// named by hand on the product (free variants) or ticked from one of the location's size scales.
// Each variant carries its full price (the record stores its difference from the base price), a
// usage multiplier of the recipe and, for a dish with own recipes per size, its own recipe.

#include "menu_recipe.h"
#include "menu_size_scales_screen.h"
#include "office_form.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace tovu {

// The shortest text of a number: "2" for 2.0, "1.33".
QString trimNum(double n);
// A typed usage multiplier: the text trimmed, "," read as the point; 1 for anything that is not
// a number above 0.
double parseMultiplier(const QString &text);

// One variant as edited.
struct VariantRow
{
    // What the server sent for the variant; its other keys are kept, never written back.
    boost::json::object received;
    QString name; // as typed
    qint64 fullPrice = 0;
    double recipeMultiplier = 1;
    std::optional<QString> sizeId;
    QList<RecipeLine> recipe;
    // The row's field texts by key ("name", "price", "coef"), each made once with its first text.
    QHash<QString, QString> texts;
};

class ProductSizesState final : public QObject
{
    Q_OBJECT
public:
    struct Inputs
    {
        const boost::json::object *product = nullptr; // none: a new product
        QList<SizeScale> scales;
        // The scales could not be loaded: stored links are written back as they came.
        bool scalesFailed = false;
        std::shared_ptr<QList<RecipeLine>> baseRecipe;
        // The product's price field read now, in minor units.
        std::function<qint64()> priceNow;
    };

    explicit ProductSizesState(Inputs inputs, QObject *parent = nullptr);

    const QList<SizeScale> &scales() const { return m_scales; }
    const std::optional<QString> &scaleId() const { return m_scaleId; }
    bool recipePerSize() const { return m_recipePerSize; }
    // Rows are shared so that a field's text stays with its row across rebuilds and reorders.
    const QList<std::shared_ptr<VariantRow>> &variants() const { return m_variants; }

    // The linked scale's sizes in its order; none without a linked scale.
    QList<SizeScaleSize> scaleSizes() const;
    const SizeScale *linkedScale() const;
    // Links the scale (none: no scale): rows whose name matches one of its sizes (trimmed, case
    // folded) become that size's variants, the others go; unlinking keeps every row as a free one.
    void setScale(const std::optional<QString> &id);
    void toggleSize(const SizeScaleSize &size, bool on);
    void addVariant();
    void removeVariant(const VariantRow *row);
    // On: rows without recipe lines get the base recipe scaled by their multiplier.
    void setRecipePerSize(bool on);
    // The base recipe's usable lines, each scaled (three decimals), as new lines.
    QList<RecipeLine> scaledBaseRecipe(double multiplier) const;
    void addRecipeLine(VariantRow *row);
    void removeRecipeLine(VariantRow *row, int index);
    // The first row of a scale size; null when it is not ticked.
    VariantRow *rowOfSize(const QString &sizeId) const;
    std::shared_ptr<VariantRow> heldRowOfSize(const QString &sizeId) const;

    // A row's field text: made on the first request from `initial`, then as typed.
    QString &ctrl(VariantRow &row, const QString &key, const std::function<QString()> &initial);
    // Field edits (no rebuild; `changed` is not emitted).
    void setName(VariantRow &row, const QString &text);
    void setPriceText(VariantRow &row, const QString &text);
    void setMultiplierText(VariantRow &row, const QString &text);

    // The record's keys, with `basePrice` as it is written: sizeScaleId, recipePerSize and
    // variants. `dish` false writes recipePerSize false.
    void writeInto(boost::json::object &record, qint64 basePrice, bool dish) const;

signals:
    // The rows or the links changed: the editor lays the section out again.
    void changed();

private:
    void order();
    int positionOf(const VariantRow &row) const;

    QList<SizeScale> m_scales;
    bool m_scalesFailed = false;
    boost::json::value m_receivedScaleId;
    std::shared_ptr<QList<RecipeLine>> m_baseRecipe;
    std::function<qint64()> m_priceNow;
    QList<std::shared_ptr<VariantRow>> m_variants;
    std::optional<QString> m_scaleId;
    bool m_recipePerSize = false;
};

// The section's widgets over the state, laid out for a dish or goods in the language of
// `context`; `components` are the recipe's. The section lays itself out again after each change
// of the state; a row's block (its fields and own recipe) is made again only when what it shows
// changed, so typing survives and a tick builds only the row it adds.
class ProductSizesSection final : public OfficeFormBody
{
public:
    ProductSizesSection(ProductSizesState *state,
                        bool dish,
                        std::shared_ptr<MenuComponents> components,
                        QWidget *context,
                        QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void rebuild() override;

private:
    struct Block
    {
        QPointer<QWidget> widget;
        QString signature;
    };

    QString signatureOf(const VariantRow &row) const;
    QComboBox *scaleCombo();
    QCheckBox *tickOf(const SizeScaleSize &size, bool ticked);
    QWidget *makeBlock(const std::shared_ptr<VariantRow> &row,
                       const std::optional<SizeScaleSize> &size,
                       bool perSize);
    QWidget *recipeBlock(const std::shared_ptr<VariantRow> &row);

    ProductSizesState *m_state;
    bool m_dish;
    std::shared_ptr<MenuComponents> m_components;
    QWidget *m_context;
    QVBoxLayout *m_layout = nullptr;
    QHash<const VariantRow *, Block> m_blocks;
    int m_layoutKind = -1;
    // The caption, the scale, the own recipe switch and the table's header, as last made.
    QList<QPointer<QWidget>> m_head;
    QString m_headSignature;
};

} // namespace tovu
