/*
 * Turns the server's sales forecast into typed figures and shows them as a page with two charts
 * and a day table. The free functions read the answer and derive labels, ranges and totals without
 * touching a widget. The state object holds the last figures, the chosen day, the error and the
 * loading flag, and emits a signal when they change; the screen answers that signal by building
 * its whole content anew. The first showing queues a load, and refresh and retry start one too. A
 * tap on a day goes to the state and comes back as a rebuild, without a new request.
 */
#include "sales_forecast_screen.h"

#include "api_json.h"
#include "api_transport.h"
#include "dashboard_screen.h"
#include "day_keys.h"
#include "format.h"
#include "i18n.h"
#include "i18n/sales_forecast_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_api.h"
#include "theme.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcForecast, "tovu.forecast")

namespace tovu {

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);

// A missing, mistyped or non-finite value counts as 0, so sums and charts never meet a NaN.
double numberAt(const boost::json::object &o, std::string_view key)
{
    return json::finiteNumber(o.if_contains(key)).value_or(0);
}

// A day key (yyyy-MM-dd) that names a real date; anything else is none.
std::optional<QString> dayKeyAt(const boost::json::value *v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    const QString key = json::qstr(v->get_string());
    // The calendar check rejects keys of the right shape such as 2023-02-30. The text itself is
    // returned, because days are matched by comparing keys as strings.
    if (!QDate::fromString(key, str("yyyy-MM-dd")).isValid())
        return std::nullopt;
    return key;
}

// An item that is no number stays in the list as 0 instead of being skipped: the position is the
// hour, and dropping one would shift the later hours.
QList<double> numbersAt(const boost::json::object &o, std::string_view key)
{
    QList<double> out;
    const auto *v = o.if_contains(key);
    if (v && v->is_array())
        for (const auto &item : v->get_array())
            out << json::finiteNumber(&item).value_or(0);
    return out;
}

} // namespace

// Never fails: a bad field falls back to a default, and an entry of the day list that is no object
// or lacks a real date is left out, since the date is what a day is chosen and labelled by.
ForecastFigures readForecast(const boost::json::object &answer)
{
    ForecastFigures f;
    // The range is tested before the cast, as converting a double that does not fit an int is
    // undefined. A value out of range leaves the struct's own default.
    if (const auto weeks = json::finiteNumber(answer.if_contains("weeks"));
        weeks && *weeks >= 0 && *weeks < 1000)
        f.weeks = int(*weeks);
    f.today = dayKeyAt(answer.if_contains("today")).value_or(QString());
    f.tomorrow = dayKeyAt(answer.if_contains("tomorrow")).value_or(QString());
    const auto *first = answer.if_contains("firstSaleDay");
    // Any value but null counts as a first sale; the date itself is not read.
    f.hasSales = first && !first->is_null();
    const auto *days = answer.if_contains("days");
    if (days && days->is_array())
        for (const auto &item : days->get_array()) {
            if (!item.is_object())
                continue;
            const boost::json::object &o = item.get_object();
            const std::optional<QString> key = dayKeyAt(o.if_contains("day"));
            if (!key)
                continue;
            ForecastDay d;
            d.day = *key;
            const double weekday = numberAt(o, "weekday");
            // Anything outside 1 to 7 becomes 0; a fraction inside the range is cut.
            d.weekday = weekday >= 1 && weekday <= 7 ? int(weekday) : 0;
            d.revenue = numberAt(o, "revenue");
            d.checks = numberAt(o, "checks");
            d.averageCheck = numberAt(o, "averageCheck");
            const auto *basis = o.if_contains("basis");
            if (basis && basis->is_array())
                for (const auto &b : basis->get_array())
                    if (const auto k = dayKeyAt(&b))
                        d.basis << *k;
            d.checksByHour = numbersAt(o, "checksByHour");
            d.revenueByHour = numbersAt(o, "revenueByHour");
            f.days << d;
        }
    return f;
}

