#pragma once

// The first screen of an unpaired device and the end of every device reset: sign in as owner or
// manager, connect with a code, or create a business. AuthFormPage hosts the sign-in forms.

#include "api_device.h"

#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tovu {

class WelcomeScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeScreen(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QLabel *m_tagline;
    QList<QPushButton *> m_options;
};

// A white full page with a back arrow, the title and a form. The title is read in the page's
// language, again when it changes; the form's fields and main button get the page's look.
class AuthFormPage final : public QWidget
{
    Q_OBJECT
public:
    using Title = std::function<QString(const QWidget *context)>;
    AuthFormPage(Title title, QWidget *form, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Title m_title;
    QLabel *m_heading = nullptr;
};

// The device sign-in of an owner or manager, with the location step.
class DeviceSignInForm final : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceSignInForm(QWidget *parent = nullptr);

    QCoro::Task<> submit(std::optional<QString> locationId = std::nullopt);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    const QList<LocationChoice> &locations() const { return m_locations; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QLineEdit *m_identifier;
    QLineEdit *m_password;
    QLabel *m_errorLabel;
    QPushButton *m_signIn;
    QWidget *m_formStep;
    QWidget *m_locationStep;
    QVBoxLayout *m_locationList;
    bool m_busy = false;
    QString m_error;
    QList<LocationChoice> m_locations;
};

} // namespace tovu
