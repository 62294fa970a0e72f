/*
 * Paints the kit's text, spinner, buttons, boxes and dividers directly with QPainter, taking sizes
 * from stored look values and the kit font. Setters store a value, then ask for a repaint, and
 * also for a new layout where the value affects size. For text, measuring and painting go through
 * the same line breaking and line height, so the height reported to a layout matches what is drawn
 * at that width. Buttons leave presses to their PressInk base, and the label button derives its
 * disabled look from having no tap action.
 */
#include "kit_widgets.h"

#include "text_direction.h"
#include "theme.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tovu {

// --- KitText ------------------------------------------------------------------------------------

KitText::KitText(QString text, double px, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_px(px)
    , m_color(std::move(color))
{
    // Presses fall through to the widget underneath, so a text placed on a button doesn't swallow
    // its taps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    watchKitScope(this, [this] { changed(); });
}

void KitText::changed()
{
    // Cached measures are keyed only by font and width, so a change of text, case, wrap or line
    // limit must clear them here. This comes before updateGeometry(), which makes layouts ask for
    // sizes again.
    m_measures = Measures{};
    updateGeometry();
    update();
}

void KitText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    changed();
}

void KitText::setColor(const QColor &color)
{
    // Colour doesn't affect size, so the measures stay valid and a repaint is enough.
    m_color = color;
    update();
}

void KitText::setPixelSize(double px)
{
    m_px = px;
    changed();
}

void KitText::setWeight(int weight)
{
    m_weight = weight;
    changed();
}

void KitText::setLetterSpacing(double spacing)
{
    m_spacing = spacing;
    changed();
}

void KitText::setLineHeight(double factor)
{
    m_lineHeight = factor;
    changed();
}

void KitText::setWrap(bool wrap)
{
    m_wrap = wrap;
    // The default limit of one line would keep linesFor() on its single-line path, so turning wrap
    // on lifts it. A limit such as 3 set earlier is kept; to wrap with a limit of 1 has no effect,
    // even if set afterwards.
    if (wrap && m_maxLines == 1)
        m_maxLines = 0;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    changed();
}

void KitText::setMaxLines(int lines)
{
    // Negative limits become 0, which means no limit.
    m_maxLines = std::max(0, lines);
    changed();
}

void KitText::setUpperCase(bool upper)
{
    m_upper = upper;
    changed();
}

void KitText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QFont KitText::textFont() const
{
    return kitFont(this, m_px, m_weight, m_spacing);
}

QString KitText::shown() const
{
    return m_upper ? m_text.toUpper() : m_text;
}

// Height of one line, used for both measuring and painting. With a factor it ignores the font's
// own metrics: 16 px at text scale 1.25 and factor 1.5 gives 30.
double KitText::lineBox() const
{
    if (m_lineHeight > 0)
        return m_px * TextScale::of(this)->factor() * m_lineHeight;
    return QFontMetricsF(textFont()).height();
}

// Splits the shown text into paragraphs at newlines and lets QTextLayout break each one at the
// given width. Without wrap, or with a limit of 1, newlines become spaces and a single elided line
// is returned.
QStringList KitText::linesFor(double width) const
{
    const QString text = shown();
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    if (!m_wrap || m_maxLines == 1) {
        QString one = text;
        one.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return {elideText(fm, one, width, layoutDirection())};
    }
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (int pi = 0; pi < paragraphs.size(); ++pi) {
        const QString &para = paragraphs.at(pi);
        QTextLayout layout(para, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            any = true;
            // The line has no text length until its width is set, so this must come before
            // textLength() is read below.
            line.setLineWidth(width);
            // The last permitted line takes all the text that is left, later paragraphs included,
            // so the ellipsis stands for everything cut off. With a limit of 2, "a\nb\nc" gives
            // "a" and then "b c", elided if too wide.
            if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
                QString rest = para.mid(line.textStart());
                for (int k = pi + 1; k < paragraphs.size(); ++k)
                    rest += QLatin1Char(' ') + paragraphs.at(k);
                rest = rest.trimmed();
                lines << elideText(fm, rest, width, layoutDirection());
                layout.endLayout();
                return lines;
            }
            QString piece = para.mid(line.textStart(), line.textLength());
            // The space at a break belongs to the line before it; left in, it would count in the
            // painted width and shift centred or trailing text.
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
        // A paragraph that produced no line still adds an empty one, so blank lines keep their
        // height.
        if (!any)
            lines << QString();
    }
    return lines;
}

