/*
 * Keeps a named list in step with the device's store and the server, and emits changed() when the
 * view should read it again. load() shows the stored copy, refreshes the store through the fetch,
 * then reads the store once more, so the list comes from the store and not straight from the
 * fetch. load() and sendStatus() hold a QPointer across their waits, as the object may be gone
 * when they resume.
 */
#include "bookings_list_state.h"

#include "api_transport.h"
#include "floor_plan.h"
#include "office_list_page.h"

#include <QLoggingCategory>
#include <QPointer>

#include <memory>

Q_LOGGING_CATEGORY(lcBookingsList, "tovu.office.bookings.list")

namespace tovu {

namespace {

// The fetch that keeps the server's refusal it met, for the error view, and passes it on.
QCoro::Task<boost::json::array> keepingRefusal(OfflineStore::ListCall fetch,
                                               TovuApi api,
                                               std::shared_ptr<std::optional<QString>> refusal)
{
    // The refusal is put in shared memory before the rethrow, so load() can read it afterwards
    // while the caller of the fetch still sees it fail.
    try {
        co_return co_await fetch(std::move(api));
    } catch (const ApiRejected &e) {
        *refusal = e.text();
        throw;
    }
}

} // namespace

QString bookingText(const boost::json::object &row, std::string_view key)
{
    return rowText(row, key).value_or(QString());
}

BookingsListState::BookingsListState(QString listName,
                                     OfflineStore::ListCall fetch,
                                     bool showsRefusal,
                                     QObject *parent)
    : QObject(parent)
    , m_listName(std::move(listName))
    , m_showsRefusal(showsRefusal)
    , m_fetch(std::move(fetch))
{}

void BookingsListState::failed(std::exception_ptr failure, const char *what) const
{
    qCInfo(lcBookingsList) << what;
    if (m_toast && shown())
        m_toast(officeErrorText(failure, noConnectionText()));
}

bool BookingsListState::showKept()
{
    std::optional<JsonList> kept = OfflineStore::instance().cachedList(m_listName);
    // With nothing stored, the present list and error stay as they are.
    if (!kept)
        return false;
    m_list = std::move(kept);
    m_error.reset();
    return true;
}

QCoro::Task<> BookingsListState::load()
{
    QPointer<BookingsListState> self(this);
    if (shown() && showKept())
        emit changed();
    auto refusal = std::make_shared<std::optional<QString>>();
    // Copied so that the call holds the fetch itself and does not reach into this object while it
    // waits.
    const OfflineStore::ListCall fetch = m_fetch;
    const OfflineStore::ListCall call = [fetch, refusal](TovuApi api) {
        return keepingRefusal(fetch, std::move(api), refusal);
    };
    const bool fetched = co_await OfflineStore::instance().refreshList(m_listName, call);
    if (!self || !self->shown())
        co_return;
    // An error needs three things: nothing stored, a failed fetch and no earlier list. A refusal
    // "Closed" then becomes the error if this list shows refusals; otherwise the error is an empty
    // string, meaning no connection.
    if (!self->showKept() && !fetched && !self->m_list)
        self->m_error = self->m_showsRefusal ? refusal->value_or(QString()) : QString();
    emit self->changed();
}

QCoro::Task<> BookingsListState::retry()
{
    m_error.reset();
    emit changed();
    co_await load();
}

QCoro::Task<> BookingsListState::sendStatus(QString id, QString status)
{
    QPointer<BookingsListState> self(this);
    std::exception_ptr failure;
    try {
        co_await m_setStatus(std::move(id), std::move(status));
    } catch (...) {
        // Carried out of the handler because co_await is not allowed inside a catch block, and the
        // reload below follows a failure too.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->failed(failure, "status not changed");
    if (self->shown())
        co_await self->load();
}

} // namespace tovu
