#pragma once

#include "office_report_kit.h" // officeCan

// The office home: the signed-in user's personal group and the office's tile groups, filtered by
// role, permissions, access types and the location's capabilities; search, support and lock.

#include "api.h"
#include "api_menu.h"
#include "api_records.h"
#include "column_grid.h"
#include "office_routes.h"
#include "pending_screen_page.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

class QStackedWidget;

namespace tovu {

class MessagesEnvelopeButton;

class BarButton;
class CabinetScreen;

struct OfficeGroupPlan
{
    OfficeGroup group;
    QList<OfficeTile> tiles;
};

// The groups in catalogue order with the tiles of the route table whose gates hold; groups left
// empty are dropped. The personal group always stands first with its three tiles.
QList<OfficeGroupPlan> officeHomePlan(const OfficeHomeInputs &in);

// Where the Orders button leads. The waiters' tables need table service with a table in the
// cached menu feed, or waiter mode.
OfficeOrdersDestination officeOrdersDestination(const OfficeHomeInputs &in, bool menuHasTables);

// The class name of the screen (or cash-register action) a tile opens.
QString officeTileTarget(OfficeTile tile);

// The search filter: a matching group title keeps the whole group, otherwise only matching tiles
// stay; a blank query filters nothing.
QList<TileGroup> filterOfficeGroups(const QList<TileGroup> &groups, const QString &query);

// The store's open cash shift as the cash-register group reads it.
struct OfficeCashShift
{
    std::optional<QString> id;
    std::optional<QDateTime> openedAt; // local time; none when absent or unreadable
    std::optional<QString> managerName;
    QString receiptCashierName; // for the current user
};
// The offline store's open cash shift, with the receipt cashier name for `user`.
OfficeCashShift officeStoreCashShift(const RosterUser &user);

// How far the home has read the user's personal shift.
enum class PersonalShiftRead { notYet, failed, read };
// The personal group's status line: nothing while it is being read, not known when it could not
// be read (no connection), else not open or since when (local time).
QString officePersonalStatus(const QObject *context,
                             const std::optional<QDateTime> &since,
                             PersonalShiftRead read = PersonalShiftRead::read);
// The cash-register group's status line: not open (also without a readable opening time), or
// since when, who opened it and whose name prints as cashier.
QString officeCashRegisterStatus(const QObject *context, const OfficeCashShift &shift);
// The close question's message: the warning, and how many operations are still unsent, or, while
// the queues are not saved on this device, that closing now loses them.
QString officeCloseQuestion(const QObject *context, int unsent, bool savedOnDevice = true);
// The personal inbox tile: "Messages", or "Messages · N" while N are unread.
QString officeMessagesLabel(const QObject *context, int unread);

// Where the home reads what is not its own. Each hook left empty reads the offline store
// (capabilities of the cached menu feed, the open cash shift, the staff messages and their user)
// or, for the personal shift, the personal-shift action.
struct OfficeHomeSource
{
    std::function<std::optional<Capabilities>()> capabilities;
    std::function<OfficeCashShift(const RosterUser &user)> cashShift;
    std::function<int()> unreadMessages;
    std::function<void(const QString &userId)> setMessagesUser;
    std::function<QCoro::Task<std::optional<QDateTime>>(TovuApi api, RosterUser user)>
        personalOpenSince;
};
void setOfficeHomeSource(OfficeHomeSource source);

class CabinetScreen final : public QWidget
{
    Q_OBJECT
public:
    CabinetScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);
    ~CabinetScreen() override;

    const RosterUser &user() const { return m_user; }
    const QString &query() const { return m_query; }
    // The groups as shown now (after the search filter).
    const QList<TileGroup> &shownGroups() const { return m_shown; }
    TileColumnGrid *grid() const { return m_grid; }

    const std::optional<QDateTime> &personalSince() const { return m_personalSince; }
    PersonalShiftRead personalRead() const { return m_personalRead; }
    // Whether the personal shift is open; none until it has been read.
    std::optional<bool> personalOpen() const;
    bool refreshing() const { return m_refreshing; }

    void setQuery(const QString &query);
    void rebuild();
    // Pushes the PIN screen as the re-lock dialog; a user handed back becomes the current user.
    QCoro::Task<> lock();
    // Waits for the store's sync (joining one that runs); the button spins meanwhile.
    QCoro::Task<> refresh();
    // Asks whether the current user's personal shift is open; failures keep what was known.
    QCoro::Task<> loadPersonalStatus();
    // The Orders button: through the cash-shift and personal-shift gates to its destination.
    QCoro::Task<> tapOrders();
    QAbstractButton *ordersButton() const;
    // The Close button and the quit keys: only for a user who may end the program.
    bool mayClose() const { return m_user.has(u"device.exit"); }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    OfficeHomeInputs inputs() const;
    OfficeCashShift cashShift() const;
    QList<TileGroup> buildGroups();
    void openTile(OfficeTile tile, const QString &label);
    void announceMessagesUser();
    void placeHeaderGaps();
    void retranslate();
    void showNow(QWidget *content);
    QCoro::Task<> confirmClose();
    void endProgram();
    void personalReadFailed(const QString &userId);

    TovuApi m_api;
    RosterUser m_user;
    std::optional<QDateTime> m_personalSince;
    PersonalShiftRead m_personalRead = PersonalShiftRead::notYet;
    bool m_refreshing = false;
    QString m_builtQuery; // the search the shown grid was built for
    QString m_query;
    QList<TileGroup> m_shown;
    QStackedWidget *m_refreshButton = nullptr;
    QList<QWidget *> m_headerGaps;
    MessagesEnvelopeButton *m_envelope = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_gridHolder = nullptr;
    QPointer<TileColumnGrid> m_grid;
    QWidget *m_footer = nullptr;
    BarButton *m_orders = nullptr;
    BarButton *m_close = nullptr;
    QWidget *m_support = nullptr;
    QWidget *m_lock = nullptr;
    bool m_closeAsked = false;
    bool m_shownOnce = false;
};

} // namespace tovu
