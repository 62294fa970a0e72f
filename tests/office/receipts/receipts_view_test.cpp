// The journal, the copy and the returns form as a person sees them, in Russian and Arabic, wide
// and narrow, and their texts after a language switch on the built screen.

#include "office/receipts_fixture.h"

#include "pixels.h"
#include "receipt_copy.h"
#include "receipt_rows_view.h"
#include "screen_host.h"

#include "i18n.h"
#include "kit_widgets.h"
#include <QLineEdit>

#include "i18n/returns_l10n.h"
#include "i18n/tools_l10n.h"

#include <QApplication>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// A screen in its own window in a language, and its pictures under build/test-artifacts.
template<typename Fixture>
class Shots : public Fixture
{
protected:
    // The new host is fully built before the assignment destroys the one before it, so a test that
    // opens several screens in turn resets `host` itself to keep two windows from existing at
    // once. The screen comes back with its own type, so callers can store it without a cast.
    template<typename Screen>
    Screen *show(Screen *screen, const char *language, QSize size)
    {
        ScreenHost::Options options;
        options.language = QString::fromUtf8(language);
        options.size = size;
        // The direction follows from the language, so a test passes only the code and Arabic gets
        // its own layout.
        options.direction = layoutDirectionFor(options.language);
        host = std::make_unique<ScreenHost>(options);
        host->show(screen);
        // Pending layout and show events run here, so that callers can read sizes and texts as
        // soon as the screen is returned.
        QApplication::processEvents();
        return screen;
    }

    // Runs the pending events first, so a state changed just before the call is already painted.
    // The same image is saved and returned: what a pixel check counts can be looked at afterwards
    // in the file. A second grab under the same name replaces the first.
    QImage grab(const QString &name) const
    {
        QApplication::processEvents();
        QImage image = host->window()->grab().toImage();
        image.save(artifactsDir() + QStringLiteral("/") + name + QStringLiteral(".png"));
        return image;
    }

    std::unique_ptr<ScreenHost> host;
};

class ReceiptsView : public Shots<ReceiptsFixture>
{
protected:
    // The wait expects exactly three rows, so a test has to make three sales before it calls this.
    // The result goes into `screen` instead of being returned because a fatal assertion can only
    // stand in a function that returns void.
    void open(const char *language, QSize size)
    {
        screen = show(
            new ReceiptsScreen(TovuApi(server.locationId()), staff("u-manager")), language, size);
        ASSERT_TRUE(test::waitUntil(
            [&] { return screen->rowsView() && screen->rowsView()->rowCount() == 3; }, 10s));
    }

    // Null until `open` runs, and set again by each further `open`.
    ReceiptsScreen *screen = nullptr;
};

