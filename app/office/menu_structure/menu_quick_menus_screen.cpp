/*
 * Keeps the quick menus of an office: a state object holds the rows and talks to the server, a
 * screen draws them, and a chips view lays out the product chips inside the open row. Rows first
 * come from the offline menu when there is one, and each applied server answer then replaces them
 * whole. Changes flow one way: a tap calls the state, the state alters its rows or sends a
 * request, and its signals make the screen rebuild or refill the offers. Requests carry rising
 * ticket numbers from one shared counter, so a late answer cannot overwrite a newer one.
 * Coroutines check that the state still exists after a wait before touching it.
 */
#include "menu_quick_menus_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "background_task.h"
#include "i18n/menu_quick_menus_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "menu_editor.h"
#include "menu_structure_parts.h"
#include "navigator.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "text_editor.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcQuickMenus, "tovu.office.quickmenus")

using boost::json::array;
using boost::json::object;

// A row without a readable id gives an empty string, so callers that compare ids need no separate
// missing case.
QString quickMenuId(const object &row)
{
    return menuText(row, "id").value_or(QString());
}

QString quickMenuName(const object &row)
{
    return menuText(row, "name").value_or(QString());
}

// Reads the ids in their stored order. A missing field or one that is not an array gives an empty
// list, and entries that are not strings are skipped, so a malformed row shows fewer products
// instead of throwing.
QStringList quickMenuProducts(const object &row)
{
    QStringList ids;
    const auto it = row.find("productIds");
    if (it == row.end() || !it->value().is_array())
        return ids;
    for (const auto &v : it->value().get_array())
        if (v.is_string())
            ids << json::qstr(v.get_string());
    return ids;
}

// Adds a missing id at the end, or takes out every occurrence of one that is held. With [a, b, a],
// toggling a gives [b], and toggling c gives [a, b, a, c]. The input list stays untouched, which
// lets toggleProduct() keep it for an undo.
QStringList quickMenuToggled(const QStringList &held, const QString &productId)
{
    if (!held.contains(productId))
        return held + QStringList{productId};
    QStringList next = held;
    next.removeAll(productId);
    return next;
}

namespace {

// The counterpart of quickMenuProducts(): keeps order and duplicates, and an empty list becomes an
// empty array, which is how a quick menu with its last product removed is sent.
array textArray(const QStringList &ids)
{
    array out;
    out.reserve(size_t(ids.size()));
    for (const QString &id : ids)
        out.push_back(json::jstr(id));
    return out;
}

// Rows of an answer: only objects count.
QList<object> rowsOf(const array &list)
{
    QList<object> rows;
    rows.reserve(qsizetype(list.size()));
    for (const auto &v : list)
        if (v.is_object())
            rows << v.get_object();
    return rows;
}

} // namespace

// Gives offline quick menus the same three fields that the row readers above expect, so the state
// can treat seeded rows and server rows alike. The name is the "ru" label whatever language the
// screen shows.
QList<object> quickMenuRowsFromMenu(const Menu &menu)
{
    QList<object> rows;
    rows.reserve(menu.quickMenus.size());
    for (const MenuQuickMenu &q : menu.quickMenus)
        rows << object{{"id", json::jstr(q.id)},
                       {"name", json::jstr(q.label(u"ru"))},
                       {"productIds", textArray(q.productIds)}};
    return rows;
}

// ---- chips
// ---------------------------------------------------------------------------------------

namespace {

// Used both between chips in a line and between lines.
constexpr double ChipGap = 8;

} // namespace

