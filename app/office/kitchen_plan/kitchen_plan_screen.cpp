/*
 * Shows one day's kitchen plan: day chips, a heading with the basis of the numbers, a table of
 * dishes with portions to cook and a table of semi-finished items to make. The free functions turn
 * a Plan into lines fitted to the screen size, a TableModel holds those lines, and a TableView
 * paints them and reports taps through callbacks. Taps and picked values go to KitchenPlanState as
 * requests, and its changed signal brings the outcome back through rebuild(). There a page of
 * unchanged shape is refilled in place, and otherwise a new body is built, so pointers to the
 * body's widgets and models hold just until the next full build.
 */
#include "kitchen_plan_screen.h"

#include "date_time_picker.h"
#include "day_keys.h"
#include "flow_layout.h"
#include "i18n/kitchen_plan_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "office_form.h"
#include "theme.h"
#include "till_dialogs.h"
#include "tool_icons.h"
#include "tovu_toast.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace tovu::kitchen_plan {

namespace {

// These sizes are shared by measuring, painting and hit testing. Change them here and not in one
// of those places, or the painted reset button and the spot that answers to it drift apart.
constexpr int Padding = 16;
constexpr int HeadingHeight = 40;
constexpr int LineHeight = 50;
constexpr int SubHeight = 18;
constexpr int IconSize = 16;
constexpr int ResetBox = 28;
constexpr int Gap = 8;

// A pencil: the dish's portions can be changed.
const KitIcon &pencil()
{
    // Built on the first call and shared by later ones; the colour arrives at paint time, so one
    // icon serves every tint.
    static const KitIcon icon([](QPainter &p, const QColor &c) {
        icons::outline(p, c);
        QPainterPath path;
        path.moveTo(4, 20);
        path.lineTo(5, 15);
        path.lineTo(16, 4);
        path.lineTo(20, 8);
        path.lineTo(9, 19);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
    });
    return icon;
}

// An arrow turning back: return to the computed portions.
const KitIcon &backArrow()
{
    static const KitIcon icon(
        [](QPainter &p, const QColor &c) {
            icons::outline(p, c);
            // The head is an open corner with its tip at (4, 9). The second path starts from that
            // same tip, runs right and curves down and back to (11, 20), so the two strokes join.
            QPainterPath path;
            path.moveTo(9, 14);
            path.lineTo(4, 9);
            path.lineTo(9, 4);
            p.drawPath(path);
            QPainterPath arc;
            arc.moveTo(4, 9);
            arc.lineTo(14, 9);
            arc.cubicTo(18, 9, 20, 12, 20, 15);
            arc.cubicTo(20, 18, 18, 20, 14, 20);
            arc.lineTo(11, 20);
            p.drawPath(arc);
        },
        true);
    return icon;
}

// Zero, a negative quantity and NaN all fail the test and give the dash. prepLines() uses the same
// test to grey the cell.
QString qtyOrDash(double value, const QString &unit)
{
    return value > 0 ? qtyText(value, unit) : QStringLiteral("-");
}

} // namespace

// ---- the tables' lines ----

QList<TableColumn> dishColumns(const Plan &plan, OfficeSize size, const KitchenPlanL &t)
{
    // The flex numbers are relative shares of the row. With stations on a wide screen they are 6,
    // 3, 2 and 4, so the dish name gets 6/15 of the width; on a phone the two columns left share
    // it 6 to 4. dishLines() must add its cells in this same order and with these same shares, or
    // values stop standing under their titles.
    const bool phone = size == OfficeSize::Phone;
    QList<TableColumn> columns{{t.dish, 6, Qt::AlignLeading}};
    if (plan.byStation && !phone)
        columns << TableColumn{t.category, 3, Qt::AlignLeading};
    if (!phone)
        columns << TableColumn{t.expected, 2, Qt::AlignTrailing};
    columns << TableColumn{phone ? t.make : t.cookPortions, 4, Qt::AlignTrailing};
    return columns;
}

