/*
 * Builds the form for a new purchase order, which takes a supplier, a note and lines with quantity
 * and price, and sends it as one request. The state object holds the typed texts; the body widget
 * writes them into it by line index and listens to two signals. `linesChanged` remakes the line
 * rows, while `edited` refreshes amounts, marks and messages in place, so that typing never
 * destroys the field being typed in. Items for the search load in the background after the form is
 * built. Submitting checks the state, awaits the request and closes the page with true; a failure
 * leaves the form open with its values.
 */
#include "purchase_order_form.h"

#include "api_json.h"
#include "background_task.h"
#include "format.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "number_input_formatter.h"
#include "office_document_form.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "purchase_orders_screen.h"
#include "stock_value.h"
#include "theme.h"
#include "tovu_toast.h"
#include "virtual_keyboard.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>

namespace tovu {

Q_LOGGING_CATEGORY(lcPurchaseOrderForm, "tovu.office.purchasing.form")

namespace {

// The delegate's row height and the height of the suggestion list are both computed from this
// value, so the two stay in step.
constexpr int SuggestionRow = 40;
constexpr int SuggestionsMaxWidth = 520;
constexpr int SuggestionsMaxHeight = 300;
// Compared with the width of the supplier card's content, not with the window's; the narrow line
// layout has its own limit.
constexpr int TopSideBySide = 640;

// The highlight is a role of the model because the suggestion view takes no focus: the keys are
// handled in the search field, and the delegate only reads which row to tint.
enum SuggestionRole { UnitRole = Qt::UserRole + 1, HighlightRole };

// A name is shown as text whatever kind of value it came as.
QString nameOf(const boost::json::object &item)
{
    // A missing or null name gives an empty string, so such an item still gets a row and keeps its
    // place in the list.
    const auto it = item.find("name");
    if (it == item.end() || it->value().is_null())
        return QString();
    if (it->value().is_string())
        return json::qstr(it->value().get_string());
    return json::toText(it->value());
}

KitText *grey(const QString &text, double px = 13)
{
    return new KitText(text, px, rgba(palette::OfficeSecondary));
}

class SuggestionDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The same height for every row, as setUniformItemSizes on the view requires.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {SuggestionsMaxWidth, SuggestionRow};
    }

    void paint(QPainter *p,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The view hands the same painter to row after row, so the font and pen set here are
        // restored at the end.
        p->save();
        const QRect r = option.rect;
        if (index.data(HighlightRole).toBool())
            p->fillRect(r, withOpacity(rgba(palette::AccentBlue), 0.12));
        // The delegate mirrors by hand: right to left puts the name at the right edge and the unit
        // at the left.
        const bool rtl = option.direction == Qt::RightToLeft;
        QFont f = option.font;
        f.setPixelSize(14);
        p->setFont(f);
        const QFontMetrics fm(f);
        const QString unit = index.data(UnitRole).toString();
        // The unit's width plus a gap of 12 is taken out of the name's space, so a long name is
        // elided before it reaches the unit. In a row 520 wide the text area is 496; a unit 20
        // wide leaves 464 for the name.
        const int unitWidth = unit.isEmpty() ? 0 : fm.horizontalAdvance(unit) + 12;
        const QRect text = r.adjusted(12, 0, -12, 0);
        QRect nameRect = text.adjusted(rtl ? unitWidth : 0, 0, rtl ? 0 : -unitWidth, 0);
        p->setPen(rgba(palette::OfficeText));
        p->drawText(nameRect,
                    Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                    fm.elidedText(
                        index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));
        if (!unit.isEmpty()) {
            p->setPen(rgba(palette::OfficeSecondary));
            p->drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), unit);
        }
        // A dividing line goes under each row but the last, where the list's own border follows.
        if (index.row() + 1 < index.model()->rowCount()) {
            p->setPen(rgba(palette::OfficeBorder));
            p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        }
        p->restore();
    }
};

} // namespace

// ---- rules --------------------------------------------------------------------------------------

namespace purchasing {

// The item's cost is kept in hundredths of a currency unit while the price field takes whole
// units, so it is divided by 100 and kept to 4 places: 1234.5 becomes 12.345. Without a cost above
// zero the field starts empty, which later sends no price at all rather than a price of 0.
QString prefilledPrice(const boost::json::object &item)
{
    const auto it = item.find("costPerUnit");
    const std::optional<double> cost
        = json::finiteNumber(it == item.end() ? nullptr : &it->value());
    if (!cost || *cost <= 0)
        return QString();
    return groupDigits(fmtNum(round(*cost / 100, 4)));
}

// Text that does not read as a number counts as 0, so a half-filled line has the amount 0 instead
// of an error. "3" and "2.5" give 7.5. The product is left unrounded for the total.
double lineAmount(const QString &quantity, const QString &price)
{
    return parseNum(quantity).value_or(0) * parseNum(price).value_or(0);
}

// Rounding to minor units happens here, at display: 7.5 whole units become 750 minor units before
// formatting. Callers should pass unrounded values.
QString amountText(double wholeUnits)
{
    return formatMoney(roundMinorUnits(wholeUnits * 100));
}

} // namespace purchasing

// ---- state --------------------------------------------------------------------------------------

