#pragma once

// The bookings' and the waitlist's screens in a window of their own over a fresh offline store
// that holds a small menu feed: lists kept on the device, scripted answers of the server's calls,
// and the toasts the screen shows.

#include "floor/floor_fixture.h"

#include "api_transport.h"
#include "day_keys.h"
#include "format.h"
#include "i18n.h"
#include "office_render.h"
#include "screen_host.h"
#include "tovu_toast.h"
#include "widget_taps.h"

#include <QApplication>

#include <qcorotimer.h>

#include <deque>
#include <memory>

namespace tovu::test {

using namespace std::chrono_literals;

// The feed: two tables, cash, a card and the waiter's own cash.
inline constexpr std::string_view BookingsFeed = R"({"currency":"UZS","categories":[],
  "products":[],"tables":[{"id":"t-1","name":"Window 1"},{"id":"t-2","name":"Terrace"}],
  "paymentMethods":[{"key":"cash","label":"Cash"},{"key":"card","label":"Card"},
                    {"key":"waiter_cash","label":"Cash to me"}]})";

class BookingsFixture : public FloorStoreFixture
{
protected:
    void SetUp() override
    {
        FloorStoreFixture::SetUp();
        setApiBase(closedLoopbackBase());
        holdFloor(BookingsFeed);
    }
    void TearDown() override
    {
        host.reset();
        setFormattingLanguageSource({});
        setCurrentInstantSource({});
        FloorStoreFixture::TearDown();
    }

    // A window in the language, its navigator showing an empty root page.
    void openHost(const char *language = "en", QSize size = QSize(1000, 700))
    {
        ScreenHost::Options options;
        options.language = QString::fromUtf8(language);
        options.direction = layoutDirectionFor(options.language);
        options.size = size;
        host = std::make_unique<ScreenHost>(options);
        LocaleController *locale = host->locale();
        setFormattingLanguageSource([locale] { return locale->code(); });
        host->show(new QWidget);
    }

    // The device keeps `list` under the list name, as an earlier load left it.
    void keep(const QString &name, std::string_view list)
    {
        prefs().setString(key(Loc, QStringLiteral("list.") + name), QString::fromUtf8(list));
        OfflineStore::resetInstanceForTests();
        test::await(store().start(Loc));
    }

    // The next answer of the fetch (none left or none: the server out of reach).
    OfflineStore::ListCall scriptedFetch()
    {
        return [this](TovuApi) {
            ++fetches;
            std::optional<boost::json::value> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            return fetchAnswer(answer, gate);
        };
    }
    // A call that records its request and fails while `failures` says so.
    template<typename Describe>
    auto scriptedCall(QStringList &calls, Describe describe)
    {
        return [this, &calls, describe](auto... args) {
            calls << describe(args...);
            std::optional<int> failure;
            if (!failures.empty()) {
                failure = failures.front();
                failures.pop_front();
            }
            return callAnswer(failure, gate);
        };
    }

    // An answer that is not a list fails as the client's reading of it does.
    static QCoro::Task<boost::json::array> fetchAnswer(std::optional<boost::json::value> answer,
                                                       std::shared_ptr<bool> gate)
    {
        while (!*gate)
            co_await QCoro::sleepFor(5ms);
        if (!answer)
            throw ApiConnectionError(QStringLiteral("no answer"));
        if (answer->is_int64())
            throw ApiRejected(int(answer->as_int64()), QStringLiteral("Refused here"));
        if (!answer->is_array())
            throw JsonTypeError("entries: expected a list");
        co_return answer->as_array();
    }
    // 0: no connection; another status: refused with the server's text.
    static QCoro::Task<> callAnswer(std::optional<int> failure, std::shared_ptr<bool> gate)
    {
        while (!*gate)
            co_await QCoro::sleepFor(5ms);
        if (failure && *failure == 0)
            throw ApiConnectionError(QStringLiteral("no answer"));
        if (failure)
            throw ApiRejected(*failure, QStringLiteral("Refused here"));
    }

    QStringList toasts() const
    {
        QStringList out;
        for (const ToastWidget *t : host->window()->findChildren<ToastWidget *>())
            out << t->message();
        return out;
    }

    std::unique_ptr<ScreenHost> host;
    std::deque<std::optional<boost::json::value>> answers;
    std::deque<int> failures;
    std::shared_ptr<bool> gate = std::make_shared<bool>(true);
    int fetches = 0;
};

} // namespace tovu::test
