#pragma once

// What the bookings and the waitlist share apart from their widgets: a named list of the device
// shown at once and refreshed from the server, the error when neither has one, and a status change
// that reports its failure and loads the list again.

#include "api.h"
#include "offline_store.h"

#include <QObject>
#include <QString>

#include <boost/json/object.hpp>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <string_view>

namespace tovu {

// A member of a listed row as text, empty when absent or null (rowText of the floor).
QString bookingText(const boost::json::object &row, std::string_view key);

class BookingsListState : public QObject
{
    Q_OBJECT
public:
    using SetStatus = std::function<QCoro::Task<>(QString id, QString status)>;

    // ---- Injection (the server's calls unless set)
    void setFetch(OfflineStore::ListCall fetch) { m_fetch = std::move(fetch); }
    void setSetStatus(SetStatus call) { m_setStatus = std::move(call); }
    void setShown(std::function<bool()> shown) { m_shown = std::move(shown); }
    void setToast(std::function<void(const QString &text)> toast) { m_toast = std::move(toast); }

    // None until a load or the device gives one.
    const std::optional<JsonList> &list() const { return m_list; }
    // The last load failed and there is no list to show: the server's refusal when the list
    // shows it, else empty for no connection.
    const std::optional<QString> &error() const { return m_error; }

    // The kept list at once, then the server's.
    QCoro::Task<> load();
    // The error cleared (the spinner shows again), then a load.
    QCoro::Task<> retry();

signals:
    void changed();

protected:
    BookingsListState(QString listName,
                      OfflineStore::ListCall fetch,
                      bool showsRefusal,
                      QObject *parent);

    bool shown() const { return !m_shown || m_shown(); }
    // The error toast of a failed request: the server's refusal, else no connection.
    void failed(std::exception_ptr failure, const char *what) const;
    // Sends the change and reports a failure; the list is loaded again either way.
    QCoro::Task<> sendStatus(QString id, QString status);

    virtual QString noConnectionText() const = 0;

private:
    bool showKept();

    QString m_listName;
    bool m_showsRefusal;
    OfflineStore::ListCall m_fetch;
    SetStatus m_setStatus;
    std::function<bool()> m_shown;
    std::function<void(const QString &)> m_toast;
    std::optional<JsonList> m_list;
    std::optional<QString> m_error;
};

} // namespace tovu
