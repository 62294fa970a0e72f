// The venue setup calls: locations, organisation settings, payment types, receipt and pickup
// board, kitchen stations, the floor plan, the lock-screen cover, aggregators, waiter debts and the
// waitlist; and the encoding of what goes into paths and queries.

#include "api/office_api_test_support.h"

#include "api_menu.h"

namespace tovu::test {

namespace {

// A station with only the main printer set. The row that saves it expects the unset Windows
// printer to go out as an empty string and the four duplicate and backup fields as null, so
// leaving those fields alone here is part of the test.
KitchenStationConfig bar()
{
    KitchenStationConfig s;
    s.name = QStringLiteral("Бар");
    s.printerIp = QStringLiteral("127.0.0.1");
    s.printerPort = 9103;
    // Set here and left alone in hotKitchen(), so that the two saved bodies show both values: true
    // for this station, false for the other.
    s.combinedTicket = true;
    return s;
}

// The counterpart of bar(): both extra printers and the Windows printer are filled in, so the
// saved body has to carry each of them as a value where the other station sends null or an empty
// text.
KitchenStationConfig hotKitchen()
{
    KitchenStationConfig s;
    // This id must not reach the request. The row passes "hot" as a separate argument and expects
    // "id":"hot" in the body, so a call that took the id from the config would fail the
    // comparison.
    s.id = QStringLiteral("ignored");
    s.name = QStringLiteral("Горячий цех");
    s.printerIp = QStringLiteral("127.0.0.1");
    // The three ports differ (9101 here, 9100 for the duplicate, 9102 for the backup), as do the
    // three addresses, so a mix-up between the printers shows in the expected body.
    s.printerPort = 9101;
    s.windowsPrinter = QStringLiteral("Kitchen XP-80");
    s.duplicatePrinterIp = QStringLiteral("127.0.0.2");
    s.duplicatePrinterPort = 9100;
    s.backupPrinterIp = QStringLiteral("127.0.0.3");
    s.backupPrinterPort = 9102;
    return s;
}

} // namespace

// Builds the table that walk() goes through. A row holds, in order: the name of the call, its
// family, a lambda that makes the call, the HTTP method, the path with its query, the expected
// JSON body or nullptr, the answer the server gives, and the expected result as JSON or nullptr.
// Upload rows add the tail of their path as a ninth value. A name may occur more than once, where
// optional arguments change the body or the answer has another shape.
std::vector<OfficeRow> setupRows()
{
    // The length is passed so that the array holds exactly these eight bytes, without the
    // terminator of the literal. The upload lambdas capture the array by value because they run
    // after this function has returned; a reference would dangle by then.
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    return {
        // Locations and organisation settings
        {"locationsList",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.locationsList(U)); },
         "GET",
         "/api/pos/loc-1/locations?userId=u-owner",
         nullptr,
         R"({"locations":[{"id":"loc-1"}]})",
         R"([{"id":"loc-1"}])"},
        {"locationCapabilities",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.locationCapabilities(qs("loc-2"), U)); },
         "GET",
         "/api/pos/loc-1/locations?id=loc-2&userId=u-owner",
         nullptr,
         R"({"location":{"id":"loc-2","capabilities":{"offlineOps":true}}})",
         R"({"id":"loc-2","capabilities":{"offlineOps":true}})"},
        {"createLocation",
         Fam::Write,
         [](const TovuApi &a) {
             // The caller's fields are laid flat beside userId in the body, and the answer is
             // unwrapped: from {"location":{"id":"loc-3"}} the caller gets just {"id":"loc-3"}.
             return outcomeOf(a.createLocation(
                 obj(R"({"name":"Café Tovu, Sergeli","address":"ул. Янги, 3"})"), U));
         },
         "POST",
         "/api/pos/loc-1/locations",
         R"({"userId":"u-owner","name":"Café Tovu, Sergeli","address":"ул. Янги, 3"})",
         R"({"location":{"id":"loc-3"}})",
         R"({"id":"loc-3"})"},
        {"renameLocation",
         Fam::Write,
         [](const TovuApi &a) {
             // The empty address has to be sent as "address":"" and not dropped, so that an
             // address given as empty stays distinct from one that was not given.
             return outcomeOf(
                 a.renameLocation(obj(R"({"id":"loc-3","name":"Sergeli","address":""})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/locations",
         R"({"userId":"u-owner","id":"loc-3","name":"Sergeli","address":""})",
         R"({"location":{"id":"loc-3","name":"Sergeli"}})",
         R"({"id":"loc-3","name":"Sergeli"})"},
        {"saveLocationCapabilities",
         Fam::Write,
         [](const TovuApi &a) {
             // Uses the same PATCH route as renameLocation, but the object goes under a
             // "capabilities" key with the location id beside it. The false flag must survive:
             // leaving out false values would make it impossible to switch a capability off.
             return outcomeOf(a.saveLocationCapabilities(
                 qs("loc-3"), obj(R"({"offlineOps":false,"tipsEnabled":true})"), U));
         },
         "PATCH",
         "/api/pos/loc-1/locations",
         R"({"userId":"u-owner","id":"loc-3","capabilities":{"offlineOps":false,"tipsEnabled":true}})",
         R"({"location":{"id":"loc-3"}})",
         R"({"id":"loc-3"})"},
        {"deleteLocation",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteLocation(qs("loc-3"), U)); },
         "DELETE",
         "/api/pos/loc-1/locations?id=loc-3&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"orgSettings",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.orgSettings(U)); },
         "GET",
         "/api/pos/loc-1/settings?userId=u-owner",
         nullptr,
         R"({"currency":"UZS"})",
         R"({"currency":"UZS"})"},
        {"saveOrgSettings",
         Fam::Write,
         [](const TovuApi &a) {
             // The settings are merged flat with userId, with no wrapping key, and the answer
             // comes back as it is, without unwrapping.
             return outcomeOf(a.saveOrgSettings(obj(R"({"roundTotals":true})"), U));
         },
         "POST",
         "/api/pos/loc-1/settings",
         R"({"userId":"u-owner","roundTotals":true})",
         R"({"ok":true})",
         R"({"ok":true})"},

        // Payment types
        {"paymentMethods",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.paymentMethods(U)); },
         "GET",
         "/api/pos/loc-1/payment-methods?userId=u-owner",
         nullptr,
         R"({"methods":[{"id":"cash"}]})",
         R"([{"id":"cash"}])"},
        {"addPaymentMethod",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.addPaymentMethod(qs("Uzcard"), U)); },
         "POST",
         "/api/pos/loc-1/payment-methods",
         R"({"userId":"u-owner","label":"Uzcard"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"editPaymentMethod",
         Fam::Write,
         [](const TovuApi &a) {
             // Optional arguments are judged by presence, not by value: the label is nullopt and
             // stays out of the body, while active is present and false and must be sent. The next
             // row is the reverse case, with a label and no "active" key.
             return outcomeOf(a.editPaymentMethod(qs("card"), U, std::nullopt, false));
         },
         "POST",
         "/api/pos/loc-1/payment-methods",
         R"({"userId":"u-owner","id":"card","active":false})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"editPaymentMethod",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.editPaymentMethod(qs("card"), U, qs("Humo"))); },
         "POST",
         "/api/pos/loc-1/payment-methods",
         R"({"userId":"u-owner","id":"card","label":"Humo"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"reorderPaymentMethods",
         Fam::Write,
         [](const TovuApi &a) {
             // Adding, editing and reordering all POST to the same route, so the keys in the body
             // are what tells them apart: "label" alone, "id" with a change, or "order". The array
             // keeps the sequence given by the caller.
             return outcomeOf(a.reorderPaymentMethods({qs("card"), qs("cash")}, U));
         },
         "POST",
         "/api/pos/loc-1/payment-methods",
         R"({"userId":"u-owner","order":["card","cash"]})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"deletePaymentMethod",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deletePaymentMethod(qs("transfer"), U)); },
         "DELETE",
         "/api/pos/loc-1/payment-methods?id=transfer&userId=u-owner",
         nullptr,
         "",
         nullptr},

        // Receipt and pickup board
        {"receiptSettings",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.receiptSettings(U)); },
         "GET",
         "/api/pos/loc-1/receipt?userId=u-owner",
         nullptr,
         R"({"showLogo":true})",
         R"({"showLogo":true})"},
        {"saveReceiptSettings",
         Fam::Write,
         [](const TovuApi &a) {
             // Receipt settings go flat beside userId, unlike board settings, which are nested
             // under "settings". The Cyrillic text checks that non-ASCII content arrives intact in
             // the body.
             return outcomeOf(a.saveReceiptSettings(obj(R"({"footerText":"Спасибо!"})"), U));
         },
         "POST",
         "/api/pos/loc-1/receipt",
         R"({"userId":"u-owner","footerText":"Спасибо!"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"uploadReceiptLogo",
         Fam::Upload,
         [png](const TovuApi &a) { return outcomeOf(a.uploadReceiptLogo(png, qs("logo.png"), U)); },
         "POST",
         "/api/pos/loc-1/receipt/logo",
         nullptr,
         R"({"url":"/media/loc-1/logo.png"})",
         R"("/media/loc-1/logo.png")",
         "receipt/logo"},
        {"boardSettings",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.boardSettings(std::nullopt, U)); },
         "GET",
         "/api/pos/loc-1/board?userId=u-owner",
         nullptr,
         R"({"token":"b7q2k9"})",
         R"({"token":"b7q2k9"})"},
        {"boardSettings",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.boardSettings(qs("board-1"), U)); },
         "GET",
         "/api/pos/loc-1/board?userId=u-owner&id=board-1",
         nullptr,
         R"({"token":"b7q2k9"})",
         R"({"token":"b7q2k9"})"},
        {"saveBoardSettings",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.saveBoardSettings(std::nullopt, U)); },
         "POST",
         "/api/pos/loc-1/board",
         R"({"userId":"u-owner"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"saveBoardSettings",
         Fam::Write,
         [](const TovuApi &a) {
             // With all parts given, the board id stands beside userId and the settings object is
             // nested under its own key. The row before passes neither, and the body then shrinks
             // to userId alone, with no null placeholders.
             return outcomeOf(a.saveBoardSettings(qs("board-1"), U, obj(R"({"flash":false})")));
         },
         "POST",
         "/api/pos/loc-1/board",
         R"({"userId":"u-owner","id":"board-1","settings":{"flash":false}})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"saveBoardSettings",
         Fam::Write,
         [](const TovuApi &a) {
             // Only the rotate flag is added here. The two rows before leave that argument at its
             // default and expect no "rotate" key, so the flag must appear in the body only when
             // asked for.
             return outcomeOf(a.saveBoardSettings(std::nullopt, U, std::nullopt, true));
         },
         "POST",
         "/api/pos/loc-1/board",
         R"({"userId":"u-owner","rotate":true})",
         R"({"token":"new"})",
         R"({"token":"new"})"},
        {"uploadBoardSound",
         Fam::Upload,
         [](const TovuApi &a) { return outcomeOf(a.uploadBoardSound("RIFF", qs("bell.wav"), U)); },
         "POST",
         "/api/pos/loc-1/board/sound",
         nullptr,
         R"({"url":"/media/loc-1/bell.wav"})",
         R"("/media/loc-1/bell.wav")",
         "board/sound"},

        // Kitchen stations, floor plan, cover
        {"saveKitchenStation",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.saveKitchenStation(bar(), std::nullopt, U)); },
         "POST",
         "/api/pos/loc-1/kitchen-stations",
         R"({"userId":"u-owner","name":"Бар","printerIp":"127.0.0.1","printerPort":9103,"windowsPrinter":"",)"
         R"("duplicatePrinterIp":null,"duplicatePrinterPort":null,"backupPrinterIp":null,)"
         R"("backupPrinterPort":null,"combinedTicket":true})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"saveKitchenStation",
         Fam::Write,
         [](const TovuApi &a) {
             // The id argument decides which station is written: with "hot" the body gains an "id"
             // key, while the row before passes nullopt and expects no such key.
             return outcomeOf(a.saveKitchenStation(hotKitchen(), qs("hot"), U));
         },
         "POST",
         "/api/pos/loc-1/kitchen-stations",
         R"({"userId":"u-owner","id":"hot","name":"Горячий цех","printerIp":"127.0.0.1","printerPort":9101,)"
         R"("windowsPrinter":"Kitchen XP-80","duplicatePrinterIp":"127.0.0.2","duplicatePrinterPort":9100,)"
         R"("backupPrinterIp":"127.0.0.3","backupPrinterPort":9102,"combinedTicket":false})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"deleteKitchenStation",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteKitchenStation(qs("hot"), U)); },
         "DELETE",
         "/api/pos/loc-1/kitchen-stations?id=hot&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"reorderKitchenStations",
         Fam::Write,
         [](const TovuApi &a) {
             // The same route as saving a station; the "order" array in place of the station
             // fields marks the request as a reordering.
             return outcomeOf(a.reorderKitchenStations({qs("bar"), qs("hot")}, U));
         },
         "POST",
         "/api/pos/loc-1/kitchen-stations",
         R"({"userId":"u-owner","order":["bar","hot"]})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"saveFloor",
         Fam::Write,
         [](const TovuApi &a) {
             // One PUT carries the whole change: the tables, the ids of removed tables and the
             // decorative objects, each under its own key. Removals are listed explicitly in
             // "deletedTableIds".
             return outcomeOf(a.saveFloor(arr(R"([{"id":"t-1","name":"1","x":40}])"),
                                          {qs("t-9")},
                                          arr(R"([{"kind":"plant","x":20}])"),
                                          U));
         },
         "PUT",
         "/api/pos/loc-1/floor",
         R"({"userId":"u-owner","tables":[{"id":"t-1","name":"1","x":40}],"deletedTableIds":["t-9"],)"
         R"("objects":[{"kind":"plant","x":20}]})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"uploadFloorImage",
         Fam::Upload,
         [png](const TovuApi &a) {
             // Sizes are cut to whole numbers towards zero: 1200.9 becomes 1200 and -800.5 becomes
             // -800. Rounding to the nearest would give 1201 for the width and rounding down would
             // give -801 for the height, so this pair pins the rule for both signs.
             return outcomeAsJson(a.uploadFloorImage(png, qs("plan.png"), U));
         },
         "POST",
         "/api/pos/loc-1/floor-image",
         nullptr,
         R"({"image":"/media/loc-1/plan.png","width":1200.9,"height":-800.5})",
         R"({"image":"/media/loc-1/plan.png","width":1200,"height":-800})",
         "floor-image"},
        {"uploadFloorImage",
         Fam::Upload,
         [png](const TovuApi &a) {
             // A missing width and a null height both become 0, and the upload still succeeds
             // because the image is there. UploadResultsOfTheWrongKind holds the other side of the
             // rule: a missing image or a width given as text is an error.
             return outcomeAsJson(a.uploadFloorImage(png, qs("plan.png"), U));
         },
         "POST",
         "/api/pos/loc-1/floor-image",
         nullptr,
         R"({"image":"/media/loc-1/plan.png","height":null})",
         R"({"image":"/media/loc-1/plan.png","width":0,"height":0})",
         "floor-image"},
        {"uploadCover",
         Fam::Upload,
         [png](const TovuApi &a) { return outcomeAsJson(a.uploadCover(png, qs("cover.jpg"), U)); },
         "POST",
         "/api/pos/loc-1/cover",
         nullptr,
         R"({"loginCoverImage":"/media/loc-1/cover.jpg"})",
         R"("/media/loc-1/cover.jpg")",
         "cover"},
        {"uploadCover",
         Fam::Upload,
         [png](const TovuApi &a) { return outcomeAsJson(a.uploadCover(png, qs("cover.jpg"), U)); },
         "POST",
         "/api/pos/loc-1/cover",
         nullptr,
         R"({})",
         "null",
         "cover"},
        {"clearCover",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.clearCover(U)); },
         "DELETE",
         "/api/pos/loc-1/cover?userId=u-owner",
         nullptr,
         "",
         nullptr},

        // Aggregators, waiter debts, waitlist
        {"aggregators",
         Fam::ObjectRead,
         [](const TovuApi &a) { return outcomeOf(a.aggregators(U)); },
         "GET",
         "/api/pos/loc-1/aggregators?userId=u-owner",
         nullptr,
         R"({"aggregators":[],"presets":[]})",
         R"({"aggregators":[],"presets":[]})"},
        {"saveAggregator",
         Fam::Write,
         [](const TovuApi &a) {
             // A preset without an id: the absent id is left out of the body rather than sent as
             // null. The commission of 22.5 checks that a fraction is kept.
             return outcomeOf(
                 a.saveAggregator(std::nullopt, qs("wolt"), qs("Wolt"), 22.5, true, U));
         },
         "POST",
         "/api/pos/loc-1/aggregators",
         R"({"userId":"u-owner","preset":"wolt","label":"Wolt","commissionPercent":22.5,"active":true})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"saveAggregator",
         Fam::Write,
         [](const TovuApi &a) {
             // The reverse of the row before: an id and no preset, so "preset" is the key left
             // out. active is false and still has to be sent.
             return outcomeOf(
                 a.saveAggregator(qs("yandex"), std::nullopt, qs("Яндекс Еда"), 25, false, U));
         },
         "POST",
         "/api/pos/loc-1/aggregators",
         R"({"userId":"u-owner","id":"yandex","label":"Яндекс Еда","commissionPercent":25,"active":false})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"deleteAggregator",
         Fam::Delete,
         [](const TovuApi &a) { return outcomeOf(a.deleteAggregator(qs("yandex"), U)); },
         "DELETE",
         "/api/pos/loc-1/aggregators?id=yandex&userId=u-owner",
         nullptr,
         "",
         nullptr},
        {"fetchWaiterDebts",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.fetchWaiterDebts(U)); },
         "GET",
         "/api/pos/loc-1/waiter-debts?userId=u-owner",
         nullptr,
         R"({"debts":[{"id":"wd-1"}]})",
         R"([{"id":"wd-1"}])"},
        {"settleWaiterDebt",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.settleWaiterDebt(qs("wd-1"), U)); },
         "POST",
         "/api/pos/loc-1/waiter-debts/wd-1/settle",
         R"({"userId":"u-owner"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        // The waitlist carries no acting user.
        {"fetchWaitlist",
         Fam::ListRead,
         [](const TovuApi &a) { return outcomeOf(a.fetchWaitlist()); },
         "GET",
         "/api/pos/loc-1/waitlist",
         nullptr,
         R"({"entries":[{"id":"wl-1"}]})",
         R"([{"id":"wl-1"}])"},
        {"addToWaitlist",
         Fam::Write,
         [](const TovuApi &a) {
             // Absent values are treated differently here than in the payment and aggregator
             // calls: a missing phone or note is sent as an explicit null, not left out. Changing
             // this to match the others would break the expected body.
             return outcomeOf(a.addToWaitlist(qs("Камила"), std::nullopt, 3, std::nullopt));
         },
         "POST",
         "/api/pos/loc-1/waitlist",
         R"({"guestName":"Камила","guestPhone":null,"guests":3,"note":null})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"addToWaitlist",
         Fam::Write,
         [](const TovuApi &a) {
             // The plus sign and the blanks of the phone number stay as they are, since the value
             // travels in a JSON body; the encoding rules for queries do not apply to it.
             return outcomeOf(a.addToWaitlist(qs("Тимур"), qs("+998 93 000"), 2, qs("У окна")));
         },
         "POST",
         "/api/pos/loc-1/waitlist",
         R"({"guestName":"Тимур","guestPhone":"+998 93 000","guests":2,"note":"У окна"})",
         R"({"ok":true})",
         R"({"ok":true})"},
        {"setWaitlistStatus",
         Fam::Write,
         [](const TovuApi &a) { return outcomeOf(a.setWaitlistStatus(qs("wl-1"), qs("seated"))); },
         "PATCH",
         "/api/pos/loc-1/waitlist/wl-1",
         R"({"status":"seated"})",
         R"({"ok":true})",
         R"({"ok":true})"},
    };
}

