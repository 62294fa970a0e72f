// Transfers without widgets: the list's order, labels, chip colours, search and row texts, the
// date format, the empty texts and Add; the new transfer's checks and what it sends; the
// document's action by side, the accept dialog's values and the state against the in-process
// stand-in.

#include "api/api_test_fixture.h"

#include "format.h"
#include "i18n/transfers_l10n.h"
#include "kit_chrome.h"
#include "new_transfer_screen.h"
#include "theme.h"
#include "transfer_detail_screen.h"
#include "transfer_status_chip.h"
#include "transfers_screen.h"

#include <QSignalSpy>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <ctime>

using namespace tovu;
using namespace tovu::transfers;
using namespace tovu::test;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Malformed JSON throws, which fails the calling test at once.
object record(const char *json)
{
    return boost::json::parse(json).as_object();
}

// The fallback record: what a state without a scope reads.
const TransfersL &t()
{
    // Expected texts are taken from this record instead of being written out, so a change of
    // wording leaves the checks valid.
    return transfersL(nullptr);
}

// The location from whose side the rules are judged: a transfer to loc-1 is incoming, one to loc-2
// is outgoing.
const QString Here = QStringLiteral("loc-1");

// Runs the device in another time zone for the length of a test.
class DeviceZone
{
public:
    // TZ belongs to the whole process, so the old value is saved before it is replaced. The object
    // has to stay in scope for as long as dates are formatted.
    explicit DeviceZone(const char *zone)
        : m_previous(qgetenv("TZ"))
        , m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read the changed variable now; otherwise a zone it has already
        // cached could stay in use.
        tzset();
    }
    ~DeviceZone()
    {
        // qgetenv returns an empty array both for an unset TZ and for an empty one. The flag tells
        // them apart, so a variable that was not set is removed again and not left behind empty.
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

QList<object> rowsOf(const char *json)
{
    QList<object> out;
    // The parsed value has a name so that it outlives the loop; as_array() called on a temporary
    // would leave the loop reading destroyed data.
    const boost::json::value parsed = boost::json::parse(json);
    for (const auto &v : parsed.as_array())
        out << v.as_object();
    return out;
}

// Reduces the rows to their number texts, so a whole order can be compared in one check.
QStringList numbers(const QList<object> &rows)
{
    QStringList out;
    for (const object &row : rows)
        out << numberText(row.if_contains("number"));
    return out;
}

} // namespace

