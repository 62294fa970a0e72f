// The till's small forms: the date-time text, the option picker, the text editor, and the banquet
// and delivery forms.

#include "till_forms.h"

#include "format.h"
#include "i18n/general_l10n.h"
#include "kit_chrome.h"
#include "printers.h"
#include "till/till_dialogs_fixture.h"
#include "till/till_forms_fixture.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace tovu;
using tovu::test::Pending;

namespace {

// Expected labels are read from the Russian text table instead of being written out, so a change
// of wording there does not break these tests.
const L &texts()
{
    return generalL(QStringLiteral("ru"));
}

TEST(TillFormRules, DateTimeTextAndPhoneDigits)
{
    // Seconds are cut off, not rounded: 09:07:59 gives 09:07.
    EXPECT_EQ(fmtDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 59))), u"05.03.2024 09:07");
    EXPECT_EQ(fmtDateTime(QDateTime(QDate(2023, 12, 31), QTime(23, 0))), u"31.12.2023 23:00");
    // The day and month are padded to two digits, but the year is not padded to four.
    EXPECT_EQ(fmtDateTime(QDateTime(QDate(987, 1, 2), QTime(0, 0))), u"02.01.987 00:00");

    // Only digits count towards the minimum of nine, and the country code is included: "+998 (90)
    // 12-34" has 3 + 2 + 4 = 9 and passes, while one digit less fails.
    const struct
    {
        const char *phone;
        bool valid;
    } phones[] = {
        {"+998", false},
        {"+99890123", false}, // 8 digits
        {"+998901234", true}, // 9 digits
        {"+998 (90) 12-34", true},
        {"+998 (90) 12-3", false},
        {"", false},
    };
    for (const auto &c : phones)
        EXPECT_EQ(phoneValid(QString::fromUtf8(c.phone)), c.valid) << c.phone;
}

TEST(TillFormRules, OptionSectionsFollowTheFirstOccurrenceOfEachHeading)
{
    const auto b = std::optional<QString>(QStringLiteral("B"));
    const auto a = std::optional<QString>(QStringLiteral("A"));
    const std::optional<QString> none;
    // Each expected section pairs a heading with positions in the input list. Entries without a
    // heading form one section of their own, placed where the first of them stood: A, none, B,
    // none gives A {0}, none {1, 3}, B {2}.
    const struct
    {
        const char *name;
        QList<std::optional<QString>> headings;
        QList<std::pair<std::optional<QString>, QList<int>>> sections;
    } cases[] = {
        {"no headings", {none, none, none}, {{none, {0, 1, 2}}}},
        {"B A B", {b, a, b}, {{b, {0, 2}}, {a, {1}}}},
        {"unheaded in between", {a, none, b, none}, {{a, {0}}, {none, {1, 3}}, {b, {2}}}},
        {"empty", {}, {}},
    };
    for (const auto &c : cases) {
        const QList<OptionSection> got = optionSections(c.headings);
        // The sizes must match before the loop, because it reads both lists with the same index.
        ASSERT_EQ(got.size(), c.sections.size()) << c.name;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got.at(i).heading, c.sections.at(i).first) << c.name;
            EXPECT_EQ(got.at(i).indices, c.sections.at(i).second) << c.name;
        }
    }
}

class TillForms : public test::TillDialogTest
{
};

TEST_F(TillForms, OptionPickerReturnsTheTappedOptionOrNothing)
{
    // A type local to the test shows that the picker needs nothing from the option itself; its
    // label, heading and selection all come from the functions passed in.
    struct Course
    {
        int n;
        QString group;
    };
    const QList<Course> courses{
        {1, QStringLiteral("B")}, {2, QStringLiteral("A")}, {3, QStringLiteral("B")}};
    std::function<QString(const Course &)> label = [](const Course &c) {
        return QString::number(c.n);
    };
    std::function<std::optional<QString>(const Course &)> group
        = [](const Course &c) -> std::optional<QString> {
        return c.group;
    };
    // Several options may be marked as selected at once: here courses 1 and 3 are, and 2 is not.
    std::function<bool(const Course &)> selected = [](const Course &c) {
        return c.n != 2;
    };
    Pending<std::optional<Course>> picked(
        pickOption<Course>(root, label, courses, QStringLiteral("Курс"), group, selected));
    auto *picker = inModal<OptionPicker>();
    ASSERT_NE(picker, nullptr);
    // The chips are listed in the order of the options, not of the sections. The headings B, A, B
    // put courses 1 and 3 together on screen, yet chip 1 is still course 2 and chip 2 is course 3.
    ASSERT_EQ(picker->chips().size(), 3);
    EXPECT_TRUE(picker->chips().at(0)->isSelected());
    EXPECT_FALSE(picker->chips().at(1)->isSelected());
    EXPECT_TRUE(picker->chips().at(2)->isSelected());
    // One tap answers the dialog; there is no separate step to confirm.
    QTest::mouseClick(picker->chips().at(2), Qt::LeftButton);
    ASSERT_TRUE(picked.wait());
    // There are two levels here: Pending's value is the delivered answer, and the optional inside
    // it says whether an option was chosen.
    ASSERT_TRUE(picked.value->has_value());
    EXPECT_EQ((*picked.value)->n, 3);

    // An empty list shows nothing to tap; closing gives nothing.
    Pending<std::optional<QString>> none(pickTillOption(root, QStringLiteral("Пусто"), {}));
    picker = inModal<OptionPicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->chips().isEmpty());
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(none.wait());
    EXPECT_EQ(*none.value, std::nullopt);
}

