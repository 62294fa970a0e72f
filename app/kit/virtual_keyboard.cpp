#include "virtual_keyboard.h"

#include "test_seams.h"

#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "platform_plugins.h"
#include "text_direction.h"
#include "theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

Q_LOGGING_CATEGORY(lcKeyboard, "tovu.kit.keyboard")

namespace tovu {

namespace {

const QString ModeKey = QStringLiteral("tovu.keyboardMode");

qint64 steadyMicros()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.nsecsElapsed() / 1000;
}

std::function<qint64()> &clock()
{
    static std::function<qint64()> now = steadyMicros;
    return now;
}

KeyRepeatTimings &repeatTimings()
{
    static KeyRepeatTimings t;
    return t;
}

bool isInside(const QWidget *w, const QWidget *ancestor)
{
    for (; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

void setKeyRepeatTimings(KeyRepeatTimings timings)
{
    repeatTimings() = timings;
}

KeyRepeatTimings keyRepeatTimings()
{
    return repeatTimings();
}

// --- field marks --------------------------------------------------------------------------------

void setKeyboardInputType(QWidget *field,
                          InputConfiguration::Type type,
                          bool decimal,
                          bool signedNumber)
{
    field->setProperty("tovuInputType", int(type));
    field->setProperty("tovuInputDecimal", decimal);
    field->setProperty("tovuInputSigned", signedNumber);
}

void setKeyboardInputAction(QWidget *field, InputConfiguration::Action action)
{
    field->setProperty("tovuInputAction", int(action));
}

InputConfiguration keyboardConfigurationOf(const QWidget *field)
{
    using Type = InputConfiguration::Type;
    InputConfiguration c;
    if (!field)
        return c;
    const QVariant marked = field->property("tovuInputType");
    if (marked.isValid()) {
        c.type = Type(marked.toInt());
        c.decimal = field->property("tovuInputDecimal").toBool();
        c.signedNumber = field->property("tovuInputSigned").toBool();
    } else if (qobject_cast<const QPlainTextEdit *>(field)
               || qobject_cast<const QTextEdit *>(field)) {
        c.type = Type::Multiline;
    } else {
        const Qt::InputMethodHints h = field->inputMethodHints();
        if (h & Qt::ImhDialableCharactersOnly)
            c.type = Type::Phone;
        else if (h & Qt::ImhFormattedNumbersOnly) {
            c.type = Type::Number;
            c.decimal = true;
        } else if (h & Qt::ImhDigitsOnly)
            c.type = Type::Number;
        else if (h & Qt::ImhEmailCharactersOnly)
            c.type = Type::Email;
        else if (h & Qt::ImhUrlCharactersOnly)
            c.type = Type::Url;
        else if (h & Qt::ImhLatinOnly)
            c.type = Type::VisiblePassword;
        else if (h & Qt::ImhMultiLine)
            c.type = Type::Multiline;
    }
    const QVariant action = field->property("tovuInputAction");
    if (action.isValid())
        c.action = InputConfiguration::Action(action.toInt());
    return c;
}

bool isEditableTextField(const QWidget *widget)
{
    if (auto *le = qobject_cast<const QLineEdit *>(widget))
        return !le->isReadOnly() && le->isEnabled();
    if (auto *pe = qobject_cast<const QPlainTextEdit *>(widget))
        return !pe->isReadOnly() && pe->isEnabled();
    if (auto *te = qobject_cast<const QTextEdit *>(widget))
        return !te->isReadOnly() && te->isEnabled();
    return false;
}

// --- VirtualKeyboard ----------------------------------------------------------------------------

namespace {

VirtualKeyboard *&instanceSlot()
{
    static VirtualKeyboard *slot = nullptr;
    return slot;
}

} // namespace

VirtualKeyboard::VirtualKeyboard()
{
    KeyboardPresence::instance()->setCurrent(this);
}

VirtualKeyboard::~VirtualKeyboard()
{
    if (KeyboardPresence::instance()->current() == this)
        KeyboardPresence::instance()->setCurrent(nullptr);
    if (m_hardwareWatch && qApp)
        qApp->removeEventFilter(this);
    QObject::disconnect(m_focusConnection);
    for (const auto &c : std::as_const(m_clientConnections))
        QObject::disconnect(c);
    if (m_client)
        m_client->removeEventFilter(this);
}

VirtualKeyboard *VirtualKeyboard::instance()
{
    if (!instanceSlot())
        instanceSlot() = new VirtualKeyboard;
    return instanceSlot();
}

void VirtualKeyboard::resetForTests()
{
    delete instanceSlot();
    instanceSlot() = nullptr;
}

namespace {
const TestSeam keyboardSeam("virtual keyboard, its clock and key repeat", [] {
    VirtualKeyboard::resetForTests();
    VirtualKeyboard::setClockForTests(nullptr);
    setKeyRepeatTimings({});
});
} // namespace

void VirtualKeyboard::setClockForTests(std::function<qint64()> nowMicros)
{
    clock() = nowMicros ? std::move(nowMicros) : std::function<qint64()>(steadyMicros);
}

void VirtualKeyboard::notify()
{
    // The presence's listeners first: among them the toggles, whose new size the host places.
    KeyboardPresence::instance()->notifyChanged();
    emit changed();
}

bool VirtualKeyboard::toggleOffered() const
{
    return m_mode != KeyboardMode::Off && (m_client || m_visible);
}

bool VirtualKeyboard::latinOnly() const
{
    using Type = InputConfiguration::Type;
    if (!m_configuration)
        return false;
    const Type t = m_configuration->type;
    return t == Type::Email || t == Type::Url || t == Type::VisiblePassword;
}

bool VirtualKeyboard::multiline() const
{
    return m_configuration
           && (m_configuration->type == InputConfiguration::Type::Multiline
               || m_configuration->action == InputConfiguration::Action::Newline);
}

bool VirtualKeyboard::decimal() const
{
    return m_configuration && m_configuration->decimal;
}

VirtualKeyboard::Layout VirtualKeyboard::layout() const
{
    if (!m_configuration)
        return Layout::Text;
    switch (m_configuration->type) {
    case InputConfiguration::Type::Number:
        return Layout::Number;
    case InputConfiguration::Type::Phone:
        return Layout::Phone;
    default:
        return Layout::Text;
    }
}

QString VirtualKeyboard::actionLabel(const QWidget *context) const
{
    const auto action
        = m_configuration ? m_configuration->action : InputConfiguration::Action::Unspecified;
    if (action == InputConfiguration::Action::Next)
        return kit_texts::keyNext(context);
    if (action == InputConfiguration::Action::Search)
        return kit_texts::keySearch(context);
    return kit_texts::keyDone(context);
}

QCoro::Task<> VirtualKeyboard::load()
{
    if (PlatformPlugins *plugins = PlatformPlugins::current()) {
        if (PreferenceStore *prefs = plugins->preferences()) {
            const std::optional<qint64> stored = prefs->getInt(ModeKey);
            if (stored && *stored >= 0 && *stored <= 2)
                m_mode = KeyboardMode(*stored);
        }
    }
    if (!m_hardwareWatch) {
        qApp->installEventFilter(this);
        m_hardwareWatch = true;
    }
    install();
    notify();
    co_return;
}

QCoro::Task<> VirtualKeyboard::setMode(KeyboardMode mode)
{
    if (mode == m_mode)
        co_return;
    m_mode = mode;
    m_physicalKeyboardUsed = false;
    install();
    if (mode == KeyboardMode::Off)
        m_visible = false;
    notify();
    if (PlatformPlugins *plugins = PlatformPlugins::current())
        if (PreferenceStore *prefs = plugins->preferences())
            prefs->setInt(ModeKey, int(mode));
    co_return;
}

void VirtualKeyboard::install()
{
    const bool wanted = m_mode != KeyboardMode::Off;
    if (wanted == m_installed)
        return;
    m_installed = wanted;
    if (wanted) {
        m_focusConnection
            = connect(qApp, &QApplication::focusChanged, this, &VirtualKeyboard::onFocusChanged);
        QWidget *focused = QApplication::focusWidget();
        if (isEditableTextField(focused))
            attach(focused, keyboardConfigurationOf(focused));
    } else {
        // The platform's own input is in charge again.
        QObject::disconnect(m_focusConnection);
        if (m_client)
            detach(m_client);
    }
}

void VirtualKeyboard::toggle()
{
    m_visible = !m_visible;
    notify();
    if (m_visible)
        ensureFieldVisible();
}

void VirtualKeyboard::show()
{
    if (m_configuration && m_configuration->type == InputConfiguration::Type::None)
        return;
    if (m_mode == KeyboardMode::Off || (m_mode == KeyboardMode::Auto && m_physicalKeyboardUsed))
        return;
    if (!m_visible) {
        m_visible = true;
        notify();
    }
    ensureFieldVisible();
}

void VirtualKeyboard::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    notify();
}

void VirtualKeyboard::attach(QWidget *field, InputConfiguration configuration)
{
    if (m_client && m_client != field) {
        m_client->removeEventFilter(this);
        for (const auto &c : std::as_const(m_clientConnections))
            QObject::disconnect(c);
        m_clientConnections.clear();
    }
    const bool same = m_client == field;
    m_client = field;
    m_configuration = configuration;
    m_symbols = false;
    if (!same && field) {
        field->installEventFilter(this);
        auto sync = [this] {
            syncFromClient();
        };
        if (auto *le = qobject_cast<QLineEdit *>(field)) {
            m_clientConnections << connect(le, &QLineEdit::textChanged, this, sync)
                                << connect(le, &QLineEdit::cursorPositionChanged, this, sync)
                                << connect(le, &QLineEdit::selectionChanged, this, sync);
        } else if (auto *pe = qobject_cast<QPlainTextEdit *>(field)) {
            m_clientConnections << connect(pe, &QPlainTextEdit::textChanged, this, sync)
                                << connect(pe, &QPlainTextEdit::cursorPositionChanged, this, sync)
                                << connect(pe, &QPlainTextEdit::selectionChanged, this, sync);
        } else if (auto *te = qobject_cast<QTextEdit *>(field)) {
            m_clientConnections << connect(te, &QTextEdit::textChanged, this, sync)
                                << connect(te, &QTextEdit::cursorPositionChanged, this, sync)
                                << connect(te, &QTextEdit::selectionChanged, this, sync);
        }
    }
    notify();
    syncFromClient();
}

void VirtualKeyboard::detach(QWidget *field)
{
    if (!field || field != m_client)
        return;
    m_client->removeEventFilter(this);
    for (const auto &c : std::as_const(m_clientConnections))
        QObject::disconnect(c);
    m_clientConnections.clear();
    m_client = nullptr;
    m_configuration.reset();
    notify();
}

void VirtualKeyboard::updateConfig(InputConfiguration configuration)
{
    m_configuration = configuration;
    notify();
}

void VirtualKeyboard::setEditingState(KeyboardEditingValue value)
{
    m_value = std::move(value);
}

void VirtualKeyboard::syncFromClient()
{
    KeyboardEditingValue v;
    if (auto *le = qobject_cast<QLineEdit *>(m_client.data())) {
        v.text = le->text();
        if (le->hasSelectedText()) {
            v.selectionStart = le->selectionStart();
            v.selectionEnd = le->selectionEnd();
        } else {
            v.selectionStart = v.selectionEnd = le->cursorPosition();
        }
    } else if (auto *pe = qobject_cast<QPlainTextEdit *>(m_client.data())) {
        v.text = pe->toPlainText();
        v.selectionStart = pe->textCursor().selectionStart();
        v.selectionEnd = pe->textCursor().selectionEnd();
    } else if (auto *te = qobject_cast<QTextEdit *>(m_client.data())) {
        v.text = te->toPlainText();
        v.selectionStart = te->textCursor().selectionStart();
        v.selectionEnd = te->textCursor().selectionEnd();
    } else {
        return;
    }
    setEditingState(v);
}

void VirtualKeyboard::onFocusChanged(QWidget *old, QWidget *now)
{
    if (m_keepFocusTouch && m_client && old == m_client && !isEditableTextField(now)) {
        // A finger touched elsewhere while the panel is shown: the field keeps the focus.
        m_client->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (isEditableTextField(now)) {
        if (now != m_client) {
            if (m_client)
                detach(m_client);
            attach(now, keyboardConfigurationOf(now));
        }
        show();
        return;
    }
    if (m_client) {
        detach(m_client);
        hide();
    }
}

bool VirtualKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::MouseButtonRelease) {
        // A tap on the field asks for the keyboard again.
        show();
        return false;
    }
    if (event->type() == QEvent::KeyPress && m_mode == KeyboardMode::Auto && !m_sendingKey
        && event->spontaneous()) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char(' '))) {
            m_physicalKeyboardUsed = true;
            if (m_visible) {
                m_visible = false;
                notify();
            }
        }
    }
    return false; // the key always goes on to the field
}

