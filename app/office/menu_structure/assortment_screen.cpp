/*
 * Lets the user pick which products belong to the assortment: products grouped into category
 * cards, searched, ticked and saved as one list of ids. AssortmentState holds the loaded data, the
 * selection and cached counts; the widgets read from it and send taps back to it. Its changed()
 * signal leads to a deferred rebuild(), which replaces the content only when the kind of page, the
 * language or the loaded data changed, and otherwise rearranges the cards and refreshes what
 * differs. A card gets its list of products when it is first unfolded, and that list's model holds
 * mere indexes into the state. Ticks are refused while a save runs.
 */
#include "assortment_screen.h"

#include "api_json.h"
#include "api_office.h"
#include "background_task.h"
#include "i18n/assortment_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "menu_editor.h"
#include "menu_structure_parts.h"
#include "navigator.h"
#include "office_list_page.h"
#include "office_report_kit.h"
#include "offline_store.h"
#include "text_direction.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcAssortment, "tovu.office.assortment")

using boost::json::object;

// ---- state
// ---------------------------------------------------------------------------------------

AssortmentState::AssortmentState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
{
    // Runs after a successful save, so the offline copy of the menu follows the new assortment. It
    // runs in the background, and save() does not wait for it.
    m_startSync = [] {
        runInBackground(OfflineStore::instance().sync(), lcAssortment(), "menu sync");
    };
}

void AssortmentState::setQuery(const QString &query)
{
    // Typing that leaves the text as it was keeps the caches and causes no redraw.
    if (query == m_query)
        return;
    m_query = query;
    m_folded = officeSearchFold(query);
    m_visible.clear();
    // The tick counts cover visible products only, so they go stale together with the list of
    // matches.
    m_ticked.clear();
    emit changed();
}

// Replaces the whole selection, keeping the first of any repeated id: a, b, a becomes a, b. It
// leaves m_baseline and m_changes alone, so take() and save() set both right after calling it.
void AssortmentState::select(const QStringList &ids)
{
    m_order.clear();
    m_selected.clear();
    m_ticked.clear();
    for (const QString &id : ids)
        if (!m_selected.contains(id)) {
            m_selected.insert(id);
            m_order << id;
        }
}

// m_selected answers whether an id is ticked, m_order keeps the order in which ids are sent; the
// two must hold the same ids.
void AssortmentState::add(const QString &id)
{
    if (m_selected.contains(id))
        return;
    m_selected.insert(id);
    m_order << id;
    // m_changes counts the ids that differ from the saved set, so undoing a change lowers it. With
    // a and b saved, dropping a gives 1, adding c gives 2, and adding a again gives 1.
    m_changes += m_baseline.contains(id) ? -1 : 1;
    forgetTicked(id);
}

// The mirror of add(): dropping a saved id is a new change, dropping one ticked since the last
// save takes a change back.
void AssortmentState::drop(const QString &id)
{
    if (!m_selected.remove(id))
        return;
    forgetTicked(id);
    m_order.removeOne(id);
    m_changes += m_baseline.contains(id) ? 1 : -1;
}

// Discards the cached counts of the product's categories, to be counted again on demand. An id
// that no loaded product has maps to no category and changes nothing.
void AssortmentState::forgetTicked(const QString &id)
{
    for (const QString &category : m_categoryOf.value(id))
        m_ticked.remove(category);
}

// Replaces everything loaded before. The product columns are parallel lists that share one index,
// and that index is what m_byCategory, the visible lists and the row models hold.
void AssortmentState::take(const AssortmentResult &result)
{
    m_result = result;
    m_categoryIds.clear();
    m_categoryNames.clear();
    for (const object &c : result.categories) {
        m_categoryIds << menuText(c, "id").value_or(QString());
        m_categoryNames << menuText(c, "name").value_or(QString());
    }
    m_productIds.clear();
    m_productNames.clear();
    m_productActive.clear();
    m_productFolded.clear();
    m_byCategory.clear();
    m_categoryOf.clear();
    for (const object &p : result.products) {
        // The index this product is about to get, read before anything is appended.
        const qsizetype i = m_productIds.size();
        const QString name = menuText(p, "name").value_or(QString());
        m_productIds << menuText(p, "id").value_or(QString());
        m_productNames << name;
        const auto active = p.find("isActive");
        // Only an explicit false makes a product inactive; a missing member or one of another kind
        // counts as active.
        m_productActive << !(active != p.end() && active->value().is_bool()
                             && !active->value().get_bool());
        // Folded once at load, so a search compares prepared texts instead of folding each name on
        // every keystroke.
        m_productFolded << officeSearchFoldValues({name});
        const QString category = menuText(p, "categoryId").value_or(QString());
        m_byCategory[category] << i;
        // A list per id, so a product served in two categories has both counts discarded when it
        // is ticked.
        m_categoryOf[m_productIds.last()] << category;
    }
    // The baseline is copied from the selection after select() has dropped repeats, so the count
    // of changes starts at a true 0.
    select(result.assignedIds);
    m_baseline = m_selected;
    m_changes = 0;
    m_visible.clear();
    m_ticked.clear();
    // Tells rebuild() that the cards on screen were made from older data.
    ++m_generation;
    m_error.reset();
    m_noAccess = false;
    emit changed();
}

