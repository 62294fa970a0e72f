/*
 * Turns the server's report into slip lines and shows them in a dialog that can print them. The
 * amounts come from the report as sent; nothing is totalled here, only rounded and given a label.
 * `shiftReportLines` reads each figure through `shiftReportNumber`, which replaces unusable values
 * with 0, so a damaged report still gives a slip. `showShiftReport` takes finished lines, so the
 * screen and the paper get the same text. Printing runs on its own beside the open dialog.
 */
#include "shift_report.h"

#include "api_json.h"
#include "api_records.h"
#include "format.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_slip.h"
#include "printer_words.h"
#include "slip_view.h"
#include "theme.h"
#include "tovu_toast.h"

#include "i18n/general_l10n.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcShiftReport, "tovu.shift.report")

namespace tovu {

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QString label(const QString &word)
{
    return word + QLatin1Char(':');
}

QString money(qint64 minorUnits)
{
    return ReceiptPrinter::receiptMoney(minorUnits);
}

// Started from a button press with nobody awaiting it, so each failure has to be dealt with here.
// The arguments are copies, because the dialog and its button may be gone before the printer
// finishes.
QCoro::Task<> printReport(QPointer<QWidget> dialog, PrinterSettings settings, QStringList lines)
{
    try {
        co_await ReceiptPrinter::printLines(settings, lines);
    } catch (const PrinterException &e) {
        // The dialog may have been closed while printing; the printer's message then has nowhere
        // to appear and is dropped.
        if (dialog)
            showTovuToast(dialog, e.message, ToastOptions{.kind = ToastKind::error});
    } catch (const std::exception &e) {
        qCWarning(lcShiftReport) << "report print failed:" << e.what();
    } catch (...) {
        qCWarning(lcShiftReport) << "report print failed";
    }
}

} // namespace

// The words are filled in by position, in the order of the struct's fields. A new field needs its
// word at the same place in all three tables; since all are strings, a shifted word would compile
// and print under the wrong label. The tables are static, so the returned reference stays valid.
const ShiftReportWords &shiftReportWords(QStringView language)
{
    static const ShiftReportWords ru{s(u"Z-ОТЧЁТ (закрытие смены)"),
                                     s(u"X-ОТЧЁТ"),
                                     s(u"Смена открыта"),
                                     s(u"Напечатан"),
                                     s(u"Кассир"),
                                     s(u"Выручка"),
                                     s(u"Чеков"),
                                     s(u"Средний чек"),
                                     s(u"Чаевые"),
                                     s(u"Обслуживание"),
                                     s(u"Возвраты"),
                                     s(u"Нал. на начало"),
                                     s(u"Нал. продажи"),
                                     s(u"Внесения"),
                                     s(u"Изъятия"),
                                     s(u"Нал. возвраты"),
                                     s(u"Ожидается в кассе"),
                                     s(u"Пересчитано"),
                                     s(u"Излишек"),
                                     s(u"Недостача"),
                                     s(u"Валюта")};
    static const ShiftReportWords uz{s(u"Z-HISOBOT (smena yopilishi)"),
                                     s(u"X-HISOBOT"),
                                     s(u"Smena ochildi"),
                                     s(u"Chop etildi"),
                                     s(u"Kassir"),
                                     s(u"Tushum"),
                                     s(u"Cheklar"),
                                     s(u"O'rtacha chek"),
                                     s(u"Choychaqa"),
                                     s(u"Xizmat haqi"),
                                     s(u"Qaytarishlar"),
                                     s(u"Boshidagi naqd"),
                                     s(u"Naqd savdo"),
                                     s(u"Kiritildi"),
                                     s(u"Olindi"),
                                     s(u"Naqd qaytarish"),
                                     s(u"Kassada kutiladi"),
                                     s(u"Sanaldi"),
                                     s(u"Ortiqcha"),
                                     s(u"Kamomad"),
                                     s(u"Valyuta")};
    static const ShiftReportWords en{s(u"Z-REPORT (shift close)"),
                                     s(u"X-REPORT"),
                                     s(u"Shift opened"),
                                     s(u"Printed"),
                                     s(u"Cashier"),
                                     s(u"Revenue"),
                                     s(u"Checks"),
                                     s(u"Average check"),
                                     s(u"Tips"),
                                     s(u"Service charge"),
                                     s(u"Refunds"),
                                     s(u"Opening cash"),
                                     s(u"Cash sales"),
                                     s(u"Deposits"),
                                     s(u"Withdrawals"),
                                     s(u"Cash refunds"),
                                     s(u"Expected in drawer"),
                                     s(u"Counted"),
                                     s(u"Surplus"),
                                     s(u"Shortage"),
                                     s(u"Currency")};
    // The codes are compared exactly, so "EN" or "en-US" also ends at the Russian words.
    if (language == u"uz")
        return uz;
    if (language == u"en")
        return en;
    return ru;
}

