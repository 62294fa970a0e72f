/*
 * Shows one stock item's ledger for a period: movements with signed quantities, the balance after
 * them, and the opening and closing balances above. Small functions turn a movement's JSON into
 * labels, notes and amounts, and also decide what a tap opens. The state turns the chosen period
 * into time bounds, requests the ledger and splits the answer into rows for the list and a side
 * object holding the rest, from which the unit and the two balances are read. Choosing a period
 * stores it and reloads; the list's change signal then refreshes the header and fades the old rows
 * while loading.
 */
#include "stock_movements_screen.h"

#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "i18n/stock_movements_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_list_view.h"
#include "office_periods.h"
#include "office_routes.h"
#include "offline_store.h"
#include "primary_button.h"
#include "stock_count_detail_screen.h"
#include "theme.h"
#include "transfer_detail_screen.h"
#include "transfers_screen.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <boost/json/serialize.hpp>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcMovements, "tovu.office.stock.movements")

namespace movements {

namespace {

const QString Dot = QStringLiteral(" · ");

// Takes the document object, not the movement row. A missing kind reads as empty text and so
// matches none of the kinds asked for.
bool kindIs(const boost::json::object &doc, const char *kind)
{
    return valueText(doc, "kind") == QLatin1String(kind);
}

int daysOf(Period period)
{
    switch (period) {
    case Period::today:
        return 1;
    case Period::week:
        return 7;
    case Period::month:
        return 30;
    case Period::all:
        break;
    }
    // Reached for `all`, which periodRange() answers before it asks for a number of days.
    return 0;
}

} // namespace

Range periodRange(std::optional<Period> period,
                  const std::optional<QDateTime> &start,
                  const std::optional<QDateTime> &end,
                  QDate today)
{
    // Without a chosen period the bounds the screen was opened with pass through, and either may
    // be missing.
    if (!period)
        return {start, end};
    // Both bounds stay empty, which asks for the ledger without a time limit.
    if (*period == Period::all)
        return {};
    // QDate rolls a day past the month's end into the next month and year.
    const QDateTime until(today.addDays(1), QTime(0, 0), Qt::LocalTime);
    // The end is the midnight after today, so that today counts in full. For a week on 15 May the
    // end is 16 May 00:00 and the start 9 May 00:00: seven days, today among them.
    return {until.addSecs(-qint64(daysOf(*period)) * 24 * 3600), until};
}

// Gives none instead of 0 for a missing or unusable number, so that the text functions below can
// leave the place empty and not print a false zero. Numbers sent as text are not parsed.
std::optional<double> numberAt(const boost::json::object &record, std::string_view key)
{
    const boost::json::value *v = record.if_contains(key);
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->to_number<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// Accepts text and numbers alike, so a document number reads the same whether it comes as "17" or
// 17. Other values, such as true or a list, come out as their JSON text.
QString valueText(const boost::json::object &record, std::string_view key)
{
    const boost::json::value *v = record.if_contains(key);
    if (!v || v->is_null())
        return QString();
    if (v->is_string())
        return transfers::textAt(record, key);
    if (v->is_number())
        return transfers::numberText(v);
    return QString::fromStdString(boost::json::serialize(*v));
}

// An empty object stands in for a missing or malformed document, so callers can look up keys
// without checking first. The result is a copy and stays valid when the row goes.
boost::json::object docOf(const boost::json::object &row)
{
    const boost::json::value *v = row.if_contains("doc");
    return v && v->is_object() ? v->as_object() : boost::json::object();
}

// The unit belongs to the item in the answer, not to the single movement, so all the rows share
// it.
QString unitOf(const boost::json::object &answer)
{
    const boost::json::value *item = answer.if_contains("item");
    return item && item->is_object() ? valueText(item->as_object(), "unit") : QString();
}

QString qtyText(std::optional<double> quantity, const QString &unit)
{
    if (!quantity)
        return QString();
    // The trim drops the space left over when the unit is empty.
    return QString(formatQty(*quantity) + QLatin1Char(' ') + unit).trimmed();
}

QString signedText(std::optional<double> quantity, const QString &unit)
{
    if (!quantity)
        return QString();
    // The sign is set apart from the digits: the number is formatted from its absolute value, so
    // -2.5 gets the typographic minus from here and no second sign from the formatter. Zero has no
    // sign.
    const QString sign = *quantity > 0   ? QStringLiteral("+")
                         : *quantity < 0 ? QString(QChar(0x2212))
                                         : QString();
    return sign + qtyText(std::abs(*quantity), unit);
}

// An unknown amount gives empty text, while a known 0 is still printed as an amount. A fraction is
// rounded before formatting: 1249.5 becomes 1250 minor units.
QString moneyText(std::optional<double> minorUnits, const QString &currency)
{
    if (!minorUnits)
        return QString();
    // std::llround rounds half away from zero.
    return QString(formatMoney(qint64(std::llround(*minorUnits))) + QLatin1Char(' ') + currency)
        .trimmed();
}

// The currency comes from the menu kept in the offline store, not from the ledger's answer. Until
// a menu is there the amounts stand without a currency.
QString feedCurrency()
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->currency : QString();
}

QString typeLabel(const boost::json::object &row, const StockMovementsL &t)
{
    const QString type = valueText(row, "type");
    if (type == u"sale_deduction")
        return t.sale;
    // Must stay ahead of the plain write-off test: a write-off tied to an order that adds stock is
    // goods coming back, so a quantity of +2 is named a return and -2 falls through to write-off.
    if (type == u"writeoff" && kindIs(docOf(row), "order")
        && numberAt(row, "quantity").value_or(0) > 0)
        return t.returnMovement;
    if (type == u"supply")
        return t.supply;
    if (type == u"writeoff")
        return t.writeOff;
    if (type == u"inventory_adjust")
        return t.balanceCorrection;
    if (type == u"production")
        return t.production;
    if (type == u"production_consume")
        return t.usedInProduction;
    if (type == u"return")
        return t.returnMovement;
    if (type == u"transfer")
        return t.transfer;
    // A type this list does not know still gets a general name, so the row and its details keep a
    // label.
    return t.operation;
}

QString docLabel(const boost::json::object &row, const StockMovementsL &t)
{
    const boost::json::object doc = docOf(row);
    const QString number = valueText(doc, "number");
    // Picks the wording with a number or the one without, so an unnumbered document does not show
    // a gap where the number would be.
    const auto numbered = [&number](const QString &with, const QString &without) {
        return number.isEmpty() ? without : fmt(with, {{QStringLiteral("n"), number}});
    };
    if (kindIs(doc, "order"))
        return numbered(t.checkNumber, t.check);
    if (kindIs(doc, "purchase"))
        return numbered(t.purchaseNumber, t.purchase);
    if (kindIs(doc, "transfer"))
        return numbered(t.transferNumber, t.transfer);
    if (kindIs(doc, "count"))
        return t.stockCount;
    // Manual entries, productions and rows without a document are headed by their movement type
    // instead.
    return typeLabel(row, t);
}

std::optional<QString> noteOf(const boost::json::object &row)
{
    const boost::json::object doc = docOf(row);
    // For these kinds the note is withheld even when the row carries one; both the subtitle and
    // the details dialog go through here.
    if (kindIs(doc, "purchase") || kindIs(doc, "count") || kindIs(doc, "transfer"))
        return std::nullopt;
    // A production's note is shown on the movement that made the item, not on the ones that used
    // up its ingredients.
    if (kindIs(doc, "production") && valueText(row, "type") == u"production_consume")
        return std::nullopt;
    const boost::json::value *v = row.if_contains("note");
    // Checked before valueText(), which would turn a number or a list into text and show it as a
    // note.
    if (!v || !v->is_string())
        return std::nullopt;
    const QString note = valueText(row, "note").trimmed();
    return note.isEmpty() ? std::nullopt : std::optional<QString>(note);
}

QString whenText(const boost::json::object &row)
{
    return transfers::fmtDate(row.if_contains("at"));
}

QString subtitle(const boost::json::object &row, const StockMovementsL &t)
{
    QStringList parts;
    parts << whenText(row);
    // For a manual entry docLabel() already falls back to the type as the row's heading, so it
    // would stand there twice.
    if (!kindIs(docOf(row), "manual"))
        parts << typeLabel(row, t);
    parts << valueText(row, "counterparty") << valueText(row, "by")
          << noteOf(row).value_or(QString());
    // Dropped before joining: a row without a counterparty would otherwise show two dots in a row.
    parts.removeAll(QString());
    return parts.join(Dot);
}

Opens opensWith(const boost::json::object &row)
{
    const boost::json::object doc = docOf(row);
    // Without an id there is no document to request, whatever the kind says.
    if (valueText(doc, "id").isEmpty())
        return Opens::details;
    if (kindIs(doc, "purchase"))
        return Opens::purchaseOrder;
    if (kindIs(doc, "transfer"))
        return Opens::transfer;
    if (kindIs(doc, "count"))
        return Opens::count;
    // Sales, manual entries and productions end here. The details dialog is also where a check's
    // dishes are listed.
    return Opens::details;
}

QList<DetailLine> detailLines(const boost::json::object &row,
                              const QString &unit,
                              const QString &currency,
                              const StockMovementsL &t)
{
    // These four lines stand even when a value is missing, with an empty right side; the poster
    // and the note below are added when there is something to show.
    QList<DetailLine> lines{{typeLabel(row, t), signedText(numberAt(row, "quantity"), unit)},
                            {t.when, whenText(row)},
                            {t.costPerUnit, moneyText(numberAt(row, "costPerUnit"), currency)},
                            {t.amount, moneyText(numberAt(row, "value"), currency)}};
    const QString by = valueText(row, "by");
    if (!by.isEmpty())
        lines << DetailLine{t.postedBy, by};
    if (const std::optional<QString> note = noteOf(row))
        lines << DetailLine{t.note, *note};
    return lines;
}

QList<DishLine> dishLines(const boost::json::object &row)
{
    QList<DishLine> out;
    const boost::json::value *v = row.if_contains("dishes");
    if (!v || !v->is_array())
        return out;
    for (const auto &d : v->as_array()) {
        if (!d.is_object())
            continue;
        const boost::json::object &dish = d.as_object();
        // The dish is marked when the flag is a real true; a missing flag or a value of another
        // type counts as no. The text reads like "Soup ×2".
        const boost::json::value *uses = dish.if_contains("usesItem");
        out << DishLine{valueText(dish, "name") + QStringLiteral(" ×")
                            + valueText(dish, "quantity"),
                        uses && uses->is_bool() && uses->as_bool()};
    }
    return out;
}

} // namespace movements

