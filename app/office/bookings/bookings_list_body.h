#pragma once

// The body of the bookings and the waitlist: the load error with its retry, the spinner, the empty
// text, or the painted cards (the cards of Cash from waiters, with buttons of their own); and the
// frame both screens stand in.

#include "bookings_list_state.h"
#include "floor_waiter_debts.h"

#include <QStackedWidget>
#include <QString>

#include <qcorotask.h>

#include <functional>

class QScrollArea;

namespace tovu {

class BarButton;
class KitText;
class OfficeAppBar;
class OfficeFooterBar;
class ToastHost;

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

// The dark page with the app bar (its actions, then the lock), the body, the footer with Back and
// one button at its end, and the screen's own toast host. It reads its texts again whenever it
// lands in a language scope or the language changes, and asks for its first load when first
// shown.
class BookingsScreenFrame : public QWidget
{
    Q_OBJECT
public:
    OfficeAppBar *appBar() const { return m_appBar; }
    OfficeFooterBar *footer() const { return m_footer; }
    BookingsListBody *body() const { return m_body; }
    WaiterDebtRowsView *rows() const { return m_body->rows(); }
    ToastHost *toasts() const { return m_toasts; }

protected:
    BookingsScreenFrame(const QString &name, QList<QWidget *> actions, BarButton *trailing);

    virtual void retranslate() = 0;
    // Ends the subclass's constructor with the state of its list: the texts are read from now
    // on, and the list loads when the screen is first shown.
    void built(BookingsListState *state);
    // Runs a task of the screen, its failures logged.
    void start(QCoro::Task<> task, const char *what);
    // The body as the state stands: its error (a refusal as it came, else `noConnection`) with
    // a retry, the spinner, `emptyText`, or a card of each row.
    void showList(const QString &noConnection,
                  const QString &emptyText,
                  const std::function<WaiterDebtCard(const boost::json::object &)> &card);

    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    OfficeAppBar *m_appBar = nullptr;
    OfficeFooterBar *m_footer = nullptr;
    BookingsListBody *m_body = nullptr;
    ToastHost *m_toasts = nullptr;
    BookingsListState *m_state = nullptr;
    bool m_started = false;
};

} // namespace tovu
