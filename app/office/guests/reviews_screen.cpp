/*
 * Loads a report of guest reviews for a chosen period and shows it as a table or, when narrow, as
 * cards. ReviewsState holds the period, the range, the last report and the error; a chip runs
 * select(), which goes on to load(), and load() emits changed() when it starts and when it
 * settles. ReviewsScreen answers with rebuild(), which makes the widgets once and afterwards
 * brings them up to the state. ReviewsPanel paints the rows itself, so its height sums and its
 * painting must agree. Loading begins at the first show.
 */
#include "reviews_screen.h"

#include "api_json.h"
#include "api_transport.h"
#include "background_task.h"
#include "day_keys.h"
#include "floor_plan.h"
#include "guest_rules.h"
#include "i18n.h"
#include "kit_widgets.h"
#include "office_api.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "theme.h"

#include "i18n/reviews_l10n.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcReviews, "tovu.office.reviews")

namespace {

// The arguments come by value because a coroutine keeps such copies in its frame; references could
// dangle while the request is awaited.
QCoro::Task<boost::json::object> reportFromServer(TovuApi api,
                                                  QString userId,
                                                  std::optional<QString> period,
                                                  std::optional<QString> from,
                                                  std::optional<QString> to)
{
    co_return co_await OfficeApi(api).reviewsReport(userId, period, from, to);
}

// Elements that are not objects are skipped. The panel's rows and the summary's total both come
// from here, so they count the same reviews.
QList<boost::json::object> reviewsOf(const boost::json::object &report)
{
    const auto it = report.find("reviews");
    QList<boost::json::object> out;
    if (it == report.end() || !it->value().is_array())
        return out;
    for (const boost::json::value &v : it->value().as_array())
        if (const boost::json::object *o = v.if_object())
            out << *o;
    return out;
}

} // namespace

// ---- Rules

namespace guests {

// The keys are what the state stores as its period. load() sends them as they are, apart from
// "custom" with a range, which it turns into two dates; select() asks for a range on that same
// key. Once a range is chosen, its dates replace the custom chip's words.
QList<PeriodOption<QString>> reviewPeriods(const ReviewsL &t, const std::optional<DateRange> &range)
{
    const QString custom
        = range ? ddmmyyyy(range->start) + QStringLiteral(" – ") + ddmmyyyy(range->end)
                : t.customPeriod;
    return {{QStringLiteral("today"), t.today},
            {QStringLiteral("yesterday"), t.yesterday},
            {QStringLiteral("week"), t.sevenDays},
            {QStringLiteral("month"), t.thirtyDays},
            {QStringLiteral("all"), t.allTime},
            {QStringLiteral("custom"), custom}};
}

QString reviewsSummary(const ReviewsL &t, const boost::json::object &report)
{
    // The total counts the readable rows, but the average is the report's own figure, not worked
    // out from them; a missing one prints as 0.0. Fewer than two reviews give no summary, and the
    // panel then reserves no line for it.
    const qsizetype count = reviewsOf(report).size();
    if (count < 2)
        return {};
    const auto it = report.find("average");
    const double average
        = json::finiteNumber(it != report.end() ? &it->value() : nullptr).value_or(0);
    const QString sep = QStringLiteral(": ");
    return t.averageRating + sep + QString::number(average, 'f', 1) + QStringLiteral(" · ")
           + t.total + sep + QString::number(count);
}

} // namespace guests

// ---- State

ReviewsState::ReviewsState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_allowed(officeCan(user, u"reports.view"))
{
    const QString userId = user.id;
    // The call captures copies of the api and the user id, not this, so a request under way does
    // not lean on the state staying alive.
    m_call = [api, userId](std::optional<QString> period,
                           std::optional<QString> from,
                           std::optional<QString> to) {
        return reportFromServer(api, userId, std::move(period), std::move(from), std::move(to));
    };
}

