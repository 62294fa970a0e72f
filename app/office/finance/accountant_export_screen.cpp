/*
 * Lets an office user pick a period and a location and download the accounting sheets, either as
 * one workbook or one sheet at a time as CSV. A state object holds the choices and runs the
 * requests as coroutines; the screen draws itself entirely from that state. Taps call into the
 * state, which emits a change signal, and the screen then builds a fresh widget tree instead of
 * patching the old one. Outcomes of a download travel separately, as notices shown in a toast.
 * Because either object may be destroyed while a request is pending, the coroutines and handlers
 * hold guarded pointers and test them before touching anything.
 */
#include "accountant_export_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "api_transport.h"
#include "background_task.h"
#include "day_keys.h"
#include "finance_frame.h"
#include "flow_layout.h"
#include "i18n/accountant_export_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "report_export.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcAccountant, "tovu.office.accountant")

namespace {

// Text that doesn't match the pattern gives an invalid QDate, so callers that compute with the
// result have to test it first.
QDate dateOfKey(const QString &key)
{
    return QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
}

QString keyOf(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The arrow's shaft ends at (12, 15), the same point where the two strokes of its head meet; the
// open tray below spans x 5 to 19.
KitIcon downloadIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF{QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)});
        p.drawPolyline(QPolygonF{QPointF(5, 16), QPointF(5, 20), QPointF(19, 20), QPointF(19, 16)});
    });
}

// The page outline cuts its top right corner from (14, 3) to (19, 8), with two lines of text
// inside.
KitIcon documentIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawPolygon(QPolygonF{
            QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)});
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
    });
}

} // namespace

// First and last day of the month before the given one, both as day keys. An unreadable key comes
// back unchanged as both ends.
std::pair<QString, QString> previousMonthDays(const QString &dayKey)
{
    const QDate day = dateOfKey(dayKey.left(10));
    if (!day.isValid())
        return {dayKey, dayKey};
    // Going through the first of the month avoids any clamping of day numbers. For 2024-03-15 this
    // is 2024-02-01, and a month later less one day is 2024-02-29, so leap years and January need
    // no special case.
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(-1);
    return {keyOf(first), keyOf(first.addMonths(1).addDays(-1))};
}

// Rearranges the key by position, without parsing: "2024-03-09" becomes "09.03.2024". Anything
// shorter than ten characters is returned as it is.
QString accountantDmy(const QString &dayKey)
{
    if (dayKey.size() < 10)
        return dayKey;
    return dayKey.mid(8, 2) + u'.' + dayKey.mid(5, 2) + u'.' + dayKey.left(4);
}

// ---- state --------------------------------------------------------------------------------------

AccountantExportState::AccountantExportState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_today(tashkentDayKey(currentInstant()))
{
    std::tie(m_from, m_to) = previousMonthDays(m_today);
    // The request gets its own copies of the client and user id rather than a pointer to the
    // state, so it can go on running after the state is destroyed.
    const TovuApi client = m_api;
    const QString userId = m_user.id;
    m_fetch = [client,
               userId](QString from, QString to, QString location, std::optional<QString> sheet) {
        return client.accountantExport(from, to, location, sheet, userId);
    };
    m_save = [](QByteArray bytes, QString name, QString mime, QRect origin) {
        return saveOrShareFile(std::move(bytes), std::move(name), std::move(mime), origin);
    };
}

// Both rights are needed. The same test guards loading the metadata, downloading, and building the
// screen's controls, so they can't disagree.
bool AccountantExportState::allowed() const
{
    return officeCan(m_user, u"reports.view") && officeCan(m_user, u"expenses.manage");
}

// The server's answer wins when it gave one; until then, or when it left the flag out, the user's
// own payroll right decides.
bool AccountantExportState::payrollShown() const
{
    return m_includePayroll.value_or(officeCan(m_user, u"payroll.manage"));
}

// Derived from the dates rather than remembered, so a range picked by hand that happens to equal
// the previous month shows as "prev". With today 2024-03-15, "this" means exactly 2024-03-01 to
// 2024-03-15, not the whole month.
QString AccountantExportState::preset() const
{
    if (std::pair(m_from, m_to) == previousMonthDays(m_today))
        return QStringLiteral("prev");
    if (m_from == m_today.left(8) + QStringLiteral("01") && m_to == m_today)
        return QStringLiteral("this");
    return QStringLiteral("custom");
}

