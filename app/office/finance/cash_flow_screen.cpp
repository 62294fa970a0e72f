/*
 * Turns a cash-flow report, parsed from the server's JSON, into tiles and tables under a row of
 * period chips. The state requests the chosen period, keeps the answer, the error and the busy
 * flag, and emits changed(); the screen answers that signal by building its whole content anew
 * from the state. The table builders reduce the report to row objects holding raw amounts and
 * colour marks, which the columns' callbacks turn into text and colour on demand. Missing or
 * mistyped report fields read as empty text, zero or an empty object, so a partial report still
 * draws. The constructor gives the state its language and range picker before the first showing
 * starts the first load.
 */
#include "cash_flow_screen.h"

#include "api_json.h"
#include "api_transport.h"
#include "background_task.h"
#include "day_keys.h"
#include "finance_frame.h"
#include "i18n/cash_flow_l10n.h"
#include "kit_chrome.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "office_api.h"
#include "office_list_view.h"
#include "offline_store.h"
#include "theme.h"

#include <QGraphicsOpacityEffect>
#include <QLoggingCategory>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcCashFlow, "tovu.office.cashflow")

namespace {

using boost::json::array;
using boost::json::object;

// One shared object that lives as long as the program, so objectAt() can return a reference even
// when it finds nothing.
const object &emptyObject()
{
    static const object empty;
    return empty;
}

// The reference points into `o` or at the shared empty object, so `o` must outlive it. Lookups can
// be chained without checks: moneyAt(objectAt(data, "totals"), "net") is 0 when there are no
// totals.
const object &objectAt(const object &o, const char *key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? it->value().get_object() : emptyObject();
}

// The objects of the array under `key`, in place (a year of days is not copied).
QList<const object *> objectsAt(const object &o, const char *key)
{
    QList<const object *> out;
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_array())
        return out;
    // Elements that are not objects are skipped, so a place in the result may differ from the
    // place in the array. The pointers are borrowed from `o` and end with it.
    for (const boost::json::value &v : it->value().get_array())
        if (v.is_object())
            out << &v.get_object();
    return out;
}

QString textAt(const object &o, const char *key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::qstr(it->value().get_string())
                                                    : QString();
}

// Money in minor units, rounded; absent or not a number: 0.
qint64 moneyAt(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    const std::optional<double> n = json::finiteNumber(it == o.end() ? nullptr : &it->value());
    // llround has no defined result for a value outside qint64, whose limit is about 9.22e18, so
    // anything near it reads as 0. The bound also lets callers negate the result without overflow.
    // Halves round away from zero: 1234.5 gives 1235 and -1234.5 gives -1235.
    if (!n || std::abs(*n) >= 9.2e18)
        return 0;
    return qint64(std::llround(*n));
}

QString pair(const QString &label, const QString &money)
{
    return label + u' ' + money;
}

// A cell as a row keeps it, shown when its row comes in sight (a year of days is a screenful at a
// time): a text as it stands, or an amount in minor units shown as money, as money or "-" for 0,
// or negated with "-" for 0.
boost::json::value textCell(const QString &text)
{
    return json::jstr(text);
}
boost::json::value moneyCell(qint64 amount)
{
    return amount;
}
// The single key tells cellText() how to show the amount: 500 under "dash" appears as money of
// 500, under "negated" as money of -500, and 0 appears as "-" under both.
boost::json::value dashCell(qint64 amount)
{
    return object{{"dash", amount}};
}
boost::json::value negatedCell(qint64 amount)
{
    return object{{"negated", amount}};
}

// The JSON kind of the cell selects the format: a string is shown as it is, a bare int64 as money,
// and an object according to its key. Any other shape gives empty text. A new kind of cell needs a
// branch here as well as a builder above.
QString cellText(const boost::json::value &cell, const QString &currency)
{
    if (cell.is_string())
        return json::qstr(cell.get_string());
    if (cell.is_int64())
        return cashFlowMoney(cell.get_int64(), currency);
    if (const object *o = cell.if_object()) {
        if (const boost::json::value *dash = o->if_contains("dash"); dash && dash->is_int64())
            return dash->get_int64() == 0 ? QStringLiteral("-")
                                          : cashFlowMoney(dash->get_int64(), currency);
        if (const boost::json::value *n = o->if_contains("negated"); n && n->is_int64())
            return cashFlowNegated(n->get_int64(), currency);
    }
    return QString();
}

