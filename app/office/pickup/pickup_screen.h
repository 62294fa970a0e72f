#pragma once

// The staff's order hand-out at the counter: the counter orders being prepared and those ready,
// a chime when one turns ready, a tap on a ready and paid number hands it out through the outbox
// (with Undo), and a board mode in which the window becomes the guests' order-ready board with
// the call-out of each newly ready number. It works from the offline store's active orders and
// keeps them fresh with its own change listener while it is shown.

#include "api.h"
#include "api_records.h"
#include "kit_icons.h"
#include "offline_store.h"
#include "pickup_board.h"
#include "pickup_board_info.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace tovu {

class LiveListener;
class ToastHost;

// The toasts of the hand-out (an Undo action when `undo` is given).
class PickupPrompts
{
public:
    virtual ~PickupPrompts() = default;
    virtual void toast(const QString &text, bool error, std::function<void()> undo) = 0;
};

// Plays the board's sound as the settings choose it (its own file, the uploaded one, or none),
// stopping what played before; failures stay silent.
void playBoardSound(const BoardSettings &settings);

class PickupState final : public QObject
{
    Q_OBJECT
public:
    static constexpr int BoardTickSeconds = 20;

    PickupState(TovuApi api,
                RosterUser user,
                std::shared_ptr<PickupPrompts> prompts,
                QObject *parent = nullptr);
    ~PickupState() override;

    // Tests: the local clock, and whether `start` opens a change listener of its own.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setLiveListener(bool on) { m_liveListener = on; }
    void setShown(std::function<bool()> shown) { m_shown = std::move(shown); }

    // The first pass (silent), then the store's notifications and the change listener.
    void start();
    void stop();

    // The board part of the cached menu feed, else the default board.
    static BoardInfo board();

    const JsonList &orders() const { return m_orders; }
    JsonList preparing() const;
    JsonList ready() const;
    bool live() const { return m_live; }
    bool loaded() const { return m_loaded; }
    bool boardMode() const { return m_boardMode; }
    const std::optional<QString> &flashNumber() const { return m_flash; }
    // The board's entries now: ready numbers leave it once `autoHideMinutes` have passed since
    // this screen first saw them ready.
    QList<BoardNumber> boardEntries() const;
    std::optional<QDateTime> readySince(const QString &orderId) const;

    void setBoardMode(bool on);
    // Hands a ready order out (queued "completed"), with Undo (queued "ready").
    QCoro::Task<> handOut(boost::json::object order);
    QCoro::Task<> refresh();

signals:
    void changed();

private:
    void apply();
    void chime();
    void callOut(const boost::json::object &order);
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    bool shown() const { return !m_shown || m_shown(); }
    QCoro::Task<> undo(QString orderId);
    void failed(const std::exception_ptr &error);

    TovuApi m_api;
    RosterUser m_user;
    std::shared_ptr<PickupPrompts> m_prompts;
    std::function<QDateTime()> m_clock;
    std::function<bool()> m_shown;
    bool m_liveListener = true;
    bool m_started = false;
    QMetaObject::Connection m_storeLink;
    std::unique_ptr<LiveListener> m_listener;

    JsonList m_orders;
    QSet<QString> m_seenReady;
    QHash<QString, QDateTime> m_readySince;
    bool m_firstPass = true;
    bool m_live = false;
    bool m_loaded = false;
    bool m_boardMode = false;
    std::optional<QString> m_flash;
    QTimer *m_flashTimer = nullptr;
    QTimer *m_boardTick = nullptr;
};

class PickupColumnView;

class PickupScreen final : public QWidget
{
    Q_OBJECT
public:
    PickupScreen(TovuApi api,
                 RosterUser user,
                 std::shared_ptr<PickupPrompts> prompts = {},
                 QWidget *parent = nullptr);
    ~PickupScreen() override;

    PickupState &state() { return *m_state; }
    ToastHost *toastHost() const { return m_toasts; }
    PickupBoardView *boardView() const { return m_board; }
    PickupColumnView *preparingColumn() const { return m_preparing; }
    PickupColumnView *readyColumn() const { return m_ready; }
    bool stacked() const { return m_stacked; }
    bool offlineMarkShown() const;
    QStringList shownTexts() const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void refresh();

    PickupState *m_state;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_staff = nullptr;
    QVBoxLayout *m_staffLayout = nullptr;
    QPointer<QWidget> m_staffContent;
    QWidget *m_boardPage = nullptr;
    PickupBoardView *m_board = nullptr;
    QPointer<PickupColumnView> m_preparing;
    QPointer<PickupColumnView> m_ready;
    ToastHost *m_toasts = nullptr;
    bool m_stacked = false;
    bool m_started = false;
};

// One column of the staff view: its header and its grid of number tiles, painted.
class PickupColumnView final : public QWidget
{
    Q_OBJECT
public:
    PickupColumnView(QString title,
                     KitIcon icon,
                     QString hint,
                     QString empty,
                     QColor color,
                     bool stacked,
                     QWidget *parent = nullptr);
    void setNumbers(QStringList numbers, std::function<void(int index)> onTap);
    const QStringList &numbers() const { return m_numbers; }
    QRectF tileRect(int index) const;
    // Where the header's icon (an hourglass, or a check mark in a circle) is painted.
    QRectF headerIconRect() const;
    QString title() const { return m_title; }
    QString hint() const { return m_hint; }
    QString emptyText() const { return m_empty; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    KitIcon m_icon;
    QString m_hint;
    QString m_empty;
    QColor m_color;
    bool m_stacked;
    QStringList m_numbers;
    std::function<void(int)> m_onTap;
};

} // namespace tovu
