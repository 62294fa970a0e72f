/*
 * Keeps the menu's category tree as a list of JSON rows and shows it as an editable page. The rows
 * start from the cached feed and are replaced whole by the answer to a request. Requests go
 * through run(), which raises the busy flag, stores the answer or the error and may start the
 * store's sync. The state's changed signal then leads the screen to rebuild(), which refills the
 * tree in place or swaps the whole body when its kind differs. Gestures travel the other way: the
 * tree's signals reach reorderTop, moveSub and edit, which do nothing while a request is running.
 */
#include "menu_categories_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "assortment_screen.h"
#include "background_task.h"
#include "i18n/general_l10n.h"
#include "i18n/menu_categories_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "menu_categories_view.h"
#include "menu_category_editor.h"
#include "menu_editor.h"
#include "menu_structure_parts.h"
#include "navigator.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tovu {

Q_LOGGING_CATEGORY(lcMenuCategories, "tovu.office.categories")

using boost::json::object;

// For example 1, 21 and 101 give 0, 3 and 22 give 1, and 5, 11, 13 and 111 give 2. The sign is
// dropped first, so -3 takes the same form as 3.
int categoryCountForm(qint64 n)
{
    const qint64 a = std::abs(n) % 10;
    const qint64 b = std::abs(n) % 100;
    if (a == 1 && b != 11)
        return 0;
    if (a >= 2 && a <= 4 && (b < 12 || b > 14))
        return 1;
    return 2;
}

QString categoryCountText(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const int form = categoryCountForm(n);
    return QString::number(n) + QLatin1Char(' ') + (form == 0 ? one : form == 1 ? few : many);
}

QColor categoryStripeColor(const std::optional<QString> &color)
{
    const QColor grey(0x3A, 0x3A, 0x3C);
    if (!color)
        return grey;
    // One hash sign is removed wherever it stands, so the text is accepted with or without it.
    QString digits = *color;
    if (const qsizetype hash = digits.indexOf(u'#'); hash >= 0)
        digits.remove(hash, 1);
    bool ok = false;
    // The FF put in front is the alpha byte, so "#1A2B3C" is read as 0xFF1A2B3C and is fully
    // opaque. The length is tested separately because a short text such as "123" would still
    // parse, as FF123, and give a wrong colour.
    const uint value = QString(QStringLiteral("FF") + digits).toUInt(&ok, 16);
    // Exactly eight digits with the opacity: anything longer or shorter is no colour of ours.
    if (!ok || digits.size() != 6)
        return grey;
    return QColor::fromRgba(value);
}

QColor categoryStripeColor(const boost::json::value *color)
{
    if (!color || !color->is_string())
        return categoryStripeColor(std::optional<QString>());
    return categoryStripeColor(std::optional<QString>(json::qstr(color->get_string())));
}

QString categoryRowId(const object &row)
{
    return menuText(row, "id").value_or(QString());
}

QString categoryRowName(const object &row)
{
    return menuText(row, "name").value_or(QString());
}

qint64 categoryRowCount(const object &row, std::string_view key)
{
    const auto it = row.find(key);
    const std::optional<double> n = json::finiteNumber(it == row.end() ? nullptr : &it->value());
    // The fraction is cut toward zero, so 2.9 becomes 2. The clamp comes before the cast because
    // converting a double outside the integer's range is undefined; 9.0e15 lies below 2^53, where
    // doubles still hold whole numbers exactly.
    return n ? qint64(std::clamp(std::trunc(*n), -9.0e15, 9.0e15)) : 0;
}

bool categoryIsTop(const object &row)
{
    // This is not the plain opposite of categoryParentText: a numeric parentId, for instance, is
    // neither a top row here nor a parent text there.
    const auto it = row.find("parentId");
    return it == row.end() || it->value().is_null();
}

std::optional<QString> categoryParentText(const object &row)
{
    return menuText(row, "parentId");
}

bool categoryAbsentHere(const object &row, bool menuScoped)
{
    if (!menuScoped || categoryRowCount(row, "productCount") <= 0)
        return false;
    // Read directly and not through categoryRowCount, which turns an absent count into 0 and would
    // mark a category as missing here when the server said nothing about it.
    const auto it = row.find("locationCount");
    if (it == row.end() || !it->value().is_number())
        return false;
    return it->value().to_number<double>() == 0;
}

