// Local sockets between the program's windows (local_pipe.h): the network module's side, over
// QLocalServer and QLocalSocket.

#include "local_pipe.h"
#include "network_module.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace tovu {
namespace {

class QtLocalPipe final : public LocalPipe
{
public:
    // Takes the socket over as a child: it goes when the pipe goes, after the pipe's own
    // connections, so no one hears of its last state change.
    QtLocalPipe(QLocalSocket *socket, QObject *parent)
        : LocalPipe(parent)
        , m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, this, &LocalPipe::disconnected);
    }

    QIODevice *device() override { return m_socket; }
    // Already false in the closing state, while the socket may still be writing out its last
    // bytes.
    bool isConnected() const override { return m_socket->state() == QLocalSocket::ConnectedState; }
    void flush() override { m_socket->flush(); }
    void abort() override { m_socket->abort(); }

private:
    QLocalSocket *m_socket;
};

class QtLocalPipeServer final : public LocalPipeServer
{
public:
    QtLocalPipeServer(const QString &name, QObject *parent)
        : LocalPipeServer(parent)
    {
        // Limits access to the user running the process. It has to come before listen(), which
        // creates the socket with these options.
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&m_server, &QLocalServer::newConnection, this, &LocalPipeServer::newConnection);
        // A failure is not reported from the constructor; the caller has to ask isListening() and
        // then errorString().
        m_server.listen(name);
    }

    bool isListening() const override { return m_server.isListening(); }
    QString fullServerName() const override { return m_server.fullServerName(); }
    QString errorString() const override { return m_server.errorString(); }
    LocalPipe *nextPendingConnection() override
    {
        // The new socket starts as a child of m_server. Wrapping it moves it under the pipe, which
        // matters at destruction: m_server, a member, goes before this object's child pipes, and
        // would otherwise take their sockets with it. Null means no connection is waiting.
        QLocalSocket *socket = m_server.nextPendingConnection();
        return socket ? new QtLocalPipe(socket, this) : nullptr;
    }

private:
    QLocalServer m_server;
};

class QtLocalSockets final : public LocalSockets
{
public:
    LocalPipeServer *listen(const QString &name, QObject *parent) override
    {
        return new QtLocalPipeServer(name, parent);
    }

    // Blocks the calling thread for up to timeoutMs. On failure it returns null and fills `error`
    // if one was given; on success `error` is left untouched.
    std::unique_ptr<LocalPipe> connectTo(const QString &name,
                                         int timeoutMs,
                                         QString *error) override
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(name);
        if (!socket->waitForConnected(timeoutMs)) {
            if (error)
                *error = socket->errorString();
            return nullptr;
        }
        // The pipe has no parent because the returned unique_ptr owns it; the released socket
        // becomes the pipe's child.
        return std::make_unique<QtLocalPipe>(socket.release(), nullptr);
    }
};

const SuppliedBy<LocalSockets, QtLocalSockets> supplied(localSocketsHook());

} // namespace
} // namespace tovu
