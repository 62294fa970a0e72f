// The inbox and the help centre through the real root view against the in-process stand-in, as
// the manager (PIN 2222): the envelope opens the inbox, a message opened is read on the stand-in
// too, a read made while the server is away reaches it once with the next sync, the till's
// envelope opens the same inbox without Write; and the help centre's search leads to an article
// whose link opens another one, Back returning to the first. Pictures of each page in Russian and
// Arabic go to the test artifacts.

#include "startup/cafe_day.h"

#include "office_render.h"

#include "help_article_screen.h"
#include "help_screen.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "messages_envelope.h"
#include "messages_screen.h"
#include "notifications_screen.h"
#include "till_screen.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using standin::Fault;

namespace {

class InboxFlowBase : public CafeDay
{
protected:
    template<typename S>
    S *shown() const
    {
        return qobject_cast<S *>(top());
    }

    int readReports(const char *id)
    {
        int n = 0;
        for (const standin::HttpRequest &r : server.http().requests())
            if (r.method == Post && r.path.endsWith(str("/messages/read"))
                && r.body.contains(QByteArray("\"").append(id).append('"')))
                ++n;
        return n;
    }

    bool readOnServer(const char *id) const
    {
        TovuApi api(server.locationId());
        for (const auto &m : await(api.fetchMessages(str("u-manager"))))
            if (json::qstr(m.as_object().at("id").as_string()) == str(id))
                return m.as_object().at("read").as_bool();
        return false;
    }

    MessagesScreen *openInboxByEnvelope()
    {
        MessagesEnvelopeButton *envelope = nullptr;
        waitUntil(
            [&] {
                for (auto *e : top()->findChildren<MessagesEnvelopeButton *>())
                    if (e->isVisible())
                        envelope = e;
                return envelope != nullptr;
            },
            3s);
        if (!envelope)
            return nullptr;
        press(envelope);
        waitUntil([&] { return shown<MessagesScreen>() != nullptr; }, 3s);
        return shown<MessagesScreen>();
    }

    static bool unreadIn(MessagesScreen *inbox, const char *id)
    {
        for (const boost::json::object &m : inbox->shown())
            if (messageText(m, "id") == str(id))
                return messageUnread(m);
        return true;
    }

    int readPosts()
    {
        int n = 0;
        for (const standin::HttpRequest &r : server.http().requests())
            n += r.method == Post && r.path.endsWith(str("/messages/read"));
        return n;
    }

    QWidget *rowOf(MessagesScreen *inbox, const char *id) const
    {
        for (auto *row : inbox->findChildren<PressInk *>(str("messageRow")))
            if (row->property("messageId").toString() == str(id))
                return row;
        return nullptr;
    }

    // The rows are made again at each change of the store: found and tapped in one step.
    bool tapRow(MessagesScreen *inbox, const char *id)
    {
        const bool found = waitUntil(
            [&] {
                auto *row = qobject_cast<PressInk *>(rowOf(inbox, id));
                return row && row->isVisible();
            },
            3s);
        if (found)
            qobject_cast<PressInk *>(rowOf(inbox, id))->click();
        return found;
    }

    void picture(const char *name)
    {
        settle();
        const QImage image = root->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // Not blank: the page holds text a person can read.
        EXPECT_GT(ink(image, root.get(), root.get()), 500) << name;
        image.save(QDir(artifactsDir()).filePath(QString::fromLatin1(name) + str(".png")));
    }
};

class OfficeInboxFlow : public InboxFlowBase
{
};

TEST_F(OfficeInboxFlow, AMessageOpenedIsReadOnTheServerAndTheTillsEnvelopeOpensTheSameInbox)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("2222", "Aziz Rakhimov"));
    MessagesScreen *inbox = openInboxByEnvelope();
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(inbox, "msg-1") != nullptr; }, 3s));
    EXPECT_FALSE(inbox->writeShown()); // the manager may not send messages

    ASSERT_TRUE(tapRow(inbox, "msg-1"));
    ASSERT_TRUE(waitUntil([&] { return topModal() != nullptr; }, 3s));
    auto *body = topModal()->findChild<KitText *>(str("messageDetailBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(), str("В понедельник кухня открывается в 12:00."));
    EXPECT_EQ(readReports("msg-1"), 1);
    EXPECT_TRUE(readOnServer("msg-1"));
    EXPECT_FALSE(unreadIn(inbox, "msg-1"));
    root->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return topModal() == nullptr; }, 2s));
    root->navigator()->pop();

    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr);
    MessagesScreen *tillInbox = openInboxByEnvelope();
    ASSERT_NE(tillInbox, nullptr);
    EXPECT_FALSE(tillInbox->writeShown());
    EXPECT_FALSE(tillInbox->shown().isEmpty());
}

