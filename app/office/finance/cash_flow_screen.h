#pragma once

// Where the location's money came from and went in a period: paid orders by payment method,
// refunds and expenses, as totals and day by day, and the cash drawer's movement when the period
// holds any cash. The server computes every figure; the state chooses the period and sends one
// request, the screen lays the answer out in painted tables.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"
#include "office_periods.h"
#include "office_report_kit.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

struct CashFlowL;
class OfficeListFilter;
class OfficeListModel;
class OfficeListView;
class OfficePeriodChipsBase;

// The request's query after `userId`, in its order; absent values left out.
struct CashFlowQuery
{
    QString locale;
    std::optional<QString> period;
    std::optional<QString> from;
    std::optional<QString> to;
    bool operator==(const CashFlowQuery &) const = default;
};

class CashFlowState final : public QObject
{
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<boost::json::object>(CashFlowQuery query)>;
    using PickRange
        = std::function<QCoro::Task<std::optional<DateRange>>(std::optional<DateRange> initial)>;

    CashFlowState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    // The period words in the chips' order.
    static QStringList periods();

    bool allowed() const { return officeCan(m_user, u"reports.view"); }
    const QString &period() const { return m_period; }
    const std::optional<DateRange> &range() const { return m_range; }
    const std::optional<boost::json::object> &data() const { return m_data; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    QString currency() const;

    // The language code sent as `locale`; `context` names the scope.
    void setLanguageSource(std::function<QString()> source) { m_language = std::move(source); }
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setPickRange(PickRange pick) { m_pick = std::move(pick); }
    // The texts' language for the state's own messages.
    void setTextContext(const QObject *context) { m_context = context; }

    CashFlowQuery query() const;
    // The custom chip's label: the range once one was picked, else "Custom…".
    QString customLabel(const CashFlowL &t) const;

    // Sends the request for the current period; an answer to an earlier request that comes
    // after a later one is dropped.
    QCoro::Task<void> load();
    // A chip's tap: custom asks for a range first (nothing changes when none is picked).
    QCoro::Task<void> select(QString period);

signals:
    void changed();

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_period = QStringLiteral("week");
    std::optional<DateRange> m_range;
    std::optional<boost::json::object> m_data;
    std::optional<QString> m_error;
    bool m_busy = false;
    quint64 m_generation = 0;
    std::function<QString()> m_language;
    Fetch m_fetch;
    PickRange m_pick;
    const QObject *m_context = nullptr;
};

// ---- the answer as shown ----

// officeMoney with the currency; "-" for 0 in the negated form.
QString cashFlowMoney(qint64 minorUnits, const QString &currency);
QString cashFlowNegated(qint64 minorUnits, const QString &currency);
// "Wed, 05.03" of a day key.
QString cashFlowDayLabel(const QString &dayKey, const CashFlowL &t);

QList<KpiTileData> cashFlowTiles(const boost::json::object &data,
                                 const QString &currency,
                                 const CashFlowL &t);

// A table of the report: its columns read the cells of its rows (`cells`, `sub`, `red`, `grey`,
// `total`).
struct CashFlowTable
{
    QList<OfficeListColumn> columns;
    QList<boost::json::object> rows;
};
CashFlowTable cashFlowByDay(const boost::json::object &data,
                            bool phone,
                            const QString &currency,
                            const CashFlowL &t);
// Only for an answer whose `anyCash` is true.
std::optional<CashFlowTable> cashFlowDrawer(const boost::json::object &data,
                                            bool phone,
                                            const QString &currency,
                                            const CashFlowL &t);
// The cell texts of a table's row, in column order.
QStringList cashFlowCells(const CashFlowTable &table, int row);

// The body laid out for a width: tiles, the by-day table and the drawer's table in one scrolling
// column; the tables paint only the rows in sight.
class CashFlowBody final : public QWidget
{
    Q_OBJECT
public:
    CashFlowBody(const boost::json::object &data,
                 bool phone,
                 const QString &currency,
                 const CashFlowL &t,
                 QWidget *parent = nullptr);
    OfficeListView *byDay() const { return m_byDay; }
    OfficeListView *drawer() const { return m_drawer; }

private:
    OfficeListView *table(const CashFlowTable &table, QWidget **panel);
    OfficeListView *m_byDay = nullptr;
    OfficeListView *m_drawer = nullptr;
};

class CashFlowScreen final : public QWidget
{
    Q_OBJECT
public:
    CashFlowScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    CashFlowState *state() const { return m_state; }
    OfficeReportScaffold *scaffold() const { return m_scaffold; }
    OfficePeriodChipsBase *chips() const;
    CashFlowBody *body() const;
    bool isPhone() const { return m_phone; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *makeContent();

    CashFlowState *m_state;
    OfficeReportScaffold *m_scaffold = nullptr;
    QWidget *m_chipsRow = nullptr;
    bool m_phone = false;
    bool m_started = false;
};

} // namespace tovu
