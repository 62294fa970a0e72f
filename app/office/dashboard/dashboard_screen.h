#pragma once

// The owner dashboard: a period's key figures against the previous period, the sales chart with
// its peak, the shares of payment methods and categories, top products, sales by employee and
// the stock running low. The server computes every figure; the page reads and lays them out.

#include "api.h"
#include "api_records.h"
#include "dashboard_page.h"
#include "office_periods.h"
#include "office_report_kit.h"
#include "office_routes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace tovu {

struct DashboardL;

// ---- reading the answer (every missing, null or mistyped value takes its default)

struct DashboardKpi
{
    double now = 0;
    double previous = 0;
};

struct DashboardShareRow
{
    QString label;
    double amount = 0;
};

struct DashboardProduct
{
    QString name;
    double qty = 0;
    double revenue = 0;
};

struct DashboardEmployee
{
    QString name;
    std::optional<double> checks;
    double revenue = 0;
};

struct DashboardStock
{
    QString name;
    double qty = 0;
    QString unit;
    double minimum = 0;
};

struct DashboardFigures
{
    DashboardKpi revenue, checks, avgCheck, discounts, cancelled;
    QStringList bucketLabels;
    QList<double> bucketAmounts;
    bool byHour = false;
    std::optional<QString> periodLabel;
    QList<DashboardShareRow> payments;
    double paymentsTotal = 0;
    QList<DashboardShareRow> categories;
    double categoriesTotal = 0;
    QList<DashboardProduct> topProducts;
    QList<DashboardEmployee> employees;
    QList<DashboardStock> lowStock;
};

DashboardFigures readDashboard(const boost::json::object &answer);

// The index of the largest amount, the earliest on a tie; none without buckets.
std::optional<int> dashboardPeak(const QList<double> &amounts);
// Every label up to 14 buckets; beyond, every 2nd hour (4th on a phone) or every 3rd day.
int dashboardLabelStep(int buckets, bool byHour, OfficeSize size);
// "Sales by hour · peak: 13:00"; no peak part without revenue or buckets.
QString dashboardChartTitle(const DashboardL &t, const DashboardFigures &f);
// The bucket's label as shown in its tooltip and the title: hours carry ":00".
QString dashboardBucketLabel(const DashboardFigures &f, int index);
// "12%": the product's revenue against every category's sales (0% when those are 0).
QString dashboardProductShare(double revenue, double categoriesTotal);
// Revenue over checks in whole minor units; no checks (or 0) divide by 1.
qint64 dashboardAverageCheck(const DashboardEmployee &employee);
// "Running low in stock · 12"; the bare title without entries.
QString dashboardLowStockTitle(const DashboardL &t, int entries);
inline constexpr int DashboardLowStockLines = 8;

// Money of the reports in the cached menu's currency (none without a cached menu). A figure that
// is no money (too large for minor units) reads "-".
QString dashboardMoney(double minorUnits, const QString &currency);
// The cached menu's currency; empty when no menu is cached.
QString officeCachedCurrency();

// The tiles of the five key figures, in their order.
QList<KpiTileData> dashboardTiles(const DashboardL &t,
                                  const DashboardFigures &f,
                                  const QString &currency);

enum class DashboardPeriod { today, yesterday, week, month };
QString dashboardPeriodKey(DashboardPeriod period);
QList<PeriodOption<DashboardPeriod>> dashboardPeriods(const DashboardL &t);

class DashboardState final : public QObject
{
    Q_OBJECT
public:
    DashboardState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    DashboardPeriod period() const { return m_period; }
    const std::optional<boost::json::object> &answer() const { return m_answer; }
    const std::optional<DashboardFigures> &figures() const { return m_figures; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_pending > 0; }
    bool mayView() const { return officeCan(m_user, u"reports.view"); }
    bool mayManageStock() const { return officeCan(m_user, u"stock.manage"); }

    // Loads the selected period. An answer of a period that is no longer selected is dropped,
    // so a slow earlier period never replaces the one the user is looking at.
    QCoro::Task<> load(QString language);
    // Holds an answer of the selected period as the one shown (a load's answer; a bench's).
    void hold(boost::json::object answer);
    // A chip's tap, also on the chip already selected: selects and loads again.
    QCoro::Task<> choose(DashboardPeriod period, QString language);

signals:
    void changed();

private:
    TovuApi m_api;
    RosterUser m_user;
    DashboardPeriod m_period = DashboardPeriod::today;
    std::optional<boost::json::object> m_answer;
    std::optional<DashboardFigures> m_figures;
    std::optional<QString> m_error;
    int m_pending = 0;
};

class DashboardScreen final : public DashboardPage
{
    Q_OBJECT
public:
    DashboardScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);
    DashboardState *state() const { return m_state; }
    OfficeReportScaffold *scaffold() const { return m_scaffold; }

private:
    void rebuild() override;
    void firstShown() override;
    void refresh();
    void load();
    void choose(DashboardPeriod period);
    void openRoute(OfficeTile tile, const QString &label);
    QWidget *figuresView(const DashboardFigures &f);

    DashboardState *m_state;
    OfficeReportScaffold *m_scaffold = nullptr;
    OfficePeriodChips<DashboardPeriod> *m_chips = nullptr;
    QVBoxLayout *m_page = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace tovu
