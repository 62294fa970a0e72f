// The guest bill of a table's tab line by line, and the two flows of the tables screen that print
// to paper: the pre-check (bill marked requested through the outbox, preview, print) and the next
// course (fired order by order, the rest queued, the kitchen tickets on the station printers).

#include "floor/floor_fixture.h"

#include "api_transport.h"
#include "escpos_text.h"
#include "fake_printer.h"
#include "floor_next_course.h"
#include "floor_precheck.h"
#include "floor_tables_screen.h"
#include "i18n.h"
#include "printer.h"
#include "printer_slip.h"
#include "printer_words.h"

#include <QTest>

#include "i18n/floor_l10n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/offline_ops_l10n.h"

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

// Feeds hand-written JSON tabs to tabBillLines and to a TablesState, then compares the paper
// lines, outbox records and toasts with expected values. The BillLines tests call the formatter
// directly; the PaperFlows tests go through the screen, with the tab fetch, the course call and
// the dialogs scripted and the printers on loopback. Both fixtures pin the print clock to this
// moment, which the bill prints as "01.03.2030 14:05", and unpin it on teardown. In PaperFlows the
// order matters: the printers listen, the venue is held, the script is replaced if needed, and
// only then is the screen made.
const QDateTime PrintedAt(QDate(2030, 3, 1), QTime(14, 5));

// The id is always "m1", the table that holdVenue puts in its feed. A null zone leaves the field
// untouched, while "" sets an empty string; the head test expects an empty left cell for both.
MenuTable tableNamed(const char *name, const char *zone)
{
    MenuTable t;
    t.id = QStringLiteral("m1");
    t.name = QString::fromUtf8(name);
    if (zone)
        t.zone = QString::fromUtf8(zone);
    return t;
}

// What Slip makes of one call, to find it among a bill's lines.
QStringList itemRow(int width, const QString &name, const QString &qty, const QString &amount)
{
    // A fresh Slip holds nothing but this row, which may be several lines when the name wraps. The
    // width has to equal that of the bill being searched, or no line will match.
    Slip s(width);
    s.item(name, qty, amount);
    return s.lines;
}
QStringList pairRow(int width, const QString &left, const QString &right)
{
    Slip s(width);
    s.pair(left, right);
    return s.lines;
}

// Looks for part as an unbroken run of whole, equal lines, so it also proves their order and that
// nothing stands between them. An empty part is found at once; a part longer than the bill is
// never found.
bool holds(const QStringList &lines, const QStringList &part)
{
    for (qsizetype i = 0; i + part.size() <= lines.size(); ++i)
        if (lines.mid(i, part.size()) == part)
            return true;
    return false;
}

// One string per bill lets a failed comparison show the full text instead of a list of lines.
QString joined(const QStringList &lines)
{
    return lines.join(u'\n');
}

class BillLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setPrintClock([] { return PrintedAt; });
    }
    // The clock is set for the whole process, so it is handed back empty here; otherwise the
    // pinned time would stay for tests that run later.
    void TearDown() override { setPrintClock({}); }

    // The tab must be a JSON object. The parsed value is a temporary that lives until tabBillLines
    // returns, which is long enough because the lines come back by value.
    QStringList bill(std::string_view tab,
                     int width = 48,
                     bool roundTotals = false,
                     MenuTable table = tableNamed("5", "Main"),
                     const char *language = "ru")
    {
        return tabBillLines(json::parse(tab).as_object(),
                            table,
                            ReceiptLayout::defaultLayout(),
                            width,
                            QString::fromUtf8(language),
                            roundTotals);
    }
};

} // namespace

