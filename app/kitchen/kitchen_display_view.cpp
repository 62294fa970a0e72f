/*
 * Paints the kitchen's order board and turns the cook's taps into actions on KdsState. KdsScreen
 * owns the state, builds the page and opens the state on its first show; after that changed()
 * picks the visible page and lays the board out anew, while ticked() refreshes clocks, counts and
 * header strips. KdsBoard is one custom-painted widget: layoutFor() makes boxes from cards,
 * painting uses cached pictures, and hitAt() finds what was pressed. Boxes refer to cards by
 * index, so a new card list needs relayout(). Layout runs left to right; painting and hit testing
 * mirror it for right-to-left languages.
 */
#include "kitchen_display_view.h"

#include "floor_toast.h"
#include "i18n.h"
#include "i18n/floor_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_routes.h"
#include "offline_store.h"
#include "sync_views.h"
#include "text_direction.h"
#include "tovu_toast.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovu {

namespace {

const QColor Ink(0x11, 0x11, 0x11);
const QColor Grey(0x5C, 0x5C, 0x5C);
const QColor Red(0xE0, 0x29, 0x2B);
const QColor Blue(0x2A, 0xA3, 0xDE);
const QColor DarkBlue(0x1F, 0x5F, 0x96);
const QColor Green(0x3F, 0xA3, 0x4D);
const QColor Body(0xF1, 0xF1, 0xF1);
const QColor Yellow(0xF6, 0xE8, 0x4C);
const QColor Amber(0xFF, 0xD6, 0x0A);
const QColor BarFill(0x1C, 0x1C, 0x1E);
const QColor ActiveTab(0xDC, 0xE0, 0x8A);
const QColor Highlight(0x00, 0x71, 0xE3);
const QColor Danger(0xFF, 0x45, 0x3A);

// Sizes in logical pixels, shared by layoutFor(), which reserves the room, and the paint methods,
// which fill it. A size changed on one side alone would make texts overlap or leave holes.
constexpr double Gap = 4;
constexpr double HeaderH = 72;
constexpr double LineH = 44;
constexpr double TwoLineH = 62;
constexpr double SubH = 24;
constexpr double GuestH = 22;
constexpr double Lead = 40;
constexpr double StripW = 7;
constexpr double BottomPad = 6;
constexpr double CloseSize = 32;
// How long an item must stay pressed, in milliseconds, before the press counts as a hold rather
// than a tap.
constexpr int HoldMs = 550;
// The cards' pictures kept beyond those of the last paint (a screenful is a few dozen).
constexpr qsizetype KeptPictures = 64;

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

QFont pixelFont(const QFont &base, double px, int weight = QFont::Normal, bool italic = false)
{
    // Rounds to whole pixels, so 12.5 becomes 13, and never goes below 1, because Qt rejects a
    // pixel size of zero or less.
    QFont f = base;
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

// ---- Icons of the kitchen display, on the 24-unit grid.

KitIcon tableIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        p.drawLine(QPointF(6, 9), QPointF(5, 20));
        p.drawLine(QPointF(18, 9), QPointF(19, 20));
        p.drawLine(QPointF(7, 14), QPointF(17, 14));
    });
}

KitIcon bagIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
        QPainterPath handle;
        handle.moveTo(8, 10);
        handle.lineTo(8, 6);
        handle.cubicTo(8, 2.5, 16, 2.5, 16, 6);
        handle.lineTo(16, 10);
        p.drawPath(handle);
    });
}

KitIcon deliveryIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawRect(QRectF(2, 6, 12, 10));
        QPainterPath cab;
        cab.moveTo(14, 9);
        cab.lineTo(18, 9);
        cab.lineTo(22, 13);
        cab.lineTo(22, 16);
        cab.lineTo(14, 16);
        p.drawPath(cab);
        p.drawEllipse(QPointF(6.5, 18), 2, 2);
        p.drawEllipse(QPointF(17.5, 18), 2, 2);
    });
}

KitIcon bellIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        QPainterPath dome;
        dome.moveTo(4, 17);
        dome.cubicTo(4, 9, 20, 9, 20, 17);
        p.drawPath(dome);
        p.drawLine(QPointF(2, 19), QPointF(22, 19));
        p.drawLine(QPointF(12, 8), QPointF(12, 10));
        p.drawLine(QPointF(10, 7), QPointF(14, 7));
    });
}

KitIcon timerIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
        p.drawLine(QPointF(9.5, 3), QPointF(14.5, 3));
        p.drawLine(QPointF(18, 7), QPointF(19.5, 5.5));
    });
}

KitIcon halfIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath half;
        half.moveTo(12, 4);
        // Angles run counterclockwise from three o'clock, so starting at 90 and sweeping 180 goes
        // from the top over the left side to the bottom: the left half is filled.
        half.arcTo(QRectF(4, 4, 16, 16), 90, 180);
        half.closeSubpath();
        p.drawPath(half);
    });
}

KitIcon bubbleIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath b;
        b.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        b.moveTo(7, 16);
        b.lineTo(7, 21);
        b.lineTo(12, 16);
        p.drawPath(b.simplified());
    });
}

KitIcon listIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        p.drawRoundedRect(QRectF(3, 4, 8, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 4, 8, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3, 13, 8, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 13, 8, 7), 1.5, 1.5);
    });
}

KitIcon dishIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        QPainterPath cover;
        cover.moveTo(3, 17);
        cover.cubicTo(3, 8, 21, 8, 21, 17);
        cover.closeSubpath();
        p.drawPath(cover);
        p.drawLine(QPointF(2, 20), QPointF(22, 20));
        p.drawEllipse(QPointF(12, 7), 1.2, 1.2);
    });
}

KitIcon undoIcon()
{
    return KitIcon(
        [](QPainter &p, const QColor &c) {
            icons::outline(p, c);
            QPainterPath arc;
            arc.moveTo(5, 10);
            arc.lineTo(15, 10);
            arc.cubicTo(22, 10, 22, 20, 15, 20);
            arc.lineTo(9, 20);
            p.drawPath(arc);
            p.drawLine(QPointF(5, 10), QPointF(9, 6));
            p.drawLine(QPointF(5, 10), QPointF(9, 14));
        },
        true);
}

// Digits in cells of one width, so a running clock does not shift (Qt 6.4 has no tabular figure
// feature to ask the font for).
double tabularWidth(const QFontMetricsF &fm, const QString &text, double cell)
{
    // With a 12 px cell and a 5 px colon "12:05" measures 4 × 12 + 5 = 53, and so does "11:11",
    // however narrow the font's digit 1 is.
    double w = 0;
    for (QChar ch : text)
        w += ch.isDigit() ? cell : fm.horizontalAdvance(ch);
    return w;
}

// The cell is as wide as the widest of the ten digits, so no digit spills into its neighbour.
double digitCell(const QFontMetricsF &fm)
{
    double cell = 0;
    for (char d = '0'; d <= '9'; ++d)
        cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(d)));
    return cell;
}

// Draws character by character on the cells of digitCell(). Of the alignment only the horizontal
// part is read: right, centre, and left for the rest; vertically the text is centred in the box
// whatever the flags say.
void drawTabular(QPainter &p, const QRectF &box, const QString &text, Qt::Alignment align)
{
    const QFontMetricsF fm(p.font());
    const double cell = digitCell(fm);
    const double w = tabularWidth(fm, text, cell);
    double x = (align & Qt::AlignRight)     ? box.right() - w
               : (align & Qt::AlignHCenter) ? box.center().x() - w / 2
                                            : box.left();
    // drawText() with a point expects the baseline, not the top. Shifting the centre down by half
    // the difference of ascent and descent puts the middle of the font's height on the middle of
    // the box.
    const double baseline = box.center().y() + (fm.ascent() - fm.descent()) / 2;
    for (QChar ch : text) {
        const double adv = ch.isDigit() ? cell : fm.horizontalAdvance(ch);
        // A digit narrower than its cell is centred in it: an 8 px digit in a 12 px cell starts 2
        // px in.
        const double inset = ch.isDigit() ? (cell - fm.horizontalAdvance(ch)) / 2 : 0;
        p.drawText(QPointF(x + inset, baseline), QString(ch));
        x += adv;
    }
}

