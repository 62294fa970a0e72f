// A day in the café across program restarts and changes of person, through the program's own
// windows against the in-process stand-in and the loopback printers: a take-away's kitchen
// tickets print once, also after restarts, and the pickup board reads it as the kitchen does
// through a bump, its undo and the bump again; the till's next order after a restart has a number
// of its own; a staff member added in the office signs in with the new PIN; after a lock, another
// person's PIN starts a fresh stack on that person's landing, and Back never reaches the previous
// person's screens.

#include "startup/cafe_day.h"

#include "floor/floor_fixture.h"

#include "kitchen_display_view.h"
#include "office_form.h"
#include "office_list_page.h"
#include "pickup_screen.h"
#include "staff_screen.h"
#include "till_dialogs.h"
#include "till_order_panel.h"

#include "i18n/cabinet_l10n.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

using namespace tovu;
using namespace tovu::test;

namespace {

class CafeDayAcross : public CafeDay
{
protected:
    // Types the PIN and waits for the page a person of that access lands on.
    void signInTo(const char *pin, const char *page)
    {
        ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s)) << "the lock screen";
        typePin(str(pin));
        ASSERT_TRUE(waitUntil([&] { return topIs(page); }, 20s))
            << pin << " lands on " << page << ", not on "
            << (top() ? top()->objectName().toStdString() : std::string("nothing")) << ": "
            << pinStatus().toStdString();
    }

    // Waits until the store has caught up with the server after a start or a sign-in.
    void settled()
    {
        OfflineStore &store = OfflineStore::instance();
        ASSERT_TRUE(waitUntil([&] { return store.online() && !store.replaying(); }, 20s));
        await(store.syncNow());
        ASSERT_TRUE(waitUntil([&] { return store.outbox().empty() && !store.replaying(); }, 20s));
    }

    // The hand-out screen from the office home, loaded.
    PickupScreen *openHandOut()
    {
        openTile(cabinetL(top()).tileOrderHandOut);
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<PickupScreen *>(top()) != nullptr; }, 20s))
            << "Order hand-out opens";
        auto *pickup = qobject_cast<PickupScreen *>(top());
        if (pickup) {
            EXPECT_TRUE(waitUntil([&] { return pickup->state().loaded(); }, 20s));
        }
        return pickup;
    }

    static bool holds(const JsonList &orders, const QString &orderId)
    {
        for (const boost::json::object &o : orders)
            if (json::optionalString(o, "id") == orderId)
                return true;
        return false;
    }

    static bool boardReady(PickupScreen *pickup, const QString &orderId)
    {
        for (const BoardNumber &n : pickup->state().boardEntries())
            if (n.id == orderId)
                return n.ready;
        return false;
    }

    // The hand-out turned into the guests' board: the numbers it paints as cooking and ready.
    void showBoard(PickupScreen *pickup)
    {
        // The screen builds its parts again as orders change: the button is looked up anew.
        const auto button = [pickup] {
            return pickup->findChild<QWidget *>(str("pickupBoardMode"));
        };
        ASSERT_TRUE(waitUntil([&] { return button() && button()->isVisible(); }, 20s));
        QTest::mouseClick(button(), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_TRUE(waitUntil(
            [&] { return pickup->state().boardMode() && pickup->boardView()->isVisible(); }, 20s));
    }
    static QStringList boardCooking(PickupScreen *pickup)
    {
        const auto &cooking = pickup->boardView()->layout().cooking;
        return cooking ? cooking->texts : QStringList();
    }
    static QStringList boardReadyTexts(PickupScreen *pickup)
    {
        return pickup->boardView()->layout().ready.texts;
    }

    QStringList prepStates(const QString &clientUuid)
    {
        QStringList out;
        const boost::json::object order = serverOrder(clientUuid);
        if (const boost::json::value *items = order.if_contains("items"))
            for (const auto &i : items->as_array())
                out << json::optionalString(i.as_object(), "prepStatus").value_or(QString());
        return out;
    }

    bool allReady(const QString &clientUuid)
    {
        const QStringList states = prepStates(clientUuid);
        return !states.isEmpty() && states.contains(str("ready"))
               && !states.contains(str("in_progress")) && !states.contains(str("new"));
    }

    // A tap on the order's card header on the kitchen display; the server has it ready.
    void bump(KdsScreen *kds, const QString &orderId, const QString &clientUuid)
    {
        QRectF header;
        ASSERT_TRUE(waitUntil(
            [&] {
                header = QRectF();
                for (const KdsCardBox &box : kds->board()->boxes())
                    if (kds->state()->cards().value(box.card).orderId == orderId)
                        header = kds->board()->painted(box.header);
                return !header.isEmpty() && kds->board()->isVisible();
            },
            20s));
        QTest::mouseClick(kds->board(), Qt::LeftButton, {}, header.center().toPoint());
        QApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return allReady(clientUuid); }, 20s))
            << "the kitchen's bump reaches the server: "
            << prepStates(clientUuid).join(u',').toStdString();
        ASSERT_TRUE(waitUntil([&] { return kds->state()->card(orderId) == nullptr; }, 20s));
    }

    // "Order N" of the order panel's header: the number the till shows for the order it makes.
    static QString shownOrderName(TillScreen *till)
    {
        auto *panel = qobject_cast<TillOrderPanel *>(till->orderPanel());
        if (!panel)
            return {};
        for (const QString &text : panel->headerTexts())
            if (text.startsWith(QLatin1String("Order ")))
                return text;
        return {};
    }

    // The order's number on the n-th printed receipt ("Заказ N" or "Заказ № N").
    QString printedOrderNumber(int n)
    {
        static const QRegularExpression number(str("Заказ\\s*№?\\s*(\\S+)"));
        for (const QString &line : printedDocuments(receipt).value(n))
            if (const QRegularExpressionMatch m = number.match(line); m.hasMatch())
                return m.captured(1);
        return {};
    }

    // Every page of the stack belongs to the person, or to nobody (the lock screen).
    void expectNothingOf(const QString &userId, const char *when)
    {
        for (QWidget *page : root->navigator()->pages()) {
            SCOPED_TRACE(when);
            if (auto *home = qobject_cast<CabinetScreen *>(page)) {
                EXPECT_NE(home->user().id, userId) << "their office home is still stacked";
            }
            if (auto *till = qobject_cast<TillScreen *>(page)) {
                EXPECT_NE(till->state().user().id, userId) << "their till is still stacked";
            }
            EXPECT_EQ(qobject_cast<TablesScreen *>(page), nullptr) << "their tables are stacked";
        }
    }
};

} // namespace

