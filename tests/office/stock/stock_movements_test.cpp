// One item's movement history without widgets: the period's bounds and what is sent, the
// quantity and money texts, the labels, titles, subtitles and notes of the rows, what a row
// opens, and the loads against the in-process stand-in (refusals, no connection, retries,
// overlapping loads and a screen closed meanwhile).

#include "api/api_test_fixture.h"
#include "api/office_api_test_support.h"

#include "format.h"
#include "i18n.h"
#include "i18n/stock_movements_l10n.h"
#include "stock_movements_screen.h"

#include <boost/json/parse.hpp>

#include <memory>

using namespace tovu;
using namespace tovu::movements;
using namespace tovu::test;
using boost::json::object;

namespace {

// The fallback record: what a state without a scope reads.
const StockMovementsL &t()
{
    // Expected labels are read from this record instead of being spelled out, so rewording a text
    // does not break the tests below.
    return stockMovementsL(nullptr);
}

// The sign expected before outgoing quantities is U+2212, the typographic minus. An ASCII hyphen
// in an expected text would look the same in the log and still fail.
const QString Minus = QString(QChar(0x2212));

// Text without an offset or a Z is read as local time, as the screen's own bounds are; wire()
// turns it into UTC where a test compares it with a request.
QDateTime local(const char *text)
{
    return QDateTime::fromString(qs(text), Qt::ISODate);
}

} // namespace

