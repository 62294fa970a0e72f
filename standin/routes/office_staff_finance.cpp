// Stand-in office routes of staff and finance: payroll, messages, expenses, the accountant's
// export, the audit log, the analyst and customers.

#include "office_internal.h"

#include "i18n/accountant_export_l10n.h"

#include <QMap>

#include <algorithm>

namespace tovu::standin::office_internal {
namespace {

// Builds the office's JSON answers and the accountant's export files straight from the Office's
// sample data and its mutable state. registerStaffAndFinance hangs handlers on the routes, and
// they all share one Office, so what a POST stores is what a later GET reads. Payroll posts are
// tied to an open cash shift when paid from the till, and a delete checks that same shift again.
// Read marks live in one state object that the office list counts and the till's feed looks up.
// The export gathers its sheets in accountantBook first and only then turns them into CSV or a
// workbook.
BookCell textCell(const QString &text)
{
    // The middle member stays empty, which marks the cell as having no number. The last flag is
    // for money only.
    return BookCell{text, std::nullopt, false};
}

// Makes a cell that holds only an amount in minor units. The flag tells it apart from a plain
// number such as an order's number, which is built with the same member set but the flag false.
BookCell moneyCell(double minorUnits)
{
    return BookCell{QString(), minorUnits, true};
}

// The local day of a record's date-time text, empty when unreadable.
QString dayOf(const object &record, const char *key)
{
    // The date is the first ten characters as written, with no time zone conversion:
    // "2024-05-03T22:10:00" gives "2024-05-03". Shorter text gives an empty day, which inPeriod
    // turns away.
    const QString at = text(record, key);
    return at.size() >= 10 ? at.left(10) : QString();
}

// Both bounds belong to the period. Days are compared as text, which follows the calendar only
// while all three are written as yyyy-MM-dd.
bool inPeriod(const QString &day, const QString &from, const QString &to)
{
    return !day.isEmpty() && day >= from && day <= to;
}

// The nine sheets of the accountant's file for the period, from the venue's records.
QList<BookSheet> accountantBook(Office &o, const QString &from, const QString &to)
{
    // The sheet titles come from the Russian table whatever the request says, to match the Russian
    // column headings written out below.
    const AccountantExportL &t = accountantExportL(QStringLiteral("ru"));
    // The sample must hold "cashFlow", since at() throws when the key is missing. Its "days" list
    // may be absent, and then the sales and cash sheets simply have no rows.
    const object &flow = o.data.at("cashFlow").as_object();
    // Filtered once here because both the sales and the cash sheet are built from the same days.
    QList<object> days;
    for (const auto &d : json::arrayOrEmpty(flow, "days"))
        if (d.is_object() && inPeriod(text(d.as_object(), "day"), from, to))
            days << d.as_object();

    // The first member is the key that a CSV request names in its "sheet" parameter, so renaming a
    // key changes the route's interface, while the title can change freely.
    BookSheet expenses{QStringLiteral("expenses"),
                       t.expensesSheet,
                       {QStringLiteral("Дата"),
                        QStringLiteral("Статья"),
                        QStringLiteral("Комментарий"),
                        QStringLiteral("Сумма")},
                       {}};
    double expenseTotal = 0;
    for (const auto &e : o.rows("expenses")) {
        const object &expense = e.as_object();
        const QString day = dayOf(expense, "incurredAt");
        // An expense with no usable date is skipped before the total is touched, so the summary
        // always equals the sum of this sheet's rows.
        if (!inPeriod(day, from, to))
            continue;
        expenseTotal += numberOf(expense, "amount");
        expenses.rows << QList<BookCell>{textCell(day),
                                         textCell(text(expense, "category")),
                                         textCell(text(expense, "note")),
                                         moneyCell(numberOf(expense, "amount"))};
    }

    // Gross revenue for the summary, before refunds. A day with income 10000 and refunds 500 shows
    // 9500 in the last column of the sales sheet but adds 10000 here.
    double income = 0;
    BookSheet sales{QStringLiteral("sales"),
                    t.dailySalesSheet,
                    {QStringLiteral("День"),
                     QStringLiteral("Выручка"),
                     QStringLiteral("Возвраты"),
                     QStringLiteral("Итого")},
                    {}};
    BookSheet cash{QStringLiteral("cash"),
                   t.cashDrawerSheet,
                   {QStringLiteral("День"),
                    QStringLiteral("Наличные продажи"),
                    QStringLiteral("Возвраты наличными"),
                    QStringLiteral("Внесения"),
                    QStringLiteral("Изъятия"),
                    QStringLiteral("Движение")},
                   {}};
    // One pass fills both sheets, so they list the same days in the order the sample has them.
    for (const object &d : days) {
        income += numberOf(d, "income");
        sales.rows << QList<BookCell>{textCell(text(d, "day")),
                                      moneyCell(numberOf(d, "income")),
                                      moneyCell(numberOf(d, "refunds")),
                                      moneyCell(numberOf(d, "income") - numberOf(d, "refunds"))};
        // The last column is the day's stored drawer movement. It is not computed from the four
        // columns before it.
        cash.rows << QList<BookCell>{textCell(text(d, "day")),
                                     moneyCell(numberOf(d, "cashIn")),
                                     moneyCell(numberOf(d, "cashRefunds")),
                                     moneyCell(numberOf(d, "deposits")),
                                     moneyCell(numberOf(d, "withdrawals")),
                                     moneyCell(numberOf(d, "drawerMovement"))};
    }

    BookSheet purchases{QStringLiteral("purchases"),
                        t.purchasesSheet,
                        {QStringLiteral("Дата"), QStringLiteral("Номер"), QStringLiteral("Сумма")},
                        {}};
    for (const auto &p : o.rows("purchase-orders")) {
        const object &order = p.as_object();
        if (!inPeriod(dayOf(order, "createdAt"), from, to))
            continue;
        // The order's total is derived from its lines: 3 units at 250 and 2 at 100 give 950. An
        // order without lines still gets a row, with a sum of 0.
        double sum = 0;
        for (const auto &l : json::arrayOrEmpty(order, "lines"))
            if (l.is_object())
                sum += numberOf(l.as_object(), "quantity") * numberOf(l.as_object(), "unitCost");
        // The order's number is a numeric cell with the money flag off, so it is not taken for an
        // amount in minor units.
        purchases.rows << QList<BookCell>{textCell(dayOf(order, "createdAt")),
                                          BookCell{QString(), numberOf(order, "number"), false},
                                          moneyCell(sum)};
    }

    BookSheet payroll{QStringLiteral("payroll"),
                      t.payrollSheet,
                      {QStringLiteral("Сотрудник"),
                       QStringLiteral("Вид"),
                       QStringLiteral("Месяц"),
                       QStringLiteral("Сумма")},
                      {}};
    BookSheet payrollMonths{QStringLiteral("payrollMonths"),
                            t.payrollByMonthSheet,
                            {QStringLiteral("Месяц"), QStringLiteral("Сумма")},
                            {}};
    // The map keeps its keys sorted, and yyyy-MM text sorts by date, so the monthly sheet comes
    // out in calendar order whatever the order of the entries.
    QMap<QString, double> byMonth;
    for (const auto &e : o.rows("payroll")) {
        const object &entry = e.as_object();
        const QString month = text(entry, "periodMonth");
        // Payroll is dated by month only, so the period is widened to whole months: 2024-03-15 to
        // 2024-04-10 takes all of March and all of April.
        if (month.isEmpty() || month < from.left(7) || month > to.left(7))
            continue;
        // The first entry of a month creates its sum at zero.
        byMonth[month] += numberOf(entry, "amount");
        payroll.rows << QList<BookCell>{textCell(text(entry, "employeeId")),
                                        textCell(text(entry, "kind")),
                                        textCell(month),
                                        moneyCell(numberOf(entry, "amount"))};
    }
    // Written out only after the loop, when the months' sums are final.
    for (auto it = byMonth.cbegin(); it != byMonth.cend(); ++it)
        payrollMonths.rows << QList<BookCell>{textCell(it.key()), moneyCell(it.value())};

    // Built this late because it needs the income and expense totals gathered by the loops above,
    // though it stands first in the returned book.
    BookSheet summary{QStringLiteral("summary"),
                      t.summarySheet,
                      {QStringLiteral("Показатель"), QStringLiteral("Значение")},
                      {{textCell(QStringLiteral("С")), textCell(from)},
                       {textCell(QStringLiteral("По")), textCell(to)},
                       {textCell(QStringLiteral("Выручка")), moneyCell(income)},
                       {textCell(QStringLiteral("Расходы")), moneyCell(expenseTotal)}}};
    BookSheet writeoffs{
        QStringLiteral("writeoffs"),
        t.writeOffsSheet,
        {QStringLiteral("Дата"), QStringLiteral("Товар"), QStringLiteral("Количество")},
        {}};
    BookSheet cogs{QStringLiteral("cogs"),
                   t.costOfSalesSheet,
                   {QStringLiteral("Товар"), QStringLiteral("Себестоимость")},
                   {}};
    // The CSV route finds a sheet by its key, so it does not depend on this order.
    return {summary, sales, purchases, writeoffs, expenses, payroll, payrollMonths, cash, cogs};
}

HttpResponse bytesAnswer(const QByteArray &bytes, const char *type)
{
    // Sends the bytes as they are with status 200, for the file downloads that cannot go through
    // the JSON answer.
    return {200, {{"Content-Type", type}}, bytes};
}

} // namespace

// Handlers hold the Office by shared pointer, so it lives as long as the routes do. The Collection
// objects are captured by reference instead and must themselves outlive the routes.
void registerStaffAndFinance(Routes &routes, const std::shared_ptr<Office> &o)
{
    routes.on("GET", "payroll", [o](const HttpRequest &r) {
        o->queryActor(r);
        QString month = formQueryText(r, "month");
        // Without a month the current business month is taken, in the same yyyy-MM form as the
        // entries' periodMonth, since the two are compared as text.
        if (month.isEmpty())
            month = businessToday().toString(QStringLiteral("yyyy-MM"));
        // The month's entries are picked once and serve twice: for the members' totals below and
        // as the list in the answer.
        array entries;
        for (const auto &e : o->rows("payroll"))
            if (text(e.as_object(), "periodMonth") == month) {
                // A copy, so the member added below appears in the answer and not in the stored
                // entry.
                object entry = e.as_object();
                // Copied first: adding a member may move the object's storage under a reference.
                boost::json::value employee = entry.at("employeeId");
                // In this answer userId means the employee the entry is for. In a POST body the
                // same name goes with the author's request, and it is erased there before storing.
                entry["userId"] = std::move(employee);
                entries.push_back(std::move(entry));
            }
        array rows;
        // Walks the staff and not the entries, so a member with nothing booked this month still
        // gets a row of zeros.
        for (const auto &st : o->rows("staff")) {
            const auto &member = st.as_object();
            qint64 bonuses = 0, fines = 0, payouts = 0, advances = 0;
            for (const auto &e : entries) {
                const auto &entry = e.as_object();
                // The ids are compared as JSON values, so their types must match as well as their
                // contents.
                if (entry.at("employeeId") != member.at("id"))
                    continue;
                const qint64 amount = json::optionalInt(entry, "amount").value_or(0);
                const QString kind = text(entry, "kind");
                // The kind decides which sum an amount joins, and amounts are expected to be
                // positive because the signs are applied in the balance. Deductions count with
                // fines, and a kind not named here counts as a bonus.
                if (kind == QLatin1String("fine") || kind == QLatin1String("deduction"))
                    fines += amount;
                else if (kind == QLatin1String("payout"))
                    payouts += amount;
                else if (kind == QLatin1String("advance"))
                    advances += amount;
                else
                    bonuses += amount;
            }
            // The timesheet's minutes and pay come from the sample's figures when it has them.
            const object *base = nullptr;
            // Points into the sample data without copying. It stays null when there are no figures
            // for this member.
            if (const auto *figures = o->data.if_contains("payrollTimesheet"))
                if (const auto *f = figures->as_object().if_contains(member.at("id").as_string()))
                    base = f->if_object();
            // Gives zero for a missing member or a missing figure, so the row below needs no
            // special case.
            const auto baseFigure = [base](const char *key) -> qint64 {
                return base ? json::optionalInt(*base, key).value_or(0) : 0;
            };
            const qint64 wage = baseFigure("wage"), commission = baseFigure("commission");
            // The balance is what is still owed. Wage 50000, commission 5000, bonuses 2000, fines
            // 1000, payouts 20000 and advances 10000 leave 26000. The total covers only bonuses
            // less fines, here 1000, and deductions repeats the fines.
            rows.push_back(
                object{{"userId", member.at("id")},
                       {"name", member.at("name")},
                       {"minutes", baseFigure("minutes")},
                       {"wage", wage},
                       {"commission", commission},
                       {"bonuses", bonuses},
                       {"fines", fines},
                       {"payouts", payouts},
                       {"advances", advances},
                       {"balance", wage + commission + bonuses - fines - payouts - advances},
                       {"deductions", fines},
                       {"total", bonuses - fines}});
        }
        return answer(object{{"month", json::jstr(month)}, {"rows", rows}, {"entries", entries}});
    });
    // The till's open cash shift, which a payout from the till is taken from.
    const auto isOpen = [](const object &shift) {
        // Either sign of closing is enough: a status of "closed", or a closedAt that is present
        // and not null.
        return text(shift, "status") != QLatin1String("closed")
               && (!shift.contains("closedAt") || shift.at("closedAt").is_null());
    };
    // Returns the first open shift in stored order, or null. The pointer leads into the live
    // state, so use it before anything changes the shifts.
    const auto openCashShift = [o, isOpen]() -> const object * {
        for (const auto &kv : area(o->s, "shifts"))
            if (isOpen(kv.value().as_object()))
                return &kv.value().as_object();
        return nullptr;
    };
    const Collection &payroll = collection("payroll");
    routes.on("POST", "payroll", [o, &payroll, openCashShift](const HttpRequest &r) {
        object body = bodyOf(r);
        const object &author = o->bodyActor(body);
        // The checks run before anything is stored: unknown employee, missing amount, then no open
        // shift for a till payment.
        if (!Office::find(o->rows("staff"), text(body, "employeeId")))
            refuse(404, "Сотрудник не найден");
        if (!json::optionalInt(body, "amount"))
            refuse(400, "Не указана сумма");
        if (json::boolOr(body, "fromCash", false)) {
            // refuse does not return, so the shift is not null past the check.
            const object *shift = openCashShift();
            if (!shift)
                refuse(409, "Нет открытой смены");
            // Overwrites a shift id sent by the client. The DELETE handler later finds the shift
            // through this link.
            body["shiftId"] = shift->at("id");
        }
        // The author's name is copied into the entry, so the list can show it without looking the
        // person up.
        body["createdByName"] = author.at("name");
        // Dropped only after bodyActor has worked with the full body.
        body.erase("userId");
        return answer(o->writeAnswer(payroll, o->create(payroll, body)));
    });
    // A till payout goes back into its shift, so it cannot leave a closed one.
    routes.on("DELETE", "payroll", [o, &payroll, isOpen](const HttpRequest &r) {
        o->queryActor(r);
        // The entry is looked up first because its own fromCash and shiftId decide whether it may
        // go. Entries not paid from the till skip the shift check.
        const object &entry = o->require(o->rows("payroll"), formQueryText(r, "id"));
        if (json::boolOr(entry, "fromCash", false)) {
            const auto &shifts = area(o->s, "shifts");
            const auto it = shifts.find(text(entry, "shiftId").toStdString());
            // A shift that can no longer be found is treated like a closed one.
            if (it == shifts.end() || !isOpen(it->value().as_object()))
                refuse(409, "Смена уже закрыта");
        }
        return o->genericDelete(payroll, r);
    });

    const Collection &messages = collection("messages/office");
    // Only deletion is generic. Listing and posting need the read counts and the author's name, so
    // they have their own handlers below.
    routes.generic("messages/office", {"DELETE"});
    // The office's list: each message with how many have read it, and the organisation's
    // locations to address one to.
    routes.on("GET", "messages/office", [o](const HttpRequest &r) {
        o->queryActor(r);
        // Maps a user id to an array of the message ids that user has read.
        const auto &read = o->stateObject("readMessages");
        array messages;
        for (const auto &m : o->rows("messages/office")) {
            object message = m.as_object();
            qint64 readers = 0;
            // Counts people, because messages/read keeps an id at most once per user. With u1
            // holding m1 and m2, and u2 holding m1, message m1 gets 2 and m2 gets 1.
            for (const auto &kv : read)
                for (const auto &id : kv.value().as_array())
                    readers += id == message.at("id") ? 1 : 0;
            message["readCount"] = readers;
            // Posted messages are stored with a kind. This fills it in for records that have none.
            if (!message.contains("kind"))
                message["kind"] = "staff";
            messages.push_back(std::move(message));
        }
        array locations;
        for (const auto &l : o->rows("locations"))
            locations.push_back(
                object{{"id", l.as_object().at("id")}, {"name", l.as_object().at("name")}});
        return answer(object{{"messages", messages}, {"locations", locations}});
    });
    routes.on("POST", "messages/office", [o, &messages](const HttpRequest &r) {
        object body = bodyOf(r);
        const object &author = o->bodyActor(body);
        // A title or a body alone is enough. Spaces count as nothing.
        if (text(body, "title").trimmed().isEmpty() && text(body, "body").trimmed().isEmpty())
            refuse(400, "Пустое сообщение");
        body["authorName"] = author.at("name");
        // Derived from locationId, so the two cannot disagree: a missing or null location means
        // everyone, whatever flag the client sent.
        body["allLocations"] = !body.contains("locationId") || body.at("locationId").is_null();
        body["kind"] = "staff";
        return answer(o->writeAnswer(messages, o->create(messages, body)));
    });
    // The till's feed: the office's messages with this user's read marks.
    routes.on("GET", "messages", [o](const HttpRequest &r) {
        const QString userId = formQueryText(r, "userId");
        const auto &read = o->stateObject("readMessages");
        // A user who has read nothing yet has no entry at all, and then all messages come out
        // unread.
        const auto mine = read.find(userId.toStdString());
        array out;
        for (const auto &m : o->rows("messages/office")) {
            object message = m.as_object();
            bool seen = false;
            if (mine != read.end())
                for (const auto &id : mine->value().as_array())
                    seen |= id == message.at("id");
            message["read"] = seen;
            out.push_back(std::move(message));
        }
        return answer(object{{"messages", out}});
    });
    routes.on("POST", "messages/read", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        const QString userId = text(body, "userId");
        // Checked before the read marks are touched, so an unknown id leaves no entry behind in
        // the object that the office list counts over.
        if (!staffMember(o->s, userId))
            refuse(403, "Пользователь не найден");
        auto &read = o->stateObject("readMessages");
        if (!read.contains(userId.toStdString()))
            read[userId.toStdString()] = array();
        // Taken after the insertion above, since adding a member may move the object's storage and
        // leave an earlier reference dangling.
        auto &mine = read.at(userId.toStdString()).as_array();
        // Looks through the list again for each id, so a repeat inside one request is dropped too:
        // m1, m1 is stored once. The office's readCount relies on this.
        for (const auto &id : json::requiredArray(body, "ids"))
            if (id.is_string() && std::find(mine.begin(), mine.end(), id) == mine.end())
                mine.push_back(id);
        return answer(object{{"ok", true}, {"read", mine}});
    });

