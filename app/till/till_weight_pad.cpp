/*
 * Turns key presses into a weight and hands it over as the result of a modal. Each press passes
 * through WeightPad::key() into WeightPadState, and rebuild() then redraws the readout, the cost
 * and the confirm button from that state. The state holds text, not a number, so half-typed input
 * such as "1," survives between presses. Confirming closes the modal with the weight captured at
 * the last redraw, and pickWeight() returns it.
 */
#include "till_weight_pad.h"

#include "format.h"
#include "i18n/general_l10n.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "sale_quantity.h"
#include "till_dialogs.h"

#include <QVBoxLayout>

#include <cmath>

namespace tovu {

namespace {

constexpr int WholeDigits = 5;
// The digit limit alone does not keep to this: with decimals, "99999,5" can be typed, and it is
// ok() that refuses it.
constexpr double MaxWeight = 99999;
constexpr QRgb KeyGrey = 0xFF787880;

QString backspaceKey()
{
    return QStringLiteral("\u232B");
}

// The tenth key depends on the unit: a comma where decimals are allowed, otherwise "C" to clear,
// since key() would ignore a comma there.
QStringList weightKeys(bool decimals)
{
    QStringList keys = Keypad::digitKeys();
    keys[9] = decimals ? QStringLiteral(",") : QStringLiteral("C");
    return keys;
}

} // namespace

WeightPadState::WeightPadState(const QString &unit, std::optional<double> initial)
    : decimals(weightDecimals(unit))
    , v(initial ? formatWeight(unit, *initial) : QString())
{}

std::optional<double> WeightPadState::value() const
{
    if (v.isEmpty())
        return std::nullopt;
    QString text = v;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double x = text.toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return std::round(x * 1000) / 1000;
}

// Zero is refused too, so "0" or "0,000" cannot be confirmed.
bool WeightPadState::ok() const
{
    const std::optional<double> x = value();
    return x && *x > 0 && *x <= MaxWeight;
}

void WeightPadState::key(const QString &key)
{
    // The first press replaces the initial weight instead of extending it: with "0,5" shown,
    // pressing 2 gives "2". A backspace as the first press therefore clears everything. The comma
    // is looked up after this, in the text that remains.
    if (firstKey) {
        v.clear();
        firstKey = false;
    }
    const qsizetype comma = v.indexOf(QLatin1Char(','));
    if (key == backspaceKey()) {
        v.chop(1);
    } else if (key == QLatin1String("C")) {
        v.clear();
    } else if (key == QLatin1String(",")) {
        // A second comma is ignored, and a comma on empty text becomes "0,".
        if (decimals > 0 && comma < 0)
            v += v.isEmpty() ? QStringLiteral("0,") : QStringLiteral(",");
    } else if (key.size() == 1 && key.at(0).isDigit()) {
        // After a comma only the decimals are limited: "1,234" has 5 - 1 - 1 = 3 of them, so with
        // three allowed a further digit is dropped. Without a comma the limit is on whole digits.
        if (comma >= 0) {
            if (v.size() - comma - 1 >= decimals)
                return;
        } else if (v.size() >= WholeDigits) {
            return;
        }
        // A lone zero is replaced, so 0 then 5 reads "5", not "05".
        if (v == QLatin1String("0"))
            v = key;
        else
            v += key;
    }
}

// m_state is built from m_unit because the parameter has been moved from by then; this relies on
// m_unit being declared before m_state.
WeightPad::WeightPad(QString unit,
                     qint64 unitPrice,
                     std::optional<double> initial,
                     QString language,
                     QWidget *parent)
    : QWidget(parent)
    , m_unit(std::move(unit))
    , m_language(std::move(language))
    , m_unitPrice(unitPrice)
    , m_state(m_unit, initial)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *box = new KitBox(withOpacity(rgba(KeyGrey), 0.24), 12);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 12, 16, 12);
    boxLayout->setSpacing(4);
    m_readout = new KitText(QString(), 34, rgba(palette::White));
    m_readout->setWeight(QFont::Bold);
    m_readout->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    m_amount = new KitText(QString(), 15, rgba(palette::TillSecondary));
    m_amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    boxLayout->addWidget(m_readout);
    boxLayout->addWidget(m_amount);
    column->addWidget(box);

    m_keypad
        = new Keypad([this](const QString &k) { key(k); }, weightKeys(m_state.decimals > 0), 64, 8);
    m_keypad->setLayoutDirection(Qt::LeftToRight); // digits keep their order in RTL languages
    column->addWidget(m_keypad);

    m_done = primaryButton(generalL(m_language).done, {});
    m_done->setObjectName(QStringLiteral("weightDone"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OfficeDialogBody(content, m_done));
    rebuild();
}

QString WeightPad::readout() const
{
    return m_readout->text();
}

QString WeightPad::amountLine() const
{
    return m_amount->text();
}

// Gives 0 while nothing readable is typed. It does not ask ok(), so the cost line also follows a
// weight that cannot be confirmed.
qint64 WeightPad::amount() const
{
    const std::optional<double> w = m_state.value();
    return w ? lineAmount(m_unitPrice, *w) : 0;
}

void WeightPad::key(const QString &k)
{
    m_state.key(k);
    rebuild();
}

void WeightPad::rebuild()
{
    const QString typed = m_state.v.isEmpty() ? QStringLiteral("0") : m_state.v;
    m_readout->setText(typed + QLatin1Char(' ') + unitLabel(m_unit, generalL(m_language)));
    m_amount->setText(QStringLiteral("× ") + formatMoney(m_unitPrice) + QStringLiteral(" = ")
                      + formatMoney(amount()));
    // The action captures the weight by value, so it has to be set again after every key;
    // otherwise the button would return an earlier weight.
    if (m_state.ok()) {
        const double weight = *m_state.value();
        setPrimaryAction(m_done, [this, weight] { closeModalWith<double>(this, weight); });
    } else {
        setPrimaryAction(m_done, {});
    }
}

QCoro::Task<std::optional<double>> pickWeight(
    QWidget *context, std::optional<double> initial, QString title, QString unit, qint64 unitPrice)
{
    ModalOptions options;
    options.title = std::move(title);
    options.showClose = true;
    options.maxHeightFactor = 0.85;
    // The language is read as a code before the modal opens, and the builder captures copies, so
    // the pad itself does not depend on the context.
    const QString language = LocaleScope::codeOf(context);
    ModalBuilder builder = [initial, unit, unitPrice, language](QWidget *) -> QWidget * {
        return new WeightPad(unit, unitPrice, initial, language);
    };
    std::optional<double> weight
        = co_await showCenteredModal<double>(context, std::move(builder), 380, std::move(options));
    co_return weight;
}

} // namespace tovu
