/*
 * Lists the stored price lists and builds the form that adds or changes one. A JSON record is read
 * into PriceListEditorState, the form's widgets write into that state, and fields() turns it back
 * into the JSON that the save call sends. The changed signal, for the time window, has the form
 * built again; rowsChanged, for products and prices, refreshes the save button and a notice, so a
 * price field survives typing. PriceRowsView paints its rows itself and lays one real text field
 * over the price being edited. The pickers are coroutines, so they check that their target still
 * exists before writing.
 */
#include "menu_price_lists_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "background_task.h"
#include "date_time_picker.h"
#include "flow_layout.h"
#include "format.h"
#include "i18n.h"
#include "i18n/price_lists_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "menu_pricing_products.h"
#include "money_input_formatter.h"
#include "money_json.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "text_direction.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcMenuPriceLists, "tovu.office.pricelists")

using boost::json::array;
using boost::json::object;
using boost::json::value;

namespace {

// The pointer leads into the object itself, so it holds only while the object lives and is not
// changed. An absent key gives null, while a key stored as JSON null gives a pointer to a null
// value; callers that care, such as everyLocation, test both.
const value *member(const object &o, std::string_view key)
{
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

// A whole number of a stored record, none for another kind.
std::optional<qint64> wholeNumber(const object &o, std::string_view key)
{
    const std::optional<double> n = json::finiteNumber(member(o, key));
    return n ? std::optional<qint64>(json::truncatedWhole(*n)) : std::nullopt;
}

// The minute of the day a stored end names (hours modulo 24), none when unset.
std::optional<int> minuteOfDay(const object &o, std::string_view key)
{
    const std::optional<qint64> m = wholeNumber(o, key);
    if (!m)
        return std::nullopt;
    // The remainder keeps its sign in C++, so adding the modulus and taking it again brings hour
    // into 0 to 23 and minute into 0 to 59. A stored 1500 is hour 25, which folds to 1, and gives
    // 60; a stored 1440 gives 0. The result is thus in 0 to 1439, which pickTimeFor needs to build
    // a valid QTime.
    const qint64 hour = ((*m / 60) % 24 + 24) % 24;
    const qint64 minute = ((*m % 60) + 60) % 60;
    return int(hour * 60 + minute);
}

// An unset location, or none at all: every location.
bool everyLocation(const object &row)
{
    const value *v = member(row, "locationId");
    return !v || v->is_null();
}

} // namespace

// Index 0 is Monday, while stored days count from 1, so day d is found at d - 1. The subline and
// the day chips both rely on this order.
QStringList dayLabels(const PriceListsL &t)
{
    return {t.dayMon, t.dayTue, t.dayWed, t.dayThu, t.dayFri, t.daySat, t.daySun};
}

// Folds the hour and minute the way minuteOfDay does, so a raw stored number can be passed in.
// Both parts are padded to two digits: 545 gives "09:05" and 1500 gives "01:00".
QString fmtMinutes(qint64 minutes)
{
    const qint64 hours = ((minutes / 60) % 24 + 24) % 24;
    const qint64 mins = ((minutes % 60) + 60) % 60;
    return QStringLiteral("%1:%2")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(mins, 2, 10, QLatin1Char('0'));
}

// Joins days, time window and location into one line. No usable day reads as every day, and a
// window with just one end set reads as all day, since both ends are needed to print a range.
QString priceListSubline(const object &row, const PriceListsL &t)
{
    const QStringList labels = dayLabels(t);
    QStringList days;
    if (const value *v = member(row, "daysOfWeek"); v && v->is_array())
        for (const value &d : v->as_array())
            if (const std::optional<double> n = json::finiteNumber(&d);
                n && *n >= 1 && *n <= 7 && *n == std::floor(*n))
                days << labels.at(int(*n) - 1);
    const std::optional<qint64> start = wholeNumber(row, "startMinute");
    const std::optional<qint64> end = wholeNumber(row, "endMinute");
    const QString window
        = start && end ? fmtMinutes(*start) + QChar(0x2013) + fmtMinutes(*end) : QString(t.allDay);
    return QStringList{days.isEmpty() ? QString(t.everyDay) : days.join(QStringLiteral(", ")),
                       window,
                       everyLocation(row) ? t.everyLocation : t.thisLocationOnly}
        .join(QStringLiteral(" · "));
}

// Counts the stored items as they are, without checking that each has a product and a price. A
// missing or non-array "items" counts as 0.
qsizetype priceListProductCount(const object &row)
{
    const value *v = member(row, "items");
    return v && v->is_array() ? qsizetype(v->as_array().size()) : 0;
}

// ---- editor state
// --------------------------------------------------------------------------------

bool PriceRow::complete() const
{
    // An empty product id counts as no product, and a price must be a finite number above 0. Rows
    // that fail this may stay in the form, but fields() leaves them out.
    if (!productId || productId->isEmpty() || !price)
        return false;
    return json::finiteNumber(&*price).value_or(0) > 0;
}

PriceListEditorState::PriceListEditorState(std::optional<object> row,
                                           QString locationId,
                                           QObject *parent)
    : QObject(parent)
    , m_new(!row.has_value())
    , m_locationId(std::move(locationId))
{
    // A new list keeps the default values of the members; what follows reads a stored record.
    if (!row)
        return;
    name = menuText(*row, "name").value_or(QString());
    allLocations = everyLocation(*row);
    active = !menuRecordOff(*row);
    if (const value *v = member(*row, "daysOfWeek"); v && v->is_array())
        for (const value &d : v->as_array())
            if (const std::optional<double> n = json::finiteNumber(&d))
                m_days.insert(int(json::truncatedWhole(*n)));
    m_start = minuteOfDay(*row, "startMinute");
    m_end = minuteOfDay(*row, "endMinute");
    // The priority is held as text because its field edits text; fields() parses it back. A
    // missing or non-numeric one starts as "0".
    priority = QString::number(wholeNumber(*row, "priority").value_or(0));
    if (const value *items = member(*row, "items"); items && items->is_array())
        for (const value &item : items->as_array()) {
            // An item that is not an object, or that lacks a product or price, still gets a row,
            // so the form has as many rows as the record has items. Such a row stays incomplete
            // until it is filled in.
            PriceRow r;
            if (item.is_object()) {
                r.productId = menuText(item.as_object(), "productId");
                const value *price = member(item.as_object(), "price");
                if (const std::optional<double> n = json::finiteNumber(price)) {
                    // The stored price is kept untouched next to its rounded text. A price of
                    // 1250.5 is shown from the rounded amount, yet fields() hands back 1250.5 as
                    // long as the text is not edited.
                    r.price = *price;
                    r.priceText = formatMoneyInput(json::roundedWhole(*n));
                }
            }
            m_rows << r;
        }
}

// Emits no signal, because the chip that was clicked already shows its new look and a rebuild
// would be wasted. The caller has to refresh the save button itself.
void PriceListEditorState::setDay(int day, bool on)
{
    if (on)
        m_days.insert(day);
    else
        m_days.erase(day);
}

// The minute is taken as it comes, so the caller must pass 0 to 1439. The changed signal has the
// form built again, which puts the new time in its picker field and adds the clear button.
void PriceListEditorState::setStart(std::optional<int> minute)
{
    m_start = minute;
    emit changed();
}

void PriceListEditorState::setEnd(std::optional<int> minute)
{
    m_end = minute;
    emit changed();
}

// Drops both ends before the single signal, so a listener never sees half of the window cleared.
void PriceListEditorState::clearWindow()
{
    m_start.reset();
    m_end.reset();
    emit changed();
}

// The new row is empty and therefore incomplete: it cannot make the list valid, and fields() skips
// it until it has a product and a price.
void PriceListEditorState::addRow()
{
    m_rows << PriceRow{};
    emit rowsChanged();
}

// Later rows move up by one, so a row index held elsewhere names another row afterwards.
// PriceRowsView closes its price field before calling this for that reason.
void PriceListEditorState::removeRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows.removeAt(index);
    emit rowsChanged();
}

