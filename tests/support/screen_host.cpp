#include "screen_host.h"

#include "format.h"
#include "i18n.h"
#include "tovu_toast.h"
#include "virtual_keyboard.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace tovu::test {

namespace {
// The host whose language formats now: a host made before the last one goes leaves the newer
// host's language in place.
const ScreenHost *g_formattingHost = nullptr;
} // namespace

ScreenHost::ScreenHost()
    : ScreenHost(Options{})
{}

ScreenHost::ScreenHost(Options options)
{
    VirtualKeyboard::resetForTests();
    m_navigator = new Navigator;
    if (options.keyboardHost) {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_keyboardHost = new VirtualKeyboardHost(m_navigator);
        layout->addWidget(m_keyboardHost);
    } else {
        m_window.reset(m_navigator);
    }
    m_window->resize(options.size);
    if (options.direction)
        m_window->setLayoutDirection(*options.direction);
    m_language = std::make_unique<TestLanguageScope>(m_window.get(), options.language);
    m_toasts = ToastHost::install(m_navigator);
    m_formats = options.formatsInItsLanguage;
    if (m_formats) {
        g_formattingHost = this;
        setFormattingLanguageSource([locale = QPointer<LocaleController>(locale())] {
            return locale ? locale->code() : QStringLiteral("ru");
        });
    }
}

ScreenHost::~ScreenHost()
{
    if (m_formats && g_formattingHost == this) {
        g_formattingHost = nullptr;
        setFormattingLanguageSource({});
    }
    // The scope lives on the window: it goes first, as the window would take it along.
    m_language.reset();
    m_window.reset();
    // The flows that awaited the window's routes end now, while the test's fixture still lives.
    finishClosedRoutes();
    VirtualKeyboard::resetForTests();
}

void ScreenHost::setLanguage(const QString &code)
{
    m_language->set(code);
}

void ScreenHost::show(QWidget *root)
{
    if (root)
        m_navigator->setRoot(root);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QApplication::processEvents();
}

} // namespace tovu::test
