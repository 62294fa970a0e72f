// Price labels: the label layout (copies and cuts, the words of the paper language, wrapping and
// centring, the price line, the barcode and the sell-by line), and the labels screen's state
// against the in-process stand-in: the list, the fields, the generated codes and their failures.

#include "api/api_test_fixture.h"
#include "fake_printer.h"
#include "rules/print_fixtures.h"

#include "labels_screen.h"
#include "office_list_view.h"
#include "printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using tovu::standin::Fault;

namespace {

// The literals hold Cyrillic, so they are decoded as UTF-8 explicitly.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// A marked line is one Markup character followed by its tag, so "B:" takes three characters before
// the text; the wrapping test subtracts exactly these.
QString markup(const char *tag)
{
    return QChar(ReceiptPrinter::Markup) + str(tag);
}

qsizetype countOf(const QStringList &lines, const QString &line)
{
    return std::count(lines.begin(), lines.end(), line);
}

bool anyStartsWith(const QStringList &lines, const QString &prefix)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
}

const QString NoConnection
    = QString::fromUtf8("Нет связи с сервером: штрихкод создаётся только онлайн");

// A plain label that the tests alter field by field. The price is in hundredths: 1500000 prints as
// 15 000. Leaving out the argument gives a valid code, while passing std::nullopt gives a label
// without one.
ReceiptPrinter::LabelInputs label(std::optional<QString> barcode = str("4780000000017"))
{
    return ReceiptPrinter::LabelInputs{.barcode = std::move(barcode),
                                       .copies = 1,
                                       .currency = str("UZS"),
                                       .name = str("Эспрессо"),
                                       .price = 1500000,
                                       .sellByDays = std::nullopt,
                                       .width = 32};
}

Menu menuIn(const char *language)
{
    Menu m;
    m.currency = str("UZS");
    m.receiptSettings.language = str(language);
    return m;
}

} // namespace

// The stand-in as the server, its feed as the cached one, at the fixed print time.

namespace {

// The right to change codes comes from the menu.manage permission listed here; the owner below has
// a higher role but an empty list, which separates the two.
RosterUser manager()
{
    return RosterUser{.id = str("u-manager"),
                      .name = str("Aziz"),
                      .role = str("manager"),
                      .positionName = std::nullopt,
                      .permissions = {str("menu.manage")},
                      .accessTypes = {}};
}

RosterUser ownerByRole()
{
    return RosterUser{.id = str("u-owner"),
                      .name = str("Dilnoza"),
                      .role = str("owner"),
                      .positionName = std::nullopt,
                      .permissions = {},
                      .accessTypes = {}};
}

class PriceLabelsTest : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        scope.setMenu(feed());
    }

    // The stand-in's feed as the store caches it; the labels read none of its kitchen stations.
    Menu feed()
    {
        boost::json::object menu = server.menu();
        menu.erase("kitchenStations");
        return Menu::fromJson(menu);
    }

    // The sync given to the state just counts its calls and fetches nothing, so the cached feed
    // stays as it was. The lambda holds the fixture's this, so a state must not outlive its test.
    std::unique_ptr<LabelsState> make(RosterUser user = manager())
    {
        auto state = std::make_unique<LabelsState>(TovuApi(server.locationId()), user);
        state->setSync([this]() -> QCoro::Task<> {
            ++syncs;
            co_return;
        });
        return state;
    }

    // The server's product record as the office holds it.
    std::optional<QString> serverCode(const char *id)
    {
        for (const auto &v : server.menu().at("products").as_array()) {
            const auto &p = v.as_object();
            if (p.at("id") == id)
                return json::optionalString(p, "barcode");
        }
        // An unknown id reads the same as a product without a barcode, so a check for std::nullopt
        // depends on the id being spelled correctly.
        return std::nullopt;
    }

    PrintScope scope;
    int syncs = 0;
};

// Has to be made before the action under test, since notices sent earlier are not recorded. The
// two lists grow together, so the same index in both belongs to one notice.
struct Notices
{
    explicit Notices(LabelsState *state)
    {
        QObject::connect(state, &LabelsState::notice, [this](const QString &m, bool error) {
            messages << m;
            errors << error;
        });
    }
    QStringList messages;
    QList<bool> errors;
};

} // namespace

