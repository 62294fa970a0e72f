// The location's browser links: built on the server base with the location id as one path
// segment, the QR's file name, and the card's QR beside its texts or above them when narrow.

#include "device_links_card.h"

#include "api_base.h"
#include "link_row.h"
#include "qr_view.h"
#include "test_support.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Checks the addresses and the QR file name derived from a location id, first through the free
// functions deviceLinks and deviceQrFileName, then through a built DeviceLinksCard. The base is
// passed in directly in the first test, while the card takes it from setApiBase, which therefore
// runs before the card is constructed.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

TEST(DeviceLinksTest, TheLinksAreTheBaseAPathAndTheLocationId)
{
    struct Case
    {
        const char *id;
        const char *pos;
        const char *order;
        const char *file;
    };
    const QString base = str("http://127.0.0.1:8123");
    // In the addresses the slash, question mark and equals sign become %2F, %3F and %3D, so the id
    // stays one path segment. In the file name each of them, and each dot, becomes an underscore:
    // "../" turns into three.
    for (const Case &c : {Case{"loc1", "/pos/loc1", "/order/loc1", "tovu-qr-loc1.png"},
                          Case{"loc-2_b", "/pos/loc-2_b", "/order/loc-2_b", "tovu-qr-loc-2_b.png"},
                          // An id cannot lead to another page or folder.
                          Case{"../admin?x=1",
                               "/pos/..%2Fadmin%3Fx%3D1",
                               "/order/..%2Fadmin%3Fx%3D1",
                               "tovu-qr-___admin_x_1.png"}}) {
        const DeviceLinks links = deviceLinks(base, str(c.id));
        EXPECT_EQ(links.posUrl, base + str(c.pos)) << c.id;
        EXPECT_EQ(links.orderUrl, base + str(c.order)) << c.id;
        EXPECT_EQ(deviceQrFileName(str(c.id)), str(c.file)) << c.id;
    }
}

TEST(DeviceLinksTest, TheCardShowsBothLinksAndTheOrderingQrAboveItsTextsWhenNarrow)
{
    test::FakePlugins plugins;
    setApiBase(str("http://127.0.0.1:8123"));
    DeviceLinksCard card(str("loc1"), str("Cafe Tovu"));
    QStringList links;
    for (const LinkRow *row : card.findChildren<LinkRow *>())
        links << row->link();
    // The comparison is ordered, so the /pos/ link has to come before the /order/ one.
    EXPECT_EQ(links,
              (QStringList{str("http://127.0.0.1:8123/pos/loc1"),
                           str("http://127.0.0.1:8123/order/loc1")}));
    const QrView *qr = card.findChild<QrView *>();
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->data(), str("http://127.0.0.1:8123/order/loc1"));
    const QrActions *actions = card.findChild<QrActions *>();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->fileName(), str("tovu-qr-loc1.png"));
    // 419 and 420 sit on the two sides of the limit. Going from 600 down to 360 and up again makes
    // one card switch both ways.
    for (const int width : {600, 360, 419, 420}) {
        card.resize(width, 700);
        card.show();
        // Delivers the pending resize and layout events before qrAbove() is read.
        QApplication::processEvents();
        EXPECT_EQ(card.qrAbove(), width < 420) << width;
    }
}

} // namespace