void PriceListEditorState::setProduct(int index, const QString &productId)
{
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows[index].productId = productId;
    emit rowsChanged();
}

void PriceListEditorState::setPriceText(int index, const QString &text)
{
    // Equal text returns early, which spares a repaint and also keeps a stored price from being
    // replaced by the parse of its own rounded text.
    if (index < 0 || index >= m_rows.size() || m_rows.at(index).priceText == text)
        return;
    m_rows[index].priceText = text;
    // The price is set for whatever was typed; whether it counts is left to complete(), which asks
    // for more than 0.
    m_rows[index].price = value(parseMoneyInput(text));
    emit rowsChanged();
}

// Unsets the price rather than setting it to 0. Either way the row is incomplete, but here text
// and price both return to the state of a fresh row.
void PriceListEditorState::clearPrice(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    m_rows[index].priceText.clear();
    m_rows[index].price.reset();
    emit rowsChanged();
}

bool PriceListEditorState::anyComplete() const
{
    return std::any_of(
        m_rows.begin(), m_rows.end(), [](const PriceRow &r) { return r.complete(); });
}

// One complete row is enough, and further incomplete rows do not block saving. Days, window and
// priority are not checked, since each of them may be left empty.
bool PriceListEditorState::valid() const
{
    return !name.trimmed().isEmpty() && anyComplete();
}