PurchaseOrderFormState::PurchaseOrderFormState(QList<boost::json::object> suppliers,
                                               QObject *parent)
    : QObject(parent)
    , m_suppliers(std::move(suppliers))
{
    // A single supplier is chosen in advance. No signal is needed, since nothing can be connected
    // to the object yet.
    if (m_suppliers.size() == 1)
        m_supplierId = purchasing::recordText(m_suppliers.first(), "id");
}

// `edited` is also what brings the picker up to date: the body compares this id with the one its
// picker was made for.
void PurchaseOrderFormState::setSupplierId(const QString &id)
{
    m_supplierId = id;
    emit edited();
}

void PurchaseOrderFormState::setNote(const QString &note)
{
    m_note = note;
    emit edited();
}

// Folded names are computed once per load, so a keystroke in the search folds just the query.
// Position i in m_foldedNames must belong to position i in m_items, because suggestions() returns
// indexes that callers use on the items; value(0) adds an empty string even when folding yields
// nothing, which keeps the two lists aligned.
void PurchaseOrderFormState::setItems(QList<boost::json::object> items)
{
    m_foldedNames.clear();
    m_foldedNames.reserve(items.size());
    for (const boost::json::object &item : std::as_const(items))
        m_foldedNames << officeSearchFoldValues({nameOf(item)}).value(0);
    m_items = std::move(items);
    // No order line has changed here, but the body's rebuild on this signal also replaces the
    // search field's loading placeholder.
    emit linesChanged();
}

// Returns indexes into the items, in the items' own order and without ranking, stopping at the
// cap. A match may lie anywhere in the name.
QList<int> PurchaseOrderFormState::suggestions(const QString &query) const
{
    QList<int> out;
    // A blank query must stop here: an empty string is contained in every name and would offer the
    // first items of the list.
    if (!m_items || query.trimmed().isEmpty())
        return out;
    const QString folded = officeSearchFold(query);
    for (int i = 0; i < m_foldedNames.size() && out.size() < PurchaseOrderSuggestionCap; ++i)
        if (m_foldedNames.at(i).contains(folded))
            out << i;
    return out;
}

// An item stands on at most one line. Adding it again changes nothing and returns the line it
// already has, so the caller can put the focus there in both cases.
int PurchaseOrderFormState::addItem(const boost::json::object &item)
{
    if (const int line = document_lines::indexOf(m_lines, purchasing::recordText(item, "id"));
        line >= 0)
        return line;
    m_lines << PurchaseOrderLine{item, QString(), purchasing::prefilledPrice(item)};
    // `linesChanged` goes first, so that the new row exists by the time `edited` has the values
    // refreshed.
    emit linesChanged();
    emit edited();
    return int(m_lines.size()) - 1;
}

// Lines after the removed one move down by one index. The row widgets hold their index from
// creation, so `linesChanged` has to be sent for them to be made again. An index that removes
// nothing sends no signal.
void PurchaseOrderFormState::removeLine(int index)
{
    if (!document_lines::remove(m_lines, index))
        return;
    emit linesChanged();
    emit edited();
}

// Sends `edited` but not `linesChanged`, because a rebuild would replace the field the user is
// typing in.
void PurchaseOrderFormState::setQuantity(int index, const QString &text)
{
    if (document_lines::setText(m_lines, index, &PurchaseOrderLine::quantity, text))
        emit edited();
}

void PurchaseOrderFormState::setPrice(int index, const QString &text)
{
    if (document_lines::setText(m_lines, index, &PurchaseOrderLine::price, text))
        emit edited();
}

// The index must be valid; unlike quantityFlagged(), this does not check it.
double PurchaseOrderFormState::amount(int index) const
{
    const PurchaseOrderLine &line = m_lines.at(index);
    return purchasing::lineAmount(line.quantity, line.price);
}

// Adds the unrounded amounts, so the total is rounded once and may differ from the sum of the
// amounts shown. Three lines of 0.333 show 33 minor units each, but their total of 0.999 shows
// 100.
double PurchaseOrderFormState::total() const
{
    double sum = 0;
    for (int i = 0; i < m_lines.size(); ++i)
        sum += amount(i);
    return sum;
}

// Reports the first obstacle in the order of the form: supplier, lines, quantities. A quantity has
// to read as a number above 0. Prices are not checked, since a line may go out without one.
PurchaseOrderFormState::Problem PurchaseOrderFormState::problem() const
{
    if (!m_supplierId)
        return Problem::ChooseSupplier;
    if (m_lines.isEmpty())
        return Problem::AddLine;
    for (const PurchaseOrderLine &line : m_lines) {
        const std::optional<double> q = purchasing::parseNum(line.quantity);
        if (!q || *q <= 0)
            return Problem::EnterQuantity;
    }
    return Problem::None;
}

QString PurchaseOrderFormState::problemText(Problem problem, const PurchaseOrdersL &t)
{
    switch (problem) {
    case Problem::ChooseSupplier:
        return t.chooseSupplier;
    case Problem::AddLine:
        return t.addAtLeastOneLine;
    case Problem::EnterQuantity:
        return t.enterQuantityEveryLine;
    case Problem::None:
        break;
    }
    return QString();
}

