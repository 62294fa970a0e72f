/*
 * Loads the sales figures of one chosen period and lays them out as tiles, a chart, tables and
 * lists. The state asks the server, readDashboard() copies the JSON answer into plain figures, and
 * changed() makes the page refresh. rebuild() makes the frame, the chips and the footer, whereas
 * refresh() replaces only the body, so rebuild() has to run before the first refresh. The free
 * functions turn figures into titles, labels and money texts and hold no state of their own.
 * Answers may arrive after the user has moved on, so load() drops those for another period.
 */
#include "dashboard_screen.h"

#include "dashboard_table.h"

#include "api_json.h"
#include "api_transport.h"
#include "day_keys.h"
#include "format.h"
#include "i18n.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/dashboard_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_api.h"
#include "offline_store.h"
#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcDashboard, "tovu.dashboard")

namespace tovu {

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);

// A missing key or a value finiteNumber() gives nothing for reads as 0, so a hole in the answer
// costs one figure and not the whole page.
double numberAt(const boost::json::object &o, std::string_view key)
{
    return json::finiteNumber(o.if_contains(key)).value_or(0);
}

// Nothing is told apart from an empty text: a label present as "" is returned as it is, and
// value_or() at the callers steps in only when the key is missing or holds another kind.
std::optional<QString> stringAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    if (v && v->is_string())
        return json::qstr(v->get_string());
    return std::nullopt;
}

// The pointer borrows from o and is good only while that object lives unchanged; objectsAt() hands
// out the same kind.
const boost::json::object *objectAt(const boost::json::object &o, std::string_view key)
{
    const auto *v = o.if_contains(key);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

// The objects of a list; nothing when it is no list, and elements of another kind are left out.
QList<const boost::json::object *> objectsAt(const boost::json::object &o, std::string_view key)
{
    QList<const boost::json::object *> out;
    const auto *v = o.if_contains(key);
    if (v && v->is_array())
        for (const auto &item : v->get_array())
            if (item.is_object())
                out << &item.get_object();
    return out;
}

DashboardKpi kpiAt(const boost::json::object *kpis, std::string_view key)
{
    const boost::json::object *k = kpis ? objectAt(*kpis, key) : nullptr;
    if (!k)
        return {};
    return {numberAt(*k, "now"), numberAt(*k, "prev")};
}

QString plainNumber(double value)
{
    return formatQty(value);
}

} // namespace

// Copies each value out, so the result no longer depends on the answer. Parts that are missing or
// of the wrong kind fall back to defaults such as zeros or empty lists; nothing is reported.
DashboardFigures readDashboard(const boost::json::object &answer)
{
    DashboardFigures f;
    const boost::json::object *kpis = objectAt(answer, "kpis");
    f.revenue = kpiAt(kpis, "revenue");
    f.checks = kpiAt(kpis, "checks");
    f.avgCheck = kpiAt(kpis, "avgCheck");
    f.discounts = kpiAt(kpis, "discounts");
    f.cancelled = kpiAt(kpis, "cancelled");
    for (const auto *b : objectsAt(answer, "buckets")) {
        // Label and amount are added together, so both lists keep one length and the same index
        // means the same bucket.
        f.bucketLabels << stringAt(*b, "label").value_or(QString());
        f.bucketAmounts << numberAt(*b, "amount");
    }
    const auto *byHour = answer.if_contains("byHour");
    f.byHour = byHour && byHour->is_bool() && byHour->get_bool();
    f.periodLabel = stringAt(answer, "periodLabel");
    for (const auto *p : objectsAt(answer, "payments"))
        f.payments << DashboardShareRow{
            stringAt(*p, "label").value_or(stringAt(*p, "method").value_or(QString())),
            numberAt(*p, "amount")};
    f.paymentsTotal = numberAt(answer, "paymentsTotal");
    for (const auto *c : objectsAt(answer, "categories"))
        f.categories << DashboardShareRow{stringAt(*c, "name").value_or(str("-")),
                                          numberAt(*c, "revenue")};
    f.categoriesTotal = numberAt(answer, "categoriesTotal");
    for (const auto *p : objectsAt(answer, "topProducts"))
        f.topProducts << DashboardProduct{
            stringAt(*p, "name").value_or(QString()), numberAt(*p, "qty"), numberAt(*p, "revenue")};
    // checks stays optional here instead of falling to 0, and the readers choose their own
    // substitute.
    for (const auto *e : objectsAt(answer, "employees"))
        f.employees << DashboardEmployee{stringAt(*e, "name").value_or(str("-")),
                                         json::finiteNumber(e->if_contains("checks")),
                                         numberAt(*e, "revenue")};
    for (const auto *s : objectsAt(answer, "lowStock"))
        f.lowStock << DashboardStock{stringAt(*s, "name").value_or(QString()),
                                     numberAt(*s, "qty"),
                                     stringAt(*s, "unit").value_or(QString()),
                                     numberAt(*s, "min")};
    return f;
}

