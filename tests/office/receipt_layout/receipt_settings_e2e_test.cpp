// The receipt layout through the real root view against the in-process stand-in, as the head
// manager (PIN 6666): the cashier's line switched off, a new header text and an uploaded logo are
// saved from the Receipt tile, and after the sync the till's next sale prints with them.

#include "startup/cafe_day.h"

#include "office_render.h"
#include "widget_taps.h"

#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "office_form.h"
#include "offline_store.h"
#include "printer.h"
#include "receipt_settings_screen.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class ReceiptSettingsFlow : public CafeDay
{
protected:
    template<typename W = QWidget>
    W *visible(QWidget *in, const char *name) const
    {
        for (W *w : in->findChildren<W *>(str(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    boost::json::object storedLayout()
    {
        return server.state().at("officeState").at("receipt").as_object();
    }

    QString logoFile()
    {
        const QString path = testRoot() + str("/venue-logo.png");
        QImage image(200, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int x = 20; x < 180; ++x)
            for (int y = 10; y < 50; ++y)
                image.setPixel(x, y, qRgb(0, 0, 0));
        image.save(path);
        return path;
    }
};

} // namespace

TEST_F(ReceiptSettingsFlow, ASavedLayoutReachesTheTillsNextReceipt)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("6666", "Sevara Tursunova"));
    ASSERT_NO_FATAL_FAILURE(openTile(str("Receipt")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReceiptSettingsScreen *>(top()); }, 3s));
    auto *screen = qobject_cast<ReceiptSettingsScreen *>(top());
    ASSERT_TRUE(waitUntil(
        [&] { return screen->state()->settings() && visible(screen, "receiptHeaderText"); }, 5s));
    settle();
    ASSERT_TRUE(screen->preview()->lines().join(u'\n').contains(str("Кассир: Демо")));

    // The cashier's line off: the sample follows at once.
    press(visible(screen, "receiptSwitch_showCashier"));
    settle();
    EXPECT_FALSE(screen->preview()->lines().join(u'\n').contains(str("Кассир")));

    // A new header text.
    auto *header = visible<QPlainTextEdit>(screen, "receiptHeaderText");
    ASSERT_NE(header, nullptr);
    header->setFocus();
    header->selectAll();
    QTest::keyClicks(header, str("Chilonzor 9, Toshkent"));

    // A logo from the file picker.
    plugins.filePicker->answers.push_back(logoFile());
    press(visible(screen, "receiptUploadLogo"));
    ASSERT_TRUE(waitUntil([&] { return screen->state()->logoUrl().has_value(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(); }, 5s));

    // Save: the stand-in holds the map, and the store's sync has run before Saved shows.
    press(screen->page()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return screen->state()->busy(); }, 3s));
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->busy(); }, 15s));
    const boost::json::object stored = storedLayout();
    EXPECT_EQ(stored.at("showCashier"), false);
    EXPECT_EQ(stored.at("headerText"), "Chilonzor 9, Toshkent");
    EXPECT_TRUE(stored.at("logoUrl").is_string());
    ASSERT_TRUE(stored.contains("logoRaster"));
    const ReceiptLayout layout = ReceiptLayout::fromJson(stored);
    EXPECT_EQ(layout.logoWidth, 200);
    EXPECT_TRUE(printableLogo(layout));
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    ASSERT_TRUE(menu.has_value());
    EXPECT_FALSE(menu->receiptSettings.showCashier) << "this till's feed has the new layout";
    EXPECT_EQ(menu->receiptSettings.headerText, str("Chilonzor 9, Toshkent"));
    // The preview now shows the saved header and the logo.
    EXPECT_TRUE(screen->preview()->lines().join(u'\n').contains(str("Chilonzor 9, Toshkent")));
    EXPECT_TRUE(screen->preview()->lines().first().endsWith(str("LOGO")));

    // Back home, then a sale at the till.
    OfficeFooterBar *bar = shownFooterBar(screen);
    ASSERT_NE(bar, nullptr);
    press(bar->backButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CabinetScreen *>(top()) != nullptr; }, 5s))
        << shownNow().toStdString();
    TillScreen *till = openTill();
    ASSERT_NE(till, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapProduct(till, "p-plov", "cat-food"));
    ASSERT_TRUE(payAtTill(till));
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() >= 1; }, 20s));
    const QStringList paper = printedDocuments(receipt).value(0);
    EXPECT_FALSE(linesHolding(paper, str("Chilonzor 9, Toshkent")).isEmpty())
        << paper.join(u'\n').toStdString();
    EXPECT_TRUE(linesHolding(paper, str("Кассир")).isEmpty()) << paper.join(u'\n').toStdString();
}
