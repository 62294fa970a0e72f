// The payroll without widgets: month keys, figures, the table's cells and Total, the search; the
// detail's entry lines and entry form; then both states against the in-process stand-in: access,
// a superseded month, payouts from the till, 409 per operation and a failed reload after an
// accepted change.

#include "api/api_test_fixture.h"
#include "json_rows.h"

#include "format.h"
#include "i18n/payroll_l10n.h"
#include "payroll_screen.h"

#include <QSignalSpy>

#include <boost/json/parse.hpp>

using namespace tovu;
using namespace tovu::payroll;
using namespace tovu::test;
using boost::json::object;

namespace {

// Every expected English text below comes from this table, including the messages carried by the
// failed signals in the state tests. A reworded text therefore needs no change where the test
// names a field such as noOpenShift, only where the words are spelled out.
const PayrollL &en()
{
    return payrollL(QStringLiteral("en"));
}

// The amounts as the cells show them, without the formatter's group separators.
QString plain(QString cell)
{
    // The cell arrives by value, so the chain strips a copy. The space before a currency goes too,
    // which is why the expected cells read "0UZS".
    return cell.remove(QChar(0x00A0)).remove(QChar(0x202F)).remove(QLatin1Char(' '));
}

// The cells start at Accrued, without the Employee column. Index 0 is therefore Accrued, and index
// 3 in the wide layout is Paid, one less than the index of the same column in columnLabels.
QStringList plainCells(const Figures &f, Layout layout, const QString &currency = QString())
{
    QStringList out;
    for (const QString &c : amountCells(f, layout, currency))
        out << plain(c);
    return out;
}

} // namespace

TEST(PayrollMonth, KeysShiftAndTheForwardArrow)
{
    // 20:00 UTC on a month's last day is already the next month at the business offset.
    EXPECT_EQ(currentPayrollMonth(QDateTime(QDate(2025, 3, 31), QTime(20, 0), Qt::UTC)),
              qs("2025-04"));
    EXPECT_EQ(currentPayrollMonth(QDateTime(QDate(2025, 3, 31), QTime(18, 59), Qt::UTC)),
              qs("2025-03"));
    // The shift carries across years in both directions. Fifteen months back from March 2025
    // passes January 2025 after two steps and January 2024 after fourteen, and ends in December
    // 2023. The last case checks that the year is read and written with four digits, since
    // "0999-11" plus two months is "1000-01".
    const struct
    {
        const char *from;
        int by;
        const char *to;
    } shifts[] = {{"2025-01", -1, "2024-12"},
                  {"2024-12", 1, "2025-01"},
                  {"2025-03", -15, "2023-12"},
                  {"0999-11", 2, "1000-01"}};
    for (const auto &c : shifts)
        EXPECT_EQ(shiftPayrollMonth(qs(c.from), c.by), qs(c.to)) << c.from << " " << c.by;
    // The first key is the month shown and the second the current month. Equal keys already stop
    // the arrow, so a future month cannot be reached. The December and January pair fails if only
    // the month numbers are compared, since 12 is greater than 1.
    EXPECT_FALSE(canGoForward(qs("2025-04"), qs("2025-04")));
    EXPECT_TRUE(canGoForward(qs("2025-03"), qs("2025-04")));
    EXPECT_TRUE(canGoForward(qs("2024-12"), qs("2025-01")));
    EXPECT_EQ(monthLabel(en(), qs("2025-03")), qs("March 2025"));
    // The names are counted from zero, so December is at index 11.
    EXPECT_EQ(monthLabel(payrollL(qs("ru")), qs("2024-12")),
              payrollL(qs("ru")).monthNames.at(11) + qs(" 2024"));
    EXPECT_EQ(kindLabel(en(), qs("advance")), qs("Advance"));
    // A kind without a label of its own is shown as the server sent it instead of as an empty
    // text.
    EXPECT_EQ(kindLabel(en(), qs("tip")), qs("tip"));
}