TEST_F(BillLines, QuantitiesAndAmountsOfItems)
{
    struct Case
    {
        const char *item;
        const char *qty;
        qint64 amount;
    };
    // Amounts are in hundredths. Halves round away from zero: 0.5 x 3333 = 1666.5 gives 1667, and
    // the negative price gives -1667. A quantity that is missing or not a number counts as 1, and
    // a price that is not a number as 0. A name given per language is read in the bill's language,
    // here "ru".
    const QList<Case> cases{
        {R"({"name":"Чай","quantity":1.5,"unitPrice":1000})", "1,5", 1500},
        {R"({"name":"Чай","quantity":2.0,"unitPrice":1000})", "2", 2000},
        {R"({"name":"Чай","unitPrice":1000})", "1", 1000},
        {R"({"name":"Чай","quantity":0.5,"unitPrice":3333})", "0,5", 1667},
        {R"({"name":"Чай","quantity":0.5,"unitPrice":-3333})", "0,5", -1667},
        {R"({"name":"Чай","quantity":"two","unitPrice":"a lot"})", "1", 0},
        {R"({"name":{"uz":"Choy","ru":"Чай"},"quantity":3,"unitPrice":500})", "3", 1500},
    };
    for (const Case &c : cases) {
        // Each item is spliced in as the only line of one order. The total stays 0 because this
        // test looks only at the item row.
        const std::string tab
            = std::string(R"({"orders":[{"items":[)") + c.item + R"(]}],"total":0})";
        const QStringList lines = bill(tab);
        // The expected row is built with the same Slip and money formatter, so this checks the
        // numbers and the name, not the column layout; the golden bills further down pin the
        // layout.
        EXPECT_TRUE(holds(lines,
                          itemRow(48,
                                  QStringLiteral("Чай"),
                                  QString::fromUtf8(c.qty),
                                  ReceiptPrinter::receiptMoney(c.amount))))
            << c.item << "\n"
            << joined(lines).toStdString();
    }
}

TEST_F(BillLines, WeighedLinesShowTheirWeightInTheUnit)
{
    struct Case
    {
        const char *unit; // null: none
        const char *language;
        const char *detail;
    };
    // The price prints as 12 000 000 hundredths = 120 000. Any unit but "g" here, even a missing
    // one or a piece unit, is shown as kilograms with three decimals; "g" shows whole grams. The
    // unit's spelling follows the language: "кг" for ru, "kg" for uz.
    const QList<Case> cases{
        {"шт", "ru", "  0,350 кг x 120 000"},
        {nullptr, "ru", "  0,350 кг x 120 000"},
        {"kg", "uz", "  0,350 kg x 120 000"},
        {"g", "ru", "  350 г x 120 000"},
    };
    for (const Case &c : cases) {
        // The same weight is given in the unit of the case: 350 for grams, 0.35 otherwise.
        const bool grams = c.unit && QString::fromUtf8(c.unit) == QLatin1String("g");
        boost::json::object item{{"name", "Плов"},
                                 {"quantity", grams ? 350.0 : 0.35},
                                 {"unitPrice", 12000000},
                                 {"soldByWeight", true}};
        // The key is added only when there is a unit, so the null case tests an absent field and
        // not a JSON null.
        if (c.unit)
            item["unit"] = c.unit;
        boost::json::object tab{
            {"orders", boost::json::array{{{"items", boost::json::array{item}}}}}, {"total", 0}};
        const QStringList lines = tabBillLines(tab,
                                               tableNamed("5", "Main"),
                                               ReceiptLayout::defaultLayout(),
                                               48,
                                               QString::fromUtf8(c.language),
                                               false);
        EXPECT_TRUE(holds(lines, pairRow(48, QString::fromUtf8(c.detail), QString())))
            << (c.unit ? c.unit : "no unit") << "\n"
            << joined(lines).toStdString();
    }
}

