// The suppliers and purchase-order screens against the in-process stand-in: the lists, their
// search and rows, the gate, failed loads; the supplier dialog; the new order's suggestions, keys,
// refused saves and a language switch on the built form.

#include "api/api_test_fixture.h"
#include "pixels.h"

#include "i18n/purchase_orders_l10n.h"
#include "i18n/suppliers_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "office_report_kit.h"
#include "purchase_order_detail_screen.h"
#include "purchase_order_form.h"
#include "purchase_orders_screen.h"
#include "screen_host.h"
#include "suppliers_screen.h"
#include "theme.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using boost::json::object;
using namespace std::chrono_literals;

namespace {

const QString SuppliersRoute = QStringLiteral("/api/pos/:locationId/suppliers");
const QString OrdersRoute = QStringLiteral("/api/pos/:locationId/purchase-orders");
const QString StockRoute = QStringLiteral("/api/pos/:locationId/stock");
const QString IngredientsRoute = QStringLiteral("/api/pos/:locationId/ingredients");

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

object order(const char *json)
{
    return boost::json::parse(json).as_object();
}

// Role and permissions are set apart, so a test can make an owner without rights and show that the
// role alone opens nothing.
RosterUser userWith(std::initializer_list<const char *> permissions, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs(role);
    for (const char *p : permissions)
        u.permissions << qs(p);
    return u;
}

// Key by key, as typed (QTest::keyClicks takes only ASCII).
void typeInto(QWidget *field, const QString &text)
{
    // The key code is 0 and only the text is set, so any letter can be sent. The events go
    // straight to the field and need no focus, and a line edit treats them as typing by the user,
    // which setText does not do.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// There may be no toast at all, so the pointer is checked first; this makes the function usable
// inside a wait.
bool toastSays(const ScreenHost &host, const QString &text)
{
    ToastHost *toasts = host.toasts();
    return toasts->current() && toasts->current()->message() == text;
}

class Purchasing : public ApiFixture
{
protected:
    TovuApi api() const { return TovuApi(server.locationId()); }
    RosterUser manager() const { return userWith({"suppliers.manage"}); }

    // Shows a screen over an empty base page and waits until its list has finished loading.
    template<typename Screen>
    Screen *open(ScreenHost &host, Screen *screen)
    {
        host.show(new QWidget);
        host.navigator()->pushPage(screen);
        // The wait ends on whatever phase follows Loading, not only on Loaded, so each test checks
        // the phase it needs. The result of the wait itself is not checked here.
        waitUntil(
            [&] {
                return !screen->list()->working()
                       && screen->list()->phase() != OfficeListState::Phase::Loading;
            },
            10s);
        settleWidgets();
        return screen;
    }
};

} // namespace

// ---- suppliers ----------------------------------------------------------------------------------

TEST_F(Purchasing, SuppliersListTheirRowsAndFindByNamePhoneAndNote)
{
    // The list is tested without any widget. The declaration gets a pointer to the state, so the
    // state is declared first and outlives the list.
    SuppliersState state(api(), manager(), qs("Suppliers"));
    OfficeListState list(suppliersDeclaration(&state));
    test::await(list.reload());
    ASSERT_EQ(list.phase(), OfficeListState::Phase::Loaded);
    ASSERT_EQ(list.rows().size(), 2);
    const OfficeListDeclaration &d = list.declaration();
    const object &dairy = list.rows().at(0);
    const object &coffee = list.rows().at(1);
    EXPECT_EQ(d.columns.first().value(coffee), qs("Coffee Roasters UZ"));
    EXPECT_EQ(d.subline(coffee), qs("Доставка по вторникам"));
    EXPECT_EQ(d.columns.at(1).value(coffee), qs("+998 71 233 44 55"));
    // A row without the phone key must give an empty text, not fail.
    EXPECT_EQ(d.columns.at(1).value(order(R"({"name":"x"})")), QString()) << "no phone, nothing";
    EXPECT_EQ(d.subline(dairy), QString()) << "no note: the name alone";

    // "ВТОРНИК" finds the note about Tuesday deliveries whatever the case, "+998" is in both phone
    // numbers, and blanks count as no filter.
    const std::pair<const char *, int> cases[] = {
        {"233 44", 1},
        {"ВТОРНИК", 1},
        {"молочный", 1},
        {"+998", 2},
        {"   ", 2},
        {"zzz", 0},
    };
    for (const auto &[query, shown] : cases) {
        list.setFilter(qs(query));
        EXPECT_EQ(list.visibleRows().size(), shown) << query;
        // The "no matches" message belongs only to a filter that hides every row.
        EXPECT_EQ(list.noMatches(), shown == 0) << query;
    }
}

TEST_F(Purchasing, WithoutTheRightNeitherListAsksAnything)
{
    // An owner without permissions and a user with a different permission are both turned away, so
    // only the exact right counts.
    for (const RosterUser &user : {userWith({}, "owner"), userWith({"stock.manage"})}) {
        // The request log is emptied for each user, so the zero counts at the end speak for this
        // user alone.
        server.http().clearRequests();
        SuppliersState suppliers(api(), user, qs("Suppliers"));
        OfficeListState supplierList(suppliersDeclaration(&suppliers));
        test::await(supplierList.reload());
        EXPECT_EQ(supplierList.phase(), OfficeListState::Phase::NoAccess);
        EXPECT_EQ(supplierList.declaration().noAccessText, suppliersL(nullptr).noSuppliersAccess);
        PurchaseOrdersState orders(api(), user, qs("Orders"));
        OfficeListState orderList(purchaseOrdersDeclaration(&orders));
        test::await(orderList.reload());
        EXPECT_EQ(orderList.phase(), OfficeListState::Phase::NoAccess);
        EXPECT_EQ(orderList.declaration().noAccessText,
                  purchaseOrdersL(nullptr).noPurchasingAccess);
        // No request may go out at all: the right is checked before the read, not learned from a
        // refusal.
        EXPECT_EQ(server.http().countRequests(qs("GET"), SuppliersRoute), 0);
        EXPECT_EQ(server.http().countRequests(qs("GET"), OrdersRoute), 0);
    }
}

TEST_F(Purchasing, TheSupplierDialogTrimsGuardsAndNamesTheStoredSupplier)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    auto *screen = open(host, new SuppliersScreen(api(), manager(), qs("Suppliers")));
    ASSERT_EQ(screen->list()->phase(), OfficeListState::Phase::Loaded);
    screen->page()->createButton()->click();
    SupplierForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<SupplierForm>()) != nullptr; }));
    // The form hands out its buttons as plain widgets; the cast is needed to ask whether the
    // action is enabled.
    auto *save = qobject_cast<KitButton *>(form->saveButton());
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(form->deleteButton(), nullptr) << "a new supplier has no Delete";
    form->nameField()->setText(qs("   "));
    EXPECT_FALSE(save->isActionEnabled()) << "a name of blanks";
    form->nameField()->setText(qs("  Bakery  "));
    form->phoneField()->setText(qs(" 12 "));
    EXPECT_TRUE(save->isActionEnabled());
    // The fields come back trimmed, so what is stored has no outer blanks, and a name of blanks
    // counts as empty.
    EXPECT_EQ(form->fields(), (SupplierFields{qs("Bakery"), qs("12"), QString()}));
    save->click();
    // The new row and the end of the reload are both awaited, because the next step taps a row by
    // its position.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->list()->rows().size() == 3 && !screen->list()->working(); }));
    EXPECT_EQ(json::qstr(screen->list()->rows().last().at("name").as_string()), qs("Bakery"));

    // Editing to the same texts (plus blanks) leaves without the unsaved-changes question.
    settleWidgets();
    OfficeListView *view = screen->page()->listView();
    tapWidget(view, view->rowRect(1).center());
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<SupplierForm>()) != nullptr; }));
    // The added blanks vanish in the trimming, so the form still equals its starting texts and
    // Cancel closes it at once.
    form->nameField()->setText(qs("Coffee Roasters UZ  "));
    tapWidget(form->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return host.inModal<SupplierForm>() == nullptr; }));

    // The delete question names the supplier as stored, whatever the field holds.
    tapWidget(view, view->rowRect(1).center());
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<SupplierForm>()) != nullptr; }));
    // The field now differs from the stored name, so the title checked below shows which of the
    // two the question uses.
    form->nameField()->setText(qs("Renamed"));
    ASSERT_NE(form->deleteButton(), nullptr);
    tapWidget(form->deleteButton());
    KitText *title = nullptr;
    // The beginning of the title is part of the condition, so the wait does not end on the title
    // of a dialog that was already open.
    ASSERT_TRUE(waitUntil([&] {
        title = host.inModal<KitText>(qs("tovuModalTitle"));
        return title && title->text().startsWith(qs("Delete supplier"));
    }));
    EXPECT_EQ(title->text(), qs("Delete supplier “Coffee Roasters UZ”?"));
    // Declining the question leads back to the supplier dialog; nothing is deleted and the dialog
    // stays usable.
    tapWidget(host.inModal<QWidget>(qs("tovuConfirmCancel")));
    ASSERT_TRUE(waitUntil([&] { return host.inModal<SupplierForm>() != nullptr; }));
}

