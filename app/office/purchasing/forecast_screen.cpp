/*
 * Turns the server's restocking answer into a list page with an explanation above the rows and a
 * cost total below them. ForecastState fetches the answer and splits it into rows and the two day
 * counts; small functions over a row then supply the texts, colours and sums for the columns, the
 * search and the two extra lines. The loaded data stays with the page's list, so the state reads
 * the span and the visible rows back through the list handed to attach(), and answers with
 * defaults until then.
 */
#include "forecast_screen.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"
#include "i18n/forecast_l10n.h"
#include "kit_chrome.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "money_json.h"
#include "money_rules.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcForecast, "tovu.office.forecast")

namespace {

// The number under `key` when it is one.
std::optional<double> numberAt(const boost::json::object &row, std::string_view key)
{
    const auto *v = row.if_contains(key);
    return v ? json::finiteNumber(v) : std::nullopt;
}

int wholeDays(const boost::json::object &answer, std::string_view key, int fallback)
{
    const std::optional<double> n = numberAt(answer, key);
    // The fallback stands in only when no number was read: a sent 0 stays 0, and a sent 7.9
    // becomes 7.
    return n ? int(json::truncatedWhole(*n)) : fallback;
}

QString textAt(const boost::json::object &row, std::string_view key)
{
    const auto *v = row.if_contains(key);
    if (!v || v->is_null())
        return QString();
    if (v->is_string())
        return json::qstr(v->get_string());
    // Another kind in its text form (a number as a name, say).
    return json::toText(*v);
}

} // namespace

ForecastSpan forecastSpan(const boost::json::object &answer)
{
    return ForecastSpan{wholeDays(answer, "observedDays", 30), wholeDays(answer, "coverDays", 14)};
}

QString forecastExplanation(const ForecastL &t, const ForecastSpan &span)
{
    return fmt(t.forecastHelp,
               {{QStringLiteral("days"), QString::number(span.observedDays)},
                {QStringLiteral("cover"), QString::number(span.coverDays)}});
}

std::optional<double> forecastDaysLeft(const boost::json::object &row)
{
    return numberAt(row, "daysLeft");
}

double forecastDaysShown(double daysLeft)
{
    // Scaling by ten first keeps one decimal: 2.96 becomes 29.6, rounds to 30 and comes back as 3.
    return double(json::roundedWhole(daysLeft * 10)) / 10;
}

bool forecastUrgent(const boost::json::object &row)
{
    const std::optional<double> days = forecastDaysLeft(row);
    // Without a daysLeft number nothing is known to run out, so the row is not urgent; exactly 3
    // days is not urgent either.
    return days && *days < 3;
}

bool forecastSemiFinished(const boost::json::object &row)
{
    const auto *v = row.if_contains("semiFinished");
    // Only a JSON true counts. Another kind, even the text "true", leaves the row among the bought
    // ones, so its cost enters forecastTotal.
    return v && v->is_bool() && v->get_bool();
}

qint64 forecastCost(const boost::json::object &row)
{
    return json::truncatedWhole(numberAt(row, "estimatedCost").value_or(0));
}

