// The receipt form as built: the load-error view and its retry, the save button's three texts
// (also during an upload), the logo's thumbnail, the preview beside or above the form, the
// variants' rows, the question on leaving, the toast of a failed save and the texts of a built
// screen after a change of language; and its pictures in Russian and Arabic.

#include "../settings/setup_fixture.h"
#include "office_render.h"
#include "widget_taps.h"

#include "i18n/receipt_settings_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "receipt_settings_screen.h"
#include "remote_images.h"
#include "tovu_toast.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;
using tovu::standin::Fault;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QString ReceiptRoute = QStringLiteral("/api/pos/:locationId/receipt");
const QString LogoRoute = QStringLiteral("/api/pos/:locationId/receipt/logo");

// The permission is on unless a test turns it off, since without it the screen shows its error
// view and no form.
RosterUser manager(bool mayManage = true)
{
    return headManager(mayManage ? QStringList{str("settings.manage")} : QStringList());
}

// A plain black picture: the view tests look at what the screen does during and after an upload,
// not at the content of the file.
QString pictureFile(const char *name)
{
    const QString path = testRoot() + u'/' + str(name);
    QImage image(96, 32, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.save(path);
    return path;
}

class ReceiptSettingsView : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The image store is one instance for the whole program. Resetting it on both sides of a
        // test keeps pictures or failures of one test from deciding what the next one sees.
        RemoteImages::resetInstanceForTests();
    }
    void TearDown() override
    {
        // The window goes first: its widgets may still use the image store and the server, which
        // are taken down after it.
        host.reset();
        RemoteImages::resetInstanceForTests();
        ApiFixture::TearDown();
    }

    object &stored() { return server.state().at("officeState").at("receipt").as_object(); }

    // Fill stored() and set load faults before calling this, since it waits for the load. It
    // replaces the host, so a screen or widget pointer from an earlier call must not be used
    // afterwards.
    ReceiptSettingsScreen *open(bool mayManage = true,
                                QSize size = {1200, 800},
                                const char *language = "en")
    {
        host = std::make_unique<ScreenHost>(
            ScreenHost::Options{.size = size, .language = str(language)});
        // An empty page lies under the screen, so Back has somewhere to go in the leaving test.
        host->show(new QWidget);
        auto *screen = new ReceiptSettingsScreen(TovuApi(server.locationId()), manager(mayManage));
        // These tests look at the screen alone, so the work after a save is replaced by one that
        // ends at once. It is set before the screen is pushed and can be used.
        screen->state()->setSync([]() -> QCoro::Task<> { co_return; });
        host->navigator()->pushPage(screen);
        // The result is not checked: a load that takes longer than 5 s shows up as a missing
        // widget in the test itself.
        waitUntil([screen] { return !screen->state()->busy(); }, 5s);
        settleWidgets();
        return screen;
    }

