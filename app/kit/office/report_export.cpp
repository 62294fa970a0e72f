/*
 * Turns a list of report blocks into a paginated PDF, and hands files to the platform's print and
 * save dialogs. Building runs in three passes over one page width: each block becomes measured
 * items carrying a draw closure, the items are assigned to pages, and the pages are then painted
 * with header, footer and items. Measuring and painting go through the same typesetter on the same
 * PDF writer, so the reserved heights match what is drawn. The fonts are process-wide state filled
 * on first use without a lock, so they must be loaded before a worker thread builds a document.
 */
#include "report_export.h"

#include "i18n.h"
#include "i18n/file_export_l10n.h"
#include "platform_plugins.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

#include <functional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcReportExport, "tovu.report_export")

namespace tovu {

namespace {

// The leading FF is the alpha byte: QColor::fromRgba reads it, so a colour written without it
// would be fully transparent.
constexpr QRgb DarkInk = 0xFF1C1C1E;
constexpr QRgb GreyInk = 0xFF6E6E73;
constexpr QRgb StatFill = 0xFFF2F2F5;
constexpr QRgb RuleInk = 0xFFDDDDE1;
constexpr double PageMargin = 36;

// Holds the family names the font database reports after loading, since QFont is looked up by
// family and not by file.
struct ReportFonts
{
    QString regular;
    QString bold;
};

// Counts attempts, not successes: it is raised before the files are read, so a load that throws is
// counted too.
int g_fontLoads = 0;

// Registers the font from memory and returns its first family. An unreadable file, a refused font
// (negative id) or a font without families throws, so a report is not silently set in some other
// face.
QString loadFont(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("report font missing: " + path.toStdString());
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families
        = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::runtime_error("report font unreadable: " + path.toStdString());
    return families.first();
}

// Read once per run; a failed load is tried again at the next print.
const ReportFonts &reportFonts()
{
    static std::optional<ReportFonts> fonts;
    if (!fonts) {
        ++g_fontLoads;
        ReportFonts loaded;
        loaded.regular = loadFont(QStringLiteral(":/tovu/fonts/PT_Sans-Web-Regular.ttf"));
        loaded.bold = loadFont(QStringLiteral(":/tovu/fonts/PT_Sans-Web-Bold.ttf"));
        // Assigned only after both faces have loaded: if the second throws, the optional stays
        // empty and the next call starts over.
        fonts = loaded;
    }
    return *fonts;
}

QFont pdfFont(bool bold, double points)
{
    return reportFont(bold, points);
}

using TextStyle = ReportTextStyle;
using Typesetter = ReportTypesetter;

// One unbreakable piece of the page. Pagination reads the three distances, and draw runs later,
// after the function that made the item has returned, so its closure must capture styles and texts
// by value.
struct PrintedItem
{
    double above = 0;
    double height = 0;
    double below = 0;
    std::function<void(QPainter &, const QRectF &)> draw; // rect: the item's own box
};

const TextStyle Grey9{false, 9, QColor::fromRgba(GreyInk)};
const TextStyle Grey8{false, 8, QColor::fromRgba(GreyInk)};

void addStats(std::vector<PrintedItem> &items,
              const ReportStats &stats,
              const Typesetter &ts,
              double contentWidth,
              double boxWidth)
{
    if (stats.stats.isEmpty())
        return;
    const TextStyle label = Grey8;
    const TextStyle value{true, 11, QColor::fromRgba(DarkInk)};
    // Leaves 6 points of padding on each side of the text, with at least 1 point so that wrapping
    // has a positive width.
    const double inner = std::max(1.0, boxWidth - 12);
    // n boxes need n widths but only n − 1 gaps of 6, hence the 6 added to both sides. With the
    // default format on A4, (523 + 6) / (97.9 + 6) is 5.09, so five boxes stand in a row and seven
    // figures make rows of five and two.
    const int perRow = std::max(1, int((contentWidth + 6) / (boxWidth + 6)));
    for (int start = 0; start < stats.stats.size(); start += perRow) {
        const auto row = stats.stats.mid(start, perRow);
        // The tallest box sets the height of the whole row, so all its backgrounds end level even
        // when one label wraps. A label 10 high over a value 14 high gives 6 + 10 + 2 + 14 + 6 =
        // 38.
        double h = 0;
        for (const auto &[l, v] : row)
            h = std::max(h, 6 + ts.height(l, label, inner) + 2 + ts.height(v, value, inner) + 6);
        PrintedItem item;
        item.above = start == 0 ? 4 : 0;
        item.height = h;
        item.below = start + perRow >= stats.stats.size() ? 6 : 6; // 6 between rows and after
        item.draw = [row, ts, label, value, boxWidth, inner](QPainter &p, const QRectF &r) {
            double x = r.left();
            for (const auto &[l, v] : row) {
                const QRectF box(x, r.top(), boxWidth, r.height());
                QPainterPath path;
                path.addRoundedRect(box, 4, 4);
                p.fillPath(path, QColor::fromRgba(StatFill));
                const double lh = ts.height(l, label, inner);
                ts.draw(p, QRectF(x + 6, r.top() + 6, inner, lh), l, label);
                // The value starts below its own label's height, so a wrapped label pushes it
                // down. The rectangle is taller than needed; the text is aligned to the top, so
                // only the upper edge places it.
                ts.draw(p, QRectF(x + 6, r.top() + 6 + lh + 2, inner, r.height()), v, value);
                x += boxWidth + 6;
            }
        };
        items.push_back(std::move(item));
    }
}

// Lays a line out in two columns, name over detail and value over second value, and reserves the
// taller column plus 4 points above and below. An empty detail takes no space, while a second
// value that is present but empty still reserves one line.
PrintedItem lineItem(const ReportLine &line, const Typesetter &ts, double contentWidth)
{
    // A negative level counts as 0. At level 1 on a width of 523 the indent is 12 and 503 remains
    // after the 8-point column gap: 301.8 for the name and 201.2 for the value. The value column
    // starts at 12 + 301.8 + 8 = 321.8 and ends at 523, so values line up at the right edge
    // whatever the level.
    const double indent = std::max(0, line.level) * 12.0;
    const double avail = std::max(10.0, contentWidth - indent - 8);
    const double leftW = avail * 3 / 5;
    const double rightW = avail * 2 / 5;
    const TextStyle name{line.bold, 10, QColor::fromRgba(DarkInk)};
    const TextStyle value{
        true, 10, line.color ? QColor::fromRgba(*line.color) : QColor::fromRgba(DarkInk)};
    const bool hasDetail = line.detail && !line.detail->isEmpty();
    double left = ts.height(line.name, name, leftW);
    if (hasDetail)
        left += ts.height(*line.detail, Grey8, leftW);
    double right = ts.height(line.value, value, rightW);
    if (line.value2)
        right += ts.height(*line.value2, Grey8, rightW);

    PrintedItem item;
    item.height = 4 + std::max(left, right) + 4;
    // The heights are measured again here with the same widths and styles as above; changing one
    // place without the other would make the texts overlap or leave their box.
    item.draw = [line, ts, name, value, hasDetail, indent, leftW, rightW](QPainter &p,
                                                                          const QRectF &r) {
        const double x = r.left() + indent;
        double y = r.top() + 4;
        const double nh = ts.height(line.name, name, leftW);
        ts.draw(p, QRectF(x, y, leftW, nh), line.name, name);
        if (hasDetail)
            ts.draw(p, QRectF(x, y + nh, leftW, r.height()), *line.detail, Grey8);
        const double rx = x + leftW + 8;
        const double vh = ts.height(line.value, value, rightW);
        ts.draw(p, QRectF(rx, y, rightW, vh), line.value, value, Qt::AlignRight);
        if (line.value2)
            ts.draw(p, QRectF(rx, y + vh, rightW, r.height()), *line.value2, Grey8, Qt::AlignRight);
        // The rule lies on the item's bottom edge and starts at the indent, so it shows the
        // nesting as well.
        p.setPen(QPen(QColor::fromRgba(RuleInk), 0.5));
        p.drawLine(QPointF(x, r.bottom()), QPointF(r.right(), r.bottom()));
    };
    return item;
}

} // namespace

ReportTypesetter::ReportTypesetter(QPaintDevice *device)
    : m_device(device)
{}

// Measures against the device, because the size of a point font in device units depends on its
// resolution. The text goes through printedText as in draw, so wrapping is computed on the
// characters that are painted. An empty text still counts as one line.
double ReportTypesetter::height(const QString &text,
                                const ReportTextStyle &style,
                                double width) const
{
    const QFontMetricsF fm(pdfFont(style.bold, style.size), m_device);
    if (text.isEmpty())
        return fm.height();
    return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, printedText(text)).height();
}

