// The office list page with many rows (a supplier list as the office screens declare it), shown
// for real in its window: the page built and shown to the end of its last painted frame (the
// answer decoded as the client decodes it, the rows loaded), and one keystroke in its search field
// to the end of the last frame that follows it (filtered and painted again); the same for a list of
// card rows (chips under the title in every fourth row, a switch or a badge at the end of others).
// Each reports its time beside its budget in frames of 60 Hz. The receipt journal of a shift of
// 10,000 receipts opened the first time (the rows fetched) and again (the kept rows shown, then the
// fetched ones), in turns, each to the end of its last painted frame.
//   build/bench/office_list_bench --benchmark_counters_tabular=true

#include "office_list_page.h"
#include "office_list_view.h"
#include "receipt_rows_view.h"
#include "receipts_screen.h"

#include "api.h"
#include "api_json.h"
#include "kit_chrome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "bench_store.h"
#include "frame_budget.h"
#include "frame_clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace tovu;

namespace {

// With `cards`, each row tells which of the card rows it is.
boost::json::array suppliers(int count, bool cards = false)
{
    boost::json::array rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        boost::json::object row{{"name", "Поставщик номер " + n},
                                {"phone", "+998 71 200 " + n},
                                {"debt", std::to_string((i % 97) * 12500)}};
        if (cards)
            row["kind"] = i % 4;
        rows.push_back(std::move(row));
    }
    return rows;
}

int kindOf(const boost::json::object &row)
{
    return row.at("kind").to_number<int>();
}

// Chips in every fourth row, a switch in the next, a badge in the one after.
void addCardRows(OfficeListDeclaration &d)
{
    d.chips = [](const boost::json::object &r) {
        QList<OfficeListChip> chips;
        if (kindOf(r) == 0)
            chips = {{QStringLiteral("Овощи"), QColor(48, 209, 88)},
                     {QStringLiteral("Молочное"), {}},
                     {QStringLiteral("Бакалея и крупы"), {}}};
        return chips;
    };
    d.rowSwitch = OfficeListSwitch{
        [](const boost::json::object &r) -> std::optional<bool> {
            if (kindOf(r) != 1)
                return std::nullopt;
            return r.at("debt").as_string() != "0";
        },
        [](const boost::json::object &, bool) -> QCoro::Task<void> { co_return; },
        {},
        [] {
            return QStringLiteral("Активен");
        }};
    d.badge = [](const boost::json::object &r) -> std::optional<OfficeListBadge> {
        if (kindOf(r) != 2)
            return std::nullopt;
        return OfficeListBadge{QStringLiteral("3"), {}};
    };
}

OfficeListDeclaration declaration(boost::json::array rows, bool cards)
{
    OfficeListDeclaration d;
    d.title = QStringLiteral("Поставщики");
    auto text = [](const char *key) {
        return [key](const boost::json::object &r) {
            return json::requiredString(r, key);
        };
    };
    d.columns = {{QStringLiteral("Название"), 3, Qt::AlignLeading, text("name")},
                 {QStringLiteral("Телефон"), 2, Qt::AlignLeading, text("phone")},
                 {QStringLiteral("Долг"), 1, Qt::AlignTrailing, text("debt")}};
    d.searchKey = [](const boost::json::object &r) {
        return QVariantList{json::requiredString(r, "name"), json::requiredString(r, "phone")};
    };
    // The answer as it comes from the server; decoded as the client decodes an answer (its
    // decoding is part of the wait, its sending is the server's). Shared: the page copies its
    // declared functions.
    d.load = [body = std::make_shared<const QByteArray>(QByteArray::fromStdString(
                  boost::json::serialize(rows)))]() -> QCoro::Task<boost::json::array> {
        boost::json::value answer = json::parse(*body);
        co_return std::move(answer.as_array());
    };
    d.create = [](QWidget *) -> QCoro::Task<bool> {
        co_return false;
    };
    d.edit = [](QWidget *, const boost::json::object &) -> QCoro::Task<bool> {
        co_return false;
    };
    d.remove = [](const boost::json::object &) -> QCoro::Task<void> {
        co_return;
    };
    if (cards)
        addCardRows(d);
    return d;
}

using bench::FrameClockApp;

const QSize WindowSize(1000, 640);

// The page made and shown in its window, to the end of the last frame painted (its rows loaded).
void firstShow(benchmark::State &state, bool cards)
{
    const int count = int(state.range(0));
    const boost::json::array rows = suppliers(count, cards);
    FrameClockApp *app = FrameClockApp::instance();
    // A list is opened from office screens already shown, whose bars, fonts and styles are
    // loaded: a small page of the same kind is shown and closed first, outside the figure (its
    // time beside it, as cold_ms: the first page of a fresh process).
    {
        app->restart();
        auto *page = new OfficeListPage(declaration(suppliers(100, cards), cards));
        page->resize(WindowSize);
        app->window = page;
        page->show();
        app->runToLastFrame();
        state.counters["cold_ms"] = app->lastFrameMs();
        app->window = nullptr;
        delete page;
        app->runToLastFrame(5);
    }
    double totalMs = 0;
    for (auto _ : state) {
        // Declared before the clock starts: the answer's text is the server's; its decoding, in
        // the declared load, is timed.
        OfficeListDeclaration declared = declaration(rows, cards);
        app->restart();
        auto *page = new OfficeListPage(std::move(declared));
        page->resize(WindowSize);
        app->window = page;
        page->show();
        app->runToLastFrame();
        if (page->model()->rowCount() != count)
            state.SkipWithError("the page did not show every row");
        totalMs += app->lastFrameMs();
        state.PauseTiming();
        app->window = nullptr;
        delete page;
        app->runToLastFrame(5);
        state.ResumeTiming();
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, 2);
}
void BM_OfficeListFirstShow(benchmark::State &state)
{
    firstShow(state, false);
}
BENCHMARK(BM_OfficeListFirstShow)
    ->Arg(100)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
