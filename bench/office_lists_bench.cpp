// The staff list of 500 members as the office opens it against the in-process stand-in: the
// screen made, shown, loaded and painted the first time; and one keystroke in its search field
// (filtered and painted again). The same for the payroll of 500 employees, and the staff messages
// list of 1,000 messages built; an audit log page of 50 rows with its pager built and painted, and
// the list of 200 locations first shown; the work schedule's grid of a week of 200 staff with three
// shifts a day, built and painted, then scrolled sideways by a step and painted; 5,000 expenses
// shown and re-filtered with their total, and a year of cash flow in six payment methods laid out.
// Each reports its time beside its budget in frames of 60 Hz.
//   build/bench/office_lists_bench --benchmark_counters_tabular=true

#include "memory_preferences.h"
#include "network_module.h"

#include "api.h"
#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "audit_log_screen.h"
#include "cash_flow_screen.h"
#include "day_keys.h"
#include "expenses_screen.h"
#include "i18n/cash_flow_l10n.h"
#include "locations_screen.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "payroll_screen.h"
#include "platform_plugins.h"
#include "schedule_screen.h"
#include "staff_messages_screen.h"
#include "staff_screen.h"
#include "standin_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QThread>

#include "frame_budget.h"
#include "frame_clock.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tovu;

namespace {

// The stand-in's office staff, made `count` long.
void fillStaff(standin::StandinServer &server, int count)
{
    auto &staff = server.state().at("office").at("staff").as_array();
    const boost::json::array sample = staff;
    staff.clear();
    for (int i = 0; i < count; ++i) {
        boost::json::object member = sample.at(size_t(i) % sample.size()).as_object();
        const std::string n = std::to_string(i);
        member["id"] = "u-bench-" + n;
        member["name"] = "Сотрудник номер " + n;
        member["phone"] = "+998 90 " + n;
        staff.push_back(std::move(member));
    }
}

RosterUser manager()
{
    RosterUser u;
    u.id = QStringLiteral("u-manager");
    u.role = QStringLiteral("manager");
    u.permissions << QStringLiteral("staff.manage") << QStringLiteral("payroll.manage")
                  << QStringLiteral("messages.send");
    return u;
}

// A member of the filled staff: the payroll and messages ask who acts.
RosterUser filledManager()
{
    RosterUser u = manager();
    u.id = QStringLiteral("u-bench-0");
    return u;
}

// The stand-in's office messages, made `count` long.
void fillMessages(standin::StandinServer &server, int count)
{
    auto &messages = server.state().at("office").at("messages/office").as_array();
    const boost::json::object sample = messages.at(0).as_object();
    messages.clear();
    for (int i = 0; i < count; ++i) {
        boost::json::object message = sample;
        const std::string n = std::to_string(i);
        message["id"] = "msg-bench-" + n;
        message["title"] = "Сообщение номер " + n;
        message["important"] = i % 7 == 0;
        messages.push_back(std::move(message));
    }
}

// The stand-in's expenses, made `count` long, over a year of days and both scopes.
void fillExpenses(standin::StandinServer &server, int count)
{
    auto &expenses = server.state().at("office").at("expenses").as_array();
    expenses.clear();
    const char *categories[] = {"Аренда", "Зарплата", "Коммунальные услуги", "Реклама"};
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const QDate day = QDate(2025, 1, 1).addDays(i % 365);
        expenses.push_back(boost::json::object{
            {"id", "exp-bench-" + n},
            {"category", categories[i % 4]},
            {"amount", 10000 + i * 100},
            {"note", "Счёт номер " + n},
            {"locationId", i % 3 == 0 ? boost::json::value(nullptr) : boost::json::value("loc-1")},
            {"incurredAt", day.toString(Qt::ISODate).toStdString() + "T10:00:00.000"}});
    }
}

// Runs the event loop until `ready` holds (or gives up after 5 s).
template<typename Ready>
bool until(Ready ready)
{
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (ready())
            return true;
    }
    return false;
}

// Runs the event loop until the list shows its rows (or gives up after 5 s).
bool loaded(StaffScreen *screen)
{
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (screen->list()->phase() == OfficeListState::Phase::Loaded && !screen->list()->busy()
            && screen->page()->listView()->isVisible())
            return true;
    }
    return false;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The stand-in runs on a thread of its own, as the server runs elsewhere: the figures are the
