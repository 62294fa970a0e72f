/*
 * Checks a row of period chips and a date range picker that opens over a window. The chip tests
 * click chips and compare the values reported to the handler with the selection the row shows,
 * which a tap alone leaves as it was. The picker tests share a fixture that pins the time zone,
 * the current instant and the window. They start pickOfficeRange as a task, drive the picker found
 * inside the window, and await the task last, because its result exists only once the picker has
 * been answered or destroyed.
 */
#include "day_keys.h"
#include "format.h"
#include "office_periods.h"
#include "printers.h"
#include "test_support.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

using namespace tovu;

namespace tovu {
// Lets a failed comparison print a range as 2024-03-01..2024-03-07. GoogleTest finds it by
// argument-dependent lookup, so it has to stand in the namespace of DateRange.
inline void PrintTo(const DateRange &r, std::ostream *os)
{
    *os << r.start.toString(Qt::ISODate).toStdString() << ".."
        << r.end.toString(Qt::ISODate).toStdString();
}
} // namespace tovu

namespace {

// The tests address chips by position, so the order matters: 0 is today, 2 is week, 3 is month.
QList<PeriodOption<QString>> textPeriods()
{
    return {{QStringLiteral("today"), QStringLiteral("Today")},
            {QStringLiteral("yesterday"), QStringLiteral("Yesterday")},
            {QStringLiteral("week"), QStringLiteral("7 days")},
            {QStringLiteral("month"), QStringLiteral("30 days")}};
}

// Gives one flag per chip in row order, so comparing the whole list catches a second selected chip
// as well as a missing one. Taking the base class lets it serve rows of QString and of int values.
QList<bool> selection(const OfficePeriodChipsBase &row)
{
    QList<bool> out;
    for (int i = 0; i < row.chipCount(); ++i)
        out << row.isChipSelected(i);
    return out;
}

TEST(OfficePeriodChips, ShowsOneChipPerOptionAndReportsEveryTap)
{
    QStringList tapped;
    OfficePeriodChips<QString> row(
        textPeriods(), QStringLiteral("week"), [&](const QString &v) { tapped << v; });
    row.resize(600, 52);
    row.show();
    EXPECT_EQ(row.height(), 52);
    ASSERT_EQ(row.chipCount(), 4);
    EXPECT_EQ(row.chip(0)->text(), QStringLiteral("Today"));
    EXPECT_EQ(row.chip(3)->text(), QStringLiteral("30 days"));
    EXPECT_EQ(selection(row), (QList<bool>{false, false, true, false}));
    // No label was passed, and that reads back as an empty optional, not as an empty string.
    EXPECT_EQ(row.periodLabel(), std::nullopt);

    // The selected chip reports its value again.
    QTest::mouseClick(row.chip(2), Qt::LeftButton);
    EXPECT_EQ(tapped, QStringList{QStringLiteral("week")});

    // Another chip reports its value; the row shows what the screen passes, not the tap.
    QTest::mouseClick(row.chip(0), Qt::LeftButton);
    EXPECT_EQ(tapped.last(), QStringLiteral("today"));
    EXPECT_EQ(selection(row), (QList<bool>{false, false, true, false}));
    row.setSelected(QStringLiteral("today"));
    EXPECT_EQ(selection(row), (QList<bool>{true, false, false, false}));

    // A value that no option carries selects nothing.
    row.setSelected(QStringLiteral("custom"));
    EXPECT_EQ(selection(row), (QList<bool>{false, false, false, false}));
}

TEST(OfficePeriodChips, TheScreenMayAnswerATapWhileTheChipHandlesIt)
{
    // The handler has to call the row it is passed to, so it goes through a pointer that is set
    // after construction. A click before that assignment would dereference null.
    OfficePeriodChips<int> *row = nullptr;
    int calls = 0;
    const QList<PeriodOption<int>> days{{7, QStringLiteral("7")},
                                        {14, QStringLiteral("14")},
                                        {30, QStringLiteral("30")},
                                        {90, QStringLiteral("90")}};
    OfficePeriodChips<int> chips(days, 7, [&](const int &v) {
        ++calls;
        row->setSelected(v);
        // The clicked chip is among the options dropped here, while its own mouse click is still
        // being handled.
        if (v == 90) // the screen narrows its options from inside the handler
            row->setOptions({{7, QStringLiteral("7")}});
    });
    row = &chips;
    chips.show();
    QTest::mouseClick(chips.chip(2), Qt::LeftButton);
    EXPECT_EQ(chips.selected(), 30);
    EXPECT_EQ(selection(chips), (QList<bool>{false, false, true, false}));
    QTest::mouseClick(chips.chip(3), Qt::LeftButton);
    // No event loop runs in this test, so deletions posted with deleteLater are carried out by
    // hand before the row is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(chips.chipCount(), 1);
    // The handler selected 90 and then left 7 as the sole option, so the remaining chip is not
    // selected.
    EXPECT_EQ(selection(chips), (QList<bool>{false}));
}

TEST(OfficePeriodChips, PeriodLabelFollowsTheChips)
{
    OfficePeriodChips<QString> row(
        textPeriods(), QStringLiteral("today"), {}, QStringLiteral("01.03 – 07.03"));
    row.show();
    EXPECT_EQ(row.periodLabel(), QStringLiteral("01.03 – 07.03"));
    const auto *label = row.findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    // Both positions are mapped to the row first, since x() alone is relative to each widget's own
    // parent.
    EXPECT_GT(label->mapTo(&row, QPoint()).x(), row.chip(3)->mapTo(&row, QPoint()).x());
    row.setPeriodLabel(std::nullopt);
    EXPECT_FALSE(label->isVisible());
    // A row without an action ignores taps.
    QTest::mouseClick(row.chip(1), Qt::LeftButton);
}

// Pins today to 9 March 2024, noon UTC, so the limits of the picker are fixed dates. The zone, the
// clock and the language are process-wide, and TearDown resets them for the tests that follow.
class RangePicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        // The C library caches the zone, so changing the variable is not enough until this call
        // reads it again.
        tzset();
        setCurrentInstantSource([] { return QDateTime(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC); });
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        child = new QWidget(window.get());
        window->show();
    }
    void TearDown() override
    {
        // Goes first, so the window and any picker in it are destroyed while the pinned clock and
        // language still apply.
        window.reset();
        setCurrentInstantSource({});
        setFormattingLanguageSource({});
        if (m_previousTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_previousTz);
        tzset();
    }
    // Returns a single match, or null when there is none. It cannot tell an open picker from a
    // finished one that still awaits deletion.
    OfficeRangePicker *picker() const { return window->findChild<OfficeRangePicker *>(); }

    std::unique_ptr<QWidget> window;
    QWidget *child = nullptr;

