/*
 * Runs the till's money dialogs: taking a payment in one or several parts, taking a prepayment,
 * picking a discount and redeeming bonuses. The arithmetic sits in plain state objects that hold
 * amounts in minor units and the typed entry as text in whole units; the panels own such a state,
 * pass each tap to it and then redraw from it. In the payment panel every change goes through
 * changed(), which rebuilds the rows, the cash buttons and the main button and then reports
 * progress. A panel ends by closing its modal with a typed value, and the coroutines at the end of
 * the file show that modal and hand the value to their caller. Chips and cash buttons carry their
 * value as a dynamic property, which is how a rebuild matches them to the state.
 */
#include "till_payment.h"

#include "format.h"
#include "i18n.h"
#include "i18n/discounts_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/till_money_l10n.h"
#include "i18n/till_payment_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "money_rules.h"
#include "navigator.h"
#include "printer_words.h"
#include "text_isolation.h"
#include "till_dialogs.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovu {

namespace {

// Nine digits keep the later multiplication far from overflow: 999 999 999 units become 99 999 999
// 900 minor units, which fits a qint64 easily.
constexpr int EntryDigits = 9;
// Compared with the width of the dialog's scrolled columns, not with that of the window or the
// screen.
constexpr double TwoColumnsFrom = 560;
constexpr int RightColumnWidth = 300;
constexpr QRgb KeyGrey = 0xFF787880;
constexpr QRgb CashBorderGrey = 0xFF8E8E93;

QString backspaceKey()
{
    return QStringLiteral("\u232B");
}

QString cashKey()
{
    return QStringLiteral("cash");
}

// The money keypads' typing: "⌫" drops the last digit, "C" clears, at most nine digits, and a
// lone "0" gives way to the next digit.
void typeMoneyKey(QString &entry, const QString &key)
{
    if (key == backspaceKey()) {
        // Chopping an empty entry leaves it empty, so repeated backspaces need no guard.
        entry.chop(1);
    } else if (key == QLatin1String("C")) {
        entry.clear();
    } else if (key.size() == 1 && key.at(0).isDigit()) {
        // Without this case typing 0 and then 5 would show "05", and the text would no longer
        // equal the "5" that rebuildCash compares it with.
        if (entry == QLatin1String("0"))
            entry = key;
        else if (entry.size() < EntryDigits)
            entry += key;
    }
}

// Whole units typed as minor units; 0 when the entry is empty or not a number.
qint64 entryAmount(const QString &entry)
{
    // The entry "250" becomes 25 000. An empty entry fails to parse and gives 0, so a caller that
    // treats empty as "the whole remainder" must test for it first, as PaymentPanelState::entered
    // does.
    bool ok = false;
    const qint64 units = entry.toLongLong(&ok);
    return ok ? units * 100 : 0;
}

// Takes a widget out of view at once and deletes it later: it may be running its own tap.
void retire(QWidget *widget)
{
    // Null is accepted because the rebuild loops pass item->widget(), which is null for a spacer.
    if (!widget)
        return;
    widget->hide();
    // Detaching counts as much as hiding: from here on findChildren on the old parent no longer
    // finds the widget, although its deletion waits for the event loop. The rebuilds look up their
    // new chips and buttons right after retiring the old ones and rely on this.
    widget->setParent(nullptr);
    widget->deleteLater();
}

// Lays its items out left to right (right to left in RTL), wrapping into rows.
class FlowLayout final : public QLayout
{
public:
    FlowLayout(QWidget *parent, int spacing)
        : QLayout(parent)
        , m_gap(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowLayout() override
    {
        // A layout owns its items but not the widgets in them, so only the items are deleted. The
        // qualified name states that this class's own takeAt runs, since a destructor does not
        // reach an override in a subclass.
        while (QLayoutItem *item = FlowLayout::takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // The dry run of arrange: the same wrapping as setGeometry, but no item is moved, so the
    // height promised here is the height used later at that width.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override
    {
        // The preferred width is everything on one row. Each item adds a gap, so one too many is
        // taken off at the end, and the max keeps an empty layout at 0 instead of a negative
        // width.
        int w = 0;
        for (QLayoutItem *item : m_items)
            w += item->sizeHint().width() + m_gap;
        return QSize(std::max(0, w - m_gap), heightForWidth(std::max(1, w - m_gap)));
    }
    QSize minimumSize() const override
    {
        // Rows can wrap until each holds a single item, so the narrowest usable width is that of
        // the widest item alone.
        QSize size;
        for (QLayoutItem *item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Walks the items once, keeping the next free position and the tallest item of the current
    // row, and returns the height used. With a width of 100, a gap of 8 and three items of 40 ×
    // 30, the second goes to x = 48 and ends at 88, the third would end at 136 and wraps to y =
    // 38, and the result is 68.
    int arrange(const QRect &rect, bool apply) const
    {
        const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        int x = rect.x();
        int y = rect.y();
        int line = 0;
        for (QLayoutItem *item : m_items) {
            // An item wider than the row is squeezed to the row's width, so it never reaches past
            // the edge.
            const int w = std::min(item->sizeHint().width(), std::max(1, rect.width()));
            const int h
                = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            // The first test keeps the item that opens a row from wrapping. Without it an item
            // that does not fit would leave an empty row behind.
            if (x > rect.x() && x + w > rect.x() + rect.width()) {
                x = rect.x();
                y += line + m_gap;
                line = 0;
            }
            if (apply) {
                const QRect place(x, y, w, h);
                // Positions are worked out left to right and only mirrored here, so the wrapping
                // is the same in both directions.
                item->setGeometry(rtl ? QStyle::visualRect(Qt::RightToLeft, rect, place) : place);
            }
            x += w + m_gap;
            line = std::max(line, h);
        }
        return y + line - rect.y();
    }

    QList<QLayoutItem *> m_items;
    int m_gap;
};

// Adding a widget to the layout makes box its parent. That lets the panels find the chips later
// through findChildren on the returned box, and it ties their lifetime to it.
QWidget *flowOf(const QList<QWidget *> &items, QWidget *parent = nullptr)
{
    auto *box = new QWidget(parent);
    auto *flow = new FlowLayout(box, 8);
    for (QWidget *item : items)
        flow->addWidget(item);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    return box;
}

// Tells its owner its width on every resize.
class WidthWatcher final : public QWidget
{
public:
    // The callback runs inside the resize event, so it should do nothing when the width changes
    // nothing, as layOut does by returning early.
    explicit WidthWatcher(std::function<void(int)> onWidth)
        : m_onWidth(std::move(onWidth))
    {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_onWidth)
            m_onWidth(width());
    }

private:
    std::function<void(int)> m_onWidth;
};

// The service-charge switch.
class ToggleSwitch final : public QAbstractButton
{
public:
    explicit ToggleSwitch(bool on, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setChecked(on);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(51, 31); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.45);
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? rgba(palette::Green) : withOpacity(rgba(KeyGrey), 0.32));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const double d = track.height() - 4;
        // The knob is on the right when exactly one of "checked" and "right to left" holds, so
        // "on" points to the trailing side in both directions.
        const bool right = isChecked() != (layoutDirection() == Qt::RightToLeft);
        // At the hinted 51 × 31 the track is 50 × 30 and the knob 26 across. It sits at x = 22.5
        // on the right and at 2.5 on the left, which leaves 2 pixels to the track on either side.
        const double x = right ? track.right() - 2 - d : track.left() + 2;
        p.setBrush(rgba(palette::White));
        p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    }
};

// A quick-cash button: outlined, blue when selected.
class CashAmount final : public PressInk
{
public:
    CashAmount(QString label, bool selected, std::function<void()> onTap)
        : m_label(std::move(label))
    {
        setBorderRadius(10);
        setSelected(selected);
        setOnTap(std::move(onTap));
        setAccessibleName(m_label);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString label() const { return m_label; }
    QSize sizeHint() const override { return QSize(90, 48); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = isSelected() ? 2 : 1;
        const QColor line = isSelected() ? rgba(palette::AccentBlue) : rgba(CashBorderGrey);
        p.setPen(QPen(line, border));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the box is drawn in by half the border. The 2-pixel
        // line of a selected button then stays inside the widget instead of being cut at its
        // edges.
        const QRectF box
            = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.drawRoundedRect(box, 10, 10);
        paintTint(p);
        // Shrunk to fit: the type gets smaller until the label fits the button.
        const QRectF textBox = box.adjusted(6, 0, -6, 0);
        double px = 16;
        QFont font = kitFont(this, px, QFont::DemiBold);
        // Steps down one pixel at a time from 16 and stops at 9, even when the label is still too
        // wide there.
        while (px > 9 && QFontMetricsF(font).horizontalAdvance(m_label) > textBox.width()) {
            px -= 1;
            font = kitFont(this, px, QFont::DemiBold);
        }
        p.setFont(font);
        p.setPen(isSelected() ? rgba(palette::AccentBlue) : rgba(palette::White));
        p.drawText(textBox, Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
};

// A one-line text whose type shrinks until it fits the width it gets. It paints in its own
// direction, so a mixed Arabic text with digits keeps its order.
class FitText final : public QWidget
{
public:
    FitText(QString text,
            double px,
            int weight,
            QColor color,
            Qt::Alignment alignment = Qt::AlignTrailing)
        : m_text(std::move(text))
        , m_px(px)
        , m_weight(weight)
        , m_color(std::move(color))
        , m_alignment(alignment)
    {
        // Ignored lets a row give the text less than its full width, and paintEvent then shrinks
        // the type. The height stays fixed at that of the full-size font, so a shrunk amount does
        // not make its row jump.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(40);
        // Both the size hint and the painted type come from kitFont, so the callback has to renew
        // the geometry as well as the pixels.
        watchKitScope(this, [this] {
            updateGeometry();
            update();
        });
    }
    QSize sizeHint() const override
    {
        // Measured at the full type size, whatever size is painted now. The width is rounded up
        // with 2 pixels to spare, so that a text given exactly its hint is not shrunk by a
        // rounding difference.
        const QFontMetricsF fm(kitFont(this, m_px, m_weight));
        return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 2, int(std::ceil(fm.height())));
    }
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setLayoutDirection(layoutDirection());
        double px = m_px;
        QFont font = kitFont(this, px, m_weight);
        // Worked out afresh on each paint from the full size, so the text grows back when the row
        // gets wider.
        while (px > 9 && QFontMetricsF(font).horizontalAdvance(m_text) > width()) {
            px -= 1;
            font = kitFont(this, px, m_weight);
        }
        p.setFont(font);
        p.setPen(m_color);
        // The painter follows the widget's direction, so the trailing edge is the right one.
        p.drawText(QRectF(rect()), int(m_alignment | Qt::AlignVCenter), m_text);
    }

private:
    QString m_text;
    double m_px;
    int m_weight;
    QColor m_color;
    Qt::Alignment m_alignment;
};

enum class RowSize { Normal, Large, Largest };

// A left-column row: its label at the start, its amount at the end.
QWidget *sumRow(const QString &label,
                const QString &amount,
                RowSize size,
                const QColor &color = rgba(palette::White))
{
    const double px = size == RowSize::Normal ? 16 : size == RowSize::Large ? 22 : 30;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(12);
    // Only a Normal row mutes its label. In the larger rows label and amount share the colour,
    // which is how the green of the change reaches both.
    auto *name = new KitText(label,
                             size == RowSize::Normal ? 16 : 18,
                             size == RowSize::Normal ? rgba(palette::TillSecondary) : color);
    auto *value
        = new FitText(amount, px, size == RowSize::Normal ? QFont::DemiBold : QFont::Bold, color);
    value->setObjectName(QStringLiteral("paymentRowAmount"));
    h->addWidget(name, 0);
    // The stretch gives the amount whatever the label leaves. A long label therefore shrinks the
    // figure's type rather than pushing it out of the row.
    h->addWidget(value, 1);
    return row;
}

KitText *caption(const QString &text)
{
    auto *c = new KitText(text, 14, rgba(palette::TillSecondary));
    c->setWeight(QFont::DemiBold);
    return c;
}

// The box above a keypad: a caption over the amount, both at the end.
KitBox *amountBox(KitText *captionText, KitText *value)
{
    auto *box = new KitBox(withOpacity(rgba(KeyGrey), 0.24), 12);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(16, 10, 16, 12);
    v->setSpacing(2);
    captionText->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    v->addWidget(captionText);
    v->addWidget(value);
    return box;
}

} // namespace

// ---- arithmetic

PaymentPanelState::PaymentPanelState(qint64 due_,
                                     double servicePercent_,
                                     bool roundingOn_,
                                     QString method_)
    : due(due_)
    , servicePercent(servicePercent_)
    , roundingOn(roundingOn_)
    , method(std::move(method_))
    , serviceOn(servicePercent_ > 0)
{}

AmountToPay PaymentPanelState::amounts() const
{
    // Nothing here is stored: each figure is worked out again from due, the switch, the tip and
    // the rounding setting, so they cannot drift apart. A switched-off service charge goes in as 0
    // percent, while servicePercent itself is kept for switching it on again.
    return amountToPay(due, serviceOn ? servicePercent : 0, tipPercent, roundingOn);
}

qint64 PaymentPanelState::serviceCharge() const
{
    return amounts().serviceCharge;
}

qint64 PaymentPanelState::tip() const
{
    return amounts().tip;
}

qint64 PaymentPanelState::rounding() const
{
    return amounts().rounding;
}

qint64 PaymentPanelState::charge() const
{
    return amounts().charge;
}

qint64 PaymentPanelState::paid() const
{
    qint64 sum = 0;
    for (const TenderPayment &p : payments)
        sum += p.amount;
    return sum;
}

qint64 PaymentPanelState::remaining() const
{
    // Held at 0 so that the callers can read 0 as "nothing left to pay" and never have to deal
    // with a negative sum.
    return std::max<qint64>(0, charge() - paid());
}

qint64 PaymentPanelState::entered() const
{
    // An empty entry stands for the exact remainder, so accepting without typing pays all that is
    // left. A typed "0" is different: it counts as 0, and canAccept refuses it while something is
    // still due.
    return entry.isEmpty() ? remaining() : entryAmount(entry);
}

qint64 PaymentPanelState::shownChange() const
{
    return changeFor(method, entered(), remaining());
}

QList<qint64> PaymentPanelState::quickCash() const
{
    QList<qint64> amounts;
    // Only cash has notes to hand over. The empty list also makes the panel hide the whole block
    // of buttons.
    if (method != cashKey() || remaining() <= 0)
        return amounts;
    // Works in whole units. A dropped fraction is still covered, because a suggestion has to be
    // above r and so is at least one whole unit more.
    const qint64 r = remaining() / 100;
    for (const qint64 step : {1000, 5000, 10000, 50000, 100000}) {
        // Rounds r up to a multiple of the step. For r = 37 200 the steps give 38 000, 40 000, 40
        // 000 again, 50 000 and 100 000, so four buttons are left once the repeat is skipped. For
        // r = 40 000 the first three steps give r itself, which paying the exact sum already
        // covers, and only 50 000 and 100 000 remain.
        const qint64 next = (r + step - 1) / step * step;
        if (next > r && !amounts.contains(next))
            amounts.append(next);
    }
    // The cut matters when all five steps differ: r = 12 345 gives 13 000, 15 000, 20 000, 50 000
    // and 100 000, and the last is dropped.
    return amounts.mid(0, 4);
}

bool PaymentPanelState::canAccept() const
{
    // Zero is acceptable only when nothing remains. That exception lets the cashier close an order
    // whose charge was rounded down to nothing.
    return !(entered() < 1 && remaining() != 0);
}

void PaymentPanelState::key(const QString &k)
{
    typeMoneyKey(entry, k);
}

void PaymentPanelState::setServiceOn(bool on)
{
    // Refused without a signal to the caller. The panel therefore sets its switch from serviceOn
    // after each attempt instead of trusting the position it was tapped into.
    if (!extrasLocked() && servicePercent > 0)
        serviceOn = on;
}

void PaymentPanelState::setTipPercent(int percent)
{
    if (!extrasLocked())
        tipPercent = percent;
}

void PaymentPanelState::setEntryUnits(qint64 units)
{
    // Zero, the "no change" button, empties the entry, which entered() reads as the exact
    // remainder. Writing "0" instead would mean that no money was received.
    entry = units > 0 ? QString::number(units) : QString();
}

PaymentPanelState::Accepted PaymentPanelState::accept()
{
    // Both are read before a payment is added, because adding one lowers remaining() and with it
    // the meaning of an empty entry.
    const qint64 a = entered();
    const qint64 r = remaining();
    if (a <= 0 && r == 0 && payments.isEmpty()) {
        // Rounding left nothing to pay: one zero payment of the chosen method stands for it.
        payments.append(TenderPayment{method, 0});
        lastChange = 0;
        entry.clear();
        return Accepted::Closes;
    }
    if (a < 1)
        return Accepted::Nothing;
    // Only the part that settles the order is recorded. With 37 200 units due and 50 000 handed
    // over, the payment is 37 200 and the surplus goes to changeFor. The sum of the payments thus
    // does not grow past the charge.
    const qint64 amount = std::min(a, r);
    const qint64 change = changeFor(method, a, r);
    if (amount > 0)
        payments.append(TenderPayment{method, amount});
    // Replaced by each accepted payment, so the result carries the change of the last one and not
    // a sum.
    lastChange = change;
    // Cleared after the payment is stored, so entered() now offers the new remainder. After 20 000
    // of 37 200 the panel shows 17 200 ready to be accepted.
    entry.clear();
    return charge() - paid() > 0 ? Accepted::Stays : Accepted::Closes;
}

PaymentResult PaymentPanelState::result() const
{
    PaymentResult out;
    // The change is the one noted by the last accept. The rounding, service charge and tip are
    // calculated again from the present settings, so those must not move between the last payment
    // and this call.
    out.change = lastChange;
    for (const TenderPayment &p : payments) {
        boost::json::object entryObject;
        entryObject["method"] = p.method.toStdString();
        entryObject["amount"] = p.amount;
        out.payments.push_back(std::move(entryObject));
    }
    out.rounding = rounding();
    out.serviceCharge = serviceCharge();
    out.tip = tip();
    return out;
}

PaymentProgress PaymentPanelState::progress() const
{
    // The values are matched by position, and four of the five are amounts, so a swapped pair
    // would still compile. Keep the order in step with the fields of PaymentProgress.
    return PaymentProgress{charge(), entered(), method, paid(), remaining()};
}

qint64 PrepaymentPanelState::amount() const
{
    return entryAmount(entry);
}

qint64 PrepaymentPanelState::left() const
{
    // Without a positive total there is nothing to count down from, and the clamp below would get
    // an upper bound under its lower one.
    if (total <= 0)
        return 0;
    // A total of 100 000 with 30 000 typed leaves 70 000; with 120 000 typed it shows 0 rather
    // than a negative remainder.
    return std::clamp<qint64>(total - amount(), 0, total);
}

void PrepaymentPanelState::key(const QString &k)
{
    typeMoneyKey(entry, k);
}

// ---- payment panel

PaymentPanel::PaymentPanel(Setup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_state(m_setup.due,
              m_setup.servicePercent,
              m_setup.rounding,
              m_setup.aggregator ? m_setup.aggregator->key : defaultPaymentMethodKey())
{
    const L &t = generalL(m_setup.language);
    const TillMoneyL &money = tillMoneyL(m_setup.language);

    // layOut uses m_columns and m_right, so both must be set before the first resize reaches this
    // widget.
    auto *columns = new WidthWatcher([this](int width) { layOut(width); });
    m_columns = columns;
    auto *box = new QBoxLayout(QBoxLayout::TopToBottom, columns);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(16);

    auto *left = new QWidget;
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(12);

    // The whole row is left out when no service charge applies, so m_switch may be missing and
    // rebuild tests it.
    if (m_setup.servicePercent > 0) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        const QString serviceLabel = fmt(
            money.serviceCharge, {{QStringLiteral("pct"), percentText(m_setup.servicePercent)}});
        auto *label
            = new FitText(serviceLabel, 16, QFont::Normal, rgba(palette::White), Qt::AlignLeading);
        // Replaces the Ignored policy of FitText, so the label asks for its own width here and the
        // amount beside it takes the rest.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Calculated once from the full due, so the figure tells what the charge is worth and
        // stays the same while the switch is off.
        auto *amount = new KitText(
            signedMoney(QLatin1Char('+'),
                        formatMoney(serviceCharge(m_setup.due, m_setup.servicePercent))),
            16,
            rgba(palette::TillSecondary));
        amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        auto *toggle = new ToggleSwitch(m_state.serviceOn);
        toggle->setObjectName(QStringLiteral("serviceSwitch"));
        toggle->setAccessibleName(serviceLabel);
        connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { setServiceOn(on); });
        m_switch = toggle;
        h->addWidget(label, 0);
        h->addWidget(amount, 1);
        h->addWidget(toggle, 0);
        leftColumn->addWidget(row);
    }

    if (m_setup.tipsOffered) {
        leftColumn->addWidget(caption(money.tip));
        QList<QWidget *> chips;
        for (const int percent : {0, 5, 10, 15}) {
            const QString label
                = percent == 0 ? money.noTip : QString::number(percent) + QLatin1Char('%');
            auto *chip = new Chip(
                label, std::nullopt, percent == 0, [this, percent] { setTipPercent(percent); });
            // The property, not the label, ties a chip to its percentage: rebuild and tipChip both
            // read it back. The label of 0 is a word in the user's language and could not serve.
            chip->setProperty("tipPercent", percent);
            m_tipChips.append(chip);
            chips.append(chip);
        }
        leftColumn->addWidget(flowOf(chips));
    }

    m_rowsBox = new QWidget;
    auto *rowsLayout = new QVBoxLayout(m_rowsBox);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(4);
    leftColumn->addWidget(m_rowsBox);

    leftColumn->addWidget(caption(t.paymentMethod));
    QList<QWidget *> methodChips;
    QStringList keys;
    // The aggregator comes first, and its key is left out of the active methods below. If it were
    // listed twice, both chips would show as selected.
    if (m_setup.aggregator)
        keys.append(m_setup.aggregator->key);
    for (const QString &key : activePaymentMethodKeys())
        if (!m_setup.aggregator || key != m_setup.aggregator->key)
            keys.append(key);
    for (const QString &key : keys) {
        // The aggregator brings its own label in the setup; the other keys get theirs from the
        // payment words of the language.
        const QString label = m_setup.aggregator && key == m_setup.aggregator->key
                                  ? m_setup.aggregator->label
                                  : methodLabel(key);
        auto *chip = new Chip(
            label, std::nullopt, key == m_state.method, [this, key] { chooseMethod(key); });
        m_methodChips.append({key, chip});
        methodChips.append(chip);
    }
    leftColumn->addWidget(flowOf(methodChips));
    leftColumn->addStretch(1);

    m_right = new QWidget;
    auto *rightColumn = new QVBoxLayout(m_right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(12);
    // A placeholder that marks the place above the amount box. It has no layout, which tells
    // rebuildCash to make the real block on its first run even if the list of amounts is empty.
    m_cashBlock = new QWidget;
    rightColumn->addWidget(m_cashBlock);
    m_amountCaption = new KitText(QString(), 14, rgba(palette::TillSecondary));
    m_amountValue = new KitText(QString(), 30, rgba(palette::White));
    m_amountValue->setWeight(QFont::Bold);
    rightColumn->addWidget(amountBox(m_amountCaption, m_amountValue));
    m_keypad = new Keypad([this](const QString &k) { key(k); }, Keypad::digitKeys(), 64, 8);
    m_keypad->setLayoutDirection(Qt::LeftToRight); // digits keep their order in RTL languages
    rightColumn->addWidget(m_keypad);
    rightColumn->addStretch(1);

    box->addWidget(left, 1, Qt::AlignTop);
    box->addWidget(m_right, 0, Qt::AlignTop);

    // Made without an action; rebuild gives it one as soon as the state can accept, and takes it
    // away when it no longer can.
    m_primary = primaryButton(t.payButton, {});
    m_primary->setObjectName(QStringLiteral("paymentPrimary"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OfficeDialogBody(columns, m_primary));

    // Runs last because it touches nearly every widget made above. The progress report after it
    // lets a listener know the charge before the first tap.
    rebuild();
    if (m_setup.onProgress)
        m_setup.onProgress(m_state.progress());
}

void PaymentPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Measured once the new size has reached the scrolled content.
    QTimer::singleShot(0, this, [this] { fitKeypad(); });
}

// Lowers the keys until the dialog's content fits its scroll area without scrolling. It only ever
// lowers them, so a dialog that grows again keeps the smaller keys.
void PaymentPanel::fitKeypad()
{
    constexpr int LowestKey = 44;
    auto *scroll = findChild<QScrollArea *>();
    QWidget *content = scroll ? scroll->widget() : nullptr;
    if (!content || !m_keypad || m_keypad->rowCount() < 1)
        return;
    const int room = scroll->viewport()->height();
    const int width = scroll->viewport()->width();
    // Wrapped chips make the height depend on the width, so the plain size hint is used only for
    // content that has no such dependency.
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                    : content->sizeHint().height();
    const int key = m_keypad->keyHeight();
    if (needed <= room || key <= LowestKey)
        return;
    const int over = needed - room;
    const int rows = m_keypad->rowCount();
    // The overflow is shared among the rows and rounded up. With 60 pixels too many and 4 rows,
    // (60 + 3) / 4 takes 15 off each, so a key of 64 becomes 49. Rounding up takes at least one
    // pixel off per pass, which is why the repeated measuring comes to an end.
    m_keypad->setKeyHeight(std::max(LowestKey, key - (over + rows - 1) / rows));
    // Measured again once the lower keys are laid out; it ends at the floor at the latest.
    QTimer::singleShot(0, this, [this] { fitKeypad(); });
}

QString PaymentPanel::methodLabel(const QString &key) const
{
    return paymentMethodLabel(screenPaymentWords(m_setup.language), key);
}

void PaymentPanel::layOut(int width)
{
    const bool two = width >= TwoColumnsFrom;
    auto *box = static_cast<QBoxLayout *>(m_columns->layout());
    // Most resizes do not cross the threshold, and they leave here without disturbing the layout.
    // The direction is checked too, so the first call still acts when only the flag happens to
    // match.
    if (two == m_twoColumns
        && box->direction() == (two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_twoColumns = two;
    box->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    box->setSpacing(two ? 20 : 16);
    if (two) {
        m_right->setFixedWidth(RightColumnWidth);
    } else {
        // setFixedWidth sets both the minimum and the maximum, so both have to be released or the
        // stacked column would stay at 300.
        m_right->setMinimumWidth(0);
        m_right->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Stacked, the right column takes the whole width; side by side, both stay at the top.
    box->setAlignment(m_right, two ? Qt::AlignTop : Qt::Alignment());
}

Chip *PaymentPanel::methodChip(const QString &key) const
{
    for (const auto &[k, chip] : m_methodChips)
        if (k == key)
            return chip;
    return nullptr;
}

Chip *PaymentPanel::tipChip(int percent) const
{
    for (Chip *chip : m_tipChips)
        if (chip->property("tipPercent").toInt() == percent)
            return chip;
    return nullptr;
}

QAbstractButton *PaymentPanel::cashButton(qint64 units) const
{
    if (!m_cashBlock)
        return nullptr;
    // The block keeps its "no change" button while it is hidden for other methods, so visibility
    // has to be part of the match. isVisibleTo asks relative to this panel and also works before
    // the dialog is on screen.
    for (auto *button : m_cashBlock->findChildren<QAbstractButton *>())
        if (button->property("cashUnits").toLongLong() == units && button->isVisibleTo(this))
            return button;
    return nullptr;
}

QAbstractButton *PaymentPanel::serviceSwitch() const
{
    return m_switch;
}

QString PaymentPanel::amountCaption() const
{
    return m_amountCaption->text();
}

QString PaymentPanel::amountText() const
{
    return m_amountValue->text();
}

void PaymentPanel::key(const QString &k)
{
    m_state.key(k);
    changed();
}

void PaymentPanel::chooseMethod(const QString &key)
{
    m_state.chooseMethod(key);
    changed();
}

void PaymentPanel::setTipPercent(int percent)
{
    m_state.setTipPercent(percent);
    changed();
}

void PaymentPanel::setServiceOn(bool on)
{
    m_state.setServiceOn(on);
    changed();
}

void PaymentPanel::chooseCash(qint64 units)
{
    m_state.setEntryUnits(units);
    changed();
}

void PaymentPanel::accept()
{
    // Tested here as well as in rebuild, so a direct call cannot take a payment that the button
    // would not offer.
    if (!m_state.canAccept())
        return;
    const PaymentPanelState::Accepted outcome = m_state.accept();
    if (outcome == PaymentPanelState::Accepted::Nothing)
        return;
    // Comes before closing, so the listener hears of the final payment while the panel still
    // exists.
    changed();
    // A payment that settles the charge closes the dialog with the full result. A partial one
    // keeps it open, and from then on leaving it needs a confirmation.
    if (outcome == PaymentPanelState::Accepted::Closes)
        closeModalWith<PaymentResult>(this, m_state.result());
    else
        watchDiscard();
}

void PaymentPanel::changed()
{
    // The widgets are brought up to date first, so a listener that looks at the panel during the
    // report sees the same figures it is given.
    rebuild();
    if (m_setup.onProgress)
        m_setup.onProgress(m_state.progress());
}

void PaymentPanel::rebuild()
{
    const L &t = generalL(m_setup.language);
    const bool locked = m_state.extrasLocked();
    if (m_switch) {
        // Without the blocker setChecked would emit toggled and lead through setServiceOn back
        // into this rebuild. Setting the position from the state also returns the switch when the
        // state refused the change.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(m_state.serviceOn);
        m_switch->setEnabled(!locked);
    }
    for (Chip *chip : m_tipChips)
        chip->setSelected(chip->property("tipPercent").toInt() == m_state.tipPercent);
    for (const auto &[k, chip] : m_methodChips)
        chip->setSelected(k == m_state.method);
    rebuildRows();
    rebuildCash();

    // The figure below is entered(), so before any typing it shows the remainder. For cash it is
    // captioned as money received, for other methods as a plain amount.
    const bool cash = m_state.method == cashKey();
    m_amountCaption->setText(cash ? t.received : t.amount);
    m_amountValue->setText(formatMoney(m_state.entered()));

    m_primary->setLabel(
        m_state.partial()
            ? fmt(t.acceptPartial, {{QStringLiteral("amount"), formatMoney(m_state.entered())}})
            : t.payButton);
    if (m_state.canAccept())
        setPrimaryAction(m_primary, [this] { accept(); });
    else
        setPrimaryAction(m_primary, {});
}

void PaymentPanel::rebuildRows()
{
    const L &t = generalL(m_setup.language);
    const TillMoneyL &money = tillMoneyL(m_setup.language);
    const QString currency = QLatin1Char(' ') + m_setup.currency;
    auto *rows = static_cast<QVBoxLayout *>(m_rowsBox->layout());
    // Empties the layout completely, spacers included. Deleting an item leaves its widget alive,
    // so the widget is retired separately.
    while (QLayoutItem *item = rows->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    m_rows.clear();
    // Notes each row's texts in m_rows as it adds the widget, so the list and the screen stay in
    // the same order.
    auto add = [&](const QString &label, const QString &amount, RowSize size, QColor color) {
        m_rows.append({label, amount});
        rows->addWidget(sumRow(label, amount, size, color));
    };
    const QColor white = rgba(palette::White);
    if (m_state.rounding() > 0)
        add(money.rounding,
            signedMoney(QChar(0x2212), formatMoneyExact(double(m_state.rounding()))),
            RowSize::Normal,
            white);
    add(t.due, formatMoney(m_state.charge()) + currency, RowSize::Large, white);
    // Before the first payment the remainder equals the sum due, so the payments, the divider and
    // the remainder appear only once something has been taken.
    if (!m_state.payments.isEmpty()) {
        for (const TenderPayment &p : m_state.payments) {
            const QString label = m_setup.aggregator && p.method == m_setup.aggregator->key
                                      ? m_setup.aggregator->label
                                      : methodLabel(p.method);
            add(label, formatMoney(p.amount), RowSize::Normal, white);
        }
        auto *divider = kitDivider(withOpacity(white, 0.12));
        rows->addSpacing(4);
        rows->addWidget(divider);
        rows->addSpacing(4);
        add(t.remaining, formatMoney(m_state.remaining()) + currency, RowSize::Large, white);
    }
    if (m_state.shownChange() > 0)
        add(t.change,
            formatMoney(m_state.shownChange()) + currency,
            RowSize::Largest,
            rgba(palette::Green));
}

void PaymentPanel::rebuildCash()
{
    const QList<qint64> amounts = m_state.quickCash();
    // The block is made again only when the suggestions change. Typing and tapping a cash button
    // leave the remainder alone, so the tapped button outlives its own tap and only its selection
    // is renewed below.
    if (amounts != m_cashShown || m_cashBlock->layout() == nullptr) {
        m_cashShown = amounts;
        auto *outer = static_cast<QVBoxLayout *>(m_right->layout());
        // Read before the block is retired, because a detached widget is no longer in the layout.
        // The new block goes back to the same index, above the amount box.
        const int at = outer->indexOf(m_cashBlock);
        retire(m_cashBlock);
        m_cashBlock = new QWidget;
        auto *v = new QVBoxLayout(m_cashBlock);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        v->addWidget(caption(generalL(m_setup.language).guestHandsOver));
        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        // Zero stands for "no change" and comes first. With four suggestions this makes five
        // buttons, three in the first row and two in the second.
        QList<qint64> units{0};
        units.append(amounts);
        for (int i = 0; i < units.size(); ++i) {
            const qint64 u = units.at(i);
            const QString label
                = u == 0 ? generalL(m_setup.language).noChange : formatMoney(u * 100);
            auto *button = new CashAmount(label, false, [this, u] { chooseCash(u); });
            button->setProperty("cashUnits", u);
            grid->addWidget(button, i / 3, i % 3);
        }
        for (int c = 0; c < 3; ++c)
            grid->setColumnStretch(c, 1);
        v->addLayout(grid);
        outer->insertWidget(std::max(0, at), m_cashBlock);
    }
    // An empty list means another method or nothing left to pay, and the caption goes away
    // together with the buttons.
    m_cashBlock->setVisible(!amounts.isEmpty());
    for (auto *button : m_cashBlock->findChildren<PressInk *>()) {
        const qint64 u = button->property("cashUnits").toLongLong();
        // Compared with the typed text, so keying in 50000 by hand lights up the 50 000 button
        // just as tapping it does.
        button->setSelected(u == 0 ? m_state.entry.isEmpty() : m_state.entry == QString::number(u));
        button->update();
    }
}

namespace {

// The parameters are taken by value so that they live in the coroutine's own frame: it stays
// suspended while the question is open, long after the call that started it. The panel is a
// QPointer because it may be gone when this starts.
QCoro::Task<bool> askDiscard(QPointer<PaymentPanel> panel, QString currency)
{
    // True means that the dialog may close. Without a panel or a payment there is nothing to lose,
    // so nobody is asked.
    if (!panel || panel->state().payments.isEmpty())
        co_return true;
    const TillPaymentL &t = tillPaymentL(panel->language());
    const QString amount = formatMoney(panel->state().paid()) + QLatin1Char(' ') + currency;
    const QString message = fmt(t.discardMessage, {{QStringLiteral("amount"), amount}});
    ConfirmOptions options;
    options.cancelLabel = t.keepPaying;
    options.danger = true;
    const QString confirmLabel = t.discardButton;
    const QString title = t.discardTitle;
    const bool discard
        = co_await confirmAction(panel.data(), confirmLabel, message, title, options);
    co_return discard;
}

} // namespace

void PaymentPanel::watchDiscard()
{
    // Once money has been taken, closing the dialog would drop it without a word: ask first.
    if (m_discardGuard)
        return;
    QWidget *layer = modalLayerOf(this);
    Navigator *navigator = layer ? Navigator::of(layer) : nullptr;
    // Leaves the flag unset when there is no navigator, so a later partial payment tries again.
    if (!navigator)
        return;
    m_discardGuard = true;
    QPointer<PaymentPanel> self(this);
    const QString currency = m_setup.currency;
    // The callback reads the payments when the dialog is about to close, not now. One registration
    // therefore covers later payments too, and the question names the whole sum taken so far.
    navigator->setMayPop(layer, [self, currency] { return askDiscard(self, currency); });
}

// ---- prepayment panel

PrepaymentPanel::PrepaymentPanel(qint64 total, QString currency, QString language, QWidget *parent)
    : QWidget(parent)
    , m_currency(std::move(currency))
    , m_language(std::move(language))
{
    m_state.total = total;
    m_state.method = defaultPaymentMethodKey();
    const L &t = generalL(m_language);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_header = new KitText(QString(), 14, rgba(palette::TillSecondary));
    m_header->setWrap(true);
    column->addWidget(m_header);

    QList<QWidget *> chips;
    const PaymentWords words = screenPaymentWords(m_language);
    for (const QString &key : activePaymentMethodKeys()) {
        auto *chip = new Chip(paymentMethodLabel(words, key), std::nullopt, false, [this, key] {
            chooseMethod(key);
        });
        // Lets rebuild and methodChip find a chip by its method without depending on the
        // translated label.
        chip->setProperty("methodKey", key);
        chips.append(chip);
    }
    m_chips = flowOf(chips);
    column->addWidget(m_chips);

    auto *box = new KitBox(withOpacity(rgba(KeyGrey), 0.24), 12);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(16, 10, 16, 12);
    v->setSpacing(2);
    auto *cap = new KitText(t.depositingNow, 14, rgba(palette::TillSecondary));
    cap->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    m_amount = new KitText(QString(), 30, rgba(palette::White));
    m_amount->setWeight(QFont::Bold);
    m_amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    m_left = new KitText(QString(), 14, rgba(palette::TillSecondary));
    m_left->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    v->addWidget(cap);
    v->addWidget(m_amount);
    v->addWidget(m_left);
    column->addWidget(box);

    m_keypad = new Keypad([this](const QString &k) { key(k); }, Keypad::digitKeys(), 64, 8);
    m_keypad->setLayoutDirection(Qt::LeftToRight); // digits keep their order in RTL languages
    column->addWidget(m_keypad);

    m_primary = primaryButton(t.acceptPrepayment, {});
    m_primary->setObjectName(QStringLiteral("prepaymentPrimary"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OfficeDialogBody(content, m_primary));
    // Fills in the texts and the selection that were left empty above, so the first view and the
    // later ones are made by the same code.
    rebuild();
}

Chip *PrepaymentPanel::methodChip(const QString &key) const
{
    for (Chip *chip : m_chips->findChildren<Chip *>())
        if (chip->property("methodKey").toString() == key)
            return chip;
    return nullptr;
}

QString PrepaymentPanel::headerText() const
{
    return m_header->text();
}

QString PrepaymentPanel::amountText() const
{
    return m_amount->text();
}

std::optional<QString> PrepaymentPanel::leftText() const
{
    // isHidden looks at the label's own state, which rebuild sets. isVisible would also be false
    // while the dialog itself is not yet shown.
    if (m_left->isHidden())
        return std::nullopt;
    return m_left->text();
}

bool PrepaymentPanel::leftIsWarning() const
{
    return !m_state.ok();
}

void PrepaymentPanel::key(const QString &k)
{
    m_state.key(k);
    rebuild();
}

void PrepaymentPanel::chooseMethod(const QString &key)
{
    m_state.method = key;
    rebuild();
}

void PrepaymentPanel::rebuild()
{
    const L &t = generalL(m_language);
    m_header->setText(fmt(t.orderTotal,
                          {{QStringLiteral("amount"), formatMoney(m_state.total)},
                           {QStringLiteral("currency"), m_currency}}));
    for (Chip *chip : m_chips->findChildren<Chip *>())
        chip->setSelected(chip->property("methodKey").toString() == m_state.method);
    m_amount->setText(formatMoney(m_state.amount()));
    // With nothing typed the remainder would merely repeat the total in the header, so the line
    // stays away until an amount is there.
    m_left->setVisible(m_state.amount() > 0);
    m_left->setText(
        fmt(t.remainingAmount, {{QStringLiteral("amount"), formatMoney(m_state.left())}}));
    m_left->setColor(m_state.ok() ? rgba(palette::TillSecondary) : rgba(palette::Red));
    const bool full = m_state.amount() >= 1 && m_state.full();
    m_primary->setLabel(full ? t.fullAmountTakeAtCheckout : t.acceptPrepayment);
    if (m_state.ok()) {
        // The array is captured as it stands, and each key or method tap passes here again, so the
        // button closes with the figures on screen. Typing 500 with one method chosen returns a
        // single entry with that method and 50 000 minor units.
        boost::json::array deposit;
        boost::json::object entry;
        entry["method"] = m_state.method.toStdString();
        entry["amount"] = m_state.amount();
        deposit.push_back(std::move(entry));
        setPrimaryAction(m_primary,
                         [this, deposit] { closeModalWith<boost::json::array>(this, deposit); });
    } else {
        setPrimaryAction(m_primary, {});
    }
}

// ---- discount picker

const QList<int> &discountCodes()
{
    // The codes pass through the picker as they are, the negative ones included: the caller's
    // codeLabel says how each reads, and pickCode returns the tapped one in choice.percent.
    static const QList<int> codes{0, 5, 10, 15, 20, 25, 30, -1, -2};
    return codes;
}

// Offers two ways out. A code chip closes the dialog on its tap, while saved discounts can be
// combined and wait for the confirm button, so that button is made only when there are presets.
DiscountPicker::DiscountPicker(DiscountPickerSetup setup, QString language, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_language(std::move(language))
{
    for (const QString &id : m_setup.chosenPresetIds)
        m_selected.insert(id);
    const DiscountsL &d = discountsL(m_language);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!m_setup.presets.isEmpty()) {
        column->addWidget(caption(d.savedDiscounts));
        if (m_setup.presets.size() > 5) {
            auto *search = new OfficeSearchField([this](const QString &text) { setSearch(text); },
                                                 d.searchDiscount);
            search->setPlaceholderText(d.searchDiscount);
            m_searchField = search;
            column->addWidget(search);
        }
        m_presetArea = new QWidget;
        auto *holder = new QVBoxLayout(m_presetArea);
        holder->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_presetArea);
        // The spacer is added to the column's own spacing: 10 is already there, so 6 more make a
        // gap of 16 before the manual section.
        column->addSpacing(16 - column->spacing());
        column->addWidget(caption(d.manual));
    }
    QList<QWidget *> codes;
    for (const int code : discountCodes()) {
        const QString label = m_setup.codeLabel ? m_setup.codeLabel(code) : QString::number(code);
        auto *chip = new Chip(label, std::nullopt, false, [this, code] { pickCode(code); });
        chip->setProperty("discountCode", code);
        codes.append(chip);
    }
    m_codeArea = flowOf(codes);
    column->addWidget(m_codeArea);
    column->addStretch(1);

    if (!m_setup.presets.isEmpty()) {
        m_confirm = primaryButton(m_setup.confirmLabel, [this] { confirm(); });
        m_confirm->setObjectName(QStringLiteral("discountConfirm"));
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OfficeDialogBody(content, m_confirm));
    rebuild();
}

QList<Chip *> DiscountPicker::presetChips() const
{
    QList<Chip *> chips;
    if (!m_presetArea)
        return chips;
    // Skips a chip without the property, so only the ones made by rebuild count.
    for (Chip *chip : m_presetArea->findChildren<Chip *>())
        if (!chip->property("presetId").isNull())
            chips.append(chip);
    return chips;
}

Chip *DiscountPicker::presetChip(const QString &id) const
{
    for (Chip *chip : presetChips())
        if (chip->property("presetId").toString() == id)
            return chip;
    return nullptr;
}

Chip *DiscountPicker::codeChip(int code) const
{
    for (Chip *chip : m_codeArea->findChildren<Chip *>())
        if (chip->property("discountCode").toInt() == code)
            return chip;
    return nullptr;
}

void DiscountPicker::togglePreset(const QString &id)
{
    if (m_selected.contains(id))
        m_selected.remove(id);
    else
        m_selected.insert(id);
    // Updates the chips in place instead of rebuilding, so the chip whose tap is running stays
    // alive and the list does not move under the finger.
    for (Chip *chip : presetChips())
        chip->setSelected(m_selected.contains(chip->property("presetId").toString()));
    for (Chip *chip : m_codeArea->findChildren<Chip *>()) {
        const int code = chip->property("discountCode").toInt();
        // A code is marked only while no preset is chosen, because the two kinds of discount
        // exclude each other in the result. Taking off the last preset brings back the mark of the
        // current code.
        chip->setSelected(m_selected.isEmpty() && m_setup.isCurrent && m_setup.isCurrent(code));
    }
}

void DiscountPicker::setSearch(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A space typed before or after the text changes nothing in the filter, so the chips are not
    // made anew for it.
    if (trimmed == m_search)
        return;
    m_search = trimmed;
    rebuild();
}

void DiscountPicker::pickCode(int code)
{
    DiscountChoice choice;
    choice.percent = code;
    closeModalWith<DiscountChoice>(this, choice);
}

void DiscountPicker::confirm()
{
    DiscountChoice choice;
    // Goes through the full list and not the visible chips, so a preset chosen before a search
    // still counts when the filter hides it. The result follows the order of the setup, and a
    // chosen id that matches no preset drops out.
    for (const DiscountPreset &p : m_setup.presets)
        if (m_selected.contains(p.id))
            choice.presets.append(p);
    // With nothing selected the dialog still closes with a value, an empty preset list and 0
    // percent, which lets the cashier take a discount off.
    choice.percent = 0;
    closeModalWith<DiscountChoice>(this, choice);
}

void DiscountPicker::rebuild()
{
    if (m_presetArea) {
        auto *holder = static_cast<QVBoxLayout *>(m_presetArea->layout());
        while (QLayoutItem *item = holder->takeAt(0)) {
            retire(item->widget());
            delete item;
        }
        // Both sides are lowered, so the search ignores case, and it matches anywhere in the name.
        const QString needle = m_search.toLower();
        QList<QWidget *> chips;
        for (const DiscountPreset &p : m_setup.presets) {
            if (!needle.isEmpty() && !p.name.toLower().contains(needle))
                continue;
            const std::optional<QString> value
                = m_setup.presetLabel ? std::optional<QString>(m_setup.presetLabel(p))
                                      : std::nullopt;
            const QString id = p.id;
            // The selection comes from m_selected rather than from the old chip, so it survives
            // being filtered out and coming back.
            auto *chip = new Chip(
                p.name, value, m_selected.contains(p.id), [this, id] { togglePreset(id); });
            chip->setProperty("presetId", id);
            chips.append(chip);
        }
        holder->addWidget(flowOf(chips));
    }
    for (Chip *chip : m_codeArea->findChildren<Chip *>()) {
        const int code = chip->property("discountCode").toInt();
        chip->setSelected(m_selected.isEmpty() && m_setup.isCurrent && m_setup.isCurrent(code));
    }
}

// ---- the dialogs

QCoro::Task<std::optional<PaymentResult>> takePayment(QWidget *context,
                                                      QString currency,
                                                      qint64 due,
                                                      PaymentOptions options)
{
    // Nothing to collect, so the caller gets a finished result at once and no dialog opens.
    if (due <= 0)
        co_return nothingDuePayment();
    // An order paid through an aggregator gets neither a service charge nor tips, even when the
    // caller asked for extras. Without a held menu both fall away as well.
    const bool extras = options.extras && !options.aggregator;
    const Menu *menu = heldMenu();
    PaymentPanel::Setup setup;
    setup.due = due;
    setup.currency = currency;
    setup.servicePercent = extras && menu ? menu->serviceChargePercent : 0;
    setup.tipsOffered = extras && menu && menu->capabilities.tipsEnabled;
    setup.aggregator = options.aggregator;
    setup.onProgress = options.onProgress;
    setup.rounding = roundTotalsOn();
    setup.language = LocaleScope::codeOf(context);

    ModalOptions modal;
    modal.title = generalL(context).payment;
    modal.showClose = true;
    modal.maxHeightFactor = 0.95;
    // The setup is captured by value, so the builder does not depend on the locals of this
    // coroutine.
    ModalBuilder builder = [setup](QWidget *) -> QWidget * {
        return new PaymentPanel(setup);
    };
    std::optional<PaymentResult> result = co_await showCenteredModal<PaymentResult>(
        context, std::move(builder), 720, std::move(modal));
    co_return result;
}

QCoro::Task<std::optional<boost::json::array>> takePrepayment(QWidget *context,
                                                              QString currency,
                                                              qint64 total)
{
    // Rounded once, before the panel is made, so the header, the remainder and the test for a full
    // payment all work from the same total.
    const qint64 shownTotal = roundTotalsOn() ? roundDown(total) : total;
    ModalOptions modal;
    modal.title = generalL(context).prepayment;
    modal.showClose = true;
    modal.maxHeightFactor = 0.95;
    const QString language = LocaleScope::codeOf(context);
    ModalBuilder builder = [shownTotal, currency, language](QWidget *) -> QWidget * {
        return new PrepaymentPanel(shownTotal, currency, language);
    };
    std::optional<boost::json::array> result = co_await showCenteredModal<boost::json::array>(
        context, std::move(builder), 420, std::move(modal));
    co_return result;
}

QCoro::Task<std::optional<DiscountChoice>> pickDiscount(
    QWidget *context,
    QString confirmLabel,
    QStringList chosenPresetIds,
    std::function<QString(int code)> codeLabel,
    std::function<bool(int code)> isCurrent,
    std::function<QString(const DiscountPreset &)> presetLabel,
    QList<DiscountPreset> presets,
    QString title)
{
    // Packs the separate arguments into a setup and leaves the dialog to the other overload, so
    // both calls behave alike.
    DiscountPickerSetup setup;
    setup.title = std::move(title);
    setup.confirmLabel = std::move(confirmLabel);
    setup.chosenPresetIds = std::move(chosenPresetIds);
    setup.presets = std::move(presets);
    setup.codeLabel = std::move(codeLabel);
    setup.isCurrent = std::move(isCurrent);
    setup.presetLabel = std::move(presetLabel);
    std::optional<DiscountChoice> choice = co_await pickDiscount(context, std::move(setup));
    co_return choice;
}

QCoro::Task<std::optional<DiscountChoice>> pickDiscount(QWidget *context, DiscountPickerSetup setup)
{
    ModalOptions modal;
    modal.title = setup.title;
    modal.showClose = true;
    modal.maxHeightFactor = 0.85;
    const QString language = LocaleScope::codeOf(context);
    ModalBuilder builder = [setup, language](QWidget *) -> QWidget * {
        return new DiscountPicker(setup, language);
    };
    std::optional<DiscountChoice> choice = co_await showCenteredModal<DiscountChoice>(
        context, std::move(builder), 520, std::move(modal));
    co_return choice;
}

// Offers all or nothing: the redeem button returns the maximum and the keep button 0. A caller
// should tell that 0, a decision, from an empty result, which carries none.
QCoro::Task<std::optional<qint64>> pickBonusRedemption(QWidget *context,
                                                       QString currency,
                                                       qint64 maximum)
{
    const L &t = generalL(context);
    const QString amount = formatMoney(maximum) + QLatin1Char(' ') + currency;
    const TextMap values{{QStringLiteral("amount"), amount}};
    const QString redeemLabel = fmt(t.redeemAmount, values);
    const QString keepLabel = t.dontRedeem;
    ModalOptions modal;
    modal.title = fmt(t.redeemBonusesUpTo, values);
    modal.showClose = true;
    modal.maxHeightFactor = 0.85;
    ModalBuilder builder = [redeemLabel, keepLabel, maximum](QWidget *) -> QWidget * {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(20, 16, 20, 20);
        column->setSpacing(10);
        KitButton *redeem = primaryButton(redeemLabel, {});
        redeem->setObjectName(QStringLiteral("bonusRedeem"));
        // The action is set after the button is made because it needs the button itself as the
        // widget from which its modal is closed.
        setPrimaryAction(redeem, [redeem, maximum] { closeModalWith<qint64>(redeem, maximum); });
        PrimaryButtonOptions grey;
        grey.color = withOpacity(rgba(KeyGrey), 0.34);
        KitButton *keep = primaryButton(keepLabel, {}, grey);
        keep->setObjectName(QStringLiteral("bonusKeep"));
        setPrimaryAction(
            keep, [keep] { closeModalWith<qint64>(keep, 0); }, grey);
        column->addWidget(redeem);
        column->addWidget(keep);
        return body;
    };
    std::optional<qint64> picked
        = co_await showCenteredModal<qint64>(context, std::move(builder), 420, std::move(modal));
    co_return picked;
}

} // namespace tovu
