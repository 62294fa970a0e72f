/*
 * Drives a list page whose loading, editing, deleting, filtering and texts come from a
 * declaration. OfficeListState runs the declared coroutines and holds rows, phase, filter and
 * switch states; each change is announced through a signal, which the page answers with one
 * deferred rebuild() that copies rows into the model and swaps the body when needed. Row taps and
 * buttons go the other way, through run() into the state's coroutines. Two counters keep this
 * consistent: m_generation lets only the latest reload deliver its outcome, and m_rowsRevision
 * tells when row indexes and copied rows are out of date. Since the state may be destroyed during
 * any wait, its coroutines hold a QPointer to it and check that before touching members again.
 */
#include "office_list_page.h"

#include "api_json.h"
#include "api_transport.h"
#include "i18n/general_l10n.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "office_list_view.h"
#include "office_report_kit.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPainter>
#include <QStringMatcher>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <memory>

namespace tovu {

Q_LOGGING_CATEGORY(lcOfficeList, "tovu.office.list")

void loadAndRemoveThrough(OfficeListDeclaration &declaration,
                          const OfficeResource &resource,
                          const QString &userId)
{
    // Both lambdas capture the resource and the user id by value, so the declaration may outlive
    // this call's arguments.
    declaration.load = [resource, userId] {
        return resource.list(userId);
    };
    declaration.remove = [resource, userId](const boost::json::object &row) {
        return resource.remove(json::requiredString(row, "id"), userId);
    };
}

// Turns an exception into the text to show by rethrowing it and letting the catch clauses pick. A
// rejection gives its own text and is not logged; an oversized answer gives a text of its own;
// anything else, a null `error` included, ends at `noConnection`.
QString officeErrorText(std::exception_ptr error,
                        const QString &noConnection,
                        const QObject *context)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiRejected &rejected) {
        return rejected.text();
    } catch (const ApiAnswerTooLarge &e) {
        // The server answered: a retry would only fetch the same list again.
        qCWarning(lcOfficeList) << "request failed:" << e.what();
        return generalL(context).listTooLarge;
    } catch (const std::exception &e) {
        qCWarning(lcOfficeList) << "request failed:" << e.what();
    } catch (...) {
        qCWarning(lcOfficeList) << "request failed";
    }
    return noConnection;
}

// Takes charge of `page` in every case: it is pushed on the navigator, or deleted here when
// `context` has none, so the caller must not use it afterwards. A push that ends without a value
// counts as not saved.
QCoro::Task<bool> openOfficeForm(QWidget *context, OfficeFormPage *page)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator) {
        delete page;
        co_return false;
    }
    const std::optional<bool> saved = co_await navigator->push<bool>(page);
    co_return saved.value_or(false);
}

// ---- search -------------------------------------------------------------------------------------

void OfficeSearchIndex::clear()
{
    // Row numbers and text offsets are only good for the rows they were read from, so this has to
    // run whenever the rows are replaced or moved. Resetting m_next makes the next reading start
    // over, and resetting m_found forces a new scan even for the same query.
    m_read = false;
    m_next = 0;
    m_found = false;
    m_text.clear();
    m_valueEnds.clear();
    m_valueRows.clear();
    m_hits.clear();
}

// Appends the folded values of each row to one long text, noting where each value ends and which
// row it belongs to. It resumes at m_next, so the work can be spread over several calls; false
// means rows are left. `rows` must stay the same between those calls.
bool OfficeSearchIndex::readSome(const QList<boost::json::object> &rows,
                                 const Key &key,
                                 std::chrono::nanoseconds budget)
{
    if (m_read)
        return true;
    if (m_next == 0) {
        // Two values per row is only a starting size; the vectors grow when rows have more.
        m_valueEnds.reserve(size_t(rows.size()) * 2);
        m_valueRows.reserve(size_t(rows.size()) * 2);
    }
    QElapsedTimer clock;
    clock.start();
    // The clock is read every few rows: a row costs far less than a reading of it.
    constexpr int Stride = 64;
    // With 150 rows the strides end at 64, 128 and 150. The budget is checked after a stride, so
    // even a zero budget reads up to 64 rows per call and the reading always gets further.
    while (m_next < rows.size()) {
        const int end = int(std::min<qsizetype>(rows.size(), m_next + Stride));
        for (; m_next < end; ++m_next) {
            for (const QString &value : officeSearchFoldValues(key(rows.at(m_next)))) {
                m_text += value;
                m_valueEnds.push_back(m_text.size());
                m_valueRows.push_back(m_next);
            }
        }
        if (m_next < rows.size() && clock.nsecsElapsed() >= budget.count())
            return false;
    }
    m_read = true;
    m_rows = int(rows.size());
    return true;
}

// Answers for one row out of a result computed for all of them: the first call with a new query
// scans the whole text, and later calls with that query only look up m_hits. An empty query or a
// missing key accepts every row, while a row outside the indexed range is refused.
bool OfficeSearchIndex::matches(const QList<boost::json::object> &rows,
                                const Key &key,
                                int row,
                                const QString &foldedQuery)
{
    if (foldedQuery.isEmpty() || !key)
        return true;
    // Whatever an earlier budgeted reading left over is read now, without a limit, because the
    // scan needs all values.
    if (!m_read)
        readSome(rows, key, std::chrono::nanoseconds::max());
    if (!m_found || foldedQuery != m_query)
        find(foldedQuery);
    return row >= 0 && size_t(row) < m_hits.size() && m_hits[size_t(row)];
}

