/*
 * Loads a user's products of one kind, lists them with search and a category filter, and creates,
 * changes or deletes them through a form. MenuProductsState holds the data: load() fills the
 * groups, scales and categories that openEditor() later hands to the form, and edit() runs the
 * component load, the form and apply() in that order. menuProductsDeclaration() turns the state
 * into callbacks for the generic list page. The chosen category id lives in one shared string,
 * written by the combo and setCategoryFilter() and read by the row filter. Coroutines hold
 * QPointers across waits, because the screen owns the state and may close meanwhile.
 */
#include "menu_products_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "background_task.h"
#include "format.h"
#include "i18n/products_l10n.h"
#include "kit_chrome.h"
#include "kit_texts.h"
#include "menu_editor.h"
#include "menu_product_editor.h"
#include "menu_record_form.h"
#include "navigator.h"
#include "office_form.h"
#include "office_list_page.h"
#include "offline_store.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tovu {

Q_LOGGING_CATEGORY(lcMenuProducts, "tovu.office.products")

namespace {

// Both values are compared with the state's kind or a saved record's "type", so they must stay
// equal to the strings the records carry.
const QString Dish = QStringLiteral("dish");
const QString Goods = QStringLiteral("goods");

// Takes the text by value because QString::replace changes it in place; the shared translation
// stays intact.
QString fill(QString text, const QString &label)
{
    return text.replace(QStringLiteral("{label}"), label);
}

} // namespace

