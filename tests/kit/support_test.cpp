// The support contacts: a tapped row closes the modal before its link is opened; closing it in
// any other way opens nothing; the phone row dials the compact number.

#include "kit_bar_button.h"
#include "navigator.h"
#include "screen_host.h"
#include "support.h"
#include "test_support.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tovu;
using namespace Qt::StringLiterals;

class SupportModalTest : public ::testing::Test
{
protected:
    void SetUp() override { screen.show(new QWidget); }

    // Opens the modal; `closed` turns true when its task completes.
    void open(bool &closed)
    {
        [](Navigator *nav, bool &closed) -> QCoro::Task<> {
            co_await showSupportModal(nav->topPage(), true);
            closed = true;
        }(&navigator, closed);
        ASSERT_TRUE(test::waitUntil([&] { return navigator.topModal() != nullptr; },
                                    std::chrono::seconds(2)));
    }

    test::FakePlugins plugins;
    test::ScreenHost screen{{.size = {800, 600}}};
    Navigator &navigator = *screen.navigator();
};

TEST_F(SupportModalTest, ATappedRowClosesTheModalThenOpensItsLink)
{
    struct Case
    {
        const char *row;
        QUrl expected;
    };
    const SupportContacts &c = supportContacts();
    EXPECT_TRUE(c.phoneShown.contains(u' '));
    EXPECT_FALSE(c.phoneDial.contains(u' '));
    EXPECT_TRUE(c.phoneDial.startsWith(u'+'));
    for (const Case &tc :
         {Case{"supportChat", c.chatLink}, Case{"supportPhone", QUrl(u"tel:"_s + c.phoneDial)}}) {
        plugins.urlOpener->opened.clear();
        bool closed = false;
        open(closed);
        auto *row = navigator.topModal()->findChild<PressInk *>(QString::fromLatin1(tc.row));
        ASSERT_NE(row, nullptr) << tc.row;
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return closed; }, std::chrono::seconds(2))) << tc.row;
        EXPECT_EQ(navigator.topModal(), nullptr);
        EXPECT_EQ(plugins.urlOpener->opened, QList<QUrl>{tc.expected}) << tc.row;
    }
}

TEST_F(SupportModalTest, ClosingItAnotherWayOpensNothing)
{
    bool closed = false;
    open(closed);
    // Dismissed without a value, as the barrier, Escape and the close button do.
    ASSERT_TRUE(navigator.closeRoute(navigator.topModal()));
    ASSERT_TRUE(test::waitUntil([&] { return closed; }, std::chrono::seconds(2)));
    EXPECT_TRUE(plugins.urlOpener->opened.isEmpty());
}

} // namespace
