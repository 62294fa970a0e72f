// The prepayment dialog, the order discount picker and the bonus question, driven through their
// widgets to each of their results.

#include "till_payment.h"

#include "format.h"
#include "i18n.h"
#include "i18n/discounts_l10n.h"
#include "i18n/general_l10n.h"
#include "kit_widgets.h"
#include "till_dialogs.h"

#include "printers.h"
#include "till/till_payment_fixture.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;

namespace {

// Splits a line of keypad labels into single presses. It is read as UTF-8 because the label ⌫ is
// not ASCII, and extra spaces do not turn into empty keys.
QStringList keys(const char *spaced)
{
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Each picker test starts a dialog and keeps its unfinished result in a Pending, operates widgets
// found with inModal, and reads the value once wait() has succeeded. Before that the dialog has
// given no result.
class MoneyPickers : public test::TillMoneyDialogTest
{
protected:
    // A failed ASSERT leaves just this helper, not the calling test: the click is skipped, the
    // failure is recorded and the test runs on to its next line. The ASSERT macros also need the
    // return type to stay void.
    void tap(QWidget *widget) const
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    const L &t = generalL(QStringLiteral("ru"));
};

// ---- prepayment

TEST_F(MoneyPickers, PrepaymentOfARoundedTotalStaysBelowIt)
{
    // With roundTotals on, 1234567 minor units lose their last 67 and the dialog works with
    // 1234500. The capability is set before the dialog opens, so the header already shows the
    // rounded sum.
    holdFeed(R"("capabilities":{"roundTotals":true})");
    Pending<std::optional<boost::json::array>> deposit(
        takePrepayment(root, QStringLiteral("UZS"), 1234567));
    auto *panel = inModal<PrepaymentPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->headerText(),
              fmt(t.orderTotal,
                  {{QStringLiteral("amount"), formatMoney(1234500)},
                   {QStringLiteral("currency"), QStringLiteral("UZS")}}));
    // Nothing typed: no remaining line and nothing to confirm.
    EXPECT_EQ(panel->amountText(), formatMoney(0));
    EXPECT_EQ(panel->leftText(), std::nullopt);
    EXPECT_EQ(panel->primary()->label(), t.acceptPrepayment);
    EXPECT_FALSE(panel->primary()->isActionEnabled());

    // The keypad takes whole units, so 12345 means 1234500 minor units, exactly the rounded total.
    // Nothing would be left for checkout, so it is refused as a prepayment: the remaining line
    // becomes a warning and the button goes off.
    tapKeys(panel->keypad(), keys("1 2 3 4 5"));
    EXPECT_EQ(panel->leftText(),
              fmt(t.remainingAmount, {{QStringLiteral("amount"), formatMoney(0)}}));
    EXPECT_TRUE(panel->leftIsWarning());
    EXPECT_EQ(panel->primary()->label(), t.fullAmountTakeAtCheckout);
    EXPECT_FALSE(panel->primary()->isActionEnabled());

    // Backspace leaves 1234 and the 4 makes it 12344, or 1234400 minor units. That is one unit
    // under the rounded total and the largest deposit it allows.
    tapKeys(panel->keypad(), keys("⌫ 4"));
    EXPECT_FALSE(panel->leftIsWarning());
    EXPECT_EQ(panel->primary()->label(), t.acceptPrepayment);
    tap(panel->methodChip(QStringLiteral("card_terminal")));
    EXPECT_TRUE(panel->methodChip(QStringLiteral("card_terminal"))->isSelected());
    EXPECT_FALSE(panel->methodChip(QStringLiteral("cash"))->isSelected());
    EXPECT_EQ(panel->amountText(), formatMoney(1234400)); // the method keeps the amount
    tap(panel->primary());
    ASSERT_TRUE(deposit.wait());
    ASSERT_TRUE(deposit.value->has_value());
    EXPECT_EQ(json::serialize(**deposit.value), R"([{"method":"card_terminal","amount":1234400}])");
}

TEST_F(MoneyPickers, PrepaymentWithoutRoundingAndClosing)
{
    holdFeed();
    Pending<std::optional<boost::json::array>> deposit(
        takePrepayment(root, QStringLiteral("UZS"), 1234567));
    auto *panel = inModal<PrepaymentPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->methodChip(QStringLiteral("cash"))->isSelected());
    // The same digits that were refused with rounding pass here: 1234500 is below the unrounded
    // 1234567, with 67 left.
    tapKeys(panel->keypad(), keys("1 2 3 4 5"));
    EXPECT_TRUE(panel->primary()->isActionEnabled());
    // Escape comes while the button is on and a valid amount is typed, to show that closing
    // discards the entry: the result is nullopt, not an array.
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(deposit.wait());
    EXPECT_EQ(*deposit.value, std::nullopt);
}

