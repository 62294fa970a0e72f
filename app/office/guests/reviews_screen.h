#pragma once

// The office report of guest reviews: the ratings and comments guests leave through the receipt's
// QR code, newest first, for a chosen period. The server builds the report; `ReviewsState` asks for
// a period and keeps the answer, without widgets; the screen paints the rows as a table, or as
// cards in a narrow window.

#include "api.h"
#include "api_records.h"
#include "office_periods.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;

namespace tovu {

class KitText;
class OfficeReportScaffold;
struct ReviewsL;

class ReviewsState final : public QObject
{
    Q_OBJECT
public:
    // The report's request: a period key, or the custom range's days (year-month-day).
    using Report = std::function<QCoro::Task<boost::json::object>(
        std::optional<QString> period, std::optional<QString> from, std::optional<QString> to)>;
    using Pick = std::function<QCoro::Task<std::optional<DateRange>>(std::optional<DateRange>)>;

    ReviewsState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    // today, yesterday, week, month, all or custom.
    const QString &period() const { return m_period; }
    const std::optional<DateRange> &customRange() const { return m_range; }
    const std::optional<boost::json::object> &report() const { return m_report; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    // Try again is offered unless the role has no access.
    bool mayRetry() const { return m_allowed; }

    // Only the latest load's answer is kept, and it alone ends the loading.
    QCoro::Task<> load();
    // "custom" asks for a range first: cancelled, nothing changes.
    QCoro::Task<> select(QString period);

    // ---- Injection (the server and the picker unless set)
    void setReport(Report report) { m_call = std::move(report); }
    void setPick(Pick pick) { m_pick = std::move(pick); }
    // The texts of the error views (none: those of the state's own scope).
    void setTexts(const ReviewsL *texts) { m_texts = texts; }

signals:
    void changed();

private:
    const ReviewsL &t() const;

    bool m_allowed;
    Report m_call;
    Pick m_pick;
    QString m_period = QStringLiteral("month");
    std::optional<DateRange> m_range;
    std::optional<boost::json::object> m_report;
    std::optional<QString> m_error;
    bool m_loading = false;
    quint64 m_sequence = 0;
    const ReviewsL *m_texts = nullptr;
};

namespace guests {
// The chips' options; the custom one reads its range once there is one.
QList<PeriodOption<QString>> reviewPeriods(const ReviewsL &t,
                                           const std::optional<DateRange> &range);
// "Average rating: 4.6 · Total: 38" for two reviews and more; empty below.
QString reviewsSummary(const ReviewsL &t, const boost::json::object &report);
} // namespace guests

// The report's rows, painted: a table from 600 px on, else cards.
class ReviewsPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit ReviewsPanel(QWidget *parent = nullptr);

    void setReport(const boost::json::object &report);
    bool showsTable() const { return width() >= 600; }
    int rowCount() const { return int(m_rows.size()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int rowHeight(int row, bool table) const;

    QList<boost::json::object> m_rows;
    QString m_summary;
    bool m_wasTable = false;
};

class ReviewsScreen final : public QWidget
{
    Q_OBJECT
public:
    ReviewsScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    ReviewsState *state() const { return m_state; }
    OfficeReportScaffold *scaffold() const { return m_scaffold; }
    OfficePeriodChips<QString> *chips() const { return m_chips; }
    // The shown report's panel; none while there is no report.
    ReviewsPanel *panel() const { return m_panelShown ? m_panel : nullptr; }
    KitText *cappedLine() const { return m_capped; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    ReviewsState *m_state;
    OfficeReportScaffold *m_scaffold = nullptr;
    OfficePeriodChips<QString> *m_chips = nullptr;
    QWidget *m_stack = nullptr;
    QWidget *m_stateBody = nullptr;
    QScrollArea *m_scroll = nullptr;
    ReviewsPanel *m_panel = nullptr;
    KitText *m_help = nullptr;
    KitText *m_capped = nullptr;
    bool m_panelShown = false;
    bool m_started = false;
};

} // namespace tovu
