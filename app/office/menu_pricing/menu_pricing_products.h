#pragma once

// The products the pricing editors offer: those of the cached menu feed, by id, labelled with the
// Russian name whatever the interface language, in the feed's order; the product picker's options
// over them; and the painted chips of a promotion's product sets (thousands of products cost what
// a screenful of chips costs).

#include "api_menu.h"
#include "office_form.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tovu {

class PricingProducts final
{
public:
    // (id, label) pairs in their order.
    explicit PricingProducts(QList<std::pair<QString, QString>> products);
    static std::shared_ptr<const PricingProducts> fromMenu(const std::optional<Menu> &menu);
    // The feed the offline store holds now; empty while none is cached.
    static std::shared_ptr<const PricingProducts> cached();

    qsizetype size() const { return m_ids.size(); }
    const QString &id(qsizetype i) const { return m_ids.at(i); }
    const QString &label(qsizetype i) const { return m_labels.at(i); }
    // -1 for a product the feed does not hold.
    qsizetype indexOf(const QString &id) const { return m_index.value(id, -1); }
    // Whether the product's label matches a query folded by officeSearchFold.
    bool matches(qsizetype i, const QString &foldedQuery) const;
    // Valued by id, for the product picker.
    const OfficeOptions &options() const { return m_options; }

private:
    QStringList m_ids;
    QStringList m_labels;
    QList<QStringList> m_folded;
    QHash<QString, qsizetype> m_index;
    OfficeOptions m_options;
};

// An ordered set of product ids: in the order they entered it; one taken out and put back again
// goes to the end.
class OrderedIds final
{
public:
    OrderedIds() = default;
    explicit OrderedIds(QStringList ids);
    const QStringList &ids() const { return m_ids; }
    bool contains(const QString &id) const { return m_ids.contains(id); }
    void set(const QString &id, bool on);
    bool operator==(const OrderedIds &) const = default;

private:
    QStringList m_ids;
};

// The chips of one set: one per product of the feed, in the feed's order, that is in the set or
// whose label matches the search text, wrapped at the width; selected ones marked. A tap tells
// `onToggle` the product and its new state. Taller than `maxHeight` it scrolls.
class ProductChipsView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    using IsSelected = std::function<bool(const QString &id)>;
    using Toggle = std::function<void(const QString &id, bool on)>;

    ProductChipsView(std::shared_ptr<const PricingProducts> products,
                     IsSelected isSelected,
                     Toggle onToggle,
                     QWidget *parent = nullptr);

    void setQuery(const QString &query);
    // The labels of the chips shown, in their order.
    QStringList shownLabels() const;
    // Products shown, by index into the products.
    const QList<qsizetype> &shown() const { return m_shown; }
    // The chip of a shown product in viewport coordinates; empty when it is not shown.
    QRect chipRect(const QString &id) const;
    // As a tap on the product's chip.
    void toggle(const QString &id);
    int contentHeight() const { return m_contentHeight; }
    // Chips painted by the last paint.
    int paintedChips() const { return m_painted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static constexpr int MaxHeight = 320;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Placed
    {
        qsizetype product;
        QRectF box;
    };
    void measure();
    void refilter();
    void relayout();
    qsizetype placedAt(const QPointF &point) const;

    std::shared_ptr<const PricingProducts> m_products;
    IsSelected m_isSelected;
    Toggle m_onToggle;
    QString m_query;
    QList<double> m_textWidths; // by product, for the chips' font
    QList<qsizetype> m_shown;
    QList<Placed> m_placed; // in line order
    int m_layoutWidth = -1;
    int m_contentHeight = 0;
    int m_painted = 0;
    bool m_inResize = false;
};

} // namespace tovu