TEST_F(BillLines, TheTotalsPrintOnlyWhatApplies)
{
    // The labels are taken in "ru" because that is the language bill() uses by default; another
    // language here would make the absent checks pass for nothing.
    const PaperWords &w = paperLabels(u"ru");
    struct Case
    {
        const char *name;
        const char *totals;
        bool roundTotals;
        std::vector<std::pair<QString, QString>> present;
        std::vector<QString> absent;
    };
    // The tab's total is already net of the discount, so the subtotal adds it back: 1500000 +
    // 150000 prints as 16 500. Due is the total less what was prepaid: 15 000 - 5 000 = 10 000.
    // With rounding on, 12 345,67 goes down to 12 345, the rounding line shows -0,67, and 10
    // prepaid leaves 12 335.
    const QList<Case> cases{
        {"plain",
         R"("total":1500000)",
         false,
         {{w.subtotal + u':', QStringLiteral("15 000")}},
         {w.discount + u':', w.prepaid + u':', w.due + u':', w.rounding + u':'}},
        {"a discount",
         R"("total":1500000,"discount":150000)",
         false,
         {{w.subtotal + u':', QStringLiteral("16 500")},
          {w.discount + u':', QStringLiteral("-1 500")}},
         {w.prepaid + u':'}},
        {"paid ahead",
         R"("total":1500000,"prepaid":500000)",
         false,
         {{w.prepaid + u':', QStringLiteral("5 000")}, {w.due + u':', QStringLiteral("10 000")}},
         {w.discount + u':'}},
        {"rounded totals",
         R"("total":1234567,"prepaid":1000)",
         true,
         {{w.rounding + u':', QStringLiteral("-0,67")}, {w.due + u':', QStringLiteral("12 335")}},
         {}},
        {"rounded totals off", R"("total":1234567)", false, {}, {w.rounding + u':'}},
    };
    for (const Case &c : cases) {
        // The orders are empty, so the figures can only come from the tab's own total, discount
        // and prepaid, not from a sum of items.
        const QStringList lines
            = bill(std::string(R"({"orders":[],)") + c.totals + "}", 48, c.roundTotals);
        for (const auto &[label, value] : c.present)
            EXPECT_TRUE(holds(lines, pairRow(48, label, value)))
                << c.name << ": " << label.toStdString() << "\n"
                << joined(lines).toStdString();
        // Only the start of each line is compared, so a label that should be absent fails the test
        // whatever amount follows it.
        for (const QString &label : c.absent)
            for (const QString &line : lines)
                EXPECT_FALSE(line.startsWith(label)) << c.name << ": " << line.toStdString();
    }
}

TEST_F(BillLines, TheHeadReadsWhatTheTableAndTabGive)
{
    const PaperWords &w = paperLabels(u"ru");
    struct Case
    {
        const char *name;
        const char *tab;
        MenuTable table;
        QStringList expected;
    };
    // The two rows of a case are joined into one run, so they must follow each other directly.
    // With neither an opening nor a number the second row is still there, with both cells empty.
    // An opening that can't be parsed drops out without harming the bill number, and the number
    // may be JSON text as well as an integer.
    const QList<Case> cases{
        {"a hall, an opening and a number",
         R"({"openedAt":"2030-03-01T12:30:00","visitNumber":17,"total":0})",
         tableNamed("5", "Main"),
         pairRow(48, w.hall + QStringLiteral(": Main"), w.table + QStringLiteral(": 5"))
             + pairRow(48,
                       w.opened + QStringLiteral(": 01.03.2030 12:30"),
                       w.bill + QStringLiteral(" № 17"))},
        {"no hall, no opening",
         R"({"total":0})",
         tableNamed("T7", nullptr),
         pairRow(48, QString(), w.table + QStringLiteral(": T7")) + pairRow(48, {}, {})},
        {"an unreadable opening",
         R"({"openedAt":"yesterday","visitNumber":"A-3","total":0})",
         tableNamed("T7", ""),
         pairRow(48, QString(), w.table + QStringLiteral(": T7"))
             + pairRow(48, QString(), w.bill + QStringLiteral(" № A-3"))},
    };
    for (const Case &c : cases) {
        const QStringList lines = tabBillLines(json::parse(c.tab).as_object(),
                                               c.table,
                                               ReceiptLayout::defaultLayout(),
                                               48,
                                               QStringLiteral("ru"),
                                               false);
        EXPECT_TRUE(holds(lines, c.expected)) << c.name << "\n" << joined(lines).toStdString();
    }
}

namespace {

// Mixes the shapes a tab can take: names as plain text or per language, an option under a dish, a
// weighed line, a fractional quantity, and orders known by id or only by clientUuid. The total of
// 181 500 already has the 5 000 discount taken off.
constexpr std::string_view RealisticTab = R"({
  "locationName":"Чайхана Навруз","openedAt":"2030-03-01T12:30:00","visitNumber":42,
  "guestCount":3,"servedBy":["Бекзод","Азиз"],"total":18150000,"discount":500000,
  "prepaid":5000000,
  "orders":[
   {"id":"o1","items":[
     {"name":{"ru":"Плов","uz":"Osh"},"quantity":2,"unitPrice":4500000,
      "modifiers":[{"name":{"ru":"Без лука"}}]},
     {"name":"Чай зелёный","quantity":1,"unitPrice":800000}]},
   {"clientUuid":"c2","items":[
     {"name":"Шашлык из баранины на мангале","quantity":0.45,"unitPrice":16000000,
      "soldByWeight":true,"unit":"kg"},
     {"name":"Лепёшка","quantity":1.5,"unitPrice":400000}]}]})";

} // namespace