// The current day is an argument of periodRange, so this table does not depend on the date it runs
// on. A chosen chip overrides the opener's bounds; without a chip those bounds pass through as
// they are.
TEST(StockMovementsRange, ChipsAndTheOpenersBounds)
{
    const QDate today(2026, 12, 31);
    // The start of tomorrow rolls into the next month and year.
    const QDateTime end(QDate(2027, 1, 1), QTime(0, 0));
    // Both bounds lie off midnight on purpose: if a custom range were rounded to whole days, 09:00
    // and 18:00 would be lost and the custom cases would fail.
    const QDateTime start = local("2026-11-03T09:00:00");
    const QDateTime until = local("2026-11-10T18:00:00");
    const struct
    {
        const char *label;
        // No value means no chip is selected and the opener's own bounds apply.
        std::optional<Period> period;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        // A chip's start is counted back in steps of 24 hours from the start of tomorrow, so today
        // is included. With today at 31 December 2026 the end is 1 January 2027, 00:00; today
        // starts on 31 December, the week on 25 December and the month on 2 December.
        std::optional<QDateTime> wantStart;
        std::optional<QDateTime> wantEnd;
    } cases[] = {
        {"today", Period::today, start, until, end.addSecs(-24 * 3600), end},
        {"week", Period::week, std::nullopt, std::nullopt, end.addSecs(-7 * 24 * 3600), end},
        {"month", Period::month, std::nullopt, std::nullopt, end.addSecs(-30 * 24 * 3600), end},
        {"all time", Period::all, start, until, std::nullopt, std::nullopt},
        {"custom, both", std::nullopt, start, until, start, until},
        {"custom, the start alone", std::nullopt, start, std::nullopt, start, std::nullopt},
        {"custom, none", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // The bounds are compared as optionals, so an open side must be truly absent; an invalid
        // QDateTime in its place would not pass.
        const Range r = periodRange(c.period, c.start, c.end, today);
        EXPECT_EQ(r.start, c.wantStart) << c.label;
        EXPECT_EQ(r.end, c.wantEnd) << c.label;
    }
}

TEST(StockMovementsTexts, QuantitiesAndMoney)
{
    // The expected money goes through formatMoney as well, which leaves the rounding and the
    // currency's suffix to be checked here. -100.5 must become -101, where cutting off the
    // fraction or rounding half up would give -100.
    const struct
    {
        const char *label;
        // The function under test runs while the table is being built, so each row holds a
        // finished text and the loop only compares.
        QString got;
        // Qt treats a null and an empty QString as equal, so QString() asks for no text at all,
        // including no stray unit or currency after a missing number.
        QString want;
    } cases[] = {
        {"no unit: no trailing blank", qtyText(12.5, QString()), qs("12.5")},
        {"with a unit", qtyText(12.5, qs("kg")), qs("12.5 kg")},
        {"missing", qtyText(std::nullopt, qs("kg")), QString()},
        {"signed, in", signedText(3, QString()), qs("+3")},
        {"signed, out", signedText(-0.25, qs("kg")), Minus + qs("0.25 kg")},
        {"signed, zero has no sign", signedText(0, qs("pcs")), qs("0 pcs")},
        {"signed, missing", signedText(std::nullopt, qs("pcs")), QString()},
        {"money without a feed", moneyText(150050, QString()), formatMoney(150050)},
        {"money rounds half away from zero",
         moneyText(-100.5, qs("UZS")),
         formatMoney(-101) + qs(" UZS")},
        {"money missing", moneyText(std::nullopt, qs("UZS")), QString()},
        {"the answer's unit", unitOf(obj(R"({"item":{"unit":"l"}})")), qs("l")},
        {"a unit of another type, as text", unitOf(obj(R"({"item":{"unit":5}})")), qs("5")},
        {"no item", unitOf(obj(R"({"opening":1})")), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.label;
}

// typeLabel names the movement and docLabel the row's title. They are checked on the same rows
// because the title falls back to the type's label when the document has no name of its own, as
// with a manual one.
TEST(StockMovementsTexts, LabelsTitlesSubtitlesAndNotes)
{
    const struct
    {
        const char *label;
        // A document's number may come as a JSON number (41) or as a string ("7"); both must give
        // the same kind of title.
        const char *row;
        // For a write-off the type alone does not decide the label. Tied to an order, a positive
        // quantity reads as a return and a negative one as a write-off; with a manual document
        // even a positive quantity stays a write-off.
        QString type;
        // A number is shown for checks, purchases and transfers. A count keeps its plain title
        // even when it has one, and a check or purchase without a number falls back to the
        // unnumbered title.
        QString title;
    } cases[] = {
        {"a sale",
         R"({"type":"sale_deduction","doc":{"kind":"order","number":41}})",
         t().sale,
         fmt(t().checkNumber, {{qs("n"), qs("41")}})},
        {"a check's write-off in",
         R"({"type":"writeoff","quantity":1,"doc":{"kind":"order"}})",
         t().returnMovement,
         t().check},
        {"a check's write-off out",
         R"({"type":"writeoff","quantity":-1,"doc":{"kind":"order"}})",
         t().writeOff,
         t().check},
        {"a manual write-off in",
         R"({"type":"writeoff","quantity":1,"doc":{"kind":"manual"}})",
         t().writeOff,
         t().writeOff},
        {"a supply",
         R"({"type":"supply","doc":{"kind":"purchase","number":"7"}})",
         t().supply,
         fmt(t().purchaseNumber, {{qs("n"), qs("7")}})},
        {"a purchase without a number",
         R"({"type":"supply","doc":{"kind":"purchase"}})",
         t().supply,
         t().purchase},
        {"a numbered count",
         R"({"type":"inventory_adjust","doc":{"kind":"count","number":3}})",
         t().balanceCorrection,
         t().stockCount},
        {"a production",
         R"({"type":"production","doc":{"kind":"production"}})",
         t().production,
         t().production},
        {"used in production",
         R"({"type":"production_consume","doc":{"kind":"production"}})",
         t().usedInProduction,
         t().usedInProduction},
        {"a return",
         R"({"type":"return","doc":{"kind":"manual"}})",
         t().returnMovement,
         t().returnMovement},
        {"a transfer",
         R"({"type":"transfer","doc":{"kind":"transfer","number":2}})",
         t().transfer,
         fmt(t().transferNumber, {{qs("n"), qs("2")}})},
        {"an unknown type",
         R"({"type":"teleport","doc":{"kind":"manual"}})",
         t().operation,
         t().operation},
        {"no type, no document", R"({})", t().operation, t().operation},
        {"a document that is no object", R"({"type":"supply","doc":"x"})", t().supply, t().supply},
    };
    for (const auto &c : cases) {
        // The empty object and the document that is a plain string must go through both calls
        // without throwing, since the rows come straight from the server's answer.
        const object row = obj(c.row);
        EXPECT_EQ(typeLabel(row, t()), c.type) << c.label;
        EXPECT_EQ(docLabel(row, t()), c.title) << c.label;
    }

    const QString at = qs("2026-03-05T09:30:00.000Z");
    // The expected time takes the same road as a shown one, from UTC to local time and then
    // through fmtDateTime, so the test holds in whatever time zone it runs.
    const QString when = fmtDateTime(QDateTime::fromString(at, Qt::ISODateWithMs).toLocalTime());
    // The dot stands only between parts that are present. A row with just a type and a person
    // gives one dot, and a row with neither time nor other parts gives an empty subtitle.
    const QString dot = qs(" · ");
    const struct
    {
        const char *label;
        const char *row;
        // No value stands for a note that is absent, blank or hidden because of the document's
        // kind. It differs from an empty text, so a noteOf that returned "" for a note of blanks
        // would fail here.
        std::optional<QString> note;
        // The parts follow one order: time, type, person or counterparty, note. A manual document
        // leaves the type out, while a production keeps it although its title reads the same.
        QString subtitle;
    } notes[] = {
        {"manual: no type, the note trimmed",
         R"({"at":"2026-03-05T09:30:00.000Z","type":"writeoff","quantity":-1,
             "doc":{"kind":"manual"},"by":"Aziz","note":"  broken  "})",
         qs("broken"),
         when + dot + qs("Aziz") + dot + qs("broken")},
        {"production: with the type and its note",
         R"({"at":"2026-03-05T09:30:00.000Z","type":"production","doc":{"kind":"production"},
             "note":"batch 2"})",
         qs("batch 2"),
         when + dot + t().production + dot + qs("batch 2")},
        {"what a production used: no note",
         R"({"at":"2026-03-05T09:30:00.000Z","type":"production_consume",
             "doc":{"kind":"production"},"note":"batch 2"})",
         std::nullopt,
         when + dot + t().usedInProduction},
        {"a purchase's note is hidden",
         R"({"at":"2026-03-05T09:30:00.000Z","type":"supply","doc":{"kind":"purchase","id":"po-1"},
             "counterparty":"Bean Co","note":"purchase order"})",
         std::nullopt,
         when + dot + t().supply + dot + qs("Bean Co")},
        {"a count's and a transfer's too",
         R"({"type":"transfer","doc":{"kind":"transfer"},"note":"x"})",
         std::nullopt,
         t().transfer},
        {"a blank note is none",
         R"({"type":"supply","doc":{"kind":"manual"},"note":"   "})",
         std::nullopt,
         QString()},
        {"no time, no document: the parts present",
         R"({"type":"sale_deduction","by":"Dilnoza"})",
         std::nullopt,
         t().sale + dot + qs("Dilnoza")},
        {"an unreadable time is left out",
         R"({"at":"yesterday","doc":{"kind":"manual"}})",
         std::nullopt,
         QString()},
    };
    for (const auto &c : notes) {
        const object row = obj(c.row);
        // The note is checked alone and then inside the subtitle, which must use the trimmed and
        // filtered form: "  broken  " ends the line as "broken", and a purchase's note must not
        // appear there either.
        EXPECT_EQ(noteOf(row), c.note) << c.label;
        EXPECT_EQ(subtitle(row, t()), c.subtitle) << c.label;
    }
}

