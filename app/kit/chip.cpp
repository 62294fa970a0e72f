/*
 * Measures and paints a selectable tile whose label wraps at spaces, with an optional subtitle
 * line below it. labelLines does the wrapping for both heightForWidth and paintEvent, and both
 * take the text width the same way, so the height given to the layout fits the lines that are
 * drawn. The fonts and padding are likewise shared by measuring and painting; changing them on one
 * side alone would cut or misplace the text.
 */
#include "chip.h"

#include "text_direction.h"
#include "theme.h"

#include <QPainter>

#include <cmath>

namespace tovu {

namespace {

constexpr QRgb KeyGrey = 0xFF787880;
constexpr QRgb ChipSubtitle = 0xFFEBEBF5;
constexpr double ChipPadH = 14;
constexpr double ChipPadV = 8;
constexpr double ChipMinW = 96;
constexpr double ChipMinH = 52;
constexpr double ChipLabelPx = 16;
constexpr double ChipSubtitlePx = 14;

} // namespace

// ---- Chip

Chip::Chip(QString label,
           std::optional<QString> subtitle,
           bool selected,
           std::function<void()> onTap,
           QWidget *parent)
    : PressInk(parent)
    , m_label(std::move(label))
    , m_subtitle(std::move(subtitle))
{
    setBorderRadius(10);
    setSelected(selected);
    setOnTap(std::move(onTap));
    setAccessibleName(m_subtitle ? m_label + QLatin1Char('\n') + *m_subtitle : m_label);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The size hints are measured in kitFont, so this callback asks for a new layout pass as well
    // as a repaint.
    watchKitScope(this, [this] {
        updateGeometry();
        update();
    });
}

// Greedy wrap: a word joins the line while the result still fits. A single word wider than
// `textWidth` keeps a line to itself, and paintEvent elides it. Runs of spaces collapse to one.
QStringList Chip::labelLines(int textWidth) const
{
    const QFontMetricsF fm(kitFont(this, ChipLabelPx, QFont::DemiBold));
    QStringList lines;
    QString line;
    for (const QString &word : m_label.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > textWidth) {
            lines.append(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    // An empty label still gives one empty line, so the height counts at least one label row.
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

QSize Chip::sizeHint() const
{
    const QFontMetricsF label(kitFont(this, ChipLabelPx, QFont::DemiBold));
    double w = label.horizontalAdvance(m_label);
    if (m_subtitle)
        w = std::max(w,
                     QFontMetricsF(kitFont(this, ChipSubtitlePx)).horizontalAdvance(*m_subtitle));
    // A label 100 px wide gives 100 + 28 + 2 = 130; heightForWidth(130) then wraps at 102, so the
    // label stays on one line unless it contains a line break of its own.
    const int width = int(std::ceil(std::max(ChipMinW, w + 2 * ChipPadH + 2)));
    return QSize(width, heightForWidth(width));
}

QSize Chip::minimumSizeHint() const
{
    return QSize(int(ChipMinW), int(ChipMinH));
}

int Chip::heightForWidth(int width) const
{
    const int textWidth = std::max(1, int(width - 2 * ChipPadH));
    const QFontMetricsF label(kitFont(this, ChipLabelPx, QFont::DemiBold));
    double h = labelLines(textWidth).size() * label.height();
    if (m_subtitle)
        h += QFontMetricsF(kitFont(this, ChipSubtitlePx)).height();
    // Two label lines of 20 px and a 17 px subtitle give 57 + 16 = 73; one 20 px line alone gives
    // 36 and is raised to 52.
    return int(std::ceil(std::max(ChipMinH, h + 2 * ChipPadV)));
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isSelected() ? rgba(palette::ActionBlue) : withOpacity(rgba(KeyGrey), 0.24));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    paintTint(p);

    const QFont labelFont = kitFont(this, ChipLabelPx, QFont::DemiBold);
    const QFont subFont = kitFont(this, ChipSubtitlePx);
    const QFontMetricsF lm(labelFont);
    const QFontMetricsF sm(subFont);
    const int textWidth = std::max(1, int(width() - 2 * ChipPadH));
    const QStringList lines = labelLines(textWidth);
    const double blockH = lines.size() * lm.height() + (m_subtitle ? sm.height() : 0.0);
    double y = (height() - blockH) / 2;
    p.setFont(labelFont);
    p.setPen(rgba(palette::White));
    for (const QString &line : lines) {
        const QString shown = elideText(QFontMetricsF(lm), line, textWidth, layoutDirection());
        p.drawText(QRectF(ChipPadH, y, textWidth, lm.height()), Qt::AlignCenter, shown);
        y += lm.height();
    }
    if (m_subtitle) {
        p.setFont(subFont);
        p.setPen(isSelected() ? rgba(palette::White) : withOpacity(rgba(ChipSubtitle), 0.62));
        p.drawText(QRectF(ChipPadH, y, textWidth, sm.height()),
                   Qt::AlignCenter,
                   elideText(QFontMetricsF(sm), *m_subtitle, textWidth, layoutDirection()));
    }
}

} // namespace tovu
