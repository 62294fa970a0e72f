// The transport takes no answer without bounds: each family of call has its cap, an answer over it
// or past its deadline ends its reply, and replies the client gave up on hold no connection.

#include "api/api_test_fixture.h"

#include "api_internal.h"
#include "memory_use.h"

#include <QPointer>

using namespace tovu;
using namespace tovu::test;
using tovu::standin::Fault;
using tovu::standin::Flood;

namespace {

const QString Get = QStringLiteral("GET");
constexpr qint64 MB = 1024 * 1024;
// The fault for the menu is set on this route pattern, while the failure text names the path
// really asked for, with loc-1 in it.
const QString MenuRoute = QStringLiteral("/api/pos/:locationId/menu");
// A menu a careless client would take in place of the good one.
const QByteArray OtherMenu = R"({"currency":"XXX","categories":[],"products":[]})";

// The most a faulty answer may add to the process while the call runs.
constexpr qint64 MemoryBound = 100 * MB;

// Adds two small routes that answer correctly by themselves. The tests lay a fault over a path to
// make its answer huge, endless or slow, then use the plain routes to see that the client still
// works.
class AnswerBounds : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // Read through getMap, so it has to be a JSON object; /api/file is read through getBytes
        // and can be bare text.
        server.http().route(Get, QStringLiteral("/api/thing"), [](const standin::HttpRequest &) {
            return standin::HttpResponse::json(R"({"ok":true})");
        });
        server.http().route(Get, QStringLiteral("/api/file"), [](const standin::HttpRequest &) {
            return standin::HttpResponse::text("data", 200);
        });
    }

    QString menuPath() const { return QStringLiteral("/api/pos/loc-1/menu"); }
};

QString tooLarge(const char *what, int megabytes)
{
    // The number goes into the last piece only, so a percent sign in the path would stay as it is.
    // Example: "GET /api/thing" with 8 gives "answer too large: GET /api/thing sent more than 8
    // MB".
    return QStringLiteral("answer too large: ") + QString::fromLatin1(what)
           + QStringLiteral(" sent more than %1 MB").arg(megabytes);
}

} // namespace

