#pragma once

// The print engine. A printed document is a list of text lines already fitted to the paper
// width; a line that begins with U+0001 is markup (logo, big, bold and ticket text, cut, barcode,
// QR). The engine encodes a document to ESC/POS for a printer set to code page PC866, sends it
// over raw TCP (or through the operating system's spooler), kicks the cash drawer, shows the same
// lines on screen, and lays out the receipts. It holds no state: every document opens and closes
// its own connection.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tovu {

template<typename T>
class NetworkHook;

struct Menu;
struct PrinterSettings;
struct ReceiptLayout;
struct ReceiptOrder;
struct ReceiptPayment;
struct ReceiptLine;
struct ReturnSlipLine;

// The one failure of every print path; `message` is the text shown to the user.
class PrinterException : public std::runtime_error
{
public:
    explicit PrinterException(const QString &message);
    QString message;
};

// The menu feed that the engine and the layouts read at the moment of each call (receipt layout,
// location name, payment methods, service charge, capabilities). Without a source it is the feed
// the offline store holds, so that slips show the service charge, rounding and layout the till
// uses; tests may set their own. While there is none, documents use the default layout and no
// venue name. The pointer is used only during the call.
using PrintMenuSource = std::function<const Menu *()>;
void setPrintMenuSource(PrintMenuSource source);
const Menu *printMenu();
// The layout in force: the feed's receipt settings, else the default layout.
const ReceiptLayout &printLayout();

// The clock of printed times (local time). Tests set a fixed one; {} restores the real clock.
using PrintClock = std::function<QDateTime()>;
void setPrintClock(PrintClock clock);
QDateTime printNow();

// How long a raw TCP send may take: the connection must open within `connect`; once open, the
// send fails when no byte has moved to the printer for `stall` (a printer that stopped reading).
struct PrinterTimeouts
{
    std::chrono::milliseconds connect{4000};
    std::chrono::milliseconds stall{10000};
};

// Raw TCP to a network printer; the network module supplies it (network_module.h).
class PrinterSocket
{
public:
    virtual ~PrinterSocket() = default;
    // Connects to `host`, writes every byte and closes: the reason, in the socket layer's words,
    // when a step failed or timed out; none when every byte went out.
    virtual QCoro::Task<std::optional<QString>> send(QString host,
                                                     quint16 port,
                                                     QByteArray bytes,
                                                     PrinterTimeouts limits)
        = 0;
};
NetworkHook<PrinterSocket> &printerSocketHook();

class ReceiptPrinter final
{
public:
    ReceiptPrinter() = delete;

    static constexpr char16_t Markup = u'\u0001';

    // ---- document format and encoding
    static QByteArray encode(const QStringList &lines);
    static QString boldLine(const QString &text);
    static QString bigLine(const QString &text);
    static QString qrLine(const QString &data);
    // The block of one barcode line: EAN-13 when the code is a valid EAN-13, else CODE128 set B.
    // Empty (nothing printed) when the code holds a character outside ASCII or its data would not
    // fit the command's one-byte length.
    static QByteArray barcodeBytes(const QString &code);
    // The cash-drawer pulse, sent alone.
    static QByteArray drawerPulse();

    // ---- transport
    // Encodes and sends the document to the configured printer. Throws PrinterException: not
    // configured (nothing encoded or sent), or any failure of the send.
    static QCoro::Task<> printLines(PrinterSettings settings, QStringList lines);
    static QCoro::Task<> openDrawer(PrinterSettings settings);
    // Raw TCP: connects to the trimmed host, writes every byte and closes. Throws
    // PrinterException on any socket failure, a time-out or a port outside 1 to 65535.
    static QCoro::Task<> sendBytes(QString host, qint64 port, QByteArray bytes);
    static PrinterTimeouts timeouts();
    static void setTimeouts(PrinterTimeouts timeouts);
    // "Принтер не настроен: ...", the text of an unconfigured printer.
    static QString notConfiguredMessage();

    // ---- texts of slips
    // Minor units with blanks between groups of three and ",cc" only when the cents are not 0.
    static QString receiptMoney(qint64 minorUnits);
    // dd.MM.yyyy hh:mm of the value's own fields.
    static QString dateTime(const QDateTime &value);
    // A whole number without decimals, any other in its shortest form with a decimal comma.
    static QString qty(double value);

    // ---- screen text
    static QStringList displayLines(const QStringList &lines, int width);

    // ---- documents (printer_receipt.cpp)
    struct CheckExtras
    {
        qint64 bonusUsed = 0;
        qint64 change = 0;
        QList<ReceiptPayment> payments;
        qint64 rounding = 0;
        qint64 serviceCharge = 0;
        qint64 tip = 0;
    };
    // The guest bill (preCheck) or the sales receipt of the order, `width` characters wide.
    static QStringList buildCheck(const QString &cashier,
                                  const ReceiptOrder &order,
                                  bool preCheck,
                                  int width,
                                  const CheckExtras &extras);
    static QStringList buildCheck(const QString &cashier,
                                  const ReceiptOrder &order,
                                  bool preCheck,
                                  int width);
    static QStringList buildReturnSlip(const QString &cashier,
                                       const QList<ReturnSlipLine> &lines,
                                       const QString &method,
                                       const std::optional<QString> &reason,
                                       bool restock,
                                       int width);
    // Price labels (printer_labels.cpp): `copies` labels of one product, a cut between two; the
    // words in the receipt layout's paper language. A sell-by period of 0 or less prints no
    // sell-by line; an empty or absent barcode no barcode.
    struct LabelInputs
    {
        std::optional<QString> barcode;
        int copies = 1;
        QString currency;
        QString name;
        qint64 price = 0;
        std::optional<int> sellByDays;
        int width = 48;
    };
    static QStringList buildLabels(const LabelInputs &in);
    // The markup line of a cut between two documents of one print.
    static QString cutLine();
    // The markup line of a barcode.
    static QString barcodeLine(const QString &code);

    // The VAT contained in an amount at `percent`, rounded half away from zero; 0 at 0 % or below.
    static qint64 vatIncluded(qint64 amount, double percent);
    // "0,350 кг x 45 000" for a weighed line; none for a line sold by count.
    static std::optional<QString> weightDetail(const ReceiptLine &line, const QString &language);
    // A sample sales receipt laid out with `layout`, 42 characters wide: three sample items in the
    // paper language, the venue named as in the current feed, never a random footer phrase.
    static QStringList previewLines(const ReceiptLayout &layout);

private:
    // Appends the bytes of one line to the document's buffer.
    static void appendLineBytes(QByteArray &out, QStringView line);
    static QCoro::Task<> send(PrinterSettings settings, QByteArray bytes);
    static QStringList paidCheck(const QString &cashier,
                                 const ReceiptOrder &order,
                                 int width,
                                 const CheckExtras &extras);
    static QString footerFor(const ReceiptLayout &layout);
};

// The logo raster can be printed and shown as it stands: switched on, sized, and exactly
// (width ÷ 8) × height bytes that fit the raster command's two-byte sizes.
bool printableLogo(const ReceiptLayout &layout);

} // namespace tovu
