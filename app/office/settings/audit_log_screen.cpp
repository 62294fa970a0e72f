/*
 * Shows the audit log of a chosen period one server page at a time. A period chip, a pager button,
 * refresh or retry calls the state object, whose load() asks the server and turns the JSON answer
 * into rows. Each step of a load emits changed(), on which the screen runs rebuild() and
 * showContent() to choose between error, spinner and page. The rows then go through the list model
 * to a delegate that paints them. Widgets are built and the first load is started only when the
 * screen is first shown, after the state has been given its texts.
 */
#include "audit_log_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "day_keys.h"
#include "format.h"
#include "i18n.h"
#include "i18n/audit_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_list_page.h"
#include "office_periods.h"
#include "office_report_kit.h"
#include "stock_value.h"
#include "theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tovu {

namespace audit {

namespace {

const QString Separator = QStringLiteral(" · ");

// Treats an absent key and a JSON null alike, so the readers below need a single test for "no
// value".
const boost::json::value *member(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() || it->value().is_null() ? nullptr : &it->value();
}

// A value as its text: a text as it stands, anything else as its JSON; none as empty.
QString textForm(const boost::json::value *v)
{
    if (!v || v->is_null())
        return {};
    if (v->is_string())
        return json::qstr(v->as_string());
    return json::toText(*v);
}

// A whole number as such, others in their shortest exact form: 10, 12.5.
QString plainNumber(double n)
{
    // Below 1e15 a whole double fits a qint64 exactly, so the cast loses nothing. For the rest, 15
    // digits drop the binary tail: 12.100000000000001 gives 12.1.
    if (std::nearbyint(n) == n && std::abs(n) < 1e15)
        return QString::number(qint64(n));
    return QString::number(n, 'g', 15);
}

// A count of pages or a page number: whole, at least 1; absent or not a number: 1.
qint64 pageNumber(const boost::json::object &o, std::string_view key)
{
    // 2.6 becomes 3 and 0.7 becomes 1. A huge number is cut to the largest int before the
    // rounding, so llround never gets one it cannot represent.
    const std::optional<double> n = json::finiteNumber(member(o, key));
    if (!n || *n < 1)
        return 1;
    if (*n > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return qint64(std::llround(*n));
}

} // namespace

Range rangeOf(Period period, const QDateTime &now)
{
    if (period == Period::all)
        return {};
    const QDateTime local = now.toLocalTime();
    const QDateTime midnight(local.date(), QTime(0, 0), Qt::LocalTime);
    // The steps back are 6 and 29 days of 86400 seconds; together with today they make the 7 and
    // 30 days that the chips offer.
    const qint64 back = period == Period::today ? 0 : period == Period::week ? 518400 : 2505600;
    return {midnight.addSecs(-back), midnight.addSecs(86400)};
}

// Each part is added only if it can be read, so none leaves an empty place between separators. An
// amount of -1250, a percent of 10, the number 7 and the reason "late" give the money of 1250,
// then "10%", "№7" and "late".
std::optional<QString> detailLine(const boost::json::value *detail)
{
    if (!detail || !detail->is_object())
        return std::nullopt;
    const boost::json::object &d = detail->as_object();
    QStringList parts;
    const boost::json::value *money = member(d, "amount");
    // The discount steps in only when the amount is absent or null. An amount that is there but is
    // not a number does not lead to the discount: the quantity is tried next.
    if (!money)
        money = member(d, "discount");
    // The sign is dropped, so -1250 and 1250 read the same. A quantity is looked at only when no
    // money could be read.
    if (const auto amount = json::finiteNumber(money))
        parts << formatMoney(roundMinorUnits(std::abs(*amount)));
    else if (const auto quantity = json::finiteNumber(member(d, "quantity")))
        parts << formatQty(*quantity);
    if (const auto percent = json::finiteNumber(member(d, "percent")))
        parts << plainNumber(*percent) + u'%';
    if (const boost::json::value *number = member(d, "number"))
        parts << QString(QChar(0x2116)) + textForm(number);
    // Unlike the number, which is shown whatever its JSON type, a reason counts only as a text
    // that is not empty.
    if (const boost::json::value *reason = member(d, "reason");
        reason && reason->is_string() && !reason->as_string().empty())
        parts << json::qstr(reason->as_string());
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(Separator);
}

// Builds the subtitle as who, when and detail, leaving out what is missing. An entry with none of
// them still gives a row, with an empty subtitle.
Row readRow(const boost::json::object &row)
{
    Row out;
    out.title = textForm(member(row, "actionLabel"));
    QStringList parts;
    if (const QString by = textForm(member(row, "by")); !by.isEmpty())
        parts << by;
    if (const boost::json::value *at = member(row, "at"); at && at->is_string()) {
        // The time is read as ISO text, with or without milliseconds, and shown in local time. One
        // that cannot be read is left out and the rest of the row stays.
        const QDateTime when
            = QDateTime::fromString(json::qstr(at->as_string()), Qt::ISODateWithMs);
        if (when.isValid())
            parts << fmtDateTime(when.toLocalTime());
    }
    if (const auto line = detailLine(member(row, "detail")))
        parts << *line;
    out.subtitle = parts.join(Separator);
    const boost::json::value *alarming = member(row, "alarming");
    // Only a JSON true marks the row; a 1 or the text "true" does not.
    out.alarming = alarming && alarming->is_bool() && alarming->as_bool();
    return out;
}

Page readPage(const boost::json::object &answer)
{
    Page page;
    // Absent or null rows give an empty page. Rows of another type raise here, and load() turns
    // the exception into its error text.
    if (const boost::json::value *rows = member(answer, "rows")) {
        for (const boost::json::value &row : json::asArray(*rows, "rows"))
            if (row.is_object()) // an entry of another shape is skipped, not shown blank
                page.rows << readRow(row.as_object());
    }
    page.page = pageNumber(answer, "page");
    page.pages = pageNumber(answer, "pages");
    return page;
}

AuditLogState::AuditLogState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_now([] { return currentInstant(); })
{}

const AuditL &AuditLogState::t() const
{
    // The pointer is borrowed: texts handed to setTexts() must outlive the state or be replaced in
    // time.
    return m_texts ? *m_texts : auditL(QStringLiteral("en"));
}

bool AuditLogState::mayRetry() const
{
    // The role gives no pass: the key itself is needed.
    return m_user.has(u"reports.view");
}

// Asks for the page and period stored at the moment of the call, so callers set m_page and
// m_period first. The part before the co_await runs at once, and changed() has already announced
// the loading state when the caller gets its task back.
QCoro::Task<void> AuditLogState::load()
{
    // Without the right no request is sent and the generation stays as it is; only the error is
    // set and announced.
    if (!mayRetry()) {
        m_error = t().noAuditAccess;
        emit changed();
        co_return;
    }
    // Numbers the loads so that only the newest may write its result. If load 4 is still waiting
    // when load 5 starts, the answer to 4 finds the counter at 5 and is dropped, and m_loading
    // stays true for load 5.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();
    // The state may be destroyed while the request is pending. After the co_await only locals are
    // touched until this pointer has been checked.
    QPointer<AuditLogState> self(this);
    const Range range = rangeOf(m_period, m_now());
    std::exception_ptr failure;
    std::optional<Page> answered;
    try {
        const boost::json::object answer
            = co_await m_api.auditLog(range.from, range.to, m_page, m_user.id);
        answered = readPage(answer);
    } catch (...) {
        // The exception is kept instead of being reported here, so that a failure passes the same
        // check for a later load as an answer does.
        failure = std::current_exception();
    }
    // Gone, or overtaken by a later load: the later one tells.
    if (!self || generation != m_generation)
        co_return;
    // A failure leaves m_data alone. The next load clears the error first, so the last good page
    // comes back into view while that load runs.
    if (answered)
        m_data = std::move(answered);
    else
        m_error = officeErrorText(failure, t().noConnection, nullptr);
    m_loading = false;
    emit changed();
}

// A page number means nothing in another period, so the count starts again at 1. The old page
// stays in m_data until the new answer replaces it.
QCoro::Task<void> AuditLogState::setPeriod(Period period)
{
    m_period = period;
    m_page = 1;
    return load();
}

bool AuditLogState::canGoBack() const
{
    // Judged by the page the server answered with, not by m_page, which may already name one still
    // being loaded. Without an answer there is no way back or on.
    return m_data && m_data->page > 1;
}

bool AuditLogState::canGoNext() const
{
    return m_data && m_data->page < m_data->pages;
}

QCoro::Task<void> AuditLogState::back()
{
    // Counting from the shown page keeps quick repeated presses harmless: with page 3 shown, two
    // presses both ask for page 2. Without an answer the same page is asked for again.
    if (m_data)
        m_page = qMax<qint64>(1, m_data->page - 1);
    return load();
}

QCoro::Task<void> AuditLogState::next()
{
    // There is no upper limit here; the screen gives its button an action only while canGoNext()
    // holds.
    if (m_data)
        m_page = m_data->page + 1;
    return load();
}

void AuditRowsModel::setRows(QList<Row> rows)
{
    // The rows must change between these two calls: that is how attached views learn that every
    // index they hold is void.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int AuditRowsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AuditRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        // Title and subtitle are painted by hand, so this role offers both as one text to
        // assistive tools.
        return row.subtitle.isEmpty() ? row.title : row.title + Separator + row.subtitle;
    case SubtitleRole:
        return row.subtitle;
    case AlarmingRole:
        return row.alarming;
    default:
        return {};
    }
}

} // namespace audit

