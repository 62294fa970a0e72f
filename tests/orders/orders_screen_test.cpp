// The shift orders screen as a person sees it: the first open without a server, the Orders tab
// wide and narrow, the order dialog, the deliveries, a language switch on the built screen, and
// rows of the wrong kinds. Renders in Russian and Arabic go to build/test-artifacts.

#include "orders/orders_fixture.h"

#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/orders_l10n.h"
#include "kit_bar_button.h"
#include "kit_widgets.h"
#include "pixels.h"
#include "sale_quantity.h"
#include "screen_host.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace tovu;
using namespace tovu::test;

namespace {

QString q(const char *s)
{
    return QString::fromUtf8(s);
}

// Every text shown in labels and on buttons below `root`.
QStringList shownTexts(const QWidget *root)
{
    // The texts come out grouped by the kind of widget and not in the order seen on screen, so the
    // tests ask whether the list contains a text and don't rely on positions.
    QStringList out;
    // A missing widget gives an empty list, so the test fails on an absent text instead of
    // crashing.
    if (!root)
        return out;
    // isVisibleTo() asks whether the label would show if `root` itself did. A tab's content can
    // thus be read while its tab is not the current one, and labels hidden inside it are still
    // left out.
    for (const QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root))
            out.append(l->text());
    for (const KitText *t : root->findChildren<KitText *>())
        if (t->isVisibleTo(root))
            out.append(t->text());
    for (const KitButton *b : root->findChildren<KitButton *>())
        if (b->isVisibleTo(root))
            out.append(b->label());
    for (const BarButton *b : root->findChildren<BarButton *>())
        if (b->isVisibleTo(root))
            out.append(b->label());
    return out;
}

