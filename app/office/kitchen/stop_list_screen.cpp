/*
 * Turns the cached menu into a flat list of headings and product rows, and changes a product's
 * stop-listed state through the server. The offline store is the source: its change signal makes
 * the state rebuild the lines inside a model reset and then emit changed(), on which the screen
 * picks between the list and a notice. A typed search or a new language takes the same path.
 * toggle() runs the other way: it writes the store first, then asks the server, and writes the
 * store back if the request fails. Product rows hold an index into the menu's products, so lines
 * must be rebuilt whenever the menu changes.
 */
#include "stop_list_screen.h"

#include "api_menu.h"
#include "background_task.h"
#include "content_slot.h"
#include "i18n.h"
#include "i18n/tools_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "navigator.h"
#include "office_list_page.h"
#include "offline_store.h"
#include "stop_list_view.h"
#include "sync_views.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStopList, "tovu.office.stoplist")

namespace tovu {

namespace {

// A magnifier struck through: the search found nothing.
KitIcon searchOffIcon()
{
    // The short bar ends about 3.5 units from the lens's centre, well inside its radius of 6. The
    // handle starts at 14.5, a little past the rim's 14.24 on that diagonal, so the stroke's width
    // joins the two.
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.9);
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        p.drawLine(QPointF(7.5, 7.5), QPointF(12.5, 12.5));
    });
}

class NoticeIcon final : public QWidget
{
public:
    NoticeIcon()
    {
        setFixedSize(48, 48);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setIcon(KitIcon icon)
    {
        m_icon = std::move(icon);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_icon.paint(p, rect(), 48, rgba(palette::OfficeSecondary));
    }

private:
    KitIcon m_icon;
};

} // namespace

QList<QStringList> stopListFoldedNames(const Menu &menu)
{
    QList<QStringList> out;
    out.reserve(menu.products.size());
    for (const MenuProduct &p : menu.products) {
        // A product with no text in any language still gets an empty list: the search reads these
        // lists by the product's index, and leaving one out would shift all the later ones.
        QStringList names;
        names.reserve(p.name.entries.size());
        for (const LanguageMap::Entry &e : p.name.entries)
            if (e.text)
                names << e.text->toLower();
        out << std::move(names);
    }
    return out;
}

QList<StopListLine> stopListLines(const Menu &menu,
                                  const QList<QStringList> &folded,
                                  const QString &query,
                                  QStringView language,
                                  const ToolsL &t)
{
    // The query is folded the same way as the names, so the comparison ignores case; a query of
    // blanks counts as no search.
    const QString q = query.trimmed().toLower();
    const QSet<QString> stopped(menu.stopListProductIds.cbegin(), menu.stopListProductIds.cend());
    const auto product = [&](int index, bool isStopped) {
        return StopListLine{
            StopListLine::Kind::Product, menu.products.at(index).label(language), index, isStopped};
    };
    QList<StopListLine> lines;
    if (q.isEmpty() && !stopped.isEmpty()) {
        // Ids on the stop list without a product in the menu are passed over, so the count equals
        // the rows beneath it: ids {a, x} with only a in the menu give 1, and with neither there
        // the heading is left out.
        QList<int> first;
        for (int i = 0; i < menu.products.size(); ++i)
            if (stopped.contains(menu.products.at(i).id))
                first << i;
        if (!first.isEmpty()) {
            lines << StopListLine{
                StopListLine::Kind::Heading,
                fmt(t.stopListedNow, {{QStringLiteral("n"), QString::number(first.size())}}),
                -1,
                false};
            for (int i : std::as_const(first))
                lines << product(i, true);
        }
    }
    // Each category's products in the menu's order, found once for all categories.
    QHash<QString, QList<int>> byCategory;
    for (int i = 0; i < menu.products.size(); ++i) {
        // One name containing the text is enough, in whichever language. `folded` must come from
        // this same menu, since it is read by product index; without a search it is not touched
        // and may be empty.
        if (!q.isEmpty()) {
            const QStringList &names = folded.at(i);
            if (std::none_of(
                    names.cbegin(), names.cend(), [&q](const QString &n) { return n.contains(q); }))
                continue;
        }
        byCategory[menu.products.at(i).categoryId] << i;
    }
    for (const MenuCategory &c : menu.categories) {
        const auto it = byCategory.constFind(c.id);
        if (it == byCategory.cend() || it->isEmpty())
            continue;
        // With no search a stopped product is listed twice. Products A and B in one category, B
        // stopped, give five lines: the count, B, the category's heading, A, B.
        lines << StopListLine{StopListLine::Kind::Heading, c.label(language), -1, false};
        for (int i : *it)
            lines << product(i, stopped.contains(menu.products.at(i).id));
        // A category listed twice shows its products once.
        byCategory.remove(c.id);
    }
    return lines;
}

