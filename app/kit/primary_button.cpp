/*
 * Turns the options into a KitButton look, used both when a button is made and when its action
 * changes.
 */
#include "primary_button.h"

namespace tovu {

namespace {

constexpr QRgb KeyGrey = 0xFF787880;
constexpr QRgb ChipSubtitle = 0xFFEBEBF5;

KitButton::Look primaryLook(const PrimaryButtonOptions &options)
{
    KitButton::Look look;
    look.fill = options.color;
    look.text = rgba(palette::White);
    look.radius = 12;
    look.minHeight = options.height;
    look.fontPx = 16;
    look.weight = QFont::Bold;
    look.paddingH = 16;
    // Only a height of exactly 60 gets 18; a height of 48 gets 12.
    look.paddingV = options.height == 60 ? 18 : 12;
    look.disabledFill = withOpacity(rgba(KeyGrey), 0.24);
    look.disabledText = withOpacity(rgba(ChipSubtitle), 0.38);
    return look;
}

} // namespace

// ---- primary button

KitButton *primaryButton(QString label,
                         std::function<void()> action,
                         PrimaryButtonOptions options,
                         QWidget *parent)
{
    auto *button = new KitButton(std::move(label), primaryLook(options), std::move(action), parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The look is rebuilt from the options alone, so a button made with its own colour or height needs
// the same options again here, or it falls back to the defaults.
void setPrimaryAction(KitButton *button, std::function<void()> action, PrimaryButtonOptions options)
{
    button->setLook(primaryLook(options));
    button->setAction(std::move(action));
    button->update();
}

} // namespace tovu