// client's (the request, the answer's decoding, the page built and painted).
struct Venue
{
    Venue(int count, int messages = 1, int expenses = 2)
    {
        plugins.registerPlugin(std::make_unique<test::MemoryPreferenceStore>());
        PlatformPlugins::setCurrent(&plugins);
        thread.start();
        context.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &context,
            [this, count, messages, expenses] {
                server = std::make_unique<standin::StandinServer>();
                server->listen();
                fillStaff(*server, count);
                fillMessages(*server, messages);
                fillExpenses(*server, expenses);
                base = server->baseUrl();
                locationId = server->locationId();
            },
            Qt::BlockingQueuedConnection);
        setApiBase(base);
    }
    ~Venue()
    {
        QMetaObject::invokeMethod(
            &context, [this] { server.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        PlatformPlugins::setCurrent(nullptr);
    }

    PlatformPlugins plugins;
    QThread thread;
    QObject context;
    std::unique_ptr<standin::StandinServer> server;
    QString base;
    QString locationId;
};

void BM_StaffListFirstShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    Venue venue(count);
    QImage frame(1000, 640, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *screen
            = new StaffScreen(TovuApi(venue.locationId), manager(), QStringLiteral("Персонал"));
        screen->resize(frame.size());
        screen->show();
        if (!loaded(screen)) {
            state.SkipWithError("the staff list did not load");
            break;
        }
        screen->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        delete screen;
        settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, 1);
}
BENCHMARK(BM_StaffListFirstShow)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StaffListSearchKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    Venue venue(count);
    QImage frame(1000, 640, QImage::Format_ARGB32_Premultiplied);
    auto *screen
        = new StaffScreen(TovuApi(venue.locationId), manager(), QStringLiteral("Персонал"));
    screen->resize(frame.size());
    screen->show();
    if (!loaded(screen)) {
        state.SkipWithError("the staff list did not load");
        delete screen;
        return;
    }
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QWidget *field = screen->page()->searchField();
        if (!field) {
            state.SkipWithError("the list shows no search field");
            break;
        }
        const QString key = typed ? QString() : QStringLiteral("7");
        QKeyEvent press(
            QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
        typed = !typed;
        settle();
        screen->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, 0.5);
    delete screen;
}
BENCHMARK(BM_StaffListSearchKeystroke)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// One first show per iteration: the screen made, shown, loaded (`ready`) and painted.
template<typename Make, typename Ready>
void firstShows(benchmark::State &state, Make make, Ready ready, int rows)
{
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *screen = make();
        screen->resize(frame.size());
        screen->show();
        if (!until([&] { return ready(screen); })) {
            state.SkipWithError("the screen did not load");
            delete screen;
            break;
        }
        screen->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        delete screen;
    }
    state.counters["rows"] = rows;
    bench::reportFrames(state, totalMs, 1);
}

