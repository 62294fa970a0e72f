/*
 * Shows one employee's payroll figures and entries for a month, and lets entries be added and
 * deleted. PayrollDetailState holds the data and runs the changes; its changed signal makes the
 * screen rebuild its bar and body from that state. Adding pushes an entry form whose widgets write
 * into a shared EntryValues, and a valid result travels back through the navigator to the state.
 * Leaving closes the route with a flag telling the caller whether anything changed.
 */
#include "payroll_detail_screen.h"

#include "format.h"
#include "i18n/payroll_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "money_input_formatter.h"
#include "navigator.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "staff_records.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tovu {

namespace {

using staff_records::text;

// A grey label at the start and a value at the end.
QWidget *figureLine(const QString &label, const QString &value, bool last, bool red)
{
    // The last line is the total, so it gets larger and bolder type. Red colours the value only,
    // not the label.
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(16, 10, 16, 10);
    auto *name = new KitText(label, last ? 16 : 14, rgba(palette::OfficeSecondary));
    if (last)
        name->setWeight(QFont::Bold);
    auto *amount = new KitText(
        value, last ? 20 : 14, red ? QColor(rgba(palette::Red)) : rgba(palette::OfficeText));
    amount->setWeight(last ? QFont::Bold : QFont::DemiBold);
    amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(name, 1);
    row->addWidget(amount, 1);
    return line;
}

// The order counts: the form finds a chip's kind by its index here, both on a click and when the
// labels are translated.
const char *const Kinds[] = {"payout", "advance", "bonus", "fine"};

} // namespace