// Compares whole bills, so spacing, blank lines and order all count. At 32 columns the opening (24
// characters) and the bill number (9) need 33, so the opening wraps; at 48 both fit on one line.
// The long dish name likewise takes three lines at 32 and one at 48, with quantity and amount on
// its first line.
TEST_F(BillLines, ARealisticTabAtBothWidths)
{
    // "^" stands for the markup mark of the print engine's big and bold lines.
    const auto golden = [](const char *text) {
        // Every "^" is replaced, so no text in a golden bill may contain one of its own. The split
        // keeps empty parts, which makes blank lines part of the comparison.
        return QString::fromUtf8(text).replace(u'^', QChar(1)).split(u'\n');
    };
    // 2 × 45 000 = 90 000 with its option, 8 000, 0,450 kg at 160 000 = 72 000 and 1,5 × 4 000:
    // 186 500 before the 5 000 discount, 181 500 due, 50 000 paid ahead, 131 500 left.
    EXPECT_EQ(joined(bill(RealisticTab, 32)), joined(golden(R"(^BIG:Чайхана Навруз

^B:         ГОСТЕВОЙ СЧЁТ
Зал: Main                Стол: 5
Открыт: 01.03.2030
12:30                  Счёт № 42
Гостей: 3
Официант: Бекзод, Азиз
--------------------------------
Наименование   Кол-во      Сумма
--------------------------------
Плов                2     90 000
  + Без лука
Чай зелёный         1      8 000
Шашлык из       0,450     72 000
баранины на
мангале
  0,450 кг x 160 000
Лепёшка           1,5      6 000
--------------------------------
Полная сумма:            186 500
Скидка:                   -5 000
^B:ИТОГО К ОПЛАТЕ:          181 500
Внесено:                  50 000
Осталось:                131 500

  Напечатан: 01.03.2030 14:05
  Не является фискальным чеком

    СПАСИБО! ЖДЁМ ВАС СНОВА!)")));
    EXPECT_EQ(joined(bill(RealisticTab, 48)), joined(golden(R"(^BIG:Чайхана Навруз

^B:                 ГОСТЕВОЙ СЧЁТ
Зал: Main                                Стол: 5
Открыт: 01.03.2030 12:30               Счёт № 42
Гостей: 3
Официант: Бекзод, Азиз
------------------------------------------------
Наименование                   Кол-во      Сумма
------------------------------------------------
Плов                                2     90 000
  + Без лука
Чай зелёный                         1      8 000
Шашлык из баранины на мангале   0,450     72 000
  0,450 кг x 160 000
Лепёшка                           1,5      6 000
------------------------------------------------
Полная сумма:                            186 500
Скидка:                                   -5 000
^B:ИТОГО К ОПЛАТЕ:                          181 500
Внесено:                                  50 000
Осталось:                                131 500

          Напечатан: 01.03.2030 14:05
          Не является фискальным чеком

            СПАСИБО! ЖДЁМ ВАС СНОВА!)")));
}

namespace {

// Two kitchen stations on loopback printers and the device's receipt printer.
class PaperFlows : public FloorStoreFixture
{
protected:
    void SetUp() override
    {
        FloorStoreFixture::SetUp();
        setApiBase(closedLoopbackBase());
        setPrintClock([] { return PrintedAt; });
        // The three printers must be listening before holdVenue and setUpPrinter run, since those
        // write the ports into the venue feed and the preferences.
        hot.listen();
        bar.listen();
        receipt.listen();
    }
    void TearDown() override
    {
        // The screen is destroyed before the base fixture takes down what it set up, so it can't
        // outlive anything it works on.
        state.reset();
        setPrintClock({});
        FloorStoreFixture::TearDown();
    }
    // Stores a venue with one table, "m1", that is open with a total of 100. With stations false
    // the list is empty, so no kitchen printer is known.
    void holdVenue(bool stations = true)
    {
        // The station names "Hot" and "Bar" are what the items' "station" fields carry in the
        // course tests; change them in both places.
        const std::string list
            = stations
                  ? R"([{"id":"hot","name":"Hot","printerIp":"127.0.0.1","printerPort":)"
                        + std::to_string(hot.port())
                        + R"(},{"id":"bar","name":"Bar","printerIp":"127.0.0.1","printerPort":)"
                        + std::to_string(bar.port()) + "}]"
                  : "[]";
        feed = R"({"currency":"UZS","categories":[],"products":[],
            "capabilities":{"offlineOps":true},
            "tables":[{"id":"m1","name":"5","zone":"Main","x":40,"y":40}],
            "kitchenStations":)"
               + list + "}";
        holdFloor(feed, R"({"tables":[{"tableId":"m1","total":100}]})");
    }
    // Sets only the receipt printer. Kitchen tickets don't need it, as each station brings its own
    // address and port in the venue feed; a test that skips this call gets a bill preview without
    // a configured printer.
    void setUpPrinter()
    {
        prefs().setString(QStringLiteral("tovu.printer.host"), QStringLiteral("127.0.0.1"));
        prefs().setInt(QStringLiteral("tovu.printer.port"), receipt.port());
    }
    // Builds a new screen that answers with the given tab. Any earlier screen is destroyed, so a
    // reference from a previous call is dead. The context takes the current script, so a test that
    // wants a new script must assign it before calling this.
    TablesState &make(std::string_view tabJson)
    {
        RosterUser user;
        user.id = QStringLiteral("u-me");
        user.name = QStringLiteral("Bekzod");
        user.permissions = {QStringLiteral("order.pay")};
        state = std::make_unique<TablesState>(TovuApi(Loc), user, true);
        state->setContext(scriptedContext(script));
        tab = json::parse(tabJson).as_object();
        // Reads the member at each fetch, so the screen gets whatever the tab holds at that time,
        // as its own copy.
        state->setTabFetch([this](QString) { return answer(tab); });
        // The call is noted before its outcome is decided, so refused and timed-out calls show up
        // in fired too. Course 2 of order "o1" is noted as "o1:2". Each call uses up one outcome
        // from fires, and once that is empty the rest succeed.
        state->setFireCourse([this](QString ref, QString, qint64 course) {
            fired << QStringLiteral("%1:%2").arg(ref).arg(course);
            const Fire how = fires.empty() ? Fire::ok : fires.front();
            if (!fires.empty())
                fires.pop_front();
            return fireAs(how);
        });
        // Comes last, so that nothing the screen does on starting can miss the context or the two
        // scripted calls.
        state->start();
        return *state;
    }
    // Needs make() first and a held venue with "m1", because the lookup result is dereferenced
    // unchecked. The caller gets a copy.
    MenuTable table() const { return *state->tableById(QStringLiteral("m1")); }
    // Lists the kinds in outbox order. A record without a "_kind" throws instead of being passed
    // over.
    QStringList outboxKinds() const
    {
        QStringList out;
        for (const boost::json::object &e : store().outbox())
            out << json::qstr(e.at("_kind").as_string());
        return out;
    }
    // One text per received document, so the size of the list is the number of separate printouts.
    static QStringList printedText(const FakeTcpPrinter &printer)
    {
        QStringList out;
        for (const QByteArray &doc : printer.documents())
            out << standin::escposToText(doc);
        return out;
    }

    enum class Fire { ok, refused, timedOut };
    // Takes the tab by value: a coroutine keeps its parameters in its own frame, while a reference
    // could dangle by the time the task is awaited.
    static QCoro::Task<boost::json::object> answer(boost::json::object tab) { co_return tab; }
    // The exception is kept in the task and rethrown where the screen awaits it, just as a failed
    // request would appear. The text of the refusal is the one the course test expects in the
    // toast.
    static QCoro::Task<> fireAs(Fire how)
    {
        if (how == Fire::refused)
            throw ApiRejected(409, QStringLiteral("Заказ уже закрыт"));
        if (how == Fire::timedOut)
            throw ApiTimeout(QStringLiteral("POST fire-course"));
        co_return;
    }

    std::string feed;
    FakeTcpPrinter hot, bar, receipt;
    // Shared with the screen's context. Cases that loop assign a fresh object, so previews,
    // outcomes and toasts start empty.
    std::shared_ptr<ScriptedTableDialogs> script = std::make_shared<ScriptedTableDialogs>();
    std::unique_ptr<TablesState> state;
    boost::json::object tab;
    QStringList fired;
    // Outcomes for the coming course calls, first in front.
    std::deque<Fire> fires;
};

// Both orders have a server id, so a pre-check writes two records. The total of 5400000 is 45 000
// + 9 000 and prints as 54 000.
constexpr std::string_view TwoOrders = R"({"total":5400000,"orders":[
  {"id":"o1","clientUuid":"c1","items":[{"name":"Плов","quantity":1,"unitPrice":4500000}]},
  {"id":"o2","clientUuid":"c2","items":[{"name":"Чай","quantity":1,"unitPrice":900000}]}]})";

} // namespace

