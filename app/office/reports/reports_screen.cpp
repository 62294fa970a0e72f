/*
 * Runs the reports screen: a state object loads one report for the chosen period and turns it into
 * tabs, and a widget draws itself from that state. The first show, the refresh button and the
 * period chips lead to load(), which stores the answer, drops the built tabs and emits changed();
 * the widget then rebuilds its chrome and asks for the current tab, which is built on first use
 * and cached. Printing, export and shift actions are coroutines that wait on dialogs or the
 * network, so they hold a QPointer to the state and test it before touching it again.
 */
#include "reports_screen.h"

#include "api_menu.h"
#include "day_keys.h"
#include "form_parts.h"
#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/reports_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_periods.h"
#include "office_report_kit.h"
#include "office_routes.h"
#include "offline_store.h"
#include "option_picker.h"
#include "theme.h"
#include "till_dialogs.h"
#include "tovu_toast.h"

#include <QGraphicsOpacityEffect>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcReports, "tovu.reports")

namespace tovu {

using boost::json::object;

namespace {

// The builders of the tabs, in tab order.
constexpr std::array<ReportTabBuilder, ReportTabCount> Builders = {
    buildSalesTab,      // sales
    buildTrendsTab,     // trends
    buildCategoriesTab, // categories
    buildProductsTab,   // products
    buildAbcTab,        // abc
    buildDiscountsTab,  // discounts
    buildLossesTab,     // losses
    buildStockTab,      // stock
    buildKitchenTab,    // kitchen
    buildDeliveryTab,   // delivery
    buildPnlTab,        // pnl
    buildShiftsTab,     // shifts
    buildCashTab,       // cash
    buildCashBookTab,   // cashBook
    buildTimesheetTab,  // timesheet
};

// One shared empty tab, so that tab() can return a reference even for a bad index or before a
// report is loaded.
const ReportTab &emptyTab()
{
    static const ReportTab empty;
    return empty;
}

// The date is taken after the change to local time: local midnight at UTC+5 is 19:00 UTC of the
// day before, and would otherwise print the wrong day.
QString dayText(const QDateTime &at)
{
    return ddmmyyyy(at.toLocalTime().date());
}

// A printer in a tray, and a table of cells: the footer's two icons.
KitIcon printIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawRect(QRectF(7, 3, 10, 5));
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        p.drawPath(body);
        p.drawRect(QRectF(7, 14, 10, 7));
    });
}

KitIcon tableIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 9.5), QPointF(21, 9.5));
        p.drawLine(QPointF(3, 14.75), QPointF(21, 14.75));
        p.drawLine(QPointF(9, 4), QPointF(9, 20));
    });
}

} // namespace

// The position in this list is the tab's index, so it must keep the same order as Builders. A new
// tab needs its entry at the same place in both, or a title will stand over another tab's figures.
QStringList reportTabTitles(const ReportsL &t)
{
    return {t.sales,
            t.trends,
            t.categories,
            t.products,
            t.abcAnalysis,
            t.discountsTab,
            t.cancellationsAndRefunds,
            t.stock,
            t.kitchen,
            t.delivery,
            t.profitAndLoss,
            t.shifts,
            t.cashCollection,
            t.cashBook,
            t.timesheet};
}

QString reportPeriodLabel(ReportPeriod period, const ReportsL &t)
{
    switch (period) {
    case ReportPeriod::today:
        return t.today;
    case ReportPeriod::yesterday:
        return t.yesterday;
    case ReportPeriod::week:
        return t.sevenDays;
    case ReportPeriod::month:
        return t.thirtyDays;
    case ReportPeriod::custom:
        return t.customRange;
    case ReportPeriod::all:
        return t.allTime;
    }
    // Reached only by a value outside the enum. The switch has no default, so that a compiler can
    // warn when a new period lacks its label.
    return {};
}

// Only the first local day goes into the name, so two periods that start on the same day share a
// file name. All time has no bounds and gives "tovu-reports-all.xlsx".
QString reportWorkbookName(const std::optional<PeriodBounds> &bounds)
{
    const QString day
        = bounds ? calendarDayKey(bounds->start.toLocalTime().date()) : QStringLiteral("all");
    return QStringLiteral("tovu-reports-") + day + QStringLiteral(".xlsx");
}

