/*
 * Takes a pairing code from the user, trades it with the server for a location, and hands over to
 * the PIN lock screen. The constructor builds the widgets without their texts; rebuild() fills in
 * texts and visibility from m_busy, m_error and the current language, so code that changes this
 * state calls rebuild() afterwards. submit() is a coroutine that can outlive the screen, which is
 * why it checks a QPointer after its waits. On success the location is stored first, then the
 * device services start, and only then does the login screen replace this one.
 */
#include "pairing_screen.h"

#include "api.h"
#include "device_pairing.h"
#include "device_services.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/welcome_l10n.h"
#include "language_switcher.h"
#include "login_screen.h"
#include "navigator.h"
#include "theme.h"
#include "tool_icons.h"
#include "virtual_keyboard.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tovu {
namespace {

QString str(const char *latin1)
{
    return QString::fromUtf8(latin1);
}

} // namespace

// Only the host of the server base goes into the hint, without scheme, port or path.
QString PairingScreen::hintText(const QObject *context)
{
    return fmt(generalL(context).pairingCodeHint, {{str("domain"), QUrl(apiBase()).host()}});
}

PairingScreen::PairingScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(str("pairingScreen"));
    // A child widget does not paint its own palette's Window colour unless this is set; the fixed
    // colours below then hold whatever the system theme.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x1C, 0x1C, 0x1E));
    pal.setColor(QPalette::Text, QColor(0x1C, 0x1C, 0x1E));
    pal.setColor(QPalette::Base, QColor(0xF2, 0xF2, 0xF7));
    setPalette(pal);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(new LanguageSwitcher);
    outer->addLayout(top);
    outer->addStretch();
    auto *holder = new QWidget;
    // The holder is the only stretching item in its row, so it grows with the window up to 420 px
    // and the spacers share the rest: in a row 1000 px wide, about 290 px stay free on each side.
    holder->setMaximumWidth(420);
    holder->setMinimumWidth(320);
    auto *column = new QVBoxLayout(holder);
    // A drawn till: a picture character needs a colour emoji font the machine may not have.
    auto *icon = new QLabel;
    icon->setObjectName(str("pairingIcon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        icons::pointOfSale().pixmap(56, rgba(palette::AccentBlue), devicePixelRatioF()));
    m_title = new QLabel;
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(str("font-size:22pt;font-weight:bold;"));
    m_hint = new QLabel;
    m_hint->setObjectName(str("pairingHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(str("pairingError"));
    m_errorLabel->setStyleSheet(str("color:#FF3B30;"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_code = new QLineEdit;
    m_code->setObjectName(str("pairingCode"));
    // Latin letters and digits, without suggestions, whatever the keyboard's language.
    setKeyboardInputType(m_code, InputConfiguration::Type::VisiblePassword);
    m_code->setPlaceholderText(str("XXXXXX"));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setClearButtonEnabled(true);
    QFont codeFont = m_code->font();
    codeFont.setPointSize(24);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    m_code->setFont(codeFont);
    m_code->setMinimumHeight(56);
    m_connect = new QPushButton;
    m_connect->setObjectName(str("pairingConnect"));
    m_connect->setMinimumHeight(48);
    m_connect->setStyleSheet(str("QPushButton{background:#0A84FF;color:white;border:none;"
                                 "border-radius:12px;font-weight:600;}"));
    m_back = new QPushButton;
    m_back->setFlat(true);
    column->addWidget(icon);
    column->addWidget(m_title);
    column->addWidget(m_hint);
    column->addWidget(m_errorLabel);
    column->addWidget(m_code);
    column->addWidget(m_connect);
    column->addWidget(m_back);
    column->addWidget(new KeyboardTextToggle(QColor(0x0A, 0x84, 0xFF)));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(holder, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    // Typed letters turn into capitals at once, "ab1" becoming "AB1". textEdited fires for user
    // edits but not for setText(), so the correction does not call this handler again. After a
    // correction the cursor stands at the end, even if the edit was in the middle.
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text != text.toUpper()) {
            m_code->setText(text.toUpper());
            m_code->setCursorPosition(int(m_code->text().size()));
        }
    });
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        m_code->clearFocus();
        submit();
    });
    connect(m_connect, &QPushButton::clicked, this, [this] { submit(); });
    // The navigator is looked up at the moment of leaving, since the screen may not yet have a
    // parent while it is being constructed.
    const auto leave = [this] {
        if (Navigator *n = Navigator::of(this))
            n->maybeCloseRoute(this);
    };
    connect(m_back, &QPushButton::clicked, this, leave);
    setBackControl(m_back, leave);
    // Focus is asked for once control returns to the event loop, after construction has finished;
    // with m_code as context the call lapses if the field is gone by then.
    QTimer::singleShot(0, m_code, qOverload<>(&QWidget::setFocus));
    rebuild();
}

void PairingScreen::rebuild()
{
    const L &t = generalL(this);
    m_title->setText(t.connectDeviceTitle);
    m_hint->setText(hintText(this));
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_connect->setText(m_busy ? str("…") : t.connect);
    m_back->setText(welcomeL(this).back);
    Navigator *n = Navigator::of(this);
    // The back button shows only when there is a page to return to, so it stays hidden while the
    // screen is not yet under a navigator.
    m_back->setVisible(n && n->canPop());
}

void PairingScreen::changeEvent(QEvent *event)
{
    // The screen is created without a parent and put into its navigator later. ParentChange
    // therefore has to refresh the back button and the texts, both of which are looked up from the
    // widget's place in the tree.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
        rebuild();
    QWidget::changeEvent(event);
}

QCoro::Task<> PairingScreen::submit()
{
    QPointer<PairingScreen> self(this);
    // The Return key and the button both lead here. m_busy is reset only on failure, so a second
    // submit is also turned away while the services are starting after a successful pairing.
    if (m_busy)
        co_return;
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        m_error = generalL(this).enterCode;
        rebuild();
        co_return;
    }
    m_busy = true;
    m_error.clear();
    rebuild();
    // Stays empty when the call throws, which the check below treats as no answer.
    std::optional<PairResult> result;
    try {
        result = co_await TovuApi::pairDevice(code, str("macos"));
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!result || !result->ok || !result->locationId) {
        m_busy = false;
        // The server's own error text wins. A call that threw, or a refusal without a text, shows
        // the general "no answer" message instead, so the error line is not left blank.
        m_error = result ? result->error.value_or(QString()) : welcomeL(this).noAnswerTryAgain;
        if (m_error.isEmpty())
            m_error = welcomeL(this).noAnswerTryAgain;
        rebuild();
        co_return;
    }
    const QString location = *result->locationId;
    DevicePairing::saveLocationId(location, result->deviceId);
    co_await startDeviceServices(location);
    // Starting the services is a second wait, during which the screen may have been closed. The
    // pairing is already stored by then; only the move to the login screen is dropped.
    if (!self)
        co_return;
    if (Navigator *n = Navigator::of(this))
        n->replaceRoute(new LoginScreen(location, false));
}

} // namespace tovu