QString forecastDetail(const ForecastL &t, const boost::json::object &row)
{
    QStringList parts;
    if (const std::optional<double> days = forecastDaysLeft(row))
        parts << fmt(t.daysLeft, {{QStringLiteral("days"), formatQty(forecastDaysShown(*days))}});
    else
        parts << t.noUsageYet;
    if (const double use = numberAt(row, "dailyUse").value_or(0); use > 0)
        parts << fmt(t.usagePerDay,
                     {{QStringLiteral("qty"), formatQty(use)},
                      {QStringLiteral("unit"), textAt(row, "unit")}});
    if (forecastSemiFinished(row))
        parts << t.semiFinishedMakeIt;
    // The days branch adds one part in either case, so the separator stands only between parts and
    // never leads the line.
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<qint64> forecastTotal(const QList<boost::json::object> &shown)
{
    // The threshold counts semi-finished rows too, though the sum leaves them out: one bought row
    // costing 500 beside one semi-finished row gives a total of 500, while the bought row alone
    // gives none.
    if (shown.size() < 2)
        return std::nullopt;
    qint64 sum = 0;
    for (const boost::json::object &row : shown)
        if (!forecastSemiFinished(row))
            sum = addMoney(sum, forecastCost(row));
    return sum;
}

// ---- state --------------------------------------------------------------------------------------

ForecastState::ForecastState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
{}

ForecastSpan ForecastState::span() const
{
    // m_list is empty before attach() and again once the list is destroyed; the span is then the
    // default 30 and 14 days.
    return m_list ? forecastSpan(m_list->side()) : ForecastSpan{};
}

QList<boost::json::object> ForecastState::shownRows() const
{
    return m_list ? m_list->visibleRows() : QList<boost::json::object>();
}

QCoro::Task<OfficeListLoaded> ForecastState::load()
{
    // Both are copied into the coroutine's own frame. The state may be destroyed while the request
    // runs, so nothing after the co_await touches a member.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    boost::json::object answer = co_await api.forecast(userId);
    OfficeListLoaded loaded;
    if (auto *rows = answer.if_contains("forecast"); rows && rows->is_array())
        for (boost::json::value &v : rows->get_array()) {
            if (!v.is_object()) {
                qCWarning(lcForecast) << "skipped a forecast row that is not an object";
                continue;
            }
            loaded.rows.push_back(std::move(v));
        }
    // The span alone travels beside the rows.
    for (const char *key : {"observedDays", "coverDays"})
        if (const auto *v = answer.if_contains(key))
            loaded.side[key] = *v;
    co_return loaded;
}

// ---- declaration --------------------------------------------------------------------------------

QList<OfficeListColumn> forecastColumns(const QObject *context)
{
    const ForecastL &t = forecastL(context);
    QList<OfficeListColumn> columns;
    OfficeListColumn item{t.item, 5, Qt::AlignLeading, [](const boost::json::object &row) {
                              return textAt(row, "name");
                          }};
    // The note is worked out after this function has returned, when the context may be gone, so it
    // is held weakly and the language is looked up on each call.
    QPointer<const QObject> c(context);
    item.note = [c](const boost::json::object &row) {
        return c ? forecastDetail(forecastL(c), row) : QString();
    };
    item.noteInk = [](const boost::json::object &row) -> std::optional<QColor> {
        if (forecastUrgent(row))
            return rgba(palette::Red);
        return std::nullopt;
    };
    columns << item;
    columns << OfficeListColumn{t.buy, 3, Qt::AlignTrailing, [](const boost::json::object &row) {
                                    QString text
                                        = formatQty(numberAt(row, "suggestedPurchase").value_or(0));
                                    text += QLatin1Char(' ');
                                    text += textAt(row, "unit");
                                    return text;
                                }};
    OfficeListColumn cost{
        t.estimatedCost, 3, Qt::AlignTrailing, [](const boost::json::object &row) {
            return formatMoney(forecastCost(row));
        }};
    cost.ink = [](const boost::json::object &) -> std::optional<QColor> {
        return rgba(palette::OfficeSecondary);
    };
    columns << cost;
    return columns;
}

namespace {

// The grey explanation over the table, with the span of the last answer.
QWidget *forecastExplanationLine(QPointer<ForecastState> state, OfficeListState *list)
{
    auto *text = new KitText(QString(), 13, rgba(palette::OfficeSecondary));
    text->setObjectName(QStringLiteral("forecastExplanation"));
    text->setWrap(true);
    text->setMaxLines(0);
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 0, 4, 12);
    l->addWidget(text);
    return new OfficeListFollower(list, box, [state, text] {
        if (state)
            text->setText(forecastExplanation(forecastL(text), state->span()));
    });
}

// "Total" and the estimated cost of the shown rows that are bought, under the cost column; hidden
// while fewer than two rows are shown.
QWidget *forecastTotalLine(QPointer<ForecastState> state, OfficeListState *list)
{
    auto *label = new KitText(QString(), 15, rgba(palette::OfficeText));
    auto *amount = new KitText(QString(), 15, rgba(palette::OfficeText));
    label->setObjectName(QStringLiteral("forecastTotalLabel"));
    amount->setObjectName(QStringLiteral("forecastTotalAmount"));
    for (KitText *t : {label, amount}) {
        t->setWeight(QFont::Bold);
        t->setMaxLines(1);
        // With an ignored width hint the two texts share the row by stretch alone. 8 to 3 matches
        // the table above: item 5 plus buy 3 on the left, cost 3 on the right, so the amount stays
        // under its column however long it is. A change to the column shares needs the same change
        // here.
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(0);
    h->addWidget(label, 8);
    h->addWidget(amount, 3);
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 8, 0, 0);
    l->addWidget(officeListPanel({row}));
    box->setObjectName(QStringLiteral("forecastTotal"));
    return new OfficeListFollower(list, box, [state, box, label, amount] {
        const std::optional<qint64> total
            = state ? forecastTotal(state->shownRows()) : std::nullopt;
        // Without a total the box is hidden and keeps its old texts; the run that shows it again
        // writes both anew.
        box->setVisible(total.has_value());
        if (!total)
            return;
        label->setText(forecastL(label).total);
        amount->setText(formatMoney(*total));
    });
}

} // namespace

OfficeListDeclaration forecastDeclaration(ForecastState *state)
{
    QPointer<ForecastState> s(state);
    OfficeListDeclaration d;
    // The state is read directly here and must not be null; the callbacks stored below outlive
    // this call and go through the weak pointer instead.
    d.title = state->title();
    d.wide = true;
    d.columns = forecastColumns(state);
    d.searchKey = [](const boost::json::object &row) {
        return QVariantList{textAt(row, "name")};
    };
    d.above = [s](OfficeListState *list) {
        return forecastExplanationLine(s, list);
    };
    d.below = [s](OfficeListState *list) {
        return forecastTotalLine(s, list);
    };
    d.loadWithSide = [s]() -> QCoro::Task<OfficeListLoaded> {
        if (!s)
            co_return OfficeListLoaded{};
        co_return co_await s->load();
    };
    d.errorViewOnFailedReload = true;
    d.allowed = [s] {
        return s && s->mayManage();
    };
    // The declaration to change comes in as an argument and nothing is captured, so this also
    // works on a copy of the declaration.
    d.retext = [](OfficeListDeclaration &d, const QObject *context) {
        const ForecastL &t = forecastL(context);
        d.emptyText = t.nothingToRestock;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noStockAccess;
        d.columns = forecastColumns(context);
    };
    // Run once here, since the empty, no-connection and no-access texts are set nowhere else.
    d.retext(d, state);
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

ForecastScreen::ForecastScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new ForecastState(std::move(api), std::move(user), std::move(title), this))
{
    setObjectName(QStringLiteral("forecastScreen"));
    m_page = new OfficeListPage(forecastDeclaration(m_state));
    // Has to follow the page's construction, as the list state comes from the page. Whatever the
    // page runs while being built sees an unattached state: the default span and no rows.
    m_state->attach(m_page->state());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *ForecastScreen::list() const
{
    return m_page->state();
}

QString ForecastScreen::explanation() const
{
    auto *text = m_page->body()
                     ? m_page->body()->findChild<KitText *>(QStringLiteral("forecastExplanation"))
                     : nullptr;
    // Visibility is judged relative to the page, so this also gives a text while the window itself
    // is not shown.
    return text && text->isVisibleTo(m_page) ? text->text() : QString();
}

QString ForecastScreen::totalLine() const
{
    QWidget *total = m_page->body()
                         ? m_page->body()->findChild<QWidget *>(QStringLiteral("forecastTotal"))
                         : nullptr;
    if (!total || !total->isVisibleTo(m_page))
        return QString();
    const auto *label = total->findChild<KitText *>(QStringLiteral("forecastTotalLabel"));
    const auto *amount = total->findChild<KitText *>(QStringLiteral("forecastTotalAmount"));
    // Both texts are made in forecastTotalLine together with the box, so finding the box means
    // they are there.
    return label->text() + QLatin1Char(' ') + amount->text();
}

} // namespace tovu