TEST_F(PaperFlows, APreCheckMarksTheBillRequestedOncePerOpeningAndPrints)
{
    holdVenue();
    setUpPrinter();
    TablesState &s = make(TwoOrders);
    // One entry per preview, saying how many times print is pressed: the first is closed without
    // printing, the second prints once.
    script->printPresses = {0, 1};
    test::await(s.preCheck(table()));
    ASSERT_EQ(script->previews.size(), 1);
    EXPECT_EQ(script->previews[0].title,
              fmt(floorL(&s).preCheckTitle, {{QStringLiteral("table"), QStringLiteral("5")}}));
    EXPECT_TRUE(script->previews[0].printerConfigured);
    EXPECT_EQ(script->previews[0].width, 48);
    EXPECT_EQ(outboxKinds(), strs({"precheck", "precheck"}))
        << "closed without printing: the bill is requested all the same";
    EXPECT_TRUE(receipt.documents().isEmpty());

    test::await(s.preCheck(table()));
    EXPECT_EQ(outboxKinds().size(), 4) << "one more record per order and opening";
    EXPECT_EQ(script->printOutcomes, QStringList{QStringLiteral("printed")});
    // The document arrives over a socket and may be complete only after the pre-check has
    // returned, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return receipt.documents().size() == 1; }, 5s));
    const QStringList paper = printedText(receipt);
    EXPECT_TRUE(paper.join(u'\n').contains(QStringLiteral("ГОСТЕВОЙ СЧЁТ")));
    EXPECT_TRUE(paper.join(u'\n').contains(QStringLiteral("54 000")));
    EXPECT_TRUE(script->toasts.isEmpty());
}

