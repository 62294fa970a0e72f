#pragma once

// The office list of the location's batches with a best-before date that are still in stock and
// expire within a chosen horizon or have expired. A batch is written off from its row with a short
// dialog, which posts one write-off movement. The server decides which batches fall within the
// horizon, how many days each has left and how much of it is left.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QColor>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class KitButton;
struct StockExpiryL;

// The horizons offered, in days.
inline constexpr int ExpiryHorizons[] = {3, 7, 14, 30};

struct ExpiryStatus
{
    QString text;
    QColor tint;
    bool expired = false;
};
// From the integer part (towards zero) of `daysLeft`: "expired {n} d ago" in red below 0,
// "expires today" at 0, "in {n} d" above, both amber.
ExpiryStatus expiryStatus(double daysLeft, const StockExpiryL &t);
// "Best before {day}", then " · received {day}" when `receivedAt` has at least 10 characters.
QString expiryDetails(const boost::json::object &batch, const StockExpiryL &t);
// The quantity field's first text: `remaining` as the field's own rule writes a number, so that
// an unchanged field reads back as it.
QString expiryPrefill(double remaining);

// What the write-off dialog holds.
struct ExpiryWriteOff
{
    QString quantity;
    QString note;
};
// Write off takes a quantity above 0 (no upper limit).
bool expiryCanWriteOff(const ExpiryWriteOff &input);
// The note sent: the trimmed text, none when blank.
std::optional<QString> expiryNote(const ExpiryWriteOff &input);

class StockExpiryState final : public QObject
{
    Q_OBJECT
public:
    StockExpiryState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    bool mayManage() const { return m_user.has(u"stock.manage"); }
    int days() const { return m_days; }
    bool busy() const { return m_busy || (m_list && m_list->working()); }

    void attach(OfficeListState *list) { m_list = list; }
    OfficeListState *list() const { return m_list; }

    // The write-off dialog (tests give their own answer).
    using Ask = std::function<QCoro::Task<std::optional<ExpiryWriteOff>>(
        QWidget *context, boost::json::object batch)>;
    void setAsk(Ask ask) { m_ask = std::move(ask); }
    // What starts the store's sync (tests count it).
    void setStartSync(std::function<void()> start) { m_startSync = std::move(start); }

    QCoro::Task<boost::json::array> load();
    // A chip, the selected one too: the horizon, then a load.
    QCoro::Task<void> choose(int days);
    QCoro::Task<void> writeOff(QWidget *context, boost::json::object batch);

signals:
    void busyChanged();

private:
    void setBusy(bool busy);

    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    QPointer<OfficeListState> m_list;
    int m_days = 7;
    bool m_busy = false;
    Ask m_ask;
    std::function<void()> m_startSync;
};

OfficeListDeclaration stockExpiryDeclaration(StockExpiryState *state);

// The write-off dialog's content: the best-before day, the quantity and the note, under the
// unsaved-changes guard; Write off closes the dialog with the input.
class ExpiryWriteOffForm final : public QWidget
{
    Q_OBJECT
public:
    explicit ExpiryWriteOffForm(const boost::json::object &batch, QWidget *parent = nullptr);
    ExpiryWriteOff input() const;
    QLineEdit *quantityField() const { return m_quantity; }
    QLineEdit *noteField() const { return m_note; }
    KitButton *writeOffButton() const;
    QWidget *cancelButton() const;
    void confirm();

private:
    void refresh();

    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_note = nullptr;
    QWidget *m_buttons = nullptr;
};

QCoro::Task<std::optional<ExpiryWriteOff>> openExpiryWriteOff(QWidget *context,
                                                              boost::json::object batch);

class StockExpiryScreen final : public QWidget
{
    Q_OBJECT
public:
    StockExpiryScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    StockExpiryState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;

private:
    StockExpiryState *m_state;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
