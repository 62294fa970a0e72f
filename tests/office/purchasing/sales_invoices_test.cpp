// The wholesale buyers, the sales invoices list and the invoice form, read through their rules and
// state classes: buyer rows, search and changes against the in-process stand-in, the list's rows
// and amount due, and the form's prefill, number reading, checks and what a save sends.

#include "api/api_test_fixture.h"

#include "buyers_screen.h"
#include "format.h"
#include "i18n/sales_invoices_l10n.h"
#include "money_input_formatter.h"
#include "new_sales_invoice_screen.h"
#include "office_list_page.h"
#include "sales_invoices_api.h"
#include "sales_invoices_screen.h"
#include "theme.h"
#include "transfer_status_chip.h"

#include <QDate>

using namespace tovu;
using namespace tovu::test;
using boost::json::object;

namespace {

const QString BuyersRoute = QStringLiteral("/api/pos/:locationId/buyers");
const QString InvoicesRoute = QStringLiteral("/api/pos/:locationId/sales-invoices");

// The literals hold Cyrillic, "№" and "·", so they are decoded as UTF-8 and not as Latin-1, which
// would turn each of those characters into several wrong ones.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// The text must be a JSON object: parse throws on malformed text and as_object on another kind of
// value, so a slip in the test data fails the test instead of reading as an empty object.
object obj(const char *json)
{
    return boost::json::parse(json).as_object();
}

// The permissions are exactly those given, whatever the role, which lets a test set an owner
// without rights against a manager with one. The id stays "u-head" for all of them.
RosterUser userWith(std::initializer_list<const char *> permissions, const char *role = "manager")
{
    RosterUser u;
    u.id = qs("u-head");
    u.name = qs("Sevara");
    u.role = qs(role);
    for (const char *p : permissions)
        u.permissions << qs(p);
    return u;
}

// The form's tests compare against the English texts by name, while the list tests look theirs up
// with nullptr, as they pass no language of their own.
const SalesInvoicesL &en()
{
    return salesInvoicesL(qs("en"));
}

// Digits only: a money text without its separators and direction marks.
QString digitsOf(const QString &text)
{
    // Signs and decimal marks go as well, so "1 500" gives "1500" but "12.50" would give "1250".
    // It suits amounts shown in whole units, where grouping characters are the part that may vary.
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

class Buyers : public ApiFixture
{
protected:
    TovuApi api() const { return TovuApi(server.locationId()); }
    // This one permission is all that opens the buyers list; the gate test below checks that
    // neither the owner role nor the suppliers permission does.
    RosterUser manager() const { return userWith({"stock.manage"}); }
};

class SalesInvoicesList : public ApiFixture
{
protected:
    TovuApi api() const { return TovuApi(server.locationId()); }
    RosterUser manager() const { return userWith({"stock.manage"}); }

    // The list over the given invoices, as the server would send them.
    void loadRows(OfficeListState &list, const char *invoices)
    {
        // The fault serves here as a canned answer: the given text is pasted in as the value of
        // "invoices", so it must be a complete JSON array, "[]" included.
        server.http().setFault(
            qs("GET"), InvoicesRoute, {.body = QByteArray(R"({"invoices":)") + invoices + "}"});
        test::await(list.reload());
        server.http().clearFaults();
    }
};

} // namespace

// ---- buyers -------------------------------------------------------------------------------------

TEST_F(Buyers, RowsShowAddressAndPhoneAndTheSearchReadsTheNote)
{
    // A missing field and an empty one count the same, and the separator appears only when both
    // parts are there. The address goes first, though the last row's JSON names the phone first.
    const struct
    {
        const char *buyer;
        const char *subtitle;
    } rows[] = {
        {R"({"name":"A"})", ""},
        {R"({"name":"A","phone":"","address":""})", ""},
        {R"({"name":"A","phone":"+998 90 1"})", "+998 90 1"},
        {R"({"name":"A","address":"Navoi 5"})", "Navoi 5"},
        {R"({"name":"A","phone":"+998 90 1","address":"Navoi 5"})", "Navoi 5 · +998 90 1"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(buyerSubtitle(obj(row.buyer)), qs(row.subtitle)) << row.buyer;

    const object buyer = obj(
        R"({"name":"Corner shop","phone":"+998 71","address":"Chilonzor","note":"Pays Fridays"})");
    // The first four queries each hit a different field: note, name, address and phone. They also
    // show that case is ignored and part of a word is enough. A query of blanks filters nothing
    // out.
    const struct
    {
        const char *query;
        bool matches;
    } queries[] = {
        {"fridays", true},
        {"CORNER", true},
        {"chilon", true},
        {"+998", true},
        {"  ", true},
        {"tashkent", false},
    };
    for (const auto &q : queries)
        EXPECT_EQ(officeSearchMatch(qs(q.query), buyerSearchValues(buyer)), q.matches) << q.query;
}

TEST_F(Buyers, TheListIsGatedByStockRightsAlone)
{
    for (const RosterUser &user : {userWith({}, "owner"), userWith({"suppliers.manage"})}) {
        // Requests are cleared for each user, so the count of 0 below speaks of this user's reload
        // alone.
        server.http().clearRequests();
        BuyersState state(api(), user, qs("Buyers"));
        OfficeListState list(buyersDeclaration(&state));
        test::await(list.reload());
        EXPECT_EQ(list.phase(), OfficeListState::Phase::NoAccess);
        EXPECT_EQ(list.declaration().noAccessText, salesInvoicesL(nullptr).noBuyersAccess);
        // The refusal is decided from the user's permissions before anything is sent; it isn't the
        // server's answer turned into a phase.
        EXPECT_EQ(server.http().countRequests(qs("GET"), BuyersRoute), 0);
    }
    BuyersState state(api(), manager(), qs("Buyers"));
    OfficeListState list(buyersDeclaration(&state));
    test::await(list.reload());
    ASSERT_EQ(list.phase(), OfficeListState::Phase::Loaded);
    EXPECT_EQ(list.rows().size(), 2);
}

TEST_F(Buyers, SaveNeedsANameAndSendsAllFourFieldsTrimmed)
{
    BuyerForm blank(std::nullopt);
    // A name of blanks or a tab counts as no name, so the check works on the trimmed text and not
    // on whether the field is empty.
    const char *names[] = {"", "   ", "\t"};
    for (const char *name : names) {
        blank.nameField()->setText(qs(name));
        EXPECT_FALSE(blank.canSave()) << '"' << name << '"';
    }
    blank.nameField()->setText(qs(" Shop "));
    EXPECT_TRUE(blank.canSave());

    // This buyer has no address or note. The form must read the missing fields as empty texts,
    // which is what makes the body below carry all four.
    const object stored = obj(R"({"id":"buy-2","name":"ИП Каримов","phone":"+998 90 100 20 30"})");
    BuyerForm edit(stored);
    EXPECT_EQ(edit.fields(), (BuyerFields{qs("ИП Каримов"), qs("+998 90 100 20 30"), {}, {}}));
    edit.addressField()->setText(qs("  Yunusabad 3 "));

    BuyersState state(api(), manager(), qs("Buyers"));
    server.http().clearRequests();
    // The false in the result marks an update and not a delete. The stored buyer supplies the id,
    // while the name, phone, address and note come from the form's fields.
    EXPECT_TRUE(test::await(state.apply(nullptr, stored, BuyerDialogResult{false, edit.fields()})));
    const QList<standin::HttpRequest> sent = server.http().requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().method, qs("PATCH"));
    const object body = boost::json::parse(sent.first().body.toStdString()).as_object();
    EXPECT_EQ(body.at("id"), "buy-2");
    EXPECT_EQ(body.at("name"), "ИП Каримов");
    EXPECT_EQ(body.at("phone"), "+998 90 100 20 30");
    // The blanks typed around the address are gone by the time the body is sent.
    EXPECT_EQ(body.at("address"), "Yunusabad 3");
    EXPECT_EQ(body.at("note"), "") << "an empty field goes as an empty text, not left out";
}

TEST_F(Buyers, AFailedChangeSaysWhy)
{
    const SalesInvoicesL &t = en();
    // The order of choice shows in the rows: a refused delete with "in_use" gets the screen's own
    // wording, another refusal shows the server's text, a refusal without a text falls back to a
    // general one, and an exception that isn't a refusal reads as no connection.
    const struct
    {
        const char *label;
        // The failure is handed over as a stored exception, so each kind can be tried without
        // making a server produce it.
        std::exception_ptr failure;
        BuyerChange change;
        QString text;
    } cases[] = {
        {"a buyer with invoices",
         std::make_exception_ptr(ApiRejected(409, qs("in_use"))),
         BuyerChange::Delete,
         t.buyerHasInvoices},
        {"a delete refused without a text",
         std::make_exception_ptr(ApiRejected(400, std::nullopt)),
         BuyerChange::Delete,
         t.couldNotSave},
        {"a delete refused with its own text",
         std::make_exception_ptr(ApiRejected(403, qs("Нет прав"))),
         BuyerChange::Delete,
         qs("Нет прав")},
        {"in_use on an update is the server's text",
         std::make_exception_ptr(ApiRejected(409, qs("in_use"))),
         BuyerChange::Update,
         qs("in_use")},
        {"no connection",
         std::make_exception_ptr(std::runtime_error("down")),
         BuyerChange::Create,
         t.noConnection},
    };
    for (const auto &c : cases)
        EXPECT_EQ(buyerFailureText(c.failure, c.change, t), c.text) << c.label;

    // The stand-in refuses a buyer that has invoices and keeps it.
    BuyersState state(api(), manager(), qs("Buyers"));
    const object buyer = obj(R"({"id":"buy-1","name":"ООО «Бизнес Ланч»"})");
    // Here the true asks for a delete, so the fields may stay empty. A refusal comes back as false
    // and isn't thrown out of apply.
    EXPECT_FALSE(test::await(state.apply(nullptr, buyer, BuyerDialogResult{true, {}})));
    EXPECT_EQ(test::await(SalesInvoicesApi(api()).buyers(qs("u-head"))).size(), 2u);
}

// ---- the sales invoices list --------------------------------------------------------------------

TEST_F(SalesInvoicesList, RowsShowTheirDetailsAndACancelledAmountStruckThrough)
{
    SalesInvoicesState state(api(), manager(), qs("Wholesale"));
    OfficeListState list(salesInvoicesDeclaration(&state));
    // One invoice number comes as a JSON number and the other as a string; the first column must
    // show both the same way, as "№ 3" and "№ 4".
    loadRows(list, R"([
        {"id":"a","number":3,"buyerName":"Corner","date":"2025-03-07","lineCount":2,
         "total":1499.5,"returned":0,"status":"posted"},
        {"id":"b","number":"4","buyerName":"Kiosk","date":"2025-04-01","lineCount":1,
         "total":2000,"returned":1500.4,"status":"cancelled"}])");
    ASSERT_EQ(list.phase(), OfficeListState::Phase::Loaded);
    const OfficeListDeclaration &d = list.declaration();
    const object &posted = list.rows().at(0);
    const object &cancelled = list.rows().at(1);
    const SalesInvoicesL &t = salesInvoicesL(nullptr);

    EXPECT_EQ(d.columns.at(0).value(posted), qs("№ 3"));
    EXPECT_EQ(d.columns.at(0).value(cancelled), qs("№ 4"));
    EXPECT_EQ(d.columns.at(1).value(posted), qs("Corner"));
    // The stored date 2025-03-07 is turned round to 07.03.2025 for display, and the count of 2
    // fills the placeholder in the translated text.
    EXPECT_EQ(d.columns.at(1).note(posted),
              qs("07.03.2025 · ") + fmt(t.itemCount, {{qs("count"), qs("2")}}))
        << "nothing returned: no returned part";
    const QString returned = d.columns.at(1).note(cancelled);
    // formatMoney takes hundredths, so the returned 1500.4 is passed as 150040.
    EXPECT_TRUE(returned.endsWith(t.returnedTotal + QLatin1Char(' ') + formatMoney(150040)))
        << returned.toStdString();
    // Only the part after the label is read, since the date and the line count in front of it have
    // digits too. 1500.4 rounds down to 1500.
    EXPECT_EQ(digitsOf(returned.section(t.returnedTotal, 1)), qs("1500"));
    EXPECT_EQ(digitsOf(d.columns.at(2).value(posted)), qs("1500")) << "1499.5 rounds half away";

    const OfficeListColumn &total = d.columns.at(2);
    EXPECT_FALSE(total.struck(posted));
    // No ink means the column sets no colour of its own for a posted row; only the cancelled one
    // is given the secondary colour along with the strike.
    EXPECT_FALSE(total.ink(posted).has_value());
    EXPECT_TRUE(total.struck(cancelled));
    EXPECT_EQ(total.ink(cancelled), rgba(palette::OfficeSecondary));
    EXPECT_EQ(d.badge(posted)->text, t.posted);
    // The badge borrows its tints from the transfer statuses, where posted takes the one for
    // "received".
    EXPECT_EQ(d.badge(posted)->tint, transferStatusTint(u"received"));
    EXPECT_EQ(d.badge(cancelled)->text, t.cancelled);
    EXPECT_EQ(d.badge(cancelled)->tint, transferStatusTint(u"cancelled"));
}

TEST_F(SalesInvoicesList, TheAmountDueSumsThePostedOnesShownWhenTwoOrMoreAre)
{
    SalesInvoicesState state(api(), manager(), qs("Wholesale"));
    OfficeListState list(salesInvoicesDeclaration(&state));
    // Each row has a line count of 1, yet the query "1" below finds two rows, which shows that the
    // count isn't searched.
    loadRows(list, R"([
        {"id":"a","number":1,"buyerName":"Corner","date":"2025-03-07","lineCount":1,
         "total":1000,"returned":0,"status":"posted"},
        {"id":"b","number":2,"buyerName":"Kiosk","date":"2025-03-20","lineCount":1,
         "total":500,"returned":0,"status":"cancelled"},
        {"id":"c","number":3,"buyerName":"Corner bakery","date":"2025-04-02","lineCount":1,
         "total":250.5,"returned":0,"status":"posted"},
        {"id":"d","number":14,"buyerName":"Market","date":"2025-05-01","lineCount":1,
         "total":99,"returned":0,"status":"returned"}])");
    ASSERT_EQ(list.rows().size(), 4);
    // The limit of two counts the rows shown, not the posted ones: "2025-03" leaves invoices 1 and
    // 2, of which 2 is cancelled, and the sum is still shown as 1000. With no filter it is 1000 +
    // 250.5 = 1250.5, without the cancelled 500 and the returned 99.
    const struct
    {
        const char *query;
        int shown;
        std::optional<double> due;
    } cases[] = {
        {"", 4, 1250.5},
        {"corner", 2, 1250.5},
        {"2025-03", 2, 1000.0},
        {"03.2025", 0, std::nullopt}, // the date is searched as stored
        {"kiosk", 1, std::nullopt},
        {"1", 2, 1000.0}, // numbers 1 and 14; the other status adds nothing
        {"zzz", 0, std::nullopt},
    };
    for (const auto &c : cases) {
        list.setFilter(qs(c.query));
        EXPECT_EQ(list.visibleRows().size(), c.shown) << c.query;
        // Exact comparison works here because 1250.5 and 1000 have exact binary values; amounts
        // such as 0.1 could need a tolerance.
        EXPECT_EQ(salesinvoices::shownAmountDue(list), c.due) << c.query;
    }
}

