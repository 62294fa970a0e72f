// The transport of the API client: base choice, the shared client's headers, the update-required
// flag, time-outs and connection failures, and the status mapping of the request routines.

#include "api/api_test_fixture.h"

#include "api_internal.h"
#include "missing_network.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace tovu;
using namespace tovu::test;
using tovu::standin::Fault;

namespace {

const QString Get = QStringLiteral("GET");
const QString Post = QStringLiteral("POST");

// One row of the tables that drive the status mapping tests: the answer the test server is told to
// give and the outcome the routine must turn it into. Expect is filled by position as kind, value
// as JSON text, status, text, code, message, so a Plain row has to write nullptr, 0, nullptr,
// nullptr before it reaches its message.
struct RoutineCase
{
    const char *label;
    int status;
    // The body is a plain C string, so a row can hold bytes that are not valid UTF-8 but not a
    // zero byte, which would end it early.
    const char *body;
    Expect expect;
};

// Adds nothing to ApiFixture; it only gives these tests a suite name of their own. The tests that
// need a server use TEST_F with it, while the pure functions are tested with TEST and touch no
// server.
class Transport : public ApiFixture
{
};

} // namespace

// The match with UZ ignores case but must cover the whole code: "uz" gives the home base, "UZB"
// the other one. An absent code and an empty one both count as abroad.
TEST(ServerBase, RegionForDeviceCountry)
{
    // The override outlives the test body, so it has to be taken back at the end. The checks in
    // between are EXPECT and not ASSERT for that reason too: an ASSERT that failed would return
    // early and leave the .test addresses in place for later tests.
    overrideRegionBases(
        std::pair{QStringLiteral("https://home.test"), QStringLiteral("https://intl.test")});
    const struct
    {
        // Optional because "no code at all" and "an empty code" are two different inputs, even
        // though both rows expect the same base.
        std::optional<QString> code;
        const char *base;
    } cases[] = {
        {QStringLiteral("UZ"), "https://home.test"},
        {QStringLiteral("uz"), "https://home.test"},
        {QStringLiteral("Uz"), "https://home.test"},
        {QStringLiteral("US"), "https://intl.test"},
        {QStringLiteral("UZB"), "https://intl.test"},
        {QString(), "https://intl.test"},
        {std::nullopt, "https://intl.test"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(regionBaseForDeviceCountry(c.code), QString::fromLatin1(c.base))
            << (c.code ? c.code->toStdString() : "<absent>");
    overrideRegionBases(std::nullopt);
}

TEST(ServerBase, OtherRegionAndCoverFollowTheCurrentBase)
{
    // The home base is given with a trailing slash on purpose. It must be cut off when stored or
    // read, or the paths added to it, such as /login-cover-default.jpg, would begin with two
    // slashes, and comparing it with the current base would fail.
    overrideRegionBases(
        std::pair{QStringLiteral("https://home.test/"), QStringLiteral("https://intl.test")});
    EXPECT_EQ(homeRegionBase(), QStringLiteral("https://home.test")); // no trailing slash

    // The current base is what decides the answers below: with home.test set, the other region is
    // intl.test, and after the switch to intl.test it is home.test again. The cover address is
    // built on whichever base is current.
    setApiBase(QStringLiteral("https://home.test"));
    EXPECT_EQ(api_internal::otherRegionBase(), QStringLiteral("https://intl.test"));
    EXPECT_EQ(defaultCoverUrl(), QStringLiteral("https://home.test/login-cover-default.jpg"));
    EXPECT_EQ(api_internal::apiHost(), QStringLiteral("home.test"));

    setApiBase(QStringLiteral("https://intl.test"));
    EXPECT_EQ(api_internal::otherRegionBase(), QStringLiteral("https://home.test"));
    EXPECT_EQ(defaultCoverUrl(), QStringLiteral("https://intl.test/login-cover-default.jpg"));

    // Any base other than the home-region one counts as "not home".
    setApiBase(QStringLiteral("https://elsewhere.test/"));
    // setApiBase drops the trailing slash as well, so callers can join base and path without
    // looking at how the base was typed.
    EXPECT_EQ(apiBase(), QStringLiteral("https://elsewhere.test"));
    EXPECT_EQ(api_internal::otherRegionBase(), QStringLiteral("https://home.test"));
    overrideRegionBases(std::nullopt);
}

// The choice falls through three steps: a stored base that is not empty wins, then a stored
// location means the home base, and only then does the device region count. So a paired device
// with region US and no stored base still gets home.test, while an unpaired one with US would get
// intl.test.
TEST(ServerBase, ChoiceAtStart)
{
    overrideRegionBases(
        std::pair{QStringLiteral("https://home.test"), QStringLiteral("https://intl.test")});
    const struct
    {
        const char *label;
        // Absent and empty must behave alike here. The last row holds an engaged optional with an
        // empty string; a check for has_value() alone would return that empty string as the base.
        std::optional<QString> stored;
        bool locationStored;
        std::optional<QString> region;
        const char *base;
    } cases[] = {
        {"stored base wins",
         QStringLiteral("https://intl.test"),
         false,
         QStringLiteral("UZ"),
         "https://intl.test"},
        {"stored base wins when paired",
         QStringLiteral("https://home.test"),
         true,
         QStringLiteral("US"),
         "https://home.test"},
        {"never paired, Uzbekistan",
         std::nullopt,
         false,
         QStringLiteral("UZ"),
         "https://home.test"},
        {"never paired, elsewhere", std::nullopt, false, QStringLiteral("DE"), "https://intl.test"},
        {"never paired, no region", std::nullopt, false, std::nullopt, "https://intl.test"},
        {"paired without a stored base",
         std::nullopt,
         true,
         QStringLiteral("US"),
         "https://home.test"},
        {"an empty stored base counts as none",
         QString(),
         true,
         QStringLiteral("US"),
         "https://home.test"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(startupApiBase(c.stored, c.locationStored, c.region), QString::fromLatin1(c.base))
            << c.label;
    overrideRegionBases(std::nullopt);
}

// Codes that were withdrawn are mapped to their present ones, for example ZR to CD. A code that is
// not in that group comes back as it was, and so does the empty string.
TEST(ServerBase, WithdrawnRegionCodesAreReplaced)
{
    const std::pair<const char *, const char *> cases[] = {{"BU", "MM"},
                                                           {"DD", "DE"},
                                                           {"FX", "FR"},
                                                           {"TP", "TL"},
                                                           {"YD", "YE"},
                                                           {"ZR", "CD"},
                                                           {"UZ", "UZ"},
                                                           {"US", "US"},
                                                           {"", ""}};
    for (const auto &[old, now] : cases)
        EXPECT_EQ(canonicalRegionCode(QString::fromLatin1(old)), QString::fromLatin1(now)) << old;

    overrideDeviceRegionCode(std::optional<QString>(QStringLiteral("UZ")));
    EXPECT_EQ(deviceRegionCode(), std::optional(QStringLiteral("UZ")));
    // The argument is spelled out as an optional holding nothing, which stands for a device that
    // reports no region. It is not the same as the bare std::nullopt that ends the test and takes
    // the override away.
    overrideDeviceRegionCode(std::optional<QString>());
    EXPECT_EQ(deviceRegionCode(), std::nullopt);
    overrideDeviceRegionCode(std::nullopt);
}

TEST(Failures, TextForms)
{
    // The general text with the status is used only when no explanation was given. An explanation
    // replaces it whole, without the status.
    EXPECT_EQ(ApiRejected(400).text(), QStringLiteral("Ошибка сервера (400)"));
    // what() is compared byte by byte with a Cyrillic literal, so it has to hold the text in
    // UTF-8, not in the local 8-bit encoding.
    EXPECT_STREQ(ApiRejected(200).what(), "Ошибка сервера (200)");
    EXPECT_EQ(ApiRejected(409, QStringLiteral("Смена уже открыта"), QStringLiteral("x")).text(),
              QStringLiteral("Смена уже открыта"));
    EXPECT_EQ(ApiRejected(400, QString()).text(), QString()); // an empty explanation is still one
    // The two factories build the same shape, a subject followed by the status. The path form
    // keeps the query string, which the mapping tests below rely on when they compare whole
    // messages.
    EXPECT_EQ(ApiFailure::wordAndStatus(QStringLiteral("orders"), 503).message(),
              QStringLiteral("orders 503"));
    EXPECT_EQ(ApiFailure::pathAndStatus(QStringLiteral("/api/shifts/s1/xreport?userId=u1"), 502)
                  .message(),
              QStringLiteral("/api/shifts/s1/xreport?userId=u1 502"));
    // Time-outs and connection failures are plain failures to every caller.
    EXPECT_NO_THROW(try { throw ApiTimeout(QStringLiteral("t")); } catch (const ApiFailure &){});
    // The inner catch takes only ApiFailure. If the thrown type stopped deriving from it, the
    // exception would pass that catch, reach EXPECT_NO_THROW and fail the test, so this checks the
    // class hierarchy at run time.
    EXPECT_NO_THROW(
        try { throw ApiConnectionError(QStringLiteral("c")); } catch (const ApiFailure &){});
}

// The type is picked from what follows the last dot, ignoring case: "archive.tar.png" is
// image/png. Everything without a known image suffix falls back to image/jpeg, including a name
// that ends in a dot, an empty name and even an .mp3.
TEST(Uploads, ImageMediaType)
{
    const std::pair<const char *, const char *> cases[] = {{"photo.PNG", "image/png"},
                                                           {"photo.png", "image/png"},
                                                           {"a.jpg", "image/jpeg"},
                                                           {"a.JPEG", "image/jpeg"},
                                                           {"a.webp", "image/webp"},
                                                           {"a.gif", "image/gif"},
                                                           {"a.heic", "image/heic"},
                                                           {"a.HEIF", "image/heif"},
                                                           {"a.bmp", "image/bmp"},
                                                           {"scan.tiff", "image/jpeg"},
                                                           {"noextension", "image/jpeg"},
                                                           {"archive.tar.png", "image/png"},
                                                           {"trailing.", "image/jpeg"},
                                                           {"bell.mp3", "image/jpeg"},
                                                           {"", "image/jpeg"}};
    for (const auto &[name, type] : cases)
        EXPECT_EQ(api_internal::imageMediaType(QString::fromLatin1(name)),
                  QString::fromLatin1(type))
            << name;
}

TEST(Encoding, SegmentsAndQueryComponents)
{
    using api_internal::queryComponent;
    using api_internal::segment;
    // Letters, digits and the marks - _ . ~ stay as they are; the rest is percent-encoded from its
    // UTF-8 bytes. An id that contains a slash or a question mark therefore stays one path segment
    // and cannot start a new segment or a query.
    EXPECT_EQ(segment(QStringLiteral("ord-1_a.b~c")), QStringLiteral("ord-1_a.b~c"));
    EXPECT_EQ(segment(QStringLiteral("a/b?c=d&e#f")), QStringLiteral("a%2Fb%3Fc%3Dd%26e%23f"));
    EXPECT_EQ(segment(QStringLiteral("client:5f0c")), QStringLiteral("client%3A5f0c"));
    EXPECT_EQ(segment(QStringLiteral("Стол 1")), QStringLiteral("%D0%A1%D1%82%D0%BE%D0%BB%201"));
    // Encoding cannot help with "." and "..", since dots are left alone and URL handling resolves
    // such segments as path steps. They are refused with an exception, so that an id can never
    // change which path is requested.
    EXPECT_THROW(segment(QStringLiteral("..")), std::invalid_argument);
    EXPECT_THROW(segment(QStringLiteral(".")), std::invalid_argument);
    // Query values use the form rules, where a space becomes "+". A real plus must then be sent as
    // %2B, or the phone number would arrive with a space in its place. In a path segment, by
    // contrast, a space is %20.
    EXPECT_EQ(queryComponent(QStringLiteral("+998 90 123")), QStringLiteral("%2B998+90+123"));
    EXPECT_EQ(queryComponent(QStringLiteral("a&b=c")), QStringLiteral("a%26b%3Dc"));
}

TEST(Encoding, WireTimes)
{
    const QDate day(2026, 3, 7);
    // A local time is written without any zone mark and so keeps the wall clock reading.
    // Milliseconds always take three digits: 20 ms is .020, and a whole second still ends in .000.
    EXPECT_EQ(api_internal::wireTime(QDateTime(day, QTime(9, 5, 1, 20), Qt::LocalTime)),
              QStringLiteral("2026-03-07T09:05:01.020"));
    EXPECT_EQ(api_internal::wireTime(QDateTime(day, QTime(9, 5, 1), Qt::UTC)),
              QStringLiteral("2026-03-07T09:05:01.000Z"));
    // A time with an offset is converted to UTC before writing: 14:00 at +05:00 is 14 - 5 = 09:00,
    // marked with Z.
    EXPECT_EQ(api_internal::wireTime(QDateTime(day, QTime(14, 0), Qt::OffsetFromUTC, 5 * 3600)),
              QStringLiteral("2026-03-07T09:00:00.000Z"));
}

// getMap accepts nothing but status 200 with an object. The body is parsed before the status is
// judged, so a page that is not JSON gives Format even with a 400 or 502, while an empty body
// counts as having no content and leaves the decision to the status. After that, 500 and up are
// plain failures naming path and status, and the rest are refusals that carry the status.
TEST_F(Transport, GetMapStatusMapping)
{
    const QString path = QStringLiteral("/api/probe?locationId=loc-1");
    // For the text of a refusal, message goes before error, and a null message counts as absent.
    // Members that are not strings are turned into text, so error 42 and code 7 arrive as "42" and
    // "7". A list in the body has no members to read, so only the status remains.
    const RoutineCase cases[] = {
        {"200 with an object", 200, R"({"a":1})", {Kind::Ok, R"({"a":1})"}},
        {"200 with a list", 200, "[1]", {Kind::Rejected, nullptr, 200}},
        {"200 empty", 200, "", {Kind::Rejected, nullptr, 200}},
        {"201 with an object", 201, R"({"a":1})", {Kind::Rejected, nullptr, 201}},
        {"404 message before error, with code",
         404,
         R"({"message":"nope","error":"e","code":"c"})",
         {Kind::Rejected, nullptr, 404, "nope", "c"}},
        {"400 message null",
         400,
         R"({"message":null,"error":"e"})",
         {Kind::Rejected, nullptr, 400, "e"}},
        {"400 members of other kinds as text",
         400,
         R"({"error":42,"code":7})",
         {Kind::Rejected, nullptr, 400, "42", "7"}},
        {"401 empty", 401, "", {Kind::Rejected, nullptr, 401}},
        {"403 a list", 403, R"(["x"])", {Kind::Rejected, nullptr, 403}},
        {"302 not followed",
         302,
         R"({"message":"moved"})",
         {Kind::Rejected, nullptr, 302, "moved"}},
        {"500 with JSON",
         500,
         R"({"message":"boom"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/probe?locationId=loc-1 500"}},
        {"503 empty",
         503,
         "",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/probe?locationId=loc-1 503"}},
        {"502 with an HTML page", 502, "<html>bad gateway</html>", {Kind::Format}},
        {"400 not JSON", 400, "nope", {Kind::Format}},
        {"200 not UTF-8", 200, "{\"a\":\"\xff\xfe\"}", {Kind::Format}},
        {"200 truncated", 200, R"({"a":)", {Kind::Format}},
    };
    for (const auto &c : cases) {
        // The answer is registered under the path without its query, although the request carries
        // ?locationId=loc-1. Each round prepares its own answer right before the one call that
        // uses it.
        answerOnce(Get, QStringLiteral("/api/probe"), c.status, bytes(c.body));
        expectOutcome(outcomeOf(Routines::getMap(path)), c.expect, c.label);
    }
    EXPECT_EQ(ApiRejected(200).text(), QStringLiteral("Ошибка сервера (200)"));
}

// getList is stricter about the status than getMap: anything but 200 is a plain failure with path
// and status, and the body is not read. That is why a 403 with a message is not a refusal here,
// and why a 404 with HTML is not a format failure.
TEST_F(Transport, GetListStatusMapping)
{
    struct ListCase
    {
        const char *label;
        // Without a key the body itself must be a list. With a key, the member of that name is
        // taken from an object, a missing or null member gives an empty list, and a bare list is
        // accepted as well. JSON of any other shape is a type failure, not a format one.
        std::optional<QString> key;
        int status;
        const char *body;
        Expect expect;
    };
    const auto items = std::optional(QStringLiteral("items"));
    const ListCase cases[] = {
        {"no key, a list",
         std::nullopt,
         200,
         R"([{"id":"a"},{"id":"b"}])",
         {Kind::Ok, R"([{"id":"a"},{"id":"b"}])"}},
        {"no key, an object", std::nullopt, 200, R"({"items":[]})", {Kind::Type}},
        {"key, empty object", items, 200, "{}", {Kind::Ok, "[]"}},
        {"key, null member", items, 200, R"({"items":null})", {Kind::Ok, "[]"}},
        {"key, member list",
         items,
         200,
         R"({"items":[{"id":"a"}],"total":1})",
         {Kind::Ok, R"([{"id":"a"}])"}},
        {"key, bare list", items, 200, R"([{"id":"a"}])", {Kind::Ok, R"([{"id":"a"}])"}},
        {"key, member of another kind", items, 200, R"({"items":"x"})", {Kind::Type}},
        {"key, a text", items, 200, R"("x")", {Kind::Type}},
        {"403 is a plain failure",
         items,
         403,
         R"({"message":"forbidden"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/list?x=1 403"}},
        {"201 is a plain failure",
         std::nullopt,
         201,
         "[]",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/list?x=1 201"}},
        {"404 with HTML is not read",
         std::nullopt,
         404,
         "<html/>",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/list?x=1 404"}},
        {"500",
         std::nullopt,
         500,
         "",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/list?x=1 500"}},
        {"200 empty", std::nullopt, 200, "", {Kind::Format}},
        {"200 not JSON", items, 200, "<html/>", {Kind::Format}},
    };
    for (const auto &c : cases) {
        answerOnce(Get, QStringLiteral("/api/list"), c.status, bytes(c.body));
        expectOutcome(outcomeOf(Routines::getList(QStringLiteral("/api/list?x=1"), c.key)),
                      c.expect,
                      c.label);
    }
}

// send takes 200, 201 and 204 as success and is lenient about what comes with them: an empty body
// or a list becomes an empty object, where getMap would refuse. A body that is not JSON is still a
// format failure whatever the status, and 304 counts as a refusal.
TEST_F(Transport, SendStatusMapping)
{
    const RoutineCase cases[] = {
        {"200 with an object", 200, R"({"id":"s1"})", {Kind::Ok, R"({"id":"s1"})"}},
        {"201 with an object", 201, R"({"id":"s1"})", {Kind::Ok, R"({"id":"s1"})"}},
        {"204 empty", 204, "", {Kind::Ok, "{}"}},
        {"200 with a list", 200, "[1,2]", {Kind::Ok, "{}"}},
        {"409 error and code",
         409,
         R"({"error":"Операция выполняется","code":"op_in_progress"})",
         {Kind::Rejected, nullptr, 409, "Операция выполняется", "op_in_progress"}},
        {"400 message before error",
         400,
         R"({"message":"m","error":"e"})",
         {Kind::Rejected, nullptr, 400, "m"}},
        {"400 message null",
         400,
         R"({"message":null,"error":"e"})",
         {Kind::Rejected, nullptr, 400, "e"}},
        {"422 empty", 422, "", {Kind::Rejected, nullptr, 422}},
        {"304 is a refusal", 304, "", {Kind::Rejected, nullptr, 304}},
        {"503 with JSON",
         503,
         R"({"message":"down"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/things 503"}},
        {"200 not JSON", 200, "ok", {Kind::Format}},
        {"502 HTML", 502, "<html/>", {Kind::Format}},
    };
    for (const auto &c : cases) {
        answerOnce(Post, QStringLiteral("/api/things"), c.status, bytes(c.body));
        expectOutcome(outcomeOf(Routines::send(QStringLiteral("POST"),
                                               QStringLiteral("/api/things"),
                                               boost::json::object{{"a", 1}})),
                      c.expect,
                      c.label);
    }
}

TEST_F(Transport, SendPicksTheVerbAndSendsJson)
{
    // Only the exact upper-case names PATCH and PUT change the verb; everything else goes out as
    // POST. So "DELETE" and "patch" both arrive as POST.
    const std::pair<const char *, const char *> verbs[] = {{"POST", "POST"},
                                                           {"PATCH", "PATCH"},
                                                           {"PUT", "PUT"},
                                                           {"DELETE", "POST"},
                                                           {"patch", "POST"}};
    for (const auto &[asked, sent] : verbs) {
        // The answer is set under the verb that is expected on the wire, not under the one asked
        // for. A request sent with a different verb would not meet it.
        server.http().setFault(QString::fromLatin1(sent),
                               QStringLiteral("/api/things"),
                               Fault{.status = 200, .body = QByteArray("{}"), .times = 1});
        test::await(Routines::send(QString::fromLatin1(asked),
                                   QStringLiteral("/api/things"),
                                   boost::json::object{{"b", 0.5}, {"a", "ж"}}));
        const auto &r = lastRequest();
        EXPECT_EQ(r.method, QString::fromLatin1(sent)) << asked;
        EXPECT_EQ(r.body, QByteArray(R"({"b":0.5,"a":"ж"})"))
            << asked; // member order and numbers kept
        EXPECT_EQ(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
    }
}

TEST_F(Transport, GetBytesStatusMapping)
{
    const RoutineCase cases[] = {
        {"200 bytes", 200, "PK\x03\x04 binary", {Kind::Ok, R"("PK\u0003\u0004 binary")"}},
        {"200 empty", 200, "", {Kind::Ok, R"("")"}},
        {"201 is a refusal", 201, R"({"message":"m"})", {Kind::Rejected, nullptr, 201, "m"}},
        {"403 not JSON", 403, "forbidden", {Kind::Rejected, nullptr, 403}},
        {"403 not UTF-8", 403, "\xff", {Kind::Rejected, nullptr, 403}},
        {"404 error and code",
         404,
         R"({"error":"e","code":"c"})",
         {Kind::Rejected, nullptr, 404, "e", "c"}},
        {"500",
         500,
         "<html/>",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "/api/export?from=1 500"}},
    };
    for (const auto &c : cases) {
        answerOnce(Get, QStringLiteral("/api/export"), c.status, bytes(c.body));
        expectOutcome(
            outcomeOf(Routines::getBytes(QStringLiteral("/api/export?from=1"))), c.expect, c.label);
    }
}

// Only 200 means deleted, and its body is ignored; a 204 is a refusal. From a refusal just the
// error member is taken, so neither message nor code reaches the caller, and a body that is not
// JSON does no more than leave the text out.
TEST_F(Transport, OfficeDeleteStatusMapping)
{
    const QString path = QStringLiteral("/api/pos/loc-1/expenses?id=e1&userId=u1");
    const RoutineCase cases[] = {
        {"200", 200, "", {Kind::Ok}},
        {"200 not JSON is not read", 200, "deleted", {Kind::Ok}},
        {"204 is a refusal", 204, "", {Kind::Rejected, nullptr, 204}},
        {"404 takes only error",
         404,
         R"({"message":"m","error":"Нет записи","code":"c"})",
         {Kind::Rejected, nullptr, 404, "Нет записи"}},
        {"403 message alone", 403, R"({"message":"m"})", {Kind::Rejected, nullptr, 403}},
        {"409 not JSON", 409, "<html/>", {Kind::Rejected, nullptr, 409}},
        {"500",
         500,
         R"({"error":"e"})",
         {Kind::Plain,
          nullptr,
          0,
          nullptr,
          nullptr,
          "/api/pos/loc-1/expenses?id=e1&userId=u1 500"}},
    };
    for (const auto &c : cases) {
        answerOnce(QStringLiteral("DELETE"),
                   QStringLiteral("/api/pos/loc-1/expenses"),
                   c.status,
                   bytes(c.body));
        expectOutcome(outcomeOf(Routines::officeDelete(path)), c.expect, c.label);
        // Everything the server needs is in the query, so the DELETE must go out with an empty
        // body.
        EXPECT_TRUE(lastRequest().body.isEmpty());
    }
}

TEST_F(Transport, PooledConnectionsCloseWhenIdle)
{
    // A bare keep-alive server that counts the connections made to it.
    QTcpServer raw;
    ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&raw, &QTcpServer::newConnection, &raw, [&] {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left. Counting signals instead could give too low a number.
        while (QTcpSocket *s = raw.nextPendingConnection()) {
            ++connections;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                // A GET has no body, so the blank line marks the end of the request. The answer
                // states its length of 2 bytes for "{}" and does not ask to close, which lets the
                // client reuse the connection for the next call.
                if (s->readAll().contains("\r\n\r\n"))
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                             "2\r\n\r\n{}");
            });
        }
    });
    setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort()));
    // 90 s of idleness become 900 ms; the requests' own 6 s become 60 ms, enough on a busy machine.
    setApiTimeoutScale(0.01);

    test::await(Routines::getMap(QStringLiteral("/api/a")));
    test::await(Routines::getMap(QStringLiteral("/api/b")));
    EXPECT_EQ(connections, 1); // kept open between requests
    // The condition is never true, so this waits the full 1300 ms, well past the 900 ms after
    // which an idle connection is dropped.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(1300));
    test::await(Routines::getMap(QStringLiteral("/api/c")));
    EXPECT_EQ(connections, 2); // the idle one was closed
}

