// The stock through the real root view against the in-process stand-in: the manager's PIN, the
// office home's Stock tile, a supply of water with its cost (the server's balance and weighted
// cost, the row, the sync that follows), a write-off document of two lines (each booked once,
// the list loaded again); and the owner without the stock right, who gets the no-access text and
// sends nothing.

#include "startup/startup_fixture.h"

#include "chip.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/stock_levels_l10n.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "option_picker.h"
#include "standin_staff.h"
#include "stock_document_screen.h"
#include "stock_item_actions.h"
#include "stock_levels_screen.h"
#include "stock_tiles.h"
#include "widget_taps.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// The tests start the program, pair it and sign in by PIN, then reach the stock page through its
// tile on the home page and work it by taps and typed keys. Effects are checked twice, in the
// server's stored JSON and in the cells the list shows. Because answers arrive later, steps wait
// for a condition instead of a fixed time, and request counters are read before an action so that
// a later rise can be put down to it. openStock relies on signIn having left the home page on top.
const QString StockRoute = QStringLiteral("/api/pos/:locationId/stock");
const QString MenuRoute = QStringLiteral("/api/pos/:locationId/menu");

class StockFlow : public StartupFlow
{
protected:
    // Null while another page is on top, so waiting for a non-null result also tells that the
    // document page has closed.
    StockLevelsScreen *screen() const { return qobject_cast<StockLevelsScreen *>(top()); }

    // Looks only inside the topmost modal and gives null when there is none or it holds no W, so
    // callers poll it until the expected content appears.
    template<typename W>
    W *inModal() const
    {
        QWidget *layer = root->navigator()->topModal();
        return layer ? layer->findChild<W *>() : nullptr;
    }

    // The pointer leads into the server's live JSON, so it is fetched again for each check instead
    // of being kept across a request.
    const object *stored(const char *productId)
    {
        for (const auto &v : server.state().at("officeState").at("stock").as_array())
            if (json::optionalString(v.as_object(), "productId") == str(productId))
                return &v.as_object();
        return nullptr;
    }

    double numberOfStored(const char *productId, const char *key)
    {
        const object *item = stored(productId);
        // A missing item or key gives -1, which none of the expected quantities or costs equals.
        return item && item->contains(key) ? item->at(key).to_number<double>() : -1;
    }

    qsizetype movements(const char *productId, const char *type)
    {
        qsizetype n = 0;
        // Each comparison adds 0 or 1, so a movement counts only when both product and type match.
        for (const auto &m : server.state().at("officeState").at("movements").as_array())
            n += json::optionalString(m.as_object(), "productId") == str(productId)
                 && json::optionalString(m.as_object(), "type") == str(type);
        return n;
    }

    void signIn(const char *pin, const char *name)
    {
        // A fatal assertion leaves only the helper it stands in, so each nested call is wrapped
        // here and the tests wrap signIn and openStock in the same way.
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
        typePin(str(pin));
        ASSERT_TRUE(waitUntil([&] { return landedAs(str(name)); }, 20s))
            << pinStatus().toStdString();
    }

    void openStock()
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *stock = nullptr;
        // The tile is found by its label in the home page's own language, so the search does not
        // depend on where the tile stands.
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == cabinetL(home).tileStockLevels)
                    stock = &t;
        ASSERT_NE(stock, nullptr);
        stock->onTap();
        // Both end phases are accepted, since the owner's test finishes in NoAccess. The null
        // check comes first because the stock page is not on top at once.
        ASSERT_TRUE(waitUntil(
            [this] {
                return screen()
                       && (screen()->list()->phase() == OfficeListState::Phase::Loaded
                           || screen()->list()->phase() == OfficeListState::Phase::NoAccess)
                       && !screen()->list()->working();
            },
            20s));
        settleWidgets();
    }

    // The index holds only for the rows as they stand now. After a reload it has to be asked for
    // again; -1 means the name is not shown.
    int shownRow(const QString &name) const
    {
        OfficeListView *rows = screen()->page()->listView();
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->cellText(r, 0) == name)
                return r;
        return -1;
    }

    StockForm *waitForForm()
    {
        StockForm *form = nullptr;
        // The wait's result is dropped on purpose: after 5 s without a form the pointer is still
        // null, and the caller asserts on it.
        waitUntil([&] { return (form = inModal<StockForm>()) != nullptr; }, 5s);
        settleWidgets();
        return form;
    }
};

} // namespace