// Puts a real OrdersScreen into a window. A test first sets the server's answers and the stored
// rows, then calls open(), which waits for loading to end, and after that reads widgets and
// pixels. The raw `screen` pointer belongs to the latest host, so it must be read again after
// another open().
class OrdersScreenTest : public OrdersFixture
{
protected:
    // Four orders whose creation times are counted back from the fixture's clock, so their timing
    // does not depend on the day of the run. The first owes 5500000 less 500000, the 5000000 that
    // the tests look for. The last has a status the till does not know and a delivery without an
    // address.
    std::string sample() const
    {
        // The minutes count backwards, so ago(6) is six minutes before the fixture's clock.
        const auto ago = [this](int minutes) {
            return clock.addSecs(-minutes * 60).toString(Qt::ISODateWithMs).toStdString();
        };
        return R"([
 {"id":"o-1","number":101,"tableId":"t-1","tableName":"1","status":"in_progress","createdAt":")"
               + ago(6) + R"(","total":5500000,"prepaid":500000,"waiterName":"Aziz",
  "items":[{"quantity":2,"name":{"ru":"Плов","en":"Plov","ar":"بلوف"},"cookTimeMinutes":15},
           {"quantity":0.35,"weightUnit":"kg","name":"Мёд"}]},
 {"id":"o-2","number":102,"status":"ready","paidAt":")"
               + ago(3) + R"(","createdAt":")" + ago(14) + R"(","total":4800000,
  "items":[{"quantity":1,"name":"Латте","cookTimeMinutes":4}]},
 {"id":"o-3","number":103,"tableName":"4","status":"new","priority":true,"heldCourse":2,
  "createdAt":")"
               + ago(20)
               + R"(","total":6500000,"items":[{"quantity":1,"name":"Лагман","cookTimeMinutes":12}]},
 {"id":"o-4","number":104,"delivery":{},"status":"served_late","createdAt":")"
               + ago(40)
               + R"(","total":900000,"items":[{"quantity":1,"portion":0.5,"name":"Самса","cookTimeMinutes":10}]}
])";
    }
    // Two of the three are not delivered yet, so the tab counts 2 while the list has three cards.
    // The last one is delivered and paid, the state in which no button is left.
    static constexpr std::string_view Deliveries = R"([
 {"id":"d-1","number":201,"deliveryStatus":"new","total":8100000,"prepaid":1000000,
  "address":"ул. Навои, 12","customerName":"Бекзод","phone":"+998 90 123 45 67",
  "items":[{"name":"Плов"},{"quantity":2,"name":"Лимонад"}]},
 {"id":"d-2","number":202,"deliveryStatus":"on_the_way","paidAt":"x","total":3500000,
  "courierName":"Мадина","address":"пр. Амира Темура, 40"},
 {"id":"d-3","number":203,"deliveryStatus":"delivered","paidAt":"x","total":1200000}])";

    // The store holds the sample; the server answers the same, so the lists are live.
    void holdSample()
    {
        // The shapes differ between the two sides. The server's orders come inside an "orders"
        // object and its deliveries as a bare array, while the store is given the orders bare and
        // the deliveries inside an object.
        activeAnswer = "{\"orders\":" + sample() + "}";
        deliveriesAnswer = std::string(Deliveries);
        hold(sample(), Feed, std::string(R"({"deliveries":)") + std::string(Deliveries) + "}");
    }

    OrdersScreen *open(const char *language, QSize size = QSize(1280, 800), int tab = 0)
    {
        ScreenHost::Options options;
        options.language = q(language);
        options.size = size;
        options.direction = layoutDirectionFor(options.language);
        // The assignment destroys the host of the previous call, so pointers to widgets taken from
        // it are no longer usable.
        host = std::make_unique<ScreenHost>(options);
        // As the program's root view does: amounts follow the shown language (Arabic marks them
        // left to right).
        const QString code = options.language;
        // The function stays installed after open() returns, so it holds its own copy of the
        // language. It is shared by the whole program, which is why TearDown() has to take it out
        // again.
        setFormattingLanguageSource([code] { return code; });
        screen = new OrdersScreen(TovuApi(Loc), cashier(), tab, prompts, dialogs);
        // Set before the screen is shown, so the first build already counts cook times from the
        // fixture's clock and not from the real one.
        screen->state().setClock([this] { return clock.toLocalTime(); });
        host->show(screen);
        loaded();
        return screen;
    }

    // Returns nothing because the ASSERT macros need a void function. A fatal failure leaves this
    // function but not its caller; a test that must stop as well wraps the call in
    // ASSERT_NO_FATAL_FAILURE, as the first one below does.
    void loaded()
    {
        ASSERT_TRUE(test::waitUntil([this] { return !screen->state().loading(); },
                                    std::chrono::seconds(10)));
        // Builds the widgets from the loaded state at once, then lets the waiting layout and paint
        // events run. Without this a test could measure widgets that have no final size yet.
        screen->rebuild();
        QApplication::processEvents();
    }

    // Saves the picture before anything is checked, so a failed pixel check leaves a file to look
    // at. The image covers the whole window, so areas passed to pixelsNear() must be in window
    // coordinates.
    QImage grab(const QString &name) const
    {
        QApplication::processEvents();
        QImage image = host->window()->grab().toImage();
        image.save(artifactsDir() + QStringLiteral("/") + name + QStringLiteral(".png"));
        return image;
    }

    void TearDown() override
    {
        // The language source goes first, so that later tests don't format money in this test's
        // language. The host goes before the fixture's own teardown, because its screen was built
        // on the fixture's prompts and reads its clock.
        setFormattingLanguageSource({});
        host.reset();
        OrdersFixture::TearDown();
    }

    std::unique_ptr<ScreenHost> host;
    OrdersScreen *screen = nullptr;
};

} // namespace

TEST_F(OrdersScreenTest, FirstOpenWithoutServerOrCacheShowsTheSpinnerThenTheNotice)
{
    // Points the client at an address where nothing should answer, so the load ends with the
    // notice about the connection.
    setApiBase(closedLoopbackBase());
    hold("[]");
    ScreenHost::Options options;
    options.language = q("en");
    // Done by hand and not through open(), which waits until loading has ended: the spinner has to
    // be looked for before that.
    host = std::make_unique<ScreenHost>(options);
    screen = new OrdersScreen(TovuApi(Loc), cashier(), 0, prompts, dialogs);
    host->show(screen);
    const OrdersL &t = ordersL(q("en"));
    // Loading may already be over when this line runs, so the spinner is checked only while it
    // still goes on. A fixed expectation would fail from time to time.
    if (screen->state().loading()) {
        EXPECT_TRUE(screen->tabContent(0)->findChild<KitSpinner *>(q("ordersSpinner")));
        EXPECT_FALSE(shownTexts(screen->tabContent(0)).contains(t.noActiveOrders));
    }
    ASSERT_NO_FATAL_FAILURE(loaded());
    EXPECT_EQ(screen->tabLabels().first(), t.ordersTab); // no count: not known yet
    const QStringList texts = shownTexts(screen->tabContent(0));
    EXPECT_TRUE(texts.contains(t.activeOrders));
    EXPECT_TRUE(texts.contains(t.noConnectionListsOnline));
    // A list that could not be read must not be reported as empty: the cashier would take it that
    // there is nothing to serve.
    EXPECT_FALSE(texts.contains(t.noActiveOrders));
    EXPECT_FALSE(screen->tabContent(0)->findChild<KitSpinner *>());
    EXPECT_FALSE(screen->ordersTable());
    // The other tabs end with the same notice.
    screen->setCurrentTab(1);
    EXPECT_TRUE(shownTexts(screen->tabContent(1)).contains(t.noConnectionListsOnline));
}

