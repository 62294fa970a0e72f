/*
 * Signs an administrator in or registers a business through one widget that holds the fields of
 * both forms. The buttons and the Enter key lead to submit(), which logs in, sends the
 * registration form or, once m_codeStep is set, passes the code on to submitOtp(). What the user
 * sees follows from m_mode, m_codeStep, m_busy and m_error, and a change to them shows only after
 * rebuild(). openAdminSignIn() puts the form on a page, waits for the user it closes with and
 * decides who receives that user.
 */
#include "auth_dialog.h"

#include "device_pairing.h"
#include "device_services.h"
#include "i18n.h"
#include "i18n/device_l10n.h"
#include "i18n/general_l10n.h"
#include "kit_modal.h"
#include "login_screen.h"
#include "navigator.h"
#include "virtual_keyboard.h"
#include "welcome_screen.h"

#include <QEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tovu {
namespace {

QString str(const char *latin1)
{
    return QString::fromUtf8(latin1);
}

// The object name is the key that field() searches for, so renaming a field here makes lookups by
// the old name return null.
QLineEdit *lineEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

bool isValidEmail(const QString &address)
{
    static const QRegularExpression pattern(str(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    return pattern.match(address.trimmed()).hasMatch();
}

AuthDialog::AuthDialog(
    std::optional<TovuApi> api, bool lockMode, AuthMode mode, bool returnUser, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_lockMode(lockMode)
    , m_mode(mode)
    , m_returnUser(returnUser)
{
    setObjectName(str("authDialog"));
    auto *layout = new QVBoxLayout(this);
    m_venue = lineEdit("venue", this);
    m_venue->setMaxLength(80);
    m_name = lineEdit("name", this);
    m_name->setMaxLength(80);
    m_emailField = lineEdit("email", this);
    m_identifier = lineEdit("identifier", this);
    m_password = lineEdit("password", this);
    m_password->setEchoMode(QLineEdit::Password);
    m_codeSent = new QLabel(this);
    m_otp = lineEdit("otp", this);
    m_otp->setMaxLength(6);
    // The pattern accepts shorter codes too, because QLineEdit emits returnPressed only for
    // acceptable input. Enter after "123" therefore still reaches submitOtp(), which answers with
    // the six-digit message.
    m_otp->setValidator(
        new QRegularExpressionValidator(QRegularExpression(str("[0-9]{0,6}")), m_otp));
    m_errorLabel = new QLabel(this);
    // The height is fixed so that the buttons below don't move when an error appears or goes.
    m_errorLabel->setFixedHeight(32);
    m_errorLabel->setStyleSheet(str("color:#FF3B30;"));
    m_main = new QPushButton(this);
    m_main->setObjectName(str("authMain"));
    m_change = new QPushButton(this);
    m_change->setFlat(true);
    for (QWidget *w : std::initializer_list<QWidget *>{m_venue,
                                                       m_name,
                                                       m_emailField,
                                                       m_identifier,
                                                       m_password,
                                                       m_codeSent,
                                                       m_otp,
                                                       m_errorLabel,
                                                       m_main,
                                                       m_change})
        layout->addWidget(w);
    layout->addWidget(new KeyboardTextToggle(QColor(0x0A, 0x84, 0xFF)));
    // These are the last inputs of their forms: the password ends both log-in and registration,
    // the code ends the second step.
    for (QLineEdit *e : {m_password, m_otp})
        connect(e, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_main, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_change, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            backToForm();
    });
    rebuild();
}

void AuthDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void AuthDialog::showEvent(QShowEvent *event)
{
    // Made before it joined its scope: the texts are read again in the scope's language.
    rebuild();
    QWidget::showEvent(event);
}

QLineEdit *AuthDialog::field(const char *name) const
{
    return findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Brings every text and visibility in line with the state, so it can be called at any moment and
// as often as needed. Log-in shows identifier and password; registration shows venue, name, email
// and password, then only the code field with its note and the button back. Hidden fields keep
// their contents.
void AuthDialog::rebuild()
{
    const L &t = generalL(this);
    const bool login = m_mode == AuthMode::login;
    const QString star = str(" *");
    m_identifier->setPlaceholderText(t.emailOrPhone + star);
    m_password->setPlaceholderText(t.password + star);
    m_venue->setPlaceholderText(t.venueName + star);
    m_name->setPlaceholderText(t.yourName + star);
    m_emailField->setPlaceholderText(t.email + star);
    m_otp->setPlaceholderText(t.codeFromEmail + star);
    m_identifier->setVisible(login);
    for (QWidget *w : std::initializer_list<QWidget *>{m_venue, m_name, m_emailField})
        w->setVisible(!login && !m_codeStep);
    m_password->setVisible(!m_codeStep);
    m_codeSent->setVisible(m_codeStep);
    m_otp->setVisible(m_codeStep);
    m_change->setVisible(m_codeStep);
    m_codeSent->setText(fmt(t.codeSentTo, {{str("email"), m_email.value_or(QString())}}));
    m_change->setText(t.changeDetails);
    m_errorLabel->setText(m_error);
    m_main->setText(m_busy       ? str("…")
                    : login      ? t.logInButton
                    : m_codeStep ? t.confirmAndCreateAccount
                                 : t.registerButton);
}

void AuthDialog::backToForm()
{
    // The venue, name, email and password stay as typed, so they can be corrected and sent again;
    // only the code and the address it went to are dropped.
    m_codeStep = false;
    m_email.reset();
    m_otp->clear();
    m_error.clear();
    rebuild();
}

// Returns the first problem found, or nothing when the form may be sent. The password is not
// trimmed, so spaces count towards its length. The email form and the minimum of 6 characters are
// checked for registration only.
std::optional<QString> AuthDialog::validate() const
{
    const L &t = generalL(this);
    if (m_mode == AuthMode::login) {
        if (m_identifier->text().trimmed().isEmpty() || m_password->text().isEmpty())
            return t.enterPhoneAndPassword;
        return std::nullopt;
    }
    if (m_venue->text().trimmed().isEmpty() || m_name->text().trimmed().isEmpty()
        || m_emailField->text().trimmed().isEmpty() || m_password->text().isEmpty())
        return t.fillInAllFields;
    if (!isValidEmail(m_emailField->text()))
        return t.enterValidEmail;
    if (m_password->text().size() < 6)
        return t.passwordTooShort;
    return std::nullopt;
}

QCoro::Task<> AuthDialog::submit()
{
    // The form can be destroyed during any co_await below, so members are touched again only after
    // this pointer is tested. m_busy turns away a second click or Enter while a request is
    // running.
    QPointer<AuthDialog> self(this);
    if (m_busy)
        co_return;
    if (m_codeStep) {
        co_await submitOtp();
        co_return;
    }
    if (const auto problem = validate()) {
        m_error = *problem;
        rebuild();
        co_return;
    }
    m_busy = true;
    m_error.clear();
    rebuild();
    const L &t = generalL(this);
    if (m_mode == AuthMode::login) {
        // A copy held by the coroutine, so the request does not depend on the dialog's member.
        // Without an api passed in, the stored location is used, or an empty id if none is stored.
        const TovuApi api
            = m_api.value_or(TovuApi(DevicePairing::readLocationId().value_or(QString())));
        std::optional<VerifyPinResult> r;
        try {
            r = co_await api.verifyAdminLogin(m_identifier->text().trimmed(), m_password->text());
        } catch (...) {
        }
        if (!self)
            co_return;
        m_busy = false;
        if (r && r->ok) {
            RosterUser user;
            try {
                user = RosterUser::fromJson(r->user.value_or(boost::json::object()));
            } catch (...) {
                m_error = t.couldNotLogIn;
                rebuild();
                co_return;
            }
            rebuild();
            // The page that holds the form closes, wherever in it the form sits.
            if (Navigator *n = Navigator::of(this))
                n->closeRoute(this, std::any(user));
            co_return;
        }
        if (r && r->error == u"location-not-found") {
            // m_busy is already false, so this gives the form its normal button back before the
            // question opens above it.
            rebuild();
            const QString message = t.unknownLocationMessage, button = t.connectDeviceButton;
            const auto yes = co_await showCenteredModal<bool>(
                this,
                [message, button](QWidget *dialog) {
                    auto *body = new QWidget;
                    auto *l = new QVBoxLayout(body);
                    auto *text = new QLabel(message);
                    text->setWordWrap(true);
                    l->addWidget(text);
                    auto *b = new QPushButton(button);
                    QObject::connect(
                        b, &QPushButton::clicked, dialog, [b] { closeModalWith(b, true); });
                    l->addWidget(b);
                    return body;
                },
                360,
                ModalOptions{.title = t.locationNotConnected});
            // A question closed without its button gives no value, which also differs from true:
            // the pairing is then left as it is.
            if (!self || yes != true)
                co_return;
            co_await resetDevice();
            if (Navigator *n = rootNavigator())
                n->setRoot(new WelcomeScreen);
            co_return;
        }
        // An exception leaves r empty and gives the general message; an answer with its own error
        // text shows that text.
        m_error = r ? r->error.value_or(t.couldNotLogIn) : t.couldNotLogIn;
        rebuild();
        co_return;
    }
    std::optional<RegisterStartResult> r;
    // Kept from before the request, because the field stays editable meanwhile: the code must be
    // verified against the address it was sent to.
    const QString email = m_emailField->text().trimmed();
    try {
        r = co_await TovuApi::registerStart(
            email, m_venue->text().trimmed(), m_name->text().trimmed(), m_password->text());
    } catch (...) {
    }
    if (!self)
        co_return;
    m_busy = false;
    if (r && r->ok) {
        m_codeStep = true;
        m_email = email;
    } else {
        m_error = r ? r->error.value_or(t.couldNotRegister) : t.couldNotRegister;
    }
    rebuild();
}

QCoro::Task<> AuthDialog::submitOtp()
{
    QPointer<AuthDialog> self(this);
    const L &t = generalL(this);
    const QString code = m_otp->text().trimmed();
    if (code.size() != 6) {
        m_error = t.enterSixDigitCode;
        rebuild();
        co_return;
    }
    // No busy check is needed here, since submit() makes it before calling. After success m_busy
    // stays true, which blocks another submission while the services start and the session opens.
    m_busy = true;
    m_error.clear();
    rebuild();
    std::optional<RegisterResult> r;
    try {
        r = co_await TovuApi::registerVerify(m_email.value_or(QString()), code);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!r || !r->ok || !r->locationId) {
        m_busy = false;
        m_error = r ? r->error.value_or(t.couldNotRegister) : t.couldNotRegister;
        rebuild();
        co_return;
    }
    const QString location = *r->locationId;
    // Stored before the services start, so the device keeps its new location even if the form is
    // gone when they are ready.
    DevicePairing::saveLocationId(location);
    co_await startDeviceServices(location);
    if (!self)
        co_return;
    RosterUser user;
    try {
        user = RosterUser::fromJson(r->user.value_or(boost::json::object()));
    } catch (...) {
    }
    if (Navigator *n = rootNavigator())
        n->startSession(makeLandingScreen(TovuApi(location), user, LoginLanding::cabinet), user.id);
}

QCoro::Task<std::optional<RosterUser>> openAdminSignIn(QWidget *lockScreen,
                                                       TovuApi api,
                                                       bool lockMode,
                                                       bool returnUser)
{
    QPointer<QWidget> screen(lockScreen);
    QPointer<Navigator> n = Navigator::of(lockScreen);
    if (!n)
        co_return std::nullopt;
    auto *dialog = new AuthDialog(api, lockMode, AuthMode::login, returnUser);
    auto *page
        = new AuthFormPage([](const QWidget *context) { return deviceL(context).signIn; }, dialog);
    const std::optional<RosterUser> user = co_await n->push<RosterUser>(page);
    // A caller that asked for the user gets it as is, and a page closed without signing in gives
    // an empty result. The pointers are tested because the lock screen or its navigator may have
    // gone during the wait.
    if (returnUser || !user || !screen || !n)
        co_return user;
    // An administrator lands on the office home, by the lock screen's rule for whose screens
    // may be handed back.
    if (auto *login = qobject_cast<LoginScreen *>(screen.data()))
        login->admit(*user, LoginLanding::cabinet);
    else if (lockMode)
        n->closeRoute(screen, std::any(*user));
    else if (n->topPage() == screen)
        n->startSession(makeLandingScreen(api, *user, LoginLanding::cabinet), user->id);
    // The user has been dealt with above: admitted by the login screen, handed back by closing the
    // lock screen, or given a session, the last only if the screen is still on top. The empty
    // result keeps the caller from landing the user again.
    co_return std::nullopt;
}

} // namespace tovu
