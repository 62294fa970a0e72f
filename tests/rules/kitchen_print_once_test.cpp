// Each fire of a kitchen line prints once: counted at loopback station printers while the same
// fire is sent again at once, again later and again after a restart of the device, while a new
// line or a new course of the same order still prints; lines without a key print every time.

#include "fake_printer.h"
#include "printers.h"
#include "rules/print_fixtures.h"
#include "test_support.h"

#include "kitchen_stations.h"
#include "printer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tovu;

namespace {

const QString PrintedKey = QStringLiteral("tovu.kitchen.printedFires");

KitchenLine keyed(const char *name, const char *station, std::optional<QString> key)
{
    KitchenLine line{QString::fromUtf8(name),
                     QStringLiteral("1"),
                     {},
                     std::nullopt,
                     QString::fromUtf8(station),
                     true};
    line.fireKey = std::move(key);
    return line;
}

// Two stations on loopback, the hot one with a duplicate printer, and a device whose
// preferences the test may carry over to a "restarted" device.
class KitchenPrintOnce : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hot.listen();
        hotCopy.listen();
        bar.listen();
        KitchenStationConfig hotStation = test::loopbackStation("hot", "Горячий цех", hot.port());
        hotStation.duplicatePrinterIp = QStringLiteral("127.0.0.1");
        hotStation.duplicatePrinterPort = hotCopy.port();
        stations = {hotStation, test::loopbackStation("bar", "Бар", bar.port())};
        device = std::make_unique<test::FakePlugins>();
    }
    // A new process on the same device: a fresh registry over what the old one stored.
    void restart()
    {
        const std::optional<QStringList> kept = device->preferences->getStringList(PrintedKey);
        device.reset();
        device = std::make_unique<test::FakePlugins>();
        if (kept)
            device->preferences->setStringList(PrintedKey, *kept);
    }
    QCoro::Task<QList<KitchenPrintFailure>> fire(QList<KitchenLine> lines)
    {
        return KitchenTickets::fire(test::kitchenHeader(), std::move(lines), stations, 32);
    }
    // Every connection has closed and been counted.
    void settle()
    {
        test::waitUntil([&] {
            for (const auto *p : {&hot, &hotCopy, &bar})
                if (p->documents().size() != p->connections())
                    return false;
            return true;
        });
    }
    QList<qsizetype> counts() const
    {
        return {hot.documents().size(), hotCopy.documents().size(), bar.documents().size()};
    }

    test::FakeTcpPrinter hot, hotCopy, bar;
    QList<KitchenStationConfig> stations;
    std::unique_ptr<test::FakePlugins> device;
};

using Counts = QList<qsizetype>;

} // namespace

TEST_F(KitchenPrintOnce, OneFireIsOneTicketPerPrinterWhateverSendsItAgain)
{
    const QList<KitchenLine> order{
        keyed("Плов",
              "Горячий цех",
              KitchenPrintLedger::orderLineKey(QStringLiteral("o-1"), QStringLiteral("l-1"))),
        keyed("Мохито",
              "Бар",
              KitchenPrintLedger::orderLineKey(QStringLiteral("o-1"), QStringLiteral("l-2")))};

    // A second signal for the same fire while the first is still on its way.
    QCoro::Task<QList<KitchenPrintFailure>> first = fire(order);
    QCoro::Task<QList<KitchenPrintFailure>> second = fire(order);
    EXPECT_TRUE(test::await(std::move(first)).isEmpty());
    EXPECT_TRUE(test::await(std::move(second)).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return counts() == Counts{1, 1, 1}; }));
    // The same again later (a refresh, the shift opening), then after a restart.
    EXPECT_TRUE(test::await(fire(order)).isEmpty());
    restart();
    EXPECT_TRUE(test::await(fire(order)).isEmpty());
    settle();
    EXPECT_EQ(counts(), (Counts{1, 1, 1}));
    EXPECT_EQ(hot.documents().first(),
              ReceiptPrinter::encode(buildKitchenTicket(
                  test::kitchenHeader(), {}, {order[0]}, QStringLiteral("Горячий цех"), 32)));
    EXPECT_TRUE(KitchenPrintLedger::printed(
        KitchenPrintLedger::orderLineKey(QStringLiteral("o-1"), QStringLiteral("l-1"))));
}

TEST_F(KitchenPrintOnce, ANewLineOrANewCourseOfTheSameOrderStillPrints)
{
    const KitchenLine plov
        = keyed("Плов",
                "Горячий цех",
                KitchenPrintLedger::orderLineKey(QStringLiteral("o-1"), QStringLiteral("l-1")));
    test::await(fire({plov}));
    ASSERT_TRUE(test::waitUntil([&] { return counts() == Counts{1, 1, 0}; }));
    restart();

    // The order again with one more line: only the new line is printed.
    const KitchenLine tea
        = keyed("Чай",
                "Бар",
                KitchenPrintLedger::orderLineKey(QStringLiteral("o-1"), QStringLiteral("l-3")));
    test::await(fire({plov, tea}));
    ASSERT_TRUE(test::waitUntil([&] { return counts() == Counts{1, 1, 1}; }));
    EXPECT_EQ(bar.documents().last(),
              ReceiptPrinter::encode(
                  buildKitchenTicket(test::kitchenHeader(), {}, {tea}, QStringLiteral("Бар"), 32)));

    // The same item in its next course is a fire of its own; fired again, it is not.
    const KitchenLine course2 = keyed(
        "Плов",
        "Горячий цех",
        KitchenPrintLedger::courseItemKey(QStringLiteral("ord-1"), QStringLiteral("it-1"), 2));
    const KitchenLine course3 = keyed(
        "Плов",
        "Горячий цех",
        KitchenPrintLedger::courseItemKey(QStringLiteral("ord-1"), QStringLiteral("it-1"), 3));
    test::await(fire({course2}));
    test::await(fire({course2}));
    test::await(fire({course3}));
    ASSERT_TRUE(test::waitUntil([&] { return counts() == Counts{3, 3, 1}; }));
    settle();
    EXPECT_EQ(counts(), (Counts{3, 3, 1}));
}

TEST_F(KitchenPrintOnce, LinesWithoutAKeyPrintEveryTimeAndOldKeysAreForgotten)
{
    const KitchenLine loose = keyed("Хлеб", "Бар", std::nullopt);
    test::await(fire({loose}));
    test::await(fire({loose}));
    ASSERT_TRUE(test::waitUntil([&] { return counts() == Counts{0, 0, 2}; }));

    // A fire printed four days ago is no longer held against the same key; one of yesterday is.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    device->preferences->setStringList(
        PrintedKey,
        {QString::number(now - 4 * 24 * 3600) + QStringLiteral(" order/old/l-1"),
         QString::number(now - 24 * 3600) + QStringLiteral(" order/recent/l-1"),
         QStringLiteral("not an entry")});
    test::await(fire({keyed("Чай", "Бар", QStringLiteral("order/old/l-1"))}));
    test::await(fire({keyed("Чай", "Бар", QStringLiteral("order/recent/l-1"))}));
    ASSERT_TRUE(test::waitUntil([&] { return counts() == Counts{0, 0, 3}; })) << counts()[2];
    const QStringList kept = device->preferences->getStringList(PrintedKey).value_or(QStringList());
    EXPECT_EQ(kept.size(), 2); // yesterday's and the one just printed
    EXPECT_TRUE(KitchenPrintLedger::printed(QStringLiteral("order/recent/l-1")));
    settle();
    EXPECT_EQ(counts(), (Counts{0, 0, 3}));
}