// Flattens the groups into one list, a heading followed by its dishes, so the view needs no notion
// of groups. The state supplies what the plan alone does not settle: the portions in force,
// whether they were set by hand, and which dish is being saved.
QList<TableLine> dishLines(const Plan &plan,
                           const KitchenPlanState &state,
                           OfficeSize size,
                           const KitchenPlanL &t)
{
    const bool phone = size == OfficeSize::Phone;
    const QList<TableColumn> columns = dishColumns(plan, size, t);
    QList<TableLine> lines;
    for (const Group &group : plan.groups) {
        // A group without dishes leaves no heading behind. A plan whose groups are all empty
        // therefore yields an empty list, which makePlan() takes as the sign to show the empty
        // notice instead of a table.
        if (group.rows.isEmpty())
            continue;
        TableLine heading;
        heading.kind = TableLine::Kind::Heading;
        heading.cells << TableCell{groupLabel(group, plan.byStation, t), 1, Qt::AlignLeading};
        // greyCells runs parallel to cells: one flag must be added for each cell, in the same
        // order, because the view looks the flag up by the cell's index.
        heading.greyCells << false;
        lines << std::move(heading);
        for (const DishRow &row : group.rows) {
            TableLine line;
            line.productId = row.productId;
            const QString category = row.category.value_or(t.noCategory);
            const QString expected = expectedText(row.expected);
            line.cells << TableCell{row.name, columns.at(0).flex, Qt::AlignLeading};
            line.greyCells << false;
            // A phone has no columns for the category and the expected amount, so they move to a
            // second line under the name. That line makes the row taller, 68 pixels instead of 50;
            // see lineHeight().
            if (phone) {
                QStringList sub;
                if (plan.byStation)
                    sub << category;
                sub << t.expected + QStringLiteral(": ") + expected;
                line.sub = sub.join(QStringLiteral(" \u00b7 "));
            } else {
                if (plan.byStation) {
                    line.cells << TableCell{category, 3, Qt::AlignLeading};
                    line.greyCells << false;
                }
                line.cells << TableCell{expected, 2, Qt::AlignTrailing};
                line.greyCells << true;
            }
            // This must stay the last cell, since the view draws a dish's last cell with the
            // pencil and the reset button, and resetRect() measures its text. It shows the
            // portions the state gives, not a number taken from the row directly.
            line.cells << TableCell{
                QString::number(state.portionsOf(row)), columns.last().flex, Qt::AlignTrailing};
            line.greyCells << false;
            line.overridden = state.overridden(row.productId);
            // The word beside the number is for wide screens. On a phone a changed dish is still
            // told apart by its blue number and the reset button.
            line.manualMark = line.overridden && !phone;
            // Dims the row in the view and makes it ignore taps until the save is over, so a
            // second change cannot start from the same row.
            line.saving = state.savingProduct() == row.productId;
            lines << std::move(line);
        }
    }
    return lines;
}

// Shares are 5, 3, 4 and 3 on a wide screen, and 5, 3 and 3 on a phone, where the stock column is
// dropped. prepLines() repeats these numbers for its cells, so the two must be changed together.
QList<TableColumn> prepColumns(OfficeSize size, const KitchenPlanL &t)
{
    QList<TableColumn> columns{{t.semiFinishedItem, 5, Qt::AlignLeading},
                               {t.needed, 3, Qt::AlignTrailing}};
    if (size != OfficeSize::Phone)
        columns << TableColumn{t.inStockNow, 4, Qt::AlignTrailing};
    columns << TableColumn{t.make, 3, Qt::AlignTrailing};
    return columns;
}

QList<TableLine> prepLines(const Plan &plan, OfficeSize size, const KitchenPlanL &t)
{
    const bool phone = size == OfficeSize::Phone;
    QList<TableLine> lines;
    for (const Prep &prep : plan.preps) {
        TableLine line;
        line.kind = TableLine::Kind::Prep;
        line.cells << TableCell{prep.name, 5, Qt::AlignLeading}
                   << TableCell{qtyText(prep.need, prep.unit), 3, Qt::AlignTrailing};
        line.greyCells << false << true;
        // On a phone the stock goes under the name; otherwise it becomes the third cell, standing
        // between the need and the amount to make as in prepColumns().
        if (phone)
            line.sub = t.inStockNow + QStringLiteral(": ") + qtyText(prep.stock, prep.unit);
        else {
            line.cells << TableCell{qtyText(prep.stock, prep.unit), 4, Qt::AlignTrailing};
            line.greyCells << true;
        }
        line.cells << TableCell{qtyOrDash(prep.toMake, prep.unit), 3, Qt::AlignTrailing};
        // Written as a negated comparison so that it is the exact opposite of the test in
        // qtyOrDash(): a dash is grey, a real amount is not.
        line.greyCells << !(prep.toMake > 0);
        lines << std::move(line);
    }
    return lines;
}

// ---- the model and its painted view ----