TEST_F(SalesInvoicesList, TheGateAndAnEmptyList)
{
    for (const RosterUser &user : {userWith({}, "owner"), userWith({"suppliers.manage"})}) {
        server.http().clearRequests();
        SalesInvoicesState state(api(), user, qs("Wholesale"));
        OfficeListState list(salesInvoicesDeclaration(&state));
        test::await(list.reload());
        EXPECT_EQ(list.phase(), OfficeListState::Phase::NoAccess);
        EXPECT_EQ(list.declaration().noAccessText, salesInvoicesL(nullptr).noStockAccess);
        EXPECT_EQ(server.http().countRequests(qs("GET"), InvoicesRoute), 0);
    }
    SalesInvoicesState state(api(), manager(), qs("Wholesale"));
    OfficeListState list(salesInvoicesDeclaration(&state));
    // An empty answer to a permitted user must end in a phase of its own, with its own text, apart
    // from the refusal checked above.
    loadRows(list, "[]");
    EXPECT_EQ(list.phase(), OfficeListState::Phase::Empty);
    EXPECT_EQ(list.declaration().emptyText, salesInvoicesL(nullptr).noInvoicesYet);
}

// ---- the invoice form ---------------------------------------------------------------------------

namespace {

// The gaps are deliberate parts of the data: Cake has no price and buy-2 no name, and the picker
// test reads both. Flour is the one stock item, listed first so that its move to the end can be
// seen.
const char *FormData = R"({
    "items":[
        {"id":"p-flour","name":"Flour","price":12.5,"isStock":true},
        {"id":"p-samsa","name":"Samsa","price":9000,"isStock":false},
        {"id":"p-cake","name":"Cake","isStock":false}],
    "buyers":[{"id":"buy-1","name":"Corner"},{"id":"buy-2"}]})";