    routes.generic("expenses", {"GET", "POST", "PATCH", "DELETE"});
    routes.on("GET", "accountant-export", [o](const HttpRequest &r) {
        o->queryActor(r);
        // The export page's setup needs no period, so it is answered before the dates are checked.
        if (formQueryText(r, "meta") == QLatin1String("1")) {
            array locations;
            for (const auto &l : o->rows("locations"))
                locations.push_back(
                    object{{"id", l.as_object().at("id")}, {"name", l.as_object().at("name")}});
            object meta{{"locations", locations}};
            // Switched by the state key; absent, the app decides by the user's own right.
            if (const auto *include = o->state().if_contains("accountantIncludePayroll");
                include && include->is_bool())
                meta["includePayroll"] = *include;
            return answer(meta);
        }
        const QString from = formQueryText(r, "from"), to = formQueryText(r, "to");
        // The bounds are compared as text further on, so they must be given as yyyy-MM-dd.
        if (from.isEmpty() || to.isEmpty())
            refuse(400, "Не указан период");
        const QList<BookSheet> book = accountantBook(*o, from, to);
        if (formQueryText(r, "format") == QLatin1String("csv")) {
            // Must match a sheet's key exactly, for example payrollMonths.
            const QString key = formQueryText(r, "sheet");
            for (const BookSheet &sheet : book)
                if (sheet.key == key)
                    return bytesAnswer(sheetCsv(sheet), "text/csv; charset=utf-8");
            // Ends the request, so a wrong sheet name never falls through to the workbook below.
            refuse(400, "Неизвестный лист");
        }
        // Any format other than csv, or none, gets the whole book.
        return bytesAnswer(sheetsWorkbook(book),
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
    routes.on("GET", "audit-log", [o](const HttpRequest &r) {
        o->queryActor(r);
        constexpr qsizetype pageSize = 50;
        // The sample actions stand, once, over the days before the first look: one every 75
        // minutes back from then, so the last week holds a few pages of them.
        object &state = o->state();
        // The key's presence marks the log as made, so later requests see the same rows with the
        // same times.
        if (!state.contains("auditLog")) {
            const array &samples = json::arrayOrEmpty(o->data, "auditLog");
            const QDateTime now = QDateTime::currentDateTimeUtc();
            array rows;
            // The samples repeat in a circle up to 120 rows: with 7 of them, row 7 uses sample 0
            // again. The emptiness test comes first and keeps the remainder from dividing by zero.
            for (qsizetype i = 0; !samples.empty() && i < 120; ++i) {
                object row = samples[size_t(i) % samples.size()].as_object();
                // Replaces the sample's own id, since one sample stands for several rows.
                row["id"] = json::jstr(QStringLiteral("au-%1").arg(i + 1));
                // Row 0 is 5 minutes old, row 1 is 80, and row 119 is 8930 minutes, a little over
                // six days. The list is therefore newest first.
                row["at"] = json::jstr(now.addSecs(-(i * 75 + 5) * 60).toString(Qt::ISODateWithMs));
                // emplace leaves the member alone when the sample already sets it.
                row.emplace("alarming", false);
                rows.push_back(std::move(row));
            }
            state["auditLog"] = std::move(rows);
        }
        // A missing or unreadable page parses as 0 and becomes page 1, as do negative numbers.
        const qsizetype page = qMax(1, formQueryText(r, "page").toInt());
        const QDateTime from = QDateTime::fromString(formQueryText(r, "from"), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(formQueryText(r, "to"), Qt::ISODateWithMs);
        array all;
        for (const auto &e : o->stateList("auditLog")) {
            const QDateTime at = Office::instant(e.as_object().at("at"));
            // The start is included and the end is not, so back-to-back periods never show a row
            // twice. With only one valid bound no filter applies.
            if (from.isValid() && to.isValid() && (at < from || at >= to))
                continue;
            all.push_back(e);
        }
        array rows;
        // Page 2 covers indexes 50 to 99. A page past the end gives an empty list and no error.
        for (qsizetype i = (page - 1) * pageSize; i < qsizetype(all.size()) && i < page * pageSize;
             ++i)
            rows.push_back(all[size_t(i)]);
        // Rounds up: 120 rows give 169 / 50 = 3 pages. An empty log still has one page.
        const qint64 pages = qMax<qint64>(1, (qint64(all.size()) + pageSize - 1) / pageSize);
        return answer(object{{"page", qint64(page)}, {"pages", pages}, {"rows", rows}});
    });

    routes.on("POST", "ai", [o](const HttpRequest &r) {
        const object body = bodyOf(r);
        o->bodyActor(body);
        // The answer is a fixed text from the sample. A question is only quoted in front of it.
        QString reply = json::requiredString(o->data, "analystAnswer");
        if (const auto question = json::optionalString(body, "question"))
            reply = QStringLiteral("Вы спросили: «") + *question + QStringLiteral("». ") + reply;
        return answer(object{{"text", json::jstr(reply)}});
    });
    routes.on("GET", "customers", [o](const HttpRequest &r) {
        o->queryActor(r);
        // Lowered here and compared with lowered names, so case does not matter. A customer passes
        // when either the name or the phone contains the text, and an empty query lists everyone.
        const QString query = formQueryText(r, "query").toLower();
        array out;
        for (const auto &c : area(o->s, "customers")) {
            const auto &customer = c.value().as_object();
            if (!query.isEmpty() && !text(customer, "name").toLower().contains(query)
                && !text(customer, "phone").contains(query))
                continue;
            // The members the office list reads; a guest who never ordered has no lastOrderAt.
            object row{{"phone", customer.contains("phone") ? customer.at("phone") : value("")}};
            // Members the customer lacks are left out of the row, unlike the phone, which falls
            // back to an empty string.
            for (const char *key :
                 {"name", "lastOrderAt", "totalOrders", "totalSpent", "bonusBalance"})
                if (const auto it = customer.find(key); it != customer.end())
                    row[key] = it->value();
            out.push_back(std::move(row));
        }
        return answer(object{{"currency", json::jstr(text(o->s.menu(), "currency"))},
                             {"rows", std::move(out)}});
    });
}

} // namespace tovu::standin::office_internal