void TableModel::setLines(QList<TableLine> lines)
{
    // The lines are replaced between the two reset calls, and the view's relayout() runs from the
    // modelReset signal that the second one sends. References to old lines are invalid from here
    // on.
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list, so a valid parent, which would be one of its rows, has no
    // children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    // The view paints straight from the lines and does not ask for roles. What is offered here is
    // a row's cells as a single text, for example "Soup | 12 | 10", for display and for
    // accessibility.
    if (!index.isValid() || index.row() >= m_lines.size()
        || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    QStringList texts;
    for (const TableCell &cell : m_lines.at(index.row()).cells)
        texts << cell.text;
    return texts.join(QStringLiteral(" | "));
}

TableView::TableView(TableModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("kitchenPlanTable"));
    setMouseTracking(false);
    // The height is dictated by the lines and set in relayout(); the width follows the layout.
    // Scrolling is left to the area around the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TableView::relayout);
    // The model may have been filled before the view was connected, as makePlan() does, so the
    // reset signal for those lines is already past and the first layout must be made here.
    relayout();
}

int TableView::lineHeight(const TableLine &line)
{
    if (line.kind == TableLine::Kind::Heading)
        return HeadingHeight;
    return LineHeight + (line.sub.isEmpty() ? 0 : SubHeight);
}

// Stores each line's top plus one closing entry for the total height. A heading, a plain dish and
// a dish with a second line give 0, 40, 90, 158: three lines, four entries. The closing entry lets
// lineRect() read row + 1 for the last row too, and an empty model gives a single 0 and a height
// of 0.
void TableView::relayout()
{
    m_tops.clear();
    int y = 0;
    for (const TableLine &line : m_model->lines()) {
        m_tops << y;
        y += lineHeight(line);
    }
    m_tops << y;
    setFixedHeight(y);
    update();
}

// Mirrors a rectangle for right-to-left layouts; callers compute as if text ran left to right. In
// a width of 632, x = 16 with width 100 becomes x = 516. Mirroring twice gives the original back,
// so a rectangle that has already been through here must not be passed again.
QRect TableView::placed(QRect r) const
{
    if (!isRightToLeft())
        return r;
    return QRect(width() - r.x() - r.width(), r.y(), r.width(), r.height());
}

// Needs a row from 0 up to the last line, since it reads the tops without a check of its own.
QRect TableView::lineRect(int row) const
{
    return QRect(0, m_tops.at(row), width(), m_tops.at(row + 1) - m_tops.at(row));
}

// Finds the reset button by walking in from the row's end past the padding, the pencil and the
// number. In a width of 632 with a number 20 wide, the right edge is 632 - 16 - 16 - 8 - 20 - 8 =
// 564, so the box starts at 536. The result is already mirrored, and it is a null rectangle for a
// line that has no button.
QRect TableView::resetRect(int row) const
{
    const TableLine &line = m_model->line(row);
    if (line.kind != TableLine::Kind::Dish || !line.overridden)
        return {};
    // Must be the same font that paintEvent() uses for the portions, because the button's place
    // depends on the width of the number in it.
    const QFontMetrics bold(kitFont(this, 14, QFont::Bold));
    const int right
        = width() - Padding - IconSize - Gap - bold.horizontalAdvance(line.cells.last().text) - Gap;
    const int top = m_tops.at(row) + (LineHeight - ResetBox) / 2;
    return placed(QRect(right - ResetBox, top, ResetBox, ResetBox));
}

// upper_bound finds the first top below the point, and the row is the one before it. With tops 0,
// 40, 90, 158, y = 40 gives row 1 and y = 89 still does. At y = 158 the closing entry would give
// row 3, which is not a line, so the answer is -1, as it is above the table.
int TableView::lineAt(QPoint point) const
{
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), point.y());
    const int row = int(it - m_tops.begin()) - 1;
    return row >= 0 && row < m_model->rowCount() ? row : -1;
}

