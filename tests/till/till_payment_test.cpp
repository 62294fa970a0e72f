// The money dialogs' arithmetic without widgets: the payment panel (service charge, tips,
// rounding, split tender, change, quick cash) and the deposit.

#include "till_payment.h"

#include "printers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovu;

namespace {

QStringList words(const char *spaced)
{
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A short script of what the cashier does: "m:<key>" picks a method, "q:<units>" a quick-cash
// amount, "tip:<pct>", "svc:off"/"svc:on", "accept"; anything else is a keypad key.
PaymentPanelState::Accepted play(PaymentPanelState &state, const char *script)
{
    // Holds the outcome of the last accept in the script, or Nothing if there is none; steps after
    // that accept do not reset it.
    PaymentPanelState::Accepted last = PaymentPanelState::Accepted::Nothing;
    for (const QString &step : words(script)) {
        // Commands are recognised by prefix before the rest goes to key(), so a digit, C or ⌫
        // needs no marking. Quick cash is given in whole units: q:15000 enters 1500000 minor
        // units.
        if (step.startsWith(QLatin1String("m:")))
            state.chooseMethod(step.mid(2));
        else if (step.startsWith(QLatin1String("q:")))
            state.setEntryUnits(step.mid(2).toLongLong());
        else if (step.startsWith(QLatin1String("tip:")))
            state.setTipPercent(step.mid(4).toInt());
        else if (step == QLatin1String("svc:off"))
            state.setServiceOn(false);
        else if (step == QLatin1String("svc:on"))
            state.setServiceOn(true);
        else if (step == QLatin1String("accept"))
            last = state.accept();
        else
            state.key(step);
    }
    return last;
}

// One settlement with its expected outcome. Sums are in minor units, 100 to the unit, while digits
// in the script are whole units. The payments hold what was credited to the bill and not the cash
// handed over: 15000 units given for 1234500 record a payment of 1234500 and change of 265500.
struct PayCase
{
    const char *name;
    qint64 due;
    double servicePercent;
    bool rounding;
    const char *script;
    // True if the last accept settles the bill; a partial payment or an entry of 0 leaves the
    // dialog open.
    bool closes;
    QList<TenderPayment> payments;
    qint64 change;
    // The part cut off the sum after service and tip were added: 12345 + 1200 + 600 = 14145 is
    // paid as 14100, with 45 here.
    qint64 roundingOff;
    // Worked out on the due and rounded to whole units: 12.5 % of 10000 is 1250 and becomes 1300,
    // 10 % of 12345 is 1234.5 and becomes 1200.
    qint64 serviceCharge;
    // Also taken from the due alone, without the service charge: 5 % of 12345 is 617.25 and
    // becomes 600.
    qint64 tip;
};

// In the case of locked extras, 10000 plus 10 % service is 11000; after 5000 by card the tip and
// service steps change nothing, so the second payment is 6000. When rounding leaves nothing to
// pay, an empty entry records a payment of 0, while typed cash records no payment and comes back
// as change.
TEST(PaymentPanelState, SettlesTheAmountToPay)
{
    const QString cash = QStringLiteral("cash");
    const QString card = QStringLiteral("card_terminal");
    // clang-format off
    const PayCase cases[] = {
        {"an empty entry pays what remains", 1234567, 0, false, "accept", true,
         {{cash, 1234567}}, 0, 0, 0, 0},
        {"rounding drops the minor units", 1234567, 0, true, "accept", true,
         {{cash, 1234500}}, 0, 67, 0, 0},
        {"quick cash gives change", 1234567, 0, true, "q:15000 accept", true,
         {{cash, 1234500}}, 265500, 67, 0, 0},
        {"a card pays no more than remains", 100000, 0, false, "m:card_terminal 2 0 0 0 accept",
         true, {{card, 100000}}, 0, 0, 0, 0},
        {"split tender: card, then cash for the rest", 100000, 0, false,
         "m:card_terminal 3 0 0 accept m:cash accept", true, {{card, 30000}, {cash, 70000}}, 0, 0,
         0, 0},
        {"split tender: the last cash payment gives change", 100000, 0, false,
         "m:card_terminal 3 0 0 accept m:cash 1 0 0 0 accept", true,
         {{card, 30000}, {cash, 70000}}, 30000, 0, 0, 0},
        {"two partial cash payments", 100000, 0, false, "4 0 0 accept 6 0 0 accept", true,
         {{cash, 40000}, {cash, 60000}}, 0, 0, 0, 0},
        {"a partial payment leaves the dialog open", 100000, 0, false, "3 0 0 accept", false,
         {{cash, 30000}}, 0, 0, 0, 0},
        {"service charge of 10 %", 12345, 10, false, "accept", true, {{cash, 13545}}, 0, 0, 1200,
         0},
        {"fractional service charge", 10000, 12.5, false, "accept", true, {{cash, 11300}}, 0, 0,
         1300, 0},
        {"service switched off", 12345, 10, false, "svc:off accept", true, {{cash, 12345}}, 0, 0,
         0, 0},
        {"tip and service, both on the due alone", 12345, 10, false, "tip:5 accept", true,
         {{cash, 14145}}, 0, 0, 1200, 600},
        {"rounding after service and tip", 12345, 10, true, "tip:5 accept", true,
         {{cash, 14100}}, 0, 45, 1200, 600},
        {"extras lock after the first payment", 10000, 10, false,
         "m:card_terminal 5 0 accept tip:10 svc:off accept", true,
         {{card, 5000}, {card, 6000}}, 0, 0, 1000, 0},
        {"nothing to pay after rounding", 50, 0, true, "m:card_terminal accept", true,
         {{card, 0}}, 0, 50, 0, 0},
        {"cash typed with nothing to pay is all change", 50, 0, true, "5 accept", true, {}, 500,
         50, 0, 0},
        {"an entry of 0 is not a payment", 100000, 0, false, "0 accept", false, {}, 0, 0, 0, 0},
    };
    // clang-format on
    for (const PayCase &c : cases) {
        PaymentPanelState state(c.due, c.servicePercent, c.rounding, cash);
        const auto outcome = play(state, c.script);
        EXPECT_EQ(outcome == PaymentPanelState::Accepted::Closes, c.closes) << c.name;
        EXPECT_EQ(state.payments, c.payments) << c.name;
        const PaymentResult r = state.result();
        EXPECT_EQ(r.change, c.change) << c.name;
        EXPECT_EQ(r.rounding, c.roundingOff) << c.name;
        EXPECT_EQ(r.serviceCharge, c.serviceCharge) << c.name;
        EXPECT_EQ(r.tip, c.tip) << c.name;
        ASSERT_EQ(r.payments.size(), size_t(c.payments.size())) << c.name;
        for (qsizetype i = 0; i < c.payments.size(); ++i) {
            const boost::json::object &p = r.payments.at(size_t(i)).as_object();
            EXPECT_EQ(p.size(), 2u) << c.name;
            EXPECT_EQ(p.at("method").as_string(), c.payments.at(i).method.toStdString()) << c.name;
            EXPECT_EQ(p.at("amount").as_int64(), c.payments.at(i).amount) << c.name;
        }
    }
}

TEST(PaymentPanelState, ShowsWhatRemainsAndTheChangeWhileTyping)
{
    PaymentPanelState state(100000, 0, false, QStringLiteral("card_terminal"));
    play(state, "3 0 0");
    EXPECT_TRUE(state.partial());
    EXPECT_EQ(state.entered(), 30000);
    play(state, "accept");
    const PaymentProgress p = state.progress();
    EXPECT_EQ(p.charge, 100000);
    EXPECT_EQ(p.paid, 30000);
    EXPECT_EQ(p.remaining, 70000);
    EXPECT_EQ(p.entered, 70000); // an empty entry stands for what remains
    EXPECT_EQ(p.method, QStringLiteral("card_terminal"));
    EXPECT_FALSE(state.partial());
    EXPECT_TRUE(state.extrasLocked());

    // 900 units are 90000 against the 70000 that remain. The entry survives the change of method,
    // so cash turns the same digits into 20000 change, and the next 0 is appended to give 9000.
    play(state, "9 0 0");
    EXPECT_EQ(state.shownChange(), 0); // a card never gives change
    play(state, "m:cash");
    EXPECT_EQ(state.shownChange(), 20000);
    play(state, "0");
    EXPECT_EQ(state.entry, QStringLiteral("9000"));

    // "0" stands for nothing: the button is off while something remains.
    play(state, "C 0");
    EXPECT_EQ(state.entered(), 0);
    EXPECT_FALSE(state.canAccept());
    play(state, "7");
    EXPECT_EQ(state.entry, QStringLiteral("7"));
    EXPECT_TRUE(state.canAccept());
}

TEST(PaymentPanelState, EntryTakesAtMostNineDigits)
{
    PaymentPanelState state(100, 0, false, QStringLiteral("cash"));
    // The tenth key is dropped, not shifted in, so two backspaces leave the first seven digits.
    play(state, "1 2 3 4 5 6 7 8 9 1");
    EXPECT_EQ(state.entry, QStringLiteral("123456789"));
    play(state, "⌫ ⌫");
    EXPECT_EQ(state.entry, QStringLiteral("1234567"));
    play(state, "C ⌫");
    EXPECT_EQ(state.entry, QString());
}

TEST(PaymentPanelState, QuickCashOffersRoundAmountsAboveWhatRemains)
{
    struct Case
    {
        const char *name;
        qint64 due;
        bool rounding;
        const char *method;
        // Whole units, unlike due. 12345 units go up to the next multiple of 1000, 5000, 10000 and
        // 50000, giving 13000, 15000, 20000 and 50000. An amount equal to what remains is left
        // out, so exactly 5000 units start at 10000.
        QList<qint64> amounts;
    };
    const Case cases[] = {
        {"12,345 units", 1234567, true, "cash", {13000, 15000, 20000, 50000}},
        {"exactly 5,000 units", 500000, false, "cash", {10000, 50000, 100000}},
        {"150,000 units", 15000000, false, "cash", {200000}},
        {"5,000.50 units: the minor units are dropped",
         500050,
         false,
         "cash",
         {10000, 50000, 100000}},
        {"999 units", 99900, false, "cash", {1000, 5000, 10000, 50000}},
        {"not for a card", 1234567, false, "card_terminal", {}},
        {"nothing remains", 50, true, "cash", {}},
    };
    for (const Case &c : cases) {
        PaymentPanelState state(c.due, 0, c.rounding, QString::fromUtf8(c.method));
        EXPECT_EQ(state.quickCash(), c.amounts) << c.name;
    }
}

TEST(PrepaymentPanelState, TakesADepositBelowTheTotal)
{
    struct Case
    {
        const char *name;
        // Already rounded where rounding applies; the state does none itself, so 1234567 keeps its
        // 67 minor units.
        qint64 total;
        const char *keys;
        qint64 amount;
        // True for an amount above zero and below the total; one equal to it is refused, as
        // 1234500 of 1234500 shows.
        bool ok;
        // The total less the amount, held at 0 when more is typed: 2000000 against 1234567 gives
        // 0, not a negative sum.
        qint64 left;
    };
    const Case cases[] = {
        {"nothing typed", 1234500, "", 0, false, 1234500},
        {"largest deposit of a rounded total", 1234500, "1 2 3 4 4", 1234400, true, 100},
        {"the full rounded total", 1234500, "1 2 3 4 5", 1234500, false, 0},
        {"whole units below an unrounded total", 1234567, "1 2 3 4 5", 1234500, true, 67},
        {"above the total", 1234567, "2 0 0 0 0", 2000000, false, 0},
        {"zero", 1234567, "0", 0, false, 1234567},
        {"a lone zero gives way", 1234567, "0 4", 400, true, 1234167},
        {"a tenth digit is ignored",
         999999999900,
         "1 2 3 4 5 6 7 8 9 1",
         12345678900,
         true,
         999999999900 - 12345678900},
        {"a total rounded to nothing", 0, "1", 100, false, 0},
    };
    for (const Case &c : cases) {
        PrepaymentPanelState state;
        state.total = c.total;
        for (const QString &k : words(c.keys))
            state.key(k);
        // In the ten-key case nine digits stand for 12345678900 minor units, beyond 32 bits. Ten
        // digits would still be below that total, so it is the digit limit that stops the last
        // key.
        EXPECT_EQ(state.amount(), c.amount) << c.name;
        EXPECT_EQ(state.ok(), c.ok) << c.name;
        EXPECT_EQ(state.left(), c.left) << c.name;
    }
}

} // namespace