TEST_F(MoneyPickers, PrepaymentOfATotalRoundedToNothingCannotBeTaken)
{
    // 80 minor units are less than one unit, and rounding leaves 0. The smallest keypad entry
    // above zero is one unit, 100 minor units, so no deposit can be below the total and the button
    // stays off.
    holdFeed(R"("capabilities":{"roundTotals":true})");
    Pending<std::optional<boost::json::array>> tiny(
        takePrepayment(root, QStringLiteral("UZS"), 80));
    auto *panel = inModal<PrepaymentPanel>();
    ASSERT_NE(panel, nullptr);
    tapKeys(panel->keypad(), keys("1"));
    EXPECT_FALSE(panel->primary()->isActionEnabled());
    tap(inModal<QWidget>(QStringLiteral("tovuModalClose")));
    ASSERT_TRUE(tiny.wait());
    EXPECT_EQ(*tiny.value, std::nullopt);
}

// ---- discount picker

DiscountPreset preset(const QString &id, const char *name, qint64 value)
{
    DiscountPreset p;
    p.id = id;
    p.name = QString::fromUtf8(name);
    p.value = value;
    return p;
}

class DiscountPickerTest : public MoneyPickers
{
protected:
    // The till's setup: the order's current discount is `currentPercent` without presets.
    DiscountPickerSetup setup(QList<DiscountPreset> presets,
                              QStringList chosen = {},
                              int currentPercent = 0) const
    {
        DiscountPickerSetup s;
        s.title = t.discountOnOrder;
        s.confirmLabel = t.done;
        s.chosenPresetIds = std::move(chosen);
        s.presets = std::move(presets);
        // The lambda below takes its own copy of the texts. Naming the member t in it would
        // capture this instead, and tie the callback to the fixture.
        const L texts = t;
        s.codeLabel = [texts](int code) -> QString {
            return code == 0    ? texts.noDiscount
                   : code == -1 ? texts.customDiscount
                   : code == -2 ? texts.exactAmount
                                : QString::number(code) + QLatin1Char('%');
        };
        s.isCurrent = [currentPercent](int code) {
            return code == currentPercent;
        };
        s.presetLabel = [](const DiscountPreset &p) -> QString {
            return QString::number(p.value) + QLatin1Char('%');
        };
        return s;
    }
    // Makes ids from d1 with values rising by 5, so d4 is Happy hour at 20%. The count has to be
    // between 0 and 6, because there are six names to index.
    static QList<DiscountPreset> presets(int count)
    {
        const char *names[]
            = {"Staff", "VIP guests", "Birthday", "Happy hour", "Students", "Pensioners"};
        QList<DiscountPreset> list;
        for (int i = 0; i < count; ++i)
            list.append(preset(QStringLiteral("d%1").arg(i + 1), names[i], 5 * (i + 1)));
        return list;
    }
    DiscountPicker *picker() const { return inModal<DiscountPicker>(); }
    static QStringList ids(const QList<DiscountPreset> &list)
    {
        QStringList out;
        for (const DiscountPreset &p : list)
            out << p.id;
        return out;
    }
};

