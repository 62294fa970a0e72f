#pragma once

// The unsaved-changes guard: a form's values as a value tree, the question before a changed form
// is left, and the guard that asks it when the back action would close the page or the modal the
// form stands in.

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

namespace tovu {

// A map (or hash) and a list among a form's values.
bool isVariantMap(const QVariant &v);
bool isVariantList(const QVariant &v);

// A form's values as a value tree: QVariantList and QVariantMap / QVariantHash nested to any
// depth, leaves compared by their own equality. Maps compare by key, lists by position.
bool sameValueTree(const QVariant &a, const QVariant &b);

using FormSnapshot = std::function<QVariant()>;
using FormSave = std::function<QCoro::Task<void>()>;

enum class UnsavedChoice { Save, Discard, Stay };

// The question before a changed form is left. Dismissing it counts as stay.
QCoro::Task<UnsavedChoice> askUnsavedChanges(QWidget *context, bool canSave);
// True only when the user chose to leave without saving.
QCoro::Task<bool> confirmDiscardChanges(QWidget *context);

// Stands around a form and refuses the back action of what it guards while the form's snapshot
// differs from its base (taken when it was made, and again by rebase), asking first. Whether
// "save" is offered is asked each time the question comes.
class UnsavedGuard final : public QWidget
{
    Q_OBJECT
public:
    enum class Scope {
        // A navigator page (the office form page): the guard holds the may-pop hook of the nearest
        // route above it, which the page's Back asks. "Save" runs the save to its end and lets the
        // page go when the form is then no longer changed. Leaving takes the form as the new base.
        Page,
        // A modal (the till's forms): the guard holds the may-pop hook of the modal layer it stands
        // in, which the modal's close asks (×, barrier, Escape). "Save" starts the save and keeps
        // the modal: a save that succeeds closes the modal itself.
        Modal,
    };
    // The save to offer now, or none while the form cannot be saved.
    using SaveAction = std::function<FormSave()>;

    UnsavedGuard(Scope scope,
                 FormSnapshot snapshot,
                 SaveAction saveAction,
                 QWidget *child,
                 QWidget *parent = nullptr);
    // A save action that always offers `save` (none: "save" is never offered).
    static SaveAction always(FormSave save);

    Scope scope() const { return m_scope; }
    // The nearest guard at or above `context` takes its base from the form now.
    static void rebase(const QWidget *context);
    void rebaseNow();
    bool isDirty() const;
    bool isAsking() const { return m_asking; }
    // The guard's answer to a back action: true when the page or the modal may go.
    QCoro::Task<bool> mayLeave();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void attach();

    Scope m_scope;
    FormSnapshot m_snapshot;
    SaveAction m_saveAction;
    QVariant m_base;
    bool m_asking = false;
};

} // namespace tovu
