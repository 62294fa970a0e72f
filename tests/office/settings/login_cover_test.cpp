// The lock-screen cover: pictures fetched once per address, the lock screen's cover and its
// gradient stand-in, and the office page that uploads a cover or resets it to the default.

#include "api/api_test_fixture.h"

#include "api_base.h"
#include "device_pairing.h"
#include "i18n/login_cover_l10n.h"
#include "login_cover_screen.h"
#include "login_screen.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QString CoverRoute = QStringLiteral("/api/pos/:locationId/cover");

// The store's cover as a test sets it; the page's "sync" copies the stand-in's feed into it.
class CoverStore final : public DeviceStore
{
public:
    QCoro::Task<> start(QString) override { co_return; }
    QCoro::Task<> clear() override { co_return; }
    bool deviceUnlinked() const override { return false; }
    void markDeviceUnlinked() override {}
    std::optional<QString> shiftId() const override { return str("shift-1"); }
    std::optional<QString> loginCoverImage() const override { return cover; }
    QCoro::Task<std::optional<RosterUser>> verifyPinOffline(QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<> rememberPin(QString, RosterUser) override { co_return; }
    QCoro::Task<> forgetPin(QString) override { co_return; }
    void startSync() override {}

    // Written directly by the tests. With nullopt the location has no cover of its own, and the
    // screens fall back to defaultCoverUrl().
    std::optional<QString> cover;
};

class CoverFixture : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The shared instance outlives a test, so pictures and failures kept from an earlier one
        // are dropped here.
        RemoteImages::resetInstanceForTests();
        DeviceStore::setCurrent(&store);
    }
    void TearDown() override
    {
        // The store is a member of this fixture and dies with it, so the global pointer to it is
        // cleared first.
        DeviceStore::setCurrent(nullptr);
        RemoteImages::resetInstanceForTests();
        ApiFixture::TearDown();
    }

    // The first image() call starts a fetch if one is due, and the second tells whether a picture
    // is there. While a failure is being kept nothing is loading, so the answer is false without a
    // wait.
    bool loads(const QString &url)
    {
        RemoteImages &images = RemoteImages::instance();
        images.image(url);
        waitUntil([&] { return !images.loading(url); }, 5s);
        return images.image(url).has_value();
    }

    // What the office's sync brings: the stand-in's feed, its cover prefixed with the base.
    QCoro::Task<> syncFromServer()
    {
        // A menu without a string under this key clears the stored cover, which is how a reset
        // reaches the page.
        const auto it = server.menu().find("loginCoverImage");
        if (it == server.menu().end() || !it->value().is_string())
            store.cover.reset();
        else
            store.cover = server.baseUrl() + json::qstr(it->value().as_string());
        // The body awaits nothing; this statement is what makes it a coroutine.
        co_return;
    }

    // The role stays owner in both variants, so a refusal can only come from the missing
    // settings.manage permission.
    RosterUser manager(bool mayManage) const
    {
        RosterUser u;
        u.id = str("u-owner");
        u.name = str("Dilnoza Karimova");
        u.role = str("owner");
        if (mayManage)
            u.permissions = {str("settings.manage")};
        return u;
    }

    FakePlugins plugins;
    CoverStore store;
};

TEST_F(CoverFixture, PicturesLoadOnceAndFailuresAreKeptForTheRetryInterval)
{
    struct Case
    {
        const char *what;
        QString url;
        bool loaded;
    };
    const QString base = server.baseUrl();
    // A missing file, an answer that is not an image and an address that is not a web one all end
    // the same way, with no picture.
    for (const Case &c : {Case{"default cover", base + str("/login-cover-default.jpg"), true},
                          Case{"location's own", base + str("/media/loc-1/cover.jpg"), true},
                          Case{"missing", base + str("/media/loc-1/cover.txt"), false},
                          Case{"not a picture", base + str("/health"), false},
                          Case{"not a web address", str("file:///etc/passwd"), false}})
        EXPECT_EQ(loads(c.url), c.loaded) << c.what;

    const QString cover = base + str("/login-cover-default.jpg");
    // Counted after the loop has fetched this address, so a further image() call must leave the
    // number as it is.
    const int fetched = server.http().countRequests(str("GET"), str("/login-cover-default.jpg"));
    RemoteImages::instance().image(cover);
    EXPECT_EQ(server.http().countRequests(str("GET"), str("/login-cover-default.jpg")), fetched);

    // A server hiccup is tried again once the retry interval has passed, not on every paint.
    const QString other = base + str("/media/loc-1/other.jpg");
    server.http().setFault(str("GET"), str("/media/:location/:file"), Fault{.status = 503});
    EXPECT_FALSE(loads(other));
    EXPECT_TRUE(RemoteImages::instance().failed(other));
    server.http().clearFaults();
    // The server answers again, yet the kept failure still counts because the retry interval has
    // not passed.
    EXPECT_FALSE(loads(other));
    // With a zero interval the kept failure is due for another try at once, so the test need not
    // sleep. The successful load then clears the failed mark.
    RemoteImages::instance().setRetryInterval(0ms);
    EXPECT_TRUE(loads(other));
    EXPECT_FALSE(RemoteImages::instance().failed(other));
}