// Packs what the columns' callbacks and CashFlowBody::table() read back by key. `red` and `grey`
// hold column numbers counted from 0, not amounts, so they must follow any change in the order of
// the labels.
object row(
    array cells, const QString &sub, const QList<int> &red, const QList<int> &grey, bool total)
{
    array r, g;
    for (int i : red)
        r.push_back(i);
    for (int i : grey)
        g.push_back(i);
    return object{{"cells", std::move(cells)},
                  {"sub", json::jstr(sub)},
                  {"red", r},
                  {"grey", g},
                  {"total", total}};
}

bool listed(const object &row, const char *key, int column)
{
    const auto it = row.find(key);
    if (it == row.end() || !it->value().is_array())
        return false;
    for (const boost::json::value &v : it->value().get_array())
        if (v.is_int64() && v.get_int64() == column)
            return true;
    return false;
}

// The callbacks run long after this call has returned, so each holds its column number and the
// currency by value. Labels and cells are matched by position alone: cell i of a row belongs to
// label i.
QList<OfficeListColumn> columnsOf(const QStringList &labels, const QString &currency)
{
    QList<OfficeListColumn> columns;
    for (int i = 0; i < labels.size(); ++i) {
        OfficeListColumn c{labels.at(i),
                           i == 0 ? 4 : 3,
                           i == 0 ? Qt::AlignLeading : Qt::AlignTrailing,
                           [i, currency](const object &r) {
                               const auto it = r.find("cells");
                               if (it == r.end() || !it->value().is_array())
                                   return QString();
                               const array &cells = it->value().get_array();
                               // A row with fewer cells than there are labels shows blanks at its
                               // end instead of reading past the array.
                               return size_t(i) < cells.size()
                                          ? cellText(cells[size_t(i)], currency)
                                          : QString();
                           }};
        // Red is tested first, so a column listed in both marks of a row comes out red; an
        // unlisted one returns nothing and sets no colour of its own.
        c.ink = [i](const object &r) -> std::optional<QColor> {
            if (listed(r, "red", i))
                return rgba(palette::Red);
            if (listed(r, "grey", i))
                return rgba(palette::OfficeSecondary);
            return std::nullopt;
        };
        // Only the first column carries the sub text, which on a phone holds the amounts that have
        // no column there.
        if (i == 0)
            c.note = [](const object &r) {
                return textAt(r, "sub");
            };
        columns << c;
    }
    return columns;
}

} // namespace

// ---- money and labels ---------------------------------------------------------------------------

QString cashFlowMoney(qint64 minorUnits, const QString &currency)
{
    return officeMoney(minorUnits, currency);
}

QString cashFlowNegated(qint64 minorUnits, const QString &currency)
{
    return minorUnits == 0 ? QStringLiteral("-") : officeMoney(-minorUnits, currency);
}

// Weekdays count from 1 while the names are indexed from 0, so weekday 5 reads at(4); the range
// check keeps at() within the list. A key shorter than ten characters is no full day and is
// returned unchanged.
QString cashFlowDayLabel(const QString &dayKey, const CashFlowL &t)
{
    if (dayKey.size() < 10)
        return dayKey;
    const int weekday = weekdayOfKey(dayKey);
    const QString name = weekday >= 1 && weekday <= int(t.weekdays.size())
                             ? t.weekdays.at(weekday - 1)
                             : QString();
    return name + QStringLiteral(", ") + ddmm(dayKey);
}

// Refunds and expenses are shown with their sign turned: refunds of 2500 appear as money of -2500.
// The net is the report's own figure, not a sum of the other tiles, and is marked as danger only
// below zero.
QList<KpiTileData> cashFlowTiles(const object &data, const QString &currency, const CashFlowL &t)
{
    const object &totals = objectAt(data, "totals");
    KpiTileData net{t.netForPeriod, cashFlowMoney(moneyAt(totals, "net"), currency)};
    net.danger = moneyAt(totals, "net") < 0;
    return {KpiTileData{t.moneyIn, cashFlowMoney(moneyAt(totals, "income"), currency)},
            KpiTileData{t.refunds, cashFlowMoney(-moneyAt(totals, "refunds"), currency)},
            KpiTileData{t.expenses, cashFlowMoney(-moneyAt(totals, "expenses"), currency)},
            net};
}