// A rectangle mirrored inside `outer` for right-to-left layouts.
QRectF mirrored(const QRectF &r, const QRectF &outer, bool rtl)
{
    if (!rtl)
        return r;
    // Keeps the size and swaps the distances to the two sides: 10..30 inside 0..320 becomes
    // 290..310. Mirroring twice in the same outer rectangle gives back the first one.
    return QRectF(outer.left() + outer.right() - r.right(), r.top(), r.width(), r.height());
}

// Callers subtract fixed margins from a width that may be tiny, so a negative rest is raised to 0
// before the text is cut.
QString elided(const QFont &font, const QString &text, double width)
{
    return elideText(QFontMetricsF(font), text, std::max(0.0, width), Qt::LeftToRight);
}

// A small painted label: one line, cut with an ellipsis.
class ElidedText final : public QWidget
{
public:
    ElidedText(QColor color, double px, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_color(color)
        , m_px(px)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // A repaint is enough here: the size hint does not depend on the text, so the surrounding
    // layout has nothing to recompute.
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override { return QSize(120, int(QFontMetricsF(font()).height() + 4)); }
    // With a minimum width of 0 the layout may squeeze the label as far as its neighbours need;
    // the text is then cut while painting instead of widening the strip.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(pixelFont(font(), m_px, QFont::DemiBold));
        p.setPen(m_color);
        const Qt::Alignment align
            = Qt::AlignVCenter
              | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        p.drawText(rect(), int(align), elided(p.font(), m_text, width()));
    }

private:
    QString m_text;
    QColor m_color;
    double m_px;
};

// A station chip: a pill with the station's name.
class KdsChip final : public PressInk
{
public:
    KdsChip(QString label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr)
        : PressInk(parent)
        , m_label(std::move(label))
    {
        setObjectName(str("kdsChip"));
        setSelected(selected);
        setOnTap(std::move(onTap));
        setBorderRadius(16);
    }
    QString label() const { return m_label; }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(pixelFont(font(), 14, QFont::DemiBold));
        // Leaves 14 px on either side of the name, measured in the same 14 px font that
        // paintEvent() uses; the two must stay the same or names would touch the rim. The height
        // of 32 is twice the corner radius, which gives the round ends.
        return QSize(int(std::ceil(fm.horizontalAdvance(m_label) + 28)), 32);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isSelected();
        p.setPen(on ? Qt::NoPen : QPen(QColor(0x48, 0x48, 0x4A), 1));
        p.setBrush(on ? ActiveTab : QColor(0x2C, 0x2C, 0x2E));
        // The half-pixel inset puts the 1 px outline on pixel centres, so it stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.setFont(pixelFont(font(), 14, QFont::DemiBold));
        p.setPen(on ? Ink : QColor(Qt::white));
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

// The empty state: an icon over a centred text.
class KdsEmpty final : public QWidget
{
public:
    explicit KdsEmpty(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(str("kdsEmpty"));
    }
    void set(bool online, const QString &text)
    {
        m_online = online;
        m_text = text;
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const double icon = 72;
        // Icon and text keep 10 px from the vertical centre each. In a widget 600 px high the icon
        // covers 218 to 290 and the text starts at 310.
        const QRectF iconBox(r.center().x() - icon / 2, r.center().y() - icon - 10, icon, icon);
        if (m_online)
            icons::checkCircleOutlined().paint(p, iconBox, icon, Green);
        else
            icons::cloudOff().paint(p, iconBox, icon, Amber);
        p.setFont(pixelFont(font(), 20, QFont::DemiBold));
        p.setPen(QColor(0xEB, 0xEB, 0xF5));
        const QRectF textBox(r.left() + 24, r.center().y() + 10, r.width() - 48, 120);
        p.drawText(textBox, int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap), m_text);
    }

private:
    bool m_online = true;
    QString m_text;
};

