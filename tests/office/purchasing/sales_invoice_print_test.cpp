// The printed forms of a sales invoice: the receipt-printer slip line by line at both paper
// widths, and the A4 document read back with Qt PDF (its texts in Russian and Arabic, the columns
// with and without a return, the cancelled mark, the seller line, a long invoice's pages).

#include "format.h"
#include "i18n/sales_invoices_l10n.h"
#include "printer.h"
#include "sales_invoice_print.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

using namespace tovu;
using namespace tovu::salesinvoices;
using boost::json::object;

namespace {

QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// toStdString() gives UTF-8, the encoding the JSON parser expects.
object obj(const QString &json)
{
    return boost::json::parse(json.toStdString()).as_object();
}

// Chosen by language code, so the expected English labels can be written out as literals below.
const SalesInvoicesL &en()
{
    return salesInvoicesL(qs("en"));
}

// Pads on the left alone, since slip lines have no trailing spaces, and an odd remainder goes to
// the right: "Invoice No. 7" has 13 characters, so at width 48 it gets (48 - 13) / 2 = 17 spaces.
QString centred(const QString &text, int width)
{
    return QString((width - int(text.size())) / 2, QLatin1Char(' ')) + text;
}

// Applied after centring, because the bold marker takes up characters in the string but no room on
// paper.
QString bold(const QString &text)
{
    return ReceiptPrinter::boldLine(text);
}

// 2.5 x 1499.5 = 3748.75, so both the quantity and the amounts have fractions. The accented letter
// in the name is one character but two bytes in UTF-8, which would shift the centring if widths
// were counted in bytes.
const char *OneLine = R"({"number":7,"date":"2026-03-05","status":"posted",
    "organizationName":"Tovu Café Group","buyer":{"name":"Lunch Ltd","phone":"+998 90 1"},
    "location":{"name":"Chilanzar"},"total":3748.75,"currency":"UZS",
    "lines":[{"name":"Samsa","quantity":2.5,"unitPrice":1499.5,"amount":3748.75}]})";

TEST(SalesInvoicePrintSlip, EveryLineAtTheDefaultWidth)
{
    const object invoice = obj(qs(OneLine));
    // formatMoney() takes hundredths, so 3748.75 is passed as 374875.
    const QString due = formatMoney(374875);
    // At width 48 the columns take 30, 7 and 11 characters. In the total row the currency with its
    // space takes 4, so an amount of 5 characters leaves 39 for the label: 39 + 5 + 4 = 48.
    const QStringList expected{
        bold(centred(qs("Tovu Café Group"), 48)),
        bold(centred(qs("Invoice No. 7"), 48)),
        centred(qs("05.03.2026"), 48),
        QString(),
        qs("Buyer: Lunch Ltd"),
        qs("+998 90 1"),
        QString(48, QLatin1Char('-')),
        qs("Item").leftJustified(30) + qs("Shipped").rightJustified(7)
            + qs("Amount").rightJustified(11),
        QString(48, QLatin1Char('-')),
        qs("Samsa").leftJustified(30) + qs("2,5").rightJustified(7) + due.rightJustified(11),
        qs("  2,5 x ") + formatMoney(149950),
        QString(48, QLatin1Char('-')),
        bold(qs("Amount due:").leftJustified(48 - int(due.size()) - 4) + due + qs(" UZS")),
        QString(),
        qs("Shipped by: ________"),
        QString(),
        qs("Received by: ________"),
    };
    // The whole list is compared, so an extra, missing or moved line fails, blank ones included.
    EXPECT_EQ(buildSalesInvoiceSlip(invoice, en(), 48), expected);
    // 1 499.5 is rounded to whole units.
    EXPECT_EQ(formatMoney(149950), formatMoney(150000));
}