// Builds the record from the state without changing it, so it can be called at any time. With
// three rows of which one has no price, "items" holds two entries. An end that is not set is sent
// as null, and so is the location when the list applies everywhere.
object PriceListEditorState::fields() const
{
    array days;
    for (const int d : m_days)
        days.push_back(d);
    array items;
    for (const PriceRow &r : m_rows)
        if (r.complete())
            items.push_back(object{{"productId", json::jstr(*r.productId)}, {"price", *r.price}});
    bool ok = false;
    // An empty text or a lone "-", both of which the field's validator lets through, does not
    // parse and is sent as priority 0. A number too large for 64 bits ends the same way.
    const qint64 level = priority.trimmed().toLongLong(&ok);
    const auto minuteValue = [](const std::optional<int> &m) {
        return m ? value(*m) : value(nullptr);
    };
    return object{{"name", json::jstr(name.trimmed())},
                  {"locationId", allLocations ? value(nullptr) : value(json::jstr(m_locationId))},
                  {"isActive", active},
                  {"daysOfWeek", std::move(days)},
                  {"startMinute", minuteValue(m_start)},
                  {"endMinute", minuteValue(m_end)},
                  {"priority", ok ? level : 0},
                  {"items", std::move(items)}};
}

// ---- price rows
// ----------------------------------------------------------------------------------

namespace {

constexpr int RowHeight = 48;
// The distance from one row's top to the next: RowHeight plus Gap, 48 + 8. Painting, hit testing
// and the widget's height all divide or multiply by it, so it must change together with those two.
constexpr int RowPitch = 56;
constexpr int PriceWidth = 150;
constexpr int RemoveWidth = 40;
constexpr int Gap = 8;

} // namespace