void BM_OfficeListCardsFirstShow(benchmark::State &state)
{
    firstShow(state, true);
}
BENCHMARK(BM_OfficeListCardsFirstShow)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One key typed into the search field (and taken back on the next round), to the end of the last
// frame after it: the rows filtered and the page painted again.
void filterKeystroke(benchmark::State &state, bool cards)
{
    const int count = int(state.range(0));
    FrameClockApp *app = FrameClockApp::instance();
    auto *page = new OfficeListPage(declaration(suppliers(count, cards), cards));
    page->resize(WindowSize);
    app->window = page;
    page->show();
    app->restart();
    app->runToLastFrame();
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        app->restart();
        QWidget *field = page->searchField();
        if (!field) {
            state.SkipWithError("the page shows no search field");
            break;
        }
        const QString key = typed ? QString() : QStringLiteral("7");
        QKeyEvent press(
            QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_7, Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
        typed = !typed;
        app->runToLastFrame();
        totalMs += app->lastFrameMs();
    }
    state.counters["rows"] = count;
    bench::reportFrames(state, totalMs, 0.5);
    app->window = nullptr;
    delete page;
}
void BM_OfficeListFilterKeystroke(benchmark::State &state)
{
    filterKeystroke(state, false);
}
BENCHMARK(BM_OfficeListFilterKeystroke)
    ->Arg(100)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
void BM_OfficeListCardsFilterKeystroke(benchmark::State &state)
{
    filterKeystroke(state, true);
}
BENCHMARK(BM_OfficeListCardsFilterKeystroke)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// Answers every request with one JSON body, from a thread of its own on loopback (the server runs
// elsewhere: the figures are the client's).
class CannedServer
{
public:
    explicit CannedServer(QByteArray body)
        : m_body(std::move(body))
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_server = new QTcpServer(&m_context);
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
                QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                    while (QTcpSocket *socket = m_server->nextPendingConnection())
                        serve(socket);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~CannedServer()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int served() const { return m_served; }

private:
    void serve(QTcpSocket *socket)
    {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            request->clear();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
            ++m_served;
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QByteArray m_body;
    QThread m_thread;
    QObject m_context;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_served = 0;
};

// A shift's paid receipts as the server lists them, oldest first; every third one not yet
// registered, the one after it waiting for the fiscal service.
QByteArray shiftReceipts(int count)
{
    boost::json::array rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        boost::json::object row{{"id", "ord-bench-" + std::to_string(i)},
                                {"number", i + 1},
                                {"createdAt",
                                 QDateTime(QDate(2025, 3, 5), QTime(8, 0))
                                     .addSecs(i * 5)
                                     .toUTC()
                                     .toString(Qt::ISODateWithMs)
                                     .toStdString()},
                                {"total", 150000 + (i % 50) * 1000}};
        if (i % 3 != 0)
            row["fiscalStatus"] = i % 3 == 1 ? "sent" : "pending";
        rows.push_back(std::move(row));
    }
    return QByteArray::fromStdString(boost::json::serialize(rows));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The journal of a shift opened the first time (nothing kept: the rows come with the answer) and
// the second time (the kept rows at once, then the answer, the same rows), one after the other
// in each round; the medians of both, and of their quotient, beside the budget of 1 (no slower
// the second time).
void BM_ReceiptsOpenAgain(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString location = QStringLiteral("loc-bench");
    CannedServer server(shiftReceipts(count));
    RosterUser manager;
    manager.id = QStringLiteral("u-manager");
    manager.role = QStringLiteral("manager");
    FrameClockApp *app = FrameClockApp::instance();
    // One open to the end of its last frame, the answer taken.
    const auto open = [&]() -> std::optional<double> {
        const int served = server.served();
        app->restart();
        auto *screen = new ReceiptsScreen(TovuApi(location), manager);
        screen->resize(WindowSize);
        app->window = screen;
        screen->show();
        QElapsedTimer limit;
        limit.start();
        while ((server.served() == served || !screen->rowsView()
                || screen->rowsView()->rowCount() != count)
               && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        app->runToLastFrame();
        const bool shown = screen->rowsView() && screen->rowsView()->rowCount() == count;
        const double ms = app->lastFrameMs();
        app->window = nullptr;
        delete screen;
        app->runToLastFrame(5);
        return shown ? std::optional<double>(ms) : std::nullopt;
    };
    std::vector<double> first, second, quotients;
    int round = 0;
    for (auto _ : state) {
        // A device of its own for each round, its shift open: nothing is kept of the shift
        // before its first open.
        state.PauseTiming();
        const QString shift
            = QStringLiteral("{\"id\":\"sh-bench-%1\",\"status\":\"open\"}").arg(++round);
        bench::BenchStore store(location, {{QStringLiteral("shift"), shift}});
        setApiBase(server.base());
        state.ResumeTiming();
        const std::optional<double> a = open();
        const std::optional<double> b = open();
        if (!a || !b) {
            state.SkipWithError("the journal did not show every receipt");
            break;
        }
        first.push_back(*a);
        second.push_back(*b);
        quotients.push_back(*b / *a);
    }
    state.counters["rows"] = count;
    state.counters["first_ms"] = median(first);
    state.counters["second_ms"] = median(second);
    state.counters["second_frames"] = median(second) / bench::FrameMs;
    state.counters["second_to_first"] = median(quotients);
    state.counters["budget_second_to_first"] = 1;
}
BENCHMARK(BM_ReceiptsOpenAgain)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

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