QList<object> categoryRowsFromMenu(const Menu &menu)
{
    // Both counts are gathered in one pass each before the rows are built. A product counts only
    // for the category it names, so a group's number does not include the products of its
    // subgroups.
    QHash<QString, qint64> products;
    QHash<QString, qint64> subgroups;
    for (const MenuProduct &p : menu.products)
        ++products[p.categoryId];
    for (const MenuCategory &c : menu.categories)
        if (c.parentId)
            ++subgroups[*c.parentId];
    QList<object> rows;
    rows.reserve(menu.categories.size());
    for (const MenuCategory &c : menu.categories) {
        // A missing value is written as JSON null, which categoryIsTop reads as having no parent,
        // so these rows pass through the same helpers as the server's.
        auto text = [](const std::optional<QString> &v) -> boost::json::value {
            return v ? boost::json::value(json::jstr(*v)) : boost::json::value(nullptr);
        };
        rows << object{{"id", json::jstr(c.id)},
                       {"name", json::jstr(c.label(u"ru"))},
                       {"color", text(c.color)},
                       {"image", text(c.image)},
                       {"parentId", text(c.parentId)},
                       {"productCount", products.value(c.id)},
                       {"subcategoryCount", subgroups.value(c.id)}};
    }
    return rows;
}

// ---- state
// ---------------------------------------------------------------------------------------

MenuCategoriesState::MenuCategoriesState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    // Without a cached feed m_rows stays unset, which differs from an empty list: unset rows show
    // the waiting body, an empty list shows the text for no categories.
    if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
        m_rows = categoryRowsFromMenu(*menu);
    m_startSync = [] {
        runInBackground(OfflineStore::instance().sync(), lcMenuCategories(), "menu sync");
    };
}

void MenuCategoriesState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

void MenuCategoriesState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit changed();
}

QList<object> MenuCategoriesState::topRows() const
{
    QList<object> out;
    if (m_rows)
        for (const object &row : *m_rows)
            if (categoryIsTop(row))
                out << row;
    return out;
}

QList<object> MenuCategoriesState::childrenOf(const QString &id) const
{
    QList<object> out;
    if (m_rows)
        for (const object &row : *m_rows)
            if (categoryParentText(row) == id)
                out << row;
    return out;
}

QList<object> MenuCategoriesState::shownTopRows() const
{
    QList<object> out;
    // shownBlocks returns a fresh copy, so its rows can be moved out without touching m_rows.
    for (CategoryBlock &block : shownBlocks())
        out << std::move(block.row);
    return out;
}

QList<CategoryBlock> MenuCategoriesState::shownBlocks() const
{
    QList<CategoryBlock> out;
    if (!m_rows)
        return out;
    // The children of every group in one pass: a large tree is rebuilt per answer and keystroke.
    QHash<QString, QList<qsizetype>> children;
    const QList<object> &rows = *m_rows;
    // The map holds row positions instead of row copies; the JSON objects are copied only for the
    // groups that pass the filter.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (const std::optional<QString> parent = categoryParentText(rows.at(i)))
            children[*parent] << i;
    const bool filter = searching();
    for (const object &row : rows) {
        if (!categoryIsTop(row))
            continue;
        const QList<qsizetype> own = children.value(categoryRowId(row));
        if (filter) {
            // The group's name and its subgroups' names are tested together. A match on any of
            // them keeps the group with all its subgroups, not just the matching ones.
            QVariantList values{categoryRowName(row)};
            for (qsizetype i : own)
                values << categoryRowName(rows.at(i));
            if (!officeSearchMatch(m_query, values))
                continue;
        }
        CategoryBlock block{row, {}};
        block.children.reserve(own.size());
        for (qsizetype i : own)
            block.children << rows.at(i);
        out << std::move(block);
    }
    return out;
}

// Rows of the other kind act as fixed slots. With rows A, a1, B, C, where a1 is a subgroup, and
// the order C, A, B for the groups, the result is C, a1, A, B. If the order is too short, the
// remaining rows stay as they are.
QList<object> MenuCategoriesState::splice(const std::function<bool(const object &)> &replaces,
                                          const QList<object> &order) const
{
    QList<object> out;
    if (!m_rows)
        return out;
    qsizetype next = 0;
    for (const object &row : *m_rows) {
        if (replaces(row) && next < order.size())
            out << order.at(next++);
        else
            out << row;
    }
    return out;
}

namespace {

boost::json::array idsOf(const QList<object> &rows)
{
    boost::json::array ids;
    for (const object &row : rows)
        ids.push_back(json::jstr(categoryRowId(row)));
    return ids;
}

} // namespace

