/*
 * Offers the ways to get a device into use: signing in as owner or manager, entering a pairing
 * code, or registering a business. Each option pushes a page; the first and last wrap their form
 * in AuthFormPage, which supplies the heading, back arrow and language switcher. DeviceSignInForm
 * works in up to two steps: it sends the credentials, and if the server wants a location it lists
 * the choices and sends the same credentials again with the chosen id. Success stores the
 * location, starts the device services and opens a session on the root navigator without going
 * through the PIN screen.
 */
#include "welcome_screen.h"

#include "api.h"
#include "auth_dialog.h"
#include "device_pairing.h"
#include "device_services.h"
#include "i18n/general_l10n.h"
#include "i18n/welcome_l10n.h"
#include "language_switcher.h"
#include "login_screen.h"
#include "navigator.h"
#include "pairing_screen.h"
#include "virtual_keyboard.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovu {
namespace {

QString str(const char *latin1)
{
    return QString::fromUtf8(latin1);
}

// Both style sheets start with text-align:left, the exact text that WelcomeScreen::retranslate()
// searches for when it mirrors the button for right-to-left languages. Changing its spelling here,
// even by a space, would stop the mirroring.
QPushButton *optionButton(bool primary, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setMinimumHeight(72);
    b->setStyleSheet(primary ? str("QPushButton{background:#0A84FF;color:white;border:none;"
                                   "border-radius:14px;text-align:left;padding:12px 18px;"
                                   "font-size:13pt;}")
                             : str("QPushButton{background:white;color:#1C1C1E;"
                                   "border:1px solid #D1D1D6;border-radius:14px;"
                                   "text-align:left;padding:12px 18px;font-size:13pt;}"));
    return b;
}

// Gives the page a layout with an empty row on top and a column 320 to 420 px wide in the middle,
// returned through `column`. Both pages reach the top row as item 0 of the page's layout and cast
// it to QHBoxLayout, so it must stay the first item and keep that type.
QWidget *centredColumn(QWidget *page, QVBoxLayout **column)
{
    auto *outer = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);
    auto *row = new QHBoxLayout;
    auto *holder = new QWidget(page);
    holder->setMaximumWidth(420);
    holder->setMinimumWidth(320);
    *column = new QVBoxLayout(holder);
    row->addStretch();
    row->addWidget(holder, 1);
    row->addStretch();
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    return holder;
}

void whitePage(QWidget *page)
{
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, QColor(0x1C, 0x1C, 0x1E));
    p.setColor(QPalette::Text, QColor(0x1C, 0x1C, 0x1E));
    p.setColor(QPalette::Base, QColor(0xF2, 0xF2, 0xF7));
    page->setPalette(p);
}

} // namespace

WelcomeScreen::WelcomeScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(str("welcomeScreen"));
    whitePage(this);
    QVBoxLayout *column = nullptr;
    centredColumn(this, &column);
    static_cast<QHBoxLayout *>(layout()->itemAt(0)->layout())->addStretch();
    static_cast<QHBoxLayout *>(layout()->itemAt(0)->layout())->addWidget(new LanguageSwitcher);
    auto *title = new QLabel(str("Tovu POS"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(str("font-size:28pt;font-weight:bold;"));
    m_tagline = new QLabel;
    m_tagline->setAlignment(Qt::AlignCenter);
    m_tagline->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(m_tagline);
    column->addSpacing(16);
    // Only the first option gets the filled primary look. The order is fixed by use: the
    // connections below and retranslate() address the buttons by index.
    for (int i = 0; i < 3; ++i) {
        auto *b = optionButton(i == 0, this);
        b->setObjectName(str("welcomeOption%1").arg(i));
        m_options << b;
        column->addWidget(b);
    }
    // The title is passed as a function rather than a string so that the page can read it again
    // when the language changes.
    connect(m_options[0], &QPushButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this))
            n->pushPage(
                new AuthFormPage([](const QWidget *page) { return welcomeL(page).signInToTovu; },
                                 new DeviceSignInForm));
    });
    connect(m_options[1], &QPushButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this))
            n->pushPage(new PairingScreen);
    });
    connect(m_options[2], &QPushButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this))
            n->pushPage(new AuthFormPage(
                [](const QWidget *page) { return generalL(page).registration; },
                new AuthDialog(std::nullopt, false, AuthMode::registration, false)));
    });
    retranslate();
}