QString reportPeriodText(ReportPeriod period,
                         const std::optional<DateRange> &custom,
                         const std::optional<PeriodBounds> &bounds,
                         const ReportsL &t)
{
    if (!bounds)
        return t.allTime;
    const QString first = dayText(bounds->start);
    // The end bound is the midnight after the last day, so a day is taken off for display: from 1
    // May 00:00 to 4 May 00:00 reads as 1 to 3 May. A period of one day then has equal ends and is
    // written as a single date.
    const QString last = dayText(bounds->end.addSecs(-24 * 3600));
    const QString range = first == last ? first : first + QStringLiteral(" – ") + last;
    if (period == ReportPeriod::custom && custom)
        return range;
    // Custom gets this far only when no range is set, and is then worded as today, followed by the
    // dates of the bounds.
    const ReportPeriod labelled = period == ReportPeriod::custom ? ReportPeriod::today : period;
    return reportPeriodLabel(labelled, t) + QStringLiteral(", ") + range;
}

QString reportPrintSubtitle(ReportPeriod period,
                            const std::optional<DateRange> &custom,
                            const QDateTime &now,
                            const std::optional<QString> &locationName,
                            const ReportsL &t)
{
    QStringList parts;
    if (locationName && !locationName->isEmpty())
        parts << t.location + QStringLiteral(": ") + *locationName;
    // The same `now` gives the period and the printed time below, so the two cannot fall on
    // different days around midnight.
    const auto bounds = reportRange(period, custom, now);
    parts << t.period + QStringLiteral(": ") + reportPeriodText(period, custom, bounds, t);
    parts << fmtDateTime(now.toLocalTime());
    return parts.join(QStringLiteral(" · "));
}

// ---- State ------------------------------------------------------------------------------------

ReportsState::ReportsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_menu([]() -> const Menu * {
        // The default source asks the offline store at each call, so a menu stored later is picked
        // up. The pointer leads into the store's own optional: use it at once and do not keep it.
        const std::optional<Menu> &menu = OfflineStore::instance().menu();
        return menu ? &*menu : nullptr;
    })
{}

ReportsState::~ReportsState() = default;

const ReportsL &ReportsState::texts() const
{
    return reportsL(m_language);
}

// load() tests this before sending any request, and the screen uses it to leave out the retry
// action.
bool ReportsState::noAccess() const
{
    return !m_user.has(u"reports.view");
}

void ReportsState::setLanguage(const QString &code)
{
    if (code == m_language)
        return;
    // The language must change before texts() is read below. Built tabs hold translated text and
    // are dropped, but the report stays, so a change of language needs no new request.
    m_language = code;
    dropTabs();
    // The error of a failed load is the server's text or one of ours: ours follow the language.
    if (m_error && m_errorIsOurs)
        m_error = noAccess() ? texts().noReportsAccess : texts().noConnectionReportsOnline;
    emit changed();
}

// Built amounts carry the old menu's currency, hence the dropped tabs. No changed() is emitted, so
// new amounts appear when the tab is next asked for.
void ReportsState::setMenuSource(std::function<const Menu *()> source)
{
    m_menu = std::move(source);
    dropTabs();
}

QString ReportsState::currency() const
{
    const Menu *menu = m_menu ? m_menu() : nullptr;
    return menu ? menu->currency : QString();
}

// Ends the life of every tab that tab() has handed out by reference; callers must not hold such a
// reference over a load or a change of language.
void ReportsState::dropTabs()
{
    for (auto &t : m_tabs)
        t.reset();
}

ReportContext ReportsState::context() const
{
    // The shared pointer in the last place lets a copy of the context keep the report's JSON alive
    // after a later load has replaced m_report. Rows that are made late point into that JSON.
    ReportContext c{m_report ? *m_report : m_noReport,
                    texts(),
                    generalL(m_language),
                    currency(),
                    currentInstant(),
                    {},
                    m_report};
    if (m_user.has(u"shift.accept")) {
        // The action is set only for users who may accept shifts. The cast is needed because
        // context() is const while the tap starts a flow that changes the state; the QPointer
        // turns a tap after the state is gone into nothing.
        QPointer<ReportsState> self(const_cast<ReportsState *>(this));
        // The inner functions capture the shift by value, so the action has its own copy and does
        // not depend on the report it came from.
        c.shiftAction = [self](const object &shift) -> std::function<void()> {
            return [self, shift] {
                launchFormFlow(
                    [self, shift]() -> QCoro::Task<void> {
                        if (self)
                            co_await self->shiftActions(shift);
                    },
                    lcReports());
            };
        };
    }
    QPointer<ReportsState> self(const_cast<ReportsState *>(this));
    c.stockAction = [self](const QString &id, const QString &name) -> std::function<void()> {
        return [self, id, name] {
            launchFormFlow(
                [self, id, name]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->openStockItem(id, name);
                },
                lcReports());
        };
    };
    return c;
}

