#pragma once

// A print server of the test's own: a cupsd on a free 127.0.0.1 port whose configuration, spool,
// state and logs all live under the test's temporary root, so the machine's own print system is
// never read or touched. Queues pass jobs through unchanged to loopback sinks. The server stops
// with the object (and with the test process, should that die first).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace tovu::test {

class PrivateCupsd final
{
public:
    PrivateCupsd();
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd &) = delete;
    PrivateCupsd &operator=(const PrivateCupsd &) = delete;

    // Starts the server and points this process's print client at it; false (with `error()`)
    // when it did not come up. Starting again after `stop` keeps the port, queues and jobs.
    bool start();
    // Ends the server (resumed first when paused).
    void stop();
    // Freezes and thaws the server process: it keeps its port but answers nothing.
    void freeze();
    void thaw();

    quint16 port() const { return m_port; }
    QString server() const;
    QString error() const { return m_error; }

    // A pass-through queue printing to a socket device at 127.0.0.1:sinkPort.
    bool addQueue(const QString &name, quint16 sinkPort);
    // A paused queue takes jobs and holds them until enabled.
    bool pauseQueue(const QString &name);
    bool resumeQueue(const QString &name);
    // Takes the queue away, with its jobs.
    bool removeQueue(const QString &name);
    // The queue's jobs that have not completed (held, pending, printing).
    QStringList openJobs(const QString &name);
    // The server's error log, for a failure message.
    QString log() const;

private:
    bool client(const QString &program, const QStringList &args, QString *out = nullptr);
    void writeConfiguration();

    QString m_root;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    QByteArray m_previousServer;
    bool m_hadServer = false;
};

// A loopback relay between the print client and the server that can lose the server's answer
// once the client has sent a given byte sequence (the end of a document, say): with `Reset` the
// client's connection is reset, with `Silent` the answer is kept back and the connection stays
// open. With `CutAt` both sides are closed as soon as the sequence has passed, in the middle of
// what the client sends. With `Nothing` nothing is lost: the callback runs before the sequence
// passes.
class LossyRelay final : public QObject
{
    Q_OBJECT
public:
    enum class Loss { None, Reset, Silent, CutAt, Nothing };
    explicit LossyRelay(quint16 serverPort, QObject *parent = nullptr);
    ~LossyRelay() override;
    quint16 port() const;
    QString server() const;
    // Arms the loss for the first connection that carries `trigger`; later ones pass unchanged.
    void arm(Loss loss, const QByteArray &trigger);
    bool fired() const { return m_fired; }
    // Runs when the loss happens, before anything more passes (a test stops the server there).
    void setOnFired(std::function<void()> onFired) { m_onFired = std::move(onFired); }

private:
    struct Pair;
    void accept();

    QTcpServer *m_server;
    quint16 m_serverPort;
    Loss m_loss = Loss::None;
    QByteArray m_trigger;
    bool m_fired = false;
    std::function<void()> m_onFired;
    QList<std::shared_ptr<Pair>> m_pairs;
};

} // namespace tovu::test
