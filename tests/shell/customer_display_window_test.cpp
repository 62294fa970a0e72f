// The customer window as a real second process of TOVU_POS, fed by the till-side controller.

#include "customer_display.h"
#include "method_channel.h"
#include "platform_qt.h"
#include "shell_window.h"
#include "test_support.h"

#include "api_json.h"

#include <QFile>
#include <QImage>
#include <QLocalSocket>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Plays the till: a main ShellWindow whose plugins become the current ones, so that
// CustomerDisplay works through this window's QtMultiWindow. The plugins and the display instance
// are global, so each test builds its own fixture and the destructor undoes both.
struct TillFixture
{
    std::unique_ptr<ShellWindow> window;
    QString grabDir = test::artifactsDir() + QStringLiteral("/customer_display");

    TillFixture()
    {
        // Put into the environment before the window and its multi-window plugin exist, so that a
        // process started later with the inherited environment sees it.
        qputenv("TOVU_CUSTOMER_DISPLAY_GRAB_DIR", grabDir.toUtf8());
        window = std::make_unique<ShellWindow>(
            ShellWindow::Role::Main,
            std::make_unique<QtMultiWindow>(test::buildPath(QStringLiteral("shell/TOVU_POS"))),
            test::testRoot() + QStringLiteral("/config/preferences.db"),
            [] {});
        // The plugins are switched first: a CustomerDisplay instance made after the reset finds
        // this window's plugins, not those of an earlier test.
        PlatformPlugins::setCurrent(&window->plugins());
        CustomerDisplay::resetInstance();
    }
    ~TillFixture()
    {
        // The window is a member and is destroyed only after this body has run, so neither global
        // is left pointing at plugins that are gone.
        CustomerDisplay::resetInstance();
        PlatformPlugins::setCurrent(nullptr);
    }
    QtMultiWindow *multi() { return window->multiWindow(); }
    MethodChannel *screen()
    {
        return multi()->channel(QStringLiteral("tovu.customer_display.screen"));
    }
    // Switching the display on is not enough: the second process has to start and connect back, so
    // the result is whether its screen channel is connected within 15 seconds.
    bool openDisplay()
    {
        CustomerDisplaySettings on;
        on.enabled = true;
        test::await(CustomerDisplay::instance().update(on));
        return test::waitUntil([&] { return screen()->isConnected(); }, std::chrono::seconds(15));
    }
    qint64 childPid()
    {
        // The pid comes from the window process itself, as part of its answer to `ping`, so this
        // works only while the display is connected.
        auto *control = multi()->channel(QString::fromLatin1(QtMultiWindow::ControlChannel));
        return json::requiredInt(test::await(control->invoke(QStringLiteral("ping"))).as_object(),
                                 "pid");
    }
};

// One line of 2 × 1500000 = 3000000 with no discount, hence the line's net total, both subtotals
// and the total are all the same number.
DisplayOrder order()
{
    DisplayOrderLine latte;
    latte.title = QStringLiteral("Latte");
    latte.qty = 2;
    latte.unitPrice = 1500000;
    latte.amountAtUnitPrice = 3000000;
    latte.netTotal = 3000000;
    DisplayOrder o;
    o.lines = {latte};
    o.subtotal = o.fullSubtotal = o.total = 3000000;
    return o;
}

} // namespace

