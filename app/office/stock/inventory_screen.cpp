/*
 * Lists stock counts and leads the user into one. InventoryScreen builds its page from
 * inventoryDeclaration, then attaches the page's list state to InventoryState, which needs it to
 * reload once a sheet has closed. The footer button and a row in progress both go through
 * startOrResume, which asks the server for an id and hands it to openSheet; other rows go straight
 * to openSheet. Changes in the list or in the state's busy flag end in refreshFooter. Closures and
 * coroutines hold QPointers, because the state can be destroyed while a call is waiting.
 */
#include "inventory_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n/inventory_l10n.h"
#include "kit_bar_button.h"
#include "kit_icons.h"
#include "navigator.h"
#include "stock_count_detail_screen.h"
#include "stock_levels_screen.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcInventory, "tovu.office.stock.inventory")

namespace {

// Reads a count whichever JSON number type it was parsed into, and passes a string through
// unchanged. A missing key, null, a boolean or a nested value gives an empty string, so the
// caller's placeholder simply disappears.
QString numberText(const boost::json::object &row, std::string_view key)
{
    const auto *v = row.if_contains(key);
    if (!v)
        return QString();
    if (v->is_int64())
        return QString::number(v->get_int64());
    if (v->is_uint64())
        return QString::number(v->get_uint64());
    // Shortest digits that read back as the same double: 12.5 stays "12.5" and 12.0 becomes "12".
    if (v->is_double())
        return QString::number(v->get_double(), 'g', QLocale::FloatingPointShortest);
    if (v->is_string())
        return json::qstr(v->get_string());
    return QString();
}

} // namespace

QString inventoryRowTitle(const boost::json::object &row, const InventoryL &t)
{
    QString title = t.startedBy;
    title.replace(QStringLiteral("{name}"), stockText(row, "startedByName"));
    // Text that does not parse gives an invalid QDateTime, and the title then ends after the name.
    const QDateTime at = QDateTime::fromString(stockText(row, "startedAt"), Qt::ISODateWithMs);
    if (at.isValid()) {
        QString date = fmtDateTime(at.toLocalTime());
        date.replace(QLatin1Char(' '), QChar(0x00A0));
        // replace() edits in place, so the shared template is copied first. The date goes into
        // this separate piece, so a name that happens to contain "{date}" is left as it is.
        QString from = t.fromDate;
        title += QLatin1Char(' ') + from.replace(QStringLiteral("{date}"), date);
    }
    return title;
}

QString inventoryRowProgress(const boost::json::object &row, const InventoryL &t)
{
    // With linesCounted 3 and linesTotal 12, "{counted} of {total} counted" becomes "3 of 12
    // counted".
    QString text = t.countedOfTotal;
    text.replace(QStringLiteral("{counted}"), numberText(row, "linesCounted"));
    text.replace(QStringLiteral("{total}"), numberText(row, "linesTotal"));
    return text;
}

bool inventoryRowOpen(const boost::json::object &row)
{
    return stockText(row, "status") == QLatin1String("open");
}

QString inventoryButtonLabel(const QList<boost::json::object> &rows, const InventoryL &t)
{
    // One open row is enough to decide; an empty list falls through to the start label. Only the
    // wording depends on this, as startOrResume makes the same server call either way.
    for (const boost::json::object &row : rows)
        if (inventoryRowOpen(row))
            return t.resumeStockCount;
    return t.startStockCount;
}

// ---- state --------------------------------------------------------------------------------------

InventoryState::InventoryState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
{}

