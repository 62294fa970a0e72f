// The stop list, the kitchen stations with their form in both printer modes and the menu by
// station, rendered in Russian and in Arabic over the sample venue to PNG files under the test
// artifacts, and checked for what a person must see: the titles, rows, chips and fields drawn,
// inside the window and in the page's direction.

#include "kitchen_office_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/stations_l10n.h"
#include "i18n/tools_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "kitchen_station_form.h"
#include "kitchen_stations_screen.h"
#include "menu_stations_screen.h"
#include "office_form.h"
#include "office_render.h"
#include "stop_list_screen.h"
#include "stop_list_view.h"

#include <QDir>
#include <QImage>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Takes the language from the test parameter, so every case below runs once per language. The
// helpers measure what was painted by counting pixels in a grab of the whole window, which is why
// they map widget coordinates to the window first.
class KitchenOfficeRender : public KitchenOfficeTest,
                            public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    QString code() const { return qs(GetParam().code); }
    bool rtl() const { return GetParam().direction == Qt::RightToLeft; }

    // Lets the layout come to rest, waits a further 80 ms, then grabs the window. The name and the
    // language make the file, so "stop_list" in Arabic becomes kitchen_office_stop_list_ar.png and
    // the languages don't overwrite each other. The image is returned even when saving fails, so
    // the checks after it still run.
    QImage shot(const char *name)
    {
        settle();
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host->window()->grab().toImage();
        const QString path
            = artifactsDir() + QStringLiteral("/kitchen_office_%1_%2.png").arg(qs(name), code());
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return image;
    }

    // Light ink in a rectangle of `w`'s own coordinates.
    int inkIn(const QImage &image, const QWidget *w, const QRect &r) const
    {
        // The cut to the image's bounds keeps pixel() from reading outside it. A rectangle wholly
        // outside becomes empty, the loops don't run and the count is 0.
        const QRect area
            = QRect(w->mapTo(host->window(), r.topLeft()), r.size()).intersected(image.rect());
        int n = 0;
        // QRect's bottom() and right() are the last row and column inside, hence <=: a top of 10
        // and a height of 4 cover rows 10 to 13. A pixel counts when its grey, from 0 to 255, is
        // above 140, so this suits light text on a darker ground.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGray(image.pixel(x, y)) > 140;
        return n;
    }

    // The texts shown, each fully inside the window.
    QStringList shownTexts(const QWidget *root) const
    {
        // Collecting also checks: a text that is visible by its flags but reaches outside the
        // window fails the test here, even if the caller never looks for it. Hidden and empty
        // texts are passed over.
        QStringList texts;
        const QRect window = host->window()->rect();
        for (const KitText *k : root->findChildren<KitText *>()) {
            if (!k->isVisibleTo(host->window()) || k->text().isEmpty())
                continue;
            texts << k->text();
            EXPECT_TRUE(window.contains(areaOf(k, host->window()))) << k->text().toStdString();
        }
        return texts;
    }

    // ASSERT_NE returns from this helper alone, so a missing bar marks the test failed while the
    // test itself runs on. It is also why the helper must return void.
    void expectTitle(QWidget *screen, const QString &title, const QImage &image)
    {
        auto *bar = screen->findChild<OfficeAppBar *>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->title()->text(), title);
        EXPECT_GT(ink(image, bar->title(), host->window()), 40) << "the title is drawn";
    }
};

} // namespace