TEST(StockMovementsTexts, TheDetailsDialogsLines)
{
    // This row fills the optional lines of the dialog and mixes a plain string into the dishes, so
    // that one call covers both the full layout and an entry that has to be skipped.
    const object sale = obj(R"({"at":"2026-03-05T09:30:00.000Z","type":"sale_deduction",
        "quantity":-0.036,"doc":{"kind":"order","id":"o-1","number":41},"by":"Dilnoza",
        "costPerUnit":28000000,"value":-1008000.4,"note":"n",
        "dishes":[{"name":"Cappuccino","quantity":2,"usesItem":true},
                  {"name":"Croissant","quantity":1},"not a dish"]})");
    const QList<DetailLine> lines = detailLines(sale, qs("kg"), QString(), t());
    // The checks below index into the list, so a wrong size has to stop the test here instead of
    // reading past the end.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0].label, t().sale);
    // The first line pairs the movement's type with its signed quantity, so it follows the same
    // sign and unit rules as a row of the list.
    EXPECT_EQ(lines[0].value, Minus + qs("0.036 kg"));
    EXPECT_EQ(lines[1].label, t().when);
    EXPECT_FALSE(lines[1].value.isEmpty());
    EXPECT_EQ(lines[2].value, formatMoney(28000000)) << "no feed: no currency, no blank";
    // The value is rounded to a whole amount before formatting: -1008000.4 becomes -1008000.
    EXPECT_EQ(lines[3].value, formatMoney(-1008000));
    EXPECT_EQ(lines[4].label, t().postedBy);
    EXPECT_EQ(lines[5].label, t().note);
    const QList<DishLine> dishes = dishLines(sale);
    // Three entries went in and two come out, because the string among them is no dish.
    ASSERT_EQ(dishes.size(), 2);
    EXPECT_EQ(dishes[0].text, qs("Cappuccino ×2"));
    EXPECT_TRUE(dishes[0].usesItem);
    // A quantity of one is still written out as ×1.
    EXPECT_EQ(dishes[1].text, qs("Croissant ×1"));
    // An entry without the usesItem flag counts as one that does not use the item.
    EXPECT_FALSE(dishes[1].usesItem);

    // A purchase hides its note in the dialog too; a missing amount shows empty.
    const QList<DetailLine> bare
        = detailLines(obj(R"({"type":"supply","doc":{"kind":"purchase"},"note":"x"})"),
                      QString(),
                      qs("UZS"),
                      t());
    // The type, time, cost and value lines stay even when the row has nothing for them; the person
    // and the note are dropped. That leaves four, with the value at index 3.
    ASSERT_EQ(bare.size(), 4);
    // A missing amount takes the currency away with it, so the line is empty and not a lone "UZS".
    EXPECT_EQ(bare[3].value, QString());
    // An object where a list is expected counts as no dishes.
    EXPECT_TRUE(dishLines(obj(R"({"dishes":{}})")).isEmpty());
}

