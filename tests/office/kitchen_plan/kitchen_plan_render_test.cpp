// The kitchen plan built against the in-process stand-in in Russian and in Arabic at phone, tablet
// and desktop width, saved as PNG files under the test artifacts and checked for what a person
// must see; a language switch on the built screen; then the screen's states for plans without
// history, the error views and a failed save.

#include "kitchen_plan_fixture.h"
#include "office_render.h"

#include "day_keys.h"
#include "i18n/kitchen_plan_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "kitchen_plan_screen.h"
#include "office_form.h"
#include "screen_host.h"
#include "tovu_toast.h"

#include <QCalendarWidget>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QScrollArea>

using namespace tovu;
using namespace tovu::kitchen_plan;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Counts the pixels lighter than 140 on the grey scale of 0 to 255. The area is clipped to the
// image, so a part outside it adds nothing, and an area wholly outside gives 0.
int inkIn(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = std::max(0, area.top()); y <= area.bottom() && y < image.height(); ++y)
        for (int x = std::max(0, area.left()); x <= area.right() && x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) > 140;
    return n;
}

// A widget counts as visible when its parents are shown too, even if it is scrolled out of sight.
// The rows the tables paint are not among these texts; the tests read them from the table models.
QStringList shownTexts(const QWidget *root)
{
    QStringList texts;
    for (const KitText *k : root->findChildren<KitText *>())
        if (k->isVisible())
            texts << k->text();
    return texts;
}

// Every shown text lies between the window's side edges: nothing cut off there. (The page
// scrolls, so texts below the fold are not cut off.)
void expectInside(const QWidget *root, const QWidget *window)
{
    // Hidden and empty texts are passed over, as they have nothing that could be cut off.
    for (const KitText *k : root->findChildren<KitText *>()) {
        if (!k->isVisible() || k->text().isEmpty())
            continue;
        const QRect area = areaOf(k, window);
        // The right edge of a QRect is its last pixel, not the one after it: in a window 390 wide
        // a text may reach 389, and 390 is already outside.
        EXPECT_TRUE(area.left() >= 0 && area.right() < window->width()) << k->text().toStdString();
    }
}

class KitchenPlanRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // Saves the window under a name made of the given part and the language of the run, so "phone"
    // in Russian becomes kitchen_plan_phone_ru.png.
    QImage shot(ScreenHost &host, const QString &name)
    {
        // The condition never holds, so this simply runs the event loop for 80 ms to let pending
        // layout and painting finish before the picture is taken.
        waitUntil([] { return false; }, 80ms);
        // Saving an image doesn't create its folder, so the folder is made first.
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(
            image.save(artifactsDir()
                       + QStringLiteral("/kitchen_plan_%1_%2.png").arg(name, qs(GetParam().code))));
        return image;
    }

    // The screen on a plan with dishes: the sample's closed weekday has none to show.
    KitchenPlanScreen *open(ScreenHost &host)
    {
        // A plain page lies at the bottom, and the plan is pushed on top of it.
        host.show(new QWidget);
        auto *screen = new KitchenPlanScreen(TovuApi(server.locationId()), chef());
        host.navigator()->pushPage(screen);
        // The function returns a value, so it can't use the ASSERT macros. A timeout is only
        // recorded here, and the plan is tested for null again before it is read.
        EXPECT_TRUE(
            waitUntil([&] { return screen->state()->plan() && !screen->state()->loading(); }));
        if (screen->state()->plan() && screen->state()->plan()->nothingToPlan()) {
            // Two days after today is the day after tomorrow, which the screen opens on by itself.
            // The callers can then count on a plan with dishes.
            screen->state()->selectDate(addDayKeys(screen->state()->today(), 2));
            EXPECT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
        }
        settle();
        return screen;
    }
};

} // namespace