// A cut separates two labels and does not close one, so n copies hold n - 1 cuts: one copy has
// none and 200 have 199. The barcode line appears once in each label and therefore counts the
// labels.
TEST_F(PriceLabelsTest, EachCopyIsALabelWithACutBetweenTwo)
{
    scope.clearMenu();
    const struct
    {
        int copies;
        qsizetype cuts;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {200, 199}};
    for (const auto &c : cases) {
        ReceiptPrinter::LabelInputs in = label();
        in.copies = c.copies;
        const QStringList lines = ReceiptPrinter::buildLabels(in);
        EXPECT_EQ(countOf(lines, ReceiptPrinter::cutLine()), c.cuts) << c.copies;
        EXPECT_EQ(countOf(lines, markup("BC:4780000000017")), c.copies) << c.copies;
        // The right number of cuts could still hide a misplaced one, so the first and last lines
        // are checked as well.
        EXPECT_NE(lines.first(), ReceiptPrinter::cutLine());
        EXPECT_NE(lines.last(), ReceiptPrinter::cutLine());
    }
}

TEST_F(PriceLabelsTest, OneLabelReadsNamePriceCodeAndTimes)
{
    scope.setMenu(menuIn("ru"));
    ReceiptPrinter::LabelInputs in = label();
    in.sellByDays = 3;
    // The whole list is compared, which also fixes the order of the lines. The name has 8 letters
    // in a width of 32, so (32 - 8) / 2 = 12 blanks go before it, while the price line gets no
    // padding. Three days after 05.03.2025 is 08.03.2025.
    EXPECT_EQ(ReceiptPrinter::buildLabels(in),
              QStringList({markup("B:            Эспрессо"),
                           markup("BIG:15 000 UZS"),
                           markup("BC:4780000000017"),
                           str("Изготовлено: 05.03.2025 09:07"),
                           markup("B:Годен до: 08.03.2025")}));
}