// Nothing is marked until a save has been refused, so a freshly added line with its empty quantity
// does not start out as an error. After that the test is the same as in problem(), and the mark
// goes as soon as the quantity reads.
bool PurchaseOrderFormState::quantityFlagged(int index) const
{
    if (!m_tried || index < 0 || index >= m_lines.size())
        return false;
    const std::optional<double> q = purchasing::parseNum(m_lines.at(index).quantity);
    return !q || *q <= 0;
}

// Two snapshots are equal when the form holds the same input apart from spaces at the ends of the
// texts. Numbers are compared as typed, so "2" and "2.0" differ. An unset supplier is an invalid
// QVariant, which is distinct from an empty id.
QVariant PurchaseOrderFormState::snapshot() const
{
    QVariantList lines;
    // Each line is wrapped in a QVariant because appending a bare QVariantList to another would
    // join their elements instead of nesting them, and line boundaries would be lost.
    for (const PurchaseOrderLine &line : m_lines)
        lines << QVariant(QVariantList{purchasing::recordText(line.item, "id"),
                                       line.quantity.trimmed(),
                                       line.price.trimmed()});
    return QVariantList{
        m_supplierId ? QVariant(*m_supplierId) : QVariant(), m_note.trimmed(), QVariant(lines)};
}

// Expects a state that problem() accepts; the fallbacks to 0 and to an empty supplier id merely
// keep the function defined for others.
boost::json::object PurchaseOrderFormState::body() const
{
    boost::json::array lines;
    for (const PurchaseOrderLine &line : m_lines) {
        boost::json::object l{{"productId", json::jstr(purchasing::recordText(line.item, "id"))},
                              {"quantity", purchasing::parseNum(line.quantity).value_or(0)}};
        // A price that is empty or does not read leaves `unitCost` out, while a typed 0 is sent as
        // 0.
        if (const std::optional<double> price = purchasing::parseNum(line.price))
            l["unitCost"] = *price;
        lines.push_back(std::move(l));
    }
    return boost::json::object{{"supplierId", json::jstr(m_supplierId.value_or(QString()))},
                               {"note", json::jstr(m_note.trimmed())},
                               {"lines", std::move(lines)}};
}

// Gives true once the request has succeeded and false when nothing was sent; a failed request is
// rethrown to the caller. `send` is taken by value so that the callable lives in this coroutine's
// frame until the request ends.
QCoro::Task<bool> PurchaseOrderFormState::save(Sender send)
{
    QPointer<PurchaseOrderFormState> self(this);
    // Refuses a second save while one is running, so a repeated press does not create a second
    // order.
    if (m_saving || m_suppliers.isEmpty())
        co_return false;
    if (problem() != Problem::None) {
        // From here on the message and the quantity marks are shown; `edited` makes the body draw
        // them at once.
        m_tried = true;
        emit edited();
        co_return false;
    }
    // Set before the first suspension, since the user can press again while the request runs. It
    // is cleared on failure only: after a success it stays set, which blocks another send while
    // the page closes.
    m_saving = true;
    emit edited();
    const boost::json::object order = body();
    std::exception_ptr failure;
    try {
        co_await send(order);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The form may have been closed during the request, so members are touched only if the
        // object still exists. The error is passed on in either case.
        if (self) {
            m_saving = false;
            emit edited();
        }
        std::rethrow_exception(failure);
    }
    co_return true;
}

// ---- suggestions --------------------------------------------------------------------------------

PurchaseOrderSuggestions::PurchaseOrderSuggestions(QObject *parent)
    : QAbstractListModel(parent)
{}

// The highlight returns to the first row with each new result, so Enter takes the top match unless
// the arrow keys have moved it.
void PurchaseOrderSuggestions::setRows(QList<boost::json::object> items)
{
    beginResetModel();
    m_items = std::move(items);
    m_highlighted = 0;
    endResetModel();
}

// Steps past either end stay on the end row: with 3 rows and row 2 highlighted, Down asks for 3,
// gets 2 again and changes nothing.
void PurchaseOrderSuggestions::setHighlighted(int row)
{
    if (m_items.isEmpty())
        return;
    const int next = std::clamp(row, 0, int(m_items.size()) - 1);
    if (next == m_highlighted)
        return;
    const int before = m_highlighted;
    // Changed before the signals go out, because the view reads the highlight back through data()
    // to repaint the old and the new row.
    m_highlighted = next;
    emit dataChanged(index(before), index(before), {HighlightRole});
    emit dataChanged(index(next), index(next), {HighlightRole});
}

int PurchaseOrderSuggestions::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PurchaseOrderSuggestions::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const boost::json::object &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return nameOf(item);
    case UnitRole:
        return purchasing::recordText(item, "unit");
    case HighlightRole:
        return index.row() == m_highlighted;
    default:
        return {};
    }
}

// ---- body ---------------------------------------------------------------------------------------

