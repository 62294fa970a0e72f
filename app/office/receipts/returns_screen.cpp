/*
 * Takes back goods without a receipt: the cashier picks products from the menu, sets quantities,
 * prices, the payment method, a reason and whether the goods return to stock, and the return goes
 * to the server, followed by a printed slip if a printer is configured. ReturnsState holds the
 * form; the widgets write into it through its setters and follow its signals: linesChanged for a
 * new set of rows, changed for totals and buttons, qtyRewritten for one quantity field. As the
 * input lives in the state and in a few screen members, the widgets can be thrown away and rebuilt
 * on a new language, tab or width. submit() asks, sends, prints and reports, and checks after each
 * wait that the state still exists. Dialogs, toasts and the closing of the screen go through
 * ReturnsPrompts.
 */
#include "returns_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "i18n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "line_amount.h"
#include "locale_scope.h"
#include "money_input_formatter.h"
#include "money_rules.h"
#include "navigator.h"
#include "office_form.h"
#include "offline_store.h"
#include "printer.h"
#include "printer_receipt.h"
#include "printer_settings.h"
#include "printer_words.h"
#include "theme.h"
#include "till_hooks.h"
#include "tovu_toast.h"
#include "unsaved_guard.h"
#include "uuid.h"

#include "i18n/returns_l10n.h"
#include "i18n/tools_l10n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcReturns, "tovu.returns")