TEST_F(Purchasing, ALanguageSwitchReachesTheBuiltListsAndTheOpenDialog)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    auto *orders = open(host, new PurchaseOrdersScreen(api(), manager(), qs("Orders")));
    const PurchaseOrdersL &ruOrders = purchaseOrdersL(qs("ru"));
    OfficeListView *view = orders->page()->listView();
    ASSERT_NE(view, nullptr);
    // The English text is checked first, so the Russian one found later must come from the switch.
    EXPECT_TRUE(orders->page()->model()->subline(0).startsWith(qs("Order No. 1")));
    host.setLanguage(qs("ru"));
    settleWidgets();
    // The row count is checked before the subline, because row 0 can be read only while the model
    // has a row.
    ASSERT_TRUE(waitUntil([&] {
        return orders->page()->model()->rowCount() == 1
               && orders->page()->model()->subline(0).startsWith(qs("Заказ"));
    }));
    EXPECT_EQ(orders->page()->model()->badge(0)->text, ruOrders.draft);

    // Back to English, so that the second screen and its dialog are built in the old language and
    // then switched while open.
    host.setLanguage(qs("en"));
    auto *suppliers = open(host, new SuppliersScreen(api(), manager(), qs("Suppliers")));
    OfficeListView *rows = suppliers->page()->listView();
    tapWidget(rows, rows->rowRect(1).center());
    SupplierForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = host.inModal<SupplierForm>()) != nullptr; }));
    host.setLanguage(qs("ru"));
    settleWidgets();
    const SuppliersL &en = suppliersL(qs("en"));
    const SuppliersL &ru = suppliersL(qs("ru"));
    QStringList texts;
    // The whole modal is searched and not just the form, so that the title is covered too. Button
    // labels are added separately from the buttons.
    for (const KitText *t : host.navigator()->topModal()->findChildren<KitText *>())
        texts << t->text();
    for (QWidget *b : {form->saveButton(), form->cancelButton(), form->deleteButton()})
        texts << qobject_cast<KitButton *>(b)->label();
    // Both directions are needed: the English texts must be gone and the Russian ones present, or
    // a dialog that merely lost its texts would pass.
    for (const QString &english : {en.name, en.phone, en.note, en.save, en.cancel, en.supplier})
        EXPECT_FALSE(texts.contains(english)) << english.toStdString();
    for (const QString &russian : {ru.name, ru.save, ru.deleteButton, ru.supplier})
        EXPECT_TRUE(texts.contains(russian)) << russian.toStdString();
    // The list page lies under the open dialog and must change as well.
    EXPECT_EQ(suppliers->page()->createButton()->label(), qs("Добавить"));
}