void BM_PayrollFirstShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    Venue venue(count);
    firstShows(
        state,
        [&] { return new PayrollScreen(TovuApi(venue.locationId), filledManager()); },
        [](PayrollScreen *s) { return s->tableView() != nullptr; },
        count);
}
BENCHMARK(BM_PayrollFirstShow)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PayrollSearchKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    Venue venue(count);
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    auto *screen = new PayrollScreen(TovuApi(venue.locationId), filledManager());
    screen->resize(frame.size());
    screen->show();
    if (!until([screen] { return screen->tableView() != nullptr; })) {
        state.SkipWithError("the payroll did not load");
        delete screen;
        return;
    }
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *field = screen->body()->findChild<QLineEdit *>();
        if (!field) {
            state.SkipWithError("the payroll shows no search field");
            break;
        }
        const QString key = typed ? QString() : QStringLiteral("7");
        QKeyEvent press(
            QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
        typed = !typed;
        settle();
        screen->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, 0.5);
    delete screen;
}
BENCHMARK(BM_PayrollSearchKeystroke)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StaffMessagesFirstShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    Venue venue(10, count);
    firstShows(
        state,
        [&] { return new StaffMessagesScreen(TovuApi(venue.locationId), filledManager()); },
        [](StaffMessagesScreen *s) {
            return s->page()->listView() && s->page()->listView()->isVisible()
                   && s->page()->listView()->rowCount() > 0;
        },
        count);
}
BENCHMARK(BM_StaffMessagesFirstShow)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The audit log showing a page of 50 rows of several pages: the page built again from the state
// (rows, pager) and painted.
void BM_AuditLogPageBuilt(benchmark::State &state)
{
    Venue venue(10);
    RosterUser viewer = filledManager();
    viewer.permissions << QStringLiteral("reports.view");
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    auto *screen = new AuditLogScreen(TovuApi(venue.locationId), viewer);
    screen->resize(frame.size());
    screen->show();
    if (!until([screen] { return screen->nextButton() && !screen->state()->loading(); })) {
        state.SkipWithError("the audit log did not load");
        delete screen;
        return;
    }
    settle();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        emit screen->state()->changed();
        screen->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(screen->rows()->rowCount());
    bench::reportFrames(state, totalMs, 0.5);
    delete screen;
}
BENCHMARK(BM_AuditLogPageBuilt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocationsFirstShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    Venue venue(10);
    QMetaObject::invokeMethod(
        &venue.context,
        [&venue, count] {
            auto &rows = venue.server->state().at("office").at("locations").as_array();
            const boost::json::object sample = rows.at(1).as_object();
            while (rows.size() < size_t(count)) {
                boost::json::object l = sample;
                const std::string n = std::to_string(rows.size());
                l["id"] = "loc-bench-" + n;
                l["name"] = "Точка номер " + n;
                rows.push_back(std::move(l));
            }
        },
        Qt::BlockingQueuedConnection);
    RosterUser owner = filledManager();
    owner.permissions << QStringLiteral("locations.manage");
    firstShows(
        state,
        [&] {
            return new LocationsScreen(TovuApi(venue.locationId), owner, QStringLiteral("Точки"));
        },
        [](LocationsScreen *s) {
            return s->list()->phase() == OfficeListState::Phase::Loaded && !s->list()->busy()
                   && s->page()->listView() && s->page()->listView()->isVisible();
        },
        count);
}
BENCHMARK(BM_LocationsFirstShow)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// A week from 2025-01-06 of `members` staff with three shifts on each day.
schedule::Week scheduleWeek(int members)
{
    schedule::Week week;
    const QString monday = QStringLiteral("2025-01-06");
    for (int m = 0; m < members; ++m) {
        const QString id = QStringLiteral("u-bench-%1").arg(m);
        week.staff << schedule::Member{id, QStringLiteral("Сотрудник номер %1").arg(m)};
        for (int d = 0; d < 7; ++d) {
            const QDateTime dayStart = tashkentDayStart(addDayKeys(monday, d));
            for (int k = 0; k < 3; ++k) {
                schedule::Shift shift;
                shift.id = QStringLiteral("s-%1-%2-%3").arg(m).arg(d).arg(k);
                shift.userId = id;
                shift.startAt = dayStart.addSecs((7 + 5 * k) * 3600);
                shift.endAt = shift.startAt.addSecs(4 * 3600);
                shift.dayKey = tashkentDayKey(shift.startAt);
                week.shifts << shift;
            }
        }
    }
    return week;
}

ScheduleGrid::Data gridData(const schedule::Week &week)
{
    const QString monday = QStringLiteral("2025-01-06");
    return ScheduleGrid::Data{week.staff,
                              schedule::byUserDay(week.shifts),
                              schedule::weekDays(monday),
                              monday,
                              QStringLiteral("Персонал"),
                              {QStringLiteral("Пн"),
                               QStringLiteral("Вт"),
                               QStringLiteral("Ср"),
                               QStringLiteral("Чт"),
                               QStringLiteral("Пт"),
                               QStringLiteral("Сб"),
                               QStringLiteral("Вс")},
                              QStringLiteral("Ещё смена")};
}