public:
    // Returns the first visible widget of that name and type, or null. Hidden ones are passed
    // over, so null means "not on the screen" and not "does not exist". It is public because the
    // leaving test's edits call it through a reference to the base fixture, which protected access
    // would not allow.
    template<typename W = QWidget>
    W *shown(const char *name) const
    {
        for (W *w : host->window()->findChildren<W *>(str(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }

protected:
    QString saveLabel(ReceiptSettingsScreen *s) const { return s->page()->saveButton()->label(); }

    std::unique_ptr<ScreenHost> host;
};

// Named by language and not by the current setting, so the expected texts stay English whatever
// the process uses; open() also starts in English by default.
const ReceiptSettingsL &en()
{
    return receiptSettingsL(str("en"));
}

// Retry is offered where a second load could help, and not where the user lacks the permission.
// The cases with a retry go on to tap it and must end on the filled form.
TEST_F(ReceiptSettingsView, TheErrorViewOffersTryAgainExceptWithoutAccess)
{
    struct Case
    {
        const char *what;
        bool mayManage;
        std::optional<Fault> fault;
        QString message;
        bool retry;
    };
    const Case cases[] = {
        {"no access", false, std::nullopt, en().noSettingsAccess, false},
        {"refused",
         true,
         Fault{.status = 403,
               .body = R"({"error":"Нет доступа")"
                       "}"},
         str("Нет доступа"),
         true},
        {"server error", true, Fault{.status = 500}, en().noConnection, true},
        {"no settings", true, Fault{.status = 200, .body = "{}"}, en().noConnection, true},
    };
    for (const Case &c : cases) {
        if (c.fault)
            server.http().setFault(str("GET"), ReceiptRoute, *c.fault);
        // Opened after the fault is set, so the screen's first load meets it.
        ReceiptSettingsScreen *screen = open(c.mayManage);
        auto *error = shown<OfficeLoadError>("receiptLoadError");
        ASSERT_NE(error, nullptr) << c.what;
        EXPECT_EQ(error->message()->text(), c.message) << c.what;
        // The button may not exist at all, so it is tested for null before its visibility; absent
        // and hidden both count as no retry.
        EXPECT_EQ(error->retryButton() && error->retryButton()->isVisible(), c.retry) << c.what;
        EXPECT_EQ(shown("receiptPreview"), nullptr) << c.what;
        // Cleared before the tap, so the retry reaches a server that answers.
        server.http().clearFaults();
        if (c.retry) {
            tapWidget(error->retryButton());
            ASSERT_TRUE(waitUntil([&] { return shown("receiptHeaderText") != nullptr; }, 5s))
                << c.what;
            EXPECT_FALSE(screen->state()->error()) << c.what;
        }
    }
}

// Follows the one button through both operations. An upload makes the state busy just as a save
// does, so the label reads "saving" and the button is off, but its end does not read as saved.
TEST_F(ReceiptSettingsView, TheSaveButtonReadsSavingDuringAnUploadAndSavedAfterASave)
{
    ReceiptSettingsScreen *screen = open();
    screen->state()->setSavedFor(300ms);
    EXPECT_EQ(saveLabel(screen), en().save);
    EXPECT_TRUE(screen->page()->saveButton()->isButtonEnabled());

    // The delay holds the answer back for 400 ms, long enough to find the busy state between the
    // tap and the end of the upload.
    server.http().setFault(str("POST"), LogoRoute, Fault{.delayMs = 400});
    plugins.filePicker->answers.push_back(pictureFile("logo.png"));
    tapWidget(shown("receiptUploadLogo"));
    ASSERT_TRUE(waitUntil([&] { return screen->state()->busy(); }, 3s));
    EXPECT_EQ(saveLabel(screen), en().saving);
    EXPECT_FALSE(screen->page()->saveButton()->isButtonEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(); }, 5s));
    server.http().clearFaults();
    EXPECT_EQ(saveLabel(screen), en().save);
    // Lets the form catch up with the new logo before its Remove is looked for.
    settleWidgets();
    EXPECT_NE(shown("receiptRemoveLogo"), nullptr) << "the uploaded logo can be removed";

    tapWidget(screen->page()->saveButton());
    // The label is read as soon as saved() turns true, because it goes back 300 ms later.
    ASSERT_TRUE(waitUntil([&] { return screen->state()->saved(); }, 5s));
    EXPECT_EQ(saveLabel(screen), en().saved);
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->saved(); }, 3s));
    EXPECT_EQ(saveLabel(screen), en().save);
}

// Remove depends on the form having an address of its own, not on the picture: a logo that fails
// to load shows nothing but can still be removed, while the organisation's shows and cannot.
TEST_F(ReceiptSettingsView, TheThumbnailShowsTheLogoOrNothing)
{
    struct Case
    {
        const char *what;
        boost::json::value logoUrl; // null: none
        bool picture;
        bool removable;
    };
    const Case cases[] = {
        {"its own logo", "/media/loc-1/logo-7.png", true, true},
        {"the organisation's", nullptr, true, false},
        {"a logo that does not load", "/media/loc-1/logo.txt", false, true},
    };
    for (const Case &c : cases) {
        stored() = object{{"showLogo", true}, {"logoUrl", c.logoUrl}};
        ReceiptSettingsScreen *screen = open();
        const QString url = screen->state()->thumbnailUrl();
        // Waits for the end of loading, which comes for a failed picture as well; waiting for a
        // pixmap would run out of time in the third case.
        waitUntil([&] { return !RemoteImages::instance().loading(url); }, 5s);
        settleWidgets();
        auto *thumb = shown<QLabel>("receiptLogoThumb");
        ASSERT_NE(thumb, nullptr) << c.what;
        EXPECT_EQ(!thumb->pixmap().isNull(), c.picture) << c.what;
        EXPECT_EQ(shown("receiptRemoveLogo") != nullptr, c.removable) << c.what;
    }

    // Remove: the organisation's logo in its place, and no Remove.
    stored() = object{{"showLogo", true}, {"logoUrl", "/media/loc-1/logo-7.png"}};
    ReceiptSettingsScreen *screen = open();
    tapWidget(shown("receiptRemoveLogo"));
    settleWidgets();
    EXPECT_TRUE(screen->state()->thumbnailUrl().endsWith(str("/media/loc-1/org-logo.png")));
    EXPECT_EQ(shown("receiptRemoveLogo"), nullptr);
    // With the logo off the row is gone.
    tapWidget(shown("receiptSwitch_showLogo"));
    settleWidgets();
    EXPECT_EQ(shown("receiptLogoThumb"), nullptr);
}