// ---- the purchase orders list -------------------------------------------------------------------

TEST_F(Purchasing, OrdersListWithTheirSupplierLinesAndStatus)
{
    PurchaseOrdersState state(api(), manager(), qs("Orders"));
    OfficeListState list(purchaseOrdersDeclaration(&state));
    test::await(list.reload());
    ASSERT_EQ(list.phase(), OfficeListState::Phase::Loaded);
    ASSERT_EQ(list.rows().size(), 1);
    const object &order = list.rows().first();
    const OfficeListDeclaration &d = list.declaration();
    EXPECT_EQ(d.columns.first().value(order), qs("Coffee Roasters UZ"));
    const PurchaseOrdersL &t = purchaseOrdersL(nullptr);
    // The time depends on the local zone, so the expected part is made with the same formatter. It
    // must not be empty, since an empty part would be left out of the real line.
    const QString created = purchasing::fmtDate(&order.at("createdAt"));
    ASSERT_FALSE(created.isEmpty());
    EXPECT_EQ(d.subline(order),
              QStringList({purchasing::docNumber(order, t),
                           created,
                           QString(t.lineCountOne).replace(qs("{count}"), qs("1"))})
                  .join(qs(" · ")));
    EXPECT_EQ(d.badge(order)->text, purchaseOrdersL(nullptr).draft);
    // One reload reads the orders and then the suppliers. Both must be there, as the Add button
    // hands the suppliers on to the new order.
    EXPECT_EQ(state.suppliers().size(), 2) << "the suppliers follow the orders";
}

