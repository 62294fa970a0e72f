// The wholesale invoices list with 2,000 invoices: one search keystroke, the invoices it shows
// and the amount due of the posted ones among them, as the total row reads them; and one invoice
// of 300 lines printed as its A4 document and as its receipt slip. Each reports its time beside
// its budget in frames of 60 Hz.
//   build/bench/wholesale_bench --benchmark_counters_tabular=true

#include "sales_invoices_screen.h"

#include "i18n/sales_invoices_l10n.h"
#include "office_list_page.h"
#include "sales_invoice_print.h"

#include <QApplication>
#include <QElapsedTimer>

#include "frame_budget.h"

#include <benchmark/benchmark.h>

using namespace tovu;

namespace {

boost::json::array invoices(int count)
{
    boost::json::array rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        char date[16];
        std::snprintf(date, sizeof date, "2025-%02d-%02d", 1 + i % 12, 1 + i % 28);
        rows.push_back(boost::json::object{{"id", "si-" + n},
                                           {"number", i + 1},
                                           {"buyerName", "Магазин у дома номер " + n},
                                           {"date", date},
                                           {"lineCount", 1 + i % 9},
                                           {"total", 1250.5 + i},
                                           {"returned", i % 13 ? 0.0 : 100.0},
                                           {"status", i % 10 ? "posted" : "cancelled"}});
    }
    return rows;
}

RosterUser manager()
{
    RosterUser u;
    u.id = QStringLiteral("u-head");
    u.role = QStringLiteral("manager");
    u.permissions << QStringLiteral("stock.manage");
    return u;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// One key typed into the search (and taken back on the next round): the shown invoices and their
// amount due.
void BM_WholesaleFilterAndTotal(benchmark::State &state)
{
    const int count = int(state.range(0));
    SalesInvoicesState invoicesState(
        TovuApi(QStringLiteral("loc-1")), manager(), QStringLiteral("Wholesale"));
    OfficeListDeclaration d = salesInvoicesDeclaration(&invoicesState);
    d.load = [rows = std::make_shared<const boost::json::array>(
                  invoices(count))]() -> QCoro::Task<boost::json::array> {
        boost::json::array copy = *rows;
        co_return copy;
    };
    OfficeListState list(std::move(d));
    [](OfficeListState *l) -> QCoro::Task<void> {
        co_await l->reload();
    }(&list);
    settle();
    if (list.rows().size() != count) {
        state.SkipWithError("the invoices did not load");
        return;
    }
    double totalMs = 0;
    bool typed = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.setFilter(typed ? QStringLiteral("номер") : QStringLiteral("номер 7"));
        typed = !typed;
        benchmark::DoNotOptimize(salesinvoices::shownAmountDue(list));
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["invoices"] = count;
    bench::reportFrames(state, totalMs, 0.1);
}
BENCHMARK(BM_WholesaleFilterAndTotal)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An invoice of `count` lines with long names, units and a return on every tenth line.
boost::json::object longInvoice(int count)
{
    boost::json::array lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(boost::json::object{
            {"id", "l-" + std::to_string(i)},
            {"name", "Самса с говядиной и луком, большая, номер " + std::to_string(i + 1)},
            {"quantity", 12.5 + i},
            {"returnedQuantity", i % 10 ? 0.0 : 1.0},
            {"unitPrice", 1499.5},
            {"amount", (12.5 + i) * 1499.5},
            {"unit", "шт"}});
    return boost::json::object{
        {"number", 1042},
        {"date", "2026-03-05"},
        {"status", "posted"},
        {"organizationName", "Tovu Café Group"},
        {"currency", "UZS"},
        {"buyer", {{"name", "ООО «Бизнес Ланч»"}, {"address", "ул. Навои, 5"}}},
        {"location", {{"name", "Cafe Tovu, Chilanzar"}}},
        {"shipped", 1e7},
        {"returned", 45000},
        {"total", 1e7 - 45000},
        {"note", "Доставка к 9:00"},
        {"lines", lines}};
}

// Times one print form of the long invoice per round, beside its budget.
template<typename Build>
void timeForm(benchmark::State &state, double budgetFrames, Build build)
{
    const boost::json::object invoice = longInvoice(int(state.range(0)));
    const SalesInvoicesL &t = salesInvoicesL(QStringLiteral("ru"));
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(build(invoice, t));
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["lines"] = double(state.range(0));
    bench::reportFrames(state, totalMs, budgetFrames);
}

void BM_WholesaleInvoicePdf(benchmark::State &state)
{
    timeForm(state, 15, [](const boost::json::object &invoice, const SalesInvoicesL &t) {
        return salesinvoices::buildSalesInvoicePdf(invoice, t).size();
    });
}
BENCHMARK(BM_WholesaleInvoicePdf)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholesaleInvoiceSlip(benchmark::State &state)
{
    timeForm(state, 0.5, [](const boost::json::object &invoice, const SalesInvoicesL &t) {
        return salesinvoices::buildSalesInvoiceSlip(invoice, t, 48).size();
    });
}
BENCHMARK(BM_WholesaleInvoiceSlip)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
