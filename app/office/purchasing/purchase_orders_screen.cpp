/*
 * Turns purchase order records into the rows of a searchable office list and opens the pages that
 * create or show an order. The helpers read JSON fields defensively and give an empty text for
 * what is missing, so the detail line can simply drop that piece. The state loads the orders and,
 * in the same pass, keeps the suppliers, because the create form is opened with them. The
 * declaration ties the helpers and the state together as callbacks for the generic list page,
 * which the screen widget hosts.
 */
#include "purchase_orders_screen.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_document_form.h"
#include "purchase_order_detail_screen.h"
#include "purchase_order_form.h"
#include "theme.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace tovu {

namespace {

// Null when the key is absent. The pointer refers into the object itself, so it must not outlive
// the object or a change to it.
const boost::json::value *memberOf(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

} // namespace

namespace purchasing {

// A missing key and a value of another type both give a null text; a number is not converted, so a
// numeric field has to go through numberText.
QString recordText(const boost::json::object &record, std::string_view key)
{
    const boost::json::value *v = memberOf(record, key);
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

// ---- status -------------------------------------------------------------------------------------

PurchaseOrderStatus statusFromText(QStringView status)
{
    if (status == u"ordered")
        return PurchaseOrderStatus::Ordered;
    if (status == u"received")
        return PurchaseOrderStatus::Received;
    if (status == u"cancelled")
        return PurchaseOrderStatus::Cancelled;
    // A missing, unknown or differently cased status ends here too, so such an order is shown as a
    // draft.
    return PurchaseOrderStatus::Draft;
}

PurchaseOrderStatus orderStatus(const boost::json::object &order)
{
    return statusFromText(recordText(order, "status"));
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
    // Draft shares the return after the switch. With no default case, compilers that check enum
    // switches can point out a status added later.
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

// Label and colour come from the same status value, so they cannot disagree. The soft look matches
// the one statusBadge gives its widget.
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
    // A JSON number is held as one of three kinds, and each needs its own accessor. A string such
    // as "12" is none of them and yields a null text.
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
    return fmt(t.orderNumber, {{QStringLiteral("number"), number}});
}

QString fmtDate(const boost::json::value *value)
{
    if (!value || !value->is_string())
        return QString();
    const QString text = json::qstr(value->get_string());
    // A text that neither format can read gives a null result, which orderDetailLine then leaves
    // out.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return QString();
    // A time with an offset is moved to the user's zone: 23:30 UTC on 1 March reads as 00:30 on 2
    // March at UTC+1.
    return fmtDateTime(at.toLocalTime());
}

QString fmtDay(const QString &text)
{
    // Only the text is rearranged, "2024-03-05" to "05.03.2024", so no time zone can shift the
    // day. Anything without exactly three parts is returned as it came.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return text;
    return parts.at(2) + QLatin1Char('.') + parts.at(1) + QLatin1Char('.') + parts.at(0);
}

QString invoiceText(const boost::json::object &order, const PurchaseOrdersL &t)
{
    // Trimmed first, so a number made only of blanks counts as none and the text falls back to the
    // date alone, or to nothing.
    const QString number = recordText(order, "invoiceNumber").trimmed();
    const boost::json::value *day = memberOf(order, "invoiceDate");
    // An empty date counts as none, so no dangling "of" is shown.
    const bool dated = day && day->is_string() && !day->get_string().empty();
    const QString date = dated ? fmtDay(json::qstr(day->get_string())) : QString();
    if (!number.isEmpty() && dated)
        return fmt(t.invoiceNumberAndDate,
                   {{QStringLiteral("number"), number}, {QStringLiteral("date"), date}});
    if (!number.isEmpty())
        return fmt(t.invoiceNumber, {{QStringLiteral("number"), number}});
    if (dated)
        return fmt(t.invoiceOfDate, {{QStringLiteral("date"), date}});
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
    // Rounds by writing the value as decimal text and reading that back. If the text cannot be
    // read, the unrounded value is returned.
    return parseQtyInput(roundedDecimalText(value, decimals)).value_or(value);
}

QString fmtNum(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Below 9.0e15 each whole double is exact and fits qint64, so 3.0 becomes "3" and -0.0 becomes
    // "0". The bound also keeps the cast from overflowing.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return QString::number(qint64(value));
    // Without a precision, to_chars writes the shortest digits that read back to the same double,
    // and the fixed format rules out an exponent: 0.1 stays "0.1". Even the extreme doubles need
    // fewer than 400 characters, so the buffer suffices. No terminating zero is written, hence the
    // explicit length below.
    char buffer[512];
    const auto written
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

std::optional<double> parseNum(QStringView text)
{
    return parseQtyInput(text);
}

// ---- a row of the list --------------------------------------------------------------------------

QString orderDetailLine(const boost::json::object &order, const PurchaseOrdersL &t)
{
    QStringList parts{docNumber(order, t), fmtDate(memberOf(order, "createdAt"))};
    const QString count = numberText(memberOf(order, "lineCount"));
    if (!count.isEmpty()) {
        // The count is parsed only to choose the plural form; a text that is no whole number, such
        // as "2.5", counts as 0 there while the line still shows it unchanged.
        const QString &form = pluralForm(recordLanguage(t, &purchaseOrdersL),
                                         count.toLongLong(),
                                         t.lineCountOne,
                                         t.lineCountFew,
                                         t.lineCount);
        parts << fmt(form, {{QStringLiteral("count"), count}});
    }
    parts << invoiceText(order, t);
    // Null and empty texts compare equal in Qt, so this removes each missing piece, and no
    // separator is left without a text beside it.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00B7 "));
}

QVariantList orderSearchValues(const boost::json::object &order)
{
    // An absent value becomes an invalid QVariant but keeps its place, so the result has three
    // entries for each order: supplier, invoice number, order number.
    const auto present = [](const QString &text) {
        return text.isNull() ? QVariant() : QVariant(text);
    };
    const boost::json::value *supplier = memberOf(order, "supplierName");
    const boost::json::value *invoice = memberOf(order, "invoiceNumber");
    const QString number = numberText(memberOf(order, "number"));
    return {supplier && supplier->is_string() ? QVariant(json::qstr(supplier->get_string()))
                                              : QVariant(),
            invoice && invoice->is_string() ? QVariant(json::qstr(invoice->get_string()))
                                            : QVariant(),
            present(number.isEmpty() ? QString() : number)};
}

} // namespace purchasing

// ---- opening an order ---------------------------------------------------------------------------

QCoro::Task<bool> openPurchaseOrderDetail(QWidget *context,
                                          TovuApi api,
                                          RosterUser user,
                                          QString orderId)
{
    // The values are captured by copy, so the factory does not depend on this function's
    // parameters when it builds the page.
    std::function<QWidget *()> make = [api, user, orderId] {
        return new PurchaseOrderDetailScreen(api, user, orderId);
    };
    co_return co_await openOfficePage(context, std::move(make));
}

// ---- state --------------------------------------------------------------------------------------

PurchaseOrdersState::PurchaseOrdersState(TovuApi api,
                                         RosterUser user,
                                         QString title,
                                         QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
{
    // The openers capture copies rather than this, so an opened page does not need the state to
    // stay alive.
    const TovuApi a = m_api;
    const RosterUser u = m_user;
    m_openCreate
        = [a, u](QWidget *context, QList<boost::json::object> suppliers) -> QCoro::Task<bool> {
        co_return co_await openPurchaseOrderForm(context, a, u, std::move(suppliers));
    };
    m_openDetail = [a, u](QWidget *context, QString orderId) -> QCoro::Task<bool> {
        co_return co_await openPurchaseOrderDetail(context, a, u, std::move(orderId));
    };
}

QCoro::Task<boost::json::array> PurchaseOrdersState::load()
{
    // The state may be destroyed while a request is pending. What the requests need is therefore
    // copied into the coroutine first, and members are touched afterwards only if the pointer
    // still holds.
    QPointer<PurchaseOrdersState> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    boost::json::array orders = co_await api.purchaseOrders(userId);
    boost::json::array suppliers = co_await api.suppliers(userId);
    // Reached only when both requests succeeded; if either throws, the earlier suppliers stay in
    // place. Entries that are not objects are skipped.
    if (self) {
        m_suppliers.clear();
        for (const boost::json::value &v : suppliers)
            if (const boost::json::object *supplier = v.if_object())
                m_suppliers << *supplier;
    }
    co_return orders;
}

QCoro::Task<bool> PurchaseOrdersState::create(QWidget *context)
{
    // The opener is a coroutine lambda whose captures live in the function object, not in its own
    // frame. This local copy keeps them alive until the await ends, even if the state goes away.
    // Without an opener the result is false.
    auto open = m_openCreate;
    const QList<boost::json::object> suppliers = m_suppliers;
    co_return open ? co_await open(context, suppliers) : false;
}

QCoro::Task<bool> PurchaseOrdersState::openDetail(QWidget *context, QString orderId)
{
    auto open = m_openDetail;
    co_return open ? co_await open(context, std::move(orderId)) : false;
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration purchaseOrdersDeclaration(PurchaseOrdersState *state)
{
    using namespace purchasing;
    // The callbacks hold the state weakly. Once it is gone they give an empty subline, no badge
    // and an empty list.
    QPointer<PurchaseOrdersState> s(state);
    OfficeListDeclaration d;
    d.title = state->title();
    d.columns << OfficeListColumn{
        QString(), 1, Qt::AlignLeading, [](const boost::json::object &row) {
            return purchasing::recordText(row, "supplierName");
        }};
    d.subline = [s](const boost::json::object &row) {
        return s ? orderDetailLine(row, purchaseOrdersL(s)) : QString();
    };
    d.badge = [s](const boost::json::object &row) -> std::optional<OfficeListBadge> {
        if (!s)
            return std::nullopt;
        return statusListBadge(row, purchaseOrdersL(s));
    };
    d.searchKey = &orderSearchValues;
    d.load = [s]() -> QCoro::Task<boost::json::array> {
        if (!s)
            co_return boost::json::array();
        co_return co_await s->load();
    };
    declareDocumentList(
        d, state, [](const boost::json::object &row) { return purchasing::recordText(row, "id"); });
    // Captures nothing and writes to the declaration it is handed, so it also works on a copy
    // after this function has returned. A captured reference to the local one would dangle.
    d.retext = [](OfficeListDeclaration &d, const QObject *context) {
        const PurchaseOrdersL &t = purchaseOrdersL(context);
        d.emptyText = t.noPurchaseOrdersYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noPurchasingAccess;
    };
    // The first call fills in the texts, which are otherwise still unset when the declaration is
    // returned.
    d.retext(d, state);
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

PurchaseOrdersScreen::PurchaseOrdersScreen(TovuApi api,
                                           RosterUser user,
                                           QString title,
                                           QWidget *parent)
    : QWidget(parent)
    , m_state(new PurchaseOrdersState(std::move(api), std::move(user), std::move(title), this))
    , m_page(new OfficeListPage(purchaseOrdersDeclaration(m_state)))
{
    setObjectName(QStringLiteral("purchaseOrdersScreen"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The page was created without a parent; adding it to the layout makes it a child of the
    // screen, which then owns it as it owns the state.
    l->addWidget(m_page);
}

} // namespace tovu