QSize KitText::sizeHint() const
{
    const QFont font = textFont();
    // The font is computed anew on each call, so a font that changed without passing through
    // changed() also discards the old measures.
    if (m_measures.font != font)
        m_measures = Measures{font};
    if (m_measures.hintWidth < 0) {
        QString one = shown();
        one.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Rounding up plus one spare pixel keeps the text from being elided or wrapped at its own
        // hint width: 50.2 becomes 52.
        m_measures.hintWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(one))) + 1;
    }
    const int w = m_measures.hintWidth;
    if (m_wrap)
        return QSize(w, heightForWidth(w));
    return QSize(w, int(std::ceil(lineBox())));
}

QSize KitText::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the text as far as it needs; the text is then elided or
    // wrapped.
    return QSize(0, int(std::ceil(lineBox())));
}

int KitText::heightForWidth(int width) const
{
    if (!m_wrap)
        return int(std::ceil(lineBox()));
    const QFont font = textFont();
    if (m_measures.font != font)
        m_measures = Measures{font};
    const int w = std::max(1, width);
    // Only the last width is remembered, and -1 forces the first calculation since w is at least
    // 1. The line count is cached rather than the height, so lineBox() is applied fresh each time.
    if (m_measures.hfwWidth != w) {
        m_measures.hfwLines = linesFor(w).size();
        m_measures.hfwWidth = w;
    }
    return int(std::ceil(m_measures.hfwLines * lineBox()));
}

void KitText::changeEvent(QEvent *event)
{
    // Right to left may wrap the same text onto other lines.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_measures = Measures{};
    QWidget::changeEvent(event);
}

void KitText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = textFont();
    p.setFont(font);
    p.setPen(m_color);
    const QFontMetricsF fm(font);
    const QStringList lines = linesFor(width());
    const double box = lineBox();
    const double total = lines.size() * box;
    double y = 0;
    // With neither flag the text starts at the top. Centred text taller than the widget gets a
    // negative y and overflows equally above and below.
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2.0;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - total;
    // Turns leading and trailing into real left and right, so leading text sits on the right in a
    // right-to-left layout.
    const Qt::Alignment h
        = QStyle::visualAlignment(layoutDirection(), m_alignment & Qt::AlignHorizontal_Mask);
    for (const QString &line : lines) {
        const double w = fm.horizontalAdvance(line);
        double x = 0;
        if (h & Qt::AlignHCenter)
            x = (width() - w) / 2.0;
        else if (h & Qt::AlignRight)
            x = width() - w;
        // Centres the glyphs in the line box: for a box of 30, ascent 15 and descent 5, the
        // baseline is 5 + 15 = 20 below y.
        const double baseline = y + (box - (fm.ascent() + fm.descent())) / 2.0 + fm.ascent();
        p.drawText(QPointF(x, baseline), line);
        y += box;
    }
}

// --- KitSpinner ---------------------------------------------------------------------------------

