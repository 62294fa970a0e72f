#include "method_channel.h"

#include "api_json.h"
#include "local_pipe.h"
#include "network_module.h"
#include "printers.h"
#include "test_support.h"

#include <QIODevice>
#include <QUuid>

#include <gtest/gtest.h>
#include <qcorotask.h>

#include <memory>
#include <stdexcept>

using namespace tovu;

namespace {

// A server and one connection to it, through the network module's local sockets. Throws when
// either end is missing, which fails the test that builds it.
struct PipePair
{
    std::unique_ptr<LocalPipeServer> server;
    std::unique_ptr<LocalPipe> client;
    LocalPipe *accepted = nullptr; // the server's end, its child until taken over

    PipePair()
    {
        LocalSockets *sockets = localSocketsHook().get();
        if (!sockets)
            throw std::runtime_error("no local sockets: the network module is not loaded");
        server.reset(sockets->listen(
            QStringLiteral("tovu-test-") + QUuid::createUuid().toString(QUuid::Id128), nullptr));
        if (!server->isListening())
            throw std::runtime_error("not listening: " + server->errorString().toStdString());
        QString error;
        client = sockets->connectTo(server->fullServerName(), 3000, &error);
        if (!client)
            throw std::runtime_error("not connected: " + error.toStdString());
        test::waitUntil([&] { return (accepted = server->nextPendingConnection()) != nullptr; });
        if (!accepted)
            throw std::runtime_error("the server saw no connection");
    }
};

// Two ends of one window channel connection inside this process.
struct ChannelPair
{
    PipePair pipes;
    ChannelConnection *near = nullptr;
    ChannelConnection *far = nullptr;
    MethodChannel nearChannel{QStringLiteral("tovu.test")};
    MethodChannel farChannel{QStringLiteral("tovu.test")};

    ChannelPair()
    {
        far = new ChannelConnection(pipes.accepted);
        near = new ChannelConnection(pipes.client.release());
        nearChannel.attach(near);
        farChannel.attach(far);
    }
    ~ChannelPair()
    {
        delete near;
        delete far;
    }
};

} // namespace

TEST(MethodChannel, CallAndReplyBothWays)
{
    ChannelPair pair;
    pair.farChannel.setHandler(
        [](const QString &method, const boost::json::value &args) -> boost::json::value {
            return boost::json::object{{"method", json::jstr(method)}, {"echo", args}};
        });
    pair.nearChannel.setHandler(
        [](const QString &, const boost::json::value &) -> boost::json::value { return "near"; });
    const auto reply = test::await(
        pair.nearChannel.invoke(QStringLiteral("hello"), boost::json::object{{"n", 1}}));
    EXPECT_EQ(json::serialize(reply), R"({"method":"hello","echo":{"n":1}})");
    EXPECT_EQ(test::await(pair.farChannel.invoke(QStringLiteral("x"))), boost::json::value("near"));
}

TEST(MethodChannel, FailuresReachTheCaller)
{
    ChannelPair pair;
    pair.farChannel.setHandler(
        [](const QString &, const boost::json::value &) -> boost::json::value {
            throw MethodChannelError("refused");
        });
    EXPECT_THROW(test::await(pair.nearChannel.invoke(QStringLiteral("x"))), MethodChannelError);

    // A channel the other side does not serve answers with an error, not silence.
    MethodChannel other(QStringLiteral("tovu.other"));
    other.attach(pair.near);
    EXPECT_THROW(test::await(other.invoke(QStringLiteral("x"))), MethodChannelError);

    // The other side goes away: calls fail at once.
    delete pair.far;
    pair.far = nullptr;
    EXPECT_TRUE(test::waitUntil([&] { return !pair.nearChannel.isConnected(); }));
    EXPECT_THROW(test::await(pair.nearChannel.invoke(QStringLiteral("x"))), MethodChannelError);

    MethodChannel lonely(QStringLiteral("tovu.none"));
    EXPECT_THROW(test::await(lonely.invoke(QStringLiteral("x"))), MethodChannelError);
}

TEST(MethodChannel, SilentPeerTimesOut)
{
    PipePair pipes; // the server's end reads nothing and answers nothing
    ChannelConnection connection(pipes.client.release());
    MethodChannel channel(QStringLiteral("tovu.test"));
    channel.attach(&connection);
    EXPECT_THROW(
        test::await(channel.invoke(QStringLiteral("x"), nullptr, std::chrono::milliseconds(100))),
        MethodChannelError);
}

TEST(MethodChannel, OversizedFrameClosesTheConnection)
{
    ChannelPair pair;
    // A length prefix far beyond any real message: the receiving side drops the connection.
    LocalPipe *raw = pair.near->findChild<LocalPipe *>();
    ASSERT_NE(raw, nullptr);
    raw->device()->write(QByteArray("\x7f\xff\xff\xff", 4));
    raw->flush();
    EXPECT_TRUE(test::waitUntil([&] { return !pair.farChannel.isConnected(); }));
}

TEST(LocalSockets, AServerOrConnectionThatFailsSaysWhy)
{
    LocalSockets *sockets = localSocketsHook().get();
    ASSERT_NE(sockets, nullptr);
    const QString name = QStringLiteral("tovu-test-") + QUuid::createUuid().toString(QUuid::Id128);

    // Nobody serves the name: no pipe, and the reason.
    QString error;
    EXPECT_EQ(sockets->connectTo(name, 1000, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    // The socket's folder does not exist: the server is there, not listening, and says why.
    std::unique_ptr<LocalPipeServer> server(
        sockets->listen(test::testRoot() + QStringLiteral("/no-such-folder/") + name, nullptr));
    EXPECT_FALSE(server->isListening());
    EXPECT_FALSE(server->errorString().isEmpty());
    EXPECT_EQ(server->nextPendingConnection(), nullptr);
}