// The lines cover the prefill's cases: a price with a fraction, an item that FormData doesn't
// have, and the same item a second time with a price of 0 and a quantity with decimals.
const char *Invoice = R"({
    "id":"si-7","number":7,"buyer":{"id":"buy-2","name":"Kiosk"},"date":"2025-03-05",
    "note":"Back door","lines":[
        {"productId":"p-samsa","quantity":40,"unitPrice":1499.5},
        {"productId":"p-gone","quantity":3,"unitPrice":100},
        {"productId":"p-samsa","quantity":2.25,"unitPrice":0}]})";

// A fixed day, different from the invoice's 2025-03-05, keeps the tests off the clock and tells a
// repeat's date from an edit's.
const QString Today = QStringLiteral("2026-03-07");
const QString NoConnection = QStringLiteral("No connection");

struct Form
{
    explicit Form(std::optional<object> invoice = std::nullopt, bool edit = false)
        : state(std::move(invoice), edit, Today)
    {
        // setFormData is the step that fills the lines from the invoice, so a Form is ready for
        // use once built. The check is an EXPECT because a fatal ASSERT can't be used in a
        // constructor.
        EXPECT_TRUE(state.setFormData(obj(FormData), NoConnection));
    }
    SalesInvoiceFormState state;
};

double sentNumber(const boost::json::value &v)
{
    // A JSON integer fails here even when its value is right, so 40 must go as 40.0. The -1 then
    // fails the caller's comparison too, instead of get_double being called on the wrong kind.
    EXPECT_TRUE(v.is_double()) << "numbers go as floating point";
    return v.is_double() ? v.get_double() : -1;
}

} // namespace