// The shared values are the form's only model: the widgets start from them and write each change
// back, while canSave and onSave read them rather than the widgets. The pointer is dereferenced
// straight away, so it must not be null. The lambdas share its ownership, which keeps the values
// alive as long as the page needs them.
OfficeFormPage *makePayrollEntryForm(const PayrollL &t,
                                     const QString &name,
                                     std::function<void(payroll::EntryResult)> onSave,
                                     std::shared_ptr<payroll::EntryValues> values)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    QList<OfficeFilterChip *> kindChips;
    for (const char *kind : Kinds) {
        auto *chip = new OfficeFilterChip(payroll::kindLabel(t, QString::fromLatin1(kind)),
                                          values->kind == QLatin1String(kind));
        chip->setObjectName(QStringLiteral("kind-") + QString::fromLatin1(kind));
        kindChips << chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);

    auto *amount = new QLineEdit(values->amount);
    amount->setObjectName(QStringLiteral("entryAmount"));
    amount->setInputMethodHints(Qt::ImhDigitsOnly);
    // The line edit is the validator's parent, as setValidator() does not take ownership.
    amount->setValidator(new MoneyInputFormatter(amount));
    clearFieldSuffix(amount, [amount] { amount->clear(); });
    auto *till = new OfficeSwitchRow(t.payFromTill, values->fromTill, t.payFromTillHint);
    till->setObjectName(QStringLiteral("payFromTill"));
    // The starting kind may already rule out the till, so visibility is set here as well as on a
    // chip click.
    till->setVisible(payroll::tillAllowed(values->kind));
    auto *comment = new QPlainTextEdit(values->comment);
    comment->setObjectName(QStringLiteral("entryComment"));
    // About three lines: with a line spacing of 18 the limit is 70 pixels.
    comment->setMaximumHeight(comment->fontMetrics().lineSpacing() * 3 + 16);

    auto *typeField = new OfficeField(t.type, chips);
    auto *amountField = new OfficeField(t.amount, amount);
    auto *commentField = new OfficeField(t.comment, comment);
    auto *columns = new OfficeFormColumns({typeField, amountField, till}, {commentField});
    column->addWidget(columns);

    OfficeFormPageOptions options;
    // Takes the texts as an argument, so that the same function makes the title again after a
    // language change.
    const auto titleOf = [name](const PayrollL &t) -> QString {
        return (name.isEmpty() ? t.newEntry : name) + QStringLiteral(": ") + t.newEntry;
    };
    options.title = titleOf(t);
    options.body = body;
    options.saveLabel = t.save;
    options.backLabel = t.cancel;
    options.maxWidth = 1000;
    // The amount and comment are trimmed, so blanks around them do not make a snapshot differ. The
    // till switch counts even while it is hidden.
    const auto snapshotOf = [](const payroll::EntryValues &v) {
        return QVariant(QVariantList{v.kind, v.amount.trimmed(), v.comment.trimmed(), v.fromTill});
    };
    options.snapshot = [values, snapshotOf] {
        return snapshotOf(*values);
    };
    // Saving is possible exactly when the values turn into a result, the same conversion that
    // onSave uses.
    options.canSave = [values] {
        return payroll::entryResult(*values).has_value();
    };
    // The values are converted again at the moment of saving, and nothing is handed over if they
    // no longer give a result. The coroutine awaits nothing: the callback has run when it
    // finishes.
    options.onSave = [values, onSave]() -> QCoro::Task<void> {
        if (const auto result = payroll::entryResult(*values))
            onSave(*result);
        co_return;
    };
    auto *page = new OfficeFormPage(std::move(options));

    QPointer<OfficeFormPage> guardPage(page);
    // Each handler keeps its own copy of the index. The page is the context object, so the
    // connections end with it and the captured widget pointers are not used afterwards.
    for (int i = 0; i < kindChips.size(); ++i)
        QObject::connect(kindChips.at(i), &QAbstractButton::clicked, page, [=] {
            values->kind = QString::fromLatin1(Kinds[i]);
            // Exactly one chip stays selected: a click on the third selects index 2 and clears 0,
            // 1 and 3. Clicking the selected chip again leaves it selected.
            for (int j = 0; j < kindChips.size(); ++j)
                kindChips.at(j)->setSelected(j == i);
            // The switch keeps its value while hidden.
            till->setVisible(payroll::tillAllowed(values->kind));
            if (guardPage)
                guardPage->refreshSave();
        });
    // The text is stored before refreshSave(), because canSave reads the values and would
    // otherwise judge the previous amount.
    QObject::connect(amount, &QLineEdit::textChanged, page, [=](const QString &text) {
        values->amount = text;
        if (guardPage)
            guardPage->refreshSave();
    });
    QObject::connect(
        till, &OfficeSwitchRow::switched, page, [=](bool on) { values->fromTill = on; });
    QObject::connect(comment, &QPlainTextEdit::textChanged, page, [=] {
        values->comment = comment->toPlainText();
    });
    // What was typed stays; the texts around it follow the page's language.
    kit_texts::onLocaleChange(page, [=] {
        if (!guardPage)
            return;
        // The texts are looked up anew; the reference passed to the function belongs to the
        // language the form was opened in. The labels are changed in place, so the editors and the
        // chosen kind are left as they are.
        const PayrollL &now = payrollL(guardPage.data());
        guardPage->setTexts(titleOf(now), now.save, now.cancel);
        for (int i = 0; i < kindChips.size(); ++i)
            kindChips.at(i)->setLabel(payroll::kindLabel(now, QString::fromLatin1(Kinds[i])));
        typeField->setLabel(now.type);
        amountField->setLabel(now.amount);
        commentField->setLabel(now.comment);
        till->setTitle(now.payFromTill);
        till->setSubline(now.payFromTillHint);
    });
    // Brings the save button in line with the starting values, before any edit has triggered a
    // check.
    page->refreshSave();
    amount->setFocus();
    return page;
}