PurchaseOrderFormBody::PurchaseOrderFormBody(TovuApi api,
                                             RosterUser user,
                                             QList<boost::json::object> suppliers,
                                             QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_state(new PurchaseOrderFormState(std::move(suppliers), this))
{
    setObjectName(QStringLiteral("purchaseOrderForm"));
    // The sender works on copies, so a running request does not depend on this widget staying
    // alive.
    const TovuApi sendApi = m_api;
    const QString userId = m_user.id;
    // This lambda is a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. Whoever calls it must keep that object alive until the task ends;
    // submit() and the state's save() hold their own copies for this reason.
    m_send = [sendApi, userId](boost::json::object body) -> QCoro::Task<void> {
        co_await sendApi.createPurchaseOrder(std::move(body), userId);
    };
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);

    // Created in both forms, with and without suppliers, because refreshValues() uses it
    // unconditionally. It is not laid out here: makePurchaseOrderPage() places it among the page's
    // leading widgets.
    m_problem = new KitText(QString(), 13, rgba(palette::Red));
    m_problem->setObjectName(QStringLiteral("purchaseOrderProblem"));
    m_problem->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    m_problem->setWrap(true);
    m_problem->setMaxLines(2);
    m_problem->setVisible(false);

    // Without suppliers there is nothing to order from, so a hint replaces the form. The search,
    // the total and the supplier card are then not created, which is why the methods below test
    // those pointers first.
    if (m_state->suppliers().isEmpty()) {
        m_empty = grey(QString(), 15);
        m_empty->setObjectName(QStringLiteral("purchaseOrderNoSuppliers"));
        m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_layout->addSpacing(48);
        m_layout->addWidget(m_empty);
        m_layout->addStretch(1);
    } else {
        buildTop();
        m_suggestions = new PurchaseOrderSuggestions(this);
        m_searchRow = new QWidget;
        m_searchRow->setObjectName(QStringLiteral("purchaseOrderAddRow"));
        auto *sl = new QVBoxLayout(m_searchRow);
        sl->setContentsMargins(16, 8, 16, 8);
        sl->setSpacing(6);
        auto *fieldRow = new QHBoxLayout;
        fieldRow->setSpacing(8);
        auto *plus = new KitIconButton(officeIcons::add(), 20, rgba(palette::AccentBlue), {});
        fieldRow->addWidget(plus);
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("purchaseOrderItemSearch"));
        clearFieldSuffix(m_search, [field = m_search] { field->clear(); });
        // The filter sees the arrow and Enter keys before the field does, and steers the
        // suggestions with them.
        m_search->installEventFilter(this);
        connect(m_search, &QLineEdit::textChanged, this, [this] { refreshSuggestions(); });
        fieldRow->addWidget(m_search, 1);
        sl->addLayout(fieldRow);
        m_suggestionView = new QListView;
        m_suggestionView->setObjectName(QStringLiteral("purchaseOrderSuggestions"));
        m_suggestionView->setModel(m_suggestions);
        m_suggestionView->setItemDelegate(new SuggestionDelegate(m_suggestionView));
        m_suggestionView->setUniformItemSizes(true);
        m_suggestionView->setMaximumWidth(SuggestionsMaxWidth);
        // A click on a suggestion must not take the focus from the search field, where the keys
        // are handled.
        m_suggestionView->setFocusPolicy(Qt::NoFocus);
        m_suggestionView->setVisible(false);
        // The rows draw light text: the list is the office's dark surface.
        m_suggestionView->setStyleSheet(
            QStringLiteral("QListView { background: %1; border: 1px solid %2; "
                           "border-radius: 8px; }")
                .arg(rgba(palette::OfficeSurface).name(), rgba(palette::OfficeBorder).name()));
        connect(m_suggestionView, &QListView::clicked, this, [this](const QModelIndex &index) {
            pick(index.row());
        });
        sl->addWidget(m_suggestionView, 0, Qt::AlignLeading);

        m_totalRow = new QWidget;
        m_totalRow->setObjectName(QStringLiteral("purchaseOrderTotalRow"));
        auto *tl = new QHBoxLayout(m_totalRow);
        tl->setContentsMargins(16, 12, 16, 12);
        m_totalLabel = new KitText(QString(), 15, rgba(palette::OfficeText));
        m_totalValue = new KitText(QString(), 15, rgba(palette::OfficeText));
        m_totalValue->setObjectName(QStringLiteral("purchaseOrderTotal"));
        m_totalValue->setWeight(QFont::Bold);
        tl->addWidget(m_totalLabel, 1);
        tl->addWidget(m_totalValue);

        // Connected before loadItems() starts, because that ends in setItems() and its
        // `linesChanged`.
        connect(m_state, &PurchaseOrderFormState::linesChanged, this, [this] { rebuildLines(); });
        connect(m_state, &PurchaseOrderFormState::edited, this, [this] { refreshValues(); });
        runInBackground(loadItems(), lcPurchaseOrderForm(), "purchase order items");
    }
    kit_texts::onLocaleChange(this, [this] { retext(); });
    // Fills the labels created empty above and makes the first picker and the first set of line
    // rows.
    retext();
}