// Purchases, transfers and counts open a screen of their own, but only with an id that is not
// empty, since that id is what the screen is opened with. A number does not replace it. The rest,
// a check with an id included, falls back to the details dialog.
TEST(StockMovementsOpen, WhatARowOpens)
{
    const struct
    {
        const char *label;
        const char *row;
        Opens opens;
    } cases[] = {
        {"a purchase", R"({"doc":{"kind":"purchase","id":"po-1"}})", Opens::purchaseOrder},
        {"a transfer", R"({"doc":{"kind":"transfer","id":"tr-1"}})", Opens::transfer},
        {"a count", R"({"doc":{"kind":"count","id":"sc-1"}})", Opens::count},
        {"a purchase without an id", R"({"doc":{"kind":"purchase","number":1}})", Opens::details},
        {"a count with an empty id", R"({"doc":{"kind":"count","id":""}})", Opens::details},
        {"a check", R"({"doc":{"kind":"order","id":"o-1"}})", Opens::details},
        {"no document", R"({})", Opens::details},
    };
    for (const auto &c : cases)
        EXPECT_EQ(opensWith(obj(c.row)), c.opens) << c.label;
}

namespace {

// The signed-in user of these loads. The id matters beyond the screen, because it travels with the
// request as userId and is checked there.
RosterUser reader()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("reports.view");
    return u;
}