// GoogleTest builds a new fixture object for each test, so the tests below do not share an api
// object.
class SetupCalls : public OfficeWalk
{
protected:
    // The location id must stay "loc-1": it becomes part of the path, and the answers and expected
    // paths in the tests below are written for /api/pos/loc-1/.
    TovuApi api{QStringLiteral("loc-1")};
};

// The rows do the checking, so a further setup call is covered by adding a row to setupRows()
// rather than a new test.
TEST_F(SetupCalls, EveryCallSendsItsRequestAndMapsItsAnswer)
{
    walk(setupRows());
}

// Answers with status 200 and well-formed JSON whose content does not fit: each must end as
// Kind::Type instead of yielding an empty or made-up result. This is stricter than uploadCover,
// where an answer without its image is accepted and gives null.
TEST_F(SetupCalls, UploadResultsOfTheWrongKind)
{
    const struct
    {
        const char *label;
        // The path for which the answer is queued. It has to match the route that the call of the
        // same row posts to.
        const char *path;
        const char *answer;
        std::function<Outcome(const TovuApi &)> call;
    } cases[] = {
        {"a logo without url",
         "/api/pos/loc-1/receipt/logo",
         R"({"image":"/x.png"})",
         [](const TovuApi &a) {
             // The answer does hold a path, but under "image", the key used by floor images. A
             // logo is read from "url" only, so the value must not be picked up.
             return outcomeOf(a.uploadReceiptLogo("x", qs("l.png"), U));
         }},
        {"a sound whose url is null",
         "/api/pos/loc-1/board/sound",
         R"({"url":null})",
         [](const TovuApi &a) {
             // A null url counts as a wrong kind, just like a missing one; it is not turned into
             // an empty text.
             return outcomeOf(a.uploadBoardSound("x", qs("s.mp3"), U));
         }},
        {"a floor image without image",
         "/api/pos/loc-1/floor-image",
         R"({"width":10,"height":10})",
         [](const TovuApi &a) {
             // Valid sizes do not make up for the missing image: unlike the width and height, it
             // has no fallback value.
             return outcomeAsJson(a.uploadFloorImage("x", qs("f.png"), U));
         }},
        {"a floor image whose width is a text",
         "/api/pos/loc-1/floor-image",
         R"({"image":"/f.png","width":"wide"})",
         [](const TovuApi &a) {
             // Only an absent or null size falls back to 0. A text such as "wide" is refused even
             // though the image itself is present.
             return outcomeAsJson(a.uploadFloorImage("x", qs("f.png"), U));
         }},
    };
    for (const auto &c : cases) {
        // The answer has to be queued before the call is made, which happens on the next line
        // while the arguments of expectOutcome are evaluated.
        answerOnce(qs("POST"), qs(c.path), 200, bytes(c.answer));
        expectOutcome(c.call(api), {Kind::Type}, c.label);
    }
}