std::optional<int> dashboardPeak(const QList<double> &amounts)
{
    if (amounts.isEmpty())
        return std::nullopt;
    int peak = 0;
    // The strict comparison keeps the first of equal peaks: 3, 7, 7 gives index 1. All zeros give
    // index 0, so the caller has to ask whether there were sales at all.
    for (int i = 1; i < amounts.size(); ++i)
        if (amounts[i] > amounts[peak])
            peak = i;
    return peak;
}

// Up to 14 buckets get step 1. 24 hourly ones get step 4 on a phone and 2 on wider classes, and 30
// daily ones get 3 in all classes.
int dashboardLabelStep(int buckets, bool byHour, OfficeSize size)
{
    if (buckets <= 14)
        return 1;
    if (byHour)
        return size == OfficeSize::Phone ? 4 : 2;
    return 3;
}

QString dashboardBucketLabel(const DashboardFigures &f, int index)
{
    const QString label
        = index >= 0 && index < f.bucketLabels.size() ? f.bucketLabels[index] : QString();
    return f.byHour ? label + str(":00") : label;
}

QString dashboardChartTitle(const DashboardL &t, const DashboardFigures &f)
{
    QString title = f.byHour ? t.salesByHour : t.revenueByDay;
    const std::optional<int> peak = dashboardPeak(f.bucketAmounts);
    // Without revenue the peak is left out: for all-zero buckets dashboardPeak() still names the
    // first one, which would read as a peak that never was.
    if (f.revenue.now > 0 && peak)
        title += str(" · ") + t.peak + str(": ") + dashboardBucketLabel(f, *peak);
    return title;
}

// The caller passes the answer's total for the categories, not the sum of the listed products, so
// the shares in the table need not add up to 100.
QString dashboardProductShare(double revenue, double categoriesTotal)
{
    return QString::number(sharePercent(revenue, categoriesTotal)) + u'%';
}

qint64 dashboardAverageCheck(const DashboardEmployee &employee)
{
    // Missing or zero checks divide by 1, so the result is the revenue itself and there is no
    // division by zero. Otherwise 1000 over 3 checks rounds to 333.
    const double checks = employee.checks && *employee.checks != 0 ? *employee.checks : 1;
    const double average = std::round(employee.revenue / checks);
    // A figure beyond what minor units hold is no average to show.
    if (!std::isfinite(average) || std::abs(average) > 9.0e18)
        return 0;
    // qint64 ends near 9.22e18 and casting a double beyond its range is undefined, so the bound of
    // 9.0e18 above has to stay below that.
    return qint64(average);
}

// entries is the whole list's length, while the card shows at most DashboardLowStockLines of them,
// so the number may exceed the visible lines.
QString dashboardLowStockTitle(const DashboardL &t, int entries)
{
    if (entries <= 0)
        return t.runningLowInStock;
    return t.runningLowInStock + str(" · ") + QString::number(entries);
}

