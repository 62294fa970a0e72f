#include "floor/floor_fixture.h"

#include "api_json.h"
#include "escpos_text.h"
#include "fake_printer.h"
#include "pixels.h"
#include "printer.h"
#include "uuid.h"

#include <QSet>

namespace tovu::test {

QStringList strs(const std::vector<const char *> &texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

MenuTable floorTable(const TablePlace &place)
{
    MenuTable t;
    t.id = QString::fromUtf8(place.id);
    // The name is derived from the id, so "free" becomes "FREE" and a test can tell the two apart.
    t.name = t.id.toUpper();
    if (place.zone)
        t.zone = QString::fromUtf8(place.zone);
    t.x = place.x;
    t.y = place.y;
    t.width = place.w;
    t.height = place.h;
    t.rotation = place.rotation;
    t.isRound = place.round;
    t.seats = place.seats;
    return t;
}

// Position, size and seats are not set here, so they keep whatever MenuTable starts with; only the
// id, the name and an optional zone are filled in.
MenuTable unplacedTable(const char *id, const char *zone)
{
    MenuTable t;
    t.id = QString::fromUtf8(id);
    t.name = t.id.toUpper();
    if (zone)
        t.zone = QString::fromUtf8(zone);
    return t;
}

FloorObject floorObject(const ObjectPlace &place)
{
    FloorObject o;
    o.kind = QString::fromUtf8(place.kind);
    // A null colour, label or zone leaves the field at FloorObject's own default.
    if (place.color)
        o.color = QString::fromUtf8(place.color);
    if (place.label)
        o.label = QString::fromUtf8(place.label);
    o.x = place.x;
    o.y = place.y;
    o.width = place.w;
    o.height = place.h;
    o.rotation = place.rotation;
    if (place.zone)
        o.zone = QString::fromUtf8(place.zone);
    return o;
}

boost::json::object summaryRow(std::string_view json)
{
    // The text has to be one JSON object: malformed text makes the parse throw.
    return json::parse(json).as_object();
}

TableReservation booking(const char *tableId, const QDateTime &startsAt, const char *kind)
{
    TableReservation r;
    // The id follows from the table alone ("booked" gives "res-booked"), so two bookings of one
    // table share an id.
    r.id = QStringLiteral("res-") + QString::fromUtf8(tableId);
    r.tableId = QString::fromUtf8(tableId);
    r.kind = QString::fromUtf8(kind);
    r.startsAt = startsAt;
    r.guestName = QStringLiteral("Азиза");
    return r;
}

BusyHall busyHall()
{
    BusyHall h;
    // A fixed local time, so ages and countdowns measured against it come out the same on every
    // run.
    h.now = QDateTime(QDate(2026, 3, 1), QTime(13, 0));
    h.tables = {
        floorTable({"free", 60, 60, 100, 80, 0, false, 4}),
        floorTable({"booked", 220, 60, 100, 80, 0, false, 6}),
        floorTable({"mine", 380, 60, 90, 90, 0, true, 4}),
        floorTable({"others", 60, 230, 120, 80, 45, false, 6}),
        floorTable({"ready", 240, 230, 90, 90, 0, true, 5}),
        floorTable({"late", 380, 230, 100, 80, 90, false, 8}),
        floorTable({"precheck", 540, 230, 100, 80, 0, false, 3}),
    };
    // 37 minutes before now is 12:23 local time, written in UTC as the rows' other timestamp is.
    const QString opened = h.now.addSecs(-37 * 60).toUTC().toString(Qt::ISODate);
    // `rest` is pasted in as the last members of the object, so it has to be valid JSON members
    // without a leading or trailing comma. "free" and "booked" get no row at all, which is what
    // sets them apart from the occupied tables.
    auto row = [&](const char *id, const char *rest) {
        const std::string text = std::string(R"({"tableId":")") + id + R"(","total":12450000,)"
                                 + R"("guestCount":3,"waiterName":"Азиз","openedAt":")"
                                 + opened.toStdString() + "\"," + rest + "}";
        h.rows.insert(QString::fromUtf8(id), summaryRow(text));
    };
    // "u-me" equals the hall's userId, which makes this the user's own table; "others" differs
    // from it in the waiter alone.
    row("mine", R"("waiterId":"u-me","prepState":"normal")");
    row("others", R"("waiterId":"u-other","prepState":"normal")");
    row("ready", R"("waiterId":"u-other","prepState":"ready")");
    row("late", R"("waiterId":"u-me","prepState":"late")");
    row("precheck", R"("waiterId":"u-me","billRequestedAt":"2026-03-01T07:50:00Z")");
    // 90 minutes after now, so the guests are due at 14:30.
    h.reservations.insert(QStringLiteral("booked"), booking("booked", h.now.addSecs(90 * 60)));
    // A booking of a busy table shows no badge.
    h.reservations.insert(QStringLiteral("mine"), booking("mine", h.now.addSecs(30 * 60)));
    h.objects = {
        floorObject({"rect", "#6D28D9", "VIP", 520, 30, 160, 150}),   // zone
        floorObject({"circle", "#2F855A", nullptr, 700, 60, 50, 50}), // plant
        floorObject({"circle", nullptr, nullptr, 710, 140, 36, 36}),  // column
        floorObject({"rect", "#55555C", "Сцена", 700, 230, 120, 80}), // solid
        floorObject({"half", nullptr, "Диван", 700, 330, 140, 40}),   // solid half
        floorObject({"half", "#0EA5E9", "Лаунж", 520, 330, 160, 50}), // zone half
        floorObject({"rect", "#7DD3FC", nullptr, 60, 16, 420, 12}),   // window
        floorObject({"rect", "#C9A27A", nullptr, 240, 380, 90, 20}),  // door
        floorObject({"rect", "#8B5E3C", "Бар", 860, 40, 60, 330}),    // bar
        floorObject({"rect", "#55555C", "Стена", 40, 420, 800, 12}),  // wall
        floorObject({"label", "#EBEBF5", "Зал", 60, 440, 200, 40}),   // label
        floorObject({"image", nullptr, nullptr, 0, 0, 3000, 3000}),   // never drawn
        floorObject({"circle", "#bad", "Круг", 560, 420, 60, 60}),    // zone, bad colour
    };
    return h;
}

int colourPixels(const QImage &image, QRgb color, const QRectF &area, int tolerance)
{
    // toAlignedRect() rounds outwards, so pixels cut by the edge count too: x from 10.4 to 15.4
    // covers the columns 10 to 15. The intersection then keeps the scan inside the picture when
    // the area hangs over its border.
    const QRect within = area.toAlignedRect().intersected(image.rect());
    return within.isEmpty() ? 0 : pixelsNear(image, color, tolerance, within);
}

int distinctColours(const QImage &image)
{
    // Every fifth pixel in both directions is sampled, so a 100 by 100 picture costs 400 reads.
    // Details thinner than five pixels can fall between the samples.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

void FloorStoreFixture::holdFloor(std::string_view feed, std::optional<std::string_view> summary)
{
    // Both preferences are written before the store starts, because it starts on what the device
    // already holds.
    prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromUtf8(feed));
    // Without a summary the key is left alone, not cleared, so one stored earlier in the same test
    // stays in place.
    if (summary)
        prefs().setString(key(Loc, QStringLiteral("tables")), QString::fromUtf8(*summary));
    test::await(store().start(Loc));
}

namespace {

// The value is a by-value parameter and so lives in the coroutine's own frame; the task stays
// valid after the dialog lambda that made it has returned.
template<typename T>
QCoro::Task<T> answered(T value)
{
    co_return value;
}

QCoro::Task<> finished()
{
    co_return;
}

// T is deduced from both arguments, so the fallback has to be of the queue's exact element type;
// that is why callers spell out an empty std::optional instead of passing std::nullopt.
template<typename T>
T takeNext(std::deque<T> &queue, T fallback)
{
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

} // namespace

// The script and the print function are taken by value, since the coroutine may be suspended in a
// print after its caller's arguments are gone.
QCoro::Task<> pressPrint(std::shared_ptr<ScriptedTableDialogs> script,
                         std::function<QCoro::Task<>()> print,
                         int presses)
{
    // A failed press leaves the preview open for the next one. With three presses and a printer
    // that fails once, the outcomes are its message and then "printed", and the third press is not
    // made. An empty print function records nothing.
    for (int i = 0; i < presses && print; ++i) {
        QString outcome = QStringLiteral("printed");
        // Only a PrinterException counts as an outcome; another exception leaves through the task
        // to whoever awaits the preview.
        try {
            co_await print();
        } catch (const PrinterException &e) {
            outcome = e.message;
        }
        script->printOutcomes << outcome;
        if (outcome == QLatin1String("printed"))
            break; // the preview closes
    }
}

QStringList ScriptedTableDialogs::optionLabels(qsizetype n) const
{
    QStringList out;
    // `n` counts from zero and has to be a picker that was already asked for.
    for (const TillOption &o : optionAsks.at(n).second)
        out << o.label;
    return out;
}

QStringList ScriptedTableDialogs::toastTexts() const
{
    QStringList out;
    for (const auto &t : toasts)
        out << t.first;
    return out;
}

// Each lambda records its question before taking an answer, so a dismissed dialog still shows up
// in the script. The lambdas are no coroutines themselves: they hand data to one as arguments, so
// no suspended task depends on their captures.
TableActionContext scriptedContext(const std::shared_ptr<ScriptedTableDialogs> &script)
{
    TableActionContext c;
    c.toast = [script](const QString &text, bool error) {
        script->toasts.append({text, error});
    };
    c.option = [script](QString title, QList<TillOption> options) {
        script->optionAsks.append({title, options});
        return answered(takeNext(script->options, std::optional<QString>()));
    };
    c.number = [script](QString title, std::optional<qint64> initial, qint64 min, qint64 max) {
        script->numberAsks.append({title, initial, min, max});
        return answered(takeNext(script->numbers, std::optional<qint64>()));
    };
    c.confirm = [script](TableQuestion q) {
        script->questions.append(q);
        return answered(takeNext(script->confirms, false));
    };
    c.payment = [script](QString currency, qint64 due, bool extras) {
        script->paymentAsks.append({currency, due});
        // Kept in step with paymentAsks: the same index in both lists describes the same payment.
        script->paymentExtras.append(extras);
        return answered(takeNext(script->payments, std::optional<PaymentResult>()));
    };
    c.busy = [script](std::function<QCoro::Task<boost::json::object>()> call) {
        // Counts the run and passes the call's own task on, so its result or exception reaches the
        // screen unchanged.
        ++script->busyRuns;
        return call();
    };
    c.preview = [script](TablePreview preview) {
        script->previews.append(preview);
        // Presses are taken per preview: with 2 and 1 queued, the first preview gets up to two,
        // the second one, and later ones none.
        return pressPrint(script, preview.print, takeNext(script->printPresses, 0));
    };
    c.openTill = [script](TillScreenArgs args) {
        script->tills.append(args);
        return finished();
    };
    return c;
}

boost::json::object orderWithASecondCourse(const QString &locationId, const char *tableId)
{
    // The total has to match the lines: 1 × 4500000 + 2 × 900000 = 6300000. A new clientUuid each
    // time makes two bodies two separate orders.
    return boost::json::object{
        {"clientUuid", json::jstr(newUuid())},
        {"locationId", json::jstr(locationId)},
        {"tableId", tableId},
        {"waiterId", "u-waiter"},
        {"cashierId", "u-waiter"},
        {"guestCount", 2},
        {"lines",
         boost::json::array{
             {{"productId", "p-plov"}, {"quantity", 1}, {"unitPrice", 4500000}, {"course", 1}},
             {{"productId", "p-samsa"}, {"quantity", 2}, {"unitPrice", 900000}, {"course", 2}}}},
        {"total", 6300000},
        {"source", "pos"}};
}

void stationsPrintTo(boost::json::object &menu,
                     const FakeTcpPrinter &hot,
                     const FakeTcpPrinter &cold,
                     const FakeTcpPrinter &bar)
{
    for (boost::json::value &v : menu.at("kitchenStations").as_array()) {
        boost::json::object &s = v.as_object();
        const std::string id(s.at("id").as_string());
        // A station that is neither "hot" nor "cold" goes to the bar printer. Only the port is
        // rewritten; the station's address stays as the menu has it.
        s["printerPort"] = id == "hot" ? hot.port() : id == "cold" ? cold.port() : bar.port();
        // With the spares gone, a station's paper has one place to go, so a failed print cannot
        // turn up on another device. Erasing an absent key does nothing.
        for (const char *spare :
             {"backupPrinterIp", "backupPrinterPort", "duplicatePrinterIp", "duplicatePrinterPort"})
            s.erase(spare);
    }
}

void printersOnLoopback(boost::json::object &menu,
                        PreferenceStore &preferences,
                        FakeTcpPrinter &hot,
                        FakeTcpPrinter &cold,
                        FakeTcpPrinter &bar,
                        FakeTcpPrinter &receipt)
{
    // Listening comes first, since the ports copied into the menu and the preferences below are
    // those of running printers.
    for (FakeTcpPrinter *printer : {&hot, &cold, &bar, &receipt})
        printer->listen();
    stationsPrintTo(menu, hot, cold, bar);
    preferences.setString(QStringLiteral("tovu.printer.host"), QStringLiteral("127.0.0.1"));
    preferences.setInt(QStringLiteral("tovu.printer.port"), receipt.port());
}

QString printedText(const FakeTcpPrinter &printer)
{
    QStringList out;
    for (const QByteArray &doc : printer.documents())
        out << standin::escposToText(doc);
    return out.join(u'\n');
}

void FloorServerFixture::startFloor(const QStringList &permissions,
                                    const std::function<void()> &beforeFeed)
{
    // A failed ASSERT returns from this function only; the calling test goes on with `state` still
    // null unless it checks for the failure.
    ASSERT_NE(server.listen(), 0);
    setApiBase(server.baseUrl());
    receipt.listen();
    // Runs before the menu is serialized, so its edits reach the store, and after the receipt
    // printer listens, so it can already use that port.
    if (beforeFeed)
        beforeFeed();
    holdFloor(json::serialize(server.menu()));
    prefs().setString(QStringLiteral("tovu.printer.host"), QStringLiteral("127.0.0.1"));
    prefs().setInt(QStringLiteral("tovu.printer.port"), receipt.port());
    RosterUser waiter;
    waiter.id = QStringLiteral("u-waiter");
    waiter.name = QStringLiteral("Bekzod Aliev");
    waiter.permissions = permissions;
    state = std::make_unique<TablesState>(TovuApi(Loc), waiter, true);
    // The context is set before start(), so a dialog opened from the first moment is answered by
    // the script.
    state->setContext(scriptedContext(script));
    state->start();
}

void FloorServerFixture::TearDown()
{
    // Left to the fixture's destructor, the state would outlive the base TearDown() and the store
    // it works on.
    state.reset();
    FloorStoreFixture::TearDown();
}

} // namespace tovu::test