// The wall clock of the bottom bar: hours and minutes on a white panel, beside a timer icon.
class WallClock final : public QWidget
{
public:
    WallClock(std::function<QDateTime()> now, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_now(std::move(now))
    {
        setObjectName(str("kdsWallClock"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Reads the time at the moment of the call through the given function, so painting and
    // wallClockText() follow the state's clock, including one set by setClock(). Nothing here
    // schedules a repaint; onTicked() does that.
    QString text() const { return m_now().toString(str("HH:mm")); }
    QSize sizeHint() const override { return QSize(112, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 10, 10);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF iconBox = mirrored(QRectF(r.left() + 8, r.center().y() - 11, 22, 22), r, rtl);
        timerIcon().paint(p, iconBox, 22, Ink);
        p.setFont(pixelFont(font(), 22, QFont::Bold));
        p.setPen(Ink);
        // The text starts 34 px in, past the icon that ends at 30, and stops 6 px before the far
        // edge: of the panel's 108 px, 68 remain for the time.
        const QRectF textBox
            = mirrored(QRectF(r.left() + 34, r.top(), r.width() - 40, r.height()), r, rtl);
        drawTabular(p, textBox, text(), Qt::AlignHCenter);
    }

private:
    std::function<QDateTime()> m_now;
};

// Paints a row of the dish list: the total in a blue box, the dish name, and the order numbers at
// the far end. It reads them through the roles of KdsDishModel, so it works with that model only.
class DishDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The fixed height is what lets the view treat the rows as uniform; a height that varies
        // by row would break the view's setUniformItemSizes(true).
        return QSize(200, 56);
    }
    void paint(QPainter *p,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(12, 0, -12, 0);
        const bool rtl = option.direction == Qt::RightToLeft;
        p->fillRect(row, Body);
        const QRectF box = mirrored(QRectF(row.left() + 10, row.top() + 8, 48, 40), row, rtl);
        p->setPen(Qt::NoPen);
        p->setBrush(Blue);
        p->drawRoundedRect(box, 8, 8);
        p->setFont(pixelFont(option.font, 20, QFont::Bold));
        p->setPen(Qt::white);
        p->drawText(box, Qt::AlignCenter, index.data(KdsDishModel::TotalRole).toString());
        const QString numbers = index.data(KdsDishModel::NumbersRole).toString();
        // The numbers take the width they need but at most 40% of the row, so a dish wanted by
        // many orders still shows its name; longer lists are cut with an ellipsis.
        const QFont numbersFont = pixelFont(option.font, 14);
        const double numbersW = std::min(row.width() * 0.4,
                                         QFontMetricsF(numbersFont).horizontalAdvance(numbers) + 4);
        // The name gets what the box and the numbers leave. In a row of 600 px with 100 px of
        // numbers it runs from 72 to 476, and the numbers start at 488, 12 px further.
        const QRectF nameBox = mirrored(
            QRectF(row.left() + 72, row.top(), row.width() - 84 - numbersW - 12, row.height()),
            row,
            rtl);
        const QFont nameFont = pixelFont(option.font, 17, QFont::Bold);
        p->setFont(nameFont);
        p->setPen(Ink);
        const int lead = rtl ? Qt::AlignRight : Qt::AlignLeft;
        p->drawText(nameBox,
                    Qt::AlignVCenter | lead,
                    elided(nameFont, index.data(Qt::DisplayRole).toString(), nameBox.width()));
        const QRectF numbersBox = mirrored(
            QRectF(row.right() - numbersW - 12, row.top(), numbersW, row.height()), row, rtl);
        p->setFont(numbersFont);
        p->setPen(Grey);
        p->drawText(numbersBox,
                    Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                    elided(numbersFont, numbers, numbersW));
        p->setPen(QPen(QColor(0xD8, 0xD8, 0xD8), 1));
        p->drawLine(QPointF(row.left() + 10, row.bottom()),
                    QPointF(row.right() - 10, row.bottom()));
        p->restore();
    }
};

} // namespace

// ---- The board

KdsBoard::KdsBoard(KdsState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(str("kdsBoard"));
    // Qt then no longer clears the background before a paint, so paintArea() has to cover each
    // pixel it is asked for, cards and gaps alike.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hold = new QTimer(this);
    m_hold->setSingleShot(true);
    m_hold->setInterval(HoldMs);
    // Runs while the button is still down. m_held tells mouseReleaseEvent() that this press has
    // been used, so letting go does not also count as a tap on the item.
    connect(m_hold, &QTimer::timeout, this, [this] {
        if (m_pressed.kind != Hit::item)
            return;
        m_held = true;
        if (onHoldItem)
            onHoldItem(m_pressed.orderId, m_pressed.itemId);
    });
}

// Computes a box per card in left-to-right coordinates without touching the board, which lets
// heightFor() measure other widths. The boxes keep the order of the cards and remember the card's
// index. `height` may be null; otherwise it receives the lowest column end, rounded up.
QList<KdsCardBox> KdsBoard::layoutFor(int width, int *height) const
{
    const QList<KdsCard> &cards = m_state->cards();
    const int columns = kdsColumns(width);
    QList<int> estimates;
    estimates.reserve(cards.size());
    for (const KdsCard &c : cards)
        estimates.append(c.estimate());
    // Columns are chosen by the rough estimates, while the positions below use real heights. A
    // font that makes a name wrap thus moves cards down, but does not send them to another column.
    const QList<int> placed = kdsPlaceCards(estimates, columns);
    // At a width of 1280 there are (1280 − 8) div 300 = 4 columns of 320 px, and after the gaps a
    // card is 312 px wide; the second column's cards start at x = 324.
    const double colW = double(width) / columns;
    QList<double> bottoms(columns, 0);
    const QFont nameFont = pixelFont(font(), 16, QFont::Bold);
    const QFontMetricsF nameFm(nameFont);
    QList<KdsCardBox> boxes;
    boxes.reserve(cards.size());
    for (int i = 0; i < cards.size(); ++i) {
        const KdsCard &card = cards[i];
        const int col = placed[i];
        KdsCardBox box;
        box.card = i;
        const double x = col * colW + Gap;
        const double w = colW - 2 * Gap;
        double y = bottoms[col] + Gap;
        const double top = y;
        box.header = QRectF(x, y, w, HeaderH);
        box.close = QRectF(x + w - CloseSize - 6, y + 6, CloseSize, CloseSize);
        y += HeaderH;
        // Must equal the width of nameBox in paintBody(), and nameFont must match too: this test
        // decides whether a name gets one line or two, and a differing width would wrap names
        // without the height for it. A 312 px card leaves 241 px.
        const double nameRoom = w - Lead - StripW - 24;
        for (const KdsItem &item : card.items) {
            KdsCardBox::Line line;
            line.itemId = item.id;
            line.twoLines = nameFm.horizontalAdvance(item.name) > nameRoom;
            const double mainH = line.twoLines ? TwoLineH : LineH;
            line.main = QRectF(x, y, w, mainH);
            // Reserves a strip for each modifier, one for a note and a lower one for the guest, as
            // paintBody() draws them. One text line with two modifiers, a note and a guest takes
            // 44 + 3 × 24 + 22 = 138 px.
            line.height = mainH + SubH * (item.mods.size() + (item.note.isEmpty() ? 0 : 1))
                          + (item.guest.isEmpty() ? 0 : GuestH);
            y += line.height;
            box.lines.append(line);
        }
        y += BottomPad;
        box.rect = QRectF(x, top, w, y - top);
        // The gap is added below this card and again above the next one, so cards in a column lie
        // 8 px apart. A card with a single 138 px item spans 4 to 220, and the next starts at 228.
        bottoms[col] = y + Gap;
        boxes.append(std::move(box));
    }
    if (height)
        *height = int(std::ceil(*std::max_element(bottoms.begin(), bottoms.end())));
    return boxes;
}

// Runs the whole layout for the given width and keeps only the height; the board's own boxes stay
// as they are.
int KdsBoard::heightFor(int width) const
{
    int h = 0;
    layoutFor(width, &h);
    return h;
}

// Call after anything that alters the cards, the font or the direction. It renews the boxes, drops
// the pictures drawn from the old content and adapts the height; without it the boxes' indexes
// would point at other cards.
void KdsBoard::relayout()
{
    const int w = std::max(1, width());
    m_columns = kdsColumns(w);
    m_boxes = layoutFor(w, &m_height);
    dropPictures();
    // The board is at least as high as the scroll area's viewport, its parent: a 224 px layout in
    // a 900 px viewport still gives a 900 px board, which paints the rest black itself.
    const int wanted = std::max(m_height, parentWidget() ? parentWidget()->height() : 0);
    if (height() != wanted)
        setFixedHeight(wanted);
    update();
}

// Called on each tick. The update region holds the header strips alone, mirrored to where they are
// on screen, so a running clock does not repaint the item lines.
void KdsBoard::updateHeaders()
{
    QRegion headers;
    for (const KdsCardBox &box : std::as_const(m_boxes))
        headers += painted(box.header).toAlignedRect();
    update(headers);
}

// Also reached through setFixedHeight() in relayout(). It repeats the layout but does not set the
// height itself, as a resize from within a resize would call back into this method.
void KdsBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = std::max(1, width());
    m_columns = kdsColumns(w);
    m_boxes = layoutFor(w, &m_height);
    dropPictures();
}

void KdsBoard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The glyphs were prepared in the old font. The negative cell width makes clockGlyph()
        // measure the font, the cell and the ascent again at its next call.
        m_clockGlyphs.clear();
        m_clockCell = -1;
    }
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::LanguageChange)
        relayout();
    QWidget::changeEvent(event);
}

void KdsBoard::dropPictures()
{
    // paintCard() compares size, colours and clock width but not names, states or notes, so
    // changed content shows only after its picture has been dropped here.
    m_pictures.clear();
}

void KdsBoard::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    paintArea(p, event->rect());
}

// Draws the cards that touch `area`, then fills what they left uncovered with black. m_pictures,
// m_paints and the glyph cache change during this const call; they are caches and do not alter
// what is drawn.
void KdsBoard::paintArea(QPainter &p, const QRectF &area) const
{
    // Numbers this pass; paintCard() stamps it on the pictures it uses. Once more than 64 pictures
    // are held, those without the current number go: with 70 held and 12 drawn now, 12 remain. If
    // all 70 were drawn, none is dropped.
    ++m_paints;
    p.setRenderHint(QPainter::Antialiasing);
    // The cards' pictures are opaque: only the board between them is filled.
    QRegion uncovered(area.toAlignedRect());
    const QList<KdsCard> &cards = m_state->cards();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF whole(0, 0, width(), height());
    for (const KdsCardBox &box : m_boxes) {
        // The state may already hold a shorter list than the one the boxes were made from; until
        // the next relayout() such boxes are skipped.
        if (box.card >= cards.size())
            continue;
        const QRectF shown = mirrored(box.rect, whole, rtl);
        if (!shown.intersects(area))
            continue;
        if (rtl) {
            // Cards are laid out left to right; a right-to-left board paints them mirrored.
            KdsCardBox flipped = box;
            flipped.rect = painted(box.rect);
            flipped.header = painted(box.header);
            flipped.close = painted(box.close);
            for (auto &l : flipped.lines)
                l.main = painted(l.main);
            uncovered -= paintCard(p, cards[box.card], flipped);
        } else {
            uncovered -= paintCard(p, cards[box.card], box);
        }
    }
    for (const QRect &r : uncovered)
        p.fillRect(r, Qt::black);
    // A long board scrolled through keeps only the pictures of what was shown last.
    if (m_pictures.size() > KeptPictures)
        m_pictures.removeIf(
            [this](const auto &kept) { return kept.value().paintedIn != m_paints; });
}

QRectF KdsBoard::painted(const QRectF &laidOut) const
{
    // Mirrors within the whole board: on one 1280 px wide, a card at 4..316 is painted at
    // 964..1276. This moves the box only; what lies inside a header or a line is mirrored a second
    // time within it by the paint methods.
    return mirrored(laidOut, QRectF(0, 0, width(), height()), layoutDirection() == Qt::RightToLeft);
}

