/*
 * Provides a pressable surface, the icon-and-caption button built on it, and a row that scrolls
 * sideways with faded edges. PressInk tracks whether it has a tap callback: without one it is
 * inert, and presses pass on to its parent. BarButton installs a tap that plays the click sound
 * and then runs its own callback, and paints icon, caption and badge itself. Its slot width
 * decides the caption's font size, and both decide the line breaks. EdgeFadeScroll keeps an offset
 * from its starting edge, converts it to the scroll bar's value and derives the fades from it.
 */
#include "kit_bar_button.h"

#include "text_direction.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovu {

// --- PressInk -----------------------------------------------------------------------------------

PressInk::PressInk(QWidget *parent)
    : QAbstractButton(parent)
{
    // Focus comes by the Tab key but not by a tap, so pressing a button does not take the focus
    // from the field being edited.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, false);
    connect(this, &QAbstractButton::pressed, this, [this] {
        update();
        emit pressedChanged(true);
    });
    connect(this, &QAbstractButton::released, this, [this] {
        update();
        emit pressedChanged(false);
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (auto tap = m_onTap) // the tap may replace the callback
            tap();
    });
}

void PressInk::setOnTap(std::function<void()> onTap)
{
    const bool had = bool(m_onTap);
    m_onTap = std::move(onTap);
    if (!m_onTap && isDown()) {
        // A button that becomes inert while held does not stay tinted.
        setDown(false);
        // setDown() changes the state without emitting released, so listeners are told here.
        emit pressedChanged(false);
    }
    // Only turning on or off changes the look; a new callback alone paints nothing.
    if (had != bool(m_onTap))
        update();
}

void PressInk::setBorderRadius(double radius)
{
    m_radius = radius;
    update();
}

void PressInk::setCanRequestFocus(bool can)
{
    setFocusPolicy(can ? Qt::TabFocus : Qt::NoFocus);
}

void PressInk::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void PressInk::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

// The old content is deleted later, which allows a replacement from inside one of its own events.
// The layout is made with the first call and kept; until then the size hints use their fixed
// fallbacks.
void PressInk::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (!layout()) {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    if (content) {
        // Presses on the content fall through to the button beneath it.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(content);
    }
}

QSize PressInk::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(24, 24);
}

QSize PressInk::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

// Paints the fill first and the tint over it, in the same shape. A button both held and selected
// gets one layer of tint, not two.
void PressInk::paintTint(QPainter &p) const
{
    auto fillShape = [&](const QColor &c) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        if (m_radius > 0)
            p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        else
            p.drawRect(rect());
        p.restore();
    };
    if (m_fill.alpha() > 0)
        fillShape(m_fill);
    if (isDown() || m_selected)
        fillShape(rgba(palette::PressTint));
}

void PressInk::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTint(p);
}

