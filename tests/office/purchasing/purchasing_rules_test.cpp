// The display and number rules the purchase-order pages share: status, order and invoice texts,
// dates and the numbers of the quantity and price fields.

#include "purchase_orders_screen.h"

#include "api_transport.h"
#include "i18n/suppliers_l10n.h"
#include "kit_chrome.h"
#include "purchase_order_form.h"
#include "suppliers_screen.h"

#include "theme.h"

#include <QDateTime>
#include <QImage>
#include <QVariant>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "api_json.h"
#include "test_support.h"
#include "unsaved_guard.h"

#include <cmath>
#include <memory>

using namespace tovu;
using namespace tovu::purchasing;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// Orders are written as JSON text so that the cases can hold missing fields, nulls and values of
// the wrong type. The text itself must be a valid JSON object.
object order(const char *json)
{
    return boost::json::parse(json).as_object();
}

// The language is fixed, so the expected texts do not depend on the language the program runs in.
const PurchaseOrdersL &en()
{
    return purchaseOrdersL(QStringLiteral("en"));
}

TEST(PurchaseOrderTexts, StatusLabelAndColour)
{
    // The match is exact and case-sensitive. A missing status, an unknown word, a number and
    // "ORDERED" all fall back to Draft, so an unexpected answer still gets a label and a colour.
    const struct
    {
        const char *json;
        const char *label;
        QRgb colour;
    } cases[] = {
        {R"({"status":"ordered"})", "Ordered", palette::AccentBlue},
        {R"({"status":"received"})", "Received", palette::Green},
        {R"({"status":"cancelled"})", "Cancelled", palette::OfficeSecondary},
        {R"({"status":"draft"})", "Draft", palette::Yellow},
        {R"({})", "Draft", palette::Yellow},
        {R"({"status":"lost_in_transit"})", "Draft", palette::Yellow},
        {R"({"status":7})", "Draft", palette::Yellow},
        {R"({"status":"ORDERED"})", "Draft", palette::Yellow},
    };
    for (const auto &c : cases) {
        const PurchaseOrderStatus status = orderStatus(order(c.json));
        EXPECT_EQ(statusLabel(status, en()), qs(c.label)) << c.json;
        EXPECT_EQ(statusColour(status), rgba(c.colour)) << c.json;
    }
    // The same status with the Russian table shows that the label comes from the table passed in.
    EXPECT_EQ(statusLabel(PurchaseOrderStatus::Received, purchaseOrdersL(QStringLiteral("ru"))),
              qs("Получен"));
}

// The badge of an unknown status reads "Draft" in amber on a faint amber fill.
TEST(PurchaseOrderTexts, BadgeOfAnUnknownStatusIsAmber)
{
    const object o = order(R"({"status":"lost"})");
    const OfficeListBadge listed = statusListBadge(o, en());
    EXPECT_EQ(listed.text, qs("Draft"));
    EXPECT_EQ(listed.tint, rgba(palette::Yellow));
    EXPECT_EQ(listed.look, StatusTagLook::Soft);

    // The badge is created without a parent, so the test owns it and has to delete it.
    std::unique_ptr<StatusTag> badge(statusBadge(orderStatus(o), listed.text));
    // No layout ever sizes this badge, so it gets its preferred size by hand before it is painted.
    badge->resize(badge->sizeHint());
    EXPECT_EQ(badge->foreground(), rgba(palette::Yellow));
    QImage image(badge->size(), QImage::Format_ARGB32);
    // The white ground gives the fill something to blend with; whatever is not white afterwards
    // was painted by the badge.
    image.fill(Qt::white);
    badge->render(&image);
    int amberInk = 0, fill = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Strong amber has little blue and counts as text. The faint fill over white keeps
            // much more blue, so it falls into the other count, together with the softened edges
            // of the letters.
            if (c.red() > 200 && c.green() > 170 && c.blue() < 120)
                ++amberInk; // the text itself
            else if (c != QColor(Qt::white))
                ++fill;
        }
    EXPECT_GT(amberInk, 10);
    // More than half of the area must be tinted, which a badge with text alone or with a thin
    // outline would not reach.
    EXPECT_GT(fill, image.width() * image.height() / 2);
}