QCoro::Task<void> ReportsState::openStockItem(QString id, QString name)
{
    // The ledger follows the period chosen at the tap; all time gives it none.
    const auto [start, end] = boundArgs(reportRange(m_period, m_customRange, currentInstant()));
    // The ledger is opened through a registered route; while none is set, the tap does nothing.
    const auto &open = officeRoutes().stockMovements;
    if (!open)
        co_return;
    co_await open(qobject_cast<QWidget *>(parent()),
                  m_api,
                  m_user,
                  std::move(id),
                  std::move(name),
                  start,
                  end);
}

// Builds a tab the first time it is asked for and returns the cached one afterwards. The reference
// holds until dropTabs() or printBlocks() empties the slot.
const ReportTab &ReportsState::tab(int index)
{
    if (index < 0 || index >= ReportTabCount || !m_report)
        return emptyTab();
    std::optional<ReportTab> &slot = m_tabs[size_t(index)];
    if (!slot) {
        const ReportTabBuilder build = Builders[size_t(index)];
        reportJson::forgetLocalOffsets(); // the zone may have changed since the last build
        const ReportContext c = context();
        // Array entries without an initializer are null, so a tab counted in ReportTabCount but
        // not listed in Builders comes out empty and does not crash.
        slot = build ? build(c) : ReportTab{};
    }
    return *slot;
}

ReportBlocks ReportsState::printBlocks(int index)
{
    if (index < 0 || index >= ReportTabCount || !m_report)
        return {};
    // Paper gets a fresh build, made with the present instant, time zone and texts, and not the
    // one cached for the screen. tab() puts the new build back in the slot, so earlier references
    // to this tab are no longer valid.
    m_tabs[size_t(index)].reset();
    const ReportTab &built = tab(index);
    return built.needsUpdate ? ReportBlocks() : reportBlocks(built.items);
}

QString ReportsState::printTitle(int index) const
{
    const QStringList titles = reportTabTitles(texts());
    // value() gives an empty title for an index out of range, where at() or [] would assert.
    return texts().reports + QStringLiteral(": ") + titles.value(index);
}

QString ReportsState::printSubtitle(const QDateTime &now) const
{
    const Menu *menu = m_menu ? m_menu() : nullptr;
    return reportPrintSubtitle(
        m_period, m_customRange, now, menu ? menu->locationName : std::nullopt, texts());
}

// Rethrows the stored exception only to sort it by type. A rejection with status 403 shows the
// server's text, while status 200 with no error text counts as a broken answer and gives the
// fallback.
QString ReportsState::failureText(std::exception_ptr failure, const QString &fallback) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiRejected &e) {
        // A 2xx answer that is not what was asked for is a broken answer, not a refusal.
        if (e.status >= 200 && e.status < 300 && !e.error)
            return fallback;
        return e.text();
    } catch (const ApiAnswerTooLarge &) {
        return generalL(this).listTooLarge;
    } catch (...) {
        return fallback;
    }
}