void TableView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect exposed = event->rect();
    const QList<TableLine> &lines = m_model->lines();
    const QFont plain = kitFont(this, 13);
    const QFont strong = kitFont(this, 13, QFont::DemiBold);
    const QFont portions = kitFont(this, 14, QFont::Bold);
    const QFont small = kitFont(this, 12);
    const QColor text = rgba(palette::OfficeText);
    const QColor grey = rgba(palette::OfficeSecondary);
    const QColor blue = rgba(palette::AccentBlue);
    const QColor divider = rgba(palette::OfficeBorder);
    const Qt::Alignment start = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = isRightToLeft() ? Qt::AlignLeft : Qt::AlignRight;
    auto edge = [&](Qt::Alignment a) {
        return a & Qt::AlignTrailing ? end : start;
    };
    // Starts at the line under the top of the exposed area and stops past its bottom, so a long
    // table costs about what its visible part costs. A -1 from lineAt() becomes 0, and with no
    // lines the loop condition ends it at once.
    const int first = std::max(0, lineAt(exposed.topLeft()));
    for (int row = first; row < lines.size() && m_tops.at(row) <= exposed.bottom(); ++row) {
        const TableLine &line = lines.at(row);
        const QRect box = lineRect(row);
        if (row > 0) {
            p.setPen(divider);
            p.drawLine(box.left(), box.top(), box.right(), box.top());
        }
        // Set anew for each row, as the painter keeps its opacity and one saving row would
        // otherwise dim the rows after it.
        p.setOpacity(line.saving ? 0.5 : 1.0);
        const int inner = width() - 2 * Padding;
        if (line.kind == TableLine::Kind::Heading) {
            p.setFont(strong);
            p.setPen(text);
            const QRect r = placed(QRect(Padding, box.top(), inner, HeadingHeight));
            p.drawText(r,
                       start | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(line.cells.value(0).text, Qt::ElideRight, inner));
            continue;
        }
        int flexSum = 0;
        for (const TableCell &c : line.cells)
            flexSum += std::max(1, c.flex);
        const int textTop = box.top() + Padding;
        int x = Padding;
        for (int i = 0; i < line.cells.size(); ++i) {
            const TableCell &cell = line.cells.at(i);
            // Columns share the inner width by flex. At a width of 632 the inner width is 600, and
            // shares of 6, 3, 2 and 4 give 240, 120, 80 and 160. Integer division may leave a few
            // pixels unused at the end. A flex below 1 counts as 1 both here and in the sum, so
            // the shares still add up.
            const int w = inner * std::max(1, cell.flex) / std::max(1, flexSum);
            const bool last = i == line.cells.size() - 1;
            // Unlike the other cells, this one ignores its flex share and is laid out inwards from
            // the row's end. The steps that move `right` up to the reset button repeat the sum in
            // resetRect() and must be kept equal to it.
            if (line.kind == TableLine::Kind::Dish && last) {
                // From the end: the pencil, the portions, the reset button and "Manual".
                int right = width() - Padding;
                pencil().paint(p,
                               placed(QRect(right - IconSize,
                                            box.top() + (LineHeight - IconSize) / 2,
                                            IconSize,
                                            IconSize)),
                               IconSize,
                               grey,
                               isRightToLeft());
                right -= IconSize + Gap;
                p.setFont(portions);
                p.setPen(line.overridden ? blue : text);
                const int pw = p.fontMetrics().horizontalAdvance(cell.text);
                p.drawText(placed(QRect(right - pw, box.top(), pw, LineHeight)),
                           Qt::AlignCenter,
                           cell.text);
                right -= pw + Gap;
                if (line.overridden) {
                    // Already mirrored by resetRect(), so it is painted as it comes, without
                    // placed().
                    const QRect reset = resetRect(row);
                    backArrow().paint(p, reset, 18, grey, isRightToLeft());
                    right -= ResetBox + Gap / 2;
                    if (line.manualMark) {
                        p.setFont(small);
                        p.setPen(blue);
                        const int mw = p.fontMetrics().horizontalAdvance(manualText);
                        p.drawText(placed(QRect(right - mw, box.top(), mw, LineHeight)),
                                   Qt::AlignCenter,
                                   manualText);
                    }
                }
                break;
            }
            p.setFont(plain);
            p.setPen(line.greyCells.value(i) ? grey : text);
            // The gap to the neighbour stays on the side the text runs towards, so the text
            // lines up with its column's title.
            const bool trailing = cell.alignment & Qt::AlignTrailing;
            const int gap = last ? 0 : Gap;
            // A leading cell gives up Gap at its far side and a trailing one at its near side.
            // With the widths above, the expected column spans 376 to 456 and its text gets 384 to
            // 456, flush with the column's end.
            const QRect r = placed(QRect(trailing ? x + Gap : x,
                                         textTop,
                                         w - (trailing ? Gap : gap),
                                         LineHeight - 2 * Padding));
            p.drawText(r,
                       edge(cell.alignment) | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(cell.text, Qt::ElideRight, r.width()));
            // The second line belongs to the row, not to the first column: it starts under the
            // name but may run across the whole inner width. It begins 36 pixels below the row's
            // top and is 18 high, which leaves 14 of the 68 free beneath it.
            if (i == 0 && !line.sub.isEmpty()) {
                p.setFont(small);
                p.setPen(grey);
                const QRect s = placed(QRect(x,
                                             textTop + LineHeight - 2 * Padding + 2,
                                             inner - (line.kind == TableLine::Kind::Dish ? 0 : 0),
                                             SubHeight));
                p.drawText(s,
                           start | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(line.sub, Qt::ElideRight, s.width()));
            }
            x += w;
        }
    }
}