TEST(SalesInvoicePrintSlip, NarrowPaperReturnsCancelledAndNoCurrency)
{
    // At width 32 the columns take 14, 7 and 11 characters. "Long bakery" fits in 14 and "Long
    // bakery product" doesn't, so the name breaks there and the rest goes on a line of its own.
    // One piece returned at 100 prints as "-100", ending at the right edge. An organisation name
    // of two spaces counts as none and must leave no line of spaces behind.
    const struct
    {
        const char *name;
        const char *json;
        int width;
        QStringList contains; // in this order, each a whole line
        QStringList absent;
    } cases[] = {
        {"a long name continues under its column; a return is a pair with a minus",
         R"({"number":8,"date":"2026-03-06","status":"posted","buyer":{"name":"B"},"total":900,
             "lines":[{"name":"Long bakery product name","quantity":10,"unitPrice":100,
                       "returnedQuantity":1,"amount":1000}]})",
         32,
         {qs("Long bakery").leftJustified(14) + qs("10").rightJustified(7)
              + formatMoney(100000).rightJustified(11),
          qs("product name"),
          qs("  10 x 100"),
          qs("  Returned: 1").leftJustified(32 - 4) + qs("-100")},
         {qs("Cancelled")}},
        {"cancelled: the mark under the day; no organisation, no phone, no currency",
         R"({"number":9,"date":"2026-03-07","status":"cancelled","organizationName":"  ",
             "buyer":{"name":"B"},"total":50,
             "lines":[{"name":"Tea","quantity":1,"unitPrice":50,"amount":50}]})",
         32,
         {bold(centred(qs("Invoice No. 9"), 32)),
          centred(qs("07.03.2026"), 32),
          bold(centred(qs("Cancelled"), 32)),
          QString(),
          qs("Buyer: B"),
          QString(32, QLatin1Char('-')),
          bold(qs("Amount due:").leftJustified(32 - 2) + qs("50"))},
         {qs("  ")}},
        {"an unknown status prints no mark; nothing back prints no returned row",
         R"({"number":10,"date":"2026-03-07","status":"draft","buyer":{"name":"B"},"total":1,
             "lines":[{"name":"Tea","quantity":1,"unitPrice":1,"returnedQuantity":0}]})",
         48,
         {qs("  1 x 1")},
         {bold(centred(qs("Cancelled"), 48))}},
    };
    for (const auto &c : cases) {
        const QStringList lines = buildSalesInvoiceSlip(obj(qs(c.json)), en(), c.width);
        // Each search starts after the line found before it, which is what checks the order. A
        // line that isn't found leaves the position alone, so the ones after it are still looked
        // for.
        qsizetype at = 0;
        for (const QString &want : c.contains) {
            const qsizetype found = lines.indexOf(want, at);
            EXPECT_GE(found, 0) << c.name << ": " << want.toStdString() << "\n"
                                << lines.join(QLatin1Char('\n')).toStdString();
            at = found < 0 ? at : found + 1;
        }
        for (const QString &line : lines) {
            // A bold line carries a marker of three characters that the paper doesn't show, so
            // they are taken off before the width is compared.
            EXPECT_LE(line.size() - (line.startsWith(ReceiptPrinter::boldLine(QString())) ? 3 : 0),
                      c.width)
                << c.name << ": " << line.toStdString();
            // Padding belongs between columns, so a name's continuation or a short line must end
            // with its text.
            EXPECT_FALSE(line.endsWith(QLatin1Char(' '))) << c.name << ": " << line.toStdString();
            // Compared as whole lines: the text may still occur inside a longer one.
            for (const QString &no : c.absent)
                EXPECT_NE(line, no) << c.name;
        }
    }
}

// ---- the A4 document ----------------------------------------------------------------------------

// A document read back from its bytes; the buffer lives as long as the document.
struct Read
{
    // The order of these three members matters. The buffer points at bytes and the document reads
    // from the buffer, and members are destroyed in reverse, so the document goes first and the
    // bytes last.
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument doc;
    explicit Read(QByteArray b)
        : bytes(std::move(b))
        , buffer(&bytes)
    {
        // The buffer has to be open before the document loads from it. A failed load throws
        // nothing and shows in doc.status(), which the tests assert before they read pages.
        buffer.open(QIODevice::ReadOnly);
        doc.load(&buffer);
    }
    // A page's text without white space: how the reader splits runs varies.
    QString flat(int page)
    {
        static const QRegularExpression space(QStringLiteral("\\s"));
        return doc.getAllText(page).text().remove(space);
    }
    // Taken by value because white space is stripped from it as from the page. Words side by side
    // on the page therefore match as one run, which the header and row checks rely on.
    bool has(int page, QString text)
    {
        static const QRegularExpression space(QStringLiteral("\\s"));
        return flat(page).contains(text.remove(space));
    }
    // Joins the pages in order with nothing between them, so matches can be counted over the whole
    // document.
    QString all()
    {
        QString out;
        for (int i = 0; i < doc.pageCount(); ++i)
            out += flat(i);
        return out;
    }
};