// One row per day, and a total row when there are several days. The wide table has a column for
// each payment method; the phone table keeps date, money in and net, and moves the rest into the
// row's sub text. The cells must be pushed in exactly the order in which the labels are added.
CashFlowTable cashFlowByDay(const object &data,
                            bool phone,
                            const QString &currency,
                            const CashFlowL &t)
{
    const QList<const object *> methods = objectsAt(data, "methods");
    const QList<const object *> days = objectsAt(data, "days");
    const int k = int(methods.size());
    QStringList labels{t.date};
    if (!phone)
        for (const object *m : methods)
            labels << textAt(*m, "label");
    labels << t.moneyIn;
    if (!phone)
        labels << t.refunds << t.expenses;
    labels << t.netForDay;
    CashFlowTable table{columnsOf(labels, currency), {}};
    // With k methods the wide order is date 0, methods 1 to k, money in k + 1, refunds k + 2,
    // expenses k + 3, net k + 4. For k = 3 the net is column 7 and the grey columns are 5 and 6.
    // On a phone the net follows date and money in, hence 2.
    const int netColumn = phone ? 2 : k + 4;
    const QList<int> grey = phone ? QList<int>() : QList<int>{k + 2, k + 3};
    // Each method's key, read once for every day.
    std::vector<std::string> keys;
    for (const object *m : methods)
        keys.push_back(textAt(*m, "key").toStdString());
    for (const object *each : days) {
        const object &day = *each;
        const object &byMethod = objectAt(day, "byMethod");
        const qint64 refunds = moneyAt(day, "refunds"), expenses = moneyAt(day, "expenses"),
                     net = moneyAt(day, "net");
        array cells{textCell(cashFlowDayLabel(textAt(day, "day"), t))};
        QStringList sub;
        // `keys` was filled from `methods` in the same order, so index i means the same method in
        // both. The wide table needs a cell even for 0, or the later columns would shift left; the
        // phone's sub text leaves zeros out. Cash 8000, card 0 and refunds 500 give two parts
        // there: cash 8000 and refunds -500.
        for (int i = 0; i < k; ++i) {
            const qint64 amount = moneyAt(byMethod, keys[size_t(i)]);
            if (!phone)
                cells.push_back(dashCell(amount));
            else if (amount != 0)
                sub << pair(textAt(*methods.at(i), "label"), cashFlowMoney(amount, currency));
        }
        cells.push_back(moneyCell(moneyAt(day, "income")));
        if (!phone) {
            cells.push_back(negatedCell(refunds));
            cells.push_back(negatedCell(expenses));
        }
        cells.push_back(moneyCell(net));
        if (phone) {
            if (refunds != 0)
                sub << pair(t.refunds, cashFlowMoney(-refunds, currency));
            if (expenses != 0)
                sub << pair(t.expenses, cashFlowMoney(-expenses, currency));
        }
        QList<int> red;
        if (net < 0)
            red << netColumn;
        table.rows << row(std::move(cells), sub.join(QStringLiteral(" · ")), red, grey, false);
    }
    // For a single day a total would only repeat that day's row. The figures come from the
    // report's "totals" and are not added up here. Method totals use moneyCell(), so 0 is shown as
    // money here, not as the "-" of the day rows.
    if (days.size() > 1) {
        const object &totals = objectAt(data, "totals");
        const object &byMethod = objectAt(totals, "byMethod");
        array cells{textCell(t.total)};
        if (!phone)
            for (const std::string &key : keys)
                cells.push_back(moneyCell(moneyAt(byMethod, key)));
        cells.push_back(moneyCell(moneyAt(totals, "income")));
        if (!phone) {
            cells.push_back(negatedCell(moneyAt(totals, "refunds")));
            cells.push_back(negatedCell(moneyAt(totals, "expenses")));
        }
        const qint64 net = moneyAt(totals, "net");
        cells.push_back(moneyCell(net));
        table.rows << row(
            std::move(cells), QString(), net < 0 ? QList<int>{netColumn} : QList<int>(), {}, true);
    }
    return table;
}