// Arabic is here for the right-to-left layout, and Russian for the left-to-right one. The same
// window is first wide and then narrowed, so the change of layout on a built screen is covered
// too.
TEST_F(OrdersScreenTest, OrdersTabRendersWideAndNarrowInRussianAndArabic)
{
    holdSample();
    for (const char *language : {"ru", "ar"}) {
        SCOPED_TRACE(language);
        open(language);
        const OrdersL &t = ordersL(q(language));
        // The orders tab counts all four orders. The deliveries tab counts 2 of 3, because a
        // delivered one is no longer open.
        EXPECT_EQ(screen->tabLabels()[0], t.ordersTab + q(" · 4"));
        EXPECT_EQ(screen->tabLabels()[1], t.deliveriesTab + q(" · 2"));
        OrdersTableView *table = screen->ordersTable();
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->wide());
        ASSERT_EQ(table->rows().size(), 4);
        // The expected text passes through noBreak(), since the row keeps the digit groups of its
        // due together. The sum is 5500000 less the 500000 prepaid.
        EXPECT_EQ(table->rows()[0].dueOrPaid,
                  fmt(t.dueAmount, {{q("amount"), noBreak(formatMoney(5000000))}}));
        EXPECT_EQ(table->rows()[1].dueOrPaid, t.paid);
        EXPECT_EQ(table->rows()[3].where, t.statusDelivery);
        EXPECT_EQ(table->rows()[3].status.label, q("served_late"));
        EXPECT_TRUE(shownTexts(screen->tabContent(0)).contains(t.activeOrders));
        // The whole table is on screen, not clipped by the tab.
        EXPECT_GE(table->height(), table->heightForWidth(table->width()));

        QImage image = grab(QStringLiteral("orders_tab_wide_") + q(language));
        // Moves the table's corner into window coordinates to match the grabbed image.
        const QRect tableArea(table->mapTo(host->window(), QPoint(0, 0)), table->size());
        // These checks ask for a minimum number of pixels near a colour. Small differences in
        // fonts and smoothing pass, while a part that was not painted at all fails.
        EXPECT_GT(pixelsNear(image, orders_color::Panel, 4, tableArea), 20000);
        EXPECT_GT(pixelsNear(image, orders_color::Yellow, 40, tableArea), 150); // due, priority
        EXPECT_GT(pixelsNear(image, orders_color::Green, 40, tableArea), 40);   // ready, paid
        EXPECT_GT(pixelsNear(image, 0xFFFFFFFF, 60, tableArea), 300);           // numbers, totals

        host->window()->resize(560, 900);
        QApplication::processEvents();
        // The table is asked for again after the resize, so the checks don't depend on the old
        // widget being kept.
        table = screen->ordersTable();
        ASSERT_TRUE(table);
        EXPECT_FALSE(table->wide());
        image = grab(QStringLiteral("orders_tab_narrow_") + q(language));
        const QRect narrowArea(table->mapTo(host->window(), QPoint(0, 0)), table->size());
        EXPECT_GT(pixelsNear(image, orders_color::Yellow, 40, narrowArea), 150);
        EXPECT_GT(pixelsNear(image, 0xFFFFFFFF, 60, narrowArea), 300);
        // Row 3 is the last of the four. Its lower edge must lie inside the table, or the narrow
        // layout would cut it off.
        EXPECT_EQ(table->rowRect(3).bottom() < table->height(), true);
    }
}

