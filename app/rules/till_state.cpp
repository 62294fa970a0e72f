/*
 * Runs the order-taking screen of a till: it keeps the active order and the parked ones, rings up
 * tapped or scanned products, edits lines, and hands finished orders to the offline store's queue.
 * Edits to the order pass through change(), which re-runs the automatic promotions, raises the
 * revision, emits changed() and republishes the display. Work that waits for a dialog or the
 * server is a coroutine that checks afterwards that the screen still lives and is shown. Outgoing
 * orders pass permission checks and then the gates of passPaymentGates() before enqueueOrder(),
 * and tickets and receipts follow from copies.
 */
#include "till_state.h"

#include "background_task.h"
#include "barcode.h"
#include "format.h"
#include "i18n.h"
#include "i18n/barcode_l10n.h"
#include "i18n/general_l10n.h"
#include "i18n/kitchen_stations_l10n.h"
#include "i18n/offline_ops_l10n.h"
#include "i18n/till_money_l10n.h"
#include "i18n/till_state_l10n.h"
#include "money_rules.h"
#include "printer_words.h"
#include "promotions.h"
#include "sale_quantity.h"
#include "tap_sound.h"

#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcTill, "tovu.till")

namespace tovu {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// The promotion kind whose removal is remembered: removeWithUndo() compares a line's promotionKind
// with it to record a declined gift.
const QString GiftKind = QStringLiteral("gift");

// How long a receipt waits for the server's number of the order just paid.
constexpr std::chrono::milliseconds ServerNumberWait{1500};

// ---- Tolerant readers of server rows: a value of another kind counts as absent.

const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    // JSON null is folded into absence, so a null "note" and a missing one both give nullptr and
    // callers need one check. The pointer aims into the object and is valid only while that object
    // lives unchanged.
    return it == o.end() || it->value().is_null() ? nullptr : &it->value();
}

std::optional<QString> textOf(const value *v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    return json::qstr(v->get_string());
}

// A number truncated toward zero, within the range an int holds.
std::optional<int> intOf(const value *v)
{
    const auto n = json::finiteNumber(v);
    if (!n)
        return std::nullopt;
    // Clamping comes before the cast because converting a double outside int's range is undefined
    // in C++. 3.9 becomes 3, -3.9 becomes -3 and 1e12 becomes 2147483647.
    return int(std::clamp(std::trunc(*n), -2147483648.0, 2147483647.0));
}

// An amount truncated toward zero, within the plausible range of money; none otherwise.
std::optional<qint64> moneyOf(const value *v)
{
    const auto n = json::finiteNumber(v);
    // Unlike intOf(), a number out of range is dropped rather than clamped, so the caller falls
    // back to its own default instead of working with an enormous amount.
    if (!n || std::fabs(*n) > double(MaxPlausibleMoney))
        return std::nullopt;
    return qint64(std::trunc(*n));
}

// Gives a borrowed pointer into v, valid as long as v is. It accepts the nullptr that member()
// returns for an absent key, so the two calls can be nested.
const object *objectOf(const value *v)
{
    return v && v->is_object() ? &v->get_object() : nullptr;
}

value textOrNull(const std::optional<QString> &text)
{
    return text ? value(json::jstr(*text)) : value(nullptr);
}

// Entries that are not objects or have no plausible amount add 0: amounts of 500, "x" and 200 sum
// to 700. prepayRun() subtracts this sum from the order's total to tell the cashier what is left
// to pay.
qint64 amountsOf(const array &payments)
{
    qint64 sum = 0;
    for (const value &p : payments) {
        if (const object *o = objectOf(&p))
            sum += moneyOf(member(*o, "amount")).value_or(0);
    }
    return sum;
}

// Counts from its own first call instead of reading the time of day, so setting the system clock
// does not disturb the gaps that onHardwareKey() measures between keys.
qint64 microsecondsNow()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.nsecsElapsed() / 1000;
}

} // namespace

// ---- Life of the state

TillScreenState::TillScreenState(
    TovuApi api, RosterUser user, TillScreenArgs args, TillHooks hooks, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_args(std::move(args))
    , m_hooks(std::move(hooks))
    , m_keyClock(microsecondsNow)
{
    // Building a screen already takes a number from the store; the destructor returns it if the
    // order is still empty then.
    m_active = newOrder();
    m_active->table = m_args.table;
    if (m_args.guests)
        m_active->guests = *m_args.guests;
    // A seated booking without a deposit brings its table and guests, not the banquet.
    if (m_args.banquetId && m_args.prepaid > 0) {
        // prepaid feeds depositFor() in amountDue() and payRun(), while a banquetId makes
        // prepayRun() turn down a further prepayment.
        m_active->banquetId = m_args.banquetId;
        m_active->guestName = m_args.guestName;
        m_active->prepaid = m_args.prepaid;
    }
}

// Coroutines started by this screen may still be suspended at this point. They hold a QPointer,
// which turns null with the object, and must test it before they touch a member again.
TillScreenState::~TillScreenState()
{
    // An empty order that never left the till gives its number back to the next screen.
    if (OfflineStore *store = OfflineStore::existing(); store && m_active && m_active->isEmpty())
        store->returnOrderNumber(m_active->number);
    if (m_hooks.display)
        m_hooks.display->showIdle();
}

// The guard keeps a repeated call from connecting and loading twice. The loads are spawned rather
// than awaited, so they overlap, and one may finish after the screen has closed. unlocked() also
// reads m_started to decide whether a new cashier's shift is loaded.
void TillScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    // This signal can re-run the promotions while a dialog is open. That is why coroutines find a
    // line again by its id after a wait instead of keeping the pointer.
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &TillScreenState::refresh);
    emit activeUserChanged(m_user.id);
    spawn(loadHolds());
    if (m_args.table)
        spawn(loadPriorRounds(*m_args.table));
    spawn(OfflineStore::instance().sync());
    spawn(loadPersonalShift());
}

// publishDisplay() returns early while m_shown is false, so setShown(true) has to come before this
// call for the display to receive the order.
void TillScreenState::firstShown()
{
    publishDisplay();
}

// Coroutines read this flag after a wait, and false makes them drop late edits and messages;
// refresh() and publishDisplay() do nothing then either. Setting it announces nothing by itself.
void TillScreenState::setShown(bool shown)
{
    m_shown = shown;
}

QString TillScreenState::language() const
{
    return formattingLanguage();
}

// Every order takes the till's next number of the shift, kept by the store, so numbers go on
// across screens and restarts and never repeat within a shift.
TillOrderPtr TillScreenState::newOrder()
{
    return std::make_shared<TillOrder>(OfflineStore::instance().takeOrderNumber());
}

int TillScreenState::nextNumber() const
{
    return OfflineStore::instance().nextOrderNumber();
}

// Looks the id up afresh, since a change may have moved or removed the line. The pointer aims into
// the order's list, so it must not be kept across change() or a co_await.
const OrderLine *TillScreenState::selected() const
{
    return m_selectedId ? m_active->line(*m_selectedId) : nullptr;
}

// The order of steps matters: the mutation first, then the promotions over the new lines, and only
// then the signal and the display, so listeners see the final prices. Without a menu the
// promotions are skipped. An empty function is allowed and means "recompute and announce".
// Pointers to lines taken before the call must not be used after it, because the promotions may
// alter the list.
void TillScreenState::change(const std::function<void()> &mutation)
{
    if (mutation)
        mutation();
    if (const Menu *menu = heldMenu())
        applyAutoPromotions(*m_active, menu->promotions, menu->products);
    ++m_revision;
    emit changed();
    publishDisplay();
}

// payRun() calls this directly when only the payment progress has moved, as the order itself is
// unchanged then. Without a menu the order is still shown, with an empty currency.
void TillScreenState::publishDisplay()
{
    if (!m_shown || !m_hooks.display)
        return;
    const Menu *menu = heldMenu();
    m_hooks.display->showOrder(
        *m_active, menu ? menu->currency : QString(), m_paymentProgress, language());
}

void TillScreenState::refresh()
{
    if (m_shown)
        change();
}

// Announces nothing itself, so callers run it inside change(). The former order stays alive
// through the shared pointers held by the ticket and receipt code, so replacing m_active here does
// not cut that work short.
void TillScreenState::resetAfterSend()
{
    m_active = newOrder();
    m_selectedId.reset();
    m_guest = 1;
    m_course.reset();
}

// A label passed without an action is dropped, so no button text goes out with nothing behind it.
void TillScreenState::toast(const QString &text,
                            bool error,
                            QString actionLabel,
                            std::function<void()> onAction)
{
    TillToast t;
    t.text = text;
    t.error = error;
    if (onAction) {
        t.actionLabel = std::move(actionLabel);
        t.onAction = std::move(onAction);
    }
    emit toastRequested(t);
}

// The caller goes on at once and does not learn the result. Coroutines started this way take their
// parameters by value, because a reference would dangle after the first suspension once the caller
// has returned.
void TillScreenState::spawn(QCoro::Task<> task)
{
    runInBackground(std::move(task), lcTill(), "till task");
}

// sendToKitchen(), prepay() and pay() share m_busy, so a second tap while one of them waits
// returns without doing anything and the order cannot be sent twice. changed() goes out at both
// ends so that the view can follow the flag.
QCoro::Task<> TillScreenState::once(std::function<QCoro::Task<>()> action)
{
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<TillScreenState> self(this);
    emit changed();
    try {
        co_await action();
    } catch (...) {
        // The flag is cleared before the exception travels on; otherwise one failed send would
        // block the later ones for the life of the screen. The test of self covers a screen
        // destroyed during the action.
        if (self) {
            self->m_busy = false;
            emit self->changed();
        }
        throw;
    }
    if (self) {
        m_busy = false;
        emit changed();
    }
}

// ---- Layout rules

double TillScreenState::orderPanelWidth(double width)
{
    // Takes 32 % of the width, held between 360 and 480: 1000 gives 360 instead of 320, 1280 gives
    // 409.6 and 1920 gives 480 instead of 614.4.
    return std::clamp(0.32 * width, 360.0, 480.0);
}

QMarginsF TillScreenState::toastMargins(double screenWidth, double bottomBar)
{
    // A negative bar height counts as 0. If a width of 1280 counts as wide, a bar of 60 gives a
    // left margin of 425.6, a right one of 16 and a bottom one of 72.
    const double bottom = std::max(0.0, bottomBar) + 12;
    // On a wide till the toast stays clear of the order panel.
    if (wideTill(screenWidth))
        return QMarginsF(orderPanelWidth(screenWidth) + 16, 0, 16, bottom);
    return QMarginsF(12, 0, 12, bottom);
}

// Reads RRGGBB or AARRGGBB, with the first '#' removed wherever it stands. Six digits get FF in
// front and so become opaque: "#112233" is read as 0xFF112233.
QColor TillScreenState::colorFromHex(const QString &text)
{
    QString rest = text;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.remove(hash, 1);
    if (rest.size() == 6)
        rest.prepend(QStringLiteral("FF"));
    bool ok = false;
    const uint argb = rest.toUInt(&ok, 16);
    // A leading sign can get through the number parser although it is no part of a colour, so it
    // is turned down separately. Text that cannot be read ends in this fixed colour rather than an
    // invalid one.
    if (!ok || rest.startsWith(QLatin1Char('+')) || rest.startsWith(QLatin1Char('-')))
        return QColor(0x0F, 0x76, 0x6E);
    return QColor::fromRgba(argb);
}

// Makes the same subtraction as payRun() does before bonus points, so the bar shows the sum from
// which the payment starts.
qint64 TillScreenState::amountDue() const
{
    const qint64 total = m_active->total();
    return total - depositFor(m_active->prepaid, total);
}

