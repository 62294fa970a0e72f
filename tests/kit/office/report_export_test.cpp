// The printed report: its text (Cyrillic figures, signs for the arrows), pages and numbering, the
// page as an image, the fonts read once, and the file saved where the user chose.

#include "report_export.h"

#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace tovu;

namespace {

// Returns the line itself and not a general block, so that a caller can still set its colour or
// weight before adding it.
std::shared_ptr<ReportLine> line(QString name,
                                 QString value,
                                 std::optional<QString> detail = {},
                                 std::optional<QString> value2 = {},
                                 int level = 0)
{
    auto l = std::make_shared<ReportLine>();
    l->name = std::move(name);
    l->value = std::move(value);
    l->detail = std::move(detail);
    l->value2 = std::move(value2);
    l->level = level;
    return l;
}

// Opens a document from bytes; keeps the buffer alive as long as the document.
struct Opened
{
    // The order of these members matters. The buffer points at bytes and the document reads from
    // the buffer; members are destroyed in reverse, so the document goes first and never outlives
    // what it reads.
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument doc;
    explicit Opened(QByteArray b)
        : bytes(std::move(b))
        , buffer(&bytes)
    {
        // The buffer has to be open before the document loads from it. load() returns nothing
        // here, so a failure shows only in the document's status or page count.
        buffer.open(QIODevice::ReadOnly);
        doc.load(&buffer);
    }
    QString text(int page) { return doc.getAllText(page).text(); }
    // Whether a page shows a text; white space is ignored, since how the extractor splits runs
    // into lines varies.
    bool has(int page, QString expected)
    {
        static const QRegularExpression space(QStringLiteral("\\s"));
        // The expected text is taken by value because remove() edits it in place. "1 / 1" is thus
        // looked up as "1/1".
        return text(page).remove(space).contains(expected.remove(space));
    }
};

// One report with a heading, figures, a note and two lines. The figures hold both arrows and the
// last line an Uzbek letter, so the printed substitutions can be checked in a whole document.
ReportBlocks sampleBlocks()
{
    ReportBlocks blocks;
    blocks.push_back(std::make_shared<ReportHeading>(QStringLiteral("Продажи за неделю")));
    blocks.push_back(std::make_shared<ReportStats>(QList<std::pair<QString, QString>>{
        {QStringLiteral("Выручка"), QStringLiteral("1 250 000 сум")},
        {QStringLiteral("Чеков"), QStringLiteral("312")},
        {QStringLiteral("Средний чек"), QStringLiteral("4 006 сум")},
        {QStringLiteral("Изменение"), QStringLiteral("▲ 12%")},
        {QStringLiteral("Возвраты"), QStringLiteral("▼ 5%")}}));
    blocks.push_back(std::make_shared<ReportNote>(QStringLiteral("Данные сервера на 07.03.2025")));
    blocks.push_back(line(QStringLiteral("Плов"),
                          QStringLiteral("420 000"),
                          QStringLiteral("84 порции"),
                          QStringLiteral("34%")));
    // QString() passes a detail and a second value that are present but empty, unlike the left-out
    // arguments elsewhere, which stay unset. The 1 sets the line's level.
    auto colored = line(
        QStringLiteral("Oʻrik sharbati"), QStringLiteral("−12 000"), QString(), QString(), 1);
    // Read as ARGB this is a red at about half opacity, since 0x80 is 128 of 255.
    colored->color = 0x80FF453A;
    colored->bold = true;
    blocks.push_back(colored);
    return blocks;
}

} // namespace