QuickMenuChipsView::QuickMenuChipsView(bool selected, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
{
    // The height depends on how the chips wrap, so the layout has to ask heightForWidth() instead
    // of relying on a fixed hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    measure();
}

// The order matters: place() reads the chip height and the text widths by chip index, so measure()
// must have run for the new chips first.
void QuickMenuChipsView::setChips(QList<QuickMenuChip> chips)
{
    m_chips = std::move(chips);
    measure();
    m_boxes = place(width());
    updateGeometry();
    update();
}

void QuickMenuChipsView::measure()
{
    const QFont font = officeFilterChipFont(this);
    const QFontMetricsF fm(font);
    // Eight pixels above and below the text, but never under 36: a font 17 high gives 33 and so
    // 36, a font 24 high gives 40.
    m_chipHeight = std::max(36, QFontMetrics(font).height() + 16);
    m_textWidths.clear();
    m_textWidths.reserve(m_chips.size());
    // A label is measured once: a search shows the same chips again and again.
    for (const QuickMenuChip &c : m_chips) {
        auto it = m_measured.constFind(c.label);
        if (it == m_measured.cend())
            it = m_measured.insert(c.label, fm.horizontalAdvance(c.label));
        m_textWidths << *it;
    }
}

// Fills lines from the left and wraps when the next chip would pass the edge. With width 200,
// height 36 and chips 90, 80 and 60 wide, the first two start at 0 and 98; the third would end at
// 186 + 60 = 246, so it goes to x 0, y 44. It changes no state, so heightForWidth() can try any
// width. Boxes are left-to-right; shown() mirrors them.
QList<QRectF> QuickMenuChipsView::place(int width) const
{
    QList<QRectF> boxes;
    boxes.reserve(m_chips.size());
    const double h = m_chipHeight;
    double x = 0;
    double y = 0;
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        // A chip wider than the view is cut to its width, and paintEvent() then elides the label.
        const double w = std::min(officeFilterChipWidth(m_textWidths.at(i)), double(width));
        // The test for x > 0 keeps a chip that starts a line where it is; without it a full-width
        // chip could leave an empty line above itself.
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + ChipGap;
        }
        boxes << QRectF(x, y, w, h);
        x += w + ChipGap;
    }
    return boxes;
}

// Turns a placed box into the one on screen. In a right-to-left layout of width 200, a box from 0
// to 90 moves to 110 to 200. Painting, hit testing and chipRect() all go through here, so they
// agree.
QRectF QuickMenuChipsView::shown(const QRectF &box) const
{
    if (layoutDirection() != Qt::RightToLeft)
        return box;
    QRectF mirrored = box;
    mirrored.moveLeft(width() - box.right());
    return mirrored;
}

// All chips are equally high and the last one is on the lowest line, so its bottom is the full
// height: 44 + 36 = 80 for two lines of 36. No chips take no height.
int QuickMenuChipsView::heightForWidth(int width) const
{
    const QList<QRectF> boxes = place(width);
    return boxes.isEmpty() ? 0 : int(std::ceil(boxes.last().bottom()));
}

QSize QuickMenuChipsView::sizeHint() const
{
    return {400, heightForWidth(std::max(width(), 400))};
}

QSize QuickMenuChipsView::minimumSizeHint() const
{
    return {120, 0};
}

// Gives the rectangle as painted, mirrored if need be, or an empty one when no chip has this id.
QRect QuickMenuChipsView::chipRect(const QString &id) const
{
    for (qsizetype i = 0; i < m_chips.size() && i < m_boxes.size(); ++i)
        if (m_chips.at(i).id == id)
            return shown(m_boxes.at(i)).toRect();
    return {};
}

void QuickMenuChipsView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = officeFilterChipFont(this);
    p.setFont(font);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF dirty(event->rect());
    for (qsizetype i = 0; i < m_chips.size() && i < m_boxes.size(); ++i) {
        const QRectF box = shown(m_boxes.at(i));
        if (!box.intersects(dirty))
            continue;
        // The width of a chip with no text is its fixed part, and the rest of the box is room for
        // the label. A label is elided when place() has had to narrow its chip.
        const double room = box.width() - (officeFilterChipWidth(0));
        const double textWidth = std::min(m_textWidths.at(i), room);
        const QString label
            = textWidth < m_textWidths.at(i)
                  ? QFontMetricsF(font).elidedText(m_chips.at(i).label, Qt::ElideRight, textWidth)
                  : m_chips.at(i).label;
        paintOfficeFilterChip(p, box, label, textWidth, m_selected, false, rtl);
    }
}

void QuickMenuChipsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release in the gap between chips matches no box and reports nothing.
    for (qsizetype i = 0; i < m_chips.size() && i < m_boxes.size(); ++i)
        if (shown(m_boxes.at(i)).contains(event->position())) {
            emit tapped(m_chips.at(i).id);
            return;
        }
}

void QuickMenuChipsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_boxes = place(width());
    // A new width can change the number of lines. The layout is asked again just when the needed
    // height differs from the present one.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

void QuickMenuChipsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The cached label widths belong to the old font, so they must go before measure() reads
        // them again.
        m_measured.clear();
        measure();
        m_boxes = place(width());
        updateGeometry();
    }
}