TEST(PurchaseOrderTexts, OrderNumberAndInvoice)
{
    // The order number must be a JSON number: 17.0 reads as 17, while the text "17" gives nothing.
    // The invoice number is trimmed, and a blank one is dropped while its date stays, as in
    // "Invoice of 05.03.2026". A date that does not split into three parts is shown as it came.
    const struct
    {
        const char *json;
        const char *number;
        const char *invoice;
    } cases[] = {
        {R"({"number":17,"invoiceNumber":" A-15 ","invoiceDate":"2026-03-05"})",
         "Order No. 17",
         "Invoice No. A-15 of 05.03.2026"},
        {R"({"number":117,"invoiceNumber":"A-15"})", "Order No. 117", "Invoice No. A-15"},
        {R"({"invoiceNumber":"   ","invoiceDate":"2026-03-05"})", "", "Invoice of 05.03.2026"},
        {R"({"invoiceNumber":null,"invoiceDate":null})", "", ""},
        {R"({"number":"17","invoiceDate":""})", "", ""},
        {R"({"number":17.0})", "Order No. 17", ""},
        {R"({"number":null,"invoiceDate":"2026-3"})", "", "Invoice of 2026-3"},
    };
    for (const auto &c : cases) {
        const object o = order(c.json);
        EXPECT_EQ(docNumber(o, en()), qs(c.number)) << c.json;
        EXPECT_EQ(invoiceText(o, en()), qs(c.invoice)) << c.json;
    }
}