std::optional<TillBottomBar> TillScreenState::bottomBar(bool wide) const
{
    const Menu *menu = heldMenu();
    if (!menu)
        return std::nullopt;
    const Capabilities &caps = menu->capabilities;
    const bool hasLines = !m_active->isEmpty();
    TillBottomBar bar;
    bar.amountDue = amountDue();
    bar.currency = menu->currency;
    bar.exitGoesBackOne = m_args.table.has_value();
    bar.check = !wide;
    bar.itemCount = m_active->count();
    bar.tables = caps.tableService && !menu->tables.isEmpty();
    bar.newOrders = OfflineStore::instance().newOrders();
    bar.heldCount = int(m_parked.size());
    bar.priority = m_active->priority;
    // Sending without payment is offered only where payment need not come before preparation, and
    // only if table service, an enabled kds or a delivery gives the order somewhere to go.
    bar.sendToKitchen = hasLines && !caps.payBeforePreparation
                        && (caps.tableService || caps.kdsEnabled || m_active->delivery);
    bar.prepayment = hasLines;
    bar.hasDelivery = m_active->delivery.has_value();
    // An order that already has a delivery keeps the button even with the capability off, so its
    // delivery can still be edited or removed.
    bar.delivery = caps.ownDeliveryEnabled || m_active->delivery;
    bar.preCheck = hasLines;
    bar.pay = hasLines;
    // Kept apart from pay so that the view can tell an empty order from a missing permission.
    // payRun() checks the permission again by itself.
    bar.mayPay = m_user.has(u"order.pay");
    return bar;
}

// Counts what would be lost on leaving: lines of the active order, and parked orders with lines
// but no hold id, which the server has not confirmed. With an empty active order and three parked
// ones, one of them unconfirmed, the count is 1. With nothing at stake there is no question.
std::optional<LeaveQuestion> TillScreenState::leaveQuestion() const
{
    LeaveQuestion q;
    q.activeHasLines = !m_active->isEmpty();
    for (const TillOrderPtr &o : m_parked) {
        if (!o->holdId && !o->isEmpty())
            ++q.heldOnThisTillOnly;
    }
    if (!q.activeHasLines && q.heldOnThisTillOnly == 0)
        return std::nullopt;
    return q;
}

// ---- Product board

qint64 TillScreenState::productCount(const QString &productId) const
{
    // One product can stand on several lines with different options or guests, so the quantities
    // are added up. A weighed line adds its qty, not its weight.
    qint64 sum = 0;
    for (const OrderLine &l : m_active->lines) {
        if (l.product.id == productId)
            sum += l.qty;
    }
    return sum;
}

// The subcategory and tab are cleared along with it, so no filter chosen under the former category
// lingers. chooseTab() clears the subcategory but leaves the category as it was.
void TillScreenState::chooseCategory(const std::optional<QString> &id)
{
    change([&] {
        m_categoryId = id;
        m_subcategoryId.reset();
        m_tab.reset();
    });
}

void TillScreenState::chooseSubcategory(const std::optional<QString> &id)
{
    change([&] { m_subcategoryId = id; });
}

void TillScreenState::chooseTab(const std::optional<QString> &id)
{
    change([&] {
        m_tab = id;
        m_subcategoryId.reset();
    });
}

// ---- Adding products and scanning

QCoro::Task<> TillScreenState::tapProduct(MenuProduct product, std::optional<double> weight)
{
    // The line is added at the very end, after the stop list, the missing components, the options
    // and the weight, so cancelling at any of these steps leaves the order as it was.
    QPointer<TillScreenState> self(this);
    // Asked after a co_await, before members are touched again. Capturing self by reference works
    // because both live in the coroutine's frame.
    const auto gone = [&] {
        return !self || !self->m_shown;
    };
    const L &t = generalL(language());
    const Menu *menu = heldMenu();
    if (menu && menu->stopListProductIds.contains(product.id)) {
        toast(fmt(t.stopListedOutOfStock, {{QStringLiteral("name"), product.label(language())}}),
              true);
        co_return;
    }
    // This copy keeps the dialogs object alive while a dialog is open, even if the screen and its
    // hooks are destroyed meanwhile.
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;

    // These reach the line only if the cashier agrees to ring the product up without its missing
    // components. The note carries their names for people to read, the list carries their ids.
    std::optional<QString> note;
    QStringList excluded;
    if (!product.missingComponents.isEmpty()) {
        QStringList names;
        for (const MissingComponent &c : product.missingComponents) {
            names.append(c.name);
            excluded.append(c.id);
        }
        const QString joined = names.join(QStringLiteral(", "));
        if (!dialogs)
            co_return;
        // QStringLiteral inside a co_await expression trips g++ 12: build the text first.
        const QString message = fmt(t.shortOfIngredients, {{QStringLiteral("names"), joined}});
        const bool confirmed
            = co_await dialogs->confirm(t.shortIngredient, message, t.ringUpWithout);
        if (gone() || !confirmed)
            co_return;
        note = fmt(t.withoutIngredients, {{QStringLiteral("names"), joined}});
    }

    TapSound::instance()->click();

    OrderLineOptions options;
    if (product.needsChoice()) {
        if (!dialogs)
            co_return;
        const std::optional<ProductChoice> choice
            = co_await dialogs->productOptions(product, std::nullopt, {});
        if (gone() || !choice)
            co_return;
        options.variant = choice->variant;
        options.modifiers = choice->modifiers;
    }
    // Read after the dialogs, so the line gets the guest tab and course that are current when it
    // is built, not those at the time of the tap.
    options.guest = m_guest;
    options.course = m_course;
    options.note = note;
    options.excludedComponentIds = excluded;
    OrderLine line(product, std::move(options));

    // A weight that came with a scanned label skips the dialog. For a product not sold by weight,
    // a weight passed in is ignored.
    if (product.soldByWeight) {
        std::optional<double> w = weight;
        if (!w) {
            w = co_await readWeight(product, line.unitPrice(), std::nullopt);
            if (gone())
                co_return;
        }
        // Covers a cancelled dialog, NaN, infinity and weights of zero or less, from a label as
        // well as from the dialog.
        if (!w || !std::isfinite(*w) || *w <= 0)
            co_return;
        line.weight = w;
    }
    add(std::move(line));
}

void TillScreenState::add(OrderLine line)
{
    // An optional equals false only when it holds false. A shift known to be closed stops the
    // line, while an unknown one lets it through.
    if (m_personalShiftOpen == false) {
        // The check may open the shift; the cashier taps again then.
        spawn([](QPointer<TillScreenState> self) -> QCoro::Task<> {
            // The pointer is a parameter and not a capture: the lambda object is gone after this
            // statement, whereas a coroutine's parameters are copied into its frame.
            if (self)
                co_await self->ensurePersonalShift();
        }(this));
        return;
    }
    change([&] {
        for (OrderLine &existing : m_active->lines) {
            // A tap on the same item raises the line instead of adding another: 2 on the order and
            // 1 new make 3. The selection moves to the existing line, as the new one is discarded.
            if (existing.sameItemAs(line)) {
                existing.qty += line.qty;
                m_selectedId = existing.id;
                return;
            }
        }
        // The id has to be copied before the next statement moves the line away.
        m_selectedId = line.id;
        m_active->lines.append(std::move(line));
    });
}

// Gives nullopt both for a cancelled dialog and for missing dialogs, so callers treat the two
// alike. The weight is returned unchecked; tapProduct() and reweigh() test that it is finite and
// above 0.
QCoro::Task<std::optional<double>> TillScreenState::readWeight(MenuProduct product,
                                                               qint64 unitPrice,
                                                               std::optional<double> initial)
{
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!dialogs)
        co_return std::nullopt;
    const QString title
        = fmt(generalL(language()).weightOf, {{QStringLiteral("name"), product.label(language())}});
    co_return co_await dialogs->weight(title, saleUnit(product.unit), unitPrice, initial);
}

QCoro::Task<> TillScreenState::reweigh(QString lineId)
{
    const OrderLine *line = m_active->line(lineId);
    if (!line || !line->weight)
        co_return;
    QPointer<TillScreenState> self(this);
    const TillOrderPtr order = m_active;
    const std::optional<double> w
        = co_await readWeight(line->product, line->unitPrice(), line->weight);
    if (!self || !m_shown || !w || !std::isfinite(*w) || *w <= 0 || m_active != order)
        co_return;
    change([&] {
        // Found again by id, because the pointer used to open the dialog may no longer be valid
        // after the wait.
        if (OrderLine *l = m_active->line(lineId))
            l->weight = w;
    });
}

// The search field also takes scans: from 6 characters on, text that resolves to a product is rung
// up and the field is emptied. Otherwise it remains a search, so "12345" is not tried as a code
// but "123456" is.
void TillScreenState::onQuery(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() >= 6) {
        if (std::optional<ScanResult> r = resolveScan(t)) {
            change([&] { m_query.clear(); });
            spawn(tapProduct(r->product, r->weight));
            return;
        }
    }
    change([&] { m_query = text; });
}

// Returns true only for the Enter or Return that ends a code of more than 5 characters. The
// characters collected on the way return false, so they still go through their normal handling.
bool TillScreenState::onHardwareKey(const QKeyEvent &event,
                                    bool screenIsCurrentRoute,
                                    bool focusInTextField)
{
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat() || !screenIsCurrentRoute
        || focusInTextField)
        return false;
    // Counted in microseconds: a gap of more than 50000, or 50 ms, empties the buffer before the
    // key is handled. Keys at 0, 20 and 40 ms join up, and one at 100 ms starts afresh. The limit
    // holds for the closing Enter too, so a late Enter finds an empty buffer.
    const qint64 now = m_keyClock();
    // Only characters that arrive in a burst build a code: a scanner types far faster than people.
    if (!m_lastKeyAt || now - *m_lastKeyAt > 50000)
        m_scanBuffer.clear();
    // Noted for keys that add no character as well, so a Shift pressed by the scanner between two
    // characters counts as part of the burst.
    m_lastKeyAt = now;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        const QString code = m_scanBuffer;
        // Emptied even when the code turns out too short, so its characters do not end up in front
        // of the next scan.
        m_scanBuffer.clear();
        if (code.size() > 5) {
            scanned(code);
            return true;
        }
        return false;
    }
    const QString text = event.text();
    // 33 to 126 are the printable ASCII characters without the space.
    if (text.size() == 1 && text[0].unicode() >= 33 && text[0].unicode() <= 126)
        m_scanBuffer.append(text);
    return false;
}

// The replacement must count microseconds, because onHardwareKey() compares the difference with
// 50000. An empty function brings the built-in clock back.
void TillScreenState::setKeyClock(std::function<qint64()> microseconds)
{
    m_keyClock = microseconds ? std::move(microseconds) : microsecondsNow;
}

void TillScreenState::scanned(const QString &code)
{
    std::optional<ScanResult> r = resolveScan(code);
    if (!r) {
        toast(fmt(barcodeL(language()).noProductWithBarcode, {{QStringLiteral("code"), code}}),
              true);
        return;
    }
    spawn(tapProduct(r->product, r->weight));
}

// When two products share a barcode, the first in menu order wins. The pointer aims into the held
// menu and must not be kept across a wait, since the menu may be replaced.
const MenuProduct *TillScreenState::byBarcode(const QString &code) const
{
    const Menu *menu = heldMenu();
    if (!menu)
        return nullptr;
    for (const MenuProduct &p : menu->products) {
        if (p.barcode == code)
            return &p;
    }
    return nullptr;
}

// An exact barcode goes first, so a code stored on a product is not taken apart as a weight label.
// For a label, only products sold by weight are compared, by its plu and prefix, and its grams are
// converted to the product's sale unit.
std::optional<ScanResult> TillScreenState::resolveScan(const QString &code) const
{
    const Menu *menu = heldMenu();
    if (!menu)
        return std::nullopt;
    if (const MenuProduct *p = byBarcode(code))
        return ScanResult{*p, std::nullopt};
    const std::optional<WeightLabel> label = parseWeightLabel(code);
    if (!label)
        return std::nullopt;
    for (const MenuProduct &p : menu->products) {
        if (p.soldByWeight && barcodeMatchesPlu(p.barcode, label->plu, label->prefix))
            return ScanResult{p, weightFromGrams(label->grams, saleUnit(p.unit))};
    }
    return std::nullopt;
}

// ---- Order panel: selection, line menu, quantities

void TillScreenState::selectLine(const QString &lineId)
{
    change([&] {
        if (m_selectedId == lineId)
            m_selectedId.reset();
        else
            m_selectedId = lineId;
    });
}