namespace tovu {

namespace {

OfflineStore &store()
{
    return OfflineStore::instance();
}

QString lang()
{
    return formattingLanguage();
}

// Empty while no menu is loaded. The texts that put the currency after an amount are trimmed for
// this case, so that no trailing space is left.
QString currency()
{
    const auto &menu = store().menu();
    return menu ? menu->currency : QString();
}

// A quantity as JSON: a whole number as an integer, else the fraction.
boost::json::value qtyValue(double qty)
{
    // 2.0 is sent as 2 and 0.5 as 0.5. The bound keeps the cast within the range of a 64-bit
    // integer; a larger whole number stays a double.
    if (std::floor(qty) == qty && std::abs(qty) < 1e15)
        return std::int64_t(qty);
    return qty;
}

} // namespace

qint64 ReturnLine::total() const
{
    return lineAmount(price, qty);
}

// ---- State -------------------------------------------------------------------------------------

ReturnsState::ReturnsState(TovuApi api,
                           RosterUser user,
                           std::shared_ptr<ReturnsPrompts> prompts,
                           QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_prompts(std::move(prompts))
{}

// Text for a quantity field: at most three decimals, without trailing zeros and with a dot
// whatever the language. 3.0 gives "3", 1.5 goes through "1.500" to "1.5", and 0.33333 gives
// "0.333". The rounding touches the text alone; the quantity kept in the line is not changed by
// it.
QString ReturnsState::qtyText(double qty)
{
    const double rounded = std::round(qty * 1000) / 1000;
    if (std::floor(rounded) == rounded)
        return QString::number(qint64(rounded));
    QString text = QString::number(rounded, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Reads a typed quantity, with a comma or a dot as the decimal separator: "1,5" gives 1.5. Empty
// text, "1.2.3", zero, negative numbers and anything above MaxPlausibleQuantity give none, which
// typeQty() takes as "keep the last quantity".
std::optional<double> ReturnsState::typedQty(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0 || v > MaxPlausibleQuantity)
        return std::nullopt;
    return v;
}

// Reads a typed price as whole currency units and gives minor units. Characters that are not
// digits are skipped, so grouping spaces do no harm: "1 250" is read as 1250 and gives 125000.
// Text without digits gives 0.
qint64 ReturnsState::typedPrice(const QString &text)
{
    qint64 whole = 0;
    for (const QChar c : text) {
        if (!c.isDigit() || c.digitValue() < 0)
            continue;
        // Never past the plausible range, however many digits come.
        if (whole > MaxPlausibleMoney / 1000)
            break;
        whole = whole * 10 + c.digitValue();
    }
    return multiplyMoney(whole, 100);
}

qint64 ReturnsState::total() const
{
    MoneySum sum;
    for (const ReturnLine &line : m_lines)
        sum += line.total();
    return sum.value();
}

// The payment method, chosen on the first call if none was set: cash when it is active or when no
// method is active at all, else the first active one, so card and transfer in that order give
// card. The choice is stored, so later calls keep it even if the active methods change.
QString ReturnsState::method()
{
    if (!m_method) {
        const QStringList keys = activePaymentMethodKeys();
        m_method = keys.contains(QStringLiteral("cash")) || keys.isEmpty() ? QStringLiteral("cash")
                                                                           : keys.first();
    }
    return *m_method;
}

// The menu products that can be returned and match the search; gift certificates are left out. The
// query is matched against the names in all languages of the product, not just the one on screen.
// The list is empty while no menu is loaded.
QList<MenuProduct> ReturnsState::products(const QString &query) const
{
    QList<MenuProduct> out;
    const auto &menu = store().menu();
    if (!menu)
        return out;
    for (const MenuProduct &p : menu->products) {
        if (p.isGiftCertificate)
            continue;
        QVariantList names;
        for (const LanguageMap::Entry &entry : p.name.entries)
            names.append(entry.text.value_or(QString()));
        if (officeSearchMatch(query, names))
            out.append(p);
    }
    return out;
}

// The form as one comparable value for the unsaved guard. It takes the parsed quantity and price
// rather than the field texts, and the trimmed reason, so typing "1.0" over "1" or adding a space
// after the reason gives an equal snapshot.
QVariant ReturnsState::snapshot() const
{
    QVariantList lines;
    for (const ReturnLine &line : m_lines)
        lines.append(QVariantList{line.product.id, line.qty, line.price});
    return QVariantMap{{QStringLiteral("lines"), lines},
                       {QStringLiteral("reason"), m_reason.trimmed()},
                       {QStringLiteral("method"), m_method.value_or(QString())},
                       {QStringLiteral("restock"), m_restock}};
}

// A product that already has a line gets one more piece there instead of a second line. That path
// goes through setQty(), which rewrites a single field, so the rows are not rebuilt and
// linesChanged is not sent.
void ReturnsState::add(const MenuProduct &product)
{
    for (int i = 0; i < int(m_lines.size()); ++i)
        if (m_lines[size_t(i)].product.id == product.id) {
            setQty(i, m_lines[size_t(i)].qty + 1);
            return;
        }
    ReturnLine line;
    line.product = product;
    line.price = product.basePrice;
    // The quantity itself is left at the default of ReturnLine, so this text has to agree with
    // that default.
    line.qtyField = QStringLiteral("1");
    line.priceField = formatMoney(product.basePrice);
    m_lines.push_back(std::move(line));
    // linesChanged goes first, so that the rows exist for the new set of lines before changed
    // refreshes their amounts and buttons.
    emit linesChanged();
    emit changed();
}

// Gives null for an index outside the list. The pointer is good until m_lines next grows or
// shrinks, so it must not be kept.
ReturnLine *ReturnsState::lineAt(int line)
{
    return line >= 0 && line < int(m_lines.size()) ? &m_lines[size_t(line)] : nullptr;
}

// Sets a quantity from code, as the plus and minus buttons do. The field text is replaced too, and
// qtyRewritten tells the screen to show it; typing goes through typeQty(), which leaves the text
// alone.
void ReturnsState::setQty(int line, double qty)
{
    ReturnLine *l = lineAt(line);
    if (!l)
        return;
    l->qty = qty;
    l->qtyField = qtyText(qty);
    emit qtyRewritten(line);
    emit changed();
}

// Keeps the text exactly as typed and takes over the quantity when it can be read. Typing "0.5"
// passes through "0" and "0.", which are refused, so the former quantity holds until "0.5" is
// complete. qtyRewritten is not sent, as rewriting the field would disturb the typing.
void ReturnsState::typeQty(int line, const QString &text)
{
    ReturnLine *l = lineAt(line);
    if (!l)
        return;
    l->qtyField = text;
    if (const std::optional<double> qty = typedQty(text))
        l->qty = *qty;
    emit changed();
}

void ReturnsState::typePrice(int line, const QString &text)
{
    ReturnLine *l = lineAt(line);
    if (!l)
        return;
    l->priceField = text;
    // Unlike a quantity, a price is taken over whatever the text: a cleared field makes the price
    // 0, and the line then adds nothing to the total.
    l->price = typedPrice(text);
    emit changed();
}

void ReturnsState::plus(int line)
{
    if (line >= 0 && line < int(m_lines.size()))
        setQty(line, m_lines[size_t(line)].qty + 1);
}

// A quantity of 1 or less cannot be lowered, so minus never reaches zero: 1.5 may go down to 0.5,
// but 1 stays 1. A line is taken out with remove().
bool ReturnsState::minusEnabled(int line) const
{
    return line >= 0 && line < int(m_lines.size()) && m_lines[size_t(line)].qty > 1;
}

void ReturnsState::minus(int line)
{
    if (minusEnabled(line))
        setQty(line, m_lines[size_t(line)].qty - 1);
}

// The lines after the removed one move down by one index. Row widgets hold their index, so
// linesChanged has to follow for the rows to be built anew.
void ReturnsState::remove(int line)
{
    if (line < 0 || line >= int(m_lines.size()))
        return;
    m_lines.erase(m_lines.begin() + line);
    emit linesChanged();
    emit changed();
}

void ReturnsState::setMethod(QString key)
{
    m_method = std::move(key);
    emit changed();
}

void ReturnsState::setRestock(bool on)
{
    m_restock = on;
    emit changed();
}

void ReturnsState::setReason(QString reason)
{
    m_reason = std::move(reason);
    emit changed();
}

// The request without its clientUuid. submit() compares this text with the one sent before and
// adds the id afterwards; with the id inside, that comparison would be between a text with an id
// and one without.
boost::json::object ReturnsState::body() const
{
    boost::json::array items;
    // The name is sent as the product's "ru" label whatever language the screen uses. The price is
    // in minor units, as the line keeps it.
    for (const ReturnLine &line : m_lines)
        items.push_back(boost::json::object{{"productId", json::jstr(line.product.id)},
                                            {"name", json::jstr(line.product.label(u"ru"))},
                                            {"qty", qtyValue(line.qty)},
                                            {"price", line.price}});
    boost::json::object body;
    body["userId"] = json::jstr(m_user.id);
    body["shiftId"] = json::jstr(store().shiftId().value_or(QString()));
    body["items"] = std::move(items);
    body["method"] = json::jstr(m_method.value_or(QStringLiteral("cash")));
    const QString reason = m_reason.trimmed();
    // A blank reason is sent as an explicit null, so the key is present in the request either way.
    if (reason.isEmpty())
        body["reason"] = nullptr;
    else
        body["reason"] = json::jstr(reason);
    body["restock"] = m_restock;
    return body;
}

// Lets the cashier choose among the active payment methods, with the current one marked. Closing
// the dialog without a choice keeps the current method.
QCoro::Task<> ReturnsState::pickMethod()
{
    const QString language = lang();
    const PaymentWords words = screenPaymentWords(language);
    const QString current = method();
    QList<TillOption> options;
    for (const QString &key : activePaymentMethodKeys())
        options.append(
            TillOption{key, paymentMethodLabel(words, key), key == current, std::nullopt});
    // The state may be destroyed while the dialog is open, so the result is applied through a
    // guarded pointer and not through this.
    QPointer<ReturnsState> self(this);
    const std::optional<QString> chosen
        = co_await m_prompts->option(returnsL(language).howToGiveMoneyBack, options);
    if (self && chosen)
        setMethod(*chosen);
}

// Sends the return. It runs in a fixed order: the checks, the question, a copy of the form, the
// request, the slip, the success toast, the closing. m_busy is raised after the question is
// answered and lowered on each way out that still has a state. A failure of the request leaves the
// form as it was, so the cashier can try again.
QCoro::Task<> ReturnsState::submit()
{
    const QString language = lang();
    const ReturnsL &t = returnsL(language);
    if (m_busy)
        co_return;
    if (!store().shiftId()) {
        m_prompts->toast(toolsL(language).shiftIsNotOpen, true);
        co_return;
    }
    // Nothing to give back: an empty list, or lines whose prices are all 0, end here without a
    // message.
    if (m_lines.empty() || total() <= 0)
        co_return;
    const PaymentWords words = screenPaymentWords(language);
    const QString methodKey = method();
    const QString methodLabel = paymentMethodLabel(words, methodKey);
    const QString amount = formatMoney(total());
    ShiftQuestion question;
    question.title = t.makeReturnTitle;
    question.message = fmt(t.returnConfirm,
                           {{QStringLiteral("amount"), amount},
                            {QStringLiteral("currency"), currency()},
                            {QStringLiteral("method"), methodLabel}});
    if (m_restock)
        question.message += t.itemsBackToStock;
    question.confirmLabel = fmt(t.refundAmount, {{QStringLiteral("amount"), amount}});
    question.cancelLabel = t.cancel;
    question.danger = true;
    QPointer<ReturnsState> self(this);
    const bool yes = co_await m_prompts->confirm(question);
    // Everything may have changed while the question was open. m_busy is checked a second time
    // because it is not raised during the question, so another submit() may have been confirmed in
    // the meantime.
    if (!self || !shown() || !yes || m_busy)
        co_return;

    // The lines as sent: the slip and the toast name these, whatever is edited meanwhile.
    const std::vector<ReturnLine> sent = m_lines;
    const qint64 sentTotal = total();
    const std::optional<QString> reason
        = m_reason.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(m_reason.trimmed());
    const bool restock = m_restock;
    boost::json::object request = body();
    const std::string text = json::serialize(request);
    // The id belongs to the content of the request. Sending the same form again after a failure,
    // for instance when the answer was lost on the way, reuses the id, so both requests carry one
    // identity. Any change of a line, the reason, the method or the stock switch changes the text
    // and brings a new id.
    if (text != m_lastBody) {
        m_lastBody = text;
        m_clientUuid = newUuid();
    }
    request["clientUuid"] = json::jstr(*m_clientUuid);
    // From here until the slip is done the form counts as busy; changed makes the screen show the
    // spinner and disable the method, stock and reason controls.
    m_busy = true;
    emit changed();
    try {
        co_await m_api.createReturn(request);
    } catch (const ApiRejected &e) {
        // The server answered and refused: its own text is shown. m_lastBody and m_clientUuid
        // stay, so an unchanged retry repeats the same id.
        if (!self)
            co_return;
        m_busy = false;
        emit changed();
        if (shown())
            m_prompts->toast(e.text(), true);
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        // Rethrown to get at the message for the log; an exception that is not a std::exception
        // passes without a log line. In both cases the cashier is told that there is no connection
        // and that returns are made online: a return is not queued here.
        try {
            throw;
        } catch (const std::exception &e) {
            qCWarning(lcReturns) << "return failed:" << e.what();
        } catch (...) {
        }
        m_busy = false;
        emit changed();
        if (shown())
            m_prompts->toast(t.noConnectionReturnsOnline, true);
        co_return;
    }
    if (!self)
        co_return;
    // The return is made, so its id is used up. Without this reset, a second return with the very
    // same lines would go out under the id of the first.
    m_clientUuid.reset();
    m_lastBody.reset();
    const PrinterSettings settings = co_await PrinterSettings::load();
    if (!self)
        co_return;
    if (settings.configured()) {
        // The slip uses the product names in the language of the print layout, which need not be
        // the language of the screen.
        const QString paper = printLayout().language;
        QList<ReturnSlipLine> slipLines;
        for (const ReturnLine &line : sent)
            slipLines.append(ReturnSlipLine{line.product.label(paper), line.price, line.qty});
        const QStringList slip = ReceiptPrinter::buildReturnSlip(store().receiptCashierName(m_user),
                                                                 slipLines,
                                                                 methodKey,
                                                                 reason,
                                                                 restock,
                                                                 int(settings.width));
        try {
            // By now the return exists on the server, so a printer error is only shown as a toast
            // and the flow goes on to the success message and the closing.
            co_await ReceiptPrinter::printLines(settings, slip);
        } catch (const PrinterException &e) {
            if (self && shown())
                m_prompts->toast(e.message, true);
        }
        if (!self)
            co_return;
    }
    // Lowered before the check for a shown screen, so the state does not stay busy when that check
    // ends the flow.
    m_busy = false;
    emit changed();
    if (!shown())
        co_return;
    // Uses the total copied before sending, as the lines may have been edited while the request
    // and the printing ran.
    m_prompts->toast(fmt(t.returnMade,
                         {{QStringLiteral("amount"), formatMoney(sentTotal)},
                          {QStringLiteral("currency"), currency()}})
                         .trimmed(),
                     false);
    m_prompts->done();
}

// ---- Widget prompts ----------------------------------------------------------------------------

WidgetReturnsPrompts::WidgetReturnsPrompts(QWidget *screen)
    : m_screen(screen)
    , m_dialogs(std::make_shared<WidgetTillDialogs>(screen))
{}

// The flows may outlive the screen, so a toast for a screen that is gone is dropped.
void WidgetReturnsPrompts::toast(const QString &text, bool error)
{
    if (m_screen)
        showTovuToast(
            m_screen, text, ToastOptions{.kind = error ? ToastKind::error : ToastKind::success});
}

QCoro::Task<bool> WidgetReturnsPrompts::confirm(ShiftQuestion q)
{
    ConfirmOptions options;
    options.cancelLabel = q.cancelLabel;
    options.danger = q.danger;
    options.light = true;
    return confirmAction(m_screen.data(), q.confirmLabel, q.message, q.title, options);
}

QCoro::Task<std::optional<QString>> WidgetReturnsPrompts::option(QString title,
                                                                 QList<TillOption> options)
{
    return m_dialogs->option(std::move(title), std::move(options));
}

// Closes the screen's route with the result true. It does nothing when the screen is gone or
// stands in no navigator.
void WidgetReturnsPrompts::done()
{
    if (!m_screen)
        return;
    if (Navigator *nav = Navigator::of(m_screen))
        nav->closeRoute(m_screen, std::any(true));
}

// ---- Screen ------------------------------------------------------------------------------------

namespace {

// The screen width from which the lines and the menu stand next to each other: at 899 they are two
// tabs, at 900 two panes.
constexpr int SideBySideFrom = 900;

// The fill of a button on the form's cards: the fields' own fill, so it shows on the card.
QColor onCardFill()
{
    return withOpacity(rgba(palette::OfficeText), 0.08);
}

// The color counts only for a filled chip; an unfilled one takes the fill of the cards. The two
// tabs use this to mark the current one.
KitButton::Look chipLook(bool filled, QColor color = rgba(palette::AccentBlue))
{
    KitButton::Look look;
    look.fill = filled ? color : onCardFill();
    look.text = rgba(palette::OfficeText);
    look.minHeight = 44;
    look.radius = 10;
    look.fontPx = 15;
    look.paddingH = 14;
    return look;
}

KitText *heading(const QString &text)
{
    auto *h = new KitText(text, 13, rgba(palette::OfficeSecondary));
    h->setWeight(QFont::DemiBold);
    return h;
}

// A field in the form's look (the office look set on the body styles it).
QLineEdit *field(const QString &text, const QString &placeholder)
{
    auto *edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// A scroll area that shows the card under it, as the office form page's does.
QScrollArea *clearScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return scroll;
}

// A pane of the form: its small heading (side by side only) over a card with the pane's parts.
QWidget *formPane(const QString &title, const QList<QWidget *> &parts)
{
    // In the narrow layout the callers pass an empty title, as the tab above already names the
    // pane.
    auto *pane = new QWidget;
    auto *l = new QVBoxLayout(pane);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(8);
    if (!title.isEmpty())
        l->addWidget(heading(title));
    auto *card = new OfficeFormCard(QString(), parts);
    card->layout()->setContentsMargins(16, 16, 16, 16);
    // The cast is unchecked and holds as long as OfficeFormCard lays out its parts with a
    // QVBoxLayout.
    static_cast<QVBoxLayout *>(card->layout())->setSpacing(10);
    l->addWidget(card, 1);
    return pane;
}

} // namespace

ReturnsScreen::ReturnsScreen(TovuApi api,
                             RosterUser user,
                             std::shared_ptr<ReturnsPrompts> prompts,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ReturnsScreen"));
    // Prompts given by the caller replace the dialogs and toasts, so the flows can run without
    // them.
    if (!prompts)
        prompts = std::make_shared<WidgetReturnsPrompts>(this);
    m_state = new ReturnsState(std::move(api), std::move(user), std::move(prompts), this);
    QPointer<ReturnsScreen> guard(this);
    m_state->setShown([guard] { return !guard.isNull(); });
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, rgba(palette::OfficeBar));
    setPalette(pal);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *host = new QWidget;
    m_layout = new QVBoxLayout(host);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QPointer<ReturnsState> state(m_state);
    // The guard wraps the host that all content is placed in, so it outlives each rebuild. Its
    // callbacks hold the state through a QPointer, as they may be called when the state is gone.
    auto *unsaved = new UnsavedGuard(
        UnsavedGuard::Scope::Page,
        [state] { return state ? state->snapshot() : QVariant(); },
        [state]() -> FormSave {
            // While the form cannot be submitted there is no save function to give; otherwise
            // saving means the same submit() as the button, with its question.
            if (!state || !state->canSubmit())
                return nullptr;
            return [state]() -> QCoro::Task<void> {
                if (state)
                    co_await state->submit();
            };
        },
        host);
    outer->addWidget(unsaved);
    connect(m_state, &ReturnsState::changed, this, &ReturnsScreen::refreshTotals);
    connect(m_state, &ReturnsState::linesChanged, this, &ReturnsScreen::rebuildLines);
    // Puts a quantity set by code into its field. The signals are blocked so that the new text is
    // not reported as a change made in the field.
    connect(m_state, &ReturnsState::qtyRewritten, this, [this](int line) {
        if (line >= 0 && line < m_qtyFields.size()) {
            const QSignalBlocker block(m_qtyFields[line]);
            m_qtyFields[line]->setText(m_state->lines()[size_t(line)].qtyField);
        }
    });
    rebuild();
}

void ReturnsScreen::start(QCoro::Task<> task, const char *what)
{
    runInBackground(std::move(task), lcReturns(), what);
}

// A new language builds all texts again. What was typed survives, since the fields are filled from
// the state and from m_query.
void ReturnsScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void ReturnsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the threshold. Doing it on each resize would recreate
    // the fields and lose the focus and cursor while a window is being dragged.
    if ((width() >= SideBySideFrom) != m_sideBySide)
        rebuild();
}

void ReturnsScreen::showEvent(QShowEvent *event)
{
    // Built again once it stands in its window: the texts read the window's language.
    if (!m_built) {
        m_built = true;
        rebuild();
    }
    QWidget::showEvent(event);
}

// The search field over the list of matching products; a press on a product adds it to the return.
// The search text is kept in m_query, so it is still there after a tab switch or a rebuild.
QWidget *ReturnsScreen::productsPane()
{
    const ReturnsL &t = returnsL(this);
    auto *search = field(m_query, t.searchMenu);
    search->setObjectName(QStringLiteral("returnsSearch"));
    auto *list = new QWidget;
    m_productsList = list;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    const auto fill = [this, rows] {
        const ReturnsL &t = returnsL(this);
        // The rows can be deleted at once, as this runs while the pane is built or from the search
        // field, not from the click of a row. The stretch at the end is an item without a widget,
        // and deleting null does nothing.
        while (QLayoutItem *item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto message = [&](const QString &text) {
            auto *m = new KitText(text, 15, rgba(palette::OfficeSecondary));
            m->setWrap(true);
            m->setMaxLines(0);
            rows->addWidget(m);
        };
        if (!store().menu()) {
            message(t.menuNotLoaded);
        } else {
            const QList<MenuProduct> products = m_state->products(m_query);
            if (products.isEmpty())
                message(t.nothingFound);
            const QString language = LocaleScope::codeOf(this);
            for (const MenuProduct &p : products) {
                auto *row = new KitButton(p.label(language) + QStringLiteral("  ·  ")
                                              + formatMoney(p.basePrice),
                                          chipLook(false),
                                          {});
                row->setObjectName(QStringLiteral("returnsProduct_") + p.id);
                QPointer<ReturnsState> state(m_state);
                // The action holds its own copy of the product, so it does not depend on the list
                // the row was built from.
                if (!m_state->busy())
                    row->setAction([state, p] {
                        if (state)
                            state->add(p);
                    });
                rows->addWidget(row);
            }
        }
        rows->addStretch();
    };
    fill();
    // The list is the context object, so the connection ends with the rows it refills.
    connect(search, &QLineEdit::textChanged, list, [this, fill](const QString &text) {
        m_query = text;
        fill();
    });
    QScrollArea *scroll = clearScroll(list);
    return formPane(m_sideBySide ? t.menu : QString(), {search, scroll});
}

// The returned lines with the method, stock switch, reason and total under them. The object names
// set here are how refreshTotals() finds these widgets again; a renamed one would silently stop
// being updated.
QWidget *ReturnsScreen::linesPane()
{
    const ReturnsL &t = returnsL(this);
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("returnsLines"));
    new QVBoxLayout(host);
    host->layout()->setContentsMargins(0, 0, 0, 0);
    m_linesHost = host;
    QScrollArea *scroll = clearScroll(host);

    auto *method = new OfficePickerField(QString(), icons::arrowDropDown(), {});
    method->setObjectName(QStringLiteral("returnsMethod"));
    auto *restock = new OfficeSwitchRow(t.returnToStock, m_state->restock(), t.returnToStockHint);
    restock->setObjectName(QStringLiteral("returnsRestock"));
    QPointer<ReturnsState> state(m_state);
    connect(restock, &OfficeSwitchRow::switched, m_state, [state](bool on) {
        if (state)
            state->setRestock(on);
    });
    auto *reason = field(m_state->reason(), t.reasonHint);
    reason->setObjectName(QStringLiteral("returnsReason"));
    connect(reason, &QLineEdit::textChanged, m_state, &ReturnsState::setReason);
    auto *totalRow = new QWidget;
    auto *totals = new QHBoxLayout(totalRow);
    totals->setContentsMargins(0, 4, 0, 0);
    totals->addWidget(new KitText(t.toRefund, 15, rgba(palette::OfficeSecondary)));
    totals->addStretch();
    auto *total = new KitText({}, 24, rgba(palette::OfficeText));
    total->setObjectName(QStringLiteral("returnsTotal"));
    total->setWeight(QFont::Bold);
    totals->addWidget(total);
    QWidget *pane = formPane(m_sideBySide ? t.returnedItems : QString(),
                             {scroll,
                              kitDivider(rgba(palette::OfficeBorder)),
                              method,
                              restock,
                              new OfficeField(t.reason, reason),
                              totalRow});
    rebuildLines();
    return pane;
}

// Builds one row per line from the state. It runs when the set of lines changes; changes within a
// line go through refreshTotals() or the qtyRewritten handler, which keep the fields and their
// focus.
void ReturnsScreen::rebuildLines()
{
    if (!m_linesHost)
        return;
    const ReturnsL &t = returnsL(this);
    auto *rows = static_cast<QVBoxLayout *>(m_linesHost->layout());
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The old rows are hidden now and deleted later, because this can run from the click
            // of a row's own remove button, which must live until its handler returns.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These lists run parallel to the lines: entry i belongs to line i, and refreshTotals() relies
    // on it.
    m_qtyFields.clear();
    m_priceFields.clear();
    m_lineTotals.clear();
    m_minusButtons.clear();
    const auto &lines = m_state->lines();
    if (lines.empty()) {
        auto *empty = new KitText(t.addReturnedItems, 15, rgba(palette::OfficeSecondary));
        empty->setWrap(true);
        empty->setMaxLines(0);
        rows->addWidget(empty);
    }
    const QString language = LocaleScope::codeOf(this);
    for (int i = 0; i < int(lines.size()); ++i) {
        const ReturnLine &line = lines[size_t(i)];
        // The name and the line's amount over the controls, so narrow screens keep the name.
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("returnsLine"));
        auto *v = new QVBoxLayout(row);
        v->setContentsMargins(0, 4, 0, 4);
        v->setSpacing(4);
        auto *top = new QHBoxLayout;
        auto *name = new KitText(line.product.label(language), 15, rgba(palette::OfficeText));
        name->setObjectName(QStringLiteral("returnsLineName"));
        top->addWidget(name, 1);
        v->addLayout(top);
        auto *h = new QHBoxLayout;
        h->setSpacing(6);
        v->addLayout(h);
        QPointer<ReturnsState> state(m_state);
        auto *minus = new KitButton(QStringLiteral("−"), chipLook(false), {});
        minus->setToolTip(QStringLiteral("−"));
        minus->setObjectName(QStringLiteral("returnsMinus"));
        h->addWidget(minus);
        m_minusButtons.append(minus);
        auto *qty = field(line.qtyField, t.qty);
        qty->setAlignment(Qt::AlignCenter);
        qty->setFixedWidth(72);
        qty->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), qty));
        qty->setObjectName(QStringLiteral("returnsQty"));
        // textEdited reports typing alone and not text set by code. Otherwise a rounded text could
        // come back as the quantity: 0.3333 plus 1 is kept as 1.3333 but shown as "1.333".
        connect(qty, &QLineEdit::textEdited, m_state, [state, i](const QString &text) {
            if (state)
                state->typeQty(i, text);
        });
        h->addWidget(qty);
        m_qtyFields.append(qty);
        auto *plus = new KitButton(QStringLiteral("+"), chipLook(false), [state, i] {
            if (state)
                state->plus(i);
        });
        plus->setToolTip(QStringLiteral("+"));
        plus->setObjectName(QStringLiteral("returnsPlus"));
        h->addWidget(plus);
        auto *price = field(line.priceField, t.price);
        price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        price->setFixedWidth(110);
        price->setValidator(new MoneyInputFormatter(price));
        price->setObjectName(QStringLiteral("returnsPrice"));
        // Connected after the first text is set, so building a row does not send its price back
        // into the state.
        connect(price, &QLineEdit::textChanged, m_state, [state, i](const QString &text) {
            if (state)
                state->typePrice(i, text);
        });
        h->addWidget(price);
        m_priceFields.append(price);
        h->addStretch();
        auto *amount = new KitText(formatMoney(line.total()), 15, rgba(palette::OfficeText));
        amount->setObjectName(QStringLiteral("returnsLineTotal"));
        amount->setWeight(QFont::DemiBold);
        amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        top->addWidget(amount);
        m_lineTotals.append(amount);
        auto *remove = new KitButton(QStringLiteral("×"), chipLook(false), [state, i] {
            if (state)
                state->remove(i);
        });
        remove->setToolTip(t.removeItem);
        remove->setObjectName(QStringLiteral("returnsRemove"));
        KitButton::Look red = chipLook(false);
        red.text = rgba(palette::Red);
        remove->setLook(red);
        h->addWidget(remove);
        rows->addWidget(row);
        if (i + 1 < int(lines.size()))
            rows->addWidget(kitDivider(rgba(palette::OfficeBorder)));
    }
    rows->addStretch();
    refreshTotals();
}