void PurchaseOrderFormBody::buildTop()
{
    m_top = new QWidget;
    m_top->setObjectName(QStringLiteral("purchaseOrderTop"));
    m_topRow = new QBoxLayout(QBoxLayout::LeftToRight, m_top);
    m_topRow->setContentsMargins(0, 0, 0, 0);
    m_topRow->setSpacing(16);
    auto *supplierColumn = new QWidget;
    auto *scl = new QVBoxLayout(supplierColumn);
    scl->setContentsMargins(0, 0, 0, 0);
    scl->setSpacing(6);
    m_supplierCaption = grey(QString());
    scl->addWidget(m_supplierCaption);
    // Holds one supplier picker at a time; rebuildPicker() swaps it without touching the caption
    // above.
    m_pickerSlot = new QWidget;
    auto *ps = new QVBoxLayout(m_pickerSlot);
    ps->setContentsMargins(0, 0, 0, 0);
    scl->addWidget(m_pickerSlot);
    auto *noteColumn = new QWidget;
    auto *ncl = new QVBoxLayout(noteColumn);
    ncl->setContentsMargins(0, 0, 0, 0);
    ncl->setSpacing(6);
    m_noteCaption = grey(QString());
    ncl->addWidget(m_noteCaption);
    m_noteField = new QLineEdit;
    m_noteField->setObjectName(QStringLiteral("purchaseOrderNote"));
    clearFieldSuffix(m_noteField, [field = m_noteField] { field->clear(); });
    connect(m_noteField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state->setNote(text);
    });
    ncl->addWidget(m_noteField);
    m_topRow->addWidget(supplierColumn, 2);
    m_topRow->addWidget(noteColumn, 3);
    auto *card = new OfficeFormCard(QString(), {m_top});
    // The card takes position 0 and the stretch the end; rebuildLines() relies on this when it
    // inserts the panel at position 1.
    m_layout->addWidget(card);
    m_layout->addStretch(1);
}

// Searches up the parents, so it gives null until the body has been placed in its page. The first
// retext() runs in the constructor and therefore skips the page's own texts.
OfficeFormPage *PurchaseOrderFormBody::page() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *p = qobject_cast<OfficeFormPage *>(w))
            return p;
    return nullptr;
}

// Asks for the stock balances first and falls back to the ingredients when that fails. If both
// fail the list is set empty, so the form still opens and the search field leaves its loading
// state, just without suggestions.
QCoro::Task<void> PurchaseOrderFormBody::loadItems()
{
    QPointer<PurchaseOrderFormBody> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    std::optional<boost::json::array> answered;
    try {
        answered = co_await api.stockBalances(userId);
    } catch (const std::exception &e) {
        qCInfo(lcPurchaseOrderForm) << "stock list failed, trying the ingredients:" << e.what();
    }
    // The widget may be gone after an await; this check has to come before members are used again.
    if (!self)
        co_return;
    // The second request stands outside the handler above because C++ does not allow co_await
    // inside a catch block.
    if (!answered) {
        try {
            answered = co_await api.ingredients(userId);
        } catch (const std::exception &e) {
            qCInfo(lcPurchaseOrderForm) << "ingredients failed too:" << e.what();
        }
        if (!self)
            co_return;
    }
    QList<boost::json::object> items;
    if (answered)
        for (const boost::json::value &v : *answered)
            if (const boost::json::object *item = v.if_object())
                items << *item;
    m_state->setItems(std::move(items));
}