// A left click on a dish goes either to reset or to editing, never to both. Headings, prep rows
// and a dish being saved ignore it.
void TableView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int row = lineAt(at);
    if (row < 0)
        return;
    const TableLine &line = m_model->line(row);
    if (line.kind != TableLine::Kind::Dish || line.saving)
        return;
    // A copy, because a callback can lead to setLines(), which replaces the lines and would leave
    // `line` referring to a destroyed one.
    const QString productId = line.productId;
    // The button answers four pixels beyond its painted edge on every side, so a near miss resets
    // instead of opening the editor.
    if (resetRect(row).adjusted(-4, -4, 4, 4).contains(at)) {
        if (onReset)
            onReset(productId);
    } else if (onTap) {
        onTap(productId);
    }
}

bool TableView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = lineAt(help->pos());
        // The null rectangle of a line without a button contains no point, so no test of the
        // line's kind is needed here. Moving off the button hides the tip.
        if (row >= 0 && resetRect(row).contains(help->pos()))
            QToolTip::showText(help->globalPos(), resetTooltip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace tovu::kitchen_plan

namespace tovu {

using namespace kitchen_plan;

namespace {

// The rounded yellow note of a plan resting on fewer weeks than it averages.
class HistoryNote final : public QWidget
{
public:
    explicit HistoryNote(const QString &text, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kitchenPlanHistoryNote"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(12, 10, 12, 10);
        m_text = new KitText(text, 13, QColor(0x3A, 0x2E, 0x00));
        m_text->setWrap(true);
        m_text->setMaxLines(0);
        l->addWidget(m_text);
    }
    // Lets the screen keep the text widget and change its wording in refill() without building the
    // note again.
    KitText *text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(palette::Yellow));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    KitText *m_text = nullptr;
};

KitText *sectionTitle(const QString &text)
{
    auto *title = new KitText(text, 16, rgba(palette::OfficeText));
    title->setWeight(QFont::DemiBold);
    return title;
}

} // namespace

// The state is a child of the screen and shares its lifetime. Every change it announces ends in
// rebuild(), so handlers need not update widgets after a request.
KitchenPlanScreen::KitchenPlanScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new KitchenPlanState(std::move(api), std::move(user), this))
{
    setObjectName(QStringLiteral("kitchenPlanScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &KitchenPlanState::changed, this, &KitchenPlanScreen::rebuild);
    connect(m_state, &KitchenPlanState::toast, this, [this](const QString &message, bool failure) {
        showTovuToast(
            this, message, ToastOptions{.kind = failure ? ToastKind::error : ToastKind::success});
    });
}

// Loading waits for the first showing, when the width and the language scope can be read from the
// widget. Later showings do nothing more. The language goes in before rebuild(), which takes its
// texts from the state, and rebuild() before load(), so there is a page to look at while the plan
// is fetched.
void KitchenPlanScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_state->setLanguage(LocaleScope::codeOf(this));
    m_size = officeSizeOf(width());
    rebuild();
    m_state->load();
}

void KitchenPlanScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_started) {
        m_state->setLanguage(LocaleScope::codeOf(this));
        // The title, the refresh tooltip and the Print label are the scaffold's own.
        rebuildScaffold();
    }
    QWidget::changeEvent(event);
}

void KitchenPlanScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const OfficeSize size = officeSizeOf(width());
    // A rebuild is needed just when the width crosses into another size class; within one class
    // the layouts and the painted tables stretch by themselves. Before the first showing,
    // showEvent() takes the size instead.
    if (m_started && size != m_size) {
        m_size = size;
        rebuild();
    }
}

void KitchenPlanScreen::pickOtherDate()
{
    QPointer<KitchenPlanScreen> self(this);
    const QString shown = m_state->shownDay();
    // The values are passed as arguments and not captured: a coroutine keeps its parameters in its
    // own frame, while captures would die with the temporary lambda at the first suspension. The
    // QPointer tells afterwards whether the screen outlived the dialog.
    [](QPointer<KitchenPlanScreen> self, QString shown) -> QCoro::Task<void> {
        const auto [first, last] = KitchenPlanState::pickerRange();
        // Keeps the starting day inside the range offered. A text that does not parse gives an
        // invalid date, which sorts before valid ones, so the dialog then starts at `first`.
        const QDate initial
            = std::clamp(QDate::fromString(shown, QStringLiteral("yyyy-MM-dd")), first, last);
        const std::optional<QDate> picked = co_await pickDate(self, initial, first, last);
        if (self && picked)
            co_await self->m_state->selectDate(calendarDayKey(*picked));
    }(self, shown);
}