// The stand-in answers in the shapes the pages read: the list's supplier name and line count, the
// detail's supplier, author and line names and units.
TEST_F(Purchasing, TheStandInGivesTheOrdersShapes)
{
    const boost::json::array rows = test::await(api().purchaseOrders(qs("u-head")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.at(0).at("supplierName"), "Coffee Roasters UZ");
    EXPECT_EQ(rows.at(0).at("lineCount"), 1);
    const object detail = test::await(api().purchaseOrderDetail(qs("po-1"), qs("u-head")));
    // The comparison covers the whole object, so the supplier in the detail holds its id and name
    // and nothing more.
    EXPECT_EQ(detail.at("supplier"),
              (object{{"id", "sup-coffee"}, {"name", "Coffee Roasters UZ"}}));
    EXPECT_EQ(detail.at("createdByName"), "Aziz Rakhimov");
    const auto &line = detail.at("lines").at(0).as_object();
    EXPECT_EQ(line.at("name"), "Кофе в зёрнах");
    EXPECT_EQ(line.at("unit"), "kg");
    EXPECT_EQ(line.at("quantity"), 5);
}

TEST_F(Purchasing, AFailedSuppliersReadAfterTheOrdersShowsTheErrorAndNoRows)
{
    // Every case ends in the same message, even a 403 that brings its own text and an answer cut
    // off in the middle of its JSON. In the first case the orders arrive but the suppliers do not,
    // and the list still counts as failed. Each fault is meant for one request.
    const struct
    {
        const char *label;
        QString route;
        standin::Fault fault;
    } cases[] = {
        {"suppliers fail after the orders", SuppliersRoute, {.status = 503, .times = 1}},
        {"the orders fail", OrdersRoute, {.status = 503, .times = 1}},
        {"a refused list read is no connection too",
         OrdersRoute,
         {.status = 403, .body = QByteArray(R"({"error":"Нет"})"), .times = 1}},
        {"a malformed orders answer",
         OrdersRoute,
         {.body = QByteArray("{\"purchaseOrders\":["), .times = 1}},
    };
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    // The screen is loaded before the first fault, so there are rows that the error has to take
    // off the page.
    auto *screen = open(host, new PurchaseOrdersScreen(api(), manager(), qs("Orders")));
    ASSERT_EQ(screen->list()->phase(), OfficeListState::Phase::Loaded);
    for (const auto &c : cases) {
        server.http().setFault(qs("GET"), c.route, c.fault);
        test::await(screen->list()->reload());
        settleWidgets();
        EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Error) << c.label;
        EXPECT_EQ(screen->list()->error(), qs("No connection to the server")) << c.label;
        OfficeListView *rows = screen->page()->listView();
        // The page may drop the list view or merely hide it; both count as no rows shown.
        EXPECT_TRUE(!rows || !rows->isVisibleTo(screen)) << c.label << ": no rows shown";
        auto *error = screen->page()->findChild<OfficeLoadError *>();
        ASSERT_NE(error, nullptr) << c.label;
        EXPECT_NE(error->retryButton(), nullptr) << c.label;
        // The reload without faults shows that the error can be left again, and gives the next
        // case a loaded list to start from.
        server.http().clearFaults();
        test::await(screen->list()->reload());
        EXPECT_EQ(screen->list()->phase(), OfficeListState::Phase::Loaded) << c.label;
    }
}

