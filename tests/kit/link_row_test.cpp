// The link row and the QR actions: the copy button puts exactly the link on the clipboard and says
// so, and the QR picture is saved under its name or printed, one action at a time, with a toast
// for what went wrong.

#include "link_row.h"

#include "i18n/device_links_l10n.h"
#include "kit_widgets.h"
#include "qr_view.h"
#include "test_support.h"
#include "tool_icons.h"
#include "tovu_toast.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Tests the copy button of a link row and the save and print actions for a QR picture, with fake
// plugins standing in for the file dialog and the printer. The fixture's host widget carries the
// layout and the toast host, so widgets and toasts all end up below it and can be found there. A
// test adds its widget, queues the answer of the save dialog where one is needed, awaits the
// action, then compares the file, the recorded print job and the toasts.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QString Link = str("http://127.0.0.1:8080/order/loc1");

class DeviceLinksTest : public ::testing::Test
{
protected:
    // The layout has to exist before add is called, which reaches it through host.layout(). The
    // toast host goes on the same widget, so toasts finds its messages among the host's children.
    void SetUp() override
    {
        auto *l = new QVBoxLayout(&host);
        l->setContentsMargins(0, 0, 0, 0);
        ToastHost::install(&host);
        host.resize(600, 300);
    }

    // The layout makes the widget a child of host, which then deletes it unless the test does so
    // earlier.
    void add(QWidget *w)
    {
        host.layout()->addWidget(w);
        host.show();
        QApplication::processEvents();
    }

    // Collects the messages of all toast widgets still below the host, including those left by an
    // earlier action. A test that loops has to remove them between passes.
    QStringList toasts() const
    {
        QStringList out;
        for (const ToastWidget *t : host.findChildren<ToastWidget *>())
            out << t->message();
        return out;
    }

    QrActions *actions(std::optional<QString> subtitle = str("Cafe Tovu"))
    {
        auto *a = new QrActions(Link, str("Scan to order"), subtitle, str("tovu-qr-loc1.png"));
        add(a);
        return a;
    }

    // Declared before host, so the fakes are destroyed after the widgets that may use them.
    FakePlugins plugins;
    QWidget host;
};

TEST_F(DeviceLinksTest, CopyPutsExactlyTheLinkOnTheClipboard)
{
    // Puts a known other text there first, so the test cannot pass on a link left over from
    // before.
    QApplication::clipboard()->setText(str("before"));
    auto *row = new LinkRow(icons::qrCode(), str("QR ordering"), str("Guests scan it"), Link);
    add(row);
    EXPECT_EQ(row->copyButton()->toolTip(), deviceLinksL(&host).copyLink);
    row->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), Link);
    EXPECT_EQ(toasts(), QStringList{deviceLinksL(&host).linkCopied});
}

TEST_F(DeviceLinksTest, SavingOffersTheFileNameAndTellsOnlyWhatHappened)
{
    const QString saved = testRoot() + str("/qr.png");
    struct Case
    {
        const char *what;
        std::optional<QString> answer; // the save dialog's path, none when cancelled
        QStringList toasts;
        bool written;
    };
    const DeviceLinksL &t = deviceLinksL(&host);
    for (const Case &c :
         {Case{"cancelled", std::nullopt, {}, false}, Case{"saved", saved, {t.qrSaved}, true}}) {
        // Removes the result of an earlier pass or run, so that the existence check speaks for
        // this pass alone.
        QFile::remove(saved);
        // Queues one answer for the save dialog; std::nullopt plays the user cancelling it. The
        // recorded titles are cleared next, so exactly one is expected per pass.
        plugins.filePicker->answers = {c.answer};
        plugins.filePicker->titles.clear();
        QrActions *a = actions();
        await(a->savePng());
        EXPECT_EQ(plugins.filePicker->titles, QStringList{str("tovu-qr-loc1.png")}) << c.what;
        // Cancelling is silent, while a written file is confirmed with one toast.
        EXPECT_EQ(toasts(), c.toasts) << c.what;
        EXPECT_EQ(QFile::exists(saved), c.written) << c.what;
        EXPECT_FALSE(a->busy()) << c.what;
        EXPECT_TRUE(a->saveButton()->isEnabled()) << c.what;
        EXPECT_TRUE(a->printButton()->isEnabled()) << c.what;
        delete a;
        // Leftover toasts would be counted in the next pass. findChildren returns a list of its
        // own, so deleting the widgets while walking it is fine.
        for (ToastWidget *w : host.findChildren<ToastWidget *>())
            delete w;
    }
}