MenuProductsState::MenuProductsState(
    TovuApi api, RosterUser user, QString kind, QString title, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_kind(std::move(kind))
    , m_title(std::move(title))
{}

// A loaded list wins even when it is empty. Until a categories request has succeeded, the stored
// menu's categories stand in, and without a menu the list is empty.
QList<MenuCategory> MenuProductsState::categories() const
{
    if (m_categories)
        return *m_categories;
    if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
        return menu->categories;
    return {};
}

// An empty filter id accepts every product; with a filter set, a product without a category is
// left out.
bool MenuProductsState::inFilter(const boost::json::object &product,
                                 const QString &categoryId) const
{
    if (categoryId.isEmpty())
        return true;
    const std::optional<QString> own = menuText(product, "categoryId");
    if (!own)
        return false;
    if (*own == categoryId)
        return true;
    // Looks one level up only: with filter "a", a product in "b" passes if the parent of "b" is
    // "a", but one in "c" below "b" does not.
    const QList<MenuCategory> all = categories();
    return std::any_of(all.begin(), all.end(), [&](const MenuCategory &c) {
        return c.id == *own && c.parentId == categoryId;
    });
}

QString MenuProductsState::categoryName(const boost::json::object &product) const
{
    const std::optional<QString> own = menuText(product, "categoryId");
    if (!own)
        return QString();
    for (const MenuCategory &c : categories())
        if (c.id == *own)
            return c.label(u"ru");
    // Reached when the product's category id is not among the known categories, so the row gets an
    // empty subline instead of a raw id.
    return QString();
}

// Matches against the same two texts that searchKey supplies in menuProductsDeclaration(); a
// missing name counts as empty.
bool MenuProductsState::matchesSearch(const boost::json::object &product,
                                      const QString &query) const
{
    return officeSearchMatch(
        query, {menuText(product, "name").value_or(QString()), categoryName(product)});
}

QString MenuProductsState::priceText(const boost::json::object &product) const
{
    const auto it = product.find("basePrice");
    // The clamp keeps the value inside the qint64 range, since converting a larger double is
    // undefined behaviour. Truncation goes toward zero: 1250.9 becomes 1250 and -3.7 becomes -3.
    // Without a usable number the price is 0.
    const std::optional<double> price
        = json::finiteNumber(it == product.end() ? nullptr : &it->value());
    // Cut to whole minor units, as the list shows it.
    const qint64 minor = price ? qint64(std::trunc(std::clamp(*price, -9.2e18, 9.2e18))) : 0;
    // Without a stored menu the currency is empty, and the amount is followed by just the space.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return formatMoney(minor) + QLatin1Char(' ') + (menu ? menu->currency : QString());
}

QCoro::Task<boost::json::array> MenuProductsState::load()
{
    // The state can be destroyed while a request is pending, so everything the requests need is
    // copied out of the members first and the members are touched again only after the check of
    // self.
    QPointer<MenuProductsState> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString kind = m_kind;
    // These two requests are not guarded: if either throws, load() fails as a whole and the
    // members keep their previous values.
    boost::json::array products = co_await api.products(userId, kind);
    boost::json::array groups = co_await api.modifierGroups(userId);
    boost::json::array scales;
    // Tells a failed request from a location without scales; both leave the array empty, and the
    // product editor has to treat them differently.
    bool scalesFailed = false;
    try {
        scales = co_await api.sizeScales(userId);
    } catch (...) {
        scalesFailed = true;
        qCInfo(lcMenuProducts) << "size scales not loaded";
    }
    // Stays unset when the request fails, so the categories from an earlier load are not
    // overwritten with an empty list.
    std::optional<QList<MenuCategory>> categories;
    try {
        const CategoriesResult result = co_await api.categories(userId);
        QList<MenuCategory> read;
        for (const boost::json::object &row : result.categories)
            read << MenuCategory::fromOfficeRow(row);
        categories = std::move(read);
    } catch (...) {
        qCInfo(lcMenuProducts) << "categories not loaded; the known ones stay";
    }
    // All results are stored together once the waits are over, so no half-updated mix of old and
    // new data is visible between requests.
    if (self) {
        m_groups = std::move(groups);
        m_scales = std::move(scales);
        m_scalesFailed = scalesFailed;
        if (categories)
            m_categories = std::move(categories);
    }
    co_return products;
}

// Tries the stock list first and the plain ingredients second. If both fail, the components are
// picked from an empty array, so the caller gets a result instead of an exception.
QCoro::Task<MenuComponents> fetchMenuComponents(TovuApi api,
                                                QString userId,
                                                std::optional<QString> excludeId)
{
    boost::json::array items;
    // The fallback hangs on this flag because C++ does not allow co_await inside a catch handler.
    bool fetched = false;
    try {
        items = co_await api.stockBalances(userId);
        fetched = true;
    } catch (...) {
        qCInfo(lcMenuProducts) << "stock list not loaded; trying the ingredients";
    }
    if (!fetched) {
        try {
            items = co_await api.ingredients(userId);
        } catch (...) {
            qCInfo(lcMenuProducts) << "no recipe components could be loaded";
        }
    }
    co_return pickableComponents(items, excludeId);
}

// Passes copies of the api and the user id, so the request itself does not depend on this state
// staying alive. The product's own id goes along as the one to exclude.
QCoro::Task<MenuComponents> MenuProductsState::components(std::optional<QString> productId)
{
    co_return co_await fetchMenuComponents(m_api, m_user.id, std::move(productId));
}

QCoro::Task<std::optional<MenuEditorResult>> MenuProductsState::openEditor(
    QWidget *context, std::optional<boost::json::object> product, MenuComponents components)
{
    if (m_openEditor) {
        // The local copy keeps the callable and its captures alive until the awaited editor
        // finishes, even if this state is destroyed first.
        auto open = m_openEditor;
        co_return co_await open(context, std::move(product), std::move(components));
    }
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    const ProductsL &t = productsL(context);
    ProductDialogArgs args{m_api, m_user.id};
    args.title = product ? t.item : fill(t.newItem, m_title);
    args.product = product;
    // A new product's category can be suggested only when the context's direct parent is the
    // products screen; another nesting of widgets leaves the suggestion unset.
    if (const auto *screen = context ? context->parentWidget() : nullptr)
        if (const auto *s = qobject_cast<const MenuProductsScreen *>(screen))
            if (!s->categoryFilter().isEmpty())
                args.suggestedCategory = s->categoryFilter();
    args.kind = m_kind;
    args.categories = categories();
    args.modifierGroups = m_groups;
    args.components = std::move(components);
    QPointer<MenuProductsState> self(this);
    const std::optional<QString> id = product ? menuText(*product, "id") : std::nullopt;
    // The form may ask for components again long after this point, so the callback holds a weak
    // pointer and its own copy of the id; once the state is gone it answers with no components.
    args.reloadComponents = [self, id]() -> QCoro::Task<MenuComponents> {
        if (!self)
            co_return MenuComponents();
        co_return co_await self->components(id);
    };
    // The failure flag must travel with the scales: with it set, stored scale links are written
    // back as they came instead of being judged against an empty list.
    args.sizeScales = m_scales;
    args.sizeScalesFailed = m_scalesFailed;
    if (const std::optional<Menu> &menu = OfflineStore::instance().menu())
        for (const KitchenStationConfig &station : menu->kitchenStations)
            args.stationNames << station.name;
    OfficeFormPage *page = makeProductDialog(std::move(args));
    co_return co_await navigator->push<MenuEditorResult>(page);
}

// Gives false when the form closes without a result or the state or widget disappears before
// saving, and true once apply() has finished. Exceptions from apply() are not caught here and
// reach the caller.
QCoro::Task<bool> MenuProductsState::edit(QWidget *context,
                                          std::optional<boost::json::object> product)
{
    QPointer<MenuProductsState> self(this);
    QPointer<QWidget> shown(context);
    MenuComponents components;
    // Goods skip the request and open the form with empty components.
    if (m_kind == Dish) {
        const std::optional<QString> id = product ? menuText(*product, "id") : std::nullopt;
        components = co_await this->components(id);
    }
    if (!self || !shown)
        co_return false;
    std::optional<MenuEditorResult> result = co_await openEditor(context, product, components);
    if (!self || !shown || !result)
        co_return false;
    const std::optional<QString> toast = co_await apply(std::move(product), std::move(*result));
    // The save is already done here, so a closed screen loses only the toast and the answer is
    // still true.
    if (self && shown && toast)
        showTovuToast(shown, *toast);
    co_return true;
}

// Makes one delete, create or update call and returns the text to show afterwards, or nothing when
// the outcome needs no explanation.
QCoro::Task<std::optional<QString>> MenuProductsState::apply(
    std::optional<boost::json::object> product, MenuEditorResult result)
{
    QPointer<MenuProductsState> self(this);
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    const QString id = product ? menuText(*product, "id").value_or(QString()) : QString();
    if (result.remove) {
        const boost::json::object answer = co_await api.deleteProduct(id, userId);
        // The server may deactivate a product instead of deleting it; the user is then told that
        // it was hidden.
        const auto it = answer.find("deactivated");
        if (self && it != answer.end() && it->value().is_bool() && it->value().get_bool())
            co_return productsL(this).hiddenNotDeleted;
        co_return std::nullopt;
    }
    if (!product) {
        boost::json::object record = std::move(result.record);
        co_await api.createProduct(std::move(record), userId);
        co_return std::nullopt;
    }
    boost::json::object fields = menuSavedFields(product, result);
    const std::optional<QString> type = menuText(result.record, "type");
    co_await api.updateProduct(std::move(fields), userId);
    // A changed type moves the product out of this list, which would look like a loss without a
    // message. Example: in the "dish" list, saving type "goods" returns movedToProducts.
    if (!self || !type || *type == m_kind)
        co_return std::nullopt;
    const ProductsL &t = productsL(this);
    co_return *type == Goods ? t.movedToProducts : t.movedToDishes;
}

// ---- the screen ---------------------------------------------------------------------------------

namespace {

// The category filter beside the search: "All categories" and every category in use, offered
// while at least two are in use; it follows the categories of each load.
class CategoryFilterField final : public QWidget
{
public:
    CategoryFilterField(MenuProductsState *products,
                        OfficeListState *list,
                        std::shared_ptr<QString> filter)
        : m_products(products)
        , m_list(list)
        , m_filter(std::move(filter))
    {
        setObjectName(QStringLiteral("productsCategoryFilter"));
        setFixedWidth(240);
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        m_combo = new QComboBox;
        m_combo->setObjectName(QStringLiteral("productsCategoryCombo"));
        applyOfficeLook(this);
        l->addWidget(m_combo);
        // QComboBox::activated fires for a user's choice but not for setCurrentIndex(), so
        // refresh() cannot trigger it. The id is written before setFilterOption(), because the row
        // filter reads the string and ignores the index.
        connect(m_combo, &QComboBox::activated, this, [this](int index) {
            *m_filter = m_combo->itemData(index).toString();
            if (m_list)
                m_list->setFilterOption(index);
        });
        connect(list, &OfficeListState::changed, this, [this] { refresh(); });
        refresh();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // Forced because the compared ids hold the "ru" labels, which do not change with the
        // interface language, while the "All categories" text does.
        if (event->type() == QEvent::LanguageChange)
            refresh(true);
    }
    // Made before it joins the page: its texts are read once it is in the page's language scope.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        refresh(true);
    }

private:
    void refresh(bool force = false)
    {
        if (!m_products)
            return;
        const QList<MenuCategory> categories = m_products->categories();
        QStringList ids;
        // Joins id and label so that a renamed category also counts as a change; comparing ids
        // alone would keep the old name in the combo.
        for (const MenuCategory &c : categories)
            ids << c.id + QLatin1Char('\n') + c.label(u"ru");
        setVisible(categories.size() >= 2);
        // The list's changed signal can come without new categories; leaving here avoids clearing
        // and refilling the combo each time.
        if (!force && ids == m_shownIds)
            return;
        m_shownIds = ids;
        m_combo->clear();
        m_combo->addItem(productsL(this).allCategories, QString());
        // Index 0 is "All categories" and stays selected unless a category matches the filter; the
        // second category, for example, gets index 2.
        int shown = 0;
        for (const MenuCategory &c : categories) {
            // The prefix marks a category that has a parent. The id goes in as item data, which
            // the activated handler reads back.
            m_combo->addItem((c.parentId ? QStringLiteral("- ") : QString()) + c.label(u"ru"),
                             c.id);
            if (c.id == *m_filter)
                shown = m_combo->count() - 1;
        }
        m_combo->setCurrentIndex(shown);
    }

    QPointer<MenuProductsState> m_products;
    QPointer<OfficeListState> m_list;
    std::shared_ptr<QString> m_filter;
    QComboBox *m_combo;
    QStringList m_shownIds;
};

} // namespace

