/*
 * Shows one staff member's own figures for a chosen period: time worked, checks, sales, tips and
 * accrued pay. PersonalPageState owns the period, the summary and the error and emits changed when
 * it alters them; PersonalPageScreen answers by rebuilding its chips and body from that state and
 * keeps no figures itself. A load shows the offline store's cached copy first, if there is one,
 * then refreshes it from the server through fetchSummary and reads the cache again. The static
 * text functions turn the raw JSON into display text and accept missing fields.
 */
#include "personal_page_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "printer.h"
#include "shift_report.h"
#include "theme.h"

#include "i18n/attendance_l10n.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcPersonalPage, "tovu.personal.page")

namespace tovu {

namespace {

// Brings the outcome of the server call back to load, past refreshList, whose result load does not
// use. `failed` without a refusal means the server gave no reason, and load then shows the general
// connection text.
struct FetchFailure
{
    bool failed = false;
    std::optional<QString> refusal;
};

// The store caches lists, so the single summary is wrapped in an array of one, which firstOf
// unwraps again. The error is noted and then thrown on, so that refreshList sees the call fail as
// well. The parameters are values because the coroutine may outlive the lambda that starts it.
QCoro::Task<boost::json::array> fetchSummary(TovuApi api,
                                             QString userId,
                                             QString period,
                                             std::shared_ptr<FetchFailure> failure)
{
    try {
        boost::json::array list;
        list.push_back(co_await api.personalSummary(userId, period));
        co_return list;
    } catch (const ApiRejected &e) {
        failure->failed = true;
        failure->refusal = e.text();
        throw;
    } catch (...) {
        failure->failed = true;
        throw;
    }
}

// An empty cached list gives none, which the page treats like a summary that has not arrived.
std::optional<boost::json::object> firstOf(const JsonList &list)
{
    if (list.empty())
        return std::nullopt;
    return list.front();
}

// Up to 15 significant digits and no trailing zeros: 7.0 gives "7" and 7.5 gives "7.5".
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

QString currencyCode()
{
    const auto &menu = OfflineStore::instance().menu();
    return menu ? menu->currency : QString();
}

QWidget *card(QWidget *content)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("personalCard"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The #personalCard selector keeps the style on the box itself; a style without a selector
    // would also put the border and background on the widgets inside.
    box->setStyleSheet(QStringLiteral("#personalCard{background:#2C2C2E;border:1px solid "
                                      "#3A3A3C;border-radius:12px;}"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(14, 14, 14, 14);
    l->addWidget(content);
    return box;
}

QWidget *stat(const QString &label, const QString &value)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new KitText(label, 13, QColor(0xAE, 0xAE, 0xB2)));
    auto *v = new KitText(value, 18, Qt::white);
    v->setWeight(QFont::Black);
    v->setMaxLines(1);
    l->addWidget(v);
    l->addStretch();
    auto *c = card(w);
    // The fixed height, with the value held to one line, keeps the cards of the grid equal
    // whatever their texts are.
    c->setFixedHeight(104);
    return c;
}

} // namespace

PersonalPageState::PersonalPageState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{}

QStringList PersonalPageState::periods()
{
    // These keys are sent to the server and become part of the cache name. rebuild pairs them with
    // its labels by position, so the order here and there must change together.
    return {QStringLiteral("today"),
            QStringLiteral("yesterday"),
            QStringLiteral("week"),
            QStringLiteral("month")};
}

QString PersonalPageState::listName(const QString &userId, const QString &period)
{
    // Both the user and the period are in the name, as in personal.u7.week. Without the user,
    // staff sharing a till would see each other's cached figures.
    return QStringLiteral("personal.") + userId + QLatin1Char('.') + period;
}

QCoro::Task<> PersonalPageState::load()
{
    // The page can be closed during the request, which destroys this object; `self` is then null
    // and no member may be touched. The period is copied because m_period can change in the same
    // wait.
    QPointer<PersonalPageState> self(this);
    const QString period = m_period;
    const QString name = listName(m_user.id, period);
    OfflineStore &store = OfflineStore::instance();
    if (const std::optional<JsonList> cached = store.cachedList(name)) {
        m_summary = firstOf(*cached);
        m_error.reset();
        emit changed();
    }
    auto failure = std::make_shared<FetchFailure>();
    // The api that the store passes in is ignored in favour of the page's own. The lambda copies
    // what it needs and does not capture `this`, so the request can go on after the page is gone.
    OfflineStore::ListCall call = [api = m_api, userId = m_user.id, period, failure](TovuApi) {
        return fetchSummary(api, userId, period, failure);
    };
    co_await OfflineStore::instance().refreshList(name, call);
    // A load whose period is no longer chosen leaves the page to the newer load.
    if (!self || m_period != period)
        co_return;
    // The result is read from the cache and not from the call. When a refresh fails but an older
    // copy exists, the old figures stay and no error is shown; the error text appears only when
    // nothing is cached.
    if (const std::optional<JsonList> cached = OfflineStore::instance().cachedList(name)) {
        m_summary = firstOf(*cached);
        m_error.reset();
    } else if (failure->failed) {
        m_error
            = failure->refusal.value_or(attendanceL(formattingLanguage()).noConnectionOnlineOnly);
    }
    emit changed();
}

QCoro::Task<> PersonalPageState::choosePeriod(QString period)
{
    // The period is set before load reads it. The old summary is dropped and the page redrawn
    // first, so the former period's figures do not stand under the newly chosen chip during the
    // request.
    m_period = std::move(period);
    m_summary.reset();
    emit changed();
    co_await load();
}

QCoro::Task<> PersonalPageState::retry()
{
    // Takes the error off the page while the new load runs; load sets it again if that one fails
    // too.
    m_error.reset();
    emit changed();
    co_await load();
}

QString PersonalPageState::workedText(const boost::json::object &summary, const QString &language)
{
    // A missing, non-numeric or non-finite value counts as 0 minutes. For 450 the hours are
    // trunc(7.5) = 7 and the rest is fmod(450, 60) = 30. A fraction stays in the minutes: 90.5
    // gives 1 and 30.5.
    double minutes = 0;
    if (const auto *v = summary.if_contains("minutes"); v && v->is_number()) {
        minutes = v->to_number<double>();
        if (!std::isfinite(minutes))
            minutes = 0;
    }
    const double hours = std::trunc(minutes / 60);
    const double rest = std::fmod(minutes, 60);
    return fmt(attendanceL(language).hoursMinutes,
               {{QStringLiteral("h"), numberText(hours)}, {QStringLiteral("m"), numberText(rest)}});
}

QString PersonalPageState::checksText(const boost::json::object &summary)
{
    // Whole numbers are printed from their integer type, because numberText would round beyond 15
    // digits. A count sent as 3.0 still reads "3", and a missing one reads "0".
    if (const auto *v = summary.if_contains("checks"); v && v->is_number()) {
        if (v->is_int64())
            return QString::number(v->get_int64());
        if (v->is_uint64())
            return QString::number(v->get_uint64());
        return numberText(v->get_double());
    }
    return QStringLiteral("0");
}

QString PersonalPageState::moneyText(const boost::json::object &summary,
                                     std::string_view key,
                                     const QString &currency)
{
    // trimmed removes the blank after the amount when the currency is empty, as it is before a
    // menu is known.
    return QString(formatMoney(shiftReportNumber(summary, key)) + QLatin1Char(' ') + currency)
        .trimmed();
}

QString PersonalPageState::payoutText(const boost::json::object &summary,
                                      const QString &currency,
                                      const QString &language)
{
    // Missing or null means that no hourly rate is set, which is not the same as a payout of 0:
    // the latter is shown as money.
    const auto *v = summary.if_contains("payout");
    if (!v || v->is_null())
        return attendanceL(language).noHourlyRate;
    return moneyText(summary, "payout", currency);
}

std::optional<QDateTime> PersonalPageState::openSince(const boost::json::object &summary)
{
    const auto *v = summary.if_contains("openSince");
    if (!v || !v->is_string())
        return std::nullopt;
    // A text that does not parse counts as no open shift, so the page just leaves the card out. A
    // time with an offset is moved to the device's zone: 09:00Z shows as 12:00 at UTC+3.
    const QDateTime t = QDateTime::fromString(json::qstr(v->get_string()), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

PersonalPageScreen::PersonalPageScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new PersonalPageState(std::move(api), std::move(user), this))
{
    const AttendanceL &t = attendanceL(formattingLanguage());
    // A child QWidget does not fill its own background by default; this makes it paint the Window
    // colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
    setPalette(pal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    root->addWidget(officeAppBar(t.myPage, {officeLockAction(this, true), gap}, true));

    m_chips = new QWidget;
    auto *chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(12, 12, 12, 0);
    chips->setSpacing(8);
    root->addWidget(m_chips);

    auto *host = new QWidget;
    m_bodyHost = new QVBoxLayout(host);
    m_bodyHost->setContentsMargins(0, 0, 0, 0);
    root->addWidget(host, 1);

    root->addWidget(officeFooterBar([this] {
        if (Navigator *nav = Navigator::of(this))
            nav->pop();
    }));

    // The order matters. rebuild needs the chip row and the body layout made above, and the signal
    // must be connected before load, which can emit changed during this very call when a cached
    // copy exists. The direct rebuild gives the page a body when there is none.
    connect(m_state, &PersonalPageState::changed, this, &PersonalPageScreen::rebuild);
    rebuild();
    start(m_state->load());
}

void PersonalPageScreen::start(QCoro::Task<> task)
{
    runInBackground(std::move(task), lcPersonalPage(), "personal page load");
}

void PersonalPageScreen::rebuild()
{
    const QString language = formattingLanguage();
    const AttendanceL &t = attendanceL(language);

    // Chips
    auto *chipRow = static_cast<QHBoxLayout *>(m_chips->layout());
    while (QLayoutItem *item = chipRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList labels{t.today, t.yesterday, t.sevenDays, t.thirtyDays};
    const QStringList keys = PersonalPageState::periods();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        KitButton::Look look;
        const bool selected = keys[i] == m_state->period();
        look.fill = selected ? rgba(palette::AccentBlue) : QColor(0x2C, 0x2C, 0x2E);
        look.minHeight = 40;
        look.radius = 20;
        look.paddingH = 16;
        // Copied for the click handler, which outlives the list of keys in this function.
        const QString key = keys[i];
        auto *chip
            = new KitButton(labels[i], look, [this, key] { start(m_state->choosePeriod(key)); });
        chip->setObjectName(QStringLiteral("period_") + key);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();

    // Body
    if (m_body) {
        // deleteLater waits for the event loop, so the old body is hidden at once to keep the two
        // from showing together. It cannot be deleted on the spot, because the retry button inside
        // it may be the very caller of this rebuild.
        m_body->hide();
        m_body->deleteLater();
    }
    QWidget *body = nullptr;
    // An error takes precedence over a summary. With neither, a placeholder body stands in until
    // the next changed signal.
    if (const auto &error = m_state->error()) {
        body = new OfficeLoadError(*error, [this] { start(m_state->retry()); });
    } else if (!m_state->summary()) {
        body = officeStateBody(std::nullopt);
    } else {
        const boost::json::object &s = *m_state->summary();
        const QString currency = currencyCode();
        auto *list = new QWidget;
        auto *l = new QVBoxLayout(list);
        l->setContentsMargins(12, 12, 12, 12);
        l->setSpacing(0);
        if (const auto since = PersonalPageState::openSince(s)) {
            auto *text = new KitText(
                fmt(t.onShiftSince, {{QStringLiteral("time"), ReceiptPrinter::dateTime(*since)}}),
                16,
                rgba(palette::AccentBlue));
            text->setWeight(QFont::Bold);
            text->setWrap(true);
            l->addWidget(card(text));
            l->addSpacing(12);
        }
        auto *grid = new QGridLayout;
        grid->setSpacing(10);
        grid->addWidget(stat(t.hoursWorked, PersonalPageState::workedText(s, language)), 0, 0);
        grid->addWidget(stat(t.checks, PersonalPageState::checksText(s)), 0, 1);
        grid->addWidget(stat(t.sales, PersonalPageState::moneyText(s, "revenue", currency)), 1, 0);
        grid->addWidget(stat(t.tips, PersonalPageState::moneyText(s, "tips", currency)), 1, 1);
        l->addLayout(grid);
        l->addSpacing(10);
        auto *pay = new QWidget;
        auto *payRow = new QHBoxLayout(pay);
        payRow->setContentsMargins(0, 0, 0, 0);
        payRow->addWidget(new KitText(t.accruedPay, 14, QColor(0xAE, 0xAE, 0xB2)));
        payRow->addStretch();
        auto *payValue
            = new KitText(PersonalPageState::payoutText(s, currency, language), 18, Qt::white);
        payValue->setWeight(QFont::Black);
        payRow->addWidget(payValue);
        l->addWidget(card(pay));
        l->addStretch();
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the list follow the width of the scroll area, so the cards fill the page.
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        body = scroll;
    }
    body->setObjectName(QStringLiteral("personalPageBody"));
    m_bodyHost->addWidget(body);
    // Kept so that the next rebuild can remove this body and shownTexts can read it.
    m_body = body;
}

QStringList PersonalPageScreen::shownTexts() const
{
    // findChildren searches at all depths, so labels and values inside the cards are included. The
    // app bar, the chips and the footer lie outside the body and are not.
    QStringList out;
    if (!m_body)
        return out;
    for (const KitText *text : m_body->findChildren<KitText *>())
        out.append(text->text());
    return out;
}

} // namespace tovu