// Marks each row that has the query inside one of its values, in a single pass over the joined
// text. The query must not be empty, which matches() sees to: an empty one could match at the very
// end of the text, where no value follows and the search for its end would run past m_valueEnds.
void OfficeSearchIndex::find(const QString &foldedQuery)
{
    m_query = foldedQuery;
    m_found = true;
    m_hits.assign(size_t(m_rows), false);
    const QStringMatcher matcher(foldedQuery);
    const qsizetype length = foldedQuery.size();
    const size_t values = m_valueEnds.size();
    size_t v = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = matcher.indexIn(m_text, from);
        if (at < 0)
            break;
        // Match positions only increase, so `v` never has to go back. Ends are exclusive: with the
        // values "ab" and "cd" the ends are 2 and 4, and a match at 2 belongs to the second value.
        // Empty values share their predecessor's end and are stepped over.
        while (m_valueEnds[v] <= at)
            ++v;
        // For "ab" and "cd", the query "bc" is found at 1 and would end at 3, past the first
        // value's end 2, so it is only an accident of joining. The search goes on one character
        // later, since a real match may overlap the false one.
        if (at + length > m_valueEnds[v]) {
            from = at + 1; // across two values: no match
            continue;
        }
        const int row = m_valueRows[v];
        m_hits[size_t(row)] = true;
        // The row's other values need no look.
        while (v + 1 < values && m_valueRows[v + 1] == row)
            ++v;
        // Jumps behind the row's last value. If a row has "anna" and "ann@x", a query "ann" hits
        // at 0, `v` moves on to the second value, and the search continues at 9, where the next
        // row's text begins.
        from = m_valueEnds[v];
    }
}

// ---- state --------------------------------------------------------------------------------------

namespace {

// Counts an editor or delete as running for as long as it is in scope, telling the state's
// watchers on both ends.
class ChangeRunning final
{
public:
    ChangeRunning(OfficeListState *state, int &count)
        : m_state(state)
        , m_count(count)
    {
        // A count rather than a flag, so that overlapping changes each keep the state marked until
        // the last one ends.
        ++m_count;
        emit m_state->changed();
    }
    ~ChangeRunning()
    {
        // m_count refers to a member of the state, so it may only be touched while the state still
        // exists.
        if (!m_state)
            return;
        --m_count;
        emit m_state->changed();
    }
    ChangeRunning(const ChangeRunning &) = delete;
    ChangeRunning &operator=(const ChangeRunning &) = delete;

private:
    QPointer<OfficeListState> m_state;
    int &m_count;
};

} // namespace

OfficeListState::OfficeListState(OfficeListDeclaration declaration, QObject *parent)
    : QObject(parent)
    , m_declaration(std::move(declaration))
{}

// The callback rewrites the declaration that also holds the callback, so it should change the
// texts and leave `retext` itself in place. Watchers are told afterwards, because labels are read
// from the declaration.
void OfficeListState::retext(const QObject *context)
{
    if (!m_declaration.retext)
        return;
    m_declaration.retext(m_declaration, context);
    emit changed();
}

void OfficeListState::setColumns(QList<OfficeListColumn> columns)
{
    m_declaration.columns = std::move(columns);
    emit changed();
}

void OfficeListState::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    // Both forms are kept: the text as typed goes back into the search field when a body is
    // rebuilt, and the folded one is what the index compares with, so it is folded once per edit
    // instead of once per row.
    m_filter = text;
    m_query = officeSearchFold(text);
    emit changed();
}

void OfficeListState::setFilterOption(int option)
{
    if (option == m_filterOption)
        return;
    m_filterOption = option;
    emit changed();
}

// Tests a row object on its own merits, without the search index, so the row need not be one of
// m_rows. showsAt() is the indexed counterpart for rows that are.
bool OfficeListState::shows(const boost::json::object &row) const
{
    const OfficeListDeclaration &d = m_declaration;
    return (!d.searchKey || officeSearchMatch(m_filter, d.searchKey(row)))
           && (!d.filterAccepts || d.filterAccepts(row, m_filterOption));
}

bool OfficeListState::showsAt(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return false;
    const OfficeListDeclaration &d = m_declaration;
    if (d.filterAccepts && !d.filterAccepts(m_rows.at(index), m_filterOption))
        return false;
    // The index is filled on the first real query and reused until the rows change. An empty query
    // is accepted without reading anything.
    return !d.searchKey || m_search.matches(m_rows, d.searchKey, index, m_query);
}

QList<boost::json::object> OfficeListState::visibleRows() const
{
    QList<boost::json::object> out;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (showsAt(i))
            out << m_rows.at(i);
    }
    return out;
}

// True only for loaded rows that are all filtered out; a list that is empty, loading or failed
// does not count as having no matches.
bool OfficeListState::noMatches() const
{
    if (m_phase != Phase::Loaded)
        return false;
    for (int i = 0; i < m_rows.size(); ++i)
        if (showsAt(i))
            return false;
    return true;
}