void MenuCategoriesState::reorderTop(int from, int to)
{
    // Positions while searching would count only the groups on view, whereas topRows counts all of
    // them, so the same index could name another group.
    if (m_busy || searching() || from == to || !m_rows)
        return;
    QList<object> tops = topRows();
    if (from < 0 || to < 0 || from >= tops.size() || to >= tops.size())
        return;
    // The row is taken out and put back at its final position: moving 0 to 2 in A, B, C gives B,
    // C, A.
    tops.move(from, to);
    m_rows = splice(categoryIsTop, tops);
    emit changed();
    // The request carries the complete order of the groups, not just the one that moved; the null
    // parent marks it as the top level's order.
    const boost::json::object changes{{"order", idsOf(tops)}, {"parentId", nullptr}};
    // The client and the user id are copied into the request so that it does not depend on this
    // object, which may be destroyed while the request is running.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    launch([api, changes, userId]() { return api.updateCategories(changes, userId); }, true);
}

void MenuCategoriesState::moveSub(const QString &groupId, int index, int delta)
{
    // Searching is no obstacle here, unlike in reorderTop: a group on view keeps all its
    // subgroups, so an index among them means the same in childrenOf.
    if (m_busy || !m_rows)
        return;
    QList<object> children = childrenOf(groupId);
    // The first subgroup moved up gives -1 and the last moved down gives the size of the list;
    // both are refused by the range test below.
    const int target = index + delta;
    if (index < 0 || index >= children.size() || target < 0 || target >= children.size())
        return;
    children.move(index, target);
    m_rows = splice([&groupId](const object &row) { return categoryParentText(row) == groupId; },
                    children);
    emit changed();
    const boost::json::object changes{{"order", idsOf(children)},
                                      {"parentId", json::jstr(groupId)}};
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    launch([api, changes, userId]() { return api.updateCategories(changes, userId); }, true);
}

void MenuCategoriesState::launch(Request request, bool sync)
{
    runInBackground(run(std::move(request), sync), lcMenuCategories(), "category request");
}

void MenuCategoriesState::take(const CategoriesResult &result)
{
    // The answer replaces the rows together with the scope flag, and the error is cleared so that
    // the screen goes from the error view to the list.
    m_rows = result.categories;
    m_menuScoped = result.menuScoped;
    m_error.reset();
    emit changed();
}

// The request is taken by value so that it lives in the coroutine's frame, and with it the
// captured values its task may still use. Nothing is refused or queued here: reorderTop, moveSub
// and edit test the busy flag before they start a request.
QCoro::Task<> MenuCategoriesState::run(Request request, bool sync)
{
    // The state belongs to the screen and can be deleted during the wait. The guarded pointer
    // becomes null then, and it must be tested before any member is touched.
    QPointer<MenuCategoriesState> self(this);
    setBusy(true);
    std::optional<CategoriesResult> result;
    std::exception_ptr failure;
    try {
        result = co_await request();
    } catch (...) {
        // The exception is only stored here, so that the test for a deleted state comes before
        // both outcomes.
        failure = std::current_exception();
    }
    // Closed meanwhile: no change, no sync, no toast.
    if (!self)
        co_return;
    if (result) {
        take(*result);
        if (sync && m_startSync)
            m_startSync();
    } else {
        const QString message
            = officeErrorText(failure, menuCategoriesL(this).noConnectionEditOnline);
        // Rows from the cached feed count as rows too, so a failed first load leaves them on view
        // and reports by toast.
        if (!m_rows) {
            m_error = message;
            emit changed();
        } else {
            emit toast(message);
        }
    }
    // The flag drops last, after the rows or the error are in place, and this emits changed once
    // more so that the screen can enable its actions again.
    setBusy(false);
}

QCoro::Task<> MenuCategoriesState::load()
{
    // The refusal is recorded as a state of its own, which the screen ranks above the rows, so
    // cached rows are not shown to a user without the permission.
    if (!m_user.has(u"menu.manage")) {
        m_noAccess = true;
        emit changed();
        co_return;
    }
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    Request request = [api, userId]() {
        return api.categories(userId);
    };
    co_await run(std::move(request), false);
}

QCoro::Task<> MenuCategoriesState::retry()
{
    // An error is set only when there are no rows, so clearing it brings back the waiting body
    // before the new request starts.
    m_error.reset();
    emit changed();
    co_await load();
}