using namespace movements;

// ---- state --------------------------------------------------------------------------------------

StockMovementsState::StockMovementsState(TovuApi api,
                                         RosterUser user,
                                         QString itemId,
                                         QString itemName,
                                         std::optional<QDateTime> start,
                                         std::optional<QDateTime> end,
                                         QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_itemId(std::move(itemId))
    , m_itemName(std::move(itemName))
    , m_start(std::move(start))
    , m_end(std::move(end))
    , m_period(!m_start && !m_end ? std::optional<Period>(Period::month) : std::nullopt)
{
    // Reads the state before the first wait and works on copies from there on, as the state may be
    // gone by the time a document closes. open() keeps the callable itself alive.
    m_openDocument = [this](QWidget *context, Opens opens, QString id) -> QCoro::Task<void> {
        const TovuApi api = m_api;
        const RosterUser user = m_user;
        QPointer<Navigator> navigator = Navigator::of(context);
        switch (opens) {
        case Opens::purchaseOrder:
            // The purchasing pages are not the stock's to include: the route table opens them.
            if (officeRoutes().purchaseOrder)
                co_await officeRoutes().purchaseOrder(context, api, user, id);
            break;
        case Opens::transfer:
            co_await openTransferDetail(context, api, user, id);
            break;
        case Opens::count:
            // With no navigator around the context there is nowhere to push the page, and the tap
            // does nothing.
            if (navigator)
                co_await navigator->push<bool>(new StockCountDetailScreen(api, user, id));
            break;
        case Opens::details:
            break;
        }
    };
    m_showDetails = [this](QWidget *context, boost::json::object row) -> QCoro::Task<void> {
        // The unit is taken from the ledger loaded at this moment and handed over, so the dialog
        // does not depend on the state afterwards.
        const QString unit = unitOf(answer().value_or(boost::json::object()));
        co_await showStockMovementDetails(context, std::move(row), unit);
    };
}

Range StockMovementsState::range(QDate today) const
{
    // Worked out from the period at each call and not stored, so the bounds move along with the
    // day passed in.
    return periodRange(m_period, m_start, m_end, today);
}

std::optional<boost::json::object> StockMovementsState::answer() const
{
    // Separates "nothing loaded yet" from an answer whose fields are empty. Most callers here turn
    // none into an empty object, which leaves unit and balances blank.
    if (!m_list || m_list->rowsRevision() == 0)
        return std::nullopt;
    return m_list->side();
}

std::optional<QString> StockMovementsState::error() const
{
    if (!m_list || m_list->phase() != OfficeListState::Phase::Error)
        return std::nullopt;
    return m_list->error();
}

bool StockMovementsState::loading() const
{
    return m_list && m_list->busy();
}

QCoro::Task<OfficeListLoaded> StockMovementsState::load()
{
    // The bounds and ids are fixed before the wait. A period chosen meanwhile does not alter this
    // request; it takes effect through the reload that choose() starts.
    const Range r = range();
    const TovuApi api = m_api;
    const QString itemId = m_itemId;
    const QString userId = m_user.id;
    // The bounds go out in UTC, so that the server reads the same instants in any zone.
    const auto utc = [](const std::optional<QDateTime> &t) {
        return t ? std::optional<QDateTime>(t->toUTC()) : std::nullopt;
    };
    boost::json::object answer
        = co_await api.stockMovements(itemId, utc(r.start), utc(r.end), userId);
    OfficeListLoaded loaded;
    // Entries that are not objects are left out, since the row functions above look up keys in
    // them. The server's order is kept.
    if (const boost::json::value *rows = answer.if_contains("rows"); rows && rows->is_array())
        for (const auto &row : rows->as_array())
            if (row.is_object())
                loaded.rows.push_back(row);
    // Comes after the loop, because `rows` points into this object. What remains, such as the item
    // and the two balances, travels as the side object without a second copy of the movements.
    answer.erase("rows");
    loaded.side = std::move(answer);
    co_return loaded;
}

QCoro::Task<void> StockMovementsState::choose(Period period)
{
    // Set before the reload, because load() reads the period when it starts. From then on the
    // bounds the screen was opened with no longer count, as periodRange() uses them just when
    // there is no period.
    m_period = period;
    if (m_list)
        co_await m_list->reload();
}

QCoro::Task<void> StockMovementsState::open(QWidget *context, boost::json::object row)
{
    // Decided while the row is whole; the details branch below moves it away.
    const Opens opens = opensWith(row);
    if (opens == Opens::details) {
        const ShowDetails showDetails = m_showDetails;
        if (showDetails)
            co_await showDetails(context, std::move(row));
        co_return;
    }
    // A copy: the state may go while the document is shown.
    const OpenDocument openDocument = m_openDocument;
    // This branch has not moved the row, so its document's id can still be read. opensWith() has
    // made sure it is not empty.
    if (openDocument)
        co_await openDocument(context, opens, valueText(docOf(row), "id"));
}

// ---- declaration --------------------------------------------------------------------------------

namespace {

// The item's name comes from the state, the wording from `context`, whose language may differ from
// the state's until the screen sits in its window.
QString titleFor(const StockMovementsState *state, const QObject *context)
{
    return stockMovementsL(context).stockMovement + QStringLiteral(": ") + state->itemName();
}

QString unitShown(const StockMovementsState *state)
{
    // Looked up when a cell is drawn, so the column functions need no rebuilding after a load.
    return unitOf(state->answer().value_or(boost::json::object()));
}

// The option type is optional so that the chips can also be given no selection: a screen opened
// with explicit bounds starts with no period.
QList<PeriodOption<std::optional<Period>>> periodOptions(const QObject *context)
{
    const StockMovementsL &t = stockMovementsL(context);
    return {{Period::today, t.today},
            {Period::week, t.week},
            {Period::month, t.month},
            {Period::all, t.allTime}};
}

// The chips and the opening and closing balances above the rows.
QWidget *ledgerTop(StockMovementsState *state, OfficeListState *list)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 0, 4, 8);
    l->setSpacing(12);
    QPointer<StockMovementsState> s(state);
    // The chips report the choice and nothing more; the reload it starts comes back through the
    // follower below, which marks the chip from the state.
    auto *chips = new OfficePeriodChips<std::optional<Period>>(
        periodOptions(state), state->period(), [s](const std::optional<Period> &p) {
            if (s && p)
                runInBackground(s->choose(*p), lcMovements(), "movement period");
        });
    chips->setObjectName(QStringLiteral("movementPeriods"));
    l->addWidget(chips);
    auto *balances = new QWidget;
    auto *b = new QHBoxLayout(balances);
    b->setContentsMargins(0, 0, 0, 0);
    auto *opening = new KitText(QString(), 15, rgba(palette::OfficeSecondary));
    opening->setObjectName(QStringLiteral("movementOpening"));
    auto *closing = new KitText(QString(), 15, rgba(palette::OfficeText));
    closing->setObjectName(QStringLiteral("movementClosing"));
    closing->setWeight(QFont::Bold);
    b->addWidget(opening);
    b->addStretch(1);
    b->addWidget(closing);
    l->addWidget(balances);
    QPointer<OfficePeriodChips<std::optional<Period>>> c(chips);
    QPointer<QWidget> shownBalances(balances);
    return new OfficeListFollower(list, box, [s, c, opening, closing, shownBalances] {
        if (!s || !c)
            return;
        // Labels are read again at each call so that they follow the language; the selection is
        // then set from the state, which holds the period in force.
        c->setOptions(periodOptions(c));
        c->setSelected(s->period());
        const StockMovementsL &t = stockMovementsL(c);
        const boost::json::object answer = s->answer().value_or(boost::json::object());
        const QString unit = unitOf(answer);
        // Before the first answer both the quantity and the unit are empty, so the label stands
        // without a figure.
        opening->setText(
            fmt(t.opening, {{QStringLiteral("q"), qtyText(numberAt(answer, "opening"), unit)}}));
        closing->setText(
            fmt(t.closing, {{QStringLiteral("q"), qtyText(numberAt(answer, "closing"), unit)}}));
        // The previous ledger stays readable, faded, while the next one loads.
        if (shownBalances) {
            auto *fade = qobject_cast<QGraphicsOpacityEffect *>(shownBalances->graphicsEffect());
            // Made once and used again. The widget owns its effect and would delete the old one if
            // a new one were set on each change.
            if (!fade) {
                fade = new QGraphicsOpacityEffect(shownBalances);
                shownBalances->setGraphicsEffect(fade);
            }
            fade->setOpacity(s->loading() ? 0.5 : 1.0);
        }
    });
}