// ---- model

StopListModel::StopListModel(StopListState *state)
    : QAbstractListModel(state)
    , m_state(state)
{}

// The row must be in range, as nothing is checked here. The reference holds only until the state
// next rebuilds its lines, so don't keep it across a toggle or a refresh.
const StopListLine &StopListModel::line(int row) const
{
    return m_state->lines().at(row);
}

QString StopListModel::productId(int row) const
{
    return m_state->productId(line(row));
}

// A heading has an empty id, and so is not busy.
bool StopListModel::busy(int row) const
{
    const QString id = productId(row);
    return !id.isEmpty() && m_state->busy(id);
}

int StopListModel::rowCount(const QModelIndex &parent) const
{
    // Qt's flat list models must report no children under a valid index, or tree-walking clients
    // would descend without end.
    return parent.isValid() ? 0 : int(m_state->lines().size());
}

QVariant StopListModel::data(const QModelIndex &index, int role) const
{
    // Keeps foreign, stale or out-of-range indexes away from line(), which does not check the row
    // itself.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const StopListLine &l = line(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return l.text;
    case KindRole:
        return int(l.kind);
    case StoppedRole:
        return l.stopped;
    case BusyRole:
        return busy(index.row());
    case ProductIdRole:
        return productId(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> StopListModel::roleNames() const
{
    // Starting from the base class's names keeps the standard roles, such as the display text,
    // reachable by name beside the four added here.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KindRole, "kind");
    names.insert(StoppedRole, "stopped");
    names.insert(BusyRole, "busy");
    names.insert(ProductIdRole, "productId");
    return names;
}

// ---- state

StopListState::StopListState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_model(new StopListModel(this))
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    // Every change of the store goes through refresh(), including those toggle() makes itself, so
    // toggle() need not rebuild the lines.
    connect(&OfflineStore::instance(), &OfflineStore::changed, this, &StopListState::refresh);
    // The first lines are made without changed(), because nobody can be connected to this object
    // yet.
    rebuildLines();
}

void StopListState::refresh()
{
    // Lines come before the signal: listeners read body() and lines() as soon as they hear it.
    rebuildLines();
    emit changed();
}

void StopListState::setLanguage(const QString &code)
{
    if (code == m_language)
        return;
    // Labels and headings are written into the lines as finished text, so a new language needs
    // them built again.
    m_language = code;
    refresh();
}

void StopListState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    refresh();
}

// NothingFound means a menu without lines. That is usually a search without a match, but a menu
// with no product to list gives it too, with nothing typed.
StopListState::Body StopListState::body() const
{
    if (!OfflineStore::instance().menu())
        return Body::NoMenu;
    return m_lines.isEmpty() ? Body::NothingFound : Body::Lines;
}

QString StopListState::productId(const StopListLine &line) const
{
    // The index is looked up in the store's present menu, not in the one the lines were made from;
    // the range check covers a menu that has become shorter in between.
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    if (line.kind != StopListLine::Kind::Product || !menu || line.product < 0
        || line.product >= menu->products.size())
        return QString();
    return menu->products.at(line.product).id;
}

// The set is updated before the signal, since the model answers BusyRole from it.
void StopListState::setBusy(const QString &productId, bool busy)
{
    if (busy)
        m_busyIds.insert(productId);
    else
        m_busyIds.remove(productId);
    // There is no break on the first match: a stopped product can stand both in the top section
    // and under its category, and both rows must be redrawn.
    for (int row = 0; row < m_lines.size(); ++row)
        if (this->productId(m_lines.at(row)) == productId) {
            const QModelIndex at = m_model->index(row);
            emit m_model->dataChanged(at, at, {StopListModel::BusyRole});
        }
}