// Returns nothing unless "anyCash" is present and true, and CashFlowBody then leaves out the whole
// drawer section, its heading included.
std::optional<CashFlowTable> cashFlowDrawer(const object &data,
                                            bool phone,
                                            const QString &currency,
                                            const CashFlowL &t)
{
    const auto any = data.find("anyCash");
    if (any == data.end() || !any->value().is_bool() || !any->value().get_bool())
        return std::nullopt;
    QStringList labels{t.date};
    if (!phone)
        labels << t.cashSales << t.cashRefunds << t.deposit << t.withdrawals;
    labels << t.movement << t.runningTotal;
    CashFlowTable table{columnsOf(labels, currency), {}};
    // Wide order: date 0, cash sales 1, refunds 2, deposits 3, withdrawals 4, movement 5, running
    // total 6. On a phone the four amounts between date and movement go to the sub text, which
    // makes movement column 1.
    const int movementColumn = phone ? 1 : 5;
    const QList<const object *> days = objectsAt(data, "days");
    for (const object *each : days) {
        const object &day = *each;
        const qint64 in = moneyAt(day, "cashIn"), refunds = moneyAt(day, "cashRefunds"),
                     deposits = moneyAt(day, "deposits"), out = moneyAt(day, "withdrawals"),
                     movement = moneyAt(day, "drawerMovement");
        array cells{textCell(cashFlowDayLabel(textAt(day, "day"), t))};
        QStringList sub;
        if (!phone) {
            // The sign is turned here, before dashCell(), so one loop serves all four amounts.
            // Withdrawals of 300 are stored as -300 and shown as money of -300, just as
            // negatedCell(300) would show them in the total row.
            for (const qint64 amount : {in, -refunds, deposits, -out})
                cells.push_back(dashCell(amount));
        } else {
            const std::pair<QString, qint64> pairs[] = {{t.cashSales, in},
                                                        {t.cashRefunds, -refunds},
                                                        {t.deposit, deposits},
                                                        {t.withdrawals, -out}};
            for (const auto &[label, amount] : pairs)
                if (amount != 0)
                    sub << pair(label, cashFlowMoney(amount, currency));
        }
        cells.push_back(moneyCell(movement));
        cells.push_back(moneyCell(moneyAt(day, "drawerRunning")));
        table.rows << row(std::move(cells),
                          sub.join(QStringLiteral(" · ")),
                          movement < 0 ? QList<int>{movementColumn} : QList<int>(),
                          {},
                          false);
    }
    if (days.size() > 1) {
        const object &totals = objectAt(data, "totals");
        array cells{textCell(t.total)};
        if (!phone) {
            cells.push_back(moneyCell(moneyAt(totals, "cashIn")));
            cells.push_back(negatedCell(moneyAt(totals, "cashRefunds")));
            cells.push_back(moneyCell(moneyAt(totals, "deposits")));
            cells.push_back(negatedCell(moneyAt(totals, "withdrawals")));
        }
        cells.push_back(moneyCell(moneyAt(totals, "drawerMovement")));
        // A running total has no meaningful sum over days. The blank cell keeps the total row as
        // long as the others.
        cells.push_back(textCell(QString()));
        table.rows << row(std::move(cells), QString(), {}, {}, true);
    }
    return table;
}

// Reads the row through the same value callbacks that the list uses, so the texts match what is
// shown. `r` must be a valid row number, because at() does not accept one out of range.
QStringList cashFlowCells(const CashFlowTable &table, int r)
{
    QStringList out;
    for (const OfficeListColumn &c : table.columns)
        out << c.value(table.rows.at(r));
    return out;
}

// ---- state --------------------------------------------------------------------------------------

CashFlowState::CashFlowState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    // Built from the member, because the constructor's parameters have already been moved from.
    // The closure takes its own copies of the API object and the user id, so a running request
    // does not reach back into the state.
    const OfficeApi office(m_api);
    const QString userId = m_user.id;
    m_fetch = [office, userId](CashFlowQuery q) {
        return office.cashFlow(userId, q.locale, q.period, q.from, q.to);
    };
    // A default that stands until setLanguageSource() replaces it, as the screen does in its
    // constructor.
    m_language = [] {
        return QStringLiteral("ru");
    };
}

// The order matters: the screen pairs these keys by position with its own list of labels, so a new
// period needs a label at the same place. select() ignores any key that is not listed here.
QStringList CashFlowState::periods()
{
    return {QStringLiteral("today"),
            QStringLiteral("yesterday"),
            QStringLiteral("week"),
            QStringLiteral("month"),
            QStringLiteral("all"),
            QStringLiteral("custom")};
}

// Read from the stored menu at each call, so a rebuild picks up a menu that has arrived since;
// without a menu the currency is empty.
QString CashFlowState::currency() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->currency : QString();
}