TEST_F(Purchasing, AddHandsOverTheSuppliersAndARowOpensTheDetail)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    auto *screen = new PurchaseOrdersScreen(api(), manager(), qs("Orders"));
    QList<object> handed;
    bool answer = false;
    // The callback replaces the opening of the real form and is set before the screen is shown.
    // Its answer says whether an order was saved. It captures local variables by reference, so
    // they have to live as long as the screen may call it.
    screen->state()->setOpenCreate([&](QWidget *, QList<object> suppliers) -> QCoro::Task<bool> {
        handed = suppliers;
        co_return answer;
    });
    open(host, screen);
    for (const bool saved : {false, true}) {
        answer = saved;
        // The reads are counted before each click, so only the difference matters: 0 more when
        // nothing was saved, 1 more after a saved order.
        const int reads = server.http().countRequests(qs("GET"), OrdersRoute);
        screen->page()->createButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !screen->list()->working(); }));
        EXPECT_EQ(handed.size(), 2);
        EXPECT_EQ(server.http().countRequests(qs("GET"), OrdersRoute), reads + (saved ? 1 : 0))
            << "only a saved order reloads the list";
    }
    settleWidgets();
    OfficeListView *view = screen->page()->listView();
    ASSERT_NE(view, nullptr);
    tapWidget(view, view->rowRect(0).center());
    // The detail is a page on the navigator and not a modal, so the wait looks at the type of the
    // top page.
    ASSERT_TRUE(waitUntil([&] {
        return qobject_cast<PurchaseOrderDetailScreen *>(host.navigator()->topPage()) != nullptr;
    }));
    EXPECT_EQ(qobject_cast<PurchaseOrderDetailScreen *>(host.navigator()->topPage())->state()->id(),
              qs("po-1"));
}

// ---- the new order ------------------------------------------------------------------------------

namespace {

class NewOrder : public Purchasing
{
protected:
    // The form over the stand-in's suppliers, pushed and with its items loaded.
    PurchaseOrderFormBody *openForm(ScreenHost &host, QList<object> suppliers)
    {
        host.show(new QWidget);
        page = makePurchaseOrderPage(api(), manager(), std::move(suppliers));
        host.navigator()->pushPage(page);
        PurchaseOrderFormBody *body = purchaseOrderBody(page);
        // The value is set even when both item reads fail, then as an empty list, so this wait
        // ends for failed loads too.
        waitUntil([&] { return body->state()->items().has_value(); }, 10s);
        settleWidgets();
        return body;
    }

