/*
 * Turns a till order into what the customer window shows and carries it across as JSON text. On
 * the till side buildDisplaySnapshot works out phase, totals and payment, using buildDisplayLine
 * for the rows, and toText writes the result; on the window side fromText reads it back. The look,
 * with venue name, logo and promotion images, travels the same way through buildLookJson and
 * CustomerDisplayLook::fromJson. Writers leave out unset optional values and readers fill in
 * defaults, so a key or default changed in one must be changed in the other.
 */
#include "customer_display_model.h"

#include "api_json.h"
#include "format.h"
#include "money_rules.h"

namespace tovu {
namespace {

// A JSON null counts as a missing key, so callers test one pointer only. The pointer leads into
// `o` and must not outlive it.
const boost::json::value *memberOf(const boost::json::object &o, std::string_view key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null())
        return nullptr;
    return &it->value();
}

qint64 intOr0(const boost::json::object &o, std::string_view key)
{
    return json::optionalInt(o, key).value_or(0);
}

QString textOrEmpty(const boost::json::object &o, std::string_view key)
{
    return json::optionalString(o, key).value_or(QString());
}

// Does not throw for a bad phase: a missing, non-string or unknown one reads as idle. The loop
// lists the values by hand, so a new phase must be added here too or it will come back as idle.
CustomerDisplayPhase phaseFrom(const boost::json::object &o)
{
    const auto *v = memberOf(o, "phase");
    if (!v || !v->is_string())
        return CustomerDisplayPhase::idle;
    const QString name = json::qstr(v->get_string());
    for (auto p : {CustomerDisplayPhase::idle,
                   CustomerDisplayPhase::building,
                   CustomerDisplayPhase::payment,
                   CustomerDisplayPhase::thanks})
        if (phaseName(p) == name)
            return p;
    return CustomerDisplayPhase::idle;
}

} // namespace

// These words are also the wire format: toJson writes them and phaseFrom compares against them.
QString phaseName(CustomerDisplayPhase phase)
{
    switch (phase) {
    case CustomerDisplayPhase::idle:
        return QStringLiteral("idle");
    case CustomerDisplayPhase::building:
        return QStringLiteral("building");
    case CustomerDisplayPhase::payment:
        return QStringLiteral("payment");
    case CustomerDisplayPhase::thanks:
        return QStringLiteral("thanks");
    }
    // Reached only by a value outside the enumerators; it keeps the function from ending without a
    // return.
    return QStringLiteral("idle");
}

QString phaseText(CustomerDisplayPhase phase)
{
    return QStringLiteral("CustomerDisplayPhase.") + phaseName(phase);
}

// Unset optionals are left out and `weighed` is written only when true. fromJson reads their
// absence as unset or false, so nothing is lost on the way.
boost::json::object DisplayLine::toJson() const
{
    boost::json::object o;
    o["title"] = json::jstr(title);
    if (detail)
        o["detail"] = json::jstr(*detail);
    if (qty)
        o["qty"] = *qty;
    if (weighed)
        o["weighed"] = true;
    o["amount"] = amount;
    if (fullAmount)
        o["fullAmount"] = *fullAmount;
    if (badge)
        o["badge"] = json::jstr(*badge);
    return o;
}

DisplayLine DisplayLine::fromJson(const boost::json::object &o)
{
    DisplayLine l;
    l.title = textOrEmpty(o, "title");
    l.detail = json::optionalString(o, "detail");
    // Stays unset when absent instead of becoming 0: buildDisplayLine gives weighed lines no
    // count.
    l.qty = json::optionalInt(o, "qty");
    l.weighed = json::boolOr(o, "weighed", false);
    l.amount = intOr0(o, "amount");
    l.fullAmount = json::optionalInt(o, "fullAmount");
    l.badge = json::optionalString(o, "badge");
    return l;
}

// Amounts are written even when 0; only the QR path can be missing.
boost::json::object DisplayPayment::toJson() const
{
    boost::json::object o;
    o["methodLabel"] = json::jstr(methodLabel);
    o["toPay"] = toPay;
    o["paid"] = paid;
    o["remaining"] = remaining;
    o["received"] = received;
    o["change"] = change;
    if (qrPath)
        o["qrPath"] = json::jstr(*qrPath);
    return o;
}

DisplayPayment DisplayPayment::fromJson(const boost::json::object &o)
{
    DisplayPayment p;
    p.methodLabel = textOrEmpty(o, "methodLabel");
    p.toPay = intOr0(o, "toPay");
    p.paid = intOr0(o, "paid");
    p.remaining = intOr0(o, "remaining");
    p.received = intOr0(o, "received");
    p.change = intOr0(o, "change");
    p.qrPath = json::optionalString(o, "qrPath");
    return p;
}