private:
    QByteArray m_previousTz;
};

TEST_F(RangePicker, OffersThreeYearsBackUpToTodayAndGivesTheChosenRange)
{
    auto task = pickOfficeRange(child);
    OfficeRangePicker *p = picker();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->geometry(), window->rect()); // over the whole window, not just the context
    // The first date is 1 January of the year three before the pinned one: 2024 − 3 = 2021.
    EXPECT_EQ(p->firstDate(), QDate(2021, 1, 1));
    EXPECT_EQ(p->lastDate(), QDate(2024, 3, 9));
    EXPECT_FALSE(p->okButton()->isEnabled());

    p->pickDay(QDate(2020, 12, 31)); // before the first date
    p->pickDay(QDate(2024, 3, 10));  // after today
    EXPECT_EQ(p->chosen(), std::nullopt);

    p->pickDay(QDate(2024, 3, 5));
    // One tap already makes a range of a single day, which is enough to enable the OK button.
    EXPECT_EQ(p->chosen(), (DateRange{QDate(2024, 3, 5), QDate(2024, 3, 5)}));
    EXPECT_TRUE(p->okButton()->isEnabled());
    p->pickDay(QDate(2024, 3, 1)); // before the start: a new start
    p->pickDay(QDate(2024, 3, 7));
    EXPECT_EQ(p->chosen(), (DateRange{QDate(2024, 3, 1), QDate(2024, 3, 7)}));

    QTest::mouseClick(p->okButton(), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(task)), (DateRange{QDate(2024, 3, 1), QDate(2024, 3, 7)}));
    // The finished picker is removed by a deferred deletion, which must run before the lookup can
    // find nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(picker(), nullptr);
}