// Sets each option's two-line text, the action above and its explanation with a chevron below. It
// runs from the constructor and again on each change of language or direction, so it must give the
// right result from either alignment.
void WelcomeScreen::retranslate()
{
    const WelcomeL &t = welcomeL(this);
    m_tagline->setText(t.tagline);
    // The chevron points the way the text runs, so it is swapped by hand for right-to-left
    // layouts.
    const QString chevron = layoutDirection() == Qt::RightToLeft ? str("‹") : str("›");
    m_options[0]->setText(t.signIn + u'\n' + t.ownerOrManager + str("   ") + chevron);
    m_options[1]->setText(t.connectWithCode + u'\n' + t.tillKitchenOrWaiterPhone + str("   ")
                          + chevron);
    m_options[2]->setText(t.createBusiness + u'\n' + t.newAccountInMinutes + str("   ") + chevron);
    // The style sheet's alignment is absolute: the texts start on the reading side.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Replacing in the present sheet works in both directions and may be repeated: in
    // right-to-left, left becomes right, and a second pass finds nothing left to replace.
    for (QPushButton *b : std::as_const(m_options)) {
        QString sheet = b->styleSheet();
        sheet.replace(rtl ? str("text-align:left") : str("text-align:right"),
                      rtl ? str("text-align:right") : str("text-align:left"));
        b->setStyleSheet(sheet);
    }
}

// Direction is handled besides language because the chevron and the alignment depend on it and do
// not mirror by themselves.
void WelcomeScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Frames any form widget as a page. The page's style sheet also reaches the form's children, and
// adding the form to the column makes it a descendant of the page, which then deletes it.
AuthFormPage::AuthFormPage(Title title, QWidget *form, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
{
    setObjectName(str("authFormPage"));
    whitePage(this);
    // Fields and buttons as large as the welcome page's options, not the platform's small ones.
    setStyleSheet(str("QLineEdit{background:#F2F2F7;color:#1C1C1E;border:1px solid #D1D1D6;"
                      "border-radius:10px;padding:8px 12px;min-height:28px;font-size:13pt;}"
                      "QLineEdit:focus{border:2px solid #0A84FF;}"
                      "QLabel{color:#1C1C1E;font-size:12pt;}"
                      "QPushButton{min-height:44px;font-size:13pt;border-radius:12px;"
                      "color:#0A84FF;background:transparent;border:none;}"
                      "QPushButton#authMain,QPushButton#signInButton{background:#0A84FF;"
                      "color:white;font-weight:600;}"
                      "QPushButton#authMain:disabled,QPushButton#signInButton:disabled{"
                      "background:#8E8E93;}"));
    QVBoxLayout *column = nullptr;
    centredColumn(this, &column);
    auto *top = static_cast<QHBoxLayout *>(layout()->itemAt(0)->layout());
    auto *back = new QPushButton(str("←"));
    back->setObjectName(str("backArrow"));
    back->setFlat(true);
    // Does nothing when this is the bottom page, so the arrow cannot close the last route.
    const auto leave = [this] {
        if (Navigator *n = Navigator::of(this); n && n->canPop())
            n->maybeCloseRoute(this);
    };
    connect(back, &QPushButton::clicked, this, leave);
    setBackControl(back, leave);
    top->addWidget(back);
    top->addStretch();
    top->addWidget(new LanguageSwitcher);
    m_heading = new QLabel(m_title ? m_title(this) : QString());
    m_heading->setObjectName(str("authFormTitle"));
    m_heading->setStyleSheet(str("font-size:24pt;font-weight:bold;"));
    column->addWidget(m_heading);
    column->addWidget(form);
}

// The heading is the only text handled here; the form inside looks after its own. A page made
// without a title function keeps its empty heading.
void AuthFormPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_title)
        m_heading->setText(m_title(this));
    QWidget::changeEvent(event);
}

void AuthFormPage::showEvent(QShowEvent *event)
{
    // Made before it joined its scope: the title is read again in the scope's language.
    if (m_title)
        m_heading->setText(m_title(this));
    QWidget::showEvent(event);
}