TEST(SalesInvoiceForm, RepeatAndEditPrefillByTheirMode)
{
    // Both modes start from the same invoice and keep its buyer and lines. They part on the date,
    // the comment and the title: a repeat is a new invoice dated today with an empty comment.
    const struct
    {
        const char *label;
        bool edit;
        QString date;
        QString comment;
        QString title;
    } cases[] = {
        {"repeat", false, Today, QString(), en().newInvoice},
        {"edit", true, qs("2025-03-05"), qs("Back door"), qs("Invoice No. 7")},
    };
    for (const auto &c : cases) {
        Form f(obj(Invoice), c.edit);
        const SalesInvoiceFormState &s = f.state;
        EXPECT_EQ(s.buyerId(), qs("buy-2")) << c.label;
        EXPECT_EQ(s.dateKey(), c.date) << c.label;
        EXPECT_EQ(s.comment(), c.comment) << c.label;
        EXPECT_EQ(s.title(en()), c.title) << c.label;
        EXPECT_TRUE(s.loadError().isEmpty()) << c.label;
        // The gone item is dropped; two lines of one item stay two lines.
        ASSERT_EQ(s.lines().size(), 2) << c.label;
        EXPECT_EQ(s.lines().at(0).quantity, qs("40")) << c.label;
        // With p-gone dropped, the invoice's third line has moved up to index 1.
        EXPECT_EQ(s.lines().at(1).quantity, qs("2.25")) << c.label;
        EXPECT_EQ(digitsOf(s.lines().at(0).price), qs("1500")) << c.label;
        EXPECT_EQ(s.lines().at(1).price, QString()) << c.label << ": a price of 0 shows empty";
        // Left untouched, the invoice's own prices go back, not their whole-unit display.
        const SalesInvoiceRequest r = s.request();
        EXPECT_EQ(sentNumber(r.lines.at(0).at("unitPrice")), 1499.5) << c.label;
        // The empty price field still goes as the number 0 and isn't left out.
        EXPECT_EQ(sentNumber(r.lines.at(1).at("unitPrice")), 0) << c.label;
        EXPECT_EQ(sentNumber(r.lines.at(0).at("quantity")), 40) << c.label;
    }
    Form fresh;
    EXPECT_EQ(fresh.state.title(en()), en().newInvoice);
    EXPECT_EQ(fresh.state.dateKey(), Today);
    EXPECT_FALSE(fresh.state.buyerId());
}

