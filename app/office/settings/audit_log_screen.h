#pragma once

// The location's audit log: what staff did in a chosen period, page by page, as the server
// labels it, the alarming actions in red. The client adds only the time, who did it and a short
// detail line read from the row's detail object. The state is kept apart from the widgets.

#include "api.h"
#include "api_records.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <optional>

class QGraphicsOpacityEffect;
class QListView;

namespace tovu {

struct AuditL;
class KitButton;
class KitText;
class OfficeReportScaffold;

namespace audit {

enum class Period { today, week, month, all };

// The period's bounds around the local day of `now`: from a local midnight to the next day's;
// none for all time.
struct Range
{
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
};
Range rangeOf(Period period, const QDateTime &now);

// The parts of a row's detail joined by " · ": the amount (else the discount) as money, or else
// the quantity; the percent; the number; the reason. None without a part.
std::optional<QString> detailLine(const boost::json::value *detail);

// One entry as shown.
struct Row
{
    QString title;
    QString subtitle;
    bool alarming = false;
};
Row readRow(const boost::json::object &row);

// One answered page. A page without `page` or `pages` counts as page 1 of 1; a `rows` member
// that is not a list makes the answer malformed (readPage raises).
struct Page
{
    QList<Row> rows;
    qint64 page = 1;
    qint64 pages = 1;
};
Page readPage(const boost::json::object &answer);

class AuditLogState final : public QObject
{
    Q_OBJECT
public:
    AuditLogState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    Period period() const { return m_period; }
    // The page asked for next, from 1.
    qint64 page() const { return m_page; }
    const std::optional<Page> &data() const { return m_data; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    // Try again is offered only to holders of the right.
    bool mayRetry() const;

    // Each starts a load; the answer of a load that a later one overtook is dropped.
    QCoro::Task<void> load();
    QCoro::Task<void> setPeriod(Period period);
    // From the shown page, not the requested one.
    QCoro::Task<void> back();
    QCoro::Task<void> next();
    bool canGoBack() const;
    bool canGoNext() const;

    // The texts of the error views (tests give none: English).
    void setTexts(const AuditL *texts) { m_texts = texts; }
    // The clock the bounds are taken from (tests fix it).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    void changed();

private:
    const AuditL &t() const;

    TovuApi m_api;
    RosterUser m_user;
    Period m_period = Period::week;
    qint64 m_page = 1;
    std::optional<Page> m_data;
    std::optional<QString> m_error;
    bool m_loading = false;
    quint64 m_generation = 0;
    const AuditL *m_texts = nullptr;
    std::function<QDateTime()> m_now;
};

// The shown page's rows, painted by the screen's view.
class AuditRowsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, AlarmingRole };
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<Row> m_rows;
};

} // namespace audit

class AuditLogScreen final : public QWidget
{
    Q_OBJECT
public:
    AuditLogScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    audit::AuditLogState *state() const { return m_state; }
    OfficeReportScaffold *scaffold() const { return m_scaffold; }
    audit::AuditRowsModel *rows() const { return m_rows; }
    // The shown parts; none while not shown.
    QListView *rowsView() const { return m_rowsShown ? m_view : nullptr; }
    QWidget *chips() const { return m_chips; }
    KitButton *backButton() const { return m_pagerShown ? m_back : nullptr; }
    KitButton *nextButton() const { return m_pagerShown ? m_next : nullptr; }
    KitText *pagerText() const { return m_pagerShown ? m_pagerText : nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    // The shown page's parts are made once and filled at each change; an error view or the
    // spinner stands in their place meanwhile.
    void showContent();
    void makePage();
    void showIn(QWidget *content);

    audit::AuditLogState *m_state;
    audit::AuditRowsModel *m_rows;
    OfficeReportScaffold *m_scaffold = nullptr;
    QWidget *m_chips = nullptr;
    QWidget *m_slot = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_other = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    KitText *m_empty = nullptr;
    QWidget *m_panel = nullptr;
    QListView *m_view = nullptr;
    QWidget *m_pager = nullptr;
    KitButton *m_back = nullptr;
    KitButton *m_next = nullptr;
    KitText *m_pagerText = nullptr;
    bool m_rowsShown = false;
    bool m_pagerShown = false;
    bool m_started = false;
};

} // namespace tovu