// Builds both steps once, the credentials and the location list, and leaves it to rebuild() to
// show one of them. The error label sits above the two, so a failure shows in either step.
DeviceSignInForm::DeviceSignInForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(str("deviceSignInForm"));
    auto *layout = new QVBoxLayout(this);
    m_errorLabel = new QLabel;
    m_errorLabel->setStyleSheet(str("color:#FF3B30;"));
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel);
    m_formStep = new QWidget;
    auto *form = new QVBoxLayout(m_formStep);
    m_identifier = new QLineEdit;
    m_identifier->setObjectName(str("identifier"));
    m_identifier->setClearButtonEnabled(true);
    m_password = new QLineEdit;
    m_password->setObjectName(str("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_signIn = new QPushButton;
    // The page's style sheet finds the button by this name to give it the filled look and its
    // disabled colour.
    m_signIn->setObjectName(str("signInButton"));
    form->addWidget(m_identifier);
    form->addWidget(m_password);
    form->addWidget(m_signIn);
    form->addWidget(new KeyboardTextToggle(QColor(0x0A, 0x84, 0xFF)));
    layout->addWidget(m_formStep);
    m_locationStep = new QWidget;
    auto *step = new QVBoxLayout(m_locationStep);
    m_locationList = new QVBoxLayout;
    step->addLayout(m_locationList);
    layout->addWidget(m_locationStep);
    // Return in the first field moves on to the password; Return there submits without a location
    // id.
    connect(m_identifier, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_signIn, &QPushButton::clicked, this, [this] { submit(); });
    rebuild();
}

void DeviceSignInForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// Brings the form in line with m_busy, m_error and m_locations. A non-empty m_locations is what
// selects the location step; there is no separate step variable. The list is built afresh each
// time, so its buttons must not be kept elsewhere.
void DeviceSignInForm::rebuild()
{
    const WelcomeL &t = welcomeL(this);
    m_identifier->setPlaceholderText(t.emailOrPhone);
    m_password->setPlaceholderText(t.password);
    m_signIn->setText(m_busy ? str("…") : t.signIn);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_formStep->setVisible(m_locations.isEmpty());
    m_locationStep->setVisible(!m_locations.isEmpty());
    // takeAt() hands the layout item to the caller, and deleting that item does not delete its
    // widget, so both are deleted here.
    while (QLayoutItem *item = m_locationList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_locations.isEmpty())
        return;
    m_locationList->addWidget(new QLabel(t.chooseLocationForDevice));
    for (const LocationChoice &choice : m_locations) {
        auto *b = new QPushButton(choice.name);
        // The handler keeps its own copy of the id, because `choice` refers into m_locations,
        // which may be cleared or replaced later.
        const QString id = choice.id;
        connect(b, &QPushButton::clicked, this, [this, id] {
            if (!m_busy)
                submit(id);
        });
        m_locationList->addWidget(b);
    }
    auto *back = new QPushButton(t.back);
    back->setFlat(true);
    // Emptying the list is enough to return to the credentials. Those fields were only hidden, so
    // what was typed is still there.
    connect(back, &QPushButton::clicked, this, [this] {
        m_locations.clear();
        rebuild();
    });
    m_locationList->addWidget(back);
}

// Called without an id from the credentials step and with one from the location list. The second
// call reads identifier and password from the hidden fields again, so they must not be cleared
// between the steps.
QCoro::Task<> DeviceSignInForm::submit(std::optional<QString> locationId)
{
    QPointer<DeviceSignInForm> self(this);
    if (m_busy)
        co_return;
    const QString identifier = m_identifier->text().trimmed();
    // Not trimmed, unlike the identifier: spaces may be part of a password.
    const QString password = m_password->text();
    if (identifier.isEmpty() || password.isEmpty()) {
        m_error = welcomeL(this).enterEmailOrPhoneAndPassword;
        rebuild();
        co_return;
    }
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_busy = true;
    m_error.clear();
    rebuild();
    DeviceSignInResult result;
    try {
        result = co_await TovuApi::signInDevice(identifier, locationId, password, str("macos"));
    } catch (...) {
        // The message is looked up through the widget, so this must not run once the form is gone.
        if (self)
            result.error = welcomeL(this).couldNotSignIn;
    }
    if (!self)
        co_return;
    // Both outcomes keep the user on the form. An error during the second step leaves m_locations
    // as it was, so the list stays open with the error above it; an answer that asks for a
    // location fills the list, and rebuild() switches to it.
    if (result.error || result.needLocation()) {
        m_busy = false;
        if (result.error)
            m_error = *result.error;
        else
            m_locations = result.locations;
        rebuild();
        co_return;
    }
    const QString location = result.pair->locationId.value_or(QString());
    // Stored before the services start, so the pairing stands even if the form is closed during
    // the wait that follows.
    DevicePairing::saveLocationId(location, result.pair->deviceId);
    co_await startDeviceServices(location);
    if (!self)
        co_return;
    RosterUser user;
    // A user record that cannot be read does not stop the sign-in: `user` keeps its default values
    // and the session still starts.
    try {
        user = RosterUser::fromJson(result.user.value_or(boost::json::object()));
    } catch (...) {
    }
    // The landing is fixed to cabinet here and not derived from the user's access types. The root
    // navigator is used because the session takes over from the whole sign-in flow, not just from
    // this page. m_busy is left set, so no further submit can start meanwhile.
    if (Navigator *n = rootNavigator())
        n->startSession(makeLandingScreen(TovuApi(location), user, LoginLanding::cabinet), user.id);
}

} // namespace tovu
