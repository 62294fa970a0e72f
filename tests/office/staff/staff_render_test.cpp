// The staff list (PINs hidden), the staff member form with the office sign-in caption and the
// position form, rendered in Russian and in Arabic against the in-process stand-in to PNG files
// under the test artifacts and checked for what a person must see; and a language switch on the
// built screens.

#include "api/api_test_fixture.h"
#include "screen_checks.h"

#include "i18n/positions_l10n.h"
#include "i18n/staff_l10n.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "pixels.h"
#include "positions_screen.h"
#include "screen_host.h"
#include "staff_form.h"
#include "staff_screen.h"
#include "text_direction.h"
#include "text_isolation.h"
#include "theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Decodes as UTF-8, which the Cyrillic titles, the bullets of the hidden PIN and the middle dot
// need.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

RosterUser manager()
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs("manager");
    u.permissions << qs("staff.manage");
    return u;
}

// One test parameter. The direction is given beside the code because the host takes both, and the
// pixel checks mirror their areas by it.
struct RenderLanguage
{
    const char *code;
    Qt::LayoutDirection direction;
};

// Each test runs once per language on the in-process server. The helpers read the language from
// GetParam(), so they work only inside a parameterised test.
class StaffRender : public ApiFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    // The condition is never true, so the wait is a plain 80 ms pause that lets painting finish
    // before the grab. The language code in the file name keeps the runs from overwriting each
    // other's pictures. A failed save fails the test but still returns the image for the pixel
    // checks.
    QImage shot(ScreenHost &host, const char *name)
    {
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host.window()->grab().toImage();
        EXPECT_TRUE(
            image.save(artifactsDir()
                       + QStringLiteral("/staff_%1_%2.png").arg(qs(name), qs(GetParam().code))));
        return image;
    }

    // Light ink (text on the dark office look) in the widget's area of the picture.
    static int ink(const QImage &image, const QWidget *w, const QWidget *window)
    {
        // The widget's corner is mapped to window coordinates because the picture shows the whole
        // window. QRect's bottom and right are inclusive: top 100 with height 40 covers rows 100
        // to 139. Parts beyond the lower or right edge of the picture are skipped.
        const QRect area(w->mapTo(window, QPoint()), w->size());
        int n = 0;
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) > 140;
        return n;
    }

    // isVisible() is also false when a parent is hidden, so texts on a page covered by another or
    // in a collapsed section do not count as shown.
    static QStringList shownTexts(const QWidget *root)
    {
        QStringList texts;
        for (const KitText *k : root->findChildren<KitText *>())
            if (k->isVisible())
                texts << k->text();
        return texts;
    }

    // Positions and locations are taken from the staff screen, so its list must have finished
    // loading before this is called.
    StaffFormArgs newAdministrator(const StaffScreen *screen)
    {
        StaffFormArgs args{TovuApi(server.locationId()), qs("u-manager")};
        args.title = staffL(qs(GetParam().code)).newStaffMember;
        args.positions = screen->positions();
        args.locations = screen->locations();
        return args;
    }
};

} // namespace

