// Stand-in office routes of the reports screen: the report of a period, its workbook and the
// acceptance of shifts and the closing of business days, which the next report shows.
//
// The state key `legacyReports` (true) answers as an older server does: without `extended` and
// `cashBook`.

#include "office_internal.h"

#include "i18n.h"
#include "i18n/file_export_l10n.h"
#include "i18n/reports_l10n.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <xlsxwriter.h>

namespace tovu::standin::office_internal {
namespace {

// Both bounds or neither, each a readable instant.
std::pair<QString, QString> periodOf(const HttpRequest &r)
{
    // Returns the two texts as they came. Two empty ones stand for no limit, which the workbook
    // writes as all time.
    const QString from = formQueryText(r, "from");
    const QString to = formQueryText(r, "to");
    if (from.isEmpty() != to.isEmpty())
        refuseWithMessage(400, "Укажите начало и конец периода");
    // After the check above both bounds are filled or both are empty, so testing `from` is enough
    // to know that `to` has a value as well.
    if (!from.isEmpty()
        && (!QDateTime::fromString(from, Qt::ISODateWithMs).isValid()
            || !QDateTime::fromString(to, Qt::ISODateWithMs).isValid()))
        refuseWithMessage(400, "Неверный период");
    return {from, to};
}

// The canned report with what this run accepted and closed.
object reportNow(Office &o)
{
    // Works on a copy, so the acceptances and closed days laid over it never reach the canned
    // data, and each call starts again from the sample.
    object report = o.data.at("reports").as_object();
    const object &state = o.state();
    array closed = json::arrayOrEmpty(report, "closedDays");
    // The search runs over the growing list, so a day appears once even if it was closed twice or
    // is already among the sample's closed days.
    for (const auto &day : json::arrayOrEmpty(state, "closedDays"))
        if (std::find(closed.begin(), closed.end(), day) == closed.end())
            closed.push_back(day);
    report["closedDays"] = closed;
    if (auto *shifts = report.if_contains("shifts"); shifts && shifts->is_array())
        for (auto &s : shifts->as_array()) {
            object &shift = s.as_object();
            // Matches by shift id and copies the three members that the shift-acceptance route
            // stores. They are read with `at`, which throws on a missing key, so each stored
            // acceptance must hold all of them.
            for (const auto &a : json::arrayOrEmpty(state, "acceptedShifts")) {
                const object &accepted = a.as_object();
                if (accepted.at("shiftId") != shift.at("id"))
                    continue;
                shift["acceptedAt"] = accepted.at("acceptedAt");
                shift["acceptedBy"] = accepted.at("acceptedBy");
                shift["recountedCash"] = accepted.at("recountedCash");
            }
        }
    // Comes last and removes whole sections; without the state key the report keeps them.
    if (json::boolOr(state, "legacyReports", false)) {
        report.erase("extended");
        report.erase("cashBook");
    }
    return report;
}

// A string is written without JSON quotes and null as an empty text; other values go through their
// JSON text form.
QString cellText(const value &v)
{
    if (v.is_string())
        return json::qstr(v.as_string());
    return v.is_null() ? QString() : json::toText(v);
}

// How a member of a report record is written: as text, as a plain number, or as money, which the
// report holds in minor units and the workbook shows in major units.
enum class CellKind { text, number, money };

// One column of a sheet: the record member it reads, its header already in the chosen language,
// and how the value is written.
struct Column
{
    const char *key;
    QString header;
    CellKind kind;
};

// A floating-point constant, so dividing by it keeps the fraction: 12345 minor units become
// 123.45.
constexpr double MinorPerMajor = 100;
// Spreadsheet names may not hold these characters and are at most 31 long.
QString sheetName(QString name)
{
    // Each forbidden character becomes one space, so "a/b" turns into "a b" and the length stays
    // the same until the cut.
    for (const QChar c : {u':', u'\\', u'/', u'?', u'*', u'[', u']'})
        name.replace(c, u' ');
    return name.left(31);
}

// A missing or null member leaves its cell empty instead of writing 0. A number or money column
// whose value is not a JSON number falls through to text, so the value still shows.
void writeCell(lxw_worksheet *sheet,
               lxw_row_t row,
               lxw_col_t col,
               const value *cell,
               CellKind kind,
               lxw_format *moneyFormat)
{
    if (!cell || cell->is_null())
        return;
    if (kind != CellKind::text && cell->is_number()) {
        // Converts integers as well as floating-point values, since JSON amounts may be stored as
        // either.
        const double n = cell->to_number<double>();
        if (kind == CellKind::money)
            worksheet_write_number(sheet, row, col, n / MinorPerMajor, moneyFormat);
        else
            worksheet_write_number(sheet, row, col, n, nullptr);
        return;
    }
    worksheet_write_string(sheet, row, col, cellText(*cell).toUtf8().constData(), nullptr);
}

// A real workbook, written by libxlsxwriter into a temporary file and read back.
QByteArray writeWorkbook(const std::function<void(lxw_workbook *)> &fill)
{
    // The folder and the workbook in it are removed when this object goes out of scope. It is
    // declared before `file`, so the file is closed first.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("stand-in workbook: no temporary folder");
    // Kept in a variable because the library takes a plain pointer, which must stay valid while it
    // is being used.
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("report.xlsx")).toUtf8();
    lxw_workbook *book = workbook_new(path.constData());
    if (!book)
        throw std::runtime_error("stand-in workbook could not be started");
    // Sheets and formats belong to the open book, so `fill` has to do all its work here and keep
    // none of their pointers: closing the book writes the file and frees them.
    fill(book);
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("stand-in workbook could not be written");
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("stand-in workbook could not be read back");
    // The whole content is read into memory before the temporary folder disappears.
    return file.readAll();
}

// A workbook of the report: a sheet per section, the period's bounds on the first; sheet names
// and headers in the language asked for.
QByteArray workbookOf(const object &report,
                      const QString &from,
                      const QString &to,
                      const QString &language)
{
    // A language that is not supported falls back to Russian, for the sheet names and the headers
    // alike.
    const QString code = isSupportedLanguage(language) ? language : QStringLiteral("ru");
    const ReportsL &r = reportsL(code);
    const FileExportL &t = fileExportL(code);

    // Capturing by reference works because writeWorkbook calls the function before it returns,
    // while the report and the wording are still alive.
    return writeWorkbook([&](lxw_workbook *book) {
        // A format belongs to one book, so both are created anew for each workbook. The money
        // format groups thousands and shows two decimals: 1234.5 appears as 1,234.50.
        lxw_format *money = workbook_add_format(book);
        format_set_num_format(money, "#,##0.00");
        lxw_format *bold = workbook_add_format(book);
        format_set_bold(bold);
        const auto addSheet = [book](const QString &name) {
            return workbook_add_worksheet(book, sheetName(name).toUtf8().constData());
        };
        const auto writeText = [](lxw_worksheet *sheet,
                                  lxw_row_t row,
                                  lxw_col_t col,
                                  const QString &text,
                                  lxw_format *format = nullptr) {
            worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format);
        };

        // Sheets appear in the order they are added, which puts the period first. Its bounds are
        // written as the text received, not as spreadsheet dates.
        lxw_worksheet *period = addSheet(r.period);
        writeText(period, 0, 0, t.periodFrom, bold);
        writeText(period, 0, 1, from.isEmpty() ? r.allTime : from);
        writeText(period, 1, 0, t.periodTo, bold);
        writeText(period, 1, 1, to.isEmpty() ? r.allTime : to);
        worksheet_set_column(period, 0, 1, 26, nullptr);

        // Null when the report has no sales or they are not an object. The sheet is added all the
        // same, so the workbook's set of sheets does not depend on the data.
        const object *sales
            = report.if_contains("sales") ? report.at("sales").if_object() : nullptr;
        lxw_worksheet *salesSheet = addSheet(r.sales);
        worksheet_set_column(salesSheet, 0, 1, 20, nullptr);
        if (sales) {
            const Column figures[] = {{"revenue", r.revenue, CellKind::money},
                                      {"orderCount", r.checks, CellKind::number},
                                      {"averageCheck", r.averageCheck, CellKind::money}};
            lxw_row_t row = 0;
            // The label and its figure share a row, and the row moves on even when the figure is
            // missing, so a gap does not shift the figures below it.
            for (const Column &c : figures) {
                writeText(salesSheet, row, 0, c.header, bold);
                writeCell(salesSheet, row++, 1, sales->if_contains(c.key), c.kind, money);
            }
        }

        // A sheet of each list of records, one column per known member.
        const std::pair<const char *, std::vector<Column>> sections[] = {
            {"products",
             {{"name", t.productName, CellKind::text},
              {"quantity", t.quantity, CellKind::number},
              {"revenue", r.revenue, CellKind::money},
              {"cost", t.cost, CellKind::money},
              {"margin", t.margin, CellKind::money},
              {"marginPercent", t.marginPercent, CellKind::number},
              {"classLabel", t.abcClass, CellKind::text}}},
            {"shifts",
             {{"openedAt", t.openedAt, CellKind::text},
              {"closedAt", t.closedAt, CellKind::text},
              {"openedBy", t.openedBy, CellKind::text},
              {"orders", t.orders, CellKind::number},
              {"expectedCash", t.expectedCash, CellKind::money},
              {"closingCash", t.closingCash, CellKind::money}}},
            {"cashCollection",
             {{"locationName", r.location, CellKind::text},
              {"cashInDrawer", t.cashInDrawer, CellKind::money},
              {"openedAt", t.openedAt, CellKind::text},
              {"cashierName", t.cashier, CellKind::text}}},
            {"timesheet",
             {{"userName", t.employee, CellKind::text},
              {"clockedInAt", t.clockedIn, CellKind::text},
              {"clockedOutAt", t.clockedOut, CellKind::text}}},
        };
        // Paired with `sections` by position: a section added, removed or moved there needs the
        // same change here, or sheets get the wrong title or the index runs past the end.
        const QString titles[] = {r.products, r.shifts, r.cashCollection, r.timesheet};
        for (std::size_t s = 0; s < std::size(sections); ++s) {
            const auto &[section, columns] = sections[s];
            lxw_worksheet *sheet = addSheet(titles[s]);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                writeText(sheet, 0, lxw_col_t(c), columns[c].header, bold);
                worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 18, nullptr);
            }
            // Row 0 holds the headers. The counter advances for object records alone, so a skipped
            // entry leaves no blank row.
            lxw_row_t row = 1;
            // A section that is absent from the report gives a sheet with headers and no records.
            for (const auto &record : json::arrayOrEmpty(report, section)) {
                if (!record.is_object())
                    continue;
                for (std::size_t c = 0; c < columns.size(); ++c)
                    writeCell(sheet,
                              row,
                              lxw_col_t(c),
                              record.as_object().if_contains(columns[c].key),
                              columns[c].kind,
                              money);
                ++row;
            }
        }
    });
}

} // namespace