// ---- state
// ---------------------------------------------------------------------------------------

MenuQuickMenusState::MenuQuickMenusState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    // With an offline menu the rows are there before the first request is answered. Without one
    // m_rows stays unset, which is different from an empty list: the screen shows its waiting
    // body, and a failed request becomes a full-page error instead of a toast.
    if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
        seed(*menu);
    // Held as a function so it can be replaced; the callers test it for being empty before they
    // use it.
    m_startSync = [] {
        runInBackground(OfflineStore::instance().sync(), lcQuickMenus(), "menu sync");
    };
}

// Replaces rows, products and top categories together, since each product stores an index into
// m_topCategories. A product whose category has a parent, or is unknown, gets index -1: offers()
// leaves it out, but productLabel() can still name it when a quick menu holds it.
void MenuQuickMenusState::seed(const Menu &menu)
{
    m_rows = quickMenuRowsFromMenu(menu);
    m_products.clear();
    m_productAt.clear();
    m_topCategories.clear();
    QHash<QString, qsizetype> topAt;
    for (const MenuCategory &c : menu.categories)
        if (!c.parentId) {
            topAt.insert(c.id, m_topCategories.size());
            m_topCategories.append({c.id, c.label(u"ru")});
        }
    m_products.reserve(menu.products.size());
    for (const MenuProduct &p : menu.products) {
        const QString label = p.label(u"ru");
        m_products.append(
            {p.id, topAt.value(p.categoryId, -1), label, officeSearchFoldValues({label})});
    }
    // A product listed twice keeps its first name.
    for (qsizetype i = m_products.size() - 1; i >= 0; --i)
        m_productAt.insert(m_products.at(i).id, i);
    emit changed();
}

void MenuQuickMenusState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit changed();
}

// Emits queryChanged and not changed, so typing refills the offers without rebuilding the page,
// and the search field being typed in stays in place.
void MenuQuickMenusState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

// One quick menu is open at a time, and opening or closing one starts with an empty search. The
// query is cleared without queryChanged because changed rebuilds the editor, which reads the query
// afresh.
void MenuQuickMenusState::toggleOpen(const QString &id)
{
    if (m_openId == id)
        m_openId.reset();
    else
        m_openId = id;
    m_query.clear();
    emit changed();
}

// Returns a copy, so it stays valid when an answer replaces the rows. If the open quick menu is no
// longer among them the result is empty, although the open id is kept.
std::optional<object> MenuQuickMenusState::openRow() const
{
    if (!m_openId || !m_rows)
        return std::nullopt;
    for (const object &row : *m_rows)
        if (quickMenuId(row) == *m_openId)
            return row;
    return std::nullopt;
}

// A product missing from the seeded menu is shown by its id, so it still has a chip and can be
// taken out.
QString MenuQuickMenusState::productLabel(const QString &id) const
{
    const qsizetype at = m_productAt.value(id, -1);
    return at < 0 ? id : m_products.at(at).label;
}

QList<QuickMenuChip> MenuQuickMenusState::selectedChips() const
{
    QList<QuickMenuChip> chips;
    if (const std::optional<object> row = openRow())
        for (const QString &id : quickMenuProducts(*row))
            chips.append({id, productLabel(id)});
    return chips;
}

// Lists what can still be added to the open quick menu, by top category: products it does not hold
// and that match the search, both sides folded the same way.
QList<QuickMenuOffer> MenuQuickMenusState::offers() const
{
    QList<QuickMenuOffer> out;
    const std::optional<object> row = openRow();
    if (!row)
        return out;
    const QStringList heldList = quickMenuProducts(*row);
    const QSet<QString> held(heldList.begin(), heldList.end());
    const QString query = officeSearchFold(m_query);
    out.reserve(m_topCategories.size());
    // One group per top category in the same order, so that p.top can index this list directly.
    // Empty groups may be dropped only after the products are dealt out, as an earlier removal
    // would shift the indexes.
    for (const auto &[id, label] : m_topCategories)
        out.append({id, label, {}});
    for (const Product &p : m_products) {
        if (p.top < 0 || held.contains(p.id) || !officeSearchMatchFolded(query, p.folded))
            continue;
        out[p.top].products.append({p.id, p.label});
    }
    out.removeIf([](const QuickMenuOffer &o) { return o.products.isEmpty(); });
    return out;
}