TEST(TransferRules, SortLabelsAndChipColours)
{
    // Two incoming in transit (7, 9), an outgoing one (12) and an incoming one received (10).
    QList<object> rows = rowsOf(R"([
        {"number":7,"status":"sent","toLocationId":"loc-1"},
        {"number":12,"status":"sent","toLocationId":"loc-2"},
        {"number":10,"status":"received","toLocationId":"loc-1"},
        {"number":9,"status":"sent","toLocationId":"loc-1"}])");
    sortTransfers(rows, Here);
    // The group comes before the number: 9 and 7 wait for acceptance here, 12 is in transit to
    // another location, and the received 10 goes last. Within the waiting group the higher number
    // is first. By number alone the order would be 12, 10, 9, 7.
    EXPECT_EQ(numbers(rows), (QStringList{qs("9"), qs("7"), qs("12"), qs("10")}));

    // The last two rows are addressed to this location but have no status or an unknown one. They
    // are labelled as in transit, so the awaiting label needs an explicit "sent".
    const struct
    {
        const char *json;
        QString label;
        QRgb tint;
    } cases[] = {
        {R"({"status":"sent","toLocationId":"loc-1"})", t().awaitingAcceptance, palette::Yellow},
        {R"({"status":"sent","toLocationId":"loc-2"})", t().inTransit, palette::Yellow},
        {R"({"status":"received","toLocationId":"loc-1"})", t().receivedStatus, palette::Green},
        {R"({"status":"cancelled","toLocationId":"loc-1"})",
         t().cancelledStatus,
         palette::OfficeSecondary},
        {R"({"toLocationId":"loc-1"})", t().inTransit, palette::Yellow},
        {R"({"status":"lost","toLocationId":"loc-1"})", t().inTransit, palette::Yellow},
    };
    for (const auto &c : cases) {
        const object row = record(c.json);
        EXPECT_EQ(statusLabel(row, Here, t()), c.label) << c.json;
        // The tint is taken from the status value alone. Incoming and outgoing sent transfers are
        // therefore both yellow, although their labels differ.
        EXPECT_EQ(transferStatusTint(statusValue(row)), rgba(c.tint)) << c.json;
    }
    EXPECT_EQ(statusValue(record("{}")), qs("sent")) << "a missing status reads as sent";

    // The awaiting rows are tinted and marked; the others are not.
    TransfersState state(TovuApi(Here), RosterUser{}, qs("Transfers"));
    const OfficeListDeclaration d = transfersDeclaration(&state);
    // The cases are reused by position: 0 is the one waiting here and 2 the received one, so
    // reordering the table changes what is checked below.
    const OfficeListRowView awaiting = d.rowView(record(cases[0].json));
    ASSERT_TRUE(awaiting.tint && awaiting.bar);
    EXPECT_EQ(*awaiting.bar, rgba(palette::Yellow));
    // The tolerance allows for rounding: an alpha kept in 8 bits cannot hold 0.08 exactly, as 20
    // of 255 is about 0.078.
    EXPECT_NEAR(awaiting.tint->alphaF(), 0.08, 0.005);
    const OfficeListRowView received = d.rowView(record(cases[2].json));
    EXPECT_FALSE(received.tint || received.bar);
}

TEST(TransferRules, SearchRowTextsAndTheDate)
{
    const QList<object> rows = rowsOf(R"([
        {"number":12,"fromName":"Centre","toName":"Park"},
        {"number":112,"fromName":"Centre","toName":"Park"},
        {"number":120,"fromName":"Centre","toName":"Park"},
        {"number":3,"fromName":"Shop 12","toName":"Park"},
        {"number":4,"fromName":"Centre","toName":"Park"}])");
    // The query matches anywhere in the number or in a location name: "12" finds 12, 112 and 120,
    // and also number 3 through "Shop 12". Case is ignored, and a query of blanks filters nothing
    // out.
    const struct
    {
        const char *query;
        QStringList shown;
    } searches[] = {
        {"12", {qs("12"), qs("112"), qs("120"), qs("3")}},
        {"shop", {qs("3")}},
        {"   ", {qs("12"), qs("112"), qs("120"), qs("3"), qs("4")}},
    };
    for (const auto &s : searches) {
        QStringList shown;
        for (const object &row : rows)
            if (officeSearchMatch(qs(s.query), searchValues(row)))
                shown << numberText(row.if_contains("number"));
        EXPECT_EQ(shown, s.shown) << s.query;
    }

    // Fixes the zone five hours ahead of UTC, so 04:07Z must read 09:07 on whatever machine the
    // test runs.
    const DeviceZone zone("Asia/Tashkent");
    // A date that is missing or cannot be read drops out together with its separator, so the line
    // then starts with the direction. The direction follows from toLocationId alone, and a count
    // of 0 is still written.
    const struct
    {
        const char *json;
        QString line;
    } lines[] = {
        {R"({"sentAt":"2025-03-05T04:07:00Z","toLocationId":"loc-1","lineCount":3})",
         qs("05.03.2025 09:07 \u00B7 ") + t().incoming + qs(" \u00B7 ")
             + fmt(t().lineCount, {{qs("count"), qs("3")}})},
        {R"({"sentAt":"yesterday","toLocationId":"loc-2","lineCount":1})",
         t().outgoing + qs(" \u00B7 ") + fmt(t().lineCount, {{qs("count"), qs("1")}})},
        {R"({"toLocationId":"loc-1","lineCount":0})",
         t().incoming + qs(" \u00B7 ") + fmt(t().lineCount, {{qs("count"), qs("0")}})},
    };
    for (const auto &c : lines)
        EXPECT_EQ(detailLine(record(c.json), Here, t()), c.line) << c.json;

    // The number is the same instant as the first text, in seconds since 1970, and still gives
    // nothing: the date is read from text only. A null pointer, as for an absent key, also gives
    // an empty string.
    const boost::json::value dates[] = {boost::json::value("2025-03-05T04:07:00Z"),
                                        boost::json::value(1741147620),
                                        boost::json::value("no date")};
    EXPECT_EQ(fmtDate(&dates[0]), qs("05.03.2025 09:07"));
    EXPECT_EQ(fmtDate(&dates[1]), QString());
    EXPECT_EQ(fmtDate(&dates[2]), QString());
    EXPECT_EQ(fmtDate(nullptr), QString());
}