QString dashboardMoney(double minorUnits, const QString &currency)
{
    // A failed amount becomes a dash, as the exception would otherwise leave figuresView() halfway
    // and the page without its body.
    try {
        return officeMoney(minorUnits, currency);
    } catch (const std::invalid_argument &) {
        return str("-");
    }
}

QString officeCachedCurrency()
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    // The currency comes from the cached menu and not from the dashboard's answer; without a menu
    // it is empty.
    return menu ? menu->currency : QString();
}

QList<KpiTileData> dashboardTiles(const DashboardL &t,
                                  const DashboardFigures &f,
                                  const QString &currency)
{
    const auto tile = [&](const QString &label,
                          const QString &value,
                          const DashboardKpi &k,
                          bool lowerIsBetter) {
        // The tile gets the finished text and, beside it, both raw numbers for the comparison.
        // lowerIsBetter is set for discounts and cancellations, where a rise is bad news.
        return KpiTileData{label, value, k.now, k.previous, t.versusPreviousPeriod, lowerIsBetter};
    };
    return {tile(t.revenue, dashboardMoney(f.revenue.now, currency), f.revenue, false),
            tile(t.checks, plainNumber(f.checks.now), f.checks, false),
            tile(t.averageCheck, dashboardMoney(f.avgCheck.now, currency), f.avgCheck, false),
            tile(t.discounts, dashboardMoney(f.discounts.now, currency), f.discounts, true),
            tile(t.cancellations, plainNumber(f.cancelled.now), f.cancelled, true)};
}

QString dashboardPeriodKey(DashboardPeriod period)
{
    // No default case, so compilers that check enum switches can point out a new period missing
    // here. today leaves the switch and shares the last return with values outside the enum.
    switch (period) {
    case DashboardPeriod::today:
        break;
    case DashboardPeriod::yesterday:
        return str("yesterday");
    case DashboardPeriod::week:
        return str("week");
    case DashboardPeriod::month:
        return str("month");
    }
    return str("today");
}

QList<PeriodOption<DashboardPeriod>> dashboardPeriods(const DashboardL &t)
{
    return {{DashboardPeriod::today, t.today},
            {DashboardPeriod::yesterday, t.yesterday},
            {DashboardPeriod::week, t.sevenDays},
            {DashboardPeriod::month, t.thirtyDays}};
}

// ---- the state

DashboardState::DashboardState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

QCoro::Task<> DashboardState::load(QString language)
{
    const DashboardL &t = dashboardL(language);
    if (!mayView()) {
        m_error = t.noReportsAccess;
        emit changed();
        co_return;
    }
    QPointer<DashboardState> self(this);
    const DashboardPeriod period = m_period;
    // A counter, not a flag: a chip pressed during a load starts a second one, and the first to
    // finish must not end the busy state of the other.
    ++m_pending;
    m_error.reset();
    emit changed();
    std::optional<boost::json::object> answer;
    std::optional<QString> error;
    try {
        // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
        QCoro::Task<boost::json::object> asking
            = OfficeApi(m_api).officeDashboard(m_user.id, dashboardPeriodKey(period), language);
        answer = co_await std::move(asking);
    } catch (const ApiRejected &e) {
        // A refusal below 500 carries the server's own words, say for a 404; from 500 up, as for a
        // 503, the user reads the same text as without a connection.
        error = e.status < 500 ? e.text() : t.noConnectionDashboardOnline;
    } catch (const std::exception &e) {
        qCInfo(lcDashboard) << "dashboard not loaded:" << e.what();
        error = t.noConnectionDashboardOnline;
    }
    if (!self)
        co_return; // the screen was closed
    --m_pending;
    // If today is asked and week chosen before the answer, today's result no longer matches
    // m_period: it is dropped with its error, and only m_pending goes from 2 to 1. Two loads of
    // the same period are both taken, the later arrival last.
    if (period == m_period) {
        m_error = error;
        // hold() emits changed() itself, hence the early return. After a failure the older figures
        // stay in m_figures, but the standing error is shown in their place.
        if (answer) {
            hold(std::move(*answer));
            co_return;
        }
    }
    emit changed();
}