void VirtualKeyboard::ensureFieldVisible()
{
    auto reveal = [] {
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !focused->isVisible())
            return;
        for (QWidget *w = focused->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w))
                if (area->widget() && isInside(focused, area->widget()))
                    area->ensureWidgetVisible(focused, 0, 0);
    };
    // After the next frame, and once more after the one that follows (the panel takes space).
    QTimer::singleShot(0, this, [this, reveal] {
        reveal();
        QTimer::singleShot(16, this, reveal);
    });
}

namespace {

struct Range
{
    int start;
    int end;
};

Range selectionOf(const KeyboardEditingValue &v)
{
    if (v.selectionStart < 0 || v.selectionEnd < 0)
        return {int(v.text.size()), int(v.text.size())};
    const int a = std::clamp(std::min(v.selectionStart, v.selectionEnd), 0, int(v.text.size()));
    const int b = std::clamp(std::max(v.selectionStart, v.selectionEnd), 0, int(v.text.size()));
    return {a, b};
}

} // namespace

void VirtualKeyboard::insertText(const QString &text)
{
    m_lastShiftTap.reset();
    const Range r = selectionOf(m_value);
    KeyboardEditingValue next;
    next.text = m_value.text.left(r.start) + text + m_value.text.mid(r.end);
    next.selectionStart = next.selectionEnd = r.start + int(text.size());
    send(next);
}

