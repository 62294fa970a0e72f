// Laying out and encoding a sales receipt of 100 order lines, as the till does after each sale.

#include "api_menu.h"
#include "printer.h"
#include "printer_receipt.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tovu;

// The menu is made on the first call and lives until the program ends, so the pointer that the
// menu source returns stays valid through each benchmark.
Menu &venue()
{
    static Menu menu = [] {
        Menu m;
        m.locationName = QStringLiteral("Чайхана Навруз");
        m.serviceChargePercent = 10;
        m.paymentMethods = {{QStringLiteral("cash"), QStringLiteral("Наличные")}};
        m.receiptSettings.legalName = QStringLiteral("ООО «Навруз»");
        m.receiptSettings.inn = QStringLiteral("305123456");
        m.receiptSettings.headerText = QStringLiteral("ул. Навои, 12\n+998 71 200 00 00");
        m.receiptSettings.vatPercent = 12;
        m.receiptSettings.logoWidth = 384;
        m.receiptSettings.logoHeight = 96;
        // One bit per dot: 384 dots make 48 bytes a row, times 96 rows. A change to the logo's
        // width or height must change this size too.
        m.receiptSettings.logoBytes = QByteArray(48 * 96, char(0x5A));
        return m;
    }();
    return menu;
}

// Quantities run 1, 2, 3 and repeat, so 100 lines hold 199 pieces and total 895,500,000. Every
// fourth line carries a modifier (25 lines) and every tenth a note (10 lines), which gives the
// layout lines of different shapes.
ReceiptOrder order(int lines)
{
    ReceiptOrder o;
    o.clientUuid = QStringLiteral("0b7c3f52-1d2e-4c8a-9f10-6a5b4c3d2e1f");
    o.name = QStringLiteral("Заказ 120");
    o.createdAt = QDateTime::currentDateTime();
    ModifierOption onion;
    onion.name.entries = {{QStringLiteral("ru"), QStringLiteral("Без лука")}};
    for (int i = 0; i < lines; ++i) {
        ReceiptLine line;
        line.product.name.entries
            = {{QStringLiteral("ru"), QStringLiteral("Плов праздничный %1").arg(i)}};
        line.product.ikpuCode = QStringLiteral("10202001001000000");
        line.qty = 1 + i % 3;
        line.unitPrice = line.baseUnitPrice = 4500000;
        line.total = line.unitPrice * line.qty;
        if (i % 4 == 0)
            line.modifiers = {onion};
        if (i % 10 == 0)
            line.note = QStringLiteral("поострее");
        o.total += line.total;
        o.lines.push_back(line);
    }
    // The subtotal equals the total, as for an order with nothing taken off.
    o.fullSubtotal = o.total;
    return o;
}

// A single payment covers the whole total; its id "cash" is the one listed in the payment methods
// of venue().
ReceiptPrinter::CheckExtras extras(qint64 total)
{
    ReceiptPrinter::CheckExtras e;
    e.payments = {{QStringLiteral("cash"), total}};
    return e;
}

// The order is prepared before the loop, but extras() runs inside it, so its small cost is part of
// the figure.
void BM_LayOutReceipt(benchmark::State &state)
{
    setPrintMenuSource([] { return &venue(); });
    const ReceiptOrder o = order(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ReceiptPrinter::buildCheck(QStringLiteral("Алишер"), o, false, 48, extras(o.total)));
    setPrintMenuSource({});
}
BENCHMARK(BM_LayOutReceipt)->Arg(100);

// The receipt is laid out once beforehand, so the loop times the encoding alone. The byte count is
// summed over all rounds, from which the library derives a rate per second.
void BM_EncodeReceipt(benchmark::State &state)
{
    setPrintMenuSource([] { return &venue(); });
    const ReceiptOrder o = order(int(state.range(0)));
    const QStringList lines
        = ReceiptPrinter::buildCheck(QStringLiteral("Алишер"), o, false, 48, extras(o.total));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray encoded = ReceiptPrinter::encode(lines);
        bytes += encoded.size();
        benchmark::DoNotOptimize(encoded);
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines"] = double(lines.size());
    setPrintMenuSource({});
}
BENCHMARK(BM_EncodeReceipt)->Arg(100);

// The laid out lines are a temporary here, so making and freeing them counts in each round, as in
// a real sale.
void BM_LayOutAndEncodeReceipt(benchmark::State &state)
{
    setPrintMenuSource([] { return &venue(); });
    const ReceiptOrder o = order(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReceiptPrinter::encode(
            ReceiptPrinter::buildCheck(QStringLiteral("Алишер"), o, false, 48, extras(o.total))));
    setPrintMenuSource({});
}
BENCHMARK(BM_LayOutAndEncodeReceipt)->Arg(100);

} // namespace

BENCHMARK_MAIN();
