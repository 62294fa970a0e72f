/*
 * Joins the till to the program around it: receipt printer, kitchen stations, customer display,
 * modal dialogs and page navigation. makeTillScreen builds the hook objects and view factories and
 * hands them to TillScreen; the hooks then turn the order into plain data for printing and
 * display, or await a dialog and return its answer. The dialogs and the personal-shift hook start
 * without a context, because the screen they belong to is made after them. openOrdersFromOffice
 * checks the shifts before it leads to the till or to the tables, whose actions can open the till
 * in turn. Coroutines that touch a widget after a wait hold it in a QPointer and test it again.
 */
#include "till_hooks.h"

#include "api_base.h"
#include "api_json.h"
#include "cash_shift_actions.h"
#include "customer_display.h"
#include "floor_table_picker.h"
#include "floor_tables_screen.h"
#include "i18n.h"
#include "i18n/floor_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/till_state_l10n.h"
#include "kit_modal.h"
#include "kitchen_stations.h"
#include "messages_envelope.h"
#include "navigator.h"
#include "offline_store.h"
#include "pending_screen_page.h"
#include "personal_shift_action.h"
#include "printer.h"
#include "printer_settings.h"
#include "printer_words.h"
#include "remote_images.h"
#include "sale_quantity.h"
#include "slip_view.h"
#include "text_editor.h"
#include "till_bottom_bar.h"
#include "till_dialogs.h"
#include "till_forms.h"
#include "till_order_panel.h"
#include "till_payment.h"
#include "till_product_board.h"
#include "till_product_options.h"
#include "till_screen.h"
#include "till_screen_settings.h"
#include "till_weight_pad.h"
#include "tovu_toast.h"

#include <QLoggingCategory>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace tovu {

namespace {

// Messages from here share one category, so a Qt logging rule can silence or raise them without
// touching the rest of the program.
Q_LOGGING_CATEGORY(lcTillHooks, "tovu.till.hooks")

QList<NamedSaving> namedSavings(const QList<AppliedSaving> &savings)
{
    // Keeps only the name and the saved amount, in the order given. No savings give an empty list.
    QList<NamedSaving> out;
    for (const AppliedSaving &s : savings)
        out.append({s.name, s.saved});
    return out;
}

} // namespace

// Takes a snapshot of the order for the receipt builder. Sums are stored as results of the order's
// own methods, so the receipt shows the till's figures and needs no second calculation; a later
// change to the order does not reach the snapshot.
ReceiptOrder receiptOrderOf(const TillOrder &order)
{
    ReceiptOrder r;
    r.clientUuid = order.clientUuid;
    r.name = order.name();
    r.createdAt = order.createdAt;
    for (const OrderLine &l : order.lines) {
        ReceiptLine line;
        line.product = l.product;
        line.variant = l.variant;
        line.modifiers = l.modifiers;
        // The receipt learns only that the line belongs to a mix, not which one: the id itself is
        // dropped here.
        line.mixHalf = l.mixId.has_value();
        line.qty = l.qty;
        line.weight = l.weight;
        line.guest = l.guest;
        line.note = l.note;
        line.discountPercent = l.discountPercent;
        line.promotionId = l.promotionId;
        line.promotionName = l.promotionName;
        line.promotionKind = l.promotionKind;
        // From here on the values are computed by the line, not copied from its fields. They must
        // be read from the same unchanged line, or the prices, savings and total would not agree.
        line.unitPrice = l.unitPrice();
        line.baseUnitPrice = l.baseUnitPrice();
        line.total = l.total();
        line.promoSavings = l.promoSavings();
        line.discount = l.discount();
        // The line is declared inside the loop, so after this move the next pass starts with a
        // fresh one and no optional value carries over.
        r.lines.append(std::move(line));
    }
    r.guests = order.guests;
    r.table = order.table;
    r.prepaid = order.prepaid;
    r.discountAmount = order.discountAmount;
    r.discountPercent = order.discountPercent;
    r.total = order.total();
    r.fullSubtotal = order.fullSubtotal();
    r.promoSavings = order.promoSavings();
    r.discount = order.discount();
    // The discounts and promotions are listed by name beside their sums above; both the lists and
    // the sums come from the same order.
    r.appliedDiscounts = namedSavings(order.appliedDiscounts());
    r.appliedPromotions = namedSavings(order.appliedPromotions());
    return r;
}