TEST(TransferRules, EmptyTextsAndAdd)
{
    TransfersState state(TovuApi(Here), RosterUser{}, qs("Transfers"));
    const OfficeListDeclaration d = transfersDeclaration(&state);
    // An empty answer names no location to send to, so the text says so and Add is hidden. Once
    // another location exists, an empty list is just a list without transfers and Add is offered.
    const struct
    {
        const char *answer;
        QString empty;
        bool add;
    } cases[] = {
        {R"({})", t().noOtherLocations, false},
        {R"({"transfers":[],"locations":[{"id":"loc-2","name":"Park"}]})",
         t().noTransfersYet,
         true},
    };
    for (const auto &c : cases) {
        const OfficeListLoaded loaded = TransfersState::loaded(record(c.answer), Here);
        EXPECT_TRUE(loaded.rows.empty());
        // The rows are empty in both cases, so they cannot tell them apart; the side data loaded
        // with them decides both the text and the Add button.
        EXPECT_EQ(d.emptyTextFor(loaded.side), c.empty) << c.answer;
        EXPECT_EQ(d.createShownFor(loaded.side), c.add) << c.answer;
    }
    // Without the permission nothing is asked for, the owner's role included.
    RosterUser owner;
    owner.role = qs("owner");
    TransfersState denied(TovuApi(Here), owner, qs("Transfers"));
    EXPECT_FALSE(transfersDeclaration(&denied).allowed());
}

// ---- the new transfer ---------------------------------------------------------------------------

namespace {

// The three items cover a positive, a missing and a negative balance. The tests pick them by
// position, so their order matters.
const char *Items = R"([
    {"id":"p-water","name":"Water","balance":5,"unit":"pcs"},
    {"id":"p-milk","name":"Milk","unit":"l"},
    {"id":"p-sugar","name":"Sugar","balance":-2,"unit":"kg"}])";

// Keeps what the sender was called with. The lines are stored as serialized JSON, so the exact
// body can be compared as text, and the optional around it shows whether the sender ran at all.
struct Sent
{
    QString lines;
    QString note;
    QString to;
};

} // namespace