TEST_F(Transport, HeadersFollowTheCurrentBaseHost)
{
    // A second server on another loopback host stands for the other region.
    standin::StandinServer other;
    // The second server needs another address and not just another port, because the check is on
    // the host and QUrl::host() leaves the port out. Port 0 lets the system pick a free one, and a
    // result of 0 means that listening failed.
    ASSERT_NE(other.listen(0, QHostAddress(QStringLiteral("127.0.0.2"))), 0);
    const QString here = server.baseUrl();
    const QString there = other.baseUrl();
    ASSERT_NE(QUrl(here).host(), QUrl(there).host());

    // Reads the two headers from the last request a server received. A header that was not sent
    // reads as an empty array, which is how the expectations below say "no token".
    const auto headersOf = [](standin::StandinServer &s) {
        const auto r = s.http().requests().last();
        return std::pair{r.header("authorization"), r.header("x-app-version")};
    };
    // Goes straight to the shared client with a full URL, so a request can be aimed at a host
    // other than the current base. The Routines build on the current base and could not show that
    // case.
    const auto hit = [](const QString &base) {
        return test::await(
            tovuHttp().get(QUrl(base + QStringLiteral("/api/probe")), std::chrono::seconds(5)));
    };

    // No token held: the version only.
    hit(here);
    EXPECT_EQ(headersOf(server), std::pair(QByteArray(), QByteArray("1.2.3+45")));

    setCurrentDeviceToken(QStringLiteral("tok-1"));
    hit(here);
    EXPECT_EQ(headersOf(server), std::pair(QByteArray("Bearer tok-1"), QByteArray("1.2.3+45")));
    hit(there); // another host than the base's: no token
    EXPECT_EQ(headersOf(other), std::pair(QByteArray(), QByteArray("1.2.3+45")));

    // After the base moved, only URLs built on the new base carry the token.
    setApiBase(there);
    hit(there);
    EXPECT_EQ(headersOf(other), std::pair(QByteArray("Bearer tok-1"), QByteArray("1.2.3+45")));
    hit(here);
    EXPECT_EQ(headersOf(server), std::pair(QByteArray(), QByteArray("1.2.3+45")));

    // The bearer header is decided afresh for every request; the version header is replaced.
    setCurrentDeviceToken(QStringLiteral("tok-2"));
    // With no app version known, the client has nothing to put in the header, so the caller's own
    // value goes through. Once a version is set, it replaces that value. The same call object is
    // sent both times, and the bearer value set on it by the caller is replaced in both.
    setAppVersion(std::nullopt);
    HttpCall call("GET", QUrl(there + QStringLiteral("/api/probe")));
    call.setHeader("x-app-version", "forged");
    call.setHeader("Authorization", "Bearer forged");
    test::await(tovuHttp().send(call, std::chrono::seconds(5)));
    EXPECT_EQ(headersOf(other), std::pair(QByteArray("Bearer tok-2"), QByteArray("forged")));
    setAppVersion(QStringLiteral("2.0.0+7"));
    test::await(tovuHttp().send(call, std::chrono::seconds(5)));
    EXPECT_EQ(headersOf(other), std::pair(QByteArray("Bearer tok-2"), QByteArray("2.0.0+7")));
}