TEST_F(PaperFlows, APreCheckOfQueuedOrdersOrAnOfflineTab)
{
    holdVenue();
    setUpPrinter();
    struct Case
    {
        const char *name;
        const char *tab;
        int records;
        bool offlineToast;
    };
    // A record is written only for an order with a server id, so the order that has just a
    // clientUuid gives 0 and "o1" gives 1. An offline tab is still recorded and printed, with a
    // toast added.
    const QList<Case> cases{
        {"orders the server does not know yet",
         R"({"total":100,"orders":[{"clientUuid":"c1","items":[{"name":"Чай","unitPrice":100}]}]})",
         0,
         false},
        {"an offline tab",
         R"({"total":100,"offline":true,"orders":[{"id":"o1","items":[{"name":"Чай","unitPrice":100}]}]})",
         1,
         true},
    };
    for (const Case &c : cases) {
        script = std::make_shared<ScriptedTableDialogs>();
        script->printPresses = {1};
        // The outbox is not emptied between cases, so each one counts only what it added.
        const qsizetype before = qsizetype(store().outbox().size());
        TablesState &s = make(c.tab);
        test::await(s.preCheck(table()));
        EXPECT_EQ(qsizetype(store().outbox().size()) - before, c.records) << c.name;
        ASSERT_EQ(script->previews.size(), 1) << c.name;
        EXPECT_EQ(script->printOutcomes, QStringList{QStringLiteral("printed")}) << c.name;
        // Compares two booleans: the offline message must come first when expected, and must not
        // be first otherwise. The emptiness test guards the index.
        EXPECT_EQ(!script->toasts.isEmpty()
                      && script->toasts[0].first == floorL(&s).offlinePreCheck,
                  c.offlineToast)
            << c.name;
    }
}

