/*
 * Drives the receipt journal and the returns form against an in-process server with an open shift.
 * Each dialog of the flows records what it was asked, then takes the next answer from its own
 * script, so a test queues its answers before it starts the flow. Results are read from three
 * places: the state's rows, the store's outbox and the server's own records. Both fixtures build
 * their state on request, for the staff member the test names.
 */
#include "office/receipts_fixture.h"

#include "receipt_copy.h"

namespace tovu::test {

namespace {

// The next scripted answer, or the fallback once the script has run out.
template<typename T>
T next(std::deque<T> &script, T fallback = {})
{
    if (script.empty())
        return fallback;
    // Moved out before the pop, which destroys the front element.
    T answer = std::move(script.front());
    script.pop_front();
    return answer;
}

} // namespace

void ScriptedReceiptsPrompts::toast(const QString &text, bool error)
{
    toasts.append((error ? QStringLiteral("error: ") : QString()) + text);
}

QCoro::Task<std::optional<qint64>> ScriptedReceiptsPrompts::number(QString title,
                                                                   qint64 initial,
                                                                   qint64 min,
                                                                   qint64 max)
{
    titles.append(title);
    pads.append({initial, min, max});
    // The optional's default fallback is nullopt, so a dialog with no scripted answer yields no
    // number; the option, text and shift dialogs work alike.
    co_return next(numbers);
}

QCoro::Task<std::optional<QString>> ScriptedReceiptsPrompts::option(QString title,
                                                                    QList<TillOption> list)
{
    titles.append(title);
    offered.append(list);
    co_return next(options);
}

QCoro::Task<std::optional<QString>> ScriptedReceiptsPrompts::text(QString title, QString)
{
    titles.append(title);
    co_return next(texts);
}

QCoro::Task<bool> ScriptedReceiptsPrompts::confirm(ShiftQuestion question)
{
    titles.append(question.title);
    questions.append(question);
    // A question the test did not script is answered no, so no flow goes ahead on a yes that was
    // never given.
    co_return next(confirms, false);
}

QCoro::Task<CopyChoice> ScriptedReceiptsPrompts::copy(QString title, QStringList lines, int)
{
    titles.append(title);
    copiesShown.append(lines);
    co_return next(copies, CopyChoice::None);
}

QCoro::Task<std::optional<QString>> ScriptedReceiptsPrompts::pickShift(
    std::optional<JsonList> history)
{
    // The history is kept even when it is nullopt, which lets a test tell a missing history from
    // an empty one.
    histories.append(history);
    co_return next(shifts);
}

void ReceiptsFixture::SetUp()
{
    // Set before the base setup runs, so a test that wants another value of `offlineOps` must
    // change it before this point, for instance in its constructor.
    server.menu()["capabilities"].as_object()["offlineOps"] = offlineOps;
    ShiftFixture::SetUp();
    // A fatal failure in `openShift` would otherwise end only that call; this stops the setup too,
    // and the test body is then skipped.
    ASSERT_NO_FATAL_FAILURE(openShift());
}

QString ReceiptsFixture::sell(const char *clientUuid, qint64 total, const char *method)
{
    // One line of quantity 1 priced at the total and one payment of the same amount, so the sums
    // agree: a total of 15000 has a unit price and a payment of 15000. The shift id is
    // dereferenced, so a shift must be open.
    boost::json::object sale{
        {"clientUuid", clientUuid},
        {"locationId", json::jstr(server.locationId())},
        {"shiftId", json::jstr(*store().shiftId())},
        {"lines",
         boost::json::array{boost::json::object{
             {"productId", "p-espresso"}, {"quantity", 1}, {"unitPrice", total}}}},
        {"total", total},
        {"payments",
         boost::json::array{boost::json::object{{"method", method}, {"amount", total}}}}};
    const boost::json::object stored = test::await(TovuApi::postOrder(sale));
    return json::requiredString(stored, "id");
}

ReceiptsState &ReceiptsFixture::journal(const char *who)
{
    // A second call destroys the earlier state, so references from earlier calls must not be used
    // after it. The prompts are shared, so their scripts and records carry over to the new state.
    state = std::make_unique<ReceiptsState>(TovuApi(server.locationId()), staff(who), prompts);
    // Asked at call time, so a test can flip `screenShown` after the state is built.
    state->setShown([this] { return screenShown; });
    return *state;
}

void ReceiptsFixture::answerRefund(qint64 typed, const char *method, const char *reason)
{
    // One entry goes to each of four scripts, so calling this twice queues answers for two
    // refunds. An empty reason is still an answer, a present but empty text, unlike the nullopt of
    // a script that has run out.
    prompts->numbers.push_back(typed);
    prompts->options.push_back(QString::fromLatin1(method));
    prompts->texts.push_back(QString::fromUtf8(reason));
    prompts->confirms.push_back(true);
}

QStringList ReceiptsFixture::rowTotals() const
{
    QStringList out;
    // No state yet, or rows not there yet, gives an empty list, the same as a journal without
    // receipts.
    if (state && state->rows())
        for (const auto &row : *state->rows())
            out.append(QString::number(receiptAmount(row, "total")));
    return out;
}

boost::json::object ReceiptsFixture::serverRefunds()
{
    return serverArea("refunds");
}

int ReceiptsFixture::outboxRefunds() const
{
    int n = 0;
    for (const auto &e : store().outbox())
        if (json::optionalString(e, "_kind") == QLatin1String("refund"))
            ++n;
    return n;
}

} // namespace tovu::test

namespace tovu::test {

void ScriptedReturnsPrompts::toast(const QString &text, bool error)
{
    toasts.append((error ? QStringLiteral("error: ") : QString()) + text);
}

QCoro::Task<bool> ScriptedReturnsPrompts::confirm(ShiftQuestion question)
{
    questions.append(question);
    // As in the receipts prompts, an unscripted question counts as no.
    co_return next(confirms, false);
}

QCoro::Task<std::optional<QString>> ScriptedReturnsPrompts::option(QString, QList<TillOption> list)
{
    offered.append(list);
    co_return next(options);
}

void ReturnsFixture::SetUp()
{
    ShiftFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(openShift());
}

ReturnsState &ReturnsFixture::form(const char *who)
{
    // Replaces the form built by an earlier call and ends the use of its reference.
    state = std::make_unique<ReturnsState>(TovuApi(server.locationId()), staff(who), prompts);
    state->setShown([this] { return screenShown; });
    return *state;
}

const MenuProduct &ReturnsFixture::product(const char *id) const
{
    for (const MenuProduct &p : store().menu()->products)
        if (p.id == QLatin1String(id))
            return p;
    // A reference has no empty value to return, so an unknown id ends the test with an exception.
    throw std::runtime_error("no such product");
}

boost::json::array ReturnsFixture::serverReturns()
{
    const auto office = server.state().find("officeState");
    // Either level may be absent from the server's state; both cases read as no returns.
    if (office == server.state().end())
        return {};
    const auto it = office->value().as_object().find("returns");
    return it == office->value().as_object().end() ? boost::json::array() : it->value().as_array();
}

} // namespace tovu::test