// Filters on first use and keeps the result until the query or the data changes. The reference
// points into that cache, which setQuery() and take() clear, so it must not be kept across them.
const QList<qsizetype> &AssortmentState::visibleIn(const QString &categoryId) const
{
    if (const auto it = m_visible.constFind(categoryId); it != m_visible.cend())
        return *it;
    QList<qsizetype> out;
    const auto group = m_byCategory.constFind(categoryId);
    if (group != m_byCategory.cend()) {
        if (m_folded.isEmpty())
            out = *group;
        else
            for (qsizetype i : *group)
                if (officeSearchMatchFolded(m_folded, m_productFolded.at(i)))
                    out << i;
    }
    // An unknown category is cached as an empty list.
    return *m_visible.insert(categoryId, out);
}

QStringList AssortmentState::visibleIdsIn(const QString &categoryId) const
{
    QStringList ids;
    for (qsizetype i : visibleIn(categoryId))
        ids << m_productIds.at(i);
    return ids;
}

// Returns how many visible products are ticked and how many are visible. While a search hides part
// of a category, both numbers speak of the matches alone.
std::pair<qsizetype, qsizetype> AssortmentState::tickedOf(const QString &categoryId) const
{
    const QList<qsizetype> &shown = visibleIn(categoryId);
    if (const auto it = m_ticked.constFind(categoryId); it != m_ticked.cend())
        return {*it, shown.size()};
    qsizetype ticked = 0;
    for (qsizetype i : shown)
        ticked += m_selected.contains(m_productIds.at(i));
    m_ticked.insert(categoryId, ticked);
    return {ticked, shown.size()};
}

Qt::CheckState AssortmentState::tick(const QString &categoryId) const
{
    const auto [ticked, total] = tickedOf(categoryId);
    // Tested first, so a category with nothing visible (0 of 0) shows as empty rather than full. 2
    // of 5 is partial, 5 of 5 is full.
    if (ticked == 0)
        return Qt::Unchecked;
    return ticked == total ? Qt::Checked : Qt::PartiallyChecked;
}

bool AssortmentState::anyVisible() const
{
    for (const QString &id : m_categoryIds)
        if (!visibleIn(id).isEmpty())
            return true;
    return false;
}

bool AssortmentState::isUnfolded(const QString &categoryId) const
{
    // A search opens every category without touching m_expanded, so the user's own folding is back
    // once the search is cleared.
    return searching() || m_expanded.contains(categoryId);
}

void AssortmentState::toggleExpanded(const QString &categoryId)
{
    if (searching())
        return;
    // remove() reports whether the id was there, which makes this a toggle with a single lookup.
    if (!m_expanded.remove(categoryId))
        m_expanded.insert(categoryId);
    emit changed();
}