void VirtualKeyboard::backspace()
{
    m_lastShiftTap.reset();
    const Range r = selectionOf(m_value);
    if (r.start == r.end && r.start == 0)
        return;
    int from = r.start;
    if (r.start == r.end) {
        // The whole user-perceived character before the caret.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_value.text);
        finder.setPosition(r.start);
        const qsizetype previous = finder.toPreviousBoundary();
        from = previous >= 0 ? int(previous) : r.start - 1;
    }
    KeyboardEditingValue next;
    next.text = m_value.text.left(from) + m_value.text.mid(r.end);
    next.selectionStart = next.selectionEnd = from;
    send(next);
}

void VirtualKeyboard::send(const KeyboardEditingValue &value)
{
    QWidget *field = m_client;
    if (!field)
        return;
    m_value = value;
    // Hand the change to the field as one typed edit (a replaced range), so its validator and
    // input formatters see it as they would see typing.
    QString current;
    if (auto *le = qobject_cast<QLineEdit *>(field))
        current = le->text();
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(field))
        current = pe->toPlainText();
    else if (auto *te = qobject_cast<QTextEdit *>(field))
        current = te->toPlainText();
    const QString &wanted = value.text;
    int prefix = 0;
    const int maxPrefix = int(std::min(current.size(), wanted.size()));
    while (prefix < maxPrefix && current.at(prefix) == wanted.at(prefix))
        ++prefix;
    if (prefix > 0 && prefix < current.size() && current.at(prefix).isLowSurrogate())
        --prefix;
    int suffix = 0;
    while (suffix < maxPrefix - prefix
           && current.at(current.size() - 1 - suffix) == wanted.at(wanted.size() - 1 - suffix))
        ++suffix;
    if (suffix > 0 && current.size() - suffix < current.size()
        && current.at(current.size() - suffix).isLowSurrogate())
        --suffix;
    const int removeLength = int(current.size()) - prefix - suffix;
    const QString inserted = wanted.mid(prefix, wanted.size() - prefix - suffix);
    const bool textChanges = removeLength > 0 || !inserted.isEmpty();

    if (auto *le = qobject_cast<QLineEdit *>(field)) {
        if (textChanges) {
            if (removeLength > 0)
                le->setSelection(prefix, removeLength);
            else
                le->setCursorPosition(prefix);
            le->insert(inserted);
        }
        if (le->text() == wanted) {
            const Range r = selectionOf(value);
            if (r.start == r.end)
                le->setCursorPosition(r.end);
            else
                le->setSelection(r.start, r.end - r.start);
        }
    } else {
        QTextCursor c;
        if (auto *pe = qobject_cast<QPlainTextEdit *>(field))
            c = pe->textCursor();
        else if (auto *te = qobject_cast<QTextEdit *>(field))
            c = te->textCursor();
        if (textChanges) {
            c.setPosition(prefix);
            c.setPosition(prefix + removeLength, QTextCursor::KeepAnchor);
            c.insertText(inserted);
        }
        const Range r = selectionOf(value);
        c.setPosition(std::min<int>(r.start, int(wanted.size())));
        c.setPosition(std::min<int>(r.end, int(wanted.size())), QTextCursor::KeepAnchor);
        if (auto *pe = qobject_cast<QPlainTextEdit *>(field))
            pe->setTextCursor(c);
        else if (auto *te = qobject_cast<QTextEdit *>(field))
            te->setTextCursor(c);
    }
    syncFromClient();
}

