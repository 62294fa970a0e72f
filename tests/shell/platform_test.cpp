/*
 * Exercises the Qt side of the shell's platform plugins on real widgets: the package version, the
 * set of plugins a window gets, sound and PDF work from the media module, and the file picker. The
 * dialog tests start a request without blocking on it, find the dialog among the visible top-level
 * widgets, operate it from code and only then wait for the result. Their files lie under the test
 * root or in temporary folders.
 */
#include "media_module.h"
#include "platform_qt.h"
#include "printers.h"
#include "report_export.h"
#include "test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tovu;

namespace {
QString prefsPath()
{
    return test::testRoot() + QStringLiteral("/config/preferences.db");
}

// Gives the first visible top-level widget of the wanted type, or null while there is none, so it
// can be polled by waitUntil until a dialog appears.
template<typename Dialog>
Dialog *shownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<Dialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The text of a PDF file as an independent reader takes it out, white space dropped.
QString pdfText(const QString &path)
{
    // Needs the `pdftotext` program on the path; `-` sends the text to standard output. If it is
    // missing or fails, the returned text says so and then shows up in the message of the failed
    // check.
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: ")
               + QString::fromUtf8(reader.readAllStandardError()) + QLatin1Char('>');
    // Where a reader puts spaces and line breaks depends on the layout, so they are dropped: "4
    // 275 000 UZS" is looked for as "4275000UZS".
    return QString::fromUtf8(reader.readAllStandardOutput())
        .remove(QRegularExpression(QStringLiteral("\\s")));
}
} // namespace

TEST(PackageInfo, GivesVersionPlusBuild)
{
    test::FakePackageInfo fake;
    EXPECT_EQ(fake.versionHeader(), QStringLiteral("1.2.3+45"));
    QtPackageInfo real;
    // The real version changes from build to build, so only the way the parts are joined is
    // compared, and that neither part is empty.
    EXPECT_EQ(real.versionHeader(), real.version() + QStringLiteral("+") + real.buildNumber());
    EXPECT_FALSE(real.version().isEmpty());
    EXPECT_FALSE(real.buildNumber().isEmpty());
}

TEST(PlatformPlugins, EveryWindowGetsAllNinePluginsInOrder)
{
    // Declared before the registry, so the window is destroyed after it: the plugins are given its
    // address.
    QWidget window;
    PlatformPlugins registry;
    registerPlatformPlugins(registry, &window, std::make_unique<QtMultiWindow>(), prefsPath());
    // The lists are compared in order, so a plugin registered in another place fails just as a
    // missing one does.
    EXPECT_EQ(registry.keys(),
              (QStringList{QStringLiteral("tovu.audio_player"),
                           QStringLiteral("tovu.multi_window"),
                           QStringLiteral("tovu.file_picker"),
                           QStringLiteral("tovu.package_info"),
                           QStringLiteral("tovu.printing"),
                           QStringLiteral("tovu.display_info"),
                           QStringLiteral("tovu.preference_store"),
                           QStringLiteral("tovu.url_opener"),
                           QStringLiteral("tovu.window_control")}));
    EXPECT_NE(registry.audio(), nullptr);
    EXPECT_NE(registry.multiWindow(), nullptr);
    EXPECT_NE(registry.filePicker(), nullptr);
    EXPECT_NE(registry.packageInfo(), nullptr);
    EXPECT_NE(registry.printing(), nullptr);
    EXPECT_NE(registry.displayInfo(), nullptr);
    EXPECT_NE(registry.preferences(), nullptr);
    EXPECT_NE(registry.urlOpener(), nullptr);
    EXPECT_NE(registry.windowControl(), nullptr);
    EXPECT_TRUE(registry.displayInfo()->primaryDisplay().has_value());

    registry.windowControl()->setTitle(QStringLiteral("Касса"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Касса"));
    registry.windowControl()->setBounds(QRect(10, 20, 300, 200));
    // Only the size is compared: a window system may put a window elsewhere than asked.
    EXPECT_EQ(registry.windowControl()->bounds().size(), QSize(300, 200));
}

TEST(MediaModule, SoundAndPdfPrintingLoadOnFirstUse)
{
    // The module is not loaded by the start; the first sound or print loads it.
    ASSERT_NE(mediaModule(), nullptr);
    EXPECT_NE(mediaModule()->createAudioPlayer, nullptr);
    EXPECT_NE(mediaModule()->createPrinting, nullptr);

    // Without an audio device a sound stays silent; a document that is not a PDF is not printed.
    QtAudioPlayer player;
    // There is nothing to assert about the sound; the two calls only have to return without a
    // device to play on.
    player.play(QStringLiteral(":/sounds/click.wav"), 0.5);
    player.stop();
    QWidget window;
    QtPrinting printing(&window);
    EXPECT_FALSE(test::await(printing.printPdf(QByteArray("not a document"), QStringLiteral("x"))));
}

TEST(MediaModule, APdfsFirstPageBecomesAPngAt150Dpi)
{
    // Two A6 pages: the first black, the second white.
    QByteArray pdf;
    {
        // The scope matters: at its end the painter, the writer and the buffer are destroyed in
        // that order, and only then is the document in `pdf` complete.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A6));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(), QSize(writer.width(), writer.height())), Qt::black);
        writer.newPage();
        painter.fillRect(QRect(QPoint(), QSize(writer.width(), writer.height())), Qt::white);
    }
    QWidget window;
    QtPrinting printing(&window);
    // Pages count from 0, so this asks for the black page.
    const std::optional<QByteArray> png = test::await(printing.pdfPageAsPng(pdf, 0, 150));
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG");
    ASSERT_FALSE(image.isNull());
    // A6 is 297.6 × 419.5 points: × 150 / 72.
    const QSizeF points = QPageSize(QPageSize::A6).size(QPageSize::Point);
    // For the width that is 297.6 × 150 / 72 = 620 pixels; the tolerance of 1.5 leaves room for
    // rounding to whole pixels.
    EXPECT_NEAR(image.width(), points.width() * 150 / 72, 1.5);
    EXPECT_NEAR(image.height(), points.height() * 150 / 72, 1.5);
    // The middle of the black page is near 0, while the white second page would give 255.
    EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() / 2)), 40) << "the first page";

    // What cannot be drawn gives an empty result, not an exception. The document has pages 0 and
    // 1, so page 2 is the first one past its end.
    const struct
    {
        const char *label;
        QByteArray pdf;
        int page;
    } bad[] = {
        {"no third page", pdf, 2},
        {"not a document", QByteArray("not a document"), 0},
    };
    for (const auto &c : bad)
        EXPECT_FALSE(test::await(printing.pdfPageAsPng(c.pdf, c.page, 150))) << c.label;
}