void PressInk::mousePressEvent(QMouseEvent *event)
{
    // An ignored press goes on to the parent widget, so an inert button does not swallow it.
    if (!m_onTap) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void PressInk::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click at once on the key press. Space is left to QAbstractButton, which
    // holds the button down until the key is released; on an inert button it is ignored instead.
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    if (!m_onTap && event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// --- BarButton ----------------------------------------------------------------------------------

namespace {

constexpr double CaptionPx = 12.0;
constexpr double CaptionMinPx = 10.0;
constexpr double CaptionLineHeight = 1.1;
constexpr double CaptionSpacing = 0.2;
constexpr double IconArea = 30.0;
constexpr double IconSize = 28.0;

bool wideWindow(const QWidget *w)
{
    return kitWindowSize(w).width() >= 480;
}

} // namespace

BarButton::BarButton(KitIcon icon, QString label, Options options, QWidget *parent)
    : PressInk(parent)
    , m_icon(std::move(icon))
    , m_label(std::move(label))
    , m_options(std::move(options))
{
    setCanRequestFocus(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setSelected(m_options.selected);
    setAccessibleName(m_label);
    refresh();
    watchKitScope(this, [this] {
        updateGeometry();
        update();
    });
}

// Passes on whether there is a callback, not the callback itself: the installed tap looks up
// m_options.onPressed when it runs. That is why setOnPressed can swap one callback for another
// without coming here.
void BarButton::refresh()
{
    if (m_options.onPressed) {
        setOnTap([this] {
            if (kitHooks().clickSound)
                kitHooks().clickSound();
            // The copy keeps the callback alive if it replaces itself through setOnPressed while
            // it runs.
            if (auto onPressed = m_options.onPressed)
                onPressed();
        });
    } else {
        setOnTap(nullptr);
    }
    updateGeometry();
    update();
}

void BarButton::setIcon(KitIcon icon)
{
    m_icon = std::move(icon);
    update();
}

void BarButton::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    // A longer word can shrink the caption font, and sizeHint() takes its height from that font.
    updateGeometry();
    update();
}

void BarButton::setOnPressed(std::function<void()> onPressed)
{
    const bool had = bool(m_options.onPressed);
    m_options.onPressed = std::move(onPressed);
    // The tap reads the callback when it comes: only turning on or off changes the button.
    if (had != bool(m_options.onPressed))
        refresh();
}

void BarButton::setBadge(std::optional<int> badge)
{
    if (m_options.badge == badge)
        return;
    m_options.badge = badge;
    // The badge is painted over the icon and takes no room of its own, so a repaint is enough.
    update();
}

void BarButton::setLight(bool light)
{
    m_options.light = light;
    update();
}

void BarButton::setColor(std::optional<QColor> color)
{
    m_options.color = color;
    update();
}

// The width that captions are fitted to, without the side margins. It grows with the text scale:
// 88 px at a scale of 1.25 becomes 110 px. A width given in the options is scaled in the same way.
double BarButton::slotWidth() const
{
    const double scale = TextScale::of(this)->factor();
    if (m_options.width)
        return *m_options.width * scale;
    return (wideWindow(this) ? 92.0 : 88.0) * scale;
}

double BarButton::sideMargin() const
{
    return wideWindow(this) ? 8.0 : 4.0;
}

QFont BarButton::captionFont() const
{
    return kitFont(this, captionFontSize(), QFont::DemiBold, CaptionSpacing);
}

namespace {

// Captions measured once per label, font and slot: every bar of every screen asks for the same
// few while it is laid out and painted.
QHash<QString, double> &captionSizes()
{
    static QHash<QString, double> sizes;
    return sizes;
}

QHash<QString, QStringList> &captionBreaks()
{
    static QHash<QString, QStringList> breaks;
    return breaks;
}

// The zero characters keep the parts from running into each other. The direction matters for the
// line breaks; the font size does not depend on it, so captionFontSize() passes a fixed one.
QString captionKey(const QString &label, const QFont &font, double slot, Qt::LayoutDirection d)
{
    return label + QChar(0) + font.key() + QChar(0) + QString::number(slot) + QChar(0)
           + QChar(d == Qt::RightToLeft ? u'r' : u'l');
}

} // namespace

double BarButton::captionFontSize() const
{
    // Measured with the full-size font, since captionFont() calls this method for its size and
    // would recurse.
    const QFont base = kitFont(this, CaptionPx, QFont::DemiBold, CaptionSpacing);
    const double available = slotWidth();
    const QString key = captionKey(m_label, base, available, Qt::LeftToRight);
    if (const auto it = captionSizes().constFind(key); it != captionSizes().constEnd())
        return it.value();
    // The widest word decides: it must fit the slot on one line, at no less than 10 px.
    const QFontMetricsF fm(base);
    const QStringList words
        = m_label.toUpper().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    double widest = 0;
    for (const QString &w : words)
        widest = std::max(widest, fm.horizontalAdvance(w));
    // With a slot of 88 px and a widest word of 96 px the size becomes 12 × 88 / 96 × 0.95 = 10.45
    // px; the 0.95 leaves a little slack. A word of 110 px would give 9.12 and is held at 10.
    double size = CaptionPx;
    if (widest > available && widest > 0)
        size = std::max(CaptionMinPx, CaptionPx * available / widest * 0.95);
    captionSizes().insert(key, size);
    return size;
}

// Returns at most two lines, in the capitals that captionFontSize() measured. The first line
// breaks between words where the slot ends.
QStringList BarButton::captionLines() const
{
    const QFont font = captionFont();
    const QString key = captionKey(m_label, font, slotWidth(), layoutDirection());
    if (const auto it = captionBreaks().constFind(key); it != captionBreaks().constEnd())
        return it.value();
    const QString text = m_label.toUpper();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    QStringList lines;
    const double width = slotWidth();
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is filled when its width is set; its text length is not known before that.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes the rest, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).trimmed();
            const QFontMetricsF fm(captionFont());
            lines << elideText(QFontMetricsF(fm), rest, width, layoutDirection());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    captionBreaks().insert(key, lines);
    return lines;
}

// An own colour counts only while the button has a callback, so a disabled button looks disabled
// whatever its colour.
QColor BarButton::iconColor() const
{
    if (m_options.onPressed) {
        if (m_options.color)
            return *m_options.color;
        return m_options.light ? rgba(palette::OfficeText) : rgba(palette::White);
    }
    return m_options.light ? rgba(palette::OfficeSecondary) : rgba(palette::TillDisabled);
}

// On a light bar without an own colour the caption is the same whether the button is enabled or
// not; there the icon shows the difference.
QColor BarButton::captionColor() const
{
    if (m_options.onPressed) {
        if (m_options.color)
            return *m_options.color;
        return m_options.light ? rgba(palette::OfficeSecondary) : rgba(palette::TillSecondary);
    }
    return m_options.light ? rgba(palette::OfficeSecondary) : rgba(palette::TillDisabled);
}

// Zero and negative counts give no badge, just like a missing one.
QString BarButton::badgeText() const
{
    return m_options.badge && *m_options.badge > 0 ? QString::number(*m_options.badge) : QString();
}

// Reserves two caption lines whatever the label needs, so a short label does not make a lower
// button. At scale 1 and 12 px a line is 13.2 px, the sum is 61.4 and the minimum of 64 applies;
// at scale 1.25 a line is 16.5 px and the height is 68.
QSize BarButton::sizeHint() const
{
    const double scale = TextScale::of(this)->factor();
    const double lineH = captionFontSize() * scale * CaptionLineHeight;
    const double h = 2 + IconArea + 1 + 2 * lineH + 2;
    return QSize(int(std::ceil(slotWidth() + 2 * sideMargin())), int(std::ceil(std::max(h, 64.0))));
}

QSize BarButton::minimumSizeHint() const
{
    const QSize s = sizeHint();
    return QSize(s.width(), int(2 + IconArea + 1 + 16));
}

void BarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTint(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const double scale = TextScale::of(this)->factor();
    const double slot = slotWidth();
    const QStringList lines = captionLines();
    const QFont font = captionFont();
    const double lineH = captionFontSize() * scale * CaptionLineHeight;
    const double contentH = IconArea + 1 + lines.size() * lineH;
    // Centres the icon and the lines actually present: at a height of 64 one line of 13.2 px makes
    // the content 44.2 px high and puts the top at 9.9. In a button too low for its content the
    // icon stays 2 px from the top and the caption runs over the bottom.
    const double top = std::max(2.0, (height() - contentH) / 2.0);
    const double slotLeft = (width() - slot) / 2.0;

    const QRectF iconArea(slotLeft, top, slot, IconArea);
    m_icon.paint(p, iconArea, IconSize, iconColor(), isRightToLeft());

    p.setFont(font);
    p.setPen(captionColor());
    const QFontMetricsF fm(font);
    double y = top + IconArea + 1;
    for (const QString &line : lines) {
        const QRectF box(slotLeft, y, slot, lineH);
        // Centres the font's ascent and descent in the line box, which may be lower than the
        // font's own height.
        const double baseline
            = box.top() + (lineH - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
        const double w = fm.horizontalAdvance(line);
        p.drawText(QPointF(box.left() + (slot - w) / 2.0, baseline), line);
        y += lineH;
    }

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const QFont bf = kitFont(this, 10, QFont::Bold);
        const QFontMetricsF bfm(bf);
        const QRectF icon(iconArea.center().x() - IconSize / 2,
                          iconArea.center().y() - IconSize / 2,
                          IconSize,
                          IconSize);
        const double bw = std::max(16.0, bfm.horizontalAdvance(badge) + 8);
        const double bh = bfm.height() + 2;
        // The right edge stays 6 px beyond the icon, so a longer number grows to the left, over
        // the icon.
        const QRectF box(icon.right() + 6 - bw, icon.top() - 4, bw, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::AccentBlue));
        p.drawRoundedRect(box, 8, 8);
        p.setFont(bf);
        p.setPen(rgba(palette::White));
        p.drawText(box, Qt::AlignCenter, badge);
    }
}

