// Shift acceptance and day closing through the real root view against the in-process stand-in:
// the manager's PIN, Reports, the Shifts tab, a closed shift tapped, the option list and the
// number pad answered by taps, the stand-in's records and the rows' new marks; and a second
// acceptance that the stand-in refuses.

#include "office/reports_flow.h"

#include "chip.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/reports_l10n.h"
#include "office_periods.h"
#include "option_picker.h"
#include "reports_screen.h"
#include "till_dialogs.h"
#include "tovu_toast.h"

#include <QScrollBar>
#include <QTabBar>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class ShiftsFlow : public ReportsFlowBase
{
protected:
    // The Shifts tab of the last seven days, which hold the sample's two shifts of yesterday.
    void openShifts()
    {
        ASSERT_NO_FATAL_FAILURE(openReports());
        QTest::mouseClick(screen()->periodChips()->chip(2), Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [this] { return settled() && screen()->state()->period() == ReportPeriod::week; },
            20s));
        screen()->tabBar()->setCurrentIndex(reportTab::shifts);
        ASSERT_TRUE(waitUntil([this] { return screen()->listView() != nullptr; }, 5s));
    }

    // A tap on the shift's row in the painted list.
    void tapRow(int index)
    {
        ReportsListView *list = screen()->listView();
        ASSERT_TRUE(list);
        const QRect r = list->itemRect(index);
        const QPoint at(r.center().x(), r.center().y() - list->verticalScrollBar()->value());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    OptionPicker *picker() const
    {
        QWidget *modal = root->navigator()->topModal();
        return modal ? modal->findChild<OptionPicker *>() : nullptr;
    }

    void choose(const QString &label)
    {
        ASSERT_TRUE(waitUntil([this] { return picker() != nullptr; }, 5s));
        QStringList shown;
        for (Chip *chip : picker()->chips()) {
            shown << chip->label();
            if (chip->label() == label) {
                QTest::mouseClick(chip, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "not offered: " << label.toStdString() << " in "
               << shown.join(u'|').toStdString();
    }

    void typeOnPad(const QString &digits)
    {
        NumberPad *pad = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget *modal = root->navigator()->topModal();
                pad = modal ? modal->findChild<NumberPad *>() : nullptr;
                return pad != nullptr;
            },
            5s));
        for (QChar d : digits)
            QTest::mouseClick(pad->keypad()->keyButton(QString(d)), Qt::LeftButton);
        QTest::mouseClick(pad->doneButton(), Qt::LeftButton);
    }

    const boost::json::array &officeState(const char *key)
    {
        return server.state().at("officeState").as_object().at(key).as_array();
    }

    QString rowSub(int index) const
    {
        return screen()->listView() ? screen()->listView()->items().at(index).sub : QString();
    }
};

TEST_F(ShiftsFlow, AShiftAcceptedWithARecountAndItsDayClosed)
{
    ASSERT_NO_FATAL_FAILURE(openShifts());
    const ReportsL &t = reportsL(str("en"));

    ASSERT_NO_FATAL_FAILURE(tapRow(0));
    ASSERT_NO_FATAL_FAILURE(choose(t.acceptShiftRecount));
    ASSERT_NO_FATAL_FAILURE(typeOnPad(str("1250")));
    ASSERT_TRUE(waitUntil([this] { return officeState("acceptedShifts").size() == 1; }, 10s));
    EXPECT_EQ(officeState("acceptedShifts").at(0).as_object().at("recountedCash"),
              boost::json::value(125000));
    ASSERT_TRUE(waitUntil([&] { return rowSub(0).contains(str("accepted: ")); }, 10s))
        << rowSub(0).toStdString();
    EXPECT_EQ(toast(), t.shiftAccepted);

    // Opened at 03:00 UTC yesterday: that day's business day.
    const QDate day = QDateTime::currentDateTimeUtc().date().addDays(-1);
    ASSERT_NO_FATAL_FAILURE(tapRow(0));
    ASSERT_NO_FATAL_FAILURE(choose(str("Close day ") + day.toString(str("dd.MM.yyyy"))));
    ASSERT_TRUE(waitUntil([this] { return officeState("closedDays").size() == 1; }, 10s));
    EXPECT_EQ(officeState("closedDays").at(0),
              boost::json::value(json::jstr(day.toString(Qt::ISODate))));
    ASSERT_TRUE(waitUntil([&] { return rowSub(0).endsWith(t.dayClosedMark); }, 10s))
        << rowSub(0).toStdString();
}

TEST_F(ShiftsFlow, ASecondAcceptanceIsRefusedAndTheReportStays)
{
    ASSERT_NO_FATAL_FAILURE(openShifts());
    const ReportsL &t = reportsL(str("en"));
    // Another office accepted the second shift after this report was loaded.
    server.state()
        .at("officeState")
        .as_object()
        .at("acceptedShifts")
        .as_array()
        .push_back(boost::json::object{{"shiftId", "shift-old-2"},
                                       {"recountedCash", 1},
                                       {"acceptedAt", "2026-03-07T03:00:00.000Z"},
                                       {"acceptedBy", "Sevara"}});
    ASSERT_NO_FATAL_FAILURE(tapRow(1));
    ASSERT_NO_FATAL_FAILURE(choose(t.acceptShiftRecount));
    ASSERT_NO_FATAL_FAILURE(typeOnPad(str("500")));
    ASSERT_TRUE(waitUntil([this] { return toast() == str("Смена уже принята"); }, 10s))
        << toast().toStdString();
    EXPECT_TRUE(screen()->state()->report());
    EXPECT_FALSE(rowSub(1).contains(str("accepted: ")));
}

} // namespace