TEST_F(TillForms, TextEditorSavesTheTrimmedTextAndAsksOnlyAfterAChange)
{
    // Unchanged (the spaces are trimmed for the comparison): Escape closes without a question.
    Pending<std::optional<QString>> untouched(
        editText(root, QStringLiteral("Заметка"), QString(), QStringLiteral(" без лука ")));
    auto *editor = inModal<TextEditor>();
    ASSERT_NE(editor, nullptr);
    // Were the raw texts compared, the spaces around the initial note could count as a change and
    // bring up the question.
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(untouched.wait());
    EXPECT_EQ(*untouched.value, std::nullopt);

    Pending<std::optional<QString>> saved(
        editText(root, QStringLiteral("Заметка"), QString(), QStringLiteral(" без лука ")));
    editor = inModal<TextEditor>();
    ASSERT_NE(editor, nullptr);
    // Saving works without any change too, and the result is trimmed, so it can differ from the
    // initial text by its outer spaces.
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.wait());
    EXPECT_EQ(*saved.value, std::optional<QString>(QStringLiteral("без лука")));

    // Everything deleted and saved: the empty text, not nothing.
    Pending<std::optional<QString>> emptied(
        editText(root, QStringLiteral("Заметка"), QString(), QStringLiteral("острое")));
    editor = inModal<TextEditor>();
    ASSERT_NE(editor, nullptr);
    editor->field()->setText(QString());
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(emptied.wait());
    // An empty text tells the caller to clear the note, while no value means the editor was closed
    // without saving. Callers must keep the two apart.
    EXPECT_EQ(*emptied.value, std::optional<QString>(QString()));

    // Changed, then closed: the question; save returns the trimmed new text.
    Pending<std::optional<QString>> asked(editText(root, QStringLiteral("Заметка")));
    editor = inModal<TextEditor>();
    ASSERT_NE(editor, nullptr);
    editor->field()->setText(QStringLiteral("  с собой "));
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(test::answerUnsaved(*navigator, UnsavedChoice::Save));
    ASSERT_TRUE(asked.wait());
    // Saving from the question gives the same trimmed result as the save button.
    EXPECT_EQ(*asked.value, std::optional<QString>(QStringLiteral("с собой")));

    // Changed, closed, discarded: nothing.
    Pending<std::optional<QString>> discarded(editText(root, QStringLiteral("Заметка")));
    editor = inModal<TextEditor>();
    ASSERT_NE(editor, nullptr);
    editor->field()->setText(QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(test::answerUnsaved(*navigator, UnsavedChoice::Discard));
    ASSERT_TRUE(discarded.wait());
    EXPECT_EQ(*discarded.value, std::nullopt);
}

// ---- banquet

BanquetFormState banquet(
    const char *customer, const char *phone, bool started, qint64 prepaid, qint64 total)
{
    // Fields that are not set here keep their defaults, so the table, comment and payment method
    // start as the form would have them.
    BanquetFormState s;
    s.customer = QString::fromUtf8(customer);
    s.phone = QString::fromUtf8(phone);
    // Without this the start stays unset, which is what the "no start" case relies on.
    if (started)
        s.start = QDateTime(QDate(2027, 1, 10), QTime(19, 0));
    s.prepaid = prepaid;
    s.preorderTotal = total;
    return s;
}