TEST_F(PaperFlows, APreCheckWithoutAPrinterSaysSoAndKeepsThePreview)
{
    holdVenue();
    // setUpPrinter is left out on purpose, which is what makes the preview report no printer.
    TablesState &s = make(TwoOrders);
    script->printPresses = {2};
    test::await(s.preCheck(table()));
    ASSERT_EQ(script->previews.size(), 1);
    EXPECT_FALSE(script->previews[0].printerConfigured);
    // Pressed twice: the message each time, the preview still there to press again.
    EXPECT_EQ(script->printOutcomes,
              (QStringList{ReceiptPrinter::notConfiguredMessage(),
                           ReceiptPrinter::notConfiguredMessage()}));
    // Two orders, two records: the failed presses neither undo the request nor add to it.
    EXPECT_EQ(outboxKinds().size(), 2);
}

TEST_F(PaperFlows, TheNextCourseFiresOrQueuesAndPrintsItsTickets)
{
    // Three orders hold course 2 (one line of it already fired); course 1 went with the orders.
    constexpr std::string_view Tab = R"({"heldCourse":2,"orders":[
      {"id":"o1","items":[{"name":"Плов","course":2,"station":"Hot"},
                          {"name":"Суп","course":1,"station":"Hot"}]},
      {"id":"o2","items":[{"name":"Манты","course":2,"station":"Hot"},
                          {"name":"Лагман","course":2,"station":"Hot","firedAt":"2030-03-01T13:00:00Z"}]},
      {"clientUuid":"c3","items":[{"name":"Чай","course":2,"station":"Bar","type":"dish"}]}]})";
    struct Case
    {
        const char *name;
        std::vector<Fire> fires;
        bool offline;
        std::vector<const char *> fired;
        int queued;
        std::vector<const char *> hotDishes; // printed on the hot station
        bool barTicket;
        const char *toast; // "sent", "queued" or the refusal
        bool error;
    };
    const std::vector<const char *> all{"o1:2", "o2:2", "client:c3:2"};
    // A time-out moves to the outbox the order it hit and the ones after it, without calling for
    // those: o2 and c3 make 2 records, and all tickets still print. A refusal stops the run:
    // nothing is queued, and only the dish of the order already fired, "Плов", reaches the
    // kitchen. An offline tab makes no calls and queues all three orders.
    const QList<Case> cases{
        {"online", {}, false, all, 0, {"Плов", "Манты"}, true, "sent", false},
        {"a time-out on the second",
         {Fire::ok, Fire::timedOut},
         false,
         {"o1:2", "o2:2"},
         2,
         {"Плов", "Манты"},
         true,
         "queued",
         false},
        {"a refusal on the second",
         {Fire::ok, Fire::refused},
         false,
         {"o1:2", "o2:2"},
         0,
         {"Плов"},
         false,
         "Заказ уже закрыт",
         true},
        {"an offline tab", {}, true, {}, 3, {"Плов", "Манты"}, true, "queued", false},
    };
    holdVenue();
    for (const Case &c : cases) {
        // The printers live through all cases, so old documents must go for the count of one below
        // to mean this case.
        hot.clear();
        bar.clear();
        fired.clear();
        fires = std::deque<Fire>(c.fires.begin(), c.fires.end());
        script = std::make_shared<ScriptedTableDialogs>();
        // Parsed anew for each case, so the offline flag set on one doesn't carry over to the
        // next.
        boost::json::object t = json::parse(Tab).as_object();
        if (c.offline)
            t["offline"] = true;
        const qsizetype before = qsizetype(store().outbox().size());
        TablesState &s = make(json::serialize(t));
        test::await(s.fireNextCourse(table()));
        EXPECT_EQ(fired, strs(c.fired)) << c.name;
        EXPECT_EQ(qsizetype(store().outbox().size()) - before, c.queued) << c.name;
        // Starts at the first record this case added and skips those left by earlier cases.
        for (size_t i = size_t(before); i < store().outbox().size(); ++i) {
            const boost::json::object &e = store().outbox()[i];
            EXPECT_EQ(e.at("_kind"), "fire_course") << c.name;
            EXPECT_EQ(e.at("course"), 2) << c.name;
        }
        // Exactly one document: dishes of different orders for the same station share a ticket. It
        // is an ASSERT because the checks below read that text.
        ASSERT_TRUE(waitUntil([&] { return hot.documents().size() == 1; }, 5s)) << c.name;
        const QString hotText = printedText(hot).join(u'\n');
        // Checks all four dishes both ways. "Лагман" was fired before and "Суп" belongs to course
        // 1, so neither may appear in any case.
        for (const char *dish : {"Плов", "Манты", "Лагман", "Суп"})
            EXPECT_EQ(hotText.contains(QString::fromUtf8(dish)),
                      strs(c.hotDishes).contains(QString::fromUtf8(dish)))
                << c.name << ": " << dish << "\n"
                << hotText.toStdString();
        EXPECT_TRUE(hotText.contains(paperLabels(u"ru").course + QStringLiteral(" 2"))) << c.name;
        if (c.barTicket)
            EXPECT_TRUE(waitUntil([&] { return bar.documents().size() == 1; }, 5s)) << c.name;
        else
            EXPECT_TRUE(bar.documents().isEmpty()) << c.name;
        const QString toast = QString::fromUtf8(c.toast) == QLatin1String("sent")
                                  ? fmt(floorL(&s).courseSentToKitchen,
                                        {{QStringLiteral("n"), QStringLiteral("2")}})
                              : QString::fromUtf8(c.toast) == QLatin1String("queued")
                                  ? fmt(offlineOpsL(&s).courseFiredOffline,
                                        {{QStringLiteral("n"), QStringLiteral("2")}})
                                  : QString::fromUtf8(c.toast);
        ASSERT_FALSE(script->toasts.isEmpty()) << c.name;
        // Only the last toast is compared, so earlier ones would not fail the case.
        EXPECT_EQ(script->toasts.last().first, toast) << c.name;
        EXPECT_EQ(script->toasts.last().second, c.error) << c.name;
    }
}

