#pragma once

// The till's screen settings panel: text size, dish tile size, tap sound, prices on tiles and the
// on-screen keyboard. Every choice goes straight to the setting's owner, which applies and stores
// it; the panel keeps no state and follows the owners' notifications.

#include "till_dialogs.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

namespace tovu {

class FlowLayout;

// The text sizes offered, and a chip's label: the percentage and " %".
QList<double> screenTextScales();
QString textScaleLabel(double scale);

class ScreenSettingsPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenSettingsPanel(QWidget *parent = nullptr);

    // The chips of a row (0 text size ... 4 keyboard), in order.
    QList<Chip *> rowChips(int row) const;
    KitButton *doneButton() const { return m_done; }

private:
    void rebuild();

    QList<FlowLayout *> m_rows;
    KitButton *m_done = nullptr;
};

// Completes when the panel is closed.
QCoro::Task<> showScreenSettings(QWidget *context);

} // namespace tovu