TEST(BanquetFormRules, ValidityNeedsCustomerPhoneStartAndASmallerPrepayment)
{
    // Each failing row breaks one condition of an otherwise complete form. The prepayment must be
    // strictly below the total, so 150000 of 150000 fails and 149900 passes. An empty pre-order
    // fails by the same comparison, as 0 is not below 0.
    const struct
    {
        const char *name;
        BanquetFormState state;
        bool valid;
    } cases[] = {
        {"complete", banquet("ООО Ромашка", "+998901234", true, 0, 150000), true},
        {"blank customer", banquet("   ", "+998901234", true, 0, 150000), false},
        {"eight digits", banquet("Анна", "+99890123", true, 0, 150000), false},
        {"no start", banquet("Анна", "+998901234", false, 0, 150000), false},
        {"prepayment equal to the total",
         banquet("Анна", "+998901234", true, 150000, 150000),
         false},
        {"prepayment just below", banquet("Анна", "+998901234", true, 149900, 150000), true},
        {"empty pre-order", banquet("Анна", "+998901234", true, 0, 0), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.state.valid(), c.valid) << c.name;

    // The outer spaces are removed from the name, phone and comment, but those inside the phone
    // number stay as typed.
    BanquetFormState s = banquet("  Анна ", " +998 90 123 45 67 ", true, 0, 150000);
    s.comment = QStringLiteral(" юбилей ");
    s.prepaidMethod = QStringLiteral("card_terminal");
    const BanquetForm r = s.result();
    EXPECT_EQ(r.name, u"Анна");
    EXPECT_EQ(r.phone, u"+998 90 123 45 67");
    EXPECT_EQ(r.note, u"юбилей");
    EXPECT_EQ(r.prepaid, 0);
    EXPECT_EQ(r.prepaidMethod, u"card_terminal"); // kept with no prepayment
    EXPECT_EQ(r.table, std::nullopt);

    // A fixed moment keeps the result predictable. With no start chosen, the picker proposes the
    // next day at 19:00, whatever the current time of day.
    const QDateTime now(QDate(2026, 12, 21), QTime(10, 30));
    EXPECT_EQ(BanquetFormState().pickerStart(now), QDateTime(QDate(2026, 12, 22), QTime(19, 0)));
}

TEST_F(TillForms, BanquetFormSavesWithAPickedStartAndWarnsAboutTheDeposit)
{
    const MenuTable hallTable{.id = QStringLiteral("t1"), .name = QStringLiteral("Стол 1")};
    Pending<std::optional<BanquetForm>> saved(
        editBanquet(root, QStringLiteral("сум"), 8, {hallTable}, 150000));
    auto *form = inModal<BanquetFormView>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->preorderLine()->text().contains(formatMoney(150000)));
    // The customer, phone and start are still missing, and the disabled button's own label tells
    // the user so.
    EXPECT_FALSE(form->saveButton()->isActionEnabled());
    EXPECT_EQ(form->saveButton()->label(), texts().fillRequiredFields);
    EXPECT_EQ(form->startField()->value(), texts().pick);
    EXPECT_EQ(form->tableField()->value(), texts().notSelected);

    form->customerField()->setText(QStringLiteral("Анна"));
    form->phoneField()->setText(QStringLiteral("+998901234"));

    // The start: the date picker opens at tomorrow, the time picker at 19:00.
    QTest::mouseClick(form->startField(), Qt::LeftButton);
    auto *calendar = inModal<QCalendarWidget>(QStringLiteral("formCalendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate().addDays(1));
    // A day other than the proposed one shows that the picked date is used and not the default.
    const QDate day = QDate::currentDate().addDays(3);
    // The signal is emitted directly, so the test need not find the day's cell in the calendar.
    // The form reacts to it by going on to the time picker.
    emit calendar->clicked(day);
    // The time picker opens only after the date step has finished, so the test waits for it before
    // reading it.
    ASSERT_TRUE(test::waitUntil([&] { return inModal<QTimeEdit>(QStringLiteral("formTime")); }));
    auto *time = inModal<QTimeEdit>(QStringLiteral("formTime"));
    EXPECT_EQ(time->time(), QTime(19, 0));
    time->setTime(QTime(18, 30));
    // The button is looked up by its label within the topmost dialog, which is the time picker at
    // this point.
    KitButton *done = nullptr;
    for (KitButton *b : navigator->topModal()->findChildren<KitButton *>())
        if (b->label() == texts().done)
            done = b;
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    // The start reaches the form's state after the picker has closed, so it is awaited rather than
    // checked at once.
    ASSERT_TRUE(test::waitUntil([&] { return form->state().start.has_value(); }));
    EXPECT_EQ(form->startField()->value(), fmtDateTime(QDateTime(day, QTime(18, 30))));

    // A deposit of the whole pre-order warns and blocks; one unit less is fine.
    QTest::mouseClick(form->prepaymentField(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return inModal<NumberPad>() != nullptr; }));
    // The pad works in whole units and the form stores hundredths: 1500 typed becomes 150000,
    // equal to the pre-order total.
    tapKeys(inModal<NumberPad>()->keypad(),
            {QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("0")});
    QTest::mouseClick(inModal<NumberPad>()->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return form->state().prepaid == 150000; }));
    // Visibility is asked relative to the form, so the answer does not depend on whether the
    // window around it is shown.
    EXPECT_TRUE(form->warning()->isVisibleTo(form));
    EXPECT_FALSE(form->saveButton()->isActionEnabled());
    EXPECT_FALSE(form->methodChips().isEmpty());

    QTest::mouseClick(form->prepaymentField(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return inModal<NumberPad>() != nullptr; }));
    // The first digit starts a new number, so this gives 1499 and not 1500 with more digits behind
    // it. Stored as 149900, it is below the total of 150000.
    tapKeys(inModal<NumberPad>()->keypad(),
            {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("9"), QStringLiteral("9")});
    QTest::mouseClick(inModal<NumberPad>()->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return form->state().prepaid == 149900; }));
    EXPECT_FALSE(form->warning()->isVisibleTo(form));
    ASSERT_TRUE(form->saveButton()->isActionEnabled());
    EXPECT_EQ(form->saveButton()->label(), texts().saveBanquet);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.wait());
    ASSERT_TRUE(saved.value->has_value());
    // The first star takes the delivered answer and the second the form inside it, which the check
    // above has shown to be present.
    const BanquetForm &r = **saved.value;
    EXPECT_EQ(r.name, u"Анна");
    EXPECT_EQ(r.guests, 8);
    EXPECT_EQ(r.prepaid, 149900);
    EXPECT_EQ(r.startsAt, QDateTime(day, QTime(18, 30)));
    // A table was offered but never picked. It is optional, so the form could be saved without
    // one.
    EXPECT_EQ(r.table, std::nullopt);
}