void ReportTypesetter::draw(QPainter &p,
                            const QRectF &rect,
                            const QString &text,
                            const ReportTextStyle &style,
                            Qt::Alignment align) const
{
    p.setFont(pdfFont(style.bold, style.size));
    p.setPen(style.color);
    p.drawText(rect, int(align | Qt::AlignTop) | Qt::TextWordWrap, printedText(text));
}

QFont reportFont(bool bold, double points)
{
    const ReportFonts &f = reportFonts();
    QFont font;
    // The fallback face is the system's: its glyphs are embedded like the report face's.
    font.setFamilies({bold ? f.bold : f.regular, QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setKerning(true);
    return font;
}

// Replaces characters with plainer ones for print. The arrows followed by a space go first, so "▲
// 5" becomes "+5"; with the bare arrows first, the space would stay behind.
QString printedText(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("▲ "), QStringLiteral("+"));
    s.replace(QStringLiteral("▼ "), QStringLiteral("\u2212"));
    s.replace(QStringLiteral("▲"), QStringLiteral("+"));
    s.replace(QStringLiteral("▼"), QStringLiteral("\u2212"));
    s.replace(QChar(0x02BB), QChar(0x2018));
    return s;
}

// A4 upright with margins of 56.69 points, which is 20 mm. buildReportPdf takes only the stat box
// width from these margins; the page itself is set with PageMargin.
QPageLayout defaultReportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4),
                       QPageLayout::Portrait,
                       QMarginsF(56.69, 56.69, 56.69, 56.69),
                       QPageLayout::Point);
}