// Prepares the order for the guest's screen. Titles, modifier labels and units are resolved to the
// given language here, so the display receives finished text along with the order's computed sums.
DisplayOrder displayOrderOf(const TillOrder &order, const QString &language)
{
    const L &texts = generalL(language);
    DisplayOrder d;
    for (const OrderLine &l : order.lines) {
        DisplayOrderLine line;
        line.title = l.title(language);
        line.qty = l.qty;
        line.weight = l.weight;
        const QString unit = saleUnit(l.product.unit);
        // Only a weighed line gets a weight text and a unit label. A line sold by count leaves
        // both at their defaults, and its weight must not be dereferenced because the optional is
        // empty.
        if (l.weight) {
            line.weightText = formatWeight(unit, *l.weight);
            line.unitLabel = unitLabel(unit, texts);
        }
        line.unitPrice = l.unitPrice();
        // This is the line's total(), while netTotal() is carried separately below. The two come
        // from different methods of the line and must not be swapped.
        line.amountAtUnitPrice = l.total();
        // Labels are appended in the order the modifiers have on the line.
        for (const ModifierOption &m : l.modifiers)
            line.modifierLabels.append(m.label(language));
        line.promotionId = l.promotionId;
        line.promotionKind = l.promotionKind;
        line.promotionName = l.promotionName;
        line.discountPercent = l.discountPercent;
        line.promoSavings = l.promoSavings();
        line.netTotal = l.netTotal();
        d.lines.append(std::move(line));
    }
    d.prepaid = order.prepaid;
    d.subtotal = order.subtotal();
    d.discount = order.discount();
    d.promoSavings = order.promoSavings();
    d.fullSubtotal = order.fullSubtotal();
    d.total = order.total();
    return d;
}

// Maps the payment dialog's progress to the display's terms: charge becomes due, and the method
// travels both as its key and as a label.
DisplayPaymentProgress displayProgressOf(const PaymentProgress &progress, const QString &language)
{
    DisplayPaymentProgress p;
    p.due = progress.charge;
    p.entered = progress.entered;
    p.methodKey = progress.method;
    // The key stays language-free for comparisons, while the label is looked up in the language
    // passed in, which is the guest's when showOrder calls this.
    p.methodLabel = paymentMethodLabel(paymentWords(language), progress.method);
    p.paid = progress.paid;
    p.remaining = progress.remaining;
    return p;
}

// ---- receipts

QCoro::Task<ReceiptPrinterInfo> PrinterTillReceipts::loadPrinter()
{
    // The settings are loaded on each call and not kept in the object, so a printer set up while
    // the till is open is seen the next time this is asked.
    const PrinterSettings settings = co_await PrinterSettings::load();
    ReceiptPrinterInfo info;
    info.configured = settings.configured();
    // The width leaves its settings type here and goes on as a plain int, the form buildCheck and
    // the slip preview take.
    info.width = int(settings.width);
    co_return info;
}

QStringList PrinterTillReceipts::buildCheck(const QString &cashierName,
                                            const TillOrder &order,
                                            bool preCheck,
                                            int width,
                                            const ReceiptAmounts &amounts)
{
    // These amounts belong to the payment and are not in the order, so they go beside the
    // converted order instead of into it.
    ReceiptPrinter::CheckExtras extras;
    extras.bonusUsed = amounts.bonusUsed;
    extras.change = amounts.change;
    extras.payments = receiptPayments(amounts.payments);
    extras.rounding = amounts.rounding;
    extras.serviceCharge = amounts.serviceCharge;
    extras.tip = amounts.tip;
    return ReceiptPrinter::buildCheck(cashierName, receiptOrderOf(order), preCheck, width, extras);
}

QCoro::Task<std::optional<QString>> PrinterTillReceipts::print(QStringList lines)
{
    // Loading stands outside the try block: only a PrinterException from printing becomes a
    // returned message. A failure to load, or another kind of exception, goes up to the caller,
    // and the receipt preview catches those itself.
    const PrinterSettings settings = co_await PrinterSettings::load();
    try {
        co_await ReceiptPrinter::printLines(settings, std::move(lines));
    } catch (const PrinterException &e) {
        // fromUtf8 copies the bytes, so the text outlives the exception that owns them. Returning
        // a message means failure; the empty optional below means printed.
        const QString message = QString::fromUtf8(e.what());
        co_return message;
    }
    co_return std::nullopt;
}

// ---- kitchen

QCoro::Task<QList<KitchenTicketFailure>> StationTillKitchen::fire(
    TillOrder order,
    QList<OrderLine> lines,
    QList<KitchenStationConfig> stations,
    QString cashierName,
    int paperWidth)
{
    QList<KitchenLine> tickets;
    for (const OrderLine &l : lines) {
        KitchenLine line = KitchenLine::fromOrderLine(
            l.product, l.variant, l.modifiers, l.qty, l.weight, l.note);
        // The same line of the same order is cooked once, whatever sends it again.
        line.fireKey = KitchenPrintLedger::orderLineKey(order.clientUuid, l.id);
        tickets.append(std::move(line));
    }
    // The header holds what applies to the whole order. Delivery is passed only as yes or no,
    // without the address or the time.
    const KitchenTicketHeader header = KitchenTicketHeader::forOrder(
        order.table, order.delivery.has_value(), order.priority, cashierName, order.name());
    // The tickets and stations are moved into the call and must not be read afterwards; everything
    // needed later comes back in the failures.
    const QList<KitchenPrintFailure> failures = co_await KitchenTickets::fire(
        header, std::move(tickets), std::move(stations), paperWidth);
    // Translates the kitchen's failures to the till's own type, keeping the duplicate flag and the
    // error for the caller. An empty list means that no failure was reported.
    QList<KitchenTicketFailure> out;
    for (const KitchenPrintFailure &f : failures) {
        qCWarning(lcTillHooks) << "kitchen ticket not printed at" << f.station;
        out.append({f.station, f.duplicate, f.error});
    }
    co_return out;
}