// The state is held as a plain pointer and must outlive the view. The products are shared, so the
// catalogue stays alive as long as a view uses it.
PriceRowsView::PriceRowsView(PriceListEditorState *state,
                             std::shared_ptr<const PricingProducts> products,
                             QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_products(std::move(products))
{
    setObjectName(QStringLiteral("priceListRows"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(state, &PriceListEditorState::rowsChanged, this, &PriceRowsView::refresh);
    refresh();
}

void PriceRowsView::refresh()
{
    const int rows = int(m_state->rows().size());
    // The field's row may have been removed from the state by someone else; a field left open
    // would then lie over nothing and write to an index that is gone.
    if (m_editorRow >= rows)
        closeEditor();
    // The last row has no gap below it: three rows take 3 * 56 - 8 = 160 pixels.
    const int h = rows == 0 ? 0 : rows * RowPitch - Gap;
    // This runs on every keystroke in a price field, so the height is set just when it differs,
    // which avoids a new layout pass each time.
    if (height() != h)
        setFixedHeight(h);
    update();
}

QSize PriceRowsView::sizeHint() const
{
    const int rows = int(m_state->rows().size());
    return {420, rows == 0 ? 0 : rows * RowPitch - Gap};
}

QSize PriceRowsView::minimumSizeHint() const
{
    return {280, sizeHint().height()};
}

// The rectangles are worked out for left-to-right and flipped here. QRect::right() is the last
// pixel inside, hence the - 1: in a width of 420 the price cell covers 222 to 371 and moves to 420
// - 371 - 1 = 48.
QRect PriceRowsView::mirrored(const QRect &r) const
{
    if (layoutDirection() != Qt::RightToLeft)
        return r;
    QRect out = r;
    out.moveLeft(width() - r.right() - 1);
    return out;
}

// The product takes what the fixed price and remove columns and two gaps leave, but at least 80
// pixels: at a width of 420 that is 420 - 150 - 40 - 16 = 214. priceRect repeats this sum to find
// its left edge, so the two must change together.
QRect PriceRowsView::productRect(int row) const
{
    const int w = std::max(80, width() - PriceWidth - RemoveWidth - 2 * Gap);
    return mirrored(QRect(0, row * RowPitch, w, RowHeight));
}

QRect PriceRowsView::priceRect(int row) const
{
    const int x = std::max(80, width() - PriceWidth - RemoveWidth - 2 * Gap) + Gap;
    return mirrored(QRect(x, row * RowPitch, PriceWidth, RowHeight));
}

QRect PriceRowsView::removeRect(int row) const
{
    return mirrored(QRect(width() - RemoveWidth, row * RowPitch, RemoveWidth, RowHeight));
}

// An id the catalogue does not hold counts as not shown: the cell reads like an empty one and the
// picker opens without a selection. The id itself stays in the row, and fields() still sends it
// until another product is picked.
bool PriceRowsView::productShown(int row) const
{
    const std::optional<QString> &id = m_state->rows().at(row).productId;
    return id && m_products->indexOf(*id) >= 0;
}

QString PriceRowsView::productText(int row) const
{
    const std::optional<QString> &id = m_state->rows().at(row).productId;
    const qsizetype i = id ? m_products->indexOf(*id) : -1;
    return i >= 0 ? m_products->label(i) : QString(priceListsL(this).productPicker);
}

void PriceRowsView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const PriceListsL &t = priceListsL(this);
    const QList<PriceRow> &rows = m_state->rows();
    // Just the rows touched by the damaged area are painted. An area from y 60 to 120 gives first
    // 60 / 56 = 1 and last 120 / 56 = 2, and the last index is capped by the number of rows.
    const int first = std::max(0, event->rect().top() / RowPitch);
    const int last = std::min(int(rows.size()) - 1, event->rect().bottom() / RowPitch);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment lead = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    m_painted = 0;
    const auto box = [&p](const QRect &r) {
        QPainterPath path;
        // Moving the edges in by half a pixel centres the one-pixel border on whole pixels, so it
        // is drawn sharp and stays inside the cell.
        path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(path, withOpacity(rgba(palette::OfficeText), 0.06));
        p.setPen(rgba(palette::OfficeBorder));
        p.drawPath(path);
    };
    for (int i = first; i <= last; ++i) {
        const QRect product = productRect(i);
        box(product);
        const bool shown = productShown(i);
        p.setPen(shown ? rgba(palette::OfficeText) : rgba(palette::OfficeSecondary));
        // The side with the arrow gets 36 pixels of room and the other side 12; right-to-left
        // swaps them, as the arrow moves to the left edge.
        const QRect productText = product.adjusted(rtl ? 36 : 12, 0, rtl ? -12 : -36, 0);
        p.drawText(productText,
                   lead,
                   elideText(fm, this->productText(i), productText.width(), layoutDirection()));
        const QRectF arrow
            = rtl ? QRectF(product.left() + 6, product.top(), 30, product.height())
                  : QRectF(product.right() - 36, product.top(), 30, product.height());
        icons::arrowDropDown().paint(p, arrow, 24, rgba(palette::OfficeSecondary));
        // The price cell of the edited row is left blank because the real text field lies on top
        // of it.
        if (i != m_editorRow) {
            const QRect price = priceRect(i);
            box(price);
            const QString &typed = rows.at(i).priceText;
            p.setPen(typed.isEmpty() ? rgba(palette::OfficeSecondary) : rgba(palette::OfficeText));
            const QRect priceText = price.adjusted(12, 0, -12, 0);
            p.drawText(priceText,
                       lead,
                       elideText(fm,
                                 typed.isEmpty() ? QString(t.price) : typed,
                                 priceText.width(),
                                 layoutDirection()));
        }
        icons::close().paint(p, removeRect(i), 20, rgba(palette::OfficeSecondary));
        ++m_painted;
    }
}

void PriceRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The division also gives a row for the gap below it: y 106 is row 1, whose cells end at 103,
    // so no cell contains the point and nothing happens. A release slightly above the widget
    // truncates to row 0 and is turned down by the same contains() checks.
    const int row = at.y() / RowPitch;
    if (row < 0 || row >= m_state->rows().size())
        return;
    if (productRect(row).contains(at))
        runInBackground(pickProduct(row), lcMenuPriceLists(), "product picker");
    else if (priceRect(row).contains(at))
        editPrice(row);
    else if (removeRect(row).contains(at))
        removeRow(row);
}

void PriceRowsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_editor && m_editorRow >= 0)
        m_editor->setGeometry(priceRect(m_editorRow));
}

