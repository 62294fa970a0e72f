/*
 * Runs the form that makes, repeats or edits a sales invoice. SalesInvoiceFormState holds the
 * buyer, date, comment and lines with the rules over them; NewSalesInvoiceScreen draws them and
 * sends typed text back. Its linesChanged signal makes the screen rebuild the rows and the buyer
 * picker, while edited refreshes values in place, so a field keeps its focus during typing. The
 * offered items and buyers are loaded first, and a given invoice is filled in only once they are
 * there. Saving goes through the state, which checks, builds the request and hands it to a sender;
 * success closes the page.
 */
#include "new_sales_invoice_screen.h"

#include "api_json.h"
#include "background_task.h"
#include "date_time_picker.h"
#include "format.h"
#include "i18n.h"
#include "i18n/general_l10n.h"
#include "i18n/sales_invoices_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "money_input_formatter.h"
#include "navigator.h"
#include "office_document_form.h"
#include "office_list_page.h"
#include "purchase_orders_screen.h"
#include "sales_invoices_api.h"
#include "sales_invoices_screen.h"
#include "stock_value.h"
#include "theme.h"
#include "tovu_toast.h"
#include "virtual_keyboard.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tovu {

Q_LOGGING_CATEGORY(lcSalesInvoiceForm, "tovu.office.salesinvoices.form")

namespace {

KitText *grey(const QString &text, double px = 14)
{
    return new KitText(text, px, rgba(palette::OfficeSecondary));
}

KitText *red(const QString &text = {})
{
    auto *label = new KitText(text, 14, rgba(palette::Red));
    label->setWrap(true);
    return label;
}

// A name is shown as text whatever kind of value it came as.
QString nameOf(const boost::json::object &record)
{
    const auto it = record.find("name");
    if (it == record.end() || it->value().is_null())
        return QString();
    if (it->value().is_string())
        return json::qstr(it->value().get_string());
    return json::toText(it->value());
}

// The result points into the caller's list and holds only while that list lives and is not
// changed. Null means that no record has the id; of two with the same id the first wins.
const boost::json::object *findById(const QList<boost::json::object> &records, const QString &id)
{
    for (const boost::json::object &r : records)
        if (purchasing::recordText(r, "id") == id)
            return &r;
    return nullptr;
}

QList<boost::json::object> objectsIn(const boost::json::array &list)
{
    QList<boost::json::object> out;
    for (const boost::json::value &v : list)
        if (const boost::json::object *o = v.if_object())
            out << *o;
    return out;
}

} // namespace

// ---- rules --------------------------------------------------------------------------------------