QCoro::Task<void> ReportsState::load()
{
    QPointer<ReportsState> self(this);
    // Each load takes the next number. If a second period is chosen while load 1 is waiting, load
    // 2 raises the counter, and the answer to load 1 finds 1 != 2 and is thrown away, whether it
    // succeeded or failed. The number is taken before the access test, so that exit also cancels a
    // running load.
    const quint64 generation = ++m_generation;
    if (noAccess()) {
        m_loading = false;
        m_error = texts().noReportsAccess;
        m_errorIsOurs = true;
        emit changed();
        co_return;
    }
    // The old report is kept during the wait, so the screen can go on showing it dimmed.
    m_loading = true;
    m_error.reset();
    emit changed();

    const auto bounds = boundArgs(reportRange(m_period, m_customRange, currentInstant()));
    const std::optional<QDateTime> from = bounds.first;
    const std::optional<QDateTime> to = bounds.second;
    // Copies live in the coroutine's frame, since the state may be destroyed while the request is
    // under way.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    object answer;
    std::exception_ptr failure;
    try {
        answer = co_await api.reports(from, to, userId);
    } catch (...) {
        // The failure is stored and not handled here, so that the test for a closed screen or a
        // later load comes first for both outcomes.
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return; // closed, or a later load owns the outcome
    m_loading = false;
    if (failure) {
        const QString fallback = texts().noConnectionReportsOnline;
        m_error = failureText(failure, fallback);
        // Remembers whether the text is our own fallback, because setLanguage() may translate only
        // that one and must leave a server's text alone.
        m_errorIsOurs = *m_error == fallback;
    } else {
        // A new object replaces the old one and nothing is changed in place: whoever still shares
        // the old report goes on reading unchanged data. The cached tabs were built from it and go
        // now.
        m_report = std::make_shared<const object>(std::move(answer));
        dropTabs();
    }
    emit changed();
}

// For a custom period the range is asked first; a cancelled dialog leaves both the period and the
// earlier range as they were. The first changed() moves the chips at once, and load() then reports
// its own progress.
QCoro::Task<void> ReportsState::choose(ReportPeriod period)
{
    QPointer<ReportsState> self(this);
    if (period == ReportPeriod::custom) {
        if (!m_dialogs.pickRange)
            co_return;
        const std::optional<DateRange> initial = m_customRange;
        const std::optional<DateRange> picked = co_await m_dialogs.pickRange(initial);
        if (!self || !picked)
            co_return;
        m_customRange = picked;
    }
    m_period = period;
    emit changed();
    co_await load();
}

// The flag is shared by print() and exportWorkbook(), so only one of them runs at a time.
// changed() rebuilds the footer, whose buttons have no handler while busy; each exit with a living
// state must therefore clear the flag.
void ReportsState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

QCoro::Task<void> ReportsState::print(int index)
{
    QPointer<ReportsState> self(this);
    if (m_busy || !canExport())
        co_return;
    // Blocks, title and texts are all taken before the wait, so a new period or language chosen
    // meanwhile cannot mix with what is being printed.
    ReportBlocks blocks = printBlocks(index);
    const QDateTime now = currentInstant();
    const QString title = printTitle(index);
    const QString subtitle = printSubtitle(now);
    const QString empty = texts().noDataForPeriod;
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await printReport(std::move(blocks), empty, subtitle, title);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        toastFailure(failure, false);
    setBusy(false);
}

QCoro::Task<void> ReportsState::exportWorkbook(QRect origin)
{
    QPointer<ReportsState> self(this);
    if (m_busy || !canExport())
        co_return;
    // One set of bounds serves both the request and the file name, so they agree even when
    // midnight passes during the export.
    const std::optional<PeriodBounds> bounds
        = reportRange(m_period, m_customRange, currentInstant());
    const std::optional<QDateTime> from = boundArgs(bounds).first;
    const std::optional<QDateTime> to = boundArgs(bounds).second;
    const QString name = reportWorkbookName(bounds);
    const QString mime
        = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString language = m_language;
    setBusy(true);
    bool saved = false;
    std::exception_ptr failure;
    try {
        QByteArray bytes = co_await api.reportsXlsx(from, to, userId, language);
        // Tested between download and saving, so that a screen closed in the meantime does not
        // bring up a save step.
        if (!self)
            co_return;
        saved = co_await saveOrShareFile(std::move(bytes), name, mime, origin, language);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Ending with neither a failure nor a saved file gives no toast; the buttons just come back.
    if (failure)
        toastFailure(failure, true);
    else if (saved)
        emit toast(texts().fileSaved, ToastKind::success);
    setBusy(false);
}

// `serverText` is true for the workbook, which comes from the server, and false for printing.
// Without it a rejection shows the general export text; other exceptions also show that text and
// leave their details in the log.
void ReportsState::toastFailure(std::exception_ptr failure, bool serverText)
{
    QString text = texts().couldNotExport;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiRejected &e) {
        if (serverText)
            text = e.text();
    } catch (const std::exception &e) {
        qCWarning(lcReports) << "print or export failed:" << e.what();
    } catch (...) {
    }
    emit toast(text, ToastKind::error);
}

std::pair<std::optional<QDateTime>, std::optional<QDateTime>> ReportsState::boundArgs(
    const std::optional<PeriodBounds> &bounds)
{
    if (!bounds)
        return {};
    return {bounds->start, bounds->end};
}

// The shift is taken by value because the coroutine reads it again after its dialogs. Right,
// report and dialogs are tested anew when the flow starts, and a shift that is not closed or has
// no business day offers nothing.
QCoro::Task<void> ReportsState::shiftActions(object shift)
{
    QPointer<ReportsState> self(this);
    if (!m_user.has(u"shift.accept") || !m_report || !m_dialogs.pickOption || !m_dialogs.pickNumber)
        co_return;
    const ShiftChoices choices = shiftChoices(shift, *m_report);
    if (choices.businessDay.isEmpty() || !choices.closed)
        co_return;
    enum class Action { accept, closeDay };
    // The two lists are filled side by side: the index picked among the labels is used to read the
    // action, so each label needs its action at the same place.
    QList<Action> actions;
    QStringList labels;
    const ReportsL &t = texts();
    if (choices.accept) {
        actions << Action::accept;
        labels << t.acceptShiftRecount;
    }
    if (choices.closeDay) {
        // The day the request closes, as the business day reads it.
        const QDate day = QDate::fromString(choices.businessDay, QStringLiteral("yyyy-MM-dd"));
        actions << Action::closeDay;
        labels << fmt(t.closeDay, {{QStringLiteral("date"), ddmmyyyy(day)}});
    }
    if (actions.isEmpty())
        co_return;
    const QString title = t.shift;
    const std::optional<int> chosen = co_await m_dialogs.pickOption(title, labels);
    if (!self || !chosen || *chosen < 0 || *chosen >= actions.size())
        co_return;

    const TovuApi api = m_api;
    const QString userId = m_user.id;
    QString done;
    try {
        if (actions.at(*chosen) == Action::accept) {
            const QString askTitle = texts().cashOnRecount;
            const std::optional<qint64> counted = co_await m_dialogs.pickNumber(askTitle);
            if (!self || !counted)
                co_return;
            const QString shiftId = reportJson::text(&shift, "id");
            // The dialog gives whole currency units and the request takes hundredths: an entry of
            // 1250 is sent as 125000.
            const qint64 recounted = *counted * 100;
            co_await api.acceptShift(shiftId, recounted, userId);
            done = self ? texts().shiftAccepted : QString();
        } else {
            const QString day = choices.businessDay;
            co_await api.closeDay(day, userId);
            done = self ? texts().dayClosed : QString();
        }
    } catch (const ApiRejected &e) {
        if (self)
            emit toast(e.text(), ToastKind::error);
        co_return;
    } catch (const std::exception &e) {
        if (self)
            emit toast(QString::fromUtf8(e.what()), ToastKind::error);
        co_return;
    }
    if (!self)
        co_return;
    // The action has changed data on the server, so the report is loaded again; a failure returned
    // earlier and left the shown report alone.
    emit toast(done, ToastKind::success);
    co_await load();
}

// ---- Screen -----------------------------------------------------------------------------------

ReportsScreen::ReportsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new ReportsState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("ReportsScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QPointer<ReportsScreen> self(this);
    ReportsDialogs dialogs;
    dialogs.pickRange
        = [self](std::optional<DateRange> initial) -> QCoro::Task<std::optional<DateRange>> {
        // An empty result stands for a closed screen as well as for a cancelled dialog, so the
        // state has one case to handle.
        if (!self)
            co_return std::nullopt;
        co_return co_await pickOfficeRange(self, initial);
    };
    dialogs.pickOption
        = [self](QString title, QStringList labels) -> QCoro::Task<std::optional<int>> {
        if (!self)
            co_return std::nullopt;
        QList<OptionEntry> entries;
        for (const QString &l : labels) {
            OptionEntry e;
            e.label = l;
            entries << e;
        }
        co_return co_await pickOptionIndex(self, title, entries);
    };
    dialogs.pickNumber = [self](QString title) -> QCoro::Task<std::optional<qint64>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await pickNumber(self, title);
    };
    m_state->setDialogs(std::move(dialogs));
    connect(m_state, &ReportsState::changed, this, &ReportsScreen::rebuild);
    connect(m_state, &ReportsState::toast, this, [this](const QString &text, ToastKind kind) {
        ToastOptions options;
        options.kind = kind;
        showTovuToast(this, text, options);
    });
    // This rebuilds through changed() only if the code differs from the state's starting language.
    // The direct rebuild() after it makes sure that the widgets exist in either case.
    m_state->setLanguage(LocaleScope::codeOf(this));
    rebuild();
}

