/*
 * Plays a café's day by pressing the program's own controls, then reads the results from the
 * printed documents, the server's state and the offline outbox. A day starts with firstStart, goes
 * through openTill, tapProduct and payAtTill, and ends with leaveTill or lock. Screens change
 * asynchronously, so steps wait for the expected state instead of assuming it. The void steps stop
 * with ASSERT; those returning a value cannot, so they record an EXPECT failure and hand back
 * null, nothing, zero or an empty string, which the caller has to check.
 */
#include "startup/cafe_day.h"

#include "floor/floor_fixture.h"

#include "chip.h"
#include "escpos_text.h"
#include "kit_modal.h"
#include "money_rules.h"
#include "option_picker.h"
#include "till_bottom_bar.h"
#include "till_dialogs.h"
#include "till_payment.h"
#include "till_product_board.h"
#include "tovu_toast.h"

#include <QApplication>
#include <QScrollBar>

namespace tovu::test {

QList<QStringList> printedDocuments(const FakeTcpPrinter &printer)
{
    QList<QStringList> out;
    for (const QByteArray &doc : printer.documents())
        out << standin::escposToText(doc);
    return out;
}

// Counts documents, not lines: a receipt that holds the text twice still counts once.
int documentsHolding(const FakeTcpPrinter &printer, const QString &text)
{
    int n = 0;
    for (const QStringList &doc : printedDocuments(printer))
        if (!linesHolding(doc, text).isEmpty())
            ++n;
    return n;
}

// A case-sensitive search for part of a line; the matching lines come back whole and in printed
// order.
QStringList linesHolding(const QStringList &document, const QString &text)
{
    QStringList out;
    for (const QString &line : document)
        if (line.contains(text))
            out << line;
    return out;
}

void CafeDay::SetUp()
{
    // The base fixture goes first, because the printer addresses are then written into its
    // server's menu and its preferences.
    WaiterTablesFlow::SetUp();
    printersOnLoopback(server.menu(), *plugins.preferences, hot, cold, bar, receipt);
}

qint64 CafeDay::withService(qint64 base)
{
    return base + serviceCharge(base, 10);
}

void CafeDay::signIn(const char *pin, const char *name)
{
    ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s)) << "the lock screen";
    typePin(str(pin));
    ASSERT_TRUE(waitUntil([&] { return landedAs(str(name)); }, 20s))
        << name << " signs in with " << pin << ": " << pinStatus().toStdString();
}

// A failed ASSERT leaves only the function it stands in. The wrappers end this one as well, so no
// PIN is typed into a program that was never paired.
void CafeDay::firstStart(const char *pin, const char *name)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    ASSERT_NO_FATAL_FAILURE(signIn(pin, name));
}

void CafeDay::lock()
{
    QWidget *button = nullptr;
    // The till hands out its lock button itself; on other pages it is looked up by object name.
    if (auto *till = qobject_cast<TillScreen *>(top()))
        button = till->lockButton();
    else
        button = find<QWidget>("cabinetLock");
    ASSERT_NE(button, nullptr) << "a lock button on " << top()->objectName().toStdString();
    press(button);
    ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s));
}

void CafeDay::openTile(const QString &label)
{
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr) << "on the office home";
    home->rebuild();
    const GroupTile *tile = nullptr;
    QStringList shown;
    for (const TileGroup &g : home->shownGroups())
        for (const GroupTile &t : g.tiles) {
            // The search does not stop at a match, so a failure message can list all the labels.
            // Should a label occur twice, the last tile is the one tapped.
            shown << t.label;
            if (t.label == label)
                tile = &t;
        }
    ASSERT_NE(tile, nullptr) << label.toStdString() << " among " << shown.join(u'|').toStdString();
    tile->onTap();
}

TillScreen *CafeDay::openTill()
{
    auto *home = qobject_cast<CabinetScreen *>(top());
    EXPECT_NE(home, nullptr) << "on the office home";
    if (!home)
        return nullptr;
    // Waited for rather than read once, as the button may appear after the home page does.
    EXPECT_TRUE(waitUntil([&] { return home->ordersButton() != nullptr; }, 20s))
        << "the office home offers Orders";
    if (!home->ordersButton())
        return nullptr;
    press(home->ordersButton());
    // The questions on the way, in whichever order they come: the opening cash, the clock-in.
    for (int step = 0; step < 4; ++step) {
        // Each round waits for the till, the number pad or a confirmation. Four rounds cover both
        // questions in either order and the round that finds the till, with one to spare.
        const bool moved = waitUntil(
            [&] {
                // The till counts as reached only with no modal on it, since a question can lie
                // over it.
                return (qobject_cast<TillScreen *>(top()) && !topModal()) || inModal<NumberPad>()
                       || inModal<QWidget>(str("tovuConfirmOk"));
            },
            20s);
        if (!moved)
            break;
        if (NumberPad *pad = inModal<NumberPad>()) {
            // Types 500000 as the opening cash.
            for (const char *key : {"5", "0", "0", "0", "0", "0"})
                press(pad->keypad()->keyButton(str(key)));
            press(pad->doneButton());
            // Without this wait the next round could find the same pad still closing and type into
            // it again.
            waitUntil([&] { return inModal<NumberPad>() == nullptr; }, 20s);
        } else if (QWidget *ok = inModal<QWidget>(str("tovuConfirmOk"))) {
            press(ok);
            // Waits for this button to go, not for all confirmations to end: a second question may
            // take its place at once, and the next round answers it.
            waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")) != ok; }, 20s);
        } else {
            break;
        }
    }
    auto *till = qobject_cast<TillScreen *>(top());
    EXPECT_NE(till, nullptr) << "the till opens from the office home of "
                             << home->user().name.toStdString()
                             << "; shown instead: " << shownNow().toStdString();
    if (!till)
        return nullptr;
    EXPECT_TRUE(
        waitUntil([till] { return till->board() && !till->board()->grid()->tiles().empty(); }, 20s))
        << "the board shows products";
    return till;
}

