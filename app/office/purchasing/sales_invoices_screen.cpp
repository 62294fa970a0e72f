/*
 * Turns invoice records held as JSON into rows of the shared office list. The functions of
 * `salesinvoices` read one record and give its texts, `SalesInvoicesState` loads the records and
 * opens the pages for a new or a chosen invoice, and `salesInvoicesDeclaration` ties the two
 * together as callbacks for `OfficeListPage`. The screen has to make the state before the
 * declaration, which takes its title and texts from it. Callbacks that need the state hold it
 * weakly and give an empty answer once it is gone.
 */
#include "sales_invoices_screen.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"
#include "i18n/sales_invoices_l10n.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "new_sales_invoice_screen.h"
#include "office_document_form.h"
#include "purchase_order_form.h"
#include "purchase_orders_screen.h"
#include "sales_invoice_detail_screen.h"
#include "sales_invoices_api.h"
#include "theme.h"
#include "transfer_status_chip.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

namespace tovu {

namespace salesinvoices {

QString money(double wholeUnits)
{
    return purchasing::amountText(wholeUnits);
}

QString day(const QString &key)
{
    return purchasing::fmtDay(key);
}

std::optional<double> number(const boost::json::object &record, std::string_view key)
{
    const auto it = record.find(key);
    return json::finiteNumber(it == record.end() ? nullptr : &it->value());
}

bool isCancelled(const boost::json::object &invoice)
{
    return purchasing::recordText(invoice, "status") == QLatin1String("cancelled");
}

QString numberText(const boost::json::object &invoice)
{
    const auto n = invoice.find("number");
    if (n == invoice.end())
        return QString();
    // A text is shown exactly as sent, so leading zeros as in "0042" stay; other kinds are
    // formatted by the shared number rule.
    return n->value().is_string() ? json::qstr(n->value().get_string())
                                  : purchasing::numberText(&n->value());
}

QString detailLine(const boost::json::object &invoice, const SalesInvoicesL &t)
{
    const auto count = invoice.find("lineCount");
    QStringList parts{
        day(purchasing::recordText(invoice, "date")),
        fmt(t.itemCount,
            {{QStringLiteral("count"),
              purchasing::numberText(count == invoice.end() ? nullptr : &count->value())}})};
    // A missing, zero or negative amount adds no part, so an invoice without returns shows two
    // parts at the most.
    if (const double returned = number(invoice, "returned").value_or(0); returned > 0)
        parts << t.returnedTotal + QLatin1Char(' ') + money(returned);
    // Empty parts go before the join, otherwise the line could begin with a separator or hold two
    // in a row.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00B7 "));
}

QVariantList searchValues(const boost::json::object &invoice)
{
    const auto text = [&](std::string_view key) {
        const auto it = invoice.find(key);
        return it != invoice.end() && it->value().is_string()
                   ? QVariant(json::qstr(it->value().get_string()))
                   : QVariant();
    };
    // The number is searched in the form the row shows; an empty one becomes a null value like the
    // other absent fields, not an empty text.
    const QString shown = numberText(invoice);
    return {text("buyerName"), shown.isEmpty() ? QVariant() : QVariant(shown), text("date")};
}

std::optional<double> shownAmountDue(const OfficeListState &list)
{
    const QList<boost::json::object> &rows = list.rows();
    int shown = 0;
    double sum = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (!list.showsAt(i))
            continue;
        // Counted before the status is looked at: a posted invoice of 100 and a cancelled one of
        // 40 make two shown and a sum of 100, while the posted one alone gives no sum. Two
        // cancelled ones give 0, not none.
        ++shown;
        const boost::json::object &row = rows.at(i);
        if (purchasing::recordText(row, "status") == QLatin1String("posted"))
            sum += number(row, "total").value_or(0);
    }
    if (shown < 2)
        return std::nullopt;
    return sum;
}

} // namespace salesinvoices

namespace {

// "Amount due" and the sum of the posted invoices shown; hidden while fewer than two are shown.
QWidget *amountDueRow(OfficeListState *list)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("salesInvoicesTotalRow"));
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(16, 4, 16, 8);
    auto *label = new KitText(QString(), 15, rgba(palette::OfficeText));
    label->setWeight(QFont::Bold);
    auto *amount = new KitText(QString(), 15, rgba(palette::OfficeText));
    amount->setObjectName(QStringLiteral("salesInvoicesAmountDue"));
    amount->setWeight(QFont::Bold);
    l->addWidget(label, 1);
    l->addWidget(amount);
    // The callback stays with the follower and may run when the list is gone, so it holds the list
    // weakly and then leaves the row as it is.
    QPointer<OfficeListState> shown(list);
    return new OfficeListFollower(list, box, [shown, box, label, amount] {
        if (!shown)
            return;
        const std::optional<double> due = salesinvoices::shownAmountDue(*shown);
        box->setVisible(due.has_value());
        if (!due)
            return;
        label->setText(salesInvoicesL(label).amountDue);
        amount->setText(salesinvoices::money(*due));
    });
}

} // namespace

// ---- state --------------------------------------------------------------------------------------

