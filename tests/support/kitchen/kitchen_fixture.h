#pragma once

// The kitchen display's test pieces: orders built from a few fields, a fresh store holding them
// (and a menu feed), the display's state over that store with a clock the test moves, and prompts
// that answer the reason dialog from a script and keep the toasts.

#include "kitchen_display.h"
#include "offline/offline_fixture.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <string_view>

namespace tovu::test {

// Scripted answers of the reason dialog (none: closed without confirming) and the toasts shown.
class ScriptedKdsPrompts final : public KdsPrompts
{
public:
    QCoro::Task<std::optional<QString>> pickReason(QString confirmLabel,
                                                   QString subtitle,
                                                   QString title) override;
    void toast(const QString &text, bool error) override;

    std::deque<std::optional<QString>> answers;
    QStringList titles;    // every dialog's title, in order
    QStringList subtitles; // every dialog's subtitle, in order
    QStringList toasts;
    QList<bool> errors;
};

class KdsFixture : public OfflineFixture
{
protected:
    static inline const QString Loc = QStringLiteral("loc-1");
    static constexpr std::string_view PlainFeed = R"({"currency":"UZS","categories":[],
        "products":[],"capabilities":{"kdsEnabled":true}})";
    static constexpr std::string_view OfflineOpsFeed = R"({"currency":"UZS","categories":[],
        "products":[],"capabilities":{"kdsEnabled":true,"offlineOps":true}})";

    void TearDown() override;

    // Starts the store on the orders (a JSON list) and the feed, as the device keeps them.
    void hold(std::string_view orders, std::string_view feed = PlainFeed);
    // The display's state over the store, built and read once.
    KdsState &display();

    // The outbox's item-state records as "orderId:itemIds:status" texts, in order.
    QStringList queuedStates() const;

    // The order created `minutesAgo` before the test's clock, as the server writes it.
    QString createdAgo(double minutesAgo) const;

    std::unique_ptr<KdsState> state;
    ScriptedKdsPrompts prompts;
};

} // namespace tovu::test