// The state is a child of the screen and goes with it. Callbacks that can run later hold a
// QPointer to the screen and do nothing once it is gone.
PayrollDetailScreen::PayrollDetailScreen(TovuApi api,
                                         RosterUser user,
                                         QString month,
                                         boost::json::object row,
                                         QList<boost::json::object> entries,
                                         QWidget *parent)
    : QWidget(parent)
    , m_state(new payroll::PayrollDetailState(std::move(api),
                                              std::move(user),
                                              std::move(month),
                                              std::move(row),
                                              std::move(entries),
                                              this))
{
    QPointer<PayrollDetailScreen> self(this);
    auto *add = new BarButton(
        officeIcons::add(), payrollL(this).add, BarButton::Options{.onPressed = [self] {
            if (self)
                self->add();
        }});
    m_add = add;
    // The bar and body are fixed slots; rebuild() replaces only what is inside them, while the
    // footer with its two buttons stays.
    const payroll::ScreenSlots frame
        = payroll::frameScreen(this,
                               QStringLiteral("payrollDetailScreen"),
                               officeFooterBar(
                                   [self] {
                                       if (self)
                                           self->leave();
                                   },
                                   FooterBarOptions{.trailing = {add}}));
    m_bar = frame.bar;
    m_body = frame.body;
    connect(m_state, &payroll::PayrollDetailState::changed, this, &PayrollDetailScreen::rebuild);
    QPointer<QWidget> context(this);
    connect(m_state, &payroll::PayrollDetailState::failed, this, [context](const QString &message) {
        if (context)
            showTovuToast(context, message, ToastOptions{.kind = ToastKind::error});
    });
    // The question the state can put to the user before a delete. A screen that is already gone
    // answers no.
    m_state->setConfirm([self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const PayrollL &t = payrollL(self.data());
        ConfirmOptions options;
        options.cancelLabel = t.cancel;
        options.danger = true;
        auto asked = confirmAction(
            self, t.deleteButton, t.moneyBackToShift, t.deleteEntryQuestion, options);
        co_return co_await std::move(asked);
    });
    rebuild();
}

void PayrollDetailScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The navigator is looked up on showing, when the screen sits in a route. The flag keeps a
    // later show from installing the hook twice.
    if (Navigator *nav = Navigator::of(this); nav && !m_hooked) {
        m_hooked = true;
        // Every way of leaving (the system back too) closes with the changed flag.
        QPointer<PayrollDetailScreen> self(this);
        nav->setMayPop(this, [self]() -> QCoro::Task<bool> {
            if (self)
                self->leave();
            // leave() has closed the route itself with the result, so the pop that was asked about
            // must not go on as well.
            co_return false;
        });
    }
    // The state words its messages from these texts, so they are set along with the rebuild that
    // puts the same language on the screen.
    m_state->setTexts(&payrollL(this));
    rebuild();
}

void PayrollDetailScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_state->setTexts(&payrollL(this));
        rebuild();
    }
    QWidget::changeEvent(event);
}

void PayrollDetailScreen::leave()
{
    // Closes with a bool, true if the state recorded a change. Without a navigator nothing
    // happens.
    if (Navigator *nav = Navigator::of(this))
        nav->closeRoute(this, std::any(m_state->hasChanged()));
}

QList<QWidget *> PayrollDetailScreen::entryLines() const
{
    QList<QWidget *> lines;
    // Finds the rows by the object name that rebuild() gives them. The next rebuild replaces the
    // rows, so the pointers should not be kept.
    for (PressInk *line : m_body->findChildren<PressInk *>(QStringLiteral("entryLine")))
        lines << line;
    return lines;
}

QCoro::Task<void> PayrollDetailScreen::add()
{
    if (m_state->busy())
        co_return;
    QPointer<PayrollDetailScreen> self(this);
    std::optional<payroll::EntryResult> result;
    if (m_ask) {
        // Copied because the coroutine may be suspended for long, and the member goes with the
        // screen.
        const AskEntry ask = m_ask;
        result = co_await ask(this);
    } else if (Navigator *nav = Navigator::of(this)) {
        // Shared with the form's callback, which fills it and then pops the form; the pop lets the
        // await below continue. If the form is left without saving it stays empty and nothing is
        // added.
        auto chosen = std::make_shared<std::optional<payroll::EntryResult>>();
        QPointer<Navigator> navigator(nav);
        OfficeFormPage *page = makePayrollEntryForm(payrollL(this),
                                                    text(m_state->row(), "name"),
                                                    [chosen, navigator](payroll::EntryResult r) {
                                                        *chosen = r;
                                                        if (navigator)
                                                            navigator->pop();
                                                    });
        co_await nav->pushRoute(page);
        result = *chosen;
    }
    // The screen may have been closed while the form was open, so this check comes before m_state
    // is touched.
    if (!self || !result)
        co_return;
    co_await m_state->add(*result);
}