TEST(PayrollFigures, WholeNumbersAndHours)
{
    // Halves round away from zero, so 0.5 gives 1 and -0.5 gives -1. Missing, null and text values
    // count as 0, and "12" is not parsed. Minutes are rounded before they are split into hours:
    // 59.6 becomes 60 and reads "1 h 0 min", never "0 h 60 min".
    const struct
    {
        const char *row;
        qint64 wage;
        const char *hours;
    } cases[] = {
        {R"({})", 0, "0 h 0 min"},
        {R"({"wage":null,"minutes":null})", 0, "0 h 0 min"},
        {R"({"wage":0.5,"minutes":125.4})", 1, "2 h 5 min"},
        {R"({"wage":-0.5,"minutes":59.6})", -1, "1 h 0 min"},
        {R"({"wage":"12","minutes":"x"})", 0, "0 h 0 min"},
    };
    for (const auto &c : cases) {
        const object row = record(c.row);
        EXPECT_EQ(figure(row, "wage"), c.wage) << c.row;
        EXPECT_EQ(hoursText(en(), row), qs(c.hours)) << c.row;
    }
    // Wage and commission are added: 100.5 and 20.4 make 120.9, which rounds to 121. Cutting off
    // the fractions would give 120.
    EXPECT_EQ(accrued(record(R"({"wage":100.5,"commission":20.4})")), 121);
}

TEST(PayrollTable, CellsPerLayout)
{
    EXPECT_EQ(columnLabels(en(), Layout::Wide),
              (QStringList{qs("Employee"),
                           qs("Accrued"),
                           qs("Bonuses"),
                           qs("Fines"),
                           qs("Paid"),
                           qs("Advances"),
                           qs("To pay")}));
    // The narrow layout drops Bonuses, Fines and Advances. The advances are not lost, because its
    // Paid cell takes them in, as checked below.
    EXPECT_EQ(columnLabels(en(), Layout::Narrow),
              (QStringList{qs("Employee"), qs("Accrued"), qs("Paid"), qs("To pay")}));
    // The limit belongs to the wide layout: 760 is wide and 759 is the first narrow width.
    EXPECT_EQ(layoutFor(760), Layout::Wide);
    EXPECT_EQ(layoutFor(759), Layout::Narrow);

    // Empty optional cells, a shown 0 accrued with the currency in the wide layout only.
    const Figures zero = figuresOf(record(R"({"bonuses":0})"));
    // Accrued and To pay are filled even at zero. The four cells between them stay empty at zero,
    // whether the field is missing or, like the bonuses here, sent as 0.
    EXPECT_EQ(plainCells(zero, Layout::Wide, qs("UZS")),
              (QStringList{qs("0UZS"), {}, {}, {}, {}, qs("0UZS")}));
    EXPECT_EQ(plainCells(zero, Layout::Narrow), (QStringList{qs("0"), {}, qs("0")}));

    // Narrow Paid is payouts plus advances, as money.
    const Figures paid = figuresOf(record(R"({"payouts":100000,"advances":50000})"));
    EXPECT_EQ(plainCells(paid, Layout::Narrow).at(1), plain(formatMoney(150000)));
    // The wide layout keeps the two sums apart, with payouts at index 3 and advances at index 4,
    // so neither may be counted in the other.
    EXPECT_EQ(plainCells(paid, Layout::Wide).at(3), plain(formatMoney(100000)));
    EXPECT_EQ(plainCells(paid, Layout::Wide).at(4), plain(formatMoney(50000)));

    // Only a balance below zero is negative; a settled balance of exactly 0 is not.
    EXPECT_TRUE(negative(figuresOf(record(R"({"balance":-1})"))));
    EXPECT_FALSE(negative(figuresOf(record(R"({"balance":0})"))));
}