TEST_F(DiscountPickerTest, WithoutPresetsACodeChipIsTheChoice)
{
    // Ten is the current percentage and there are no presets. With nothing to collect there is no
    // confirm button: a tap on a code chip both chooses and closes.
    Pending<std::optional<DiscountChoice>> choice(pickDiscount(root, setup({}, {}, 10)));
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->confirmButton(), nullptr);
    EXPECT_EQ(picker()->searchField(), nullptr);
    QStringList labels;
    for (const int code : discountCodes()) {
        ASSERT_NE(picker()->codeChip(code), nullptr) << code;
        labels << picker()->codeChip(code)->label();
        EXPECT_EQ(picker()->codeChip(code)->isSelected(), code == 10) << code;
    }
    EXPECT_EQ(labels,
              (QStringList{t.noDiscount,
                           QStringLiteral("5%"),
                           QStringLiteral("10%"),
                           QStringLiteral("15%"),
                           QStringLiteral("20%"),
                           QStringLiteral("25%"),
                           QStringLiteral("30%"),
                           t.customDiscount,
                           t.exactAmount}));
    // A special choice comes back in the percent field as its code, here -2, so code that reads
    // percent has to test for the negative values before calculating with it.
    tap(picker()->codeChip(-2));
    ASSERT_TRUE(choice.wait());
    ASSERT_TRUE(choice.value->has_value());
    EXPECT_FALSE((*choice.value)->isPresets());
    EXPECT_EQ((*choice.value)->percent, -2);
}

TEST_F(DiscountPickerTest, SearchShowsFromSixPresetsAndIgnoresCase)
{
    {
        // Five presets are still below the limit for a search field. The block closes this picker
        // and waits for it before the next one opens, so later lookups find the picker with six.
        Pending<std::optional<DiscountChoice>> five(pickDiscount(root, setup(presets(5))));
        ASSERT_NE(picker(), nullptr);
        EXPECT_EQ(picker()->searchField(), nullptr);
        EXPECT_EQ(picker()->presetChips().size(), 5);
        QTest::keyClick(picker(), Qt::Key_Escape);
        ASSERT_TRUE(five.wait());
        EXPECT_EQ(*five.value, std::nullopt);
    }
    Pending<std::optional<DiscountChoice>> six(pickDiscount(root, setup(presets(6))));
    ASSERT_NE(picker(), nullptr);
    auto *search = qobject_cast<QLineEdit *>(picker()->searchField());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), discountsL(QStringLiteral("ru")).searchDiscount);
    tap(picker()->presetChip(QStringLiteral("d2")));
    // The search text is trimmed and compared without case, so HAPPY with spaces around it still
    // finds Happy hour and nothing else.
    search->setText(QStringLiteral("  HAPPY "));
    ASSERT_EQ(picker()->presetChips().size(), 1);
    EXPECT_EQ(picker()->presetChips().at(0)->label(), QStringLiteral("Happy hour"));
    EXPECT_EQ(picker()->presetChips().at(0)->subtitle(), QStringLiteral("20%"));
    tap(picker()->presetChip(QStringLiteral("d4")));
    search->clear();
    EXPECT_EQ(picker()->presetChips().size(), 6);
    // This matches Students alone, so both selected presets are out of sight when the selection is
    // confirmed.
    search->setText(QStringLiteral("stud"));
    // The confirm button takes every selected preset, hidden by the search or not, in list order.
    tap(picker()->confirmButton());
    ASSERT_TRUE(six.wait());
    ASSERT_TRUE(six.value->has_value());
    EXPECT_EQ(ids((*six.value)->presets),
              (QStringList{QStringLiteral("d2"), QStringLiteral("d4")}));
    EXPECT_TRUE((*six.value)->isPresets());
}