TEST(PurchaseOrderTexts, DaysAndMoments)
{
    // A day is turned around by its dashes and not checked as a date. Three parts are swapped and
    // joined with points, so even "--", three empty parts, becomes "..". Two or four parts are
    // left unchanged.
    const std::pair<const char *, const char *> days[] = {
        {"2026-03-05", "05.03.2026"},
        {"2026-3", "2026-3"},
        {"2026-03-05-1", "2026-03-05-1"},
        {"", ""},
        {"--", ".."},
    };
    for (const auto &[day, shown] : days)
        EXPECT_EQ(fmtDay(qs(day)), qs(shown)) << day;

    // A moment without a zone is shown with its own clock time; the seconds are dropped.
    const boost::json::value local = "2026-03-05T09:07:00";
    EXPECT_EQ(fmtDate(&local), qs("05.03.2026 09:07"));
    // A moment ending in Z is converted to local time. The expected text is worked out through Qt
    // in the same way, so the test holds in any time zone.
    const boost::json::value utc = "2026-03-05T09:07:30.123Z";
    const QDateTime there
        = QDateTime::fromString(qs("2026-03-05T09:07:30.123Z"), Qt::ISODateWithMs).toLocalTime();
    EXPECT_EQ(fmtDate(&utc), there.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // Unlike a day, an unreadable moment gives an empty text and not the input. Month 13 counts as
    // unreadable.
    for (const char *bad : {"yesterday", "", "2026-13-40T00:00:00Z"}) {
        const boost::json::value v = bad;
        EXPECT_EQ(fmtDate(&v), QString()) << bad;
    }
    // A value that is not text and a null pointer give an empty text as well, which lets the
    // detail line leave the part out.
    const boost::json::value number = 1772700000;
    EXPECT_EQ(fmtDate(&number), QString());
    EXPECT_EQ(fmtDate(nullptr), QString());
}

TEST(PurchaseOrderNumbers, ParseNum)
{
    // Spaces are dropped and a comma counts as a point, so "1 234,5" becomes 1234.5. Half-typed
    // numbers such as "5." and ".5" already read, but a lone point or comma has no digit and gives
    // no value. Negative numbers do read here; the quantity check is what turns them down.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"5.", 5},
        {".5", 0.5},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1 234,5", 1234.5},
        {"  12 ", 12},
        {"0", 0},
        {"-3", -3},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {",", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseNum(qs(text)), expected) << text;
}

TEST(PurchaseOrderNumbers, RoundFormatAndGroup)
{
    // Halves go away from zero, so -2.5 becomes -3. The double nearest to 2.675 lies slightly
    // below it, yet the result must be 2.68 as a person would expect.
    const std::tuple<double, int, double> rounded[] = {
        {12345.67, 4, 12345.67},
        {0.99, 4, 0.99},
        {1.00005, 4, 1.0001},
        {2.675, 2, 2.68},
        {-2.5, 0, -3},
        {12500, 4, 12500},
    };
    for (const auto &[value, decimals, expected] : rounded)
        EXPECT_DOUBLE_EQ(purchasing::round(value, decimals), expected) << value;

    // Numbers are written out in full, without an exponent, even 1e20. Trailing zeros are absent
    // and negative zero loses its sign.
    const std::pair<double, const char *> numbers[] = {
        {12, "12"},
        {12.5, "12.5"},
        {0.0001, "0.0001"},
        {-0.0, "0"},
        {1234567.89, "1234567.89"},
        {1e20, "100000000000000000000"},
        {-7.25, "-7.25"},
    };
    for (const auto &[value, text] : numbers)
        EXPECT_EQ(fmtNum(value), qs(text)) << text;

    // Only the digits before the point are grouped, in threes from the right: "12345.6789" becomes
    // "12 345.6789". An empty whole part stays empty.
    const std::pair<const char *, const char *> grouped[] = {
        {"1234567.5", "1 234 567.5"},
        {"123", "123"},
        {"1234", "1 234"},
        {"12345.6789", "12 345.6789"},
        {"", ""},
        {".5", ".5"},
    };
    for (const auto &[text, shown] : grouped)
        EXPECT_EQ(purchasing::groupDigits(qs(text)), qs(shown)) << text;
}

// ---- the list's rows ----------------------------------------------------------------------------

TEST(PurchaseOrderRows, TheDetailLineLeavesOutEmptyParts)
{
    // The parts come in a fixed order with a dot between them, and an empty part takes its dot
    // with it. A line count of 0 is a real value and shows as "0 lines"; only a missing count is
    // left out. In the fourth case the blank invoice number goes and the invoice date remains.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"number":17,"createdAt":"2026-03-05T09:07:00","lineCount":3,"invoiceNumber":"A-15"})",
         "Order No. 17 · 05.03.2026 09:07 · 3 lines · Invoice No. A-15"},
        {R"({"createdAt":"2026-03-05T09:07:00","lineCount":2})", "05.03.2026 09:07 · 2 lines"},
        {R"({"number":4,"createdAt":"not a time","lineCount":1})", "Order No. 4 · 1 line"},
        {R"({"lineCount":0,"invoiceDate":"2026-03-05","invoiceNumber":" "})",
         "0 lines · Invoice of 05.03.2026"},
        {R"({})", ""},
    };
    for (const auto &[json, line] : cases)
        EXPECT_EQ(orderDetailLine(order(json), en()), qs(line)) << json;
}

TEST(PurchaseOrderRows, SearchLooksInSupplierInvoiceAndNumber)
{
    // The expected lists hold positions in this list. "17" finds the order numbered 117 and the
    // invoice A-17, so a match may lie anywhere inside a value. The last order has nulls, which
    // match no word but must not keep it out of a blank search.
    const QList<object> orders{
        order(R"({"number":117,"supplierName":"Молочный двор"})"),
        order(R"({"number":5,"supplierName":"Coffee","invoiceNumber":"A-17"})"),
        order(R"({"number":8,"supplierName":"Bakery"})"),
        order(R"({"supplierName":null,"invoiceNumber":null})"),
    };
    const std::pair<const char *, QList<int>> cases[] = {
        {"17", {0, 1}},
        {"  ", {0, 1, 2, 3}},
        {"молочный", {0}},
        {"a-1", {1}},
        {"8", {2}},
        {"zzz", {}},
    };
    for (const auto &[query, shown] : cases) {
        QList<int> got;
        for (int i = 0; i < orders.size(); ++i)
            if (officeSearchMatch(qs(query), orderSearchValues(orders.at(i))))
                got << i;
        EXPECT_EQ(got, shown) << query;
    }
}

