/*
 * Carries method calls over a local pipe, each message a 4-byte big-endian length and then a JSON
 * body. `invoke` passes to `call`, which files a PendingReply under a fresh id, sends the message
 * and suspends. On the other side `onReadyRead` cuts the frame out of the byte stream and
 * `dispatch` runs the named channel's handler, then sends a reply with the same id, which wakes
 * the caller. Both ends run this same code, so either may call the other. A channel must be
 * attached before calls for it arrive, or they are answered with an error.
 */
#include "method_channel.h"

#include "api_json.h"
#include "local_pipe.h"

#include <QIODevice>
#include <QTimer>
#include <QtEndian>

#include <qcorosignal.h>

namespace tovu {
namespace {
// A message larger than this is a broken peer, not a look or a snapshot.
constexpr quint32 MaxMessageBytes = 64u * 1024u * 1024u;
} // namespace

MethodChannel::MethodChannel(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
{}

bool MethodChannel::isConnected() const
{
    return m_connection && m_connection->isOpen();
}

void MethodChannel::attach(ChannelConnection *connection)
{
    m_connection = connection;
    if (connection)
        connection->addChannel(this);
}

boost::json::value MethodChannel::handle(const QString &method, const boost::json::value &args)
{
    // The throw reaches `dispatch`, which turns it into an error reply for the caller.
    if (!m_handler)
        throw MethodChannelError("no handler on channel " + m_name.toStdString());
    return m_handler(method, args);
}

QCoro::Task<boost::json::value> MethodChannel::invoke(QString method,
                                                      boost::json::value args,
                                                      std::chrono::milliseconds timeout)
{
    if (!isConnected())
        throw MethodChannelError("channel " + m_name.toStdString() + " has no other side");
    QPointer<ChannelConnection> connection = m_connection;
    co_return co_await connection->call(m_name, std::move(method), std::move(args), timeout);
}

ChannelConnection::ChannelConnection(LocalPipe *pipe, QObject *parent)
    : QObject(parent)
    , m_pipe(pipe)
{
    pipe->setParent(this);
    connect(pipe->device(), &QIODevice::readyRead, this, &ChannelConnection::onReadyRead);
    connect(pipe, &LocalPipe::disconnected, this, [this] {
        failAll(QStringLiteral("connection closed"));
        emit closed();
    });
    // Bytes that came before the connect above may raise no further readyRead. Reading them from
    // the event loop gives the creator time to attach its channels.
    if (pipe->device()->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &ChannelConnection::onReadyRead);
}

ChannelConnection::~ChannelConnection()
{
    failAll(QStringLiteral("connection closed"));
}

bool ChannelConnection::isOpen() const
{
    return m_pipe && m_pipe->isConnected();
}

void ChannelConnection::addChannel(MethodChannel *channel)
{
    // A later channel of the same name takes the place of the earlier one.
    m_channels.insert(channel->name(), channel);
}

QByteArray ChannelConnection::frame(const boost::json::value &message)
{
    const QByteArray body = json::toBytes(message);
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

void ChannelConnection::send(const boost::json::value &message)
{
    if (!isOpen())
        return;
    m_pipe->device()->write(frame(message));
    m_pipe->flush();
}

void ChannelConnection::failAll(const QString &why)
{
    // Works on a copy of guarded pointers: a call that resumes removes its entry from `m_pending`
    // and destroys its PendingReply, possibly while this loop still runs.
    const auto pending = m_pending.values();
    for (const auto &p : pending) {
        if (p && !p->done) {
            p->ok = false;
            p->error = why;
            p->finish();
        }
    }
}

QCoro::Task<boost::json::value> ChannelConnection::call(QString channel,
                                                        QString method,
                                                        boost::json::value args,
                                                        std::chrono::milliseconds timeout)
{
    const qint64 id = m_nextId++;
    // Owned by this coroutine; `m_pending` holds only a QPointer, which turns null when the call
    // ends.
    auto pending = std::make_unique<detail::PendingReply>();
    m_pending.insert(id, pending.get());
    send(boost::json::object{{"type", "call"},
                             {"id", id},
                             {"channel", json::jstr(channel)},
                             {"method", json::jstr(method)},
                             {"args", std::move(args)}});

    // The connection may be destroyed while the call is suspended, so members may be touched
    // afterwards only if `self` is still set.
    QPointer<ChannelConnection> self = this;
    // If the connection already failed during `send`, `finished` has been emitted and waiting for
    // it would last until the timeout.
    if (!pending->done)
        co_await qCoro(pending.get(), &detail::PendingReply::finished, timeout);
    if (self)
        m_pending.remove(id);
    if (!pending->done)
        throw MethodChannelError("no reply to " + method.toStdString() + " in time");
    if (!pending->ok)
        throw MethodChannelError(pending->error.toStdString());
    co_return std::move(pending->result);
}

void ChannelConnection::onReadyRead()
{
    if (!m_pipe)
        return;
    // The stream keeps no message bounds: one read may bring part of a frame or several, so the
    // rest stays buffered.
    m_buffer += m_pipe->device()->readAll();
    while (m_buffer.size() >= 4) {
        const quint32 len = qFromBigEndian<quint32>(m_buffer.constData());
        // Checked before waiting for the body, so that a bad length cannot make the buffer grow
        // without limit; it also keeps `4 + len` from overflowing.
        if (len > MaxMessageBytes) {
            qWarning("Window channel: message of %u bytes refused; closing", len);
            m_pipe->abort();
            return;
        }
        // With a body of 300 bytes the prefix is 00 00 01 2C, and nothing is taken until 304 bytes
        // are there.
        if (quint32(m_buffer.size()) < 4 + len)
            return;
        const QByteArray body = m_buffer.mid(4, len);
        // The frame leaves the buffer before it is dispatched, so an unreadable body costs only
        // itself and the next frame still starts at its length.
        m_buffer.remove(0, 4 + len);
        try {
            dispatch(json::parse(body));
        } catch (const std::exception &e) {
            qWarning("Window channel: unreadable message dropped: %s", e.what());
        }
    }
}

void ChannelConnection::dispatch(const boost::json::value &message)
{
    if (!message.is_object())
        return;
    const auto &m = message.get_object();
    const auto type = json::optionalString(m, "type").value_or(QString());
    // Ids start at 1, so the 0 of a missing id matches no waiting call.
    const qint64 id = json::optionalInt(m, "id").value_or(0);
    if (type == QLatin1String("reply")) {
        const auto p = m_pending.value(id);
        if (!p || p->done)
            return; // late reply of a call that already timed out
        p->ok = json::boolOr(m, "ok", false);
        if (p->ok) {
            const auto r = m.find("result");
            p->result = r != m.end() ? r->value() : boost::json::value(nullptr);
        } else {
            p->error = json::optionalString(m, "error").value_or(QStringLiteral("error"));
        }
        p->finish();
        return;
    }
    if (type != QLatin1String("call"))
        return;
    const QString channelName = json::optionalString(m, "channel").value_or(QString());
    const QString method = json::optionalString(m, "method").value_or(QString());
    const auto a = m.find("args");
    const boost::json::value args = a != m.end() ? a->value() : boost::json::value(nullptr);
    boost::json::object reply{{"type", "reply"}, {"id", id}};
    const auto ch = m_channels.value(channelName);
    if (!ch) {
        reply["ok"] = false;
        reply["error"] = json::jstr(QStringLiteral("no channel ") + channelName);
    } else {
        try {
            // The right side is evaluated first, so a handler that throws leaves no `result` in
            // the reply.
            reply["result"] = ch->handle(method, args);
            reply["ok"] = true;
        } catch (const std::exception &e) {
            reply["ok"] = false;
            reply["error"] = e.what();
        }
    }
    send(reply);
}

} // namespace tovu