TEST(CustomerDisplayWindow, ReceivesASnapshotAndRendersIt)
{
    TillFixture f;
    ASSERT_TRUE(f.openDisplay());
    // A picture left by an earlier run must not pass for this one: with the file gone, the image
    // loads below only if the window has written it anew.
    QFile::remove(f.grabDir + QStringLiteral("/customer_display_building.png"));
    // A payment being typed in: 5000000 is entered against 3000000 due, but nothing is paid yet,
    // so the remaining sum still equals the sum due.
    DisplayPaymentProgress pay{.due = 3000000,
                               .entered = 5000000,
                               .methodKey = QStringLiteral("cash"),
                               .methodLabel = QStringLiteral("Наличные"),
                               .paid = 0,
                               .remaining = 3000000};
    CustomerDisplay::instance().showOrder(
        order(), QStringLiteral("UZS"), std::nullopt, QStringLiteral("en"), false);
    // The window draws what it was sent: ask it for a picture once the snapshot is in.
    QString path;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // A grab that throws counts as "not yet" and is tried again until the time is up. The
            // file name in the answer tells which view was drawn: building.png for an order
            // without a payment, payment.png once a payment is passed.
            try {
                const auto r = test::await(f.screen()->invoke(QStringLiteral("grab")));
                path = r.is_string() ? json::qstr(r.get_string()) : QString();
            } catch (const std::exception &) {
            }
            return path.endsWith(QStringLiteral("building.png"));
        },
        std::chrono::seconds(10)));
    const QImage img(path);
    ASSERT_FALSE(img.isNull());
    // The totals panel is the darker side panel on the right.
    EXPECT_EQ(img.pixelColor(img.width() - 5, 5), QColor(0x23, 0x23, 0x26));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(0x16, 0x16, 0x18));
    // What the guest must read: the order's heading and line on the left, the total at the
    // bottom right, drawn in light text on the dark panels.
    const auto lightPixelsIn = [&img](const QRect &area) {
        // Counts pixels with a grey value above 180. The panels themselves are at about 35 and 22,
        // so only light drawing such as text adds to the count.
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGray(img.pixel(x, y)) > 180 ? 1 : 0;
        return n;
    };
    EXPECT_GT(lightPixelsIn(QRect(0, 0, img.width() / 2, img.height() / 6)), 100)
        << "the order's heading and line";
    EXPECT_GT(lightPixelsIn(
                  QRect(img.width() / 2, img.height() * 3 / 4, img.width() / 2, img.height() / 4)),
              300)
        << "the total";

    CustomerDisplay::instance().showOrder(
        order(), QStringLiteral("UZS"), pay, QStringLiteral("en"), false);
    path.clear();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            try {
                const auto r = test::await(f.screen()->invoke(QStringLiteral("grab")));
                path = r.is_string() ? json::qstr(r.get_string()) : QString();
            } catch (const std::exception &) {
            }
            return path.endsWith(QStringLiteral("payment.png"));
        },
        std::chrono::seconds(10)));
    EXPECT_FALSE(QImage(path).isNull());
}

TEST(CustomerDisplayWindow, ClosingTheTillsConnectionEndsTheWindow)
{
    TillFixture f;
    ASSERT_TRUE(f.openDisplay());
    // Asked for before the sockets are cut, since the question travels over the same connection.
    const qint64 pid = f.childPid();
    // The till's side of the socket goes away, as when the till's process ends.
    for (auto *socket : f.multi()->findChildren<QLocalSocket *>())
        socket->abort();
    // On Linux the /proc entry of a process goes away only when it has ended and its parent has
    // collected it, so a window that merely hides does not pass.
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); },
                                std::chrono::seconds(10)));
}

TEST(CustomerDisplayWindow, AConnectionWithoutTheWindowsSecretIsRefused)
{
    TillFixture f;
    ASSERT_TRUE(f.openDisplay());
    // A well-formed call sent right behind each opening: if the opening were accepted, this would
    // bring an answer that the check on bytesAvailable() would see.
    const QByteArray call
        = ChannelConnection::frame(boost::json::object{{"type", "call"},
                                                       {"id", 1},
                                                       {"channel", "tovu.customer_display.till"},
                                                       {"method", "hello"}});
    // Each opening is what the connection sends first. With the empty one the call itself comes
    // first; the last one is a frame with length 2 and the two bytes `{x`, and its size 6 is given
    // because the text holds zero bytes.
    struct Case
    {
        const char *name;
        QByteArray opening;
    } cases[] = {
        {"no opening message", QByteArray()},
        {"wrong secret", QtMultiWindow::helloFrame(QStringLiteral("customer-display"), "00ff")},
        {"empty secret",
         QtMultiWindow::helloFrame(QStringLiteral("customer-display"), QByteArray())},
        {"unknown window", QtMultiWindow::helloFrame(QStringLiteral("other"), "00ff")},
        {"not JSON", QByteArray("\0\0\0\2{x", 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket intruder;
        intruder.connectToServer(f.multi()->serverName());
        ASSERT_TRUE(intruder.waitForConnected(3000));
        intruder.write(c.opening + call);
        intruder.flush();
        EXPECT_TRUE(
            test::waitUntil([&] { return intruder.state() == QLocalSocket::UnconnectedState; },
                            std::chrono::seconds(8)));
        EXPECT_EQ(intruder.bytesAvailable(), 0); // never answered
    }
    // The real window keeps its connection.
    EXPECT_TRUE(f.screen()->isConnected());
}
