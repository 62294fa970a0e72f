/*
 * Fills five rows of chips from three settings singletons and sends each tap back to them. The
 * constructor builds the captions, chip rows and hints once; rebuild() then reads the current
 * values and makes all the chips anew. A tap runs the chip's closure, which writes to a singleton,
 * and the mark moves when that singleton's changed signal leads back to rebuild(). The rows are
 * matched to their choices by position alone, so the constructor and rebuild() must keep the same
 * order.
 */
#include "till_screen_settings.h"

#include "flow_layout.h"
#include "form_text_field.h"
#include "i18n/general_l10n.h"
#include "i18n/keyboard_l10n.h"
#include "kit_modal.h"
#include "tap_sound.h"
#include "virtual_keyboard.h"
#include "workplace_prefs.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcScreenSettings, "tovu.till.screenSettings")

namespace {

constexpr QRgb Dimmed = 0x9EEBEBF5;

// One chip before it is built. The apply closures capture just the value to set, so they hold no
// pointer to the panel or to a chip that rebuild() replaces.
struct ChipChoice
{
    QString label;
    bool selected = false;
    std::function<void()> apply;
};

// The chip's closure drops the returned task, so nobody awaits it and an exception would go
// unseen; it is caught and logged here instead.
QCoro::Task<> setKeyboardMode(KeyboardMode mode)
{
    try {
        co_await VirtualKeyboard::instance()->setMode(mode);
    } catch (const std::exception &e) {
        qCWarning(lcScreenSettings) << "keyboard mode not changed:" << e.what();
    }
}

} // namespace

QList<double> screenTextScales()
{
    return {0.85, 1.0, 1.15, 1.3};
}

// Rounding matters: 1.15 * 100 comes out slightly below 115 in binary floating point, and plain
// truncation would label the chip "114 %".
QString textScaleLabel(double scale)
{
    return QString::number(std::lround(scale * 100)) + QStringLiteral(" %");
}