// Faults are registered under the route's pattern, so :locationId stays a placeholder here and is
// not filled in with the server's location.
const QString MovementsRoute = QStringLiteral("/api/pos/:locationId/stock/movements");

class StockMovementsLoad : public ApiFixture
{
protected:
    // The order of the two members matters. They are destroyed in reverse, so the list goes first,
    // while the state its declaration was built from still exists. Returning the struct by value
    // is fine, since moving a unique_ptr leaves the object at the same address.
    struct Screen
    {
        std::unique_ptr<StockMovementsState> state;
        std::unique_ptr<OfficeListState> list;
    };
    Screen make(std::optional<QDateTime> start = std::nullopt,
                std::optional<QDateTime> end = std::nullopt)
    {
        Screen s;
        s.state = std::make_unique<StockMovementsState>(TovuApi(server.locationId()),
                                                        reader(),
                                                        qs("p-coffee-beans"),
                                                        qs("Coffee beans"),
                                                        start,
                                                        end);
        // The two need each other, so they are joined in steps: the state first, then the list
        // from a declaration that points to the state, then attach() so that choosing a period can
        // reload the list.
        s.list = std::make_unique<OfficeListState>(stockMovementsDeclaration(s.state.get()));
        s.state->attach(s.list.get());
        return s;
    }
    // A QCoro task can only be moved, so the test hands it over here, and the checks after the
    // call see the finished load.
    void run(QCoro::Task<void> task) { test::await(std::move(task)); }
    // The bounds of the last request; empty when not sent.
    std::pair<QString, QString> sentBounds()
    {
        // The times hold colons, which may be percent-encoded in the query; full decoding makes
        // them comparable with the plain text from wire().
        const standin::HttpRequest &r = lastRequest();
        return {r.query.queryItemValue(qs("from"), QUrl::FullyDecoded),
                r.query.queryItemValue(qs("to"), QUrl::FullyDecoded)};
    }
    static QString wire(const QDateTime &t)
    {
        // The format is UTC with three digits of milliseconds and a Z. On a machine at UTC+5,
        // local midnight on 1 March 2026 becomes 2026-02-28T19:00:00.000Z.
        return t.toUTC().toString(qs("yyyy-MM-dd'T'HH:mm:ss.zzz")) + qs("Z");
    }
    void fail(int status, const char *body)
    {
        server.http().setFault(
            qs("GET"),
            MovementsRoute,
            standin::Fault{.status = status, .body = QByteArray(body), .times = 1});
    }
};

} // namespace

