/*
 * Turns one stored expense, or none for a new one, into an editable dialog and hands back a field
 * map or a delete request; sending it is left to the caller. The free functions read amount, date
 * and scope from the expense's JSON, with fallbacks for missing values, and the form starts from
 * what they give. Typing in category or amount runs refreshSave(), while date and scope live in
 * m_date and m_allLocations. The constructor has an order to keep: fields first, then buttons,
 * then retext() and refreshSave(), which reach into both.
 */
#include "expense_form.h"

#include "api_json.h"
#include "background_task.h"
#include "date_time_picker.h"
#include "day_keys.h"
#include "flow_layout.h"
#include "format.h"
#include "i18n/expenses_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "money_input_formatter.h"
#include "office_form.h"
#include "theme.h"
#include "unsaved_guard.h"
#include "virtual_keyboard.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcExpenseForm, "tovu.office.expenses")

namespace {

KitText *caption()
{
    return new KitText(QString(), 13, rgba(palette::OfficeSecondary));
}

// Gives an empty string for a missing key and for a value of another type, such as a null note, so
// that field opens blank.
QString textOf(const boost::json::object &o, const char *key)
{
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::qstr(it->value().get_string())
                                                    : QString();
}

QList<QString> presetTexts(const ExpensesL &t)
{
    return {t.rent, t.salary, t.utilities, t.advertising, t.repairs, t.other};
}

} // namespace

qint64 expenseAmount(const boost::json::object &expense)
{
    const auto it = expense.find("amount");
    const std::optional<double> n
        = json::finiteNumber(it == expense.end() ? nullptr : &it->value());
    // qint64 ends near 9.22e18 and llround() gives an unspecified result beyond it, so larger
    // magnitudes count as 0 too. Below that, halves round away from zero: 1250.5 gives 1251 and
    // -2.5 gives -3.
    if (!n || std::abs(*n) >= 9.2e18)
        return 0;
    return qint64(std::llround(*n));
}

