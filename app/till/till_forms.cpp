/*
 * Runs the till's guest lookup, banquet and delivery forms, each as a modal that hands back a
 * result or nothing. A pick or edit function builds the view; field changes and picked values are
 * written into the view's m_state, and rebuild() then derives texts, visibility and button actions
 * from that state. Pickers and server calls are coroutines started through launchFormFlow or the
 * guard, and since a view can be destroyed while one waits, each holds a QPointer and checks it
 * before touching the view again. An UnsavedGuard around each form gets a snapshot of the state
 * and a way to save.
 */
#include "till_forms.h"

#include "api_transport.h"
#include "form_parts.h"
#include "format.h"
#include "i18n/general_l10n.h"
#include "i18n/till_forms_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "locale_scope.h"
#include "printer_words.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcTillForms, "tovu.till.forms")

namespace {

void clearFlow(FlowLayout *flow)
{
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The rebuild that clears the chips can be running inside the tap handler of one of
            // them, so the widget is deleted later, from the event loop; deleting it here would
            // destroy the lambda being executed. Hiding and detaching it takes it off the screen
            // at once.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// The guard of a form's modal: "save" is offered while the form is valid and closes the modal
// with the form's result.
template<typename View>
UnsavedGuard *formModalGuard(QPointer<View> self, QWidget *body)
{
    return new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [self] { return self ? self->state().snapshot() : QVariant(); },
        [self]() -> std::function<QCoro::Task<void>()> {
            // No save function is returned while the form is invalid or already gone. A returned
            // function checks both again, because the state may have changed between the offer and
            // the call.
            if (!self || !self->state().valid())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self && self->state().valid())
                    closeModalWith(self.data(), self->state().result());
                co_return;
            };
        },
        body);
}

} // namespace

// ---- phone rule

bool phoneValid(const QString &phone)
{
    // Only ASCII digits count, so spaces and the plus sign are free. "90 123 45 67" has exactly
    // nine and passes, the full number in phoneHint() has twelve, and the bare prefix "+998" has
    // three and fails. There is no upper limit and no check of the country code.
    int digits = 0;
    for (const QChar c : phone)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
    return digits >= 9;
}

QString phonePrefix()
{
    return QStringLiteral("+998");
}

QString phoneHint()
{
    return QStringLiteral("+998 90 123 45 67");
}

// ---- option picker

QCoro::Task<std::optional<QString>> pickTillOption(QWidget *context,
                                                   QString title,
                                                   QList<TillOption> options)
{
    // Entries keep the order of the options, which lets the returned index be mapped straight back
    // to a key. No choice and an index outside the list both end as no result.
    QList<OptionEntry> entries;
    for (const TillOption &o : options)
        entries.append(OptionEntry{o.label, o.group, o.selected});
    const std::optional<int> index
        = co_await pickOptionIndex(context, std::move(title), std::move(entries));
    if (!index || *index < 0 || *index >= options.size())
        co_return std::nullopt;
    co_return options.at(*index).key;
}

// ---- customer search

CustomerFailure classifyCustomerFailure(const std::exception &failure)
{
    // Transport failures (no connection, time-out) carry their own text; an answer with a status
    // carries "customers <status>". A malformed answer came from the server too.
    if (dynamic_cast<const ApiTimeout *>(&failure)
        || dynamic_cast<const ApiConnectionError *>(&failure))
        return CustomerFailure::Offline;
    // An ApiFailure whose text lacks "customers " is taken to have no status and counts as
    // offline. The test depends on the wording of that text, so rewording it where the failure is
    // raised changes the outcome here. Any other exception, such as one thrown while reading the
    // answer, falls through to Refused.
    if (dynamic_cast<const ApiFailure *>(&failure)
        && !QString::fromUtf8(failure.what()).contains(QLatin1String("customers ")))
        return CustomerFailure::Offline;
    return CustomerFailure::Refused;
}