int reportFontLoads()
{
    return g_fontLoads;
}

QByteArray buildReportPdf(const ReportBlocks &blocks,
                          const QString &emptyText,
                          const QPageLayout &format,
                          const QString &subtitle,
                          const QString &title)
{
    // Fails on a missing font before any document is begun. When printReport has already loaded
    // the fonts, this call only reads them.
    reportFonts();
    const QRectF given = format.fullRect(QPageLayout::Point);
    const QMarginsF givenMargins = format.margins(QPageLayout::Point);
    // For the default A4 format: 595 − 113.38 − 72 − 18 = 391.62, and a quarter of that is about
    // 97.9 points per box.
    const double boxWidth
        = (given.width() - givenMargins.left() - givenMargins.right() - 72 - 18) / 4;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one device unit is one point, so the layout's point sizes, the font
    // metrics and the painter's coordinates can be mixed freely.
    writer.setResolution(72);
    writer.setTitle(printedText(title));
    writer.setCreator(QStringLiteral("Tovu POS"));
    QPageLayout layout(format.pageSize(),
                       format.orientation(),
                       QMarginsF(PageMargin, PageMargin, PageMargin, PageMargin),
                       QPageLayout::Point);
    layout.setMinimumMargins(QMarginsF());
    if (!writer.setPageLayout(layout))
        throw std::runtime_error("report page format refused");

    const Typesetter ts(&writer);
    // Only the size is used. The painter's origin already lies at the corner inside the margins,
    // so everything below is placed from 0, 0.
    const QRectF page = layout.paintRect(QPageLayout::Point);
    const double width = page.width();

    std::vector<PrintedItem> items;
    // Items keep the order of the blocks. A block of a type not tested here adds nothing, and
    // neither does a stats block without figures.
    for (const auto &block : blocks) {
        if (auto *h = dynamic_cast<const ReportHeading *>(block.get())) {
            const TextStyle style{true, 12, QColor::fromRgba(DarkInk)};
            items.push_back({12,
                             ts.height(h->text, style, width),
                             4,
                             [ts, style, text = h->text](QPainter &p, const QRectF &r) {
                                 ts.draw(p, r, text, style);
                             }});
        } else if (auto *n = dynamic_cast<const ReportNote *>(block.get())) {
            items.push_back({0,
                             ts.height(n->text, Grey9, width),
                             4,
                             [ts, text = n->text](QPainter &p, const QRectF &r) {
                                 ts.draw(p, r, text, Grey9);
                             }});
        } else if (auto *s = dynamic_cast<const ReportStats *>(block.get())) {
            addStats(items, *s, ts, width, boxWidth);
        } else if (auto *l = dynamic_cast<const ReportLine *>(block.get())) {
            items.push_back(lineItem(*l, ts, width));
        }
    }
    // Guarantees at least one item, so a report without content still prints a page with its
    // header and the empty text.
    if (items.empty())
        items.push_back({12,
                         ts.height(emptyText, Grey9, width),
                         4,
                         [ts, emptyText](QPainter &p, const QRectF &r) {
                             ts.draw(p, r, emptyText, Grey9);
                         }});

    const TextStyle subtitleStyle = Grey9;
    // The title is 16 points on the first page and 10 on later ones. The painting loop repeats
    // this choice and must agree with it, or the header would run into the first item.
    const auto headerHeight = [&](bool first) {
        const TextStyle t{true, first ? 16.0 : 10.0, QColor::fromRgba(DarkInk)};
        return ts.height(title, t, width) + ts.height(subtitle, subtitleStyle, width) + 8;
    };
    const double footerHeight = ts.height(QStringLiteral("1 / 1"), Grey8, width) + 6;

    // Pagination first, so every footer knows the page count.
    struct Placed
    {
        int page;
        double y;
    };
    // Runs parallel to items, one entry each, with page numbers that never decrease; the painting
    // loop relies on both.
    std::vector<Placed> placed;
    int pageIndex = 0;
    double y = headerHeight(true);
    const double bottom = page.height() - footerHeight;
    for (const PrintedItem &item : items) {
        const double need = item.above + item.height;
        // An item that does not fit moves whole to the next page. The second condition keeps it
        // where it is when the page is still empty, so an item taller than a page causes no blank
        // page and simply runs over. The space below is not counted: with bottom at 750 and y at
        // 720, a heading needing 12 + 16 ends at 748 and stays, though its 4 points below bring y
        // to 752.
        if (y + need > bottom && y > headerHeight(pageIndex == 0)) {
            ++pageIndex;
            y = headerHeight(false);
        }
        placed.push_back({pageIndex, y + item.above});
        y += need + item.below;
    }
    const int pageCount = pageIndex + 1;

    QPainter p;
    if (!p.begin(&writer))
        throw std::runtime_error("report document could not be started");
    p.setRenderHint(QPainter::Antialiasing);
    std::size_t next = 0;
    for (int i = 0; i < pageCount; ++i) {
        // Beginning the painter already opens the first page, so only later pages are added.
        if (i > 0 && !writer.newPage())
            throw std::runtime_error("report page could not be added");
        const TextStyle titleStyle{true, i == 0 ? 16.0 : 10.0, QColor::fromRgba(DarkInk)};
        const double th = ts.height(title, titleStyle, width);
        ts.draw(p, QRectF(0, 0, width, th), title, titleStyle);
        ts.draw(p,
                QRectF(0, th, width, ts.height(subtitle, subtitleStyle, width)),
                subtitle,
                subtitleStyle);
        const QString number
            = QString::number(i + 1) + QStringLiteral(" / ") + QString::number(pageCount);
        ts.draw(p,
                QRectF(0, page.height() - footerHeight + 6, width, footerHeight),
                number,
                Grey8,
                Qt::AlignRight);
        // The index carries on from page to page and stops at the first item of a later page, so
        // each item is painted once.
        for (; next < items.size() && placed[next].page == i; ++next)
            items[next].draw(p, QRectF(0, placed[next].y, width, items[next].height));
    }
    // Ending the painter writes the closing part of the PDF into the buffer; the bytes are
    // complete only after this.
    if (!p.end())
        throw std::runtime_error("report document could not be finished");
    return bytes;
}