TEST_F(CafeDayAcross, KitchenTicketsPrintOnceAcrossARestartAndTheBoardFollowsTheKitchen)
{
    // The venue's open orders, as the stand-in of ./run starts with: fired before this device
    // came, nobody touches them today.
    server.seedSampleOrders();
    ASSERT_NO_FATAL_FAILURE(firstStart("3333", "Madina"));
    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr);

    // A take-away of a plov and an espresso: one ticket at the hot kitchen, one at the bar.
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-plov", "cat-food"));
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-espresso", "cat-hot"));
    const std::optional<TillSale> sale = payAtTill(till);
    ASSERT_TRUE(sale);
    ASSERT_TRUE(waitUntil([&] { return !hot.documents().isEmpty(); }, 20s)) << "a hot ticket";
    ASSERT_TRUE(waitUntil([&] { return !bar.documents().isEmpty(); }, 20s)) << "a bar ticket";
    EXPECT_FALSE(
        waitUntil([&] { return hot.documents().size() > 1 || bar.documents().size() > 1; }, 1s));
    EXPECT_EQ(documentsHolding(hot, str("Плов")), 1);
    EXPECT_EQ(hot.documents().size(), 1) << "the hot kitchen's ticket once:\n"
                                         << printedText(hot).toStdString();
    EXPECT_EQ(bar.documents().size(), 1) << "the bar's ticket once:\n"
                                         << printedText(bar).toStdString();
    EXPECT_TRUE(cold.documents().isEmpty()) << printedText(cold).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !serverNumber(sale->clientUuid).isEmpty(); }, 20s));
    const QString orderId
        = json::optionalString(serverOrder(sale->clientUuid), "id").value_or(QString());
    ASSERT_FALSE(orderId.isEmpty());

    // The hand-out reads it being prepared.
    ASSERT_NO_FATAL_FAILURE(leaveTill(till));
    PickupScreen *pickup = openHandOut();
    ASSERT_NE(pickup, nullptr);
    ASSERT_TRUE(waitUntil([&] { return holds(pickup->state().preparing(), orderId); }, 20s))
        << "being prepared";
    EXPECT_FALSE(holds(pickup->state().ready(), orderId));
    EXPECT_FALSE(boardReady(pickup, orderId));
    // The guests' board paints the order's number (padded as its settings ask) among those
    // cooking.
    const boost::json::value serverValue = serverOrder(sale->clientUuid)["number"];
    const QString number = PickupState::board().settings.number(&serverValue);
    ASSERT_NO_FATAL_FAILURE(showBoard(pickup));
    EXPECT_TRUE(waitUntil([&] { return boardCooking(pickup).contains(number); }, 20s))
        << number.toStdString()
        << " cooking on the board: " << boardCooking(pickup).join(u'|').toStdString();
    EXPECT_FALSE(boardReadyTexts(pickup).contains(number));

    // The program starts again and the cook signs in: nobody touched the order since, so no
    // ticket comes out again.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signInTo("5555", "KdsScreen"));
    ASSERT_NO_FATAL_FAILURE(settled());
    EXPECT_FALSE(
        waitUntil([&] { return hot.documents().size() > 1 || bar.documents().size() > 1; }, 2s));
    EXPECT_EQ(hot.documents().size(), 1) << "no ticket again after the restart:\n"
                                         << printedText(hot).toStdString();
    EXPECT_EQ(bar.documents().size(), 1) << "no ticket again after the restart:\n"
                                         << printedText(bar).toStdString();
    EXPECT_TRUE(cold.documents().isEmpty()) << printedText(cold).toStdString();

    // The cook bumps it on the kitchen display, then takes the bump back.
    auto *kds = qobject_cast<KdsScreen *>(top());
    ASSERT_NE(kds, nullptr);
    ASSERT_TRUE(waitUntil([&] { return kds->state()->card(orderId) != nullptr; }, 20s))
        << "the order on the kitchen display";
    EXPECT_EQ(kds->state()->card(orderId)->number, serverNumber(sale->clientUuid))
        << "the kitchen shows the order's number";
    ASSERT_NO_FATAL_FAILURE(bump(kds, orderId, sale->clientUuid));
    const auto undo = [&] {
        return kds->findChild<QWidget *>(str("kdsUndoTab"));
    };
    ASSERT_TRUE(waitUntil([&] { return undo() && undo()->isVisible(); }, 20s));
    QTest::mouseClick(undo(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return kds->state()->card(orderId) != nullptr; }, 20s))
        << "back on the kitchen display";
    ASSERT_TRUE(waitUntil([&] { return !allReady(sale->clientUuid); }, 20s))
        << "the undo reaches the server";

    // The board reads it as the kitchen does: still being prepared.
    press(kds->backTab());
    ASSERT_NO_FATAL_FAILURE(signIn("3333", "Madina"));
    pickup = openHandOut();
    ASSERT_NE(pickup, nullptr);
    EXPECT_TRUE(waitUntil([&] { return holds(pickup->state().preparing(), orderId); }, 20s))
        << "the kitchen took the bump back: being prepared on the hand-out";
    EXPECT_FALSE(holds(pickup->state().ready(), orderId));
    ASSERT_NO_FATAL_FAILURE(showBoard(pickup));
    EXPECT_TRUE(waitUntil([&] { return boardCooking(pickup).contains(number); }, 20s))
        << number.toStdString()
        << " cooking on the board: " << boardCooking(pickup).join(u'|').toStdString();
    EXPECT_FALSE(boardReadyTexts(pickup).contains(number))
        << "not ready on the board while the kitchen cooks it";

    // Another start; the cook bumps it for good.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signInTo("5555", "KdsScreen"));
    ASSERT_NO_FATAL_FAILURE(settled());
    kds = qobject_cast<KdsScreen *>(top());
    ASSERT_NE(kds, nullptr);
    ASSERT_TRUE(waitUntil([&] { return kds->state()->card(orderId) != nullptr; }, 20s));
    ASSERT_NO_FATAL_FAILURE(bump(kds, orderId, sale->clientUuid));

    // The board reads it ready, as the kitchen does.
    press(kds->backTab());
    ASSERT_NO_FATAL_FAILURE(signIn("3333", "Madina"));
    pickup = openHandOut();
    ASSERT_NE(pickup, nullptr);
    ASSERT_TRUE(waitUntil([&] { return holds(pickup->state().ready(), orderId); }, 20s))
        << "ready on the hand-out";
    EXPECT_FALSE(holds(pickup->state().preparing(), orderId));
    EXPECT_TRUE(boardReady(pickup, orderId)) << "ready on the guests' board";
    ASSERT_NO_FATAL_FAILURE(showBoard(pickup));
    EXPECT_TRUE(waitUntil([&] { return boardReadyTexts(pickup).contains(number); }, 20s))
        << number.toStdString()
        << " ready on the board: " << boardReadyTexts(pickup).join(u'|').toStdString();
    EXPECT_FALSE(boardCooking(pickup).contains(number));
    EXPECT_EQ(hot.documents().size(), 1);
    EXPECT_EQ(bar.documents().size(), 1);
}