TEST_F(ReceiptsView, TheJournalShowsEveryRowWithItsFiscalLineAndTheCopyItsPaper)
{
    // Three sales, the number of rows `open` waits for; 1500000 in minor units is 15 000.
    for (const char *uuid : {"cu-1", "cu-2", "cu-3"})
        sell(uuid, 1500000);
    for (const char *language : {"ru", "ar"}) {
        open(language, QSize(1024, 700));
        // A window shown afresh lays out its rows on a later pass of the event loop: the picture
        // is the one a person sees once it has.
        QImage journal;
        // The result of the wait is not checked here. If the cards are never painted, `journal`
        // keeps the last picture taken and the pixel checks below fail with the language in their
        // message.
        test::waitUntil(
            [&] {
                journal = grab(QStringLiteral("receipts_journal_") + QString::fromUtf8(language));
                return pixelsNear(journal, 0xFF2C2C2E, 4) > 20000;
            },
            5s);
        const QStringList texts = screen->shownTexts();
        const ToolsL &t = toolsL(QString::fromUtf8(language));
        // The expected texts come from the table of the language being shown. Both the sent and
        // the queued line must be there, so the three sales have to end up in at least two
        // different fiscal states.
        EXPECT_TRUE(texts.contains(t.receiptsAndRefunds)) << language;
        EXPECT_TRUE(texts.contains(t.fiscalSent)) << language;
        EXPECT_TRUE(texts.contains(t.fiscalQueued)) << language;
        // The row cards, the green and yellow fiscal marks: painted, not blank.
        EXPECT_GT(pixelsNear(journal, 0xFF2C2C2E, 4), 20000) << language;
        EXPECT_GT(pixelsNear(journal, 0xFF30D158, 40), 30) << language;
        EXPECT_GT(pixelsNear(journal, 0xFFFFD60A, 40), 30) << language;
        // Every row inside the window, none cut at its end.
        const QRect last = screen->rowsView()->rowRect(2);
        EXPECT_LE(last.right(), host->window()->width()) << language;

        auto prompts = std::make_shared<WidgetReceiptsPrompts>(screen);
        const boost::json::object data = test::await(
            TovuApi(server.locationId())
                .receiptData(*json::optionalString(screen->state().rows()->back(), "id"),
                             QStringLiteral("u-manager")));
        // The slip waits for a person's choice, so its result is kept in `pending` and not
        // awaited: awaiting it here would hold the test before the picture is taken.
        auto pending = prompts->copy(QStringLiteral("Receipt #1"), receiptCopyLines(data, 32), 32);
        ASSERT_TRUE(test::waitUntil(
            [&] { return host->inModal<QWidget>(QStringLiteral("receiptCopySlip")); }, 5s));
        // The picture is of the whole window with the slip over the journal, so the paper is told
        // from the dark cards by its colour alone.
        const QImage copy = grab(QStringLiteral("receipts_copy_") + QString::fromUtf8(language));
        // The white paper with dark print on it, and both buttons.
        EXPECT_GT(pixelsNear(copy, 0xFFFFFFFF, 3), 40000) << language;
        EXPECT_GT(pixelsNear(copy, 0xFF000000, 60), 500) << language;
        EXPECT_TRUE(host->inModal<QWidget>(QStringLiteral("receiptCopyPrint"))->isVisible());
        EXPECT_TRUE(host->inModal<QWidget>(QStringLiteral("receiptCopyRefund"))->isVisible());
        // The slip is closed through the navigator while the host still exists; after the reset
        // there is no host to ask.
        host->navigator()->pop();
        host.reset();
    }
}

