#pragma once

// The filled text field of the touch forms and the caption above a field.

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace tovu {

class KitIconButton;
class KitText;

// A filled text field of one line or more, with the clear button at its end while it holds text.
class FormTextField final : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        int maxLines = 1;
        bool phone = false;
        QString objectName;
    };
    FormTextField(QString hint, Options options, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // The editing widget: a QLineEdit for one line, else a QPlainTextEdit.
    QWidget *editor() const;
    void focusEditor();

signals:
    void textChanged();

private:
    void edited();
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    KitIconButton *m_clear = nullptr;
};

// A field caption: 15 pt, semi-bold, dimmed.
KitText *formCaption(const QString &text);

} // namespace tovu