KitSpinner::KitSpinner(double diameter, double stroke, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_stroke(stroke)
    , m_color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Six degrees every 16 ms makes a full turn in 60 ticks, about 0.96 s.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

QSize KitSpinner::sizeHint() const
{
    const int d = int(std::ceil(m_diameter));
    return QSize(d, d);
}

// Draws a 270 degree arc. Qt counts angles counter-clockwise in sixteenths of a degree, so the
// negated start angle makes it turn clockwise.
void KitSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const double inset = m_stroke / 2.0;
    // The pen is centred on its path, so the circle shrinks by one stroke to stay inside: a 24 px
    // widget with stroke 3 gets a 21 px circle inset by 1.5.
    const double d = std::min(width(), height()) - m_stroke;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    Q_UNUSED(inset)
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void KitSpinner::showEvent(QShowEvent *)
{
    // Ticks run only while the spinner is shown; the angle is kept, so it resumes where it
    // stopped.
    m_timer.start();
}

void KitSpinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

// --- KitButton ----------------------------------------------------------------------------------

KitButton::KitButton(QString label, Look look, std::function<void()> onTap, QWidget *parent)
    : PressInk(parent)
    , m_label(std::move(label))
    , m_look(std::move(look))
{
    // The base gets the same radius as the painted shape, here and in setLook(), so the two stay
    // in step.
    setBorderRadius(m_look.radius);
    setOnTap(std::move(onTap));
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Both size hints depend on the kit font, so a scope change needs a new layout as well as a
    // repaint.
    watchKitScope(this, [this] {
        updateGeometry();
        update();
    });
}

void KitButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void KitButton::setAction(std::function<void()> onTap)
{
    setOnTap(std::move(onTap));
}

void KitButton::setLook(const Look &look)
{
    m_look = look;
    setBorderRadius(look.radius);
    updateGeometry();
    update();
}

QSize KitButton::sizeHint() const
{
    const QFontMetricsF fm(kitFont(this, m_look.fontPx, m_look.weight));
    // The extra 16 px is room beyond the padding: an 80 px label with paddingH 8 asks for 112. The
    // height is at least minHeight and grows with a larger font.
    const int w = int(std::ceil(fm.horizontalAdvance(m_label) + 2 * m_look.paddingH + 16));
    const int h = int(std::ceil(std::max(m_look.minHeight, fm.height() + 2 * m_look.paddingV)));
    return QSize(w, h);
}

QSize KitButton::minimumSizeHint() const
{
    // Narrower than the label on purpose; paintEvent() elides what doesn't fit.
    return QSize(int(2 * m_look.paddingH + 24), sizeHint().height());
}

void KitButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = hasOnTap();
    QColor fill = m_look.fill;
    QColor text = m_look.text;
    QColor outline = m_look.outline;
    if (!enabled) {
        // The disabled look of the toolkit: a faint fill and faint text.
        const QColor on = rgba(palette::OfficeText);
        // A transparent fill or outline stays transparent when disabled, so an outlined button
        // doesn't gain a background.
        if (fill.alpha() > 0)
            fill = m_look.disabledFill.value_or(withOpacity(on, 0.12));
        if (outline.alpha() > 0)
            outline = withOpacity(on, 0.12);
        text = m_look.disabledText.value_or(withOpacity(on, 0.38));
    }
    // The half-pixel inset puts the 1 px outline on pixel centres and keeps it inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(outline.alpha() > 0 ? QPen(outline, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(r, m_look.radius, m_look.radius);
    // Painted after the fill, which would otherwise cover it, and before the label, which stays on
    // top.
    paintTint(p);
    const QFont font = kitFont(this, m_look.fontPx, m_look.weight);
    p.setFont(font);
    p.setPen(text);
    const QRectF inner = QRectF(rect()).adjusted(m_look.paddingH, 0, -m_look.paddingH, 0);
    const QString shown = elideText(QFontMetricsF(font), m_label, inner.width(), layoutDirection());
    p.drawText(inner, Qt::AlignCenter, shown);
}

// --- KitIconButton ------------------------------------------------------------------------------

KitIconButton::KitIconButton(
    KitIcon icon, double iconSize, QColor color, std::function<void()> onTap, QWidget *parent)
    : PressInk(parent)
    , m_icon(std::move(icon))
    , m_iconSize(iconSize)
    , m_color(std::move(color))
{
    setOnTap(std::move(onTap));
    // Half the default box of 40, which makes a circle; setBoxSize() keeps that ratio.
    setBorderRadius(20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KitIconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void KitIconButton::setBoxSize(int size)
{
    m_box = size;
    setBorderRadius(size / 2.0);
    updateGeometry();
}

QSize KitIconButton::sizeHint() const
{
    return QSize(m_box, m_box);
}

void KitIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTint(p);
    m_icon.paint(p, QRectF(rect()), m_iconSize, m_color, isRightToLeft());
}

// --- KitBox -------------------------------------------------------------------------------------

KitBox::KitBox(QColor color, double radius, QWidget *parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_radius(radius)
{}

void KitBox::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void KitBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    if (m_radius > 0)
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    else
        p.drawRect(rect());
}

// --- dividers -----------------------------------------------------------------------------------

namespace {

class Line final : public QWidget
{
public:
    Line(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

// Fixes the thickness at 1 px and lets the line expand along its length. With a null parent, the
// caller owns the widget until something adopts it.
QWidget *line(const QColor &color, bool vertical, QWidget *parent)
{
    auto *w = new Line(color, parent);
    if (vertical) {
        w->setFixedWidth(1);
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        w->setFixedHeight(1);
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    return w;
}

} // namespace

QWidget *kitDivider(const QColor &color, QWidget *parent)
{
    return line(color, false, parent);
}

QWidget *kitVerticalDivider(const QColor &color, QWidget *parent)
{
    return line(color, true, parent);
}

} // namespace tovu