SalesInvoicesState::SalesInvoicesState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
{
    // Taken from the members because the parameters were moved from above. The openers own these
    // copies and do not refer to the state itself.
    const TovuApi a = m_api;
    const RosterUser u = m_user;
    m_openCreate = [a, u](QWidget *context) -> QCoro::Task<bool> {
        co_return co_await openSalesInvoiceForm(context, a, u, std::nullopt, false);
    };
    m_openDetail = [a, u](QWidget *context, boost::json::object row) -> QCoro::Task<bool> {
        // The detail page gets the id alone, so it does not depend on the fields the list row
        // happens to carry.
        const QString id = purchasing::recordText(row, "id");
        std::function<QWidget *()> make = [a, u, id] {
            return new SalesInvoiceDetailScreen(a, u, id);
        };
        co_return co_await openOfficePage(context, std::move(make));
    };
}

QCoro::Task<boost::json::array> SalesInvoicesState::load()
{
    // Api and user id are locals of the coroutine, so the request does not reach back into the
    // state while it waits.
    const SalesInvoicesApi api(m_api);
    const QString userId = m_user.id;
    co_return co_await api.salesInvoices(userId);
}

QCoro::Task<bool> SalesInvoicesState::create(QWidget *context)
{
    // The opener is copied into this coroutine's frame: its captures live inside the function
    // object and must last until the page closes, even if `setOpenCreate` replaces the member
    // meanwhile. Without an opener the answer is false, as for a page that changed nothing.
    auto open = m_openCreate;
    co_return open ? co_await open(context) : false;
}

QCoro::Task<bool> SalesInvoicesState::openDetail(QWidget *context, boost::json::object row)
{
    // Copied for the same reason as in `create`.
    auto open = m_openDetail;
    co_return open ? co_await open(context, std::move(row)) : false;
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration salesInvoicesDeclaration(SalesInvoicesState *state)
{
    using namespace salesinvoices;
    QPointer<SalesInvoicesState> s(state);
    const auto grey = [](const boost::json::object &) -> std::optional<QColor> {
        return rgba(palette::OfficeSecondary);
    };
    OfficeListDeclaration d;
    d.title = state->title();
    OfficeListColumn numberColumn{
        QString(), 1, Qt::AlignLeading, [](const boost::json::object &row) {
            QString shown = QStringLiteral("№ ");
            shown += numberText(row);
            return shown;
        }};
    numberColumn.ink = grey;
    d.columns << numberColumn;
    OfficeListColumn buyer{QString(), 4, Qt::AlignLeading, [](const boost::json::object &row) {
                               return purchasing::recordText(row, "buyerName");
                           }};
    buyer.note = [s](const boost::json::object &row) {
        return s ? detailLine(row, salesInvoicesL(s)) : QString();
    };
    d.columns << buyer;
    OfficeListColumn total{QString(), 2, Qt::AlignTrailing, [](const boost::json::object &row) {
                               return money(number(row, "total").value_or(0));
                           }};
    total.ink = [](const boost::json::object &row) -> std::optional<QColor> {
        if (isCancelled(row))
            return rgba(palette::OfficeSecondary);
        return std::nullopt;
    };
    total.struck = &isCancelled;
    d.columns << total;
    d.badge = [s](const boost::json::object &row) -> std::optional<OfficeListBadge> {
        if (!s)
            return std::nullopt;
        const SalesInvoicesL &t = salesInvoicesL(s);
        const bool cancelled = isCancelled(row);
        // Tints come from the transfer statuses, so a posted invoice borrows the one of
        // "received".
        OfficeListBadge badge{cancelled ? t.cancelled : t.posted,
                              transferStatusTint(cancelled ? u"cancelled" : u"received"),
                              {}};
        badge.look = StatusTagLook::Soft;
        return badge;
    };
    d.searchKey = &searchValues;
    d.below = [](OfficeListState *list) {
        return amountDueRow(list);
    };
    d.load = [s]() -> QCoro::Task<boost::json::array> {
        if (!s)
            co_return boost::json::array();
        co_return co_await s->load();
    };
    declareDocumentList(d, state, [](const boost::json::object &row) { return row; });
    // Kept in the declaration and also run once below, so the first texts and those after a
    // language change come from the same place. The title is set above and is not renewed here.
    d.retext = [](OfficeListDeclaration &d, const QObject *context) {
        const SalesInvoicesL &t = salesInvoicesL(context);
        d.emptyText = t.noInvoicesYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noStockAccess;
    };
    d.retext(d, state);
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

SalesInvoicesScreen::SalesInvoicesScreen(TovuApi api,
                                         RosterUser user,
                                         QString title,
                                         QWidget *parent)
    : QWidget(parent)
    , m_state(new SalesInvoicesState(std::move(api), std::move(user), std::move(title), this))
    , m_page(new OfficeListPage(salesInvoicesDeclaration(m_state)))
{
    setObjectName(QStringLiteral("salesInvoicesScreen"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // The page was made without a parent; the layout gives it to this screen, which then deletes
    // it. The state already has the screen as its parent.
    l->addWidget(m_page);
}

} // namespace tovu