QCoro::Task<> AssortmentState::load()
{
    // Without the right to manage the menu nothing is requested; the screen shows the no-access
    // text instead.
    if (!m_user.has(u"menu.manage")) {
        m_noAccess = true;
        emit changed();
        co_return;
    }
    QPointer<AssortmentState> self(this);
    std::optional<AssortmentResult> answer;
    // The failure is kept and handled below, so that success and failure both pass the check that
    // this object still exists.
    std::exception_ptr failure;
    try {
        answer = co_await m_api.assortment(m_user.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // take() clears the error and emits changed() itself. A failure leaves the earlier data in
    // place and only sets the error.
    if (answer) {
        take(*answer);
    } else {
        m_error = officeErrorText(failure, assortmentL(this).noConnectionEditOnline);
        emit changed();
    }
}

QCoro::Task<> AssortmentState::retry()
{
    // With the error gone and nothing loaded yet, the screen falls back to its spinner until the
    // new answer arrives.
    m_error.reset();
    emit changed();
    co_await load();
}

void AssortmentState::toggle(const QString &id)
{
    if (m_saving)
        return;
    // A new tap ends the "saved" wording on the button, even when it brings the selection back to
    // what was saved.
    m_saved = false;
    if (m_selected.contains(id))
        drop(id);
    else
        add(id);
    emit changed();
}

// Sets many products at once and emits changed() a single time. Ids that already have the wanted
// value don't alter the count of changes.
void AssortmentState::setCategory(const QStringList &ids, bool value)
{
    if (m_saving)
        return;
    m_saved = false;
    if (value) {
        // add() skips ids already selected, so filling up a partly ticked category appends just
        // the missing ones to the order.
        for (const QString &id : ids)
            add(id);
    } else {
        // One pass over the selection, however many ids leave it.
        QSet<QString> gone;
        // Does the work of drop() for each id except the removal from m_order, which would search
        // the whole list every time.
        for (const QString &id : ids)
            if (m_selected.remove(id)) {
                forgetTicked(id);
                gone.insert(id);
                m_changes += m_baseline.contains(id) ? 1 : -1;
            }
        if (!gone.isEmpty())
            m_order.removeIf([&gone](const QString &id) { return gone.contains(id); });
    }
    emit changed();
}

// A partly ticked category is filled first; only a fully ticked one is emptied. During a search
// just the matches are touched: with 2 of 3 matches ticked the tap ticks the third, and hidden
// products keep their state.
void AssortmentState::tapCategory(const QString &categoryId)
{
    setCategory(visibleIdsIn(categoryId), tick(categoryId) != Qt::Checked);
}

QCoro::Task<> AssortmentState::save()
{
    // A second call during a save, or one with nothing changed, sends nothing.
    if (m_saving || changes() == 0)
        co_return;
    QPointer<AssortmentState> self(this);
    // Set before the request, because toggle() and setCategory() refuse work while it holds. The
    // selection therefore can't move between what is sent and the answer that replaces it.
    m_saving = true;
    emit changed();
    std::optional<QStringList> held;
    std::exception_ptr failure;
    try {
        held = co_await m_api.saveAssortment(m_order, m_user.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (held) {
        // The server's list becomes both the selection and the new baseline, even where it differs
        // from what was sent.
        select(*held);
        m_baseline = m_selected;
        m_changes = 0;
        m_saved = true;
        if (m_startSync)
            m_startSync();
    } else {
        // The selection and its count of changes stay as they were, so the user can press save
        // again.
        emit toast(officeErrorText(failure, assortmentL(this).noConnection));
    }
    // Cleared on success and failure alike; otherwise ticking, saving and leaving would stay
    // blocked.
    m_saving = false;
    emit changed();
}

QCoro::Task<> AssortmentState::back(QWidget *context)
{
    // Leaving waits for a running save, and m_asking keeps a second press from opening a second
    // question.
    if (m_saving || m_asking)
        co_return;
    QPointer<AssortmentState> self(this);
    if (changes() > 0) {
        m_asking = true;
        bool leave = false;
        if (m_confirm) {
            // A copy, so the function outlives its own wait even if the member is replaced or this
            // object dies.
            auto confirm = m_confirm;
            leave = co_await confirm(context);
        } else {
            const AssortmentL &t = assortmentL(context);
            ConfirmOptions options;
            options.cancelLabel = t.keepEditing;
            options.light = true;
            leave = co_await confirmAction(context,
                                           t.leaveWithoutSaving,
                                           t.changesNotSaved,
                                           t.leaveWithoutSavingTitle,
                                           options);
        }
        if (!self)
            co_return;
        // Cleared whatever the answer was, so that a user who stays can be asked again later.
        m_asking = false;
        if (!leave)
            co_return;
    }
    // Set before the close request goes out, to record that leaving has been agreed to and the
    // unsaved changes may be lost.
    m_leaving = true;
    // Closed after the frame in hand, so the press that asked for it has ended.
    QTimer::singleShot(0, this, [this] { emit closeRequested(); });
}

// ---- screen
// --------------------------------------------------------------------------------------

// A card's header: the category's name over its summary, the unfold mark at its end. Painted, so
// that a new count repaints it without laying the whole list out again.
class AssortmentCardHeader final : public PressInk
{
public:
    explicit AssortmentCardHeader(QString name)
        : m_name(std::move(name))
    {
        // Its height follows the text scale.
        watchKitScope(this, [this] {
            updateGeometry();
            update();
        });
    }

    const QString &summary() const { return m_summary; }
    void setSummary(const QString &summary, const QString &accessible)
    {
        // An unchanged summary costs no repaint. The accessible text is not compared, so it is
        // updated only along with the summary.
        if (summary == m_summary)
            return;
        m_summary = summary;
        setAccessibleName(accessible);
        update();
    }
    void setUnfolded(bool unfolded)
    {
        if (unfolded == m_unfolded)
            return;
        m_unfolded = unfolded;
        update();
    }

    QSize sizeHint() const override
    {
        const Fonts f = fonts();
        const double text = std::max(QFontMetricsF(f.name).horizontalAdvance(m_name),
                                     QFontMetricsF(f.summary).horizontalAdvance(m_summary));
        // Rounded up, so that a fraction of a pixel does not cut the last letter.
        return {int(std::ceil(2 * Pad + text + MarkGap + markWidth(f))), heightFor(f)};
    }
    // A width of 0 lets a narrow card squeeze the header, and the paint code then elides the
    // texts; the height is never given up.
    QSize minimumSizeHint() const override { return {0, heightFor(fonts())}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintTint(p);
        const Fonts f = fonts();
        const QFontMetricsF name(f.name);
        const QFontMetricsF summary(f.summary);
        const bool rtl = isRightToLeft();
        const double mark = markWidth(f);
        // Both lines get what the padding and the mark leave. At 300 wide with a mark of 12 that
        // is 300 - 8 - 8 - 12 = 272, starting at x = 4, or at 4 + 12 + 8 = 24 when right to left.
        const double width = std::max(0.0, this->width() - 2 * Pad - MarkGap - mark);
        const double x = rtl ? Pad + mark + MarkGap : Pad;
        const Qt::Alignment side = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        const QRectF nameLine(x, VPad, width, name.height());
        const QRectF summaryLine(x, nameLine.bottom() + LineGap, width, summary.height());
        p.setFont(f.name);
        p.setPen(rgba(palette::OfficeText));
        p.drawText(nameLine, side, elideText(name, m_name, width, layoutDirection()));
        p.setFont(f.summary);
        p.setPen(rgba(palette::OfficeSecondary));
        p.drawText(summaryLine, side, elideText(summary, m_summary, width, layoutDirection()));
        p.setFont(f.mark);
        const QRectF markBox(rtl ? Pad : this->width() - Pad - mark, 0, mark, height());
        p.drawText(markBox, Qt::AlignCenter, markText());
    }

private:
    struct Fonts
    {
        QFont name;
        QFont summary;
        QFont mark;
    };
    Fonts fonts() const
    {
        return {kitFont(this, 16, QFont::DemiBold), kitFont(this, 13), kitFont(this, 14)};
    }
    QString markText() const { return m_unfolded ? QStringLiteral("▲") : QStringLiteral("▼"); }
    double markWidth(const Fonts &f) const
    {
        // Measures the same sign whether folded or not, so unfolding does not shift or cut the
        // texts differently.
        return QFontMetricsF(f.mark).horizontalAdvance(QStringLiteral("▼"));
    }
    // Must agree with the line positions in paintEvent(): padding, name, gap, summary, padding.
    // Line heights of 19 and 16 give 16 + 19 + 2 + 16 = 53.
    static int heightFor(const Fonts &f)
    {
        return int(std::ceil(2 * VPad + QFontMetricsF(f.name).height() + LineGap
                             + QFontMetricsF(f.summary).height()));
    }

    static constexpr double Pad = 4;
    static constexpr double VPad = 8;
    static constexpr double LineGap = 2;
    static constexpr double MarkGap = 8;
    QString m_name;
    QString m_summary;
    bool m_unfolded = false;
};

namespace {

KitText *text(const QString &value, double px, QRgb color)
{
    return new KitText(value, px, rgba(color));
}

// The tick boxes' look: an accent box with a check (all) or a dash (some), an outlined one when
// empty, faded while they take no taps.
constexpr int TickBox = 20;
// Shared by the painting, the size hints and the text offset of the rows, so the tick and the name
// stay lined up.
constexpr int TickGap = 10;
constexpr int TickFontPx = 15;

// Draws one box in any of its three states, for the category boxes and the product rows alike. The
// painter is given back with its pen, brush and opacity as they were.
void paintTickBox(QPainter &p, const QRectF &box, Qt::CheckState state, bool enabled)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabled ? 1.0 : 0.4);
    if (state == Qt::Unchecked) {
        p.setPen(QPen(rgba(palette::OfficeSecondary), 1.5));
        p.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width of 1.5, so the outline stays inside the box instead of
        // being cut at its edge.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::AccentBlue));
        p.drawRoundedRect(box, 4, 4);
        p.setPen(QPen(rgba(palette::White), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = box.center();
        if (state == Qt::PartiallyChecked) {
            p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
        } else {
            // Down to the lower point, then up to the right. In a box from 0 to 20 the points are
            // (5, 10), (8.5, 13.5) and (15, 6).
            const QPointF check[]
                = {{c.x() - 5, c.y()}, {c.x() - 1.5, c.y() + 3.5}, {c.x() + 5, c.y() - 4}};
            p.drawPolyline(check, 3);
        }
    }
    p.restore();
}

// The box on the row's leading side, centred in its height.
QRectF tickBoxIn(const QRect &row, bool rtl)
{
    // QRect::right() is the last pixel inside, hence the + 1.0 to reach the real edge. A row from
    // 0 with a width of 100 gives 99 + 1 - 20 - 1 = 79, so the box ends one pixel before the edge,
    // just as it starts one pixel in when left to right.
    return {rtl ? row.right() + 1.0 - TickBox - 1 : row.left() + 1.0,
            row.top() + (row.height() - TickBox) / 2.0,
            double(TickBox),
            double(TickBox)};
}

// A category's three-state tick box (it has no text: the card's header names the category).
class OfficeTick final : public QCheckBox
{
public:
    OfficeTick()
    {
        setCursor(Qt::PointingHandCursor);
        setTristate(true);
    }

    // Two pixels wider than the box, for the one-pixel margin that tickBoxIn() leaves on either
    // side, and taller to give a larger target.
    QSize sizeHint() const override { return {TickBox + 2, TickBox + 8}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget takes the tap, since the box painted here need not lie where the style
    // would put its own.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintTickBox(
            p, tickBoxIn(rect(), layoutDirection() == Qt::RightToLeft), checkState(), isEnabled());
    }
};

// A product row: its tick box, then the name (grey for an inactive product), cut to the cell less
// the gap before the next column; a ring round the current row once the keyboard is in use.
class ProductRowDelegate final : public QStyledItemDelegate
{
public:
    explicit ProductRowDelegate(AssortmentProductsView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {}

    // Paints the whole row without the base class, so the style adds no selection, hover or focus
    // look of its own.
    void paint(QPainter *p,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool rtl = option.direction == Qt::RightToLeft;
        const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
        // The cell less the gap under it and the one before the next column.
        const QRect line
            = option.rect.adjusted(rtl ? ColumnGap : 0, 0, rtl ? 0 : -ColumnGap, -RowGap);
        paintTickBox(*p,
                     tickBoxIn(line, rtl),
                     index.data(Qt::CheckStateRole).value<Qt::CheckState>(),
                     enabled);
        p->save();
        p->setOpacity(enabled ? 1.0 : 0.4);
        p->setFont(option.font);
        p->setPen(rgba(index.data(AssortmentProductModel::InactiveRole).toBool()
                           ? palette::OfficeSecondary
                           : palette::OfficeText));
        // The name starts after the box and its gap. A cell of 300 by 36 leaves a line of 284 by
        // 32 and a text 254 wide, beginning at 30; right to left the same space is taken off the
        // other end.
        const QRect textRect
            = line.adjusted(rtl ? 0 : TickBox + TickGap, 0, rtl ? -(TickBox + TickGap) : 0, 0);
        const QString name = elideText(QFontMetricsF(option.font),
                                       index.data().toString(),
                                       textRect.width(),
                                       option.direction);
        p->drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), name);
        if (option.state.testFlag(QStyle::State_HasFocus) && m_view->ringsCurrent()) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(rgba(palette::AccentBlue), 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(line).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
        p->restore();
    }

    // Fixed by the view's grid, not by the name, so every row has the same size and long names are
    // elided.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return m_view->cellSize();
    }

    // A tap on the row (pressed and released on it) or Space ticks or unticks it.
    bool editorEvent(QEvent *event,
                     QAbstractItemModel *model,
                     const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        bool toggle = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Tests the full cell, so a release on the gap beside or below the row counts as well.
            toggle = mouse->button() == Qt::LeftButton
                     && option.rect.contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        }
        // Returning false hands the event back to the view, so other keys still move the current
        // row.
        if (!toggle || !index.flags().testFlag(Qt::ItemIsEnabled))
            return false;
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    static constexpr int ColumnGap = 16;
    static constexpr int RowGap = 4;

private:
    AssortmentProductsView *m_view;
};

} // namespace

// Keeps indexes into the state's products and no ticks of its own. Ticks are read from the state
// on demand, and a change is passed to the callback, which leaves the state as the one place where
// the selection lives.
AssortmentProductModel::AssortmentProductModel(const AssortmentState *state,
                                               std::function<void(const QString &id)> onToggle,
                                               QObject *parent)
    : QAbstractListModel(parent)
    , m_state(state)
    , m_onToggle(std::move(onToggle))
{}

void AssortmentProductModel::setProducts(const QList<qsizetype> &products)
{
    // Avoids a reset for the same rows, which would lose the view's current row. This is the usual
    // case, as it runs on each rearranging of an unfolded card.
    if (products == m_products)
        return;
    beginResetModel();
    m_products = products;
    endResetModel();
}

// Asks the view to draw the ticks again after the state changed; the rows stay the same. An empty
// model has no first and last index to name, hence the check.
void AssortmentProductModel::ticksChanged()
{
    if (!m_products.isEmpty())
        emit dataChanged(index(0), index(int(m_products.size()) - 1), {Qt::CheckStateRole});
}

// Searches row by row and returns -1 when the product is not listed here, for instance because the
// search filtered it out.
int AssortmentProductModel::rowOf(const QString &productId) const
{
    for (int row = 0; row < m_products.size(); ++row)
        if (m_state->productId(m_products.at(row)) == productId)
            return row;
    return -1;
}

int AssortmentProductModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent must report 0 rows.
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant AssortmentProductModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype product = m_products.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_state->productName(product);
    case Qt::CheckStateRole:
        return m_state->isSelected(m_state->productId(product)) ? Qt::Checked : Qt::Unchecked;
    case InactiveRole:
        return !m_state->productActive(product);
    case IdRole:
        return m_state->productId(product);
    default:
        return {};
    }
}