// The answer is the complete list, not a difference. A successful one also ends the error and
// no-access states.
void MenuQuickMenusState::take(const array &rows)
{
    m_rows = rowsOf(rows);
    m_error.reset();
    m_noAccess = false;
    emit changed();
}

// The common path of requests that show the page as busy. The request is a parameter and so lives
// in the coroutine until the answer comes; it should capture copies, not the state, which may be
// gone by then.
QCoro::Task<> MenuQuickMenusState::run(Request request, bool sync)
{
    QPointer<MenuQuickMenusState> self(this);
    // Taken before the wait, so tickets follow the order of sending. If 4 and 5 are under way and
    // 5 is answered first, m_applied becomes 5 and the later answer to 4 is not applied.
    const quint64 ticket = ++m_issued;
    setBusy(true);
    std::optional<array> answer;
    std::exception_ptr failure;
    try {
        answer = co_await request();
    } catch (...) {
        // Kept for later so that success and failure both pass the check for a closed page first.
        failure = std::current_exception();
    }
    // Closed meanwhile: no change, no sync, no toast.
    if (!self)
        co_return;
    if (answer) {
        // An answer to a request that started before the one last applied is out of date.
        if (current(ticket)) {
            m_applied = ticket;
            take(*answer);
        }
        // Runs even when the answer was too old to show: the server has still accepted the change,
        // and the offline menu has to catch up.
        if (sync && m_startSync)
            m_startSync();
    } else {
        const QString message
            = officeErrorText(failure, menuQuickMenusL(this).noConnectionEditOnline);
        if (!m_rows) {
            m_error = message;
            emit changed();
        } else {
            emit toast(message);
        }
    }
    setBusy(false);
}

void MenuQuickMenusState::launch(Request request)
{
    runInBackground(run(std::move(request), true), lcQuickMenus(), "quick menu request");
}

// Without the right to manage menus nothing is requested, and the no-access state covers even rows
// seeded from the offline menu. Loading passes false for the sync, since it changes nothing on the
// server.
QCoro::Task<> MenuQuickMenusState::load()
{
    if (!m_user.has(u"menu.manage")) {
        m_noAccess = true;
        emit changed();
        co_return;
    }
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
    Request request = [api, userId] {
        return api.quickMenus(userId);
    };
    co_await run(std::move(request), false);
}

// Clears the error before the request, so the page returns to its waiting body while the new
// attempt runs.
QCoro::Task<> MenuQuickMenusState::retry()
{
    m_error.reset();
    emit changed();
    co_await load();
}

// Gives the entered text, or nothing when the dialog ends without one. A set m_askName takes the
// place of the dialog.
QCoro::Task<std::optional<QString>> MenuQuickMenusState::askName(QWidget *context,
                                                                 QString title,
                                                                 QString initial)
{
    if (m_askName) {
        // A local copy stays in this coroutine while it waits, even if the state and its member go
        // away.
        auto ask = m_askName;
        co_return co_await ask(context, std::move(title), std::move(initial));
    }
    const QString hint = menuQuickMenusL(context).quickMenuName;
    QPointer<QWidget> scope(context);
    ModalBuilder builder = [hint, initial, scope](QWidget *) -> QWidget * {
        auto *editor = new TextEditor(hint, initial, scope.data());
        editor->setObjectName(QStringLiteral("quickMenuNameEditor"));
        return editor;
    };
    co_return co_await showOfficeDialog<QString>(
        context, std::move(builder), std::move(title), 420);
}

// A given row means rename and starts from its present name; no row means a new quick menu. The
// row is held by value, as the list may be replaced while the dialog is open.
QCoro::Task<> MenuQuickMenusState::addOrRename(QWidget *context, std::optional<object> row)
{
    QPointer<MenuQuickMenusState> self(this);
    const MenuQuickMenusL &t = menuQuickMenusL(context);
    const QString title = row ? t.renameQuickMenu : t.newQuickMenu;
    const QString initial = row ? quickMenuName(*row) : QString();
    const std::optional<QString> name = co_await askName(context, title, initial);
    if (!self || !name)
        co_return;
    co_await submitName(std::move(row), *name);
}

