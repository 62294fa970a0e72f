// The stock counts' and the expiring batches' rules: reading typed quantities and the lines a save
// sends, a line's difference and its money, the value summary, the completion question, the
// actions per state and right, the list's row and button texts, a batch's status and its write-off
// dialog's rules; and the count sheet's state against the in-process stand-in (leaving, failures).

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/inventory_l10n.h"
#include "i18n/stock_expiry_l10n.h"
#include "inventory_screen.h"
#include "stock_count_detail_screen.h"
#include "stock_expiry_screen.h"
#include "theme.h"

#include <QSignalSpy>

using namespace tovu;
using namespace tovu::test;
using namespace tovu::stockcount;
using boost::json::object;

namespace {

// Decodes as UTF-8, which the Cyrillic server text, the middle dots and the no-break spaces in the
// literals below depend on.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// boost::json::parse throws on malformed text, so a typing error in a table fails the test instead
// of yielding an empty object.
object obj(const char *json)
{
    return boost::json::parse(json).as_object();
}

// Writes a no-break space as an underscore, so it can be told from an ordinary one in the source:
// "+1_kg · +12" gets U+00A0 before "kg", while the spaces around the dot stay ordinary.
QString nb(const char *s)
{
    return qs(s).replace(QLatin1Char('_'), QChar(0x00A0));
}

// The role is separate from the permissions, so a test can give an owner fewer rights than a
// manager and show that the role alone grants nothing.
RosterUser userWith(std::initializer_list<const char *> permissions, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-manager");
    u.name = qs("Aziz");
    u.role = qs(role);
    for (const char *p : permissions)
        u.permissions << qs(p);
    return u;
}

} // namespace

TEST(StockCountEntries, TypedTextsAreReadAndOnlyTouchedLinesSent)
{
    struct Case
    {
        const char *typed;
        bool sent;
        std::optional<double> counted; // none: sent as not counted (null)
    };
    // Spaces, no-break spaces and tabs are dropped and a comma is the decimal mark, so " 1 234,5 "
    // is 1234.5. A blank text is a real entry, sent as null to mark the line not counted.
    // "1.234,5" has two different separators and is not guessed at: nothing is sent for it. A
    // negative quantity goes through as typed.
    const Case cases[] = {
        {" 1 234,5 ", true, 1234.5},
        {"\u00A01\u00A0234,5\t", true, 1234.5},
        {"   ", true, std::nullopt},
        {"", true, std::nullopt},
        {"-2", true, -2},
        {"1.234,5", false, std::nullopt},
        {"12a", false, std::nullopt},
    };
    for (const Case &c : cases) {
        const boost::json::array lines = buildLines({{qs("p-1"), qs(c.typed)}});
        // Fatal on a mismatch, because lines.at(0) below would throw on an empty array.
        ASSERT_EQ(lines.size(), c.sent ? 1u : 0u) << c.typed;
        if (!c.sent)
            continue;
        const boost::json::value &counted = lines.at(0).as_object().at("countedQuantity");
        if (c.counted)
            EXPECT_EQ(counted.to_number<double>(), *c.counted) << c.typed;
        else
            EXPECT_TRUE(counted.is_null()) << c.typed;
    }
    // The order in which products first got an entry; an unreadable one is left out.
    const boost::json::array lines
        = buildLines({{qs("p-b"), qs("2")}, {qs("p-x"), qs("1.234,5")}, {qs("p-a"), qs("")}});
    // The blank p-a is kept and the unreadable p-x dropped. Sorting by id would put p-a first, so
    // the checks below also show that the order is that of entry.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.at(0).as_object().at("productId"), "p-b");
    EXPECT_EQ(lines.at(1).as_object().at("productId"), "p-a");
}

