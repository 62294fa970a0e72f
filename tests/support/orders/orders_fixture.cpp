/*
 * Runs the orders screen's state against a loopback HTTP server and scripted prompts, then lets a
 * test read what was asked and sent. A test fills the answers, calls `hold` to write the cached
 * preferences and start the store, and calls `orders` to build the state; `bodies`, `count` and
 * `queuedStatuses` show the outcome. SetUp and TearDown wrap the offline fixture's own, whose
 * set-up runs first and whose tear-down runs last.
 */
#include "orders/orders_fixture.h"

namespace tovu::test {

using standin::HttpRequest;
using standin::HttpResponse;

QCoro::Task<std::optional<QString>> ScriptedOrdersPrompts::orderDialog(boost::json::object order)
{
    dialogOrders.append(order);
    if (duringDialog)
        duringDialog();
    std::optional<QString> word;
    // The answer is taken after the hook, so `duringDialog` can still add one. With one word
    // queued, the first dialog returns it and the second returns nullopt, which reads as
    // dismissed.
    if (!words.empty()) {
        word = words.front();
        words.pop_front();
    }
    co_return word;
}

QCoro::Task<> ScriptedOrdersPrompts::openTill(std::optional<MenuTable> table)
{
    tillTables.append(std::move(table));
    co_return;
}

QCoro::Task<bool> ScriptedOrdersPrompts::confirm(
    QString title, QString message, QString, QString, bool)
{
    confirmTitles.append(title);
    confirmMessages.append(message);
    if (duringConfirm)
        duringConfirm();
    // A script that has run out declines.
    bool yes = false;
    if (!confirms.empty()) {
        yes = confirms.front();
        confirms.pop_front();
    }
    co_return yes;
}

void ScriptedOrdersPrompts::toast(const QString &text, ToastKind kind)
{
    toasts.append(text);
    kinds.append(kind);
    // Runs once both lists hold the toast, so the hook can read its text and kind.
    if (onToast)
        onToast();
}

QCoro::Task<std::optional<QString>> ScriptedOrdersPrompts::checkDialog(boost::json::object)
{
    std::optional<QString> word;
    if (!checkWords.empty()) {
        word = checkWords.front();
        checkWords.pop_front();
    }
    co_return word;
}

void ScriptedOrdersPrompts::closeWithBanquet(boost::json::object banquet)
{
    closedWith.append(std::move(banquet));
}

void OrdersFixture::SetUp()
{
    OfflineFixture::SetUp();
    ASSERT_NE(http.listen(), 0);
    // Takes a pointer, not a copy: a test may change an answer text after SetUp, and the next
    // request gets the new text.
    const auto answer = [](const std::string *text) {
        return [text](const HttpRequest &) {
            return HttpResponse::json(QByteArray::fromStdString(*text));
        };
    };
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"),
                  patch = QStringLiteral("PATCH");
    http.route(get, QStringLiteral("/api/orders"), answer(&activeAnswer));
    http.route(get, QStringLiteral("/api/orders/unpaid"), answer(&unpaidAnswer));
    http.route(get, QStringLiteral("/api/orders/deliveries"), answer(&deliveriesAnswer));
    http.route(get, QStringLiteral("/api/reservations"), answer(&banquetsAnswer));
    http.route(get, QStringLiteral("/api/pos/:locationId/roster"), answer(&rosterAnswer));
    const auto ok = [](const HttpRequest &) {
        return HttpResponse::json(QByteArrayLiteral("{\"ok\":true}"));
    };
    for (const char *path : {"/api/orders/:orderId/pay",
                             "/api/orders/:orderId/prepay",
                             "/api/orders/:orderId/fire-course",
                             "/api/orders/:orderId/status",
                             "/api/tables/:tableId/close-tab"})
        http.route(post, QString::fromLatin1(path), ok);
    http.route(patch, QStringLiteral("/api/orders/:orderId/delivery"), ok);
    http.route(patch, QStringLiteral("/api/reservations/:id"), ok);
    // Must follow the base SetUp, which set a closed address that would make these calls fail.
    setApiBase(http.baseUrl());
}

void OrdersFixture::TearDown()
{
    // The state and the language scope were built on `host`, so the pointer is cleared and the
    // scope ended before `host` goes. All of it precedes the base tear-down, which resets the
    // store the screen works over.
    state = nullptr;
    language.reset();
    host.reset();
    OfflineFixture::TearDown();
}

void OrdersFixture::hold(std::string_view orders, std::string_view feed, std::string_view lists)
{
    prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromUtf8(feed));
    prefs().setString(key(Loc, QStringLiteral("activeOrders")), QString::fromUtf8(orders));
    // Each list gets its own preference: {"deliveries":[]} is kept as "[]" under
    // "tovu.offline.loc-1.list.deliveries". The writes come before `start` so that the store finds
    // them.
    for (const auto &kv : obj(lists))
        prefs().setString(key(Loc,
                              QStringLiteral("list.")
                                  + QString::fromUtf8(kv.key().data(), qsizetype(kv.key().size()))),
                          QString::fromStdString(boost::json::serialize(kv.value())));
    test::await(store().start(Loc));
}

OrdersScreenState &OrdersFixture::orders(RosterUser user)
{
    // Only the first call builds the state; a user passed to a later call is ignored.
    if (!state) {
        host = std::make_unique<QObject>();
        language = std::make_unique<TestLanguageScope>(host.get(), QStringLiteral("en"));
        state = new OrdersScreenState(TovuApi(Loc), std::move(user), prompts, dialogs, host.get());
        state->setClock([this] { return clock.toLocalTime(); });
    }
    return *state;
}

QList<boost::json::object> OrdersFixture::bodies(const char *method, const char *route) const
{
    QList<boost::json::object> out;
    // A request without a body still adds an empty object, so list positions match the order of
    // requests.
    for (const HttpRequest &r : http.requests())
        if (r.method == QLatin1String(method) && r.route == QLatin1String(route))
            out.append(r.body.isEmpty()
                           ? boost::json::object()
                           : json::asObject(json::parse(r.body.toStdString()), "body"));
    return out;
}

int OrdersFixture::count(const char *method, const char *route) const
{
    return http.countRequests(QString::fromLatin1(method), QString::fromLatin1(route));
}

QStringList OrdersFixture::queuedStatuses() const
{
    QStringList out;
    // Other kinds of record are skipped. A missing field becomes empty text, so a record for "o-1"
    // without a status gives "o-1:".
    for (const auto &e : store().outbox())
        if (json::optionalString(e, "_kind") == QStringLiteral("order_status"))
            out.append(json::optionalString(e, "orderId").value_or(QString()) + QLatin1Char(':')
                       + json::optionalString(e, "status").value_or(QString()));
    return out;
}

PaymentResult cashPayment(qint64 amount, qint64 change)
{
    PaymentResult r;
    // Change is kept apart and not taken off the amount: cashPayment(50000, 5000) holds one cash
    // payment of 50000 and a change of 5000.
    r.change = change;
    boost::json::object p;
    p["method"] = "cash";
    p["amount"] = amount;
    r.payments.push_back(std::move(p));
    return r;
}

} // namespace tovu::test
