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

const char *kindName(Kind k);

// What an operation ended with: its value (as JSON) or the failure it raised.
struct Outcome
{
    Kind kind = Kind::Other;
    boost::json::value value;     // Ok
    int status = 0;               // Rejected
    std::optional<QString> error; // Rejected
    std::optional<QString> code;  // Rejected
    QString message;              // Plain, Timeout, Connection, Format, Type: the failure's text

    std::string describe() const;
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

// Runs `run` and keeps what it gave back (as JSON) or the failure it raised.
Outcome outcomeOfRun(const std::function<boost::json::value()> &run);

// A task still running at the deadline is a failure of kind Other.
template<typename T>
Outcome outcomeOf(QCoro::Task<T> task,
                  std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    return outcomeOfRun([&task, deadline]() -> boost::json::value {
        if constexpr (std::is_void_v<T>) {
            test::await(std::move(task), deadline);
            return {};
        } else {
            return asJson(test::await(std::move(task), deadline));
        }
    });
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

void expectOutcome(const Outcome &got, const Expect &want, const std::string &label);

QByteArray bytes(const char *s);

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
    void SetUp() override;

    void TearDown() override;

    // Answers the next request of `method` to `target` (route pattern or path) with this status and
    // body, once.
    void answerOnce(const QString &method,
                    const QString &target,
                    int status,
                    const QByteArray &body);

    // Runs each call against its canned answer and checks the method, path and body it sent.
    template<std::size_t N>
    void checkRequests(const TovuApi &api, const RequestCase (&cases)[N])
    {
        for (const auto &c : cases)
            checkRequest(api, c);
    }
    void checkRequest(const TovuApi &api, const RequestCase &c);

    const standin::HttpRequest &lastRequest();

    boost::json::object lastBody();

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
