// The bookings with 500 bookings: their cards made from the list and the cards in sight painted,
// as after a load, beside its budget of half a frame at 60 Hz.
//   build/bench/bookings_bench --benchmark_counters_tabular=true

#include "floor_waiter_debts.h"
#include "reservations_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

const QSize Viewport(1280, 640);

// Bookings as the server lists them: every kind and status, deposits, phones and notes.
JsonList bookings(int n)
{
    // The cycles of three kinds and four statuses share no factor, so all twelve pairs occur
    // before they repeat: booking 5 is a seated hold, and booking 12 is a booked table again, like
    // booking 0.
    static const char *const statuses[] = {"booked", "seated", "no_show", "cancelled"};
    static const char *const kinds[] = {"table", "banquet", "hold"};
    JsonList out;
    for (int i = 0; i < n; ++i) {
        boost::json::object b{{"id", "res-" + std::to_string(i)},
                              {"guestName", "Guest " + std::to_string(i)},
                              {"startsAt", "2026-09-01T18:30:00.000Z"},
                              {"guests", 2 + i % 10},
                              {"tableName", std::to_string(i % 40)},
                              {"kind", kinds[i % 3]},
                              {"status", statuses[i % 4]},
                              {"guestPhone", "+998 90 555 " + std::to_string(1000 + i)}};
        // The other bookings lack the key altogether rather than holding a zero; after booking 0,
        // booking 35 is the first with both a deposit and a note.
        if (i % 5 == 0)
            b["prepaid"] = 5000000;
        if (i % 7 == 0)
            b["note"] = "Birthday, by the window";
        out.push_back(std::move(b));
    }
    return out;
}

void BM_BookingsBuiltAndPainted(benchmark::State &state)
{
    const JsonList list = bookings(500);
    QImage image(Viewport, QImage::Format_ARGB32_Premultiplied);
    // Lives across the rounds, so from the second round on setCards replaces the cards of the
    // round before.
    WaiterDebtRowsView view;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<WaiterDebtCard> cards;
        cards.reserve(qsizetype(list.size()));
        for (const boost::json::object &b : list)
            cards.append(reservationCard(nullptr, b, QStringLiteral("UZS")));
        view.setCards(std::move(cards), QString());
        // Comes after setCards because the height depends on the cards; the region given to render
        // then keeps the painting to the top 640 pixels.
        view.resize(Viewport.width(), view.heightForWidth(Viewport.width()));
        image.fill(Qt::black);
        view.render(&image, QPoint(), QRegion(QRect(QPoint(0, 0), Viewport)));
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["bookings"] = 500;
    state.counters["painted_rows"] = view.paintedRows();
    // totalMs is the sum over all rounds; half a frame at 60 Hz is about 8.3 ms.
    bench::reportFrames(state, totalMs, 0.5);
}
BENCHMARK(BM_BookingsBuiltAndPainted)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed; a
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TovuPOS-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