// The error row, the registration box and the guest card are created here once and stay; rebuild()
// only switches their visibility and contents, so the widget pointers need no renewal. The buttons
// start with empty actions and get their real ones from the rebuild() at the end, which needs all
// these widgets to exist.
CustomerSearch::CustomerSearch(TovuApi api, QString organizationId, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_organizationId(std::move(organizationId))
{
    refreshLayoutsOnFirstShow(this);
    const L &t = generalL(this);
    QVBoxLayout *l = nullptr;
    QWidget *content = formColumn(nullptr, &l, QMargins());
    l->addWidget(formCaption(t.guestPhone));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_phone = new FormTextField(phoneHint(),
                                {.phone = true, .objectName = QStringLiteral("loyaltyPhoneField")});
    m_phone->setText(m_state.phone);
    row->addWidget(m_phone, 1);
    m_search = new KitIconButton(icons::search(), 24, rgba(palette::White), {});
    m_search->setObjectName(QStringLiteral("loyaltySearchButton"));
    m_search->setBoxSize(52);
    m_search->setBorderRadius(12);
    m_search->setFill(withOpacity(rgba(0xFF787880), 0.34));
    row->addWidget(m_search);
    l->addLayout(row);

    m_errorRow = new QWidget;
    m_errorRow->setObjectName(QStringLiteral("loyaltyError"));
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 16, 0, 0);
    auto *errorIcon = new QLabel;
    errorIcon->setPixmap(icons::errorOutlined().pixmap(20, rgba(palette::Red)));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignTop);
    m_error = new KitText(QString(), 14, rgba(palette::Red));
    m_error->setWrap(true);
    m_error->setMaxLines(0);
    errorLayout->addWidget(m_error, 1);
    l->addWidget(m_errorRow);

    QVBoxLayout *nf = nullptr;
    m_notFoundBox = formColumn(nullptr, &nf, QMargins(0, 16, 0, 0));
    nf->addWidget(dimLine(t.guestNotFound, 15));
    nf->addSpacing(12);
    nf->addWidget(formCaption(t.name));
    m_name = new FormTextField(t.name, {.objectName = QStringLiteral("loyaltyNameField")});
    nf->addWidget(m_name);
    nf->addSpacing(12);
    m_add = primaryButton(t.add, {});
    nf->addWidget(m_add);
    l->addWidget(m_notFoundBox);

    QVBoxLayout *found = nullptr;
    QWidget *foundBox = formColumn(nullptr, &found, QMargins(0, 16, 0, 0));
    auto *card = new KitBox(withOpacity(rgba(0xFF787880), 0.24), 12);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 12, 16, 12);
    auto *cardRow = new QHBoxLayout;
    m_cardName = new KitText(QString(), 16, rgba(palette::White));
    m_cardName->setWeight(QFont::DemiBold);
    cardRow->addWidget(m_cardName, 1);
    m_cardBonus = new KitText(QString(), 16, rgba(palette::AccentBlue));
    m_cardBonus->setWeight(QFont::Bold);
    cardRow->addWidget(m_cardBonus);
    cardLayout->addLayout(cardRow);
    m_cardOrders = new KitText(QString(), 13, rgba(FormDimmed));
    cardLayout->addWidget(m_cardOrders);
    found->addWidget(card);
    found->addSpacing(12);
    m_use = primaryButton(t.useThisGuest, {});
    found->addWidget(m_use);
    m_card = foundBox;
    l->addWidget(m_card);
    l->addStretch(1);

    auto *body = new OfficeDialogBody(content);
    QPointer<CustomerSearch> self(this);
    m_guard = new UnsavedGuard(
        UnsavedGuard::Scope::Modal,
        [this] { return QVariant(m_state.guardSnapshot()); },
        [self]() -> std::function<QCoro::Task<void>()> {
            // Saving from the guard means registering a guest, so it is offered only after a
            // lookup that found nobody and while mayRun() holds. A guest found but not yet used
            // gives no save action.
            if (!self || !self->m_state.notFound || !self->m_state.mayRun())
                return nullptr;
            return [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->create();
            };
        },
        body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_guard);

    // Connected after the phone text was set from the state, so that first fill cannot trigger
    // rebuild() while widgets are still being made.
    connect(m_phone, &FormTextField::textChanged, this, [this] {
        m_state.phone = m_phone->text();
        rebuild();
    });
    connect(m_name, &FormTextField::textChanged, this, [this] {
        m_state.name = m_name->text();
        rebuild();
    });
    rebuild();
}

QString CustomerSearch::errorText() const
{
    return m_error->text();
}

QString CustomerSearch::cardName() const
{
    return m_cardName->text();
}

