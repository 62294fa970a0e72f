#pragma once

// Local sockets between the program's windows, as the method channel and the multi-window facility
// use them. The network module supplies them (network_module.h), so that App and the shell load no
// Qt Network of their own.

#include <QObject>
#include <QString>

#include <memory>

class QIODevice;

namespace tovu {

template<typename T>
class NetworkHook;

// One connected local socket. It owns its device; `disconnected` comes once when the connection
// ends, whichever side ends it.
class LocalPipe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The bytes both ways (read, peek, write, bytesAvailable, readyRead).
    virtual QIODevice *device() = 0;
    virtual bool isConnected() const = 0;
    // Hands what is written to the operating system without waiting for the other side.
    virtual void flush() = 0;
    // Drops the connection at once, discarding what was not sent yet.
    virtual void abort() = 0;

signals:
    void disconnected();
};

// A local server that listens on one name. Each new connection is announced with `newConnection`
// and taken with `nextPendingConnection`.
class LocalPipeServer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isListening() const = 0;
    // The name a client connects to (the socket's path).
    virtual QString fullServerName() const = 0;
    // Why listening failed.
    virtual QString errorString() const = 0;
    // The oldest connection not taken yet, or null; a child of the server until reparented.
    virtual LocalPipe *nextPendingConnection() = 0;

signals:
    void newConnection();
};

class LocalSockets
{
public:
    virtual ~LocalSockets() = default;
    // Listens on `name`; only this user's programs may connect. The server is returned also when
    // it did not start: `isListening` is false and `errorString` says why.
    virtual LocalPipeServer *listen(const QString &name, QObject *parent) = 0;
    // Connects to the server `name`, waiting up to `timeoutMs`. Null when it could not connect,
    // with the reason in `error`.
    virtual std::unique_ptr<LocalPipe> connectTo(const QString &name, int timeoutMs, QString *error)
        = 0;
};
NetworkHook<LocalSockets> &localSocketsHook();

} // namespace tovu