const ReviewsL &ReviewsState::t() const
{
    return m_texts ? *m_texts : reviewsL(this);
}

QCoro::Task<> ReviewsState::load()
{
    QPointer<ReviewsState> self(this);
    // Without the right to view reports no request is made: the refusal becomes the error and the
    // load ends at once.
    if (!m_allowed) {
        m_error = t().noReportsAccess;
        m_loading = false;
        emit changed();
        co_return;
    }
    // Numbers the loads so that a late answer can be told apart. If "week" starts load 1 and
    // "month" load 2 before it returns, answer 1 finds m_sequence at 2 and is dropped, leaving
    // m_loading for load 2 to clear.
    const quint64 sequence = ++m_sequence;
    m_loading = true;
    m_error.reset();
    emit changed();
    std::optional<QString> period, from, to;
    // A custom span goes out as two day keys with no period; otherwise the period key goes alone.
    if (m_period == u"custom" && m_range) {
        from = calendarDayKey(m_range->start);
        to = calendarDayKey(m_range->end);
    } else {
        period = m_period;
    }
    // Copied into the coroutine's frame, so the callable lasts through the wait even if the state
    // is destroyed meanwhile.
    const Report call = m_call;
    boost::json::object answer;
    std::exception_ptr failure;
    try {
        // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
        QCoro::Task<boost::json::object> asking = call(period, from, to);
        answer = co_await std::move(asking);
    } catch (...) {
        // Kept for later, not handled here, so that the check below covers failures too: a
        // superseded load that fails must not put its error over the newer one.
        failure = std::current_exception();
    }
    // A later load owns the outcome: the report belongs to the chip selected last.
    if (!self || sequence != self->m_sequence)
        co_return;
    // A failure leaves the previous report in m_report. The next load() clears the error first, so
    // that report comes back on screen while the new one is fetched.
    if (failure)
        self->m_error = officeErrorText(failure, self->t().noConnectionReportOnline, self);
    else
        self->m_report = std::move(answer);
    self->m_loading = false;
    emit self->changed();
}

QCoro::Task<> ReviewsState::select(QString period)
{
    QPointer<ReviewsState> self(this);
    // The range is asked for before anything is stored: until the dialog gives one, the period and
    // range stay as they were and nothing is loaded. With no pick set, the custom chip does
    // nothing.
    if (period == u"custom") {
        const Pick pick = m_pick;
        if (!pick)
            co_return;
        QCoro::Task<std::optional<DateRange>> picking = pick(m_range);
        const std::optional<DateRange> range = co_await std::move(picking);
        if (!self || !range)
            co_return; // the chip selected before stays
        self->m_range = range;
    }
    // Period and range must both be in place before load(), which reads them as it starts.
    self->m_period = std::move(period);
    co_await self->load();
}

// ---- The painted panel

namespace {

// These sizes in pixels serve both heightForWidth() and paintEvent(); a height used in only one of
// them would cut off the last rows or leave a gap below them.
constexpr int Pad = 14;
constexpr int HeaderHeight = 36;
constexpr int TableRowHeight = 44;
constexpr int LineHeight = 20;
constexpr int SummaryHeight = 40;
constexpr int EmptyHeight = 56;
constexpr int StarSize = 14;
// The weights of date, rating, comment, location and order, in that order. They add up to 19, the
// divisor in paintEvent(), so a changed weight needs a changed divisor.
const int Shares[] = {3, 3, 8, 3, 2};

// Five stars from `at` (their row's start, at mid-height), the first `filled` of them filled;
// from the right in a right-to-left layout.
void paintStars(QPainter &p, QPointF at, int filled, bool rtl)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 5; ++i) {
        QPainterPath star;
        // Right to left, star 0 takes slot 4, the rightmost, so the filled stars gather on the
        // right while `at` stays the left edge of the strip.
        const int slot = rtl ? 4 - i : i;
        const QPointF centre = at + QPointF(slot * (StarSize + 2) + StarSize / 2.0, 0);
        for (int k = 0; k < 10; ++k) {
            // Ten points 36 degrees apart, alternating between the outer radius 7 and an inner one
            // of about 3.1. The first lies at -90 degrees, which is the top because y grows
            // downwards.
            const double radius = k % 2 == 0 ? StarSize / 2.0 : StarSize / 4.5;
            const double angle = -M_PI / 2 + k * M_PI / 5;
            const QPointF point
                = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
            if (k == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        if (i < filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(rgba(palette::Yellow));
        } else {
            p.setPen(QPen(rgba(palette::OfficeSecondary), 1.2));
            p.setBrush(Qt::NoBrush);
        }
        p.drawPath(star);
    }
    p.restore();
}

QString text(const boost::json::object &row, std::string_view key)
{
    return rowText(row, key).value_or(QString());
}

} // namespace