// Copies the card's cached picture to the board, redrawing it first when its key no longer fits,
// and paints the clock on top. `box` must already be mirrored. Returns the whole-pixel rectangle
// it covered, which paintArea() leaves out of the black fill.
QRect KdsBoard::paintCard(QPainter &p, const KdsCard &card, const KdsCardBox &box) const
{
    // All but the clock changes only with the cards (which lay the board out again and drop the
    // pictures), the header's colours (a few times in a card's life) and the clock's width; the
    // clock changes every second and is painted live.
    const KdsHeaderLook look = kdsHeaderLook(card.timing, card.priority);
    // The width is part of the key because the number and the waiter's name use the room beside
    // the clock. Going from 12:05 to 12:04 keeps the picture; from 10:00 to 9:59 a digit cell
    // disappears and it is redrawn.
    const double clockW = clockWidth(card.clock);
    const QRect cell = box.rect.toAlignedRect();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The picture is made in device pixels to stay sharp on scaled screens: 312 × 216 at a ratio
    // of 1.5 gives 468 × 324.
    const QSize size(int(std::ceil(cell.width() * dpr)), int(std::ceil(cell.height() * dpr)));
    // A card painted for the first time gets an empty entry here; its null pixmap has another size
    // than the one wanted, so the test below redraws it.
    CardPicture &picture = m_pictures[card.orderId];
    if (picture.pixmap.size() != size || picture.pixmap.devicePixelRatio() != dpr
        || picture.fill != look.fill || picture.ink != look.ink || picture.clockWidth != clockW) {
        QPixmap pixmap(size);
        pixmap.setDevicePixelRatio(dpr);
        // On the board's own black, so the picture is opaque and is copied rather than blended.
        pixmap.fill(Qt::black);
        QPainter q(&pixmap);
        q.setRenderHint(QPainter::Antialiasing);
        // Shifts the board's coordinates so that the card's corner lands on the picture's origin;
        // the paint methods can go on using the box as it is.
        q.translate(-cell.topLeft());
        paintBody(q, card, box);
        paintHeader(q, card, box, clockW);
        // Painting has to end before the pixmap is moved into the cache, since a pixmap must not
        // change hands with a painter active on it.
        q.end();
        picture = CardPicture{std::move(pixmap), look.fill, look.ink, clockW};
    }
    picture.paintedIn = m_paints;
    p.drawPixmap(cell.topLeft(), picture.pixmap);
    paintClock(p, card, box);
    return cell;
}

// Gives a clock character ready to draw, laid out once per font and then reused each second. The
// reference points into the cache, so use it before the next lookup.
const KdsBoard::ClockGlyph &KdsBoard::clockGlyph(QChar ch) const
{
    // Negative means that the font has not been measured since the start or since a font change.
    if (m_clockCell < 0) {
        m_clockFont = pixelFont(font(), 28, QFont::Bold);
        const QFontMetricsF fm(m_clockFont);
        m_clockCell = digitCell(fm);
        m_clockAscent = fm.ascent();
        m_clockDescent = fm.descent();
    }
    auto it = m_clockGlyphs.find(ch);
    if (it == m_clockGlyphs.end()) {
        const QFontMetricsF fm(m_clockFont);
        ClockGlyph glyph;
        glyph.text = QStaticText(QString(ch));
        glyph.text.setTextFormat(Qt::PlainText);
        glyph.text.prepare(QTransform(), m_clockFont);
        const double advance = fm.horizontalAdvance(ch);
        glyph.advance = ch.isDigit() ? m_clockCell : advance;
        glyph.inset = ch.isDigit() ? (m_clockCell - advance) / 2 : 0;
        it = m_clockGlyphs.insert(ch, glyph);
    }
    return *it;
}

// The sum of the cells plus 8 px of air. Four digits of 16 px and a colon of 8 px give 64 + 8 + 8
// = 80. Header layout and clock painting both rely on this value, so they agree on where the clock
// begins.
double KdsBoard::clockWidth(const QString &clock) const
{
    double w = 0;
    for (QChar ch : clock)
        w += clockGlyph(ch).advance;
    return w + 8;
}

void KdsBoard::paintClock(QPainter &p, const KdsCard &card, const KdsCardBox &box) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF h = box.header;
    // Has to come before the ascent and font are used below: its glyph lookups are what fill
    // m_clockFont, m_clockAscent and m_clockDescent.
    const double clockW = clockWidth(card.clock);
    // The clock's room ends 8 px before the close button. With the header's right edge at 320 and
    // an 80 px clock it spans 194 to 274, the button starts at 282, and the digits begin at 274 −
    // 72 = 202.
    const double midRight = h.right() - CloseSize - 6 - clockW - 8;
    const QRectF room = mirrored(QRectF(midRight, h.top(), clockW, h.height()), h, rtl);
    // Digits in cells of one width, so a running clock does not shift.
    const double textW = clockW - 8;
    double x = rtl ? room.left() : room.right() - textW;
    // Static text is placed by its top left corner, not its baseline, hence the ascent taken off
    // at the end. With the centre at 36, an ascent of 26 and a descent of 6, the baseline is 46
    // and the top 20.
    const double top = room.center().y() + (m_clockAscent - m_clockDescent) / 2 - m_clockAscent;
    p.setFont(m_clockFont);
    p.setPen(kdsHeaderLook(card.timing, card.priority).ink);
    for (QChar ch : card.clock) {
        const ClockGlyph &glyph = clockGlyph(ch);
        p.drawStaticText(QPointF(x + glyph.inset, top), glyph.text);
        x += glyph.advance;
    }
}

// Draws the part of the header that goes into the cached picture: guests and place on the leading
// side, number and waiter in the middle, the close icon at the end. The given clock width only
// keeps that room free.
void KdsBoard::paintHeader(QPainter &p,
                           const KdsCard &card,
                           const KdsCardBox &box,
                           double clockWidth) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const FloorL &t = floorL(this);
    const QRectF r = box.rect;
    // Body and header.
    // Rounded shapes rather than a clip path: clipping to a path costs more than the card.
    const KdsHeaderLook look = kdsHeaderLook(card.timing, card.priority);
    (void)r;
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(box.header, 10, 10);
    // Squares off the lower corners that the rounded shape left open, so the header meets the
    // items in a straight edge. The 12 px strip is higher than the 10 px radius, so it covers both
    // corners.
    p.fillRect(QRectF(box.header.left(), box.header.bottom() - 12, box.header.width(), 12),
               look.fill);

    const QRectF h = box.header;
    const auto at = [&](const QRectF &rect) {
        return mirrored(rect, h, rtl);
    };
    const Qt::Alignment lead = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // Guests and place.
    const QFont small = pixelFont(font(), 14, QFont::DemiBold);
    p.setFont(small);
    p.setPen(look.ink);
    icons::person().paint(p, at(QRectF(h.left() + 10, h.top() + 10, 20, 20)), 20, look.ink);
    p.drawText(
        at(QRectF(h.left() + 34, h.top() + 8, 60, 24)), int(lead), QString::number(card.guests));
    KitIcon placeIcon = card.place == KdsPlace::delivery   ? deliveryIcon()
                        : card.place == KdsPlace::takeaway ? bagIcon()
                                                           : tableIcon();
    const QString place = card.place == KdsPlace::delivery   ? t.delivery
                          : card.place == KdsPlace::takeaway ? t.takeaway
                                                             : card.tableName;
    placeIcon.paint(p, at(QRectF(h.left() + 10, h.top() + 40, 20, 20)), 20, look.ink);
    p.drawText(
        at(QRectF(h.left() + 34, h.top() + 38, 70, 24)), int(lead), elided(small, place, 70));
    // Number, priority mark and waiter: the free width between place and clock.
    const double clockW = clockWidth;
    // The place text ends at 34 + 70 = 104 px, so the middle part starts just after it.
    const double midLeft = h.left() + 110;
    // Laid out left to right inside the header; `at` mirrors for a right-to-left board.
    const QRectF closeBox(h.right() - CloseSize - 6, h.top() + 6, CloseSize, CloseSize);
    const double midRight = closeBox.left() - clockW - 8;
    const double midW = std::max(0.0, midRight - midLeft);
    icons::receipt().paint(p, at(QRectF(midLeft, h.top() + 9, 22, 22)), 22, look.ink);
    const KdsHeaderNumber number = headerNumber(box);
    p.setFont(number.font);
    p.drawText(at(number.numberBox), int(lead), number.number);
    if (!number.mark.isEmpty())
        p.drawText(at(number.markBox), int(lead), number.mark);
    if (!card.waiter.isEmpty()) {
        bellIcon().paint(p, at(QRectF(midLeft, h.top() + 41, 20, 20)), 20, look.ink);
        p.setFont(small);
        p.drawText(at(QRectF(midLeft + 26, h.top() + 38, midW - 26, 26)),
                   int(lead),
                   elided(small, card.waiter, midW - 26));
    }
    // The close button; the clock beside it is painted live (paintClock).
    icons::close().paint(p, at(closeBox), 24, look.ink);
}