QCoro::Task<void> printReport(ReportBlocks blocks,
                              QString emptyText,
                              QString subtitle,
                              QString title)
{
    // The print plug-in takes a finished document; it is laid out for the dialog's starting format.
    // A long report takes a while to lay out: it is built on a worker so that the window keeps
    // drawing. The fonts are registered here first, on the thread that owns the font database.
    reportFonts();
    const QPageLayout layout = defaultReportPageLayout();
    // Named locals: a temporary inside a co_await expression is destroyed twice by this compiler.
    auto build = [blocks, emptyText, layout, subtitle, title] {
        return buildReportPdf(blocks, emptyText, layout, subtitle, title);
    };
    QFuture<QByteArray> building = QtConcurrent::run(build);
    const QByteArray pdf = co_await building;
    Printing *printing
        = PlatformPlugins::current() ? PlatformPlugins::current()->printing() : nullptr;
    if (!printing)
        throw std::runtime_error("printing is not available");
    co_await printing->printPdf(pdf, title);
}

// Either the MIME type or the ending is enough, tested in the order PDF, Excel, CSV, so a PDF type
// wins over a "csv" ending. Anything else is named by its ending in capitals, and an unsupported
// language falls back to Russian.
QString fileTypeLabel(const QString &mimeType, const QString &suffix, const QString &languageCode)
{
    const FileExportL &t
        = fileExportL(isSupportedLanguage(languageCode) ? languageCode : QStringLiteral("ru"));
    const QString ending = suffix.toLower();
    if (mimeType == QLatin1String("application/pdf") || ending == QLatin1String("pdf"))
        return t.pdfDocument;
    if (mimeType.endsWith(QLatin1String("spreadsheetml.sheet")) || ending == QLatin1String("xlsx"))
        return t.excelWorkbook;
    if (mimeType == QLatin1String("text/csv") || ending == QLatin1String("csv"))
        return t.csvTable;
    return fmt(t.fileOfType, {{QStringLiteral("suffix"), suffix.toUpper()}});
}