QString AccountantExportState::periodLabel() const
{
    if (m_from == m_to)
        return accountantDmy(m_from);
    return accountantDmy(m_from) + QStringLiteral(" – ") + accountantDmy(m_to);
}

// The location a download will send. An explicit choice comes first; otherwise "all" when the list
// has several entries, else the client's own location, which also covers the time before the list
// has arrived.
QString AccountantExportState::effectiveLocation() const
{
    if (m_chosenLocation)
        return *m_chosenLocation;
    return m_locations.size() > 1 ? QStringLiteral("all") : m_api.locationId();
}

// The sheets in display order. Each key serves three purposes: it is sent with the request,
// becomes part of the CSV file name, and names the sheet's button, so changing one affects all of
// these.
QList<AccountantSheet> AccountantExportState::sheets(const AccountantExportL &t) const
{
    QList<AccountantSheet> out{{QStringLiteral("summary"), t.summarySheet},
                               {QStringLiteral("sales"), t.dailySalesSheet},
                               {QStringLiteral("purchases"), t.purchasesSheet},
                               {QStringLiteral("writeoffs"), t.writeOffsSheet},
                               {QStringLiteral("expenses"), t.expensesSheet}};
    if (payrollShown())
        out << AccountantSheet{QStringLiteral("payroll"), t.payrollSheet}
            << AccountantSheet{QStringLiteral("payrollMonths"), t.payrollByMonthSheet};
    out << AccountantSheet{QStringLiteral("cash"), t.cashDrawerSheet}
        << AccountantSheet{QStringLiteral("cogs"), t.costOfSalesSheet};
    return out;
}

// For February 2024 the sales sheet is named "tovu-buhgalter-sales-2024-02-01_2024-02-29.csv";
// without a sheet the name has no key and ends in ".xlsx". The extension must stay in step with
// mimeType(), which decides on the same condition.
QString AccountantExportState::fileName(const QString &from,
                                        const QString &to,
                                        const std::optional<QString> &sheet)
{
    const QString span = from + u'_' + to;
    if (sheet)
        return QStringLiteral("tovu-buhgalter-") + *sheet + u'-' + span + QStringLiteral(".csv");
    return QStringLiteral("tovu-buhgalter-") + span + QStringLiteral(".xlsx");
}