std::optional<QColor> quantityInk(const boost::json::object &row)
{
    // A missing quantity counts as 0 and takes no colour of its own, the same as a movement that
    // changed nothing.
    const double q = numberAt(row, "quantity").value_or(0);
    if (q > 0)
        return rgba(palette::Green);
    if (q < 0)
        return rgba(palette::Red);
    return std::nullopt;
}

} // namespace

OfficeListDeclaration stockMovementsDeclaration(StockMovementsState *state)
{
    QPointer<StockMovementsState> s(state);
    OfficeListDeclaration d;
    d.title = titleFor(state, state);
    // Rows and balances come from one answer, so the figures above the list belong to the same
    // period as the rows below.
    d.loadWithSide = [s]() -> QCoro::Task<OfficeListLoaded> {
        if (!s)
            co_return OfficeListLoaded{};
        co_return co_await s->load();
    };
    d.above = [s](OfficeListState *list) -> QWidget * {
        // An empty widget instead of null, so the page has something to place when the state is
        // gone.
        return s ? ledgerTop(s, list) : new QWidget;
    };
    d.subline = [s](const boost::json::object &row) {
        return s ? subtitle(row, stockMovementsL(s)) : QString();
    };
    d.edit = [s](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        // open() takes the row by value, so the coroutine keeps its own copy even if the list
        // reloads while a document is shown.
        if (s)
            co_await s->open(context, row);
        co_return false;
    };
    d.errorViewOnFailedReload = true;
    // Rebuilds the columns along with the texts. Their headings are empty, while the cells look up
    // their wording through the state when drawn.
    d.retext = [s](OfficeListDeclaration &d, const QObject *context) {
        if (!s)
            return;
        const StockMovementsL &t = stockMovementsL(context);
        d.title = titleFor(s, context);
        d.emptyText = t.noMovementsInPeriod;
        d.noConnectionText = t.noConnection;
        d.columns
            = {OfficeListColumn{QString(),
                                5,
                                Qt::AlignLeading,
                                [s](const boost::json::object &row) {
                                    return s ? docLabel(row, stockMovementsL(s)) : QString();
                                }},
               OfficeListColumn{QString(),
                                2,
                                Qt::AlignTrailing,
                                [s](const boost::json::object &row) {
                                    return s ? signedText(numberAt(row, "quantity"), unitShown(s))
                                             : QString();
                                },
                                &quantityInk,
                                [s](const boost::json::object &row) {
                                    if (!s)
                                        return QString();
                                    const QString q
                                        = qtyText(numberAt(row, "balance"), unitShown(s));
                                    // Without a balance the note is left out whole, not shown as a
                                    // phrase with a hole in it.
                                    return q.isEmpty() ? QString()
                                                       : fmt(stockMovementsL(s).balanceAfter,
                                                             {{QStringLiteral("q"), q}});
                                }}};
    };
    // Title, texts and columns are filled once here; the columns are set nowhere else.
    d.retext(d, state);
    return d;
}

