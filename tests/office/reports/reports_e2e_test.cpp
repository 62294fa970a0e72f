// The reports screen through the real root view against the in-process stand-in: the manager's
// PIN, the office home's Reports tile, "7 days", the Sales figures as served, the print of the
// tab and the period's workbook saved and opened by an independent reader.

#include "office/pdf_text.h"
#include "office/reports_flow.h"

#include "day_keys.h"
#include "i18n/cabinet_l10n.h"
#include "i18n/reports_l10n.h"
#include "kit_bar_button.h"
#include "office_periods.h"
#include "reports_screen.h"
#include "tovu_toast.h"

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
    const QString text = pdfText(plugins.printing->documents.first());
    EXPECT_TRUE(text.contains(str("Reports:Sales"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(str("MadinaYusupova"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(str("18450000UZS")));

    // The workbook: exactly the bytes sent, in a file that an independent reader opens
    const std::optional<QDateTime> fromBound = from;
    const std::optional<QDateTime> toBound = to;
    const QByteArray sent = test::await(
        TovuApi(str("loc-1")).reportsXlsx(fromBound, toBound, str("u-manager"), str("en")));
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
    // asked in the screen's language, listed by name in the save dialog
    QString askedLanguage;
    for (const auto &r : server.http().requests())
        if (r.path == QLatin1String("/api/pos/loc-1/reports/export"))
            askedLanguage = r.query.queryItemValue(str("locale"));
    EXPECT_EQ(askedLanguage, str("en"));
    EXPECT_EQ(plugins.filePicker->filters.last().first().label, str("Excel workbook"));
    QProcess reader;
    // Each cell as its type and value, so that a figure written as text shows.
    reader.start(python,
                 {str("-c"),
                  str("import sys, openpyxl\n"
                      "book = openpyxl.load_workbook(sys.argv[1])\n"
                      "print(book.sheetnames)\n"
                      "def cell(s, c):\n"
                      "    v = book[s][c].value\n"
                      "    if isinstance(v, (int, float)):\n"
                      "        return 'num:' + str(float(v))\n"
                      "    return type(v).__name__ + ':' + str(v)\n"
                      "for s, c in [('Period', 'A1'), ('Period', 'B1'), ('Sales', 'A1'), "
                      "('Sales', 'B1'), ('Sales', 'B2'), ('Products', 'A1'), ('Products', 'B1'), "
                      "('Products', 'C1'), ('Products', 'A2'), ('Products', 'B2'), "
                      "('Products', 'C2')]:\n"
                      "    print(cell(s, c))\n"),
                  path});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QStringList cells
        = QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split(u'\n');
    ASSERT_EQ(cells.size(), 12) << cells.join(u'|').toStdString();
    EXPECT_EQ(cells.at(0).trimmed(),
              str("['Period', 'Sales', 'Products', 'Shifts', 'Cash collection', 'Timesheet']"));
    EXPECT_EQ(cells.at(1), str("str:From"));
    EXPECT_EQ(QDateTime::fromString(cells.at(2).mid(4), Qt::ISODateWithMs), from);
    EXPECT_EQ(cells.at(3), str("str:Revenue"));
    // money in major units, counts as numbers: the seeded week of the sample venue
    EXPECT_EQ(cells.at(4), str("num:18450000.0"));
    EXPECT_EQ(cells.at(5), str("num:5.0"));
    EXPECT_EQ(cells.at(6), str("str:Product"));
    EXPECT_EQ(cells.at(7), str("str:Quantity"));
    EXPECT_EQ(cells.at(8), str("str:Revenue"));
    EXPECT_EQ(cells.at(9), str("str:Плов"));
    EXPECT_EQ(cells.at(10), str("num:260.0"));
    EXPECT_EQ(cells.at(11), str("num:11700000.0"));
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
