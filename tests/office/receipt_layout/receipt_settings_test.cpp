// The receipt form's state against the in-process stand-in: the permission and the load's
// failures, the map sent back with its unknown keys in place, the texts and variants, the VAT
// choice, the logo's thumbnail and removal, the preview following the switches, the snapshot of
// the unsaved-changes guard, the save with its sync and the upload's failures.

#include "../settings/setup_fixture.h"

#include "api_base.h"
#include "i18n/receipt_settings_l10n.h"
#include "printer.h"
#include "printer_receipt.h"
#include "receipt_settings_state.h"
#include "rules/print_fixtures.h"
#include "unsaved_guard.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;
using tovu::standin::Fault;
using Field = ReceiptSettingsState::Field;

namespace {

// The expected texts are Cyrillic literals in UTF-8, so they are decoded as such; a Latin-1
// conversion would turn them into other characters and the comparisons would fail.
QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QString ReceiptRoute = QStringLiteral("/api/pos/:locationId/receipt");
const QString LogoRoute = QStringLiteral("/api/pos/:locationId/receipt/logo");

// The cast picks the overload that takes an object; the view tests use the other one, which takes
// a language code. These are the texts the state's own messages are compared with.
const ReceiptSettingsL &texts()
{
    return receiptSettingsL(static_cast<const QObject *>(nullptr));
}

class ReceiptSettingsTest : public ApiFixture
{
protected:
    // Without the permission the user gets an empty key list, not a different role, so the role
    // can be varied apart from the key, as the owner case of the load test does.
    RosterUser manager(bool mayManage, const char *role = "manager") const
    {
        return headManager(mayManage ? QStringList{str("settings.manage")} : QStringList(), role);
    }

    // The stand-in's stored layout, replaced by a test's own.
    object &stored() { return server.state().at("officeState").at("receipt").as_object(); }

    // Builds a state and finishes its load before returning it, so stored() has to be filled
    // before this call. A failed load is not checked here; tests that need the settings assert on
    // them or use them directly.
    std::unique_ptr<ReceiptSettingsState> loaded(bool mayManage = true)
    {
        auto s = std::make_unique<ReceiptSettingsState>(TovuApi(server.locationId()),
                                                        manager(mayManage));
        // The callback notes what busy() and saved() say at the moment the sync runs, which can't
        // be seen from outside once save() has ended. It captures a plain pointer because the
        // unique_ptr is still needed for the return.
        s->setSync([this, state = s.get()]() -> QCoro::Task<> {
            ++syncs;
            busyDuringSync = state->busy();
            savedDuringSync = state->saved();
            co_return;
        });
        await(s->load());
        return s;
    }

    // The keys of the last request body in their order. A boost::json object iterates in insertion
    // order, so comparing this list with an expected one checks the places of the keys as well as
    // their presence.
    std::vector<std::string> sentKeys()
    {
        std::vector<std::string> keys;
        for (const auto &kv : lastBody())
            keys.emplace_back(kv.key());
        return keys;
    }

    // Writes a 120 by 40 white picture with a black block 50 wide and 30 high (x 10 to 59, y 5 to
    // 34). The upload test expects 120 and 40 again in the saved layout, so a change of size here
    // has to be made there too.
    QString pictureFile(const char *name)
    {
        const QString path = testRoot() + u'/' + str(name);
        QImage image(120, 40, QImage::Format_RGB32);
        // A QImage made from a size starts with undefined pixels, so the background has to be
        // painted before the block.
        image.fill(Qt::white);
        for (int x = 10; x < 60; ++x)
            for (int y = 5; y < 35; ++y)
                image.setPixel(x, y, qRgb(0, 0, 0));
        image.save(path);
        return path;
    }

