#pragma once

// The sales forecast of the next seven days: expected revenue, checks and average check per day,
// the past days each day rests on, and the expected checks per hour of one chosen day.

#include "api.h"
#include "api_records.h"
#include "dashboard_page.h"
#include "office_report_kit.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>
#include <utility>

namespace tovu {

struct SalesForecastL;

struct ForecastDay
{
    QString day; // a day key
    int weekday = 0;
    double revenue = 0;
    double checks = 0;
    double averageCheck = 0;
    QStringList basis;
    QList<double> checksByHour;
    QList<double> revenueByHour;
};

struct ForecastFigures
{
    int weeks = 4;
    QString today;
    QString tomorrow;
    bool hasSales = false; // the location has a first paid order
    // Days without a readable day key are left out.
    QList<ForecastDay> days;
};

ForecastFigures readForecast(const boost::json::object &answer);

// Groups of three digits set apart by a blank: 12345 → "12 345".
QString formatChecksInt(qint64 value);
// 10 and more rounded to a whole number; below, one decimal with a trailing ".0" cut.
QString formatForecastChecks(double checks);
// "Mon 09.03", or "Today, Mon 09.03" / "Tomorrow, Tue 10.03".
QString forecastDayLabel(const SalesForecastL &t, const ForecastFigures &f, const ForecastDay &day);
QString forecastWeekday(const SalesForecastL &t, int weekday);
// The chosen key's day, else (nothing chosen yet) today's, else the first day.
int forecastChosenIndex(const ForecastFigures &f, const std::optional<QString> &chosen);
// The hours from the first to the last at which any day expects checks; 0 to 23 without any.
std::pair<int, int> forecastHourRange(const ForecastFigures &f);
int forecastHourLabelStep(int hours);
bool forecastShortHistory(const ForecastFigures &f);
// An hour's entry of a list indexed by hour; 0 beyond its end.
double forecastHourValue(const QList<double> &byHour, int hour);
struct ForecastTotals
{
    double revenue = 0;
    double checks = 0;
    qint64 averageCheck = 0; // 0 without checks
};
ForecastTotals forecastTotals(const ForecastFigures &f);

class SalesForecastState final : public QObject
{
    Q_OBJECT
public:
    SalesForecastState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const std::optional<ForecastFigures> &figures() const { return m_figures; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool mayView() const { return officeCan(m_user, u"reports.view"); }
    const std::optional<QString> &chosenDay() const { return m_chosen; }
    // The index of the day shown as chosen; 0 without an answer.
    int chosenIndex() const;

    QCoro::Task<> load();
    // A tap on a day's bar or row; nothing is loaded again.
    void choose(const QString &day);

signals:
    void changed();

private:
    TovuApi m_api;
    RosterUser m_user;
    std::optional<ForecastFigures> m_figures;
    std::optional<QString> m_error;
    bool m_loading = false;
    std::optional<QString> m_chosen;
};

class SalesForecastScreen final : public DashboardPage
{
    Q_OBJECT
public:
    SalesForecastScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);
    SalesForecastState *state() const { return m_state; }

private:
    void rebuild() override;
    void firstShown() override;
    void load();
    QWidget *forecastView(const ForecastFigures &f);

    SalesForecastState *m_state;
    OfficeReportScaffold *m_scaffold = nullptr;
};

} // namespace tovu