// Brings the existing widgets in line with the state without recreating any, so it can run on each
// typed letter. It looks the widgets up under m_content by name and skips those that the current
// tab does not show.
void ReturnsScreen::refreshTotals()
{
    if (!m_content)
        return;
    const ReturnsL &t = returnsL(this);
    const QString language = LocaleScope::codeOf(this);
    const QString total = formatMoney(m_state->total());
    const QString cur = currency();
    if (auto *text = m_content->findChild<KitText *>(QStringLiteral("returnsTotal")))
        text->setText(QString(total + QLatin1Char(' ') + cur).trimmed());
    const auto &lines = m_state->lines();
    for (int i = 0; i < m_lineTotals.size() && i < int(lines.size()); ++i) {
        m_lineTotals[i]->setText(formatMoney(lines[size_t(i)].total()));
        QPointer<ReturnsState> state(m_state);
        // Set again on each refresh, since typing can also carry a quantity across the limit: 2
        // has a minus action, 1 has none.
        if (m_state->minusEnabled(i))
            m_minusButtons[i]->setAction([state, i] {
                if (state)
                    state->minus(i);
            });
        else
            m_minusButtons[i]->setAction({});
    }
    QPointer<ReturnsState> state(m_state);
    const bool busy = m_state->busy();
    if (auto *method = m_content->findChild<OfficePickerField *>(QStringLiteral("returnsMethod"))) {
        method->setValue(
            fmt(t.paymentType,
                {{QStringLiteral("method"),
                  paymentMethodLabel(screenPaymentWords(language), m_state->method())}}));
        // While a return is being sent the method cannot be changed: the tap is removed and the
        // field disabled.
        if (busy)
            method->setOnTap({});
        else
            method->setOnTap([this] { start(m_state->pickMethod(), "return method"); });
        method->setEnabled(!busy);
    }
    if (auto *restock = m_content->findChild<OfficeSwitchRow *>(QStringLiteral("returnsRestock"))) {
        restock->setOn(m_state->restock());
        restock->setEnabled(!busy);
    }
    if (auto *reason = m_content->findChild<QLineEdit *>(QStringLiteral("returnsReason")))
        reason->setEnabled(!busy);
    if (m_submit) {
        QString label = t.refund;
        // The amount stands on the button from one minor unit up; with nothing to refund the plain
        // word stays. Below a width of 600 the currency is left out to save room.
        if (m_state->total() >= 1) {
            label = fmt(t.refundAmount, {{QStringLiteral("amount"), total}});
            if (width() >= 600)
                label = QString(label + QLatin1Char(' ') + cur).trimmed();
        }
        // While sending, a small spinner stands in for the label; the button keeps its width.
        m_submit->setMinimumWidth(busy && m_submit->isVisible() ? m_submit->width() : 0);
        // The label is emptied while busy because the spinner stands in the same place, in the
        // button's own layout.
        m_submit->setLabel(busy ? QString() : label);
        if (m_submitSpinner)
            m_submitSpinner->setVisible(busy);
        // The action is given and taken here, so the button follows each change of the form;
        // submit() still makes its own checks.
        if (m_state->canSubmit())
            m_submit->setAction([this] { start(m_state->submit(), "return"); });
        else
            m_submit->setAction({});
    }
    // The tab exists in the narrow layout alone. Its label carries the number of lines, not of
    // pieces: three pieces of one product show as (1).
    if (!m_sideBySide)
        if (auto *tab = m_content->findChild<KitButton *>(QStringLiteral("returnsTabLines")))
            tab->setLabel(lines.empty() ? t.returnedItems
                                        : t.returnedItems + QStringLiteral(" (")
                                              + QString::number(lines.size()) + QLatin1Char(')'));
}

