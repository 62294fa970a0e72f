#pragma once

// Named method channels between the windows of the program. Each window is a process of its own;
// the channels run over one local socket per window pair (local_pipe.h), as length-prefixed JSON
// messages with request ids and replies.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <boost/json.hpp>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace tovu {

class MethodChannelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ChannelConnection;
class LocalPipe;

namespace detail {
// One call waiting for its reply.
class PendingReply final : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    bool ok = false;
    boost::json::value result;
    QString error;
    void finish()
    {
        done = true;
        emit finished();
    }
signals:
    void finished();
};
} // namespace detail

class MethodChannel final : public QObject
{
    Q_OBJECT
public:
    // Answers a call, or throws to send an error reply.
    using Handler
        = std::function<boost::json::value(const QString &method, const boost::json::value &args)>;

    explicit MethodChannel(QString name, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool isConnected() const;

    // Calls `method` on the other side; throws MethodChannelError when there is no other side, it
    // answered with an error, the connection closed or the reply did not come in time.
    QCoro::Task<boost::json::value> invoke(QString method,
                                           boost::json::value args = nullptr,
                                           std::chrono::milliseconds timeout
                                           = std::chrono::seconds(5));

    void attach(ChannelConnection *connection);

private:
    friend class ChannelConnection;
    boost::json::value handle(const QString &method, const boost::json::value &args);

    QString m_name;
    Handler m_handler;
    QPointer<ChannelConnection> m_connection;
};

// One framed-message connection over a local socket, which it takes over as a child. Calls are
// routed to the channels attached to it by channel name.
class ChannelConnection final : public QObject
{
    Q_OBJECT
public:
    explicit ChannelConnection(LocalPipe *pipe, QObject *parent = nullptr);
    ~ChannelConnection() override;

    bool isOpen() const;
    void addChannel(MethodChannel *channel);
    QCoro::Task<boost::json::value> call(QString channel,
                                         QString method,
                                         boost::json::value args,
                                         std::chrono::milliseconds timeout);

    static QByteArray frame(const boost::json::value &message);

signals:
    void closed();

private:
    void onReadyRead();
    void dispatch(const boost::json::value &message);
    void send(const boost::json::value &message);
    void failAll(const QString &why);

    LocalPipe *m_pipe;
    QByteArray m_buffer;
    qint64 m_nextId = 1;
    QHash<QString, QPointer<MethodChannel>> m_channels;
    QHash<qint64, QPointer<detail::PendingReply>> m_pending;
};

} // namespace tovu
