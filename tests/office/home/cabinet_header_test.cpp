// The office home's header as a new user sees it: the offline badge tells its word and counts in
// full at the common laptop width and on narrow windows, in every direction.

#include "cabinet_screen.h"
#include "offline/offline_fixture.h"
#include "pixels.h"
#include "screen_host.h"
#include "sync_views.h"

#include <QTest>

using namespace tovu;
using namespace tovu::test;

namespace {

const QString Loc = QStringLiteral("loc-1");

std::string order(const std::string &uuid)
{
    return R"({"clientUuid":")" + uuid
           + R"(","locationId":"loc-1","lines":[],"total":0,"payments":[]})";
}

class CabinetHeader : public OfflineFixture
{
protected:
    void TearDown() override
    {
        setOfficeHomeSource({});
        OfflineFixture::TearDown();
    }

    // A store of loc-1 restarted over a journal with these queues; offline after a failed sync.
    void restartWith(int queued, int rejected, bool offline)
    {
        auto list = [](int n, const char *prefix) {
            std::string text;
            for (int i = 0; i < n; ++i)
                text += (i ? "," : "") + order(prefix + std::to_string(i));
            return text;
        };
        writeJournalText(Loc,
                         QByteArray::fromStdString(R"({"outbox":[)" + list(queued, "q")
                                                   + R"(],"rejected":[)" + list(rejected, "r")
                                                   + "]}"));
        store().setAutomaticSync(false);
        await(store().start(Loc));
        if (offline)
            await(store().sync()); // nothing listens at the base
    }

    OfflineBadge *openHome(ScreenHost &host)
    {
        setOfficeHomeSource(
            {.personalOpenSince = [](TovuApi, RosterUser) -> QCoro::Task<std::optional<QDateTime>> {
                co_return std::nullopt;
            }});
        RosterUser manager{.id = QStringLiteral("u-manager"),
                           .name = QStringLiteral("Aziz Rakhimov"),
                           .role = QStringLiteral("manager"),
                           .permissions = {QStringLiteral("device.exit")},
                           .accessTypes = {QStringLiteral("office"), QStringLiteral("till")}};
        auto *home = new CabinetScreen(TovuApi(Loc), manager, host.navigator());
        host.show(home);
        QTest::qWait(30);
        return home->findChild<OfflineBadge *>(QStringLiteral("cabinetOfflineBadge"));
    }
};

TEST_F(CabinetHeader, TheOfflineBadgeShowsItsWordAndCountsInFull)
{
    struct Case
    {
        const char *name;
        const char *language;
        QSize window;
        int queued, rejected;
        bool offline;
        QStringList shown;
        std::optional<Qt::LayoutDirection> direction = std::nullopt;
    };
    const Case cases[] = {
        {"laptop, offline with both queues",
         "ru",
         {1366, 768},
         2,
         1,
         true,
         {QStringLiteral("Офлайн"), QStringLiteral("2"), QStringLiteral("1")}},
        {"laptop in English",
         "en",
         {1366, 768},
         12,
         3,
         true,
         {QStringLiteral("Offline"), QStringLiteral("12"), QStringLiteral("3")}},
        {"after a restart, online with one rejected",
         "ru",
         {1366, 768},
         0,
         1,
         false,
         {QStringLiteral("1")}},
        {"narrow window",
         "ru",
         {800, 600},
         2,
         1,
         true,
         {QStringLiteral("Офлайн"), QStringLiteral("2"), QStringLiteral("1")}},
        // Where even a narrow window has no room left, the word gives way, never a count.
        {"narrow window, many queued",
         "fr",
         {600, 600},
         123,
         45,
         true,
         // The cut ends in the kit's ellipsis, pinned to the word's own (left-to-right) end; the
         // messages envelope shares the header.
         {QStringLiteral("H…\u200E"), QStringLiteral("123"), QStringLiteral("45")}},
        {"right to left",
         "ar",
         {1366, 768},
         2,
         1,
         true,
         {QStringLiteral("غير متصل"), QStringLiteral("2"), QStringLiteral("1")},
         Qt::RightToLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OfflineStore::resetInstanceForTests();
        store().setClock([this] { return clock; });
        restartWith(c.queued, c.rejected, c.offline);
        ScreenHost host(ScreenHost::Options{.size = c.window,
                                            .language = QString::fromLatin1(c.language),
                                            .direction = c.direction});
        OfflineBadge *badge = openHome(host);
        ASSERT_NE(badge, nullptr);
        if (!c.shown.first().contains(QChar(0x2026))) {
            EXPECT_GE(badge->width(), badge->sizeHint().width());
        }
        EXPECT_EQ(badge->shownTexts(), c.shown);
        // Painted where a person sees it: amber text and icons on the pill, inside the window.
        const QRect inWindow(badge->mapTo(host.window(), QPoint(0, 0)), badge->size());
        EXPECT_TRUE(host.window()->rect().contains(inWindow));
        const QImage image = host.window()->grab().toImage();
        image.save(artifactsDir()
                   + QStringLiteral("/office_header_%1_%2.png")
                         .arg(QString::fromLatin1(c.language))
                         .arg(c.window.width()));
        const int amber = pixelsNear(image, OfflineBadge::amber().rgb(), 40, inWindow);
        EXPECT_GT(amber, 40) << amber;
    }
}

} // namespace
