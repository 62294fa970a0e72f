// Stock documents: the lines posted one after the other and stopping at the first failure, the
// messages of a stopped run, the type kept while lines remain, the snapshot of the page's guard,
// and each line's key, with which a retry after a lost answer books the line only once.

#include "api/office_api_test_support.h"

#include "i18n/stock_levels_l10n.h"
#include "stock_document_screen.h"
#include "stock_movement_once.h"
#include "unsaved_guard.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::object;

namespace {

StockDocumentLine line(const char *productId, double quantity)
{
    StockDocumentLine l;
    l.productId = qs(productId);
    l.name = qs(productId);
    l.unit = qs("kg");
    l.quantity = quantity;
    return l;
}

// Posts by a script: the lines whose product is in `refuse` fail with the server's refusal, the
// others succeed; every post is recorded.
struct ScriptedPoster
{
    QStringList refuse;
    QStringList posted;
    QStringList keys;

    StockDocumentState::Poster poster()
    {
        return [this](StockDocumentLine l, QString) -> QCoro::Task<void> {
            posted << l.productId;
            keys << l.key;
            if (refuse.contains(l.productId))
                throw ApiRejected(409, qs("Недостаточно остатка"), std::nullopt);
            co_return;
        };
    }
};

QStringList productsOf(const StockDocumentState &s)
{
    QStringList out;
    for (const StockDocumentLine &l : s.lines())
        out << l.productId;
    return out;
}

} // namespace

TEST(StockDocument, PostsInOrderAndStopsAtTheFirstFailure)
{
    const StockLevelsL &t = stockLevelsL(nullptr);
    struct Run
    {
        QStringList refuse;
        int done;
        int total;
        QString message; // empty: complete; else the server's text, or "partly"
        QStringList left;
    };
    // Five lines, the third refused; then a retry failing on its second; then the first refused;
    // then all through.
    const Run runs[] = {
        {{qs("c")}, 2, 5, qs("partly"), {qs("c"), qs("d"), qs("e")}},
        {{qs("d")}, 1, 3, qs("partly"), {qs("d"), qs("e")}},
        {{qs("d")}, 0, 2, qs("Недостаточно остатка"), {qs("d"), qs("e")}},
        {{}, 2, 2, QString(), {}},
    };
    StockDocumentState state;
    for (const char *p : {"a", "b", "c", "d", "e"})
        state.addLine(line(p, 1));
    QStringList firstKeys;
    for (const StockDocumentLine &l : state.lines())
        firstKeys << l.key;
    EXPECT_EQ(QSet<QString>(firstKeys.begin(), firstKeys.end()).size(), 5) << "a key per line";

    ScriptedPoster script;
    for (const Run &run : runs) {
        script.refuse = run.refuse;
        const StockDocumentState::Outcome outcome = test::await(state.post(script.poster()));
        EXPECT_EQ(outcome.done, run.done);
        EXPECT_EQ(outcome.total, run.total);
        EXPECT_EQ(outcome.complete(), run.message.isEmpty());
        if (!run.message.isEmpty()) {
            // After a posted line the record's counts text, else the server's own words.
            QString want = run.message;
            if (outcome.done > 0)
                want = QString(t.postedPartly)
                           .replace(qs("{done}"), QString::number(run.done))
                           .replace(qs("{total}"), QString::number(run.total));
            EXPECT_EQ(stockDocumentFailureText(nullptr, outcome), want);
        }
        EXPECT_EQ(productsOf(state), run.left);
        EXPECT_FALSE(state.busy());
    }
    // Never two at a time, in order, and a refused line posted again under its own key.
    EXPECT_EQ(script.posted.join(u','), qs("a,b,c,c,d,d,d,e"));
    EXPECT_EQ(script.keys.at(2), script.keys.at(3)) << "the retried line keeps its key";
    EXPECT_EQ(script.keys.at(2), firstKeys.at(2));
    EXPECT_TRUE(state.postedAny());
    EXPECT_TRUE(state.lines().isEmpty());
}