Qt::ItemFlags AssortmentProductModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // No ticking while a save runs.
    const Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
    // Dropping this flag both fades the rows and stops their taps: the delegate and setData() test
    // it too.
    return m_state->saving() ? flags : flags | Qt::ItemIsEnabled;
}

bool AssortmentProductModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !flags(index).testFlag(Qt::ItemIsEnabled))
        return false;
    const QString &id = m_state->productId(m_products.at(index.row()));
    const bool wanted = value.value<Qt::CheckState>() == Qt::Checked;
    // The callback flips the tick rather than setting it, so it may run only when the wanted value
    // differs from the present one.
    if (wanted != m_state->isSelected(id))
        m_onToggle(id);
    // Sent even when nothing was flipped or the state refused, so the view always shows the
    // state's own answer.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

AssortmentProductsView::AssortmentProductsView(AssortmentProductModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
{
    // The font is set before the first arrange(), because the row height is derived from it.
    QFont f = font();
    f.setPixelSize(TickFontPx);
    setFont(f);
    setModel(model);
    setItemDelegate(new ProductRowDelegate(this));
    // Row after row, wrapped into the columns of the grid; the card scrolls, not the list.
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The view's height depends on the number of rows, and setProducts() changes that number
    // through a reset.
    connect(model, &QAbstractItemModel::modelReset, this, &AssortmentProductsView::arrange);
    arrange();
}

QSize AssortmentProductsView::cellSize() const
{
    // The larger of the box and the text, each with 8 pixels of air. A font 17 high gives max(28,
    // 25) = 28, and the cell is 28 + 4 = 32 high.
    const int line = std::max(TickBox + 8, QFontMetrics(font()).height() + 8);
    // One pixel short of the width: a row exactly as wide as the list wraps to the next line.
    return {std::max(1, (viewport()->width() - 1) / m_columns), line + ProductRowDelegate::RowGap};
}

// In the view's own coordinates, where visualRect() answers in the viewport's. A row that doesn't
// exist gives an empty rectangle.
QRect AssortmentProductsView::rowRect(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return visualRect(m_model->index(row)).translated(viewport()->pos());
}

QSize AssortmentProductsView::sizeHint() const
{
    // The height is the one arrange() has fixed; the width is a mere starting value, as the size
    // policy lets the view expand.
    return {240, height()};
}

QSize AssortmentProductsView::minimumSizeHint() const
{
    return {TickBox + 2, height()};
}

// Picks the columns, sets the grid and fixes the height to fit the rows. The columns come first
// because cellSize() divides by them.
void AssortmentProductsView::arrange()
{
    // The indent is added back, so the limit of 600 applies to the card's width rather than to
    // what is left for the rows.
    m_columns = width() + Indent > 600 ? 2 : 1;
    const QSize cell = cellSize();
    if (gridSize() != cell)
        setGridSize(cell);
    // Rounds up, so a last line that is not full still counts: 7 products in 2 columns need (7 +
    // 1) / 2 = 4 lines, and none need 0.
    const int rows = (m_model->rowCount() + m_columns - 1) / m_columns;
    setFixedHeight(rows * cell.height());
}

void AssortmentProductsView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Fixing the height may resize the view and come back here. That settles at once, since
    // neither the columns nor the cell size depends on the height.
    arrange();
}

