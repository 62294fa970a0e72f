#pragma once

// Times what the user waits for: the application counts the frames of one window and stamps the
// end of each (its update request handled, or an expose that painted: painted into the backing
// store and flushed), with the paint events inside them and the share of the window they covered.

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>

namespace tovu::bench {

class FrameClockApp final : public QApplication
{
public:
    using QApplication::QApplication;

    static FrameClockApp *instance() { return static_cast<FrameClockApp *>(qApp); }

    QWidget *window = nullptr;
    int frames = 0;
    int paints = 0;
    qint64 paintedArea = 0;
    QElapsedTimer clock;
    qint64 firstFrameStartNs = -1;
    qint64 firstFrameEndNs = -1;
    qint64 lastFrameEndNs = -1;
    int firstFramePaints = 0;
    qint64 firstFrameArea = 0;

    // Starts the clock for the next wait.
    void restart()
    {
        frames = 0;
        paints = 0;
        paintedArea = 0;
        firstFrameStartNs = -1;
        firstFrameEndNs = -1;
        lastFrameEndNs = -1;
        firstFramePaints = 0;
        firstFrameArea = 0;
        clock.start();
    }

    // Runs the event loop until the first frame has ended (or `limitMs` passed).
    void runToFirstFrame(int limitMs = 2000)
    {
        while (firstFrameEndNs < 0 && clock.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Runs the event loop until no frame has come for `quietMs` (or `limitMs` passed); the last
    // frame's end is then the moment the window stood finished.
    void runToLastFrame(int quietMs = 60, int limitMs = 10000)
    {
        QElapsedTimer quiet;
        quiet.start();
        int seen = frames;
        while (quiet.elapsed() < quietMs && clock.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (frames != seen) {
                seen = frames;
                quiet.restart();
            }
        }
    }

    double firstFrameMs() const { return double(firstFrameEndNs) / 1e6; }
    double lastFrameMs() const { return double(lastFrameEndNs) / 1e6; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint && window) {
            if (auto *w = qobject_cast<QWidget *>(receiver); w && w->window() == window) {
                ++paints;
                for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                    paintedArea += qint64(r.width()) * r.height();
            }
        }
        // A frame is an update request handled, or an expose of the window that painted (a
        // window first shown, or shown again, is painted right there).
        const bool updating = type == QEvent::UpdateRequest && receiver == window;
        const bool exposing = type == QEvent::Expose && window && window->windowHandle()
                              && receiver == window->windowHandle();
        const int paintsBefore = paints;
        const qint64 startNs = clock.nsecsElapsed();
        const bool result = QApplication::notify(receiver, event);
        if (updating || (exposing && paints > paintsBefore)) {
            if (firstFrameStartNs < 0)
                firstFrameStartNs = startNs;
            ++frames;
            const qint64 now = clock.nsecsElapsed();
            if (firstFrameEndNs < 0) {
                firstFrameEndNs = now;
                firstFramePaints = paints;
                firstFrameArea = paintedArea;
            }
            lastFrameEndNs = now;
        }
        return result;
    }
};

} // namespace tovu::bench
