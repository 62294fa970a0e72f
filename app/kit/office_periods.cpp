/*
 * Shows a scrolling strip of period chips and an overlay calendar that yields a date range. The
 * strip fits its buttons to the labels it is given and passes a tap to the derived class; the
 * highlight moves only when showChips runs again. The overlay keeps a start and an optional end,
 * changed by pickDay and displayed by showRange. OK, cancel, Escape, a press outside the panel and
 * destruction lead to a single answer, guarded by m_closed. pickOfficeRange owns the answer object
 * and stays suspended until its signal fires.
 */
#include "office_periods.h"

#include "day_keys.h"
#include "format.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace tovu {
namespace {

// Office look chips: surface grey, selected in the action blue, pill-shaped, no border line; a
// press shows the flat 15 % white tint (pre-blended, since style sheets cannot layer colours).
const QString ChipStyle = QStringLiteral(
    "QPushButton { background: #2C2C2E; color: #F2F2F7; border: none; border-radius: 16px;"
    " padding: 0 14px; min-height: 32px; max-height: 32px; font-size: 14px; }"
    "QPushButton:pressed { background: #4C4C4D; }"
    "QPushButton[selected=\"true\"] { background: #0071E3; color: #FFFFFF; }"
    "QPushButton[selected=\"true\"]:pressed { background: #2686E7; }");

// Drawn at twice the 16-pixel icon size of the chips and scaled down, so the 3.5 pen shows as
// about 1.75 pixels.
QIcon checkMark()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(7, 17);
    path.lineTo(13, 23);
    path.lineTo(25, 10);
    painter.drawPath(path);
    return QIcon(pixmap);
}

} // namespace

// ------------------------------------------------------------------ chips

