#pragma once

// Press feedback (PressInk), the captioned buttons of the bottom bars (BarButton) and the sideways
// scroller that fades the edge behind which more buttons wait (EdgeFadeScroll).

#include "kit_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QScrollArea;
class QHBoxLayout;

namespace tovu {

// A touch area with a flat 15 % white tint while pressed or selected, and no ripple. Content is
// either painted by a subclass or set with setContent (the content lets all input through).
class PressInk : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PressInk(QWidget *parent = nullptr);

    // None makes the area inert: presses pass through, no tint, no tap.
    void setOnTap(std::function<void()> onTap);
    bool hasOnTap() const { return bool(m_onTap); }
    void setBorderRadius(double radius);
    double borderRadius() const { return m_radius; }
    // Whether the area can take keyboard focus (by traversal; a tap never takes it).
    void setCanRequestFocus(bool can);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // A background under the tint (transparent unless set), with the border radius.
    void setFill(const QColor &fill);
    bool isPressed() const { return isDown(); }
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void pressedChanged(bool pressed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The tint, for subclasses that paint their own content over it.
    void paintTint(QPainter &p) const;

private:
    std::function<void()> m_onTap;
    double m_radius = 0;
    bool m_selected = false;
    QColor m_fill = Qt::transparent;
    QPointer<QWidget> m_content;
};

// A bottom-bar button: a 28 px icon over an upper-cased caption of at most two lines.
class BarButton final : public PressInk
{
    Q_OBJECT
public:
    struct Options
    {
        std::function<void()> onPressed; // none: disabled
        std::optional<int> badge;
        bool light = false;
        bool selected = false;
        std::optional<double> width; // fixed slot width in logical pixels
        std::optional<QColor> color;
    };

    BarButton(KitIcon icon, QString label, Options options, QWidget *parent = nullptr);

    void setIcon(KitIcon icon);
    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed);
    void setBadge(std::optional<int> badge);
    void setLight(bool light);
    void setColor(std::optional<QColor> color);

    QString label() const { return m_label; }
    bool isButtonEnabled() const { return bool(m_options.onPressed); }
    std::optional<int> badge() const { return m_options.badge; }
    bool light() const { return m_options.light; }

    // The laid-out look, for views and tests.
    double slotWidth() const;
    double sideMargin() const;
    double captionFontSize() const; // before the text scale
    QStringList captionLines() const;
    QColor iconColor() const;
    QColor captionColor() const;
    // The badge text, empty when no badge shows.
    QString badgeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QFont captionFont() const;

    KitIcon m_icon;
    QString m_label;
    Options m_options;
};

// Children side by side in a horizontal scroller; an 18 px fade shows at an edge behind which
// content is hidden. `reverse` anchors the scroller at its end.
class EdgeFadeScroll final : public QWidget
{
    Q_OBJECT
public:
    EdgeFadeScroll(const QList<QWidget *> &items,
                   QColor fadeColor,
                   bool reverse = false,
                   QWidget *parent = nullptr);

    void setItems(const QList<QWidget *> &items);
    QList<QWidget *> items() const;

    bool leftFadeShown() const { return m_leftFade; }
    bool rightFadeShown() const { return m_rightFade; }
    // Scroll offset from the scroller's origin (its start, or its end when reversed).
    double offset() const;
    double maxOffset() const;
    void setOffset(double offsetFromOrigin);
    bool reversed() const { return m_reverse; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void fadesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitRow();
    void recomputeFades();
    void placeFades();

    QScrollArea *m_area = nullptr;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QWidget *m_leftStrip = nullptr;
    QWidget *m_rightStrip = nullptr;
    QColor m_fadeColor;
    bool m_reverse = false;
    bool m_leftFade = false;
    bool m_rightFade = false;
    bool m_laidOut = false;
    double m_offset = 0; // kept across range changes so a reversed scroller stays at its end
    bool m_applying = false;
};

} // namespace tovu