void VirtualKeyboard::sendKey(int key)
{
    QPointer<QWidget> field = m_client;
    if (!field)
        return;
    const QString text = key == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\r");
    m_sendingKey = true;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    if (field) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &release);
    }
    m_sendingKey = false;
}

void VirtualKeyboard::performAction()
{
    QPointer<QWidget> field = m_client;
    if (!field) {
        hide();
        return;
    }
    using Action = InputConfiguration::Action;
    const Action action = m_configuration ? m_configuration->action : Action::Unspecified;
    if (action == Action::Next) {
        // The field moves the focus on, as its own settings say.
        sendKey(Qt::Key_Tab);
        return;
    }
    // Done, search, go, send: the field submits, then gives up the focus unless its handler moved
    // it.
    sendKey(Qt::Key_Return);
    if (field && field->hasFocus())
        field->clearFocus();
}

void VirtualKeyboard::tapShift()
{
    const qint64 now = clock()();
    const bool twice = m_lastShiftTap && now - *m_lastShiftTap < 350000;
    m_lastShiftTap = now;
    if (m_capsLock) {
        m_capsLock = false;
        m_shift = false;
    } else if (twice) {
        m_capsLock = true;
        m_shift = true;
    } else {
        m_shift = !m_shift;
    }
}

void VirtualKeyboard::typeLetter(const QString &letter)
{
    insertText(m_shift ? letter.toUpper() : letter);
    if (m_shift && !m_capsLock)
        m_shift = false;
    notify();
}

void VirtualKeyboard::pressShift()
{
    tapShift();
    notify();
}

void VirtualKeyboard::toggleSymbols()
{
    m_symbols = !m_symbols;
    notify();
}

void VirtualKeyboard::nextLetters()
{
    switch (m_lang) {
    case Letters::Ru:
        m_lang = Letters::Uz;
        break;
    case Letters::Uz:
        m_lang = Letters::En;
        break;
    case Letters::En:
        m_lang = Letters::Ru;
        break;
    }
    notify();
}

// --- keys ---------------------------------------------------------------------------------------

namespace {

struct KeyDefinition
{
    QString id;
    QString label; // empty: the icon
    KitIcon icon;
    int flex = 1;
    bool function = false;
    bool active = false;
    bool primary = false;
    bool danger = false;
    bool large = false;
    bool repeat = false;
    bool spacer = false;
    std::function<void()> onTap;
};

QStringList chars(const QString &s)
{
    QStringList out;
    for (QChar c : s)
        out << QString(c);
    return out;
}

const QList<QStringList> &rowsEn()
{
    static const QList<QStringList> rows{chars(QStringLiteral("qwertyuiop")),
                                         chars(QStringLiteral("asdfghjkl")),
                                         chars(QStringLiteral("zxcvbnm"))};
    return rows;
}

const QList<QStringList> &rowsRu()
{
    static const QList<QStringList> rows{chars(QStringLiteral("йцукенгшщзхъ")),
                                         chars(QStringLiteral("фывапролджэ")),
                                         chars(QStringLiteral("ячсмитьбюё"))};
    return rows;
}

const QList<QStringList> &rowsUz()
{
    static const QList<QStringList> rows{
        chars(QStringLiteral("qwertyuiop")),
        chars(QStringLiteral("asdfghjkl")) << QString(QChar(0x02BC)),
        chars(QStringLiteral("zxcvbnm"))
            << (QStringLiteral("o") + QChar(0x02BB)) << (QStringLiteral("g") + QChar(0x02BB))};
    return rows;
}

const QList<QStringList> &rowsSymbols()
{
    static const QList<QStringList> rows{chars(QStringLiteral("1234567890")),
                                         chars(QStringLiteral("-/:;()$&@\"")),
                                         chars(QStringLiteral(".,?!'#%^*_"))};
    return rows;
}

class KeyboardKey final : public PressInk
{
public:
    explicit KeyboardKey(QWidget *parent)
        : PressInk(parent)
    {
        setCanRequestFocus(false);
        setBorderRadius(8);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        m_anim.setDuration(200);
        connect(&m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_bg = v.value<QColor>();
            update();
        });
        m_longPress.setSingleShot(true);
        m_delay.setSingleShot(true);
        connect(&m_longPress, &QTimer::timeout, this, [this] {
            m_longPressed = true;
            m_delay.start(int(repeatTimings().delay.count()));
        });
        connect(&m_delay, &QTimer::timeout, this, [this] { repeatOnce(); });
        connect(&m_interval, &QTimer::timeout, this, [this] { repeatOnce(); });
        connect(this, &QAbstractButton::pressed, this, [this] {
            m_longPressed = false;
            if (m_definition.repeat)
                m_longPress.start(int(repeatTimings().longPress.count()));
        });
        connect(this, &QAbstractButton::released, this, [this] {
            m_longPress.stop();
            m_delay.stop();
            m_interval.stop();
        });
        setOnTap([this] {
            // A long press is no tap.
            if (m_longPressed)
                return;
            if (auto tap = m_definition.onTap)
                tap();
        });
    }