// Groups digits in threes counted from the right: in 1234567 a space goes in where 6 and then 3
// digits remain, giving "1 234 567". The sign is put back last so that it never takes part in the
// grouping.
QString formatChecksInt(qint64 value)
{
    const QString digits = QString::number(value < 0 ? -value : value);
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u' ';
        out += digits[i];
    }
    return value < 0 ? u'-' + out : out;
}

// Expected checks are averages and may be fractions. From 10 up they are shown whole, 12.6 as
// "13"; below that one decimal is kept because it matters there, and a trailing ".0" is cut, so 4
// reads "4". Infinity and NaN read "0".
QString formatForecastChecks(double checks)
{
    if (!std::isfinite(checks))
        return str("0");
    if (checks >= 10) {
        const double rounded = std::round(checks);
        // The cap stays below the largest qint64, about 9.22e18, since casting a larger double
        // would be undefined.
        return formatChecksInt(rounded > 9.0e18 ? qint64(9e18) : qint64(rounded));
    }
    QString text = roundedDecimalText(checks, 1);
    if (text.endsWith(str(".0")))
        text.chop(2);
    return text;
}

QString forecastWeekday(const SalesForecastL &t, int weekday)
{
    // Maps weekday 1 to the first name and 7 to the seventh. The size check covers a shorter list
    // of names.
    const int index = (weekday + 6) % 7;
    return index >= 0 && index < t.weekdays.size() ? t.weekdays[index] : QString();
}

// Today and tomorrow are recognised by the keys the server sent, not by this device's clock. An
// empty key matches no day.
QString forecastDayLabel(const SalesForecastL &t, const ForecastFigures &f, const ForecastDay &day)
{
    const QString label = forecastWeekday(t, day.weekday) + u' ' + ddmm(day.day);
    if (!f.today.isEmpty() && day.day == f.today)
        return t.today + str(", ") + label;
    if (!f.tomorrow.isEmpty() && day.day == f.tomorrow)
        return t.tomorrow + str(", ") + label;
    return label;
}

// Without a choice, today's key is looked for. A key that is not among the days, such as a choice
// made before a newer answer, gives the first day. The result is also 0 for an empty list, so
// check for days before indexing with it.
int forecastChosenIndex(const ForecastFigures &f, const std::optional<QString> &chosen)
{
    const QString key = chosen.value_or(f.today);
    for (int i = 0; i < f.days.size(); ++i)
        if (!key.isEmpty() && f.days[i].day == key)
            return i;
    return 0;
}

// The hourly lists may hold fewer than 24 values; hours past their end read as 0.
double forecastHourValue(const QList<double> &byHour, int hour)
{
    return hour >= 0 && hour < byHour.size() ? byHour[hour] : 0;
}

// The hours are taken over all days together, so the hour chart keeps its axis when another day is
// chosen. With one day selling from 9 to 17 and another from 11 to 22 the range is 9 to 22, quiet
// hours in between included. Without any checks it is the full day.
std::pair<int, int> forecastHourRange(const ForecastFigures &f)
{
    int first = -1;
    int last = -1;
    for (int hour = 0; hour < 24; ++hour)
        for (const ForecastDay &d : f.days)
            if (forecastHourValue(d.checksByHour, hour) > 0) {
                if (first < 0)
                    first = hour;
                last = hour;
                // One day with checks is enough for this hour.
                break;
            }
    if (first < 0)
        return {0, 23};
    return {first, last};
}

// 14 hours still get a label each; 15 get one at every second bar.
int forecastHourLabelStep(int hours)
{
    return hours > 14 ? 2 : 1;
}

// True as soon as one day rests on fewer past days than the weeks asked for, for example 6 dates
// against 8 weeks.
bool forecastShortHistory(const ForecastFigures &f)
{
    for (const ForecastDay &d : f.days)
        if (d.basis.size() < f.weeks)
            return true;
    return false;
}

// The average is total revenue over total checks, not the mean of the daily averages. One check of
// 100 and nine averaging 200 give 1900 / 10 = 190, where the mean would say 150. Without checks,
// or with a result too large for qint64, the struct's default average stays.
ForecastTotals forecastTotals(const ForecastFigures &f)
{
    ForecastTotals totals;
    for (const ForecastDay &d : f.days) {
        totals.revenue += d.revenue;
        totals.checks += d.checks;
    }
    if (totals.checks != 0) {
        const double average = std::round(totals.revenue / totals.checks);
        if (std::isfinite(average) && std::abs(average) < 9.0e18)
            totals.averageCheck = qint64(average);
    }
    return totals;
}