QString OfficeListState::errorText(std::exception_ptr error) const
{
    return officeErrorText(error, m_declaration.noConnectionText, this);
}

void OfficeListState::report(std::exception_ptr error)
{
    emit failed(errorText(error));
}

// Runs one load and turns its outcome into a phase. Access is checked first, then a list with an
// offline copy goes through reloadKept(), and otherwise the declared loader is awaited. Failures
// end in the phase or in failed() and are not thrown to the caller.
QCoro::Task<void> OfficeListState::reload()
{
    QPointer<OfficeListState> self(this);
    // Raised before anything else, so that a load still under way is outdated even when this call
    // ends at once with no access.
    const quint64 generation = ++m_generation;
    if (m_declaration.allowed && !m_declaration.allowed()) {
        // Nothing of the earlier rows may stay behind once access is gone, including the side data
        // and switch states. The new revision makes the page drop its copy of the rows too.
        m_phase = Phase::NoAccess;
        m_rows.clear();
        m_search.clear();
        m_side.clear();
        m_switched.clear();
        m_switchBusy.clear();
        ++m_rowsRevision;
        m_busy = false;
        emit changed();
        co_return;
    }
    if (m_declaration.kept) {
        co_await reloadKept(generation);
        co_return;
    }
    // Only a list with nothing to show goes to the loading view; otherwise the present rows stay
    // visible and just m_busy tells that a load runs.
    if (!hasData()) {
        m_phase = Phase::Loading;
        m_error.clear();
    }
    m_busy = true;
    emit changed();

    // A copy: the declared function must outlive the call even when the state goes away.
    auto load = m_declaration.load;
    auto loadWithSide = m_declaration.loadWithSide;
    boost::json::array data;
    boost::json::object side;
    bool listed = true;
    std::exception_ptr failure;
    try {
        // `loadWithSide` wins when both loaders are declared. With neither, `data` stays empty and
        // the list ends up empty rather than failed.
        if (loadWithSide) {
            OfficeListLoaded loaded = co_await loadWithSide();
            data = std::move(loaded.rows);
            side = std::move(loaded.side);
            listed = loaded.listed;
        } else if (load) {
            data = co_await load();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // If reloads 4 and 5 overlap, the answer to 4 finds m_generation at 5 and returns here. It
    // must leave m_busy alone, because reload 5 is still running and will clear it.
    if (!self || generation != m_generation)
        co_return; // closed, or a later reload owns the outcome
    m_busy = false;
    if (failure) {
        // With rows on screen a failure is only reported through failed() and the rows stay. The
        // error view replaces them when there was nothing to show or the declaration asks for it.
        if (hasData() && !m_declaration.errorViewOnFailedReload) {
            emit changed();
            report(failure);
        } else {
            m_phase = Phase::Error;
            m_error = errorText(failure);
            emit changed();
        }
        co_return;
    }
    QList<boost::json::object> rows;
    rows.reserve(qsizetype(data.size()));
    for (boost::json::value &v : data) {
        if (boost::json::object *o = v.if_object())
            rows << std::move(*o);
        else
            qCWarning(lcOfficeList) << "skipped a list entry that is not an object";
    }
    take(std::move(rows), std::move(side), listed);
}

// The single way loaded rows enter the state, for fresh and for kept lists alike. It settles rows,
// side data, switches and phase together before it emits changed(), so watchers do not see a mix
// of old and new.
void OfficeListState::take(QList<boost::json::object> rows, boost::json::object side, bool listed)
{
    // The same rows again (a reload that found nothing new) keep the rows shown: the page reads
    // them again only when they are other rows, or a switch was set meanwhile.
    const bool same = listed && hasData() && m_switched.isEmpty() && m_switchBusy.isEmpty()
                      && side == m_side
                      && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), m_rows.cend());
    // When nothing differs, the revision and the search index stay, and the page does not fill its
    // model again. changed() is still emitted below, since m_busy or the phase may have moved.
    if (!same) {
        m_rows = std::move(rows);
        m_search.clear();
        ++m_rowsRevision;
    }
    m_side = std::move(side);
    // The load tells each switch's state from here on.
    m_switched.clear();
    m_switchBusy.clear();
    // The loader can answer without having a list yet. The rows are then dropped and the loading
    // view stays up, which is not the same as a list known to be empty.
    if (!listed) {
        m_rows.clear();
        m_phase = Phase::Loading;
    } else {
        m_phase = m_rows.isEmpty() ? Phase::Empty : Phase::Loaded;
    }
    m_error.clear();
    emit changed();
}

// Shows what the offline store holds for this list and returns false, without emitting anything,
// when it holds none. Callers then have to emit changed() themselves.
bool OfficeListState::takeKept()
{
    std::optional<JsonList> kept = OfflineStore::instance().cachedList(m_declaration.kept->name);
    if (!kept)
        return false;
    take(QList<boost::json::object>(std::make_move_iterator(kept->begin()),
                                    std::make_move_iterator(kept->end())),
         {},
         true);
    return true;
}