// Looks the dish up again by id, since the plan may have changed since the row was painted; if it
// is gone, nothing opens. The first match is taken when an id occurs in more than one group.
void KitchenPlanScreen::editPortions(const QString &productId)
{
    const std::optional<Plan> &plan = m_state->plan();
    if (!plan)
        return;
    const DishRow *found = nullptr;
    for (const Group &g : plan->groups)
        for (const DishRow &row : g.rows)
            if (row.productId == productId && !found)
                found = &row;
    if (!found)
        return;
    // The title and the number are copied out before the dialog opens. `found` points into the
    // state's plan, which may be replaced while the dialog waits, so the coroutine must not hold
    // it.
    const QString title = found->name.isEmpty() ? m_state->texts().cookPortions : found->name;
    const qint64 initial = m_state->portionsOf(*found);
    [](QPointer<KitchenPlanScreen> self,
       QString productId,
       QString title,
       qint64 initial) -> QCoro::Task<void> {
        const std::optional<qint64> number = co_await pickNumber(self, title, initial, 0, 100000);
        // A cancelled dialog yields no number and changes nothing, whereas 0 is a real answer and
        // is saved.
        if (self && number)
            co_await self->m_state->setPortions(productId, *number);
    }(QPointer<KitchenPlanScreen>(this), productId, title, initial);
}

// Clearing the pointer is what forces rebuild() to make everything anew. The old scaffold is
// hidden at once, so it takes no room in the layout, and deleted later, as the call may come from
// one of its own children.
void KitchenPlanScreen::rebuildScaffold()
{
    if (m_scaffold) {
        m_scaffold->hide();
        m_scaffold->deleteLater();
        m_scaffold = nullptr;
    }
    rebuild();
}

// Sums up what decides which widgets exist: kind 0 is an error, 1 is no plan yet, 2 is a plan.
// Errors are asked first, so one hides a plan that is still held; makeBody() tests in the same
// order and both must stay alike.
KitchenPlanScreen::Shape KitchenPlanScreen::shapeNow() const
{
    Shape shape;
    shape.size = m_size;
    if (m_state->error()) {
        shape.kind = 0;
        return shape;
    }
    const std::optional<Plan> &plan = m_state->plan();
    if (!plan) {
        shape.kind = 1;
        return shape;
    }
    const KitchenPlanL &t = m_state->texts();
    shape.kind = 2;
    shape.nothing = plan->nothingToPlan();
    // With 3 days found for 4 weeks the note is shown, with 4 it is not. makePlan() makes the same
    // test when it creates the note, so a change of the answer leads to a full build.
    shape.note = !shape.nothing && plan->basis.size() < plan->weeks;
    shape.dishes = !shape.nothing && plan->dishCount() > 0;
    shape.preps = !shape.nothing && !plan->preps.isEmpty();
    // The column titles stand in for the layout of the tables: a switch to stations or another
    // language changes them, and the headers are then built again, which refill() does not do.
    for (const TableColumn &c : dishColumns(*plan, m_size, t))
        shape.dishColumns += c.label + u'|';
    for (const TableColumn &c : prepColumns(m_size, t))
        shape.prepColumns += c.label + u'|';
    return shape;
}

// Updates the existing widgets so that the page is not replaced at every change. It may run only
// when a plan is present and the last full build had this same shape; rebuild() checks both, and
// the plan and the page body are used here without a test.
void KitchenPlanScreen::refill()
{
    const KitchenPlanL &t = m_state->texts();
    const Plan &plan = *m_state->plan();
    const QList<DayChip> chips = m_state->chips();
    for (int i = 0; i < m_chips.size() && i < chips.size(); ++i) {
        if (m_chips.at(i)->label() != chips.at(i).label)
            m_chips.at(i)->setLabel(chips.at(i).label);
        m_chips.at(i)->setSelected(chips.at(i).selected);
    }
    m_header->setText(
        QString(t.planForDate)
            .replace(QStringLiteral("{date}"), fullDate(plan.date.value_or(m_state->today()), t)));
    m_basis->setText(basisNote(plan, t));
    if (m_historyText)
        m_historyText->setText(
            QString(t.littleHistory).replace(QStringLiteral("{n}"), QString::number(plan.weeks)));
    if (m_dishModel)
        m_dishModel->setLines(dishLines(plan, *m_state, m_size, t));
    if (m_prepModel)
        m_prepModel->setLines(prepLines(plan, m_size, t));
    // Acts only when the fade does not match the loading state, so repeated changes while loading
    // keep one effect. Setting a null effect removes the old one, which Qt deletes.
    if (m_state->loading() != bool(m_planBody->graphicsEffect())) {
        QGraphicsOpacityEffect *fade = nullptr;
        if (m_state->loading()) {
            fade = new QGraphicsOpacityEffect(m_planBody);
            fade->setOpacity(0.5);
        }
        m_planBody->setGraphicsEffect(fade);
    }
    m_scaffold->setBusy(m_state->loading());
}