QString MenuCategoriesState::editorTitle(const std::optional<object> &row,
                                         const std::optional<QString> &initialParentId) const
{
    const MenuCategoriesL &t = menuCategoriesL(this);
    if (row)
        return t.category;
    return initialParentId ? t.newSubgroup : t.newGroup;
}

QList<std::pair<QString, QString>> MenuCategoriesState::parentOptions(
    const std::optional<object> &row) const
{
    QList<std::pair<QString, QString>> out;
    const std::optional<QString> self = row ? menuText(*row, "id") : std::nullopt;
    // Only groups are offered as parents, which keeps the choice to two levels.
    for (const object &top : topRows()) {
        const QString id = categoryRowId(top);
        if (self && id == *self)
            continue;
        out.append({id, categoryRowName(top)});
    }
    return out;
}

QCoro::Task<std::optional<CategoryEditResult>> MenuCategoriesState::openEditor(
    QWidget *context,
    std::optional<object> row,
    std::optional<QString> initialParent,
    std::function<void()> photoChanged)
{
    if (m_openEditor) {
        // The function is copied to a local because the call suspends: the copy stays alive in
        // this frame even if the member is replaced or the state is deleted meanwhile.
        auto open = m_openEditor;
        co_return co_await open(context, std::move(row), std::move(initialParent), photoChanged);
    }
    QPointer<Navigator> navigator = Navigator::of(context);
    // With no navigator there is no editor, and the empty result reads to apply() as an editor
    // left without saving.
    if (!navigator)
        co_return std::nullopt;
    CategoryDialogArgs args{m_api, m_user.id};
    // The title and the parent list are worked out first, because the row and the initial parent
    // are moved into the arguments right after.
    args.title = editorTitle(row, initialParent);
    args.parentOptions = parentOptions(row);
    args.row = std::move(row);
    args.initialParentId = std::move(initialParent);
    args.photoChanged = std::move(photoChanged);
    OfficeFormPage *page = makeCategoryDialog(std::move(args));
    co_return co_await navigator->push<CategoryEditResult>(page);
}

QCoro::Task<> MenuCategoriesState::edit(QWidget *context,
                                        std::optional<object> row,
                                        std::optional<QString> initialParentId)
{
    if (m_busy)
        co_return;
    QPointer<MenuCategoriesState> self(this);
    // The flag is shared with the callback rather than kept as a plain local, so the callback can
    // still be called after this coroutine has ended.
    auto photoChanged = std::make_shared<bool>(false);
    std::function<void()> mark = [photoChanged] {
        *photoChanged = true;
    };
    std::optional<CategoryEditResult> result
        = co_await openEditor(context, row, std::move(initialParentId), std::move(mark));
    if (!self)
        co_return;
    co_await apply(std::move(row), std::move(result), *photoChanged);
}

QCoro::Task<> MenuCategoriesState::apply(std::optional<object> row,
                                         std::optional<CategoryEditResult> result,
                                         bool photoChanged)
{
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    Request request;
    if (!result) {
        // Left without saving: only a photo change needs the tree again.
        if (!photoChanged)
            co_return;
        request = [api, userId]() {
            return api.categories(userId);
        };
    } else if (result->remove) {
        const QString id = row ? categoryRowId(*row) : QString();
        request = [api, id, userId]() {
            return api.deleteCategory(id, userId);
        };
    } else if (!row) {
        const CategoryEditResult saved = *result;
        request = [api, saved, userId]() {
            return api.createCategory(saved.name, saved.color, saved.parentId, userId);
        };
    } else {
        const boost::json::object changes
            = CategoryDialogState::updateBody(categoryRowId(*row), *result);
        request = [api, changes, userId]() {
            return api.updateCategories(changes, userId);
        };
    }
    // All four requests ask for the sync, including the plain reload after a photo change.
    co_await run(std::move(request), true);
}

// ---- screen
// --------------------------------------------------------------------------------------

namespace {

enum BodyKind { NoAccessBody, ErrorBody, SpinnerBody, ListBody };

} // namespace