void StopListState::rebuildLines()
{
    // The reset opens before m_lines is touched and is closed on both ways out; a view that missed
    // the end would go on using rows that no longer exist.
    m_model->beginResetModel();
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    if (!menu) {
        m_lines.clear();
        m_model->endResetModel();
        return;
    }
    // The names are folded again only when the store holds other products.
    if (!m_query.trimmed().isEmpty()
        && (!m_foldedMade || m_foldedFor.constData() != menu->products.constData()
            || m_foldedFor.size() != menu->products.size())) {
        m_folded = stopListFoldedNames(*menu);
        // The copy shares its buffer with the store's list, which makes the pointer comparison
        // above reliable: while it is held, that address can't be reused for other products, and a
        // write to the store's list has to move to a new buffer.
        m_foldedFor = menu->products;
        m_foldedMade = true;
    }
    m_lines = stopListLines(*menu, m_folded, m_query, m_language, toolsL(m_language));
    m_model->endResetModel();
}

// The id is taken by value because the coroutine outlives the call, and a reference into the lines
// would dangle after the first rebuild.
QCoro::Task<void> StopListState::toggle(QString productId, bool stop)
{
    const ToolsL &t = toolsL(m_language);
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    // The name is read before the first wait, so the closing toast can still give it if the menu
    // has changed or lost the product by then.
    QString name;
    if (menu)
        for (const MenuProduct &p : menu->products)
            if (p.id == productId)
                name = p.label(m_language);
    if (!m_user.has(u"stoplist.manage")) {
        emit toast(t.roleCannotChangeStopList, true);
        co_return;
    }
    // Two requests for one product could settle in either order, so the second is dropped without
    // a toast. Changes of different products may run side by side.
    if (m_busyIds.contains(productId))
        co_return;
    setBusy(productId, true);
    emit changed();

    QPointer<StopListState> self(this);
    OfflineStore &store = OfflineStore::instance();
    // Written before the server is asked, so the switch moves at once. The busy mark is already
    // set, so the row shows as pending from its first repaint.
    store.setStopped(productId, stop);
    // Copies in the coroutine's own frame: this object may be destroyed during the wait, and its
    // members with it.
    const TovuApi api = m_api;
    const QString userId = m_user.id;
    std::exception_ptr failure;
    try {
        if (stop)
            co_await api.addToStopList(productId, userId);
        else
            co_await api.removeFromStopList(productId, userId);
    } catch (...) {
        // The exception is kept rather than handled here, because C++ allows no co_await inside a
        // catch block and both outcomes share the steps that follow.
        failure = std::current_exception();
    }
    // The screen may have closed meanwhile: the change is still settled, silently.
    if (!failure) {
        // A fresh feed: one that started before this change would bring the old stop list back.
        runInBackground(store.syncNow(), lcStopList(), "stop list sync");
    } else if (failure && OfflineStore::existing() == &store) {
        // The view asks for the opposite of what a row shows, so !stop is the earlier state. The
        // store is compared first because it may have been replaced during the wait.
        store.setStopped(productId, !stop);
    }
    // From here on members are used, so a destroyed state must stop at this point; the store has
    // been settled already.
    if (!self)
        co_return;
    self->setBusy(productId, false);
    if (!failure)
        emit self->toast(
            fmt(stop ? t.nowStopListed : t.backOnSale, {{QStringLiteral("name"), name}}), false);
    else
        emit self->toast(officeErrorText(failure, t.noConnectionStopList), true);
    emit self->changed();
}

// ---- screen