QString CustomerSearch::cardBonus() const
{
    return m_cardBonus->text();
}

// Derives everything that changes on screen from m_state, so it must run after each change of it.
// Searching and adding share the condition mayRun(); when it fails both buttons get an empty
// action, and search() and create() test it again on entry.
void CustomerSearch::rebuild()
{
    const L &t = generalL(this);
    QPointer<CustomerSearch> self(this);
    if (m_state.mayRun())
        m_search->setOnTap([self] {
            if (self)
                launchFormFlow(
                    [self]() -> QCoro::Task<void> {
                        if (self)
                            co_await self->search();
                    },
                    lcTillForms());
        });
    else
        m_search->setOnTap({});
    m_search->setColor(m_state.mayRun() ? rgba(palette::White) : rgba(palette::TillDisabled));
    m_errorRow->setVisible(m_state.error.has_value());
    m_error->setText(m_state.error.value_or(QString()));
    m_notFoundBox->setVisible(m_state.notFound);
    if (m_state.mayRun())
        setPrimaryAction(m_add, [self] {
            if (self)
                launchFormFlow(
                    [self]() -> QCoro::Task<void> {
                        if (self)
                            co_await self->create();
                    },
                    lcTillForms());
        });
    else
        setPrimaryAction(m_add, {});
    m_card->setVisible(m_state.found.has_value());
    if (m_state.found) {
        const LoyaltyCustomer &c = *m_state.found;
        m_cardName->setText(c.name && !c.name->isEmpty() ? *c.name : c.phone);
        m_cardBonus->setText(formatMoney(c.bonusBalance));
        m_cardOrders->setText(
            QString(t.ordersCount).replace(QLatin1String("{n}"), QString::number(c.totalOrders)));
        // The action gets its own copy of the guest, because m_state.found is reset when a new
        // search starts and a reference into it would no longer be valid.
        const LoyaltyCustomer chosen = c;
        setPrimaryAction(m_use, [self, chosen] {
            if (self)
                closeModalWith(self.data(), chosen);
        });
    }
    refreshLayouts(this);
}

// Looks the phone up and ends in one of three outcomes: a guest, nobody found, or an error. Former
// outcomes are cleared and redrawn before the request, so the previous guest is not on show while
// this one is awaited.
QCoro::Task<void> CustomerSearch::search()
{
    if (!m_state.mayRun())
        co_return;
    QPointer<CustomerSearch> self(this);
    m_state.busy = true;
    m_state.notFound = false;
    m_state.found.reset();
    m_state.error.reset();
    rebuild();
    std::optional<LoyaltyCustomer> found;
    std::optional<QString> error;
    // Both texts are fetched before the wait, since looking them up needs the widget and it may be
    // gone when the request fails.
    const QString offlineText = generalL(this).noConnectionGuests;
    const QString failedText = tillFormsL(this).lookupFailed;
    try {
        const QString phone = m_state.phone.trimmed();
        const std::optional<boost::json::object> answer
            = co_await m_api.findCustomer(m_organizationId, phone);
        // An empty answer means that the phone is unknown and is no error. Anything thrown by
        // fromJson is caught below and reported as a failure, not as an unknown phone.
        if (answer)
            found = LoyaltyCustomer::fromJson(*answer);
    } catch (const std::exception &e) {
        // A failed lookup says nothing about the phone: offering to register it could make a
        // second record for a guest who already has one.
        qCWarning(lcTillForms) << "customer lookup failed:" << e.what();
        error = classifyCustomerFailure(e) == CustomerFailure::Offline ? offlineText : failedText;
    }
    // The dialog may have been closed during the request, and then m_state is gone with it. The
    // outcome so far sits in locals of the coroutine, which outlive the widget.
    if (!self)
        co_return;
    m_state.busy = false;
    m_state.found = found;
    m_state.error = error;
    // At most one of found and error is set, as an exception prevents the assignment to found.
    // With neither set, the lookup completed without a match.
    m_state.notFound = !found && !error;
    rebuild();
}

