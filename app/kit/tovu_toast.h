#pragma once

// Toasts (a short message floating at the bottom of the window, by kind, with an optional action)
// and the busy overlay that blocks pointer input while an action runs.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

class QTimer;

namespace tovu {

namespace detail {
template<typename T>
struct TaskResult;
template<typename T>
struct TaskResult<QCoro::Task<T>>
{
    using type = T;
};
} // namespace detail

enum class ToastKind { success, info, warning, error };

class ToastWidget;

// The handle of a shown toast.
class ToastHandle
{
public:
    ToastHandle() = default;
    explicit ToastHandle(ToastWidget *toast);
    void close() const;
    // True until the toast is closed (by its timers, its action or close()).
    bool isShown() const;
    ToastWidget *widget() const { return m_toast; }

private:
    QPointer<ToastWidget> m_toast;
};

// The per-window message host: shows one toast at a time over `area`.
class ToastHost final : public QObject
{
    Q_OBJECT
public:
    ~ToastHost() override;

    static ToastHost *install(QWidget *area);
    // The nearest host above a widget, or none.
    static ToastHost *of(const QWidget *widget);

    QWidget *area() const { return m_area; }
    ToastWidget *current() const { return m_current; }
    void show(ToastWidget *toast);
    void hideCurrent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ToastHost(QWidget *area);
    void place();

    QPointer<QWidget> m_area;
    const QObject *m_key = nullptr; // the area, kept as the lookup key past its destruction
    QPointer<ToastWidget> m_current;
};

struct ToastOptions
{
    ToastKind kind = ToastKind::success;
    QString actionLabel;
    std::function<void()> onAction; // shown whenever given
    std::optional<QMargins> margin;
};

class ToastWidget final : public QWidget
{
    Q_OBJECT
public:
    ToastWidget(const QString &message, ToastOptions options, QWidget *parent = nullptr);

    ToastKind kind() const { return m_options.kind; }
    QString message() const { return m_message; }
    bool hasAction() const { return bool(m_options.onAction); }
    std::optional<QMargins> margin() const { return m_options.margin; }
    // How long it stays, from the table of kinds (before any test time scale).
    std::chrono::milliseconds displayTime() const;
    // The width it takes when there is no margin: 560 px on windows of 720 px and wider, else
    // none (it spans the window between 12 px margins).
    std::optional<int> fixedWidthFor(int windowWidth) const;
    QColor accentColor() const;
    QColor backgroundColor() const;
    QWidget *actionButton() const { return m_action; }

    void startDisplayTimer();
    void placeIn(const QSize &area);
    void dismiss();
    bool isDismissed() const { return m_dismissed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_message;
    ToastOptions m_options;
    QWidget *m_action = nullptr;
    QTimer *m_displayTimer = nullptr;
    bool m_dismissed = false;
};

// Shows a toast on the nearest host; without a host nothing happens (no sound either).
std::optional<ToastHandle> showTovuToast(const QWidget *context,
                                         const QString &message,
                                         ToastOptions options = {});
ToastHandle showTovuToastOn(ToastHost *host, const QString &message, ToastOptions options = {});

// Test knobs: every toast time is multiplied by `scale`; the busy veil appears after `delay`.
void setToastTimeScale(double scale);
void setBusyVeilDelay(std::chrono::milliseconds delay);
std::chrono::milliseconds busyVeilDelay();

// One layer of the busy overlay: absorbs pointer input over the window from creation; after the
// veil delay it darkens and shows a spinner. Removed when destroyed.
class BusyLayer final
{
public:
    explicit BusyLayer(const QWidget *context);
    ~BusyLayer();
    BusyLayer(const BusyLayer &) = delete;
    BusyLayer &operator=(const BusyLayer &) = delete;
    QWidget *widget() const { return m_layer; }

private:
    QPointer<QWidget> m_layer;
};

// Runs `action` (no arguments, returns a QCoro::Task) under a busy layer and hands back its result
// or its failure unchanged. Without an overlay in reach the action runs unguarded.
template<typename Action>
auto runWithBusy(const QWidget *context, Action action) -> decltype(action())
{
    using Result = typename detail::TaskResult<decltype(action())>::type;
    BusyLayer layer(context);
    if constexpr (std::is_void_v<Result>) {
        co_await action();
    } else {
        co_return co_await action();
    }
}

} // namespace tovu
