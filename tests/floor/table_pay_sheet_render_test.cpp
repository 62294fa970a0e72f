// The pay sheet the tables screen opens, at the 1366 × 768 of a till's screen: with the service
// charge and tips of the whole bill, and plain for a guest's share, every key of the keypad's
// bottom row is shown whole, not cut off behind the sheet's scroll bar.

#include "till_dialogs.h"
#include "till_payment.h"

#include "till/till_payment_fixture.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;

namespace {

class TablePaySheet : public test::TillMoneyDialogTest
{
protected:
    void SetUp() override
    {
        TillMoneyDialogTest::SetUp();
        holdFeed(R"("serviceChargePercent":10,"capabilities":{"tipsEnabled":true})");
    }
    // The program's window at this height: the navigator inside the virtual keyboard's host.
    void window(int height)
    {
        screen = std::make_unique<test::ScreenHost>(
            test::ScreenHost::Options{.size = {1366, height}, .keyboardHost = true});
        navigator = screen->navigator();
        root = new QWidget;
        screen->show(root);
    }

    // The part of `widget` that shows: clipped by each scrolled viewport above it and the window.
    static QRect shownPart(QWidget *widget)
    {
        QRect shown(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
        for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
                QWidget *port = area->viewport();
                shown &= QRect(port->mapTo(port->window(), QPoint(0, 0)), port->size());
            }
        }
        return shown & widget->window()->rect();
    }
};

} // namespace

TEST_F(TablePaySheet, TheKeypadsBottomRowShowsWhole)
{
    struct Case
    {
        const char *name;
        int height;
        bool extras;
    };
    // 1366 × 768, and the same screen with less room left to the program.
    const Case cases[] = {
        {"the whole bill", 768, true},
        {"a guest's share", 768, false},
        {"the whole bill, short window", 640, true},
        {"a guest's share, short window", 640, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window(c.height);
        // The options are made in the call, as the till makes them: a copied local with an empty
        // aggregator is a read of uninitialised memory to g++ at -O1.
        Pending<std::optional<PaymentResult>> pending(
            takePayment(root, QStringLiteral("UZS"), 6000000, PaymentOptions{.extras = c.extras}));
        auto *panel = inModal<PaymentPanel>();
        ASSERT_NE(panel, nullptr);
        auto *pad = panel->keypad();
        ASSERT_NE(pad, nullptr);
        const QStringList keys = pad->keys();
        ASSERT_GE(keys.size(), 3);
        const QStringList bottom = keys.mid(keys.size() - 3);
        const auto whole = [&](const QString &key) {
            QAbstractButton *button = pad->keyButton(key);
            return button && button->isVisible() && shownPart(button).size() == button->size();
        };
        const auto scrolls = [&] {
            for (QAbstractScrollArea *area :
                 navigator->topModal()->findChildren<QAbstractScrollArea *>())
                if (area->verticalScrollBar()->isVisible())
                    return true;
            return false;
        };
        // The sheet settles its layout over a few turns of the event loop.
        test::waitUntil(
            [&] { return std::all_of(bottom.begin(), bottom.end(), whole) && !scrolls(); },
            std::chrono::seconds(5));
        for (const QString &key : bottom)
            EXPECT_TRUE(whole(key)) << "key " << key.toStdString() << " is cut off";
        EXPECT_FALSE(scrolls()) << "a scroll bar shows";
        EXPECT_GE(pad->keyHeight(), 44) << "keys stay large enough to tap";
        QTest::keyClick(panel, Qt::Key_Escape);
        ASSERT_TRUE(pending.wait());
    }
}