TEST(ReportExport, PrintedTextSubstitutions)
{
    // An arrow takes the space after it along, so "▲ 12%" becomes "+12%", while the space between
    // two figures stays. The down arrow becomes the true minus sign U+2212, not a hyphen. Text
    // without such signs passes unchanged.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("▲ 12%"), QStringLiteral("+12%")},
        {QStringLiteral("▼ 5%"), QStringLiteral("\u22125%")},
        {QStringLiteral("▲3 ▼4"), QStringLiteral("+3 \u22124")},
        {QStringLiteral("Oʻzbekiston"), QStringLiteral("O\u2018zbekiston")},
        {QStringLiteral("Выручка 1 250 000"), QStringLiteral("Выручка 1 250 000")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(printedText(in), out) << in.toStdString();
}

TEST(ReportExport, EmptyReportIsOnePageWithHeaderEmptyTextAndFooter)
{
    // With no blocks the second argument, the empty text, is printed, and the page still gets its
    // title and number.
    Opened pdf(buildReportPdf({},
                              QStringLiteral("Нет данных за период"),
                              defaultReportPageLayout(),
                              QStringLiteral("01.03.2025 – 07.03.2025"),
                              QStringLiteral("Отчёт")));
    ASSERT_EQ(pdf.doc.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(pdf.doc.pageCount(), 1);
    const QString text = pdf.text(0);
    EXPECT_TRUE(pdf.has(0, QStringLiteral("Отчёт"))) << text.toStdString();
    EXPECT_TRUE(pdf.has(0, QStringLiteral("Нет данных за период")));
    EXPECT_TRUE(pdf.has(0, QStringLiteral("1 / 1")));
    // A4 is 210 mm wide, and 210 / 25.4 * 72 is 595.28 points.
    EXPECT_NEAR(pdf.doc.pagePointSize(0).width(), 595.28, 1);
}

TEST(ReportExport, SampleReportHoldsCyrillicFiguresAndRasterises)
{
    Opened pdf(buildReportPdf(sampleBlocks(),
                              QStringLiteral("Пусто"),
                              defaultReportPageLayout(),
                              QStringLiteral("Неделя"),
                              QStringLiteral("Сводка продаж")));
    ASSERT_EQ(pdf.doc.pageCount(), 1);
    const QString text = pdf.text(0);
    // The expected strings are the printed forms: the sample's "▲ 12%" has to be found as "+12%".
    for (const QString &expected : {QStringLiteral("Сводка продаж"),
                                    QStringLiteral("1 250 000 сум"),
                                    QStringLiteral("Плов"),
                                    QStringLiteral("84 порции"),
                                    QStringLiteral("+12%"),
                                    QStringLiteral("\u22125%"),
                                    QStringLiteral("O\u2018rik sharbati")})
        EXPECT_TRUE(pdf.has(0, expected)) << expected.toStdString() << " in " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("▲")));
    // The empty text must not appear once the report has blocks.
    EXPECT_FALSE(text.contains(QStringLiteral("Пусто")));

    // About two pixels per point of an A4 page, which is 595 by 842 points.
    const QImage page = pdf.doc.render(0, QSize(1190, 1684));
    ASSERT_FALSE(page.isNull());
    // Something dark was drawn on the white page.
    int dark = 0;
    // Every fourth pixel in both directions is read, about 125,000 samples, and each one darker
    // than mid grey adds 1. The limit of 50 shows that something was drawn, not what.
    for (int y = 0; y < page.height(); y += 4)
        for (int x = 0; x < page.width(); x += 4)
            dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 50);
    QDir().mkpath(test::artifactsDir());
    page.save(test::artifactsDir() + QStringLiteral("/report_page.png"));
}

TEST(ReportExport, LongReportRepeatsHeaderAndNumbersPages)
{
    ReportBlocks blocks;
    // Enough lines to overflow one page. The exact page count is left to the layout, and the
    // checks below take it from the document.
    for (int i = 0; i < 120; ++i)
        blocks.push_back(line(QStringLiteral("Позиция %1").arg(i), QString::number(i * 1000)));
    Opened pdf(buildReportPdf(blocks,
                              QString(),
                              defaultReportPageLayout(),
                              QStringLiteral("Март"),
                              QStringLiteral("Длинный отчёт")));
    const int pages = pdf.doc.pageCount();
    ASSERT_GE(pages, 2);
    // Pages are counted from 0 but numbered from 1, so the first of three reads "1 / 3".
    for (int i = 0; i < pages; ++i) {
        EXPECT_TRUE(pdf.has(i, QStringLiteral("Длинный отчёт"))) << i;
        EXPECT_TRUE(pdf.has(i, QStringLiteral("%1 / %2").arg(i + 1).arg(pages))) << i;
    }
    // The last line added has to reach the last page, so no tail of the report is lost at a page
    // break.
    EXPECT_TRUE(pdf.has(pages - 1, QStringLiteral("Позиция 119")));
}