TEST(TransferForm, ChecksMarksAndWhatIsSent)
{
    NewTransferState state(qs("Centre"), rowsOf(R"([{"id":"loc-2","name":"Park"}])"));
    EXPECT_EQ(state.receiver(), qs("loc-2")) << "the only location is chosen";
    // Taken before any line is added, to be compared later with the edited form.
    const QVariant start = state.snapshot();
    state.setItems(rowsOf(Items));

    std::optional<Sent> sent;
    NewTransferState::Sender send
        = [&](boost::json::array lines, QString note, QString to) -> QCoro::Task<object> {
        sent = Sent{QString::fromStdString(boost::json::serialize(lines)), note, to};
        co_return object{{"number", 2}};
    };
    EXPECT_EQ(state.problemText(t()), t().addAtLeastOneLine);
    // A form with a problem makes save() return false without throwing. The attempt is still
    // remembered in tried(), so the marks below are read in a form that has been tried once.
    EXPECT_FALSE(await(state.save(send)));
    EXPECT_TRUE(state.tried());

    const QList<object> items = rowsOf(Items);
    EXPECT_EQ(state.addItem(items.at(0)), 0);
    // Adding the same item again returns the index of its existing line. The item also leaves the
    // picker's choices, which go from three to two.
    EXPECT_EQ(state.addItem(items.at(0)), 0) << "one line per item";
    EXPECT_EQ(state.pickable().size(), 2);
    // The balance is 5. An empty or zero quantity is flagged but is not over the balance, 5.5 is
    // over it and the message names the item, and exactly 5 is allowed.
    const struct
    {
        const char *typed;
        bool over;
        bool flagged;
        QString problem;
    } cases[] = {
        {"", false, true, t().enterQuantityEveryLine},
        {"0", false, true, t().enterQuantityEveryLine},
        {"5.5", true, true, t().moreThanOnHand + qs(": Water")},
        {"5", false, false, QString()},
    };
    for (const auto &c : cases) {
        state.setQuantity(0, qs(c.typed));
        EXPECT_EQ(state.overBalance(0), c.over) << c.typed;
        EXPECT_EQ(state.quantityFlagged(0), c.flagged) << c.typed;
        EXPECT_EQ(state.problemText(t()), c.problem) << c.typed;
    }
    // A missing or negative balance refuses any positive quantity.
    for (int item : {1, 2}) {
        // The water line stays at index 0 with the 5 from the last case. Each extra line is
        // removed again, so that only water is left to be sent.
        const int line = state.addItem(items.at(item));
        state.setQuantity(line, qs("0.1"));
        EXPECT_TRUE(state.overBalance(line)) << item;
        state.removeLine(line);
    }
    EXPECT_NE(state.snapshot(), start);

    state.setNote(qs("   "));
    ASSERT_TRUE(await(state.save(send)));
    ASSERT_TRUE(sent);
    // Only the item's id and quantity go out, not its name or balance. Boost.JSON writes the
    // double 5 as 5E0, hence the unusual form.
    EXPECT_EQ(sent->lines, qs(R"([{"productId":"p-water","quantity":5E0}])"));
    EXPECT_EQ(sent->to, qs("loc-2"));
    // The flag stays set after a successful send; it is cleared when the send fails, as the next
    // test shows.
    EXPECT_TRUE(state.saving());
}

TEST(TransferForm, WithoutAChoiceAndAFailedSend)
{
    NewTransferState state(
        qs("Centre"), rowsOf(R"([{"id":"loc-2","name":"Park"},{"id":"loc-3","name":"Mall"}])"));
    EXPECT_FALSE(state.receiver());
    EXPECT_FALSE(state.canSave()) << "the items are not loaded";
    state.setItems(rowsOf(Items));
    // The form has no lines yet either, but the missing receiver is reported first.
    EXPECT_EQ(state.problemText(t()), t().chooseReceivingLocation);
    state.setReceiver(qs("loc-3"));
    // addItem() returns the index of the line, which goes straight into setQuantity().
    state.setQuantity(state.addItem(rowsOf(Items).at(0)), qs("2"));
    NewTransferState::Sender refuse
        = [](boost::json::array, QString, QString) -> QCoro::Task<object> {
        throw ApiRejected(409, qs("Недостаточно остатка"), std::nullopt);
        // The co_return is what makes this lambda a coroutine, so the exception reaches whoever
        // awaits the task instead of leaving the call itself.
        co_return object{};
    };
    // The refusal passes through save() to the caller, which needs its text. On the way the saving
    // flag must be cleared, or the form could not be sent again.
    EXPECT_THROW(await(state.save(refuse)), ApiRejected);
    EXPECT_FALSE(state.saving());
    EXPECT_EQ(state.lines().size(), 1) << "the form keeps what was entered";
}

