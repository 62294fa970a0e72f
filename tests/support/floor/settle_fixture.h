#pragma once

// The settling flows of the tables screen against scripted tabs and server calls: a venue of three
// tables ("5" and "7" busy, "9" free), a tables state whose dialogs answer from a script, and
// server calls that record what they were asked and answer as the test says.

#include "floor/floor_fixture.h"

#include "floor_settle.h"
#include "floor_tables_screen.h"

#include <deque>
#include <memory>

namespace tovu::test {

class SettleFixture : public FloorStoreFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The feed's capabilities, as the JSON members of its object; a store started afresh on an
    // empty outbox.
    void holdVenue(std::string_view capabilities = "");
    // A fresh state for a user with the permissions, its script new as well.
    TablesState &make(const QStringList &permissions);
    MenuTable table(const char *id) const;

    // How a server call answers; each call takes the next (none left: ok).
    enum class Answer { ok, refused, timedOut, serverError, malformed };
    std::deque<Answer> answers;
    // A guest's payment answers that it closed the tab.
    std::deque<bool> tableClosed;

    // The n-th fetch of a table's tab gives its n-th tab, the last one from then on; a table
    // without tabs fails as a server out of reach.
    QHash<QString, QList<boost::json::object>> tabs;
    void giveTab(const char *tableId, std::string_view json);
    int fetches = 0;

    QList<CloseTabCall> closes;
    QList<PayGuestCall> guestPayments;
    QStringList moves;  // "<order>/<item>-><table>"
    QStringList merges; // "<source>-><target>"

    // The outbox entries of a kind queued since the state was made, in order (the outbox outlives
    // a restart of the store), and how many of any kind.
    QList<boost::json::object> queued(const char *kind) const;
    size_t queuedCount() const { return store().outbox().size() - m_outboxBase; }
    QStringList toastTexts() const { return script->toastTexts(); }

    std::shared_ptr<ScriptedTableDialogs> script;
    std::unique_ptr<TablesState> state;

    static inline const QString Refusal = QStringLiteral("Стол уже закрыт");

private:
    QCoro::Task<> answerNext();
    QHash<QString, int> m_fetched;
    size_t m_outboxBase = 0;
};

} // namespace tovu::test
