/*
 * Keeps one location's data fresh by reading a server-sent event stream while polling beside it.
 * Both paths end in run(), which notes the time before calling the refresh callback, so a refresh
 * from the stream also puts off the next polled one. connectStream() opens and numbers an attempt,
 * onHead() checks its status, onData() cuts the bytes into lines and onLine() acts on finished
 * events. The end or failure of an attempt reaches drop(), which schedules the next one. The
 * callback and the signals may call stop() themselves, hence the repeated checks of m_stopped and
 * the generation.
 */
#include "live_refresh.h"

#include "api_base.h"
#include "network_module.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>

Q_LOGGING_CATEGORY(lcLiveRefresh, "tovu.live")

namespace tovu {

namespace {
// A line longer than this is no event stream's: the connection is treated as broken.
constexpr qsizetype MaxLineBytes = 64 * 1024;

bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() only returns a lazy result; the conversion to QString does the decoding, so
    // hasError() means nothing before it.
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}
} // namespace

LiveRefresh::LiveRefresh(QString locationId,
                         std::function<void()> onChange,
                         std::chrono::milliseconds fallback,
                         QObject *parent)
    : QObject(parent)
    , m_locationId(std::move(locationId))
    , m_onChange(std::move(onChange))
{
    m_timing.fallback = fallback;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] {
        return std::chrono::milliseconds(elapsed->elapsed());
    };
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &LiveRefresh::pollTick);
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &LiveRefresh::connectStream);
}

LiveRefresh::~LiveRefresh()
{
    m_stopped = true;
    close();
}

void LiveRefresh::setTiming(Timing timing)
{
    m_timing = timing;
    // An idle timer is left alone, so setting the timing before start() does not begin polling.
    if (m_pollTimer->isActive())
        m_pollTimer->start(int(m_timing.fallback.count()));
}

void LiveRefresh::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

std::chrono::milliseconds LiveRefresh::now() const
{
    return m_clock();
}

void LiveRefresh::start()
{
    if (m_stopped)
        return;
    run();
    // The callback just run may have called stop(); going on would start the timer again.
    if (m_stopped)
        return;
    m_pollTimer->start(int(m_timing.fallback.count()));
    connectStream();
}

void LiveRefresh::stop()
{
    m_stopped = true;
    m_pollTimer->stop();
    m_reconnectTimer->stop();
    // Makes callbacks still queued for the current attempt stale. m_stopped is already set, so
    // close() emits no liveChanged(false).
    ++m_generation;
    close();
}

void LiveRefresh::run()
{
    if (m_stopped)
        return;
    m_lastRun = now();
    if (m_onChange)
        m_onChange();
}

void LiveRefresh::pollTick()
{
    if (m_stopped)
        return;
    const auto limit = m_live ? m_timing.liveLimit : m_timing.fallback;
    // The margin absorbs timer jitter: with a 5000 ms fallback, a tick 4990 ms after the last run
    // still counts, as 4990 >= 4750. While live, the same ticks go on but pass only from 29750 ms.
    if (!m_lastRun || now() - *m_lastRun >= limit - m_timing.margin)
        run();
}

void LiveRefresh::connectStream()
{
    if (m_stopped)
        return;
    const quint64 g = ++m_generation;
    close();
    m_buffer.clear();
    m_pendingCr = false;
    m_event.reset();
    m_headSeen = false;

    // A plain client of its own: the stream carries neither the version header nor the token.
    m_client = new QNetworkAccessManager(this);
    const QUrl url(apiBase() + QStringLiteral("/api/pos/") + m_locationId
                   + QStringLiteral("/events"));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/event-stream");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // No request is made here, so no finished signal would ever call drop().
    if (!url.isValid() || url.scheme().isEmpty()) {
        // Reconnect on the usual path, after the event loop has had its turn.
        QTimer::singleShot(0, this, [this, g] { drop(g); });
        return;
    }
    QNetworkReply *reply = m_client->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, g] { onHead(g); });
    connect(reply, &QNetworkReply::readyRead, this, [this, g] { onData(g); });
    connect(reply, &QNetworkReply::finished, this, [this, g] { drop(g); });
}

