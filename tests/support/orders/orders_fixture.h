#pragma once

// The shift orders screen's test pieces: a fresh store holding a menu feed, active orders and the
// named lists; a loopback server that answers the screen's calls and keeps their bodies; prompts
// and till dialogs that answer from a script and keep what was asked and toasted. English texts.
// The bodies are compiled once, in orders_fixture.cpp.

#include "offline/offline_fixture.h"
#include "orders_screen.h"
#include "till/till_state_fixture.h"

#include "http_server.h"

#include <deque>
#include <memory>

namespace tovu::test {

class ScriptedOrdersPrompts final : public OrdersPrompts
{
public:
    std::deque<std::optional<QString>> words; // order dialog answers; empty: dismissed
    QList<boost::json::object> dialogOrders;
    QList<std::optional<MenuTable>> tillTables;
    std::deque<bool> confirms;
    QStringList confirmTitles;
    QStringList confirmMessages;
    QStringList toasts;
    QList<ToastKind> kinds;
    // Runs inside the order dialog before it answers (a second press while one runs).
    std::function<void()> duringDialog;
    std::function<void()> onToast;

    QCoro::Task<std::optional<QString>> orderDialog(boost::json::object order) override;
    QCoro::Task<> openTill(std::optional<MenuTable> table) override;
    QCoro::Task<bool> confirm(QString title,
                              QString message,
                              QString confirmLabel,
                              QString cancelLabel,
                              bool danger) override;
    void toast(const QString &text, ToastKind kind) override;
    std::deque<std::optional<QString>> checkWords; // check dialog answers; empty: dismissed
    std::function<void()> duringConfirm;
    QCoro::Task<std::optional<QString>> checkDialog(boost::json::object check) override;
    QList<boost::json::object> closedWith;
    void closeWithBanquet(boost::json::object banquet) override;
};

class OrdersFixture : public OfflineFixture
{
protected:
    static inline const QString Loc = QStringLiteral("loc-1");
    static constexpr std::string_view Feed = R"({"currency":"UZS","categories":[],"products":[],
        "tables":[{"id":"t-1","name":"1"},{"id":"t-2","name":"2"}],
        "aggregators":[{"key":"wolt","label":"Wolt"}],"capabilities":{"offlineOps":true}})";

    void SetUp() override;
    void TearDown() override;

    // Starts the store on the orders (a JSON list) and the feed, as the device keeps them;
    // `lists` adds named lists ({"deliveries":[...]}).
    void hold(std::string_view orders, std::string_view feed = Feed, std::string_view lists = "{}");
    // The screen's state over the store (built once), its language English.
    OrdersScreenState &orders(RosterUser user = cashier());

    // The bodies of the requests to a route, in order.
    QList<boost::json::object> bodies(const char *method, const char *route) const;
    int count(const char *method, const char *route) const;
    // The outbox's order-status records as "orderId:status".
    QStringList queuedStatuses() const;

    standin::HttpServer http;
    // What the server answers; JSON texts.
    std::string activeAnswer = R"({"orders":[]})";
    std::string unpaidAnswer = "[]";
    std::string deliveriesAnswer = "[]";
    std::string banquetsAnswer = R"({"reservations":[]})";
    std::string rosterAnswer = R"({"roster":[]})";

    std::shared_ptr<ScriptedOrdersPrompts> prompts = std::make_shared<ScriptedOrdersPrompts>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<QObject> host;
    std::unique_ptr<TestLanguageScope> language;
    OrdersScreenState *state = nullptr;
};

// A payment answer with change.
PaymentResult cashPayment(qint64 amount, qint64 change = 0);

} // namespace tovu::test