TEST(StockDocument, ThePartlyPostedMessageNamesThisRunsCounts)
{
    StockDocumentState::Outcome outcome;
    outcome.done = 2;
    outcome.total = 5;
    outcome.failure = std::make_exception_ptr(std::runtime_error("gone"));
    // The record's own wording with the counts put in, whatever the language.
    QString want = stockLevelsL(nullptr).postedPartly;
    want.replace(qs("{done}"), qs("2")).replace(qs("{total}"), qs("5"));
    EXPECT_EQ(stockDocumentFailureText(nullptr, outcome), want);
    outcome.done = 0;
    EXPECT_EQ(stockDocumentFailureText(nullptr, outcome), stockLevelsL(nullptr).noConnection);
}

TEST(StockDocument, TheTypeStaysWhileLinesRemainAndTheGuardSeesIt)
{
    StockDocumentState state;
    const QVariant opened = state.snapshot();
    EXPECT_EQ(state.type(), qs("writeoff"));
    EXPECT_FALSE(state.canPost());
    state.setType(qs("supply"));
    EXPECT_EQ(state.type(), qs("supply"));
    EXPECT_FALSE(sameValueTree(opened, state.snapshot())) << "a changed type alone still asks";

    state.addLine(line("a", 2));
    EXPECT_TRUE(state.canPost());
    EXPECT_FALSE(state.canChangeType());
    state.setType(qs("inventory_adjust"));
    EXPECT_EQ(state.type(), qs("supply"));
    // The same item twice is two lines.
    state.addLine(line("a", 3));
    EXPECT_EQ(productsOf(state), QStringList({qs("a"), qs("a")}));
    state.removeLine(0);
    state.removeLine(0);
    EXPECT_TRUE(state.canChangeType());
    state.setType(qs("writeoff"));
    EXPECT_TRUE(sameValueTree(opened, state.snapshot()));
}

// ---- against the stand-in -----------------------------------------------------------------------

namespace {

class StockDocumentPost : public ApiFixture
{
protected:
    qsizetype movementsOf(const char *productId)
    {
        qsizetype n = 0;
        for (const auto &m : server.state().at("officeState").at("movements").as_array())
            n += json::optionalString(m.as_object(), "productId") == qs(productId);
        return n;
    }

    double balanceOf(const char *productId)
    {
        for (const auto &i : server.state().at("officeState").at("stock").as_array())
            if (json::optionalString(i.as_object(), "productId") == qs(productId))
                return i.as_object().at("quantity").to_number<double>();
        return -1;
    }

    StockDocumentState::Poster realPoster()
    {
        const TovuApi api(server.locationId());
        return [api](StockDocumentLine l, QString type) -> QCoro::Task<void> {
            const std::optional<qint64> cost = l.costPerUnit;
            co_await postStockMovementOnce(
                api, l.key, l.productId, l.quantity, type, U, cost, std::nullopt);
        };
    }
};

} // namespace

TEST_F(StockDocumentPost, ARetryAfterALostAnswerBooksTheLineOnce)
{
    StockDocumentState state;
    state.addLine(line("p-water", 2));
    state.addLine(line("p-honey", 100));
    const double water = balanceOf("p-water");
    const double honey = balanceOf("p-honey");
    // The first line is booked, then its answer is lost; the transport sends it once more by
    // itself when a connection closes unanswered, and that answer is lost too.
    server.http().setFault(
        qs("POST"), qs("/api/pos/:locationId/stock"), {.dropAfterHandling = true, .times = 2});
    StockDocumentState::Outcome first = test::await(state.post(realPoster()));
    EXPECT_EQ(first.done, 0);
    ASSERT_TRUE(first.failure);
    EXPECT_EQ(state.lines().size(), 2);
    EXPECT_DOUBLE_EQ(balanceOf("p-water"), water - 2) << "the server booked it";

    const StockDocumentState::Outcome retry = test::await(state.post(realPoster()));
    EXPECT_TRUE(retry.complete());
    EXPECT_DOUBLE_EQ(balanceOf("p-water"), water - 2) << "and not again";
    EXPECT_DOUBLE_EQ(balanceOf("p-honey"), honey - 100);
    EXPECT_EQ(movementsOf("p-water"), 1);
    EXPECT_EQ(movementsOf("p-honey"), 1);
    // The key travels as a header; the body stays as the operation writes it.
    EXPECT_FALSE(lastRequest().header("Idempotency-Key").isEmpty());
    EXPECT_FALSE(lastBody().contains("idempotencyKey"));
}