TEST_F(ReceiptSettingsView, TypingLeavesThePreviewAloneAndASwitchChangesIt)
{
    stored() = object{{"showCashier", true}, {"headerText", "old"}};
    ReceiptSettingsScreen *screen = open();
    const QStringList before = screen->preview()->lines();
    ASSERT_TRUE(before.join(u'\n').contains(str("Кассир")));
    auto *header = shown<QPlainTextEdit>("receiptHeaderText");
    ASSERT_NE(header, nullptr);
    header->setFocus();
    // Moves the cursor to the end of the text, so the typed part is added to "old" and gives "old
    // Chilonzor".
    QTest::keyClick(header, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(header, str(" Chilonzor"));
    settleWidgets();
    EXPECT_EQ(screen->preview()->lines(), before);
    EXPECT_EQ(screen->state()->text(ReceiptSettingsState::Field::HeaderText), str("old Chilonzor"));

    // The switch rebuilds the form, so the header pointer from above is not used again and the
    // last check finds the field anew.
    tapWidget(shown("receiptSwitch_showCashier"));
    settleWidgets();
    EXPECT_FALSE(screen->preview()->lines().join(u'\n').contains(str("Кассир")));
    // The rebuilt form keeps what was typed.
    EXPECT_EQ(shown<QPlainTextEdit>("receiptHeaderText")->toPlainText(), str("old Chilonzor"));
}

// Goes from the single text to the rotating rows, adds three, fills them and removes the middle
// one. The rows are numbered 1 to 3 by what is typed, so the check shows that the right one went
// and the others kept their texts.
TEST_F(ReceiptSettingsView, TheVariantsRowsFollowTheFooterMode)
{
    stored() = object{{"footerMode", "single"}};
    ReceiptSettingsScreen *screen = open();
    EXPECT_NE(shown("receiptFooterText"), nullptr);
    // "Several, rotating" is the second segment.
    auto *mode = shown<OfficeSegments>("receiptFooterMode");
    ASSERT_NE(mode, nullptr);
    tapWidget(mode->segments().at(1));
    settleWidgets();
    EXPECT_EQ(screen->state()->footerMode(), str("random"));
    EXPECT_EQ(shown("receiptFooterText"), nullptr);
    ASSERT_NE(shown<KitText>("receiptNoVariants"), nullptr);
    EXPECT_EQ(shown<KitText>("receiptNoVariants")->text(), en().addAtLeastOneVariant);
    // The screen is left to settle after each tap, as adding a row changes the form and the button
    // has to be looked up again.
    for (int i = 0; i < 3; ++i) {
        tapWidget(shown("receiptAddVariant"));
        settleWidgets();
    }
    QList<QPlainTextEdit *> rows
        = host->window()->findChildren<QPlainTextEdit *>(str("receiptVariant"));
    // findChildren() also returns hidden widgets, so the count of 3 holds only if rows of an
    // earlier build of the form are gone.
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        rows[i]->setFocus();
        QTest::keyClicks(rows[i], QString::number(i + 1));
    }
    // The middle row's Remove.
    QList<QWidget *> removes;
    for (QWidget *w : host->window()->findChildren<QWidget *>(str("receiptVariantRemove")))
        removes << w;
    ASSERT_EQ(removes.size(), 3);
    // The removal works by place: index 1 of the texts 1, 2, 3 leaves 1 and 3.
    tapWidget(removes[1]);
    settleWidgets();
    EXPECT_EQ(screen->state()->variants(), (QStringList{str("1"), str("3")}));
    // Searched again, because the list from before the removal may point to widgets that no longer
    // exist.
    rows = host->window()->findChildren<QPlainTextEdit *>(str("receiptVariant"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->toPlainText(), str("1"));
    EXPECT_EQ(rows[1]->toPlainText(), str("3"));
    EXPECT_EQ(shown("receiptNoVariants"), nullptr);
}

// The guard seen from the Back button: an edit that is undone lets the user go at once, a real one
// brings up the question and leaves the screen where it was.
TEST_F(ReceiptSettingsView, LeavingAsksOnlyAboutRealChanges)
{
    struct Case
    {
        const char *what;
        // The edit works through the widgets and not through the state, so the path from typing to
        // the snapshot is covered too.
        std::function<void(ReceiptSettingsView &)> edit;
        bool asks;
    };
    const Case cases[] = {
        {"an empty variant added and removed",
         [](ReceiptSettingsView &v) {
             tapWidget(v.shown("receiptAddVariant"));
             settleWidgets();
             tapWidget(v.shown("receiptVariantRemove"));
             settleWidgets();
         },
         false},
        {"a text typed",
         [](ReceiptSettingsView &v) {
             auto *tax = v.shown<QLineEdit>("receiptTaxId");
             tax->setFocus();
             QTest::keyClicks(tax, str("305"));
         },
         true},
    };
    for (const Case &c : cases) {
        // There are no variants at the start, so the row removed in the first case is the one just
        // added.
        stored() = object{{"footerMode", "random"}};
        ReceiptSettingsScreen *screen = open();
        c.edit(*this);
        OfficeFooterBar *bar = shownFooterBar(host->window());
        ASSERT_NE(bar, nullptr);
        tapWidget(bar->backButton());
        if (c.asks) {
            EXPECT_TRUE(
                waitUntil([&] { return host->inModal(str("unsaved-save")) != nullptr; }, 3s))
                << c.what;
            EXPECT_EQ(host->navigator()->topPage(), screen) << c.what;
        } else {
            // Leaving may destroy the screen, so its pointer is compared and not followed.
            EXPECT_TRUE(waitUntil([&] { return host->navigator()->topPage() != screen; }, 3s))
                << c.what;
        }
    }
}

TEST_F(ReceiptSettingsView, AFailedSaveShowsAToastAndKeepsTheForm)
{
    ReceiptSettingsScreen *screen = open();
    auto *legal = shown<QLineEdit>("receiptLegalName");
    legal->setFocus();
    // With the old text selected, typing replaces it, and the field holds exactly "OOO Yangi"
    // whatever was stored.
    legal->selectAll();
    QTest::keyClicks(legal, str("OOO Yangi"));
    server.http().setFault(
        str("POST"), ReceiptRoute, Fault{.status = 422, .body = R"({"error":"Неверный ИНН"})"});
    tapWidget(screen->page()->saveButton());
    ASSERT_TRUE(waitUntil(
        [&] {
            // The toast appears some time after the tap, so the search is repeated until one has
            // both the server's words and the error kind.
            for (ToastWidget *t : host->window()->findChildren<ToastWidget *>())
                if (t->message() == str("Неверный ИНН") && t->kind() == ToastKind::error)
                    return true;
            return false;
        },
        5s));
    // The toast can come before the state stops being busy, and until then the button would still
    // read "saving".
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(); }, 3s));
    settleWidgets();
    EXPECT_EQ(shown<QLineEdit>("receiptLegalName")->text(), str("OOO Yangi"));
    EXPECT_EQ(saveLabel(screen), en().save);
}