TEST_P(KitchenPlanRender, ThePlanReadsInItsLanguageAtEveryWidth)
{
    const RenderLanguage lang = GetParam();
    const KitchenPlanL &t = kitchenPlanL(qs(lang.code));
    // The widths run from phone to desktop. The part that sets portions by hand belongs to the
    // last one, so the pictures before it show the plan without that change.
    const struct
    {
        const char *name;
        QSize size;
        OfficeSize kind;
    } widths[] = {{"phone", QSize(390, 844), OfficeSize::Phone},
                  {"tablet", QSize(820, 1000), OfficeSize::Tablet},
                  {"desktop", QSize(1366, 900), OfficeSize::Desktop}};
    for (const auto &w : widths) {
        ScreenHost host({.size = w.size,
                         .language = qs(lang.code),
                         .direction = lang.direction,
                         .formatsInItsLanguage = true});
        KitchenPlanScreen *screen = open(host);
        ASSERT_TRUE(screen->state()->plan()) << w.name;
        ASSERT_NE(screen->dishesView(), nullptr) << w.name;
        ASSERT_NE(screen->prepsView(), nullptr) << w.name;
        const QImage image = shot(host, qs(w.name));
        EXPECT_EQ(screen->sizeClass(), w.kind) << w.name;
        const QStringList texts = shownTexts(screen);
        // Read from the plan and not computed, because the opening step may have moved on by a
        // day.
        const QString day = *screen->state()->plan()->date;
        for (const QString &text : {t.kitchenPlan,
                                    QString(t.planForDate).replace(qs("{date}"), fullDate(day, t)),
                                    t.dishes,
                                    t.prepSemiFinished,
                                    t.dish,
                                    t.semiFinishedItem,
                                    t.needed})
            EXPECT_TRUE(texts.contains(text)) << w.name << ": " << text.toStdString();
        // The phone has no room for these columns, so their headings must be missing there and
        // present on the two wider sizes.
        EXPECT_EQ(texts.contains(t.cookPortions), w.kind != OfficeSize::Phone) << w.name;
        EXPECT_EQ(texts.contains(t.expected), w.kind != OfficeSize::Phone) << w.name;
        EXPECT_EQ(texts.contains(t.category), w.kind != OfficeSize::Phone) << w.name;
        EXPECT_EQ(texts.contains(t.inStockNow), w.kind != OfficeSize::Phone) << w.name;
        expectInside(screen, host.window());

        // The chips: the plan's day selected, all eight inside the window.
        ASSERT_EQ(screen->chips().size(), 8);
        // Adds up the chips' selected flags as 0 or 1, so a sum of 1 means exactly one is chosen.
        int selected = 0;
        for (OfficeFilterChip *chip : screen->chips()) {
            EXPECT_TRUE(host.window()->rect().contains(areaOf(chip, host.window())))
                << w.name << ": " << chip->label().toStdString();
            selected += chip->isSelected();
        }
        EXPECT_EQ(selected, 1) << w.name;

        // The painted tables show their rows: the station headings, the dishes and the makes.
        TableView *dishes = screen->dishesView();
        // The model can hold rows that never get drawn, so the picture itself is checked for
        // painted pixels.
        EXPECT_GT(ink(image, dishes, host.window()), 200) << w.name;
        if (w.kind == OfficeSize::Desktop) {
            EXPECT_GT(ink(image, screen->prepsView(), host.window()), 100) << w.name;
        } else {
            // Stacked below the dishes: scrolled into sight.
            auto *scroll = screen->findChild<QScrollArea *>();
            ASSERT_NE(scroll, nullptr);
            // The picture holds only what the window shows at the moment. On phone and tablet the
            // second table is brought into view and a new picture taken before its pixels are
            // counted.
            scroll->ensureWidgetVisible(screen->prepsView());
            const QImage below = shot(host, qs(w.name) + qs("_preps"));
            EXPECT_GT(ink(below, screen->prepsView(), host.window()), 100) << w.name;
            EXPECT_TRUE(host.window()->rect().contains(areaOf(screen->prepsView(), host.window())));
        }
        // Only the corner is asked for, since a long table may run on below the window. On the
        // narrow sizes this holds even after scrolling to the preparations.
        EXPECT_TRUE(host.window()->rect().contains(areaOf(dishes, host.window()).topLeft()));
        QStringList lines;
        // Station headings are lines of the model like the dishes, with their text in the first
        // cell. One list therefore serves to look for both.
        for (const TableLine &l : dishes->model()->lines())
            lines << l.cells.first().text;
        EXPECT_TRUE(lines.contains(qs("Горячий цех"))) << w.name;
        EXPECT_TRUE(lines.contains(qs("Самса"))) << w.name;
        EXPECT_TRUE(lines.contains(t.noStation)) << w.name << ": the group without a label";
        EXPECT_FALSE(lines.contains(qs("Холодный цех"))) << w.name << ": a group without rows";
        if (w.kind == OfficeSize::Desktop) {
            // Side by side: the preparations start right of the dishes (left in Arabic).
            const QRect d = areaOf(dishes, host.window());
            const QRect p = areaOf(screen->prepsView(), host.window());
            EXPECT_EQ(d.top(), p.top()) << "side by side";
            EXPECT_GT(d.width(), p.width()) << "three to two";
            // One comparison covers both directions: in Arabic both sides are true, the
            // preparations ending left of the dishes, and in Russian both are false.
            EXPECT_EQ(lang.direction == Qt::RightToLeft, p.right() < d.left());
        } else {
            EXPECT_GT(areaOf(screen->prepsView(), host.window()).top(),
                      areaOf(dishes, host.window()).bottom())
                << w.name << ": stacked";
        }
        ASSERT_NE(screen->printButton(), nullptr);
        EXPECT_EQ(screen->printButton()->label(), t.print);

        // What follows changes portions and the language, and is done once per run, at the desktop
        // width.
        if (w.kind != OfficeSize::Desktop)
            continue;
        // A dish set by hand: its portions in blue with "Manual" and the reset button.
        test::await(screen->state()->setPortions(qs("p-samsa"), 12));
        settle();
        // The table is fetched again after the save and not kept from before, as the screen may
        // have built its body anew.
        dishes = screen->dishesView();
        ASSERT_NE(dishes, nullptr);
        int samsa = -1;
        for (int i = 0; i < dishes->model()->rowCount(); ++i)
            if (dishes->model()->line(i).productId == qs("p-samsa"))
                samsa = i;
        // Guards the reads below, which would otherwise ask the model for line -1.
        ASSERT_GE(samsa, 0);
        const QImage manual = shot(host, qs("desktop_manual"));
        EXPECT_TRUE(dishes->model()->line(samsa).manualMark);
        EXPECT_EQ(dishes->model()->line(samsa).cells.last().text, qs("12"));
        // The table gives the row in its own coordinates, while the picture is of the whole
        // window. Adding the table's position in the window brings the two together.
        const QRect row
            = dishes->lineRect(samsa).translated(dishes->mapTo(host.window(), QPoint()));
        // A pixel counts as blue with a strong blue part and a weak red one, which leaves out
        // white and grey, where the two are equal. The loop doesn't clip, so the row has to lie
        // inside the picture.
        int blue = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QRgb px = manual.pixel(x, y);
                blue += qBlue(px) > 180 && qRed(px) < 90;
            }
        EXPECT_GT(blue, 30) << "the portions and Manual in blue";
        // Shifted into the window's coordinates in the same way as the row.
        const QRect reset
            = dishes->resetRect(samsa).translated(dishes->mapTo(host.window(), QPoint()));
        EXPECT_GT(inkIn(manual, reset), 5) << "the reset button is drawn";
        // A language switch on the built screen re-reads its texts.
        host.setLanguage(qs("en"));
        settle();
        const QStringList english = shownTexts(screen);
        EXPECT_TRUE(english.contains(qs("Kitchen plan")));
        EXPECT_TRUE(english.contains(qs("Cook, portions")));
        EXPECT_TRUE(english.contains(qs("Prep (semi-finished)")));
        ASSERT_NE(screen->printButton(), nullptr);
        EXPECT_EQ(screen->printButton()->label(), qs("Print"));
        ASSERT_EQ(screen->chips().size(), 8);
        EXPECT_EQ(screen->chips().at(0)->label(), qs("Today"));
        ASSERT_NE(screen->dishesView(), nullptr);
        // The heading of the group without a station is the screen's own text, not the server's,
        // so it has to change with the language inside the model as well.
        QStringList englishLines;
        for (const TableLine &l : screen->dishesView()->model()->lines())
            englishLines << l.cells.first().text;
        EXPECT_TRUE(englishLines.contains(qs("No station")));
        // The file name ends with the language of the run and not the one now shown: the Russian
        // run saves kitchen_plan_desktop_switched_en_ru.png.
        shot(host, qs("desktop_switched_en"));
    }
}

// The last argument names each run after its language code, so a failure reads as ru or ar and not
// as an index.
INSTANTIATE_TEST_SUITE_P(Languages,
                         KitchenPlanRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

// ---- the screen's states on canned answers
// -------------------------------------------------------

namespace {

// The base fixture holds the clock at 2025-01-08, which agrees with the "today" of the fixed
// answers. The dates and chips expected below depend on it.
class KitchenPlanScreenStates : public KitchenPlanFixture
{
protected:
    // An error ends the wait as well as a plan does, because some tests open the screen on a
    // failed load. The answer has to be prepared before the call, since opening the screen starts
    // loading.
    KitchenPlanScreen *open(ScreenHost &host, RosterUser user = chef())
    {
        host.show(new QWidget);
        auto *screen = new KitchenPlanScreen(TovuApi(server.locationId()), std::move(user));
        host.navigator()->pushPage(screen);
        EXPECT_TRUE(waitUntil([&] {
            return (screen->state()->plan() || screen->state()->error())
                   && !screen->state()->loading();
        }));
        settle();
        return screen;
    }

    // Empty when the host has no toast on show, so it can be polled while waiting for one.
    QString toast(ScreenHost &host) const
    {
        return host.toasts() && host.toasts()->current() ? host.toasts()->current()->message()
                                                         : QString();
    }
};

// Builds an answer for Thursday 2025-01-09 with one dish and no preparations. The given text is
// placed between two commas, so it must be complete JSON members without a comma at either end.
// The plan's date appears once in the result, and other tests swap it for another day by replacing
// the text.
QByteArray plan(const char *history)
{
    return QByteArray(R"({"date": "2025-01-09", "today": "2025-01-08", "weeks": 4, )") + history
           + QByteArray(R"(, "byStation": false, "groups": [{"label": "Супы", "rows": [
               {"productId": "p-soup", "name": "Шурпа", "expected": 7.5, "auto": 7.9}]}],
               "preps": []})");
}

} // namespace