// Three families are tried on both sides of their caps or past them: the menu at 32 MB, ordinary
// reads at 8 MB and file downloads at 64 MB. An announced size and an endless body must fail with
// the same text.
TEST_F(AnswerBounds, EachFamilyTakesAnswersUpToItsCapAndNoMore)
{
    const TovuApi api(QStringLiteral("loc-1"));
    const auto menu = [&] {
        // The coroutine takes the api as a parameter because parameters live in its own frame,
        // while captures live only as long as the closure object.
        return outcomeOf(
            [](TovuApi a) -> QCoro::Task<QString> {
                const MenuFetch feed = co_await a.fetchMenuRaw();
                // A missing body becomes an empty string, which then fails the size check instead
                // of throwing here.
                co_return feed.body.value_or(QString());
            }(api),
            std::chrono::seconds(10));
    };
    const auto map = [] {
        return outcomeOf(Routines::getMap(QStringLiteral("/api/thing")), std::chrono::seconds(10));
    };
    const auto file = [] {
        return outcomeOf(Routines::getBytes(QStringLiteral("/api/file")), std::chrono::seconds(10));
    };
    const struct
    {
        const char *label;
        QString target;
        Fault fault;
        // The menu call holds a reference to the api above, so that object has to outlive this
        // table.
        std::function<Outcome()> call;
        Kind kind;
        QString message; // Plain: the failure's text
        qint64 bodySize; // Ok: the size of what the call gave back
    } cases[] = {
        {"a 50 MB menu, announced",
         MenuRoute,
         Fault{.body = OtherMenu, .flood = Flood::Sized, .floodBytes = 50 * MB},
         menu,
         Kind::Plain,
         tooLarge("GET /api/pos/loc-1/menu", 32)},
        {"an endless menu",
         MenuRoute,
         Fault{.body = OtherMenu, .flood = Flood::Endless},
         menu,
         Kind::Plain,
         tooLarge("GET /api/pos/loc-1/menu", 32)},
        {"a 20 MB menu is a large venue, not a fault",
         MenuRoute,
         Fault{.body = OtherMenu, .flood = Flood::Sized, .floodBytes = 20 * MB},
         menu,
         Kind::Ok,
         {},
         20 * MB},
        {"an endless answer to an ordinary read",
         QStringLiteral("/api/thing"),
         Fault{.flood = Flood::Endless},
         map,
         Kind::Plain,
         tooLarge("GET /api/thing", 8)},
        {"a 12 MB answer to an ordinary read",
         QStringLiteral("/api/thing"),
         Fault{.flood = Flood::Sized, .floodBytes = 12 * MB},
         map,
         Kind::Plain,
         tooLarge("GET /api/thing", 8)},
        {"a 40 MB export",
         QStringLiteral("/api/file"),
         Fault{.flood = Flood::Sized, .floodBytes = 40 * MB},
         file,
         Kind::Ok,
         {},
         40 * MB},
        {"an endless export",
         QStringLiteral("/api/file"),
         Fault{.flood = Flood::Endless},
         file,
         Kind::Plain,
         tooLarge("GET /api/file", 64)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The table is const, so each case works on a copy that can be given its count.
        Fault fault = c.fault;
        fault.times = 1;
        server.http().setFault(Get, c.target, fault);
        Outcome o;
        const qint64 growth = residentGrowth([&] { o = c.call(); });
        // A wrong kind ends the whole test, as the checks below read either the message or the
        // value depending on it; the trace label tells which case it was.
        ASSERT_EQ(kindName(o.kind), std::string(kindName(c.kind))) << o.describe();
        if (c.kind == Kind::Plain) {
            EXPECT_EQ(o.message, c.message);
        }
        if (c.kind == Kind::Ok) {
            // Blanks after the JSON are part of the body as sent.
            const qint64 size = o.value.is_string() ? qint64(o.value.get_string().size()) : -1;
            // The -1 for a value that is not a string can match no expected size.
            EXPECT_EQ(size, c.bodySize);
        } else {
            // Checked for failures alone, since a good answer of 20 or 40 MB is rightly kept in
            // memory. The bound lies above the largest cap in the table, 64 MB, so reading up to a
            // cap fits but running on without end does not.
            EXPECT_LT(growth, MemoryBound) << growth / MB << " MB";
        }
        // The connection the fault held is gone: the next call is answered.
        server.http().clearFaults();
        EXPECT_EQ(
            outcomeOf(Routines::getMap(QStringLiteral("/api/thing")), std::chrono::seconds(10))
                .kind,
            Kind::Ok);
    }
}

TEST_F(AnswerBounds, ATricklingAnswerEndsAtItsDeadlineAndHoldsNoMemory)
{
    setApiTimeoutScale(0.05); // 6 s become 300 ms
    // With a piece about every 20 ms, some 15 arrive within the 300 ms. Data that keeps coming
    // must not push the deadline back.
    server.http().setFault(Get, MenuRoute, Fault{.flood = Flood::Trickle, .trickleMs = 20});
    Outcome o;
    const qint64 growth = residentGrowth([&] {
        o = outcomeOf(TovuApi(QStringLiteral("loc-1")).fetchMenuRaw(), std::chrono::seconds(3));
    });
    EXPECT_EQ(o.kind, Kind::Timeout) << o.describe();
    EXPECT_LT(growth, MemoryBound);
}

TEST_F(AnswerBounds, RepliesGivenUpOnLeaveThePoolFree)
{
    // Six trickling answers take every connection the client opens to one host. Once their calls
    // have given up, a seventh request must reach the server and be answered.
    setApiTimeoutScale(0.05);
    server.http().setFault(Get,
                           QStringLiteral("/api/stuck"),
                           Fault{.times = 6, .flood = Flood::Trickle, .trickleMs = 20});
    int timedOut = 0;
    int ended = 0;
    // The counters come in as reference parameters, so the coroutine's frame refers to the test's
    // locals and not to the closure.
    const auto stuck = [](int &timedOut, int &ended) -> QCoro::Task<> {
        try {
            co_await Routines::getMap(QStringLiteral("/api/stuck"));
        } catch (const ApiTimeout &) {
            ++timedOut;
        } catch (...) {
        }
        // Counts every ending, whatever the exception, so the wait below finishes even when a call
        // fails in another way; the timeout count then shows the difference.
        ++ended;
    };
    // The returned tasks are dropped at once: a QCoro coroutine starts when called and runs on
    // without its task, so all six are under way together.
    for (int i = 0; i < 6; ++i)
        stuck(timedOut, ended);
    ASSERT_TRUE(test::waitUntil([&] { return ended == 6; }, std::chrono::seconds(5)));
    EXPECT_EQ(timedOut, 6);
    // Shows that all six requests reached the server and really held connections, rather than
    // timing out in the client's queue.
    EXPECT_EQ(server.http().countRequests(Get, QStringLiteral("/api/stuck")), 6);

    const Outcome seventh
        = outcomeOf(Routines::getMap(QStringLiteral("/api/thing")), std::chrono::seconds(3));
    EXPECT_EQ(seventh.kind, Kind::Ok) << seventh.describe();
}

TEST_F(AnswerBounds, AReplyEndsWithItsOwner)
{
    server.http().setFault(Get,
                           QStringLiteral("/api/thing"),
                           Fault{.times = 1, .flood = Flood::Trickle, .trickleMs = 20});
    auto *owner = new QObject;
    bool handled = false;
    // The owner is also the context of this connection, so deleting it disconnects the handler
    // too.
    QObject::connect(
        &server.http(), &standin::HttpServer::requestHandled, owner, [&] { handled = true; });
    const auto call = [](QObject *owner) -> QCoro::Task<HttpAnswer> {
        HttpCall c(QByteArrayLiteral("GET"), QUrl(apiBase() + QStringLiteral("/api/thing")));
        c.owner = owner;
        co_return co_await tovuHttp().send(std::move(c), std::chrono::seconds(60));
    };
    auto task = call(owner);
    // The owner may go only once the server has handled the request; deleted earlier, it would not
    // test a reply already in progress.
    ASSERT_TRUE(test::waitUntil([&] { return handled; }, std::chrono::seconds(5)));
    delete owner;
    // Long before its own deadline.
    const Outcome o = outcomeOf(std::move(task), std::chrono::seconds(5));
    // Cancelling is reported as a plain failure with its own text, distinct from a timeout.
    EXPECT_EQ(o.kind, Kind::Plain) << o.describe();
    EXPECT_EQ(o.message, QStringLiteral("cancelled: GET /api/thing"));
}

TEST_F(AnswerBounds, OfficeListsTakeTheLargestVenueAndTellAListTooLargeFromNoConnection)
{
    // 100,000 products as the office lists them.
    constexpr int Products = 100000;
    QByteArray catalogue = R"({"products":[)";
    for (int i = 0; i < Products; ++i) {
        if (i)
            catalogue += ',';
        // Row 342, for example, gets id p-342, category c-42 (342 % 300) and barcode
        // 4600000000342: "46" and the number padded to 11 digits.
        const QByteArray n = QByteArray::number(i);
        catalogue += R"({"id":"p-)" + n + R"(","name":"Товар номер )" + n + R"(","categoryId":"c-)"
                     + QByteArray::number(i % 300)
                     + R"(","type":"goods","price":1250000,"cost":100000,"unit":"pcs",)"
                     + R"("barcode":"46)" + n.rightJustified(11, '0')
                     + R"(","stock":12.5,"minStock":2,"active":true})";
    }
    catalogue += "]}";
    // Guards the test itself: if the list fitted into 8 MB, its success would not show that office
    // lists have a larger cap. At nearly 200 bytes a row it comes to some 18 MB.
    ASSERT_GT(catalogue.size(), 8 * MB); // over the cap of the till's ordinary reads
    const QString path = QStringLiteral("/api/pos/loc-1/products");
    server.http().setFault(Get, path, Fault{.body = catalogue, .times = 1});
    const TovuApi api(QStringLiteral("loc-1"));
    const Outcome all
        = outcomeOf(api.products(QStringLiteral("u-owner")), std::chrono::seconds(60));
    ASSERT_EQ(all.kind, Kind::Ok) << all.describe();
    EXPECT_EQ(all.value.as_array().size(), size_t(Products));

    // Past the cap the call fails as too large, which the office tells apart from no connection.
    server.http().setFault(Get, path, Fault{.times = 1, .flood = Flood::Endless});
    bool wasTooLarge = false;
    QString message;
    // Capturing by reference works here because the closure is a named local that outlives the
    // await below.
    const auto endless = [&]() -> QCoro::Task<> {
        try {
            co_await api.products(QStringLiteral("u-owner"));
        } catch (const ApiAnswerTooLarge &e) {
            // The exception type is caught directly, since an Outcome shows an answer too large
            // only as Kind::Plain. Any other exception leaves the flag false and fails the check.
            wasTooLarge = true;
            message = e.message();
        } catch (...) {
        }
    };
    test::await(endless(), std::chrono::seconds(60));
    EXPECT_TRUE(wasTooLarge);
    EXPECT_EQ(message, tooLarge("GET /api/pos/loc-1/products", 96));
}