// Builds a workbook from ready-made sheets through the same writer as the report, with bold
// headers in row 0 and the data from row 1. The cells carry their own kind, so no column
// description is needed, and rows may differ in length.
QByteArray sheetsWorkbook(const QList<BookSheet> &sheets)
{
    return writeWorkbook([&](lxw_workbook *book) {
        lxw_format *money = workbook_add_format(book);
        format_set_num_format(money, "#,##0.00");
        lxw_format *bold = workbook_add_format(book);
        format_set_bold(bold);
        for (const BookSheet &sheet : sheets) {
            lxw_worksheet *ws
                = workbook_add_worksheet(book, sheetName(sheet.name).toUtf8().constData());
            for (qsizetype c = 0; c < sheet.headers.size(); ++c) {
                worksheet_write_string(
                    ws, 0, lxw_col_t(c), sheet.headers.at(c).toUtf8().constData(), bold);
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 18, nullptr);
            }
            for (qsizetype r = 0; r < sheet.rows.size(); ++r)
                for (qsizetype c = 0; c < sheet.rows.at(r).size(); ++c) {
                    const BookCell &cell = sheet.rows.at(r).at(c);
                    const auto row = lxw_row_t(r + 1);
                    // A number takes precedence over the cell's text. Money is divided into major
                    // units and gets the money format: 12345 is stored as 123.45.
                    if (cell.number)
                        worksheet_write_number(ws,
                                               row,
                                               lxw_col_t(c),
                                               cell.money ? *cell.number / MinorPerMajor
                                                          : *cell.number,
                                               cell.money ? money : nullptr);
                    else
                        worksheet_write_string(
                            ws, row, lxw_col_t(c), cell.text.toUtf8().constData(), nullptr);
                }
        }
    });
}