// Opens the product picker for one row and stores the choice. The price field is closed first, and
// what was typed in it is already in the state. A dismissed picker leaves the row as it was.
QCoro::Task<void> PriceRowsView::pickProduct(int row)
{
    QPointer<PriceRowsView> self(this);
    closeEditor();
    std::optional<QVariant> selected;
    if (productShown(row))
        selected = QVariant(*m_state->rows().at(row).productId);
    // Options and hint are locals of the coroutine, so they stay alive in its frame while the
    // picker is open.
    const OfficeOptions options = m_products->options();
    const QString hint = priceListsL(this).productPicker;
    const std::optional<QVariant> chosen = co_await pickOfficeOption(this, options, selected, hint);
    // The view may have been destroyed, or rows removed, while the picker was open. self has to be
    // tested first, as nothing of this object may be read once it is gone.
    if (!self || !chosen || row >= self->m_state->rows().size())
        co_return;
    self->m_state->setProduct(row, chosen->toString());
}

// Puts a text field over the price cell of a row and returns it, or null when there is no such
// row. A field already open is closed first, so there is at most one. Each edit goes straight into
// the state under this row's index, so the field must be closed before the rows shift.
QLineEdit *PriceRowsView::editPrice(int row)
{
    if (row < 0 || row >= m_state->rows().size())
        return nullptr;
    closeEditor();
    m_editorRow = row;
    m_editor = new QLineEdit(this);
    m_editor->setObjectName(QStringLiteral("priceListPrice"));
    m_editor->setPlaceholderText(priceListsL(this).price);
    m_editor->setInputMethodHints(Qt::ImhDigitsOnly);
    m_editor->setValidator(new MoneyInputFormatter(m_editor));
    m_editor->setText(m_state->rows().at(row).priceText);
    QPointer<PriceListEditorState> state(m_state);
    QLineEdit *editor = m_editor;
    clearFieldSuffix(editor, [state, editor, row] {
        // QLineEdit::textEdited reports typing but not clear() or setText(), so the state has to
        // be cleared here as well as the field.
        if (state)
            state->clearPrice(row);
        editor->clear();
    });
    connect(editor, &QLineEdit::textEdited, editor, [state, row](const QString &text) {
        if (state)
            state->setPriceText(row, text);
    });
    connect(editor, &QLineEdit::editingFinished, this, [this, editor] {
        // Closed from the event loop: the signal comes from the editor itself.
        QTimer::singleShot(0, this, [this, editor] {
            // By now another row's field may have replaced this one; comparing the pointers first
            // also keeps a deleted editor from being touched. Pressing Return emits the signal
            // with the focus still in place, and then the field stays open.
            if (m_editor == editor && !editor->hasFocus())
                closeEditor();
        });
    });
    m_editor->setGeometry(priceRect(row));
    m_editor->show();
    m_editor->setFocus();
    update();
    return m_editor;
}

void PriceRowsView::closeEditor()
{
    if (!m_editor)
        return;
    QLineEdit *editor = m_editor;
    // The members are reset before hide(), because hiding a focused field takes its focus and can
    // emit editingFinished. The check queued by that signal then finds that this editor is no
    // longer the current one and does nothing.
    m_editor = nullptr;
    m_editorRow = -1;
    editor->hide();
    // Deleted later, not at once, since this can run while one of the editor's own signals is
    // still being handled.
    editor->deleteLater();
    update();
}

void PriceRowsView::removeRow(int row)
{
    // The field is tied to a row index. Left open on row 2 while row 1 is removed, it would write
    // its text into the row that moved up into place 2.
    closeEditor();
    m_state->removeRow(row);
}

