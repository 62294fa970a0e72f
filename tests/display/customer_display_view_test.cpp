// The customer window's motion, as state: the promotion images' cross-fade and the order list
// gliding to its newest line with the highlight following it.

#include "customer_display_view.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace tovu;
using namespace std::chrono_literals;

namespace {

QString picture(const char *name, QColor colour)
{
    const QString path = test::testRoot() + u'/' + QString::fromLatin1(name) + u".png";
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path);
    return path;
}

CustomerDisplaySnapshot check(int lines, qint64 total)
{
    CustomerDisplaySnapshot s;
    s.phase = CustomerDisplayPhase::building;
    s.currency = QStringLiteral("UZS");
    for (int i = 0; i < lines; ++i) {
        DisplayLine l;
        l.title = QStringLiteral("Item %1").arg(i + 1);
        l.qty = 1;
        l.amount = 1000;
        s.lines.append(l);
    }
    s.total = total;
    return s;
}

struct ViewFixture
{
    test::FakePlugins plugins;
    CustomerDisplayView view;
    ViewFixture() { view.resize(1280, 720); }
    QColor centre() { return view.grab().toImage().pixelColor(640, 360); }
};

TEST(CustomerDisplayMotion, PromotionImagesCrossFadeAndEachIdleStartsAtTheFirst)
{
    ViewFixture f;
    CustomerDisplayLook look;
    look.promoPaths
        = {picture("red", Qt::red), picture("green", Qt::green), picture("blue", Qt::blue)};
    f.view.setLook(look);
    EXPECT_EQ(f.view.fadingFrom(), -1);
    EXPECT_EQ(f.centre(), QColor(Qt::red));

    f.view.setRotationInterval(10ms);
    ASSERT_TRUE(test::waitUntil([&] { return f.view.promoIndex() == 1; }, 5s));
    f.view.setRotationInterval(1h); // no further tick while the fade is looked at
    EXPECT_EQ(f.view.fadingFrom(), 0);
    f.view.stepAnimations(CustomerDisplayView::FadeTime / 2);
    EXPECT_NEAR(f.view.fadeProgress(), 0.5, 0.01);
    const QColor half = f.centre();
    EXPECT_NEAR(half.red(), 128, 8);
    EXPECT_NEAR(half.green(), 128, 8);
    f.view.stepAnimations(CustomerDisplayView::FadeTime);
    EXPECT_EQ(f.view.fadingFrom(), -1);
    EXPECT_EQ(f.view.fadeProgress(), 1.0);
    EXPECT_EQ(f.centre(), QColor(Qt::green));

    // An order ends the idle screen; the next idle starts again at the first image, unfaded.
    f.view.setSnapshot(check(1, 1000));
    f.view.setSnapshot(CustomerDisplaySnapshot::idle());
    EXPECT_EQ(f.view.promoIndex(), 0);
    EXPECT_EQ(f.view.fadingFrom(), -1);
    EXPECT_EQ(f.centre(), QColor(Qt::red));
}

TEST(CustomerDisplayMotion, TheListGlidesToItsEndWhenLinesOrTheTotalChange)
{
    ViewFixture f;
    // A list that comes into view stands at its end at once.
    f.view.setSnapshot(check(12, 12000));
    EXPECT_FALSE(f.view.scrolling());
    EXPECT_FALSE(f.view.highlightMoving());
    const double end12 = f.view.scrollEnd();
    ASSERT_GT(end12, 0.0); // twelve rows do not fit in 720 px
    EXPECT_EQ(f.view.scrollPosition(), end12);
    EXPECT_EQ(f.view.highlightPosition(), 11.0);

    // A new line: the list glides one row on, eased out, and the highlight follows.
    f.view.setSnapshot(check(13, 13000));
    EXPECT_TRUE(f.view.scrolling());
    EXPECT_TRUE(f.view.highlightMoving());
    EXPECT_NEAR(f.view.scrollPosition(), end12, 1e-9);
    EXPECT_NEAR(f.view.scrollEnd(), end12 + 1, 1e-9);
    f.view.stepAnimations(CustomerDisplayView::ScrollTime / 2);
    EXPECT_GT(f.view.scrollPosition(), end12 + 0.5); // ease-out: past half way at half time
    EXPECT_LT(f.view.scrollPosition(), end12 + 1);
    EXPECT_GT(f.view.highlightPosition(), 11.0);
    EXPECT_LT(f.view.highlightPosition(), 12.0);
    f.view.stepAnimations(CustomerDisplayView::HighlightTime);
    EXPECT_FALSE(f.view.scrolling());
    EXPECT_EQ(f.view.scrollPosition(), f.view.scrollEnd());
    EXPECT_EQ(f.view.highlightPosition(), 12.0);

    // The same lines and total (a changed detail) keep the list still; a new total glides.
    CustomerDisplaySnapshot detail = check(13, 13000);
    detail.lines.last().detail = QStringLiteral("no onion");
    f.view.setSnapshot(detail);
    EXPECT_FALSE(f.view.scrolling());
    f.view.setSnapshot(check(13, 11000));
    EXPECT_TRUE(f.view.scrolling());
    EXPECT_FALSE(f.view.highlightMoving());

    // A short list has nowhere to scroll.
    f.view.setSnapshot(CustomerDisplaySnapshot::idle());
    f.view.setSnapshot(check(2, 2000));
    EXPECT_EQ(f.view.scrollEnd(), 0.0);
    EXPECT_EQ(f.view.scrollPosition(), 0.0);
}

} // namespace
