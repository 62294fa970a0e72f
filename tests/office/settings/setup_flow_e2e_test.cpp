// The setup screens through the real root view against the in-process stand-in, as the head
// manager (PIN 6666): a till's code asked for on the locations list pairs one device once; a
// payment type added and another renamed are saved on leaving; the audit log's Next asks for the
// second page and shows it.

#include "startup/cafe_day.h"

#include "office_render.h"

#include "audit_log_screen.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "locations_screen.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "payment_methods_screen.h"
#include "selectable_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;

namespace {

class SetupFlow : public CafeDay
{
protected:
    // Null while any other kind of screen is on top, so the same call serves as the condition of a
    // wait and then as the typed pointer.
    template<typename S>
    S *shown() const
    {
        return qobject_cast<S *>(top());
    }

    // A pairing as a new device sends it, straight to the stand-in: its status.
    int pairRaw(const QString &code)
    {
        // The request carries only a content type and the code, nothing from the signed-in office
        // session, as a device not yet paired would send it.
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(server.baseUrl() + PairPath));
        request.setHeader(QNetworkRequest::ContentTypeHeader, str("application/json"));
        QNetworkReply *reply = nam.post(
            request, QByteArray(R"({"platform":"linux","code":")") + code.toUtf8() + "\"}");
        // If no answer comes within 5 s the status attribute is unset and toInt() gives 0, which
        // matches neither 200 nor 404, so the caller's check fails.
        waitUntil([&] { return reply->isFinished(); }, 5s);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    // A fatal assertion here leaves only this helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE
    // so that the case stops too.
    void back(QWidget *screen)
    {
        OfficeFooterBar *bar = shownFooterBar(screen);
        ASSERT_NE(bar, nullptr);
        press(bar->backButton());
    }

    // Returned by value: a copy of the types as they stand at the call. Call again after a save to
    // see its effect.
    boost::json::array storedMethods()
    {
        return server.state().at("office").at("payment-methods").as_array();
    }

    // Empty when no type has this id, so a comparison with the expected label fails rather than
    // throws.
    QString storedLabel(const char *id)
    {
        for (const auto &m : storedMethods())
            if (m.as_object().at("id") == id)
                return json::qstr(m.as_object().at("label").as_string());
        return {};
    }

    // Counts logged requests, adding 1 for each that matches both path and page. A request without
    // a page parameter compares as an empty string and is not counted.
    int auditPageAsked(int page)
    {
        int n = 0;
        for (const standin::HttpRequest &r : server.http().requests())
            n += r.path.endsWith(str("/audit-log"))
                 && r.query.queryItemValue(str("page")) == QString::number(page);
        return n;
    }
};

} // namespace

