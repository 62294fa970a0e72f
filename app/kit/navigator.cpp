#include "navigator.h"

#include "test_seams.h"

#include "tovu_toast.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QShortcut>
#include <QStackedWidget>

Q_LOGGING_CATEGORY(lcNavigator, "tovu.kit.navigator")

namespace tovu {

namespace {
// Resumes queued and not yet run (finishClosedRoutes runs them when the event loop has ended).
int g_queuedResumes = 0;
} // namespace

void detail::RouteCompletion::complete(std::any result)
{
    if (done)
        return;
    value = std::move(result);
    done = true;
    if (!waiter)
        return;
    auto h = std::exchange(waiter, nullptr);
    if (!QCoreApplication::instance())
        return;
    ++g_queuedResumes;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [h] {
            --g_queuedResumes;
            h.resume();
        },
        Qt::QueuedConnection);
}

void finishClosedRoutes()
{
    // A resumed coroutine may close further routes (or delete widgets that hold some): a few
    // rounds, each running what the one before queued.
    for (int round = 0; round < 32 && g_queuedResumes > 0; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

bool isInside(const QWidget *w, const QWidget *ancestor)
{
    for (; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

// Fire-and-forget back action; nothing may escape to the event loop.
QCoro::Task<> backAction(QPointer<Navigator> navigator, QPointer<QWidget> route)
{
    try {
        if (navigator && route)
            co_await navigator->maybeCloseRoute(route);
    } catch (const std::exception &e) {
        qCWarning(lcNavigator) << "back action failed:" << e.what();
    } catch (...) {
        qCWarning(lcNavigator) << "back action failed";
    }
}

constexpr auto BackControlName = "tovuBackControl";

// What a page's Back control does, kept on the control for the Escape key.
class BackControl final : public QObject
{
public:
    BackControl(QWidget *control, std::function<void()> back)
        : QObject(control)
        , m_back(std::move(back))
    {
        setObjectName(QString::fromLatin1(BackControlName));
    }
    QWidget *control() const { return static_cast<QWidget *>(parent()); }
    void run() const
    {
        // A copy: the back action may close the page and this object with it.
        if (std::function<void()> back = m_back)
            back();
    }

private:
    std::function<void()> m_back;
};

} // namespace

void setBackControl(QWidget *control, std::function<void()> back)
{
    if (control)
        new BackControl(control, std::move(back));
}

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
    setProperty("tovuOverlayRoot", true);
    m_stack = new QStackedWidget(this);
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, &Navigator::escape);
    m_focus = connect(qApp, &QApplication::focusChanged, this, &Navigator::keepFocusInModal);
    ToastHost::install(this);
}

Navigator::~Navigator()
{
    // The pages close after this body and move the focus: nothing may call back in here.
    QObject::disconnect(m_focus);
    // Whoever still waits for a route gets "no result".
    for (auto &route : m_routes) {
        if (route.widget)
            route.widget->disconnect(this);
        route.completion->complete({});
    }
}

void Navigator::track(QWidget *route)
{
    connect(route, &QObject::destroyed, this, &Navigator::dropDeletedRoute);
}

void Navigator::dropDeletedRoute(QObject *gone)
{
    // A route deleted from outside (its widget went with something else) closes with no result, so
    // the coroutine awaiting it goes on and ends instead of waiting, frame and all, for good. A
    // widget tells before its guards clear: the route's own pointer is compared too.
    bool dropped = false;
    for (int i = topIndex(); i >= 0; --i) {
        const QWidget *widget = m_routes.at(i).widget.data();
        if (widget && widget != gone)
            continue;
        const Route route = m_routes.takeAt(i);
        route.completion->complete({});
        dropped = true;
    }
    if (!dropped)
        return;
    showTopPage();
    emit routesChanged();
}

Navigator *Navigator::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            return n;
    return nullptr;
}

Navigator *Navigator::rootOf(const QWidget *widget)
{
    Navigator *found = nullptr;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            found = n;
    return found;
}

void Navigator::resizeEvent(QResizeEvent *)
{
    m_stack->setGeometry(rect());
    for (const auto &route : m_routes)
        if (route.modal && route.widget)
            route.widget->setGeometry(rect());
}

QWidget *Navigator::routeOf(const QWidget *widget) const
{
    if (!widget)
        return nullptr;
    for (int i = topIndex(); i >= 0; --i)
        if (QWidget *route = m_routes.at(i).widget; route && isInside(widget, route))
            return route;
    return nullptr;
}

void Navigator::escape()
{
    if (QWidget *modal = topModal()) {
        backAction(this, modal);
        return;
    }
    // A layer a page put over itself (a picker) and that holds the focus takes the key first.
    QWidget *focused = QApplication::focusWidget();
    if (focused && isInside(focused, this) && !isInside(focused, m_stack)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(focused, &press);
        return;
    }
    back();
}