// ---- the document -------------------------------------------------------------------------------

TEST(TransferDocument, ActionsHeaderAndAcceptValues)
{
    // Only a sent transfer offers an action: the sender may cancel it, the receiver may accept it,
    // and a location on neither side gets nothing. The last row has no status and gets no action,
    // although statusValue() reads a missing status as sent.
    const struct
    {
        const char *json;
        TransferAction action;
    } sides[] = {
        {R"({"status":"sent","fromLocationId":"loc-1","toLocationId":"loc-2"})",
         TransferAction::Cancel},
        {R"({"status":"sent","fromLocationId":"loc-2","toLocationId":"loc-1"})",
         TransferAction::Accept},
        {R"({"status":"sent","fromLocationId":"loc-3","toLocationId":"loc-4"})",
         TransferAction::None},
        {R"({"status":"received","fromLocationId":"loc-2","toLocationId":"loc-1"})",
         TransferAction::None},
        {R"({"fromLocationId":"loc-1","toLocationId":"loc-2"})", TransferAction::None},
    };
    for (const auto &c : sides)
        EXPECT_EQ(actionFor(record(c.json), Here), c.action) << c.json;
    // No transfer, as before the first load, means no action.
    EXPECT_EQ(actionFor(std::nullopt, Here), TransferAction::None);

    const DeviceZone zone("UTC");
    // Only what can be shown becomes a line: the empty receiver name and the unreadable cancel
    // date are left out. In UTC the time stays at 04:07.
    EXPECT_EQ(headerLines(record(R"({"sentAt":"2025-03-05T04:07:00Z","createdByName":"Aziz",
                                      "receivedByName":"","cancelledAt":"bad"})"),
                          t()),
              (QStringList{t().sentColumn + qs(": 05.03.2025 04:07"),
                           fmt(t().sentBy, {{qs("name"), qs("Aziz")}})}));
    EXPECT_TRUE(headerLines(record("{}"), t()).isEmpty());

    const object transfer = record(R"({"lines":[{"id":"a","quantity":1234.5},
                                                 {"id":"b","quantity":5},
                                                 {"id":"c","quantity":0.1235}]})");
    const QStringList prefill = acceptPrefill(transfer);
    // The texts carry grouped thousands and at most three decimals here, so 0.1235 becomes 0.124.
    EXPECT_EQ(prefill, (QStringList{qs("1 234.5"), qs("5"), qs("0.124")}));
    // The prefilled texts must read back as numbers, grouping space included, and what is sent is
    // the shown 0.124, not the stored 0.1235. Zero is a valid answer for goods that did not
    // arrive. One empty or negative text refuses the whole list, not just its own line.
    const struct
    {
        QStringList texts;
        const char *lines; // none: refused
    } accepts[] = {
        {prefill,
         R"([{"id":"a","receivedQuantity":1.2345E3},{"id":"b","receivedQuantity":5E0},)"
         R"({"id":"c","receivedQuantity":1.24E-1}])"},
        {{qs("0"), qs("4"), qs("0")},
         R"([{"id":"a","receivedQuantity":0E0},{"id":"b","receivedQuantity":4E0},)"
         R"({"id":"c","receivedQuantity":0E0}])"},
        {{qs(""), qs("4"), qs("0")}, nullptr},
        {{qs("-1"), qs("4"), qs("0")}, nullptr},
    };
    for (const auto &c : accepts) {
        const std::optional<boost::json::array> lines = receivedLines(transfer, c.texts);
        // Both must agree on whether there is a result, which also guards the dereference below.
        ASSERT_EQ(lines.has_value(), c.lines != nullptr) << c.texts.join(qs("|")).toStdString();
        if (lines) {
            EXPECT_EQ(QString::fromStdString(boost::json::serialize(*lines)), qs(c.lines));
        }
    }
    // An empty array and nullopt are different answers: a document without lines can be accepted,
    // while nullopt means that a text was refused.
    EXPECT_EQ(receivedLines(record("{}"), {}), boost::json::array()) << "no lines: sent empty";

    // A shortage of zero and an absent one read the same; only a real shortage gets the text with
    // the quantity.
    EXPECT_EQ(acceptedText(record(R"({"shortage":0})"), t()), t().transferAccepted);
    EXPECT_EQ(acceptedText(record("{}"), t()), t().transferAccepted);
    EXPECT_EQ(acceptedText(record(R"({"shortage":4})"), t()),
              fmt(t().acceptedWithShortage, {{qs("qty"), formatQty(4)}}));
}