// --- EdgeFadeScroll -----------------------------------------------------------------------------

namespace {

// A strip laid over one end of the row, solid at the outer edge and clear towards the middle.
// Mouse events pass through it to the items below.
class FadeStrip final : public QWidget
{
public:
    FadeStrip(QWidget *parent, bool left)
        : QWidget(parent)
        , m_left(left)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(m_left ? QPointF(0, 0) : QPointF(width(), 0),
                          m_left ? QPointF(width(), 0) : QPointF(0, 0));
        QColor clear = color;
        clear.setAlpha(0);
        g.setColorAt(0, color);
        g.setColorAt(1, clear);
        p.fillRect(rect(), g);
    }

private:
    bool m_left;
};

constexpr int FadeWidth = 18;

} // namespace

EdgeFadeScroll::EdgeFadeScroll(const QList<QWidget *> &items,
                               QColor fadeColor,
                               bool reverse,
                               QWidget *parent)
    : QWidget(parent)
    , m_fadeColor(fadeColor)
    , m_reverse(reverse)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area leaves the row's size alone; fitRow() sets it.
    m_area->setWidgetResizable(false);
    m_area->setAlignment((reverse ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    m_area->setAutoFillBackground(false);
    m_area->viewport()->setAutoFillBackground(false);
    m_area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    m_area->setWidget(m_row);
    m_row->setAutoFillBackground(false); // the scroll area turns it on
    // The row is watched for layout requests and the viewport for the wheel; eventFilter() tells
    // them apart.
    m_row->installEventFilter(this);
    m_area->viewport()->installEventFilter(this);
    QScroller::grabGesture(m_area->viewport(), QScroller::TouchGesture);

    m_leftStrip = new FadeStrip(this, true);
    m_rightStrip = new FadeStrip(this, false);
    static_cast<FadeStrip *>(m_leftStrip)->color = fadeColor;
    static_cast<FadeStrip *>(m_rightStrip)->color = fadeColor;
    m_leftStrip->hide();
    m_rightStrip->hide();

    QScrollBar *bar = m_area->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        // While setOffset() moves the bar, its whole-pixel value must not be read back over the
        // exact offset. Other moves, by touch or wheel, are taken over here.
        if (!m_applying) {
            const double v = m_area->horizontalScrollBar()->value();
            m_offset = m_reverse ? maxOffset() - v : v;
        }
        recomputeFades();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        // A new range keeps the distance from the starting edge. In a reversed row at offset 0, a
        // maximum growing from 0 to 200 moves the bar to 200, so the right end stays in view.
        setOffset(m_offset);
        recomputeFades();
    });
    setItems(items);
    // After the first frame the sizes are known.
    QTimer::singleShot(0, this, [this] {
        m_laidOut = true;
        fitRow();
        recomputeFades();
    });
}