// A name of spaces alone is dropped without a request or message, so the quick menu keeps its old
// name or is not created.
QCoro::Task<> MenuQuickMenusState::submitName(std::optional<object> row, QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        co_return;
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    Request request;
    if (!row) {
        request = [api, name, userId] {
            return api.createQuickMenu(name, userId);
        };
    } else {
        // A rename goes even when the name is the same.
        const object changes{{"id", json::jstr(quickMenuId(*row))}, {"name", json::jstr(name)}};
        request = [api, changes, userId] {
            return api.updateQuickMenus(changes, userId);
        };
    }
    co_await run(std::move(request));
}

// Moves the row at once and sends the new order afterwards. With a, b, c, move(2, -1) shows a, c,
// b and sends those three ids.
void MenuQuickMenusState::move(int index, int step)
{
    if (!m_rows)
        return;
    // The index dates from when the row's arrows were built, so it is checked against the present
    // list along with the target.
    const int target = index + step;
    if (index < 0 || index >= m_rows->size() || target < 0 || target >= m_rows->size())
        return;
    m_rows->move(index, target);
    emit changed();
    QStringList order;
    // The complete order is sent rather than the one step.
    for (const object &row : *m_rows)
        order << quickMenuId(row);
    const object changes{{"order", textArray(order)}};
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    launch([api, changes, userId] { return api.updateQuickMenus(changes, userId); });
}

QCoro::Task<bool> MenuQuickMenusState::confirmDelete(QWidget *context, QString name)
{
    if (m_confirm) {
        auto confirm = m_confirm;
        co_return co_await confirm(context, std::move(name));
    }
    const MenuQuickMenusL &t = menuQuickMenusL(context);
    ConfirmOptions options;
    options.cancelLabel = t.keep;
    options.danger = true;
    // replace() changes the string in place, so it works on a copy of the shared translation.
    const QString title = QString(t.deleteQuickMenuConfirm).replace(QStringLiteral("{name}"), name);
    co_return co_await confirmAction(
        context, t.deleteButton, t.deleteQuickMenuWarning, title, options);
}

// Takes the row by value because an answer may replace the list while the question is open. The id
// sent is the one the user was asked about, whatever position it has by then.
QCoro::Task<> MenuQuickMenusState::remove(QWidget *context, object row)
{
    QPointer<MenuQuickMenusState> self(this);
    const QString name = quickMenuName(row);
    const bool confirmed = co_await confirmDelete(context, name);
    if (!self || !confirmed)
        co_return;
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString id = quickMenuId(row);
    Request request = [api, id, userId] {
        return api.deleteQuickMenu(id, userId);
    };
    co_await run(std::move(request));
}

// Shows the change at once and sends the full product list. It does not use run(): the page is not
// marked busy, and a failure has to put back the old list of this one quick menu.
QCoro::Task<> MenuQuickMenusState::toggleProduct(QString rowId, QString productId)
{
    if (!m_rows)
        co_return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_rows->size(); ++i)
        if (quickMenuId(m_rows->at(i)) == rowId)
            at = i;
    if (at < 0)
        co_return;
    QPointer<MenuQuickMenusState> self(this);
    const quint64 ticket = ++m_issued;
    // Remembers the latest toggle of each quick menu. If toggles 7 and 8 hit the same one and 7
    // fails, the entry holds 8, so the list is left alone and just the message appears.
    m_lastToggle.insert(rowId, ticket);
    const QStringList old = quickMenuProducts(m_rows->at(at));
    const QStringList next = quickMenuToggled(old, productId);
    (*m_rows)[at]["productIds"] = textArray(next);
    emit changed();
    const object changes{{"id", json::jstr(rowId)}, {"productIds", textArray(next)}};
    std::optional<array> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_api.updateQuickMenus(changes, m_user.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (answer) {
        if (current(ticket)) {
            m_applied = ticket;
            take(*answer);
        }
        if (m_startSync)
            m_startSync();
        co_return;
    }
    // The old list goes back only while nothing later speaks for this quick menu: a later toggle
    // of it, or a later answer, already shows what the server holds or will hold.
    if (m_lastToggle.value(rowId) == ticket && current(ticket) && m_rows) {
        // Searched again by id, since the index from before the wait may point to another row
        // after a move or a new answer.
        for (object &row : *m_rows)
            if (quickMenuId(row) == rowId)
                row["productIds"] = textArray(old);
        emit changed();
    }
    emit toast(officeErrorText(failure, menuQuickMenusL(this).noConnection));
}