boost::json::object CustomerDisplaySnapshot::toJson() const
{
    boost::json::object o;
    o["phase"] = json::jstr(phaseName(phase));
    o["locale"] = json::jstr(locale);
    o["currency"] = json::jstr(currency);
    boost::json::array ls;
    for (const auto &l : lines)
        ls.push_back(l.toJson());
    o["lines"] = std::move(ls);
    o["subtotal"] = subtotal;
    o["promoSavings"] = promoSavings;
    o["discount"] = discount;
    o["prepaid"] = prepaid;
    // A rounding of either sign is part of the totals; only none is left out.
    if (rounding != 0)
        o["rounding"] = rounding;
    o["total"] = total;
    if (payment)
        o["payment"] = payment->toJson();
    o["change"] = change;
    return o;
}

QString CustomerDisplaySnapshot::toText() const
{
    return json::toText(toJson());
}

CustomerDisplaySnapshot CustomerDisplaySnapshot::fromJson(const boost::json::value &v)
{
    const auto &o = json::asObject(v, "snapshot");
    CustomerDisplaySnapshot s;
    s.phase = phaseFrom(o);
    // The same fallback as the record's own default, so a message without a locale equals a fresh
    // snapshot in this member.
    s.locale = json::optionalString(o, "locale").value_or(QStringLiteral("ru"));
    s.currency = textOrEmpty(o, "currency");
    const auto &ls = json::arrayOrEmpty(o, "lines");
    for (size_t i = 0; i < ls.size(); ++i) {
        // A mistyped line fails the whole snapshot instead of being skipped. It is caught here
        // only to pass on the list name and index with the error.
        try {
            s.lines.append(DisplayLine::fromJson(json::objectAt(ls, "lines", i)));
        } catch (const JsonTypeError &e) {
            json::rethrowInList(e, "lines", i);
        }
    }
    s.subtotal = intOr0(o, "subtotal");
    s.promoSavings = intOr0(o, "promoSavings");
    s.discount = intOr0(o, "discount");
    s.prepaid = intOr0(o, "prepaid");
    s.rounding = intOr0(o, "rounding");
    s.total = intOr0(o, "total");
    // A payment that is not an object is no payment.
    if (const auto *p = memberOf(o, "payment"); p && p->is_object())
        s.payment = DisplayPayment::fromJson(p->get_object());
    s.change = intOr0(o, "change");
    return s;
}

CustomerDisplaySnapshot CustomerDisplaySnapshot::fromText(const QString &text)
{
    return fromJson(json::parse(text.toUtf8()));
}