TEST(PayrollTable, SearchAndTotalOverTheRowsShown)
{
    // The row with id "d" has no name on purpose. It must not match a typed search, yet it has to
    // stay in the list when the search is blank.
    const QList<object> rows = records(R"([
        {"userId":"a","name":"Aziz Karimov","wage":1000,"balance":1000},
        {"userId":"b","name":"Dilnoza","wage":2000,"fines":500,"balance":-2500},
        {"userId":"c","name":"Azamat","wage":300,"bonuses":100,"balance":400},
        {"userId":"d","wage":5000,"balance":5000},
        {"userId":"e","name":"Bobur","wage":7,"balance":7}])");
    // The search text is trimmed and compared without regard to case, so "  AZ " finds Aziz
    // Karimov and Azamat. Dilnoza contains "za" but not "az" and stays out.
    const QList<object> az = matchingRows(rows, qs("  AZ "));
    ASSERT_EQ(az.size(), 2);
    const Figures total = totalOf(az);
    // The total adds only the two rows found: wages 1000 + 300 make 1300, and balances 1000 + 400
    // make 1400.
    EXPECT_EQ(total.accrued, 1300);
    EXPECT_EQ(total.bonuses, 100);
    EXPECT_EQ(total.balance, 1400);
    EXPECT_TRUE(matchingRows(rows, qs("zzz")).isEmpty());
    EXPECT_EQ(matchingRows(rows, qs(" ")).size(), 5) << "a blank search shows the nameless row";
    // "dil" leaves Dilnoza alone with a balance of -2500. The sum over all five rows would be
    // 3907, so a negative total shows that it follows the search.
    EXPECT_TRUE(negative(totalOf(matchingRows(rows, qs("dil")))));
    // Entries are picked by userId alone, so the third one counts although it has no id.
    EXPECT_EQ(
        entriesOf(records(R"([{"userId":"a","id":"1"},{"userId":"b"},{"userId":"a"}])"), qs("a"))
            .size(),
        2);
}

TEST(PayrollDetail, EntryLinesAndTheForm)
{
    const object fine = record(R"({"kind":"fine","amount":5000,"note":"Late",
                                   "createdByName":"Sevara"})");
    EXPECT_TRUE(entryIsFine(fine));
    // A fine starts with the real minus sign, U+2212, not with the hyphen of the keyboard. A
    // search for "-" would not find it.
    EXPECT_TRUE(entryAmount(fine, qs("UZS")).startsWith(QChar(0x2212)));
    EXPECT_EQ(entryDetail(en(), fine), qs("Late · Sevara")) << "no createdAt";
    const object payout
        = record(R"({"kind":"payout","amount":1,"fromCash":true,"createdAt":"not a time"})");
    // Money paid out is not marked as a deduction, so only the fine above carries the minus sign.
    EXPECT_FALSE(entryAmount(payout, {}).startsWith(QChar(0x2212)));
    // A time that cannot be parsed is left out, as a missing one is, and the remaining parts are
    // joined without a stray separator.
    EXPECT_EQ(entryDetail(en(), payout), qs("from till"));
    // The expected text goes through toLocalTime as well, so the check holds in whatever time zone
    // the test machine runs.
    const QDateTime at(QDate(2026, 3, 5), QTime(7, 4), Qt::UTC);
    const object stamped = record(
        ("{\"createdAt\":\"" + at.toString(Qt::ISODate).toStdString() + "\",\"fromCash\":1}")
            .c_str());
    EXPECT_EQ(entryDetail(en(), stamped), at.toLocalTime().toString(qs("dd.MM HH:mm")))
        << "only true counts as from the till";

    // The typed amount is sent multiplied by 100, so "1500" becomes 150000, and spaces between the
    // digits are dropped first. An empty amount or one of zeros only gives no result at all. The
    // till flag survives for a payout and an advance; the bonus is ticked as paid from the till
    // and still goes out with fromCash false.
    const struct
    {
        const char *kind;
        const char *amount;
        const char *comment;
        bool fromTill;
        std::optional<qint64> sent;
        bool fromCash;
    } forms[] = {
        {"payout", "1500", "", true, 150000, true},
        {"payout", "1 500", "  ", false, 150000, false},
        {"bonus", "20", " good ", true, 2000, false},
        {"advance", "7", "", true, 700, true},
        {"fine", "", "x", false, std::nullopt, false},
        {"fine", "000", "x", false, std::nullopt, false},
    };
    for (const auto &c : forms) {
        const auto result
            = entryResult(EntryValues{qs(c.kind), qs(c.amount), qs(c.comment), c.fromTill});
        // Checked with ASSERT because the lines below read both optionals, and they must agree
        // before either is opened.
        ASSERT_EQ(result.has_value(), c.sent.has_value()) << c.kind << " " << c.amount;
        if (!result)
            continue;
        EXPECT_EQ(result->amount, *c.sent);
        EXPECT_EQ(result->fromCash, c.fromCash) << c.kind;
        EXPECT_EQ(result->note, qs(c.comment).trimmed());
    }
}