void PayrollDetailScreen::rebuild()
{
    const PayrollL &t = payrollL(this);
    const boost::json::object &row = m_state->row();
    payroll::replaceContent(m_bar,
                            officeAppBar(text(row, "name") + QStringLiteral(" · ")
                                             + payroll::monthLabel(t, m_state->month()),
                                         {officeLockAction(this)}));
    // Disabled while an add or a delete runs.
    QPointer<PayrollDetailScreen> me(this);
    // An empty function disables the button; a rebuild after the work has ended gives it its
    // action back.
    m_add->setOnPressed(m_state->busy() ? std::function<void()>() : [me] {
        if (me)
            me->add();
    });
    m_add->setLabel(t.add);

    const QString currency = payroll::feedCurrency();
    // Negative amounts matter only for the balance, the ninth figure: it turns red below zero, so
    // -500 is red and 0 is not.
    const payroll::Figures f = payroll::figuresOf(row);
    const std::pair<QString, QString> figures[] = {
        {t.hours, payroll::hoursText(t, row)},
        {t.byTimesheet, payroll::moneyText(payroll::figure(row, "wage"), currency)},
        {t.salesCommission, payroll::moneyText(payroll::figure(row, "commission"), currency)},
        {t.accrued, payroll::moneyText(f.accrued, currency)},
        {t.bonuses, payroll::moneyText(f.bonuses, currency)},
        {t.fines, payroll::moneyText(f.fines, currency)},
        {t.paid, payroll::moneyText(f.payouts, currency)},
        {t.advances, payroll::moneyText(f.advances, currency)},
        {t.toPay, payroll::moneyText(f.balance, currency)},
    };
    QList<QWidget *> figureLines;
    // The count and the index 8 are tied to the array: a figure added above needs both changed, or
    // the total's style lands on the wrong line.
    for (int i = 0; i < 9; ++i)
        figureLines << figureLine(
            figures[i].first, figures[i].second, i == 8, i == 8 && f.balance < 0);

    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->addWidget(officeListPanel(figureLines));
    auto *heading = new KitText(t.entriesThisMonth, 16, rgba(palette::OfficeText));
    heading->setWeight(QFont::Bold);
    v->addWidget(heading);
    if (m_state->entries().isEmpty()) {
        v->addWidget(new KitText(t.noEntriesThisMonth, 13, rgba(palette::OfficeSecondary)));
    } else {
        QList<QWidget *> lines;
        QPointer<PayrollDetailScreen> self(this);
        for (const boost::json::object &entry : m_state->entries()) {
            auto *line = new PressInk;
            line->setObjectName(QStringLiteral("entryLine"));
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(16, 10, 16, 10);
            auto *start = new QVBoxLayout;
            auto *kind = new KitText(
                payroll::kindLabel(t, text(entry, "kind")), 14, rgba(palette::OfficeText));
            kind->setWeight(QFont::DemiBold);
            start->addWidget(kind);
            start->addWidget(
                new KitText(payroll::entryDetail(t, entry), 12, rgba(palette::OfficeSecondary)));
            h->addLayout(start, 1);
            auto *amount = new KitText(payroll::entryAmount(entry, currency),
                                       14,
                                       payroll::entryIsFine(entry) ? QColor(rgba(palette::Red))
                                                                   : rgba(palette::OfficeText));
            amount->setWeight(QFont::DemiBold);
            h->addWidget(amount);
            auto *bin = new KitIconButton(
                officeIcons::deleteOutline(), 20, rgba(palette::OfficeSecondary), {});
            // The bin is only a picture here: clicks pass through it to the row, so a tap anywhere
            // on the line starts the delete.
            bin->setAttribute(Qt::WA_TransparentForMouseEvents);
            h->addWidget(bin);
            line->setEnabled(!m_state->busy());
            // The entry is captured by value, since the state's list may be replaced while this
            // row still exists. Busy is asked again at the tap, as it may have changed since the
            // row was built.
            line->setOnTap([self, entry] {
                if (self && !self->m_state->busy())
                    self->m_state->remove(entry);
            });
            lines << line;
        }
        v->addWidget(officeListPanel(lines));
    }
    // Takes up the spare height, so that a short list stays at the top.
    v->addStretch(1);
    payroll::replaceContent(m_body, officeListBody({content}));
}

} // namespace tovu