TEST_F(StockMovementsLoad, WhatEachPeriodSends)
{
    // Without bounds: the month up to the start of tomorrow, in UTC.
    {
        Screen s = make();
        // With no bounds from the opener the screen starts on the month chip, before anything has
        // been loaded.
        EXPECT_EQ(s.state->period(), Period::month);
        run(s.list->reload());
        const QDateTime end(QDate::currentDate().addDays(1), QTime(0, 0));
        EXPECT_EQ(sentBounds(), std::pair(wire(end.addSecs(-30 * 24 * 3600)), wire(end)));
        EXPECT_EQ(lastRequest().query.queryItemValue(qs("productId")), qs("p-coffee-beans"));
        EXPECT_EQ(lastRequest().query.queryItemValue(qs("userId")), qs("u-head"));

        // All time: no bounds.
        run(s.state->choose(Period::all));
        EXPECT_EQ(s.state->period(), Period::all);
        // queryItemValue gives an empty text for a parameter that is not there, so this pair means
        // that neither bound was sent.
        EXPECT_EQ(sentBounds(), std::pair(QString(), QString()));
    }
    // The reports' bounds: exactly those, no chip.
    const QDateTime start = local("2026-03-01T00:00:00");
    const QDateTime end = local("2026-03-08T00:00:00");
    {
        Screen s = make(start, end);
        // Bounds from the opener leave the chips unselected, since no chip describes that range.
        EXPECT_EQ(s.state->period(), std::nullopt);
        run(s.list->reload());
        EXPECT_EQ(sentBounds(), std::pair(wire(start), wire(end)));
    }
    // One bound alone: none sent.
    {
        Screen s = make(start, std::nullopt);
        EXPECT_EQ(s.state->period(), std::nullopt);
        run(s.list->reload());
        // periodRange keeps a lone start, as the table at the top shows, yet the request carries
        // neither bound: a range goes out as a pair or not at all.
        EXPECT_EQ(sentBounds(), std::pair(QString(), QString()));
    }
}

TEST_F(StockMovementsLoad, TheAnswerAndItsGaps)
{
    Screen s = make();
    // Before the first load there is no answer, which the screen must be able to tell from an
    // answer with empty fields.
    EXPECT_FALSE(s.state->answer());
    // All time sends no bounds, so no date limit can keep the sample sale out of the answer.
    run(s.state->choose(Period::all));
    ASSERT_TRUE(s.state->answer());
    EXPECT_EQ(unitOf(*s.state->answer()), qs("kg"));
    EXPECT_FALSE(s.state->answer()->contains("rows")) << "the list keeps the rows";
    ASSERT_EQ(s.list->rows().size(), 1) << "the sample sale";
    EXPECT_EQ(docLabel(s.list->rows().at(0), t()), fmt(t().checkNumber, {{qs("n"), qs("41")}}));

    // Gaps and rows that are no objects: empty parts, nothing else.
    fail(200, R"({"ok":true,"rows":[{"type":"supply"},7,"x"]})");
    run(s.list->reload());
    EXPECT_EQ(s.list->phase(), OfficeListState::Phase::Loaded);
    // Of the three entries only the object becomes a row; 7 and "x" are dropped without turning
    // the load into an error.
    ASSERT_EQ(s.list->rows().size(), 1);
    EXPECT_EQ(signedText(numberAt(s.list->rows().at(0), "quantity"), QString()), QString());
    // A missing balance must stay missing. Reading it as 0 would show a stock figure the server
    // never gave.
    EXPECT_FALSE(numberAt(*s.state->answer(), "opening"));
    // No rows at all: the empty phase.
    fail(200, R"({"ok":true,"opening":2,"closing":2})");
    run(s.list->reload());
    // An answer without a rows field is a success with nothing to list, so the phase is Empty and
    // not Error, even though both balances are present.
    EXPECT_EQ(s.list->phase(), OfficeListState::Phase::Empty);
}

TEST_F(StockMovementsLoad, FailuresAndRetries)
{
    Screen s = make();
    // A successful load comes first, so the failures below hit a screen that already shows rows.
    run(s.state->choose(Period::week));
    ASSERT_EQ(s.list->phase(), OfficeListState::Phase::Loaded);

    const struct
    {
        const char *label;
        int status;
        const char *body;
        QString error;
    } cases[] = {
        {"a refusal shows the server's text",
         409,
         R"({"error":"Товар не найден"})",
         qs("Товар не найден")},
        {"a server failure", 503, "{}", t().noConnection},
    };
    for (const auto &c : cases) {
        // The fault is planted before the chip is chosen, because it catches the next request to
        // the route.
        fail(c.status, c.body);
        // In the second round today is already the selected chip. Choosing it must still send a
        // request, or the planted 503 would not be met.
        run(s.state->choose(Period::today));
        EXPECT_EQ(s.list->phase(), OfficeListState::Phase::Error) << c.label;
        EXPECT_EQ(s.state->error(), c.error) << c.label;
        // A failed load must also end the loading state, or the screen would stay busy with its
        // error hidden behind it.
        EXPECT_FALSE(s.state->loading()) << c.label;
        // Try again keeps the period.
        run(s.list->reload());
        // The chip chosen for the failed load stays selected, and the retry asks for its bounds,
        // not for those of the week that loaded before.
        EXPECT_EQ(s.state->period(), Period::today) << c.label;
        EXPECT_EQ(s.state->error(), std::nullopt) << c.label;
        const QDateTime end(QDate::currentDate().addDays(1), QTime(0, 0));
        EXPECT_EQ(sentBounds(), std::pair(wire(end.addSecs(-24 * 3600)), wire(end))) << c.label;
    }
}

