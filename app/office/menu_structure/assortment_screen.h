#pragma once

// The office editor of the location's assortment: which products of the menu are sold here. The
// menu's categories show their products as ticks; ticks change only the screen until Save sends
// the whole set in one request. Nothing is queued: the assortment is edited online only.

#include "api.h"
#include "api_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;

namespace tovu {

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

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // A category's card, made once per loaded result and shown while it has visible products;
    // its product rows are made when first shown and kept.
    struct Card
    {
        QString id;
        QString name;
        QWidget *panel = nullptr;
        QCheckBox *box = nullptr;
        KitText *summary = nullptr;
        KitText *mark = nullptr;
        QWidget *columns = nullptr;
        QHash<QString, QCheckBox *> rows;
        QList<QCheckBox *> shownRows;
        QStringList shownIds;
        // What the box and the texts were last set to.
        Qt::CheckState tick = Qt::PartiallyChecked;
        QString summaryText;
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