// ---- screen
// --------------------------------------------------------------------------------------

namespace {

KitText *secondaryText(const QString &text, double px = 14)
{
    return new KitText(text, px, rgba(palette::OfficeSecondary));
}

} // namespace

MenuQuickMenusScreen::MenuQuickMenusScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new MenuQuickMenusState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("menuQuickMenusScreen"));
    const MenuScreenFrame frame = menuScreenFrame(
        this,
        [this] { runAction([this] { return showHelp(); }); },
        QStringLiteral("quickMenusHelp"),
        QStringLiteral("quickMenusAdd"));
    m_title = frame.title;
    m_helpButton = frame.help;
    m_progress = frame.progress;
    m_body = frame.body;
    m_add = frame.add;

    // The state was seeded in its constructor, before these connections, so that first change is
    // not heard here; the rebuild() at the end of this constructor shows it.
    connect(m_state, &MenuQuickMenusState::changed, this, &MenuQuickMenusScreen::scheduleRebuild);
    connect(m_state, &MenuQuickMenusState::queryChanged, this, &MenuQuickMenusScreen::fillOffers);
    connect(m_state, &MenuQuickMenusState::toast, this, [this](const QString &message) {
        showMenuErrorToast(this, message);
    });
    kit_texts::onLocaleChange(this, [this] {
        relabel();
        scheduleRebuild();
    });
    relabel();
    rebuild();
}

void MenuQuickMenusScreen::relabel()
{
    // Remembered so showEvent() can tell whether the language changed while the screen was hidden.
    m_language = LocaleScope::codeOf(this);
    const MenuQuickMenusL &t = menuQuickMenusL(this);
    m_title->setText(t.quickMenus);
    m_helpButton->setToolTip(t.howItWorks);
    m_add->setLabel(t.add);
}

QCoro::Task<> MenuQuickMenusScreen::showHelp()
{
    // The text is copied into the builder, which then does not depend on this screen.
    const QString text = menuQuickMenusL(this).howItWorksHelp;
    ModalBuilder builder = [text](QWidget *) -> QWidget * {
        auto *label = new KitText(text, 14, rgba(palette::OfficeText));
        label->setObjectName(QStringLiteral("quickMenusHelpText"));
        label->setWrap(true);
        label->setMaxLines(0);
        return new OfficeDialogBody(label);
    };
    co_await showOfficeDialogAny(this, std::move(builder), menuQuickMenusL(this).howItWorks, 420);
}

void MenuQuickMenusScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading starts at the first show and just once; later shows do no more than bring the texts
    // up to date.
    if (m_started) {
        if (LocaleScope::codeOf(this) != m_language) {
            relabel();
            scheduleRebuild();
        }
        return;
    }
    m_started = true;
    relabel();
    rebuild();
    runAction([this] { return m_state->load(); });
}

void MenuQuickMenusScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

// The function object ends with this call while its task may run on. Pass a plain lambda that
// returns a member coroutine's task, as done here; a lambda that is itself a coroutine would lose
// its captures at the first wait.
void MenuQuickMenusScreen::runAction(std::function<QCoro::Task<>()> action)
{
    runInBackground(action(), lcQuickMenus(), "quick menu action");
}

// A change often comes from a tap on a widget that rebuild() would remove, while that tap is still
// being handled, so the rebuild is put off.
void MenuQuickMenusScreen::scheduleRebuild()
{
    runOnceLater(this, m_pending, [this] { rebuild(); });
}

