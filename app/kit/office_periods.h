#pragma once

// The period row at the top of the office report screens and the custom date-range picker.

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QCalendarWidget;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tovu {

// A range of local dates, both days included.
struct DateRange
{
    QDate start;
    QDate end;
    bool operator==(const DateRange &) const = default;
};

template<typename T>
struct PeriodOption
{
    T value;
    QString label;
};

// The chip strip without its value type. It keeps no selection of its own: a tap reports the chip
// and the row shows whatever the screen passes next.
class OfficePeriodChipsBase : public QWidget
{
    Q_OBJECT
public:
    explicit OfficePeriodChipsBase(QWidget *parent = nullptr);

    void setPeriodLabel(const std::optional<QString> &label);
    std::optional<QString> periodLabel() const;

    int chipCount() const { return int(m_chips.size()); }
    QPushButton *chip(int index) const;
    bool isChipSelected(int index) const;

protected:
    void showChips(const QStringList &labels, int selectedIndex);
    virtual void chipTapped(int index) = 0;

private:
    QHBoxLayout *m_row = nullptr;
    QList<QPushButton *> m_chips;
    QLabel *m_label = nullptr;
};

template<typename T>
class OfficePeriodChips final : public OfficePeriodChipsBase
{
public:
    OfficePeriodChips(QList<PeriodOption<T>> options,
                      T selected,
                      std::function<void(const T &)> onSelected,
                      std::optional<QString> periodLabel = std::nullopt,
                      QWidget *parent = nullptr)
        : OfficePeriodChipsBase(parent)
        , m_options(std::move(options))
        , m_selected(std::move(selected))
        , m_onSelected(std::move(onSelected))
    {
        refresh();
        setPeriodLabel(periodLabel);
    }

    void setOptions(QList<PeriodOption<T>> options)
    {
        m_options = std::move(options);
        refresh();
    }
    void setSelected(T selected)
    {
        m_selected = std::move(selected);
        refresh();
    }
    const T &selected() const { return m_selected; }

private:
    void refresh()
    {
        QStringList labels;
        int selectedIndex = -1;
        for (int i = 0; i < m_options.size(); ++i) {
            labels << m_options[i].label;
            if (selectedIndex < 0 && m_options[i].value == m_selected)
                selectedIndex = i;
        }
        showChips(labels, selectedIndex);
    }
    void chipTapped(int index) override
    {
        if (index < 0 || index >= m_options.size() || !m_onSelected)
            return;
        const T value = m_options[index].value; // the action may replace the options
        m_onSelected(value);
    }

    QList<PeriodOption<T>> m_options;
    T m_selected;
    std::function<void(const T &)> m_onSelected;
};

// Where a range picker leaves its answer. It belongs to whoever waits, so the answer arrives even
// when the picker goes away with its window.
class OfficeRangeAnswer final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<DateRange> value;

signals:
    void answered();
};

// The overlay that pickOfficeRange shows over the window of its context: a calendar from 1 January
// three years back to today, in the toolkit's light look and the application's language. The first
// tap picks the start, the next one the end.
class OfficeRangePicker final : public QWidget
{
    Q_OBJECT
public:
    OfficeRangePicker(QWidget *host,
                      std::optional<DateRange> initial,
                      QDate today,
                      OfficeRangeAnswer *answer = nullptr);
    ~OfficeRangePicker() override;

    QDate firstDate() const;
    QDate lastDate() const;
    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    std::optional<DateRange> chosen() const;

    // The user's tap on a day; days outside the offered span are ignored.
    void pickDay(QDate day);
    void accept();
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void finish(std::optional<DateRange> result);
    void showRange();

    QPointer<QWidget> m_host;
    QWidget *m_panel = nullptr;
    QLabel *m_heading = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QDate m_start;
    QDate m_end;
    bool m_closed = false;
    // Answered once: after OK or cancel, or when the picker goes away with its window.
    QPointer<OfficeRangeAnswer> m_answer;
};

// Lets the user choose a date range in a picker over the context's window. nullopt when it is
// dismissed (or the window goes away). Today comes from currentInstant().
QCoro::Task<std::optional<DateRange>> pickOfficeRange(QWidget *context,
                                                      std::optional<DateRange> initial
                                                      = std::nullopt);

} // namespace tovu
