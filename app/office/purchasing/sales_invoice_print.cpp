/*
 * Turns a sales invoice record into two printed forms: an A4 PDF sent to the platform's printing,
 * and text lines for the receipt printer. Both read the JSON record directly and treat an absent
 * number as 0, so an incomplete invoice still prints. The PDF is made in two passes: first the
 * whole document is measured into a list of pieces, then the pieces are painted in order and
 * broken over pages. The slip path loads the printer settings before anything is laid out, because
 * the paper width shapes the lines. The build functions return their result without printing it;
 * the two coroutines at the ends of the paths do the sending.
 */
#include "sales_invoice_print.h"

#include "api_json.h"
#include "format.h"
#include "i18n.h"
#include "i18n/sales_invoices_l10n.h"
#include "platform_plugins.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_slip.h"
#include "purchase_orders_screen.h"
#include "report_export.h"
#include "sales_invoices_screen.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <functional>
#include <stdexcept>
#include <vector>

namespace tovu::salesinvoices {

namespace {

// Lengths here are in points, which holds because the PDF writer is set to 72 units per inch.
constexpr double Margin = 40;
constexpr double NumberColumn = 24;
constexpr double GridPen = 0.6;
const QColor Ink(0, 0, 0);
const QColor Caption(97, 97, 97);
const QColor CancelledInk(198, 40, 40);
const QColor HeadFill(242, 242, 242);

// Falls back to one shared empty object when the key is absent or holds something else, so a
// caller can read fields of a missing buyer or location and get empty texts. The result refers
// into o and must not outlive it.
const boost::json::object &member(const boost::json::object &o, std::string_view key)
{
    static const boost::json::object none;
    const auto *v = o.if_contains(key);
    return v && v->is_object() ? v->get_object() : none;
}

// Entries that are not objects are dropped before anything is numbered, so the printed row numbers
// run without gaps.
QList<boost::json::object> invoiceLines(const boost::json::object &invoice)
{
    QList<boost::json::object> out;
    for (const auto &v : json::arrayOrEmpty(invoice, "lines"))
        if (v.is_object())
            out << v.get_object();
    return out;
}

double returnedOf(const boost::json::object &line)
{
    return number(line, "returnedQuantity").value_or(0);
}

QString text(const boost::json::object &o, std::string_view key)
{
    return purchasing::recordText(o, key);
}

QString titleOf(const boost::json::object &invoice, const SalesInvoicesL &t)
{
    return fmt(t.invoiceNumber, {{QStringLiteral("n"), numberText(invoice)}});
}

// ---- the document's drawing ----

using Style = ReportTextStyle;
using Pen = ReportTypesetter;

// One piece of the flowing section: never split between pages.
struct Piece
{
    // Distance kept from the piece before it. It is dropped when the piece moves to a new page, so
    // such a page starts flush at the top.
    double above = 0;
    double height = 0;
    // Runs after the whole document has been measured, when the block that made the piece has
    // ended. It must therefore hold copies of what it draws, not references to that block's
    // locals.
    std::function<void(QPainter &, double top)> draw;
};

// One table column: its heading, its share of the width, and how a cell's text is read from a
// line. Heading row and body rows are built from the same list, so a column added in tableColumns
// appears in both.
struct Column
{
    QString head;
    double weight = 0; // 0: the fixed number column
    bool right = true;
    std::function<QString(int index, const boost::json::object &line)> cell;
};

// The order matters to tableRow, which expects the item name at index 1. The returned column sits
// between shipped and price and exists only when asked for; the other columns then shrink to make
// room.
QList<Column> tableColumns(const boost::json::object &invoice,
                           const SalesInvoicesL &t,
                           bool returned)
{
    QList<Column> out;
    out << Column{QStringLiteral("№"), 0, true, [](int i, const boost::json::object &) -> QString {
                      return QString::number(i + 1);
                  }};
    out << Column{t.item, 5, false, [](int, const boost::json::object &line) -> QString {
                      return text(line, "name");
                  }};
    out << Column{t.shippedColumn, 2, true, [](int, const boost::json::object &line) -> QString {
                      return formatQty(number(line, "quantity").value_or(0)) + QLatin1Char(' ')
                             + text(line, "unit");
                  }};
    if (returned)
        out << Column{
            t.returnedColumn, 2, true, [](int, const boost::json::object &line) -> QString {
                // A line with nothing returned gets an empty cell instead of a zero, so the
                // returned lines stand out.
                const double r = returnedOf(line);
                return r > 0 ? formatQty(r) : QString();
            }};
    out << Column{t.price, 2.4, true, [invoice](int, const boost::json::object &line) -> QString {
                      return documentMoney(number(line, "unitPrice").value_or(0), invoice);
                  }};
    out << Column{t.amount, 2.6, true, [invoice](int, const boost::json::object &line) -> QString {
                      return documentMoney(number(line, "amount").value_or(0), invoice);
                  }};
    return out;
}

// The number column takes its fixed 24 pt and the rest is shared by weight. On A4 with 40 pt
// margins the width is about 515, leaving 491: without the returned column the weights add up to
// 12 and the item gets 491 * 5 / 12, about 205 pt; with it they add up to 14 and the item gets
// about 175 pt.
QList<double> columnWidths(const QList<Column> &columns, double width)
{
    double weights = 0;
    for (const Column &c : columns)
        weights += c.weight;
    QList<double> out;
    for (const Column &c : columns)
        out << (c.weight == 0 ? NumberColumn : (width - NumberColumn) * c.weight / weights);
    return out;
}

// A table row of cells with 5 pt padding at the sides and 4 pt above and below, grid around.
Piece tableRow(const Pen &pen,
               const QStringList &cells,
               const QList<Column> &columns,
               const QList<double> &widths,
               bool head)
{
    // The heading row differs from a body row only in its bold face, its fill and its alignment.
    const Style style{head, 10, Ink};
    // The tallest cell sets the height of the row. Text is measured in the column width less 10,
    // the side padding, and 8 is added for top and bottom: a name wrapped to 26 pt makes a 34 pt
    // row. These numbers must match the insets used when the text is drawn below.
    double height = 0;
    for (int i = 0; i < cells.size(); ++i)
        height = std::max(height, pen.height(cells.at(i), style, widths.at(i) - 10) + 8);
    QList<bool> right;
    // In the heading row only index 1, the item name, is aligned left.
    for (int i = 0; i < columns.size(); ++i)
        right << (head ? i != 1 : columns.at(i).right);
    return Piece{
        0, height, [pen, cells, widths, right, head, height, style](QPainter &p, double top) {
            double x = 0;
            p.setPen(QPen(Ink, GridPen));
            for (int i = 0; i < cells.size(); ++i) {
                // Each cell is painted as fill, then border, then text; a later fill would cover
                // the other two.
                const QRectF box(x, top, widths.at(i), height);
                if (head)
                    p.fillRect(box, HeadFill);
                p.setPen(QPen(Ink, GridPen));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
                pen.draw(p,
                         box.adjusted(5, 4, -5, -4),
                         cells.at(i),
                         style,
                         right.at(i) ? Qt::AlignRight : Qt::AlignLeft);
                x += widths.at(i);
            }
        }};
}

} // namespace

// With no currency on the invoice the joined text would end in a blank, which the trim removes.
QString documentMoney(double wholeUnits, const boost::json::object &invoice)
{
    return QString(money(wholeUnits) + QLatin1Char(' ') + text(invoice, "currency")).trimmed();
}

// The organization is left out when it is empty or has the same name as the location, so the name
// is not printed twice: "Alfa" at "Depot 1" gives "Alfa, Depot 1", while "Alfa" at "Alfa" gives
// "Alfa".
QString sellerLine(const boost::json::object &invoice)
{
    const QString location = text(member(invoice, "location"), "name");
    const QString organization = text(invoice, "organizationName");
    if (organization.isEmpty() || organization == location)
        return location;
    return organization + QStringLiteral(", ") + location;
}

// Decides for the whole A4 document whether it shows the returned column and the two extra totals.
// It looks at the lines, not at the invoice's own returned amount.
bool anyLineReturned(const boost::json::object &invoice)
{
    for (const boost::json::object &line : invoiceLines(invoice))
        if (returnedOf(line) > 0)
            return true;
    return false;
}

// Throws std::runtime_error when the page format, the painter, a new page or the finishing of the
// document fails, so a partial PDF is never returned.
QByteArray buildSalesInvoicePdf(const boost::json::object &invoice, const SalesInvoicesL &t)
{
    reportFont(false, 10); // the assets' faces first: a missing one fails before any drawing
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // One unit becomes one point, so font heights, margins and column widths can be used as they
    // stand.
    writer.setResolution(72);
    writer.setTitle(printedText(t.invoice));
    writer.setCreator(QStringLiteral("Tovu POS"));
    QPageLayout layout(QPageSize(QPageSize::A4),
                       QPageLayout::Portrait,
                       QMarginsF(Margin, Margin, Margin, Margin),
                       QPageLayout::Point);
    layout.setMinimumMargins(QMarginsF());
    if (!writer.setPageLayout(layout))
        throw std::runtime_error("invoice page format refused");
    const Pen pen(&writer);
    // The area inside the margins, about 515 by 762 pt. Only its size is used: the painter's
    // origin already lies at the corner inside the margins, so drawing starts at 0, 0.
    const QRectF page = layout.paintRect(QPageLayout::Point);
    const double width = page.width();
    const bool returned = anyLineReturned(invoice);

    std::vector<Piece> pieces;
    // Adds a full-width text whose height is measured now. The rectangle it is drawn in is higher
    // than the page, so the measured height alone decides where the next piece starts.
    const auto textPiece = [&](double above, const QString &s, const Style &style) {
        pieces.push_back(
            {above, pen.height(s, style, width), [pen, s, style, width](QPainter &p, double top) {
                 pen.draw(p, QRectF(0, top, width, 1e4), s, style);
             }});
    };
    // This gap is a height, not a distance above, so it is kept after a page break: a 14 pt gap
    // reached at 755 of 762 opens a new page and moves the next piece down to 14.
    const auto space = [&](double points) {
        pieces.push_back({0, points, [](QPainter &, double) {
                          }});
    };

    textPiece(0,
              titleOf(invoice, t) + QStringLiteral(" \u00B7 ") + day(text(invoice, "date")),
              Style{true, 18, Ink});
    if (isCancelled(invoice))
        textPiece(4, t.cancelled, Style{true, 10, CancelledInk});
    space(14);

    // The parties: the seller at the left, the buyer at the right.
    {
        const boost::json::object &buyer = member(invoice, "buyer");
        const QStringList left{sellerLine(invoice)};
        QStringList right{text(buyer, "name")};
        // An absent address or phone takes no line, so the buyer's block closes up.
        for (const char *key : {"address", "phone"})
            if (const QString s = text(buyer, key); !s.isEmpty())
                right << s;
        // Two equal columns with 20 pt between them: 247.5 pt each on a width of 515, the buyer
        // starting at 267.5.
        const double half = (width - 20) / 2;
        const Style caption{true, 8, Caption};
        const Style body{false, 10, Ink};
        // Adds up the same steps the drawing below takes, caption, 2 pt, then each line. Change
        // both together, or the block will overlap what follows.
        const auto columnHeight = [&](const QString &head, const QStringList &lines) {
            double h = pen.height(head, caption, half) + 2;
            for (const QString &l : lines)
                h += pen.height(l, body, half);
            return h;
        };
        const QString supplier = t.supplier.toUpper();
        const QString buyerHead = t.buyer.toUpper();
        const double height
            = std::max(columnHeight(supplier, left), columnHeight(buyerHead, right));
        // Both parties form one piece as high as the taller column, so they stay side by side on
        // one page. The outer lambda copies its values because it runs later; the inner one may
        // use references since it is called at once.
        pieces.push_back({0, height, [=](QPainter &p, double top) {
                              const auto column
                                  = [&](double x, const QString &head, const QStringList &lines) {
                                        double y = top;
                                        pen.draw(p, QRectF(x, y, half, 1e4), head, caption);
                                        y += pen.height(head, caption, half) + 2;
                                        for (const QString &l : lines) {
                                            pen.draw(p, QRectF(x, y, half, 1e4), l, body);
                                            y += pen.height(l, body, half);
                                        }
                                    };
                              column(0, supplier, left);
                              column(half + 20, buyerHead, right);
                          }});
    }
    space(14);

    const QList<Column> columns = tableColumns(invoice, t, returned);
    const QList<double> widths = columnWidths(columns, width);
    QStringList heads;
    for (const Column &c : columns)
        heads << c.head;
    // The heading row is an ordinary piece added once, so it is not repeated on later pages.
    pieces.push_back(tableRow(pen, heads, columns, widths, true));
    const QList<boost::json::object> lines = invoiceLines(invoice);
    for (int i = 0; i < lines.size(); ++i) {
        QStringList cells;
        for (const Column &c : columns)
            cells << c.cell(i, lines.at(i));
        pieces.push_back(tableRow(pen, cells, columns, widths, false));
    }
    space(10);

    // The totals, 220 pt wide at the right margin.
    {
        constexpr double Block = 220;
        const double left = width - Block;
        const Style plain{false, 10, Ink};
        const Style strong{true, 12, Ink};
        // Label and value get 110 pt each and may wrap; the higher of the two sets the row's
        // height.
        const auto totalRow = [&](const QString &label, const QString &value, const Style &style) {
            const double h = std::max(pen.height(label, style, Block / 2),
                                      pen.height(value, style, Block / 2));
            pieces.push_back({0, h, [=](QPainter &p, double top) {
                                  pen.draw(p, QRectF(left, top, Block / 2, h), label, style);
                                  pen.draw(p,
                                           QRectF(left + Block / 2, top, Block / 2, h),
                                           value,
                                           style,
                                           Qt::AlignRight);
                              }});
        };
        if (returned) {
            totalRow(t.shippedTotal,
                     documentMoney(number(invoice, "shipped").value_or(0), invoice),
                     plain);
            // The minus sign is put in front of the formatted amount here; the amount itself is
            // printed as the record gives it.
            totalRow(t.returnedTotal,
                     QStringLiteral("\u2212")
                         + documentMoney(number(invoice, "returned").value_or(0), invoice),
                     plain);
        }
        // The dividing line runs through the middle of its 16 pt, leaving 8 above and 8 below.
        pieces.push_back({0, 16, [left](QPainter &p, double top) {
                              p.setPen(QPen(Ink, GridPen));
                              p.drawLine(QPointF(left, top + 8), QPointF(left + Block, top + 8));
                          }});
        // The amount due is the record's total and is not worked out from the rows above it.
        totalRow(t.amountDue, documentMoney(number(invoice, "total").value_or(0), invoice), strong);
    }
    if (const QString note = text(invoice, "note"); !note.isEmpty())
        textPiece(12, note, Style{false, 10, Ink});
    // Leaves room to sign above the two lines that follow.
    space(44);
    {
        const double box = (width - 40) / 2;
        const Style caption{false, 9, Ink};
        // The 4 pt are the distance from the signature line, drawn at the piece's top, to its
        // caption.
        const double h = 4
                         + std::max(pen.height(t.shippedBy, caption, box),
                                    pen.height(t.receivedBy, caption, box));
        // Copied out so that the lambda's value capture takes two strings and not the whole set of
        // translations.
        const QString shipped = t.shippedBy;
        const QString received = t.receivedBy;
        pieces.push_back({0, h, [=](QPainter &p, double top) {
                              p.setPen(QPen(Ink, GridPen));
                              p.drawLine(QPointF(0, top), QPointF(box, top));
                              p.drawLine(QPointF(box + 40, top), QPointF(width, top));
                              pen.draw(p, QRectF(0, top + 4, box, h), shipped, caption);
                              pen.draw(p, QRectF(box + 40, top + 4, box, h), received, caption);
                          }});
    }

    // Declared after the writer and the buffer, so when an exception is thrown the painter is
    // destroyed before the device it paints on.
    QPainter p;
    if (!p.begin(&writer))
        throw std::runtime_error("invoice document could not be started");
    p.setRenderHint(QPainter::Antialiasing);
    // Position on the current page. A piece reached at 740 with 12 above and a height of 24 would
    // end at 776, past 762, so it starts the next page at 0 without its 12. At position 0 no break
    // is made, which keeps an oversized piece from leaving an empty page before it.
    double y = 0;
    for (const Piece &piece : pieces) {
        // A piece that does not fit goes to the next page whole (a table row is never split).
        if (y > 0 && y + piece.above + piece.height > page.height()) {
            if (!writer.newPage())
                throw std::runtime_error("invoice page could not be added");
            y = 0;
        } else {
            y += piece.above;
        }
        piece.draw(p, y);
        y += piece.height;
    }
    // Ending the painter writes the closing part of the PDF through the buffer into bytes, so it
    // has to happen before they are returned.
    if (!p.end())
        throw std::runtime_error("invoice document could not be finished");
    return bytes;
}

// The invoice is taken by value so the coroutine keeps its own copy while it is suspended. The PDF
// is built before printing is looked up, so a layout failure is reported first.
QCoro::Task<void> printSalesInvoice(boost::json::object invoice, const SalesInvoicesL &t)
{
    const QByteArray pdf = buildSalesInvoicePdf(invoice, t);
    // Both the platform's plugins and their printing part may be absent; either case ends in the
    // exception below.
    Printing *printing
        = PlatformPlugins::current() ? PlatformPlugins::current()->printing() : nullptr;
    if (!printing)
        throw std::runtime_error("printing is not available");
    const QString job = t.invoice + QLatin1Char(' ') + numberText(invoice);
    co_await printing->printPdf(pdf, job);
}

// Builds the text only, for the given width, so the result can be checked without a printer.
QStringList buildSalesInvoiceSlip(const boost::json::object &invoice,
                                  const SalesInvoicesL &t,
                                  int width)
{
    Slip slip(width, QStringLiteral("ru"));
    if (const QString organization = text(invoice, "organizationName").trimmed();
        !organization.isEmpty())
        slip.text(organization, true, true);
    slip.title(titleOf(invoice, t));
    slip.text(day(text(invoice, "date")), false, true);
    if (isCancelled(invoice))
        slip.text(t.cancelled, true, true);
    slip.gap();
    const boost::json::object &buyer = member(invoice, "buyer");
    slip.text(t.buyer + QStringLiteral(": ") + text(buyer, "name"));
    if (const QString phone = text(buyer, "phone"); !phone.isEmpty())
        slip.text(phone);
    slip.itemsHead(t.item, t.shippedColumn, t.amount);
    for (const boost::json::object &line : invoiceLines(invoice)) {
        const double quantity = number(line, "quantity").value_or(0);
        const double price = number(line, "unitPrice").value_or(0);
        const QString qty = ReceiptPrinter::qty(quantity);
        // Quantity 3 at a price of 500 prints 1500 here, with "3 x 500" on the row below; if 1
        // came back, a third row shows 500 with a minus.
        slip.item(text(line, "name"), qty, money(quantity * price));
        slip.pair(QStringLiteral("  ") + qty + QStringLiteral(" x ") + money(price), QString());
        if (const double r = returnedOf(line); r > 0)
            slip.pair(QStringLiteral("  ") + t.returnedColumn + QStringLiteral(": ")
                          + ReceiptPrinter::qty(r),
                      QStringLiteral("-") + money(r * price));
    }
    slip.rule();
    // Taken from the record's total, not summed from the rows above.
    slip.pair(t.amountDue + QLatin1Char(':'),
              documentMoney(number(invoice, "total").value_or(0), invoice),
              true);
    slip.gap();
    slip.text(t.shippedBy + QStringLiteral(": ________"));
    slip.gap();
    slip.text(t.receivedBy + QStringLiteral(": ________"));
    return slip.lines;
}

// The same settings give the width for the layout and the printer to send to, so the lines fit the
// paper they go to. The translations are read after the first wait, so the object passed as t must
// live at least that long.
QCoro::Task<void> printSalesInvoiceSlip(boost::json::object invoice, const SalesInvoicesL &t)
{
    const PrinterSettings settings = co_await PrinterSettings::load();
    const QStringList lines = buildSalesInvoiceSlip(invoice, t, int(settings.width));
    co_await ReceiptPrinter::printLines(settings, lines);
}

} // namespace tovu::salesinvoices
