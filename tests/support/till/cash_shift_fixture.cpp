#include "till/cash_shift_fixture.h"

namespace tovu::test {

void ShiftFixture::SetUp()
{
    TillFixture::SetUp();
    ASSERT_NE(server.listen(), 0);
    setApiBase(server.baseUrl());
    // Passing false leaves the shift record out of the preferences, so a test begins with no
    // shift; the last assertion checks that.
    holdMenu(json::serialize(server.menu()), false);
    ASSERT_FALSE(store().shiftId().has_value());
}

RosterUser ShiftFixture::staff(const char *id)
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

ShiftActionContext ShiftFixture::context()
{
    ShiftActionContext c = ShiftActionContext::forScreen(nullptr, dialogs);
    // The callbacks capture the fixture and read its members when called, so changing screenShown
    // midway through an action takes effect, and the context must not outlive the fixture.
    c.shown = [this] {
        return screenShown;
    };
    c.toast = [this](const QString &text, bool error) {
        shownToasts.append((error ? QStringLiteral("error: ") : QString()) + text);
    };
    c.confirm = [this](ShiftQuestion q) -> QCoro::Task<bool> {
        questions.append(q);
        bool yes = false;
        // Answers are used in order, and a question with no answer left counts as no.
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        // The screen is marked closed before the action resumes, so the action gets its answer
        // with the screen already gone.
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

void ShiftFixture::usePrinter(quint16 port)
{
    prefs().setString(QStringLiteral("tovu.printer.host"), QStringLiteral("127.0.0.1"));
    prefs().setInt(QStringLiteral("tovu.printer.port"), port);
}

void ShiftFixture::openShift(qint64 typed)
{
    // Queued before the action starts, because a number dialog that finds no answer is dismissed.
    dialogs->numbers.push_back(typed);
    test::await(openShiftAction(context(), {}, staff("u-manager")));
    ASSERT_TRUE(store().shiftId().has_value());
}

void ShiftFixture::cash(bool deposit, qint64 typed, std::optional<QString> reason, const char *who)
{
    dialogs->numbers.push_back(typed);
    // An empty reason is pushed too: it takes its place in the queue and dismisses the text
    // dialog.
    dialogs->texts.push_back(reason);
    test::await(cashOpAction(context(), deposit, staff(who)));
}

boost::json::object ShiftFixture::serverArea(const char *name)
{
    const auto it = server.state().find(name);
    return it == server.state().end() ? boost::json::object() : it->value().as_object();
}

const boost::json::object &ShiftFixture::serverShift(const QString &id)
{
    return server.state().at("shifts").as_object().at(id.toStdString()).as_object();
}

int ShiftFixture::requests(const char *method, const char *path)
{
    return server.http().countRequests(QString::fromLatin1(method), QString::fromLatin1(path));
}

QString ShiftFixture::lineOf(const QStringList &lines, const QString &label)
{
    for (QString l : lines) {
        // The markup character plus "B:" is three characters, hence mid(3); the label is then
        // compared with the bare text.
        if (l.startsWith(QChar(ReceiptPrinter::Markup) + QStringLiteral("B:")))
            l = l.mid(3);
        if (l.startsWith(label))
            return l.simplified();
    }
    return {};
}

} // namespace tovu::test