    QList<object> storedSuppliers()
    {
        QList<object> out;
        for (const auto &s : server.state().at("office").at("suppliers").as_array())
            out << s.as_object();
        return out;
    }

    // Points to the page opened last; a second openForm in the same test replaces it.
    OfficeFormPage *page = nullptr;
};

} // namespace

TEST_F(NewOrder, SuggestionsStopAtThirtyAndEnterPicksTheHighlightedOne)
{
    // Forty-five items exceed the cap of thirty. The cost of 1250000 hundredths is what later
    // fills the price with "12 500".
    boost::json::array many;
    for (int i = 0; i < 45; ++i)
        many.push_back(object{{"id", json::jstr(qs("p-%1").arg(i))},
                              {"name", json::jstr(qs("Кофе %1").arg(i))},
                              {"unit", "kg"},
                              {"costPerUnit", 1250000}});
    // The fault has a body and no error status, so it serves as a prepared stock answer. It must
    // be set before the form opens, because the items are read then.
    server.http().setFault(
        qs("GET"), StockRoute, {.body = json::toBytes(object{{"items", many}}), .times = 1});
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    PurchaseOrderFormBody *form = openForm(host, storedSuppliers());
    ASSERT_EQ(form->state()->items()->size(), 45);
    QLineEdit *search = form->searchField();
    search->setFocus();
    typeInto(search, qs("коф"));
    EXPECT_EQ(form->suggestionModel()->rowCount(), PurchaseOrderSuggestionCap);
    EXPECT_TRUE(form->suggestionList()->isVisibleTo(form));
    {
        // Light names on the dark surface (the list lays its rows out in a later pass).
        QListView *list = form->suggestionList();
        QImage shot;
        QRect inner;
        // The rows are painted some time after the list appears, so the grab is repeated until the
        // first row holds pixels in the text colour. The rectangle is drawn in by 2 px to leave
        // out the row's edges.
        EXPECT_TRUE(waitUntil(
            [&] {
                shot = list->viewport()->grab().toImage();
                inner = list->visualRect(form->suggestionModel()->index(0)).adjusted(2, 2, -2, -2);
                return test::pixelsNear(shot, palette::OfficeText, 60, inner) > 0;
            },
            5s));
        shot.save(artifactsDir() + qs("/purchase_order_suggestions.png"));
        // Fewer than a quarter of the row's pixels may be near white: the letters are light, but
        // the ground behind them must not be.
        EXPECT_LT(test::pixelsNear(shot, qRgb(255, 255, 255), 60, inner),
                  inner.width() * inner.height() / 4)
            << "a light row under light text";
    }
    // The first suggestion is highlighted from the start, so down, down, up goes 0, 1, 2, 1 and
    // Return takes p-1.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Up);
    EXPECT_EQ(form->suggestionModel()->highlighted(), 1);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_EQ(form->state()->lines().size(), 1);
    EXPECT_EQ(json::qstr(form->state()->lines().first().item.at("id").as_string()), qs("p-1"));
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(form->suggestionList()->isVisibleTo(form));
    EXPECT_EQ(form->priceField(0)->text(), qs("12 500"));
    // The focus reaches the quantity of the new line only after a moment, so it is awaited and not
    // checked at once.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == form->quantityField(0); }));

    // Enter moves on: quantity → price → the item search.
    typeInto(form->quantityField(0), qs("1234,5"));
    // The text is rewritten while it is typed: the comma becomes a point and the thousands are set
    // apart.
    EXPECT_EQ(form->quantityField(0)->text(), qs("1 234.5"));
    QTest::keyClick(form->quantityField(0), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->priceField(0));
    QTest::keyClick(form->priceField(0), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), search);

    // The same item again adds no line and goes back to its quantity.
    typeInto(search, qs("Кофе 1"));
    form->pick(0);
    EXPECT_EQ(form->state()->lines().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == form->quantityField(0); }));
}