TEST_F(ReceiptsView, TheJournalReadsItsTextsAgainWhenTheLanguageChanges)
{
    for (const char *uuid : {"cu-1", "cu-2", "cu-3"})
        sell(uuid, 1500000);
    open("ru", QSize(1024, 700));
    const ToolsL &ru = toolsL(QStringLiteral("ru"));
    // Proves that the Russian text was there before the switch. Without it the check for its
    // absence at the end could pass on a screen that never showed it.
    ASSERT_TRUE(screen->shownTexts().contains(ru.fiscalSent));
    host->setLanguage(QStringLiteral("en"));
    // The rows view can be null for a while, and the fiscal lines belong to the rows, so the texts
    // are read only once the view is there.
    ASSERT_TRUE(test::waitUntil([&] { return screen->rowsView() != nullptr; }, 5s));
    const QStringList texts = screen->shownTexts();
    // Written out in English and not taken from the table, so a wrong entry in the table fails
    // too.
    EXPECT_TRUE(texts.contains(QStringLiteral("Receipts & refunds")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Fiscal: sent")));
    for (const QString &text : {ru.receiptsAndRefunds, ru.fiscalSent, ru.fiscalQueued})
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
}

class ReturnsView : public Shots<ReturnsFixture>
{
protected:
    void open(const char *language, QSize size)
    {
        screen = show(
            new ReturnsScreen(TovuApi(server.locationId()), staff("u-owner")), language, size);
    }

    ReturnsScreen *screen = nullptr;
};

TEST_F(ReturnsView, TheFormWideAndNarrowInRussianAndArabic)
{
    for (const char *language : {"ru", "ar"}) {
        const ReturnsL &t = returnsL(QString::fromUtf8(language));
        for (const QSize size : {QSize(1280, 800), QSize(520, 860)}) {
            open(language, size);
            // Of the two sizes, 1280 is above the limit of 900 and must place the parts side by
            // side; 520 is below it and must not.
            const bool wide = size.width() >= 900;
            EXPECT_EQ(screen->sideBySide(), wide);
            // The products go straight into the state, without taps on the menu. The quantity
            // fields are built in answer to that, hence the pass of the event loop before they are
            // counted.
            screen->state().add(product("p-tea"));
            screen->state().add(product("p-samsa"));
            QApplication::processEvents();
            ASSERT_EQ(screen->qtyFields().size(), 2);
            // A new line already holds a quantity of 1. Selecting it makes the typed text replace
            // it; otherwise the keys would add to the old digit.
            screen->qtyFields()[0]->selectAll();
            QTest::keyClicks(screen->qtyFields()[0], QStringLiteral("1,5"));
            EXPECT_EQ(screen->state().lines()[0].qty, 1.5);
            QApplication::processEvents();
            QString name = QStringLiteral("returns_");
            // Width and language both go into the name, so the four pictures do not overwrite each
            // other.
            name += wide ? QStringLiteral("wide_") : QStringLiteral("narrow_");
            name += QString::fromUtf8(language);
            const QImage image = grab(name);
            const QStringList texts = screen->shownTexts();
            EXPECT_TRUE(texts.contains(t.returnWithoutReceipt)) << name.toStdString();
            EXPECT_TRUE(texts.contains(t.toRefund)) << name.toStdString();
            // The submit button carries the amount; the red of it shows.
            EXPECT_TRUE(
                screen->submitButton()->label().contains(formatMoney(screen->state().total())))
                << screen->submitButton()->label().toStdString();
            EXPECT_GT(pixelsNear(image, 0xFFFF453A, 30), 800) << name.toStdString();
            // The form's dark cards stand behind its lines, fields and list: no light page shows
            // through, and every line's name is light text on the card.
            int light = 0;
            // Counts the pixels with a grey value above 200. At most one in forty may be that
            // light: fewer than 25600 of the 1024000 pixels at 1280 by 800, and fewer than 11180
            // at 520 by 860. Text and thin marks fit in that, a light background does not.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    light += qGray(image.pixel(x, y)) > 200;
            EXPECT_LT(light, image.width() * image.height() / 40) << name.toStdString();
            int shownNames = 0;
            for (const KitText *lineName :
                 screen->findChildren<KitText *>(QStringLiteral("returnsLineName"))) {
                if (!lineName->isVisible())
                    continue; // a row replaced by the last rebuild
                ++shownNames;
                // The name's own rectangle starts at zero, while the picture is of the window, so
                // it is moved into window coordinates before its pixels are counted.
                const QRect area(lineName->mapTo(host->window(), QPoint(0, 0)), lineName->size());
                // More than half of the name's area must be card colour: for a label of 100 by 20
                // that is over 1000 pixels. The rest is left for the letters and their smoothed
                // edges.
                EXPECT_GT(pixelsNear(image, 0xFF2C2C2E, 12, area), area.width() * area.height() / 2)
                    << name.toStdString();
                EXPECT_GT(pixelsNear(image, 0xFFF2F2F7, 60, area), 20) << name.toStdString();
            }
            // Without this count the loop above would also pass if no name were visible at all.
            EXPECT_EQ(shownNames, 2) << name.toStdString();
            // The footer's submit stands inside the window.
            const QRect submit(screen->submitButton()->mapTo(host->window(), QPoint(0, 0)),
                               screen->submitButton()->size());
            EXPECT_TRUE(host->window()->rect().contains(submit)) << name.toStdString();
            // The field keeps the comma as it was typed, although the state holds 1.5 and the form
            // has been laid out and painted since.
            EXPECT_EQ(screen->qtyFields()[0]->text(), QStringLiteral("1,5"));
            host.reset();
        }
    }
}

TEST_F(ReturnsView, WhileTheReturnIsSentItsButtonShowsASpinnerAndTakesNoTap)
{
    // The server answers too late: the picture is taken while the return is on its way, and the
    // try ends in a time-out that gives the button back.
    server.http().setFault(QStringLiteral("POST"),
                           QStringLiteral("/api/pos/:locationId/returns"),
                           {.delayMs = 5000, .times = 1});
    // The answer to the confirmation has to be queued before the tap, since the submit asks for it
    // on its way to the server.
    prompts->confirms.push_back(true);
    // Calls `show` directly because this screen needs the fixture's scripted prompts, which `open`
    // does not pass.
    screen = show(new ReturnsScreen(TovuApi(server.locationId()), staff("u-owner"), prompts),
                  "ar",
                  QSize(1280, 800));
    screen->state().add(product("p-tea"));
    QApplication::processEvents();
    KitButton *submit = screen->submitButton();
    // Label and width are taken before the tap, as the measure for the sending state and for the
    // button given back at the end.
    const QString idleLabel = submit->label();
    const int idleWidth = submit->width();
    ASSERT_TRUE(submit->isActionEnabled());
    ASSERT_FALSE(screen->submitSpinner()->isVisible());
    QTest::mouseClick(submit, Qt::LeftButton);
    // The confirmation comes between the tap and the sending, so busy is waited for and not
    // expected at once.
    ASSERT_TRUE(test::waitUntil([&] { return screen->state().busy(); }, 5s));
    QApplication::processEvents();

    EXPECT_FALSE(submit->isActionEnabled()) << "a second tap sends nothing";
    EXPECT_TRUE(submit->label().isEmpty()) << submit->label().toStdString();
    const KitSpinner *spinner = screen->submitSpinner();
    ASSERT_TRUE(spinner->isVisible());
    const QRect button(submit->mapTo(host->window(), QPoint(0, 0)), submit->size());
    const QRect ring(spinner->mapTo(host->window(), QPoint(0, 0)), spinner->size());
    EXPECT_TRUE(button.contains(ring)) << "the spinner stands inside its button";
    EXPECT_LE(ring.width(), 24) << "a small one";
    const QImage image = grab(QStringLiteral("returns_sending_ar"));
    EXPECT_EQ(submit->width(), idleWidth) << "the footer does not jump";
    // The ring lies inside the button, so equal counts mean that no white pixel stands outside the
    // ring. With 40 in the ring, a label that added 10 would make 50 for the button and fail.
    const int ringPixels = pixelsNear(image, 0xFFFFFFFF, 60, ring);
    EXPECT_GT(ringPixels, 15) << "the white ring is drawn";
    EXPECT_EQ(pixelsNear(image, 0xFFFFFFFF, 60, button), ringPixels) << "and no label beside it";

    // Ten seconds leave room for the whole five-second delay of the server, should the try last
    // that long.
    ASSERT_TRUE(test::waitUntil([&] { return !screen->state().busy(); }, 10s));
    QApplication::processEvents();
    EXPECT_FALSE(screen->submitSpinner()->isVisible());
    EXPECT_EQ(submit->label(), idleLabel);
    EXPECT_TRUE(submit->isActionEnabled()) << "the form stays for another try";
}

TEST_F(ReturnsView, TheFormReadsItsTextsAgainWhenTheLanguageChanges)
{
    open("ru", QSize(1280, 800));
    const ReturnsL &ru = returnsL(QStringLiteral("ru"));
    ASSERT_TRUE(screen->shownTexts().contains(ru.returnWithoutReceipt));
    host->setLanguage(QStringLiteral("en"));
    // Read straight after the switch with no wait between, so the form must have its new texts by
    // the time `setLanguage` returns.
    const QStringList texts = screen->shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Return without a receipt")));
    // No product was added, so this hint of the empty form is on the screen and its Russian text
    // can be checked as gone.
    EXPECT_TRUE(texts.contains(QStringLiteral("Add the returned items from the menu")));
    for (const QString &text : {ru.returnWithoutReceipt, ru.addReturnedItems, ru.toRefund})
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
}

} // namespace
