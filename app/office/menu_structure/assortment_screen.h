#pragma once

// The office editor of the location's assortment: which products of the menu are sold here. The
// menu's categories show their products as ticks; ticks change only the screen until Save sends
// the whole set in one request. Nothing is queued: the assortment is edited online only.

#include "api.h"
#include "api_records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QVBoxLayout;

namespace tovu {

class AssortmentCardHeader;
class BarButton;
class KitButton;
class KitText;
class OfficeFooterBar;
class OfficeSearchField;

class AssortmentState final : public QObject
{
    Q_OBJECT
public:
    AssortmentState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const std::optional<AssortmentResult> &result() const { return m_result; }
    const std::optional<QString> &error() const { return m_error; }
    bool noAccess() const { return m_noAccess; }
    bool saving() const { return m_saving; }
    bool saved() const { return m_saved; }
    bool leaving() const { return m_leaving; }
    bool asking() const { return m_asking; }

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    bool searching() const { return !m_query.trimmed().isEmpty(); }

    // The ticked ids in the order they were ticked (loaded ones first, in the answer's order).
    const QStringList &selection() const { return m_order; }
    bool isSelected(const QString &id) const { return m_selected.contains(id); }
    // Ids ticked and not in the baseline plus ids in the baseline and not ticked.
    qsizetype changes() const { return m_changes; }
    bool canSave() const { return !m_saving && changes() > 0; }

    // The result's categories and products as the screen reads them (by index).
    qsizetype categoryCount() const { return m_categoryIds.size(); }
    const QString &categoryId(qsizetype i) const { return m_categoryIds.at(i); }
    const QString &categoryName(qsizetype i) const { return m_categoryNames.at(i); }
    const QString &productId(qsizetype i) const { return m_productIds.at(i); }
    const QString &productName(qsizetype i) const { return m_productNames.at(i); }
    bool productActive(qsizetype i) const { return m_productActive.at(i); }
    // A category's products in the result's order, filtered by the search.
    const QList<qsizetype> &visibleIn(const QString &categoryId) const;
    QStringList visibleIdsIn(const QString &categoryId) const;
    // The ticked ones among the visible products, and how many are visible.
    std::pair<qsizetype, qsizetype> tickedOf(const QString &categoryId) const;
    Qt::CheckState tick(const QString &categoryId) const;
    // Whether any category has a visible product ("No results" otherwise).
    bool anyVisible() const;

    bool isUnfolded(const QString &categoryId) const;
    // A tap on a card's header; nothing while a search is typed.
    void toggleExpanded(const QString &categoryId);

    QCoro::Task<> load();
    QCoro::Task<> retry();
    // One product ticked or unticked; ignored while saving.
    void toggle(const QString &id);
    // The given products all ticked (true) or unticked; ignored while saving.
    void setCategory(const QStringList &ids, bool value);
    // The category's tick box: ticks its visible products unless they are all ticked.
    void tapCategory(const QString &categoryId);
    QCoro::Task<> save();

    // The back button and every refused attempt to close the screen: asks while there are
    // changes, then the screen closes (closeRequested).
    QCoro::Task<> back(QWidget *context);
    // Whether the system's back may close the screen now without asking.
    bool mayClose() const { return m_leaving || (!m_saving && changes() == 0); }

    // Seams for tests: the leave question and how the store's sync is started.
    using Confirm = std::function<QCoro::Task<bool>(QWidget *context)>;
    void setConfirmLeave(Confirm confirm) { m_confirm = std::move(confirm); }
    void setStartSync(std::function<void()> start) { m_startSync = std::move(start); }

    void take(const AssortmentResult &result);
    // Counts the loaded results: the screen builds its cards once per result.
    quint64 generation() const { return m_generation; }

signals:
    void changed();
    void toast(const QString &message);
    void closeRequested();

private:
    void select(const QStringList &ids);
    void add(const QString &id);
    void drop(const QString &id);
    void forgetTicked(const QString &id);

    TovuApi m_api;
    RosterUser m_user;
    std::optional<AssortmentResult> m_result;
    std::optional<QString> m_error;
    bool m_noAccess = false;
    bool m_saving = false;
    bool m_saved = false;
    bool m_leaving = false;
    bool m_asking = false;
    QString m_query;
    QString m_folded;
    QSet<QString> m_expanded;

    QStringList m_order;
    QSet<QString> m_selected;
    QSet<QString> m_baseline;

    QStringList m_categoryIds;
    QStringList m_categoryNames;
    QStringList m_productIds;
    QStringList m_productNames;
    QList<bool> m_productActive;
    QList<QStringList> m_productFolded;
    QHash<QString, QList<qsizetype>> m_byCategory;
    // The visible products per category for the search in hand, filled as asked.
    mutable QHash<QString, QList<qsizetype>> m_visible;
    // How many of those are ticked, per category; a tick forgets only its own category's count.
    mutable QHash<QString, qsizetype> m_ticked;
    // The categories each product id is listed in.
    QHash<QString, QStringList> m_categoryOf;
    // Kept as ticks come and go: ids in the selection and not in the baseline and the reverse.
    qsizetype m_changes = 0;

    quint64 m_generation = 0;
    Confirm m_confirm;
    std::function<void()> m_startSync;
};

// The products a category card lists now (its visible ones, in the result's order) with their
// ticks, read from the state: the card paints its rows from it and assistive technology reads
// each row's name and tick.
class AssortmentProductModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    // A product the menu marks inactive: its name is painted grey.
    static constexpr int InactiveRole = Qt::UserRole + 1;
    static constexpr int IdRole = Qt::UserRole + 2;

    // `onToggle` ticks or unticks a product id in the state and shows the outcome.
    AssortmentProductModel(const AssortmentState *state,
                           std::function<void(const QString &id)> onToggle,
                           QObject *parent = nullptr);

    // The rows as indices into the state's products; another list resets the views.
    void setProducts(const QList<qsizetype> &products);
    // The ticks or the saving flag may have changed: the views paint every row again.
    void ticksChanged();
    // The row listing the product, or -1.
    int rowOf(const QString &productId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Qt::CheckStateRole ticks or unticks the row's product; refused while saving.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    const AssortmentState *m_state;
    std::function<void(const QString &id)> m_onToggle;
    QList<qsizetype> m_products;
};

// A card's product rows, painted: a tick box on the leading side of each name, in one column or
// in two once the card is wider than 600 px. A tap or Space on a row ticks or unticks it; the
// arrows move between rows.
class AssortmentProductsView final : public QListView
{
    Q_OBJECT
public:
    // The card's inset of the rows from its leading edge, under the category's own box.
    static constexpr int Indent = 36;

    explicit AssortmentProductsView(AssortmentProductModel *model, QWidget *parent = nullptr);

    AssortmentProductModel *productModel() const { return m_model; }
    int columns() const { return m_columns; }
    // One row's cell in the grid, the gaps under and beside it included.
    QSize cellSize() const;
    // Where the row is painted, in the view's coordinates; empty when it is not listed.
    QRect rowRect(int row) const;
    // The current row is ringed only once the keyboard moved to or in the list.
    bool ringsCurrent() const { return m_keyboard; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    // Columns and grid for the width in hand, and the height of all rows: the list is as tall as
    // its rows (a fixed height, not one for each width, keeps the cards' layout cheap).
    void arrange();

    AssortmentProductModel *m_model;
    int m_columns = 1;
    bool m_keyboard = false;
};

class AssortmentScreen final : public QWidget
{
    Q_OBJECT
public:
    AssortmentScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    AssortmentState *state() const { return m_state; }
    KitButton *saveButton() const { return m_save; }
    OfficeFooterBar *footer() const { return m_footer; }
    OfficeSearchField *searchField() const { return m_search; }
    KitText *counter() const { return m_count; }
    KitText *unsavedText() const { return m_unsaved; }
    // A category card's summary line as shown now.
    QString summary(const QString &categoryId) const;
    // The painted list and row of a product as shown now; none while its card is folded or
    // hidden.
    std::optional<std::pair<AssortmentProductsView *, int>> shownProduct(const QString &id) const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A category's card, made once per loaded result and shown while it has visible products;
    // its painted product list is made when it first unfolds and kept.
    struct Card
    {
        QString id;
        QString name;
        QWidget *panel = nullptr;
        QCheckBox *box = nullptr;
        AssortmentCardHeader *header = nullptr;
        QVBoxLayout *layout = nullptr;
        AssortmentProductModel *model = nullptr;
        AssortmentProductsView *products = nullptr;
        // What the box, the texts and the rows were last set to.
        Qt::CheckState tick = Qt::PartiallyChecked;
        QString summaryText;
        bool enabled = true;
        bool unfolded = false;
    };

    void rebuild();
    void scheduleRebuild();
    // Shows the cards and the rows the search and the unfolding leave.
    void arrangeCards();
    void refresh();
    void relabel();
    void runAction(std::function<QCoro::Task<>()> action);
    Card makeCard(qsizetype index);
    QString summaryText(const QString &categoryId, bool withPrefix) const;

    AssortmentState *m_state;
    KitText *m_title = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_content = nullptr;
    OfficeFooterBar *m_footer = nullptr;
    QWidget *m_counter = nullptr;
    KitText *m_count = nullptr;
    KitText *m_unsaved = nullptr;
    KitButton *m_save = nullptr;
    OfficeSearchField *m_search = nullptr;
    KitText *m_hint = nullptr;
    KitText *m_noResults = nullptr;
    QList<Card> m_cards;
    // What the body was built for: another kind of body, or another loaded result, builds it
    // anew; a search or a fold only arranges the cards.
    QString m_shape;
    quint64 m_builtGeneration = 0;
    QString m_language;
    bool m_started = false;
    bool m_pending = false;
};

} // namespace tovu
