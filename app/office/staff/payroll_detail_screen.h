#pragma once

// One employee's payroll for one month, figure by figure, with the month's manual entries, the
// form an entry is added on and the delete of one. Every way out answers whether something
// changed, so that the month's table loads again.

#include "payroll_screen.h"

#include <QWidget>

#include <optional>

namespace tovu {

class BarButton;
class OfficeFormPage;

// The entry form: kind chips, the amount, the till switch for payouts and advances, a comment.
// Its state lives in `values`; `onSave` gets the result.
OfficeFormPage *makePayrollEntryForm(const PayrollL &t,
                                     const QString &name,
                                     std::function<void(payroll::EntryResult)> onSave,
                                     std::shared_ptr<payroll::EntryValues> values
                                     = std::make_shared<payroll::EntryValues>());

class PayrollDetailScreen final : public QWidget
{
    Q_OBJECT
public:
    PayrollDetailScreen(TovuApi api,
                        RosterUser user,
                        QString month,
                        boost::json::object row,
                        QList<boost::json::object> entries,
                        QWidget *parent = nullptr);

    payroll::PayrollDetailState *state() const { return m_state; }
    BarButton *addButton() const { return m_add; }
    // The entry lines shown, in their order.
    QList<QWidget *> entryLines() const;
    // What the Add button opens (tests may answer it themselves).
    using AskEntry = std::function<QCoro::Task<std::optional<payroll::EntryResult>>(QWidget *)>;
    void setAskEntry(AskEntry ask) { m_ask = std::move(ask); }
    QCoro::Task<void> add();
    // Closes the route with the changed flag.
    void leave();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    payroll::PayrollDetailState *m_state;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    BarButton *m_add = nullptr;
    AskEntry m_ask;
    bool m_hooked = false;
};

} // namespace tovu
