#pragma once

// The stop list: every product of the cached menu by category, with a switch that takes it off
// sale or puts it back. A change shows in the cached menu at once (the till's board follows it)
// and is sent to the server straight away; a refusal or a lost connection takes it back. Nothing
// is queued: the stop list is changed online only.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

namespace tovu {

class ContentSlot;
class KitText;
class OfficeSearchField;
class StopListView;
struct ToolsL;

// A line of the stop list as shown: a section heading or a product's row.
struct StopListLine
{
    enum class Kind { Heading, Product };
    Kind kind = Kind::Product;
    QString text;     // the heading, or the product's label
    int product = -1; // the product's index in the menu's products
    bool stopped = false;

    bool operator==(const StopListLine &) const = default;
};

// The products' names folded for the search, every language of each name, in the menu's order.
QList<QStringList> stopListFoldedNames(const Menu &menu);

// The lines for the menu and the search text: with no search text, the stop-listed products
// first under their count; then each category's products, a category without any left out. A
// product of no known category shows only among the stop-listed ones. `folded` is
// stopListFoldedNames of the menu (read only when there is a search text).
QList<StopListLine> stopListLines(const Menu &menu,
                                  const QList<QStringList> &folded,
                                  const QString &query,
                                  QStringView language,
                                  const ToolsL &t);

class StopListState;

// The lines as a list model, for the painted view and for assistive technology: a line's text,
// what it is, whether it is stop-listed and whether its change runs.
class StopListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, StoppedRole, BusyRole, ProductIdRole };

    explicit StopListModel(StopListState *state);

    const StopListLine &line(int row) const;
    // The product of a row; empty for a heading.
    QString productId(int row) const;
    bool busy(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class StopListState;
    StopListState *m_state;
};

class StopListState final : public QObject
{
    Q_OBJECT
public:
    enum class Body { NoMenu, Lines, NothingFound };

    StopListState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }

    // Reads the store's menu again (the store's notifications do this by themselves).
    void refresh();
    void setLanguage(const QString &code);
    const QString &language() const { return m_language; }
    void setQuery(const QString &query);
    const QString &query() const { return m_query; }

    Body body() const;
    const QList<StopListLine> &lines() const { return m_lines; }
    StopListModel *model() const { return m_model; }
    bool busy(const QString &productId) const { return m_busyIds.contains(productId); }
    // The product at a line (none for a heading).
    QString productId(const StopListLine &line) const;

    // Stop-lists the product (`stop`) or puts it back on sale. A product whose change runs takes
    // no other turn. Completes when the change is settled; its toast is told by toast().
    QCoro::Task<void> toggle(QString productId, bool stop);

signals:
    void changed();
    void toast(const QString &message, bool error);

private:
    void rebuildLines();
    void setBusy(const QString &productId, bool busy);

    StopListModel *m_model;
    TovuApi m_api;
    RosterUser m_user;
    QString m_language = QStringLiteral("ru");
    QString m_query;
    QSet<QString> m_busyIds;
    QList<StopListLine> m_lines;
    // The folded names of the products they were made for; made on the first search.
    QList<QStringList> m_folded;
    QList<MenuProduct> m_foldedFor;
    bool m_foldedMade = false;
};

class StopListScreen final : public QWidget
{
    Q_OBJECT
public:
    StopListScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    StopListState *state() const { return m_state; }
    StopListView *view() const { return m_view; }
    OfficeSearchField *searchField() const { return m_search; }
    // The centred notice shown instead of the lines; hidden while lines show.
    KitText *message() const { return m_message; }

protected:
    void changeEvent(QEvent *event) override;
    // Made before it joins its page's language scope: the texts are read again when first shown.
    void showEvent(QShowEvent *event) override;

private:
    void retext();
    void follow();

    StopListState *m_state;
    ContentSlot *m_bar = nullptr;
    ContentSlot *m_searchSlot = nullptr;
    OfficeSearchField *m_search = nullptr;
    StopListView *m_view = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_notice = nullptr;
    KitText *m_message = nullptr;
    QWidget *m_noticeIcon = nullptr;
    QString m_textsLanguage;
};

} // namespace tovu
