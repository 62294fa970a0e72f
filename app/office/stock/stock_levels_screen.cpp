/*
 * Turns the server's stock records into an office list with balances, colours, chips and a running
 * total. Free functions read single fields from a row's JSON and derive low, negative and value
 * from them; the declaration plugs those into the generic list page as columns, chips and
 * callbacks. The state makes the request and reloads after operations, and it reaches the rows
 * through the list it is attached to, so the screen attaches it as soon as the page exists. The
 * column layout hangs on one shared flag that the screen writes on resize and the declaration
 * reads again when its texts change.
 */
#include "stock_levels_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n/stock_expiry_l10n.h"
#include "i18n/stock_levels_l10n.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "offline_store.h"
#include "stock_document_screen.h"
#include "stock_item_actions.h"
#include "stock_tiles.h"
#include "stock_value.h"
#include "theme.h"

#include <QLoggingCategory>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcStock, "tovu.office.stock")

double stockNumber(const boost::json::object &item, std::string_view key)
{
    const auto it = item.find(key);
    // A missing key goes in as a null pointer, so absent and unusable values take the same path to
    // 0. A caller cannot tell them from a real 0.
    const std::optional<double> n = json::finiteNumber(it == item.end() ? nullptr : &it->value());
    return n.value_or(0);
}

QString stockText(const boost::json::object &item, std::string_view key)
{
    const auto it = item.find(key);
    // A number under the key is not converted: it reads as empty too.
    if (it == item.end() || !it->value().is_string())
        return QString();
    return json::qstr(it->value().get_string());
}

bool stockIsLow(const boost::json::object &item)
{
    return stockNumber(item, "balance") <= stockNumber(item, "minQuantity");
}

bool stockIsNegative(const boost::json::object &item)
{
    return stockNumber(item, "balance") < 0;
}

std::optional<QColor> stockBalanceInk(const boost::json::object &item)
{
    // The order matters. A balance of -2 with a minimum of 5 is also low, so testing low first
    // would paint it yellow.
    if (stockIsNegative(item))
        return rgba(palette::Red);
    if (stockIsLow(item))
        return rgba(palette::Yellow);
    return std::nullopt;
}

double stockItemValue(const boost::json::object &item)
{
    return stockValue(stockNumber(item, "balance"), stockNumber(item, "costPerUnit"));
}

qint64 stockTotalValue(const QList<boost::json::object> &rows)
{
    // The total column rounds row by row, so the sum of the figures on screen can differ from this
    // total by a few minor units.
    double sum = 0;
    for (const boost::json::object &row : rows)
        sum += stockItemValue(row);
    return roundMinorUnits(sum);
}

std::optional<qint64> stockShownTotal(const OfficeListState &list)
{
    double sum = 0;
    // Keeps "no row shown" apart from shown rows whose values add up to 0: the first hides the
    // line, the second prints a zero total.
    bool any = false;
    const QList<boost::json::object> &rows = list.rows();
    for (int i = 0; i < rows.size(); ++i)
        if (list.showsAt(i)) {
            sum += stockItemValue(rows.at(i));
            any = true;
        }
    if (!any)
        return std::nullopt;
    return roundMinorUnits(sum);
}

// ---- state --------------------------------------------------------------------------------------

StockLevelsState::StockLevelsState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
    , m_startSync([] {
        // Captures nothing of the state, so the sync may outlive the screen that started it.
        runInBackground(OfflineStore::instance().sync(), lcStock(), "sync after a movement");
    })
{}

QList<boost::json::object> StockLevelsState::items() const
{
    // Empty before attach() and after the page's list is gone, which newDocument() takes as
    // nothing to open.
    return m_list ? m_list->rows() : QList<boost::json::object>();
}

QCoro::Task<boost::json::array> StockLevelsState::load()
{
    // Copied before the wait, because the state may be destroyed while the request is under way.
    // Nothing after the co_await touches a member.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    boost::json::array answered = co_await api.stockBalances(userId);
    boost::json::array items;
    items.reserve(answered.size());
    for (boost::json::value &v : answered) {
        const boost::json::object *item = v.if_object();
        // An id that is not text reads as empty here and drops the row as well.
        if (!item || stockText(*item, "id").isEmpty()) {
            qCWarning(lcStock) << "skipped a stock item without an id";
            continue;
        }
        // `item` points into `v`, so it must not be read after this move.
        items.push_back(std::move(v));
    }
    co_return items;
}

