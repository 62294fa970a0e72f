/*
 * Turns JSON rows into the short texts and numbers the guest screens show, keeping no state
 * between calls. Members are read through rowText() and json::finiteNumber(), and one that is
 * missing or does not read ends as 0, an empty string or no value, so one bad row does not stop a
 * list from painting.
 */
#include "guest_rules.h"

#include "api_json.h"
#include "day_keys.h"
#include "floor_plan.h"
#include "format.h"

#include "i18n/customers_l10n.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tovu::guests {

namespace {

// A money member rounded to whole minor units; 0 when absent or not a number.
qint64 minorUnits(const boost::json::object &row, std::string_view key)
{
    const auto it = row.find(key);
    const std::optional<double> value
        = json::finiteNumber(it != row.end() ? &it->value() : nullptr);
    // llround() rounds halves away from zero: 1200.5 becomes 1201.
    return value ? std::llround(*value) : 0;
}

std::optional<double> number(const boost::json::object &row, std::string_view key)
{
    const auto it = row.find(key);
    return json::finiteNumber(it != row.end() ? &it->value() : nullptr);
}

QString name(const boost::json::object &customer)
{
    return rowText(customer, "name").value_or(QString());
}

} // namespace

QString heading(const boost::json::object &customer)
{
    const QString shown = name(customer);
    return shown.isEmpty() ? rowText(customer, "phone").value_or(QString()) : shown;
}

std::optional<QString> phoneLine(const boost::json::object &customer)
{
    // The same test as in heading(): with no name the heading is already the phone, and a second
    // line would repeat it.
    if (name(customer).isEmpty())
        return std::nullopt;
    return rowText(customer, "phone").value_or(QString());
}

QString summary(const CustomersL &t, const boost::json::object &customer, const QString &currency)
{
    // `lastOrderAt` decides, not the count: a row with `totalOrders` 3 and no `lastOrderAt` still
    // reads as having no orders.
    if (!rowText(customer, "lastOrderAt"))
        return t.noOrdersYet;
    const QString sep = QStringLiteral(": ");
    return t.orders + sep + rowText(customer, "totalOrders").value_or(QString())
           + QStringLiteral(" · ") + t.spent + sep + formatMoney(minorUnits(customer, "totalSpent"))
           + u' ' + currency;
}

QString bonus(const boost::json::object &customer, const QString &currency)
{
    const qint64 balance = minorUnits(customer, "bonusBalance");
    if (balance <= 0)
        return {};
    return formatMoney(balance) + u' ' + currency;
}

QString pct(double fee)
{
    // The bound keeps the cast well inside qint64. 12.0 gives "12", while 12.5 goes on to the
    // shortest form, "12.5".
    if (std::isfinite(fee) && fee == std::trunc(fee) && std::abs(fee) < 1e15)
        return QString::number(qint64(fee));
    return QString::number(fee, 'g', QLocale::FloatingPointShortest);
}

double feeOf(const QString &typed)
{
    QString text = typed.trimmed();
    text.replace(u',', u'.');
    if (text.count(u'.') > 1)
        return 0;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

QString feeField(const boost::json::object &source)
{
    const std::optional<double> fee = number(source, "commissionPercent");
    return fee && *fee > 0 ? pct(*fee) : QString();
}

QString reviewWhen(const boost::json::object &review)
{
    const std::optional<QString> text = rowText(review, "createdAt");
    if (!text)
        return {};
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*text, Qt::ISODate);
    if (!at.isValid())
        return {};
    return toTashkent(at).toString(QStringLiteral("dd.MM.yy HH:mm"));
}

QString orderNo(const boost::json::object &review)
{
    const std::optional<double> n = number(review, "orderNumber");
    const qint64 shown = n ? std::llround(*n) : 0;
    // Three digits is a minimum, not a limit: 7 gives "№ 007" and 1234 gives "№ 1234".
    return QStringLiteral("№ ") + QStringLiteral("%1").arg(shown, 3, 10, QLatin1Char('0'));
}

int filledStars(const boost::json::object &review)
{
    const std::optional<double> rating = number(review, "rating");
    if (!rating)
        return 0;
    // Part stars are dropped and the result held to 0–5: 4.9 fills four, 7 fills five, -1 none.
    // Clamping before the cast keeps a huge rating within int.
    return int(std::clamp<double>(std::floor(*rating), 0, 5));
}

} // namespace tovu::guests