void AssortmentProductsView::focusInEvent(QFocusEvent *event)
{
    // The ring is for people who move by keyboard, so focus gained by a click or from code starts
    // without it.
    m_keyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                 || event->reason() == Qt::ShortcutFocusReason;
    QListView::focusInEvent(event);
}

void AssortmentProductsView::mousePressEvent(QMouseEvent *event)
{
    m_keyboard = false;
    QListView::mousePressEvent(event);
}

void AssortmentProductsView::keyPressEvent(QKeyEvent *event)
{
    // The first key after a click turns the ring on. That key may not move the current row, so the
    // repaint is asked for here.
    if (!m_keyboard) {
        m_keyboard = true;
        viewport()->update();
    }
    QListView::keyPressEvent(event);
}

QModelIndex AssortmentProductsView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The list places its rows left to right and mirrors them on screen: right to left, the
    // arrow pointing at the next row must move to it.
    if (isRightToLeft() && (action == MoveLeft || action == MoveRight))
        action = action == MoveLeft ? MoveRight : MoveLeft;
    return QListView::moveCursor(action, modifiers);
}

void AssortmentProductsView::wheelEvent(QWheelEvent *event)
{
    // The list is as tall as its rows: the wheel scrolls the screen.
    event->ignore();
}

AssortmentScreen::AssortmentScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new AssortmentState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("assortmentScreen"));
    // The screen fills all of itself: nothing under it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    // The title is empty at first; relabel() fills it once the language is known.
    OfficeAppBar *bar = officeAppBar(QString(), {officeLockAction(this, true), gap}, true);
    m_title = bar->title();
    layout->addWidget(bar);
    m_body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);

    m_counter = new QWidget;
    m_counter->setObjectName(QStringLiteral("assortment-counter"));
    auto *cl = new QVBoxLayout(m_counter);
    cl->setContentsMargins(8, 0, 8, 0);
    cl->setSpacing(2);
    m_count = text(QString(), 14, palette::OfficeText);
    m_count->setObjectName(QStringLiteral("assortmentCount"));
    m_count->setWeight(QFont::DemiBold);
    m_unsaved = text(QString(), 12, palette::Yellow);
    m_unsaved->setObjectName(QStringLiteral("assortmentUnsaved"));
    cl->addStretch(1);
    cl->addWidget(m_count);
    cl->addWidget(m_unsaved);
    cl->addStretch(1);
    KitButton::Look look;
    look.fill = rgba(palette::AccentBlue);
    look.text = rgba(palette::White);
    look.minHeight = 44;
    look.fontPx = 15;
    look.paddingH = 20;
    m_save = new KitButton(QString(), look, {});
    m_save->setObjectName(QStringLiteral("assortment-save"));
    FooterBarOptions footer;
    footer.light = true;
    footer.keepTrailingWhileTyping = true;
    footer.trailing << m_counter << m_save;
    m_footer
        = officeFooterBar([this] { runAction([this] { return m_state->back(this); }); }, footer);
    layout->addWidget(m_footer);

    // One signal covers loading, ticking, searching, folding and saving. The deferred rebuild()
    // works out from the state how much has to be redone.
    connect(m_state, &AssortmentState::changed, this, &AssortmentScreen::scheduleRebuild);
    connect(m_state, &AssortmentState::toast, this, [this](const QString &message) {
        showMenuErrorToast(this, message);
    });
    connect(m_state, &AssortmentState::closeRequested, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->closeRoute(this);
    });
    kit_texts::onLocaleChange(this, [this] {
        relabel();
        // Texts are built into the content, so an empty shape, which matches none of the real
        // ones, forces it to be made again.
        m_shape.clear();
        scheduleRebuild();
    });
    relabel();
    rebuild();
}