// Guest tabs count from 1. Refusing other numbers keeps m_guest on an existing tab, which matters
// because tapProduct() and mix() put it on new lines.
void TillScreenState::chooseGuest(int guest)
{
    if (guest < 1 || guest > m_active->guestTabs)
        return;
    change([&] { m_guest = guest; });
}

void TillScreenState::togglePriority()
{
    change([&] { m_active->priority = !m_active->priority; });
}

// Returns the lines that have to change together: the line alone, or both halves if it belongs to
// a mix. An unknown id gives an empty list, so the callers' loops do nothing. The pointers aim
// into the order's list and must not outlive an insertion or removal.
QList<OrderLine *> TillScreenState::group(const QString &lineId)
{
    QList<OrderLine *> out;
    OrderLine *line = m_active->line(lineId);
    if (!line)
        return out;
    if (!line->mixId)
        return {line};
    const QString mixId = *line->mixId;
    for (OrderLine &l : m_active->lines) {
        if (l.mixId == mixId)
            out.append(&l);
    }
    return out;
}

// Keeps the line's id and the order rather than the pointer, because a second dialog may follow
// the menu and the line can vanish behind either. Branches that open another dialog ask current()
// again before they edit.
QCoro::Task<> TillScreenState::lineMenu()
{
    const OrderLine *line = selected();
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!line || !dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const L &t = generalL(language());
    const QString lineId = line->id;
    const TillOrderPtr order = m_active;
    QList<TillOption> options;
    // Halves of a mix are left out, because the branch for options replaces one single line and
    // would not carry the mixId over.
    if (line->product.needsChoice() && !line->mixId)
        options.append({QStringLiteral("options"), t.sizeAndModifiers});
    options.append({QStringLiteral("comment"), t.comment});
    options.append({QStringLiteral("course"), t.course});
    if (m_active->guestTabs > 1)
        options.append({QStringLiteral("guest"), t.moveToGuest});
    options.append({QStringLiteral("discount"), t.discountOnItem});
    options.append({QStringLiteral("delete"), t.deleteAction});

    const std::optional<QString> chosen
        = co_await dialogs->option(line->title(language()), options);
    // The line may have gone meanwhile (a store notification re-ran the promotions).
    const auto current = [&]() -> const OrderLine * {
        return self && m_shown && m_active == order ? m_active->line(lineId) : nullptr;
    };
    if (!chosen || !current())
        co_return;

    if (*chosen == QLatin1String("options")) {
        // A copy, because the line itself may be gone by the time the dialog closes.
        const OrderLine before = *current();
        const std::optional<ProductChoice> choice
            = co_await dialogs->productOptions(before.product, before.variant, before.modifiers);
        const OrderLine *now = current();
        if (!choice || !now)
            co_return;
        // Variant and modifiers come from the dialog, while quantity, weight, guest, course, note
        // and discounts come from the line as it stands after the wait, so an edit made meanwhile
        // is kept.
        OrderLineOptions o;
        o.variant = choice->variant;
        o.modifiers = choice->modifiers;
        o.qty = now->qty;
        o.weight = now->weight;
        o.guest = now->guest;
        o.course = now->course;
        o.note = now->note;
        o.discountPercent = now->discountPercent;
        o.excludedComponentIds = now->excludedComponentIds;
        o.listPrice = now->listPrice;
        OrderLine replacement(now->product, std::move(o));
        change([&] {
            // Writing at the same index keeps the line's place on the order. The selection has to
            // move along, since it goes by id and the replacement is a line of its own.
            const qsizetype at = m_active->indexOf(lineId);
            if (at < 0)
                return;
            m_selectedId = replacement.id;
            m_active->lines[at] = std::move(replacement);
        });
    } else if (*chosen == QLatin1String("comment")) {
        const QString initial = current()->note.value_or(QString());
        const std::optional<QString> text
            = co_await dialogs->text(t.commentOnItem, initial, t.commentHint);
        if (!text || !current())
            co_return;
        change([&] {
            for (OrderLine *l : group(lineId))
                l->setNote(text->trimmed());
        });
    } else if (*chosen == QLatin1String("course")) {
        const std::optional<int> c = co_await chooseCourse(current()->course);
        if (!c || !current())
            co_return;
        change([&] {
            // chooseCourse() answers 0 for "right away", which is stored as no course.
            // kitchenTickets() depends on that: it prints just the lines without a course.
            for (OrderLine *l : group(lineId))
                l->course = *c == 0 ? std::nullopt : std::optional<int>(*c);
        });
    } else if (*chosen == QLatin1String("guest")) {
        QList<TillOption> guests;
        for (int g = 1; g <= m_active->guestTabs; ++g)
            guests.append({QString::number(g),
                           fmt(t.guestN, {{QStringLiteral("n"), QString::number(g)}}),
                           g == current()->guest});
        const std::optional<QString> picked = co_await dialogs->option(t.moveToWhichGuest, guests);
        if (!picked || !current())
            co_return;
        const int g = picked->toInt();
        // toInt() gives 0 for text that is no number, which this test turns away too. The upper
        // bound is read again because tabs may have been removed while the picker was open.
        if (g < 1 || g > m_active->guestTabs)
            co_return;
        change([&] {
            for (OrderLine *l : group(lineId))
                l->guest = g;
        });
    } else if (*chosen == QLatin1String("discount")) {
        co_await lineDiscount(lineId);
    } else if (*chosen == QLatin1String("delete")) {
        deleteLine();
    }
}

QCoro::Task<> TillScreenState::lineDiscount(QString lineId)
{
    const L &t = generalL(language());
    if (!m_user.has(u"order.discount")) {
        toast(t.roleCannotDiscount, true);
        co_return;
    }
    const OrderLine *line = m_active->line(lineId);
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!line || !dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const TillOrderPtr order = m_active;
    const int current = line->discountPercent;
    QList<TillOption> options;
    // -1 is no percentage but the code for typing one in, and it is recognised by that value
    // below. A present discount of 12 matches none of the presets, so no row is marked as current.
    for (int code : {0, 5, 10, 15, 20, 25, 30, -1}) {
        const QString label = code == 0    ? t.noDiscount
                              : code == -1 ? t.customDiscount
                                           : QString::number(code) + QLatin1Char('%');
        options.append({QString::number(code), label, code == current});
    }
    const std::optional<QString> chosen = co_await dialogs->option(t.discountOnItemTitle, options);
    if (!self || !m_shown || !chosen || m_active != order || !m_active->line(lineId))
        co_return;
    qint64 percent = chosen->toInt();
    if (percent == -1) {
        const std::optional<qint64> n
            = co_await dialogs->number(t.discountPercentField, current, 0, 100);
        if (!self || !m_shown || !n || m_active != order || !m_active->line(lineId))
            co_return;
        percent = *n;
    }
    // The number dialog is already given the limits 0 and 100; the clamp holds the range whatever
    // comes back.
    percent = std::clamp<qint64>(percent, 0, 100);
    change([&] {
        for (OrderLine *l : group(lineId))
            l->discountPercent = int(percent);
    });
}

// Three kinds of answer have to stay apart: 0 for right away, 1 to 4 for a course, and nullopt for
// a cancelled picker, upon which callers change nothing.
QCoro::Task<std::optional<int>> TillScreenState::chooseCourse(std::optional<int> current)
{
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!dialogs)
        co_return std::nullopt;
    const L &t = generalL(language());
    QList<TillOption> options;
    for (int c = 0; c <= 4; ++c)
        options.append(
            {QString::number(c),
             c == 0 ? t.rightAway : fmt(t.courseN, {{QStringLiteral("n"), QString::number(c)}}),
             c == current.value_or(0)});
    const std::optional<QString> chosen = co_await dialogs->option(t.servingCourse, options);
    if (!chosen)
        co_return std::nullopt;
    // toInt() also gives 0 on failure, which would pass for "right away"; the ok flag tells the
    // two apart.
    bool ok = false;
    const int c = chosen->toInt(&ok);
    if (!ok || c < 0 || c > 4)
        co_return std::nullopt;
    co_return c;
}

// Sets the course for lines added from now on; lines already on the order keep theirs.
QCoro::Task<> TillScreenState::pickCourse()
{
    QPointer<TillScreenState> self(this);
    const std::optional<int> c = co_await chooseCourse(m_course);
    if (!self || !m_shown || !c)
        co_return;
    change([&] { m_course = *c == 0 ? std::nullopt : std::optional<int>(*c); });
}

// Moves one portion of the selected line to a line of its own right below and selects it, so that
// it can be edited separately. A line of 3 keeps 2. Single portions are refused, so the original
// line cannot fall to 0.
void TillScreenState::split()
{
    const L &t = generalL(language());
    const OrderLine *line = selected();
    if (!line) {
        toast(t.onlyMultiPortionSplit);
        return;
    }
    if (line->mixId) {
        toast(t.mixSplitsWhole);
        return;
    }
    if (line->weight) {
        toast(t.weighedLineNoSplit);
        return;
    }
    if (line->qty <= 1) {
        toast(t.onlyMultiPortionSplit);
        return;
    }
    const QString lineId = line->id;
    change([&] {
        const qsizetype at = m_active->indexOf(lineId);
        OrderLine &from = m_active->lines[at];
        OrderLineOptions o;
        o.variant = from.variant;
        o.modifiers = from.modifiers;
        o.guest = from.guest;
        o.course = from.course;
        o.note = from.note;
        o.discountPercent = from.discountPercent;
        o.excludedComponentIds = from.excludedComponentIds;
        // The price override and the promotion fields go along, so that the separated portion
        // keeps the price and promotion it had.
        o.priceOverride = from.priceOverride;
        o.promotionId = from.promotionId;
        o.promotionName = from.promotionName;
        o.promotionKind = from.promotionKind;
        o.listPrice = from.listPrice;
        OrderLine one(from.product, std::move(o));
        // Has to come before the insertion below, which may move the list's elements and leave
        // this reference dangling.
        from.qty -= 1;
        m_selectedId = one.id;
        m_active->lines.insert(at + 1, std::move(one));
    });
}

QCoro::Task<> TillScreenState::setQty()
{
    const OrderLine *line = selected();
    if (!line)
        co_return;
    if (line->weight) {
        co_await reweigh(line->id);
        co_return;
    }
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const TillOrderPtr order = m_active;
    const QString lineId = line->id;
    const std::optional<qint64> n
        = co_await dialogs->number(generalL(language()).quantity, line->qty, 1, 999);
    if (!self || !m_shown || !n || m_active != order)
        co_return;
    // 0 is not accepted as a way to delete: removal has its own path, which offers an undo.
    const qint64 qty = std::clamp<qint64>(*n, 1, 999);
    change([&] {
        for (OrderLine *l : group(lineId))
            l->qty = qty;
    });
}

QCoro::Task<> TillScreenState::inc()
{
    co_await stepSelected(1);
}

QCoro::Task<> TillScreenState::dec()
{
    co_await stepSelected(-1);
}

// One portion more or less of the selected line (a weighed line is weighed again instead); the
// last portion goes with the undo offer.
QCoro::Task<> TillScreenState::stepSelected(int delta)
{
    const OrderLine *line = selected();
    if (!line)
        co_return;
    if (line->weight) {
        co_await reweigh(line->id);
        co_return;
    }
    const QString lineId = line->id;
    // Both halves of a mix are stepped together, so their quantities stay equal. A step down
    // happens here only while more than one portion is left; the last one goes through
    // removeWithUndo().
    if (delta > 0 || line->qty > 1) {
        change([&] {
            for (OrderLine *l : group(lineId))
                l->qty += delta;
        });
        co_return;
    }
    removeWithUndo(groupLines(lineId));
}

void TillScreenState::deleteLine()
{
    if (const OrderLine *line = selected())
        removeWithUndo(groupLines(line->id));
}

// Makes copies, unlike group(), because the undo needs the lines after they have left the order.
QList<OrderLine> TillScreenState::groupLines(const QString &lineId)
{
    QList<OrderLine> lines;
    for (OrderLine *l : group(lineId))
        lines.append(*l);
    return lines;
}