// ---- the states against the stand-in ------------------------------------------------------------

namespace {

// The defaults give a user who may manage the payroll. Permissions and role are separate arguments
// so that a test can pair a high role with an empty permission list.
RosterUser manager(QStringList permissions = {qs("payroll.manage")}, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs(role);
    u.permissions = permissions;
    return u;
}

const QString PayrollRoute = QStringLiteral("/api/pos/:locationId/payroll");

class PayrollStateTest : public ApiFixture
{
protected:
    // Blocks until the coroutine has finished, so the lines after a run() see its final state. The
    // task is moved in and cannot be awaited a second time.
    void run(QCoro::Task<void> task) { test::await(std::move(task)); }

    // The month's entries the stand-in holds.
    QList<object> stored()
    {
        QList<object> out;
        for (const auto &v : server.state().at("office").at("payroll").as_array())
            out << v.as_object();
        return out;
    }

    // The body of the last entry sent.
    object lastPost()
    {
        // The log is held in a local so that rbegin and rend belong to the same list. Walking it
        // backwards finds the newest POST first; without one the result is an empty object.
        const QList<standin::HttpRequest> log = server.http().requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->method == qs("POST") && it->route == PayrollRoute)
                return boost::json::parse(it->body.toStdString()).as_object();
        return {};
    }

    // Each call replaces the whole set of shifts with the single shift "sh-1". Calling it with
    // false therefore closes the shift that an earlier call opened instead of adding a second one.
    void openCashShift(bool open = true)
    {
        auto &shifts = server.state()["shifts"].emplace_object();
        shifts["sh-1"] = object{{"id", "sh-1"}, {"status", open ? "open" : "closed"}};
    }

    // The state must have loaded first, because its payroll is read without a check. An absent
    // cashier gives an empty object.
    object cashierRow(PayrollState &state)
    {
        for (const object &row : state.payroll()->rows)
            if (row.at("userId") == "u-cashier")
                return row;
        return {};
    }
};

} // namespace

TEST_F(PayrollStateTest, AccessLoadAndBadAnswers)
{
    // The owner's role alone does not open the pay of others; nothing is asked.
    PayrollState owner(TovuApi(server.locationId()), manager({}, "owner"));
    // The count is taken before the load and compared after it, which shows that the refusal is
    // decided from the permissions without a request.
    const int before = server.http().countRequests(qs("GET"), PayrollRoute);
    run(owner.load());
    EXPECT_TRUE(owner.noAccess());
    EXPECT_EQ(owner.error(), qs("Your role doesn't have payroll access"));
    EXPECT_EQ(server.http().countRequests(qs("GET"), PayrollRoute), before);

    PayrollState state(TovuApi(server.locationId()), manager());
    run(state.load());
    ASSERT_TRUE(state.payroll());
    EXPECT_FALSE(state.error());
    EXPECT_FALSE(state.canGoForward()) << "the current month";

    // The text depends on where the answer goes wrong. A body that is an array is reported with
    // its status. An object with unusable rows, a body that is not JSON and a 500 without a
    // message all read as no connection. The 403 brings its own message, which is shown unchanged.
    const struct
    {
        int status;
        const char *body;
        const char *error;
    } bad[] = {
        {200, R"([1,2])", "Ошибка сервера (200)"},
        {200, R"({"rows":{"a":1}})", "No connection to the server"},
        {200, R"({"rows":[1]})", "No connection to the server"},
        {200, R"(not json)", "No connection to the server"},
        {500, R"({})", "No connection to the server"},
        {403, R"({"message":"Нет доступа"})", "Нет доступа"},
    };
    // One state goes through all the cases, so each error has to replace the one before it. Every
    // canned answer serves a single request and is used up by the load on the next line.
    for (const auto &c : bad) {
        answerOnce(qs("GET"), PayrollRoute, c.status, QByteArray(c.body));
        run(state.load());
        EXPECT_EQ(state.error(), qs(c.error)) << c.body;
        EXPECT_TRUE(state.payroll()) << "the last table comes back with the retry";
    }
    // No canned answer is left, so this load succeeds and must clear the text of the 403.
    run(state.load());
    EXPECT_FALSE(state.error());
}

