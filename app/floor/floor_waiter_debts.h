#pragma once

// Cash from waiters: what waiters took in cash at the table ("Cash to me") and still have to hand
// over, one card per closed order, each accepted at the till, which settles it on the server. The
// list is kept on the device, so the last known one shows at once and without a connection.
// `WaiterDebtsState` holds the list and the calls without widgets; the screen paints the cards.

#include "api.h"
#include "api_records.h"
#include "offline_store.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <optional>

class QPainter;
class QScrollArea;
class QStackedWidget;

namespace tovu {

class KitText;
class OfficeAppBar;
class OfficeFooterBar;

// A button of a card with buttons of its own: filled with its colour, or outlined in it.
struct CardButton
{
    QString label;
    QColor color;
    bool outline = false;
};

// One debt as a card shows it. The bookings and the waitlist paint their cards with the same
// fields: the bold first line, the grey second line and the text at the end of the first.
struct WaiterDebtCard
{
    QString id;
    QString waiter;
    QString place; // "Table 5 · order #12"; "-" without a table name
    QString amount;
    // The end text's colour; the office text unless set.
    QColor amountColor;
    // Up to three buttons of equal width under the texts, in place of the Accept button.
    QList<CardButton> buttons;
};
WaiterDebtCard waiterDebtCard(const QObject *context,
                              const boost::json::object &debt,
                              const QString &currency);

class WaiterDebtsState final : public QObject
{
    Q_OBJECT
public:
    // The debts for the user, through a client for the store's location.
    using Fetch = std::function<QCoro::Task<boost::json::array>(TovuApi api, QString userId)>;
    using Settle = std::function<QCoro::Task<>(QString debtId, QString userId)>;

    WaiterDebtsState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    // ---- Injection (the server's calls unless set)
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setSettle(Settle settle) { m_settle = std::move(settle); }
    void setShown(std::function<bool()> shown) { m_shown = std::move(shown); }
    void setToast(std::function<void(const QString &text, bool error)> toast)
    {
        m_toast = std::move(toast);
    }

    // The name the list is kept under on the device.
    static QString listName(const QString &userId);

    // None until a load or the device gives one.
    const std::optional<JsonList> &debts() const { return m_debts; }
    // The last load failed and there is no list to show.
    bool noConnection() const { return m_noConnection; }
    bool accepting(const QString &debtId) const { return m_accepting.contains(debtId); }

    // The kept list at once, then the server's.
    QCoro::Task<> load();
    // The error cleared (the spinner shows again), then a load.
    QCoro::Task<> retry();
    // Settles the debt; its button takes no taps meanwhile.
    QCoro::Task<> accept(boost::json::object debt);

signals:
    void changed();

private:
    bool shown() const { return !m_shown || m_shown(); }
    void toast(const QString &text, bool error) const;
    // Shows the kept list when there is one; true then.
    bool showKept();

    TovuApi m_api;
    RosterUser m_user;
    Fetch m_fetch;
    Settle m_settle;
    std::function<bool()> m_shown;
    std::function<void(const QString &, bool)> m_toast;
    std::optional<JsonList> m_debts;
    bool m_noConnection = false;
    QSet<QString> m_accepting;
};

// The cards of the debts, painted: only the cards in sight are drawn. Each card's "Accept" button
// is part of the painting and takes the taps on it. A card with buttons of its own (the bookings,
// the waitlist) is taller and shows them in a row instead; without an accept label a card without
// buttons has none.
class WaiterDebtRowsView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxButtons = 3;
    static constexpr int MinButtonHeight = 48;

    explicit WaiterDebtRowsView(QWidget *parent = nullptr);

    void setCards(QList<WaiterDebtCard> cards, QString acceptLabel);
    // A card it names is busy: its buttons take no taps, and a card with buttons of its own is
    // drawn dimmed.
    void setAccepting(std::function<bool(const QString &debtId)> accepting);
    std::function<void(int row)> onAccept;
    std::function<void(int row, int button)> onButton;

    int rowCount() const { return int(m_cards.size()); }
    const WaiterDebtCard &card(int row) const { return m_cards.at(row); }
    QRect rowRect(int row) const;
    QRect acceptRect(int row) const;
    bool acceptEnabled(int row) const;
    // The card's own buttons, in their order from the start side.
    QRect buttonRect(int row, int button) const;
    bool buttonsEnabled(int row) const { return acceptEnabled(row); }
    // Rows drawn by the last paint.
    int paintedRows() const { return m_painted; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int contentLeft() const;
    int contentWidth() const;
    int contentHeight() const;
    int rowHeight(int row) const;
    void paintButtons(QPainter &p, int row, Qt::LayoutDirection direction) const;

    QList<WaiterDebtCard> m_cards;
    QList<int> m_tops; // each card's top, kept with the cards
    QString m_acceptLabel;
    std::function<bool(const QString &)> m_accepting;
    int m_painted = 0;
};

class WaiterDebtsScreen final : public QWidget
{
    Q_OBJECT
public:
    WaiterDebtsScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    WaiterDebtsState &state() const { return *m_state; }
    OfficeAppBar *appBar() const { return m_appBar; }
    OfficeFooterBar *footer() const { return m_footer; }
    QWidget *refreshButton() const { return m_refresh; }
    WaiterDebtRowsView *rows() const { return m_rows; }
    // What the body shows now: "error", "loading", "empty" or "list".
    QString shownBody() const;
    QWidget *errorView() const { return m_error; }
    KitText *emptyText() const { return m_empty; }

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void retranslate();
    void start(QCoro::Task<> task, const char *what);

    WaiterDebtsState *m_state;
    OfficeAppBar *m_appBar = nullptr;
    OfficeFooterBar *m_footer = nullptr;
    QWidget *m_refresh = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_errorHolder = nullptr;
    QWidget *m_loading = nullptr;
    KitText *m_empty = nullptr;
    QScrollArea *m_list = nullptr;
    WaiterDebtRowsView *m_rows = nullptr;
    bool m_started = false;
};

// What the office home and the tools hub push for "Cash from waiters".
QWidget *makeWaiterDebtsScreen(TovuApi api, RosterUser user);

} // namespace tovu