void DashboardState::hold(boost::json::object answer)
{
    // Must come before the move below, which takes the contents out of answer.
    m_figures = readDashboard(answer);
    m_answer = std::move(answer);
    emit changed();
}

QCoro::Task<> DashboardState::choose(DashboardPeriod period, QString language)
{
    // Set before load(), which reads it for the request and for the later comparison.
    m_period = period;
    co_await load(std::move(language));
}

// ---- the page

DashboardScreen::DashboardScreen(TovuApi api, RosterUser user, QWidget *parent)
    : DashboardPage(parent)
    , m_state(new DashboardState(std::move(api), std::move(user), this))
{
    setObjectName(str("dashboardScreen"));
    connect(m_state, &DashboardState::changed, this, &DashboardScreen::refresh);
    // refresh() uses m_chips, m_scaffold and m_page unchecked, so they have to exist before the
    // state can emit.
    rebuild();
}

void DashboardScreen::firstShown()
{
    // Built first before the page had its window: its texts are read again in its scope. The
    // load is scheduled, not run inside that build.
    rebuild();
    QMetaObject::invokeMethod(this, &DashboardScreen::load, Qt::QueuedConnection);
}

void DashboardScreen::load()
{
    m_state->load(LocaleScope::codeOf(this));
}

void DashboardScreen::choose(DashboardPeriod period)
{
    m_state->choose(period, LocaleScope::codeOf(this));
}

void DashboardScreen::openRoute(OfficeTile tile, const QString &label)
{
    const OfficeRoute *route = officeRoute(tile);
    if (!route || !route->open)
        return;
    route->open(OfficeTileRequest{
        .home = this, .api = m_state->api(), .user = m_state->user(), .label = label});
}

void DashboardScreen::rebuild()
{
    const DashboardL &t = dashboardL(this);
    auto *page = new QWidget;
    m_page = new QVBoxLayout(page);
    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(0);

    auto *chips = new OfficePeriodChips<DashboardPeriod>(
        dashboardPeriods(t), m_state->period(), [this](const DashboardPeriod &p) { choose(p); });
    chips->setObjectName(str("dashboardPeriods"));
    applyOfficeLook(chips);
    m_chips = chips;
    auto *chipRow = new QWidget;
    auto *chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(16, 8, 16, 8);
    chipLayout->addWidget(chips, 1);
    m_page->addWidget(chipRow);
    // The old body belongs to the page that is removed below; a null pointer makes refresh() add a
    // body to the new layout rather than look for the old one in it.
    m_body = nullptr;

    delete layout();
    // The new page has no parent yet, so this finds only the old widgets. m_state is no widget and
    // keeps its figures, so a change of language or width loads nothing anew.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    OfficeReportScaffold::Options options;
    options.onRefresh = [this] {
        load();
    };
    options.refreshTooltip = t.refresh;
    if (m_state->mayView()) {
        BarButton::Options all;
        all.light = true;
        all.onPressed = [this] {
            openRoute(OfficeTile::reports, cabinetL(this).tileReports);
        };
        auto *reports = new BarButton(icons::chart(), t.allReports, all);
        reports->setObjectName(str("dashboardAllReports"));
        options.trailing << reports;
    }
    m_scaffold = new OfficeReportScaffold(t.dashboard, page, options);
    outer->addWidget(m_scaffold);
    refresh();
}