namespace {

// The fetch that notes the failure it met, for the error view, and passes it on.
QCoro::Task<boost::json::array> notingFailure(OfflineStore::ListCall fetch,
                                              TovuApi api,
                                              std::shared_ptr<std::exception_ptr> failure)
{
    try {
        co_return co_await fetch(std::move(api));
    } catch (...) {
        *failure = std::current_exception();
        throw;
    }
}

} // namespace

// Shows the kept rows at once, refreshes the store, then reads the store again. The rows on screen
// thus come from the store both times, never straight from the fetch.
QCoro::Task<void> OfficeListState::reloadKept(quint64 generation)
{
    QPointer<OfficeListState> self(this);
    const OfficeKeptList kept = *m_declaration.kept;
    if (!hasData())
        m_error.clear();
    // Set before takeKept(), whose changed() should already find the state busy.
    m_busy = true;
    if (!takeKept())
        emit changed();
    auto failure = std::make_shared<std::exception_ptr>();
    const OfflineStore::ListCall fetch = kept.fetch;
    OfflineStore::ListCall call = [fetch, failure](TovuApi api) {
        return notingFailure(fetch, std::move(api), failure);
    };
    // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
    QCoro::Task<bool> refreshing = OfflineStore::instance().refreshList(kept.name, std::move(call));
    const bool fetched = co_await std::move(refreshing);
    if (!self || generation != m_generation)
        co_return; // closed, or a later reload owns the outcome
    m_busy = false;
    // Kept rows stay on screen through a failed refresh, without a word.
    if (takeKept())
        co_return;
    // Reached when the store has no list even after the refresh. A successful fetch then means an
    // empty list, while a failed one leaves the rows from before in place if there are any.
    if (fetched || hasData()) {
        if (!hasData())
            m_phase = Phase::Empty;
        emit changed();
        co_return;
    }
    m_phase = Phase::Error;
    // The pointer may still be null if the refresh failed without the fetch throwing; errorText()
    // answers that with the no-connection text.
    m_error = errorText(*failure);
    emit changed();
}

