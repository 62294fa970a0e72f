// The plan underlay without widgets: its fit to the plan, one image per hall that a new upload
// replaces (and undo brings back), the hall chosen with the file, and uploads that fail changing
// nothing.

#include "api/api_test_fixture.h"
#include "floor/floor_fixture.h"

#include "floor_editor_state.h"
#include "floor_editor_underlay.h"
#include "i18n/floor_editor_l10n.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;

namespace {

const QString UploadRoute = QStringLiteral("/api/pos/:locationId/floor-image");

class FloorEditorUnderlayTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        state.load({floorTable({.id = "a", .x = 20, .y = 20}),
                    floorTable({.id = "b", .x = 20, .y = 20, .zone = "B"})},
                   {});
        state.setCurrentHall(QString());
        // Toasts are collected in order, so a test can check both the text and that there was
        // exactly one, or none.
        QObject::connect(&state, &FloorEditorState::toast, [this](const QString &text, bool) {
            toasts << text;
        });
    }
    QString png(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The size is part of the file name, so pictures of different sizes do not overwrite each
        // other.
        const QString path = dir.filePath(QStringLiteral("Plan %1x%2.png").arg(width).arg(height));
        image.save(path);
        return path;
    }
    void upload(const QString &path)
    {
        test::await(uploader.upload(TovuApi(server.locationId()), QStringLiteral("u-owner"), path),
                    20s);
    }
    QList<const EObj *> underlays(const QString &hall) const
    {
        // The pointers lead into the state's own objects, so they are good only until the next
        // change to it.
        QList<const EObj *> out;
        for (const EObj &o : state.objects())
            if (o.zone == hall && o.isUnderlay())
                out << &o;
        return out;
    }

    QTemporaryDir dir;
    FloorEditorState state;
    // Works on the state above and is declared after it, so it is destroyed first.
    FloorUnderlayUpload uploader{&state};
    QStringList toasts;
};

} // namespace

// The plan is 1000 × 700, and the smaller of the two scales wins: 2000 × 1000 is scaled by 0.5,
// 1000 × 1000 by 0.7. With a side of zero there are no proportions to keep, and the image takes
// the whole plan.
TEST_F(FloorEditorUnderlayTest, TheImageCoversThePlansWidthOrHeightInItsProportions)
{
    const struct
    {
        qint64 w, h;
        QSizeF fit;
    } cases[] = {
        {2000, 1000, {1000, 500}},
        {1000, 1000, {700, 700}},
        {1000, 700, {1000, 700}},
        {0, 500, {1000, 700}},
        {500, 0, {1000, 700}},
        {0, 0, {1000, 700}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(underlayFit(c.w, c.h), c.fit) << c.w << " × " << c.h;
}

TEST_F(FloorEditorUnderlayTest, ASecondUploadReplacesTheHallsUnderlayAndUndoBringsItBack)
{
    upload(png(200, 100));
    ASSERT_EQ(underlays(QString()).size(), 1);
    // A copy, not a pointer, because the later uploads change the list and this is compared again
    // after the undo.
    const EObj first = *underlays(QString()).first();
    EXPECT_EQ(first.box(), QRectF(0, 0, 1000, 500));
    EXPECT_FALSE(first.image.value_or(QString()).isEmpty());
    EXPECT_EQ(state.objects().first().key, first.key) << "drawn under everything";
    EXPECT_TRUE(state.selection().isEmpty());
    EXPECT_FALSE(uploader.uploading());

    state.setCurrentHall(QStringLiteral("B"));
    upload(png(100, 100));
    state.setCurrentHall(QString());
    upload(png(100, 100));
    ASSERT_EQ(underlays(QString()).size(), 1);
    EXPECT_EQ(underlays(QString()).first()->box(), QRectF(0, 0, 700, 700));
    ASSERT_EQ(underlays(QStringLiteral("B")).size(), 1) << "another hall keeps its own";
    // Three uploads, three steps: taking out the old image and putting in the new one count as
    // one, so a single undo brings the first back.
    EXPECT_EQ(state.undoDepth(), 3);

    state.undo();
    ASSERT_EQ(underlays(QString()).size(), 1);
    EXPECT_EQ(underlays(QString()).first()->image, first.image);
    EXPECT_EQ(underlays(QString()).first()->box(), first.box());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(FloorEditorUnderlayTest, TheImageGoesToTheHallOnShowWhenTheFileWasChosen)
{
    // The delay keeps the answer back long enough for the hall to be changed while the upload is
    // still running.
    server.http().setFault(QStringLiteral("POST"), UploadRoute, Fault{.delayMs = 300});
    auto task
        = uploader.upload(TovuApi(server.locationId()), QStringLiteral("u-owner"), png(20, 10));
    // The upload is under way as soon as the call returns, so the hall was noted before the switch
    // below.
    ASSERT_TRUE(uploader.uploading());
    state.setCurrentHall(QStringLiteral("B"));
    test::await(std::move(task), 20s);
    EXPECT_EQ(underlays(QString()).size(), 1);
    EXPECT_TRUE(underlays(QStringLiteral("B")).isEmpty());
    EXPECT_EQ(state.currentHall(), u"B");
}

TEST_F(FloorEditorUnderlayTest, AFailedUploadToastsWhyAndChangesNothing)
{
    const struct
    {
        const char *label;
        Fault fault;
        const char *toast; // null: "Couldn't upload the plan" in the state's language
    } cases[] = {
        {"server error", Fault{.status = 500}, nullptr},
        {"not JSON", Fault{.status = 200, .body = QByteArray("<html>")}, nullptr},
        {"no image", Fault{.status = 200, .body = QByteArray(R"({"width":10})")}, nullptr},
        {"refused",
         Fault{.status = 413, .body = QByteArray(R"({"error":"Файл слишком большой"})")},
         "Файл слишком большой"},
    };
    const QString failed = floorEditorL(&state).uploadFailed;
    const QString path = png(200, 100);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        toasts.clear();
        server.http().clearFaults();
        server.http().setFault(QStringLiteral("POST"), UploadRoute, c.fault);
        // Comparing whole documents catches any change, not just a stray image.
        const FloorDocument before = state.document();
        upload(path);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts[0], c.toast ? QString::fromUtf8(c.toast) : failed);
        EXPECT_EQ(state.document(), before);
        EXPECT_EQ(state.undoDepth(), 0);
        EXPECT_FALSE(uploader.uploading());
    }
    // A file that cannot be read never reaches the server.
    toasts.clear();
    server.http().clearFaults();
    upload(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_EQ(toasts, QStringList{failed});
    // Four requests are those of the four cases, so the missing file added none.
    EXPECT_EQ(server.http().countRequests(QStringLiteral("POST"), UploadRoute), 4);
}