TEST(SalesInvoiceForm, AnEditedPriceIsReadInWholeUnits)
{
    Form f(obj(Invoice), true);
    SalesInvoiceFormState &s = f.state;
    // Typed away and back: the field's text is what counts.
    s.setPrice(0, qs("1 600"));
    EXPECT_EQ(sentNumber(s.request().lines.at(0).at("unitPrice")), 1600);
    // Putting back the text the line was prefilled with brings back the exact 1499.5, though that
    // text shows 1500. The stored price is therefore chosen by comparing texts, not by remembering
    // whether the field was touched.
    s.setPrice(0, s.lines().at(0).storedPriceText);
    EXPECT_EQ(sentNumber(s.request().lines.at(0).at("unitPrice")), 1499.5);
    // The line's amount uses the same exact price as the request: 40 × 1499.5 = 59980, where the
    // displayed 1500 would give 60000.
    EXPECT_DOUBLE_EQ(s.amount(0), 40 * 1499.5);
}

TEST(SalesInvoiceForm, QuantitiesAndPricesReadAsTyped)
{
    // A comma and a point both work as the decimal mark and blanks are dropped, so "1 000,25"
    // reads as 1000.25. Text that isn't a number gives no value instead of 0, which keeps it apart
    // from a typed zero.
    const struct
    {
        const char *typed;
        std::optional<double> read;
    } quantities[] = {
        {"1,5", 1.5},
        {"1.5", 1.5},
        {" 2 ", 2.0},
        {"1 000,25", 1000.25},
        {"1.5.5", std::nullopt},
        {"", std::nullopt},
        {",", std::nullopt},
    };
    for (const auto &q : quantities)
        EXPECT_EQ(salesinvoices::readQuantity(qs(q.typed)), q.read) << q.typed;

    // What the price field shows for typed digits, and what it sends.
    const struct
    {
        const char *typed;
        double sent;
    } prices[] = {{"12500", 12500}, {"0012", 12}, {"", 0}};
    for (const auto &p : prices) {
        // The typed text goes through the formatter first, as in the field, so readPrice is tried
        // on grouped text. "0012" loses its leading zeros and reads as 12, while an empty price
        // reads as 0, unlike an empty quantity.
        const std::optional<EditingValue> shown
            = MoneyInputFormatter::format(EditingValue::collapsed(qs(p.typed), 0));
        ASSERT_TRUE(shown) << p.typed;
        EXPECT_EQ(salesinvoices::readPrice(shown->text), p.sent) << p.typed;
        if (p.sent > 0) {
            // Typing a price and computing its text must give the same string, because an
            // untouched price is recognised by its text.
            EXPECT_EQ(shown->text, salesinvoices::priceText(p.sent)) << p.typed;
        }
    }
    EXPECT_EQ(digitsOf(salesinvoices::priceText(12500)), qs("12500"));
    EXPECT_EQ(salesinvoices::quantityText(2.0), qs("2"));
    // Quantities keep at most three decimals, rounded, with a point and no grouping: 1234.5678
    // becomes 1234.568.
    EXPECT_EQ(salesinvoices::quantityText(1234.5678), qs("1234.568"));

    // A line added by hand takes the item's price in whole units: 12.5 shows and goes as 13.
    Form f;
    SalesInvoiceFormState &s = f.state;
    s.setBuyerId(qs("buy-1"));
    // addItem returns the index of the item's line, 0 for the first one.
    ASSERT_EQ(s.addItem(qs("p-flour")), 0);
    EXPECT_EQ(s.lines().at(0).price, salesinvoices::priceText(13));
    s.setQuantity(0, qs("1,5"));
    const SalesInvoiceRequest r = s.request();
    EXPECT_EQ(sentNumber(r.lines.at(0).at("unitPrice")), 13);
    EXPECT_EQ(sentNumber(r.lines.at(0).at("quantity")), 1.5);
    EXPECT_EQ(r.note, std::nullopt) << "an empty comment goes as null";
    s.setComment(qs("  "));
    EXPECT_EQ(s.request().note, std::nullopt);
    s.setComment(qs(" Rear gate "));
    EXPECT_EQ(s.request().note, qs("Rear gate"));
}