// ---- the new order ------------------------------------------------------------------------------

TEST(PurchaseOrderForm, PricesArePrefilledFromTheCostPerUnit)
{
    // The cost is stored in hundredths and the field shows whole units: 1234567 / 100 = 12345.67,
    // grouped as "12 345.67". A fraction of a hundredth is kept, so 12345.5 gives "123.455". Zero,
    // negative, non-numeric and missing costs leave the field empty rather than suggest a price.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"costPerUnit":123456789})", "1 234 567.89"},
        {R"({"costPerUnit":1234567})", "12 345.67"},
        {R"({"costPerUnit":99})", "0.99"},
        {R"({"costPerUnit":1250000})", "12 500"},
        {R"({"costPerUnit":12345.5})", "123.455"},
        {R"({"costPerUnit":0})", ""},
        {R"({"costPerUnit":-500})", ""},
        {R"({"costPerUnit":"900"})", ""},
        {R"({})", ""},
    };
    for (const auto &[json, price] : cases)
        EXPECT_EQ(purchasing::prefilledPrice(order(json)), qs(price)) << json;
}

namespace {

// Beans have no cost, so their price starts empty, while Milk starts with a prefilled 12 000.
// Several tests below rely on this difference.
const object Beans = order(R"({"id":"p-beans","name":"Кофе в зёрнах","unit":"kg"})");
const object Milk = order(R"({"id":"p-milk","name":"Молоко","unit":"l","costPerUnit":1200000})");

// The count decides how a form starts: one supplier is chosen at once, two leave the choice open,
// and none turns saving off.
QList<object> suppliers(int n)
{
    QList<object> out;
    for (int i = 0; i < n; ++i)
        out << order(
            QStringLiteral(R"({"id":"sup-%1","name":"Supplier %1"})").arg(i).toUtf8().constData());
    return out;
}

// Takes the place of the sending step in save: it finishes at once without an error, which the
// form takes as a stored order.
QCoro::Task<void> accept(object)
{
    co_return;
}

} // namespace

TEST(PurchaseOrderForm, AmountsAddUnroundedAndRoundOnce)
{
    PurchaseOrderFormState form(suppliers(1));
    form.addItem(Beans);
    form.addItem(Milk);
    // Each line is 3 × 0.5 = 1.5 and shows as 2, but two of them total 3 and not 4, because the
    // sum is made from unrounded amounts. A quantity or price that does not read counts as 0.
    const struct
    {
        const char *quantity0, *price0, *quantity1, *price1;
        const char *amount0, *total;
    } cases[] = {
        {"3", "0.5", "", "", "2", "2"},
        {"3", "0,5", "3", "0.5", "2", "3"},
        {"1 000", "12.5", "", "", "12 500", "12 500"},
        {"2", "", "", "", "0", "0"},
        {"abc", "5", ".", "5", "0", "0"},
    };
    for (const auto &c : cases) {
        // One form serves all the cases, so each case writes all four fields; otherwise texts of
        // the case before, or Milk's prefilled price, would enter the sums.
        form.setQuantity(0, qs(c.quantity0));
        form.setPrice(0, qs(c.price0));
        form.setQuantity(1, qs(c.quantity1));
        form.setPrice(1, qs(c.price1));
        EXPECT_EQ(purchasing::amountText(form.amount(0)), qs(c.amount0)) << c.quantity0;
        EXPECT_EQ(purchasing::amountText(form.total()), qs(c.total)) << c.quantity0;
    }
}