// Works out the fonts and boxes of the order number and the out-of-turn mark without drawing, in
// the coordinates of the given box; paintHeader() mirrors the result. A box whose card is gone
// yields an empty answer.
KdsHeaderNumber KdsBoard::headerNumber(const KdsCardBox &box) const
{
    KdsHeaderNumber out;
    const QList<KdsCard> &cards = m_state->cards();
    if (box.card < 0 || box.card >= cards.size())
        return out;
    const KdsCard &card = cards[box.card];
    const QRectF h = box.header;
    const double clockW = clockWidth(card.clock);
    const double left = h.left() + 110 + 26;
    // The same border as midRight in paintHeader(): close button, clock and their gaps are taken
    // off. For a header at 4..316 and an 80 px clock the number has 190 − 140 = 50 px.
    const double right = h.right() - CloseSize - 6 - clockW - 8;
    const double room = std::max(0.0, right - left);
    // The number is how the cook finds the order: never cut, only made smaller when it must.
    out.number = card.number;
    out.font = pixelFont(font(), 18, QFont::Bold);
    // Starts at 18 px and goes down pixel by pixel until the number fits, ending at 9 px at the
    // latest; the full number is kept at each size.
    for (int px = 17; px >= 9 && QFontMetricsF(out.font).horizontalAdvance(out.number) > room; --px)
        out.font = pixelFont(font(), px, QFont::Bold);
    const QFontMetricsF fm(out.font);
    // Rounded up with a pixel to spare, so that fractional glyph widths do not clip the last
    // digit.
    const double numberW = std::ceil(fm.horizontalAdvance(out.number)) + 1;
    out.numberBox = QRectF(left, h.top() + 6, numberW, 28);
    if (card.priority) {
        // The mark follows the number after the width of two spaces and takes what is left before
        // the clock, possibly nothing.
        const double markLeft = left + numberW + fm.horizontalAdvance(QStringLiteral("  "));
        const double markW = std::max(0.0, right - markLeft);
        const QString mark = elided(out.font, floorL(this).outOfTurn, markW);
        // An ellipsis alone says nothing: the amber header still marks the order.
        if (mark.size() > 1)
            out.mark = mark;
        out.markBox = QRectF(markLeft, h.top() + 6, markW, 28);
    }
    return out;
}

// Draws the card's background and its items. The strips below an item follow the order modifiers,
// note, guest, each as high as layoutFor() reserved it; a new strip has to be added in both
// methods.
void KdsBoard::paintBody(QPainter &p, const KdsCard &card, const KdsCardBox &box) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const FloorL &t = floorL(this);
    p.setPen(Qt::NoPen);
    p.setBrush(Body);
    p.drawRoundedRect(box.rect, 10, 10);
    const Qt::Alignment lead = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // Items.
    const QFont nameFont = pixelFont(font(), 16, QFont::Bold);
    const QFont qtyFont = pixelFont(font(), 16, QFont::Bold);
    // Arabic script has no italics (the font would fall back to boxes).
    const QFont subFont = pixelFont(font(), 14, QFont::Normal, !rtl);
    for (int i = 0; i < box.lines.size() && i < card.items.size(); ++i) {
        const KdsItem &item = card.items[i];
        const KdsCardBox::Line &line = box.lines[i];
        const QRectF m = line.main;
        // Mirrors within the line, so the quantity box changes to the right side and the status
        // strip to the left when the text runs right to left.
        const auto in = [&](const QRectF &rect) {
            return mirrored(rect, m, rtl);
        };
        const QRectF leadBox = in(QRectF(m.left() + 8, m.top() + 4, Lead, m.height() - 8));
        p.setPen(Qt::NoPen);
        // A half portion shows the half-circle icon on white in place of the quantity text; the
        // icon turns green once the item is ready.
        if (item.half) {
            p.setBrush(Qt::white);
            p.drawRoundedRect(leadBox, 6, 6);
            halfIcon().paint(p, leadBox, 24, item.ready() ? Green : Ink);
        } else {
            const QColor fill = item.ready()                                 ? Green
                                : item.state == QLatin1String("in_progress") ? DarkBlue
                                                                             : Blue;
            p.setBrush(fill);
            p.drawRoundedRect(leadBox, 6, 6);
            // A long quantity (a weight) gets a smaller font rather than an ellipsis.
            QFont qf = qtyFont;
            // The font shrinks in proportion to the room of 36 px: a weight that needs 48 px at
            // size 16 is drawn at 16 × 36 / 48 = 12. Size 8 is the lower limit.
            const double natural = QFontMetricsF(qf).horizontalAdvance(item.qtyText);
            if (natural > Lead - 4)
                qf.setPixelSize(std::max(8, int(std::floor(16 * (Lead - 4) / natural))));
            p.setFont(qf);
            p.setPen(Qt::white);
            p.drawText(leadBox, Qt::AlignCenter, item.qtyText);
        }
        // As wide as nameRoom in layoutFor(), which has already decided on one line or two. A
        // two-line name is wrapped and not cut; a single line still goes through elided().
        const QRectF nameBox
            = in(QRectF(m.left() + Lead + 16, m.top(), m.width() - Lead - StripW - 24, m.height()));
        QFont f = nameFont;
        f.setStrikeOut(item.ready());
        p.setFont(f);
        p.setPen(item.ready() ? Grey : Ink);
        const int wrap = line.twoLines ? int(Qt::TextWordWrap) : 0;
        p.drawText(nameBox,
                   int(lead) | wrap,
                   line.twoLines ? item.name : elided(f, item.name, nameBox.width()));
        // The dark strip at the line's end marks work left to do; it goes away when the item is
        // ready, together with the name becoming grey and struck out.
        if (!item.ready())
            p.fillRect(in(QRectF(m.right() - StripW - 4, m.top() + 4, StripW, m.height() - 8)),
                       Ink);
        // A faint dark veil over the main line while a change to the item is pending; the strips
        // below are left as they are.
        if (item.pending) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 24));
            p.drawRect(m);
        }
        // The extra strips begin under the main line, whatever its height, and each one drawn
        // moves y on by its own height.
        double y = m.bottom();
        p.setFont(subFont);
        for (const KdsModLine &mod : item.mods) {
            const QRectF row(m.left(), y, m.width(), SubH);
            p.setPen(Grey);
            p.drawText(mirrored(QRectF(row.left() + 8, y, Lead, SubH), row, rtl),
                       Qt::AlignCenter,
                       QStringLiteral("×") + QString::number(mod.count));
            const QRectF body = mirrored(
                QRectF(row.left() + Lead + 16, y, row.width() - Lead - 24, SubH), row, rtl);
            p.drawText(body, int(lead), elided(subFont, mod.name, body.width()));
            y += SubH;
        }
        if (!item.note.isEmpty()) {
            const QRectF row(m.left(), y, m.width(), SubH);
            bubbleIcon().paint(
                p, mirrored(QRectF(row.left() + 18, y + 3, 18, 18), row, rtl), 18, Red);
            p.setPen(Red);
            const QRectF body = mirrored(
                QRectF(row.left() + Lead + 16, y, row.width() - Lead - 24, SubH), row, rtl);
            p.drawText(body,
                       int(lead),
                       elided(subFont,
                              QStringLiteral("«") + item.note + QStringLiteral("»"),
                              body.width()));
            y += SubH;
        }
        if (!item.guest.isEmpty()) {
            const QRectF row(m.left(), y, m.width(), GuestH);
            p.setPen(Grey);
            const QRectF body = mirrored(
                QRectF(row.left() + Lead + 16, y, row.width() - Lead - 24, GuestH), row, rtl);
            p.drawText(body, int(lead), fmt(t.guestNumber, {{QStringLiteral("n"), item.guest}}));
        }
    }
}

