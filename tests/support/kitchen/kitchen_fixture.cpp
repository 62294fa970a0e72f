/*
 * Seeds the offline store through the preferences, builds the kitchen display's state over it on
 * first use, and reads back what the display queued in the outbox. A test calls `hold` before
 * `display`, since the state is built from what the store holds by then.
 */
#include "kitchen/kitchen_fixture.h"

namespace tovu::test {

QCoro::Task<std::optional<QString>> ScriptedKdsPrompts::pickReason(QString,
                                                                   QString subtitle,
                                                                   QString title)
{
    titles.append(title);
    subtitles.append(subtitle);
    // Stays empty when the script has run out, the same result as a scripted empty answer.
    std::optional<QString> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    co_return answer;
}

void ScriptedKdsPrompts::toast(const QString &text, bool error)
{
    toasts.append(text);
    errors.append(error);
}

void KdsFixture::TearDown()
{
    // The state works over the store, so it goes before the base fixture's teardown.
    state.reset();
    OfflineFixture::TearDown();
}

void KdsFixture::hold(std::string_view orders, std::string_view feed)
{
    // Both values must be written before the start that reads them.
    prefs().setString(key(Loc, QStringLiteral("menu")), QString::fromUtf8(feed));
    prefs().setString(key(Loc, QStringLiteral("activeOrders")), QString::fromUtf8(orders));
    test::await(store().start(Loc));
}

KdsState &KdsFixture::display()
{
    if (!state) {
        state = std::make_unique<KdsState>(TovuApi(Loc), nullptr);
        state->setClock([this] { return clock; });
        state->setPrompts(&prompts);
        state->rebuild();
    }
    return *state;
}

QStringList KdsFixture::queuedStates() const
{
    QStringList out;
    for (const auto &e : store().outbox()) {
        if (json::optionalString(e, "_kind") != QStringLiteral("items_status"))
            continue;
        // Items a and b of order o-1 set to ready give "o-1:a,b:ready"; a missing field leaves its
        // part empty.
        out.append(json::optionalString(e, "orderId").value_or(QString()) + QLatin1Char(':')
                   + json::stringsOrEmpty(e, "itemIds").join(QLatin1Char(',')) + QLatin1Char(':')
                   + json::optionalString(e, "status").value_or(QString()));
    }
    return out;
}

QString KdsFixture::createdAgo(double minutesAgo) const
{
    // Multiplied before the cast, so part minutes count: 1.5 becomes 90000 ms.
    return clock.addMSecs(-qint64(minutesAgo * 60000)).toUTC().toString(Qt::ISODateWithMs);
}

} // namespace tovu::test