TEST_F(OrdersScreenTest, TheOrderDialogShowsItsPillsItemsMoneyAndButtons)
{
    holdSample();
    for (const char *language : {"ru", "ar"}) {
        SCOPED_TRACE(language);
        open(language);
        // The dialog of the real prompts: opened by a tap on the first row.
        auto *real = new OrdersScreen(TovuApi(Loc), cashier(), 0);
        // The screen that open() made uses the fixture's prompts. This second one is created
        // without them, so a tap brings up the real dialog. It needs the fixture's clock set
        // again, because the clock belongs to each screen's own state.
        real->state().setClock([this] { return clock.toLocalTime(); });
        host->show(real);
        ASSERT_TRUE(
            test::waitUntil([&] { return !real->state().loading(); }, std::chrono::seconds(10)));
        real->rebuild();
        QApplication::processEvents();
        OrdersTableView *table = real->ordersTable();
        ASSERT_TRUE(table);
        // The table is a single widget that reports where its rows are, so the tap goes to the
        // middle of row 0. That is the order being cooked with 5000000 still to pay.
        QTest::mouseClick(table, Qt::LeftButton, {}, table->rowRect(0).center());
        // The dialog opens through the event loop, so the test waits until the navigator counts
        // one modal.
        ASSERT_TRUE(test::waitUntil([&] { return host->navigator()->modalCount() == 1; },
                                    std::chrono::seconds(5)));
        QApplication::processEvents();
        const OrdersL &t = ordersL(q(language));
        QWidget *dialog = host->inModal<QWidget>(q("orderDialog"));
        ASSERT_TRUE(dialog);
        const QStringList texts = shownTexts(dialog);
        for (const QString &expected : {t.addToOrder,
                                        t.prepayment,
                                        t.closeTableBill,
                                        t.close,
                                        t.unpaidPayFirst,
                                        t.unpaid,
                                        t.statusCooking})
            EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
        // The order is not paid, so the dialog tells to take the payment first and does not offer
        // to hand the order out.
        EXPECT_FALSE(texts.contains(t.handOutOrder));
        // The dialog writes its amounts without noBreak(), unlike the rows of the table, so the
        // expected texts leave it out as well.
        EXPECT_TRUE(texts.contains(fmt(t.prepaidAmount, {{q("amount"), formatMoney(500000)}})));
        EXPECT_TRUE(texts.contains(fmt(t.dueAmount, {{q("amount"), formatMoney(5000000)}})));
        // The unit is translated, while this name is a plain string in the row and stays the same
        // in both languages.
        EXPECT_TRUE(
            texts.contains(q("0,350 ") + unitLabel(q("kg"), generalL(q(language))) + q(" Мёд")));
        const QImage image = grab(QStringLiteral("orders_dialog_") + q(language));
        const QRect area(dialog->mapTo(host->window(), QPoint(0, 0)), dialog->size());
        EXPECT_GT(pixelsNear(image, orders_color::Button, 12, area), 3000); // the blue button
        EXPECT_GT(pixelsNear(image, orders_color::Yellow, 40, area), 100);  // unpaid, due
        // Closes the dialog, so the next language does not replace the host while a modal is still
        // open on it.
        host->navigator()->pop();
        QApplication::processEvents();
    }
}

TEST_F(OrdersScreenTest, DeliveriesTabRendersItsCards)
{
    holdSample();
    for (const char *language : {"ru", "ar"}) {
        SCOPED_TRACE(language);
        open(language, QSize(1280, 800), OrdersScreenState::deliveriesTab);
        const OrdersL &t = ordersL(q(language));
        const QList<OrdersCardView *> cards = screen->cards(1);
        // Delivered ones keep their card, so there are three cards although the tab's label counts
        // two.
        ASSERT_EQ(cards.size(), 3);
        const QStringList first = shownTexts(cards[0]);
        for (const QString &expected : {t.waitingForCourier, t.unpaid, t.handToCourier, t.pay})
            EXPECT_TRUE(first.contains(expected)) << expected.toStdString();
        EXPECT_TRUE(
            first.contains(fmt(t.prepaidAmount, {{q("amount"), noBreak(formatMoney(1000000))}})));
        EXPECT_TRUE(shownTexts(cards[1]).contains(t.markDelivered));
        EXPECT_TRUE(
            cards[1]->card().detail.contains(fmt(t.courierName, {{q("name"), q("Мадина")}})));
        // Delivered and paid, so nothing is left to do and the card has no buttons.
        EXPECT_TRUE(cards[2]->buttons().isEmpty());
        const QImage image = grab(QStringLiteral("orders_deliveries_") + q(language));
        const QRect area(cards[0]->mapTo(host->window(), QPoint(0, 0)), cards[0]->size());
        EXPECT_GT(pixelsNear(image, orders_color::Yellow, 30, area), 200);  // frame and pills
        EXPECT_GT(pixelsNear(image, orders_color::Button, 12, area), 2000); // "Pay"
        const QRect second(cards[1]->mapTo(host->window(), QPoint(0, 0)), cards[1]->size());
        EXPECT_GT(pixelsNear(image, orders_color::Blue, 30, second), 200);
    }
}