// ---- the state

SalesForecastState::SalesForecastState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

int SalesForecastState::chosenIndex() const
{
    return m_figures ? forecastChosenIndex(*m_figures, m_chosen) : 0;
}

// Stores the day's key rather than its index, so the choice survives a reload whose days have
// moved.
void SalesForecastState::choose(const QString &day)
{
    m_chosen = day;
    emit changed();
}

// Asks the server and stores the outcome, announcing the change at the start and at the end.
// Without the viewing right it sets the error and sends nothing. A failed load leaves the earlier
// figures in place beside the error.
QCoro::Task<> SalesForecastState::load()
{
    const SalesForecastL &t = salesForecastL(this);
    if (!mayView()) {
        m_error = t.noReportsAccess;
        emit changed();
        co_return;
    }
    // The object can be destroyed while the request is awaited. The outcome is therefore kept in
    // locals, and members are written only after this pointer has been checked.
    QPointer<SalesForecastState> self(this);
    m_loading = true;
    m_error.reset();
    emit changed();
    std::optional<boost::json::object> answer;
    std::optional<QString> error;
    try {
        // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
        QCoro::Task<boost::json::object> asking = OfficeApi(m_api).salesForecast(m_user.id);
        answer = co_await std::move(asking);
    } catch (const ApiRejected &e) {
        // Below 500 the rejection's own text is shown; from 500 up the user gets the general
        // connection message.
        error = e.status < 500 ? e.text() : t.noConnectionForecastOnline;
    } catch (const std::exception &e) {
        qCInfo(lcForecast) << "forecast not loaded:" << e.what();
        error = t.noConnectionForecastOnline;
    }
    if (!self)
        co_return; // the screen was closed
    if (answer)
        m_figures = readForecast(*answer);
    m_error = error;
    m_loading = false;
    emit changed();
}

// ---- the page

SalesForecastScreen::SalesForecastScreen(TovuApi api, RosterUser user, QWidget *parent)
    : DashboardPage(parent)
    , m_state(new SalesForecastState(std::move(api), std::move(user), this))
{
    setObjectName(str("salesForecastScreen"));
    connect(m_state, &SalesForecastState::changed, this, &SalesForecastScreen::rebuild);
    rebuild();
}

void SalesForecastScreen::firstShown()
{
    // Built first before the page had its window: its texts are read again in its scope. The
    // load is scheduled, not run inside that build.
    rebuild();
    QMetaObject::invokeMethod(this, &SalesForecastScreen::load, Qt::QueuedConnection);
}

void SalesForecastScreen::load()
{
    // The returned task can be dropped: a QCoro task starts at once and runs on without its
    // handle. The state turns standard exceptions of the request into its error text.
    m_state->load();
}

// Builds the page from the state's present values and replaces the old one entirely. The retry
// callback stays empty without the viewing right, as another attempt would end the same way.
void SalesForecastScreen::rebuild()
{
    const SalesForecastL &t = salesForecastL(this);
    std::function<void()> retry;
    if (m_state->mayView())
        retry = [this] {
            load();
        };
    // The figures are dereferenced inside a callback because they do not exist before the first
    // answer.
    QWidget *body = stateOrBody(
        m_state->error(), m_state->figures().has_value(), m_state->loading(), retry, [this] {
            return forecastView(*m_state->figures());
        });
    // A widget that still has a layout does not accept a new one, so the old one goes first.
    // Deleting it leaves the child widgets alive.
    delete layout();
    // Deletion is deferred because a rebuild can start inside a tap handler of one of these
    // children. The loop has to run before the new scaffold is added, or that would be deleted
    // too. The state is also a child but no widget, so it survives.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    OfficeReportScaffold::Options options;
    options.onRefresh = [this] {
        load();
    };
    options.busy = m_state->loading();
    options.refreshTooltip = t.refresh;
    m_scaffold = new OfficeReportScaffold(t.salesForecast, body, options);
    outer->addWidget(m_scaffold);
}

