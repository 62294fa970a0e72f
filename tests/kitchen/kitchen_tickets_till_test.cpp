// The till's kitchen tickets at loopback station printers: a take-away's tickets carry the
// order's name as its receipt prints it, and sending the same order again, at once or after a
// restart of the device, prints nothing twice.

#include "escpos_text.h"
#include "fake_printer.h"
#include "rules/print_fixtures.h"
#include "test_support.h"
#include "till/till_fixture.h"

#include "kitchen_stations.h"
#include "till_hooks.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tovu;

namespace {

OrderLine line(const char *id, const char *name, const char *stationName)
{
    MenuProduct p = test::product(id, 4500000, name);
    p.station = QString::fromUtf8(stationName);
    return OrderLine(p);
}

QStringList text(const QByteArray &document)
{
    QStringList out;
    for (const QString &l : standin::escposToText(document))
        out.append(l.trimmed());
    return out;
}

} // namespace

TEST(TillKitchenTickets, ATakeAwaysTicketsCarryItsNumberAndPrintOnceAcrossARestart)
{
    auto device = std::make_unique<test::FakePlugins>();
    test::FakeTcpPrinter hot, bar;
    hot.listen();
    bar.listen();
    const QList<KitchenStationConfig> stations{
        test::loopbackStation("hot", "Горячий цех", hot.port()),
        test::loopbackStation("bar", "Бар", bar.port())};
    TillOrder order(12);
    order.lines = {line("p-plov", "Плов", "Горячий цех"), line("p-tea", "Чай", "Бар")};
    StationTillKitchen kitchen;
    const auto send = [&](const TillOrder &o) {
        return kitchen.fire(o, o.lines, stations, QStringLiteral("Мадина"), 32);
    };

    // Two signals for one fire, 0.2 s apart or at once, print one ticket per station.
    QCoro::Task<QList<KitchenTicketFailure>> first = send(order);
    QCoro::Task<QList<KitchenTicketFailure>> second = send(order);
    EXPECT_TRUE(test::await(std::move(first)).isEmpty());
    EXPECT_TRUE(test::await(std::move(second)).isEmpty());
    ASSERT_TRUE(test::waitUntil(
        [&] { return hot.documents().size() == 1 && bar.documents().size() == 1; }));
    for (const test::FakeTcpPrinter *printer : {&hot, &bar}) {
        const QStringList ticket = text(printer->documents().first());
        const qsizetype place = ticket.indexOf(QStringLiteral("[B] С собой"));
        const qsizetype number = ticket.indexOf(QStringLiteral("[B] ") + order.name());
        EXPECT_GE(place, 0) << ticket.join(u'\n').toStdString();
        EXPECT_EQ(number, place + 1) << ticket.join(u'\n').toStdString();
    }

    // The program starts again and the same order comes round once more.
    const std::optional<QStringList> kept
        = device->preferences->getStringList(QStringLiteral("tovu.kitchen.printedFires"));
    device.reset();
    device = std::make_unique<test::FakePlugins>();
    ASSERT_TRUE(kept);
    device->preferences->setStringList(QStringLiteral("tovu.kitchen.printedFires"), *kept);
    EXPECT_TRUE(test::await(send(order)).isEmpty());

    // A line added to the order later is a fire of its own.
    TillOrder more = order;
    more.lines.append(line("p-samsa", "Самса", "Горячий цех"));
    EXPECT_TRUE(test::await(send(more)).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return hot.documents().size() == 2; }));
    test::waitUntil([&] {
        return hot.connections() == hot.documents().size()
               && bar.connections() == bar.documents().size();
    });
    EXPECT_EQ(bar.documents().size(), 1);
    const QStringList added = text(hot.documents().last());
    EXPECT_TRUE(added.contains(QStringLiteral("[T] 1 x Самса"))) << added.join(u'\n').toStdString();
    EXPECT_FALSE(added.contains(QStringLiteral("[T] 1 x Плов"))) << added.join(u'\n').toStdString();
}
