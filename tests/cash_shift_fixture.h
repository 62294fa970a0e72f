#pragma once

// The cash-shift actions against the in-process stand-in server: the sample venue's menu in the
// offline store, the actions' dialogs scripted, their toasts, questions and report dialogs
// recorded, and a loopback receipt printer.

#include "fake_printer.h"
#include "printer.h"
#include "till_state_fixture.h"

#include "cash_shift_actions.h"
#include "standin_server.h"

#include <deque>

namespace tovu::test {

class ShiftFixture : public TillFixture
{
protected:
    void SetUp() override
    {
        TillFixture::SetUp();
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        holdMenu(json::serialize(server.menu()), false);
        ASSERT_FALSE(store().shiftId().has_value());
    }

    // A staff member of the sample venue. The manager runs the shift and the cash, the cashier
    // the cash: the sample roster names those rights differently, so they are added here.
    RosterUser staff(const char *id)
    {
        for (const auto &s : server.venue().at("staff").as_array()) {
            if (s.as_object().at("id") != id)
                continue;
            RosterUser user = RosterUser::fromJson(s.as_object());
            if (user.id == QLatin1String("u-manager"))
                user.permissions << QStringLiteral("shift.manage") << QStringLiteral("cash.manage");
            if (user.id == QLatin1String("u-cashier"))
                user.permissions << QStringLiteral("cash.manage");
            return user;
        }
        throw std::runtime_error("no such staff member");
    }

    // The context of a screen that stays shown, with the dialogs of the fixture; printing and
    // the drawer reach the configured printer for real.
    ShiftActionContext context()
    {
        ShiftActionContext c = ShiftActionContext::forScreen(nullptr, dialogs);
        c.shown = [this] {
            return screenShown;
        };
        c.toast = [this](const QString &text, bool error) {
            shownToasts.append((error ? QStringLiteral("error: ") : QString()) + text);
        };
        c.confirm = [this](ShiftQuestion q) -> QCoro::Task<bool> {
            questions.append(q);
            bool yes = false;
            if (!answers.empty()) {
                yes = answers.front();
                answers.pop_front();
            }
            if (closeScreenOnQuestion)
                screenShown = false;
            co_return yes;
        };
        c.report = [this](QString title, QStringList lines) -> QCoro::Task<> {
            reports.append({title, lines});
            co_return;
        };
        return c;
    }

    void usePrinter(quint16 port)
    {
        prefs().setString(QStringLiteral("tovu.printer.host"), QStringLiteral("127.0.0.1"));
        prefs().setInt(QStringLiteral("tovu.printer.port"), port);
    }

    void openShift(qint64 typed = 500000)
    {
        dialogs->numbers.push_back(typed);
        test::await(openShiftAction(context(), {}, staff("u-manager")));
        ASSERT_TRUE(store().shiftId().has_value());
    }

    void cash(bool deposit,
              qint64 typed,
              std::optional<QString> reason,
              const char *who = "u-cashier")
    {
        dialogs->numbers.push_back(typed);
        dialogs->texts.push_back(reason);
        test::await(cashOpAction(context(), deposit, staff(who)));
    }

    boost::json::object serverArea(const char *name)
    {
        const auto it = server.state().find(name);
        return it == server.state().end() ? boost::json::object() : it->value().as_object();
    }
    const boost::json::object &serverShift(const QString &id)
    {
        return server.state().at("shifts").as_object().at(id.toStdString()).as_object();
    }
    int requests(const char *method, const char *path)
    {
        return server.http().countRequests(QString::fromLatin1(method), QString::fromLatin1(path));
    }
    // A report's line that starts with the label, markup removed.
    static QString lineOf(const QStringList &lines, const QString &label)
    {
        for (QString l : lines) {
            if (l.startsWith(QChar(ReceiptPrinter::Markup) + QStringLiteral("B:")))
                l = l.mid(3);
            if (l.startsWith(label))
                return l.simplified();
        }
        return {};
    }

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