TEST_F(Transport, UpgradeRequiredRaisesTheFlagOnceThroughTheSharedClient)
{
    // The spy counts the changes of the flag, while value() shows its state. Both are needed: the
    // second 426 leaves the value true either way, and only the count tells that listeners were
    // not called again.
    QSignalSpy spy(&updateRequired(), &UpdateRequired::changed);
    EXPECT_FALSE(updateRequired().value());

    // One-shot clients leave the flag alone.
    answerOnce(Get, QStringLiteral("/api/probe"), 426, R"({"message":"update"})");
    const HttpAnswer oneShot = test::await(
        sendOneShot(HttpCall("GET", QUrl(server.baseUrl() + QStringLiteral("/api/probe"))),
                    std::chrono::seconds(5)));
    EXPECT_EQ(oneShot.status, 426);
    EXPECT_FALSE(updateRequired().value());

    answerOnce(Get, QStringLiteral("/api/probe"), 426, R"({"message":"Обновите приложение"})");
    expectOutcome(outcomeOf(Routines::getMap(QStringLiteral("/api/probe"))),
                  {Kind::Rejected, nullptr, 426, "Обновите приложение"},
                  "getMap 426");
    EXPECT_TRUE(updateRequired().value());
    EXPECT_EQ(spy.count(), 1);

    answerOnce(Post, QStringLiteral("/api/things"), 426, "");
    expectOutcome(
        outcomeOf(Routines::send(QStringLiteral("POST"), QStringLiteral("/api/things"), {})),
        {Kind::Rejected, nullptr, 426},
        "send 426");
    EXPECT_TRUE(updateRequired().value());
    EXPECT_EQ(spy.count(), 1); // told only when it changes
}