// A query carries either the two day keys or the name of a period, not both. select() stores the
// range before it sets "custom", so a custom period chosen that way goes out as days.
CashFlowQuery CashFlowState::query() const
{
    CashFlowQuery q;
    q.locale = m_language ? m_language() : QString();
    if (m_period == QLatin1String("custom") && m_range) {
        q.from = calendarDayKey(m_range->start);
        q.to = calendarDayKey(m_range->end);
    } else {
        q.period = m_period;
    }
    return q;
}

QString CashFlowState::customLabel(const CashFlowL &t) const
{
    // select() does not clear the range when another period is chosen, so the chip goes on showing
    // the last picked dates.
    if (!m_range)
        return t.customPeriod;
    return ddmmyyyy(m_range->start) + QStringLiteral(" – ") + ddmmyyyy(m_range->end);
}

// Emits changed() once when the request starts and once when it ends, or just once with an error
// when access is refused, in which case nothing is sent. The previous data stays in place
// meanwhile, which lets the screen show it faded.
QCoro::Task<void> CashFlowState::load()
{
    QPointer<CashFlowState> self(this);
    const CashFlowL &t = cashFlowL(m_context);
    if (!allowed()) {
        m_error = t.noReportsAccess;
        emit changed();
        co_return;
    }
    // Numbers the request, so that only the newest one may write its result. If a week is asked
    // for as 1 and a month as 2, the week's answer finds 1 != 2 and is dropped, and the busy flag
    // stays set until the month's answer clears it.
    const quint64 generation = ++m_generation;
    m_busy = true;
    m_error.reset();
    emit changed();
    // Taken before the wait: afterwards the state, and the context the texts were looked up with,
    // may be gone.
    const QString noConnection = t.noConnectionReportOnline;
    // A local copy keeps the function object alive in the coroutine while it is suspended, even if
    // setFetch() replaces the member or the state is destroyed.
    auto fetch = m_fetch;
    std::optional<object> answer;
    std::optional<QString> error;
    // The outcome is gathered in locals, because members must not be touched before `self` is
    // checked. A rejection shows the text it carries; any other failure shows the no-connection
    // text, and its details go to the log when it is a standard exception.
    try {
        answer = co_await fetch(query());
    } catch (const ApiRejected &rejected) {
        error = rejected.text();
    } catch (const std::exception &e) {
        qCWarning(lcCashFlow) << "cash flow failed:" << e.what();
        error = noConnection;
    } catch (...) {
        error = noConnection;
    }
    // A later request has been sent meanwhile: its answer is the one to show.
    if (!self || generation != self->m_generation)
        co_return;
    // A failure leaves the earlier data untouched and only sets the error.
    if (answer)
        self->m_data = std::move(answer);
    self->m_error = error;
    self->m_busy = false;
    emit self->changed();
}

// Switches the period and loads it. For "custom" the picker comes first, and nothing is stored
// until it returns a range, so cancelling leaves the period, the range and the report as they
// were. Without a picker, "custom" does nothing.
QCoro::Task<void> CashFlowState::select(QString period)
{
    QPointer<CashFlowState> self(this);
    if (!periods().contains(period))
        co_return;
    if (period == QLatin1String("custom")) {
        std::optional<DateRange> picked;
        if (m_pick) {
            // The screen's picker is a coroutine lambda whose captures live in the function
            // object, not in the coroutine's frame. This copy must therefore last until the wait
            // is over.
            auto pick = m_pick;
            picked = co_await pick(m_range);
        }
        // The state can be destroyed while the picker is open, so the members are reached through
        // `self` from here on.
        if (!self || !picked)
            co_return;
        self->m_range = picked;
    }
    self->m_period = period;
    // Announced before the load, so the chips show the new choice even if loading is then refused.
    emit self->changed();
    co_await self->load();
}

// ---- body ---------------------------------------------------------------------------------------

namespace {

QWidget *section(const QString &title, const QString &hint)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 8, 4, 4);
    l->setSpacing(2);
    auto *heading = new KitText(title, 16, rgba(palette::OfficeText));
    heading->setWeight(QFont::Bold);
    auto *grey = new KitText(hint, 13, rgba(palette::OfficeSecondary));
    grey->setWrap(true);
    l->addWidget(heading);
    l->addWidget(grey);
    return box;
}

} // namespace