TEST_P(StaffRender, TheStaffListAndFormAndThePositionFormReadInTheirLanguage)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800},
                     .language = qs(lang.code),
                     .direction = lang.direction,
                     .formatsInItsLanguage = true});
    host.show(new QWidget);
    const StaffL &t = staffL(qs(lang.code));
    auto *screen = new StaffScreen(TovuApi(server.locationId()), manager(), qs("Персонал"));
    host.navigator()->pushPage(screen);
    // Loaded data alone is not enough: the picture and the painted row count also need the list
    // view to be on screen.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->phase() == OfficeListState::Phase::Loaded
               && screen->page()->listView()->isVisible();
    }));
    settle();
    OfficeListView *view = screen->page()->listView();
    const QImage list = shot(host, "list");
    EXPECT_GT(view->paintedRows(), 4);
    // The ink limits are low floors that tell painted text from an empty area. They do not check
    // the wording, which is read from the model and the widgets.
    EXPECT_GT(ink(list, view, host.window()), 800);
    for (int r = 0; r < view->rowCount(); ++r) {
        EXPECT_FALSE(view->cellText(r, 0).isEmpty());
        EXPECT_FALSE(view->badgeRect(r).isEmpty()) << "every row has its PIN badge";
        EXPECT_TRUE(view->badgeRect(r).intersects(view->rect())) << "the badge is not clipped";
    }
    // The model is checked besides the picture: its badge text must be four bullets for every row,
    // so the view never receives the digits.
    for (int r = 0; r < screen->page()->model()->rowCount(); ++r)
        EXPECT_EQ(screen->page()->model()->badge(r)->text, qs("••••")) << "no PIN in the picture";
    EXPECT_TRUE(screen->page()->model()->subline(0).contains(qs("·")));
    // A row's line mixes a position name of another script, the phone and Arabic suffixes: in
    // Arabic the name and the figures are set apart, and the line reads from the right.
    const QString lri = QString(QChar(LeftToRightIsolate));
    const QString fsi = QString(QChar(FirstStrongIsolate));
    const QString pdi = QString(QChar(PopDirectionalIsolate));
    bool mixed = false;
    // Only lines with an hourly rate are examined. The mixed flag proves that at least one was, as
    // the loop would otherwise pass without checking anything.
    for (int r = 0; r < screen->page()->model()->rowCount(); ++r) {
        const QString sub = screen->page()->model()->subline(r);
        if (!sub.contains(staffL(qs(lang.code)).perHour))
            continue;
        mixed = true;
        if (lang.direction == Qt::RightToLeft) {
            // The line opens with a first-strong isolate around the position name. It is closed
            // before the separator, and the phone number gets a left-to-right isolate, so its
            // digits keep their order inside the Arabic line.
            EXPECT_TRUE(sub.startsWith(fsi)) << sub.toStdString();
            EXPECT_TRUE(sub.contains(pdi + qs(" · ") + lri + qs("+998"))) << sub.toStdString();
            EXPECT_TRUE(sub.contains(pdi + staffL(qs(lang.code)).perHour)) << sub.toStdString();
            // Every isolate opened must be closed. An unclosed one would pull the rest of the line
            // into its own direction.
            EXPECT_EQ(sub.count(pdi), sub.count(lri) + sub.count(fsi)) << sub.toStdString();
            EXPECT_EQ(ownTextDirection(sub), Qt::RightToLeft) << sub.toStdString();
        } else {
            // In a left-to-right language the line must stay free of these invisible characters.
            EXPECT_FALSE(sub.contains(pdi)) << sub.toStdString();
        }
    }
    EXPECT_TRUE(mixed) << "a sample member has an hourly rate";

    // The form of a new member on an administrator-based position: the sign-in caption.
    OfficeFormPage *form = makeStaffForm(newAdministrator(screen));
    host.navigator()->pushPage(form);
    settle();
    auto *position = form->findChild<QComboBox *>(qs("staffPosition"));
    // The position is looked up by its id, as the visible names change with the language.
    const int admin = position->findData(qs("pos-manager"));
    position->setCurrentIndex(admin);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand to make the form react as to a real choice.
    emit position->activated(admin);
    settle();
    auto *caption = form->findChild<KitText *>(qs("staffPasswordCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->text().contains(qs("127.0.0.1")));
    const QImage formShot = shot(host, "form");
    EXPECT_GT(ink(formShot, caption, host.window()), 60);
    EXPECT_TRUE(form->findChild<OfficeFormColumns *>()->isTwoColumns());
    EXPECT_EQ(form->findChildren<OfficeFilterChip *>(qs("staffLocation")).size(), 2);
    EXPECT_TRUE(shownTexts(form).contains(t.worksAtEveryLocation));
    EXPECT_TRUE(shownTexts(form).contains(t.hourlyRate));
    EXPECT_GT(ink(formShot, form->saveButton(), host.window()), 20);
    // The form is closed first, so the position screens open above the staff list and not above
    // the form.
    host.navigator()->pop();

    // The position form of the manager's position with the server's permission list.
    auto *positions = new PositionsScreen(TovuApi(server.locationId()), manager(), qs("Должности"));
    host.navigator()->pushPage(positions);
    ASSERT_TRUE(
        waitUntil([&] { return positions->list()->phase() == OfficeListState::Phase::Loaded; }));
    // A copy of the second row, which has to be the manager's position for the count of ticks
    // below to hold. Both the row and the permission keys exist only after the load.
    boost::json::object held = positions->list()->rows().at(1);
    OfficeFormPage *positionForm
        = makePositionForm(positionsL(qs(lang.code)).position, held, positions->permissionKeys());
    host.navigator()->pushPage(positionForm);
    settle();
    const QImage positionShot = shot(host, "position_form");
    auto *frame = positionForm->findChild<QWidget *>(qs("positionPermissions"));
    ASSERT_NE(frame, nullptr);
    EXPECT_GT(ink(positionShot, frame, host.window()), 400);
    const QList<QCheckBox *> ticks = frame->findChildren<QCheckBox *>();
    // The 28 boxes and 4 ticks mirror the server's permission list and its sample position, so a
    // change to either has to be followed here.
    EXPECT_EQ(ticks.size(), 28);
    int ticked = 0;
    for (QCheckBox *tick : ticks)
        ticked += tick->isChecked();
    EXPECT_EQ(ticked, 4);
    EXPECT_TRUE(ticks.front()->isVisible());
    // The labels read light on the dark card (the box itself left out).
    const bool rtl = lang.direction == Qt::RightToLeft;
    for (QCheckBox *tick : {ticks.front(), ticks.back()}) {
        // The box takes up 28 pixels at the reading start of the row. For a tick 300 wide the
        // label spans 28 to 299 from left to right, and 0 to 271 in Arabic, where the box is on
        // the right.
        const QRect label(tick->mapTo(host.window(), QPoint(rtl ? 0 : 28, 0)),
                          QSize(tick->width() - 28, tick->height()));
        int light = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right() && x < positionShot.width(); ++x)
                light += qGray(positionShot.pixel(x, y)) > 160;
        EXPECT_GT(light, 40) << tick->text().toStdString();
    }
    // The ticked box stands out in the accent, an unticked one does not.
    for (QCheckBox *tick : {ticks.front(), ticks.at(1)}) {
        // The strip is 24 wide at the side where the box sits: for a width of 300, x from 0 to 23,
        // or 276 to 299 in Arabic. It ends 4 pixels short of the label area.
        const QRect box(tick->mapTo(host.window(), QPoint(rtl ? tick->width() - 24 : 0, 0)),
                        QSize(24, tick->height()));
        // Comparing with isChecked() tests both ways: a ticked box must have more than 40 accent
        // pixels, an unticked one 40 or fewer.
        EXPECT_EQ(pixelsNear(positionShot, palette::AccentBlue, 30, box) > 40, tick->isChecked())
            << tick->text().toStdString();
    }
    // The first box must carry the first entry of permissionLabels, which ties the order of the
    // boxes to that table.
    EXPECT_EQ(ticks.front()->text(), positionsL(qs(lang.code)).permissionLabels.front().second);
}

