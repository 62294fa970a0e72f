// The snapshot and look texts that cross to the customer window, and the till-side controller's
// choice of what to show.

#include "customer_display.h"
#include "customer_display_model.h"

#include "api_json.h"
#include "method_channel.h"
#include "rules/fake_multi_window.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

using namespace tovu;

namespace {

// A plain line with no discount or promotion. Prices are in hundredths, so 15000 shows as 150.
DisplayOrderLine counted(QString title, qint64 qty, qint64 price)
{
    DisplayOrderLine l;
    l.title = std::move(title);
    l.qty = qty;
    l.unitPrice = price;
    l.amountAtUnitPrice = price * qty;
    // Net and full amounts start out equal; a test makes a discounted line by lowering the net
    // total afterwards.
    l.netTotal = price * qty;
    return l;
}

// Two lattes (one with 10 % off) and a croissant, 5 000 prepaid.
DisplayOrder sampleOrder()
{
    DisplayOrder o;
    auto latte = counted(QStringLiteral("Latte"), 2, 15000);
    latte.modifierLabels = {QStringLiteral("Oat milk"), QStringLiteral("Syrup")};
    latte.discountPercent = 10;
    // 2 * 15000 = 30000, less 10 %. The 3000 taken off here is the order's discount below, and the
    // two must stay in step.
    latte.netTotal = 27000;
    o.lines = {latte, counted(QStringLiteral("Croissant"), 1, 12345)};
    o.subtotal = 30000 + 12345;
    o.discount = 3000;
    o.fullSubtotal = o.subtotal;
    // The prepaid sum is not taken off here: the total is 42345 - 3000 = 39345, and building the
    // snapshot subtracts the 5000.
    o.total = o.subtotal - o.discount;
    o.prepaid = 5000;
    return o;
}

} // namespace

TEST(CustomerDisplaySnapshot, OrderMidPaymentGivesTheFixedText)
{
    // The amount due is already rounded: 39345 less 5000 prepaid is 34345, and the snapshot takes
    // off another 45.
    DisplayPaymentProgress progress{.due = 34300,
                                    .entered = 50000,
                                    .methodKey = QStringLiteral("cash"),
                                    .methodLabel = QStringLiteral("Cash"),
                                    .paid = 0,
                                    .remaining = 34300};
    const auto s = buildDisplaySnapshot(
        sampleOrder(), QStringLiteral("UZS"), QStringLiteral("en"), progress, {}, true);
    // The whole text is compared, so member order and left-out members count too: the croissant
    // has no detail or badge. The change inside the payment is 50000 - 34300 = 15700, while the
    // outer change stays 0 during a payment.
    EXPECT_EQ(
        s.toText().toStdString(),
        R"({"phase":"payment","locale":"en","currency":"UZS","lines":[)"
        R"({"title":"Latte","detail":"2 × 150 · Oat milk, Syrup","qty":2,"amount":27000,"fullAmount":30000,"badge":"−10%"},)"
        R"({"title":"Croissant","qty":1,"amount":12345}],)"
        R"("subtotal":42345,"promoSavings":0,"discount":3000,"prepaid":5000,"rounding":45,)"
        R"("total":34300,"payment":{"methodLabel":"Cash","toPay":34300,"paid":0,)"
        R"("remaining":34300,"received":50000,"change":15700},"change":0})");
    // Read back, it is the same record.
    EXPECT_EQ(CustomerDisplaySnapshot::fromText(s.toText()), s);
}

TEST(CustomerDisplaySnapshot, DetailOfModifiersAndQuantity)
{
    auto latte = sampleOrder().lines.first();
    const auto line = buildDisplayLine(latte, {});
    EXPECT_EQ(line.detail, QStringLiteral("2 × 150 · Oat milk, Syrup"));
    // One piece without modifiers leaves nothing to explain, so the detail is absent and not an
    // empty text.
    auto one = counted(QStringLiteral("Tea"), 1, 500);
    EXPECT_EQ(buildDisplayLine(one, {}).detail, std::nullopt);
    // With a promotion set, the badge joins its kind and its name.
    one.promotionId = QStringLiteral("p1");
    one.promotionKind = QStringLiteral("gift");
    one.promotionName = QStringLiteral("Tea time");
    EXPECT_EQ(buildDisplayLine(one, {}).badge, QStringLiteral("Gift · Tea time"));
}