StopListScreen::StopListScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new StopListState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("stopListScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#stopListScreen{background:#1C1C1E;}"));
    // Set before changed() is connected, so follow() is not called while the widgets it uses are
    // still null.
    m_state->setLanguage(LocaleScope::codeOf(this));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new ContentSlot;
    layout->addWidget(m_bar);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    m_searchSlot = new ContentSlot;
    column->addWidget(m_searchSlot);

    m_view = new StopListView(m_state);
    m_view->setObjectName(QStringLiteral("stopListView"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The view is stretched to the viewport's width, while the minimum height it sets for itself
    // makes the area scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_view);
    // The scroll area fills the rows' widget with the toolkit's light window colour.
    m_view->setAutoFillBackground(false);
    m_list = scroll;
    column->addWidget(m_list, 1);

    m_notice = new QWidget;
    auto *notice = new QVBoxLayout(m_notice);
    notice->setSpacing(12);
    notice->addStretch(1);
    auto *icon = new NoticeIcon;
    m_noticeIcon = icon;
    notice->addWidget(icon, 0, Qt::AlignHCenter);
    m_message = new KitText(QString(), 15, rgba(palette::OfficeSecondary));
    m_message->setObjectName(QStringLiteral("stopListMessage"));
    m_message->setWrap(true);
    m_message->setAlignment(Qt::AlignHCenter);
    notice->addWidget(m_message);
    notice->addStretch(1);
    column->addWidget(m_notice, 1);
    layout->addWidget(officePageWidth(body), 1);

    // The footer's callback is held outside this object's control, so it checks that the screen
    // still exists.
    QPointer<StopListScreen> self(this);
    layout->addWidget(officeFooterBar(
        [self] {
            if (Navigator *nav = self ? Navigator::of(self) : nullptr)
                nav->closeRoute(self);
        },
        FooterBarOptions{.light = true}));

    connect(m_state, &StopListState::changed, this, &StopListScreen::follow);
    connect(m_state, &StopListState::toast, this, [this](const QString &message, bool error) {
        ToastOptions o;
        o.kind = error ? ToastKind::error : ToastKind::success;
        showTovuToast(this, message, o);
    });
    retext();
    follow();
}

void StopListScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retext();
    QWidget::changeEvent(event);
}

void StopListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Joining the page's language scope need not send a LanguageChange event, so the language used
    // for the texts is compared with the one in force now.
    if (m_textsLanguage != LocaleScope::codeOf(this))
        retext();
}

void StopListScreen::retext()
{
    const ToolsL &t = toolsL(this);
    m_textsLanguage = LocaleScope::codeOf(this);
    m_state->setLanguage(m_textsLanguage);
    auto *badge = new OfflineBadge(true);
    badge->setObjectName(QStringLiteral("stopListOfflineBadge"));
    auto *refresh = new SyncRefreshButton(t.refresh);
    refresh->setObjectName(QStringLiteral("stopListRefresh"));
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    m_bar->setContent(
        officeAppBar(t.stopList, {badge, refresh, officeLockAction(this, true), gap}, true));
    // The field's hint is fixed when it is made: a new field in the new language keeps the text.
    const QString typed = m_search ? m_search->text() : QString();
    // The field may call back after the state is gone, hence the guarded pointer.
    QPointer<StopListState> state(m_state);
    auto *search = new OfficeSearchField(
        [state](const QString &text) {
            if (state)
                state->setQuery(text);
        },
        t.searchMenu);
    search->setObjectName(QStringLiteral("stopListSearch"));
    // The text must be read from the old field before m_search is replaced, or the user's search
    // would vanish from the field.
    search->setText(typed);
    m_search = search;
    m_searchSlot->setContent(m_search);
    // setLanguage() emits nothing when the language is unchanged, so the notice is brought up to
    // date here in either case.
    follow();
}

void StopListScreen::follow()
{
    const ToolsL &t = toolsL(this);
    const StopListState::Body body = m_state->body();
    m_list->setVisible(body == StopListState::Body::Lines);
    m_notice->setVisible(body != StopListState::Body::Lines);
    // The cast holds because the constructor puts a NoticeIcon there; the header can only name it
    // as QWidget, its type being local to this file.
    auto *icon = static_cast<NoticeIcon *>(m_noticeIcon);
    if (body == StopListState::Body::NoMenu) {
        icon->setIcon(icons::cloudOff());
        m_message->setText(t.menuNotLoadedYet);
    } else if (body == StopListState::Body::NothingFound) {
        icon->setIcon(searchOffIcon());
        m_message->setText(t.nothingFoundCheckSpelling);
    }
}

} // namespace tovu
