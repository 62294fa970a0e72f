#include "locale_scope.h"

#include "i18n.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>

namespace tovu {
namespace {

// Scope by host object, so that a lookup costs one hash probe per ancestor.
QHash<const QObject *, LocaleScope *> &scopesByHost()
{
    static QHash<const QObject *, LocaleScope *> scopes;
    return scopes;
}

} // namespace

LocaleScope::LocaleScope(LocaleController *controller, QObject *host)
    : QObject(host)
    , m_host(host)
{
    scopesByHost().insert(host, this);
    setController(controller);
}

LocaleScope::~LocaleScope()
{
    auto &scopes = scopesByHost();
    const auto it = scopes.find(m_host);
    if (it != scopes.end() && it.value() == this)
        scopes.erase(it);
}

LocaleController *LocaleScope::controller() const
{
    return m_controller;
}

void LocaleScope::setController(LocaleController *controller)
{
    if (controller == m_controller && m_connection)
        return;
    const QString before = of(m_host)->code();
    disconnect(m_connection);
    m_controller = controller;
    if (controller)
        m_connection
            = connect(controller, &LocaleController::changed, this, &LocaleScope::languageChanged);
    if (of(m_host)->code() != before)
        languageChanged();
}

LocaleController *LocaleScope::of(const QObject *context)
{
    const auto &scopes = scopesByHost();
    for (const QObject *o = context; o; o = o->parent()) {
        const auto it = scopes.constFind(o);
        if (it != scopes.constEnd()) {
            LocaleController *c = it.value()->m_controller;
            return c ? c : fallback();
        }
    }
    return fallback();
}

const QString &LocaleScope::codeOf(const QObject *context)
{
    return of(context)->code();
}

LocaleController *LocaleScope::fallback()
{
    // Kept until the process ends: views may read it while they are torn down.
    static LocaleController *const instance = [] {
        auto *c = new LocaleController;
        c->m_fixed = true;
        return c;
    }();
    return instance;
}

void LocaleScope::languageChanged()
{
    emit changed();
    if (m_deliveryPending)
        return;
    m_deliveryPending = true;
    QMetaObject::invokeMethod(this, &LocaleScope::deliverLanguageChange, Qt::QueuedConnection);
}

void LocaleScope::deliverLanguageChange()
{
    m_deliveryPending = false;
    // A widget passes the event on to its children, so the whole tree below the host gets it.
    if (QObject *host = parent()) {
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(host, &event);
    }
}

} // namespace tovu
