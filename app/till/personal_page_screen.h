#pragma once

// The staff member's own page: hours, checks, sales, tips and accrued pay for a chosen period.
// What it shows comes first from the offline store's cache of that period's summary and then
// from the server, so a page opened offline shows the last summary fetched.

#include "api.h"
#include "api_records.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <optional>

class QVBoxLayout;

namespace tovu {

class PersonalPageState final : public QObject
{
    Q_OBJECT
public:
    PersonalPageState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    // The period keys in the order of their chips.
    static QStringList periods();
    // The store's list holding one period's summary.
    static QString listName(const QString &userId, const QString &period);

    const QString &period() const { return m_period; }
    const std::optional<boost::json::object> &summary() const { return m_summary; }
    const std::optional<QString> &error() const { return m_error; }
    const RosterUser &user() const { return m_user; }

    QCoro::Task<> load();
    // Sets the period (also the current one), clears the summary shown and loads again.
    QCoro::Task<> choosePeriod(QString period);
    QCoro::Task<> retry();

    // ---- Texts of the page
    // "{h} h {m} min" of `minutes` as it arrives (a fraction stays in the minutes); 0 when absent.
    static QString workedText(const boost::json::object &summary, const QString &language);
    // `checks` as its plain text, 0 when absent.
    static QString checksText(const boost::json::object &summary);
    // formatMoney of the rounded amount, a blank and the currency.
    static QString moneyText(const boost::json::object &summary,
                             std::string_view key,
                             const QString &currency);
    // The accrued pay, or "No hourly rate set" without `payout`.
    static QString payoutText(const boost::json::object &summary,
                              const QString &currency,
                              const QString &language);
    // The local start of the open personal shift, none without a valid `openSince`.
    static std::optional<QDateTime> openSince(const boost::json::object &summary);

signals:
    void changed();

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_period = QStringLiteral("today");
    std::optional<boost::json::object> m_summary;
    std::optional<QString> m_error;
};

class PersonalPageScreen final : public QWidget
{
    Q_OBJECT
public:
    PersonalPageScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    PersonalPageState &state() { return *m_state; }
    // The texts of the body as shown, top to bottom (for readers and tests).
    QStringList shownTexts() const;

private:
    void rebuild();
    void start(QCoro::Task<> task);

    PersonalPageState *m_state;
    QWidget *m_chips = nullptr;
    QVBoxLayout *m_bodyHost = nullptr;
    QPointer<QWidget> m_body;
};

} // namespace tovu