TEST_F(KitchenPlanScreenStates, LittleHistoryNothingToPlanAndTheErrorViews)
{
    const KitchenPlanL &t = kitchenPlanL(qs("en"));
    ScreenHost host({.size = QSize(1280, 800), .language = qs("en")});
    const struct
    {
        const char *label;
        const char *history;
        bool note;
        // The plan asks for four weeks. Three days in the basis bring the note about little
        // history, four bring none. A missing first sale day leaves nothing to plan from even with
        // a day in the basis, and so does an empty basis after a first sale.
        bool nothing;
    } cases[] = {
        {"three of four weeks",
         R"("firstSaleDay": "2024-12-01", "basis": ["2024-12-26", "2025-01-02", "2024-12-19"])",
         true,
         false},
        {"four weeks",
         R"("firstSaleDay": "2024-11-01",
            "basis": ["2024-12-12", "2024-12-19", "2024-12-26", "2025-01-02"])",
         false,
         false},
        {"no sales yet", R"("firstSaleDay": null, "basis": ["2025-01-02"])", false, true},
        {"no basis", R"("firstSaleDay": "2024-11-01", "basis": [])", false, true},
    };
    for (const auto &c : cases) {
        answerOnce(qs("GET"), PlanRoute, 200, plan(c.history));
        KitchenPlanScreen *screen = open(host);
        EXPECT_EQ(screen->historyNote() != nullptr, c.note) << c.label;
        EXPECT_EQ(screen->nothingCard() != nullptr, c.nothing) << c.label;
        EXPECT_EQ(screen->dishesView() == nullptr, c.nothing) << c.label;
        // The button depends on the plan having a row, not on its history, so it is there even
        // beside the card that says there is nothing to plan from.
        ASSERT_NE(screen->printButton(), nullptr) << c.label << ": the plan has a dish row";
        const QStringList texts = shownTexts(screen);
        EXPECT_TRUE(texts.contains(qs("Plan for Thu 09.01.2025"))) << c.label;
        if (c.note) {
            // The number in the note is the four weeks asked for, not the three found.
            EXPECT_TRUE(texts.contains(QString(t.littleHistory).replace(qs("{n}"), qs("4"))));
        }
        if (c.nothing) {
            EXPECT_TRUE(texts.contains(t.nothingToPlanFrom)) << c.label;
            EXPECT_FALSE(texts.contains(t.dishes)) << c.label;
        } else {
            // The portions are cut down to a whole number: the answer has 7.5 expected and 7.9
            // automatic, and rounding either to the nearest would show 8.
            EXPECT_EQ(screen->dishesView()->model()->lines().last().cells.last().text, qs("7"));
            EXPECT_TRUE(texts.contains(t.noSemiFinishedInRecipes)) << c.label;
        }
        // Takes the screen off before the next case, so that the next screen opens on its own
        // answer.
        host.navigator()->pop();
        settle();
    }

    // An empty plan: no Print.
    answerOnce(qs("GET"), PlanRoute, 200, QByteArray("[]"));
    // The answer is a JSON array where a plan object belongs. The screen treats it as a plan
    // without rows and shows the card for nothing to plan.
    KitchenPlanScreen *empty = open(host);
    EXPECT_EQ(empty->printButton(), nullptr);
    EXPECT_NE(empty->nothingCard(), nullptr);
    host.navigator()->pop();
    settle();

    // Refused and failed loads: the error view with a retry that loads again.
    for (const auto &[status, body] :
         {std::pair{403, R"({"message":"Нет доступа"})"}, std::pair{500, R"({})"}}) {
        answerOnce(qs("GET"), PlanRoute, status, QByteArray(body));
        KitchenPlanScreen *failed = open(host);
        auto *error = failed->findChild<OfficeLoadError *>();
        ASSERT_NE(error, nullptr) << status;
        ASSERT_NE(error->retryButton(), nullptr) << status;
        EXPECT_TRUE(error->retryButton()->isVisible()) << status;
        EXPECT_EQ(failed->chips().size(), 8) << status << ": the chips stay usable";
        error->retryButton()->click();
        EXPECT_TRUE(waitUntil([&] {
            return failed->state()->plan() && !failed->state()->loading();
        })) << status;
        host.navigator()->pop();
        settle();
    }

    // Without the right: the text and no retry.
    KitchenPlanScreen *denied = open(host, chef({}));
    // The user is still a manager but has no permissions, so the missing right alone decides what
    // is shown.
    auto *error = denied->findChild<OfficeLoadError *>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message()->text(), t.noReportsAccess);
    // A retry could not help without the right, so the button may be absent or hidden; either
    // passes.
    EXPECT_TRUE(error->retryButton() == nullptr || !error->retryButton()->isVisible());
}