TEST_F(CafeDayAcross, TheTillsNextOrderAfterARestartHasANumberOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("3333", "Madina"));
    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr);
    const QString firstShown = shownOrderName(till);
    ASSERT_FALSE(firstShown.isEmpty());
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-plov", "cat-food"));
    const std::optional<TillSale> first = payAtTill(till);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 1; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !serverNumber(first->clientUuid).isEmpty(); }, 20s));

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(signIn("3333", "Madina"));
    till = openTill();
    ASSERT_NE(till, nullptr);
    const QString secondShown = shownOrderName(till);
    EXPECT_NE(secondShown.toStdString(), firstShown.toStdString())
        << "the till's number does not start again";
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-samsa", "cat-bakery"));
    const std::optional<TillSale> second = payAtTill(till);
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 2; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return !serverNumber(second->clientUuid).isEmpty(); }, 20s));

    EXPECT_NE(serverNumber(first->clientUuid), serverNumber(second->clientUuid));
    const QString firstPrinted = printedOrderNumber(0), secondPrinted = printedOrderNumber(1);
    ASSERT_FALSE(firstPrinted.isEmpty())
        << printedDocuments(receipt).value(0).join(u'\n').toStdString();
    EXPECT_NE(firstPrinted.toStdString(), secondPrinted.toStdString())
        << "two receipts, two numbers";
}