// ---- customer display

void CustomerDisplayTillDisplay::showOrder(const TillOrder &order,
                                           const QString &currency,
                                           const std::optional<PaymentProgress> &progress,
                                           const QString &language)
{
    CustomerDisplay &display = CustomerDisplay::instance();
    // The display's own language wins over the till's. With "en" set on the display and "de"
    // passed by the till, the titles, payment label and gift and promo words come out in "en";
    // with nothing set they come out in "de".
    const QString guestLanguage = display.settings().language.value_or(language);
    // Stays empty while no payment is under way, which tells the display to show the order without
    // payment progress.
    std::optional<DisplayPaymentProgress> payment;
    if (progress)
        payment = displayProgressOf(*progress, guestLanguage);
    const L &texts = generalL(guestLanguage);
    DisplayWords words;
    words.gift = texts.gift;
    words.promo = texts.promo;
    // The order and words are already in the guest's language, while the language argument is
    // still the one the till passed. The total-rounding setting is read at this moment, so each
    // call reflects its current state.
    display.showOrder(
        displayOrderOf(order, guestLanguage), currency, payment, language, roundTotalsOn(), words);
}

void CustomerDisplayTillDisplay::showThanks(qint64 change,
                                            const QString &currency,
                                            const QString &language)
{
    CustomerDisplay::instance().showThanks(change, currency, language);
}

void CustomerDisplayTillDisplay::showIdle()
{
    CustomerDisplay::instance().showIdle();
}

// ---- dialogs

WidgetTillDialogs::WidgetTillDialogs(QWidget *context)
    : m_context(context)
{}

QCoro::Task<bool> WidgetTillDialogs::confirm(QString title, QString message, QString confirmLabel)
{
    // Without a context there is nowhere to ask, and an unasked question counts as a no. The other
    // dialog methods follow the same rule with an empty answer, so callers must accept one even
    // when nothing was shown.
    if (!m_context)
        co_return false;
    // confirmAction takes the button label first and the title last, the reverse of this method.
    // All three are strings, so the compiler would not notice a swap.
    const bool yes = co_await confirmAction(m_context, confirmLabel, message, title);
    co_return yes;
}

QCoro::Task<std::optional<ProductChoice>> WidgetTillDialogs::productOptions(
    MenuProduct product,
    std::optional<ProductVariant> initialVariant,
    QList<ModifierOption> initialModifiers)
{
    if (!m_context)
        co_return std::nullopt;
    // The arguments are this coroutine's own copies, so they can be moved on to the picker without
    // touching what the caller holds.
    std::optional<ProductChoice> choice = co_await pickProductOptions(
        m_context, std::move(product), std::move(initialVariant), std::move(initialModifiers));
    co_return choice;
}

QCoro::Task<std::optional<double>> WidgetTillDialogs::weight(QString title,
                                                             QString unit,
                                                             qint64 unitPrice,
                                                             std::optional<double> initial)
{
    if (!m_context)
        co_return std::nullopt;
    // The initial weight comes before the title here, unlike in this method's own parameter list.
    const std::optional<double> w
        = co_await pickWeight(m_context, initial, std::move(title), std::move(unit), unitPrice);
    co_return w;
}

QCoro::Task<std::optional<QString>> WidgetTillDialogs::option(QString title,
                                                              QList<TillOption> options)
{
    if (!m_context)
        co_return std::nullopt;
    std::optional<QString> key
        = co_await pickTillOption(m_context, std::move(title), std::move(options));
    co_return key;
}

QCoro::Task<std::optional<qint64>> WidgetTillDialogs::number(QString title,
                                                             std::optional<qint64> initial,
                                                             qint64 min,
                                                             qint64 max)
{
    if (!m_context)
        co_return std::nullopt;
    const std::optional<qint64> n
        = co_await pickNumber(m_context, std::move(title), initial, min, max);
    co_return n;
}

QCoro::Task<std::optional<QString>> WidgetTillDialogs::text(QString title,
                                                            QString initial,
                                                            QString hint)
{
    if (!m_context)
        co_return std::nullopt;
    // editText wants the hint before the initial text, the other way round from this method. Both
    // are strings, so a swap would compile and show the hint as entered text.
    std::optional<QString> t
        = co_await editText(m_context, std::move(title), std::move(hint), std::move(initial));
    co_return t;
}

QCoro::Task<std::optional<DiscountChoice>> WidgetTillDialogs::discount(DiscountPickerSetup setup)
{
    if (!m_context)
        co_return std::nullopt;
    std::optional<DiscountChoice> choice = co_await pickDiscount(m_context, std::move(setup));
    co_return choice;
}

