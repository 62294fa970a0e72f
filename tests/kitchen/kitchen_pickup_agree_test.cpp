// The pickup board and the kitchen display over one store: an order is ready on the board exactly
// when the kitchen has no card left for it, whatever its own status says, through bumps and undo.

#include "kitchen/kitchen_fixture.h"

#include "pickup_screen.h"

#include <QApplication>

using namespace tovu;
using namespace tovu::test;

namespace {

// Puts one set of orders behind both the pickup board and the kitchen display, then asks each view
// by order id whether the order is ready. Orders go in through hold() before either view is first
// queried, and the board is created on that first query. One test walks fixed mixes of order
// status and item states; the other moves a single order with a bump and its undo.
class SilentPrompts final : public PickupPrompts
{
public:
    void toast(const QString &, bool, std::function<void()>) override {}
};

class BoardAndKitchen : public KdsFixture
{
protected:
    void TearDown() override
    {
        // The board goes before the base fixture is torn down; left to the destructor, it would
        // outlive what the base takes down.
        pickup.reset();
        KdsFixture::TearDown();
    }
    PickupState &board()
    {
        if (!pickup) {
            pickup = std::make_unique<PickupState>(
                TovuApi(Loc), RosterUser{}, std::make_shared<SilentPrompts>());
            pickup->setLiveListener(false);
            pickup->start();
        }
        return *pickup;
    }
    static QStringList ids(const JsonList &orders)
    {
        QStringList out;
        // An order without an id adds an empty string, so the list keeps one entry per order.
        for (const auto &o : orders)
            out.append(json::optionalString(o, "id").value_or(QString()));
        return out;
    }
    bool boardReady(const QString &id) { return ids(board().ready()).contains(id); }
    bool boardPreparing(const QString &id) { return ids(board().preparing()).contains(id); }
    // Readiness here is the absence of a card, so an id the kitchen never held also reads as
    // ready.
    bool kitchenReady(const QString &id) { return !display().card(id); }

    std::unique_ptr<PickupState> pickup;
};

} // namespace

TEST_F(BoardAndKitchen, TheBoardShowsReadyExactlyWhenTheKitchenDoes)
{
    struct Row
    {
        const char *name;
        const char *status;
        const char *items;
        bool ready;
    };
    // The first four rows give a status that contradicts the expected result, so a view that
    // trusted the status would fail. Items with no type count as dishes, and one with no
    // prepStatus counts as unfinished.
    const Row rows[] = {
        {"a status ahead of its items (seeded, or a bump undone)",
         "ready",
         R"([{"id":"i1","prepStatus":"in_progress"},{"id":"i2","prepStatus":"ready"}])",
         false},
        {"items not started under a ready status", "ready", R"([{"id":"i1"}])", false},
        {"every dish done, the status not yet caught up",
         "in_progress",
         R"([{"id":"i1","prepStatus":"ready"},{"id":"i2","prepStatus":"served"}])",
         true},
        {"goods and prepared items are not the kitchen's",
         "new",
         R"([{"id":"i1","prepStatus":"ready"},{"id":"i2","type":"goods"},
             {"id":"i3","type":"prepared","prepStatus":"new"}])",
         true},
        {"a dish still new beside a ready drink",
         "new",
         R"([{"id":"i1","prepStatus":"new","type":"dish"},{"id":"i2","prepStatus":"ready"}])",
         false},
    };
    std::string orders = "[";
    int n = 0;
    for (const Row &r : rows) {
        // Row 0 becomes order o0 with number 10, row 1 becomes o1 with number 11; the items text
        // is spliced in as raw JSON.
        orders += (n ? "," : "") + std::string(R"({"id":"o)") + std::to_string(n) + R"(","number":)"
                  + std::to_string(10 + n) + R"(,"status":")" + r.status
                  + R"(","takeaway":true,"items":)" + r.items + "}";
        ++n;
    }
    orders += "]";
    hold(orders);
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("o%1").arg(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(kitchenReady(id), rows[i].ready);
        EXPECT_EQ(boardReady(id), rows[i].ready);
        // Checked apart from ready, so an order missing from both lists fails too.
        EXPECT_EQ(boardPreparing(id), !rows[i].ready);
    }
}

TEST_F(BoardAndKitchen, ABumpAndItsUndoMoveTheBoardWithTheKitchen)
{
    hold(R"([{"id":"o11","number":11,"status":"in_progress","takeaway":true,
              "items":[{"id":"a","prepStatus":"in_progress"},{"id":"b"}]},
             {"id":"o12","number":12,"status":"ready","takeaway":true,"items":[]}])");
    KdsState &kds = display();
    // This also starts the board before the bump, so the later checks watch a running board
    // change.
    ASSERT_TRUE(boardPreparing(QStringLiteral("o11")));
    // An order with nothing to cook is the status's to tell.
    EXPECT_TRUE(boardReady(QStringLiteral("o12")));

    await(kds.bump(QStringLiteral("o11")));
    QApplication::processEvents();
    EXPECT_TRUE(kitchenReady(QStringLiteral("o11")));
    EXPECT_TRUE(boardReady(QStringLiteral("o11")));

    // Undone in the kitchen: the server's status may still say ready, the board does not.
    await(kds.undo());
    QApplication::processEvents();
    EXPECT_FALSE(kitchenReady(QStringLiteral("o11")));
    EXPECT_FALSE(boardReady(QStringLiteral("o11")));
    EXPECT_TRUE(boardPreparing(QStringLiteral("o11")));
}