TEST(CustomerDisplaySnapshot, PaymentChangeAndQr)
{
    // Change and received are the expected results. They appear when cash exceeds what remains, as
    // in 50000 - 42000 = 8000; exact cash gives 0 for both, and so does a card terminal even when
    // the entered sum is larger.
    struct Case
    {
        const char *method;
        qint64 entered, remaining, change, received;
        bool qr;
    } cases[] = {
        {"cash", 50000, 42000, 8000, 50000, false},
        {"cash", 42000, 42000, 0, 0, false},
        {"card_terminal", 50000, 42000, 0, 0, false},
        {"payme", 42000, 42000, 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        DisplayPaymentProgress p{.due = 42000,
                                 .entered = c.entered,
                                 .methodKey = QString::fromLatin1(c.method),
                                 .paid = 0,
                                 .remaining = c.remaining};
        // Cash has a picture here as well, yet its rows expect none: a stored path alone does not
        // put a code on the screen.
        const QHash<QString, QString> qr{{QStringLiteral("payme"), QStringLiteral("/q/payme.png")},
                                         {QStringLiteral("cash"), QStringLiteral("/q/cash.png")}};
        const auto s = buildDisplaySnapshot(sampleOrder(), {}, QStringLiteral("ru"), p, qr, false);
        // An assertion that stops the test, because the lines below dereference the payment.
        ASSERT_TRUE(s.payment);
        EXPECT_EQ(s.payment->change, c.change);
        EXPECT_EQ(s.payment->received, c.received);
        EXPECT_EQ(s.payment->qrPath.has_value(), c.qr);
    }
}

TEST(CustomerDisplaySnapshot, RoundingOfEitherSignSurvivesTheText)
{
    const struct
    {
        qint64 rounding;
        const char *written; // the member in the text, or nullptr when left out
    } cases[] = {
        {45, R"("rounding":45,)"},
        {-45, R"("rounding":-45,)"}, // a rounding up, which the totals must still show
        {0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rounding);
        // Built with the last argument false, which leaves the total unrounded at 34345, so the
        // rounding can be set by hand below.
        auto s = buildDisplaySnapshot(
            sampleOrder(), QStringLiteral("UZS"), QStringLiteral("en"), std::nullopt, {}, false);
        s.rounding = c.rounding;
        // Moves the total against the rounding, so the parts still add up: 45 gives 34300 and -45
        // gives 34390.
        s.total -= c.rounding;
        const std::string text = s.toText().toStdString();
        if (c.written)
            EXPECT_NE(text.find(c.written), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("rounding"), std::string::npos) << text;
        const auto back = CustomerDisplaySnapshot::fromText(s.toText());
        // For a rounding of 0 the member is missing from the text, so equality also shows that a
        // missing rounding reads as 0.
        EXPECT_EQ(back, s);
        // What the window adds up still comes to the total.
        EXPECT_EQ(back.subtotal - back.promoSavings - back.discount - back.prepaid - back.rounding,
                  back.total);
    }
}

TEST(CustomerDisplaySnapshot, TotalsPrepaidClampAndRounding)
{
    auto o = sampleOrder();
    o.prepaid = 10'000'000; // more than the order: clamped to its value after discount
    auto s = buildDisplaySnapshot(o, {}, QStringLiteral("ru"), std::nullopt, {}, true);
    EXPECT_EQ(s.phase, CustomerDisplayPhase::building);
    // 42345 - 3000 = 39345, not the 10 000 000 given; without the clamp the total would go below
    // zero.
    EXPECT_EQ(s.prepaid, o.subtotal - o.discount);
    EXPECT_EQ(s.total, 0);
    // Rounding was asked for, but a total of 0 leaves nothing to round, and a zero rounding is
    // left out of the text.
    EXPECT_EQ(s.rounding, 0);
    EXPECT_FALSE(s.toText().contains(QStringLiteral("rounding")));

    // An empty order is idle but keeps the language and currency.
    s = buildDisplaySnapshot(
        {}, QStringLiteral("UZS"), QStringLiteral("uz"), std::nullopt, {}, true);
    // An order without lines is what makes the snapshot idle.
    EXPECT_EQ(s.phase, CustomerDisplayPhase::idle);
    EXPECT_EQ(s.locale, QStringLiteral("uz"));
    EXPECT_EQ(s.currency, QStringLiteral("UZS"));
}

TEST(CustomerDisplaySnapshot, ReadingDefaultsAndFaults)
{
    // A phase name that is not known does not throw: the snapshot read equals the idle one.
    auto s = CustomerDisplaySnapshot::fromText(QStringLiteral(R"({"phase":"dancing"})"));
    EXPECT_EQ(s, CustomerDisplaySnapshot::idle());
    s = CustomerDisplaySnapshot::fromText(
        QStringLiteral(R"({"phase":"thanks","payment":"x","change":12.9,"locale":null})"));
    // Three faults are tolerated here: a payment that is not an object is dropped, 12.9 is cut to
    // 12, and a null locale falls back to ru.
    EXPECT_EQ(s.phase, CustomerDisplayPhase::thanks);
    EXPECT_FALSE(s.payment);
    EXPECT_EQ(s.change, 12);
    EXPECT_EQ(s.locale, QStringLiteral("ru"));

    // Unlike the cases above, these are refused: a list at the top, a text for a number, a number
    // for a text, and a list item with a wrong title or of the wrong kind.
    for (const char *bad : {R"([])",
                            R"({"total":"12"})",
                            R"({"currency":5})",
                            R"({"lines":[{"title":3}]})",
                            R"({"lines":[1]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CustomerDisplaySnapshot::fromText(QString::fromUtf8(bad)), JsonTypeError);
    }
    // Broken JSON raises a different error from well-formed JSON of the wrong shape.
    EXPECT_THROW(CustomerDisplaySnapshot::fromText(QStringLiteral("{")), JsonFormatError);
}

TEST(CustomerDisplayLook, BrokenLogoRasterDropsOnlyTheLogo)
{
    // Eight by two pixels at one bit each take two bytes, one for a row. The length is passed
    // explicitly, so the array's size does not hang on finding a terminator.
    const LogoRaster logo{8, 2, QByteArray("\xF0\x0F", 2)};
    const auto text = json::toText(
        buildLookJson(QStringLiteral("Café"), std::nullopt, logo, {QStringLiteral("/a.png")}));
    auto look = CustomerDisplayLook::fromText(text);
    EXPECT_EQ(look.venueName, QStringLiteral("Café"));
    EXPECT_EQ(look.logoImage, logo);

    // In order: data that is not base64, a width given as text, no data at all, and a size of 800
    // by 900 that would need 90000 bytes where two are given. The text 8A8= is the same two bytes
    // as the logo above, so in those rows the data itself is readable.
    for (const char *raster : {R"({"width":8,"height":2,"data":"!!"})",
                               R"({"width":"8","height":2,"data":"8A8="})",
                               R"({"width":8,"height":2})",
                               R"({"width":800,"height":900,"data":"8A8="})"}) {
        SCOPED_TRACE(raster);
        look = CustomerDisplayLook::fromText(
            QStringLiteral(R"({"venueName":"V","promoPaths":["p"],"logoRaster":)")
            + QString::fromUtf8(raster) + QLatin1Char('}'));
        EXPECT_EQ(look.venueName, QStringLiteral("V"));
        EXPECT_EQ(look.promoPaths, QStringList{QStringLiteral("p")});
        EXPECT_FALSE(look.logoImage);
    }
    // The tolerance ends at the logo: a venue name of the wrong type fails the whole look.
    EXPECT_THROW(CustomerDisplayLook::fromText(QStringLiteral(R"({"venueName":1})")),
                 JsonTypeError);
}

namespace {
// Starts the controller with the display switched on. The settings are saved before start(), which
// has to find them stored, and any earlier instance is dropped first. The destructor's body runs
// before the plugins member is destroyed, so the controller goes while its plugins still exist.
struct ControllerFixture
{
    test::FakePlugins plugins;
    ControllerFixture()
    {
        CustomerDisplaySettings on;
        on.enabled = true;
        on.save(plugins.preferences);
        CustomerDisplay::resetInstance();
        test::await(CustomerDisplay::instance().start());
    }
    ~ControllerFixture() { CustomerDisplay::resetInstance(); }
    CustomerDisplay &cd() { return CustomerDisplay::instance(); }
    // Shows the sample order with no payment in progress, which puts the controller in the
    // building phase.
    void ringUp() { cd().showOrder(sampleOrder(), {}, std::nullopt, QStringLiteral("ru"), false); }
};
} // namespace

TEST(CustomerDisplayController, ThanksReturnsToIdleAfterItsInterval)
{
    ControllerFixture f;
    f.cd().setThanksInterval(std::chrono::milliseconds(30));
    f.cd().showThanks(8000, QStringLiteral("UZS"), QStringLiteral("en"));
    f.cd().showIdle(); // the till clears its order right after
    // The thank-you screen outlasts showIdle(); what ends it here is its timer or, further down, a
    // new order.
    EXPECT_EQ(f.cd().snapshotToShow().phase, CustomerDisplayPhase::thanks);
    EXPECT_EQ(f.cd().snapshotToShow().change, 8000);
    // The limit is far above the 30 ms interval, so a slow machine does not fail the test, while a
    // quick one goes on as soon as the phase changes.
    EXPECT_TRUE(
        test::waitUntil([&] { return f.cd().snapshotToShow().phase == CustomerDisplayPhase::idle; },
                        std::chrono::seconds(5)));

    // The next order drops a kept thank-you screen at once.
    f.cd().setThanksInterval(std::chrono::seconds(8));
    // With eight seconds on the timer, the switch to the order right below cannot come from the
    // interval running out.
    f.cd().showThanks(100, {}, QStringLiteral("ru"));
    f.ringUp();
    EXPECT_EQ(f.cd().snapshotToShow().phase, CustomerDisplayPhase::building);
    f.cd().showIdle();
    // Idle shows at once this time, because the order ended the thank-you screen for good and did
    // not merely cover it.
    EXPECT_EQ(f.cd().snapshotToShow().phase, CustomerDisplayPhase::idle);
}

TEST(CustomerDisplayController, LockScreensShowIdleUntilTheLastCloses)
{
    ControllerFixture f;
    f.ringUp();
    f.cd().lockScreenShown();
    f.cd().lockScreenShown();
    f.cd().lockScreenHidden();
    // Two shown and one hidden leave a depth of 1, so the order stays covered.
    EXPECT_EQ(f.cd().snapshotToShow().phase, CustomerDisplayPhase::idle);
    f.cd().lockScreenHidden();
    f.cd().lockScreenHidden(); // an extra close never goes below zero
    EXPECT_EQ(f.cd().lockDepth(), 0);
    // The order was kept while covered and comes back without being shown again.
    EXPECT_EQ(f.cd().snapshotToShow().phase, CustomerDisplayPhase::building);
}

TEST(CustomerDisplayController, PlacementOnTheChosenMonitor)
{
    ControllerFixture f;
    // A reference into the fake, so monitors added or removed below are seen by the next placement
    // call.
    auto &list = f.plugins.displayInfo->list;
    auto placement = [&] {
        return f.cd().currentPlacement();
    };
    // One monitor: a normal window.
    EXPECT_EQ(json::boolOr(*placement(), "fullScreen", true), false);
    // Two monitors, none chosen: the first non-primary, full screen.
    list.append({QStringLiteral("side"), QRect(1920, 0, 1440, 900), false});
    // The left edge of the second monitor, which starts where a 1920 wide first one ends.
    EXPECT_EQ(json::requiredInt(*placement(), "x"), 1920);
    EXPECT_TRUE(json::boolOr(*placement(), "fullScreen", false));
    // The primary chosen: a normal window there.
    auto s = f.cd().settings();
    // An explicit choice wins over the preference for a monitor that is not primary.
    s.displayId = QStringLiteral("main");
    test::await(f.cd().update(s));
    EXPECT_EQ(json::requiredInt(*placement(), "x"), 0);
    EXPECT_FALSE(json::boolOr(*placement(), "fullScreen", true));
    list.clear();
    // With no monitor left there is no placement at all, which the caller has to expect.
    EXPECT_FALSE(placement());
}

TEST(CustomerDisplaySettings, StoredTextUnreadableGivesDefaults)
{
    test::FakePlugins plugins;
    // Well-formed JSON with a number where a boolean belongs: loading neither throws nor keeps
    // part of the text, but gives the defaults.
    plugins.preferences->setString(QStringLiteral("tovu.customerDisplay"),
                                   QStringLiteral("{\"enabled\":1}"));
    EXPECT_EQ(CustomerDisplaySettings::load(plugins.preferences), CustomerDisplaySettings{});
    CustomerDisplaySettings s;
    s.enabled = true;
    s.language = QStringLiteral("uz");
    s.qrPaths.insert(QStringLiteral("payme"), QStringLiteral("/q.png"));
    s.save(plugins.preferences);
    EXPECT_EQ(CustomerDisplaySettings::load(plugins.preferences), s);
    // Unset optional values are written as null and empty collections stay in the text, so the
    // stored form lists its members whatever is set.
    EXPECT_EQ(
        json::toText(s.toJson()).toStdString(),
        R"({"enabled":true,"displayId":null,"language":"uz","logoPath":null,"promoPaths":[],"qrPaths":{"payme":"/q.png"}})");
}

namespace {

// Puts a fake window facility in place but, unlike the controller fixture, does not call start().
// A test can so arrange windows that are already open before the controller first looks.
struct WindowsFixture
{
    test::FakePlugins plugins;
    test::FakeMultiWindow *multi = nullptr;
    WindowsFixture()
    {
        auto fake = std::make_unique<test::FakeMultiWindow>();
        // The registry takes ownership in the next line; this pointer lets tests look into the
        // fake afterwards.
        multi = fake.get();
        plugins.registry.registerPlugin(std::move(fake));
        CustomerDisplaySettings on;
        on.enabled = true;
        on.save(plugins.preferences);
        CustomerDisplay::resetInstance();
    }
    ~WindowsFixture() { CustomerDisplay::resetInstance(); }
    CustomerDisplay &cd() { return CustomerDisplay::instance(); }
};

// The launch argument that marks a window as a customer window. It is separate from the window's
// id, which may be anything.
const QString Role = QString::fromLatin1(CustomerDisplay::WindowArgument);

} // namespace

TEST(CustomerDisplayWindows, TheFirstCustomerWindowIsKeptAndEveryOtherClosed)
{
    WindowsFixture f;
    // One window of another role and two customer windows, none of them under the controller's
    // usual id, so they can be recognised by their argument alone.
    f.multi->open = {WindowEntry{QStringLiteral("board"), {QStringLiteral("tovu.pickup_board")}},
                     WindowEntry{QStringLiteral("cd-old"), {Role}},
                     WindowEntry{QStringLiteral("cd-dup"), {Role}}};
    test::await(f.cd().start());
    // The first match in the list is adopted under the id it already has.
    EXPECT_EQ(f.cd().windowId(), QStringLiteral("cd-old"));
    EXPECT_TRUE(f.cd().hasWindow());
    EXPECT_EQ(f.multi->closed, QStringList{QStringLiteral("cd-dup")});
    EXPECT_TRUE(f.multi->created.isEmpty()); // the existing window serves; no new one
    EXPECT_TRUE(f.multi->isWindowOpen(QStringLiteral("board")));

    // A duplicate that turns up later is closed as soon as the facility reports it.
    f.multi->createWindow(QStringLiteral("cd-late"), {Role});
    EXPECT_EQ(f.multi->closed.last(), QStringLiteral("cd-late"));
    EXPECT_EQ(f.cd().windowId(), QStringLiteral("cd-old"));
}

TEST(CustomerDisplayWindows, AWindowClosedFromOutsideIsForgottenAndCanBeOpenedAgain)
{
    WindowsFixture f;
    test::await(f.cd().start());
    // With no customer window open, start() creates one under the fixed id.
    ASSERT_EQ(f.multi->created, QStringList{QString::fromLatin1(CustomerDisplay::WindowId)});
    ASSERT_TRUE(f.cd().hasWindow());
    int changes = 0;
    QObject::connect(&f.cd(), &CustomerDisplay::changed, [&] { ++changes; });
    // Ends the window through the facility and not through the controller, as when someone closes
    // it by hand.
    f.multi->endWindow(QString::fromLatin1(CustomerDisplay::WindowId));
    EXPECT_FALSE(f.cd().windowId().has_value());
    EXPECT_FALSE(f.cd().hasWindow());
    // One signal for the loss, so listeners are told once and not for each field that changes.
    EXPECT_EQ(changes, 1);
    test::await(f.cd().open());
    EXPECT_TRUE(f.cd().hasWindow());
    // The list keeps both creations, the one by start() and the one by open(); the fixed id is
    // free again after the first window ended.
    EXPECT_EQ(f.multi->created.size(), 2);
}

TEST(CustomerDisplayImages, StoredCopiesLandInTheFolderUnderATypedName)
{
    test::FakePlugins plugins;
    struct Case
    {
        const char *name;
        const char *suffix;
    };
    QStringList paths;
    // The ending is lowered, taken from after the last dot, and .png when there is none or nothing
    // follows the dot. In the last row /x follows the last dot: the slash must not reach the path,
    // and the copy must still land in the folder.
    for (const Case &c : {Case{"Promo.JPG", ".jpg"},
                          Case{"logo", ".png"},
                          Case{"menu.board.webp", ".webp"},
                          Case{"trailing.", ".png"},
                          Case{"a.b/../../x", ".x"}}) {
        // The content differs by name, so a copy that overwrote another would show when read back.
        const QByteArray bytes = QByteArray("picture of ") + c.name;
        const QString path = CustomerDisplay::storeImage(bytes, QString::fromUtf8(c.name));
        EXPECT_TRUE(path.endsWith(QLatin1String(c.suffix))) << c.name << " " << path.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), CustomerDisplay::imageFolder()) << c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(f.readAll(), bytes) << c.name;
        paths.append(path);
    }
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 5); // each copy has a name of its own

    // Deleting: a stored copy goes; nothing, a missing file or a file elsewhere is left be.
    const QString outside = test::testRoot() + QStringLiteral("/mine.png");
    // Creates an empty file; the temporary closes it at the end of the statement.
    QFile(outside).open(QIODevice::WriteOnly);
    // The last path begins with the folder's own path but climbs out through the two dots, so a
    // comparison of the beginning alone would take it for a stored copy.
    for (const std::optional<QString> &p :
         {std::optional<QString>(),
          std::optional<QString>(CustomerDisplay::imageFolder() + QStringLiteral("/gone.png")),
          std::optional<QString>(outside),
          std::optional<QString>(CustomerDisplay::imageFolder() + QStringLiteral("/../mine.png"))})
        CustomerDisplay::deleteImage(p);
    EXPECT_TRUE(QFileInfo::exists(outside));
    CustomerDisplay::deleteImage(paths.first());
    EXPECT_FALSE(QFileInfo::exists(paths.first()));
    // Deleting one copy leaves the others in place.
    EXPECT_TRUE(QFileInfo::exists(paths.last()));
}
