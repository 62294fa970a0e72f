#pragma once

// What the customer-facing window shows, as the two JSON texts that cross between the till's
// instance and the window's instance: the snapshot (phase, lines, totals, payment, change) and
// the look (venue name, logo, promotion images). These texts are the only contract between the
// two processes; each side decodes them into its own records.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <optional>

namespace tovu {

enum class CustomerDisplayPhase { idle, building, payment, thanks };

QString phaseName(CustomerDisplayPhase phase);
// "CustomerDisplayPhase.<name>", for diagnostics.
QString phaseText(CustomerDisplayPhase phase);

struct DisplayLine
{
    QString title;
    std::optional<QString> detail;
    std::optional<qint64> qty;
    bool weighed = false;
    qint64 amount = 0;
    std::optional<qint64> fullAmount;
    std::optional<QString> badge;

    boost::json::object toJson() const;
    // Throws JsonTypeError on a member of the wrong type.
    static DisplayLine fromJson(const boost::json::object &o);
    bool operator==(const DisplayLine &) const = default;
};

struct DisplayPayment
{
    QString methodLabel;
    qint64 toPay = 0;
    qint64 paid = 0;
    qint64 remaining = 0;
    qint64 received = 0;
    qint64 change = 0;
    std::optional<QString> qrPath;

    boost::json::object toJson() const;
    static DisplayPayment fromJson(const boost::json::object &o);
    bool operator==(const DisplayPayment &) const = default;
};

struct CustomerDisplaySnapshot
{
    CustomerDisplayPhase phase = CustomerDisplayPhase::idle;
    QString locale = QStringLiteral("ru");
    QString currency;
    QList<DisplayLine> lines;
    qint64 subtotal = 0;
    qint64 promoSavings = 0;
    qint64 discount = 0;
    qint64 prepaid = 0;
    qint64 rounding = 0;
    qint64 total = 0;
    std::optional<DisplayPayment> payment;
    qint64 change = 0;

    // The idle snapshot: the starting snapshot of both sides.
    static CustomerDisplaySnapshot idle() { return {}; }

    boost::json::object toJson() const;
    // The JSON text, always the same for equal snapshots.
    QString toText() const;
    // Throws JsonTypeError when `v` is not an object or a member has the wrong type.
    static CustomerDisplaySnapshot fromJson(const boost::json::value &v);
    // Throws JsonFormatError / JsonTypeError.
    static CustomerDisplaySnapshot fromText(const QString &text);
    bool operator==(const CustomerDisplaySnapshot &) const = default;
};

// The receipt logo as the receipt layout holds it: a 1-bit raster, rows of (width + 7) / 8
// bytes, most significant bit first, a set bit black.
struct LogoRaster
{
    int width = 0;
    int height = 0;
    QByteArray data;
    bool operator==(const LogoRaster &) const = default;
};

// The window's reading of the look message.
struct CustomerDisplayLook
{
    QString venueName;
    std::optional<QString> logoPath;
    std::optional<LogoRaster> logoImage;
    QStringList promoPaths;

    bool hasBranding() const { return !venueName.isEmpty() || logoPath || logoImage; }
    // A broken logoRaster only drops the logo image; any other mistyped member throws.
    static CustomerDisplayLook fromJson(const boost::json::value &v);
    static CustomerDisplayLook fromText(const QString &text);
    bool operator==(const CustomerDisplayLook &) const = default;
};

// The look message as the till builds it.
boost::json::object buildLookJson(const QString &venueName,
                                  const std::optional<QString> &logoPath,
                                  const std::optional<LogoRaster> &receiptLogo,
                                  const QStringList &promoPaths);

// ---- building a snapshot from the till's order, as plain values

// One order line as the till holds it. Amounts in minor units.
struct DisplayOrderLine
{
    QString title;                // the line's title in the guest's language
    qint64 qty = 1;               // counted lines
    std::optional<double> weight; // set for a weighed line
    QString weightText;           // the weight as the till formats it, e.g. "0,450"
    QString unitLabel;            // the sale unit's label in the guest's language, e.g. "kg"
    qint64 unitPrice = 0;         // priceOverride when set, else baseUnitPrice
    qint64 amountAtUnitPrice = 0; // the line amount at unitPrice
    QStringList modifierLabels;   // in the guest's language
    std::optional<QString> promotionId;
    std::optional<QString> promotionKind; // "gift" for a gift
    std::optional<QString> promotionName;
    qint64 discountPercent = 0;
    qint64 promoSavings = 0;
    qint64 netTotal = 0;
};

// The order totals the till computes.
struct DisplayOrder
{
    QList<DisplayOrderLine> lines;
    qint64 prepaid = 0;
    qint64 subtotal = 0; // at unit prices
    qint64 discount = 0; // line and order discounts together
    qint64 promoSavings = 0;
    qint64 fullSubtotal = 0; // subtotal plus promoSavings
    qint64 total = 0;        // subtotal minus discount
};

// The payment panel's last progress report.
struct DisplayPaymentProgress
{
    qint64 due = 0;
    qint64 entered = 0; // the remaining amount when nothing is typed
    QString methodKey;
    QString methodLabel; // the till's label of methodKey in the guest's language
    qint64 paid = 0;
    qint64 remaining = 0;
};

// Words of the main text record that line badges use, in the guest's language.
struct DisplayWords
{
    QString gift = QStringLiteral("Gift");
    QString promo = QStringLiteral("Promo");
};

DisplayLine buildDisplayLine(const DisplayOrderLine &line, const DisplayWords &words);

CustomerDisplaySnapshot buildDisplaySnapshot(const DisplayOrder &order,
                                             const QString &currency,
                                             const QString &language,
                                             const std::optional<DisplayPaymentProgress> &payment,
                                             const QHash<QString, QString> &qrPaths,
                                             bool roundTotals,
                                             const DisplayWords &words = {});

} // namespace tovu