std::optional<QDateTime> expenseIncurredAt(const boost::json::object &expense)
{
    const QString text = textOf(expense, "incurredAt");
    if (text.isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // A text with a zone is moved to local time, one without is taken as local already:
    // 2025-03-05T23:30:00Z at UTC+2 becomes 01:30 on 6 March, and that is the day shown.
    return at.toLocalTime();
}

QString expenseDateText(const boost::json::object &expense)
{
    const std::optional<QDateTime> at = expenseIncurredAt(expense);
    return at ? ddmmyyyy(*at) : QString();
}

bool expenseForWholeOrganization(const boost::json::object &expense)
{
    const auto it = expense.find("locationId");
    return it == expense.end() || it->value().is_null();
}

QString expenseLocalIso(const QDateTime &local)
{
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDate expenseFirstDate()
{
    return QDate(2020, 1, 1);
}

QDate expenseLastDate()
{
    return QDate(2100, 1, 1);
}

// ---- the form -----------------------------------------------------------------------------------

ExpenseForm::ExpenseForm(std::optional<boost::json::object> expense,
                         QString locationId,
                         QWidget *parent)
    : QWidget(parent)
    , m_expense(std::move(expense))
    , m_locationId(std::move(locationId))
{
    setObjectName(QStringLiteral("expenseForm"));
    const ExpensesL &t = expensesL(this);
    // A new expense starts with an empty amount field, applies to the whole organisation and is
    // dated now; a stored date that can't be read falls back to now as well.
    m_startAmount = m_expense ? expenseAmount(*m_expense) : 0;
    m_startAmountText = m_expense ? formatMoneyInput(m_startAmount) : QString();
    m_allLocations = !m_expense || expenseForWholeOrganization(*m_expense);
    const std::optional<QDateTime> at = m_expense ? expenseIncurredAt(*m_expense) : std::nullopt;
    m_date = at.value_or(currentInstant().toLocalTime());

    auto *content = new QWidget(this);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    for (int i = 0; i < 5; ++i)
        m_captions << caption();

    m_category = new QLineEdit(m_expense ? textOf(*m_expense, "category") : QString());
    m_category->setObjectName(QStringLiteral("expenseCategory"));
    clearFieldSuffix(m_category, [c = m_category] { c->clear(); });
    connect(m_category, &QLineEdit::textChanged, this, &ExpenseForm::refreshSave);

    auto *chips = new QWidget;
    auto *flow = new FlowLayout(8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &preset : presetTexts(t)) {
        auto *chip = new OfficeFilterChip(preset, false);
        chip->setObjectName(QStringLiteral("expensePreset"));
        // The label is read at the click, so after a language change the chip writes its new word.
        // setText() fires textChanged, which brings refreshSave() with it.
        connect(chip, &OfficeFilterChip::selectionChanged, this, [this, chip](bool) {
            // A preset is a word, not a choice that stays on.
            chip->setSelected(false);
            m_category->setText(chip->label());
        });
        flow->addWidget(chip);
        m_presets << chip;
    }

    m_amount = new QLineEdit;
    m_amount->setObjectName(QStringLiteral("expenseAmount"));
    m_amount->setValidator(new MoneyInputFormatter(m_amount));
    m_amount->setInputMethodHints(Qt::ImhDigitsOnly);
    setKeyboardInputType(m_amount, InputConfiguration::Type::Number);
    // The text goes in before textChanged is connected: refreshSave() looks for the save button
    // through m_buttons, which is still null at this point.
    m_amount->setText(m_startAmountText);
    clearFieldSuffix(m_amount, [a = m_amount] { a->clear(); });
    connect(m_amount, &QLineEdit::textChanged, this, &ExpenseForm::refreshSave);

    QPointer<ExpenseForm> self(this);
    m_dateField = new OfficePickerField(ddmmyyyy(m_date), icons::calendar(), [self] {
        if (self)
            runInBackground(self->pickDay(), lcExpenseForm(), "expense date");
    });
    m_dateField->setObjectName(QStringLiteral("expenseDate"));

    m_segments = new QWidget;
    m_segments->setObjectName(QStringLiteral("expenseAppliesTo"));
    auto *segmentsBox = new QVBoxLayout(m_segments);
    segmentsBox->setContentsMargins(0, 0, 0, 0);

    m_note = new QLineEdit(m_expense ? textOf(*m_expense, "note") : QString());
    m_note->setObjectName(QStringLiteral("expenseNote"));
    clearFieldSuffix(m_note, [n = m_note] { n->clear(); });

    l->addWidget(m_captions.at(0));
    l->addWidget(m_category);
    l->addWidget(chips);
    // Caption 0 went with the category above, so entry i takes caption i + 1: m_amount at 0 gets
    // caption 1, m_note at 3 gets caption 4.
    const QList<QWidget *> rest{m_amount, m_dateField, m_segments, m_note};
    for (int i = 0; i < rest.size(); ++i) {
        l->addSpacing(6);
        l->addWidget(m_captions.at(i + 1));
        l->addWidget(rest.at(i));
    }
    applyOfficeLook(content);

    OfficeDialogButtonsOptions options;
    options.onCancel = [self] {
        if (self)
            requestModalBack(self.data());
    };
    if (m_expense) {
        options.deleteLabel = t.deleteButton;
        options.onDelete = [self] {
            if (self)
                runInBackground(self->askDelete(), lcExpenseForm(), "expense delete question");
        };
    }
    m_buttons = officeDialogButtons(
        this,
        t.cancel,
        [self] {
            if (self)
                self->save();
        },
        t.save,
        options);
    auto *body = new OfficeDialogBody(content, m_buttons);
    // The first function describes the form's state as one string: fields() writes its keys in a
    // fixed order and trims its texts, so equal input gives equal text, and a changed date or
    // scope shows as well as typing. The second offers a save, or nullptr while canSave() is
    // false.
    auto *guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] {
            if (!self)
                return QVariant();
            return QVariant(json::qstr(json::serialize(self->fields())));
        },
        [self]() -> FormSave {
            if (!self || !self->canSave())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self)
                    self->save();
                co_return;
            };
        },
        body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    // retext() fills the captions and makes the segments for the first time; refreshSave() then
    // takes the action off the save button if the opening values can't be saved, as with an empty
    // new expense.
    retext();
    refreshSave();
    kit_texts::onLocaleChange(this, [self] {
        if (self)
            self->retext();
    });
    if (!m_expense)
        QTimer::singleShot(0, m_category, [c = m_category] { c->setFocus(); });
}

// Untouched is judged by the text alone: with a stored 1250, restoring the opening text after an
// edit sends 1250 again, while a different text sends what parseMoneyInput() makes of it.
boost::json::object ExpenseForm::fields() const
{
    // An untouched amount field keeps the stored amount, hundredths included.
    const qint64 amount = m_expense && m_amount->text() == m_startAmountText
                              ? m_startAmount
                              : parseMoneyInput(m_amount->text());
    boost::json::object f;
    f["category"] = json::jstr(m_category->text().trimmed());
    f["amount"] = amount;
    f["note"] = json::jstr(m_note->text().trimmed());
    if (m_allLocations)
        f["locationId"] = nullptr;
    else
        f["locationId"] = json::jstr(m_locationId);
    f["incurredAt"] = json::jstr(expenseLocalIso(m_date));
    return f;
}

// Spaces alone don't make a category, and the amount has to be above 0. The save button, the guard
// and save() all rest on this one test.
bool ExpenseForm::canSave() const
{
    return !m_category->text().trimmed().isEmpty() && parseMoneyInput(m_amount->text()) > 0;
}

void ExpenseForm::save()
{
    if (canSave())
        closeModalWith(this, ExpenseDialogResult{fields(), false});
}

