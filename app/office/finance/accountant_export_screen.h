#pragma once

// The accountant's file: for a period and a location, the server's workbook of the period's
// primary documents, or one of its sheets as CSV, saved where the user chooses. The state picks
// the period, the location and the sheet; the server builds the file.

#include "api.h"
#include "api_records.h"
#include "office_periods.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace tovu {

struct AccountantExportL;
class BarButton;
class KitButton;

// The first and last day keys of the month before the key's month.
std::pair<QString, QString> previousMonthDays(const QString &dayKey);
// DD.MM.YYYY cut from a day key.
QString accountantDmy(const QString &dayKey);

struct AccountantSheet
{
    QString key;
    QString label;
};

struct AccountantLocation
{
    QString id;
    QString name;
};

class AccountantExportState final : public QObject
{
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QByteArray>(
        QString from, QString to, QString location, std::optional<QString> sheet)>;
    using Save = std::function<QCoro::Task<bool>(
        QByteArray bytes, QString fileName, QString mimeType, QRect origin)>;
    using PickRange
        = std::function<QCoro::Task<std::optional<DateRange>>(std::optional<DateRange> initial)>;

    AccountantExportState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    bool allowed() const;
    bool payrollShown() const;
    const QString &today() const { return m_today; }
    const QString &from() const { return m_from; }
    const QString &to() const { return m_to; }
    // prev, this or custom, from the dates.
    QString preset() const;
    QString periodLabel() const;
    QString effectiveLocation() const;
    const QList<AccountantLocation> &locations() const { return m_locations; }
    QList<AccountantSheet> sheets(const AccountantExportL &t) const;
    bool busy() const { return m_busy; }
    const std::optional<QString> &sheetInProgress() const { return m_sheet; }

    static QString fileName(const QString &from,
                            const QString &to,
                            const std::optional<QString> &sheet);
    static QString mimeType(const std::optional<QString> &sheet);

    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setSave(Save save) { m_save = std::move(save); }
    void setPickRange(PickRange pick) { m_pick = std::move(pick); }
    void setTextContext(const QObject *context) { m_context = context; }

    // Once per opening; failures leave the list empty and payroll to the user's own right.
    QCoro::Task<void> loadMeta();
    void applyMeta(const boost::json::object &meta);
    QCoro::Task<void> selectPreset(QString preset);
    void chooseLocation(QString location);
    // One at a time: nothing starts while a download runs.
    QCoro::Task<void> download(std::optional<QString> sheet, QRect origin);

signals:
    void changed();
    // A toast to show: the text, and whether it reports a failure.
    void notice(const QString &text, bool failure);

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_today;
    QString m_from;
    QString m_to;
    std::optional<QString> m_chosenLocation;
    QList<AccountantLocation> m_locations;
    std::optional<bool> m_includePayroll;
    bool m_busy = false;
    std::optional<QString> m_sheet;
    Fetch m_fetch;
    Save m_save;
    PickRange m_pick;
    const QObject *m_context = nullptr;
};

class AccountantExportScreen final : public QWidget
{
    Q_OBJECT
public:
    AccountantExportScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    AccountantExportState *state() const { return m_state; }
    BarButton *downloadButton() const { return m_download; }
    // The sheet's button, or none while it is not shown.
    KitButton *sheetButton(const QString &key) const;
    QWidget *content() const { return m_content; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *makeContent();
    QRect originOf(const QWidget *button) const;

    AccountantExportState *m_state;
    QWidget *m_scaffold = nullptr;
    QWidget *m_content = nullptr;
    BarButton *m_download = nullptr;
    bool m_started = false;
};

} // namespace tovu
