/*
 * Turns the server's transfers answer into the rows, badges and texts of the list page. A load
 * runs from the page through the declaration's loader to the state, which fetches the answer,
 * sorts the rows and keeps the locations and this location's record as side data; the
 * declaration's functions then format one row at a time. The functions in `transfers` are plain
 * rules over one JSON record and read a missing or mistyped field as empty, so such a row still
 * shows. The declaration holds the state weakly, since the page may outlive it.
 */
#include "transfers_screen.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"
#include "navigator.h"
#include "new_transfer_screen.h"
#include "office_document_form.h"
#include "theme.h"
#include "transfer_detail_screen.h"
#include "transfer_status_chip.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovu {

namespace transfers {

namespace {

// The pointer borrows from `o` and is null only when the key is missing; a key holding JSON null
// gives a pointer to that null value, so callers still test the kind.
const boost::json::value *memberOf(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

double numberOr(const boost::json::object &o, std::string_view key, double fallback)
{
    return json::finiteNumber(memberOf(o, key)).value_or(fallback);
}

} // namespace

QString textAt(const boost::json::object &record, std::string_view key)
{
    const boost::json::value *v = memberOf(record, key);
    return v && v->is_string() ? json::qstr(v->get_string()) : QString();
}

QString numberText(const boost::json::value *value)
{
    if (!value)
        return QString();
    // Whole numbers skip formatQty and keep their plain digits, so 1234 stays "1234". Boost.JSON
    // parses a whole number as int64 and uses uint64 only above that range.
    if (value->is_int64())
        return QString::number(value->get_int64());
    if (value->is_uint64())
        return QString::number(value->get_uint64());
    if (value->is_double() && std::isfinite(value->get_double()))
        return formatQty(value->get_double());
    return QString();
}

QString fmtDate(const boost::json::value *value)
{
    if (!value || !value->is_string())
        return QString();
    const QString text = json::qstr(value->get_string());
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The second format is tried only when the first one could not read the text.
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return QString();
    // A text with an offset or Z is shifted to the device's zone here; one without is already read
    // as local time and stays as it is.
    return fmtDateTime(at.toLocalTime());
}

QString routeText(const boost::json::object &transfer)
{
    QString text = textAt(transfer, "fromName");
    text += QStringLiteral(" \u2192 ");
    text += textAt(transfer, "toName");
    return text;
}

bool awaitingHere(const boost::json::object &transfer, const QString &here)
{
    return textAt(transfer, "status") == u"sent" && textAt(transfer, "toLocationId") == here;
}

QString statusValue(const boost::json::object &transfer)
{
    // Differs from textAt, which gives an empty text for a missing status: such a record is tinted
    // as `sent` and labelled in transit, but never counts as awaiting acceptance.
    const boost::json::value *v = memberOf(transfer, "status");
    return v && v->is_string() ? json::qstr(v->get_string()) : QStringLiteral("sent");
}

QString statusLabel(const boost::json::object &transfer, const QString &here, const TransfersL &t)
{
    // Must come before the status checks: an awaiting transfer is a `sent` one, which would
    // otherwise fall through to the in-transit label.
    if (awaitingHere(transfer, here))
        return t.awaitingAcceptance;
    const QString status = textAt(transfer, "status");
    if (status == u"received")
        return t.receivedStatus;
    if (status == u"cancelled")
        return t.cancelledStatus;
    return t.inTransit;
}

void sortTransfers(QList<boost::json::object> &rows, const QString &here)
{
    // The sort works on these small keys, so that the JSON fields are read once per row and not at
    // every comparison; `index` leads back to the row.
    struct Keyed
    {
        bool awaiting;
        double number;
        qsizetype index;
    };
    QList<Keyed> keys;
    keys.reserve(rows.size());
    // A row without a usable number gets 0 and so goes below the positive numbers of its group.
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys << Keyed{awaitingHere(rows.at(i), here), numberOr(rows.at(i), "number", 0), i};
    // With 7, 9 and 3, of which only 3 awaits here, the order becomes 3, 9, 7. Equal keys keep the
    // server's order.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        if (a.awaiting != b.awaiting)
            return a.awaiting;
        return a.number > b.number;
    });
    QList<boost::json::object> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once among the keys, so no row is read again after it was moved out.
    for (const Keyed &k : keys)
        sorted << std::move(rows[k.index]);
    rows = std::move(sorted);
}

