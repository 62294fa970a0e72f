// Stand-in office routes of the reports screen: the report of a period, its workbook and the
// acceptance of shifts and the closing of business days, which the next report shows.
//
// The state key `legacyReports` (true) answers as an older server does: without `extended` and
// `cashBook`.

#include "office_internal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace tovu::standin::office_internal {
namespace {

// Both bounds or neither, each a readable instant.
std::pair<QString, QString> periodOf(const HttpRequest &r)
{
    const QString from = formQueryText(r, "from");
    const QString to = formQueryText(r, "to");
    if (from.isEmpty() != to.isEmpty())
        refuseWithMessage(400, "Укажите начало и конец периода");
    if (!from.isEmpty()
        && (!QDateTime::fromString(from, Qt::ISODateWithMs).isValid()
            || !QDateTime::fromString(to, Qt::ISODateWithMs).isValid()))
        refuseWithMessage(400, "Неверный период");
    return {from, to};
}

// The canned report with what this run accepted and closed.
object reportNow(Office &o)
{
    object report = o.data.at("reports").as_object();
    const object &state = o.state();
    array closed = json::arrayOrEmpty(report, "closedDays");
    for (const auto &day : json::arrayOrEmpty(state, "closedDays"))
        if (std::find(closed.begin(), closed.end(), day) == closed.end())
            closed.push_back(day);
    report["closedDays"] = closed;
    if (auto *shifts = report.if_contains("shifts"); shifts && shifts->is_array())
        for (auto &s : shifts->as_array()) {
            object &shift = s.as_object();
            for (const auto &a : json::arrayOrEmpty(state, "acceptedShifts")) {
                const object &accepted = a.as_object();
                if (accepted.at("shiftId") != shift.at("id"))
                    continue;
                shift["acceptedAt"] = accepted.at("acceptedAt");
                shift["acceptedBy"] = accepted.at("acceptedBy");
                shift["recountedCash"] = accepted.at("recountedCash");
            }
        }
    if (json::boolOr(state, "legacyReports", false)) {
        report.erase("extended");
        report.erase("cashBook");
    }
    return report;
}

QString cellText(const value &v)
{
    if (v.is_string())
        return json::qstr(v.as_string());
    return v.is_null() ? QString() : json::toText(v);
}

// A workbook of the report: a sheet per section, the period's bounds on the first.
QByteArray workbookOf(const object &report, const QString &from, const QString &to)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("stand-in workbook: no temporary folder");
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("report.xlsx")).toUtf8();
    lxw_workbook *book = workbook_new(path.constData());
    if (!book)
        throw std::runtime_error("stand-in workbook could not be started");

    lxw_worksheet *period = workbook_add_worksheet(book, "Period");
    worksheet_write_string(period, 0, 0, "from", nullptr);
    worksheet_write_string(
        period, 0, 1, from.isEmpty() ? "all" : from.toUtf8().constData(), nullptr);
    worksheet_write_string(period, 1, 0, "to", nullptr);
    worksheet_write_string(period, 1, 1, to.isEmpty() ? "all" : to.toUtf8().constData(), nullptr);

    const object *sales = report.if_contains("sales") ? report.at("sales").if_object() : nullptr;
    lxw_worksheet *salesSheet = workbook_add_worksheet(book, "Sales");
    lxw_row_t row = 0;
    if (sales)
        for (const char *key : {"revenue", "orderCount", "averageCheck"}) {
            worksheet_write_string(salesSheet, row, 0, key, nullptr);
            worksheet_write_string(
                salesSheet,
                row++,
                1,
                sales->contains(key) ? cellText(sales->at(key)).toUtf8().constData() : "",
                nullptr);
        }

    // A sheet of each list of records, one column per member of its first record.
    for (const char *section : {"products", "shifts", "cashCollection", "timesheet"}) {
        lxw_worksheet *sheet = workbook_add_worksheet(book, section);
        const auto &rows = json::arrayOrEmpty(report, section);
        if (rows.empty() || !rows.front().is_object())
            continue;
        QList<std::string> columns;
        for (const auto &kv : rows.front().as_object())
            columns << std::string(kv.key());
        for (int c = 0; c < columns.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), columns.at(c).c_str(), nullptr);
        lxw_row_t r = 1;
        for (const auto &record : rows) {
            if (!record.is_object())
                continue;
            for (int c = 0; c < columns.size(); ++c) {
                const auto *cell = record.as_object().if_contains(columns.at(c));
                if (cell && cell->is_number())
                    worksheet_write_number(
                        sheet, r, lxw_col_t(c), cell->to_number<double>(), nullptr);
                else if (cell)
                    worksheet_write_string(
                        sheet, r, lxw_col_t(c), cellText(*cell).toUtf8().constData(), nullptr);
            }
            ++r;
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("stand-in workbook could not be written");
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("stand-in workbook could not be read back");
    return file.readAll();
}

} // namespace

void registerReportBook(Routes &routes, const std::shared_ptr<Office> &o)
{
    routes.on("GET", "reports", [o](const HttpRequest &r) {
        o->queryActor(r);
        periodOf(r);
        return answer(reportNow(*o));
    });
    routes.on("GET", "reports/export", [o](const HttpRequest &r) {
        o->queryActor(r);
        const auto [from, to] = periodOf(r);
        return HttpResponse{
            200,
            {{"Content-Type", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}},
            workbookOf(reportNow(*o), from, to)};
    });
    routes.on("POST", "shift-acceptance", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        const object &actor = o->bodyActor(body);
        const QString action = text(body, "action");
        if (action == QLatin1String("accept")) {
            const QString shiftId = text(body, "shiftId");
            if (shiftId.isEmpty())
                refuse(400, "Не указана смена");
            if (!json::optionalInt(body, "recountedCash"))
                refuse(400, "Не указана сумма пересчёта");
            for (const auto &a : o->stateList("acceptedShifts"))
                if (json::optionalString(a.as_object(), "shiftId") == shiftId)
                    refuse(409, "Смена уже принята");
            object accepted{{"shiftId", json::jstr(shiftId)},
                            {"recountedCash", body.at("recountedCash")},
                            {"acceptedAt", nowIso()},
                            {"acceptedBy", json::jstr(text(actor, "name"))}};
            o->stateList("acceptedShifts").push_back(accepted);
            return answer(object{{"ok", true}, {"accepted", accepted}});
        }
        if (action == QLatin1String("close_day")) {
            const QString day = text(body, "businessDate");
            if (!QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
                refuse(400, "Неверная дата");
            o->stateList("closedDays").push_back(json::jstr(day));
            return answer(
                object{{"ok", true}, {"businessDate", json::jstr(day)}, {"closed", true}});
        }
        refuse(400, "Неизвестное действие");
    });
}

} // namespace tovu::standin::office_internal

namespace tovu::standin {

QByteArray reportWorkbook(const boost::json::object &report, const QString &from, const QString &to)
{
    return office_internal::workbookOf(report, from, to);
}

} // namespace tovu::standin