// ---- editor page
// ---------------------------------------------------------------------------------

namespace {

class PriceListBody final : public MenuPricingBody
{
public:
    PriceListBody(PriceListEditorState *state,
                  std::shared_ptr<const PricingProducts> products,
                  OfficeFormPage **page)
        : MenuPricingBody(page)
        , m_state(state)
        , m_products(std::move(products))
    {
        setObjectName(QStringLiteral("priceListBody"));
        // The rebuild is scheduled instead of run here because the signal can come from a button
        // inside the form, such as the one that clears the window, which the rebuild replaces.
        QObject::connect(state, &PriceListEditorState::changed, this, [this] {
            scheduleRebuild();
            refreshSave();
        });
        // No rebuild for row changes: PriceRowsView follows the same signal itself, and building
        // the form again would throw away the price field in mid-typing. The notice shows when
        // there are rows but none is complete; an empty list shows none.
        QObject::connect(state, &PriceListEditorState::rowsChanged, this, [this] {
            refreshSave();
            if (m_incomplete)
                m_incomplete->setVisible(!m_state->rows().isEmpty() && !m_state->anyComplete());
        });
        // Comes last, when m_state and m_products are set. Called from the base constructor, the
        // virtual column methods would not yet reach the overrides of this class.
        rebuild();
    }

protected:
    Labels labels() const override
    {
        const PriceListsL &t = priceListsL(this);
        return {t.save, t.deleteButton, t.cancel};
    }

    QList<QWidget *> leftColumn() override
    {
        const PriceListsL &t = priceListsL(this);
        PriceListEditorState *s = m_state;
        QPointer<PriceListEditorState> state(s);
        QList<QWidget *> out;

        out << nameField(t.name, &s->name, s->isNew(), "priceListName");

        out << new OfficeField(t.appliesTo,
                               officeSegments(
                                   [this, state](const QVariant &v) {
                                       if (!state)
                                           return;
                                       // This member is written directly and has no signal, so the
                                       // save button has to be refreshed by hand. The segments
                                       // show the new choice by themselves.
                                       state->allLocations = v.toBool();
                                       refreshSave();
                                   },
                                   {{true, t.everyLocation}, {false, t.thisLocationOnly}},
                                   s->allLocations));

        out << activeSwitch(t.active, &s->active, "priceListActive");

        auto *days = new QWidget;
        days->setObjectName(QStringLiteral("priceListDays"));
        auto *flow = new FlowLayout(8, days);
        const QStringList labels = dayLabels(t);
        for (int day = 1; day <= 7; ++day) {
            auto *chip = new OfficeFilterChip(labels.at(day - 1), s->days().count(day) > 0);
            chip->setObjectName(QStringLiteral("priceListDay-%1").arg(day));
            QObject::connect(
                chip, &OfficeFilterChip::selectionChanged, chip, [this, s, day](bool on) {
                    s->setDay(day, on);
                    refreshSave();
                });
            flow->addWidget(chip);
        }
        out << new OfficeField(t.daysOfWeek, days);

        auto *window = new QWidget;
        window->setObjectName(QStringLiteral("priceListWindow"));
        auto *wl = new QHBoxLayout(window);
        wl->setContentsMargins(0, 0, 0, 0);
        wl->setSpacing(8);
        auto *from = new OfficePickerField(s->start() ? fmtMinutes(*s->start()) : QString(t.from),
                                           officeIcons::timeOfDay(),
                                           [this] { pickEnd(true); });
        from->setObjectName(QStringLiteral("priceListFrom"));
        auto *to = new OfficePickerField(s->end() ? fmtMinutes(*s->end()) : QString(t.to),
                                         officeIcons::timeOfDay(),
                                         [this] { pickEnd(false); });
        to->setObjectName(QStringLiteral("priceListTo"));
        wl->addWidget(from, 1);
        wl->addWidget(new KitText(QString(QChar(0x2013)), 15, rgba(palette::OfficeSecondary)));
        wl->addWidget(to, 1);
        // The clear button exists just while an end is set. Setting or clearing an end emits
        // changed, and the rebuild that follows adds or drops it.
        if (s->start() || s->end()) {
            auto *clear
                = new KitIconButton(icons::close(), 18, rgba(palette::OfficeSecondary), [state] {
                      if (state)
                          state->clearWindow();
                  });
            clear->setObjectName(QStringLiteral("priceListClearWindow"));
            wl->addWidget(clear);
        }
        out << new OfficeField(t.timeWindow, window);

        auto *priority = new QWidget;
        auto *pl = new QVBoxLayout(priority);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(6);
        pl->addWidget(new KitText(t.priorityHint, 13, rgba(palette::OfficeSecondary)));
        auto *level = new QLineEdit(s->priority);
        level->setObjectName(QStringLiteral("priceListPriority"));
        level->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        level->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*")), level));
        // textChanged, unlike textEdited, also reports the clear() of the suffix button, so one
        // handler covers typing and clearing. The first text is given in the constructor, before
        // this connection, and so is not written back.
        QObject::connect(level, &QLineEdit::textChanged, level, [this, s](const QString &text) {
            s->priority = text;
            refreshSave();
        });
        clearFieldSuffix(level, [level] { level->clear(); });
        pl->addWidget(level);
        out << new OfficeField(t.priority, priority);
        return out;
    }