// The limit is checked on both sides: 860 is still wide and 859 is not. The places are compared in
// window coordinates, with the header field standing for the form.
TEST_F(ReceiptSettingsView, ThePreviewStandsBesideTheFormFrom860PixelsAndAboveItBelow)
{
    struct Case
    {
        int width;
        bool wide;
    };
    for (const Case c : {Case{1200, true}, Case{860, true}, Case{859, false}, Case{700, false}}) {
        ReceiptSettingsScreen *screen = open(true, QSize(c.width, 800));
        settleWidgets();
        EXPECT_EQ(screen->isWide(), c.wide) << c.width;
        QWidget *preview = shown("receiptPreview");
        QWidget *header = shown("receiptHeaderText");
        ASSERT_NE(preview, nullptr) << c.width;
        ASSERT_NE(header, nullptr) << c.width;
        const QRect p = areaOf(preview, host->window());
        const QRect h = areaOf(header, host->window());
        if (c.wide) {
            // The preview keeps a fixed width of 320 beside the form, at 860 as at 1200.
            EXPECT_EQ(preview->width(), 320) << c.width;
            EXPECT_GT(p.left(), h.right()) << c.width;
        } else {
            EXPECT_LT(p.bottom(), h.top()) << c.width;
        }
    }
}

TEST_F(ReceiptSettingsView, ABuiltScreenReadsItsTextsAgainOnALanguageChange)
{
    ReceiptSettingsScreen *screen = open();
    // Collects the texts anew at each call, so the second call sees what stands there after the
    // change of language.
    const auto visibleTexts = [&] {
        QStringList out;
        for (KitText *t : host->window()->findChildren<KitText *>())
            if (t->isVisible())
                out << t->text();
        return out;
    };
    EXPECT_TRUE(visibleTexts().contains(en().receiptBody));
    // The screen stays open and is not built again by the test, so the new texts have to reach the
    // widgets that are already there.
    host->setLanguage(str("ru"));
    settleWidgets();
    const ReceiptSettingsL &ru = receiptSettingsL(str("ru"));
    const QStringList texts = visibleTexts();
    for (const QString &t : {ru.receipt, ru.header, ru.receiptBody, ru.promoAndThanks, ru.preview})
        EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    // The old text must be gone as well; finding the Russian one alone would not show that nothing
    // was left behind.
    EXPECT_FALSE(texts.contains(en().receiptBody));
    EXPECT_EQ(saveLabel(screen), ru.save);
}