TEST(MediaModule, AReportPrintedToAFileIsTheDocumentWithItsText)
{
    auto line = std::make_shared<ReportLine>();
    line->name = QStringLiteral("Плов");
    line->value = QStringLiteral("4 275 000 UZS");
    const ReportBlocks blocks{std::make_shared<ReportHeading>(QStringLiteral("Товары")), line};
    const QByteArray pdf = buildReportPdf(blocks,
                                          QStringLiteral("Нет данных"),
                                          defaultReportPageLayout(),
                                          QStringLiteral("Период: Сегодня"),
                                          QStringLiteral("Отчёты: Продажи"));
    QWidget window;
    QtPrinting printing(&window);
    // Started without waiting: the request ends only after the dialog is answered, and it is this
    // test that answers it further down.
    test::Pending<bool> printed(printing.printPdf(pdf, QStringLiteral("Отчёты: Продажи")));
    QPrintDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = shownDialog<QPrintDialog>()); }));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    // "Print to file" as the dialog leaves it on the printer
    dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
    // The format and the file name have to be on the printer before done(), because accepting the
    // dialog lets the print request go on with them.
    dialog->printer()->setOutputFileName(path);
    dialog->done(QDialog::Accepted);
    ASSERT_TRUE(printed.wait());
    EXPECT_TRUE(printed.value.value_or(false));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), pdf); // not a picture of the pages
    const QString text = pdfText(path);
    // The two titles, the heading, both halves of the line and the page number, each without its
    // white space as pdfText() returns them.
    for (const char *expected :
         {"Отчёты:Продажи", "Период:Сегодня", "Товары", "Плов", "4275000UZS", "1/1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected)))
            << expected << " in " << text.toStdString();
}

TEST(FilePicker, SavingOpensInTheDocumentsFolderThenTheLastOneWithReadableTypes)
{
    const QString documents = test::testRoot() + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    // On Linux, QStandardPaths reads the documents folder from a file of this name in the
    // configuration folder. It is written and closed before the picker looks for a folder to open
    // in.
    QFile dirs(test::testRoot() + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    dirs.close();
    QWidget window;
    QtFilePicker picker(&window);
    const QString pdfType = fileTypeLabel(
        QStringLiteral("application/pdf"), QStringLiteral("pdf"), QStringLiteral("en"));
    EXPECT_EQ(pdfType, QStringLiteral("PDF document"));
    EXPECT_EQ(
        fileTypeLabel(
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
            QStringLiteral("xlsx"),
            QStringLiteral("ru")),
        QStringLiteral("Книга Excel"));

    QTemporaryDir elsewhere;
    // The folder each round must open in. Both rounds save into `elsewhere`, so the first opens in
    // the documents folder and the second where the first one saved.
    const QString folders[] = {documents, elsewhere.path()};
    for (const QString &expected : folders) {
        test::Pending<std::optional<QString>> chosen(
            picker.saveFile(QStringLiteral("r.pdf"),
                            QStringLiteral("r.pdf"),
                            {FileFilter{pdfType, {QStringLiteral("*.pdf")}}}));
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = shownDialog<QFileDialog>()); }));
        // Canonical paths, because a temporary folder may be reached through a symbolic link.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath());
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PDF document (*.pdf)")});
        // the next dialog opens where this file goes
        dialog->selectFile(elsewhere.filePath(QStringLiteral("r.pdf")));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
        ASSERT_TRUE(chosen.wait());
        // The outer optional is filled when the request has ended, the inner one when a file was
        // chosen, hence the double dereference below.
        ASSERT_TRUE(chosen.value && *chosen.value);
        EXPECT_EQ(QFileInfo(**chosen.value).absolutePath(), elsewhere.path());
    }
}
