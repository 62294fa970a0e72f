#pragma once

// The short-text editor of the touch forms: one field and Save in a modal, guarded against
// closing with unsaved changes.

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

namespace tovu {

class FormTextField;
class KitButton;
class UnsavedGuard;

class TextEditor final : public QWidget
{
    Q_OBJECT
public:
    TextEditor(QString hint, QString initial, QWidget *parent = nullptr);
    FormTextField *field() const { return m_field; }
    KitButton *saveButton() const { return m_save; }
    UnsavedGuard *guard() const { return m_guard; }

private:
    FormTextField *m_field = nullptr;
    KitButton *m_save = nullptr;
    UnsavedGuard *m_guard = nullptr;
};

// The trimmed text (possibly empty), or none when closed without saving.
QCoro::Task<std::optional<QString>> editText(QWidget *context,
                                             QString title,
                                             QString hint = {},
                                             QString initial = {});

} // namespace tovu