TEST(StockCountDifferences, ThousandthsMoneyAndColours)
{
    // Called without a widget. The expected texts are built from the same table that is passed to
    // the code, so the test does not depend on the wording.
    const InventoryL &t = inventoryL(nullptr);
    const QString diff = t.difference + qs(": ");
    struct Case
    {
        const char *label;
        const char *line;
        // None means that the line has no entry at all, which differs from an entry with an empty
        // text.
        std::optional<const char *> typed;
        bool finished;
        std::optional<QString> text; // none: no note
        NoteTone tone;
    };
    // The cost is in hundredths of the money shown: 0.5 kg short is 0.5 × 1200 = 600, displayed as
    // -6, and 1 kg over is 1200, displayed as +12.
    const char *const book10
        = R"({"productId":"p","unit":"kg","expectedQuantity":10,"costPerUnit":1200})";
    // The difference is rounded to thousandths before it is judged: 9.9996 - 10 = -0.0004 becomes
    // 0 and reads as a match. Without a book quantity there is no note, even if a cost is known,
    // since a difference would give the hidden quantity away. An uncounted line gets its note only
    // once the count is finished.
    const Case cases[] = {
        {"less than half a thousandth", book10, "9,9996", false, t.matches, NoteTone::Grey},
        {"a shortage", book10, "9,5", false, diff + nb("-0.5_kg · -6"), NoteTone::Red},
        {"a surplus", book10, " 11 ", false, diff + nb("+1_kg · +12"), NoteTone::Green},
        {"no cost: no money",
         R"({"unit":"kg","expectedQuantity":10})",
         "12",
         false,
         diff + nb("+2_kg"),
         NoteTone::Green},
        {"unreadable", book10, "1.234,5", false, std::nullopt, NoteTone::Grey},
        {"blind", R"({"unit":"kg","costPerUnit":1200})", "3", false, std::nullopt, NoteTone::Grey},
        {"finished, not counted",
         R"({"unit":"kg","countedQuantity":null})",
         std::nullopt,
         true,
         t.notCounted,
         NoteTone::Grey},
        {"open, not counted",
         R"({"unit":"kg"})",
         std::nullopt,
         false,
         std::nullopt,
         NoteTone::Grey},
    };
    for (const Case &c : cases) {
        const std::optional<QString> typed
            = c.typed ? std::optional<QString>(qs(*c.typed)) : std::nullopt;
        const std::optional<LineNote> note = lineNote(obj(c.line), typed, c.finished, t);
        // Fatal on a mismatch, so that neither optional is dereferenced below while empty.
        ASSERT_EQ(note.has_value(), c.text.has_value()) << c.label;
        if (!note)
            continue;
        EXPECT_EQ(note->text, *c.text) << c.label;
        EXPECT_EQ(note->tone, c.tone) << c.label;
    }
    // The other side of the rounding: 9.9994 - 10 = -0.0006 becomes -0.001. The comparison is
    // exact, so the raw difference would not pass.
    EXPECT_EQ(lineDifference(obj(book10), qs("9.9994")), -0.001);
}

TEST(StockCountValue, SummaryAndCompletionQuestion)
{
    const InventoryL &t = inventoryL(nullptr);
    const auto lines = [](std::initializer_list<const char *> texts) {
        QList<object> out;
        for (const char *text : texts)
            out << obj(text);
        return out;
    };
    const QList<object> allMatch = lines({
        R"({"expectedQuantity":5,"countedQuantity":5,"costPerUnit":100})",
        R"({"expectedQuantity":2,"countedQuantity":2})",
    });
    // With no shortage and no surplus there is no value text, and the question shrinks to the bare
    // warning. The second line has no cost, which does not matter as it matches.
    EXPECT_TRUE(valueText(valueBalance(allMatch), t).isEmpty());
    EXPECT_EQ(completionMessage(allMatch, t), t.completeWarning) << "none applies";

    // 0.5 × 1200 short, 2 × 300 and 1 × 50 over; one line not counted.
    const QList<object> mixed = lines({
        R"({"expectedQuantity":10,"countedQuantity":9.5,"costPerUnit":1200})",
        R"({"expectedQuantity":1,"countedQuantity":3,"costPerUnit":300})",
        R"({"expectedQuantity":1,"countedQuantity":2,"costPerUnit":50})",
        R"({"expectedQuantity":4,"countedQuantity":null,"costPerUnit":50})",
    });
    // Shortage and surplus are summed apart and never set off against each other: 0.5 × 1200 = 600
    // and 2 × 300 + 1 × 50 = 650, not a net 50. The uncounted line adds nothing; read as zero, it
    // would raise the shortage by 4 × 50 = 200.
    const QString shortage = t.shortage + qs(": -") + formatMoney(600);
    const QString surplus = t.surplus + qs(": +") + formatMoney(650);
    EXPECT_EQ(valueText(valueBalance(mixed), t), shortage + qs(" · ") + surplus);
    QString uncounted = t.itemsStayUnchanged;
    uncounted.replace(qs("{count}"), qs("1"));
    // The sheet joins the two sums with a dot; the question puts them on separate lines, followed
    // by the uncounted items, an empty line and the warning.
    EXPECT_EQ(completionMessage(mixed, t),
              shortage + qs("\n") + surplus + qs("\n") + uncounted + qs("\n\n")
                  + t.completeWarning);
    // Blind lines: only the uncounted ones are asked about.
    const QList<object> blind = lines({R"({"countedQuantity":null})", R"({"countedQuantity":2})"});
    EXPECT_EQ(completionMessage(blind, t), uncounted + qs("\n\n") + t.completeWarning);
}

