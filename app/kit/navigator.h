#pragma once

// The navigation frame of every window: pages on a stack, modal layers above them, each route with
// a result that its opener can await. No nested event loops: opening a route returns a task.

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QShortcut;

namespace tovu {

namespace detail {

// The result slot shared by a route and the coroutine awaiting it. The waiter is resumed from the
// event loop, never from inside the navigator call that closed the route.
struct RouteCompletion
{
    std::any value;
    bool done = false;
    std::coroutine_handle<> waiter;

    void complete(std::any result);

    struct Awaiter
    {
        std::shared_ptr<RouteCompletion> completion;
        bool await_ready() const noexcept { return completion->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { completion->waiter = h; }
        std::any await_resume() { return std::move(completion->value); }
    };
};

} // namespace detail

class Navigator final : public QWidget
{
    Q_OBJECT
public:
    // Asked before a back action closes a route; false keeps it (the unsaved-changes guard).
    using MayPop = std::function<QCoro::Task<bool>()>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The nearest navigator above a widget, and the outermost one of its window.
    static Navigator *of(const QWidget *widget);
    static Navigator *rootOf(const QWidget *widget);

    // Replaces every route by `page` (its result is never awaited). The stack then belongs to
    // nobody (a sign-in or welcome page).
    void setRoot(QWidget *page);
    // A sign-in: replaces every route by the person's landing, so that nothing of whoever used
    // the device before stays reachable by Back.
    void startSession(QWidget *landing, const QString &userId);
    // A sign-in over a route that the next person takes over (`kept`, with the routes above
    // it): every route below it goes, and the person's landing is put under it.
    void startSessionUnder(QWidget *landing, QWidget *kept, const QString &userId);
    // Whose screens the stack holds; empty while nobody has signed in on it.
    const QString &sessionUserId() const { return m_sessionUserId; }
    // A route that another person signing in over it takes over rather than leaves (the till
    // switches its cashier).
    static void setTakenOverOnSignIn(QWidget *route);
    static bool takenOverOnSignIn(const QWidget *route);

    // Pushes a page; the task completes with the value it is popped with (empty when none).
    QCoro::Task<std::any> pushRoute(QWidget *page);
    template<typename T>
    QCoro::Task<std::optional<T>> push(QWidget *page)
    {
        std::any result = co_await pushRoute(page);
        co_return resultAs<T>(std::move(result));
    }
    // Pushes a page whose result nobody waits for.
    void pushPage(QWidget *page);

    // Replaces the top page; the old one completes with `resultForOld`.
    QCoro::Task<std::any> replaceRoute(QWidget *page, std::any resultForOld = {});
    template<typename T>
    QCoro::Task<std::optional<T>> replace(QWidget *page, std::any resultForOld = {})
    {
        std::any result = co_await replaceRoute(page, std::move(resultForOld));
        co_return resultAs<T>(std::move(result));
    }

    // Closes routes from the top until `keep` holds for the top one (the first page always stays).
    void removeUntil(const std::function<bool(QWidget *)> &keep);
    // Pushes `page`, then closes the routes below it until `keep` holds for one.
    void pushAndRemoveUntil(QWidget *page, const std::function<bool(QWidget *)> &keep);

    // Closes the top route (the top modal, else the top page) with `result`. The first page is
    // never popped: false then.
    bool pop(std::any result = {});
    template<typename T>
    bool popWith(T value)
    {
        return pop(std::any(std::move(value)));
    }
    // The back action: asks the top route's may-pop hook, then pops. True when it popped.
    QCoro::Task<bool> maybePop(std::any result = {});
    // Closes one route wherever it stands. `route` may be any widget on the route: a page that
    // a screen wraps closes the screen's route.
    bool closeRoute(QWidget *route, std::any result = {});
    // The back action for one route (or a widget on it): only while it is the top route.
    QCoro::Task<bool> maybeCloseRoute(QWidget *route, std::any result = {});
    bool canPop() const;

    void setMayPop(QWidget *route, MayPop hook);

    // The route (page or modal layer) that is or holds `widget`; null when none of this
    // navigator's routes does.
    QWidget *routeOf(const QWidget *widget) const;
    // Escape on a page: what the page's Back control does (nothing on a page without one).
    void back();

    QWidget *topPage() const;
    QWidget *topRoute() const;
    QWidget *topModal() const;
    QList<QWidget *> pages() const;
    int pageCount() const;
    int modalCount() const;
    bool contains(QWidget *route) const;
    QStackedWidget *stack() const { return m_stack; }

    // A modal layer over the whole navigator, above the pages and the earlier modals.
    QCoro::Task<std::any> openModal(QWidget *layer);

    template<typename T>
    static std::optional<T> resultAs(std::any &&result)
    {
        if (auto *v = std::any_cast<T>(&result))
            return std::move(*v);
        return std::nullopt;
    }

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route
    {
        QPointer<QWidget> widget;
        bool modal = false;
        std::shared_ptr<detail::RouteCompletion> completion;
        MayPop mayPop;
    };

    std::shared_ptr<detail::RouteCompletion> addPage(QWidget *page);
    void resetTo(QWidget *page, const QString &sessionUserId);
    void removeAt(int index, std::any result);
    int indexOf(QWidget *route) const;
    int topIndex() const;
    void showTopPage();
    void keepFocusInModal(QWidget *old, QWidget *now);
    // Watches a route's widget: deleted while on the stack, its route closes with no result.
    void track(QWidget *route);
    void dropDeletedRoute(QObject *gone);
    void escape();

    QStackedWidget *m_stack = nullptr;
    QShortcut *m_escape = nullptr;
    QMetaObject::Connection m_focus;
    // Pages in push order; modals after them in open order.
    QList<Route> m_routes;
    QString m_sessionUserId;
};

// Marks `control` as its page's Back control: Escape on the page runs `back` while the control
// is shown and enabled, so the key always does what the button does (guards and results alike).
void setBackControl(QWidget *control, std::function<void()> back);

// Runs the resumes still queued for coroutines that await routes which have closed, once the event
// loop no longer turns (the end of the program, of a test's window): each such coroutine goes on
// and ends, and its frame is freed, instead of being dropped with the application's queue.
void finishClosedRoutes();

// The main window's navigator (code outside any screen reaches the screens through it); null
// until the root view sets it.
Navigator *rootNavigator();
void setRootNavigator(Navigator *navigator);

} // namespace tovu