// Copies are collected first instead of removing during the loop, as a removal would shift the
// list being walked.
void TillScreenState::clearProduct(const QString &productId)
{
    QList<OrderLine> lines;
    for (const OrderLine &l : m_active->lines) {
        if (l.product.id == productId)
            lines.append(l);
    }
    removeWithUndo(lines);
}

void TillScreenState::clearOrder()
{
    removeWithUndo(m_active->lines);
}

void TillScreenState::removeWithUndo(const QList<OrderLine> &lines)
{
    if (lines.isEmpty())
        return;
    const TillOrderPtr order = m_active;
    // clearOrder() passes the order's own list by reference, so the parameter is read only here,
    // before change() shrinks that list. Everything below works on these copies.
    QList<std::pair<qsizetype, OrderLine>> remembered;
    for (const OrderLine &l : lines) {
        const qsizetype at = order->indexOf(l.id);
        if (at >= 0)
            remembered.append({at, l});
    }
    if (remembered.isEmpty())
        return;
    // Ascending positions let the undo insert from front to back. If B and D are taken from A B C
    // D, inserting B at 1 and then D at 3 restores the sequence.
    std::stable_sort(remembered.begin(), remembered.end(), [](const auto &a, const auto &b) {
        return a.first < b.first;
    });
    change([&] {
        for (const auto &[at, l] : remembered) {
            const qsizetype now = m_active->indexOf(l.id);
            if (now < 0)
                continue;
            // Noted inside the mutation, so the promotion run at the end of this same change()
            // already receives the order with the gift marked as declined.
            if (l.promotionKind == GiftKind && l.promotionId)
                m_active->declinedGifts.insert(*l.promotionId);
            if (m_selectedId == l.id)
                m_selectedId.reset();
            m_active->lines.removeAt(now);
        }
    });

    const L &t = generalL(language());
    const OrderLine &first = remembered.first().second;
    // The two halves of a mix are one item to the cashier, so the message shows a title instead of
    // counting 2.
    const bool oneItem
        = remembered.size() == 1
          || (first.mixId
              && std::all_of(remembered.cbegin(), remembered.cend(), [&](const auto &r) {
                     return r.second.mixId == first.mixId;
                 }));
    const QString what = oneItem ? first.title(language())
                                 : fmt(t.itemsCountShort,
                                       {{QStringLiteral("n"), QString::number(remembered.size())}});
    QPointer<TillScreenState> self(this);
    // A weak pointer, so that a message still on the screen does not keep a finished order alive.
    const std::weak_ptr<TillOrder> weakOrder = order;
    toast(t.removed + QStringLiteral(": ") + what, false, t.undo, [self, weakOrder, remembered] {
        // Only while the same order is on the till: not after it was sent, paid or held.
        if (!self || !self->m_shown || weakOrder.lock() != self->m_active)
            return;
        self->change([&] {
            TillOrder &active = *self->m_active;
            for (const auto &[at, l] : remembered) {
                // Makes a repeated undo harmless: a line that is already back is not inserted a
                // second time.
                if (active.line(l.id))
                    continue;
                // The order may have become shorter since the removal: position 5 on an order of 2
                // lines turns into 2, the end.
                active.lines.insert(std::clamp<qsizetype>(at, 0, active.lines.size()), l);
            }
            self->m_selectedId = remembered.first().second.id;
        });
    });
}

// Rings up two half portions as two lines joined by one mixId, by which group() finds them again
// for edits and removal.
QCoro::Task<> TillScreenState::mix()
{
    const Menu *menu = heldMenu();
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!menu || !dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const L &t = generalL(language());
    const QString lang = language();

    QHash<QString, QString> categoryNames;
    for (const MenuCategory &c : menu->categories)
        categoryNames.insert(c.id, c.label(lang));
    // Copies of the products, so that the picked ids can still be found after the held menu has
    // been replaced during a picker.
    QList<MenuProduct> candidates;
    for (const MenuProduct &p : menu->products) {
        // A half has no step for a variant, modifiers or a weight, so only products that need none
        // of them are offered.
        if (p.variants.isEmpty() && p.modifierGroups.isEmpty() && !p.soldByWeight)
            candidates.append(p);
    }
    const auto optionsOf = [&](const std::optional<QString> &categoryId) {
        QList<TillOption> options;
        for (const MenuProduct &p : candidates) {
            if (categoryId && p.categoryId != *categoryId)
                continue;
            const QString heading = categoryNames.value(p.categoryId);
            options.append({p.id,
                            p.label(lang) + QStringLiteral(" · ") + formatMoney(menu->priceOf(p)),
                            false,
                            heading.isEmpty() ? std::nullopt : std::optional<QString>(heading)});
        }
        return options;
    };
    const auto find = [](const QList<MenuProduct> &list, const QString &id) -> const MenuProduct * {
        for (const MenuProduct &p : list) {
            if (p.id == id)
                return &p;
        }
        return nullptr;
    };

    const std::optional<QString> firstId = co_await dialogs->option(t.mixFirstHalf, optionsOf({}));
    if (!self || !m_shown || !firstId)
        co_return;
    const MenuProduct *firstHalf = find(candidates, *firstId);
    if (!firstHalf)
        co_return;
    const MenuProduct first = *firstHalf;
    const std::optional<QString> secondId
        = co_await dialogs->option(t.mixSecondHalf, optionsOf(first.categoryId));
    if (!self || !m_shown || !secondId)
        co_return;
    const MenuProduct *secondHalf = find(candidates, *secondId);
    menu = heldMenu(); // the feed may have been replaced while the picker was open
    // The picker offers only the first half's category, and the answer is checked against it
    // again. The first product itself stays on offer as the second half.
    if (!secondHalf || !menu || secondHalf->categoryId != first.categoryId)
        co_return;
    const MenuProduct second = *secondHalf;

    const qint64 a = menu->priceOf(first);
    const qint64 b = menu->priceOf(second);
    const qint64 c = b < a ? a : b; // the halves together cost the dearer half
    const QString mixId = newUuid();
    OrderLineOptions one;
    one.guest = m_guest;
    one.course = m_course;
    one.portion = 0.5;
    one.mixId = mixId;
    // Copied before a price is set, so the halves share guest, course, portion and mixId and
    // differ only in priceOverride.
    OrderLineOptions other = one;
    // Integer division drops a remainder, so the second half takes what is left and the sum stays
    // exact: halves priced 900 and 1001 give c = 1001, split into 500 and 501.
    one.priceOverride = c / 2;
    other.priceOverride = c - c / 2;
    OrderLine firstLine(first, std::move(one));
    OrderLine secondLine(second, std::move(other));
    change([&] {
        m_selectedId = firstLine.id;
        m_active->lines.append(std::move(firstLine));
        m_active->lines.append(std::move(secondLine));
    });
}

void TillScreenState::addGuest()
{
    change([&] {
        m_active->guestTabs += 1;
        m_guest = m_active->guestTabs;
    });
}

// Keeps the tab numbers without gaps. With 4 tabs and n = 2, lines of guests 3 and 4 move to 2 and
// 3, and 3 tabs remain. A guest with lines is not removed, because those lines would fall to
// someone else, and the last tab stays.
void TillScreenState::removeGuest(int n)
{
    if (m_active->guestTabs <= 1 || n < 1 || n > m_active->guestTabs)
        return;
    const bool hasLines = std::any_of(m_active->lines.cbegin(),
                                      m_active->lines.cend(),
                                      [n](const OrderLine &l) { return l.guest == n; });
    if (hasLines) {
        toast(fmt(generalL(language()).guestStillHasItems,
                  {{QStringLiteral("n"), QString::number(n)}}));
        return;
    }
    change([&] {
        for (OrderLine &l : m_active->lines) {
            if (l.guest > n)
                l.guest -= 1;
        }
        m_active->guestTabs -= 1;
        // The current tab follows its guest: on tab 4, removing 2 leads to tab 3. If the current
        // tab is itself the removed last one, the test after this moves it to the new last tab.
        if (n < m_guest)
            m_guest -= 1;
        if (m_guest > m_active->guestTabs)
            m_guest = m_active->guestTabs;
    });
}

// Sets the head count of the order, which is separate from guestTabs, the number of tabs that
// lines are divided among.
QCoro::Task<> TillScreenState::setGuestCount()
{
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const TillOrderPtr order = m_active;
    const std::optional<qint64> n
        = co_await dialogs->number(generalL(language()).numberOfGuests, m_active->guests, 1, 50);
    if (!self || !m_shown || !n || m_active != order)
        co_return;
    change([&] { m_active->guests = int(std::clamp<qint64>(*n, 1, 50)); });
}

QCoro::Task<> TillScreenState::orderDiscount()
{
    const L &t = generalL(language());
    if (!m_user.has(u"order.discount")) {
        toast(t.roleCannotDiscount, true);
        co_return;
    }
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const TillOrderPtr order = m_active;
    const Menu *menu = heldMenu();

    DiscountPickerSetup setup;
    setup.title = t.discountOnOrder;
    setup.confirmLabel = t.done;
    for (const DiscountPreset &p : order->discountPresets)
        setup.chosenPresetIds.append(p.id);
    if (menu)
        setup.presets = menu->discountPresets;
    // The functions in setup capture copies of these texts and numbers instead of references to
    // the order, because the dialog receives setup by move and calls them while the order may
    // change.
    const QString noDiscount = t.noDiscount;
    const QString exact = t.exactAmount;
    const QString custom = t.customDiscount;
    // The codes come back in choice->percent: 0 for none, -1 for a typed percentage, -2 for an
    // exact amount, other values for the percentage itself.
    setup.codeLabel = [noDiscount, exact, custom](int code) {
        return code == 0    ? noDiscount
               : code == -2 ? exact
               : code == -1 ? custom
                            : QString::number(code) + QLatin1Char('%');
    };
    const bool presetsChosen = !order->discountPresets.isEmpty();
    const bool hasAmount = order->discountAmount.has_value();
    const int percentNow = order->discountPercent;
    // Presets outrank an amount and an amount outranks a percentage, so a leftover percentage is
    // not marked beside them. With presets chosen, none of these rows is current.
    setup.isCurrent = [presetsChosen, hasAmount, percentNow](int code) {
        if (presetsChosen)
            return false;
        if (code == -2)
            return hasAmount;
        return !hasAmount && code == percentNow;
    };
    setup.presetLabel = [](const DiscountPreset &p) {
        return p.kind == QLatin1String("percent") ? QString::number(p.value) + QLatin1Char('%')
                                                  : formatMoney(p.value);
    };

    const std::optional<DiscountChoice> choice = co_await dialogs->discount(std::move(setup));
    if (!self || !m_shown || !choice || m_active != order)
        co_return;
    if (choice->isPresets()) {
        const QList<DiscountPreset> presets = choice->presets;
        // As in the two other branches, the other kinds of discount are cleared, so that just one
        // kind is in force at a time.
        change([&] {
            m_active->discountPresets = presets;
            m_active->discountPercent = 0;
            m_active->discountAmount.reset();
            m_active->discountName.reset();
        });
        co_return;
    }
    int code = choice->percent;
    if (code == -2) {
        // The dialog works in whole units while the order counts hundredths. A subtotal of 12345
        // allows up to 123, which is stored as 12300, and a present amount of 1250 is proposed as
        // 12. A negative subtotal gives a limit of 0.
        const qint64 maxUnits = std::max<qint64>(m_active->subtotal() / 100, 0);
        const std::optional<qint64> n = co_await dialogs->number(
            t.discountAmount, m_active->discountAmount.value_or(0) / 100, 0, maxUnits);
        if (!self || !m_shown || !n || m_active != order)
            co_return;
        const qint64 units = std::clamp<qint64>(*n, 0, maxUnits);
        change([&] {
            m_active->discountPresets.clear();
            m_active->discountAmount = units * 100;
            m_active->discountPercent = 0;
            m_active->discountName.reset();
        });
        co_return;
    }
    if (code == -1) {
        const std::optional<qint64> n
            = co_await dialogs->number(t.discountPercentField, m_active->discountPercent, 0, 100);
        if (!self || !m_shown || !n || m_active != order)
            co_return;
        code = int(*n);
    }
    // Bounds both a typed percentage and a code that came straight from the picker.
    code = std::clamp(code, 0, 100);
    change([&] {
        m_active->discountPresets.clear();
        m_active->discountPercent = code;
        m_active->discountAmount.reset();
        m_active->discountName.reset();
    });
}