QString AccountantExportState::mimeType(const std::optional<QString> &sheet)
{
    return sheet ? QStringLiteral("text/csv")
                 : QStringLiteral(
                     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

QCoro::Task<void> AccountantExportState::loadMeta()
{
    QPointer<AccountantExportState> self(this);
    if (!allowed())
        co_return;
    // Copied into the coroutine's frame so the pending request doesn't depend on the state's
    // members.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    try {
        const boost::json::object meta = co_await api.accountantExportMeta(userId);
        if (self)
            self->applyMeta(meta);
    } catch (const std::exception &e) {
        // Silent: the screen works without the list and decides payroll by the user's right.
        qCInfo(lcAccountant) << "export meta failed:" << e.what();
    } catch (...) {
        qCInfo(lcAccountant) << "export meta failed";
    }
}

// Replaces whatever an earlier answer left: an absent or malformed list empties the locations. The
// user's chosen location isn't touched.
void AccountantExportState::applyMeta(const boost::json::object &meta)
{
    m_locations.clear();
    if (const auto it = meta.find("locations"); it != meta.end() && it->value().is_array())
        for (const boost::json::value &v : it->value().get_array()) {
            // Entries that aren't objects are skipped. Within an entry, a missing or null field
            // becomes an empty string, and a value that isn't a string, such as a numeric id, is
            // turned into text.
            const boost::json::object *l = v.if_object();
            if (!l)
                continue;
            const auto textOf = [l](const char *key) {
                const auto f = l->find(key);
                if (f == l->end() || f->value().is_null())
                    return QString();
                return f->value().is_string() ? json::qstr(f->value().get_string())
                                              : json::toText(f->value());
            };
            m_locations << AccountantLocation{textOf("id"), textOf("name")};
        }
    // Cleared first so that an answer without a boolean flag falls back to the user's right
    // instead of keeping an older answer.
    m_includePayroll.reset();
    if (const auto it = meta.find("includePayroll"); it != meta.end() && it->value().is_bool())
        m_includePayroll = it->value().get_bool();
    emit changed();
}

// Changes the period and announces it. An unknown preset, a missing picker or a cancelled pick
// leaves the dates alone and emits nothing.
QCoro::Task<void> AccountantExportState::selectPreset(QString preset)
{
    QPointer<AccountantExportState> self(this);
    if (preset == QLatin1String("prev")) {
        std::tie(m_from, m_to) = previousMonthDays(m_today);
    } else if (preset == QLatin1String("this")) {
        m_from = m_today.left(8) + QStringLiteral("01");
        m_to = m_today;
    } else if (preset == QLatin1String("custom")) {
        if (!m_pick)
            co_return;
        // A coroutine lambda reads its captures from the closure object, not from its own frame.
        // This local copy keeps that closure alive while the picker is open, even if the state and
        // its member are destroyed meanwhile.
        auto pick = m_pick;
        const std::optional<DateRange> picked
            = co_await pick(DateRange{dateOfKey(m_from), dateOfKey(m_to)});
        // The state may have gone while the picker was open, so from here on members are reached
        // through the guarded pointer.
        if (!self || !picked)
            co_return;
        self->m_from = calendarDayKey(picked->start);
        self->m_to = calendarDayKey(picked->end);
    } else {
        co_return;
    }
    emit self->changed();
}

void AccountantExportState::chooseLocation(QString location)
{
    m_chosenLocation = std::move(location);
    emit changed();
}

// Fetches one sheet, or the whole workbook when no sheet is given, and hands it to the save step.
// One download runs at a time; a call made during another returns at once without a notice.
QCoro::Task<void> AccountantExportState::download(std::optional<QString> sheet, QRect origin)
{
    QPointer<AccountantExportState> self(this);
    if (m_busy || !allowed())
        co_return;
    m_busy = true;
    // Stays empty for a workbook, so the screen shows progress in general but no spinner beside a
    // particular sheet.
    m_sheet = sheet;
    emit changed();
    // Fixed for the whole download: the period can still be changed while the request runs, and
    // the file name must describe the dates that were requested.
    const QString from = m_from, to = m_to;
    const AccountantExportL &t = accountantExportL(m_context);
    // Copied before the first wait, since the widget that supplies the text context may no longer
    // exist when the outcome is known.
    const QString saved = t.fileSaved, failedText = t.couldNotExport;
    std::optional<QString> failure;
    bool done = false;
    try {
        // Local copies keep the callables and their captures alive across the waits, as with the
        // range picker.
        auto fetch = m_fetch;
        auto save = m_save;
        QByteArray bytes = co_await fetch(from, to, effectiveLocation(), sheet);
        done = co_await save(std::move(bytes), fileName(from, to, sheet), mimeType(sheet), origin);
    } catch (const ApiRejected &rejected) {
        // A rejection carries its own text, which the user sees; any other error is replaced by
        // the general message.
        failure = rejected.text();
    } catch (const std::exception &e) {
        qCWarning(lcAccountant) << "export failed:" << e.what();
        failure = failedText;
    } catch (...) {
        failure = failedText;
    }
    if (!self)
        co_return;
    // Without an error but with nothing saved, as when the save step returns false, no notice is
    // given.
    if (failure)
        emit self->notice(*failure, true);
    else if (done)
        emit self->notice(saved, false);
    // All exceptions are caught above, so a surviving state gets here after every outcome.
    // Skipping this would leave it busy and refuse each later download.
    self->m_busy = false;
    self->m_sheet.reset();
    emit self->changed();
}

// ---- screen -------------------------------------------------------------------------------------

AccountantExportScreen::AccountantExportScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new AccountantExportState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("accountantExportScreen"));
    QPointer<AccountantExportScreen> self(this);
    m_state->setTextContext(this);
    // The picker needs a widget as its parent, so the screen supplies it and the state stays free
    // of widgets. A destroyed screen counts as a cancelled pick.
    m_state->setPickRange(
        [self](std::optional<DateRange> initial) -> QCoro::Task<std::optional<DateRange>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await pickOfficeRange(self.data(), initial);
        });
    connect(m_state, &AccountantExportState::changed, this, &AccountantExportScreen::rebuild);
    connect(
        m_state, &AccountantExportState::notice, this, [self](const QString &text, bool failure) {
            if (!self)
                return;
            ToastOptions options;
            options.kind = failure ? ToastKind::error : ToastKind::success;
            showTovuToast(self.data(), text, options);
        });
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    rebuild();
    kit_texts::onLocaleChange(this, [self] {
        if (self)
            self->rebuild();
    });
}