ReviewsPanel::ReviewsPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewsPanel"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and the panel's height depends on
    // whether its width gives a table or cards.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReviewsPanel::setReport(const boost::json::object &report)
{
    // The rows are copied, so painting does not depend on the report object outliving this call.
    // The summary is finished text in the current language; after a change of language it is made
    // anew when ReviewsScreen rebuilds and sets the report again.
    m_rows = reviewsOf(report);
    m_summary = guests::reviewsSummary(reviewsL(this), report);
    updateGeometry();
    update();
}

int ReviewsPanel::rowHeight(int row, bool table) const
{
    if (table)
        return TableRowHeight;
    // A card has two lines, or three with a comment: 28 + 40 = 68 px or 28 + 60 = 88 px.
    // paintEvent() skips the comment line on the same test, and the two must stay alike.
    const bool comment = !text(m_rows.at(row), "comment").isEmpty();
    return 2 * Pad + LineHeight * (comment ? 3 : 2);
}

int ReviewsPanel::heightForWidth(int width) const
{
    // The choice here must match showsTable(), which decides what is painted. A table of three
    // rows with a summary takes 36 + 3 × 44 + 40 = 208 px; an empty one takes 36 + 56 = 92 px.
    const bool table = width >= 600;
    int h = table ? HeaderHeight : 0;
    if (m_rows.isEmpty())
        return h + EmptyHeight;
    for (int i = 0; i < m_rows.size(); ++i)
        h += rowHeight(i, table);
    if (!m_summary.isEmpty())
        h += SummaryHeight;
    return h;
}

QSize ReviewsPanel::sizeHint() const
{
    return {600, heightForWidth(width() > 0 ? width() : 600)};
}

void ReviewsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Table and cards differ in height: the layout asks again when the side changes.
    if (showsTable() != m_wasTable) {
        m_wasTable = showsTable();
        updateGeometry();
    }
}

void ReviewsPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