void DashboardScreen::refresh()
{
    // The frame, the chips and the footer stay; the body follows the state.
    m_chips->setSelected(m_state->period());
    m_chips->setPeriodLabel(m_state->figures() ? m_state->figures()->periodLabel : std::nullopt);
    m_scaffold->setBusy(m_state->loading());
    std::function<void()> retry;
    // Without the right to view, a retry would only fail again, so the error view gets none.
    if (m_state->mayView())
        retry = [this] {
            load();
        };
    QWidget *body = stateOrBody(
        m_state->error(), m_state->figures().has_value(), m_state->loading(), retry, [this] {
            return figuresView(*m_state->figures());
        });
    if (m_body) {
        // The replaced layout item is ours to free.
        delete m_page->replaceWidget(m_body, body);
        // Deleted later, because the press on a retry button inside this body can lead here
        // through load() and changed() while the button's own handler still runs.
        m_body->deleteLater();
    } else {
        m_page->addWidget(body, 1);
    }
    m_body = body;
}

QWidget *DashboardScreen::figuresView(const DashboardFigures &f)
{
    const DashboardL &t = dashboardL(this);
    const QString currency = officeCachedCurrency();
    // Holds its own copy of the currency, as the share lists receive this function and may call it
    // after figuresView() has returned.
    const auto m = [currency](double v) {
        return dashboardMoney(v, currency);
    };
    const bool phone = sizeClass() == OfficeSize::Phone;
    const bool desktop = sizeClass() == OfficeSize::Desktop;

    auto *content = new QWidget;
    content->setObjectName(str("dashboardFigures"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    // Tiles.
    QList<QWidget *> tiles;
    for (const KpiTileData &d : dashboardTiles(t, f, currency))
        tiles << new OfficeKpiTile(d);
    // Five tiles make rows of 2, 2 and 1 on a phone, 3 and 2 on the middle class, and one row on a
    // desktop.
    const int perRow = phone ? 2 : desktop ? 5 : 3;
    auto *grid = new OfficeTileGrid(perRow, tiles);
    grid->setObjectName(str("dashboardTiles"));
    layout->addWidget(grid);

    // The sales chart.
    QStringList tooltips;
    for (int i = 0; i < f.bucketAmounts.size(); ++i)
        tooltips << dashboardBucketLabel(f, i) + str(" · ") + m(f.bucketAmounts[i]);
    OfficeBarChart::Options chartOptions;
    chartOptions.tooltips = tooltips;
    chartOptions.labelStep = dashboardLabelStep(int(f.bucketAmounts.size()), f.byHour, sizeClass());
    chartOptions.emptyText = t.noData;
    chartOptions.height = 160;
    auto *chart = new OfficeBarChart(f.bucketAmounts, f.bucketLabels, chartOptions);
    chart->setObjectName(str("dashboardChart"));
    auto *chartCard = new OfficeCard(dashboardChartTitle(t, f), chart);
    chartCard->setObjectName(str("dashboardChartCard"));

    const auto shares = [&](const QList<DashboardShareRow> &rows, double total) -> QWidget * {
        if (rows.isEmpty())
            return new OfficeEmpty(t.noData);
        QList<std::pair<QString, double>> items;
        for (const DashboardShareRow &r : rows)
            items << std::pair{r.label, r.amount};
        return new OfficeShareList(items, total, m);
    };
    auto *paymentsCard = new OfficeCard(t.paymentMethods, shares(f.payments, f.paymentsTotal));
    paymentsCard->setObjectName(str("dashboardPayments"));

    // Top products.
    QList<TableColumn> productColumns{{str("#"), 1},
                                      {t.item, phone ? 6 : 8},
                                      {t.qty, 2, Qt::AlignTrailing},
                                      {t.revenue, 4, Qt::AlignTrailing}};
    // Columns and cells grow under the same condition; a column added here without its cell below
    // would leave the rows out of step with the header.
    if (!phone)
        productColumns << TableColumn{t.share, 2, Qt::AlignTrailing};
    QList<QStringList> productRows;
    for (int i = 0; i < f.topProducts.size(); ++i) {
        const DashboardProduct &p = f.topProducts[i];
        QStringList cells{QString::number(i + 1), p.name, formatQty(p.qty), m(p.revenue)};
        if (!phone)
            cells << dashboardProductShare(p.revenue, f.categoriesTotal);
        productRows << cells;
    }
    const auto table = [&](const QList<TableColumn> &columns,
                           const QList<QStringList> &rows,
                           QMap<int, QColor> colors,
                           bool strongFirst) -> QWidget * {
        QWidget *body = rows.isEmpty()
                            ? static_cast<QWidget *>(new OfficeEmpty(t.noData))
                            : new DashboardTableRows(columns, rows, std::move(colors), strongFirst);
        return officeListPanel({body}, officeTableHeader(columns));
    };
    auto *productsCard = new OfficeCard(
        t.topProducts, table(productColumns, productRows, {{0, Muted}}, false), nullptr, true);
    productsCard->setObjectName(str("dashboardTopProducts"));
    auto *categoriesCard
        = new OfficeCard(t.salesByCategory, shares(f.categories, f.categoriesTotal));
    categoriesCard->setObjectName(str("dashboardCategories"));

    // Employees.
    QList<TableColumn> employeeColumns{{t.employee, 5}, {t.checks, 2, Qt::AlignTrailing}};
    // The average goes in before the revenue, so the cells below must follow that order and the
    // same phone test.
    if (!phone)
        employeeColumns << TableColumn{t.averageCheck, 3, Qt::AlignTrailing};
    employeeColumns << TableColumn{t.revenue, 4, Qt::AlignTrailing};
    QList<QStringList> employeeRows;
    for (const DashboardEmployee &e : f.employees) {
        QStringList cells{e.name, plainNumber(e.checks.value_or(0))};
        if (!phone)
            cells << dashboardMoney(double(dashboardAverageCheck(e)), currency);
        cells << m(e.revenue);
        employeeRows << cells;
    }
    auto *employeesCard
        = new OfficeCard(t.salesByEmployee,
                         table(employeeColumns, employeeRows, {}, true), // names in semibold
                         nullptr,
                         true);
    employeesCard->setObjectName(str("dashboardEmployees"));

    // Low stock.
    QWidget *stock = nullptr;
    if (f.lowStock.isEmpty()) {
        stock = new OfficeEmpty(t.allGood);
    } else {
        QList<DashboardStockLines::Line> lines;
        for (int i = 0; i < f.lowStock.size() && i < DashboardLowStockLines; ++i) {
            const DashboardStock &s = f.lowStock[i];
            lines << DashboardStockLines::Line{
                s.name, formatQty(s.qty) + u' ' + s.unit, t.minimum + u' ' + formatQty(s.minimum)};
        }
        stock = new DashboardStockLines(std::move(lines));
    }
    stock->setObjectName(str("dashboardLowStockLines"));
    QWidget *allStock = nullptr;
    if (m_state->mayManageStock()) {
        const QString stockTitle = cabinetL(this).tileStockLevels;
        auto *button = new KitButton(
            t.allStock,
            KitButton::Look{
                .text = QColor::fromRgba(palette::AccentBlue), .minHeight = 32, .fontPx = 14},
            [this, stockTitle] { openRoute(OfficeTile::stockLevels, stockTitle); });
        button->setObjectName(str("dashboardAllStock"));
        allStock = button;
    }
    auto *stockCard
        = new OfficeCard(dashboardLowStockTitle(t, int(f.lowStock.size())), stock, allStock);
    stockCard->setObjectName(str("dashboardLowStock"));

    layout->addWidget(new OfficeSplit(desktop, chartCard, paymentsCard, 2, 1));
    layout->addWidget(new OfficeSplit(desktop, productsCard, categoriesCard, 2, 1));
    layout->addWidget(new OfficeSplit(desktop, employeesCard, stockCard, 2, 1));
    layout->addStretch();

    auto *scroll = transparentScrollArea(m_page->parentWidget());
    scroll->setObjectName(str("dashboardScroll"));
    // setWidget() has to come first, since it turns on the fill that the next line takes off
    // again.
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // the scroll area turns it on
    return scroll;
}

} // namespace tovu
