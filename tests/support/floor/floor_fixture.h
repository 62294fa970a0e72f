#pragma once

// The floor's test pieces: tables and objects built in a line, a busy sample hall with every table
// state, a booking and every decor style, and a fresh offline store holding a menu feed and a table
// summary (for the table picker).

#include "api_menu.h"
#include "api_records.h"
#include "fake_printer.h"
#include "floor_table_actions.h"
#include "floor_tables_screen.h"
#include "offline/offline_fixture.h"
#include "platform_plugins.h"
#include "standin_server.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

#include <boost/json.hpp>

#include <optional>
#include <string_view>

namespace tovu::test {

class FakeTcpPrinter;

struct TablePlace
{
    const char *id;
    qint64 x, y, w = 90, h = 90;
    qint64 rotation = 0;
    bool round = false;
    qint64 seats = 4;
    const char *zone = nullptr;
};
// UTF-8 texts as a list.
QStringList strs(const std::vector<const char *> &texts);

MenuTable floorTable(const TablePlace &place);
MenuTable unplacedTable(const char *id, const char *zone = nullptr);

struct ObjectPlace
{
    const char *kind;
    const char *color; // null: none
    const char *label; // null: none
    qint64 x, y, w, h;
    qint64 rotation = 0;
    const char *zone = nullptr;
};
FloorObject floorObject(const ObjectPlace &place);

boost::json::object summaryRow(std::string_view json);
TableReservation booking(const char *tableId,
                         const QDateTime &startsAt,
                         const char *kind = "table");

// A busy hall: every table state (one of each), a free table with a booking, rotated and round
// tables, and one decor object of every style.
struct BusyHall
{
    QList<MenuTable> tables;
    QList<FloorObject> objects;
    QHash<QString, boost::json::object> rows;
    QHash<QString, TableReservation> reservations;
    QDateTime now;
    QString userId = QStringLiteral("u-me");
};
BusyHall busyHall();

// The pixels of `area` near `color` (pixelsNear over a rectangle of the plan's fractions); none
// for an empty area.
int colourPixels(const QImage &image, QRgb color, const QRectF &area, int tolerance = 12);
// Distinct colours seen on a coarse grid: a blank picture has one or two.
int distinctColours(const QImage &image);

// The tables screen's dialogs from a script: each dialog takes the next answer of its queue (none
// when the queue is empty, as a dismissed dialog) and records what it was asked.
struct ScriptedTableDialogs
{
    struct NumberAsk
    {
        QString title;
        std::optional<qint64> initial;
        qint64 min = 0;
        qint64 max = 0;
    };
    std::deque<std::optional<QString>> options;
    std::deque<std::optional<qint64>> numbers;
    std::deque<bool> confirms;
    std::deque<std::optional<PaymentResult>> payments;
    QList<std::pair<QString, QList<TillOption>>> optionAsks;
    QList<NumberAsk> numberAsks;
    QList<TableQuestion> questions;
    QList<std::pair<QString, qint64>> paymentAsks;
    QList<bool> paymentExtras; // whether each payment offered the service charge and tips
    QList<TillScreenArgs> tills;
    QList<TablePreview> previews;
    // How often the print button of each preview is pressed (none left: not at all); each press's
    // outcome: "printed" or the printer's message.
    std::deque<int> printPresses;
    QStringList printOutcomes;
    QList<std::pair<QString, bool>> toasts;
    int busyRuns = 0;

    // The option labels of the n-th picker.
    QStringList optionLabels(qsizetype n) const;
    QStringList toastTexts() const;
};
// A context whose every dialog is answered from `script` (kept alive by the context).
TableActionContext scriptedContext(const std::shared_ptr<ScriptedTableDialogs> &script);

// A table's paper against the stand-in. The body of an order on `tableId` with plov in the first
// course and two samsa held for the second (63 000 in all).
boost::json::object orderWithASecondCourse(const QString &locationId, const char *tableId);
// Points the stand-in menu's kitchen stations at the three loopback printers, without spares.
void stationsPrintTo(boost::json::object &menu,
                     const FakeTcpPrinter &hot,
                     const FakeTcpPrinter &cold,
                     const FakeTcpPrinter &bar);
// Starts the kitchen's three station printers and the device's receipt printer on loopback and
// points the stand-in menu's stations and the device's printer preferences at them.
void printersOnLoopback(boost::json::object &menu,
                        PreferenceStore &preferences,
                        FakeTcpPrinter &hot,
                        FakeTcpPrinter &cold,
                        FakeTcpPrinter &bar,
                        FakeTcpPrinter &receipt);
// The documents the printer received, as text lines.
QString printedText(const FakeTcpPrinter &printer);

class FloorStoreFixture : public OfflineFixture
{
protected:
    static inline const QString Loc = QStringLiteral("loc-1");
    // Starts the store on the feed and the summary as the device keeps them.
    void holdFloor(std::string_view feed, std::optional<std::string_view> summary = std::nullopt);
};

// The tables screen of the sample waiter against the in-process stand-in, its dialogs scripted and
// the receipt printer on loopback.
class FloorServerFixture : public FloorStoreFixture
{
protected:
    void TearDown() override;
    // Serves the stand-in, starts the store on its menu (`beforeFeed` may change the menu first)
    // and shows the screen to the waiter with `permissions`.
    void startFloor(const QStringList &permissions, const std::function<void()> &beforeFeed = {});

    standin::StandinServer server;
    FakeTcpPrinter receipt;
    std::shared_ptr<ScriptedTableDialogs> script = std::make_shared<ScriptedTableDialogs>();
    std::unique_ptr<TablesState> state;
};

} // namespace tovu::test
