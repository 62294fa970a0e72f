// The toolkit's own parts on the program's dark pages: the file and print dialogs, opened over the
// main window as the plug-ins open them, are dark like the page they open from, with light text;
// a scroll bar that no screen styles is the thin one with a grey handle, on dark and light grounds.

#include "theme.h"

#include "test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// The mean brightness (0 to 255) of a picture.
double brightness(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return image.isNull() ? 255 : sum / (double(image.width()) * image.height());
}

// The pixels brighter than `level`: what of the picture is light text or marks.
int lightPixels(const QImage &image, int level = 180)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) > level ? 1 : 0;
    return n;
}

void save(const QImage &image, const QString &name)
{
    image.save(test::artifactsDir() + QStringLiteral("/dark_") + name + QStringLiteral(".png"));
}

class DarkWidgets : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        window.resize(900, 640);
        auto *layout = new QVBoxLayout(&window);
        page = new QWidget;
        layout->addWidget(page);
        if (office())
            applyOfficeLook(page);
        else
            page->setPalette(currentTheme().palette);
        // The pages paint their own dark ground, as the till's and the office's screens do.
        page->setAutoFillBackground(true);
        page->setStyleSheet(page->styleSheet() + QStringLiteral("\nQWidget { background-color: ")
                            + page->palette().color(QPalette::Window).name()
                            + QStringLiteral("; }"));
        window.show();
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != &window && w->isVisible())
                w->close();
    }
    bool office() const { return GetParam(); }
    QString look() const { return office() ? QStringLiteral("office") : QStringLiteral("till"); }

    QWidget window;
    QWidget *page = nullptr;
};

TEST_P(DarkWidgets, TheFileAndPrintDialogsAreDark)
{
    QPrinter printer;
    auto *files = new QFileDialog(&window, QStringLiteral("Сохранить"));
    files->setOption(QFileDialog::DontUseNativeDialog);
    const std::pair<QDialog *, const char *> dialogs[]
        = {{files, "file_dialog"}, {new QPrintDialog(&printer, &window), "print_dialog"}};
    for (const auto &[dialog, name] : dialogs) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // As the file picker and the printing plug-ins open them.
        applyDialogLook(dialog);
        dialog->open();
        ASSERT_TRUE(test::waitUntil([d = dialog] { return d->isVisible(); })) << name;
        const QImage shot = dialog->grab().toImage();
        save(shot, look() + QLatin1Char('_') + QLatin1String(name));
        EXPECT_LT(brightness(shot), 110) << look().toStdString() << " " << name;
        EXPECT_GT(lightPixels(shot), 200) << name << ": its texts are readable";
        dialog->close();
    }
}

// The office's forms hold the program's combo boxes: the list drops below the box, dark with light
// names in rows a finger can hit, with no light frame or scroll arrows around it.
TEST(OfficeComboBox, ThePopUpIsDarkWithLightNamesInTallRows)
{
    QWidget page;
    applyOfficeLook(&page);
    page.resize(500, 600);
    auto *combo = new QComboBox(&page);
    const QStringList names{QStringLiteral("Без должности"),
                            QStringLiteral("Владелец"),
                            QStringLiteral("Управляющий"),
                            QStringLiteral("Кассир"),
                            QStringLiteral("Официант"),
                            QStringLiteral("Повар")};
    combo->addItems(names);
    combo->setGeometry(20, 20, 300, 52);
    page.show();
    combo->showPopup();
    QWidget *popup = combo->view()->window();
    ASSERT_TRUE(test::waitUntil([&] { return popup->isVisible(); }));
    const QImage shot = popup->grab().toImage();
    save(shot, QStringLiteral("office_combo_popup"));
    EXPECT_LT(brightness(shot), 110);
    EXPECT_GT(lightPixels(shot), 200) << "the names are readable";
    // Every row is shown, each tall enough to tap, below the box rather than over it.
    EXPECT_GE(popup->height(), int(names.size()) * 40);
    EXPECT_GE(popup->mapToGlobal(QPoint(0, 0)).y(),
              combo->mapToGlobal(QPoint(0, combo->height())).y() - 1);
    int lightRows = 0; // the frame's top and bottom rows are dark too (no light scroll arrows)
    for (int y : {1, shot.height() - 2}) {
        int light = 0;
        for (int x = 0; x < shot.width(); ++x)
            light += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
        lightRows += light > shot.width() / 2 ? 1 : 0;
    }
    EXPECT_EQ(lightRows, 0);
    combo->hidePopup();
}

TEST(ScrollBarLook, AnUnstyledBarIsThinWithAGreyHandleOnDarkAndLightGrounds)
{
    installScrollBarLook(*qApp);
    for (const QColor ground : {QColor(0x1C, 0x1C, 0x1E), QColor(0xEE, 0xEE, 0xEE)}) {
        // A scroll area on a page that sets only its palette, as the till's pages and the
        // pre-check's paper do: no style sheet anywhere above the bar.
        QWidget page;
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, ground);
        palette.setColor(QPalette::Base, ground);
        palette.setColor(QPalette::Button, ground);
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        page.resize(320, 300);
        auto *area = new QScrollArea(&page);
        auto *content = new QWidget;
        content->setMinimumSize(200, 3000);
        area->setWidget(content);
        area->resize(320, 300);
        page.show();
        QScrollBar *bar = area->verticalScrollBar();
        ASSERT_TRUE(test::waitUntil([&] { return bar->isVisible() && bar->maximum() > 0; }));
        EXPECT_LE(bar->width(), 10) << "the thin bar, not the toolkit's wide one";
        const QImage shot
            = page.grab(QRect(bar->mapTo(&page, QPoint(0, 0)), bar->size())).toImage();
        save(shot, QStringLiteral("scroll_bar_") + ground.name().mid(1));
        // The track shows the ground; the handle stands out from it in grey.
        int handle = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                handle += std::abs(qGray(shot.pixel(x, y)) - qGray(ground.rgb())) > 30 ? 1 : 0;
        EXPECT_GT(handle, 40) << "the handle is seen on " << ground.name().toStdString();
        EXPECT_NEAR(qGray(shot.pixel(shot.width() / 2, shot.height() - 2)), qGray(ground.rgb()), 12)
            << "the track is clear on " << ground.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, DarkWidgets, ::testing::Bool(), [](const auto &info) {
    return info.param ? "office" : "till";
});

} // namespace