TEST(PurchaseOrderForm, TheCheckGoesInOrderAndFollowsTheTypingOnceTried)
{
    // Two suppliers, so that none is preselected and the first problem in the order can appear.
    PurchaseOrderFormState form(suppliers(2));
    using P = PurchaseOrderFormState::Problem;
    EXPECT_FALSE(form.supplierId());
    // A refused save returns false and still marks the form as tried.
    EXPECT_FALSE(test::await(form.save(&accept)));
    EXPECT_TRUE(form.tried());
    EXPECT_EQ(form.problem(), P::ChooseSupplier);
    EXPECT_EQ(PurchaseOrderFormState::problemText(form.problem(), en()), qs("Choose a supplier"));
    // From here the problem moves on by itself with each change; save is not called again until
    // the form is valid.
    form.setSupplierId(qs("sup-1"));
    EXPECT_EQ(PurchaseOrderFormState::problemText(form.problem(), en()),
              qs("Add at least one line"));
    EXPECT_EQ(form.addItem(Beans), 0);
    EXPECT_EQ(form.addItem(Milk), 1);
    // Adding an item that already has a line returns the index of that line, so the caller can go
    // to it.
    EXPECT_EQ(form.addItem(Beans), 0) << "the same item adds no line";
    EXPECT_EQ(form.lines().size(), 2);
    // Each of these texts is empty, unreadable or not above 0. The second line has a valid
    // quantity and must stay unflagged, so the mark belongs to the line and not to the form.
    for (const char *quantity : {"", "0", ".", "-1", "x"}) {
        form.setQuantity(0, qs(quantity));
        form.setQuantity(1, qs("2"));
        EXPECT_EQ(form.problem(), P::EnterQuantity) << quantity;
        EXPECT_TRUE(form.quantityFlagged(0)) << quantity;
        EXPECT_FALSE(form.quantityFlagged(1)) << quantity;
    }
    form.setQuantity(0, qs("5."));
    EXPECT_EQ(form.problem(), P::None);
    EXPECT_FALSE(form.quantityFlagged(0));
    // An empty price and a price of 0 are both allowed.
    form.setPrice(0, QString());
    form.setPrice(1, qs("0"));
    EXPECT_EQ(form.problem(), P::None);
    EXPECT_TRUE(test::await(form.save(&accept)));
    // With the flag still set canSave is false, so another click cannot send the same order twice
    // while the page is closing.
    EXPECT_TRUE(form.saving()) << "saving stays set once the order went";
    EXPECT_FALSE(form.canSave());
}

TEST(PurchaseOrderForm, TheBodyCarriesAPriceOnlyWhenOneReads)
{
    PurchaseOrderFormState form(suppliers(1));
    EXPECT_EQ(form.supplierId(), qs("sup-0")) << "the only supplier is chosen at once";
    form.setNote(qs("  до пятницы "));
    form.addItem(Beans);
    form.addItem(Milk);
    form.addItem(order(R"({"id":"p-salt","name":"Соль"})"));
    // The three lines cover the price rule: no price leaves unitCost out, a typed 0 is sent as 0,
    // and a grouped price is sent as the plain number 12345.67. The typed 0 also replaces Milk's
    // prefilled price.
    form.setQuantity(0, qs("3"));
    form.setQuantity(1, qs("1 234,5"));
    form.setPrice(1, qs("0"));
    form.setQuantity(2, qs(".5"));
    form.setPrice(2, qs("12 345.67"));
    // The comparison is on text, so it also fixes the order of the keys, the trimmed note and
    // whole quantities written as 3.
    EXPECT_EQ(json::toText(form.body()),
              qs(R"({"supplierId":"sup-0","note":"до пятницы","lines":[)"
                 R"({"productId":"p-beans","quantity":3},)"
                 R"({"productId":"p-milk","quantity":1234.5,"unitCost":0},)"
                 R"({"productId":"p-salt","quantity":0.5,"unitCost":12345.67}]})"));
}