// Saves the PDF so that it can be looked at after the run. If the file can't be opened the test is
// marked failed, but the ASSERT returns from here alone and the caller goes on with its checks.
void keep(const QByteArray &bytes, const char *name)
{
    QDir().mkpath(test::artifactsDir());
    QFile file(test::artifactsDir() + QLatin1Char('/') + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds an invoice whose sums agree: each line is 2.5 x 1000 = 2500, and a return is one piece,
// 1000, on the first line. Two lines with a return give 5000 shipped, 1000 returned and 4000 due.
// Texts are put in without JSON escaping, so they must not hold quotes or backslashes.
QString invoiceJson(
    const char *status, const char *organization, int lines, bool withReturn, const char *note = "")
{
    QStringList items;
    for (int i = 0; i < lines; ++i)
        items << QStringLiteral(R"({"name":"Самса %1","quantity":2.5,"unitPrice":1000,)"
                                R"("amount":2500,"unit":"шт","returnedQuantity":%2})")
                     .arg(i + 1)
                     .arg(withReturn && i == 0 ? 1 : 0);
    // Each arg() call fills the lowest numbered marker left, so the calls have to follow the
    // numbers. A call with two texts fills both in one pass, so a percent sign inside the first
    // isn't taken for a marker.
    return QStringLiteral(R"({"number":12,"date":"2026-03-05","status":"%1",)"
                          R"("organizationName":"%2","location":{"name":"Чиланзар"},)"
                          R"("buyer":{"name":"ООО Бизнес Ланч","address":"ул. Навои, 5"},)"
                          R"("shipped":%3,"returned":%4,"total":%5,"currency":"сум",)"
                          R"("note":"%6","lines":[%7]})")
        .arg(qs(status), qs(organization))
        .arg(lines * 2500)
        .arg(withReturn ? 1000 : 0)
        .arg(lines * 2500 - (withReturn ? 1000 : 0))
        .arg(qs(note), items.join(QLatin1Char(',')));
}

TEST(SalesInvoicePrintPdf, ARussianInvoiceHoldsItsTexts)
{
    const SalesInvoicesL &ru = salesInvoicesL(qs("ru"));
    Read pdf(buildSalesInvoicePdf(obj(invoiceJson("posted", "Tovu", 2, true, "Спасибо")), ru));
    keep(pdf.bytes, "sales_invoice_ru.pdf");
    ASSERT_EQ(pdf.doc.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(pdf.doc.pageCount(), 1);
    const QSizeF size = pdf.doc.pagePointSize(0);
    // A4 in points, within one point for rounding.
    EXPECT_NEAR(size.width(), 595, 1);
    EXPECT_NEAR(size.height(), 842, 1);
    // The captions above the two parties are printed in capitals, hence toUpper(). Unlike the
    // slip, the page writes the returned sum with a true minus sign (U+2212) and the quantity with
    // a point, so expected texts can't be shared between the two forms.
    for (const QString &text :
         QStringList{fmt(ru.invoiceNumber, {{qs("n"), qs("12")}}) + qs(" · 05.03.2026"),
                     ru.supplier.toUpper(),
                     ru.buyer.toUpper(),
                     qs("Tovu, Чиланзар"),
                     qs("ООО Бизнес Ланч"),
                     qs("ул. Навои, 5"),
                     qs("Самса 1"),
                     qs("Самса 2"),
                     qs("№"),
                     ru.returnedColumn,
                     qs("2.5 шт"),
                     qs("\u2212") + formatMoney(100000) + qs(" сум"),
                     ru.amountDue,
                     qs("Спасибо"),
                     ru.shippedBy,
                     ru.receivedBy})
        EXPECT_TRUE(pdf.has(0, text)) << text.toStdString() << " in " << pdf.flat(0).toStdString();
    // The invoice is posted, so the mark must be missing even though the other labels are there.
    EXPECT_FALSE(pdf.has(0, ru.cancelled));
}

TEST(SalesInvoicePrintPdf, ArabicAndVietnameseInvoicesHoldTheirLabels)
{
    // Letters the report face lacks are drawn by the fallback face, never left blank.
    for (const char *code : {"ar", "vi"}) {
        const SalesInvoicesL &t = salesInvoicesL(qs(code));
        Read pdf(buildSalesInvoicePdf(obj(invoiceJson("cancelled", "", 1, false)), t));
        // Compared through string_view, because two char pointers would be compared by address and
        // not by text.
        keep(pdf.bytes,
             code == std::string_view("ar") ? "sales_invoice_ar.pdf" : "sales_invoice_vi.pdf");
        ASSERT_EQ(pdf.doc.status(), QPdfDocument::Status::Ready) << code;
        // The reader gives right-to-left words in their visual order and moves the marks over
        // letters: each word is looked for alone, without Arabic marks.
        const auto bare = [](QString s) {
            // The removed range covers the Arabic vowel marks, and the Arabic-Indic digits lie in
            // it too. Both the page and the label pass through here, so they stay comparable. Form
            // C then joins Vietnamese letters and accents that the reader may give apart.
            s.removeIf([](QChar c) { return c.unicode() >= 0x064B && c.unicode() <= 0x0670; });
            return s.normalized(QString::NormalizationForm_C);
        };
        const QString shown = bare(pdf.flat(0));
        // Cancelled and without a return, so the labels looked for include the mark but not the
        // returned column.
        for (const QString &label :
             QStringList{t.item, t.price, t.amountDue, t.cancelled, t.buyer, t.receivedBy})
            for (const QString &word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                EXPECT_TRUE(
                    shown.contains(bare(word), Qt::CaseInsensitive)) // captions are capitals
                    << code << ": " << word.toStdString() << " in " << shown.toStdString();
    }
}

TEST(SalesInvoicePrintPdf, ColumnsMarkAndSellerFollowTheInvoice)
{
    const SalesInvoicesL &t = en();
    // The returned column and the shipped total appear together, and just when something came
    // back; the mark depends on the status alone. The seller is "organisation, location",
    // shortened to the location when there is no organisation or both names are equal.
    const struct
    {
        const char *name;
        const char *status;
        const char *organization;
        bool withReturn;
        bool returnedColumn;
        bool cancelled;
        const char *seller;
    } cases[] = {
        {"no return: five columns, no returned totals",
         "posted",
         "Tovu",
         false,
         false,
         false,
         "Tovu, Чиланзар"},
        {"a return: six columns and the returned totals",
         "posted",
         "",
         true,
         true,
         false,
         "Чиланзар"},
        {"cancelled: the mark; the organisation equal to the location",
         "cancelled",
         "Чиланзар",
         false,
         false,
         true,
         "Чиланзар"},
        {"an unknown status: no mark", "draft", "", false, false, false, "Чиланзар"},
    };
    for (const auto &c : cases) {
        Read pdf(
            buildSalesInvoicePdf(obj(invoiceJson(c.status, c.organization, 1, c.withReturn)), t));
        ASSERT_EQ(pdf.doc.status(), QPdfDocument::Status::Ready) << c.name;
        // The header row's words in order: №, Item, Shipped, [Returned], Price, Amount.
        const QString head = qs("№") + t.item + t.shippedColumn
                             + (c.returnedColumn ? t.returnedColumn : QString()) + t.price
                             + t.amount;
        EXPECT_TRUE(pdf.has(0, head)) << c.name << " in " << pdf.flat(0).toStdString();
        // One line of 2500 is shipped, passed as 250000 hundredths. Without a return this total
        // would repeat the amount due, and it must be missing.
        EXPECT_EQ(pdf.has(0, t.shippedTotal + formatMoney(250000)), c.returnedColumn) << c.name;
        EXPECT_EQ(pdf.has(0, qs("Cancelled")), c.cancelled) << c.name;
        // Enclosed by the two captions, so the seller has to match in full: a repeated name or a
        // stray comma would stand between them.
        EXPECT_TRUE(pdf.has(0, qs("SUPPLIER") + qs(c.seller) + qs("BUYER"))) << c.name;
        // True for an empty organisation: its first character is the terminator. The location must
        // then have no comma in front.
        if (!*c.organization) {
            EXPECT_FALSE(pdf.has(0, qs(", Чиланзар"))) << c.name;
        }
    }
}

TEST(SalesInvoicePrintPdf, ALongInvoiceBreaksBetweenRows)
{
    const SalesInvoicesL &t = en();
    Read pdf(buildSalesInvoicePdf(obj(invoiceJson("posted", "", 120, false)), t));
    keep(pdf.bytes, "sales_invoice_long.pdf");
    ASSERT_EQ(pdf.doc.status(), QPdfDocument::Status::Ready);
    const int pages = pdf.doc.pageCount();
    // 120 rows must not fit on one page, or the checks on first and last page below would look at
    // the same page.
    ASSERT_GE(pages, 2);
    for (int i = 0; i < pages; ++i) {
        const QSizeF size = pdf.doc.pagePointSize(i);
        EXPECT_NEAR(size.width(), 595, 1) << i;
        EXPECT_NEAR(size.height(), 842, 1) << i;
    }
    // The totals and signatures follow the table on its last page, never the first.
    EXPECT_FALSE(pdf.has(0, t.amountDue));
    EXPECT_FALSE(pdf.has(0, t.receivedBy));
    EXPECT_TRUE(pdf.has(pages - 1, t.amountDue));
    EXPECT_TRUE(pdf.has(pages - 1, t.shippedBy));
    EXPECT_TRUE(pdf.has(pages - 1, t.receivedBy));
    // Every row is printed whole exactly once: its number, name and amount stay together.
    const QString all = pdf.all();
    for (int i = 1; i <= 120; ++i) {
        // The number stands on both sides of the name, which keeps rows apart once the spaces are
        // gone. Row 1 gives "1Самса12.5шт", and row 11 gives "11Самса112.5шт", which doesn't
        // contain it, so a count of exactly 1 rules out both a lost row and one printed again on
        // the next page.
        const QString row = QString::number(i) + qs("Самса") + QString::number(i) + qs("2.5шт");
        EXPECT_EQ(all.count(row), 1) << i;
    }
}

} // namespace
