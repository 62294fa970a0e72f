#include "api/api_test_fixture.h"

namespace tovu::test {

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Ok:
        return "Ok";
    case Kind::Rejected:
        return "Rejected";
    case Kind::Plain:
        return "Plain";
    case Kind::Timeout:
        return "Timeout";
    case Kind::Connection:
        return "Connection";
    case Kind::Format:
        return "Format";
    case Kind::Type:
        return "Type";
    case Kind::Unlinked:
        return "Unlinked";
    case Kind::Other:
        return "Other";
    }
    // Reached just by a value outside the enumerators; without a default case the compiler can
    // warn when a new Kind has no name.
    return "?";
}

std::string Outcome::describe() const
{
    std::string s = kindName(kind);
    if (kind == Kind::Ok)
        s += " " + json::serialize(value);
    if (kind == Kind::Rejected)
        s += " " + std::to_string(status) + " error=" + (error ? error->toStdString() : "<none>")
             + " code=" + (code ? code->toStdString() : "<none>");
    if (!message.isEmpty())
        s += " \"" + message.toStdString() + "\"";
    return s;
}

Outcome outcomeOfRun(const std::function<boost::json::value()> &run)
{
    Outcome o;
    // Handlers are tried in order, so std::exception stands last; placed earlier it would take the
    // failures derived from it and report them as Other. A throw of a type not listed passes
    // through to the caller.
    try {
        o.value = run();
        o.kind = Kind::Ok;
    } catch (const ApiRejected &e) {
        o.kind = Kind::Rejected;
        o.status = e.status;
        o.error = e.error;
        o.code = e.code;
    } catch (const ApiTimeout &e) {
        o.kind = Kind::Timeout;
        o.message = QString::fromUtf8(e.what());
    } catch (const ApiConnectionError &e) {
        o.kind = Kind::Connection;
        o.message = QString::fromUtf8(e.what());
    } catch (const ApiFailure &e) {
        o.kind = Kind::Plain;
        o.message = e.message();
    } catch (const JsonFormatError &e) {
        o.kind = Kind::Format;
        o.message = QString::fromUtf8(e.what());
    } catch (const JsonTypeError &e) {
        o.kind = Kind::Type;
        o.message = QString::fromUtf8(e.what());
    } catch (const DeviceUnlinkedException &) {
        o.kind = Kind::Unlinked;
    } catch (const std::exception &e) {
        o.kind = Kind::Other;
        o.message = QString::fromUtf8(e.what());
    }
    return o;
}

void expectOutcome(const Outcome &got, const Expect &want, const std::string &label)
{
    SCOPED_TRACE(label + " -> " + got.describe());
    // The assertion leaves the function on a wrong kind, so the fields below are not compared when
    // they mean nothing. Comparing names makes the failure readable.
    ASSERT_EQ(kindName(got.kind), std::string(kindName(want.kind)));
    switch (want.kind) {
    case Kind::Ok:
        // A row without a value accepts whatever came back. Otherwise parsed JSON is compared, so
        // spacing and key order do not matter.
        if (want.value) {
            EXPECT_EQ(got.value, json::parse(want.value));
        }
        break;
    case Kind::Rejected:
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.error,
                  want.error ? std::optional(QString::fromUtf8(want.error)) : std::nullopt);
        EXPECT_EQ(got.code, want.code ? std::optional(QString::fromUtf8(want.code)) : std::nullopt);
        break;
    case Kind::Plain:
        if (want.message) {
            EXPECT_EQ(got.message, QString::fromUtf8(want.message));
        }
        break;
    default:
        break;
    }
}

QByteArray bytes(const char *s)
{
    return QByteArray(s);
}

void ApiFixture::SetUp()
{
    ASSERT_NE(server.listen(), 0);
    overrideRegionBases(std::pair{server.baseUrl(), QStringLiteral("http://127.0.0.2:9")});
    setApiBase(server.baseUrl());
    setAppVersion(QStringLiteral("1.2.3+45"));
    setCurrentDeviceId(std::nullopt);
    setCurrentDeviceToken(std::nullopt);
    UpdateRequired::resetForTesting();
    setApiTimeoutScale(1.0);
}

void ApiFixture::TearDown()
{
    overrideRegionBases(std::nullopt);
    overrideDeviceRegionCode(std::nullopt);
    setApiTimeoutScale(1.0);
    setAppVersion(std::nullopt);
    setCurrentDeviceId(std::nullopt);
    setCurrentDeviceToken(std::nullopt);
    // Let late answers of timed-out requests arrive while their server still exists.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
}

void ApiFixture::answerOnce(const QString &method,
                            const QString &target,
                            int status,
                            const QByteArray &body)
{
    server.http().setFault(
        method, target, standin::Fault{.status = status, .body = body, .times = 1});
}

void ApiFixture::checkRequest(const TovuApi &api, const RequestCase &c)
{
    server.http().setFault(QString::fromLatin1(c.method),
                           QString::fromLatin1(c.faultTarget),
                           standin::Fault{.status = 200, .body = QByteArray(c.answer), .times = 1});
    const Outcome o = c.call(api);
    SCOPED_TRACE(std::string(c.label) + " -> " + o.describe());
    EXPECT_EQ(o.kind, Kind::Ok);
    const auto &r = lastRequest();
    EXPECT_EQ(r.method, QString::fromLatin1(c.method));
    EXPECT_EQ(r.rawPath, QByteArray(c.rawPath));
    // The body is compared byte for byte, so here key order and spacing count; a null body in the
    // row demands an empty one.
    EXPECT_EQ(r.body, c.body ? QByteArray(c.body) : QByteArray());
}

// Hands out a reference to a copy, which stays valid as the log grows but is overwritten by the
// next call, lastBody included. The ASSERT macros need a void function, so an empty log throws
// instead.
const standin::HttpRequest &ApiFixture::lastRequest()
{
    const auto &log = server.http().requests();
    if (log.isEmpty())
        throw std::runtime_error("no request reached the server");
    m_last = log.last();
    return m_last;
}

boost::json::object ApiFixture::lastBody()
{
    return json::asObject(json::parse(lastRequest().body), "body");
}

} // namespace tovu::test