TEST_F(CoverFixture, LockScreenShowsTheCoverOrTheGradient)
{
    struct Case
    {
        const char *what;
        std::optional<QString> cover;
        bool serverUp;
        QString expectedUrl;
        bool loaded;
    };
    const QString base = server.baseUrl();
    const QString own = base + str("/media/loc-1/cover.jpg");
    const QString shared = base + str("/login-cover-default.jpg");
    for (const Case &c : {Case{"no cover of its own", std::nullopt, true, shared, true},
                          Case{"the location's own", own, true, own, true},
                          Case{"offline", own, false, own, false}}) {
        // The last two cases use the same address. Without this reset the offline one would show
        // the picture fetched by the case before it.
        RemoteImages::resetInstanceForTests();
        store.cover = c.cover;
        if (!c.serverUp)
            server.http().setFault(str("GET"), str("/media/:location/:file"), Fault{.drop = true});
        LoginScreen screen(server.locationId(), false);
        screen.resize(1024, 720);
        EXPECT_EQ(screen.coverUrl(), c.expectedUrl) << c.what;
        // The cover is asked for once the screen has shown its first frame, not before.
        EXPECT_FALSE(RemoteImages::instance().loading(c.expectedUrl)) << c.what;
        screen.show();
        RemoteImages &images = RemoteImages::instance();
        // A failed fetch also ends the wait, so the offline case does not sit through the full
        // five seconds.
        waitUntil(
            [&] {
                return !images.loading(c.expectedUrl)
                       && (screen.coverLoaded() || images.failed(c.expectedUrl));
            },
            5s);
        EXPECT_EQ(screen.coverLoaded(), c.loaded) << c.what;
        // The stand-in's default cover is blue; the gradient is slate; its own pictures are warm.
        const QImage shot = screen.grab().toImage();
        // Samples the background near the bottom left corner, 40 pixels in from both edges.
        const QColor corner = shot.pixelColor(40, shot.height() - 40);
        // Only the balance of red and blue is compared, not exact colours. The gradient may differ
        // by up to 39, the default cover needs blue more than 20 above red, and the location's own
        // picture needs the reverse.
        if (!c.loaded)
            EXPECT_LT(std::abs(corner.blue() - corner.red()), 40) << c.what;
        else if (!c.cover)
            EXPECT_GT(corner.blue(), corner.red() + 20) << c.what;
        else
            EXPECT_GT(corner.red(), corner.blue() + 20) << c.what;
        server.http().clearFaults();
    }
}

TEST_F(CoverFixture, LockScreenFollowsTheStoresCover)
{
    LoginScreen screen(server.locationId(), false);
    EXPECT_EQ(screen.coverUrl(), defaultCoverUrl());
    store.cover = server.baseUrl() + str("/media/loc-1/new.jpg");
    // Assigning the field notifies nobody; this signal makes the screen read the store again. Only
    // the address is compared, so the picture itself need not load.
    emit store.changed();
    EXPECT_EQ(screen.coverUrl(), *store.cover);
}

class CoverPageTest : public CoverFixture
{
protected:
    // A picture file for the picker to hand over.
    QString pictureFile(const char *name)
    {
        // QImage::save picks the format from the suffix, so a name ending in .png writes a PNG and
        // one ending in .jpg a JPEG.
        const QString path = testRoot() + u'/' + str(name);
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        image.save(path);
        return path;
    }

    std::unique_ptr<LoginCoverScreen> page(bool mayManage)
    {
        auto screen
            = std::make_unique<LoginCoverScreen>(TovuApi(server.locationId()), manager(mayManage));
        // Replaces the page's sync with the fixture's, so that after a successful upload or reset
        // the store takes over the server's cover.
        screen->state()->setSync([this] { return syncFromServer(); });
        screen->resize(600, 700);
        return screen;
    }

    // A missing label and a hidden one both read as empty. The page is never shown in these tests,
    // so isVisible() would be false throughout; isVisibleTo() asks whether the label would appear
    // if the page did.
    static QString text(const QWidget &w, const char *name)
    {
        auto *label = w.findChild<QLabel *>(str(name));
        return label && label->isVisibleTo(&w) ? label->text() : QString();
    }
    static bool resetShown(const QWidget &w)
    {
        // The button is expected to exist even when hidden, since the lookup is used without a
        // null check.
        return w.findChild<QPushButton *>(str("coverReset"))->isVisibleTo(&w);
    }
};