QCoro::Task<std::optional<qint64>> WidgetTillDialogs::bonus(QString currency, qint64 cap)
{
    if (!m_context)
        co_return std::nullopt;
    const std::optional<qint64> used
        = co_await pickBonusRedemption(m_context, std::move(currency), cap);
    co_return used;
}

QCoro::Task<std::optional<PaymentResult>> WidgetTillDialogs::payment(
    QString currency,
    qint64 due,
    std::optional<SalesAggregator> aggregator,
    std::function<void(const PaymentProgress &)> onProgress)
{
    if (!m_context)
        co_return std::nullopt;
    // The options are made in the call (a local moved into it has g++, under the sanitizers'
    // checks, take the move of an empty aggregator for a read of uninitialised memory), and the
    // call is not inside the co_await: g++ 12 destroys a temporary of an awaited expression twice.
    QCoro::Task<std::optional<PaymentResult>> paying = takePayment(
        m_context,
        std::move(currency),
        due,
        PaymentOptions{.aggregator = std::move(aggregator), .onProgress = std::move(onProgress)});
    // A QCoro task can be moved but not copied, so the named task has to be moved into the await.
    std::optional<PaymentResult> result = co_await std::move(paying);
    co_return result;
}

QCoro::Task<std::optional<boost::json::array>> WidgetTillDialogs::prepayment(QString currency,
                                                                             qint64 total)
{
    if (!m_context)
        co_return std::nullopt;
    // The answer is a JSON array of payment entries, not a PaymentResult as from payment(), so
    // callers cannot treat the two alike.
    std::optional<boost::json::array> entries
        = co_await takePrepayment(m_context, std::move(currency), total);
    co_return entries;
}

QCoro::Task<std::optional<BanquetForm>> WidgetTillDialogs::banquet(QString currency,
                                                                   int guests,
                                                                   QList<MenuTable> tables,
                                                                   qint64 total)
{
    if (!m_context)
        co_return std::nullopt;
    // The total goes in as the form's preorder total. The form's rule counts a prepayment equal to
    // it as too large: with a total of 500, a prepayment of 500 trips the rule and 499 does not.
    std::optional<BanquetForm> form
        = co_await editBanquet(m_context, std::move(currency), guests, std::move(tables), total);
    co_return form;
}

QCoro::Task<std::optional<DeliveryInfo>> WidgetTillDialogs::delivery(
    std::optional<DeliveryInfo> current)
{
    if (!m_context)
        co_return std::nullopt;
    std::optional<DeliveryInfo> info = co_await editDelivery(m_context, std::move(current));
    co_return info;
}

QCoro::Task<std::optional<LoyaltyCustomer>> WidgetTillDialogs::customer(TovuApi api,
                                                                        QString organizationId)
{
    if (!m_context)
        co_return std::nullopt;
    std::optional<LoyaltyCustomer> guest
        = co_await pickCustomer(m_context, std::move(api), std::move(organizationId));
    co_return guest;
}