QWidget *SalesForecastScreen::forecastView(const ForecastFigures &f)
{
    const SalesForecastL &t = salesForecastL(this);
    const QString currency = officeCachedCurrency();
    const auto m = [currency](double v) {
        return dashboardMoney(v, currency);
    };
    const bool phone = sizeClass() == OfficeSize::Phone;
    const bool desktop = sizeClass() == OfficeSize::Desktop;

    auto *content = new QWidget;
    content->setObjectName(str("forecastPage"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    const QString weeks = QString::number(f.weeks);
    auto *note = new KitText(fmt(t.averageOfSameWeekdays, {{str("n"), weeks}}), 13, Muted);
    note->setObjectName(str("forecastNote"));
    note->setWrap(true);
    layout->addWidget(note);

    // The branch below indexes the day list, so an empty list must end up here.
    if (!f.hasSales || f.days.isEmpty()) {
        auto *text
            = new KitText(t.nothingToForecastFrom, 14, QColor::fromRgba(palette::OfficeText));
        text->setObjectName(str("forecastNothing"));
        text->setWrap(true);
        layout->addWidget(new OfficeCard(t.salesForecast, text));
    } else {
        const int chosen = forecastChosenIndex(f, m_state->chosenDay());
        const ForecastDay &day = f.days[chosen];
        const QPointer<SalesForecastState> state(m_state);
        // Taps arrive long after this method has returned, hence the copy of the figures: the
        // index always means the day that was drawn, even if the state has since read a new
        // answer. The guarded pointer covers a state that is gone.
        const auto chooseDay = [state, f](int index) {
            if (state && index >= 0 && index < f.days.size())
                state->choose(f.days[index].day);
        };
        if (forecastShortHistory(f)) {
            auto *warning = new KitText(
                fmt(t.littleHistory, {{str("n"), weeks}}), 14, QColor::fromRgba(palette::Yellow));
            warning->setObjectName(str("forecastShortHistory"));
            warning->setWrap(true);
            QColor tint = QColor::fromRgba(palette::Yellow);
            tint.setAlpha(36);
            auto *card = new KitBox(tint, 12);
            auto *cl = new QVBoxLayout(card);
            cl->setContentsMargins(14, 12, 14, 12);
            cl->addWidget(warning);
            layout->addWidget(card);
        }

        QList<double> revenues;
        QStringList dayLabels;
        QStringList dayTips;
        for (const ForecastDay &d : f.days) {
            revenues << d.revenue;
            const QString weekday = forecastWeekday(t, d.weekday);
            // A phone has room for the weekday alone; the tooltip still carries the date.
            dayLabels << (phone ? weekday : weekday + u' ' + ddmm(d.day));
            dayTips << forecastDayLabel(t, f, d) + str(" · ") + m(d.revenue);
        }
        OfficeBarChart::Options revenueOptions;
        revenueOptions.tooltips = dayTips;
        revenueOptions.highlightIndex = chosen;
        revenueOptions.onBarTap = chooseDay;
        auto *revenueChart = new OfficeBarChart(revenues, dayLabels, revenueOptions);
        revenueChart->setObjectName(str("forecastRevenueChart"));
        auto *revenueCard = new OfficeCard(t.expectedRevenueNextWeek, revenueChart);

        // The range comes from all days, the values from the chosen one. Bar 0 stands for the
        // first hour of the range, so the labels carry the real hour.
        const auto [firstHour, lastHour] = forecastHourRange(f);
        QList<double> hourly;
        QStringList hourLabels;
        QStringList hourTips;
        for (int hour = firstHour; hour <= lastHour; ++hour) {
            const double checks = forecastHourValue(day.checksByHour, hour);
            hourly << checks;
            hourLabels << QString::number(hour);
            hourTips << QString::number(hour) + str(":00 · ") + formatForecastChecks(checks) + u' '
                            + t.checksUnit + str(" · ")
                            + m(forecastHourValue(day.revenueByHour, hour));
        }
        OfficeBarChart::Options hourOptions;
        hourOptions.tooltips = hourTips;
        hourOptions.labelStep = forecastHourLabelStep(int(hourly.size()));
        hourOptions.emptyText = t.noData;
        auto *hourChart = new OfficeBarChart(hourly, hourLabels, hourOptions);
        hourChart->setObjectName(str("forecastHourChart"));
        auto *hourBox = new QWidget;
        auto *hl = new QVBoxLayout(hourBox);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(hourChart);
        auto *hint = new KitText(t.loadByHourHelp, 12, Muted);
        hint->setWrap(true);
        hl->addWidget(hint);
        auto *hourCard = new OfficeCard(
            fmt(t.loadByHour, {{str("day"), forecastDayLabel(t, f, day)}}), hourBox);
        hourCard->setObjectName(str("forecastHourCard"));
        layout->addWidget(new OfficeSplit(desktop, revenueCard, hourCard));

        // The day table.
        QList<TableColumn> columns{{t.day, 5}, {t.revenue, 3, Qt::AlignTrailing}};
        // The weights 5, 3, 2, 3, 1 and 5 are repeated in the day rows and the total row; a change
        // here has to be made there too. The empty column keeps the right-aligned average apart
        // from the dates after it.
        if (!phone)
            columns << TableColumn{t.checks, 2, Qt::AlignTrailing}
                    << TableColumn{t.averageCheck, 3, Qt::AlignTrailing}
                    << TableColumn{QString(), 1} << TableColumn{t.basedOn, 5};
        QList<QWidget *> rows;
        for (int i = 0; i < f.days.size(); ++i) {
            const ForecastDay &d = f.days[i];
            QList<TableCell> cells{{forecastDayLabel(t, f, d), 5},
                                   {m(d.revenue), 3, Qt::AlignTrailing}};
            TableRowOptions o;
            if (phone) {
                // The phone table has no column for the average, so it moves to a second line
                // under the day.
                o.sub = t.averageCheck + str(": ") + m(d.averageCheck);
            } else {
                QStringList basis;
                for (const QString &b : d.basis)
                    basis << ddmm(b);
                cells << TableCell{formatForecastChecks(d.checks), 2, Qt::AlignTrailing}
                      << TableCell{m(d.averageCheck), 3, Qt::AlignTrailing}
                      << TableCell{QString(), 1}
                      << TableCell{basis.isEmpty() ? str("-") : basis.join(str(", ")), 5};
                // Column 5 holds the dates the forecast is based on and exists only in the wide
                // table.
                o.colors.insert(5, Muted);
            }
            o.highlighted = i == chosen;
            if (i == chosen)
                o.colors.insert(0, QColor::fromRgba(palette::AccentBlue));
            o.strong = i == chosen;
            o.onTap = [chooseDay, i] {
                chooseDay(i);
            };
            auto *row = officeTableRow(cells, o);
            row->setObjectName(str("forecastDayRow"));
            rows << row;
        }
        const ForecastTotals totals = forecastTotals(f);
        QList<TableCell> total{{t.total, 5}, {m(totals.revenue), 3, Qt::AlignTrailing}};
        // The two empty cells keep the total row at the same six columns as the rows above.
        if (!phone)
            total << TableCell{formatForecastChecks(totals.checks), 2, Qt::AlignTrailing}
                  << TableCell{m(double(totals.averageCheck)), 3, Qt::AlignTrailing}
                  << TableCell{QString(), 1} << TableCell{QString(), 5};
        TableRowOptions totalOptions;
        totalOptions.strong = true;
        auto *totalRow = officeTableRow(total, totalOptions);
        totalRow->setObjectName(str("forecastTotalRow"));
        rows << totalRow;
        auto *table = officeListPanel(rows, officeTableHeader(columns));
        table->setObjectName(str("forecastTable"));
        layout->addWidget(table);
    }
    layout->addStretch();
    auto *scroll = transparentScrollArea();
    scroll->setObjectName(str("forecastScroll"));
    scroll->setWidget(content);
    // This has to follow setWidget, which switches the content's background filling on.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace tovu