// ---- pictures

const RenderLanguage Languages[] = {{"ru", Qt::LeftToRight}, {"ar", Qt::RightToLeft}};

// Dark ink (text on the light office page and on the white paper) in the widget's area.
int darkInk(const QImage &image, const QWidget *w, const QWidget *window)
{
    // Cut to the image, so a widget that reaches past the window's edge does not lead to reading
    // pixels that don't exist.
    const QRect area = areaOf(w, window).intersected(image.rect());
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence the
    // comparison with "or equal".
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 100;
    return n;
}

// Draws the screen once per language for the pictures. The parameter gives the language code and
// the text direction, which open() hands to the window.
class ReceiptSettingsRender : public ApiFixture,
                              public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void TearDown() override
    {
        host.reset();
        ApiFixture::TearDown();
    }

    QString lang() const { return QString::fromLatin1(GetParam().code); }

    ReceiptSettingsScreen *open(QSize size)
    {
        // The old window is gone before the next is built; a plain assignment would build the new
        // one first and have both alive for a moment.
        host.reset();
        host = std::make_unique<ScreenHost>(ScreenHost::Options{.size = size,
                                                                .language = lang(),
                                                                .direction = GetParam().direction,
                                                                .formatsInItsLanguage = true});
        host->show(new QWidget);
        auto *screen = new ReceiptSettingsScreen(TovuApi(server.locationId()), manager());
        host->navigator()->pushPage(screen);
        // Waits for the settings too, since a screen that has not begun its load is not busy
        // either.
        waitUntil([screen] { return screen->state()->settings() && !screen->state()->busy(); }, 5s);
        return screen;
    }

    // The qualified name is needed: inside the class the bare name would find this method and not
    // the free function.
    bool showsWhole(const QString &text) const { return test::showsWhole(host->window(), text); }

    std::unique_ptr<ScreenHost> host;
};

TEST_P(ReceiptSettingsRender, TheFormAndThePreviewAtTwoWidths)
{
    const ReceiptSettingsL &t = receiptSettingsL(lang());
    for (const int width : {1200, 700}) {
        ReceiptSettingsScreen *screen = open(QSize(width, 900));
        settle();
        const QImage image = host->window()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // Saved before the checks, so the picture is there to look at when one of them fails.
        image.save(QDir(artifactsDir())
                       .filePath(str("receipt_settings_") + QString::number(width) + u'_' + lang()
                                 + str(".png")));
        EXPECT_EQ(screen->isWide(), width >= 860);
        for (const QString &text : {t.receipt, t.header, t.showLogo, t.preview})
            EXPECT_TRUE(showsWhole(text)) << width << " " << text.toStdString();
        QWidget *preview = screen->preview();
        ASSERT_TRUE(preview->isVisible()) << width;
        // The ink counts are lower limits that tell drawn text from an empty area, not exact
        // measures, so fonts may differ a little between machines.
        EXPECT_GT(darkInk(image, preview, host->window()), 1500)
            << width << ": the sample is drawn";
        const QRect area = areaOf(preview, host->window());
        // The preview has to lie inside the window at both widths and in both directions, so
        // nothing of it is cut off at a side.
        EXPECT_GE(area.left(), 0) << width;
        EXPECT_LE(area.right(), width) << width;
        EXPECT_GT(darkInk(image, host->window(), host->window()), 5000) << width << ": not blank";
    }
}

// Names the tests by language code, so a failure reads as "ru" or "ar" and not as an index.
INSTANTIATE_TEST_SUITE_P(Languages,
                         ReceiptSettingsRender,
                         ::testing::ValuesIn(Languages),
                         [](const auto &info) { return std::string(info.param.code); });

} // namespace