QWidget *MenuQuickMenusScreen::rowWidget(const object &row, int index, int count)
{
    const MenuQuickMenusL &t = menuQuickMenusL(this);
    const QString id = quickMenuId(row);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("quickMenu-") + id);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(8, 4, 12, 4);
    v->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    // An arrow that cannot move its row gets no tap handler and a quarter of the opacity. Of three
    // rows, the first has a dim up arrow and the last a dim down arrow; a single row has both dim.
    auto arrow = [&](KitIcon icon, int step, bool enabled, const char *name) {
        auto *b = new KitIconButton(std::move(icon), 20, rgba(palette::OfficeText), {});
        b->setObjectName(QLatin1String(name));
        if (enabled)
            b->setOnTap([this, index, step] { m_state->move(index, step); });
        else
            b->setColor(withOpacity(rgba(palette::OfficeText), 0.25));
        header->addWidget(b);
    };
    arrow(menuStructureIcons::up(), -1, index > 0, "quickMenuUp");
    arrow(menuStructureIcons::down(), +1, index < count - 1, "quickMenuDown");

    auto *name = new PressInk;
    name->setObjectName(QStringLiteral("quickMenuName"));
    auto *nameBox = new QWidget;
    auto *nl = new QHBoxLayout(nameBox);
    nl->setContentsMargins(6, 10, 6, 10);
    nl->setSpacing(8);
    auto *star = new QLabel;
    star->setPixmap(menuStructureIcons::star().pixmap(18, rgba(0xFF5E5CE6), devicePixelRatioF()));
    nl->addWidget(star);
    auto *label = new KitText(quickMenuName(row), 16, rgba(palette::OfficeText));
    label->setObjectName(QStringLiteral("quickMenuLabel"));
    label->setWeight(QFont::DemiBold);
    label->setMaxLines(1);
    nl->addWidget(label, 1);
    // Counts the stored ids, including those of products the offline menu does not know.
    const qsizetype n = quickMenuProducts(row).size();
    auto *countText = secondaryText(n ? QStringLiteral("· ") + QString::number(n)
                                      : QStringLiteral("· ") + t.empty);
    countText->setObjectName(QStringLiteral("quickMenuCount"));
    nl->addWidget(countText);
    name->setContent(nameBox);
    name->setBorderRadius(8);
    name->setOnTap([this, id] { m_state->toggleOpen(id); });
    header->addWidget(name, 1);

    auto *rename
        = new KitIconButton(menuStructureIcons::edit(), 20, rgba(palette::OfficeText), [this, row] {
              runAction([this, row] { return m_state->addOrRename(this, row); });
          });
    rename->setObjectName(QStringLiteral("quickMenuRename"));
    header->addWidget(rename);
    auto *remove
        = new KitIconButton(officeIcons::deleteOutline(), 20, rgba(palette::Red), [this, row] {
              runAction([this, row] { return m_state->remove(this, row); });
          });
    remove->setObjectName(QStringLiteral("quickMenuDelete"));
    header->addWidget(remove);
    v->addLayout(header);
    if (m_state->openId() == id)
        v->addWidget(editor(row));
    return box;
}