// Looks the button up by object name in the current content. Null before there is content, or when
// the key has no button, as with payroll sheets that are left out.
KitButton *AccountantExportScreen::sheetButton(const QString &key) const
{
    return m_content ? m_content->findChild<KitButton *>(QStringLiteral("sheet-") + key) : nullptr;
}

void AccountantExportScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // A widget can be shown many times, but the metadata is requested only at the first showing.
    m_started = true;
    if (!m_state->allowed())
        return;
    QPointer<AccountantExportState> state(m_state);
    // Deferred to the event loop so that showing finishes first. With the state as context, the
    // timer is dropped if the state is destroyed before it fires.
    QTimer::singleShot(0, m_state, [state] {
        if (state)
            runInBackground(state->loadMeta(), lcAccountant(), "export meta");
    });
}

// The button's rectangle in its window's coordinates, passed on to the save step. A null or hidden
// button gives an empty rectangle.
QRect AccountantExportScreen::originOf(const QWidget *button) const
{
    if (!button || !button->isVisible() || !button->window())
        return {};
    return QRect(button->mapTo(button->window(), QPoint(0, 0)), button->size());
}

// Builds the whole body from the current state. Without the needed rights it is just an error
// message, with none of the controls below.
QWidget *AccountantExportScreen::makeContent()
{
    const AccountantExportL &t = accountantExportL(this);
    QPointer<AccountantExportScreen> self(this);
    QPointer<AccountantExportState> state(m_state);
    if (!m_state->allowed())
        return new OfficeLoadError(t.needsReportsAndExpensesAccess);
    auto *column = new QWidget;
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(16, 0, 16, 16);
    l->setSpacing(12);

    auto *strip = new QWidget;
    // The strip keeps its 3 pixels even when idle, so the content below doesn't jump when a
    // download starts or ends.
    strip->setFixedHeight(3);
    if (m_state->busy()) {
        auto *bar = new QHBoxLayout(strip);
        bar->setContentsMargins(0, 0, 0, 0);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("accountantProgress"));
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, rgba(palette::AccentBlue));
        line->setPalette(p);
        bar->addWidget(line);
    }
    l->addWidget(strip);
    auto *help = new KitText(t.exportHelp, 14, rgba(palette::OfficeSecondary));
    help->setWrap(true);
    l->addWidget(help);

    const auto chipRow = [](const QList<std::tuple<QString, bool, std::function<void()>>> &chips) {
        auto *row = new QWidget;
        auto *flow = new FlowLayout(8, row);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto &[label, selected, onTap] : chips) {
            auto *chip = new OfficeFilterChip(label, selected);
            QObject::connect(
                chip, &OfficeFilterChip::selectionChanged, chip, [chip, selected, onTap](bool) {
                    // Puts the chip back to the value it was built with, because the selection
                    // belongs to the state. A successful tap redraws the row anyway; a cancelled
                    // range pick emits no change, and the chip would otherwise stay switched.
                    chip->setSelected(selected);
                    onTap();
                });
            flow->addWidget(chip);
        }
        return row;
    };
    const QString preset = m_state->preset();
    // The handler keeps only the pointer, so pass string literals, which live as long as the
    // program.
    const auto choose = [state](const char *p) {
        return [state, p] {
            if (state)
                runInBackground(
                    state->selectPreset(QString::fromLatin1(p)), lcAccountant(), "export period");
        };
    };
    auto *period = new QWidget;
    auto *pl = new QVBoxLayout(period);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(
        chipRow({{t.lastMonth, preset == QLatin1String("prev"), choose("prev")},
                 {t.thisMonth, preset == QLatin1String("this"), choose("this")},
                 {preset == QLatin1String("custom") ? m_state->periodLabel() : t.customPeriod,
                  preset == QLatin1String("custom"),
                  choose("custom")}}));
    auto *label = new KitText(m_state->periodLabel(), 15, rgba(palette::OfficeText));
    label->setObjectName(QStringLiteral("accountantPeriodLabel"));
    label->setWeight(QFont::DemiBold);
    pl->addWidget(label);
    l->addWidget(new OfficeCard(t.period, period));

    // The same threshold as in effectiveLocation(): with fewer than two entries there is nothing
    // to choose.
    if (m_state->locations().size() > 1) {
        const QString sent = m_state->effectiveLocation();
        QList<std::tuple<QString, bool, std::function<void()>>> chips;
        const auto pick = [state](QString id) {
            return [state, id] {
                if (state)
                    state->chooseLocation(id);
            };
        };
        chips.append({t.allLocations, sent == QLatin1String("all"), pick(QStringLiteral("all"))});
        for (const AccountantLocation &loc : m_state->locations())
            chips.append({loc.name, sent == loc.id, pick(loc.id)});
        auto *locations = chipRow(chips);
        locations->setObjectName(QStringLiteral("accountantLocations"));
        l->addWidget(new OfficeCard(t.location, locations));
    }
    if (!m_state->payrollShown()) {
        auto *note = new KitText(t.noPayrollSheets, 14, rgba(palette::OfficeSecondary));
        note->setObjectName(QStringLiteral("accountantNoPayroll"));
        note->setWrap(true);
        l->addWidget(note);
    }

    auto *sheets = new QWidget;
    auto *sl = new QVBoxLayout(sheets);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(8);
    auto *hint = new KitText(t.csvHelp, 13, rgba(palette::OfficeSecondary));
    hint->setWrap(true);
    sl->addWidget(hint);
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(8, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const AccountantSheet &sheet : m_state->sheets(t)) {
        auto *entry = new QWidget;
        auto *el = new QHBoxLayout(entry);
        el->setContentsMargins(0, 0, 0, 0);
        el->setSpacing(4);
        // An empty optional equals no key, so a workbook download leaves the document icon on each
        // row.
        if (m_state->sheetInProgress() == sheet.key) {
            auto *spinner = new KitSpinner(16, 2, rgba(palette::AccentBlue));
            spinner->setObjectName(QStringLiteral("sheetSpinner-") + sheet.key);
            el->addWidget(spinner);
        } else {
            el->addWidget(new KitIconButton(documentIcon(), 18, rgba(palette::AccentBlue), {}));
        }
        KitButton::Look look;
        look.text = rgba(palette::AccentBlue);
        look.outline = rgba(palette::AccentBlue);
        look.minHeight = 40;
        look.fontPx = 14;
        look.paddingH = 12;
        auto *button = new KitButton(sheet.label, look, {});
        button->setObjectName(QStringLiteral("sheet-") + sheet.key);
        // During a download the button is built without an action; the rebuild that follows its
        // end gives the action back.
        if (!m_state->busy()) {
            const QString key = sheet.key;
            button->setAction([self, state, key, button] {
                if (self && state)
                    runInBackground(state->download(key, self->originOf(button)),
                                    lcAccountant(),
                                    "sheet export");
            });
        }
        el->addWidget(button);
        flow->addWidget(entry);
    }
    sl->addWidget(buttons);
    l->addWidget(new OfficeCard(t.csvBySheet, sheets));
    l->addStretch(1);
    auto *scroll = transparentScrollArea();
    QWidget *page = officePageWidth(column);
    scroll->setWidget(page);
    page->setAutoFillBackground(false); // the scroll area turns it on
    scroll->setWidgetResizable(true);
    return scroll;
}