ReportsScreen::~ReportsScreen() = default;

QString ReportsScreen::title() const
{
    return m_state->texts().reports;
}

void ReportsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The report is loaded at the first show only; showing the screen again keeps what it has. The
    // language is read again first, as it may differ from the one found in the constructor.
    if (m_started)
        return;
    m_started = true;
    m_state->setLanguage(LocaleScope::codeOf(this));
    QPointer<ReportsState> state(m_state);
    launchFormFlow(
        [state]() -> QCoro::Task<void> {
            if (state)
                co_await state->load();
        },
        lcReports());
}

void ReportsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ReportsScreen::retranslate()
{
    const QString code = LocaleScope::codeOf(this);
    if (code != m_state->language())
        m_state->setLanguage(code); // rebuilds through changed()
    else
        rebuild();
}

void ReportsScreen::setCurrentTab(int index)
{
    if (index < 0 || index >= ReportTabCount || index == m_tab)
        return;
    // m_tab is left alone here on purpose: the currentChanged handler sets it, and would return
    // early without rebuilding the body if it already held the new index.
    if (m_tabBar) {
        m_tabBar->setCurrentIndex(index); // rebuilds the body through currentChanged
        return;
    }
    m_tab = index;
    rebuildBody();
}

void ReportsScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

void ReportsScreen::rebuild()
{
    const ReportsL &t = m_state->texts();
    QPointer<ReportsState> state(m_state);
    // Starts a flow on the state from a button. The state is tested when the flow begins, so a
    // press just before closing does no harm.
    const auto run = [state](auto flow) {
        launchFormFlow(
            [state, flow]() -> QCoro::Task<void> {
                if (state)
                    co_await flow(state.data());
            },
            lcReports());
    };

    // The old chrome may hold the very button whose click led here, so it is deleted later and not
    // at once. It is hidden so that it does not show beside the new one until then.
    if (m_chrome) {
        m_layout->removeWidget(m_chrome);
        m_chrome->hide();
        m_chrome->deleteLater();
    }
    m_chrome = new QWidget(this);
    auto *column = new QVBoxLayout(m_chrome);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar with the refresh button and the lock, then the tabs
    m_refresh
        = new KitIconButton(officeIcons::refresh(), 22, rgba(palette::OfficeSecondary), [run] {
              run([](ReportsState *s) { return s->load(); });
          });
    m_refresh->setObjectName(QStringLiteral("reportsRefresh"));
    m_refresh->setToolTip(t.refresh);
    m_refresh->setEnabled(!m_state->loading());
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    column->addWidget(officeAppBar(t.reports, {m_refresh, officeLockAction(this), gap}, false));

    m_tabBar = new QTabBar(m_chrome);
    m_tabBar->setObjectName(QStringLiteral("reportsTabs"));
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setStyleSheet(QStringLiteral(
        "QTabBar { background: #1C1C1E; }"
        "QTabBar::tab { color: #AEAEB2; background: transparent; padding: 10px 14px; border: none; "
        "}"
        "QTabBar::tab:selected { color: #F2F2F7; border-bottom: 2px solid #0A84FF; }"));
    for (QString title : reportTabTitles(t))
        m_tabBar->addTab(title.replace(QLatin1Char('&'), QStringLiteral("&&"))); // not a mnemonic
    m_tabBar->setCurrentIndex(m_tab);
    // Connected only after the tabs are added and the index is restored. QTabBar makes the first
    // added tab current and signals it, and the handler would take that for a choice of tab 0 and
    // lose m_tab.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index == m_tab)
            return;
        m_tab = index;
        rebuildBody();
    });
    column->addWidget(m_tabBar);

    // Period chips; the custom one reads its range while one is set
    QList<PeriodOption<ReportPeriod>> options;
    for (ReportPeriod p : ReportPeriods) {
        QString label = reportPeriodLabel(p, t);
        if (p == ReportPeriod::custom && m_state->customRange())
            label = m_state->customRange()->start.toString(QStringLiteral("dd.MM"))
                    + QStringLiteral(" – ")
                    + m_state->customRange()->end.toString(QStringLiteral("dd.MM"));
        options << PeriodOption<ReportPeriod>{p, label};
    }
    auto *chips = new OfficePeriodChips<ReportPeriod>(
        options, m_state->period(), [run](const ReportPeriod &p) {
            run([p](ReportsState *s) { return s->choose(p); });
        });
    chips->setObjectName(QStringLiteral("reportsPeriods"));
    applyOfficeLook(chips);
    m_chips = chips;
    auto *chipRow = new QWidget;
    auto *chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(16, 8, 16, 8);
    chipLayout->addWidget(chips, 1);
    column->addWidget(chipRow);

    // Body
    m_body = new QWidget(m_chrome);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);

    // Footer: Print and Excel only while a report is shown
    FooterBarOptions footer;
    // Cleared because the old buttons go with the old chrome; they stay null while there is
    // nothing to export.
    m_print = nullptr;
    m_excel = nullptr;
    if (m_state->canExport()) {
        BarButton::Options printOptions;
        BarButton::Options excelOptions;
        if (!m_state->busy()) {
            printOptions.onPressed = [this, run] {
                // The tab is fixed at the press, so a later switch does not change what is
                // printed.
                const int index = m_tab;
                run([index](ReportsState *s) { return s->print(index); });
            };
            excelOptions.onPressed = [this] {
                QPointer<ReportsState> s(m_state);
                // The button's place on the screen is measured at the press, because
                // exportWorkbook() sets the busy flag and the rebuild that follows replaces this
                // button.
                const QRect origin
                    = m_excel ? QRect(m_excel->mapToGlobal(QPoint()), m_excel->size()) : QRect();
                launchFormFlow(
                    [s, origin]() -> QCoro::Task<void> {
                        if (s)
                            co_await s->exportWorkbook(origin);
                    },
                    lcReports());
            };
        }
        m_print = new BarButton(printIcon(), t.print, printOptions);
        m_print->setObjectName(QStringLiteral("reportsPrint"));
        m_excel = new BarButton(tableIcon(), t.excel, excelOptions);
        m_excel->setObjectName(QStringLiteral("reportsExcel"));
        footer.trailing = {m_print, m_excel};
    }
    column->addWidget(officeFooterBar(
        [this] {
            if (Navigator *nav = Navigator::of(this))
                nav->closeRoute(this);
        },
        footer));

    m_layout->addWidget(m_chrome);
    rebuildBody();
}