// Checks the built screen: after the switch no rebuild is called, so each text has to be read
// again by the widgets themselves.
TEST_F(OrdersScreenTest, ALanguageSwitchRereadsEveryText)
{
    holdSample();
    open("en");
    const OrdersL &en = ordersL(q("en"));
    // The tab labels and the texts of the rows are taken from the screen and the table directly,
    // since shownTexts() looks only at labels and buttons.
    const auto everything = [this] {
        QStringList texts = shownTexts(screen);
        texts += screen->tabLabels();
        for (const OrderRow &r : screen->ordersTable()->rows())
            texts << r.status.label << r.dueOrPaid << r.items;
        return texts;
    };
    const QStringList before = everything();
    for (const QString &expected :
         {en.shiftOrders, en.activeOrders, en.statusCooking, en.paid, generalL(q("en")).back})
        EXPECT_TRUE(before.contains(expected)) << expected.toStdString();
    EXPECT_TRUE(before.contains(q("2× Plov, 0,350 kg Мёд")));
    host->setLanguage(q("ru"));
    QApplication::processEvents();
    const OrdersL &ru = ordersL(q("ru"));
    const QStringList after = everything();
    for (const QString &expected :
         {ru.shiftOrders, ru.activeOrders, ru.statusCooking, ru.paid, generalL(q("ru")).back})
        EXPECT_TRUE(after.contains(expected)) << expected.toStdString();
    // The dish has a Russian name and the unit is translated, so both change. "Мёд" is a plain
    // string and stays as it was.
    EXPECT_TRUE(after.contains(q("2× Плов, 0,350 кг Мёд")));
    // The new texts being there is not enough: an old one left beside them would pass the check
    // above. The tab label is listed with its count, since that is how it is shown.
    const QStringList gone{en.shiftOrders,
                           en.activeOrders,
                           en.statusCooking,
                           en.paid,
                           en.ordersTab + q(" · 4"),
                           generalL(q("en")).back};
    for (const QString &old : gone)
        EXPECT_FALSE(after.contains(old)) << old.toStdString();
}

TEST_F(OrdersScreenTest, RowsOfTheWrongKindsShowWhatTheyCan)
{
    // Fields of the wrong kind fall back one by one and the row itself is kept. A text total
    // counts as 0 and a numeric status shows as "7". In the second order the bare 3 is skipped,
    // and the item after it has an unreadable quantity, which counts as 1, and the name 7: "1× 7".
    const std::string odd = R"([
 {"id":5,"number":"A-7","status":7,"total":"lots","items":"none","createdAt":12,"priority":"yes"},
 {"id":"o-2","number":2.5,"tableName":{"ru":"Терраса"},"items":[3,{"quantity":"x","name":7}],
  "total":1e300,"warningThresholdPercent":"high"},
 {"id":"o-3"}])";
    activeAnswer = "{\"orders\":" + odd + "}";
    deliveriesAnswer = R"([{"id":"d","number":null,"deliveryStatus":5,"items":[1,{"quantity":1}],
        "total":"x","at":7,"courierName":{"ru":"Бобур"}},{"id":"d2"}])";
    hold(odd);
    open("en");
    OrdersTableView *table = screen->ordersTable();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows().size(), 3);
    EXPECT_EQ(table->rows()[0].number, q("№ A-7"));
    EXPECT_EQ(table->rows()[0].status.label, q("7"));
    EXPECT_EQ(table->rows()[0].total, q("0 UZS"));
    // The name has no English text, so the Russian one is shown rather than nothing.
    EXPECT_EQ(table->rows()[1].where, q("Терраса"));
    EXPECT_EQ(table->rows()[1].number, q("№ 2.5"));
    EXPECT_EQ(table->rows()[1].items, q("1× 7"));
    EXPECT_EQ(table->rows()[2].where, generalL(q("en")).noTable);
    const QImage image = grab(QStringLiteral("orders_tab_odd_rows"));
    // Without an area the whole picture is searched. The check shows that the odd rows were
    // painted and did not leave the tab blank.
    EXPECT_GT(pixelsNear(image, 0xFFFFFFFF, 60), 300);

    screen->setCurrentTab(1);
    const QList<OrdersCardView *> cards = screen->cards(1);
    // The second delivery has nothing but an id and still gets its card.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->card().title, q("№ "));
    EXPECT_TRUE(cards[0]->card().detail.contains(q("Courier: Бобур")));
}