// Remembers the language it used, so showEvent() can tell whether it changed while the screen was
// hidden.
void AssortmentScreen::relabel()
{
    m_language = LocaleScope::codeOf(this);
    m_title->setText(assortmentL(this).assortment);
}

void AssortmentScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *nav = Navigator::of(this)) {
        // The system's back and Escape close the screen only as Leave allows.
        QPointer<AssortmentScreen> self(this);
        nav->setMayPop(this, [self]() -> QCoro::Task<bool> {
            if (!self)
                co_return true;
            if (self->m_state->mayClose())
                co_return true;
            // The pop is refused now and the question runs separately. If the user agrees to
            // leave, back() asks for the close by itself through closeRequested().
            self->runAction([self] { return self->m_state->back(self.data()); });
            co_return false;
        });
    }
    // Loading starts on the first show only, so coming back to the screen keeps the unsaved ticks.
    if (m_started) {
        if (LocaleScope::codeOf(this) != m_language) {
            relabel();
            m_shape.clear();
            scheduleRebuild();
        }
        return;
    }
    m_started = true;
    relabel();
    runAction([this] { return m_state->load(); });
}

void AssortmentScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), rgba(palette::OfficeBar));
}

void AssortmentScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *w = window();
    // Follows the window's width, not the text, so a growing count does not push the save button
    // about.
    m_counter->setFixedWidth(w && w->width() >= 600 ? 200 : 108);
}

