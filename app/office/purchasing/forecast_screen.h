#pragma once

// What the location should buy, as the server forecasts it from the recent use of each stock
// item: days the stock lasts, daily use, the quantity to buy and its estimated cost, with the
// total over what is bought rather than made. The screen computes none of the figures: it loads,
// filters by name, formats, marks the items that run out within three days and sums the costs.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

struct ForecastL;

// ---- reading the answer and its rows ----

// The days of history and of cover the answer names; 30 and 14 when absent, a fraction dropped.
struct ForecastSpan
{
    int observedDays = 30;
    int coverDays = 14;
};
ForecastSpan forecastSpan(const boost::json::object &answer);

// "Usage over the last {days} days ..." with the answer's span filled in.
QString forecastExplanation(const ForecastL &t, const ForecastSpan &span);

// A row's `daysLeft` when it is a number (absent: the item was not used).
std::optional<double> forecastDaysLeft(const boost::json::object &row);
// The days shown: rounded to one decimal, halves away from zero (4.25 → 4.3).
double forecastDaysShown(double daysLeft);
// The stock runs out within three days (the unrounded value: 2.96 is urgent though shown as 3).
bool forecastUrgent(const boost::json::object &row);
bool forecastSemiFinished(const boost::json::object &row);
// `estimatedCost` in minor units, a fraction dropped; 0 when absent.
qint64 forecastCost(const boost::json::object &row);

// The line under the name: days left (or "no usage yet"), the daily use when above 0, and the
// semi-finished note, joined by " · ".
QString forecastDetail(const ForecastL &t, const boost::json::object &row);

// The total line's amount over the shown rows, semi-finished ones left out; none while fewer than
// two rows are shown.
std::optional<qint64> forecastTotal(const QList<boost::json::object> &shown);

class ForecastState final : public QObject
{
    Q_OBJECT
public:
    ForecastState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"stock.manage"); }

    // The list page's state: its rows are the forecast, its side data the span.
    void attach(OfficeListState *list) { m_list = list; }
    OfficeListState *list() const { return m_list; }
    ForecastSpan span() const;
    // The rows the search shows, in the server's order.
    QList<boost::json::object> shownRows() const;

    // The rows under `forecast` (an element that is no object is left out) and the span.
    QCoro::Task<OfficeListLoaded> load();

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    QPointer<OfficeListState> m_list;
};

// The list page's declaration over the state.
OfficeListDeclaration forecastDeclaration(ForecastState *state);
// The columns, labelled in the language of `context`.
QList<OfficeListColumn> forecastColumns(const QObject *context);

class ForecastScreen final : public QWidget
{
    Q_OBJECT
public:
    ForecastScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    ForecastState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // The texts of the shown body: the explanation and the total line (empty when not shown).
    QString explanation() const;
    QString totalLine() const;

private:
    ForecastState *m_state;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