TEST_F(TillForms, BanquetFormWithoutTablesAndItsLeavingQuestion)
{
    Pending<std::optional<BanquetForm>> closed(
        editBanquet(root, QStringLiteral("сум"), 2, {}, 50000));
    auto *form = inModal<BanquetFormView>();
    ASSERT_NE(form, nullptr);
    // With no tables to choose from the field is not created at all, so code that uses
    // tableField() must allow for null.
    EXPECT_EQ(form->tableField(), nullptr);
    // The name alone makes the form changed but not valid, since the phone and start are still
    // missing.
    form->customerField()->setText(QStringLiteral("Анна"));
    // Not valid: the question offers discard and stay only.
    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return test::unsavedQuestionShown(*navigator); }));
    EXPECT_FALSE(test::unsavedOffersSave(*navigator));
    ASSERT_TRUE(test::answerUnsaved(*navigator, UnsavedChoice::Stay));
    EXPECT_FALSE(closed.done);
    // Staying keeps the form open and its answer undelivered, so a second Escape can raise the
    // question again.
    ASSERT_NE(inModal<BanquetFormView>(), nullptr);
    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_TRUE(test::answerUnsaved(*navigator, UnsavedChoice::Discard));
    ASSERT_TRUE(closed.wait());
    EXPECT_EQ(*closed.value, std::nullopt);
}

// ---- delivery

