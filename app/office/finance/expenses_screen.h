#pragma once

// The organisation's expenses: rent, salaries and any other money that leaves without a till. The
// office list page shows them with the total of the rows the search leaves, and one dialog adds,
// edits and deletes them. The server keeps the records and counts them in its reports.

#include "api.h"
#include "api_records.h"
#include "expense_form.h"
#include "office_list_page.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovu {

// The total over the rows the list's search shows (absent amounts 0).
qint64 expensesShownTotal(const OfficeListState &list);

// Below this window width the date and the note stand under the category.
inline constexpr int ExpensesNarrowBelow = 600;

class ExpensesState final : public QObject
{
    Q_OBJECT
public:
    using Dialog = std::function<QCoro::Task<std::optional<ExpenseDialogResult>>(
        QWidget *context, std::optional<boost::json::object> expense, QString locationId)>;

    ExpensesState(TovuApi api, RosterUser user, QString title, QObject *parent = nullptr);

    const TovuApi &api() const { return m_api; }
    const RosterUser &user() const { return m_user; }
    const QString &title() const { return m_title; }
    // No role passes without the permission, the owner's included.
    bool mayManage() const { return m_user.has(u"expenses.manage"); }
    // The cached menu feed's currency (empty without a feed).
    QString currency() const;

    void setDialog(Dialog dialog) { m_dialog = std::move(dialog); }

    QCoro::Task<boost::json::array> load();
    // The dialog, then the server's create, edit or delete; true when something changed. A
    // failure shows its toast on `context` and changes nothing.
    QCoro::Task<bool> openDialog(QWidget *context, std::optional<boost::json::object> expense);

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_title;
    Dialog m_dialog;
};

// The columns, labelled in the language of `context`; `narrow` leaves out the date and the note.
QList<OfficeListColumn> expensesColumns(const QObject *context,
                                        bool narrow,
                                        const QString &currency);
OfficeListDeclaration expensesDeclaration(ExpensesState *state, std::shared_ptr<bool> narrow);

class ExpensesScreen final : public QWidget
{
    Q_OBJECT
public:
    ExpensesScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    ExpensesState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const { return m_page->state(); }
    bool isNarrow() const { return *m_narrow; }
    // The "Total: …" line in the shown body; empty without rows.
    QString totalLine() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ExpensesState *m_state;
    std::shared_ptr<bool> m_narrow;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