TEST_F(StockFlow, ASupplyAndAWriteOffDocumentReachTheServerOnce)
{
    ASSERT_NO_FATAL_FAILURE(signIn("2222", "Aziz"));
    ASSERT_NO_FATAL_FAILURE(openStock());
    const QString water = str("Вода 0,5");
    const int row = shownRow(water);
    ASSERT_GE(row, 0);

    // Water → Supply 12 at 3 000.
    OfficeListView *rows = screen()->page()->listView();
    tapWidget(rows, rows->rowRect(row).center());
    StockActionsView *actions = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (actions = inModal<StockActionsView>()) != nullptr; }, 5s));
    ASSERT_EQ(actions->actions().first(), StockAction::Supply);
    EXPECT_EQ(actions->tiles().size(), 4) << "the manager reads reports: the history too";
    // Tiles stand in the order of actions(), so the first tile is the Supply action asserted
    // above.
    actions->tiles().first()->click();
    StockForm *form = waitForForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->costField(), nullptr);
    EXPECT_FALSE(form->canSave());
    QTest::keyClicks(form->quantityField(), str("12"));
    QTest::keyClicks(form->costField(), str("3000"));
    EXPECT_EQ(form->costField()->text(), str("3 000"));
    // Counted before saving, so the higher count awaited further down comes from the sync that the
    // supply starts.
    const int menuReads = server.http().countRequests(Get, MenuRoute);
    ASSERT_TRUE(form->canSave());
    form->save();

    ASSERT_TRUE(waitUntil(
        [&] { return stored("p-water") && numberOfStored("p-water", "quantity") == 60; }, 20s));
    // The cost is the weighted mean in minor units: 48 pieces at 250000 and 12 at 300000 make
    // 15600000, and divided by 60 that is 260000.
    EXPECT_DOUBLE_EQ(numberOfStored("p-water", "costPerUnit"), 260000);
    ASSERT_TRUE(waitUntil(
        [&] {
            return screen() && !screen()->list()->working() && shownRow(water) >= 0
                   && screen()->page()->listView()->cellText(shownRow(water), 1) == str("60 pcs");
        },
        20s));
    ASSERT_TRUE(
        waitUntil([&] { return server.http().countRequests(Get, MenuRoute) > menuReads; }, 20s))
        << "a sync followed the movement";

    // New document → a write-off of two lines.
    const qsizetype honeyBefore = movements("p-honey", "writeoff");
    const qsizetype raisinsBefore = movements("p-raisins", "writeoff");
    // Read before the document is opened, so the reload awaited at the end cannot be mistaken for
    // the one that followed the supply.
    const int stockReads = server.http().countRequests(Get, StockRoute);
    auto *newDocument = qobject_cast<BarButton *>(screen()->newDocumentButton());
    ASSERT_NE(newDocument, nullptr);
    ASSERT_TRUE(newDocument->isVisible());
    newDocument->click();
    StockDocumentBody *document = nullptr;
    // The lambda stores the body as it tests it, so the pointer is ready for use once the wait
    // succeeds.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *page = qobject_cast<OfficeFormPage *>(top());
            return (document = stockDocumentBody(page)) != nullptr;
        },
        5s));
    settleWidgets();
    EXPECT_EQ(document->state()->type(), str("writeoff"));
    qsizetype added = 0;
    // Both quantities are typed as a user would, the second with a decimal comma.
    for (const auto &[name, quantity] :
         {std::pair{str("Мёд"), str("100")}, std::pair{str("Изюм"), str("0,2")}}) {
        document->lineButton()->click();
        OptionPicker *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = inModal<OptionPicker>()) != nullptr; }, 5s));
        Chip *chosen = nullptr;
        for (Chip *chip : picker->chips())
            if (chip->label() == name)
                chosen = chip;
        ASSERT_NE(chosen, nullptr) << name.toStdString();
        chosen->click();
        StockForm *line = nullptr;
        // The picker gives way to the line's form. Waiting until the top modal holds a form and no
        // picker keeps the typing from starting too early.
        ASSERT_TRUE(waitUntil(
            [&] {
                line = inModal<StockForm>();
                return line && !inModal<OptionPicker>();
            },
            5s));
        settleWidgets();
        EXPECT_EQ(line->noteField(), nullptr) << "a line has no note";
        QTest::keyClicks(line->quantityField(), quantity);
        ASSERT_TRUE(line->canSave()) << line->quantityField()->text().toStdString();
        line->save();
        ++added;
        // The next round clicks the page beneath, so the modal must be gone and the line counted
        // in the state first.
        ASSERT_TRUE(waitUntil(
            [&] {
                return !root->navigator()->topModal() && document->state()->lines().size() == added;
            },
            5s));
    }
    ASSERT_EQ(document->state()->lines().size(), 2)
        << document->shownLines().join(u'|').toStdString();
    auto *page = qobject_cast<OfficeFormPage *>(top());
    ASSERT_TRUE(page->saveButton()->isButtonEnabled());
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen() != nullptr; }, 20s));
    // Comparing with the count taken earlier shows exactly one new movement per line, whatever the
    // server's history held at the start.
    EXPECT_EQ(movements("p-honey", "writeoff"), honeyBefore + 1);
    EXPECT_EQ(movements("p-raisins", "writeoff"), raisinsBefore + 1);
    ASSERT_TRUE(waitUntil(
        [&] {
            return server.http().countRequests(Get, StockRoute) > stockReads
                   && !screen()->list()->working();
        },
        20s))
        << "the list loads again";
    // The 100 g written off leave 2 300 of the 2 400 g held before.
    EXPECT_EQ(screen()->page()->listView()->cellText(shownRow(str("Мёд")), 1), str("2 300 g"));
}

TEST_F(StockFlow, TheOwnerWithoutTheRightGetsTheNoAccessTextAndNoRequest)
{
    // The owner's record on the stand-in without the stock key: the role alone grants nothing.
    dropPermission(server.state().at("office").at("staff").as_array(), "u-owner", "stock.manage");
    ASSERT_NO_FATAL_FAILURE(signIn("1111", "Dilnoza"));
    // Start-up and sign-in requests are dropped, so the zero expected below speaks for opening the
    // page alone.
    server.http().clearRequests();
    ASSERT_NO_FATAL_FAILURE(openStock());
    EXPECT_EQ(screen()->list()->phase(), OfficeListState::Phase::NoAccess);
    const QList<KitText *> texts = screen()->page()->body()->findChildren<KitText *>();
    // findChildren returns hidden widgets too, so the text must also be visible to count.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](KitText *t) {
        return t->text() == stockLevelsL(screen()).noStockAccess && t->isVisible();
    }));
    EXPECT_EQ(server.http().countRequests(Get, StockRoute), 0);
    EXPECT_FALSE(screen()->newDocumentButton()->isVisible());
}