TEST_F(CafeDayAcross, AStaffMemberAddedInTheOfficeSignsInWithTheNewPin)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("2222", "Aziz"));
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileStaff));
    StaffScreen *staff = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            staff = qobject_cast<StaffScreen *>(top());
            return staff && staff->list()->phase() == OfficeListState::Phase::Loaded
                   && !staff->list()->working() && staff->page()->createButton()->isVisible();
        },
        20s));
    // The list may start a reload of its own meanwhile (a sync after the sign-in), which holds
    // its Add button until it ends: tapped again then, as a person would.
    OfficeFormPage *form = nullptr;
    const auto formShown = [&] {
        form = qobject_cast<OfficeFormPage *>(top());
        return form && form->objectName() == QLatin1String("staffForm")
               && form->findChild<QLineEdit *>(str("staffPin"))
               && form->findChild<QLineEdit *>(str("staffPin"))->isVisible();
    };
    for (int tap = 0; tap < 5 && !formShown(); ++tap) {
        QWidget *add = staff->page()->createButton();
        ASSERT_TRUE(waitUntil([&] { return add->isVisible() && add->isEnabled(); }, 20s));
        press(add);
        waitUntil(formShown, 5s);
    }
    ASSERT_TRUE(formShown()) << "on top: " << top()->metaObject()->className()
                             << " modal: " << (topModal() ? "yes" : "no");
    QTest::keyClicks(form->findChild<QLineEdit *>(str("staffName")), str("Lola Saidova"));
    QTest::keyClicks(form->findChild<QLineEdit *>(str("staffPhone")), str("+998 90 123 45 67"));
    QTest::keyClicks(form->findChild<QLineEdit *>(str("staffPin")), str("7777"));
    auto *position = form->findChild<QComboBox *>(str("staffPosition"));
    ASSERT_NE(position, nullptr);
    const int cashier = position->findData(str("pos-cashier"));
    ASSERT_GT(cashier, 0);
    position->setCurrentIndex(cashier);
    emit position->activated(cashier);
    QApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return form->saveButton()->isButtonEnabled(); }, 5s));
    press(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<StaffScreen *>(top()) != nullptr; }, 20s))
        << "saved, back on the list";

    // Back to the office home, locked; the new member's PIN.
    root->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 20s));
    ASSERT_NO_FATAL_FAILURE(lock());
    ASSERT_NO_FATAL_FAILURE(signIn("7777", "Lola"));
    const auto *home = qobject_cast<const CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->user().name, str("Lola Saidova"));
}