// Works down the panel with y as the running top edge, in the order heightForWidth() adds up:
// header, rows, summary. Positions are written as if left to right and mirrored by place() where
// the side matters.
void ReviewsPanel::paintEvent(QPaintEvent *event)
{
    const ReviewsL &t = reviewsL(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(palette::OfficeSurface));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const bool table = showsTable();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect clip = event->rect();
    QFont base = font();
    base.setPixelSize(14);
    QFont small = base;
    small.setPixelSize(12);
    QFont bold = base;
    bold.setBold(true);
    const int inner = width() - 2 * Pad;
    // The columns' logical starts and widths by their shares.
    QList<QPair<int, int>> columns;
    int at = Pad;
    for (int share : Shares) {
        // Whole-pixel division may leave a little over at the end: a 600 px panel has 572 px
        // inside, giving 90, 90, 240, 90 and 60, which is 570.
        const int w = inner * share / 19;
        columns << qMakePair(at, w);
        at += w;
    }
    auto place = [&](int x, int y, int w, int h) {
        return QStyle::visualRect(layoutDirection(), rect(), QRect(x, y, w, h));
    };
    // Expects a box that is already on its final side; only the alignment is mirrored here. Text
    // wider than the box is cut with an ellipsis.
    auto draw = [&](const QRect &box, const QString &s, Qt::Alignment align) {
        p.drawText(box,
                   int(QStyle::visualAlignment(layoutDirection(), align) | Qt::AlignVCenter),
                   p.fontMetrics().elidedText(s, Qt::ElideRight, box.width()));
    };
    int y = 0;
    if (table) {
        p.setFont(small);
        p.setPen(rgba(palette::OfficeSecondary));
        const QString labels[] = {t.date, t.rating, t.comment, t.location, t.order};
        // Text stops 6 px short of the next column, except in the last one, which has no neighbour
        // and runs its full width.
        for (int c = 0; c < 5; ++c)
            draw(place(columns[c].first, 0, columns[c].second - (c == 4 ? 0 : 6), HeaderHeight),
                 labels[c],
                 c == 4 ? Qt::AlignTrailing : Qt::AlignLeading);
        y = HeaderHeight;
        p.setPen(rgba(palette::OfficeBorder));
        p.drawLine(Pad, y, width() - Pad, y);
    }
    if (m_rows.isEmpty()) {
        p.setFont(base);
        p.setPen(rgba(palette::OfficeSecondary));
        // This box spans the whole inner width, the same on both sides, so it needs no place().
        draw(QRect(Pad, y, inner, EmptyHeight), t.noReviewsYet, Qt::AlignHCenter);
        return;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        const int h = rowHeight(i, table);
        // Rows outside the area to repaint are not drawn, which keeps scrolling a long list cheap.
        // y still advances below for a skipped row, or the ones after it would be painted too
        // high.
        if (y + h >= clip.top() && y <= clip.bottom()) {
            const boost::json::object &row = m_rows.at(i);
            const int stars = guests::filledStars(row);
            const int starsWidth = 5 * (StarSize + 2);
            if (table) {
                p.setFont(base);
                p.setPen(rgba(palette::OfficeText));
                draw(place(columns[0].first, y, columns[0].second - 6, h),
                     guests::reviewWhen(row),
                     Qt::AlignLeading);
                // place() moves the strip to the proper side, and paintStars() then mirrors the
                // stars within it, so it is given the left edge in both directions.
                const QRect starBox = place(columns[1].first, y, starsWidth, h);
                paintStars(p, QPointF(starBox.left(), y + h / 2.0), stars, rtl);
                draw(place(columns[2].first, y, columns[2].second - 6, h),
                     text(row, "comment"),
                     Qt::AlignLeading);
                p.setPen(rgba(palette::OfficeSecondary));
                draw(place(columns[3].first, y, columns[3].second - 6, h),
                     text(row, "locationName"),
                     Qt::AlignLeading);
                p.setPen(rgba(palette::OfficeText));
                draw(place(columns[4].first, y, columns[4].second, h),
                     guests::orderNo(row),
                     Qt::AlignTrailing);
            } else {
                // The card's own cursor: stars and time share the first line, the comment follows
                // if there is one, and place and order number come last. y itself moves on by
                // rowHeight(), whatever was drawn.
                int line = y + Pad;
                const QRect starBox = place(Pad, line, starsWidth, LineHeight);
                paintStars(p, QPointF(starBox.left(), line + LineHeight / 2.0), stars, rtl);
                p.setFont(small);
                p.setPen(rgba(palette::OfficeSecondary));
                draw(place(Pad + starsWidth, line, inner - starsWidth, LineHeight),
                     guests::reviewWhen(row),
                     Qt::AlignTrailing);
                line += LineHeight;
                if (const QString comment = text(row, "comment"); !comment.isEmpty()) {
                    p.setFont(base);
                    p.setPen(rgba(palette::OfficeText));
                    draw(place(Pad, line, inner, LineHeight), comment, Qt::AlignLeading);
                    line += LineHeight;
                }
                p.setFont(small);
                p.setPen(rgba(palette::OfficeSecondary));
                draw(place(Pad, line, inner, LineHeight),
                     text(row, "locationName") + QStringLiteral(" · ") + guests::orderNo(row),
                     Qt::AlignLeading);
            }
        }
        y += h;
        // The line separates a row from what follows, so the last row gets one only when a summary
        // comes after it.
        if (i + 1 < m_rows.size() || !m_summary.isEmpty()) {
            p.setPen(rgba(palette::OfficeBorder));
            p.drawLine(Pad, y, width() - Pad, y);
        }
    }
    if (!m_summary.isEmpty()) {
        p.setFont(bold);
        p.setPen(rgba(palette::OfficeText));
        draw(QRect(Pad, y, inner, SummaryHeight), m_summary, Qt::AlignLeading);
    }
}