void TillScreenState::applyPromotion(const MenuPromotion &promotion)
{
    const Menu *menu = heldMenu();
    if (!menu)
        return;
    QHash<QString, const MenuProduct *> products;
    for (const MenuProduct &p : menu->products) {
        // If the menu repeats a product id, the first entry counts. The pointers aim into the held
        // menu and are used only within this call, which does not wait.
        if (!products.contains(p.id))
            products.insert(p.id, &p);
    }
    const QList<PromotionLine> lines = promotionLines(promotion, [&](const QString &id) {
        const MenuProduct *p = products.value(id, nullptr);
        return p ? p->basePrice : qint64(0);
    });
    for (const PromotionLine &pl : lines) {
        const MenuProduct *p = products.value(pl.productId, nullptr);
        // A product sold by weight cannot be added without a weight, and one missing from the menu
        // has no data for a line. Both are skipped, and the remaining lines of the promotion are
        // still added.
        if (!p || p->soldByWeight)
            continue;
        OrderLineOptions o;
        o.priceOverride = pl.price;
        o.promotionId = promotion.id;
        o.promotionName = promotion.name;
        o.promotionKind = promotion.kind;
        add(OrderLine(*p, std::move(o)));
    }
}

// ---- Cashier: personal shift and lock

QCoro::Task<> TillScreenState::loadPriorRounds(MenuTable table)
{
    QPointer<TillScreenState> self(this);
    object tab;
    try {
        tab = co_await m_api.tableTab(table.id);
    } catch (const std::exception &e) {
        qCInfo(lcTill) << "earlier rounds of the table not loaded:" << e.what();
        co_return;
    }
    // While the answer was on its way the order may have been sent or given another table. Then
    // the earlier rounds do not belong to the order on the screen and are dropped.
    if (!self || !m_shown || !m_active->table || m_active->table->id != table.id)
        co_return;
    const value *orders = member(tab, "orders");
    if (!orders || !orders->is_array() || orders->get_array().empty())
        co_return;
    const qint64 total = qint64(std::llround(json::finiteNumber(member(tab, "total")).value_or(0)));
    // Malformed orders or items are skipped one by one, so one bad entry does not cost the ids
    // found in the others. The set keeps an id repeated over several rounds once.
    QSet<QString> ids;
    for (const value &o : orders->get_array()) {
        const object *order = objectOf(&o);
        const value *items = order ? member(*order, "items") : nullptr;
        if (!items || !items->is_array())
            continue;
        for (const value &item : items->get_array()) {
            if (const object *i = objectOf(&item)) {
                if (const auto id = textOf(member(*i, "promotionId")))
                    ids.insert(*id);
            }
        }
    }
    // Set inside change(), so the promotion run that follows already receives the order with the
    // earlier rounds' total and promotions.
    change([&] {
        m_active->priorRoundsTotal = total;
        m_active->priorPromotionIds = ids;
    });
}

// A start time means open and none means closed. A missing hook or a failed read leaves
// m_personalShiftOpen at its earlier value.
QCoro::Task<> TillScreenState::loadPersonalShift()
{
    const std::shared_ptr<TillPersonalShift> shift = m_hooks.personalShift;
    if (!shift)
        co_return;
    QPointer<TillScreenState> self(this);
    const RosterUser user = m_user;
    std::optional<QDateTime> since;
    try {
        since = co_await shift->openSince(m_api, user);
    } catch (const std::exception &e) {
        // The till treats a shift it cannot read as unknown, never as closed.
        qCInfo(lcTill) << "personal shift not read:" << e.what();
        co_return;
    }
    // If another cashier unlocked the till during the read, the answer belongs to the former one
    // and must not be applied to the new one.
    if (!self || !m_shown || self->m_user.id != user.id)
        co_return;
    change([&] { m_personalShiftOpen = since.has_value(); });
}

// True lets the sale go on. A shift known to be open passes at once; otherwise it is read again,
// and if it is closed the clock action runs, followed by another read. A shift that is still
// unknown passes, so a failed read does not stop selling.
QCoro::Task<bool> TillScreenState::ensurePersonalShift()
{
    if (m_personalShiftOpen == true)
        co_return true;
    QPointer<TillScreenState> self(this);
    co_await loadPersonalShift();
    if (!self)
        co_return false;
    const std::shared_ptr<TillPersonalShift> shift = m_hooks.personalShift;
    if (m_personalShiftOpen == false && m_shown && shift) {
        co_await shift->clockAction(m_api, m_user);
        if (!self)
            co_return false;
        co_await loadPersonalShift();
        if (!self)
            co_return false;
        // A comparison of an empty optional with false gives true for "not equal", so only a shift
        // known to be closed after the clock action blocks the sale.
        co_return m_personalShiftOpen != false;
    }
    co_return true;
}

QCoro::Task<> TillScreenState::lock()
{
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const std::optional<RosterUser> user = co_await dialogs->relock(m_api.locationId());
    if (!self || !m_shown || !user)
        co_return;
    unlocked(*user);
}

// The same cashier goes on with the same order. For another one the order is parked without
// persistHold(), so it gets no hold on the server here, and resetAfterSend() has to come after the
// append because it replaces m_active.
void TillScreenState::unlocked(const RosterUser &user)
{
    const bool other = user.id != m_user.id;
    change([&] {
        if (other) {
            // Held on this screen only: the next cashier must not ring up on it.
            if (!m_active->isEmpty())
                m_parked.append(m_active);
            resetAfterSend();
            // The personal shift read belongs to the cashier who left.
            m_personalShiftOpen.reset();
        }
        m_user = user;
    });
    emit activeUserChanged(user.id);
    if (other && m_started)
        spawn(loadPersonalShift());
}

// ---- Holds

object TillScreenState::preorderOf(const TillOrder &order) const
{
    // holdRecord() and banquet() both send this object, and applyPreorderDiscounts() and
    // linesFromPreorder() read it back. A key changed here has to be changed there as well.
    const QString lang = language();
    object p;
    array lines;
    for (const OrderLine &l : order.lines)
        lines.push_back(l.toApi(lang));
    p["lines"] = std::move(lines);
    p["guests"] = order.guests;
    p["discountPercent"] = order.discountPercent;
    p["discountAmount"] = order.discountAmount ? value(*order.discountAmount) : value(nullptr);
    p["discountName"] = textOrNull(order.discountNameForApi());
    p["discountPresets"] = discountPresetsToJson(order.discountPresets);
    return p;
}

object TillScreenState::holdRecord(const TillOrder &order) const
{
    object preorder;
    // Lets applyHolds() recognise an order that is already on this till when the server's list
    // brings it back.
    preorder["clientId"] = json::jstr(order.clientUuid);
    for (auto &kv : preorderOf(order))
        preorder[kv.key()] = kv.value();
    preorder["priority"] = order.priority;
    preorder["total"] = order.total();
    if (order.delivery)
        preorder["delivery"] = order.delivery->toApi();
    if (order.channel)
        preorder["channel"] = json::jstr(*order.channel);

    object body;
    body["guestName"] = json::jstr(order.displayName(generalL(language())));
    body["guestPhone"] = "";
    body["guests"] = order.guests;
    body["startsAt"] = json::jstr(utcIsoText(QDateTime::currentDateTimeUtc()));
    body["tableId"] = order.table ? value(json::jstr(order.table->id)) : value(nullptr);
    body["preorder"] = std::move(preorder);
    body["userId"] = json::jstr(m_user.id);
    return body;
}

// The order is on the parked list before the server answers, so it can be reopened at once;
// persistHold() adds its hold id later.
void TillScreenState::park()
{
    if (m_active->isEmpty())
        return;
    const TillOrderPtr order = m_active;
    change([&] {
        m_parked.append(m_active);
        m_active = newOrder();
        m_selectedId.reset();
        m_guest = 1;
    });
    spawn(persistHold(order));
}

QCoro::Task<> TillScreenState::persistHold(TillOrderPtr order)
{
    QPointer<TillScreenState> self(this);
    const object body = holdRecord(*order);
    // A copy in the coroutine's frame, because the member would be gone if the screen were
    // destroyed during the call.
    const TovuApi api = m_api;
    try {
        const QString id = co_await api.createHold(body);
        // Until this is set, leaveQuestion() counts the order as held on this till only, and
        // openParked() has nothing to release.
        order->holdId = id;
    } catch (const std::exception &e) {
        qCInfo(lcTill) << "hold not saved on the server:" << e.what();
        // Held on this screen only, and the cashier should know it is not on the other tills.
        if (self && m_shown)
            toast(tillStateL(language()).holdNotSaved, true);
        co_return;
    }
    if (self && m_shown)
        change();
}

// Callers that arrive while a fetch is running wait for that one instead of starting another; a
// finished run is replaced. A copy is awaited because m_holdsLoad may be replaced or destroyed in
// the meantime.
QCoro::Task<> TillScreenState::loadHolds()
{
    if (!m_holdsLoad || m_holdsLoad->done())
        m_holdsLoad = detail::SharedRun<detail::Done>::start(fetchHolds());
    const detail::SharedRun<detail::Done> run = *m_holdsLoad;
    co_await run.wait();
}

// Works in two passes: the cached list first, so that holds appear without waiting for the server,
// then the refreshed one, which adds new holds and takes away those that are gone.
QCoro::Task<detail::Done> TillScreenState::fetchHolds()
{
    QPointer<TillScreenState> self(this);
    OfflineStore &store = OfflineStore::instance();
    if (const std::optional<JsonList> cached = store.cachedList(QStringLiteral("holds"))) {
        for (const TillOrderPtr &o : applyHolds(*cached))
            m_cachedHoldOrders.append(o);
    }
    // The held orders that stand for a server hold before the refresh: a fresh list without
    // their hold means another till opened them (or they were cancelled).
    QList<std::pair<std::weak_ptr<TillOrder>, QString>> standing;
    // Weak pointers are noted, so this list does not keep an order alive that is finished during
    // the refresh.
    for (const TillOrderPtr &o : m_parked) {
        if (o->holdId && !m_releasedHolds.contains(*o->holdId))
            standing.append({o, *o->holdId});
    }

    const bool refreshed = co_await store.refreshList(
        QStringLiteral("holds"),
        [](TovuApi api) -> QCoro::Task<array> { co_return co_await api.fetchHolds(); });
    // A failed refresh is no sign that a hold has gone, so the parked orders stay as they are.
    if (!refreshed || !self || !m_shown)
        co_return detail::Done{};

    const JsonList fresh
        = OfflineStore::instance().cachedList(QStringLiteral("holds")).value_or(JsonList{});
    QSet<QString> ids;
    for (const object &entry : fresh) {
        if (const auto id = textOf(member(entry, "id")))
            ids.insert(*id);
    }
    QList<TillOrderPtr> gone;
    for (const auto &[weak, holdId] : standing) {
        const TillOrderPtr o = weak.lock();
        // An order is dropped only if it is still parked under the same hold and was not released
        // here. One that was opened during the wait therefore stays on the till.
        if (o && o->holdId == holdId && !ids.contains(holdId) && m_parked.contains(o)
            && !m_releasedHolds.contains(holdId))
            gone.append(o);
    }
    m_cachedHoldOrders.clear();
    if (!gone.isEmpty()) {
        change([&] {
            for (const TillOrderPtr &o : gone)
                m_parked.removeAll(o);
        });
    }
    applyHolds(fresh);
    co_return detail::Done{};
}