MenuCategoriesScreen::MenuCategoriesScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new MenuCategoriesState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("menuCategoriesScreen"));
    const MenuScreenFrame frame = menuScreenFrame(
        this,
        [this] { runAction([this] { return showHelp(); }); },
        QStringLiteral("categoriesHelp"),
        QStringLiteral("categoriesAdd"));
    m_title = frame.title;
    m_helpButton = frame.help;
    m_progress = frame.progress;
    m_body = frame.body;
    m_add = frame.add;

    connect(m_state, &MenuCategoriesState::changed, this, &MenuCategoriesScreen::scheduleRebuild);
    connect(m_state, &MenuCategoriesState::toast, this, [this](const QString &message) {
        showMenuErrorToast(this, message);
    });
    kit_texts::onLocaleChange(this, [this] {
        relabel();
        if (m_tree)
            m_tree->refill();
        // No body has the shape -1, so the next rebuild() makes the body anew. Without this an
        // unchanged shape would keep texts set at construction, such as the no-access message, in
        // the old language.
        m_shownKind = -1;
        scheduleRebuild();
    });
    relabel();
    rebuild();
}

void MenuCategoriesScreen::relabel()
{
    m_language = LocaleScope::codeOf(this);
    const MenuCategoriesL &t = menuCategoriesL(this);
    m_title->setText(t.categories);
    m_helpButton->setToolTip(t.howItWorks);
    m_add->setLabel(t.add);
    // The button, the search field and the empty-list text exist only in the list body, and the
    // first two only under some conditions, so each is tested before use.
    if (m_assortment)
        m_assortment->setLabel(t.setUpAssortment);
    if (m_search)
        m_search->setPlaceholderText(generalL(this).search);
    // An empty list and a search without a match both leave the tree blank, but they get different
    // texts.
    if (m_nothing)
        m_nothing->setText(m_state->rows() && m_state->rows()->isEmpty()
                               ? t.noCategoriesYet
                               : generalL(this).nothingFound);
}

QString MenuCategoriesScreen::helpText() const
{
    const MenuCategoriesL &t = menuCategoriesL(this);
    return m_state->menuScoped() ? t.howItWorksHelp + t.ownAssortmentNote : t.howItWorksHelp;
}

QCoro::Task<> MenuCategoriesScreen::showHelp()
{
    const QString text = helpText();
    const QString title = menuCategoriesL(this).howItWorks;
    ModalBuilder builder = [text](QWidget *) -> QWidget * {
        auto *label = new KitText(text, 14, rgba(palette::OfficeText));
        label->setObjectName(QStringLiteral("categoriesHelpText"));
        label->setWrap(true);
        label->setMaxLines(0);
        return new OfficeDialogBody(label);
    };
    co_await showOfficeDialogAny(this, std::move(builder), title, 420);
}

void MenuCategoriesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading starts once, on the first show. Later shows only compare the language and rebuild if
    // it changed while the screen was hidden.
    if (m_started) {
        if (LocaleScope::codeOf(this) != m_language) {
            relabel();
            m_shownKind = -1;
            scheduleRebuild();
        }
        return;
    }
    m_started = true;
    relabel();
    runAction([this] { return m_state->load(); });
}

void MenuCategoriesScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

// The action is destroyed when this function returns, while its task may go on. It must therefore
// be a plain function that returns a task from a method taking its arguments by value; a lambda
// that is itself a coroutine would lose its captures at its first suspension.
void MenuCategoriesScreen::runAction(std::function<QCoro::Task<>()> action)
{
    runInBackground(action(), lcMenuCategories(), "category action");
}

void MenuCategoriesScreen::scheduleRebuild()
{
    // One request can emit changed three times, when busy rises, when the rows arrive and when
    // busy drops, so rebuilding is handed on for later instead of running inside each signal.
    runOnceLater(this, m_pending, [this] { rebuild(); });
}

