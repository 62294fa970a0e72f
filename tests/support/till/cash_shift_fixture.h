#pragma once

// The cash-shift actions against the in-process stand-in server: the sample venue's menu in the
// offline store, the actions' dialogs scripted, their toasts, questions and report dialogs
// recorded, and a loopback receipt printer.

#include "fake_printer.h"
#include "printer.h"
#include "till/till_state_fixture.h"

#include "cash_shift_actions.h"
#include "standin_server.h"

#include <deque>

namespace tovu::test {

class ShiftFixture : public TillFixture
{
protected:
    void SetUp() override;

    // A staff member of the sample venue. The manager runs the shift and the cash, the cashier
    // the cash: the sample roster names those rights differently, so they are added here.
    RosterUser staff(const char *id);

    // The context of a screen that stays shown, with the dialogs of the fixture; printing and
    // the drawer reach the configured printer for real.
    ShiftActionContext context();

    void usePrinter(quint16 port);
    void openShift(qint64 typed = 500000);
    void cash(bool deposit,
              qint64 typed,
              std::optional<QString> reason,
              const char *who = "u-cashier");

    boost::json::object serverArea(const char *name);
    const boost::json::object &serverShift(const QString &id);
    int requests(const char *method, const char *path);
    // A report's line that starts with the label, markup removed.
    static QString lineOf(const QStringList &lines, const QString &label);

    standin::StandinServer server;
    FakeTcpPrinter printer;
    bool screenShown = true;
    bool closeScreenOnQuestion = false;
    QStringList shownToasts;
    QList<ShiftQuestion> questions;
    std::deque<bool> answers;
    QList<std::pair<QString, QStringList>> reports;
};

} // namespace tovu::test