// Must be called for the open row, since the chips and offers come from the state's open row and
// not from this argument. The screen holds one set of offer widgets, which fits because one row
// can be open.
QWidget *MenuQuickMenusScreen::editor(const object &row)
{
    const QString rowId = quickMenuId(row);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("quickMenuEditor"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(8, 0, 8, 8);
    v->setSpacing(10);
    const QList<QuickMenuChip> chips = m_state->selectedChips();
    if (!chips.isEmpty()) {
        auto *chosen = new QuickMenuChipsView(true);
        chosen->setObjectName(QStringLiteral("quickMenuChosen"));
        chosen->setChips(chips);
        connect(chosen, &QuickMenuChipsView::tapped, this, [this, rowId](const QString &id) {
            runAction([this, rowId, id] { return m_state->toggleProduct(rowId, id); });
        });
        v->addWidget(chosen);
    }
    auto *search = new OfficeSearchField([this](const QString &text) { m_state->setQuery(text); });
    search->setObjectName(QStringLiteral("quickMenuSearch"));
    // Puts the search back after a rebuild. Should this report the text again, setQuery() ignores
    // it as unchanged.
    search->setText(m_state->query());
    v->addWidget(search);
    m_offers = new QWidget;
    m_offers->setObjectName(QStringLiteral("quickMenuOffers"));
    m_offerGroups.clear();
    auto *ol = new QVBoxLayout(m_offers);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->setSpacing(10);
    v->addWidget(m_offers);
    // Comes after the layout is set, because fillOffers() takes it from m_offers.
    fillOffers();
    return box;
}

// Runs for each new editor and for each change of the query. Without an open editor m_offers is
// null and there is nothing to fill.
void MenuQuickMenusScreen::fillOffers()
{
    if (!m_offers)
        return;
    const std::optional<object> row = m_state->openRow();
    const QList<QuickMenuOffer> offers = row ? m_state->offers() : QList<QuickMenuOffer>();
    const QString rowId = row ? quickMenuId(*row) : QString();
    // Groups and chips are made when first offered and kept while the editor stands: a keystroke
    // only shows, hides and orders them.
    QLayout *layout = m_offers->layout();
    // Deletes the layout items, not their widgets: the group boxes remain children of m_offers and
    // can be put back in order. If a search leaves groups A and C, B is merely hidden, and
    // clearing the search returns it between them.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    for (OfferGroup &group : m_offerGroups)
        group.box->hide();
    for (const QuickMenuOffer &offer : offers) {
        // Makes an empty entry for a category not offered before. The row id captured below stays
        // right because the groups are cleared whenever an editor is built.
        OfferGroup &group = m_offerGroups[offer.categoryId];
        if (!group.box) {
            group.box = new QWidget(m_offers);
            group.box->setObjectName(QStringLiteral("quickMenuOffer-") + offer.categoryId);
            auto *gl = new QVBoxLayout(group.box);
            gl->setContentsMargins(0, 0, 0, 0);
            gl->setSpacing(6);
            gl->addWidget(secondaryText(offer.label, 13));
            group.chips = new QuickMenuChipsView(false);
            connect(
                group.chips, &QuickMenuChipsView::tapped, this, [this, rowId](const QString &id) {
                    runAction([this, rowId, id] { return m_state->toggleProduct(rowId, id); });
                });
            gl->addWidget(group.chips);
        }
        group.chips->setChips(offer.products);
        layout->addWidget(group.box);
        group.box->show();
    }
}

void MenuQuickMenusScreen::rebuild()
{
    const MenuQuickMenusState &s = *m_state;
    const MenuQuickMenusL &t = menuQuickMenusL(this);
    m_progress->setVisible(s.busy());
    // The list shows when access is given, no error stands and rows exist, even if there are none
    // in them. The add button shows with it, but has no action while a request is under way.
    const bool list = !s.noAccess() && !s.error() && s.rows();
    m_add->setVisible(list);
    if (list && !s.busy())
        m_add->setOnPressed(
            [this] { runAction([this] { return m_state->addOrRename(this, std::nullopt); }); });
    else
        m_add->setOnPressed({});

    // The scroll position survives a rebuild: every answer rebuilds the few rows.
    int scrolled = 0;
    // The other page bodies are not scroll areas, so coming from one of them starts at the top.
    if (auto *old = qobject_cast<QScrollArea *>(m_content))
        scrolled = old->verticalScrollBar()->value();
    if (m_content) {
        m_body->layout()->removeWidget(m_content);
        m_content->hide();
        // Deleted later rather than at once, as events for the old widgets may still be under way.
        m_content->deleteLater();
    }
    // These point into the content just removed, so they are cleared before a search change could
    // reach fillOffers() with old widgets.
    m_offers = nullptr;
    m_offerGroups.clear();
    if (s.noAccess()) {
        m_content = officeStateBody(t.noMenuAccess);
    } else if (s.error()) {
        m_content = officeStateBody(*s.error(),
                                    [this] { runAction([this] { return m_state->retry(); }); });
    } else if (!s.rows()) {
        m_content = officeStateBody(std::nullopt);
    } else {
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(12);
        QList<QWidget *> rows;
        const QList<object> &all = *s.rows();
        if (all.isEmpty()) {
            auto *none = secondaryText(t.noQuickMenusYet);
            none->setObjectName(QStringLiteral("quickMenusNone"));
            none->setAlignment(Qt::AlignCenter);
            none->setMinimumHeight(64);
            rows << none;
        }
        for (int i = 0; i < all.size(); ++i)
            rows << rowWidget(all.at(i), i, int(all.size()));
        v->addWidget(officeListPanel(rows));
        v->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("quickMenusScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(officePageWidth(column));
        // Lets the bar colour from paintEvent() show through. It has to follow setWidget(), which
        // turns the background fill of the inner widget on.
        scroll->viewport()->setAutoFillBackground(false);
        scroll->widget()->setAutoFillBackground(false);
        QPointer<QScrollArea> keep(scroll);
        // The scroll bar has no range until the new content is laid out, so a value set now would
        // be cut to 0. One turn of the event loop later it holds, limited to the new end if the
        // list became shorter.
        QTimer::singleShot(0, scroll, [keep, scrolled] {
            if (keep)
                keep->verticalScrollBar()->setValue(scrolled);
        });
        m_content = scroll;
    }
    m_body->layout()->addWidget(m_content);
}

} // namespace tovu