TEST(DeliveryFormRules, StartValuesValidityAndTheTrimmedResult)
{
    const DeliveryFormState fresh = DeliveryFormState::from(std::nullopt);
    // A new form starts with the country code already filled in. Its three digits are not enough
    // for a valid phone.
    EXPECT_EQ(fresh.phone, u"+998");
    EXPECT_TRUE(fresh.name.isEmpty());
    EXPECT_TRUE(fresh.address.isEmpty());
    EXPECT_EQ(fresh.at, std::nullopt);

    // The address needs at least three characters after trimming: " ул " is four characters long
    // but only two count, while "ул." has three.
    const struct
    {
        const char *phone;
        const char *address;
        bool valid;
    } cases[] = {
        {"+998901234", "ул", false},
        {"+998901234", " ул ", false},
        {"+998901234", "ул.", true},
        {"+99890123", "ул. Навои, 5", false},
    };
    for (const auto &c : cases) {
        DeliveryFormState s;
        s.phone = QString::fromUtf8(c.phone);
        s.address = QString::fromUtf8(c.address);
        EXPECT_EQ(s.valid(), c.valid) << c.phone << " / " << c.address;
    }

    // The values are given in the order name, phone, address, time. The texts carry outer spaces
    // to show that they are trimmed on the way through the form, while the time comes back
    // unchanged.
    DeliveryInfo current{QStringLiteral(" Ира "),
                         QStringLiteral(" +998 90 111 22 33 "),
                         QStringLiteral(" Навои 5 "),
                         QDateTime(QDate(2027, 1, 1), QTime(12, 0))};
    const DeliveryInfo r = DeliveryFormState::from(current).result();
    EXPECT_EQ(r.name, u"Ира");
    EXPECT_EQ(r.phone, u"+998 90 111 22 33");
    EXPECT_EQ(r.address, u"Навои 5");
    EXPECT_EQ(r.at, current.at);
}

TEST_F(TillForms, DeliveryFormSavesAsSoonAsPossibleAfterATimeWasCleared)
{
    // The phone is complete but the address has only two characters, so the form opens with saving
    // blocked even though it was given existing data.
    DeliveryInfo current{QString(),
                         QStringLiteral("+998901112233"),
                         QStringLiteral("ул"),
                         QDateTime(QDate(2027, 1, 1), QTime(12, 0))};
    Pending<std::optional<DeliveryInfo>> saved(editDelivery(root, current));
    auto *form = inModal<DeliveryFormView>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->saveButton()->isActionEnabled());
    EXPECT_EQ(form->saveButton()->label(), texts().enterPhoneAndAddress);
    // A delivery that already has a time opens with the time chip selected, and the chip shows
    // that time as its label.
    EXPECT_TRUE(form->byTimeChip()->isSelected());
    EXPECT_EQ(form->byTimeChip()->label(), u"01.01.2027 12:00");

    form->addressField()->setText(QStringLiteral("ул. Навои, 5"));
    ASSERT_TRUE(form->saveButton()->isActionEnabled());
    EXPECT_EQ(form->saveButton()->label(), texts().saveDelivery);
    // Choosing this chip also drops the stored time, so the other chip goes back to its general
    // label.
    QTest::mouseClick(form->soonChip(), Qt::LeftButton);
    EXPECT_TRUE(form->soonChip()->isSelected());
    EXPECT_EQ(form->byTimeChip()->label(), texts().byTime);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved.wait());
    ASSERT_TRUE(saved.value->has_value());
    // The name is not required: an empty one is saved as it is.
    EXPECT_EQ((*saved.value)->name, QString());
    EXPECT_EQ((*saved.value)->address, u"ул. Навои, 5");
    // No time is how the result expresses as soon as possible.
    EXPECT_EQ((*saved.value)->at, std::nullopt);
}

TEST_F(TillForms, DeliveryFormClosesUntouchedAndOffersSaveWhenValid)
{
    Pending<std::optional<DeliveryInfo>> untouched(editDelivery(root, std::nullopt));
    auto *form = inModal<DeliveryFormView>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->soonChip()->isSelected());
    // The prefilled country code does not count as a change, so an untouched form closes without a
    // question.
    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_TRUE(untouched.wait());
    EXPECT_EQ(*untouched.value, std::nullopt);

    Pending<std::optional<DeliveryInfo>> asked(editDelivery(root, std::nullopt));
    form = inModal<DeliveryFormView>();
    ASSERT_NE(form, nullptr);
    form->phoneField()->setText(QStringLiteral("+998 90 765 43 21"));
    form->addressField()->setText(QStringLiteral("Чиланзар 9"));
    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return test::unsavedQuestionShown(*navigator); }));
    // Unlike the incomplete banquet form, this one is valid when it is closed, so saving is among
    // the choices.
    EXPECT_TRUE(test::unsavedOffersSave(*navigator));
    ASSERT_TRUE(test::answerUnsaved(*navigator, UnsavedChoice::Save));
    ASSERT_TRUE(asked.wait());
    ASSERT_TRUE(asked.value->has_value());
    // The spaces within the number are kept; only its digits matter for validity.
    EXPECT_EQ((*asked.value)->phone, u"+998 90 765 43 21");
}

} // namespace
