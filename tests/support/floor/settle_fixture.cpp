/*
 * Runs the settling flows without a real server. holdVenue() puts a three-table floor on a clean
 * outbox, and make() then builds a TablesState whose tab fetches and settle calls are lambdas into
 * this fixture. Each settle call is recorded first and then answered by answerNext() from one
 * queue shared by all four kinds, so answers are scripted in the order of the calls. make() has to
 * follow holdVenue(), as it notes the outbox size from which queued() counts.
 */
#include "floor/settle_fixture.h"

#include "api_transport.h"

namespace tovu::test {

void SettleFixture::SetUp()
{
    FloorStoreFixture::SetUp();
    // Queued operations stay in the outbox: their replay finds no server.
    setApiBase(closedLoopbackBase());
}

void SettleFixture::TearDown()
{
    // The state's lambdas hold `this`, so it goes before the rest of the fixture is taken down.
    state.reset();
    FloorStoreFixture::TearDown();
}

void SettleFixture::holdVenue(std::string_view capabilities)
{
    // What an earlier case queued would still change the floor.
    OfflineStore::resetInstanceForTests();
    // The outbox is cleared in both places it is kept, the preference and the journal file, and
    // only after the running store is dropped.
    prefs().remove(key(Loc, QStringLiteral("outbox")));
    if (const std::optional<QString> journal = OutboxJournal::filePath(Loc))
        QFile::remove(*journal);
    // `capabilities` lands between the braces: empty text gives {}, several members need their own
    // commas.
    const std::string feed = std::string(R"({"currency":"UZS","categories":[],"products":[],
        "capabilities":{)") + std::string(capabilities)
                             + R"(},
        "tables":[{"id":"m1","name":"5","zone":"Main","x":40,"y":40},
                  {"id":"m2","name":"7","zone":"Main","x":200,"y":40},
                  {"id":"m3","name":"9","zone":"Main","x":360,"y":40}]})";
    // "m3" has no summary row, which leaves it free.
    holdFloor(feed, R"({"tables":[{"tableId":"m1","total":100},{"tableId":"m2","total":200}]})");
}

void SettleFixture::giveTab(const char *tableId, std::string_view json)
{
    tabs[QString::fromUtf8(tableId)].append(obj(json));
}

namespace {

// Being a coroutine, it delivers the error when the task is awaited, as a failed request would,
// not at the call.
QCoro::Task<boost::json::object> tabAnswer(std::optional<boost::json::object> tab)
{
    if (!tab)
        throw ApiConnectionError(QStringLiteral("no answer"));
    co_return *tab;
}

QCoro::Task<bool> guestAnswer(QCoro::Task<> answer, bool closed)
{
    // Awaited first, so a scripted failure leaves here and `closed` is never returned.
    co_await std::move(answer);
    co_return closed;
}

} // namespace

QCoro::Task<> SettleFixture::answerNext()
{
    const Answer how = answers.empty() ? Answer::ok : answers.front();
    // Taken off before the switch may throw, so a retry meets the next answer instead of the same
    // failure.
    if (!answers.empty())
        answers.pop_front();
    switch (how) {
    case Answer::ok:
        break;
    case Answer::refused:
        throw ApiRejected(409, Refusal);
    case Answer::timedOut:
        throw ApiTimeout(QStringLiteral("POST timed out"));
    case Answer::serverError:
        throw ApiFailure::pathAndStatus(QStringLiteral("/api/tables"), 500);
    case Answer::malformed:
        throw JsonFormatError("not JSON");
    }
    co_return;
}

TablesState &SettleFixture::make(const QStringList &permissions)
{
    state.reset();
    m_fetched.clear();
    // Entries queued before this point are left out of queued() and queuedCount().
    m_outboxBase = store().outbox().size();
    script = std::make_shared<ScriptedTableDialogs>();
    RosterUser user;
    user.id = QStringLiteral("u-me");
    user.name = QStringLiteral("Bekzod");
    user.permissions = permissions;
    state = std::make_unique<TablesState>(TovuApi(Loc), user, true);
    state->setContext(scriptedContext(script));
    state->setTabFetch([this](QString tableId) {
        ++fetches;
        const QList<boost::json::object> list = tabs.value(tableId);
        std::optional<boost::json::object> tab;
        // The index stops at the last tab: with two tabs, three fetches give the first, the second
        // and the second again.
        if (!list.isEmpty())
            tab = list.at(std::min<qsizetype>(m_fetched[tableId]++, list.size() - 1));
        return tabAnswer(tab);
    });
    SettleCalls calls;
    calls.closeTab = [this](CloseTabCall call) {
        closes.append(call);
        return answerNext();
    };
    calls.payGuest = [this](PayGuestCall call) {
        guestPayments.append(call);
        // The flag is used up even if the payment fails: with answers timedOut, ok and a single
        // true, the first call throws and the retry reports false.
        const bool closed = !tableClosed.empty() && tableClosed.front();
        if (!tableClosed.empty())
            tableClosed.pop_front();
        return guestAnswer(answerNext(), closed);
    };
    calls.moveItem = [this](QString order, QString item, QString target, QString) {
        moves << order + u'/' + item + QStringLiteral("->") + target;
        return answerNext();
    };
    calls.merge = [this](QString target, QString source, QString) {
        merges << source + QStringLiteral("->") + target;
        return answerNext();
    };
    state->setSettleCalls(std::move(calls));
    state->start();
    return *state;
}

MenuTable SettleFixture::table(const char *id) const
{
    // The id has to be on the floor, since the result is dereferenced at once.
    return *state->tableById(QString::fromUtf8(id));
}

QList<boost::json::object> SettleFixture::queued(const char *kind) const
{
    QList<boost::json::object> out;
    const std::vector<boost::json::object> &outbox = store().outbox();
    // With 2 entries at make() and 5 now, indexes 2 to 4 are searched; one without a string
    // "_kind" is passed over.
    for (size_t i = m_outboxBase; i < outbox.size(); ++i) {
        const boost::json::object &e = outbox[i];
        const auto *k = e.if_contains("_kind");
        if (k && k->is_string() && k->get_string() == kind)
            out.append(e);
    }
    return out;
}

} // namespace tovu::test