// Writes one sheet as UTF-8 text with semicolons between the fields, which leaves the comma free
// for decimals. The headers make the first line, and amounts are converted as in the workbook.
QByteArray sheetCsv(const BookSheet &sheet)
{
    // A field holding the separator, a quote or a line break is quoted, its quotes doubled.
    const auto field = [](QString text) -> QString {
        // The field a;"b" becomes "a;""b""" in the output. Text with none of these characters is
        // left as it is.
        if (text.contains(u';') || text.contains(u'"') || text.contains(u'\n')
            || text.contains(u'\r'))
            return QStringLiteral("\"") + text.replace(u'"', QStringLiteral("\"\""))
                   + QStringLiteral("\"");
        return text;
    };
    QByteArray out;
    const auto line = [&](const QStringList &fields) {
        QStringList quoted;
        for (const QString &f : fields)
            quoted << field(f);
        // Each line ends with CR LF, the last one included.
        out += quoted.join(u';').toUtf8() + "\r\n";
    };
    line(sheet.headers);
    for (const QList<BookCell> &row : sheet.rows) {
        QStringList fields;
        for (const BookCell &cell : row) {
            if (!cell.number) {
                fields << cell.text;
                continue;
            }
            // Money gets exactly two decimals: 123450 minor units give 1234,50. QString::number
            // writes a point whatever the system's locale, so replacing the point is enough to get
            // the comma.
            const double n = cell.money ? *cell.number / MinorPerMajor : *cell.number;
            // A decimal comma, as the accountant's software reads it.
            fields << QString::number(n, 'f', cell.money ? 2 : 0).replace(u'.', u',');
        }
        line(fields);
    }
    return out;
}