// Starts the action at once and leaves it running. The function object dies when this returns, so
// an action should hand back a coroutine of the state, not be a capturing coroutine itself.
void AssortmentScreen::runAction(std::function<QCoro::Task<>()> action)
{
    runInBackground(action(), lcAssortment(), "assortment action");
}

// Put off rather than run inside the signal, because rebuild() may replace the very widget whose
// tap or typing caused the change.
void AssortmentScreen::scheduleRebuild()
{
    runOnceLater(this, m_pending, [this] { rebuild(); });
}

// Fills the language's template with the numbers from tickedOf(). The prefix marks that during a
// search they count matches and not the whole category.
QString AssortmentScreen::summaryText(const QString &categoryId, bool withPrefix) const
{
    const AssortmentL &t = assortmentL(this);
    const auto [ticked, total] = m_state->tickedOf(categoryId);
    QString line = QString(t.selectedOfTotal)
                       .replace(QStringLiteral("{selected}"), QString::number(ticked))
                       .replace(QStringLiteral("{total}"), QString::number(total));
    if (withPrefix && m_state->searching())
        line = t.matchingItems + QStringLiteral(": ") + line;
    return line;
}

QString AssortmentScreen::summary(const QString &categoryId) const
{
    // isHidden() is true only if the panel itself was hidden, so this also works while the screen
    // is not on display.
    for (const Card &c : m_cards)
        if (c.id == categoryId && !c.panel->isHidden())
            return c.header->summary();
    return QString();
}

std::optional<std::pair<AssortmentProductsView *, int>> AssortmentScreen::shownProduct(
    const QString &id) const
{
    // Looks only at rows that can be seen: a folded card may still hold a list from an earlier
    // unfolding.
    for (const Card &c : m_cards)
        if (c.unfolded && c.products && !c.panel->isHidden())
            if (const int row = c.model->rowOf(id); row >= 0)
                return std::pair{c.products, row};
    return std::nullopt;
}

// Builds the box and the header alone. The product list is added by arrangeCards() on first
// unfolding, so a long menu does not pay for lists nobody opens.
AssortmentScreen::Card AssortmentScreen::makeCard(qsizetype index)
{
    const AssortmentState &s = *m_state;
    const QString id = s.categoryId(index);
    Card entry;
    entry.id = id;
    entry.name = s.categoryName(index);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("assortment-category-") + id);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(12, 6, 12, 6);
    v->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    entry.box = new OfficeTick;
    entry.box->setObjectName(QStringLiteral("assortment-group-") + id);
    // On a three-state box the toolkit steps from empty to partial, while tapCategory() has ticked
    // everything. Refreshing now corrects this without waiting for the deferred rebuild.
    connect(entry.box, &QCheckBox::clicked, this, [this, id] {
        m_state->tapCategory(id);
        // The box shows the state's answer, not the toolkit's next state.
        refresh();
    });
    top->addWidget(entry.box, 0, Qt::AlignVCenter);
    entry.header = new AssortmentCardHeader(entry.name);
    entry.header->setObjectName(QStringLiteral("assortment-expand-") + id);
    entry.header->setBorderRadius(8);
    entry.header->setOnTap([this, id] { m_state->toggleExpanded(id); });
    top->addWidget(entry.header, 1);
    v->addLayout(top);
    entry.layout = v;
    entry.panel = officeListPanel({box});
    return entry;
}

// Brings the cards in line with the search and the folding. The cards must already sit in the
// page's layout, since showing a panel that has no parent would open it as a window.
void AssortmentScreen::arrangeCards()
{
    const AssortmentState &s = *m_state;
    bool any = false;
    for (Card &c : m_cards) {
        const QList<qsizetype> &visible = s.visibleIn(c.id);
        // A category without a visible product disappears, be it empty or filtered out.
        c.panel->setVisible(!visible.isEmpty());
        any = any || !visible.isEmpty();
        c.unfolded = s.isUnfolded(c.id) && !visible.isEmpty();
        if (c.unfolded && !c.products) {
            c.model = new AssortmentProductModel(
                m_state,
                [this](const QString &productId) {
                    // The state changes first, then the counts are refreshed at once, so the row
                    // and its card's summary move together.
                    m_state->toggle(productId);
                    refresh();
                },
                this);
            c.products = new AssortmentProductsView(c.model);
            c.products->setObjectName(QStringLiteral("assortment-products-") + c.id);
            // Under the category's own box, on the leading side in either direction.
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            row->addSpacing(AssortmentProductsView::Indent);
            row->addWidget(c.products, 1);
            c.layout->addLayout(row);
        }
        // A folded card keeps its rows as they were; they are read again when it unfolds.
        if (c.unfolded)
            c.model->setProducts(visible);
        if (c.products)
            c.products->setVisible(c.unfolded);
    }
    m_noResults->setVisible(!any);
}