    // Counts over all states a test makes with loaded(), not per state: the failed-save test
    // relies on this when it checks for 0 once after its loop.
    int syncs = 0;
    bool busyDuringSync = false;
    bool savedDuringSync = false;
};

// Walks through the ways a load can end without settings, then shows that the same state recovers
// on a second load. A 200 answer counts as a failure too when "settings" is absent or is not an
// object.
TEST_F(ReceiptSettingsTest, TheLoadNeedsThePermissionAndAnAnswerWithSettings)
{
    // A case without a fault leaves the server answering normally, so its error has to come from
    // the state itself. The error texts follow a pattern: a refusal shows the server's own words
    // or its status number, while a 500, a dropped answer or an unusable body gives the general
    // connection text.
    struct Case
    {
        const char *what;
        bool mayManage;
        const char *role;
        std::optional<Fault> fault;
        QString error;
        bool retry;
    };
    const Case cases[] = {
        {"an owner without the key", false, "owner", std::nullopt, texts().noSettingsAccess, false},
        {"refused",
         true,
         "manager",
         Fault{.status = 403, .body = R"({"error":"Нет доступа к точке"})"},
         str("Нет доступа к точке"),
         true},
        {"refused without a text",
         true,
         "manager",
         Fault{.status = 409, .body = "{}"},
         str("Ошибка сервера (409)"),
         true},
        {"server error", true, "manager", Fault{.status = 500}, texts().noConnection, true},
        {"no answer", true, "manager", Fault{.drop = true}, texts().noConnection, true},
        {"no settings object",
         true,
         "manager",
         Fault{.status = 200, .body = R"({"ok":true,"orgLogo":null})"},
         texts().noConnection,
         true},
        {"settings not an object",
         true,
         "manager",
         Fault{.status = 200, .body = R"({"settings":[1,2]})"},
         texts().noConnection,
         true},
    };
    for (const Case &c : cases) {
        // A fault left from the case before would otherwise still answer this one.
        server.http().clearFaults();
        // The server's count runs on through the loop, so the requests of one case are the
        // difference from this value.
        const int before = server.http().countRequests(str("GET"), ReceiptRoute);
        if (c.fault)
            server.http().setFault(str("GET"), ReceiptRoute, *c.fault);
        // Made by hand because loaded() has no parameter for the role.
        ReceiptSettingsState s(TovuApi(server.locationId()), manager(c.mayManage, c.role));
        await(s.load());
        // A missing error becomes an empty text, which matches none of the cases, so a load that
        // wrongly succeeds fails here.
        EXPECT_EQ(s.error().value_or(QString()), c.error) << c.what;
        EXPECT_EQ(s.canRetry(), c.retry) << c.what;
        EXPECT_FALSE(s.settings().has_value()) << c.what;
        EXPECT_FALSE(s.busy()) << c.what;
        // A dropped read may be tried once more by the client; without the key nothing goes out.
        const int asked = server.http().countRequests(str("GET"), ReceiptRoute) - before;
        if (c.mayManage)
            EXPECT_GE(asked, 1) << c.what;
        else
            EXPECT_EQ(asked, 0) << c.what;
    }

    // Try again after the server is back.
    server.http().clearFaults();
    ReceiptSettingsState s(TovuApi(server.locationId()), manager(true));
    // The fault is good for one request: the first load uses it up and the second, on the same
    // state, gets the stored settings. The error must be gone after that, not just joined by
    // settings.
    server.http().setFault(str("GET"), ReceiptRoute, Fault{.status = 500, .times = 1});
    await(s.load());
    ASSERT_TRUE(s.error());
    await(s.load());
    EXPECT_FALSE(s.error());
    EXPECT_TRUE(s.settings());
}

// Reads a map with wrong types in it. The number in footerText gives an empty field, and the
// phrases "Рахмат!", null and "" give three rows, the last two empty: a phrase that is no text
// keeps its row instead of being dropped.
TEST_F(ReceiptSettingsTest, TheLoadFillsTheTextsAndOneVariantPerPhrase)
{
    stored() = object{{"headerText", "ул. Навои, 5\n+998 90"},
                      {"legalName", "OOO Navro'z"},
                      {"footerText", 12},
                      {"footerPhrases", boost::json::array{"Рахмат!", nullptr, ""}}};
    auto s = loaded();
    ASSERT_TRUE(s->settings());
    EXPECT_EQ(s->text(Field::HeaderText), str("ул. Навои, 5\n+998 90"));
    EXPECT_EQ(s->text(Field::LegalName), str("OOO Navro'z"));
    EXPECT_EQ(s->text(Field::TaxId), QString()) << "absent";
    EXPECT_EQ(s->text(Field::FooterText), QString()) << "not a text";
    EXPECT_EQ(s->variants(), (QStringList{str("Рахмат!"), QString(), QString()}));
    // The map set above holds no logo, so this address comes with the load's answer beside the
    // settings.
    EXPECT_EQ(s->organisationLogo(), str("/media/loc-1/org-logo.png"));
    // Absent switches read as on, the absent language as Russian, the absent VAT as 12.
    EXPECT_TRUE(s->flag("showCashier"));
    // None of these settings is in the stored map, so the values are the state's own defaults for
    // reading.
    EXPECT_EQ(s->language(), str("ru"));
    EXPECT_EQ(s->vatChoice(), 12);
    EXPECT_EQ(s->footerMode(), str("single"));
}

// Checks the order of the request's keys as well as their values. Stored keys are overwritten
// where they stand, and keys the map lacked are added at the end, so a setting the form does not
// know, such as printerProfile, goes back unchanged and in place.
TEST_F(ReceiptSettingsTest, TheSaveSendsTheUserFirstAndTheMapWithItsUnknownKeysInPlace)
{
    stored() = object{{"showLogo", true},
                      {"printerProfile", object{{"cutter", "partial"}}},
                      {"headerText", "old"},
                      {"showCashier", true},
                      {"legalName", "old"},
                      {"zLast", 7}};
    auto s = loaded();
    s->setFlag("showCashier", false);
    s->setText(Field::HeaderText, str("  Chilonzor 9\n"));
    s->setText(Field::LegalName, str("  OOO Tovu  "));
    s->setText(Field::PromoQrUrl, str(" https://t.me/tovu "));
    // The stored map has no phrases, so the new row gets index 0, which the next line fills.
    s->addVariant();
    s->setVariant(0, str(" Xayr! "));
    await(s->save());

    const std::vector<std::string> keys = sentKeys();
    // After userId come the six stored keys in their stored order. The five after zLast were
    // absent and are written even when untouched, as inn and promoQrText are here. A default that
    // is merely read, such as the VAT, is not added.
    const std::vector<std::string> expected{"userId",
                                            "showLogo",
                                            "printerProfile",
                                            "headerText",
                                            "showCashier",
                                            "legalName",
                                            "zLast",
                                            "inn",
                                            "promoQrUrl",
                                            "promoQrText",
                                            "footerText",
                                            "footerPhrases"};
    EXPECT_EQ(keys, expected);
    const object body = lastBody();
    EXPECT_EQ(body.at("userId"), "u-head");
    EXPECT_EQ(body.at("printerProfile"), (object{{"cutter", "partial"}}));
    EXPECT_EQ(body.at("zLast"), 7);
    EXPECT_EQ(body.at("showCashier"), false);
    // Blanks are handled per field: the header and the variants go out as typed, while the legal
    // name and the QR address lose the blanks around them.
    EXPECT_EQ(body.at("headerText"), "  Chilonzor 9\n") << "sent as typed";
    EXPECT_EQ(body.at("legalName"), "OOO Tovu") << "trimmed";
    EXPECT_EQ(body.at("promoQrUrl"), "https://t.me/tovu");
    EXPECT_EQ(body.at("footerPhrases"), (boost::json::array{" Xayr! "}));

    // The answer's map is the new one; the sync ran once while the save was still busy.
    EXPECT_EQ(s->settings()->at("legalName"), "OOO Tovu");
    EXPECT_EQ(stored().at("zLast"), 7);
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(busyDuringSync);
    // The flag is already set while the sync runs, so saved() tells of the server's answer and not
    // of the sync's end.
    EXPECT_TRUE(savedDuringSync);
    EXPECT_FALSE(s->busy());
    EXPECT_EQ(s->text(Field::LegalName), str("  OOO Tovu  ")) << "the field keeps what was typed";
}

TEST_F(ReceiptSettingsTest, SavedLastsItsTimeFromTheAnswer)
{
    auto s = loaded();
    // Shortened before the save, since the time starts with the answer. The first check has to
    // fall inside these 100 ms, so nothing slow may be put between it and the save.
    s->setSavedFor(100ms);
    await(s->save());
    EXPECT_TRUE(s->saved());
    EXPECT_TRUE(waitUntil([&] { return !s->saved(); }, 3s));
}

// An empty list of variants must not leave the receipt without its thanks: the mode is saved as
// random with an empty array, and both the preview and the printed check fall back to footerText.
TEST_F(ReceiptSettingsTest, RotatingWithoutVariantsSendsNoPhrasesAndTheTillsPrintTheFooterText)
{
    stored() = object{{"footerText", "Спасибо!"}, {"footerMode", "single"}};
    auto s = loaded();
    s->setFooterMode(str("random"));
    EXPECT_TRUE(s->rotating());
    EXPECT_TRUE(s->variants().isEmpty());
    await(s->save());
    // at() throws on a missing key, so this also proves that the empty list is sent and not left
    // out.
    EXPECT_EQ(lastBody().at("footerPhrases"), boost::json::array());
    EXPECT_EQ(lastBody().at("footerMode"), "random");
    EXPECT_EQ(lastBody().at("footerText"), "Спасибо!");

    // The map is read back from the server after the save, so the printing below works from what
    // was really stored.
    const ReceiptLayout layout = ReceiptLayout::fromJson(stored());
    EXPECT_TRUE(ReceiptPrinter::previewLines(layout).last().trimmed() == str("Спасибо!"));
    ReceiptOrder order;
    order.total = 100;
    // buildCheck() is not given a layout; it takes the one in the scope's menu, which therefore
    // has to be set before the call.
    PrintScope scope;
    scope.setMenu().receiptSettings = layout;
    const QStringList paper = ReceiptPrinter::buildCheck(str("Sevara"), order, false, 42);
    EXPECT_EQ(paper.last().trimmed(), str("Спасибо!"));
}

// Removing index 1 from three rows leaves the first and the third, and index 5 changes nothing.
// The empty row added afterwards is sent as "", so the list sent has as many entries as the form
// has rows.
TEST_F(ReceiptSettingsTest, VariantsAreRemovedByPlaceAndEmptyOnesAreKept)
{
    stored() = object{{"footerMode", "random"},
                      {"footerPhrases", boost::json::array{"один", "два", "три"}}};
    auto s = loaded();
    s->removeVariant(1);
    EXPECT_EQ(s->variants(), (QStringList{str("один"), str("три")}));
    s->removeVariant(5); // no such row: nothing
    s->addVariant();
    EXPECT_EQ(s->variants(), (QStringList{str("один"), str("три"), QString()}));
    await(s->save());
    EXPECT_EQ(lastBody().at("footerPhrases"), (boost::json::array{"один", "три", ""}));
}

// The form shows a whole number, cut and not rounded: 15.9 gives 15. Showing it does not write it,
// so a stored 12.5 is sent back as 12.5 until a choice is made.
TEST_F(ReceiptSettingsTest, TheVatChoiceCutsToAWholeNumberAndTheMapKeepsItUntilChosen)
{
    struct Case
    {
        const char *what;
        boost::json::value stored;
        int shown;
    };
    const Case cases[] = {{"12.5", 12.5, 12},
                          {"0", 0, 0},
                          {"absent", nullptr, 12},
                          {"a text", "12", 12},
                          {"15.9", 15.9, 15}};
    for (const Case &c : cases) {
        // Null stands for "absent" in the table: the map is then empty and holds no null.
        stored() = c.stored.is_null() ? object{} : object{{"vatPercent", c.stored}};
        auto s = loaded();
        EXPECT_EQ(s->vatChoice(), c.shown) << c.what;
        await(s->save());
        if (!c.stored.is_null()) {
            EXPECT_EQ(lastBody().at("vatPercent"), c.stored) << c.what << ": kept until chosen";
        }
        // For 12.5 the form already shows 12, and choosing 12 still has to replace the stored
        // value. The result must be an integer, not a double.
        s->setVatChoice(12);
        EXPECT_EQ(s->settings()->at("vatPercent"), 12) << c.what;
        EXPECT_TRUE(s->settings()->at("vatPercent").is_int64()) << c.what;
    }
}

// The order of choice for the thumbnail: an own address first, with a server path put behind the
// API base and an absolute one left alone, then the organisation's logo when there is none. An
// empty text counts as an own address, so it gives no picture and no fallback.
TEST_F(ReceiptSettingsTest, TheThumbnailFallsBackToTheOrganisationLogoWhenTheOwnIsRemoved)
{
    struct Case
    {
        const char *what;
        boost::json::value logoUrl; // null: absent
        QString thumbnail;
    };
    const QString base = apiBase();
    const Case cases[] = {
        {"own, on the server", "/media/loc-1/logo-1.png", base + str("/media/loc-1/logo-1.png")},
        {"own, absolute", "https://cdn.example/logo.png", str("https://cdn.example/logo.png")},
        {"none: the organisation's", nullptr, base + str("/media/loc-1/org-logo.png")},
        {"an empty text: nothing", "", QString()},
    };
    for (const Case &c : cases) {
        stored() = c.logoUrl.is_null() ? object{} : object{{"logoUrl", c.logoUrl}};
        auto s = loaded();
        EXPECT_EQ(s->thumbnailUrl(), c.thumbnail) << c.what;
    }

    stored() = object{{"logoUrl", "/media/loc-1/logo-1.png"}, {"showLogo", true}};
    auto s = loaded();
    s->removeLogo();
    EXPECT_FALSE(s->logoUrl());
    EXPECT_EQ(s->thumbnailUrl(), base + str("/media/loc-1/org-logo.png"));
    await(s->save());
    // Removal is sent as an explicit null. Were the key just left out, at() would throw here.
    EXPECT_TRUE(lastBody().at("logoUrl").is_null());
}

TEST_F(ReceiptSettingsTest, TypingLeavesThePreviewAloneAndASwitchChangesIt)
{
    stored() = object{{"showCashier", true}, {"headerText", "old header"}};
    auto s = loaded();
    // Created after the load, so signals sent while loading are not counted.
    QSignalSpy previewed(s.get(), &ReceiptSettingsState::previewChanged);
    const QStringList before = s->previewLines();
    s->setText(Field::HeaderText, str("new header"));
    s->setText(Field::LegalName, str("OOO Yangi"));
    EXPECT_EQ(s->previewLines(), before);
    EXPECT_EQ(previewed.count(), 0);
    // Proves the cashier line is there to begin with; without this the check after the switch
    // could pass on a sample that had none.
    EXPECT_TRUE(before.join(u'\n').contains(str("Кассир: Демо")));

    // A switch goes into the map at once and the preview is drawn from the map. Typed texts wait
    // in their fields until the save writes them there, which is why they had no effect above.
    s->setFlag("showCashier", false);
    EXPECT_EQ(previewed.count(), 1);
    EXPECT_FALSE(s->previewLines().join(u'\n').contains(str("Кассир")));
    // The typed header reaches the sample with the save.
    await(s->save());
    EXPECT_TRUE(s->previewLines().join(u'\n').contains(str("new header")));
}

// The guard compares snapshots by value, so an edit that is undone counts as no change, and
// neither do blanks around a variant. An empty variant that stays does count, because it adds a
// row.
TEST_F(ReceiptSettingsTest, TheSnapshotChangesOnlyWithWhatWouldBeSaved)
{
    stored() = object{{"footerMode", "random"}, {"footerPhrases", boost::json::array{"Хайр"}}};
    auto s = loaded();
    // Taken from a state of its own. The cases edit fresh states loaded from the same stored map,
    // so one case's edit can't reach the next.
    const QVariant base = s->snapshot();
    struct Case
    {
        const char *what;
        std::function<void(ReceiptSettingsState &)> edit;
        bool changed;
    };
    const Case cases[] = {
        {"an empty variant added and removed",
         [](ReceiptSettingsState &st) {
             // The stored list has one phrase, so the added row is index 1 and the removal takes
             // that one away again.
             st.addVariant();
             st.removeVariant(1);
         },
         false},
        {"blanks typed around a text",
         [](ReceiptSettingsState &st) { st.setVariant(0, str("  Хайр ")); },
         false},
        {"a text typed",
         [](ReceiptSettingsState &st) { st.setText(Field::TaxId, str("3051")); },
         true},
        {"a switch flipped", [](ReceiptSettingsState &st) { st.setFlag("showName", false); }, true},
        {"an empty variant added", [](ReceiptSettingsState &st) { st.addVariant(); }, true},
    };
    for (const Case &c : cases) {
        auto fresh = loaded();
        c.edit(*fresh);
        EXPECT_EQ(!sameValueTree(fresh->snapshot(), base), c.changed) << c.what;
    }
}

// Four ways for a save to fail, among them a 200 answer without settings. In all of them the
// message is signalled once, the form stays usable and the sync does not run.
TEST_F(ReceiptSettingsTest, AFailedSaveKeepsTheFormAsEditedAndSaysWhy)
{
    struct Case
    {
        const char *what;
        Fault fault;
        QString message;
    };
    const Case cases[] = {
        {"refused",
         Fault{.status = 422, .body = R"({"error":"ИНН неверный"})"},
         str("ИНН неверный")},
        {"server error", Fault{.status = 500}, texts().noConnection},
        {"no answer", Fault{.drop = true}, texts().noConnection},
        {"an answer without settings",
         Fault{.status = 200, .body = R"({"ok":true})"},
         texts().noConnection},
    };
    for (const Case &c : cases) {
        auto s = loaded();
        QSignalSpy failed(s.get(), &ReceiptSettingsState::failed);
        s->setText(Field::TaxId, str(" 305 "));
        s->setFlag("showItemCodes", false);
        server.http().setFault(str("POST"), ReceiptRoute, c.fault);
        await(s->save());
        server.http().clearFaults();
        // Asserted, because the next line reads the first signal's argument.
        ASSERT_EQ(failed.count(), 1) << c.what;
        EXPECT_EQ(failed.at(0).at(0).toString(), c.message) << c.what;
        EXPECT_FALSE(s->saved()) << c.what;
        EXPECT_FALSE(s->busy()) << c.what;
        // The field and the map differ on purpose: the save writes the trimmed "305" into the map
        // before sending and does not take it back on failure, while the field still holds " 305
        // ".
        EXPECT_EQ(s->text(Field::TaxId), str(" 305 ")) << c.what;
        EXPECT_EQ(s->settings()->at("inn"), "305")
            << c.what << ": the map keeps the written fields";
        EXPECT_EQ(s->settings()->at("showItemCodes"), false) << c.what;
    }
    EXPECT_EQ(syncs, 0);
}

TEST_F(ReceiptSettingsTest, TheUploadSetsTheLogoAddressOrSaysWhyNot)
{
    auto s = loaded();
    // No value means the user closed the picker. The answers are a queue, so an answer is pushed
    // before an upload that reaches the picker.
    plugins.filePicker->answers.push_back(std::nullopt);
    await(s->uploadLogo());
    EXPECT_EQ(server.http().countRequests(str("POST"), LogoRoute), 0) << "cancelled";

    plugins.filePicker->answers.push_back(pictureFile("logo.png"));
    await(s->uploadLogo());
    ASSERT_TRUE(s->logoUrl());
    EXPECT_TRUE(s->logoUrl()->endsWith(u".png"));
    // The upload puts the address into the form's map alone; the stored layout gets it with the
    // save that follows.
    EXPECT_FALSE(stored().contains("logoUrl")) << "unsaved until the save";
    await(s->save());
    // The stand-in keeps a raster the printers take.
    const ReceiptLayout layout = ReceiptLayout::fromJson(stored());
    EXPECT_EQ(layout.logoWidth, 120);
    EXPECT_EQ(layout.logoHeight, 40);
    EXPECT_TRUE(printableLogo(layout));

    struct Case
    {
        const char *what;
        Fault fault;
        QString message;
    };
    // A 500 or a dropped answer gives the upload's own text here, not the connection text used for
    // the load and the save. A refusal still shows the server's words.
    const Case cases[] = {
        {"refused",
         Fault{.status = 413, .body = R"({"error":"Файл слишком большой"})"},
         str("Файл слишком большой")},
        {"server error", Fault{.status = 500}, texts().couldNotUploadLogo},
        {"no answer", Fault{.drop = true}, texts().couldNotUploadLogo},
    };
    for (const Case &c : cases) {
        QSignalSpy failed(s.get(), &ReceiptSettingsState::failed);
        // The logo uploaded above is still set, so the cases show that a failed upload leaves the
        // earlier address in place.
        const std::optional<QString> before = s->logoUrl();
        server.http().setFault(str("POST"), LogoRoute, c.fault);
        plugins.filePicker->answers.push_back(pictureFile("big.png"));
        await(s->uploadLogo());
        server.http().clearFaults();
        ASSERT_EQ(failed.count(), 1) << c.what;
        EXPECT_EQ(failed.at(0).at(0).toString(), c.message) << c.what;
        EXPECT_EQ(s->logoUrl(), before) << c.what;
        EXPECT_FALSE(s->busy()) << c.what;
    }

    // A file that is no picture is refused by the server in its own words.
    const QString notPicture = testRoot() + str("/notes.png");
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closed before the upload so that the written bytes are in the file when it is read. The name
    // ends in .png, so the refusal rests on the content.
    file.close();
    QSignalSpy failed(s.get(), &ReceiptSettingsState::failed);
    plugins.filePicker->answers.push_back(notPicture);
    await(s->uploadLogo());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), str("Файл не является изображением"));
}

// The state is never loaded here. Save and upload must both stop before sending anything, and the
// upload before it even opens the picker.
TEST_F(ReceiptSettingsTest, NothingIsSavedOrUploadedBeforeTheSettingsArrive)
{
    ReceiptSettingsState s(TovuApi(server.locationId()), manager(true));
    await(s.save());
    // Queued so that an upload that did go on would have a file to send and be caught by the
    // counts below.
    plugins.filePicker->answers.push_back(pictureFile("logo.png"));
    await(s.uploadLogo());
    EXPECT_EQ(server.http().countRequests(str("POST"), ReceiptRoute), 0);
    EXPECT_EQ(server.http().countRequests(str("POST"), LogoRoute), 0);
    EXPECT_TRUE(plugins.filePicker->titles.isEmpty());
}

} // namespace
