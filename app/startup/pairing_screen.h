#pragma once

// Connects a till, kitchen display or waiter's device to a location with a pairing code.

#include <QWidget>

#include <qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tovu {

class PairingScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PairingScreen(QWidget *parent = nullptr);

    QCoro::Task<> submit();
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    // The hint with the web office named by the current server base's host.
    static QString hintText(const QObject *context);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QLabel *m_title;
    QLabel *m_hint;
    QLabel *m_errorLabel;
    QLineEdit *m_code;
    QPushButton *m_connect;
    QPushButton *m_back;
    bool m_busy = false;
    QString m_error;
};

} // namespace tovu