TEST(SalesInvoiceForm, ChecksComeInTheirOrderAndFollowEveryChange)
{
    Form f;
    SalesInvoiceFormState &s = f.state;
    using P = SalesInvoiceFormState::Problem;
    ASSERT_EQ(s.addItem(qs("p-samsa")), 0);
    EXPECT_FALSE(s.quantityFlagged(0)) << "nothing is marked before a save was tried";
    // save runs the checks before it calls the sender. A refusal gives an empty result and turns
    // the marks on; the sender passed here fails the test if it is called at all.
    const std::optional<object> refused
        = test::await(s.save([](SalesInvoiceRequest) -> QCoro::Task<object> {
              ADD_FAILURE() << "a refused check sends nothing";
              co_return object();
          }));
    EXPECT_FALSE(refused);
    EXPECT_TRUE(s.showProblems());
    EXPECT_EQ(s.problem(), P::PickBuyer) << "no buyer comes first, though the line has no quantity";
    EXPECT_TRUE(s.quantityFlagged(0)) << "the quantity is marked at the same time";

    // The steps build on each other and on the failed save above: each change acts on the form as
    // the one before left it, so their order can't be altered freely. An empty price passes as 0,
    // but a quantity of 0 is a problem.
    const struct
    {
        const char *label;
        std::function<void()> change;
        P problem;
        bool flagged;
    } steps[] = {
        {"a buyer picked", [&] { s.setBuyerId(qs("buy-1")); }, P::EnterQuantity, true},
        {"an unreadable quantity", [&] { s.setQuantity(0, qs("1.5.5")); }, P::EnterQuantity, true},
        {"a quantity of 0", [&] { s.setQuantity(0, qs("0")); }, P::EnterQuantity, true},
        {"a quantity, price 0",
         [&] {
             s.setQuantity(0, qs("3"));
             s.setPrice(0, QString());
         },
         P::None,
         false},
        {"the line removed", [&] { s.removeLine(0); }, P::AddLine, false},
    };
    for (const auto &step : steps) {
        step.change();
        EXPECT_EQ(s.problem(), step.problem) << step.label;
        if (!s.lines().isEmpty()) {
            EXPECT_EQ(s.quantityFlagged(0), step.flagged) << step.label;
        }
        EXPECT_EQ(SalesInvoiceFormState::problemText(s.problem(), en()).isEmpty(),
                  step.problem == P::None)
            << step.label;
    }
    EXPECT_EQ(SalesInvoiceFormState::problemText(P::PickBuyer, en()), qs("Pick a buyer"));
}