TEST(StockCountActions, PerStateAndRight)
{
    using A = CountAction;
    struct Case
    {
        const char *label;
        std::optional<const char *> record;
        RosterUser user;
        QList<A> actions;
    };
    // stock.manage is needed for every action. With it, an open count gives the three actions in
    // this order, which the list comparison checks too. Any other status counts as finished and
    // gives Reopen, and that only with stock.count.reopen.
    const Case cases[] = {
        {"no record", std::nullopt, userWith({"stock.manage", "stock.count.reopen"}), {}},
        {"open",
         R"({"status":"open"})",
         userWith({"stock.manage"}),
         {A::Discard, A::Save, A::Complete}},
        {"finished, with the right",
         R"({"status":"completed"})",
         userWith({"stock.manage", "stock.count.reopen"}),
         {A::Reopen}},
        {"finished, the owner without the right",
         R"({"status":"completed"})",
         userWith({"stock.manage"}, "owner"),
         {}},
        {"an unknown status reads as finished",
         R"({"status":"archived"})",
         userWith({"stock.manage", "stock.count.reopen"}),
         {A::Reopen}},
        // Reports alone reach a count from the stock movements: the sheet is then only read.
        {"open, without managing the stock",
         R"({"status":"open"})",
         userWith({"reports.view"}, "owner"),
         {}},
        {"finished, the right to reopen without managing the stock",
         R"({"status":"completed"})",
         userWith({"reports.view", "stock.count.reopen"}),
         {}},
    };
    for (const Case &c : cases) {
        const std::optional<object> record
            = c.record ? std::optional<object>(obj(*c.record)) : std::nullopt;
        EXPECT_EQ(actionsFor(record, c.user), c.actions) << c.label;
    }
}

TEST(StockCountList, RowTextsAndTheButton)
{
    const InventoryL &t = inventoryL(nullptr);
    QString startedBy = t.startedBy;
    startedBy.replace(qs("{name}"), qs("Aziz"));
    // The server's time is in UTC and the row shows local time, so the expected text is converted
    // as well and holds in whatever zone the test runs.
    const QDateTime at = QDateTime::fromString(qs("2026-03-07T09:05:00Z"), Qt::ISODate);
    QString from = t.fromDate;
    // The space inside the date and time becomes a no-break one, so that a line break cannot part
    // the hour from its day.
    from.replace(qs("{date}"), fmtDateTime(at.toLocalTime()).replace(qs(" "), nb("_")));
    struct Case
    {
        const char *row;
        QString title;
    };
    // A start time that is missing or cannot be read drops the whole "from" part, with no gap left
    // behind. A null name leaves its place in the text empty.
    const Case cases[] = {
        {R"({"startedByName":"Aziz","startedAt":"2026-03-07T09:05:00Z"})",
         startedBy + qs(" ") + from},
        {R"({"startedByName":"Aziz","startedAt":"yesterday"})", startedBy},
        {R"({"startedByName":"Aziz"})", startedBy},
        {R"({"startedByName":null})", QString(t.startedBy).replace(qs("{name}"), QString())},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inventoryRowTitle(obj(c.row), t), c.title) << c.row;
    EXPECT_FALSE(inventoryRowTitle(obj(cases[0].row), t).contains(QLatin1Char(' ') + qs("09")));
    QString progress = t.countedOfTotal;
    progress.replace(qs("{counted}"), qs("2")).replace(qs("{total}"), qs("6"));
    EXPECT_EQ(inventoryRowProgress(obj(R"({"linesCounted":2,"linesTotal":6})"), t), progress);

    // One open count anywhere in the list turns the button to resuming; an empty list or finished
    // counts alone leave it at starting.
    EXPECT_EQ(inventoryButtonLabel({}, t), t.startStockCount);
    EXPECT_EQ(inventoryButtonLabel({obj(R"({"status":"completed"})")}, t), t.startStockCount);
    EXPECT_EQ(
        inventoryButtonLabel({obj(R"({"status":"completed"})"), obj(R"({"status":"open"})")}, t),
        t.resumeStockCount);
}