// The week's answer made into the grid's cells, the grid laid out and painted once.
void BM_ScheduleGridBuilt(benchmark::State &state)
{
    const int members = int(state.range(0));
    const schedule::Week week = scheduleWeek(members);
    QImage frame(390, 844, QImage::Format_ARGB32_Premultiplied);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto *grid = new ScheduleGrid;
        grid->setColumns(schedule::columnWidths(frame.width()));
        grid->setData(gridData(week));
        grid->resize(frame.size());
        grid->show();
        grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        delete grid;
    }
    state.counters["rows"] = members;
    bench::reportFrames(state, totalMs, 1);
}
BENCHMARK(BM_ScheduleGridBuilt)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame's sideways scroll of the day columns on a phone, painted.
void BM_ScheduleGridSidewaysScroll(benchmark::State &state)
{
    const int members = int(state.range(0));
    const schedule::Week week = scheduleWeek(members);
    QImage frame(390, 844, QImage::Format_ARGB32_Premultiplied);
    auto *grid = new ScheduleGrid;
    grid->setColumns(schedule::columnWidths(frame.width()));
    grid->setData(gridData(week));
    grid->resize(frame.size());
    grid->show();
    settle();
    QScrollBar *bar = grid->horizontalScrollBar();
    if (bar->maximum() <= 0) {
        state.SkipWithError("the grid does not scroll sideways");
        delete grid;
        return;
    }
    double totalMs = 0;
    int step = 24;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = members;
    bench::reportFrames(state, totalMs, 0.25);
    delete grid;
}
BENCHMARK(BM_ScheduleGridSidewaysScroll)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

RosterUser expensesManager()
{
    RosterUser u = filledManager();
    u.permissions << QStringLiteral("expenses.manage");
    return u;
}

bool expensesShown(ExpensesScreen *s)
{
    return s->list()->phase() == OfficeListState::Phase::Loaded && !s->list()->working()
           && s->page()->listView() && s->page()->listView()->isVisible();
}

// The frame clock's window taken off the clock and closed, outside the timing.
void closeUntimed(benchmark::State &state, QWidget *window)
{
    state.PauseTiming();
    bench::FrameClockApp::instance()->window = nullptr;
    delete window;
    settle();
    state.ResumeTiming();
}

// Stamps, on the frame clock, the moment each answer has come in whole (before anything of it is
// decoded), passing every request on to the real exchange; in place while it lives.
class AnswerClock final : public HttpExchange
{
public:
    AnswerClock()
        : m_real(httpExchangeHook().get())
    {
        httpExchangeHook().set(this);
    }
    ~AnswerClock() override { httpExchangeHook().set(m_real); }
    AnswerClock(const AnswerClock &) = delete;
    AnswerClock &operator=(const AnswerClock &) = delete;

    // The clock's reading when the last answer came (-1 until one came), and the frames the
    // window had painted by then.
    qint64 arrivalNs = -1;
    int framesBefore = 0;

    QCoro::Task<HttpAnswer> pooled(HttpCall call,
                                   std::chrono::milliseconds timeout,
                                   Deadline deadline,
                                   void (*onStatus)(int status)) override
    {
        HttpAnswer answer = co_await m_real->pooled(std::move(call), timeout, deadline, onStatus);
        stamp();
        co_return answer;
    }
    QCoro::Task<HttpAnswer> oneShot(HttpCall call,
                                    std::chrono::milliseconds timeout,
                                    Deadline deadline) override
    {
        HttpAnswer answer = co_await m_real->oneShot(std::move(call), timeout, deadline);
        stamp();
        co_return answer;
    }

private:
    void stamp()
    {
        arrivalNs = bench::FrameClockApp::instance()->clock.nsecsElapsed();
        framesBefore = bench::FrameClockApp::instance()->frames;
    }

    HttpExchange *m_real;
};

