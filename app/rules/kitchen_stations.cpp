/*
 * Prints fired order lines on the kitchen's printers and reads from an order how far the kitchen
 * has got. Order and tab items become KitchenLine records; KitchenTickets::fire lets
 * KitchenPrintLedger::claim drop those already recorded, groupLinesByStation sorts the rest into
 * buckets, buildKitchenTicket lays out each ticket and realSend delivers it. The ledger is kept in
 * the preference store, so a repeated fire is recognised by its key. Printer errors come back as a
 * list of failures. The functions at the end judge the preparation state in an order's JSON.
 */
#include "kitchen_stations.h"

#include "api_json.h"
#include "platform_plugins.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_units.h"
#include "printer_words.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <cmath>
#include <memory>

namespace tovu {
namespace {

using boost::json::object;
using boost::json::value;

// A name as the kitchen reads it: a map of languages gives its Russian text, else its first;
// anything else its text.
QString kitchenName(const value *v)
{
    // Null and missing both give an empty name, and so does a map whose Russian entry is null: the
    // other languages are tried only when the "ru" key is absent.
    if (!v || v->is_null())
        return {};
    if (v->is_string())
        return json::qstr(v->get_string());
    if (v->is_object()) {
        const object &names = v->get_object();
        const auto ru = names.find("ru");
        const value *pick = ru != names.end() ? &ru->value()
                                              : (names.empty() ? nullptr : &names.begin()->value());
        if (!pick || pick->is_null())
            return {};
        return pick->is_string() ? json::qstr(pick->get_string()) : json::toText(*pick);
    }
    return json::toText(*v);
}

// Unlike a missing key, a JSON null is returned as a value, so callers check the type before
// reading.
const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

std::optional<QString> textMember(const object &o, std::string_view key)
{
    const value *v = member(o, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return json::qstr(v->get_string());
}

// Station names are compared in this form, so " Bar " and "bar" are the same station. No station
// and a blank one both become empty.
QString normalised(const std::optional<QString> &station)
{
    return station.value_or(QString()).trimmed().toLower();
}

QString lineText(const KitchenLine &line)
{
    return line.qty + QStringLiteral(" x ") + line.name;
}

void modifierRows(QStringList &out, const KitchenLine &line)
{
    for (const QString &m : line.modifiers)
        out.push_back(QStringLiteral("   + ") + m);
}

// A blank address counts as none, so a cleared settings field does not become a print target.
std::optional<QString> trimmedAddress(const std::optional<QString> &ip)
{
    if (!ip)
        return std::nullopt;
    const QString t = ip->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// One print, its failure as a text.
QCoro::Task<std::optional<QString>> attempt(
    KitchenPrintTarget target,
    QStringList ticket,
    std::function<QCoro::Task<>(KitchenPrintTarget, QStringList)> send)
{
    // Turning the error into a text here lets the caller go on to a backup printer and keeps one
    // failed station from ending the others. The arguments are taken by value because the
    // coroutine may outlive the caller's expressions.
    try {
        co_await send(std::move(target), std::move(ticket));
    } catch (const PrinterException &e) {
        co_return e.message;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

} // namespace

// ---- lines and header ---------------------------------------------------------------------------

bool KitchenLine::cookedType(const std::optional<QString> &type)
{
    // An item without a type counts as a dish, so it is still printed when no station matches it.
    return !type || *type == QLatin1String("dish");
}

// Without a unit the value is a plain count; with one it is formatted as a weight and followed by
// the unit's Russian label.
QString KitchenLine::qtyText(double quantity, const std::optional<QString> &unit)
{
    if (!unit)
        return ReceiptPrinter::qty(quantity);
    return print::formatWeight(*unit, quantity) + QLatin1Char(' ') + print::unitLabelRu(*unit);
}

KitchenLine KitchenLine::fromTabItem(const object &item)
{
    KitchenLine line;
    line.name = kitchenName(member(item, "name"));
    // A missing or unreadable quantity counts as one portion.
    double quantity = 1;
    if (const value *q = member(item, "quantity"); q && q->is_number())
        quantity = q->to_number<double>();
    std::optional<QString> unit;
    // Only a literal true makes the line a weighed one; a missing or mistyped flag leaves the
    // quantity a count.
    if (const value *byWeight = member(item, "soldByWeight");
        byWeight && byWeight->is_bool() && byWeight->get_bool())
        unit = print::saleUnit(textMember(item, "unit"));
    line.qty = qtyText(quantity, unit);
    // Entries that are not objects, or have no name, are passed over without losing the rest of
    // the line.
    if (const value *mods = member(item, "modifiers"); mods && mods->is_array())
        for (const value &m : mods->get_array())
            if (m.is_object())
                if (const value *name = member(m.get_object(), "name"))
                    line.modifiers.push_back(kitchenName(name));
    line.note = textMember(item, "note");
    line.station = textMember(item, "station");
    line.isCooked = cookedType(textMember(item, "type"));
    return line;
}

// Names are taken in Russian whatever the guest's language. A variant's label follows the product
// in brackets, and is skipped when empty.
KitchenLine KitchenLine::fromOrderLine(const MenuProduct &product,
                                       const std::optional<ProductVariant> &variant,
                                       const QList<ModifierOption> &modifiers,
                                       qint64 qty,
                                       std::optional<double> weight,
                                       const std::optional<QString> &note)
{
    const QString ru = QStringLiteral("ru");
    KitchenLine line;
    line.name = product.label(ru);
    if (variant)
        if (const QString v = variant->label(ru); !v.isEmpty())
            line.name += QStringLiteral(" (") + v + QLatin1Char(')');
    // A weight replaces the count entirely: `qty` is not read when it is set.
    line.qty = weight ? qtyText(*weight, print::saleUnit(product.unit))
                      : qtyText(double(qty), std::nullopt);
    for (const ModifierOption &m : modifiers)
        line.modifiers.push_back(m.label(ru));
    line.note = note;
    line.station = product.station;
    line.isCooked = cookedType(product.type);
    return line;
}

KitchenTicketHeader KitchenTicketHeader::forOrder(const std::optional<MenuTable> &table,
                                                  bool delivery,
                                                  bool priority,
                                                  const QString &cashier,
                                                  const std::optional<QString> &orderName)
{
    KitchenTicketHeader h;
    if (table)
        h.tableName = table->name;
    if (orderName && !orderName->trimmed().isEmpty())
        h.extraLine = orderName->trimmed();
    h.delivery = delivery;
    h.priority = priority;
    h.cashier = cashier;
    h.time = printNow();
    // Without a print menu there is no layout to take a language from, so Russian is used.
    h.language = printMenu() ? printLayout().language : QStringLiteral("ru");
    return h;
}

// Lays out the ticket from the top: title, priority, place, order name, cashier and time, then
// this station's lines, then those of other stations. Only the station's own lines carry notes and
// the markup prefix; the others are plain rows with their station in square brackets, so a cook
// can tell them from his own work.
QStringList buildKitchenTicket(const KitchenTicketHeader &header,
                               const QList<KitchenLine> &others,
                               const QList<KitchenLine> &lines,
                               const QString &title,
                               int width)
{
    const PaperWords &w = paperLabels(header.language);
    QStringList out;
    out.push_back(ReceiptPrinter::bigLine(title.toUpper()));
    if (header.priority)
        out.push_back(ReceiptPrinter::bigLine(w.priority));
    // A table wins over the delivery flag; takeaway is what remains when neither is given.
    const QString place = header.tableName  ? w.table + QStringLiteral(": ") + *header.tableName
                          : header.delivery ? w.delivery
                                            : w.takeaway;
    out.push_back(ReceiptPrinter::boldLine(place));
    if (header.extraLine)
        out.push_back(ReceiptPrinter::boldLine(*header.extraLine));
    out.push_back(w.cashier + QStringLiteral(": ") + header.cashier);
    out.push_back(ReceiptPrinter::dateTime(header.time));
    // A negative width gives an empty rule, as a string cannot have a negative length.
    const QString rule(qMax(0, width), QLatin1Char('-'));
    out.push_back(rule);
    for (const KitchenLine &line : lines) {
        out.push_back(QChar(ReceiptPrinter::Markup) + QStringLiteral("T:") + lineText(line));
        modifierRows(out, line);
        if (const QString note = line.note.value_or(QString()).trimmed(); !note.isEmpty())
            out.push_back(QStringLiteral("   ! ") + note);
    }
    if (!others.isEmpty()) {
        out.push_back(rule);
        out.push_back(w.rest + QLatin1Char(':'));
        for (const KitchenLine &line : others) {
            QString row = lineText(line);
            if (const QString station = line.station.value_or(QString()).trimmed();
                !station.isEmpty())
                row += QStringLiteral(" [") + station + QLatin1Char(']');
            out.push_back(row);
            modifierRows(out, line);
        }
    }
    return out;
}

// ---- what was printed -----------------------------------------------------------------------

namespace {

// One entry per printed fire key: the second it was printed, a blank, the key.
const QString PrintedKey = QStringLiteral("tovu.kitchen.printedFires");
// Long enough for any order still open after a night; bounded so that the list stays small to
// rewrite on every fire.
constexpr qint64 KeepSeconds = 3 * 24 * 3600;
constexpr qsizetype KeepEntries = 5000;

// Gives null when no platform is set up; the ledger then remembers nothing, and its callers must
// cope with that.
PreferenceStore *preferences()
{
    PlatformPlugins *plugins = PlatformPlugins::current();
    return plugins ? plugins->preferences() : nullptr;
}

struct PrintedEntry
{
    qint64 at = 0;
    QString key;
};

// Splits at the first blank only, so a key may contain blanks itself: "1700000000 order/a/b" gives
// the second 1700000000 and the key "order/a/b". An entry with no blank, an empty time or a time
// that is not a number is dropped.
std::optional<PrintedEntry> parseEntry(const QString &entry)
{
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    if (blank < 1)
        return std::nullopt;
    bool ok = false;
    const qint64 at = entry.left(blank).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return PrintedEntry{at, entry.mid(blank + 1)};
}

// The entries still held: those of the last three days.
QList<PrintedEntry> heldEntries(const PreferenceStore &prefs)
{
    // Expiry is applied while reading: an entry exactly 259200 seconds old is already left out.
    // The stored list itself shrinks only when claim writes it again.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<PrintedEntry> out;
    for (const QString &entry : prefs.getStringList(PrintedKey).value_or(QStringList()))
        if (const auto e = parseEntry(entry); e && now - e->at < KeepSeconds)
            out.push_back(*e);
    return out;
}

QSet<QString> printedKeys(const PreferenceStore &prefs)
{
    QSet<QString> keys;
    for (const PrintedEntry &e : heldEntries(prefs))
        keys.insert(e.key);
    return keys;
}

} // namespace

// Only looks, and records nothing. Without a preference store the answer is false.
bool KitchenPrintLedger::printed(const QString &fireKey)
{
    const PreferenceStore *prefs = preferences();
    return prefs && printedKeys(*prefs).contains(fireKey);
}

// Returns the lines still to be printed and records their keys in the same call, before anything
// is sent. A line without a key passes each time. Without a preference store all lines are
// returned and none is remembered.
QList<KitchenLine> KitchenPrintLedger::claim(QList<KitchenLine> lines)
{
    PreferenceStore *prefs = preferences();
    if (!prefs)
        return lines;
    // Taken once, before the loop, so two lines sharing a new key in one call both pass; the key
    // is still stored just once.
    const QSet<QString> before = printedKeys(*prefs);
    QList<KitchenLine> out;
    QStringList fresh;
    for (KitchenLine &line : lines) {
        if (line.fireKey && before.contains(*line.fireKey))
            continue;
        if (line.fireKey && !fresh.contains(*line.fireKey))
            fresh.push_back(*line.fireKey);
        out.push_back(std::move(line));
    }
    // With no new key there is nothing to record, and the stored list is not rewritten.
    if (fresh.isEmpty())
        return out;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList kept;
    for (const PrintedEntry &e : heldEntries(*prefs))
        kept.push_back(QString::number(e.at) + QLatin1Char(' ') + e.key);
    for (const QString &key : std::as_const(fresh))
        kept.push_back(QString::number(now) + QLatin1Char(' ') + key);
    // New keys stand at the end, so cutting from the front drops the earliest recorded: of 5003
    // entries the first 3 go.
    if (kept.size() > KeepEntries)
        kept.erase(kept.begin(), kept.end() - KeepEntries);
    prefs->group([&] { prefs->setStringList(PrintedKey, kept); });
    return out;
}

// The prefixes "order/" and "course/" keep the two kinds of key apart in the one stored list.
// Changing either format makes keys already stored unrecognisable, so those lines could print
// again.
QString KitchenPrintLedger::orderLineKey(const QString &clientUuid, const QString &lineId)
{
    return QStringLiteral("order/") + clientUuid + QLatin1Char('/') + lineId;
}

// The course number is part of the key, so the same item fired under another course counts as a
// new print.
QString KitchenPrintLedger::courseItemKey(const QString &orderRef,
                                          const QString &itemId,
                                          qint64 course)
{
    return QStringLiteral("course/") + orderRef + QLatin1Char('/') + itemId + QLatin1Char('/')
           + QString::number(course);
}

// ---- routing ------------------------------------------------------------------------------------

QList<StationBucket> groupLinesByStation(const QList<KitchenLine> &lines,
                                         const QList<KitchenStationConfig> &stations)
{
    // A later station with the same name takes the name over.
    QHash<QString, QString> idByName;
    for (const KitchenStationConfig &s : stations)
        idByName.insert(normalised(s.name), s.id);
    QList<StationBucket> buckets;
    QHash<QString, qsizetype> bucketById;
    for (const KitchenStationConfig &s : stations) {
        // A repeated id keeps its first bucket, so each id prints one ticket.
        if (bucketById.contains(s.id))
            continue;
        // The index stays valid because buckets are only appended while it is in use.
        bucketById.insert(s.id, buckets.size());
        buckets.push_back({s, {}});
    }
    StationBucket unassigned;
    for (const KitchenLine &line : lines) {
        const QString key = normalised(line.station);
        // A name that matches no station is treated like no name: a cooked line goes to the
        // unassigned bucket, which has no station set.
        if (!key.isEmpty() && idByName.contains(key))
            buckets[bucketById.value(idByName.value(key))].lines.push_back(line);
        else if (line.isCooked)
            unassigned.lines.push_back(line);
        // A product that is not a dish, without a station of its own, is printed nowhere.
    }
    // Buckets without lines are dropped, so no empty ticket is printed. The rest keep the order of
    // the stations, with the unassigned bucket last.
    QList<StationBucket> out;
    for (StationBucket &b : buckets)
        if (!b.lines.isEmpty())
            out.push_back(std::move(b));
    if (!unassigned.lines.isEmpty())
        out.push_back(std::move(unassigned));
    return out;
}

// Checks the fields in the same order as realSend, so the text names the printer that would really
// be used.
QString KitchenPrintTarget::text() const
{
    if (windowsPrinter)
        return *windowsPrinter;
    if (!ip)
        return QStringLiteral("принтер кассы");
    return *ip + QLatin1Char(':') + QString::number(port);
}

QString KitchenTickets::unassignedTitle()
{
    return QStringLiteral("Кухня");
}

// The Windows printer comes first, then the network address. A target with neither set means the
// till's own printer, which is why fire can pass an empty one.
QCoro::Task<> KitchenTickets::realSend(KitchenPrintTarget target, QStringList lines)
{
    if (target.windowsPrinter) {
        PrinterSettings spooler;
        spooler.useWindows = true;
        spooler.windowsPrinter = *target.windowsPrinter;
        co_await ReceiptPrinter::printLines(spooler, lines);
    } else if (target.ip) {
        co_await ReceiptPrinter::sendBytes(*target.ip, target.port, ReceiptPrinter::encode(lines));
    } else {
        // The till's own printer, as configured at this moment.
        co_await ReceiptPrinter::printLines(co_await PrinterSettings::load(), lines);
    }
}

// Prints one ticket per bucket, all at the same time, and gives back the failures once every print
// has ended. An empty list means that none failed or that there was nothing to print. Failures
// appear in the order they happen, not in station order.
QCoro::Task<QList<KitchenPrintFailure>> KitchenTickets::fire(KitchenTicketHeader header,
                                                             QList<KitchenLine> lines,
                                                             QList<KitchenStationConfig> stations,
                                                             int width)
{
    QList<KitchenPrintFailure> failures;
    // This check must stay before the claim: with no stations set up nothing is printed, so no key
    // may be recorded as printed.
    if (stations.isEmpty() || lines.isEmpty())
        co_return failures;
    // A fire the kitchen has had already is not cooked twice.
    lines = KitchenPrintLedger::claim(std::move(lines));
    if (lines.isEmpty())
        co_return failures;
    const QList<StationBucket> buckets = groupLinesByStation(lines, stations);
    const auto send = [](KitchenPrintTarget target, QStringList ticket) {
        return realSend(std::move(target), std::move(ticket));
    };

    // Everything below runs on this thread's event loop: the failure list needs no lock.
    auto primaryThenBackup
        = [&failures, send](KitchenStationConfig station, QStringList ticket) -> QCoro::Task<> {
        // Left empty when the station has neither a Windows printer nor an address, which sends
        // its ticket to the till's own printer.
        KitchenPrintTarget primary;
        if (station.windowsPrinter && !station.windowsPrinter->isEmpty())
            primary.windowsPrinter = station.windowsPrinter;
        else if (const auto ip = trimmedAddress(station.printerIp))
            primary = {ip, station.printerPort, std::nullopt};
        std::optional<QString> error = co_await attempt(primary, ticket, send);
        if (!error)
            co_return;
        // The backup is tried only after the primary has failed, and a success there reports
        // nothing. If both fail, the two texts are joined into one failure, such as "first;
        // second".
        if (const auto backupIp = trimmedAddress(station.backupPrinterIp)) {
            const KitchenPrintTarget backup{
                backupIp,
                station.backupPrinterPort.value_or(PrinterSettings::DefaultPort),
                std::nullopt};
            const std::optional<QString> backupError = co_await attempt(backup, ticket, send);
            if (!backupError)
                co_return;
            error = *error + QStringLiteral("; ") + *backupError;
        }
        failures.push_back({station.name, false, *error});
    };
    auto duplicate
        = [&failures, send](KitchenStationConfig station, QStringList ticket) -> QCoro::Task<> {
        // A station without a duplicate address simply has no copy. A failed copy is reported with
        // the flag set to true, which tells it from a failed main ticket.
        const auto ip = trimmedAddress(station.duplicatePrinterIp);
        if (!ip)
            co_return;
        const KitchenPrintTarget target{
            ip, station.duplicatePrinterPort.value_or(PrinterSettings::DefaultPort), std::nullopt};
        if (const auto error = co_await attempt(target, ticket, send))
            failures.push_back({station.name, true, *error});
    };
    // Captures by reference, so it and the lists it reads must live until its tasks have finished;
    // fire awaits them before returning.
    auto printBucket = [&](qsizetype index) -> QCoro::Task<> {
        const StationBucket &bucket = buckets[index];
        QList<KitchenLine> others;
        // A combined ticket also lists the lines of all other buckets, the unassigned one
        // included, so the station sees the whole fire.
        if (bucket.station && bucket.station->combinedTicket)
            for (qsizetype i = 0; i < buckets.size(); ++i)
                if (i != index)
                    others += buckets[i].lines;
        const QString title = bucket.station ? bucket.station->name : unassignedTitle();
        const QStringList ticket = buildKitchenTicket(header, others, bucket.lines, title, width);
        if (!bucket.station) {
            // Named, not a temporary: g++ 12 destroys temporaries inside co_await twice.
            const KitchenPrintTarget tillPrinter;
            if (const auto error = co_await attempt(tillPrinter, ticket, send))
                failures.push_back({unassignedTitle(), false, *error});
            co_return;
        }
        // The duplicate gets its copy whatever the primary does.
        QCoro::Task<> main = primaryThenBackup(*bucket.station, ticket);
        QCoro::Task<> copy = duplicate(*bucket.station, ticket);
        co_await std::move(main);
        co_await std::move(copy);
    };

    // Tasks start running when made: every bucket prints at once.
    std::vector<QCoro::Task<>> running;
    running.reserve(size_t(buckets.size()));
    for (qsizetype i = 0; i < buckets.size(); ++i)
        running.push_back(printBucket(i));
    // Awaiting in turn does not slow the prints, which are already running; it only holds back the
    // return until the last one has ended.
    for (QCoro::Task<> &task : running)
        co_await std::move(task);
    co_return failures;
}

// ---- the kitchen's progress ------------------------------------------------------------------

bool kitchenItemShown(const object &item)
{
    const std::optional<QString> type = textMember(item, "type");
    return type != QLatin1String("goods") && type != QLatin1String("prepared");
}

// A missing, mistyped or empty status reads as "new", so such an item keeps its order from being
// done.
QString kitchenItemState(const object &item)
{
    const QString state = textMember(item, "prepStatus").value_or(QString());
    return state.isEmpty() ? QStringLiteral("new") : state;
}

bool kitchenStateDone(const QString &state)
{
    return state == QLatin1String("ready") || state == QLatin1String("served");
}

// Has three answers: no value when there is no item list or nothing in it is shown to the kitchen,
// false at the first unfinished item, true when all shown items are done. A ready dish beside
// goods gives true; goods alone give no value.
std::optional<bool> kitchenOrderDone(const object &order)
{
    const value *items = member(order, "items");
    if (!items || !items->is_array())
        return std::nullopt;
    std::optional<bool> done;
    for (const value &v : items->get_array()) {
        if (!v.is_object() || !kitchenItemShown(v.get_object()))
            continue;
        if (!kitchenStateDone(kitchenItemState(v.get_object())))
            return false;
        // Set only once a shown item has proved done, so an order with nothing to cook is not
        // reported as finished.
        done = true;
    }
    return done;
}

} // namespace tovu