namespace {

using audit::Period;

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);
const QColor TextColor = QColor::fromRgba(palette::OfficeText);
const QColor Alarm = QColor::fromRgba(palette::Red);

// One height for every row. makePage() sets uniform item sizes, which lets the view measure one
// row and apply the result to all.
constexpr int RowHeight = 64;

// An outlined circle: an ordinary action.
KitIcon plainMark()
{
    // The circle is centred on (12, 12) with a radius of 8, so it spans 4 to 20 in both
    // directions.
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 8, 8);
    });
}

// Paints a row: its icon, the title (red for an alarming one) and the grey subtitle, each on one
// line, cut at the end.
class AuditRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), RowHeight};
    }

    // Direction is worked out by hand: in a right-to-left layout the icon moves to the right edge
    // and the text fills the space to its left. The painter is shared with the other rows, so its
    // state is saved and restored around the work.
    void paint(QPainter *p,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool alarming = index.data(audit::AuditRowsModel::AlarmingRole).toBool();
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect r = option.rect.adjusted(16, 0, -16, 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect iconBox = rtl ? QRect(r.right() - 24, r.center().y() - 12, 24, 24)
                                  : QRect(r.left(), r.center().y() - 12, 24, 24);
        (alarming ? icons::warningRounded() : plainMark())
            .paint(*p, iconBox, 22, alarming ? Alarm : Muted, rtl);
        // The 36 pixels are the icon box of 24 and a gap of 12.
        const QRect text = rtl ? r.adjusted(0, 0, -36, 0) : r.adjusted(36, 0, 0, 0);
        // AlignAbsolute stops Qt from mirroring the side a second time, since rtl has already been
        // taken into account here.
        const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        QFont title = option.font;
        title.setPixelSize(15);
        title.setWeight(QFont::DemiBold);
        QFont sub = option.font;
        sub.setPixelSize(13);
        const QFontMetrics tm(title), sm(sub);
        const QString subtitle = index.data(audit::AuditRowsModel::SubtitleRole).toString();
        // Centres the title and subtitle as one block with 2 pixels between them. With line
        // heights of 18 and 16 the block is 36 high and starts 18 above the centre; without a
        // subtitle the title is centred alone.
        const int top
            = r.center().y() - (tm.height() + (subtitle.isEmpty() ? 0 : sm.height() + 2)) / 2;
        p->setFont(title);
        p->setPen(alarming ? Alarm : TextColor);
        p->drawText(QRect(text.left(), top, text.width(), tm.height()),
                    side | Qt::AlignVCenter,
                    tm.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        if (!subtitle.isEmpty()) {
            p->setFont(sub);
            p->setPen(Muted);
            p->drawText(QRect(text.left(), top + tm.height() + 2, text.width(), sm.height()),
                        side | Qt::AlignVCenter,
                        sm.elidedText(subtitle, Qt::ElideRight, text.width()));
        }
        // The line separates neighbours, so the last row has none. It runs under the text only,
        // not under the icon.
        if (index.row() + 1 < index.model()->rowCount()) {
            p->setPen(QColor::fromRgba(palette::OfficeBorder));
            p->drawLine(text.left(), option.rect.bottom(), text.right(), option.rect.bottom());
        }
        p->restore();
    }
};

KitButton::Look pagerLook()
{
    KitButton::Look look;
    look.text = QColor::fromRgba(palette::AccentBlue);
    look.minHeight = 40;
    look.fontPx = 15;
    look.paddingH = 12;
    look.disabledText = QColor::fromRgba(palette::TillDisabled);
    return look;
}

} // namespace