// Runs one save and turns its result into what the user sees: a toast for a failed request,
// nothing new for a refused one, whose message the state's `edited` has already brought up, and a
// closed page for success.
QCoro::Task<void> PurchaseOrderFormBody::submit()
{
    QPointer<PurchaseOrderFormBody> self(this);
    // A local copy, so the callable outlives the widget if the page is closed during the request.
    auto send = m_send;
    std::exception_ptr failure;
    bool saved = false;
    try {
        saved = co_await m_state->save(send);
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed before the toast as well, which uses this widget as its context.
    if (!self)
        co_return;
    if (failure) {
        ToastOptions options;
        options.kind = ToastKind::error;
        showTovuToast(this, officeErrorText(failure, purchaseOrdersL(this).noConnection), options);
        co_return;
    }
    if (!saved)
        co_return;
    if (OfficeFormPage *p = page())
        if (Navigator *nav = Navigator::of(p))
            nav->closeRoute(p, std::any(true));
}

QLineEdit *PurchaseOrderFormBody::quantityField(int line) const
{
    return line >= 0 && line < m_lineWidgets.size() ? m_lineWidgets.at(line).quantity.data()
                                                    : nullptr;
}

QLineEdit *PurchaseOrderFormBody::priceField(int line) const
{
    return line >= 0 && line < m_lineWidgets.size() ? m_lineWidgets.at(line).price.data() : nullptr;
}

// Gives what the user would read, so it is empty for a hidden amount. isVisibleTo() tests the
// visibility relative to this body and works even while the page itself is not on screen.
QString PurchaseOrderFormBody::amountShown(int line) const
{
    if (line < 0 || line >= m_lineWidgets.size() || !m_lineWidgets.at(line).amount)
        return QString();
    const KitText *amount = m_lineWidgets.at(line).amount;
    return amount->isVisibleTo(this) ? amount->text() : QString();
}

QString PurchaseOrderFormBody::totalShown() const
{
    return m_totalValue ? m_totalValue->text() : QString();
}

// The text is set before lineRow() connects the field's signals, so filling a field during a
// rebuild does not write back to the state or count as an edit.
QLineEdit *PurchaseOrderFormBody::numberField(const QString &text, const char *name)
{
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setValidator(new GroupedNumberFormatter(field));
    field->setText(text);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setKeyboardInputType(field, InputConfiguration::Type::Number, true);
    setKeyboardInputAction(field, InputConfiguration::Action::Next);
    field->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    clearFieldSuffix(field, [field] { field->clear(); });
    return field;
}

// Makes the widgets of one line and appends them to m_lineWidgets, so it must be called in line
// order on a cleared list: the position there has to equal the line index. The handlers keep that
// index too, which is valid until the next change of the lines rebuilds the rows.
QWidget *PurchaseOrderFormBody::lineRow(int index)
{
    const PurchaseOrdersL &t = purchaseOrdersL(this);
    const PurchaseOrderLine &line = m_state->lines().at(index);
    const QString name = nameOf(line.item);
    const QString unit = purchasing::recordText(line.item, "unit");
    QPointer<PurchaseOrderFormState> state(m_state);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("purchaseOrderLine"));
    QLineEdit *quantity = numberField(line.quantity, "purchaseOrderQuantity");
    QLineEdit *price = numberField(line.price, "purchaseOrderPrice");
    connect(quantity, &QLineEdit::textChanged, this, [state, index](const QString &text) {
        if (state)
            state->setQuantity(index, text);
    });
    connect(price, &QLineEdit::textChanged, this, [state, index](const QString &text) {
        if (state)
            state->setPrice(index, text);
    });
    QPointer<QLineEdit> priceRef(price);
    // Enter moves from quantity to price and from price to the item search, so an order can be
    // typed in line after line without the mouse.
    connect(quantity, &QLineEdit::returnPressed, this, [priceRef] {
        if (priceRef)
            priceRef->setFocus();
    });
    connect(price, &QLineEdit::returnPressed, this, [this] {
        if (m_search)
            m_search->setFocus();
    });
    KitIconButton *remove = documentLineRemoveButton(
        [state, index] {
            if (state)
                state->removeLine(index);
        },
        QStringLiteral("purchaseOrderRemove"),
        this);
    // Left empty here; refreshValues() sets the text at the end of the rebuild.
    auto *amount = new KitText(QString(), 15, rgba(palette::OfficeText));
    amount->setObjectName(QStringLiteral("purchaseOrderAmount"));
    amount->setWeight(QFont::Bold);
    amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    const QString position = QString::number(index + 1);

    if (!m_narrow) {
        auto *nameText = new KitText(name, 14, rgba(palette::OfficeText));
        nameText->setWrap(true);
        nameText->setMaxLines(2);
        // The weights 1, 6, 2, 3, 3, 3 repeat those of the header in rebuildLines(); the columns
        // line up only while both lists agree.
        layOutDocumentLine(row,
                           {{grey(position, 14), 1},
                            {nameText, 6},
                            {grey(unit, 14), 2},
                            {quantity, 3},
                            {price, 3},
                            {amount, 3}},
                           remove);
    } else {
        // The narrow row has no table header above it, so the fields carry their own captions and
        // the unit moves into the quantity's caption.
        auto *l = new QVBoxLayout(row);
        l->setContentsMargins(16, 10, 8, 10);
        l->setSpacing(6);
        auto *first = new QHBoxLayout;
        auto *title
            = new KitText(position + QStringLiteral(". ") + name, 15, rgba(palette::OfficeText));
        title->setWeight(QFont::DemiBold);
        title->setWrap(true);
        title->setMaxLines(2);
        first->addWidget(title, 1);
        first->addWidget(remove, 0, Qt::AlignTop);
        l->addLayout(first);
        auto *fields = new QHBoxLayout;
        fields->setSpacing(8);
        const auto column = [fields](const QString &caption, QLineEdit *field) {
            auto *c = new QVBoxLayout;
            c->setSpacing(4);
            c->addWidget(grey(caption, 12));
            c->addWidget(field);
            fields->addLayout(c, 1);
        };
        column(t.quantity + QStringLiteral(", ") + unit, quantity);
        column(t.price, price);
        l->addLayout(fields);
        l->addWidget(amount);
    }
    m_lineWidgets << LineWidgets{quantity, price, amount};
    return row;
}

// Remakes the whole panel from the state. Typed texts survive because the fields are filled from
// the state, where each keystroke has already been stored.
void PurchaseOrderFormBody::rebuildLines()
{
    if (!m_searchRow)
        return;
    // Taking the search row out of its parent costs the field its focus, so it is remembered and
    // given back below.
    const bool searchFocused = m_search->hasFocus();
    // The search and total rows live on across rebuilds; only the line rows are made anew.
    m_searchRow->setParent(nullptr);
    // Both rows must leave the old panel before it is deleted, or they would be deleted with it as
    // its children.
    m_totalRow->setParent(nullptr);
    if (m_panel) {
        m_panel->hide();
        // Deleted later, not at once: a click on a line's remove button leads here while that
        // button, a child of this panel, is still handling the click.
        m_panel->deleteLater();
    }
    // Drops the references to the old fields before lineRow() fills the list again from index 0.
    m_lineWidgets.clear();
    const PurchaseOrdersL &t = purchaseOrdersL(this);
    QList<QWidget *> rows;
    if (!m_narrow) {
        QWidget *header = documentLinesHeader({{QStringLiteral("№"), 1, Qt::AlignLeading},
                                               {t.ingredient, 6, Qt::AlignLeading},
                                               {t.unit, 2, Qt::AlignLeading},
                                               {t.quantity, 3, Qt::AlignTrailing},
                                               {t.price, 3, Qt::AlignTrailing},
                                               {t.amount, 3, Qt::AlignTrailing}});
        header->setObjectName(QStringLiteral("purchaseOrderHeader"));
        rows << header;
    }
    for (int i = 0; i < m_state->lines().size(); ++i)
        rows << lineRow(i);
    rows << m_searchRow << m_totalRow;
    // In the wide layout the right margin leaves room for the column of remove buttons that the
    // line rows end with.
    m_totalRow->layout()->setContentsMargins(
        16, 12, m_narrow ? 16 : DocumentLineRemoveSlot + 4, 12);
    m_panel = officeListPanel(rows);
    m_panel->setObjectName(QStringLiteral("purchaseOrderLines"));
    // An old panel waiting for its deletion still sits in the layout; position 1 puts the new one
    // ahead of it.
    m_layout->insertWidget(1, m_panel); // under the supplier card
    // Changing a widget's parent hides it in Qt, so both rows are shown again, and only now that
    // they are inside the panel: without a parent each would open as its own window.
    m_searchRow->show();
    m_totalRow->show();
    if (searchFocused)
        m_search->setFocus();
    // The ellipsis stands for items still loading. An empty list that has loaded gets the normal
    // prompt.
    m_search->setPlaceholderText(!m_state->items()
                                     ? QStringLiteral("…")
                                     : (m_narrow ? t.findIngredient : t.startTypingIngredient));
    refreshValues();
}