// Throws the whole content away and builds it from the state, m_query and m_tab. m_sideBySide is
// set first, because both panes read it for their titles and resizeEvent() compares against it.
void ReturnsScreen::rebuild()
{
    const ReturnsL &t = returnsL(this);
    m_sideBySide = width() >= SideBySideFrom;
    if (m_content) {
        // Hidden first and deleted later, since a tab button's own click leads here and that
        // button is part of the old content.
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget;
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    column->addWidget(
        officeAppBar(t.returnWithoutReceipt, {officeLockAction(this, true), gap}, true));

    QWidget *body = new QWidget;
    // The fields, switch and texts of the form take the office form's look from here.
    applyOfficeLook(body);
    body->setAutoFillBackground(false);
    if (m_sideBySide) {
        auto *h = new QHBoxLayout(body);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        // With both panes shown the lines get three fifths of the width and the menu two fifths.
        h->addWidget(linesPane(), 3);
        h->addWidget(productsPane(), 2);
    } else {
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 8, 0, 0);
        auto *tabs = new QHBoxLayout;
        auto *linesTab = new KitButton(t.returnedItems, chipLook(m_tab == 0), {});
        linesTab->setObjectName(QStringLiteral("returnsTabLines"));
        auto *menuTab = new KitButton(t.menu, chipLook(m_tab == 1), {});
        menuTab->setObjectName(QStringLiteral("returnsTabMenu"));
        tabs->setContentsMargins(12, 0, 12, 0);
        tabs->addWidget(linesTab, 1);
        tabs->addWidget(menuTab, 1);
        v->addLayout(tabs);
        // Only the pane of the current tab is built; switching tabs rebuilds the content with the
        // other one.
        QWidget *pane = m_tab == 0 ? linesPane() : productsPane();
        v->addWidget(pane, 1);
        linesTab->setAction([this] {
            m_tab = 0;
            rebuild();
        });
        menuTab->setAction([this] {
            m_tab = 1;
            rebuild();
        });
    }
    column->addWidget(body, 1);

    KitButton::Look submitLook;
    submitLook.fill = rgba(palette::Red);
    submitLook.paddingH = 20;
    auto *submit = new KitButton(t.refund, submitLook, {});
    submit->setObjectName(QStringLiteral("returnsSubmit"));
    // On a narrow screen 250 is kept free for the rest of the footer, but the button may be at
    // least 120 wide: a width of 500 gives 250, and 360 would give 110 and so gets 120. From 600
    // on the limit is 420.
    submit->setMaximumWidth(width() < 600 ? std::max(120, width() - 250) : 420);
    m_submit = submit;
    auto *spinnerBox = new QHBoxLayout(submit);
    spinnerBox->setContentsMargins(0, 0, 0, 0);
    m_submitSpinner = new KitSpinner(20, 2, rgba(palette::White));
    m_submitSpinner->hide();
    spinnerBox->addWidget(m_submitSpinner, 0, Qt::AlignCenter);
    FooterBarOptions footer;
    footer.backLabel = t.cancel;
    footer.trailing = {submit};
    footer.keepTrailingWhileTyping = true;
    footer.light = true;
    column->addWidget(officeFooterBar(
        [this] {
            // The navigator is passed to the coroutine as a parameter and not captured: the lambda
            // is a temporary that is gone after the call, while parameters are copied into the
            // coroutine and last through its waits.
            if (Navigator *nav = Navigator::of(this))
                runInBackground(
                    [](QPointer<Navigator> nav) -> QCoro::Task<> {
                        if (nav)
                            co_await nav->maybePop();
                    }(nav),
                    lcReturns(),
                    "returns back");
        },
        footer));
    m_layout->addWidget(content);
    // Needed even though linesPane() has already refreshed: at that time the pane was not yet
    // placed under m_content, so the lookups by name could not find the total, the method or the
    // switch. The submit button is also new and gets its label and action here.
    refreshTotals();
}

// The texts come grouped by kind of widget (texts, buttons, picker, switch, fields), not in the
// order seen on screen. A line edit gives its placeholder and not what was typed in it.
QStringList ReturnsScreen::shownTexts() const
{
    QStringList out;
    if (!m_content)
        return out;
    for (const KitText *text : m_content->findChildren<KitText *>())
        out.append(text->text());
    for (const KitButton *button : m_content->findChildren<KitButton *>())
        out.append(button->label());
    for (const OfficePickerField *picker : m_content->findChildren<OfficePickerField *>())
        out.append(picker->value());
    for (const OfficeSwitchRow *row : m_content->findChildren<OfficeSwitchRow *>())
        out << row->title() << row->subline();
    for (const QLineEdit *edit : m_content->findChildren<QLineEdit *>())
        out.append(edit->placeholderText());
    return out;
}

} // namespace tovu
