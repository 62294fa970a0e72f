#pragma once

// The status tag: a small rounded mark of a list row ("Out of stock", "Draft"), a short text with
// an optional icon on a tint.

#include "kit_icons.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace tovu {

// Filled: the text in dark or white on the tint. Soft: the text in the tint on a faint fill of
// it (the chips of a list row).
enum class StatusTagLook { Filled, Soft };

// The tag's look for views that paint tags themselves (rows of a painted list). The text keeps
// its own direction (ownTextDirection).
QFont statusTagFont(const QWidget *widget);
QSize statusTagSize(const QFont &font, const QString &text, bool withIcon = false);
void paintStatusTag(QPainter &p,
                    const QRect &rect,
                    const QString &text,
                    const QColor &tint,
                    const QFont &font,
                    const KitIcon &icon,
                    bool rightToLeft,
                    StatusTagLook look = StatusTagLook::Filled);

// Paints its text and icon on the tint, in dark or white, whichever reads on it. The text is the
// owner's: the tag keeps it as given, also across language changes.
class StatusTag final : public QWidget
{
    Q_OBJECT
public:
    StatusTag(QString text, QColor tint, KitIcon icon = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTint(const QColor &tint);
    QColor tint() const { return m_tint; }
    void setIcon(KitIcon icon);
    void setLook(StatusTagLook look);
    StatusTagLook look() const { return m_look; }
    // The colour of the text and icon on the tint.
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont textFont() const;
    void changed();

    QString m_text;
    QColor m_tint;
    KitIcon m_icon;
    StatusTagLook m_look = StatusTagLook::Filled;
};

} // namespace tovu