    void apply(const KeyDefinition &key, bool animate)
    {
        m_definition = key;
        setObjectName(QStringLiteral("key:") + key.id);
        setAccessibleName(key.label.isEmpty() ? key.id : key.label);
        const QColor bg = background();
        if (animate && m_bg.isValid() && m_bg != bg) {
            m_anim.stop();
            m_anim.setStartValue(m_bg);
            m_anim.setEndValue(bg);
            m_anim.start();
        } else {
            m_bg = bg;
        }
        update();
    }
    const KeyDefinition &definition() const { return m_definition; }

protected:
    bool hitButton(const QPoint &pos) const override
    {
        return rect().adjusted(3, 3, -3, -3).contains(pos);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(m_bg);
        p.drawRoundedRect(r, 8, 8);
        if (isDown()) {
            p.setBrush(rgba(palette::PressTint));
            p.drawRoundedRect(r, 8, 8);
        }
        const QColor fg = m_definition.danger && !m_definition.primary ? rgba(palette::Red)
                                                                       : rgba(palette::White);
        if (m_definition.label.isEmpty()) {
            m_definition.icon.paint(p, r, 22, fg, isRightToLeft());
            return;
        }
        const double px = m_definition.large                                ? 24
                          : (m_definition.function || m_definition.primary) ? 16
                                                                            : 20;
        const bool bold = m_definition.function || m_definition.primary;
        const QFont f = kitFont(this, px, bold ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(fg);
        const QString shown
            = elideText(QFontMetricsF(f), m_definition.label, r.width() - 4, layoutDirection());
        p.drawText(r, Qt::AlignCenter, shown);
    }

private:
    QColor background() const
    {
        if (m_definition.primary)
            return rgba(palette::ActionBlue);
        if (m_definition.danger)
            return withOpacity(rgba(palette::Red), 0.18);
        if (m_definition.active)
            return rgba(0x57787880);
        if (m_definition.function)
            return rgba(0x3D787880);
        return rgba(palette::TillSurface);
    }

    void repeatOnce()
    {
        if (!isDown())
            return;
        if (auto tap = m_definition.onTap)
            tap();
        if (!m_interval.isActive())
            m_interval.start(int(repeatTimings().interval.count()));
    }

    KeyDefinition m_definition;
    QColor m_bg;
    QVariantAnimation m_anim;
    QTimer m_longPress, m_delay, m_interval;
    bool m_longPressed = false;
};

QList<QList<KeyDefinition>> textKeys(VirtualKeyboard *kb, const QWidget *context)
{
    using Letters = VirtualKeyboard::Letters;
    Letters effective = kb->letters();
    if (effective == Letters::Ru && kb->latinOnly())
        effective = Letters::En;
    const auto &letterRows = kb->symbols()              ? rowsSymbols()
                             : effective == Letters::Ru ? rowsRu()
                             : effective == Letters::Uz ? rowsUz()
                                                        : rowsEn();
    // A code field (letters and digits, no suggestions) gets the digits above its letters: codes
    // mix both, and the symbols page is one tap too far for every digit.
    QList<QStringList> keyRows = letterRows;
    const std::optional<InputConfiguration> config = kb->configuration();
    if (!kb->symbols() && config && config->type == InputConfiguration::Type::VisiblePassword)
        keyRows.prepend(rowsSymbols().first());
    QList<QList<KeyDefinition>> rows;
    for (const QStringList &texts : std::as_const(keyRows)) {
        QList<KeyDefinition> row;
        for (const QString &t : texts) {
            KeyDefinition k;
            k.id = t;
            k.label = kb->shift() ? t.toUpper() : t;
            k.onTap = [kb, t] {
                kb->typeLetter(t);
            };
            row << k;
        }
        rows << row;
    }
    QList<KeyDefinition> row4;
    {
        KeyDefinition page;
        page.id = QStringLiteral("page");
        page.label = kb->symbols() ? QStringLiteral("ABC") : QStringLiteral("#+=");
        page.flex = 2;
        page.function = true;
        page.onTap = [kb] {
            kb->toggleSymbols();
        };
        row4 << page;
        if (!kb->symbols()) {
            KeyDefinition shift;
            shift.id = QStringLiteral("shift");
            shift.icon = kb->capsLock() ? icons::capsLock() : icons::shiftArrow();
            shift.flex = 2;
            shift.function = true;
            shift.active = kb->shift();
            shift.primary = kb->capsLock();
            shift.onTap = [kb] {
                kb->pressShift();
            };
            row4 << shift;
        }
        const QList<std::pair<QString, QString>> marks{
            {QStringLiteral("at"), QStringLiteral("@")},
            {QStringLiteral("dot"), QStringLiteral(".")},
            {QStringLiteral("comma"), QStringLiteral(",")}};
        for (const auto &[id, text] : marks) {
            KeyDefinition k;
            k.id = id;
            k.label = text;
            k.flex = 2;
            k.onTap = [kb, text] {
                kb->insertText(text);
            };
            row4 << k;
        }
        KeyDefinition back;
        back.id = QStringLiteral("backspace");
        back.icon = icons::backspaceOutlined();
        back.flex = 3;
        back.function = true;
        back.repeat = true;
        back.onTap = [kb] {
            kb->backspace();
        };
        row4 << back;
    }
    rows << row4;
    QList<KeyDefinition> row5;
    {
        KeyDefinition lang;
        lang.id = QStringLiteral("lang");
        lang.label = effective == Letters::Ru   ? QStringLiteral("RU")
                     : effective == Letters::Uz ? QStringLiteral("UZ")
                                                : QStringLiteral("EN");
        lang.flex = 2;
        lang.function = true;
        lang.onTap = [kb] {
            kb->nextLetters();
        };
        row5 << lang;
        KeyDefinition hide;
        hide.id = QStringLiteral("hide");
        hide.icon = icons::keyboardHide();
        hide.flex = 2;
        hide.function = true;
        hide.onTap = [kb] {
            kb->hide();
        };
        row5 << hide;
        KeyDefinition space;
        space.id = QStringLiteral("space");
        space.label = kit_texts::keySpace(context);
        space.flex = 8;
        space.onTap = [kb] {
            kb->insertText(QStringLiteral(" "));
        };
        row5 << space;
        const bool multi = kb->multiline();
        if (multi) {
            KeyDefinition ret;
            ret.id = QStringLiteral("return");
            ret.icon = icons::keyboardReturn();
            ret.flex = 2;
            ret.function = true;
            ret.onTap = [kb] {
                kb->insertText(QStringLiteral("\n"));
            };
            row5 << ret;
        }
        KeyDefinition action;
        action.id = QStringLiteral("action");
        action.label = kb->actionLabel(context);
        action.flex = 3;
        action.primary = true;
        action.onTap = [kb, multi] {
            if (multi)
                kb->hide();
            else
                kb->performAction();
        };
        row5 << action;
    }
    rows << row5;
    return rows;
}

QList<QList<KeyDefinition>> numberKeys(VirtualKeyboard *kb, const QWidget *context)
{
    const bool phone = kb->layout() == VirtualKeyboard::Layout::Phone;
    const QList<QStringList> digits = phone ? QList<QStringList>{chars(QStringLiteral("123")),
                                                                 chars(QStringLiteral("456")),
                                                                 chars(QStringLiteral("789"))}
                                            : QList<QStringList>{chars(QStringLiteral("789")),
                                                                 chars(QStringLiteral("456")),
                                                                 chars(QStringLiteral("123"))};
    auto plain = [kb](const QString &text) {
        KeyDefinition k;
        k.id = text;
        k.label = text;
        k.large = true;
        k.onTap = [kb, text] {
            kb->insertText(text);
        };
        return k;
    };
    QList<QList<KeyDefinition>> rows;
    for (const QStringList &texts : digits) {
        QList<KeyDefinition> row;
        for (const QString &t : texts)
            row << plain(t);
        rows << row;
    }
    QList<KeyDefinition> row4;
    if (phone) {
        row4 << plain(QStringLiteral("+"));
    } else if (kb->decimal()) {
        row4 << plain(QStringLiteral("."));
    } else {
        KeyDefinition gap;
        gap.id = QStringLiteral("gap");
        gap.spacer = true;
        row4 << gap;
    }
    row4 << plain(QStringLiteral("0"));
    KeyDefinition back;
    back.id = QStringLiteral("backspace");
    back.icon = icons::backspaceOutlined();
    back.danger = true;
    back.repeat = true;
    back.onTap = [kb] {
        kb->backspace();
    };
    row4 << back;
    rows << row4;
    KeyDefinition hide;
    hide.id = QStringLiteral("hide");
    hide.icon = icons::keyboardHide();
    hide.function = true;
    hide.onTap = [kb] {
        kb->hide();
    };
    KeyDefinition action;
    action.id = QStringLiteral("action");
    action.label = kb->actionLabel(context);
    action.flex = 2;
    action.primary = true;
    action.onTap = [kb] {
        kb->performAction();
    };
    rows << QList<KeyDefinition>{hide, action};
    return rows;
}

} // namespace