QCoro::Task<void> OfficeListState::create(QWidget *context)
{
    QPointer<OfficeListState> self(this);
    auto create = m_declaration.create;
    if (!create)
        co_return;
    // Stays in scope through the reload below, so the change counts as running until the new rows
    // are in and not merely until the form closes.
    ChangeRunning running(this, m_changes);
    bool saved = false;
    std::exception_ptr failure;
    try {
        saved = co_await create(context);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        report(failure);
    else if (saved)
        co_await reloadAfterChange();
}

// `row` is taken by value so that it lives in this coroutine's frame: the rows it came from may be
// replaced while the editor is open.
QCoro::Task<void> OfficeListState::edit(QWidget *context, boost::json::object row)
{
    QPointer<OfficeListState> self(this);
    auto edit = m_declaration.edit;
    if (!edit)
        co_return;
    ChangeRunning running(this, m_changes);
    bool saved = false;
    std::exception_ptr failure;
    try {
        saved = co_await edit(context, row);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        report(failure);
    else if (saved)
        co_await reloadAfterChange();
}

// Asks, deletes, then reloads. Refusing, closing the list meanwhile and a question that throws all
// end without a delete.
QCoro::Task<void> OfficeListState::remove(boost::json::object row)
{
    QPointer<OfficeListState> self(this);
    auto remove = m_declaration.remove;
    // Both functions are copied because a confirming coroutine may use its lambda's captures after
    // a wait; the copy in this frame keeps them alive until it has answered.
    auto confirm = m_confirm;
    // Nothing is deleted without having asked.
    if (!remove || !confirm)
        co_return;
    bool yes = false;
    try {
        yes = co_await confirm(row);
    } catch (...) {
        qCWarning(lcOfficeList) << "delete question failed";
    }
    if (!self || !yes)
        co_return;
    // Starts only after the answer, so an open question does not mark the list as changing.
    ChangeRunning running(this, m_changes);
    std::exception_ptr failure;
    try {
        co_await remove(row);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        report(failure);
        co_return;
    }
    co_await reloadAfterChange();
}

// `afterChange` runs once the reload has ended, whether or not that reload succeeded: the change
// itself went through, and reload() deals with its own failure.
QCoro::Task<void> OfficeListState::reloadAfterChange()
{
    QPointer<OfficeListState> self(this);
    auto after = m_declaration.afterChange;
    co_await reload();
    if (self && after)
        after();
}

// Gives the switch position to draw, or nothing when the row has no switch. A position set by hand
// since the last load goes before the loaded one, because the record in m_rows still has the old
// value.
std::optional<bool> OfficeListState::switchOn(int row) const
{
    const std::optional<OfficeListSwitch> &declared = m_declaration.rowSwitch;
    if (!declared || !declared->isOn || row < 0 || row >= m_rows.size())
        return std::nullopt;
    const std::optional<bool> loaded = declared->isOn(m_rows.at(row));
    if (!loaded)
        return std::nullopt;
    return m_switched.value(row, *loaded);
}

// Shows the new position at once and puts the old one back if the call fails. Say a row was off
// and is switched on: m_switched holds true during the call, keeps it on success, and gets false
// again on failure. A second toggle of that row is ignored while the first runs.
QCoro::Task<void> OfficeListState::toggle(int row, bool on)
{
    QPointer<OfficeListState> self(this);
    const std::optional<bool> was = switchOn(row);
    if (!was || *was == on || switchBusy(row) || !m_declaration.rowSwitch->onToggle)
        co_return;
    // Copies: the call may outlive the state, and the rows may be replaced meanwhile.
    auto onToggle = m_declaration.rowSwitch->onToggle;
    const boost::json::object record = m_rows.at(row);
    const quint64 revision = m_rowsRevision;
    m_switched.insert(row, on);
    m_switchBusy.insert(row);
    emit switchChanged(row);
    std::exception_ptr failure;
    try {
        co_await onToggle(record, on);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // `row` is just an index. If the rows were replaced or moved during the call it may point at
    // another record, so the switch is left alone then; a failure is still reported.
    if (revision == m_rowsRevision) {
        m_switchBusy.remove(row);
        if (failure)
            m_switched.insert(row, *was);
        emit switchChanged(row);
    }
    if (failure)
        report(failure);
}

// ---- page ---------------------------------------------------------------------------------------

void OfficeListState::putFirst(boost::json::object row)
{
    // Without loaded data there is nothing to put the row in front of, and the coming load brings
    // the whole list anyway.
    if (!hasData())
        return;
    m_rows.prepend(std::move(row));
    rowsChangedInPlace();
}

// Removes each row whose "id" is this string. Rows with no id, or one that is not a string, are
// left as they are.
void OfficeListState::dropRow(const QString &id)
{
    // removeIf() returns how many rows went, so watchers are not disturbed when the id was not in
    // the list.
    const auto kept = m_rows.removeIf([&id](const boost::json::object &row) {
        const auto *value = row.if_contains("id");
        return value && value->is_string() && json::qstr(value->get_string()) == id;
    });
    if (kept > 0)
        rowsChangedInPlace();
}

// Follow-up for edits made to m_rows directly. Every index shifted, so whatever is keyed by row
// number is dropped. m_generation is not raised: a load already under way still replaces these
// rows when it arrives.
void OfficeListState::rowsChangedInPlace()
{
    m_search.clear();
    ++m_rowsRevision;
    // The rows moved: each switch shows its declared state again.
    m_switched.clear();
    m_switchBusy.clear();
    m_phase = m_rows.isEmpty() ? Phase::Empty : Phase::Loaded;
    emit changed();
}

// Wraps `content` and calls `refresh` on each change of the list, on a language change and
// whenever it is shown. The first call comes from this constructor, so the function must be set
// and everything it uses ready by then.
OfficeListFollower::OfficeListFollower(OfficeListState *list,
                                       QWidget *content,
                                       std::function<void()> refresh,
                                       QWidget *parent)
    : QWidget(parent)
    , m_refresh(std::move(refresh))
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    connect(list, &OfficeListState::changed, this, [this] { m_refresh(); });
    kit_texts::onLocaleChange(this, [this] { m_refresh(); });
    m_refresh();
}

void OfficeListFollower::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_refresh();
}

// Builds the parts that last as long as the page: model, filter, row view, bars and buttons. Only
// the body between the bars is replaced later. The initialisers use each other, so the class has
// to declare m_state, then m_model, then m_filter.
OfficeListPage::OfficeListPage(OfficeListDeclaration declaration, QWidget *parent)
    : QWidget(parent)
    , m_state(new OfficeListState(std::move(declaration), this))
    , m_model(new OfficeListModel(
          m_state->declaration().columns, m_state->declaration().searchKey, this))
    , m_filter(new OfficeListFilter(m_model, this))
{
    const OfficeListDeclaration &d = m_state->declaration();
    OfficeListRowLines lines{d.subline, d.trailing, d.dimmed, d.rowView};
    lines.chips = d.chips;
    lines.badge = d.badge;
    lines.hasSubline = d.hasSubline;
    lines.trailingSlot = d.trailingSlot;
    lines.leadingIcon = d.leadingIcon;
    if (d.rowSwitch) {
        QPointer<OfficeListState> state(m_state);
        lines.switchState = [state](int row) -> std::optional<OfficeListSwitchState> {
            const std::optional<bool> on = state ? state->switchOn(row) : std::nullopt;
            if (!on)
                return std::nullopt;
            return OfficeListSwitchState{*on, state->switchBusy(row)};
        };
        lines.switchTint = d.rowSwitch->onTint;
        lines.switchLabel = d.rowSwitch->label;
    }
    m_model->setRowLines(std::move(lines));
    connect(m_state, &OfficeListState::switchChanged, m_model, &OfficeListModel::switchChanged);
    // A row action is wired only if the declaration has it at this point; one added to the
    // declaration later gets no handler.
    OfficeListView::Options rows;
    if (d.edit) {
        rows.onTap = [this](int row) {
            if (m_state->declaration().rowsInertWhileWorking && m_state->working())
                return;
            // The record is copied out at the tap, since the row number may mean another record by
            // the time the editor works with it.
            const boost::json::object record = m_model->record(row);
            run([this, record](OfficeListState *s) { return s->edit(this, record); });
        };
    }
    if (d.remove) {
        rows.onRemove = [this](int row) {
            const boost::json::object record = m_model->record(row);
            run([record](OfficeListState *s) { return s->remove(record); });
        };
    }
    if (d.onBadgeTap) {
        rows.onBadgeTap = [this](int row) {
            // A copy: the tap may replace the rows.
            const boost::json::object record = m_model->record(row);
            m_state->declaration().onBadgeTap(record);
            m_model->rereadBadge(row);
        };
    }
    if (d.rowSwitch) {
        rows.onToggle = [this](int row, bool on) {
            run([row, on](OfficeListState *s) { return s->toggle(row, on); });
        };
    }
    m_view = new OfficeListView(m_model, m_filter, std::move(rows), this);
    m_view->setAccessibleName(d.title);
    m_view->hide();
    QList<QWidget *> actions;
    if (d.refreshLabel)
        actions << makeRefresh();
    actions << officeLockAction(this, true);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    actions << gap;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = officeAppBar(d.title, actions, true);
    layout->addWidget(m_appBar);
    // A placeholder that rebuild() at the end of this constructor swaps for the first real body;
    // it gives replaceWidget() something to replace.
    m_body = new QWidget;
    layout->addWidget(m_body, 1);

    FooterBarOptions footer;
    footer.light = true;
    for (const OfficeListFooterAction &action : d.footerActions) {
        BarButton::Options o;
        o.light = true;
        if (action.onPressed)
            o.onPressed = [this, pressed = action.onPressed] {
                pressed(this);
            };
        auto *button = new BarButton(action.icon, action.label ? action.label() : QString(), o);
        m_footerButtons << button;
        footer.trailing << button;
    }
    if (d.create) {
        BarButton::Options o;
        o.light = true;
        o.color = rgba(palette::AccentBlue);
        o.onPressed = [this] {
            run([this](OfficeListState *s) { return s->create(this); });
        };
        m_create = new BarButton(
            officeIcons::add(), d.createLabel.isEmpty() ? generalL(this).add : d.createLabel, o);
        m_create->setObjectName(QStringLiteral("officeListCreate"));
        footer.trailing << m_create;
    }
    layout->addWidget(officeFooterBar(
        [this] {
            if (Navigator *nav = Navigator::of(this))
                nav->closeRoute(this);
        },
        footer));

    // The texts are read from the declaration when the question is asked, so they follow a
    // language change. With an explanation declared, the question becomes the title and the
    // explanation the message.
    m_state->setConfirm([this](const boost::json::object &row) -> QCoro::Task<bool> {
        const OfficeListDeclaration &d = m_state->declaration();
        const QString question = d.removeQuestion ? d.removeQuestion(row) : QString();
        const QString label = d.removeLabel.isEmpty() ? generalL(this).deleteAction : d.removeLabel;
        // Without an explanation the question itself is the message, under the action's name.
        const QString title = d.removeMessage.isEmpty() ? label : question;
        const QString message = d.removeMessage.isEmpty() ? question : d.removeMessage;
        ConfirmOptions options;
        options.danger = true;
        options.light = true;
        co_return co_await confirmAction(this, label, message, title, options);
    });
    connect(m_state, &OfficeListState::changed, this, &OfficeListPage::scheduleRebuild);
    connect(m_state, &OfficeListState::failed, this, [this](const QString &message) {
        ToastOptions o;
        o.kind = ToastKind::error;
        showTovuToast(this, message, o);
    });
    kit_texts::onLocaleChange(this, [this] {
        // The declared texts first: the labels read them.
        m_state->retext(this);
        relabel();
        // The cells may be formatted for the language.
        m_rereadPending = true;
        scheduleRebuild();
    });
    rebuild();
}

void OfficeListPage::setColumns(QList<OfficeListColumn> columns)
{
    // The model gets its copy first, because the next call moves the list away.
    m_model->setColumns(columns);
    m_state->setColumns(std::move(columns));
    // The cells are read again and the header made anew.
    m_rereadPending = true;
    scheduleRebuild();
}

// Null while the current body is not a list body, so callers have to check.
OfficeListBody *OfficeListPage::listBody() const
{
    return qobject_cast<OfficeListBody *>(m_body);
}

OfficeSearchField *OfficeListPage::searchField() const
{
    OfficeListBody *body = listBody();
    return body ? body->searchField() : nullptr;
}

// The buttons' labels in the page's language (a page made before it joins its scope reads them
// again when first shown).
// The app bar's refresh: a load again, not while one runs.
QWidget *OfficeListPage::makeRefresh()
{
    QPointer<OfficeListPage> self(this);
    auto *refresh
        = new KitIconButton(officeIcons::refresh(), 22, rgba(palette::OfficeText), [self] {
              // The busy check is repeated here, as the button is only disabled by the next
              // changed() signal.
              if (self && !self->m_state->busy())
                  self->run([](OfficeListState *s) { return s->reload(); });
          });
    refresh->setObjectName(QStringLiteral("officeListRefresh"));
    m_refresh = refresh;
    connect(m_state, &OfficeListState::changed, refresh, [self, refresh] {
        if (self)
            refresh->setEnabled(!self->m_state->busy());
    });
    return refresh;
}

void OfficeListPage::relabel()
{
    const OfficeListDeclaration &d = m_state->declaration();
    if (m_refresh && d.refreshLabel)
        m_refresh->setToolTip(d.refreshLabel());
    // The declared texts may follow the language (see OfficeListDeclaration::retext).
    if (m_appBar && !d.title.isEmpty())
        m_appBar->title()->setText(d.title);
    m_view->setAccessibleName(d.title);
    if (m_create)
        m_create->setLabel(d.createLabel.isEmpty() ? generalL(this).add : d.createLabel);
    // Buttons and declared actions are matched by position, so a retext must keep the number and
    // order of the footer actions. An action without a label function keeps its present text.
    for (int i = 0; i < m_footerButtons.size(); ++i)
        if (const auto &label = d.footerActions.at(i).label)
            m_footerButtons.at(i)->setLabel(label());
}

// The first show starts the first load; later shows do nothing more. The texts are read again
// before it, now that the page stands in its surroundings.
void OfficeListPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_state->retext(this);
    relabel();
    run([](OfficeListState *s) { return s->reload(); });
}

void OfficeListPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

// Starts an action and does not wait for it. As the task is dropped, nobody could receive an
// exception, so it is logged here.
void OfficeListPage::run(std::function<QCoro::Task<void>(OfficeListState *)> action)
{
    // State and action are passed as parameters, not captured: parameters are copied into the
    // coroutine's frame, while the lambda object is gone at the end of this statement.
    [](QPointer<OfficeListState> state,
       std::function<QCoro::Task<void>(OfficeListState *)> action) -> QCoro::Task<void> {
        try {
            if (state)
                co_await action(state);
        } catch (const std::exception &e) {
            qCWarning(lcOfficeList) << "list action failed:" << e.what();
        } catch (...) {
            qCWarning(lcOfficeList) << "list action failed";
        }
    }(m_state, std::move(action));
}

// The search field calls in while it is being typed into: the body it lives in is replaced
// later, from the event loop.
void OfficeListPage::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so that a change raised during rebuild() queues another one.
        // Several changes in the same turn of the event loop share one.
        m_rebuildPending = false;
        rebuild();
    });
}

// Returns null when no column has a label, and the panel then gets no header. Otherwise the header
// is padded by the slots the rows use at either end.
QWidget *OfficeListPage::makeHeader()
{
    const OfficeListDeclaration &d = m_state->declaration();
    QList<TableColumn> columns;
    bool labelled = false;
    for (const OfficeListColumn &c : d.columns) {
        columns << TableColumn{c.label, c.flex, c.alignment};
        labelled = labelled || !c.label.isEmpty();
    }
    if (!labelled)
        return nullptr;
    QWidget *header = officeTableHeader(columns);
    // The header keeps the rows' slots at the end, so its labels stand over their columns.
    const int endSlots = (m_model->hasTrailing() ? m_model->trailingSlot() : 0)
                         + (d.remove ? OfficeListRemoveSlot : 0);
    const int startSlot = m_model->hasLeading() ? OfficeListLeadingSlot : 0;
    if (!endSlots && !startSlot)
        return header;
    auto *box = new QWidget;
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addSpacing(startSlot);
    l->addWidget(header, 1);
    l->addSpacing(endSlots);
    return box;
}