TEST_F(Transport, TimeOutFailsTheWaitingCallAndEndsItsReply)
{
    setApiTimeoutScale(0.01); // 6 s becomes 60 ms, 90 s becomes 900 ms
    int handled = 0;
    // The handler counts how often the server really gets as far as answering. The delay set below
    // comes before it, so a client that has gone by then leaves the count at 0.
    server.http().route(Post, QStringLiteral("/api/slow"), [&](const standin::HttpRequest &) {
        ++handled;
        return standin::HttpResponse::json(R"({"late":true})");
    });
    server.http().setFault(Post, QStringLiteral("/api/slow"), Fault{.delayMs = 400});

    QElapsedTimer clock;
    clock.start();
    const Outcome o
        = outcomeOf(Routines::send(QStringLiteral("POST"), QStringLiteral("/api/slow"), {}));
    EXPECT_EQ(o.kind, Kind::Timeout) << o.describe();
    // The scaled deadline is 60 ms and the answer is held back for 400 ms. Finishing before 400 ms
    // shows that the call was ended by its own timer and did not wait for the server.
    EXPECT_LT(clock.elapsed(), 400);
    // The reply was ended with the wait: when the server comes to answer, its client has gone.
    EXPECT_FALSE(test::waitUntil([&] { return handled > 0; }, std::chrono::milliseconds(600)));

    // The file routine has its own, longer deadline.
    server.http().route(Get, QStringLiteral("/api/file"), [](const standin::HttpRequest &) {
        return standin::HttpResponse::text("data", 200);
    });
    // The 200 ms delay lies between the two deadlines: it is past the 60 ms of getMap but within
    // that of getBytes. At a scale of 0.01 it stands for 20 s, so the file deadline must stay
    // above that. The fault works once and is set again for the second call.
    server.http().setFault(Get, QStringLiteral("/api/file"), Fault{.delayMs = 200, .times = 1});
    EXPECT_EQ(test::await(Routines::getBytes(QStringLiteral("/api/file"))), QByteArray("data"));
    server.http().setFault(Get, QStringLiteral("/api/file"), Fault{.delayMs = 200, .times = 1});
    EXPECT_EQ(outcomeOf(Routines::getMap(QStringLiteral("/api/file"))).kind, Kind::Timeout);
}