TEST_F(KitchenPlanScreenStates, AFailedSaveLeavesTheRowAndToasts)
{
    ScreenHost host({.size = QSize(1280, 800), .language = qs("en")});
    answerOnce(qs("GET"), PlanRoute, 200, plan(R"("firstSaleDay": "2024-11-01",
                       "basis": ["2024-12-12", "2024-12-19", "2024-12-26", "2025-01-02"])"));
    KitchenPlanScreen *screen = open(host);
    ASSERT_NE(screen->dishesView(), nullptr);
    // Prepared after the screen has loaded, for the save that follows. The toast has to repeat the
    // server's own message.
    answerOnce(qs("POST"), PlanRoute, 409, QByteArray(R"({"message":"День закрыт"})"));
    test::await(screen->state()->setPortions(qs("p-soup"), 12));
    ASSERT_TRUE(waitUntil([&] { return toast(host) == qs("День закрыт"); }));
    settle();
    // The table is read again after the refusal. The dish must be back at 7 and not 12, with
    // neither the manual flag nor the saving flag left on it.
    ASSERT_NE(screen->dishesView(), nullptr);
    const TableLine &line = screen->dishesView()->model()->lines().last();
    EXPECT_EQ(line.cells.last().text, qs("7"));
    EXPECT_FALSE(line.overridden);
    EXPECT_FALSE(line.saving);
}

TEST_F(KitchenPlanScreenStates, AnotherDayFadesTheShownPlanUntilItsAnswer)
{
    ScreenHost host({.size = QSize(1280, 800), .language = qs("en")});
    const char *history = R"("firstSaleDay": "2024-11-01",
                             "basis": ["2024-12-12", "2024-12-19", "2024-12-26", "2025-01-02"])";
    answerOnce(qs("GET"), PlanRoute, 200, plan(history));
    KitchenPlanScreen *screen = open(host);
    ASSERT_NE(screen->planBody(), nullptr);
    EXPECT_EQ(screen->planBody()->graphicsEffect(), nullptr);
    // With the clock on Wednesday the 8th, chip 0 is today, chip 1 Thursday the 9th and chip 2
    // Friday the 10th.
    ASSERT_TRUE(screen->chips().at(1)->isSelected());

    // Friday's answer takes a while: the shown plan stays, at half opacity, Friday's chip chosen.
    QByteArray friday = plan(history);
    // The date occurs once in the answer, so only the plan's day changes; "today" and the basis
    // stay as they were.
    friday.replace(QByteArray("2025-01-09"), QByteArray("2025-01-10"));
    // The delay of 300 ms leaves time to look at the screen while it loads. It applies to one
    // request only.
    server.http().setFault(
        qs("GET"), PlanRoute, standin::Fault{.delayMs = 300, .body = friday, .times = 1});
    screen->chips().at(2)->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state()->loading(); }));
    settle();
    ASSERT_NE(screen->planBody(), nullptr);
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(screen->planBody()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.5);
    // The chip follows the tap at once while the heading still names Thursday: the choice and the
    // shown plan differ until the answer comes.
    EXPECT_TRUE(screen->chips().at(2)->isSelected());
    EXPECT_FALSE(screen->chips().at(1)->isSelected());
    EXPECT_TRUE(shownTexts(screen).contains(qs("Plan for Thu 09.01.2025")));

    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    settle();
    // The effect is taken off altogether once the plan has arrived, not merely set back to full
    // opacity.
    EXPECT_EQ(screen->planBody()->graphicsEffect(), nullptr);
    EXPECT_TRUE(shownTexts(screen).contains(qs("Plan for Fri 10.01.2025")));
    EXPECT_TRUE(screen->chips().at(2)->isSelected());
    // A tap on the chosen chip keeps it chosen and loads nothing.
    const int gets = server.http().countRequests(qs("GET"), PlanRoute);
    screen->chips().at(2)->click();
    settle();
    EXPECT_TRUE(screen->chips().at(2)->isSelected());
    EXPECT_EQ(server.http().countRequests(qs("GET"), PlanRoute), gets);
}