// The chips belong to a body that may have been deleted since, which leaves null pointers in
// m_chips; those are skipped.
QList<OfficeFilterChip *> OfficeListPage::filterChips() const
{
    QList<OfficeFilterChip *> out;
    for (const QPointer<OfficeFilterChip> &chip : m_chips)
        if (chip)
            out << chip;
    return out;
}

// One chip per option; a tap on the chosen one keeps it chosen.
QWidget *OfficeListPage::makeFilter()
{
    // Cleared first because the old chips go with the old body. A declared `filterField` replaces
    // the chips altogether, and m_chips then stays empty.
    m_chips.clear();
    const OfficeListDeclaration &d = m_state->declaration();
    if (d.filterField)
        return d.filterField(m_state);
    if (!d.filterOptions || !d.filterAccepts)
        return nullptr;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("officeListFilter"));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    const QStringList labels = d.filterOptions();
    QPointer<OfficeListState> state(m_state);
    for (int i = 0; i < labels.size(); ++i) {
        auto *chip = new OfficeFilterChip(labels.at(i), i == m_state->filterOption());
        connect(chip, &OfficeFilterChip::selectionChanged, this, [this, state, chip, i](bool on) {
            if (!state)
                return;
            // If option 0 is chosen and its chip is tapped, the chip reports off while
            // filterOption() is still 0, so it is selected again. The call below then finds the
            // same option and changes nothing.
            if (!on && i == state->filterOption())
                chip->setSelected(true);
            state->setFilterOption(i);
        });
        m_chips << chip;
        l->addWidget(chip);
    }
    l->addStretch(1);
    return row;
}

// The declared widgets around `middle` (which may be none).
QList<QWidget *> OfficeListPage::framed(QWidget *middle)
{
    const OfficeListDeclaration &d = m_state->declaration();
    QList<QWidget *> out;
    for (QWidget *w :
         {d.above ? d.above(m_state) : nullptr, middle, d.below ? d.below(m_state) : nullptr})
        if (w)
            out << w;
    return out;
}

