#pragma once

// The kitchen's production plan of a day: how many portions of each dish to cook and which
// preparations to make for them. The server computes the plan; the office chooses the day,
// overrides or resets a dish's portions for that day and prints the plan on the receipt printer.
// The reading of the answer, the texts it shows and the printed lines are pure; the state is kept
// apart from the widgets so that it is tested without them.

#include "api.h"
#include "api_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

struct KitchenPlanL;

namespace kitchen_plan {

struct DishRow
{
    QString productId;
    QString name;
    std::optional<QString> category;
    std::optional<double> expected;
    std::optional<double> autoPortions;
    std::optional<double> override;
};

struct Group
{
    std::optional<QString> label;
    QList<DishRow> rows;
};

struct Prep
{
    QString name;
    QString unit;
    double need = 0;
    double stock = 0;
    double toMake = 0;
};

struct Plan
{
    std::optional<QString> date;
    std::optional<QString> today;
    int weeks = 4;
    QStringList basis;
    bool hasSales = false; // `firstSaleDay` is not null
    bool byStation = false;
    QList<Group> groups;
    QList<Prep> preps;

    int dishCount() const;
    // Nothing to plan from: no paid sales yet, or no past day to average.
    bool nothingToPlan() const { return !hasSales || basis.isEmpty(); }
};

// The answer as the screen reads it: absent lists count as empty, a value of the wrong type as
// absent, and a day that is not a calendar date (YYYY-MM-DD) as none, so a bad answer shows less
// rather than failing.
Plan readPlan(const boost::json::object &answer);

// A whole number truncated towards zero; none for no number, one that is not finite or one too
// large to count in portions.
std::optional<qint64> wholeOf(std::optional<double> value);

using Overrides = QHash<QString, std::optional<qint64>>;
// The portions the row plans: its override, else `auto` truncated, else 0.
qint64 portionsOf(const DishRow &row, const Overrides &overrides);
// One decimal with a trailing ".0" dropped: 12.0 gives "12", 3.46 "3.5", none "0".
QString expectedText(std::optional<double> value);
// Pieces ("pcs", "шт") round up to whole ones, ignoring a billionth over; other units round to
// hundredths below 10 and to whole numbers from 10.
double qtyValue(double value, const QString &unit);
// formatQty of qtyValue, a blank and the unit.
QString qtyText(double value, const QString &unit);

// The short weekday, a blank and the day as DD.MM.YYYY.
QString fullDate(const QString &dayKey, const KitchenPlanL &t);
// "Today", "Tomorrow", else the short weekday, a blank and DD.MM.
QString chipLabel(const QString &dayKey, const QString &today, const KitchenPlanL &t);
// The grey line under the header.
QString basisNote(const Plan &plan, const KitchenPlanL &t);
// A group's heading: its label, else "No station" or "No category".
QString groupLabel(const Group &group, bool byStation, const KitchenPlanL &t);

// The printed plan: title, day, rule, every group (also one without rows) with its dishes and a
// gap, then the preparations, laid out at `width` characters on Russian paper.
QStringList printLines(const Plan &plan,
                       const Overrides &overrides,
                       int width,
                       const KitchenPlanL &t);

struct DayChip
{
    QString label;
    std::optional<QString> day; // none: the other-date chip
    bool selected = false;
};

class KitchenPlanState final : public QObject
{
    Q_OBJECT
public:
    KitchenPlanState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    const std::optional<Plan> &plan() const { return m_plan; }
    const std::optional<QString> &error() const { return m_error; }
    bool noAccess() const { return m_noAccess; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &chosenDay() const { return m_chosenDay; }
    const std::optional<QString> &savingProduct() const { return m_saving; }
    const Overrides &overrides() const { return m_overrides; }
    qint64 portionsOf(const DishRow &row) const
    {
        return kitchen_plan::portionsOf(row, m_overrides);
    }
    bool overridden(const QString &productId) const;

    // The plan's `today`, else the business day of now.
    QString today() const;
    // The chosen day, else the day after today.
    QString shownDay() const;
    // The seven days from today, then the other-date chip.
    QList<DayChip> chips() const;
    // 1 January of last year to 31 December of next year, by the device's local date.
    static std::pair<QDate, QDate> pickerRange();

    // The language of the request and of the texts.
    void setLanguage(const QString &code);
    const KitchenPlanL &texts() const;

    // Shows a plan answer as a load does: the chosen day and the overrides follow it.
    void applyAnswer(const boost::json::object &answer);
    QCoro::Task<void> load();
    // Loads the day unless it is the chosen one already.
    QCoro::Task<void> selectDate(QString dayKey);
    QCoro::Task<void> setPortions(QString productId, qint64 portions);
    QCoro::Task<void> resetPortions(QString productId);
    QCoro::Task<void> print();

signals:
    void changed();
    void toast(const QString &message, bool failure);

private:
    void apply(Plan plan);
    // Sets the product's portions for the plan's day, or with none returns it to the computed ones.
    QCoro::Task<void> writePortions(QString productId, std::optional<qint64> portions);

    TovuApi m_api;
    RosterUser m_user;
    QString m_language = QStringLiteral("en");
    std::optional<Plan> m_plan;
    std::optional<QString> m_error;
    bool m_noAccess = false;
    bool m_loading = false;
    std::optional<QString> m_chosenDay;
    Overrides m_overrides;
    std::optional<QString> m_saving;
    int m_generation = 0;
};

} // namespace kitchen_plan
} // namespace tovu