TEST(SalesInvoiceForm, TheItemPickerOffersItemsWithoutALineNonStockFirst)
{
    Form f;
    SalesInvoiceFormState &s = f.state;
    QStringList ids;
    for (const auto &[value, label] : s.itemOptions())
        ids << value.toString();
    // Within the items that aren't stock the order of the data is kept: Samsa stays before Cake,
    // so the list isn't sorted by name.
    EXPECT_EQ(ids, (QStringList{qs("p-samsa"), qs("p-cake"), qs("p-flour")}));
    EXPECT_EQ(s.itemOptions().at(0).second, qs("Samsa · ") + salesinvoices::money(9000));
    EXPECT_EQ(s.itemOptions().at(1).second, qs("Cake")) << "no price: the name alone";

    EXPECT_EQ(s.addItem(qs("p-cake")), 0);
    EXPECT_EQ(s.addItem(qs("p-flour")), 1);
    EXPECT_EQ(s.addItem(qs("p-cake")), 0) << "an item picked again points at its line";
    EXPECT_EQ(s.lines().size(), 2);
    // An id the form data doesn't have adds no line and is answered with -1, so callers must check
    // the index before using it.
    EXPECT_EQ(s.addItem(qs("p-unknown")), -1);
    // Of the three items, Cake and Flour now have lines, which leaves Samsa.
    EXPECT_EQ(s.itemOptions().size(), 1);
    EXPECT_EQ(s.buyerOptions().at(1).second, QString()) << "a buyer without a name";
}