// Reads `data` and `t` only while constructing: the rows are copied into the models and the
// columns hold the currency themselves. The state may therefore replace its report while this
// widget lives. Nothing here updates in place; a new report needs a new body.
CashFlowBody::CashFlowBody(
    const object &data, bool phone, const QString &currency, const CashFlowL &t, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cashFlowBody"));
    auto *scroll = transparentScrollArea(this);
    auto *column = new QWidget;
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
    QList<QWidget *> tiles;
    for (const KpiTileData &tile : cashFlowTiles(data, currency, t))
        tiles << new OfficeKpiTile(tile);
    l->addWidget(new OfficeTileGrid(phone ? 2 : 4, tiles));
    l->addWidget(section(t.byDay, t.netHelp));
    const CashFlowTable byDay = cashFlowByDay(data, phone, currency, t);
    // With no days the header is still drawn, above the no-data message, and no list view is made
    // for this section.
    if (byDay.rows.isEmpty()) {
        QList<TableColumn> header;
        for (const OfficeListColumn &c : byDay.columns)
            header << TableColumn{c.label, c.flex, c.alignment};
        l->addWidget(officeListPanel({new OfficeEmpty(t.noData)}, officeTableHeader(header)));
    } else {
        QWidget *panel = nullptr;
        m_byDay = table(byDay, &panel);
        m_byDay->setObjectName(QStringLiteral("cashFlowByDay"));
        l->addWidget(panel);
    }
    if (const std::optional<CashFlowTable> drawer = cashFlowDrawer(data, phone, currency, t)) {
        l->addWidget(section(t.cashInDrawer, t.cashOnlyHelp));
        QWidget *panel = nullptr;
        m_drawer = table(*drawer, &panel);
        m_drawer->setObjectName(QStringLiteral("cashFlowDrawer"));
        l->addWidget(panel);
    }
    // Takes up the spare height, so that short content stays at the top instead of spreading out.
    l->addStretch(1);
    QWidget *page = officePageWidth(column, true);
    scroll->setWidget(page);
    page->setAutoFillBackground(false); // the scroll area turns it on
    scroll->setWidgetResizable(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// Builds the model, filter and view for one table. The model and filter belong to this body; the
// view sits inside the panel handed back through `panel`, which the caller must put into a layout.
// The header is made from the same columns as the model, so the widths and alignments agree.
OfficeListView *CashFlowBody::table(const CashFlowTable &table, QWidget **panel)
{
    auto *model = new OfficeListModel(table.columns, {}, this);
    OfficeListRowLines lines;
    // Only the total row, known by its "total" flag, gets a tint; day rows keep the default look.
    lines.rowView = [](const object &r) {
        OfficeListRowView view;
        const auto it = r.find("total");
        if (it != r.end() && it->value().is_bool() && it->value().get_bool())
            view.tint = withOpacity(rgba(palette::OfficeText), 0.06);
        return view;
    };
    model->setRowLines(std::move(lines));
    model->setRows(table.rows);
    auto *filter = new OfficeListFilter(model, this);
    auto *view = new OfficeListView(model, filter, {});
    QList<TableColumn> header;
    for (const OfficeListColumn &c : table.columns)
        header << TableColumn{c.label, c.flex, c.alignment};
    *panel = officeListPanel({view}, officeTableHeader(header));
    return view;
}

// ---- screen -------------------------------------------------------------------------------------

CashFlowScreen::CashFlowScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new CashFlowState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("cashFlowScreen"));
    // The callbacks below can be called after the screen has gone, for instance from a waiting
    // coroutine, so they hold a guarded pointer and check it instead of capturing `this`.
    QPointer<CashFlowScreen> self(this);
    m_state->setTextContext(this);
    m_state->setLanguageSource(
        [self] { return self ? LocaleScope::codeOf(self.data()) : QStringLiteral("ru"); });
    m_state->setPickRange(
        [self](std::optional<DateRange> initial) -> QCoro::Task<std::optional<DateRange>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await pickOfficeRange(self.data(), initial);
        });
    connect(m_state, &CashFlowState::changed, this, &CashFlowScreen::rebuild);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    // The first content appears before any request: with neither data nor an error yet, it is the
    // loading view.
    rebuild();
    kit_texts::onLocaleChange(this, [self] {
        if (self)
            self->rebuild();
    });
}