TEST_F(NewOrder, TheItemsComeFromTheIngredientsWhenTheStockFailsElseThereAreNone)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    // No number of times is given, unlike in the other tests, because the stock has to fail for
    // the second form below as well.
    server.http().setFault(qs("GET"), StockRoute, {.status = 500});
    PurchaseOrderFormBody *form = openForm(host, storedSuppliers());
    ASSERT_TRUE(form->state()->items());
    EXPECT_FALSE(form->state()->items()->isEmpty());
    // The ingredients are asked exactly once, and only as the fallback for the failed stock.
    EXPECT_EQ(server.http().countRequests(qs("GET"), IngredientsRoute), 1);
    host.navigator()->pop();
    server.http().setFault(qs("GET"), IngredientsRoute, {.status = 500});
    form = openForm(host, storedSuppliers());
    // The optional must hold a value although both reads failed: an empty list means loading is
    // over, while no value would mean it still runs.
    ASSERT_TRUE(form->state()->items());
    EXPECT_TRUE(form->state()->items()->isEmpty());
    EXPECT_EQ(host.toasts()->current(), nullptr) << "no message for either failure";
}

TEST_F(NewOrder, ARefusedSaveKeepsTheLinesAndEnablesSaveAgain)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    PurchaseOrderFormBody *form = openForm(host, storedSuppliers());
    form->state()->setSupplierId(qs("sup-coffee"));
    typeInto(form->searchField(), qs("мёд"));
    form->pick(0);
    settleWidgets();
    form->quantityField(0)->setText(qs("2"));
    // Both refusals run on the same form, one after the other, so the second case also shows that
    // Save really works again after the first.
    const struct
    {
        const char *label;
        standin::Fault fault;
        const char *toast;
    } cases[] = {
        {"refused with a text",
         {.status = 409, .body = QByteArray(R"({"error":"Supplier is blocked"})"), .times = 1},
         "Supplier is blocked"},
        {"a 503", {.status = 503, .times = 1}, "No connection to the server"},
    };
    for (const auto &c : cases) {
        server.http().setFault(qs("POST"), OrdersRoute, c.fault);
        page->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return toastSays(host, qs(c.toast)); }, 5s)) << c.label;
        // The saving flag is cleared after a refusal; after a successful save it stays set. It is
        // awaited on its own, as the toast may show first.
        ASSERT_TRUE(waitUntil([&] { return !form->state()->saving(); })) << c.label;
        EXPECT_TRUE(page->saveButton()->isButtonEnabled()) << c.label;
        EXPECT_EQ(form->state()->lines().size(), 1) << c.label;
        EXPECT_EQ(form->quantityField(0)->text(), qs("2")) << c.label;
        EXPECT_EQ(host.navigator()->topPage(), page) << c.label << ": the form stays";
        server.http().clearFaults();
    }
}

TEST_F(NewOrder, TheProblemShowsOnceTriedAndFollowsTheForm)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    PurchaseOrderFormBody *form = openForm(host, storedSuppliers());
    EXPECT_FALSE(form->problemLabel()->isVisibleTo(page));
    // The count is taken before the first click, so the last check can show that none of the
    // refused attempts sent anything.
    const int posts = server.http().countRequests(qs("POST"), OrdersRoute);
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form->problemLabel()->isVisibleTo(page); }));
    EXPECT_EQ(form->problemLabel()->text(), qs("Choose a supplier"));
    form->state()->setSupplierId(qs("sup-dairy"));
    // The label follows the state directly: the new text is there as soon as the supplier is set,
    // without another click.
    EXPECT_EQ(form->problemLabel()->text(), qs("Add at least one line"));
    typeInto(form->searchField(), qs("вода"));
    // The keypad's Enter must pick too, and no arrow key is pressed before it, because the first
    // suggestion is already highlighted.
    QTest::keyClick(form->searchField(), Qt::Key_Enter);
    settleWidgets();
    EXPECT_EQ(form->problemLabel()->text(), qs("Enter a quantity on every line"));
    // The red border marks the field at fault. Only the quantity gets it, since a price may be
    // left empty.
    EXPECT_TRUE(form->quantityField(0)->styleSheet().contains(qs("#FF453A")));
    EXPECT_FALSE(form->priceField(0)->styleSheet().contains(qs("#FF453A")));
    form->quantityField(0)->setText(qs("3"));
    form->priceField(0)->setText(qs("0,5"));
    EXPECT_FALSE(form->problemLabel()->isVisibleTo(page));
    EXPECT_FALSE(form->quantityField(0)->styleSheet().contains(qs("#FF453A")));
    // 3 × 0.5 = 1.5, which shows rounded as 2 in the line and in the total.
    EXPECT_EQ(form->amountShown(0), qs("2"));
    EXPECT_EQ(form->totalShown(), qs("2"));
    EXPECT_EQ(server.http().countRequests(qs("POST"), OrdersRoute), posts);
}