// Registers the typed name and phone and on success closes the modal with the new guest, the same
// kind of result as a guest that was found. notFound stays set, unlike in search(), so after a
// failure the name box remains open below the error for another try.
QCoro::Task<void> CustomerSearch::create()
{
    if (!m_state.mayRun())
        co_return;
    QPointer<CustomerSearch> self(this);
    m_state.busy = true;
    m_state.error.reset();
    rebuild();
    std::optional<LoyaltyCustomer> created;
    std::optional<QString> error;
    const QString offlineText = generalL(this).noConnectionGuests;
    const QString failedText = generalL(this).couldNotAddGuest;
    try {
        const QString name = m_state.name.trimmed();
        const QString phone = m_state.phone.trimmed();
        const boost::json::object answer
            = co_await m_api.createCustomer(name, m_organizationId, phone);
        created = LoyaltyCustomer::fromJson(answer);
    } catch (const std::exception &e) {
        qCWarning(lcTillForms) << "customer registration failed:" << e.what();
        error = classifyCustomerFailure(e) == CustomerFailure::Offline ? offlineText : failedText;
    }
    if (!self)
        co_return;
    m_state.busy = false;
    m_state.error = error;
    rebuild();
    if (created)
        closeModalWith(this, *created);
}

QCoro::Task<std::optional<LoyaltyCustomer>> pickCustomer(QWidget *context,
                                                         TovuApi api,
                                                         QString organizationId)
{
    // The builder owns copies of the api and the id and holds the context weakly: if the context
    // is destroyed first, the view gets a null parent instead of a dangling one. The widget handed
    // to the builder is ignored; the view is created under the context and already looks up its
    // words in its constructor.
    QPointer<QWidget> scope(context);
    ModalBuilder builder = [api, organizationId, scope](QWidget *) -> QWidget * {
        return new CustomerSearch(api, organizationId, scope.data());
    };
    ModalOptions options = formSheetOptions(generalL(context).loyalty, 0.9);
    std::optional<LoyaltyCustomer> customer = co_await showCenteredModal<LoyaltyCustomer>(
        context, std::move(builder), 480, std::move(options));
    co_return customer;
}

// ---- banquet form

bool BanquetFormState::valid() const
{
    // Spaces alone do not count as a customer. Table, comment and guest number are not tested. The
    // save button and the guard both rely on this one rule.
    return !customer.trimmed().isEmpty() && phoneValid(phone) && start.has_value()
           && !prepaymentTooLarge();
}

// Expects valid() to hold: without a start the form would silently carry a null QDateTime. The
// payment method is passed on even when prepaid is 0.
BanquetForm BanquetFormState::result() const
{
    BanquetForm form;
    form.guests = guests;
    form.name = customer.trimmed();
    form.note = comment.trimmed();
    form.phone = phone.trimmed();
    form.prepaid = prepaid;
    form.prepaidMethod = prepaidMethod;
    form.startsAt = start.value_or(QDateTime());
    form.table = table;
    return form;
}

// Holds the fields that can be edited in the form. Texts are trimmed, so an added trailing space
// makes no difference; an unset start or table becomes a null QVariant, and a table is represented
// by its id alone. preorderTotal is absent because the form does not change it. A new editable
// field has to be added here too, or the guard's snapshot will not reflect it.
QVariant BanquetFormState::snapshot() const
{
    return QVariantList{customer.trimmed(),
                        phone.trimmed(),
                        comment.trimmed(),
                        start ? QVariant(*start) : QVariant(),
                        guests,
                        table ? QVariant(table->id) : QVariant(),
                        prepaid,
                        prepaidMethod};
}

// Proposes the start already picked, or else 19:00 on the next day: with now at 31 May 22:00 the
// picker begins at 1 June 19:00.
QDateTime BanquetFormState::pickerStart(const QDateTime &now) const
{
    if (start)
        return *start;
    return QDateTime(now.date().addDays(1), QTime(19, 0));
}