qint64 shiftReportNumber(const boost::json::object &report, std::string_view key)
{
    const boost::json::value *v = report.if_contains(key);
    if (!v)
        return 0;
    if (v->is_int64())
        return v->get_int64();
    if (v->is_uint64()) {
        const auto u = v->get_uint64();
        // An unsigned value above the signed maximum would turn negative in the cast, so it counts
        // as 0.
        return u > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(u);
    }
    if (v->is_double()) {
        const double d = v->get_double();
        // A value no whole number of minor units can hold prints as 0 rather than overflow.
        if (!std::isfinite(d) || std::fabs(d) >= 9.0e18)
            return 0;
        // `llround` takes halves away from zero: 1250.5 gives 1251 and -1250.5 gives -1251. The
        // limit of 9.0e18 above lies just under 2^63, so the result fits.
        return qint64(std::llround(d));
    }
    // Null is accepted quietly as no value; a text, boolean, array or object is logged, since it
    // points to a report of an unexpected shape. Both count as 0.
    if (!v->is_null())
        qCInfo(lcShiftReport) << "report field is not a number:" << QString::fromUtf8(key);
    return 0;
}

// Adds the slip's parts from top to bottom, so the order of the calls is the order on paper:
// header, sales, payment methods, cash, and for a Z report the count. Sections without data still
// keep their rules.
QStringList shiftReportLines(const boost::json::object &report,
                             const QString &cashierName,
                             const QString &currency,
                             int width,
                             bool zReport)
{
    const ReceiptLayout &layout = printLayout();
    const QString &language = layout.language;
    const ShiftReportWords &w = shiftReportWords(language);
    const auto n = [&](std::string_view key) {
        return shiftReportNumber(report, key);
    };
    const auto line = [](const QString &word, const QString &value) -> QString {
        return label(word) + QLatin1Char(' ') + value;
    };

    Slip slip(width, language);
    // Stays empty when the report has no text under `locationName`, which leaves the choice of
    // header to the layout.
    std::optional<QString> name;
    if (const auto *v = report.if_contains("locationName"); v && v->is_string())
        name = json::qstr(v->get_string());
    slip.venue(printableLogo(layout), layout.headerName(name));
    slip.title(zReport ? w.z : w.x);
    if (const auto *v = report.if_contains("openedAt"); v && v->is_string()) {
        const QDateTime opened
            = QDateTime::fromString(json::qstr(v->get_string()), Qt::ISODateWithMs);
        // An unreadable time leaves the line out instead of printing a wrong one.
        if (opened.isValid())
            slip.text(line(w.opened, ReceiptPrinter::dateTime(opened.toLocalTime())));
    }
    slip.text(line(w.printed, ReceiptPrinter::dateTime(printNow())));
    slip.text(line(w.cashier, cashierName));
    slip.rule();
    slip.pair(label(w.revenue), money(n("revenue")), true);
    slip.pair(label(w.checks), QString::number(n("orderCount")));
    slip.pair(label(w.avg), money(n("averageCheck")));
    // Tips, service charge and refunds appear only above zero. The test uses the rounded number,
    // so 0.4 is left out and 0.5 prints as 1.
    if (n("tips") > 0)
        slip.pair(label(w.tips), money(n("tips")));
    if (n("serviceCharge") > 0)
        slip.pair(label(w.service), money(n("serviceCharge")));
    if (n("refunds") > 0)
        slip.pair(label(w.refunds), money(n("refunds")));
    slip.rule();
    // The methods aren't a fixed list: each key in the object gets a line, in the object's own
    // order. A value that isn't a number prints as 0.
    if (const auto *v = report.if_contains("byMethod"); v && v->is_object()) {
        const L &t = generalL(language);
        const PaymentWords words{t.cash, t.card, t.prepayment};
        const boost::json::object &methods = v->get_object();
        for (const auto &kv : methods) {
            const QString key = QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()));
            slip.pair(label(paymentMethodLabel(words, key)),
                      money(shiftReportNumber(methods, kv.key())));
        }
    }
    slip.rule();
    slip.pair(label(w.openingCash), money(n("openingCash")));
    slip.pair(label(w.cashSales), money(n("cashSales")));
    slip.pair(label(w.deposits), money(n("deposits")));
    slip.pair(label(w.withdrawals), money(n("withdrawals")));
    // Unlike the other cash movements, which print even at zero, cash refunds need an amount above
    // zero.
    if (n("cashRefunds") > 0)
        slip.pair(label(w.cashRefunds), money(n("cashRefunds")));
    slip.pair(label(w.expected), money(n("expectedCash")), true);
    // Counted cash and the difference belong to closing the shift, so an X report ends its cash
    // part with the expected sum.
    if (zReport) {
        slip.pair(label(w.counted), money(n("countedCash")));
        const qint64 discrepancy = n("discrepancy");
        // The word carries the sign and the amount is printed positive: -500 becomes a shortage of
        // 500, 500 a surplus of 500. An exact match prints as a surplus of 0.
        slip.pair(label(discrepancy < 0 ? w.shortage : w.surplus),
                  money(discrepancy < 0 ? -discrepancy : discrepancy),
                  true);
    }
    slip.gap();
    slip.text(line(w.currency, currency), false, true);
    return slip.lines;
}

QCoro::Task<> showShiftReport(QWidget *context, QString title, QStringList lines)
{
    // The settings load suspends this coroutine, and the calling widget may be destroyed
    // meanwhile. The check after it keeps the raw `context` from being used once dangling.
    const QPointer<QWidget> guard(context);
    const PrinterSettings settings = co_await PrinterSettings::load();
    if (!guard)
        co_return;
    const L &t = generalL(formattingLanguage());
    // Only the label tells that no printer is set up; the button stays in place and a press still
    // tries to print.
    const QString printLabel = settings.configured() ? t.print : t.printerNotSetUp;
    // The captures are copies, so the builder doesn't depend on this function's variables. The
    // settings are those read on opening; a printer changed while the dialog is open applies from
    // the next opening.
    ModalBuilder builder = [lines, settings, printLabel](QWidget *dialog) -> QWidget * {
        auto *panel = new QWidget;
        // A plain child widget doesn't paint its palette's window colour unless this is set, so
        // the white below would have no effect. White here and black text in the style keep the
        // slip readable under a dark theme.
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Qt::white);
        panel->setPalette(pal);
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(14, 14, 14, 14);
        SlipStyle style = SlipStyle::monospace(14, 1.3);
        style.font.setFamilies({QStringLiteral("Menlo"), style.font.family()});
        style.color = Qt::black;
        // Scaled down to the card: the dialog is 480 wide at most and 24 from each window edge,
        // the panel pads 14 on each side, and the body keeps room for its scroll bar.
        const double card = std::min(480.0, kitWindowSize(dialog).width() - 48.0);
        // In a window 1024 wide the card is 480 and the slip gets 480 - 28 - 12 = 440; in one 400
        // wide the card is 352 and the slip gets 312. The 48 columns must match the number given
        // to the view below.
        style = style.fittedTo(48, card - 2 * 14 - 12);
        panelLayout->addWidget(
            new SlipView(lines, 48, style, false), 0, Qt::AlignLeft | Qt::AlignTop);

        KitButton::Look look;
        look.fill = rgba(palette::AccentBlue);
        look.minHeight = 56;
        QPointer<QWidget> dialogGuard(dialog);
        // The returned task is dropped, yet printing goes on, as a QCoro task starts at once and
        // isn't cancelled by destroying its handle. The button isn't blocked meanwhile, so a
        // second press starts a second print.
        auto *print = new KitButton(printLabel, look, [dialogGuard, settings, lines] {
            printReport(dialogGuard, settings, lines);
        });
        print->setObjectName(QStringLiteral("shiftReportPrint"));
        return new OfficeDialogBody(panel, print);
    };
    ModalOptions options;
    options.title = title;
    options.maxHeightFactor = 0.92;
    // Started before it is awaited: an aggregate argument inside co_await is destroyed twice.
    QCoro::Task<std::any> modal
        = showCenteredModalAny(context, std::move(builder), 480, std::move(options));
    // Resumes when the modal closes. Its result is ignored, and `context` isn't touched
    // afterwards, so it needs no second check.
    co_await std::move(modal);
}

} // namespace tovu