TEST_F(NewOrder, WithoutSuppliersOnlyTheHintShowsAndSaveIsOff)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    host.show(new QWidget);
    // The page is built here without openForm: with no suppliers the stock is not read, as checked
    // at the end, so the wait for the items would only run out.
    page = makePurchaseOrderPage(api(), manager(), {});
    host.navigator()->pushPage(page);
    settleWidgets();
    PurchaseOrderFormBody *form = purchaseOrderBody(page);
    // The form has no search field at all in this state, so code that uses the field must expect
    // null.
    EXPECT_EQ(form->searchField(), nullptr);
    auto *hint = form->findChild<KitText *>(qs("purchaseOrderNoSuppliers"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), qs("Add a supplier under Suppliers first"));
    EXPECT_FALSE(page->saveButton()->isButtonEnabled());
    EXPECT_EQ(server.http().countRequests(qs("GET"), StockRoute), 0);
}

TEST_F(NewOrder, ALanguageSwitchReachesTheBuiltForm)
{
    ScreenHost host({.size = {1280, 800}, .language = qs("en")});
    PurchaseOrderFormBody *form = openForm(host, storedSuppliers());
    // A line is added before the switch, so the test covers the line's texts and shows that the
    // entered data is kept.
    typeInto(form->searchField(), qs("вода"));
    QTest::keyClick(form->searchField(), Qt::Key_Enter);
    settleWidgets();
    const PurchaseOrdersL &en = purchaseOrdersL(qs("en"));
    const PurchaseOrdersL &ru = purchaseOrdersL(qs("ru"));
    // Labels of the bar buttons are read from the buttons themselves, since Cancel is among the
    // texts looked for below.
    const auto texts = [&] {
        QStringList out;
        for (const KitText *t : page->findChildren<KitText *>())
            if (t->isVisibleTo(page))
                out << t->text();
        for (const BarButton *b : page->findChildren<BarButton *>())
            out << b->label();
        return out;
    };
    // This makes sure the collecting works at all; without it the checks for missing English texts
    // could pass on an empty list.
    EXPECT_TRUE(texts().contains(en.total));
    host.setLanguage(qs("ru"));
    settleWidgets();
    const QStringList shown = texts();
    for (const QString &english :
         {en.newPurchaseOrder, en.total, en.ingredient, en.supplier, en.cancel, en.price}) {
        EXPECT_FALSE(shown.contains(english)) << english.toStdString();
    }
    EXPECT_TRUE(shown.contains(ru.total));
    EXPECT_TRUE(shown.contains(ru.newPurchaseOrder));
    // In the wide layout the search field invites typing; the narrow layout uses a different,
    // separate text.
    EXPECT_EQ(form->searchField()->placeholderText(), ru.startTypingIngredient);
    EXPECT_EQ(form->state()->lines().size(), 1) << "the line survives the switch";
}