// Both GET routes build their answer with reportNow, so what the POST route adds to the state
// shows in the next report and in the next workbook.
void registerReportBook(Routes &routes, const std::shared_ptr<Office> &o)
{
    routes.on("GET", "reports", [o](const HttpRequest &r) {
        o->queryActor(r);
        // Called for its refusals alone: the sample is the same for any period, but an unreadable
        // or half-given one still answers 400.
        periodOf(r);
        return answer(reportNow(*o));
    });
    routes.on("GET", "reports/export", [o](const HttpRequest &r) {
        o->queryActor(r);
        // The bounds do not filter the records; they are passed on to be written on the workbook's
        // first sheet.
        const auto [from, to] = periodOf(r);
        return HttpResponse{
            200,
            {{"Content-Type", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}},
            workbookOf(reportNow(*o), from, to, formQueryText(r, "locale"))};
    });
    routes.on("POST", "shift-acceptance", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        const object &actor = o->bodyActor(body);
        const QString action = text(body, "action");
        if (action == QLatin1String("accept")) {
            const QString shiftId = text(body, "shiftId");
            if (shiftId.isEmpty())
                refuse(400, "Не указана смена");
            // Tests for presence, not for the amount, so a recounted sum of 0 is accepted.
            if (!json::optionalInt(body, "recountedCash"))
                refuse(400, "Не указана сумма пересчёта");
            // A shift can be accepted once. This also keeps reportNow to one acceptance per shift,
            // as it would otherwise let the last one win.
            for (const auto &a : o->stateList("acceptedShifts"))
                if (json::optionalString(a.as_object(), "shiftId") == shiftId)
                    refuse(409, "Смена уже принята");
            // The same record is stored and answered, so the client sees the time and name that
            // later reports will show.
            object accepted{{"shiftId", json::jstr(shiftId)},
                            {"recountedCash", body.at("recountedCash")},
                            {"acceptedAt", nowIso()},
                            {"acceptedBy", json::jstr(text(actor, "name"))}};
            o->stateList("acceptedShifts").push_back(accepted);
            return answer(object{{"ok", true}, {"accepted", accepted}});
        }
        if (action == QLatin1String("close_day")) {
            const QString day = text(body, "businessDate");
            // One fixed date form is required because reportNow compares closed days as plain
            // values, where two spellings of a day would count as two days.
            if (!QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
                refuse(400, "Неверная дата");
            // Closing a day again is not refused and adds a second entry, which reportNow leaves
            // out when it merges the days.
            o->stateList("closedDays").push_back(json::jstr(day));
            return answer(
                object{{"ok", true}, {"businessDate", json::jstr(day)}, {"closed", true}});
        }
        // Relies on `refuse` not returning, since the handler has no answer to give after this
        // point.
        refuse(400, "Неизвестное действие");
    });
}

} // namespace tovu::standin::office_internal

namespace tovu::standin {

// Gives code outside the internal namespace access to workbookOf, which is local to this source.
// The bounds are not checked here as periodOf does for the routes: they are written as given, and
// an empty one reads as all time.
QByteArray reportWorkbook(const boost::json::object &report,
                          const QString &from,
                          const QString &to,
                          const QString &language)
{
    return office_internal::workbookOf(report, from, to, language);
}

} // namespace tovu::standin