void KitchenPlanScreen::rebuild()
{
    const KitchenPlanL &t = m_state->texts();
    // The Print button is handed to the scaffold when it is created, so its coming or going needs
    // a new scaffold and not just a new body.
    const bool printShown = m_state->plan() && m_state->plan()->dishCount() > 0;
    if (m_scaffold && printShown != m_printShown) {
        m_scaffold->hide();
        m_scaffold->deleteLater();
        m_scaffold = nullptr;
    }
    const Shape shape = shapeNow();
    // Errors and the waiting page are built again each time; only a page showing a plan is worth
    // refilling.
    if (m_scaffold && shape.kind == 2 && m_shape == shape) {
        refill();
        return;
    }
    m_shape = shape;
    // These point into the body about to be replaced. They are cleared before makeBody(), which
    // sets just the ones its page has, so refill() can tell by null what is missing.
    m_dishes = m_preps = nullptr;
    m_historyNote = m_nothingCard = m_planBody = nullptr;
    m_header = m_basis = m_historyText = nullptr;
    m_dishModel = m_prepModel = nullptr;
    m_chips.clear();
    QWidget *body = makeBody();

    if (!m_scaffold) {
        QPointer<KitchenPlanScreen> self(this);
        OfficeReportScaffold::Options options;
        options.onRefresh = [self] {
            if (self)
                self->m_state->load();
        };
        options.refreshTooltip = t.refresh;
        m_print = nullptr;
        if (printShown) {
            BarButton::Options print;
            print.onPressed = [self] {
                if (self)
                    self->m_state->print();
            };
            m_print = new BarButton(icons::printer(), t.print, print);
            m_print->setObjectName(QStringLiteral("kitchenPlanPrint"));
            options.trailing << m_print;
        }
        m_printShown = printShown;
        m_scaffold = new OfficeReportScaffold(t.kitchenPlan, body, options);
        layout()->addWidget(m_scaffold);
    } else {
        m_scaffold->setBody(body);
    }
    m_scaffold->setBusy(m_state->loading());
}

QWidget *KitchenPlanScreen::makeBody()
{
    QPointer<KitchenPlanScreen> self(this);
    auto *scroll = transparentScrollArea();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("kitchenPlanPage"));
    auto *column = new QVBoxLayout(page);
    const int margin = m_size == OfficeSize::Phone ? 12 : 20;
    column->setContentsMargins(margin, 12, margin, 20);
    column->setSpacing(12);

    // The chips wrap inside the page's margins.
    auto *chipRow = new QWidget;
    chipRow->setObjectName(QStringLiteral("kitchenPlanChips"));
    auto *flow = new FlowLayout(8, chipRow);
    const QList<DayChip> chips = m_state->chips();
    for (int i = 0; i < chips.size(); ++i) {
        auto *chip = new OfficeFilterChip(chips.at(i).label, chips.at(i).selected);
        connect(chip, &OfficeFilterChip::selectionChanged, chip, [self, chip, i] {
            // Puts the chip back to what the state says, undoing the toggle the tap made, and then
            // asks for the change. The chip is looked up by its position, which works because
            // refill() keeps the chips in the state's order. A chip without a day is the one that
            // opens the date dialog.
            if (!self)
                return;
            // The state decides what is selected; the tap only asks.
            const DayChip tapped = self->m_state->chips().value(i);
            chip->setSelected(tapped.selected);
            if (tapped.day)
                self->m_state->selectDate(*tapped.day);
            else
                self->pickOtherDate();
        });
        flow->addWidget(chip);
        m_chips << chip;
    }
    column->addWidget(chipRow);

    if (const auto &error = m_state->error()) {
        std::function<void()> retry;
        // Without access another attempt is not offered, so the error page gets an empty function.
        if (!m_state->noAccess())
            retry = [self] {
                if (self)
                    self->m_state->load();
            };
        column->addWidget(new OfficeLoadError(*error, std::move(retry)), 1);
    } else if (!m_state->plan()) {
        column->addWidget(officeLoading(), 1);
    } else {
        m_planBody = makePlan(*m_state->plan());
        // A body built while a load runs must start out faded, because refill(), which otherwise
        // keeps the fade in step, has not run for it.
        if (m_state->loading()) {
            auto *fade = new QGraphicsOpacityEffect(m_planBody);
            fade->setOpacity(0.5);
            m_planBody->setGraphicsEffect(fade);
        }
        column->addWidget(m_planBody);
        column->addStretch(1);
    }
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    // The area fills its widget's ground; the office's dark page shows through instead.
    page->setAutoFillBackground(false);
    return scroll;
}