TEST_F(DeviceLinksTest, APictureWithoutANameCarriesTheCaptionOnly)
{
    const QString path = testRoot() + str("/plain.png");
    struct Case
    {
        const char *what;
        std::optional<QString> subtitle;
        std::optional<QString> drawn;
    };
    // A name of two spaces has to give the same picture as no name at all, so both cases expect
    // std::nullopt to be drawn.
    for (const Case &c : {Case{"no name", std::nullopt, std::nullopt},
                          Case{"blank name", str("  "), std::nullopt},
                          Case{"named", str("Cafe Tovu"), str("Cafe Tovu")}}) {
        plugins.filePicker->answers = {path};
        QrActions *a = actions(c.subtitle);
        await(a->savePng());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
        // The expected picture is drawn by qrPng itself and compared byte for byte, so the test
        // checks which texts are passed on, not how the picture looks.
        const QByteArray want = await(qrPng(Link, str("Scan to order"), c.drawn));
        EXPECT_EQ(file.readAll(), want) << c.what;
        delete a;
    }
}

TEST_F(DeviceLinksTest, PrintingHandsOverOnePageUnderTheFileName)
{
    QrActions *a = actions();
    await(a->print());
    EXPECT_EQ(plugins.printing->jobNames, QStringList{str("tovu-qr-loc1.png")});
    // Has to stop the test if nothing was printed, because first on an empty list is not allowed.
    ASSERT_EQ(plugins.printing->documents.size(), 1);
    // PDF files begin with these characters, so this tells a real document from a bare image.
    EXPECT_TRUE(plugins.printing->documents.first().startsWith("%PDF"));
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(DeviceLinksTest, AFailingActionShowsItsTextAndFreesTheButtons)
{
    const DeviceLinksL &t = deviceLinksL(&host);
    // Too long for the largest QR version: nothing could be drawn.
    auto *a = new QrActions(QString(8000, u'x'), str("Scan"), std::nullopt, str("tovu-qr-x.png"));
    add(a);
    // An answer is ready, so the save cannot end as a cancelled one; the failure has to come from
    // drawing the code. The end of the test checks that this file was not created.
    plugins.filePicker->answers = {testRoot() + str("/never.png")};
    struct Case
    {
        const char *what;
        std::function<QCoro::Task<>()> run;
        QString toast;
    };
    // Both actions run on the same widget, so the print case also shows that the failed save left
    // it usable.
    for (const Case &c : {Case{"save", [a] { return a->savePng(); }, t.couldNotSaveFile},
                          Case{"print", [a] { return a->print(); }, t.couldNotOpenPrinting}}) {
        await(c.run());
        // Asks for the toast on show now, since the one from the first failure may still be among
        // the host's children.
        ToastWidget *shown = ToastHost::of(&host)->current();
        ASSERT_NE(shown, nullptr) << c.what;
        EXPECT_EQ(shown->message(), c.toast) << c.what;
        EXPECT_TRUE(a->saveButton()->isEnabled()) << c.what;
        EXPECT_TRUE(a->printButton()->isEnabled()) << c.what;
    }
    EXPECT_FALSE(QFile::exists(testRoot() + str("/never.png")));
    EXPECT_TRUE(plugins.printing->documents.isEmpty());
}

} // namespace
