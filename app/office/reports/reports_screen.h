#pragma once

// The reports screen: the server's report of one period in fifteen tabs, printed tab by tab, with
// the server's workbook of the period saved where the user chooses and, on the Shifts tab, the
// acceptance of a recounted shift and the closing of its business day, and on the Stock tab an
// item's movement ledger for the period. The state holds the logic and is tested without widgets;
// the screen reads it and sends intents.

#include "api.h"
#include "reports_items.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QTabBar;
class QVBoxLayout;

namespace tovu {

struct Menu;
class BarButton;
class KitIconButton;
class OfficeLoadError;
class OfficePeriodChipsBase;
enum class ToastKind;

inline constexpr int ReportTabCount = 15;

// The tab indexes, in tab order.
namespace reportTab {
enum : int {
    sales,
    trends,
    categories,
    products,
    abc,
    discounts,
    losses,
    stock,
    kitchen,
    delivery,
    pnl,
    shifts,
    cash,
    cashBook,
    timesheet
};
}

// The titles of the fifteen tabs in the record's language.
QStringList reportTabTitles(const ReportsL &t);
QString reportPeriodLabel(ReportPeriod period, const ReportsL &t);
// "tovu-reports-2025-02-27.xlsx" from the local start day; "tovu-reports-all.xlsx" for all time.
QString reportWorkbookName(const std::optional<PeriodBounds> &bounds);
// "Yesterday, 04.03.2025", "7 days, 27.02.2025 – 05.03.2025", a custom range's days alone, or
// "All time".
QString reportPeriodText(ReportPeriod period,
                         const std::optional<DateRange> &custom,
                         const std::optional<PeriodBounds> &bounds,
                         const ReportsL &t);
// The print's subtitle: "Location: Centre · Period: Yesterday, 04.03.2025 · 05.03.2025 14:07";
// no location part without a location name.
QString reportPrintSubtitle(ReportPeriod period,
                            const std::optional<DateRange> &custom,
                            const QDateTime &now,
                            const std::optional<QString> &locationName,
                            const ReportsL &t);

// The dialogs the state opens (the screen gives the real ones, tests their own).
struct ReportsDialogs
{
    std::function<QCoro::Task<std::optional<DateRange>>(std::optional<DateRange>)> pickRange;
    // The chosen index of the labels, or none.
    std::function<QCoro::Task<std::optional<int>>(QString title, QStringList labels)> pickOption;
    std::function<QCoro::Task<std::optional<qint64>>(QString title)> pickNumber;
};

class ReportsState final : public QObject
{
    Q_OBJECT
public:
    ReportsState(TovuApi api, RosterUser user, QObject *parent = nullptr);
    ~ReportsState() override;

    const RosterUser &user() const { return m_user; }
    ReportPeriod period() const { return m_period; }
    const std::optional<DateRange> &customRange() const { return m_customRange; }
    // Shared with the tabs' rows that are made when first shown.
    const std::shared_ptr<const boost::json::object> &report() const { return m_report; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    // The error is the no-access text, shown without a retry.
    bool noAccess() const;
    // Print and Excel are offered: a report is shown and no error.
    bool canExport() const { return m_report && !m_error; }

    // The language the texts are read in; a change drops the built tabs.
    void setLanguage(const QString &code);
    const QString &language() const { return m_language; }
    const ReportsL &texts() const;
    void setDialogs(ReportsDialogs dialogs) { m_dialogs = std::move(dialogs); }
    // The cached menu feed (currency, location name); by default the offline store's.
    void setMenuSource(std::function<const Menu *()> source);

    // The tab as built for the held report (built the first time it is asked for and kept until
    // the report, the language or the menu changes). Without a report: an empty tab.
    const ReportTab &tab(int index);
    // The tab built afresh and its print blocks; none for a tab that shows the update text.
    ReportBlocks printBlocks(int index);
    QString printTitle(int index) const;
    QString printSubtitle(const QDateTime &now) const;

    // Loads the selected period's report. A later load wins: the answer of an earlier one that
    // comes late is dropped.
    QCoro::Task<void> load();
    // A chip's tap: the custom chip asks for a range first; a cancelled picker changes nothing.
    QCoro::Task<void> choose(ReportPeriod period);
    QCoro::Task<void> print(int index);
    QCoro::Task<void> exportWorkbook(QRect origin = {});
    // The acceptance and day-closing choices of a shift (Shifts tab).
    QCoro::Task<void> shiftActions(boost::json::object shift);
    // A stock item's movement ledger over the screen (the state's parent) for the period chosen
    // now (Stock tab); completes when it closes.
    QCoro::Task<void> openStockItem(QString id, QString name);

signals:
    void changed();
    void toast(const QString &text, ToastKind kind);

private:
    ReportContext context() const;
    QString currency() const;
    void dropTabs();
    void setBusy(bool busy);
    QString failureText(std::exception_ptr failure, const QString &fallback) const;
    // The print's and the export's failure toast: the server's text for a refused export.
    void toastFailure(std::exception_ptr failure, bool serverText);
    static std::pair<std::optional<QDateTime>, std::optional<QDateTime>> boundArgs(
        const std::optional<PeriodBounds> &bounds);

    TovuApi m_api;
    RosterUser m_user;
    ReportsDialogs m_dialogs;
    std::function<const Menu *()> m_menu;
    QString m_language = QStringLiteral("ru");
    ReportPeriod m_period = ReportPeriod::today;
    std::optional<DateRange> m_customRange;
    std::shared_ptr<const boost::json::object> m_report;
    std::optional<QString> m_error;
    bool m_errorIsOurs = false; // the no-access or no-connection text, not the server's
    bool m_loading = false;
    bool m_busy = false;
    quint64 m_generation = 0;
    std::array<std::optional<ReportTab>, ReportTabCount> m_tabs;
    const boost::json::object m_noReport;
};

class ReportsScreen final : public QWidget
{
    Q_OBJECT
public:
    ReportsScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);
    ~ReportsScreen() override;

    ReportsState *state() const { return m_state; }
    QTabBar *tabBar() const { return m_tabBar; }
    int currentTab() const { return m_tab; }
    void setCurrentTab(int index);
    // The body's views; null when not shown.
    ReportsListView *listView() const { return m_list; }
    OfficeLoadError *errorView() const { return m_errorView; }
    QWidget *messageView() const { return m_message; } // the no-data or update text
    BarButton *printButton() const { return m_print; }
    BarButton *excelButton() const { return m_excel; }
    KitIconButton *refreshButton() const { return m_refresh; }
    OfficePeriodChipsBase *periodChips() const { return m_chips; }
    QString title() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void rebuildBody();
    void retranslate();
    QWidget *makeBody();

    ReportsState *m_state;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_chrome = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QTabBar *m_tabBar = nullptr;
    OfficePeriodChipsBase *m_chips = nullptr;
    ReportsListView *m_list = nullptr;
    OfficeLoadError *m_errorView = nullptr;
    QWidget *m_message = nullptr;
    BarButton *m_print = nullptr;
    BarButton *m_excel = nullptr;
    KitIconButton *m_refresh = nullptr;
    int m_tab = 0;
    bool m_started = false;
};

} // namespace tovu