// Looked up afresh at each call, because every rebuild makes new chips; a pointer kept by the
// caller would go stale at the next changed().
OfficePeriodChipsBase *CashFlowScreen::chips() const
{
    return m_scaffold
               ? m_scaffold->findChild<OfficePeriodChipsBase *>(QStringLiteral("cashFlowChips"))
               : nullptr;
}

// Null while the loading view or an error is shown, since a body exists only when there is data to
// draw.
CashFlowBody *CashFlowScreen::body() const
{
    return m_scaffold ? m_scaffold->findChild<CashFlowBody *>() : nullptr;
}

void CashFlowScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set before the load is queued, so hiding and showing the screen again does not start a
    // second one.
    m_started = true;
    QPointer<CashFlowState> state(m_state);
    // load() emits changed() before its first wait, which rebuilds the child widgets. The zero
    // timer moves that out of the show event, and with the state as its context it does not fire
    // once the state is gone.
    QTimer::singleShot(0, m_state, [state] {
        if (state)
            runInBackground(state->load(), lcCashFlow(), "cash flow");
    });
}

void CashFlowScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the width in the event and rebuilds only when the phone limit is crossed. Other resizes
    // are left to the layouts, so dragging the window edge does not recreate the tables at each
    // step.
    const bool phone = officeSizeOf(event->size().width()) == OfficeSize::Phone;
    if (phone == m_phone)
        return;
    m_phone = phone;
    rebuild();
}

QWidget *CashFlowScreen::makeContent()
{
    const CashFlowL &t = cashFlowL(this);
    QPointer<CashFlowState> state(m_state);
    // Must keep the order and the number of CashFlowState::periods(), as the loop below reads
    // labels[i] for each key without a bounds check. The sixth label belongs to "custom".
    const QString labels[]
        = {t.today, t.yesterday, t.sevenDays, t.thirtyDays, t.allTime, m_state->customLabel(t)};
    QList<PeriodOption<QString>> options;
    const QStringList periods = CashFlowState::periods();
    for (int i = 0; i < periods.size(); ++i)
        options << PeriodOption<QString>{periods.at(i), labels[i]};
    // The caption is the server's own name for the period that was loaded. A custom period goes
    // without, as its chip already shows the dates.
    std::optional<QString> caption;
    if (m_state->period() != QLatin1String("custom") && m_state->data())
        if (const QString label = textAt(*m_state->data(), "periodLabel"); !label.isEmpty())
            caption = label;
    auto *chips = new OfficePeriodChips<QString>(
        options,
        m_state->period(),
        [state](const QString &period) {
            if (state)
                runInBackground(state->select(period), lcCashFlow(), "cash flow period");
        },
        caption);
    chips->setObjectName(QStringLiteral("cashFlowChips"));

    QWidget *body = nullptr;
    // The error is tested first, so it hides a report kept from an earlier load. The loading view
    // is only for the time before any data; a later load keeps the old report on view at half
    // opacity until the answer comes.
    if (m_state->error()) {
        // Stays empty when access is refused, because load() would only meet the same refusal
        // again.
        std::function<void()> retry;
        if (m_state->allowed())
            retry = [state] {
                if (state)
                    runInBackground(state->load(), lcCashFlow(), "cash flow retry");
            };
        body = new OfficeLoadError(*m_state->error(), retry);
    } else if (!m_state->data()) {
        body = officeLoading();
    } else {
        body = new CashFlowBody(*m_state->data(), m_phone, m_state->currency(), t);
        if (m_state->busy()) {
            auto *fade = new QGraphicsOpacityEffect(body);
            fade->setOpacity(0.5);
            body->setGraphicsEffect(fade);
        }
    }
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(0);
    l->addWidget(officePageWidth(chips, true));
    l->addWidget(body, 1);
    return content;
}

// Replaces the whole scaffold, chips and tables included, rather than adjusting it. m_scaffold
// must still name the old widget when showInstead() runs, and is moved to the new one only
// afterwards.
void CashFlowScreen::rebuild()
{
    const CashFlowL &t = cashFlowL(this);
    QPointer<CashFlowState> state(m_state);
    OfficeReportScaffold::Options options;
    options.onRefresh = [state] {
        if (state)
            runInBackground(state->load(), lcCashFlow(), "cash flow refresh");
    };
    options.busy = m_state->busy();
    options.refreshTooltip = t.refresh;
    auto *next = new OfficeReportScaffold(t.cashFlow, makeContent(), options);
    showInstead(this, m_scaffold, next);
    m_scaffold = next;
}

} // namespace tovu
