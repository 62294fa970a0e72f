// The display and number rules the purchase-order pages share: status, order and invoice texts,
// dates and the numbers of the quantity and price fields.

#include "purchase_orders_screen.h"

#include "theme.h"

#include <QDateTime>
#include <QImage>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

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

object order(const char *json)
{
    return boost::json::parse(json).as_object();
}

const PurchaseOrdersL &en()
{
    return purchaseOrdersL(QStringLiteral("en"));
}

TEST(PurchaseOrderTexts, StatusLabelAndColour)
{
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

    std::unique_ptr<StatusTag> badge(statusBadge(orderStatus(o), listed.text));
    badge->resize(badge->sizeHint());
    EXPECT_EQ(badge->foreground(), rgba(palette::Yellow));
    QImage image(badge->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    badge->render(&image);
    int amberInk = 0, fill = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 170 && c.blue() < 120)
                ++amberInk; // the text itself
            else if (c != QColor(Qt::white))
                ++fill;
        }
    EXPECT_GT(amberInk, 10);
    EXPECT_GT(fill, image.width() * image.height() / 2);
}

TEST(PurchaseOrderTexts, OrderNumberAndInvoice)
{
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
    const std::pair<const char *, const char *> days[] = {
        {"2026-03-05", "05.03.2026"},
        {"2026-3", "2026-3"},
        {"2026-03-05-1", "2026-03-05-1"},
        {"", ""},
        {"--", ".."},
    };
    for (const auto &[day, shown] : days)
        EXPECT_EQ(fmtDay(qs(day)), qs(shown)) << day;

    const boost::json::value local = "2026-03-05T09:07:00";
    EXPECT_EQ(fmtDate(&local), qs("05.03.2026 09:07"));
    const boost::json::value utc = "2026-03-05T09:07:30.123Z";
    const QDateTime there
        = QDateTime::fromString(qs("2026-03-05T09:07:30.123Z"), Qt::ISODateWithMs).toLocalTime();
    EXPECT_EQ(fmtDate(&utc), there.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    for (const char *bad : {"yesterday", "", "2026-13-40T00:00:00Z"}) {
        const boost::json::value v = bad;
        EXPECT_EQ(fmtDate(&v), QString()) << bad;
    }
    const boost::json::value number = 1772700000;
    EXPECT_EQ(fmtDate(&number), QString());
    EXPECT_EQ(fmtDate(nullptr), QString());
}

TEST(PurchaseOrderNumbers, ParseNum)
{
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

} // namespace