TEST(StockExpiryRules, StatusDetailsAndTheWriteOffDialog)
{
    const StockExpiryL &t = stockExpiryL(nullptr);
    struct StatusCase
    {
        double daysLeft;
        QString text;
        QRgb tint;
    };
    // Part days are cut towards zero: 1.9 reads as 1 day left, and -0.5 as today. Rounding down
    // would make -0.5 into -1 and call a batch expired on its last day.
    const StatusCase statuses[] = {
        {-3, QString(t.expiredDaysAgo).replace(qs("{n}"), qs("3")), palette::Red},
        {0, t.expiresToday, palette::Yellow},
        {-0.5, t.expiresToday, palette::Yellow},
        {1.9, QString(t.expiresInDays).replace(qs("{n}"), qs("1")), palette::Yellow},
    };
    for (const StatusCase &c : statuses) {
        const ExpiryStatus s = expiryStatus(c.daysLeft, t);
        EXPECT_EQ(s.text, c.text) << c.daysLeft;
        EXPECT_EQ(s.tint.rgba(), c.tint) << c.daysLeft;
    }

    // Day texts that are not three dash-separated parts show as they came.
    struct DetailCase
    {
        const char *batch;
        QString text;
    };
    const QString best = t.bestBefore + qs(" ");
    // The two days are treated differently. An expiry text that cannot be split is shown
    // unchanged, while an unreadable or missing receivedAt drops its part together with the dot. A
    // full receivedAt timestamp is cut to its day.
    const DetailCase details[] = {
        {R"({"expiresAt":"2025-03-07","receivedAt":"2025-03-01T10:00:00Z"})",
         best + qs("07.03.2025 · ")
             + QString(t.receivedOn).replace(qs("{date}"), qs("01.03.2025"))},
        {R"({"expiresAt":"2025-03","receivedAt":"2025-03"})", best + qs("2025-03")},
        {R"({"expiresAt":"soon"})", best + qs("soon")},
    };
    for (const DetailCase &c : details)
        EXPECT_EQ(expiryDetails(obj(c.batch), t), c.text) << c.batch;

    // The prefill reads back as what is left, whatever the workplace's separator.
    const QString kept = groupSeparator();
    // The separator is a setting shared by the whole process, so the old value is put back after
    // the loop for the tests that follow. The prefill must ignore it: a text such as "1.234,5"
    // would not be read back by the parser.
    for (const char *separator : {" ", ",", "."}) {
        setGroupSeparator(qs(separator));
        EXPECT_EQ(expiryPrefill(1234.5), qs("1 234.5")) << separator;
        EXPECT_EQ(parseQtyInput(expiryPrefill(1234.5)), 1234.5) << separator;
    }
    setGroupSeparator(kept);

    struct WriteOffCase
    {
        const char *quantity;
        const char *note;
        bool allowed;
        std::optional<QString> sentNote;
    };
    // Only a readable quantity above zero allows a write-off, and 1 000 000 shows that this rule
    // sets no upper bound near what a batch would hold. The note never blocks it: it is trimmed,
    // and one of blanks alone is not sent.
    const WriteOffCase writeOffs[] = {
        {"12", "Past expiry date", true, qs("Past expiry date")},
        {"1 000 000", "  ", true, std::nullopt},
        {"0,5", " spoiled ", true, qs("spoiled")},
        {"0", "", false, std::nullopt},
        {"", "", false, std::nullopt},
    };
    for (const WriteOffCase &c : writeOffs) {
        const ExpiryWriteOff in{qs(c.quantity), qs(c.note)};
        EXPECT_EQ(expiryCanWriteOff(in), c.allowed) << c.quantity;
        EXPECT_EQ(expiryNote(in), c.sentNote) << c.quantity;
    }
}

