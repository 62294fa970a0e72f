// The inbox, a message in full, the alerts at phone and desktop width, the help centre's browse
// list and search, and an article with every kind of block, rendered in Russian and in Arabic over
// the sample venue to PNG files under the test artifacts, and checked for what a person must see:
// the texts drawn inside the window. A language switch on a built page reads its texts again.

#include "offline/offline_fixture.h"

#include "help_article_screen.h"
#include "help_screen.h"
#include "i18n/help_l10n.h"
#include "i18n/messages_l10n.h"
#include "i18n/notifications_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "messages_screen.h"
#include "notifications_screen.h"
#include "office_render.h"
#include "screen_host.h"
#include "standin_server.h"

#include <QDir>
#include <QImage>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Decodes as UTF-8, which the Cyrillic texts expected below need.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// HelpBrowseSearchAndArticle counts the text lines made from this body, so a step, point or box
// added here changes the number it expects. The heading is not among the counted lines. The link's
// target, refunds, is the slug of the second article in that test's collection.
const char *ArticleBody = "## Heading\n\nA paragraph with **bold** and [a link](refunds).\n\n"
                          "1. First step\n2. Second step\n\n- One point\n- Another point\n\n"
                          "!> A warning\n\n> A note";

// Each test runs once for every language listed at the end of the file. SetUp leaves the host
// empty because the window size differs between tests: a test calls openHost before it pushes a
// page or takes a shot.
class InboxRender : public OfflineFixture, public ::testing::WithParamInterface<RenderLanguage>
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        // A fatal failure here keeps the test body from running, so no page is built against a
        // server that does not listen.
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        // With automatic sync off, the store syncs when a test asks for it, not between two
        // pictures.
        store().setAutomaticSync(false);
        owner.id = qs("u-owner");
        owner.name = qs("Owner");
        owner.role = qs("owner");
    }
    void TearDown() override
    {
        // The window and its pages go before the base fixture is torn down, the reverse of the
        // order they were made in.
        host.reset();
        OfflineFixture::TearDown();
    }

    QString code() const { return qs(GetParam().code); }

    // Language and direction both come from the test parameter, so an Arabic run is laid out right
    // to left as well as translated.
    void openHost(QSize size = {1280, 800})
    {
        host = std::make_unique<ScreenHost>(ScreenHost::Options{
            .size = size, .language = code(), .direction = GetParam().direction});
        // An empty page lies at the bottom, under the page a test pushes.
        host->show(new QWidget);
    }

    // Gives the page back under its own type once the layout has settled, so a test can make, push
    // and query it in one expression.
    template<typename S>
    S *push(S *page)
    {
        host->navigator()->pushPage(page);
        settle();
        return page;
    }

    // Returns the very image it saves, so the checks look at what the PNG shows. The language code
    // in the name, as in inbox_list_ru.png, keeps one run from overwriting the other's picture.
    QImage shot(const char *name)
    {
        settle();
        // The condition never holds, so this is a plain wait of 80 ms before the grab.
        waitUntil([] { return false; }, 80ms);
        QDir().mkpath(artifactsDir());
        const QImage image = host->window()->grab().toImage();
        const QString path
            = artifactsDir() + QStringLiteral("/inbox_%1_%2.png").arg(qs(name), code());
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return image;
    }

    int contrast(const QImage &image, const QWidget *w) const
    {
        return contrastInk(image, w, host->window());
    }

    // A text a person must see: drawn, inside the window, standing out from its ground.
    void expectText(const QImage &image, const QString &text, const char *where)
    {
        // Part of a label is enough for a match, and when several visible labels hold the text the
        // last one found is measured.
        const KitText *found = nullptr;
        for (const KitText *t : host->window()->findChildren<KitText *>())
            if (t->isVisible() && t->text().contains(text))
                found = t;
        // ASSERT leaves only this helper: the test goes on with its next check, so one run can
        // report several missing texts.
        ASSERT_NE(found, nullptr) << where << ": " << text.toStdString();
        const QRect area = areaOf(found, host->window());
        // The whole area must lie inside the window; a label cut off at an edge fails even if most
        // of it is drawn.
        EXPECT_TRUE(host->window()->rect().contains(area)) << where << ": " << text.toStdString();
        EXPECT_GT(contrast(image, found), 10) << where << ": " << text.toStdString();
    }

    standin::StandinServer server;
    std::unique_ptr<ScreenHost> host;
    RosterUser owner;
};

TEST_P(InboxRender, InboxAndDetail)
{
    await(store().start(server.locationId()));
    // The user is named before the sync, so that this sync can bring the manager's messages. The
    // page itself is opened as the owner.
    await(store().setMessagesUser(qs("u-manager")));
    await(store().sync());
    openHost();
    TovuApi api(server.locationId());
    auto *inbox = push(new MessagesScreen(api, owner, true));
    ASSERT_TRUE(waitUntil([&] { return !inbox->shown().isEmpty(); }, 3s));
    settle();
    const QImage list = shot("list");
    // The title is looked up in the page's own language, while the row below is expected in
    // Russian in both runs: a message is the server's data and is not translated.
    expectText(list, messagesL(inbox).messages, "inbox title");
    expectText(list, qs("Санитарный день"), "inbox row");

    // Takes the first row found, so the body expected below depends on which message the list puts
    // first.
    PressInk *row = inbox->findChild<PressInk *>(qs("messageRow"));
    ASSERT_NE(row, nullptr);
    row->click();
    ASSERT_TRUE(waitUntil([&] { return host->navigator()->topModal() != nullptr; }, 3s));
    const QImage detail = shot("detail");
    expectText(detail, qs("В понедельник кухня открывается в 12:00."), "detail body");

    // The language switch reads the page's texts again.
    host->navigator()->pop();
    host->setLanguage(qs("en"));
    settle();
    // Grabbed directly and not through shot, which would save this English page under the code of
    // the run's language.
    const QImage english = host->window()->grab().toImage();
    expectText(english, qs("Messages"), "inbox title in English");
}