OfficePeriodChipsBase::OfficePeriodChipsBase(QWidget *parent)
    : QWidget(parent)
{
    // A chip with the row's margins needs 10 + 32 + 4 = 46 pixels, which leaves 6 spare.
    setFixedHeight(52);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    auto *content = new QWidget(scroll);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(16, 10, 16, 4);
    m_row->setSpacing(8);
    m_label = new QLabel(content);
    m_label->setStyleSheet(QStringLiteral("color: #AEAEB2; font-size: 13px;"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->hide();
    // The label and the stretch go in first; chips are later inserted in front of them, so the
    // order stays chips, label, empty space.
    m_row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

// An index that matches no chip, such as -1, leaves the whole row unselected.
void OfficePeriodChipsBase::showChips(const QStringList &labels, int selectedIndex)
{
    // Chips are kept while their number stays, so a screen may answer a tap by passing the new
    // selection while the tapped button is still handling its click.
    while (m_chips.size() > labels.size()) {
        // Chips leave only from the end, because each click handler captured its index: going from
        // five labels to three drops 4 and 3, and 0 to 2 still report correctly. Deletion is
        // deferred since the dropped chip may be the one handling the click; hiding takes it out
        // of the row at once.
        QPushButton *gone = m_chips.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    while (m_chips.size() < labels.size()) {
        const int index = int(m_chips.size());
        auto *button = new QPushButton(m_row->parentWidget());
        button->setStyleSheet(ChipStyle);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(16, 16));
        connect(button, &QPushButton::clicked, this, [this, index] { chipTapped(index); });
        m_row->insertWidget(index, button, 0, Qt::AlignVCenter);
        m_chips.append(button);
    }
    // Built on the first call rather than at program start, since a QPixmap needs the running GUI
    // application.
    static const QIcon check = checkMark();
    for (int i = 0; i < m_chips.size(); ++i) {
        QPushButton *button = m_chips[i];
        const bool selected = i == selectedIndex;
        button->setText(labels[i]);
        button->setIcon(selected ? check : QIcon());
        // A new chip has no property yet, which also reads as false, so the validity check makes
        // sure it is written once. The style sheet does not re-evaluate its `selected` rules when
        // a property changes; without the unpolish and polish pair the old colours would stay.
        if (button->property("selected").toBool() != selected
            || !button->property("selected").isValid()) {
            button->setProperty("selected", selected);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
}

void OfficePeriodChipsBase::setPeriodLabel(const std::optional<QString> &label)
{
    m_label->setText(label.value_or(QString()));
    m_label->setVisible(label.has_value());
}

std::optional<QString> OfficePeriodChipsBase::periodLabel() const
{
    // Tests isHidden rather than isVisible, which would also be false while the strip itself is
    // not on screen. An empty label that was set comes back as an empty string, not as nullopt.
    if (m_label->isHidden())
        return std::nullopt;
    return m_label->text();
}

QPushButton *OfficePeriodChipsBase::chip(int index) const
{
    return index >= 0 && index < m_chips.size() ? m_chips[index] : nullptr;
}

bool OfficePeriodChipsBase::isChipSelected(int index) const
{
    const QPushButton *button = chip(index);
    return button && button->property("selected").toBool();
}

// ------------------------------------------------------------------ range picker

OfficeRangePicker::OfficeRangePicker(QWidget *host,
                                     std::optional<DateRange> initial,
                                     QDate today,
                                     OfficeRangeAnswer *answer)
    : QWidget(host)
    , m_host(host)
    , m_answer(answer)
{
    // The fill in paintEvent is translucent, so the window beneath has to show through.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }

    // The toolkit's own light look, not the dark office theme.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("rangePickerPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral(
        "#rangePickerPanel { background: #FFFFFF; border-radius: 12px; }"
        "#rangePickerPanel QLabel { color: #1C1C1E; font-size: 20px; }"
        "#rangePickerPanel QPushButton { color: #0071E3; background: transparent; border: none;"
        " padding: 8px 14px; font-size: 15px; }"
        "#rangePickerPanel QPushButton:disabled { color: #A0A0A5; }"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(12);
    m_heading = new QLabel(m_panel);
    column->addWidget(m_heading);

    m_calendar = new QCalendarWidget(m_panel);
    m_calendar->setLocale(QLocale(formattingLanguage()));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    // firstDate and lastDate read these limits back, so they must be set before the initial range
    // is clamped. With today at 10 May 2024 the span starts on 1 January 2021.
    m_calendar->setDateRange(QDate(today.year() - 3, 1, 1), today);
    QPalette light = m_calendar->palette();
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Text, QColor(0xFF1C1C1E));
    light.setColor(QPalette::WindowText, QColor(0xFF1C1C1E));
    light.setColor(QPalette::Highlight, QColor(0xFF0071E3));
    light.setColor(QPalette::HighlightedText, Qt::white);
    m_calendar->setPalette(light);
    column->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &OfficeRangePicker::pickDay);

    // The toolkit's own button texts, in whatever language its translations provide.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_panel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    column->addWidget(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &OfficeRangePicker::cancel);
    connect(m_ok, &QPushButton::clicked, this, &OfficeRangePicker::accept);

    // An initial range without a valid start is ignored. The end is clamped to no earlier than the
    // clamped start, so a reversed range, or one wholly before the span, shrinks to a single day.
    // As both ends are then set, the next tap begins a new range.
    if (initial && initial->start.isValid()) {
        m_start = std::clamp(initial->start, firstDate(), lastDate());
        const QDate end = initial->end.isValid() ? initial->end : initial->start;
        m_end = std::clamp(end, m_start, lastDate());
        m_calendar->setSelectedDate(m_start);
    }
    // Fills the heading and sets the OK state first, because the panel is measured and centred
    // right after.
    showRange();
    m_panel->adjustSize();
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

// After a normal close m_closed is already set, so the deferred deletion emits nothing more.
OfficeRangePicker::~OfficeRangePicker()
{
    // Gone with its window before an answer: whoever waits hears "dismissed".
    if (!m_closed && m_answer) {
        m_closed = true;
        m_answer->value.reset();
        emit m_answer->answered();
    }
}

QDate OfficeRangePicker::firstDate() const
{
    return m_calendar->minimumDate();
}

QDate OfficeRangePicker::lastDate() const
{
    return m_calendar->maximumDate();
}

// A start without an end counts as a one-day range, so OK works after a single tap.
std::optional<DateRange> OfficeRangePicker::chosen() const
{
    if (!m_start.isValid())
        return std::nullopt;
    return DateRange{m_start, m_end.isValid() ? m_end : m_start};
}

void OfficeRangePicker::pickDay(QDate day)
{
    if (!day.isValid() || day < firstDate() || day > lastDate())
        return;
    // Taps on 5, 9 and 7 give start 5, then 5 to 9, then a new start at 7. A following tap on 3
    // lies before that start and replaces it; tapping 3 again makes the one-day range 3 to 3.
    if (!m_start.isValid() || m_end.isValid() || day < m_start) {
        m_start = day;
        m_end = QDate();
    } else {
        m_end = day;
    }
    showRange();
}

void OfficeRangePicker::accept()
{
    if (const auto range = chosen())
        finish(range);
}

void OfficeRangePicker::cancel()
{
    finish(std::nullopt);
}

void OfficeRangePicker::finish(std::optional<DateRange> result)
{
    if (m_closed)
        return;
    // Set before the signal, so a handler that calls back into the picker cannot answer twice.
    // Deletion is deferred because this usually runs inside a click of the picker's own button,
    // and the value is stored before the signal because the waiter reads it afterwards.
    m_closed = true;
    hide();
    deleteLater();
    if (m_answer) {
        m_answer->value = result;
        emit m_answer->answered();
    }
}

void OfficeRangePicker::showRange()
{
    // A null date clears the formats of all days, which removes the previous range's highlight.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    const auto range = chosen();
    m_ok->setEnabled(range.has_value());
    if (!range) {
        m_heading->setText(QStringLiteral("–"));
        return;
    }
    QTextCharFormat inRange;
    inRange.setBackground(QColor(0xFFD6E6FB));
    inRange.setForeground(QColor(0xFF1C1C1E));
    for (QDate d = range->start; d <= range->end; d = d.addDays(1))
        m_calendar->setDateTextFormat(d, inRange);
    // While the end is open the heading stops at the dash, although OK already accepts the single
    // day.
    QString heading = ddmmyyyy(range->start) + QStringLiteral(" –");
    if (m_end.isValid())
        heading += QLatin1Char(' ') + ddmmyyyy(range->end);
    m_heading->setText(heading);
}

bool OfficeRangePicker::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the overlay covering the window and the panel centred. The event is not consumed, so
    // the host still handles its own resize.
    if (watched == m_host && event->type() == QEvent::Resize && m_host) {
        setGeometry(m_host->rect());
        m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

void OfficeRangePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The base handler is not called, so the press stays accepted and does not reach the window below.
// Presses on bare parts of the panel arrive here too and are simply swallowed.
void OfficeRangePicker::mousePressEvent(QMouseEvent *event)
{
    // A tap on the barrier dismisses the picker.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        cancel();
}

void OfficeRangePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x80));
}

QCoro::Task<std::optional<DateRange>> pickOfficeRange(QWidget *context,
                                                      std::optional<DateRange> initial)
{
    QWidget *host = context ? context->window() : nullptr;
    if (!host)
        co_return std::nullopt;
    // Read once on opening; the last selectable day does not move if midnight passes meanwhile.
    const QDate today = currentInstant().toLocalTime().date();
    // Lives across the wait, while the picker belongs to the window and may be deleted first. The
    // picker is therefore not touched after the wait; only this object is read.
    OfficeRangeAnswer answer;
    auto *picker = new OfficeRangePicker(host, initial, today, &answer);
    picker->show();
    picker->raise();
    picker->setFocus();
    // Delivered from the event loop, so the waiting screen never runs inside the picker's click.
    co_await qCoro(&answer, &OfficeRangeAnswer::answered);
    co_return answer.value;
}

} // namespace tovu