// ---- The screen

ReviewsScreen::ReviewsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new ReviewsState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("ReviewsScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QPointer<ReviewsScreen> self(this);
    // The state gets its range dialog as a callback, so select() can await a choice without
    // knowing about widgets.
    m_state->setPick(
        [self](std::optional<DateRange> initial) { return pickOfficeRange(self.data(), initial); });
    connect(m_state, &ReviewsState::changed, this, &ReviewsScreen::rebuild);
}

void ReviewsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads. Showing the screen again keeps the report it has, until a refresh
    // or another period replaces it.
    if (m_started)
        return;
    m_started = true;
    // The texts go in before load(), which takes its error messages from them. rebuild() then has
    // the widgets standing when the load reports its first change.
    m_state->setTexts(&reviewsL(this));
    rebuild();
    runInBackground(m_state->load(), lcReviews(), "reviews load");
}

void ReviewsScreen::changeEvent(QEvent *event)
{
    // Before the first show there is nothing to remake; showEvent() will take the texts in the
    // language of that moment.
    if (event->type() == QEvent::LanguageChange && m_started) {
        m_state->setTexts(&reviewsL(this));
        // The scaffold's title and the chips are made in the language: all of it again.
        delete m_scaffold;
        // A null m_scaffold is what makes rebuild() build again. The chips, the scroll area and
        // the panel went with the old scaffold, so their pointers must not be used until rebuild()
        // has set them anew.
        m_scaffold = nullptr;
        m_chips = nullptr;
        rebuild();
    }
    QWidget::changeEvent(event);
}