TEST(PurchaseOrderForm, TheGuardComparesTrimmedTextsFromTheFirstBuild)
{
    PurchaseOrderFormState form(suppliers(1));
    // The snapshot of the untouched form is what the unsaved-changes question compares with.
    const QVariant base = form.snapshot();
    form.setNote(qs("   "));
    EXPECT_TRUE(sameValueTree(form.snapshot(), base)) << "blanks alone change nothing";
    form.addItem(Milk);
    EXPECT_FALSE(sameValueTree(form.snapshot(), base));
    // Milk's line already carries a prefilled price, so this second base is needed to show that
    // typing a quantity and clearing it leaves no trace.
    const QVariant withLine = form.snapshot();
    form.setQuantity(0, qs(" 2 "));
    form.setQuantity(0, QString());
    EXPECT_TRUE(sameValueTree(form.snapshot(), withLine));
    form.removeLine(0);
    EXPECT_TRUE(sameValueTree(form.snapshot(), base));
    // Without suppliers a save is refused before the form counts as tried, unlike a form where one
    // merely has not been chosen.
    PurchaseOrderFormState none(suppliers(0));
    EXPECT_FALSE(none.canSave());
    EXPECT_FALSE(test::await(none.save(&accept)));
    EXPECT_FALSE(none.tried());
}

TEST(PurchaseOrderForm, SuggestionsFollowTheNameAndStopAtThirty)
{
    PurchaseOrderFormState form(suppliers(1));
    EXPECT_TRUE(form.suggestions(qs("коф")).isEmpty()) << "nothing while the items load";
    QList<object> items;
    // Forty matching names exceed the cap of thirty, and Milk follows at index 40.
    for (int i = 0; i < 40; ++i)
        items << order(QStringLiteral(R"({"id":"p-%1","name":"Кофе %1","unit":"kg"})")
                           .arg(i)
                           .toUtf8()
                           .constData());
    items << Milk;
    form.setItems(items);
    // The query is trimmed and its case ignored. The results are positions in the item list, which
    // is why the only match for "молоко" is 40 and not 0.
    const QList<int> coffee = form.suggestions(qs("  КОФ "));
    ASSERT_EQ(coffee.size(), PurchaseOrderSuggestionCap);
    EXPECT_EQ(coffee.first(), 0);
    EXPECT_EQ(coffee.last(), 29) << "in the items' order";
    EXPECT_EQ(form.suggestions(qs("молоко")), QList<int>{40});
    // A blank query suggests nothing here, whereas a blank search in the orders list keeps every
    // row.
    EXPECT_TRUE(form.suggestions(qs("   ")).isEmpty());
    EXPECT_TRUE(form.suggestions(qs("kg")).isEmpty()) << "only the name is looked at";
}

// ---- supplier failures --------------------------------------------------------------------------

TEST(SupplierChanges, FailuresMapToTheirToasts)
{
    const SuppliersL &t = suppliersL(QStringLiteral("en"));
    using C = SupplierChange;
    // The code in_use has its own text only for a delete; on an update it is passed on like any
    // other text from the server. A refusal without a text reads "Couldn't save" for a delete, but
    // for a create it shows the rejection's own Russian message although the English table is
    // given. A failed connection has one text.
    const struct
    {
        const char *label;
        std::exception_ptr failure;
        C change;
        const char *text;
    } cases[] = {
        {"in use",
         std::make_exception_ptr(ApiRejected(409, qs("in_use"))),
         C::Delete,
         "This supplier has purchase orders and can't be deleted"},
        {"a delete refused without a text",
         std::make_exception_ptr(ApiRejected(409)),
         C::Delete,
         "Couldn't save"},
        {"a delete refused with a text",
         std::make_exception_ptr(ApiRejected(404, qs("Gone"))),
         C::Delete,
         "Gone"},
        {"in_use on a save is the server's text",
         std::make_exception_ptr(ApiRejected(409, qs("in_use"))),
         C::Update,
         "in_use"},
        {"a create refused without a text",
         std::make_exception_ptr(ApiRejected(400)),
         C::Create,
         "Ошибка сервера (400)"},
        {"no connection",
         std::make_exception_ptr(ApiFailure(qs("suppliers 503"))),
         C::Create,
         "No connection to the server"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(supplierFailureText(c.failure, c.change, t), qs(c.text)) << c.label;
}

} // namespace