// Brings everything that depends on the values up to date without making new line rows. It runs on
// every edit, so nothing here may replace a quantity or price field.
void PurchaseOrderFormBody::refreshValues()
{
    if (!m_state)
        return;
    for (int i = 0; i < m_lineWidgets.size() && i < m_state->lines().size(); ++i) {
        const LineWidgets &w = m_lineWidgets.at(i);
        const double amount = m_state->amount(i);
        if (w.amount) {
            // The narrow row shows the word for the amount in front of it, as it has no column
            // header. U+202A starts a left-to-right run and U+202C ends it.
            const QString shown = purchasing::amountText(amount);
            // Inside a right-to-left line the amount keeps its own order (its groups of digits
            // would otherwise read from the right).
            w.amount->setText(m_narrow ? purchaseOrdersL(this).amount + QLatin1Char(' ')
                                             + QChar(0x202A) + shown + QChar(0x202C)
                                       : shown);
            // A line whose amount is still 0 shows none, though the label keeps its text.
            w.amount->setVisible(amount > 0);
        }
        if (w.quantity)
            w.quantity->setStyleSheet(documentFieldMark(m_state->quantityFlagged(i)));
    }
    if (m_totalValue)
        m_totalValue->setText(purchasing::amountText(m_state->total()));
    // The picker is remade only when the chosen supplier differs from the one it was built for, so
    // edits of the note or of a line leave it alone.
    if (m_pickerSlot && m_state->supplierId() != m_pickerFor)
        rebuildPicker();
    const PurchaseOrderFormState::Problem problem = m_state->problem();
    // Shown once a save has been refused and recomputed on every edit: the message moves on to the
    // next problem as one is solved, and disappears with the last.
    const bool shown = m_state->tried() && problem != PurchaseOrderFormState::Problem::None;
    m_problem->setText(shown ? PurchaseOrderFormState::problemText(problem, purchaseOrdersL(this))
                             : QString());
    m_problem->setVisible(shown);
    if (OfficeFormPage *p = page())
        p->refreshSave();
}

// Runs on each change of the search text. Until the items have loaded the result is empty and the
// list stays hidden.
void PurchaseOrderFormBody::refreshSuggestions()
{
    if (!m_suggestions)
        return;
    QList<boost::json::object> rows;
    if (m_state->items())
        for (const int i : m_state->suggestions(m_search->text()))
            rows << m_state->items()->at(i);
    m_suggestions->setRows(rows);
    m_suggestionView->setVisible(!rows.isEmpty());
    // The extra 2 covers the border of 1 px above and below. Three rows give 3 × 40 + 2 = 122;
    // eight would give 322, so the list stops at 300 and scrolls.
    m_suggestionView->setFixedHeight(
        std::min(SuggestionsMaxHeight, int(rows.size()) * SuggestionRow + 2));
}

void PurchaseOrderFormBody::pick(int suggestion)
{
    if (!m_suggestions || suggestion < 0 || suggestion >= m_suggestions->rowCount())
        return;
    // Copied before the field is cleared: clear() triggers refreshSuggestions(), which empties the
    // model this item comes from.
    const boost::json::object item = m_suggestions->itemAt(suggestion);
    m_search->clear();
    const int line = m_state->addItem(item);
    // After the rows were laid out again.
    QPointer<PurchaseOrderFormBody> self(this);
    // The rows have just been replaced, so the focus waits for the next turn of the event loop.
    // For an item already in the order this leads to its existing quantity field.
    QTimer::singleShot(0, this, [self, line] {
        if (self)
            if (QLineEdit *q = self->quantityField(line))
                q->setFocus();
    });
}