// The state and the model are children of the screen, not of the widgets built later, so they
// survive when those are thrown away and made again.
AuditLogScreen::AuditLogScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new audit::AuditLogState(std::move(api), std::move(user), this))
    , m_rows(new audit::AuditRowsModel(this))
{
    setObjectName(QStringLiteral("AuditLogScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &audit::AuditLogState::changed, this, &AuditLogScreen::rebuild);
}

void AuditLogScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again each time the screen reappears; only the first one builds and loads.
    if (m_started)
        return;
    m_started = true;
    // The texts come before load(), which may already need them for its error on a missing right.
    // rebuild() in between puts up the spinner.
    m_state->setTexts(&auditL(this));
    rebuild();
    m_state->load();
}

void AuditLogScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_started) {
        m_state->setTexts(&auditL(this));
        // The scaffold's title and the chips are made in the language: all of it again.
        delete m_scaffold;
        // The chips, the slot and the page lived inside the scaffold. With m_scaffold cleared,
        // rebuild() makes them anew and resets m_page and m_other; the loaded rows and the period
        // stay in the state, so no new request is needed.
        m_scaffold = nullptr;
        m_chips = nullptr;
        rebuild();
    }
    QWidget::changeEvent(event);
}

void AuditLogScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::OfficeBar));
}