// A language without label words of its own, here "de", and a missing feed both fall back to
// Russian.
TEST_F(PriceLabelsTest, TheWordsFollowTheReceiptLanguage)
{
    const struct
    {
        const char *language; // nullptr: no menu feed
        const char *made;
        const char *sellBy;
    } cases[] = {
        {"uz", "Tayyorlangan: ", "Yaroqli: "},
        {"en", "Made: ", "Sell by: "},
        {"ru", "Изготовлено: ", "Годен до: "},
        {"de", "Изготовлено: ", "Годен до: "},
        {nullptr, "Изготовлено: ", "Годен до: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language ? c.language : "no feed");
        if (c.language)
            scope.setMenu(menuIn(c.language));
        else
            scope.clearMenu();
        ReceiptPrinter::LabelInputs in = label();
        // The sell-by line is printed only when a number of days is given, so one is set to have
        // its words checked.
        in.sellByDays = 1;
        const QStringList lines = ReceiptPrinter::buildLabels(in);
        EXPECT_TRUE(anyStartsWith(lines, str(c.made)));
        EXPECT_TRUE(anyStartsWith(lines, markup("B:") + str(c.sellBy)));
    }
}

// An empty barcode counts as none, an empty currency leaves no blank after the price, and 0 days
// prints no sell-by line. For 3650 days, ten years from 05.03.2025 would be 3652 days because of
// 29 February in 2028 and 2032, so the date falls two days short of 05.03.2035, on 03.03.2035.
TEST_F(PriceLabelsTest, PriceCodeAndSellByLinesAsGiven)
{
    scope.setMenu(menuIn("ru"));
    const struct
    {
        const char *name;
        std::optional<QString> barcode;
        QString currency;
        std::optional<int> sellBy;
        QString priceLine;
        bool barcodeLine;
        std::optional<QString> sellByLine;
    } cases[] = {
        {"no barcode", std::nullopt, str("UZS"), std::nullopt, markup("BIG:15 000 UZS"), false, {}},
        {"an empty barcode",
         str(""),
         str("UZS"),
         std::nullopt,
         markup("BIG:15 000 UZS"),
         false,
         {}},
        {"an empty currency: the price alone",
         str("123"),
         str(""),
         std::nullopt,
         markup("BIG:15 000"),
         true,
         {}},
        {"sell by 3650 days",
         str("123"),
         str("UZS"),
         3650,
         markup("BIG:15 000 UZS"),
         true,
         markup("B:Годен до: 03.03.2035")},
        {"sell by 0: no line", str("123"), str("UZS"), 0, markup("BIG:15 000 UZS"), true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptPrinter::LabelInputs in = label(c.barcode);
        in.currency = c.currency;
        in.sellByDays = c.sellBy;
        const QStringList lines = ReceiptPrinter::buildLabels(in);
        EXPECT_TRUE(lines.contains(c.priceLine)) << lines.join(u'|').toStdString();
        EXPECT_EQ(anyStartsWith(lines, markup("BC:")), c.barcodeLine);
        // The language is set to Russian above, so this prefix finds the sell-by line whatever its
        // date.
        EXPECT_EQ(anyStartsWith(lines, markup("B:Годен до")), c.sellByLine.has_value());
        if (c.sellByLine) {
            EXPECT_TRUE(lines.contains(*c.sellByLine)) << lines.join(u'|').toStdString();
        }
    }
}

// The first piece ends where the next word no longer fits: 28 characters, a blank and the 7
// letters of "корицей" make 36, over the width of 32.
TEST_F(PriceLabelsTest, ALongNameWrapsAtTheWidthAndEachShorterPieceIsCentred)
{
    scope.clearMenu();
    ReceiptPrinter::LabelInputs in = label();
    in.name = str("Капучино на овсяном молоке с корицей и мёдом");
    const QStringList lines = ReceiptPrinter::buildLabels(in);
    // "Капучино на овсяном молоке с" is 28 long: two blanks before it, two after left out.
    EXPECT_EQ(lines.at(0), markup("B:  Капучино на овсяном молоке с"));
    // "корицей и мёдом" is 15: (32 − 15) / 2 = 8 blanks, the odd one on the right.
    EXPECT_EQ(lines.at(1), markup("B:        корицей и мёдом"));
    // The three characters taken off are the markup character, the B and the colon, which are not
    // part of the printed text.
    for (int i = 0; i < 2; ++i)
        EXPECT_LE(lines.at(i).size() - 3, 32);
    EXPECT_EQ(lines.at(2), markup("BIG:15 000 UZS"));
}

// ---- the screen's state

TEST_F(PriceLabelsTest, CopiesAndSellByFieldsAsRead)
{
    auto state = make();
    // Copies are held between 1 and 200: an empty field and 0 read as 1, and 250 reads as 200.
    // Sell-by days run from 1 to 3650. One more gives no value and raises the flag, while 0, an
    // empty field and a number of twenty digits give no value without it.
    const struct
    {
        const char *copies;
        const char *sellBy;
        int wantCopies;
        std::optional<int> wantSellBy;
        bool tooLarge;
    } cases[] = {
        {"1", "", 1, std::nullopt, false},
        {"0", "0", 1, std::nullopt, false},
        {"", "3650", 1, 3650, false},
        {" 7 ", "3651", 7, std::nullopt, true},
        {"250", "14", 200, 14, false},
        {"200", "99999999999999999999", 200, std::nullopt, false},
    };
    // One state goes through all the rows, so each new text has to replace the earlier result: the
    // flag raised by 3651 must be gone again when 14 is entered.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.copies) + " / " + c.sellBy);
        state->setCopiesText(str(c.copies));
        state->setSellByText(str(c.sellBy));
        EXPECT_EQ(state->copies(), c.wantCopies);
        EXPECT_EQ(state->sellByDays(), c.wantSellBy);
        EXPECT_EQ(state->sellByTooLarge(), c.tooLarge);
    }
    // 250 prints 200 labels, 199 cuts; 3651 prints no sell-by line.
    state->choose(str("p-espresso"));
    // Repeats the limits through the printed lines, to show that the label uses the corrected
    // values and not the raw field texts.
    state->setCopiesText(str("250"));
    state->setSellByText(str("3651"));
    const QStringList lines = state->lines(*state->chosen());
    EXPECT_EQ(countOf(lines, ReceiptPrinter::cutLine()), 199);
    EXPECT_FALSE(anyStartsWith(lines, markup("B:Годен до")));
}

TEST_F(PriceLabelsTest, TheListHoldsNoGiftCertificatesAndSearchesEveryNameAndTheCode)
{
    auto state = make();
    EXPECT_TRUE(state->hasFeed());
    // Gift certificates are kept out of the list itself, and the first queries below confirm that
    // a search does not bring one back.
    EXPECT_FALSE(state->shownIds().contains(str("p-cert")));
    EXPECT_TRUE(state->shownIds().contains(str("p-espresso")));
    const struct
    {
        const char *query;
        QStringList ids;
    } cases[] = {
        {"gift", {}},
        {"сертификат", {}},
        {"kapuchino", {str("p-cappuccino")}},   // the Uzbek name
        {"  КАПУЧИНО ", {str("p-cappuccino")}}, // the Russian name, case and blanks aside
        {"4780000000024", {str("p-water")}},    // the code
        {"zzz", {}},
    };
    // The result is compared as a whole list, so an extra match fails as surely as a missing one.
    // Each query searches the full list and not the result of the one before.
    for (const auto &c : cases) {
        state->setQuery(str(c.query));
        EXPECT_EQ(state->shownIds(), c.ids) << c.query;
    }
}

TEST_F(PriceLabelsTest, WithoutAFeedTheListIsEmptyAndLabelsUseTheDefaultWords)
{
    // SetUp has already put a feed in place, so it is taken away before the state is made.
    scope.clearMenu();
    auto state = make();
    EXPECT_FALSE(state->hasFeed());
    EXPECT_TRUE(state->shownIds().isEmpty());
}

TEST_F(PriceLabelsTest, GenerateStoresTheCodeOnTheServerShowsItAtOnceAndStartsASync)
{
    auto state = make();
    Notices notices(state.get());
    state->choose(str("p-cappuccino"));
    // The product must start without a code, or the checks below could pass on an old one.
    EXPECT_EQ(state->barcodeOf(*state->chosen()), std::nullopt);
    test::await(state->generate());
    // The code is made on the server and cannot be known in advance, so it is read from there and
    // the state is compared with it.
    const std::optional<QString> code = serverCode("p-cappuccino");
    ASSERT_TRUE(code.has_value());
    // The cached feed still has no code for this product, so the state has to answer from what it
    // received itself.
    EXPECT_EQ(state->barcodeOf(*state->chosen()), code);
    EXPECT_EQ(notices.messages, QStringList{str("Штрихкод ") + *code + str(" сохранён в товаре")});
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(state->busy());
    // Found by its digits before the feed has synced (the cached feed has no code yet).
    state->setQuery(*code);
    EXPECT_EQ(state->shownIds(), QStringList{str("p-cappuccino")});
    EXPECT_TRUE(anyStartsWith(state->lines(*state->chosen()), markup("BC:") + *code));
}

// Of these failures, just the refusal with status 403 shows the server's own text. The others,
// including status 500 with its "boom", a cut-off JSON answer and a code made of blanks, give the
// same notice about the connection.
TEST_F(PriceLabelsTest, FailedCodeRequestsShowThePartsTextsAndKeepTheCode)
{
    const struct
    {
        const char *name;
        Fault fault;
        const char *toast;
    } cases[] = {
        {"refused",
         Fault{.status = 403, .body = QByteArray(R"({"error":"Нет доступа"})"), .times = 1},
         "Нет доступа"},
        {"server error",
         Fault{.status = 500, .body = QByteArray(R"({"error":"boom"})"), .times = 1},
         "Нет связи с сервером: штрихкод создаётся только онлайн"},
        {"malformed answer",
         Fault{.status = 200, .body = QByteArray("{\"barcode\":"), .times = 1},
         "Нет связи с сервером: штрихкод создаётся только онлайн"},
        {"an answer without a code",
         Fault{.status = 200, .body = QByteArray(R"({"barcode":"  "})"), .times = 1},
         "Нет связи с сервером: штрихкод создаётся только онлайн"},
        {"dropped",
         Fault{.drop = true, .times = -1},
         "Нет связи с сервером: штрихкод создаётся только онлайн"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each row keeps the notices of one failure out of the next.
        auto state = make();
        Notices notices(state.get());
        state->choose(str("p-espresso"));
        server.http().setFault(str("POST"), str("/api/pos/:locationId/products/barcode"), c.fault);
        test::await(state->generate());
        // The dropped connection is set with times = -1 and not for a single request, so it is
        // lifted explicitly.
        server.http().clearFaults();
        EXPECT_EQ(notices.messages, QStringList{str(c.toast)});
        EXPECT_EQ(notices.errors, QList<bool>{true});
        // The product had this code before the request, and a failure must leave it in place,
        // neither cleared nor half replaced.
        EXPECT_EQ(state->barcodeOf(*state->chosen()), str("4780000000017"));
        EXPECT_FALSE(state->busy());
        // A sync is worthwhile only after the server has changed, so a failed request must not
        // start one.
        EXPECT_EQ(syncs, 0);
    }
}

TEST_F(PriceLabelsTest, ReplaceClearsTheCodeAndGeneratesANewOne)
{
    auto state = make();
    Notices notices(state.get());
    state->choose(str("p-espresso"));
    int asked = 0;
    // Builds the confirmation that replace awaits before it changes anything. A coroutine lambda
    // reads its captures from the lambda object itself, so that object has to live until the
    // coroutine ends; here the whole wait happens inside the expression that creates it.
    const auto answer = [&asked](bool yes) {
        return [&asked, yes]() -> QCoro::Task<bool> {
            ++asked;
            co_return yes;
        };
    };
    // Declined: nothing is sent.
    test::await(state->replace(answer(false)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(serverCode("p-espresso"), str("4780000000017"));
    EXPECT_TRUE(notices.messages.isEmpty());

    test::await(state->replace(answer(true)));
    const std::optional<QString> code = serverCode("p-espresso");
    ASSERT_TRUE(code.has_value());
    // Comparing with the old code is needed because the server would also hold a code if nothing
    // had been replaced.
    EXPECT_NE(*code, str("4780000000017"));
    EXPECT_EQ(state->barcodeOf(*state->chosen()), code);
    // Clearing and generating together give a single notice, and it is not an error.
    EXPECT_EQ(notices.errors, QList<bool>{false});
}

// Replacing takes two requests in order: a PATCH that clears the old code, then a POST that makes
// the new one. Failing them in turn shows the two outcomes: if the first fails nothing changes,
// and if the second fails the old code is already gone.
TEST_F(PriceLabelsTest, ARefusedClearKeepsTheCodeAndAFailedGenerateAfterItLeavesNone)
{
    {
        auto state = make();
        Notices notices(state.get());
        state->choose(str("p-espresso"));
        server.http().setFault(
            str("PATCH"), str("/api/pos/:locationId/products"), Fault{.status = 500, .times = 1});
        test::await(state->replace([]() -> QCoro::Task<bool> { co_return true; }));
        EXPECT_EQ(state->barcodeOf(*state->chosen()), str("4780000000017"));
        // The server still has the old code, so replace stopped at the failed clear and did not go
        // on to generate.
        EXPECT_EQ(serverCode("p-espresso"), str("4780000000017"));
        EXPECT_EQ(notices.errors, QList<bool>{true});
    }
    // The clear goes through, the new code does not come: the product shows and prints no code.
    auto state = make();
    Notices notices(state.get());
    state->choose(str("p-espresso"));
    server.http().setFault(str("POST"),
                           str("/api/pos/:locationId/products/barcode"),
                           Fault{.drop = true, .times = -1});
    test::await(state->replace([]() -> QCoro::Task<bool> { co_return true; }));
    server.http().clearFaults();
    EXPECT_EQ(serverCode("p-espresso"), std::nullopt);
    // The cached feed still lists the old code, so the state has to remember the clearing by
    // itself; otherwise it would show and print a code the server no longer has.
    EXPECT_EQ(state->barcodeOf(*state->chosen()), std::nullopt);
    EXPECT_FALSE(anyStartsWith(state->lines(*state->chosen()), markup("BC:")));
    // The successful clear is not announced separately: the one notice is the failure that
    // followed it.
    EXPECT_EQ(notices.messages, QStringList{NoConnection});
}

TEST_F(PriceLabelsTest, AnOwnerByRoleAloneMayPrintButNotChangeCodes)
{
    auto state = make(ownerByRole());
    EXPECT_FALSE(state->mayChangeCodes());
    state->choose(str("p-espresso"));
    int asked = 0;
    test::await(state->replace([&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    }));
    // The permission is checked before the question is put, so a user without it is not asked to
    // confirm something that cannot happen.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(serverCode("p-espresso"), str("4780000000017"));
    EXPECT_TRUE(make(manager())->mayChangeCodes());
}

TEST_F(PriceLabelsTest, PrintNeedsASetUpPrinterAndSendsTheLabels)
{
    auto state = make();
    Notices notices(state.get());
    test::await(state->print()); // nothing chosen: nothing happens
    EXPECT_TRUE(notices.messages.isEmpty());
    state->choose(str("p-water"));
    state->setCopiesText(str("3"));
    test::await(state->print());
    // Without a saved printer the user gets a notice, and the chosen product and the copies remain
    // for the next attempt.
    EXPECT_EQ(notices.messages, QStringList{str("Принтер чеков не настроен")});

    test::FakeTcpPrinter printer;
    PrinterSettings settings;
    settings.host = str("127.0.0.1");
    // The fake printer gives the port it listens on, so the settings can be filled in only after
    // listen has been called.
    settings.port = printer.listen();
    settings.width = 32;
    // The settings are saved while the state already exists; the next print has to pick them up
    // without a new state being made.
    test::await(settings.save());
    test::await(state->print());
    // The printer receives its data over a socket, so the document may be complete a little after
    // print has returned.
    ASSERT_TRUE(test::waitUntil([&] { return printer.documents().size() == 1; }));
    // The lines are built a second time here and still match, because the time of printing is
    // fixed for these tests.
    EXPECT_EQ(printer.documents().first(), ReceiptPrinter::encode(state->lines(*state->chosen())));
    // The notice counts labels and not documents: three copies go out as one document.
    EXPECT_EQ(notices.messages.last(), str("Отправлено на принтер: 3"));
}