TEST_F(PayrollStateTest, ASupersededMonthIsDropped)
{
    // The bonus lies in the current month only. If the late answer were applied after the switch,
    // it would show up in the entries checked at the end.
    server.state()["office"].as_object()["payroll"].as_array().push_back(
        object{{"id", "pay-now"},
               {"employeeId", "u-cashier"},
               {"kind", "bonus"},
               {"amount", 100},
               {"periodMonth", json::jstr(currentPayrollMonth())}});
    PayrollState state(TovuApi(server.locationId()), manager());
    // The load of this month is overtaken by the switch to the previous one, and answered last.
    server.http().setFault(qs("GET"), PayrollRoute, standin::Fault{.delayMs = 300, .times = 1});
    // A QCoro task starts running when it is called, so the request for the current month is
    // already on its way before the month changes. The single delay is spent on it, and the second
    // request is answered at once.
    auto first = state.load();
    run(state.changeMonth(-1));
    // Waiting for the first load makes sure that its late answer has arrived before anything is
    // checked, and that the coroutine has ended before the state is destroyed.
    run(std::move(first));
    EXPECT_EQ(state.month(), shiftPayrollMonth(currentPayrollMonth(), -1));
    EXPECT_TRUE(state.canGoForward());
    ASSERT_TRUE(state.payroll());
    EXPECT_TRUE(state.payroll()->entries.isEmpty()) << "the previous month's own answer";
}