// Does nothing for a new expense. The form may be gone by the time the question is answered, so it
// is reached through self after the wait; a yes closes the dialog with no fields and remove set,
// and the caller does the deleting.
QCoro::Task<void> ExpenseForm::askDelete()
{
    QPointer<ExpenseForm> self(this);
    if (!m_expense)
        co_return;
    const ExpensesL &t = expensesL(this);
    ConfirmOptions options;
    options.cancelLabel = t.cancel;
    options.danger = true;
    const QString label = t.deleteButton, message = t.cannotBeUndone,
                  title = t.deleteExpenseQuestion;
    const bool yes = co_await confirmAction(this, label, message, title, options);
    if (self && yes)
        closeModalWith(self.data(), ExpenseDialogResult{boost::json::object(), true});
}

QCoro::Task<void> ExpenseForm::pickDay()
{
    QPointer<ExpenseForm> self(this);
    // The picker needs a start inside its range: a stored 31.12.2019 opens at 01.01.2020. The
    // clamp leaves m_date alone; a picked day sets it to 00:00 local time, and dismissing the
    // picker keeps date and time as they were.
    const QDate initial = std::clamp(m_date.date(), expenseFirstDate(), expenseLastDate());
    const std::optional<QDate> day
        = co_await pickDate(this, initial, expenseFirstDate(), expenseLastDate());
    if (self && day)
        self->setDate(QDateTime(*day, QTime(0, 0)));
}

void ExpenseForm::setDate(const QDateTime &local)
{
    m_date = local;
    m_dateField->setValue(ddmmyyyy(m_date));
}

void ExpenseForm::setAllLocations(bool all)
{
    m_allLocations = all;
    rebuildSegments();
}

// The segments show their choice as made, so a change makes them again.
void ExpenseForm::rebuildSegments()
{
    QLayout *box = m_segments->layout();
    // takeAt() hands the layout item to the caller, hence the delete; the item doesn't own its
    // widget, which goes by deleteLater() once control is back in the event loop.
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const ExpensesL &t = expensesL(this);
    QPointer<ExpenseForm> self(this);
    QWidget *segments = officeSegments(
        [self](const QVariant &v) {
            // The change waits for the event loop, since setAllLocations() replaces the very
            // segments whose callback is running. The form is tested now and again when the timer
            // fires.
            if (self)
                QTimer::singleShot(0, self, [self, all = v.toBool()] {
                    if (self)
                        self->setAllLocations(all);
                });
        },
        OfficeOptions{{true, t.wholeOrganization}, {false, t.thisLocation}},
        m_allLocations);
    applyOfficeLook(segments);
    box->addWidget(segments);
}

// Found by object name; nullptr when no button has that name, which refreshSave() and retext()
// pass over through qobject_cast.
QWidget *ExpenseForm::saveButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogMain"));
}

QWidget *ExpenseForm::cancelButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogCancel"));
}

QWidget *ExpenseForm::deleteButton() const
{
    return m_buttons->findChild<QWidget *>(QStringLiteral("tovuDialogDelete"));
}

void ExpenseForm::refreshSave()
{
    auto *main = qobject_cast<KitButton *>(saveButton());
    if (!main)
        return;
    QPointer<ExpenseForm> self(this);
    if (canSave())
        main->setAction([self] {
            if (self)
                self->save();
        });
    else
        main->setAction({});
}

// Rewrites labels but leaves typed text alone: a category filled from a preset keeps the word of
// the language it was chosen in. Captions and presets are matched by position, so both arrays must
// keep the order in which the constructor made the widgets.
void ExpenseForm::retext()
{
    const ExpensesL &t = expensesL(this);
    const QString captions[] = {t.expenseCategory, t.amount, t.date, t.appliesTo, t.note};
    for (int i = 0; i < m_captions.size(); ++i)
        m_captions.at(i)->setText(captions[i]);
    const QList<QString> presets = presetTexts(t);
    for (int i = 0; i < m_presets.size(); ++i)
        m_presets.at(i)->setLabel(presets.at(i));
    const std::pair<QWidget *, QString> buttons[]
        = {{saveButton(), t.save}, {cancelButton(), t.cancel}, {deleteButton(), t.deleteButton}};
    for (const auto &[button, label] : buttons)
        if (auto *b = qobject_cast<KitButton *>(button))
            b->setLabel(label);
    rebuildSegments();
}

QCoro::Task<std::optional<ExpenseDialogResult>> openExpenseDialog(
    QWidget *context, std::optional<boost::json::object> expense, QString locationId)
{
    const bool existing = expense.has_value();
    // Made inside the dialog, so that every text is read in the window's language.
    ModalBuilder builder = [expense, locationId](QWidget *dialog) -> QWidget * {
        return new ExpenseForm(expense, locationId, dialog);
    };
    ModalTitle title = [existing](const QWidget *c) {
        return existing ? expensesL(c).expense : expensesL(c).newExpense;
    };
    co_return co_await showOfficeDialog<ExpenseDialogResult>(context, builder, title, 480);
}

} // namespace tovu