// Finds what lies under a point given in widget coordinates. Modifier, note and guest strips
// belong to no target, so a press there does nothing; neither does one in the gaps between cards.
KdsBoard::Hit KdsBoard::hitAt(const QPointF &point) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Hit areas live in left-to-right coordinates.
    const QPointF at = rtl ? QPointF(width() - point.x(), point.y()) : point;
    const QList<KdsCard> &cards = m_state->cards();
    for (const KdsCardBox &box : m_boxes) {
        if (!box.rect.contains(at) || box.card >= cards.size())
            continue;
        const KdsCard &card = cards[box.card];
        // Asked before the header, because the close button lies inside it; the other way round,
        // closing would bump the order.
        if (box.close.contains(at))
            return Hit{Hit::close, card.orderId, {}};
        if (box.header.contains(at))
            return Hit{Hit::header, card.orderId, {}};
        for (const auto &line : box.lines)
            if (line.main.contains(at))
                return Hit{Hit::item, card.orderId, line.itemId};
        return {};
    }
    return {};
}

void KdsBoard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Remembers the target by its ids, which stay meaningful if the board is laid out anew while
    // the button is down. The hold timer runs for items only; headers and close buttons know just
    // the tap.
    m_pressed = hitAt(event->position());
    m_held = false;
    if (m_pressed.kind == Hit::item)
        m_hold->start();
}

void KdsBoard::mouseReleaseEvent(QMouseEvent *event)
{
    // Stopped first, so that a quick release cannot be followed by a hold.
    m_hold->stop();
    // A press that has become a hold ends here without a tap. Releasing another button meanwhile
    // also drops the press, so the left button's release then finds no target to match.
    if (event->button() != Qt::LeftButton || m_held) {
        m_pressed = {};
        return;
    }
    const Hit hit = hitAt(event->position());
    const Hit pressed = m_pressed;
    m_pressed = {};
    // A tap counts only when it ends on the target where it began. Sliding off is how a cook backs
    // out, and a card that moved under the finger does not receive someone else's tap.
    if (hit.kind != pressed.kind || hit.orderId != pressed.orderId || hit.itemId != pressed.itemId)
        return;
    switch (hit.kind) {
    case Hit::item:
        if (onTapItem)
            onTapItem(hit.orderId, hit.itemId);
        break;
    case Hit::header:
        if (onBump)
            onBump(hit.orderId);
        break;
    case Hit::close:
        if (onCancel)
            onCancel(hit.orderId);
        break;
    case Hit::none:
        break;
    }
}

// ---- Dishes

KdsDishModel::KdsDishModel(QObject *parent)
    : QAbstractListModel(parent)
{}

void KdsDishModel::setDishes(QList<KdsDish> dishes)
{
    // The list is replaced as a whole, because totals and order may both differ; the reset tells
    // the view to read the rows again.
    beginResetModel();
    m_dishes = std::move(dishes);
    endResetModel();
}

int KdsDishModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so any valid parent reports none.
    return parent.isValid() ? 0 : int(m_dishes.size());
}

QVariant KdsDishModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_dishes.size())
        return {};
    const KdsDish &d = m_dishes[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return d.key;
    case TotalRole:
        // Handed out as text because DishDelegate draws it directly.
        return QString::number(d.total);
    case NumbersRole:
        return d.numbersText();
    default:
        return {};
    }
}

// ---- Bar tabs

KdsBarTab::KdsBarTab(KitIcon icon, QString label, std::function<void()> onTap, QWidget *parent)
    : PressInk(parent)
    , m_icon(std::move(icon))
    , m_label(std::move(label))
{
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void KdsBarTab::setLabel(const QString &label)
{
    m_label = label;
    update();
}

void KdsBarTab::setActive(bool active)
{
    // onChanged() sets the state on each change of the cards, mostly to the same value; the early
    // return saves those repaints.
    if (m_active == active)
        return;
    m_active = active;
    update();
}

QSize KdsBarTab::sizeHint() const
{
    return QSize(104, int(barHeight(this)));
}

void KdsBarTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_active)
        p.fillRect(rect(), ActiveTab);
    // Painted after the active fill and before icon and label, so the press tint colours the
    // background but not the text.
    paintTint(p);
    const QColor c = m_active ? Ink : QColor(Qt::white);
    const double h = height();
    m_icon.paint(p,
                 QRectF(width() / 2.0 - 13, h / 2 - 24, 26, 26),
                 26,
                 c,
                 layoutDirection() == Qt::RightToLeft);
    QFont f = pixelFont(font(), 12, QFont::DemiBold);
    const QString text = m_label.toUpper();
    const double room = width() - 8;
    // Measured after the change to capitals, since they are wider. A label of 120 px in a 104 px
    // tab, which has 96 px of room, is drawn at 12 × 96 / 120 = 9 px; 7 px is the limit.
    const double natural = QFontMetricsF(f).horizontalAdvance(text);
    if (natural > room && natural > 0)
        f.setPixelSize(std::max(7, int(std::floor(12 * room / natural))));
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(4, h / 2 + 6, room, 18), Qt::AlignCenter, text);
}

// ---- The screen