// Runs at each changed(). The frame with its chips is built only when there is none; the content,
// the chosen chip and the busy mark are brought up to date each time.
void AuditLogScreen::rebuild()
{
    if (!m_started)
        return;
    const AuditL &t = auditL(this);
    QPointer<AuditLogScreen> self(this);
    if (!m_scaffold) {
        // The chips stay usable while loading and over the error view.
        const QList<PeriodOption<Period>> options{{Period::today, t.today},
                                                  {Period::week, t.sevenDays},
                                                  {Period::month, t.thirtyDays},
                                                  {Period::all, t.allTime}};
        auto *chips
            = new OfficePeriodChips<Period>(options, m_state->period(), [self](const Period &p) {
                  if (self)
                      self->m_state->setPeriod(p);
              });
        chips->setObjectName(QStringLiteral("auditPeriods"));
        m_chips = chips;
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(chips); // the strip scrolls sideways itself
        m_slot = new QWidget;
        auto *slot = new QVBoxLayout(m_slot);
        slot->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_slot, 1);
        // Pointers from an earlier scaffold would dangle here. Cleared, they make showContent()
        // build a page for the new slot.
        m_page = nullptr;
        m_other = nullptr;
        OfficeReportScaffold::Options o;
        o.onRefresh = [self] {
            if (self)
                self->m_state->load();
        };
        o.refreshTooltip = t.refresh;
        m_scaffold = new OfficeReportScaffold(t.auditLog, body, o);
        layout()->addWidget(m_scaffold);
    }
    // m_chips is kept as a plain QWidget, but the block above is the only place that fills it, so
    // the cast holds. The selection follows the state, also when the period was set there
    // directly.
    static_cast<OfficePeriodChips<Period> *>(m_chips)->setSelected(m_state->period());
    showContent();
    m_scaffold->setBusy(m_state->loading());
}

// Takes either m_page or a newly made widget. Anything but the page becomes m_other and is
// destroyed at the next call, so a widget shown before must not be passed again.
void AuditLogScreen::showIn(QWidget *content)
{
    if (m_other) {
        m_other->hide();
        // Deletion is deferred because this can run from inside the error view's own retry button,
        // whose handler must still return. Hiding the view first takes it off the screen at once.
        m_other->deleteLater();
        m_other = nullptr;
    }
    if (content != m_page) {
        m_other = content;
        m_slot->layout()->addWidget(content);
    }
    if (m_page)
        m_page->setVisible(content == m_page);
}