// --- panel --------------------------------------------------------------------------------------

KeyboardPanel::KeyboardPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tovuKeyboardPanel"));
    setFocusPolicy(Qt::NoFocus);
    // Keys keep the order of a physical keyboard and of a keypad in every language.
    setLayoutDirection(Qt::LeftToRight);
    setFixedHeight(Height);
    markKeyboardPart(this);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 9, 6, 8);
    outer->setSpacing(0);
    m_keyboard = connect(VirtualKeyboard::instance(),
                         &VirtualKeyboard::changed,
                         this,
                         &KeyboardPanel::scheduleRebuild);
    watchKitScope(this, [this] { scheduleRebuild(); });
    // The keys are made when the panel is first shown: most screens never show it.
}

void KeyboardPanel::showEvent(QShowEvent *event)
{
    if (!m_keys)
        rebuild();
    QWidget::showEvent(event);
}

KeyboardPanel::~KeyboardPanel()
{
    QObject::disconnect(m_keyboard);
}

void KeyboardPanel::scheduleRebuild()
{
    // Coalesced and run from the event loop: a change may come from inside a key's own tap, or
    // while the window is being torn down.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

bool KeyboardPanel::isNumberPad() const
{
    return VirtualKeyboard::instance()->layout() != VirtualKeyboard::Layout::Text;
}

void KeyboardPanel::rebuild()
{
    if (!m_keys && !isVisible())
        return;
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    const bool pad = isNumberPad();
    const QList<QList<KeyDefinition>> rows = pad ? numberKeys(kb, this) : textKeys(kb, this);
    QString structure = pad ? QStringLiteral("pad:") : QStringLiteral("text:");
    for (const auto &row : rows) {
        for (const auto &k : row)
            structure += k.id + QLatin1Char(',');
        structure += QLatin1Char('|');
    }
    if (structure == m_structure && m_keys) {
        // Same keys: update them in place so their colour changes animate.
        const auto keys = m_keys->findChildren<KeyboardKey *>();
        QHash<QString, KeyboardKey *> byId;
        for (KeyboardKey *k : keys)
            byId.insert(k->definition().id, k);
        for (const auto &row : rows)
            for (const auto &key : row)
                if (KeyboardKey *k = byId.value(key.id))
                    k->apply(key, true);
        return;
    }
    m_structure = structure;
    if (m_keys) {
        // The tap that caused this may still be running inside one of the old keys.
        m_keys->hide();
        m_keys->setObjectName(QString());
        m_keys->deleteLater();
    }
    m_keys = new QWidget(this);
    m_keys->setObjectName(QStringLiteral("tovuKeyboardKeys"));
    m_keys->setMaximumWidth(pad ? 440 : 1100);
    m_keys->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(m_keys);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto &row : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        for (const auto &definition : row) {
            if (definition.spacer) {
                auto *gap = new QWidget(m_keys);
                gap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
                line->addWidget(gap, definition.flex);
                continue;
            }
            auto *key = new KeyboardKey(m_keys);
            key->apply(definition, false);
            line->addWidget(key, definition.flex);
        }
        column->addLayout(line, 1);
    }
    // Centred: the key set takes the width up to its maximum, the stretches share the rest.
    auto *outer = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = outer->takeAt(0))
        delete item;
    outer->addStretch(1);
    outer->addWidget(m_keys, 100000);
    outer->addStretch(1);
    m_keys->show();
}