// Called from metaDataChanged and again by onData(), whichever comes first with a status;
// m_headSeen lets the check happen once per attempt.
void LiveRefresh::onHead(quint64 g)
{
    if (g != m_generation || m_stopped || !m_reply || m_headSeen)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_headSeen = true;
    if (status.toInt() != 200) {
        qCInfo(lcLiveRefresh) << "event stream answered" << status.toInt();
        drop(g);
    }
}

void LiveRefresh::onData(quint64 g)
{
    // The status is checked before any byte is parsed: on anything but 200 this drops the attempt,
    // and the generation test below then discards the body.
    onHead(g);
    if (g != m_generation || m_stopped || !m_reply)
        return;
    const QByteArray bytes = m_reply->readAll();
    for (const char c : bytes) {
        // Tested for each byte because onLine() can drop the attempt or run a callback that stops
        // the object.
        if (g != m_generation || m_stopped)
            return;
        // CR, LF and CR LF each end one line. Without this, the LF after "event: change" CR would
        // read as an empty line and dispatch the event early. The flag is a member because the
        // pair may be split between two reads.
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n')
                continue; // the second half of CR LF
        }
        if (c == '\r' || c == '\n') {
            m_pendingCr = c == '\r';
            const QByteArray line = m_buffer;
            m_buffer.clear();
            onLine(g, line);
            continue;
        }
        m_buffer.append(c);
        // Exactly 65536 bytes without a line end are still accepted; the next one drops the
        // connection.
        if (m_buffer.size() > MaxLineBytes) {
            qCInfo(lcLiveRefresh) << "event stream line too long";
            drop(g);
            return;
        }
    }
}

void LiveRefresh::onLine(quint64 g, const QByteArray &line)
{
    if (!validUtf8(line)) {
        qCInfo(lcLiveRefresh) << "event stream is not UTF-8";
        drop(g);
        return;
    }
    if (line.startsWith("event:")) {
        m_event = QString::fromUtf8(line.mid(6)).trimmed();
        return;
    }
    if (!line.isEmpty())
        return; // data, comments and other fields are not used
    // An empty line ends an event. The name is taken out before it is acted on, so a further empty
    // line finds none and does nothing.
    const std::optional<QString> event = std::exchange(m_event, std::nullopt);
    if (event == QLatin1String("ready")) {
        const bool reconnected = m_failures > 0;
        m_failures = 0;
        if (!m_live) {
            m_live = true;
            emit liveChanged(true);
        }
        // Changes may have been missed while the stream was down, so a reconnect refreshes at
        // once; on a first connection start() has already done so. The generation is compared
        // because a liveChanged listener may have stopped the object.
        if (reconnected && g == m_generation)
            run();
    } else if (event == QLatin1String("change")) {
        run();
    }
}

// Acts once per attempt: the generation moves on here, so a later drop() with the same number
// returns at once.
void LiveRefresh::drop(quint64 g)
{
    if (g != m_generation)
        return;
    ++m_generation;
    close();
    if (m_stopped)
        return;
    const auto &delays = m_timing.reconnectDelays;
    // The index is capped at the last delay: by default 0 failures give 2 s, 1 gives 5 s, 2 gives
    // 10 s, and 3 or more give 30 s. Only a "ready" event resets the count, so a server that
    // answers 200 and then hangs up is still retried ever more slowly.
    const auto delay = delays[size_t(std::min<int>(m_failures, int(delays.size()) - 1))];
    ++m_failures;
    m_reconnectTimer->start(int(delay.count()));
    emit reconnectScheduled(delay);
}

void LiveRefresh::close()
{
    const bool wasLive = m_live;
    m_live = false;
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply.clear();
        // abort() emits finished synchronously, so the reply is disconnected first. It is deleted
        // later because close() can be running inside one of its own signals.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_client) {
        m_client->deleteLater();
        m_client = nullptr;
    }
    if (wasLive && !m_stopped)
        emit liveChanged(false);
}

namespace {
class LiveRefreshMaker final : public LiveListenerMaker
{
public:
    std::unique_ptr<LiveListener> make(QString locationId,
                                       std::function<void()> onChange,
                                       std::chrono::milliseconds fallback) override
    {
        return std::make_unique<LiveRefresh>(std::move(locationId), std::move(onChange), fallback);
    }
};

const SuppliedBy<LiveListenerMaker, LiveRefreshMaker> supplied(liveListenerHook());
} // namespace

} // namespace tovu