TEST_F(PayrollStateTest, PayoutsFromTheTillAndConflicts)
{
    const QString month = currentPayrollMonth();
    PayrollState table(TovuApi(server.locationId()), manager());
    run(table.load());
    // The detail starts from the table's row with no entries, so whatever it lists later comes
    // from its own operations and reloads.
    PayrollDetailState detail(
        TovuApi(server.locationId()), manager(), month, cashierRow(table), {});
    QSignalSpy failed(&detail, &PayrollDetailState::failed);

    // No open cash shift: the add is refused with its own text and nothing changes.
    run(detail.add(EntryResult{qs("payout"), 150000, {}, true}));
    // The signal count grows through the whole test, and each new refusal is read at the next
    // index. ASSERT guards the access that follows.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), en().noOpenShift);
    EXPECT_FALSE(detail.hasChanged());
    EXPECT_FALSE(detail.busy());

    openCashShift();
    // The same entry is accepted now that a shift is open. The count staying at 1 shows that no
    // new failure was reported.
    run(detail.add(EntryResult{qs("payout"), 150000, {}, true}));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(detail.hasChanged());
    const object body = lastPost();
    // An empty note is sent as null, not as an empty string.
    EXPECT_EQ(body.at("note"), nullptr);
    EXPECT_EQ(body.at("fromCash"), true);
    EXPECT_EQ(body.at("employeeId"), "u-cashier");
    EXPECT_EQ(body.at("periodMonth"), json::jstr(month));
    ASSERT_EQ(detail.entries().size(), 1);
    const object entry = detail.entries().at(0);
    // The full name is the one the server holds. The signed-in user above is just "Sevara", so the
    // list shows the stored entry and not a local guess.
    EXPECT_EQ(entry.at("createdByName"), "Sevara Tursunova");
    EXPECT_TRUE(entry.contains("createdAt"));
    EXPECT_EQ(figure(detail.row(), "payouts"), 150000) << "the figures reloaded";

    // The shift closed: the till payout cannot be deleted.
    openCashShift(false);
    // The refusal leaves the entry listed, so the same object can be used for the next attempts.
    run(detail.remove(entry));
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed.at(1).at(0).toString(), en().shiftAlreadyClosed);
    EXPECT_EQ(detail.entries().size(), 1);

    // A refusal of another status shows the server's text; a declined question sends nothing.
    answerOnce(qs("DELETE"), PayrollRoute, 400, QByteArray(R"({"error":"Нельзя"})"));
    run(detail.remove(entry));
    EXPECT_EQ(failed.at(2).at(0).toString(), qs("Нельзя"));
    // Until now no question was set, and the removals went straight to the server. With one that
    // answers no, the count of DELETE requests must not move.
    detail.setConfirm([]() -> QCoro::Task<bool> { co_return false; });
    const int deletes = server.http().countRequests(qs("DELETE"), PayrollRoute);
    run(detail.remove(entry));
    EXPECT_EQ(server.http().countRequests(qs("DELETE"), PayrollRoute), deletes);
}

TEST_F(PayrollStateTest, AnAcceptedChangeShowsEvenIfTheReloadFails)
{
    openCashShift();
    const QString month = currentPayrollMonth();
    // The row is made by hand and not loaded, so its balance of 7 is known without the server.
    PayrollDetailState detail(TovuApi(server.locationId()),
                              manager(),
                              month,
                              record(R"({"userId":"u-cook","name":"Cook","balance":7})"),
                              {});
    QSignalSpy failed(&detail, &PayrollDetailState::failed);
    answerOnce(qs("GET"), PayrollRoute, 503, QByteArray("{}"));
    run(detail.add(EntryResult{qs("advance"), 5000, qs("rent"), true}));
    EXPECT_TRUE(detail.hasChanged());
    ASSERT_EQ(detail.entries().size(), 1) << "the stored advance is listed, not offered twice";
    EXPECT_EQ(detail.entries().at(0).at("kind"), "advance");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), en().noConnection) << "the reload's failure";

    // The reload that works lists the server's entries; a delete drops the id at once.
    run(detail.add(EntryResult{qs("bonus"), 100, {}, false}));
    ASSERT_EQ(detail.entries().size(), 2);
    answerOnce(qs("GET"), PayrollRoute, 503, QByteArray("{}"));
    // The first entry is the advance. Its removal is accepted and the reload after it fails, so
    // the bonus that remains shows that the list was changed without the server's new answer.
    run(detail.remove(detail.entries().at(0)));
    ASSERT_EQ(detail.entries().size(), 1);
    EXPECT_EQ(detail.entries().at(0).at("kind"), "bonus");

    // A reload without the employee's row keeps the old figures with the new entries.
    answerOnce(qs("GET"),
               PayrollRoute,
               200,
               QByteArray(R"({"rows":[],"entries":[{"userId":"u-cook","id":"x","kind":"fine"}]})"));
    // Read before the add and compared after it. The canned answer lists no rows, so there is
    // nothing to replace the figures with, while its single entry "x" replaces the whole list, the
    // bonus included.
    const qint64 balance = figure(detail.row(), "balance");
    run(detail.add(EntryResult{qs("fine"), 100, {}, false}));
    EXPECT_EQ(figure(detail.row(), "balance"), balance);
    ASSERT_EQ(detail.entries().size(), 1);
    EXPECT_EQ(detail.entries().at(0).at("id"), "x");
}
