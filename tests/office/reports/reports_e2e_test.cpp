// The reports screen through the real root view against the in-process stand-in: the manager's
// PIN, the office home's Reports tile, "7 days", the Sales figures as served, the print of the
// tab and the period's workbook saved and opened by an independent reader.

#include "office/reports_flow.h"

#include "day_keys.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/reports_l10n.h"
#include "kit_bar_button.h"
#include "office_periods.h"
#include "reports_screen.h"
#include "tovu_toast.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class ReportsFlow : public ReportsFlowBase
{
protected:
    // The query of the last report request.
    QUrlQuery lastReportQuery()
    {
        QUrlQuery query;
        for (const auto &r : server.http().requests())
            if (r.path == QLatin1String("/api/pos/loc-1/reports"))
                query = r.query;
        return query;
    }
};

TEST_F(ReportsFlow, SevenDaysPrintedAndSavedAsTheServersWorkbook)
{
    ASSERT_NO_FATAL_FAILURE(openReports());
    const ReportsL &t = reportsL(str("en"));

    // "7 days": the bounds as the stand-in received them
    OfficePeriodChipsBase *chips = screen()->periodChips();
    ASSERT_TRUE(chips);
    QTest::mouseClick(chips->chip(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [this] { return settled() && screen()->state()->period() == ReportPeriod::week; }, 20s));
    const QUrlQuery query = lastReportQuery();
    const QDateTime from = QDateTime::fromString(
        query.queryItemValue(str("from"), QUrl::FullyDecoded), Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(query.queryItemValue(str("to"), QUrl::FullyDecoded),
                                               Qt::ISODateWithMs);
    const QDateTime today = localMidnight(currentInstant());
    EXPECT_EQ(from, today.addDays(-6).toUTC());
    EXPECT_EQ(to, today.addDays(1).toUTC());
    EXPECT_EQ(query.queryItemValue(str("userId")), str("u-manager"));

    // The Sales figures as served
    ASSERT_TRUE(screen()->listView());
    const QList<ReportItem> &items = screen()->listView()->items();
    ASSERT_EQ(items.first().stats.size(), 6);
    EXPECT_EQ(items.first().stats.first().value, str("18 450 000 UZS"));
    EXPECT_EQ(items.first().stats.first().delta->text, str("▲ 12%"));
    bool employee = false;
    for (const ReportItem &item : items) {
        const ReportItem &i = item.made(); // a long list's rows make their texts when read
        employee
            = employee || (i.label == str("Madina Yusupova") && i.value == str("12 000 000 UZS"));
    }
    EXPECT_TRUE(employee);

    // Print: a PDF that holds the title and the rows
    screen()->printButton()->click();
    ASSERT_TRUE(
        waitUntil([this] { return plugins.printing->documents.size() == 1 && settled(); }, 20s));
    EXPECT_EQ(plugins.printing->jobNames.first(), t.reports + str(": ") + t.sales);
    QByteArray pdfBytes = plugins.printing->documents.first();
    QBuffer buffer(&pdfBytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    ASSERT_EQ(pdf.status(), QPdfDocument::Status::Ready);
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text();
    text.remove(QRegularExpression(str("\\s")));
    EXPECT_TRUE(text.contains(str("Reports:Sales"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(str("MadinaYusupova"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(str("18450000UZS")));

    // The workbook: exactly the bytes sent, in a file that an independent reader opens
    const std::optional<QDateTime> fromBound = from;
    const std::optional<QDateTime> toBound = to;
    const QByteArray sent
        = test::await(TovuApi(str("loc-1")).reportsXlsx(fromBound, toBound, str("u-manager")));
    ASSERT_TRUE(sent.startsWith("PK"));
    server.http().setFault(str("GET"),
                           str("/api/pos/loc-1/reports/export"),
                           standin::Fault{.status = 200, .body = sent, .times = 1});
    QTemporaryDir dir;
    const QString path = dir.filePath(str("saved.xlsx"));
    plugins.filePicker->answers.push_back(path);
    screen()->excelButton()->click();
    ASSERT_TRUE(waitUntil([this] { return toast() == reportsL(str("en")).fileSaved; }, 20s))
        << toast().toStdString();
    EXPECT_EQ(plugins.filePicker->titles.last(),
              str("tovu-reports-") + calendarDayKey(today.addDays(-6).date()) + str(".xlsx"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), sent);

    // Debian's interpreter, the one its openpyxl package is installed for.
    const QString python
        = QFile::exists(str("/usr/bin/python3")) ? str("/usr/bin/python3") : str("python3");
    QProcess reader;
    reader.start(python,
                 {str("-c"),
                  str("import sys, openpyxl\n"
                      "book = openpyxl.load_workbook(sys.argv[1])\n"
                      "print(book['Period']['B1'].value)\n"
                      "print(book['products']['B2'].value)\n"),
                  path});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QStringList cells = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n');
    ASSERT_GE(cells.size(), 2);
    EXPECT_EQ(QDateTime::fromString(cells.at(0).trimmed(), Qt::ISODateWithMs), from);
    EXPECT_EQ(cells.at(1).trimmed(), str("Плов"));
}

TEST_F(ReportsFlow, ARefusedExportToastsTheServersTextAndAnUnwritablePlaceOurs)
{
    ASSERT_NO_FATAL_FAILURE(openReports());
    server.http().setFault(str("GET"),
                           str("/api/pos/loc-1/reports/export"),
                           standin::Fault{.status = 403,
                                          .body = QByteArray(R"({"message":"Нет доступа"})"),
                                          .times = 1});
    screen()->excelButton()->click();
    ASSERT_TRUE(waitUntil([this] { return toast() == str("Нет доступа"); }, 20s))
        << toast().toStdString();
    ASSERT_TRUE(waitUntil([this] { return settled(); }, 20s));

    QTemporaryDir dir;
    plugins.filePicker->answers.push_back(dir.filePath(str("no/such/folder/out.xlsx")));
    screen()->excelButton()->click();
    ASSERT_TRUE(waitUntil([this] { return toast() == reportsL(str("en")).couldNotExport; }, 20s))
        << toast().toStdString();
    EXPECT_TRUE(screen()->state()->report()); // the report stays
}

} // namespace