// The screen made and shown in its window (its spinner up), then the answer: from the moment the
// answer has come in whole to the end of the last frame painted (the answer decoded, the rows
// taken, the list painted, in the window itself). The stand-in's own time and the transfer are
// the server's. Beside it: the frames painted after the answer, and how long the screen took to
// its first frame.
void BM_ExpensesFirstShow(benchmark::State &state)
{
    const int count = int(state.range(0));
    Venue venue(10, 1, count);
    AnswerClock answers;
    bench::FrameClockApp *app = bench::FrameClockApp::instance();
    double totalMs = 0, openedMs = 0;
    int framesAfter = 0;
    for (auto _ : state) {
        app->restart();
        answers.arrivalNs = -1;
        auto *screen = new ExpensesScreen(
            TovuApi(venue.locationId), expensesManager(), QStringLiteral("Расходы"));
        screen->resize(1280, 800);
        app->window = screen;
        screen->show();
        app->runToFirstFrame();
        openedMs += app->firstFrameMs();
        if (!until([&] { return expensesShown(screen); })) {
            state.SkipWithError("the expenses did not load");
            app->window = nullptr;
            delete screen;
            break;
        }
        app->runToLastFrame();
        if (answers.arrivalNs < 0 || app->lastFrameEndNs < answers.arrivalNs
            || screen->page()->listView()->rowCount() != count) {
            state.SkipWithError("the list was not painted after its answer");
            app->window = nullptr;
            delete screen;
            break;
        }
        totalMs += double(app->lastFrameEndNs - answers.arrivalNs) / 1e6;
        framesAfter += app->frames - answers.framesBefore;
        closeUntimed(state, screen);
    }
    state.counters["rows"] = count;
    const double runs = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["opened_ms"] = openedMs / runs;
    state.counters["frames_after_answer"] = framesAfter / runs;
    bench::reportFrames(state, totalMs, 1);
}
BENCHMARK(BM_ExpensesFirstShow)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke in the search, in the window: from the key to the end of the last frame after it
// (the rows filtered, the total of those left summed, and painted).
void BM_ExpensesSearchKeystroke(benchmark::State &state)
{
    const int count = int(state.range(0));
    Venue venue(10, 1, count);
    bench::FrameClockApp *app = bench::FrameClockApp::instance();
    auto *screen = new ExpensesScreen(
        TovuApi(venue.locationId), expensesManager(), QStringLiteral("Расходы"));
    screen->resize(1280, 800);
    app->window = screen;
    screen->show();
    if (!until([screen] { return expensesShown(screen); })) {
        state.SkipWithError("the expenses did not load");
        app->window = nullptr;
        delete screen;
        return;
    }
    app->restart();
    app->runToLastFrame();
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QWidget *field = screen->page()->searchField();
        if (!field) {
            state.SkipWithError("the list shows no search field");
            break;
        }
        app->restart();
        const QString key = typed ? QString() : QStringLiteral("7");
        QKeyEvent press(
            QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
        typed = !typed;
        app->runToLastFrame();
        if (app->frames == 0 || screen->totalLine().isEmpty()) {
            state.SkipWithError("the keystroke painted no total");
            break;
        }
        totalMs += app->lastFrameMs();
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, 0.5);
    app->window = nullptr;
    delete screen;
}
BENCHMARK(BM_ExpensesSearchKeystroke)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// A year of days in six payment methods, with cash on every day.
boost::json::object cashFlowYear(int days)
{
    boost::json::array methods, list;
    const char *keys[] = {"cash", "card", "payme", "click", "uzum", "transfer"};
    for (const char *k : keys)
        methods.push_back(boost::json::object{{"key", k}, {"label", k}});
    for (int i = 0; i < days; ++i) {
        boost::json::object byMethod;
        for (int m = 0; m < 6; ++m)
            byMethod[keys[m]] = (i + 1) * (m + 1) * 1000;
        list.push_back(boost::json::object{
            {"day", QDate(2025, 1, 1).addDays(i).toString(Qt::ISODate).toStdString()},
            {"byMethod", byMethod},
            {"income", (i + 1) * 21000},
            {"refunds", i % 5 * 100},
            {"expenses", i % 7 * 1000},
            {"net", (i + 1) * 21000 - i % 7 * 1000},
            {"cashIn", (i + 1) * 1000},
            {"deposits", i % 3 * 500},
            {"withdrawals", i % 4 * 300},
            {"drawerMovement", (i + 1) * 1000},
            {"drawerRunning", (i + 1) * 1000}});
    }
    return boost::json::object{{"methods", methods},
                               {"days", list},
                               {"totals", boost::json::object{{"income", 1}, {"net", 1}}},
                               {"anyCash", true}};
}

// The body made and shown in its window, to the end of the last frame painted (painted once, as
// the user waits for it, not again into an image).
void BM_CashFlowYearBuilt(benchmark::State &state)
{
    const int days = int(state.range(0));
    const boost::json::object data = cashFlowYear(days);
    bench::FrameClockApp *app = bench::FrameClockApp::instance();
    double totalMs = 0;
    for (auto _ : state) {
        app->restart();
        auto *body = new CashFlowBody(data, false, QStringLiteral("UZS"), cashFlowL(nullptr));
        body->resize(1280, 800);
        app->window = body;
        body->show();
        app->runToLastFrame();
        if (app->frames == 0)
            state.SkipWithError("the body painted no frame");
        totalMs += app->lastFrameMs();
        closeUntimed(state, body);
    }
    state.counters["rows"] = days;
    bench::reportFrames(state, totalMs, 1);
}
BENCHMARK(BM_CashFlowYearBuilt)->Arg(365)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::FrameClockApp app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