TEST_P(StaffRender, ALanguageSwitchReachesTheBuiltListAndForms)
{
    const RenderLanguage lang = GetParam();
    ScreenHost host({.size = {1280, 800}, .language = qs(lang.code), .direction = lang.direction});
    host.show(new QWidget);
    auto *screen = new StaffScreen(TovuApi(server.locationId()), manager(), qs("Staff"));
    host.navigator()->pushPage(screen);
    ASSERT_TRUE(
        waitUntil([&] { return screen->list()->phase() == OfficeListState::Phase::Loaded; }));
    settle();
    // Refers to the table of the starting language and is still read after the switch. The
    // ASSERT_NE below makes sure the two tables really differ, or the wait would prove nothing.
    const StaffL &before = staffL(host.window());
    // Finds the row by id, not by a fixed place in the list. A missing member gives -1 and the
    // assertion below stops the test before the index is used.
    const int owner = [&] {
        for (int r = 0; r < screen->page()->model()->rowCount(); ++r)
            if (json::optionalString(screen->page()->model()->record(r), "id") == qs("u-head"))
                return r;
        return -1;
    }();
    ASSERT_GE(owner, 0);
    // The form covers the list during the switch, so the list is tested on being brought up to
    // date while out of sight.
    OfficeFormPage *form = makeStaffForm(newAdministrator(screen));
    host.navigator()->pushPage(form);
    settle();

    host.setLanguage(qs("en"));
    const StaffL &after = staffL(host.window());
    ASSERT_NE(before.hourlyRate, after.hourlyRate);
    // Waits until the new text is there and the old ones are gone. Checking only for the new text
    // would miss a label left behind in the old language.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList texts = shownTexts(form);
        return texts.contains(after.hourlyRate) && !texts.contains(before.hourlyRate)
               && !texts.contains(before.worksAtEveryLocation);
    }));
    EXPECT_EQ(form->saveButton()->label(), after.save);
    EXPECT_EQ(form->findChild<QLineEdit *>(qs("staffPin"))->placeholderText(), after.fourDigits);
    host.navigator()->pop();
    settle();
    // The list's lines read the new language: a member without a position shows the English
    // label of the role.
    EXPECT_TRUE(waitUntil(
        [&] { return screen->page()->model()->subline(owner).startsWith(after.manager); }));

    auto *positions = new PositionsScreen(TovuApi(server.locationId()), manager(), qs("P"));
    host.navigator()->pushPage(positions);
    ASSERT_TRUE(
        waitUntil([&] { return positions->list()->phase() == OfficeListState::Phase::Loaded; }));
    settle();
    // The opposite switch: this screen was built in English and has to change to the tested
    // language.
    host.setLanguage(qs(lang.code));
    settle();
    const PositionsL &local = positionsL(host.window());
    // Takes the wording after the placeholder, so the check does not depend on the number: a
    // pattern like "{count} rights" would give "rights".
    EXPECT_TRUE(positions->page()->model()->subline(0).contains(
        QString(local.permissionCount).section(QStringLiteral("{count}"), 1).trimmed()));
}

// The language code becomes the suffix of the test name, so it may hold only letters, digits and
// underscores. English is left out because the second test switches to it and needs a different
// starting language.
INSTANTIATE_TEST_SUITE_P(Languages,
                         StaffRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