TEST_F(DiscountPickerTest, CurrentPresetsArePreselectedAndCanAllBeRemoved)
{
    Pending<std::optional<DiscountChoice>> choice(
        pickDiscount(root, setup(presets(3), {QStringLiteral("d1"), QStringLiteral("d3")}, 0)));
    ASSERT_NE(picker(), nullptr);
    EXPECT_TRUE(picker()->presetChip(QStringLiteral("d1"))->isSelected());
    EXPECT_FALSE(picker()->presetChip(QStringLiteral("d2"))->isSelected());
    // While a preset is selected no code chip shows as current.
    EXPECT_FALSE(picker()->codeChip(0)->isSelected());
    tap(picker()->presetChip(QStringLiteral("d1")));
    tap(picker()->presetChip(QStringLiteral("d3")));
    EXPECT_TRUE(picker()->codeChip(0)->isSelected());
    EXPECT_EQ(picker()->confirmButton()->label(), t.done);
    tap(picker()->confirmButton());
    ASSERT_TRUE(choice.wait());
    ASSERT_TRUE(choice.value->has_value());
    // Confirming an empty selection is an answer in itself: no presets and 0 percent. Closing the
    // picker gives nullopt instead, as the test with five presets shows.
    EXPECT_TRUE((*choice.value)->presets.isEmpty());
    EXPECT_EQ((*choice.value)->percent, 0);
}

TEST_F(DiscountPickerTest, PositionalFormTakesTheSameSetup)
{
    // The overload with separate arguments must lead to the same dialog. The chosen id is passed
    // directly while the list in s stays empty; confirming without a tap returns d2, so the
    // preselection arrived.
    DiscountPickerSetup s = setup(presets(2));
    Pending<std::optional<DiscountChoice>> choice(pickDiscount(root,
                                                               s.confirmLabel,
                                                               {QStringLiteral("d2")},
                                                               s.codeLabel,
                                                               s.isCurrent,
                                                               s.presetLabel,
                                                               s.presets,
                                                               s.title));
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(inModal<KitText>(QStringLiteral("tovuModalTitle"))->text(), t.discountOnOrder);
    tap(picker()->confirmButton());
    ASSERT_TRUE(choice.wait());
    EXPECT_EQ(ids((*choice.value)->presets), QStringList{QStringLiteral("d2")});
}

// ---- bonus redemption

TEST_F(MoneyPickers, BonusRedemptionGivesTheWholeCapOrNothing)
{
    const QString amount = formatMoney(250000) + QStringLiteral(" UZS");
    const TextMap values{{QStringLiteral("amount"), amount}};
    struct Case
    {
        const char *name;
        const char *button; // none: Escape
        // Zero and nullopt are different answers: 0 means the bonuses are kept, nullopt that the
        // question was closed without a decision.
        std::optional<qint64> result;
    };
    const Case cases[] = {
        {"redeem", "bonusRedeem", 250000},
        {"don't redeem", "bonusKeep", 0},
        {"closed", nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        Pending<std::optional<qint64>> picked(
            pickBonusRedemption(root, QStringLiteral("UZS"), 250000));
        auto *title = inModal<KitText>(QStringLiteral("tovuModalTitle"));
        ASSERT_NE(title, nullptr) << c.name;
        EXPECT_EQ(title->text(), fmt(t.redeemBonusesUpTo, values)) << c.name;
        auto *redeem = inModal<KitButton>(QStringLiteral("bonusRedeem"));
        ASSERT_NE(redeem, nullptr);
        EXPECT_EQ(redeem->label(), fmt(t.redeemAmount, values));
        EXPECT_EQ(inModal<KitButton>(QStringLiteral("bonusKeep"))->label(), t.dontRedeem);
        // Without a button name the case closes the dialog. Escape is sent to a button inside it
        // and still has to take effect.
        if (c.button)
            tap(inModal<KitButton>(QString::fromUtf8(c.button)));
        else
            QTest::keyClick(redeem, Qt::Key_Escape);
        ASSERT_TRUE(picked.wait()) << c.name;
        EXPECT_EQ(*picked.value, c.result) << c.name;
    }
}

} // namespace