// One session runs through three screens. Each part ends by waiting for the cabinet, because the
// next openTile starts from there.
TEST_F(SetupFlow, ATillCodePairsOnceTypesAreSavedOnLeavingAndTheLogPages)
{
    ASSERT_NO_FATAL_FAILURE(firstStart("6666", "Sevara Tursunova"));

    // Locations: a code for a new till here.
    ASSERT_NO_FATAL_FAILURE(openTile(str("Locations")));
    ASSERT_TRUE(waitUntil([&] { return shown<LocationsScreen>() != nullptr; }, 3s));
    LocationsScreen *locations = shown<LocationsScreen>();
    // Both are awaited because the list view is taken right after this and used without a null
    // check.
    ASSERT_TRUE(waitUntil(
        [&] {
            return locations->list()->phase() == OfficeListState::Phase::Loaded
                   && locations->page()->listView();
        },
        5s));
    settle();
    OfficeListView *view = locations->page()->listView();
    // The row is found by its name, so the order of the list does not matter. -1 means not found
    // and stops the case before a rectangle is asked for.
    int here = -1;
    for (int r = 0; r < view->rowCount(); ++r)
        if (view->cellText(r, 0) == str("Cafe Tovu, Chilanzar"))
            here = r;
    ASSERT_GE(here, 0);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->badgeTapRect(here).center());
    ASSERT_TRUE(waitUntil([&] { return locations->codeDialog() != nullptr; }, 5s));
    settle();
    // The code is read from the dialog's own text, so what gets posted is what a person would copy
    // from the screen.
    const QString code
        = locations->codeDialog()->findChild<SelectableText *>(str("pairingCode"))->text();
    ASSERT_EQ(code.size(), 6);
    EXPECT_NE(locations->codeDialog()->findChild<KitText *>(str("pairingValidUntil")), nullptr);
    // The order matters: the first call uses the code up, and the same code sent again must be
    // refused with 404.
    EXPECT_EQ(pairRaw(code), 200);
    EXPECT_EQ(pairRaw(code), 404) << "a code pairs one device";
    press(locations->codeDialog()->findChild<KitButton *>(str("pairingDone")));
    ASSERT_TRUE(waitUntil([&] { return topModal() == nullptr; }, 3s));
    ASSERT_NO_FATAL_FAILURE(back(locations));
    ASSERT_TRUE(waitUntil([&] { return shown<CabinetScreen>() != nullptr; }, 3s));

    // Payment types: one added, another renamed, both saved by the question on leaving.
    ASSERT_NO_FATAL_FAILURE(openTile(str("Payment types")));
    ASSERT_TRUE(waitUntil([&] { return shown<PaymentMethodsScreen>() != nullptr; }, 3s));
    PaymentMethodsScreen *types = shown<PaymentMethodsScreen>();
    ASSERT_TRUE(waitUntil([&] { return types->addButton() != nullptr; }, 5s));
    settle();
    press(types->addButton());
    ASSERT_TRUE(waitUntil([&] { return types->addField() != nullptr; }, 3s));
    // The typed name is not confirmed in its row. It stays an unsaved edit, like the rename below,
    // so that the question on leaving has both to save.
    QTest::keyClicks(types->addField(), str("Click"));
    QWidget *card = nullptr;
    // Picked by the id kept on the row, since the label is the very thing about to change.
    for (QWidget *row : types->rowWidgets())
        if (row->property("methodId").toString() == str("card_terminal"))
            card = row;
    ASSERT_NE(card, nullptr);
    press(card->findChild<QWidget *>(str("paymentTypeRenameOpen")));
    ASSERT_TRUE(waitUntil([&] { return types->renameField() != nullptr; }, 3s));
    settle();
    // Without selecting the old label first, the typed text would be added to it instead of
    // replacing it.
    types->renameField()->selectAll();
    QTest::keyClicks(types->renameField(), str("Visa"));
    ASSERT_NO_FATAL_FAILURE(back(types));
    ASSERT_TRUE(waitUntil([&] { return inModal<QWidget>(str("unsaved-save")) != nullptr; }, 3s));
    press(inModal<QWidget>(str("unsaved-save")));
    // The stored types are read only once the cabinet is back, after the save has let the screen
    // go.
    ASSERT_TRUE(waitUntil([&] { return shown<CabinetScreen>() != nullptr; }, 5s));
    EXPECT_EQ(storedLabel("card_terminal"), str("Visa"));
    // Looked for by label, as the case does not know the id given to a new type.
    bool added = false;
    for (const auto &m : storedMethods())
        added = added || m.as_object().at("label") == "Click";
    EXPECT_TRUE(added);

    // The audit log: Next asks for page 2 and shows it.
    ASSERT_NO_FATAL_FAILURE(openTile(str("Audit log")));
    ASSERT_TRUE(waitUntil([&] { return shown<AuditLogScreen>() != nullptr; }, 3s));
    AuditLogScreen *log = shown<AuditLogScreen>();
    ASSERT_TRUE(waitUntil([&] { return log->nextButton() && !log->state()->loading(); }, 5s));
    settle();
    EXPECT_EQ(log->rows()->rowCount(), 50);
    ASSERT_TRUE(log->nextButton()->isActionEnabled());
    press(log->nextButton());
    // Page 1 may still be held while page 2 is on its way, so the page number is checked along
    // with loading. The data pointer is tested before it is read.
    ASSERT_TRUE(waitUntil(
        [&] {
            return log->state()->data() && log->state()->data()->page == 2
                   && !log->state()->loading() && log->pagerText();
        },
        5s));
    // Exactly one request: a press that asked twice would give 2 here even though the screen
    // looked right.
    EXPECT_EQ(auditPageAsked(2), 1);
    EXPECT_GT(log->rows()->rowCount(), 0);
    EXPECT_TRUE(log->pagerText()->text().startsWith(str("Page 2 of")));
    ASSERT_NO_FATAL_FAILURE(back(log));
    ASSERT_TRUE(waitUntil([&] { return shown<CabinetScreen>() != nullptr; }, 3s));
}
