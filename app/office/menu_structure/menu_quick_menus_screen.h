#pragma once

// The office editor of the location's quick menus: named tabs of hand-picked products that the
// till shows beside its categories. A quick menu is created, renamed, moved, deleted and filled by
// tapping products; every change goes to the server at once and its answer (all quick menus) is
// what the screen shows next. Nothing is queued: quick menus are edited online only.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tovu {

class BarButton;
class KitText;

// A quick-menu row's members read leniently: an absent or mistyped member is empty, and only the
// texts of `productIds` count.
QString quickMenuId(const boost::json::object &row);
QString quickMenuName(const boost::json::object &row);
QStringList quickMenuProducts(const boost::json::object &row);
// The product list after a tap on `productId`: every entry of it gone when held, else it appended.
QStringList quickMenuToggled(const QStringList &held, const QString &productId);
// The rows a cached feed gives before the server answers, names in their "ru" text.
QList<boost::json::object> quickMenuRowsFromMenu(const Menu &menu);

struct QuickMenuChip
{
    QString id;
    QString label;
};

// The products a top-level category still offers to the open quick menu.
struct QuickMenuOffer
{
    QString categoryId;
    QString label;
    QList<QuickMenuChip> products;
};

// A wrap of chips painted by one widget (many products stay cheap to filter): a quick menu's
// chosen products or the ones a category offers. A tap on a chip reports its id.
class QuickMenuChipsView final : public QWidget
{
    Q_OBJECT
public:
    explicit QuickMenuChipsView(bool selected, QWidget *parent = nullptr);

    void setChips(QList<QuickMenuChip> chips);
    const QList<QuickMenuChip> &chips() const { return m_chips; }
    // Where a chip is now (empty when it is not shown).
    QRect chipRect(const QString &id) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The chips' boxes in a wrap of `width`, from the leading edge.
    QList<QRectF> place(int width) const;
    QRectF shown(const QRectF &box) const;
    void measure();

    bool m_selected;
    QList<QuickMenuChip> m_chips;
    QList<double> m_textWidths;
    QHash<QString, double> m_measured;
    double m_chipHeight = 36;
    QList<QRectF> m_boxes;
};

class MenuQuickMenusState final : public QObject
{
    Q_OBJECT
public:
    // Seeds the rows and the products to pick from from the store's cached feed.
    MenuQuickMenusState(TovuApi api, RosterUser user, QObject *parent = nullptr);
    // The rows and the products to pick from as a cached feed gives them.
    void seed(const Menu &menu);

    const std::optional<QList<boost::json::object>> &rows() const { return m_rows; }
    const std::optional<QString> &error() const { return m_error; }
    bool noAccess() const { return m_noAccess; }
    bool busy() const { return m_busy; }
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const std::optional<QString> &openId() const { return m_openId; }
    // A tap on a row's name: it opens, or closes when it is the open one; the search empties.
    void toggleOpen(const QString &id);
    std::optional<boost::json::object> openRow() const;

    // The open quick menu's chips in its order: the cached product's "ru" name, else the id.
    QList<QuickMenuChip> selectedChips() const;
    // Top-level categories in feed order with their products not held yet that match the search;
    // a category left with none is left out. Products of subgroups are never offered.
    QList<QuickMenuOffer> offers() const;

    // The first load (no sync after it); no request without the menu permission.
    QCoro::Task<> load();
    QCoro::Task<> retry();

    // Every change but the product toggle: busy at once, the answer replaces the rows, then (with
    // `sync`) the store's sync starts. A failure is the error view while no rows are shown, else a
    // toast. Answers apply in the order their requests started: an older one is dropped.
    using Request = std::function<QCoro::Task<boost::json::array>()>;
    QCoro::Task<> run(Request request, bool sync = true);

    // The name dialog for a new quick menu (none) or a rename; a blank answer sends nothing.
    QCoro::Task<> addOrRename(QWidget *context, std::optional<boost::json::object> row);
    QCoro::Task<> submitName(std::optional<boost::json::object> row, QString name);
    // The row at `index` one place up (-1) or down (+1); the new order shows at once.
    void move(int index, int step);
    // After the confirmation, the row is deleted on the server.
    QCoro::Task<> remove(QWidget *context, boost::json::object row);
    // Adds or removes a product of a quick menu at once, outside the runner; a failure puts the
    // list back unless a later toggle of the same quick menu or a later answer came meanwhile.
    QCoro::Task<> toggleProduct(QString rowId, QString productId);

    // Replaces the rows with an answer's.
    void take(const boost::json::array &rows);

    // Seams for tests: the name dialog, the delete question and how the store's sync is started.
    using AskName = std::function<QCoro::Task<std::optional<QString>>(
        QWidget *context, QString title, QString initial)>;
    void setAskName(AskName ask) { m_askName = std::move(ask); }
    using Confirm = std::function<QCoro::Task<bool>(QWidget *context, QString name)>;
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    void setStartSync(std::function<void()> start) { m_startSync = std::move(start); }

signals:
    void changed();
    // The search text alone: only the offered products change.
    void queryChanged();
    void toast(const QString &message);

private:
    void setBusy(bool busy);
    void launch(Request request);
    QCoro::Task<std::optional<QString>> askName(QWidget *context, QString title, QString initial);
    QCoro::Task<bool> confirmDelete(QWidget *context, QString name);
    QString productLabel(const QString &id) const;
    // Whether an answer of the request numbered `ticket` may still replace the rows.
    bool current(quint64 ticket) const { return ticket > m_applied; }

    TovuApi m_api;
    RosterUser m_user;
    std::optional<QList<boost::json::object>> m_rows;
    std::optional<QString> m_error;
    bool m_noAccess = false;
    bool m_busy = false;
    QString m_query;
    std::optional<QString> m_openId;

    // The cached feed's catalogue, labelled and folded once for the search.
    struct Product
    {
        QString id;
        qsizetype top = -1; // its top-level category in m_topCategories, -1 for a subgroup's
        QString label;
        QStringList folded;
    };
    QList<Product> m_products;
    QHash<QString, qsizetype> m_productAt;
    QList<std::pair<QString, QString>> m_topCategories; // (id, label) in feed order

    quint64 m_issued = 0;
    quint64 m_applied = 0;
    QHash<QString, quint64> m_lastToggle;

    AskName m_askName;
    Confirm m_confirm;
    std::function<void()> m_startSync;
};

class MenuQuickMenusScreen final : public QWidget
{
    Q_OBJECT
public:
    // Starts loading when first shown.
    MenuQuickMenusScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    MenuQuickMenusState *state() const { return m_state; }
    BarButton *addButton() const { return m_add; }
    QWidget *body() const { return m_body; }
    QCoro::Task<> showHelp();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();
    void relabel();
    void runAction(std::function<QCoro::Task<>()> action);
    QWidget *rowWidget(const boost::json::object &row, int index, int count);
    QWidget *editor(const boost::json::object &row);
    void fillOffers();

    MenuQuickMenusState *m_state;
    KitText *m_title = nullptr;
    QWidget *m_helpButton = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_content = nullptr;
    BarButton *m_add = nullptr;
    // The open editor's offered categories, refilled alone on a keystroke.
    QWidget *m_offers = nullptr;
    struct OfferGroup
    {
        QWidget *box = nullptr;
        QuickMenuChipsView *chips = nullptr;
    };
    QHash<QString, OfferGroup> m_offerGroups;
    QString m_language;
    bool m_started = false;
    bool m_pending = false;
};

} // namespace tovu