QString detailLine(const boost::json::object &transfer, const QString &here, const TransfersL &t)
{
    const bool incoming = textAt(transfer, "toLocationId") == here;
    QStringList parts{fmtDate(memberOf(transfer, "sentAt")), incoming ? t.incoming : t.outgoing};
    const QString count = numberText(memberOf(transfer, "lineCount"));
    if (!count.isEmpty())
        parts << fmt(t.lineCount, {{QStringLiteral("count"), count}});
    // An unreadable date leaves an empty part; taking it out keeps the separator from standing
    // alone, as in "Outgoing · 4 lines".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" \u00B7 "));
}

QVariantList searchValues(const boost::json::object &transfer)
{
    return {textAt(transfer, "fromName"),
            textAt(transfer, "toName"),
            numberText(memberOf(transfer, "number"))};
}

} // namespace transfers

// ---- state --------------------------------------------------------------------------------------

TransfersState::TransfersState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
{
    // The openers capture copies rather than `this`, so a page opened from the list does not
    // depend on the state staying alive.
    const TovuApi a = m_api;
    const RosterUser u = m_user;
    m_openCreate = [a, u](QWidget *context,
                          QString hereName,
                          QList<boost::json::object> locations) -> QCoro::Task<bool> {
        co_return co_await openNewTransfer(
            context, a, u, std::move(hereName), std::move(locations));
    };
    m_openDetail = [a, u](QWidget *context, QString id) -> QCoro::Task<bool> {
        co_return co_await openTransferDetail(context, a, u, std::move(id));
    };
}

// Works on the answer alone, without touching the state. Elements that are no objects are dropped,
// and a missing list counts as empty. `locations` is set in the side data even when empty, `here`
// only when the answer has it as an object.
OfficeListLoaded TransfersState::loaded(const boost::json::object &answer, const QString &here)
{
    OfficeListLoaded out;
    QList<boost::json::object> rows;
    if (const auto *list = answer.if_contains("transfers"); list && list->is_array())
        for (const boost::json::value &v : list->get_array())
            if (const boost::json::object *row = v.if_object())
                rows << *row;
    transfers::sortTransfers(rows, here);
    for (boost::json::object &row : rows)
        out.rows.push_back(std::move(row));
    boost::json::array locations;
    if (const auto *list = answer.if_contains("locations"); list && list->is_array())
        for (const boost::json::value &v : list->get_array())
            if (v.is_object())
                locations.push_back(v);
    out.side["locations"] = std::move(locations);
    if (const auto *h = answer.if_contains("here"); h && h->is_object())
        out.side["here"] = *h;
    return out;
}

QCoro::Task<OfficeListLoaded> TransfersState::load()
{
    // The state may be destroyed while the request runs. What is needed afterwards, `here`
    // included, is therefore held in locals, and the member is written only if the state still
    // exists. When the request throws, `m_side` keeps the data of the previous load.
    QPointer<TransfersState> self(this);
    const TransfersApi api(m_api);
    const QString here = m_api.locationId();
    const boost::json::object answer = co_await api.transfers(m_user.id);
    OfficeListLoaded out = loaded(answer, here);
    if (self)
        self->m_side = out.side;
    co_return out;
}