namespace salesinvoices {

std::optional<double> readQuantity(QStringView text)
{
    return parseQtyInput(text.trimmed());
}

double readPrice(QStringView text)
{
    return double(parseMoneyInput(text)) / 100.0;
}

QString quantityText(double quantity)
{
    return formatGroupedDecimal(quantity, QStringView());
}

QString priceText(double wholeUnits)
{
    // The negated test sends NaN the same way as zero and negatives, to an empty field. A price of
    // 12.5 goes on as 1250 minor units, the reverse of readPrice.
    if (!(wholeUnits > 0))
        return QString();
    return formatMoneyInput(roundMinorUnits(wholeUnits * 100));
}

QString todayKey()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace salesinvoices

// ---- state --------------------------------------------------------------------------------------

SalesInvoiceFormState::SalesInvoiceFormState(std::optional<boost::json::object> invoice,
                                             bool edit,
                                             QString today,
                                             QObject *parent)
    : QObject(parent)
    , m_mode(!invoice ? Mode::New
             : edit   ? Mode::Edit
                      : Mode::Repeat)
    , m_invoice(std::move(invoice))
    , m_dateKey(std::move(today))
{}

QString SalesInvoiceFormState::title(const SalesInvoicesL &t) const
{
    if (m_mode == Mode::Edit && m_invoice)
        return fmt(t.invoiceNumber, {{QStringLiteral("n"), salesinvoices::numberText(*m_invoice)}});
    return t.newInvoice;
}

const QList<boost::json::object> &SalesInvoiceFormState::items() const
{
    // Callers get a reference, so before the data arrives there has to be a lasting empty list to
    // refer to.
    static const QList<boost::json::object> none;
    return m_items ? *m_items : none;
}

bool SalesInvoiceFormState::setFormData(const boost::json::object &data,
                                        const QString &noConnection)
{
    const auto items = data.find("items");
    // Without items the form cannot offer a line, so this counts as a failed load: nothing but the
    // error text is set and m_items stays unset.
    if (items == data.end() || !items->value().is_array()) {
        m_loadError = noConnection;
        emit edited();
        return false;
    }
    // Has to come before the invoice is read, since the stored lines are matched against these
    // items.
    m_items = objectsIn(items->value().get_array());
    if (const auto buyers = data.find("buyers"); buyers != data.end() && buyers->value().is_array())
        m_buyers = objectsIn(buyers->value().get_array());
    // An unusable invoice does not undo the load. The items, the buyers and the lines read before
    // the bad one stay in the form, together with the load error and a false result.
    bool sound = true;
    if (m_invoice) {
        const boost::json::object &invoice = *m_invoice;
        const auto buyer = invoice.find("buyer");
        if (buyer == invoice.end() || !buyer->value().is_object()) {
            sound = false;
        } else {
            m_buyerId = purchasing::recordText(buyer->value().get_object(), "id");
            // Repeating takes over just the buyer and the lines. The date stays the one the form
            // was made with, and the old comment is not carried along.
            if (m_mode == Mode::Edit) {
                const QString date = purchasing::recordText(invoice, "date");
                if (!date.isEmpty())
                    m_dateKey = date;
                m_comment = purchasing::recordText(invoice, "note");
            }
            const auto lines = invoice.find("lines");
            const boost::json::array none;
            const boost::json::array &list = lines != invoice.end() && lines->value().is_array()
                                                 ? lines->value().get_array()
                                                 : none;
            for (const boost::json::value &v : list) {
                const boost::json::object *line = v.if_object();
                const std::optional<double> quantity
                    = line ? salesinvoices::number(*line, "quantity") : std::nullopt;
                const std::optional<double> price
                    = line ? salesinvoices::number(*line, "unitPrice") : std::nullopt;
                if (!quantity || !price) {
                    sound = false;
                    break;
                }
                const boost::json::object *item
                    = findById(*m_items, purchasing::recordText(*line, "productId"));
                if (!item)
                    continue; // no longer offered
                // appendLine does not look for duplicates as addItem does, so two stored lines of
                // one product stay two lines.
                appendLine(*item, salesinvoices::quantityText(*quantity), *price);
            }
        }
    }
    if (!sound)
        m_loadError = noConnection;
    // Sent for a new invoice too, though it has no lines: the screen shows its item picker only
    // after a rebuild with the form data in place.
    emit linesChanged();
    emit edited();
    return sound;
}

void SalesInvoiceFormState::setLoadError(const QString &text)
{
    m_loadError = text;
    emit edited();
}

void SalesInvoiceFormState::setBuyerId(const QString &id)
{
    m_buyerId = id;
    emit edited();
}

void SalesInvoiceFormState::setDateKey(const QString &key)
{
    m_dateKey = key;
    emit edited();
}

void SalesInvoiceFormState::setComment(const QString &text)
{
    // Breaks the circle between field and state: refreshValues writes the comment into the field,
    // whose textChanged calls back here with a text already held.
    if (m_comment == text)
        return;
    m_comment = text;
    emit edited();
}

// Sends no signal; callers do so once their lines are in, so that loading ten lines causes one
// rebuild instead of ten.
void SalesInvoiceFormState::appendLine(const boost::json::object &item,
                                       QString quantity,
                                       std::optional<double> storedPrice)
{
    SalesInvoiceLine line;
    line.item = item;
    line.quantity = std::move(quantity);
    // The text is kept beside the exact price so that unitPrice can later tell an untouched field
    // from an edited one. A price from the item list has no such pair and is read back from its
    // text.
    if (storedPrice) {
        line.price = salesinvoices::priceText(*storedPrice);
        line.storedPrice = storedPrice;
        line.storedPriceText = line.price;
    } else {
        line.price = salesinvoices::priceText(salesinvoices::number(item, "price").value_or(0));
    }
    m_lines << line;
}

int SalesInvoiceFormState::addItem(const QString &itemId)
{
    // An item already on the invoice gives its existing line and no signal; pickItem then just
    // moves the focus there.
    if (const int line = document_lines::indexOf(m_lines, itemId); line >= 0)
        return line;
    const boost::json::object *item = findById(items(), itemId);
    if (!item)
        return -1;
    appendLine(*item, QString(), std::nullopt);
    emit linesChanged();
    emit edited();
    return int(m_lines.size()) - 1;
}

void SalesInvoiceFormState::removeLine(int index)
{
    if (!document_lines::remove(m_lines, index))
        return;
    // The lines behind the removed one move up an index, and the handlers in lineRow hold fixed
    // indexes, so the rows have to be made again.
    emit linesChanged();
    emit edited();
}

void SalesInvoiceFormState::setQuantity(int index, const QString &text)
{
    // Sends edited but not linesChanged: a rebuild would replace the very field being typed in.
    // The price goes the same way.
    if (document_lines::setText(m_lines, index, &SalesInvoiceLine::quantity, text))
        emit edited();
}

void SalesInvoiceFormState::setPrice(int index, const QString &text)
{
    if (document_lines::setText(m_lines, index, &SalesInvoiceLine::price, text))
        emit edited();
}

// The index must be that of an existing line. The comparison is by text, so typing another price
// and then the prefilled one again also brings back the stored value.
double SalesInvoiceFormState::unitPrice(int index) const
{
    const SalesInvoiceLine &line = m_lines.at(index);
    // An untouched prefilled price is the invoice's own, not its whole-unit display.
    if (line.storedPrice && line.price == line.storedPriceText)
        return *line.storedPrice;
    return salesinvoices::readPrice(line.price);
}

double SalesInvoiceFormState::amount(int index) const
{
    // An empty or unreadable quantity counts as 0, so a half-filled line adds nothing: 3 at 12.5
    // gives 37.5, no quantity at 12.5 gives 0. The product is not rounded here.
    return salesinvoices::readQuantity(m_lines.at(index).quantity).value_or(0) * unitPrice(index);
}

double SalesInvoiceFormState::total() const
{
    double sum = 0;
    for (int i = 0; i < m_lines.size(); ++i)
        sum += amount(i);
    return sum;
}

OfficeOptions SalesInvoiceFormState::itemOptions() const
{
    OfficeOptions first;
    OfficeOptions stock;
    for (const boost::json::object &item : items()) {
        const QString id = purchasing::recordText(item, "id");
        bool used = false;
        for (const SalesInvoiceLine &l : m_lines)
            used = used || purchasing::recordText(l.item, "id") == id;
        // An item on a line is left out of the offer and comes back when the line is removed, as
        // the rebuild asks for the options again.
        if (used)
            continue;
        const std::optional<double> price = salesinvoices::number(item, "price");
        // An item without a price is offered by its name alone.
        const QString label
            = price ? nameOf(item) + QStringLiteral(" \u00B7 ") + salesinvoices::money(*price)
                    : nameOf(item);
        const auto stockFlag = item.find("isStock");
        const bool isStock = stockFlag != item.end() && stockFlag->value().is_bool()
                             && stockFlag->value().get_bool();
        (isStock ? stock : first) << std::pair<QVariant, QString>{id, label};
    }
    return first + stock;
}

OfficeOptions SalesInvoiceFormState::buyerOptions() const
{
    OfficeOptions options;
    for (const boost::json::object &b : m_buyers)
        options << std::pair<QVariant, QString>{purchasing::recordText(b, "id"), nameOf(b)};
    return options;
}

// Gives the first problem in the order buyer, lines, quantities, so the message moves on as the
// user settles one after another. Prices are not part of the check.
SalesInvoiceFormState::Problem SalesInvoiceFormState::problem() const
{
    if (!m_buyerId)
        return Problem::PickBuyer;
    if (m_lines.isEmpty())
        return Problem::AddLine;
    for (const SalesInvoiceLine &l : m_lines)
        if (!(salesinvoices::readQuantity(l.quantity).value_or(0) > 0))
            return Problem::EnterQuantity;
    return Problem::None;
}

QString SalesInvoiceFormState::problemText(Problem problem, const SalesInvoicesL &t)
{
    switch (problem) {
    case Problem::PickBuyer:
        return t.pickBuyer;
    case Problem::AddLine:
        return t.addAtLeastOneItem;
    case Problem::EnterQuantity:
        return t.enterQuantityEveryLine;
    case Problem::None:
        break;
    }
    return QString();
}

bool SalesInvoiceFormState::quantityFlagged(int index) const
{
    // A quantity is marked only once showing problems is switched on, as a refused save does, so a
    // line just added is not marked before the first try.
    return m_showProblems && index >= 0 && index < m_lines.size()
           && !(salesinvoices::readQuantity(m_lines.at(index).quantity).value_or(0) > 0);
}

QVariant SalesInvoiceFormState::snapshot() const
{
    // Three values come first, then three for each line, so two lines give nine in all. Trimming
    // keeps a stray space from counting as a change, and an unpicked buyer stays distinct from an
    // empty id.
    QVariantList values{
        m_buyerId ? QVariant(*m_buyerId) : QVariant(), m_dateKey, m_comment.trimmed()};
    for (const SalesInvoiceLine &l : m_lines)
        values << purchasing::recordText(l.item, "id") << l.quantity.trimmed() << l.price.trimmed();
    return values;
}

// Expects problem() to be None, as save() makes sure; otherwise the fallbacks would put in an
// empty buyer or a quantity of 0.
SalesInvoiceRequest SalesInvoiceFormState::request() const
{
    SalesInvoiceRequest r;
    r.buyerId = m_buyerId.value_or(QString());
    r.date = m_dateKey;
    // The price comes from unitPrice and not from the field's text, so a stored price nobody
    // touched goes back with its full precision.
    for (int i = 0; i < m_lines.size(); ++i) {
        const SalesInvoiceLine &l = m_lines.at(i);
        // Both numbers go as floating-point JSON numbers.
        r.lines.push_back(boost::json::object{
            {"productId", json::jstr(purchasing::recordText(l.item, "id"))},
            {"quantity", double(salesinvoices::readQuantity(l.quantity).value_or(0))},
            {"unitPrice", double(unitPrice(i))}});
    }
    const QString note = m_comment.trimmed();
    if (!note.isEmpty())
        r.note = note;
    return r;
}

// An empty result means nothing was sent; a failed request comes out as an exception. The sender
// is held by value, so its captures live as long as the request.
QCoro::Task<std::optional<boost::json::object>> SalesInvoiceFormState::save(Sender send)
{
    // The page can close while the request runs, so the code after the await reaches the members
    // only through this pointer.
    QPointer<SalesInvoiceFormState> self(this);
    if (problem() != Problem::None) {
        m_showProblems = true;
        emit edited();
        co_return std::nullopt;
    }
    if (!canSave() || !send)
        co_return std::nullopt;
    m_saving = true;
    emit edited();
    try {
        boost::json::object answer = co_await send(request());
        co_return answer; // saving stays set: the page closes
    } catch (...) {
        // A failed request opens the form for another try. The exception still goes on, because
        // the screen words the message.
        if (self) {
            self->m_saving = false;
            emit self->edited();
        }
        throw;
    }
}

// ---- body ---------------------------------------------------------------------------------------

NewSalesInvoiceScreen::NewSalesInvoiceScreen(TovuApi api,
                                             RosterUser user,
                                             std::optional<boost::json::object> invoice,
                                             bool edit,
                                             QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_state(new SalesInvoiceFormState(std::move(invoice), edit, salesinvoices::todayKey(), this))
    , m_pickDate(&pickDate)
{
    setObjectName(QStringLiteral("newSalesInvoice"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);

    m_loadError = red();
    m_loadError->setObjectName(QStringLiteral("salesInvoiceLoadError"));
    m_loadError->hide();
    // The order in this layout matters: this text is at 0 and the field groups at 1, and
    // rebuildLines inserts its panel at 2, ahead of the problem text. Another widget added above
    // the groups would put the panel in the wrong place.
    m_layout->addWidget(m_loadError);

    m_buyerSlot = new QWidget;
    auto *bs = new QVBoxLayout(m_buyerSlot);
    bs->setContentsMargins(0, 0, 0, 0);
    QPointer<NewSalesInvoiceScreen> self(this);
    m_date
        = new OfficePickerField(salesinvoices::day(m_state->dateKey()), icons::calendar(), [self] {
              if (self)
                  runInBackground(self->pickShipDate(), lcSalesInvoiceForm(), "ship date");
          });
    m_date->setObjectName(QStringLiteral("salesInvoiceDate"));
    m_commentField = new QLineEdit;
    m_commentField->setObjectName(QStringLiteral("salesInvoiceComment"));
    clearFieldSuffix(m_commentField, [field = m_commentField] { field->clear(); });
    connect(m_commentField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state->setComment(text);
    });
    // Made with empty captions; retext fills them by position, so the order here and the order of
    // its captions must agree.
    m_fields = {new OfficeField(QString(), m_buyerSlot),
                new OfficeField(QString(), m_date),
                new OfficeField(QString(), m_commentField)};
    m_layout->addWidget(new OfficeFormColumns({m_fields.at(0), m_fields.at(1)}, {m_fields.at(2)}));

    // The total's label and value are made once and moved from panel to panel by rebuildLines, so
    // these pointers stay valid over a rebuild.
    m_totalLabel = new KitText(QString(), 15, rgba(palette::OfficeText));
    m_totalLabel->setWeight(QFont::Bold);
    m_totalValue = new KitText(QString(), 15, rgba(palette::OfficeText));
    m_totalValue->setObjectName(QStringLiteral("salesInvoiceTotal"));
    m_totalValue->setWeight(QFont::Bold);

    m_problem = red();
    m_problem->setObjectName(QStringLiteral("salesInvoiceProblem"));
    m_problem->hide();
    m_layout->addWidget(m_problem);
    m_layout->addStretch(1);

    connect(m_state, &SalesInvoiceFormState::linesChanged, this, [this] {
        rebuildLines();
        rebuildBuyer();
    });
    connect(m_state, &SalesInvoiceFormState::edited, this, [this] { refreshValues(); });
    kit_texts::onLocaleChange(this, [this] { retext(); });
    retext();
    // Comes last: the answer changes the state, whose signals need their handlers connected and
    // the widgets above in place.
    runInBackground(loadForm(), lcSalesInvoiceForm(), "sales invoice form data");
}

OfficeFormPage *NewSalesInvoiceScreen::page() const
{
    // The body is not given its page; it finds it by walking up its parents and gets null until it
    // has been placed in one. Callers therefore test the result.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *p = qobject_cast<OfficeFormPage *>(w))
            return p;
    return nullptr;
}

QCoro::Task<void> NewSalesInvoiceScreen::loadForm()
{
    QPointer<NewSalesInvoiceScreen> self(this);
    const SalesInvoicesApi api(m_api);
    const QString userId = m_user.id;
    std::optional<boost::json::object> data;
    std::exception_ptr failure;
    try {
        data = co_await api.salesInvoiceForm(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const SalesInvoicesL &t = salesInvoicesL(this);
    if (failure)
        m_state->setLoadError(officeErrorText(failure, t.noConnection, this));
    else
        m_state->setFormData(*data, t.noConnection);
}

QCoro::Task<void> NewSalesInvoiceScreen::submit()
{
    QPointer<NewSalesInvoiceScreen> self(this);
    const SalesInvoicesApi api(m_api);
    const QString userId = m_user.id;
    const bool edit = m_state->mode() == SalesInvoiceFormState::Mode::Edit;
    // The invoice is read only in edit mode, the one mode that changes a stored record; a repeated
    // invoice is sent as a new one, without an id.
    const QString id = edit ? purchasing::recordText(*m_state->invoice(), "id") : QString();
    // A coroutine lambda's captures live in the lambda, not in the coroutine's frame, so the
    // lambda must outlive the call. It is a local of this coroutine, and save() holds a copy as
    // well.
    SalesInvoiceFormState::Sender send
        = [api, userId, edit, id](SalesInvoiceRequest r) -> QCoro::Task<boost::json::object> {
        if (edit)
            co_return co_await api.editSalesInvoice(
                id, r.buyerId, r.date, std::move(r.lines), r.note, userId);
        co_return co_await api.createSalesInvoice(
            r.buyerId, r.date, std::move(r.lines), r.note, userId);
    };
    std::exception_ptr failure;
    std::optional<boost::json::object> answer;
    try {
        answer = co_await m_state->save(send);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const SalesInvoicesL &t = salesInvoicesL(this);
    if (failure) {
        ToastOptions options;
        options.kind = ToastKind::error;
        showTovuToast(this, officeErrorText(failure, t.noConnection, this), options);
        co_return;
    }
    // The state sent nothing, for instance because a quantity is missing, which it has then
    // marked; the page stays open.
    if (!answer)
        co_return;
    if (!edit)
        showTovuToast(
            this,
            fmt(t.invoicePosted, {{QStringLiteral("n"), salesinvoices::numberText(*answer)}}));
    if (OfficeFormPage *p = page())
        if (Navigator *nav = Navigator::of(p))
            nav->closeRoute(p, std::any(true));
}

void NewSalesInvoiceScreen::pickItem(const QString &itemId)
{
    // addItem has sent its signals by the time it returns, so the line number fits the rebuilt
    // rows. A negative one means the item is not on offer.
    const int line = m_state->addItem(itemId);
    if (line < 0)
        return;
    // After the rows were laid out again.
    QPointer<NewSalesInvoiceScreen> self(this);
    QTimer::singleShot(0, this, [self, line] {
        if (self)
            if (QLineEdit *q = self->quantityField(line))
                q->setFocus();
    });
}

QCoro::Task<void> NewSalesInvoiceScreen::pickShipDate()
{
    QPointer<NewSalesInvoiceScreen> self(this);
    const QDate today = QDate::currentDate();
    // The range runs from 1 January of last year to 1 January of next year, so the coming New
    // Year's Day is still on offer.
    const QDate first(today.year() - 1, 1, 1);
    const QDate last(today.year() + 1, 1, 1);
    QDate initial = QDate::fromString(m_state->dateKey(), QStringLiteral("yyyy-MM-dd"));
    // A stored date outside the offered range opens at the nearest end of it.
    if (!initial.isValid())
        initial = today;
    initial = std::clamp(initial, first, last);
    // A copy in the coroutine's frame, so the function being awaited does not go away with the
    // screen.
    auto picker = m_pickDate;
    const std::optional<QDate> picked = co_await picker(this, initial, first, last);
    if (!self || !picked)
        co_return;
    m_state->setDateKey(picked->toString(QStringLiteral("yyyy-MM-dd")));
}

QWidget *NewSalesInvoiceScreen::buyerPicker() const
{
    return m_buyerSlot->findChild<OfficeSearchPicker *>();
}

QWidget *NewSalesInvoiceScreen::itemPicker() const
{
    return m_itemPicker.data();
}

QLineEdit *NewSalesInvoiceScreen::quantityField(int line) const
{
    return line >= 0 && line < m_lineWidgets.size() ? m_lineWidgets.at(line).quantity.data()
                                                    : nullptr;
}

QLineEdit *NewSalesInvoiceScreen::priceField(int line) const
{
    return line >= 0 && line < m_lineWidgets.size() ? m_lineWidgets.at(line).price.data() : nullptr;
}

QString NewSalesInvoiceScreen::amountShown(int line) const
{
    if (line < 0 || line >= m_lineWidgets.size() || !m_lineWidgets.at(line).amount)
        return QString();
    const KitText *amount = m_lineWidgets.at(line).amount;
    // The amount is hidden while it is 0, so an empty text here matches what the user sees.
    return amount->isVisibleTo(this) ? amount->text() : QString();
}

QString NewSalesInvoiceScreen::totalShown() const
{
    return m_totalValue->text();
}

QWidget *NewSalesInvoiceScreen::lineRow(int index)
{
    const SalesInvoiceLine &line = m_state->lines().at(index);
    QPointer<SalesInvoiceFormState> state(m_state);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("salesInvoiceLine"));

    auto *quantity = new QLineEdit;
    quantity->setObjectName(QStringLiteral("salesInvoiceQuantity"));
    quantity->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), quantity));
    quantity->setText(line.quantity);
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setKeyboardInputType(quantity, InputConfiguration::Type::Number, true);
    quantity->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    auto *price = new QLineEdit;
    price->setObjectName(QStringLiteral("salesInvoicePrice"));
    price->setValidator(new MoneyInputFormatter(price));
    price->setText(line.price);
    price->setInputMethodHints(Qt::ImhDigitsOnly);
    setKeyboardInputType(price, InputConfiguration::Type::Number);
    price->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // Connected after setText, so the prefilled text is not reported as an edit. The index is
    // fixed when the row is built and stays right because adding or removing a line rebuilds the
    // rows.
    connect(quantity, &QLineEdit::textChanged, this, [state, index](const QString &text) {
        if (state)
            state->setQuantity(index, text);
    });
    connect(price, &QLineEdit::textChanged, this, [state, index](const QString &text) {
        if (state)
            state->setPrice(index, text);
    });
    KitIconButton *remove = documentLineRemoveButton(
        [state, index] {
            if (state)
                state->removeLine(index);
        },
        QStringLiteral("salesInvoiceRemove"),
        this);
    auto *amount = new KitText(QString(), 15, rgba(palette::OfficeText));
    amount->setObjectName(QStringLiteral("salesInvoiceAmount"));
    amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);