    QList<QWidget *> rightColumn() override
    {
        const PriceListsL &t = priceListsL(this);
        PriceListEditorState *s = m_state;
        auto *prices = new QWidget;
        auto *l = new QVBoxLayout(prices);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        // The view takes the state itself and repaints on rowsChanged, so adding a row below needs
        // no rebuild of this column.
        l->addWidget(new PriceRowsView(s, m_products));
        auto *add = new QPushButton(QIcon(officeIcons::add().pixmap(18, rgba(palette::AccentBlue))),
                                    t.productPicker);
        add->setObjectName(QStringLiteral("priceListAddRow"));
        add->setFlat(true);
        QPointer<PriceListEditorState> state(s);
        QObject::connect(add, &QPushButton::clicked, add, [state] {
            if (state)
                state->addRow();
        });
        auto *holder = new QWidget;
        auto *hl = new QHBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(add);
        hl->addStretch(1);
        l->addWidget(holder);
        m_incomplete = new KitText(t.addAtLeastOneProduct, 13, rgba(palette::Red));
        m_incomplete->setObjectName(QStringLiteral("priceListIncomplete"));
        m_incomplete->setVisible(!s->rows().isEmpty() && !s->anyComplete());
        l->addWidget(m_incomplete);
        return {new OfficeField(t.prices, prices)};
    }

private:
    void pickEnd(bool start)
    {
        runInBackground(pickTimeFor(start), lcMenuPriceLists(), "time picker");
    }

    QCoro::Task<> pickTimeFor(bool start)
    {
        QPointer<PriceListEditorState> state(m_state);
        const std::optional<int> &current = start ? m_state->start() : m_state->end();
        // An end that is not set opens at the edge of the day, 00:00 for the start and 23:59 for
        // the end. A stored 570 opens at 570 / 60 = 9 and 570 % 60 = 30, that is 9:30.
        const QTime initial
            = current ? QTime(*current / 60, *current % 60) : (start ? QTime(0, 0) : QTime(23, 59));
        const std::optional<QTime> picked = co_await pickTime(this, initial);
        // The form may have been closed while the picker was open. From here on just the guarded
        // state is used and no member of this object, since both go together.
        if (!state || !picked)
            co_return;
        // Hours and minutes become a minute of the day again: 18:45 gives 18 * 60 + 45 = 1125.
        const int minute = picked->hour() * 60 + picked->minute();
        if (start)
            state->setStart(minute);
        else
            state->setEnd(minute);
    }

    PriceListEditorState *m_state;
    std::shared_ptr<const PricingProducts> m_products;
    QPointer<KitText> m_incomplete;
};

} // namespace