void Navigator::back()
{
    QWidget *page = topPage();
    if (!page)
        return;
    const auto controls = page->findChildren<QObject *>(QString::fromLatin1(BackControlName));
    for (QObject *object : controls) {
        const auto *control = dynamic_cast<BackControl *>(object);
        if (!control)
            continue;
        // A hidden Back (the keyboard is up, or a wrapped page's own bar) is not the page's.
        QWidget *button = control->control();
        if (button->isVisibleTo(page) && button->isEnabled()) {
            control->run();
            return;
        }
    }
}

int Navigator::indexOf(QWidget *route) const
{
    for (int i = 0; i < m_routes.size(); ++i)
        if (m_routes.at(i).widget == route)
            return i;
    return -1;
}

int Navigator::topIndex() const
{
    return int(m_routes.size()) - 1;
}

bool Navigator::contains(QWidget *route) const
{
    return indexOf(route) >= 0;
}

QWidget *Navigator::topPage() const
{
    for (int i = topIndex(); i >= 0; --i)
        if (!m_routes.at(i).modal)
            return m_routes.at(i).widget;
    return nullptr;
}

QWidget *Navigator::topRoute() const
{
    return m_routes.isEmpty() ? nullptr : m_routes.last().widget.data();
}

QWidget *Navigator::topModal() const
{
    return !m_routes.isEmpty() && m_routes.last().modal ? m_routes.last().widget.data() : nullptr;
}

QList<QWidget *> Navigator::pages() const
{
    QList<QWidget *> out;
    for (const auto &route : m_routes)
        if (!route.modal)
            out << route.widget;
    return out;
}

int Navigator::pageCount() const
{
    return int(pages().size());
}

int Navigator::modalCount() const
{
    return int(m_routes.size()) - pageCount();
}

bool Navigator::canPop() const
{
    return modalCount() > 0 || pageCount() > 1;
}

std::shared_ptr<detail::RouteCompletion> Navigator::addPage(QWidget *page)
{
    Route route;
    route.widget = page;
    route.completion = std::make_shared<detail::RouteCompletion>();
    // Pages stay below the modal layers.
    int at = int(m_routes.size());
    while (at > 0 && m_routes.at(at - 1).modal)
        --at;
    m_routes.insert(at, route);
    m_stack->addWidget(page);
    track(page);
    showTopPage();
    emit routesChanged();
    return route.completion;
}

void Navigator::showTopPage()
{
    QWidget *top = topPage();
    if (!top || m_stack->currentWidget() == top)
        return;
    // A page change takes the focus along: Qt would hand it to the next field of the new page
    // (and so open the on-screen keyboard) when the focused page goes out of sight.
    if (QWidget *focused = QApplication::focusWidget(); focused && isInside(focused, m_stack))
        focused->clearFocus();
    // Page changes are instant: the new page replaces the old one without a transition.
    m_stack->setCurrentWidget(top);
}

void Navigator::setRoot(QWidget *page)
{
    resetTo(page, QString());
}

void Navigator::startSession(QWidget *landing, const QString &userId)
{
    resetTo(landing, userId);
}

void Navigator::startSessionUnder(QWidget *landing, QWidget *kept, const QString &userId)
{
    const int at = indexOf(kept);
    if (!kept || at < 0 || m_routes.at(at).modal) {
        startSession(landing, userId);
        return;
    }
    m_sessionUserId = userId;
    Route route;
    route.widget = landing;
    route.completion = std::make_shared<detail::RouteCompletion>();
    m_routes.prepend(route);
    m_stack->addWidget(landing);
    track(landing);
    // Everything between the landing and the kept route, from the top down.
    for (int i = indexOf(kept) - 1; i >= 1; --i)
        removeAt(i, {});
    emit routesChanged();
}

namespace {
constexpr auto TakenOverProperty = "tovuTakenOverOnSignIn";
} // namespace

void Navigator::setTakenOverOnSignIn(QWidget *route)
{
    if (route)
        route->setProperty(TakenOverProperty, true);
}

bool Navigator::takenOverOnSignIn(const QWidget *route)
{
    return route && route->property(TakenOverProperty).toBool();
}

void Navigator::resetTo(QWidget *page, const QString &sessionUserId)
{
    m_sessionUserId = sessionUserId;
    auto old = m_routes;
    m_routes.clear();
    addPage(page);
    for (int i = int(old.size()) - 1; i >= 0; --i) {
        Route &r = old[i];
        if (r.widget) {
            r.widget->disconnect(this);
            if (!r.modal)
                m_stack->removeWidget(r.widget);
            r.widget->hide();
            r.widget->deleteLater();
        }
        r.completion->complete({});
    }
    emit routesChanged();
}

QCoro::Task<std::any> Navigator::pushRoute(QWidget *page)
{
    auto completion = addPage(page);
    // A named awaiter: g++ 12 destroys an aggregate temporary of a co_await twice.
    detail::RouteCompletion::Awaiter awaiter{completion};
    std::any result = co_await awaiter;
    co_return result;
}

void Navigator::pushPage(QWidget *page)
{
    addPage(page);
}