// Takes ownership of the widgets and schedules the previous ones for deletion. A widget still in
// the row must therefore not be passed in again.
void EdgeFadeScroll::setItems(const QList<QWidget *> &items)
{
    while (QLayoutItem *item = m_rowLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        // takeAt() hands over the layout item, which is separate from the widget it holds.
        delete item;
    }
    for (QWidget *w : items)
        m_rowLayout->addWidget(w);
    fitRow();
    updateGeometry();
}

QList<QWidget *> EdgeFadeScroll::items() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_rowLayout->count(); ++i)
        if (QWidget *w = m_rowLayout->itemAt(i)->widget())
            out << w;
    return out;
}

double EdgeFadeScroll::maxOffset() const
{
    return m_area->horizontalScrollBar()->maximum();
}

double EdgeFadeScroll::offset() const
{
    return std::clamp(m_offset, 0.0, maxOffset());
}

// The offset counts from the left edge, or from the right one when reversed: with a maximum of
// 300, a reversed offset of 40 sets the bar to 260. Values outside the range are clamped.
void EdgeFadeScroll::setOffset(double offsetFromOrigin)
{
    const double m = maxOffset();
    m_offset = std::clamp(offsetFromOrigin, 0.0, m);
    m_applying = true;
    const double v = m_reverse ? m - m_offset : m_offset;
    m_area->horizontalScrollBar()->setValue(int(std::lround(v)));
    m_applying = false;
    recomputeFades();
}