void InventoryState::setBusy(bool busy)
{
    // busyChanged stands for a real change, so setting the same value again stays silent.
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

QCoro::Task<boost::json::array> InventoryState::load()
{
    // Copies live in the coroutine frame, so the request does not depend on this object's members
    // while it waits.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    co_return co_await api.stockCounts(userId);
}

QCoro::Task<void> InventoryState::openSheet(QWidget *context, QString id)
{
    // The sheet can stay open for long, and this object may be gone when it closes; the reload
    // below is skipped then.
    QPointer<InventoryState> self(this);
    if (m_openSheet) {
        // A local copy keeps the function object alive through the wait, even if m_openSheet is
        // replaced or destroyed meanwhile.
        auto open = m_openSheet;
        co_await open(context, id);
    } else if (Navigator *nav = Navigator::of(context)) {
        // With neither an opener nor a navigator nothing is shown, yet the list still reloads.
        co_await nav->pushRoute(new StockCountDetailScreen(m_api, m_user, id));
    }
    // Whatever happened in the sheet (completed, undone, discarded) shows in the list.
    if (self && m_list)
        co_await m_list->reload();
}

QCoro::Task<void> InventoryState::startOrResume(QWidget *context)
{
    QPointer<InventoryState> self(this);
    QPointer<QWidget> shown(context);
    // A second press during the server call is dropped, so one press leads to one request.
    if (m_busy)
        co_return;
    setBusy(true);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    QString id;
    try {
        id = co_await api.startStockCount(userId);
    } catch (...) {
        if (self) {
            self->setBusy(false);
            emit self->failed(
                officeErrorText(std::current_exception(), inventoryL(self.data()).noConnection));
        }
        co_return;
    }
    // Must come before any member is touched: after the wait, this may already be deleted.
    if (!self)
        co_return;
    // Busy covers the server call only. It is cleared before the sheet opens, not when it closes.
    setBusy(false);
    // If the widget went away during the call, the server has answered with a count but no sheet
    // opens and no reload follows.
    if (!shown)
        co_return;
    co_await openSheet(shown, id);
}

// The row is taken by value so that the coroutine owns it. For an open row the id comes from the
// server's answer, not from the row, and the busy check of startOrResume applies.
QCoro::Task<void> InventoryState::openRow(QWidget *context, boost::json::object row)
{
    if (inventoryRowOpen(row))
        co_await startOrResume(context);
    else
        co_await openSheet(context, stockText(row, "id"));
}

// ---- declaration --------------------------------------------------------------------------------

OfficeListDeclaration inventoryDeclaration(InventoryState *state)
{
    QPointer<InventoryState> s(state);
    OfficeListDeclaration d;
    d.title = state->title();
    d.wide = true;
    d.footerActions << OfficeListFooterAction{
        icons::inventory(),
        [s] {
            if (!s)
                return QString();
            // The page is built from this declaration before attach() runs, so the list can still
            // be null here; no rows means the start label.
            const QList<boost::json::object> rows
                = s->list() ? s->list()->rows() : QList<boost::json::object>();
            return inventoryButtonLabel(rows, inventoryL(s));
        },
        [s](QWidget *context) {
            if (s)
                runInBackground(s->startOrResume(context), lcInventory(), "start a stock count");
        }};
    d.load = [s]() -> QCoro::Task<boost::json::array> {
        if (!s)
            co_return boost::json::array();
        co_return co_await s->load();
    };
    // The sheet reloads the list itself when it closes.
    d.edit = [s](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        // The row is only a reference, but openRow makes its own copy when called, before anything
        // waits.
        if (s)
            co_await s->openRow(context, row);
        co_return false;
    };
    d.allowed = [s] {
        return s && s->mayManage();
    };
    d.errorViewOnFailedReload = true;
    // Holds the wording apart from the rest, so it can be applied again to the same declaration
    // with a fresh context. The row closures look their strings up when they run.
    d.retext = [s](OfficeListDeclaration &d, const QObject *context) {
        const InventoryL &t = inventoryL(context);
        d.emptyText = t.noStockCountsYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noStockAccess;
        d.columns = {
            OfficeListColumn{QString(), 1, Qt::AlignLeading, [s](const boost::json::object &row) {
                                 return s ? inventoryRowTitle(row, inventoryL(s)) : QString();
                             }}};
        d.subline = [s](const boost::json::object &row) {
            return s ? inventoryRowProgress(row, inventoryL(s)) : QString();
        };
        d.rowView = [s](const boost::json::object &row) {
            OfficeListRowView v;
            if (!s)
                return v;
            const InventoryL &t = inventoryL(s);
            const bool open = inventoryRowOpen(row);
            // Any status other than "open" gets the green completed mark.
            v.mark = OfficeListMark{open ? t.inProgress : t.completed,
                                    rgba(open ? palette::Yellow : palette::Green)};
            return v;
        };
    };
    // Fills in the texts and columns now; until this runs the declaration has none.
    d.retext(d, state);
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

InventoryScreen::InventoryScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new InventoryState(std::move(api), std::move(user), std::move(title), this))
{
    setObjectName(QStringLiteral("inventoryScreen"));
    m_page = new OfficeListPage(inventoryDeclaration(m_state));
    // From here on openSheet can reload the list and the footer label can see its rows.
    m_state->attach(m_page->state());
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
    // A reload after a sheet closes arrives here too, so the label can turn from resume back to
    // start.
    connect(m_page->state(), &OfficeListState::changed, this, &InventoryScreen::refreshFooter);
    connect(m_state, &InventoryState::busyChanged, this, &InventoryScreen::refreshFooter);
    connect(m_state, &InventoryState::failed, this, [this](const QString &message) {
        ToastOptions o;
        o.kind = ToastKind::error;
        showTovuToast(this, message, o);
    });
    refreshFooter();
}

OfficeListState *InventoryScreen::list() const
{
    return m_page->state();
}

BarButton *InventoryScreen::startButton() const
{
    // value(0) gives null when the page has no footer button, where at(0) would be out of range;
    // refreshFooter checks for it.
    return m_page->footerButtons().value(0);
}

// The button stands while a list is shown and no error; it waits while anything runs.
void InventoryScreen::refreshFooter()
{
    BarButton *button = startButton();
    if (!button)
        return;
    const OfficeListState::Phase phase = m_page->state()->phase();
    button->setVisible(phase == OfficeListState::Phase::Loaded
                       || phase == OfficeListState::Phase::Empty);
    // Two separate flags: the list's own work and the start request. Either one holds the button
    // back.
    button->setEnabled(!m_page->state()->busy() && !m_state->busy());
    button->setLabel(inventoryButtonLabel(m_page->state()->rows(), inventoryL(this)));
}

} // namespace tovu