// Success is judged by the order's total going up, so the product needs a price above zero and
// must go onto the order from a single tap.
void CafeDay::tapProduct(TillScreen *till, const char *id, const char *group)
{
    ASSERT_NE(till->board(), nullptr);
    till->state().chooseCategory(str(group));
    TillProductGrid &grid = *till->board()->grid();
    // Looked up afresh on each call, because choosing the category can change the tiles and their
    // positions.
    const auto index = [&] {
        int i = 0;
        for (const TillProductGrid::Tile &t : grid.tiles()) {
            if (t.product.id == QLatin1String(id))
                return i;
            ++i;
        }
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return index() >= 0 && grid.isVisible(); }, 5s)) << id;
    QRectF r = grid.tileRect(index());
    // The tile's rectangle is relative to the visible area, so adding its top to the scroll value
    // brings it to the upper edge: at scroll 100 with top 300 the bar goes to 400. The bar may
    // stop short at its limit, so the rectangle is read again before the click.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->value() + int(r.top()));
    r = grid.tileRect(index());
    const qint64 before = till->state().active().total();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center().toPoint());
    QApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return till->state().active().total() > before; }, 5s))
        << id << " on the order";
}

void CafeDay::runBarCommand(TillScreen *till, const char *id)
{
    auto *row = qobject_cast<TillBottomBarView *>(till->bottomBar());
    ASSERT_NE(row, nullptr);
    if (BarButton *button = row->rowButton(str(id)); button && button->isVisible()) {
        press(button);
        return;
    }
    // Behind More on a narrow bar: the same command the More list runs.
    for (const BarCommand &c : row->commands())
        if (c.id == QLatin1String(id)) {
            // A command without an action is a disabled one; the test fails here instead of
            // calling an empty function.
            ASSERT_TRUE(c.action) << id << " is enabled";
            c.action();
            QApplication::processEvents();
            return;
        }
    FAIL() << "no command " << id << " on the bar";
}

std::optional<TillSale> CafeDay::payAtTill(TillScreen *till)
{
    TillSale sale;
    // The identifier and the total are taken before paying, because afterwards the till's active
    // order is a fresh, empty one.
    sale.clientUuid = till->state().active().clientUuid;
    sale.base = till->state().active().total();
    auto *row = qobject_cast<TillBottomBarView *>(till->bottomBar());
    EXPECT_NE(row, nullptr);
    if (!row)
        return std::nullopt;
    // The till takes one command at a time: the pay button waits for the one before.
    EXPECT_TRUE(waitUntil([till] { return !till->state().busy(); }, 20s)) << "the till is free";
    press(row->payButton());
    sale.charged = payExactlyInCash();
    // Zero means that the payment dialog never came, so it is treated as no sale.
    if (!sale.charged)
        return std::nullopt;
    EXPECT_TRUE(waitUntil([till] { return till->state().active().isEmpty(); }, 20s))
        << "a fresh order after the payment";
    // The sale's work ends with its receipt sent to the printer.
    EXPECT_TRUE(waitUntil([till] { return !till->state().busy(); }, 20s)) << "the sale's work ends";
    return sale;
}

qint64 CafeDay::payExactlyInCash()
{
    EXPECT_TRUE(waitUntil([&] { return inModal<PaymentPanel>() != nullptr; }, 20s))
        << "the payment dialog; shown instead: " << shownNow().toStdString();
    PaymentPanel *panel = inModal<PaymentPanel>();
    if (!panel)
        return 0;
    panel->chooseMethod(str("cash"));
    QApplication::processEvents();
    // Read after the method is chosen and the events have run, and before the button presses
    // below, which close the panel.
    const qint64 charge = panel->state().charge();
    // The first cash button is taken as the exact sum. If the panel has none, the payment is
    // confirmed directly.
    if (QAbstractButton *exact = panel->cashButton(0))
        press(exact);
    press(panel->primary());
    EXPECT_TRUE(waitUntil([&] { return inModal<PaymentPanel>() == nullptr; }, 20s))
        << "the payment dialog closes once paid";
    return charge;
}