// Brings model, filter, buttons and body in line with the state. The cheap updates are done each
// time; the body is replaced only when the phase or the no-matches state changed, or when a reread
// was asked for.
void OfficeListPage::rebuild()
{
    const OfficeListDeclaration &d = m_state->declaration();
    // Focus and cursor must be noted before the body is touched: the old field is deleted with it,
    // and hiding the view takes the focus off the rows.
    OfficeSearchField *oldSearch = searchField();
    const bool hadFocus = oldSearch && oldSearch->hasFocus();
    const bool rowsHadFocus = m_view->hasFocus();
    const int cursor = oldSearch ? oldSearch->cursorPosition() : 0;

    const bool reread = m_rereadPending;
    m_rereadPending = false;
    if (reread || m_state->rowsRevision() != m_shownRevision) {
        m_model->setRows(m_state->rows());
        m_shownRevision = m_state->rowsRevision();
    }
    m_filter->setQuery(d.searchKey ? m_state->filter() : QString());
    m_filter->setOption(d.filterAccepts, m_state->filterOption());
    for (int i = 0; i < m_chips.size(); ++i)
        if (OfficeFilterChip *chip = m_chips.at(i))
            chip->setSelected(i == m_state->filterOption());
    m_view->setRemoveLabel(d.removeLabel.isEmpty() ? generalL(this).deleteAction : d.removeLabel);
    const OfficeListState::Phase phase = m_state->phase();
    // Add stands only over loaded rows, and waits while a load or a change runs.
    if (m_create) {
        m_create->setVisible(
            (phase == OfficeListState::Phase::Loaded || phase == OfficeListState::Phase::Empty)
            && (!d.createShownFor || d.createShownFor(m_state->side())));
        m_create->setEnabled(!m_state->working());
    }
    // Has to come after the query and option were set above, because it asks the filter which rows
    // are left.
    const bool noMatches = phase == OfficeListState::Phase::Loaded && m_filter->shownRows().empty();
    // The view follows the filter by itself: the body stays while it shows the same state.
    if (m_bodyBuilt && !reread && phase == m_shownPhase && noMatches == m_shownNoMatches)
        return;
    m_bodyBuilt = true;
    m_shownPhase = phase;
    m_shownNoMatches = noMatches;
    // The view is kept across bodies; it is parked on the page while no body holds it.
    m_view->hide();
    m_view->setParent(this);

    QWidget *next = nullptr;
    switch (phase) {
    case OfficeListState::Phase::Loading:
        next = officeStateBody(std::nullopt);
        break;
    case OfficeListState::Phase::Error:
        next = officeStateBody(m_state->error(),
                               [this] { run([](OfficeListState *s) { return s->reload(); }); });
        break;
    case OfficeListState::Phase::NoAccess: {
        ListBodyOptions o;
        o.wide = d.wide;
        next = officeListBody({new OfficeEmpty(d.noAccessText)}, o);
        break;
    }
    case OfficeListState::Phase::Empty: {
        ListBodyOptions o;
        o.wide = d.wide;
        next = officeListBody(
            framed(new OfficeEmpty(d.emptyTextFor ? d.emptyTextFor(m_state->side()) : d.emptyText)),
            o);
        break;
    }
    case OfficeListState::Phase::Loaded: {
        ListBodyOptions o;
        o.wide = d.wide;
        o.searchHint = d.searchHint;
        o.noMatches = noMatches;
        o.filter = makeFilter();
        if (d.searchKey) {
            QPointer<OfficeListState> state(m_state);
            o.onSearch = [state](const QString &text) {
                if (state)
                    state->setFilter(text);
            };
        }
        QWidget *middle = nullptr;
        // With no match the view stays hidden on the page, and the body is built without a panel.
        if (!o.noMatches) {
            middle = officeListPanel({m_view}, makeHeader());
            m_view->show();
        }
        auto *body = officeListBody(framed(middle), o);
        // The new field starts out empty, so the filter text is put back. Should that call
        // onSearch, setFilter() finds the same text and returns.
        if (OfficeSearchField *search = body->searchField())
            search->setText(m_state->filter());
        next = body;
        break;
    }
    }
    next->setParent(this);
    // In the old body's place from the start: shown at a new widget's default place first, it
    // would have the bars above it painted again.
    next->setGeometry(m_body->geometry());
    // The layout hands back the old body's item: ours to delete.
    delete layout()->replaceWidget(m_body, next);
    // Gone at once (nothing of it is on the stack here): a widget deleted after the next frame
    // has its place painted once more.
    m_body->hide();
    delete m_body;
    m_body = next;
    m_body->show();
    // Laid out before its first paint, its scroll bars decided and the rows in sight measured:
    // otherwise that frame is painted again at once at the widths and heights that settle.
    if (isVisible()) {
        // Activating the layout sizes the new body, and the posted layout requests then reach the
        // widgets inside it. Settling the view can raise further requests, hence the second round.
        layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (m_view->isVisible()) {
            m_view->settleNow();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }
    // Typing goes on in the new field (focus set once it is in the window).
    if (OfficeSearchField *search = searchField(); search && hadFocus) {
        search->setFocus();
        search->setCursorPosition(cursor);
    }
    // So do the keys on the rows, at the row they were on.
    if (rowsHadFocus && m_view->isVisibleTo(this))
        m_view->setFocus();
}

} // namespace tovu