// Builds the part below the chips and records the pieces refill() will need. When there is nothing
// to plan from it returns early, leaving both table models null, and refill() skips them.
QWidget *KitchenPlanScreen::makePlan(const Plan &plan)
{
    const KitchenPlanL &t = m_state->texts();
    QPointer<KitchenPlanScreen> self(this);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("kitchenPlanBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const QString day = plan.date.value_or(m_state->today());
    auto *header
        = new KitText(QString(t.planForDate).replace(QStringLiteral("{date}"), fullDate(day, t)),
                      18,
                      rgba(palette::OfficeText));
    header->setObjectName(QStringLiteral("kitchenPlanHeader"));
    header->setWeight(QFont::Bold);
    header->setWrap(true);
    header->setMaxLines(0);
    m_header = header;
    auto *note = new KitText(basisNote(plan, t), 13, rgba(palette::OfficeSecondary));
    note->setObjectName(QStringLiteral("kitchenPlanBasis"));
    note->setWrap(true);
    note->setMaxLines(0);
    m_basis = note;
    auto *headBox = new QWidget;
    auto *headColumn = new QVBoxLayout(headBox);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(4);
    headColumn->addWidget(header);
    headColumn->addWidget(note);
    column->addWidget(headBox);

    if (plan.nothingToPlan()) {
        auto *text = new KitText(t.nothingToPlanFrom, 14, rgba(palette::OfficeSecondary));
        text->setWrap(true);
        text->setMaxLines(0);
        m_nothingCard = new OfficeCard(t.kitchenPlan, text);
        m_nothingCard->setObjectName(QStringLiteral("kitchenPlanNothing"));
        column->addWidget(m_nothingCard);
        return body;
    }
    if (plan.basis.size() < plan.weeks) {
        auto *note = new HistoryNote(
            QString(t.littleHistory).replace(QStringLiteral("{n}"), QString::number(plan.weeks)));
        m_historyNote = note;
        m_historyText = note->text();
        column->addWidget(m_historyNote);
    }

    auto section = [](const QString &title, QWidget *panel) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        l->addWidget(sectionTitle(title));
        l->addWidget(panel);
        return box;
    };

    QWidget *dishesPanel = nullptr;
    const QList<TableLine> dishes = dishLines(plan, *m_state, m_size, t);
    if (dishes.isEmpty()) {
        dishesPanel = officeListPanel({new OfficeEmpty(t.noDishesExpected)});
    } else {
        // The model belongs to the body, as the view does through its panel, so both go when the
        // body is replaced. Lines set later through m_dishModel reach the view by the reset
        // signal.
        auto *model = new TableModel(body);
        model->setLines(dishes);
        m_dishModel = model;
        m_dishes = new TableView(model);
        m_dishes->resetTooltip = t.backToAuto;
        m_dishes->manualText = t.manualMode;
        // The table knows nothing of the plan; it passes on the product's id, and the screen or
        // the state decides what to do with it.
        m_dishes->onTap = [self](const QString &productId) {
            if (self)
                self->editPortions(productId);
        };
        m_dishes->onReset = [self](const QString &productId) {
            if (self)
                self->m_state->resetPortions(productId);
        };
        dishesPanel = officeListPanel({m_dishes}, officeTableHeader(dishColumns(plan, m_size, t)));
    }

    QWidget *prepsPanel = nullptr;
    if (plan.preps.isEmpty()) {
        prepsPanel = officeListPanel({new OfficeEmpty(t.noSemiFinishedInRecipes)});
    } else {
        auto *model = new TableModel(body);
        model->setLines(prepLines(plan, m_size, t));
        m_prepModel = model;
        // No callbacks are set: prep rows are for reading, and the view ignores taps on them
        // anyway.
        m_preps = new TableView(model);
        prepsPanel = officeListPanel({m_preps}, officeTableHeader(prepColumns(m_size, t)));
    }
    column->addWidget(new OfficeSplit(m_size == OfficeSize::Desktop,
                                      section(t.dishes, dishesPanel),
                                      section(t.prepSemiFinished, prepsPanel),
                                      3,
                                      2));
    return body;
}

} // namespace tovu