// Puts together state, body and page; without products given, the cached catalogue is used. A null
// row makes a form for a new list.
OfficeFormPage *makePriceListEditor(std::optional<object> row,
                                    QString title,
                                    QString locationId,
                                    std::shared_ptr<const PricingProducts> products)
{
    if (!products)
        products = PricingProducts::cached();
    // The body needs to know its page, but the page is made after it. It gets the address of this
    // slot instead, empty for now, so the slot has to live as long as the body reads through it.
    auto slot = std::make_shared<OfficeFormPage *>(nullptr);
    auto *state = new PriceListEditorState(std::move(row), std::move(locationId));
    auto *body = new PriceListBody(state, std::move(products), slot.get());
    // The body owns the state, so they are destroyed together. Being in the page's object tree
    // also lets priceListEditorState find it.
    state->setParent(body);
    return makePricingEditor<PriceListsL>(slot,
                                          state,
                                          body,
                                          std::move(title),
                                          QStringLiteral("priceListEditor"),
                                          &priceListsL,
                                          &PriceListsL::deletePriceListConfirm,
                                          &PriceListsL::deletePriceListWarning);
}

// Searches all descendants of the page by type, so it relies on a page holding a single editor
// state. A null page gives null.
PriceListEditorState *priceListEditorState(OfficeFormPage *page)
{
    return page ? page->findChild<PriceListEditorState *>() : nullptr;
}

// ---- list
// ----------------------------------------------------------------------------------------

namespace {

// Describes price lists to the shared list screen: the permission, how to load, save and delete,
// which editor to open and what a row shows. The screen and state classes below add little more
// than this.
MenuPricingKind priceListsKind()
{
    MenuPricingKind kind;
    kind.permission = QStringLiteral("pricing.manage");
    kind.load = [](const TovuApi &api, const QString &userId) {
        return api.priceLists(userId);
    };
    kind.calls = [](const TovuApi &api, const QString &userId) {
        MenuRecordCalls calls;
        // api and userId are captured by value, because these calls run after the references
        // handed to kind.calls may have ended.
        calls.remove = [api, userId](QString id) {
            return api.deletePriceList(std::move(id), userId);
        };
        // A coroutine lambda keeps its captures in the lambda, not in the coroutine's frame. Code
        // added after the co_await may therefore use api and userId only while this
        // MenuRecordCalls still exists.
        calls.save = [api, userId](object fields) -> QCoro::Task<void> {
            // The answered id is not used: the list loads again.
            co_await api.savePriceList(std::move(fields), userId);
        };
        return calls;
    };
    kind.makeEditor = [](QWidget *context, const std::optional<object> &row, const TovuApi &api) {
        const PriceListsL &t = priceListsL(context);
        return makePriceListEditor(row, row ? t.priceList : t.newPriceList, api.locationId());
    };
    kind.declare = [](OfficeListDeclaration &d, const QObject *context) {
        // Read in the language of the moment: the declaration's lambdas have no widget.
        auto texts = std::make_shared<const PriceListsL *>(&priceListsL(context));
        d.subline = [texts](const object &row) {
            return priceListSubline(row, **texts);
        };
        d.trailing = [texts](const object &row) {
            const PriceListsL &t = **texts;
            const qint64 count = priceListProductCount(row);
            // The word form depends on the count and the language, and the number is put in
            // afterwards: a text such as "{count} products" with three items reads "3 products".
            return QString(pluralForm(recordLanguage(t, &priceListsL),
                                      count,
                                      t.productCountOne,
                                      t.productCountFew,
                                      t.productCount))
                .replace(QStringLiteral("{count}"), QString::number(count));
        };
        declarePricingTexts(d,
                            context,
                            &priceListsL,
                            &PriceListsL::noPriceListsYet,
                            &PriceListsL::noPricingAccess,
                            texts);
    };
    return kind;
}

} // namespace

MenuPriceListsState::MenuPriceListsState(TovuApi api,
                                         RosterUser user,
                                         QString title,
                                         QObject *parent)
    : MenuPricingListState(
        std::move(api), std::move(user), std::move(title), priceListsKind(), parent)
{}

MenuPriceListsScreen::MenuPriceListsScreen(TovuApi api,
                                           RosterUser user,
                                           QString title,
                                           QWidget *parent)
    : MenuPricingListScreen(
        new MenuPriceListsState(std::move(api), std::move(user), std::move(title)), parent)
{
    setObjectName(QStringLiteral("menuPriceListsScreen"));
}

MenuPriceListsState *MenuPriceListsScreen::state() const
{
    // The cast holds because the constructor hands the base a MenuPriceListsState; it must change
    // if another state type is ever passed there.
    return static_cast<MenuPriceListsState *>(m_pricing);
}

} // namespace tovu
