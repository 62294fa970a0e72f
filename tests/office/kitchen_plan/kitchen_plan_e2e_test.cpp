// The kitchen plan through the real root view against the in-process stand-in: the manager's PIN,
// the Kitchen plan tile, tomorrow's plan, a dish's portions changed through the number pad and
// held by the server, the plan printed on a loopback receipt printer, and Back to the home.

#include "office_render.h"
#include "startup/startup_fixture.h"

#include "day_keys.h"
#include "fake_printer.h"
#include "i18n/kitchen_plan_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kitchen_plan_screen.h"
#include "office_form.h"
#include "printer.h"
#include "printer_settings.h"
#include "till_dialogs.h"
#include "tovu_toast.h"

#include <QTest>

using namespace tovu;
using namespace tovu::kitchen_plan;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class KitchenPlanFlow : public StartupFlow
{
protected:
    KitchenPlanScreen *screen() const { return qobject_cast<KitchenPlanScreen *>(top()); }

    bool settledPlan() const
    {
        return screen() && screen()->state()->plan() && !screen()->state()->loading()
               && !screen()->state()->savingProduct();
    }

    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }

    // The override the stand-in holds for the product on the day.
    std::optional<qint64> held(const QString &date, const char *productId)
    {
        const auto &portions = server.state().at("officeState").at("portions").as_object();
        const auto day = portions.find(date.toStdString());
        if (day == portions.end() || !day->value().as_object().contains(productId))
            return std::nullopt;
        return day->value().as_object().at(productId).to_number<qint64>();
    }
};

} // namespace

TEST_F(KitchenPlanFlow, TomorrowsPlanADishSetTo12AndPrinted)
{
    test::FakeTcpPrinter printer;
    plugins.preferences->setString(str("tovu.printer.host"), str("127.0.0.1"));
    plugins.preferences->setInt(str("tovu.printer.port"), printer.listen());

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    auto *home = qobject_cast<CabinetScreen *>(top());
    ASSERT_NE(home, nullptr);
    home->rebuild();
    const GroupTile *tile = nullptr;
    for (const TileGroup &g : home->shownGroups())
        for (const GroupTile &t : g.tiles)
            if (t.label == kitchenPlanL(home).kitchenPlan)
                tile = &t;
    ASSERT_NE(tile, nullptr);
    tile->onTap();
    ASSERT_TRUE(waitUntil([this] { return settledPlan(); }, 20s));
    settle();
    KitchenPlanScreen *plan = screen();
    const KitchenPlanL &t = kitchenPlanL(plan);
    // The server names tomorrow when no day is asked for.
    EXPECT_EQ(plan->state()->chosenDay(), addDayKeys(plan->state()->today(), 1));
    ASSERT_EQ(plan->chips().size(), 8);
    EXPECT_TRUE(plan->chips().at(1)->isSelected());
    EXPECT_EQ(plan->chips().at(1)->label(), t.tomorrow);
    // The sample's closed weekday has nothing to plan from: then the day after.
    if (plan->state()->plan()->nothingToPlan()) {
        ASSERT_NE(plan->nothingCard(), nullptr);
        plan->chips().at(2)->click();
        ASSERT_TRUE(waitUntil(
            [&] {
                return settledPlan()
                       && plan->state()->chosenDay() == addDayKeys(plan->state()->today(), 2);
            },
            20s));
        settle();
    }
    const QString day = *plan->state()->chosenDay();

    // Tap Samsa, type 12 on the pad.
    TableView *dishes = plan->dishesView();
    ASSERT_NE(dishes, nullptr);
    int row = -1;
    for (int i = 0; i < dishes->model()->rowCount(); ++i)
        if (dishes->model()->line(i).productId == str("p-samsa"))
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(dishes->model()->line(row).cells.last().text, str("60"));
    QTest::mouseClick(dishes, Qt::LeftButton, {}, dishes->lineRect(row).center());
    NumberPad *pad = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (pad = inModal<NumberPad>()) != nullptr; }, 10s));
    settle();
    EXPECT_EQ(pad->shownValue(), str("60"));
    press(pad->keypad()->keyButton(str("1")));
    press(pad->keypad()->keyButton(str("2")));
    press(pad->doneButton());
    ASSERT_TRUE(waitUntil([&] { return held(day, "p-samsa") == 12; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return settledPlan() && plan->dishesView(); }, 20s));
    EXPECT_EQ(toast(), t.portionsSaved);
    dishes = plan->dishesView();
    EXPECT_EQ(dishes->model()->line(row).cells.last().text, str("12"));
    EXPECT_TRUE(dishes->model()->line(row).overridden);
    settle();

    // Print: the loopback printer gets the plan with the new portions.
    ASSERT_NE(plan->printButton(), nullptr);
    press(plan->printButton());
    ASSERT_TRUE(waitUntil([&] { return printer.documents().size() == 1; }, 20s));
    const QStringList lines = printLines(
        *plan->state()->plan(), plan->state()->overrides(), int(PrinterSettings::DefaultWidth), t);
    EXPECT_EQ(printer.documents().at(0), ReceiptPrinter::encode(lines));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith(QString::fromUtf8("Самса")) && l.endsWith(u" 12");
    })) << "the saved portions are printed";
    ASSERT_TRUE(waitUntil([&] { return toast() == t.planSentToPrinter; }, 10s));

    // Back returns to the home.
    plan->findChild<OfficeFooterBar *>()->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 10s));
}