// Overwrites the four discount fields, so an absent key clears the old value. A percentage of 150
// is cut to 100 and -5 is raised to 0.
void TillScreenState::applyPreorderDiscounts(TillOrder &order, const object &preorder) const
{
    order.discountPercent
        = std::clamp(intOf(member(preorder, "discountPercent")).value_or(0), 0, 100);
    order.discountAmount = moneyOf(member(preorder, "discountAmount"));
    order.discountName = textOf(member(preorder, "discountName"));
    const value *presets = member(preorder, "discountPresets");
    order.discountPresets = presets ? discountPresetsFromJson(*presets) : QList<DiscountPreset>{};
}

// Makes parked orders out of server holds that are not here yet and returns those it made. The
// lines are rebuilt from the menu's products, so without a menu it does nothing.
QList<TillOrderPtr> TillScreenState::applyHolds(const std::vector<object> &entries)
{
    const Menu *menu = heldMenu();
    if (!menu || !m_shown)
        return {};
    // Both ids are compared. An order just parked here has no hold id until createHold() answers,
    // but its client id already matches the server's entry.
    QSet<QString> clientIds{m_active->clientUuid};
    QSet<QString> holdIds;
    if (m_active->holdId)
        holdIds.insert(*m_active->holdId);
    for (const TillOrderPtr &o : m_parked) {
        clientIds.insert(o->clientUuid);
        if (o->holdId)
            holdIds.insert(*o->holdId);
    }

    QList<TillOrderPtr> created;
    for (const object &entry : entries) {
        const std::optional<QString> id = textOf(member(entry, "id"));
        if (!id)
            continue; // a hold without an id can be neither matched nor released
        // Static, so that the reference taken below stays valid. A hold with a missing or
        // malformed preorder is read as one without lines.
        static const object empty;
        const object &preorder
            = objectOf(member(entry, "preorder")) ? *objectOf(member(entry, "preorder")) : empty;
        const std::optional<QString> clientId = textOf(member(preorder, "clientId"));
        if (holdIds.contains(*id) || (clientId && clientIds.contains(*clientId)))
            continue;

        // Takes a number from the till, which is why the tests for a missing id and for duplicates
        // come first.
        TillOrderPtr order = newOrder();
        order->guests = std::max(
            1,
            intOf(member(preorder, "guests")).value_or(intOf(member(entry, "guests")).value_or(1)));
        applyPreorderDiscounts(*order, preorder);
        const value *priority = member(preorder, "priority");
        order->priority = priority && priority->is_bool() && priority->get_bool();
        order->channel = textOf(member(preorder, "channel"));
        if (const auto tableId = textOf(member(entry, "tableId"))) {
            for (const MenuTable &t : menu->tables) {
                if (t.id == *tableId) {
                    order->table = t;
                    break;
                }
            }
        }
        order->holdId = id;
        if (const object *d = objectOf(member(preorder, "delivery"))) {
            DeliveryInfo info;
            info.name = textOf(member(*d, "name")).value_or(QString());
            info.phone = textOf(member(*d, "phone")).value_or(QString());
            info.address = textOf(member(*d, "address")).value_or(QString());
            if (const auto at = textOf(member(*d, "at"))) {
                const QDateTime parsed = QDateTime::fromString(*at, Qt::ISODateWithMs);
                if (parsed.isValid())
                    info.at = parsed.toLocalTime();
            }
            order->delivery = info;
        }
        order->lines = linesFromPreorder(member(preorder, "lines"), *menu).first;
        // Tabs must reach the highest guest on a line: lines for guests 1 and 3 need at least 3
        // tabs, or guest 3 could not be chosen.
        for (const OrderLine &l : order->lines)
            order->guestTabs = std::max(order->guestTabs, l.guest);
        // Noted as the loop goes on, so an entry that stands twice in the list gives one order.
        holdIds.insert(*id);
        clientIds.insert(order->clientUuid);
        created.append(order);
    }
    if (!created.isEmpty())
        change([&] { m_parked.append(created); });
    return created;
}

// Rebuilds saved lines from the present menu. The second value counts the entries that could not
// be rebuilt; openBanquet() reports it to the cashier.
std::pair<QList<OrderLine>, int> TillScreenState::linesFromPreorder(const value *lines,
                                                                    const Menu &menu)
{
    QHash<QString, const MenuProduct *> products;
    for (const MenuProduct &p : menu.products) {
        if (!products.contains(p.id))
            products.insert(p.id, &p);
    }
    QHash<QString, const MenuPromotion *> promotions;
    for (const MenuPromotion &p : menu.promotions) {
        if (!promotions.contains(p.id))
            promotions.insert(p.id, &p);
    }
    QList<OrderLine> out;
    int skipped = 0;
    if (!lines || !lines->is_array())
        return {out, skipped};
    for (const value &v : lines->get_array()) {
        const object *item = objectOf(&v);
        const std::optional<QString> productId
            = item ? textOf(member(*item, "productId")) : std::nullopt;
        const MenuProduct *product = productId ? products.value(*productId, nullptr) : nullptr;
        const double quantity
            = item ? json::finiteNumber(member(*item, "quantity")).value_or(1) : 1;
        // A quantity of nothing or less cannot be rung up again, nor one beyond any real sale.
        if (!product || !(quantity > 0) || quantity > MaxPlausibleQuantity) {
            ++skipped;
            continue;
        }
        OrderLineOptions o;
        o.portion = json::finiteNumber(member(*item, "portion")).value_or(1.0);
        // The saved quantity does not say whether it is a count or a weight. For a product sold by
        // the piece, 2 gives qty 2 and 0.35 gives qty 1 with weight 0.35; for one sold by weight,
        // 2 becomes a weight of 2.
        if (product->soldByWeight || quantity != std::trunc(quantity)) {
            o.qty = 1;
            o.weight = quantity;
        } else {
            o.qty = qint64(quantity);
        }
        const MenuPromotion *promotion = nullptr;
        if (const auto promotionId = textOf(member(*item, "promotionId")))
            promotion = promotions.value(*promotionId, nullptr);
        if (promotion) {
            o.promotionId = promotion->id;
            o.promotionName = promotion->name;
            o.promotionKind = promotion->kind;
        }
        if (const auto variantId = textOf(member(*item, "variantId"))) {
            for (const ProductVariant &pv : product->variants) {
                if (pv.id == *variantId) {
                    o.variant = pv;
                    break;
                }
            }
        }
        QSet<QString> modifierIds;
        if (const value *mods = member(*item, "modifiers"); mods && mods->is_array()) {
            for (const value &m : mods->get_array()) {
                if (const object *mo = objectOf(&m)) {
                    if (const auto id = textOf(member(*mo, "id")))
                        modifierIds.insert(*id);
                }
            }
        }
        // Goes through the menu's groups rather than the saved list, so modifiers come in menu
        // order with the menu's present data, and ids it no longer has drop out.
        for (const ModifierGroup &g : product->modifierGroups) {
            for (const ModifierOption &m : g.modifiers) {
                if (modifierIds.contains(m.id))
                    o.modifiers.append(m);
            }
        }
        o.guest = std::max(1, intOf(member(*item, "guest")).value_or(1));
        o.course = intOf(member(*item, "course"));
        o.note = textOf(member(*item, "note"));
        o.mixId = textOf(member(*item, "mixId"));
        o.discountPercent = std::clamp(intOf(member(*item, "discountPercent")).value_or(0), 0, 100);
        if (const value *ex = member(*item, "excludedComponentIds"); ex && ex->is_array()) {
            for (const value &e : ex->get_array()) {
                if (const auto id = textOf(&e))
                    o.excludedComponentIds.append(*id);
            }
        }
        // The saved unit price is restored only for part portions and promotion lines, whose price
        // was set as an override. Other lines get no override from the saved record.
        if (o.portion != 1.0 || promotion)
            o.priceOverride = moneyOf(member(*item, "unitPrice"));
        out.append(OrderLine(*product, std::move(o)));
    }
    return {out, skipped};
}

// Swaps a parked order in and parks the active one if it has lines. An order with a hold is then
// claimed for this till by withdrawing the hold, locally first and then on the server.
void TillScreenState::openParked(const QString &clientUuid)
{
    const auto it = std::find_if(m_parked.cbegin(), m_parked.cend(), [&](const TillOrderPtr &o) {
        return o->clientUuid == clientUuid;
    });
    if (it == m_parked.cend())
        return;
    // Copied out of the list, because removeAll() below invalidates the iterator.
    const TillOrderPtr chosen = *it;
    change([&] {
        m_parked.removeAll(chosen);
        if (!m_active->isEmpty())
            m_parked.append(m_active);
        m_active = chosen;
        m_selectedId.reset();
        m_guest = 1;
    });
    if (chosen->holdId) {
        const QString holdId = *chosen->holdId;
        // Marked before the server is told, so that a fetchHolds() already under way does not
        // mistake the vanished hold for one taken by another till.
        m_releasedHolds.insert(holdId);
        // The cached copy is corrected at once, since fetchHolds() reads it first and could
        // otherwise find the hold there before the server has cancelled it.
        OfflineStore::instance().patchList(QStringLiteral("holds"), [holdId](JsonList list) {
            list.erase(
                std::remove_if(list.begin(),
                               list.end(),
                               [&](const object &e) { return textOf(member(e, "id")) == holdId; }),
                list.end());
            return list;
        });
        spawn(releaseHold(holdId));
    }
}

QCoro::Task<> TillScreenState::releaseHold(QString holdId)
{
    QPointer<TillScreenState> self(this);
    const TovuApi api = m_api;
    try {
        // Built ahead of the co_await for the same reason as the message text in tapProduct().
        const QString cancelled = QStringLiteral("cancelled");
        co_await api.setReservationStatus(holdId, cancelled);
    } catch (const std::exception &e) {
        qCInfo(lcTill) << "hold not released:" << e.what();
        if (self && m_shown)
            toast(tillMoneyL(language()).parkedOrderReleaseFailed, true);
    }
}

// ---- Banquets

QCoro::Task<> TillScreenState::banquet()
{
    const L &t = generalL(language());
    if (m_active->isEmpty()) {
        toast(t.buildBanquetPreorderFirst);
        co_return;
    }
    const Menu *menu = heldMenu();
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!menu || !dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const TillOrderPtr order = m_active;
    // Fewer than 2 guests is not taken as the size of a banquet, so 10 is proposed; 2 or more go
    // in unchanged.
    const int guests = order->guests < 2 ? 10 : order->guests;
    const std::optional<BanquetForm> form
        = co_await dialogs->banquet(menu->currency, guests, menu->tables, order->total());
    if (!self || !m_shown || !form)
        co_return;

    object body;
    body["guestName"] = json::jstr(form->name);
    body["guestPhone"] = json::jstr(form->phone);
    body["guests"] = form->guests;
    body["startsAt"] = json::jstr(utcIsoText(form->startsAt));
    body["tableId"] = form->table ? value(json::jstr(form->table->id)) : value(nullptr);
    body["note"] = form->note.isEmpty() ? value(nullptr) : value(json::jstr(form->note));
    // Works on the order for which the form was opened, even if another one is active by now. The
    // check after saving resets the screen only if that same order is still active.
    object preorder = preorderOf(*order);
    preorder["total"] = order->total();
    body["preorder"] = std::move(preorder);
    body["prepaid"] = form->prepaid;
    // A method is sent only with a deposit of at least 1; without one it is null.
    body["prepaidMethod"]
        = form->prepaid >= 1 ? value(json::jstr(form->prepaidMethod)) : value(nullptr);
    body["userId"] = json::jstr(m_user.id);

    const TovuApi api = m_api;
    try {
        // A rejection comes with the server's own text, which is shown as it is; other errors are
        // reported as a missing connection. Both return before the reset, so the order stays on
        // the till.
        co_await api.createBanquet(body);
    } catch (const ApiRejected &e) {
        if (self && m_shown)
            toast(e.text(), true);
        co_return;
    } catch (const std::exception &e) {
        qCInfo(lcTill) << "banquet not saved:" << e.what();
        if (self && m_shown)
            toast(generalL(language()).noConnectionBanquet, true);
        co_return;
    }
    if (!self || !m_shown)
        co_return;
    // The ordered lines now live in the banquet's pre-order.
    if (m_active == order)
        change([&] { resetAfterSend(); });
    toast(fmt(generalL(language()).banquetSavedFor,
              {{QStringLiteral("date"), fmtDateTime(form->startsAt)}}));
}