QWidget *KeyboardPanel::key(const QString &id) const
{
    if (!m_keys)
        return nullptr;
    return m_keys->findChild<QWidget *>(QStringLiteral("key:") + id);
}

QStringList KeyboardPanel::keyIds() const
{
    QStringList out;
    if (!m_keys)
        return out;
    for (auto *k : m_keys->findChildren<KeyboardKey *>())
        out << k->definition().id;
    return out;
}

QList<QStringList> KeyboardPanel::letterRows() const
{
    QList<QStringList> out;
    if (!m_keys)
        return out;
    auto *column = static_cast<QVBoxLayout *>(m_keys->layout());
    // The rows above the one that starts with the page key.
    for (int r = 0; r < column->count(); ++r) {
        QStringList labels;
        auto *line = column->itemAt(r)->layout();
        for (int i = 0; line && i < line->count(); ++i)
            if (auto *k = dynamic_cast<KeyboardKey *>(line->itemAt(i)->widget())) {
                if (k->definition().id == u"page")
                    return out;
                labels << k->definition().label;
            }
        out << labels;
    }
    return out.mid(0, 3); // a pad: its three rows of digits
}

void KeyboardPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), rgba(palette::TillPage));
    p.fillRect(QRect(0, 0, width(), 1), rgba(palette::TillBorder));
}

// --- toggles ------------------------------------------------------------------------------------