// Completes with false when the user leaves the dialog without choosing, and throws when there is
// no picker or the file cannot be written.
QCoro::Task<bool> saveOrShareFile(
    QByteArray bytes, QString fileName, QString mimeType, QRect, QString languageCode)
{
    FilePicker *picker
        = PlatformPlugins::current() ? PlatformPlugins::current()->filePicker() : nullptr;
    if (!picker)
        throw std::runtime_error("file picker is not available");
    // Takes only the part after the last dot, so "sales.may.csv" gives "csv". A name without an
    // ending is offered without a filter.
    const QString suffix = QFileInfo(fileName).suffix();
    QList<FileFilter> filters;
    if (!suffix.isEmpty())
        filters.append(FileFilter{fileTypeLabel(mimeType, suffix, languageCode),
                                  {QStringLiteral("*.") + suffix}});
    const std::optional<QString> chosen = co_await picker->saveFile(fileName, fileName, filters);
    if (!chosen || chosen->isEmpty())
        co_return false;

    const QUrl url(*chosen);
    QString path = *chosen;
    // The picker may answer with a plain path or a URL. A scheme of one letter is a Windows drive,
    // as in "C:/reports/a.pdf", and is kept as a path.
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) {
        if (!url.isLocalFile())
            co_return true; // another scheme: the platform took the bytes itself
        path = url.toLocalFile();
    }
    // Always written in full and swapped in whole: a file of the same size may hold other bytes.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("could not open " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    // QSaveFile writes to a temporary file, and commit puts it in the target's place. A short
    // write skips the commit, so an existing file keeps its old content.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("could not write " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    co_return true;
}

} // namespace tovu