// Sets banquetId but no holdId, so parking this order and opening it again through openParked()
// does not cancel the booking.
void TillScreenState::openBanquet(const object &row)
{
    const Menu *menu = heldMenu();
    if (!menu)
        return;
    static const object empty;
    const object *p = objectOf(member(row, "preorder"));
    const object &preorder = p ? *p : empty;
    TillOrderPtr order = newOrder();
    order->banquetId = textOf(member(row, "id"));
    order->guestName = textOf(member(row, "guestName"));
    // Bounded before llround(), whose result is unspecified when it does not fit, and then raised
    // to at least 0. A prepaid value of 1250.6 becomes 1251 and -5 becomes 0.
    order->prepaid = std::max<qint64>(
        0,
        qint64(std::llround(
            std::clamp(json::finiteNumber(member(row, "prepaid")).value_or(0), -9e15, 9e15))));
    order->guests = std::max(
        1, intOf(member(preorder, "guests")).value_or(intOf(member(row, "guests")).value_or(1)));
    applyPreorderDiscounts(*order, preorder);
    if (const auto tableId = textOf(member(row, "tableId"))) {
        for (const MenuTable &t : menu->tables) {
            if (t.id == *tableId) {
                order->table = t;
                break;
            }
        }
    }
    const auto [lines, skipped] = linesFromPreorder(member(preorder, "lines"), *menu);
    order->lines = lines;
    for (const OrderLine &l : order->lines)
        order->guestTabs = std::max(order->guestTabs, l.guest);
    change([&] {
        if (!m_active->isEmpty())
            m_parked.append(m_active);
        m_active = order;
        m_selectedId.reset();
        m_guest = 1;
    });
    if (skipped > 0)
        toast(fmt(generalL(language()).preorderItemsMissing,
                  {{QStringLiteral("n"), QString::number(skipped)}}),
              true);
}

// ---- Delivery, loyalty, table, channel

QCoro::Task<> TillScreenState::delivery()
{
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const L &t = generalL(language());
    const TillOrderPtr order = m_active;
    // With a delivery already present the cashier first chooses between editing and removing;
    // editing continues to the form below, which receives the present details.
    if (order->delivery) {
        QList<TillOption> options{{QStringLiteral("edit"), t.editDetails},
                                  {QStringLiteral("remove"), t.removeDelivery}};
        const std::optional<QString> chosen = co_await dialogs->option(t.delivery, options);
        if (!self || !m_shown || !chosen || m_active != order)
            co_return;
        if (*chosen == QLatin1String("remove")) {
            change([&] { m_active->delivery.reset(); });
            co_return;
        }
    }
    const std::optional<DeliveryInfo> details = co_await dialogs->delivery(order->delivery);
    if (!self || !m_shown || !details || m_active != order)
        co_return;
    // A delivery and a sales channel exclude each other: setting one clears the other, here and in
    // setChannel().
    change([&] {
        m_active->delivery = details;
        m_active->channel.reset();
    });
}

QCoro::Task<> TillScreenState::loyalty()
{
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    const Menu *menu = heldMenu();
    if (!dialogs || !menu)
        co_return;
    QPointer<TillScreenState> self(this);
    const L &t = generalL(language());
    const TillOrderPtr order = m_active;
    // Copied now, because the menu may be replaced while the first dialog is open.
    const QString organizationId = menu->organizationId;
    if (order->customer) {
        QList<TillOption> options{{QStringLiteral("change"), t.changeGuest},
                                  {QStringLiteral("remove"), t.removeGuest}};
        const std::optional<QString> chosen = co_await dialogs->option(t.loyalty, options);
        if (!self || !m_shown || !chosen || m_active != order)
            co_return;
        if (*chosen == QLatin1String("remove")) {
            change([&] { m_active->customer.reset(); });
            co_return;
        }
    }
    const std::optional<LoyaltyCustomer> customer
        = co_await dialogs->customer(m_api, organizationId);
    if (!self || !m_shown || !customer || m_active != order)
        co_return;
    change([&] { m_active->customer = customer; });
}

QCoro::Task<> TillScreenState::pickTable()
{
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    if (!dialogs)
        co_return;
    QPointer<TillScreenState> self(this);
    const TillOrderPtr order = m_active;
    const std::optional<TablePick> pick = co_await dialogs->table(m_user.id, order->table);
    if (!self || !m_shown || !pick || m_active != order)
        co_return;
    change([&] { m_active->table = pick->table; });
}

void TillScreenState::setChannel(const std::optional<QString> &key)
{
    change([&] {
        m_active->channel = key;
        // Choosing a channel drops the delivery, while clearing the channel leaves it alone.
        if (key)
            m_active->delivery.reset();
    });
}

// ---- Gates

bool TillScreenState::canSend(const Menu &menu)
{
    const Capabilities &caps = menu.capabilities;
    // A table is demanded only if the rule is on, tables are served and listed, and the order has
    // no sales channel. The picker is only started here and the answer is false, so the cashier
    // has to send again after choosing.
    if (caps.requireTable && caps.tableService && !menu.tables.isEmpty() && !m_active->table
        && !m_active->channel) {
        toast(tillMoneyL(language()).tableRequired, true);
        spawn(pickTable());
        return false;
    }
    // Checked again at this point because a discount can arrive by other ways than the discount
    // dialogs, such as a hold or an order parked by another cashier.
    if (m_active->discount() > 0 && !m_user.has(u"order.discount")) {
        toast(generalL(language()).roleCannotDiscount, true);
        return false;
    }
    return true;
}

QCoro::Task<bool> TillScreenState::ensureCustomerForCertificates()
{
    const bool certificates
        = std::any_of(m_active->lines.cbegin(), m_active->lines.cend(), [](const OrderLine &l) {
              return l.product.isGiftCertificate;
          });
    if (!certificates || m_active->customer)
        co_return true;
    QPointer<TillScreenState> self(this);
    toast(generalL(language()).pickCustomerForCertificate, true);
    co_await loyalty();
    // loyalty() returns nothing, so the answer is read from the order: a cancelled picker leaves
    // no customer and stops the sale.
    co_return self && m_active->customer.has_value();
}

QCoro::Task<std::optional<QString>> TillScreenState::ensureShift()
{
    OfflineStore &store = OfflineStore::instance();
    if (const auto id = store.shiftId())
        co_return id;
    const L &t = generalL(language());
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    // Opening the cash shift needs both the permission and a dialog to enter the cash; without
    // either the cashier is sent to a manager and the sale stops.
    if (!m_user.has(u"shift.manage") || !dialogs) {
        toast(t.shiftNotOpenAskManager, true);
        co_return std::nullopt;
    }
    QPointer<TillScreenState> self(this);
    const std::optional<qint64> cash
        = co_await dialogs->number(t.openShiftCashInTill, 0, 0, 999999999);
    if (!self || !m_shown || !cash)
        co_return std::nullopt;
    const RosterUser user = m_user;
    try {
        // The cash is typed in whole units and passed in hundredths, so 500 becomes 50000. A true
        // result means the opening was queued, which is reported but does not stop the sale.
        const bool queued = co_await OfflineStore::instance().openShiftOrQueue(
            user, std::clamp<qint64>(*cash, 0, 999999999) * 100);
        if (queued && self && m_shown)
            toast(offlineOpsL(language()).shiftOpenedOffline);
    } catch (const ApiRejected &e) {
        if (self && m_shown)
            toast(e.text(), true);
        co_return std::nullopt;
    } catch (const std::exception &e) {
        qCInfo(lcTill) << "shift not opened:" << e.what();
        if (self && m_shown)
            toast(generalL(language()).noConnectionShiftOpen, true);
        co_return std::nullopt;
    }
    // Read from the store again, since the call above tells only whether the opening was queued,
    // not the shift's id.
    co_return OfflineStore::instance().shiftId();
}

// Describes m_active at the moment of the call, so callers build it before the wait in which
// another order could become active.
object TillScreenState::body(const std::optional<QString> &shiftId,
                             array payments,
                             qint64 bonusUsed,
                             array prepayments,
                             qint64 rounding,
                             qint64 serviceCharge,
                             qint64 tip) const
{
    OrderApiInputs in;
    in.cashierId = m_user.id;
    in.language = language();
    in.locationId = m_api.locationId();
    in.shiftId = shiftId;
    in.payments = std::move(payments);
    in.prepayments = std::move(prepayments);
    in.bonusUsed = bonusUsed;
    in.rounding = rounding;
    in.serviceCharge = serviceCharge;
    in.tip = tip;
    return m_active->toApi(in);
}

// ---- Leaving the till

QCoro::Task<> TillScreenState::sendToKitchen()
{
    return once([this] { return sendToKitchenRun(); });
}

QCoro::Task<> TillScreenState::prepay()
{
    return once([this] { return prepayRun(); });
}

QCoro::Task<> TillScreenState::pay()
{
    return once([this] { return payRun(); });
}

// The gates before an order goes out: the cashier's personal shift, a customer for gift
// certificates, the open cash shift. The shift's id, or nothing when a gate stopped the sale or the
// till closed meanwhile.
QCoro::Task<std::optional<QString>> TillScreenState::passPaymentGates()
{
    QPointer<TillScreenState> self(this);
    const auto gone = [&] {
        return !self || !self->m_shown;
    };
    // gone() is evaluated after the awaited gate has finished, so it sees a screen that closed
    // during that gate. The first gate that fails keeps the later ones from opening their dialogs.
    if (!co_await ensurePersonalShift() || gone())
        co_return std::nullopt;
    if (!co_await ensureCustomerForCertificates() || gone())
        co_return std::nullopt;
    std::optional<QString> shiftId = co_await ensureShift();
    if (gone())
        co_return std::nullopt;
    co_return shiftId;
}

QCoro::Task<> TillScreenState::sendToKitchenRun()
{
    const Menu *menu = heldMenu();
    if (!menu || m_active->isEmpty() || !canSend(*menu))
        co_return;
    QPointer<TillScreenState> self(this);
    const auto gone = [&] {
        return !self || !self->m_shown;
    };
    const std::optional<QString> shiftId = co_await passPaymentGates();
    if (!shiftId || gone())
        co_return;
    const TillOrderPtr order = m_active;
    // The tickets are prepared before the wait, from the order and menu as they are now, but fired
    // after the order is queued. If queueing throws, nothing goes to the kitchen.
    const std::function<void()> tickets = kitchenTickets(order);
    // The whole order goes to the server, lines held for a later course included.
    co_await OfflineStore::instance().enqueueOrder(body(shiftId, {}));
    // Comes before the test of the screen: the order is queued by now, so the kitchen needs its
    // tickets even if the till has closed.
    tickets();
    if (gone())
        co_return;
    if (m_active == order)
        change([&] { resetAfterSend(); });
    toast(generalL(language()).sentToKitchen);
}

QCoro::Task<> TillScreenState::prepayRun()
{
    const Menu *menu = heldMenu();
    if (!menu || m_active->isEmpty() || !canSend(*menu))
        co_return;
    const L &t = generalL(language());
    if (m_active->banquetId) {
        toast(t.depositAlreadyOnOrder);
        co_return;
    }
    if (!m_user.has(u"order.pay")) {
        toast(t.roleCannotTakePayments, true);
        co_return;
    }
    QPointer<TillScreenState> self(this);
    const auto gone = [&] {
        return !self || !self->m_shown;
    };
    const std::optional<QString> shiftId = co_await passPaymentGates();
    if (!shiftId || gone())
        co_return;
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    // Fetched again, because the gates may have waited for dialogs while the held menu was
    // replaced. The currency is then copied for the same reason.
    menu = heldMenu();
    if (!dialogs || !menu)
        co_return;
    const QString currency = menu->currency;
    const std::optional<array> prepayments
        = co_await dialogs->prepayment(currency, m_active->total());
    if (!prepayments || gone())
        co_return;
    const TillOrderPtr order = m_active;
    const std::function<void()> tickets = kitchenTickets(order);
    co_await OfflineStore::instance().enqueueOrder(body(shiftId, {}, 0, *prepayments));
    // With a total of 10000 and prepayments of 3000, the cashier is told that 7000 remains.
    const qint64 rest = order->total() - amountsOf(*prepayments);
    tickets();
    if (gone())
        co_return;
    if (m_active == order)
        change([&] { resetAfterSend(); });
    toast(
        fmt(generalL(language()).prepaymentAccepted,
            {{QStringLiteral("rest"), formatMoney(rest)}, {QStringLiteral("currency"), currency}}));
}

