/*
 * Checks the widgets that report sync state (a badge, a toast about unsaved queues, a shift chip
 * and a refresh button) against a running offline store. A test writes the queues into the
 * journal, starts the store, which takes them from there, and goes offline by a sync that finds no
 * server. It then changes the store, the language or the window and reads back text, colours and
 * sizes. Widgets built before such a change must follow it by themselves, since nothing in the
 * tests refreshes them.
 */
#include "sync_views.h"

#include "i18n.h"
#include "i18n/general_l10n.h"
#include "locale_scope.h"
#include "offline/offline_fixture.h"
#include "tovu_toast.h"

#include <QSignalSpy>
#include <QTest>

#include <qcorotimer.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

const QString Loc = QStringLiteral("loc-1");

// Builds a queued sale as raw JSON text. The uuid is inserted unescaped, so it must not contain
// quotes or backslashes.
std::string order(const std::string &uuid)
{
    return R"({"clientUuid":")" + uuid
           + R"(","locationId":"loc-1","lines":[],"total":0,"payments":[]})";
}
// An outbox entry that is not a sale. The badge leaves it out of its count: two sales and this
// entry show as 2, and this entry alone shows nothing.
const std::string KitchenStatus
    = R"({"_kind":"items_status","orderId":"o1","itemIds":["i1"],"status":"ready"})";

class SyncViews : public OfflineFixture
{
protected:
    // A store of loc-1 whose journal holds these queues; offline after a failed sync when asked.
    void startWith(const std::vector<std::string> &outbox,
                   const std::vector<std::string> &rejected,
                   bool offline)
    {
        // Joins the entries with commas. An empty list gives empty text, which leaves a valid
        // empty array in the journal.
        auto list = [](const std::vector<std::string> &entries) {
            std::string text;
            for (size_t i = 0; i < entries.size(); ++i)
                text += (i ? "," : "") + entries[i];
            return text;
        };
        writeJournalText(Loc,
                         QByteArray::fromStdString(R"({"outbox":[)" + list(outbox)
                                                   + R"(],"rejected":[)" + list(rejected) + "]}"));
        // Must follow the journal write, because starting is what loads the queues into the store.
        await(store().start(Loc));
        if (offline)
            await(store().sync()); // nothing listens at the base
    }
    void setLanguage(const char *code) { await(controller->setLocale(QString::fromLatin1(code))); }

    // Stands before the controller and the scope, since members are initialised in declaration
    // order and both are constructed with its address.
    QWidget root;
    LocaleController *controller = new LocaleController(&root);
    LocaleScope *scope = new LocaleScope(controller, &root);
};