CustomerDisplayLook CustomerDisplayLook::fromJson(const boost::json::value &v)
{
    const auto &o = json::asObject(v, "look");
    CustomerDisplayLook look;
    look.venueName = textOrEmpty(o, "venueName");
    look.logoPath = json::optionalString(o, "logoPath");
    look.promoPaths = json::stringsOrEmpty(o, "promoPaths");
    if (const auto *r = memberOf(o, "logoRaster"); r && r->is_object()) {
        // Mistyped raster members throw inside this block only, so the venue name, logo path and
        // promotion images already read are kept.
        try {
            const auto &ro = r->get_object();
            const auto width = json::optionalInt(ro, "width");
            const auto height = json::optionalInt(ro, "height");
            const auto data = json::optionalString(ro, "data");
            // The limits are checked before the size is computed: they keep the product small (at
            // most 512 * 4096 = 2097152 bytes) and make the casts to int lossless.
            if (width && height && data && *width > 0 && *height > 0 && *width <= 4096
                && *height <= 4096) {
                // With this option a stray character fails the decoding; by default Qt would skip
                // it and shift the picture's bits.
                const auto decoded = QByteArray::fromBase64Encoding(
                    data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                // Rows are padded to whole bytes, so the division must come before the
                // multiplication: width 10 and height 3 give 17 / 8 = 2 bytes a row, 6 in all.
                // Shorter data drops the logo; longer data is accepted.
                const qint64 need = (*width + 7) / 8 * *height;
                if (decoded && decoded.decoded.size() >= need)
                    look.logoImage = LogoRaster{int(*width), int(*height), *decoded};
            }
        } catch (const JsonTypeError &) {
            // a broken logo drops only the logo
        }
    }
    return look;
}

CustomerDisplayLook CustomerDisplayLook::fromText(const QString &text)
{
    return fromJson(json::parse(text.toUtf8()));
}

// A logo chosen in the settings wins over the receipt logo, so at most one of the two keys is
// sent. The raster's bytes go as base64 because JSON text cannot hold raw binary.
boost::json::object buildLookJson(const QString &venueName,
                                  const std::optional<QString> &logoPath,
                                  const std::optional<LogoRaster> &receiptLogo,
                                  const QStringList &promoPaths)
{
    boost::json::object o;
    o["venueName"] = json::jstr(venueName);
    if (logoPath) {
        o["logoPath"] = json::jstr(*logoPath);
    } else if (receiptLogo) {
        o["logoRaster"] = boost::json::object{
            {"width", receiptLogo->width},
            {"height", receiptLogo->height},
            {"data", json::jstr(QString::fromLatin1(receiptLogo->data.toBase64()))}};
    }
    boost::json::array promos;
    for (const auto &p : promoPaths)
        promos.push_back(json::jstr(p));
    o["promoPaths"] = std::move(promos);
    return o;
}

// Builds the detail from a quantity part and a modifier part, joined by a dot only when both
// exist. Two pieces at 500 with one modifier read as 2 × the formatted price · the modifier; a
// single piece without modifiers has no detail at all.
DisplayLine buildDisplayLine(const DisplayOrderLine &line, const DisplayWords &words)
{
    DisplayLine out;
    QString qtyPart;
    if (line.weight) {
        qtyPart = line.weightText + QLatin1Char(' ') + line.unitLabel + QStringLiteral(" × ")
                  + formatMoney(line.unitPrice);
    } else if (line.qty >= 2) {
        qtyPart = QString::number(line.qty) + QStringLiteral(" × ") + formatMoney(line.unitPrice);
    }
    const QString modifierPart = line.modifierLabels.join(QStringLiteral(", "));
    if (!qtyPart.isEmpty() && !modifierPart.isEmpty())
        out.detail = qtyPart + QStringLiteral(" · ") + modifierPart;
    else if (!qtyPart.isEmpty())
        out.detail = qtyPart;
    else if (!modifierPart.isEmpty())
        out.detail = modifierPart;

    // A promotion takes the badge before a manual discount, so a line with both shows only the
    // promotion here. A plain 10 percent discount reads "−10%", with a true minus sign.
    if (line.promotionId) {
        out.badge = (line.promotionKind == QStringLiteral("gift") ? words.gift : words.promo)
                    + QStringLiteral(" · ") + line.promotionName.value_or(QString());
    } else if (line.discountPercent >= 1) {
        out.badge
            = QStringLiteral("\u2212") + QString::number(line.discountPercent) + QLatin1Char('%');
    }
    out.title = line.title;
    // A count is set even when it is 1; a weighed line has none, as its weight is already in the
    // detail.
    if (!line.weight)
        out.qty = line.qty;
    out.weighed = line.weight.has_value();
    out.amount = line.netTotal;
    // The price before reductions, set only when there is a reduction. With 800 at the unit price
    // and 200 of promotion savings it is 1000; with a 10 percent discount on 1000 it stays 1000
    // beside a net amount of 900.
    if (line.discountPercent >= 1 || line.promoSavings >= 1)
        out.fullAmount = line.amountAtUnitPrice + line.promoSavings;
    return out;
}

CustomerDisplaySnapshot buildDisplaySnapshot(const DisplayOrder &order,
                                             const QString &currency,
                                             const QString &language,
                                             const std::optional<DisplayPaymentProgress> &payment,
                                             const QHash<QString, QString> &qrPaths,
                                             bool roundTotals,
                                             const DisplayWords &words)
{
    CustomerDisplaySnapshot s;
    s.locale = language;
    s.currency = currency;
    // An order without lines gives the idle snapshot, with only locale and currency filled in,
    // even when a payment is passed.
    if (order.lines.isEmpty())
        return s;

    // The deposit is worked out against the amount left after discounts, and the rounding against
    // what then remains, so these steps must keep their order.
    const qint64 afterDiscount = subtractMoney(order.subtotal, order.discount);
    const qint64 prepaid = depositFor(order.prepaid, afterDiscount);
    // The totals are the order's own, before a bonus, service charge or tip, which the display
    // does not show; the payment panel below shows what the payment dialog takes.
    const qint64 rounding
        = amountToPay(subtractMoney(afterDiscount, prepaid), 0, 0, roundTotals).rounding;
    if (payment) {
        DisplayPayment p;
        const bool cash = payment->methodKey == QStringLiteral("cash");
        p.change = changeFor(payment->methodKey, payment->entered, payment->remaining);
        // The received amount is shown only when there is change to give; otherwise it stays 0.
        p.received = p.change >= 1 ? payment->entered : 0;
        p.methodLabel = payment->methodLabel;
        p.toPay = payment->due;
        p.paid = payment->paid;
        p.remaining = payment->remaining;
        // Cash gets no QR image even if one is stored under its key.
        if (!cash && qrPaths.contains(payment->methodKey))
            p.qrPath = qrPaths.value(payment->methodKey);
        s.payment = p;
    }
    for (const auto &l : order.lines)
        s.lines.append(buildDisplayLine(l, words));
    s.phase = s.payment ? CustomerDisplayPhase::payment : CustomerDisplayPhase::building;
    s.subtotal = order.fullSubtotal;
    s.promoSavings = order.promoSavings;
    s.discount = order.discount;
    s.prepaid = prepaid;
    s.rounding = rounding;
    // The rounding is subtracted, so a positive one lowers the total: 10050 with no deposit and a
    // rounding of 50 gives 10000, and a rounding of -50 gives 10100.
    MoneySum total;
    total += order.total;
    total -= prepaid;
    total -= rounding;
    s.total = total.value();
    return s;
}

} // namespace tovu
