#include "purchase_orders_screen.h"

#include "api_json.h"
#include "format.h"
#include "number_input_formatter.h"
#include "theme.h"

#include <QDateTime>
#include <QStringList>

#include <charconv>
#include <cmath>

namespace tovu {

namespace purchasing {

namespace {

const boost::json::value *memberOf(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

QString textOf(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = memberOf(o, key);
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

QString filled(QString text, QStringView key, const QString &value)
{
    return text.replace(QLatin1Char('{') + key + QLatin1Char('}'), value);
}

} // namespace

// ---- status -------------------------------------------------------------------------------------

PurchaseOrderStatus statusFromText(QStringView status)
{
    if (status == u"ordered")
        return PurchaseOrderStatus::Ordered;
    if (status == u"received")
        return PurchaseOrderStatus::Received;
    if (status == u"cancelled")
        return PurchaseOrderStatus::Cancelled;
    return PurchaseOrderStatus::Draft;
}

PurchaseOrderStatus orderStatus(const boost::json::object &order)
{
    return statusFromText(textOf(order, "status"));
}

QString statusLabel(PurchaseOrderStatus status, const PurchaseOrdersL &t)
{
    switch (status) {
    case PurchaseOrderStatus::Ordered:
        return t.ordered;
    case PurchaseOrderStatus::Received:
        return t.receivedStatus;
    case PurchaseOrderStatus::Cancelled:
        return t.cancelledStatus;
    case PurchaseOrderStatus::Draft:
        break;
    }
    return t.draft;
}

QColor statusColour(PurchaseOrderStatus status)
{
    switch (status) {
    case PurchaseOrderStatus::Ordered:
        return rgba(palette::AccentBlue);
    case PurchaseOrderStatus::Received:
        return rgba(palette::Green);
    case PurchaseOrderStatus::Cancelled:
        return rgba(palette::OfficeSecondary);
    case PurchaseOrderStatus::Draft:
        break;
    }
    return rgba(palette::Yellow);
}

StatusTag *statusBadge(PurchaseOrderStatus status, const QString &label, QWidget *parent)
{
    auto *badge = new StatusTag(label, statusColour(status), {}, parent);
    badge->setLook(StatusTagLook::Soft);
    badge->setObjectName(QStringLiteral("purchaseOrderStatus"));
    return badge;
}

OfficeListBadge statusListBadge(const boost::json::object &order, const PurchaseOrdersL &t)
{
    const PurchaseOrderStatus status = orderStatus(order);
    OfficeListBadge badge{statusLabel(status, t), statusColour(status), {}};
    badge.look = StatusTagLook::Soft;
    return badge;
}

// ---- texts of an order --------------------------------------------------------------------------

QString numberText(const boost::json::value *value)
{
    if (!value)
        return QString();
    if (value->is_int64())
        return QString::number(value->get_int64());
    if (value->is_uint64())
        return QString::number(value->get_uint64());
    if (value->is_double() && std::isfinite(value->get_double()))
        return fmtNum(value->get_double());
    return QString();
}

QString docNumber(const boost::json::object &order, const PurchaseOrdersL &t)
{
    const QString number = numberText(memberOf(order, "number"));
    if (number.isEmpty())
        return QString();
    return filled(t.orderNumber, u"number", number);
}

QString fmtDate(const boost::json::value *value)
{
    if (!value || !value->is_string())
        return QString();
    const QString text = json::qstr(value->get_string());
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return QString();
    return fmtDateTime(at.toLocalTime());
}

QString fmtDay(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return text;
    return parts.at(2) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') + parts.at(0);
}

QString invoiceText(const boost::json::object &order, const PurchaseOrdersL &t)
{
    const QString number = textOf(order, "invoiceNumber").trimmed();
    const boost::json::value *day = memberOf(order, "invoiceDate");
    // An empty date counts as none, so no dangling "of" is shown.
    const bool dated = day && day->is_string() && !day->get_string().empty();
    const QString date = dated ? fmtDay(json::qstr(day->get_string())) : QString();
    if (!number.isEmpty() && dated)
        return filled(filled(t.invoiceNumberAndDate, u"number", number), u"date", date);
    if (!number.isEmpty())
        return filled(t.invoiceNumber, u"number", number);
    if (dated)
        return filled(t.invoiceOfDate, u"date", date);
    return QString();
}

// ---- numbers ------------------------------------------------------------------------------------

QString groupDigits(QStringView decimalText)
{
    return groupDecimalText(decimalText);
}

double round(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    return parseQtyInput(roundedDecimalText(value, decimals)).value_or(value);
}

QString fmtNum(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QString::number(qint64(value));
    char buffer[512];
    const auto written
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

std::optional<double> parseNum(QStringView text)
{
    return parseQtyInput(text);
}

} // namespace purchasing

} // namespace tovu