KdsScreen::KdsScreen(TovuApi api, bool landing, QWidget *parent)
    : QWidget(parent)
    , m_state(new KdsState(std::move(api), this, this))
    , m_landing(landing)
{
    setObjectName(str("KdsScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    m_state->setPrompts(this);
    // The widgets have to exist before the signals are connected, because onChanged() and
    // onTicked() use them without checking for null.
    build();
    m_toasts = ToastHost::install(this);
    connect(m_state, &KdsState::changed, this, &KdsScreen::onChanged);
    connect(m_state, &KdsState::ticked, this, &KdsScreen::onTicked);
    // Fills the cards from the store before the first show. Listening and fetching start later, in
    // showEvent().
    m_state->rebuild();
}

KdsScreen::~KdsScreen()
{
    // The state holds a plain pointer to this screen and, as its child, is destroyed after this
    // destructor body. Taking the pointer away first keeps it from calling a screen that is half
    // gone.
    m_state->setPrompts(nullptr);
    m_state->close();
}

void KdsScreen::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top strip.
    m_top = new QWidget(this);
    m_top->setObjectName(str("kdsTopStrip"));
    m_top->setFixedHeight(36);
    m_top->setAutoFillBackground(true);
    auto *top = new QHBoxLayout(m_top);
    top->setContentsMargins(12, 0, 6, 0);
    top->setSpacing(8);
    m_title = new QLabel(m_top);
    m_title->setObjectName(str("kdsTitle"));
    auto *title = new ElidedText(QColor(0x8E, 0x8E, 0x93), 14, m_top);
    title->setObjectName(str("kdsTitleText"));
    // Never shown: it keeps the full title for titleText(), while the painted label beside it may
    // be cut.
    m_title->hide();
    top->addWidget(title, 1);
    m_offline = new FloorOfflineMark(std::nullopt, m_top);
    top->addWidget(m_offline);
    top->addWidget(new OfflineBadge(false, m_top));
    top->addWidget(new SyncRefreshButton(floorL(this).refresh, {}, m_top));
    top->addWidget(officeLockAction(this, false));
    layout->addWidget(m_top);

    // Station chips.
    m_chipsArea = new QScrollArea(this);
    m_chipsArea->setObjectName(str("kdsChips"));
    m_chipsArea->setFrameShape(QFrame::NoFrame);
    m_chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsArea->setWidgetResizable(true);
    // Exactly a chip's 32 px plus the row's margins of 6 px above and below.
    m_chipsArea->setFixedHeight(44);
    m_chipsArea->setStyleSheet(str("background:black;"));
    m_chipsArea->hide();
    layout->addWidget(m_chipsArea);

    // Body.
    m_body = new QStackedWidget(this);
    m_progress = new QWidget(m_body);
    auto *progress = new QVBoxLayout(m_progress);
    progress->addStretch();
    auto *spinner = new KitSpinner(36, 3, QColor(0xEB, 0xEB, 0xF5), m_progress);
    progress->addWidget(spinner, 0, Qt::AlignCenter);
    progress->addStretch();
    m_boardArea = new QScrollArea(m_body);
    m_boardArea->setObjectName(str("kdsBoardArea"));
    m_boardArea->setFrameShape(QFrame::NoFrame);
    m_boardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The board sets its own size: the width comes from resizeEvent() and onChanged(), the height
    // from KdsBoard::relayout(). A resizable widget would have its height overruled by the scroll
    // area.
    m_boardArea->setWidgetResizable(false);
    m_boardArea->setStyleSheet(str("QScrollArea{background:black;}"));
    m_board = new KdsBoard(m_state);
    // The scroll area takes ownership of the board and puts it into its viewport, whose height
    // relayout() uses as the minimum.
    m_boardArea->setWidget(m_board);
    // The board only reports order and item ids; each callback starts the matching action of the
    // state through run(), so the board itself changes nothing.
    m_board->onTapItem = [this](QString orderId, QString itemId) {
        run(m_state->tapItem(orderId, itemId));
    };
    m_board->onBump = [this](QString orderId) {
        run(m_state->bump(orderId));
    };
    m_board->onCancel = [this](QString orderId) {
        run(m_state->cancelOrder(orderId));
    };
    m_board->onHoldItem = [this](QString orderId, QString itemId) {
        run(m_state->removeItem(orderId, itemId));
    };
    m_dishModel = new KdsDishModel(this);
    m_dishes = new QListView(m_body);
    m_dishes->setObjectName(str("kdsDishes"));
    m_dishes->setModel(m_dishModel);
    m_dishes->setItemDelegate(new DishDelegate(m_dishes));
    m_dishes->setSelectionMode(QAbstractItemView::NoSelection);
    m_dishes->setFocusPolicy(Qt::NoFocus);
    m_dishes->setFrameShape(QFrame::NoFrame);
    m_dishes->setUniformItemSizes(true);
    m_dishes->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_dishes->setStyleSheet(str("QListView{background:black;padding-top:8px;}"));
    m_empty = new KdsEmpty(m_body);
    m_body->addWidget(m_progress);
    m_body->addWidget(m_boardArea);
    m_body->addWidget(m_dishes);
    m_body->addWidget(m_empty);
    layout->addWidget(m_body, 1);

    // Bottom bar.
    m_bar = new QWidget(this);
    m_bar->setObjectName(str("kdsBottomBar"));
    m_bar->setAutoFillBackground(true);
    QPalette barPal = m_bar->palette();
    barPal.setColor(QPalette::Window, BarFill);
    m_bar->setPalette(barPal);
    m_bar->setFixedHeight(int(barHeight(this)));
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 8, 0);
    bar->setSpacing(8);
    const FloorL &t = floorL(this);
    m_backTab = new KdsBarTab(
        icons::chevronLeft(), t.back, [this] { goBack(); }, m_bar);
    m_backTab->setObjectName(str("kdsBack"));
    setBackControl(m_backTab, [this] { goBack(); });
    bar->addWidget(m_backTab);
    m_wallClock = new WallClock([this] { return m_state->now(); }, m_bar);
    bar->addWidget(m_wallClock, 0, Qt::AlignVCenter);
    m_ordersTab = new KdsBarTab(
        listIcon(), t.orders, [this] { m_state->setShowDishes(false); }, m_bar);
    m_ordersTab->setObjectName(str("kdsOrdersTab"));
    m_dishesTab = new KdsBarTab(
        dishIcon(), t.dishes, [this] { m_state->setShowDishes(true); }, m_bar);
    m_dishesTab->setObjectName(str("kdsDishesTab"));
    m_undoTab = new KdsBarTab(
        undoIcon(), t.undo, [this] { run(m_state->undo()); }, m_bar);
    m_undoTab->setObjectName(str("kdsUndoTab"));
    m_tabsScroll = new EdgeFadeScroll({m_ordersTab, m_dishesTab, m_undoTab}, BarFill, false, m_bar);
    bar->addWidget(m_tabsScroll, 1);
    m_count = new QLabel(m_bar);
    m_count->setObjectName(str("kdsCount"));
    // Repeats the value of Yellow as text, since a style sheet cannot use the constant; change the
    // two together.
    m_count->setStyleSheet(str("color:#F6E84C;font-weight:700;font-size:26px;"));
    bar->addWidget(m_count);
    layout->addWidget(m_bar);
    QPalette topPal = m_top->palette();
    topPal.setColor(QPalette::Window, Qt::black);
    m_top->setPalette(topPal);
}

// Starts an action that nobody waits for. Its exceptions end in the empty catch, as no caller is
// left to receive them. The task is passed as a parameter, not captured, because the temporary
// lambda is gone by the time the coroutine resumes.
void KdsScreen::run(QCoro::Task<> task)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

// A widget may be shown many times, but the state is opened on the first one alone; later shows
// just lay out the board again.
void KdsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened) {
        // Built before it joined the window: the texts and names of its language only now.
        m_opened = true;
        refreshTexts();
        m_state->open();
    }
    m_board->relayout();
}

void KdsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // From 480 px up the bar has room for the clock and the count; below that the tabs get all of
    // it.
    const bool details = kdsBarShowsDetails(width());
    m_wallClock->setVisible(details);
    m_count->setVisible(details);
    m_bar->setFixedHeight(int(barHeight(this)));
    // Has to precede relayout(), which reads the board's width. The minimum of 1 covers a viewport
    // that has no width yet.
    m_board->setFixedWidth(std::max(1, m_boardArea->viewport()->width()));
    m_board->relayout();
}

void KdsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Runs before rebuild() because it empties m_chipStations, which rebuildChips() compares
        // on the next change. The rebuild then reads the names on the cards again in the new
        // language.
        refreshTexts();
        m_state->rebuild();
    }
    QWidget::changeEvent(event);
}

void KdsScreen::refreshTexts()
{
    const FloorL &t = floorL(this);
    m_backTab->setLabel(t.back);
    m_ordersTab->setLabel(t.orders);
    m_dishesTab->setLabel(t.dishes);
    m_undoTab->setLabel(t.undo);
    for (auto *b : m_top->findChildren<SyncRefreshButton *>())
        b->setToolTip(t.refresh);
    m_chipStations.clear(); // the "All stations" chip reads its text again
}

