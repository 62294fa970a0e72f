// The toolkit's own dialogs over the program's dark pages: the file and print dialogs, opened over
// the main window as the plug-ins open them, are dark like the page they open from, with light
// text.

#include "theme.h"

#include "test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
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

INSTANTIATE_TEST_SUITE_P(Looks, DarkWidgets, ::testing::Bool(), [](const auto &info) {
    return info.param ? "office" : "till";
});

} // namespace