TEST_F(KitchenPlanScreenStates, TheOtherDateComesFromTheDatePicker)
{
    ScreenHost host({.size = QSize(1280, 800), .language = qs("en")});
    const char *history = R"("firstSaleDay": "2024-11-01",
                             "basis": ["2024-12-12", "2024-12-19", "2024-12-26", "2025-01-02"])";
    answerOnce(qs("GET"), PlanRoute, 200, plan(history));
    KitchenPlanScreen *screen = open(host);
    // Seven chips stand for days, and the eighth opens the date picker.
    ASSERT_EQ(screen->chips().size(), 8);
    EXPECT_EQ(screen->chips().last()->label(), qs("Other date\u2026"));
    EXPECT_FALSE(screen->chips().last()->isSelected());

    screen->chips().last()->click();
    QCalendarWidget *calendar = nullptr;
    // The picker opens in a modal of the host, so the calendar is looked for there until it
    // appears.
    ASSERT_TRUE(waitUntil(
        [&] { return (calendar = host.inModal<QCalendarWidget>(qs("formCalendar"))) != nullptr; }));
    EXPECT_FALSE(screen->chips().last()->isSelected()) << "chosen only once a day is picked";
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 1, 9)) << "the shown day";
    // The range covers one whole calendar year on either side of the fixture's 2025.
    EXPECT_EQ(calendar->minimumDate(), QDate(2024, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 12, 31));

    QByteArray later = plan(history);
    later.replace(QByteArray("2025-01-09"), QByteArray("2025-01-18"));
    // The answer for the 18th has to be in place before the day is picked, because picking starts
    // the load.
    answerOnce(qs("GET"), PlanRoute, 200, later);
    // Emits the calendar's own signal in place of a mouse click on a day cell, so the test needn't
    // know where the cell is drawn.
    emit calendar->clicked(QDate(2025, 1, 18));
    // Three things have to come together: the day is taken over, its plan is loaded and the picker
    // has closed.
    ASSERT_TRUE(waitUntil([&] {
        return screen->state()->chosenDay() == qs("2025-01-18") && !screen->state()->loading()
               && host.navigator()->topModal() == nullptr;
    }));
    settle();
    // The chip now carries the picked day in place of its general label, so the choice can be read
    // without opening the picker.
    EXPECT_EQ(screen->chips().last()->label(), qs("Sat 18.01.2025"));
    EXPECT_TRUE(screen->chips().last()->isSelected());
    // The 18th is ten days after today and has no chip of its own, so none of the seven day chips
    // may stay selected.
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(screen->chips().at(i)->isSelected()) << i;
    EXPECT_TRUE(shownTexts(screen).contains(qs("Plan for Sat 18.01.2025")));
}