TEST_P(KitchenOfficeRender, TheStopListShowsItsSectionsAndSwitches)
{
    startStore();
    // One product is stopped before the screen opens, so that the summary line for stopped
    // products, checked below, has something to tell.
    store().setStopped(qs("p-plov"), true);
    openHost(GetParam().code);
    auto *screen = push(new StopListScreen(api(), kitchenUser({qs("stoplist.manage")})));
    const QImage image = shot("stop_list");
    expectTitle(screen, toolsL(code()).stopList, image);
    StopListView *view = screen->view();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->layoutDirection(), GetParam().direction);
    // The range is half open, as the count of painted rows shows: from 0 to 12 means the twelve
    // rows 0 to 11.
    const auto [first, last] = view->rowsInSight();
    EXPECT_GT(last - first, 5);
    EXPECT_EQ(view->paintedRows(), last - first) << "only the rows in sight are drawn";
    // The wording holds a placeholder in braces, so just the part before the first "{" is
    // compared: a text like "Stopped: {n}" would give "Stopped: ".
    EXPECT_TRUE(screen->state()->lines().first().text.startsWith(
        toolsL(code()).stopListedNow.section(u'{', 0, 0)));
    // Stops one short, leaving out the last row in sight: with rows 0 to 11 this checks 0 to 10.
    for (int row = first; row < last - 1; ++row) {
        const QRect r = view->rowRect(row);
        EXPECT_GT(inkIn(image, view, r), 30) << "row " << row << " has its texts";
        // A row without a switch gives an empty rectangle and is checked for its texts alone.
        if (const QRect track = view->switchRect(row); !track.isEmpty()) {
            EXPECT_TRUE(r.contains(track));
            // The switch stands at the row's end: the right in Russian, the left in Arabic.
            EXPECT_EQ(track.center().x() < r.center().x(), rtl()) << row;
        }
    }
    EXPECT_GT(inkIn(image, screen->searchField(), screen->searchField()->rect()), 20);
}

TEST_P(KitchenOfficeRender, TheStationsListTheirPrintersAndBadges)
{
    startStore();
    openHost(GetParam().code);
    auto *screen = push(new KitchenStationsScreen(api(), kitchenUser({qs("settings.manage")})));
    const QImage image = shot("stations");
    const KitchenStationsL &t = kitchenStationsL(code());
    expectTitle(screen, t.stations, image);
    const QStringList texts = shownTexts(screen);
    EXPECT_TRUE(texts.contains(t.stationsHelp));
    for (const char *id : {"hot", "cold", "bar"}) {
        QWidget *row = screen->findChild<QWidget *>(qs("stationRow-") + qs(id));
        ASSERT_NE(row, nullptr) << id;
        EXPECT_GT(ink(image, row, host->window()), 150) << id;
        const KitText *printer = row->findChild<KitText *>(qs("stationPrinter"));
        ASSERT_NE(printer, nullptr);
        // A label narrower than its size hint would have its text shortened, so the width is the
        // check that the whole address can be read.
        EXPECT_GE(printer->width(), printer->sizeHint().width()) << "not cut: " << id;
    }
    EXPECT_TRUE(texts.contains(t.combinedTicketBadge)) << texts.join(u'|').toStdString();
    // Either the exact address is shown or at least three texts hold a colon, one for each station
    // row looked at above.
    EXPECT_TRUE(texts.contains(qs("127.0.0.1:9101")) || texts.filter(qs(":")).size() >= 3)
        << texts.join(u'|').toStdString();
    ASSERT_NE(screen->addButton(), nullptr);
    EXPECT_EQ(screen->addButton()->label(), t.add);
}