QCoro::Task<void> StockLevelsState::reloadAfterOperation(bool sync)
{
    // Both guards are taken before the wait: the screen can close during the reload, and then no
    // member may be read and no sync is started from here.
    QPointer<StockLevelsState> self(this);
    QPointer<OfficeListState> list(m_list);
    if (list)
        co_await list->reload();
    if (self && sync && m_startSync)
        m_startSync();
}

QCoro::Task<void> StockLevelsState::newDocument(QWidget *context)
{
    QPointer<StockLevelsState> self(this);
    const QList<boost::json::object> all = items();
    if (all.isEmpty())
        co_return;
    bool posted = false;
    if (m_openDocument) {
        // A copy keeps the callable, with whatever it captured, alive until its coroutine ends,
        // even if the state goes first.
        auto open = m_openDocument;
        posted = co_await open(context, all);
    } else {
        posted = co_await openStockDocument(context, m_api, m_user, all);
    }
    // A document closed without a posted line leaves the loaded rows as they are.
    if (self && posted && m_list)
        co_await m_list->reload();
}

// ---- declaration --------------------------------------------------------------------------------

QList<OfficeListColumn> stockLevelsColumns(const QObject *context, bool narrow)
{
    const StockLevelsL &t = stockLevelsL(context);
    QList<OfficeListColumn> columns;
    columns << OfficeListColumn{t.item, 5, Qt::AlignLeading, [](const boost::json::object &row) {
                                    return stockText(row, "name");
                                }};
    OfficeListColumn balance{t.balance, 3, Qt::AlignTrailing, [](const boost::json::object &row) {
                                 QString text = formatQty(stockNumber(row, "balance"));
                                 text += QLatin1Char(' ');
                                 text += stockText(row, "unit");
                                 return text;
                             }};
    balance.ink = &stockBalanceInk;
    // One formatter serves both layouts: as the note under the balance when narrow, as a column of
    // its own otherwise. The wide list has four columns, the narrow one three.
    const auto costText = [](const boost::json::object &row) {
        QString text = formatMoneyExact(stockNumber(row, "costPerUnit"));
        text += QLatin1Char('/');
        text += stockText(row, "unit");
        return text;
    };
    if (narrow)
        balance.note = costText;
    columns << balance;
    if (!narrow)
        columns << OfficeListColumn{t.costPerUnit, 3, Qt::AlignTrailing, costText};
    columns << OfficeListColumn{t.total, 3, Qt::AlignTrailing, [](const boost::json::object &row) {
                                    return formatMoney(roundMinorUnits(stockItemValue(row)));
                                }};
    return columns;
}

namespace {

// "Total stock value: {sum}" over the rows the search shows; hidden while none are shown.
QWidget *stockTotalLine(OfficeListState *list)
{
    auto *text = new KitText(QString(), 15, rgba(palette::OfficeText));
    text->setObjectName(QStringLiteral("stockTotalLine"));
    text->setWeight(QFont::DemiBold);
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 0, 4, 4);
    l->addWidget(text);
    QPointer<OfficeListState> shown(list);
    // The follower's callback brings the line up to date with the rows the search leaves, and
    // reads the label again so that it follows the language.
    return new OfficeListFollower(list, box, [shown, text] {
        if (!shown)
            return;
        const std::optional<qint64> total = stockShownTotal(*shown);
        text->setVisible(total.has_value());
        if (!total)
            return;
        // The amount kept in its own left-to-right order inside a right-to-left line (its groups
        // of digits would otherwise read from the right).
        const QString amount = QChar(0x202A) + formatMoney(*total) + QChar(0x202C);
        // A copy, since QString::replace edits in place and the translated text must keep its
        // placeholder.
        QString line = stockLevelsL(text).totalStockValue;
        text->setText(line.replace(QStringLiteral("{sum}"), amount));
    });
}

} // namespace

OfficeListDeclaration stockLevelsDeclaration(StockLevelsState *state, std::shared_ptr<bool> narrow)
{
    // The callbacks below hold this guarded pointer and fall back to an empty result once the
    // state is gone, as the page may still call them then.
    QPointer<StockLevelsState> s(state);
    OfficeListDeclaration d;
    d.title = state->title();
    d.wide = true;
    d.columns = stockLevelsColumns(state, *narrow);
    d.searchKey = [](const boost::json::object &row) {
        return QVariantList{stockText(row, "name")};
    };
    d.chips = [s](const boost::json::object &row) {
        QList<OfficeListChip> chips;
        if (!s)
            return chips;
        if (stockIsLow(row))
            chips << OfficeListChip{
                stockLevelsL(s).low, rgba(palette::Yellow), icons::warningRounded()};
        // Independent of the low mark, so a row can carry two chips. Any value other than
        // "expired" that is not null counts as expiring soon.
        if (row.contains("expiry") && !row.at("expiry").is_null()) {
            const StockExpiryL &e = stockExpiryL(s);
            if (stockText(row, "expiry") == QLatin1String("expired"))
                chips << OfficeListChip{e.expired, rgba(palette::Red), stockIcons::calendarBusy()};
            else
                chips << OfficeListChip{e.expiringSoon, rgba(palette::Yellow), stockIcons::clock()};
        }
        return chips;
    };
    d.above = [](OfficeListState *list) -> QWidget * {
        return stockTotalLine(list);
    };
    d.footerActions << OfficeListFooterAction{
        stockIcons::documentAdd(),
        [s] { return s ? stockLevelsL(s).newDocument : QString(); },
        [s](QWidget *context) {
            if (!s)
                return;
            // The footer's callback returns nothing to wait on, so the coroutine is handed to the
            // background runner, which gets the log category and a label for it.
            runInBackground(s->newDocument(context), lcStock(), "stock document");
        }};
    d.load = [s]() -> QCoro::Task<boost::json::array> {
        if (!s)
            co_return boost::json::array();
        co_return co_await s->load();
    };
    // A tap opens the item's operations; they load the list again themselves.
    d.edit = [s](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        // `row` is a reference into data that a reload during the operation may replace, so the
        // coroutine works on its own copy.
        boost::json::object item = row;
        co_await openStockActions(context, s, std::move(item));
        co_return false;
    };
    d.rowsInertWhileWorking = true;
    d.errorViewOnFailedReload = true;
    d.allowed = [s] {
        return s && s->mayManage();
    };
    // Reads the flag when called, not when declared, so a change of language after a resize keeps
    // the layout in use.
    d.retext = [narrow](OfficeListDeclaration &d, const QObject *context) {
        const StockLevelsL &t = stockLevelsL(context);
        d.emptyText = t.noIngredientsYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noStockAccess;
        d.columns = stockLevelsColumns(context, *narrow);
    };
    // Fills the texts once now, as they are set nowhere else in the declaration.
    d.retext(d, state);
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

StockLevelsScreen::StockLevelsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new StockLevelsState(std::move(api), std::move(user), std::move(title), this))
    , m_narrow(std::make_shared<bool>(false))
{
    setObjectName(QStringLiteral("stockLevelsScreen"));
    // The state and the flag come from the initializer list and must exist by now: the declaration
    // reads both at once.
    m_page = new OfficeListPage(stockLevelsDeclaration(m_state, m_narrow));
    m_state->attach(m_page->state());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
    connect(m_page->state(), &OfficeListState::changed, this, &StockLevelsScreen::refreshFooter);
    // The signal tells of later changes, so the button's first state is set by hand.
    refreshFooter();
}

OfficeListState *StockLevelsScreen::list() const
{
    return m_page->state();
}

QWidget *StockLevelsScreen::newDocumentButton() const
{
    // value(0) gives null when the page has no footer button, and refreshFooter() checks for that.
    return m_page->footerButtons().value(0);
}

QString StockLevelsScreen::totalLine() const
{
    auto *line = m_page->body()
                     ? m_page->body()->findChild<KitText *>(QStringLiteral("stockTotalLine"))
                     : nullptr;
    // isVisibleTo asks whether the line itself is hidden within the page, so the answer does not
    // depend on the window being on screen.
    return line && line->isVisibleTo(m_page) ? line->text() : QString();
}

// "New document" stands while a non-empty list was loaded, also over a failed reload's error.
void StockLevelsScreen::refreshFooter()
{
    if (QWidget *button = newDocumentButton()) {
        button->setVisible(!m_page->state()->rows().isEmpty());
        button->setEnabled(!m_page->state()->working());
    }
}

void StockLevelsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrow = stockNarrow(event->size().width());
    // Columns are rebuilt when the width crosses the limit, not at each resize step: going from
    // 600 to 599 rebuilds them, going from 599 to 500 does not.
    if (narrow == *m_narrow)
        return;
    *m_narrow = narrow;
    m_page->setColumns(stockLevelsColumns(this, narrow));
}

} // namespace tovu
