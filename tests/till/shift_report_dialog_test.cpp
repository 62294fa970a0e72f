// The shift report dialog: its print button follows the device's printer setting, prints the
// slip on demand and keeps the dialog open after a failure, showing the printer's message.

#include "fake_printer.h"
#include "format.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "printer.h"
#include "screen_host.h"
#include "shift_report.h"
#include "slip_view.h"
#include "test_support.h"
#include "tovu_toast.h"

#include <QApplication>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// The flag outlives the fixture: a dialog left open closes after the test has ended.
QCoro::Task<> run(QWidget *context, QStringList lines, std::shared_ptr<bool> closed)
{
    // QCoro keeps by-value parameters in the coroutine frame, so the lines and the flag stay alive
    // while this waits. A reference would dangle: one test passes a temporary list that is gone
    // once run() first suspends and returns.
    co_await showShiftReport(context, QStringLiteral("X report"), lines);
    *closed = true;
}

// Each test opens the dialog over an empty root widget through run() and then drives it from
// outside. The flag in closed turns true only when the await in run() resumes, which is how a test
// sees that the dialog has really ended.
class ShiftReportDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setFormattingLanguageSource([] { return QStringLiteral("en"); });
        screen = std::make_unique<test::ScreenHost>(test::ScreenHost::Options{.size = {1000, 700}});
        navigator = screen->navigator();
        root = new QWidget;
        new QVBoxLayout(root);
        screen->show(root);
    }
    void TearDown() override
    {
        // The screen goes first, while the English language source is still in place; the source
        // is set through a free function and would otherwise outlast the fixture.
        screen.reset();
        setFormattingLanguageSource({});
    }
    // Opens the dialog and waits for its print button.
    KitButton *open()
    {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle, so the dialog stays up while the test goes on.
        run(root, Lines, closed);
        KitButton *button = nullptr;
        // The button is looked up afresh on each round because the modal layer may not exist yet.
        // After a time-out it is still null, which the callers assert on.
        test::waitUntil([&] {
            QWidget *layer = navigator->topModal();
            button = layer ? layer->findChild<KitButton *>(QStringLiteral("shiftReportPrint"))
                           : nullptr;
            return button != nullptr;
        });
        return button;
    }
    QString toast() const
    {
        // No host, no current toast and an empty message all give an empty string, so a test can
        // wait for the text to become non-empty.
        ToastHost *host = ToastHost::of(root);
        return host && host->current() ? host->current()->message() : QString();
    }

    const QStringList Lines{QStringLiteral("X-REPORT"), QStringLiteral("Revenue: 100")};
    test::FakePlugins plugins;
    std::unique_ptr<test::ScreenHost> screen;
    Navigator *navigator = nullptr;
    QWidget *root = nullptr;
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};

} // namespace

TEST_F(ShiftReportDialog, WithoutAPrinterTheButtonSaysSoAndStillTriesToPrint)
{
    KitButton *print = open();
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->label(), QStringLiteral("Printer not set up"));
    print->click();
    ASSERT_TRUE(test::waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), ReceiptPrinter::notConfiguredMessage());
    EXPECT_NE(navigator->topModal(), nullptr); // the dialog stays open
    EXPECT_FALSE(*closed);
}

TEST_F(ShiftReportDialog, WithAPrinterEachPressPrintsTheSlipAgain)
{
    test::FakeTcpPrinter printer;
    // Host and port are both stored before open(), so the dialog finds a configured printer from
    // the start.
    plugins.preferences->setString(QStringLiteral("tovu.printer.host"),
                                   QStringLiteral("127.0.0.1"));
    plugins.preferences->setInt(QStringLiteral("tovu.printer.port"), printer.listen());
    KitButton *print = open();
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->label(), QStringLiteral("Print"));
    print->click();
    // Waiting for the first document keeps the second press from landing while the first print is
    // still under way.
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }));
    print->click();
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 2; }));
    EXPECT_EQ(printer.documents().last(), ReceiptPrinter::encode(Lines));
    EXPECT_TRUE(toast().isEmpty());
    closeModal(print);
    EXPECT_TRUE(test::waitUntil([&] { return *closed; }));
}

TEST_F(ShiftReportDialog, TheSlipFitsTheDialogSoTheFiguresOnTheRightShow)
{
    // A full-width pair as the report prints it: the label on the left, the figure at column 48.
    const QString pair = QStringLiteral("Revenue:") + QString(33, u' ') + QStringLiteral("100 000");
    // 8 characters of label, 33 spaces and 7 characters of figure make 48.
    ASSERT_EQ(pair.size(), 48);
    for (const QSize window : {QSize(1366, 768), QSize(420, 700)}) {
        screen->window()->resize(window);
        QApplication::processEvents();
        run(root, {QStringLiteral("X-REPORT"), pair}, closed);
        SlipView *slip = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            QWidget *layer = navigator->topModal();
            slip = layer ? layer->findChild<SlipView *>() : nullptr;
            return slip && slip->isVisible();
        }));
        // Visible does not yet mean laid out; another round of events lets the geometry settle
        // before it is measured.
        QApplication::processEvents();
        QWidget *layer = navigator->topModal();
        // Only the horizontal extent matters, hence a height of one pixel. The width is that of
        // the content, so a slip cut off by a narrower widget is still noticed.
        const QRect shown(slip->mapTo(layer, QPoint(0, 0)), QSize(slip->contentWidth(), 1));
        QRect cardRect = layer->rect();
        // Climbs from the slip to the ancestor that is a direct child of the layer and takes its
        // geometry as the card; until one is found, the whole layer stands in.
        for (QWidget *w = slip; w && w != layer; w = w->parentWidget())
            if (w->parentWidget() == layer)
                cardRect = w->geometry();
        EXPECT_TRUE(cardRect.contains(shown))
            << window.width() << ": slip " << shown.x() << "+" << shown.width() << " in card "
            << cardRect.x() << "+" << cardRect.width();
        requestModalBack(slip);
        // The layer must be gone before the next size, or topModal() would hand back this dialog
        // again.
        ASSERT_TRUE(test::waitUntil([&] { return navigator->topModal() == nullptr; }));
    }
}
