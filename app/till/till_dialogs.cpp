/*
 * Builds the till's key grid and the whole-number entry on top of it. pickNumber opens a modal
 * holding a NumberPad; a tap on a Keypad button goes through the pad to NumberPadState, which
 * edits the typed text, and the pad then redraws the value and renews the action of its confirm
 * button. The text is the single source of the number: value() parses it and ok() checks it
 * against the range. Key texts serve both as labels and as identifiers, so the layout and the
 * state must use the same strings.
 */
#include "till_dialogs.h"

#include "format.h"
#include "i18n/general_l10n.h"
#include "kit_modal.h"
#include "tap_sound.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

namespace {

constexpr QRgb KeyGrey = 0xFF787880;
// Nine digits end at 999999999, the default upper limit of pickNumber, and even times 100 for
// display that fits a qint64.
constexpr int NumberPadDigits = 9;

QString backspaceKey()
{
    return QStringLiteral("\u232B");
}

KitButton::Look keyLook(const QString &key)
{
    const bool control = key == QLatin1String("C") || key == backspaceKey();
    KitButton::Look look;
    look.fill = withOpacity(rgba(KeyGrey), control ? 0.24 : 0.34);
    look.text = key == QLatin1String("C") ? rgba(palette::Yellow) : rgba(palette::White);
    look.radius = 10;
    look.fontPx = 26;
    look.weight = QFont::DemiBold;
    look.paddingH = 4;
    return look;
}

} // namespace

// ---- Keypad

Keypad::Keypad(std::function<void(const QString &key)> onKey,
               QStringList keys,
               double keyHeight,
               double gap,
               QWidget *parent)
    : QWidget(parent)
    , m_keys(std::move(keys))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(int(std::lround(gap)));
    grid->setVerticalSpacing(int(std::lround(gap)));
    // One shared handler serves all buttons, so each tap lambda holds a shared pointer instead of
    // its own copy of the function and what it captured.
    auto handler = std::make_shared<std::function<void(const QString &)>>(std::move(onKey));
    for (int i = 0; i < m_keys.size(); ++i) {
        const QString key = m_keys.at(i);
        KitButton::Look look = keyLook(key);
        look.minHeight = keyHeight;
        auto *button = new KitButton(key, look, [handler, key] {
            TapSound::instance()->click();
            if (*handler)
                (*handler)(key);
        });
        button->setFixedHeight(int(std::lround(keyHeight)));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Keys fill the grid row by row: in digitKeys the "0" has index 10 and lands in row 3,
        // column 1, counted from zero.
        grid->addWidget(button, i / 3, i % 3);
        m_buttons.append(button);
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int Keypad::keyHeight() const
{
    return m_buttons.isEmpty() ? 0 : m_buttons.first()->height();
}

void Keypad::setKeyHeight(int height)
{
    for (QAbstractButton *button : std::as_const(m_buttons))
        button->setFixedHeight(height);
}

// m_buttons is filled in the order of m_keys, so an index in one is valid in the other. A text
// that occurs twice gives its first button.
QAbstractButton *Keypad::keyButton(const QString &key) const
{
    const qsizetype i = m_keys.indexOf(key);
    return i < 0 ? nullptr : m_buttons.at(i);
}

QStringList Keypad::digitKeys()
{
    return {QStringLiteral("7"),
            QStringLiteral("8"),
            QStringLiteral("9"),
            QStringLiteral("4"),
            QStringLiteral("5"),
            QStringLiteral("6"),
            QStringLiteral("1"),
            QStringLiteral("2"),
            QStringLiteral("3"),
            QStringLiteral("C"),
            QStringLiteral("0"),
            backspaceKey()};
}

// ---- number pad

NumberPadState::NumberPadState(std::optional<qint64> initial)
    : v(initial ? QString::number(*initial) : QString())
{}

// The first key wipes the initial value, whatever the key is: with 25 preset, "4" gives "4", and
// backspace gives an empty text rather than "2". Texts other than backspace and "C" are appended
// without a check that they are digits, so the key list has to guarantee that.
void NumberPadState::key(const QString &key)
{
    if (fresh) {
        v.clear();
        fresh = false;
    }
    if (key == backspaceKey()) {
        v.chop(1);
    } else if (key == QLatin1String("C")) {
        v.clear();
    } else if (v.size() < NumberPadDigits) {
        if (v == QLatin1String("0"))
            v = key;
        else
            v += key;
    }
}

// Empty text fails to parse, so nothing typed is told apart from a typed 0.
std::optional<qint64> NumberPadState::value() const
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

bool NumberPadState::ok(qint64 min, qint64 max) const
{
    const std::optional<qint64> n = value();
    return n && *n >= min && *n <= max;
}

NumberPad::NumberPad(std::optional<qint64> initial, qint64 min, qint64 max, QWidget *parent)
    : QWidget(parent)
    , m_state(initial)
    , m_min(min)
    , m_max(max)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("numberPadBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#numberPadBox { background: rgba(120,120,128,61); "
                                      "border-radius: 12px; }"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    m_value = new KitText(QString(), 34, rgba(palette::White));
    m_value->setWeight(QFont::Bold);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    boxLayout->addWidget(m_value);
    column->addWidget(box);

    m_keypad = new Keypad([this](const QString &k) { key(k); }, Keypad::digitKeys(), 64, 8);
    column->addWidget(m_keypad);

    m_done = primaryButton(generalL(this).done, {});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OfficeDialogBody(content, m_done));
    rebuild();
}

QString NumberPad::shownValue() const
{
    const std::optional<qint64> n = m_state.value();
    // The typed number is in whole units while formatMoney is given hundredths, hence the factor.
    // Empty text is shown as 0 although it does not count as a value.
    return n ? formatMoney(*n * 100) : QStringLiteral("0");
}

void NumberPad::key(const QString &key)
{
    m_state.key(key);
    rebuild();
}

void NumberPad::rebuild()
{
    m_value->setText(shownValue());
    if (m_state.ok(m_min, m_max)) {
        // The action keeps the number as it is now; key() rebuilds after every tap, so the stored
        // number cannot lag behind the display.
        const qint64 value = *m_state.value();
        setPrimaryAction(m_done, [this, value] { closeModalWith<qint64>(this, value); });
    } else {
        setPrimaryAction(m_done, {});
    }
}

QCoro::Task<std::optional<qint64>> pickNumber(
    QWidget *context, QString title, std::optional<qint64> initial, qint64 min, qint64 max)
{
    ModalOptions options;
    options.title = std::move(title);
    options.showClose = true;
    options.maxHeightFactor = 0.85;
    ModalBuilder builder = [initial, min, max](QWidget *dialog) -> QWidget * {
        return new NumberPad(initial, min, max, dialog);
    };
    std::optional<qint64> picked
        = co_await showCenteredModal<qint64>(context, std::move(builder), 360, std::move(options));
    co_return picked;
}

} // namespace tovu