KeyboardTextToggle::KeyboardTextToggle(QColor color, QWidget *parent)
    : PressInk(parent)
    , m_color(std::move(color))
{
    setObjectName(QStringLiteral("tovuKeyboardTextToggle"));
    markKeyboardPart(this);
    setBorderRadius(18);
    setOnTap([] { VirtualKeyboard::instance()->toggle(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_keyboard = connect(
        VirtualKeyboard::instance(), &VirtualKeyboard::changed, this, &KeyboardTextToggle::refresh);
    watchKitScope(this, [this] { refresh(); });
    refresh();
}

KeyboardTextToggle::~KeyboardTextToggle()
{
    QObject::disconnect(m_keyboard);
}

QString KeyboardTextToggle::label() const
{
    return VirtualKeyboard::instance()->visible() ? kit_texts::hideKeyboard(this)
                                                  : kit_texts::onScreenKeyboard(this);
}

void KeyboardTextToggle::refresh()
{
    setVisible(VirtualKeyboard::instance()->mode() != KeyboardMode::Off);
    setAccessibleName(label());
    updateGeometry();
    update();
}

QSize KeyboardTextToggle::sizeHint() const
{
    const QFontMetricsF fm(kitFont(this, 13));
    return QSize(int(std::ceil(12 + 18 + 8 + fm.horizontalAdvance(label()) + 12)), 40);
}

void KeyboardTextToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTint(p);
    const bool shown = VirtualKeyboard::instance()->visible();
    const QFont f = kitFont(this, 13);
    const QFontMetricsF fm(f);
    const QString text = label();
    const double total = 18 + 8 + fm.horizontalAdvance(text);
    // Right-aligned: content hugs the end edge.
    const double startX = isRightToLeft() ? 12 : width() - 12 - total;
    const QRectF iconRect(
        isRightToLeft() ? startX + total - 18 : startX, (height() - 18) / 2.0, 18, 18);
    (shown ? icons::keyboardHide() : icons::keyboard()).paint(p, iconRect, 18, m_color);
    p.setFont(f);
    p.setPen(m_color);
    const QRectF textRect(
        isRightToLeft() ? startX : startX + 26, 0, fm.horizontalAdvance(text) + 1, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

// --- host ---------------------------------------------------------------------------------------

namespace {

class FloatingToggle final : public QWidget
{
public:
    explicit FloatingToggle(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("tovuFloatingKeyboardToggle"));
        markKeyboardPart(this);
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        toggle = new KeyboardToggleButton(false, this);
        l->addWidget(toggle);
    }
    KeyboardToggleButton *toggle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::TillSurface));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

VirtualKeyboardHost::VirtualKeyboardHost(QWidget *app, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tovuKeyboardHost"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appArea = new QWidget(this);
    m_appArea->setObjectName(QStringLiteral("tovuAppArea"));
    markWindowArea(m_appArea);
    auto *appLayout = new QVBoxLayout(m_appArea);
    appLayout->setContentsMargins(0, 0, 0, 0);
    appLayout->setSpacing(0);
    if (app)
        appLayout->addWidget(app);
    column->addWidget(m_appArea, 1);
    m_panel = new KeyboardPanel(this);
    m_panel->hide();
    column->addWidget(m_panel, 0);
    m_floating = new FloatingToggle(this);
    m_floating->hide();
    m_keyboard = connect(VirtualKeyboard::instance(),
                         &VirtualKeyboard::changed,
                         this,
                         &VirtualKeyboardHost::rebuild);
    m_focus = connect(qApp, &QApplication::focusChanged, this, [this] {
        // After the navigator and the keyboard have seen the change.
        QTimer::singleShot(0, this, &VirtualKeyboardHost::rebuild);
    });
    m_appArea->installEventFilter(this);
    qApp->installEventFilter(this);
    rebuild();
}

VirtualKeyboardHost::~VirtualKeyboardHost()
{
    QObject::disconnect(m_keyboard);
    QObject::disconnect(m_focus);
    if (qApp)
        qApp->removeEventFilter(this);
}

QWidget *VirtualKeyboardHost::floatingToggle() const
{
    return m_floating;
}

bool VirtualKeyboardHost::floatingToggleShown() const
{
    return !m_floating->isHidden();
}

void VirtualKeyboardHost::rebuild()
{
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    m_panel->setVisible(kb->visible());
    // The floating toggle stands in for the bottom bar's toggle that a dialog covers.
    QWidget *focused = QApplication::focusWidget();
    bool floating = !kb->visible() && kb->mode() != KeyboardMode::Off && focused
                    && isInside(focused, m_appArea) && isEditableTextField(focused)
                    && keyboardConfigurationOf(focused).type != InputConfiguration::Type::None
                    && isInPopupRoute(focused);
    const QList<KeyboardToggleButton *> toggles = m_appArea->findChildren<KeyboardToggleButton *>();
    QWidget *layer = floating ? modalLayerOf(focused) : nullptr;
    // A dialog with a bar of its own has its own toggle.
    for (KeyboardToggleButton *t : toggles)
        if (layer && layer->isAncestorOf(t) && t->button() && t->isVisible())
            floating = false;
    // The bars below the dialog give up theirs while the floating one is there.
    for (KeyboardToggleButton *t : toggles)
        t->setStoodInFor(floating && !(layer && layer->isAncestorOf(t)));
    m_floating->setVisible(floating);
    if (floating) {
        placeFloating();
        m_floating->raise();
    }
}

void VirtualKeyboardHost::placeFloating()
{
    const QSize hint = m_floating->sizeHint();
    const int h = int(std::ceil(barHeight(this, 1)));
    const int w = std::max(hint.width(), 1);
    const QRect area = m_appArea->geometry();
    m_floating->setGeometry(area.right() + 1 - 8 - w, area.bottom() + 1 - h, w, h);
}

void VirtualKeyboardHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (floatingToggleShown())
        placeFloating();
}

bool VirtualKeyboardHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_appArea) {
        if (event->type() == QEvent::Resize && floatingToggleShown())
            placeFloating();
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const bool touch
        = mouse->source() != Qt::MouseEventNotSynthesized
          || (mouse->pointingDevice()
              && mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen);
    VirtualKeyboard *kb = VirtualKeyboard::instance();
    if (auto *win = qobject_cast<QWindow *>(watched)) {
        // Seen before the toolkit moves the focus for this press.
        if (window() && win == window()->windowHandle() && touch && kb->visible()) {
            kb->m_keepFocusTouch = true;
            QTimer::singleShot(0, kb, [kb] { kb->m_keepFocusTouch = false; });
        }
        return false;
    }
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != window() || !isInside(target, this))
        return false;
    static qulonglong lastStamp = 0;
    static QPointF lastPos;
    if (mouse->timestamp() == lastStamp && mouse->globalPosition() == lastPos)
        return false; // the same press on its way up through the parents
    lastStamp = mouse->timestamp();
    lastPos = mouse->globalPosition();
    QPointer<QWidget> client = kb->client();
    if (!client || isInside(target, client) || isKeyboardPart(target))
        return false;
    const bool keep = touch && kb->visible();
    if (keep)
        return false;
    // A press outside the edited field takes the focus away (after the toolkit's own focus move).
    QPointer<QWidget> pressed(target);
    QTimer::singleShot(0, this, [client, pressed] {
        if (client && client->hasFocus() && !(pressed && isInside(pressed, client)))
            client->clearFocus();
    });
    return false;
}

} // namespace tovu
