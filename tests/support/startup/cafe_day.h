#pragma once

// A day in the café through the real root view against the in-process stand-in, with every
// printer on loopback: the kitchen's three station printers and the receipt printer record each
// document they get, so a stretch of the day counts what came out of them and reads it as text
// lines. The helpers walk the program's own windows: a PIN, the office home's tiles, the till
// from the Orders button (opening the cash shift and clocking in when asked), products tapped on
// the board, the bar's commands, the payment dialog paid in cash, the pickers and questions.

#include "startup/tables_flow.h"

#include "fake_printer.h"
#include "floor_tables_screen.h"
#include "till_product_board.h"
#include "till_screen.h"

#include <QStringList>

#include <optional>

namespace tovu::test {

// The documents a loopback printer received, each decoded into its text lines.
QList<QStringList> printedDocuments(const FakeTcpPrinter &printer);
// The documents whose lines hold `text`.
int documentsHolding(const FakeTcpPrinter &printer, const QString &text);
// The lines of a document that hold `text`.
QStringList linesHolding(const QStringList &document, const QString &text);

// What a till sale left behind: its client id, the order's total on the till and what the
// payment dialog took (the service charge included).
struct TillSale
{
    QString clientUuid;
    qint64 base = 0;
    qint64 charged = 0;
};

class CafeDay : public WaiterTablesFlow
{
protected:
    void SetUp() override;

    // The base plus the venue's 10 % service charge, by the money module's rule.
    static qint64 withService(qint64 base);

    // Types the PIN on the lock screen and waits for the person's office home.
    void signIn(const char *pin, const char *name);
    // The program's first start: paired with the venue's code, then the person's PIN.
    void firstStart(const char *pin, const char *name);
    // The lock button of the page on top (the office home or the till).
    void lock();
    // The tile with the label on the office home, tapped.
    void openTile(const QString &label);
    // From the office home through the Orders button to the till, answering the opening cash
    // (500 000) of a new cash shift and the clock-in on the way.
    TillScreen *openTill();
    // Taps the product's tile on the board, choosing its group first.
    void tapProduct(TillScreen *till, const char *id, const char *group);
    // Runs the command of the till's bottom bar (its row button, or the same command behind More).
    void runBarCommand(TillScreen *till, const char *id);
    // The till's pay button, the payment dialog paid with the exact amount in cash.
    std::optional<TillSale> payAtTill(TillScreen *till);
    // The payment dialog on top paid with the exact amount in cash; what it took.
    qint64 payExactlyInCash();
    // Back from the till to where it was opened from.
    void leaveTill(TillScreen *till);
    // After a send from a table's till: back on the tables, whether the till went by itself.
    void backToTables(TillScreen *till, TablesScreen *tables);
    // The option of the picker on top whose label starts with the text; its label.
    QString pick(const QString &labelStart);
    // The page and the modal on top, for failure messages.
    QString shownNow() const;
    // Presses OK of the question on top.
    void confirm();

    // The stand-in's records.
    boost::json::object serverOrders();
    boost::json::object serverOrder(const QString &clientUuid);
    boost::json::object serverRefunds();
    int queuedOf(const char *kind) const;
    // The server's number of the order, as text.
    QString serverNumber(const QString &clientUuid);

    FakeTcpPrinter hot, cold, bar, receipt;
};

} // namespace tovu::test
