#pragma once

// Small painted pieces the kit builds its views from: text with the kit's type rules, a spinner,
// rounded buttons and icon buttons with the press tint.

#include "kit_bar_button.h"
#include "kit_icons.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace tovu {

// A text in the system UI font at a size in logical pixels (scaled by the text scale), with an
// optional line height, letter spacing, line limit and ellipsis. Follows the layout direction.
class KitText final : public QWidget
{
    Q_OBJECT
public:
    KitText(QString text, double px, QColor color, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setPixelSize(double px);
    double pixelSize() const { return m_px; }
    void setWeight(int weight);
    void setLetterSpacing(double spacing);
    void setLineHeight(double factor); // 0: the font's own
    void setWrap(bool wrap);
    void setMaxLines(int lines); // 0: no limit
    void setUpperCase(bool upper);
    // Qt::AlignLeading, Qt::AlignHCenter or Qt::AlignTrailing, with a vertical flag.
    void setAlignment(Qt::Alignment alignment);

    QFont textFont() const;
    // The lines as laid out for a width.
    QStringList linesFor(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString shown() const;
    double lineBox() const;
    void changed();
    // The measures last asked for, kept until the text, its look or its font change: layouts ask
    // for them many times per pass.
    struct Measures
    {
        QFont font;
        int width = -1;
        int hintWidth = -1;
        int hfwWidth = -1;
        qsizetype hfwLines = 0;
    };
    mutable Measures m_measures;

    QString m_text;
    double m_px;
    QColor m_color;
    int m_weight = QFont::Normal;
    double m_spacing = 0;
    double m_lineHeight = 0;
    bool m_wrap = false;
    int m_maxLines = 1;
    bool m_upper = false;
    Qt::Alignment m_alignment = Qt::AlignLeading | Qt::AlignVCenter;
};

// A circular progress spinner.
class KitSpinner final : public QWidget
{
    Q_OBJECT
public:
    KitSpinner(double diameter, double stroke, QColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_diameter;
    double m_stroke;
    QColor m_color;
    QTimer m_timer;
    int m_angle = 0;
};

// A rounded button with a centred label: filled, outlined or both.
class KitButton final : public PressInk
{
    Q_OBJECT
public:
    struct Look
    {
        QColor fill = Qt::transparent;
        QColor text = Qt::white;
        QColor outline = Qt::transparent; // transparent: no outline
        double radius = 12;
        double minHeight = 52;
        double fontPx = 16;
        int weight = QFont::DemiBold;
        double paddingH = 8;
        // The look without an action; none: the toolkit's faint fill and text.
        std::optional<QColor> disabledFill;
        std::optional<QColor> disabledText;
        double paddingV = 8;
    };

    KitButton(QString label, Look look, std::function<void()> onTap, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setAction(std::function<void()> onTap);
    bool isActionEnabled() const { return hasOnTap(); }
    const Look &look() const { return m_look; }
    void setLook(const Look &look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    Look m_look;
};

// An icon with the press tint in a circle (or the given radius) and no ripple.
class KitIconButton final : public PressInk
{
    Q_OBJECT
public:
    KitIconButton(KitIcon icon,
                  double iconSize,
                  QColor color,
                  std::function<void()> onTap,
                  QWidget *parent = nullptr);
    void setColor(const QColor &color);
    void setBoxSize(int size);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitIcon m_icon;
    double m_iconSize;
    QColor m_color;
    int m_box = 40;
};

// A plain box painted in one colour (optionally rounded); holds a layout like any widget.
class KitBox final : public QWidget
{
    Q_OBJECT
public:
    explicit KitBox(QColor color, double radius = 0, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    double m_radius;
};

// A horizontal 1 px line.
QWidget *kitDivider(const QColor &color, QWidget *parent = nullptr);
// A vertical 1 px line.
QWidget *kitVerticalDivider(const QColor &color, QWidget *parent = nullptr);

} // namespace tovu