void CafeDay::leaveTill(TillScreen *till)
{
    auto *row = qobject_cast<TillBottomBarView *>(till->bottomBar());
    ASSERT_NE(row, nullptr);
    // Leaving may delete the till, so it is watched through a guarded pointer; the waits below
    // accept a deleted screen as one that was left.
    QPointer<TillScreen> shown(till);
    QMetaObject::invokeMethod(row, &TillBottomBarView::backRequested);
    // Either the page changes at once or a question appears first; the confirmation is pressed
    // only in the second case.
    ASSERT_TRUE(waitUntil([&] { return top() != shown.data() || topModal(); }, 20s));
    if (QWidget *ok = inModal<QWidget>(str("tovuConfirmOk")))
        press(ok);
    ASSERT_TRUE(waitUntil([&] { return shown.isNull() || top() != shown.data(); }, 20s));
}

// The till may close by itself after a payment or stay open with an empty order. The first wait
// settles which, and leaveTill runs only if the till is still on top. The final check compares
// pointers: it must be the same tables screen as before, not a new one.
void CafeDay::backToTables(TillScreen *till, TablesScreen *tables)
{
    QPointer<TillScreen> shown(till);
    ASSERT_TRUE(waitUntil(
        [&] {
            return qobject_cast<TablesScreen *>(top()) != nullptr || shown.isNull()
                   || shown->state().active().isEmpty();
        },
        20s));
    if (shown && top() == shown.data()) {
        ASSERT_NO_FATAL_FAILURE(leaveTill(shown.data()));
    }
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TablesScreen *>(top()) == tables; }, 20s));
}

// Text for failure messages: the page, the modal over it and the current toast, each left out when
// absent.
QString CafeDay::shownNow() const
{
    QStringList out;
    if (QWidget *page = top())
        out << QString::fromLatin1(page->metaObject()->className()) + u' ' + page->objectName();
    if (QWidget *modal = topModal())
        out << str("modal ") + QString::fromLatin1(modal->metaObject()->className()) + u' '
                   + modal->objectName();
    if (ToastHost *host = top() ? ToastHost::of(top()) : nullptr; host && host->current())
        out << str("toast ") + host->current()->message();
    return out.join(str(", "));
}

QString CafeDay::pick(const QString &labelStart)
{
    Chip *chosen = nullptr;
    QStringList offered;
    const bool found = waitUntil(
        [&] {
            // Cleared on every poll, because the picker may have rebuilt its chips since the last
            // one and an old pointer would no longer be valid. Among several matches the first
            // chip wins.
            chosen = nullptr;
            offered.clear();
            if (OptionPicker *picker = inModal<OptionPicker>())
                for (Chip *chip : picker->chips()) {
                    offered << chip->label();
                    if (!chosen && chip->label().startsWith(labelStart))
                        chosen = chip;
                }
            return chosen != nullptr;
        },
        20s);
    EXPECT_TRUE(found) << labelStart.toStdString() << " among " << offered.join(u'|').toStdString();
    if (!chosen)
        return {};
    // Copied before the press, which may close the picker and delete the chip.
    const QString label = chosen->label();
    press(chosen);
    return label;
}

void CafeDay::confirm()
{
    ASSERT_TRUE(waitUntil([&] { return inModal<QWidget>(str("tovuConfirmOk")) != nullptr; }, 20s))
        << "a question";
    press(inModal<QWidget>(str("tovuConfirmOk")));
}

// Returns a copy taken at this moment, or an empty object when the server has no orders yet. Call
// it again to see later changes.
boost::json::object CafeDay::serverOrders()
{
    const auto it = server.state().find("orders");
    return it == server.state().end() ? boost::json::object() : it->value().as_object();
}

boost::json::object CafeDay::serverOrder(const QString &clientUuid)
{
    const boost::json::object orders = serverOrders();
    const auto it = orders.find(clientUuid.toStdString());
    return it == orders.end() ? boost::json::object() : it->value().as_object();
}

boost::json::object CafeDay::serverRefunds()
{
    const auto it = server.state().find("refunds");
    return it == server.state().end() ? boost::json::object() : it->value().as_object();
}

// Counts the entries still waiting in the offline outbox whose "_kind" equals the given one.
int CafeDay::queuedOf(const char *kind) const
{
    int n = 0;
    for (const boost::json::object &e : OfflineStore::instance().outbox())
        if (json::optionalString(e, "_kind") == QLatin1String(kind))
            ++n;
    return n;
}

QString CafeDay::serverNumber(const QString &clientUuid)
{
    const boost::json::object order = serverOrder(clientUuid);
    const boost::json::value *number = order.if_contains("number");
    if (!number || number->is_null())
        return {};
    // A string is taken as it is, since serializing it would add quotation marks. Other values are
    // serialized, so the number 12 gives "12"; a missing or null number gives an empty string.
    if (number->is_string())
        return json::qstr(number->as_string());
    return QString::fromStdString(boost::json::serialize(*number));
}

} // namespace tovu::test