TEST_F(Transport, ConnectionFailuresArePlainFailures)
{
    // Listening and then closing yields a port number that was free a moment ago and has nobody
    // behind it, so the connection is refused at once instead of running into the time-out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_EQ(outcomeOf(Routines::getMap(QStringLiteral("/api/probe"))).kind, Kind::Connection);

    setApiBase(server.baseUrl());
    // Qt's client may send a request once more when its connection drops: the fault stays.
    server.http().setFault(Post, QStringLiteral("/api/things"), Fault{.drop = true});
    EXPECT_EQ(
        outcomeOf(Routines::send(QStringLiteral("POST"), QStringLiteral("/api/things"), {})).kind,
        Kind::Connection);
    // The fault was set without a number of times and would go on dropping every POST to this
    // path, so it is removed by hand.
    server.http().clearFaults();
}

TEST_F(Transport, WithoutTheNetworkModuleEveryCallFailsAsAConnectionError)
{
    // Held in a named variable so that the hook stays empty through all the cases; a temporary
    // would be gone at the end of this line.
    const EmptiedHook<HttpExchange> missing(httpExchangeHook());
    const QUrl probe(server.baseUrl() + QStringLiteral("/api/probe"));
    const struct
    {
        const char *label;
        // The three calls wait for different result types, so each is wrapped in a function that
        // already returns an Outcome. They run later in the loop, when the hook is empty.
        std::function<Outcome()> run;
        const char *what;
    } cases[] = {
        {"shared client",
         [] { return outcomeOf(Routines::getMap(QStringLiteral("/api/probe"))); },
         "GET /api/probe"},
        {"one-shot client",
         [&] { return outcomeOf(sendOneShot(HttpCall("GET", probe), std::chrono::seconds(5))); },
         "GET /api/probe"},
        {"upload",
         [] {
             return outcomeOf(Routines::upload(QStringLiteral("/api/upload"),
                                               QStringLiteral("u-1"),
                                               QStringLiteral("a.png"),
                                               QByteArray("png"),
                                               std::chrono::seconds(5),
                                               QStringLiteral("upload")));
         },
         "POST /api/upload"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome o = c.run();
        EXPECT_EQ(o.kind, Kind::Connection) << o.describe();
        // The message has to name the verb and path of the failed request as well as the reason,
        // and it must do so the same way for all three ways of sending.
        EXPECT_TRUE(o.message.contains(QLatin1String(c.what))) << o.describe();
        EXPECT_TRUE(o.message.contains(QLatin1String("network module"))) << o.describe();
    }
    // Not one request arrived, so the failure comes before anything is sent and not from a broken
    // exchange.
    EXPECT_TRUE(server.http().requests().isEmpty());
}

TEST_F(Transport, UploadsGoAsMultipartWithoutTheSharedHeaders)
{
    // A token is set just so that its absence from the upload means something; without it the
    // empty authorization header would prove nothing.
    setCurrentDeviceToken(QStringLiteral("tok-1"));
    answerOnce(Post, QStringLiteral("/api/pos/loc-1/upload"), 200, R"({"url":"/img/1.png"})");
    const auto result = test::await(Routines::upload(QStringLiteral("/api/pos/loc-1/upload"),
                                                     QStringLiteral("u-1"),
                                                     QStringLiteral("Фото \"1\".PNG"),
                                                     QByteArray("\x89PNG\r\n", 6),
                                                     std::chrono::seconds(30),
                                                     QStringLiteral("upload")));
    EXPECT_EQ(result, json::parse(R"({"url":"/img/1.png"})").as_object());
    const auto &r = lastRequest();
    EXPECT_TRUE(r.header("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(r.header("authorization").isEmpty());
    EXPECT_TRUE(r.header("x-app-version").isEmpty());
    EXPECT_TRUE(r.body.contains("Content-Disposition: form-data; name=\"userId\"\r\n\r\nu-1\r\n"));
    // Quotes inside the file name are written as %22, since a bare quote would end the filename
    // value early. The Cyrillic letters are sent as raw UTF-8.
    const QByteArray disposition
        = QByteArray("Content-Disposition: form-data; name=\"file\"; filename=\"")
          + QStringLiteral("Фото %221%22.PNG").toUtf8() + "\"";
    EXPECT_TRUE(r.body.contains(disposition));
    // The type of the part comes from the suffix of the file name, here .PNG in capitals, not from
    // the bytes of the file.
    EXPECT_TRUE(r.body.contains("Content-Type: image/png\r\n"));
    EXPECT_TRUE(r.body.contains(QByteArray("\x89PNG\r\n", 6)));
}

// upload succeeds only with 200 and an object. A refusal takes its text from error alone and drops
// message and code, and a plain failure starts with the word passed as the last argument:
// "productImage 500" instead of the path.
TEST_F(Transport, UploadStatusMapping)
{
    const RoutineCase cases[] = {
        {"200 with an object", 200, R"({"url":"u"})", {Kind::Ok, R"({"url":"u"})"}},
        {"200 with a list", 200, "[]", {Kind::Rejected, nullptr, 200}},
        {"201 with an object", 201, R"({"url":"u"})", {Kind::Rejected, nullptr, 201}},
        {"400 takes only error, no code",
         400,
         R"({"message":"m","error":"e","code":"c"})",
         {Kind::Rejected, nullptr, 400, "e"}},
        {"413 message alone gives no text",
         413,
         R"({"message":"too big"})",
         {Kind::Rejected, nullptr, 413}},
        {"500",
         500,
         R"({"error":"e"})",
         {Kind::Plain, nullptr, 0, nullptr, nullptr, "productImage 500"}},
        {"200 not JSON", 200, "<html/>", {Kind::Format}},
    };
    for (const auto &c : cases) {
        answerOnce(Post, QStringLiteral("/api/upload"), c.status, bytes(c.body));
        expectOutcome(outcomeOf(Routines::upload(QStringLiteral("/api/upload"),
                                                 QStringLiteral("u-1"),
                                                 QStringLiteral("a.jpg"),
                                                 QByteArray("x"),
                                                 std::chrono::seconds(30),
                                                 QStringLiteral("productImage"))),
                      c.expect,
                      c.label);
    }
    // A 426 to an upload changes nothing.
    answerOnce(Post, QStringLiteral("/api/upload"), 426, "{}");
    // The 426 is still reported to the caller as the status of the outcome; only the shared flag
    // stays untouched, because uploads do not go through the shared client that raises it.
    EXPECT_EQ(outcomeOf(Routines::upload(QStringLiteral("/api/upload"),
                                         QStringLiteral("u-1"),
                                         QStringLiteral("a.jpg"),
                                         QByteArray("x"),
                                         std::chrono::seconds(30),
                                         QStringLiteral("productImage")))
                  .status,
              426);
    EXPECT_FALSE(updateRequired().value());
}

TEST_F(Transport, UploadDeadlineCoversOnlyTheHeadOfTheAnswer)
{
    // The scale also applies to a deadline handed in by the caller: the 6 s passed below become 60
    // ms, less than the 200 ms for which the server holds back its answer.
    setApiTimeoutScale(0.01);
    server.http().setFault(Post, QStringLiteral("/api/upload"), Fault{.delayMs = 200, .times = 1});
    EXPECT_EQ(outcomeOf(Routines::upload(QStringLiteral("/api/upload"),
                                         QStringLiteral("u-1"),
                                         QStringLiteral("a.jpg"),
                                         QByteArray("x"),
                                         std::chrono::seconds(6),
                                         QStringLiteral("upload")))
                  .kind,
              Kind::Timeout);
}
