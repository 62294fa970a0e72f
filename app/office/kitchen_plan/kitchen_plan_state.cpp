/*
 * Reads the server's plan answer into a Plan, turns it into screen texts and printed lines, and
 * runs the requests that load it or change one dish's portions. A load and a ready answer both
 * pass through readPlan() and apply(), which set the plan, the chosen day and the overrides
 * together. A portions write does not load again: it patches the overrides, which portionsOf()
 * consults before the computed number. Each coroutine copies what it needs before waiting, then
 * checks that the state still exists before touching it.
 */
#include "kitchen_plan_state.h"

#include "api_json.h"
#include "day_keys.h"
#include "format.h"
#include "i18n/kitchen_plan_l10n.h"
#include "office_api.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_slip.h"

#include <QPointer>

#include <cmath>

namespace tovu::kitchen_plan {

namespace {

using boost::json::object;
using boost::json::value;

// Null means the key is absent; a JSON null comes back as a real pointer to a null value, so
// callers still have to test the kind.
const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

std::optional<QString> textOf(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return json::qstr(v->get_string());
}

// A calendar day key, else none: the day arithmetic and DD.MM cut need one.
std::optional<QString> dayOf(const value *v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    const QString key = json::qstr(v->get_string());
    // Text of the right form can still name no day: "2025-02-30" is refused here.
    if (!QDate::fromString(key, QStringLiteral("yyyy-MM-dd")).isValid())
        return std::nullopt;
    return key;
}

// The pointers lead into `o`, so they hold only while that object lives unchanged. Items that are
// not objects are skipped, the rest keep their order.
QList<const object *> objectsIn(const object &o, std::string_view key)
{
    QList<const object *> out;
    const value *v = member(o, key);
    if (!v || !v->is_array())
        return out;
    for (const value &item : v->get_array())
        if (item.is_object())
            out << &item.get_object();
    return out;
}

// The match is exact; a unit spelled any other way is rounded as a measured quantity.
bool isPieces(const QString &unit)
{
    return unit == u"pcs" || unit == u"шт";
}

} // namespace

int Plan::dishCount() const
{
    int n = 0;
    for (const Group &g : groups)
        n += int(g.rows.size());
    return n;
}

Plan readPlan(const object &answer)
{
    Plan plan;
    plan.date = dayOf(member(answer, "date"));
    plan.today = dayOf(member(answer, "today"));
    // Without a usable number the default of 4 stays. The clamp comes before the cast to int: 4.9
    // gives 4, -3 gives 0.
    if (const auto weeks = wholeOf(json::finiteNumber(member(answer, "weeks"))))
        plan.weeks = int(std::clamp<qint64>(*weeks, 0, 1000));
    // Bad days are dropped one by one. If none is left the basis is empty, and nothingToPlan() is
    // then true.
    if (const value *basis = member(answer, "basis"); basis && basis->is_array())
        for (const value &day : basis->get_array())
            if (const auto key = dayOf(&day))
                plan.basis << *key;
    // Only presence matters here: any value other than null counts as having sales, and the day
    // itself is not read.
    const value *firstSale = member(answer, "firstSaleDay");
    plan.hasSales = firstSale && !firstSale->is_null();
    const value *byStation = member(answer, "byStation");
    plan.byStation = byStation && byStation->is_bool() && byStation->get_bool();
    for (const object *g : objectsIn(answer, "groups")) {
        Group group;
        group.label = textOf(*g, "label");
        for (const object *r : objectsIn(*g, "rows")) {
            DishRow row;
            row.productId = textOf(*r, "productId").value_or(QString());
            row.name = textOf(*r, "name").value_or(QString());
            row.category = textOf(*r, "category");
            row.expected = json::finiteNumber(member(*r, "expected"));
            row.autoPortions = json::finiteNumber(member(*r, "auto"));
            // Stays optional because none and 0 differ: an override of 0 plans no portions, while
            // none falls back to the computed number.
            row.override = json::finiteNumber(member(*r, "override"));
            group.rows << std::move(row);
        }
        plan.groups << std::move(group);
    }
    for (const object *p : objectsIn(answer, "preps")) {
        Prep prep;
        prep.name = textOf(*p, "name").value_or(QString());
        prep.unit = textOf(*p, "unit").value_or(QString());
        prep.need = json::finiteNumber(member(*p, "need")).value_or(0);
        prep.stock = json::finiteNumber(member(*p, "stock")).value_or(0);
        prep.toMake = json::finiteNumber(member(*p, "toMake")).value_or(0);
        plan.preps << std::move(prep);
    }
    return plan;
}

std::optional<qint64> wholeOf(std::optional<double> value)
{
    // Beyond this no kitchen counts portions, and the cast would overflow.
    constexpr double Limit = 1e15;
    // The finite check cannot be left to the limit, since NaN compares false with it and would
    // reach the cast.
    if (!value || !std::isfinite(*value) || std::abs(*value) >= Limit)
        return std::nullopt;
    return qint64(std::trunc(*value));
}

qint64 portionsOf(const DishRow &row, const Overrides &overrides)
{
    // A dish can lack an entry or have an entry without a value, as after a reset; both fall
    // through to the computed portions. The last test asks for presence, not for a number above
    // zero, so an override of 0 wins over an `auto` of 12.8, which would otherwise give 12.
    if (const auto it = overrides.constFind(row.productId); it != overrides.constEnd() && *it)
        return **it;
    return wholeOf(row.autoPortions).value_or(0);
}

QString expectedText(std::optional<double> value)
{
    QString text = QString::number(std::round(value.value_or(0) * 10) / 10, 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    // A small negative such as -0.04 rounds to negative zero; a sign left from that is dropped.
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

double qtyValue(double value, const QString &unit)
{
    // The subtraction absorbs floating-point noise: 3.0000000004 stays 3, while 3.01 becomes 4.
    if (isPieces(unit))
        return std::ceil(value - 0.000000001);
    // The unrounded value picks the branch, so 9.996 is rounded to hundredths and gives 10, and
    // 12.4 gives 12.
    if (value < 10)
        return std::round(value * 100) / 100;
    return std::round(value);
}

QString qtyText(double value, const QString &unit)
{
    return formatQty(qtyValue(value, unit)) + QLatin1Char(' ') + unit;
}

QString fullDate(const QString &dayKey, const KitchenPlanL &t)
{
    // The weekday number counts from 1, the list of names from 0.
    return t.weekdays.value(weekdayOfKey(dayKey) - 1) + QLatin1Char(' ')
           + ddmmyyyy(QDate::fromString(dayKey, QStringLiteral("yyyy-MM-dd")));
}

QString chipLabel(const QString &dayKey, const QString &today, const KitchenPlanL &t)
{
    if (dayKey == today)
        return t.today;
    // Tomorrow is counted from the `today` passed in, not from the device's clock: with 2025-03-31
    // it is 2025-04-01.
    if (dayKey == addDayKeys(today, 1))
        return t.tomorrow;
    return t.weekdays.value(weekdayOfKey(dayKey) - 1) + QLatin1Char(' ') + ddmm(dayKey);
}

QString basisNote(const Plan &plan, const KitchenPlanL &t)
{
    QString note = QString(t.averageOfSameWeekdays)
                       .replace(QStringLiteral("{n}"), QString::number(plan.weeks))
                   + QLatin1Char(' ') + t.portionsRoundedUp;
    if (!plan.basis.isEmpty()) {
        QStringList days;
        for (const QString &day : plan.basis)
            days << ddmm(day);
        note += QLatin1Char(' ') + t.basedOn + QStringLiteral(": ")
                + days.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    return note;
}

QString groupLabel(const Group &group, bool byStation, const KitchenPlanL &t)
{
    if (group.label)
        return *group.label;
    return byStation ? t.noStation : t.noCategory;
}

QStringList printLines(const Plan &plan,
                       const Overrides &overrides,
                       int width,
                       const KitchenPlanL &t)
{
    Slip slip(width, QStringLiteral("ru"));
    slip.text(t.kitchenPlan, true, true);
    if (plan.date)
        slip.text(fullDate(*plan.date, t), false, true);
    slip.rule();
    for (const Group &group : plan.groups) {
        slip.text(groupLabel(group, plan.byStation, t), true);
        // The numbers come from the overrides passed in, not from `row.override`, so portions
        // changed since the load are printed too.
        for (const DishRow &row : group.rows)
            slip.pair(row.name, QString::number(portionsOf(row, overrides)));
        slip.gap();
    }
    if (!plan.preps.isEmpty()) {
        slip.rule();
        slip.text(t.prepSemiFinished, true);
        // A preparation with nothing to make keeps its line and gets a dash instead of a quantity.
        for (const Prep &prep : plan.preps)
            slip.pair(prep.name,
                      prep.toMake > 0 ? qtyText(prep.toMake, prep.unit) : QStringLiteral("-"));
    }
    return slip.lines;
}

// ---- the state ----

KitchenPlanState::KitchenPlanState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

// Only stores the code, with no signal and no load. texts() follows at once, but an error text
// already set keeps its old language until the next load.
void KitchenPlanState::setLanguage(const QString &code)
{
    m_language = code;
}

const KitchenPlanL &KitchenPlanState::texts() const
{
    return kitchenPlanL(m_language);
}

bool KitchenPlanState::overridden(const QString &productId) const
{
    // apply() inserts an entry for every dish, most often to say there is no override, so finding
    // the key is not enough.
    const auto it = m_overrides.constFind(productId);
    return it != m_overrides.constEnd() && it->has_value();
}

QString KitchenPlanState::today() const
{
    // While a plan is kept its own day wins, so a screen left open past midnight moves on only
    // with the next answer.
    if (m_plan && m_plan->today)
        return *m_plan->today;
    return tashkentDayKey(currentInstant());
}

QString KitchenPlanState::shownDay() const
{
    return m_chosenDay ? *m_chosenDay : addDayKeys(today(), 1);
}

QList<DayChip> KitchenPlanState::chips() const
{
    const KitchenPlanL &t = texts();
    const QString first = today();
    const QString shown = shownDay();
    QList<DayChip> chips;
    // Tracks whether the shown day is one of the seven. With today the 10th they run to the 16th;
    // for the 20th none is selected, and the last chip takes over the full date and the selection.
    bool among = false;
    for (int i = 0; i < 7; ++i) {
        const QString day = addDayKeys(first, i);
        among = among || day == shown;
        chips << DayChip{chipLabel(day, first, t), day, day == shown};
    }
    chips << (among ? DayChip{t.otherDate, std::nullopt, false}
                    : DayChip{fullDate(shown, t), std::nullopt, true});
    return chips;
}

std::pair<QDate, QDate> KitchenPlanState::pickerRange()
{
    const int year = currentInstant().toLocalTime().date().year();
    return {QDate(year - 1, 1, 1), QDate(year + 1, 12, 31)};
}

void KitchenPlanState::apply(Plan plan)
{
    // An answer without a valid day leaves the chosen one as it was.
    if (plan.date)
        m_chosenDay = plan.date;
    // Rebuilt from the answer alone, so no override of the previous plan or day survives.
    m_overrides.clear();
    for (const Group &g : plan.groups)
        for (const DishRow &row : g.rows)
            m_overrides.insert(row.productId, wholeOf(row.override));
    m_plan = std::move(plan);
}

void KitchenPlanState::applyAnswer(const object &answer)
{
    ++m_generation; // a load still on its way would replace it
    m_error.reset();
    m_noAccess = false;
    // The load outdated by the new generation returns early and will not clear this itself.
    m_loading = false;
    apply(readPlan(answer));
    emit changed();
}

QCoro::Task<void> KitchenPlanState::load()
{
    QPointer<KitchenPlanState> self(this);
    const KitchenPlanL &t = texts();
    if (!officeCan(m_user, u"reports.view")) {
        ++m_generation; // an answer still on its way is no longer wanted
        m_noAccess = true;
        m_error = t.noReportsAccess;
        m_loading = false;
        emit changed();
        co_return;
    }
    m_noAccess = false;
    // Loads are not cancelled: only the answer of the latest one is applied, so a slow answer for
    // a day chosen earlier cannot replace the plan and the chip chosen since.
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();
    // Copied before the wait, so the message keeps the language in which the request was made.
    const QString noConnection = t.noConnectionPlanOnline;
    std::optional<Plan> plan;
    std::exception_ptr failure;
    try {
        auto request = OfficeApi(m_api).kitchenPlan(m_user.id, m_language, m_chosenDay);
        const object answer = co_await std::move(request);
        plan = readPlan(answer);
    } catch (...) {
        // Kept for later, so that a failure passes the same check below as an answer does.
        failure = std::current_exception();
    }
    // `self` is tested first because m_generation is a member and may be gone. An outdated load
    // leaves m_loading alone: if load 5 returns after load 6 began, the flag belongs to load 6.
    if (!self || generation != m_generation)
        co_return;
    // On failure the previous plan and its overrides stay in place beside the error.
    if (plan)
        apply(std::move(*plan));
    else
        m_error = officeErrorText(failure, noConnection, this);
    m_loading = false;
    emit changed();
}

QCoro::Task<void> KitchenPlanState::selectDate(QString dayKey)
{
    // Choosing the same day again does nothing, even after a failed load; a retry has to call
    // load() itself.
    if (m_chosenDay == dayKey)
        co_return;
    // Set before the request, so the chips move to the new day at once.
    m_chosenDay = dayKey;
    co_await load();
}

QCoro::Task<void> KitchenPlanState::setPortions(QString productId, qint64 portions)
{
    return writePortions(std::move(productId), portions);
}

QCoro::Task<void> KitchenPlanState::resetPortions(QString productId)
{
    return writePortions(std::move(productId), std::nullopt);
}

QCoro::Task<void> KitchenPlanState::writePortions(QString productId, std::optional<qint64> portions)
{
    if (!m_plan || !m_plan->date)
        co_return;
    QPointer<KitchenPlanState> self(this);
    // A copy, because another load may replace m_plan while the write is under way.
    const QString date = *m_plan->date;
    const KitchenPlanL &t = texts();
    const QString saved = t.portionsSaved;
    const QString noConnection = t.noConnectionPlanOnline;
    // Announced before the request, so the dish can be shown as busy during it.
    m_saving = productId;
    emit changed();
    std::exception_ptr failure;
    try {
        const OfficeApi api(m_api);
        // Tests presence: 0 portions is sent as an override of 0, and only none clears it.
        if (portions) {
            auto request = api.setKitchenPlanPortions(m_user.id, date, productId, *portions);
            co_await std::move(request);
        } else {
            auto request = api.clearKitchenPlanPortions(m_user.id, date, productId);
            co_await std::move(request);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The overrides are not touched on failure, so the dish keeps its former number.
        emit toast(officeErrorText(failure, noConnection, this), true);
    } else {
        // A plan of another day loaded meanwhile has its own overrides.
        if (m_plan && m_plan->date == date)
            m_overrides[productId] = portions;
        // A reset shows the computed portions again without a word.
        if (portions)
            emit toast(saved, false);
    }
    // Reached after success and failure alike, else the dish would stay busy.
    m_saving.reset();
    emit changed();
}

QCoro::Task<void> KitchenPlanState::print()
{
    if (!m_plan)
        co_return;
    QPointer<KitchenPlanState> self(this);
    const KitchenPlanL &t = texts();
    // The plan and overrides are copied before the first wait, so the slip matches the moment of
    // the call even if another day loads meanwhile.
    const Plan plan = *m_plan;
    const Overrides overrides = m_overrides;
    std::optional<QString> failure;
    try {
        const PrinterSettings settings = co_await PrinterSettings::load();
        co_await ReceiptPrinter::printLines(
            settings,
            printLines(plan, overrides, int(std::clamp<qint64>(settings.width, 1, 500)), t));
    } catch (const PrinterException &e) {
        // A printer failure brings its own message; anything else gets the general connection
        // text.
        failure = e.message;
    } catch (...) {
        failure = t.noConnectionPlanOnline;
    }
    // The printing works on local copies and can finish without the state; only the toasts need
    // it.
    if (!self)
        co_return;
    if (failure)
        emit toast(*failure, true);
    else
        emit toast(t.planSentToPrinter, false);
}

} // namespace tovu::kitchen_plan