// Updates the footer and the visible cards from the state without creating or removing widgets. It
// needs arrangeCards() to have run first, as it relies on which panels are hidden and which cards
// are unfolded.
void AssortmentScreen::refresh()
{
    const AssortmentState &s = *m_state;
    const AssortmentL &t = assortmentL(this);
    const bool loaded = s.result().has_value() && !s.error() && !s.noAccess();
    m_counter->setVisible(loaded);
    m_save->setVisible(loaded);
    m_count->setText(
        QString(t.selectedCount)
            .replace(QStringLiteral("{count}"), QString::number(s.selection().size())));
    const qsizetype changes = s.changes();
    m_unsaved->setText(
        QString(t.unsavedCount).replace(QStringLiteral("{count}"), QString::number(changes)));
    m_unsaved->setVisible(changes > 0);
    // Saving goes before saved, and both before the plain word. The label is set only when it
    // differs.
    if (const QString &word = s.saving()  ? t.saving
                              : s.saved() ? t.saved
                                          : t.save;
        word != m_save->label())
        m_save->setLabel(word);
    // Without changes, or during a save, the button has no action; save() makes the same check
    // itself.
    if (!s.saving() && changes > 0)
        m_save->setAction([this] { runAction([this] { return m_state->save(); }); });
    else
        m_save->setAction({});
    if (BarButton *back = m_footer->backButton())
        back->setEnabled(!s.saving());
    const bool enabled = !s.saving();
    for (Card &c : m_cards) {
        if (c.panel->isHidden())
            continue;
        const Qt::CheckState tick = s.tick(c.id);
        const QString line = summaryText(c.id, true);
        // Only what changed is set again: a tick touches one card of many. Its rows' ticks
        // change only with its count or with the saving flag.
        const bool rowsChanged = tick != c.tick || line != c.summaryText || enabled != c.enabled;
        if (tick != c.tick || line != c.summaryText) {
            c.box->setCheckState(tick);
            c.header->setSummary(line, c.name + QStringLiteral(". ") + line);
            // Says what a tap would do and then the count, as the box itself has no text to read
            // out.
            c.box->setAccessibleName(c.name + QStringLiteral(": ")
                                     + (tick == Qt::Checked ? t.deselectAll : t.selectAll)
                                     + QStringLiteral(". ") + summaryText(c.id, false));
            c.tick = tick;
            c.summaryText = line;
        }
        c.box->setEnabled(enabled);
        c.header->setUnfolded(c.unfolded);
        if (c.unfolded && rowsChanged)
            c.model->ticksChanged();
        c.enabled = enabled;
    }
}

void AssortmentScreen::rebuild()
{
    const AssortmentState &s = *m_state;
    const AssortmentL &t = assortmentL(this);
    // Names the kind of page to show. The error's text is part of it, so a different error
    // replaces the page, and no-access wins over an error, which wins over older data.
    const QString shape = s.noAccess()  ? QStringLiteral("noAccess")
                          : s.error()   ? QStringLiteral("error:") + *s.error()
                          : !s.result() ? QStringLiteral("spinner")
                                        : QStringLiteral("list");
    // Keeping the widgets matters while searching: a new search field on each keystroke would lose
    // the focus and the cursor. A list is kept only if it was built from the data now loaded.
    if (shape == m_shape && m_content
        && (shape != QLatin1String("list") || m_builtGeneration == s.generation())) {
        if (shape == QLatin1String("list"))
            arrangeCards();
        refresh();
        return;
    }
    m_shape = shape;
    m_builtGeneration = s.generation();
    // The cards and the pointers cleared below refer to widgets inside the old content, so they
    // are dropped along with it.
    m_cards.clear();
    if (m_content) {
        m_body->layout()->removeWidget(m_content);
        m_content->hide();
        // Deleted later, since one of its own widgets may still be handling the event that led
        // here. It is hidden until then so that it does not show beside the new content.
        m_content->deleteLater();
    }
    m_search = nullptr;
    m_hint = nullptr;
    m_noResults = nullptr;
    if (s.noAccess()) {
        m_content = officeStateBody(t.noMenuAccess);
    } else if (s.error()) {
        m_content = officeStateBody(*s.error(),
                                    [this] { runAction([this] { return m_state->retry(); }); });
    } else if (!s.result()) {
        m_content = officeStateBody(std::nullopt);
    } else {
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(12);
        m_hint = text(t.assortmentHelp, 14, palette::OfficeSecondary);
        m_hint->setObjectName(QStringLiteral("assortmentHint"));
        m_hint->setWrap(true);
        m_hint->setMaxLines(0);
        v->addWidget(m_hint);
        m_search
            = new OfficeSearchField([this](const QString &query) { m_state->setQuery(query); });
        m_search->setObjectName(QStringLiteral("assortmentSearch"));
        // Restores the query after a rebuild, for example on a language change. Should the field
        // report this text back, setQuery() ignores it as unchanged.
        m_search->setText(s.query());
        v->addWidget(m_search);
        m_noResults = text(t.noResults, 14, palette::OfficeSecondary);
        m_noResults->setObjectName(QStringLiteral("assortmentNoResults"));
        m_noResults->setAlignment(Qt::AlignCenter);
        m_noResults->setMinimumHeight(64);
        v->addWidget(m_noResults);
        for (qsizetype i = 0; i < s.categoryCount(); ++i) {
            m_cards << makeCard(i);
            v->addWidget(m_cards.last().panel);
        }
        v->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("assortmentScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(officePageWidth(column));
        scroll->viewport()->setAutoFillBackground(false);
        scroll->widget()->setAutoFillBackground(false);
        m_content = scroll;
        // Runs once the cards are in the column and m_noResults exists, as it shows or hides both.
        arrangeCards();
    }
    m_body->layout()->addWidget(m_content);
    // Comes last, so that new cards get their ticks and summaries and the footer is hidden or
    // shown to match the page.
    refresh();
}

} // namespace tovu