// Identifiers and free texts are percent-encoded wherever they stand, so that no value can name
// another route or add a parameter; a blank in a query is '+'.
TEST_F(SetupCalls, IdentifiersAndTextsAreEncodedInPathsAndQueries)
{
    const struct
    {
        const char *label;
        std::function<Outcome(const TovuApi &)> call;
        // The path and query exactly as sent, still encoded. Comparing decoded text would hide the
        // difference between a slash inside an id and a slash that separates segments.
        const char *rawPath;
    } cases[] = {
        {"a query id with & and =",
         [](const TovuApi &a) {
             // Here & becomes %26 and = becomes %3D, so the whole text stays the value of "id".
             // Left as they are, they would put a second userId, u-owner, in front of the real
             // one, u-cook.
             return outcomeOf(a.deletePosition(qs("p&userId=u-owner"), qs("u-cook")));
         },
         "/api/pos/loc-1/positions?id=p%26userId%3Du-owner&userId=u-cook"},
        {"a path id with a slash",
         [](const TovuApi &a) { return outcomeOf(a.settleWaiterDebt(qs("wd-1/../../staff"), U)); },
         "/api/pos/loc-1/waiter-debts/wd-1%2F..%2F..%2Fstaff/settle"},
        {"a path id with a question mark",
         [](const TovuApi &a) {
             // Unencoded, the question mark would end the path at wl-1 and turn the rest into a
             // query. As %3F it stays part of the id.
             return outcomeOf(a.setWaitlistStatus(qs("wl-1?status=x"), qs("seated")));
         },
         "/api/pos/loc-1/waitlist/wl-1%3Fstatus%3Dx"},
        {"a location id with a slash",
         [](const TovuApi &) { return outcomeOf(TovuApi(qs("loc-1/../loc-2")).forecast(U)); },
         "/api/pos/loc-1%2F..%2Floc-2/forecast?userId=u-owner"},
        {"a user id with a blank and a plus",
         [](const TovuApi &a) { return outcomeOf(a.stockBalances(qs("u 1+2"))); },
         "/api/pos/loc-1/stock?userId=u+1%2B2"},
        {"a locale with Cyrillic",
         [](const TovuApi &a) { return outcomeOf(OfficeApi(a).notificationsFeed(U, qs("узб"))); },
         "/api/pos/loc-1/notifications?userId=u-owner&locale=%D1%83%D0%B7%D0%B1"},
    };
    for (const auto &c : cases) {
        // Drops the request of the case before, so that the check for an empty list means
        // something and lastRequest() cannot return an older request.
        server.http().clearRequests();
        // The outcome is deliberately ignored: no answer is prepared in this loop, and only the
        // request that went out matters.
        c.call(api);
        // A fatal check, because the next line reads the last request and needs one to exist. A
        // failure here ends the whole test, including the remaining cases and the refusals below.
        ASSERT_FALSE(server.http().requests().isEmpty()) << c.label;
        EXPECT_EQ(QString::fromUtf8(lastRequest().rawPath), qs(c.rawPath)) << c.label;
    }

    // A dot segment cannot be encoded away: it is refused before anything is sent.
    server.http().clearRequests();
    // Dots are unreserved characters, so percent-encoding leaves them as they are. Only an id that
    // consists entirely of "." or ".." is a dot segment; "wd-1/../../staff" above is accepted
    // because its encoded slashes keep it in one segment.
    for (const char *id : {".", ".."}) {
        const Outcome o = outcomeOf(api.setWaitlistStatus(qs(id), qs("seated")));
        // Kind::Other, not Kind::Type: the refusal comes from the call itself, before there is any
        // answer whose content could be of the wrong kind.
        EXPECT_EQ(o.kind, Kind::Other) << o.describe();
    }
    // A default-constructed QDateTime is invalid, so neither the start nor the end can be written
    // as a time. The call must refuse them rather than send empty or null values.
    const Outcome o = outcomeOf(OfficeApi(api).createScheduleShift(
        U, qs("u-cook"), QDateTime(), QDateTime(), std::nullopt));
    EXPECT_EQ(o.kind, Kind::Other) << "an invalid time is not sent: " << o.describe();
    // One check for all three refused calls: the list was cleared before the loop and nothing
    // since may have added to it. A call that does send something must not be placed between the
    // two, or this check fails.
    EXPECT_TRUE(server.http().requests().isEmpty());
}

} // namespace tovu::test
