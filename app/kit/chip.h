#pragma once

// The chip: a large selectable tile of the touch dialogs.

#include "kit_bar_button.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovu {

// A large selectable tile with a label and an optional second line. Without a tap handler it keeps
// its look and ignores presses.
class Chip final : public PressInk
{
    Q_OBJECT
public:
    Chip(QString label,
         std::optional<QString> subtitle,
         bool selected,
         std::function<void()> onTap,
         QWidget *parent = nullptr);

    QString label() const { return m_label; }
    std::optional<QString> subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList labelLines(int textWidth) const;
    QString m_label;
    std::optional<QString> m_subtitle;
};

} // namespace tovu