// ---- the sheet's state against the stand-in ----------------------------------------------------

namespace {

const QString CountsRoute = QStringLiteral("/api/pos/:locationId/stock-counts");

// Every test starts with a freshly started count, already loaded and still open, for a user who
// may manage the stock but not reopen a count.
class StockCountSheet : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        id = test::await(api().startStockCount(qs("u-manager")));
        state = std::make_unique<StockCountState>(api(), userWith({"stock.manage"}), id);
        // Takes the place of the question dialogs: it records what was asked and replies with the
        // current value of answer, so a test sets that before it acts. The lambda uses the
        // fixture, so the state must not outlive it.
        state->setAsk([this](Question q, QString message) -> QCoro::Task<bool> {
            asked << q;
            lastMessage = message;
            co_return answer;
        });
        test::await(state->load());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // record without checking it first.
        ASSERT_TRUE(state->record());
    }
    void TearDown() override
    {
        // The state goes first, while the fixture's server that its API talks to is still there.
        state.reset();
        ApiFixture::TearDown();
    }

    TovuApi api() const { return TovuApi(server.locationId()); }
    // Reads the server's own data, so the tests check what arrived and not what the state believes
    // it sent. A missing count throws and fails the test.
    const object &storedCount()
    {
        for (const auto &v : server.state().at("office").at("stock-counts").as_array())
            if (json::optionalString(v.as_object(), "id") == id)
                return v.as_object();
        throw std::runtime_error("no count");
    }
    // The saved quantity; none while not counted.
    std::optional<double> storedCounted(const char *productId)
    {
        for (const auto &l : storedCount().at("lines").as_array())
            if (json::optionalString(l.as_object(), "productId") == qs(productId))
                return json::finiteNumber(l.as_object().if_contains("countedQuantity"));
        return std::nullopt;
    }

    QString id;
    std::unique_ptr<StockCountState> state;
    QList<Question> asked;
    QString lastMessage;
    // No by default, so a question that a test did not prepare for is declined.
    bool answer = false;
};

} // namespace