// Runs on each state change and on a locale change. The content and download button pointers are
// renewed together, since sheetButton() and the handlers read them and must not reach into a
// replaced tree.
void AccountantExportScreen::rebuild()
{
    const AccountantExportL &t = accountantExportL(this);
    QPointer<AccountantExportScreen> self(this);
    QPointer<AccountantExportState> state(m_state);
    m_content = makeContent();
    OfficeReportScaffold::Options options;
    m_download = nullptr;
    if (m_state->allowed()) {
        BarButton::Options o;
        o.light = true;
        o.color = rgba(palette::AccentBlue);
        // The handler reads m_download when pressed rather than capturing the button, which
        // doesn't exist yet: it is constructed from these very options.
        if (!m_state->busy())
            o.onPressed = [self, state] {
                if (self && state)
                    runInBackground(state->download(std::nullopt, self->originOf(self->m_download)),
                                    lcAccountant(),
                                    "workbook export");
            };
        m_download = new BarButton(downloadIcon(), t.download, o);
        m_download->setObjectName(QStringLiteral("accountantDownload"));
        options.trailing << m_download;
    }
    auto *next = new OfficeReportScaffold(t.accountantExport, m_content, options);
    showInstead(this, m_scaffold, next);
    m_scaffold = next;
}

} // namespace tovu