OfficeListDeclaration menuProductsDeclaration(MenuProductsState *state,
                                              std::shared_ptr<QString> filter)
{
    // The callbacks below can outlive the state, so they capture a weak pointer and fall back to
    // an empty or neutral answer when it is gone.
    QPointer<MenuProductsState> s(state);
    OfficeListDeclaration d;
    d.title = state->title();
    d.columns = {{QString(), 1, Qt::AlignLeading, [](const boost::json::object &row) {
                      return menuText(row, "name").value_or(QString());
                  }}};
    d.searchKey = [s](const boost::json::object &row) {
        return QVariantList{menuText(row, "name").value_or(QString()),
                            s ? s->categoryName(row) : QString()};
    };
    d.subline = [s](const boost::json::object &row) {
        return s ? s->categoryName(row) : QString();
    };
    d.trailing = [s](const boost::json::object &row) {
        return s ? s->priceText(row) : QString();
    };
    // Only an explicit false dims the row; a missing or non-boolean "isActive" counts as active.
    d.dimmed = [](const boost::json::object &row) {
        const auto it = row.find("isActive");
        return it != row.end() && it->value().is_bool() && !it->value().get_bool();
    };
    // The option number is ignored: the shared id decides, so a reordered category list cannot
    // shift the filter to another category.
    d.filterAccepts = [s, filter](const boost::json::object &row, int) {
        return !s || s->inFilter(row, *filter);
    };
    d.filterField = [s, filter](OfficeListState *list) -> QWidget * {
        if (!s)
            return nullptr;
        return new CategoryFilterField(s, list, filter);
    };
    d.load = [s]() -> QCoro::Task<boost::json::array> {
        if (!s)
            co_return boost::json::array();
        co_return co_await s->load();
    };
    editThrough(d, state);
    // The tills' menu follows a change at once.
    d.afterChange = [] {
        runInBackground(OfflineStore::instance().sync(), lcMenuProducts(), "menu sync");
    };
    d.retext = [title = state->title()](OfficeListDeclaration &d, const QObject *context) {
        const ProductsL &t = productsL(context);
        d.emptyText = fill(t.noItemsYet, title);
        d.noConnectionText = t.noConnection;
        d.noAccessText = t.noMenuAccess;
    };
    // Fills the texts once now; the same function can be called again with another context when
    // the language changes.
    d.retext(d, state);
    d.allowed = [s] {
        return s && s->mayManage();
    };
    d.errorViewOnFailedReload = true;
    return d;
}

MenuProductsScreen::MenuProductsScreen(
    TovuApi api, RosterUser user, QString kind, QString title, QWidget *parent)
    : QWidget(parent)
    , m_state(new MenuProductsState(std::move(api), std::move(user), kind, title, this))
{
    setObjectName(QStringLiteral("menuProductsScreen"));
    // One string shared by the screen, the declaration's row filter and the combo; giving any of
    // them its own copy would break the link between choice and rows.
    auto filter = std::make_shared<QString>();
    m_filter = filter;
    m_page = new OfficeListPage(menuProductsDeclaration(m_state, filter));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

OfficeListState *MenuProductsScreen::list() const
{
    return m_page->state();
}

QString MenuProductsScreen::categoryFilter() const
{
    return *m_filter;
}

void MenuProductsScreen::setCategoryFilter(const QString &categoryId)
{
    *m_filter = categoryId;
    const QList<MenuCategory> categories = m_state->categories();
    int option = 0;
    // Options are shifted by one because 0 means all categories: a match at i = 1 gives option 2.
    // An empty or unknown id leaves 0.
    for (int i = 0; i < categories.size(); ++i)
        if (categories.at(i).id == categoryId)
            option = i + 1;
    list()->setFilterOption(option);
}

} // namespace tovu