TEST_F(PaperFlows, NothingHeldNothingLeftOrNoStations)
{
    struct Case
    {
        const char *name;
        const char *tab;
        bool stations;
        int fires;
        const char *toast; // "all sent" or "sent"
    };
    // Without heldCourse nothing is fired, even though a line has course 2. With it, a line that
    // has any firedAt, even the unreadable "x", counts as fired, so no call is made but the toast
    // still says the course was sent. Without stations the order is fired and no ticket is
    // printed.
    const QList<Case> cases{
        {"no course held",
         R"({"orders":[{"id":"o1","items":[{"name":"Плов","course":2}]}]})",
         true,
         0,
         "all sent"},
        {"held, but every line fired",
         R"({"heldCourse":2,"orders":[{"id":"o1","items":[{"name":"Плов","course":2,"firedAt":"x"}]}]})",
         true,
         0,
         "sent"},
        {"no stations",
         R"({"heldCourse":2,"orders":[{"id":"o1","items":[{"name":"Плов","course":2,"station":"Hot"}]}]})",
         false,
         1,
         "sent"},
    };
    for (const Case &c : cases) {
        // The store starts anew for each case, before holdVenue fills it, so the outbox can be
        // checked for being empty instead of for growth.
        OfflineStore::resetInstanceForTests();
        holdVenue(c.stations);
        hot.clear();
        fired.clear();
        script = std::make_shared<ScriptedTableDialogs>();
        TablesState &s = make(c.tab);
        test::await(s.fireNextCourse(table()));
        EXPECT_EQ(fired.size(), c.fires) << c.name;
        ASSERT_EQ(script->toasts.size(), 1) << c.name;
        EXPECT_EQ(
            script->toasts[0].first,
            QString::fromUtf8(c.toast) == QLatin1String("all sent")
                ? floorL(&s).allCoursesSent
                : fmt(floorL(&s).courseSentToKitchen, {{QStringLiteral("n"), QStringLiteral("2")}}))
            << c.name;
        EXPECT_FALSE(script->toasts[0].second) << c.name;
        // Keeps the event loop running for a moment, so that a ticket sent by mistake has time to
        // arrive before the check that there is none.
        QTest::qWait(50);
        EXPECT_TRUE(hot.documents().isEmpty()) << c.name;
        EXPECT_TRUE(store().outbox().empty()) << c.name;
    }
}