TEST_F(StockCountSheet, IsBlindAndLeavingSavesFirst)
{
    EXPECT_FALSE(hasBookQuantities(state->lines())) << "no book quantity while open";
    EXPECT_TRUE(state->entries().isEmpty());
    state->setEntry(qs("p-water"), qs(" 4 6 "));
    EXPECT_TRUE(state->dirty());
    // Forgets the requests made by SetUp, so the count below covers leave() alone.
    server.http().clearRequests();
    EXPECT_TRUE(test::await(state->leave()));
    EXPECT_EQ(server.http().countRequests(qs("PATCH"), CountsRoute), 1);
    EXPECT_EQ(storedCounted("p-water"), 46);
    EXPECT_EQ(storedCounted("p-honey"), std::nullopt) << "untouched: not sent";
    EXPECT_FALSE(state->dirty());
    // The text was typed as " 4 6 ". Reading back "46" shows that the entries were rebuilt from
    // the reloaded count and that the typed text was not simply kept.
    EXPECT_EQ(state->entry(qs("p-water")), qs("46")) << "the server's view after the reload";
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(StockCountSheet, AFailedSaveOnLeavingStaysThenAsks)
{
    QSignalSpy failed(state.get(), &StockCountState::failed);
    state->setEntry(qs("p-water"), qs("40"));
    server.http().setFault(qs("PATCH"), CountsRoute, standin::Fault{.status = 503, .times = 3});
    EXPECT_FALSE(test::await(state->leave())) << "the save failed: the sheet stays";
    EXPECT_EQ(failed.count(), 1);
    // A 503 is shown as a lost connection, unlike the refused save in the last test, where the
    // server's own text is shown.
    EXPECT_EQ(failed.at(0).at(0).toString(), inventoryL(nullptr).noConnection);
    EXPECT_TRUE(state->dirty());
    EXPECT_TRUE(asked.isEmpty());

    // The next back action asks; staying keeps the entries.
    answer = false;
    EXPECT_FALSE(test::await(state->leave()));
    EXPECT_EQ(asked, QList<Question>{Question::LeaveUnsaved});
    EXPECT_EQ(state->entry(qs("p-water")), qs("40"));
    // Yes here means leaving without the entries: leave() then succeeds, although the quantity
    // never reached the server.
    answer = true;
    EXPECT_TRUE(test::await(state->leave()));
    EXPECT_EQ(storedCounted("p-water"), std::nullopt) << "nothing was saved";
}

TEST_F(StockCountSheet, CompletingAsksSavesAndShowsTheFinishedCount)
{
    state->setEntry(qs("p-water"), qs("40"));
    // complete() saves the entries before it asks, so declining leaves the count open but the 40
    // already stored. The message must name 5 items: the lines left once water is counted.
    answer = false;
    test::await(state->complete());
    EXPECT_EQ(asked, QList<Question>{Question::Complete});
    EXPECT_TRUE(lastMessage.contains(qs("5")))
        << "five items not counted: " << lastMessage.toStdString();
    EXPECT_TRUE(isOpen(*state->record())) << "cancelled: still open, the entry saved";
    EXPECT_EQ(storedCounted("p-water"), 40);
    answer = true;
    test::await(state->complete());
    ASSERT_FALSE(isOpen(*state->record()));
    EXPECT_TRUE(hasBookQuantities(state->lines())) << "the finished count shows the books";
    EXPECT_TRUE(state->actions().isEmpty()) << "no right to undo";
}

TEST_F(StockCountSheet, BadAnswersKeepTheEntries)
{
    struct Case
    {
        const char *label;
        standin::Fault fault;
    };
    // An error status, valid JSON without the lines, and JSON cut off midway. A reply that parses
    // is not enough; each of the three must give the same message and leave the typed entry alone.
    const Case cases[] = {
        {"503", {.status = 503, .times = 1}},
        {"a count without lines",
         {.body = QByteArray(R"({"stockCount":{"status":"open"}})"), .times = 1}},
        {"not JSON", {.body = QByteArray("{\"stockCount\":"), .times = 1}},
    };
    for (const Case &c : cases) {
        // Entered anew in each round, because the successful retry that ends a round reloads the
        // count from the server.
        state->setEntry(qs("p-water"), qs("7"));
        server.http().setFault(qs("GET"), CountsRoute, c.fault);
        test::await(state->load());
        EXPECT_EQ(state->error(), inventoryL(nullptr).noConnection) << c.label;
        EXPECT_TRUE(state->dirty()) << c.label;
        EXPECT_EQ(state->entry(qs("p-water")), qs("7")) << c.label;
        // Removes whatever is left of the fault, so the retry reaches the real handler and must
        // clear the error.
        server.http().clearFaults();
        test::await(state->retry());
        EXPECT_FALSE(state->error()) << c.label;
    }

    // A refused save: the server's text, still dirty.
    QSignalSpy failed(state.get(), &StockCountState::failed);
    state->setEntry(qs("p-water"), qs("8"));
    // A 409 is the server's decision and carries a reason, so its text goes to the user word for
    // word. The entry stays unsaved and the state is no longer busy, so the save can be tried
    // again.
    server.http().setFault(
        qs("PATCH"),
        CountsRoute,
        standin::Fault{.status = 409, .body = QByteArray(R"({"error":"Занято"})"), .times = 1});
    EXPECT_FALSE(test::await(state->save()));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), qs("Занято"));
    EXPECT_TRUE(state->dirty());
    EXPECT_FALSE(state->busy());
}
