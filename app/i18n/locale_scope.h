#pragma once

// The locale scope: the root view places one on itself, and every object below it (children,
// their children, ...) reads the scope's LocaleController. A lookup walks up the parents to the
// nearest scope; outside every scope it gets a fixed Russian fallback.
//
// When the scope's language changes, the widgets below the scope get QEvent::LanguageChange in
// the next pass of the event loop (once, however many changes came before it). A screen rebuilds
// its texts there:
//
//     void changeEvent(QEvent *e) override
//     {
//         if (e->type() == QEvent::LanguageChange)
//             retranslate(); // reads ordersL(this) again
//         QWidget::changeEvent(e);
//     }

#include <QObject>
#include <QPointer>
#include <QString>

namespace tovu {

class LocaleController;

class LocaleScope final : public QObject
{
    Q_OBJECT
public:
    // Places a scope on `host` (which owns it). `controller` may be null: the scope then holds
    // none and lookups below it get the fallback.
    LocaleScope(LocaleController *controller, QObject *host);
    ~LocaleScope() override;

    LocaleController *controller() const;
    void setController(LocaleController *controller);

    // The controller of the nearest scope on `context` or above it; the fallback when there is
    // none or it holds none. Never null.
    static LocaleController *of(const QObject *context);
    // The language code of `of(context)`.
    static const QString &codeOf(const QObject *context);
    // Russian, never loaded, changed or stored; made the first time it is needed.
    static LocaleController *fallback();

signals:
    // The language read below this scope changed (emitted at once).
    void changed();

private:
    void languageChanged();
    void deliverLanguageChange();

    const QObject *m_host;
    QPointer<LocaleController> m_controller;
    QMetaObject::Connection m_connection;
    bool m_deliveryPending = false;
};

} // namespace tovu
