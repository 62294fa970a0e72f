#pragma once

// One stock item's ledger over a period: the balance at its start, every movement with the
// balance after it, and the balance at its end. A movement opens the document behind it (a
// purchase order, a transfer, a stock count) or a dialog with its details. The server computes
// the ledger; the screen chooses the period, formats and labels.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace tovu {

struct StockMovementsL;

namespace movements {

// The period chips, in their order.
enum class Period { today, week, month, all };
inline constexpr Period Periods[] = {Period::today, Period::week, Period::month, Period::all};

struct Range
{
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};

// No period: the given bounds unchanged. Otherwise the end is the local midnight at the start of
// tomorrow and the start whole 24-hour days before it (1, 7, 30); all time has no bounds.
Range periodRange(std::optional<Period> period,
                  const std::optional<QDateTime> &start,
                  const std::optional<QDateTime> &end,
                  QDate today);

// The `unit` of the answer's `item` as text; empty when missing.
QString unitOf(const boost::json::object &answer);
// The number and the unit, trimmed (no trailing blank without a unit); empty without a number.
QString qtyText(std::optional<double> quantity, const QString &unit);
// "+" above 0, "−" (U+2212) below, nothing at 0, then the quantity of the absolute value.
QString signedText(std::optional<double> quantity, const QString &unit);
// Rounded to whole minor units (half away from zero), formatted, then the currency; trimmed.
QString moneyText(std::optional<double> minorUnits, const QString &currency);
// The currency of the cached menu feed; empty without a feed.
QString feedCurrency();

// A number of the record under `key`; none when missing or not a finite number.
std::optional<double> numberAt(const boost::json::object &record, std::string_view key);
// The text under `key`; any other value as its JSON text (numbers as digits); empty when missing.
QString valueText(const boost::json::object &record, std::string_view key);
// The row's document; empty when missing.
boost::json::object docOf(const boost::json::object &row);

QString typeLabel(const boost::json::object &row, const StockMovementsL &t);
// By the document's kind: "Check #n", "Purchase #n", "Transfer #n" (without the number without
// it), "Stock count", else the type label.
QString docLabel(const boost::json::object &row, const StockMovementsL &t);
// The trimmed note; none when blank, for a purchase, count or transfer, and for what a
// production used up.
std::optional<QString> noteOf(const boost::json::object &row);
// `at` in local time as the office writes a date and time; empty when missing or unreadable.
QString whenText(const boost::json::object &row);
// The time, the type (not for a manual document), the counterparty, the author and the note,
// the present ones joined by " · ".
QString subtitle(const boost::json::object &row, const StockMovementsL &t);

enum class Opens { purchaseOrder, transfer, count, details };
// The document screen for a purchase, transfer or count with an `id`; else the details dialog.
Opens opensWith(const boost::json::object &row);

// A line of the details dialog.
struct DetailLine
{
    QString label;
    QString value;
};
// The signed quantity under the type label, the time, the cost per unit, the amount, then the
// author and the note when there are any.
QList<DetailLine> detailLines(const boost::json::object &row,
                              const QString &unit,
                              const QString &currency,
                              const StockMovementsL &t);
// A dish of a check on the dialog.
struct DishLine
{
    QString text; // name + " ×" + quantity
    bool usesItem = false;
};
QList<DishLine> dishLines(const boost::json::object &row);

} // namespace movements

class StockMovementsState final : public QObject
{
    Q_OBJECT
public:
    StockMovementsState(TovuApi api,
                        RosterUser user,
                        QString itemId,
                        QString itemName,
                        std::optional<QDateTime> start = std::nullopt,
                        std::optional<QDateTime> end = std::nullopt,
                        QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &itemId() const { return m_itemId; }
    const QString &itemName() const { return m_itemName; }
    // None: the custom period of the opener.
    std::optional<movements::Period> period() const { return m_period; }
    movements::Range range(QDate today = QDate::currentDate()) const;

    void attach(OfficeListState *list) { m_list = list; }
    OfficeListState *list() const { return m_list; }
    // The last ledger received (without its rows, which the list keeps); none before one.
    std::optional<boost::json::object> answer() const;
    // The text of the failed load shown; none while there is none.
    std::optional<QString> error() const;
    bool loading() const;

    // The ledger of the period: the rows, and the rest of the answer as side data.
    QCoro::Task<OfficeListLoaded> load();
    // A chip, the selected one too: the period, then a load.
    QCoro::Task<void> choose(movements::Period period);

    // Where a movement leads (tests give their own).
    using OpenDocument
        = std::function<QCoro::Task<void>(QWidget *context, movements::Opens opens, QString id)>;
    using ShowDetails = std::function<QCoro::Task<void>(QWidget *context, boost::json::object row)>;
    void setOpenDocument(OpenDocument open) { m_openDocument = std::move(open); }
    void setShowDetails(ShowDetails show) { m_showDetails = std::move(show); }
    // Opens the movement's document or its dialog; the ledger is not loaded again.
    QCoro::Task<void> open(QWidget *context, boost::json::object row);

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_itemId;
    QString m_itemName;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;
    std::optional<movements::Period> m_period;
    QPointer<OfficeListState> m_list;
    OpenDocument m_openDocument;
    ShowDetails m_showDetails;
};

OfficeListDeclaration stockMovementsDeclaration(StockMovementsState *state);

// The details dialog's content.
class StockMovementDetails final : public QWidget
{
    Q_OBJECT
public:
    StockMovementDetails(const boost::json::object &row,
                         const QString &unit,
                         QWidget *dialog,
                         QWidget *parent = nullptr);
};

QCoro::Task<void> showStockMovementDetails(QWidget *context, boost::json::object row, QString unit);

class StockMovementsScreen final : public QWidget
{
    Q_OBJECT
public:
    StockMovementsScreen(TovuApi api,
                         RosterUser user,
                         QString itemId,
                         QString itemName,
                         std::optional<QDateTime> start = std::nullopt,
                         std::optional<QDateTime> end = std::nullopt,
                         QWidget *parent = nullptr);

    StockMovementsState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const { return m_page->state(); }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void retitle();

    StockMovementsState *m_state;
    OfficeListPage *m_page = nullptr;
};

// Pushes the ledger over `context`'s page and completes when it closes.
QCoro::Task<void> openStockMovements(QWidget *context,
                                     TovuApi api,
                                     RosterUser user,
                                     QString itemId,
                                     QString itemName,
                                     std::optional<QDateTime> start,
                                     std::optional<QDateTime> end);

} // namespace tovu
