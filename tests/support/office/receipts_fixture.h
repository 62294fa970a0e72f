#pragma once

// The receipt journal and the returns form against the in-process stand-in: an open shift with
// paid sales, the flows' dialogs answered from scripts, their toasts and questions recorded, and
// a loopback receipt printer.

#include "till/cash_shift_fixture.h"

#include "receipts_screen.h"
#include "returns_screen.h"

#include <deque>

namespace tovu::test {

class ScriptedReceiptsPrompts final : public ReceiptsPrompts
{
public:
    void toast(const QString &text, bool error) override;
    QCoro::Task<std::optional<qint64>> number(QString title,
                                              qint64 initial,
                                              qint64 min,
                                              qint64 max) override;
    QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> options) override;
    QCoro::Task<std::optional<QString>> text(QString title, QString hint) override;
    QCoro::Task<bool> confirm(ShiftQuestion question) override;
    QCoro::Task<CopyChoice> copy(QString title, QStringList lines, int width) override;
    QCoro::Task<std::optional<QString>> pickShift(std::optional<JsonList> history) override;

    QStringList toasts; // "error: " in front of an error toast
    std::deque<std::optional<qint64>> numbers;
    QList<std::array<qint64, 3>> pads; // initial, min, max
    QStringList titles;                // of every dialog, in order
    std::deque<std::optional<QString>> options;
    QList<QList<TillOption>> offered;
    std::deque<std::optional<QString>> texts;
    std::deque<bool> confirms;
    QList<ShiftQuestion> questions;
    std::deque<CopyChoice> copies;
    QList<QStringList> copiesShown;
    std::deque<std::optional<QString>> shifts;
    QList<std::optional<JsonList>> histories;
};

class ReceiptsFixture : public ShiftFixture
{
protected:
    void SetUp() override;

    // A paid sale of the open shift; its server id.
    QString sell(const char *clientUuid, qint64 total, const char *method = "cash");
    ReceiptsState &journal(const char *who = "u-manager");
    // Answers the next refund's dialogs: the amount typed, the method, the reason and yes.
    void answerRefund(qint64 typed, const char *method = "cash", const char *reason = "");
    QStringList rowTotals() const;
    // The refunds the stand-in holds.
    boost::json::object serverRefunds();
    int outboxRefunds() const;

    bool offlineOps = true; // the menu feed's capability, read by SetUp
    std::shared_ptr<ScriptedReceiptsPrompts> prompts = std::make_shared<ScriptedReceiptsPrompts>();
    std::unique_ptr<ReceiptsState> state;
};

} // namespace tovu::test

namespace tovu::test {

class ScriptedReturnsPrompts final : public ReturnsPrompts
{
public:
    void toast(const QString &text, bool error) override;
    QCoro::Task<bool> confirm(ShiftQuestion question) override;
    QCoro::Task<std::optional<QString>> option(QString title, QList<TillOption> options) override;
    void done() override { ++closed; }

    QStringList toasts;
    std::deque<bool> confirms;
    QList<ShiftQuestion> questions;
    std::deque<std::optional<QString>> options;
    QList<QList<TillOption>> offered;
    int closed = 0;
};

class ReturnsFixture : public ShiftFixture
{
protected:
    void SetUp() override;

    ReturnsState &form(const char *who = "u-owner");
    const MenuProduct &product(const char *id) const;
    // The returns the stand-in holds.
    boost::json::array serverReturns();

    std::shared_ptr<ScriptedReturnsPrompts> prompts = std::make_shared<ScriptedReturnsPrompts>();
    std::unique_ptr<ReturnsState> state;
};

} // namespace tovu::test