TEST(SalesInvoiceForm, MalformedDataStopsThePrefillAndShowsNoConnection)
{
    // There are two stages of failure. Bad form data leaves the form without data and unable to
    // save. Good data with a malformed invoice keeps the data and saving stays possible, with the
    // lines read so far. In the last case the quantity "2" is a string, so line one stays and the
    // sound third line is never reached.
    const struct
    {
        const char *label;
        const char *data;
        std::optional<const char *> invoice;
        bool formData;
        int lines;
    } cases[] = {
        {"no items", R"({"buyers":[]})", std::nullopt, false, 0},
        {"items of the wrong kind", R"({"items":{}})", std::nullopt, false, 0},
        {"an invoice without a buyer", FormData, R"({"lines":[]})", true, 0},
        {"a line without a numeric quantity",
         FormData,
         R"({"buyer":{"id":"b"},"lines":[{"productId":"p-samsa","quantity":1,"unitPrice":1},
            {"productId":"p-cake","quantity":"2","unitPrice":1},
            {"productId":"p-flour","quantity":1,"unitPrice":1}]})",
         true,
         1},
    };
    for (const auto &c : cases) {
        // The state is built directly because the Form helper expects setFormData to succeed.
        SalesInvoiceFormState s(
            c.invoice ? std::optional<object>(obj(*c.invoice)) : std::nullopt, false, Today);
        EXPECT_FALSE(s.setFormData(obj(c.data), NoConnection)) << c.label;
        EXPECT_EQ(s.loadError(), NoConnection) << c.label;
        EXPECT_EQ(s.hasFormData(), c.formData) << c.label;
        EXPECT_EQ(s.canSave(), c.formData) << c.label;
        EXPECT_EQ(s.lines().size(), c.lines) << c.label << ": the prefill stops where it was";
    }
}

TEST(SalesInvoiceForm, APrefilledFormDiffersFromItsFirstSnapshot)
{
    for (const bool edit : {false, true}) {
        SalesInvoiceFormState s(obj(Invoice), edit, Today);
        // The snapshot is taken before the form data arrives, so the prefill itself counts as a
        // change. For a new form the same step changes nothing, as checked at the end.
        const QVariant before = s.snapshot();
        ASSERT_TRUE(s.setFormData(obj(FormData), NoConnection));
        EXPECT_NE(s.snapshot(), before) << (edit ? "edit" : "repeat");
    }
    SalesInvoiceFormState fresh(std::nullopt, false, Today);
    const QVariant before = fresh.snapshot();
    ASSERT_TRUE(fresh.setFormData(obj(FormData), NoConnection));
    EXPECT_EQ(fresh.snapshot(), before) << "a new form is unchanged until the user types";
}

TEST(SalesInvoiceForm, AFailedSendKeepsEverythingAndCanBeSentAgain)
{
    Form f;
    SalesInvoiceFormState &s = f.state;
    s.setBuyerId(qs("buy-1"));
    s.addItem(qs("p-samsa"));
    s.setQuantity(0, qs("10"));
    const QVariant typed = s.snapshot();
    // A failure of the sender passes through save to the caller, unlike a failed check, which
    // comes back as an empty result.
    EXPECT_THROW(test::await(s.save([](SalesInvoiceRequest) -> QCoro::Task<object> {
                     throw ApiRejected(409, qs("Нет на складе"));
                     // This is never reached, but it makes the lambda a coroutine, so the
                     // exception travels in the task and comes out when that is awaited.
                     co_return object();
                 })),
                 ApiRejected);
    // The saving state has to be cleared on the failing path too, or the second save below
    // couldn't go out.
    EXPECT_FALSE(s.saving());
    EXPECT_TRUE(s.canSave());
    EXPECT_EQ(s.snapshot(), typed);
    // Declared ahead of the call because the sender fills it by reference; the request is then
    // checked after save has finished.
    SalesInvoiceRequest sent;
    const std::optional<object> answer
        = test::await(s.save([&](SalesInvoiceRequest r) -> QCoro::Task<object> {
              sent = r;
              co_return obj(R"({"number":2})");
          }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(sent.buyerId, qs("buy-1"));
    EXPECT_EQ(sent.date, Today);
    EXPECT_EQ(sent.lines.at(0).at("productId"), "p-samsa");
    // The price was never typed: 9000 is the item's own, taken when the line was added, and it is
    // still there after the failed attempt.
    EXPECT_EQ(sentNumber(sent.lines.at(0).at("unitPrice")), 9000);
}