// Runs on the state's changes, at the first show and after a change of language. The block under
// `!m_scaffold` makes the widgets; the rest only updates them, so the chips and the scroll area
// survive a reload.
void ReviewsScreen::rebuild()
{
    if (!m_started)
        return;
    const ReviewsL &t = reviewsL(this);
    QPointer<ReviewsScreen> self(this);
    if (!m_scaffold) {
        m_chips = new OfficePeriodChips<QString>(
            guests::reviewPeriods(t, m_state->customRange()),
            m_state->period(),
            [self](const QString &period) {
                if (self)
                    runInBackground(self->m_state->select(period), lcReviews(), "reviews period");
            });
        m_chips->setObjectName(QStringLiteral("reviewsPeriods"));
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(m_chips);
        m_stack = new QWidget;
        auto *stack = new QVBoxLayout(m_stack);
        stack->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_stack, 1);
        // The report: the help line, the capped line and the painted rows, scrolling together.
        auto *report = new QWidget;
        auto *r = new QVBoxLayout(report);
        r->setContentsMargins(16, 0, 16, 16);
        r->setSpacing(8);
        m_help = new KitText(t.reviewsHelp, 13, rgba(palette::OfficeSecondary));
        m_help->setWrap(true);
        m_capped = new KitText(QString(), 13, rgba(palette::OfficeSecondary));
        m_capped->setObjectName(QStringLiteral("reviewsCapped"));
        m_panel = new ReviewsPanel;
        r->addWidget(m_help);
        r->addWidget(m_capped);
        r->addWidget(m_panel);
        r->addStretch(1);
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(QStringLiteral("reviewsScroll"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidget(report);
        m_scroll->viewport()->setAutoFillBackground(false);
        // Must come after setWidget(), which turns the widget's background filling on; both are
        // off so that what lies behind shows through.
        report->setAutoFillBackground(false);
        stack->addWidget(m_scroll);
        // The earlier body was deleted with the scaffold around it; a pointer left over would be
        // hidden and deleted a second time below.
        m_stateBody = nullptr;
        OfficeReportScaffold::Options o;
        o.onRefresh = [self] {
            if (self)
                runInBackground(self->m_state->load(), lcReviews(), "reviews refresh");
        };
        o.refreshTooltip = t.refresh;
        m_scaffold = new OfficeReportScaffold(t.reviews, body, o);
        layout()->addWidget(m_scaffold);
    }
    // Set again on each pass because the custom chip's words change with the range picked.
    m_chips->setOptions(guests::reviewPeriods(t, m_state->customRange()));
    m_chips->setSelected(m_state->period());
    const std::optional<boost::json::object> &report = m_state->report();
    std::optional<QString> periodLabel;
    // The server's label goes with the preset periods; for a custom one the chip already shows the
    // dates.
    if (report && m_state->period() != u"custom")
        periodLabel = rowText(*report, "periodLabel");
    m_chips->setPeriodLabel(periodLabel);
    if (m_stateBody) {
        // Hidden at once, since deleteLater() would leave it beside its successor until the event
        // loop runs. A plain delete would be wrong: Retry sits in this body, and its press starts
        // load(), which emits changed() and reaches this line while the press is still being
        // handled.
        m_stateBody->hide();
        m_stateBody->deleteLater();
        m_stateBody = nullptr;
    }
    const std::optional<QString> &error = m_state->error();
    // An error wins over a report kept from an earlier load. With neither, as during the first
    // load, the state body stands in, without a retry.
    m_panelShown = !error && report;
    if (!m_panelShown) {
        std::function<void()> retry;
        if (m_state->mayRetry())
            retry = [self] {
                if (self)
                    runInBackground(self->m_state->load(), lcReviews(), "reviews retry");
            };
        m_stateBody = officeStateBody(error, error ? retry : std::function<void()>());
        m_stack->layout()->addWidget(m_stateBody);
    }
    m_scroll->setVisible(m_panelShown);
    if (m_panelShown) {
        // A `capped` that is absent or not a number hides the line; 200 shows it with "200" in
        // place of n.
        const std::optional<qint64> capped = [&]() -> std::optional<qint64> {
            const auto it = report->find("capped");
            const std::optional<double> n
                = json::finiteNumber(it != report->end() ? &it->value() : nullptr);
            return n ? std::optional<qint64>(std::llround(*n)) : std::nullopt;
        }();
        m_capped->setVisible(capped.has_value());
        if (capped)
            m_capped->setText(
                fmt(t.showingLatestRows, {{QStringLiteral("n"), QString::number(*capped)}}));
        m_panel->setReport(*report);
        // A reload shows the report it will replace at half strength.
        auto *dim = qobject_cast<QGraphicsOpacityEffect *>(m_scroll->graphicsEffect());
        // The effect on the scroll area doubles as the mark that it is dimmed, so several passes
        // during one load add only one. The scroll area owns it, and setting null deletes it.
        if (m_state->loading() && !dim) {
            dim = new QGraphicsOpacityEffect(m_scroll);
            dim->setOpacity(0.5);
            m_scroll->setGraphicsEffect(dim);
        } else if (!m_state->loading() && dim) {
            m_scroll->setGraphicsEffect(nullptr);
        }
    }
    // Outside the branch above, so the scaffold also shows a load under way when there is no
    // report to dim.
    m_scaffold->setBusy(m_state->loading());
}

} // namespace tovu