QCoro::Task<> TillScreenState::payRun()
{
    const Menu *menu = heldMenu();
    if (!menu || m_active->isEmpty())
        co_return;
    if (!m_user.has(u"order.pay")) {
        toast(generalL(language()).roleCannotTakePayments, true);
        co_return;
    }
    if (!canSend(*menu))
        co_return;
    QPointer<TillScreenState> self(this);
    const auto gone = [&] {
        return !self || !self->m_shown;
    };
    const std::optional<QString> shiftId = co_await passPaymentGates();
    if (!shiftId || gone())
        co_return;
    menu = heldMenu();
    if (!menu)
        co_return;
    // From here on the code works with copies of the menu's values, since the menu may be replaced
    // while the bonus or payment dialog is open.
    const QString currency = menu->currency;
    const double bonusMaxPayment = menu->loyalty.bonusMaxPayment;
    const std::optional<SalesAggregator> aggregator = [&]() -> std::optional<SalesAggregator> {
        if (!m_active->channel)
            return std::nullopt;
        for (const SalesAggregator &a : menu->aggregators) {
            if (a.key == *m_active->channel)
                return a;
        }
        return std::nullopt;
    }();
    const QString defaultKey = defaultPaymentMethodKey(menu);
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    const std::shared_ptr<TillReceipts> receipts = m_hooks.receipts;
    const std::shared_ptr<TillDisplay> display = m_hooks.display;

    const qint64 total = m_active->total();
    const qint64 deposit = depositFor(m_active->prepaid, total);
    // Points can be offered only against what the deposit leaves open, and without a customer the
    // cap is 0, which skips the question.
    const qint64 cap
        = m_active->customer
              ? bonusCap(m_active->customer->bonusBalance, total - deposit, bonusMaxPayment)
              : 0;
    qint64 bonus = 0;
    if (cap >= 1 && dialogs) {
        const std::optional<qint64> answer = co_await dialogs->bonus(currency, cap);
        if (gone())
            co_return;
        // No answer counts as 0 points and the payment goes on; the cashier can still cancel in
        // the payment dialog.
        bonus = std::clamp<qint64>(answer.value_or(0), 0, cap);
    }

    // A total of 10000 with a deposit of 3000 and a bonus of 500 leaves 6500. With less than 1 due
    // the payment dialog is skipped and taken keeps its defaults.
    const qint64 due = total - deposit - bonus;
    PaymentResult taken;
    if (due >= 1) {
        if (!dialogs)
            co_return;
        // The dialog may call this after the screen has gone, so it goes through the QPointer.
        const std::function<void(const PaymentProgress &)> onProgress
            = [self](const PaymentProgress &p) {
                  if (!self)
                      return;
                  self->m_paymentProgress = p;
                  self->publishDisplay();
              };
        const std::optional<PaymentResult> result
            = co_await dialogs->payment(currency, due, aggregator, onProgress);
        // Cleared before the result is looked at, so the display stops showing a payment after a
        // cancelled one as well.
        if (self) {
            m_paymentProgress.reset();
            publishDisplay();
        }
        if (!result || gone())
            co_return;
        taken = *result;
    }

    // The deposit is passed along with the payments just taken, and the one resulting list serves
    // both the queued order and the receipt, so the two agree.
    const array settled = settlementPayments(deposit, defaultKey, taken.payments);
    const TillOrderPtr order = m_active;
    const QString lang = language();
    const QString cashierName = OfflineStore::instance().receiptCashierName(m_user.name);
    const std::function<void()> tickets = kitchenTickets(order);
    // If this throws, everything below is skipped: the order stays active, with no tickets and no
    // receipt, and once() clears the busy flag.
    co_await OfflineStore::instance().enqueueOrder(
        body(shiftId, settled, bonus, {}, taken.rounding, taken.serviceCharge, taken.tip));
    // From here the sale stands; the screen may be gone, so only local copies are used below.
    tickets();
    if (display)
        display->showThanks(taken.change, currency, lang);

    QStringList receipt;
    ReceiptPrinterInfo printer;
    if (receipts) {
        // A server that is reachable answers the order at once; its number then goes on the
        // receipt. Offline, or when it is slow, the receipt carries the till's own number.
        const std::optional<qint64> serverNumber
            = co_await OfflineStore::instance().awaitServerOrderNumber(order->clientUuid,
                                                                       ServerNumberWait);
        if (serverNumber)
            order->serverNumber = serverNumber;
        printer = co_await receipts->loadPrinter();
        ReceiptAmounts amounts;
        amounts.bonusUsed = bonus;
        amounts.change = taken.change;
        amounts.payments = settled;
        amounts.rounding = taken.rounding;
        amounts.serviceCharge = taken.serviceCharge;
        amounts.tip = taken.tip;
        // Built even when no printer is configured, because m_lastReceipt keeps it for reprint();
        // whether it is printed is decided further down.
        receipt = receipts->buildCheck(cashierName, *order, false, printer.width, amounts);
    }
    if (self && self->m_shown) {
        change([&] {
            if (receipts)
                m_lastReceipt = receipt;
            // The receipt steps above wait, and another order may have become active in that time;
            // that one must not be reset.
            if (m_active == order)
                resetAfterSend();
        });
        TapSound::instance()->success();
        const L &t = generalL(lang);
        toast(taken.change < 1 ? t.paid
                               : fmt(t.paidWithChange,
                                     {{QStringLiteral("amount"), formatMoney(taken.change)},
                                      {QStringLiteral("currency"), currency}}));
    }
    // Stands outside the test of the screen, so the receipt is printed even if the till has
    // closed; only the message about a failure needs the screen.
    if (receipts && printer.configured) {
        const std::optional<QString> failure = co_await receipts->print(receipt);
        if (failure && self && self->m_shown)
            toast(fmt(generalL(lang).receiptDidNotPrint, {{QStringLiteral("e"), *failure}}), true);
    }
}

std::function<void()> TillScreenState::kitchenTickets(TillOrderPtr order) const
{
    // Returns a function so that lines and stations are settled before the order is queued while
    // printing starts after. With nothing to print it returns one that does nothing, so callers
    // can call the result without a test.
    const Menu *menu = heldMenu();
    const std::shared_ptr<TillKitchen> kitchen = m_hooks.kitchen;
    if (!menu || menu->kitchenStations.isEmpty() || !kitchen)
        return [] {
        };
    QList<OrderLine> lines;
    for (const OrderLine &l : order->lines) {
        if (!l.course) // later courses are fired from the tables screen
            lines.append(l);
    }
    if (lines.isEmpty())
        return [] {
        };
    // Everything is taken now: the tickets go out even when the screen closes meanwhile.
    QPointer<TillScreenState> self(const_cast<TillScreenState *>(this));
    const QList<KitchenStationConfig> stations = menu->kitchenStations;
    const QString cashierName = OfflineStore::instance().receiptCashierName(m_user.name);
    const std::shared_ptr<TillReceipts> receipts = m_hooks.receipts;
    // The locals are captured by value and passed on by value, so the printing does not refer back
    // to variables of this call.
    return [=] {
        spawn(fireTickets(self, order, lines, stations, cashierName, kitchen, receipts));
    };
}

QCoro::Task<> TillScreenState::fireTickets(QPointer<TillScreenState> self,
                                           TillOrderPtr order,
                                           QList<OrderLine> lines,
                                           QList<KitchenStationConfig> stations,
                                           QString cashierName,
                                           std::shared_ptr<TillKitchen> kitchen,
                                           std::shared_ptr<TillReceipts> receipts)
{
    int width = 48;
    if (receipts) {
        const ReceiptPrinterInfo printer = co_await receipts->loadPrinter();
        width = printer.width;
    }
    // Runs before self is looked at, because the tickets do not need the screen; only the report
    // of failures does.
    const QList<KitchenTicketFailure> failures
        = co_await kitchen->fire(*order, lines, stations, cashierName, width);
    if (failures.isEmpty() || !self || !self->m_shown)
        co_return;
    const KitchenStationsL &t = kitchenStationsL(self->language());
    // The failures are gathered into one message, a line for each, instead of several messages
    // following one another.
    QStringList texts;
    for (const KitchenTicketFailure &f : failures)
        texts.append(fmt(f.duplicate ? t.duplicateNotPrinted : t.ticketNotPrinted,
                         {{QStringLiteral("station"), f.station}, {QStringLiteral("e"), f.error}}));
    self->toast(texts.join(QLatin1Char('\n')), true);
}

QCoro::Task<> TillScreenState::preCheck()
{
    const std::shared_ptr<TillReceipts> receipts = m_hooks.receipts;
    if (m_active->isEmpty() || !receipts)
        co_return;
    QPointer<TillScreenState> self(this);
    const ReceiptPrinterInfo printer = co_await receipts->loadPrinter();
    if (!self || !m_shown)
        co_return;
    const QString cashierName = OfflineStore::instance().receiptCashierName(m_user.name);
    // The flag is true here and false in payRun(), and the amounts are empty because nothing has
    // been paid. m_active is read after the wait, so the check shows the order as it is now.
    const QStringList lines = receipts->buildCheck(cashierName, *m_active, true, printer.width, {});
    co_await showReceipt(generalL(language()).preCheck, lines, printer);
}

QCoro::Task<> TillScreenState::reprint()
{
    const L &t = generalL(language());
    if (!m_lastReceipt) {
        toast(t.noPaidReceiptsYet);
        co_return;
    }
    const std::shared_ptr<TillReceipts> receipts = m_hooks.receipts;
    if (!receipts)
        co_return;
    QPointer<TillScreenState> self(this);
    // The stored text is shown rather than built again, so it matches the receipt of the sale even
    // though that order has left the screen; only the printer's settings are loaded anew.
    const QStringList lines = *m_lastReceipt;
    const ReceiptPrinterInfo printer = co_await receipts->loadPrinter();
    if (!self || !m_shown)
        co_return;
    co_await showReceipt(t.lastReceipt, lines, printer);
}

QCoro::Task<> TillScreenState::showReceipt(QString title,
                                           QStringList lines,
                                           ReceiptPrinterInfo printer)
{
    const std::shared_ptr<TillDialogs> dialogs = m_hooks.dialogs;
    const std::shared_ptr<TillReceipts> receipts = m_hooks.receipts;
    if (!dialogs || !receipts)
        co_return;
    QPointer<TillScreenState> self(this);
    // The lambda is no coroutine itself: it hands copies to printFromPreview(), whose frame then
    // owns them, so a running print does not depend on the lambda or the preview.
    std::function<QCoro::Task<std::optional<QString>>()> print = [self, receipts, lines] {
        return printFromPreview(self, receipts, lines);
    };
    co_await dialogs->receiptPreview(title, lines, printer, print);
}

QCoro::Task<std::optional<QString>> TillScreenState::printFromPreview(
    QPointer<TillScreenState> self, std::shared_ptr<TillReceipts> receipts, QStringList lines)
{
    // A failure goes two ways: back to the preview that asked for the print, and to a message if
    // the till is still shown.
    std::optional<QString> failure = co_await receipts->print(lines);
    if (failure && self && self->m_shown)
        self->toast(*failure, true);
    co_return failure;
}

// Builds a result with a single entry of 0 in the default method, so that a payment with nothing
// due still has a payments list that is not empty.
PaymentResult nothingDuePayment()
{
    PaymentResult nothingDue;
    boost::json::object zero;
    zero["method"] = defaultPaymentMethodKey().toStdString();
    zero["amount"] = 0;
    nothingDue.payments.push_back(std::move(zero));
    return nothingDue;
}

} // namespace tovu