void MenuCategoriesScreen::rebuild()
{
    const MenuCategoriesState &s = *m_state;
    const bool busy = s.busy();
    m_progress->setVisible(busy);
    // The order of the tests is the priority: missing permission wins over an error, an error over
    // missing rows, and only then is the list shown.
    const BodyKind kind = s.noAccess() ? NoAccessBody
                          : s.error()  ? ErrorBody
                          : !s.rows()  ? SpinnerBody
                                       : ListBody;
    const bool showAdd = kind == ListBody;
    m_add->setVisible(showAdd);
    if (showAdd && !busy)
        m_add->setOnPressed([this] {
            runAction([this] { return m_state->edit(this, std::nullopt, std::nullopt); });
        });
    else
        m_add->setOnPressed({});

    // A change of rows, query or busy alone refills the tree in place.
    const int shape
        = kind * 4
          + (kind == ListBody ? (s.rows()->isEmpty() ? 1 : 0) + (s.menuScoped() ? 2 : 0) : 0);
    // The shape is the kind times 4 plus two bits used by the list body: 12 is a plain list with
    // rows, 13 an empty one, 14 a scoped menu with rows and 15 a scoped empty one. Refilling in
    // place also keeps the search field, and the user's typing in it, alive.
    if (shape == m_shownKind && m_content) {
        if (m_tree) {
            m_tree->refill();
            const bool none = m_tree->blockCount() == 0;
            m_tree->setVisible(!none);
            m_nothing->setVisible(none);
            relabel();
        }
        return;
    }
    m_shownKind = shape;
    if (m_content) {
        m_body->layout()->removeWidget(m_content);
        // Taking a widget out of the layout does not hide it, and deletion waits for the event
        // loop, so without this the old body could still be seen beside the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    // These pointed into the body just given up. They are cleared before the new body is built
    // because relabel() and the locale handler treat a non-null pointer as a live widget.
    m_tree = nullptr;
    m_search = nullptr;
    m_assortment = nullptr;
    m_nothing = nullptr;
    const MenuCategoriesL &t = menuCategoriesL(this);
    if (kind == NoAccessBody) {
        m_content = officeStateBody(t.noMenuAccess);
    } else if (kind == ErrorBody) {
        m_content = officeStateBody(*s.error(),
                                    [this] { runAction([this] { return m_state->retry(); }); });
    } else if (kind == SpinnerBody) {
        m_content = officeStateBody(std::nullopt);
    } else {
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(12);
        if (s.menuScoped()) {
            KitButton::Look look;
            look.text = rgba(palette::AccentBlue);
            look.outline = rgba(palette::AccentBlue);
            look.minHeight = 40;
            look.fontPx = 14;
            look.paddingH = 16;
            // The assortment screen's return is not awaited and the tree is not reloaded.
            m_assortment = new KitButton(t.setUpAssortment, look, [this] {
                if (Navigator *nav = Navigator::of(this))
                    nav->pushPage(new AssortmentScreen(m_state->api(), m_state->user()));
            });
            m_assortment->setObjectName(QStringLiteral("categoriesAssortment"));
            v->addWidget(m_assortment, 0, Qt::AlignLeading);
        }
        if (!s.rows()->isEmpty()) {
            m_search
                = new OfficeSearchField([this](const QString &text) { m_state->setQuery(text); });
            // A new field can replace one in which a query was typed, for instance when the answer
            // turns the menu scoped. The text is put back so that the field agrees with the filter
            // the state still applies.
            m_search->setText(s.query());
            v->addWidget(m_search);
        }
        m_tree = new CategoryTreeView(m_state);
        connect(m_tree, &CategoryTreeView::tapped, this, [this](const object &row) {
            runAction([this, row] {
                std::optional<object> edited(row);
                return m_state->edit(this, std::move(edited), std::nullopt);
            });
        });
        // A tap passes a row and no parent, which edits; this passes a parent and no row, which
        // creates a subgroup in that group.
        connect(m_tree, &CategoryTreeView::addSub, this, [this](const QString &groupId) {
            runAction([this, groupId] {
                std::optional<QString> parent(groupId);
                return m_state->edit(this, std::nullopt, std::move(parent));
            });
        });
        connect(m_tree, &CategoryTreeView::reorder, m_state, &MenuCategoriesState::reorderTop);
        connect(m_tree, &CategoryTreeView::move, m_state, &MenuCategoriesState::moveSub);
        m_nothing = new KitText(QString(), 14, rgba(palette::OfficeSecondary));
        m_nothing->setObjectName(QStringLiteral("categoriesNothing"));
        m_nothing->setAlignment(Qt::AlignCenter);
        m_nothing->setMinimumHeight(64);
        const bool none = m_tree->blockCount() == 0;
        m_tree->setVisible(!none);
        m_nothing->setVisible(none);
        auto *inner = new QWidget;
        auto *il = new QVBoxLayout(inner);
        il->setContentsMargins(0, 0, 0, 0);
        il->setSpacing(0);
        il->addWidget(m_tree);
        il->addWidget(m_nothing);
        v->addWidget(officeListPanel({inner}));
        v->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("categoriesScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(officePageWidth(column));
        scroll->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget turns on the background fill of the widget it is given, so this
        // must come after it. With both fills off, the colour painted in paintEvent shows through.
        scroll->widget()->setAutoFillBackground(false);
        m_content = scroll;
    }
    m_body->layout()->addWidget(m_content);
    // The new search field and empty-list text were made without their wording and receive it
    // here.
    relabel();
}

} // namespace tovu
