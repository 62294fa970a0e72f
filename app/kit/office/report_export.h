#pragma once

// Reports printed as PDF documents through the system print dialog, and files that the server
// builds saved where the user chooses.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QRect>
#include <QRectF>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace tovu {

class ReportBlock
{
public:
    virtual ~ReportBlock() = default;
};

class ReportHeading final : public ReportBlock
{
public:
    explicit ReportHeading(QString text)
        : text(std::move(text))
    {}
    QString text;
};

class ReportNote final : public ReportBlock
{
public:
    explicit ReportNote(QString text)
        : text(std::move(text))
    {}
    QString text;
};

class ReportStats final : public ReportBlock
{
public:
    explicit ReportStats(QList<std::pair<QString, QString>> stats)
        : stats(std::move(stats))
    {}
    QList<std::pair<QString, QString>> stats; // label, value
};

class ReportLine final : public ReportBlock
{
public:
    QString name;
    std::optional<QString> detail;
    QString value;
    std::optional<QString> value2;
    bool bold = false;
    int level = 0;
    std::optional<quint32> color; // 0xAARRGGBB
};

using ReportBlocks = std::vector<std::shared_ptr<const ReportBlock>>;

// The text as the printed font shows it: the change arrows become signs, the Uzbek turned comma
// a quotation mark.
QString printedText(const QString &text);

// The printed face of documents at `points`: PT Sans from the assets (read once per run), and
// DejaVu Sans for the letters it cannot draw (Arabic, most Vietnamese), so that no text prints
// blank. Throws when the assets' faces cannot be loaded.
QFont reportFont(bool bold, double points);

// How a printed text looks: its weight, size in points and colour.
struct ReportTextStyle
{
    bool bold = false;
    double size = 10;
    QColor color = QColor::fromRgba(0xFF1C1C1E);
};

// Measures and draws text in the report font on a PDF device of 72 dpi (one unit is one point),
// wrapped at words to the given width.
class ReportTypesetter
{
public:
    explicit ReportTypesetter(QPaintDevice *device);
    double height(const QString &text, const ReportTextStyle &style, double width) const;
    void draw(QPainter &p,
              const QRectF &rect,
              const QString &text,
              const ReportTextStyle &style,
              Qt::Alignment align = Qt::AlignLeft) const;

private:
    QPaintDevice *m_device;
};

// A4 with margins of 56.69 points, the format the print dialog starts with.
QPageLayout defaultReportPageLayout();

// The PDF document of a report. Throws when the fonts cannot be loaded or the document cannot be
// built.
QByteArray buildReportPdf(const ReportBlocks &blocks,
                          const QString &emptyText,
                          const QPageLayout &format,
                          const QString &subtitle,
                          const QString &title);

// Hands the report to the print plug-in with the title as the job name. Completes when the print
// dialog closes; a failure while building is thrown to the caller.
QCoro::Task<void> printReport(ReportBlocks blocks,
                              QString emptyText,
                              QString subtitle,
                              QString title);

// Asks where to save `bytes` and writes them there (replacing any file atomically). True when
// saved, false when the user cancelled; throws when the file cannot be written. `origin` (the
// control that asked) is not used on the desktop. The dialog lists the file's type by name in
// the language of `languageCode` (Russian when empty).
QCoro::Task<bool> saveOrShareFile(QByteArray bytes,
                                  QString fileName,
                                  QString mimeType,
                                  QRect origin = {},
                                  QString languageCode = {});

// The file type as the save dialog lists it, e.g. "PDF document" for application/pdf or a
// name ending in .pdf.
QString fileTypeLabel(const QString &mimeType, const QString &suffix, const QString &languageCode);

// How many times the report fonts were read from the assets in this run.
int reportFontLoads();

} // namespace tovu