void ReportsScreen::rebuildBody()
{
    if (!m_bodyLayout)
        return;
    // takeAt() hands over the layout item but not its widget, so the item is deleted here and the
    // widget separately, after the current event.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointed at widgets that are now on their way out; makeBody() sets at most one of them
    // again.
    m_list = nullptr;
    m_errorView = nullptr;
    m_message = nullptr;
    m_bodyLayout->addWidget(makeBody());
}

// The order of the tests is the order of precedence: an error hides even a report loaded earlier,
// no report means the first load is running, and only then does the tab decide between a message
// and the list.
QWidget *ReportsScreen::makeBody()
{
    const ReportsL &t = m_state->texts();
    if (const auto &error = m_state->error()) {
        // Stays empty without access, since another load would end at the same access test.
        std::function<void()> retry;
        if (!m_state->noAccess()) {
            QPointer<ReportsState> state(m_state);
            retry = [state] {
                launchFormFlow(
                    [state]() -> QCoro::Task<void> {
                        if (state)
                            co_await state->load();
                    },
                    lcReports());
            };
        }
        // Made inside the screen, so that its button reads the scope's language.
        m_errorView = new OfficeLoadError(*error, retry, m_body);
        m_errorView->setObjectName(QStringLiteral("reportsError"));
        return m_errorView;
    }
    if (!m_state->report())
        return officeLoading();
    const ReportTab &tab = m_state->tab(m_tab);
    if (tab.needsUpdate || tab.items.isEmpty()) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        auto *text = new KitText(tab.needsUpdate ? t.updateServer : t.noDataForPeriod,
                                 15,
                                 rgba(palette::OfficeSecondary));
        text->setObjectName(QStringLiteral("reportsMessage"));
        l->addStretch(1);
        l->addWidget(text, 0, Qt::AlignHCenter);
        l->addStretch(1);
        m_message = text;
        return box;
    }
    m_list = new ReportsListView(tab.items);
    // During a reload the figures of the last report stay readable at half strength, until load()
    // emits changed() and the body is made anew.
    if (m_state->loading()) {
        auto *fade = new QGraphicsOpacityEffect(m_list);
        fade->setOpacity(0.5);
        m_list->setGraphicsEffect(fade);
    }
    return m_list;
}

} // namespace tovu