QCoro::Task<bool> TransfersState::create(QWidget *context)
{
    // The copy lives in this coroutine's frame. The opener is itself a coroutine that reads its
    // captures, so they must stay alive until it ends, even if the state goes or another opener is
    // set meanwhile.
    auto open = m_openCreate;
    QList<boost::json::object> locations;
    for (const boost::json::value &v : json::arrayOrEmpty(m_side, "locations"))
        if (const boost::json::object *l = v.if_object())
            locations << *l;
    QString hereName;
    if (const auto *h = m_side.if_contains("here"); h && h->is_object())
        hereName = transfers::textAt(h->get_object(), "name");
    // Without an opener the answer is false: nothing changed on the server.
    co_return open ? co_await open(context, hereName, locations) : false;
}

QCoro::Task<bool> TransfersState::openDetail(QWidget *context, QString id)
{
    auto open = m_openDetail;
    co_return open ? co_await open(context, std::move(id)) : false;
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration transfersDeclaration(TransfersState *state)
{
    using namespace transfers;
    QPointer<TransfersState> s(state);
    // Read once, so every row function of this declaration judges by the same location.
    const QString here = state->here();
    OfficeListDeclaration d;
    d.title = state->title();
    // A row without a number leaves the cell blank instead of showing the sign by itself.
    OfficeListColumn number{QString(), 1, Qt::AlignLeading, [](const boost::json::object &row) {
                                const QString n = numberText(row.if_contains("number"));
                                return n.isEmpty() ? QString() : QStringLiteral("\u2116") + n;
                            }};
    number.ink = [](const boost::json::object &) -> std::optional<QColor> {
        return rgba(palette::OfficeSecondary);
    };
    OfficeListColumn route{QString(), 6, Qt::AlignLeading, &routeText};
    route.note = [s, here](const boost::json::object &row) {
        return s ? detailLine(row, here, transfersL(s)) : QString();
    };
    d.columns << number << route;
    d.badge = [s, here](const boost::json::object &row) -> std::optional<OfficeListBadge> {
        if (!s)
            return std::nullopt;
        // Label and tint follow different rules: a transfer awaiting here has its own label but
        // shares the tint of `sent`.
        OfficeListBadge badge{
            statusLabel(row, here, transfersL(s)), transferStatusTint(statusValue(row)), {}};
        badge.look = StatusTagLook::Soft;
        return badge;
    };
    // Room for "Awaiting acceptance" in every language.
    d.trailingSlot = 200;
    d.rowView = [here](const boost::json::object &row) {
        OfficeListRowView view;
        // Only rows that need an acceptance here are marked. The bar takes the colour before the
        // alpha is lowered, so it keeps the full tint while the background gets 8 percent of it.
        if (awaitingHere(row, here)) {
            QColor tint = transferStatusTint(u"sent");
            view.bar = tint;
            tint.setAlphaF(0.08f);
            view.tint = tint;
        }
        return view;
    };
    d.searchKey = &searchValues;
    d.loadWithSide = [s]() -> QCoro::Task<OfficeListLoaded> {
        if (!s)
            co_return OfficeListLoaded{};
        co_return co_await s->load();
    };
    declareDocumentList(d, state, [](const boost::json::object &row) { return textAt(row, "id"); });
    // A transfer needs another location to go to, so creating is offered only when the last answer
    // listed one; the empty text below uses the same test.
    d.createShownFor = [](const boost::json::object &side) {
        return !json::arrayOrEmpty(side, "locations").empty();
    };
    d.emptyTextFor = [s](const boost::json::object &side) {
        if (!s)
            return QString();
        const TransfersL &t = transfersL(s);
        return json::arrayOrEmpty(side, "locations").empty() ? t.noOtherLocations
                                                             : t.noTransfersYet;
    };
    // Captures nothing and writes only to the declaration it is handed, so it can be applied again
    // to a copy. The call below fills the texts the first time.
    d.retext = [](OfficeListDeclaration &d, const QObject *context) {
        const TransfersL &t = transfersL(context);
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noStockAccess;
    };
    d.retext(d, state);
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

TransfersScreen::TransfersScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new TransfersState(std::move(api), std::move(user), std::move(title), this))
    , m_page(new OfficeListPage(transfersDeclaration(m_state)))
{
    setObjectName(QStringLiteral("transfersScreen"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

} // namespace tovu