TEST_F(CoverPageTest, UploadShowsTheNewCoverAndResetReturnsToTheDefault)
{
    const LoginCoverL &t = loginCoverL(static_cast<const QObject *>(nullptr));
    auto screen = page(true);
    EXPECT_EQ(text(*screen, "coverBadge"), t.defaultCover);
    EXPECT_EQ(screen->shownUrl(), defaultCoverUrl());
    EXPECT_FALSE(resetShown(*screen));

    // The fake picker hands out queued answers, so the file has to be queued before upload() asks
    // for one.
    plugins.filePicker->answers.push_back(pictureFile("terrace.png"));
    await(screen->state()->upload());
    EXPECT_EQ(text(*screen, "coverError"), QString());
    EXPECT_EQ(text(*screen, "coverBadge"), t.customCover);
    EXPECT_TRUE(resetShown(*screen));
    // The address of the new cover keeps the extension of the picked file.
    EXPECT_TRUE(screen->shownUrl().endsWith(u".png")) << screen->shownUrl().toStdString();
    EXPECT_FALSE(screen->state()->busy());

    await(screen->state()->reset());
    EXPECT_EQ(text(*screen, "coverBadge"), t.defaultCover);
    EXPECT_FALSE(resetShown(*screen));
    EXPECT_EQ(server.http().countRequests(str("DELETE"), CoverRoute), 1);
}

TEST_F(CoverPageTest, RefusalsAndFailuresKeepThePreviousCover)
{
    const LoginCoverL &t = loginCoverL(static_cast<const QObject *>(nullptr));
    store.cover = server.baseUrl() + str("/media/loc-1/cover.jpg");
    auto screen = page(true);
    struct Case
    {
        const char *what;
        Fault fault;
        QString expected;
    };
    // An error text in the answer's body is shown as it stands. A failure without one, or a
    // dropped connection, gets the page's own message.
    for (const Case &c : {Case{"refused",
                               Fault{.status = 413, .body = R"({"error":"Файл слишком большой"})"},
                               str("Файл слишком большой")},
                          Case{"server error", Fault{.status = 500}, t.couldNotUploadPhoto},
                          Case{"no connection", Fault{.drop = true}, t.couldNotUploadPhoto}}) {
        server.http().setFault(str("POST"), CoverRoute, c.fault);
        plugins.filePicker->answers.push_back(pictureFile("big.jpg"));
        await(screen->state()->upload());
        EXPECT_EQ(text(*screen, "coverError"), c.expected) << c.what;
        // The store still holds the earlier address after a failed upload, so the badge stays on
        // the custom cover.
        EXPECT_EQ(text(*screen, "coverBadge"), t.customCover) << c.what;
        EXPECT_FALSE(screen->state()->busy()) << c.what;
        server.http().clearFaults();
    }
    server.http().setFault(str("DELETE"), CoverRoute, Fault{.status = 502});
    await(screen->state()->reset());
    EXPECT_EQ(text(*screen, "coverError"), t.couldNotResetCover);
    // The button stays after a failed reset, so the user can try again.
    EXPECT_TRUE(resetShown(*screen));
}

TEST_F(CoverPageTest, WithoutPermissionOrAPickedFileNothingIsSent)
{
    const LoginCoverL &t = loginCoverL(static_cast<const QObject *>(nullptr));
    store.cover = server.baseUrl() + str("/media/loc-1/cover.jpg");
    auto denied = page(false);
    await(denied->state()->upload());
    EXPECT_EQ(text(*denied, "coverError"), t.noSettingsAccess);
    await(denied->state()->reset());
    EXPECT_EQ(text(*denied, "coverError"), t.noSettingsAccess);
    // No picker was opened: the permission is checked before the user is asked for a file.
    EXPECT_TRUE(plugins.filePicker->titles.isEmpty());

    auto allowed = page(true);
    // Stands for a picker closed without a choice, which ends the upload quietly and without an
    // error text.
    plugins.filePicker->answers.push_back(std::nullopt);
    await(allowed->state()->upload());
    EXPECT_EQ(text(*allowed, "coverError"), QString());
    // Both pages share one server, so these counts cover the denied attempts as well as the
    // cancelled one.
    EXPECT_EQ(server.http().countRequests(str("POST"), CoverRoute), 0);
    EXPECT_EQ(server.http().countRequests(str("DELETE"), CoverRoute), 0);
}

} // namespace
