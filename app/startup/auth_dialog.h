#pragma once

// The administrator sign-in of a paired location and the two-step registration of a business.

#include "api.h"
#include "api_records.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tovu {

enum class AuthMode { login, registration };

// `^[^\s@]+@[^\s@]+\.[^\s@]+$` on the trimmed address.
bool isValidEmail(const QString &address);

class AuthDialog final : public QWidget
{
    Q_OBJECT
public:
    AuthDialog(std::optional<TovuApi> api,
               bool lockMode,
               AuthMode mode,
               bool returnUser,
               QWidget *parent = nullptr);

    QCoro::Task<> submit();
    void backToForm();
    bool busy() const { return m_busy; }
    bool codeStep() const { return m_codeStep; }
    QString error() const { return m_error; }

    QLineEdit *field(const char *name) const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> submitOtp();
    void rebuild();
    std::optional<QString> validate() const;

    std::optional<TovuApi> m_api;
    bool m_lockMode;
    AuthMode m_mode;
    bool m_returnUser;
    bool m_busy = false;
    bool m_codeStep = false;
    std::optional<QString> m_email;
    QString m_error;
    QLineEdit *m_venue, *m_name, *m_emailField, *m_identifier, *m_password, *m_otp;
    QLabel *m_codeSent, *m_errorLabel;
    QPushButton *m_main, *m_change;
};

// Pushes the administrator sign-in above `lockScreen`. With `returnUser` the verified user comes
// back; without, it lands (or, in lock mode, closes the lock screen handing the user back).
QCoro::Task<std::optional<RosterUser>> openAdminSignIn(QWidget *lockScreen,
                                                       TovuApi api,
                                                       bool lockMode,
                                                       bool returnUser);

} // namespace tovu
