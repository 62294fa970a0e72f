#pragma once

// The body of the bookings and the waitlist: the load error with its retry, the spinner, the empty
// text, or the painted cards (the cards of Cash from waiters, with buttons of their own).

#include "floor_waiter_debts.h"

#include <QStackedWidget>
#include <QString>

#include <functional>

class QScrollArea;

namespace tovu {

class KitText;

class BookingsListBody final : public QStackedWidget
{
    Q_OBJECT
public:
    // `name` prefixes the object names of its parts ("reservations" → "reservationsError").
    explicit BookingsListBody(const QString &name, QWidget *parent = nullptr);

    WaiterDebtRowsView *rows() const { return m_rows; }
    KitText *emptyText() const { return m_empty; }
    QWidget *errorView() const { return m_error; }

    void showError(const QString &text, std::function<void()> onRetry);
    void showLoading();
    void showEmpty(const QString &text);
    void showCards(QList<WaiterDebtCard> cards);
    // What it shows now: "error", "loading", "empty" or "list".
    QString shown() const;

private:
    void dropError();

    QString m_name;
    QWidget *m_error = nullptr;
    QWidget *m_errorHolder = nullptr;
    QWidget *m_loading = nullptr;
    KitText *m_empty = nullptr;
    QScrollArea *m_list = nullptr;
    WaiterDebtRowsView *m_rows = nullptr;
};

} // namespace tovu