TEST_P(InboxRender, AlertsAtPhoneAndDesktopWidth)
{
    for (const QSize size : {QSize(480, 900), QSize(1280, 800)}) {
        openHost(size);
        auto *alerts = push(new NotificationsScreen(TovuApi(server.locationId()), owner));
        // Waits for the feed and for the end of loading, so the picture does not catch a page
        // still at work.
        ASSERT_TRUE(
            waitUntil([&] { return alerts->state()->feed() && !alerts->state()->busy(); }, 3s));
        const QImage image = shot(size.width() < 600 ? "alerts_phone" : "alerts_desktop");
        const NotificationsL &t = notificationsL(alerts);
        expectText(image, t.needsAttention, "alerts heading");
        expectText(image, t.telegramAlertsOff, "messenger line");
        expectText(image, t.alarmingEvents, "events title");
        // 480 lies below the phone limit of 600, and 1280 above the 1100 where desktop begins.
        EXPECT_EQ(alerts->sizeClass(),
                  size.width() < 600 ? OfficeSize::Phone : OfficeSize::Desktop);
        // Without this, the next openHost would build its window while the old one still stands,
        // since the assignment destroys the old host last.
        host.reset();
    }
}

TEST_P(InboxRender, HelpBrowseSearchAndArticle)
{
    openHost();
    auto *help = push(new HelpScreen(qs("Help")));
    ASSERT_TRUE(waitUntil([&] { return help->searchField() != nullptr; }, 3s));
    settle();
    // The first head found is taken for collection 0, whose title and first article are expected
    // below. Its articles are looked for only after the click has opened it.
    auto *head = help->findChild<PressInk *>(qs("helpCollectionHead"));
    ASSERT_NE(head, nullptr);
    head->click();
    const QImage browse = shot("help_browse");
    const HelpIndex &content = *help->state()->content();
    expectText(browse, helpText(content.collections()[0], "title"), "collection title");
    expectText(browse,
               helpText(helpArticles(content.collections()[0])[0], "title"),
               "article in the open collection");

    // The first word is the slug of a help article, the second matches nothing. Together they must
    // find nothing, so one matching word is not enough.
    help->searchField()->setText(qs("cash-drawer zzz-none"));
    settle();
    const QImage none = shot("help_nothing");
    expectText(none, helpL(help).nothingFound, "nothing found");
    // Taken from the loaded help content, so a reworded article does not break the search check.
    const QString firstTitle = helpText(helpArticles(content.collections()[0])[0], "title");
    help->searchField()->setText(firstTitle);
    settle();
    const QImage search = shot("help_search");
    ASSERT_FALSE(help->state()->results().isEmpty());
    expectText(search, firstTitle, "search result");

    // A made-up article, handed to the page with its collection, so the check does not depend on
    // which blocks the real help articles use.
    boost::json::object article{{"slug", "all-kinds"},
                                {"title", "Every block"},
                                {"summary", "Each kind of block once"},
                                {"body", ArticleBody}};
    boost::json::object collection{
        {"title", "Blocks"},
        {"articles",
         boost::json::array{article,
                            boost::json::object{{"slug", "refunds"}, {"title", "Refunds"}}}}};
    auto *page = push(new HelpArticleScreen(article, collection, boost::json::array{collection}));
    const QImage blocks = shot("help_article");
    expectText(blocks, qs("Every block"), "article title");
    expectText(blocks, qs("Heading"), "heading block");
    // The link in the body reads "a link" and its slug is in lower case, so this match comes from
    // the row of the other article.
    expectText(blocks, qs("Refunds"), "other article row");
    int lines = 0;
    for (HelpTextLine *line : page->findChildren<HelpTextLine *>()) {
        ++lines;
        EXPECT_GT(contrast(blocks, line), 10) << line->shownText().toStdString();
        // Each line must lie inside the window without scrolling, so ArticleBody has to stay short
        // enough for a height of 800.
        EXPECT_TRUE(host->window()->rect().contains(areaOf(line, host->window())));
    }
    EXPECT_EQ(lines, 7); // the paragraph, two steps, two points, the two boxes
}

// The code becomes the end of the test's name, as in Languages/InboxRender.InboxAndDetail/ar, so
// it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Languages,
                         InboxRender,
                         ::testing::Values(RenderLanguage{"ru", Qt::LeftToRight},
                                           RenderLanguage{"ar", Qt::RightToLeft}),
                         [](const auto &info) { return std::string(info.param.code); });

} // namespace