TEST_F(OrdersScreenTest, OutboxSectionsUnpaidChecksBanquetsAndTheCheckDialogRender)
{
    // One sale that the server refused, written straight to the preferences where the screen looks
    // for it. It has a total and a reason but no kind, so it is treated as a sale.
    prefs().setString(key(Loc, q("rejected")), q(R"([{"clientUuid":"r-1","lines":[],"total":1250000,
                            "_error":"Товар снят с продажи","_rejectedAt":"t"}])"));
    // Two entries wait here, but the status change of an order is not a sale and gets no card.
    // That is why the heading is expected to count 1.
    prefs().setString(key(Loc, q("outbox")),
                      q(R"([{"clientUuid":"s-1","tableId":"t-1","total":900000,
                            "lines":[{"productId":"gone","quantity":2}]},
                           {"_kind":"order_status","clientUuid":"h-1","orderId":"o-9",
                            "status":"completed"}])"));
    // One check can cover several orders: the first has two order ids. The second has no table,
    // which brings the "no table" text that is looked for below.
    unpaidAnswer = R"([{"orderIds":["u-1","u-2"],"number":31,"tableId":"t-2","tableName":"2",
        "openedAt":"2025-03-05T07:10:00Z","total":4400000,
        "items":[{"quantity":2,"name":{"ru":"Плов","ar":"بلوف"}},{"quantity":0.5,"weightUnit":"kg","name":"Мёд"}]},
        {"orderIds":["u-3"],"number":32,"total":900000,"items":[{"name":"Самса"}]}])";
    // The first banquet starts three hours after the fixture's clock and is expected to count as
    // today. The second has an order id, so it shows as already opened.
    const std::string banquets = R"([{"id":"b-1","startsAt":")"
                                 + clock.addSecs(3 * 3600).toString(Qt::ISODateWithMs).toStdString()
                                 + R"(","guestName":"Азиза","tableName":"T1","guests":12,
        "guestPhone":"+998 90 555 11 22","note":"День рождения","prepaid":50000000,
        "preorder":{"lines":[{},{}],"total":28800000}},
        {"id":"b-2","startsAt":"2025-03-04T18:00:00Z","guestName":"Бобур","guests":6,"orderId":"o-7"}])";
    banquetsAnswer = "{\"reservations\":" + banquets + "}";
    // The server takes longer than the client waits for a sale: it stays queued.
    http.route(q("POST"), q("/api/orders"), [](const standin::HttpRequest &) {
        return standin::HttpResponse::json(QByteArrayLiteral("{}"), 201);
    });
    // The delay of 20 seconds is also longer than the 10 seconds loaded() waits. An answer in time
    // would take the sale out of the queue, and its card would be gone before the checks.
    standin::Fault slow;
    slow.delayMs = 20000;
    http.setFault(q("POST"), q("/api/orders"), slow);
    // The store has the same banquets under "banquets" that the server sends under "reservations".
    hold("[]", Feed, "{\"banquets\":" + banquets + "}");
    activeAnswer = R"({"orders":[]})";
    for (const char *language : {"ru", "ar"}) {
        SCOPED_TRACE(language);
        open(language);
        const OrdersL &t = ordersL(q(language));
        const QStringList texts = shownTexts(screen->tabContent(0));
        for (const QString &expected : {t.rejectedByServer,
                                        fmt(t.waitingToUpload, {{q("n"), q("1")}}),
                                        t.salesUploadLater,
                                        t.unpaidNotQueued,
                                        t.unpaidHelp,
                                        t.activeOrders,
                                        q("Товар снят с продажи")})
            EXPECT_TRUE(texts.contains(expected)) << expected.toStdString();
        const QList<OrdersCardView *> cards = screen->cards(0);
        // Refused entries come before queued ones, and the checks below rely on this order. The
        // size is fatal because both cards are then indexed.
        ASSERT_EQ(cards.size(), 2); // one refused, one queued sale; the hand-out is not listed
        // The product "gone" is not in the feed, so its name shows as a question mark and the
        // quantity is kept.
        EXPECT_EQ(cards[1]->card().detail, q("2× ?"));
        // Unpaid checks are rows of their own and not cards, so screen->cards(0) leaves them out
        // and they are found by object name.
        EXPECT_EQ(screen->tabContent(0)->findChildren<QWidget *>(q("unpaidRow")).size(), 2);
        EXPECT_TRUE(texts.contains(generalL(q(language)).noTable));
        QImage image = grab(QStringLiteral("orders_tab_sections_") + q(language));
        const QRect refused(cards[0]->mapTo(host->window(), QPoint(0, 0)), cards[0]->size());
        EXPECT_GT(pixelsNear(image, orders_color::Red, 30, refused), 300);
        EXPECT_GT(pixelsNear(image, orders_color::Button, 12, refused), 1500); // Retry

        // The tab has to be the current one before the picture is taken, since the image holds
        // what the window shows at that moment.
        screen->setCurrentTab(OrdersScreenState::banquetsTab);
        QApplication::processEvents();
        const QList<OrdersCardView *> banquetCards = screen->cards(2);
        ASSERT_EQ(banquetCards.size(), 2);
        const QStringList first = shownTexts(banquetCards[0]);
        EXPECT_TRUE(first.contains(t.today));
        EXPECT_TRUE(first.contains(t.cancelBanquet));
        EXPECT_FALSE(first.contains(t.openOnTill)); // not opened from the till
        EXPECT_TRUE(shownTexts(banquetCards[1]).contains(t.openedOnTill));
        image = grab(QStringLiteral("orders_banquets_") + q(language));
        const QRect today(banquetCards[0]->mapTo(host->window(), QPoint(0, 0)),
                          banquetCards[0]->size());
        EXPECT_GT(pixelsNear(image, orders_color::Blue, 30, today), 300);
        EXPECT_GT(pixelsNear(image, orders_color::Red, 30, today), 200); // Cancel banquet

        // The check dialog of the real prompts, from a tap on the first row.
        auto *real = new OrdersScreen(TovuApi(Loc), cashier(), 0);
        host->show(real);
        ASSERT_TRUE(
            test::waitUntil([&] { return !real->state().loading(); }, std::chrono::seconds(10)));
        real->rebuild();
        QApplication::processEvents();
        // findChild() returns a single match. The test goes on to use it as the first check.
        QWidget *row = real->tabContent(0)->findChild<QWidget *>(q("unpaidRow"));
        ASSERT_TRUE(row);
        // The click is given in the row's own coordinates, so the centre of its own rectangle is
        // right without any mapping.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        ASSERT_TRUE(test::waitUntil([&] { return host->navigator()->modalCount() == 1; },
                                    std::chrono::seconds(5)));
        QApplication::processEvents();
        QWidget *dialog = host->inModal<QWidget>(q("checkDialog"));
        ASSERT_TRUE(dialog);
        const QStringList inDialog = shownTexts(dialog);
        for (const QString &expected : {t.pay, t.cancelOrder, t.close, t.unpaid, t.completed})
            EXPECT_TRUE(inDialog.contains(expected)) << expected.toStdString();
        image = grab(QStringLiteral("orders_check_dialog_") + q(language));
        const QRect area(dialog->mapTo(host->window(), QPoint(0, 0)), dialog->size());
        EXPECT_GT(pixelsNear(image, orders_color::Button, 12, area), 3000);
        // As with the order dialog, the modal is closed before the next language builds a new
        // host.
        host->navigator()->pop();
        QApplication::processEvents();
    }
}