TEST_F(SyncViews, TheBadgeTellsOfflineQueuedAndRejectedOrNothing)
{
    struct Case
    {
        const char *name;
        const char *language;
        std::vector<std::string> outbox;
        std::vector<std::string> rejected;
        bool offline;
        QString text;
        // Compared only when text is expected, as an empty badge has no icon to speak of.
        bool cloudOff;
    };
    const Case cases[] = {
        {"online, only a kitchen status queued",
         "ru",
         {KitchenStatus},
         {},
         false,
         QString(),
         false},
        {"offline, 2 queued, 1 rejected",
         "ru",
         {order("a"), order("b"), KitchenStatus},
         {order("c")},
         true,
         QStringLiteral("Офлайн ⏳2 ⚠1"),
         true},
        {"offline in English", "en", {}, {}, true, QStringLiteral("Offline"), true},
        {"online, 1 rejected", "ru", {}, {order("c")}, false, QStringLiteral("⚠1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is a single shared instance, so each row drops the one before it along with
        // its queues. The clock and the sync setting belong to the dropped instance and are set
        // again.
        OfflineStore::resetInstanceForTests();
        store().setClock([this] { return clock; });
        // Leaves the explicit sync in startWith as the one thing that takes the store offline.
        store().setAutomaticSync(false);
        setLanguage(c.language);
        startWith(c.outbox, c.rejected, c.offline);
        OfflineBadge badge(false, &root);
        EXPECT_EQ(badge.text(), c.text);
        EXPECT_EQ(badge.showsNothing(), c.text.isEmpty());
        // A badge with nothing to tell must take no room in its bar.
        if (c.text.isEmpty())
            EXPECT_EQ(badge.sizeHint(), QSize(0, 0));
        else
            EXPECT_EQ(badge.showsCloudOff(), c.cloudOff);
    }
}

TEST_F(SyncViews, TheBadgeRebuildsOnTheStoresNotificationsAndItsFillFollowsTheLook)
{
    startWith({}, {}, false);
    OfflineBadge badge(false, &root);
    OfflineBadge light(true, &root);
    EXPECT_TRUE(badge.showsNothing());
    // Both badges already exist, so the new text can only come from the store's notification.
    await(store().sync());
    EXPECT_EQ(badge.text(), QStringLiteral("Офлайн"));
    // Colours are written alpha first: 0x33 is 51 of 255, a tint of one fifth, while the light
    // look uses 0x26, about 15 percent.
    EXPECT_EQ(badge.fill().rgba(), 0x33FFD60Au);
    EXPECT_EQ(light.fill().rgba(), 0x269A6700u);
    EXPECT_GT(badge.sizeHint().width(), 0);
}

TEST_F(SyncViews, WhileTheQueuesCannotBeWrittenTheBadgeSaysSoInRedAndOneToastTellsIt)
{
    startWith({}, {}, false);
    root.resize(800, 600);
    ToastHost *host = ToastHost::install(&root);
    watchUnsavedQueues(&root);
    OfflineBadge badge(false, &root);
    // Counts changes of state, not sales: one signal when saving starts to fail, whatever number
    // of sales follows, and a second when it works again.
    QSignalSpy changes(&store(), &OfflineStore::savedOnDeviceChanged);

    // Neither copy can be written: the preferences refuse the group, the journal every write.
    prefs().failGroups = true;
    OutboxJournal::setBeforeWriteHook([] { throw std::runtime_error("no space left"); });
    await(store().enqueueOrder(obj(order("a"))));
    EXPECT_FALSE(store().savedOnDevice());
    // The sale is kept in memory although neither copy could be written.
    EXPECT_EQ(store().outbox().size(), 1u);
    EXPECT_TRUE(badge.showsNotSaved());
    EXPECT_EQ(badge.text(), QStringLiteral("Не сохранено ⏳1"));
    EXPECT_EQ(badge.ink(), OfflineBadge::red());
    EXPECT_EQ(badge.toolTip(), generalL(QStringLiteral("ru")).notSavedHereToast);
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->message(), generalL(QStringLiteral("ru")).notSavedHereToast);
    EXPECT_EQ(host->current()->kind(), ToastKind::error);

    // Once: the next sale taken meanwhile brings no second toast.
    host->hideCurrent();
    await(store().enqueueOrder(obj(order("b"))));
    // The first toast was hidden just before, so a second one would show up here as the current
    // toast.
    EXPECT_EQ(host->current(), nullptr);
    EXPECT_EQ(changes.count(), 1);
    setLanguage("en");
    EXPECT_TRUE(waitUntil([&] { return badge.text() == QStringLiteral("Not saved ⏳2"); }, 2s))
        << badge.text().toStdString();

    // The disk takes writes again: the retry puts both sales on disk with no new sale.
    prefs().failGroups = false;
    OutboxJournal::setBeforeWriteHook({});
    // Nothing is enqueued in between, so it is the store's own retry that has to succeed within
    // this wait.
    EXPECT_TRUE(waitUntil([] { return store().savedOnDevice(); }, 5s));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(badge.showsNotSaved());
    EXPECT_EQ(badge.ink(), OfflineBadge::amber());
    // The replay found no server meanwhile.
    EXPECT_EQ(badge.text(), QStringLiteral("Offline ⏳2"));
    const auto written = journal(Loc);
    ASSERT_TRUE(written);
    // Reads the journal itself, which shows that the sales taken during the failure reached the
    // disk and not just the store's memory.
    EXPECT_EQ(written->at("outbox").as_array().size(), 2u);
}

TEST_F(SyncViews, TheChipFollowsTheShiftAndShowsItsLabelOnlyOnWideWindows)
{
    setLanguage("en");
    startWith({}, {}, false);
    root.resize(800, 600);
    ShiftStatusChip chip(false, &root);
    ShiftStatusChip light(true, &root);
    EXPECT_FALSE(chip.shiftOpen());
    EXPECT_EQ(chip.label(), QStringLiteral("Shift not open"));
    EXPECT_EQ(chip.dotColor().rgba(), 0x61EBEBF5u);
    EXPECT_EQ(light.dotColor().rgba(), 0xFFAEAEB2u);
    EXPECT_EQ(chip.fill().rgba(), 0x1AFFFFFFu);
    EXPECT_EQ(light.fill().rgba(), 0x0F000000u);

    // The chip was built while the shift was closed and has to pick up the opening, and the
    // closing below, from the store.
    await(store().openShiftOffline(RosterUser{.id = QStringLiteral("u1")}, 0));
    EXPECT_TRUE(chip.shiftOpen());
    EXPECT_EQ(chip.dotColor().rgba(), 0xFF30D158u);
    EXPECT_EQ(chip.label(), QStringLiteral("Shift open"));
    await(store().markShiftClosed());
    EXPECT_FALSE(chip.shiftOpen());

    struct Width
    {
        int width;
        bool label;
    };
    // Brackets the limit exactly: the label appears from a window width of 420 and is gone at 419.
    for (const Width w : {Width{420, true}, Width{419, false}}) {
        SCOPED_TRACE(w.width);
        root.resize(w.width, 600);
        EXPECT_EQ(chip.labelShown(), w.label);
    }
    root.resize(419, 600);
    // Hiding the label must also shrink the size the chip asks for, or the narrow window would
    // gain no room.
    const int narrow = chip.sizeHint().width();
    root.resize(420, 600);
    EXPECT_GT(chip.sizeHint().width(), narrow);
}

TEST_F(SyncViews, TheRefreshButtonSpinsUntilBothRefreshesEndEvenWhenTheScreensFails)
{
    startWith({}, {}, false);
    // Keeps the refresh pending for as long as the test wants: the action polls this flag every 5
    // ms and throws once it turns true.
    bool release = false;
    int calls = 0;
    auto *button = new SyncRefreshButton(
        QStringLiteral("Refresh"),
        [&]() -> QCoro::Task<> {
            ++calls;
            while (!release)
                co_await QCoro::sleepFor(5ms);
            throw std::runtime_error("reload failed");
        },
        &root);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Refresh"));
    EXPECT_FALSE(button->busy());
    button->click();
    EXPECT_TRUE(button->busy());
    button->click(); // no tap action while busy
    EXPECT_EQ(calls, 1);
    // The condition can never hold, so this just runs the event loop for 100 ms, time for many
    // polls. The button must stay busy throughout.
    waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(button->busy());
    release = true;
    EXPECT_TRUE(waitUntil([&] { return !button->busy(); }, 5s));

    // Gone before the refresh ends: nothing touches it.
    release = false;
    button->click();
    // The action is suspended in its sleep at this point, so it resumes and throws after its
    // button is gone.
    delete button;
    release = true;
    // Gives the action time to finish inside the test, because it reads local variables by
    // reference.
    waitUntil([] { return false; }, 100ms);
}

} // namespace