// ---- the details dialog -------------------------------------------------------------------------

StockMovementDetails::StockMovementDetails(const boost::json::object &row,
                                           const QString &unit,
                                           QWidget *dialog,
                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stockMovementDetails"));
    // The wording is taken from the dialog passed in, because this widget is still being built and
    // its own place in the window is not settled.
    const StockMovementsL &t = stockMovementsL(dialog);
    auto *content = new QWidget;
    auto *c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    for (const DetailLine &line : detailLines(row, unit, feedCurrency(), t)) {
        auto *r = new QHBoxLayout;
        auto *label = new KitText(line.label, 14, rgba(palette::OfficeSecondary));
        auto *value = new KitText(line.value, 14, rgba(palette::OfficeText));
        value->setWeight(QFont::Bold);
        value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        value->setWrap(true);
        value->setMaxLines(0);
        r->addWidget(label);
        r->addStretch(1);
        r->addWidget(value, 1);
        c->addLayout(r);
    }
    const QList<DishLine> dishes = dishLines(row);
    // The heading and its spacing appear with the dishes, so other movements show no empty
    // section.
    if (!dishes.isEmpty()) {
        c->addSpacing(6);
        auto *heading = new KitText(t.dishesOnCheck, 14, rgba(palette::OfficeSecondary));
        heading->setObjectName(QStringLiteral("movementDishesHeading"));
        c->addWidget(heading);
        for (const DishLine &dish : dishes) {
            auto *r = new QHBoxLayout;
            auto *name = new KitText(dish.text, 14, rgba(palette::OfficeText));
            name->setWrap(true);
            name->setMaxLines(0);
            // On a check with several dishes, bold type and the mark below point out the ones that
            // used this item, which explains where the quantity went.
            if (dish.usesItem)
                name->setWeight(QFont::Bold);
            r->addWidget(name, 1);
            if (dish.usesItem) {
                auto *mark = new KitText(t.usedThisItem, 13, rgba(palette::AccentBlue));
                mark->setObjectName(QStringLiteral("movementUsesItem"));
                r->addWidget(mark);
            }
            c->addLayout(r);
        }
    }
    // The button's callback may run when the widget is already going, so it checks a guarded
    // pointer before closing.
    QPointer<QWidget> self(this);
    auto *close = primaryButton(t.close, [self] {
        if (self)
            closeModal(self);
    });
    close->setObjectName(QStringLiteral("movementDetailsClose"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new OfficeDialogBody(content, close));
}

QCoro::Task<void> showStockMovementDetails(QWidget *context, boost::json::object row, QString unit)
{
    // A function and not a ready text, so the title is worded in the dialog's own language. Title
    // and content each capture a copy of the row, independent of the list behind the dialog.
    ModalTitle title = [row](const QWidget *dialog) {
        return docLabel(row, stockMovementsL(dialog));
    };
    ModalBuilder builder = [row, unit](QWidget *dialog) -> QWidget * {
        return new StockMovementDetails(row, unit, dialog, dialog);
    };
    co_await showOfficeDialogAny(context, builder, title, 460);
}

// ---- screen -------------------------------------------------------------------------------------

StockMovementsScreen::StockMovementsScreen(TovuApi api,
                                           RosterUser user,
                                           QString itemId,
                                           QString itemName,
                                           std::optional<QDateTime> start,
                                           std::optional<QDateTime> end,
                                           QWidget *parent)
    : QWidget(parent)
    , m_state(new StockMovementsState(std::move(api),
                                      std::move(user),
                                      std::move(itemId),
                                      std::move(itemName),
                                      std::move(start),
                                      std::move(end),
                                      this))
{
    setObjectName(QStringLiteral("stockMovementsScreen"));
    // The declaration reads the item's name from the state at once, so the state is made first, in
    // the initializer list.
    m_page = new OfficeListPage(stockMovementsDeclaration(m_state));
    // Until this call the state has no list: answer() and error() give none, and choose() would
    // store the period without loading.
    m_state->attach(m_page->state());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
    connect(m_page->state(), &OfficeListState::changed, this, &StockMovementsScreen::follow);
}

// The page's bar is made before the screen is in its window's language scope: its title is read
// again at the first show and at every change of language.
void StockMovementsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    retitle();
}

void StockMovementsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retitle();
}

void StockMovementsScreen::retitle()
{
    // Writes to the bar's label directly, leaving the rest of the page as it is, and does nothing
    // when the page has no bar.
    if (auto *bar = m_page->findChild<OfficeAppBar *>())
        bar->title()->setText(titleFor(m_state, this));
}

// The rows stay readable, faded, while the next ledger loads.
void StockMovementsScreen::follow()
{
    // The page may have no list view at the moment, and then there is nothing to fade.
    QWidget *widget = m_page->listView();
    if (!widget)
        return;
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    // Checked on each change, because the page may have put up a new list view that does not have
    // the effect yet.
    if (!fade) {
        fade = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(fade);
    }
    // The change signalled when loading ends brings the rows back to full strength through this
    // same line.
    fade->setOpacity(m_state->loading() ? 0.5 : 1.0);
}

QCoro::Task<void> openStockMovements(QWidget *context,
                                     TovuApi api,
                                     RosterUser user,
                                     QString itemId,
                                     QString itemName,
                                     std::optional<QDateTime> start,
                                     std::optional<QDateTime> end)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    // Tested before the screen is created, so no widget is left without an owner when there is no
    // navigator.
    if (!navigator)
        co_return;
    // Waits until the pushed page is done; its result is not used, so a caller learns that the
    // ledger was closed and nothing else.
    co_await navigator->push<bool>(new StockMovementsScreen(std::move(api),
                                                            std::move(user),
                                                            std::move(itemId),
                                                            std::move(itemName),
                                                            std::move(start),
                                                            std::move(end)));
}

} // namespace tovu