// Tables and payment methods are taken once, when the form is built, so rebuild() works from the
// same lists as long as it is open.
BanquetFormView::BanquetFormView(QString currency,
                                 BanquetFormState state,
                                 QList<MenuTable> tables,
                                 QWidget *parent)
    : QWidget(parent)
    , m_currency(std::move(currency))
    , m_state(std::move(state))
    , m_tables(std::move(tables))
    , m_methods(activePaymentMethodKeys())
{
    refreshLayoutsOnFirstShow(this);
    const L &t = generalL(this);
    QVBoxLayout *l = nullptr;
    QWidget *content = formColumn(nullptr, &l, QMargins());
    QString preorder = t.preorderFromCheck;
    preorder.replace(QLatin1String("{amount}"), formatMoney(m_state.preorderTotal));
    preorder.replace(QLatin1String("{currency}"), m_currency);
    m_preorder = dimLine(preorder, 15);
    l->addWidget(m_preorder);
    l->addSpacing(16);

    const auto addField = [l](const QString &caption, QWidget *field) {
        l->addWidget(formCaption(caption));
        l->addWidget(field);
        l->addSpacing(14);
    };
    m_customer
        = new FormTextField(t.nameOrCompany, {.objectName = QStringLiteral("banquetCustomer")});
    m_customer->setText(m_state.customer);
    addField(t.customerRequired, m_customer);
    m_phone = new FormTextField(phoneHint(),
                                {.phone = true, .objectName = QStringLiteral("banquetPhone")});
    m_phone->setText(m_state.phone);
    addField(t.phoneRequired, m_phone);
    QPointer<BanquetFormView> self(this);
    // Turns a picker method into a tap action. The member pointer is applied to data() because
    // QPointer has no ->* operator, and self is tested when the coroutine starts, not when the
    // action is made.
    const auto flow = [self](QCoro::Task<void> (BanquetFormView::*member)()) {
        return [self, member] {
            launchFormFlow(
                [self, member]() -> QCoro::Task<void> {
                    if (self)
                        co_await (self.data()->*member)();
                },
                lcTillForms());
        };
    };
    m_start
        = new OfficePickerField(QString(), icons::calendar(), flow(&BanquetFormView::pickStart));
    m_start->setObjectName(QStringLiteral("banquetStart"));
    addField(t.dateTimeRequired, m_start);

    auto *halves = new QHBoxLayout;
    halves->setSpacing(12);
    QVBoxLayout *gl = nullptr;
    QWidget *guestsHalf = formColumn(nullptr, &gl);
    gl->addWidget(formCaption(t.guests));
    m_guests
        = new OfficePickerField(QString(), icons::person(), flow(&BanquetFormView::pickGuests));
    m_guests->setObjectName(QStringLiteral("banquetGuests"));
    gl->addWidget(m_guests);
    halves->addWidget(guestsHalf, 1);
    // Without tables the field is not created and the guests half takes the whole row, which is
    // why rebuild() tests m_table before using it.
    if (!m_tables.isEmpty()) {
        QVBoxLayout *tl = nullptr;
        QWidget *tableHalf = formColumn(nullptr, &tl);
        tl->addWidget(formCaption(t.tableOrHall));
        m_table = new OfficePickerField(
            QString(), icons::inventory(), flow(&BanquetFormView::pickTable));
        m_table->setObjectName(QStringLiteral("banquetTable"));
        tl->addWidget(m_table);
        halves->addWidget(tableHalf, 1);
    }
    l->addLayout(halves);
    l->addSpacing(14);

    m_prepayment = new OfficePickerField(
        QString(), icons::receipt(), flow(&BanquetFormView::pickPrepayment));
    m_prepayment->setObjectName(QStringLiteral("banquetPrepayment"));
    addField(t.prepayment, m_prepayment);
    m_methodBox = new QWidget;
    m_methodFlow = new FlowLayout(8, m_methodBox);
    l->addWidget(m_methodBox);
    auto *warning = new KitText(t.prepaymentTooLarge, 14, rgba(palette::Red));
    warning->setWrap(true);
    warning->setMaxLines(0);
    warning->setContentsMargins(0, 8, 0, 0);
    m_warning = warning;
    l->addWidget(m_warning);
    l->addSpacing(14);
    m_comment = new FormTextField(t.banquetNotesHint,
                                  {.maxLines = 2, .objectName = QStringLiteral("banquetComment")});
    m_comment->setText(m_state.comment);
    addField(t.comment, m_comment);
    l->addStretch(1);

    m_save = primaryButton(t.fillRequiredFields, {});
    auto *body = new OfficeDialogBody(content, m_save);
    auto *guard = formModalGuard(self, body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    // The connections come last because readFields() reads all three fields at once: a change
    // signalled during construction could reach a field not yet created, or overwrite the given
    // state with empty text.
    for (FormTextField *field : {m_customer, m_phone, m_comment})
        connect(field, &FormTextField::textChanged, this, [this] {
            readFields();
            rebuild();
        });
    rebuild();
}

// Chips discarded by an earlier rebuild are not included even if their deletion is still pending,
// because clearFlow has taken away their parent.
QList<Chip *> BanquetFormView::methodChips() const
{
    return m_methodBox->findChildren<Chip *>(Qt::FindDirectChildrenOnly);
}

void BanquetFormView::readFields()
{
    m_state.customer = m_customer->text();
    m_state.phone = m_phone->text();
    m_state.comment = m_comment->text();
}

// Each picker, chip tap and text change ends here after updating m_state. The method chips are
// thrown away and made anew on every call, so a pointer to one must not be kept across it.
void BanquetFormView::rebuild()
{
    const L &t = generalL(this);
    m_start->setValue(m_state.start ? fmtDateTime(*m_state.start) : t.pick);
    m_guests->setValue(QString::number(m_state.guests));
    if (m_table)
        m_table->setValue(m_state.table ? m_state.table->name : t.notSelected);
    m_prepayment->setValue(m_state.prepaid != 0
                               ? formatMoney(m_state.prepaid) + QLatin1Char(' ') + m_currency
                               : t.noPrepayment);
    clearFlow(m_methodFlow);
    // A payment method matters only when money is paid in advance, so at 0 the box is hidden and
    // no chips are made. The chosen method stays in the state and is selected again once an amount
    // is entered.
    m_methodBox->setVisible(m_state.prepaid > 0);
    if (m_state.prepaid > 0) {
        const PaymentWords &words = paymentWords(LocaleScope::codeOf(this));
        QPointer<BanquetFormView> self(this);
        for (const QString &key : std::as_const(m_methods)) {
            auto *chip = new Chip(paymentMethodLabel(words, key),
                                  std::nullopt,
                                  key == m_state.prepaidMethod,
                                  [self, key] {
                                      if (!self)
                                          return;
                                      self->m_state.prepaidMethod = key;
                                      // Rebuilding moves the selection mark and replaces the very
                                      // chip whose handler is running, which the delayed deletion
                                      // in clearFlow permits.
                                      self->rebuild();
                                  });
            m_methodFlow->addWidget(chip);
        }
    }
    m_warning->setVisible(m_state.prepaid > 0 && m_state.prepaymentTooLarge());
    if (m_state.valid()) {
        m_save->setLabel(t.saveBanquet);
        QPointer<BanquetFormView> self(this);
        // Validity is tested again at the tap and result() is taken then, so the modal closes with
        // the state of that moment.
        setPrimaryAction(m_save, [self] {
            if (self && self->m_state.valid())
                closeModalWith(self.data(), self->m_state.result());
        });
    } else {
        m_save->setLabel(t.fillRequiredFields);
        setPrimaryAction(m_save, {});
    }
    refreshLayouts(this);
}

QCoro::Task<void> BanquetFormView::pickStart()
{
    QPointer<BanquetFormView> self(this);
    const std::optional<QDateTime> picked
        = co_await pickDateTime(this, m_state.pickerStart(QDateTime::currentDateTime()));
    if (!self || !picked)
        co_return;
    m_state.start = picked;
    rebuild();
}

QCoro::Task<void> BanquetFormView::pickGuests()
{
    QPointer<BanquetFormView> self(this);
    const QString title = generalL(this).guests;
    const std::optional<qint64> initial = m_state.guests;
    // The pad confirms only numbers from 1 to 1000, which also makes the narrowing to int below
    // lossless. Closing it without a number keeps the former count.
    const std::optional<qint64> n = co_await pickNumber(this, title, initial, 1, 1000);
    if (!self || !n)
        co_return;
    m_state.guests = int(*n);
    rebuild();
}

QCoro::Task<void> BanquetFormView::pickTable()
{
    QPointer<BanquetFormView> self(this);
    const QString hall = generalL(this).hall;
    const std::optional<QString> chosenId
        = m_state.table ? std::optional(m_state.table->id) : std::nullopt;
    std::function<QString(const MenuTable &)> label = [](const MenuTable &t) {
        return t.name;
    };
    std::function<std::optional<QString>(const MenuTable &)> group
        = [hall](const MenuTable &t) -> std::optional<QString> {
        // Tables without a zone, or with an empty one, are gathered under the general hall
        // heading.
        return t.zone && !t.zone->isEmpty() ? *t.zone : hall;
    };
    std::function<bool(const MenuTable &)> selected = [chosenId](const MenuTable &t) {
        return chosenId && t.id == *chosenId;
    };
    const QString title = generalL(this).table;
    const std::optional<MenuTable> table
        = co_await pickOption<MenuTable>(this, label, m_tables, title, group, selected);
    if (!self || !table)
        co_return;
    m_state.table = table;
    rebuild();
}

QCoro::Task<void> BanquetFormView::pickPrepayment()
{
    QPointer<BanquetFormView> self(this);
    const QString title = QString(generalL(this).prepaymentInCurrency)
                              .replace(QLatin1String("{currency}"), m_currency);
    // The state holds hundredths, the pad whole units: 5000000 is offered as 50000, and 75000
    // typed is stored as 7500000. The pad runs with its default range, so 0 can be entered to drop
    // the prepayment, and an amount that prepaymentTooLarge() rejects can be entered too; it shows
    // the warning and blocks saving.
    const std::optional<qint64> initial = m_state.prepaid / 100;
    const std::optional<qint64> n = co_await pickNumber(this, title, initial);
    if (!self || !n)
        co_return;
    m_state.prepaid = *n * 100;
    rebuild();
}

// Opens a new banquet form in which only the guest count, the pre-order total and the default
// payment method are preset. The builder carries the state by value, so the view edits its own
// copy and changes leave it only through result().
QCoro::Task<std::optional<BanquetForm>> editBanquet(
    QWidget *context, QString currency, int guests, QList<MenuTable> tables, qint64 preorderTotal)
{
    BanquetFormState state;
    state.guests = guests;
    state.preorderTotal = preorderTotal;
    state.prepaidMethod = defaultPaymentMethodKey();
    QPointer<QWidget> scope(context);
    ModalBuilder builder = [currency, state, tables, scope](QWidget *) -> QWidget * {
        return new BanquetFormView(currency, state, tables, scope.data());
    };
    ModalOptions options = formSheetOptions(generalL(context).banquet, 0.95);
    std::optional<BanquetForm> form = co_await showCenteredModal<BanquetForm>(
        context, std::move(builder), 680, std::move(options));
    co_return form;
}

// ---- delivery form

DeliveryFormState DeliveryFormState::from(const std::optional<DeliveryInfo> &current)
{
    // Without current info the state keeps its initial values. An empty stored phone is skipped as
    // well, so it does not replace the phone text a new state begins with.
    DeliveryFormState s;
    if (current) {
        s.name = current->name;
        if (!current->phone.isEmpty())
            s.phone = current->phone;
        s.address = current->address;
        s.at = current->at;
    }
    return s;
}

bool DeliveryFormState::valid() const
{
    // An address needs three characters after trimming: " 12 " counts as two and fails, "A 5"
    // passes. Name and time are not required; a missing time stands for delivery as soon as
    // possible.
    return phoneValid(phone) && address.trimmed().size() >= 3;
}

DeliveryInfo DeliveryFormState::result() const
{
    DeliveryInfo info;
    info.name = name.trimmed();
    info.phone = phone.trimmed();
    info.address = address.trimmed();
    info.at = at;
    return info;
}

QVariant DeliveryFormState::snapshot() const
{
    return QVariantList{
        name.trimmed(), phone.trimmed(), address.trimmed(), at ? QVariant(*at) : QVariant()};
}

DeliveryFormView::DeliveryFormView(DeliveryFormState state, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(state))
{
    refreshLayoutsOnFirstShow(this);
    const L &t = generalL(this);
    QVBoxLayout *l = nullptr;
    QWidget *content = formColumn(nullptr, &l, QMargins());
    const auto addField = [l](const QString &caption, QWidget *field) {
        l->addWidget(formCaption(caption));
        l->addWidget(field);
        l->addSpacing(14);
    };
    m_phone = new FormTextField(phoneHint(),
                                {.phone = true, .objectName = QStringLiteral("deliveryPhone")});
    m_phone->setText(m_state.phone);
    addField(t.phoneRequired, m_phone);
    m_address = new FormTextField(t.addressHint,
                                  {.maxLines = 2, .objectName = QStringLiteral("deliveryAddress")});
    m_address->setText(m_state.address);
    addField(t.addressRequired, m_address);
    m_name = new FormTextField(t.howToAddress, {.objectName = QStringLiteral("deliveryName")});
    m_name->setText(m_state.name);
    addField(t.contactName, m_name);
    l->addWidget(formCaption(t.whenToDeliver));
    auto *when = new QWidget;
    m_whenFlow = new FlowLayout(8, when);
    l->addWidget(when);
    l->addStretch(1);

    m_save = primaryButton(t.enterPhoneAndAddress, {});
    auto *body = new OfficeDialogBody(content, m_save);
    QPointer<DeliveryFormView> self(this);
    auto *guard = formModalGuard(self, body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(guard);
    // Each field writes only its own part of the state, and only after the initial texts were set.
    // The guard and the save button read the state, not the fields, so a field left unconnected
    // would lose its input.
    connect(m_phone, &FormTextField::textChanged, this, [this] {
        m_state.phone = m_phone->text();
        rebuild();
    });
    connect(m_address, &FormTextField::textChanged, this, [this] {
        m_state.address = m_address->text();
        rebuild();
    });
    connect(m_name, &FormTextField::textChanged, this, [this] {
        m_state.name = m_name->text();
        rebuild();
    });
    rebuild();
}

// m_soon and m_byTime are replaced on every call, since clearFlow schedules the old chips for
// deletion; a pointer read before a rebuild must not be used after it. One of the two chips is
// selected, depending on whether a time is set.
void DeliveryFormView::rebuild()
{
    const L &t = generalL(this);
    QPointer<DeliveryFormView> self(this);
    clearFlow(m_whenFlow);
    m_soon = new Chip(t.asSoonAsPossible, std::nullopt, !m_state.at, [self] {
        if (!self)
            return;
        self->m_state.at.reset();
        self->rebuild();
    });
    m_soon->setObjectName(QStringLiteral("deliverySoon"));
    m_byTime = new Chip(m_state.at ? fmtDateTime(*m_state.at) : t.byTime,
                        std::nullopt,
                        m_state.at.has_value(),
                        [self] {
                            // The tap only opens the picker. This chip becomes selected once a
                            // time is really picked; closing the picker leaves the earlier choice
                            // as it was.
                            if (self)
                                launchFormFlow(
                                    [self]() -> QCoro::Task<void> {
                                        if (self)
                                            co_await self->pickTime();
                                    },
                                    lcTillForms());
                        });
    m_byTime->setObjectName(QStringLiteral("deliveryByTime"));
    m_whenFlow->addWidget(m_soon);
    m_whenFlow->addWidget(m_byTime);
    if (m_state.valid()) {
        m_save->setLabel(t.saveDelivery);
        setPrimaryAction(m_save, [self] {
            if (self && self->m_state.valid())
                closeModalWith(self.data(), self->m_state.result());
        });
    } else {
        m_save->setLabel(t.enterPhoneAndAddress);
        setPrimaryAction(m_save, {});
    }
    refreshLayouts(this);
}

QCoro::Task<void> DeliveryFormView::pickTime()
{
    QPointer<DeliveryFormView> self(this);
    // Starts from the time already set, or else one hour ahead: at 18:20 the picker proposes
    // 19:20.
    const QDateTime start = m_state.at.value_or(QDateTime::currentDateTime().addSecs(3600));
    const std::optional<QDateTime> picked = co_await pickDateTime(this, start);
    if (!self || !picked)
        co_return;
    m_state.at = picked;
    rebuild();
}

QCoro::Task<std::optional<DeliveryInfo>> editDelivery(QWidget *context,
                                                      std::optional<DeliveryInfo> current)
{
    // The current info is turned into form state once, before the modal opens. The view works on a
    // copy, so edits come back only through the returned value.
    const DeliveryFormState state = DeliveryFormState::from(current);
    QPointer<QWidget> scope(context);
    ModalBuilder builder = [state, scope](QWidget *) -> QWidget * {
        return new DeliveryFormView(state, scope.data());
    };
    ModalOptions options = formSheetOptions(generalL(context).delivery, 0.95);
    std::optional<DeliveryInfo> info = co_await showCenteredModal<DeliveryInfo>(
        context, std::move(builder), 640, std::move(options));
    co_return info;
}

} // namespace tovu