TEST_F(CafeDayAcross, AfterALockAnotherPersonsPinNeverLeadsBackToThePreviousPerson)
{
    // The waiter at a table's till locks it; the cook's PIN lands on the kitchen display alone.
    TablesScreen *tables = openTablesAsWaiter();
    ASSERT_NE(tables, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapTable(tables, "t-main-2"));
    ASSERT_TRUE(waitUntil([&] { return inModal<NumberPad>() != nullptr; }, 20s)) << "guests";
    press(inModal<NumberPad>()->keypad()->keyButton(str("1")));
    press(inModal<NumberPad>()->doneButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TillScreen *>(top()) != nullptr; }, 20s));
    ASSERT_NO_FATAL_FAILURE(lock());
    ASSERT_NO_FATAL_FAILURE(signInTo("5555", "KdsScreen"));
    expectNothingOf(str("u-waiter"), "the cook signed in");
    auto *kds = qobject_cast<KdsScreen *>(top());
    ASSERT_NE(kds, nullptr);
    press(kds->backTab());
    ASSERT_TRUE(waitUntil([this] { return topIs("loginScreen"); }, 20s))
        << "Back from the cook's landing is the lock screen, not "
        << (top() ? top()->objectName().toStdString() : std::string());
    expectNothingOf(str("u-waiter"), "Back from the kitchen display");

    // The manager's PIN on the same lock screen: the manager's own home, and Back stays theirs.
    ASSERT_NO_FATAL_FAILURE(signIn("2222", "Aziz"));
    expectNothingOf(str("u-waiter"), "the manager signed in");
    expectNothingOf(str("u-cook"), "the manager signed in");
    QApplication::setActiveWindow(root.get());
    waitUntil([this] { return QApplication::activeWindow() == root.get(); }, 1s);
    for (int back = 0; back < 3 && root->navigator()->canPop(); ++back) {
        SCOPED_TRACE(back);
        QTest::keyClick(top(), Qt::Key_Escape);
        waitUntil([] { return false; }, 100ms);
        if (topModal())
            break;
        expectNothingOf(str("u-waiter"), "Back after the manager signed in");
        if (auto *home = qobject_cast<CabinetScreen *>(top())) {
            EXPECT_EQ(home->user().id, str("u-manager"));
        }
    }
}
