#pragma once

// Shared by the API client suites: an in-process stand-in server as the current base, fresh
// process-wide values, and the outcome of an operation as a value that tables can compare.

#include "api.h"
#include "api_json.h"
#include "printers.h"
#include "standin_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tovu::test {

// Every protected routine of the client, made reachable for tests.
struct Routines : TovuApi
{
    using TovuApi::getBytes;
    using TovuApi::getList;
    using TovuApi::getMap;
    using TovuApi::officeDelete;
    using TovuApi::upload;
};

enum class Kind { Ok, Rejected, Plain, Timeout, Connection, Format, Type, Unlinked, Other };

inline const char *kindName(Kind k)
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
    return "?";
}

// What an operation ended with: its value (as JSON) or the failure it raised.
struct Outcome
{
    Kind kind = Kind::Other;
    boost::json::value value;     // Ok
    int status = 0;               // Rejected
    std::optional<QString> error; // Rejected
    std::optional<QString> code;  // Rejected
    QString message;              // Plain, Timeout, Connection, Format, Type: the failure's text

    std::string describe() const
    {
        std::string s = kindName(kind);
        if (kind == Kind::Ok)
            s += " " + json::serialize(value);
        if (kind == Kind::Rejected)
            s += " " + std::to_string(status)
                 + " error=" + (error ? error->toStdString() : "<none>")
                 + " code=" + (code ? code->toStdString() : "<none>");
        if (!message.isEmpty())
            s += " \"" + message.toStdString() + "\"";
        return s;
    }
};

template<typename T>
boost::json::value asJson(const T &v)
{
    if constexpr (std::is_same_v<T, QByteArray>)
        return boost::json::string(v.constData(), size_t(v.size()));
    else if constexpr (std::is_same_v<T, QString>)
        return json::jstr(v);
    else if constexpr (std::is_same_v<T, std::optional<boost::json::object>>)
        return v ? boost::json::value(*v) : boost::json::value(nullptr);
    else if constexpr (std::is_constructible_v<boost::json::value, const T &>)
        return boost::json::value(v);
    else
        return boost::json::value(); // a record: the tests read it themselves
}

template<typename T>
Outcome outcomeOf(QCoro::Task<T> task)
{
    Outcome o;
    try {
        if constexpr (std::is_void_v<T>) {
            test::await(std::move(task));
        } else {
            o.value = asJson(test::await(std::move(task)));
        }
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

// An expected outcome in a table row.
struct Expect
{
    Kind kind;
    const char *value = nullptr;   // Ok: the JSON text of the value
    int status = 0;                // Rejected
    const char *error = nullptr;   // Rejected: nullptr for none
    const char *code = nullptr;    // Rejected: nullptr for none
    const char *message = nullptr; // Plain: the exact message
};

inline void expectOutcome(const Outcome &got, const Expect &want, const std::string &label)
{
    SCOPED_TRACE(label + " -> " + got.describe());
    ASSERT_EQ(kindName(got.kind), std::string(kindName(want.kind)));
    switch (want.kind) {
    case Kind::Ok:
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

inline QByteArray bytes(const char *s)
{
    return QByteArray(s);
}

// A stand-in server as the current (home-region) base, and process-wide values as at a fresh start
// with a version set.
// One canned-answer row of a table of the requests a call sends.
struct RequestCase
{
    const char *label;
    const char *method;
    const char *faultTarget; // route pattern or path the canned answer is set on
    const char *answer;      // canned 200 answer
    std::function<Outcome(const TovuApi &)> call;
    const char *rawPath;
    const char *body; // exact JSON text; nullptr: no body
};

// One answer of a failure-family table: status and body given, outcome expected.
struct FamilyCase
{
    const char *label;
    int status;
    const char *body;
    Expect expect;
};

class ApiFixture : public ::testing::Test
{
protected:
    void SetUp() override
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

    void TearDown() override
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

    // Answers the next request of `method` to `target` (route pattern or path) with this status and
    // body, once.
    void answerOnce(const QString &method,
                    const QString &target,
                    int status,
                    const QByteArray &body)
    {
        server.http().setFault(
            method, target, standin::Fault{.status = status, .body = body, .times = 1});
    }

    // Runs each call against its canned answer and checks the method, path and body it sent.
    template<std::size_t N>
    void checkRequests(const TovuApi &api, const RequestCase (&cases)[N])
    {
        for (const auto &c : cases) {
            server.http().setFault(QString::fromLatin1(c.method),
                                   QString::fromLatin1(c.faultTarget),
                                   standin::Fault{.status = 200, .body = QByteArray(c.answer), .times = 1});
            const Outcome o = c.call(api);
            SCOPED_TRACE(std::string(c.label) + " -> " + o.describe());
            EXPECT_EQ(o.kind, Kind::Ok);
            const auto &r = lastRequest();
            EXPECT_EQ(r.method, QString::fromLatin1(c.method));
            EXPECT_EQ(r.rawPath, QByteArray(c.rawPath));
            EXPECT_EQ(r.body, c.body ? QByteArray(c.body) : QByteArray());
        }
    }

    const standin::HttpRequest &lastRequest()
    {
        const auto &log = server.http().requests();
        if (log.isEmpty())
            throw std::runtime_error("no request reached the server");
        m_last = log.last();
        return m_last;
    }

    boost::json::object lastBody()
    {
        return json::asObject(json::parse(lastRequest().body), "body");
    }

    test::FakePlugins plugins;
    standin::StandinServer server;

private:
    standin::HttpRequest m_last;
};

} // namespace tovu::test

// Runs a failure-family table (FamilyCase rows) against one call of the fixture's server.
#define RUN_FAMILY(method, target, cases, call)                                                    \
    for (const auto &c : cases) {                                                                  \
        server.http().setFault(QStringLiteral(method),                                             \
                               QStringLiteral(target),                                             \
                               Fault{.status = c.status, .body = QByteArray(c.body), .times = 1}); \
        expectOutcome(call, c.expect, c.label);                                                    \
    }