QCoro::Task<std::any> Navigator::replaceRoute(QWidget *page, std::any resultForOld)
{
    QWidget *old = topPage();
    auto completion = addPage(page);
    if (old && old != page)
        removeAt(indexOf(old), std::move(resultForOld));
    // A named awaiter: g++ 12 destroys an aggregate temporary of a co_await twice.
    detail::RouteCompletion::Awaiter awaiter{completion};
    std::any result = co_await awaiter;
    co_return result;
}

void Navigator::removeAt(int index, std::any result)
{
    if (index < 0 || index >= m_routes.size())
        return;
    Route route = m_routes.takeAt(index);
    if (route.widget)
        route.widget->disconnect(this);
    if (QWidget *focused = QApplication::focusWidget();
        focused && route.widget && isInside(focused, route.widget))
        focused->clearFocus();
    if (route.widget) {
        if (!route.modal)
            m_stack->removeWidget(route.widget);
        route.widget->hide();
        route.widget->deleteLater();
    }
    showTopPage();
    emit routesChanged();
    route.completion->complete(std::move(result));
}

bool Navigator::pop(std::any result)
{
    if (!canPop())
        return false;
    removeAt(topIndex(), std::move(result));
    return true;
}

bool Navigator::closeRoute(QWidget *route, std::any result)
{
    QWidget *own = routeOf(route);
    if (!own)
        return false;
    const int index = indexOf(own);
    if (index < 0)
        return false;
    if (!m_routes.at(index).modal && pageCount() <= 1)
        return false;
    removeAt(index, std::move(result));
    return true;
}

QCoro::Task<bool> Navigator::maybePop(std::any result)
{
    QWidget *route = topRoute();
    if (!route || !canPop())
        co_return false;
    co_return co_await maybeCloseRoute(route, std::move(result));
}

QCoro::Task<bool> Navigator::maybeCloseRoute(QWidget *route, std::any result)
{
    QPointer<Navigator> self(this);
    QWidget *own = routeOf(route);
    QPointer<QWidget> target(own);
    if (!own || topRoute() != own)
        co_return false;
    const int index = indexOf(own);
    if (index < 0 || (!m_routes.at(index).modal && pageCount() <= 1))
        co_return false;
    if (MayPop hook = m_routes.at(index).mayPop) {
        const bool allowed = co_await hook();
        if (!self || !target || !allowed || self->topRoute() != target)
            co_return false;
    }
    co_return self->closeRoute(target, std::move(result));
}

void Navigator::setMayPop(QWidget *route, MayPop hook)
{
    QWidget *own = routeOf(route);
    const int index = own ? indexOf(own) : -1;
    if (index >= 0)
        m_routes[index].mayPop = std::move(hook);
}

void Navigator::removeUntil(const std::function<bool(QWidget *)> &keep)
{
    while (canPop()) {
        QWidget *top = topRoute();
        if (top && keep(top))
            break;
        removeAt(topIndex(), {});
    }
}

void Navigator::pushAndRemoveUntil(QWidget *page, const std::function<bool(QWidget *)> &keep)
{
    addPage(page);
    // Everything below the new page, from the top down, until one is kept.
    for (int i = indexOf(page) - 1; i >= 0; --i) {
        QWidget *w = m_routes.at(i).widget;
        if (w && keep(w))
            break;
        removeAt(i, {});
    }
    // Modals above the new page close too: the new page is the top route.
    while (topModal())
        removeAt(topIndex(), {});
}

QCoro::Task<std::any> Navigator::openModal(QWidget *layer)
{
    Route route;
    route.widget = layer;
    route.modal = true;
    route.completion = std::make_shared<detail::RouteCompletion>();
    auto completion = route.completion;
    m_routes.append(route);
    layer->setParent(this);
    track(layer);
    layer->setGeometry(rect());
    layer->show();
    layer->raise();
    emit routesChanged();
    // A named awaiter: g++ 12 destroys an aggregate temporary of a co_await twice.
    detail::RouteCompletion::Awaiter awaiter{completion};
    std::any result = co_await awaiter;
    co_return result;
}

void Navigator::keepFocusInModal(QWidget *old, QWidget *now)
{
    // Keyboard focus must not wander to the pages under an open modal.
    QWidget *modal = topModal();
    if (!modal || !now || !isInside(now, this) || isInside(now, modal))
        return;
    if (old && isInside(old, modal))
        old->setFocus(Qt::OtherFocusReason);
    else
        now->clearFocus();
}

namespace {

QPointer<Navigator> &rootNavigatorSlot()
{
    static QPointer<Navigator> navigator;
    return navigator;
}

} // namespace

Navigator *rootNavigator()
{
    return rootNavigatorSlot();
}

void setRootNavigator(Navigator *navigator)
{
    rootNavigatorSlot() = navigator;
}

namespace {
const TestSeam rootNavigatorSeam("root navigator", [] { setRootNavigator(nullptr); });
} // namespace

} // namespace tovu