ScreenSettingsPanel::ScreenSettingsPanel(QWidget *parent)
    : QWidget(parent)
{
    refreshLayoutsOnFirstShow(this);
    const L &t = generalL(this);
    const KeyboardL &k = keyboardL(this);
    // The position here is the row number: rebuild() puts the show and hide chips in choices[3],
    // so the prices entry must stay fourth. A new row needs a matching entry in rebuild().
    const struct
    {
        QString caption;
        QString hint;
    } rows[] = {{t.textSize, t.textSizeHint},
                {t.tileSize, t.tileSizeHint},
                {t.tapSound, t.tapSoundHint},
                {t.pricesOnTiles, t.pricesOnTilesHint},
                {k.onScreenKeyboard, k.modeHint}};
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (const auto &row : rows) {
        l->addWidget(formCaption(row.caption));
        auto *box = new QWidget;
        auto *flow = new FlowLayout(8, box);
        m_rows.append(flow);
        l->addWidget(box);
        auto *hint = new KitText(row.hint, 13, rgba(Dimmed));
        hint->setWrap(true);
        hint->setMaxLines(0);
        hint->setContentsMargins(0, 6, 0, 0);
        l->addWidget(hint);
        l->addSpacing(18);
    }
    l->addStretch(1);
    m_done = primaryButton(t.done, [this] { closeModal(this); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new OfficeDialogBody(content, m_done));

    // With the panel as receiver, Qt drops these connections when it is destroyed, so a later
    // settings change cannot call rebuild() on a dead panel.
    connect(
        WorkplacePrefs::instance(), &WorkplacePrefs::changed, this, &ScreenSettingsPanel::rebuild);
    connect(TapSound::instance(), &TapSound::changed, this, &ScreenSettingsPanel::rebuild);
    connect(VirtualKeyboard::instance(),
            &VirtualKeyboard::changed,
            this,
            &ScreenSettingsPanel::rebuild);
    // The rows hold no chips until this call, and it must come after the loop that fills m_rows,
    // which rebuild() walks.
    rebuild();
}

// A row number outside 0 to 4 gives an empty list.
QList<Chip *> ScreenSettingsPanel::rowChips(int row) const
{
    QList<Chip *> chips;
    if (row < 0 || row >= m_rows.size())
        return chips;
    for (int i = 0; i < m_rows.at(row)->count(); ++i)
        if (auto *chip = qobject_cast<Chip *>(m_rows.at(row)->itemAt(i)->widget()))
            chips.append(chip);
    return chips;
}

void ScreenSettingsPanel::rebuild()
{
    const L &t = generalL(this);
    const KeyboardL &k = keyboardL(this);
    WorkplacePrefs *prefs = WorkplacePrefs::instance();
    TapSound *sound = TapSound::instance();
    const KeyboardMode mode = VirtualKeyboard::instance()->mode();

    // One list per row in m_rows; the loop below indexes it by row, so the size must grow with the
    // rows.
    QList<QList<ChipChoice>> choices(5);
    // The scales are compared with a tolerance, not with ==, as they are doubles. A current scale
    // that is not among those offered leaves the row without a marked chip.
    for (double scale : screenTextScales())
        choices[0].append(
            {textScaleLabel(scale), std::abs(prefs->textScale() - scale) < 1e-9, [scale] {
                 WorkplacePrefs::instance()->setTextScale(scale);
             }});
    const std::pair<QString, TileSize> sizes[] = {{t.sizeSmall, TileSize::small},
                                                  {t.sizeNormal, TileSize::medium},
                                                  {t.sizeLarge, TileSize::large}};
    for (const auto &[label, size] : sizes)
        choices[1].append({label, prefs->tileSize() == size, [size] {
                               WorkplacePrefs::instance()->setTileSize(size);
                           }});
    for (const bool on : {true, false}) {
        choices[2].append({on ? t.switchOn : t.switchOff, sound->enabled() == on, [on] {
                               TapSound::instance()->setEnabled(on);
                           }});
        choices[3].append({on ? t.show : t.hide, prefs->showPrices() == on, [on] {
                               WorkplacePrefs::instance()->setShowPrices(on);
                           }});
    }
    const std::pair<QString, KeyboardMode> modes[] = {{k.modeAuto, KeyboardMode::Auto},
                                                      {k.modeAlways, KeyboardMode::Always},
                                                      {k.modeOff, KeyboardMode::Off}};
    for (const auto &[label, m] : modes)
        choices[4].append({label, mode == m, [m] {
                               setKeyboardMode(m);
                           }});

    for (int row = 0; row < m_rows.size(); ++row) {
        FlowLayout *flow = m_rows.at(row);
        // takeAt() hands over the layout item but leaves its widget alive under its parent, so
        // both are disposed of separately. The chip is hidden and detached at once, but deleted
        // later: this can run inside that chip's own tap, when its setter emits changed, and
        // deleting it there would destroy an object still in use.
        while (QLayoutItem *item = flow->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            delete item;
        }
        for (const ChipChoice &choice : choices.at(row)) {
            // The setters ignore the current value themselves; a tap on the marked chip is a no-op.
            flow->addWidget(new Chip(choice.label, std::nullopt, choice.selected, choice.apply));
        }
    }
    refreshLayouts(this);
}

QCoro::Task<> showScreenSettings(QWidget *context)
{
    QPointer<QWidget> scope(context);
    // The builder holds the context through a QPointer, so if the context is destroyed before the
    // builder runs, the panel gets a null parent and not a dangling one.
    ModalBuilder builder = [scope](QWidget *) -> QWidget * {
        return new ScreenSettingsPanel(scope.data());
    };
    ModalOptions options;
    options.title = generalL(context).screenSettings;
    options.showClose = true;
    options.maxHeightFactor = 0.85;
    co_await showCenteredModalAny(context, std::move(builder), 520, std::move(options));
}

} // namespace tovu