TEST_F(StockMovementsLoad, OnlyTheLatestLoadShowsAndAClosedScreenTakesNone)
{
    Screen s = make();
    // The month's answer is slower than all time's; the later chip still wins.
    fail(200, R"({"ok":true,"opening":1,"closing":1,"rows":[{"type":"supply"}]})");
    // A QCoro task starts running when it is called, so the month's load is already under way, and
    // first in line for the planted answer, when the next line chooses all time.
    QCoro::Task<void> first = s.state->choose(Period::month);
    run(s.state->choose(Period::all));
    // The older load is allowed to finish last. Its answer must be thrown away, although it
    // arrives after the newer one has been shown.
    run(std::move(first));
    EXPECT_EQ(s.state->period(), Period::all);
    ASSERT_EQ(s.list->rows().size(), 1);
    EXPECT_EQ(valueText(s.list->rows().at(0), "type"), qs("sale_deduction"));

    // Closed while the answer is on its way: nothing is touched.
    Screen closing = make();
    QCoro::Task<void> pending = closing.list->reload();
    // The list goes before the state, in the same order as when a Screen is destroyed, because its
    // declaration points to the state.
    closing.list.reset();
    closing.state.reset();
    // The coroutine resumes with both objects gone, so after each wait it has to find out whether
    // they still exist before it uses a member.
    run(std::move(pending));
    // There is no value to compare; getting this far without a crash is the result.
    SUCCEED();
}

TEST_F(StockMovementsLoad, OpeningARowLoadsNothingAgain)
{
    Screen s = make();
    run(s.list->reload());
    // The count is taken after the first load, so the comparison at the end sees only requests
    // caused by opening rows.
    const qsizetype requests = server.http().requests().size();
    QList<std::pair<Opens, QString>> opened;
    QList<object> shown;
    // The handler stands in for real navigation and records what would have opened. It ignores the
    // widget, which is why the calls below can pass null.
    s.state->setOpenDocument([&opened](QWidget *, Opens opens, QString id) -> QCoro::Task<void> {
        opened << std::pair(opens, id);
        co_return;
    });
    s.state->setShowDetails([&shown](QWidget *, object row) -> QCoro::Task<void> {
        shown << row;
        co_return;
    });
    run(s.state->open(nullptr, obj(R"({"doc":{"kind":"count","id":"sc-1"}})")));
    run(s.state->open(nullptr, obj(R"({"doc":{"kind":"purchase","number":1}})")));
    // This one goes through the list's own edit action, as a tap on a row does, and must end in
    // the same handler as a direct call to open().
    run(s.list->edit(nullptr, obj(R"({"doc":{"kind":"transfer","id":"tr-1"}})")));
    EXPECT_EQ(opened,
              (QList<std::pair<Opens, QString>>{{Opens::count, qs("sc-1")},
                                                {Opens::transfer, qs("tr-1")}}));
    ASSERT_EQ(shown.size(), 1) << "a purchase without an id opens the dialog";
    EXPECT_EQ(server.http().requests().size(), requests);
}