namespace {

RosterUser stockManager()
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs("manager");
    u.permissions << qs("stock.manage");
    return u;
}

const QString TransfersRoute = QStringLiteral("/api/pos/:locationId/transfers");

class TransferState : public ApiFixture
{
protected:
    // Returns a state that has not loaded anything; each test calls load() itself, so it can set a
    // fault before the first request.
    std::unique_ptr<TransferDetailState> make(const char *id = "tr-1")
    {
        return std::make_unique<TransferDetailState>(
            TovuApi(server.locationId()), stockManager(), qs(id));
    }
    void run(QCoro::Task<void> task) { test::await(std::move(task)); }
};

} // namespace

TEST_F(TransferState, AcceptsWithTheShortageAndFailuresKeepTheTransfer)
{
    auto state = make();
    run(state->load());
    ASSERT_TRUE(state->transfer());
    EXPECT_EQ(state->action(), TransferAction::Accept);
    // The spies are attached after the load, so they count only the signals of the accept
    // attempts.
    QSignalSpy failed(state.get(), &TransferDetailState::failed);
    QSignalSpy succeeded(state.get(), &TransferDetailState::succeeded);

    // 503 on accepting: the no-connection toast, the transfer kept, nothing changed.
    state->setAskReceived([](QStringList) -> QCoro::Task<std::optional<QStringList>> {
        // Takes the place of the accept dialog: one text for each line of the transfer, here 20
        // for its single line.
        co_return QStringList{qs("20")};
    });
    server.http().setFault(qs("PATCH"),
                           TransfersRoute,
                           standin::Fault{.status = 503, .body = QByteArray("{}"), .times = 1});
    run(state->accept());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), t().noConnection);
    EXPECT_FALSE(state->hasChanged());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(textAt(*state->transfer(), "status"), qs("sent"));

    // The same state is used again without a reload, which shows that a failed accept leaves it
    // ready for another try.
    run(state->accept());
    ASSERT_EQ(succeeded.size(), 1);
    // 24 were sent and 20 accepted, so the message names a shortage of 4.
    EXPECT_EQ(succeeded.at(0).at(0).toString(),
              fmt(t().acceptedWithShortage, {{qs("qty"), formatQty(4)}}));
    EXPECT_TRUE(state->hasChanged());
    // The new status comes from the server's document, fetched again after the accept, and with it
    // the action disappears.
    EXPECT_EQ(textAt(*state->transfer(), "status"), qs("received")) << "reloaded";
    EXPECT_EQ(state->action(), TransferAction::None);

    // An answer without the transfer: the error view, cleared by a retry.
    server.http().setFault(
        qs("GET"),
        TransfersRoute,
        standin::Fault{.status = 200, .body = QByteArray(R"({"ok":true})"), .times = 1});
    // A second state is made so that the fault meets a first load, with no earlier transfer to
    // fall back on. Status 200 is not enough: an answer without a transfer in it counts as a
    // failure.
    auto broken = make();
    run(broken->load());
    EXPECT_FALSE(broken->transfer());
    ASSERT_TRUE(broken->error());
    EXPECT_EQ(*broken->error(), t().noConnection);
    // The fault was good for one answer, so the retry gets the real document and must also remove
    // the earlier error.
    run(broken->retry());
    EXPECT_FALSE(broken->error());
    EXPECT_TRUE(broken->transfer());
}
