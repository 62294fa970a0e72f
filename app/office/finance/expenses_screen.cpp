/*
 * Shows a location's expenses as a searchable list with a running total, and carries each
 * creation, edit or deletion to the server. ExpensesScreen owns an ExpensesState and a list page
 * built from expensesDeclaration(), whose callbacks lead back to the state: load() fetches the
 * rows, openDialog() runs the form and sends its result. The total line follows the list and sums
 * the rows its search leaves. Screen and declaration share one narrow flag, so that a resize and a
 * language change agree on the columns.
 */
#include "expenses_screen.h"

#include "api_json.h"
#include "api_transport.h"
#include "format.h"
#include "i18n.h"
#include "i18n/expenses_l10n.h"
#include "kit_widgets.h"
#include "office_resource.h"
#include "offline_store.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QLoggingCategory>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcExpenses, "tovu.office.expenses")

namespace {

OfficeResource expensesOf(const TovuApi &api)
{
    return OfficeResource(api, OfficeResource::rowsOf("expenses"));
}

QString textOf(const boost::json::object &o, const char *key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::qstr(it->value().get_string())
                                                    : QString();
}

// The amount kept in its own left-to-right order inside a right-to-left line.
QString isolated(const QString &money)
{
    // U+202A opens a left-to-right embedding and U+202C closes it. Both are invisible but stay in
    // the label's text, so totalLine() returns them too.
    return QChar(0x202A) + money + QChar(0x202C);
}

QString withCurrency(qint64 amount, const QString &currency)
{
    QString text = formatMoney(amount);
    if (!currency.isEmpty())
        text += QLatin1Char(' ') + currency;
    return text;
}

// Rethrows the stored exception to sort it by type: a refusal shows the text it came with, while
// anything else is logged and shown as a missing connection.
QString failureText(std::exception_ptr failure, const ExpensesL &t)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiRejected &rejected) {
        return rejected.text();
    } catch (const std::exception &e) {
        qCWarning(lcExpenses) << "expense change failed:" << e.what();
    } catch (...) {
        qCWarning(lcExpenses) << "expense change failed";
    }
    return t.noConnection;
}

// Each row's amount, in the rows' order.
std::vector<qint64> amountsOf(const QList<boost::json::object> &rows)
{
    std::vector<qint64> out;
    out.reserve(size_t(rows.size()));
    for (const boost::json::object &row : rows)
        out.push_back(expenseAmount(row));
    return out;
}

// Entry i of the amounts must belong to row i of the list, as showsAt() is asked by index. With
// 500, 200 and 300 and the middle row hidden by the search, the sum is 800 minor units.
qint64 shownTotal(const OfficeListState &list, const std::vector<qint64> &amounts)
{
    qint64 sum = 0;
    for (int i = 0; i < int(amounts.size()); ++i)
        if (list.showsAt(i))
            sum += amounts[size_t(i)];
    return sum;
}

// "Total: {amount}" over the rows the search shows.
QWidget *expensesTotalLine(OfficeListState *list, QPointer<ExpensesState> state)
{
    auto *text = new KitText(QString(), 15, rgba(palette::OfficeText));
    text->setObjectName(QStringLiteral("expensesTotalLine"));
    text->setWeight(QFont::Bold);
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(4, 0, 4, 4);
    l->addWidget(text);
    l->addWidget(kitDivider(rgba(palette::OfficeBorder)));
    QPointer<OfficeListState> shown(list);
    // The amounts read once per load: a keystroke only sums those its search leaves.
    struct Amounts
    {
        // Empty until the first run, so it differs from whatever revision the list reports and the
        // amounts get read.
        std::optional<quint64> revision;
        std::vector<qint64> values;
    };
    auto amounts = std::make_shared<Amounts>();
    return new OfficeListFollower(list, box, [shown, state, text, amounts] {
        if (!shown || !state)
            return;
        if (amounts->revision != shown->rowsRevision()) {
            amounts->values = amountsOf(shown->rows());
            amounts->revision = shown->rowsRevision();
        }
        const QString amount
            = isolated(withCurrency(shownTotal(*shown, amounts->values), state->currency()));
        text->setText(fmt(expensesL(text).totalAmount, {{QStringLiteral("amount"), amount}}));
    });
}

} // namespace