// Brings the station chips in line with the state. The row stays hidden without stations, and it
// is built anew only when the stations or the chosen filter differ from those it was made for.
void KdsScreen::rebuildChips()
{
    const QStringList stations = m_state->stations();
    m_chipsArea->setVisible(!stations.isEmpty());
    if (stations == m_chipStations && m_state->stationFilter() == m_chipFilter && m_chipsRow)
        return;
    m_chipStations = stations;
    m_chipFilter = m_state->stationFilter();
    auto *row = new QWidget;
    row->setStyleSheet(str("background:black;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    const auto chip = [&](const QString &label, std::optional<QString> station) {
        // An empty optional stands for all stations, so with no filter set the first chip is the
        // selected one.
        const bool selected = m_state->stationFilter() == station;
        layout->addWidget(
            new KdsChip(label, selected, [this, station] { m_state->setStationFilter(station); }));
    };
    chip(floorL(this).allStations, std::nullopt);
    for (const QString &s : stations)
        chip(s, s);
    layout->addStretch();
    m_chipsArea->setWidget(row);
    m_chipsRow = row;
}

// Follows a change of the cards or of the view. The page is picked in a fixed order: progress
// until the state has loaded, then the empty page if there are no cards, whichever tab is active,
// and after that dishes or board.
void KdsScreen::onChanged()
{
    rebuildChips();
    const bool loaded = m_state->loaded();
    const auto &cards = m_state->cards();
    if (!loaded)
        m_body->setCurrentWidget(m_progress);
    else if (cards.isEmpty())
        m_body->setCurrentWidget(m_empty);
    else if (m_state->showDishes())
        m_body->setCurrentWidget(m_dishes);
    else
        m_body->setCurrentWidget(m_boardArea);
    const FloorL &t = floorL(this);
    static_cast<KdsEmpty *>(m_empty)->set(
        m_state->live(), m_state->live() ? t.everythingCooked : t.kitchenNoConnection);
    // Before the first load the spinner is shown, so the offline mark waits until there is
    // something that could be out of date.
    m_offline->setVisible(loaded && !m_state->live());
    m_ordersTab->setActive(!m_state->showDishes());
    m_dishesTab->setActive(m_state->showDishes());
    // The dish totals are computed only while that page is chosen.
    if (m_state->showDishes())
        m_dishModel->setDishes(m_state->dishes());
    m_board->setFixedWidth(std::max(1, m_boardArea->viewport()->width()));
    // Needed even at an unchanged width: the boxes and pictures still describe the previous cards.
    m_board->relayout();
    // The title and the count depend on the number of cards, so they are renewed now and do not
    // wait for the next second.
    onTicked();
}

void KdsScreen::onTicked()
{
    const FloorL &t = floorL(this);
    const QString title = fmt(t.kitchenInProgress,
                              {{QStringLiteral("n"), QString::number(m_state->cards().size())}});
    // ElidedText declares no Q_OBJECT, so it cannot be searched for by type. It is found by its
    // object name, and the cast holds as long as no other widget in the strip uses that name.
    if (auto *text = static_cast<ElidedText *>(m_top->findChild<QWidget *>(str("kdsTitleText"))))
        text->setText(title);
    m_title->setText(title);
    m_count->setText(QString::number(m_state->cards().size()));
    m_wallClock->update();
    // A tick changes clocks and perhaps header colours but no sizes, so no new layout is needed.
    m_board->updateHeaders();
}

KdsScreen::Body KdsScreen::body() const
{
    QWidget *w = m_body->currentWidget();
    if (w == m_progress)
        return Body::progress;
    if (w == m_empty)
        return Body::empty;
    if (w == m_dishes)
        return Body::dishes;
    return Body::board;
}

QString KdsScreen::titleText() const
{
    return m_title->text();
}

bool KdsScreen::offlineMarkShown() const
{
    // Asks about visibility relative to this screen, so the answer is also right while the screen
    // itself is not shown. The methods below do the same.
    return m_offline->isVisibleTo(this);
}

bool KdsScreen::chipsShown() const
{
    return m_chipsArea->isVisibleTo(this);
}

QStringList KdsScreen::chipLabels() const
{
    // KdsChip has no Q_OBJECT either, so the search is for its base class and dynamic_cast picks
    // out the chips. Before the first row is built the list is empty.
    QStringList labels;
    if (m_chipsRow)
        for (auto *c : m_chipsRow->findChildren<PressInk *>())
            if (auto *chip = dynamic_cast<KdsChip *>(c))
                labels.append(chip->label());
    return labels;
}

bool KdsScreen::barDetailsShown() const
{
    return m_wallClock->isVisibleTo(this) && m_count->isVisibleTo(this);
}

QString KdsScreen::wallClockText() const
{
    return static_cast<WallClock *>(m_wallClock)->text();
}

QString KdsScreen::emptyText() const
{
    return static_cast<KdsEmpty *>(m_empty)->text();
}

QList<KdsBarTab *> KdsScreen::tabs() const
{
    return {m_backTab, m_ordersTab, m_dishesTab, m_undoTab};
}

// Leaves the screen in one of two ways: back to the route below, or to the sign-in screen of this
// location as the new root. Outside a navigator it does nothing.
void KdsScreen::goBack()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Popping needs all three: not a landing, something below, and this screen on top. If one is
    // missing, control goes on to the sign-in route, provided one is registered.
    if (!m_landing && navigator->canPop() && navigator->topRoute() == this) {
        navigator->pop();
        return;
    }
    // A kitchen user's landing has nothing of theirs below it (at most the pairing screens): the
    // location's lock screen takes over.
    if (officeRoutes().signIn)
        navigator->setRoot(officeRoutes().signIn(m_state->api().locationId()));
}

void KdsScreen::toast(const QString &text, bool error)
{
    FloorToastOptions options;
    options.error = error;
    showFloorToast(m_toasts, text, std::move(options));
}

// Shows the reason dialog and resumes when it closes. The texts are taken by value because the
// coroutine is suspended while the dialog is open and the caller's strings may be gone by then.
// Closing without confirming gives an empty optional.
QCoro::Task<std::optional<QString>> KdsScreen::pickReason(QString confirmLabel,
                                                          QString subtitle,
                                                          QString title)
{
    // Shared by the preset buttons, the text field and the confirm button, whose handlers run long
    // after the builder has returned.
    auto chosen = std::make_shared<QString>();
    ModalBuilder builder = [chosen, confirmLabel, subtitle](QWidget *dialog) -> QWidget * {
        const FloorL &t = floorL(dialog);
        auto *content = new QWidget;
        content->setObjectName(str("kdsReason"));
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 4, 16, 8);
        layout->setSpacing(8);
        auto *sub = new QLabel(subtitle);
        sub->setObjectName(str("kdsReasonSubtitle"));
        sub->setWordWrap(true);
        sub->setStyleSheet(str("color:#C7C7CC;font-size:15px;"));
        layout->addWidget(sub);
        // Created before the buttons because their handlers capture it, though it is placed below
        // them.
        auto *field = new QLineEdit;
        auto list = std::make_shared<QList<QPushButton *>>();
        const QString align
            = dialog->layoutDirection() == Qt::RightToLeft ? str("right") : str("left");
        // Highlights the preset whose text equals the current reason. Typing something else
        // therefore clears the highlight, and typing a preset's exact words sets it.
        const auto restyle = [list, chosen, align] {
            for (QPushButton *b : *list) {
                const bool on = b->text() == *chosen;
                b->setStyleSheet(str("QPushButton{text-align:%3;padding:12px;border-radius:10px;"
                                     "font-size:15px;color:%1;background:%2;}")
                                     .arg(on ? str("white") : str("#EBEBF5"),
                                          on ? str("#0071E3") : str("#2C2C2E"),
                                          align));
            }
        };
        for (const QString &text :
             {t.reasonChangedMind, t.reasonCashierMistake, t.reasonOutOfIngredient}) {
            auto *b = new QPushButton(text);
            b->setObjectName(str("kdsReasonPreset"));
            b->setFocusPolicy(Qt::NoFocus);
            list->append(b);
            // A preset replaces whatever was typed, so the field is emptied as well. Signals are
            // blocked around that, which keeps listeners of the field from reacting to a change
            // the cook did not type.
            QObject::connect(b, &QPushButton::clicked, b, [chosen, text, restyle, field] {
                *chosen = text;
                field->blockSignals(true);
                field->clear();
                field->blockSignals(false);
                restyle();
            });
            layout->addWidget(b);
        }
        restyle();
        field->setObjectName(str("kdsReasonField"));
        field->setPlaceholderText(t.customReason);
        field->setStyleSheet(str("QLineEdit{padding:10px;border-radius:10px;font-size:15px;"
                                 "background:#2C2C2E;color:white;}"));
        // textEdited comes from the user's typing and not from changes made in code, so emptying
        // the field for a preset does not overwrite the reason just chosen.
        QObject::connect(
            field, &QLineEdit::textEdited, field, [chosen, restyle](const QString &text) {
                *chosen = text;
                restyle();
            });
        clearFieldSuffix(field, [chosen, restyle, field] {
            field->clear();
            chosen->clear();
            restyle();
        });
        layout->addWidget(field);
        auto *confirm = new QPushButton(confirmLabel);
        confirm->setObjectName(str("kdsReasonConfirm"));
        confirm->setMinimumHeight(48);
        confirm->setStyleSheet(str("QPushButton{border-radius:12px;color:white;font-weight:600;"
                                   "font-size:16px;background:#FF453A;}"));
        const QString noReason = t.noReasonGiven;
        // The reason is read at the click, so it is the latest one. With nothing chosen, or only
        // blanks, kdsConfirmedReason() gives the no-reason text; a confirmed dialog thus differs
        // from a dismissed one.
        QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm, chosen, noReason] {
            closeModalWith(confirm, kdsConfirmedReason(*chosen, noReason));
        });
        auto *footer = new QWidget;
        auto *footerLayout = new QHBoxLayout(footer);
        footerLayout->setContentsMargins(16, 8, 16, 16);
        footerLayout->addWidget(confirm);
        (void)dialog;
        return new OfficeDialogBody(content, footer);
    };
    ModalOptions options;
    options.title = title;
    std::optional<QString> reason
        = co_await showCenteredModal<QString>(this, builder, 420, options);
    co_return reason;
}

} // namespace tovu