// Runs once for each scaffold, at the first page to show. It only builds the parts; showContent()
// fills them. The empty text and the panel both take the free height, which works because just one
// of them is visible at a time.
void AuditLogScreen::makePage()
{
    const AuditL &t = auditL(this);
    QPointer<AuditLogScreen> self(this);
    auto *inner = new QWidget;
    auto *l = new QVBoxLayout(inner);
    l->setContentsMargins(16, 8, 16, 16);
    l->setSpacing(12);
    m_empty = new KitText(t.nothingInPeriod, 15, Muted);
    m_empty->setObjectName(QStringLiteral("auditEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWrap(true);
    l->addWidget(m_empty, 1);
    m_view = new QListView;
    m_view->setObjectName(QStringLiteral("auditRows"));
    m_view->setModel(m_rows);
    // The view does not take ownership of a delegate, so the delegate is given the view as its
    // parent.
    m_view->setItemDelegate(new AuditRowDelegate(m_view));
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral(
        "QListView{background:transparent;}"
        "QScrollBar:vertical{background:transparent;width:6px;margin:4px 0;}"
        "QScrollBar::handle:vertical{background:#5A5A5E;border-radius:3px;min-height:24px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"));
    m_panel = officeListPanel({m_view});
    l->addWidget(m_panel, 1);
    m_pager = new QWidget;
    m_pager->setObjectName(QStringLiteral("auditPager"));
    auto *row = new QHBoxLayout(m_pager);
    row->setContentsMargins(0, 0, 0, 0);
    m_back = new KitButton(t.back, pagerLook(), {});
    m_next = new KitButton(t.next, pagerLook(), {});
    m_pagerText = new KitText(QString(), 14, Muted);
    m_pagerText->setAlignment(Qt::AlignCenter);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_pagerText);
    row->addStretch(1);
    row->addWidget(m_next);
    l->addWidget(m_pager);
    m_page = officePageWidth(inner);
    // The page is drawn at half strength while this effect is enabled, which showContent() ties to
    // loading.
    m_fade = new QGraphicsOpacityEffect(m_page);
    m_fade->setOpacity(0.5);
    m_page->setGraphicsEffect(m_fade);
    m_slot->layout()->addWidget(m_page);
}

// An error wins over data, and data over the spinner. Once a first page has arrived, later loads
// keep it on view, faded, instead of going back to the spinner.
void AuditLogScreen::showContent()
{
    const AuditL &t = auditL(this);
    QPointer<AuditLogScreen> self(this);
    // Cleared before the early returns, so that over an error or the spinner the screen's
    // accessors return null and not hidden widgets.
    m_rowsShown = m_pagerShown = false;
    if (m_state->error()) {
        // Stays empty without the right, so the error view gets no retry action.
        std::function<void()> retry;
        if (m_state->mayRetry())
            retry = [self] {
                if (self)
                    self->m_state->load();
            };
        showIn(new OfficeLoadError(*m_state->error(), std::move(retry)));
        return;
    }
    if (!m_state->data()) {
        showIn(officeLoading());
        return;
    }
    if (!m_page)
        makePage();
    showIn(m_page);

    const audit::Page &page = *m_state->data();
    m_rows->setRows(page.rows);
    m_rowsShown = !page.rows.isEmpty();
    m_empty->setVisible(!m_rowsShown);
    m_panel->setVisible(m_rowsShown);
    // The pager shows for several pages, also over a page without rows.
    m_pagerShown = page.pages > 1;
    m_pager->setVisible(m_pagerShown);
    m_back->setLabel(t.back);
    m_next->setLabel(t.next);
    // At the first page an empty function takes the place of the action, so nothing from an
    // earlier page stays attached; the next button is handled the same way.
    m_back->setAction(m_state->canGoBack() ? std::function<void()>([self] {
        if (self)
            self->m_state->back();
    })
                                           : std::function<void()>());
    m_next->setAction(m_state->canGoNext() ? std::function<void()>([self] {
        if (self)
            self->m_state->next();
    })
                                           : std::function<void()>());
    m_pagerText->setText(fmt(t.pageOfPages,
                             {{QStringLiteral("page"), QString::number(page.page)},
                              {QStringLiteral("pages"), QString::number(page.pages)}}));
    m_fade->setEnabled(m_state->loading());
}

} // namespace tovu