qint64 expensesShownTotal(const OfficeListState &list)
{
    return shownTotal(list, amountsOf(list.rows()));
}

// ---- state --------------------------------------------------------------------------------------

ExpensesState::ExpensesState(TovuApi api, RosterUser user, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_title(std::move(title))
    , m_dialog(&openExpenseDialog)
{}

// Empty while the offline store has no menu; withCurrency() then leaves the amount bare, without a
// trailing space.
QString ExpensesState::currency() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->currency : QString();
}

// The resource and the user id are locals of the coroutine, so the wait doesn't lean on members of
// a state that may be gone before the answer.
QCoro::Task<boost::json::array> ExpensesState::load()
{
    const OfficeResource expenses = expensesOf(m_api);
    const QString userId = m_user.id;
    co_return co_await expenses.list(userId);
}

// Answers true once the request went through without an exception. A dismissed dialog, a failed
// request, and a state or widget that vanished while the dialog was open all give false.
QCoro::Task<bool> ExpensesState::openDialog(QWidget *context,
                                            std::optional<boost::json::object> expense)
{
    QPointer<ExpensesState> self(this);
    QPointer<QWidget> ctx(context);
    // Copied, so the function lives through its own wait even if the state is destroyed meanwhile.
    auto dialog = m_dialog;
    const std::optional<ExpenseDialogResult> result
        = co_await dialog(context, expense, m_api.locationId());
    if (!self || !ctx || !result)
        co_return false;
    const OfficeResource expenses = expensesOf(m_api);
    const QString userId = m_user.id;
    std::exception_ptr failure;
    try {
        if (result->remove && expense) {
            co_await expenses.remove(textOf(*expense, "id"), userId);
        } else if (expense) {
            // The id goes first and the form's fields follow in their order; insert() leaves a key
            // alone that is already there, so the id stays the stored one.
            boost::json::object fields{{"id", json::jstr(textOf(*expense, "id"))}};
            for (const auto &member : result->fields)
                fields.insert(member);
            co_await expenses.update(std::move(fields), userId);
        } else {
            co_await expenses.create(result->fields, userId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // Tested again, as the widget may have gone while the request ran; the toast is then dropped.
    if (ctx) {
        ToastOptions options;
        options.kind = ToastKind::error;
        showTovuToast(ctx.data(), failureText(failure, expensesL(ctx)), options);
    }
    co_return false;
}

// ---- declaration --------------------------------------------------------------------------------

QList<OfficeListColumn> expensesColumns(const QObject *context,
                                        bool narrow,
                                        const QString &currency)
{
    const ExpensesL &t = expensesL(context);
    QList<OfficeListColumn> columns;
    if (!narrow)
        columns << OfficeListColumn{t.date, 2, Qt::AlignLeading, &expenseDateText};
    OfficeListColumn category{t.expenseCategory, 4, Qt::AlignLeading, [](const auto &row) {
                                  return textOf(row, "category");
                              }};
    // With no columns for date and note, the narrow layout puts both under the category, for
    // example "05.03.2025 · Cleaning"; an empty note adds no separator.
    if (narrow)
        category.note = [](const boost::json::object &row) {
            QStringList parts{expenseDateText(row)};
            if (const QString note = textOf(row, "note"); !note.isEmpty())
                parts << note;
            return parts.join(QStringLiteral(" · "));
        };
    columns << category;
    if (!narrow) {
        OfficeListColumn note{t.note, 4, Qt::AlignLeading, [](const boost::json::object &row) {
                                  return textOf(row, "note");
                              }};
        note.ink = [](const boost::json::object &) -> std::optional<QColor> {
            return rgba(palette::OfficeSecondary);
        };
        columns << note;
    }
    // The currency is captured by value, so a changed one shows after the columns are built again.
    columns << OfficeListColumn{
        t.amount, 3, Qt::AlignTrailing, [currency](const boost::json::object &row) {
            return withCurrency(expenseAmount(row), currency);
        }};
    return columns;
}

OfficeListDeclaration expensesDeclaration(ExpensesState *state, std::shared_ptr<bool> narrow)
{
    // The callbacks may outlast the state, so they hold it weakly: without it, loading gives no
    // rows, create and edit answer false, and access is denied.
    QPointer<ExpensesState> s(state);
    OfficeListDeclaration d;
    d.title = state->title();
    d.wide = true;
    d.columns = expensesColumns(state, *narrow, state->currency());
    d.searchKey = [](const boost::json::object &row) {
        return QVariantList{textOf(row, "category"), textOf(row, "note")};
    };
    d.subline = [s](const boost::json::object &row) {
        return s && expenseForWholeOrganization(row) ? expensesL(s).wholeOrganization : QString();
    };
    // Has to pick the same rows as subline above, which gives text for expenses of the whole
    // organisation.
    d.hasSubline = [](const boost::json::object &row) {
        return expenseForWholeOrganization(row);
    };
    d.above = [s](OfficeListState *list) -> QWidget * {
        return expensesTotalLine(list, s);
    };
    d.load = [s]() -> QCoro::Task<boost::json::array> {
        if (!s)
            co_return boost::json::array();
        co_return co_await s->load();
    };
    d.create = [s](QWidget *context) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        co_return co_await s->openDialog(context, std::nullopt);
    };
    d.edit = [s](QWidget *context, const boost::json::object &row) -> QCoro::Task<bool> {
        if (!s)
            co_return false;
        std::optional<boost::json::object> expense = row;
        co_return co_await s->openDialog(context, std::move(expense));
    };
    d.errorViewOnFailedReload = true;
    d.allowed = [s] {
        return s && s->mayManage();
    };
    // Works on the declaration passed in, not on the local one, which ends with this function. The
    // narrow flag is read at each call, so a language change keeps the column set the last resize
    // chose.
    d.retext = [narrow, s](OfficeListDeclaration &d, const QObject *context) {
        const ExpensesL &t = expensesL(context);
        d.emptyText = t.noExpensesYet;
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noExpensesAccess;
        d.columns = expensesColumns(context, *narrow, s ? s->currency() : QString());
    };
    // Run once here, so the texts are in place before the page gets the declaration.
    d.retext(d, state);
    return d;
}

// ---- screen -------------------------------------------------------------------------------------

ExpensesScreen::ExpensesScreen(TovuApi api, RosterUser user, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new ExpensesState(std::move(api), std::move(user), std::move(title), this))
    , m_narrow(std::make_shared<bool>(false))
{
    setObjectName(QStringLiteral("expensesScreen"));
    m_page = new OfficeListPage(expensesDeclaration(m_state, m_narrow));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

QString ExpensesScreen::totalLine() const
{
    auto *line = m_page->body()
                     ? m_page->body()->findChild<KitText *>(QStringLiteral("expensesTotalLine"))
                     : nullptr;
    // isVisibleTo() asks whether the line is hidden within the page, so the answer doesn't depend
    // on the window being on screen. A missing body or line gives an empty string, like a hidden
    // one.
    return line && line->isVisibleTo(m_page) ? line->text() : QString();
}

void ExpensesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width equal to the limit still counts as wide. The columns are made again when the width
    // crosses the limit, not at each resize step.
    const bool narrow = event->size().width() < ExpensesNarrowBelow;
    if (narrow == *m_narrow)
        return;
    *m_narrow = narrow;
    m_page->setColumns(expensesColumns(this, narrow, m_state->currency()));
}

} // namespace tovu
