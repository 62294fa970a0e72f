#pragma once

// Three small views that put the offline store's state into the app bars of the till and the
// office: a refresh button, the offline badge and the shift chip. The badge and the chip rebuild
// on each notification of the store.

#include "kit_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

namespace tovu {

class KitSpinner;

// Refreshes everything on a tap: the store's refreshAll and, when given, the screen's own reload,
// together; a spinner stands in for the icon until both have completed, failures ignored.
class SyncRefreshButton final : public QAbstractButton
{
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;

    explicit SyncRefreshButton(QString tooltip, Refresh onRefresh = {}, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    QSize sizeHint() const override;

    // Icon and spinner colour.
    static QColor color() { return QColor::fromRgba(0xA6EBEBF5); }

signals:
    void busyChanged(bool busy);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void setBusy(bool busy);

    Refresh m_onRefresh;
    bool m_busy = false;
    KitSpinner *m_spinner = nullptr;
};

// Tells that the till is offline or has queued or rejected operations, or, in red, that the
// queues are not yet saved on this device; nothing (no size) when online with nothing waiting.
class OfflineBadge final : public QWidget
{
    Q_OBJECT
public:
    explicit OfflineBadge(bool light = false, QWidget *parent = nullptr);

    // What the current build tells: empty when nothing. The hourglass and the warning sign in it
    // are painted as icons beside their counts.
    const QString &text() const { return m_text; }
    // The word and the counts as painted at the badge's present width (the word may be cut;
    // counts never are).
    QStringList shownTexts() const;
    bool showsNothing() const { return m_text.isEmpty(); }
    // The cloud-off icon while offline, the sync icon otherwise.
    bool showsCloudOff() const { return m_cloudOff; }
    // While the queues cannot be written: the word says so, in red.
    bool showsNotSaved() const { return m_notSaved; }
    QColor fill() const;
    // The icon and text colour: amber, red while not saved.
    QColor ink() const;
    static QColor amber() { return QColor::fromRgba(0xFFFFD60A); }
    static QColor red() { return QColor::fromRgba(0xFFFF453A); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Piece
    {
        QString text;
        KitIcon icon; // before the text, for a count
        double width = 0;
    };
    void rebuild();
    QFont textFont() const;
    QList<Piece> pieces(double textRoom) const;
    double piecesWidth(const QList<Piece> &list) const;

    bool m_light;
    QString m_text;
    QString m_word;
    int m_pending = 0;
    int m_rejected = 0;
    bool m_cloudOff = false;
    bool m_notSaved = false;
};

// Shows the toast that sales are not yet saved on this device, once each time the offline
// store's queues stop being written, on the toast host above `area`.
void watchUnsavedQueues(QWidget *area);

// Tells whether a cash shift is open: a green or grey dot, with a label on windows at least
// 420 logical pixels wide. Does nothing on a tap.
class ShiftStatusChip final : public QWidget
{
    Q_OBJECT
public:
    explicit ShiftStatusChip(bool light = false, QWidget *parent = nullptr);

    bool shiftOpen() const { return m_open; }
    bool labelShown() const;
    const QString &label() const { return m_label; }
    QColor dotColor() const;
    QColor labelColor() const;
    QColor fill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void watchWindow();
    QFont labelFont() const;

    bool m_light;
    bool m_open = false;
    QString m_label;
    QPointer<QWidget> m_window;
};

namespace icons {
KitIcon refresh();
KitIcon sync();
KitIcon cloudOff();
KitIcon hourglass();
KitIcon warning();
} // namespace icons

} // namespace tovu