// The table picker over the till: the halls' plans, and a choice that takes the table off the
// order.
QCoro::Task<std::optional<TablePick>> WidgetTillDialogs::table(QString cashierId,
                                                               std::optional<MenuTable> current)
{
    // One test covers both cases, no context and a context outside any navigator. Either way the
    // answer is empty.
    Navigator *navigator = m_context ? Navigator::of(m_context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    // Made only once a navigator is known to exist, so no parentless screen is left behind with
    // nobody to show it.
    auto *picker = new TablePickerScreen(std::move(cashierId), std::move(current));
    std::optional<TablePick> pick = co_await navigator->push<TablePick>(picker);
    co_return pick;
}

QCoro::Task<std::optional<RosterUser>> WidgetTillDialogs::relock(QString locationId)
{
    Navigator *navigator = m_context ? Navigator::of(m_context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    // The lock screen comes from a route the program registers and may be unset. It is checked
    // before the call because calling an empty std::function throws.
    const auto &makeLockScreen = officeRoutes().lockScreen;
    if (!makeLockScreen)
        co_return std::nullopt;
    QWidget *lockScreen = makeLockScreen(std::move(locationId));
    // The template argument names the type the pushed screen answers with; an empty result means
    // no user was chosen.
    std::optional<RosterUser> user = co_await navigator->push<RosterUser>(lockScreen);
    co_return user;
}

QCoro::Task<> WidgetTillDialogs::receiptPreview(
    QString title,
    QStringList lines,
    ReceiptPrinterInfo printer,
    std::function<QCoro::Task<std::optional<QString>>()> print)
{
    if (!m_context)
        co_return;
    // Copied out now because the builder below runs later and must not depend on the context still
    // being there.
    const QString printLabel = generalL(m_context).print;
    ModalOptions options;
    options.title = std::move(title);
    options.backgroundColor = Qt::white;
    options.foregroundColor = rgba(palette::DarkText);
    // Everything is captured by value: the builder is moved into the modal call, and the button
    // keeps its own copy of the print function for as long as the dialog stands.
    ModalBuilder builder = [lines, printer, print, printLabel](QWidget *dialog) -> QWidget * {
        auto *content = new QWidget(dialog);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 8, 16, 16);
        auto *scroll = new QScrollArea(content);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(new SlipView(lines, printer.width, SlipStyle::monospace(), false));
        column->addWidget(scroll, 1);
        // Without a configured printer or a print function the slip is shown for reading only,
        // with no button at all. The table preview further down differs: it keeps its button.
        if (printer.configured && print) {
            QPointer<QWidget> self(content);
            auto *button = primaryButton(printLabel, {});
            setPrimaryAction(button, [self, print] {
                // The inner lambda captures nothing and takes its values as parameters. A
                // coroutine copies parameters into its frame, but captures live in the lambda
                // object, which is gone once this statement ends while the print may still be
                // waiting.
                [](QPointer<QWidget> self,
                   std::function<QCoro::Task<std::optional<QString>>()> print) -> QCoro::Task<> {
                    try {
                        // An empty answer means printed and closes the preview. A message is shown
                        // as a toast and the preview stays open, so the cashier can press again.
                        const std::optional<QString> failure = co_await print();
                        // The preview can be closed while the printer works; then there is nothing
                        // left to close or to show a message on.
                        if (!self)
                            co_return;
                        if (failure)
                            showTovuToast(self, *failure, ToastOptions{.kind = ToastKind::error});
                        else
                            closeModal(self);
                    } catch (const std::exception &e) {
                        // Nobody awaits this task, so an exception has to end here and become a
                        // toast. Otherwise the failure would pass without a word to the cashier.
                        if (self)
                            showTovuToast(self,
                                          QString::fromUtf8(e.what()),
                                          ToastOptions{.kind = ToastKind::error});
                    } catch (...) {
                    }
                }(self, print);
            });
            column->addWidget(button);
        }
        return content;
    };
    co_await showCenteredModalAny(m_context, std::move(builder), 460, std::move(options));
}

namespace {

// A page of a screen this program does not have yet: named, with its way back.
void pushPendingPage(QWidget *from, const QString &title, const QString &screen)
{
    // The page is created only when a navigator is there to take it; without one the press does
    // nothing.
    if (Navigator *navigator = Navigator::of(from))
        navigator->pushPage(new PendingScreenPage(title, screen));
}

QCoro::Task<> announceMessagesUser(QString userId)
{
    // Callers start this and do not wait for it, so no exception may leave it. A failure is logged
    // and the till goes on opening.
    try {
        co_await OfflineStore::instance().setMessagesUser(std::move(userId));
    } catch (const std::exception &e) {
        qCWarning(lcTillHooks) << "messages user not set:" << e.what();
    } catch (...) {
        qCWarning(lcTillHooks) << "messages user not set";
    }
}

QWidget *programBottomBar(TillScreenState &state, QWidget *parent)
{
    QWidget *bar = makeTillBottomBar(state, parent);
    auto *view = qobject_cast<TillBottomBarView *>(bar);
    // A bar of another type has none of the signals connected below, so it is returned as it is.
    if (!view)
        return bar;
    // The screen and navigator are looked up at each press, not when the bar is built, so the bar
    // can be made before it sits in a screen. With the view as context object, the connection ends
    // when the view does.
    QObject::connect(view, &TillBottomBarView::backRequested, view, [view] {
        TillScreen *screen = TillScreen::of(view);
        Navigator *navigator = Navigator::of(view);
        if (screen && navigator)
            runTillTask(
                [](QPointer<Navigator> navigator, QPointer<TillScreen> screen) -> QCoro::Task<> {
                    // Closing goes through the navigator for this screen, the same one
                    // openTillScreen registers mayLeaveTill for with setMayPop.
                    if (navigator && screen)
                        co_await navigator->maybeCloseRoute(screen);
                }(navigator, screen));
    });
    QObject::connect(view, &TillBottomBarView::checkRequested, view, [view] {
        if (TillScreen *screen = TillScreen::of(view))
            runTillTask(screen->openCheck());
    });
    QObject::connect(view, &TillBottomBarView::ordersRequested, view, [view] {
        QPointer<TillScreen> screen = TillScreen::of(view);
        // The orders screen comes from a registered route. Until one is set, the press opens a
        // named placeholder page instead of failing.
        if (!screen || !officeRoutes().shiftOrders) {
            pushPendingPage(view, generalL(view).orders, QStringLiteral("OrdersScreen"));
            return;
        }
        runTillTask([](QPointer<TillScreen> screen) -> QCoro::Task<> {
            // The api and user are copied into the coroutine before the wait, because the till
            // screen may be gone when the orders screen returns. The route's function is copied
            // too, so it stays alive through the call.
            const TovuApi api = screen->state().api();
            const RosterUser user = screen->state().user();
            const auto open = officeRoutes().shiftOrders;
            // Going back without choosing gives an empty answer, and the till's present order is
            // then left alone.
            const std::optional<boost::json::object> banquet = co_await open(screen, api, user);
            // A banquet chosen there becomes the till's new order.
            if (banquet && screen)
                screen->state().openBanquet(*banquet);
        }(screen));
    });
    QObject::connect(view, &TillBottomBarView::tablesRequested, view, [view] {
        TillScreen *till = TillScreen::of(view);
        Navigator *navigator = Navigator::of(view);
        // The last argument is waiterMode: false when the tables are opened from the till, true
        // when openOrdersFromOffice opens them.
        if (till && navigator)
            navigator->pushPage(makeTablesScreen(till->state().api(), till->state().user(), false));
    });
    QObject::connect(view, &TillBottomBarView::toolsRequested, view, [view] {
        QPointer<TillScreen> screen = TillScreen::of(view);
        if (!screen || !officeRoutes().tillTools) {
            pushPendingPage(view, generalL(view).tools, QStringLiteral("HubScreen"));
            return;
        }
        runTillTask([](QPointer<TillScreen> screen) -> QCoro::Task<> {
            const TovuApi api = screen->state().api();
            const RosterUser user = screen->state().user();
            const auto open = officeRoutes().tillTools;
            // The optional is compared directly with the key: an empty one equals no string, so
            // plain back needs no test of its own.
            const std::optional<QString> answer = co_await open(screen, api, user);
            // Back leaves the till as it was; "switch-cashier" locks it for the next one.
            if (screen && answer == tillToolsSwitchCashier())
                co_await screen->state().lock();
        }(screen));
    });
    return bar;
}

// Leaving the till asks first while the order on it, or a held order kept only here, would be
// lost.
QCoro::Task<bool> mayLeaveTill(QPointer<TillScreen> screen)
{
    // A screen that no longer exists has nothing left to lose, so leaving is allowed at once.
    if (!screen)
        co_return true;
    if (!screen->state().leaveQuestion())
        co_return true;
    const TillStateL &t = tillStateL(screen);
    // The texts are copied before the wait, so the question does not depend on the screen or its
    // word table while it is open.
    const QString question = t.leaveTillQuestion;
    const QString leave = t.leaveTill;
    ConfirmOptions options;
    options.danger = true;
    const bool yes = co_await confirmAction(screen, leave, question, QString(), options);
    co_return yes;
}

// A picture address of the menu feed: a path on the server, or a whole address.
QString mediaAddress(const QString &address)
{
    const QUrl url(address);
    // Resolving follows URL rules, not plain joining. With a base of host/api, "/media/a.png"
    // becomes host/media/a.png, because the leading slash replaces the base's path; "a.png"
    // becomes host/a.png, because the base's last segment is replaced unless it ends in a slash.
    return url.isRelative() ? QUrl(apiBase()).resolved(url).toString() : address;
}

} // namespace

TillScreen *makeTillScreen(TovuApi api, RosterUser user, TillScreenArgs args)
{
    // Made with no context for now: the screen takes the hooks in its constructor, so it cannot
    // exist before them. The shared pointer is kept here to fill in the context later.
    auto dialogs = std::make_shared<WidgetTillDialogs>(nullptr);
    auto personal = std::make_shared<PersonalShiftHook>(ShiftActionContext{});
    TillHooks hooks;
    hooks.dialogs = dialogs;
    hooks.receipts = std::make_shared<PrinterTillReceipts>();
    hooks.kitchen = std::make_shared<StationTillKitchen>();
    hooks.display = std::make_shared<CustomerDisplayTillDisplay>();
    hooks.personalShift = personal;
    TillViewFactories views;
    views.orderPanel = &makeTillOrderPanel;
    views.bottomBar = &programBottomBar;
    views.messagesButton = [](TillScreenState &state, QWidget *parent) -> QWidget * {
        auto *envelope
            = new MessagesEnvelopeButton(state.api(), state.user(), false, false, parent);
        // The window's width is read once, when the button is made; a later resize does not change
        // this choice here.
        envelope->setHideWhenNone(envelopeHidesWhenNone(parent->window()->width()));
        return envelope;
    };
    views.screenSettings = [](QWidget *context) {
        return showScreenSettings(context);
    };
    // Copied before the next statement moves the user into the screen; reading user.id afterwards
    // would read a moved-from value.
    const QString userId = user.id;
    auto *screen = new TillScreen(std::move(api), std::move(user), std::move(args), hooks, views);
    // The hooks hold this same shared object, so setting the context here brings the dialogs
    // inside the screen to life. Until this line each of them gives its empty answer.
    dialogs->setContext(screen);
    // Needs the finished screen as well as the dialogs, so it follows both.
    personal->setContext(ShiftActionContext::forScreen(screen, dialogs));
    // Product and group pictures come as they load; the board paints those it has.
    setTileImageSource([](const QString &address) {
        return RemoteImages::instance().image(mediaAddress(address));
    });
    // RemoteImages is shared by the program and can outlive this till. With the screen as context
    // object, the connection is dropped when the screen is destroyed and its captured pointer is
    // not used after that.
    QObject::connect(&RemoteImages::instance(), &RemoteImages::finished, screen, [screen] {
        // The signal does not single out a tile here, so both views are repainted whole. update()
        // only schedules the paint, so several pictures arriving together can share one.
        if (TillProductBoard *board = screen->board()) {
            board->grid()->viewport()->update();
            board->groups()->viewport()->update();
        }
    });
    // The first user is announced by hand, and the connection below takes over for later changes,
    // such as after another cashier unlocks the till.
    announceMessagesUser(userId);
    QObject::connect(&screen->state(),
                     &TillScreenState::activeUserChanged,
                     screen,
                     [](const QString &id) { announceMessagesUser(id); });
    return screen;
}

QCoro::Task<> openTillScreen(QWidget *context, TovuApi api, RosterUser user, TillScreenArgs args)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return;
    // Held in a QPointer because the route may destroy the screen while this coroutine still waits
    // on it.
    QPointer<TillScreen> screen = makeTillScreen(std::move(api), std::move(user), std::move(args));
    // The route exists once the push has begun: its back action is guarded from then on.
    QCoro::Task<std::any> shown = navigator->pushRoute(screen);
    // Awaiting the push at once would put this line after the till had already closed, and leaving
    // would never be questioned. The lambda keeps the QPointer, so mayLeaveTill can tell a
    // destroyed screen from a live one.
    navigator->setMayPop(screen, [screen] { return mayLeaveTill(screen); });
    // Ends when the route does, so a caller that awaits openTillScreen waits for the whole stay at
    // the till. The route's answer is dropped.
    co_await std::move(shown);
}