// Takes over the keys only while there are suggestions; otherwise they go to the search field as
// usual. Returning true keeps a handled key from reaching the field as well.
bool PurchaseOrderFormBody::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress && m_suggestions
        && m_suggestions->rowCount() > 0) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            m_suggestions->setHighlighted(m_suggestions->highlighted() + 1);
            m_suggestionView->scrollTo(m_suggestions->index(m_suggestions->highlighted()));
            return true;
        case Qt::Key_Up:
            m_suggestions->setHighlighted(m_suggestions->highlighted() - 1);
            m_suggestionView->scrollTo(m_suggestions->index(m_suggestions->highlighted()));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pick(m_suggestions->highlighted());
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Puts supplier and note side by side from 640 px of content width and stacks them below that. The
// direction is set only when it differs, which spares a needless layout pass.
void PurchaseOrderFormBody::arrangeTop()
{
    if (!m_topRow || !m_top)
        return;
    const bool side = m_top->width() >= TopSideBySide;
    const auto direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_topRow->direction() != direction)
        m_topRow->setDirection(direction);
}

void PurchaseOrderFormBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *w = window();
    const bool narrow = (w ? w->width() : width()) < PurchaseOrderNarrowBelow;
    arrangeTop();
    // The rows are rebuilt only when the width crosses the limit, not on each step of a resize, as
    // a rebuild replaces all the line fields.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        rebuildLines();
    }
    // The card's width is known only after its own layout pass.
    QTimer::singleShot(0, this, [this] { arrangeTop(); });
}

// The picker is made anew for a new choice and a new language (its hint and dialog title).
void PurchaseOrderFormBody::rebuildPicker()
{
    if (!m_pickerSlot)
        return;
    // takeAt() hands over the layout item, which has to be deleted here; the widget is separate.
    // The widget is deleted later because a choice in the picker leads back here through
    // setSupplierId() while its callback is still running.
    if (QLayoutItem *old = m_pickerSlot->layout()->takeAt(0)) {
        if (QWidget *w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    OfficeOptions options;
    for (const boost::json::object &s : m_state->suppliers())
        options << std::pair<QVariant, QString>{purchasing::recordText(s, "id"),
                                                purchasing::recordText(s, "name")};
    // Recorded so that refreshValues() sees the picker as current and does not build it again.
    m_pickerFor = m_state->supplierId();
    std::optional<QVariant> selected;
    if (m_pickerFor)
        selected = *m_pickerFor;
    QPointer<PurchaseOrderFormState> state(m_state);
    auto *picker = new OfficeSearchPicker(
        selected,
        options,
        [state](const QVariant &value) {
            if (state)
                state->setSupplierId(value.toString());
        },
        purchaseOrdersL(this).chooseSupplier);
    picker->setObjectName(QStringLiteral("purchaseOrderSupplier"));
    m_pickerSlot->layout()->addWidget(picker);
}

// Made before it joins the page's window: its texts are read again in the window's language.
void PurchaseOrderFormBody::showEvent(QShowEvent *event)
{
    // Later language changes arrive through onLocaleChange, so one extra reading on the first show
    // is enough.
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    retext();
}

void PurchaseOrderFormBody::retext()
{
    const PurchaseOrdersL &t = purchaseOrdersL(this);
    if (m_empty)
        m_empty->setText(t.addSupplierFirst);
    // The caption stands for the whole form, since it exists only when there are suppliers. The
    // rebuilds are needed because the picker, the table header and the narrow captions take their
    // texts at creation.
    if (m_supplierCaption) {
        m_supplierCaption->setText(t.supplier);
        m_noteCaption->setText(t.note);
        rebuildPicker();
        m_totalLabel->setText(t.total);
        rebuildLines();
    }
    if (OfficeFormPage *p = page()) {
        if (auto *bar = p->findChild<OfficeAppBar *>())
            bar->title()->setText(t.newPurchaseOrder);
        p->saveButton()->setLabel(t.save);
        if (auto *footer = p->findChild<OfficeFooterBar *>())
            footer->setBackLabel(t.cancel);
    }
    // The form without suppliers skips rebuildLines(), which would otherwise do this, and the
    // problem text has to follow the language in both.
    refreshValues();
}

// ---- page ---------------------------------------------------------------------------------------

OfficeFormPage *makePurchaseOrderPage(TovuApi api,
                                      RosterUser user,
                                      QList<boost::json::object> suppliers)
{
    auto *body = new PurchaseOrderFormBody(std::move(api), std::move(user), std::move(suppliers));
    // The body has no window yet, so these texts may be in another language than the page's; the
    // body reads them again when first shown.
    const PurchaseOrdersL &t = purchaseOrdersL(body);
    OfficeFormPageOptions o = documentFormPage(body, t.newPurchaseOrder, t.save, t.cancel, 1000);
    o.leading << body->problemLabel();
    auto *page = new OfficeFormPage(std::move(o));
    page->setObjectName(QStringLiteral("purchaseOrderPage"));
    // The calls made while the body was being constructed found no page, so the save button gets
    // its first state here.
    page->refreshSave();
    return page;
}

// Gives null for a null page and for a page that holds no such form.
PurchaseOrderFormBody *purchaseOrderBody(OfficeFormPage *page)
{
    return page ? page->findChild<PurchaseOrderFormBody *>() : nullptr;
}

QCoro::Task<bool> openPurchaseOrderForm(QWidget *context,
                                        TovuApi api,
                                        RosterUser user,
                                        QList<boost::json::object> suppliers)
{
    // The factory captures copies of its arguments, so it does not depend on the caller's objects
    // when the page is made.
    std::function<QWidget *()> make = [api, user, suppliers] {
        return makePurchaseOrderPage(api, user, suppliers);
    };
    co_return co_await openOfficePage(context, std::move(make));
}

} // namespace tovu