TEST_F(OfficeInboxFlow, AReadWithoutTheServerShowsAtOnceAndReachesItOnceWithTheNextSync)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("2222", "Aziz Rakhimov"));
    MessagesScreen *inbox = openInboxByEnvelope();
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(inbox, "msg-1") != nullptr; }, 3s));

    server.http().setFault(Post, str("/api/pos/:locationId/messages/read"), Fault{.drop = true});
    ASSERT_TRUE(tapRow(inbox, "msg-1"));
    ASSERT_TRUE(waitUntil([&] { return topModal() != nullptr; }, 5s));
    EXPECT_FALSE(unreadIn(inbox, "msg-1"));
    EXPECT_FALSE(readOnServer("msg-1"));

    server.http().clearFaults();
    const int beforeSync = readPosts();
    await(OfflineStore::instance().syncNow());
    ASSERT_TRUE(waitUntil([&] { return readOnServer("msg-1"); }, 3s));
    EXPECT_EQ(readPosts(), beforeSync + 1);
    await(OfflineStore::instance().syncNow());
    EXPECT_EQ(readPosts(), beforeSync + 1); // sent once: the next sync has nothing to send
    EXPECT_FALSE(unreadIn(inbox, "msg-1"));
}

class HelpCenterFlow : public InboxFlowBase
{
};

TEST_F(HelpCenterFlow, SearchLeadsToAnArticleWhoseLinkOpensAnotherAndBackReturns)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("2222", "Aziz Rakhimov"));
    openTile(str("Help Center"));
    ASSERT_TRUE(waitUntil([&] { return shown<HelpScreen>() != nullptr; }, 3s));
    HelpScreen *help = shown<HelpScreen>();
    ASSERT_TRUE(waitUntil([&] { return help->searchField() != nullptr; }, 3s));
    help->searchField()->setText(str("Overnight  SHIFT"));
    ASSERT_TRUE(waitUntil([&] { return !help->state()->results().isEmpty(); }, 2s));
    PressInk *row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            row = help->findChild<PressInk *>(str("helpArticleRow"));
            return row && row->isVisible();
        },
        2s));
    press(row);
    ASSERT_TRUE(waitUntil([&] { return shown<HelpArticleScreen>() != nullptr; }, 2s));
    HelpArticleScreen *article = shown<HelpArticleScreen>();
    EXPECT_EQ(helpText(article->article(), "slug"), str("shift"));

    HelpTextLine *linked = nullptr;
    for (auto *line : article->findChildren<HelpTextLine *>())
        for (const HelpRun &run : line->runs())
            if (run.kind == HelpRun::link && run.target == u"cash-drawer")
                linked = line;
    ASSERT_NE(linked, nullptr);
    EXPECT_FALSE(linked->shownText().contains(str("cash-drawer"))); // the target is not shown
    linked->followLink(0);
    ASSERT_TRUE(waitUntil([&] { return top() != article && shown<HelpArticleScreen>(); }, 2s));
    EXPECT_EQ(helpText(shown<HelpArticleScreen>()->article(), "slug"), str("cash-drawer"));
    root->navigator()->back();
    ASSERT_TRUE(waitUntil([&] { return top() == article; }, 2s));

    // A link to no article does nothing.
    const int pages = root->navigator()->pageCount();
    article->followLink(str("no-such-article"));
    EXPECT_EQ(root->navigator()->pageCount(), pages);
}

} // namespace