TEST_F(RangePicker, CancelGivesNothing)
{
    auto task = pickOfficeRange(child);
    picker()->pickDay(QDate(2024, 3, 1));
    QTest::mouseClick(picker()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(task)), std::nullopt);
}

TEST_F(RangePicker, EscapeGivesNothing)
{
    auto task = pickOfficeRange(child);
    QTest::keyClick(picker(), Qt::Key_Escape);
    EXPECT_EQ(test::await(std::move(task)), std::nullopt);
}

TEST_F(RangePicker, ATapOnTheBarrierGivesNothing)
{
    auto task = pickOfficeRange(child);
    QTest::mouseClick(picker(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(test::await(std::move(task)), std::nullopt);
}

TEST_F(RangePicker, TheWindowClosingUnderAnOpenPickerEndsTheWait)
{
    auto task = pickOfficeRange(child);
    picker()->pickDay(QDate(2024, 3, 1));
    // Destroys the picker with a day picked but neither button pressed. The task still has to
    // complete, and the pending day must not come back as its answer.
    window.reset();
    EXPECT_EQ(test::await(std::move(task)), std::nullopt);
}

TEST_F(RangePicker, StartsFromTheInitialRangeInTheCurrentLanguage)
{
    setFormattingLanguageSource([] { return QStringLiteral("fr"); });
    auto task = pickOfficeRange(child, DateRange{QDate(2024, 2, 1), QDate(2024, 2, 10)});
    OfficeRangePicker *p = picker();
    EXPECT_EQ(p->calendar()->locale().language(), QLocale::French);
    EXPECT_EQ(p->chosen(), (DateRange{QDate(2024, 2, 1), QDate(2024, 2, 10)}));
    // The calendar marks the start of the range, not its end.
    EXPECT_EQ(p->calendar()->selectedDate(), QDate(2024, 2, 1));
    QTest::mouseClick(p->okButton(), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(task)), (DateRange{QDate(2024, 2, 1), QDate(2024, 2, 10)}));

    // An initial range outside what may be chosen is brought inside it.
    auto clamped = pickOfficeRange(child, DateRange{QDate(2019, 5, 1), QDate(2025, 1, 1)});
    // The first picker of this test may still be waiting for deletion, so the open one is told
    // apart by being visible.
    const auto pickers = window->findChildren<OfficeRangePicker *>();
    OfficeRangePicker *open = nullptr;
    for (auto *candidate : pickers)
        if (candidate->isVisible())
            open = candidate;
    ASSERT_NE(open, nullptr);
    // Each end is clamped on its own: 1 May 2019 moves up to the first date, 1 January 2025 moves
    // down to today.
    EXPECT_EQ(open->chosen(), (DateRange{QDate(2021, 1, 1), QDate(2024, 3, 9)}));
    open->cancel();
    EXPECT_EQ(test::await(std::move(clamped)), std::nullopt);
}

TEST(RangePickerContext, NoWindowGivesNothing)
{
    // Without a context widget there is no window to cover, so the task completes by itself, with
    // no picker to answer.
    EXPECT_EQ(test::await(pickOfficeRange(nullptr)), std::nullopt);
}

} // namespace