QSize EdgeFadeScroll::sizeHint() const
{
    return m_row->sizeHint();
}

// No minimum width, so a bar can squeeze the row below the width of its items and let it scroll.
QSize EdgeFadeScroll::minimumSizeHint() const
{
    return QSize(0, m_row->minimumSizeHint().height());
}

void EdgeFadeScroll::resizeEvent(QResizeEvent *)
{
    // Comes first, because fitRow() reads the viewport's height.
    m_area->setGeometry(rect());
    fitRow();
    placeFades();
    recomputeFades();
}

bool EdgeFadeScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_row && event->type() == QEvent::LayoutRequest) {
        // The filter sees the request before the row does. Waiting for the next pass of the event
        // loop lets the row's layout deal with it, so that fitRow() reads the new hint.
        QTimer::singleShot(0, this, [this] {
            fitRow();
            updateGeometry();
        });
    } else if (watched == m_area->viewport() && event->type() == QEvent::Wheel) {
        // A vertical wheel moves the row sideways.
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint d = wheel->angleDelta();
        // The stronger axis wins. A wheel step of -120 moves the bar forward by 60 px. Returning
        // true keeps the scroll area from handling the same event again.
        const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        QScrollBar *bar = m_area->horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Gives the row its full hinted width, even beyond the viewport, which creates the scroll range. A
// narrower row is not stretched; the area's alignment places it.
void EdgeFadeScroll::fitRow()
{
    const QSize hint = m_row->sizeHint();
    const int h = std::max(1, m_area->viewport()->height());
    m_row->resize(std::max(hint.width(), 0), h);
}

void EdgeFadeScroll::placeFades()
{
    m_leftStrip->setGeometry(0, 0, FadeWidth, height());
    m_rightStrip->setGeometry(width() - FadeWidth, 0, FadeWidth, height());
    m_leftStrip->raise();
    m_rightStrip->raise();
}

// Shows a fade on each side where more than 1 px of the row is out of view. At offset 0 of 300
// that is the right side, or the left one when reversed; with a maximum of 0 neither shows. The
// signal goes out only when a side changes.
void EdgeFadeScroll::recomputeFades()
{
    if (!m_laidOut)
        return;
    const double p = offset();
    const double m = maxOffset();
    const bool before = p > 1;
    const bool after = p < m - 1;
    const bool left = m_reverse ? after : before;
    const bool right = m_reverse ? before : after;
    if (left == m_leftFade && right == m_rightFade)
        return;
    m_leftFade = left;
    m_rightFade = right;
    placeFades();
    m_leftStrip->setVisible(left);
    m_rightStrip->setVisible(right);
    emit fadesChanged();
}

} // namespace tovu