    auto *name = new KitText(nameOf(line.item), 14, rgba(palette::OfficeText));
    name->setWrap(true);
    name->setMaxLines(2);
    // The shares 1, 6, 3, 3, 3 repeat those of the header in rebuildLines; changing one side alone
    // would shift the columns apart.
    layOutDocumentLine(
        row,
        {{grey(QString::number(index + 1)), 1}, {name, 6}, {quantity, 3}, {price, 3}, {amount, 3}},
        remove);
    // The position in this list is the line's index, so rows have to be built in line order after
    // the list was cleared.
    m_lineWidgets << LineWidgets{quantity, price, amount};
    return row;
}

void NewSalesInvoiceScreen::rebuildLines()
{
    const SalesInvoicesL &t = salesInvoicesL(this);
    QWidget *focused = QApplication::focusWidget();
    const bool keepFocus = focused && isAncestorOf(focused);
    // Taken out of the old panel before it is deleted, otherwise the two reused texts would be
    // deleted with it. Losing the parent also hides them, hence the show() calls further down.
    m_totalLabel->setParent(nullptr);
    m_totalValue->setParent(nullptr);
    if (m_panel) {
        // Deleted later and not at once, because this can run inside a handler of a button in that
        // very panel, such as the one that removes a line.
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_lineWidgets.clear();
    QList<QWidget *> rows;
    QWidget *header = documentLinesHeader({{QStringLiteral("№"), 1, Qt::AlignLeading},
                                           {t.item, 6, Qt::AlignLeading},
                                           {t.shippedColumn, 3, Qt::AlignTrailing},
                                           {t.price, 3, Qt::AlignTrailing},
                                           {t.amount, 3, Qt::AlignTrailing}});
    rows << header;
    for (int i = 0; i < m_state->lines().size(); ++i)
        rows << lineRow(i);

    auto *addRow = new QWidget;
    addRow->setObjectName(QStringLiteral("salesInvoiceAddRow"));
    auto *al = new QHBoxLayout(addRow);
    al->setContentsMargins(16, 8, DocumentLineRemoveSlot, 8);
    if (!m_state->hasFormData()) {
        al->addWidget(grey(t.loading));
        m_itemPicker = nullptr;
    } else {
        QPointer<NewSalesInvoiceScreen> self(this);
        auto *picker = new OfficeSearchPicker(
            std::nullopt,
            m_state->itemOptions(),
            [self](const QVariant &value) {
                if (!self)
                    return;
                const QString id = value.toString();
                // The picker is made anew with the lines: added once its call has returned.
                QTimer::singleShot(0, self, [self, id] {
                    if (self)
                        self->pickItem(id);
                });
            },
            t.addItem);
        picker->setObjectName(QStringLiteral("salesInvoiceItemPicker"));
        m_itemPicker = picker;
        al->addWidget(picker, 1);
    }
    rows << addRow;

    auto *totalRow = new QWidget;
    totalRow->setObjectName(QStringLiteral("salesInvoiceTotalRow"));
    auto *tl = new QHBoxLayout(totalRow);
    tl->setContentsMargins(16, 12, DocumentLineRemoveSlot + 4, 12);
    tl->addWidget(m_totalLabel, 1);
    tl->addWidget(m_totalValue);
    m_totalLabel->show();
    m_totalValue->show();
    rows << totalRow;

    m_panel = officeListPanel(rows);
    m_panel->setObjectName(QStringLiteral("salesInvoiceLines"));
    m_layout->insertWidget(2, m_panel); // under the field groups
    if (keepFocus && !focused->isAncestorOf(this))
        focused->setFocus();
    refreshValues();
}

void NewSalesInvoiceScreen::rebuildBuyer()
{
    auto *slot = m_buyerSlot->layout();
    // takeAt hands over the layout item, which is deleted here, while the widget is deleted later:
    // the rebuild can start from the old picker's own callback, by way of setBuyerId, edited and
    // refreshValues.
    while (QLayoutItem *old = slot->takeAt(0)) {
        if (QWidget *w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    m_noBuyers = nullptr;
    const SalesInvoicesL &t = salesInvoicesL(this);
    if (m_state->hasFormData() && m_state->buyers().isEmpty()) {
        m_noBuyers = grey(t.addBuyerFirst);
        m_noBuyers->setObjectName(QStringLiteral("salesInvoiceNoBuyers"));
        slot->addWidget(m_noBuyers);
        return;
    }
    std::optional<QVariant> selected;
    if (m_state->buyerId())
        selected = *m_state->buyerId();
    QPointer<SalesInvoiceFormState> state(m_state);
    auto *picker = new OfficeSearchPicker(
        selected,
        m_state->buyerOptions(),
        [state](const QVariant &value) {
            if (state)
                state->setBuyerId(value.toString());
        },
        t.pickBuyer);
    picker->setObjectName(QStringLiteral("salesInvoiceBuyer"));
    slot->addWidget(picker);
}

void NewSalesInvoiceScreen::refreshValues()
{
    for (int i = 0; i < m_lineWidgets.size() && i < m_state->lines().size(); ++i) {
        const LineWidgets &w = m_lineWidgets.at(i);
        const double amount = m_state->amount(i);
        if (w.amount) {
            w.amount->setText(salesinvoices::money(amount));
            w.amount->setVisible(amount > 0);
        }
        if (w.quantity)
            w.quantity->setStyleSheet(documentFieldMark(m_state->quantityFlagged(i)));
    }
    m_totalValue->setText(salesinvoices::money(m_state->total()));
    m_date->setValue(salesinvoices::day(m_state->dateKey()));
    // Writing only a differing text leaves the cursor alone while the user types, as the state
    // then already holds the same text.
    if (m_commentField->text() != m_state->comment())
        m_commentField->setText(m_state->comment());
    if (auto *picker = qobject_cast<OfficeSearchPicker *>(buyerPicker())) {
        const QString shown = m_state->buyerId() ? *m_state->buyerId() : QString();
        const boost::json::object *b = findById(m_state->buyers(), shown);
        const QString label = b ? nameOf(*b) : QString();
        // The picker is given its selection when made, so one that shows another name than the
        // chosen buyer's is replaced.
        if (m_state->buyerId() && picker->shownText() != label)
            rebuildBuyer();
    }
    m_loadError->setText(m_state->loadError());
    m_loadError->setVisible(!m_state->loadError().isEmpty());
    const SalesInvoiceFormState::Problem problem = m_state->problem();
    const bool shown = m_state->showProblems() && problem != SalesInvoiceFormState::Problem::None;
    m_problem->setText(shown ? SalesInvoiceFormState::problemText(problem, salesInvoicesL(this))
                             : QString());
    m_problem->setVisible(shown);
    // There is no page yet while the constructor runs; makeSalesInvoicePage makes up for that with
    // its own refreshSave.
    if (OfficeFormPage *p = page())
        p->refreshSave();
}

// Made before it joins the page's window: its texts are read again in the window's language.
void NewSalesInvoiceScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    retext();
}

void NewSalesInvoiceScreen::retext()
{
    const SalesInvoicesL &t = salesInvoicesL(this);
    const QString captions[] = {t.buyer, t.shipDate, t.comment};
    // Just direct children are searched, because the field's content can hold texts of its own,
    // such as the grey no-buyers line.
    for (int i = 0; i < m_fields.size(); ++i)
        if (auto *caption
            = m_fields.at(i)->findChild<KitText *>(QString(), Qt::FindDirectChildrenOnly))
            caption->setText(captions[i]);
    m_totalLabel->setText(t.amountDue);
    rebuildBuyer();
    rebuildLines();
    // When called from the constructor this finds no page, and makeSalesInvoicePage passes the
    // same title and labels itself.
    if (OfficeFormPage *p = page()) {
        if (auto *bar = p->findChild<OfficeAppBar *>())
            bar->title()->setText(m_state->title(t));
        p->saveButton()->setLabel(m_state->mode() == SalesInvoiceFormState::Mode::Edit ? t.save
                                                                                       : t.ship);
        if (auto *footer = p->findChild<OfficeFooterBar *>())
            footer->setBackLabel(t.cancel);
    }
}

// ---- page ---------------------------------------------------------------------------------------

OfficeFormPage *makeSalesInvoicePage(TovuApi api,
                                     RosterUser user,
                                     std::optional<boost::json::object> invoice,
                                     bool edit)
{
    // The body comes first because its state settles the mode, which is New without an invoice
    // even when edit is set; the title and labels follow from that.
    auto *body
        = new NewSalesInvoiceScreen(std::move(api), std::move(user), std::move(invoice), edit);
    const SalesInvoicesL &t = salesInvoicesL(body);
    const bool editing = body->state()->mode() == SalesInvoiceFormState::Mode::Edit;
    auto *page = new OfficeFormPage(
        documentFormPage(body, body->state()->title(t), editing ? t.save : t.ship, t.cancel, 1000));
    page->setObjectName(QStringLiteral("newSalesInvoicePage"));
    page->refreshSave();
    return page;
}

NewSalesInvoiceScreen *salesInvoiceBody(OfficeFormPage *page)
{
    return page ? page->findChild<NewSalesInvoiceScreen *>() : nullptr;
}

QCoro::Task<bool> openSalesInvoiceForm(QWidget *context,
                                       TovuApi api,
                                       RosterUser user,
                                       std::optional<boost::json::object> invoice,
                                       bool edit)
{
    // Captures by copy, so the page can be made after the caller's own arguments are gone, and
    // made again from the same values.
    std::function<QWidget *()> make = [api, user, invoice, edit] {
        return makeSalesInvoicePage(api, user, invoice, edit);
    };
    co_return co_await openOfficePage(context, std::move(make));
}

} // namespace tovu