namespace {

// Prints from a slip's preview: closes it when printed, else shows the printer's message and keeps
// it open for another try.
QCoro::Task<> printFromPreview(QPointer<QWidget> content, std::function<QCoro::Task<>()> print)
{
    // Empty after the try block means printed; any caught exception fills it. The decision comes
    // after the handlers, so success and failure share the one check on the preview.
    std::optional<QString> failure;
    try {
        co_await print();
    } catch (const PrinterException &e) {
        // Handlers are tried in order, so the printer's own type stands first to give its message
        // field instead of the general what().
        failure = e.message;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        // The optional must be filled even without a text: left empty, it would count as printed
        // and close the preview.
        failure = QString();
    }
    if (!content)
        co_return;
    if (failure)
        showTovuToast(content, *failure, ToastOptions{.kind = ToastKind::error});
    else
        closeModal(content);
}

QCoro::Task<> showTablePreview(QPointer<QWidget> context, TablePreview preview)
{
    if (!context)
        co_return;
    const FloorL &t = floorL(context);
    // The label alone changes when no printer is set up; the button is there either way. It is
    // copied so that the builder does not reach back to the context.
    const QString label = preview.printerConfigured ? t.print : t.printerNotSetUp;
    ModalOptions options;
    options.title = preview.title;
    options.backgroundColor = Qt::white;
    options.foregroundColor = rgba(palette::DarkText);
    ModalBuilder builder = [preview, label](QWidget *dialog) -> QWidget * {
        auto *content = new QWidget(dialog);
        content->setObjectName(QStringLiteral("tablePreview"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 8, 16, 16);
        auto *scroll = new QScrollArea(content);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // With no horizontal bar, anything wider than the view could not be reached, which is why
        // the slip below is fitted to its width.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Paper reads left to right in every language, and its whole width shows at once.
        scroll->setLayoutDirection(Qt::LeftToRight);
        auto *slip = new SlipView(preview.lines,
                                  preview.width,
                                  SlipStyle::monospace().fittedTo(preview.width, 400),
                                  false);
        slip->setAutoFillBackground(false);
        scroll->setWidget(slip);
        scroll->viewport()->setAutoFillBackground(false);
        column->addWidget(scroll, 1);
        // Pressed also without a printer: the print engine says what is missing.
        auto *button = primaryButton(label, {});
        button->setObjectName(QStringLiteral("tablePreviewPrint"));
        const QPointer<QWidget> self(content);
        const std::function<QCoro::Task<>()> print = preview.print;
        // The task is started and let go: QCoro runs it without being awaited, and
        // printFromPreview catches what the print throws. An empty print function makes the press
        // do nothing.
        setPrimaryAction(button, [self, print] {
            if (print)
                printFromPreview(self, print);
        });
        column->addWidget(button);
        return content;
    };
    co_await showCenteredModalAny(context, std::move(builder), 460, std::move(options));
}

// The dialogs of a table action over the tables screen.
TableActionContext tablesDialogs(QWidget *screen, TovuApi api, RosterUser user)
{
    // The callbacks may be called after the tables screen is gone. Through the guard they then
    // pass a null context instead of a dangling pointer.
    const QPointer<QWidget> guard(screen);
    TableActionContext c;
    // This and the callbacks below are plain lambdas that return the task of another coroutine.
    // Their arguments are handed over at the call, so no capture has to survive the wait.
    c.option = [guard](QString title, QList<TillOption> options) {
        return pickTillOption(guard.data(), std::move(title), std::move(options));
    };
    c.number = [guard](QString title, std::optional<qint64> initial, qint64 min, qint64 max) {
        return pickNumber(guard.data(), std::move(title), initial, min, max);
    };
    // Only the cancel label and the danger mark go into the options; the remaining texts are
    // passed in confirmAction's order, with the button label first.
    c.confirm = [guard](TableQuestion q) {
        ConfirmOptions options;
        options.cancelLabel = q.cancelLabel;
        options.danger = q.danger;
        return confirmAction(guard.data(), q.confirmLabel, q.message, q.title, options);
    };
    c.payment = [guard](QString currency, qint64 due, bool extras) {
        return takePayment(
            guard.data(), std::move(currency), due, PaymentOptions{.extras = extras});
    };
    c.busy = [guard](std::function<QCoro::Task<boost::json::object>()> call) {
        return runWithBusy(guard.data(), std::move(call));
    };
    c.preview = [guard](TablePreview preview) {
        return showTablePreview(guard, std::move(preview));
    };
    // Uses copies of the api and user taken when the context was built, so the till opens for the
    // user the tables screen was made for. With the screen gone, openTillScreen returns without
    // pushing.
    c.openTill = [guard, api, user](TillScreenArgs args) {
        return openTillScreen(guard.data(), api, user, std::move(args));
    };
    return c;
}

} // namespace

TablesScreen *makeTablesScreen(TovuApi api, RosterUser user, bool waiterMode)
{
    // Both copies must come before the moves in the constructor call; the lambda would otherwise
    // capture emptied values. The screen is given to the lambda as an argument because it does not
    // exist yet while its own constructor arguments are made.
    const TovuApi client = api;
    const RosterUser who = user;
    return new TablesScreen(
        std::move(api), std::move(user), waiterMode, [client, who](QWidget *screen) {
            return tablesDialogs(screen, client, who);
        });
}

QCoro::Task<> openOrdersFromOffice(OfficeOrdersRequest request)
{
    // Each step below may wait on a dialog or the server, and the office page can close meanwhile,
    // so it is watched and tested after each wait.
    QPointer<QWidget> home(request.home);
    try {
        if (!home || request.destination == OfficeOrdersDestination::none)
            co_return;
        const ShiftActionContext context = ShiftActionContext::forScreen(home);
        // No shift id means no cash shift is open. The till and the tables both need one, so this
        // comes before the choice of destination.
        if (!OfflineStore::instance().shiftId()) {
            // The user's own permission: the owner's role alone does not open a shift here.
            if (!request.user.has(u"shift.manage")) {
                showTovuToast(home,
                              generalL(home).shiftNotOpenAskManager,
                              ToastOptions{.kind = ToastKind::error});
                co_return;
            }
            const RosterUser user = request.user;
            // Deliberately empty: the way on continues after the await below, so there is nothing
            // for the callback to do.
            const std::function<void()> afterOpen = [] {
            };
            co_await openShiftAction(context, afterOpen, user);
            // The shift id is read anew because the dialog can end without opening a shift. The
            // page must also still be visible, or the till would open over a place the user has
            // since moved to.
            if (!home || !home->isVisible() || !OfflineStore::instance().shiftId())
                co_return;
        }
        // A personal shift known to be closed is offered first; the way on stays open once the
        // user has clocked in. One that cannot be read does not keep the till closed.
        if (request.personalOpen == false) {
            const TovuApi api = request.api;
            const RosterUser user = request.user;
            // The action returns no result, so whether the user really clocked in has to be asked
            // afterwards.
            co_await personalShiftAction(context, api, request.reloadPersonal, user);
            if (!home || !home->isVisible())
                co_return;
            std::optional<QDateTime> since;
            try {
                since = co_await fetchPersonalOpenSince(api, user);
            } catch (const std::exception &e) {
                // Unlike an unknown state before the action, a failed read here ends the way on:
                // the shift was known to be closed, and nothing now shows that it was opened.
                qCInfo(lcTillHooks) << "personal shift not read after the action:" << e.what();
                co_return;
            }
            // An empty time means the user left the action without clocking in, so neither the
            // till nor the tables open.
            if (!home || !home->isVisible() || !since)
                co_return;
        }
        if (request.destination == OfficeOrdersDestination::till) {
            const TovuApi api = request.api;
            const RosterUser user = request.user;
            // Waits until the till closes, so a failure in opening it still reaches the handlers
            // below.
            co_await openTillScreen(home, api, user);
        } else if (Navigator *navigator = Navigator::of(home)) {
            // Only pushes the page and returns, with no answer to wait for. Here waiterMode is on.
            navigator->pushPage(makeTablesScreen(request.api, request.user, true));
        }
    } catch (const std::exception &e) {
        // Failures from the steps above end in the log and are not passed on; the user stays on
        // the page shown at that moment.
        qCWarning(lcTillHooks) << "orders failed:" << e.what();
    } catch (...) {
        qCWarning(lcTillHooks) << "orders failed";
    }
}

} // namespace tovu