TEST(ReportExport, FontsReadOnceAndPrintGoesToThePlugin)
{
    // The fake plugins come first, so that the print below is recorded by them.
    test::FakePlugins plugins;
    // The result is dropped: this build is here to make sure that the fonts have been loaded
    // before the count is read.
    buildReportPdf(
        {}, QStringLiteral("x"), defaultReportPageLayout(), QString(), QStringLiteral("a"));
    const int loads = reportFontLoads();
    // The count must be 1 whether this test runs alone or after others in the same process that
    // built reports too.
    EXPECT_EQ(loads, 1);
    test::await(printReport(sampleBlocks(),
                            QStringLiteral("Пусто"),
                            QStringLiteral("Неделя"),
                            QStringLiteral("Сводка")));
    EXPECT_EQ(reportFontLoads(), loads);
    // Asserted before first(), which needs a non-empty list. A PDF starts with the "%PDF" mark,
    // and the job takes the report's title as its name.
    ASSERT_EQ(plugins.printing->documents.size(), 1);
    EXPECT_TRUE(plugins.printing->documents.first().startsWith("%PDF"));
    EXPECT_EQ(plugins.printing->jobNames, QStringList{QStringLiteral("Сводка")});
}

TEST(ReportExport, SaveFileCancelledWritesNothing)
{
    test::FakePlugins plugins;
    // An empty answer stands for a user who closes the dialog. The save then gives false and does
    // not throw.
    plugins.filePicker->answers.push_back(std::nullopt);
    EXPECT_FALSE(test::await(saveOrShareFile(
        "abc", QStringLiteral("report.xlsx"), QStringLiteral("application/vnd.ms-excel"))));
    EXPECT_TRUE(QDir(test::testRoot()).entryList(QStringList{QStringLiteral("*.xlsx")}).isEmpty());
}

TEST(ReportExport, SaveFileAlwaysReplacesEvenASameSizedFile)
{
    test::FakePlugins plugins;
    const QString path = test::testRoot() + QStringLiteral("/report.xlsx");
    {
        // The inner scope closes the file, and so writes out its bytes, before the save replaces
        // it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("OLD-BYTES");
    }
    const QString urlForm = QUrl::fromLocalFile(path).toString();
    // The picker may answer with a plain path or a file URL, and both must reach the same file.
    // The old and the two new contents are 9 bytes each, so a replacement skipped because the size
    // matches would show up when the file is read back.
    for (const QString &answer : {path, urlForm}) {
        plugins.filePicker->answers.push_back(answer);
        const QByteArray fresh = answer == path ? "NEW-BYTES" : "URL-BYTES";
        EXPECT_TRUE(test::await(saveOrShareFile(
            fresh, QStringLiteral("report.xlsx"), QStringLiteral("application/octet-stream"))));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), fresh);
    }
}

TEST(ReportExport, SaveFileFailureIsThrownNotReportedAsSaved)
{
    test::FakePlugins plugins;
    // The folder in this path is not created, so the file cannot be opened for writing.
    plugins.filePicker->answers.push_back(test::testRoot() + QStringLiteral("/missing/dir/r.xlsx"));
    // A failed write has to throw, because false already means that the user cancelled.
    EXPECT_THROW(test::await(saveOrShareFile("abc", QStringLiteral("r.xlsx"), QString())),
                 std::exception);
}