// The store isn't started: the form works from the configuration handed to it. The two forms are
// pushed one on the other, and topPage() is asked again after each push to get the one being
// checked.
TEST_P(KitchenOfficeRender, TheStationFormInBothPrinterModes)
{
    const KitchenStationsL &t = kitchenStationsL(code());
    openHost(GetParam().code);
    KitchenStationConfig network;
    network.id = qs("grill");
    network.name = qs("Гриль");
    network.printerIp = qs("127.0.0.50");
    network.duplicatePrinterIp = qs("127.0.0.51");
    network.combinedTicket = true;
    host->navigator()->pushPage(makeStationForm(host->window(), network));
    settle();
    QImage image = shot("station_form_network");
    auto *page = qobject_cast<OfficeFormPage *>(host->navigator()->topPage());
    ASSERT_NE(page, nullptr);
    QStringList texts = shownTexts(page);
    for (const QString &label : {t.stationPrinter,
                                 t.stationName,
                                 t.ipAddress,
                                 t.port,
                                 t.duplicatePrinterOptional,
                                 t.backupPrinterOptional,
                                 t.duplicatePrinterHint,
                                 t.combinedTicketHint})
        EXPECT_TRUE(texts.contains(label)) << label.toStdString();
    EXPECT_GT(ink(image, page, host->window()), 2000);
    EXPECT_EQ(page->findChild<OfficeAppBar *>()->title()->text(), t.station);
    EXPECT_EQ(page->findChild<QLineEdit *>(qs("stationIp"))->text(), qs("127.0.0.50"));
    // The station names no system printer, so the form offers no chip for that mode; the second
    // form, which names one, must show both chips.
    EXPECT_EQ(page->findChild<OfficeFilterChip *>(qs("stationUsbChip")), nullptr);
    EXPECT_TRUE(page->findChild<OfficeSwitchRow *>(qs("stationCombined"))->isOn());
    EXPECT_TRUE(page->findChild<OfficeFormColumns *>()->isTwoColumns());

    // The copy keeps the network address, so the printer name alone has to decide the mode. The
    // form then leaves the address field out, though an address is set.
    KitchenStationConfig usb = network;
    usb.windowsPrinter = qs("Kitchen USB");
    host->navigator()->pushPage(makeStationForm(host->window(), usb));
    settle();
    image = shot("station_form_system_printer");
    page = qobject_cast<OfficeFormPage *>(host->navigator()->topPage());
    ASSERT_NE(page, nullptr);
    auto *usbChip = page->findChild<OfficeFilterChip *>(qs("stationUsbChip"));
    auto *networkChip = page->findChild<OfficeFilterChip *>(qs("stationNetworkChip"));
    ASSERT_NE(usbChip, nullptr);
    ASSERT_NE(networkChip, nullptr);
    EXPECT_TRUE(usbChip->isSelected());
    EXPECT_FALSE(networkChip->isSelected());
    EXPECT_GT(ink(image, networkChip, host->window()), 20);
    EXPECT_EQ(page->findChild<QLineEdit *>(qs("stationIp")), nullptr);
    texts = shownTexts(page);
    EXPECT_TRUE(texts.contains(t.windowsPrinter)) << texts.join(u'|').toStdString();
}

TEST_P(KitchenOfficeRender, TheMenuByStationPaintsACardPerStation)
{
    openHost(GetParam().code);
    auto *screen = push(new MenuStationsScreen(
        api(), kitchenUser({qs("menu.manage")}), cabinetL(code()).tileStations));
    // The screen loads its products from the server by itself, without the store, so the cards
    // appear some time after the push and nothing can be measured before that.
    ASSERT_TRUE(waitUntil([&] { return !screen->cards().isEmpty(); }, 10s));
    const QImage image = shot("menu_stations");
    expectTitle(screen, cabinetL(code()).tileStations, image);
    const QList<StationCard *> cards = screen->cards();
    // Products without a station come in a last card of their own, so this also relies on the
    // sample menu having at least one such product.
    EXPECT_EQ(cards.last()->group().station, stationsL(code()).noStation);
    int chipsChecked = 0;
    for (const StationCard *card : cards) {
        // A card scrolled out of sight still counts as visible to the window, but its visible
        // region is empty. Nothing of it is in the grab, so it is skipped.
        if (!card->isVisibleTo(host->window()) || card->visibleRegion().isEmpty())
            continue;
        for (const QRect &chip : card->chipRects()) {
            // A chip cut by the edge of the scroll area may have its ink outside the image's
            // visible part, so chips are measured when they lie wholly in sight.
            if (!card->visibleRegion().boundingRect().contains(chip))
                continue;
            EXPECT_GT(inkIn(image, card, chip), 10) << card->heading().toStdString();
            ++chipsChecked;
        }
    }
    // Without this count the loops could skip every card and chip and still pass.
    EXPECT_GT(chipsChecked, 5);
    EXPECT_TRUE(shownTexts(screen).contains(stationsL(code()).stationAssignedPerItem));
}

// The last argument names the runs by language code, ending in /ru and /ar instead of /0 and /1.
// GoogleTest takes just letters, digits and underscores in such names, so a code like "pt-BR"
// would need changing first.
INSTANTIATE_TEST_SUITE_P(Languages,
                         KitchenOfficeRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });
