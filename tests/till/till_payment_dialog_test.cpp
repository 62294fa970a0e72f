// The payment dialog driven through its widgets: split tender, the extras and their lock, rounding
// with quick cash, the aggregator chip, the question before accepted payments are discarded, and
// renders mid-split in Russian and Arabic.

#include "till_payment.h"

#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/till_money_l10n.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "text_direction.h"
#include "till_dialogs.h"

#include "printers.h"
#include "till/till_payment_fixture.h"

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;

namespace {

// Turns "3 0 0" into the three keys to press, in that order; repeated spaces give no empty key.
QStringList keys(const char *spaced)
{
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The due, remaining and change rows end with the currency, while the rows of accepted payments
// and of rounding show the bare amount. The leading space is part of the suffix.
const QString Uzs = QStringLiteral(" UZS");

// Runs the dialog the way a cashier would: open() starts takePayment() and finds the panel in the
// modal layer, the tests tap its chips, keys and buttons, and the pending result tells when and
// with what it closed. Amounts are in hundredths, so a due of 100000 is 1 000, whereas the keypad
// and the quick-cash buttons count whole units. A test that depends on certain settings calls
// holdFeed() before open().
class PaymentDialog : public test::TillMoneyDialogTest
{
protected:
    using Result = std::optional<PaymentResult>;

    // The result arrives when the dialog closes, so the caller keeps the pending object for as
    // long as it needs the answer. The panel pointer is replaced at each call and can be null,
    // which most tests assert first.
    std::unique_ptr<Pending<Result>> open(qint64 due, const PaymentOptions &options = {})
    {
        auto pending = std::make_unique<Pending<Result>>(
            takePayment(root, QStringLiteral("UZS"), due, options));
        panel = inModal<PaymentPanel>();
        return pending;
    }
    // The null check ends just this helper, so a missing widget is reported but the test goes on.
    // The click is a real mouse event, so a disabled widget gets no action from it.
    void tap(QWidget *widget) const
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    void pay() const { tap(panel->primary()); }
    // The amount of the row with this label; empty when there is none.
    QString row(const QString &label) const
    {
        // Since an absent row gives an empty text, comparing with QString() checks that a row is
        // gone.
        for (const auto &[l, amount] : panel->rows())
            if (l == label)
                return amount;
        return {};
    }
    // at() throws if the payment or its field is missing, so a result of the wrong shape fails the
    // test and is not read as zero.
    static qint64 amountOf(const PaymentResult &r, size_t i)
    {
        return r.payments.at(i).as_object().at("amount").as_int64();
    }
    static std::string methodOf(const PaymentResult &r, size_t i)
    {
        return std::string(r.payments.at(i).as_object().at("method").as_string());
    }

    const L &t = generalL(QStringLiteral("ru"));
    const TillMoneyL &money = tillMoneyL(QStringLiteral("ru"));
    PaymentPanel *panel = nullptr;
};

TEST_F(PaymentDialog, NothingDueSettlesAtOnceWithoutADialog)
{
    // A negative due is treated like zero: one cash payment of 0, so the receipt still has a
    // payment to record. The result is there when the call returns, before any event is processed.
    for (const qint64 due : {qint64(0), qint64(-500)}) {
        Pending<Result> result(takePayment(root, QStringLiteral("UZS"), due));
        ASSERT_TRUE(result.done);
        EXPECT_EQ(navigator->modalCount(), 0);
        ASSERT_TRUE(result.value->has_value());
        // The first star opens what the wait delivered and the second the result itself, which is
        // empty when the cashier gave up.
        const PaymentResult &r = **result.value;
        ASSERT_EQ(r.payments.size(), 1u);
        EXPECT_EQ(methodOf(r, 0), "cash");
        EXPECT_EQ(amountOf(r, 0), 0);
        EXPECT_EQ(r.change + r.rounding + r.serviceCharge + r.tip, 0);
    }
}

TEST_F(PaymentDialog, SplitTenderStaysOpenUntilNothingRemains)
{
    holdFeed();
    // The list is filled by reference from the callback, so it is declared ahead of the dialog's
    // result and outlives it.
    QList<PaymentProgress> progress;
    PaymentOptions options;
    options.onProgress = [&](const PaymentProgress &p) {
        progress.append(p);
    };
    auto result = open(100000, options);
    ASSERT_NE(panel, nullptr);
    // Opening reports once by itself, before any tap, so the customer display has the sum from the
    // start.
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress.last().charge, 100000);
    EXPECT_EQ(progress.last().remaining, 100000);
    EXPECT_EQ(row(t.due), formatMoney(100000) + Uzs);
    EXPECT_EQ(panel->primary()->label(), t.payButton);
    EXPECT_EQ(panel->amountCaption(), t.received);
    EXPECT_TRUE(panel->twoColumns());

    tap(panel->methodChip(QStringLiteral("card_terminal")));
    EXPECT_EQ(panel->amountCaption(), t.amount);
    EXPECT_EQ(panel->cashButton(0), nullptr); // quick cash is for cash only
    // Three keys make 300 whole units, or 30000. The first key replaces the suggested amount and
    // is not added behind it.
    tapKeys(panel->keypad(), keys("3 0 0"));
    EXPECT_EQ(panel->amountText(), formatMoney(30000));
    // The entry is below the due, so the button names the part it will accept; it reads as plain
    // payment when the entry covers the rest.
    EXPECT_EQ(panel->primary()->label(),
              fmt(t.acceptPartial, {{QStringLiteral("amount"), formatMoney(30000)}}));
    EXPECT_EQ(progress.last().entered, 30000);
    EXPECT_EQ(progress.last().method, QStringLiteral("card_terminal"));
    pay();
    ASSERT_FALSE(result->done);
    EXPECT_EQ(row(t.card), formatMoney(30000));
    EXPECT_EQ(row(t.remaining), formatMoney(70000) + Uzs);
    EXPECT_EQ(progress.last().paid, 30000);
    EXPECT_EQ(progress.last().remaining, 70000);

    tap(panel->methodChip(QStringLiteral("cash")));
    // After a part payment the next method starts with what is still open, 100000 − 30000 = 70000,
    // so the rest can be taken with one tap.
    EXPECT_EQ(panel->amountText(), formatMoney(70000));
    pay();
    ASSERT_TRUE(result->wait());
    ASSERT_TRUE(result->value->has_value());
    const PaymentResult &r = **result->value;
    ASSERT_EQ(r.payments.size(), 2u);
    EXPECT_EQ(methodOf(r, 0), "card_terminal");
    EXPECT_EQ(amountOf(r, 0), 30000);
    EXPECT_EQ(methodOf(r, 1), "cash");
    EXPECT_EQ(amountOf(r, 1), 70000);
    EXPECT_EQ(r.change, 0);
    EXPECT_EQ(progress.last().paid, 100000);
}

TEST_F(PaymentDialog, ServiceChargeAndTipsApplyUntilTheFirstPayment)
{
    holdFeed(R"("serviceChargePercent":12.5,"capabilities":{"tipsEnabled":true})");
    auto result = open(10000);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->serviceSwitch(), nullptr);
    const QString serviceLabel
        = fmt(money.serviceCharge, {{QStringLiteral("pct"), QStringLiteral("12.5")}});
    EXPECT_NE(inModal<QWidget>()->findChild<QAbstractButton *>(QStringLiteral("serviceSwitch")),
              nullptr);
    EXPECT_TRUE(panel->serviceSwitch()->isChecked());
    EXPECT_EQ(panel->serviceSwitch()->accessibleName(), serviceLabel);
    // 12.5 % of 10000 is 1250, which is charged as 13 whole units, so the due is 10000 + 1300 =
    // 11300.
    EXPECT_EQ(row(t.due), formatMoney(11300) + Uzs);

    tap(panel->serviceSwitch());
    EXPECT_FALSE(panel->state().serviceOn);
    EXPECT_EQ(row(t.due), formatMoney(10000) + Uzs);
    tap(panel->serviceSwitch());
    ASSERT_NE(panel->tipChip(0), nullptr);
    EXPECT_EQ(panel->tipChip(0)->label(), money.noTip);
    EXPECT_TRUE(panel->tipChip(0)->isSelected());
    // The tip is reckoned from the order and not from the sum with service: 10 % of 10000 is 1000,
    // which makes 12300.
    tap(panel->tipChip(10));
    EXPECT_TRUE(panel->tipChip(10)->isSelected());
    EXPECT_EQ(row(t.due), formatMoney(12300) + Uzs);

    tapKeys(panel->keypad(), keys("5 0"));
    pay();
    ASSERT_FALSE(result->done);
    EXPECT_FALSE(panel->serviceSwitch()->isEnabled());
    // Both taps go to controls that are locked since the first payment. The chip for 10 has to
    // stay selected and the rest has to stay at 12300 − 5000 = 7300; a change of the charge now
    // would no longer match the money already taken.
    tap(panel->tipChip(0));
    tap(panel->serviceSwitch());
    EXPECT_TRUE(panel->tipChip(10)->isSelected());
    EXPECT_EQ(row(t.remaining), formatMoney(7300) + Uzs);
    pay();
    ASSERT_TRUE(result->wait());
    const PaymentResult &r = **result->value;
    EXPECT_EQ(r.serviceCharge, 1300);
    EXPECT_EQ(r.tip, 1000);
    ASSERT_EQ(r.payments.size(), 2u);
    EXPECT_EQ(amountOf(r, 0) + amountOf(r, 1), 12300);
}

TEST_F(PaymentDialog, EveryChangeIsReportedOnceToTheCustomerDisplay)
{
    holdFeed(R"("serviceChargePercent":10,"capabilities":{"tipsEnabled":true})");
    QList<PaymentProgress> progress;
    PaymentOptions options;
    options.onProgress = [&](const PaymentProgress &p) {
        progress.append(p);
    };
    auto result = open(100000, options);
    ASSERT_NE(panel, nullptr);
    struct Step
    {
        const char *name;
        std::function<void()> act;
        qint64 charge;
        qint64 entered;
    };
    // The steps build on each other, so their order matters. Service starts on at 10000, the 15 %
    // tip brings 125000, and turning service off leaves 115000. The entry follows the charge until
    // a key is pressed; the key 2 enters 200, and the exact quick-cash button brings the full sum
    // back.
    const Step steps[] = {
        {"a tip chip", [&] { tap(panel->tipChip(15)); }, 125000, 125000},
        {"the service switch", [&] { tap(panel->serviceSwitch()); }, 115000, 115000},
        {"a key", [&] { tapKeys(panel->keypad(), keys("2")); }, 115000, 200},
        {"a quick-cash button", [&] { tap(panel->cashButton(0)); }, 115000, 115000},
        {"a method chip", [&] { tap(panel->methodChip(QStringLiteral("click"))); }, 115000, 115000},
    };
    qsizetype calls = progress.size();
    EXPECT_EQ(calls, 1);
    for (const Step &step : steps) {
        step.act();
        // Checks for exactly one more report. Two would show an intermediate state on the display,
        // none would leave an old sum there.
        ASSERT_EQ(progress.size(), calls + 1) << step.name;
        calls = progress.size();
        EXPECT_EQ(progress.last().charge, step.charge) << step.name;
        EXPECT_EQ(progress.last().entered, step.entered) << step.name;
    }
    EXPECT_EQ(progress.last().method, QStringLiteral("click"));
    pay();
    ASSERT_TRUE(result->wait());
    EXPECT_EQ(progress.size(), calls + 1);
    EXPECT_EQ(progress.last().paid, 115000);
    EXPECT_EQ(progress.last().remaining, 0);
}

TEST_F(PaymentDialog, RoundingShowsTheDroppedUnitsAndQuickCashGivesChange)
{
    // The feed turns service and tips on, so their absence below can come from the extras option
    // alone.
    holdFeed(R"("serviceChargePercent":10,"capabilities":{"roundTotals":true,"tipsEnabled":true})");
    PaymentOptions noExtras;
    noExtras.extras = false;
    auto result = open(1234567, noExtras);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->serviceSwitch(), nullptr);
    EXPECT_EQ(panel->tipChip(0), nullptr);
    // The exact format is used because the 67 dropped from 1234567 is less than one whole unit.
    EXPECT_EQ(row(money.rounding), QStringLiteral("\u2212") + formatMoneyExact(67));
    EXPECT_EQ(row(t.due), formatMoney(1234500) + Uzs);
    // The buttons hold round sums above the 12345 due. Zero stands for the exact amount, and it
    // begins as the selected one because the entry starts at the due.
    for (const qint64 units : {13000, 15000, 20000, 50000})
        EXPECT_NE(panel->cashButton(units), nullptr) << units;
    EXPECT_EQ(panel->cashButton(100000), nullptr);
    ASSERT_NE(panel->cashButton(0), nullptr);
    EXPECT_TRUE(static_cast<PressInk *>(panel->cashButton(0))->isSelected());

    tap(panel->cashButton(15000));
    EXPECT_TRUE(static_cast<PressInk *>(panel->cashButton(15000))->isSelected());
    EXPECT_FALSE(static_cast<PressInk *>(panel->cashButton(0))->isSelected());
    // 15 000 units are 1500000, and less the 1234500 due that leaves 265500. The change is a row
    // of its own, and the row goes when the entry is exact again.
    EXPECT_EQ(row(t.change), formatMoney(265500) + Uzs);
    EXPECT_EQ(panel->primary()->label(), t.payButton);
    tap(panel->cashButton(0));
    EXPECT_EQ(row(t.change), QString());
    tap(panel->cashButton(15000));
    pay();
    ASSERT_TRUE(result->wait());
    const PaymentResult &r = **result->value;
    ASSERT_EQ(r.payments.size(), 1u);
    // The payment is recorded at the due and not at the cash handed over; the difference is in the
    // change.
    EXPECT_EQ(amountOf(r, 0), 1234500);
    EXPECT_EQ(r.change, 265500);
    EXPECT_EQ(r.rounding, 67);
}

TEST_F(PaymentDialog, RoundedToNothingPaysZeroWithTheChosenMethod)
{
    holdFeed(R"("capabilities":{"roundTotals":true})");
    // Rounding takes the 50 down to nothing. Unlike a due of zero from the start, this still opens
    // the dialog, and the zero can be paid with a chosen method, with the 50 reported as rounding.
    auto result = open(50);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(row(t.due), formatMoney(0) + Uzs);
    EXPECT_EQ(panel->primary()->label(), t.payButton);
    tap(panel->methodChip(QStringLiteral("payme")));
    pay();
    ASSERT_TRUE(result->wait());
    const PaymentResult &r = **result->value;
    ASSERT_EQ(r.payments.size(), 1u);
    EXPECT_EQ(methodOf(r, 0), "payme");
    EXPECT_EQ(amountOf(r, 0), 0);
    EXPECT_EQ(r.rounding, 50);
}

TEST_F(PaymentDialog, AnEntryOfZeroCannotBeAccepted)
{
    holdFeed();
    auto result = open(100000);
    ASSERT_NE(panel, nullptr);
    tapKeys(panel->keypad(), keys("0"));
    EXPECT_EQ(panel->amountText(), formatMoney(0));
    EXPECT_FALSE(panel->primary()->isActionEnabled());
    // The click is sent although the button is off, to prove that it does nothing: no payment is
    // added and the dialog stays open.
    pay();
    QApplication::processEvents();
    EXPECT_FALSE(result->done);
    EXPECT_TRUE(panel->state().payments.isEmpty());
    // Nothing has been accepted, so Escape closes without a question and the pending result can
    // finish.
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(result->wait());
}

TEST_F(PaymentDialog, AnAggregatorComesFirstAndTakesNoExtras)
{
    // The key uzum is both a payment method and an aggregator here. It must show as one chip, the
    // first, under the aggregator's longer label.
    holdFeed(R"("serviceChargePercent":10,"capabilities":{"tipsEnabled":true},
        "paymentMethods":[{"key":"cash","label":"Наличные"},{"key":"uzum","label":"Uzum"},
                          {"key":"card_terminal","label":"Карта"}],
        "aggregators":[{"key":"uzum","label":"Uzum Tezkor"}])");
    PaymentOptions options;
    options.aggregator.emplace(
        SalesAggregator{QStringLiteral("uzum"), QStringLiteral("Uzum Tezkor")});
    auto result = open(20000, options);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->serviceSwitch(), nullptr);
    EXPECT_EQ(panel->tipChip(0), nullptr);
    EXPECT_EQ(panel->state().method, QStringLiteral("uzum"));
    const QList<Chip *> chips = inModal<QWidget>()->findChildren<Chip *>();
    ASSERT_EQ(chips.size(), 3); // uzum once, then cash and card
    EXPECT_EQ(chips.at(0)->label(), QStringLiteral("Uzum Tezkor"));
    EXPECT_TRUE(chips.at(0)->isSelected());
    EXPECT_EQ(panel->cashButton(0), nullptr);
    pay();
    ASSERT_TRUE(result->wait());
    const PaymentResult &r = **result->value;
    EXPECT_EQ(methodOf(r, 0), "uzum");
    // The full 20000 and no more, although the feed asks for 10 % service.
    EXPECT_EQ(amountOf(r, 0), 20000);
    EXPECT_EQ(r.serviceCharge + r.tip, 0);
}

TEST_F(PaymentDialog, ANarrowDialogStacksItsColumns)
{
    holdFeed();
    navigator->resize(560, 800);
    QApplication::processEvents();
    auto result = open(100000);
    ASSERT_NE(panel, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(panel->twoColumns());
    // The chip and the keypad sit in different parents, so both positions are mapped to the panel
    // before they are compared.
    EXPECT_GT(panel->keypad()->mapTo(panel, QPoint()).y(),
              panel->methodChip(QStringLiteral("cash"))->mapTo(panel, QPoint()).y());
    // The dialog that is already open has to change its columns with the width; it is not opened
    // again.
    navigator->resize(1280, 800);
    QApplication::processEvents();
    EXPECT_TRUE(panel->twoColumns());
    pay();
    ASSERT_TRUE(result->wait());
}

TEST_F(PaymentDialog, ClosingBeforeAnyPaymentGivesNothingAtOnce)
{
    holdFeed();
    auto escaped = open(100000);
    ASSERT_NE(panel, nullptr);
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(escaped->wait());
    EXPECT_EQ(*escaped->value, std::nullopt);

    auto closed = open(100000);
    // The second way out is the dialog's close button, which must give the same empty result as
    // Escape.
    tap(inModal<QWidget>(QStringLiteral("tovuModalClose")));
    ASSERT_TRUE(closed->wait());
    EXPECT_EQ(*closed->value, std::nullopt);
}

TEST_F(PaymentDialog, ClosingAfterAPaymentAsksBeforeDiscardingIt)
{
    holdFeed();
    auto result = open(100000);
    ASSERT_NE(panel, nullptr);
    // Turns null by itself when the panel is deleted, so it can be checked before the raw pointer
    // is used again after the question.
    QPointer<PaymentPanel> alive(panel);
    tapKeys(panel->keypad(), keys("3 0 0"));
    pay();
    ASSERT_FALSE(result->done);

    // Escape asks; keeping the payment leaves the dialog as it was.
    QTest::keyClick(panel, Qt::Key_Escape);
    // Two layers are open now: the payment dialog and the question above it.
    ASSERT_TRUE(test::waitUntil([&] { return navigator->modalCount() == 2; }));
    auto *message = inModal<KitText>(QStringLiteral("tovuConfirmMessage"));
    ASSERT_NE(message, nullptr);
    // The question names the sum that would be lost, 30000, and not the order's total.
    EXPECT_TRUE(message->text().contains(formatMoney(30000) + Uzs))
        << message->text().toStdString();
    tap(inModal<QWidget>(QStringLiteral("tovuConfirmCancel")));
    ASSERT_TRUE(test::waitUntil([&] { return navigator->modalCount() == 1; }));
    QApplication::processEvents();
    EXPECT_FALSE(result->done);
    ASSERT_TRUE(alive);
    EXPECT_EQ(panel->state().paid(), 30000);

    // A tap outside asks too (the barrier is the modal layer itself); discarding closes it empty.
    requestModalBack(panel);
    ASSERT_TRUE(test::waitUntil([&] { return navigator->modalCount() == 2; }));
    tap(inModal<QWidget>(QStringLiteral("tovuConfirmOk")));
    ASSERT_TRUE(result->wait());
    // Discarding gives the same empty result as closing before any payment, so the caller gets no
    // trace of the 30000, and both layers are gone.
    EXPECT_EQ(*result->value, std::nullopt);
    EXPECT_EQ(navigator->modalCount(), 0);
}

// A partial card payment taken and cash typed with change, rendered in a language.
class PaymentRender : public PaymentDialog, public ::testing::WithParamInterface<const char *>
{
protected:
    void TearDown() override
    {
        // The source reads the locale controller, which belongs to the navigator, so it is removed
        // before the base fixture is taken down.
        setFormattingLanguageSource({});
        PaymentDialog::TearDown();
    }
};

TEST_P(PaymentRender, MidSplit)
{
    const QString code = QString::fromUtf8(GetParam());
    // The navigator is the parent of the controller and of the scope, so both are deleted with it
    // and need no cleanup here.
    auto *locale = new LocaleController([code] { return code; }, navigator);
    // The language has to be set before the dialog opens, or its first texts would still be in
    // another one.
    test::await(locale->setLocale(code));
    new LocaleScope(locale, navigator);
    followTextDirection(navigator, locale);
    setFormattingLanguageSource([locale] { return locale->code(); });
    QApplication::processEvents();

    holdFeed(
        R"("serviceChargePercent":12.5,"capabilities":{"tipsEnabled":true,"roundTotals":true})");
    // Service is 12.5 % of 1234567, charged as 154300, and the 5 % tip is 61700. The sum of
    // 1450567 loses 67 to rounding, which leaves 1450500. The card takes 500000, so 950500 remain,
    // and the 1000000 typed as cash gives 49500 change.
    auto result = open(1234567);
    ASSERT_NE(panel, nullptr);
    tap(panel->tipChip(5));
    tap(panel->methodChip(QStringLiteral("card_terminal")));
    tapKeys(panel->keypad(), keys("5 0 0 0"));
    pay();
    tap(panel->methodChip(QStringLiteral("cash")));
    tapKeys(panel->keypad(), keys("1 0 0 0 0"));
    QTest::qWait(50);
    EXPECT_EQ(panel->layoutDirection(),
              code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // Every text in the dialog's language, the digits in calculator order in both directions.
    EXPECT_EQ(panel->methodChip(QStringLiteral("cash"))->label(), generalL(code).cash);
    EXPECT_EQ(panel->tipChip(0)->label(), tillMoneyL(code).noTip);
    EXPECT_EQ(panel->keypad()->layoutDirection(), Qt::LeftToRight);
    // The sign stays left of the digits: in Arabic it stands inside the amount's isolation.
    const bool ar = code == QLatin1String("ar");
    // In Arabic the amount is wrapped in the Unicode marks for a left-to-right isolate, so the
    // expected text contains them too.
    EXPECT_EQ(row(tillMoneyL(code).rounding),
              ar ? QStringLiteral("\u2066\u22120.67\u2069") : QStringLiteral("\u22120.67"));
    EXPECT_EQ(row(generalL(code).remaining), formatMoney(950500) + Uzs);
    EXPECT_EQ(row(generalL(code).change), formatMoney(49500) + Uzs);
    const QImage image = navigator->grab().toImage();
    const QString path = test::artifactsDir() + QStringLiteral("/payment_mid_split_") + code
                         + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    // This second payment covers the rest, so the dialog closes and delivers its result.
    pay();
    ASSERT_TRUE(result->wait());
    EXPECT_EQ((*result->value)->change, 49500);
}

INSTANTIATE_TEST_SUITE_P(Languages, PaymentRender, ::testing::Values("ru", "ar"));

} // namespace
