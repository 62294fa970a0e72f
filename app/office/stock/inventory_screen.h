#pragma once

// The office list of the location's stock counts and the way into them: it starts a count or
// resumes the one in progress, and opens any listed count in its sheet. The server keeps the
// counts; this screen lists them and asks the server to start or resume one.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>

namespace tovu {

struct InventoryL;

// "Started by {name}", and " from {date}" when `startedAt` reads as a moment (its spaces
// no-break, so that date and time never wrap apart).
QString inventoryRowTitle(const boost::json::object &row, const InventoryL &t);
// "{counted} of {total} counted", the numbers as the server sent them.
QString inventoryRowProgress(const boost::json::object &row, const InventoryL &t);
// Whether a listed count is in progress.
bool inventoryRowOpen(const boost::json::object &row);
// The bar button: "Resume stock count" while a listed count is open, else "Start a stock count".
QString inventoryButtonLabel(const QList<boost::json::object> &rows, const InventoryL &t);

class InventoryState final : public QObject
{
    Q_OBJECT
public:
    InventoryState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &title() const { return m_title; }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"stock.manage"); }
    bool busy() const { return m_busy; }

    void attach(OfficeListState *list) { m_list = list; }
    OfficeListState *list() const { return m_list; }

    // Opens a count's sheet and waits until it closes.
    using OpenSheet = std::function<QCoro::Task<void>(QWidget *context, QString id)>;
    void setOpenSheet(OpenSheet open) { m_openSheet = std::move(open); }

    QCoro::Task<boost::json::array> load();
    // The server answers the open count's id, or a new one's; its sheet opens, then the list
    // loads again. A refusal is a toast and nothing opens.
    QCoro::Task<void> startOrResume(QWidget *context);
    // A listed count: an open one is resumed, any other opened by its id.
    QCoro::Task<void> openRow(QWidget *context, boost::json::object row);

signals:
    void busyChanged();
    void failed(const QString &message);

private:
    QCoro::Task<void> openSheet(QWidget *context, QString id);
    void setBusy(bool busy);

    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    QPointer<OfficeListState> m_list;
    OpenSheet m_openSheet;
    bool m_busy = false;
};

OfficeListDeclaration inventoryDeclaration(InventoryState *state);

class InventoryScreen final : public QWidget
{
    Q_OBJECT
public:
    InventoryScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    InventoryState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // "Start a stock count" / "Resume stock count".
    BarButton *startButton() const;

private:
    void refreshFooter();

    InventoryState *m_state;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
