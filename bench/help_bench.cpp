// The help centre over a large help content (500 articles of about 4 KB in 25 collections): a
// search keystroke over every article's lower-cased text, and a 50 KB article body read into its
// blocks and inline runs. Each reports its time beside its budget in frames of 60 Hz.
//
//   build/bench/help_bench --benchmark_counters_tabular=true

#include "frame_budget.h"
#include "help_markup.h"
#include "help_screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace tovu;

// A body of about `size` characters with every kind of block and inline markup.
QString body(int size, int seed)
{
    const QString chunk = QStringLiteral(
        "## Section %1\n\nCount the **cash** in the drawer and see [refunds](refunds-%1).\n\n"
        "1. Open the shift\n2. Enter the amount\n\n- Notes first\n- Coins after\n\n"
        "!> A shift left open overnight counts into the next day.\n\n> Tip number %1.\n\n");
    QString out;
    for (int i = 0; out.size() < size; ++i)
        out += chunk.arg(seed * 1000 + i);
    return out;
}

boost::json::object content()
{
    boost::json::array collections;
    for (int c = 0; c < 25; ++c) {
        boost::json::array articles;
        for (int a = 0; a < 20; ++a) {
            const std::string n = std::to_string(c * 20 + a);
            articles.push_back(boost::json::object{{"slug", "article-" + n},
                                                   {"title", "Article " + n},
                                                   {"summary", "What article " + n + " explains"},
                                                   {"body", body(4000, c * 20 + a).toStdString()}});
        }
        collections.push_back(boost::json::object{{"title", "Collection " + std::to_string(c)},
                                                  {"icon", "pos"},
                                                  {"articles", std::move(articles)}});
    }
    return boost::json::object{{"collections", std::move(collections)}};
}

void BM_HelpSearchKeystroke(benchmark::State &state)
{
    const HelpIndex index(content());
    const QStringList queries{
        QStringLiteral("cash  DRAWER"), QStringLiteral("overnight zz"), QStringLiteral("tip 499")};
    double totalMs = 0;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(index.search(queries[i++ % queries.size()]));
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_HelpSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HelpBodyParse(benchmark::State &state)
{
    const QString text = body(50'000, 7);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int runs = 0;
        for (const HelpBlock &block : helpRenderBody(text))
            for (const QString &line : block.lines)
                runs += int(helpTextLine(line).size());
        benchmark::DoNotOptimize(runs);
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["chars"] = double(text.size());
    bench::reportFrames(state, totalMs, 0.25);
}
BENCHMARK(BM_HelpBodyParse)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
